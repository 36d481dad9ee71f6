// What becomes of the document when the session ends from outside the
// window (signals to this very process), and the quit question's roads that
// could leave something behind or forget a rescued copy.
#include "app/FileChoosers.h"
#include "app/SessionEnd.h"
#include "support/app/ControllerHarness.h"

#include "model/DocumentFormat.h"
#include "model/DocumentText.h"
#include "model/FileLess.h"
#include "model/Ids.h"
#include "support/model/RecordingStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace corvadine;
using namespace corvadine::test;

TEST (SessionEnd, ASignalWritesThePendingSaveOrSaysWhyNotAndEnds)
{
    struct Case
    {
        const char* name;
        int signalNumber;
        bool writable;
        int exitStatus;
    };

    const Case cases[] = {
        { "SIGTERM", SIGTERM, true, 0 },
        { "SIGHUP", SIGHUP, true, 0 },
        { "SIGTERM, the document cannot be written", SIGTERM, false, 1 },
        { "SIGHUP, the document cannot be written", SIGHUP, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own folder, named from the signal number and "ok" or "gone", so a
        // file written by one case cannot satisfy another.
        const auto folder = testHome().getChildFile (juce::String ("Signal ") + juce::String (c.signalNumber) + (c.writable ? " ok" : " gone"));

        // Only writable cases create the folder; otherwise the save's parent folder is missing and
        // the write fails with the error text checked below.
        if (c.writable)
            folder.createDirectory();

        const auto file = folder.getChildFile ("Show.xml");
        RecordingStore store;
        store.documentPath = file.getFullPathName();
        store.document.setProperty (ids::version, "0.9.9", nullptr);
        // A save is left pending, so the signal handling has to write it or report why it could
        // not.
        store.startDeferredSave();

        std::optional<int> ended;
        int asked = 0;
        testing::internal::CaptureStderr();
        {
            // The three callbacks are the store to save, the hook that asks the user, and the end
            // hook that gets the exit status; recording the status here keeps the test process
            // alive.
            SessionEnd sessionEnd ({ [&]() -> FileLess* { return &store; },
                                     [&] { ++asked; },
                                     [&] (int status) { ended = status; } });
            // The end arrives through the message loop, so the handler must return and the loop is
            // pumped up to 3000 ms.
            ASSERT_EQ (std::raise (c.signalNumber), 0);
            EXPECT_TRUE (pumpUntil ([&] { return ended.has_value(); }, 3000));

            // Only one end, whatever comes after.
            std::raise (c.signalNumber);
            // The loop runs 100 ms more so a second end, if one were sent, would arrive before the
            // block closes.
            pumpMessageLoop (100);
        }
        const auto said = juce::String (testing::internal::GetCapturedStderr());

        // Status 0 after a successful write, 1 when the write failed.
        EXPECT_EQ (ended, std::optional<int> (c.exitStatus));
        EXPECT_EQ (asked, 0); // nobody to ask at logout
        EXPECT_FALSE (store.isSaving());

        if (c.writable)
        {
            // The file must hold exactly the document's text, version property included.
            EXPECT_EQ (file.loadFileAsString().toStdString(), documentToText (store.document));
            EXPECT_TRUE (said.isEmpty()) << said;
        }
        else
        {
            EXPECT_FALSE (file.exists());
            // The message carries the system's error text for the missing folder and, on its own,
            // the full path.
            EXPECT_TRUE (said.contains ("couldn't save the document: No such file or directory")) << said;
            EXPECT_TRUE (said.contains ("File: " + file.getFullPathName())) << said;
        }
    }
}

TEST (SessionEnd, SigintAsksLikeTheDesktopAndASecondOneWhileADialogIsUpEnds)
{
    const auto file = testHome().getChildFile ("gone/Show.xml");
    RecordingStore store;
    store.documentPath = file.getFullPathName();
    store.startDeferredSave();

    std::optional<int> ended;
    int asked = 0;
    // An empty component, never shown, used only to put the application into a modal state.
    juce::Component question;

    testing::internal::CaptureStderr();
    SessionEnd sessionEnd ({ [&]() -> FileLess* { return &store; },
                             [&]
                             {
                                 // The window asks, and the user stays.
                                 ++asked;
                             },
                             [&] (int status) { ended = status; } });

    // The first Ctrl+C asks; so does one after the user chose to stay.
    std::raise (SIGINT);
    // Each ask reaches the hook through the message loop, so its count is awaited rather than read
    // at once.
    ASSERT_TRUE (pumpUntil ([&] { return asked == 1; }, 3000));
    std::raise (SIGINT);
    ASSERT_TRUE (pumpUntil ([&] { return asked == 2; }, 3000));
    EXPECT_FALSE (ended.has_value());
    // Staying keeps the save pending.
    EXPECT_TRUE (store.isSaving());

    // Pressed again while a dialog is up: the application ends, saying why
    // the changes could not be kept.
    question.enterModalState (false);
    std::raise (SIGINT);
    ASSERT_TRUE (pumpUntil ([&] { return ended.has_value(); }, 3000));
    // Modal state is left before the component is destroyed at the end of the test.
    question.exitModalState (0);
    const auto said = juce::String (testing::internal::GetCapturedStderr());

    EXPECT_EQ (asked, 2);
    // Status 1 because the document's folder does not exist, so the save failed.
    EXPECT_EQ (ended, std::optional<int> (1));
    EXPECT_TRUE (said.contains ("Interrupted (SIGINT), and I couldn't save the document")) << said;
    EXPECT_FALSE (store.isSaving());
}

TEST (SessionEnd, SaveAsOntoAFullDiskThenDiscardLeavesNothing)
{
    struct Case
    {
        const char* name;
        bool emptyFileMadeBefore; // as the menu's "Save as..." makes one
    };

    for (const auto& c : { Case { "nothing made before", false }, Case { "an empty file made before", true } })
    {
        SCOPED_TRACE (c.name);
        // Each case mounts its own small disk so the two cases do not share files.
        SmallDisk disk (testHome().getChildFile (juce::String ("Disk ") + (c.emptyFileMadeBefore ? "1" : "0")), 256);

        // Mounting needs rights the test host may lack; the whole test is skipped then.
        if (! disk.mounted)
            GTEST_SKIP() << "no right to mount a small disk here";

        ControllerHarness harness;
        auto& controller = harness.start();
        const auto show = disk.mountPoint.getChildFile ("Show.xml");

        // The empty file is made before the disk is filled, so it exists while later writes fail.
        if (c.emptyFileMadeBefore)
            ASSERT_TRUE (show.create().wasOk());

        disk.fill();
        controller.setDocumentPath (show.getFullPathName());
        // This change makes the document unsaved, so quitting asks what to do.
        controller.addFocalClicked (0);

        const auto copy = disk.mountPoint.getChildFile ("Copy.xml");
        // The chooser answers with a copy on the same full disk, so "Save as..." fails as well.
        ScopedFileChooserAnswerer chooser ([&] (const FileChoice&) { return std::optional<juce::File> (copy); });

        // "Save as..." onto the same disk, which fails too; then "Discard changes".
        std::vector<int> answers { 1, 2 };
        size_t asked = 0;
        // Only choice questions take the scripted answers; any other dialog, and any question
        // after the two answers, gets -1.
        harness.answer = [&] (const DialogManager::Request& request)
        {
            if (request.kind != DialogManager::Request::Kind::choice)
                return -1;

            return asked < answers.size() ? answers[asked++] : -1;
        };

        EXPECT_TRUE (controller.readyToQuit());
        // Exactly two questions: the one answered with "Save as..." and the one answered with
        // "Discard changes".
        EXPECT_EQ (asked, 2u);
        // Only the filler remains: neither the failed copy nor Show.xml, even when it was made
        // empty beforehand, is left behind.
        EXPECT_EQ (namesIn (disk.mountPoint).joinIntoString (", "), "filler");
    }
}

TEST (SessionEnd, ACopyThePreferencesCannotNameIsToldOnceBeforeQuitting)
{
    struct Case
    {
        const char* name;
        bool preferencesWritable;
        int answer; // to the save question
        bool told;
    };

    const Case cases[] = {
        { "saved elsewhere, preferences unwritable", false, 1, true },
        { "saved elsewhere, preferences written", true, 1, false },
        { "discarded, preferences unwritable", false, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControllerHarness harness;
        auto& controller = harness.start();
        const auto preferences = preferencesFile();

        // A folder where the preferences file should be: they cannot be written.
        if (! c.preferencesWritable)
        {
            preferences.deleteFile();
            ASSERT_TRUE (preferences.createDirectory());
        }

        // The "gone" folder is never created, so saving in place fails and the save question is
        // asked; the answer in the name keeps the cases apart.
        const auto unwritable = testHome().getChildFile (juce::String ("gone ") + juce::String (c.answer) + "/Show.xml");
        controller.setDocumentPath (unwritable.getFullPathName());
        controller.addFocalClicked (0);

        const auto copy = testHome().getChildFile (juce::String ("Rescued ") + c.name + ".xml");
        ScopedFileChooserAnswerer chooser ([&] (const FileChoice&) { return std::optional<juce::File> (copy); });
        juce::StringArray notes;
        harness.answer = [&] (const DialogManager::Request& request)
        {
            // Every choice question gets the case's answer; other dialogs get 0, and only those
            // with the note's title are kept.
            if (request.kind == DialogManager::Request::Kind::choice)
                return c.answer;

            if (request.title == "Saved, but not noted")
                notes.add (request.message);

            return 0;
        };

        EXPECT_TRUE (controller.readyToQuit());
        // A rescued copy exists only when the answer was to save elsewhere.
        EXPECT_EQ (copy.existsAsFile(), c.answer == 1);
        EXPECT_EQ (notes.size(), c.told ? 1 : 0);

        if (c.told)
        {
            EXPECT_TRUE (notes[0].endsWith ("File: " + copy.getFullPathName())) << notes[0];
            EXPECT_TRUE (notes[0].contains ("Is a directory")) << notes[0];
            EXPECT_TRUE (notes[0].contains ("\"Load\"")) << notes[0];
        }

        // Once: asking to quit again tells nothing more.
        EXPECT_TRUE (controller.readyToQuit());
        // The count covers every dialog shown by the harness, both quits included, so it stays at
        // one after the second quit.
        EXPECT_EQ (messagesTitled (*harness.dialogs, "Saved, but not noted").size(), c.told ? 1 : 0);

        // The folder is removed so that the next case finds the preferences writable again.
        if (! c.preferencesWritable)
            preferences.deleteRecursively();
    }
}
