// The "File" and "Window" menus carried out on a real main component, with
// the file choosers and dialogs answered through their seams, and every file
// read back from the temporary HOME.
#include "app/FileChoosers.h"
#include "app/MainComponent.h"
#include "model/FileLess.h"
#include "support/DocumentContract.h"
#include "support/preview/PreviewProbe.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"
#include "widgets/DialogManager.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvadine;

namespace
{
using Request = DialogManager::Request;

// Finds the last-used entry by a case-insensitive tag match and returns its fullpathname. It
// returns an empty string when the file cannot be parsed or has no such entry.
juce::String lastUsedPathInPreferences()
{
    const auto root = parseXmlFileSafely (preferencesFile());

    if (root == nullptr)
        return {};

    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("lastusedfile"))
            return child->getStringAttribute ("fullpathname");

    return {};
}

// Whether the document store's deferred save is waiting (the controller is
// a file poller too, with a timer of its own).
bool savePending (FlowController& controller)
{
    return controller.isSaving();
}

// Leaves a change waiting for the deferred save.
void makePendingChange (FlowController& controller, const juce::String& marker)
{
    // The property goes into the document with no undo manager, and the deferred save is started
    // by hand. The marker's value lets later checks find this exact change in a file.
    controller.document.setProperty ("testMarker", marker, nullptr);
    controller.startDeferredSave();
    // A fatal assert inside a void helper only returns from the helper. The calling test goes on,
    // but it is still marked failed.
    ASSERT_TRUE (savePending (controller));
}

// Whether the file holds exactly the controller's document, read back
// through the guarded parser.
bool fileHoldsDocument (const juce::File& file, FlowController& controller)
{
    // The root tag must match "Corvadine" exactly, and the whole tree must be equivalent to the
    // controller's document, not just contain parts of it.
    const auto root = parseXmlFileSafely (file);
    return root != nullptr && root->getTagName() == "Corvadine"
           && juce::ValueTree::fromXml (*root).isEquivalentTo (controller.document);
}

bool fileHoldsMarker (const juce::File& file, const juce::String& marker)
{
    // A plain text search of the raw file, which relies on the attribute being written as
    // testMarker="...".
    return file.loadFileAsString().contains ("testMarker=\"" + marker + "\"");
}

// A main component that has settled: the start-up document written.
struct MainFixture
{
    // Builds the main component and waits up to 5000 ms for the start-up save to finish. Tests
    // then start from a written document and no pending save, and startPath records where it is.
    MainFixture()
    {
        main = std::make_unique<MainComponent>();
        controller = main->controller.get();
        test::pumpUntil ([this] { return ! savePending (*controller); }, 5000);
        startPath = controller->documentPath;
    }

    std::unique_ptr<MainComponent> main;
    // Not owned: it points into main's controller and is only valid while main lives.
    FlowController* controller = nullptr;
    juce::String startPath;
};

// Answers every dialog with its first button and keeps the requests.
struct RecordedDialogs
{
    // Dialogs are answered with 0 for as long as this member lives, and every request is recorded.
    DialogManager::ScopedAnswerer answerer { [] (const Request&) { return 0; } };

    // Titles in the order the dialogs were raised, so a test can compare the whole sequence at
    // once.
    juce::StringArray titles() const
    {
        juce::StringArray result;
        for (const auto& request : answerer.requests)
            result.add (request.title);
        return result;
    }
};
} // namespace

// The main component wires one controller to its stage and inspector. The stage sits inside the
// zoom port, and the inspector is held by a visible fly-out that is a child of the main component.
TEST (MainComponentMenus, BuildsTheWholeInterfaceAroundOneController)
{
    MainFixture fixture;
    auto& main = *fixture.main;

    ASSERT_NE (main.controller, nullptr);
    EXPECT_EQ (main.controller->stage, main.stage);
    EXPECT_EQ (main.controller->inspector, &main.inspector);
    EXPECT_EQ (main.zoomport.getContent(), main.stage);
    EXPECT_EQ (main.inspector.getName(), "LookSpector");
    EXPECT_EQ (main.inspector.getParentComponent(), &main.flyOut);
    EXPECT_EQ (main.flyOut.content.getComponent(), &main.inspector);
    EXPECT_EQ (main.flyOut.getParentComponent(), &main);
    EXPECT_TRUE (main.flyOut.isVisible());

    auto& dialogs = DialogManager::getInstance();
    EXPECT_EQ (dialogs.backgroundColour, juce::Colour (0xff54276c));
    EXPECT_EQ (dialogs.accentColour, juce::Colour (0xffdfdf17));
    EXPECT_EQ (dialogs.textColour, juce::Colour (0xffffff00));

    // Start-up wrote the document.
    EXPECT_TRUE (fileHoldsDocument (juce::File (fixture.startPath), *fixture.controller));
}

// The fly-out is min(290, width) wide, sits against the right edge below the menu bar, and fills
// the height below it. At 1920 wide it starts at 1920 − 290 = 1630. At 200 wide it is only 200
// wide and starts at 0.
TEST (MainComponentMenus, FlyOutHugsTheRightEdgeAndIsNeverWiderThan290)
{
    MainFixture fixture;
    auto& main = *fixture.main;
    const auto menuHeight = main.getLookAndFeel().getDefaultMenuBarHeight();

    struct Row { int width, height; juce::Rectangle<int> flyOut; };
    const Row rows[] = { { 1920, 1080, { 1630, menuHeight, 290, 1080 - menuHeight } },
                         { 800, 600, { 510, menuHeight, 290, 600 - menuHeight } },
                         { 290, 400, { 0, menuHeight, 290, 400 - menuHeight } },
                         { 200, 400, { 0, menuHeight, 200, 400 - menuHeight } } };

    for (const auto& row : rows)
    {
        main.setSize (row.width, row.height);
        EXPECT_EQ (main.flyOut.getBounds(), row.flyOut) << row.width << " x " << row.height;
    }
}

TEST (MainComponentMenus, StageIsFittedByTheCompositionWidthAndAnUnusableWidthAsFor1920)
{
    MainFixture fixture;
    auto& main = *fixture.main;
    ASSERT_NE (main.controller->model, nullptr);

    // Sets the composition width, lays the component out again, and reads the stage's scale as the
    // square root of the transform's absolute determinant. For a uniform scale s the determinant
    // is s².
    const auto scaleFor = [&] (int compositionWidth)
    {
        main.controller->model->compositionSize.x = compositionWidth;
        main.resized();
        return std::sqrt (std::abs (main.stage->getTransform().getDeterminant()));
    };

    const auto viewWidth = (float) main.zoomport.getWidth();
    const auto stageWidth = (float) main.stage->getWidth();
    // The factors give 26 × 0.75 = 19.5 at width 1920 and 39 × 0.75 = 29.25 at 1280. Since 26 ×
    // 1920 = 39 × 1280 = 49920, the expected scale goes inversely with the composition width.
    EXPECT_NEAR (scaleFor (1920), viewWidth / stageWidth * 26.0f * 0.75f, 1.0e-4f);
    EXPECT_NEAR (scaleFor (1280), viewWidth / stageWidth * 39.0f * 0.75f, 1.0e-4f);

    // Zero, negative, 50001 and the largest int must all give a finite scale equal to the one for
    // 1920.
    for (int unusable : { 0, -5, 50001, std::numeric_limits<int>::max() })
    {
        const auto scale = scaleFor (unusable);
        EXPECT_TRUE (std::isfinite (scale)) << unusable;
        EXPECT_NEAR (scale, viewWidth / stageWidth * 26.0f * 0.75f, 1.0e-4f) << unusable;
    }
}

// Choosing New first writes the pending change into the old file. The new document then gets a
// path in the documents folder, which the preferences record at once.
TEST (MainComponentMenus, NewWritesThePendingChangeToTheOldFileThenStartsANewDocument)
{
    MainFixture fixture;
    makePendingChange (*fixture.controller, "before-new");

    fixture.main->menuItemSelected (MainComponent::newId, 0);

    EXPECT_TRUE (fileHoldsMarker (juce::File (fixture.startPath), "before-new"));
    EXPECT_NE (fixture.controller->documentPath, fixture.startPath);
    EXPECT_EQ (juce::File (fixture.controller->documentPath).getParentDirectory(), documentsFolder());
    EXPECT_EQ (lastUsedPathInPreferences(), fixture.controller->documentPath);

    // The new document goes to its own new file a second later.
    ASSERT_TRUE (test::pumpUntil ([&] { return juce::File (fixture.controller->documentPath).getSize() > 0; }, 5000));
    EXPECT_TRUE (fileHoldsDocument (juce::File (fixture.controller->documentPath), *fixture.controller));
}

// For every refused load the chooser asks once with the same title, folder, pattern and flags. One
// dialog with an "Ok" button explains the refusal. The path, the document and the preferences file
// stay exactly as they were.
TEST (MainComponentMenus, LoadRefusalsLeaveDocumentPathAndPreferencesAlone)
{
    struct Row
    {
        const char* name;
        std::optional<juce::String> content; // nothing: the chooser gives an empty path
        juce::String title;
    };

    const Row rows[] = {
        { "empty path", std::nullopt, "Eh?" },
        { "empty file", juce::String(), "Oh no! Load error..." },
        { "not XML", juce::String ("just some words, no markup"), "Oh no! Load error..." },
        { "truncated XML", juce::String ("<Corvadine version=\"0.9.9\"><looks>"), "Oh no! Load error..." },
        { "cut in its last end tag", juce::String ("<Corvadine version=\"0.9.9\"><looks/></Corva"), "Oh no! Load error..." },
        { "root in another case", juce::String ("<corvadine version=\"0.9.9\"/>"), "Oh no! Load error..." },
        { "another root", juce::String ("<Document version=\"0.9.9\"/>"), "Oh no! Load error..." },
        { "a DTD", juce::String ("<!DOCTYPE a [<!ENTITY x \"y\">]><Corvadine version=\"0.9.9\"/>"), "Oh no! Load error..." },
        { "too old", juce::String ("<Corvadine version=\"0.9.3\"/>"), "Whoops! Older version eror..." },
    };

    MainFixture fixture;
    // Taken once before all rows, so every row is compared with the state from before any load was
    // tried.
    const auto preferencesBefore = preferencesFile().loadFileAsString();
    const auto documentBefore = fixture.controller->document.createCopy();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A row without content leaves chosen as a default juce::File, so the chooser hands back
        // an empty path.
        juce::File chosen;

        if (row.content.has_value())
        {
            chosen = test::documentsFolder().getChildFile (juce::String (row.name) + ".xml");
            test::writeTextFile (chosen, *row.content);
        }

        ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (chosen); });
        RecordedDialogs dialogs;

        fixture.main->menuItemSelected (MainComponent::loadId, 0);

        ASSERT_EQ (files.requests.size(), 1u);
        EXPECT_EQ (files.requests[0].title, "Load Corvadine document...");
        EXPECT_EQ (files.requests[0].startFolder, documentsFolder());
        EXPECT_EQ (files.requests[0].patterns, "*.xml");
        EXPECT_EQ (files.requests[0].flags, 5);
        ASSERT_EQ (dialogs.titles(), juce::StringArray (row.title));
        EXPECT_EQ (dialogs.answerer.requests[0].buttons, juce::StringArray ("Ok"));

        if (row.title == "Eh?")
            EXPECT_EQ (dialogs.answerer.requests[0].message, "This file appears to be empty.");
        if (row.title.startsWith ("Whoops"))
            EXPECT_EQ (dialogs.answerer.requests[0].message,
                       "This file can't be loaded, because it was created using an older version and this version cannot read it.");

        // Each refusal must leave the document, its path and the preferences file as the fixture
        // left them.
        EXPECT_EQ (fixture.controller->documentPath, fixture.startPath);
        EXPECT_TRUE (fixture.controller->document.isEquivalentTo (documentBefore));
        EXPECT_EQ (preferencesFile().loadFileAsString(), preferencesBefore);
    }
}

// A chooser that returns nothing cancels Load and Save as. Neither they nor the other items
// selected here may raise a dialog, change the document or its path, or start a save.
TEST (MainComponentMenus, CancelledLoadAndSaveAsDoNothing)
{
    MainFixture fixture;
    const auto documentBefore = fixture.controller->document.createCopy();
    ScopedFileChooserAnswerer files ([] (const FileChoice&) { return std::optional<juce::File>(); });
    RecordedDialogs dialogs;

    fixture.main->menuItemSelected (MainComponent::loadId, 0);
    fixture.main->menuItemSelected (MainComponent::saveAsId, 0);
    fixture.main->menuItemSelected (MainComponent::versionId, 0);
    fixture.main->menuItemSelected (9, 0);
    fixture.main->menuItemSelected (2, 1);

    // Only Load and Save as open a chooser, hence two requests for the five selections.
    EXPECT_EQ (files.requests.size(), 2u);
    EXPECT_TRUE (dialogs.answerer.requests.isEmpty());
    EXPECT_EQ (fixture.controller->documentPath, fixture.startPath);
    EXPECT_TRUE (fixture.controller->document.isEquivalentTo (documentBefore));
    EXPECT_FALSE (savePending (*fixture.controller));
}

// A loaded document without a version is accepted and recorded in the preferences. The old
// document's pending change goes to the old file first, and the loaded file is then written by the
// store.
TEST (MainComponentMenus, LoadAcceptsADocumentRecordsItAndWritesThePendingChangeFirst)
{
    MainFixture fixture;
    const auto chosen = test::documentsFolder().getChildFile ("Show/Tonight.xml");
    // No "version": read as 1.0.0, which loads; the loaded tree keeps its own.
    test::writeTextFile (chosen, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Corvadine><assFile x=\"1280\" y=\"720\"/></Corvadine>");

    makePendingChange (*fixture.controller, "before-load");
    ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (chosen); });
    RecordedDialogs dialogs;

    fixture.main->menuItemSelected (MainComponent::loadId, 0);

    // The marker reached the old file before the switch, although the deferred save had not run
    // yet.
    EXPECT_TRUE (fileHoldsMarker (juce::File (fixture.startPath), "before-load"));
    EXPECT_EQ (fixture.controller->documentPath, chosen.getFullPathName());
    EXPECT_EQ (lastUsedPathInPreferences(), chosen.getFullPathName());
    // The loaded tree replaced the old one whole: it has neither the old marker nor a version
    // added to it.
    EXPECT_FALSE (fixture.controller->document.hasProperty ("version"));
    EXPECT_FALSE (fixture.controller->document.hasProperty ("testMarker"));
    EXPECT_EQ (fixture.controller->model->compositionSize, juce::Point<int> (1280, 720));

    // The load stores, and the store is written to the loaded file.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! savePending (*fixture.controller); }, 5000));
    EXPECT_TRUE (fileHoldsDocument (chosen, *fixture.controller));
}

// Save as onto an existing file asks no overwrite question and switches the path at once. It
// leaves the old contents until the deferred save replaces them with the document.
TEST (MainComponentMenus, SaveAsOntoAnExistingFileKeepsItUntilTheDeferredSave)
{
    MainFixture fixture;
    const auto target = test::documentsFolder().getChildFile ("Existing.xml");
    test::writeTextFile (target, "old contents");
    ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (target); });
    RecordedDialogs dialogs;

    fixture.main->menuItemSelected (MainComponent::saveAsId, 0);

    ASSERT_EQ (files.requests.size(), 1u);
    EXPECT_EQ (files.requests[0].title, "Save file as...");
    EXPECT_EQ (files.requests[0].startFolder, documentsFolder());
    EXPECT_EQ (files.requests[0].patterns, "*.xml");
    EXPECT_EQ (files.requests[0].flags, 134);
    EXPECT_TRUE (dialogs.answerer.requests.isEmpty());
    EXPECT_EQ (fixture.controller->documentPath, target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    EXPECT_TRUE (savePending (*fixture.controller));

    ASSERT_TRUE (test::pumpUntil ([&] { return ! savePending (*fixture.controller); }, 5000));
    EXPECT_TRUE (fileHoldsDocument (target, *fixture.controller));
    EXPECT_EQ (lastUsedPathInPreferences(), target.getFullPathName());
}

// Save as onto a path whose folders do not exist yet creates the file empty at once and writes the
// old file's pending change there. The marker, still in the document, then reaches the copy with
// the deferred save.
TEST (MainComponentMenus, SaveAsOntoANewPathCreatesItEmptyAtOnceAndTheOldFileGetsThePendingChange)
{
    MainFixture fixture;
    const auto target = test::documentsFolder().getChildFile ("New Folder/Deeper/Copy.xml");
    makePendingChange (*fixture.controller, "before-save-as");
    ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (target); });

    fixture.main->menuItemSelected (MainComponent::saveAsId, 0);

    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (fixture.controller->documentPath, target.getFullPathName());
    EXPECT_TRUE (fileHoldsMarker (juce::File (fixture.startPath), "before-save-as"));
    EXPECT_TRUE (savePending (*fixture.controller));

    ASSERT_TRUE (test::pumpUntil ([&] { return ! savePending (*fixture.controller); }, 5000));
    EXPECT_TRUE (fileHoldsMarker (target, "before-save-as"));
    EXPECT_EQ (lastUsedPathInPreferences(), target.getFullPathName());
}

// A path below a plain file and a folder named like a document both get one "Can't save there"
// dialog naming the target and the path that is kept. The path does not change, no save is
// started, and neither blocker is touched.
TEST (MainComponentMenus, SaveAsWhereNoFileCanBeMadeSaysSoAndKeepsTheOldPath)
{
    MainFixture fixture;
    // A plain file where a folder would have to be: nothing can be created
    // below it, not even by root.
    const auto blocker = test::documentsFolder().getChildFile ("blocker");
    test::writeTextFile (blocker, "a file, not a folder");
    const auto folder = test::documentsFolder().getChildFile ("A Folder.xml");
    folder.createDirectory();

    for (const auto& target : { blocker.getChildFile ("Copy.xml"), folder })
    {
        SCOPED_TRACE (target.getFullPathName());
        ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (target); });
        RecordedDialogs dialogs;

        fixture.main->menuItemSelected (MainComponent::saveAsId, 0);

        ASSERT_EQ (dialogs.answerer.requests.size(), 1);
        EXPECT_EQ (dialogs.answerer.requests[0].title, "Can't save there");
        EXPECT_TRUE (dialogs.answerer.requests[0].message.contains (target.getFullPathName()));
        EXPECT_TRUE (dialogs.answerer.requests[0].message.contains (fixture.startPath));
        EXPECT_EQ (fixture.controller->documentPath, fixture.startPath);
        EXPECT_FALSE (savePending (*fixture.controller));
    }

    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
    EXPECT_TRUE (folder.isDirectory());
}

// With a pending change that can never be written and every question closed without a button, New
// and Load both stay with the current path and the unsaved marker.
TEST (MainComponentMenus, NewAndLoadStayWhenThePendingChangeCannotBeWrittenAndTheUserKeepsIt)
{
    // Only a store whose flush reports a failed write can ask.
    if constexpr (! std::is_same_v<decltype (std::declval<FileLess&>().flushPendingSave()), bool>)
        GTEST_SKIP() << "the document store does not report failed writes yet";

    MainFixture fixture;
    const auto blocker = test::documentsFolder().getChildFile ("blocker");
    test::writeTextFile (blocker, "x");
    // The parent is a plain file, so no write to this path can succeed.
    const auto unwritable = blocker.getChildFile ("Doc.xml").getFullPathName();
    fixture.controller->setDocumentPath (unwritable);
    makePendingChange (*fixture.controller, "unwritable");

    const auto chosen = test::documentsFolder().getChildFile ("Other.xml");
    test::writeTextFile (chosen, "<Corvadine version=\"0.9.9\"/>");
    ScopedFileChooserAnswerer files ([&] (const FileChoice&) { return std::optional<juce::File> (chosen); });
    // The question ends without a button: stay with the document.
    DialogManager::ScopedAnswerer dialogs ([] (const Request&) { return -1; });

    fixture.main->menuItemSelected (MainComponent::newId, 0);
    fixture.main->menuItemSelected (MainComponent::loadId, 0);

    // At least two, one each for New and Load, and every question must be the save choice.
    EXPECT_GE (dialogs.requests.size(), 2);
    for (const auto& request : dialogs.requests)
        EXPECT_EQ (request.kind, Request::Kind::choice);
    EXPECT_EQ (fixture.controller->documentPath, unwritable);
    EXPECT_EQ (fixture.controller->document.getProperty ("testMarker").toString(), "unwritable");
}

// With host sample files copied into the documents folder, Relink reports how the stage was
// relinked in one dialog. It keeps the document path, and the document written after it keeps the
// contract.
TEST (MainComponentMenus, RelinkReportsHowTheStageWasRelinked)
{
    const auto samples = test::hostSamplesFolder().getChildFile ("Resolume Arena");

    if (! samples.isDirectory())
        GTEST_SKIP() << "no host sample files beside the checkout";

    // The samples are copied before the main component is built, so its start-up finds a setup
    // with slices, as the check on slicesBefore shows.
    ASSERT_TRUE (samples.copyDirectoryTo (test::documentsFolder().getChildFile ("Resolume Arena")));
    MainFixture fixture;
    const auto slicesBefore = fixture.controller->document.getChildWithName ("arenaScreens").toXmlString();
    ASSERT_TRUE (slicesBefore.contains ("<slice "));
    RecordedDialogs dialogs;

    fixture.main->menuItemSelected (MainComponent::relinkId, 0);

    ASSERT_EQ (dialogs.titles(), juce::StringArray ("Stage relinked..."));
    EXPECT_EQ (fixture.controller->documentPath, fixture.startPath);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! savePending (*fixture.controller); }, 5000));
    // The problem list is joined into the failure message, so a broken contract shows what is
    // wrong.
    const auto problems = test::checkDocumentFile (juce::File (fixture.startPath));
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
}

TEST (MainComponentMenus, PreviewItemOpensAndClosesThePreviewAndIsTickedWhileItIsOpen)
{
    // Mesa's leftovers of a closed OpenGL window are known once its driver stays loaded.
    test::keepOpenGLDriverLoaded();
    MainFixture fixture;
    auto& main = *fixture.main;

    // Walks the items of menu 1 ("Window") to find the Preview item and returns its tick. If the
    // item is missing, the test fails instead of reading a tick from nowhere.
    const auto previewTicked = [&main]
    {
        const auto menu = main.getMenuForIndex (1, "Window");
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().itemID == MainComponent::previewId)
                return items.getItem().isTicked;
        ADD_FAILURE() << "no Preview item";
        return false;
    };

    EXPECT_FALSE (previewTicked());
    // Selecting the item opens the preview and ticks it, and selecting it again closes it and
    // clears the pointer and the tick.
    main.menuItemSelected (MainComponent::previewId, 1);
    ASSERT_NE (main.controller->preview, nullptr);
    EXPECT_TRUE (previewTicked());

    main.menuItemSelected (MainComponent::previewId, 1);
    EXPECT_EQ (main.controller->preview, nullptr);
    EXPECT_FALSE (previewTicked());
}
