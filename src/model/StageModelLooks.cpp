// StageModel: the looks subtree with each focal's mapping geometry, worked
// out as plain values and written whole (writeLooksTree), and the coverage
// brought up to date on the way.
#include "model/StageModel.h"

#include "model/Ids.h"
#include "model/SharedSlices.h"
#include "model/StageModelInternal.h"
#include "stage/CoveredButton.h"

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
std::vector<LookValues> looksValues (StageModel& model, mapping::TriangleCache& triangles)
{
    std::vector<LookValues> result;
    result.reserve ((size_t) model.looks.size());

    // Counts across all focals of all looks: the plug-in numbers every
    // vertex of the subtree in document order.
    int vertexOffset = 0;

    // Nothing moves a slice while the looks are written: where each one lies
    // is worked out once for the coverage of all focals.
    const auto sliceBoxes = FocalSlice::placedSliceBoxes (model.screens);

    for (auto* look : model.looks)
    {
        auto& lookValues = result.emplace_back();
        lookValues.resolution = look->resolution;

        // Coverage of every written focal first, so that what each focal
        // shares is measured against the coverage exported beside it.
        std::vector<FocalSlice*> written;
        std::vector<juce::Array<ArenaSlice*>> active;
        std::vector<std::vector<const ArenaSlice*>> activeForSharing;

        for (auto* focal : look->focals)
        {
            // Without an area a focal shows nothing and covers nothing.
            if (! hasSize (*focal))
                continue;

            focal->updateCoverage (sliceBoxes);

            focal->rebuildCoveredButtons();

            written.push_back (focal);
            active.push_back (focal->getActiveSlices());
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

            focalValues.shared.reserve (shared[f].size());
            for (auto* slice : shared[f])
                focalValues.shared.push_back (slice->uniqueId);
        }
    }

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
