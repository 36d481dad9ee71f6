// StageModel itself: its looks and items, the screens' subtrees written
// whole, and the preview mesh. The rest of the class is in StageModelLooks.cpp,
// StageModelStore.cpp and StageModelMerge.cpp.
#include "model/StageModel.h"

#include "model/Ids.h"
#include "model/StageModelInternal.h"

namespace corvadine
{
namespace
{
// The item's outline where the item stands on the stage.
juce::Path placedOutline (const StageItem& item)
{
    // The copy is transformed, so the item's own outline stays in item coordinates.
    auto outline = item.outline;
    outline.applyTransform (item.getTransform());
    return outline;
}

template <typename Visit>
void forEachVisibleSlice (const juce::OwnedArray<ArenaScreen>& screens, Visit&& visit)
{
    // Slices without a stage item or with a hidden one are skipped. The bounds and the mesh both
    // walk in this screen-then-slice order, so each slice's vertices and triangles line up.
    for (auto* screen : screens)
        for (auto* slice : screen->slices)
            if (auto* item = slice->getStageItem(); item != nullptr && item->isVisible())
                visit (*slice, *item);
}
} // namespace

namespace detail
{
int countSlices (const juce::OwnedArray<ArenaScreen>& screens)
{
    int count = 0;

    for (auto* screen : screens)
        count += screen->slices.size();

    return count;
}

// Every vertex value is written first as a double, then every index, each as its own child with a
// "value" property.
void appendVertexData (juce::ValueTree& tree, const std::vector<float>& values, const std::vector<int>& indices)
{
    for (auto value : values)
        tree.appendChild (juce::ValueTree (ids::vertex, { { ids::value, (double) value } }), nullptr);

    for (auto index : indices)
        tree.appendChild (juce::ValueTree (ids::index, { { ids::value, index } }), nullptr);
}
} // namespace detail

using namespace detail;

//==============================================================================
StageModel::~StageModel()
{
    looks.clear();
    screens.clear();
}

Look* StageModel::addLook (juce::Point<int> resolution)
{
    auto* look = looks.add (new Look());
    look->resolution = resolution;
    look->compositionSize = compositionSize;
    return look;
}

juce::Array<StageItem*> StageModel::collectStageItems() const
{
    juce::Array<StageItem*> items;
    int count = 0;

    // Counting first lets the array allocate once, even for thousands of items.
    for (auto* screen : screens)
        count += screen->slices.size();

    for (auto* look : looks)
        count += look->focals.size();

    items.ensureStorageAllocated (count);

    for (auto* screen : screens)
        for (auto* slice : screen->slices)
            items.add (slice->getStageItem());

    for (auto* look : looks)
        for (auto* focal : look->focals)
            items.add (focal->getStageItem());

    return items;
}

// The screen properties are the same as in writeArenaScreensTree, so this tree is that one with
// the slices left out.
juce::ValueTree StageModel::writeScreenFlagsTree() const
{
    juce::ValueTree tree (ids::arenaScreens);

    for (auto* screen : screens)
    {
        juce::ValueTree screenTree (ids::screen);
        screenTree.setProperty (ids::name, screen->name, nullptr);
        screenTree.setProperty (ids::uniqueId, screen->uniqueId, nullptr);
        screenTree.setProperty (ids::enabled, screen->enabled, nullptr);
        tree.appendChild (screenTree, nullptr);
    }

    return tree;
}

juce::ValueTree StageModel::writeArenaScreensTree() const
{
    juce::ValueTree tree (ids::arenaScreens);

    for (auto* screen : screens)
    {
        juce::ValueTree screenTree (ids::screen);
        screenTree.setProperty (ids::name, screen->name, nullptr);
        screenTree.setProperty (ids::uniqueId, screen->uniqueId, nullptr);
        screenTree.setProperty (ids::enabled, screen->enabled, nullptr);

        // Each slice writes its own subtree, in slice order.
        for (auto* slice : screen->slices)
            screenTree.appendChild (slice->toValueTree(), nullptr);

        tree.appendChild (screenTree, nullptr);
    }

    return tree;
}

// stored holds the triangle cache and the subtrees stored last; it lives behind a pointer so that
// const methods such as trianglesOfSlices can use it.
StageModel::StageModel()
    : stored (std::make_unique<StoredSubtrees>())
{
}

mapping::TriangleCache& StageModel::trianglesOfSlices() const
{
    // Room for the slices of now and of one setup before.
    stored->triangles.keepAtMost (2 * (size_t) countSlices (screens) + 64);
    return stored->triangles;
}

//==============================================================================
juce::Rectangle<float> getVisibleSliceBounds (const juce::OwnedArray<ArenaScreen>& screens)
{
    std::vector<juce::Rectangle<float>> boxes;
    forEachVisibleSlice (screens, [&] (ArenaSlice&, StageItem& item) { boxes.push_back (placedOutline (item).getBounds()); });
    return mapping::previewBounds (boxes);
}

PreviewMesh StageModel::buildPreviewMesh() const
{
    // The bounds come from the same visible slices first, so every vertex is normalised to one
    // rectangle.
    const auto bounds = getVisibleSliceBounds (screens);
    auto& triangles = trianglesOfSlices();
    PreviewMesh mesh;
    // vertexOffset counts the vertices written so far; it shifts each slice's triangle indices so
    // they address its own vertices. Example: after a first slice of 4 vertices, the second
    // slice's indices start at 4.
    int vertexOffset = 0;

    forEachVisibleSlice (screens, [&] (ArenaSlice& slice, StageItem& item)
    {
        // The corners are those of the outline under the item's current transform, that is, where
        // the slice stands on the stage.
        const auto corners = mapping::outlineCorners (item.outline, item.getTransform());
        const auto count = mapping::appendPreviewVertices (mesh.vertexValues, slice.inputPoints, corners, bounds, compositionSize);
        triangles.appendTriangles (mesh.indexValues, &slice, slice.inputPoints, count, vertexOffset);
        vertexOffset += count;
    });

    return mesh;
}

juce::ValueTree StageModel::writeVertexDataTree() const
{
    // The tree is built from the same arrays as buildPreviewMesh, so both describe the same mesh.
    const auto mesh = buildPreviewMesh();
    juce::ValueTree tree (ids::vertexData);
    appendVertexData (tree, mesh.vertexValues, mesh.indexValues);
    return tree;
}
} // namespace corvadine
