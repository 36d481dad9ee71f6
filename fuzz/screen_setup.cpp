// The host's screen-setup files as the importer and the re-read of the
// watched file read them: the bytes through the safe XML parser, the
// screen-setup element located, its screens parsed and the composition size
// looked up both ways; and the relink's one-pass reader of the same bytes,
// which must give exactly what the functions on juce::XmlElement give. The
// one-pass tree of the whole text (every element held) must have JUCE's
// elements, and give every element's text as getAllSubText gives it.
#include "FuzzChecks.h"

#include "host/CompositionSize.h"
#include "host/ScreenSetupFile.h"
#include "host/ScreenSetupFormat.h"
#include "util/XmlParsing.h"
#include "util/XmlText.h"
#include "util/XmlTree.h"

using namespace corvadine;

namespace
{
void checkSize (juce::Point<int> size, const char* what)
{
    fuzz::check (size.x > 0 && size.y > 0, what);
}

void checkSameTree (const XmlTree& tree, XmlTree::Index index, const juce::XmlElement& element)
{
    std::string buffer;
    fuzz::check (tree.tag (index) == element.getTagName().toStdString(), "the tree's tag is JUCE's");

    if (tree.allSubText (index, buffer) != element.getAllSubText().toStdString())
    {
        std::fprintf (stderr, "text of <%s> differs\n", element.getTagName().toRawUTF8());
        fuzz::fail ("the tree's text of an element is JUCE's");
    }

    auto child = tree.firstChild (index);

    for (auto* juceChild : element.getChildIterator())
    {
        if (juceChild->isTextElement())
            continue;

        fuzz::check (child != XmlTree::none, "the tree has JUCE's child elements");
        checkSameTree (tree, child, *juceChild);
        child = tree.nextSibling (child);
    }

    fuzz::check (child == XmlTree::none, "the tree has no child element JUCE has not");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto root = parseXmlBytesSafely (data, size);

    juce::String difference;

    if (! sameScreenSetupRead (readScreenSetupBytes (data, size), readScreenSetupElement (root.get()), difference))
    {
        std::fprintf (stderr, "one-pass reader differs: %s\n", difference.toRawUTF8());
        fuzz::fail ("one-pass reader against the element functions");
    }

    if (root == nullptr)
        return 0;

    {
        auto text = xmlTextFromBytes (data, size);
        finishXmlText (text);
        XmlTree tree;
        fuzz::check (tree.parse (text), "the tree parses what JUCE parses");
        checkSameTree (tree, tree.root(), *root);
    }

    auto* setup = findScreenSetupElement (*root);

    for (const auto& screen : parseScreens (setup))
        fuzz::checkFinite (screen);

    // The root stands in for the composition file, which holds the
    // "CompositionInfo" fallback.
    checkSize (importCompositionSize (setup, root.get()), "import composition size");
    checkSize (importCompositionSize (setup, nullptr), "import composition size without composition");
    checkSize (importCompositionSize (nullptr, root.get()), "import composition size without setup");
    checkSize (relinkCompositionSize (setup), "relink composition size");
    checkSize (compositionSizeFromElement (*root), "composition size of the root");
    return 0;
}
