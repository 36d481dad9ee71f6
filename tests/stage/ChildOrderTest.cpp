/*
 * Checks that arrangeChildren puts a parent's children into a wanted order while moving as few of
 * them as possible. A Family builds a counting parent with numbered children and turns lists of
 * indices into orders of components. Each test arranges the children, then compares the resulting
 * child list and the number of child-change notices against what is expected. The fewest moves are
 * the child count less the longest increasing run of the wanted indices, since the children start
 * as 0, 1, 2, and so on.
 */
#include "stage/ChildOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using namespace corvadine;

namespace
{
// Counts the times its children's order changes.
struct CountingParent : juce::Component
{
    // JUCE calls this on every add, removal or reordering of a child, so each move the arrangement
    // makes adds exactly one.
    void childrenChanged() override { ++moves; }
    int moves = 0;
};

struct Family
{
    explicit Family (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            children.push_back (std::make_unique<juce::Component>());
            parent.addChildComponent (*children.back());
        }

        // Adding the children has already counted once per child; resetting here leaves only the
        // moves the arrangement makes.
        parent.moves = 0;
    }

    std::vector<juce::Component*> inOrder (const std::vector<int>& indices) const
    {
        std::vector<juce::Component*> order;
        for (auto i : indices)
            order.push_back (children[(size_t) i].get());
        return order;
    }

    int moves() const { return parent.moves; }

    CountingParent parent;
    std::vector<std::unique_ptr<juce::Component>> children;
};
} // namespace

TEST (ChildOrder, ReachesTheOrderMovingOnlyThoseOutOfTheLongestRun)
{
    struct Case
    {
        const char* what;
        std::vector<int> wanted;
        int moves;
    };

    // The expected counts follow from the longest increasing run. For example, 5, 4, 3, 2, 1, 0
    // keeps a run of one, so 6 − 1 = 5 moves.
    const Case cases[] = {
        { "already in order", { 0, 1, 2, 3, 4, 5 }, 0 },
        { "the last to the back", { 5, 0, 1, 2, 3, 4 }, 1 },
        { "the first to the front", { 1, 2, 3, 4, 5, 0 }, 1 },
        { "two swapped", { 0, 1, 3, 2, 4, 5 }, 1 },
        { "reversed", { 5, 4, 3, 2, 1, 0 }, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Family family (6);
        const auto wanted = family.inOrder (c.wanted);
        arrangeChildren (family.parent, wanted);

        EXPECT_EQ (std::vector<juce::Component*> (family.parent.getChildren().begin(), family.parent.getChildren().end()), wanted);
        EXPECT_EQ (family.moves(), c.moves);
    }
}

TEST (ChildOrder, ShuffledOrdersAreReachedWithTheFewestMoves)
{
    // A fixed seed gives the same twenty shuffles on every run.
    std::mt19937 random (7);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        Family family (40);
        std::vector<int> wanted (40);
        for (int i = 0; i < 40; ++i)
            wanted[(size_t) i] = i;
        std::shuffle (wanted.begin(), wanted.end(), random);

        // The fewest moves: all but the longest increasing run of the
        // wanted list (the children stand as 0, 1, 2, ...).
        std::vector<int> tails;
        for (auto w : wanted)
        {
            // tails[k] holds the smallest value that can end an increasing run of length k + 1,
            // and its size ends as the longest run's length. For example, 2, 0, 1 gives [2], then
            // [0], then [0, 1], a length of 2.
            const auto at = std::lower_bound (tails.begin(), tails.end(), w);
            if (at == tails.end())
                tails.push_back (w);
            else
                *at = w;
        }

        const auto order = family.inOrder (wanted);
        arrangeChildren (family.parent, order);

        EXPECT_EQ (std::vector<juce::Component*> (family.parent.getChildren().begin(), family.parent.getChildren().end()), order);
        EXPECT_EQ (family.moves(), 40 - (int) tails.size());
    }
}
