// A host setup whose contours hold curves, imported by the controller and
// written into the document: the document keeps the plug-ins' contract, and
// its mapping geometry follows the curves point for point.
#include "support/app/ControllerHarness.h"

#include "host/ScreenSetupFile.h"
#include "model/Ids.h"
#include "stage/TransformerManager.h"
#include "support/AppFiles.h"
#include "support/DocumentContract.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
juce::String pointsText (std::initializer_list<juce::Point<double>> points)
{
    juce::String text ("<points>");

    for (auto p : points)
        text << "<v x=\"" << p.x << "\" y=\"" << p.y << "\"/>";

    return text + "</points>";
}

// A circle of radius 400 about the composition's centre as the host writes
// it (anchors and handles, "CCCC"), as a slice mask; a polygon whose input
// and output contours mix lines and curves; a plain rectangle.
juce::String curvedSetupText()
{
    constexpr double k = 0.5522847498307936 * 400;
    const auto circle = pointsText ({ { 1360, 540 }, { 1360, 540 + k }, { 960 + k, 940 }, { 960, 940 }, { 960 - k, 940 },
                                      { 560, 540 + k }, { 560, 540 }, { 560, 540 - k }, { 960 - k, 140 }, { 960, 140 },
                                      { 960 + k, 140 }, { 1360, 540 - k } });
    const auto drop = pointsText ({ { 100, 100 }, { 500, 100 }, { 650, 100 }, { 700, 200 }, { 700, 300 }, { 700, 600 },
                                    { 400, 900 }, { 100, 600 } });
    const juce::String rect ("<v x=\"0\" y=\"0\"/><v x=\"1920\" y=\"0\"/><v x=\"1920\" y=\"1080\"/><v x=\"0\" y=\"1080\"/>");

    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ScreenSetup name=\"ScreenSetup\">\n"
           "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n"
           "<screens><Screen name=\"Screen 1\" uniqueId=\"1\"><layers>\n"
           "<Slice uniqueId=\"100\"><Params name=\"Common\"><Param name=\"Name\" value=\"Circle\"/></Params>"
           "<InputRect orientation=\"0\">" + rect + "</InputRect><OutputRect orientation=\"0\">" + rect + "</OutputRect>"
           "<SliceMask><ShapeObject><Shape><Contour closed=\"1\">" + circle + "<segments>CCCC</segments></Contour></Shape></ShapeObject></SliceMask></Slice>\n"
           "<Polygon uniqueId=\"101\"><Params name=\"Common\"><Param name=\"Name\" value=\"Drop\"/></Params>"
           "<InputContour closed=\"1\">" + drop + "<segments>LCLC</segments></InputContour>"
           "<OutputContour closed=\"1\">" + drop + "<segments>LCLC</segments></OutputContour></Polygon>\n"
           "<Slice uniqueId=\"102\"><Params name=\"Common\"><Param name=\"Name\" value=\"Plain\"/></Params>"
           "<InputRect orientation=\"0\"><v x=\"1500\" y=\"800\"/><v x=\"1800\" y=\"800\"/><v x=\"1800\" y=\"1000\"/><v x=\"1500\" y=\"1000\"/></InputRect>"
           "<OutputRect orientation=\"0\">" + rect + "</OutputRect></Slice>\n"
           "</layers></Screen></screens></ScreenSetup>\n";
}

struct Vertex
{
    double x, y, u, v;
};

std::vector<Vertex> verticesIn (const juce::ValueTree& vertices)
{
    std::vector<double> values;

    for (const auto& child : vertices)
        if (child.hasType (ids::vertex))
            values.push_back ((double) child[ids::value]);

    std::vector<Vertex> result;

    for (size_t i = 0; i + 3 < values.size(); i += 4)
        result.push_back ({ values[i], values[i + 1], values[i + 2], values[i + 3] });

    return result;
}
// The farthest of the pairs from the straight line fitted through them.
double farthestFromLine (const std::vector<std::pair<double, double>>& pairs)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;

    for (auto [x, y] : pairs)
    {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }

    const auto slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const auto offset = (sy - slope * sx) / n;
    double farthest = 0;

    for (auto [x, y] : pairs)
        farthest = std::max (farthest, std::abs (y - (slope * x + offset)));

    return farthest;
}
} // namespace

TEST (CurvedContoursDocument, TheWrittenDocumentKeepsTheContractWithAVertexWhereEveryPointOfTheCurvesLies)
{
    HostFolder seven (7);
    seven.writeSetup (curvedSetupText());
    const auto hostRead = readScreenSetupFile (seven.setupFile());
    ASSERT_EQ (hostRead.screens.size(), 1);

    // Each slice's input points as the host setup is read: along the curves.
    std::map<juce::int64, juce::Array<juce::Point<float>>> inputPoints;

    for (const auto& slice : hostRead.screens.getReference (0).slices)
        inputPoints[slice.uniqueId] = slice.mask.isEmpty() ? slice.inputRect : slice.mask;

    ASSERT_GT (inputPoints[100].size(), 12);
    ASSERT_GT (inputPoints[101].size(), 8);
    ASSERT_EQ (inputPoints[102].size(), 4);

    ControllerHarness harness;
    auto& controller = harness.start();
    ASSERT_EQ (harness.sliceItems().size(), 3);

    // A focal over every slice.
    for (auto* item : harness.sliceItems())
        harness.stage->transformerManager->selectItem (item, true);

    controller.addFocalClicked (0);
    ASSERT_TRUE (harness.waitForSave());

    const juce::File file (controller.documentPath);
    const auto problems = checkDocumentFile (file);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");

    const auto document = readDocument (file);
    ASSERT_TRUE (document.isValid());

    // The stored slices hold the points as read.
    for (const auto& slice : document.getChildWithName (ids::arenaScreens).getChild (0))
    {
        const auto& expected = inputPoints[(juce::int64) slice[ids::uniqueId]];
        const auto path = slice.getChildWithName (ids::points);
        ASSERT_EQ (path[ids::name].toString(), ids::path.toString());
        ASSERT_EQ (path.getNumChildren(), expected.size());

        for (int k = 0; k < expected.size(); ++k)
        {
            EXPECT_FLOAT_EQ ((float) (double) path.getChild (k)[ids::x], expected[k].x) << k;
            EXPECT_FLOAT_EQ ((float) (double) path.getChild (k)[ids::y], expected[k].y) << k;
        }
    }

    // Vertex k of a slice is where its input point k lies: in the composition
    // (x, y) and in the focal's texture (u, v), which for an unturned slice
    // under an unturned focal is one scale and shift of the slice's points
    // (a vertex paired with another point would stand pixels off it).
    const auto focal = document.getChildWithName (ids::looks).getChild (0).getChildWithName (ids::focals).getChild (0);
    int numVertices = 0;

    for (const auto& vertices : focal)
    {
        if (! vertices.hasType (ids::vertices))
            continue;

        std::vector<std::pair<double, double>> uByX, vByY;

        const auto& points = inputPoints[(juce::int64) vertices[ids::uniqueId]];
        const auto written = verticesIn (vertices);
        ASSERT_EQ ((int) written.size(), points.size());

        for (int k = 0; k < points.size(); ++k)
        {
            const auto& vertex = written[(size_t) k];
            const auto p = points[k];
            EXPECT_NEAR (vertex.x, p.x / 1920.0 * 2.0 - 1.0, 1e-5) << k;
            EXPECT_NEAR (vertex.y, 1.0 - p.y / 1080.0 * 2.0, 1e-5) << k;
            uByX.push_back ({ p.x, vertex.u });
            vByY.push_back ({ p.y, vertex.v });
        }

        EXPECT_LT (farthestFromLine (uByX), 1e-5);
        EXPECT_LT (farthestFromLine (vByY), 1e-5);
        numVertices += (int) uByX.size();
    }

    EXPECT_EQ (numVertices, inputPoints[100].size() + inputPoints[101].size() + inputPoints[102].size());
}
