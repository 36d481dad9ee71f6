/*
 * Draws the selection gizmo over the stage (a transformed frame, nine grid-point draggers with the
 * centre one unused, a rotate dragger, a body dragger and snapping guides) and turns its drags and
 * keys into callbacks. The geometry comes from frameBounds and frameTransform through
 * handlePointsFor, which layoutHandles, paint and shownArea all use, with the handle radius taken
 * from the parent's zoom. Mouse down records the pressed dragger's centre and the nearest grid
 * point. Drags then become onMove, onScale or onRotate, and the release becomes onTransformEnd or
 * onClick. Each paint adds to drawnSinceRepaint and repaintShownParts clears it, so repaints cover
 * only the old and new drawn areas.
 */
#include "stage/TransformerWidget.h"

#include "stage/StageItem.h"

#include <cmath>

namespace corvadine
{
namespace
{
// Olive draws the frame and handle outlines; purple fills the active handle.
const juce::Colour olive { 0xffa2a235 };
const juce::Colour purple { 0xff8207c6 };

// One step above the nearest single-precision value to 6.6, so that zoom 1
// gives handles of 6 and a stage scale of 0.3 gives 22.
constexpr float handleScreenSize = 6.6000004f;
// The cap that handleSizeForZoom returns for tiny or non-finite zooms; shownArea also scales it
// into its clipping box.
constexpr int largestHandleSize = 1000000;

// Index 0 to 8 in reading order: col = index % 3 and row = index / 3, each giving 0, 0.5 or 1 of
// the rectangle; index 5 gives col 1 and row 0.5, the middle of the right edge.
juce::Point<float> gridPoint (juce::Rectangle<float> r, int index)
{
    const auto col = static_cast<float> (index % 3) * 0.5f;
    const auto row = static_cast<float> (index / 3) * 0.5f;
    return { r.getX() + r.getWidth() * col, r.getY() + r.getHeight() * row };
}

// Only such a transform is applied to the body or drawn with, so a collapsed or NaN frame is
// neither.
bool isUsableTransform (const juce::AffineTransform& t)
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;

    return ! t.isSingularity();
}

// Non-finite becomes 0, and values are clamped to ±1e9 before the cast so it cannot overflow int;
// the cast truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
juce::Point<int> truncated (juce::Point<float> p)
{
    const auto clamp = [] (float v) { return std::isfinite (v) ? static_cast<int> (juce::jlimit (-1.0e9f, 1.0e9f, v)) : 0; };
    return { clamp (p.x), clamp (p.y) };
}
// The frame's body. While Shift is held it gives way where a selectable item
// itself lies under the pointer, so that the item takes the press as any
// item does and joins or leaves the selection, also inside a group's frame.
// Every other press stays the body's, and so do the frame's empty area and
// the items' buttons: with Ctrl, which turns snapping off, a press on the
// item would be a popup click.
class BodyDragger final : public Dragger
{
public:
    // The point goes into stage coordinates, then into each item's; getComponentAt returning the
    // item itself, not one of its children, means the item's own area lies under the pointer.
    bool hitTest (int x, int y) override
    {
        const auto& mods = juce::ModifierKeys::currentModifiers;
        auto* widget = getParentComponent();
        auto* stage = widget != nullptr ? widget->getParentComponent() : nullptr;

        if (stage == nullptr || ! mods.isShiftDown() || StageItem::isPopupMenuClick (mods))
            return true;

        const auto onStage = stage->getLocalPoint (this, juce::Point<float> ((float) x, (float) y));

        for (auto* child : stage->getChildren())
        {
            auto* item = dynamic_cast<StageItem*> (child);

            if (item != nullptr && item->isVisible() && item->isSelectable()
                && item->getComponentAt (item->getLocalPoint (stage, onStage)) == item)
                return false;
        }

        return true;
    }
};
} // namespace

// The body and rotate draggers show at once, while the handle draggers stay hidden until
// layoutHandles shows them. The widget takes no clicks itself but lets its children take them, so
// only the draggers receive the mouse.
TransformerWidget::TransformerWidget()
    : moveDragger (std::make_unique<BodyDragger>()),
      rotateDragger (std::make_unique<Dragger>())
{
    for (auto* d : { moveDragger.get(), rotateDragger.get() })
    {
        d->addListener (this);
        d->setVisible (true);
        addAndMakeVisible (*d);
    }

    for (auto& d : handleDraggers)
    {
        d = std::make_unique<Dragger>();
        d->addListener (this);
        addChildComponent (*d);
    }

    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (true);
}

TransformerWidget::~TransformerWidget()
{
    // Each dragger was given this widget as its listener, and all are released here, handles
    // first, while the widget is still whole.
    for (auto i = handleDraggers.size(); i-- > 0;)
        handleDraggers[i].reset();

    rotateDragger.reset();
    moveDragger.reset();
}

juce::Array<juce::Point<float>> TransformerWidget::getHandlePoints() const
{
    return handlePointsFor (handleSize);
}

juce::Array<juce::Point<float>> TransformerWidget::handlePointsFor (int size) const
{
    juce::Array<juce::Point<float>> points;

    for (int i = 0; i < 9; ++i)
        points.add (gridPoint (frameBounds, i).transformedBy (frameTransform));

    // The frame's scale along its diagonal turns the handle's distance in
    // stage units into the frame's units. A frame without size has no
    // diagonal; its transform's area scale stands in.
    const auto c = frameBounds.getCentre();
    const auto t = frameBounds.getTopLeft();
    const auto localLength = c.getDistanceFrom (t);
    auto scale = localLength > 0.0f ? c.transformedBy (frameTransform).getDistanceFrom (t.transformedBy (frameTransform)) / localLength
                                    : std::sqrt (std::abs (frameTransform.getDeterminant()));

    // A zero, negative or non-finite scale would make h infinite or NaN; 1 treats the frame as
    // unscaled.
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    // The rotate handle sits 2.5 handle sizes above the top edge in stage units. For example, size
    // 6 under a transform that scales by 2 gives h = 7.5 frame units, which the transform
    // stretches back to 15 stage units.
    const auto h = 2.5f * static_cast<float> (size) / scale;
    const auto grown = frameBounds.expanded (h);
    points.add (juce::Point<float> (grown.getCentreX(), grown.getY()).transformedBy (frameTransform));
    return points;
}

// The body takes the untransformed frame bounds plus the frame transform, so its hit area follows
// rotation; with an unusable transform it gets identity and stays hidden. Handles are axis-aligned
// squares of side 2 * handleSize centred on their points.
void TransformerWidget::layoutHandles()
{
    const auto usable = isUsableTransform (frameTransform);

    moveDragger->setBounds (frameBounds.toNearestInt());
    moveDragger->setTransform (usable ? frameTransform : juce::AffineTransform());
    moveDragger->setVisible (showHandles && usable);

    const auto points = getHandlePoints();
    const auto side = 2 * handleSize;

    rotateDragger->setSize (side, side);
    rotateDragger->setCentrePosition (truncated (points[9]));
    rotateDragger->setVisible (showHandles);

    for (int i = 0; i < 9; ++i)
    {
        // Point 4 is the frame centre: that dragger stays hidden and the body takes presses there.
        if (i == 4)
            continue;

        auto& d = *handleDraggers[(size_t) i];
        d.setSize (side, side);
        d.setCentrePosition (truncated (points[i]));
        d.setVisible (showHandles);
    }
}

void TransformerWidget::setGuides (bool show, juce::Array<float> yPositions, juce::Array<float> xPositions)
{
    yGuides = std::move (yPositions);
    xGuides = std::move (xPositions);
    showGuides = show;
}

// The zoom is the mean of the parent transform's absolute diagonal entries. A scale of 2 gives
// 3.3, truncated to 3, and a scale of 10 gives 0.66, raised to 1.
int TransformerWidget::handleSizeForZoom() const
{
    auto m = 1.0f;

    if (auto* parent = getParentComponent(); parent != nullptr && parent->isTransformed())
    {
        const auto t = parent->getTransform();
        m = (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    const auto size = handleScreenSize / m;

    // Zoomed far in the handles would vanish, zoomed far out they would
    // overflow: at least one stage unit, and a bound far beyond the stage.
    if (! std::isfinite (size) || size >= static_cast<float> (largestHandleSize))
        return largestHandleSize;

    return juce::jmax (1, static_cast<int> (size));
}

// Layout and repaint run only when the whole-number size changes.
void TransformerWidget::updateHandleSize()
{
    const auto size = handleSizeForZoom();

    if (size != handleSize)
    {
        handleSize = size;
        layoutHandles();
        repaint();
    }
}

// Uses handleSizeForZoom rather than handleSize because paint refreshes handleSize first. Guides
// count only while handles show, as in paint.
juce::RectangleList<int> TransformerWidget::shownArea() const
{
    juce::RectangleList<int> area;
    juce::Rectangle<float> box;

    // What the frame and the handles cover, their lines' width and a unit
    // more all round.
    if (isUsableTransform (frameTransform))
        box = frameBounds.transformedBy (frameTransform);

    if (showHandles)
    {
        // The radius plus one unit; the box grows by 2 more below for the 2-wide stroke.
        const auto s = static_cast<float> (handleSizeForZoom()) + 1.0f;

        for (const auto& p : handlePointsFor (handleSizeForZoom()))
        {
            const juce::Rectangle<float> handle (p.x - s, p.y - s, 2.0f * s, 2.0f * s);
            box = box.isEmpty() ? handle : box.getUnion (handle);
        }

        if (showGuides)
        {
            for (auto y : yGuides)
                if (getWidth() > 0)
                    area.add ({ 0, truncated ({ 0.0f, y }).y, getWidth(), 1 });

            for (auto x : xGuides)
                if (getHeight() > 0)
                    area.add ({ truncated ({ x, 0.0f }).x, 0, 1, getHeight() });
        }
    }

    // Clipping to ±1e8 keeps getSmallestIntegerContainer within int range however far the frame is
    // zoomed or moved.
    const auto limit = static_cast<float> (largestHandleSize) * 100.0f;

    if (! box.isEmpty() && box.isFinite())
        area.add (box.expanded (2.0f).getIntersection ({ -limit, -limit, 2.0f * limit, 2.0f * limit }).getSmallestIntegerContainer());

    return area;
}

// Old areas are repainted along with the current one, so a moved frame clears its old drawing.
// drawnSinceRepaint then restarts from the current area.
void TransformerWidget::repaintShownParts()
{
    auto areas = drawnSinceRepaint;
    const auto now = shownArea();
    areas.add (now);
    drawnSinceRepaint = now;

    for (const auto& area : areas)
        repaint (area);
}

// Refreshes handleSize without laying the draggers out again, which is updateHandleSize's work,
// and records the drawn area for the next repaintShownParts.
void TransformerWidget::paint (juce::Graphics& g)
{
    handleSize = handleSizeForZoom();
    drawnSinceRepaint.add (shownArea());

    const auto points = getHandlePoints();
    const auto s = static_cast<float> (handleSize);

    if (showHandles)
    {
        for (const auto& p : points)
        {
            g.setColour (olive);
            g.drawEllipse (p.x - s, p.y - s, 2.0f * s, 2.0f * s, 2.0f);

            if (showGuides)
            {
                for (auto y : yGuides)
                    if (getWidth() > 0)
                        g.fillRect (0, truncated ({ 0.0f, y }).y, getWidth(), 1);

                for (auto x : xGuides)
                    if (getHeight() > 0)
                        g.fillRect (truncated ({ x, 0.0f }).x, 0, 1, getHeight());

                g.setColour (purple);

                // indexOf gives the index of the first equal point.
                if (points.indexOf (p) == activeHandle)
                    g.fillEllipse (p.x - s, p.y - s, 2.0f * s, 2.0f * s);
            }
        }
    }

    g.setColour (olive);

    // The transform applies to everything drawn after it, so it comes last; the handles above are
    // in stage coordinates.
    if (isUsableTransform (frameTransform))
    {
        g.addTransform (frameTransform);
        g.drawRect (frameBounds, 2.0f);
    }
}

bool TransformerWidget::keyPressed (const juce::KeyPress& key)
{
    juce::Point<int> step;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey)
        step = { -1, 0 };
    else if (code == juce::KeyPress::rightKey)
        step = { 1, 0 };
    else if (code == juce::KeyPress::upKey)
        step = { 0, -1 };
    else if (code == juce::KeyPress::downKey)
        step = { 0, 1 };
    else
        return false;

    // Only Shift on its own multiplies the step; Shift with any other modifier keeps steps of one.
    if (key.getModifiers().getRawFlags() == juce::ModifierKeys::shiftModifier)
        step *= 10;

    if (onNudge)
        onNudge (step);

    return true;
}

// The search for the nearest grid point is bounded by the distance from point 0 to point 8; a
// press farther than that from every grid point leaves activeHandle unchanged.
void TransformerWidget::draggerMouseDown (Dragger* dragger, const juce::MouseEvent& e)
{
    dragStartCentre = dragger->getBounds().getCentre();

    const auto m = e.getEventRelativeTo (this).getPosition().toFloat();
    const auto points = getHandlePoints();
    auto limit = points[0].getDistanceFrom (points[8]);

    // The rotate handle is never the active one: only the grid points snap.
    for (const auto& p : points)
    {
        // The rotate point comes last, so the search stops there.
        if (p == points.getLast())
            break;

        if (const auto distance = p.getDistanceFrom (m); distance < limit)
        {
            activeHandle = points.indexOf (p);
            limit = distance;
        }
    }
}

void TransformerWidget::draggerMouseDrag (Dragger* dragger, const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    // In the pressed dragger's coordinates; the body carries frameTransform, so for it these are
    // frame units.
    const auto offset = (e.position - e.mouseDownPosition).roundToInt();

    if (dragger == moveDragger.get())
    {
        if (onMove)
            onMove (offset);

        return;
    }

    for (int i = 0; i < (int) handleDraggers.size(); ++i)
    {
        if (dragger != handleDraggers[(size_t) i].get())
            continue;

        auto* stage = getParentComponent() != nullptr ? getParentComponent() : this;
        const auto p = e.getEventRelativeTo (stage).getPosition();
        // The pointer's direction from the handle's press centre: straight below gives 0 and
        // straight left gives π/2.
        const auto angle = std::atan2 (static_cast<float> (dragStartCentre.x - p.x), static_cast<float> (p.y - dragStartCentre.y));
        const auto distance = juce::roundToInt (e.mouseDownPosition.getDistanceFrom (e.position));

        if (onScale)
            onScale (i, angle, distance);

        return;
    }

    if (dragger == rotateDragger.get())
    {
        // The handle's start centre plus the offset tracks the pointer, and the angle is taken
        // about point 4: a pointer straight right of the centre gives π/2 and straight above gives
        // 0.
        const auto points = getHandlePoints();
        const auto c = points.size() >= 5 ? points[4] : juce::Point<float>();
        const auto angle = std::atan2 (static_cast<float> (offset.x + dragStartCentre.x) - c.x,
                                       c.y - static_cast<float> (offset.y + dragStartCentre.y));

        if (onRotate)
            onRotate (angle);
    }
}

void TransformerWidget::draggerMouseUp (const juce::MouseEvent& e)
{
    // The commit that ends a drag reaches the controller, which may change
    // the stage a great deal; the guides are cleared only if this survives.
    const juce::Component::SafePointer<TransformerWidget> self (this);

    if (e.mouseWasDraggedSinceMouseDown())
    {
        if (onTransformEnd)
            onTransformEnd();
    }
    else if (onClick)
    {
        onClick (e);
    }

    // A callback may have deleted the widget; if so, nothing more touches it.
    if (self == nullptr)
        return;

    setGuides (false, {}, {});
    repaintShownParts();
}
} // namespace corvadine
