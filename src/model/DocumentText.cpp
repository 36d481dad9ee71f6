#include "model/DocumentText.h"

#include "model/DocumentFormat.h"
#include "util/Finite.h"
#include "util/NumberText.h"
#include "util/SafeFileWriting.h"
#include "util/XmlText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace corvadine
{
namespace
{
// The characters JUCE's XML writer copies as they are; every other one is
// written as an entity.
constexpr bool isPlainXmlChar (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-' || c == '('
        || c == ')' || c == '_' || c == '+' || c == '=' || c == '?' || c == '!' || c == '$'
        || c == '#' || c == '@' || c == '[' || c == ']' || c == '/' || c == '|' || c == '*'
        || c == '%' || c == '~' || c == '{' || c == '}' || c == '\'' || c == '\\';
}

// Whether two properties of the node would be written under one attribute
// name: two of the same name (JUCE's XML reader keeps repeated attributes),
// or a binary one, written as "base64:" and its name, beside a property of
// that name.
bool hasRepeatedAttributeNames (const DocumentSnapshot::Property* properties, int count)
{
    if (count < 2)
        return false;

    // Identifiers are pooled: equal names share their text. A few names
    // are compared pairwise, more of them sorted.
    constexpr int few = 8;
    const char* fewNames[few];
    std::vector<const char*> manyNames;

    if (count > few)
        manyNames.resize (static_cast<size_t> (count));

    auto* names = count > few ? manyNames.data() : fewNames;

    for (int i = 0; i < count; ++i)
        names[i] = properties[i].name.getCharPointer().getAddress();

    if (count > few)
    {
        std::sort (manyNames.begin(), manyNames.end());

        if (std::adjacent_find (manyNames.begin(), manyNames.end()) != manyNames.end())
            return true;
    }
    else
    {
        for (int i = 1; i < count; ++i)
            for (int j = 0; j < i; ++j)
                if (names[i] == names[j])
                    return true;
    }

    for (int i = 0; i < count; ++i)
    {
        if (properties[i].value.getBinaryData() == nullptr)
            continue;

        const auto encodedName = "base64:" + properties[i].name.toString();

        for (int j = 0; j < count; ++j)
            if (properties[j].name.toString() == encodedName)
                return true;
    }

    return false;
}

// Writes a value tree as the text JUCE's createXml and XmlElement::writeTo
// give it, byte for byte, without building the XmlElement tree or writing
// through a stream a byte at a time: the same indentation, attribute wrapping
// and escaping. The text grows in one buffer, written through a cursor.
class DocumentTextWriter
{
public:
    // Where the writing stands in a snapshot's lists.
    struct Cursor
    {
        size_t node = 0, property = 0;
    };

    DocumentTextWriter (juce::OutputStream& destination, const juce::XmlElement::TextFormat& format)
        : stream (destination),
          lineWrapLength (format.lineWrapLength),
          newLine (format.newLineChars),
          newLineLength (std::strlen (format.newLineChars))
    {
        // Only the layout every file of the application is written in.
        jassert (format.newLineChars != nullptr && format.addDefaultHeader
                 && format.dtd.isEmpty() && format.customHeader.isEmpty());

        put ("<?xml version=\"1.0\" encoding=\"");
        const auto encoding = format.customEncoding.isNotEmpty() ? format.customEncoding : juce::String ("UTF-8");
        put (encoding.toRawUTF8(), encoding.getNumBytesAsUTF8());
        put ("\"?>");
        putNewLine();
        putNewLine();
    }

    // Writes the snapshot's node at the cursor with everything below it,
    // moving the cursor past them.
    void writeElement (const DocumentSnapshot& snapshot, Cursor& cursor, int indentation)
    {
        const auto& node = snapshot.nodes[cursor.node++];
        const auto* properties = snapshot.properties.data() + cursor.property;
        cursor.property += static_cast<size_t> (node.numProperties);

        const auto tag = nameOf (node.type);
        putSpaces (indentation);
        put ("<");
        put (tag.text(), tag.bytes);

        const auto attributeIndentation = indentation + tag.characters + 1;
        int lineLength = 0;

        const auto nextAttribute = [&]
        {
            if (lineLength > lineWrapLength)
            {
                putNewLine();
                putSpaces (attributeIndentation);
                lineLength = 0;
            }
        };

        if (hasRepeatedAttributeNames (properties, node.numProperties))
        {
            // Only a damaged or hand-edited file gives a node two properties
            // of one name: written as JUCE writes such a node, through its
            // own XML element, which keeps one attribute per name (in the
            // first one's place, with the last one's value).
            auto xml = std::make_unique<juce::XmlElement> (node.type);

            for (int i = 0; i < node.numProperties; ++i)
            {
                const auto& value = properties[i].value;

                if (auto* data = value.getBinaryData())
                    xml->setAttribute ("base64:" + properties[i].name.toString(), data->toBase64Encoding());
                else if (value.isDouble())
                    xml->setAttribute (properties[i].name, juce::var (finiteOr (static_cast<double> (value))).toString());
                else
                    xml->setAttribute (properties[i].name, value.toString());
            }

            for (int i = 0; i < xml->getNumAttributes(); ++i)
            {
                nextAttribute();
                const auto start = position();
                const auto name = withAllowedXmlCharacters (xml->getAttributeName (i));
                put (" ");
                put (name.toRawUTF8(), name.getNumBytesAsUTF8());
                put ("=\"");
                writeEscaped (xml->getAttributeValue (i));
                put ("\"");
                lineLength += static_cast<int> (position() - start);
            }
        }
        else
        {
            for (int i = 0; i < node.numProperties; ++i)
            {
                nextAttribute();
                const auto start = position();
                writeAttribute (properties[i].name, properties[i].value);
                lineLength += static_cast<int> (position() - start);
            }
        }

        if (node.numChildren == 0)
        {
            put ("/>");
            return;
        }

        put (">");

        for (int i = 0; i < node.numChildren; ++i)
        {
            putNewLine();
            writeElement (snapshot, cursor, indentation + 2);
        }

        putNewLine();
        putSpaces (indentation);
        put ("</");
        put (tag.text(), tag.bytes);
        put (">");
    }

    // Hands the rest of the text to the stream; false when the stream failed.
    bool finish()
    {
        putNewLine();
        return flush();
    }

private:
    static constexpr size_t blockSize = 1 << 16;

    struct Name
    {
        const char* raw;
        size_t bytes;
        int characters;
        // The name with the characters XML forbids replaced, when it held any.
        std::string cleaned;

        const char* text() const { return cleaned.empty() ? raw : cleaned.data(); }
    };

    // A type or property name as it goes into the text. Identifiers are
    // pooled UTF-8 strings; nearly all are printable ASCII, where bytes and
    // characters agree and nothing needs replacing.
    static Name nameOf (const juce::Identifier& identifier)
    {
        const auto* raw = identifier.getCharPointer().getAddress();
        const auto bytes = std::strlen (raw);
        const auto printableAscii = std::all_of (raw, raw + bytes, [] (char c)
        {
            const auto byte = static_cast<unsigned char> (c);
            return byte >= 0x20 && byte < 0x80;
        });

        if (printableAscii)
            return { raw, bytes, static_cast<int> (bytes), {} };

        const auto name = identifier.toString();
        const auto allowed = withAllowedXmlCharacters (name);
        Name result { raw, bytes, name.length(), {} };

        if (allowed != name)
        {
            result.cleaned.assign (allowed.toRawUTF8(), allowed.getNumBytesAsUTF8());
            result.bytes = result.cleaned.size();
        }

        return result;
    }

    // Bytes written so far, those already handed to the stream included: an
    // attribute's length is measured on it, since the block may be handed
    // over in the middle of the attribute.
    size_t position() const noexcept { return flushed + used; }

    bool flush()
    {
        const auto written = used == 0 || stream.write (text.data(), used);
        flushed += used;
        used = 0;
        failed = failed || ! written;
        return ! failed;
    }

    // Room for at least that many more bytes; returns where they go. The text
    // goes to the stream in blocks, so a large document takes no more memory
    // than one block.
    char* reserve (size_t numBytes)
    {
        if (used + numBytes > text.size())
        {
            flush();

            if (numBytes > text.size())
                text.resize (numBytes);
        }

        return text.data() + used;
    }

    void advanceTo (const char* end) { used = static_cast<size_t> (end - text.data()); }

    void put (const char* bytes, size_t numBytes)
    {
        std::memcpy (reserve (numBytes), bytes, numBytes);
        used += numBytes;
    }

    template <size_t size>
    void put (const char (&literal)[size]) { put (literal, size - 1); }

    void putNewLine() { put (newLine, newLineLength); }

    void putSpaces (int count)
    {
        if (count <= 0)
            return;

        std::memset (reserve (static_cast<size_t> (count)), ' ', static_cast<size_t> (count));
        used += static_cast<size_t> (count);
    }

    void writeAttribute (const juce::Identifier& identifier, const juce::var& value)
    {
        const auto name = nameOf (identifier);
        put (" ");

        if (auto* data = value.getBinaryData())
        {
            put ("base64:");
            put (name.text(), name.bytes);
            put ("=\"");
            writeEscaped (data->toBase64Encoding());
            put ("\"");
            return;
        }

        put (name.text(), name.bytes);
        put ("=\"");

        if (value.isDouble())
        {
            advanceTo (writeDoubleText (finiteOr (static_cast<double> (value)), reserve (maxDoubleTextLength)));
        }
        else if (value.isInt() || value.isInt64())
        {
            auto* out = reserve (24);
            advanceTo (std::to_chars (out, out + 24, static_cast<juce::int64> (value)).ptr);
        }
        else if (value.isBool())
        {
            put (static_cast<bool> (value) ? "1" : "0");
        }
        else
        {
            writeEscaped (value.toString());
        }

        put ("\"");
    }

    // As JUCE escapes attribute text: line ends too, and everything beyond
    // the plain ASCII characters as a numbered entity. A character that XML
    // forbids (a control character, a lone surrogate, U+FFFE, U+FFFF or
    // anything beyond U+10FFFF) would make the whole file unreadable to a
    // conforming reader such as the plug-ins': it is written as U+FFFD, so
    // the user still sees where it was.
    void writeEscaped (const juce::String& string)
    {
        // The longest text a character can become: "&#1114111;".
        constexpr size_t longestEntity = 10;
        auto* out = reserve (string.getNumBytesAsUTF8() + longestEntity);
        auto* limit = text.data() + text.size();

        for (auto p = string.getCharPointer();;)
        {
            const auto c = p.getAndAdvance();

            if (c == 0)
                break;

            if (static_cast<size_t> (limit - out) < longestEntity)
            {
                advanceTo (out);
                out = reserve (4096);
                limit = text.data() + text.size();
            }

            if (isPlainXmlChar (c))
            {
                *out++ = static_cast<char> (c);
                continue;
            }

            const auto entity = [&out] (const char* replacement, size_t length)
            {
                out = std::copy (replacement, replacement + length, out);
            };

            switch (c)
            {
                case '&': entity ("&amp;", 5); break;
                case '"': entity ("&quot;", 6); break;
                case '>': entity ("&gt;", 4); break;
                case '<': entity ("&lt;", 4); break;
                default:
                    *out++ = '&';
                    *out++ = '#';
                    out = std::to_chars (out, out + 8, isAllowedXmlCharacter (c) ? static_cast<int> (c) : static_cast<int> (replacementCharacter)).ptr;
                    *out++ = ';';
                    break;
            }
        }

        advanceTo (out);
    }

    juce::OutputStream& stream;
    std::vector<char> text = std::vector<char> (blockSize);
    size_t used = 0, flushed = 0;
    bool failed = false;
    const int lineWrapLength;
    const char* const newLine;
    const size_t newLineLength;
};
} // namespace

bool writeDocumentText (const juce::ValueTree& document, juce::OutputStream& stream)
{
    return writeDocumentText (DocumentSnapshot (document), stream);
}

bool writeDocumentText (const DocumentSnapshot& document, juce::OutputStream& stream)
{
    if (! document.isValid())
        return false;

    DocumentTextWriter writer (stream, documentTextFormat());
    DocumentTextWriter::Cursor cursor;
    writer.writeElement (document, cursor, 0);
    return writer.finish();
}

std::string documentToText (const juce::ValueTree& document)
{
    juce::MemoryOutputStream stream;
    writeDocumentText (document, stream);
    return { static_cast<const char*> (stream.getData()), stream.getDataSize() };
}

juce::Result writeDocumentFile (const juce::ValueTree& document, const juce::File& file)
{
    return writeDocumentFile (DocumentSnapshot (document), file);
}

juce::Result writeDocumentFile (const DocumentSnapshot& document, const juce::File& file)
{
    if (! document.isValid())
        return juce::Result::fail (file.getFullPathName() + ": there is no document to write");

    return writeFileSafely (file, [&document] (juce::OutputStream& stream)
    {
        return writeDocumentText (document, stream);
    });
}

DocumentSnapshot::DocumentSnapshot (const juce::ValueTree& tree)
{
    take (tree);
}

void DocumentSnapshot::take (const juce::ValueTree& tree)
{
    clear();

    if (tree.isValid())
        add (tree);
}

void DocumentSnapshot::clear()
{
    nodes.clear();
    properties.clear();
}

void DocumentSnapshot::add (const juce::ValueTree& tree)
{
    const auto numProperties = tree.getNumProperties();
    nodes.push_back ({ tree.getType(), numProperties, tree.getNumChildren() });

    const auto first = properties.size();

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        // Numbers, texts and binary data are copied whole (a text's
        // characters are shared, and never change); anything else is kept
        // as the text the XML writer makes of it, so nothing the snapshot
        // holds is shared with the tree in a way the tree could change.
        if (value.isObject() || value.isArray() || value.isMethod())
            properties.push_back ({ name, value.toString() });
        else
            properties.push_back ({ name, value });
    }

    if (hasRepeatedAttributeNames (properties.data() + first, numProperties))
    {
        // Only a damaged or hand-edited file gives a node two properties of
        // one name (the tree gives only the first one's value by name): kept
        // as the attributes JUCE writes for such a node, through its own XML
        // element, one per name in the first one's place with the last one's
        // value.
        juce::ValueTree attributesOnly (tree.getType());
        attributesOnly.copyPropertiesFrom (tree, nullptr);

        for (int i = 0; i < attributesOnly.getNumProperties(); ++i)
        {
            const auto name = attributesOnly.getPropertyName (i);

            if (const auto& value = attributesOnly.getProperty (name); value.isDouble())
                attributesOnly.setProperty (name, finiteOr (static_cast<double> (value)), nullptr);
        }

        const auto xml = attributesOnly.createXml();
        properties.resize (first);

        for (int i = 0; i < xml->getNumAttributes(); ++i)
            properties.push_back ({ juce::Identifier (xml->getAttributeName (i)), xml->getAttributeValue (i) });

        nodes.back().numProperties = xml->getNumAttributes();
    }

    for (const auto& child : tree)
        add (child);
}
} // namespace corvadine
