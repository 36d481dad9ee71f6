// The one-pass tree of XML against JUCE's parser (parseXmlSafely): the
// same elements, and the same text of every element as
// juce::XmlElement::getAllSubText gives it.
#include "util/XmlParsing.h"
#include "util/XmlText.h"
#include "util/XmlTree.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvadine;

namespace
{
// Walks both trees together: every element's tag and text, and its child
// elements (JUCE's text elements are not elements of the tree) in order.
void expectSameTree (const XmlTree& tree, XmlTree::Index index, const juce::XmlElement& element, const std::string& path)
{
    std::string buffer;
    const auto where = path + "/" + element.getTagName().toStdString();
    EXPECT_EQ (std::string (tree.tag (index)), element.getTagName().toStdString()) << where;
    EXPECT_EQ (std::string (tree.allSubText (index, buffer)), element.getAllSubText().toStdString()) << where;

    auto child = tree.firstChild (index);

    for (auto* juceChild : element.getChildIterator())
    {
        if (juceChild->isTextElement())
            continue;

        ASSERT_NE (child, XmlTree::none) << where << ": a child element less than JUCE's";
        expectSameTree (tree, child, *juceChild, where);
        child = tree.nextSibling (child);
    }

    EXPECT_EQ (child, XmlTree::none) << where << ": a child element more than JUCE's";
}

void expectSameAsJuce (const std::string& bytes)
{
    SCOPED_TRACE (bytes);
    auto text = xmlTextFromBytes (bytes.data(), bytes.size());
    finishXmlText (text);
    const auto root = parseXmlTextSafely (text);
    ASSERT_NE (root, nullptr);

    XmlTree tree;
    ASSERT_TRUE (tree.parse (text));
    expectSameTree (tree, tree.root(), *root, {});
}

std::string textOf (const std::string& content)
{
    XmlTree tree;
    auto text = "<r><segments>" + content + "</segments></r>";
    finishXmlText (text);
    EXPECT_TRUE (tree.parse (text));
    std::string buffer;
    return std::string (tree.allSubText (tree.firstChild (tree.root()), buffer));
}
} // namespace

TEST (HostXmlTree, GivesEveryElementsTextAsJucesParserDoes)
{
    const std::string texts[] = {
        "<r><segments>CCCC</segments><points><v x=\"1\"/></points></r>",
        "<r><a/><b></b><c>  </c><d> \t\r\n </d></r>",
        "<r>lead<a>inner</a>between<b><c>deep</c>tail</b>end</r>",
        // Line ends: a carriage return before a line feed goes, any other one is a line feed.
        "<r><a>L\r\nL\rL\n\r</a><b>\r</b><c>\r\r\nC</c></r>",
        // Entities and references, also where they make all the text.
        "<r><a>&amp;&lt;&gt;&quot;&apos;&AMP;</a><b>&#67;&#x43;&#X4c;</b><c>&#32;</c><d>C&#32;C</d></r>",
        "<r><a>&#9;&#10;&#13;</a><b>&#11;</b><c>x&#11;</c><d>&#12;&#x85;&#xA0;&#x2003;&#x3000;</d></r>",
        "<r><a>&#1;&#xD800;&#xFFFE;&#x110000;&#0;C</a><b>&#x100000020;</b><c>&#x1000000430;</c><d>&#12345678901234;</d></r>",
        "<r><a>&unknown;C</a><b>& ;</b><c>&\xc2\xa0;</c><d>&#;&#x;&#12a;</d></r>",
        // CDATA: a text of its own, even empty or blank; comments inside text.
        "<r><a><![CDATA[]]></a><b><![CDATA[  ]]>C<![CDATA[<C>&amp;]]></b><c>C<!-- <x> -->C</c><d> <!-- c --> C</d></r>",
        "<r><a>  <![CDATA[C]]>  </a><b><!-- only --></b><c>&#32;<![CDATA[]]>&#11;</c></r>",
        // Characters beyond ASCII, white space among them.
        "<r><a>Fl\xc3\xa4" "che</a><b>\xc2\xa0</b><c>\xe2\x80\x83</c><d>\xe3\x80\x80\xc2\x85</d><e>C\xc2\xa0</e></r>",
        // Latin-1 and forbidden bytes, read by the rule of XML text.
        "<r><a>Fl\xe4" "che</a><b>\x01\x0b</b><c>\xed\xa0\x80</c></r>",
    };

    for (const auto& text : texts)
        expectSameAsJuce (text);
}

TEST (HostXmlTree, GivesPlainTextAsAViewOfTheTextItself)
{
    XmlTree tree;
    std::string text = "<Contour><segments>LCLC</segments><points/></Contour>";
    finishXmlText (text);
    ASSERT_TRUE (tree.parse (text));

    std::string buffer;
    const auto segments = tree.firstChild (tree.root());
    const auto read = tree.allSubText (segments, buffer);
    EXPECT_EQ (read, "LCLC");
    EXPECT_TRUE (buffer.empty());
    EXPECT_TRUE (read.data() >= text.data() && read.data() < text.data() + text.size());

    // No content at all, and an element whose text is blank.
    EXPECT_EQ (tree.allSubText (tree.nextSibling (segments), buffer), "");
    EXPECT_EQ (textOf (" \t "), "");
    EXPECT_EQ (textOf ("C&#67;"), "CC");
}
