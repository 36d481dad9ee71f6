/*
 * Tests how a FocalSlice decides which ArenaSlices it covers, and how it keeps its coveredSlices
 * list, the slices' listener registrations and its CoveredButton children in step. Each test
 * builds a focal with makeFocal and slices with makeSlice, or a whole model, then calls
 * updateCoverage per slice or once over the screens. It then calls rebuildCoveredButtons and
 * checks the covered list, the buttons' stacking order, bounds, IDs and toggles, and the
 * exclusions. A rebuild works from the coverage left by the last updateCoverage calls. Button
 * clicks are followed by pumping the message loop before exclusions are checked.
 */
#include "model/FocalSlice.h"
#include "stage/CoveredButton.h"
#include "support/model/ModelFixtures.h"
#include "support/model/SliceTestHelpers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace corvadine;
using test::makeFocal;
using test::makeSlice;

namespace
{
// The quarter turn used by the rotated-focal test.
const float pi = juce::MathConstants<float>::pi;

// The focal spans (10000, 4000)-(11000, 4500) on the stage.
const juce::Rectangle<float> focalArea (10000, 4000, 1000, 500);

// Checks, for every slice given, that it has the focal as a listener exactly when the focal lists
// it as covered; the slice's name is streamed so a failure names it.
void expectListenerInvariant (FocalSlice& focal, const std::vector<ArenaSlice*>& all)
{
    for (auto* slice : all)
        EXPECT_EQ (slice->hasListener (&focal), focal.coveredSlices.contains (slice)) << slice->name;
}

// Returns false at the first NaN or infinite value among the six affine coefficients; used to
// check a focal whose resolution has a zero side.
bool isFinite (const juce::AffineTransform& t)
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace

// Each case is run in both modes: cover 0 must match the case's complete flag, cover 1 its partial
// flag.
TEST (FocalCoverage, FollowsTheRulesOfBothModes)
{
    // One outline in stage coordinates, whether its stage item is hidden, and the expected result
    // for each mode.
    struct Case
    {
        const char* what;
        juce::Array<juce::Point<float>> points;
        bool hidden;
        bool complete, partial;
    };

    // Builds the four corners from the top-left, going along the top first; e.g. rect (10100,
    // 4100, 200, 100) gives (10100, 4100), (10300, 4100), (10300, 4200), (10100, 4200).
    auto rect = [] (float x, float y, float w, float h)
    {
        return test::pointList ({ { x, y }, { x + w, y }, { x + w, y + h }, { x, y + h } });
    };

    // "Half inside" spans x 10900 to 11100 against the focal's right edge at 11000, so it counts
    // only as partial; "beside" starts 100 past that edge. A shared edge still counts as complete.
    // Outlines with no area, collinear or a single point, are covered in neither mode.
    const Case cases[] = {
        { "wholly inside", rect (10100, 4100, 200, 100), false, true, true },
        { "enclosing the focal", rect (9000, 3000, 5000, 3000), false, true, true },
        { "the same rectangle", rect (10000, 4000, 1000, 500), false, true, true },
        { "edge lying on the focal's edge", rect (10000, 4000, 1000, 100), false, true, true },
        { "half inside", rect (10900, 4100, 200, 100), false, false, true },
        { "a band across the focal", rect (9900, 4200, 1200, 50), false, false, true },
        { "hidden, wholly inside", rect (10100, 4100, 200, 100), true, false, false },
        { "hidden, enclosing", rect (9000, 3000, 5000, 3000), true, false, false },
        { "beside the focal", rect (11100, 4100, 200, 100), false, false, false },
        { "far away", rect (60000, 8000, 200, 100), false, false, false },
        { "collinear points inside", test::pointList ({ { 10100, 4100 }, { 10200, 4200 }, { 10300, 4300 } }), false, false, false },
        { "a single point inside", test::pointList ({ { 10100, 4100 } }), false, false, false },
    };

    // A fresh focal and slice for every case and mode, so no registration from an earlier run
    // carries over.
    for (auto& c : cases)
        for (int cover : { 0, 1 })
        {
            auto focal = makeFocal ({ 1920, 1080 }, focalArea);
            focal->cover = cover;

            ArenaSlice slice;
            slice.uniqueId = 1;
            slice.name = c.what;
            slice.inputPoints = c.points;
            // The stage item must exist before hidden can be set on it.
            slice.createStageItem();
            slice.getStageItem()->hidden = c.hidden;

            focal->updateCoverage (&slice);
            EXPECT_EQ (focal->coveredSlices.contains (&slice), cover == 0 ? c.complete : c.partial)
                << c.what << (cover == 0 ? " (Complete)" : " (Partial)");

            // Nothing covered means no registration either.
            EXPECT_EQ (slice.hasListener (focal.get()), focal->coveredSlices.contains (&slice)) << c.what;
        }
}

// Checks that coveredSlices keeps the order in which slices were first covered, and that the
// listener invariant holds after each change.
TEST (FocalCoverage, KeepsTheOrderOfFirstAttachmentAndTheListenerInvariant)
{
    auto focal = makeFocal ({ 1920, 1080 }, focalArea);
    auto a = makeSlice (1, { 10100, 4100, 100, 100 });
    auto b = makeSlice (2, { 10300, 4100, 100, 100 });
    auto c = makeSlice (3, { 10500, 4100, 100, 100 });
    // All three slices lie between x 10100 and 10600, inside the focal's 10000 to 11000.
    const std::vector<ArenaSlice*> all { a.get(), b.get(), c.get() };

    for (auto* s : all)
        focal->updateCoverage (s);

    // The list follows the order of the updateCoverage calls.
    EXPECT_EQ (focal->coveredSlices, juce::Array<ArenaSlice*> ({ a.get(), b.get(), c.get() }));
    expectListenerInvariant (*focal, all);

    // Testing again changes nothing; a slice that leaves and comes back goes last.
    focal->updateCoverage (a.get());
    // Kept so b can be put back on exactly the same placement.
    const auto home = b->getStageItem()->committedTransform;
    // Moving 20000 in x puts b at 30300, far outside the focal.
    b->getStageItem()->setPlacement (home.translated (20000, 0));
    focal->updateCoverage (b.get());
    EXPECT_EQ (focal->coveredSlices, juce::Array<ArenaSlice*> ({ a.get(), c.get() }));
    expectListenerInvariant (*focal, all);

    b->getStageItem()->setPlacement (home);
    focal->updateCoverage (b.get());
    // On return b is appended at the end, not put back into its old slot.
    EXPECT_EQ (focal->coveredSlices, juce::Array<ArenaSlice*> ({ a.get(), c.get(), b.get() }));
    expectListenerInvariant (*focal, all);

    // Hiding drops it whatever the geometry.
    c->getStageItem()->hidden = true;
    // c's geometry is unchanged; only the hidden flag removes it.
    focal->updateCoverage (c.get());
    EXPECT_EQ (focal->coveredSlices, juce::Array<ArenaSlice*> ({ a.get(), b.get() }));
    expectListenerInvariant (*focal, all);
}

// Two focals over the same slices, so deleting one slice must update both.
TEST (FocalCoverage, DeletedSlicesAndFocalsLeaveNoDanglingListener)
{
    auto first = makeFocal ({ 1920, 1080 }, focalArea);
    auto second = makeFocal ({ 1920, 1080 }, focalArea);
    auto kept = makeSlice (1, { 10100, 4100, 100, 100 });
    auto doomed = makeSlice (2, { 10300, 4100, 100, 100 });

    // Both focals register with both slices and build a button for each.
    for (auto* f : { first.get(), second.get() })
    {
        f->updateCoverage (kept.get());
        f->updateCoverage (doomed.get());
        f->rebuildCoveredButtons();
    }

    // Deleting the slice alone is expected to drop it from both focals' lists.
    doomed.reset();
    EXPECT_EQ (first->coveredSlices, juce::Array<ArenaSlice*> ({ kept.get() }));
    EXPECT_EQ (second->coveredSlices, juce::Array<ArenaSlice*> ({ kept.get() }));
    // Until the next rebuild a button can outlive its slice; sliceOfButton must then give nullptr
    // rather than the deleted slice.
    EXPECT_EQ (first->sliceOfButton (first->coveredButtons[1]), nullptr);

    // The button of the deleted slice goes at the next rebuild; deleting the
    // focals then unregisters them from the slice that is left, so deleting
    // that slice calls no one (ASan reports any use of a deleted focal).
    first->rebuildCoveredButtons();
    // Only the kept slice's button remains after the rebuild.
    EXPECT_EQ (first->coveredButtons.size(), 1);
    first.reset();
    second.reset();
    // Each deleted focal has taken itself off the remaining slice.
    EXPECT_TRUE (kept->listeners.isEmpty());
    kept.reset();
}

// With resolution 1000 x 500 over a 1000 x 500 area, a stage unit is one focal pixel.
TEST (FocalCoverage, RebuildReusesButtonsAndSortsSmallInFront)
{
    auto focal = makeFocal ({ 1000, 500 }, focalArea);
    auto large = makeSlice (1, { 10100, 4100, 100, 100 });
    // A negative id; the button's component ID is that id as text, "-42".
    auto small = makeSlice (-42, { 10120, 4120, 10, 10 });

    focal->updateCoverage (large.get());
    focal->updateCoverage (small.get());
    focal->rebuildCoveredButtons();

    ASSERT_EQ (focal->coveredButtons.size(), 2);
    auto& item = test::itemOf (*focal);
    // Button pointers saved to check that a second rebuild reuses them instead of making new ones.
    juce::Array<CoveredButton*> before;
    for (auto* b : focal->coveredButtons)
        before.add (b);

    focal->rebuildCoveredButtons();
    ASSERT_EQ (focal->coveredButtons.size(), 2);
    EXPECT_TRUE (before.contains (focal->coveredButtons[0]));
    EXPECT_TRUE (before.contains (focal->coveredButtons[1]));
    // The stage item's own button list matches the focal's.
    EXPECT_EQ (item.coveredButtons.size(), 2);

    auto* smallButton = item.findChildWithID ("-42");
    auto* largeButton = item.findChildWithID ("1");
    ASSERT_NE (smallButton, nullptr);
    ASSERT_NE (largeButton, nullptr);
    // A higher child index means the small button is painted above the large one.
    EXPECT_GT (item.getIndexOfChildComponent (smallButton), item.getIndexOfChildComponent (largeButton));
    // Both behind the overlay and the remove button.
    EXPECT_LT (item.getIndexOfChildComponent (smallButton), item.getIndexOfChildComponent (item.overlay.get()));

    // The button fills the slice as seen in the focal's pixels (the focal is
    // placed at its own size here).
    EXPECT_EQ (largeButton->getBounds(), juce::Rectangle<int> (100, 100, 100, 100));
    // The button's name is "Slice " followed by the slice id.
    EXPECT_EQ (largeButton->getName(), "Slice 1");

    // A focal that covers nothing has no buttons left.
    large->getStageItem()->hidden = true;
    small->getStageItem()->hidden = true;
    // Both slices are now hidden, so coverage drops them and the rebuild removes every button.
    focal->updateCoverage (large.get());
    focal->updateCoverage (small.get());
    focal->rebuildCoveredButtons();
    EXPECT_EQ (focal->coveredButtons.size(), 0);
    EXPECT_EQ (item.coveredButtons.size(), 0);
}

// However the buttons stood, a rebuild leaves them as sending each to the
// back, smallest first, does: the largest at the back, all of them behind
// the item's other children, which keep their order.
TEST (FocalCoverage, RebuiltButtonsStandLargestAtTheBackBehindTheRest)
{
    auto focal = makeFocal ({ 1000, 500 }, focalArea);
    std::vector<std::unique_ptr<ArenaSlice>> slices;

    for (int i = 0; i < 8; ++i)
    {
        // (i * 37) % 8 runs through 0, 5, 2, 7, 4, 1, 6, 3, so the sides are 10, 60, 30, 80, 50,
        // 20, 70, 40: all different and out of order.
        const auto side = 10 + ((i * 37) % 8) * 10;
        // Slices start 110 apart from x 10050, so even the 80-wide ones never overlap and all end
        // before 11000.
        slices.push_back (makeSlice (i + 1, { 10050.0f + 110.0f * (float) i, 4100.0f, (float) side, (float) side }));
        focal->updateCoverage (slices.back().get());
    }

    focal->rebuildCoveredButtons();
    auto& item = test::itemOf (*focal);

    // The first count children must be buttons, child i must be coveredButtons[count - 1 - i], and
    // their shape areas must not grow; so coveredButtons runs smallest first and the largest is
    // child 0, at the back.
    const auto expectStacked = [&]
    {
        const auto count = focal->coveredButtons.size();
        ASSERT_GE (item.getNumChildComponents(), count);
        // Starting at the largest double lets the first button pass.
        double area = std::numeric_limits<double>::max();

        for (int i = 0; i < count; ++i)
        {
            auto* button = dynamic_cast<CoveredButton*> (item.getChildComponent (i));
            ASSERT_NE (button, nullptr) << i;
            EXPECT_EQ (button, focal->coveredButtons[count - 1 - i]) << i;
            const auto box = button->shape.getBounds();
            EXPECT_LE ((double) box.getWidth() * box.getHeight(), area) << i;
            area = (double) box.getWidth() * box.getHeight();
        }
    };

    expectStacked();
    // The item's non-button children, recorded to check that a rebuild keeps their order.
    juce::Array<juce::Component*> others;
    for (int i = focal->coveredButtons.size(); i < item.getNumChildComponents(); ++i)
        others.add (item.getChildComponent (i));

    // Sizes turned about, one slice more, the buttons put anywhere.
    for (size_t i = 0; i < slices.size(); ++i)
    {
        auto* sliceItem = slices[i]->getStageItem();
        // Reverses the sizes: i = 0 now gets 80, i = 3 gets 10.
        const auto side = 80.0f - 10.0f * (float) ((i * 37) % 8);
        using P = juce::Point<float>;
        sliceItem->setOutline (juce::Array<P> (P (0.0f, 0.0f), P (side, 0.0f), P (side, side), P (0.0f, side)), 0.0f);
    }

    // A ninth slice, 45 x 45 inside the focal, which the next rebuild must add.
    slices.push_back (makeSlice (99, { 10050.0f, 4300.0f, 45.0f, 45.0f }));
    for (auto& slice : slices)
        focal->updateCoverage (slice.get());

    // Stir the stacking before the rebuild: one button raised to the front, another sent to the
    // back.
    focal->coveredButtons[2]->toFront (false);
    focal->coveredButtons[5]->toBack();
    focal->rebuildCoveredButtons();

    // The eight earlier slices plus the new one.
    ASSERT_EQ (focal->coveredButtons.size(), 9);
    expectStacked();
    juce::Array<juce::Component*> othersAfter;
    for (int i = focal->coveredButtons.size(); i < item.getNumChildComponents(); ++i)
        othersAfter.add (item.getChildComponent (i));
    EXPECT_EQ (othersAfter, others);
}

// Two slices share id 7, so reuse across rebuilds must match buttons to slices, not to ids alone.
TEST (FocalCoverage, SlicesSharingAnIdKeepTheirOwnButtons)
{
    auto focal = makeFocal ({ 1000, 500 }, focalArea);
    auto left = makeSlice (7, { 10100, 4100, 100, 100 });
    auto right = makeSlice (7, { 10500, 4100, 300, 200 });

    focal->updateCoverage (left.get());
    focal->updateCoverage (right.get());
    focal->rebuildCoveredButtons();
    // The second rebuild goes through the reuse path, which must not swap the two buttons.
    focal->rebuildCoveredButtons();

    ASSERT_EQ (focal->coveredButtons.size(), 2);
    // Only the left slice is 100 wide; the right one is 300.
    auto* leftButton = focal->coveredButtons[0]->getWidth() == 100 ? focal->coveredButtons[0] : focal->coveredButtons[1];
    auto* rightButton = leftButton == focal->coveredButtons[0] ? focal->coveredButtons[1] : focal->coveredButtons[0];
    EXPECT_EQ (focal->sliceOfButton (leftButton), left.get());
    EXPECT_EQ (leftButton->getBounds(), juce::Rectangle<int> (100, 100, 100, 100));
    EXPECT_EQ (focal->sliceOfButton (rightButton), right.get());
    // Scale 1 here, so stage (10500, 4100) lands at pixel (500, 100).
    EXPECT_EQ (rightButton->getBounds(), juce::Rectangle<int> (500, 100, 300, 200));
    EXPECT_EQ (leftButton->getComponentID(), "7");
    EXPECT_EQ (rightButton->getComponentID(), "7");
}

TEST (FocalCoverage, RotatedFocalShowsTheSliceTurnedIntoItsFrame)
{
    // A focal of 1000 x 500 pixels shown 200 x 100 on the stage and turned
    // by a quarter turn, over an unrotated 200 x 100 slice on its centre.
    auto focal = makeFocal ({ 1000, 500 }, { 400, 450, 200, 100 });
    auto& item = test::itemOf (*focal);
    // As the gizmo turns it: the turn is pending until the commit folds it in.
    item.pendingRotation = pi / 2;
    // Turned about (500, 500), the centre of the stage area 400 + 100 by 450 + 50.
    item.setPlacement (item.committedTransform.rotated (pi / 2, 500, 500));
    // Partial mode, so the turned slice still counts as covered.
    focal->cover = 1;

    auto slice = makeSlice (1, { 400, 450, 200, 100 });
    focal->updateCoverage (slice.get());
    ASSERT_EQ (focal->coveredSlices.size(), 1);
    focal->rebuildCoveredButtons();
    ASSERT_EQ (focal->coveredButtons.size(), 1);

    // Turned back it is 100 x 200 on the stage; times 5 into the pixels.
    EXPECT_EQ (focal->coveredButtons[0]->getBounds(), juce::Rectangle<int> (250, -250, 500, 1000));
    // The shape is held in the button's own coordinates, so it starts at (0, 0).
    EXPECT_EQ (focal->coveredButtons[0]->shape.getBounds(), juce::Rectangle<float> (0, 0, 500, 1000));
}

TEST (FocalCoverage, TogglesFollowExclusions)
{
    auto focal = makeFocal ({ 1000, 500 }, focalArea);
    auto a = makeSlice (1, { 10100, 4100, 100, 100 });
    auto b = makeSlice (2, { 10300, 4100, 100, 100 });
    focal->updateCoverage (a.get());
    focal->updateCoverage (b.get());
    // Slice 2 is excluded before the rebuild, so its button starts switched off.
    focal->setExcluded (2, true);
    focal->rebuildCoveredButtons();

    auto& item = test::itemOf (*focal);
    auto* on = dynamic_cast<CoveredButton*> (item.findChildWithID ("1"));
    auto* off = dynamic_cast<CoveredButton*> (item.findChildWithID ("2"));
    ASSERT_NE (on, nullptr);
    ASSERT_NE (off, nullptr);
    EXPECT_TRUE (on->getToggleState());
    EXPECT_FALSE (off->getToggleState());
    // Excluded slices are left out of the active ones.
    EXPECT_EQ (focal->getActiveSlices(), juce::Array<ArenaSlice*> ({ a.get() }));

    // Counts change notifications sent by the stage item.
    test::ChangeCounter counter;
    item.addListener (&counter);

    // Not selected: a click toggles the button but changes no exclusion.
    off->triggerClick();
    // Time for the click to be delivered and handled before anything is checked.
    test::pumpMessageLoop (50);
    EXPECT_EQ (focal->excludedIds, juce::Array<juce::int64> ({ 2 }));
    // Slice 2 is still excluded, yet the click was still reported once.
    EXPECT_EQ (counter.changes, 1);

    // The rebuild that follows a report puts the toggle back.
    focal->rebuildCoveredButtons();
    // The rebuild sets each toggle from the exclusions again.
    EXPECT_FALSE (off->getToggleState());

    // Selected: switching it on includes the slice again, off excludes.
    item.setSelected (true);
    // Selecting the item passes the selection on to its buttons.
    EXPECT_TRUE (off->focalSelected);
    off->triggerClick();
    test::pumpMessageLoop (50);
    EXPECT_TRUE (focal->excludedIds.isEmpty());
    on->triggerClick();
    test::pumpMessageLoop (50);
    EXPECT_EQ (focal->excludedIds, juce::Array<juce::int64> ({ 1 }));
    // One report from the unselected click plus one for each of the two selected clicks.
    EXPECT_EQ (counter.changes, 3);

    // All excluded: none active, both still visible.
    focal->setExcluded (2, true);
    EXPECT_TRUE (focal->getActiveSlices().isEmpty());
    // Excluded slices are still visible ones.
    EXPECT_EQ (focal->getVisibleSlices(), juce::Array<ArenaSlice*> ({ a.get(), b.get() }));
    item.removeListener (&counter);
}

TEST (FocalCoverage, AClickWhereTwoButtonsOverlapTogglesBoth)
{
    // Placed at its own resolution at the origin, so stage coordinates equal focal pixels.
    auto focal = makeFocal ({ 1000, 500 }, { 0, 0, 1000, 500 });
    auto large = makeSlice (1, { 100, 100, 300, 300 });
    // The small slice lies inside the large one, so (200, 200) hits both; the third at x 600 to
    // 700 is missed.
    auto small = makeSlice (2, { 150, 150, 100, 100 });
    auto elsewhere = makeSlice (3, { 600, 100, 100, 100 });

    for (auto* s : { large.get(), small.get(), elsewhere.get() })
        focal->updateCoverage (s);
    focal->rebuildCoveredButtons();

    // Hit-testing through Component::contains needs a window.
    juce::Component window;
    window.setBounds (0, 0, 1000, 500);
    auto& item = test::itemOf (*focal);
    window.addAndMakeVisible (item);
    // Putting the window on the desktop gives it a peer, which the hit-testing relies on.
    window.addToDesktop (0);
    window.setVisible (true);
    item.setSelected (true);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> where (200, 200);
    const auto now = juce::Time::getCurrentTime();
    // A single click built by hand at (200, 200) and handed straight to the item's click handler.
    juce::MouseEvent click (source, where, {}, juce::MouseInputSource::defaultPressure, 0, 0, 0, 0,
                            &item, &item, now, where, now, 1, false);
    item.handleTransformerClick (click);
    test::pumpMessageLoop (50);

    // Both overlapping slices began included, so one click excludes both.
    EXPECT_TRUE (focal->excludedIds.contains (1));
    EXPECT_TRUE (focal->excludedIds.contains (2));
    EXPECT_FALSE (focal->excludedIds.contains (3));

    // The item is taken out before the window goes, since the focal owns it.
    window.removeChildComponent (&item);
    window.removeFromDesktop();
}

TEST (FocalCoverage, FocalsWithoutAnAreaCoverNothingAndStoreNothingUnusable)
{
    auto slice = makeSlice (1, { 10100, 4100, 100, 100 });

    // Width zero, height zero, then both zero.
    for (auto resolution : { juce::Point<int> (0, 1080), juce::Point<int> (1920, 0), juce::Point<int> (0, 0) })
    {
        auto focal = makeFocal ({ 1920, 1080 }, focalArea);
        focal->updateCoverage (slice.get());
        focal->rebuildCoveredButtons();
        // Before the change the slice is covered and has its button.
        ASSERT_EQ (focal->coveredButtons.size(), 1);

        focal->setResolution (resolution);
        auto& item = test::itemOf (*focal);
        EXPECT_TRUE (isFinite (item.getTransform())) << resolution.toString();
        // The resolution is stored as given, even with a zero side.
        EXPECT_EQ (item.resolution, resolution);

        focal->updateCoverage (slice.get());
        EXPECT_TRUE (focal->coveredSlices.isEmpty()) << resolution.toString();
        focal->rebuildCoveredButtons();
        EXPECT_EQ (focal->coveredButtons.size(), 0);

        // The serialized transform must hold no NaN or infinite value.
        auto position = focal->toValueTree().getChildWithName ("position");
        EXPECT_FALSE (position["transform"].toString().containsIgnoreCase ("nan")) << resolution.toString();
        EXPECT_FALSE (position["transform"].toString().containsIgnoreCase ("inf")) << resolution.toString();
    }
}

TEST (FocalCoverage, DrawsAFocalOverTwoSlices)
{
    // A small stage: two slices side by side, a focal laid partly over both.
    juce::Component stage;
    stage.setBounds (0, 0, 1200, 600);

    auto left = makeSlice (1, { 100, 100, 500, 300 });
    auto right = makeSlice (2, { 640, 150, 420, 360 });
    // The focal spans x 300 to 940 and y 120 to 480, partly over the left slice (100 to 600) and
    // the right one (640 to 1060).
    auto focal = makeFocal ({ 1920, 1080 }, { 300, 120, 640, 360 });
    focal->cover = 1;
    test::itemOf (*focal).compositionSize = { 1920, 1080 };
    // Only the left slice stays included.
    focal->setExcluded (2, true);

    for (auto* s : { left.get(), right.get() })
    {
        s->getStageItem()->hidden = false;
        stage.addAndMakeVisible (s->getStageItem());
        focal->updateCoverage (s);
    }

    stage.addAndMakeVisible (focal->getStageItem());
    focal->rebuildCoveredButtons();
    focal->getStageItem()->setSelected (true);
    ASSERT_EQ (focal->coveredButtons.size(), 2);

    juce::Image image (juce::Image::ARGB, 1200, 600, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Paints the stage with all its children: both slices, then the focal on top.
        stage.paintEntireComponent (g, true);
    }

    auto file = test::writeSnapshot (image, "focal-over-two-slices");
    EXPECT_TRUE (file.existsAsFile());

    // Inside the focal over the included left slice: its yellow fill.
    auto included = image.getPixelAt (400, 250);
    // (400, 250) lies inside both the focal and the left slice.
    EXPECT_GT (included.getRed(), 150);
    EXPECT_GT (included.getGreen(), 150);

    // The children belong to the slices and the focal, so they are taken off before the stage is
    // destroyed.
    stage.removeAllChildren();
}

// Checks that the overload taking all screens gives the same list, in the same order, as updating
// slice by slice.
TEST (FocalCoverage, OnePassOverAllSlicesAgreesWithSliceBySlice)
{
    // A grid of slices; the focals and some slices move and hide between rounds.
    std::vector<SliceInfo> infos;

    // A grid of 6 columns by 4 rows, 300 by 250 apart, with 280 x 230 slices that leave 20-unit
    // gaps.
    for (int i = 0; i < 24; ++i)
        infos.push_back (test::rectangleSlice (i + 1, "Slice " + juce::String (i + 1),
                                               { (float) (i % 6) * 300.0f, (float) (i / 6) * 250.0f, 280.0f, 230.0f }));

    auto model = test::modelWith ({ 1920, 1080 }, { test::screenOf (100, infos) });
    auto* look = model->addLook ({ 1920, 1080 });
    const auto stageArea = test::onStage (*model, { 0, 0, 1920, 1080 });
    auto& onePass = test::addFocal (*look, stageArea, 0, 0, 1);
    auto& bySlice = test::addFocal (*look, stageArea, 0, 0, 1);

    std::vector<ArenaSlice*> all;
    for (auto* slice : model->screens.getFirst()->slices)
        all.push_back (slice);

    // A fixed seed makes every round the same on each run.
    juce::Random random (99);

    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        // A random area from 100 x 100 up to 1000 x 600, inside the stage area's range.
        const juce::Rectangle<float> area (stageArea.getX() + random.nextFloat() * 1500.0f,
                                           stageArea.getY() + random.nextFloat() * 800.0f,
                                           100.0f + random.nextFloat() * 900.0f, 100.0f + random.nextFloat() * 500.0f);
        // Every third round turns the focals by up to one radian.
        const auto turn = round % 3 == 0 ? random.nextFloat() : 0.0f;

        // Both focals get the same outline and placement, so only the update path differs.
        for (auto* focal : { &onePass, &bySlice })
        {
            auto* item = focal->getStageItem();
            item->fitOutlineInto (area);
            item->setPlacement (item->committedTransform.rotated (turn, area.getCentreX(), area.getCentreY()));
        }

        // Moves one random slice by up to 100 either way along x.
        auto* moved = all[(size_t) random.nextInt ((int) all.size())]->getStageItem();
        moved->setPlacement (moved->committedTransform.translated (random.nextFloat() * 200.0f - 100.0f, 0.0f));
        // Hides or shows another random slice.
        all[(size_t) random.nextInt ((int) all.size())]->getStageItem()->hidden = random.nextBool();

        onePass.updateCoverage (model->screens);

        for (auto* slice : all)
            bySlice.updateCoverage (slice);

        // Compares the lists in order, so both paths must also agree on the order of first
        // attachment.
        EXPECT_EQ (onePass.coveredSlices, bySlice.coveredSlices);
        expectListenerInvariant (onePass, all);
    }
}
