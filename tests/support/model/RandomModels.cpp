/*
 * Builds random stage models and applies random edits to them for tests. randomModel picks a
 * composition size, fills screens with slices from randomSlice, builds the model with modelWith,
 * shows the enabled screens, nudges some slice items, then adds looks whose focals come from
 * addRandomFocal. randomEdit makes one draw to choose an edit, and case 10 relinks: it rebuilds
 * ScreenInfo records from each screen's sliceInfos, alters them and hands them to mergeScreens.
 * All draws come from the caller's juce::Random, and edits whose target is missing return
 * "nothing".
 */
#include "support/model/RandomModels.h"

#include "stage/FocalStageItem.h"
#include "support/model/ModelFixtures.h"
#include "support/model/RandomSlices.h"

#include <cmath>

namespace corvadine::test
{
namespace
{
// Starts from the shared rectangle slice, then a draw of six picks its shape: 0 turns it, 1 and 2
// give it a mask, 3 sometimes cuts it to fewer points, and 4 and 5 leave it a plain rectangle.
SliceInfo randomSlice (juce::Random& random, juce::int64 uniqueId, juce::Point<int> composition)
{
    juce::Rectangle<float> area;
    auto slice = randomRectangleSlice (random, uniqueId, composition, area);

    switch (random.nextInt (6))
    {
        case 0: // turned on the stage
            slice.inputOrientation = between (random, -3.0f, 3.0f);
            break;

        case 1:
        case 2: // a mask, which may cross itself or close on its first point
        {
            const auto centre = area.getCentre();
            // Masks get from 3 to 20 points.
            const int n = 3 + random.nextInt (18);

            for (int k = 0; k < n; ++k)
            {
                // Each point is either at its even step around the circle or at a random angle, so
                // mixed masks can cross themselves.
                const auto angle = random.nextBool() ? (float) k / (float) n * juce::MathConstants<float>::twoPi
                                                     : between (random, 0, juce::MathConstants<float>::twoPi);
                // Radii run from 5 to 150 around the rectangle's centre, so a mask can reach well
                // outside the rectangle it was drawn from.
                const auto radius = between (random, 5, 150);
                slice.mask.add (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * radius);
            }

            // One mask in three ends on a copy of its first point, giving a ring with a duplicate
            // point.
            if (random.nextInt (3) == 0)
                slice.mask.add (slice.mask.getFirst());
            break;
        }

        case 3:
            if (random.nextInt (4) == 0) // a slice of two points, or of one
            {
                // Removing from index 1 or 2 up to 4 keeps the first one or two points; the output
                // side is set to the same points so both sides have equal counts.
                slice.inputRect.removeRange (random.nextInt (2) + 1, 4);
                slice.outputRect = slice.inputRect;
            }
            break;

        default:
            break;
    }

    return slice;
}

juce::AffineTransform nudged (juce::Random& random, const juce::AffineTransform& placement, juce::Rectangle<float> area)
{
    auto t = placement.translated (between (random, -60, 60), between (random, -40, 40));

    if (random.nextInt (3) == 0)
        t = t.rotated (between (random, -0.6f, 0.6f), area.getCentreX(), area.getCentreY());

    if (random.nextInt (4) == 0)
    {
        const auto k = between (random, 0.7f, 1.4f);
        t = t.scaled (k, k, area.getCentreX(), area.getCentreY());
    }

    return t;
}

// The item's outline bounds under its current transform, used as the pivot for turns and scales.
juce::Rectangle<float> placedArea (StageItem& item)
{
    return item.outline.getBoundsTransformed (item.getTransform());
}

FocalSlice& addRandomFocal (StageModel& model, Look& look, juce::Random& random)
{
    // A width of zero or less falls back to 1920 x 1080 so the draws below keep a usable range.
    const auto composition = model.compositionSize.x > 0 ? model.compositionSize : juce::Point<int> (1920, 1080);
    // For 1920 wide, x runs from -100 to 1720 and the width from 50 to 1152, so focals may hang
    // off the composition.
    const juce::Rectangle<float> area (between (random, -100, (float) composition.x - 200), between (random, -100, (float) composition.y - 150),
                                       between (random, 50, (float) composition.x * 0.6f), between (random, 50, (float) composition.y * 0.6f));
    // The three draws go to addFocal as drawn, and extend is then set separately.
    auto& focal = addFocal (look, onStage (model, area), random.nextInt (3), random.nextInt (5), random.nextInt (2));
    focal.extend = random.nextInt (2);

    // One focal in four is turned by up to half a radian about its placed centre; pendingRotation
    // stays set beside the placement built from committedTransform.
    if (random.nextInt (4) == 0)
    {
        auto* item = focal.getStageItem();
        item->pendingRotation = between (random, -0.5f, 0.5f);
        const auto centre = placedArea (*item).getCentre();
        item->setPlacement (item->committedTransform.rotated (item->pendingRotation, centre.x, centre.y));
    }

    return focal;
}

// One past the largest id in any screen's sliceInfos, or 1 when there are none, so slices added by
// a relink take ids no existing slice has.
juce::int64 nextSliceId (const StageModel& model)
{
    juce::int64 next = 1;

    for (auto* screen : model.screens)
        for (auto& info : screen->sliceInfos)
            next = juce::jmax (next, info.uniqueId + 1);

    return next;
}

// Picks evenly over the slices of all screens together; null when there are none.
ArenaSlice* randomSliceOf (StageModel& model, juce::Random& random)
{
    juce::Array<ArenaSlice*> slices;

    for (auto* screen : model.screens)
        slices.addArray (screen->slices);

    return slices.isEmpty() ? nullptr : slices[random.nextInt (slices.size())];
}

// Picks evenly over the focals of all looks together; null when there are none.
FocalSlice* randomFocalOf (StageModel& model, juce::Random& random)
{
    juce::Array<FocalSlice*> focals;

    for (auto* look : model.looks)
        focals.addArray (look->focals);

    return focals.isEmpty() ? nullptr : focals[random.nextInt (focals.size())];
}

// The host saved its setup again: a slice dropped, one added, a point
// moved, now and then another composition size.
juce::String relink (StageModel& model, juce::Random& random)
{
    // One relink in three sets the size to 1920 x 1080 or 1280 x 720, which may equal the current
    // one, and copies it to each look, focal and focal item so that all of them agree with the
    // model.
    if (random.nextInt (3) == 0)
    {
        model.compositionSize = random.nextBool() ? juce::Point<int> (1920, 1080) : juce::Point<int> (1280, 720);

        for (auto* look : model.looks)
        {
            look->compositionSize = model.compositionSize;

            for (auto* focal : look->focals)
            {
                focal->compositionSize = model.compositionSize;
                focal->getFocalItem()->compositionSize = model.compositionSize;
            }
        }
    }

    auto nextId = nextSliceId (model);
    juce::Array<ScreenInfo> infos;

    // Every record is marked enabled whatever the screen's own state, and starts from the screen's
    // stored sliceInfos.
    for (auto* screen : model.screens)
    {
        ScreenInfo info;
        info.uniqueId = screen->uniqueId;
        info.name = screen->name;
        info.enabled = true;
        info.slices = screen->sliceInfos;

        // Each screen independently loses one slice in a third of cases, gains a new one in a
        // third, and in half has one point moved.
        if (! info.slices.isEmpty() && random.nextInt (3) == 0)
            info.slices.remove (random.nextInt (info.slices.size()));

        if (random.nextInt (3) == 0)
            info.slices.add (randomSlice (random, nextId++, model.compositionSize));

        if (! info.slices.isEmpty() && random.nextBool())
        {
            auto& changed = info.slices.getReference (random.nextInt (info.slices.size()));
            // The moved point is the mask's first point, or the first point of inputRect when
            // there is no mask, shifted by up to 30 pixels along each axis.
            auto& points = changed.mask.isEmpty() ? changed.inputRect : changed.mask;

            if (! points.isEmpty())
                points.getReference (0) += juce::Point<float> (between (random, -30, 30), between (random, -30, 30));
        }

        infos.add (info);
    }

    model.mergeScreens (infos);
    showEnabledScreens (model);
    // The message carries the composition size even when it did not change.
    return "relink to " + juce::String (model.compositionSize.x) + " x " + juce::String (model.compositionSize.y);
}
} // namespace

std::unique_ptr<StageModel> randomModel (juce::Random& random, int numScreens, int slicesPerScreen, int numLooks, int focalsPerLook)
{
    // The three composition sizes are equally likely.
    const juce::Point<int> sizes[] = { { 1920, 1080 }, { 1280, 720 }, { 3840, 1080 } };
    const auto composition = sizes[random.nextInt (3)];

    juce::Array<ScreenInfo> screens;
    juce::int64 nextId = 1;

    for (int s = 0; s < numScreens; ++s)
    {
        std::vector<SliceInfo> slices;

        for (int i = 0; i < slicesPerScreen; ++i)
            slices.push_back (randomSlice (random, nextId++, composition));

        // Screen ids start at 1000, and slice ids run from 1 across all screens, so no two slices
        // share an id; the flag is true in four cases of five.
        screens.add (screenOf (1000 + s, slices, random.nextInt (5) != 0));
    }

    auto model = modelWith (composition, screens);
    showEnabledScreens (*model);

    // After import placement, one slice item in six is nudged.
    for (auto* screen : model->screens)
        for (auto* slice : screen->slices)
            if (random.nextInt (6) == 0)
            {
                auto* item = slice->getStageItem();
                item->setPlacement (nudged (random, item->committedTransform, placedArea (*item)));
            }

    for (int l = 0; l < numLooks; ++l)
    {
        // Look sizes range from 320 to 1919 wide and 180 to 1079 high.
        auto* look = model->addLook ({ 320 + random.nextInt (1600), 180 + random.nextInt (900) });

        for (int f = 0; f < focalsPerLook; ++f)
        {
            auto& focal = addRandomFocal (*model, *look, random);

            // Ids run from 1 to nextId, which is one past the last slice id, so an exclusion may
            // name no slice; with 2 screens of 3 slices nextId is 7, and 7 matches nothing.
            if (random.nextInt (3) == 0)
                focal.setExcluded (1 + random.nextInt ((int) nextId), true);
        }
    }

    return model;
}

juce::String randomEdit (StageModel& model, juce::Random& random)
{
    // Cases 0 to 2 all move a focal, so that edit is the most common; 11, and any case whose
    // target is missing, falls through to "nothing".
    switch (random.nextInt (12))
    {
        case 0:
        case 1:
        case 2:
            if (auto* focal = randomFocalOf (model, random))
            {
                auto* item = focal->getStageItem();
                item->setPlacement (nudged (random, item->committedTransform, placedArea (*item)));
                return "focal moved";
            }
            break;

        case 3:
            if (! model.looks.isEmpty())
            {
                addRandomFocal (model, *model.looks[random.nextInt (model.looks.size())], random);
                return "focal added";
            }
            break;

        case 4:
            if (! model.looks.isEmpty())
            {
                auto* look = model.looks[random.nextInt (model.looks.size())];

                if (! look->focals.isEmpty())
                {
                    look->focals.remove (random.nextInt (look->focals.size()));
                    return "focal removed";
                }
            }
            break;

        case 5:
            if (auto* focal = randomFocalOf (model, random))
            {
                if (! focal->coveredSlices.isEmpty())
                {
                    auto* slice = focal->coveredSlices[random.nextInt (focal->coveredSlices.size())];
                    // Flips the exclusion of a slice the focal covers.
                    focal->setExcluded (slice->uniqueId, ! focal->isExcluded (slice->uniqueId));
                    return "exclusion toggled";
                }
            }
            break;

        case 6:
            if (! model.looks.isEmpty())
            {
                auto* look = model.looks[random.nextInt (model.looks.size())];
                // The width is zero in one case of eight and otherwise 100 to 2099, while the
                // height is 100 to 1299; every focal of the look receives the new resolution.
                look->resolution = { random.nextInt (8) == 0 ? 0 : 100 + random.nextInt (2000), 100 + random.nextInt (1200) };

                for (auto* focal : look->focals)
                    focal->setResolution (look->resolution);

                return "look resolution changed";
            }
            break;

        case 7:
            if (auto* focal = randomFocalOf (model, random))
            {
                focal->distribution = random.nextInt (3);
                focal->flip = random.nextInt (5);
                focal->cover = random.nextInt (2);
                focal->extend = random.nextInt (2);
                return "focal settings changed";
            }
            break;

        case 8:
            if (! model.screens.isEmpty())
            {
                auto* screen = model.screens[random.nextInt (model.screens.size())];
                // Toggling enabled alone does not change what is shown; showEnabledScreens applies
                // it.
                screen->enabled = ! screen->enabled;
                showEnabledScreens (model);
                return "screen switched";
            }
            break;

        case 9:
            if (auto* slice = randomSliceOf (model, random))
            {
                auto* item = slice->getStageItem();

                if (random.nextBool())
                    item->setPlacement (nudged (random, item->committedTransform, placedArea (*item)));
                else
                    slice->name = "renamed " + juce::String (random.nextInt (100));

                return "slice moved or renamed";
            }
            break;

        case 10:
            return relink (model, random);

        default:
            break;
    }

    return "nothing";
}
} // namespace corvadine::test
