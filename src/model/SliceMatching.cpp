#include "model/SliceMatching.h"

#include <cstring>

namespace corvadine
{
namespace
{
using Points = juce::Array<juce::Point<float>>;

bool identical (const Points& a, const Points& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (! (a.getReference (i).x == b.getReference (i).x && a.getReference (i).y == b.getReference (i).y))
            return false;

    return true;
}

std::uint64_t mix (std::uint64_t seed, std::uint64_t value)
{
    value *= 0x9e3779b97f4a7c15ull;
    value ^= value >> 29;
    return (seed ^ value) * 0xbf58476d1ce4e5b9ull + 0x94d049bb133111ebull;
}

// Equal lists hash equally: 0 and -0 compare equal, so both hash as 0.
std::uint64_t hashOf (const Points& points)
{
    const auto bitsOf = [] (float value)
    {
        std::uint32_t bits = 0;

        if (value != 0.0f)
            std::memcpy (&bits, &value, sizeof (bits));

        return (std::uint64_t) bits;
    };

    auto seed = (std::uint64_t) points.size();

    for (auto& p : points)
        seed = mix (seed, bitsOf (p.x) << 32 | bitsOf (p.y));

    return seed;
}

std::uint64_t hashOf (juce::int64 id)
{
    return mix (0, (std::uint64_t) id);
}

std::uint64_t hashOf (const juce::String& text)
{
    return mix (1, (std::uint64_t) text.hash());
}

// A table from keys to small numbers in one block of memory, found by
// probing: thousands of slices are matched at every relink, and a node for
// each of them (several tables of them) cost more than the matching itself.
// `Key (n)` gives the key of entry n, which the table holds by number only.
template <typename KeyOf>
class EntryTable
{
public:
    EntryTable (size_t expected, KeyOf keyOfEntry) : keyOf (std::move (keyOfEntry))
    {
        size_t capacity = 16;

        while (capacity < expected * 2)
            capacity *= 2;

        slots.assign (capacity, { 0, -1 });
        mask = capacity - 1;
    }

    // The entry whose key equals the one given, or -1.
    template <typename Key>
    int find (const Key& key, std::uint64_t hash) const
    {
        for (auto at = (size_t) hash & mask;; at = (at + 1) & mask)
        {
            const auto& slot = slots[at];

            if (slot.second < 0)
                return -1;

            if (slot.first == hash && keyOf (slot.second) == key)
                return slot.second;
        }
    }

    // Makes `entry` the one found for its key (replacing an equal one).
    template <typename Key>
    void put (const Key& key, std::uint64_t hash, int entry)
    {
        for (auto at = (size_t) hash & mask;; at = (at + 1) & mask)
        {
            auto& slot = slots[at];

            if (slot.second < 0 || (slot.first == hash && keyOf (slot.second) == key))
            {
                slot = { hash, entry };
                return;
            }
        }
    }

private:
    KeyOf keyOf;
    std::vector<std::pair<std::uint64_t, int>> slots;
    size_t mask = 0;
};

template <typename KeyOf>
EntryTable<KeyOf> makeTable (size_t expected, KeyOf keyOf)
{
    return EntryTable<KeyOf> (expected, std::move (keyOf));
}

// Compares point lists the way the passes compare them.
struct SamePoints
{
    const Points& points;
    bool operator== (const Points& other) const { return identical (points, other); }
};

// The slices' point lists sorted into groups of identical lists: each list
// is compared only with the first list of each group whose hash it shares.
class PointListIndex
{
public:
    PointListIndex (const std::vector<SliceIdentity>& slices, Points SliceIdentity::*member)
        : lists (slices.size()),
          table ((size_t) slices.size(), GroupKey { this })
    {
        groupOf.reserve (slices.size());

        for (size_t i = 0; i < slices.size(); ++i)
        {
            const auto& points = slices[i].*member;
            lists[i] = &points;
            const auto hash = hashOf (points);
            auto group = table.find (SamePoints { points }, hash);

            if (group < 0)
            {
                group = (int) groups.size();
                groups.push_back ({ (int) i, (int) i, 0 });
                table.put (SamePoints { points }, hash, group);
            }

            auto& entry = groups[(size_t) group];
            entry.last = (int) i;
            ++entry.size;
            groupOf.push_back (group);
        }
    }

    // The last slice whose list is identical to the given one, or -1.
    int lastIdentical (const Points& points) const
    {
        const auto group = table.find (SamePoints { points }, hashOf (points));
        return group < 0 ? -1 : groups[(size_t) group].last;
    }

    // Whether no other slice has a list identical to that of the one at `position`.
    bool isUnique (int position) const
    {
        return groups[(size_t) groupOf[(size_t) position]].size == 1;
    }

private:
    struct Group
    {
        int first, last, size;
    };

    // A group's key is the list of its first slice.
    struct GroupKey
    {
        const PointListIndex* index;

        struct Key
        {
            const Points& points;
            bool operator== (const SamePoints& other) const { return identical (points, other.points); }
        };

        Key operator() (int group) const { return { *index->lists[(size_t) index->groups[(size_t) group].first] }; }
    };

    std::vector<const Points*> lists;
    std::vector<Group> groups;
    std::vector<int> groupOf;
    EntryTable<GroupKey> table;
};
} // namespace

std::vector<int> matchSlices (const std::vector<SliceIdentity>& saved, const std::vector<SliceIdentity>& fresh)
{
    // Later slices replace earlier ones of the same id: the last one is found.
    auto savedById = makeTable (saved.size(), [&saved] (int i) { return saved[(size_t) i].uniqueId; });

    for (int i = 0; i < (int) saved.size(); ++i)
        savedById.put (saved[(size_t) i].uniqueId, hashOf (saved[(size_t) i].uniqueId), i);

    // The host keeps its ids, so a relink usually finds every slice by id;
    // the look-ups by name and by points are built only when one is left.
    std::vector<int> matches (fresh.size(), -1);
    bool allFound = true;

    for (size_t i = 0; i < fresh.size(); ++i)
    {
        const auto id = fresh[i].uniqueId;
        matches[i] = savedById.find (id, hashOf (id));
        allFound = allFound && matches[i] >= 0;
    }

    if (allFound)
        return matches;

    auto savedByName = makeTable (saved.size(), [&saved] (int i) -> const juce::String& { return saved[(size_t) i].name; });

    for (int i = 0; i < (int) saved.size(); ++i)
        savedByName.put (saved[(size_t) i].name, hashOf (saved[(size_t) i].name), i);

    // How many new slices have each name: the first of them stands for the name.
    std::vector<int> nameCounts (fresh.size(), 0);
    std::vector<int> firstWithName (fresh.size(), -1);

    {
        auto freshByName = makeTable (fresh.size(), [&fresh] (int i) -> const juce::String& { return fresh[(size_t) i].name; });

        for (int i = 0; i < (int) fresh.size(); ++i)
        {
            const auto& name = fresh[(size_t) i].name;
            const auto hash = hashOf (name);
            auto first = freshByName.find (name, hash);

            if (first < 0)
            {
                first = i;
                freshByName.put (name, hash, i);
            }

            firstWithName[(size_t) i] = first;
            ++nameCounts[(size_t) first];
        }
    }

    const PointListIndex savedInputs (saved, &SliceIdentity::inputPoints);
    const PointListIndex savedOutputs (saved, &SliceIdentity::outputPoints);
    const PointListIndex freshInputs (fresh, &SliceIdentity::inputPoints);
    const PointListIndex freshOutputs (fresh, &SliceIdentity::outputPoints);

    for (int i = 0; i < (int) fresh.size(); ++i)
    {
        const auto& slice = fresh[(size_t) i];
        auto& match = matches[(size_t) i];

        if (match < 0 && nameCounts[(size_t) firstWithName[(size_t) i]] == 1)
            match = savedByName.find (slice.name, hashOf (slice.name));

        if (match < 0 && freshInputs.isUnique (i))
            match = savedInputs.lastIdentical (slice.inputPoints);

        if (match < 0 && freshOutputs.isUnique (i))
            match = savedOutputs.lastIdentical (slice.outputPoints);
    }

    return matches;
}
} // namespace corvadine
