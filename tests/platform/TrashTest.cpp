/*
 * Checks that a move to the Trash places a bundle folder under the test HOME's Trash, with files/
 * holding the item and info/ a matching .trashinfo. It also checks that a name already present
 * there is made unique and that a missing item is reported as not moved. The last test checks that
 * scoped movers stand in for the real move while they live, the innermost one deciding.
 */
#include "platform/Trash.h"
#include "support/host/HostFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvadine;
using test::makeBundle;

// GLib reads HOME once per process; CTest gives every test a process (and a
// temporary HOME) of its own, so each test sees its own, fresh Trash.
namespace
{
// Where the Trash of the test's HOME lies; nothing here creates it, so a first move must make it.
juce::File trashFolder()
{
    return test::testHome().getChildFile (".local/share/Trash");
}

} // namespace

TEST (Trash, MovesAWholeBundleFolderIntoANewTrashWithItsTrashInfo)
{
    const auto effects = test::documentsFolder().getChildFile ("Resolume Arena 6/Extra Effects");
    const auto bundle = makeBundle (effects, "FFGLCorvadine", "first");
    // The Trash is absent at the start, so this test also checks that the move creates files/ and
    // info/ on its own.
    ASSERT_FALSE (trashFolder().exists());

    ASSERT_TRUE (Trash::moveToTrash (bundle));

    EXPECT_FALSE (bundle.exists());
    // Only the bundle goes; the folder that held it stays.
    EXPECT_TRUE (effects.isDirectory());
    const auto trashed = trashFolder().getChildFile ("files/FFGLCorvadine.bundle");
    EXPECT_EQ (trashed.getChildFile ("Contents/Info.plist").loadFileAsString(), "first");
    EXPECT_TRUE (trashed.getChildFile ("Contents/MacOS/FFGLCorvadine").existsAsFile());

    const auto info = trashFolder().getChildFile ("info/FFGLCorvadine.bundle.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]")) << info;
    // The path is written URI-escaped: here only its spaces need it.
    EXPECT_TRUE (info.contains ("Path=" + bundle.getFullPathName().replace (" ", "%20") + "\n")) << info;
    EXPECT_TRUE (info.contains ("DeletionDate=")) << info;
}

TEST (Trash, ANameAlreadyInTheTrashGetsAUniqueOneAndBothCanBePutBack)
{
    const auto effects = test::documentsFolder().getChildFile ("Resolume Arena/Extra Effects");

    ASSERT_TRUE (Trash::moveToTrash (makeBundle (effects, "FFGLCorvadine", "first")));
    // Same bundle name twice: the second move must not overwrite the first in files/.
    ASSERT_TRUE (Trash::moveToTrash (makeBundle (effects, "FFGLCorvadine", "second")));

    auto files = trashFolder().getChildFile ("files").findChildFiles (juce::File::findDirectories, false);
    auto infos = trashFolder().getChildFile ("info").findChildFiles (juce::File::findFiles, false, "*.trashinfo");
    // Two folders and two info files show that neither move replaced the other.
    ASSERT_EQ (files.size(), 2);
    ASSERT_EQ (infos.size(), 2);

    juce::StringArray markers;

    for (auto& trashed : files)
    {
        markers.add (trashed.getChildFile ("Contents/Info.plist").loadFileAsString());
        // Each trashed folder, renamed or not, has an info file named after it plus .trashinfo,
        // which is what lets both be put back.
        EXPECT_TRUE (trashFolder().getChildFile ("info/" + trashed.getFileName() + ".trashinfo").existsAsFile());
    }

    // Sorting makes the check independent of which move got the changed name and of the order the
    // folder listing returned.
    markers.sort (false);
    EXPECT_EQ (markers, juce::StringArray ({ "first", "second" }));
}

TEST (Trash, AMissingItemIsReportedAsNotMoved)
{
    // A path that does not exist gives false rather than success.
    EXPECT_FALSE (Trash::moveToTrash (test::testHome().getChildFile ("nothing.bundle")));
}

TEST (Trash, AScopedMoverTakesOverUntilItEndsAndTheyNest)
{
    const auto file = test::testHome().getChildFile ("plug.bundle");
    test::writeTextFile (file, "x");
    juce::StringArray calls;

    {
        Trash::ScopedMover refuse ([&] (const juce::File& f) { calls.add ("refuse " + f.getFileName()); return false; });

        {
            // Movers nest: the innermost live one decides, and its return value is what
            // moveToTrash returns.
            Trash::ScopedMover accept ([&] (const juce::File& f) { calls.add ("accept " + f.getFileName()); return true; });
            EXPECT_TRUE (Trash::moveToTrash (file));
        }

        // With accept gone, refuse is in charge again; it returns false and the file stays.
        EXPECT_FALSE (Trash::moveToTrash (file));
    }

    EXPECT_EQ (calls, juce::StringArray ({ "accept plug.bundle", "refuse plug.bundle" }));
    // Neither mover touched the file; each only recorded its call.
    EXPECT_TRUE (file.existsAsFile());

    // With no mover left, the real Trash is used again and the file goes.
    EXPECT_TRUE (Trash::moveToTrash (file));
    EXPECT_FALSE (file.exists());
}
