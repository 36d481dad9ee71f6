// StageModel: the looks subtree with each focal's mapping geometry, worked
// out as plain values and written whole (writeLooksTree), and the coverage
// brought up to date on the way.
#include "model/StageModel.h"

#include "model/Ids.h"
#include "model/SharedSlices.h"
#include "model/StageModelInternal.h"
#include "stage/CoveredButton.h"
#include "stage/FocalStageItem.h"

#include <optional>
#include <unordered_map>

namespace corvadine
{
namespace
{
// The outline of the slice in the focal's pixels that the texture
// coordinates are sampled from, or nothing when the focal's distribution
// has none.
std::vector<juce::Point<float>> sampleOutline (const FocalSlice& focal,
                                               ArenaSlice& slice,
                                               const CoveredButton* button)
{
    switch (focal.distribution)
    {
        case 0: // "Perspective": the slice as it lies in the focal, from its button.
            // Unrounded: the button's own bounds are whole pixels, which would
            // sample a slice up to a pixel away from where it lies.
            if (button == nullptr)
                return {};
            return mapping::outlineCorners (button->shapeInFocal, {});

        case 1: // "Duplicate": the whole slice, fitted into the focal.
            if (auto* item = slice.getStageItem())
                return mapping::fitIntoFocal (mapping::outlineCorners (item->getTransformedOutline()),
                                              focal.resolution);
            return {};

        default:
            return {};
    }
}

bool hasSize (FocalSlice& focal)
{
    auto* item = focal.getStageItem();
    return item != nullptr && item->getWidth() > 0 && item->getHeight() > 0;
}

juce::ValueTree idListTree (const juce::Identifier& type, const std::vector<juce::int64>& sliceIds)
{
    juce::ValueTree list (type);
    for (auto id : sliceIds)
        list.appendChild (juce::ValueTree (ids::slice, { { ids::uniqueId, id } }), nullptr);
    return list;
}
} // namespace

namespace detail
{
namespace
{
float turnOf (const StageItem& item)
{
    return item.rotation + item.pendingRotation;
}

// Brings the record of the slices up to date: true when every slice is as
// it was at the last call. An item whose transform is held aside is never
// taken as seen: its component's transform is not the one it stands for.
bool slicesAsSeen (const juce::OwnedArray<ArenaScreen>& screens, std::vector<SliceSeen>& seen)
{
    bool same = true;
    size_t n = 0;

    for (auto* screen : screens)
        for (auto* slice : screen->slices)
        {
            if (slice == nullptr)
                continue;

            if (n == seen.size())
            {
                seen.emplace_back();
                same = false;
            }

            auto& record = seen[n++];
            const auto* item = slice->getStageItem();
            const bool shown = item != nullptr && ! item->hidden;
            const auto stamp = item != nullptr ? item->getOutlineStamp() : 0;
            const auto transform = item != nullptr ? item->getTransform() : juce::AffineTransform();
            const auto turn = item != nullptr ? turnOf (*item) : 0.0f;

            if (item != nullptr && item->isTransformHeld())
            {
                record.slice = nullptr;
                same = false;
                continue;
            }

            if (record.slice == slice && record.item == item && record.shown == shown && record.uniqueId == slice->uniqueId
                && record.outlineStamp == stamp && sameBits (record.transform, transform) && sameBits (record.turn, turn)
                && sameBits (record.inputPoints, slice->inputPoints))
                continue;

            record.slice = slice;
            record.item = item;
            record.shown = shown;
            record.uniqueId = slice->uniqueId;
            record.outlineStamp = stamp;
            record.transform = transform;
            record.turn = turn;
            record.inputPoints = slice->inputPoints;
            same = false;
        }

    if (seen.size() != n)
    {
        seen.resize (n);
        same = false;
    }

    return same;
}

bool sameButtons (const juce::OwnedArray<CoveredButton>& now, const juce::Array<CoveredButton*>& before)
{
    if (now.size() != before.size())
        return false;

    for (int i = 0; i < now.size(); ++i)
        if (now.getUnchecked (i) != before.getUnchecked (i))
            return false;

    return true;
}

// Whether the focal is as it was when the record was taken.
bool focalAsSeen (const FocalSeen& record, FocalSlice& focal)
{
    const auto* item = focal.getFocalItem();

    return record.focal.get() == &focal && item != nullptr && record.item == item && ! item->isTransformHeld()
        && record.outlineStamp == item->getOutlineStamp() && sameBits (record.transform, item->getTransform())
        && sameBits (record.turn, turnOf (*item)) && record.width == item->getWidth() && record.height == item->getHeight()
        && record.selected == item->selected && record.resolution == focal.resolution
        && record.compositionSize == focal.compositionSize && record.distribution == focal.distribution
        && record.flip == focal.flip && record.cover == focal.cover && record.excludedIds == focal.excludedIds
        && record.covered == focal.coveredSlices && sameButtons (focal.coveredButtons, record.buttons);
}

void takeRecord (FocalSeen& record, FocalSlice& focal)
{
    const auto* item = focal.getFocalItem();
    jassert (item != nullptr);

    record.focal = &focal;
    record.item = item;
    record.outlineStamp = item->getOutlineStamp();
    record.transform = item->getTransform();
    record.turn = turnOf (*item);
    record.width = item->getWidth();
    record.height = item->getHeight();
    record.selected = item->selected;
    record.resolution = focal.resolution;
    record.compositionSize = focal.compositionSize;
    record.distribution = focal.distribution;
    record.flip = focal.flip;
    record.cover = focal.cover;
    record.excludedIds = focal.excludedIds;
    record.covered = focal.coveredSlices;
    record.buttons.clearQuick();
    record.buttons.addArray (focal.coveredButtons.begin(), focal.coveredButtons.size());
}
} // namespace

std::vector<LookValues> looksValues (StageModel& model, mapping::TriangleCache& triangles, LooksSeen* seen)
{
    std::vector<LookValues> result;
    result.reserve ((size_t) model.looks.size());

    // Counts across all focals of all looks: the plug-in numbers every
    // vertex of the subtree in document order.
    int vertexOffset = 0;

    // Every slice as it was at the last call: focals found as they were
    // then are taken as they came out.
    const bool slicesSame = seen != nullptr && slicesAsSeen (model.screens, seen->slices);
    std::unordered_map<const FocalSlice*, FocalSeen> nowSeen;

    // Nothing moves a slice while the looks are written: where each one lies
    // is worked out once for the coverage of all focals (that need it).
    std::optional<std::vector<FocalSlice::SliceBox>> sliceBoxes;

    for (auto* look : model.looks)
    {
        auto& lookValues = result.emplace_back();
        lookValues.resolution = look->resolution;

        // Coverage of every written focal first, so that what each focal
        // shares is measured against the coverage exported beside it.
        std::vector<FocalSlice*> written;
        std::vector<FocalSeen*> asBefore;
        std::vector<juce::Array<ArenaSlice*>> active;
        std::vector<std::vector<const ArenaSlice*>> activeForSharing;

        for (auto* focal : look->focals)
        {
            // Without an area a focal shows nothing and covers nothing.
            if (! hasSize (*focal))
                continue;

            FocalSeen* before = nullptr;

            if (slicesSame)
                if (auto found = seen->focals.find (focal); found != seen->focals.end() && focalAsSeen (found->second, *focal))
                    before = &found->second;

            if (before == nullptr)
            {
                if (! sliceBoxes.has_value())
                    sliceBoxes = FocalSlice::placedSliceBoxes (model.screens);

                focal->updateCoverage (*sliceBoxes);
                focal->rebuildCoveredButtons();
            }

            written.push_back (focal);
            asBefore.push_back (before);
            active.push_back (before != nullptr ? before->active : focal->getActiveSlices());
            activeForSharing.emplace_back (active.back().begin(), active.back().end());
        }

        const auto shared = sharedSlices (activeForSharing);
        lookValues.sampleUvs = mapping::sampleUvs (look->resolution, model.compositionSize);
        lookValues.focals.resize (written.size());

        for (size_t f = 0; f < written.size(); ++f)
        {
            auto& focal = *written[f];
            auto& focalValues = lookValues.focals[f];
            focalValues.focal = &focal;
            focalValues.header = focal.toValueTree();
            const auto firstVertex = vertexOffset;

            if (auto* before = asBefore[f])
            {
                // The same vertices, numbered from where this focal starts now.
                if (const auto shift = firstVertex - before->vertexOffset; shift != 0)
                {
                    for (auto& vertices : before->vertices)
                        for (auto& index : vertices.indices)
                            index += shift;

                    before->vertexOffset = firstVertex;
                }

                focalValues.vertices = before->vertices;
                vertexOffset += before->vertexCount;
            }
            else
            {
                std::unordered_map<const ArenaSlice*, const CoveredButton*> buttons;
                for (auto* button : focal.coveredButtons)
                    if (auto* slice = focal.sliceOfButton (button))
                        buttons.emplace (slice, button); // the first button of a slice counts

                const mapping::FocalTexture texture { focal.resolution, focal.compositionSize, focal.flip };
                focalValues.vertices.resize ((size_t) active[f].size());

                for (int i = 0; i < active[f].size(); ++i)
                {
                    auto* slice = active[f].getUnchecked (i);
                    auto& vertices = focalValues.vertices[(size_t) i];
                    vertices.uniqueId = slice->uniqueId;

                    auto found = buttons.find (slice);
                    const auto samples = sampleOutline (focal, *slice, found != buttons.end() ? found->second : nullptr);

                    const auto count = mapping::appendFocalVertices (vertices.values, slice->inputPoints, samples, texture);
                    triangles.appendTriangles (vertices.indices, slice, slice->inputPoints, count, vertexOffset);
                    vertexOffset += count;
                }
            }

            if (seen != nullptr && nowSeen.count (&focal) == 0)
            {
                auto& record = nowSeen[&focal];

                if (auto* before = asBefore[f])
                {
                    record = std::move (*before);
                }
                else
                {
                    takeRecord (record, focal);
                    record.active = active[f];
                    record.vertices = focalValues.vertices;
                    record.vertexOffset = firstVertex;
                    record.vertexCount = vertexOffset - firstVertex;
                }
            }

            focalValues.shared.reserve (shared[f].size());
            for (auto* slice : shared[f])
                focalValues.shared.push_back (slice->uniqueId);
        }
    }

    if (seen != nullptr)
        seen->focals = std::move (nowSeen);

    return result;
}

juce::ValueTree verticesTree (const LookVertices& vertices)
{
    juce::ValueTree tree (ids::vertices);
    tree.setProperty (ids::uniqueId, vertices.uniqueId, nullptr);
    appendVertexData (tree, vertices.values, vertices.indices);
    return tree;
}

// A focal's node made afresh, and what the store keeps of it.
StoredFocal makeFocalTree (LookFocal& values)
{
    StoredFocal stored;
    stored.node = values.header;
    stored.focal = values.focal;
    stored.headerChildren = values.header.getNumChildren();

    for (auto& vertices : values.vertices)
    {
        // The values go in before the list joins the focal, so that each one
        // tells only the list of its arrival.
        auto node = verticesTree (vertices);
        stored.node.appendChild (node, nullptr);
        stored.vertices.push_back ({ node, std::move (vertices) });
    }

    stored.sharedNode = idListTree (ids::shared, values.shared);
    stored.node.appendChild (stored.sharedNode, nullptr);
    stored.shared = std::move (values.shared);
    return stored;
}

juce::ValueTree makeLooksTree (std::vector<LookValues>& values, std::vector<StoredLook>* keep)
{
    juce::ValueTree looksTree (ids::looks);

    for (auto& lookValues : values)
    {
        // Appending a filled subtree walks all of it to tell its nodes of
        // their new parent, and appending into a placed tree tells every
        // ancestor: built bottom-up, every vertex value was visited once per
        // level, a tenth of a store. The levels above the vertex lists join
        // their parents first, so each value is visited twice at most.
        StoredLook look;
        look.node = juce::ValueTree (ids::look);
        look.node.setProperty (ids::x, lookValues.resolution.x, nullptr);
        look.node.setProperty (ids::y, lookValues.resolution.y, nullptr);
        looksTree.appendChild (look.node, nullptr);

        look.focalsNode = juce::ValueTree (ids::focals);
        look.node.setProperty (ids::sampleUvs, lookValues.sampleUvs, nullptr);
        look.node.appendChild (look.focalsNode, nullptr);

        for (auto& focalValues : lookValues.focals)
        {
            look.focalsNode.appendChild (focalValues.header, nullptr);
            auto focal = makeFocalTree (focalValues);

            if (keep != nullptr)
                look.focals.push_back (std::move (focal));
        }

        if (keep != nullptr)
            keep->push_back (std::move (look));
    }

    return looksTree;
}
} // namespace detail

using namespace detail;

void StageModel::updateFocalCoverage()
{
    const auto sliceBoxes = FocalSlice::placedSliceBoxes (screens);

    for (auto* look : looks)
        for (auto* focal : look->focals)
            if (hasSize (*focal))
            {
                focal->updateCoverage (sliceBoxes);
                focal->rebuildCoveredButtons();
            }
}

juce::ValueTree StageModel::writeLooksTree()
{
    auto values = looksValues (*this, trianglesOfSlices());
    return makeLooksTree (values, nullptr);
}
} // namespace corvadine
