#include "stage/SliceStageItem.h"

#include <cmath>

namespace corvadine
{
namespace
{
const juce::Colour purple (0xff8207c6);
const juce::Colour yellow (0xffdfdf17);
} // namespace

bool SliceStageItem::isSelectable() { return true; }
bool SliceStageItem::canTransform() { return true; }

juce::String SliceStageItem::positionText (juce::Rectangle<int> b)
{
    return juce::Point<int> (b.getX() + b.getWidth() / 2 - 50000, b.getY() + b.getHeight() / 2 - 5000).toString();
}

void SliceStageItem::drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                      std::unique_ptr<LaidOutText>& kept)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    const auto& font = g.getCurrentFont();

    if (kept == nullptr)
        kept = std::make_unique<LaidOutText>();

    auto& laidOut = *kept;

    if (! laidOut.made || laidOut.text != text || laidOut.font != font || laidOut.area != area)
    {
        laidOut.glyphs.clear();
        laidOut.glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        laidOut.glyphs.justifyGlyphs (0, laidOut.glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                                      area.getHeight(), juce::Justification::centred);
        laidOut.text = text;
        laidOut.font = font;
        laidOut.area = area;
        laidOut.made = true;
    }

    laidOut.glyphs.draw (g);
}

juce::AffineTransform SliceStageItem::outlineToBounds() const
{
    const auto box = outline.getBounds();

    // Maps the outline onto the item's integer bounds; an outline without a
    // width or height is drawn as it is rather than scaled by infinity.
    if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
        return juce::AffineTransform::translation (-box.getX(), -box.getY())
            .scaled ((float) getWidth() / box.getWidth(), (float) getHeight() / box.getHeight());

    return {};
}

void SliceStageItem::prepareToPaint()
{
    if (stroke.width == getWidth() && stroke.height == getHeight() && stroke.outlineStamp == getOutlineStamp())
        return;

    // What Graphics::strokePath fills. The accuracy it passes (the zoom)
    // only matters for curves, which setOutline never makes.
    stroke.path.clear();
    strokeType().createStrokedPath (stroke.path, outline, outlineToBounds(), 1.0f);
    stroke.outlineStamp = getOutlineStamp();
    stroke.width = getWidth();
    stroke.height = getHeight();
    stroke.straight = true;

    for (juce::Path::Iterator it (outline); it.next();)
        if (it.elementType == juce::Path::Iterator::quadraticTo || it.elementType == juce::Path::Iterator::cubicTo)
            stroke.straight = false;
}

juce::PathStrokeType SliceStageItem::strokeType()
{
    return { 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

bool SliceStageItem::mayDrawTexts (float pixelsPerUnitAround) const
{
    if (! hovered && ! selected)
        return false;

    // Clear of the least height by far more than float rounding, so that
    // the scale paint works out from its own transform (the same product,
    // taken in another order) cannot fall on the other side of it.
    const auto pixelsPerUnit = pixelsPerUnitAround * std::sqrt (std::abs (getTransform().getDeterminant()));
    return ! (textHeight * pixelsPerUnit < minimumTextPixels * 0.999f);
}

void SliceStageItem::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto toBounds = outlineToBounds();

    g.setColour (selected ? yellow.withAlpha ((juce::uint8) 0xe6) : purple.withAlpha ((juce::uint8) 0x80));
    g.fillPath (outline, toBounds);

    g.setColour (selected ? purple : yellow);

    prepareToPaint();

    if (stroke.straight)
        g.fillPath (stroke.path);
    else
        g.strokePath (outline, strokeType(), toBounds);

    // Texts a few pixels tall on the screen are left out: nobody reads
    // them, and with thousands of slices selected their glyphs were most
    // of every repaint (each turned glyph is made anew as a shape).
    if (textHeight * g.getInternalContext().getPhysicalPixelScaleFactor() < minimumTextPixels)
        return;

    g.setFont (g.getCurrentFont().withHeight (textHeight));

    if (hovered && ! selected)
    {
        drawCentredText (g, getName(), juce::Rectangle<float> (0, 0, w, h), nameText);
        return;
    }

    if (! selected)
        return;

    if (getHeight() < 64)
    {
        drawCentredText (g, getName(), juce::Rectangle<float> (0, 0, w, h), nameText);
        return;
    }

    drawCentredText (g, getName(), juce::Rectangle<float> (0, -16, w, h), nameText);
    drawCentredText (g, positionText (getBoundsInParent()), juce::Rectangle<float> (0, 16, w, h), positionLabel);
}
} // namespace corvadine
