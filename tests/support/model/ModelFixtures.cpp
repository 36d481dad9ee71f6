/*
 * Builds small stage models for tests: host slice and screen records, a StageModel rebuilt from
 * them with slice items shown or hidden, and focals fitted over stage areas. Coordinate helpers
 * convert composition rectangles to stage positions and read a slice item's placed bounds.
 */
#include "support/model/ModelFixtures.h"

#include "stage/StageItem.h"

namespace corvadine::test
{
SliceInfo rectangleSlice (juce::int64 uniqueId, const juce::String& name, juce::Rectangle<float> area)
{
    SliceInfo slice;
    slice.uniqueId = uniqueId;
    slice.name = name;
    slice.inputRect = corners (area);
    // The output rectangle starts equal to the input rectangle.
    slice.outputRect = slice.inputRect;
    return slice;
}

ScreenInfo screenOf (juce::int64 uniqueId, std::vector<SliceInfo> slices, bool enabled)
{
    ScreenInfo screen;
    screen.uniqueId = uniqueId;
    screen.name = "Screen " + juce::String (uniqueId);
    screen.enabled = enabled;
    for (auto& slice : slices)
        screen.slices.add (slice);
    return screen;
}

std::unique_ptr<StageModel> modelWith (juce::Point<int> compositionSize, const juce::Array<ScreenInfo>& screens)
{
    auto model = std::make_unique<StageModel>();
    // The size is set before rebuildScreens is called; the stage offsets that onStage assumes
    // depend on it.
    model->compositionSize = compositionSize;
    model->rebuildScreens (screens);
    showSlices (*model);
    return model;
}

void showSlices (StageModel& model, bool shown)
{
    for (auto* screen : model.screens)
        for (auto* slice : screen->slices)
        {
            // Both the item's hidden flag and its component visibility are set, so they always
            // agree.
            slice->getStageItem()->hidden = ! shown;
            slice->getStageItem()->setVisible (shown);
        }
}

void showEnabledScreens (StageModel& model)
{
    for (auto* screen : model.screens)
        for (auto* slice : screen->slices)
        {
            slice->getStageItem()->hidden = ! screen->enabled;
            slice->getStageItem()->setVisible (screen->enabled);
        }
}

juce::Rectangle<float> onStage (const StageModel& model, juce::Rectangle<float> compositionArea)
{
    // The offsets centre the composition on the stage point (50000, 5000), with integer halving.
    // Example: 1920 x 1080 shifts by (49040, 4460), and an odd width of 1921 halves to 960.
    return compositionArea.translated ((float) (50000 - model.compositionSize.x / 2),
                                       (float) (5000 - model.compositionSize.y / 2));
}

FocalSlice& addFocal (Look& look, juce::Rectangle<float> stageArea, int distribution, int flip, int cover)
{
    auto* focal = new FocalSlice();
    // The stage item is created before the focal joins the look and before its outline is fitted.
    focal->createStageItem();
    look.addFocal (focal);
    focal->getStageItem()->fitOutlineInto (stageArea);
    focal->distribution = distribution;
    focal->flip = flip;
    focal->cover = cover;
    return *focal;
}

juce::Rectangle<float> placedBounds (ArenaSlice& slice)
{
    auto* item = slice.getStageItem();
    // The outline's bounds are taken under the item's current transform, not its committed one.
    return item->outline.getBoundsTransformed (item->getTransform());
}
} // namespace corvadine::test
