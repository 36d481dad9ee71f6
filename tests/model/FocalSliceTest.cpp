/*
 * Tests a focal's stored form, its defaults, its exclusion list, the refit on a new resolution,
 * the options menu and the covered buttons. Most tests build the focal with makeFocal, which also
 * gives it a stage item placed at a given area. Changes are then observed through that item's
 * listeners, or through its fields via test::itemOf. The menu tests run the real message loop, so
 * they wait with pumpUntil instead of expecting a result straight after the call.
 */
#include "model/FocalSlice.h"
#include "support/model/SliceTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvadine;
using test::makeFocal;
using test::makeSlice;

// The expected text fixes both the attribute order and the child order: the five settings on the
// focal, then the placement with an identity transform, then the excluded ids in the order they
// were added, with the negative id written as it is.
TEST (FocalSlice, WritesItsSubtreeInTheDocumentsOrder)
{
    FocalSlice focal;
    focal.createStageItem();
    focal.setResolution ({ 1920, 1080 });
    focal.uId = juce::Uuid ("00ff0000000000000000000000000000");
    focal.distribution = 1;
    focal.flip = 7; // not one of the menu's values: written back as it is
    focal.extend = 2;
    focal.cover = 1;
    focal.excludedIds = { 5, -42 };

    // createXml may return null, so it is checked before the text is compared.
    auto xml = focal.toValueTree().createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               "<focal uId=\"00ff0000000000000000000000000000\" distribution=\"1\" flip=\"7\" extend=\"2\" cover=\"1\">"
               "<position transform=\"1,0,0,0,1,0\" finalRotation=\"0.0\"/>"
               "<excluded><slice uniqueId=\"5\"/><slice uniqueId=\"-42\"/></excluded>"
               "</focal>");
}

TEST (FocalSlice, NewFocalHasAFreshIdAndTheDefaultSettings)
{
    FocalSlice a, b;
    // Two default-built focals are compared, so a constant id would fail here.
    EXPECT_NE (a.uId, b.uId);
    EXPECT_FALSE (a.uId.isNull());
    EXPECT_EQ (a.resolution, juce::Point<int> (1920, 1080));
    // There is no stage item until createStageItem is called, and the rest of the test depends on
    // that call.
    EXPECT_EQ (a.getStageItem(), nullptr);

    a.createStageItem();
    auto& item = test::itemOf (a);
    EXPECT_FALSE (item.hidden);
    EXPECT_TRUE (item.isVisible());
    ASSERT_NE (item.overlay, nullptr);
    // The overlay must be a child of the item yet start hidden, so at first only the item itself
    // shows.
    EXPECT_EQ (item.overlay->getParentComponent(), &item);
    EXPECT_FALSE (item.overlay->isVisible());
    EXPECT_TRUE (static_cast<bool> (item.onPopupMenu));
}

TEST (FocalSlice, ExclusionsHoldEachIdOnce)
{
    FocalSlice focal;
    focal.setExcluded (5, true);
    focal.setExcluded (5, true);
    // Adding an id that is already present leaves one copy, and removing an id that was never
    // added changes nothing.
    EXPECT_EQ (focal.excludedIds, juce::Array<juce::int64> ({ 5 }));
    focal.setExcluded (6, false);
    EXPECT_EQ (focal.excludedIds, juce::Array<juce::int64> ({ 5 }));
    focal.setExcluded (5, false);
    EXPECT_TRUE (focal.excludedIds.isEmpty());
}

TEST (FocalSlice, ResolutionRefitsOverTheIncludedCoveredSlices)
{
    auto focal = makeFocal ({ 1920, 1080 }, { 10000, 4000, 1920, 1080 });
    auto& item = test::itemOf (*focal);
    const auto placement = item.getTransform();

    // Covering nothing: the new outline keeps the placement.
    focal->setResolution ({ 1000, 500 });
    EXPECT_EQ (item.outline.getBounds(), juce::Rectangle<float> (0, 0, 1000, 500));
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 1000, 500));
    EXPECT_EQ (item.getTransform(), placement);
    EXPECT_EQ (item.resolution, juce::Point<int> (1000, 500));

    // Covering two slices, one excluded: fitted over the other one only,
    // scaled to cover it with the aspect ratio kept.
    auto a = makeSlice (1, { 10100, 4100, 400, 100 });
    auto b = makeSlice (2, { 10600, 4100, 200, 200 });
    focal->updateCoverage (a.get());
    focal->updateCoverage (b.get());
    ASSERT_EQ (focal->coveredSlices.size(), 2);
    // Excluding id 2 after both slices are covered takes slice 2 out of the fit without dropping
    // it from coveredSlices.
    focal->setExcluded (2, true);

    // Worked numbers: slice 1 spans 10100..10500 across and 4100..4200 down. A 2:1 outline that
    // covers 400 x 100 must be 400 wide and so 200 high. Centred on y 4150, its top is at 4050.
    focal->setResolution ({ 200, 100 });
    auto placed = item.getTransformedOutline().getBounds();
    EXPECT_NEAR (placed.getX(), 10100, 0.01);
    EXPECT_NEAR (placed.getY(), 4050, 0.01);
    EXPECT_NEAR (placed.getWidth(), 400, 0.01);
    EXPECT_NEAR (placed.getHeight(), 200, 0.01);
}

TEST (FocalSlice, MenuResultIsAppliedAndReportedEvenWhenDismissed)
{
    auto focal = makeFocal ({ 1920, 1080 }, { 0, 0, 1920, 1080 });
    test::ChangeCounter counter;
    focal->getStageItem()->addListener (&counter);
    focal->flip = 3;

    // Each applied result notifies the listeners once, whether or not a setting changed.
    focal->applyOptionsResult (23);
    EXPECT_EQ (focal->flip, 2);
    EXPECT_EQ (counter.changes, 1);

    // A result of 0 stands for a dismissed menu: flip keeps its value, distribution and cover read
    // 0, and the listeners are still notified.
    focal->applyOptionsResult (0);
    EXPECT_EQ (focal->flip, 2);
    EXPECT_EQ (focal->distribution, 0);
    EXPECT_EQ (focal->cover, 0);
    EXPECT_EQ (counter.changes, 2);

    // Shown for real: the menu does not block, and dismissing it reports.
    focal->showOptionsMenu();
    // showOptionsMenu returns before the menu closes, so no change has been counted yet.
    EXPECT_EQ (counter.changes, 2);
    test::pumpMessageLoop (50);
    juce::PopupMenu::dismissAllActiveMenus();
    // The dismissal is reported later from the message loop, hence the wait of up to two seconds.
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.changes == 3; }, 2000));
    EXPECT_EQ (focal->flip, 2);

    focal->getStageItem()->removeListener (&counter);
}

TEST (FocalSlice, MenuClosingAfterTheFocalIsGoneTouchesNothing)
{
    auto focal = makeFocal ({ 1920, 1080 }, { 0, 0, 1920, 1080 });
    test::ChangeCounter counter;
    focal->getStageItem()->addListener (&counter);

    focal->showOptionsMenu();
    test::pumpMessageLoop (50);

    // On a heavily loaded machine the menu may already have closed by
    // itself, reporting to the focal while it still existed: what counts is
    // that nothing arrives once the focal is gone.
    const auto changesWhileAlive = counter.changes;
    EXPECT_LE (changesWhileAlive, 1);
    // Destroying the focal while its menu is open must leave the later dismissal with nothing to
    // report to.
    focal.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    test::pumpMessageLoop (100);
    EXPECT_EQ (counter.changes, changesWhileAlive);
}

TEST (FocalSlice, ReplacingTheItemDropsTheButtonsOfTheOldOne)
{
    auto focal = makeFocal ({ 1000, 500 }, { 0, 0, 1000, 500 });
    auto slice = makeSlice (1, { 100, 100, 100, 100 });
    focal->updateCoverage (slice.get());
    focal->rebuildCoveredButtons();
    ASSERT_EQ (focal->coveredButtons.size(), 1);

    // Creating a new item discards the buttons built for the previous one, both on the focal and
    // on the new item.
    focal->createStageItem();
    EXPECT_EQ (focal->coveredButtons.size(), 0);
    EXPECT_TRUE (test::itemOf (*focal).coveredButtons.isEmpty());
}
