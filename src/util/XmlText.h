#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace corvadine
{
// XML text: the characters of text read from outside (the host's files, the
// preferences, documents on disk), as one rule everywhere:
// - Well-formed UTF-8 is kept as it is; a byte order mark is dropped, and
//   UTF-16 with a byte order mark is read as UTF-16.
// - A sequence that has UTF-8's shape but names no character (a surrogate
//   such as ED A0 80, an overlong form such as C0 AF, a value beyond U+10FFFF)
//   becomes U+FFFD.
// - A byte that starts no sequence of UTF-8's shape (a stray continuation
//   byte, a lead byte without its continuation bytes, F8 to FF) is the
//   Latin-1 character of its value, which keeps names that an older tool
//   wrote in Latin-1 readable.
// - A character that XML 1.0 forbids (controls other than tab, line feed and
//   carriage return, U+0000 among them, U+FFFE and U+FFFF) becomes U+FFFD.
// So the result is UTF-8 that holds only characters XML allows, and nothing
// a name read from it can carry makes a written document unreadable.

// The character that stands in for each character XML forbids.
constexpr std::uint32_t replacementCharacter = 0xfffd;

// Whether XML 1.0 allows the character in a document: tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF.
constexpr bool isAllowedXmlCharacter (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd
        || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

// Appends the character as UTF-8, or U+FFFD when XML does not allow it.
void appendXmlCharacter (std::string& text, std::uint32_t c);

// The text of raw bytes under the rule above.
std::string xmlTextFromBytes (const void* data, size_t size);

// The same in place: leaves text untouched (no copy) when it already
// follows the rule, which is what nearly every file does.
void makeXmlText (std::string& text);
// Whether makeXmlText leaves the text as it is.
bool isMadeXmlText (const char* text, size_t size) noexcept;

// True when the UTF-8 text holds nothing the rule would change (false, then,
// for a text that starts with a byte order mark).
bool isXmlText (const char* text, size_t size) noexcept;

// Text that JUCE's XML parser gave for a character reference ("&#1;",
// "&#xD800;", "&#x110000;"): JUCE writes any number it reads as a character
// of UTF-8's shape, up to four bytes whatever the value. Each such character
// that XML does not allow becomes U+FFFD, read by the rule above; true when
// anything changed.
bool replaceForbiddenCharacters (juce::String& text);

// The same for an element, in place: its tag, its attributes' names and
// values, its text, and all its children's. The parse of XML from outside
// runs it over every element of a text that holds references, and the
// preferences pass through it before they are written: a character XML
// forbids would make a conforming reader (the plug-ins') refuse the file.
// An element whose attributes change keeps them in their order, each name
// once: of a repeated name (JUCE's parser keeps every place of one) only the
// first place stays, with its own value. Nothing else of an element changes.
void replaceForbiddenXmlCharacters (juce::XmlElement& element);

// The text with every character XML forbids replaced by U+FFFD; every other
// character stays as it is. The characters are taken one by one as JUCE's
// XML writer takes them (juce::CharPointer_UTF8), not by the rule above:
// the document's text writer, which has to give JUCE's text byte for byte,
// replaces what JUCE would write as a forbidden character.
juce::String withAllowedXmlCharacters (const juce::String& text);
} // namespace corvadine
