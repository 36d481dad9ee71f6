#include "stage/SliceStrips.h"

#include "stage/SliceStageItem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace corvadine
{
namespace
{
using RendererState = juce::RenderingHelpers::SoftwareRendererSavedState;

struct Strip
{
    std::unique_ptr<RendererState> state;
    int top = 0, bottom = 0;
};

// The pixels of an image being painted, seen through an image of their
// own. Each thread paints through its own: an image tells its listeners of
// every write, and that list is not for several threads. The threads write
// rows apart, so the pixels themselves are shared safely.
class BorrowedPixels final : public juce::ImagePixelData
{
public:
    explicit BorrowedPixels (const juce::Image::BitmapData& pixels)
        : ImagePixelData (pixels.pixelFormat, pixels.width, pixels.height),
          data (pixels.data),
          pixelStride (pixels.pixelStride),
          lineStride (pixels.lineStride)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (ImagePixelData::Ptr (this)));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = data + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
    }

    ImagePixelData::Ptr clone() override
    {
        juce::Image copy (pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);
        const auto bytes = (size_t) std::min (pixelStride, to.pixelStride);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy (to.getPixelPointer (x, y), data + (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride,
                             bytes);

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::uint8* data;
    int pixelStride, lineStride;
};

// JUCE's software renderer with a state made for it: the state of another
// one (its transform, fill and clip) on another image.
class StripRenderer final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit StripRenderer (std::unique_ptr<RendererState> state) : LowLevelGraphicsSoftwareRenderer (state->image)
    {
        stack.initialise (state.release());
    }

    // The current state of a software renderer (the stack is the renderer's
    // own business, hence the way round through a pointer to it).
    static const RendererState* currentStateOf (juce::LowLevelGraphicsContext& context)
    {
        auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);

        if (software == nullptr)
            return nullptr;

        constexpr auto stackOf = &StripRenderer::stack;
        return &*(software->*stackOf);
    }
};
} // namespace

void paintSliceAlone (juce::Graphics& g, const SliceToPaint& item)
{
    auto& slice = *item.slice;
    const juce::Graphics::ScopedSaveState saved (g);

    if (item.turned && ! g.reduceClipRegion (item.box))
        return;

    g.addTransform (slice.getTransform());

    if (! g.reduceClipRegion (slice.getBounds()))
        return;

    g.setOrigin (slice.getPosition());
    slice.paint (g);
}

void paintChildAlone (juce::Graphics& g, juce::Component& child)
{
    const juce::Graphics::ScopedSaveState saved (g);

    if (! g.reduceClipRegion (child.getBounds()))
        return;

    g.setOrigin (child.getPosition());
    child.paint (g);
}

bool SliceStrips::paint (juce::Graphics& g, const std::vector<SliceToPaint>& slices)
{
    return paintShared (
        g, slices.size(), [&] (size_t i) { return slices[i].box; }, [&] (size_t i) { slices[i].slice->prepareToPaint(); },
        [&] (juce::Graphics& stripGraphics, size_t i) { paintSliceAlone (stripGraphics, slices[i]); });
}

bool SliceStrips::paint (juce::Graphics& g, const std::vector<juce::Component*>& children)
{
    return paintShared (
        g, children.size(), [&] (size_t i) { return children[i]->getBounds(); }, [] (size_t) {},
        [&] (juce::Graphics& stripGraphics, size_t i) { paintChildAlone (stripGraphics, *children[i]); });
}

bool SliceStrips::paintShared (juce::Graphics& g, size_t count, const std::function<juce::Rectangle<int> (size_t)>& boxOf,
                               const std::function<void (size_t)>& prepare,
                               const std::function<void (juce::Graphics&, size_t)>& paintOne)
{
    const auto* state = StripRenderer::currentStateOf (g.getInternalContext());

    if (state == nullptr || state->clip == nullptr || state->image.isNull())
        return false;

    const auto threads = std::min ((int) std::max (1u, std::thread::hardware_concurrency()), mostThreads);
    const auto clipBounds = state->clip->getClipBounds();
    const auto toDevice = state->transform.getTransform();

    // A small area (a drag step's few rectangles under its guides) is
    // painted sooner on one thread than shared.
    juce::int64 area = (juce::int64) clipBounds.getWidth() * clipBounds.getHeight();

    if (auto* list = dynamic_cast<const juce::RenderingHelpers::ClipRegions<RendererState>::RectangleListRegion*> (state->clip.get()))
    {
        area = 0;

        for (const auto& r : list->clip)
            area += (juce::int64) r.getWidth() * r.getHeight();
    }

    // A smaller area is shared only with many slices reaching it: without
    // as many given, the slices are not looked at.
    if (threads < 2 || area < fewestPixelsToShare || (area < manyPixelsToShare && count < manySlicesToShare))
        return false;

    // Where on the device each slice may draw, and the rows they cover; a
    // slice wholly outside the area painted draws nothing and is left out.
    deviceBoxes.clear();
    shown.clear();
    juce::Rectangle<int> covered;

    for (size_t i = 0; i < count; ++i)
    {
        const auto onDevice = boxOf (i).toFloat().transformedBy (toDevice);
        const auto box = onDevice.isFinite() ? onDevice.getSmallestIntegerContainer().expanded (1).getIntersection (clipBounds)
                                             : clipBounds;

        if (! state->clip->clipRegionIntersects (box))
            continue;

        deviceBoxes.push_back (box);
        shown.push_back (i);
        covered = covered.getUnion (box);
    }

    const auto strips = std::min (threads * 3, covered.getHeight() / fewestRowsPerThread);

    // A large area, or many slices in a smaller one (the focals shown and
    // hidden by a look switch, a focal dragged over hundreds of slices).
    const bool worthSharing = area >= manyPixelsToShare ? shown.size() >= fewestSlicesToShare
                                                        : shown.size() >= manySlicesToShare;

    if (! worthSharing || strips < 2)
        return false;

    // What a slice's paint keeps between paints is brought up to date here,
    // before several threads paint it.
    for (auto i : shown)
        prepare (i);

    // Each strip's state is made here: a renderer's clip is counted by
    // references for one thread. Each paints through its own image of the
    // same pixels.
    const juce::Image::BitmapData pixels (state->image, juce::Image::BitmapData::readWrite);
    std::vector<Strip> work;
    work.reserve ((size_t) strips);

    for (int strip = 0; strip < strips; ++strip)
    {
        const auto top = covered.getY() + (int) ((juce::int64) covered.getHeight() * strip / strips);
        const auto bottom = covered.getY() + (int) ((juce::int64) covered.getHeight() * (strip + 1) / strips);

        auto stripState = std::make_unique<RendererState> (*state);
        stripState->image = juce::Image (juce::ImagePixelData::Ptr (new BorrowedPixels (pixels)));
        stripState->clip = stripState->clip->clone()->clipToRectangle ({ clipBounds.getX(), top, clipBounds.getWidth(), bottom - top });

        if (stripState->clip != nullptr)
            work.push_back ({ std::move (stripState), top, bottom });
    }

    std::atomic<size_t> nextStrip { 0 };

    const auto paintStrips = [&]
    {
        for (size_t strip; (strip = nextStrip.fetch_add (1)) < work.size();)
        {
            const auto top = work[strip].top;
            const auto bottom = work[strip].bottom;
            StripRenderer renderer (std::move (work[strip].state));
            juce::Graphics stripGraphics (renderer);

            for (size_t i = 0; i < shown.size(); ++i)
                if (deviceBoxes[i].getY() < bottom && deviceBoxes[i].getBottom() > top)
                    paintOne (stripGraphics, shown[i]);
        }
    };

    std::vector<std::thread> helpers;

    // A thread that cannot be had leaves its strips to the others (the
    // list's room is taken first, so that no thread is left unjoined).
    try
    {
        const auto wanted = (size_t) std::min (threads, (int) work.size()) - 1;
        helpers.reserve (wanted);

        while (helpers.size() < wanted)
            helpers.emplace_back (paintStrips);
    }
    catch (...)
    {
    }

    paintStrips();

    for (auto& helper : helpers)
        helper.join();

    return true;
}
} // namespace corvadine
