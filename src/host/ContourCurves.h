#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <string_view>

namespace corvadine
{
// The host writes a contour (a slice mask's, a polygon's input or output
// contour) as its points followed by the kinds of its segments, one letter
// a segment: <points> <v x=".." y=".."/>... </points><segments>CCCC</segments>.
// Each segment starts where the previous one ended, the first at point 0;
// "L" takes one point (its end), "C" three (two handles of a cubic curve,
// then its end); the closing segment ends at point 0. A circle is 4 anchors
// with 2 handles between each: 12 points, "CCCC".

// Every curve is followed to within this distance (composition pixels) by
// the chords that replace it: half a pixel with room to spare for the
// host's own curves and for storing the points as float.
constexpr double contourCurveTolerance = 0.25;

// At most this many chords replace one curve, and a contour of curves gives
// at most this many points (or as many as it was written with, when that is
// more): a hostile file cannot make a contour take unbounded memory. Both
// are far above what any curve in a composition of 16384 pixels needs.
constexpr int maxChordsPerCurve = 128;
constexpr int maxCurvedContourPoints = 8192;

// Replaces the points from firstPoint on (one contour's points as written)
// with its outline along its curves, when `segments` (the text of its
// "segments" element) names the kinds of its segments and at least one
// curve. The letters are "L" and "C"; white space (space, tab, line feed,
// carriage return) anywhere between them is ignored. The outline starts at
// point 0 and holds every segment's end point exactly as written, with the
// points of each curve's chords between them (handles are not on the
// outline); the closing end point, point 0 again, is not repeated. A curve
// gets the fewest chords of equal parameter steps whose bound (Wang's)
// keeps them within contourCurveTolerance of it, counted from the curve's
// second differences; when the contour's chords would pass the cap above,
// every curve's share is cut in proportion. Worked in double, stored as
// float; a coordinate that is not finite counts as 0 in a curved contour,
// so the outline is always finite.
//
// Left exactly as written: a contour without curves (only "L"), a text
// holding any other character, and one whose letters do not add up to the
// number of points (L = 1, C = 3). One function for every road that reads a
// host setup, so the same file gives the same points bit for bit.
void flattenContourCurves (juce::Array<juce::Point<float>>& points, int firstPoint, std::string_view segments);
} // namespace corvadine
