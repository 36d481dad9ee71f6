#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace corvadine
{
class SliceStageItem;

// A slice the stage paints alone (its own paint, nothing shown inside it),
// with the box on the stage that holds all it draws.
struct SliceToPaint
{
    SliceStageItem* slice = nullptr;
    juce::Rectangle<int> box;
    bool turned = false;
};

// Paints a slice as the stage paints a transformed child: the clip cut to
// the slice's box first when it is turned (JUCE's renderer builds the clip
// of a turned child over the whole height of the clip it is cut from), then
// to its outline's bounds under its transform.
void paintSliceAlone (juce::Graphics& g, const SliceToPaint& slice);

// Paints an untransformed child as its parent paints it, when it has no
// children shown, no cached image, effect or transparency of its own and no
// opaque sibling above it: clipped to its bounds, at its position.
void paintChildAlone (juce::Graphics& g, juce::Component& child);

// Paints the slices in their order, as paintSliceAlone one after another
// would, sharing the rows of the area they cover among threads: each thread
// paints every slice that reaches its rows, clipped to them. A pixel's value
// depends only on what is drawn over it and in which order, and JUCE's
// software renderer works out each row of a shape on its own, so every
// pixel comes out as it would on one thread.
//
// The slices must not draw a text (fonts are not for several threads).
// Returns false, having painted nothing, where the graphics context is not
// JUCE's software renderer or the work is too small to share: the caller
// paints them itself.
class SliceStrips
{
public:
    bool paint (juce::Graphics& g, const std::vector<SliceToPaint>& slices);

    // The same for children of the component being painted, as
    // paintChildAlone one after another would (a focal's covered buttons).
    // Their paint must be safe on several threads at once: reading their
    // own state and filling shapes, no text.
    bool paint (juce::Graphics& g, const std::vector<juce::Component*>& children);

    // Below these the caller paints alone: the slices that reach the area
    // painted (many of them where the area is under manyPixelsToShare),
    // the pixels of that area, and the rows for a thread.
    static constexpr size_t fewestSlicesToShare = 48;
    static constexpr size_t manySlicesToShare = 512;
    static constexpr juce::int64 fewestPixelsToShare = 20000;
    static constexpr juce::int64 manyPixelsToShare = 150000;
    static constexpr int fewestRowsPerThread = 24;
    static constexpr int mostThreads = 8;

private:
    // The sharing itself, for `count` things, each drawing within its box
    // (in the graphics context's current space), prepared on this thread
    // before any is painted.
    bool paintShared (juce::Graphics& g, size_t count, const std::function<juce::Rectangle<int> (size_t)>& boxOf,
                      const std::function<void (size_t)>& prepare, const std::function<void (juce::Graphics&, size_t)>& paintOne);

    std::vector<juce::Rectangle<int>> deviceBoxes;
    std::vector<size_t> shown;
};
} // namespace corvadine
