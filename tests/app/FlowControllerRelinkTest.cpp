// Relinking the stage to the host's screen setup: the poller's road and the
// "Relink" menu's road, on host folders written into the test's HOME.
#include "support/app/ControllerHarness.h"

#include "host/FileWatcher.h"
#include "model/Ids.h"
#include "support/AppFiles.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;
using Kind = DialogManager::Request::Kind;

namespace
{
// Placements come back through their stored text, at six significant digits.
void expectSamePlacement (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    // The linear terms sit near 1, so six significant digits keep about five decimals and 1e-4
    // covers the rounding. A translation near 1000 keeps only two or three decimals, which is why
    // the last two checks allow half a pixel.
    EXPECT_NEAR (a.mat00, b.mat00, 1.0e-4f);
    EXPECT_NEAR (a.mat01, b.mat01, 1.0e-4f);
    EXPECT_NEAR (a.mat10, b.mat10, 1.0e-4f);
    EXPECT_NEAR (a.mat11, b.mat11, 1.0e-4f);
    EXPECT_NEAR (a.mat02, b.mat02, 0.5f);
    EXPECT_NEAR (a.mat12, b.mat12, 0.5f);
}

// Moves an item as a committed gesture would, and reports the change.
void moveItem (ControllerHarness& harness, StageItem& item, float dx, float dy)
{
    // The move starts from `committedTransform`, not the current placement, so `dx` and `dy` are
    // offsets from the last committed position. `onStageChanged` then reports the change as a
    // finished gesture would.
    item.setPlacement (item.committedTransform.translated (dx, dy));
    harness.stage->onStageChanged();
}
} // namespace

// This is the poller's road: only a newer setup file is written, and nothing calls `relinkStage`.
TEST (FlowControllerRelink, ANewerHostFileRelinksWithinTwoSecondsKeepingPlacements)
{
    // The stage starts with three slices, as the assertion below confirms.
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    ASSERT_EQ (countSlices (controller), 3);

    // Slice 101 is in the starting setup and also in the host's new four-slice row, so it must be
    // relinked rather than recreated.
    auto* moved = itemOfSlice (controller, 101);
    ASSERT_NE (moved, nullptr);
    moveItem (harness, *moved, 700.0f, 300.0f);
    // The placement is copied after the move, so the check after the relink compares against the
    // moved position.
    const auto placement = moved->committedTransform;

    // The host saves a fourth slice and a larger composition.
    harness.host.writeSetup (screenSetupText ({ rowOfSlices (1, 4) }, { 2560, 1440 }));
    // Seen at the next poll, a second later (more on a loaded machine).
    EXPECT_EQ (FlowController::pollIntervalMs, 1000);
    // The 6000 ms limit leaves several poll intervals of room before the test gives up.
    ASSERT_TRUE (pumpUntil ([&] { return countSlices (controller) == 4; }, 6000));

    // The item is looked up again by slice id and checked against the stage's item list. Its
    // placement must survive the relink.
    auto* again = itemOfSlice (controller, 101);
    ASSERT_NE (again, nullptr);
    expectSamePlacement (again->committedTransform, placement);
    EXPECT_EQ (controller.model->compositionSize, juce::Point<int> (2560, 1440));
    // The new composition size reaches the model and also its first look.
    EXPECT_EQ (controller.model->looks[0]->compositionSize, juce::Point<int> (2560, 1440));
    EXPECT_TRUE (harness.stage->items.contains (again));
    // The poller's road raises no dialogs, unlike the "Relink" menu's road tested further down.
    EXPECT_EQ (harness.dialogs->requests.size(), 0);

    // The saved document must also carry the change: four slices under the first arena screen and
    // a width of 2560 on the `assFile` node.
    ASSERT_TRUE (harness.waitForSave());
    const auto root = parseXmlFileSafely (juce::File (controller.documentPath));
    ASSERT_NE (root, nullptr);
    const auto written = juce::ValueTree::fromXml (*root);
    EXPECT_EQ (written.getChildWithName (ids::arenaScreens).getChild (0).getNumChildren(), 4);
    EXPECT_EQ ((int) written.getChildWithName (ids::assFile)[ids::x], 2560);
    expectKeepsContract (juce::File (controller.documentPath));
}

// Each write below is a strict prefix of a valid setup: at offset 0 it is empty, and at size - 2
// it is two bytes short.
TEST (FlowControllerRelink, AHalfWrittenHostFileChangesNothingAndTheWholeWriteRelinks)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    // Waiting for the save first makes the byte snapshot below the settled document. Any later
    // change to the file would then come from the relink.
    ASSERT_TRUE (harness.waitForSave());

    auto* guideItem = controller.backgroundGuide->getStageItem();
    const auto path = controller.documentPath;
    const auto documentBytes = fileBytes (juce::File (path));
    const auto stageItems = harness.stage->items;
    const auto whole = screenSetupText ({ rowOfSlices (1, 5) });
    const auto bytes = whole.toStdString();

    // For a setup around 1000 bytes, the offsets are 0, 10, about 333, 500, 980 and 998.
    for (const auto offset : { (size_t) 0, (size_t) 10, bytes.size() / 3, bytes.size() / 2, bytes.size() - 20, bytes.size() - 2 })
    {
        SCOPED_TRACE ((int) offset);
        const auto file = harness.host.setupFile();
        // Only the first `offset` bytes of the setup are written, leaving the file cut off as a
        // host that is mid-write would.
        file.replaceWithData (bytes.data(), offset);
        // Comparing the controller's `lastModified` with this time proves the poll noticed this
        // particular write, not an earlier one.
        const auto written = fileModificationMilliseconds (file.getFullPathName());

        // The poll has seen this write, and its read has come back.
        ASSERT_TRUE (pumpUntil ([&] { return controller.lastModified >= written; }, 6000));
        // The read of the cut-off file completes separately from the poll, so the test also waits
        // for it to clear. It then pumps a little longer so any follow-up messages get delivered.
        ASSERT_TRUE (pumpUntil ([&] { return ! controller.isRelinkReadPending(); }, 6000));
        pumpMessageLoop (50);

        // Nothing may change after a failed read: slice count, document path, stage items and the
        // background guide's item all stay as they were. The `FileLess` timer stays stopped and
        // the document's bytes match the snapshot.
        EXPECT_EQ (countSlices (controller), 3);
        EXPECT_EQ (controller.documentPath, path);
        EXPECT_EQ (harness.stage->items, stageItems);
        EXPECT_EQ (controller.backgroundGuide->getStageItem(), guideItem);
        EXPECT_FALSE (controller.FileLess::isTimerRunning());
        EXPECT_EQ (fileBytes (juce::File (path)), documentBytes);
        // Polling must continue after a bad read, so the whole write that follows is still seen.
        EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
    }

    // The complete text is the same setup the prefixes were cut from. It relinks to five slices
    // and keeps the same document.
    harness.host.writeSetup (whole);
    ASSERT_TRUE (pumpUntil ([&] { return countSlices (controller) == 5; }, 6000));
    EXPECT_EQ (controller.documentPath, path);
}

TEST (FlowControllerRelink, AHostFileWithoutScreensStartsANewDocumentAndKeepsTheOldOneWhole)
{
    StartedHarness harness (3, 5000);
    auto& controller = harness.controller();
    // This first focal is saved before the host changes anything.
    controller.addFocalClicked (0);
    ASSERT_TRUE (harness.waitForSave());

    const juce::File old (controller.documentPath);
    // This second change is still unsaved when the setup empties. The check on the old file below
    // shows it was written before the controller moved to a new document.
    controller.addFocalClicked (1);

    // Still pending when the host empties its setup: written first.
    harness.host.writeSetup (screenSetupText ({}));
    // The relink is detected by the document path changing.
    ASSERT_TRUE (pumpUntil ([&] { return controller.documentPath != old.getFullPathName(); }, 6000));

    // The new document is created in the same folder as the old one.
    EXPECT_EQ (controller.documentPath, old.getSiblingFile ("NewCorvadineDocument 2.xml").getFullPathName());
    EXPECT_TRUE (controller.model->screens.isEmpty());
    EXPECT_EQ (harness.dialogs->requests.size(), 0);

    const auto root = parseXmlFileSafely (old);
    ASSERT_NE (root, nullptr);
    const auto kept = juce::ValueTree::fromXml (*root);
    // The old file keeps its three slices and the focal added to the second look.
    EXPECT_EQ (kept.getChildWithName (ids::arenaScreens).getChild (0).getNumChildren(), 3);
    EXPECT_EQ (kept.getChildWithName (ids::looks).getChild (1).getChildWithName (ids::focals).getNumChildren(), 1);
    expectKeepsContract (old);

    // The new, empty document is saved too and must meet the same contract.
    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (juce::File (controller.documentPath));
}

TEST (FlowControllerRelink, TheRelinkMessageCountsRelinkedAndNewSlices)
{
    struct Case
    {
        std::vector<juce::int64> newIds;
        const char* message;
    };

    // The stage starts with slices 100 to 103. In the first case, 100, 101 and 102 match, giving
    // "3 out of 4", and 200 and 201 are new, giving "2 new". The last case shows the second
    // sentence is dropped when nothing is created.
    const Case cases[] = {
        { { 100, 101, 102, 200, 201 }, "Relinked 3 out of 4 slices. 2 new slices created." },
        { { 100, 101, 102, 103 }, "Relinked 4 out of 4 slices." },
        { { 100, 101 }, "Relinked 2 out of 4 slices." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Clearing the documents folder makes each case start a fresh document instead of
        // reopening the previous case's.
        test::documentsFolder().deleteRecursively();
        StartedHarness harness (4, 5000);
        auto& controller = harness.controller();
        ASSERT_EQ (countSlices (controller), 4);

        FixtureScreen screen { 1, "Screen 1", {} };
        for (size_t i = 0; i < c.newIds.size(); ++i)
            screen.slices.push_back ({ c.newIds[i], "Slice " + juce::String ((int) c.newIds[i]), { 100 + (int) i * 120, 300, 100, 50 } });

        harness.host.writeSetup (screenSetupText ({ screen }), 2000);
        // This is the menu's road: `relinkStage` is called directly and reports through a "Stage
        // relinked..." message.
        controller.relinkStage();

        EXPECT_EQ (messagesTitled (*harness.dialogs, "Stage relinked..."), juce::StringArray { c.message });
        EXPECT_EQ (countSlices (controller), (int) c.newIds.size());
    }
}

TEST (FlowControllerRelink, RelinkAsksForTheHostVersionOnlyWhenBothAreInstalled)
{
    struct Case
    {
        bool six, seven;
        int answer;
        int questions;
        int watchedVersion;
    };

    // Answer 0 picks version 6 and answer 1 picks version 7. When only one version is installed,
    // that version is watched whatever the answer, and no question is asked.
    const Case cases[] = {
        { false, true, 0, 0, 7 },
        { true, false, 1, 0, 6 },
        { true, true, 0, 1, 6 },
        { true, true, 1, 1, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.six ? "6 " : "") + (c.seven ? "7 " : "") + "answer " + juce::String (c.answer));
        test::documentsFolder().deleteRecursively();
        // A folder exists only for an installed version. The dereference below only uses the
        // version each case expects to be watched, which is always one of the installed ones.
        std::unique_ptr<HostFolder> six, seven;

        if (c.six)
            (six = std::make_unique<HostFolder> (6))->writeSetup (screenSetupText ({ rowOfSlices (6, 2, 600) }));
        if (c.seven)
            (seven = std::make_unique<HostFolder> (7))->writeSetup (screenSetupText ({ rowOfSlices (7, 3, 700) }));

        ControllerHarness harness;
        harness.hostVersionAnswer = c.answer;
        auto& controller = harness.start();
        // Requests raised during `start` are cleared, so only questions from `relinkStage` are
        // counted.
        harness.dialogs->requests.clear();

        // The poll stays held while the question is open.
        bool pollRanDuringQuestion = false;
        // The hook runs when a dialog is raised and records whether the watcher's timer was
        // running at that moment.
        harness.onDialog = [&] (const DialogManager::Request&)
        {
            pollRanDuringQuestion |= controller.FileWatcher::isTimerRunning();
        };

        controller.relinkStage();

        int questions = 0;
        for (const auto& request : harness.dialogs->requests)
            if (request.kind == Kind::hostVersion)
                ++questions;

        EXPECT_EQ (questions, c.questions);
        EXPECT_FALSE (pollRanDuringQuestion);
        // Once the question is answered, polling resumes.
        EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
        const auto& watched = c.watchedVersion == 6 ? *six : *seven;
        // The controller's setup path and the watcher's path both point at the chosen version's
        // setup file.
        EXPECT_EQ (controller.assFilePath, watched.setupFile().getFullPathName());
        EXPECT_EQ (controller.FileWatcher::path, watched.setupFile().getFullPathName());
    }
}

TEST (FlowControllerRelink, RelinkWithoutAHostStartsANewDocumentAndSaysSo)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    ASSERT_TRUE (harness.waitForSave());
    const auto old = controller.documentPath;

    // With the host folder gone there is no setup file to relink to.
    harness.host.folder.deleteRecursively();
    controller.relinkStage();

    EXPECT_NE (controller.documentPath, old);
    EXPECT_EQ (messagesTitled (*harness.dialogs, "Stage relinked..."), juce::StringArray { "Relinked 0 out of 3 slices." });
    // Without a host file there is nothing to watch, so the poll stays stopped.
    EXPECT_FALSE (controller.FileWatcher::isTimerRunning());
    expectKeepsContract (juce::File (old));
}

TEST (FlowControllerRelink, TheRealHostFilesImportAndRelink)
{
    if (! installHostSamples())
        GTEST_SKIP() << "the host samples are not beside the checkout";

    ControllerHarness harness;
    auto& controller = harness.start();

    // The samples hold four screens and 38 slices in all. Two of the screens are disabled, and
    // their slices must come in hidden.
    ASSERT_EQ (controller.model->screens.size(), 4);
    EXPECT_EQ (countSlices (controller), 38);

    int hiddenScreens = 0;
    for (auto* screen : controller.model->screens)
        if (! screen->enabled)
        {
            ++hiddenScreens;
            for (auto* slice : screen->slices)
                EXPECT_TRUE (slice->getStageItem()->hidden && ! slice->getStageItem()->isVisible());
        }

    EXPECT_EQ (hiddenScreens, 2);
    // The setup path ends with the sample preset's name, not the host's main setup file.
    EXPECT_TRUE (controller.assFilePath.endsWith ("2 Faces.xml")) << controller.assFilePath;

    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (juce::File (controller.documentPath));

    // The host saves the preset again: every slice gets its placement back.
    auto* first = controller.model->screens[0]->slices[0]->getStageItem();
    moveItem (harness, *first, 250.0f, -120.0f);
    const auto placement = first->committedTransform;
    const auto firstId = controller.model->screens[0]->slices[0]->uniqueId;

    // Relinking to the same file returns 38, the full slice count, and the moved slice keeps its
    // new placement.
    EXPECT_EQ (controller.relinkScreenSetup (controller.assFilePath), 38);
    EXPECT_EQ (countSlices (controller), 38);
    expectSamePlacement (itemOfSlice (controller, firstId)->committedTransform, placement);
}

// "Relink" says it created slices only when a merge or a new document did:
// a setup that cannot be read, or one without screens while the document's
// changes cannot be saved, leaves the slices that were there.
TEST (FlowControllerRelink, EveryRoadOfTheRelinkMessageTellsWhatHappened)
{
    struct Case
    {
        const char* road;
        juce::String setup;
        // Through a preset that AdvancedOutput.xml names.
        bool preset;
        bool saveFails;
        // These are the slice count after the relink and whether the document path stays the same.
        int slicesAfter;
        bool sameDocument;
        const char* message;
    };

    // Slices 100 to 102 match the installed row, and 200 and 201 are new. For example, 201 is
    // placed at x = 220.
    FixtureScreen changed { 1, "Screen 1", {} };
    for (auto id : { 100, 101, 102, 200, 201 })
        changed.slices.push_back ({ id, "Slice " + juce::String (id), { 100 + (id % 100) * 120, 300, 100, 50 } });

    // The installed setup holds four slices, 100 to 103.
    const auto whole = screenSetupText ({ rowOfSlices (1, 4) });

    const Case cases[] = {
        { "merged", screenSetupText ({ changed }), false, false, 5, true, "Relinked 3 out of 4 slices. 2 new slices created." },
        // The preset the host is writing, cut off.
        { "unreadable", whole.dropLastCharacters (40), true, false, 4, true,
          "Relinked 0 out of 4 slices. The host's screen setup could not be read; the stage follows it once the host has written it again." },
        { "no screens, new document", screenSetupText ({}), false, false, 0, false, "Relinked 0 out of 4 slices." },
        { "no screens, document kept", screenSetupText ({}), false, true, 4, true,
          "Relinked 0 out of 4 slices. The host's screen setup holds no screens; the document stays as it is, since its changes could not be saved." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.road);
        test::documentsFolder().deleteRecursively();
        HostFolder seven (7);
        // The host is installed with four slices before the harness starts.
        seven.writeSetup (whole, 5000);

        ControllerHarness harness;
        // The save question is closed without an answer: the user stays.
        harness.answer = [] (const DialogManager::Request& request) { return request.title == "Can't save document" ? -1 : 0; };
        auto& controller = harness.start();
        ASSERT_EQ (countSlices (controller), 4);
        ASSERT_TRUE (harness.waitForSave());

        // Moving the document into a missing folder and then making a change leaves a pending save
        // that cannot be written.
        if (c.saveFails)
        {
            // A folder that does not exist: the pending save cannot be written.
            controller.setDocumentPath (testHome().getChildFile ("gone").getChildFile ("Show.xml").getFullPathName());
            controller.addFocalClicked (0);
        }

        const auto document = controller.documentPath;
        // The model pointer is kept so the failed-save case can check that the model object was
        // not replaced.
        const auto* modelBefore = controller.model.get();
        if (c.preset)
        {
            // The preset file sits under the host's presets folder. The setup names it through
            // `presetFile="Show"`, so the cut-off text is reached through the preset.
            writeTextFile (seven.folder.getChildFile ("Presets/Advanced Output/Show.xml"), c.setup);
            seven.writeSetup ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"AdvancedOutput\" presetFile=\"Show\"/>\n", 2000);
        }
        else
        {
            seven.writeSetup (c.setup, 2000);
        }

        harness.dialogs->requests.clear();
        controller.relinkStage();

        EXPECT_EQ (messagesTitled (*harness.dialogs, "Stage relinked..."), juce::StringArray { c.message });
        EXPECT_EQ (countSlices (controller), c.slicesAfter);
        EXPECT_EQ (controller.documentPath == document, c.sameDocument);
        // Only the failed-save case raises a "Can't save document" message, and it raises one.
        EXPECT_EQ (messagesTitled (*harness.dialogs, "Can't save document").size(), c.saveFails ? 1 : 0);

        if (c.saveFails)
        {
            EXPECT_EQ (controller.model.get(), modelBefore);
            // The change that could not be written is dropped before the case ends.
            controller.discardPendingSave();
        }
    }
}

// A relink while a look is shown keeps look mode: the slices it brings come
// in locked like the others (and their lock buttons agree), the look's
// focals stay shown, the other looks' hidden.
TEST (FlowControllerRelink, ARelinkInLookModeBringsItsNewSlicesInLocked)
{
    StartedHarness harness (4, 5000);
    auto& controller = harness.controller();
    controller.addFocalClicked (0);
    controller.addFocalClicked (1);
    // "Look 1" clicked: look mode for the first look.
    harness.inspector->drawerClicked (harness.inspector->lookDrawer);
    ASSERT_TRUE (harness.inspector->lookDrawer->active);

    FixtureScreen changed { 1, "Screen 1", {} };
    // Slices 100 and 101 match and 200, 201 and 202 are new: 2 of 4 relinked, 3 created, 5 in all.
    for (auto id : { 100, 101, 200, 201, 202 })
        changed.slices.push_back ({ id, "Slice " + juce::String (id), { 100 + (id % 100) * 120, 300, 100, 50 } });

    harness.host.writeSetup (screenSetupText ({ changed }), 2000);
    controller.relinkStage();
    ASSERT_EQ (countSlices (controller), 5);
    EXPECT_EQ (messagesTitled (*harness.dialogs, "Stage relinked..."),
               juce::StringArray { "Relinked 2 out of 4 slices. 3 new slices created." });

    // Every slice, including the three new ones, is locked.
    for (auto* item : harness.sliceItems())
        EXPECT_TRUE (item->locked);

    // The lock buttons may update after the relink returns, so the test pumps messages until every
    // toggle matches its item's `locked` flag.
    ASSERT_TRUE (pumpUntil ([&]
    {
        for (auto* item : harness.sliceItems())
            if (item->lockButton->getToggleState() != item->locked)
                return false;
        return true;
    }, 2000));

    // The shown look's focal stays visible, and the second look's focal stays hidden.
    EXPECT_FALSE (controller.model->looks[0]->focals[0]->getStageItem()->hidden);
    EXPECT_TRUE (controller.model->looks[1]->focals[0]->getStageItem()->hidden);
    EXPECT_TRUE (harness.inspector->lookDrawer->active);

    // Back in stage mode every slice, new or old, is unlocked.
    controller.stageSelected();
    for (auto* item : harness.sliceItems())
        EXPECT_FALSE (item->locked);
}
