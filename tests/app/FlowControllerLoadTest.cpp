// Loading documents into the model, onto the stage and into the inspector.
#include "support/app/ControllerHarness.h"

#include "model/DocumentFormat.h"
#include "model/FileLess.h"
#include "model/Ids.h"
#include "support/AppFiles.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"
#include "widgets/SvgButton.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// Writes a document and names it in the preferences as the last one used.
juce::File writeLastDocument (const juce::String& body, const juce::String& name = "Show.xml")
{
    // The document goes into the app folder, and the preferences name it as the last used file, so
    // that the next harness start opens it directly.
    const auto file = appFolder().getChildFile (name);
    // The body is placed inside an XML declaration and a Corvadine root element, so it must be a
    // run of well-formed child elements.
    writeTextFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Corvadine version=\"0.9.9\">\n" + body + "</Corvadine>\n");
    // The preferences also carry the app version that FileLess reports, so they read as written by
    // the running app.
    writeTextFile (prefsFile(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences><lastusedfile fullpathname=\""
                       + file.getFullPathName() + "\"/><app version=\"" + FileLess::preferencesAppVersion() + "\"/></preferences>\n");
    return file;
}

// Builds a slice that is a 100 x 50 rectangle with its top-left corner at (x, y). For example,
// sliceXml (11, 0, 0) gives slice "S11" with corners (0,0), (100,0), (100,50) and (0,50), and an
// empty outputPoints list.
juce::String sliceXml (juce::int64 id, int x, int y)
{
    return "<slice name=\"S" + juce::String (id) + "\" uniqueId=\"" + juce::String (id) + "\">"
           "<points name=\"path\" rotation=\"0\"><point x=\"" + juce::String (x) + "\" y=\"" + juce::String (y) + "\"/>"
           "<point x=\"" + juce::String (x + 100) + "\" y=\"" + juce::String (y) + "\"/>"
           "<point x=\"" + juce::String (x + 100) + "\" y=\"" + juce::String (y + 50) + "\"/>"
           "<point x=\"" + juce::String (x) + "\" y=\"" + juce::String (y + 50) + "\"/></points>"
           "<points name=\"outputPoints\"/></slice>";
}

// A lock button's toggle can lag its item's locked flag until the message loop delivers the click,
// so callers either pump until this holds or pump first and then check it.
bool lockAgrees (StageItem* item)
{
    return item->lockButton->getToggleState() == item->locked;
}
} // namespace

TEST (FlowControllerLoad, ReadsScreensLooksAndFocalsAsTheDocumentHoldsThem)
{
    juce::String looks;
    // Look 0 lists slice 11 twice among its exclusions and keeps it once. The "Look" element is of
    // a different type and is skipped. The bare look reads as 0 x 0. The focal's uId "00ff" is
    // padded with zeros to 32 hex digits.
    looks << "<looks>"
          << "<look x=\"1280\" y=\"720\"><focals><focal uId=\"00ff\" distribution=\"1\" flip=\"3\" extend=\"2\" cover=\"1\">"
          << "<excluded><slice uniqueId=\"11\"/><slice uniqueId=\"11\"/><slice uniqueId=\"12\"/></excluded></focal></focals></look>"
          << "<Look x=\"5\" y=\"5\"/>" // another type: skipped
          << "<look/>"
          << "<look x=\"640\" y=\"480\"/>"
          << "</looks>";

    // The composition is 1920 x 1080. Front is switched on and holds slices 11 and 12, the second
    // starting at x 200. Back has no enabled attribute and holds slice 21.
    const auto file = writeLastDocument ("<assFile x=\"1920\" y=\"1080\"/>"
                                         "<arenaScreens>"
                                         "<screen name=\"Front\" uniqueId=\"1\" enabled=\"1\">" + sliceXml (11, 0, 0) + sliceXml (12, 200, 0) + "</screen>"
                                         "<screen name=\"Back\" uniqueId=\"2\">" + sliceXml (21, 0, 300) + "</screen>"
                                         "</arenaScreens>" + looks);

    ControllerHarness harness;
    auto& controller = harness.start();
    auto& model = *controller.model;

    EXPECT_EQ (controller.documentPath, file.getFullPathName());
    EXPECT_EQ (harness.dialogs->requests.size(), 0);
    // One item per slice: 11, 12 and 21 give the three slice items counted on the stage below.
    ASSERT_EQ (model.screens.size(), 2);
    EXPECT_TRUE (model.screens[0]->enabled);
    EXPECT_FALSE (model.screens[1]->enabled); // no "enabled": off
    EXPECT_FALSE (model.screens[0]->slices[0]->getStageItem()->hidden);
    EXPECT_TRUE (model.screens[1]->slices[0]->getStageItem()->hidden);
    EXPECT_FALSE (model.screens[1]->slices[0]->getStageItem()->isVisible());
    EXPECT_EQ (model.screens[0]->slices[1]->inputPoints.size(), 4);

    // Three looks read, padded to 16 with 1920 x 1080.
    ASSERT_EQ (model.looks.size(), 16);
    EXPECT_EQ (model.looks[0]->resolution, juce::Point<int> (1280, 720));
    EXPECT_EQ (model.looks[1]->resolution, juce::Point<int> (0, 0));
    EXPECT_EQ (model.looks[2]->resolution, juce::Point<int> (640, 480));
    EXPECT_EQ (model.looks[15]->resolution, juce::Point<int> (1920, 1080));

    // The focal takes the composition size from assFile rather than its look's 1280 x 720
    // resolution.
    ASSERT_EQ (model.looks[0]->focals.size(), 1);
    auto& focal = *model.looks[0]->focals[0];
    EXPECT_EQ (focal.distribution, 1);
    EXPECT_EQ (focal.flip, 3);
    EXPECT_EQ (focal.extend, 2);
    EXPECT_EQ (focal.cover, 1);
    EXPECT_EQ (uuidToText (focal.uId), "00ff" + juce::String::repeatedString ("0", 28));
    EXPECT_EQ (focal.excludedIds, (juce::Array<juce::int64> { 11, 12 }));
    EXPECT_EQ (focal.compositionSize, juce::Point<int> (1920, 1080));

    // Stage mode: focals hidden, slices unlocked; the stage holds them all.
    EXPECT_TRUE (focal.getStageItem()->hidden);
    for (auto* item : harness.sliceItems())
        EXPECT_FALSE (item->locked);

    // The anchor, the slices and the focal; the guide is the background.
    EXPECT_EQ (harness.stage->items.size(), 1 + 3 + 1);
    EXPECT_TRUE (harness.stage->items.contains (focal.getStageItem()));
    EXPECT_EQ (harness.stage->backgroundItem, controller.backgroundGuide->getStageItem());

    // Nothing to watch: the document names no host file.
    EXPECT_FALSE (controller.FileWatcher::isTimerRunning());

    // The save that follows loading is awaited before the written file is checked against the
    // document contract.
    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (file);
}

// With an empty arenaScreens the model has no screens, yet the look's resolution and focal are
// read and written back unchanged.
TEST (FlowControllerLoad, ADocumentWithLooksButNoSlicesKeepsItsLooks)
{
    writeLastDocument ("<assFile x=\"1920\" y=\"1080\"/><arenaScreens/>"
                       "<looks><look x=\"800\" y=\"600\"><focals><focal uId=\"0123456789abcdef0123456789abcdef\"/></focals></look></looks>");

    ControllerHarness harness;
    auto& controller = harness.start();

    EXPECT_TRUE (controller.model->screens.isEmpty());
    EXPECT_EQ (controller.model->looks[0]->resolution, juce::Point<int> (800, 600));
    ASSERT_EQ (controller.model->looks[0]->focals.size(), 1);

    ASSERT_TRUE (harness.waitForSave());
    // The saved file is read back as a ValueTree to show that look 0 still holds 800 and its one
    // focal.
    const auto root = parseXmlFileSafely (juce::File (controller.documentPath));
    const auto written = juce::ValueTree::fromXml (*root);
    const auto look = written.getChildWithName (ids::looks).getChild (0);
    EXPECT_EQ ((int) look[ids::x], 800);
    EXPECT_EQ (look.getChildWithName (ids::focals).getNumChildren(), 1);
}

// Looks whose sides a file gives out of range: above the largest a look
// takes they are brought down to it; a side of 0 under focals (their size)
// takes the default, so that the focals are not left out of the next save.
TEST (FlowControllerLoad, LookSidesOutOfRangeKeepTheirFocals)
{
    // This focal carries only a uId, so every other focal attribute takes its default.
    const juce::String focal = "<focals><focal uId=\"0123456789abcdef0123456789abcdef\"/></focals>";
    writeLastDocument ("<assFile x=\"1920\" y=\"1080\"/><arenaScreens><screen name=\"S\" uniqueId=\"1\" enabled=\"1\">"
                       + sliceXml (11, 0, 0) + "</screen></arenaScreens><looks>"
                       "<look x=\"0\" y=\"720\">" + focal + "</look>"
                       "<look x=\"2147483647\" y=\"99999\">" + focal + "</look>"
                       "<look x=\"-5\" y=\"0\">" + focal + "</look>"
                       "<look x=\"0\" y=\"0\"/></looks>");

    ControllerHarness harness;
    auto& controller = harness.start();
    // Expected sides per look: 0 x 720 with focals takes the default width, giving 1920 x 720.
    // 2147483647 x 99999 is brought down to 16384 on each side. -5 x 0 with focals becomes 1920 x
    // 1080. 0 x 0 without focals is left as 0 x 0.
    const juce::Point<int> expected[] = { { 1920, 720 }, { 16384, 16384 }, { 1920, 1080 }, { 0, 0 } };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto* look = controller.model->looks[i];
        EXPECT_EQ (look->resolution, expected[i]);

        // Only the first three looks were given a focal, and each must come out with a non-empty
        // stage item.
        if (i < 3)
        {
            ASSERT_EQ (look->focals.size(), 1);
            EXPECT_GT (look->focals[0]->getStageItem()->getWidth(), 0);
            EXPECT_GT (look->focals[0]->getStageItem()->getHeight(), 0);
        }
    }

    ASSERT_TRUE (harness.waitForSave());
    const juce::File file (controller.documentPath);
    const auto written = juce::ValueTree::fromXml (*parseXmlFileSafely (file));

    // Each focal must also survive into the saved document, one under each of the first three
    // looks.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (written.getChildWithName (ids::looks).getChild (i).getChildWithName (ids::focals).getNumChildren(), 1) << i;

    expectKeepsContract (file);
}

TEST (FlowControllerLoad, AnUnlinkedDocumentImportsButKeepsItsOwnSlices)
{
    // The host folder's setup describes one row of slices in a 3840 x 2160 composition.
    HostFolder seven (7);
    seven.writeSetup (screenSetupText ({ rowOfSlices (1, 5) }, { 3840, 2160 }));

    // "assFile" 0, 0 and slices of its own: the import gives size and link only.
    writeLastDocument ("<assFile x=\"0\" y=\"0\"/><arenaScreens><screen name=\"Mine\" uniqueId=\"9\" enabled=\"1\">"
                       + sliceXml (91, 0, 0) + "</screen></arenaScreens>");

    ControllerHarness harness;
    auto& controller = harness.start();

    // Because the stored size is 0 x 0, the import supplies the composition size and the host
    // setup path, but the document's own screen "Mine" is kept.
    EXPECT_EQ (controller.model->compositionSize, juce::Point<int> (3840, 2160));
    EXPECT_EQ (controller.assFilePath, seven.setupFile().getFullPathName());
    ASSERT_EQ (controller.model->screens.size(), 1);
    EXPECT_EQ (controller.model->screens[0]->name, "Mine");
    // Once the document is linked to a host file, the file watcher's timer runs; the load test
    // above shows it idle when no host file is named.
    EXPECT_TRUE (controller.FileWatcher::isTimerRunning());

    // One side 0 is a stored size: no import.
    harness.quit();
    // Rewriting the preferences along with the document makes the next start open this document in
    // place of the previous one.
    writeLastDocument ("<assFile x=\"0\" y=\"1080\"/>");
    auto& again = harness.start();
    EXPECT_EQ (again.model->compositionSize, juce::Point<int> (0, 1080));
    EXPECT_TRUE (again.model->screens.isEmpty());
    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (juce::File (again.documentPath));
}

TEST (FlowControllerLoad, TheGuideImageComesBackLockedOrAsAnEmptyUnlockedItem)
{
    const auto png = writePngFile ("guide.png", 400, 200);

    // The guide is stored with bounds 10, 20, 400 x 200 and a pure translation of (49000, 4000).
    // The test expects both to come back on the item exactly.
    const auto withImage = "<assFile x=\"1920\" y=\"1080\"/><bgImage file=\"" + png.getFullPathName()
                           + "\" bounds=\"10,20;400 200\"><position transform=\"1, 0, 49000, 0, 1, 4000\" finalRotation=\"0\"/></bgImage>";
    writeLastDocument (withImage);

    ControllerHarness harness;
    auto& controller = harness.start();
    auto* item = controller.backgroundGuide->getStageItem();
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (controller.backgroundGuide->file, png.getFullPathName());
    EXPECT_TRUE (item->locked);
    EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (10, 20, 400, 200));
    EXPECT_EQ (item->committedTransform, juce::AffineTransform::translation (49000.0f, 4000.0f));
    EXPECT_EQ (harness.stage->backgroundItem, item);

    // The lock button catches up through the message loop and its report
    // empties the selection.
    ASSERT_TRUE (pumpUntil ([&] { return lockAgrees (item); }));
    // While the guide is locked, its remove button is disabled.
    EXPECT_FALSE (item->removeButton->isEnabled());
    EXPECT_TRUE (harness.stage->transformerManager->selection.isEmpty());

    // The file is gone: no image, unlocked, still the background item; its
    // bounds and position are not applied.
    harness.quit();
    png.deleteFile();
    auto& again = harness.start();
    auto* empty = again.backgroundGuide->getStageItem();
    ASSERT_NE (empty, nullptr);
    EXPECT_FALSE (empty->locked);
    EXPECT_NE (empty->getBounds(), juce::Rectangle<int> (10, 20, 400, 200));
    EXPECT_EQ (harness.stage->backgroundItem, empty);
    // The empty guide starts unlocked, and pumping lets its lock button catch up before the two
    // are compared.
    pumpMessageLoop (50);
    EXPECT_TRUE (lockAgrees (empty));
}
