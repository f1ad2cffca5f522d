// The walk's pacing by the clock: the speed law (a pace, a walk, speeding up to a top
// speed), turning at 60 degrees a second, and sums that do not depend on how a stretch is
// cut into frames.
#include "views/walk_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kInchesPerFoot = 12.0;

// The speed (ft/s) at time t for factor f, from the distance law.
double SpeedAt(double t, double f) { return (WalkFeetAfter(t + 0.001, f) - WalkFeetAfter(t, f)) / 0.001; }

TEST(WalkPacer, TheSpeedLawWalksThenSpeedsUpToTheTopSpeed)
{
    struct Case {
        double t, f, speed;
    };
    const Case cases[] = {
        {0.1, 1, 4.5},   {1.4, 1, 4.5},        // a person's pace at first
        {2.5, 1, 8.5},   {4.0, 1, 14.5},       // then 4 ft/s faster each second
        {10.0, 1, 25.0}, {60.0, 1, 25.0},      // never above 25 ft/s
        {0.5, 0.25, 1.125}, {0.5, 8, 25.0},    // the zones scale it, under the same top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " f " << c.f);
        EXPECT_NEAR(SpeedAt(c.t, c.f), c.speed, 0.01);
    }
    EXPECT_EQ(WalkFeetAfter(0, 1), 0);
    EXPECT_EQ(WalkFeetAfter(5, 0), 0);
    EXPECT_NEAR(UnitsPerFoot(0.0254), 12.0, 1e-9);
    EXPECT_NEAR(UnitsPerFoot(1.0), 0.3048, 1e-9);
    EXPECT_NEAR(UnitsPerFoot(0), 12.0, 1e-9) << "no unit: inches";
}

struct Sum {
    int64_t dx = 0, dy = 0, dz = 0, yaw = 0, pitch = 0, roll = 0;
};

// Runs a stretch of `totalMs` in frames of `frameMs`, the heading following the turns.
Sum Walk(const V_WalkDrive& drive, uint32_t totalMs, uint32_t frameMs, int32_t yaw = 0)
{
    V_WalkPacer pacer;
    Sum sum;
    uint32_t now = 5000;
    pacer.Begin(now);
    for (uint32_t t = 0; t < totalMs;) {
        const uint32_t step = std::min(frameMs, totalMs - t);
        t += step;
        now += step;
        const V_WalkStep s = pacer.Step(now, drive, (yaw + static_cast<int32_t>(sum.yaw)) & 255, kInchesPerFoot);
        sum.dx += s.dx;
        sum.dy += s.dy;
        sum.dz += s.dz;
        sum.yaw += s.yaw;
        sum.pitch += s.pitch;
        sum.roll += s.roll;
    }
    return sum;
}

TEST(WalkPacer, TheSameStretchGoesTheSameWayAtAnyFrameRate)
{
    struct Case {
        const char* what;
        V_WalkDrive drive;
        int32_t yaw;
        uint32_t ms;
        Sum expect;
    };
    V_WalkDrive forward;
    forward.forward = 1;
    V_WalkDrive back;
    back.forward = -1;
    V_WalkDrive turn;
    turn.yaw = -1;
    V_WalkDrive climb;
    climb.up = 0.5;
    V_WalkDrive slide;
    slide.side = 1;
    const Case cases[] = {
        // One second forward: a pace and 4.5 ft, 7 ft = 84 inches.
        {"forward", forward, 0, 1000, {0, 84, 0, 0, 0, 0}},
        // Heading a quarter turn (64) looks along -x.
        {"forward at a quarter turn", forward, 64, 1000, {-84, 0, 0, 0, 0, 0}},
        {"back", back, 0, 1000, {0, -84, 0, 0, 0, 0}},
        // 60 degrees in a second: 42.67 256ths.
        {"turn", turn, 0, 1000, {0, 0, 0, -42, 0, 0}},
        // Half the pace up: 1.25 ft + 2.25 ft.
        {"climb", climb, 0, 1000, {0, 0, 42, 0, 0, 0}},
        // Sideways is to the right: +x at heading 0.
        {"slide", slide, 0, 1000, {84, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (const uint32_t frameMs : {3u, 16u, 100u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", frames of " << frameMs << " ms");
            const Sum s = Walk(c.drive, c.ms, frameMs, c.yaw);
            EXPECT_NEAR(s.dx, c.expect.dx, 1);
            EXPECT_NEAR(s.dy, c.expect.dy, 1);
            EXPECT_NEAR(s.dz, c.expect.dz, 1);
            EXPECT_EQ(s.yaw, c.expect.yaw);
        }
    }
    // Walking and turning at once: frames of 3 ms and of 100 ms end within an inch or two.
    V_WalkDrive both;
    both.forward = 1;
    both.yaw = 1;
    const Sum fine = Walk(both, 3000, 3);
    const Sum coarse = Walk(both, 3000, 100);
    EXPECT_NEAR(fine.dx, coarse.dx, 4);
    EXPECT_NEAR(fine.dy, coarse.dy, 4);
    EXPECT_EQ(fine.yaw, coarse.yaw);
}

TEST(WalkPacer, AShortPressWalksAPaceAndStandingStillStartsAgain)
{
    V_WalkDrive forward;
    forward.forward = 1;
    V_WalkPacer pacer;
    pacer.Begin(1000);
    // A tap of 50 ms: the pace (30 inches) and a little.
    V_WalkStep s = pacer.Step(1050, forward, 0, kInchesPerFoot);
    EXPECT_EQ(s.dy, 32);
    // The pace comes once a stretch.
    s = pacer.Step(1100, forward, 0, kInchesPerFoot);
    EXPECT_NEAR(s.dy, 3, 1);
    // A still drive ends the stretch; the next push begins with a pace again.
    EXPECT_TRUE(pacer.Step(1200, V_WalkDrive{}, 0, kInchesPerFoot).Still());
    s = pacer.Step(1216, forward, 0, kInchesPerFoot);
    EXPECT_EQ(s.dy, 30);
    // Hover steering: a pause longer than the gap begins another stretch, with its pace,
    // instead of counting the pause as walking time.
    s = pacer.Step(5000, forward, 0, kInchesPerFoot, 250);
    EXPECT_EQ(s.dy, 30);
    // A zone below the walking pace takes part of the pace.
    V_WalkDrive creep;
    creep.forward = 0.25;
    pacer.Begin(9000);
    EXPECT_EQ(pacer.Step(9000, creep, 0, kInchesPerFoot).dy, 7);
}

}  // namespace
