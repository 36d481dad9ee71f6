#pragma once

#include "host/ScreenInfo.h"

#include <juce_data_structures/juce_data_structures.h>

// Reading the document back: what the model wrote into its tree (and file)
// turned into the model again, with the default for anything missing or
// malformed (the readers of model/DocumentFormat). The document is written
// by StageModel (its subtrees), BackgroundGuide and SliceMemory, and its
// text by model/DocumentText.
namespace corvadine
{
class BackgroundGuide;
class StageModel;

// The link to the host's setup ("assFile"): the setup file's path (empty
// when it names no absolute path) and the host composition's size.
struct HostLink
{
    juce::String path;
    juce::Point<int> compositionSize;
};

HostLink readHostLink (const juce::ValueTree& assFile);

// The guide image from its "bgImage" subtree: when the file it names
// exists, the picture is shown (BackgroundGuide::setImage) and the item
// takes the subtree's bounds and placement. True when it did, false (the
// guide untouched) otherwise. The guide's item must exist.
bool readGuide (BackgroundGuide& guide, const juce::ValueTree& bgImage);

// The screens of "arenaScreens" with their slices, appended to the model:
// each slice's name, id, input points with their rotation and output
// points, its item made and placed where its "position" says, and hidden
// when its screen is switched off (shown otherwise). The items are not
// added to the stage.
void readScreens (StageModel& model, const juce::ValueTree& arenaScreens);

// The looks of "looks" with their focals, added to the model in order, then
// plain looks of 1920 x 1080 up to StageModel::numLooks. Each look's
// resolution is bounded (Look::boundedResolution); a look that holds focals
// and has a side of 0 takes 1920 x 1080 for that side. Each focal takes its
// settings, id, exclusions and placement, and its coverage of the model's
// slices with its covered-slice buttons. Read after the screens.
void readLooks (StageModel& model, const juce::ValueTree& looks);

// The whole document into an empty model (and into the guide, when one is
// given), as a load reads it: the composition size of the host link, the
// slices remembered from earlier setups, the guide, the screens, the looks.
void readDocument (StageModel& model, BackgroundGuide* guide, const juce::ValueTree& document);

// A screen read back from a saved "screen" subtree of the document (or from
// StageModel::writeScreenFlagsTree), into the host's plain record.
ScreenInfo screenInfoFromTree (const juce::ValueTree& screen);
} // namespace corvadine
