// The in-place merge against the merge that rebuilds every slice: random
// runs of host saves and user edits, compared on the document's text and on
// every slice's and focal's state after each relink. Half the merges are
// made ready on another thread first, as the controller's poller makes them.
#include "model/StageModel.h"

#include "model/Ids.h"
#include "stage/StageItem.h"
#include "support/model/ModelFixtures.h"
#include "support/model/ModelState.h"
#include "support/model/RandomHostSaves.h"
#include "support/model/RandomModels.h"
#include "support/model/ReferenceMerge.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
juce::Array<ScreenInfo> hostRecordsOf (const StageModel& model)
{
    juce::Array<ScreenInfo> screens;

    for (auto* screen : model.screens)
    {
        ScreenInfo info;
        info.uniqueId = screen->uniqueId;
        info.name = screen->name;
        info.enabled = true;
        info.outputRes = screen->outputRes;
        info.slices = screen->sliceInfos;
        screens.add (info);
    }

    return screens;
}

// The two models after a store: the in-place one stored in place (its
// screens at once, or one screen a call), the reference written whole.
void expectSame (StageModel& merged, juce::ValueTree& document, StageModel& reference, const juce::String& context,
                 bool screenByScreen = false)
{
    // Focal ids are drawn at random: the twin takes the other's.
    for (int l = 0; l < juce::jmin (merged.looks.size(), reference.looks.size()); ++l)
        for (int f = 0; f < juce::jmin (merged.looks[l]->focals.size(), reference.looks[l]->focals.size()); ++f)
            reference.looks[l]->focals[f]->uId = merged.looks[l]->focals[f]->uId;

    if (screenByScreen)
    {
        // A time long past: every call stores one screen more.
        int calls = 1;

        while (! merged.storeArenaScreensTreeUntil (document, 0.0))
            ++calls;

        EXPECT_LE (calls, merged.screens.size() + 1) << context;
    }
    else
    {
        merged.storeArenaScreensTree (document);
    }

    merged.storeLooksTree (document);

    const auto referenceScreens = reference.writeArenaScreensTree().toXmlString();
    const auto referenceLooks = reference.writeLooksTree().toXmlString();

    EXPECT_EQ (document.getChildWithName (ids::arenaScreens).toXmlString(), referenceScreens) << context;
    EXPECT_EQ (document.getChildWithName (ids::looks).toXmlString(), referenceLooks) << context;
    EXPECT_EQ (merged.sliceMemory.toValueTree().toXmlString(), reference.sliceMemory.toValueTree().toXmlString()) << context;
    EXPECT_EQ (modelStateText (merged), modelStateText (reference)) << context;
}
} // namespace

TEST (ScreenMergeInPlace, GivesWhatARebuildingMergeGivesOverRandomHostSaves)
{
    for (int run = 0; run < 24; ++run)
    {
        juce::Random random (9100 + run), twin (9100 + run), learning (700 + run), roads (300 + run);
        auto merged = randomModel (random, 2 + run % 3, 3 + run % 4, 2, 3);
        auto reference = randomModel (twin, 2 + run % 3, 3 + run % 4, 2, 3);
        merged->keepReleasedNodesForLater (run % 2 == 0);

        juce::ValueTree document (ids::Corvadine);
        juce::int64 nextId = 100000;
        std::vector<juce::Array<ScreenInfo>> earlier;

        for (int step = 0; step < 12; ++step)
        {
            // A user's edit now and then, the same on both.
            if (random.nextInt (3) == 0)
            {
                auto same = random;
                randomEdit (*merged, random);
                randomEdit (*reference, same);
            }

            // The user switches a screen off or on before the host saves.
            if (random.nextInt (4) == 0 && ! merged->screens.isEmpty())
            {
                const auto s = random.nextInt (merged->screens.size());

                for (auto* model : { merged.get(), reference.get() })
                {
                    model->screens[s]->enabled = ! model->screens[s]->enabled;
                    showEnabledScreens (*model);
                }
            }

            const auto save = randomHostSave (hostRecordsOf (*merged), random, merged->compositionSize, nextId, earlier);
            auto context = "run " + juce::String (run) + " step " + juce::String (step) + ": " + save.changes;

            // Idle time before the save, now and then, long enough to look
            // at some placements, all or none: the merge takes what is known.
            if (learning.nextBool())
                merged->learnPlacements (learning.nextInt (3) == 0 ? 1000 : learning.nextInt (12));

            int relinked = 0;
            int relinkedByReference = 0;

            if (roads.nextBool())
            {
                relinked = merged->mergeScreens (save.screens);
                relinkedByReference = referenceMergeScreens (*reference, save.screens);
            }
            else
            {
                // Made ready on another thread from the slices as they were,
                // the user's edit (a renamed slice, even another relink)
                // sometimes coming before it is taken; the slices gone put
                // aside and deleted a few at a time.
                StageModel::PreparedMergePtr prepared;
                std::thread maker ([&prepared, identities = merged->identitiesForMerge(), screens = save.screens,
                                    size = merged->compositionSize, remembered = merged->sliceMemory.getEntries()] () mutable
                {
                    prepared = StageModel::prepareMerge (std::move (identities), std::move (screens), size, std::move (remembered));
                });
                maker.join();

                if (roads.nextInt (3) == 0)
                {
                    auto same = random;
                    context << "; meanwhile " << randomEdit (*merged, random);
                    randomEdit (*reference, same);
                }

                // The new slices' nodes written on a thread once the merge
                // is handed over, done before the store or not.
                std::thread writer ([nodes = StageModel::nodesOf (prepared.get())]
                {
                    if (nodes != nullptr)
                        StageModel::writeNodes (*nodes);
                });

                const bool writtenBeforeTheStore = roads.nextBool();

                if (writtenBeforeTheStore)
                    writer.join();

                juce::Array<StageItem*> leaving;
                relinked = merged->mergeScreens (std::move (prepared), leaving);
                relinkedByReference = referenceMergeScreens (*reference, save.screens);

                EXPECT_EQ (relinked, relinkedByReference) << context;

                for (auto* screen : merged->screens)
                    for (auto* slice : screen->slices)
                        EXPECT_FALSE (leaving.contains (slice->getStageItem())) << context;

                while (merged->releaseLeftovers (roads.nextInt (40)) && roads.nextBool())
                {
                }

                showEnabledScreens (*merged);
                showEnabledScreens (*reference);
                expectSame (*merged, document, *reference, context, roads.nextInt (3) == 0);

                if (! writtenBeforeTheStore)
                    writer.join();

                if (::testing::Test::HasFailure())
                    return;

                continue;
            }

            EXPECT_EQ (relinked, relinkedByReference) << context;

            showEnabledScreens (*merged);
            showEnabledScreens (*reference);
            expectSame (*merged, document, *reference, context, roads.nextInt (3) == 0);

            if (::testing::Test::HasFailure())
                return;
        }
    }
}
