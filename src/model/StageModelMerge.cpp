// StageModel: the host's screens taken in, by a rebuild or by a merge that
// keeps each continuing slice's placement and name, made ready ahead of time
// on any thread and swapped in; the memory of slices that left the setup;
// and the leftovers of merges and stores, deleted in idle time.
#include "model/StageModel.h"

#include "model/SliceMatching.h"
#include "model/StageModelInternal.h"
#include "util/ParallelWork.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace corvadine
{
using namespace detail;

namespace
{
// The host composition lies on the stage with its top-left corner here, so
// that its centre is the stage's centre.
juce::Point<float> compositionOffset (juce::Point<int> compositionSize)
{
    return { (float) (50000 - compositionSize.x / 2), (float) (5000 - compositionSize.y / 2) };
}

juce::Array<juce::Point<float>> inputPointsOf (const SliceInfo& record)
{
    return record.mask.isEmpty() ? record.inputRect : record.mask;
}

juce::Array<juce::Point<float>> outputPointsOf (const SliceInfo& record)
{
    return record.outputContour.isEmpty() ? record.outputRect : record.outputContour;
}

// The slice's own values as an import takes them from the host's record.
void takeRecord (ArenaSlice& slice, const SliceInfo& record)
{
    slice.name = record.name;
    slice.uniqueId = record.uniqueId;
    slice.inputPoints = inputPointsOf (record);
    slice.outputPoints = outputPointsOf (record);
    slice.rotation = record.inputOrientation;
}

// Where the import puts a new item: its outline's own placement moved into
// the composition's frame on the stage, then taken back from its own
// "position" text, so the stage stands where the document says from the
// start (as after a reopen) and the next relink has nothing to round.
void placeAsImported (StageItem& item, juce::Point<float> offset)
{
    item.setPlacement (item.committedTransform.translated (offset));

    if (const auto fromText = item.placementFromOwnText())
        item.takePlacementFromOwnText (*fromText);
}

std::unique_ptr<ArenaSlice> importedSlice (const SliceInfo& record)
{
    auto slice = std::make_unique<ArenaSlice>();
    takeRecord (*slice, record);
    slice->createStageItem();
    return slice;
}

std::unique_ptr<ArenaScreen> emptyScreen (const ScreenInfo& info, bool withRecords = true)
{
    auto screen = std::make_unique<ArenaScreen>();
    screen->uniqueId = info.uniqueId;
    screen->name = info.name;
    screen->enabled = info.enabled;
    screen->outputRes = info.outputRes;

    if (withRecords)
        screen->sliceInfos = info.slices;

    return screen;
}

bool sameRecord (const SliceInfo& a, const SliceInfo& b)
{
    return a.name == b.name && a.uniqueId == b.uniqueId && a.enabled == b.enabled && a.flip == b.flip
        && sameBits (a.inputRect, b.inputRect) && sameBits (a.inputOrientation, b.inputOrientation)
        && sameBits (a.mask, b.mask) && sameBits (a.outputRect, b.outputRect)
        && sameBits (a.outputOrientation, b.outputOrientation) && sameBits (a.outputContour, b.outputContour);
}

bool sameRecords (const juce::Array<SliceInfo>& a, const juce::Array<SliceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (! sameRecord (a.getReference (i), b.getReference (i)))
            return false;

    return true;
}

// The slice's own values from the host's record, its point lists taken
// from the record's identity (made from the same record).
void takeRecord (ArenaSlice& slice, const SliceInfo& record, SliceIdentity&& identity)
{
    slice.name = record.name;
    slice.uniqueId = record.uniqueId;
    slice.inputPoints = std::move (identity.inputPoints);
    slice.outputPoints = std::move (identity.outputPoints);
    slice.rotation = record.inputOrientation;
}

// Whether giving the item its own placement back through its "position"
// text would leave it as it is: its outline stays, it is not in the middle
// of a gesture and its placement is one known to come back from its text.
bool placementComesBack (const StageItem& item, bool sameOutline, const juce::AffineTransform* asRead)
{
    const auto finalRotation = item.rotation + item.pendingRotation;

    return sameOutline && asRead != nullptr && sameBits (*asRead, item.committedTransform)
        && sameBits (item.getTransform(), item.committedTransform)
        && std::isfinite (finalRotation) && sameBits (finalRotation, item.rotation);
}

// An old slice carried into the new setup for the record it was matched
// with: afterwards it is what a slice imported from the record would be
// once given the old placement back (the caller gives the old name back).
// Its item is kept; its outline is built again only when the record's
// input points or orientation differ. True when the placement it has now
// came back unchanged from its text.
bool carryOver (ArenaSlice& slice, const SliceInfo& record, SliceIdentity&& identity, bool sameOutline,
                bool comesBack, const juce::AffineTransform* fromText, juce::Point<float> offset,
                const juce::ValueTree& placement)
{
    // The focals that covered it let go, as they do of a deleted slice: they
    // find it again at their next coverage update, in the model's order.
    slice.releaseListeners();
    takeRecord (slice, record, std::move (identity));

    auto* item = slice.getStageItem();

    if (item == nullptr)
    {
        slice.createStageItem();
        item = slice.getStageItem();
        placeAsImported (*item, offset);
        item->positionFromValueTree (placement);
        return false;
    }

    item->setName (record.name);

    if (comesBack)
        return true;

    // With the same outline, the old placement replaces all the import's
    // placement would have set. Otherwise, or when it is refused, the item
    // is placed as a new one is, from a blank placement.
    const auto before = item->committedTransform;

    // What its text would give is known already (the same outline, the
    // text taken).
    if (fromText != nullptr)
    {
        item->takePlacementFromOwnText (*fromText);
        return sameBits (before, item->committedTransform);
    }

    if (sameOutline && item->positionFromValueTree (placement))
        return sameBits (before, item->committedTransform);

    item->committedTransform = {};
    item->rotation = 0.0f;
    item->pendingRotation = 0.0f;
    item->setOutline (slice.inputPoints, slice.rotation);
    placeAsImported (*item, offset);
    item->positionFromValueTree (placement);
    return false;
}
} // namespace

void StageModel::rebuildScreens (const juce::Array<ScreenInfo>& newScreens)
{
    screens.clear();
    stored->placementsAsRead.clear();
    stored->dropPreparedNodes();

    const auto offset = compositionOffset (compositionSize);

    for (auto& info : newScreens)
    {
        auto screen = emptyScreen (info);

        for (auto& sliceInfo : info.slices)
            screen->slices.add (importedSlice (sliceInfo).release());

        for (auto* slice : screen->slices)
            if (auto* item = slice->getStageItem())
                placeAsImported (*item, offset);

        screens.add (screen.release());
    }
}

namespace
{
// Whether what was learned of the item's placement still holds: the same
// committed transform and the same outline.
template <typename Seen>
bool stillHolds (const Seen& seen, const StageItem& item)
{
    return sameBits (seen.transform, item.committedTransform) && seen.outlineStamp == item.getOutlineStamp();
}
} // namespace

bool StageModel::learnPlacements (int budget)
{
    auto& seen = stored->placementsAsRead;

    for (auto* screen : screens)
        for (auto* slice : screen->slices)
        {
            auto* item = slice->getStageItem();

            if (item == nullptr)
                continue;

            if (const auto found = seen.find (slice); found != seen.end() && stillHolds (found->second, *item))
                continue;

            if (budget-- <= 0)
                return true;

            const auto fromText = item->placementFromOwnText();
            seen[slice] = { item->committedTransform, fromText && sameBits (*fromText, item->committedTransform), fromText, item->getOutlineStamp() };
        }

    return false;
}

//==============================================================================
// The merge, made ready ahead of time and then swapped in

void StageModel::StoredSubtrees::takeWrittenNodes()
{
    if (pendingNodes == nullptr || ! pendingNodes->written.load (std::memory_order_acquire))
        return;

    preparedNodes.reserve (pendingNodeSlices.size());

    for (const auto& [slice, record] : pendingNodeSlices)
        if (auto& values = pendingNodes->byRecord[record])
            preparedNodes.emplace (slice, std::move (*values));

    pendingNodes.reset();
    pendingNodeSlices.clear();
}

void StageModel::StoredSubtrees::dropPreparedNodes()
{
    // Nodes written for slices that did not come to be stored.
    for (auto& [slice, values] : preparedNodes)
        if (keepReleasedNodes)
            leftovers.nodes.push_back (std::move (values.node));

    preparedNodes.clear();
    pendingNodes.reset();
    pendingNodeSlices.clear();
}

void StageModel::writeNodes (PreparedNodes& nodes)
{
    // On a few threads when there are thousands.
    auto& byRecord = nodes.byRecord;

    doInParallel (byRecord.size(), 2048, [&byRecord] (size_t begin, size_t end)
    {
        for (auto i = begin; i < end; ++i)
            if (auto& values = byRecord[i])
                values->node = nodeOf (*values);
    });

    nodes.written.store (true, std::memory_order_release);
}

bool StageModel::arePreparedNodesWritten() const
{
    return stored->pendingNodes == nullptr || stored->pendingNodes->written.load (std::memory_order_acquire);
}

struct StageModel::PreparedMerge
{
    // The identities of the slices it was made for.
    std::vector<SliceIdentity> saved;
    juce::Point<int> compositionSize;

    juce::Array<ScreenInfo> screens;
    // One for each record, in document order: its identity (whose point
    // lists a slice made here has taken), the old slice it continues or -1,
    // the old slice it takes over or -1 (the first record that continues an
    // old slice takes it over), and the slice made for it when it takes
    // none over, with the node written for it when it continues none.
    std::vector<SliceIdentity> fresh;
    std::vector<int> matches, carried;
    std::vector<int> uses;
    // What the model remembered when it was made (see sliceMemory), and
    // what it remembers once the merge is made: the old slices whose ids the
    // new records do not hold leave the setup, the remembered ones they hold
    // are back.
    std::vector<SliceMemory::Entry> remembered;
    SliceMemory memoryAfter;

    struct Made
    {
        std::unique_ptr<ArenaSlice> slice;
    };

    std::vector<Made> made;
    std::shared_ptr<PreparedNodes> nodes;
};

void StageModel::PreparedMergeDeleter::operator() (PreparedMerge* prepared) const
{
    delete prepared;
}

std::shared_ptr<StageModel::PreparedNodes> StageModel::nodesOf (const PreparedMerge* prepared)
{
    return prepared != nullptr ? prepared->nodes : nullptr;
}

const juce::Array<ScreenInfo>& StageModel::screensOf (const PreparedMerge* prepared)
{
    static const juce::Array<ScreenInfo> none;
    return prepared != nullptr ? prepared->screens : none;
}

juce::Array<StageItem*> StageModel::itemsMadeBy (const PreparedMerge* prepared)
{
    juce::Array<StageItem*> items;

    if (prepared != nullptr)
        for (auto& made : prepared->made)
            if (made.slice != nullptr)
                items.add (made.slice->getStageItem());

    return items;
}

void StageModel::putAside (PreparedMergePtr prepared)
{
    if (prepared != nullptr)
        stored->leftovers.merges.push_back (std::move (prepared));
}

std::vector<SliceIdentity> StageModel::identitiesForMerge() const
{
    std::vector<SliceIdentity> identities;
    identities.reserve ((size_t) countSlices (screens));

    for (auto* screen : screens)
        for (auto* slice : screen->slices)
        {
            SliceIdentity identity { slice->uniqueId, slice->name, slice->inputPoints, slice->outputPoints };

            if (auto* item = slice->getStageItem())
            {
                identity.placed = true;
                identity.placement = item->committedTransform;
                identity.finalRotation = item->rotation + item->pendingRotation;
            }

            identities.push_back (std::move (identity));
        }

    return identities;
}

bool StageModel::isMadeForThisModel (const PreparedMerge& prepared) const
{
    if (prepared.compositionSize != compositionSize || prepared.remembered != sliceMemory.getEntries())
        return false;

    size_t i = 0;

    for (auto* screen : screens)
        for (auto* slice : screen->slices)
        {
            if (i >= prepared.saved.size())
                return false;

            const auto& saved = prepared.saved[i++];

            if (saved.uniqueId != slice->uniqueId || saved.name != slice->name
                || ! sameBits (saved.inputPoints, slice->inputPoints) || ! sameBits (saved.outputPoints, slice->outputPoints))
                return false;

            // Placed as it was: what the memory takes of the slices that
            // leave was taken from there.
            const auto* item = slice->getStageItem();

            if (saved.placed != (item != nullptr)
                || (item != nullptr && (! sameBits (saved.placement, item->committedTransform)
                                        || ! sameBits (saved.finalRotation, item->rotation + item->pendingRotation))))
                return false;
        }

    return i == prepared.saved.size();
}

namespace
{
// The slice a merge makes for a record that continues no old slice, or whose
// old slice an earlier record took over: built and placed as an import
// builds and places it, its item's transform held until the message thread
// shows it.
std::unique_ptr<ArenaSlice> madeSlice (const SliceInfo& record, SliceIdentity&& identity, juce::Point<float> offset,
                                       const SliceMemory::Entry* remembered)
{
    auto slice = std::make_unique<ArenaSlice>();
    takeRecord (*slice, record, std::move (identity));
    slice->createHeldStageItem();

    // A slice that comes back takes its remembered name, as one that
    // continues an old slice takes that one's (its item keeps the name it
    // was built with).
    if (remembered != nullptr)
        slice->name = remembered->name;

    if (auto* item = slice->getStageItem())
    {
        placeAsImported (*item, offset);

        if (remembered != nullptr)
            item->positionFromValueTree (remembered->position());

        // Worked out here, where it costs no frame: the stage orders its
        // items by it.
        item->getTransformedOutlineArea();
    }

    return slice;
}
} // namespace

StageModel::PreparedMergePtr StageModel::prepareMerge (std::vector<SliceIdentity> identities, juce::Array<ScreenInfo> newScreens,
                                                       juce::Point<int> size, std::vector<SliceMemory::Entry> remembered)
{
    PreparedMergePtr prepared (new PreparedMerge());
    auto& p = *prepared;
    p.saved = std::move (identities);
    p.compositionSize = size;
    p.screens = std::move (newScreens);
    p.remembered = std::move (remembered);

    for (auto& info : p.screens)
        for (auto& record : info.slices)
            p.fresh.push_back ({ record.uniqueId, record.name, inputPointsOf (record), outputPointsOf (record) });

    p.matches = matchSlices (p.saved, p.fresh);

    // A slice that comes back, remembered from an earlier setup, takes its
    // own placement back rather than that of an old slice of the same name
    // or points; only an old slice of its very id comes first. It is made as
    // a new slice is, then given its remembered name and placement.
    std::vector<const SliceMemory::Entry*> restored (p.fresh.size(), nullptr);

    std::vector<juce::int64> back;

    {
        std::unordered_set<juce::int64> freshIds;
        freshIds.reserve (p.fresh.size());

        for (const auto& identity : p.fresh)
            freshIds.insert (identity.uniqueId);

        std::vector<SliceMemory::Entry> departed;

        for (const auto& old : p.saved)
            if (old.placed && freshIds.count (old.uniqueId) == 0)
                departed.push_back (SliceMemory::entryOf (old.uniqueId, old.name,
                                                          TransformableComponent::positionTree (old.placement, old.finalRotation)));

        for (const auto& entry : p.remembered)
            if (freshIds.count (entry.uniqueId) > 0)
                back.push_back (entry.uniqueId);

        // Made here, subtree and all, so that the message thread only takes
        // it over (a preset switch remembers thousands of slices).
        p.memoryAfter = SliceMemory::startingFrom (p.remembered);
        p.memoryAfter.update (std::move (departed), back);

        if (p.memoryAfter.getVersion() != 0)
            p.memoryAfter.makeTree();
    }

    if (! back.empty())
    {
        std::unordered_map<juce::int64, const SliceMemory::Entry*> remembered;
        std::unordered_set<juce::int64> savedIds;

        for (const auto& entry : p.remembered)
            remembered[entry.uniqueId] = &entry;

        for (const auto& identity : p.saved)
            savedIds.insert (identity.uniqueId);

        for (size_t i = 0; i < p.fresh.size(); ++i)
            if (const auto found = remembered.find (p.fresh[i].uniqueId);
                found != remembered.end() && savedIds.count (p.fresh[i].uniqueId) == 0)
            {
                p.matches[i] = -1;
                restored[i] = found->second;
            }
    }
    p.carried.assign (p.fresh.size(), -1);
    p.uses.assign (p.saved.size(), 0);

    for (size_t i = 0; i < p.fresh.size(); ++i)
        if (const auto match = p.matches[i]; match >= 0 && p.uses[(size_t) match]++ == 0)
            p.carried[i] = match;

    p.made.resize (p.fresh.size());
    p.nodes = std::make_shared<PreparedNodes>();
    p.nodes->byRecord.resize (p.fresh.size());
    const auto offset = compositionOffset (size);

    // The records that take no old slice over, each made on its own: on a
    // few threads when there are thousands (another preset), which also
    // spreads the cost of the fresh memory they take.
    std::vector<std::pair<size_t, const SliceInfo*>> toMake;

    {
        size_t i = 0;

        for (auto& info : p.screens)
            for (auto& record : info.slices)
            {
                if (p.carried[i] < 0)
                    toMake.emplace_back (i, &record);

                ++i;
            }
    }

    doInParallel (toMake.size(), 256, [&p, &toMake, &restored, offset] (size_t begin, size_t end)
    {
        for (auto k = begin; k < end; ++k)
        {
            const auto [i, record] = toMake[k];
            auto& made = p.made[i];
            made.slice = madeSlice (*record, std::move (p.fresh[i]), offset, restored[i]);

            // What its node is written from (see writeNodes). A slice that
            // continues an old one takes that one's name and placement when
            // it is swapped in: its node is written then.
            if (p.matches[i] < 0)
                p.nodes->byRecord[i] = sliceValues (*made.slice);
        }
    });

    return prepared;
}

int StageModel::mergeScreens (const juce::Array<ScreenInfo>& newScreens)
{
    auto prepared = prepareMerge (identitiesForMerge(), newScreens, compositionSize, sliceMemory.getEntries());
    return mergePrepared (*prepared, nullptr);
}

int StageModel::mergeScreens (PreparedMergePtr prepared, juce::Array<StageItem*>& leaving)
{
    if (prepared == nullptr)
        return 0;

    // Made for other slices, or for another composition: worked out again.
    if (! isMadeForThisModel (*prepared))
    {
        // Its nodes are left for the store to write: nobody else would.
        auto again = prepareMerge (identitiesForMerge(), std::move (prepared->screens), compositionSize, sliceMemory.getEntries());
        again->nodes = nullptr;
        stored->leftovers.merges.push_back (std::move (prepared));
        prepared = std::move (again);
    }

    const auto relinked = mergePrepared (*prepared, &leaving);
    stored->leftovers.merges.push_back (std::move (prepared));
    return relinked;
}

int StageModel::mergePrepared (PreparedMerge& prepared, juce::Array<StageItem*>* leaving)
{
    // Nodes written for slices of an earlier merge that no store took.
    stored->dropPreparedNodes();
    stored->screensStoredInParts = 0;

    std::unordered_set<juce::int64> switchedOff;
    std::vector<ArenaSlice*> oldSlices;
    std::vector<juce::String> oldNames;

    for (auto* screen : screens)
    {
        if (! screen->enabled)
            switchedOff.insert (screen->uniqueId);

        for (auto* slice : screen->slices)
        {
            oldSlices.push_back (slice);
            oldNames.push_back (slice->name);
        }
    }

    auto& fresh = prepared.fresh;
    const auto& matches = prepared.matches;
    const auto& carried = prepared.carried;
    const auto& uses = prepared.uses;


    // Every matched old slice's placement is taken as it is now, before any
    // slice changes, unless the one slice that continues it keeps it as it
    // is.
    auto& asRead = stored->placementsAsRead;
    std::vector<char> sameOutline (fresh.size(), 0), comesBack (fresh.size(), 0);
    std::vector<std::optional<juce::AffineTransform>> fromText (fresh.size());

    {
        size_t k = 0;

        for (auto& info : prepared.screens)
            for (auto& record : info.slices)
            {
                if (carried[k] >= 0)
                {
                    const auto m = (size_t) carried[k];
                    sameOutline[k] = sameBits (oldSlices[m]->inputPoints, fresh[k].inputPoints)
                                  && sameBits (oldSlices[m]->rotation, record.inputOrientation) ? 1 : 0;

                    if (auto* item = oldSlices[m]->getStageItem(); item != nullptr && uses[m] == 1)
                    {
                        const auto found = asRead.find (oldSlices[m]);
                        const auto* seen = found != asRead.end() && stillHolds (found->second, *item) ? &found->second : nullptr;
                        comesBack[k] = placementComesBack (*item, sameOutline[k] != 0, seen != nullptr && seen->comesBack ? &seen->transform : nullptr) ? 1 : 0;

                        // With the same outline, the placement its text gives is known.
                        if (comesBack[k] == 0 && sameOutline[k] != 0 && seen != nullptr && seen->fromText)
                            fromText[k] = *seen->fromText;
                    }
                }

                ++k;
            }
    }

    std::vector<juce::ValueTree> placements (oldSlices.size());

    for (size_t i = 0; i < fresh.size(); ++i)
        if (const auto match = matches[i]; match >= 0 && comesBack[i] == 0 && ! fromText[i] && ! placements[(size_t) match].isValid())
            if (auto* item = oldSlices[(size_t) match]->getStageItem())
                placements[(size_t) match] = item->positionToValueTree();

    // The old screens let go of their slices; those not carried over are
    // deleted (or put aside) once the new screens stand.
    std::vector<std::unique_ptr<ArenaSlice>> old;
    old.reserve (oldSlices.size());

    std::vector<std::unique_ptr<ArenaScreen>> oldScreens;

    for (auto* screen : screens)
    {
        for (auto* slice : screen->slices)
            old.emplace_back (slice);

        screen->slices.clear (false);
        oldScreens.emplace_back (screen);
    }

    screens.clear (false);

    const auto offset = compositionOffset (compositionSize);
    size_t i = 0;
    int relinked = 0;

    for (auto& info : prepared.screens)
    {
        // The host's records of a screen that came back unchanged are moved
        // over rather than copied; those of another are moved in from the
        // prepared merge, which keeps nothing of them.
        const auto at = (size_t) screens.size();
        const bool sameScreen = at < oldScreens.size() && oldScreens[at]->uniqueId == info.uniqueId
                             && sameRecords (oldScreens[at]->sliceInfos, info.slices);
        auto screen = emptyScreen (info, false);

        if (sameScreen)
            screen->sliceInfos.swapWith (oldScreens[at]->sliceInfos);

        const bool keepOff = switchedOff.count (info.uniqueId) > 0;

        if (keepOff)
            screen->enabled = false;

        for (auto& record : info.slices)
        {
            const auto match = matches[i];
            std::unique_ptr<ArenaSlice> slice;

            if (carried[i] >= 0)
            {
                slice = std::move (old[(size_t) carried[i]]);

                if (carryOver (*slice, record, std::move (fresh[i]), sameOutline[i] != 0, comesBack[i] != 0,
                               fromText[i] ? &*fromText[i] : nullptr, offset, placements[(size_t) match]))
                {
                    const auto& item = *slice->getStageItem();
                    asRead[slice.get()] = { item.committedTransform, true, item.committedTransform, item.getOutlineStamp() };
                }
                else
                    asRead.erase (slice.get());
            }
            else
            {
                auto& made = prepared.made[i];
                slice = std::move (made.slice);

                if (auto* item = slice->getStageItem())
                {
                    if (match >= 0)
                        item->positionFromValueTree (placements[(size_t) match]);

                    // Shown ahead by the controller, else here.
                    item->showPlacement();
                }

                if (match < 0)
                    stored->pendingNodeSlices.emplace_back (slice.get(), i);
            }

            if (match >= 0)
            {
                // The item keeps the name it was built with; the slice takes the old one.
                slice->name = oldNames[(size_t) match];
                ++relinked;
            }

            if (auto* item = slice->getStageItem(); item != nullptr && keepOff)
            {
                item->setVisible (false);
                item->hidden = true;
            }

            screen->slices.add (slice.release());
            ++i;
        }

        if (! sameScreen)
            screen->sliceInfos = std::move (info.slices);

        screens.add (screen.release());
    }

    stored->pendingNodes = prepared.nodes;
    // The slices gone from the setup are remembered, those back forgotten.
    sliceMemory.takeOver (std::move (prepared.memoryAfter));

    // The old slices left over are gone from the host's setup: deleted from
    // the last to the first, as the screens delete theirs. Put aside, they
    // tell their focals the same, in the same order, and leave the stage.
    while (! old.empty())
    {
        if (auto& slice = old.back(); slice != nullptr)
        {
            asRead.erase (slice.get());

            if (leaving != nullptr)
            {
                slice->releaseListeners();

                if (auto* item = slice->getStageItem())
                    leaving->add (item);

                stored->leftovers.slices.push_back (std::move (slice));
            }
        }

        old.pop_back();
    }

    if (leaving != nullptr)
        for (auto& screen : oldScreens)
            stored->leftovers.screens.push_back (std::move (screen));

    return relinked;
}

bool StageModel::hasLeftovers() const
{
    return ! stored->leftovers.isEmpty() || stored->releasing.load();
}

void StageModel::keepReleasedNodesForLater (bool shouldKeep)
{
    stored->keepReleasedNodes = shouldKeep;
}

bool StageModel::releaseLeftovers (int budget)
{
    auto& leftovers = stored->leftovers;

    // The slices that prepared merges made and nobody took stay here.
    for (auto& merge : leftovers.merges)
        for (auto& made : merge->made)
            if (made.slice != nullptr)
                leftovers.slices.push_back (std::move (made.slice));

    // The rest goes to the releasing thread whenever it is free.
    if (leftovers.holdsPlainOnes() && ! stored->releasing.load())
    {
        if (stored->releaser.joinable())
            stored->releaser.join();

        stored->releasing = true;
        stored->releaser = std::thread ([nodes = std::move (leftovers.nodes),
                                         screens = std::move (leftovers.screens),
                                         merges = std::move (leftovers.merges),
                                         &releasing = stored->releasing] () mutable
        {
            nodes.clear();
            screens.clear();
            merges.clear();
            releasing = false;
        });

        leftovers.nodes.clear();
        leftovers.screens.clear();
        leftovers.merges.clear();
    }

    for (; budget > 0 && ! leftovers.slices.empty(); --budget)
        leftovers.slices.pop_back();

    return hasLeftovers();
}
} // namespace corvadine
