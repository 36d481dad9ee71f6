// What the main window shows after each step of the user's work is what a
// full repaint of it shows: the areas repainted after a step cover
// everything that step changed (a dragged slice's old and new place, the
// gizmo's handles and guides, a rubber band, the slices of a mode switch),
// and the stage painter draws what JUCE would.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include "support/app/MainWindowDriver.h"
#include "support/host/HostFolders.h"

#include "SetupGenerator.h"
#include "model/DocumentFormat.h"
#include "platform/WindowEventWake.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <functional>

using namespace corvadine;
using namespace corvadine::test;

namespace
{
struct RepaintedWindow : testing::Test
{
    RepaintedWindow()
    {
        // 256 slices of every kind: plain, turned and 20-point ones.
        HostFolder (7).writeSetup (bench::makeHostSetup (8)->toString (documentTextFormat()));
        driver.start (1600, 900);
        settle();
    }

    juce::ComponentPeer& peer() { return *driver.main().getPeer(); }
    StageComponent& stage() { return *driver.main().stage; }

    // Pointer events through the window's peer only: the real pointer stays
    // where it is (the X server would report a moved pointer with no button
    // down in the middle of a drag).
    void pointer (juce::Point<float> inWindow, juce::ModifierKeys buttons)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
    }

    juce::Point<float> onWindow (juce::Point<float> stagePoint)
    {
        return driver.main().getLocalPoint (&stage(), stagePoint);
    }

    // The messages a step left, then its repaint, sent to the X server.
    void settle()
    {
        for (int pass = 0; pass < 8; ++pass)
        {
            pumpMessageLoop (20);
            wake.wakeIfEventsWait();
        }

        peer().performAnyPendingRepaintsNow();
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    // The window as the X server holds it.
    juce::Image shown()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        const auto window = (::Window) (juce::pointer_sized_uint) peer().getNativeHandle();
        const auto size = driver.main().getLocalBounds();
        juce::Image picture (juce::Image::RGB, size.getWidth(), size.getHeight(), false);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* image = XGetImage (display, window, 0, 0, (unsigned) size.getWidth(), (unsigned) size.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        for (int y = 0; y < size.getHeight(); ++y)
            for (int x = 0; x < size.getWidth(); ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) (XGetPixel (image, x, y) | 0xff000000u)));

        XDestroyImage (image);
        return picture;
    }

    // A full repaint of the window, as it shows: over black, without alpha.
    juce::Image repaintedWhole()
    {
        const auto size = driver.main().getLocalBounds();
        juce::Image picture (juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        juce::Graphics g (picture);
        g.drawImageAt (driver.main().createComponentSnapshot (size), 0, 0);
        return picture;
    }

    // Where the window differs from a full repaint of it, or nothing. JUCE's
    // renderer gives a pixel that an edge of the repainted area cuts through
    // a few levels of its own (a shape's edge beyond the area is drawn as if
    // it lay in the area's last pixel): a pixel is stale when it is further
    // off than that. Whatever was left unrepainted (a slice, a handle, a
    // guide line) is tens of levels off.
    juce::Rectangle<int> staleArea()
    {
        settle();
        const auto now = shown();
        const auto full = repaintedWhole();
        const juce::Image::BitmapData a (now, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (full, juce::Image::BitmapData::readOnly);
        juce::Rectangle<int> stale;

        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                if (differs (a.getPixelColour (x, y), b.getPixelColour (x, y)))
                    stale = stale.getUnion ({ x, y, 1, 1 });

        if (! stale.isEmpty())
        {
            writeSnapshot (now, "repaint-shown");
            writeSnapshot (full, "repaint-full");
        }

        return stale;
    }

    static bool differs (juce::Colour a, juce::Colour b)
    {
        const auto off = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) > 8; };
        return off (a.getRed(), b.getRed()) || off (a.getGreen(), b.getGreen()) || off (a.getBlue(), b.getBlue());
    }

    MainWindowDriver driver;
    WindowEventWake wake;
};

TEST_F (RepaintedWindow, ShowsAfterEveryStepWhatAFullRepaintShows)
{
    auto& controller = driver.controller();
    auto& manager = *stage().transformerManager;
    auto* slice = controller.model->screens[2]->slices[4]->getStageItem();
    const auto sliceCentre = onWindow (slice->getBoundsInParent().getCentre().toFloat());
    const auto corner = onWindow (stage().centreAnchor.getBoundsInParent().getPosition().toFloat()) - juce::Point<float> (700.0f, 300.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;

    ASSERT_EQ (staleArea(), juce::Rectangle<int>()) << "after the start";

    // A slice pressed (selected), dragged in steps, released.
    pointer (sliceCentre, {});
    pointer (sliceCentre, left);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "a slice pressed";

    for (int step = 1; step <= 6; ++step)
    {
        pointer (sliceCentre.translated (7.0f * (float) step, 3.0f * (float) step), left);
        EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "drag step " << step;
    }

    pointer (sliceCentre.translated (42.0f, 18.0f), {});
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "the slice released";

    // A rubber band from an empty corner over every slice, then back to a few.
    pointer (corner, {});
    pointer (corner, left);
    pointer (corner.translated (1300.0f, 700.0f), left);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "a band over every slice";
    pointer (corner.translated (500.0f, 360.0f), left);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "the band drawn back";
    pointer (corner.translated (500.0f, 360.0f), {});
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "the band released";

    // Look mode (every slice locked), a focal over the selection, dragged.
    auto& inspector = driver.inspector();
    inspector.drawerClicked (inspector.lookDrawer);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "look mode";

    controller.addFocalClicked (0);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "a focal added";

    auto* focal = controller.model->looks[0]->focals.getLast()->getStageItem();
    ASSERT_TRUE (manager.selection.contains (focal));
    const auto focalCentre = onWindow (focal->getBoundsInParent().getCentre().toFloat());
    pointer (focalCentre, {});
    pointer (focalCentre, left);

    for (int step = 1; step <= 4; ++step)
    {
        pointer (focalCentre.translated (-9.0f * (float) step, 5.0f * (float) step), left);
        EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "focal drag step " << step;
    }

    pointer (focalCentre.translated (-36.0f, 20.0f), {});
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "the focal released";

    // Back to stage mode, then zoomed and panned.
    inspector.drawerClicked (inspector.stageDrawer);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "stage mode";

    driver.main().zoomport.zoomAboutPoint (1.7f, { 700.0f, 400.0f });
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "zoomed";

    // Panned while Space is held, two steps.
    auto& view = driver.main().zoomport;
    view.setPanMode (true);
    const auto grab = onWindow (stage().centreAnchor.getBoundsInParent().getPosition().toFloat());
    pointer (grab, {});
    pointer (grab, left);

    for (int step = 1; step <= 2; ++step)
    {
        pointer (grab.translated (-37.0f * (float) step, 23.0f * (float) step), left);
        EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "pan step " << step;
    }

    pointer (grab.translated (-74.0f, 46.0f), {});
    view.setPanMode (false);
    EXPECT_EQ (staleArea(), juce::Rectangle<int>()) << "panned";
}
} // namespace
