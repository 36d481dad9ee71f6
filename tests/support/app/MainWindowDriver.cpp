/*
 * Runs the whole MainComponent in a temporary desktop window and drives it through its peer, so
 * JUCE's own hit-testing and focus decide where input lands. Each input step is followed by a
 * short message-loop pump, so its effects are in place before the test checks them. quit writes
 * any pending save before destroying the component, the way the application quits. restart calls
 * quit, then start again at the size used last.
 */
#include "support/app/MainWindowDriver.h"

#include "support/inspector/InspectorTestSupport.h"
#include "support/TestSupport.h"

namespace corvadine::test
{
MainWindowDriver::MainWindowDriver()
{
    // Every dialog is answered 0, the first button, and recorded in dialogs.
    dialogs = std::make_unique<DialogManager::ScopedAnswerer> ([] (const DialogManager::Request&) { return 0; });
}

MainWindowDriver::~MainWindowDriver()
{
    quit();
    dialogs.reset();
}

MainComponent& MainWindowDriver::start (int width, int height)
{
    size = { width, height };
    component = std::make_unique<MainComponent>();
    component->setBounds (0, 0, width, height);
    component->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    component->setVisible (true);
    // Waits up to 2 seconds for the window to show, then pumps 50 ms more so that start-up work
    // queued on the message loop can run.
    pumpUntil ([this] { return component->isShowing(); }, 2000);
    pumpMessageLoop (50);
    return *component;
}

MainComponent& MainWindowDriver::restart()
{
    quit();
    return start (size.x, size.y);
}

void MainWindowDriver::quit()
{
    // The null check lets quit run more than once, as it does when the destructor follows an
    // explicit quit.
    if (component == nullptr)
        return;

    // Passing false cancels running animations without moving components to their end positions.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    // As the application quits: a pending save is written first.
    component->writePendingSaveOrAsk();
    component.reset();
}

void MainWindowDriver::moveTo (juce::Component& target, juce::Point<int> local)
{
    test::moveTo (target, local);
    pumpMessageLoop (20);
}

void MainWindowDriver::clickAt (juce::Component& target, juce::Point<int> local)
{
    test::clickAt (target, local);
    pumpMessageLoop (20);
}

void MainWindowDriver::type (const juce::String& text)
{
    auto* peer = component->getPeer();

    // Each character is sent as its own key code with no modifiers, with the character itself as
    // the typed text.
    for (auto c : text)
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));

    pumpMessageLoop (20);
}

void MainWindowDriver::pressKey (int keyCode, juce::ModifierKeys modifiers)
{
    component->getPeer()->handleKeyPress (juce::KeyPress (keyCode, modifiers, 0));
    pumpMessageLoop (20);
}

bool MainWindowDriver::flyOutIsOpen()
{
    auto& panel = flyOut();
    return ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel)
           && panel.getHeight() == juce::jmax (FlyOutComponent::tabHeight, inspector().getHeight())
           && panel.getWidth() == inspector().getWidth();
}

void MainWindowDriver::waitForFlyOut()
{
    pumpUntil ([this] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&flyOut()); }, 3000);
}

bool MainWindowDriver::openFlyOut()
{
    // The tab is the panel's top right corner, open or folded.
    auto& panel = flyOut();
    // Moving the pointer onto the tab, with no click, is what the panel's opening is expected
    // from.
    moveTo (panel, { panel.getWidth() - FlyOutComponent::tabWidth / 2, FlyOutComponent::tabHeight / 2 });
    return pumpUntil ([this] { return flyOutIsOpen(); }, 3000);
}

void MainWindowDriver::clickDrawerHeader (Drawer& drawer)
{
    // The drawer's click rule is satisfied first; otherwise the click at x 20, mid-header, would
    // not be accepted as a header click.
    allowNextClick (drawer);
    clickAt (drawer, { 20, drawer.headerHeight / 2 });
}

bool MainWindowDriver::waitForSave (int timeoutMs)
{
    return pumpUntil ([this] { return ! controller().isRelinkReadPending() && ! controller().isSaving(); }, timeoutMs);
}
} // namespace corvadine::test
