#include "model/DocumentReader.h"
#include "model/Ids.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvadine;

TEST (ScreenSetupFormat, ReadsOutputResolutionFromASavedScreen)
{
    struct Case { juce::var text; juce::Point<int> expected; };
    const Case cases[] = {
        { "1920", { 1920, 0 } },
        { "1920,1080", { 1920, 1080 } },
        { " 1280 , 720", { 1280, 720 } },
        { "1920,1080,5", { 1920, 1080 } },
        { ",1080", { 0, 1080 } },
        { "wide,high", { 0, 0 } },
        { "", { 0, 0 } },
        { juce::var(), { 0, 0 } },
        { "99999999999,1", { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree screen (ids::screen);
        screen.setProperty (ids::outputRes, c.text, nullptr);
        EXPECT_EQ (screenInfoFromTree (screen).outputRes, c.expected) << c.text.toString();
    }
}

TEST (ScreenSetupFormat, ReadsBackAScreenAsTheDocumentStoresIt)
{
    // Written the way the document keeps a screen: point lists as "points"
    // children, which the screen list does not need.
    juce::ValueTree screen (ids::screen);
    screen.setProperty (ids::name, "Head Projection 1", nullptr);
    screen.setProperty (ids::uniqueId, (juce::int64) 1666869875352LL, nullptr);
    screen.setProperty (ids::enabled, true, nullptr);

    juce::ValueTree slice (ids::slice);
    slice.setProperty (ids::name, "Face Main", nullptr);
    slice.setProperty (ids::uniqueId, (juce::int64) -12, nullptr);
    juce::ValueTree path (ids::points);
    path.setProperty (ids::name, ids::path.toString(), nullptr);
    path.appendChild (juce::ValueTree (ids::point, { { ids::x, 1.0 }, { ids::y, 2.0 } }), nullptr);
    slice.appendChild (path, nullptr);
    screen.appendChild (slice, nullptr);
    screen.appendChild (juce::ValueTree ("anything"), nullptr);

    // Through XML, as it comes back from the document file.
    const auto reread = juce::ValueTree::fromXml (*screen.createXml());

    for (const auto& tree : { screen, reread })
    {
        const auto info = screenInfoFromTree (tree);
        EXPECT_EQ (info.name, "Head Projection 1");
        EXPECT_EQ (info.uniqueId, 1666869875352LL);
        EXPECT_TRUE (info.enabled);
        EXPECT_EQ (info.outputRes, juce::Point<int>());
        ASSERT_EQ (info.slices.size(), 2);
        EXPECT_EQ (info.slices[0].name, "Face Main");
        EXPECT_EQ (info.slices[0].uniqueId, -12);
        EXPECT_FALSE (info.slices[0].enabled);
        EXPECT_EQ (info.slices[0].flip, 0);
        EXPECT_TRUE (info.slices[0].inputRect.isEmpty());
        EXPECT_TRUE (info.slices[0].mask.isEmpty());
        EXPECT_TRUE (info.slices[0].outputContour.isEmpty());
        EXPECT_TRUE (info.slices[0].outputRect.isEmpty());
        EXPECT_EQ (info.slices[1].name, "");
    }

    const auto missing = screenInfoFromTree (juce::ValueTree (ids::screen));
    EXPECT_FALSE (missing.enabled);
    EXPECT_EQ (missing.uniqueId, 0);
    EXPECT_TRUE (missing.slices.isEmpty());
}

TEST (ScreenSetupFormat, ReadsPointSubtreesOfASavedSliceWithoutNonFiniteValues)
{
    auto slice = juce::ValueTree (ids::slice, { { ids::enabled, "1" } });
    auto inputRect = juce::ValueTree (ids::inputRect, { { ids::orientation, 0.75 } });
    inputRect.appendChild (juce::ValueTree ("v", { { ids::x, 1.0 }, { ids::y, "2" } }), nullptr);
    inputRect.appendChild (juce::ValueTree ("whatever", { { ids::x, std::numeric_limits<double>::quiet_NaN() }, { ids::y, "inf" } }), nullptr);
    slice.appendChild (inputRect, nullptr);

    auto mask = juce::ValueTree (ids::mask);
    mask.appendChild (juce::ValueTree (ids::point, { { ids::x, 5 } }), nullptr);
    slice.appendChild (mask, nullptr);

    auto output = juce::ValueTree (ids::outputPoints, { { ids::orientation, "nan" } });
    output.appendChild (juce::ValueTree (ids::point, { { ids::x, 7 }, { ids::y, 1.0e300 } }), nullptr);
    slice.appendChild (output, nullptr);

    auto screen = juce::ValueTree (ids::screen);
    screen.appendChild (slice, nullptr);

    const auto info = screenInfoFromTree (screen);
    ASSERT_EQ (info.slices.size(), 1);
    const auto& read = info.slices[0];
    EXPECT_TRUE (read.enabled);
    EXPECT_FLOAT_EQ (read.inputOrientation, 0.75f);
    EXPECT_EQ (read.inputRect, test::pointList ({ { 1, 2 }, { 0, 0 } }));
    EXPECT_EQ (read.mask, test::pointList ({ { 5, 0 } }));
    EXPECT_EQ (read.outputOrientation, 0.0f);
    EXPECT_EQ (read.outputContour, test::pointList ({ { 7, 0 } }));
    EXPECT_TRUE (read.outputRect.isEmpty());
}
