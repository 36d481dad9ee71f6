/*
 * Tests SliceMemory, which keeps the last placement of slices that have left and drops them when
 * they return. It reads and writes itself as a departedSlices subtree. update takes the departed
 * entries and the ids that are back, and bumps a version only when something changed. storeInto
 * puts the subtree into a document only when that version has moved.
 */
#include "model/SliceMemory.h"

#include "model/Ids.h"

#include <gtest/gtest.h>

using namespace corvadine;

namespace
{
SliceMemory::Entry entry (juce::int64 id, const juce::String& name = {})
{
    // Gives each entry a distinct name and a position text that varies with the id, so round trips
    // can tell entries apart.
    return { id, name.isEmpty() ? "slice " + juce::String (id) : name, "1,0," + juce::String (id) + ",0,1,0", 0.0 };
}

std::vector<juce::int64> idsOf (const SliceMemory& memory)
{
    return memory.ids();
}
} // namespace

TEST (SliceMemory, KeepsTheLatestDepartureOfEachSliceUntilItIsBackAndStaysBounded)
{
    SliceMemory memory;
    memory.update ({ entry (1), entry (2), entry (3) }, {});
    EXPECT_EQ (idsOf (memory), (std::vector<juce::int64> { 1, 2, 3 }));

    // 2 is back; 1 leaves again (newest last, its latest placement kept);
    // of two departures of one id the last counts.
    const auto version = memory.getVersion();
    // Worked case: 2 returns and goes. 1 leaves again and moves to the end with its new name. 4
    // appears twice and only its last entry, named second, stays, which gives 3, 1, 4.
    memory.update ({ entry (1, "again"), entry (4, "first"), entry (4, "second") }, { 2 });
    EXPECT_EQ (idsOf (memory), (std::vector<juce::int64> { 3, 1, 4 }));
    EXPECT_EQ (memory.find (1)->name, "again");
    EXPECT_EQ (memory.find (4)->name, "second");
    EXPECT_EQ (memory.find (2), nullptr);
    EXPECT_GT (memory.getVersion(), version);

    // Nothing left and nothing back: unchanged.
    const auto unchanged = memory.getVersion();
    // An id that is not held coming back, with nothing leaving, must not change the version.
    memory.update ({}, { 99 });
    EXPECT_EQ (memory.getVersion(), unchanged);

    // Beyond the capacity the oldest departures go.
    std::vector<SliceMemory::Entry> many;
    for (juce::int64 id = 1000; id < 1000 + (juce::int64) SliceMemory::capacity; ++id)
        many.push_back (entry (id));

    // capacity new departures push out every older one, so 3 goes and the size stays at capacity.
    memory.update (std::move (many), {});
    EXPECT_EQ (memory.size(), SliceMemory::capacity);
    EXPECT_EQ (memory.find (3), nullptr);
    EXPECT_NE (memory.find (1000), nullptr);
}

TEST (SliceMemory, ReadsBackWhatItWritesAndSkipsWhatIsNoRememberedSlice)
{
    const auto accented = juce::String::fromUTF8 ("N\xc3\xa9gative");
    SliceMemory memory;
    memory.update ({ entry (5, "Nose"), entry (-6, accented) }, {});
    auto tree = memory.toValueTree();
    EXPECT_EQ (tree.getType(), ids::departedSlices);

    // A hand-edited or damaged file: no position, no id, another type.
    tree.appendChild (juce::ValueTree (ids::slice, { { ids::uniqueId, 8 } }), nullptr);
    juce::ValueTree withoutId (ids::slice, { { ids::name, "no id" } });
    withoutId.appendChild (entry (9).position(), nullptr);
    tree.appendChild (withoutId, nullptr);
    tree.appendChild (juce::ValueTree ("other", { { ids::uniqueId, 10 } }), nullptr);

    SliceMemory read;
    read.readFrom (tree);
    EXPECT_EQ (idsOf (read), (std::vector<juce::int64> { 5, -6 }));
    EXPECT_EQ (read.find (-6)->name, accented);
    // The written form of what was read equals the original's, so the skipped children leave no
    // trace.
    EXPECT_EQ (read.toValueTree().toXmlString(), memory.toValueTree().toXmlString());

    // Reading nothing is an empty memory.
    read.readFrom ({});
    EXPECT_TRUE (read.isEmpty());
}

TEST (SliceMemory, IsStoredIntoTheDocumentOnlyWhenItChanged)
{
    juce::ValueTree document (ids::Corvadine);
    document.appendChild (juce::ValueTree (ids::bgImage), nullptr);
    document.appendChild (juce::ValueTree (ids::arenaScreens), nullptr);
    document.appendChild (juce::ValueTree (ids::looks), nullptr);

    // A memory that never held anything writes nothing.
    SliceMemory memory;
    memory.storeInto (document);
    EXPECT_FALSE (document.getChildWithName (ids::departedSlices).isValid());

    // A new one stands before the screens; a changed one where it was.
    memory.update ({ entry (1) }, {});
    memory.storeInto (document);
    // Index 1 lies after the background image and before the screens.
    EXPECT_EQ (document.indexOf (document.getChildWithName (ids::departedSlices)), 1);

    document.appendChild (document.getChildWithName (ids::arenaScreens).createCopy(), nullptr);
    document.removeChild (document.getChildWithName (ids::arenaScreens), nullptr);
    const auto stored = document.getChildWithName (ids::departedSlices);
    memory.storeInto (document);
    // ValueTree equality compares the underlying object, so this proves the stored subtree was not
    // replaced after the screens moved.
    EXPECT_TRUE (document.getChildWithName (ids::departedSlices) == stored) << "unchanged: not written again";

    memory.update ({ entry (2) }, {});
    memory.storeInto (document);
    // A changed memory replaces its subtree in place, still at index 1, now holding both ids.
    EXPECT_EQ (document.indexOf (document.getChildWithName (ids::departedSlices)), 1);
    EXPECT_EQ (document.getChildWithName (ids::departedSlices).getNumChildren(), 2);

    // Every slice back: the subtree goes.
    memory.update ({}, { 1, 2 });
    memory.storeInto (document);
    EXPECT_FALSE (document.getChildWithName (ids::departedSlices).isValid());
}
