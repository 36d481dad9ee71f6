#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvadine
{
// Of children to be put in a wanted order, given as they stand now (for each,
// its place in the wanted order, 0 to count - 1): a flag for every place
// held by the longest run that stands in the wanted order already. Moving
// only the others is the fewest moves that reach the order.
std::vector<char> placesInOrder (const std::vector<int>& positions, size_t count);

// Puts the parent's children listed in `order` in that order, back to
// front, moving only those outside the longest run already in order, each
// just behind the one that follows it (the last listed to the front). The
// list holds every child of the parent once. JUCE moves a child through the
// whole list of children and repaints it: sending hundreds to the back one
// after the other took the square of their number.
void arrangeChildren (juce::Component& parent, const std::vector<juce::Component*>& order);
} // namespace corvadine
