#include "host/ContourCurves.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace corvadine
{
namespace
{
struct Point2
{
    double x = 0, y = 0;
};

bool isIgnoredInSegments (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

Point2 finitePoint (juce::Point<float> p) noexcept
{
    return { std::isfinite (p.x) ? (double) p.x : 0.0, std::isfinite (p.y) ? (double) p.y : 0.0 };
}

float toStoredFloat (double value) noexcept
{
    if (! std::isfinite (value))
        return 0.0f;

    return (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, value);
}

juce::Point<float> finiteStored (juce::Point<float> p) noexcept
{
    return { std::isfinite (p.x) ? p.x : 0.0f, std::isfinite (p.y) ? p.y : 0.0f };
}

// Chords of equal parameter steps that keep within the tolerance of the
// cubic curve p0..p3. Wang's bound: n chords stay within
// d (d - 1) / 8 * max |second difference| / n^2 of a curve of degree d,
// 3/4 of the largest second difference over n^2 for a cubic.
int chordsFor (Point2 p0, Point2 p1, Point2 p2, Point2 p3) noexcept
{
    const auto secondDifference = [] (Point2 a, Point2 b, Point2 c)
    {
        return std::hypot (a.x - 2.0 * b.x + c.x, a.y - 2.0 * b.y + c.y);
    };

    const auto largest = std::max (secondDifference (p0, p1, p2), secondDifference (p1, p2, p3));
    const auto chords = std::ceil (std::sqrt (0.75 * largest / contourCurveTolerance));

    // Also the answer for a bound that is not finite.
    if (! (chords < (double) maxChordsPerCurve))
        return maxChordsPerCurve;

    return std::max (1, (int) chords);
}

juce::Point<float> pointOnCurve (Point2 p0, Point2 p1, Point2 p2, Point2 p3, double t) noexcept
{
    const auto s = 1.0 - t;
    const auto a = s * s * s, b = 3.0 * s * s * t, c = 3.0 * s * t * t, d = t * t * t;
    return { toStoredFloat (a * p0.x + b * p1.x + c * p2.x + d * p3.x),
             toStoredFloat (a * p0.y + b * p1.y + c * p2.y + d * p3.y) };
}
} // namespace

void flattenContourCurves (juce::Array<juce::Point<float>>& points, int firstPoint, std::string_view segments)
{
    // Straight contours, which nearly every file holds only, are left at once.
    if (firstPoint < 0 || firstPoint >= points.size() || segments.find ('C') == std::string_view::npos)
        return;

    const auto numPoints = (std::int64_t) (points.size() - firstPoint);

    // The letters, checked against the points before anything is made.
    std::int64_t pointsTaken = 0, numSegments = 0;
    bool curved = false;

    for (const auto c : segments)
    {
        if (isIgnoredInSegments (c))
            continue;

        if (c == 'L')
        {
            pointsTaken += 1;
        }
        else if (c == 'C')
        {
            pointsTaken += 3;
            curved = true;
        }
        else
        {
            return;
        }

        ++numSegments;

        if (pointsTaken > numPoints)
            return;
    }

    if (! curved || pointsTaken != numPoints)
        return;

    const auto* contour = points.getRawDataPointer() + firstPoint;
    const auto at = [contour, numPoints] (std::int64_t index) { return contour[index % numPoints]; };

    // The chords of every curve, in order.
    std::vector<int> chords;
    std::int64_t numOutline = 0, index = 0;

    for (const auto c : segments)
    {
        if (c == 'L')
        {
            ++numOutline;
            ++index;
        }
        else if (c == 'C')
        {
            chords.push_back (chordsFor (finitePoint (at (index)), finitePoint (at (index + 1)),
                                         finitePoint (at (index + 2)), finitePoint (at (index + 3))));
            numOutline += chords.back();
            index += 3;
        }
    }

    // Past the cap, each curve keeps its first chord and a share of the
    // rest in proportion: at most the cap in all.
    const auto cap = std::max ((std::int64_t) maxCurvedContourPoints, numPoints);

    if (numOutline > cap)
    {
        const auto spare = cap - numSegments, wanted = numOutline - numSegments;
        numOutline = numSegments;

        for (auto& n : chords)
        {
            n = 1 + (int) ((std::int64_t) (n - 1) * spare / wanted);
            numOutline += n - 1;
        }
    }

    juce::Array<juce::Point<float>> outline;
    outline.ensureStorageAllocated ((int) numOutline);
    outline.add (finiteStored (contour[0]));
    index = 0;
    size_t curve = 0;

    for (const auto c : segments)
    {
        std::int64_t end = 0;

        if (c == 'L')
        {
            end = index + 1;
        }
        else if (c == 'C')
        {
            end = index + 3;
            const auto p0 = finitePoint (at (index)), p1 = finitePoint (at (index + 1)),
                       p2 = finitePoint (at (index + 2)), p3 = finitePoint (at (end));
            const auto n = chords[curve++];

            for (int step = 1; step < n; ++step)
                outline.add (pointOnCurve (p0, p1, p2, p3, (double) step / (double) n));
        }
        else
        {
            continue;
        }

        // The closing segment's end is point 0, already the first.
        if (end < numPoints)
            outline.add (finiteStored (contour[end]));

        index = end;
    }

    points.removeRange (firstPoint, (int) numPoints);
    points.addArray (outline);
}
} // namespace corvadine
