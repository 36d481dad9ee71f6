#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "stage/SliceStrips.h"

#include <functional>
#include <vector>

namespace corvadine
{
// The stage's way to the screen, installed as its cached-image hook (JUCE
// asks it to paint the stage, and tells it of every repaint of the stage
// or of anything inside it). It keeps no image.
//
// Painting: the stage and its children are drawn exactly as JUCE draws a
// component and its children, with two differences that change no pixel.
// A transformed child that lies wholly outside the area being painted is
// passed over without a look at its outline. And before the clip is cut to
// a transformed child's outline, it is first cut to the child's box on the
// stage grown by a few pixels: JUCE's software renderer turns the clip into
// an edge table as tall as the clip when a turned child is clipped, and
// every fill inside such a clip is as tall again, so that with the whole
// window to paint each turned slice cost as much as a window of its own.
// Everything a child draws lies inside its box, so the smaller clip leaves
// every pixel as it was. A slice with nothing shown inside it is drawn by
// its own paint alone, without the steps JUCE takes around it (which change
// nothing for it); many such slices one after another (and drawing no text)
// are painted together, their rows shared among threads (SliceStrips).
//
// Repaints: a repaint of the whole stage (a zoom or pan moves it) passes on
// only where the stage draws: its centre lines, the box of its items (as the
// last paint found them, with what was repainted since) and what the gizmo
// shows; the rest is background before and after. Every
// area asked for passes on grown by a pixel or two, which
// JUCE's rounding on the way up may otherwise cut from a moved item's
// edge. A step that changes thousands of items (every slice locked or
// unlocked by a mode switch, or selected by a rubber band) asks for as many
// small areas; JUCE keeps them all in a list and turns that list into a clip
// for every child painted. The first few dozen areas after each paint pass
// on as they are; past those, one area covering the rest does (grown ahead
// of them, so that it is passed on again only a few times).
class StagePainter final : public juce::CachedComponentImage
{
public:
    // ownArea: where the stage draws itself, and where the overlay (a child
    // that covers the whole stage, the gizmo's widget) draws, in the stage's
    // coordinates. A repaint of the whole stage repaints these and the box
    // of the children shown at the last paint (and of what was repainted
    // since): the rest of a stage of 100,000 units is background.
    StagePainter (juce::Component& stage, const juce::Component* overlay, std::function<juce::RectangleList<int>()> ownArea);

    // After the stage was hidden: what it shows is not known until its next
    // paint, and a repaint of the whole stage repaints all of it.
    void forgetDrawnArea();
    ~StagePainter() override;

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;

    // While set, a repaint of exactly this area is dropped once: for a
    // caller that repaints what its change shows itself (JUCE repaints the
    // whole box of a child moved among its siblings, which for the overlay
    // is the whole stage, though the move changes pixels only where the
    // overlay draws).
    void dropRepaintOf (juce::Rectangle<int> area);
    void stopDropping();

    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

    // Areas that pass on one by one after a paint, before the rest are
    // gathered (a drag step asks for a few dozen: the item, the gizmo's
    // frame, guides and handles, old and new).
    static constexpr int separateAreasPerPaint = 64;

    // How far the clip around a transformed child reaches beyond its box,
    // in device pixels.
    static constexpr float clipMarginPixels = 2.0f;

    // How far a repaint reaches beyond the area asked for, in pixels of the
    // view that shows the stage.
    static constexpr float marginPixels = 2.0f;

private:
    int marginUnits() const;
    void passOn (juce::Rectangle<int> area);

    // Paints a transformed child; its box on the stage goes into the box.
    void paintChild (juce::Component& child, juce::Graphics& g, juce::Rectangle<int> clipBounds, int marginUnits,
                     juce::Rectangle<int>& box);
    void forgetAreas();

    // The child as a slice that can be painted with others (it draws alone
    // and no text), or nullptr.
    static SliceStageItem* paintedTogether (juce::Component& child, int marginUnits, float pixelsPerUnit);

    juce::Component& stage;
    const juce::Component* overlay = nullptr;
    std::function<juce::RectangleList<int>()> ownArea;
    // The box of the children shown at the last paint, grown by every area
    // asked for since; known once the stage has been painted.
    juce::Rectangle<int> childrenBox;
    bool childrenBoxKnown = false;
    int areasSincePaint = 0;
    // The areas asked for since the last paint beyond those passed on one
    // by one, and the one area passed on for them.
    juce::Rectangle<int> gathered;
    juce::Rectangle<int> passedOn;
    bool passingOn = false;
    juce::Rectangle<int> droppedArea;
    bool dropping = false;
    std::vector<SliceToPaint> slicesInARow;
    SliceStrips strips;

    JUCE_DECLARE_NON_COPYABLE (StagePainter)
};
} // namespace corvadine
