// Start-up, shutdown and the deferred save of the controller, on real files
// in the test's own HOME.
#include "support/app/ControllerHarness.h"

#include "host/ArenaSetupReader.h"
#include "host/PluginInstaller.h"
#include "model/FileLess.h"
#include "model/Ids.h"
#include "platform/Trash.h"
#include "support/AppFiles.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// Reads one attribute of one element from the preferences file through the guarded parser. It
// returns the texts "<no preferences>" or "<missing>" so that a failed comparison shows which of
// the two happened, which an empty string would not.
juce::String preferencesEntry (const juce::String& tag, const juce::String& attribute)
{
    auto root = parseXmlFileSafely (prefsFile());

    if (root == nullptr)
        return "<no preferences>";

    auto* element = root->getChildByName (tag);
    return element != nullptr ? element->getStringAttribute (attribute) : "<missing>";
}

// Writes a preferences file that names the document as last used and records the current
// application version. A start then opens that document without taking the run as coming after
// another version.
void writePreferencesNaming (const juce::File& document)
{
    writeTextFile (prefsFile(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences>\n  <lastusedfile fullpathname=\""
                       + document.getFullPathName() + "\"/>\n  <app version=\"" + FileLess::preferencesAppVersion()
                       + "\"/>\n</preferences>\n");
}

// Counts the recorded dialog requests of one kind, so a test can check the host-version question
// apart from any other dialog.
int countRequests (const DialogManager::ScopedAnswerer& answerer, DialogManager::Request::Kind kind)
{
    int count = 0;

    for (const auto& request : answerer.requests)
        if (request.kind == kind)
            ++count;

    return count;
}

} // namespace

// On a first start with two host versions installed, the new document is created and recorded in
// the preferences. Start-up imports the chosen host's setup, writes a full document with the
// deferred save, watches the setup file and unpacks the plug-ins for both versions.
TEST (FlowControllerStartup, FirstStartMakesTheDocumentThePreferencesAndThePlugins)
{
    HostFolder seven (7), six (6);
    seven.writeSetup (screenSetupText ({ rowOfSlices (1, 3) }, { 1280, 720 }));
    six.writeSetup (screenSetupText ({ rowOfSlices (2, 2) }, { 1920, 1080 }));

    ControllerHarness harness;
    // Answering 1 to the host-version question leads to version 7's setup, as the assFilePath and
    // 1280 × 720 checks below show.
    harness.hostVersionAnswer = 1;
    auto& controller = harness.start();

    const auto document = appFolder().getChildFile ("NewCorvadineDocument.xml");
    EXPECT_EQ (controller.documentPath, document.getFullPathName());
    EXPECT_EQ (preferencesEntry ("lastusedfile", "fullpathname"), document.getFullPathName());
    EXPECT_EQ (preferencesEntry ("app", "version"), FileLess::preferencesAppVersion());

    // Both host versions are installed: the import asked which one.
    EXPECT_EQ (countRequests (*harness.dialogs, DialogManager::Request::Kind::hostVersion), 1);
    EXPECT_EQ (controller.assFilePath, seven.setupFile().getFullPathName());
    EXPECT_EQ (controller.model->compositionSize, juce::Point<int> (1280, 720));
    EXPECT_EQ (harness.sliceItems().size(), 3);

    // Created empty at once, written by the deferred save about a second later.
    EXPECT_TRUE (document.existsAsFile());
    EXPECT_EQ (document.getSize(), 0);
    // The store's timer is running, so the write is still pending. waitForSave then runs the
    // message loop until it has happened.
    EXPECT_TRUE (controller.FileLess::isTimerRunning());
    ASSERT_TRUE (harness.waitForSave());

    const auto written = readDocument (document);
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (written.getType(), ids::Corvadine);
    EXPECT_EQ (written[ids::version].toString(), "0.9.9");

    // A complete document carries all four of these children, whatever the import found.
    for (const auto* type : { &ids::assFile, &ids::bgImage, &ids::arenaScreens, &ids::looks })
        EXPECT_TRUE (written.getChildWithName (*type).isValid()) << type->toString();

    // The link records the imported setup file's full path, and in x and y the composition size
    // read from it.
    const auto link = written.getChildWithName (ids::assFile);
    EXPECT_EQ (link[ids::name].toString(), seven.setupFile().getFullPathName());
    EXPECT_EQ ((int) link[ids::x], 1280);
    EXPECT_EQ ((int) link[ids::y], 720);
    EXPECT_EQ (written.getChildWithName (ids::arenaScreens).getChild (0).getNumChildren(), 3);
    // A new document always starts with 16 looks, here and in the start without any host.
    EXPECT_EQ (written.getChildWithName (ids::looks).getNumChildren(), 16);
    expectKeepsContract (document);

    // The poller watches the imported setup file.
    EXPECT_TRUE (controller.FileWatcher::isTimerRunning());
    // FileWatcher:: picks the poller's timer and path rather than the document store's.
    EXPECT_EQ (controller.FileWatcher::path, seven.setupFile().getFullPathName());

    // First run: the plug-ins are unpacked into each installed host's folder.
    for (const auto* bundle : { "FFGLCorvadine.bundle", "FFGLCorvadineTestCard.bundle" })
        EXPECT_TRUE (pluginBundleFolderForVersion (7).getChildFile (bundle).isDirectory()) << bundle;

    EXPECT_TRUE (pluginBundleFolderForVersion (6).getChildFile ("FFGLCorvadine.bundle").isDirectory());
}

// With no host installed, start-up asks nothing and imports no screens. It falls back to a 1920 ×
// 1080 composition, does not start the poller, and does not create any host folder.
TEST (FlowControllerStartup, WithoutAnyHostTheNewDocumentHasNoScreensAndNothingIsWatched)
{
    ControllerHarness harness;
    auto& controller = harness.start();

    EXPECT_EQ (harness.dialogs->requests.size(), 0);
    EXPECT_TRUE (controller.model->screens.isEmpty());
    EXPECT_EQ (controller.model->looks.size(), 16);
    EXPECT_EQ (controller.model->compositionSize, juce::Point<int> (1920, 1080));
    EXPECT_FALSE (controller.FileWatcher::isTimerRunning());

    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (juce::File (controller.documentPath));
    EXPECT_FALSE (arenaFolderForVersion (7).exists());
    EXPECT_FALSE (arenaFolderForVersion (6).exists());
}

// A second start reopens the last document with the focal added during the first run, keeping the
// same uId. It asks no host question, because the document is already linked.
TEST (FlowControllerStartup, SecondStartReopensTheLastDocumentWithWhatTheUserDid)
{
    StartedHarness harness (3);
    auto& first = harness.controller();
    first.addFocalClicked (0);
    // The uId is kept so the check after the restart proves it is the same focal reloaded, not a
    // new one made in its place.
    const auto focalId = first.model->looks[0]->focals[0]->uId;
    const auto path = first.documentPath;
    ASSERT_TRUE (harness.waitForSave());

    // restart builds a new controller in the same HOME, and second is the one used from here on.
    auto& second = harness.restart();
    EXPECT_EQ (second.documentPath, path);
    ASSERT_EQ (second.model->looks[0]->focals.size(), 1);
    EXPECT_EQ (second.model->looks[0]->focals[0]->uId, focalId);
    EXPECT_EQ (harness.sliceItems().size(), 3);
    // No second new-document file, so the start reopened the document instead of making a new one
    // beside it.
    EXPECT_FALSE (appFolder().getChildFile ("NewCorvadineDocument 2.xml").exists());

    // Linked already: no import, so no question.
    EXPECT_EQ (countRequests (*harness.dialogs, DialogManager::Request::Kind::hostVersion), 0);

    // This waits again for any save the reopening left pending before the file is read back.
    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (path));
    EXPECT_EQ (written[ids::version].toString(), "0.9.9");
    EXPECT_EQ (written.getChildWithName (ids::looks).getChild (0).getChildWithName (ids::focals).getNumChildren(), 1);
    expectKeepsContract (juce::File (path));
}

// Each case is a last-used document the start must not take over. It is too old, has a root in
// another case, is cut short, is cut inside its end tag, declares a DTD, or is the new-document
// name holding foreign content. The start makes a new document and records it, and the old file
// keeps every byte.
TEST (FlowControllerStartup, ALastDocumentThatCannotBeAdoptedIsLeftByteForByte)
{
    struct Case
    {
        const char* fileName;
        const char* text;
        const char* newDocumentName;
    };

    const Case cases[] = {
        { "Old.xml", "<?xml version=\"1.0\"?>\n<Corvadine version=\"0.9.3\"><looks/></Corvadine>\n", "NewCorvadineDocument.xml" },
        { "Other.xml", "<?xml version=\"1.0\"?>\n<corvadine version=\"0.9.9\"/>\n", "NewCorvadineDocument.xml" },
        { "Cut.xml", "<?xml version=\"1.0\"?>\n<Corvadine version=\"0.9.9\"><looks><look x=\"19", "NewCorvadineDocument.xml" },
        // Cut inside its last end tags: a part of a document, which a save
        // would make the whole of it.
        { "CutAtTheEnd.xml", "<?xml version=\"1.0\"?>\n<Corvadine version=\"0.9.9\"><looks><look x=\"1920\"/></looks></Corvad",
          "NewCorvadineDocument.xml" },
        { "Hostile.xml", "<!DOCTYPE a [<!ENTITY a \"aaaa\">]><Corvadine version=\"0.9.9\">&a;</Corvadine>", "NewCorvadineDocument.xml" },
        // The new-document file itself, holding something else: kept, and
        // the new document takes the next name.
        { "NewCorvadineDocument.xml", "<Show><cue/></Show>", "NewCorvadineDocument 2.xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        // The app folder is emptied for each case, so no document or preferences from an earlier
        // case are found.
        appFolder().deleteRecursively();

        const auto last = appFolder().getChildFile (c.fileName);
        writeTextFile (last, c.text);
        writePreferencesNaming (last);
        const auto before = fileBytes (last);

        {
            // The inner scope destroys the harness before the bytes are compared, so anything
            // written while it shuts down is checked too.
            ControllerHarness harness;
            auto& controller = harness.start();
            const auto expected = appFolder().getChildFile (c.newDocumentName);
            EXPECT_EQ (controller.documentPath, expected.getFullPathName());
            ASSERT_TRUE (harness.waitForSave());
            EXPECT_EQ (preferencesEntry ("lastusedfile", "fullpathname"), expected.getFullPathName());
            expectKeepsContract (expected);
        }

        EXPECT_EQ (fileBytes (last), before);
    }
}

// Preferences that are empty, unreadable, without an entry, with the entry's tag in another case,
// or naming a relative or missing path all lead to a new document. A pending save shows it was
// just made.
TEST (FlowControllerStartup, PreferencesNamingNothingUsableStartANewDocument)
{
    const juce::String cases[] = {
        "",                                                  // empty file
        "not xml at all",                                    // unreadable
        "<preferences/>",                                    // no entry
        "<preferences><LASTUSEDFILE fullpathname=\"\"/></preferences>", // empty name, tag in another case
        "<preferences><lastusedfile fullpathname=\"relative/doc.xml\"/></preferences>",
        "<preferences><lastusedfile fullpathname=\"/nowhere/gone.xml\"/></preferences>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        appFolder().deleteRecursively();
        writeTextFile (prefsFile(), text);

        ControllerHarness harness;
        auto& controller = harness.start();
        EXPECT_EQ (controller.documentPath, appFolder().getChildFile ("NewCorvadineDocument.xml").getFullPathName());
        EXPECT_TRUE (controller.FileLess::isTimerRunning());
    }

    // A folder in place of the document counts as missing.
    appFolder().deleteRecursively();
    // A folder whose name ends in .xml is named as the last document. The start must treat it as
    // missing and leave the folder in place.
    const auto folder = appFolder().getChildFile ("AFolder.xml");
    folder.createDirectory();
    writePreferencesNaming (folder);

    ControllerHarness harness;
    EXPECT_EQ (harness.start().documentPath, appFolder().getChildFile ("NewCorvadineDocument.xml").getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
}

// A Corvadine document without a version is taken over, not refused. The current version is
// stamped into the tree at once and into the file by the next save.
TEST (FlowControllerStartup, ADocumentWithoutVersionIsAdoptedAndStamped)
{
    const auto last = appFolder().getChildFile ("Show.xml");
    writeTextFile (last, "<?xml version=\"1.0\"?>\n<Corvadine><assFile x=\"1920\" y=\"1080\"/></Corvadine>\n");
    writePreferencesNaming (last);

    ControllerHarness harness;
    auto& controller = harness.start();
    EXPECT_EQ (controller.documentPath, last.getFullPathName());
    EXPECT_EQ (controller.document[ids::version].toString(), "0.9.9");
    ASSERT_TRUE (harness.waitForSave());
    EXPECT_EQ (readDocument (last)[ids::version].toString(), "0.9.9");
}

// Five stage changes 40 ms apart (200 ms in all), then one focal change, must lead to exactly one
// write of the file within 4000 ms.
TEST (FlowControllerStartup, ABurstOfChangesIsWrittenOnce)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    // The start-up save is waited for first, so it is not counted among the writes below.
    ASSERT_TRUE (harness.waitForSave());
    const juce::File document (controller.documentPath);

    for (int i = 0; i < 5; ++i)
    {
        harness.stage->onStageChanged();
        pumpMessageLoop (40);
    }

    controller.addFocalClicked (0);
    EXPECT_EQ (countWrites (document, 4000), 1);
    expectKeepsContract (document);
}

// After 500 ms the deferred save has not yet run, so quitting must write the pending change
// itself. The file then shows the focal added to look 3.
TEST (FlowControllerStartup, QuittingHalfASecondAfterAChangeWritesIt)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    ASSERT_TRUE (harness.waitForSave());
    const juce::File document (controller.documentPath);

    controller.addFocalClicked (3);
    pumpMessageLoop (500);
    harness.quit();

    const auto written = readDocument (document);
    EXPECT_EQ (written.getChildWithName (ids::looks).getChild (3).getChildWithName (ids::focals).getNumChildren(), 1);
    expectKeepsContract (document);
}

// A second start with the same application version puts back a bundle that was deleted and leaves
// a file the user added inside another bundle.
TEST (FlowControllerStartup, AnUnchangedVersionOnlyAddsMissingPlugins)
{
    HostFolder seven (7), six (6);
    {
        ControllerHarness harness;
        harness.start();
    }

    const auto bundle7 = pluginBundleFolderForVersion (7).getChildFile ("FFGLCorvadineTestCard.bundle");
    const auto bundle6 = pluginBundleFolderForVersion (6).getChildFile ("FFGLCorvadine.bundle");
    ASSERT_TRUE (bundle7.isDirectory());
    ASSERT_TRUE (bundle6.isDirectory());

    // A file the user changed inside a bundle stays as it is; a missing
    // bundle comes back.
    const auto marker = bundle6.getChildFile ("user-note.txt");
    writeTextFile (marker, "kept");
    bundle7.deleteRecursively();

    ControllerHarness harness;
    harness.start();
    EXPECT_TRUE (bundle7.isDirectory());
    EXPECT_TRUE (marker.existsAsFile());
}

// When the preferences name another application version, the old plug-in bundles are moved to the
// Trash and unpacked again. If the move fails, the user is asked. Answering "Skip update" keeps
// the old bundle with its marker, and the bundle folder exists in both cases.
TEST (FlowControllerStartup, AnUpdateReplacesThePluginsUnlessTheUserSkipsIt)
{
    struct Case
    {
        const char* name;
        bool moveFails;
        int answer; // to "Can't update plugins": 0 "OK", 1 "Skip update"
        bool oldBundleKept;
    };

    const Case cases[] = {
        { "moved to the Trash and unpacked again", false, 0, false },
        { "the move fails, the user skips", true, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The documents folder is emptied for each case, so the host folder and its bundles start
        // fresh.
        test::documentsFolder().deleteRecursively();
        HostFolder seven (7);

        // Another application version ran last.
        writeTextFile (prefsFile(),
                       "<preferences><app version=\"0.9.8.d\"/></preferences>");
        // The marker file inside the old bundle tells whether that bundle was replaced (gone) or
        // kept.
        const auto marker = pluginBundleFolderForVersion (7).getChildFile ("FFGLCorvadine.bundle/old-build.txt");
        writeTextFile (marker, "old");

        int failures = 0;
        // ScopedMover sends each move to the Trash through this lambda. It either fails and counts
        // the failure, or deletes the item and reports success.
        Trash::ScopedMover mover ([&] (const juce::File& item)
        {
            if (c.moveFails)
            {
                ++failures;
                return false;
            }

            return item.deleteRecursively();
        });

        ControllerHarness harness;
        // The only dialog expected is the failed-update question, and the case's answer decides
        // whether the old bundle stays.
        harness.answer = [&] (const DialogManager::Request& request)
        {
            EXPECT_EQ (request.title, "Can't update plugins");
            return c.answer;
        };
        harness.start();

        EXPECT_EQ (failures > 0, c.moveFails);
        EXPECT_EQ (marker.existsAsFile(), c.oldBundleKept);
        EXPECT_EQ (harness.dialogs->requests.size(), c.moveFails ? 1 : 0);
        EXPECT_TRUE (pluginBundleFolderForVersion (7).getChildFile ("FFGLCorvadine.bundle").isDirectory());

        // The test-card bundle is only checked after a successful move, because a skipped update
        // is not shown to unpack it.
        if (! c.moveFails)
            EXPECT_TRUE (pluginBundleFolderForVersion (7).getChildFile ("FFGLCorvadineTestCard.bundle").isDirectory());
    }
}
