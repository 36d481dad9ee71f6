/*
 * Checks SnapTargets. snap takes a point and returns how far it lies from the alignment,
 * even-spacing or mirror target it is drawn to, and refills the x and y guide lists with the lines
 * to show. rebuild gathers those targets from a list of items and the current selection. The first
 * test drives snap through a table of hand-set targets. The second checks what rebuild collects,
 * that it follows a changed outline, and that it drops everything once nothing is left. The third
 * checks that rebuilding one set of targets again and again agrees with a new set each time.
 */
#include "stage/SnapTargets.h"

#include "stage/StageItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace corvadine;
using corvadine::test::corners;

namespace
{
using P = juce::Point<float>;

// This is the same point as the anchor placed at 50000, 5000 in the rebuild tests, and as the
// stage centre each case gives.
const P stageCentre { 50000.0f, 5000.0f };

// points are the targets for alignment. itemCentres are the centres used for even spacing and
// mirroring. centre is the stage centre. The expected guides are the coordinates at which guide
// lines are drawn.
struct SnapCase
{
    std::string name;
    std::vector<P> points;
    std::vector<P> itemCentres;
    juce::Point<int> centre;
    P p;
    P expectedOffset;
    std::vector<float> expectedXGuides;
    std::vector<float> expectedYGuides;
};

// Copies a juce::Array into a std::vector so that gtest can compare it with a case's expected
// guides and print it.
std::vector<float> toVector (const juce::Array<float>& a)
{
    return { a.begin(), a.end() };
}

TEST (SnapTargets, SnapsByAlignmentEvenSpacingAndSymmetryWithTheirTieAndLimitRules)
{
    const juce::Point<int> c { 50000, 5000 };

    // Each expected offset is the point less the target it snaps to. The first two cases fix the
    // reach at 24 units, inclusive. For even spacing about the centre 1000 from the target 1500,
    // the target is 1000 − 500 = 500, and 510 − 500 = 10. The two tie-break cases pick the centre
    // by its distance from 20000: 10.7 against 10.3 keeps the earlier centre, giving 20000 − (2 ·
    // 20010.7 − 20030) = 8.6. A later centre at 9.9 gives 10.2.
    const std::vector<SnapCase> cases {
        { "24.0 from the stage centre snaps", { stageCentre }, { stageCentre }, c,
          { 50024.0f, 300.0f }, { 24.0f, 0.0f }, { 50000.0f }, {} },
        { "24.01 from the stage centre does not", { stageCentre }, { stageCentre }, c,
          { 50024.01f, 300.0f }, { 0.0f, 0.0f }, {}, {} },
        { "horizontal guide at the stage centre", { stageCentre }, { stageCentre }, c,
          { 10.0f, 4976.0f }, { 0.0f, -24.0f }, {}, { 5000.0f } },
        { "the later of two equally near points wins on x", { { 100, 0 }, { 148, 0 } }, {}, {},
          { 124.0f, 7000.0f }, { -24.0f, 0.0f }, { 148.0f }, {} },
        { "the later of two equally near points wins on y", { { 0, 1000 }, { 0, 1020 } }, {}, {},
          { 7000.0f, 1010.0f }, { 0.0f, -10.0f }, {}, { 1020.0f } },
        { "exactly aligned gives no guide, and even spacing may still move it",
          { stageCentre, { 100, 0 }, { 99910, 0 } }, { stageCentre }, c,
          { 100.0f, 7777.0f }, { 10.0f, 0.0f }, { 99910.0f, 50000.0f }, {} },
        { "even spacing about the nearest centre", { stageCentre, { 1500, 9000 } },
          { stageCentre, { 1000, 300 } }, c,
          { 510.0f, 7000.0f }, { 10.0f, 0.0f }, { 1500.0f, 1000.0f }, {} },
        { "mirror about the vertical centre line", { stageCentre, { 40000, 9000 } },
          { stageCentre, { 61000, 7000 } }, c,
          { 60010.0f, 7000.0f }, { 10.0f, 0.0f }, { 40000.0f }, {} },
        { "no mirror in y", { stageCentre, { 12345, 4000 } }, { stageCentre, { 33000, 6000 } }, c,
          { 33333.0f, 6010.0f }, { 0.0f, 0.0f }, {}, {} },
        { "no mirror once alignment found an x guide", { stageCentre, { 40000, 9000 }, { 60020, 9000 } },
          { stageCentre, { 61000, 7000 } }, c,
          { 60010.0f, 7000.0f }, { -10.0f, 0.0f }, { 60020.0f }, {} },
        { "an earlier centre at 10.7 stays against a later one at 10.3", { stageCentre, { 20030, 9999 } },
          { stageCentre, { 20010.7f, 2000 }, { 19989.7f, 2000 } }, c,
          { 20000.0f, 2000.0f }, { 8.6f, 0.0f }, { 20030.0f, 20010.7f }, {} },
        { "a later centre at 9.9 takes over", { stageCentre, { 20030, 9999 } },
          { stageCentre, { 20010.7f, 2000 }, { 19989.7f, 2000 }, { 20009.9f, 2000 } }, c,
          { 20000.0f, 2000.0f }, { 10.2f, 0.0f }, { 20030.0f, 20009.9f }, {} },
        { "beyond every centre's limit even spacing mirrors about the origin", { stageCentre, { 60010, 9999 } },
          { stageCentre }, c,
          { -60000.0f, 0.0f }, { 10.0f, 0.0f }, { 60010.0f, 0.0f }, {} },
        { "no targets, no snap", {}, {}, {}, { 50000.0f, 5000.0f }, { 0.0f, 0.0f }, {}, {} },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        SnapTargets targets;
        targets.points.addArray (k.points.data(), (int) k.points.size());
        targets.itemCentres.addArray (k.itemCentres.data(), (int) k.itemCentres.size());
        targets.centre = k.centre;

        // The guide lists start with values that no case expects, so the comparisons below show
        // that snap replaces the lists rather than adding to them.
        juce::Array<float> xGuides { 1.0f, 2.0f }, yGuides { 3.0f };
        const auto o = targets.snap (k.p, xGuides, yGuides);

        // A tolerance of 0.01 allows for float results such as 8.6 and 10.2.
        EXPECT_NEAR (o.x, k.expectedOffset.x, 0.01f);
        EXPECT_NEAR (o.y, k.expectedOffset.y, 0.01f);
        EXPECT_EQ (toVector (xGuides), k.expectedXGuides);
        EXPECT_EQ (toVector (yGuides), k.expectedYGuides);
    }
}

// A visible item whose w by h outline sits at its own origin and is moved to x, y by its placement
// alone.
struct Item final : StageItem
{
    Item (float x, float y, float w, float h)
    {
        setOutline (corners ({ w, h }), 0.0f);
        setPlacement (juce::AffineTransform::translation (x, y));
        hidden = false;
    }
};

TEST (SnapTargets, RebuildTakesTheAnchorCentreThenVerticesAndCentresOfTheOtherTargets)
{
    StageItem anchor;
    // A zero-size item at the stage centre. Its centre is the first point and the first centre
    // rebuild is expected to give.
    anchor.setBounds (50000, 5000, 0, 0);
    anchor.hidden = false;

    Item plain (1000, 2000, 100, 50);
    Item locked (3000, 4000, 20, 10);
    locked.locked = true;
    Item hidden (7000, 7000, 10, 10);
    hidden.hidden = true;
    Item selected (8000, 8000, 10, 10);

    SnapTargets targets;
    // The hidden and the selected items drop out and the locked one stays. The rest keep the order
    // in which they were passed.
    targets.rebuild ({ &anchor, &plain, &hidden, &selected, &locked }, { &selected });

    EXPECT_EQ (targets.items, (juce::Array<TransformableComponent*> { &anchor, &plain, &locked }));
    EXPECT_EQ (targets.centre, juce::Point<int> (50000, 5000));

    // Each item gives its four placed vertices followed by its centre. The zero-size anchor gives
    // its centre alone.
    const juce::Array<P> expected { stageCentre,
                                    { 1000, 2000 }, { 1100, 2000 }, { 1100, 2050 }, { 1000, 2050 }, { 1050, 2025 },
                                    { 3000, 4000 }, { 3020, 4000 }, { 3020, 4010 }, { 3000, 4010 }, { 3010, 4005 } };
    EXPECT_EQ (targets.points, expected);
    EXPECT_EQ (targets.itemCentres, (juce::Array<P> { stageCentre, { 1050, 2025 }, { 3010, 4005 } }));

    // A new outline in the same box, with the same placement and bounds,
    // gives its own points at the next rebuild.
    plain.setOutline (juce::Array<juce::Point<float>> (juce::Point<float> (0.0f, 0.0f), juce::Point<float> (100.0f, 0.0f), juce::Point<float> (0.0f, 50.0f)), 0.0f);
    plain.setPlacement (juce::AffineTransform::translation (1000, 2000));
    // The bounds stay local at 0, 0 because the translation lives in the placement, not in the
    // bounds.
    ASSERT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    targets.rebuild ({ &anchor, &plain, &hidden, &selected, &locked }, { &selected });
    // The triangle gives three vertices. The centre stays at 1050, 2025, the middle of the same
    // box.
    EXPECT_EQ (targets.points, (juce::Array<P> { stageCentre, { 1000, 2000 }, { 1100, 2000 }, { 1000, 2050 }, { 1050, 2025 },
                                                 { 3000, 4000 }, { 3020, 4000 }, { 3020, 4010 }, { 3000, 4010 }, { 3010, 4005 } }));

    // A hidden or selected item under the point gives nothing to snap to.
    juce::Array<float> xGuides, yGuides;
    // The point is 3 units from the hidden item's centre and within reach of the selected item's
    // points, yet neither pulls it.
    EXPECT_EQ (targets.snap ({ 7005.0f + 3.0f, 7005.0f + 3.0f }, xGuides, yGuides), P());

    // Once nothing is left, nothing stale is either.
    targets.rebuild ({ &hidden }, {});
    EXPECT_TRUE (targets.points.isEmpty());
    // The anchor was not passed this time, so a point 1 unit from the stage centre no longer
    // snaps.
    EXPECT_EQ (targets.snap ({ 50001.0f, 5001.0f }, xGuides, yGuides), P());
}
} // namespace

// Targets rebuilt for one selection after another, some items moved on the
// way, are those a new set of targets works out for the last of them.
TEST (SnapTargets, RebuildsForChangingSelectionsAgreeWithAFreshStart)
{
    // An anchor at the stage centre, as in the earlier test.
    StageItem anchor;
    anchor.setBounds (50000, 5000, 0, 0);
    anchor.hidden = false;

    std::vector<std::unique_ptr<Item>> owned;
    juce::Array<StageItem*> all { &anchor };

    for (int i = 0; i < 12; ++i)
    {
        // Widths and heights differ from item to item, and the positions repeat in y every five
        // items, so several items share alignment lines.
        owned.push_back (std::make_unique<Item> (1000.0f + 300.0f * (float) i, 2000.0f + 40.0f * (float) (i % 5), 50.0f + (float) i, 30.0f));
        all.add (owned.back().get());
    }

    const std::vector<juce::Array<StageItem*>> selections {
        {}, { all[3], all[4], all[5] }, { all[1] }, { all[3], all[4], all[5] }, { all[7], all[8], all[9], all[10] }, {}
    };

    // This one set of targets is rebuilt for every round, while a new set is made each time to
    // compare against.
    SnapTargets kept;

    for (size_t round = 0; round < selections.size(); ++round)
    {
        SCOPED_TRACE (round);

        // all[4] is moved in the round where it is selected. In the next round it is unselected,
        // and its targets must come from its new place.
        if (round == 3)
            all[4]->setPlacement (juce::AffineTransform::translation (9000.0f, 9000.0f));

        kept.rebuild (all, selections[round]);
        SnapTargets fresh;
        fresh.rebuild (all, selections[round]);

        EXPECT_EQ (kept.items, fresh.items);
        EXPECT_EQ (kept.points, fresh.points);
        EXPECT_EQ (kept.itemCentres, fresh.itemCentres);
        EXPECT_EQ (kept.centre, fresh.centre);
    }
}
