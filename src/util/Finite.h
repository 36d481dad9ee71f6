#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>

// Finiteness tests and fallbacks for the numbers and geometry types that
// reach component transforms, the document and the preview mesh, where a NaN
// or an infinity must never go.
namespace corvadine
{
// The value itself when it is finite, otherwise the fallback: what every
// writer of a double puts into the document.
inline double finiteOr (double value, double fallback = 0.0) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// A double narrowed to float, or 0 when it is not finite or out of range
// (a double past float's range would turn into an infinity).
inline float finiteFloat (double value) noexcept
{
    if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    return (float) value;
}

inline bool isFinite (const juce::AffineTransform& t)
{
    for (auto value : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (value))
            return false;

    return true;
}

inline bool isFinite (juce::Rectangle<float> r)
{
    return std::isfinite (r.getX()) && std::isfinite (r.getY())
        && std::isfinite (r.getWidth()) && std::isfinite (r.getHeight());
}
} // namespace corvadine
