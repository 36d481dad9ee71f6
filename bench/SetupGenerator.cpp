/*
 * Builds the deterministic host setup XML and the test rings for the benchmarks. makeHostSetup
 * places screens in a near-square grid using screenColumnsFor, cuts each screen into an 8 x 4 grid
 * of cells and calls addSlice once per cell. addSlice picks a kind with sliceKindAt and writes
 * parameter blocks, input and output rectangles, optional contours and a warper through the small
 * add helpers. One juce::Random, seeded with a fixed constant, is shared by every slice in
 * visiting order, so adding, removing or reordering any draw changes every later slice. makeRing
 * uses its own Random, seeded from the point count.
 */
#include "SetupGenerator.h"

#include <cmath>

namespace corvadine::bench
{
namespace
{
constexpr juce::int64 seed = 20261210;
constexpr int gridColumns = 8;
// Assumes slicesPerScreen is a multiple of gridColumns: 32 / 8 gives 4 rows, so each screen holds
// exactly 32 cells.
constexpr int gridRows = slicesPerScreen / gridColumns;

using PointList = std::vector<juce::Point<float>>;

int screenColumnsFor (int numScreens)
{
    // Square-ish: 8 screens as 4 x 2, 64 as 8 x 8.
    auto columns = (int) std::ceil (std::sqrt ((double) numScreens));

    // Raises the count until it divides numScreens, so every row is full. For 8 screens, 3 leaves
    // a remainder and 4 divides, giving 4 x 2. For a prime such as 7, the count climbs to 7 and
    // the result is one row.
    while (numScreens % columns != 0)
        ++columns;

    return columns;
}

juce::XmlElement* addPoint (juce::XmlElement& parent, juce::Point<float> p)
{
    auto* v = parent.createNewChildElement ("v");
    v->setAttribute ("x", p.x);
    v->setAttribute ("y", p.y);
    return v;
}

void addPoints (juce::XmlElement& parent, const PointList& points)
{
    for (auto p : points)
        addPoint (parent, p);
}

// A contour as the host writes one of straight segments: its points, then
// one "L" a segment.
void addStraightContour (juce::XmlElement& contour, const PointList& points)
{
    addPoints (*contour.createNewChildElement ("points"), points);
    // One letter per point, so the 20 points of a contour get twenty "L"s.
    contour.createNewChildElement ("segments")->addTextElement (juce::String::repeatedString ("L", (int) points.size()));
}

PointList rectangleCorners (juce::Rectangle<float> r, float angle)
{
    PointList corners { r.getTopLeft(), r.getTopRight(), r.getBottomRight(), r.getBottomLeft() };
    // Turns the corners about the rectangle's own centre, with angle in radians. An angle of 0
    // leaves the corners unchanged.
    const auto turn = juce::AffineTransform::rotation (angle, r.getCentreX(), r.getCentreY());

    for (auto& p : corners)
        p.applyTransform (turn);

    return corners;
}

// A polygon inside r: points at even angles around its centre with radii
// drawn between 60 % and 100 % of the half size, so it never crosses itself.
PointList contourIn (juce::Rectangle<float> r, juce::Random& random)
{
    PointList points;

    for (int k = 0; k < pointsPerContour; ++k)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) k / (float) pointsPerContour;
        const auto radius = 0.6f + 0.4f * random.nextFloat();
        // With a width of 100 and a drawn radius of 0.8, the point at angle 0 lies 40 to the right
        // of the centre.
        points.push_back ({ r.getCentreX() + std::cos (angle) * radius * r.getWidth() * 0.5f,
                            r.getCentreY() + std::sin (angle) * radius * r.getHeight() * 0.5f });
    }

    return points;
}

void addParam (juce::XmlElement& params, const char* name, const char* type, const juce::String& value)
{
    auto* param = params.createNewChildElement ("Param");
    param->setAttribute ("name", name);
    param->setAttribute ("T", type);
    param->setAttribute ("default", value);
    // Default and current value are both written, with the same text.
    param->setAttribute ("value", value);
}

// The host writes every colour parameter with its ranges; nothing here reads
// them, but a reader walks past them.
void addParamRange (juce::XmlElement& params, const char* name, double value)
{
    auto* range = params.createNewChildElement ("ParamRange");
    range->setAttribute ("name", name);
    range->setAttribute ("T", "DOUBLE");
    range->setAttribute ("default", value);
    range->setAttribute ("value", value);
    range->createNewChildElement ("PhaseSourceStatic")->setAttribute ("phase", 0.5);
    range->createNewChildElement ("BehaviourDouble")->setAttribute ("name", "BehaviourDouble");

    // Each of the three named ranges spans -1 to 1.
    for (auto* rangeName : { "defaultRange", "minMax", "startStop" })
    {
        auto* r = range->createNewChildElement ("ValueRange");
        r->setAttribute ("name", rangeName);
        r->setAttribute ("min", -1);
        r->setAttribute ("max", 1);
    }
}

void addWarper (juce::XmlElement& slice, juce::Rectangle<float> output)
{
    auto* warper = slice.createNewChildElement ("Warper");
    auto* vertices = warper->createNewChildElement ("BezierWarper")->createNewChildElement ("vertices");

    // The 16 control points form a row-major 4 x 4 grid at thirds of the output rectangle: a width
    // of 90 gives x offsets 0, 30, 60 and 90.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            addPoint (*vertices, { output.getX() + output.getWidth() * (float) column / 3.0f,
                                   output.getY() + output.getHeight() * (float) row / 3.0f });

    auto* homography = warper->createNewChildElement ("Homography");
    addPoints (*homography->createNewChildElement ("src"), rectangleCorners (output, 0.0f));
    // Source and destination are the same unrotated corners, so the homography maps the output
    // rectangle onto itself.
    addPoints (*homography->createNewChildElement ("dst"), rectangleCorners (output, 0.0f));
}

void addSlice (juce::XmlElement& layers, int sliceIndex, juce::int64 id, juce::Rectangle<float> cell, juce::Random& random)
{
    // The kind cycles with the slice's index within its screen: 0 is a rectangle, 1 rotated, 2 a
    // contour, and 3 a rectangle again.
    const auto kind = sliceKindAt (sliceIndex);
    auto* slice = layers.createNewChildElement (kind == SliceKind::contour ? "Polygon" : "Slice");
    slice->setAttribute ("uniqueId", juce::String (id));

    auto* common = slice->createNewChildElement ("Params");
    common->setAttribute ("name", "Common");
    addParam (*common, "Name", "STRING", "Slice " + juce::String (sliceIndex + 1));
    addParam (*common, "Enabled", "BOOL", "1");

    auto* input = slice->createNewChildElement ("Params");
    input->setAttribute ("name", "Input");
    addParam (*input, "Input Opacity", "BOOL", "1");
    addParam (*input, "Input Bypass/Solo", "BOOL", "1");
    addParam (*input, "SoftEdgeEnable", "BOOL", "0");

    auto* output = slice->createNewChildElement ("Params");
    output->setAttribute ("name", "Output");
    addParam (*output, "Flip", "UINT8", "0");

    for (auto* colour : { "Brightness", "Contrast", "Red", "Green", "Blue" })
        addParamRange (*output, colour, 0.0);

    // Slices fill most of their cell, shifted a little so that edges rarely line up.
    const auto area = cell.reduced (cell.getWidth() * 0.08f, cell.getHeight() * 0.08f)
                          .translated ((random.nextFloat() - 0.5f) * 8.0f, (random.nextFloat() - 0.5f) * 8.0f);
    // Only rotated slices draw a random angle, giving a value in [-0.4, 0.4) radians. The three
    // kinds therefore consume different numbers of draws, and later slices depend on the earlier
    // slices' kinds.
    const auto angle = kind == SliceKind::rotated ? (random.nextFloat() - 0.5f) * 0.8f : 0.0f;

    auto* inputRect = slice->createNewChildElement ("InputRect");
    // Only the input rectangle is turned. The output rectangle below keeps orientation 0.
    inputRect->setAttribute ("orientation", angle);
    addPoints (*inputRect, rectangleCorners (area, angle));

    // The output is the input area shifted by 0 to 40 pixels right and down, so input and output
    // rarely coincide.
    const auto outputArea = area.translated (random.nextFloat() * 40.0f, random.nextFloat() * 40.0f);
    auto* outputRect = slice->createNewChildElement ("OutputRect");
    outputRect->setAttribute ("orientation", 0.0f);
    addPoints (*outputRect, rectangleCorners (outputArea, 0.0f));

    if (kind == SliceKind::contour)
    {
        auto* inputContour = slice->createNewChildElement ("InputContour");
        inputContour->setAttribute ("closed", 1);
        // Separate contourIn calls draw fresh radii, so the input and output contours differ in
        // shape as well as place.
        addStraightContour (*inputContour, contourIn (area, random));

        auto* outputContour = slice->createNewChildElement ("OutputContour");
        outputContour->setAttribute ("closed", 1);
        addStraightContour (*outputContour, contourIn (outputArea, random));
    }

    addWarper (*slice, outputArea);
}
} // namespace

// For example, 8 screens give 4 columns and 2 rows, so the composition is 3840 x 1080.
juce::Point<int> compositionSizeFor (int numScreens)
{
    const auto columns = screenColumnsFor (numScreens);
    const auto rows = numScreens / columns;
    return { columns * screenRegion.x, rows * screenRegion.y };
}

SliceKind sliceKindAt (int sliceIndex)
{
    // The remainder is cast straight to the enum, so this depends on the order rectangle, rotated,
    // contour.
    return static_cast<SliceKind> (sliceIndex % 3);
}

std::unique_ptr<juce::XmlElement> makeHostSetup (int numScreens, juce::int64 firstId)
{
    // A fresh generator with the same seed on each call makes the same arguments produce identical
    // XML.
    juce::Random random (seed);
    // Ids run screen first, then its slices. With firstId N, screen 1 is N, its slices are N+1 to
    // N+32, and screen 2 is N+33.
    auto nextId = firstId;

    auto root = std::make_unique<juce::XmlElement> ("XmlState");
    // The name carries the total slice count: 8 screens give "Benchmark 256".
    root->setAttribute ("name", "Benchmark " + juce::String (numScreens * slicesPerScreen));
    auto* setup = root->createNewChildElement ("ScreenSetup");
    setup->setAttribute ("name", "ScreenSetup");

    const auto composition = compositionSizeFor (numScreens);
    auto* size = setup->createNewChildElement ("CurrentCompositionTextureSize");
    size->setAttribute ("width", composition.x);
    size->setAttribute ("height", composition.y);

    auto* screens = setup->createNewChildElement ("screens");
    const auto columns = screenColumnsFor (numScreens);

    for (int s = 0; s < numScreens; ++s)
    {
        auto* screen = screens->createNewChildElement ("Screen");
        screen->setAttribute ("name", "Screen " + juce::String (s + 1));
        screen->setAttribute ("uniqueId", juce::String (nextId++));

        auto* params = screen->createNewChildElement ("Params");
        params->setAttribute ("name", "Params");
        addParam (*params, "Name", "STRING", "Screen " + juce::String (s + 1));
        addParam (*params, "Enabled", "BOOL", "1");
        addParam (*params, "Hidden", "BOOL", "0");

        // Screens fill the grid row by row. With 4 columns, screen index 5 sits at column 1, row
        // 1, so its region starts at (960, 540).
        const juce::Rectangle<float> region ((float) ((s % columns) * screenRegion.x),
                                             (float) ((s / columns) * screenRegion.y),
                                             (float) screenRegion.x,
                                             (float) screenRegion.y);
        const auto cellWidth = region.getWidth() / (float) gridColumns;
        // A 960 x 540 region gives cells of 120 x 135. Reduced by 8 % per side, a slice area is
        // about 100.8 x 113.4 before its jitter of up to 4 pixels.
        const auto cellHeight = region.getHeight() / (float) gridRows;
        auto* layers = screen->createNewChildElement ("layers");

        for (int i = 0; i < slicesPerScreen; ++i)
        {
            // Cells also go row by row: i = 13 is column 5, row 1.
            const juce::Rectangle<float> cell (region.getX() + cellWidth * (float) (i % gridColumns),
                                               region.getY() + cellHeight * (float) (i / gridColumns),
                                               cellWidth,
                                               cellHeight);
            addSlice (*layers, i, nextId++, cell, random);
        }
    }

    return root;
}

std::vector<juce::Point<float>> makeRing (int numPoints)
{
    // Adding numPoints gives each ring size its own sequence, apart from the one makeHostSetup
    // uses.
    juce::Random random (seed + numPoints);
    PointList ring;

    for (int k = 0; k < numPoints; ++k)
    {
        // Four points make a square; more make a star whose tips alternate in
        // length, so ear clipping meets reflex corners as on real outlines.
        const auto angle = juce::MathConstants<float>::twoPi * ((float) k + 0.5f) / (float) numPoints;
        // With four points, the half-step offset puts the first point at 45 degrees, about (70.7,
        // 70.7), so the square's sides lie along the axes. With more points, even tips sit at 100
        // and odd ones between 55 and 75, and only the odd tips draw a random number.
        const auto radius = numPoints <= 4 ? 100.0f : (k % 2 == 0 ? 100.0f : 55.0f + 20.0f * random.nextFloat());
        ring.push_back ({ std::cos (angle) * radius, std::sin (angle) * radius });
    }

    return ring;
}
} // namespace corvadine::bench
