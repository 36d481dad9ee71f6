// What the controller does with the stage's, the items' and the inspector's
// reports: modes, focals, the guide image, resolutions.
#include "support/app/ControllerHarness.h"

#include "inspector/FocalDrawer.h"
#include "model/Ids.h"
#include "model/Look.h"
#include "stage/CoveredButton.h"
#include "stage/TransformerManager.h"
#include "support/AppFiles.h"
#include "support/DocumentContract.h"
#include "support/TestSupport.h"
#include "util/XmlParsing.h"
#include "widgets/SvgButton.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
bool lockButtonsAgree (const juce::Array<StageItem*>& items)
{
    for (auto* item : items)
        if (item->lockButton->getToggleState() != item->locked)
            return false;

    return true;
}

juce::Rectangle<float> placedBounds (StageItem& item)
{
    return item.getLocalBounds().toFloat().transformedBy (item.getTransform());
}
} // namespace

TEST (FlowControllerEvents, LookModeAndStageModeLockShowAndHide)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();

    controller.addFocalClicked (0);
    controller.addFocalClicked (1);
    controller.addFocalClicked (1);
    auto* focalOfLook0 = controller.model->looks[0]->focals[0]->getStageItem();
    auto* focalOfLook1 = controller.model->looks[1]->focals[0]->getStageItem();

    controller.lookSelected (1);
    for (auto* item : harness.sliceItems())
        EXPECT_TRUE (item->locked);
    EXPECT_TRUE (focalOfLook0->hidden);
    EXPECT_FALSE (focalOfLook0->isVisible());
    EXPECT_FALSE (focalOfLook1->hidden);
    EXPECT_TRUE (focalOfLook1->isVisible());
    EXPECT_EQ (harness.inspector->focalDrawers.size(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return lockButtonsAgree (harness.sliceItems()); }));

    controller.stageSelected();
    for (auto* item : harness.sliceItems())
        EXPECT_FALSE (item->locked);
    for (auto* item : harness.focalItems())
        EXPECT_TRUE (item->hidden && ! item->isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return lockButtonsAgree (harness.sliceItems()); }));

    // Switching back and forth faster than the clicks arrive ends as the
    // last mode, with every button agreeing.
    controller.lookSelected (0);
    controller.stageSelected();
    controller.lookSelected (1);
    pumpMessageLoop (200);
    for (auto* item : harness.sliceItems())
        EXPECT_TRUE (item->locked && item->lockButton->getToggleState());

    // An item locked behind its button's back is brought in line too.
    auto* odd = harness.sliceItems()[0];
    odd->lockButton->setToggleState (false, juce::dontSendNotification);
    controller.lookSelected (1);
    ASSERT_TRUE (pumpUntil ([&] { return lockButtonsAgree (harness.sliceItems()); }));
    EXPECT_TRUE (odd->locked);
}

// The lock clicks of a mode switch send each slice to the back or the
// front in an order that leaves them as the stage stacks them (largest at
// the back, and of equal areas the later one further back): a restack then
// finds them in order. Slices of equal areas are where the two differed.
TEST (FlowControllerEvents, AModeSwitchLeavesTheSlicesAsTheStageStacksThem)
{
    StartedHarness harness (12);
    auto& controller = harness.controller();
    controller.addFocalClicked (0);

    // Three sizes, four slices of each.
    const auto slices = harness.sliceItems();
    ASSERT_EQ (slices.size(), 12);

    for (int i = 0; i < slices.size(); ++i)
    {
        const auto side = 40.0f + 20.0f * (float) (i % 3);
        using P = juce::Point<float>;
        slices[i]->setOutline (juce::Array<P> (P (0.0f, 0.0f), P (side, 0.0f), P (side, side), P (0.0f, side)), 0.0f);
        slices[i]->setPlacement (juce::AffineTransform::translation (30.0f * (float) i, 10.0f * (float) i));
    }

    harness.stage->restack();

    // The slices back to front (the guide, sent nowhere by the clicks, is
    // put behind them by the restack).
    const auto children = [&]
    {
        juce::Array<juce::Component*> order;
        for (auto* child : harness.stage->getChildren())
            if (slices.contains (dynamic_cast<StageItem*> (child)))
                order.add (child);
        return order;
    };

    for (int round = 0; round < 2; ++round)
    {
        controller.lookSelected (0);
        ASSERT_TRUE (pumpUntil ([&] { return lockButtonsAgree (harness.sliceItems()); }));
        const auto inLookMode = children();
        harness.stage->restack();
        EXPECT_EQ (children(), inLookMode) << "look mode, round " << round;

        controller.stageSelected();
        ASSERT_TRUE (pumpUntil ([&] { return lockButtonsAgree (harness.sliceItems()); }));
        const auto inStageMode = children();
        harness.stage->restack();
        EXPECT_EQ (children(), inStageMode) << "stage mode, round " << round;
    }
}

TEST (FlowControllerEvents, ANewFocalIsCentredOrShapedToTheSelection)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();

    // Nothing selected: centred on the stage.
    controller.addFocalClicked (2);
    auto* centred = controller.model->looks[2]->focals[0]->getStageItem();
    const auto centre = placedBounds (*centred).getCentre();
    EXPECT_NEAR (centre.x, 50000.0f, 1.0f);
    EXPECT_NEAR (centre.y, 5000.0f, 1.0f);
    EXPECT_EQ (harness.manager().selection, juce::Array<StageItem*> { centred });
    EXPECT_FALSE (centred->hidden);
    EXPECT_EQ (harness.inspector->focalDrawers.size(), 1);

    // A slice selected: the focal covers it.
    auto* slice = harness.sliceItems()[1];
    harness.manager().selectItem (slice, false);
    controller.addFocalClicked (2);
    auto* shaped = controller.model->looks[2]->focals[1]->getStageItem();
    EXPECT_TRUE (placedBounds (*shaped).expanded (1.0f).contains (placedBounds (*slice)));
    EXPECT_EQ (harness.manager().selection, juce::Array<StageItem*> { shaped });
    EXPECT_EQ (harness.inspector->focalDrawers.size(), 2);
    auto* focal = controller.model->looks[2]->focals[1];
    EXPECT_TRUE (focal->coveredSlices.size() >= 1);

    // Its drawer lists the slices it covers, switched as they are.
    const auto visible = focal->getVisibleSlices();
    const auto active = focal->getActiveSlices();
    auto* drawer = harness.inspector->focalDrawers[1];
    ASSERT_EQ (drawer->sliceDrawers.size(), visible.size());
    for (int i = 0; i < visible.size(); ++i)
    {
        EXPECT_EQ (drawer->sliceDrawers[i]->getName(), visible[i]->name);
        EXPECT_EQ (drawer->sliceDrawers[i]->active, active.contains (visible[i]));
    }

    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (controller.documentPath));
    const auto focals = written.getChildWithName (ids::looks).getChild (2).getChildWithName (ids::focals);
    EXPECT_EQ (focals.getNumChildren(), 2);

    // The document holds the outline of every slice it covers.
    int outlines = 0;
    for (const auto& child : focals.getChild (1))
        outlines += child.hasType (ids::vertices) ? 1 : 0;
    EXPECT_EQ (outlines, active.size());
    expectKeepsContract (juce::File (controller.documentPath));
}

// "+" writes the new focal into the document a moment after the window has
// shown it. Whatever reads the document before then (a save, the end of the
// session) finds it written, and a store in between is not undone by it.
// Each harness opens the document the one before it saved: each uses a look
// of its own.
TEST (FlowControllerEvents, ANewFocalIsInTheDocumentBeforeAnythingReadsIt)
{
    const auto looksOf = [] (const juce::ValueTree& document) { return document.getChildWithName (ids::looks); };
    const auto focalsOf = [&] (const juce::ValueTree& document, int look)
    {
        return looksOf (document).getChild (look).getChildWithName (ids::focals).getNumChildren();
    };

    {
        SCOPED_TRACE ("left alone");
        StartedHarness harness (3);
        auto& controller = harness.controller();
        controller.addFocalClicked (0);
        ASSERT_TRUE (pumpUntil ([&] { return focalsOf (controller.document, 0) == 1; }));
        EXPECT_TRUE (looksOf (controller.document).isEquivalentTo (controller.model->writeLooksTree()));
    }

    {
        SCOPED_TRACE ("saved at once");
        StartedHarness harness (3);
        auto& controller = harness.controller();
        controller.addFocalClicked (1);
        ASSERT_TRUE (controller.flushPendingSave());
        EXPECT_TRUE (looksOf (readDocument (controller)).isEquivalentTo (controller.model->writeLooksTree()));
    }

    {
        SCOPED_TRACE ("quit at once");
        StartedHarness harness (3);
        harness.controller().addFocalClicked (2);
        const juce::File file (harness.controller().documentPath);
        const auto expected = harness.controller().model->writeLooksTree();
        harness.quit();
        const auto written = readDocument (file);
        EXPECT_EQ (focalsOf (written, 2), 1);
        EXPECT_TRUE (looksOf (written).isEquivalentTo (expected));
    }

    {
        SCOPED_TRACE ("removed at once");
        StartedHarness harness (3);
        auto& controller = harness.controller();
        controller.addFocalClicked (3);
        controller.addFocalClicked (3);
        controller.stageItemDeleteRequested (controller.model->looks[3]->focals[1]->getStageItem());
        pumpMessageLoop (300);
        EXPECT_EQ (focalsOf (controller.document, 3), 1);
        EXPECT_TRUE (looksOf (controller.document).isEquivalentTo (controller.model->writeLooksTree()));
        ASSERT_TRUE (harness.waitForSave());
        EXPECT_EQ (focalsOf (readDocument (controller), 3), 1);
    }
}

TEST (FlowControllerEvents, ARemovedFocalLeavesTheSelectionTheLookAndTheWrittenDocument)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();

    controller.addFocalClicked (0);
    controller.addFocalClicked (0);
    controller.lookSelected (0);
    auto* going = controller.model->looks[0]->focals[0]->getStageItem();
    const auto keptId = controller.model->looks[0]->focals[1]->uId;
    harness.manager().selectItem (going, false);
    ASSERT_TRUE (harness.waitForSave());

    const juce::Component::SafePointer<StageItem> watch (going);
    controller.stageItemDeleteRequested (going);

    EXPECT_EQ (watch.getComponent(), nullptr);
    ASSERT_EQ (controller.model->looks[0]->focals.size(), 1);
    EXPECT_EQ (controller.model->looks[0]->focals[0]->uId, keptId);
    EXPECT_TRUE (harness.manager().selection.isEmpty());
    EXPECT_FALSE (harness.stage->items.contains (going));
    ASSERT_EQ (harness.inspector->focalDrawers.size(), 1);
    EXPECT_FALSE (harness.inspector->focalDrawers[0]->active);

    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (controller.documentPath));
    const auto focals = written.getChildWithName (ids::looks).getChild (0).getChildWithName (ids::focals);
    ASSERT_EQ (focals.getNumChildren(), 1);
    EXPECT_EQ (focals.getChild (0)[ids::uId].toString(), keptId.toString());
    expectKeepsContract (juce::File (controller.documentPath));
}

TEST (FlowControllerEvents, ADroppedPictureBecomesTheGuideAndItsRemovalIsSaved)
{
    StartedHarness harness (2);
    auto& controller = harness.controller();
    const auto png = writePngFile ("stage plan.png", 640, 360);

    controller.lookSelected (0);
    harness.stage->onFileDropped (png);

    // Back in stage mode, the guide on the stage and unlocked.
    for (auto* item : harness.sliceItems())
        EXPECT_FALSE (item->locked);

    auto* guide = controller.backgroundGuide->getStageItem();
    ASSERT_NE (guide, nullptr);
    EXPECT_EQ (controller.backgroundGuide->file, png.getFullPathName());
    EXPECT_EQ (harness.stage->backgroundItem, guide);
    EXPECT_FALSE (guide->locked);
    EXPECT_TRUE (controller.FileLess::isTimerRunning());

    ASSERT_TRUE (harness.waitForSave());
    auto written = readDocument (juce::File (controller.documentPath));
    EXPECT_EQ (written.getChildWithName (ids::bgImage)[ids::file].toString(), png.getFullPathName());
    EXPECT_TRUE (checkDocumentFile (juce::File (controller.documentPath), { false, true }).isEmpty());

    // A second picture: the same item takes it.
    const auto second = writePngFile ("second.png", 300, 300);
    harness.stage->onFileDropped (second);
    EXPECT_EQ (controller.backgroundGuide->getStageItem(), guide);
    EXPECT_EQ (harness.stage->backgroundItem, guide);

    // Unlocking selects it, locking empties the selection.
    guide->lockButton->setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (harness.manager().selection.isEmpty());
    guide->lockButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (harness.manager().selection, juce::Array<StageItem*> { guide });

    // Removed: gone from the stage and from the saved document.
    const juce::Component::SafePointer<StageItem> watch (guide);
    controller.stageItemDeleteRequested (guide);
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (controller.backgroundGuide->getStageItem(), nullptr);
    EXPECT_EQ (harness.stage->backgroundItem, nullptr);
    EXPECT_TRUE (harness.manager().selection.isEmpty());

    ASSERT_TRUE (harness.waitForSave());
    written = readDocument (juce::File (controller.documentPath));
    EXPECT_FALSE (written.getChildWithName (ids::bgImage).isValid());
    expectKeepsContract (juce::File (controller.documentPath));

    // It stays gone after a restart.
    auto& again = harness.restart();
    EXPECT_TRUE (again.backgroundGuide->file.isEmpty());

    // A file that does not decode while the guide has no image item.
    const auto text = testHome().getChildFile ("notes.png");
    writeTextFile (text, "not a picture");
    again.stageItemDeleteRequested (again.backgroundGuide->getStageItem());
    harness.stage->onFileDropped (text);
    EXPECT_EQ (again.backgroundGuide->getStageItem(), nullptr);
    EXPECT_EQ (harness.stage->backgroundItem, nullptr);
}

TEST (FlowControllerEvents, AResolutionChangeReachesEveryLookWithoutFocals)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    auto& looks = controller.model->looks;

    for (int i : { 0, 1, 2, 3 })
        controller.addFocalClicked (i);

    looks[0]->resolution = { 1024, 768 };
    harness.manager().selectItem (harness.sliceItems()[0], false);

    controller.lookResolutionChanged (2, { 1280, 720 });

    EXPECT_EQ (looks[0]->resolution, juce::Point<int> (1024, 768));
    EXPECT_EQ (looks[1]->resolution, juce::Point<int> (1920, 1080));
    EXPECT_EQ (looks[2]->resolution, juce::Point<int> (1280, 720));
    EXPECT_EQ (looks[2]->focals[0]->resolution, juce::Point<int> (1280, 720));
    EXPECT_EQ (looks[3]->resolution, juce::Point<int> (1920, 1080));

    for (int i = 4; i < looks.size(); ++i)
        EXPECT_EQ (looks[i]->resolution, juce::Point<int> (1280, 720)) << i;

    EXPECT_TRUE (harness.manager().selection.isEmpty());

    // A side of 0 is not a size.
    controller.lookResolutionChanged (2, { 0, 720 });
    EXPECT_EQ (looks[2]->resolution, juce::Point<int> (1280, 720));

    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (controller.documentPath));
    EXPECT_EQ ((int) written.getChildWithName (ids::looks).getChild (9)[ids::x], 1280);
    expectKeepsContract (juce::File (controller.documentPath));
}

TEST (FlowControllerEvents, ClicksOnFocalsAndFocalDrawersMarkTheDrawer)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    auto& drawers = harness.inspector->focalDrawers;

    controller.addFocalClicked (0);
    controller.addFocalClicked (0);
    controller.lookSelected (0);
    ASSERT_EQ (drawers.size(), 2);

    auto* second = controller.model->looks[0]->focals[1]->getStageItem();
    harness.stage->onItemClicked (second);
    EXPECT_FALSE (drawers[0]->active);
    EXPECT_TRUE (drawers[1]->active);

    harness.stage->onItemClicked (harness.sliceItems()[0]);
    EXPECT_FALSE (drawers[0]->active);
    EXPECT_FALSE (drawers[1]->active);

    controller.focalDrawerClicked (0, 0);
    EXPECT_TRUE (drawers[0]->active);
    EXPECT_EQ (harness.manager().selection,
               juce::Array<StageItem*> { controller.model->looks[0]->focals[0]->getStageItem() });
}

TEST (FlowControllerEvents, SwitchingAScreenOffHidesItsSlicesAndIsStored)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();
    ASSERT_TRUE (harness.waitForSave());

    controller.screenEnabledChanged (0, false);
    for (auto* item : harness.sliceItems())
        EXPECT_TRUE (item->hidden && ! item->isVisible());

    // Out of range: nothing.
    controller.screenEnabledChanged (7, false);

    controller.screensChanged();
    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (controller.documentPath));
    EXPECT_FALSE ((bool) written.getChildWithName (ids::arenaScreens).getChild (0)[ids::enabled]);
}

TEST (FlowControllerEvents, MovingAFocalUpdatesItsCoverageAndTheCommitStoresIt)
{
    StartedHarness harness (3);
    auto& controller = harness.controller();

    auto* slice = harness.sliceItems()[0];
    harness.manager().selectItem (slice, false);
    controller.addFocalClicked (0);
    auto* focal = controller.model->looks[0]->focals[0];
    ASSERT_GE (focal->coveredSlices.size(), 1);
    ASSERT_TRUE (harness.waitForSave());

    // Dragged far away: no longer covering anything; nothing stored yet.
    auto* item = focal->getStageItem();
    item->setTransform (item->committedTransform.translated (20000.0f, 0.0f));
    harness.stage->onItemsTransformed ({ item, slice });
    EXPECT_TRUE (focal->coveredSlices.isEmpty());
    EXPECT_FALSE (controller.FileLess::isTimerRunning());

    item->setPlacement (item->getTransform());
    harness.stage->onStageChanged();
    EXPECT_TRUE (controller.FileLess::isTimerRunning());
    ASSERT_TRUE (harness.waitForSave());
    expectKeepsContract (juce::File (controller.documentPath));
}

// Whatever height is typed for a look, its focal stays whole: on the stage
// with a size, in the document and after the next start, or the change is
// refused and the focal keeps its resolution.
TEST (FlowControllerEvents, NoTypedHeightLosesAFocal)
{
    constexpr int limit = Look::maxResolutionSide;

    struct Case
    {
        const char* typed;
        int height;
    };

    const Case cases[] = {
        { "0", 1080 }, { "1", 1 }, { "16384", limit }, { "16385", limit }, { "2147483647", limit }, { "100000000000", limit },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        test::documentsFolder().deleteRecursively();
        StartedHarness harness (3);
        auto* controller = &harness.controller();

        // Over the first slice, so that the focal is fitted to it.
        harness.manager().selectItem (harness.sliceItems()[0], false);
        controller->addFocalClicked (0);
        controller->lookSelected (0);

        auto& label = harness.inspector->resolutionDrawer->heightLabel;
        label.setText (c.typed, juce::dontSendNotification);
        harness.inspector->resolutionDrawer->labelTextChanged (&label);

        const juce::Point<int> expected (1920, c.height);
        EXPECT_EQ (label.getText(), juce::String (c.height));
        EXPECT_EQ (controller->model->looks[0]->resolution, expected);

        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE (run == 0 ? "typed" : "after the next start");
            ASSERT_EQ (controller->model->looks[0]->focals.size(), 1);
            auto* focal = controller->model->looks[0]->focals[0];
            auto* item = focal->getStageItem();
            EXPECT_EQ (focal->resolution, expected);
            EXPECT_EQ (item->getWidth(), 1920);
            EXPECT_EQ (item->getHeight(), c.height);
            EXPECT_TRUE (harness.stage->items.contains (item));
            EXPECT_TRUE (item->getBoundsInParent().intersects (harness.stage->getLocalBounds()));
            EXPECT_GE (focal->coveredSlices.size(), 1);

            ASSERT_TRUE (harness.waitForSave());
            const juce::File file (controller->documentPath);
            const auto look = readDocument (file).getChildWithName (ids::looks).getChild (0);
            EXPECT_EQ ((int) look[ids::y], c.height);
            EXPECT_EQ (look.getChildWithName (ids::focals).getNumChildren(), 1);
            expectKeepsContract (file);

            controller = &harness.restart();
        }
    }
}

// A click through the gizmo on a selected focal toggles every covered-slice
// button under the point, two overlapping ones together, and each toggle
// reaches the focal's exclusions and the document: this is how users leave
// slices out.
TEST (FlowControllerEvents, AGizmoClickOnAFocalTogglesEveryCoveredSliceUnderThePoint)
{
    StartedHarness harness ({ { 1, "Screen 1", { { 100, "Left", { 100, 100, 200, 100 } },
                                                 { 101, "Right", { 200, 100, 200, 100 } },
                                                 { 102, "Apart", { 500, 100, 100, 100 } } } } });
    auto& controller = harness.controller();
    auto& manager = harness.manager();

    manager.setSelection (harness.sliceItems());
    controller.addFocalClicked (0);
    controller.lookSelected (0);
    auto* focal = controller.model->looks[0]->focals[0];
    ASSERT_EQ (focal->coveredButtons.size(), 3);
    ASSERT_EQ (manager.selection, juce::Array<StageItem*> { focal->getStageItem() });

    // A press and release without a drag on the gizmo's body, at a stage
    // point given in composition pixels (the composition is centred on the
    // stage's centre).
    auto& widget = manager.widget;
    const auto clickAt = [&] (juce::Point<float> inComposition)
    {
        const auto onStage = inComposition + juce::Point<float> (50000.0f - 960.0f, 5000.0f - 540.0f);
        auto& body = *widget.moveDragger;
        const auto event = mouseEventAt (body, body.getLocalPoint (harness.stage.get(), onStage));
        widget.draggerMouseDown (&body, event);
        widget.draggerMouseUp (event);
        // The buttons are clicked through the message loop.
        pumpMessageLoop (100);
    };

    const auto excluded = [&] { return focal->excludedIds; };
    using Ids = juce::Array<juce::int64>;

    clickAt ({ 250.0f, 150.0f }); // where Left and Right overlap
    EXPECT_EQ (excluded(), (Ids { 100, 101 }));

    clickAt ({ 550.0f, 150.0f });
    EXPECT_EQ (excluded(), (Ids { 100, 101, 102 }));

    clickAt ({ 150.0f, 150.0f }); // Left alone
    EXPECT_EQ (excluded(), (Ids { 101, 102 }));

    clickAt ({ 250.0f, 150.0f }); // both flip: Left off again, Right on
    EXPECT_EQ (excluded(), (Ids { 102, 100 }));

    // The buttons show the exclusions, and the document holds them.
    for (auto* button : focal->coveredButtons)
        EXPECT_EQ (button->getToggleState(), ! focal->excludedIds.contains (button->getComponentID().getLargeIntValue()))
            << button->getComponentID();

    ASSERT_TRUE (harness.waitForSave());
    const auto written = readDocument (juce::File (controller.documentPath));
    const auto stored = written.getChildWithName (ids::looks).getChild (0).getChildWithName (ids::focals).getChild (0)
                            .getChildWithName (ids::excluded);
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_EQ ((juce::int64) stored.getChild (0)[ids::uniqueId], 102);
    EXPECT_EQ ((juce::int64) stored.getChild (1)[ids::uniqueId], 100);
}
