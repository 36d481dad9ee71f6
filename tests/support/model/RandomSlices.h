#pragma once

#include "host/ScreenInfo.h"

#include <juce_core/juce_core.h>

// What the random host saves (RandomHostSaves.h) and the random models
// (RandomModels.h) share, so that the slices both make stay alike: the tests
// that run a model's relinks against host saves rely on it.
namespace corvadine::test
{
// A number from low up to high.
float between (juce::Random& random, float low, float high);

// A new slice: a rectangle named after its id ("slice 12"), 10 pixels to 30%
// of the composition a side, placed from just off the composition's top-left
// corner to near its far edges. `area` is set to the rectangle, for the
// shapes each generator then gives some of its slices.
SliceInfo randomRectangleSlice (juce::Random& random, juce::int64 uniqueId, juce::Point<int> composition,
                                juce::Rectangle<float>& area);
} // namespace corvadine::test
