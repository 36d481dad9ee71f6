/*
 * Checks StageComponent, the stage that holds slices, focal items, a guide image used as the
 * background and a centre anchor. It covers how the stage stacks them as children, how the band
 * selects, and how presses, drags and arrow keys pass through its transformer manager and are
 * reported back. It also covers file drops, and how items leave the stage by removal, deletion,
 * being taken off or being adopted ahead, including when the stage is destroyed first. The Stage
 * fixture owns one stage and the items added to it, and deletes the items in TearDown while the
 * stage is still alive. StageInWindow shows the stage in a desktop window for the tests on focus
 * and clicks.
 */
#include "stage/StageComponent.h"

#include "stage/FocalStageItem.h"
#include "stage/ImageStageItem.h"
#include "stage/SliceStageItem.h"
#include "support/stage/StageItems.h"
#include "support/TestSupport.h"
#include "widgets/SvgButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace corvadine;
using corvadine::test::corners;
using corvadine::test::mouseDragEventAt;
using corvadine::test::mouseEventAt;
using corvadine::test::placedBounds;

namespace
{
using P = juce::Point<float>;

// The outline is the rectangle's corners with no turn. hidden is cleared so that the item shows
// once it is added.
template <typename ItemType = SliceStageItem>
std::unique_ptr<ItemType> makeItem (juce::Rectangle<float> r, const juce::String& name = {})
{
    auto item = std::make_unique<ItemType>();
    item->setOutline (corners (r), 0.0f);
    item->setName (name);
    item->hidden = false;
    return item;
}

struct Stage : testing::Test
{
    // The press test sets the global current modifiers to Ctrl, and clearing them here keeps that
    // from reaching later tests.
    ~Stage() override { juce::ModifierKeys::currentModifiers = {}; }

    // The fixture keeps ownership of the item while the stage only lists it, so the owned items
    // must go before the stage does.
    template <typename ItemType = SliceStageItem>
    ItemType& add (juce::Rectangle<float> r, const juce::String& name = {})
    {
        auto item = makeItem<ItemType> (r, name);
        auto& ref = *item;
        owned.push_back (std::move (item));
        stage.addSlice (&ref);
        return ref;
    }

    // A reference to the manager's live selection list, so checks made after each action see its
    // current contents.
    juce::Array<StageItem*>& selection() { return stage.transformerManager->selection; }

    // A press on the empty stage, dragged to a second point and released.
    void band (P press, P release)
    {
        // No mouseUp follows, so the lasso is still shown afterwards for the caller to check.
        // Callers release it themselves.
        stage.mouseDown (mouseEventAt (stage, press));
        stage.mouseDrag (mouseDragEventAt (stage, press, release));
    }

    // Items are deleted before the stage unless a test says otherwise.
    std::unique_ptr<StageComponent> stagePtr = std::make_unique<StageComponent>();
    // This is declared after stagePtr, so it is initialised after the stage exists and can refer
    // to it.
    StageComponent& stage = *stagePtr;
    std::vector<std::unique_ptr<StageItem>> owned;

    // TearDown runs before the members are destroyed, so every owned item is deleted while the
    // stage is still alive.
    void TearDown() override { owned.clear(); }
};

TEST_F (Stage, StartsAndClearsToTheCentreAnchorAlone)
{
    const auto check = [this]
    {
        // A new or cleared stage lists the centre anchor alone, a zero-size item at 50000, 5000,
        // the middle of the 100000 by 10000 stage.
        EXPECT_EQ (stage.items, juce::Array<StageItem*> { &stage.centreAnchor });
        EXPECT_EQ (stage.centreAnchor.getBounds(), juce::Rectangle<int> (50000, 5000, 0, 0));
        EXPECT_TRUE (selection().isEmpty());
        EXPECT_EQ (stage.backgroundItem, nullptr);
    };

    EXPECT_EQ (stage.getBounds(), juce::Rectangle<int> (0, 0, 100000, 10000));
    // The transformer widget spans the whole stage.
    EXPECT_EQ (stage.transformerManager->widget.getBounds(), stage.getLocalBounds());
    check();

    auto& item = add ({ 1000, 1000, 100, 100 });
    auto& guide = add<ImageStageItem> ({ 0, 0, 500, 500 });
    stage.backgroundItem = &guide;
    stage.transformerManager->selectItem (&item, false);
    // clearStage also deselects the selected item and drops the background pointer.
    stage.clearStage();
    check();
    EXPECT_FALSE (item.selected);
}

TEST_F (Stage, RestackPutsTheGuideBehindLockedItemsBehindUnlockedOnesLargestFirst)
{
    auto& l1 = add ({ 100, 100, 5, 2 }, "L1");
    auto& u1 = add ({ 200, 100, 5, 1 }, "U1");
    auto& u2 = add ({ 300, 100, 10, 5 }, "U2");
    auto& l2 = add ({ 400, 100, 10, 10 }, "L2");
    auto& guide = add<ImageStageItem> ({ 0, 0, 1000, 1000 });
    stage.backgroundItem = &guide;
    l1.locked = l2.locked = true;
    stage.transformerManager->selectItem (&u1, false);

    stage.restack();

    // The areas are L1 10, U1 5, U2 50 and L2 100. The guide goes at the back, then the locked
    // items largest first (L2, L1), then the unlocked U2. The anchor and the lasso come next. The
    // selected U1 sits above them, and the widget is on top.
    const juce::Array<juce::Component*> expected { &guide, &l2, &l1, &u2, &stage.centreAnchor, &stage.lasso,
                                                   &u1, &stage.transformerManager->widget };
    EXPECT_EQ (stage.getChildren(), expected);
}

// The restack moves only what is out of place; its order must be the one
// that sending every item to the back in turn and the selection to the
// front leaves, whatever order the children start in.
TEST_F (Stage, RestackGivesTheOrderOfSendingEachItemToTheBackInTurn)
{
    // Sending items to the back in order of increasing area leaves the largest at the back. Doing
    // the unlocked group first and the locked group second puts every locked item behind every
    // unlocked one. The guide then goes behind them all, and the selection and the widget come to
    // the front.
    const auto stepByStep = [this]
    {
        std::vector<StageItem*> unlocked, locked;

        for (auto* item : stage.items)
            (item->locked ? locked : unlocked).push_back (item);

        for (auto* group : { &unlocked, &locked })
        {
            const auto area = [] (StageItem* item)
            {
                const auto b = item->getTransformedOutline().getBounds();
                return b.getWidth() * b.getHeight();
            };
            // A stable sort keeps items of equal area in their stage.items order, and the restack
            // must break ties the same way.
            std::stable_sort (group->begin(), group->end(), [&] (StageItem* x, StageItem* y) { return area (x) < area (y); });

            for (auto* item : *group)
                item->toBack();
        }

        if (stage.backgroundItem != nullptr)
            stage.backgroundItem->toBack();

        for (auto* item : stage.transformerManager->selection)
            item->toFront (false);

        stage.transformerManager->widget.toFront (false);
    };

    juce::Random random (77);

    for (int run = 0; run < 60; ++run)
    {
        owned.clear();
        stage.clearStage();
        const auto count = random.nextInt (40);

        for (int i = 0; i < count; ++i)
        {
            // Few sizes, so that equal areas are common.
            const auto side = (float) (10 * (1 + random.nextInt (4)));
            // With sides of 10 to 40 in steps of 10 and heights of one or two sides, many items
            // share an area.
            auto& item = add ({ (float) random.nextInt (5000), (float) random.nextInt (5000), side, side * (1 + random.nextInt (2)) });
            item.locked = random.nextInt (3) == 0;

            if (random.nextInt (5) == 0)
                stage.transformerManager->selectItem (&item, true);
        }

        // stage.items[0] is the anchor, so the background is picked from the items added here, 1
        // to count.
        if (count > 0 && random.nextBool())
            stage.backgroundItem = stage.items[1 + random.nextInt (count)];

        // The children shuffled, then both ways run from the same start.
        for (int i = 0; i < stage.getNumChildComponents(); ++i)
            stage.getChildComponent (random.nextInt (stage.getNumChildComponents()))->toBack();

        // The shuffled order is saved so that the step-by-step order and the restack can both
        // start from it.
        const auto start = stage.getChildren();
        stepByStep();
        const auto expected = stage.getChildren();

        // Sending the saved children to the back from last to first leaves the first at the back
        // again, which restores the saved order.
        for (int i = start.size(); --i >= 0;)
            start[i]->toBack();

        ASSERT_EQ (stage.getChildren(), start) << run;
        // The restack starts from the same shuffled order the step-by-step sends started from.
        stage.restack();
        EXPECT_EQ (stage.getChildren(), expected) << "run " << run;

        // Restacking what is stacked moves nothing.
        stage.restack();
        // A second restack of the already stacked children must leave their order as it is.
        EXPECT_EQ (stage.getChildren(), expected) << "run " << run;
    }
}

// Lock buttons clicked while a stacking batch lives leave the stage as the
// same clicks leave it one after the other: locked items sent to the back,
// unlocked ones to the front, some items clicked several times, a send by
// other hands between batches.
TEST_F (Stage, AStackingBatchLeavesTheOrderTheSendsOneByOneLeave)
{
    juce::Random random (2034);

    for (int run = 0; run < 60; ++run)
    {
        owned.clear();
        stage.clearStage();
        // At least one item is added, so the click indices 1 to count below always name an item,
        // never the anchor.
        const auto count = 1 + random.nextInt (40);

        for (int i = 0; i < count; ++i)
        {
            auto& item = add ({ (float) random.nextInt (5000), (float) random.nextInt (5000), 20.0f, 10.0f });

            if (random.nextBool())
                item.setLockedQuietly (true);
        }

        // The clicks: which item, in turn (repeats and back-and-forth too).
        std::vector<int> clicks;

        // There are from 0 to 3 · count − 1 clicks. Repeats are likely, so items are locked and
        // unlocked back and forth.
        for (int i = random.nextInt (3 * count); --i >= 0;)
            clicks.push_back (1 + random.nextInt (count));

        const auto clickAll = [&] (bool batched)
        {
            // An optional, so that the batch can be ended and started again partway through the
            // clicks.
            std::optional<StageComponent::StackingBatch> batch;

            if (batched)
                batch.emplace (stage);

            for (size_t i = 0; i < clicks.size(); ++i)
            {
                // A click on the lock button, as the controller clicks it.
                stage.items[clicks[i]]->lockButton->setToggleState (! stage.items[clicks[i]]->locked, juce::sendNotificationSync);

                // Now and then something else moves an item between two batches.
                if (batched && i % 7 == 6)
                {
                    // Ending the batch first means the outside move below lands between two
                    // batches. The unbatched run makes the same move after the same click.
                    batch.reset();
                    // 1 + i % count stays within the added items and never picks the anchor.
                    stage.items[1 + (int) (i % (size_t) count)]->toFront (false);
                    batch.emplace (stage);
                }
                else if (! batched && i % 7 == 6)
                {
                    stage.items[1 + (int) (i % (size_t) count)]->toFront (false);
                }
            }
        };

        // The starting order and locks are saved so that the batched run can replay the clicks
        // from the same state.
        const auto start = stage.getChildren();
        std::vector<bool> lockedAtStart;

        for (auto* item : stage.items)
            lockedAtStart.push_back (item->locked);

        clickAll (false);
        const auto expected = stage.getChildren();

        // Back to the start: the same order and the same locks.
        for (int i = start.size(); --i >= 0;)
            start[i]->toBack();

        // The locks are set back without going through the lock button, so restoring them adds no
        // sends of its own.
        for (int i = 0; i < stage.items.size(); ++i)
            stage.items[i]->setLockedQuietly (lockedAtStart[(size_t) i]);

        ASSERT_EQ (stage.getChildren(), start) << run;
        clickAll (true);
        EXPECT_EQ (stage.getChildren(), expected) << "run " << run;
    }
}

TEST_F (Stage, TheBandSelectsWhatItCrossesOrEnclosesButNeverFocalsHiddenItemsOrTheAnchor)
{
    auto& small = add ({ 20000, 2000, 100, 100 }, "small");
    add ({ 30000, 1000, 4000, 4000 }, "big");
    auto& locked = add ({ 40000, 2000, 100, 100 }, "locked");
    locked.locked = true;
    add<FocalStageItem> ({ 22000, 2000, 100, 100 }, "focal");
    // Made directly rather than through add, so the fixture does not own it. It is taken off the
    // stage at the end of the test.
    auto hiddenItem = makeItem ({ 24000, 2000, 100, 100 }, "hidden");
    hiddenItem->hidden = true;
    stage.addSlice (hiddenItem.get());
    // Added while hidden, it is listed but stays invisible.
    EXPECT_FALSE (hiddenItem->isVisible());

    struct Case
    {
        std::string name;
        P press, release;
        juce::Array<StageItem*> expected;
    };

    const std::vector<Case> cases {
        { "touching an edge of the outline", { 19900, 1900 }, { 20000, 2050 }, { &small } },
        { "enclosing an item", { 19950, 1950 }, { 20150, 2150 }, { &small } },
        { "dragged up and to the left", { 20150, 2150 }, { 19950, 1950 }, { &small } },
        { "inside a large item", { 31000, 2000 }, { 32000, 3000 }, {} },
        { "over a focal and a hidden item", { 21900, 1900 }, { 24200, 2200 }, {} },
        { "over the centre anchor", { 49900, 4900 }, { 50100, 5100 }, {} },
        { "over a locked slice", { 39950, 1950 }, { 40150, 2150 }, { &locked } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        band (k.press, k.release);
        EXPECT_EQ (selection(), k.expected);
        EXPECT_TRUE (stage.lasso.isVisible());
        // The lasso is the rectangle between the press and the release points, whichever way the
        // drag went.
        EXPECT_EQ (stage.lasso.getBounds(), juce::Rectangle<int> (k.press.toInt(), k.release.toInt()));

        for (auto* item : k.expected)
            EXPECT_TRUE (item->selected);

        stage.mouseUp (mouseDragEventAt (stage, k.press, k.release));
        EXPECT_FALSE (stage.lasso.isVisible());
    }

    // A press without a drag clears the selection all the same.
    stage.transformerManager->selectItem (&small, false);
    // A press and a release on the empty stage with no drag between them still clear the
    // selection.
    stage.mouseDown (mouseEventAt (stage, { 10, 10 }));
    stage.mouseUp (mouseEventAt (stage, { 10, 10 }));
    EXPECT_TRUE (selection().isEmpty());
    EXPECT_FALSE (small.selected);

    // A press on a locked guide image starts the band as on the empty stage.
    auto& guide = add<ImageStageItem> ({ 19000, 1000, 3000, 3000 });
    guide.locked = true;
    stage.backgroundItem = &guide;
    stage.transformerManager->selectItem (&small, false);
    // The points are in the guide's own coordinates. The guide starts at 19000, 1000, so 900 →
    // 19900 and 1150 → 20150, and the band encloses small at 20000 to 20100.
    guide.mouseDown (mouseEventAt (guide, { 900, 900 }));
    EXPECT_TRUE (selection().isEmpty());
    EXPECT_TRUE (stage.lasso.isVisible());
    guide.mouseDrag (mouseDragEventAt (guide, { 900, 900 }, { 1150, 1150 }));
    EXPECT_EQ (stage.lasso.getBounds(), juce::Rectangle<int> (19900, 1900, 250, 250));
    EXPECT_EQ (selection(), juce::Array<StageItem*> { &small });
    guide.mouseUp (mouseDragEventAt (guide, { 900, 900 }, { 1150, 1150 }));
    EXPECT_FALSE (stage.lasso.isVisible());

    // Taken off the stage before its local owner deletes it at the end of the test.
    stage.removeSlice (hiddenItem.get());
}

// The band's rule on outlines placed anew for every item (an outline that
// crosses an edge, or whose rounded box lies within the band), against what
// the stage selects, which looks at most items' boxes alone: random items
// turned, scaled and stretched, random bands small and large.
TEST_F (Stage, TheBandTakesWhatItsRuleOnEveryPlacedOutlineTakes)
{
    juce::Random random (1931);

    for (int run = 0; run < 40; ++run)
    {
        owned.clear();
        stage.clearStage();

        for (int i = 0; i < 60; ++i)
        {
            // Sixty items land in a box of about 10000 by 2000 around the stage centre, so random
            // bands often meet several of them.
            auto& item = add ({ 45000.0f + (float) random.nextInt (10000), 4000.0f + (float) random.nextInt (2000),
                                5.0f + (float) random.nextInt (800), 5.0f + (float) random.nextInt (400) });
            const auto centre = placedBounds (item).getCentre();
            const auto scale = 0.2f + 6.0f * random.nextFloat();
            // Each item is scaled by 0.2 to 6.2 about its centre, its height stretched by a
            // further 0.5 to 1.5, and then turned about the same centre.
            item.setPlacement (item.getTransform()
                                   .scaled (scale, scale * (0.5f + random.nextFloat()), centre.x, centre.y)
                                   .rotated (random.nextFloat() * 6.3f, centre.x, centre.y));
        }

        const P press (44000.0f + (float) random.nextInt (12000), 3500.0f + (float) random.nextInt (3000));
        // The release lies up to 3000 units either side of the press in x and up to 1000 in y, so
        // both small and large bands and every drag direction occur.
        const P release (press.x + (float) random.nextInt (6000) - 3000.0f, press.y + (float) random.nextInt (2000) - 1000.0f);
        band (press, release);

        const auto area = stage.lasso.getBounds().toFloat();
        const juce::Line<float> edges[] { { area.getTopLeft(), area.getTopRight() }, { area.getTopRight(), area.getBottomRight() },
                                          { area.getBottomRight(), area.getBottomLeft() }, { area.getBottomLeft(), area.getTopLeft() } };
        juce::Array<StageItem*> expected;

        for (auto* item : stage.items)
        {
            if (item == &stage.centreAnchor)
                continue;

            // The outline as it stands on the stage: the item's outline under its own transform.
            const auto placed = [item] { auto p = item->outline; p.applyTransform (item->getTransform()); return p; }();
            // An item counts as crossed when any lasso edge meets its placed outline within a
            // tolerance of 1.
            const auto crossed = std::any_of (std::begin (edges), std::end (edges),
                                              [&] (const juce::Line<float>& edge) { return placed.intersectsLine (edge, 1.0f); });

            // Otherwise the item is taken when its placed box, rounded to whole units, lies inside
            // the lasso.
            if (crossed || stage.lasso.getBounds().contains (placed.getBounds().toNearestInt()))
                expected.add (item);
        }

        EXPECT_EQ (selection(), expected) << "run " << run;
    }
}

TEST_F (Stage, PressesOnItemsSelectAndDragTheSelectionAndReportIt)
{
    auto& a = add ({ 20000, 2000, 100, 100 }, "a");
    auto& b = add ({ 21000, 2000, 100, 100 }, "b");
    juce::Array<StageItem*> clicked, lastTransformed;
    int transformedCalls = 0, changes = 0;
    stage.onItemClicked = [&] (StageItem* item) { clicked.add (item); };
    stage.onItemsTransformed = [&] (juce::Array<StageItem*> s) { lastTransformed = s; ++transformedCalls; };
    stage.onStageChanged = [&] { ++changes; };
    // Ctrl is held throughout through the global current modifiers, which the fixture's destructor
    // clears.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::ctrlModifier;

    a.mouseDown (mouseEventAt (a, { 50, 50 }));
    // With Shift, the press adds b to the selection instead of replacing it.
    b.mouseDown (mouseEventAt (b, { 50, 50 }, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (selection(), (juce::Array<StageItem*> { &a, &b }));
    EXPECT_EQ (clicked, (juce::Array<StageItem*> { &a, &b }));

    // A press without Shift on a selected item keeps the whole selection,
    // and the drag moves all of it.
    a.mouseDown (mouseEventAt (a, { 50, 50 }));
    // A drag of 100 by 30 moves both selected items by 100 by 30.
    a.mouseDrag (mouseDragEventAt (a, { 50, 50 }, { 150, 80 }));
    EXPECT_EQ (placedBounds (a).getTopLeft(), P (20100, 2030));
    EXPECT_EQ (placedBounds (b).getTopLeft(), P (21100, 2030));
    EXPECT_EQ (lastTransformed, (juce::Array<StageItem*> { &a, &b }));
    // Nothing is reported as a stage change while the drag is under way. The release commits the
    // drag, counts one change and makes the committed transform the current one.
    EXPECT_EQ (changes, 0);
    a.mouseUp (mouseDragEventAt (a, { 50, 50 }, { 150, 80 }));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (a.committedTransform, a.getTransform());

    // Shift-pressing a selected item takes it out; the drag then moves the rest.
    a.mouseDown (mouseEventAt (a, { 50, 50 }, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (selection(), juce::Array<StageItem*> { &b });
    a.mouseDrag (mouseDragEventAt (a, { 50, 50 }, { 60, 50 }));
    a.mouseUp (mouseDragEventAt (a, { 50, 50 }, { 60, 50 }));
    EXPECT_EQ (placedBounds (a).getTopLeft(), P (20100, 2030));
    // Only b moves by 10. a keeps the place the first drag left it in.
    EXPECT_EQ (placedBounds (b).getTopLeft(), P (21110, 2030));
    EXPECT_EQ (changes, 2);

    // Each arrow key is a committed step of its own.
    EXPECT_TRUE (stage.transformerManager->widget.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    // A left arrow key moves b by one unit, from 21110 to 21109.
    EXPECT_EQ (placedBounds (b).getTopLeft(), P (21109, 2030));
    EXPECT_EQ (lastTransformed, juce::Array<StageItem*> { &b });
    EXPECT_EQ (changes, 3);
    // Each drag event and each key makes one transformed report: two drags and one key give 3.
    EXPECT_EQ (transformedCalls, 3);
}

TEST_F (Stage, RemovingAnItemTakesItOutOfTheListAndTheSelection)
{
    auto& a = add ({ 20000, 2000, 100, 100 });
    auto& b = add ({ 21000, 2000, 100, 100 });
    stage.transformerManager->selectItem (&a, false);

    stage.removeSlice (&a);
    EXPECT_FALSE (a.selected);
    EXPECT_TRUE (selection().isEmpty());
    EXPECT_FALSE (stage.items.contains (&a));
    // The removed item is no longer listed or selected, but it is still a child of the stage.
    EXPECT_EQ (a.getParentComponent(), &stage);

    stage.removeSlice (&b);
    EXPECT_FALSE (b.selected);
    EXPECT_EQ (stage.items, juce::Array<StageItem*> { &stage.centreAnchor });

    // Added again, and twice, it is listed once.
    stage.addSlice (&b);
    // Adding an item that is already listed does not list it a second time.
    stage.addSlice (&b);
    EXPECT_EQ (stage.items, (juce::Array<StageItem*> { &stage.centreAnchor, &b }));
}

TEST_F (Stage, ANewItemOverTheSelectionCoversItsFrameAndIsSelectedAlone)
{
    auto& a = add ({ 20000, 2000, 100, 100 });
    auto& b = add ({ 21000, 2000, 100, 100 });
    auto& c = add ({ 20500, 3000, 100, 100 });
    for (auto* item : { &a, &b, &c })
        stage.transformerManager->selectItem (item, true);

    const auto frame = stage.transformerManager->getBounds().toFloat();
    // The frame spans a, b and c, from 20000 to 21100 and from 2000 to 3100, which is 1100 by
    // 1100.
    EXPECT_EQ (frame, juce::Rectangle<float> (20000, 2000, 1100, 1100));

    auto wide = makeItem ({ 0, 0, 200, 100 });
    wide->hidden = true;
    // The 200 by 100 item is scaled to the frame's height of 1100, a factor of 5.5, which makes it
    // 2200 wide and centres it on the frame.
    stage.addSliceOverSelection (wide.get());
    const auto placed = placedBounds (*wide);
    EXPECT_NEAR (placed.getCentreX(), frame.getCentreX(), 0.01f);
    EXPECT_NEAR (placed.getCentreY(), frame.getCentreY(), 0.01f);
    EXPECT_NEAR (placed.getHeight(), 1100.0f, 0.01f);
    EXPECT_NEAR (placed.getWidth(), 2200.0f, 0.01f);
    EXPECT_EQ (selection(), juce::Array<StageItem*> { wide.get() });
    EXPECT_TRUE (wide->isVisible());
    // The item is made visible on the stage, yet its hidden flag stays set.
    EXPECT_TRUE (wide->hidden);

    stage.clearStage();
    auto lone = makeItem ({ 300, 400, 200, 100 });
    // With nothing selected, the new item stays where its outline already puts it.
    stage.addSliceOverSelection (lone.get());
    EXPECT_EQ (placedBounds (*lone), juce::Rectangle<float> (300, 400, 200, 100));
    EXPECT_EQ (selection(), juce::Array<StageItem*> { lone.get() });

    // The stage is cleared before the two local items go out of scope.
    stage.clearStage();
}

TEST_F (Stage, OneDroppedImageFileInAnyLetterCaseBecomesTheGuide)
{
    const auto folder = test::testHome();
    const auto path = [&] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };

    // Only a single file with an absolute path and a png, jpg or jpeg extension, in any letter
    // case, is accepted. A second extension after png, two files or no files are all refused.
    const std::vector<Case> cases {
        { { path ("a.png") }, true },
        { { path ("b.JPG") }, true },
        { { path ("c.Jpeg") }, true },
        { { path ("d.gif") }, false },
        { { path ("e") }, false },
        { { path ("f.png.txt") }, false },
        { { path ("g.png"), path ("h.png") }, false },
        { {}, false },
        { { "relative.png" }, false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.files.joinIntoString (" "));
        EXPECT_EQ (stage.isInterestedInFileDrag (k.files), k.accepted);
    }

    juce::Array<juce::File> dropped;
    stage.onFileDropped = [&] (juce::File f) { dropped.add (f); };
    // Only the accepted file reaches onFileDropped. The gif drop is ignored.
    stage.filesDropped ({ path ("b.JPG") }, 10, 10);
    stage.filesDropped ({ path ("d.gif") }, 10, 10);
    EXPECT_EQ (dropped, juce::Array<juce::File> { folder.getChildFile ("b.JPG") });
}

TEST_F (Stage, ADeletedItemLeavesTheListTheSelectionTheTargetsAndTheBackground)
{
    auto a = makeItem ({ 20000, 2000, 100, 100 });
    auto b = makeItem ({ 21000, 2000, 100, 100 });
    auto guide = makeItem<ImageStageItem> ({ 0, 0, 500, 500 });
    for (auto* item : { (StageItem*) a.get(), (StageItem*) b.get(), (StageItem*) guide.get() })
        stage.addSlice (item);
    stage.backgroundItem = guide.get();
    stage.transformerManager->selectItem (a.get(), false);
    stage.transformerManager->selectItem (b.get(), true);

    auto* rawA = a.get();
    // Deleting a by its owner alone takes it out of the list, the selection and the snap targets.
    // The gizmo then follows b alone.
    a.reset();
    EXPECT_FALSE (stage.items.contains (rawA));
    EXPECT_EQ (selection(), juce::Array<StageItem*> { b.get() });
    EXPECT_FALSE (stage.transformerManager->getSnapTargets().items.contains (rawA));
    EXPECT_EQ (stage.transformerManager->getTransform(), b->getTransform());

    stage.transformerManager->selectItem (b.get(), true);
    auto* rawB = b.get();
    b.reset();
    EXPECT_FALSE (stage.transformerManager->getSnapTargets().items.contains (rawB));

    // Deleting the guide clears the background pointer. After b's deletion too, the restack finds
    // the anchor alone.
    guide.reset();
    EXPECT_EQ (stage.backgroundItem, nullptr);
    stage.restack();
    EXPECT_EQ (stage.items, juce::Array<StageItem*> { &stage.centreAnchor });
}

// Taking items off the stage ahead of their deletion leaves what deleting
// them leaves; deleted later, and the stage before them or after, they reach
// the stage no more.
TEST_F (Stage, ItemsTakenOffTheStageLeaveWhatTheirDeletionLeaves)
{
    // Describes a stage as text: every child's name with + for visible or - for hidden, then the
    // listed items, the selection and the background. Two stages compared this way must match in
    // all four.
    const auto stageText = [] (StageComponent& s)
    {
        juce::String text;

        for (auto* child : s.getChildren())
            text << child->getName() << (child->isVisible() ? "+ " : "- ");

        text << "| items";

        for (auto* item : s.items)
            text << " " << item->getName();

        text << " | selected";

        for (auto* item : s.transformerManager->selection)
            text << " " << item->getName();

        text << " | background " << (s.backgroundItem != nullptr ? s.backgroundItem->getName() : juce::String ("none"));
        return text;
    };

    // In the second pass the stage holding the taken-off items is destroyed before those items are
    // deleted.
    for (const bool stageGoesFirst : { false, true })
    {
        // Two stages with the same items: on one the items go by deletion,
        // on the other they are taken off first.
        std::vector<std::unique_ptr<StageItem>> deleted, takenOff;
        StageComponent byDeletion;
        auto other = std::make_unique<StageComponent>();

        for (auto* items : { &deleted, &takenOff })
        {
            auto& on = items == &deleted ? byDeletion : *other;

            for (int i = 0; i < 6; ++i)
            {
                items->push_back (makeItem ({ 20000.0f + 300.0f * (float) i, 2000, 100.0f + 10.0f * (float) i, 100 }, "item " + juce::String (i)));
                on.addSlice (items->back().get());
            }

            auto guide = makeItem<ImageStageItem> ({ 0, 0, 500, 500 }, "guide");
            on.addSlice (guide.get());
            on.backgroundItem = guide.get();
            items->push_back (std::move (guide));

            on.transformerManager->selectItem ((*items)[1].get(), false);
            on.transformerManager->selectItem ((*items)[2].get(), true);
            on.restack();
        }

        // The second, the third (selected) and the guide go.
        juce::Array<StageItem*> leaving;

        // Indices 1 and 2 are the second and third items (both selected), and 6 is the guide.
        for (const auto index : { 1, 2, 6 })
            leaving.add (takenOff[(size_t) index].get());

        // On the other stage the items are taken off first. On byDeletion their deletion alone
        // removes them.
        other->takeOffStage (leaving);

        // Erasing from the highest index down keeps the lower indices pointing at the same items.
        for (const auto index : { 6, 2, 1 })
            deleted.erase (deleted.begin() + index);

        byDeletion.restack();
        other->restack();
        EXPECT_EQ (stageText (*other), stageText (byDeletion));

        // Taken off the stage, an item has no parent any more.
        for (auto* item : leaving)
            EXPECT_EQ (item->getParentComponent(), nullptr);

        if (stageGoesFirst)
            other.reset();

        for (const auto index : { 6, 2, 1 })
            takenOff.erase (takenOff.begin() + index);

        // When the stage still exists, deleting the items it already gave up changes nothing on
        // it.
        if (other != nullptr)
            EXPECT_EQ (stageText (*other), stageText (byDeletion));

        takenOff.clear();
        deleted.clear();
    }
}

// Items adopted ahead are listened to, but neither children nor listed;
// once added and stacked they stand as items added then.
TEST_F (Stage, ItemsAdoptedAheadChangeNothingUntilTheyAreAdded)
{
    auto& shown = add ({ 20000, 2000, 400, 400 }, "shown");
    std::vector<std::unique_ptr<StageItem>> coming;

    for (int i = 0; i < 5; ++i)
    {
        coming.push_back (makeItem ({ 21000.0f + 500.0f * (float) i, 2000, 50.0f + 60.0f * (float) ((i * 3) % 5), 80 }, "coming " + juce::String (i)));
        coming.back()->hidden = true;
    }

    juce::Array<StageItem*> comingItems;

    for (auto& item : coming)
        comingItems.add (item.get());

    const auto childrenBefore = stage.getNumChildComponents();
    // Adopted items get their mouse handler set, but they are not added as children and not
    // listed.
    stage.adoptAhead (comingItems);

    for (auto* item : comingItems)
    {
        EXPECT_EQ (item->getParentComponent(), nullptr);
        EXPECT_FALSE (stage.items.contains (item));
        EXPECT_TRUE (item->onMouseDown);
    }

    EXPECT_EQ (stage.getNumChildComponents(), childrenBefore);
    EXPECT_EQ (stage.items, (juce::Array<StageItem*> { &stage.centreAnchor, &shown }));

    // Added and stacked, they stand where items added only now stand.
    StageComponent other;
    auto& otherShown = *makeItem ({ 20000, 2000, 400, 400 }, "shown").release();
    std::unique_ptr<StageItem> ownedShown (&otherShown);
    otherShown.hidden = false;
    other.addSlice (&otherShown);

    std::vector<std::unique_ptr<StageItem>> otherComing;
    juce::Array<StageItem*> otherItems;

    for (auto& item : coming)
    {
        // The comparison items copy each coming item's placed box and name, so both stages end
        // with the same items.
        otherComing.push_back (makeItem (placedBounds (*item), item->getName()));
        otherComing.back()->hidden = true;
        otherItems.add (otherComing.back().get());
    }

    for (auto* s : { &stage, &other })
    {
        // Each stage adds its five items in the same way and restacks, and the child names are
        // then compared in stacking order.
        s->addSlices (s == &stage ? comingItems : otherItems);
        s->restack();
    }

    juce::StringArray stack, otherStack;

    for (auto* child : stage.getChildren())
        stack.add (child->getName());

    for (auto* child : other.getChildren())
        otherStack.add (child->getName());

    EXPECT_EQ (stack, otherStack);

    // One adopted ahead and never added (a relink dropped) goes without a
    // trace, before the stage or after it.
    auto dropped = makeItem ({ 25000, 2000, 100, 100 }, "dropped");
    stage.adoptAhead ({ dropped.get() });
    dropped.reset();
    // Deleting the dropped item changes nothing: the anchor, shown and the five added items make 2
    // + 5.
    EXPECT_EQ (stage.items.size(), 2 + (int) coming.size());

    auto outliving = makeItem ({ 25000, 2000, 100, 100 }, "outliving");
    {
        StageComponent shortLived;
        shortLived.adoptAhead ({ outliving.get() });
    }
    // Destroying the stage clears the handler it gave the adopted item.
    EXPECT_FALSE (outliving->onMouseDown);
}

TEST_F (Stage, ItemsOutliveTheStageWithoutCallingBackIntoIt)
{
    auto item = makeItem ({ 20000, 2000, 100, 100 });
    stage.addSlice (item.get());
    // The stage goes first. The item's handler is cleared, and a press on it afterwards does not
    // reach the stage.
    stagePtr.reset();

    EXPECT_FALSE (item->onMouseDown);
    item->mouseDown (mouseEventAt (*item, { 5, 5 }));
    item.reset();
}

TEST_F (Stage, AZoomLaysTheHandlesOutAgainAtTheirNewSize)
{
    auto& a = add ({ 20000, 2000, 100, 100 });
    stage.transformerManager->selectItem (&a, false);
    auto& widget = stage.transformerManager->widget;
    // At a scale of 1, each handle dragger is 40 wide.
    EXPECT_EQ (widget.handleDraggers[0]->getWidth(), 40);

    stage.setTransform (juce::AffineTransform::scale (0.3f));
    // At a scale of 0.3 the handle size becomes 22, and the first dragger is a 44 square centred
    // on the item's top-left corner at 20000, 2000.
    EXPECT_EQ (widget.handleSize, 22);
    EXPECT_EQ (widget.handleDraggers[0]->getBounds(), juce::Rectangle<int> (20000 - 22, 2000 - 22, 44, 44));

    stage.setTransform (juce::AffineTransform::scale (50.0f));
    EXPECT_EQ (widget.handleSize, 1);
    // At a scale of 50 the handle size falls to 1, and the draggers are twice that, 2 wide.
    EXPECT_EQ (widget.handleDraggers[8]->getWidth(), 2);
}

// In a real window: the keyboard focus and the buttons under the gizmo.
struct StageInWindow : Stage
{
    void SetUp() override
    {
        // At a scale of 0.01 the 100000 by 10000 stage shows as 1000 by 100 in the window, clear
        // of the editor placed below it at y 200.
        window.setBounds (50, 50, 1000, 300);
        window.addAndMakeVisible (stage);
        stage.setTransform (juce::AffineTransform::scale (0.01f));
        window.addAndMakeVisible (editor);
        editor.setBounds (0, 200, 300, 30);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        // Pumping the message loop lets the window appear and become able to take keyboard focus.
        test::pumpMessageLoop (50);
    }

    void TearDown() override
    {
        // The items are deleted while the stage is still in the window, and only then is the
        // window removed.
        Stage::TearDown();
        window.removeFromDesktop();
    }

    juce::Component window;
    juce::TextEditor editor;
};

TEST_F (StageInWindow, TheGizmoTakesTheFocusWhenTheSelectionChangesNotOnEveryRefresh)
{
    auto& a = add ({ 20000, 2000, 1000, 1000 });
    auto& b = add ({ 40000, 2000, 1000, 1000 });
    auto& widget = stage.transformerManager->widget;

    stage.transformerManager->selectItem (&a, false);
    ASSERT_TRUE (widget.hasKeyboardFocus (false));

    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (false));
    // Refreshing the widget and committing a transform leave the focus in the editor. Only the
    // change of selection below takes it back.
    stage.transformerManager->updateWidget();
    stage.transformerManager->commitTransform();
    EXPECT_TRUE (editor.hasKeyboardFocus (false));

    stage.transformerManager->selectItem (&b, true);
    EXPECT_TRUE (widget.hasKeyboardFocus (false));
}

TEST_F (StageInWindow, AClickThroughTheGizmoReachesTheSelectedItemsButtons)
{
    auto& a = add ({ 20000, 2000, 1000, 1000 });
    a.lockButton->setVisible (true);
    // The item is laid out again so that the now visible lock button gets its place inside the
    // item.
    a.resized();
    a.mouseDown (mouseEventAt (a, { 500, 500 }));
    EXPECT_EQ (selection(), juce::Array<StageItem*> { &a });

    // Released without a drag on the lock button's place: a click for the item.
    const auto onButton = a.getLocalArea (a.lockButton.get(), a.lockButton->getLocalBounds()).getCentre().toFloat();
    auto& body = *stage.transformerManager->widget.moveDragger;
    // The release lands on the gizmo's move dragger, at the lock button's place, and with no drag
    // it counts as a click on the item's button. The lock arrives later, so the check pumps
    // messages until it shows.
    body.mouseUp (mouseEventAt (body, body.getLocalPoint (&a, onButton)));
    EXPECT_TRUE (test::pumpUntil ([&] { return a.locked; }));
}

TEST_F (Stage, DrawsTheStageWithASelectionAndTheGizmo)
{
    stage.setTransform (juce::AffineTransform::scale (0.2f));
    auto& left = add ({ 48200, 4400, 1000, 600 }, "Left");
    auto& middle = add ({ 49600, 4700, 700, 900 }, "Middle");
    add ({ 50700, 4000, 900, 500 }, "Right");

    stage.transformerManager->selectItem (&left, false);
    stage.transformerManager->selectItem (&middle, true);
    stage.restack();

    // A drag under way that snaps the group's top-left corner to the stage centre's y.
    auto& widget = stage.transformerManager->widget;
    widget.activeHandle = 0;
    // The group's top edge is left's 4400. A move of 590 brings it to 4990, within reach of the
    // stage centre's 5000, so it snaps there and shows a y guide.
    widget.onMove ({ 0, 590 });
    EXPECT_EQ (stage.transformerManager->yGuides, juce::Array<float> { 5000.0f });
    EXPECT_EQ (placedBounds (left).getY(), 5000.0f);
    EXPECT_TRUE (widget.showGuides);

    const juce::Rectangle<int> area { 47500, 3500, 5000, 3500 };
    // At a scale of 0.2, the 5000 by 3500 area gives a 1000 by 700 image.
    const auto snapshot = stage.createComponentSnapshot (area, true, 0.2f);
    juce::Image picture (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
    {
        juce::Graphics g (picture);
        // A dark opaque ground under the snapshot makes the fill colours below readable as plain
        // pixels.
        g.fillAll (juce::Colour (0xff1e1e1e));
        g.drawImageAt (snapshot, 0, 0);
    }
    EXPECT_TRUE (test::writeSnapshot (picture, "stage-with-selection").existsAsFile());

    // Selected items are filled yellow, the other one purple.
    const auto at = [&] (P stagePoint) { return picture.getPixelAt ((int) ((stagePoint.x - 47500) * 0.2f), (int) ((stagePoint.y - 3500) * 0.2f)); };
    // A point 150 units below left's centre lies inside left. Since left is selected, the pixel
    // there is expected to be yellow.
    const auto yellow = at (placedBounds (left).getCentre() + P (0, 150));
    EXPECT_GT (yellow.getRed(), 150);
    EXPECT_GT (yellow.getGreen(), 150);
    EXPECT_LT (yellow.getBlue(), 100);
    // This point lies inside Right, which spans 50700 to 51600 by 4000 to 4500 and is not
    // selected, so the pixel is expected to be purple.
    const auto purple = at ({ 51150, 4400 });
    EXPECT_GT (purple.getBlue(), purple.getGreen());

    // Ending the transform hides the guides.
    widget.onTransformEnd();
    EXPECT_FALSE (widget.showGuides);
}
} // namespace
