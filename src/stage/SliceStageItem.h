#pragma once

#include "stage/StageItem.h"

#include <memory>

namespace corvadine
{
// A host slice on the stage: its outline filled and stroked in purple and
// yellow, its name while hovered or selected, and while selected (and tall
// enough) its position relative to the stage centre; the texts only where
// they stand at least a few pixels tall on the screen.
class SliceStageItem : public StageItem
{
public:
    SliceStageItem() = default;

    bool isSelectable() override;
    bool canTransform() override;
    void paint (juce::Graphics& g) override;

    // The centre of the item's bounds on the stage, relative to the stage
    // centre, as "x, y".
    static juce::String positionText (juce::Rectangle<int> boundsInParent);

    // The texts' height in the item's units, and the least height on the
    // screen (in device pixels, the item's mean scale) at which they are
    // drawn.
    static constexpr float textHeight = 32.0f;
    static constexpr float minimumTextPixels = 3.0f;

    // Brings what paint keeps between paints (the outline's stroke) up to
    // date, so that paint itself only reads the item: the stage paints many
    // slices at once on several threads, which may each draw a part of the
    // same slice.
    void prepareToPaint();

    // Whether paint may draw a text where the stage is drawn at this many
    // device pixels a unit (the item's own transform is taken into account,
    // and only for an item hovered or selected). False only where it surely
    // draws none.
    bool mayDrawTexts (float pixelsPerUnitAround) const;

private:
    // A text laid out as Graphics::drawText lays it out (curtailed with an
    // ellipsis, centred), kept while its text, font and area stay the same:
    // JUCE keeps the last 128 layouts of all texts, and a stage with
    // thousands of slices selected draws thousands of names and positions.
    struct LaidOutText
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        juce::GlyphArrangement glyphs;
        bool made = false;
    };

    // What g.drawText (text, area, centred, true) draws. The layout is made
    // when a text is first drawn: a GlyphArrangement reserves room for 128
    // glyphs, some 5 KB, and most slices never show their texts.
    static void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 std::unique_ptr<LaidOutText>& kept);

    std::unique_ptr<LaidOutText> nameText, positionLabel;

    juce::AffineTransform outlineToBounds() const;
    static juce::PathStrokeType strokeType();

    // The outline's stroke as Graphics::strokePath makes it for the item's
    // size, kept while the outline (known by its stamp) and the size stay
    // the same (an outline of straight lines strokes the same at every zoom).
    struct Stroke
    {
        std::uint64_t outlineStamp = 0;
        int width = -1;
        int height = -1;
        juce::Path path;
        bool straight = false;
    };

    Stroke stroke;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceStageItem)
};
} // namespace corvadine
