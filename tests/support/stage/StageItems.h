#pragma once

#include "stage/TransformableComponent.h"

namespace corvadine::test
{
// The bounds of an item's outline where its placement puts it on the stage
// (each corner placed, then the box around them).
inline juce::Rectangle<float> placedBounds (const TransformableComponent& item)
{
    auto placed = item.outline;
    placed.applyTransform (item.getTransform());
    return placed.getBounds();
}
} // namespace corvadine::test
