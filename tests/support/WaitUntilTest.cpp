// The wait every test relies on: it answers what the check that ended it
// saw, and asks a condition that held no second time.
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// A condition that holds at one moment only, as "no program of the test is
// left" holds until one starts: seen to hold, the wait ends with true, and a
// check with effects (the kill loop kills what it sees) ran once per look.
TEST(WaitUntil, AConditionSeenToHoldEndsTheWaitWithoutASecondLook)
{
    struct Case {
        const char *what;
        int holdsAtLook; // the look at which it holds; it holds at no other
    };
    const Case cases[] = {
        {"holds at the first look", 1},
        {"holds at a later look", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        const bool held = vylatest::WaitUntil([&] { return ++looks == c.holdsAtLook; }, 5000);
        EXPECT_TRUE(held);
        EXPECT_EQ(looks, c.holdsAtLook);
    }
}

// The limit leaves room for more than one look also when the machine stalls
// the test for a while between two of them.
TEST(WaitUntil, AConditionThatNeverHoldsAnswersFalseAtTheLimit)
{
    int looks = 0;
    EXPECT_FALSE(vylatest::WaitUntil([&] { return ++looks < 0; }, 500));
    EXPECT_GT(looks, 1);
}

} // namespace
