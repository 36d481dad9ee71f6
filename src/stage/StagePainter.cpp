#include "stage/StagePainter.h"

#include "stage/CoveredButton.h"
#include "stage/SliceStageItem.h"

#include <cmath>

namespace corvadine
{
namespace
{
// What JUCE does before a component paints itself: the areas of opaque,
// untransformed children (and theirs, through children that are not
// opaque) are taken out of the clip. True when something was.
bool clipObscuredRegions (const juce::Component& component, juce::Graphics& g, juce::Rectangle<int> clip,
                          juce::Point<int> delta)
{
    bool clipped = false;

    for (int i = component.getNumChildComponents(); --i >= 0;)
    {
        auto& child = *component.getChildComponent (i);

        if (! child.isVisible() || child.isTransformed())
            continue;

        const auto covered = clip.getIntersection (child.getBounds());

        if (covered.isEmpty())
            continue;

        if (child.isOpaque() && child.getAlpha() == 1.0f)
        {
            g.excludeClipRegion (covered + delta);
            clipped = true;
        }
        else
        {
            const auto position = child.getPosition();

            if (clipObscuredRegions (child, g, covered - position, position + delta))
                clipped = true;
        }
    }

    return clipped;
}

// Whether JUCE would draw the component with its own paint alone: no
// cached image, effect or transparency of its own and no child shown.
bool drawsAlone (const juce::Component& component)
{
    if (component.getCachedComponentImage() != nullptr || component.getComponentEffect() != nullptr
        || component.getAlpha() < 1.0f)
        return false;

    for (int i = component.getNumChildComponents(); --i >= 0;)
        if (component.getChildComponent (i)->isVisible())
            return false;

    return true;
}

// The same for a stage item, which knows without looking into its
// buttons whether it shows any child.
bool drawsAlone (const StageItem& item)
{
    return item.getCachedComponentImage() == nullptr && item.getComponentEffect() == nullptr && item.getAlpha() >= 1.0f
        && item.showsNoChild();
}

// What JUCE does to paint a child once its transform and clip are set.
void paintWithinParentContext (juce::Component& child, juce::Graphics& g)
{
    g.setOrigin (child.getPosition());

    if (auto* cached = child.getCachedComponentImage())
        cached->paint (g);
    else
        child.paintEntireComponent (g, false);
}

// Whether a child's paint is one a parent may hand to several threads at
// once (SliceStrips): a covered button fills its shape from its own state.
bool paintsAloneOnAnyThread (juce::Component& child)
{
    return dynamic_cast<CoveredButton*> (&child) != nullptr && ! child.isPaintingUnclipped() && drawsAlone (child);
}

// Component::paintComponentAndChildren, for a component that paints
// without effect or transparency of its own. JUCE looks through all later
// siblings for opaque ones to cut out of each child's clip, which is
// quadratic in the children: a focal item has a covered button for each of
// hundreds or thousands of slices. The opaque ones are found once here, and
// each child's clip loses the same areas in the same order. Children that
// paint alone one after another are painted together (SliceStrips).
void paintComponentAndChildren (juce::Component& component, juce::Graphics& g, SliceStrips& strips)
{
    const auto clipBounds = g.getClipBounds();
    const auto numChildren = component.getNumChildComponents();

    if (component.isPaintingUnclipped() && numChildren == 0)
    {
        component.paint (g);
    }
    else
    {
        const juce::Graphics::ScopedSaveState saved (g);

        if (! (clipObscuredRegions (component, g, clipBounds, {}) && g.isClipEmpty()))
            component.paint (g);
    }

    std::vector<int> opaqueChildren;

    for (int j = 0; j < numChildren; ++j)
        if (auto& sibling = *component.getChildComponent (j); sibling.isOpaque() && sibling.isVisible() && ! sibling.isTransformed())
            opaqueChildren.push_back (j);

    auto opaqueAfter = opaqueChildren.begin();

    // Children that paint alone one after another, with nothing opaque
    // above them, are painted together, their rows shared among threads.
    std::vector<juce::Component*> inARow;

    const auto paintInARow = [&]
    {
        if (inARow.size() < SliceStrips::fewestSlicesToShare || ! strips.paint (g, inARow))
            for (auto* child : inARow)
                paintChildAlone (g, *child);

        inARow.clear();
    };

    for (int i = 0; i < numChildren; ++i)
    {
        while (opaqueAfter != opaqueChildren.end() && *opaqueAfter <= i)
            ++opaqueAfter;

        auto& child = *component.getChildComponent (i);

        if (! child.isVisible())
            continue;

        if (! child.isTransformed() && opaqueAfter == opaqueChildren.end() && paintsAloneOnAnyThread (child))
        {
            if (clipBounds.intersects (child.getBounds()))
                inARow.push_back (&child);

            continue;
        }

        paintInARow();

        if (child.isTransformed())
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (child.getTransform());

            if ((child.isPaintingUnclipped() && ! g.isClipEmpty()) || g.reduceClipRegion (child.getBounds()))
                paintWithinParentContext (child, g);
        }
        else if (clipBounds.intersects (child.getBounds()))
        {
            const juce::Graphics::ScopedSaveState saved (g);

            if (child.isPaintingUnclipped())
            {
                paintWithinParentContext (child, g);
            }
            else if (g.reduceClipRegion (child.getBounds()))
            {
                for (auto j = opaqueAfter; j != opaqueChildren.end(); ++j)
                    g.excludeClipRegion (component.getChildComponent (*j)->getBounds());

                if (opaqueAfter == opaqueChildren.end() || ! g.isClipEmpty())
                    paintWithinParentContext (child, g);
            }
        }
    }

    paintInARow();

    const juce::Graphics::ScopedSaveState saved (g);
    component.paintOverChildren (g);
}

// paintWithinParentContext for a stage item: JUCE's way unless it paints
// plainly, when its children are painted as above.
void paintItemWithinParentContext (juce::Component& child, juce::Graphics& g, SliceStrips& strips)
{
    if (child.getCachedComponentImage() != nullptr || child.getComponentEffect() != nullptr || child.getAlpha() < 1.0f)
    {
        paintWithinParentContext (child, g);
        return;
    }

    g.setOrigin (child.getPosition());
    paintComponentAndChildren (child, g, strips);
}
} // namespace

StagePainter::StagePainter (juce::Component& stageToPaint, const juce::Component* stageOverlay,
                            std::function<juce::RectangleList<int>()> areaOwn)
    : stage (stageToPaint), overlay (stageOverlay), ownArea (std::move (areaOwn))
{
}

void StagePainter::forgetDrawnArea()
{
    childrenBoxKnown = false;
    childrenBox = {};
}

StagePainter::~StagePainter() = default;

void StagePainter::forgetAreas()
{
    areasSincePaint = 0;
    gathered = {};
    passedOn = {};
}

bool StagePainter::invalidateAll()
{
    forgetAreas();

    if (! ownArea || ! childrenBoxKnown)
        return true;

    auto areas = ownArea();
    areas.add (childrenBox);
    const auto margin = marginUnits();

    for (const auto& area : areas)
        passOn (area.expanded (margin).getIntersection (stage.getLocalBounds()));

    return false;
}

int StagePainter::marginUnits() const
{
    // Stage units per pixel of the view the stage is shown in.
    const auto scale = std::sqrt (std::abs (stage.getTransform().getDeterminant()));
    const auto margin = marginPixels / scale;

    if (! std::isfinite (margin) || margin < 0.0f)
        return 0;

    return (int) std::ceil (juce::jmin (margin, 1.0e6f)) + 1;
}

void StagePainter::passOn (juce::Rectangle<int> area)
{
    const juce::ScopedValueSetter<bool> passing (passingOn, true);
    stage.repaint (area);
}

bool StagePainter::invalidate (const juce::Rectangle<int>& requested)
{
    if (passingOn || requested.isEmpty())
        return true;

    if (dropping && requested == droppedArea)
    {
        dropping = false;
        return false;
    }

    // JUCE rounds an area to whole units (of the item, then of the stage,
    // then of the view) on its way up, and may lose the edge pixel a
    // shape's antialiasing touched: every area passes on grown by a few
    // pixels.
    const auto area = requested.expanded (marginUnits()).getIntersection (stage.getLocalBounds());

    // What changed here may be drawn here from now on.
    if (childrenBoxKnown && requested != stage.getLocalBounds())
        childrenBox = childrenBox.isEmpty() ? requested : childrenBox.getUnion (requested);

    if (++areasSincePaint <= separateAreasPerPaint)
    {
        passOn (area);
        return false;
    }

    // The area passed on for the others covers this one too, until the next
    // paint (which paints all of it, or finds it out of view).
    if (passedOn.contains (area))
        return false;

    // Grown by half its size each way, so that a burst spread over the
    // stage passes on a few growing areas, not one for each of its items.
    gathered = gathered.isEmpty() ? area : gathered.getUnion (area);
    passedOn = gathered.expanded (gathered.getWidth() / 2, gathered.getHeight() / 2).getIntersection (stage.getLocalBounds());
    passOn (passedOn);
    return false;
}

void StagePainter::dropRepaintOf (juce::Rectangle<int> area)
{
    droppedArea = area;
    dropping = true;
}

void StagePainter::stopDropping()
{
    dropping = false;
}

void StagePainter::paint (juce::Graphics& g)
{
    forgetAreas();

    // A stage with an effect or a transparency of its own goes JUCE's way.
    if (stage.getComponentEffect() != nullptr || stage.getAlpha() < 1.0f)
    {
        stage.paintEntireComponent (g, false);
        return;
    }

    // Component::paintComponentAndChildren, for the stage.
    const auto clipBounds = g.getClipBounds();

    {
        const juce::Graphics::ScopedSaveState saved (g);

        if (! (clipObscuredRegions (stage, g, clipBounds, {}) && g.isClipEmpty()))
            stage.paint (g);
    }

    // Device pixels per stage unit; far beyond what a zoom gives, children
    // are clipped as JUCE clips them.
    const auto margin = clipMarginPixels / g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto marginUnits = std::isfinite (margin) && margin > 0.0f && margin < 1.0e6f ? (int) std::ceil (margin) + 2 : 0;

    juce::Rectangle<int> shownBox;
    const auto pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Slices that draw alone and draw no text are gathered while they come
    // one after another, and painted together (sharing the work among
    // threads, where there are enough of them).
    const auto paintSlicesInARow = [&]
    {
        if (slicesInARow.empty())
            return;

        if (slicesInARow.size() < SliceStrips::fewestSlicesToShare || ! strips.paint (g, slicesInARow))
            for (const auto& slice : slicesInARow)
                paintSliceAlone (g, slice);

        slicesInARow.clear();
    };

    for (int i = 0; i < stage.getNumChildComponents(); ++i)
    {
        auto& child = *stage.getChildComponent (i);

        if (! child.isVisible())
            continue;

        if (child.isTransformed())
        {
            // Beyond the area being painted, a child only adds its box to
            // what the stage shows: what it is need not be asked (with
            // thousands of slices, most of them lie there).
            if (marginUnits > 0 && ! child.isPaintingUnclipped())
            {
                const auto box = child.getBoundsInParent();

                if (! clipBounds.intersects (box.expanded (marginUnits)))
                {
                    shownBox = shownBox.isEmpty() ? box : shownBox.getUnion (box);
                    continue;
                }

                if (auto* slice = paintedTogether (child, marginUnits, pixelsPerUnit))
                {
                    shownBox = shownBox.isEmpty() ? box : shownBox.getUnion (box);
                    const auto transform = child.getTransform();
                    slicesInARow.push_back ({ slice, box.expanded (marginUnits), transform.mat01 != 0.0f || transform.mat10 != 0.0f });
                    continue;
                }
            }

            paintSlicesInARow();
            juce::Rectangle<int> box;
            paintChild (child, g, clipBounds, marginUnits, box);
            shownBox = shownBox.isEmpty() ? box : shownBox.getUnion (box);
            continue;
        }

        paintSlicesInARow();

        if (&child != overlay)
            shownBox = shownBox.isEmpty() ? child.getBounds() : shownBox.getUnion (child.getBounds());

        if (clipBounds.intersects (child.getBounds()))
        {
            const juce::Graphics::ScopedSaveState saved (g);

            if (child.isPaintingUnclipped())
            {
                paintWithinParentContext (child, g);
            }
            else if (g.reduceClipRegion (child.getBounds()))
            {
                bool nothingClipped = true;

                for (int j = i + 1; j < stage.getNumChildComponents(); ++j)
                {
                    auto& sibling = *stage.getChildComponent (j);

                    if (sibling.isOpaque() && sibling.isVisible() && ! sibling.isTransformed())
                    {
                        nothingClipped = false;
                        g.excludeClipRegion (sibling.getBounds());
                    }
                }

                if (nothingClipped || ! g.isClipEmpty())
                    paintWithinParentContext (child, g);
            }
        }
    }

    paintSlicesInARow();
    childrenBox = shownBox;
    childrenBoxKnown = true;

    const juce::Graphics::ScopedSaveState saved (g);
    stage.paintOverChildren (g);
}

SliceStageItem* StagePainter::paintedTogether (juce::Component& child, int marginUnits, float pixelsPerUnit)
{
    auto* slice = dynamic_cast<SliceStageItem*> (&child);

    if (slice == nullptr || marginUnits <= 0 || child.isPaintingUnclipped() || ! drawsAlone (*slice))
        return nullptr;

    return slice->mayDrawTexts (pixelsPerUnit) ? nullptr : slice;
}

void StagePainter::paintChild (juce::Component& child, juce::Graphics& g, juce::Rectangle<int> clipBounds, int margin,
                               juce::Rectangle<int>& shownBox)
{
    shownBox = child.getBoundsInParent();

    // A child that draws beyond its bounds is clipped by nothing but the
    // area being painted, as JUCE does (and a repaint of the whole stage
    // repaints all of it).
    if (child.isPaintingUnclipped())
    {
        shownBox = stage.getLocalBounds();
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (child.getTransform());

        if (! g.isClipEmpty())
            paintWithinParentContext (child, g);

        return;
    }

    const auto transform = child.getTransform();

    // The child's box on the stage holds everything it draws (the box is
    // rounded to whole units, hence the units beyond the margin).
    const auto box = shownBox.expanded (margin);

    if (margin > 0 && ! clipBounds.intersects (box))
        return;

    const juce::Graphics::ScopedSaveState saved (g);

    // Clipped to an unturned child's bounds, the clip is a rectangle within
    // that box already; a turned child's outline is cut from a clip cut to
    // the box first.
    const auto turned = transform.mat01 != 0.0f || transform.mat10 != 0.0f;

    if (margin > 0 && turned && ! g.reduceClipRegion (box))
        return;

    g.addTransform (transform);

    if (! g.reduceClipRegion (child.getBounds()))
        return;

    // A slice draws itself alone: JUCE's steps around its paint (saving the
    // state once more, its hidden buttons, its children's overlay) leave
    // the same pixels.
    if (auto* slice = dynamic_cast<SliceStageItem*> (&child); slice != nullptr && drawsAlone (*slice))
    {
        g.setOrigin (child.getPosition());
        slice->paint (g);
        return;
    }

    paintItemWithinParentContext (child, g, strips);
}
} // namespace corvadine
