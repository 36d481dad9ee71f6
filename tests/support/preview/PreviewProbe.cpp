/*
 * Test support for the OpenGL preview. PreviewProbe overrides the preview's render step to run the
 * real frame and then record, on the render thread, the first OpenGL error, the drawn mesh's tag,
 * the centre colour and, optionally, the read-back pixels. It publishes these under a mutex for
 * the message thread to copy out. drawFrames asks for repaints one at a time, and waitForFrames
 * pumps the message loop until the atomic frame count reaches a target. The X helpers load libX11
 * at run time and open their own display connection, either to expose the component's child
 * windows or to read its WM_NAME property.
 */
#include "support/preview/PreviewProbe.h"

#include "support/TestSupport.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace corvadine::test
{
juce::Colour PreviewProbe::Frame::pixel (int x, int y) const
{
    // Coordinates outside the frame give a default Colour instead of reading past the rgba buffer.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};

    // Each pixel is four bytes and rows hold width pixels, counted from the bottom: in a 640-wide
    // frame, (2, 1) starts at byte 4 * (640 + 2) = 2568.
    const auto* p = rgba.data() + 4 * ((size_t) y * (size_t) width + (size_t) x);
    return juce::Colour (p[0], p[1], p[2], p[3]);
}

juce::Image PreviewProbe::Frame::toImage() const
{
    // jmax keeps an empty frame a valid 1 x 1 image; the loops then draw nothing into it.
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, height - 1 - y, pixel (x, y).withAlpha ((juce::uint8) 255));

    return image;
}

void keepOpenGLDriverLoaded()
{
    // Many test processes draw at once: a rasteriser thread or two each is
    // plenty for a 640 x 480 window.
    ::setenv ("LP_NUM_THREADS", "2", 0);
    // The static makes dlopen run once per process. setenv with overwrite 0 keeps any
    // LP_NUM_THREADS the environment already sets.
    static const auto* driver = ::dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    juce::ignoreUnused (driver);
}

PreviewProbe::PreviewProbe()
{
    keepOpenGLDriverLoaded();
}

PreviewProbe::~PreviewProbe()
{
    shutdownOpenGL();
}

void PreviewProbe::render()
{
    using namespace juce::gl;

    // Drains errors left by earlier OpenGL calls, so the check after the frame reports only errors
    // from this frame.
    while (glGetError() != GL_NO_ERROR) {}

    StagePreview::render();

    if (const auto error = glGetError(); error != GL_NO_ERROR)
    {
        unsigned int none = 0;
        // The exchange succeeds only while firstError is still 0, so later errors never replace
        // the first one.
        firstError.compare_exchange_strong (none, (unsigned int) error);
    }

    Frame frame;
    // Frames are numbered from 1, from the count before this frame's increment at the end.
    frame.number = numFrames.load() + 1;
    const auto& mesh = getFrameMesh();
    frame.meshTag = mesh.vertexValues.empty() ? -1.0f : mesh.vertexValues.front();

    juce::uint32 centre = 0;

    // With read-back off, width and height stay 0 and the recorded centre is 0.
    if (readPixels.load())
    {
        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        frame.width = viewport[2];
        frame.height = viewport[3];
        // jmax guards against a negative viewport size, which would otherwise wrap the size_t
        // product into a huge allocation.
        frame.rgba.resize ((size_t) juce::jmax (0, frame.width) * (size_t) juce::jmax (0, frame.height) * 4);

        if (! frame.rgba.empty())
        {
            // An alignment of 1 packs the rows with no padding, which matches the 4 * width stride
            // that pixel() indexes by.
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadPixels (0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
            // The centre uses integer halves: a 640 x 480 viewport reads pixel (320, 240).
            centre = frame.pixel (frame.width / 2, frame.height / 2).getARGB();
        }
    }

    // numFrames is raised last, inside the lock, so a message-thread reader that sees the new
    // count and then takes the lock finds this frame's entries.
    const std::lock_guard<std::mutex> guard (lock);
    centres.push_back (centre);
    tags.push_back (frame.meshTag);
    latest = std::move (frame);
    ++numFrames;
}

PreviewProbe::Frame PreviewProbe::latestFrame() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return latest;
}

std::vector<juce::uint32> PreviewProbe::centreColours() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return centres;
}

std::vector<float> PreviewProbe::meshTags() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tags;
}

PreviewMesh taggedMesh (float tag)
{
    PreviewMesh mesh;
    // Twelve values with indices 0, 1, 2 make one triangle. The tag replaces the first value,
    // which render() reads back as Frame::meshTag.
    mesh.vertexValues = { tag, -1.0f, 0.0f, 1.0f,
                          1.0f, -1.0f, 1.0f, 1.0f,
                          0.0f, 1.0f, 0.5f, 0.0f };
    mesh.indexValues = { 0, 1, 2 };
    return mesh;
}

bool waitForFrames (const PreviewProbe& probe, int moreFrames, int timeoutMilliseconds)
{
    // The target is fixed when the call starts, so only frames drawn after that count.
    const auto target = probe.getNumFrames() + moreFrames;
    return pumpUntil ([&] { return probe.getNumFrames() >= target; }, timeoutMilliseconds);
}

bool drawFrames (PreviewProbe& probe, int frames, int timeoutMilliseconds)
{
    for (int i = 0; i < frames; ++i)
    {
        // Each frame is awaited before the next is asked for, so each request is counted as its
        // own frame.
        probe.openGLContext.triggerRepaint();

        if (! waitForFrames (probe, 1, timeoutMilliseconds))
            return false;
    }

    return true;
}

DisplayRefreshCounter::DisplayRefreshCounter (juce::Component& component)
    : attachment (&component, [this] { ++count; })
{
}

bool exposeWindow (juce::Component& component)
{
    auto* peer = component.getPeer();

    // A component with no peer has no native window to expose.
    if (peer == nullptr)
        return false;

    // Xlib through JUCE's own loaded copy of it: the tests do not link it.
    static auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    if (xlib == nullptr)
        return false;

    // The casts take their types from the prototypes in X11/Xlib.h, so only the header's
    // declarations are used and nothing is linked.
    const auto openDisplay = (decltype (&XOpenDisplay)) ::dlsym (xlib, "XOpenDisplay");
    const auto queryTree = (decltype (&XQueryTree)) ::dlsym (xlib, "XQueryTree");
    const auto clearArea = (decltype (&XClearArea)) ::dlsym (xlib, "XClearArea");
    const auto freeData = (decltype (&XFree)) ::dlsym (xlib, "XFree");
    const auto flush = (decltype (&XFlush)) ::dlsym (xlib, "XFlush");
    const auto closeDisplay = (decltype (&XCloseDisplay)) ::dlsym (xlib, "XCloseDisplay");

    if (openDisplay == nullptr || queryTree == nullptr || clearArea == nullptr
        || freeData == nullptr || flush == nullptr || closeDisplay == nullptr)
        return false;

    // A null name opens the display named by the DISPLAY environment variable, as a connection
    // separate from JUCE's own.
    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return false;

    // The OpenGL drawing has a window of its own inside the component's.
    const auto window = (Window) peer->getNativeHandle();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    auto exposed = 0;

    // XQueryTree returns nonzero on success. XClearArea with width and height 0 covers the whole
    // child window, and True makes the server send Expose events for it.
    if (queryTree (display, window, &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren; ++i, ++exposed)
            clearArea (display, children[i], 0, 0, 0, 0, True);

        if (children != nullptr)
            freeData (children);
    }

    flush (display);
    closeDisplay (display);
    // exposed counts the children, so the result is false when the window has none or the query
    // failed.
    return exposed > 0;
}

juce::String windowTitleSeenByX (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    static auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    if (xlib == nullptr)
        return {};

    const auto openDisplay = (decltype (&XOpenDisplay)) ::dlsym (xlib, "XOpenDisplay");
    const auto internAtom = (decltype (&XInternAtom)) ::dlsym (xlib, "XInternAtom");
    const auto getProperty = (decltype (&XGetWindowProperty)) ::dlsym (xlib, "XGetWindowProperty");
    const auto freeData = (decltype (&XFree)) ::dlsym (xlib, "XFree");
    const auto closeDisplay = (decltype (&XCloseDisplay)) ::dlsym (xlib, "XCloseDisplay");

    if (openDisplay == nullptr || internAtom == nullptr || getProperty == nullptr || freeData == nullptr
        || closeDisplay == nullptr)
        return {};

    // The application's own requests reach the server first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto* display = openDisplay (nullptr);

    if (display == nullptr)
        return {};

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String title;

    // The length of 1024 counts 32-bit units. The property's bytes are decoded as UTF-8 using
    // count as the length.
    if (getProperty (display, (Window) peer->getNativeHandle(), internAtom (display, "WM_NAME", False), 0, 1024,
                     False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
        title = juce::String::fromUTF8 ((const char*) data, (int) count);

    // data is freed whenever Xlib returned it, including on a failed read.
    if (data != nullptr)
        freeData (data);

    closeDisplay (display);
    return title;
}
} // namespace corvadine::test
