/*
 * Works out a composition's size in pixels from host XML. An import tries the setup's texture size
 * first, then the setup's sizing input named "0:1", then the composition's CompositionInfo. A
 * relink uses only the texture size. Each width or height that is missing or not positive becomes
 * 1920 or 1080 on its own.
 */
#include "host/CompositionSize.h"

#include "util/NumberText.h"
#include "util/XmlTags.h"

namespace corvadine
{
namespace
{
constexpr int defaultWidth = 1920;
constexpr int defaultHeight = 1080;

// A present attribute whose number is zero or less falls back just as a missing one does.
int positiveOr (const juce::XmlElement& element, juce::StringRef attribute, int fallback)
{
    if (! element.hasAttribute (attribute))
        return fallback;

    const auto value = intFromText (element.getStringAttribute (attribute));
    return value > 0 ? value : fallback;
}

const juce::XmlElement* textureSizeElement (const juce::XmlElement* screenSetup)
{
    return screenSetup != nullptr ? findChildIgnoringCase (*screenSetup, "CurrentCompositionTextureSize") : nullptr;
}

// The composition's own input among the setup's sizing entries.
const juce::XmlElement* sizingInputElement (const juce::XmlElement* screenSetup)
{
    if (screenSetup == nullptr)
        return nullptr;

    auto* sizing = findChildIgnoringCase (*screenSetup, "sizing");

    if (sizing == nullptr)
        return nullptr;

    // Each "inputs" child is searched in order, and the first entry named "0:1" is taken.
    for (auto* inputs : childrenIgnoringCase (*sizing, "inputs"))
        for (auto* entry : inputs->getChildIterator())
            if (entry->hasAttribute ("name") && entry->getStringAttribute ("name") == "0:1")
                return entry;

    return nullptr;
}
} // namespace

juce::Point<int> compositionSizeFromElement (const juce::XmlElement& element)
{
    // Width and height fall back separately, so width="1280" with no height gives 1280x1080.
    return { positiveOr (element, "width", defaultWidth), positiveOr (element, "height", defaultHeight) };
}

juce::Point<int> importCompositionSize (const juce::XmlElement* screenSetup, const juce::XmlElement* composition)
{
    auto* source = textureSizeElement (screenSetup);

    if (source == nullptr)
        source = sizingInputElement (screenSetup);

    // The composition is used only when the setup gives neither element; a null setup comes
    // straight here.
    if (source == nullptr && composition != nullptr)
        source = findChildIgnoringCase (*composition, "CompositionInfo");

    return source != nullptr ? compositionSizeFromElement (*source) : juce::Point<int> { defaultWidth, defaultHeight };
}

juce::Point<int> relinkCompositionSize (const juce::XmlElement* screenSetup)
{
    auto* source = textureSizeElement (screenSetup);
    return source != nullptr ? compositionSizeFromElement (*source) : juce::Point<int> { defaultWidth, defaultHeight };
}
} // namespace corvadine
