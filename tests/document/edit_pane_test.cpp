// The edit pane's drag arithmetic: Shift locks chosen once and applied, the rotate and
// ruler angle snaps, scale factors of a scale drag, and the number-of-sides entry.
#include "document/edit_pane.h"

#include <gtest/gtest.h>

namespace {

TEST(EditDrag, ShiftLocksFollowTheFirstMoveAndHoldForTheDrag)
{
    struct Case {
        plat::Point move;   // first constrained move, relative to the press
        int32_t lock;
        plat::Point moved;  // where that move lands, relative to the press
        plat::Point later;  // a later move under the same lock
        plat::Point laterMoved;
    };
    const Case cases[] = {
        {{30, 3}, kDragLockHorizontal, {30, 0}, {5, 40}, {5, 0}},
        {{20, 18}, kDragLockDiagonal, {18, 18}, {-40, 9}, {-9, 9}},
        {{3, 30}, kDragLockVertical, {0, 30}, {50, -2}, {0, -2}},
        {{-20, -18}, kDragLockDiagonal, {-18, -18}, {10, -30}, {10, -10}},
        {{5, 5}, kDragLockDiagonal, {5, 5}, {0, 7}, {0, 0}},
        {{0, 0}, kDragLockNone, {0, 0}, {4, 9}, {4, 9}},
        {{-30, 2}, kDragLockHorizontal, {-30, 0}, {-30, 2}, {-30, 0}},
    };
    const plat::Point press{100, 200};
    for (const Case& c : cases) {
        const int32_t lock = ChooseDragLock(c.move.x, c.move.y);
        EXPECT_EQ(lock, c.lock) << c.move.x << "," << c.move.y;
        const plat::Point first = ApplyDragLock({press.x + c.move.x, press.y + c.move.y}, press, lock);
        EXPECT_EQ(first, (plat::Point{press.x + c.moved.x, press.y + c.moved.y})) << c.move.x << "," << c.move.y;
        const plat::Point later = ApplyDragLock({press.x + c.later.x, press.y + c.later.y}, press, lock);
        EXPECT_EQ(later, (plat::Point{press.x + c.laterMoved.x, press.y + c.laterMoved.y}))
            << c.move.x << "," << c.move.y;
    }
}

TEST(EditDrag, AnglesSnapToFifteenWhileRotatingAndToFiveOnTheRulers)
{
    const std::pair<int32_t, int32_t> rotate[] = {{355, 360}, {353, 360}, {352, 345}, {7, 0},
                                                  {8, 15}, {0, 0}, {97, 90}, {98, 105}};
    for (const auto& [in, out] : rotate)
        EXPECT_EQ(SnapRotateAngle(in), out) << in;
    const std::pair<int32_t, int32_t> ruler[] = {{358, 0}, {357, 355}, {360, 0}, {3, 5},
                                                 {2, 0}, {0, 0}, {182, 180}, {183, 185}};
    for (const auto& [in, out] : ruler)
        EXPECT_EQ(SnapRulerAngle(in), out) << in;
}

TEST(EditDrag, ScaleRatiosAreTheDistancesFromTheOriginPerAxis)
{
    struct Case {
        plat::Point a, b, e;
        int32_t uniform;
        Fixed x, y;
    };
    const Case cases[] = {
        {{20, 30}, {10, 10}, {0, 0}, 0, 0x20000, 0x30000},
        {{20, 30}, {10, 10}, {0, 0}, 1, 0x30000, 0x30000},
        {{15, 5}, {20, 10}, {10, 0}, 0, 0x8000, 0x8000},
        {{10, 40}, {20, 10}, {10, 0}, 0, 0x10000, 0x40000},   // a on the origin's x: 1.0
        {{30, 40}, {10, 10}, {10, 0}, 0, 0x10000, 0x40000},   // b on the origin's x: 1.0
        {{-10, 10}, {10, 10}, {0, 0}, 0, -0x10000, 0x10000},  // mirrored
        {{-10, 10}, {10, 20}, {0, 0}, 1, 0x8000, 0x8000},     // the larger of -1 and 0.5
        {{0x7FFFFFFF, 1}, {1, 1}, {0, 0}, 0, 0x7FFFFFFF, 0x10000},           // held at the 16.16 limit
        {{-0x7FFFFFFF, 1}, {1, 1}, {0x7FFFFFFF, 0}, 0, 0x20000, 0x10000},     // no overflow in the distances
    };
    for (const Case& c : cases) {
        const V_ScaleRatio r = RatioOfRects(c.a, c.b, c.e, c.uniform);
        EXPECT_EQ(r.x, c.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(r.y, c.y) << c.a.x << "," << c.a.y;
    }
}

TEST(EditDrag, TheSidesEntryIsLimitedToThreeToThirtyTwoAndANonNumberKeepsTheCount)
{
    const std::tuple<const char*, int32_t, int32_t> cases[] = {
        {"2", 8, 3},    {"40", 8, 32},  {"abc", 8, 8},  {"abc", 2, 3}, {"12", 8, 12}, {" 7", 8, 7},
        {"0x10", 8, 16}, {"-5", 8, 3},  {"", 6, 6},     {"99999999999999999999", 8, 32},
    };
    for (const auto& [text, current, sides] : cases)
        EXPECT_EQ(SidesFromText(text, current), sides) << text;
    EXPECT_EQ(SidesFromText(nullptr, 40), 32);
}

}  // namespace
