/*
 * Tests the plug-in installer: two zip archives embedded as binary data, keyed by host version,
 * are checked entry by entry, then unpacked into per-version effects folders by unzipPlugins,
 * probed by pluginsAreMissing and installed on demand by installPluginsIfMissing. Small helpers
 * read each archive through juce::ZipFile over an in-memory stream, and compressionMethods scans
 * the raw bytes for what ZipFile does not report. The trashPlugins tests replace the move with
 * Trash::ScopedMover and answer its modal "Can't update plugins" dialogs with DialogAnswerer, a
 * timer that clicks buttons chosen by a policy. Expected folders are built from
 * test::documentsFolder and test::testHome.
 */
#include "host/PluginInstaller.h"
#include "platform/Trash.h"
#include "support/host/HostFolders.h"
#include "support/TestSupport.h"
#include "widgets/DialogComponent.h"
#include "widgets/DialogManager.h"

#include "CorvadineBinaryData.h"

#include <gtest/gtest.h>

using namespace corvadine;
using test::makeBundle;

namespace
{
// Plug-in names as passed to pluginsAreMissing and installPluginsIfMissing; bundleNames further
// down holds the same names with ".bundle" for trashPlugins.
const juce::StringArray pluginNames { "FFGLCorvadine", "FFGLCorvadineTestCard" };

// Ties an embedded archive to the host version it installs for; version picks both the target
// folder and the layout the tests expect.
struct Archive
{
    int version;
    const char* data;
    int size;
};

const Archive archives[] = {
    { 6, CorvadineBinaryData::PluginsArena6_zip, CorvadineBinaryData::PluginsArena6_zipSize },
    { 7, CorvadineBinaryData::PluginsArena7_zip, CorvadineBinaryData::PluginsArena7_zipSize },
};

std::unique_ptr<juce::ZipFile> open (const Archive& archive)
{
    // The false flag tells MemoryInputStream to read the embedded bytes in place rather than copy
    // them, and the true flag makes the ZipFile delete that stream when it goes away.
    return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (archive.data, (size_t) archive.size, false), true);
}

juce::StringArray entryNames (const Archive& archive)
{
    // Names come back in the archive's stored order, with directories ending in '/'. Later tests
    // compare this order exactly and index into it.
    juce::StringArray names;
    auto zip = open (archive);

    for (int i = 0; i < zip->getNumEntries(); ++i)
        names.add (zip->getEntry (i)->filename);

    return names;
}

juce::StringArray fileEntryNames (const Archive& archive)
{
    // Dropping directory entries fixes the indices used later: for version 6, [0] is Info.plist
    // and [1] the executable; for version 7, [0] is the first bundle's CodeResources and [5] the
    // test card's executable.
    juce::StringArray names;

    for (const auto& name : entryNames (archive))
        if (! name.endsWithChar ('/'))
            names.add (name);

    return names;
}

juce::String entryText (const Archive& archive, const juce::String& name)
{
    // When no stream can be made for the name, the result is an empty string.
    auto zip = open (archive);
    std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (zip->getIndexOfFileName (name)));
    return in != nullptr ? in->readEntireStreamAsString() : juce::String();
}

// The compression method of every entry, read from the archive's central
// directory (juce::ZipFile does not tell it): 0 stored, 8 deflated.
std::map<juce::String, int> compressionMethods (const Archive& archive)
{
    std::map<juce::String, int> methods;
    const auto* bytes = reinterpret_cast<const juce::uint8*> (archive.data);
    const auto u16 = [bytes] (int at) { return (int) bytes[at] | ((int) bytes[at + 1] << 8); };
    // Both readers are little-endian, so the bytes 0x50 0x4b 0x01 0x02 read as the signature
    // 0x02014b50.
    const auto u32 = [&] (int at) { return (juce::uint32) u16 (at) | ((juce::uint32) u16 (at + 2) << 16); };

    // Every byte offset is tried as the start of a central directory header, and only offsets
    // where the whole 46-byte fixed part still fits in the data are read.
    for (int at = 0; at + 46 <= archive.size; ++at)
    {
        if (u32 (at) != 0x02014b50)
            continue;

        // In the fixed header, the name length sits at offset 28, the compression method at offset
        // 10, and the name itself starts at offset 46.
        const auto nameLength = u16 (at + 28);
        methods[juce::String (reinterpret_cast<const char*> (bytes + at + 46), (size_t) nameLength)] = u16 (at + 10);
        // This skips the fixed header and the name. With the loop's ++at, a 6-byte name such as
        // "MacV7/" moves the scan 52 bytes on. Extra fields and comments are then passed over byte
        // by byte.
        at += 45 + nameLength;
    }

    return methods;
}

juce::File effects (int version)
{
    // Only version 7 gets the unnumbered base folder; every other version maps to the version 6
    // path, so effects (5) equals effects (6).
    return test::documentsFolder().getChildFile (version == 7 ? "Resolume Arena/Extra Effects"
                                                              : "Resolume Arena 6/Extra Effects");
}

// Every entry of the archive is on disk below the folder, each file with the
// archive's bytes.
void expectWholeArchive (const Archive& archive, const juce::File& folder)
{
    for (const auto& name : entryNames (archive))
    {
        const auto target = folder.getChildFile (name);

        // Directories are checked for existence only, while files are compared as text against the
        // archive's decompressed entry.
        if (name.endsWithChar ('/'))
            EXPECT_TRUE (target.isDirectory()) << name;
        else
            EXPECT_EQ (target.loadFileAsString(), entryText (archive, name)) << name;
    }
}
} // namespace

TEST (PluginArchives, HoldExactlyTheEntriesOfEachHostVersionInOrder)
{
    EXPECT_EQ (entryNames (archives[0]), juce::StringArray ({
        "FFGLCorvadine.bundle/",
        "FFGLCorvadine.bundle/Contents/",
        "FFGLCorvadine.bundle/Contents/MacOS/",
        "FFGLCorvadine.bundle/Contents/Info.plist",
        "FFGLCorvadine.bundle/Contents/MacOS/FFGLCorvadine" }));

    // Builds the expected version 7 listing: the MacV7/ root, seven entries for each of the two
    // bundles in the archive's order, then three metadata entries.
    juce::StringArray version7 { "MacV7/" };

    for (juce::String bundle : { "FFGLCorvadine", "FFGLCorvadineTestCard" })
    {
        const auto root = "MacV7/" + bundle + ".bundle/";
        version7.addArray ({ root, root + "Contents/", root + "Contents/_CodeSignature/", root + "Contents/MacOS/",
                             root + "Contents/_CodeSignature/CodeResources", root + "Contents/Info.plist",
                             root + "Contents/MacOS/" + bundle });
    }

    version7.addArray ({ "MacV7/.DS_Store", "__MACOSX/._MacV7", "__MACOSX/MacV7/._.DS_Store" });
    // 1 + 2 × 7 + 3 = 18, which checks the built list itself before it is compared.
    EXPECT_EQ (version7.size(), 18);
    EXPECT_EQ (entryNames (archives[1]), version7);
}

TEST (PluginArchives, DeflateEveryFileAndNameEachPlugInInItsInfoPlist)
{
    for (const auto& archive : archives)
    {
        const auto methods = compressionMethods (archive);
        // Equal counts mean the raw scan found exactly one header per entry; the ASSERT stops here
        // so the loop below never runs on a bad scan.
        ASSERT_EQ ((int) methods.size(), entryNames (archive).size());

        for (const auto& [name, method] : methods)
        {
            const auto isFile = ! name.endsWithChar ('/');
            // Directories must be stored (method 0) and every file deflated (method 8), and no
            // file may decompress to nothing.
            EXPECT_EQ (method, isFile ? 8 : 0) << name;

            if (isFile)
                EXPECT_GT (entryText (archive, name).length(), 0) << name;
        }

        for (const auto& name : fileEntryNames (archive))
        {
            if (! name.endsWith ("/Contents/Info.plist"))
                continue;

            // Takes the bundle's own name:
            // "MacV7/FFGLCorvadineTestCard.bundle/Contents/Info.plist" is cut to
            // "MacV7/FFGLCorvadineTestCard", then to "FFGLCorvadineTestCard". With no '/' left, as
            // in "FFGLCorvadine", the whole string is kept.
            const auto plugin = name.upToFirstOccurrenceOf (".bundle/", false, false).fromLastOccurrenceOf ("/", false, false);
            const auto plist = juce::parseXML (entryText (archive, name));
            ASSERT_NE (plist, nullptr) << name;
            // Beyond parsing as XML, the plist text must hold this exact key/string pair,
            // including the newline and tab between them.
            EXPECT_TRUE (entryText (archive, name).contains ("<key>CFBundleExecutable</key>\n\t<string>" + plugin + "</string>")) << name;
            // upToLastOccurrenceOf keeps the trailing "/", giving ".../Contents/", so the
            // executable is looked up at ".../Contents/MacOS/<plugin>".
            EXPECT_TRUE (fileEntryNames (archive).contains (name.upToLastOccurrenceOf ("/", true, false) + "MacOS/" + plugin)) << name;
        }
    }
}

TEST (PluginInstaller, NamesTheHostFolders)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    EXPECT_EQ (arenaBaseFolderForVersion (7), documents.getChildFile ("Resolume Arena"));
    EXPECT_EQ (arenaBaseFolderForVersion (6), documents.getChildFile ("Resolume Arena 6"));
    // A version with no known host folder maps to the documents folder itself.
    EXPECT_EQ (arenaBaseFolderForVersion (5), documents);
    EXPECT_EQ (effectsFolderForVersion (6), documents.getChildFile ("Resolume Arena 6/Extra Effects"));
    EXPECT_EQ (pluginBundleFolderForVersion (6), documents.getChildFile ("Resolume Arena 6/Extra Effects"));
    // Version 7 bundles live one level deeper, in MacV7, while version 6 bundles sit directly in
    // the effects folder.
    EXPECT_EQ (pluginBundleFolderForVersion (7), documents.getChildFile ("Resolume Arena/Extra Effects/MacV7"));
    // Asking for these folders creates none of them.
    EXPECT_FALSE (documents.getChildFile ("Resolume Arena").exists());
}

TEST (PluginInstaller, UnpackingWithoutOverwritingKeepsExistingFilesAndAddsEveryMissingEntry)
{
    for (const auto& archive : archives)
    {
        const auto folder = effects (archive.version);
        const auto kept = folder.getChildFile (fileEntryNames (archive)[0]);
        test::writeTextFile (kept, "the user's own bytes");
        // A bundle that is not in the archive must survive both the non-overwriting and the
        // overwriting unpack.
        test::writeTextFile (folder.getChildFile ("Other.bundle/Contents/Info.plist"), "another plug-in");

        ASSERT_TRUE (unzipPlugins (archive.version, folder, false).wasOk());

        EXPECT_EQ (kept.loadFileAsString(), "the user's own bytes");
        EXPECT_EQ (folder.getChildFile ("Other.bundle/Contents/Info.plist").loadFileAsString(), "another plug-in");

        // Every entry except the user's changed file must have been added.
        for (const auto& name : entryNames (archive))
            if (folder.getChildFile (name) != kept)
                EXPECT_TRUE (folder.getChildFile (name).exists()) << name;

        // With overwriting, the archive's files replace what was there.
        ASSERT_TRUE (unzipPlugins (archive.version, folder, true).wasOk());
        expectWholeArchive (archive, folder);
        EXPECT_EQ (folder.getChildFile ("Other.bundle/Contents/Info.plist").loadFileAsString(), "another plug-in");
    }

    // Version 7 unpacks only under MacV7 plus the archive's __MACOSX metadata, never a bundle at
    // the top level.
    EXPECT_FALSE (effects (7).getChildFile ("FFGLCorvadine.bundle").exists());
    EXPECT_TRUE (effects (7).getChildFile ("__MACOSX/MacV7/._.DS_Store").existsAsFile());
}

TEST (PluginInstaller, UnpackingReportsWhatItCouldNotWrite)
{
    // A version without an archive writes nothing.
    const auto folder = effects (6);
    // Version 5 has no archive, so it fails before creating the effects folder.
    EXPECT_TRUE (unzipPlugins (5, folder, true).failed());
    EXPECT_FALSE (folder.exists());

    // A folder where a file of the archive belongs blocks it, replaced or not.
    const auto blocker = folder.getChildFile ("FFGLCorvadine.bundle/Contents/Info.plist");
    // A directory sits at the path of the archive's Info.plist, so the write fails whether or not
    // overwriting is asked for, and the error names the entry.
    test::writeTextFile (blocker.getChildFile ("inside"), "x");

    for (auto overwrite : { false, true })
    {
        const auto result = unzipPlugins (6, folder, overwrite);
        EXPECT_TRUE (result.failed()) << (int) overwrite;
        EXPECT_TRUE (result.getErrorMessage().contains ("Info.plist")) << result.getErrorMessage();
    }

    // A target that is a file.
    const auto file = test::documentsFolder().getChildFile ("Resolume Arena/Extra Effects");
    // The version 7 effects path is a plain file; unpacking fails and leaves its content
    // untouched.
    test::writeTextFile (file, "not a folder");
    EXPECT_TRUE (unzipPlugins (7, file, false).failed());
    EXPECT_EQ (file.loadFileAsString(), "not a folder");
}

TEST (PluginInstaller, PresenceTableForBothHostVersions)
{
    const auto bundle6 = juce::String ("FFGLCorvadine.bundle/Contents/");
    const auto bundle7 = juce::String ("MacV7/FFGLCorvadineTestCard.bundle/Contents/");

    struct Case
    {
        const char* what;
        int version;
        bool fromArchive;                  // the archive unpacked into the effects folder first
        juce::StringArray removed;         // then these are deleted (relative to the effects folder)
        juce::StringArray added;           // and these files written
        juce::StringArray names;
        // The expected result of pluginsAreMissing for names in that folder state.
        bool missing;
    };

    // The table shows the version 6 rule: any top-level file or folder whose name starts with a
    // plug-in's exact-case name counts, unless it is a bundle lacking what the archive puts in it.
    // Version 7 counts only complete bundles under MacV7, and the archive's metadata files do not
    // matter.
    const Case cases[] = {
        { "no effects folder", 6, false, {}, {}, pluginNames, true },
        { "archive 1 alone lacks the test card", 6, true, {}, {}, pluginNames, true },
        { "archive 1 alone has the one plug-in", 6, true, {}, {}, { "FFGLCorvadine" }, false },
        { "both bundles at the top", 6, true, {}, { "FFGLCorvadineTestCard.bundle/Contents/Info.plist" }, pluginNames, false },
        { "names without extension", 6, false, {}, { "FFGLCorvadine", "FFGLCorvadineTestCard" }, pluginNames, false },
        { "other extensions", 6, false, {}, { "FFGLCorvadine.txt", "FFGLCorvadineTestCard.old" }, pluginNames, false },
        { "names compare case-sensitively", 6, false, {}, { "ffglcorvadine.bundle/x", "FFGLCorvadineTestCard" }, pluginNames, true },
        { "a bundle lacking its executable", 6, true, { bundle6 + "MacOS/FFGLCorvadine" }, {}, { "FFGLCorvadine" }, true },
        { "a bundle of one's own file layout", 6, false, {}, { "FFGLCorvadine.bundle/Contents/Info.plist" }, { "FFGLCorvadine" }, true },
        { "archive 2 complete", 7, true, {}, {}, pluginNames, false },
        { "archive 2 without its metadata", 7, true, { "MacV7/.DS_Store", "__MACOSX" }, {}, pluginNames, false },
        { "archive 2 missing a signature file", 7, true, { bundle7 + "_CodeSignature/CodeResources" }, {}, pluginNames, true },
        { "archive 2 missing a bundle", 7, true, { "MacV7/FFGLCorvadine.bundle" }, {}, pluginNames, true },
        { "version 7 bundles outside MacV7", 7, false, {}, { "FFGLCorvadine.bundle/x", "FFGLCorvadineTestCard.bundle/x" }, pluginNames, true },
    };

    for (const auto& c : cases)
    {
        const auto folder = effects (c.version);
        // Each case starts from an empty host base folder, so nothing from an earlier case leaks
        // in.
        folder.getParentDirectory().deleteRecursively();
        folder.getParentDirectory().createDirectory();

        if (c.fromArchive)
            ASSERT_TRUE (unzipPlugins (c.version, folder, false).wasOk()) << c.what;

        for (const auto& path : c.removed)
            ASSERT_TRUE (folder.getChildFile (path).deleteRecursively()) << c.what;

        for (const auto& path : c.added)
            test::writeTextFile (folder.getChildFile (path), "x");

        EXPECT_EQ (pluginsAreMissing (c.version, c.names), c.missing) << c.what;
    }
}

TEST (PluginInstaller, InstallingWhenMissingNeedsTheHostFolderAndNeverOverwrites)
{
    // No host folder: nothing is created.
    EXPECT_TRUE (installPluginsIfMissing (6, pluginNames).wasOk());
    EXPECT_TRUE (installPluginsIfMissing (7, pluginNames).wasOk());
    // With no host base folder, the install succeeds without creating one.
    EXPECT_FALSE (test::documentsFolder().getChildFile ("Resolume Arena 6").exists());
    EXPECT_FALSE (test::documentsFolder().getChildFile ("Resolume Arena").exists());

    // A version without an archive adds nothing to the documents folder.
    EXPECT_TRUE (installPluginsIfMissing (5, pluginNames).wasOk());
    EXPECT_FALSE (test::documentsFolder().getChildFile ("Extra Effects").exists());

    for (const auto& archive : archives)
    {
        const auto folder = effects (archive.version);
        // Creating only the host base folder is enough for the install to unpack the whole archive
        // into the effects folder below it.
        ASSERT_TRUE (folder.getParentDirectory().createDirectory());

        ASSERT_TRUE (installPluginsIfMissing (archive.version, pluginNames).wasOk());
        expectWholeArchive (archive, folder);

        // A changed file stays changed and a deleted executable comes back.
        const auto changed = folder.getChildFile (fileEntryNames (archive)[0]);
        // Index 5 in version 7 is the test card's executable and index 1 in version 6 is the only
        // one; the next line guards that choice.
        const auto executable = folder.getChildFile (fileEntryNames (archive)[archive.version == 7 ? 5 : 1]);
        ASSERT_TRUE (executable.getFullPathName().contains ("/MacOS/"));
        test::writeTextFile (changed, "changed");
        ASSERT_TRUE (executable.deleteFile());

        // The reinstall unpacks without overwriting, so the changed file stays and the deleted
        // executable is restored.
        ASSERT_TRUE (installPluginsIfMissing (archive.version, pluginNames).wasOk());
        EXPECT_EQ (changed.loadFileAsString(), "changed");
        EXPECT_TRUE (executable.existsAsFile());
    }
}

TEST (PluginInstaller, AnUnpackCutShortFailsAndTheNextStartAddsWhatItLeftOut)
{
    const auto folder = effects (7);
    const auto blocked = folder.getChildFile ("MacV7/FFGLCorvadineTestCard.bundle/Contents/_CodeSignature");
    // A file where the test card's _CodeSignature folder belongs stops the unpack partway through.
    test::writeTextFile (blocked, "a file where a folder belongs");

    EXPECT_TRUE (installPluginsIfMissing (7, pluginNames).failed());
    // Entries before the blocked one in archive order, such as the first bundle, are already
    // written; the test card's executable after it is not.
    EXPECT_TRUE (folder.getChildFile ("MacV7/FFGLCorvadine.bundle/Contents/MacOS/FFGLCorvadine").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("MacV7/FFGLCorvadineTestCard.bundle/Contents/MacOS/FFGLCorvadineTestCard").exists());
    EXPECT_TRUE (pluginsAreMissing (7, pluginNames));

    ASSERT_TRUE (blocked.deleteFile());
    // Once the blocker is gone, the next install adds the remaining entries and the plug-ins count
    // as present.
    EXPECT_TRUE (installPluginsIfMissing (7, pluginNames).wasOk());
    expectWholeArchive (archives[1], folder);
    EXPECT_FALSE (pluginsAreMissing (7, pluginNames));
}

namespace
{
// The message every trashPlugins dialog must show.
const juce::String trashMessage { "This usually happens when Resolume is running, so please close Resolume and hit OK" };

// Answers every "Can't update plugins" dialog that appears, while the modal
// loop of trashPlugins runs, by clicking the button the policy names for
// the n-th dialog (counted from 0); records what each dialog showed. Like a
// person it clicks a dialog only once it has been on screen for a moment,
// not in the same instant it appeared.
class DialogAnswerer final : private juce::Timer
{
public:
    explicit DialogAnswerer (std::function<juce::String (int)> buttonForDialog)
        : policy (std::move (buttonForDialog))
    {
        // Polls the desktop every 10 ms, including while the modal loop runs.
        startTimer (10);
    }

    struct Seen
    {
        juce::String title, message;
        juce::StringArray buttons;
    };

    juce::Array<Seen> seen;

private:
    void timerCallback() override
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* dialog = dynamic_cast<DialogComponent*> (desktop.getComponent (i));

            // A dialog already answered is skipped, so each dialog is recorded and answered once.
            if (dialog == nullptr || dialog == answered || ! dialog->isShowing())
                continue;

            // The first tick that sees a dialog only remembers it; the answer comes on a later
            // tick, so answering takes at least two ticks.
            if (dialog != noticed)
            {
                noticed = dialog;
                return;
            }

            Seen what { dialog->titleLabel.getText(), dialog->messageLabel.getText(), {} };

            for (auto* button : dialog->buttons)
                what.buttons.add (button->getButtonText());

            seen.add (what);
            answered = dialog;
            // The policy gets the dialog's 0-based index. For example, n < 2 ? "OK" : "Skip
            // update" answers OK, OK, then Skip.
            const auto text = policy (seen.size() - 1);

            // No button: the loop ends some other way (as when quitting).
            if (text.isEmpty())
                dialog->exitModalState (0);

            // A non-empty text that matches no button leaves the dialog unanswered.
            for (auto* button : dialog->buttons)
                if (button->getButtonText() == text)
                    test::clickThroughWindow (*button);

            return;
        }
    }

    std::function<juce::String (int)> policy;
    // SafePointers turn null when their dialog is deleted, so a new dialog is never mistaken for
    // one already answered.
    juce::Component::SafePointer<juce::Component> noticed, answered;
};

// Bundle folder names that trashPlugins looks for in the folder it is given.
const juce::StringArray bundleNames { "FFGLCorvadine.bundle", "FFGLCorvadineTestCard.bundle" };
} // namespace

TEST (TrashPlugins, MovesEachPresentBundleWholeToTheTrashWithoutAsking)
{
    const auto folder = pluginBundleFolderForVersion (7);
    makeBundle (folder, "FFGLCorvadine");
    test::writeTextFile (folder.getChildFile ("Other.bundle/Contents/Info.plist"), "kept");
    DialogAnswerer answerer ([] (int) { return juce::String ("Skip update"); });

    // The test card is not installed: skipped.
    EXPECT_TRUE (trashPlugins (folder, bundleNames));
    // Gives the answerer's timer time to see any dialog that might have appeared.
    test::pumpMessageLoop (50);

    EXPECT_TRUE (answerer.seen.isEmpty());
    EXPECT_FALSE (folder.getChildFile ("FFGLCorvadine.bundle").exists());
    EXPECT_TRUE (folder.getChildFile ("Other.bundle/Contents/Info.plist").existsAsFile());

    // The trash follows the freedesktop layout: the item goes under files/ and a matching
    // .trashinfo goes under info/.
    const auto trash = test::testHome().getChildFile (".local/share/Trash");
    EXPECT_EQ (trash.getChildFile ("files/FFGLCorvadine.bundle/Contents/Info.plist").loadFileAsString(), "FFGLCorvadine");
    EXPECT_TRUE (trash.getChildFile ("files/FFGLCorvadine.bundle/Contents/MacOS/FFGLCorvadine").existsAsFile());
    EXPECT_TRUE (trash.getChildFile ("info/FFGLCorvadine.bundle.trashinfo").existsAsFile());
    // Only the one present bundle reached the trash; the absent test card and Other.bundle did
    // not.
    EXPECT_EQ (trash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Nothing to move, or no names: done at once.
    EXPECT_TRUE (trashPlugins (folder, bundleNames));
    EXPECT_TRUE (trashPlugins (folder, {}));
}

TEST (TrashPlugins, AFailingMoveBringsTheDialogBackAfterEveryOkUntilItSucceeds)
{
    const auto folder = effectsFolderForVersion (6);
    makeBundle (folder, "FFGLCorvadine");
    makeBundle (folder, "FFGLCorvadineTestCard");
    const auto elsewhere = test::testHome().getChildFile ("moved");
    ASSERT_TRUE (elsewhere.createDirectory());

    juce::StringArray calls;
    int refusals = 2;
    // Stands in for the trash move. The test card is refused while refusals-- > 0, which holds for
    // 2 and 1, so the third try moves it.
    Trash::ScopedMover mover ([&] (const juce::File& item)
    {
        calls.add (item.getFileName());

        if (item.getFileName() == "FFGLCorvadineTestCard.bundle" && refusals-- > 0)
            return false;

        return item.moveFileTo (elsewhere.getChildFile (item.getFileName()));
    });

    DialogAnswerer answerer ([] (int) { return juce::String ("OK"); });
    EXPECT_TRUE (trashPlugins (folder, bundleNames));

    ASSERT_EQ (answerer.seen.size(), 2);

    for (const auto& seen : answerer.seen)
    {
        EXPECT_EQ (seen.title, "Can't update plugins");
        EXPECT_EQ (seen.message, trashMessage);
        EXPECT_EQ (seen.buttons, juce::StringArray ({ "OK", "Skip update" }));
    }

    // Every pass starts again from the first name; what has moved is gone.
    EXPECT_EQ (calls, juce::StringArray ({ "FFGLCorvadine.bundle", "FFGLCorvadineTestCard.bundle",
                                           "FFGLCorvadineTestCard.bundle", "FFGLCorvadineTestCard.bundle" }));
    EXPECT_FALSE (folder.getChildFile ("FFGLCorvadineTestCard.bundle").exists());
    EXPECT_TRUE (elsewhere.getChildFile ("FFGLCorvadineTestCard.bundle/Contents/Info.plist").existsAsFile());
}

TEST (TrashPlugins, TheSecondButtonGivesUpAndLeavesTheBundleInPlace)
{
    const auto folder = pluginBundleFolderForVersion (7);
    makeBundle (folder, "FFGLCorvadine");
    makeBundle (folder, "FFGLCorvadineTestCard");

    int moves = 0;
    // Every move fails, so each pass tries both bundles and shows a dialog.
    Trash::ScopedMover mover ([&] (const juce::File&) { ++moves; return false; });

    {
        DialogAnswerer answerer ([] (int n) { return juce::String (n < 2 ? "OK" : "Skip update"); });
        EXPECT_FALSE (trashPlugins (folder, bundleNames));
        EXPECT_EQ (answerer.seen.size(), 3);
        // OK, OK, then Skip makes three passes of two moves each: 6.
        EXPECT_EQ (moves, 6);
    }

    // A dialog that ends without a press of "OK" does not come back either.
    DialogAnswerer closer ([] (int) { return juce::String(); });
    EXPECT_FALSE (trashPlugins (folder, bundleNames));
    EXPECT_EQ (closer.seen.size(), 1);
    // The closed dialog ends after one more pass of two moves, 8 in all; both bundles stay and no
    // dialog message is left behind.
    EXPECT_EQ (moves, 8);
    EXPECT_TRUE (folder.getChildFile ("FFGLCorvadine.bundle/Contents/Info.plist").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("FFGLCorvadineTestCard.bundle/Contents/Info.plist").existsAsFile());
    EXPECT_TRUE (DialogManager::getInstance().getCurrentMessage().isEmpty());
}

TEST (TrashPlugins, GivesUpWithoutLoopingWhenItsDialogIsAlreadyOnScreen)
{
    const auto folder = effectsFolderForVersion (6);
    makeBundle (folder, "FFGLCorvadine");

    int moves = 0;
    Trash::ScopedMover mover ([&] (const juce::File&) { ++moves; return false; });
    bool nestedResult = true;

    // A timer firing while the first dialog waits runs the update again.
    DialogAnswerer answerer ([&] (int) { nestedResult = trashPlugins (folder, bundleNames); return juce::String ("Skip update"); });

    EXPECT_FALSE (trashPlugins (folder, bundleNames));
    EXPECT_FALSE (nestedResult);
    EXPECT_EQ (answerer.seen.size(), 1);
    EXPECT_EQ (moves, 2);
}

TEST (TrashPlugins, AnUpdateOfVersion7TrashesTheOldBundlesInMacV7BeforeUnpackingOverThem)
{
    const auto effects = effectsFolderForVersion (7);
    ASSERT_TRUE (unzipPlugins (7, effects, false).wasOk());
    const auto oldPlist = effects.getChildFile ("MacV7/FFGLCorvadine.bundle/Contents/Info.plist");
    test::writeTextFile (oldPlist, "old version");
    // A file that the new archive does not contain; only trashing the whole old bundle removes it.
    test::writeTextFile (oldPlist.getSiblingFile ("Resources/dropped-in-the-new-version"), "old");

    // Trashing targets the MacV7 bundle folder, and the trash keeps the bundle names without
    // MacV7.
    ASSERT_TRUE (trashPlugins (pluginBundleFolderForVersion (7), bundleNames));
    ASSERT_TRUE (unzipPlugins (7, effects, true).wasOk());

    // The overwriting unpack after the trash leaves exactly the archive's content, and the old
    // bundle's Info.plist survives only in the trash.
    expectWholeArchive (archives[1], effects);
    EXPECT_FALSE (oldPlist.getSiblingFile ("Resources").exists());
    const auto trash = test::testHome().getChildFile (".local/share/Trash/files");
    EXPECT_EQ (trash.getChildFile ("FFGLCorvadine.bundle/Contents/Info.plist").loadFileAsString(), "old version");
    EXPECT_TRUE (trash.getChildFile ("FFGLCorvadineTestCard.bundle/Contents/Info.plist").existsAsFile());
    EXPECT_FALSE (pluginsAreMissing (7, pluginNames));
}
