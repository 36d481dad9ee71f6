// StageModel: the store in place. Only what differs from the subtree the
// model stored last is changed in the document (storeLooksTree,
// storeArenaScreensTree and its store in parts).
#include "model/StageModel.h"

#include "model/Ids.h"
#include "model/StageModelInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvadine
{
using namespace detail;

namespace
{
// Whether two values are the same down to the bit: a double -0 and 0 are
// equal numbers but different text in the file.
bool sameValue (const juce::var& a, const juce::var& b)
{
    if (a.isDouble() || b.isDouble())
    {
        if (! (a.isDouble() && b.isDouble()))
            return false;

        const auto x = (double) a, y = (double) b;
        return std::memcmp (&x, &y, sizeof (double)) == 0;
    }

    return a.equalsWithSameType (b);
}

bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0);
}

// The same properties in the same order with the same values.
bool sameProperties (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getNumProperties() != b.getNumProperties())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (name != b.getPropertyName (i) || ! sameValue (a.getProperty (name), b.getProperty (name)))
            return false;
    }

    return true;
}

// The same text in the file: type, properties and children, all in order.
bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || ! sameProperties (a, b) || a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! sameTree (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}

// Sets a node's one numeric property to the value. JUCE keeps a value it
// finds equal, so a -0 replacing a 0 (or the other way round) goes in anew.
template <typename Number>
void setNumber (juce::ValueTree& node, const juce::Identifier& name, Number value)
{
    const juce::var newValue (value);

    if (const auto* old = node.getPropertyPointer (name); old != nullptr && ! sameValue (*old, newValue) && *old == newValue)
        node.removeProperty (name, nullptr);

    node.setProperty (name, newValue, nullptr);
}

// A list of "slice" {"uniqueId"} children brought to the ids.
void patchIdList (juce::ValueTree& list, const std::vector<juce::int64>& oldIds, const std::vector<juce::int64>& newIds)
{
    const auto common = std::min (oldIds.size(), newIds.size());

    for (size_t i = 0; i < common; ++i)
        if (oldIds[i] != newIds[i])
        {
            auto child = list.getChild ((int) i);
            child.setProperty (ids::uniqueId, newIds[i], nullptr);
        }

    for (auto i = oldIds.size(); i > common; --i)
        list.removeChild ((int) i - 1, nullptr);

    for (auto i = common; i < newIds.size(); ++i)
        list.appendChild (juce::ValueTree (ids::slice, { { ids::uniqueId, newIds[i] } }), nullptr);
}

// Two lists whose elements match pairwise: the common start and the common
// end, so that a removal or an addition anywhere leaves every other element
// with its counterpart.
template <typename Old, typename New, typename Matches>
std::pair<size_t, size_t> commonEnds (const std::vector<Old>& before, const std::vector<New>& after, Matches&& matches)
{
    const auto shorter = std::min (before.size(), after.size());
    size_t head = 0;

    while (head < shorter && matches (before[head], after[head]))
        ++head;

    size_t tail = 0;

    while (tail < shorter - head && matches (before[before.size() - 1 - tail], after[after.size() - 1 - tail]))
        ++tail;

    return { head, tail };
}

bool sameShape (const StoredVertices& stored, const LookVertices& values)
{
    return stored.values.uniqueId == values.uniqueId
        && stored.values.values.size() == values.values.size()
        && stored.values.indices.size() == values.indices.size();
}

// A "vertices" node of the same shape brought to the new numbers.
void patchVertices (StoredVertices& stored, LookVertices&& values)
{
    auto& node = stored.node;
    const auto& before = stored.values;

    if (! sameFloats (before.values, values.values))
        for (size_t i = 0; i < values.values.size(); ++i)
            if (! sameBits (before.values[i], values.values[i]))
            {
                auto child = node.getChild ((int) i);
                setNumber (child, ids::value, (double) values.values[i]);
            }

    const auto firstIndex = (int) values.values.size();

    for (size_t i = 0; i < values.indices.size(); ++i)
        if (before.indices[i] != values.indices[i])
        {
            auto child = node.getChild (firstIndex + (int) i);
            child.setProperty (ids::value, values.indices[i], nullptr);
        }

    stored.values = std::move (values);
}

// Whether the focal's node still starts with the header the focal writes
// now: its own properties, then "position" and "excluded".
bool patchFocalHeader (StoredFocal& stored, const juce::ValueTree& header)
{
    if (header.getNumChildren() != stored.headerChildren)
        return false;

    if (! sameProperties (stored.node, header))
    {
        // The focal's properties are a text and four integers, always set in
        // the same order: only their values change.
        if (stored.node.getNumProperties() != header.getNumProperties())
            return false;

        for (int i = 0; i < header.getNumProperties(); ++i)
            if (stored.node.getPropertyName (i) != header.getPropertyName (i))
                return false;

        for (int i = 0; i < header.getNumProperties(); ++i)
        {
            const auto name = header.getPropertyName (i);
            const auto& value = header.getProperty (name);

            if (value.isDouble())
                return false;

            stored.node.setProperty (name, value, nullptr);
        }
    }

    for (int i = 0; i < stored.headerChildren; ++i)
    {
        const auto wanted = header.getChild (i);

        if (! sameTree (stored.node.getChild (i), wanted))
        {
            stored.node.removeChild (i, nullptr);
            stored.node.addChild (wanted.createCopy(), i, nullptr);
        }
    }

    return true;
}

void patchFocal (StoredFocal& stored, LookFocal&& values)
{
    auto& node = stored.node;
    const auto headerChildren = stored.headerChildren;

    auto& before = stored.vertices;
    auto& after = values.vertices;
    const auto [head, tail] = commonEnds (before, after, sameShape);

    for (size_t i = 0; i < head; ++i)
        patchVertices (before[i], std::move (after[i]));

    for (size_t i = 0; i < tail; ++i)
        patchVertices (before[before.size() - 1 - i], std::move (after[after.size() - 1 - i]));

    // The lists between the common ends are made afresh.
    std::vector<StoredVertices> middle;

    for (auto i = head; i < after.size() - tail; ++i)
        middle.push_back ({ verticesTree (after[i]), std::move (after[i]) });

    for (auto i = before.size() - tail; i > head; --i)
        node.removeChild (headerChildren + (int) i - 1, nullptr);

    for (size_t i = 0; i < middle.size(); ++i)
        node.addChild (middle[i].node, headerChildren + (int) (head + i), nullptr);

    before.erase (before.begin() + (std::ptrdiff_t) head, before.end() - (std::ptrdiff_t) tail);
    before.insert (before.begin() + (std::ptrdiff_t) head,
                   std::make_move_iterator (middle.begin()), std::make_move_iterator (middle.end()));

    patchIdList (stored.sharedNode, stored.shared, values.shared);
    stored.shared = std::move (values.shared);
    stored.focal = values.focal;
}

void patchLook (StoredLook& stored, LookValues&& values)
{
    stored.node.setProperty (ids::x, values.resolution.x, nullptr);
    stored.node.setProperty (ids::y, values.resolution.y, nullptr);
    stored.node.setProperty (ids::sampleUvs, values.sampleUvs, nullptr);

    auto& before = stored.focals;
    auto& after = values.focals;

    // Focals are paired by the focal they were written for; a pair whose
    // header no longer fits is made afresh.
    const auto [head, tail] = commonEnds (before, after, [] (const StoredFocal& a, const LookFocal& b) { return a.focal == b.focal; });

    const auto patchOrRemake = [&stored] (StoredFocal& focal, LookFocal&& focalValues)
    {
        if (patchFocalHeader (focal, focalValues.header))
        {
            patchFocal (focal, std::move (focalValues));
            return;
        }

        // The header joins first and the vertex lists after it, so that
        // each value is told of its new parent once less (see makeLooksTree).
        const auto index = stored.focalsNode.indexOf (focal.node);
        stored.focalsNode.removeChild (index, nullptr);
        stored.focalsNode.addChild (focalValues.header, index, nullptr);
        focal = makeFocalTree (focalValues);
    };

    for (size_t i = 0; i < head; ++i)
        patchOrRemake (before[i], std::move (after[i]));

    for (size_t i = 0; i < tail; ++i)
        patchOrRemake (before[before.size() - 1 - i], std::move (after[after.size() - 1 - i]));

    for (auto i = before.size() - tail; i > head; --i)
        stored.focalsNode.removeChild ((int) i - 1, nullptr);

    // Each new focal's header joins the look first and its vertex lists
    // after it, as in makeLooksTree.
    std::vector<StoredFocal> middle;

    for (auto i = head; i < after.size() - tail; ++i)
    {
        stored.focalsNode.addChild (after[i].header, (int) i, nullptr);
        middle.push_back (makeFocalTree (after[i]));
    }

    before.erase (before.begin() + (std::ptrdiff_t) head, before.end() - (std::ptrdiff_t) tail);
    before.insert (before.begin() + (std::ptrdiff_t) head,
                   std::make_move_iterator (middle.begin()), std::make_move_iterator (middle.end()));
}

// The slice's node brought up to date: its name and id in place, its
// placement by a new "position", anything else by a new node. Nothing is
// copied from the slice while it is unchanged.
// A node let go of goes to `released` when given, else it is freed here.
// True when it changed the node.
bool patchSlice (StoredSlice& stored, ArenaSlice& slice, juce::ValueTree& screenNode, int index,
                 std::vector<juce::ValueTree>* released)
{
    auto* item = slice.getStageItem();

    const bool sameOutline = stored.slice == &slice && stored.placed == (item != nullptr)
                          && sameBits (stored.rotation, slice.rotation)
                          && sameBits (stored.inputPoints, slice.inputPoints)
                          && sameBits (stored.outputPoints, slice.outputPoints);

    if (! sameOutline)
    {
        screenNode.removeChild (index, nullptr);

        if (released != nullptr)
            released->push_back (std::move (stored.node));

        stored = sliceValues (slice);
        stored.node = slice.toValueTree();
        screenNode.addChild (stored.node, index, nullptr);
        return true;
    }

    bool changed = false;

    if (stored.name != slice.name)
    {
        stored.node.setProperty (ids::name, slice.name, nullptr);
        stored.name = slice.name;
        changed = true;
    }

    if (stored.uniqueId != slice.uniqueId)
    {
        stored.node.setProperty (ids::uniqueId, slice.uniqueId, nullptr);
        stored.uniqueId = slice.uniqueId;
        changed = true;
    }

    if (item == nullptr)
        return changed;

    const auto finalRotation = item->rotation + item->pendingRotation;

    if (! sameBits (stored.placement, item->committedTransform) || ! sameBits (stored.finalRotation, finalRotation))
    {
        const auto at = stored.node.indexOf (stored.node.getChildWithName (ids::position));

        if (released != nullptr)
            released->push_back (stored.node.getChild (at));

        stored.node.removeChild (at, nullptr);
        stored.node.addChild (item->positionToValueTree(), at, nullptr);
        stored.placement = item->committedTransform;
        stored.finalRotation = finalRotation;
        changed = true;
    }

    return changed;
}

// Leaves the tree as the document's last child, in place of its first child
// of that type: what replaceChild does, without dropping and re-adding it.
void putLast (juce::ValueTree& document, const juce::ValueTree& tree)
{
    const auto index = document.indexOf (tree);
    const auto last = document.getNumChildren() - 1;

    if (index >= 0 && index != last)
        document.moveChild (index, last, nullptr);
}

void replaceFirstOfType (juce::ValueTree& document, const juce::ValueTree& tree)
{
    auto old = document.getChildWithName (tree.getType());

    if (old.isValid())
        document.removeChild (old, nullptr);

    document.appendChild (tree, nullptr);
}

// What the store keeps of a screen it has just written whole.
StoredScreen storedScreenOf (ArenaScreen& screen, const juce::ValueTree& node)
{
    StoredScreen kept;
    kept.node = node;

    for (int i = 0; i < screen.slices.size(); ++i)
    {
        auto& slice = kept.slices.emplace_back (sliceValues (*screen.slices.getUnchecked (i)));
        slice.node = node.getChild (i);
    }

    return kept;
}
} // namespace

namespace detail
{
StoredSlice sliceValues (ArenaSlice& slice)
{
    StoredSlice values;
    values.slice = &slice;
    values.name = slice.name;
    values.uniqueId = slice.uniqueId;
    values.inputPoints = slice.inputPoints;
    values.outputPoints = slice.outputPoints;
    values.rotation = slice.rotation;

    if (auto* item = slice.getStageItem())
    {
        values.placed = true;
        values.placement = item->committedTransform;
        values.finalRotation = item->rotation + item->pendingRotation;
    }

    return values;
}

// The slice's node as ArenaSlice::toValueTree writes it, from the values
// sliceValues took.
juce::ValueTree nodeOf (const StoredSlice& values)
{
    return ArenaSlice::sliceTree (values.name, values.uniqueId, values.inputPoints, values.rotation, values.outputPoints,
                                  values.placed ? TransformableComponent::positionTree (values.placement, values.finalRotation)
                                                : juce::ValueTree());
}
} // namespace detail

void StageModel::storeLooksTree (juce::ValueTree& document)
{
    prepareLooksStore();
    storePreparedLooks (document);
}

void StageModel::prepareLooksStore()
{
    stored->preparedLooks = looksValues (*this, trianglesOfSlices(), &stored->looksSeen);
}

bool StageModel::hasPreparedLooks() const
{
    return stored->preparedLooks.has_value();
}

void StageModel::storePreparedLooks (juce::ValueTree& document)
{
    if (! stored->preparedLooks.has_value())
        return;

    auto values = std::move (*stored->preparedLooks);
    stored->preparedLooks.reset();

    if (! document.isValid())
        return;

    auto& watch = stored->looksWatch;
    auto current = document.getChildWithName (ids::looks);

    if (! watch.isWatching (current) || stored->looks.size() != values.size())
    {
        std::vector<StoredLook> keep;
        auto tree = makeLooksTree (values, &keep);
        replaceFirstOfType (document, tree);
        stored->looks = std::move (keep);
        watch.watch (tree);
        return;
    }

    const juce::ScopedValueSetter<bool> storing (watch.storing, true);

    for (size_t i = 0; i < values.size(); ++i)
        patchLook (stored->looks[i], std::move (values[i]));

    putLast (document, current);
}

void StageModel::storeArenaScreensTree (juce::ValueTree& document)
{
    storeArenaScreensTreeUntil (document, std::numeric_limits<double>::infinity());
}

bool StageModel::storeArenaScreensTreeUntil (juce::ValueTree& document, double untilMs)
{
    if (! document.isValid())
        return true;

    auto& watch = stored->screensWatch;
    auto current = document.getChildWithName (ids::arenaScreens);

    if (! watch.isWatching (current))
    {
        auto tree = writeArenaScreensTree();
        std::vector<StoredScreen> keep;

        for (int s = 0; s < screens.size(); ++s)
            keep.push_back (storedScreenOf (*screens.getUnchecked (s), tree.getChild (s)));

        replaceFirstOfType (document, tree);
        stored->screens = std::move (keep);
        stored->dropPreparedNodes();
        stored->screensStoredInParts = 0;
        watch.watch (tree);
        return true;
    }

    const juce::ScopedValueSetter<bool> storing (watch.storing, true);
    stored->takeWrittenNodes();
    auto& storedScreens = stored->screens;
    auto& prepared = stored->preparedNodes;
    auto* released = stored->keepReleasedNodes ? &stored->leftovers.nodes : nullptr;

    // Screens gone from the end, then new ones at the end, each written whole.
    while ((int) storedScreens.size() > screens.size())
    {
        current.removeChild (current.getNumChildren() - 1, nullptr);

        if (released != nullptr)
            released->push_back (std::move (storedScreens.back().node));

        storedScreens.pop_back();
    }

    for (auto s = (int) storedScreens.size(); s < screens.size(); ++s)
    {
        juce::ValueTree screenTree (ids::screen);
        current.appendChild (screenTree, nullptr);
        storedScreens.push_back ({ screenTree, {} });
    }

    // A store in parts goes on from the screen where the last part ended:
    // those before it were stored then, and the store without a time that
    // ends the parts looks at every screen again.
    const bool inParts = std::isfinite (untilMs);

    for (int s = inParts ? juce::jmin (stored->screensStoredInParts, screens.size()) : 0; s < screens.size(); ++s)
    {
        auto* screen = screens.getUnchecked (s);
        auto& storedScreen = storedScreens[(size_t) s];
        storedScreen.node.setProperty (ids::name, screen->name, nullptr);
        storedScreen.node.setProperty (ids::uniqueId, screen->uniqueId, nullptr);
        storedScreen.node.setProperty (ids::enabled, screen->enabled, nullptr);

        // The slices the screen held at the last store at its start and its
        // end keep their nodes; those between are replaced, so a slice added
        // or removed rewrites that slice alone.
        std::vector<const ArenaSlice*> now (screen->slices.begin(), screen->slices.end());
        auto& slices = storedScreen.slices;
        const auto [head, tail] = commonEnds (slices, now, [] (const StoredSlice& before, const ArenaSlice* slice)
                                              { return before.slice == slice; });

        const auto goneEnd = slices.size() - tail;

        for (auto i = goneEnd; i > head; --i)
        {
            storedScreen.node.removeChild ((int) i - 1, nullptr);

            if (released != nullptr)
                released->push_back (std::move (slices[i - 1].node));
        }

        slices.erase (slices.begin() + (std::ptrdiff_t) head, slices.begin() + (std::ptrdiff_t) goneEnd);

        // The slices between are written afresh, or take the node a prepared
        // merge wrote for them (brought up to date below, like every other).
        std::vector<StoredSlice> middle;
        middle.reserve (now.size() - tail - head);

        for (auto i = head; i < now.size() - tail; ++i)
        {
            auto& slice = *screen->slices.getUnchecked ((int) i);

            if (const auto found = prepared.find (&slice); found != prepared.end())
            {
                middle.push_back (std::move (found->second));
                prepared.erase (found);
            }
            else
            {
                middle.push_back (sliceValues (slice));
                middle.back().node = slice.toValueTree();
            }

            storedScreen.node.addChild (middle.back().node, (int) i, nullptr);
        }

        slices.insert (slices.begin() + (std::ptrdiff_t) head,
                       std::make_move_iterator (middle.begin()), std::make_move_iterator (middle.end()));

        bool changed = goneEnd > head || ! middle.empty();

        for (int i = 0; i < screen->slices.size(); ++i)
            changed = patchSlice (slices[(size_t) i], *screen->slices.getUnchecked (i), storedScreen.node, i, released) || changed;

        // Once the time is up, the screens after one that changed stay as
        // they were until the next call, which stores at least one more.
        if (changed && s + 1 < screens.size() && juce::Time::getMillisecondCounterHiRes() >= untilMs)
        {
            stored->screensStoredInParts = s + 1;
            return false;
        }
    }

    stored->screensStoredInParts = 0;

    // Nodes written for slices that did not come to be stored are not kept.
    stored->dropPreparedNodes();
    putLast (document, current);
    return true;
}
} // namespace corvadine
