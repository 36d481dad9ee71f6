/*
 * Checks StageItem's behaviour. It covers its starting state, tracking of shown children,
 * placement of its lock and remove buttons, lock and remove clicks and how they reach listeners,
 * deferring button updates while the buttons are hidden, mouse handling for popup, selectable and
 * locked items, and clicks handed on by a covering widget. RecordingListener writes "name:event"
 * entries into one shared log, so a test can read the order in which listeners were called. The
 * ListenedItem fixture registers a, b and c in that order on a heap-owned item, and
 * ItemUnderWidget adds a stage, a covering widget and a desktop window on top of it.
 */
#include "stage/StageItem.h"

#include "support/TestSupport.h"
#include "widgets/SvgButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace corvadine;
using corvadine::test::corners;

namespace
{
using Log = std::vector<std::string>;

// Records every call as "name:event" and can act inside a call.
struct RecordingListener final : StageItem::Listener
{
    // The log is held by reference, so every listener in a fixture writes into one vector and the
    // entries show the order across listeners; the Log must outlive the listener.
    RecordingListener (Log& l, std::string n) : log (l), name (std::move (n)) {}

    void stageItemChanged (StageItem* item) override { record ("changed", item); }
    void stageItemLockChanged (StageItem* item) override { record ("lock", item); }
    void stageItemDeleteRequested (StageItem* item) override { record ("delete", item); }

    // The entry is written before the action runs, so a listener whose action deletes the item
    // still appears in the log, which is why the deletion test expects "b:delete".
    void record (const std::string& event, StageItem* item)
    {
        log.push_back (name + ":" + event);

        if (action)
            action (item);
    }

    Log& log;
    std::string name;
    // Empty unless a test sets it; when set, it runs inside the notification with the sender,
    // letting a test remove listeners or destroy the item in the middle of a broadcast.
    std::function<void (StageItem*)> action;
};

// An item kind that can be picked, as the slice and focal items can.
struct SelectableItem final : StageItem
{
    // The base StageItem answers false, as the first test checks.
    bool isSelectable() override { return true; }
};

// The colours of the fully covered pixels of a component's picture.
std::set<juce::uint32> opaqueColours (juce::Component& component)
{
    // The snapshot is taken at scale 1 and includes children.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255)
                colours.insert (c.getARGB());

    return colours;
}

struct ListenedItem : testing::Test
{
    ListenedItem()
    {
        // The 200-wide outline gives the buttons a corner to line up from and gives mouse events
        // an area. Because listeners are added a, b, c and broadcasts run last-added first, the
        // expected logs read c, b, a.
        item->setOutline (corners ({ 200, 100 }), 0.0f);
        for (auto* l : { &a, &b, &c })
            item->addListener (l);
    }

    Log log;
    RecordingListener a { log, "a" }, b { log, "b" }, c { log, "c" };
    // The item is heap-owned so a listener can reset it mid-call. It is declared after the
    // listeners and the log, so it is destroyed before them.
    std::unique_ptr<StageItem> item = std::make_unique<StageItem>();
};
} // namespace

TEST (StageItem, StartsHiddenAndUnlockedWithHiddenButtons)
{
    StageItem item;

    EXPECT_TRUE (item.hidden);
    EXPECT_FALSE (item.locked);
    EXPECT_FALSE (item.selected);
    EXPECT_FALSE (item.hovered);
    EXPECT_FALSE (item.isSelectable());
    EXPECT_FALSE (item.canTransform());
    EXPECT_TRUE (item.isLayoutItem());

    // Both buttons start hidden but are already children of the item; only the lock button toggles
    // on click.
    EXPECT_FALSE (item.lockButton->isVisible());
    EXPECT_FALSE (item.removeButton->isVisible());
    EXPECT_EQ (item.lockButton->getParentComponent(), &item);
    EXPECT_EQ (item.removeButton->getParentComponent(), &item);
    EXPECT_TRUE (item.lockButton->getClickingTogglesState());
    EXPECT_FALSE (item.removeButton->getClickingTogglesState());
    EXPECT_EQ (item.ownButtons, (juce::Array<juce::Component*> { item.lockButton.get(), item.removeButton.get() }));

    for (auto* button : { item.lockButton.get(), item.removeButton.get() })
    {
        // Both buttons share one palette, compared exactly. The normal and disabled colours derive
        // from the same base colour by changing saturation and brightness, so changing that base
        // changes both expectations.
        EXPECT_EQ (button->normalColour, juce::Colour (0xff9d03f2).withSaturation (0.75f));
        EXPECT_EQ (button->overColour, juce::Colour (0xffdfdf17));
        EXPECT_EQ (button->downColour, juce::Colour (0xffa2a235));
        EXPECT_EQ (button->disabledColour, juce::Colour (0xff9d03f2).withBrightness (0.5f).withSaturation (0.6f));
        EXPECT_FALSE (button->shape.isEmpty());
    }
}

// Whether any child is shown, as a look at every child would tell, however
// the children come and go and are shown or hidden.
TEST (StageItem, KnowsWhetherItShowsAChild)
{
    StageItem item;
    juce::Component other;
    // This is the reference answer, found by walking the children directly; showsNoChild must
    // match it after every step.
    const auto anyShown = [&]
    {
        for (auto* child : item.getChildren())
            if (child->isVisible())
                return true;

        return false;
    };

    // Each step builds on the state left by the one before, so the order matters. For example, the
    // remove button is shown while detached, which must not count, and then re-added already
    // visible, which must count.
    const std::pair<const char*, std::function<void()>> steps[] {
        { "as made", [] {} },
        { "lock button shown", [&] { item.lockButton->setVisible (true); } },
        { "remove button shown too", [&] { item.removeButton->setVisible (true); } },
        { "lock button hidden", [&] { item.lockButton->setVisible (false); } },
        { "remove button hidden", [&] { item.removeButton->setVisible (false); } },
        { "another child, hidden", [&] { item.addChildComponent (other); } },
        { "the other child shown", [&] { other.setVisible (true); } },
        { "the other child hidden", [&] { other.setVisible (false); } },
        { "the other child shown and taken out", [&] { other.setVisible (true); item.removeChildComponent (&other); } },
        { "remove button taken out and shown", [&] { item.removeChildComponent (item.removeButton.get()); item.removeButton->setVisible (true); } },
        { "remove button back", [&] { item.addChildComponent (*item.removeButton); } },
    };

    for (const auto& [name, step] : steps)
    {
        step();
        // The step's name is streamed so a failure names the step at which the two answers parted.
        EXPECT_EQ (item.showsNoChild(), ! anyShown()) << name;
    }
}

TEST (StageItem, VisibleButtonsLineUpFromTheTopRightCorner)
{
    // An empty expected rectangle means the hidden button's bounds are never set.
    struct Case
    {
        float width;
        bool lock, remove;
        juce::Rectangle<int> lockBounds, removeBounds;
    };

    // Buttons are 50 by 50, 10 from the top and from the right edge, placed leftwards with a gap
    // of 10. At width 200 the first visible button sits at x = 200 − 10 − 50 = 140 and the next at
    // 140 − 10 − 50 = 80. Only visible buttons take a slot, so a lone remove button moves to 140.
    // At width 40 the lock button reaches −20, with no clamping.
    const Case cases[] = {
        { 200, true, false, { 140, 10, 50, 50 }, {} },
        { 200, true, true, { 140, 10, 50, 50 }, { 80, 10, 50, 50 } },
        { 200, false, true, {}, { 140, 10, 50, 50 } },
        { 40, true, false, { -20, 10, 50, 50 }, {} },
    };

    for (const auto& c : cases)
    {
        StageItem item;
        item.lockButton->setVisible (c.lock);
        item.removeButton->setVisible (c.remove);
        // Visibility is set before the outline so the layout run by setOutline sees the final set
        // of visible buttons.
        item.setOutline (corners ({ c.width, 100 }), 0.0f);

        EXPECT_EQ (item.lockButton->getBounds(), c.lockBounds);
        EXPECT_EQ (item.removeButton->getBounds(), c.removeBounds);
    }
}

TEST_F (ListenedItem, LockClickLocksTheItemAndSendsItBack)
{
    // The sibling is added first, so the unlocked item sits at index 1; the check at 189 shows
    // that locking moves it to index 0.
    juce::Component parent;
    juce::Component sibling;
    parent.addAndMakeVisible (sibling);
    parent.addAndMakeVisible (*item);
    item->lockButton->setVisible (true);
    item->removeButton->setVisible (true);
    // The remove button is given real bounds so its snapshot has pixels to sample.
    item->removeButton->setBounds (0, 0, 50, 50);

    // triggerClick is handled through the message loop, so the test pumps until the lock has taken
    // effect.
    item->lockButton->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return item->locked; }));

    EXPECT_EQ (log, (Log { "c:lock", "b:lock", "a:lock" }));
    EXPECT_TRUE (item->lockButton->getToggleState());
    EXPECT_FALSE (item->removeButton->isEnabled());
    EXPECT_EQ (parent.getIndexOfChildComponent (item.get()), 0);
    // Every opaque pixel of the remove button is in the disabled colour, so the lock must also
    // repaint the button it disables.
    EXPECT_EQ (opaqueColours (*item->removeButton), (std::set<juce::uint32> { item->removeButton->disabledColour.getARGB() }));

    // A locked item cannot be removed, by a click or by a direct call.
    log.clear();
    // The message loop is pumped so a queued click would have run before the log is checked; the
    // direct buttonClicked call must also be refused while the item is locked.
    item->removeButton->triggerClick();
    test::pumpMessageLoop (50);
    item->buttonClicked (item->removeButton.get());
    EXPECT_TRUE (log.empty());

    item->lockButton->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return ! item->locked; }));

    EXPECT_EQ (log, (Log { "c:lock", "b:lock", "a:lock" }));
    EXPECT_TRUE (item->removeButton->isEnabled());
    // Unlocking restores the item above its sibling.
    EXPECT_EQ (parent.getIndexOfChildComponent (item.get()), 1);
    EXPECT_EQ (opaqueColours (*item->removeButton), (std::set<juce::uint32> { item->removeButton->normalColour.getARGB() }));
}

TEST_F (ListenedItem, LockSetAsClickedEndsAsTheButtonsClick)
{
    // The same item and a twin, one locked and unlocked through its button,
    // the other through setLockedAsClicked: state, order and reports agree.
    StageItem twin;
    Log twinLog;
    RecordingListener t { twinLog, "t" };
    twin.addListener (&t);

    juce::Component parent, twinParent, sibling, twinSibling;
    parent.addAndMakeVisible (sibling);
    parent.addAndMakeVisible (*item);
    twinParent.addAndMakeVisible (twinSibling);
    twinParent.addAndMakeVisible (twin);

    int stateChanges = 0;
    item->lockButton->onStateChange = [&stateChanges] { ++stateChanges; };

    for (const bool lock : { true, true, false })
    {
        log.clear();
        twinLog.clear();
        stateChanges = 0;
        // This is worked out before the twin's toggle changes. On the second pass (true again)
        // nothing should change: there should be no reports and no state change on either item.
        const bool changes = twin.lockButton->getToggleState() != lock;

        // The twin goes the way a real click goes, through a synchronous toggle notification; the
        // item must reach the same end through setLockedAsClicked.
        twin.lockButton->setToggleState (lock, juce::sendNotificationSync);
        item->setLockedAsClicked (lock);

        EXPECT_EQ (item->locked, twin.locked);
        EXPECT_EQ (item->lockButton->getToggleState(), lock);
        EXPECT_EQ (item->removeButton->isEnabled(), twin.removeButton->isEnabled());
        EXPECT_EQ (parent.getIndexOfChildComponent (item.get()), twinParent.getIndexOfChildComponent (&twin));
        // Three listeners on the item, one on the twin.
        EXPECT_EQ (log.size(), changes ? 3u : 0u);
        EXPECT_EQ (twinLog.size(), changes ? 1u : 0u);
        // The toggle must change exactly once per real change, so setLockedAsClicked may not flip
        // the button twice or set it without notifying.
        EXPECT_EQ (stateChanges, changes ? 1 : 0);
    }

    // The button keeps following its state: a click toggles it back.
    item->lockButton->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return item->locked; }));
    EXPECT_TRUE (item->lockButton->getToggleState());
}

// Left for later, hidden buttons keep their state while the rest of the
// click (lock, order, reports) happens at once; caught up, or shown, they
// end as the click leaves them. A shown button is never left behind.
TEST_F (ListenedItem, HiddenButtonsLeftForLaterCatchUpAsTheClickLeavesThem)
{
    juce::Component parent, sibling;
    parent.addAndMakeVisible (sibling);
    parent.addAndMakeVisible (*item);
    int stateChanges = 0;
    item->lockButton->onStateChange = [&stateChanges] { ++stateChanges; };
    using Later = StageItem::HiddenButtons;

    // With the buttons hidden and "later" passed, the lock, the restack to index 0 and the three
    // reports happen at once, while the toggle and the remove button's enabled state stay as they
    // were.
    item->setLockedAsClicked (true, Later::later);
    EXPECT_TRUE (item->locked && item->lockedAsClicked() && item->areButtonsBehind());
    EXPECT_EQ (log.size(), 3u);
    EXPECT_EQ (parent.getIndexOfChildComponent (item.get()), 0);
    EXPECT_FALSE (item->lockButton->getToggleState());
    EXPECT_TRUE (item->removeButton->isEnabled());
    EXPECT_EQ (stateChanges, 0);

    // Taken again as it stands: nothing happens.
    log.clear();
    item->setLockedAsClicked (true, Later::later);
    EXPECT_TRUE (log.empty());

    // Unlocked before the buttons caught up: they never show the lock.
    item->locked = false;
    item->setLockedAsClicked (false, Later::later);
    EXPECT_EQ (log.size(), 3u);
    EXPECT_EQ (parent.getIndexOfChildComponent (item.get()), 1);
    // Catching up applies only the net result. Since the net state is unlocked and the toggle
    // never showed the lock, no state change fires.
    item->catchUpButtons();
    EXPECT_FALSE (item->areButtonsBehind());
    EXPECT_FALSE (item->lockButton->getToggleState());
    EXPECT_EQ (stateChanges, 0);

    item->locked = true;
    item->setLockedAsClicked (true, Later::later);
    item->catchUpButtons();
    // Here the net state is locked, so catching up flips the toggle once and lockButtonShowsLocked
    // follows it.
    EXPECT_TRUE (item->lockButton->getToggleState() && item->lockButtonShowsLocked);
    EXPECT_FALSE (item->removeButton->isEnabled());
    EXPECT_EQ (stateChanges, 1);

    // Shown while behind, the buttons are brought in line first.
    item->locked = false;
    item->setLockedAsClicked (false, Later::later);
    EXPECT_TRUE (item->lockButton->getToggleState());
    // Showing a button while the buttons are behind brings both buttons in line, so a shown button
    // never shows a stale lock.
    item->removeButton->setVisible (true);
    EXPECT_FALSE (item->areButtonsBehind());
    EXPECT_FALSE (item->lockButton->getToggleState());
    EXPECT_TRUE (item->removeButton->isEnabled());

    // With a button shown, the click happens whole at once.
    item->locked = true;
    // With a button shown, "later" has no effect and the toggle and remove button update at once.
    item->setLockedAsClicked (true, Later::later);
    EXPECT_FALSE (item->areButtonsBehind());
    EXPECT_TRUE (item->lockButton->getToggleState());
    EXPECT_FALSE (item->removeButton->isEnabled());
}

// The item's note of what its lock button shows follows the button whichever
// way its state changes.
TEST_F (ListenedItem, KnowsWhatItsLockButtonShows)
{
    struct Change
    {
        const char* how;
        std::function<void (StageItem&)> change;
    };

    // Every change must flip the toggle (checked at 339), so the steps alternate between on and
    // off. They include a change made without notification and the toggle's Value being pointed at
    // a new Value, and lockButtonShowsLocked must follow both. The message loop is pumped after
    // clicks because they run through it.
    const Change changes[] = {
        { "clicked", [] (StageItem& i) { i.lockButton->triggerClick(); test::pumpMessageLoop (3); } },
        { "set off quietly", [] (StageItem& i) { i.lockButton->setToggleState (false, juce::dontSendNotification); } },
        { "set on", [] (StageItem& i) { i.lockButton->setToggleState (true, juce::sendNotificationSync); } },
        { "item unlocked quietly", [] (StageItem& i) { i.setLockedQuietly (false); } },
        { "item locked quietly", [] (StageItem& i) { i.setLockedQuietly (true); } },
        { "item unlocked as clicked", [] (StageItem& i) { i.setLockedAsClicked (false); } },
        { "value made to refer", [] (StageItem& i) { i.lockButton->getToggleStateValue().referTo (juce::Value (true)); } },
        { "clicked again", [] (StageItem& i) { i.lockButton->triggerClick(); test::pumpMessageLoop (3); } },
    };

    EXPECT_FALSE (item->lockButtonShowsLocked);

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.how);
        const bool before = item->lockButton->getToggleState();
        c.change (*item);
        EXPECT_NE (item->lockButton->getToggleState(), before);
        EXPECT_EQ (item->lockButtonShowsLocked, item->lockButton->getToggleState());
    }
}

TEST_F (ListenedItem, RemoveClickAsksTheListenersLastFirst)
{
    // The delete request comes from a queued click, so the test pumps until all three listeners
    // have been told.
    item->removeButton->setVisible (true);
    item->removeButton->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return log.size() == 3; }));
    EXPECT_EQ (log, (Log { "c:delete", "b:delete", "a:delete" }));

    log.clear();
    // sendItemChanged reports synchronously, in the same last-added-first order.
    item->sendItemChanged();
    EXPECT_EQ (log, (Log { "c:changed", "b:changed", "a:changed" }));
}

TEST_F (ListenedItem, ListenerThatDeletesTheItemEndsTheCalls)
{
    // Listener b destroys the item while it is being notified; a must then never hear, and nothing
    // may touch the freed item.
    b.action = [this] (StageItem* sender)
    {
        EXPECT_EQ (sender, item.get());
        item.reset();
    };

    // Through the button's own click, as the controller's remove handling runs.
    item->removeButton->setVisible (true);
    item->removeButton->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return item == nullptr; }));
    // The extra pumping lets any message still queued for the deleted item run before the log is
    // checked.
    test::pumpMessageLoop (20);
    EXPECT_EQ (log, (Log { "c:delete", "b:delete" }));

    // sendItemChanged and a direct buttonClicked on the lock button are both synchronous, so the
    // item is already gone when send returns. Only the prefixes are compared because the event
    // name differs between the two sends.
    for (auto send : { std::function<void (StageItem&)> ([] (StageItem& i) { i.sendItemChanged(); }),
                       std::function<void (StageItem&)> ([] (StageItem& i) { i.buttonClicked (i.lockButton.get()); }) })
    {
        log.clear();
        item = std::make_unique<StageItem>();
        for (auto* l : { &a, &b, &c })
            item->addListener (l);

        send (*item);
        EXPECT_EQ (item, nullptr);
        ASSERT_EQ (log.size(), 2u);
        EXPECT_EQ (log[0].substr (0, 2), "c:");
        EXPECT_EQ (log[1].substr (0, 2), "b:");
    }
}

TEST_F (ListenedItem, ListenersRemovedDuringACallAreSkipped)
{
    // Listener c is called first and removes b before b's turn, so b is skipped while a still
    // hears.
    c.action = [this] (StageItem* sender) { sender->removeListener (&b); };
    item->sendItemChanged();
    EXPECT_EQ (log, (Log { "c:changed", "a:changed" }));

    // A listener that takes itself off still lets the ones below it hear.
    log.clear();
    // Re-added, b is now the last added and so is called first. It removes itself, and c and a
    // below it still hear.
    item->addListener (&b);
    b.action = [this] (StageItem* sender) { sender->removeListener (&b); };
    c.action = nullptr;
    item->sendItemChanged();
    EXPECT_EQ (log, (Log { "b:changed", "c:changed", "a:changed" }));

    // A listener is registered once.
    log.clear();
    b.action = nullptr;
    // Adding a again is ignored: a hears once, in its old place after c.
    item->addListener (&a);
    item->sendItemChanged();
    EXPECT_EQ (log, (Log { "c:changed", "a:changed" }));
}

TEST (StageItem, PopupClicksOpenTheMenuAndNothingElse)
{
    // Both the right button and a ctrl-left press are expected to count as popup clicks.
    const juce::ModifierKeys popupClicks[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
    };

    for (auto mods : popupClicks)
    {
        SelectableItem item;
        item.setOutline (corners ({ 200, 100 }), 0.0f);
        int presses = 0, menus = 0;
        item.onMouseDown = [&] (const juce::MouseEvent&) { ++presses; };

        // Without a menu the click does nothing at all.
        item.mouseDown (test::mouseEventAt (item, { 20, 20 }, mods));
        item.handleTransformerClick (test::mouseEventAt (item, { 20, 20 }, mods));
        EXPECT_EQ (presses, 0);

        item.onPopupMenu = [&] { ++menus; };
        item.mouseDown (test::mouseEventAt (item, { 20, 20 }, mods));
        item.handleTransformerClick (test::mouseEventAt (item, { 20, 20 }, mods));
        // Each of the two paths opens the menu once.
        EXPECT_EQ (menus, 2);
        EXPECT_EQ (presses, 0);
    }
}

// The drag and release of a popup-menu press are no move: they would move
// whatever else is selected, since the press selected nothing.
TEST (StageItem, DragsAndReleasesAfterAPopupPressGoNowhere)
{
    const juce::ModifierKeys popupClicks[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    for (auto mods : popupClicks)
    {
        SelectableItem item;
        item.setOutline (corners ({ 200, 100 }), 0.0f);
        std::vector<std::string> calls;
        item.onMouseDown = [&] (const juce::MouseEvent&) { calls.push_back ("down"); };
        item.onMouseDrag = [&] (const juce::MouseEvent&) { calls.push_back ("drag"); };
        item.onMouseUp = [&] (const juce::MouseEvent&) { calls.push_back ("up"); };

        // The first pass has no menu and the second has one; in neither pass may the press, drag
        // or release reach the handlers.
        for (bool withMenu : { false, true })
        {
            if (withMenu)
                item.onPopupMenu = [&] { calls.push_back ("menu"); };

            item.mouseDown (test::mouseEventAt (item, { 20, 20 }, mods));
            item.mouseDrag (test::mouseDragEventAt (item, { 20, 20 }, { 80, 20 }, mods));
            item.mouseUp (test::mouseDragEventAt (item, { 20, 20 }, { 80, 20 }, mods));
        }

        EXPECT_EQ (calls, std::vector<std::string> { "menu" });

        // The next ordinary press starts a move again.
        item.mouseDown (test::mouseEventAt (item, { 20, 20 }, left));
        item.mouseDrag (test::mouseDragEventAt (item, { 20, 20 }, { 80, 20 }, left));
        item.mouseUp (test::mouseDragEventAt (item, { 20, 20 }, { 80, 20 }, left));
        EXPECT_EQ (calls, (std::vector<std::string> { "menu", "down", "drag", "up" }));
    }
}

TEST (StageItem, PressesGoToTheStageOnlyForSelectableItems)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shiftLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    int presses = 0, drags = 0, releases = 0, menus = 0;

    auto wire = [&] (StageItem& item)
    {
        item.setOutline (corners ({ 200, 100 }), 0.0f);
        item.onMouseDown = [&] (const juce::MouseEvent&) { ++presses; };
        item.onMouseDrag = [&] (const juce::MouseEvent&) { ++drags; };
        item.onMouseUp = [&] (const juce::MouseEvent&) { ++releases; };
        item.onPopupMenu = [&] { ++menus; };
    };

    StageItem anchor;
    wire (anchor);
    // A plain StageItem is not selectable, so its press is not passed on.
    anchor.mouseDown (test::mouseEventAt (anchor, { 20, 20 }, left));
    EXPECT_EQ (presses, 0);

    SelectableItem item;
    wire (item);
    item.mouseDown (test::mouseEventAt (item, { 20, 20 }, left));
    // A shift press is passed on as well, giving two presses.
    item.mouseDown (test::mouseEventAt (item, { 20, 20 }, shiftLeft));
    item.mouseDrag (test::mouseEventAt (item, { 30, 20 }, left));
    item.mouseUp (test::mouseEventAt (item, { 30, 20 }, left));
    EXPECT_EQ (presses, 2);
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (releases, 1);

    // A locked item can still be pressed (and so selected) but not dragged.
    item.locked = true;
    item.mouseDown (test::mouseEventAt (item, { 20, 20 }, left));
    item.mouseDrag (test::mouseEventAt (item, { 30, 20 }, left));
    item.mouseUp (test::mouseEventAt (item, { 30, 20 }, left));
    EXPECT_EQ (presses, 3);
    EXPECT_EQ (drags, 1);
    EXPECT_EQ (releases, 1);
    EXPECT_EQ (menus, 0);

    // Hover follows enter and exit even on a locked item.
    item.mouseEnter (test::mouseEventAt (item, { 20, 20 }));
    EXPECT_TRUE (item.hovered);
    item.mouseExit (test::mouseEventAt (item, { 20, 20 }));
    EXPECT_FALSE (item.hovered);
}

TEST (StageItem, OnlySelectableItemsKeepTheSelectedFlag)
{
    StageItem anchor;
    // setSelected is ignored by a non-selectable item.
    anchor.setSelected (true);
    EXPECT_FALSE (anchor.selected);

    SelectableItem item;
    item.setSelected (true);
    EXPECT_TRUE (item.selected);
    item.setSelected (false);
    EXPECT_FALSE (item.selected);
}

// The transform widget lies over a selected item and hands its clicks on.
struct ItemUnderWidget : ListenedItem
{
    void SetUp() override
    {
        // The widget is added after the item so it lies on top, as the transform widget does. The
        // item is scaled by 1.5 and moved by (100, 50), so clicks must be mapped through that
        // placement.
        stage.setBounds (100, 100, 800, 600);
        widget.setBounds (stage.getLocalBounds());
        stage.addAndMakeVisible (*item);
        stage.addAndMakeVisible (widget);
        item->setPlacement (juce::AffineTransform::scale (1.5f).translated (100.0f, 50.0f));
        // Component::contains needs a real window.
        stage.addToDesktop (0);
        stage.setVisible (true);
    }

    // The native window is removed before the components are destroyed.
    void TearDown() override { stage.removeFromDesktop(); }

    void clickOn (juce::Component& button, juce::Point<float> inButton = { 25, 25 })
    {
        // The point is given in the button's coordinates, converted through the item's placement
        // into widget coordinates, and handed to the item as an event on the widget. The default
        // (25, 25) is the centre of a 50 by 50 button.
        item->handleTransformerClick (test::mouseEventAt (widget, widget.getLocalPoint (&button, inButton)));
    }

    juce::Component stage, widget;
};

TEST_F (ItemUnderWidget, ClickOnAVisibleButtonTriggersIt)
{
    item->lockButton->setVisible (true);
    item->removeButton->setVisible (true);
    // resized lays out the buttons that were just shown, so they have bounds to be clicked.
    item->resized();

    clickOn (*item->lockButton);
    ASSERT_TRUE (test::pumpUntil ([this] { return item->locked; }));
    EXPECT_EQ (log, (Log { "c:lock", "b:lock", "a:lock" }));

    // The remove button of a locked item is disabled: nothing is sent.
    log.clear();
    clickOn (*item->removeButton);
    test::pumpMessageLoop (100);
    EXPECT_TRUE (log.empty());

    // Outside both buttons nothing is triggered.
    clickOn (*item->lockButton, { 25, 70 });
    test::pumpMessageLoop (100);
    EXPECT_TRUE (log.empty());
    EXPECT_TRUE (item->locked);
}

TEST_F (ItemUnderWidget, HiddenButtonsCannotBeTriggered)
{
    // A slice item keeps both buttons hidden: a click where they would be
    // must neither lock nor remove it.
    item->lockButton->setBounds (140, 10, 50, 50);
    item->removeButton->setBounds (80, 10, 50, 50);

    clickOn (*item->lockButton);
    clickOn (*item->removeButton);
    test::pumpMessageLoop (100);

    EXPECT_FALSE (item->locked);
    EXPECT_TRUE (log.empty());
}
