/*
 * Checks Drawer, a component with a 50-pixel header, optional content shown through a viewport, a
 * cog button that expands or collapses it and a close button. Clicks on either button reach the
 * registered listeners, and the cog's notification carries the state from before the toggle.
 * Expanding lays out every enclosing drawer up the chain. Header clicks obey a minimum spacing
 * measured by a clock that tests can replace. Hover controls button visibility, and the palette
 * decides the header colour.
 */
#include "support/inspector/InspectorTestSupport.h"

#include <gtest/gtest.h>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
// Clicks the cog only while collapsed, so calling it twice leaves the drawer expanded instead of
// toggling it back; going through buttonClicked runs the listeners and the layout as a real click
// would.
void expand (Drawer& drawer)
{
    if (! drawer.expanded)
        drawer.buttonClicked (drawer.cogButton.get());
}
} // namespace

TEST (Drawer, StartsCollapsedFiftyHighWithHiddenButtons)
{
    Drawer drawer;
    EXPECT_EQ (drawer.getHeight(), 50);
    EXPECT_EQ (drawer.getWidth(), 0);
    EXPECT_EQ (drawer.headerHeight, 50);
    // All five state flags start false, which is why neither button is visible yet.
    EXPECT_FALSE (drawer.active || drawer.expanded || drawer.highlighted || drawer.closable || drawer.expandable);
    EXPECT_FALSE (drawer.closeButton->isVisible());
    EXPECT_FALSE (drawer.cogButton->isVisible());
    // A viewport comes with content.
    EXPECT_EQ (drawer.viewport, nullptr);
    // The viewed component is drawer.content itself, so the drawer keeps the raw component passed
    // in here and the test never deletes it.
    drawer.setContent (new juce::Component());
    EXPECT_TRUE (drawer.viewport->isVisible());
    EXPECT_EQ (drawer.viewport->getViewedComponent(), drawer.content.get());
    EXPECT_EQ (drawer.closeButton->getButtonText(), "x");
    EXPECT_TRUE (drawer.cogButton->getClickingTogglesState());
    EXPECT_EQ (drawer.cogButton->normalColour, juce::Colour (0xff681795));
    EXPECT_FALSE (drawer.cogButton->shape.isEmpty());
}

// Only the outermost drawer limits its viewport to 500; nested viewports
// are as tall as their content.
TEST (Drawer, LayoutOfTopLevelAndNestedDrawers)
{
    struct Case
    {
        const char* what;
        bool nested;
        int rows;
        bool expanded;
        int viewportHeight;
        int drawerHeight;
    };

    // Rows are 50 high. For 12 rows the content is 600: at top level the viewport is cut to 500
    // and the drawer is 50 + 500 = 550. Nested, it stays 600 and the drawer is 650. Three rows
    // (150) fit under the cap, giving 200. Collapsed drawers shrink to the header (50) while the
    // viewport keeps its height. No rows gives a zero-high viewport and a bare header.
    const Case cases[] = {
        { "12 rows, top level, expanded", false, 12, true, 500, 550 },
        { "12 rows, top level, collapsed", false, 12, false, 500, 50 },
        { "3 rows, top level, expanded", false, 3, true, 150, 200 },
        { "12 rows, nested, expanded", true, 12, true, 600, 650 },
        { "12 rows, nested, collapsed", true, 12, false, 600, 50 },
        { "no rows, top level, expanded", false, 0, true, 0, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Drawer outer;
        outer.setSize (200, 50);
        // The outer drawer gets empty content so a nested drawer has a parent. It is laid out
        // before the inner one so the content's width is known.
        outer.setContent (rowsContent (0));

        auto* drawer = &outer;
        Drawer inner;

        if (c.nested)
        {
            outer.content->addAndMakeVisible (inner);
            outer.updateLayout();
            drawer = &inner;
        }

        drawer->setContent (rowsContent (c.rows));
        // Setting the flag directly bypasses the cog, so updateLayout must be called by hand.
        drawer->expanded = c.expanded;
        drawer->updateLayout();

        // A nested drawer is as wide as the enclosing content (the outer
        // viewport's inner width, without its scroll bar).
        const int width = c.nested ? outer.content->getWidth() : 200;
        EXPECT_EQ (drawer->viewport->getBounds(), juce::Rectangle<int> (0, 50, width, c.viewportHeight));
        EXPECT_EQ (drawer->getHeight(), c.drawerHeight);
        EXPECT_EQ (drawer->getWidth(), width);
        EXPECT_EQ (drawer->content->getHeight(), c.rows * 50);

        // Rows are stacked at the content's full width.
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ (drawer->content->getChildComponent (i)->getBounds().getY(), i * 50);

        // Detaches inner from the outer content before both leave scope at the end of this
        // iteration.
        if (c.nested)
            outer.content->removeChildComponent (&inner);
    }
}

// Expanding a nested drawer resizes every enclosing drawer, and each
// enclosing viewport scrolls the drawer of the chain to its top as far as it
// can.
TEST (Drawer, ExpandingANestedDrawerLaysOutAndScrollsTheEnclosingOnes)
{
    // Outer holds 10 rows (500 pixels), so middle, appended after them, sits at y = 500. Middle
    // holds one row and then inner.
    Drawer outer;
    outer.setSize (200, 50);
    outer.setContent (rowsContent (10));
    Drawer middle;
    Drawer inner;
    outer.content->addAndMakeVisible (middle);
    middle.setContent (rowsContent (1));
    middle.content->addAndMakeVisible (inner);
    inner.setContent (rowsContent (5));

    expand (outer);
    expand (middle);
    // Inner is still collapsed here: middle content = 50 (row) + 50 (inner header) = 100, plus the
    // 50 header.
    EXPECT_EQ (middle.getHeight(), 50 + 100);
    expand (inner);

    // Expanding inner: 250 rows give inner 300, middle content 50 + 300 = 350 and middle 400.
    // Outer content becomes 500 + 400 = 900, and outer is capped at 50 + 500.
    EXPECT_EQ (inner.getHeight(), 50 + 250);
    EXPECT_EQ (middle.getHeight(), 50 + 50 + 300);
    EXPECT_EQ (middle.getY(), 500);
    EXPECT_EQ (outer.content->getHeight(), 500 + 400);
    EXPECT_EQ (outer.getHeight(), 550);
    // The outer viewport can scroll 400 at most; the middle drawer stands at 500.
    EXPECT_EQ (outer.viewport->getViewPositionY(), 400);
    // The nested viewport is as tall as its content: nothing to scroll.
    EXPECT_EQ (middle.viewport->getViewPositionY(), 0);

    // The outermost drawer's content follows the viewport's inner width.
    EXPECT_EQ (outer.content->getWidth(), outer.viewport->getMaximumVisibleWidth());
    // The 900-high content overflows the 500-high viewport, so a vertical scroll bar takes part of
    // the 200-pixel width.
    EXPECT_LT (outer.content->getWidth(), 200);

    middle.content->removeChildComponent (&inner);
    outer.content->removeChildComponent (&middle);
}

// A drawer without content keeps whatever size it was given. Its updateLayout still makes the
// expanded outer drawer grow to its header plus the 70 pixels.
TEST (Drawer, DrawerWithoutContentKeepsItsSizeAndStillLaysOutItsEnclosingDrawer)
{
    Drawer outer;
    outer.setSize (200, 50);
    outer.setContent (rowsContent (0));
    outer.expanded = true;
    Drawer bare;
    bare.setSize (0, 70);
    outer.content->addAndMakeVisible (bare);

    bare.updateLayout();
    EXPECT_EQ (bare.getHeight(), 70);
    EXPECT_EQ (outer.getHeight(), 50 + 70);
    outer.content->removeChildComponent (&bare);
}

// first is added twice yet logged once per click. The log shows the most recently added distinct
// listener called first, and "collapsed" shows the listeners run before the cog toggles.
TEST (Drawer, CogSendsTheClickBeforeTogglingAndShowsTheNewState)
{
    std::vector<std::string> log;
    RecordingDrawerListener first (log, "first"), second (log, "second");
    Drawer drawer;
    drawer.setName ("D");
    drawer.setSize (200, 50);
    drawer.setContent (rowsContent (2));
    drawer.addListener (&first);
    drawer.addListener (&second);
    drawer.addListener (&first);

    drawer.buttonClicked (drawer.cogButton.get());
    EXPECT_EQ (log, (std::vector<std::string> { "second clicked D collapsed", "first clicked D collapsed" }));
    EXPECT_TRUE (drawer.expanded);
    EXPECT_TRUE (drawer.cogButton->getToggleState());
    // 50 header plus two 50-pixel rows.
    EXPECT_EQ (drawer.getHeight(), 150);

    log.clear();
    // The close button notifies the listeners in the same order as the cog.
    drawer.buttonClicked (drawer.closeButton.get());
    EXPECT_EQ (log, (std::vector<std::string> { "second close D", "first close D" }));

    log.clear();
    drawer.buttonClicked (drawer.cogButton.get());
    EXPECT_EQ (log, (std::vector<std::string> { "second clicked D expanded", "first clicked D expanded" }));
    EXPECT_FALSE (drawer.expanded);
    EXPECT_FALSE (drawer.cogButton->getToggleState());
    EXPECT_EQ (drawer.getHeight(), 50);
}

// The notification stops at the listener that deleted the drawer, and the
// cog toggles nothing afterwards (AddressSanitizer watches the rest).
TEST (Drawer, ListenerDeletingTheDrawerEndsTheNotification)
{
    std::vector<std::string> log;
    RecordingDrawerListener first (log, "first"), second (log, "second");
    // Heap-allocated because the second listener deletes it. Since second runs first, first must
    // never be called and buttonClicked must not touch the drawer afterwards.
    auto* drawer = new Drawer();
    drawer->setName ("D");
    drawer->setContent (rowsContent (1));
    drawer->addListener (&first);
    drawer->addListener (&second);
    second.onClicked = [] (Drawer* d) { delete d; };

    drawer->buttonClicked (drawer->cogButton.get());
    EXPECT_EQ (log, (std::vector<std::string> { "second clicked D collapsed" }));
}

// setActive(true) shows the cog only for an expandable drawer. Going inactive collapses it, hides
// the cog, clears its toggle and returns to the 50-pixel header.
TEST (Drawer, SetActiveShowsTheCogOfAnExpandableDrawerAndCollapsesItWhenInactive)
{
    Drawer drawer;
    drawer.setSize (200, 50);
    drawer.setContent (rowsContent (2));
    drawer.setActive (true);
    EXPECT_TRUE (drawer.active);
    EXPECT_FALSE (drawer.cogButton->isVisible());

    drawer.expandable = true;
    drawer.setActive (true);
    EXPECT_TRUE (drawer.cogButton->isVisible());
    expand (drawer);
    EXPECT_EQ (drawer.getHeight(), 150);

    drawer.setActive (false);
    EXPECT_FALSE (drawer.active);
    EXPECT_FALSE (drawer.expanded);
    EXPECT_FALSE (drawer.cogButton->isVisible());
    EXPECT_FALSE (drawer.cogButton->getToggleState());
    EXPECT_EQ (drawer.getHeight(), 50);
}

// On a 200-wide drawer the close button is 30 x 30 at x = width - 40, y = 10. A lone cog is 25 x
// 25 at width - 35 (165). Once the close button is visible the cog moves to width - 80 (300 - 80 =
// 220).
TEST (Drawer, ButtonsSitInTheHeadersRightEnd)
{
    Drawer drawer;
    drawer.setSize (200, 50);
    EXPECT_EQ (drawer.closeButton->getBounds(), juce::Rectangle<int> (160, 10, 30, 30));
    EXPECT_EQ (drawer.cogButton->getBounds(), juce::Rectangle<int> (165, 12, 25, 25));

    drawer.closeButton->setVisible (true);
    drawer.setSize (300, 50);
    EXPECT_EQ (drawer.cogButton->getBounds(), juce::Rectangle<int> (220, 12, 25, 25));
}

namespace
{
// The click rule's clock, stepped by hand.
juce::int64 fakeNow = 0;

// Installs a static clock override that returns fakeNow and removes it on destruction, so later
// tests use the real clock. It is created before the drawer so the drawer's creation time is read
// from fakeNow.
struct FakeClickClock
{
    FakeClickClock() { Drawer::clockOverride = [] { return fakeNow; }; }
    ~FakeClickClock() { Drawer::clockOverride = nullptr; }
};
} // namespace

// Header clicks in a real window: the press and the release on the drawer
// itself, more than 100 ms after the last accepted click (or the drawer's
// creation). A release on the drawer reaches it twice and counts once.
TEST (Drawer, HeaderClickRuleInARealWindow)
{
    FakeClickClock clock;
    fakeNow = 1000000;
    DesktopWindow window (400, 600);
    std::vector<std::string> log;
    RecordingDrawerListener listener (log, "l");
    Drawer outer;
    outer.setName ("Outer");
    outer.expandable = true;
    outer.setBounds (10, 10, 300, 50);
    outer.setContent (rowsContent (0));
    Drawer inner;
    inner.setName ("Inner");
    outer.content->addAndMakeVisible (inner);
    window.addAndMakeVisible (outer);
    outer.addListener (&listener);
    expand (outer);
    // 50 for the outer header plus 50 for the collapsed inner drawer's header.
    ASSERT_EQ (outer.getHeight(), 100);

    // Inside the 50-pixel header and left of the buttons, which sit at the right end of the
    // 300-wide drawer.
    const juce::Point<int> header (60, 25);
    const auto clickAfter = [&] (int ms) { fakeNow += ms; clickAt (outer, header); };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        int expectedClicks;
    };

    // Starting from the creation time: +100 is exactly 100, which is refused because the gap must
    // exceed 100. +1 (101) is accepted. +0 and +50 are refused. +50 more is 100 since the last
    // acceptance, refused. +1 is accepted. The time cases each step the clock by 1000 before
    // acting.
    const Case cases[] = {
        { "a click 100 ms after the drawer was made", [&] { clickAfter (100); }, 0 },
        { "a click 101 ms after the drawer was made", [&] { clickAfter (1); }, 1 },
        { "a second click at the same time", [&] { clickAfter (0); }, 0 },
        { "a click 50 ms after the last", [&] { clickAfter (50); }, 0 },
        // Refused clicks leave the time of the last accepted one.
        { "a click 100 ms after the last", [&] { clickAfter (50); }, 0 },
        { "a click 101 ms after the last", [&] { clickAfter (1); }, 1 },
        { "a click 5 s after the last", [&] { clickAfter (5000); }, 1 },
        { "a press on the header released outside the drawer",
          [&] { fakeNow += 1000; moveTo (outer, header); pressAt (outer, header); releaseAt (outer, { 60, 300 }); }, 0 },
        { "a press on the nested drawer released over the header",
          [&] { fakeNow += 1000; moveTo (inner, { 20, 20 }); pressAt (inner, { 20, 20 }); releaseAt (outer, header); }, 0 },
        { "a press on the cog released over the header",
          [&] { fakeNow += 1000; auto& cog = *outer.cogButton; moveTo (cog, { 12, 12 }); pressAt (cog, { 12, 12 }); releaseAt (outer, header); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        log.clear();
        c.act();
        // Lets the message loop run briefly so every resulting notification is in the log before
        // it is counted.
        test::pumpMessageLoop (5);
        EXPECT_EQ ((int) log.size(), c.expectedClicks);
    }

    outer.content->removeChildComponent (&inner);
}

// The drawer is both closable and expandable, so hovering can show both buttons.
TEST (Drawer, HoverShowsTheButtonsAndAnExpandedDrawerKeepsItsCog)
{
    DesktopWindow window (400, 400);
    Drawer drawer;
    drawer.closable = true;
    drawer.expandable = true;
    drawer.setBounds (10, 10, 300, 50);
    drawer.setContent (rowsContent (1));
    window.addAndMakeVisible (drawer);

    moveTo (drawer, { 100, 25 });
    EXPECT_TRUE (drawer.closeButton->isVisible());
    EXPECT_TRUE (drawer.cogButton->isVisible());
    // The close button is visible, so the cog moves to width - 80.
    EXPECT_EQ (drawer.cogButton->getX(), 300 - 80);

    // Onto a button inside the drawer: still over the drawer.
    moveTo (*drawer.closeButton, { 15, 15 });
    EXPECT_TRUE (drawer.closeButton->isVisible());

    // A point in the window outside the drawer ends the hover and hides both buttons.
    moveTo (window, { 350, 300 });
    EXPECT_FALSE (drawer.closeButton->isVisible());
    EXPECT_FALSE (drawer.cogButton->isVisible());

    moveTo (drawer, { 100, 25 });
    expand (drawer);
    moveTo (window, { 350, 300 });
    EXPECT_FALSE (drawer.closeButton->isVisible());
    // Only the cog stays visible after the pointer leaves, because the drawer is expanded.
    EXPECT_TRUE (drawer.cogButton->isVisible());
}

TEST (Drawer, PaintsTheHeaderInThePalette)
{
    struct Case
    {
        const char* what;
        bool highlighted;
        bool expanded;
        juce::Colour header;
    };

    // A collapsed header uses its base colour at saturation 0.75, and an expanded one uses it
    // unchanged. Highlighting changes the base colour.
    const Case cases[] = {
        { "plain, collapsed", false, false, juce::Colour (0xff54276c).withSaturation (0.75f) },
        { "plain, expanded", false, true, juce::Colour (0xff54276c) },
        { "highlighted, collapsed", true, false, juce::Colour (0xff8207c6).withSaturation (0.75f) },
        { "highlighted, expanded", true, true, juce::Colour (0xff8207c6) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Drawer drawer;
        drawer.highlighted = c.highlighted;
        drawer.setSize (200, 50);
        drawer.setContent (rowsContent (1));
        drawer.expanded = c.expanded;
        drawer.updateLayout();

        const auto image = drawer.createComponentSnapshot (drawer.getLocalBounds());
        // (4, 4) lies inside the header, clear of its outline. Each channel may differ by 1 to
        // allow for rounding in the snapshot.
        const auto pixel = image.getPixelAt (4, 4);
        EXPECT_LE (std::abs ((int) pixel.getRed() - (int) c.header.getRed()), 1);
        EXPECT_LE (std::abs ((int) pixel.getGreen() - (int) c.header.getGreen()), 1);
        EXPECT_LE (std::abs ((int) pixel.getBlue() - (int) c.header.getBlue()), 1);
        // The header's own outline (near-black purple unless active and
        // highlighted) is drawn over the drawer's bright yellow one.
        EXPECT_EQ (image.getPixelAt (0, 25), juce::Colour (0xff34243d)) << "header outline";
    }
}

// Five 200 x 50 drawers stacked 60 apart in a 220 x 300 strip, one per combination of flags plus
// an overlong name. Only the existence of the written image file is checked.
TEST (Drawer, SnapshotsOfNamesInEveryState)
{
    juce::Component strip;
    strip.setSize (220, 5 * 60);
    juce::OwnedArray<Drawer> drawers;
    const char* names[] = { "Active", "Highlighted", "Plain", "Active and highlighted",
                            "A name far too long for the header of this drawer" };

    for (int i = 0; i < 5; ++i)
    {
        auto* d = drawers.add (new Drawer());
        d->setName (names[i]);
        d->highlighted = i == 1 || i == 3;
        d->active = i == 0 || i == 3;
        d->setBounds (10, 5 + i * 60, 200, 50);
        strip.addAndMakeVisible (d);
    }

    auto file = test::writeSnapshot (strip, "inspector-drawer-states");
    EXPECT_TRUE (file.existsAsFile());
}

// The controller marks a clicked focal drawer by making every focal drawer
// inactive (which collapses an expandable one) and then the clicked one
// active: the cog still toggles what the user saw.
TEST (Drawer, CogTogglesTheStateTheUserSawWhenAListenerMarksTheDrawer)
{
    // setActive(false) collapses an expandable drawer, so on the second click the listener
    // collapses it before the toggle. The drawer still ends collapsed rather than re-expanded,
    // which shows the toggle is based on the state from before the listeners ran.
    std::vector<std::string> log;
    RecordingDrawerListener marking (log, "controller");
    marking.onClicked = [] (Drawer* d)
    {
        d->setActive (false);
        d->setActive (true);
    };

    Drawer drawer;
    drawer.expandable = true;
    drawer.setSize (200, 50);
    drawer.setContent (rowsContent (2));
    drawer.addListener (&marking);

    drawer.buttonClicked (drawer.cogButton.get());
    EXPECT_TRUE (drawer.expanded);
    EXPECT_EQ (drawer.getHeight(), 150);

    drawer.buttonClicked (drawer.cogButton.get());
    EXPECT_FALSE (drawer.expanded);
    EXPECT_EQ (drawer.getHeight(), 50);
    // The listener's final setActive(true) leaves the drawer active, and being expandable it keeps
    // its cog visible.
    EXPECT_TRUE (drawer.active);
    EXPECT_TRUE (drawer.cogButton->isVisible());
}

// The click rule's clock is the monotonic millisecond counter, not the
// wall clock, which the user or the network may set back.
TEST (Drawer, ClickClockIsTheMonotonicCounter)
{
    // The clock reading is bracketed between two readings of the high-resolution millisecond
    // counter, so it must come from that counter.
    const auto before = (juce::int64) juce::Time::getMillisecondCounterHiRes();
    const auto clock = Drawer::clickClockMilliseconds();
    const auto after = (juce::int64) juce::Time::getMillisecondCounterHiRes();
    EXPECT_GE (clock, before);
    EXPECT_LE (clock, after);

    Drawer drawer;
    // A new drawer's last-click time is its creation time, read from the same clock; the click
    // rule counts its first 100 ms from this value.
    EXPECT_GE (drawer.lastClickTime, after);
    EXPECT_LE (drawer.lastClickTime, Drawer::clickClockMilliseconds());
}
