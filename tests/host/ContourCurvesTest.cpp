// Contours with curves, written as the host writes them into a setup file in
// the test's HOME and read back on every road that reads a host setup.
#include "host/ArenaSetupReader.h"
#include "host/ContourCurves.h"
#include "host/ScreenSetupFile.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace corvadine;

namespace
{
using PointList = juce::Array<juce::Point<float>>;

// The length of a circle's handles over its radius, as drawing programs
// (and the host) make a circle of four cubic curves.
constexpr double circleHandle = 0.5522847498307936;

// A circle as the host writes it: four anchors a quarter turn apart, from
// the rightmost one on, each followed by its two handles: 12 points, "CCCC".
PointList hostCircle (juce::Point<double> centre, double radius)
{
    PointList points;

    for (int quarter = 0; quarter < 4; ++quarter)
    {
        const auto angle = juce::MathConstants<double>::halfPi * quarter;
        const auto next = angle + juce::MathConstants<double>::halfPi;
        const juce::Point<double> anchor (std::cos (angle), std::sin (angle)), nextAnchor (std::cos (next), std::sin (next));
        const juce::Point<double> tangent (-std::sin (angle), std::cos (angle)), nextTangent (-std::sin (next), std::cos (next));

        for (auto p : { anchor, anchor + tangent * circleHandle, nextAnchor - nextTangent * circleHandle })
            points.add ((centre + p * radius).toFloat());
    }

    return points;
}

std::string numberText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

// A contour element's content: its points, written so that they read back
// as the same floats, and its "segments" text as given (null: none).
std::string contourContent (const PointList& points, const char* segments)
{
    std::string text = "\n  <points>";

    for (auto p : points)
        text += "<v x=\"" + numberText (p.x) + "\" y=\"" + numberText (p.y) + "\"/>";

    text += "</points>\n";

    if (segments != nullptr)
        text += "  <segments>" + std::string (segments) + "</segments>\n";

    return text;
}

// A preset as the host writes one: a slice with a mask and a polygon with
// input and output contours, each contour of the given content.
std::string setupText (const std::string& mask, const std::string& input, const std::string& output)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<XmlState name=\"Curves\"><ScreenSetup name=\"ScreenSetup\">\n"
           "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n"
           "<screens><Screen name=\"Screen 1\" uniqueId=\"1\"><layers>\n"
           "<Slice uniqueId=\"10\"><Params name=\"Common\"><Param name=\"Name\" value=\"Masked\"/></Params>\n"
           "<InputRect orientation=\"0\"><v x=\"0\" y=\"0\"/><v x=\"1920\" y=\"0\"/><v x=\"1920\" y=\"1080\"/><v x=\"0\" y=\"1080\"/></InputRect>\n"
           "<OutputRect orientation=\"0\"><v x=\"0\" y=\"0\"/><v x=\"1920\" y=\"0\"/><v x=\"1920\" y=\"1080\"/><v x=\"0\" y=\"1080\"/></OutputRect>\n"
           "<SliceMask><ShapeObject><Shape><Contour closed=\"1\">" + mask + "</Contour></Shape></ShapeObject></SliceMask>\n"
           "</Slice>\n"
           "<Polygon uniqueId=\"11\" IsVirgin=\"0\"><Params name=\"Common\"><Param name=\"Name\" value=\"Face\"/></Params>\n"
           "<InputContour closed=\"1\">" + input + "</InputContour>\n"
           "<OutputContour closed=\"1\">" + output + "</OutputContour>\n"
           "</Polygon>\n"
           "</layers></Screen></screens></ScreenSetup></XmlState>\n";
}

// The setup file read on every road: the one-pass reader, the relink's
// whole-file read, the bytes, the element functions on JUCE's tree, and
// the import (the host folder's reader). Expects all to agree bit for bit
// and gives the one-pass reader's.
ScreenSetupFileRead readOnEveryRoad (const std::string& text)
{
    const auto file = arenaFolderForVersion (7).getChildFile ("Preferences/AdvancedOutput.xml");
    test::writeTextFile (file, juce::String::fromUTF8 (text.c_str()));

    const auto read = readScreenSetupFile (file);
    EXPECT_TRUE (read.hasSetupElement);

    ArenaSetupReader importer;
    importer.reload();
    auto imported = read;
    imported.screens = importer.screens;

    juce::String difference;
    EXPECT_TRUE (sameScreenSetupRead (read, readWholeScreenSetupFile (file), difference)) << "whole file: " << difference;
    EXPECT_TRUE (sameScreenSetupRead (read, readScreenSetupBytes (text.data(), text.size()), difference)) << "bytes: " << difference;
    EXPECT_TRUE (sameScreenSetupRead (read, readScreenSetupElement (parseXmlFileSafely (file).get()), difference)) << "elements: " << difference;
    EXPECT_TRUE (sameScreenSetupRead (read, imported, difference)) << "import: " << difference;
    EXPECT_TRUE (sameScreenSetupRead (read, readScreenSetupFile (file), difference)) << "read again: " << difference;
    return read;
}

bool sameBits (juce::Point<float> a, juce::Point<float> b)
{
    return std::memcmp (&a.x, &b.x, sizeof (float)) == 0 && std::memcmp (&a.y, &b.y, sizeof (float)) == 0;
}

bool isAllFinite (const PointList& points)
{
    for (auto p : points)
        if (! std::isfinite (p.x) || ! std::isfinite (p.y))
            return false;

    return true;
}

// The largest distance from the circle of every point of the outline and
// of the middle of each of its edges, the closing one included.
double farthestFromCircle (const PointList& outline, juce::Point<double> centre, double radius)
{
    double farthest = 0;

    for (int i = 0; i < outline.size(); ++i)
    {
        const auto a = outline[i].toDouble(), b = outline[(i + 1) % outline.size()].toDouble();

        for (auto p : { a, (a + b) * 0.5 })
            farthest = std::max (farthest, std::abs (p.getDistanceFrom (centre) - radius));
    }

    return farthest;
}

// The index of the point in the outline with exactly these bits, or -1.
int indexOfBits (const PointList& outline, juce::Point<float> p)
{
    for (int i = 0; i < outline.size(); ++i)
        if (sameBits (outline[i], p))
            return i;

    return -1;
}

juce::Point<double> onCubic (const PointList& c, double t)
{
    const auto s = 1.0 - t;
    return c[0].toDouble() * (s * s * s) + c[1].toDouble() * (3 * s * s * t) + c[2].toDouble() * (3 * s * t * t)
           + c[3].toDouble() * (t * t * t);
}

// The distance from p to the cubic curve, to a small fraction of a pixel.
double distanceFromCubic (const PointList& curve, juce::Point<double> p)
{
    constexpr int samples = 20000;
    auto nearest = std::numeric_limits<double>::max();
    auto previous = onCubic (curve, 0);

    for (int i = 1; i <= samples; ++i)
    {
        const auto next = onCubic (curve, (double) i / samples);
        juce::Point<double> onEdge;
        nearest = std::min (nearest, juce::Line<double> (previous, next).getDistanceFromPoint (p, onEdge));
        previous = next;
    }

    return nearest;
}
} // namespace

// The host's circle of radius 540, as a slice mask and as a polygon's input
// and output contours: every point of the outline and the middle of every
// edge within half a pixel of the circle (the corners through the handles
// reached 77 pixels outside it), the four anchors exactly as written, in
// order, the first one first, and a bounded number of points.
TEST (ContourCurves, AHostCircleIsReadAlongTheCircleOnEveryRoad)
{
    const juce::Point<double> centre (960, 540);
    const auto radius = 540.0;
    const auto circle = hostCircle (centre, radius);
    const auto content = contourContent (circle, "CCCC");
    const auto read = readOnEveryRoad (setupText (content, content, content));

    ASSERT_EQ (read.screens.size(), 1);
    const auto& slices = read.screens.getReference (0).slices;
    ASSERT_EQ (slices.size(), 2);

    for (const auto* outline : { &slices.getReference (0).mask, &slices.getReference (1).mask, &slices.getReference (1).outputContour })
    {
        EXPECT_GT (outline->size(), 4 * 8);
        EXPECT_LE (outline->size(), 4 * maxChordsPerCurve);
        EXPECT_TRUE (isAllFinite (*outline));
        EXPECT_LT (farthestFromCircle (*outline, centre, radius), 0.5);

        int previous = -1;

        for (int anchor = 0; anchor < 12; anchor += 3)
        {
            const auto at = indexOfBits (*outline, circle[anchor]);
            EXPECT_GT (at, previous) << "anchor " << anchor;
            previous = at;
        }

        EXPECT_TRUE (sameBits (outline->getFirst(), circle[0]));

        for (int handle = 1; handle < 12; handle += (handle % 3 == 1 ? 1 : 2))
            EXPECT_EQ (indexOfBits (*outline, circle[handle]), -1) << "handle " << handle;
    }

    // Written as the corners through the handles, as before, it reaches far outside.
    EXPECT_GT (farthestFromCircle (circle, centre, radius), 70.0);
}

// Straight segments stay single edges between their points as written;
// curves are followed within half a pixel between their anchors.
TEST (ContourCurves, AContourMixingLinesAndCurvesKeepsItsLinesAndFollowsItsCurves)
{
    // A line, a curve through two handles, a line, and a curve back to point 0.
    const auto points = test::pointList ({ { 100, 100 }, { 500, 100 }, { 650, 100 }, { 700, 200 }, { 700, 300 },
                                           { 700, 600 }, { 400, 900 }, { 100, 600 } });
    const auto read = readOnEveryRoad (setupText (contourContent (points, "LCLC"), contourContent (points, "LCLC"), contourContent (points, "LCLC")));
    const auto& outline = read.screens.getReference (0).slices.getReference (0).mask;

    // Point 0, the line's end, the first curve's end and the second line's end, exactly.
    ASSERT_TRUE (sameBits (outline[0], points[0]));
    ASSERT_TRUE (sameBits (outline[1], points[1]));
    const auto firstCurveEnd = indexOfBits (outline, points[4]);
    ASSERT_GT (firstCurveEnd, 2);
    ASSERT_LT (firstCurveEnd + 1, outline.size());
    EXPECT_TRUE (sameBits (outline[firstCurveEnd + 1], points[5]));
    EXPECT_GT (outline.size() - firstCurveEnd - 2, 4);

    for (auto handle : { 2, 3, 6, 7 })
        EXPECT_EQ (indexOfBits (outline, points[handle]), -1) << "handle " << handle;

    const PointList firstCurve { points[1], points[2], points[3], points[4] };
    const PointList secondCurve { points[5], points[6], points[7], points[0] };

    const auto expectAlong = [&] (const PointList& curve, int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            const auto a = outline[i % outline.size()].toDouble(), b = outline[(i + 1) % outline.size()].toDouble();
            EXPECT_LT (distanceFromCubic (curve, a), 0.5) << "point " << i;
            EXPECT_LT (distanceFromCubic (curve, (a + b) * 0.5), 0.5) << "edge " << i;
        }
    };

    expectAlong (firstCurve, 1, firstCurveEnd);
    expectAlong (secondCurve, firstCurveEnd + 1, outline.size());

    // The polygon's contours are read the same way.
    const auto& polygon = read.screens.getReference (0).slices.getReference (1);
    EXPECT_EQ (polygon.mask, outline);
    EXPECT_EQ (polygon.outputContour, outline);
}

// What keeps a contour's points exactly as written, and how the "segments"
// text is taken: white space anywhere is ignored, the letters must be "L"
// and "C" and add up to the points (L = 1, C = 3), and the text is the
// element's text as XML gives it (references, CDATA and comments agree on
// every road).
TEST (ContourCurves, SegmentsThatDoNotNameCurvesOfThesePointsKeepThePointsAsWritten)
{
    const auto circle = hostCircle ({ 960, 540 }, 540);
    const struct
    {
        const char* segments;
        bool curved;
    } cases[] = {
        { "CCCC", true },
        { "\n  C C\tC\r\nC  ", true },
        { "&#67;C&#x43;C", true },
        { "<![CDATA[CC]]>CC", true },
        { "CC<!-- two more -->CC", true },
        { "LLLLLLLLLLLL", false },
        { nullptr, false },
        { "", false },
        { "CCC", false },
        { "CCCCL", false },
        { "CCCCC", false },
        { "CCCX", false },
        { "cccc", false },
        { "C,C,C,C", false },
        { "CC\xc2\xa0" "CC", false },
        { "CC&#160;CC", false },
        { "CCLLLLLL", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.segments != nullptr ? c.segments : "no segments");
        const auto content = contourContent (circle, c.segments);
        const auto read = readOnEveryRoad (setupText (content, content, content));
        const auto& slices = read.screens.getReference (0).slices;

        for (const auto* outline : { &slices.getReference (0).mask, &slices.getReference (1).mask, &slices.getReference (1).outputContour })
        {
            if (c.curved)
            {
                EXPECT_GT (outline->size(), 12);
            }
            else
            {
                ASSERT_EQ (outline->size(), 12);

                for (int i = 0; i < 12; ++i)
                    EXPECT_TRUE (sameBits ((*outline)[i], circle[i])) << i;
            }
        }
    }
}

// A straight contour as the host writes it ("LLLL") is read point for point
// as without its segments: the real host files, and the same files with
// every "segments" element taken out, read the same on every road.
TEST (ContourCurves, StraightContoursReadPointForPointAsWithoutSegments)
{
    const auto square = test::pointList ({ { 10, 20 }, { 110.5f, 20 }, { 110.5f, 80.25f }, { 10, 80.25f } });
    const auto read = readOnEveryRoad (setupText (contourContent (square, "LLLL"), contourContent (square, "LLLL"), contourContent (square, nullptr)));
    const auto& slices = read.screens.getReference (0).slices;
    EXPECT_EQ (slices.getReference (0).mask, square);
    EXPECT_EQ (slices.getReference (1).mask, square);
    EXPECT_EQ (slices.getReference (1).outputContour, square);

    if (! test::hostSamplesFolder().isDirectory())
        return;

    int numSegments = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (test::hostSamplesFolder(), true, "*.xml", juce::File::findFiles))
    {
        SCOPED_TRACE (entry.getFile().getFileName());
        const auto text = entry.getFile().loadFileAsString().toStdString();

        if (text.find ("<segments>") == std::string::npos)
            continue;

        std::string stripped;

        for (size_t at = 0;;)
        {
            const auto start = text.find ("<segments>", at);

            if (start == std::string::npos)
            {
                stripped += text.substr (at);
                break;
            }

            ++numSegments;
            stripped += text.substr (at, start - at);
            at = text.find ("</segments>", start) + std::strlen ("</segments>");
        }

        juce::String difference;
        EXPECT_TRUE (sameScreenSetupRead (readOnEveryRoad (text), readOnEveryRoad (stripped), difference)) << difference;
    }

    EXPECT_GT (numSegments, 50);
}

// Curves of hostile numbers: handles far beyond any composition, numbers
// that are not finite, a contour of thousands of huge curves. The outline
// stays finite and bounded, with its anchors as written, on every road.
TEST (ContourCurves, HostileCurvesGiveABoundedFiniteOutline)
{
    const auto hugeCurve = contourContent (test::pointList ({ { 0, 0 }, { 3e38f, -3e38f }, { -3e38f, 3e38f } }), "C");
    const std::string notFinite = "\n<points><v x=\"nan\" y=\"1\"/><v x=\"inf\" y=\"-inf\"/><v x=\"1e999\" y=\"2\"/>"
                                  "<v x=\"10\" y=\"10\"/><v x=\"20\" y=\"0\"/><v x=\"0\" y=\"nan\"/></points><segments>LLCL</segments>\n";

    PointList spiral;
    std::string letters;

    for (int i = 0; i < 3000; ++i)
    {
        spiral.add ({ (float) i, 0 });
        spiral.add ({ 1e7f, (float) i * 1e4f });
        spiral.add ({ -1e7f, (float) -i * 1e4f });
        letters += 'C';
    }

    const auto read = readOnEveryRoad (setupText (hugeCurve, notFinite, contourContent (spiral, letters.c_str())));
    const auto& slices = read.screens.getReference (0).slices;

    const auto& huge = slices.getReference (0).mask;
    EXPECT_TRUE (isAllFinite (huge));
    EXPECT_EQ (huge.size(), maxChordsPerCurve);
    EXPECT_TRUE (sameBits (huge[0], { 0, 0 }));

    const auto& odd = slices.getReference (1).mask;
    EXPECT_TRUE (isAllFinite (odd));
    EXPECT_GT (odd.size(), 4);

    const auto& many = slices.getReference (1).outputContour;
    EXPECT_TRUE (isAllFinite (many));
    EXPECT_LE (many.size(), spiral.size());
    EXPECT_GE (many.size(), 3000);

    for (int anchor = 0; anchor < spiral.size(); anchor += 300)
        EXPECT_GE (indexOfBits (many, spiral[anchor]), 0) << anchor;
}

// The rule on plain points, where the file cannot reach: points before the
// contour stay, a contour of no points or a start beyond the list is left
// alone, and the cap on one contour of curves.
TEST (ContourCurves, FlatteningTouchesOnlyItsOwnContourWithinItsCap)
{
    const auto before = test::pointList ({ { 1, 2 }, { 3, 4 } });
    auto points = before;
    points.addArray (hostCircle ({ 0, 0 }, 100));
    flattenContourCurves (points, 2, "CCCC");
    EXPECT_GT (points.size(), 14);
    EXPECT_TRUE (sameBits (points[0], before[0]) && sameBits (points[1], before[1]));

    for (auto first : { -1, 0, 2, 3 })
    {
        auto unchanged = before;
        flattenContourCurves (unchanged, first, "C");
        EXPECT_EQ (unchanged, before) << first;
    }

    PointList huge;
    std::string letters;

    for (int i = 0; i < 1000; ++i)
    {
        huge.add ({ (float) i, 0 });
        huge.add ({ 1e9f, 1e9f });
        huge.add ({ -1e9f, 1e9f });
        letters += "C";
    }

    flattenContourCurves (huge, 0, letters);
    EXPECT_LE (huge.size(), maxCurvedContourPoints);
    EXPECT_GE (huge.size(), 1000);
    EXPECT_TRUE (isAllFinite (huge));
}
