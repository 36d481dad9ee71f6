/*
 * Renders a stage model as text so that two models can be compared by string equality. Floats are
 * printed as their raw bit patterns, so values that look equal but differ in their last bit show
 * up. Screens and slices come first, then every focal's covered slices and covered buttons, in
 * model order.
 */
#include "support/model/ModelState.h"

#include "stage/CoveredButton.h"
#include "stage/FocalStageItem.h"
#include "stage/StageItem.h"

#include <cstring>

namespace corvadine::test
{
namespace
{
// The float's bytes are copied into an integer and shown in hex. Example: 1.0f gives "3f800000",
// and -0.0f differs from 0.0f.
juce::String floatBits (float v)
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return juce::String::toHexString ((int) bits);
}
} // namespace

juce::String transformBits (const juce::AffineTransform& t)
{
    juce::String text;

    // The order is mat00, mat01, mat02, mat10, mat11, mat12, each followed by a space, including
    // the last.
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        text << floatBits (v) << " ";

    return text;
}

juce::String modelStateText (StageModel& model)
{
    juce::String text;

    for (auto* screen : model.screens)
    {
        // The last number is the count of the screen's stored slice records, which can differ from
        // the slices listed below.
        text << "screen " << screen->uniqueId << " " << screen->name << " " << (int) screen->enabled
             << " " << screen->sliceInfos.size() << "\n";

        for (auto* slice : screen->slices)
        {
            auto* item = slice->getStageItem();
            text << "  slice " << slice->uniqueId << " '" << slice->name << "' r" << floatBits (slice->rotation)
                 << " in" << slice->inputPoints.size() << " out" << slice->outputPoints.size()
                 << " item '" << item->getName() << "' " << item->getBounds().toString()
                 << " t " << transformBits (item->getTransform()) << " c " << transformBits (item->committedTransform)
                 << " rot " << floatBits (item->rotation) << " " << floatBits (item->pendingRotation)
                 << " hidden " << (int) item->hidden << " visible " << (int) item->isVisible()
                 << " outline " << item->outline.toString() << "\n";
        }
    }

    for (auto* look : model.looks)
        for (auto* focal : look->focals)
        {
            text << "focal covers";

            for (auto* slice : focal->coveredSlices)
                text << " " << slice->uniqueId;

            text << " buttons";

            // Each button is written as its component ID, quoted name and bounds.
            for (auto* button : focal->coveredButtons)
                text << " " << button->getComponentID() << "'" << button->getName() << "'" << button->getBounds().toString();

            text << "\n";
        }

    return text;
}
} // namespace corvadine::test
