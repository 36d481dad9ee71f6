#pragma once

#include "host/ScreenInfo.h"

#include <juce_data_structures/juce_data_structures.h>

// Reading the document back: what the model wrote into its tree (and file)
// turned into values again, with the default for anything missing or
// malformed.
namespace corvadine
{
// A screen read back from a saved "screen" subtree of the document (or from
// StageModel::writeScreenFlagsTree), into the host's plain record.
ScreenInfo screenInfoFromTree (const juce::ValueTree& screen);
} // namespace corvadine
