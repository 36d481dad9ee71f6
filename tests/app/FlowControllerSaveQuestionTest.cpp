// The question asked before a switch when the pending save cannot be written.
#include "app/FileChoosers.h"
#include "support/app/ControllerHarness.h"

#include "model/Ids.h"
#include "support/DocumentContract.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <sys/stat.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// Whether the store's flush tells success from failure.
constexpr bool flushReports = std::is_same_v<decltype (std::declval<FileLess&>().flushPendingSave()), bool>;
} // namespace

// When the pending save can be written, writePendingSaveOrAsk writes it at once and returns true.
// It stops the store's timer and raises no dialog, and the file read back holds the one added
// focal.
TEST (FlowControllerSaveQuestion, AWrittenSaveAsksNothing)
{
    ControllerHarness harness;
    auto& controller = harness.start();
    // Adding a focal to look 0 leaves a save pending, as the assert checks. Without it the call
    // below would have nothing to write. FileLess:: is spelled out because the controller also has
    // a file watcher with a timer of its own.
    controller.addFocalClicked (0);
    ASSERT_TRUE (controller.FileLess::isTimerRunning());

    EXPECT_TRUE (controller.writePendingSaveOrAsk());
    EXPECT_FALSE (controller.FileLess::isTimerRunning());
    EXPECT_EQ (harness.dialogs->requests.size(), 0);

    // Reading the file back through the guarded parser shows that the change was written, not just
    // dropped. Exactly one focal under the first look's focals is what addFocalClicked (0) put
    // there.
    const auto root = parseXmlFileSafely (juce::File (controller.documentPath));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (juce::ValueTree::fromXml (*root).getChildWithName (ids::looks).getChild (0).getChildWithName (ids::focals).getNumChildren(), 1);

    // Nothing pending: nothing to do.
    EXPECT_TRUE (controller.writePendingSaveOrAsk());
}

// The save's target folder does not exist, and each case answers the question differently. One
// flag per case tells whether the call goes on, where a file was written, and whether the timer
// keeps the save pending.
TEST (FlowControllerSaveQuestion, AFailedSaveAsksRetrySaveAsOrDiscard)
{
    // flushReports is worked out from flushPendingSave's return type. If it does not return bool,
    // the store cannot tell a failed write, so no question can be asked and the test is skipped.
    if constexpr (! flushReports)
    {
        GTEST_SKIP() << "the store's flush does not report failures yet";
    }
    else
    {
        // answers holds the button index returned for each question in turn, and -1 means the
        // dialog closed without a button. goesOn is what writePendingSaveOrAsk must return.
        struct Case
        {
            const char* name;
            std::vector<int> answers; // per question, in order
            bool goesOn;
            bool savedWhere;      // written at the original path (after Retry) ...
            bool savedElsewhere;  // ... or at the chosen one
        };

        // Button indices follow the list checked in the answerer: 0 Retry, 1 Save as..., 2 Discard
        // changes. Discard goes on but writes nowhere. Closing without a button is the one case
        // that stays, returns false and keeps the timer running.
        const Case cases[] = {
            { "retry after the folder came back", { 0 }, true, true, false },
            { "save as", { 1 }, true, false, true },
            { "discard", { 2 }, true, false, false },
            { "closed without a button", { -1 }, false, false, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // A new harness for each case, so no pending save, path or dialog record carries over
            // from the case before.
            ControllerHarness harness;
            auto& controller = harness.start();

            // A folder that does not exist: the store creates none, so the write fails.
            const auto folder = testHome().getChildFile (juce::String ("gone-") + juce::String (juce::Random::getSystemRandom().nextInt()));
            const auto target = folder.getChildFile ("Show.xml");
            // The path is set before the change, so the save that addFocalClicked leaves pending
            // is aimed at the missing folder.
            controller.setDocumentPath (target.getFullPathName());
            controller.addFocalClicked (0);

            const auto elsewhere = testHome().getChildFile ("Elsewhere.xml");
            // Deleted first, so finding the file afterwards can only mean this case wrote it.
            elsewhere.deleteFile();
            ScopedFileChooserAnswerer chooser ([&] (const FileChoice&) { return std::optional<juce::File> (elsewhere); });

            size_t asked = 0;
            // Each question must be a choice with the three buttons, and its message must name the
            // path that failed.
            harness.answer = [&] (const DialogManager::Request& request) -> int
            {
                EXPECT_EQ (request.kind, DialogManager::Request::Kind::choice);
                EXPECT_EQ (request.buttons, (juce::StringArray { "Retry", "Save as...", "Discard changes" }));
                EXPECT_TRUE (request.message.contains (target.getFullPathName()));

                // A question beyond the scripted answers is closed with -1. The count check below
                // then reports the extra question instead of the test looping.
                if (asked >= c.answers.size())
                    return -1;

                const auto answer = c.answers[asked++];

                // For Retry the folder is created before the answer goes back, so the repeated
                // write succeeds. For the first case that is answers {0}, the folder is created,
                // Show.xml is written there, and savedWhere is true.
                if (answer == 0)
                    folder.createDirectory();

                return answer;
            };

            EXPECT_EQ (controller.writePendingSaveOrAsk(), c.goesOn);
            EXPECT_EQ (asked, c.answers.size());
            EXPECT_EQ (target.existsAsFile(), c.savedWhere);
            // The size check asks for written content, not just a file that Save as might have
            // created empty.
            EXPECT_EQ (elsewhere.existsAsFile() && elsewhere.getSize() > 0, c.savedElsewhere);
            // The store's timer still runs only when the user stayed, because the unwritten save
            // is still pending then.
            EXPECT_EQ (controller.FileLess::isTimerRunning(), ! c.goesOn);

            // checkDocumentFile returns a list of problems, so an empty list means the file keeps
            // the document contract.
            if (c.savedWhere)
                EXPECT_TRUE (checkDocumentFile (target).isEmpty());
            if (c.savedElsewhere)
            {
                EXPECT_EQ (controller.documentPath, elsewhere.getFullPathName());
                EXPECT_TRUE (checkDocumentFile (elsewhere).isEmpty());
            }

            // Leave nothing failing behind for the harness's quit.
            controller.FileLess::stopTimer();
        }
    }
}

// The setup file it relinks to lists no screens, while the pending save cannot be written. With
// the one question closed, the document keeps its path and its focal.
TEST (FlowControllerSaveQuestion, AHostFileWithoutScreensDoesNotDropAnUnwritableSave)
{
    if constexpr (! flushReports)
    {
        GTEST_SKIP() << "the store's flush does not report failures yet";
    }
    else
    {
        StartedHarness harness (3, 5000);
        auto& controller = harness.controller();
        // missing-folder is never created, so every write to this path fails.
        const auto target = testHome().getChildFile ("missing-folder/Show.xml");
        controller.setDocumentPath (target.getFullPathName());
        controller.addFocalClicked (0);

        // The user stays with the document.
        harness.answer = [] (const DialogManager::Request&) { return -1; };
        harness.host.writeSetup (screenSetupText ({}));
        // The relink first meets the unwritable save and asks once. The checks below show that
        // closing the question leaves the path and the focal count as they were.
        EXPECT_EQ (controller.relinkScreenSetup (harness.host.setupFile().getFullPathName()), 0);

        EXPECT_EQ (controller.documentPath, target.getFullPathName());
        EXPECT_EQ (controller.model->looks[0]->focals.size(), 1);
        EXPECT_EQ (harness.dialogs->requests.size(), 1);
        controller.FileLess::stopTimer();
    }
}

// A document file with mode 0444 must be asked about once, with the system's "Permission denied"
// text and the path at the end. It stays with its old bytes and mode whether the user saves
// elsewhere or discards.
TEST (FlowControllerSaveQuestion, AReadOnlyDocumentIsAskedAboutAndStaysAsItIs)
{
    struct Case
    {
        const char* name;
        int answer;
        bool savedElsewhere;
    };

    // Answer 1 is Save as..., which writes the chooser's file. Answer 2 discards, so nothing is
    // written anywhere.
    for (const auto& c : { Case { "save as", 1, true }, Case { "discard", 2, false } })
    {
        SCOPED_TRACE (c.name);
        ControllerHarness harness;
        auto& controller = harness.start();

        // Mode 444 in a folder that can be written: the rename could replace
        // it, but the file says it may not be written.
        const auto readOnly = testHome().getChildFile (juce::String ("Read-only ") + c.name + ".xml");
        // The content is written before the chmod, because after it the test itself could no
        // longer write the file.
        writeTextFile (readOnly, "<Corvadine version=\"0.9.9\"/>");
        ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
        controller.setDocumentPath (readOnly.getFullPathName());
        controller.addFocalClicked (0);

        const auto elsewhere = testHome().getChildFile (juce::String ("Writable ") + c.name + ".xml");
        ScopedFileChooserAnswerer chooser ([&] (const FileChoice&) { return std::optional<juce::File> (elsewhere); });
        juce::StringArray questions;
        // Only choice questions are recorded and get the case's answer, and any other request is
        // answered with 0. So the one-question check counts just the save question.
        harness.answer = [&] (const DialogManager::Request& request)
        {
            if (request.kind != DialogManager::Request::Kind::choice)
                return 0;

            questions.add (request.message);
            return c.answer;
        };

        // Both answers go on, so the call returns true in both cases.
        EXPECT_TRUE (controller.writePendingSaveOrAsk());
        ASSERT_EQ (questions.size(), 1);
        EXPECT_TRUE (questions[0].contains ("Permission denied")) << questions[0];
        EXPECT_TRUE (questions[0].endsWith ("File: " + readOnly.getFullPathName())) << questions[0];
        EXPECT_EQ (readOnly.loadFileAsString(), "<Corvadine version=\"0.9.9\"/>");
        EXPECT_EQ (elsewhere.existsAsFile(), c.savedElsewhere);

        if (c.savedElsewhere)
            EXPECT_TRUE (checkDocumentFile (elsewhere).isEmpty());

        // Masking with 07777 keeps the permission bits together with the setuid, setgid and sticky
        // bits. The mode must come back as exactly 0444, so the save did not change the file's
        // mode to get its write through.
        struct stat status {};
        ASSERT_EQ (::stat (readOnly.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0444u);
    }
}
