// The platform's sleep: it blocks for the real clock and only moves the fake one, so
// paced loops under test take no wall time and still see their time pass.
#include <gtest/gtest.h>

#include "plat/clock.h"

namespace {

TEST(PlatformSleep, TheFakeClockMovesByTheSleepInsteadOfBlocking)
{
    plat::test::UseFakeClock(5000);
    plat::Sleep(192);
    EXPECT_EQ(plat::GetTickCount(), 5192u);
    EXPECT_EQ(plat::GetAppTicks(), 5192u / plat::kTickMs);
    plat::Sleep(0);
    EXPECT_EQ(plat::GetTickCount(), 5192u);
    plat::test::UseRealClock();
}

TEST(PlatformSleep, TheRealClockSleepsAtLeastAsLongAsAsked)
{
    plat::test::UseRealClock();
    const uint32_t before = plat::GetTickCount();
    plat::Sleep(30);
    EXPECT_GE(plat::GetTickCount() - before, 30u);
}

}  // namespace
