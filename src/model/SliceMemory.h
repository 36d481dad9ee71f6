#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvadine
{
// The placements of slices that left the host's setup in a relink (another
// preset chosen in the host, a slice deleted there), so that when the same
// slices come back (the preset chosen again, the deletion undone) they stand
// where the user had put them. Kept in the document as "departedSlices",
// where the plug-ins never look, and bounded: the most recent departures are
// kept, up to `capacity` slices.
//
// A slice is known by its uniqueId. Message thread only.
class SliceMemory
{
public:
    // Plain values, so that a merge made on another thread may hold a copy.
    struct Entry
    {
        juce::int64 uniqueId = 0;
        juce::String name;
        // The slice's "position" as the document held it when it left: its
        // "transform" and "finalRotation" values.
        juce::var transform, finalRotation;

        // That "position" subtree.
        juce::ValueTree position() const;
        bool operator== (const Entry& other) const;
    };

    // The entry of a slice leaving with this "position" subtree.
    static Entry entryOf (juce::int64 uniqueId, const juce::String& name, const juce::ValueTree& position);

    static constexpr size_t capacity = 16384;

    // The entry of the slice, or nullptr.
    const Entry* find (juce::int64 uniqueId) const;

    // After a relink: the slices of these ids are back (in the new setup),
    // and `departed` are away, each replacing an older entry of the same id,
    // the newest last; beyond the capacity the oldest go.
    void update (std::vector<Entry> departed, const std::vector<juce::int64>& back);

    bool isEmpty() const noexcept { return entries.empty(); }
    size_t size() const noexcept { return entries.size(); }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // The ids remembered, oldest first.
    std::vector<juce::int64> ids() const;

    // Grows with every change.
    std::uint64_t getVersion() const noexcept { return version; }

    // A memory that starts from these entries (unchanged until updated), for
    // a merge made ahead of time on any thread to update as the model's
    // memory will be, and make its subtree (makeTree); the model then takes
    // it over.
    static SliceMemory startingFrom (std::vector<Entry> entries);
    void makeTree();

    // Takes over the memory such a merge made, when its update changed it.
    void takeOver (SliceMemory&& updated);

    // The "departedSlices" subtree, and back. Reading keeps the entries
    // with a "position" and a non-zero id, at most `capacity`, the last of
    // each id.
    juce::ValueTree toValueTree() const;
    void readFrom (const juce::ValueTree& departedSlices);

    // Stores the subtree into the document when the memory changed since it
    // was last stored or read: replaced, or removed when the memory is empty
    // (a document that never had one gets none).
    void storeInto (juce::ValueTree& document);

private:
    void reindex();

    std::vector<Entry> entries;
    std::unordered_map<juce::int64, size_t> byId;
    std::uint64_t version = 0;
    std::uint64_t storedVersion = 0;
    // The subtree made ahead, for the version it was made for.
    juce::ValueTree tree;
    std::uint64_t treeVersion = 0;
};
} // namespace corvadine
