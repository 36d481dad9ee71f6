/*
 * Checks the document format's helpers: writePointsTree, the typed readers for ints, int64s,
 * doubles, bools, strings, bounds, uuids, files and excluded ids, and the root-tag and version
 * checks on parsed XML. The tested missing or unreadable values come back as zero, false, empty or
 * a default. Integers past their range are clamped to the type's limits rather than wrapped.
 */
#include "model/DocumentFormat.h"
#include "model/Ids.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvadine;
using test::pointList;
using test::treeFromText;

TEST (DocumentFormat, PointsTreeHasItsNameFirstThenOnePointPerPointInOrder)
{
    const auto tree = writePointsTree ("path", pointList ({ { 1.5f, -2.0f }, { 3.0f, 4.25f } }));

    EXPECT_EQ (tree.getType(), ids::points);
    // Only the name sits on the points node itself; the coordinates go into one point child each,
    // with x written before y.
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0), ids::name);
    EXPECT_EQ (tree[ids::name].toString(), "path");
    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto second = tree.getChild (1);
    EXPECT_EQ (second.getType(), ids::point);
    EXPECT_EQ (second.getPropertyName (0), ids::x);
    EXPECT_EQ (second.getPropertyName (1), ids::y);
    EXPECT_DOUBLE_EQ (static_cast<double> (second[ids::x]), 3.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (second[ids::y]), 4.25);

    // An empty point list still yields a named points node, just with no children.
    EXPECT_EQ (writePointsTree ("outputPoints", {}).getNumChildren(), 0);
}

TEST (DocumentFormat, NumbersReadBackWithTheirMissingValues)
{
    const auto tree = treeFromText ("<focal distribution=\"3\" flip=\"-2\" cover=\"x\" extend=\" 7abc\""
                                " uniqueId=\"-9223372036854775808\" big=\"99999999999999999999\""
                                " intLow=\"-2147483648\" intHigh=\"2147483648\""
                                " d=\"2.5\" nan=\"nan\" inf=\"-inf\" huge=\"1e999\""
                                " t=\"1\" f=\"0\" word=\"true\" yes=\" Yes \" name=\"a&amp;b\"/>");

    EXPECT_EQ (readInt (tree, "distribution"), 3);
    EXPECT_EQ (readInt (tree, "flip"), -2);
    EXPECT_EQ (readInt (tree, "cover"), 0);
    // Leading whitespace is skipped and reading stops at the first non-digit, so " 7abc" gives 7,
    // while "x", with no digits, gives 0.
    EXPECT_EQ (readInt (tree, "extend"), 7);
    EXPECT_EQ (readInt (tree, "missing"), 0);
    // Text one past the int range, such as "2147483648", reads as INT_MAX, and the 20-digit "big"
    // reads as the int64 maximum.
    EXPECT_EQ (readInt (tree, "intLow"), std::numeric_limits<int>::min());
    EXPECT_EQ (readInt (tree, "intHigh"), std::numeric_limits<int>::max());

    EXPECT_EQ (readInt64 (tree, "uniqueId"), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (readInt64 (tree, "big"), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (readInt64 (tree, "missing"), 0);

    EXPECT_DOUBLE_EQ (readDouble (tree, "d"), 2.5);
    // The nan, -inf and 1e999 cases each read as 0.0 rather than a non-finite value.
    EXPECT_EQ (readDouble (tree, "nan"), 0.0);
    EXPECT_EQ (readDouble (tree, "inf"), 0.0);
    EXPECT_EQ (readDouble (tree, "huge"), 0.0);
    EXPECT_EQ (readDouble (tree, "missing"), 0.0);

    // Exponents too long for JUCE's own reader, which overflows on them.
    const auto longExponents = treeFromText ("<focal big=\"1e7777777777\" small=\"-2.5e-7777777777\"/>");
    EXPECT_EQ (readDouble (longExponents, "big"), 0.0);
    EXPECT_EQ (readDouble (longExponents, "small"), 0.0);

    // "1", "true" and " Yes " with its spaces read as true; "0" and a missing property read as
    // false.
    EXPECT_TRUE (readBool (tree, "t"));
    EXPECT_FALSE (readBool (tree, "f"));
    EXPECT_TRUE (readBool (tree, "word"));
    EXPECT_TRUE (readBool (tree, "yes"));
    EXPECT_FALSE (readBool (tree, "missing"));

    EXPECT_EQ (readString (tree, "name"), "a&b");
    EXPECT_EQ (readString (tree, "missing"), "");
}

// Properties set in memory keep their var types, and the readers convert from those rather than
// from text.
TEST (DocumentFormat, ValuesStillInMemoryReadAsTheyStand)
{
    juce::ValueTree tree { ids::screen };
    tree.setProperty (ids::uniqueId, juce::int64 (1) << 40, nullptr);
    tree.setProperty (ids::enabled, true, nullptr);
    tree.setProperty (ids::x, 1920, nullptr);
    tree.setProperty (ids::rotation, 1.0e30, nullptr);

    EXPECT_EQ (readInt64 (tree, ids::uniqueId), juce::int64 (1) << 40);
    EXPECT_TRUE (readBool (tree, ids::enabled));
    EXPECT_EQ (readInt (tree, ids::x), 1920);
    // A double of 1e30 read as an int clamps to INT_MAX.
    EXPECT_EQ (readInt (tree, ids::rotation), std::numeric_limits<int>::max());
}

TEST (DocumentFormat, BoundsReadAsRectangleFromString)
{
    struct Case { const char* text; juce::Rectangle<int> expected; };
    // In "10, 20, 30, 40" the comma and the space after it each end a token, leaving an empty
    // token, read as 0, between the numbers: 10, 0, 20, 0. Missing numbers read as 0, and so do
    // negative widths and heights.
    const Case cases[] = {
        { "10 20 30 40", { 10, 20, 30, 40 } },
        { "10,20;30 40", { 10, 20, 30, 40 } },
        { "  10\t20\n30\r40", { 10, 20, 30, 40 } },
        { "10 20", { 10, 20, 0, 0 } },
        { "10, 20, 30, 40", { 10, 0, 20, 0 } }, // each separator ends a token
        { "", { 0, 0, 0, 0 } },
        { "a b c d", { 0, 0, 0, 0 } },
        { "-5 -6 -30 -40", { -5, -6, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree { ids::bgImage };
        tree.setProperty (ids::bounds, c.text, nullptr);
        EXPECT_EQ (readBounds (tree, ids::bounds), c.expected) << c.text;
    }

    // What the guide's writer produces reads back unchanged.
    juce::ValueTree written { ids::bgImage };
    // Rectangle::toString writes "x y width height" separated by spaces, which the reader splits
    // back into the same four values.
    written.setProperty (ids::bounds, juce::Rectangle<int> (-3, 4, 500, 600).toString(), nullptr);
    EXPECT_EQ (readBounds (written, ids::bounds), juce::Rectangle<int> (-3, 4, 500, 600));
}

TEST (DocumentFormat, BoundsFromADamagedFileKeepTheirEdgesRepresentable)
{
    // A hand-edited document: numbers far past an int, and past what x + width can hold.
    const auto file = test::documentsFolder().getChildFile ("damaged.xml");
    test::writeTextFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Corvadine version=\"0.9.9\">"
                               "<bgImage file=\"/x.png\" bounds=\"99999999999 2147483000 99999999999 2147483000\"/>"
                               "<bgImage file=\"/y.png\" bounds=\"-99999999999 -2147483648 5 6\"/></Corvadine>");

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto document = juce::ValueTree::fromXml (*xml);

    for (const auto& guide : document)
    {
        const auto bounds = readBounds (guide, ids::bounds);

        // The sums are taken in int64 so the check itself cannot overflow; both the right edge and
        // the bottom edge must fit in an int.
        for (auto edge : { (juce::int64) bounds.getX() + bounds.getWidth(), (juce::int64) bounds.getY() + bounds.getHeight() })
        {
            EXPECT_LE (edge, std::numeric_limits<int>::max());
            EXPECT_GE (edge, std::numeric_limits<int>::min());
        }

        // As the loader applies them to the guide's item.
        juce::Component item;
        // The bounds must not leave a Component with its right or bottom edge before its origin,
        // which an overflowed edge would do.
        item.setBounds (bounds);
        EXPECT_GE (item.getRight(), item.getX());
        EXPECT_GE (item.getBottom(), item.getY());
    }
}

TEST (DocumentFormat, FocalIdReadInHexPairsAndWrittenAs32LowercaseDigits)
{
    struct Case { const char* text; const char* written; };
    const Case cases[] = {
        { "00ff", "00ff0000000000000000000000000000" },
        { "{00-FF}", "00ff0000000000000000000000000000" },
        { "abc", "ab000000000000000000000000000000" }, // a lone last digit is no pair
        { "", "00000000000000000000000000000000" },
        { "0123456789abcdef0123456789ABCDEF77", "0123456789abcdef0123456789abcdef" },
        { "8f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b", "8f1c2b3a4d5e4f608a7b9c0d1e2f3a4b" },
    };

    // Only hex digit pairs count: braces and dashes are skipped, capitals are written in lower
    // case, digits past the sixteenth byte are dropped, and bytes not given are written as zero.
    for (const auto& c : cases)
    {
        juce::ValueTree focal { ids::focal };
        focal.setProperty (ids::uId, c.text, nullptr);
        EXPECT_EQ (uuidToText (readUuid (focal, ids::uId)), c.written) << c.text;
    }

    // The first pair fills byte 0 and the next fills byte 1, so the order of the text is the order
    // of the bytes.
    const auto id = uuidFromText ("00ff");
    EXPECT_EQ (id.getRawData()[0], 0x00);
    EXPECT_EQ (id.getRawData()[1], 0xff);
    EXPECT_TRUE (readUuid (juce::ValueTree { ids::focal }, ids::uId).isNull());

    // A default-constructed juce::Uuid is random, so this checks that its text reads back to the
    // same sixteen bytes.
    const juce::Uuid random;
    EXPECT_EQ (uuidFromText (uuidToText (random)), random);
}

TEST (DocumentFormat, ExcludedIdsInOrderEachOnceWhateverTheChildType)
{
    const auto focal = treeFromText ("<focal><excluded>"
                                 "<slice uniqueId=\"5\"/><other uniqueId=\"-7\"/>"
                                 "<slice uniqueId=\"5\"/><slice/><slice uniqueId=\"9\"/>"
                                 "</excluded></focal>");

    // The repeated uniqueId 5 is dropped, the slice without one adds 0, and the child of another
    // type still counts, giving 5, -7, 0, 9.
    EXPECT_EQ (readExcludedIds (focal), (juce::Array<juce::int64> { 5, -7, 0, 9 }));
    EXPECT_TRUE (readExcludedIds (treeFromText ("<focal/>")).isEmpty());
}

TEST (DocumentFormat, PathsMustBeAbsolute)
{
    const auto tree = treeFromText ("<bgImage file=\"/tmp/a picture.png\" relative=\"pictures/a.png\"/>");

    EXPECT_EQ (readFile (tree, ids::file), juce::File ("/tmp/a picture.png"));
    // A relative path gives a default File, just as a missing property does.
    EXPECT_EQ (readFile (tree, "relative"), juce::File());
    EXPECT_EQ (readFile (tree, "missing"), juce::File());
}

TEST (DocumentFormat, RootTagAndVersionOfTheLoadCheck)
{
    EXPECT_TRUE (hasDocumentRoot (*juce::parseXML ("<Corvadine/>")));
    EXPECT_FALSE (hasDocumentRoot (*juce::parseXML ("<corvadine/>")));
    EXPECT_FALSE (hasDocumentRoot (*juce::parseXML ("<CORVADINE/>")));

    // Without a version attribute the document is taken to be version 1.0.0.
    EXPECT_EQ (documentVersion (*juce::parseXML ("<Corvadine/>")), "1.0.0");
    EXPECT_EQ (documentVersion (*juce::parseXML ("<Corvadine version=\"0.9.4\"/>")), "0.9.4");
    // Attribute names are matched exactly.
    EXPECT_EQ (documentVersion (*juce::parseXML ("<Corvadine Version=\"0.1\"/>")), "1.0.0");
}
