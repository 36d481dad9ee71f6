/*
 * Puts a parent's children in a wanted order with the fewest moves: arrangeChildren gives each
 * child its wanted place, placesInOrder flags the longest run already in order, and only the
 * others move.
 */
#include "stage/ChildOrder.h"

#include <algorithm>
#include <unordered_map>

namespace corvadine
{
std::vector<char> placesInOrder (const std::vector<int>& positions, size_t count)
{
    // The longest increasing run of the wanted places, by its smallest tails.
    std::vector<int> tails, tailAt, previous (positions.size(), -1);

    for (size_t i = 0; i < positions.size(); ++i)
    {
        // lower_bound keeps the run strictly increasing; for places 2, 0, 1, 3 the tails end as 0,
        // 1, 3, so only place 2 moves.
        const auto at = (size_t) (std::lower_bound (tails.begin(), tails.end(), positions[i]) - tails.begin());

        if (at == tails.size())
        {
            tails.push_back (positions[i]);
            tailAt.push_back ((int) i);
        }
        else
        {
            tails[at] = positions[i];
            tailAt[at] = (int) i;
        }

        // Links each place to the tail one shorter, so the run can be walked back from its end.
        previous[i] = at > 0 ? tailAt[at - 1] : -1;
    }

    std::vector<char> staying (count, 0);

    // Walks the longest run back from its last element, flagging each place in it.
    for (auto i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = previous[(size_t) i])
        staying[(size_t) positions[(size_t) i]] = 1;

    return staying;
}

void arrangeChildren (juce::Component& parent, const std::vector<juce::Component*>& order)
{
    std::unordered_map<const juce::Component*, int> wanted;
    wanted.reserve (order.size());

    for (size_t i = 0; i < order.size(); ++i)
        wanted.emplace (order[i], (int) i);

    std::vector<int> positions;
    positions.reserve (order.size());

    for (auto* child : parent.getChildren())
        if (const auto found = wanted.find (child); found != wanted.end())
            positions.push_back (found->second);

    const auto staying = placesInOrder (positions, order.size());

    // From back to front, the child each move goes behind already stands where it belongs.
    for (auto i = (int) order.size() - 1; i >= 0; --i)
    {
        if (staying[(size_t) i] != 0)
            continue;

        auto* child = order[(size_t) i];

        if (i + 1 < (int) order.size())
            child->toBehind (order[(size_t) i + 1]);
        else
            child->toFront (false);
    }
}
} // namespace corvadine
