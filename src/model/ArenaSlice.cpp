/*
 * Keeps one slice's name, id and geometry, makes the stage item that draws it, and writes it as a
 * "slice" subtree. Listeners hear that the slice is gone either from the destructor or from
 * releaseListeners. Because releaseListeners also empties the list, a slice released first tells
 * no one again when it is destroyed.
 */
#include "model/ArenaSlice.h"

#include "model/DocumentFormat.h"
#include "model/Ids.h"
#include "stage/SliceStageItem.h"
#include "util/Finite.h"

namespace corvadine
{
ArenaSlice::ArenaSlice() = default;

// The slice is already going away, so there is nothing to bail out for;
// the list's own iteration copes with listeners that remove themselves.
ArenaSlice::~ArenaSlice()
{
    listeners.call ([this] (Listener& l) { l.arenaSliceDeleted (this); });
}

StageItem* ArenaSlice::getStageItem() { return stageItem.get(); }

void ArenaSlice::createStageItem()
{
    auto item = std::make_unique<SliceStageItem>();
    item->setOutline (inputPoints, rotation);
    stageItem = std::move (item);
    stageItem->setName (name);
}

void ArenaSlice::createHeldStageItem()
{
    auto item = std::make_unique<SliceStageItem>();
    // The hold is set before setOutline, so the transform the outline gives waits for the message
    // thread along with the rest.
    item->holdTransform();
    item->setOutline (inputPoints, rotation);
    // Any item made before is replaced here.
    stageItem = std::move (item);
    stageItem->setName (name);
}

void ArenaSlice::addListener (Listener* listener) { listeners.add (listener); }
void ArenaSlice::removeListener (Listener* listener) { listeners.remove (listener); }
bool ArenaSlice::hasListener (Listener* listener) const { return listeners.contains (listener); }

void ArenaSlice::releaseListeners()
{
    listeners.call ([this] (Listener& l) { l.arenaSliceDeleted (this); });
    listeners.clear();
}

juce::ValueTree ArenaSlice::toValueTree()
{
    // With no stage item the position is an invalid tree, which sliceTree leaves out of the
    // subtree.
    return sliceTree (name, uniqueId, inputPoints, rotation, outputPoints,
                      stageItem != nullptr ? stageItem->positionToValueTree() : juce::ValueTree());
}

juce::ValueTree ArenaSlice::sliceTree (const juce::String& name, juce::int64 uniqueId,
                                       const juce::Array<juce::Point<float>>& inputPoints, float rotation,
                                       const juce::Array<juce::Point<float>>& outputPoints, const juce::ValueTree& position)
{
    juce::ValueTree tree (ids::slice);
    tree.setProperty (ids::name, name, nullptr);
    tree.setProperty (ids::uniqueId, uniqueId, nullptr);

    auto path = writePointsTree (ids::path.toString(), inputPoints);
    // "rotation" stands right after the list's "name".
    path.setProperty (ids::rotation, finiteOr ((double) rotation), nullptr);
    // The input points come first among the children, then the output points, then the position if
    // there is one.
    tree.appendChild (path, nullptr);

    tree.appendChild (writePointsTree (ids::outputPoints.toString(), outputPoints), nullptr);

    if (position.isValid())
        tree.appendChild (position, nullptr);

    return tree;
}
} // namespace corvadine
