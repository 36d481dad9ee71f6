#include "platform/NextPass.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvadine;

namespace
{
// One pass of the message loop: what is ready now, once.
void onePass()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}
} // namespace

// Asked for in a pass of the message loop, the call comes in a later one,
// however many times it was asked for; cancelled or destroyed first, never.
TEST (NextPass, CallsOnceInALaterPassOfTheMessageLoop)
{
    int calls = 0;
    NextPass next ([&calls] { ++calls; });

    bool askedInThatPass = false;
    juce::MessageManager::callAsync ([&]
    {
        next.request();
        next.request();
        askedInThatPass = true;
    });

    for (int pass = 0; pass < 1000 && ! askedInThatPass; ++pass)
        onePass();

    ASSERT_TRUE (askedInThatPass);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (next.isPending());

    ASSERT_TRUE (test::pumpUntil ([&] { return calls > 0; }, 2000));
    test::pumpMessageLoop (50);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (next.isPending());

    // It may ask again from its own call.
    int chained = 0;
    NextPass chain ([&] { if (++chained < 3) chain.request(); });
    chain.request();
    ASSERT_TRUE (test::pumpUntil ([&] { return chained == 3; }, 2000));

    next.request();
    next.cancel();
    EXPECT_FALSE (next.isPending());
    test::pumpMessageLoop (50);
    EXPECT_EQ (calls, 1);

    {
        NextPass gone ([&calls] { ++calls; });
        gone.request();
    }

    test::pumpMessageLoop (50);
    EXPECT_EQ (calls, 1);
}

// A pass that asks for the next one ends first: what the message loop has
// waiting (a message posted meanwhile) is served between the two.
TEST (NextPass, WhatWaitsIsServedBetweenTwoPasses)
{
    std::vector<juce::String> order;
    NextPass second ([&order] { order.push_back ("second"); });

    juce::MessageManager::callAsync ([&]
    {
        order.push_back ("first");
        second.request();
        juce::MessageManager::callAsync ([&order] { order.push_back ("posted meanwhile"); });
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return order.size() == 3; }, 2000));
    EXPECT_EQ (order, (std::vector<juce::String> { "first", "posted meanwhile", "second" }));
}
