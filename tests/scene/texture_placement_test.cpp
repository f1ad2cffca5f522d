// Texture coordinates of flat outlines: scaled to the pixel buffer, moved by its left edge,
// multiplied by the repeat value or the real-size ratio.
#include <gtest/gtest.h>

#include <vector>

#include "framework/unit_length.h"
#include "scene/texture_placement.h"
#include "scene/vector3.h"
#include "scene_test_support.h"

namespace {

using scene_test::F;

// The returned array belongs to the caller, which has to call Destroy on it once the fit has been
// checked.
V_Array* Points(const std::vector<V_Point2>& points)
{
    V_Array* a = NewObject<V_Array>();
    EXPECT_EQ(a->Init(0, 8, 4), 0);
    for (const V_Point2& p : points)
        EXPECT_GE(a->Append(&p), 0);
    return a;
}

// Copies the items out, so the size check and the per-point comparison run on a plain vector.
std::vector<V_Point2> Items(const V_Array& a)
{
    const auto* p = static_cast<const V_Point2*>(a.Data());
    return std::vector<V_Point2>(p, p + a.Count());
}

TEST(FitPointsToRect, ArithmeticCases)
{
    const std::vector<V_Point2> square{{0, 0}, {F(2), 0}, {F(2), F(1)}, {0, F(1)}};
    // A span becomes the buffer size minus one: 2 units across 64 pixels end at u = 63. With real
    // size on, that end is multiplied by a 16.16 ratio instead of the repeat. 0.0508 / 0.3048 is
    // 0.16667, or 10922 with the fraction dropped, so u is 63 * 10922 and the repeat of 3 has no
    // effect. With no pixels per unit the factor is 0.0508 alone, which is 3329.
    const struct Case {
        const char* what;
        std::vector<V_Point2> points;
        plat::Rect buffer, image;
        int32_t realX, realY, unitX, unitY;
        Fixed ppuX, ppuY, repeatX, repeatY;
        double metres;
        std::vector<V_Point2> expected;
    } cases[] = {
        {"spread over the buffer minus one", square, {0, 0, 64, 32}, {0, 0, 50, 20}, 0, 0, 2, 2, F(32), F(32),
         F(1), F(1), 0.0254, {{0, 0}, {F(63), 0}, {F(63), F(31)}, {0, F(31)}}},
        {"u moves by the left edge, v not by the top", square, {4, 8, 68, 40}, {}, 0, 0, 2, 2, F(32), F(32), F(1),
         F(1), 0.0254, {{F(4), 0}, {F(67), 0}, {F(67), F(31)}, {F(4), F(31)}}},
        {"repeat values multiply", square, {0, 0, 64, 32}, {}, 0, 0, 2, 2, F(32), F(32), F(2), F(0.5), 0.0254,
         {{0, 0}, {F(126), 0}, {F(126), F(15.5)}, {0, F(15.5)}}},
        {"all points equal sit at (left, 0)", {{F(5), F(-3)}, {F(5), F(-3)}}, {7, 2, 71, 34}, {}, 0, 0, 2, 2, F(32),
         F(32), F(1), F(1), 0.0254, {{F(7), 0}, {F(7), 0}}},
        // Extent 2 units of 0.0254 m over an image 32 pixels at 32 per foot: 0.0508 / 0.3048.
        {"real size along u", square, {0, 0, 64, 32}, {0, 0, 32, 32}, 1, 0, 2, 2, F(32), F(32), F(3), F(1), 0.0254,
         {{0, 0}, {63 * 10922, 0}, {63 * 10922, F(31)}, {0, F(31)}}},
        {"no pixels per unit: the numerator alone", square, {0, 0, 64, 32}, {0, 0, 32, 32}, 1, 0, 2, 2, 0, F(32),
         F(1), F(1), 0.0254, {{0, 0}, {63 * 3329, 0}, {63 * 3329, F(31)}, {0, F(31)}}},
        {"real size along v in metres", {{0, 0}, {F(1), F(4)}}, {0, 0, 2, 2}, {0, 0, 10, 10}, 0, 1, 7, 7, F(10),
         F(10), F(1), F(1), 1.0, {{0, 0}, {F(1), F(4)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Array* points = Points(c.points);
        // A null target makes the call create the array, and the checks below look at that new
        // array.
        V_Array* target = nullptr;
        ASSERT_EQ(FitPointsToRect(*points, target, c.buffer, c.image, c.realX, c.realY, c.unitX, c.unitY, c.ppuX,
                                  c.ppuY, c.repeatX, c.repeatY, c.metres),
                  0);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GrowStep(), 4);
        const std::vector<V_Point2> got = Items(*target);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Coordinates are fixed-point integers, so they are compared exactly, and a result
            // that rounds up instead of down fails.
            EXPECT_EQ(got[i].x, c.expected[i].x) << "point " << i;
            EXPECT_EQ(got[i].y, c.expected[i].y) << "point " << i;
        }
        // A given target is reused and resized to the points.
        V_Array* same = target;
        // A single point has no extent on either axis and is fewer points than any case leaves in
        // the target, so the second call has to shrink it.
        V_Array* one = Points({{0, 0}});
        ASSERT_EQ(FitPointsToRect(*one, target, c.buffer, c.image, 0, 0, 2, 2, F(32), F(32), F(1), F(1), 1.0), 0);
        // The pointer must be unchanged, because a replaced array would leave the caller holding
        // the old one.
        EXPECT_EQ(target, same);
        EXPECT_EQ(target->Count(), 1);
        one->Destroy();
        target->Destroy();
        points->Destroy();
    }
}

}  // namespace
