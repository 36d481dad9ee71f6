/*
 * Re-imports the host's screens the slow way so the model's merge can be compared against it. It
 * first snapshots each old slice's identity and item placement, plus the screens that are switched
 * off. It then rebuilds every screen from newScreens, keeps those screens off, matches the fresh
 * slices to the saved ones with matchSlices and copies their names and placements back. Slices
 * whose ids vanished go to sliceMemory, and remembered slices that come back take their own
 * placement before any match. The return value counts only slices relinked by a match.
 */
#include "support/model/ReferenceMerge.h"

#include "model/SliceMatching.h"
#include "stage/StageItem.h"

#include <unordered_set>
#include <vector>

namespace corvadine::test
{
int referenceMergeScreens (StageModel& model, const juce::Array<ScreenInfo>& newScreens)
{
    // The snapshot must come before rebuildScreens, which replaces every slice and item.
    std::unordered_set<juce::int64> switchedOff;
    std::vector<SliceIdentity> saved;
    std::vector<juce::ValueTree> savedPlacements;

    for (auto* screen : model.screens)
    {
        if (! screen->enabled)
            switchedOff.insert (screen->uniqueId);

        for (auto* slice : screen->slices)
        {
            saved.push_back ({ slice->uniqueId, slice->name, slice->inputPoints, slice->outputPoints });
            auto* item = slice->getStageItem();
            // A slice without an item stores an invalid tree, which keeps this vector aligned with
            // saved; such slices are never remembered.
            savedPlacements.push_back (item != nullptr ? item->positionToValueTree() : juce::ValueTree());
        }
    }

    // The old slices whose ids the new setup lacks are remembered.
    std::unordered_set<juce::int64> freshIds;

    for (const auto& info : newScreens)
        for (const auto& record : info.slices)
            freshIds.insert (record.uniqueId);

    std::unordered_set<juce::int64> savedIds;
    std::vector<SliceMemory::Entry> departed;

    for (size_t i = 0; i < saved.size(); ++i)
    {
        savedIds.insert (saved[i].uniqueId);

        // A slice is remembered only when its id is missing from every new record and it had a
        // placement.
        if (freshIds.count (saved[i].uniqueId) == 0 && savedPlacements[i].isValid())
            departed.push_back (SliceMemory::entryOf (saved[i].uniqueId, saved[i].name, savedPlacements[i]));
    }

    model.rebuildScreens (newScreens);

    std::vector<ArenaSlice*> fresh;
    std::vector<SliceIdentity> freshIdentities;

    for (auto* screen : model.screens)
    {
        // A screen that was off stays off by id even when its new record says enabled, and its
        // items are hidden.
        const bool keepOff = switchedOff.count (screen->uniqueId) > 0;
        if (keepOff)
            screen->enabled = false;

        for (auto* slice : screen->slices)
        {
            if (auto* item = slice->getStageItem(); item != nullptr && keepOff)
            {
                item->setVisible (false);
                item->hidden = true;
            }

            fresh.push_back (slice);
            freshIdentities.push_back ({ slice->uniqueId, slice->name, slice->inputPoints, slice->outputPoints });
        }
    }

    // The matches line up with fresh by index; a negative value means no old slice matched.
    const auto matches = matchSlices (saved, freshIdentities);
    int relinked = 0;

    for (size_t i = 0; i < fresh.size(); ++i)
    {
        const auto match = matches[i];

        // A remembered slice whose id no old slice has takes its own
        // placement and name back, before any match by name or points.
        if (savedIds.count (fresh[i]->uniqueId) == 0)
            if (const auto* remembered = model.sliceMemory.find (fresh[i]->uniqueId))
            {
                fresh[i]->name = remembered->name;

                if (auto* item = fresh[i]->getStageItem())
                    item->positionFromValueTree (remembered->position());

                continue;
            }

        if (match < 0)
            continue;

        // The item keeps the name it was built with; the slice takes the old one.
        fresh[i]->name = saved[(size_t) match].name;

        if (auto* item = fresh[i]->getStageItem())
            item->positionFromValueTree (savedPlacements[(size_t) match]);

        ++relinked;
    }

    // Remembered ids that appear again in the new records are collected and passed to update
    // together with the departed slices.
    std::vector<juce::int64> back;

    for (const auto& entry : model.sliceMemory.getEntries())
        if (freshIds.count (entry.uniqueId) > 0)
            back.push_back (entry.uniqueId);

    model.sliceMemory.update (std::move (departed), back);
    return relinked;
}
} // namespace corvadine::test
