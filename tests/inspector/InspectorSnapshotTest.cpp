/*
 * Renders the look inspector and its fly-out over a painted backdrop, writes each view to a
 * picture file, and checks both the layout numbers and that each written image loads back at the
 * component's size. Each test parents the inspector to a Backdrop, either directly or through a
 * FlyOutComponent. It drives the inspector through its own click handlers into a mode, sizes the
 * backdrop to fit, then calls writesPicture. The screens tree supplies three screens, one
 * disabled. LookFixture supplies a look of three focals: each focal's coverage of three slices is
 * computed, then one slice is excluded.
 */
#include "inspector/FlyOutComponent.h"
#include "model/Ids.h"
#include "model/Look.h"
#include "support/inspector/InspectorTestSupport.h"
#include "support/model/SliceTestHelpers.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// Stands in for the stage behind the panel.
struct Backdrop : juce::Component
{
    // Draws a flat fill with a vertical line every 40 pixels, so the picture shows the panel
    // against its background; at width 290 the lines fall at x = 0, 40, ..., 280.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1b1b));
        g.setColour (juce::Colour (0xff3a3a3a));
        for (int x = 0; x < getWidth(); x += 40)
            g.drawVerticalLine (x, 0.0f, (float) getHeight());
    }
};

juce::ValueTree screens()
{
    juce::ValueTree tree (ids::arenaScreens);
    // The third screen is disabled so the pictures show both states of a screen drawer.
    const std::pair<const char*, bool> list[] = { { "Front Projector", true }, { "LED Wall", true }, { "Side Screen", false } };

    for (const auto& [name, enabled] : list)
        tree.appendChild (juce::ValueTree (ids::screen, { { ids::name, name }, { ids::enabled, enabled } }), nullptr);

    return tree;
}

// Three slices, three focals: the first covers all three slices (the
// second excluded), the other two cover one each.
struct LookFixture
{
    LookFixture()
    {
        // Slices 11, 12 and 13 sit side by side 500 apart at the same height, each 400 x 300: x
        // spans 10100..10500, 10600..11000 and 11100..11500.
        slices.push_back (makeSlice (11, { 10100, 4100, 400, 300 }));
        slices.push_back (makeSlice (12, { 10600, 4100, 400, 300 }));
        slices.push_back (makeSlice (13, { 11100, 4100, 400, 300 }));
        slices[0]->name = "Screen 1 Slice 1";
        slices[1]->name = "Screen 1 Slice 2";
        slices[2]->name = "LED Wall Slice";
        look.resolution = { 1920, 1080 };
        look.compositionSize = { 1920, 1080 };

        // The first area spans x 10000..11920 and holds all three slices. The second spans
        // 10050..10550 and holds only slice 11. The third spans 11050..11550 and holds only slice
        // 13.
        const juce::Rectangle<float> areas[] = { { 10000, 4000, 1920, 1080 }, { 10050, 4050, 500, 400 }, { 11050, 4050, 500, 400 } };

        for (auto area : areas)
        {
            // Each focal joins the look first, and then its coverage is updated against every
            // slice of the fixture.
            auto* focal = makeFocal ({ 1920, 1080 }, area).release();
            look.addFocal (focal);

            for (auto& s : slices)
                focal->updateCoverage (s.get());
        }

        // The exclusion comes after coverage is computed; the look-mode test expects the drawer of
        // slice 12 to be inactive.
        look.focals[0]->setExcluded (12, true);
    }

    std::vector<std::unique_ptr<ArenaSlice>> slices;
    Look look;
};

// Writes the snapshot and loads it again; passes only if the file decodes to an image of exactly
// the component's width and height, so a failed or empty write fails the test.
bool writesPicture (juce::Component& component, const char* name)
{
    const auto file = writeSnapshot (component, name);
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return image.isValid() && image.getWidth() == component.getWidth() && image.getHeight() == component.getHeight();
}
} // namespace

TEST (InspectorSnapshot, StageModeWithTheScreens)
{
    Backdrop backdrop;
    LookInspector inspector;
    backdrop.addAndMakeVisible (inspector);
    inspector.setScreens (screens());
    // Clicking the stage drawer's cog expands it to list the screens.
    inspector.stageDrawer->buttonClicked (inspector.stageDrawer->cogButton.get());
    // The backdrop is 10 pixels taller than the inspector, so the backdrop shows below it.
    backdrop.setSize (inspector.getWidth(), inspector.getHeight() + 10);

    // Top margin 10, expanded stage drawer 200, gap 10, Look drawer 50, gap 10, and the 30-pixel
    // row of the plus button: 310 in all.
    EXPECT_EQ (inspector.getHeight(), 10 + 200 + 10 + 50 + 10 + 30);
    EXPECT_TRUE (writesPicture (backdrop, "inspector-stage-mode"));
}

TEST (InspectorSnapshot, LookModeWithThreeFocals)
{
    LookFixture fixture;
    Backdrop backdrop;
    LookInspector inspector;
    backdrop.addAndMakeVisible (inspector);
    inspector.setScreens (screens());
    // Starting from index 2, next moves to index 3, which the drawer shows as "Look 4" because
    // names count from 1.
    inspector.lookIndex = 2;
    inspector.buttonClicked (inspector.nextButton.get());
    inspector.lookDrawer->buttonClicked (inspector.lookDrawer->cogButton.get());
    // Shown without select-last so no focal drawer starts active; the test marks the first one
    // itself.
    inspector.setLook (&fixture.look, false);

    auto* first = inspector.focalDrawers[0];
    first->setActive (true);
    // Opens the first focal drawer and then its slices list, so the picture includes a drawer for
    // each slice.
    first->buttonClicked (first->cogButton.get());
    first->slicesDrawer->buttonClicked (first->slicesDrawer->cogButton.get());
    backdrop.setSize (inspector.getWidth(), inspector.getHeight() + 10);

    ASSERT_EQ (first->sliceDrawers.size(), 3);
    // Slice 12 is excluded from the first focal in the fixture, so its drawer, the second, is
    // inactive.
    EXPECT_FALSE (first->sliceDrawers[1]->active);
    EXPECT_EQ (inspector.lookDrawer->getName(), "Look 4");
    EXPECT_TRUE (inspector.plusButton->isVisible());
    EXPECT_TRUE (writesPicture (backdrop, "inspector-look-mode-three-focals"));
}

TEST (InspectorSnapshot, FlyOutOpenAndFoldedToItsTab)
{
    Backdrop backdrop;
    backdrop.setSize (700, 400);
    FlyOutComponent flyOut;
    backdrop.addAndMakeVisible (flyOut);
    LookInspector inspector;
    inspector.setScreens (screens());
    flyOut.setContent (&inspector);

    // The backdrop is 700 wide, so an inspector 290 wide sits at its right edge at x = 700 − 290 =
    // 410. The fly-out is placed there before openBounds is asked for again.
    flyOut.setBounds (flyOut.openBounds().withX (410).withWidth (290));
    flyOut.setBounds (flyOut.openBounds());
    // The open fly-out takes the inspector's reset size, 290 x 160, at the backdrop's right edge.
    EXPECT_EQ (flyOut.getBounds(), juce::Rectangle<int> (410, 0, 290, 160));
    EXPECT_TRUE (writesPicture (backdrop, "inspector-fly-out-open"));

    flyOut.setBounds (flyOut.foldedBounds());
    // Folded, the fly-out shrinks to a 100 x 60 tab that keeps the same right edge: 600 + 100 =
    // 700.
    EXPECT_EQ (flyOut.getBounds(), juce::Rectangle<int> (600, 0, 100, 60));
    EXPECT_TRUE (writesPicture (backdrop, "inspector-fly-out-folded"));
}
