/*
 * Tests StageModel::writeLooksTree. It writes each look with its resolution and sample rectangle,
 * and under each focal one vertices element per covered slice, followed by a shared list. Models
 * come from the fixtures, with screens of rectangular or masked slices. Focals are placed on stage
 * with addFocal, whose first two extra arguments are the distribution and the flip. The helpers
 * read vertices elements back into positions, texture coordinates and indices. expectClean runs
 * the mesh checker, so each test only states what it adds beyond the shared numbering and range
 * rules.
 */
#include "model/StageModel.h"

#include "model/Ids.h"
#include "stage/StageItem.h"
#include "support/model/MeshChecks.h"
#include "support/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvadine;

namespace
{
// One written vertex: clip-space position x, y and texture coordinates u, v.
struct Vertex { double x, y, u, v; };

struct Written
{
    juce::int64 uniqueId = 0;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
};

Written readVertices (const juce::ValueTree& vertices)
{
    Written written;
    written.uniqueId = (juce::int64) vertices[ids::uniqueId];
    std::vector<double> values;

    for (auto child : vertices)
    {
        if (child.hasType (ids::vertex))
            values.push_back ((double) child[ids::value]);
        else if (child.hasType (ids::index))
            written.indices.push_back ((int) child[ids::value]);
    }

    // Values are grouped in fours in x, y, u, v order, and a trailing incomplete group is dropped.
    for (size_t i = 0; i + 3 < values.size(); i += 4)
        written.vertices.push_back ({ values[i], values[i + 1], values[i + 2], values[i + 3] });

    return written;
}

juce::ValueTree focalTree (const juce::ValueTree& looks, int look, int focal)
{
    // Each look holds a focals child, and focal is the index of a focal among its children.
    return looks.getChild (look).getChildWithName (ids::focals).getChild (focal);
}

std::vector<Written> verticesOf (const juce::ValueTree& focal)
{
    std::vector<Written> result;
    for (auto child : focal)
        if (child.hasType (ids::vertices))
            result.push_back (readVertices (child));
    return result;
}

std::vector<juce::int64> sharedOf (const juce::ValueTree& focal)
{
    std::vector<juce::int64> ids;
    // Reads the ids listed under a focal's shared child, in their written order.
    for (auto child : focal.getChildWithName (ids::shared))
        ids.push_back ((juce::int64) child[ids::uniqueId]);
    return ids;
}

void expectIndexRange (const Written& written, int first, int last)
{
    // Asserts there is at least one index before taking min and max, which would be undefined on
    // an empty range.
    ASSERT_FALSE (written.indices.empty());
    EXPECT_EQ (*std::min_element (written.indices.begin(), written.indices.end()), first);
    EXPECT_EQ (*std::max_element (written.indices.begin(), written.indices.end()), last);
}

void expectClean (const juce::ValueTree& looks, bool inRange = true)
{
    // inRange asks the checker to also hold values to their range. The tests with zero sizes or
    // random placements turn it off.
    auto check = test::checkLooksTree (looks, inRange);
    EXPECT_TRUE (check.problems.isEmpty()) << check.problems.joinIntoString ("\n");
}

// One 200 x 100 slice at (100, 100) of a 1920 x 1080 composition.
std::unique_ptr<StageModel> oneSliceModel()
{
    return test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { test::rectangleSlice (7, "s", { 100, 100, 200, 100 }) }) });
}
} // namespace

TEST (LookExport, ALookWithoutFocalsHasItsResolutionSampleUvsAndEmptyFocals)
{
    StageModel model;
    model.compositionSize = { 1920, 1080 };
    model.addLook ({ 1920, 1080 });
    model.addLook ({ 960, 540 });

    auto looks = model.writeLooksTree();
    ASSERT_EQ (looks.getType(), ids::looks);
    ASSERT_EQ (looks.getNumChildren(), 2);

    auto look = looks.getChild (0);
    EXPECT_EQ (look.getType(), ids::look);
    // The property order x, y, sampleUvs is part of the written form and is checked, not only the
    // values.
    EXPECT_EQ (look.getPropertyName (0), ids::x);
    EXPECT_EQ (look.getPropertyName (1), ids::y);
    EXPECT_EQ (look.getPropertyName (2), ids::sampleUvs);
    EXPECT_EQ ((int) look[ids::x], 1920);
    EXPECT_EQ (look[ids::sampleUvs].toString(), "0 0 1 1");
    // Worked: 960 x 540 centred in 1920 x 1080 starts at (1920 - 960) / 2 / 1920 = 0.25 across and
    // down, and spans 960 / 1920 = 0.5.
    EXPECT_EQ (looks.getChild (1)[ids::sampleUvs].toString(), "0.25 0.25 0.5 0.5");
    ASSERT_EQ (look.getNumChildren(), 1);
    EXPECT_EQ (look.getChild (0).getType(), ids::focals);
    EXPECT_EQ (look.getChild (0).getNumChildren(), 0);
}

TEST (LookExport, VertexNumbersRunAcrossFocalsAndLooks)
{
    // Two slices side by side; each focal covers both.
    auto model = test::modelWith ({ 1920, 1080 },
        { test::screenOf (1, { test::rectangleSlice (1, "a", { 0, 0, 100, 100 }), test::rectangleSlice (2, "b", { 100, 0, 100, 100 }) }) });
    // onStage turns a composition rectangle into a stage area. Covering 0..200 by 0..100 takes in
    // both slices.
    const auto both = test::onStage (*model, { 0, 0, 200, 100 });

    auto* first = model->addLook ({ 200, 100 });
    test::addFocal (*first, both);
    test::addFocal (*first, both);
    test::addFocal (*model->addLook ({ 200, 100 }), both);

    auto looks = model->writeLooksTree();
    expectClean (looks);

    auto a = verticesOf (focalTree (looks, 0, 0));
    auto b = verticesOf (focalTree (looks, 0, 1));
    auto c = verticesOf (focalTree (looks, 1, 0));
    ASSERT_EQ (a.size(), 2u);
    ASSERT_EQ (b.size(), 2u);
    ASSERT_EQ (c.size(), 2u);

    EXPECT_EQ (a[0].vertices.size(), 4u);
    EXPECT_EQ (a[0].indices.size(), 6u);
    // Each 4-vertex slice takes four numbers. Numbering continues through the second focal and
    // into the second look, so the six elements hold 0-3, 4-7 and so on up to 20-23.
    expectIndexRange (a[0], 0, 3);
    expectIndexRange (a[1], 4, 7);
    expectIndexRange (b[0], 8, 11);
    expectIndexRange (b[1], 12, 15);
    expectIndexRange (c[0], 16, 19);
    expectIndexRange (c[1], 20, 23);
    EXPECT_EQ (a[0].uniqueId, 1);
    EXPECT_EQ (a[1].uniqueId, 2);
}

TEST (LookExport, AFocalWithoutWidthOrHeightIsLeftOutAndTakesNoNumbers)
{
    auto model = oneSliceModel();
    const auto slice = test::onStage (*model, { 100, 100, 200, 100 });

    for (auto resolution : { juce::Point<int> (0, 100), juce::Point<int> (200, 0) })
    {
        auto* look = model->addLook (resolution);
        test::addFocal (*look, slice);
    }
    test::addFocal (*model->addLook ({ 200, 100 }), slice);

    auto looks = model->writeLooksTree();
    expectClean (looks, false);

    // The focals of the looks with width 0 or height 0 are left out and take no numbers, so the
    // third look's focal starts at 0.
    EXPECT_EQ (looks.getChild (0).getChildWithName (ids::focals).getNumChildren(), 0);
    EXPECT_EQ (looks.getChild (1).getChildWithName (ids::focals).getNumChildren(), 0);
    // Worked: the width is 200 / 1920 = 0.104167 and the left edge is (1920 - 200) / 2 / 1920 =
    // 0.447917. Height 0 gives a top of 0.5 and a size of 0.
    EXPECT_EQ (looks.getChild (1)[ids::sampleUvs].toString(), "0.447917 0.5 0.104167 0");

    auto written = verticesOf (focalTree (looks, 2, 0));
    ASSERT_EQ (written.size(), 1u);
    expectIndexRange (written[0], 0, 3);
}

TEST (LookExport, PerspectiveOnTheSliceSamplesTheWholeFocalAndMirrorsTurnIt)
{
    struct Case { int flip; double topLeftU, topLeftV; };
    // Flip 0 puts the first vertex at texture (0, 1). Flip 1 turns u over, flip 2 turns v over,
    // and flip 3 turns over both.
    const Case cases[] = { { 0, 0, 1 }, { 1, 1, 1 }, { 2, 0, 0 }, { 3, 1, 0 } };

    for (auto c : cases)
    {
        auto model = oneSliceModel();
        test::addFocal (*model->addLook ({ 200, 100 }), test::onStage (*model, { 100, 100, 200, 100 }), 0, c.flip);

        auto looks = model->writeLooksTree();
        expectClean (looks);

        auto written = verticesOf (focalTree (looks, 0, 0));
        ASSERT_EQ (written.size(), 1u) << "flip " << c.flip;
        ASSERT_EQ (written[0].vertices.size(), 4u);

        auto& v = written[0].vertices;
        // Input points (100, 100) and (300, 200) of the 1920 x 1080 composition.
        EXPECT_NEAR (v[0].x, 100.0 / 1920 * 2 - 1, 1e-6);
        EXPECT_NEAR (v[0].y, -(100.0 / 1080 * 2 - 1), 1e-6);
        EXPECT_NEAR (v[2].x, 300.0 / 1920 * 2 - 1, 1e-6);

        EXPECT_NEAR (v[0].u, c.topLeftU, 1e-6) << "flip " << c.flip;
        EXPECT_NEAR (v[0].v, c.topLeftV, 1e-6) << "flip " << c.flip;
        EXPECT_NEAR (v[2].u, 1 - c.topLeftU, 1e-6) << "flip " << c.flip;
        EXPECT_NEAR (v[2].v, 1 - c.topLeftV, 1e-6) << "flip " << c.flip;
    }
}

// "Perspective" samples each slice where it lies in the focal, to float
// precision: slices of fractional size and position, side by side in a
// focal over the whole composition at its resolution, are sampled at their
// own composition pixels (whole-pixel buttons put them up to a pixel off,
// a seam between neighbours).
TEST (LookExport, PerspectiveSamplesEverySliceWhereItLiesInTheFocal)
{
    auto masked = test::rectangleSlice (4, "masked", { 900.5f, 600.25f, 300.0f, 200.0f });
    masked.mask = test::pointList ({ { 910.7f, 610.3f }, { 1190.1f, 640.9f }, { 1050.55f, 790.45f } });

    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { test::rectangleSlice (1, "a", { 100.3f, 50.7f, 200.25f, 100.5f }),
                                                                         test::rectangleSlice (2, "b", { 300.55f, 50.7f, 239.99f, 641.997f }),
                                                                         test::rectangleSlice (3, "c", { 540.45f, 50.1f, 0.9f, 10.6f }),
                                                                         masked }) });
    test::addFocal (*model->addLook ({ 1920, 1080 }), test::onStage (*model, { 0, 0, 1920, 1080 }));

    auto looks = model->writeLooksTree();
    expectClean (looks);
    const auto written = verticesOf (focalTree (looks, 0, 0));
    ASSERT_EQ (written.size(), 4u);

    for (const auto& slice : written)
    {
        // Finds the slice with the same id on the model's first screen. Ids are unique in this
        // test.
        const auto* arenaSlice = [&]() -> ArenaSlice*
        {
            for (auto* s : model->screens[0]->slices)
                if (s->uniqueId == slice.uniqueId)
                    return s;
            return nullptr;
        }();

        ASSERT_NE (arenaSlice, nullptr);
        // One vertex is expected per input point of the slice, whatever its shape.
        ASSERT_EQ (slice.vertices.size(), (size_t) arenaSlice->inputPoints.size());

        // As near as the imported placement keeps them: its text has six
        // significant digits, a twentieth of a unit this far out on the
        // stage.
        for (size_t k = 0; k < slice.vertices.size(); ++k)
        {
            const auto point = arenaSlice->inputPoints[(int) k];
            // v grows upward, so (1 - v) * 1080 recovers the composition y, and u * 1920 gives the
            // x.
            EXPECT_NEAR (slice.vertices[k].u * 1920.0, point.x, 0.06) << "slice " << slice.uniqueId << " point " << k;
            EXPECT_NEAR ((1.0 - slice.vertices[k].v) * 1080.0, point.y, 0.06) << "slice " << slice.uniqueId << " point " << k;
        }
    }
}

TEST (LookExport, DuplicateShowsTheWholeSliceCentredInTheFocal)
{
    // A 100 x 100 focal covering a 200 x 100 slice: scale 0.5, v from 0.25
    // to 0.75 before the turn-over.
    auto model = oneSliceModel();
    // Distribution 1 and flip 2 are the "Duplicate" mode and the turn-over named in the comment
    // above.
    test::addFocal (*model->addLook ({ 100, 100 }), test::onStage (*model, { 100, 100, 200, 100 }), 1, 2);

    auto looks = model->writeLooksTree();
    expectClean (looks);

    auto written = verticesOf (focalTree (looks, 0, 0));
    ASSERT_EQ (written.size(), 1u);
    auto& v = written[0].vertices;
    ASSERT_EQ (v.size(), 4u);
    // u spans the whole width because the slice's width of 200, scaled by 0.5, fills the 100-wide
    // focal exactly.
    EXPECT_NEAR (v[0].u, 0.0, 1e-6);  EXPECT_NEAR (v[0].v, 0.25, 1e-6);
    EXPECT_NEAR (v[2].u, 1.0, 1e-6);  EXPECT_NEAR (v[2].v, 0.75, 1e-6);
}

TEST (LookExport, CompositionCornersGiveTheEdgesOfTheNormalisedRange)
{
    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (1, { test::rectangleSlice (3, "all", { 0, 0, 1920, 1080 }) }) });
    test::addFocal (*model->addLook ({ 1920, 1080 }), test::onStage (*model, { 0, 0, 1920, 1080 }));

    auto looks = model->writeLooksTree();
    auto v = verticesOf (focalTree (looks, 0, 0))[0].vertices;
    ASSERT_EQ (v.size(), 4u);
    // Worked: (0, 0) maps to exactly (-1, 1), and (1920, 1080) maps to exactly (1, -1).
    EXPECT_DOUBLE_EQ (v[0].x, -1.0); EXPECT_DOUBLE_EQ (v[0].y, 1.0);
    EXPECT_DOUBLE_EQ (v[2].x, 1.0);  EXPECT_DOUBLE_EQ (v[2].y, -1.0);
}

TEST (LookExport, SharedListsEachSliceOncePerOtherFocalThatHasItActive)
{
    auto model = oneSliceModel();
    const auto slice = test::onStage (*model, { 100, 100, 200, 100 });
    auto* look = model->addLook ({ 200, 100 });
    for (int i = 0; i < 4; ++i)
        test::addFocal (*look, slice);

    // The fourth focal excludes the slice: it writes no vertices for it and
    // shares nothing, and the others do not count it.
    look->focals[3]->setExcluded (7, true);

    auto looks = model->writeLooksTree();
    expectClean (looks);

    // Of the four focals over slice 7, the fourth excludes it, so three hold it. Each of those
    // lists the other two, so 7 appears twice.
    for (int f = 0; f < 3; ++f)
    {
        EXPECT_EQ (sharedOf (focalTree (looks, 0, f)), (std::vector<juce::int64> { 7, 7 })) << "focal " << f;
        EXPECT_EQ (verticesOf (focalTree (looks, 0, f)).size(), 1u);
    }

    EXPECT_TRUE (sharedOf (focalTree (looks, 0, 3)).empty());
    EXPECT_TRUE (verticesOf (focalTree (looks, 0, 3)).empty());
}

TEST (LookExport, SharedAgreesWithTheCoverageWrittenBesideIt)
{
    // The second focal is moved off the slice after the last export: the
    // first focal must not list it as sharing on the strength of the old
    // coverage.
    auto model = oneSliceModel();
    const auto slice = test::onStage (*model, { 100, 100, 200, 100 });
    auto* look = model->addLook ({ 200, 100 });
    test::addFocal (*look, slice);
    auto& second = test::addFocal (*look, slice);
    // This first export records coverage. The second export must reflect the move below, not judge
    // from what the first one recorded.
    model->writeLooksTree();

    // Shifting by 5000 puts the second focal far past the 1920-wide composition and off the slice.
    second.getStageItem()->fitOutlineInto (slice.translated (5000, 0));
    auto looks = model->writeLooksTree();

    EXPECT_TRUE (sharedOf (focalTree (looks, 0, 0)).empty());
    EXPECT_TRUE (verticesOf (focalTree (looks, 0, 1)).empty());
}

TEST (LookExport, ZeroSizesAndDegenerateSlicesStayFiniteAndNumbered)
{
    // A composition of no size, a slice folded onto a line in "Duplicate"
    // mode, a slice of two points and one of a single point.
    auto degenerate = test::rectangleSlice (2, "line", { 100, 100, 200, 0 });
    // The two-point and one-point slices replace the rectangle's input points with shorter lists.
    auto twoPoints = test::rectangleSlice (3, "two", {});
    twoPoints.inputRect = test::pointList ({ { 10, 10 }, { 400, 300 } });
    auto onePoint = test::rectangleSlice (4, "one", {});
    onePoint.inputRect = test::pointList ({ { 50, 50 } });

    auto model = test::modelWith ({ 1920, 1080 },
        { test::screenOf (1, { test::rectangleSlice (1, "s", { 0, 0, 400, 300 }), degenerate, twoPoints, onePoint }) });
    const auto around = test::onStage (*model, { -10, -10, 420, 320 });
    // The composition size is zeroed after the stage area is worked out, so the export runs with a
    // zero-sized composition.
    model->compositionSize = {};

    // Every distribution meets both a sized look and a 0 x 0 look.
    for (int distribution : { 0, 1, 2 })
        for (auto* look : { model->addLook ({ 400, 300 }), model->addLook ({ 0, 0 }) })
            test::addFocal (*look, around, distribution, 0, 1);

    auto looks = model->writeLooksTree();
    auto check = test::checkLooksTree (looks, false);
    EXPECT_TRUE (check.problems.isEmpty()) << check.problems.joinIntoString ("\n");
    EXPECT_GT (check.vertexCount, 0);

    // A one-point slice may still appear as an element, but never with vertices or indices.
    for (auto look : looks)
        for (auto focal : look.getChildWithName (ids::focals))
            for (auto& written : verticesOf (focal))
                if (written.uniqueId == 4)
                    EXPECT_TRUE (written.vertices.empty() && written.indices.empty());
}

TEST (LookExport, RandomPlacementsKeepTheNumberingRule)
{
    // A fixed seed makes every run repeat the same placements.
    juce::Random random (20261210);
    int verticesWritten = 0;

    for (int round = 0; round < 12; ++round)
    {
        juce::Array<ScreenInfo> screens;
        juce::int64 nextId = 1;

        for (int s = 0; s < 2; ++s)
        {
            std::vector<SliceInfo> slices;
            for (int i = 0; i < 6; ++i)
            {
                auto area = juce::Rectangle<float> (random.nextFloat() * 1600, random.nextFloat() * 900,
                                                    10 + random.nextFloat() * 400, 10 + random.nextFloat() * 300);
                auto slice = test::rectangleSlice (nextId++, "slice " + juce::String (i), area);
                // About half of the slices get an orientation of up to 3.0.
                slice.inputOrientation = random.nextBool() ? random.nextFloat() * 3.0f : 0.0f;

                // Some slices with a mask (which may cross itself) or a
                // ring that repeats its first point.
                if (random.nextInt (3) == 0)
                {
                    const auto centre = area.getCentre();
                    // Masks have 3 to 9 points at a radius of 5 to 155 around the centre, so they
                    // may reach past the rectangle and cross themselves.
                    const int n = 3 + random.nextInt (7);
                    for (int k = 0; k < n; ++k)
                    {
                        const auto angle = random.nextFloat() * juce::MathConstants<float>::twoPi;
                        const auto radius = 5 + random.nextFloat() * 150;
                        slice.mask.add (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * radius);
                    }
                    if (random.nextBool())
                        slice.mask.add (slice.mask.getFirst());
                }
                slices.push_back (slice);
            }
            screens.add (test::screenOf (s + 1, slices));
        }

        const juce::Point<int> sizes[] = { { 1920, 1080 }, { 1280, 720 }, { 0, 0 } };
        auto model = test::modelWith (sizes[random.nextInt (3)], screens);

        for (int l = 0; l < 3; ++l)
        {
            // About a third of the looks get width 0; heights run from 1 to 2000.
            auto* look = model->addLook ({ random.nextInt (3) == 0 ? 0 : 1 + random.nextInt (2000), 1 + random.nextInt (2000) });
            for (int f = 0; f < 3; ++f)
            {
                auto area = test::onStage (*model, { random.nextFloat() * 1600 - 100, random.nextFloat() * 900 - 100,
                                                     50 + random.nextFloat() * 800, 50 + random.nextFloat() * 600 });
                auto& focal = test::addFocal (*look, area, random.nextInt (3), random.nextInt (5), random.nextInt (2));
                // Worked: after 12 slices nextId is 13, so the excluded id runs from 1 to 13, and
                // 13 matches no slice.
                if (random.nextInt (4) == 0)
                    focal.setExcluded (1 + random.nextInt ((int) nextId), true);
            }
        }

        auto looks = model->writeLooksTree();
        auto check = test::checkLooksTree (looks, false);
        EXPECT_TRUE (check.problems.isEmpty()) << "round " << round << "\n" << check.problems.joinIntoString ("\n");
        verticesWritten += check.vertexCount;

        // One vertex per input point of the slice the element stands for.
        std::map<juce::int64, int> pointCounts;
        // Ids are unique within a round because nextId runs across both screens, so one count per
        // id is enough.
        for (auto* screen : model->screens)
            for (auto* slice : screen->slices)
                pointCounts[slice->uniqueId] = slice->inputPoints.size();

        // Elements without vertices are skipped; any element with vertices must have one per input
        // point.
        for (auto look : looks)
            for (auto focal : look.getChildWithName (ids::focals))
                for (auto& written : verticesOf (focal))
                    if (! written.vertices.empty())
                        EXPECT_EQ ((int) written.vertices.size(), pointCounts[written.uniqueId]);
    }

    // The placements do cover slices.
    EXPECT_GT (verticesWritten, 100);
}

TEST (LookExport, SlicesSharingAnIdEachSampleTheirOwnShape)
{
    // A document without ids gives every slice the id 0: each "vertices"
    // still takes its texture coordinates from its own slice's button.
    auto model = test::modelWith ({ 1920, 1080 },
        { test::screenOf (1, { test::rectangleSlice (0, "left", { 0, 0, 100, 100 }), test::rectangleSlice (0, "right", { 100, 0, 100, 100 }) }) });
    test::addFocal (*model->addLook ({ 200, 100 }), test::onStage (*model, { 0, 0, 200, 100 }));

    auto looks = model->writeLooksTree();
    expectClean (looks);

    auto written = verticesOf (focalTree (looks, 0, 0));
    // The two slices with id 0 still get one element each.
    ASSERT_EQ (written.size(), 2u);
    ASSERT_EQ (written[0].vertices.size(), 4u);
    ASSERT_EQ (written[1].vertices.size(), 4u);
    // Worked: the focal spans 0..200, so the left slice samples u from 0 to 0.5 and the right one
    // from 0.5 to 1, each from its own position.
    EXPECT_NEAR (written[0].vertices[0].u, 0.0, 1e-6);
    EXPECT_NEAR (written[0].vertices[1].u, 0.5, 1e-6);
    EXPECT_NEAR (written[1].vertices[0].u, 0.5, 1e-6);
    EXPECT_NEAR (written[1].vertices[1].u, 1.0, 1e-6);
}
