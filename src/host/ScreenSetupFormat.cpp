/*
 * Reads the host's Advanced Output XML into ScreenInfo and SliceInfo values.
 * findScreenSetupElement picks the setup element. parseScreens then walks "screens" to each Screen
 * or DmxScreen, whose readScreen walks "layers" to each Slice, Polygon or DmxSlice for readSlice.
 * readPoints and readContour append the points of "v" children, and readContour flattens a contour
 * along its curves. Missing elements or attributes leave the struct defaults in place.
 */
#include "host/ScreenSetupFormat.h"

#include "host/ContourCurves.h"
#include "util/NumberText.h"
#include "util/XmlTags.h"

namespace corvadine
{
namespace
{
using PointList = juce::Array<juce::Point<float>>;

// Stops at the first tag that matches; an empty list gives false.
bool tagMatchesAny (const juce::XmlElement& element, std::initializer_list<const char*> tags)
{
    for (auto* tag : tags)
        if (tagMatches (element, tag))
            return true;

    return false;
}

// Follows a chain of first children by tag; nullptr when a link is missing.
const juce::XmlElement* followFirstChildren (const juce::XmlElement& start, std::initializer_list<const char*> path)
{
    auto* element = &start;

    for (auto* tag : path)
    {
        element = findChildIgnoringCase (*element, tag);

        if (element == nullptr)
            return nullptr;
    }

    return element;
}

// Appends and never clears, so several contours can fill one list; a null container adds nothing.
void readPoints (const juce::XmlElement* container, PointList& points)
{
    if (container == nullptr)
        return;

    for (auto* v : childrenIgnoringCase (*container, "v"))
        readXmlPoint (*v, points);
}

// A contour's points ("points" > "v"), along its curves when its "segments"
// name any.
void readContour (const juce::XmlElement* contour, PointList& points)
{
    if (contour == nullptr)
        return;

    // Marks where this contour's points begin so that flattening touches only them. For example, a
    // mask of 4 points followed by an input contour gives firstPoint 4, and the mask stays as
    // read.
    const auto firstPoint = points.size();
    readPoints (findChildIgnoringCase (*contour, "points"), points);

    if (auto* segments = findChildIgnoringCase (*contour, "segments"))
    {
        const auto text = segments->getAllSubText();
        flattenContourCurves (points, firstPoint, text.toRawUTF8());
    }
}

// Only groups named "Common" or "Output" are read, every such group in order, so a later matching
// Param overwrites an earlier one. A missing value gives the name "Slice", and an Enabled param
// with no value counts as enabled ("1").
void readParams (const juce::XmlElement& sliceElement, SliceInfo& slice)
{
    for (auto* params : childrenIgnoringCase (sliceElement, "Params"))
    {
        const auto& group = params->getStringAttribute ("name");

        if (group != "Common" && group != "Output")
            continue;

        for (auto* param : childrenIgnoringCase (*params, "Param"))
        {
            const auto& name = param->getStringAttribute ("name");

            if (group == "Common" && name == "Name")
                slice.name = param->getStringAttribute ("value", "Slice");
            else if (group == "Common" && name == "Enabled")
                slice.enabled = intFromText (param->getStringAttribute ("value", "1")) != 0;
            else if (group == "Output" && name == "Flip")
                slice.flip = intFromText (param->getStringAttribute ("value"));
        }
    }
}

SliceInfo readSlice (const juce::XmlElement& sliceElement)
{
    SliceInfo slice;
    slice.uniqueId = int64FromText (sliceElement.getStringAttribute ("uniqueId"));
    readParams (sliceElement, slice);

    // A slice without an InputRect or OutputRect keeps orientation 0 and an empty rectangle.
    if (auto* inputRect = findChildIgnoringCase (sliceElement, "InputRect"))
    {
        slice.inputOrientation = floatFromText (inputRect->getStringAttribute ("orientation"));
        readPoints (inputRect, slice.inputRect);
    }

    if (auto* outputRect = findChildIgnoringCase (sliceElement, "OutputRect"))
    {
        slice.outputOrientation = floatFromText (outputRect->getStringAttribute ("orientation"));
        readPoints (outputRect, slice.outputRect);
    }

    // The SliceMask contour and the InputContour both append to mask, in that order, so the input
    // contour's points follow the mask's.
    readContour (followFirstChildren (sliceElement, { "SliceMask", "ShapeObject", "Shape", "Contour" }), slice.mask);
    readContour (findChildIgnoringCase (sliceElement, "InputContour"), slice.mask);
    readContour (findChildIgnoringCase (sliceElement, "OutputContour"), slice.outputContour);
    return slice;
}

ScreenInfo readScreen (const juce::XmlElement& screenElement)
{
    ScreenInfo screen;
    screen.name = screenElement.getStringAttribute ("name");
    screen.uniqueId = int64FromText (screenElement.getStringAttribute ("uniqueId"));

    // Only the screen's first "Params" holds its own settings.
    if (auto* params = findChildIgnoringCase (screenElement, "Params"))
        for (auto* param : childrenIgnoringCase (*params, "Param"))
            if (param->getStringAttribute ("name") == "Hidden")
                screen.enabled = intFromText (param->getStringAttribute ("value")) == 0;

    // Other children of "layers" are skipped; the slices keep the file's order.
    if (auto* layers = findChildIgnoringCase (screenElement, "layers"))
        for (auto* layer : layers->getChildIterator())
            if (tagMatchesAny (*layer, { "Slice", "Polygon", "DmxSlice" }))
                screen.slices.add (readSlice (*layer));

    return screen;
}

} // namespace

juce::XmlElement* findScreenSetupElement (const juce::XmlElement& root)
{
    // The root itself is returned as non-const to match the child lookup's result type.
    if (tagMatches (root, "ScreenSetup"))
        return const_cast<juce::XmlElement*> (&root);

    return findChildIgnoringCase (root, "ScreenSetup");
}

juce::Array<ScreenInfo> parseScreens (const juce::XmlElement* screenSetup)
{
    juce::Array<ScreenInfo> screens;

    if (screenSetup == nullptr)
        return screens;

    // Only the first "screens" child is read; other tags under it are skipped.
    if (auto* screensElement = findChildIgnoringCase (*screenSetup, "screens"))
        for (auto* child : screensElement->getChildIterator())
            if (tagMatchesAny (*child, { "Screen", "DmxScreen" }))
                screens.add (readScreen (*child));

    return screens;
}

void readXmlPoint (const juce::XmlElement& v, juce::Array<juce::Point<float>>& points)
{
    // A missing attribute reads as the empty text, which is 0 like "0.0",
    // without making a default text for every point.
    points.add ({ floatFromText (v.getStringAttribute ("x")),
                  floatFromText (v.getStringAttribute ("y")) });
}
} // namespace corvadine
