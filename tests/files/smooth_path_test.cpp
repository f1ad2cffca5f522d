// Smooth Path: the spline through the recorded viewpoints, its angles joined the shorter
// way, the stretches' shares of intermediate viewpoints, and ranges outside the list.
#include "files/smooth_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/fixed.h"

namespace {

// The uniform Catmull-Rom spline in its matrix form, an independent reference for the
// pyramid the resampler evaluates.
double Reference(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

struct Pose {
    double x, y, z, roll, pitch, yaw;
};

class SmoothPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = NewObject<V_ViewpointList>();
        ASSERT_EQ(list->InitItems(0, 4), 0);
    }
    void TearDown() override
    {
        Free(list);
        for (V_ViewpointList* l : made)
            Free(l);
    }
    static void Free(V_ViewpointList* l)
    {
        for (int32_t i = 0; i < l->Count(); ++i)
            l->Item(i)->Delete();
        l->Destroy();
    }
    void Add(const Pose& p)
    {
        auto* v = NewObject<V_Viewpoint>();
        v->Set(DoubleToFixed(p.x), DoubleToFixed(p.y), DoubleToFixed(p.z), DoubleToFixed(p.roll),
               DoubleToFixed(p.pitch), DoubleToFixed(p.yaw));
        ASSERT_GE(list->AppendItem(v), 0);
    }
    V_ViewpointList* Resample(int32_t from, int32_t to)
    {
        V_ViewpointList* out = ResamplePath(*list, from, to, 2);
        if (out != nullptr)
            made.push_back(out);
        return out;
    }
    static bool Same(const V_Viewpoint* a, const V_Viewpoint* b)
    {
        return a->position == b->position && a->angles == b->angles;
    }
    // Where each recorded viewpoint of the range appears in `out` (copies, in order).
    std::vector<int32_t> Positions(const V_ViewpointList& out, int32_t from, int32_t to)
    {
        std::vector<int32_t> at;
        int32_t j = 0;
        for (int32_t i = from;; i += from < to ? 1 : -1) {
            while (j < out.Count() && !Same(out.Item(j), list->Item(i)))
                ++j;
            at.push_back(j < out.Count() ? j : -1);
            if (i == to)
                break;
        }
        return at;
    }

    V_ViewpointList* list = nullptr;
    std::vector<V_ViewpointList*> made;
};

TEST_F(SmoothPathTest, SplineAgainstTheMatrixForm)
{
    const double points[][4] = {{-5, 0, 10, 15}, {3, -7, 2.5, 100}, {0, 0, 0, 0}, {1, 2, 4, 8}};
    for (const auto& p : points)
        for (const double t : {0.0, 0.2, 0.5, 0.75, 1.0}) {
            SCOPED_TRACE(std::to_string(t));
            EXPECT_NEAR(CatmullRom(p[0], p[1], p[2], p[3], t), Reference(p[0], p[1], p[2], p[3], t), 1e-9);
        }
    // Away from the seam angles follow the same curve.
    EXPECT_NEAR(CatmullRomAngle(10, 20, 40, 50, 0.3), Reference(10, 20, 40, 50, 0.3), 1e-9);
    // Across it they go the shorter way: 250 to 6 passes through 0, not 128.
    for (const double t : {0.25, 0.5, 0.75}) {
        const double a = CatmullRomAngle(244, 250, 6, 12, t);
        const double along = a < 128 ? a + 256 : a;  // 250..262
        EXPECT_NEAR(along, Reference(244, 250, 262, 268, t), 1e-9) << t;
    }
}

TEST_F(SmoothPathTest, DistanceFoldsAngles)
{
    struct Case {
        const char* what;
        Pose a, b;
        double distance;
    };
    const Case cases[] = {
        {"positions", {0, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 0}, 5},
        {"yaw across 0", {0, 0, 0, 0, 0, 250}, {0, 0, 0, 0, 0, 6}, 12},
        {"pitch beyond a turn", {0, 0, 0, 0, 300, 0}, {0, 0, 0, 0, 10, 0}, 34},
        {"negative roll", {0, 0, 0, -10, 0, 0}, {0, 0, 0, 10, 0, 0}, 20},
        {"all six", {1, 2, 2, 0, 0, 0}, {0, 0, 0, 4, 0, 252}, std::sqrt(9.0 + 16 + 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Add(c.a);
        Add(c.b);
        const int32_t n = list->Count();
        EXPECT_NEAR(ViewpointDistance(*list->Item(n - 2), *list->Item(n - 1)), c.distance, 1e-4);
        EXPECT_NEAR(ViewpointDistance(*list->Item(n - 1), *list->Item(n - 2)), c.distance, 1e-4);
    }
}

TEST_F(SmoothPathTest, TwoViewpointsTenApart)
{
    Add({0, 0, 0, 0, 0, 30});
    Add({10, 0, 0, 0, 0, 30});
    const V_ViewpointList* out = Resample(0, 1);
    ASSERT_NE(out, nullptr);
    // L = 10, A = 5: 2 x 10 / 5 = 4 points between the two, on the spline through the
    // control points -5, 0, 10, 15.
    ASSERT_EQ(out->Count(), 6);
    EXPECT_TRUE(Same(out->Item(0), list->Item(0)));
    EXPECT_TRUE(Same(out->Item(5), list->Item(1)));
    EXPECT_NE(out->Item(0), list->Item(0)) << "copies, not the recorded viewpoints";
    for (int32_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const V_Viewpoint* v = out->Item(k);
        EXPECT_EQ(v->position.x, DoubleToFixed(Reference(-5, 0, 10, 15, k / 5.0)));
        EXPECT_EQ(v->position.y, 0);
        EXPECT_EQ(v->angles, list->Item(0)->angles);
    }
}

TEST_F(SmoothPathTest, RangesAndTheirViewpoints)
{
    // Uneven stretches: the long one gets more points.
    const Pose poses[] = {{0, 0, 0, 0, 0, 0},   {4, 0, 0, 0, 0, 0},  {30, 0, 0, 0, 0, 0},
                          {31, 2, 0, 0, 0, 0},  {31, 2, 5, 0, 0, 9}, {40, 2, 5, 0, 3, 9}};
    for (const Pose& p : poses)
        Add(p);
    struct Case {
        const char* what;
        int32_t from, to;
    };
    const Case cases[] = {{"forward, all", 0, 5}, {"backward 4 to 1", 4, 1}, {"three", 1, 3}, {"two backward", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const V_ViewpointList* out = Resample(c.from, c.to);
        ASSERT_NE(out, nullptr);
        const std::vector<int32_t> at = Positions(*out, c.from, c.to);
        EXPECT_EQ(at.front(), 0);
        EXPECT_EQ(at.back(), out->Count() - 1) << "ends with a copy of `to`";
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_GT(at[i], at[i - 1]) << "every recorded viewpoint, in order";
        // Each stretch gets density x its length over the average, truncated.
        double length = 0;
        const int32_t d = c.from < c.to ? 1 : -1;
        for (int32_t i = c.from; i != c.to; i += d)
            length += ViewpointDistance(*list->Item(i), *list->Item(i + d));
        const double average = length / static_cast<double>(at.size());
        for (size_t i = 1; i < at.size(); ++i) {
            const int32_t a = c.from + d * static_cast<int32_t>(i - 1);
            const auto want = static_cast<int32_t>(2 * ViewpointDistance(*list->Item(a), *list->Item(a + d)) / average);
            EXPECT_EQ(at[i] - at[i - 1] - 1, want) << "stretch " << i;
        }
    }
}

// What a movie with Smooth Path writes: as many frames as the range the export options show,
// from the first recorded viewpoint to the last, evenly spaced along the smooth path (the long
// stretch gets the most of them), whatever the density of the path drawn first.
TEST_F(SmoothPathTest, TheMovieHasTheFramesOfTheRangeEvenlyAlongThePath)
{
    const Pose poses[] = {{0, 0, 0, 0, 0, 250}, {4, 0, 0, 0, 0, 2}, {30, 0, 0, 0, 0, 10}, {31, 2, 0, 0, 0, 10},
                          {31, 2, 5, 0, 0, 9},  {40, 2, 5, 0, 3, 9}};
    for (const Pose& p : poses)
        Add(p);
    struct Case {
        int32_t from, to, density;
    };
    const Case cases[] = {{0, 5, 2}, {5, 0, 2}, {1, 3, 7}, {3, 3, 2}, {0, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        V_ViewpointList* out = NewObject<V_ViewpointList>();
        ASSERT_EQ(out->InitItems(0, 4), 0);
        made.push_back(out);
        ResamplePathInto(*list, c.from, c.to, c.density, *out);
        const int32_t n = std::abs(c.to - c.from) + 1;
        ASSERT_EQ(out->Count(), n) << "the frames the options show";
        EXPECT_TRUE(Same(out->Item(0), list->Item(c.from)));
        EXPECT_TRUE(Same(out->Item(n - 1), list->Item(c.to)));
        if (n < 3)
            continue;
        // Evenly spaced: every step about the same length (along a curve the chords of
        // equal arcs differ a little).
        std::vector<double> steps;
        for (int32_t k = 1; k < n; ++k)
            steps.push_back(ViewpointDistance(*out->Item(k - 1), *out->Item(k)));
        const double shortest = *std::min_element(steps.begin(), steps.end());
        const double longest = *std::max_element(steps.begin(), steps.end());
        EXPECT_GT(shortest, 0.5 * longest);
    }
}

TEST_F(SmoothPathTest, EdgeRanges)
{
    Add({1, 2, 3, 4, 5, 6});
    Add({1, 2, 3, 4, 5, 6});
    Add({1, 2, 3, 4, 5, 6});
    Add({1, 2, 3, 4, 5, 6});

    // One viewpoint: one copy.
    const V_ViewpointList* one = Resample(2, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->Count(), 1);
    EXPECT_TRUE(Same(one->Item(0), list->Item(2)));

    // All at the same pose: no stretch gets a point between.
    const V_ViewpointList* same = Resample(0, 3);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Count(), 4);

    // Either end outside the list: no list, and the hook appends nothing.
    const int32_t outside[][2] = {{-1, 2}, {0, 4}, {4, 0}, {2, -1}, {7, 9}};
    for (const auto& r : outside) {
        SCOPED_TRACE(std::to_string(r[0]) + ".." + std::to_string(r[1]));
        EXPECT_EQ(Resample(r[0], r[1]), nullptr);
        V_ViewpointList* into = NewObject<V_ViewpointList>();
        ASSERT_EQ(into->InitItems(0, 4), 0);
        ResamplePathInto(*list, r[0], r[1], 2, *into);
        EXPECT_EQ(into->Count(), 0);
        made.push_back(into);
    }
    V_ViewpointList* empty = NewObject<V_ViewpointList>();
    ASSERT_EQ(empty->InitItems(0, 4), 0);
    made.push_back(empty);
    EXPECT_EQ(ResamplePath(*empty, 0, 0, 2), nullptr);
}

}  // namespace
