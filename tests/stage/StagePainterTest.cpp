#include "stage/StagePainter.h"

#include "stage/FocalStageItem.h"
#include "stage/SliceStageItem.h"
#include "stage/SliceStrips.h"

#include "DocumentGenerator.h"
#include "stage/StageComponent.h"
#include "stage/ZoomportComponent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace corvadine;

namespace
{
// Notes every area repainted in a component (and in its children).
struct Recorder final : juce::CachedComponentImage
{
    explicit Recorder (juce::Component& c) : component (c) {}
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        ++count;
        return true;
    }
    void releaseResources() override {}
    juce::Component& component;
    juce::RectangleList<int> areas;
    int count = 0;
};

// A generated document of 256 slices (plain, turned and 20-point ones) with
// the first look's focals shown over them, on a stage in its zoom view.
struct PaintedStage : testing::Test
{
    PaintedStage()
    {
        view.setBounds (0, 0, 1200, 700);
        view.setVisible (true);
        stage = new StageComponent();
        view.setContent (stage);
        stage->addSlices (document->model.collectStageItems());
        stage->restack();
        view.fitContentToView (13.0f);
    }

    // The view as drawn with the stage's painter, and as JUCE alone draws it.
    std::pair<juce::Image, juce::Image> drawnBothWays (juce::Rectangle<int> area)
    {
        const auto painted = view.createComponentSnapshot (area, true, 1.0f);
        stage->setCachedComponentImage (nullptr);
        const auto plain = view.createComponentSnapshot (area, true, 1.0f);
        stage->setCachedComponentImage (new StagePainter (*stage, &stage->transformerManager->widget, [s = stage] { return s->ownDrawnArea(); }));
        return { painted, plain };
    }

    // The first pixel that differs, or (-1, -1).
    static juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return { -2, -2 };

        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                    return { x, y };

        return { -1, -1 };
    }

    juce::Point<float> onView (juce::Point<float> stagePoint) const
    {
        return view.getLocalPoint (stage, stagePoint);
    }

    std::unique_ptr<bench::BenchDocument> document = bench::makeDocument (256);
    ZoomportComponent view;
    StageComponent* stage = nullptr;
};

TEST_F (PaintedStage, DrawsEveryPixelAsJuceDrawsIt)
{
    auto& manager = *stage->transformerManager;
    const auto slices = document->model.collectStageItems();
    auto* turnedSlice = document->model.screens[0]->slices[1]->getStageItem();
    auto* focal = document->model.looks[0]->focals.getLast()->getStageItem();

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        juce::Rectangle<int> area;
        const char* snapshot = nullptr;
    };

    const auto fitted = [&] { view.fitContentToView (13.0f); };
    const auto zoomedAbout = [&] (StageItem* item, float factor)
    {
        fitted();
        view.zoomAboutPoint (factor, onView (item->getBoundsInParent().getCentre().toFloat()));
    };

    const Case cases[] {
        { "whole view, nothing selected", [&] { fitted(); manager.clearSelection(); }, view.getLocalBounds() },
        { "an odd part of the view", [&] { fitted(); }, { 333, 211, 417, 173 } },
        { "every slice selected (names and positions)", [&] { fitted(); manager.setSelection (slices); }, view.getLocalBounds() },
        { "one turned slice selected, zoomed in", [&] { zoomedAbout (turnedSlice, 12.0f); manager.selectItem (turnedSlice, false); },
          view.getLocalBounds() },
        { "zoomed in far on a turned slice's edge", [&] { zoomedAbout (turnedSlice, 90.0f); }, { 500, 250, 301, 203 } },
        { "a turned focal selected (buttons and overlay)", [&] { fitted(); manager.selectItem (focal, false); },
          view.getLocalBounds() },
        { "zoomed out", [&] { fitted(); view.zoomAboutPoint (0.3f, { 600.0f, 350.0f }); manager.setSelection (slices); },
          view.getLocalBounds(), "stage-painter-zoomed-out" },
        // Hundreds of covered buttons, painted together by several threads.
        { "a focal over every slice",
          [&]
          {
              fitted();
              manager.clearSelection();
              auto& wide = *document->model.looks[0]->focals.getFirst();
              juce::Rectangle<float> all;

              for (auto* slice : slices)
                  all = all.getUnion (slice->getBoundsInParent().toFloat());

              wide.getStageItem()->fitOutlineInto (all);
              document->updateCoverage (wide);
              ASSERT_GT (wide.coveredButtons.size(), 200);
              view.zoomAboutPoint (2.5f, onView (all.getCentre()));
          },
          view.getLocalBounds() },
        // What lies below an opaque child of an item is clipped around it.
        { "a focal's overlay opaque",
          [&] { fitted(); manager.selectItem (focal, false); dynamic_cast<FocalStageItem*> (focal)->overlay->setOpaque (true); },
          view.getLocalBounds() },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        const auto [painted, plain] = drawnBothWays (c.area);
        EXPECT_EQ (firstDifference (painted, plain), juce::Point<int> (-1, -1)) << c.name;

        if (c.snapshot != nullptr)
            test::writeSnapshot (view, c.snapshot);
    }
}

// A repaint of many items reaches the view as a few areas that cover them
// all; after a paint they pass one by one again.
TEST_F (PaintedStage, ABurstOfRepaintsIsCoveredByAFewAreas)
{
    auto* recorder = new Recorder (view);
    view.setCachedComponentImage (recorder);
    view.createComponentSnapshot (view.getLocalBounds());
    const auto slices = document->model.collectStageItems();

    for (int round = 0; round < 2; ++round)
    {
        recorder->areas.clear();
        recorder->count = 0;
        int asked = 0;

        for (auto* item : slices)
            if (! item->hidden)
            {
                item->repaint();
                ++asked;

                // Every pixel of the item in view (its area is rounded on
                // the way up, so a pixel at its edge may be in either).
                const auto inView = view.getLocalBounds().getIntersection (view.getLocalArea (item, item->getLocalBounds()).reduced (1));

                if (! inView.isEmpty())
                    EXPECT_TRUE (recorder->areas.containsRectangle (inView)) << "item " << asked << " of round " << round;
            }

        ASSERT_GT (asked, 100);
        EXPECT_LE (recorder->count, StagePainter::separateAreasPerPaint + 24);

        // The view is painted: the next repaints pass one by one again.
        view.createComponentSnapshot (view.getLocalBounds());
    }

    view.setCachedComponentImage (nullptr);
}

// The gizmo's widget covers the whole stage. Moved among the items (brought
// back to the front by a restack), it changes the pixels where it draws and
// nowhere else: every pixel the move changes is repainted, and the rest of
// the stage is not.
TEST_F (PaintedStage, MovingTheGizmoRepaintsWhereItDraws)
{
    auto& manager = *stage->transformerManager;
    auto& widget = manager.widget;
    const auto slices = document->model.collectStageItems();
    juce::Array<StageItem*> some;

    for (int i = 0; i < slices.size(); i += 7)
        if (! slices[i]->hidden)
            some.add (slices[i]);

    struct Case
    {
        const char* name;
        float zoom;
        juce::Array<StageItem*> selection;
    };

    const Case cases[] { { "a few slices, fitted", 1.0f, { some[3] } },
                         { "many slices, fitted", 1.0f, some },
                         { "a few slices, zoomed in", 3.0f, { some[3], some[4] } } };

    for (const auto& c : cases)
    {
        view.fitContentToView (13.0f);

        if (c.zoom != 1.0f)
            view.zoomAboutPoint (c.zoom, onView (c.selection.getFirst()->getBoundsInParent().getCentre().toFloat()));

        manager.setSelection (c.selection);
        ASSERT_TRUE (widget.isVisible()) << c.name;

        // The widget behind every item: the selected items cover its frame.
        widget.toBack();
        const auto before = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);

        auto* recorder = new Recorder (view);
        view.setCachedComponentImage (recorder);
        recorder->areas.clear();
        stage->restack();
        ASSERT_EQ (stage->getChildComponent (stage->getNumChildComponents() - 1), &widget) << c.name;
        const auto areas = recorder->areas;
        view.setCachedComponentImage (nullptr);

        const auto after = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        ASSERT_NE (firstDifference (before, after), juce::Point<int> (-1, -1)) << c.name << ": the move changes nothing";

        const juce::Image::BitmapData b (before, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData a (after, juce::Image::BitmapData::readOnly);
        int changed = 0, missed = 0;

        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                if (b.getPixelColour (x, y) != a.getPixelColour (x, y))
                {
                    ++changed;

                    if (! areas.containsPoint ({ x, y }))
                        ++missed;
                }

        EXPECT_GT (changed, 0) << c.name;
        EXPECT_EQ (missed, 0) << c.name << ": changed pixels not repainted";
        EXPECT_FALSE (areas.containsRectangle (view.getLocalBounds())) << c.name << ": the whole view repainted";
    }
}

// Slices painted in strips on several threads come out as painted one by one,
// byte for byte: on both pixel formats a window is painted in, through a
// clip with holes in it, zoomed out with some slices selected and hovered
// (their texts too small to draw), and in a small area many slices reach.
TEST_F (PaintedStage, SlicesPaintedInStripsAreThoseDrawnOneByOne)
{
    view.fitContentToView (13.0f);
    const auto slices = document->model.collectStageItems();
    const juce::Point<float> corner, right (1000.0f, 0.0f), below (0.0f, 1000.0f);
    const auto fitted = juce::AffineTransform::fromTargetPoints (corner, onView (corner), right, onView (right), below, onView (below));

    juce::RectangleList<int> holes (view.getLocalBounds());
    holes.subtract ({ 100, 100, 300, 200 });
    holes.subtract ({ 0, 351, 1200, 3 });
    holes.subtract ({ 700, 0, 1, 700 });

    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        juce::RectangleList<int> clip;
        float zoom;
        int timesEach = 1;
    };

    const Case cases[] { { "whole image, RGB", juce::Image::RGB, view.getLocalBounds(), 1.0f },
                         { "whole image, ARGB", juce::Image::ARGB, view.getLocalBounds(), 1.0f },
                         { "a clip with holes, RGB", juce::Image::RGB, holes, 1.0f },
                         { "an odd part, ARGB", juce::Image::ARGB, juce::Rectangle<int> (133, 111, 717, 373), 1.0f },
                         { "zoomed out, some selected and hovered", juce::Image::RGB, view.getLocalBounds(), 0.35f },
                         // Under the area shared for its size, but reached by
                         // many slices: each painted three times over.
                         { "a small part under many slices", juce::Image::RGB, juce::Rectangle<int> (500, 250, 230, 230), 0.35f, 3 } };

    for (const auto& c : cases)
    {
        const auto toView = fitted.scaled (c.zoom, c.zoom, 600.0f, 350.0f);
        const auto pixelsPerUnit = std::sqrt (std::abs (toView.getDeterminant()));
        std::vector<SliceToPaint> items;

        for (int i = 0; i < slices.size(); ++i)
        {
            auto* slice = dynamic_cast<SliceStageItem*> (slices[i]);

            if (slice == nullptr || ! slice->isVisible())
                continue;

            const auto transform = slice->getTransform();
            const auto marked = c.zoom < 1.0f;
            slice->selected = marked && i % 5 == 0;
            slice->hovered = marked && i % 7 == 0;
            ASSERT_FALSE (slice->mayDrawTexts (pixelsPerUnit)) << c.name;
            slice->prepareToPaint();
            items.push_back ({ slice, slice->getBoundsInParent().expanded (200), transform.mat01 != 0.0f || transform.mat10 != 0.0f });
        }

        for (auto once = items.size(), n = once * (size_t) (c.timesEach - 1); n > 0; --n)
            items.push_back (items[items.size() - once]);

        ASSERT_GT (items.size(), c.timesEach > 1 ? SliceStrips::manySlicesToShare : SliceStrips::fewestSlicesToShare);

        const auto paintedBy = [&] (bool inStrips)
        {
            juce::Image image (c.format, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0x80203040));
            g.reduceClipRegion (c.clip);
            g.addTransform (toView);

            if (inStrips)
            {
                SliceStrips strips;
                EXPECT_TRUE (strips.paint (g, items)) << c.name;
            }
            else
            {
                for (const auto& item : items)
                    paintSliceAlone (g, item);
            }

            return image;
        };

        const auto inStrips = paintedBy (true);
        const auto oneByOne = paintedBy (false);
        const juce::Image::BitmapData a (inStrips, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (oneByOne, juce::Image::BitmapData::readOnly);
        int differing = 0;

        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0 ? 1 : 0;

        EXPECT_EQ (differing, 0) << c.name << ": rows that differ";
    }
}
} // namespace
