/*
 * Tests a stage item that keeps a polygon outline, a rotation and an affine placement. setOutline
 * takes the given turn out of the points and into the placement, setPlacement and fitOutlineInto
 * commit placements or fall back on unusable ones, and positionToValueTree and
 * positionFromValueTree write and read a position tree. That tree holds six comma-separated
 * coefficients and a finalRotation. Other tests check hit testing, containment, and the area and
 * bounds of the placed outline bit for bit against JUCE's own Path results. One test checks that
 * an item built on another thread with its transform held ends identical to one built on the
 * message thread once it is shown.
 */
#include "stage/TransformableComponent.h"

#include "model/Ids.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace corvadine;

namespace
{
// The four corners in order, starting at (x, y) and running along the top edge first, so the
// polygon closes back to its start.
juce::Array<juce::Point<float>> rectangle (float x, float y, float w, float h)
{
    using P = juce::Point<float>;
    return { P { x, y }, P { x + w, y }, P { x + w, y + h }, P { x, y + h } };
}

// Takes the array by value, so the caller's points stay as they were and the transformed copy is
// returned.
juce::Array<juce::Point<float>> turned (juce::Array<juce::Point<float>> points, const juce::AffineTransform& t)
{
    for (auto& p : points)
        p = p.transformedBy (t);

    return points;
}

// Each coordinate is checked on its own, so a point passes when x and y each lie within the
// tolerance.
void expectNear (juce::Point<float> actual, juce::Point<float> expected, float tolerance = 1.0e-3f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
}

// Compares position and size separately, with a looser default than for points, since bounds
// gather the error of several transformed points.
void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 1.0e-2f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}

// The rotation 0.25 differs from the 0.5 the tests give setOutline, so a read that is taken shows
// up as 0.25 and a refused one keeps 0.5.
juce::ValueTree positionWithTransform (const juce::String& text)
{
    juce::ValueTree position (ids::position);
    position.setProperty (ids::transform, text, nullptr);
    position.setProperty (ids::finalRotation, 0.25, nullptr);
    return position;
}
} // namespace

TEST (TransformableComponent, IdentityPlacementIsWrittenAsSixPlainNumbers)
{
    TransformableComponent item;
    item.setOutline (rectangle (0, 0, 10, 10), 0.0f);

    const auto position = item.positionToValueTree();
    EXPECT_EQ (position.getType(), ids::position);
    // The six numbers are mat00, mat01, mat02, mat10, mat11, mat12, so the identity reads
    // 1,0,0,0,1,0 and a translation lands in the third and sixth places.
    EXPECT_EQ (position.getProperty (ids::transform).toString(), "1,0,0,0,1,0");
    // The rotation is stored as a double value, not as text.
    EXPECT_TRUE (position.getProperty (ids::finalRotation).isDouble());
    EXPECT_EQ (static_cast<double> (position.getProperty (ids::finalRotation)), 0.0);

    // "transform" comes before "finalRotation" in the element.
    const auto xml = position.createXml();
    // Attribute order is only visible in the XML form, so the tree is turned into an element to
    // check it.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getAttributeName (0), "transform");
    EXPECT_EQ (xml->getAttributeName (1), "finalRotation");
}

// Coefficients are written like printf's %g: six significant digits, with an exponent once the
// value is below 1e-4 or reaches 1e6.
TEST (TransformableComponent, CoefficientsAreWrittenWithSixSignificantDigits)
{
    struct Case
    {
        float value;
        const char* text;
        float readBack;
    };

    // Each case gives the float, the text it must be written as and the float that text reads back
    // as. For example, 100000.4 rounds to 100000, 49040.125 to 49040.1, and 1000000 switches to
    // 1e+06.
    const Case cases[] = {
        { 123456.7f, "123457", 123457.0f },
        { 0.70710677f, "0.707107", 0.707107f },
        { 0.0000001f, "1e-07", 1.0e-7f },
        { 1000000.0f, "1e+06", 1.0e6f },
        { 12345.67f, "12345.7", 12345.7f },
        { 100000.4f, "100000", 100000.0f },
        { -2.5f, "-2.5", -2.5f },
        { 0.0001f, "0.0001", 0.0001f },
        { 50000.0f, "50000", 50000.0f },
        { 0.000015f, "1.5e-05", 1.5e-5f },
        { 49040.125f, "49040.1", 49040.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TransformableComponent item;
        item.setOutline (rectangle (0, 0, 10, 10), 0.0f);
        // A pure translation varies only mat02, so only the third number of the text changes
        // between cases.
        item.setPlacement (juce::AffineTransform::translation (c.value, 0.0f));

        const auto position = item.positionToValueTree();
        EXPECT_EQ (position.getProperty (ids::transform).toString(), juce::String ("1,0,") + c.text + ",0,1,0");

        TransformableComponent restored;
        restored.setOutline (rectangle (0, 0, 10, 10), 0.0f);
        restored.positionFromValueTree (position);
        // Both the committed placement and the component's shown transform take the value read
        // back.
        EXPECT_FLOAT_EQ (restored.committedTransform.mat02, c.readBack);
        EXPECT_FLOAT_EQ (restored.getTransform().mat02, c.readBack);
    }
}

// Points are given as a 200 by 100 rectangle centred on (500, 300), turned by 0.5 about that
// centre.
TEST (TransformableComponent, SetOutlineTakesTheTurnIntoThePlacement)
{
    TransformableComponent item;
    const auto turn = juce::AffineTransform::rotation (0.5f, 500.0f, 300.0f);
    item.setOutline (turned (rectangle (400, 250, 200, 100), turn), 0.5f);

    // The outline is kept unturned and moved to the origin; its bounds become the component's
    // bounds.
    expectNear (item.outline.getBounds(), { 0, 0, 200, 100 });
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_FLOAT_EQ (item.rotation, 0.5f);
    EXPECT_EQ (item.pendingRotation, 0.0f);
    // After setOutline nothing is pending, so the shown transform is the committed one.
    EXPECT_EQ (item.committedTransform, item.getTransform());

    // The local centre (100, 50) maps back to the centre of the given rectangle.
    expectNear (juce::Point<float> (100, 50).transformedBy (item.getTransform()), { 500, 300 });
    // The outline shows where it was given.
    expectNear (juce::Point<float> (0, 0).transformedBy (item.getTransform()),
                juce::Point<float> (400, 250).transformedBy (turn));
}

// Whatever its size and turn, a polygon given turned shows where it was
// given, each point to float precision: the turn goes about the outline's
// own centre, not about the middle of its whole-number bounds.
TEST (TransformableComponent, SetOutlinePutsEveryPointWhereItWasGivenForAnyTurnAndSize)
{
    using P = juce::Point<float>;
    // A point list and the turn it is claimed to carry.
    struct Case { juce::Array<P> points; float angle; };

    // Builds a w by h rectangle centred on centre and turned about that centre.
    const auto rectangleTurned = [] (P centre, float w, float h, float angle)
    {
        return turned (rectangle (centre.x - w / 2, centre.y - h / 2, w, h), juce::AffineTransform::rotation (angle, centre.x, centre.y));
    };

    // Near-quarter turns with fractional sizes and far-off centres, a rectangle under one unit, a
    // long thin one, and two polygons that are not turned at all.
    const Case cases[] = {
        { rectangleTurned ({ 700.3f, 400.7f }, 238.99f, 641.997f, -1.57077f), -1.57077f },
        { rectangleTurned ({ 12.5f, 1070.25f }, 239.0f, 642.0f, -1.57077f), -1.57077f },
        { rectangleTurned ({ 960.0f, 540.0f }, 0.75f, 1.25f, 2.9f), 2.9f },
        { rectangleTurned ({ 1000.1f, 20.9f }, 1919.5f, 3.3f, 0.001f), 0.001f },
        // A polygon given as it is, claimed turned: the turn is only taken
        // out and put back, the points stay where they were.
        { { P { 10.25f, 7.5f }, P { 300.75f, 40.125f }, P { 180.5f, 333.3f }, P { 2.2f, 120.9f } }, 0.7f },
        { { P { 10.25f, 7.5f }, P { 300.75f, 40.125f }, P { 180.5f, 333.3f } }, -3.0f },
    };

    for (const auto& c : cases)
    {
        TransformableComponent item;
        item.setOutline (c.points, c.angle);

        juce::Array<P> placed;

        // Only vertex elements are collected, so any close element adds no extra point and the
        // count can match the given points.
        for (juce::Path::Iterator it (item.outline); it.next();)
            if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
                placed.add (P (it.x1, it.y1).transformedBy (item.getTransform()));

        // Stops the case on a count mismatch before the loop below indexes both arrays.
        ASSERT_EQ (placed.size(), c.points.size());
        EXPECT_FLOAT_EQ (item.rotation, c.angle);

        for (int i = 0; i < placed.size(); ++i)
            expectNear (placed[i], c.points[i], 2.0e-3f);
    }
}

// Given no points, the item ends with empty bounds and an identity placement.
TEST (TransformableComponent, EmptyOutlineIsASinglePointAtTheOrigin)
{
    TransformableComponent item;
    item.setOutline ({}, 0.0f);

    EXPECT_EQ (item.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (item.outline.getBounds(), juce::Rectangle<float>());
    EXPECT_TRUE (item.getTransform().isIdentity());
}

TEST (TransformableComponent, NonFinitePointsAndAnglesAreLeftOut)
{
    TransformableComponent item;
    auto points = rectangle (10, 20, 100, 50);
    // A NaN point goes between the second and third corners, and an infinite one goes at the end.
    // With both dropped, the four corners give a 100 by 50 outline placed at (10, 20), and the NaN
    // angle becomes 0.
    points.insert (2, { std::numeric_limits<float>::quiet_NaN(), 5.0f });
    points.add ({ 3.0f, std::numeric_limits<float>::infinity() });
    item.setOutline (points, std::numeric_limits<float>::quiet_NaN());

    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (item.rotation, 0.0f);
    EXPECT_EQ (item.getTransform(), juce::AffineTransform::translation (10.0f, 20.0f));
}

// setPlacement adds the pending rotation to the rotation, here 0.25 + 0.5 = 0.75, clears it, and
// takes the given transform as both committed and shown.
TEST (TransformableComponent, SetPlacementFoldsThePendingRotationIn)
{
    TransformableComponent item;
    item.setOutline (rectangle (0, 0, 100, 50), 0.25f);
    item.pendingRotation = 0.5f;
    const auto t = juce::AffineTransform::rotation (0.75f, 50.0f, 25.0f).translated (10.0f, 0.0f);
    item.setPlacement (t);

    EXPECT_FLOAT_EQ (item.rotation, 0.75f);
    EXPECT_EQ (item.pendingRotation, 0.0f);
    EXPECT_EQ (item.committedTransform, t);
    EXPECT_EQ (item.getTransform(), t);
}

// Each placement here is refused: the shown transform goes back to the committed one, and the
// pending rotation is dropped without being added.
TEST (TransformableComponent, UnusablePlacementsFallBackToTheCommittedOne)
{
    const auto inf = std::numeric_limits<float>::infinity();
    // In order: a zero scale; rows (1, 2) and (2, 4) with determinant 1*4 - 2*2 = 0; an infinite
    // translation; a NaN coefficient; and a scale whose inverse lies beyond float.
    const juce::AffineTransform unusable[] = {
        juce::AffineTransform::scale (0.0f, 1.0f),
        juce::AffineTransform (1, 2, 0, 2, 4, 0),
        juce::AffineTransform::translation (inf, 0.0f),
        juce::AffineTransform (std::nanf (""), 0, 0, 0, 1, 0),
        juce::AffineTransform::scale (1.0e-30f),
    };

    for (const auto& t : unusable)
    {
        TransformableComponent item;
        item.setOutline (rectangle (0, 0, 100, 50), 0.0f);
        const auto committed = juce::AffineTransform::translation (7.0f, 8.0f);
        item.setPlacement (committed);

        // setTransform moves the shown transform without committing it, as a drag would.
        item.setTransform (juce::AffineTransform::translation (30.0f, 8.0f)); // a gesture step
        item.pendingRotation = 1.0f;
        item.setPlacement (t);

        EXPECT_EQ (item.getTransform(), committed);
        EXPECT_EQ (item.committedTransform, committed);
        // The pending 1.0 is discarded, not added, so the rotation stays 0.
        EXPECT_EQ (item.rotation, 0.0f);
        EXPECT_EQ (item.pendingRotation, 0.0f);
    }
}

TEST (TransformableComponent, PlacementSurvivesSavingAndReadingBack)
{
    TransformableComponent item;
    item.setOutline (turned (rectangle (0, 0, 300, 120), juce::AffineTransform::rotation (0.3f)), 0.3f);
    // Scaling and a large move give mat02 near 51234.5, whose five integer digits leave one
    // decimal under six significant digits.
    item.setPlacement (item.committedTransform.scaled (1.5f).translated (51234.5f, 4321.25f));
    // The pending rotation is written into finalRotation, so the item read back has 0.3 + 0.125 =
    // 0.425 and nothing pending.
    item.pendingRotation = 0.125f;

    // Written to a real file and read back, as the document is.
    const auto file = test::testHome().getChildFile ("placement.xml");
    // The write result is asserted, so a failed write stops the test before the file is parsed.
    ASSERT_TRUE (item.positionToValueTree().createXml()->writeTo (file));
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);

    TransformableComponent restored;
    restored.setOutline (turned (rectangle (0, 0, 300, 120), juce::AffineTransform::rotation (0.3f)), 0.3f);
    restored.positionFromValueTree (juce::ValueTree::fromXml (*xml));

    const auto& a = item.committedTransform;
    const auto& b = restored.committedTransform;
    // Six significant digits: the translations keep one decimal.
    EXPECT_NEAR (b.mat02, a.mat02, 0.05f);
    // mat12 near 4321 has four integer digits, so two decimals survive and the error stays within
    // 0.005.
    EXPECT_NEAR (b.mat12, a.mat12, 0.005f);
    // The linear coefficients lie near 1.5 in size, so six significant digits keep them within
    // about 1e-5.
    for (auto [x, y] : { std::pair { a.mat00, b.mat00 }, { a.mat01, b.mat01 }, { a.mat10, b.mat10 }, { a.mat11, b.mat11 } })
        EXPECT_NEAR (y, x, 1.0e-5f);

    EXPECT_EQ (restored.getTransform(), restored.committedTransform);
    EXPECT_FLOAT_EQ (restored.rotation, 0.425f);
    EXPECT_EQ (restored.pendingRotation, 0.0f);
    // The turned-back outline of the restored item lands where the original one was.
    expectNear (restored.getTransformedOutline().getBounds(), item.getTransformedOutline().getBounds(), 0.1f);
}

TEST (TransformableComponent, ReadingAcceptsOnlySixFiniteNumbersOfAnInvertibleTransform)
{
    // A refused text leaves the transform, the committed placement and the rotation untouched; the
    // finalRotation of 0.25 next to it is not read either. For "2,4,0,1,2,0" the determinant is
    // 2*2 - 4*1 = 0.
    const char* refused[] = {
        "",                       // missing
        "1,0,0,0,1",              // five numbers
        "0,0,0,0,0,0",            // collapses to a point
        "2,4,0,1,2,0",            // singular
        "1,0,nan,0,1,0",
        "1,0,inf,0,1,0",
        "1,0,1e39,0,1,0",         // beyond float
        "1,0,abc,0,1,0",
        "1,0,,0,1,0",
        "1e-30,0,0,0,1e-30,0",    // inverse beyond float
        "1,0,1e7777777777,0,1,0", // an exponent JUCE's reader overflows on
        "1 2,0,0,0,1,0",          // white space inside a number
        "1,0,5,0,1,",             // an empty sixth
        "1,0,5,0,1,6x",
    };

    // Each text is tried on a fresh item placed by setOutline with rotation 0.5.
    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        TransformableComponent item;
        item.setOutline (rectangle (0, 0, 10, 10), 0.5f);
        const auto before = item.getTransform();
        item.positionFromValueTree (positionWithTransform (text));

        EXPECT_EQ (item.getTransform(), before);
        EXPECT_EQ (item.committedTransform, before);
        EXPECT_FLOAT_EQ (item.rotation, 0.5f);
    }

    struct Accepted
    {
        const char* text;
        juce::AffineTransform expected;
    };

    // Accepted texts may have blanks around numbers and extra parts after the sixth, and the
    // rotation 0.25 from the tree is then taken.
    const Accepted accepted[] = {
        { "1,0,5,0,1,6,7", juce::AffineTransform::translation (5.0f, 6.0f) }, // a seventh part is ignored
        { " 2, 0, 1, 0, 2,-1", juce::AffineTransform (2, 0, 1, 0, 2, -1) },
        { "0,-1,3,1,0,4", juce::AffineTransform (0, -1, 3, 1, 0, 4) },
        { "1,0,5 ,0,1,6\t", juce::AffineTransform::translation (5.0f, 6.0f) },
        { "1,0,5,0,1,6,", juce::AffineTransform::translation (5.0f, 6.0f) },   // an empty seventh
        { "1.0,0,49040.5,0,1.0,4460.25", juce::AffineTransform::translation (49040.5f, 4460.25f) },
    };

    for (const auto& c : accepted)
    {
        SCOPED_TRACE (c.text);
        TransformableComponent item;
        item.setOutline (rectangle (0, 0, 10, 10), 0.5f);
        item.positionFromValueTree (positionWithTransform (c.text));

        EXPECT_EQ (item.getTransform(), c.expected);
        EXPECT_EQ (item.committedTransform, c.expected);
        EXPECT_FLOAT_EQ (item.rotation, 0.25f);
    }
}

// Finite coefficients can still put bounds past the int range of about 2.1e9: a 1e30 move, a 1e20
// scale and a -3e9 move are refused. The fourth case, a threefold 200-wide outline at 250000,
// stays well within it and is taken.
TEST (TransformableComponent, ReadingRefusesPlacementsBeyondTheStageFromADamagedFile)
{
    // A hand-edited document whose numbers are finite floats but put the
    // item far past every integer its bounds in the parent are computed in.
    const auto file = test::documentsFolder().getChildFile ("far.xml");
    test::writeTextFile (file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<slice>"
                               "<position transform=\"1,0,1e30,0,1,0\" finalRotation=\"0.0\"/>"
                               "<position transform=\"1e20,0,0,0,1e20,0\" finalRotation=\"0.0\"/>"
                               "<position transform=\"1,0,0,0,1,-3e9\" finalRotation=\"0.0\"/>"
                               "<position transform=\"3,0,250000,0,3,-90000\" finalRotation=\"0.5\"/>"
                               "</slice>");
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto slice = juce::ValueTree::fromXml (*xml);
    ASSERT_EQ (slice.getNumChildren(), 4);

    for (int i = 0; i < slice.getNumChildren(); ++i)
    {
        SCOPED_TRACE (i);
        // A parent is needed so that getBoundsInParent is worked out through the item's transform.
        juce::Component stage;
        TransformableComponent item;
        stage.addAndMakeVisible (item);
        item.setOutline (rectangle (0, 0, 200, 100), 0.0f);
        item.positionFromValueTree (slice.getChild (i));

        // The first three children are the far ones; they keep the identity placement and rotation
        // 0 from setOutline.
        const bool farAway = i < 3;
        EXPECT_EQ (item.getTransform(), farAway ? juce::AffineTransform() : juce::AffineTransform (3, 0, 250000, 0, 3, -90000));
        EXPECT_FLOAT_EQ (item.rotation, farAway ? 0.0f : 0.5f);

        const auto inParent = item.getBoundsInParent();
        // Edges are summed in 64 bits so the check itself cannot overflow int.
        EXPECT_LE ((juce::int64) inParent.getX() + inParent.getWidth(), std::numeric_limits<int>::max());
        EXPECT_GE ((juce::int64) inParent.getX(), std::numeric_limits<int>::min());
    }
}

TEST (TransformableComponent, ReadingAnInvalidTreeOrOneWithoutRotation)
{
    TransformableComponent item;
    item.setOutline (rectangle (0, 0, 10, 10), 0.5f);
    const auto before = item.getTransform();

    // A tree with no type changes nothing.
    item.positionFromValueTree ({});
    EXPECT_EQ (item.getTransform(), before);
    EXPECT_FLOAT_EQ (item.rotation, 0.5f);

    juce::ValueTree noRotation (ids::position);
    noRotation.setProperty (ids::transform, "1,0,3,0,1,4", nullptr);
    // A missing finalRotation reads as 0 while the transform is still taken.
    item.positionFromValueTree (noRotation);
    EXPECT_EQ (item.getTransform(), juce::AffineTransform::translation (3.0f, 4.0f));
    EXPECT_EQ (item.rotation, 0.0f);

    // Rotation text that overflows, is NaN or lies beyond float also reads as 0.
    for (auto* text : { "1e7777777777", "nan", "1e39" })
    {
        SCOPED_TRACE (text);
        noRotation.setProperty (ids::finalRotation, text, nullptr);
        item.positionFromValueTree (noRotation);
        EXPECT_EQ (item.rotation, 0.0f);
    }
}

// The outline is scaled to cover the area and centred on it. A 100 by 100 outline into 400 by 200
// takes max(4, 2) = 4, giving 400 by 400 centred on y = 100, from -100 to 300.
TEST (TransformableComponent, FitOutlineIntoCoversTheArea)
{
    TransformableComponent item;
    item.setOutline (rectangle (0, 0, 100, 100), 0.0f);
    item.fitOutlineInto ({ 0, 0, 400, 200 });

    juce::Path placed (item.outline);
    placed.applyTransform (item.getTransform());
    expectNear (placed.getBounds(), { 0, -100, 400, 400 });
    // Fitting commits its placement.
    EXPECT_EQ (item.committedTransform, item.getTransform());

    // A tall outline into a wide area, and the other way round.
    TransformableComponent tall;
    tall.setOutline (rectangle (0, 0, 50, 200), 0.0f);
    // A 50 by 200 outline into 100 by 100 takes max(2, 0.5) = 2, giving 100 by 400 centred on y =
    // 150, from -50 to 350.
    tall.fitOutlineInto ({ 100, 100, 100, 100 });
    expectNear (tall.getTransformedOutline().getBounds(), { 100, -50, 100, 400 });
}

TEST (TransformableComponent, FitOutlineIntoKeepsTheRotation)
{
    TransformableComponent item;
    // The 200 by 100 rectangle is turned by 0.5 about its centre (100, 50).
    item.setOutline (turned (rectangle (0, 0, 200, 100), juce::AffineTransform::rotation (0.5f, 100, 50)), 0.5f);
    // The turned-back outline is what is fitted: 200 by 100 into 400 by 100 takes max(2, 1) = 2,
    // giving 400 by 200 centred on (1200, 1050).
    item.fitOutlineInto ({ 1000, 1000, 400, 100 });

    EXPECT_FLOAT_EQ (item.rotation, 0.5f);
    expectNear (item.getTransformedOutline().getBounds(), { 1000, 950, 400, 200 }, 0.05f);
    expectNear (juce::Point<float> (100, 50).transformedBy (item.getTransform()), { 1200, 1050 });
}

TEST (TransformableComponent, FitOutlineIntoIgnoresEmptyAreasAndFlatOutlines)
{
    // A zero width, a negative height and a NaN width each leave the placement as setOutline made
    // it.
    const juce::Rectangle<float> areas[] = { { 0, 0, 0, 100 }, { 0, 0, 100, -1 }, { 0, 0, std::nanf (""), 100 } };

    for (auto area : areas)
    {
        TransformableComponent item;
        item.setOutline (rectangle (5, 5, 100, 100), 0.0f);
        item.fitOutlineInto (area);
        EXPECT_EQ (item.getTransform(), juce::AffineTransform::translation (5.0f, 5.0f));
    }

    // A focal whose resolution has a zero side has a flat outline.
    for (auto points : { rectangle (5, 5, 0, 100), rectangle (5, 5, 100, 0), juce::Array<juce::Point<float>>() })
    {
        TransformableComponent item;
        item.setOutline (points, 0.0f);
        const auto before = item.getTransform();
        item.fitOutlineInto ({ 0, 0, 400, 200 });
        EXPECT_EQ (item.getTransform(), before);
        EXPECT_TRUE (std::isfinite (item.getTransform().mat00));
    }
}

TEST (TransformableComponent, TransformedOutlineTakesTheRotationOut)
{
    TransformableComponent item;
    const auto quarter = juce::MathConstants<float>::halfPi;
    // A quarter turn about the rectangle's centre, which getTransformedOutline must turn back to
    // the original axis-aligned box.
    item.setOutline (turned (rectangle (1000, 500, 200, 100), juce::AffineTransform::rotation (quarter, 1100, 550)), quarter);

    expectNear (item.getTransformedOutline().getBounds(), { 1000, 500, 200, 100 });

    // During a gesture the pending rotation is taken out as well.
    item.pendingRotation = quarter;
    // A drag that turns by a further quarter about the same centre, recorded as pending.
    item.setTransform (item.committedTransform.rotated (quarter, 1100, 550));
    expectNear (item.getTransformedOutline().getBounds(), { 1000, 500, 200, 100 });
}

TEST (TransformableComponent, ContainmentOfEqualAndEdgeSharingOutlines)
{
    // Identical outlines under the same turn each contain the other.
    TransformableComponent a, b;
    a.setOutline (rectangle (100, 100, 300, 200), 0.2f);
    b.setOutline (rectangle (100, 100, 300, 200), 0.2f);
    EXPECT_TRUE (a.containsOutlineOf (b));
    EXPECT_TRUE (b.containsOutlineOf (a));

    // A slice whose left, top and bottom edges lie on the focal's edges.
    TransformableComponent focal, slice;
    focal.setOutline (rectangle (1000, 1000, 400, 200), 0.0f);
    // Shares three edges with the focal and stops 250 units short of its right edge.
    slice.setOutline (rectangle (1000, 1000, 150, 200), 0.0f);
    EXPECT_TRUE (focal.containsOutlineOf (slice));
    EXPECT_FALSE (slice.containsOutlineOf (focal));

    // Two units outside is outside.
    TransformableComponent outside;
    outside.setOutline (rectangle (998, 1000, 150, 200), 0.0f);
    EXPECT_FALSE (focal.containsOutlineOf (outside));

    // A turned focal no longer covers its axis-aligned twin's corners.
    TransformableComponent turnedFocal;
    // Turned by 0.3 about its own centre, the focal leaves the slice's corners outside.
    turnedFocal.setOutline (turned (rectangle (1000, 1000, 400, 200), juce::AffineTransform::rotation (0.3f, 1200, 1100)), 0.3f);
    EXPECT_FALSE (turnedFocal.containsOutlineOf (slice));
}

TEST (TransformableComponent, HitTestFollowsTheOutline)
{
    TransformableComponent triangle;
    using P = juce::Point<float>;
    // A right triangle with legs of 100: points with x + y below 100 are inside.
    triangle.setOutline ({ P { 0, 0 }, P { 100, 0 }, P { 0, 100 } }, 0.0f);

    EXPECT_TRUE (triangle.hitTest (10, 10));
    // (90, 90) has x + y = 180, beyond the hypotenuse, though inside the 100 by 100 bounds.
    EXPECT_FALSE (triangle.hitTest (90, 90)); // inside the bounds, outside the outline
}

// The stage orders items by this area: it must be the bounds' area of the
// turned-back outline to the bit, for any outline, placement and turn, and
// stay so as one item's outline, placement or turn changes between calls
// (the item keeps the last area it worked out).
TEST (TransformableComponent, TransformedOutlineAreaIsThatOfTheTransformedOutlinesBounds)
{
    // A fixed seed makes every run draw the same sequence.
    juce::Random random (31);
    TransformableComponent item;

    // One to twelve points spread over negative and positive coordinates, with a turn between -3
    // and 3.
    const auto newOutline = [&]
    {
        juce::Array<juce::Point<float>> points;
        const auto count = 1 + random.nextInt (12);

        for (int i = 0; i < count; ++i)
            points.add ({ random.nextFloat() * 900.0f - 300.0f, random.nextFloat() * 600.0f - 200.0f });

        item.setOutline (points, random.nextFloat() * 6.0f - 3.0f);
    };

    // Rotates, scales by 0.2 to 3.2 on each axis and moves up to 50000 from the current committed
    // placement.
    const auto newPlacement = [&]
    {
        item.setPlacement (item.committedTransform.rotated (random.nextFloat() * 2.0f, 40.0f, 10.0f)
                               .scaled (0.2f + random.nextFloat() * 3.0f, 0.2f + random.nextFloat() * 3.0f)
                               .translated (random.nextFloat() * 50000.0f, random.nextFloat() * 5000.0f));
    };

    // Each kind of change can follow any other, including several runs with no change.
    for (int run = 0; run < 1000; ++run)
    {
        // One thing changes, or nothing; a new item now and then.
        switch (random.nextInt (6))
        {
            case 0: newOutline(); break;
            case 1: newPlacement(); break;
            // Moves only the shown transform, as a drag step does.
            case 2: item.setTransform (item.getTransform().translated (random.nextFloat() * 10.0f, 0.0f)); break;
            case 3: item.pendingRotation = random.nextBool() ? random.nextFloat() - 0.5f : 0.0f; break;
            // Changes the rotation field directly, without any other call on the item.
            case 4: item.rotation += random.nextFloat(); break;
            default: break;
        }

        const auto bounds = item.getTransformedOutline().getBounds();
        const auto expected = bounds.getWidth() * bounds.getHeight();
        const auto area = item.getTransformedOutlineArea();
        // memcmp asks for the same bits, which EXPECT_EQ on floats would not, since it treats 0
        // and -0 as equal.
        EXPECT_EQ (std::memcmp (&expected, &area, sizeof (float)), 0) << run << ": " << expected << " " << area;
    }
}

// An item made with its transform held, on another thread, ends where one
// made on the message thread ends, to the bit, once it is shown: the same
// outline, bounds, placement, turn and area, and the component's own
// transform that placement. Among the cases, placements that come out as the
// identity, and steps that JUCE keeps as the transform before them.
TEST (TransformableComponent, AnItemMadeWithItsTransformHeldEndsAsOneMadeOnTheMessageThread)
{
    // A fixed seed, so the random cases are the same on every run.
    juce::Random random (77);

    // Points and turn for setOutline, and a step that then follows the committed placement.
    struct Case
    {
        juce::Array<juce::Point<float>> points;
        float angle;
        juce::AffineTransform then;
    };

    // Among these: an identity step, a step through a negative zero, a far move, an empty outline,
    // and a scale by zero that setPlacement refuses, as the earlier test shows.
    std::vector<Case> cases {
        { rectangle (0, 0, 100, 50), 0.0f, {} },
        { rectangle (0, 0, 100, 50), 0.0f, juce::AffineTransform::translation (-0.0f, 0.0f) },
        { rectangle (10, 20, 100, 50), 0.3f, juce::AffineTransform::translation (49040.0f, 4460.0f) },
        { {}, 0.0f, juce::AffineTransform::translation (5.0f, 5.0f) },
        { rectangle (-5, -5, 0, 0), -1.0f, juce::AffineTransform::scale (0.0f) },
    };

    // Forty random polygons of three to twelve points, each with a turn and a far move.
    for (int i = 0; i < 40; ++i)
    {
        juce::Array<juce::Point<float>> points;

        for (int p = 0, count = 3 + random.nextInt (10); p < count; ++p)
            points.add ({ random.nextFloat() * 1900.0f, random.nextFloat() * 1000.0f });

        cases.push_back ({ points, random.nextFloat() * 6.0f - 3.0f,
                           juce::AffineTransform::translation (random.nextFloat() * 50000.0f, random.nextFloat() * 5000.0f) });
    }

    // Builds an item the same way on either thread. When placementFromOwnText yields a value, that
    // value goes to takePlacementFromOwnText. The area is then worked out so the item keeps it.
    const auto make = [] (TransformableComponent& item, const Case& c)
    {
        item.setOutline (c.points, c.angle);
        item.setPlacement (item.committedTransform.followedBy (c.then));

        if (const auto fromText = item.placementFromOwnText())
            item.takePlacementFromOwnText (*fromText);

        item.getTransformedOutlineArea();
    };

    // Gathers bounds, the transformed flag, rotations, outline text and the raw bits of both
    // transforms and the area into one string. Comparing two strings checks them all and prints
    // every difference.
    const auto bits = [] (const TransformableComponent& item)
    {
        const auto shown = item.getTransform();
        juce::String text;
        text << item.getBounds().toString() << " " << (int) item.isTransformed() << " rotation " << item.rotation
             << " pending " << item.pendingRotation << " outline " << item.outline.toString();

        for (const auto& t : { item.committedTransform, shown })
            for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
            {
                std::uint32_t b;
                std::memcpy (&b, &v, sizeof (b));
                text << " " << juce::String::toHexString ((juce::int64) b);
            }

        const auto area = item.getTransformedOutlineArea();
        std::uint32_t b;
        std::memcpy (&b, &area, sizeof (b));
        return text << " area " << juce::String::toHexString ((juce::int64) b);
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        TransformableComponent onMessageThread, held;
        make (onMessageThread, cases[i]);

        std::thread maker ([&]
        {
            // Holding comes first, so nothing made on this thread reaches the component's own
            // transform.
            held.holdTransform();
            make (held, cases[i]);
        });
        // Joined before the held item is read, so its state is complete and not shared while being
        // made.
        maker.join();

        // While held, the component's own transform stays unset even though a placement exists.
        EXPECT_TRUE (held.isTransformHeld());
        EXPECT_FALSE (held.isTransformed());
        // Showing releases the hold and applies the kept placement to the component.
        held.showPlacement();
        EXPECT_FALSE (held.isTransformHeld());
        EXPECT_EQ (bits (held), bits (onMessageThread));
    }
}

// The placed outline's box, worked out without a copy, is the one a placed
// copy of the outline gives, bit for bit: polygons, curves, several
// sub-paths, an empty outline, under turns, shears, mirrors and far moves.
TEST (TransformableComponent, PlacedOutlineBoundsAreThoseOfAPlacedCopy)
{
    // A fixed seed, so the same paths and transforms are drawn each time.
    juce::Random random (20261213);

    const auto someFloat = [&] (float range) { return (random.nextFloat() * 2.0f - 1.0f) * range; };

    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE (round);
        juce::Path path;
        // Round 0 and every seventh round after it use an empty path with no sub-paths.
        const auto subPaths = round % 7 == 0 ? 0 : 1 + random.nextInt (3);

        for (int s = 0; s < subPaths; ++s)
        {
            path.startNewSubPath (someFloat (500.0f), someFloat (500.0f));

            // One to twelve segments each: half are lines, a quarter quadratics and a quarter
            // cubics.
            for (int e = 0, count = 1 + random.nextInt (12); e < count; ++e)
            {
                switch (random.nextInt (4))
                {
                    case 0:
                        path.quadraticTo (someFloat (500.0f), someFloat (500.0f), someFloat (500.0f), someFloat (500.0f));
                        break;
                    case 1:
                        path.cubicTo (someFloat (500.0f), someFloat (500.0f), someFloat (500.0f), someFloat (500.0f),
                                      someFloat (500.0f), someFloat (500.0f));
                        break;
                    default:
                        path.lineTo (someFloat (500.0f), someFloat (500.0f));
                        break;
                }
            }

            // About half the sub-paths are closed.
            if (random.nextBool())
                path.closeSubPath();
        }

        // Any rotation, a shear up to 0.5, scales up to 30 that can be negative and so mirror, and
        // moves up to 1e5.
        const auto transform = juce::AffineTransform::rotation (someFloat (4.0f))
                                   .sheared (someFloat (0.5f), someFloat (0.5f))
                                   .scaled (someFloat (30.0f), someFloat (30.0f))
                                   .translated (someFloat (1.0e5f), someFloat (1.0e5f));

        auto placed = path;
        placed.applyTransform (transform);
        const auto expected = placed.getBounds();
        // Works from the untransformed path and the transform, without building a placed copy.
        const auto actual = TransformableComponent::placedBoundsOf (path, transform);

        // Every bit of the four floats must match, so a rounding difference in any edge fails.
        EXPECT_EQ (std::memcmp (&expected, &actual, sizeof (expected)), 0)
            << expected.toString() << " against " << actual.toString();
    }
}
