// The checker of the plug-ins' contract: a whole document keeps it, and
// each broken rule is found, in a tree and in a file read back.
#include "support/DocumentContract.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvadine::test;

namespace
{
// Builds one vertices element: four vertices of four values each, then six indices forming the
// triangles (0, 1, 2) and (0, 2, 3), shifted by first. In goodDocument the numbering runs on
// across the look's focals: vertices (8, 4) gives indices 4 to 7, and the second focal's element
// starts at 8.
juce::String vertices (juce::int64 id, int first)
{
    juce::String text;
    text << "<vertices uniqueId=\"" << id << "\">";

    // Each row is one vertex's four values. The leading -1 is what the "non-finite vertex" and
    // range cases replace.
    const int corners[4][4] = { { -1, 1, 0, 1 }, { 0, 1, 1, 1 }, { 0, 0, 1, 0 }, { -1, 0, 0, 0 } };
    for (auto& corner : corners)
        for (auto value : corner)
            text << "<vertex value=\"" << value << "\"/>";

    for (int index : { 0, 1, 2, 0, 2, 3 })
        text << "<index value=\"" << (first + index) << "\"/>";

    return text + "</vertices>";
}

// Every attribute except uId is fixed. inner goes between excluded and shared.
juce::String focal (const juce::String& id, const juce::String& inner, const juce::String& shared)
{
    return "<focal uId=\"" + id + "\" distribution=\"0\" flip=\"0\" extend=\"0\" cover=\"0\">"
           "<position transform=\"1, 0, 49000, 0, 1, 4500\" finalRotation=\"0\"/><excluded/>"
           + inner + "<shared>" + shared + "</shared></focal>";
}

// Two focals of one look sharing slice 7, a second look with none.
juce::String goodDocument()
{
    // Its one screen holds slice 7. The first look's two focals both hold vertices for slice 7 and
    // list it in shared, the first also holding vertices for 8. The indices run 0 to 11 over all
    // twelve vertices.
    return "<Corvadine version=\"0.9.9\">"
           "<assFile name=\"/home/show/AdvancedOutput.xml\" x=\"1920\" y=\"1080\"/>"
           "<bgImage file=\"\" bounds=\"0 0 10 10\"><position transform=\"1, 0, 0, 0, 1, 0\" finalRotation=\"0\"/></bgImage>"
           "<arenaScreens><screen name=\"A\" uniqueId=\"1\" enabled=\"1\"><slice name=\"S\" uniqueId=\"7\">"
           "<points name=\"path\" rotation=\"0\"><point x=\"0\" y=\"0\"/><point x=\"10\" y=\"0\"/></points>"
           "<points name=\"outputPoints\"/><position transform=\"1, 0, 49040, 0, 1, 4460\" finalRotation=\"0\"/>"
           "</slice></screen></arenaScreens>"
           "<looks><look x=\"1920\" y=\"1080\" sampleUvs=\"0 0 1 1\"><focals>"
           + focal ("0123456789abcdef0123456789abcdef", vertices (7, 0) + vertices (8, 4), "<slice uniqueId=\"7\"/>")
           + focal ("fedcba9876543210fedcba9876543210", vertices (7, 8), "<slice uniqueId=\"7\"/>")
           + "</focals></look><look x=\"1280\" y=\"720\" sampleUvs=\"0.166667 0.166667 0.666667 0.666667\"><focals/></look></looks>"
             "</Corvadine>";
}

} // namespace

TEST (DocumentContract, AWholeDocumentKeepsItInATreeAndInAFile)
{
    // { true, true } turns on both optional checks, the value ranges and the required guide, and
    // the document passes these as well.
    EXPECT_EQ (checkDocumentContract (treeFromText (goodDocument())), juce::StringArray());
    EXPECT_EQ (checkDocumentContract (treeFromText (goodDocument()), { true, true }), juce::StringArray());

    const auto file = testHome().getChildFile ("Show.xml");
    // An XML declaration ended by CRLF ahead of the root does not stop the file check from
    // passing.
    writeTextFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + goodDocument());
    EXPECT_EQ (checkDocumentFile (file), juce::StringArray());

    // Dropping 20 characters cuts off the closing tags, so the text no longer parses, and that is
    // reported as one problem.
    writeTextFile (file, goodDocument().dropLastCharacters (20));
    EXPECT_EQ (checkDocumentFile (file).size(), 1);

    // What a load leaves without a host link and without a guide.
    const auto unlinked = goodDocument()
                              .replace ("<assFile name=\"/home/show/AdvancedOutput.xml\" x=\"1920\" y=\"1080\"/>", "<assFile/>")
                              .replace ("<bgImage file=\"\" bounds=\"0 0 10 10\"><position transform=\"1, 0, 0, 0, 1, 0\" finalRotation=\"0\"/></bgImage>", "<bgImage/>");
    // Guards against a replace that matched nothing, which would let the next check pass on the
    // unchanged document.
    ASSERT_TRUE (unlinked.contains ("<assFile/>") && unlinked.contains ("<bgImage/>"));
    EXPECT_EQ (checkDocumentContract (treeFromText (unlinked)), juce::StringArray());
}

TEST (DocumentContract, FindsEveryBrokenRule)
{
    struct Case
    {
        const char* broken;
        const char* from;
        const char* to;
    };

    // Each case is one textual substitution in goodDocument that breaks the rule named by broken.
    // "index past the vertices" turns the last index 11 into 12, beyond the twelve vertices.
    // "index into another element" turns the second focal's first index 8 into 3, which belongs to
    // the first focal's element.
    const Case cases[] = {
        { "root tag", "<Corvadine version", "<corvadine version" },
        { "no version", "<Corvadine version=\"0.9.9\">", "<Corvadine>" },
        { "no assFile", "<assFile name=\"/home/show/AdvancedOutput.xml\" x=\"1920\" y=\"1080\"/>", "" },
        { "negative composition", "x=\"1920\" y=\"1080\"/>", "x=\"-1920\" y=\"1080\"/>" },
        { "guide without bounds", "<bgImage file=\"\" bounds=\"0 0 10 10\">", "<bgImage file=\"\">" },
        { "two guides", "</bgImage>", "</bgImage><bgImage file=\"\" bounds=\"\"><position transform=\"1, 0, 0, 0, 1, 0\" finalRotation=\"0\"/></bgImage>" },
        { "screen without enabled", " enabled=\"1\"", "" },
        { "slice id not a number", "uniqueId=\"7\">", "uniqueId=\"seven\">" },
        { "no outputPoints", "<points name=\"outputPoints\"/>", "" },
        { "non-finite point", "<point x=\"10\"", "<point x=\"nan\"" },
        { "short transform", "1, 0, 49040, 0, 1, 4460", "1, 0, 49040, 0, 1" },
        { "infinite rotation", "rotation=\"0\"", "rotation=\"inf\"" },
        { "index past the vertices", "<index value=\"11\"/>", "<index value=\"12\"/>" },
        { "index into another element", "<index value=\"8\"/>", "<index value=\"3\"/>" },
        { "vertex after an index", "<index value=\"0\"/><index value=\"1\"/>", "<index value=\"0\"/><vertex value=\"0\"/><index value=\"1\"/>" },
        { "non-finite vertex", "<vertex value=\"-1\"/>", "<vertex value=\"nan\"/>" },
        { "sampleUvs short", "sampleUvs=\"0 0 1 1\"", "sampleUvs=\"0 0 1\"" },
        { "uId in capitals", "0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF" },
        { "shared missing a slice", "<slice uniqueId=\"7\"/></shared></focal><focal", "</shared></focal><focal" },
        { "shared naming a slice without vertices", "<shared><slice uniqueId=\"7\"/></shared></focal></focals>", "<shared><slice uniqueId=\"9\"/></shared></focal></focals>" },
        { "no looks", "<looks>", "<notlooks>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.broken);
        const auto text = goodDocument();
        ASSERT_TRUE (text.contains (c.from));
        // Renaming the opening looks tag also needs the closing tag renamed, or the text would not
        // parse; every other case replaces the closing tags with themselves.
        const auto changed = text.replaceFirstOccurrenceOf (c.from, c.to).replace ("</looks></Corvadine>",
                                                                                   juce::String (c.from) == "<looks>" ? "</notlooks></Corvadine>" : "</looks></Corvadine>");
        const auto tree = treeFromText (changed);
        // A changed text that parses ensures each failure comes from the contract checker, not
        // from reading.
        ASSERT_TRUE (tree.isValid());
        EXPECT_FALSE (checkDocumentContract (tree).isEmpty());
    }

    // Values outside the plug-in's ranges only when asked for.
    const auto outside = treeFromText (goodDocument().replaceFirstOccurrenceOf ("<vertex value=\"-1\"/>", "<vertex value=\"-1.5\"/>"));
    EXPECT_TRUE (checkDocumentContract (outside).isEmpty());
    EXPECT_FALSE (checkDocumentContract (outside, { true, false }).isEmpty());

    // The guide may be missing unless it is required.
    const auto noGuide = juce::ValueTree (treeFromText (goodDocument()));
    // The change goes into a deep copy, leaving the parsed tree as read. Without bgImage the
    // default check passes, and { false, true } requires the guide.
    auto copy = noGuide.createCopy();
    copy.removeChild (copy.getChildWithName ("bgImage"), nullptr);
    EXPECT_TRUE (checkDocumentContract (copy).isEmpty());
    EXPECT_FALSE (checkDocumentContract (copy, { false, true }).isEmpty());
}
