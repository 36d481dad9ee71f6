#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

// The document's text: written straight from the tree (or from a snapshot
// of it another thread may write), byte for byte as JUCE would write it.
namespace corvadine
{
// The document as the text of its file: byte for byte what the tree's own
// XML (ValueTree::createXml) written by XmlElement::writeTo with
// documentTextFormat gives, at every size, except that every double that is
// not finite is written as 0 and every character XML forbids (in a name or
// a text) as U+FFFD, so that the file stays XML; built straight from the
// tree. Empty for an invalid tree.
std::string documentToText (const juce::ValueTree& document);

// A copy of a document's content taken on the thread that owns the tree,
// quickly (no tree of its own, no text), that another thread may then write
// while the tree goes on changing: every node's type, properties and number
// of children, in document order. Copies of names and texts share their
// characters, which never change, so nothing in it is shared unsafely.
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    explicit DocumentSnapshot (const juce::ValueTree& tree);

    // Takes the tree's content again, into the memory the lists already
    // hold: a snapshot kept from one save to the next touches no fresh memory.
    void take (const juce::ValueTree& tree);

    // Empties the lists, keeping their memory.
    void clear();

    // False for the snapshot of an invalid tree.
    bool isValid() const { return ! nodes.empty(); }

    struct Node
    {
        juce::Identifier type;
        int numProperties, numChildren;
    };

    struct Property
    {
        juce::Identifier name;
        juce::var value;
    };

    // Each node before its children; the properties of each node in turn.
    std::vector<Node> nodes;
    std::vector<Property> properties;

private:
    void add (const juce::ValueTree& tree);
};

// Writes that text to the stream; false for an invalid tree or a failed write.
bool writeDocumentText (const juce::ValueTree& document, juce::OutputStream& stream);
bool writeDocumentText (const DocumentSnapshot& document, juce::OutputStream& stream);

// Writes that text to the file through writeFileSafely; the result names the
// file and the system's reason when it fails (also for an invalid tree).
juce::Result writeDocumentFile (const juce::ValueTree& document, const juce::File& file);
juce::Result writeDocumentFile (const DocumentSnapshot& document, const juce::File& file);
} // namespace corvadine
