// The poller's relink reads the host's setup file on a thread of its own and
// merges the result on the message thread. These tests are also built with
// ThreadSanitizer (see tests/preview/CMakeLists.txt).
#include "support/app/ControllerHarness.h"

#include "host/FileWatcher.h"
#include "model/Ids.h"
#include "stage/SliceStageItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// The slices the document holds (every screen's).
int countDocumentSlices (const FlowController& controller)
{
    int count = 0;

    for (const auto& screen : controller.document.getChildWithName (ids::arenaScreens))
        count += screen.getNumChildren();

    return count;
}

// One pass of the message loop: the messages that are waiting, at most a
// millisecond of them.
void pumpOnce()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// One pass of the message loop at a time until the condition holds.
bool pumpPassesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    return true;
}

// The ids of the slices a document file holds, in order, read back.
std::vector<juce::int64> sliceIdsOfFile (const juce::File& file)
{
    std::vector<juce::int64> found;

    if (auto xml = juce::parseXML (file))
        if (auto* screens = xml->getChildByName (ids::arenaScreens.toString()))
            for (auto* screen : screens->getChildIterator())
                for (auto* slice : screen->getChildIterator())
                    found.push_back (slice->getStringAttribute (ids::uniqueId.toString()).getLargeIntValue());

    return found;
}

std::vector<juce::int64> sliceIdsOf (const FlowController& controller)
{
    std::vector<juce::int64> found;

    for (auto* screen : controller.model->screens)
        for (auto* slice : screen->slices)
            found.push_back (slice->uniqueId);

    return found;
}

// Slice items among the stage's children that belong to no slice of the
// model, shown or hidden.
int strayItemsOnStage (ControllerHarness& harness)
{
    const auto items = harness.sliceItems();
    int stray = 0;

    for (auto* child : harness.stage->getChildren())
        if (auto* item = dynamic_cast<SliceStageItem*> (child); item != nullptr && ! items.contains (item))
            ++stray;

    return stray;
}

// Gives the read's thread time to finish without running the message loop,
// so that its result waits in the queue. On a machine too loaded for that
// the result may come later; the tests hold either way.
void letTheReadFinish()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}
} // namespace

TEST (FlowControllerRelinkRead, APolledReadLeavesTheMessageThreadAndIsMergedInOneGo)
{
    StartedHarness harness (40, 5000);
    auto& controller = harness.controller();
    ASSERT_EQ (countSlices (controller), 40);
    ASSERT_TRUE (harness.waitForSave());

    auto* moved = itemOfSlice (controller, 105);
    ASSERT_NE (moved, nullptr);
    moved->setPlacement (moved->committedTransform.translated (300.0f, 200.0f));
    harness.stage->onStageChanged();
    const auto placement = moved->committedTransform;
    const auto oldStageItems = harness.stage->items.size();

    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 60) }, { 2560, 1440 }));

    // The poll sees the change: the read starts and nothing has changed yet.
    controller.FileWatcher::timerCallback();
    ASSERT_TRUE (controller.isRelinkReadPending());
    EXPECT_EQ (countSlices (controller), 40);
    EXPECT_FALSE (controller.FileWatcher::isTimerRunning());

    // At every pass of the message loop the model and the stage are all the
    // old setup or all the new one; the document follows them (a pass or
    // more later, as its store is held: any save writes it first), never
    // leads; and the poll stays held until the relink is over.
    const auto end = juce::Time::getMillisecondCounter() + 8000;
    int passes = 0;

    while (controller.isRelinkReadPending() && juce::Time::getMillisecondCounter() < end)
    {
        pumpOnce();
        ++passes;

        const auto slices = countSlices (controller);
        const auto documentSlices = countDocumentSlices (controller);
        const bool old = slices == 40 && controller.model->compositionSize == juce::Point<int> (1920, 1080)
                         && documentSlices == 40 && harness.stage->items.size() == oldStageItems;
        const bool merged = slices == 60 && controller.model->compositionSize == juce::Point<int> (2560, 1440)
                            && (documentSlices == 40 || documentSlices == 60) && harness.stage->items.size() == oldStageItems + 20;
        ASSERT_TRUE (old || merged) << "pass " << passes << ": " << slices << " slices, " << documentSlices << " in the document";
        ASSERT_TRUE (! controller.isRelinkReadPending() || ! controller.FileWatcher::isTimerRunning());
    }

    ASSERT_FALSE (controller.isRelinkReadPending());
    EXPECT_EQ (countSlices (controller), 60);
    EXPECT_EQ (countDocumentSlices (controller), 60);
    EXPECT_EQ ((int) controller.document.getChildWithName (ids::assFile)[ids::x], 2560);
    EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
    EXPECT_EQ (controller.lastModified, fileModificationMilliseconds (harness.host.setupFile().getFullPathName()));
    EXPECT_EQ (harness.dialogs->requests.size(), 0);

    auto* again = itemOfSlice (controller, 105);
    ASSERT_NE (again, nullptr);
    EXPECT_NEAR (again->committedTransform.getTranslationX(), placement.getTranslationX(), 0.5f);
    EXPECT_NEAR (again->committedTransform.getTranslationY(), placement.getTranslationY(), 0.5f);
    EXPECT_TRUE (harness.stage->items.contains (again));

    // Nothing more comes of that change.
    pumpMessageLoop (100);
    EXPECT_FALSE (controller.isRelinkReadPending());
    EXPECT_EQ (countSlices (controller), 60);
}

TEST (FlowControllerRelinkRead, AChangeWrittenWhileTheFileIsReadIsReadAfterTheMerge)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    ASSERT_EQ (countSlices (controller), 3);

    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 4) }), 3000);
    controller.FileWatcher::timerCallback();
    ASSERT_TRUE (controller.isRelinkReadPending());

    // Read, not yet merged, when the host writes again.
    letTheReadFinish();
    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 6) }));
    const auto written = fileModificationMilliseconds (harness.host.setupFile().getFullPathName());

    // The first read is merged; the next poll sees the newer write.
    ASSERT_TRUE (pumpUntil ([&] { return countSlices (controller) == 6; }, 8000)) << countSlices (controller);
    ASSERT_TRUE (pumpUntil ([&] { return ! controller.isRelinkReadPending(); }, 8000));
    EXPECT_EQ (controller.lastModified, written);
    EXPECT_EQ (countDocumentSlices (controller), 6);
    EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
}

TEST (FlowControllerRelinkRead, AReadOvertakenByARelinkALoadOrAnotherFileIsDropped)
{
    enum class Overtaken { byRelink, byNewDocument, otherFile };

    for (const auto how : { Overtaken::byRelink, Overtaken::byNewDocument, Overtaken::otherFile })
    {
        SCOPED_TRACE ((int) how);
        test::documentsFolder().deleteRecursively();
        StartedHarness harness (3, 5000);
        auto& controller = harness.controller();
        ASSERT_EQ (countSlices (controller), 3);
        const auto path = harness.host.setupFile().getFullPathName();

        // A read of a setup with 4 slices comes back after the controller
        // went on to one with 5.
        const auto other = testHome().getChildFile ("Other setup.xml");
        writeTextFile (other, screenSetupText ({ rowOfSlices (1, 4) }));

        if (how == Overtaken::otherFile)
        {
            // Reported for a file that is not the watched one.
            controller.fileChanged (other.getFullPathName());
        }
        else
        {
            harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 4) }), 3000);
            controller.FileWatcher::timerCallback();
        }

        ASSERT_TRUE (controller.isRelinkReadPending());
        letTheReadFinish();

        const int expected = how == Overtaken::otherFile ? 3 : 5;

        if (how == Overtaken::byRelink)
        {
            harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 5) }), 1000);
            controller.relinkScreenSetup (path);
        }
        else if (how == Overtaken::byNewDocument)
        {
            harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 5) }), 1000);
            ASSERT_TRUE (controller.writePendingSaveOrAsk());
            ASSERT_TRUE (controller.newDocument());
            controller.loadDocument();
        }

        EXPECT_EQ (countSlices (controller), expected);
        ASSERT_TRUE (pumpUntil ([&] { return ! controller.isRelinkReadPending(); }, 8000));
        pumpMessageLoop (100);

        EXPECT_EQ (countSlices (controller), expected);
        EXPECT_EQ (countDocumentSlices (controller), expected);
        EXPECT_EQ (controller.FileWatcher::path, path);
        EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
        EXPECT_EQ (harness.dialogs->requests.size(), 0);
    }
}

TEST (FlowControllerRelinkRead, AReadThatComesBackDuringAQuestionIsMergedAfterIt)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    ASSERT_TRUE (harness.waitForSave());

    // A change that cannot be written: the user is asked.
    const auto writable = controller.documentPath;
    controller.setDocumentPath (testHome().getChildFile ("missing-folder/Show.xml").getFullPathName());
    controller.addFocalClicked (0);

    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 5) }));
    controller.FileWatcher::timerCallback();
    ASSERT_TRUE (controller.isRelinkReadPending());

    // The question's own message loop runs while the read comes back.
    int slicesDuringQuestion = -1;
    bool pollRanDuringQuestion = false;
    harness.onDialog = [&] (const DialogManager::Request&)
    {
        pumpMessageLoop (400);
        slicesDuringQuestion = countSlices (controller);
        pollRanDuringQuestion |= controller.FileWatcher::isTimerRunning();
    };

    // The user stays with the document.
    harness.answer = [] (const DialogManager::Request&) { return -1; };
    EXPECT_FALSE (controller.writePendingSaveOrAsk());
    harness.onDialog = nullptr;
    EXPECT_EQ (slicesDuringQuestion, 3);
    EXPECT_FALSE (pollRanDuringQuestion);

    // The merge follows, and the change goes to a file that can be written.
    controller.setDocumentPath (writable);
    ASSERT_TRUE (pumpUntil ([&] { return countSlices (controller) == 5; }, 8000));
    ASSERT_TRUE (pumpUntil ([&] { return ! controller.isRelinkReadPending(); }, 8000));
    EXPECT_EQ (controller.model->looks[0]->focals.size(), 1);
    EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
}

TEST (FlowControllerRelinkRead, QuittingWhileAReadRunsNeitherCrashesNorMerges)
{
    StartedHarness harness (3, 5000);
    ASSERT_TRUE (harness.waitForSave());

    // A setup that takes a while to read (a few hundred milliseconds in
    // the sanitizers' build).
    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 600) }));

    for (const int delayMs : { 0, 1, 5, 20, 80 })
    {
        SCOPED_TRACE (delayMs);
        auto& controller = harness.restart();
        ASSERT_EQ (countSlices (controller), 3);

        controller.fileChanged (harness.host.setupFile().getFullPathName());
        ASSERT_TRUE (controller.isRelinkReadPending());
        std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));

        // Quitting as the application does; whatever the read posted finds
        // no controller.
        harness.quit();
        pumpMessageLoop (50);
    }

    // The last document still holds the setup it had.
    auto& controller = harness.restart();
    EXPECT_EQ (countSlices (controller), 3);
}

TEST (FlowControllerRelinkRead, TheInspectorShowsTheRelinkedScreensWithTheirFlags)
{
    auto hidden = rowOfSlices (2, 2, 200);
    hidden.hidden = true;
    StartedHarness harness ({ rowOfSlices (1, 2), hidden }, 5000);
    auto& controller = harness.controller();
    ASSERT_EQ (harness.inspector->screenDrawers.size(), 2);

    // The user switches the first screen off; the host adds a third.
    harness.inspector->screenDrawers[0]->setActive (false);
    controller.screenEnabledChanged (0, false);

    FixtureScreen third { 3, "Third screen", { { 300, "Slice 300", { 0, 0, 40, 40 } } } };
    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 2), hidden, third }));
    controller.FileWatcher::timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return ! controller.isRelinkReadPending(); }, 8000));

    ASSERT_EQ (controller.model->screens.size(), 3);
    ASSERT_EQ (harness.inspector->screenDrawers.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* screen = controller.model->screens[i];
        auto* drawer = harness.inspector->screenDrawers[i];
        EXPECT_EQ (drawer->getName(), screen->name);
        EXPECT_EQ (drawer->active, screen->enabled);
    }

    EXPECT_FALSE (controller.model->screens[0]->enabled);
    EXPECT_FALSE (controller.model->screens[1]->enabled);
    EXPECT_TRUE (controller.model->screens[2]->enabled);
    EXPECT_EQ (harness.inspector->screenDrawers[2]->getName(), "Third screen");
}

// Another preset: the stage takes it in one pass of the message loop and the
// document's store follows in the passes after. Whatever comes in between (a
// save, a new document, the end of the application, the menu's relink)
// finds the new setup stored: nothing of it is lost, nothing of the old one
// written over it, and no item of the old one stays on the stage.
TEST (FlowControllerRelinkRead, WhatComesBetweenTheRelinksPassesFindsTheNewSetupStored)
{
    enum class Between { save, newDocument, quit, relink };

    std::vector<FixtureScreen> otherPreset;

    for (int s = 0; s < 3; ++s)
    {
        FixtureScreen screen { 50 + s, "Preset B " + juce::String (s), {} };

        for (int i = 0; i < 10; ++i)
            screen.slices.push_back ({ 5000 + s * 100 + i, "B " + juce::String (s) + "." + juce::String (i), { 100 + i * 130, 300 + s * 80, 110, 60 } });

        otherPreset.push_back (screen);
    }

    std::vector<juce::int64> newIds;

    for (auto& screen : otherPreset)
        for (auto& slice : screen.slices)
            newIds.push_back (slice.uniqueId);

    for (const auto between : { Between::save, Between::newDocument, Between::quit, Between::relink })
    {
        SCOPED_TRACE ((int) between);
        test::documentsFolder().deleteRecursively();
        StartedHarness harness ({ rowOfSlices (1, 12), rowOfSlices (2, 12, 300) }, 5000);
        auto& controller = harness.controller();
        ASSERT_EQ (countSlices (controller), 24);
        ASSERT_TRUE (harness.waitForSave());
        const juce::File documentFile (controller.documentPath);
        const auto setupPath = harness.host.setupFile().getFullPathName();

        harness.host.writeSetup (screenSetupText (otherPreset));
        controller.FileWatcher::timerCallback();
        ASSERT_TRUE (controller.isRelinkReadPending());

        ASSERT_TRUE (pumpPassesUntil ([&] { return sliceIdsOf (controller) == newIds; }, 8000));
        EXPECT_EQ (strayItemsOnStage (harness), 0);

        // The document waits for the next pass.
        EXPECT_EQ (countDocumentSlices (controller), 24);
        EXPECT_TRUE (controller.isRelinkReadPending());

        switch (between)
        {
            case Between::save:
                ASSERT_TRUE (controller.flushPendingSave());
                EXPECT_EQ (sliceIdsOfFile (documentFile), newIds);
                break;

            case Between::newDocument:
                // As "New" goes about it: the current document written first.
                ASSERT_TRUE (controller.writePendingSaveOrAsk());
                EXPECT_EQ (sliceIdsOfFile (documentFile), newIds);
                ASSERT_TRUE (controller.newDocument());
                controller.loadDocument();
                EXPECT_EQ (sliceIdsOf (controller), newIds);
                break;

            case Between::quit:
                harness.quit();
                EXPECT_EQ (sliceIdsOfFile (documentFile), newIds);
                EXPECT_EQ (sliceIdsOf (harness.start()), newIds);
                break;

            case Between::relink:
                EXPECT_EQ (controller.relinkScreenSetup (setupPath), (int) newIds.size());
                EXPECT_EQ (countDocumentSlices (controller), (int) newIds.size());
                break;
        }

        auto& now = harness.controller();
        ASSERT_TRUE (pumpUntil ([&] { return ! now.isRelinkReadPending(); }, 8000));
        pumpMessageLoop (200);

        ASSERT_TRUE (now.flushPendingSave());
        EXPECT_EQ (sliceIdsOfFile (juce::File (now.documentPath)), newIds);
        EXPECT_EQ (countDocumentSlices (now), (int) newIds.size());
        EXPECT_EQ (strayItemsOnStage (harness), 0);
        EXPECT_TRUE (now.FileWatcher::isTimerRunning());
        EXPECT_EQ (harness.dialogs->requests.size(), 0);
    }
}

// A preset of over a thousand new slices: their items are made on several
// threads at once and their document nodes written after the read is handed
// over (this test runs under ThreadSanitizer too), readied over a few
// passes, then swapped in whole.
TEST (FlowControllerRelinkRead, AThousandNewSlicesAreMadeOnSeveralThreadsAndSwappedInWhole)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    ASSERT_EQ (countSlices (controller), 3);

    std::vector<FixtureScreen> preset;

    for (int s = 0; s < 4; ++s)
        preset.push_back (rowOfSlices (10 + s, 275, 20000 + s * 1000));

    harness.host.writeSetup (screenSetupText (preset));
    controller.FileWatcher::timerCallback();
    const auto otherItems = harness.stage->items.size() - 3;

    // The stage shows the old setup whole, or the new one.
    ASSERT_TRUE (pumpPassesUntil ([&]
    {
        const auto slices = countSlices (controller);
        EXPECT_TRUE (slices == 3 || slices == 1100);
        EXPECT_EQ (harness.stage->items.size(), otherItems + slices);
        return ! controller.isRelinkReadPending();
    }, 60000));

    EXPECT_EQ (countSlices (controller), 1100);
    EXPECT_EQ (countDocumentSlices (controller), 1100);
    EXPECT_EQ (strayItemsOnStage (harness), 0);
}

TEST (FlowControllerRelinkRead, ARelinkOfThousandsOfSlicesEndsHoweverShortItsPasses)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();

    // Presets of 2,048 slices on 64 screens, every slice's id another in
    // each: the store walks the screens in parts, and its last pass walks
    // them all again before the looks. Passes that may take no time at all
    // find every walk too long: each still does its share, and the relink
    // ends as it does with passes of any length.
    controller.relinkPassMs = 0.0;
    const auto preset = [] (juce::int64 firstId)
    {
        std::vector<FixtureScreen> screens;

        for (int s = 0; s < 64; ++s)
            screens.push_back (rowOfSlices (10 + s, 32, firstId + s * 100));

        return screens;
    };

    for (const auto firstId : { 20000, 40000, 20000 })
    {
        SCOPED_TRACE (firstId);
        harness.host.writeSetup (screenSetupText (preset (firstId)));
        controller.FileWatcher::timerCallback();
        ASSERT_TRUE (controller.isRelinkReadPending());
        ASSERT_TRUE (pumpPassesUntil ([&] { return ! controller.isRelinkReadPending(); }, 30000));

        const auto ids = sliceIdsOf (controller);
        ASSERT_EQ (ids.size(), 2048u);
        EXPECT_EQ (ids.front(), firstId);
        EXPECT_EQ (countDocumentSlices (controller), 2048);
        EXPECT_EQ (controller.document.getChildWithName (ids::arenaScreens).getChild (63).getChild (31)[ids::uniqueId].toString(),
                   juce::String (ids.back()));
    }

    ASSERT_TRUE (controller.flushPendingSave());
    EXPECT_EQ (sliceIdsOfFile (juce::File (controller.documentPath)), sliceIdsOf (controller));
}
