// Whole steps of the user's work in the real main window, as the user feels
// them: the application's main window (full screen on the benchmark's
// 1920 x 1080 virtual display, its MainComponent with controller, stage and
// inspector) over a generated host setup, the input injected through the
// window's peer as the window system delivers it, the messages it leaves
// behind dispatched, and the pending repaint performed through the peer with
// JUCE's software renderer. Each step is timed on the message thread from
// the input to the end of that repaint.
//
// The model's parts of these steps have figures of their own (DragStep,
// ControllerCommit, Commit); these are the whole of them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "BenchSupport.h"
#include "SetupGenerator.h"

#include "app/CorvadineApplication.h"
#include "app/MainComponent.h"
#include "host/ArenaSetupReader.h"
#include "model/DocumentFormat.h"
#include "platform/WindowEventWake.h"
#include "widgets/DialogManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace juce
{
// The message loop's own step: one pass over what is ready now (window
// events, posted messages, timers due); false when nothing was. Declared in
// JUCE's Linux messaging code, with no header of its own.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvadine::bench
{
namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Counts the graphics contexts the window's repaints are drawn through: a
// repaint that was performed made one. The default look of every component,
// as JUCE's own default is.
struct CountingLookAndFeel final : public juce::LookAndFeel_V4
{
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                         juce::Point<int> origin,
                                                                         const juce::RectangleList<int>& initialClip) override
    {
        ++contextsMade;
        return LookAndFeel_V4::createGraphicsContext (imageToRenderOn, origin, initialClip);
    }

    int contextsMade = 0;
};

CountingLookAndFeel& countingLook()
{
    static CountingLookAndFeel* look = []
    {
        auto* made = new CountingLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (made);
        return made;
    }();

    return *look;
}

// The window's picture goes to the X server through shared memory; the
// peer performs no repaint until the server has taken the last one.
void waitForBlits (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const auto deadline = now() + 1000.0;

    for (;;)
    {
        windowSystem->processPendingPaintsForWindow (window);

        if (windowSystem->getNumPaintsPendingForWindow (window) <= 0 || now() > deadline)
            return;

        juce::Thread::sleep (0);
    }
}

enum class Step
{
    expose,
    zoom,
    pan,
    sliceDrag,
    focalDrag,
    bandSelectsAll,
    lookSwitch,
    stageToLookMode,
    lookToStageMode,
    plusFocal
};

const char* stepName (Step step)
{
    switch (step)
    {
        case Step::expose:          return "WindowExpose";
        case Step::zoom:            return "WindowZoomStep";
        case Step::pan:             return "WindowPanStep";
        case Step::sliceDrag:       return "WindowSliceDragStep";
        case Step::focalDrag:       return "WindowFocalDragStep";
        case Step::bandSelectsAll:  return "WindowBandSelectsAll";
        case Step::lookSwitch:      return "WindowLookSwitch";
        case Step::stageToLookMode: return "WindowStageToLookMode";
        case Step::lookToStageMode: return "WindowLookToStageMode";
        case Step::plusFocal:       return "WindowPlusFocal";
    }

    return "";
}

// The application's main window over a generated host setup of the given
// size, with a focal over a quarter of the slices in Look 1 and another over
// another quarter in Look 2, left in stage mode. Made once per size and
// closed when the benchmarks end, before JUCE's timer thread goes (its
// timers must stop while it runs); only the window in use is shown.
struct StepWindow final
{
    explicit StepWindow (int numSlices)
    {
        countingLook();

        const auto home = scratchFolder().getChildFile ("window-home-" + juce::String (numSlices));
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        const auto setupFile = arenaFolderForVersion (7).getChildFile ("Preferences/AdvancedOutput.xml");
        setupFile.getParentDirectory().createDirectory();
        makeHostSetup (numSlices / slicesPerScreen)->writeTo (setupFile, documentTextFormat());

        const DialogManager::ScopedAnswerer answerer ([] (const DialogManager::Request&) { return 0; });
        window = std::make_unique<CorvadineApplication::MainWindow> ("Corvadine");
        main = window->getMainComponent();
        jassert (main != nullptr);

        settle();

        // The quarters of the slices by where they lie in the composition.
        juce::Array<StageItem*> slices;
        juce::Rectangle<float> all;

        for (auto* screen : controller().model->screens)
            for (auto* slice : screen->slices)
                if (auto* item = slice->getStageItem())
                {
                    slices.add (item);
                    all = all.isEmpty() ? placed (*item) : all.getUnion (placed (*item));
                }

        for (auto* item : slices)
        {
            const auto centre = placed (*item).getCentre();
            const auto left = centre.x < all.getCentreX(), top = centre.y < all.getCentreY();

            if (left && top)
                firstQuarter.add (item);
            else if (! left && ! top)
                lastQuarter.add (item);
        }

        composition = all;

        // A slice near the middle of the composition, to drag.
        float nearest = std::numeric_limits<float>::max();

        for (auto* item : slices)
            if (const auto d = placed (*item).getCentre().getDistanceFrom (all.getCentre()); d < nearest)
            {
                nearest = d;
                draggedSlice = item;
            }

        // Look 1 with its focal over the first quarter, Look 2 over the last.
        auto& inspector = main->inspector;
        inspector.drawerClicked (inspector.lookDrawer);
        addFocalOver (firstQuarter);
        inspector.buttonClicked (inspector.nextButton.get());
        addFocalOver (lastQuarter);
        inspector.buttonClicked (inspector.prevButton.get());
        focal = controller().model->looks[0]->focals.getFirst()->getStageItem();
        inspector.drawerClicked (inspector.stageDrawer);

        settle();
        controller().flushPendingSave();
        settle();
    }

    ~StepWindow()
    {
        const DialogManager::ScopedAnswerer answerer ([] (const DialogManager::Request&) { return 0; });
        window.reset();
    }

    FlowController& controller() { return *main->controller; }
    StageComponent& stage() { return *main->stage; }
    juce::ComponentPeer& peer() { return *window->getPeer(); }

    static juce::Rectangle<float> placed (const StageItem& item)
    {
        return item.outline.getBoundsTransformed (item.getTransform());
    }

    void addFocalOver (const juce::Array<StageItem*>& items)
    {
        stage().transformerManager->setSelection (items);
        controller().addFocalClicked (main->inspector.lookIndex);
        settle();
    }

    // Shows this window and hides the others.
    void bringForward()
    {
        for (auto* other : windows())
            if (other != this && other->window->isVisible())
                other->window->setVisible (false);

        if (! window->isVisible())
            window->setVisible (true);

        settle();
    }

    static std::vector<StepWindow*>& windows()
    {
        static std::vector<StepWindow*> made;
        return made;
    }

    //==========================================================================
    // Input through the peer, in the coordinates of a component.
    juce::Point<float> inPeer (juce::Component& component, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint (&component, local);
    }

    void pointer (juce::Point<float> inWindow, juce::ModifierKeys buttons)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
    }

    // The real pointer goes there too (JUCE looks where it is after
    // components move under it); not timed, as the window system moves it.
    // Never while a button is held: the X server reports the moved pointer
    // with no button down, which would end the drag. The report, which
    // comes a little after the move, is awaited here and taken in by the
    // message loop (see settle) before a press.
    void warpTo (juce::Point<float> inWindow)
    {
        const auto target = peer().localToGlobal (inWindow).roundToInt();

        if (juce::Desktop::getMousePosition() == target)
            return;

        juce::Desktop::setMousePosition (target);

        // The server reports the move a little later than it makes it: until
        // the report is in Xlib's queue (left there for the message loop).
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto window = (::Window) (juce::pointer_sized_uint) peer().getNativeHandle();

        for (int tries = 0; tries < 200; ++tries)
        {
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                XSync (display, False);
                XEvent event;

                if (XCheckTypedWindowEvent (display, window, MotionNotify, &event))
                {
                    XPutBackEvent (display, &event);
                    break;
                }
            }

            juce::Thread::sleep (1);
        }
    }

    void moveTo (juce::Point<float> inWindow)
    {
        warpTo (inWindow);
        pointer (inWindow, {});
    }

    void click (juce::Point<float> inWindow)
    {
        pointer (inWindow, juce::ModifierKeys::leftButtonModifier);
        pointer (inWindow, {});
    }

    juce::Point<float> centreOf (juce::Component& component)
    {
        return inPeer (component, component.getLocalBounds().getCentre().toFloat());
    }

    juce::Point<float> onScreen (juce::Point<float> stagePoint)
    {
        return inPeer (stage(), stagePoint);
    }

    //==========================================================================
    // Lets what the steps before left to the message loop finish: until
    // some 30 ms pass with no pass of the loop longer than a millisecond
    // (the window's refresh timer keeps ticking) and no animation running,
    // then the window's picture is taken by the X server.
    void settle()
    {
        const auto deadline = now() + 10000.0;
        auto& animator = juce::Desktop::getInstance().getAnimator();

        for (double quietSince = now(); now() < deadline;)
        {
            const auto before = now();

            if (juce::dispatchNextMessageOnSystemQueue (true))
            {
                if (now() - before > 1.0 || animator.isAnimating())
                    quietSince = now();

                continue;
            }

            if (animator.isAnimating())
            {
                quietSince = now();
            }
            else if (now() - quietSince > 30.0)
            {
                // Events that Xlib read while JUCE waited for an answer from
                // the server are delivered too, as in the application, whose
                // WindowEventWake looks for them every 50 ms.
                if (! eventWake.wakeIfEventsWait())
                    break;

                quietSince = now();
            }

            juce::Thread::sleep (1);
        }

        if (now() >= deadline)
            std::fprintf (stderr, "WindowStep: no quiet in 10 s (animating: %d)\n", (int) animator.isAnimating());

        if (auto* p = window->getPeer())
        {
            p->performAnyPendingRepaintsNow();
            waitForBlits (*p);
        }
    }

    // The deferred save and what the last step left are done before the
    // next step, outside its time: the save's own figures are elsewhere.
    void between()
    {
        controller().flushPendingSave();
        settle();
    }

    // Times one step: the input, the messages it left (lock buttons brought
    // in line, posted clicks), then the repaint performed through the peer.
    // A step that leaves the window as it was (a drag step that snaps to
    // where the last one did) painted nothing and is not timed.
    // Kept out of line, so that a profile of the benchmark finds the steps.
    [[gnu::noinline]] std::optional<double> timed (const std::function<void()>& input)
    {
        auto& look = countingLook();
        const auto contextsBefore = look.contextsMade;
        auto& p = peer();
        waitForBlits (p);

        const auto start = now();
        input();

        for (int passes = 0; passes < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++passes)
        {
        }

        // A repaint made by a timer during the step is sent to the X server
        // first; the rest follows once the server has taken it.
        waitForBlits (p);
        p.performAnyPendingRepaintsNow();
        const auto elapsed = now() - start;

        if (look.contextsMade == contextsBefore)
            return {};

        return elapsed;
    }

    // The application keeps one of these running beside its window.
    WindowEventWake eventWake;
    std::unique_ptr<CorvadineApplication::MainWindow> window;
    MainComponent* main = nullptr;
    juce::Array<StageItem*> firstQuarter, lastQuarter;
    StageItem* draggedSlice = nullptr;
    StageItem* focal = nullptr;
    juce::Rectangle<float> composition;
};

StepWindow& windowOf (int numSlices)
{
    static std::map<int, StepWindow*> made;
    auto& window = made[numSlices];

    if (window == nullptr)
    {
        window = new StepWindow (numSlices);
        StepWindow::windows().push_back (window);

        whenBenchmarksEnd ([numSlices]
                           {
                               auto& closing = made[numSlices];
                               auto& all = StepWindow::windows();
                               all.erase (std::remove (all.begin(), all.end(), closing), all.end());
                               delete std::exchange (closing, nullptr);
                           });
    }

    window->bringForward();
    return *window;
}

void setStageMode (StepWindow& w)
{
    auto& inspector = w.main->inspector;

    if (! inspector.stageDrawer->active)
        inspector.drawerClicked (inspector.stageDrawer);

    w.stage().transformerManager->clearSelection();
    w.between();
}

void setLookMode (StepWindow& w)
{
    auto& inspector = w.main->inspector;

    if (inspector.lookIndex != 0)
    {
        inspector.lookIndex = 1;
        inspector.buttonClicked (inspector.prevButton.get());
    }

    if (! inspector.lookDrawer->active)
        inspector.drawerClicked (inspector.lookDrawer);

    w.between();
}

// The whole stage in view, as the window shows it after a start.
void fitStage (StepWindow& w)
{
    w.main->zoomport.fitContentToView (MainComponent::fitFactorForCompositionWidth (w.controller().model->compositionSize.x));
}

// Opens the fly-out as the pointer does, over its tab.
void openFlyOut (StepWindow& w)
{
    auto& panel = w.main->flyOut;
    w.moveTo (w.inPeer (panel, { (float) (panel.getWidth() - FlyOutComponent::tabWidth / 2),
                                 (float) FlyOutComponent::tabHeight / 2 }));
    w.settle();
}

// The pointer over an empty part of the stage (the fly-out folds).
void pointerOverStage (StepWindow& w)
{
    w.moveTo (w.onScreen (w.composition.getBottomLeft().translated (-300.0f, 300.0f)));
    w.settle();
}

void runWindowStep (benchmark::State& state, Step step)
{
    const auto numSlices = (int) state.range (0);
    auto& w = windowOf (numSlices);
    const auto figure = juce::String (stepName (step)) + "/" + juce::String (numSlices);
    auto& stage = w.stage();
    auto& inspector = w.main->inspector;
    auto& manager = *stage.transformerManager;
    int run = 0;

    int unchanged = 0;

    const auto record = [&] (std::optional<double> ms)
    {
        state.SetIterationTime (ms.value_or (0.0) / 1000.0);

        if (ms)
            recordFigureMilliseconds (figure, *ms);
        else
            ++unchanged;
    };

    switch (step)
    {
        case Step::expose:
        {
            // What an Expose event of the whole window asks for.
            setStageMode (w);
            pointerOverStage (w);
            const auto area = w.peer().getComponent().getLocalBounds();

            for (auto _ : state)
            {
                record (w.timed ([&] { w.peer().repaint (area); }));
                w.between();
            }

            break;
        }

        case Step::zoom:
        {
            // One notch of the wheel over the composition's centre, in and
            // out in turn, from the whole stage fitted in view.
            setStageMode (w);
            pointerOverStage (w);

            for (auto _ : state)
            {
                fitStage (w);
                const auto at = w.onScreen (w.composition.getCentre());
                w.moveTo (at);
                w.between();

                juce::MouseWheelDetails wheel {};
                wheel.deltaY = (run++ % 2 == 0 ? 1.0f : -1.0f) * 50.0f / 256.0f;
                record (w.timed ([&] { w.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at,
                                                                  juce::Time::currentTimeMillis(), wheel); }));
                w.between();
            }

            fitStage (w);
            w.between();
            break;
        }

        case Step::pan:
        {
            // Space held: the view pans while the pointer is dragged, 20
            // pixels a step, back and forth.
            setStageMode (w);
            pointerOverStage (w);
            const auto press = w.onScreen (w.composition.getCentre());
            w.main->zoomport.setPanMode (true);
            w.moveTo (press);
            w.between();
            w.pointer (press, juce::ModifierKeys::leftButtonModifier);
            w.between();

            for (auto _ : state)
            {
                const auto k = run++ % 20;
                const auto offset = (float) (k < 10 ? k + 1 : 19 - k) * 20.0f;
                const auto at = press.translated (offset, offset * 0.5f);
                record (w.timed ([&] { w.pointer (at, juce::ModifierKeys::leftButtonModifier); }));
                w.between();
            }

            w.pointer (press, {});
            w.main->zoomport.setPanMode (false);
            fitStage (w);
            w.between();
            break;
        }

        case Step::sliceDrag:
        case Step::focalDrag:
        {
            // Pressed on the item (which selects it), dragged a few pixels a
            // step back and forth, released after every tenth step.
            auto* item = step == Step::sliceDrag ? w.draggedSlice : w.focal;

            if (step == Step::sliceDrag)
                setStageMode (w);
            else
                setLookMode (w);

            pointerOverStage (w);
            bool pressed = false;
            juce::Point<float> press;

            for (auto _ : state)
            {
                if (! pressed)
                {
                    manager.selectItem (item, false);
                    w.between();
                    press = w.onScreen (StepWindow::placed (*item).getCentre());
                    w.moveTo (press);
                    w.between();
                    w.pointer (press, juce::ModifierKeys::leftButtonModifier);
                    pressed = true;
                    w.between();

                    // Past the distance below which a press is not yet a drag.
                    const auto begun = press.translated (8.0f, 4.0f);
                    w.pointer (begun, juce::ModifierKeys::leftButtonModifier);
                    w.between();
                }

                const auto k = run++ % 10;
                const auto offset = 8.0f + (float) (k < 5 ? k + 1 : 9 - k) * 10.0f;
                const auto at = press.translated (offset, offset * 0.5f);
                record (w.timed ([&] { w.pointer (at, juce::ModifierKeys::leftButtonModifier); }));
                w.between();

                if (k == 9)
                {
                    w.pointer (at, {});
                    pressed = false;
                    w.between();
                }
            }

            if (pressed)
            {
                w.pointer (press, {});
                w.between();
            }

            manager.clearSelection();
            w.between();
            break;
        }

        case Step::bandSelectsAll:
        {
            // A rubber band from an empty corner of the stage over every
            // slice, its far corner moved by a pixel a step.
            setStageMode (w);
            pointerOverStage (w);
            const auto from = w.onScreen (w.composition.getTopLeft().translated (-200.0f, -200.0f));
            const auto to = w.onScreen (w.composition.getBottomRight().translated (200.0f, 200.0f));
            w.moveTo (from);
            w.between();
            w.pointer (from, juce::ModifierKeys::leftButtonModifier);
            w.between();

            for (auto _ : state)
            {
                const auto at = to.translated ((float) (run++ % 2), 0.0f);
                record (w.timed ([&] { w.pointer (at, juce::ModifierKeys::leftButtonModifier); }));
                w.between();
            }

            w.pointer (to, {});
            w.between();
            manager.clearSelection();
            w.between();
            break;
        }

        case Step::lookSwitch:
        {
            // The next-look and previous-look buttons clicked in turn.
            setLookMode (w);
            openFlyOut (w);

            for (auto _ : state)
            {
                auto& button = run++ % 2 == 0 ? *inspector.nextButton : *inspector.prevButton;
                const auto at = w.centreOf (button);
                w.warpTo (at);
                w.pointer (at, {});
                w.between();
                record (w.timed ([&] { w.click (at); }));
                w.between();
            }

            if (inspector.lookIndex != 0)
            {
                w.click (w.centreOf (*inspector.prevButton));
                w.between();
            }

            break;
        }

        case Step::stageToLookMode:
        case Step::lookToStageMode:
        {
            // The "Look 1" or the "Stage" drawer clicked; the other mode is
            // set before each, untimed.
            const bool toLook = step == Step::stageToLookMode;

            for (auto _ : state)
            {
                if (toLook)
                    setStageMode (w);
                else
                    setLookMode (w);

                openFlyOut (w);
                auto& drawer = toLook ? *inspector.lookDrawer : *inspector.stageDrawer;
                drawer.lastClickTime = Drawer::clickClockMilliseconds() - 1000;
                const auto at = w.inPeer (drawer, { 20.0f, (float) drawer.headerHeight / 2 });
                w.warpTo (at);
                w.pointer (at, {});
                w.between();
                record (w.timed ([&] { w.click (at); }));
                w.between();
                ++run;
            }

            setStageMode (w);
            break;
        }

        case Step::plusFocal:
        {
            // In Look 1, a quarter of the slices selected, "+" clicked; the
            // new focal is removed again, untimed.
            setLookMode (w);
            auto* look = w.controller().model->looks[0];

            for (auto _ : state)
            {
                manager.setSelection (w.firstQuarter);
                w.between();
                openFlyOut (w);
                const auto at = w.centreOf (*inspector.plusButton);
                w.warpTo (at);
                w.pointer (at, {});
                w.between();
                record (w.timed ([&] { w.click (at); }));

                // What the click leaves for a moment after the frame, timed
                // apart: the new focal written into the document (unless a
                // step slower than that moment saw it written already).
                if (auto& model = *w.controller().model; model.hasPreparedLooks())
                {
                    const auto start = now();
                    model.storePreparedLooks (w.controller().document);
                    recordFigureMilliseconds ("WindowPlusFocalDocumentWrite/" + juce::String (numSlices), now() - start);
                }

                w.between();

                if (look->focals.size() > 1)
                    w.controller().stageItemDeleteRequested (look->focals.getLast()->getStageItem());

                manager.clearSelection();
                w.between();
                ++run;
            }

            break;
        }
    }

    w.controller().flushPendingSave();
    state.counters["slices"] = numSlices;
    state.counters["unchanged"] = unchanged;
}

void WindowExpose (benchmark::State& state)          { runWindowStep (state, Step::expose); }
void WindowZoomStep (benchmark::State& state)        { runWindowStep (state, Step::zoom); }
void WindowPanStep (benchmark::State& state)         { runWindowStep (state, Step::pan); }
void WindowSliceDragStep (benchmark::State& state)   { runWindowStep (state, Step::sliceDrag); }
void WindowFocalDragStep (benchmark::State& state)   { runWindowStep (state, Step::focalDrag); }
void WindowBandSelectsAll (benchmark::State& state)  { runWindowStep (state, Step::bandSelectsAll); }
void WindowLookSwitch (benchmark::State& state)      { runWindowStep (state, Step::lookSwitch); }
void WindowStageToLookMode (benchmark::State& state) { runWindowStep (state, Step::stageToLookMode); }
void WindowLookToStageMode (benchmark::State& state) { runWindowStep (state, Step::lookToStageMode); }
void WindowPlusFocal (benchmark::State& state)       { runWindowStep (state, Step::plusFocal); }

// Every step within a frame at 2,048 slices (median under 16 ms, first run
// and 19 runs in 20 under two frames), under 50 ms at 8,192.
const bool windowStepGoals = []
{
    for (auto step : { Step::expose, Step::zoom, Step::pan, Step::sliceDrag, Step::focalDrag, Step::bandSelectsAll,
                       Step::lookSwitch, Step::stageToLookMode, Step::lookToStageMode, Step::plusFocal })
    {
        const juce::String name (stepName (step));
        setFigureGoalMilliseconds (name + "/2048", 33.0);
        setFigureMedianGoalMilliseconds (name + "/2048", 16.0);
        setFigureMedianGoalMilliseconds (name + "/8192", 50.0);
    }

    return true;
}();
} // namespace

// Each size a few runs a repetition: the largest steps took seconds before.
#define CORVADINE_WINDOW_STEP(function, runs)                                                           \
    BENCHMARK (function)                                                                                \
        ->Arg (smallSetup)->Arg (largeSetup)->Arg (hugeSetup)                                           \
        ->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (runs)

CORVADINE_WINDOW_STEP (WindowExpose, 4);
CORVADINE_WINDOW_STEP (WindowZoomStep, 4);
CORVADINE_WINDOW_STEP (WindowPanStep, 4);
CORVADINE_WINDOW_STEP (WindowSliceDragStep, 4);
CORVADINE_WINDOW_STEP (WindowFocalDragStep, 4);
CORVADINE_WINDOW_STEP (WindowBandSelectsAll, 4);
CORVADINE_WINDOW_STEP (WindowLookSwitch, 4);
CORVADINE_WINDOW_STEP (WindowStageToLookMode, 3);
CORVADINE_WINDOW_STEP (WindowLookToStageMode, 3);
CORVADINE_WINDOW_STEP (WindowPlusFocal, 3);
} // namespace corvadine::bench
