/*
 * Tests how StageModel builds its screens and slices from the host's screen records and how it
 * merges a new set of records over the old one. A build puts the composition frame centred on
 * (50000, 5000), places each slice's item over its host input points there, and commits that
 * placement so that it reads back exactly from its own text. mergeScreens matches each new slice
 * to an old one by id, then by name, then by input points and then by output points; a matched
 * slice keeps the old slice's name, placement and rotation, and the return value counts those
 * matches. Enabled state, focals that covered deleted slices and a real host setup are checked on
 * top of this.
 */
#include "model/StageModel.h"

#include "host/ArenaSetupReader.h"
#include "host/CompositionSize.h"
#include "model/Ids.h"
#include "stage/StageItem.h"
#include "support/model/ModelFixtures.h"
#include "util/Finite.h"

#include <gtest/gtest.h>

using namespace corvadine;

namespace
{
// Only the translation part of the transform, so that positions can be compared within a tolerance
// while rotation is compared on its own.
juce::Point<float> translationOf (const juce::AffineTransform& t)
{
    return { t.mat02, t.mat12 };
}

// Flattens the slices screen by screen, in slice order; the merge tests compare by this index.
std::vector<ArenaSlice*> slicesOf (StageModel& model)
{
    std::vector<ArenaSlice*> slices;
    for (auto* screen : model.screens)
        for (auto* slice : screen->slices)
            slices.push_back (slice);
    return slices;
}

// The corners of the item's outline where the item stands on the stage.
juce::Array<juce::Point<float>> placedPoints (const StageItem& item)
{
    // Takes only the points that start or extend the outline, not a closing segment, so a
    // rectangle gives its four corners.
    juce::Array<juce::Point<float>> points;
    juce::Path::Iterator it (item.outline);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.add (juce::Point<float> (it.x1, it.y1).transformedBy (item.getTransform()));

    return points;
}
} // namespace

TEST (ScreenRebuild, PlacesTheCompositionCentredOnTheStage)
{
    struct Case { juce::Point<int> size; juce::Point<float> offset; };
    // The expected offset is (50000, 5000) minus half the size rounded down: 1920x1080 and
    // 1921x1081 both give (49040, 4460), and a zero size puts the origin at the centre.
    const Case cases[] = { { { 1920, 1080 }, { 49040, 4460 } }, { { 1921, 1081 }, { 49040, 4460 } },
                           { { 0, 0 }, { 50000, 5000 } } };

    for (auto c : cases)
    {
        auto model = test::modelWith (c.size, { test::screenOf (1, { test::rectangleSlice (1, "corner", { 0, 0, 100, 50 }),
                                                                     test::rectangleSlice (2, "all", { 0, 0, 1920, 1080 }) }) });
        auto& corner = *model->screens[0]->slices[0];
        EXPECT_EQ (test::placedBounds (corner), juce::Rectangle<float> (c.offset.x, c.offset.y, 100, 50));
        // A fresh build leaves no move pending: the current transform is the committed one.
        EXPECT_EQ (corner.getStageItem()->committedTransform, corner.getStageItem()->getTransform());
    }

    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { test::rectangleSlice (2, "all", { 0, 0, 1920, 1080 }) }) });
    EXPECT_EQ (test::placedBounds (*model->screens[0]->slices[0]).getCentre(), juce::Point<float> (50000, 5000));
}

// An imported slice stands where its own "position" text puts it back, so a
// save and reopen, or the next relink, finds it where it is and moves
// nothing (the text keeps six significant digits: a slice far from the
// stage's origin would otherwise move by up to 0.05 at its first relink).
TEST (ScreenRebuild, ImportedPlacementsAreThoseTheirTextGivesBack)
{
    using test::rectangleSlice;
    const auto before = test::screenOf (1, { rectangleSlice (1, "a", { 12.345678f, 7.654321f, 101.1f, 33.3f }),
                                             rectangleSlice (2, "b", { 1234.5678f, 999.99f, 0.3f, 77.77f }) });
    // Keeps slices 1 and 2 and adds slice 3, so the merge relinks exactly two.
    auto after = before;
    after.slices.add (rectangleSlice (3, "new", { 333.33333f, 666.66666f, 11.11111f, 22.22222f }));

    auto model = test::modelWith ({ 1921, 1081 }, { before });
    std::vector<juce::AffineTransform> imported;

    // The placement parsed back from the item's own text must equal the committed transform
    // exactly, with nothing left uncommitted.
    const auto comesBackFromText = [] (ArenaSlice& slice)
    {
        auto* item = slice.getStageItem();
        const auto fromText = item->placementFromOwnText();
        ASSERT_TRUE (fromText.has_value()) << slice.name;
        EXPECT_EQ (*fromText, item->committedTransform) << slice.name;
        EXPECT_EQ (item->getTransform(), item->committedTransform) << slice.name;
    };

    for (auto* slice : slicesOf (*model))
    {
        comesBackFromText (*slice);
        imported.push_back (slice->getStageItem()->committedTransform);
    }

    ASSERT_EQ (model->mergeScreens ({ after }), 2);
    const auto merged = slicesOf (*model);
    ASSERT_EQ (merged.size(), 3u);

    for (size_t i = 0; i < merged.size(); ++i)
    {
        comesBackFromText (*merged[i]);

        // The relinked slices keep their imported placement exactly, so the round trip through
        // text has moved nothing.
        if (i < imported.size())
            EXPECT_EQ (merged[i]->getStageItem()->committedTransform, imported[i]) << merged[i]->name;
    }
}

// A slice the host turned by a quarter turn, with sides that are not whole
// pixels (as LED totems are set up), lands on its host points: off by no
// more than the placement's text keeps.
TEST (ScreenRebuild, ATurnedSliceOfFractionalSizeLandsOnTheHostsPoints)
{
    // Close to -π/2; with the host's points rotated about the centre, the slice lies on its side.
    const float angle = -1.57077f;
    const juce::Point<float> centre { 1503.17f, 530.5f };
    const auto turn = juce::AffineTransform::rotation (angle, centre.x, centre.y);

    auto turned = test::rectangleSlice (1, "totem", { centre.x - 238.99f / 2, centre.y - 641.997f / 2, 238.99f, 641.997f });

    // The host record carries the corners already turned; inputOrientation gives the same angle.
    for (auto& p : turned.inputRect)
        p = p.transformedBy (turn);

    turned.inputOrientation = angle;

    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { turned }) });
    auto& slice = *model->screens[0]->slices[0];
    const auto placed = placedPoints (*slice.getStageItem());
    ASSERT_EQ (placed.size(), 4);

    for (int i = 0; i < placed.size(); ++i)
    {
        // Each expected corner is the host point shifted by the frame's offset for a 1920x1080
        // composition.
        const auto expected = turned.inputRect[i] + juce::Point<float> (49040.0f, 4460.0f);
        EXPECT_NEAR (placed[i].x, expected.x, 0.1f) << "point " << i;
        EXPECT_NEAR (placed[i].y, expected.y, 0.1f) << "point " << i;
    }
}

TEST (ScreenRebuild, TakesTheMaskAndTheOutputContourWhenTheSliceHasThem)
{
    auto withBoth = test::rectangleSlice (1, "masked", { 0, 0, 100, 100 });
    // The mask takes the place of the input rectangle as inputPoints and the output contour that
    // of the output rectangle as outputPoints, as the checks below show.
    withBoth.mask = test::pointList ({ { 10, 10 }, { 90, 10 }, { 50, 90 } });
    withBoth.outputContour = test::pointList ({ { 1, 1 }, { 2, 2 }, { 3, 1 } });
    withBoth.inputOrientation = 0.25f;

    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (9, { withBoth, test::rectangleSlice (2, "plain", { 0, 0, 10, 10 }) }) });
    auto& screen = *model->screens[0];
    EXPECT_EQ (screen.uniqueId, 9);
    EXPECT_EQ (screen.sliceInfos.size(), 2);

    auto& masked = *screen.slices[0];
    EXPECT_EQ (masked.inputPoints, withBoth.mask);
    EXPECT_EQ (masked.outputPoints, withBoth.outputContour);
    EXPECT_FLOAT_EQ (masked.rotation, 0.25f);
    EXPECT_EQ (masked.name, "masked");
    EXPECT_EQ (masked.getStageItem()->getName(), "masked");

    auto& plain = *screen.slices[1];
    // With no mask or contour, the rectangle's four corners are used.
    EXPECT_EQ (plain.inputPoints.size(), 4);
    EXPECT_EQ (plain.outputPoints.size(), 4);

    // A slice without input points is built all the same.
    SliceInfo empty;
    model->rebuildScreens ({ test::screenOf (1, { empty }) });
    ASSERT_EQ (model->screens[0]->slices.size(), 1);
    EXPECT_NE (model->screens[0]->slices[0]->getStageItem(), nullptr);
}

TEST (ScreenMerge, ReImportScenarios)
{
    using test::rectangleSlice;
    // Three disjoint squares along x, so matching by input points can tell the old slices apart.
    const juce::Rectangle<float> r1 { 0, 0, 100, 100 }, r2 { 200, 0, 100, 100 }, r3 { 400, 0, 100, 100 };

    struct Case
    {
        const char* what;
        std::vector<SliceInfo> before, after;
        int relinked;
        std::vector<int> placementFrom; // per new slice: the old slice whose placement it has, or -1
        std::vector<const char*> names; // per new slice, after the merge
    };

    // Sets the output corners so that two slices with the same input points can still differ in
    // their output points.
    auto withOutput = [] (SliceInfo slice, juce::Rectangle<float> area)
    {
        slice.outputRect = { area.getTopLeft(), area.getTopRight(), area.getBottomRight(), area.getBottomLeft() };
        return slice;
    };

    // In "sharing a name", slice 5's r2 finds old b and slice 6's r1 finds old a. In "identical
    // input points" both new slices lie at r3, so the output r2 picks b, while the second, whose
    // output r3 matches nothing, is rebuilt and keeps the host name "x". With one id on two old
    // slices, the later one, b, wins.
    const Case cases[] = {
        { "unchanged ids", { rectangleSlice (1, "a", r1), rectangleSlice (2, "b", r2) },
          { rectangleSlice (1, "a", r1), rectangleSlice (2, "b", r2) }, 2, { 0, 1 }, { "a", "b" } },
        { "renamed by the host, same id: the old name stays", { rectangleSlice (1, "a", r1) },
          { rectangleSlice (1, "host name", r3) }, 1, { 0 }, { "a" } },
        { "new id, same name", { rectangleSlice (1, "a", r1) }, { rectangleSlice (5, "a", r3) }, 1, { 0 }, { "a" } },
        { "new ids sharing a name fall back to the input points",
          { rectangleSlice (1, "a", r1), rectangleSlice (2, "b", r2) },
          { rectangleSlice (5, "x", r2), rectangleSlice (6, "x", r1) }, 2, { 1, 0 }, { "b", "a" } },
        { "identical input points of two new slices: the output points decide",
          { withOutput (rectangleSlice (1, "a", r1), r1), withOutput (rectangleSlice (2, "b", r2), r2) },
          { withOutput (rectangleSlice (5, "x", r3), r2), withOutput (rectangleSlice (6, "x", r3), r3) }, 1, { 1, -1 }, { "b", "x" } },
        { "two old slices with one id: the later placement", { rectangleSlice (1, "a", r1), rectangleSlice (1, "b", r2) },
          { rectangleSlice (1, "c", r3) }, 1, { 1 }, { "b" } },
        { "nothing in common keeps the rebuild placement", { rectangleSlice (1, "a", r1) },
          { rectangleSlice (2, "b", r2), rectangleSlice (3, "c", r3) }, 0, { -1, -1 }, { "b", "c" } },
        { "no new slices", { rectangleSlice (1, "a", r1) }, {}, 0, {}, {} },
    };

    for (auto& c : cases)
    {
        // Every case starts from a model of its own built from the old slices.
        auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, c.before) });

        // The user's moves and turns, different for every old slice.
        std::vector<juce::AffineTransform> userPlacements;
        std::vector<float> userRotations;
        // n makes each slice's rotation and translation distinct (1000 units apart in x), so a
        // placement taken from the wrong old slice fails.
        int n = 0;
        for (auto* slice : slicesOf (*model))
        {
            auto* item = slice->getStageItem();
            item->pendingRotation = 0.1f * (float) ++n;
            item->setPlacement (item->committedTransform.rotated (0.1f * (float) n).translated (1000.0f * (float) n, 7.0f));
            userPlacements.push_back (item->committedTransform);
            userRotations.push_back (item->rotation);
        }

        // Counts only the new slices that were matched to an old one.
        const auto relinked = model->mergeScreens ({ test::screenOf (1, c.after) });
        EXPECT_EQ (relinked, c.relinked) << c.what;

        auto fresh = slicesOf (*model);
        ASSERT_EQ (fresh.size(), c.after.size()) << c.what;

        for (size_t i = 0; i < fresh.size(); ++i)
        {
            auto* item = fresh[i]->getStageItem();
            EXPECT_EQ (fresh[i]->name, juce::String (c.names[i])) << c.what;
            // The slice takes the old name, but its item keeps the name it was built with from the
            // host record.
            EXPECT_EQ (item->getName(), c.after[i].name) << c.what; // the item keeps its built name

            if (auto from = c.placementFrom[i]; from >= 0)
            {
                auto expected = translationOf (userPlacements[(size_t) from]);
                EXPECT_NEAR (translationOf (item->committedTransform).x, expected.x, 0.1f) << c.what;
                EXPECT_NEAR (translationOf (item->committedTransform).y, expected.y, 0.1f) << c.what;
                EXPECT_NEAR (item->rotation, userRotations[(size_t) from], 1e-5f) << c.what;
            }
            else
            {
                // An unmatched slice stands where a rebuild puts it: over the bounds of its host
                // input points, on the stage.
                auto area = juce::Rectangle<float>::findAreaContainingPoints (c.after[i].inputRect.begin(), c.after[i].inputRect.size());
                EXPECT_EQ (test::placedBounds (*fresh[i]), test::onStage (*model, area)) << c.what;
            }
        }
    }
}

TEST (ScreenMerge, ScreensTheUserSwitchedOffStayOff)
{
    auto model = test::modelWith ({ 1920, 1080 },
        { test::screenOf (1, { test::rectangleSlice (1, "a", { 0, 0, 10, 10 }) }),
          test::screenOf (2, { test::rectangleSlice (2, "b", { 20, 0, 10, 10 }) }),
          test::screenOf (3, { test::rectangleSlice (3, "c", { 40, 0, 10, 10 }) }) });
    // The user switches off screens 1 and 3.
    model->screens[0]->enabled = false;
    model->screens[2]->enabled = false;

    // Screen 1 comes back; screen 3 comes back with another id; a new
    // screen 4 is hidden by the host.
    model->mergeScreens ({ test::screenOf (1, { test::rectangleSlice (1, "a", { 0, 0, 10, 10 }) }),
                           test::screenOf (2, { test::rectangleSlice (2, "b", { 20, 0, 10, 10 }) }),
                           test::screenOf (30, { test::rectangleSlice (3, "c", { 40, 0, 10, 10 }) }),
                           test::screenOf (4, { test::rectangleSlice (4, "d", { 60, 0, 10, 10 }) }, false) });

    ASSERT_EQ (model->screens.size(), 4);
    // Screen 1 comes back with the same id and stays off, its item hidden and invisible.
    EXPECT_FALSE (model->screens[0]->enabled);
    auto* offItem = model->screens[0]->slices[0]->getStageItem();
    EXPECT_TRUE (offItem->hidden);
    EXPECT_FALSE (offItem->isVisible());

    EXPECT_TRUE (model->screens[1]->enabled);
    // Screen 3 came back under id 30 and is on: the user's switch follows the screen's id.
    EXPECT_TRUE (model->screens[2]->enabled);
    // The last argument of screenOf turns the new screen off, as the host hid it.
    EXPECT_FALSE (model->screens[3]->enabled);
}

TEST (ScreenMerge, DeletedSlicesLeaveTheFocalsThatCoveredThem)
{
    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { test::rectangleSlice (1, "a", { 0, 0, 100, 100 }) }) });
    auto& focal = test::addFocal (*model->addLook ({ 100, 100 }), test::onStage (*model, { 0, 0, 100, 100 }));
    // The coverage is checked only after a write of the looks tree, so the write comes first.
    model->writeLooksTree();
    ASSERT_EQ (focal.coveredSlices.size(), 1);

    // An empty host save removes every screen and relinks nothing.
    EXPECT_EQ (model->mergeScreens ({}), 0);
    EXPECT_TRUE (model->screens.isEmpty());
    EXPECT_TRUE (focal.coveredSlices.isEmpty());

    // The next export sees the focal covering nothing.
    auto looks = model->writeLooksTree();
    EXPECT_EQ (looks.getChild (0).getChildWithName (ids::focals).getChild (0).getNumChildren(), 3); // position, excluded, shared
}

// The whole import road on the real host files: found and read as the host
// left them, sized, rebuilt, and re-imported over itself.
TEST (ScreenRebuild, PlacesTheRealHostSetupInsideTheCompositionFrame)
{
    // Uses the host's own files when they are present beside the checkout and skips the test when
    // they are not.
    const auto samples = test::hostSamplesFolder().getChildFile ("Resolume Arena");

    if (! samples.isDirectory())
        GTEST_SKIP() << "no host samples beside the checkout";

    // The samples are copied into the documents folder before the reader's reload.
    ASSERT_TRUE (samples.copyDirectoryTo (test::documentsFolder().getChildFile ("Resolume Arena")));

    ArenaSetupReader reader;
    reader.reload();

    StageModel model;
    // The composition size comes from the host's screen setup and composition, and it must be
    // 1920x1080 for the frame below.
    model.compositionSize = importCompositionSize (reader.screenSetup.get(), reader.composition.get());
    ASSERT_EQ (model.compositionSize, juce::Point<int> (1920, 1080));
    model.rebuildScreens (reader.screens);

    // The same frame as in the first test: 1920x1080 placed at (49040, 4460) around (50000, 5000).
    const juce::Rectangle<float> frame { 49040.0f, 4460.0f, 1920.0f, 1080.0f };
    ASSERT_EQ (frame.getCentre(), juce::Point<float> (50000.0f, 5000.0f));

    auto slices = slicesOf (model);
    // The number of slices in the sample setup.
    ASSERT_EQ (slices.size(), 38u);

    for (auto* slice : slices)
    {
        auto* item = slice->getStageItem();
        ASSERT_NE (item, nullptr);
        EXPECT_TRUE (isFinite (item->getTransform())) << slice->name;
        EXPECT_EQ (item->committedTransform, item->getTransform()) << slice->name;

        // Every corner of the outline stands where its composition pixel lies in the frame.
        const auto placed = placedPoints (*item);
        ASSERT_EQ (placed.size(), slice->inputPoints.size()) << slice->name;

        for (int i = 0; i < placed.size(); ++i)
        {
            const auto expected = slice->inputPoints[i] + frame.getPosition();
            // As near as the placement's text keeps it (six significant
            // digits: a tenth of a unit this far out on the stage).
            EXPECT_NEAR (placed[i].x, expected.x, 0.1f) << slice->name << " point " << i;
            EXPECT_NEAR (placed[i].y, expected.y, 0.1f) << slice->name << " point " << i;
        }

        // The tenth of a unit of slack allows for the text's precision at the frame's edge.
        EXPECT_TRUE (frame.expanded (0.1f).contains (test::placedBounds (*slice))) << slice->name;
    }

    // The same setup again: every slice continues itself, user moves kept,
    // and the screens the host hides are still off.
    auto* moved = slices[5]->getStageItem();
    // The user moves one slice by (300, -40) before the same setup is merged again.
    moved->setPlacement (moved->committedTransform.translated (300.0f, -40.0f));
    const auto movedTo = moved->getTransform();

    // All 38 slices find themselves again.
    EXPECT_EQ (model.mergeScreens (reader.screens), 38);
    // The placement goes through the document's text of a transform, six
    // significant digits: a tenth of a unit this far out on the stage.
    const auto restored = slicesOf (model)[5]->getStageItem()->getTransform();
    EXPECT_NEAR (restored.mat02, movedTo.mat02, 0.05f);
    EXPECT_NEAR (restored.mat12, movedTo.mat12, 0.05f);
    // The placement's scale stays exactly 1: the trip through text added no rotation or scale.
    EXPECT_EQ (restored.mat00, 1.0f);
    EXPECT_EQ (restored.mat11, 1.0f);
    // The first two screens stay off and the third stays on after the merge.
    EXPECT_FALSE (model.screens[0]->enabled);
    EXPECT_FALSE (model.screens[1]->enabled);
    EXPECT_TRUE (model.screens[2]->enabled);
}
