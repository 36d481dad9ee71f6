#include "support/model/RandomSlices.h"

#include "support/model/ModelFixtures.h"

namespace corvadine::test
{
float between (juce::Random& random, float low, float high)
{
    return low + random.nextFloat() * (high - low);
}

SliceInfo randomRectangleSlice (juce::Random& random, juce::int64 uniqueId, juce::Point<int> composition,
                                juce::Rectangle<float>& area)
{
    const auto w = (float) composition.x, h = (float) composition.y;
    // Arguments of a call, as the generators have always drawn them: the
    // compiler's order of evaluation decides which draw goes where.
    const juce::Rectangle<float> drawn (between (random, -50, w - 100), between (random, -50, h - 80),
                                        between (random, 10, w * 0.3f), between (random, 10, h * 0.3f));
    area = drawn;
    return rectangleSlice (uniqueId, "slice " + juce::String (uniqueId), area);
}
} // namespace corvadine::test
