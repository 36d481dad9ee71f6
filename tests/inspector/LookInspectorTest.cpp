/*
 * Tests LookInspector's layout and its two modes: stage mode, with one drawer per screen, and look
 * mode, with a resolution drawer and one drawer per focal. It also checks the order and content of
 * listener notifications, and the reuse of focal drawers from one look to the next. The tests
 * drive the inspector through its drawer, button and cog callbacks, as the panel's controls do.
 * Notifications are recorded as strings in a shared Log through RecordingInspectorListener. The
 * helpers build screen trees and looks, and reduce a drawer's children to strings that can be
 * compared. Several tests check that a listener deleting the inspector during a notification stops
 * it.
 */
#include "model/Ids.h"
#include "model/Look.h"
#include "support/inspector/InspectorTestSupport.h"
#include "support/model/SliceTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
using Log = std::vector<std::string>;

juce::ValueTree screensTree (std::initializer_list<std::pair<const char*, bool>> screens)
{
    juce::ValueTree tree (ids::arenaScreens);
    // Ids start at 100 and rise by one per screen. The indices in the reports are positions in the
    // tree (0, 1, ...), not these ids.
    juce::int64 id = 100;

    for (const auto& [name, enabled] : screens)
    {
        juce::ValueTree screen (ids::screen);
        screen.setProperty (ids::uniqueId, id++, nullptr);
        screen.setProperty (ids::name, name, nullptr);
        screen.setProperty (ids::enabled, enabled, nullptr);
        tree.appendChild (screen, nullptr);
    }

    return tree;
}

// A look at 1920 x 1080 with n focals spread over the stage.
void fillLook (Look& look, int n)
{
    look.resolution = { 1920, 1080 };
    look.compositionSize = { 1920, 1080 };

    // Focal i starts at x = 1000 + 3000·i, so three focals start at 1000, 4000 and 7000; each is
    // 1920 wide, so none overlap.
    for (int i = 0; i < n; ++i)
        look.addFocal (makeFocal ({ 1920, 1080 }, { 1000.0f + 3000.0f * (float) i, 4000, 1920, 1080 }).release());
}

juce::StringArray childNames (juce::Component& content)
{
    juce::StringArray names;

    // The resolution drawer has an empty name, so it is found by its type; every other child is
    // listed by its name.
    for (auto* child : content.getChildren())
        names.add (dynamic_cast<ResolutionDrawer*> (child) != nullptr ? "resolution" : child->getName());

    return names;
}
} // namespace

TEST (LookInspector, ResetGivesStageModeAndTheLayoutAtWidth290)
{
    LookInspector inspector;

    // A new inspector is 290 x 160; lastLookIndex 15 gives sixteen looks, indices 0..15, shown as
    // "Look 1".."Look 16".
    EXPECT_EQ (inspector.getWidth(), 290);
    EXPECT_EQ (inspector.getHeight(), 160);
    ASSERT_EQ (inspector.topDrawers.size(), 2);
    EXPECT_EQ (inspector.topDrawers[0], inspector.stageDrawer);
    EXPECT_EQ (inspector.topDrawers[1], inspector.lookDrawer);
    EXPECT_EQ (inspector.stageDrawer->getName(), "Stage");
    EXPECT_EQ (inspector.lookDrawer->getName(), "Look 1");
    EXPECT_EQ (inspector.lookIndex, 0);
    EXPECT_EQ (inspector.lastLookIndex, 15);
    EXPECT_TRUE (inspector.stageDrawer->active);
    EXPECT_FALSE (inspector.lookDrawer->active);
    EXPECT_TRUE (inspector.stageDrawer->highlighted && inspector.stageDrawer->expandable);
    EXPECT_TRUE (inspector.lookDrawer->highlighted && inspector.lookDrawer->expandable);
    EXPECT_FALSE (inspector.stageDrawer->expanded || inspector.lookDrawer->expanded);

    struct Case
    {
        const char* what;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    // Across the 290 width: previous at 0..30, drawers at 40..240, next at 250..280. Previous and
    // next are 30 high at y 80, centred on the Look drawer (70 + 25 = 95).
    const Case cases[] = {
        { "Stage drawer", inspector.stageDrawer, { 40, 10, 200, 50 } },
        { "Look drawer", inspector.lookDrawer, { 40, 70, 200, 50 } },
        { "previous", inspector.prevButton.get(), { 0, 80, 30, 30 } },
        { "next", inspector.nextButton.get(), { 250, 80, 30, 30 } },
        { "plus", inspector.plusButton.get(), { 125, 130, 30, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.component->getBounds(), c.bounds);
    }

    // Each of the three arrow and plus buttons is hidden in stage mode, has the same three
    // colours, and has a non-empty shape.
    for (auto* button : { inspector.prevButton.get(), inspector.nextButton.get(), inspector.plusButton.get() })
    {
        EXPECT_FALSE (button->isVisible());
        EXPECT_EQ (button->normalColour, juce::Colour (0xff9d03f2).withSaturation (0.75f));
        EXPECT_EQ (button->overColour, juce::Colour (0xffdfdf17));
        EXPECT_EQ (button->downColour, juce::Colour (0xffa2a235));
        EXPECT_FALSE (button->shape.isEmpty());
    }
}

TEST (LookInspector, LayoutFollowsAnExpandedDrawer)
{
    LookInspector inspector;
    inspector.setScreens (screensTree ({ { "A", true }, { "B", true }, { "C", false } }));
    inspector.stageDrawer->buttonClicked (inspector.stageDrawer->cogButton.get());

    // Three screens add 150 below the 50-pixel header, 50 per screen; disabled screen C still
    // takes its row.
    EXPECT_EQ (inspector.stageDrawer->getHeight(), 50 + 150);
    // Everything below the stage drawer moves down by 150: Look drawer 70→220, previous 80→230,
    // plus 130→280, total height 160→310.
    EXPECT_EQ (inspector.lookDrawer->getBounds(), juce::Rectangle<int> (40, 220, 200, 50));
    EXPECT_EQ (inspector.prevButton->getBounds(), juce::Rectangle<int> (0, 230, 30, 30));
    EXPECT_EQ (inspector.plusButton->getBounds(), juce::Rectangle<int> (125, 280, 30, 30));
    EXPECT_EQ (inspector.getHeight(), 310);
}

TEST (LookInspector, SetScreensReportsEachScreenThenTheChangeToTheLastListenerFirst)
{
    LookInspector inspector;
    Log log;
    // first is added twice, yet each event reaches it once and still after second. The repeated
    // add neither duplicates it nor moves it in the order.
    RecordingInspectorListener first (log, "first"), second (log, "second");
    inspector.addListener (&first);
    inspector.addListener (&second);
    inspector.addListener (&first);

    inspector.setScreens (screensTree ({ { "Left", true }, { "Right", false } }));

    // Each screen's state is reported in tree order, to every listener with the last added first,
    // before one screensChanged closes the update.
    EXPECT_EQ (log, (Log { "second screenEnabledChanged 0 on", "first screenEnabledChanged 0 on",
                           "second screenEnabledChanged 1 off", "first screenEnabledChanged 1 off",
                           "second screensChanged", "first screensChanged" }));
    ASSERT_EQ (inspector.screenDrawers.size(), 2);
    // The stage drawer's content holds one child per screen, named after the screen.
    EXPECT_EQ (childNames (*inspector.stageDrawer->content), juce::StringArray ("Left", "Right"));
    EXPECT_TRUE (inspector.screenDrawers[0]->active);
    EXPECT_FALSE (inspector.screenDrawers[1]->active);
    EXPECT_TRUE (inspector.screenDrawers[0]->highlighted);
    // A screen drawer's active state mirrors the screen's enabled flag. Screen drawers are
    // highlighted but can neither expand nor close.
    EXPECT_FALSE (inspector.screenDrawers[0]->expandable || inspector.screenDrawers[0]->closable);

    // A second call replaces the drawers; no screens still report the change.
    log.clear();
    // An empty tree removes every screen drawer, yet screensChanged is still sent.
    inspector.setScreens (screensTree ({}));
    EXPECT_EQ (log, (Log { "second screensChanged", "first screensChanged" }));
    EXPECT_EQ (inspector.stageDrawer->content->getNumChildComponents(), 0);

    // Told not to notify, the drawers show the screens and nobody hears of it.
    log.clear();
    // With dontSendNotification the drawers are rebuilt with the same states, and no listener
    // hears anything.
    inspector.setScreens (screensTree ({ { "Top", false }, { "Bottom", true } }), juce::dontSendNotification);
    EXPECT_TRUE (log.empty());
    ASSERT_EQ (inspector.screenDrawers.size(), 2);
    EXPECT_EQ (childNames (*inspector.stageDrawer->content), juce::StringArray ("Top", "Bottom"));
    EXPECT_FALSE (inspector.screenDrawers[0]->active);
    EXPECT_TRUE (inspector.screenDrawers[1]->active);
}

TEST (LookInspector, TogglingAScreenDrawerReportsItsNewState)
{
    LookInspector inspector;
    inspector.setScreens (screensTree ({ { "Left", true }, { "Right", true } }));
    Log log;
    RecordingInspectorListener listener (log);
    inspector.addListener (&listener);

    // A click on a screen drawer flips its active state and reports the new state under the
    // screen's position, 1, followed by screensChanged.
    inspector.drawerClicked (inspector.screenDrawers[1]);
    EXPECT_EQ (log, (Log { "screenEnabledChanged 1 off", "screensChanged" }));
    EXPECT_FALSE (inspector.screenDrawers[1]->active);

    log.clear();
    inspector.drawerClicked (inspector.screenDrawers[1]);
    EXPECT_EQ (log, (Log { "screenEnabledChanged 1 on", "screensChanged" }));
}

TEST (LookInspector, PreviousAndNextWrapOverAllSixteenLooks)
{
    struct Case
    {
        int from;
        bool next;
        int to;
        const char* name;
    };

    // The first two cases wrap at each end (0 back to 15, 15 on to 0); the other two step inside
    // the range. Each name is the new index plus one.
    const Case cases[] = {
        { 0, false, 15, "Look 16" },
        { 15, true, 0, "Look 1" },
        { 0, true, 1, "Look 2" },
        { 7, false, 6, "Look 7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + (c.next ? " next" : " previous"));
        LookInspector inspector;
        inspector.lookIndex = c.from;
        Log log;
        RecordingInspectorListener listener (log);
        inspector.addListener (&listener);

        inspector.buttonClicked (c.next ? inspector.nextButton.get() : inspector.prevButton.get());

        EXPECT_EQ (inspector.lookIndex, c.to);
        EXPECT_EQ (inspector.lookDrawer->getName(), c.name);
        // Each click sends exactly one lookSelected, carrying the new index.
        EXPECT_EQ (log, (Log { "lookSelected " + std::to_string (c.to) }));
    }
}

TEST (LookInspector, LookAndStageDrawersSwitchTheMode)
{
    LookInspector inspector;
    Log log;
    RecordingInspectorListener listener (log);
    inspector.addListener (&listener);
    // The stage drawer is expanded first, so the test can show that entering look mode collapses
    // it.
    inspector.stageDrawer->buttonClicked (inspector.stageDrawer->cogButton.get());
    ASSERT_TRUE (inspector.stageDrawer->expanded);
    log.clear();

    // Header click on the Look drawer: look mode, nothing expands.
    inspector.drawerClicked (inspector.lookDrawer);
    // A header click reports the current index, 0, activates the Look drawer and shows all three
    // buttons, but expands nothing.
    EXPECT_EQ (log, (Log { "lookSelected 0" }));
    EXPECT_TRUE (inspector.lookDrawer->active);
    EXPECT_FALSE (inspector.stageDrawer->active);
    EXPECT_FALSE (inspector.stageDrawer->expanded);
    EXPECT_FALSE (inspector.lookDrawer->expanded);
    EXPECT_TRUE (inspector.plusButton->isVisible() && inspector.nextButton->isVisible() && inspector.prevButton->isVisible());

    log.clear();
    // The plus button reports addFocalClicked with the current look index.
    inspector.buttonClicked (inspector.plusButton.get());
    EXPECT_EQ (log, (Log { "addFocalClicked 0" }));

    // The cog both expands the Look drawer and reports the choice.
    log.clear();
    // A second lookSelected is sent even though look mode is already active.
    inspector.lookDrawer->buttonClicked (inspector.lookDrawer->cogButton.get());
    EXPECT_EQ (log, (Log { "lookSelected 0" }));
    EXPECT_TRUE (inspector.lookDrawer->expanded);

    log.clear();
    // Going back to stage mode collapses the Look drawer and hides all three buttons again.
    inspector.drawerClicked (inspector.stageDrawer);
    EXPECT_EQ (log, (Log { "stageSelected" }));
    EXPECT_TRUE (inspector.stageDrawer->active);
    EXPECT_FALSE (inspector.lookDrawer->active || inspector.lookDrawer->expanded);
    EXPECT_FALSE (inspector.plusButton->isVisible() || inspector.nextButton->isVisible() || inspector.prevButton->isVisible());
}

TEST (LookInspector, LookWithThreeFocalsListsResolutionThenFocalsAndSelectsTheLast)
{
    LookInspector inspector;
    Look look;
    fillLook (look, 3);
    // The resolution is changed after fillLook, to show that the drawer reads it from the look.
    look.resolution = { 1280, 720 };

    // With select-last, only the drawer of the last focal starts active.
    inspector.setLook (&look, true);

    // The resolution drawer comes first, then one "Focal n" drawer per focal, numbered from 1.
    EXPECT_EQ (childNames (*inspector.lookDrawer->content),
               juce::StringArray ("resolution", "Focal 1", "Focal 2", "Focal 3"));
    ASSERT_EQ (inspector.focalDrawers.size(), 3);
    EXPECT_FALSE (inspector.focalDrawers[0]->active);
    EXPECT_FALSE (inspector.focalDrawers[1]->active);
    EXPECT_TRUE (inspector.focalDrawers[2]->active);
    EXPECT_EQ (inspector.resolutionDrawer->widthLabel.getText(), "1280");
    EXPECT_EQ (inspector.resolutionDrawer->heightLabel.getText(), "720");
    EXPECT_FALSE (inspector.resolutionDrawer->highlighted);

    // Each drawer holds the look's focal at the same position.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (inspector.focalDrawers[i]->focal.get(), look.focals[i]);

    // A focal drawer's click reports its index in the shown look.
    Log log;
    RecordingInspectorListener listener (log);
    inspector.addListener (&listener);
    // lookIndex is set directly, so the reports below show that they carry the inspector's current
    // index, 4.
    inspector.lookIndex = 4;
    // The qualified call and the cast register the inspector as a Drawer::Listener of the second
    // focal drawer.
    inspector.focalDrawers[1]->Drawer::addListener (static_cast<Drawer::Listener*> (&inspector));
    inspector.drawerClicked (inspector.focalDrawers[1]);
    inspector.focalDrawerChanged (inspector.focalDrawers[2]);
    inspector.resolutionChanged (inspector.resolutionDrawer.get(), { 800, 600 });
    // The three reports are: a focal click as look index then focal index, a drawer change
    // carrying the focal's name, and a resolution edit carrying the look index and the new size.
    EXPECT_EQ (log, (Log { "focalDrawerClicked 4 1", "looksChanged Focal 3", "lookResolutionChanged 4 800x600" }));
    // The click reports, but it does not mark the clicked drawer active.
    EXPECT_FALSE (inspector.focalDrawers[1]->active);
}

// With the Look drawer expanded and the list longer than its 500-pixel
// viewport, select-last scrolls the list to its bottom.
TEST (LookInspector, SelectLastScrollsToTheBottomOfALongList)
{
    LookInspector inspector;
    // The Look drawer is expanded before the look is shown, so its viewport has its full height
    // when select-last scrolls.
    inspector.lookDrawer->buttonClicked (inspector.lookDrawer->cogButton.get());
    Look look;
    fillLook (look, 14);

    inspector.setLook (&look, true);
    auto& viewport = *inspector.lookDrawer->viewport;
    EXPECT_EQ (viewport.getHeight(), 500);
    // Fourteen focal drawers plus the resolution drawer make 15 rows of 50, 750 pixels in all.
    EXPECT_EQ (inspector.lookDrawer->content->getHeight(), 15 * 50);
    // The viewport is capped at 500, so the view starts at 750 − 500 = 250, the bottom of the
    // list.
    EXPECT_EQ (viewport.getViewPositionY(), 15 * 50 - 500);
    EXPECT_TRUE (inspector.focalDrawers.getLast()->active);

    // Shown again without select-last: rebuilt, nothing marked.
    inspector.setLook (&look, false);
    EXPECT_EQ (inspector.focalDrawers.size(), 14);

    for (auto* drawer : inspector.focalDrawers)
        EXPECT_FALSE (drawer->active);
}

TEST (LookInspector, ANullLookLeavesOnlyAnEmptyResolution)
{
    LookInspector inspector;
    Look look;
    fillLook (look, 2);
    inspector.setLook (&look, false);
    // A null look removes every focal drawer; the one child left is the resolution drawer.
    inspector.setLook (nullptr, true);
    EXPECT_TRUE (inspector.focalDrawers.isEmpty());
    EXPECT_EQ (inspector.lookDrawer->content->getNumChildComponents(), 1);
}

// A listener that deletes the inspector ends the notification: no further
// listener is called and setScreens builds no further drawer
// (AddressSanitizer watches the rest).
TEST (LookInspector, ListenerDeletingTheInspectorEndsEveryNotification)
{
    struct Case
    {
        const char* what;
        std::function<void (LookInspector&)> act;
        Log expected;
    };

    const Case cases[] = {
        { "setScreens", [] (LookInspector& i) { i.setScreens (screensTree ({ { "A", true }, { "B", true } })); },
          { "second screenEnabledChanged 0 on" } },
        { "screen toggle", [] (LookInspector& i) { i.drawerClicked (i.screenDrawers[0]); },
          { "second screenEnabledChanged 0 off" } },
        { "next", [] (LookInspector& i) { i.buttonClicked (i.nextButton.get()); }, { "second lookSelected 1" } },
        { "stage", [] (LookInspector& i) { i.drawerClicked (i.stageDrawer); }, { "second stageSelected" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* inspector = new LookInspector();
        // One screen exists before the listeners are added, so screenDrawers[0] is there for the
        // toggle case and setting it up logs nothing.
        inspector->setScreens (screensTree ({ { "A", true } }));
        Log log;
        RecordingInspectorListener first (log, "first"), second (log, "second");
        inspector->addListener (&first);
        inspector->addListener (&second);
        bool deleted = false;
        // second was added last, so it hears each event first and deletes the inspector.
        // std::exchange guards against a repeated call deleting it twice.
        second.after = [&]
        {
            if (! std::exchange (deleted, true))
                delete inspector;
        };

        // With two screens, setScreens stops after the first report: first never hears it, and the
        // second screen's report is never sent.
        c.act (*inspector);
        EXPECT_EQ (log, c.expected);
    }
}

TEST (LookInspector, ResetKeepsNoFocalDrawerAndTheScreenDrawersStayOwned)
{
    LookInspector inspector;
    inspector.setScreens (screensTree ({ { "A", true } }));
    Look look;
    fillLook (look, 2);
    inspector.setLook (&look, false);
    inspector.lookIndex = 5;

    // reset returns index 0, drops every focal drawer, and restores 290 x 160. It keeps the screen
    // drawers in the list, but none of them has a parent.
    inspector.reset();
    EXPECT_EQ (inspector.lookIndex, 0);
    EXPECT_TRUE (inspector.focalDrawers.isEmpty());
    EXPECT_EQ (inspector.screenDrawers.size(), 1);
    EXPECT_EQ (inspector.screenDrawers[0]->getParentComponent(), nullptr);
    EXPECT_EQ (inspector.getBounds(), juce::Rectangle<int> (0, 0, 290, 160));

    // The next look and screens attach to the new drawers.
    inspector.setLook (&look, false);
    inspector.setScreens (screensTree ({ { "B", false } }));
    EXPECT_EQ (childNames (*inspector.lookDrawer->content), juce::StringArray ("resolution", "Focal 1", "Focal 2"));
    EXPECT_EQ (childNames (*inspector.stageDrawer->content), juce::StringArray ("B"));
}

namespace
{
// Everything a user can tell of the look drawer's content: every
// component's name, bounds and visibility, and every drawer's state (what
// is active, expanded and scrolled, the cog's look).
juce::StringArray lookDrawerState (LookInspector& inspector)
{
    juce::StringArray state;

    // Walks the tree depth-first from the Look drawer. The path is the chain of child indices, so
    // a change in child order shows up as a mismatch.
    std::function<void (juce::Component&, const juce::String&)> walk = [&] (juce::Component& c, const juce::String& path)
    {
        auto line = path + " " + c.getName() + " " + c.getComponentID() + " " + c.getBounds().toString()
                  + (c.isVisible() ? " shown" : " hidden");

        // Drawers add their active, expanded and cog state, and the scroll position when they have
        // a viewport.
        if (auto* drawer = dynamic_cast<Drawer*> (&c))
            line << (drawer->active ? " active" : "") << (drawer->expanded ? " expanded" : "")
                 << (drawer->cogButton->isVisible() ? " cog" : "") << (drawer->cogButton->getToggleState() ? " on" : "")
                 << (drawer->viewport != nullptr ? " at " + drawer->viewport->getViewPosition().toString() : juce::String());

        state.add (line);

        for (int i = 0; i < c.getNumChildComponents(); ++i)
            walk (*c.getChildComponent (i), path + "/" + juce::String (i));
    };

    walk (*inspector.lookDrawer, "");
    return state;
}
} // namespace

// The focal drawers kept from the last look shown serve the next one as new
// drawers would: whatever the user opened, marked or scrolled in them, the
// look drawer shows what a new inspector shows for that look.
TEST (LookInspector, ShowingALookAgainOrAnotherGivesWhatANewInspectorShows)
{
    // Two rows of slices; the focals of the first look cover three, two and
    // none of them, the one of the second look four.
    std::vector<std::unique_ptr<ArenaSlice>> slices;

    // Eight slices with ids 100..107 in two rows of four. Column i % 4 sits at x 10100 +
    // 500·column, and row i / 4 at y 4100 + 500·row.
    for (int i = 0; i < 8; ++i)
        slices.push_back (makeSlice (100 + i, { 10100.0f + 500.0f * (float) (i % 4), 4100.0f + 500.0f * (float) (i / 4), 400, 300 }));

    Look first, second;
    first.resolution = second.resolution = { 1920, 1080 };
    first.addFocal (makeFocal ({ 1920, 1080 }, { 10000, 4000, 1500, 800 }).release());
    first.addFocal (makeFocal ({ 1920, 1080 }, { 10000, 4500, 1000, 800 }).release());
    // The third focal of the first look lies at x 30000, far to the right of every slice.
    first.addFocal (makeFocal ({ 1920, 1080 }, { 30000, 4000, 1920, 1080 }).release());
    second.addFocal (makeFocal ({ 1920, 1080 }, { 10000, 4000, 2000, 1000 }).release());

    for (auto* look : { &first, &second })
        for (auto* focal : look->focals)
        {
            for (auto& slice : slices)
                focal->updateCoverage (slice.get());

            // The covered buttons are rebuilt once the focal's coverage has been updated for every
            // slice.
            focal->rebuildCoveredButtons();
        }

    // Builds a new inspector in the same way, Look drawer expanded, as the reference for each
    // comparison.
    const auto fresh = [] (Look& look, bool selectLast)
    {
        LookInspector inspector;
        inspector.lookDrawer->buttonClicked (inspector.lookDrawer->cogButton.get());
        inspector.setLook (&look, selectLast);
        return lookDrawerState (inspector);
    };

    LookInspector inspector;
    inspector.lookDrawer->buttonClicked (inspector.lookDrawer->cogButton.get());
    inspector.setLook (&first, true);
    // Before anything is opened, the reused inspector must already match a new one.
    ASSERT_EQ (lookDrawerState (inspector), fresh (first, true));

    // What a user does: focal drawers and their lists opened (one that the
    // next look, with fewer focals, leaves out), another marked.
    for (auto* opened : { inspector.focalDrawers[0], inspector.focalDrawers[2] })
    {
        // Opens the focal drawer and then its slices list. The third focal drawer is one that the
        // second look, which has a single focal, does not use.
        opened->buttonClicked (opened->cogButton.get());
        opened->slicesDrawer->buttonClicked (opened->slicesDrawer->cogButton.get());
        ASSERT_TRUE (opened->expanded && opened->slicesDrawer->expanded);
    }

    // Marks the second focal drawer active by hand, without select-last.
    inspector.focalDrawers[1]->setActive (true);
    // Copies the pointers of the drawers made for the first look, to check later that no drawer is
    // made anew.
    const auto made = juce::Array<FocalDrawer*> (inspector.focalDrawers.begin(), inspector.focalDrawers.size());

    // Shows the one-focal look, then the first look again, then the first look with select-last;
    // each time the state must match a new inspector's.
    for (const auto& [look, selectLast] : { std::pair { &second, false }, std::pair { &first, false }, std::pair { &first, true } })
    {
        inspector.setLook (look, selectLast);
        EXPECT_EQ (lookDrawerState (inspector), fresh (*look, selectLast)) << (look == &first ? "first" : "second");

        // The drawers the other look left out came back: none was made anew.
        for (auto* drawer : inspector.focalDrawers)
            EXPECT_TRUE (made.contains (drawer));
    }
}
