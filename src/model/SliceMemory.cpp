/*
 * Keeps the placements of slices that left the host's setup as a list, oldest first, with an id
 * index (byId) rebuilt after every change. update is the one place the list changes, and readFrom
 * feeds the entries it reads through it. version grows with each change, so storeInto rewrites
 * "departedSlices" only when the list moved since the last store or read. A merge on another
 * thread starts its own memory with startingFrom, updates it, may build its subtree ahead with
 * makeTree, and the model's memory then takes it over, reusing that subtree when it was made for
 * the latest update.
 */
#include "model/SliceMemory.h"

#include "model/DocumentFormat.h"
#include "model/Ids.h"

namespace corvadine
{
juce::ValueTree SliceMemory::Entry::position() const
{
    juce::ValueTree tree (ids::position);
    tree.setProperty (ids::transform, transform, nullptr);
    tree.setProperty (ids::finalRotation, finalRotation, nullptr);
    return tree;
}

bool SliceMemory::Entry::operator== (const Entry& other) const
{
    return uniqueId == other.uniqueId && name == other.name && transform == other.transform
        && finalRotation == other.finalRotation;
}

SliceMemory::Entry SliceMemory::entryOf (juce::int64 uniqueId, const juce::String& name, const juce::ValueTree& position)
{
    return { uniqueId, name, position[ids::transform], position[ids::finalRotation] };
}

const SliceMemory::Entry* SliceMemory::find (juce::int64 uniqueId) const
{
    const auto found = byId.find (uniqueId);
    return found != byId.end() ? &entries[found->second] : nullptr;
}

void SliceMemory::update (std::vector<Entry> departed, const std::vector<juce::int64>& back)
{
    // With nothing departing and nothing to remove, the entries and the version stay as they are.
    if (departed.empty() && (entries.empty() || back.empty()))
        return;

    const std::unordered_set<juce::int64> present (back.begin(), back.end());
    std::unordered_set<juce::int64> leaving;

    for (const auto& entry : departed)
        leaving.insert (entry.uniqueId);

    std::vector<Entry> kept;
    kept.reserve (entries.size() + departed.size());

    // Entries whose slice is back, or departs again, are dropped here; a departing one is appended
    // below, so it moves to the newest end.
    for (auto& entry : entries)
        if (present.count (entry.uniqueId) == 0 && leaving.count (entry.uniqueId) == 0)
            kept.push_back (std::move (entry));

    // Of several departures of one id, the last one counts.
    std::unordered_map<juce::int64, size_t> lastOf;

    for (size_t i = 0; i < departed.size(); ++i)
        lastOf[departed[i].uniqueId] = i;

    // Example: departing ids [5, 7, 5] give lastOf {5: 2, 7: 1}, so 7 and then the second 5 are
    // appended.
    for (size_t i = 0; i < departed.size(); ++i)
        if (lastOf[departed[i].uniqueId] == i)
            kept.push_back (std::move (departed[i]));

    // The oldest go from the front: 16390 kept entries become the last 16384.
    if (kept.size() > capacity)
        kept.erase (kept.begin(), kept.end() - (std::ptrdiff_t) capacity);

    // Any departure counts as a change, even one equal to the entry it replaces; otherwise only a
    // drop in size shows one.
    const bool changed = kept.size() != entries.size() || ! departed.empty();
    entries = std::move (kept);
    reindex();

    if (changed)
        ++version;
}

SliceMemory SliceMemory::startingFrom (std::vector<Entry> entries)
{
    SliceMemory memory;
    memory.entries = std::move (entries);
    memory.reindex();
    return memory;
}

void SliceMemory::makeTree()
{
    tree = toValueTree();
    treeVersion = version;
}

void SliceMemory::takeOver (SliceMemory&& updated)
{
    // startingFrom leaves version at 0 and only a changing update raises it, so an unchanged merge
    // memory leaves this one as it is.
    if (updated.version == 0)
        return;

    // The subtree made ahead is kept only if no update came after makeTree; it is renumbered to
    // the new version so that storeInto can still recognise it.
    const bool withTree = updated.tree.isValid() && updated.treeVersion == updated.version;
    entries = std::move (updated.entries);
    byId = std::move (updated.byId);
    ++version;
    tree = withTree ? std::move (updated.tree) : juce::ValueTree();
    treeVersion = withTree ? version : 0;
}

std::vector<juce::int64> SliceMemory::ids() const
{
    std::vector<juce::int64> result;
    result.reserve (entries.size());

    for (const auto& entry : entries)
        result.push_back (entry.uniqueId);

    return result;
}

juce::ValueTree SliceMemory::toValueTree() const
{
    juce::ValueTree tree (ids::departedSlices);

    for (const auto& entry : entries)
    {
        juce::ValueTree slice (ids::slice);
        slice.setProperty (ids::name, entry.name, nullptr);
        slice.setProperty (ids::uniqueId, entry.uniqueId, nullptr);
        slice.appendChild (entry.position(), nullptr);
        tree.appendChild (slice, nullptr);
    }

    return tree;
}

void SliceMemory::readFrom (const juce::ValueTree& departedSlices)
{
    std::vector<Entry> read;

    for (const auto& slice : departedSlices)
    {
        const auto position = slice.getChildWithName (ids::position);
        const auto uniqueId = readInt64 (slice, ids::uniqueId);

        // Children of another type, without a "position" or with id 0 are skipped.
        if (! slice.hasType (ids::slice) || ! position.isValid() || uniqueId == 0)
            continue;

        read.push_back (entryOf (uniqueId, readString (slice, ids::name), position));
    }

    entries.clear();
    // Going through update with no ids back keeps the last entry of each id and the capacity;
    // setting storedVersion afterwards stops a document that was just read from being written
    // again.
    update (std::move (read), {});
    storedVersion = version;
}

void SliceMemory::storeInto (juce::ValueTree& document)
{
    if (storedVersion == version)
        return;

    storedVersion = version;
    const auto old = document.getChildWithName (ids::departedSlices);

    if (entries.empty())
    {
        document.removeChild (old, nullptr);
        return;
    }

    // In the place of the one it replaces; a new one before the screens,
    // which every store puts last with the host link and the looks.
    const auto at = old.isValid() ? document.indexOf (old) : document.indexOf (document.getChildWithName (ids::arenaScreens));
    document.removeChild (old, nullptr);
    // The subtree from makeTree is used only while it matches the current version; otherwise a new
    // one is built.
    document.addChild (tree.isValid() && treeVersion == version ? tree : toValueTree(), at, nullptr);
}

void SliceMemory::reindex()
{
    byId.clear();
    byId.reserve (entries.size());

    // When an id appears more than once (possible through startingFrom), the later entry
    // overwrites the earlier one, so find returns the last.
    for (size_t i = 0; i < entries.size(); ++i)
        byId[entries[i].uniqueId] = i;
}
} // namespace corvadine
