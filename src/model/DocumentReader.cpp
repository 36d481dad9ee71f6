#include "model/DocumentReader.h"

#include "model/Ids.h"
#include "util/NumberText.h"

namespace corvadine
{
namespace
{
using PointList = juce::Array<juce::Point<float>>;

void readTreePoints (const juce::ValueTree& container, PointList& points)
{
    for (const auto& point : container)
        points.add ({ floatFromVar (point[ids::x]), floatFromVar (point[ids::y]) });
}

// "width,height": the text before the first comma and the text after it.
juce::Point<int> readOutputRes (const juce::String& text)
{
    const auto comma = text.indexOfChar (',');

    if (comma < 0)
        return { intFromText (text), 0 };

    return { intFromText (text.substring (0, comma)), intFromText (text.substring (comma + 1)) };
}
} // namespace

ScreenInfo screenInfoFromTree (const juce::ValueTree& screen)
{
    ScreenInfo info;
    info.uniqueId = int64FromVar (screen[ids::uniqueId]);
    info.name = screen[ids::name].toString();
    info.enabled = boolFromVar (screen[ids::enabled]);
    info.outputRes = readOutputRes (screen[ids::outputRes].toString());

    for (const auto& sliceTree : screen)
    {
        SliceInfo slice;
        slice.name = sliceTree[ids::name].toString();
        slice.uniqueId = int64FromVar (sliceTree[ids::uniqueId]);
        slice.enabled = boolFromVar (sliceTree[ids::enabled]);

        if (const auto inputRect = sliceTree.getChildWithName (ids::inputRect); inputRect.isValid())
        {
            slice.inputOrientation = floatFromVar (inputRect[ids::orientation]);
            readTreePoints (inputRect, slice.inputRect);
        }

        if (const auto mask = sliceTree.getChildWithName (ids::mask); mask.isValid())
            readTreePoints (mask, slice.mask);

        if (const auto outputPoints = sliceTree.getChildWithName (ids::outputPoints); outputPoints.isValid())
        {
            slice.outputOrientation = floatFromVar (outputPoints[ids::orientation]);
            readTreePoints (outputPoints, slice.outputContour);
        }

        info.slices.add (slice);
    }

    return info;
}
} // namespace corvadine
