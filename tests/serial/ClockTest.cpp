/*
 * Fixes TicksElapsed's rule for a 32-bit tick counter that wraps, and how VirtualClock's counter
 * and time relate: the counter starts from a chosen base and wraps, while NowMs counts from zero
 * and only moves forward.
 */
#include "Clock.h"

#include <gtest/gtest.h>

namespace {

struct TicksCase {
    uint32_t start, now, elapsed;
};

class TicksElapsedTest : public testing::TestWithParam<TicksCase> {};

TEST_P(TicksElapsedTest, FollowsTheWrapRule)
{
    const TicksCase c = GetParam();
    EXPECT_EQ(TicksElapsed(c.start, c.now), c.elapsed);
}

// Example: from 0x80000000 to 0x7FFFFFFF the modular difference is 0xFFFFFFFF, and the rule gives
// 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(Cases, TicksElapsedTest,
                         testing::Values(TicksCase{0, 0, 0}, TicksCase{100, 350, 250},
                                         TicksCase{0, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                         // After a wrap the rule counts one tick less than the modular difference.
                                         TicksCase{0xFFFFFFFFu, 0, 0}, TicksCase{0xFFFFFFF0u, 0x10, 0x1F},
                                         TicksCase{0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFEu}));

TEST(VirtualClockTest, TickCounterWrapsFromItsBase)
{
    // Eleven ms after a base ten below the top, the counter has wrapped to 0 while NowMs reads 11.
    VirtualClock clock(0xFFFFFFFFu - 10);
    clock.Sleep(10);
    EXPECT_EQ(clock.TickCount(), 0xFFFFFFFFu);
    clock.Sleep(1);
    EXPECT_EQ(clock.TickCount(), 0u);
    EXPECT_EQ(clock.NowMs(), 11u);
}

TEST(VirtualClockTest, SleepUntilNeverGoesBack)
{
    VirtualClock clock;
    clock.SleepUntil(40);
    clock.SleepUntil(25);
    EXPECT_EQ(clock.NowMs(), 40u);
}

} // namespace
