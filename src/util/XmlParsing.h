#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace corvadine
{
// What one walk over a (finished) text finds.
struct XmlScan
{
    // It holds none of what the parser cannot take: a document type
    // declaration, elements nested deeper than the limit, a processing
    // instruction from the first element on, "&<".
    bool safe = true;

    // Its root element is there in full: past the declaration, white space,
    // comments and processing instructions (stepped over as XML steps over
    // them, so a "<" inside a comment is no element), the first element
    // closes, with an end tag of its own name or with its own "/>", and
    // nothing but white space, comments and processing instructions stands
    // outside it. A host file whose root is not closed yet is being written
    // (the host writes its files in place): every reader of host files takes
    // nothing from such a text, and waits for the next whole write.
    bool whole = false;
};

// Parses XML that comes from outside (the host's files, the preferences, our
// own documents, which a person may have edited), refusing what
// JUCE's parser cannot take safely: a document type declaration (whose
// entities JUCE expands without limit, and may load from sibling files),
// elements nested more deeply than any real host file (the parser, the copy
// and the destructor of juce::XmlElement all recurse once per level), and a
// processing instruction ("<?...?>") inside or after the root element, on
// some of which the parser never returns. It refuses as well a text that is
// not whole (XmlScan::whole): a file that the host is still writing,
// which JUCE's parser would read in part.
// Gives nullptr for such text and for text that does not parse. The
// characters are read as XML text (util/XmlText.h): bytes
// that are not UTF-8 are Latin-1 characters or U+FFFD, and characters that
// XML forbids, also those of references such as "&#1;", are U+FFFD.
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);

// The same for the raw bytes of a file.
std::unique_ptr<juce::XmlElement> parseXmlBytesSafely (const void* data, size_t size);

// The same for a file: nullptr when it is missing, a folder, unreadably
// large, or refused as above.
std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file);

// The text of a file as the parsers take it: read whole (refused when
// missing, a folder or larger than the limit), its characters made XML text,
// a line end added. False, with the text empty, when refused.
bool readXmlFileText (const juce::File& file, std::string& text);

// Parses such a text (refused as parseXmlSafely refuses).
std::unique_ptr<juce::XmlElement> parseXmlTextSafely (std::string text);

// The same, telling what the scan of the text found (for instance that the
// file is being written).
std::unique_ptr<juce::XmlElement> parseXmlTextSafely (std::string text, XmlScan& scan);

// Makes raw bytes, already in text, into such a text.
void finishXmlText (std::string& text);
// Whether finishXmlText would only add its line end to these bytes (a
// host file almost always): they need no decoding and hold no reference
// beyond Unicode. Reads them only.
bool isFinishedButForItsEnd (const char* text, size_t size);

// The scan of a finished text, and each of its verdicts.
XmlScan scanXml (const char* text);
bool isSafeXml (const char* text);
bool isWholeXml (const char* text);

// Nesting depth above which XML is refused.
constexpr int maxXmlDepth = 256;
} // namespace corvadine
