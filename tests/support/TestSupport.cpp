/*
 * Test helpers for driving JUCE from outside. They build synthetic mouse events, send clicks
 * through a window's peer, run the message loop until a condition holds or a delay ends, and
 * schedule one-off calls from that loop. Others read the X display's pixels, write PNG snapshots
 * and text files, list folders, parse XML into value trees, encode UTF-16 with a byte order mark,
 * and mount a size-limited tmpfs. pumpUntil and captureScreen both go through pumpMessageLoop, so
 * they belong on the message thread.
 */
#include "support/TestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/mount.h>

namespace corvadine::test
{
juce::File testHome()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File documentsFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Created so a test can write into it straight away; createDirectory does nothing when the
    // folder already exists.
    folder.createDirectory();
    return folder;
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the event's own, the click count is 1 and the last flag
    // (dragged since mouse-down) is false, so the event reads as a fresh press. The component is
    // both the event component and the originator, so positions stay in its own coordinates.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, 1, false };
}

juce::MouseEvent mouseDragEventAt (juce::Component& component, juce::Point<float> pressPosition,
                                   juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // Same as mouseEventAt, except the mouse-down position is pressPosition and the dragged flag
    // is true, so handlers take the drag branch.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, pressPosition, now, 1, true };
}

void pumpMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    // The condition is checked before any pumping, so one that already holds returns true at once
    // without running the loop.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        pumpMessageLoop (10);
    }

    return true;
}

namespace
{
struct DelayedCall final : private juce::Timer
{
    explicit DelayedCall (std::function<void()> f) : function (std::move (f)) {}

    void start (int ms) { startTimer (juce::jmax (1, ms)); }

    // The timer is stopped and the function moved out before the object deletes itself. f then
    // runs on a local copy, so it may start a modal loop or call callAfter again without touching
    // freed memory.
    void timerCallback() override
    {
        stopTimer();
        auto f = std::move (function);
        delete this;
        f();
    }

    std::function<void()> function;
};
} // namespace

void callAfter (int milliseconds, std::function<void()> function)
{
    (new DelayedCall (std::move (function)))->start (milliseconds);
}

void clickThroughWindow (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    // The peer takes positions in its top-level component's coordinates, so the centre is
    // converted from the target's own space. For example, a 40x20 button at (100, 50) in the
    // window gives (120, 60).
    const auto position = peer->getComponent()
                              .getLocalPoint (&component, component.getLocalBounds().getCentre())
                              .toFloat();
    // The lambda captures peer and position by reference; it is only used inside this function,
    // while both are alive.
    const auto send = [&] (juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    send ({});                                     // move over it
    send (juce::ModifierKeys::leftButtonModifier); // press
    // Empty modifiers after the press read as the left button going up, which completes the click.
    send ({});                                     // release
}

juce::Image captureScreen (juce::Rectangle<int> area)
{
    // What JUCE has drawn reaches the server first.
    pumpMessageLoop (100);

    // A separate X connection is opened for each capture and closed before returning. When no
    // display can be opened, the default invalid image comes back.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image;
    const auto root = DefaultRootWindow (display);

    // XGetImage returns null when the area does not lie on the root window; the image then stays
    // invalid.
    if (auto* shown = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (shown, x, y);
                // Each pixel's red, green and blue come from bits 16-23, 8-15 and 0-7. For
                // example, 0x00ff8000 becomes (255, 128, 0).
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                      (juce::uint8) (pixel & 0xff)));
            }

        XDestroyImage (shown);
    }

    XCloseDisplay (display);
    return image;
}

juce::File writeSnapshot (const juce::Image& image, const juce::String& name)
{
    juce::File folder (CORVADINE_SNAPSHOT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    // A JUCE FileOutputStream appends to an existing file, so an older snapshot of the same name
    // is removed first. Otherwise the new PNG would be written after the old bytes.
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);

    return file;
}

juce::File writeSnapshot (juce::Component& component, const juce::String& name)
{
    return writeSnapshot (component.createComponentSnapshot (component.getLocalBounds()), name);
}

juce::File hostSamplesFolder()
{
    const juce::File besideCheckout (CORVADINE_HOST_SAMPLES_DIR);

    // This path is returned even when no directory is found (as the final fallback), so callers
    // must check isDirectory themselves.
    if (besideCheckout.isDirectory())
        return besideCheckout;

    // A checkout nested deeper (a git worktree) finds the shared folder
    // further up.
    for (auto folder = juce::File (CORVADINE_SOURCE_DIR); ! folder.isRoot(); folder = folder.getParentDirectory())
        if (auto samples = folder.getChildFile ("shared/host-samples"); samples.isDirectory())
            return samples;

    return besideCheckout;
}

void writeTextFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // Written as 8-bit text with no byte order mark, with every line ending turned into a single
    // "\n".
    file.replaceWithText (text, false, false, "\n");
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    // Not recursive: only the folder's direct children, files and folders alike.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    // Passing false makes the sort case-sensitive, so upper-case names come before lower-case
    // ones.
    names.sort (false);
    return names;
}

juce::ValueTree treeFromText (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

std::string utf16WithByteOrderMark (const std::string& utf8, bool bigEndian)
{
    const auto text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    // The byte order mark goes first, in the requested byte order; each 16-bit unit below is then
    // written in that same order.
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    const auto put = [&] (juce::juce_wchar unit)
    {
        const auto high = (char) ((unit >> 8) & 0xff), low = (char) (unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x10000)
        {
            put (c);
            continue;
        }

        // Characters above the 16-bit range become a surrogate pair. For example, U+1F600 gives
        // 0x1F600 - 0x10000 = 0xF600; its top ten bits (0x3D) give 0xD83D and its low ten bits
        // (0x200) give 0xDE00.
        put (0xd800 + ((c - 0x10000) >> 10));
        put (0xdc00 + ((c - 0x10000) & 0x3ff));
    }

    return bytes;
}

juce::Array<juce::Point<float>> corners (juce::Rectangle<float> area)
{
    return { area.getTopLeft(), area.getTopRight(), area.getBottomRight(), area.getBottomLeft() };
}

juce::Array<juce::Point<float>> pointList (std::initializer_list<juce::Point<float>> points)
{
    juce::Array<juce::Point<float>> list;
    for (auto p : points)
        list.add (p);
    return list;
}
SmallDisk::SmallDisk (const juce::File& folder, int kilobytes) : mountPoint (folder)
{
    folder.createDirectory();
    const auto options = "size=" + std::to_string (kilobytes) + "k";
    // For example, kilobytes = 64 gives the option "size=64k". A failed mount, such as one without
    // the right to mount, only leaves mounted false; the folder is still created.
    mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted)
        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
}

void SmallDisk::fill() const
{
    juce::FileOutputStream stream (filler());
    const std::vector<char> block (4096, 'x');

    // Each 4096-byte block is flushed at once so that the disk-full failure shows up in the loop.
    // The loop ends at the first failed open, write or stream status.
    while (stream.openedOk() && stream.write (block.data(), block.size()) && stream.getStatus().wasOk())
        stream.flush();
}
} // namespace corvadine::test
