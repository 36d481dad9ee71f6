#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvadine
{
// A read-only tree of the elements and attributes of XML, made in one
// pass over the text without a juce::XmlElement, a juce::String or an
// identifier per name: tags, names and values are views of the text (a value
// with entities or references is decoded once, beside it). Reading a 12 MB
// host setup this way takes a fraction of JUCE's time and memory.
//
// It reads text the way JUCE's XmlDocument does, step by step (the same
// characters skipped as white space and taken as names, the same entities,
// the same places where a broken text still gives an element and where it
// gives none), so an element, attribute or value found here is exactly what
// parseXmlSafely gives for the same text. Text content and CDATA are stepped
// over while the tree is made; an element's text is read from its content
// when it is asked for (allSubText). Use it on a text made by
// readXmlFileText or finishXmlText that scanXml finds safe and whole
// (parseXmlSafely gives nothing for any other text).
class XmlTree
{
public:
    using Index = std::int32_t;
    static constexpr Index none = -1;

    // Which elements a reader may look for, by tag: an element whose tag it
    // never looks for (at any level) can never be found, and nor can
    // anything inside it, so the tree need not hold them. Returns true to
    // keep the element.
    using TagFilter = bool (*) (std::string_view tag);

    // Parses the text, which must outlive the tree; false when JUCE's parser
    // would give no element. Every element is read (for JUCE's verdict on the
    // text), but only the root and the elements that the filter keeps, with
    // their attributes, are held.
    //
    // With `abandon` given, the parse stops soon after it is set and gives
    // false: it may then run on a text that scanXml is still judging
    // (on which it could otherwise go round forever, as JUCE's parser does
    // on some texts), its result taken only when the scan finds the text
    // safe and whole.
    bool parse (const std::string& text, TagFilter keepElement = nullptr, const std::atomic<bool>* abandon = nullptr);

    // The root element; none before a successful parse.
    Index root() const noexcept { return rootElement; }

    std::string_view tag (Index element) const noexcept;
    Index firstChild (Index element) const noexcept { return elements[(size_t) element].firstChild; }
    Index nextSibling (Index element) const noexcept { return elements[(size_t) element].nextSibling; }

    // True when the tag matches ignoring letter case (as tagMatches does
    // for a juce::XmlElement).
    bool tagMatches (Index element, const char* tagToMatch) const;

    // The same rule for a tag's text.
    static bool tagsMatch (std::string_view tag, const char* tagToMatch);

    // The first child whose tag matches ignoring case, or none.
    Index findChild (Index element, const char* tagToMatch) const;

    // The first attribute of that exact name: true and its value, or false.
    bool attribute (Index element, std::string_view name, std::string_view& value) const;

    // The element's text as juce::XmlElement::getAllSubText gives it for the
    // element parseXmlSafely makes of the same text: the text of every text
    // section and CDATA section inside the element and its descendants
    // (held in the tree or not), joined in order, with what JUCE's parser
    // does to text (a section of nothing but white space dropped, entities
    // and references decoded, carriage returns made line feeds) and the
    // characters XML forbids as U+FFFD. A view of the text itself when that
    // is all there is to it (the host's "<segments>LLLL</segments>"), else
    // of the buffer, which it fills.
    std::string_view allSubText (Index element, std::string& buffer) const;

    size_t numElements() const noexcept { return elements.size(); }

private:
    struct Element
    {
        std::uint32_t tagStart = 0, tagLength = 0;
        std::uint32_t firstAttribute = 0, numAttributes = 0;
        Index firstChild = none, nextSibling = none;
        // Where its content starts, just past its start tag; 0 for an empty element.
        std::uint32_t contentStart = 0;
    };

    struct Attribute
    {
        std::uint32_t nameStart = 0, nameLength = 0;
        // In the text, or in decodedValues when the value held entities.
        std::uint32_t valueStart = 0, valueLength = 0;
        bool decoded = false;
    };

    class Parser;

    std::string_view textView (std::uint32_t start, std::uint32_t length) const noexcept;

    const std::string* text = nullptr;
    std::vector<Element> elements;
    std::vector<Attribute> attributes;
    std::string decodedValues;
    Index rootElement = none;
    TagFilter filter = nullptr;
};
} // namespace corvadine
