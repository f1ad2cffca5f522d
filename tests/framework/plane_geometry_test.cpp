// Plane geometry: table values, point lists, turned rectangles, planes, side and winding
// tests, nearness, outline coverage and the rectangle and text-fitting routines.
#include "framework/plane_geometry.h"

#include <gtest/gtest.h>

#include "framework/drawing_layer.h"
#include "plat/bitmap.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/window.h"
#include "section_canvas_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

struct DestroyObject {
    void operator()(V_Object* object) const { object->Destroy(); }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyObject>;

Owned<V_TypedArray<Point2>> PointArray(const std::vector<Point2>& points)
{
    Owned<V_TypedArray<Point2>> array(NewObject<V_TypedArray<Point2>>());
    EXPECT_EQ(array->InitItems(0, 8), 0);
    for (const Point2& p : points) EXPECT_GE(array->AppendItem(p), 0);
    return array;
}

std::vector<Point2> Points(const V_Array& array)
{
    std::vector<Point2> out(static_cast<size_t>(array.Count()));
    for (int32_t i = 0; i < array.Count(); ++i) EXPECT_EQ(array.Get(i, &out[static_cast<size_t>(i)]), 0);
    return out;
}

Fixed F(double v) { return DoubleToFixed(v); }
Point2 FixedPoint(double x, double y) { return {F(x), F(y)}; }

// ---- Whole-degree trigonometry ---------------------------------------------------------

TEST(DegreeSineTable, IsTheTruncatedSineWithItsListedEntries)
{
    for (int i = 0; i <= 360; ++i) {
        SCOPED_TRACE(i);
        if (i == 30 || i == 150 || i == 210 || i == 330) continue;  // exact halves: listed below
        const double v = 128.0 * std::sin(i * kPi / 180.0);
        // Far from whole numbers, so truncation does not depend on the last bit of sin.
        if (i % 90 != 0) {
            ASSERT_GT(std::abs(v - std::round(v)), 1e-9);
        }
        EXPECT_EQ(gDegreeSineTable[i], std::clamp(static_cast<int>(std::trunc(v)), -127, 127));
    }
    struct Entry { int index; int value; };
    const Entry listed[] = {{0, 0}, {30, 63}, {90, 127}, {150, 64}, {180, 0}, {210, -63}, {270, -127},
                            {330, -64}, {360, 0}, {45, 90}, {1, 2}, {359, -2}};
    for (const Entry& e : listed) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(gDegreeSineTable[e.index], e.value);
    }
}

TEST(SinCosDegrees, WrapsAnyAngle)
{
    struct Case { int32_t degrees; int32_t sine; int32_t cosine; };
    const Case cases[] = {
        {0, 0, 127},     {90, 127, 0},    {-90, -127, 0},  {180, 0, -127}, {270, -127, 0},
        {360, 0, 127},   {720, 0, 127},   {-360, 0, 127},  {30, 63, 110},
        {400, gDegreeSineTable[40], gDegreeSineTable[130]},
        // Beyond one turn either way: reduced fully rather than read past the table.
        {1000, gDegreeSineTable[280], gDegreeSineTable[10]},
        {-1000, gDegreeSineTable[80], gDegreeSineTable[170]},
        {INT32_MIN, gDegreeSineTable[232], gDegreeSineTable[322]},  // -2^31 = -128 mod 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        int32_t s = -999, co = -999;
        SinCosDegrees(c.degrees, s, co);
        EXPECT_EQ(s, c.sine);
        EXPECT_EQ(co, c.cosine);
    }
}

TEST(AtanDegrees, DirectionsInWholeDegrees)
{
    struct Case { double a; double b; int32_t degrees; };
    const Case cases[] = {
        {0, 0, 270}, {0, 1, 270}, {1, 0, 0}, {0, -1, 90}, {-1, 0, 180},
        {1, 1, 315}, {1, -1, 45}, {-1, -1, 135},
        {1, 1000, 271},    // -89.94 truncates toward zero to -89, then wraps
        {1000, 1, 0},      // -0.06 truncates to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(AtanDegrees(c.a, c.b), c.degrees);
    }
}

// ---- Point lists -----------------------------------------------------------------------

TEST(MakePolygonPoints, RegularPolygonsOnTheScreen)
{
    struct Case {
        int32_t count, cx, cy, radius, start;
        std::vector<Point2> points;
    };
    const Case cases[] = {
        // y grows downward; the axes reach 127 of the radius 128.
        {4, 100, 100, 128, 0, {{227, 100}, {100, -27}, {-27, 100}, {100, 227}}},
        // The start is raised by whole turns: -90 is 270.
        {4, 0, 0, 128, -90, {{0, 127}, {127, 0}, {0, -127}, {-127, 0}}},
        {4, 0, 0, 128, -450, {{0, 127}, {127, 0}, {0, -127}, {-127, 0}}},
        // 120-degree steps: cos 120 is entry 210 (-63), cos 240 entry 330 (-64).
        {3, 0, 0, 128, 0, {{127, 0}, {-63, -110}, {-64, 110}}},
        // 45 degrees: table 90, (90 * 100 + 64) >> 7 = 70.
        {1, 10, 10, 100, 45, {{80, -60}}},
        {2, 5, 5, 0, 0, {{5, 5}, {5, 5}}},
        {0, 0, 0, 10, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " at " << c.start);
        Owned<V_Array> array(MakePolygonPoints(c.count, c.cx, c.cy, c.radius, c.start));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->ElementSize(), 8);
        EXPECT_EQ(array->GrowStep(), std::max(c.count, 1));
        EXPECT_EQ(Points(*array), c.points);
    }
    EXPECT_EQ(MakePolygonPoints(-1, 0, 0, 10, 0), nullptr);

    // Whole turns do not matter, however far from zero the start lies.
    Owned<V_Array> first(MakePolygonPoints(7, 3, 4, 50, 127));
    for (int32_t start : {127 + 360, 127 - 720, INT32_MAX}) {  // 2^31 - 1 = 127 mod 360
        SCOPED_TRACE(start);
        Owned<V_Array> same(MakePolygonPoints(7, 3, 4, 50, start));
        EXPECT_EQ(Points(*same), Points(*first));
    }
}

TEST(MakePolygonPoints, NoArrayWithoutMemory)
{
    GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
    EXPECT_EQ(MakePolygonPoints(4, 0, 0, 10, 0), nullptr);
}

TEST(MakeCirclePoints, ClockwiseFromTheRadiusVector)
{
    Owned<V_TypedArray<Point2>> array = PointArray({{7, 7}, {8, 8}, {9, 9}, {1, 1}, {2, 2}});
    const Fixed start = MakeCirclePoints(*array, 0, 0, gFixedOne, 0, 4);
    EXPECT_EQ(start, 0);
    const std::vector<Point2> expected = {{gFixedOne, 0}, {0, -gFixedOne}, {-gFixedOne, 0}, {0, gFixedOne}};
    const std::vector<Point2> got = Points(*array);  // the old contents are gone
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(got[i].x - expected[i].x), 1);
        EXPECT_LE(std::abs(got[i].y - expected[i].y), 1);
    }

    // Around (10, -5) through a point straight "up": the start angle is pi / 2, truncated.
    EXPECT_EQ(MakeCirclePoints(*array, IntToFixed(10), IntToFixed(-5), 0, IntToFixed(3), 6),
              DoubleToFixed(kPi / 2));
    ASSERT_EQ(array->Count(), 6);
    for (const Point2& p : Points(*array)) {
        const double dx = FixedToDouble(p.x) - 10.0, dy = FixedToDouble(p.y) + 5.0;
        EXPECT_NEAR(std::hypot(dx, dy), 3.0, 1e-4);
    }
    Point2 first{}, second{};
    ASSERT_EQ(array->Get(0, &first), 0);
    ASSERT_EQ(array->Get(1, &second), 0);
    EXPECT_EQ(first, (Point2{IntToFixed(10), IntToFixed(-2)}));
    EXPECT_GT(second.x, first.x);  // next one step clockwise (decreasing angle)

    // A zero vector: angle 0 and every point on the centre.
    EXPECT_EQ(MakeCirclePoints(*array, gFixedOne, gFixedOne, 0, 0, 3), 0);
    EXPECT_EQ(Points(*array), (std::vector<Point2>(3, Point2{gFixedOne, gFixedOne})));
}

TEST(MakeCirclePoints, LeavesArraysOfOtherElementsEmpty)
{
    Owned<V_TypedArray<int32_t>> narrow(NewObject<V_TypedArray<int32_t>>());
    ASSERT_EQ(narrow->InitItems(2, 4), 0);
    (void)MakeCirclePoints(*narrow, 0, 0, gFixedOne, 0, 8);
    EXPECT_EQ(narrow->Count(), 0);
}

TEST(MakeRotatedRect, CornersInTheTurnedFrame)
{
    const Fixed thirty = DoubleToFixed(kPi / 6);
    struct Case {
        const char* what;
        int32_t px, py, ax, ay, ox, oy;
        Fixed angle;
        int32_t mode;
        std::array<Point2, 4> corners;
    };
    const Case cases[] = {
        {"level, free", 30, 20, 10, 5, 3, 4, 0, kRotatedRectFree, {{{10, 5}, {10, 24}, {33, 24}, {33, 5}}}},
        {"level, offset x dropped", 30, 20, 10, 5, 3, 4, 0, kRotatedRectNoOffsetX,
         {{{10, 5}, {10, 24}, {30, 24}, {30, 5}}}},
        {"level, offset y dropped", 30, 20, 10, 5, 3, 4, 0, kRotatedRectNoOffsetY,
         {{{10, 5}, {10, 20}, {33, 20}, {33, 5}}}},
        // 30 degrees: X = 30 cos - 10 sin = 20.98, Y = 30 sin + 10 cos = 23.66; each
        // offset truncated toward zero, so corner 3 falls short of p.
        {"turned, no offset", 30, 10, 0, 0, 0, 0, thirty, kRotatedRectNoOffsetY,
         {{{0, 0}, {18, -10}, {29, 10}, {11, 20}}}},
        {"turned, free", 30, 10, 0, 0, 4, 6, thirty, kRotatedRectFree, {{{0, 0}, {18, -10}, {34, 16}, {15, 26}}}},
        {"turned, offset along the first axis dropped", 30, 10, 0, 0, 4, 6, thirty, kRotatedRectNoOffsetX,
         {{{0, 0}, {18, -10}, {33, 16}, {15, 26}}}},
        {"turned, offset along the second axis dropped", 30, 10, 0, 0, 4, 6, thirty, kRotatedRectNoOffsetY,
         {{{0, 0}, {18, -10}, {29, 10}, {11, 20}}}},
        {"turned, anchor moved", 130, 210, 100, 200, 0, 0, thirty, kRotatedRectNoOffsetY,
         {{{100, 200}, {118, 190}, {129, 210}, {111, 220}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<Point2, 4> corners{};
        MakeRotatedRect(corners, c.px, c.py, c.ax, c.ay, c.ox, c.oy, c.angle, c.mode);
        EXPECT_EQ(corners, c.corners);
    }
}

// Whatever the angle, the sides from the anchor follow the frame's axes and corner 3
// lands within the truncation of p.
TEST(MakeRotatedRect, SidesFollowTheFrame)
{
    std::mt19937 rng(0x4ec7);
    std::uniform_int_distribution<int32_t> coord(-500, 500);
    std::uniform_real_distribution<double> turn(-3.1, 3.1);
    for (int i = 0; i < 2000; ++i) {
        const int32_t ax = coord(rng), ay = coord(rng), px = coord(rng), py = coord(rng);
        const Fixed angle = DoubleToFixed(turn(rng));
        if (angle == 0) continue;
        const double u = FixedToDouble(angle);
        std::array<Point2, 4> c{};
        MakeRotatedRect(c, px, py, ax, ay, 0, 0, angle, kRotatedRectNoOffsetY);
        ASSERT_EQ(c[0], (Point2{ax, ay}));
        // Side 1 along e1 = (cos, -sin): its cross product with e1 is near 0.
        const double s1x = c[1].x - ax, s1y = c[1].y - ay, s2x = c[3].x - ax, s2y = c[3].y - ay;
        ASSERT_NEAR(s1x * -std::sin(u) - s1y * std::cos(u), 0.0, 1.5);
        ASSERT_NEAR(s2x * std::cos(u) - s2y * std::sin(u), 0.0, 1.5);
        ASSERT_LE(std::abs(c[2].x - px), 2);
        ASSERT_LE(std::abs(c[2].y - py), 2);
        ASSERT_EQ(c[2].x - ax, (c[1].x - ax) + (c[3].x - ax));
    }
}

// ---- Vectors and planes ----------------------------------------------------------------

TEST(Vectors, FixedSumsAndDifferences)
{
    Point3 out{};
    AddVector3(out, {F(1.5), F(-2.0), 3}, {F(0.5), F(0.25), -3});
    EXPECT_EQ(out, (Point3{F(2.0), F(-1.75), 0}));
    SubtractVector3(out, {F(1.5), F(-2.0), 3}, {F(0.5), F(0.25), -3});
    EXPECT_EQ(out, (Point3{F(1.0), F(-2.25), 6}));
    AddVector3(out, {0x7FFF0000, 0, 0}, {0x10000, 0, 0});
    EXPECT_EQ(out.x, INT32_MIN);  // wraps like FixedAdd
    EXPECT_EQ(AddVector2({F(1.0), F(2.0)}, {F(-3.0), F(0.5)}), (Point2{F(-2.0), F(2.5)}));
    EXPECT_EQ(SubtractVector2({F(1.0), F(2.0)}, {F(-3.0), F(0.5)}), (Point2{F(4.0), F(1.5)}));
}

TEST(PlaneFromPoints, WorkedPlanes)
{
    struct Case {
        const char* what;
        Point3 p1, p2, p3;
        Fixed a, b, c, d;
    };
    const Case cases[] = {
        {"z = 0", {0, 0, 0}, {F(1.0), 0, 0}, {0, F(1.0), 0}, 0, 0, F(1.0), 0},
        {"z = 0 the other way round", {0, F(1.0), 0}, {F(1.0), 0, 0}, {0, 0, 0}, 0, 0, F(-1.0), 0},
        {"x = 2", {F(2.0), 0, 0}, {F(2.0), F(1.0), 0}, {F(2.0), 0, F(1.0)}, F(1.0), 0, 0, F(-2.0)},
        // The normal's length 90000 is brought to 32767.
        {"a large normal", {0, 0, 0}, {F(300.0), 0, 0}, {0, F(300.0), 0}, 0, 0, F(32767.0), 0},
        // d = -60000 is scaled first: every value shrinks by 60000 / 32767.
        {"a far plane", {0, 0, F(30000.0)}, {F(1.0), 0, F(30000.0)}, {0, F(2.0), F(30000.0)}, 0, 0,
         DoubleToFixed(2.0 * 32767.0 / 60000.0), F(-32767.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixed a = 1, b = 1, cc = 1, d = 1;
        EXPECT_EQ(PlaneFromPoints(c.p1, c.p2, c.p3, a, b, cc, d), c.d);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(cc, c.c);
        EXPECT_EQ(d, c.d);
    }
}

// Scaling never changes the plane: each point satisfies the equation and every value fits.
TEST(PlaneFromPoints, ScaledPlanesStillHoldTheirPoints)
{
    std::mt19937 rng(0x91a4e);
    std::uniform_real_distribution<double> coord(-20000.0, 20000.0);
    for (int i = 0; i < 2000; ++i) {
        Point3 p[3];
        for (Point3& q : p) q = {DoubleToFixed(coord(rng)), DoubleToFixed(coord(rng)), DoubleToFixed(coord(rng))};
        double a, b, c, d;
        PlaneFromPointsDouble(p[0], p[1], p[2], a, b, c, d);
        for (double v : {a, b, c, d}) ASSERT_LE(std::abs(v), 32768.0);
        const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
        if (scale == 0.0) continue;
        for (const Point3& q : p) {
            const double residual =
                a * FixedToDouble(q.x) + b * FixedToDouble(q.y) + c * FixedToDouble(q.z) + d;
            ASSERT_NEAR(residual / scale, 0.0, 1e-6);
        }
    }
}

TEST(PointPlaneDistance, SignedDistances)
{
    struct Case { Fixed px, py, pz, a, b, c, d, distance; };
    const Case cases[] = {
        {0, 0, F(5.0), 0, 0, F(1.0), 0, F(5.0)},
        {0, 0, F(5.0), 0, 0, F(2.0), F(-4.0), F(3.0)},     // plane z = 2, normal not unit
        {0, 0, F(-1.0), 0, 0, F(2.0), F(-4.0), F(-3.0)},
        {F(3.0), F(4.0), 0, F(3.0), F(4.0), 0, 0, F(5.0)},
        {F(9.0), F(9.0), F(9.0), 0, 0, 0, F(1.0), F(32767.0)},  // no normal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(PointPlaneDistance(c.px, c.py, c.pz, c.a, c.b, c.c, c.d), c.distance);
    }
}

TEST(ViewRotationBetween, OneAngleForTheView)
{
    const Fixed one = gFixedOne;
    struct Case {
        const char* what;
        Point3 p, q;
        int32_t kind;
        Point3 angles;
    };
    const Fixed quarter = DoubleToFixed(-kPi / 2) - gFixedPi;  // atan2 difference -pi/2, less pi
    const Case cases[] = {
        {"equal in xy", {one, 0, 5}, {one, 0, 9}, kViewKindXY, {0, 0, gFixedPi}},
        {"opposite in xy", {one, 2, 5}, {-one, -2, 9}, kViewKindXY, {0, 0, 0}},
        {"quarter in xy", {one, 0, 0}, {0, one, 0}, kViewKindXY, {0, 0, quarter}},
        {"quarter in yz", {7, one, 0}, {7, 0, one}, kViewKindYZ, {0, quarter, 0}},
        {"quarter in zx", {0, 7, one}, {one, 7, 0}, kViewKindZX, {quarter, 0, 0}},
        {"zero parts count as equal", {0, 0, 3}, {0, 0, 4}, kViewKindXY, {0, 0, gFixedPi}},
        {"one zero pair is direction 0", {0, 0, 0}, {0, one, 0}, kViewKindXY,
         {0, 0, DoubleToFixed(-kPi / 2) - gFixedPi}},
        {"an unknown kind", {one, 0, 0}, {0, one, 0}, 4, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point3 out{9, 9, 9};
        ViewRotationBetween(out, c.p, c.q, c.kind);
        EXPECT_EQ(out, c.angles);
    }
}

// ---- Lines -----------------------------------------------------------------------------

TEST(FootOfPerpendicular, IntegerAndFixed)
{
    struct Case { int32_t qx, qy, ax, ay, bx, by; Point2 foot; };
    const Case cases[] = {
        {5, 9, 2, 0, 2, 20, {2, 9}},      // vertical line
        {5, 9, 0, 3, 20, 3, {5, 3}},      // horizontal line
        {2, 0, 0, 0, 2, 2, {1, 1}},
        {0, 3, 0, 0, 4, 2, {1, 0}},       // (1.2, 0.6) truncated
        {0, -3, 0, 0, -4, 2, {1, 0}},     // (1.2, -0.6): toward zero, not down
        {-7, 1, 0, 0, 3, 3, {-3, -3}},    // (-3, -3) exactly
        {4, 4, 1, 1, 1, 1, {1, 4}},       // A == B takes the vertical case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.qx << "," << c.qy);
        EXPECT_EQ(FootOfPerpendicular(c.qx, c.qy, c.ax, c.ay, c.bx, c.by), c.foot);
    }
    // The fixed form answers foot minus Q.
    EXPECT_EQ(FootOfPerpendicularFixed(F(2.0), 0, 0, 0, F(2.0), F(2.0)), (Point2{F(-1.0), F(1.0)}));
    EXPECT_EQ(FootOfPerpendicularFixed(F(5.0), F(9.0), F(2.0), 0, F(2.0), F(20.0)), (Point2{F(-3.0), 0}));
    EXPECT_EQ(FootOfPerpendicularFixed(F(5.0), F(9.0), 0, F(3.0), F(20.0), F(3.0)), (Point2{0, F(-6.0)}));
    EXPECT_EQ(FootOfPerpendicularFixed(0, F(3.0), 0, 0, F(4.0), F(2.0)),
              (Point2{DoubleToFixed(1.2), DoubleToFixed(0.6 - 3.0)}));
}

TEST(PointSide, SidesOfDirectedLines)
{
    struct Case { Point2 q, a, b; int32_t side, onSegment; };
    const Case cases[] = {
        {{0, 5}, {0, 0}, {10, 0}, kSideRight, kSideRight},   // (0)(0) - (5)(10) < 0
        {{0, -5}, {0, 0}, {10, 0}, kSideLeft, kSideLeft},
        {{0, 0}, {0, 0}, {10, 0}, kSideDegenerate, kSideDegenerate},   // Q == A
        {{3, 3}, {1, 1}, {1, 1}, kSideDegenerate, kSideDegenerate},    // A == B
        {{15, 0}, {0, 0}, {10, 0}, kSideOnLine, kSideDegenerate},      // beyond B
        {{5, 0}, {0, 0}, {10, 0}, kSideOnLine, kSideDegenerate},       // between A and B
        {{-5, 0}, {0, 0}, {10, 0}, kSideOnLine, kSideOnLine},          // beyond A
        {{0, 7}, {0, 0}, {0, 10}, kSideOnLine, kSideDegenerate},       // vertical, B's side
        {{0, -7}, {0, 0}, {0, 10}, kSideOnLine, kSideOnLine},
        {{-2, -2}, {0, 0}, {3, 3}, kSideOnLine, kSideOnLine},
        // Products far beyond 32 bits are still exact.
        {{2000000000, -2000000000}, {-2000000000, -2000000000}, {2000000000, 2000000000}, kSideLeft,
         kSideLeft},
        {{2000000000, 1999999999}, {-2000000000, -2000000000}, {2000000000, 2000000000}, kSideLeft,
         kSideLeft},
        {{1999999999, 2000000000}, {-2000000000, -2000000000}, {2000000000, 2000000000}, kSideRight,
         kSideRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.q.x << "," << c.q.y);
        EXPECT_EQ(PointSide(c.q, c.a, c.b), c.side);
        EXPECT_EQ(PointSideOnSegment(c.q, c.a, c.b), c.onSegment);
    }
}

TEST(PointSideFixed, ExactProductsOfWrappedDifferences)
{
    struct Case { Point2 q, a, b; int32_t side; };
    const Case cases[] = {
        {FixedPoint(0, 5), FixedPoint(0, 0), FixedPoint(10, 0), kSideRight},
        {FixedPoint(0, -5), FixedPoint(0, 0), FixedPoint(10, 0), kSideLeft},
        {FixedPoint(20, 0), FixedPoint(0, 0), FixedPoint(10, 0), kSideOnLine},
        {FixedPoint(1, 1), FixedPoint(1, 1), FixedPoint(10, 0), kSideDegenerate},
        {FixedPoint(5, 5), FixedPoint(1, 1), FixedPoint(1, 1), kSideDegenerate},
        // Differences of 20000.0: the products exceed 32 bits many times over.
        {FixedPoint(-10000, 10000.5), FixedPoint(-10000, -10000), FixedPoint(10000, 10000), kSideRight},
        // Differences that wrap (40000.0 becomes -25536.0) are compared as wrapped, so Q
        // counts as lying on the other side.
        {FixedPoint(20000, 0), FixedPoint(-20000, 0), FixedPoint(-20000, 1), kSideRight},
        {FixedPoint(10000, 0), FixedPoint(-20000, 0), FixedPoint(-20000, 1), kSideLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.q.x << "," << c.q.y);
        EXPECT_EQ(PointSideFixed(c.q, c.a, c.b), c.side);
    }
}

TEST(PolygonWinding, WorkedOutlines)
{
    struct Case {
        const char* what;
        std::vector<Point2> points;
        int32_t winding;
    };
    const Fixed u = gFixedOne;
    const Case cases[] = {
        {"empty", {}, -1},
        {"two points", {{0, 0}, {u, u}}, -1},
        {"square", {{0, 0}, {0, u}, {u, u}, {u, 0}}, 1},
        {"square reversed", {{0, 0}, {u, 0}, {u, u}, {0, u}}, 0},
        {"square from another corner", {{u, u}, {u, 0}, {0, 0}, {0, u}}, 1},
        {"triangle", {{0, 0}, {u, 0}, {0, u}}, kSideRight},
        {"triangle reversed", {{0, 0}, {0, u}, {u, 0}}, kSideLeft},
        {"flat triangle", {{0, 0}, {u, 0}, {2 * u, 0}}, kSideOnLine},
        // Lowest-leftmost and highest-rightmost points coincide: one is dropped and the
        // rest decide.
        {"diagonal extremes", {{0, 0}, {5 * u, u}, {10 * u, 10 * u}, {2 * u, 8 * u}}, kSideRight},
        {"concave", {{0, 0}, {0, 4 * u}, {u, u}, {4 * u, 0}}, 1},
        // Every point on one line: no turn at all, and no read past the extremes.
        {"horizontal line", {{5 * u, 0}, {0, 0}, {3 * u, 0}, {u, 0}}, kSideOnLine},
        {"vertical line", {{0, 0}, {0, u}, {0, 2 * u}, {0, 3 * u}}, kSideOnLine},
        {"one point many times", {{u, u}, {u, u}, {u, u}, {u, u}, {u, u}}, kSideDegenerate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<V_TypedArray<Point2>> array = PointArray(c.points);
        EXPECT_EQ(PolygonWinding(*array), c.winding);
        EXPECT_EQ(Points(*array), c.points);  // the outline itself is untouched
    }
}

// Convex outlines listed by rising angle (counter-clockwise with y up) answer 0 and the
// same outlines listed the other way answer 1, wherever they start.
TEST(PolygonWinding, ReversingAConvexOutlineFlipsTheAnswer)
{
    std::mt19937 rng(0xc0ffee);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        const int n = 4 + static_cast<int>(rng() % 9);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles) a = unit(rng) * 2 * kPi;
        std::sort(angles.begin(), angles.end());
        std::vector<Point2> points;
        const double cx = unit(rng) * 1000 - 500, cy = unit(rng) * 1000 - 500, r = 10 + unit(rng) * 5000;
        for (double a : angles) points.push_back(FixedPoint(cx + r * std::cos(a), cy + r * std::sin(a)));
        points.erase(std::unique(points.begin(), points.end()), points.end());
        if (points.size() < 4) continue;
        std::rotate(points.begin(), points.begin() + static_cast<long>(rng() % points.size()), points.end());
        ASSERT_EQ(PolygonWinding(*PointArray(points)), 0) << i;
        std::reverse(points.begin(), points.end());
        ASSERT_EQ(PolygonWinding(*PointArray(points)), 1) << i;
    }
}

// Stored outlines are turned round only where that gives the orientation answering 1: a
// crossing outline whose extremes tie can answer 0 both ways, and turning it each time it
// is built would change the stored order on every save.
TEST(PolygonWinding, ReversalOnlyWhereItSettlesTheAnswer)
{
    const Fixed u = gFixedOne;
    struct Case {
        const char* what;
        std::vector<Point2> points;
        bool reverse;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {0, u}, {u, u}, {u, 0}}, false},
        {"square reversed", {{0, 0}, {u, 0}, {u, u}, {0, u}}, true},
        {"triangle answering 0", {{0, 0}, {u, 0}, {0, u}}, true},
        {"triangle answering 1", {{0, 0}, {0, u}, {u, 0}}, false},
        {"flat, answering 0 one way round", {{0, 0}, {u, 0}, {2 * u, 0}, {3 * u, 0}}, true},
        {"two points", {{0, 0}, {u, u}}, false},
        {"crossing, ties on both extremes", {{u, 0}, {2 * u, 0}, {0, 2 * u}, {2 * u, u}}, false},
        {"crossing, reversed", {{2 * u, u}, {0, 2 * u}, {2 * u, 0}, {u, 0}}, false},
        {"repeated point with ties", {{2 * u, 0}, {3 * u, 0}, {u, 0}, {2 * u, 2 * u}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<V_TypedArray<Point2>> array = PointArray(c.points);
        EXPECT_EQ(OutlineNeedsReversal(*array), c.reverse);
        EXPECT_EQ(Points(*array), c.points);
        std::vector<Point2> turned = c.points;
        if (c.reverse)
            std::reverse(turned.begin(), turned.end());
        // After the turn (or without one) the question is settled: asking again keeps it.
        EXPECT_FALSE(OutlineNeedsReversal(*PointArray(turned)));
    }
    // The crossing outline answers 0 either way round, which is what made it turn forever.
    EXPECT_EQ(PolygonWinding(*PointArray({{u, 0}, {2 * u, 0}, {0, 2 * u}, {2 * u, u}})), 0);
    EXPECT_EQ(PolygonWinding(*PointArray({{2 * u, u}, {0, 2 * u}, {2 * u, 0}, {u, 0}})), 0);
}

TEST(OutlineTests, OrientationsAgree)
{
    struct Case { const char* what; Point2 p1, p2, p3, p4, p5; int32_t agree; };
    const Case cases[] = {
        // o = a = c = l = 1 (worked by hand: crosses 5, 25, 20, 16).
        {"all left", {0, 6}, {5, 2}, {4, 1}, {0, 5}, {0, 1}, 1},
        // Mirrored in x every side flips: all right.
        {"all right", {0, 6}, {-5, 2}, {-4, 1}, {0, 5}, {0, 1}, 1},
        {"a turns the other way", {0, 6}, {5, 2}, {4, 1}, {0, 5}, {10, 10}, 0},
        {"o degenerate, a not", {0, 6}, {5, 2}, {4, 1}, {5, 2}, {0, 1}, 1},
        {"o and a degenerate", {5, 2}, {5, 2}, {4, 1}, {0, 5}, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OrientationsAgree(c.p1, c.p2, c.p3, c.p4, c.p5), c.agree);
    }
}

TEST(OutlineTests, OutlineStaysSimple)
{
    struct Case { const char* what; Point2 p[6]; int32_t simple; };
    const Case cases[] = {
        // Groups (0, 0, 0), (1, 1, 2), (1, 2, 1), worked by hand.
        {"all groups pass", {{5, 0}, {1, 3}, {5, 3}, {3, 5}, {2, 5}, {1, 5}}, 1},
        {"mirrored", {{-5, 0}, {-1, 3}, {-5, 3}, {-3, 5}, {-2, 5}, {-1, 5}}, 1},
        // P4 on P2: the first test of group 1 is degenerate.
        {"moved onto a neighbour", {{5, 0}, {1, 3}, {5, 3}, {1, 3}, {2, 5}, {1, 5}}, 0},
        // P3 across: group 3's last test turns to 0 while the others are 1 and 2.
        {"third group fails", {{5, 0}, {1, 3}, {5, 9}, {3, 5}, {2, 5}, {1, 5}}, 0},
        {"all one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OutlineStaysSimple(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]), c.simple);
    }
}

TEST(PointNearSegment, WithinFivePixelsInsideTheGrownBox)
{
    struct Case { Point2 q, a, b; int32_t near; };
    const Case cases[] = {
        {{5, -3}, {0, 0}, {10, 0}, 1},
        {{5, 3}, {0, 0}, {10, 0}, 1},
        {{5, -4}, {0, 0}, {10, 0}, 0},     // outside the box grown by 3
        {{14, 0}, {0, 0}, {10, 0}, 0},
        {{13, 0}, {0, 0}, {10, 0}, 0},     // inside the box but beyond the end: no test applies
        {{10, 0}, {0, 0}, {10, 0}, 1},
        {{-3, 5}, {0, 0}, {0, 10}, 1},     // vertical segment: horizontal distance
        {{0, 13}, {0, 0}, {0, 10}, 1},     // beyond the end of a vertical one the box decides
        // Diagonal (0, 0)-(20, 20): 5 px across vertically is near, 6 is not, unless the
        // horizontal distance is.
        {{10, 15}, {0, 0}, {20, 20}, 1},
        {{10, 16}, {0, 0}, {20, 20}, 0},
        {{16, 10}, {0, 0}, {20, 20}, 0},
        // Steep segment: vertical distance large, horizontal small.
        {{3, 10}, {0, 0}, {2, 20}, 1},
        {{8, 10}, {0, 0}, {2, 20}, 0},
        {{10, 10}, {10, 10}, {10, 10}, 0}, // a point segment has neither distance
        // Beyond 32-bit products: still exact.
        {{1000000, 1000000}, {0, 0}, {2000000, 2000000}, 1},
        {{0, 0}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 1},
        {{0, 9}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.q.x << "," << c.q.y);
        EXPECT_EQ(PointNearSegment(c.q, c.a, c.b), c.near);
    }
}

// ---- Faces ----------------------------------------------------------------------------

TEST(ProjectFaceToPlane, KeepsTheTwoComponentsOfTheDominantPlane)
{
    const std::vector<Point3> vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::vector<int32_t> face = {2, 0, 1};
    struct Case {
        const char* what;
        std::array<int16_t, 3> normal;
        int32_t choice;
        std::vector<Point2> points;
    };
    const Case cases[] = {
        {"x largest", {-900, 5, 800}, kProjectYZ, {{8, 9}, {2, 3}, {5, 6}}},
        {"y largest", {1, -32768, 2}, kProjectZX, {{9, 7}, {3, 1}, {6, 4}}},
        {"z largest", {1, 2, -3}, kProjectXY, {{7, 8}, {1, 2}, {4, 5}}},
        {"x ties y: x wins", {5, -5, 1}, kProjectYZ, {{8, 9}, {2, 3}, {5, 6}}},
        {"y ties z: y wins", {1, 5, 5}, kProjectZX, {{9, 7}, {3, 1}, {6, 4}}},
        {"no normal", {0, 0, 0}, kProjectYZ, {{8, 9}, {2, 3}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<V_TypedArray<Point2>> out = PointArray({});
        int32_t choice = 0;
        ProjectFaceToPlane(c.normal, face, vertices, *out, choice);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(Points(*out), c.points);
    }
}

TEST(ProjectFaceToPlane, AChosenPlaneIsKeptAndPointsAppend)
{
    const std::vector<Point3> vertices = {{1, 2, 3}, {4, 5, 6}};
    Owned<V_TypedArray<Point2>> out = PointArray({{-1, -1}});
    int32_t choice = kProjectXY;  // a previous face chose it; this normal would pick x
    ProjectFaceToPlane({100, 0, 0}, std::vector<int32_t>{1, 0}, vertices, *out, choice);
    EXPECT_EQ(choice, kProjectXY);
    EXPECT_EQ(Points(*out), (std::vector<Point2>{{-1, -1}, {4, 5}, {1, 2}}));
    // Indices outside the vertex list are skipped rather than read.
    ProjectFaceToPlane({100, 0, 0}, std::vector<int32_t>{-1, 2, 1}, vertices, *out, choice);
    EXPECT_EQ(Points(*out), (std::vector<Point2>{{-1, -1}, {4, 5}, {1, 2}, {4, 5}}));
}

// ---- Coverage -------------------------------------------------------------------------

std::vector<Point2> FixedRect(double l, double t, double r, double b)
{
    return {FixedPoint(l, t), FixedPoint(r, t), FixedPoint(r, b), FixedPoint(l, b)};
}

plat::Region PixelPolygon(std::vector<plat::Point> points)
{
    return plat::Region::FromPolygon(points, plat::FillMode::Winding);
}

TEST(PolyRegion, CoverTakesAwayUntilNothingIsLeft)
{
    V_PolyRegion region;
    region.Build(*PointArray(FixedRect(0, 0, 20, 10)));
    EXPECT_EQ(region.HasUncovered(), 1);
    EXPECT_EQ(region.Outline(), region.Uncovered());

    EXPECT_EQ(region.Cover(*PointArray(FixedRect(40, 0, 50, 10))), 0);  // outside
    EXPECT_EQ(region.Uncovered(), region.Outline());

    EXPECT_EQ(region.Cover(*PointArray(FixedRect(-5, -5, 10, 15))), 1);  // the left half
    EXPECT_EQ(region.HasUncovered(), 1);
    EXPECT_FALSE(region.Uncovered().Contains({5, 5}));
    EXPECT_TRUE(region.Uncovered().Contains({15, 5}));
    EXPECT_TRUE(region.Outline().Contains({5, 5}));  // the outline stays whole

    EXPECT_EQ(region.Cover(*PointArray(FixedRect(2, 2, 8, 8))), 0);  // overlaps, takes nothing new
    EXPECT_EQ(region.Cover(*PointArray(FixedRect(0, 0, 20, 10))), 1);
    EXPECT_EQ(region.HasUncovered(), 0);
    EXPECT_EQ(region.Cover(*PointArray(FixedRect(0, 0, 20, 10))), 0);
}

TEST(PolyRegion, CoverBoundIsNeverLessThanWhatAPolygonCovers)
{
    // A bound below what a polygon really covers would call a covered face uncovered.
    const auto pixels = [](const std::vector<Point2>& points) {
        std::vector<plat::Point> out;
        for (const Point2& p : points) out.push_back({FixedRound(p.x), FixedRound(p.y)});
        return PixelPolygon(out);
    };
    const auto area = [](const plat::Region& r) {
        int64_t a = 0;
        for (const plat::Rect& rect : r.Rects()) a += int64_t{rect.Width()} * rect.Height();
        return a;
    };
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> coord(-IntToFixed(25), IntToFixed(25));
    std::uniform_int_distribution<int> corners(3, 7);
    const auto polygon = [&] {
        std::vector<Point2> points;
        const int n = corners(rng);
        for (int i = 0; i < n; ++i) points.push_back({coord(rng), coord(rng)});
        return points;
    };
    for (int i = 0; i < 300; ++i) {
        const std::vector<Point2> shape = i % 4 == 0 ? FixedRect(0, 0, 20, 10) : polygon();
        V_PolyRegion region;
        region.Build(*PointArray(shape));
        ASSERT_EQ(region.OutlineArea(), area(pixels(shape)));
        for (int j = 0; j < 8; ++j) {
            const std::vector<Point2> cover = polygon();
            const int64_t covered = area(plat::Region::Combine(pixels(cover), region.Outline(), plat::RegionOp::And));
            SCOPED_TRACE(testing::Message() << "outline " << i << " cover " << j);
            ASSERT_GE(region.CoverBound(*PointArray(cover)), covered);
            // The bound of a box around the rounded corners is the polygon's bound when the
            // box is theirs, and no less when it is wider.
            int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
            for (const Point2& p : cover) {
                left = std::min<int64_t>(left, FixedRound(p.x));
                right = std::max<int64_t>(right, FixedRound(p.x));
                top = std::min<int64_t>(top, FixedRound(p.y));
                bottom = std::max<int64_t>(bottom, FixedRound(p.y));
            }
            ASSERT_EQ(region.CoverBoundOfBox(left, top, right, bottom), region.CoverBound(*PointArray(cover)));
            ASSERT_GE(region.CoverBoundOfBox(left - 1, top, right, bottom + 2), region.CoverBound(*PointArray(cover)));
        }
    }
    // Bounds that are exact: a rectangle inside the outline, one sticking out, one outside,
    // and too few corners to cover anything.
    V_PolyRegion region;
    region.Build(*PointArray(FixedRect(0, 0, 20, 10)));
    EXPECT_EQ(region.OutlineArea(), 200);
    EXPECT_EQ(region.CoverBound(*PointArray(FixedRect(0, 0, 20, 10))), 200);
    EXPECT_EQ(region.CoverBound(*PointArray(FixedRect(2, 2, 5, 4))), 12);
    EXPECT_EQ(region.CoverBound(*PointArray(FixedRect(15, -5, 30, 15))), 50);
    EXPECT_EQ(region.CoverBound(*PointArray(FixedRect(30, 0, 40, 10))), 0);
    EXPECT_EQ(region.CoverBound(*PointArray({FixedPoint(0, 0), FixedPoint(20, 10)})), 0);
    EXPECT_EQ(region.CoverBoundOfBox(0, 0, 20, 10), 200);
    EXPECT_EQ(region.CoverBoundOfBox(2, 2, 5, 4), 12);
    EXPECT_EQ(region.CoverBoundOfBox(-100, 9, 100, 100), 20) << "the outline's last row";
    EXPECT_EQ(region.CoverBoundOfBox(20, 0, 40, 10), 0) << "the outline's far edge holds no square";
}

TEST(PolyRegion, PointsRoundHalfUpToWholeUnits)
{
    V_PolyRegion region;
    // 0.5 rounds up to 1, 10.49998 (0x7FFF fraction) down to 10, -0.5 up to 0.
    region.Build(*PointArray({{0x8000, 0x8000}, {IntToFixed(10) + 0x7FFF, 0x8000},
                              {IntToFixed(10) + 0x7FFF, IntToFixed(8) + 0x8000}, {-0x8000, IntToFixed(8)}}));
    EXPECT_EQ(region.Outline(), PixelPolygon({{1, 1}, {10, 1}, {10, 9}, {0, 8}}));
    EXPECT_EQ(region.Uncovered(), region.Outline());
}

TEST(PolyRegion, WindingFillCoversOverlappingLoops)
{
    V_PolyRegion region;
    // Two laps of one square: alternate fill would leave it empty, winding fills it.
    std::vector<Point2> twice = FixedRect(0, 0, 10, 10);
    const std::vector<Point2> again = twice;
    twice.insert(twice.end(), again.begin(), again.end());
    region.Build(*PointArray(twice));
    EXPECT_EQ(region.HasUncovered(), 1);
    EXPECT_TRUE(region.Outline().Contains({5, 5}));
}

TEST(PolyRegion, CoverMatchesTakingTheOverlapWithTheOutline)
{
    // Cover as first written: the polygon's overlap with the outline taken from the
    // uncovered part, the answer 1 only when that changed it. The region skips polygons
    // whose box misses the uncovered part and subtracts without the overlap.
    const auto pixels = [](const std::vector<Point2>& points) {
        std::vector<plat::Point> out;
        for (const Point2& p : points) out.push_back({FixedRound(p.x), FixedRound(p.y)});
        return PixelPolygon(out);
    };
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int32_t> coord(-IntToFixed(30), IntToFixed(30));
    std::uniform_int_distribution<int> corners(0, 6);
    const auto polygon = [&] {
        std::vector<Point2> points;
        const int n = corners(rng);  // fewer than three corners cover nothing
        if (n == 6) return FixedRect(-40, -40, 40, 40);  // covers everything at once
        for (int i = 0; i < n; ++i) points.push_back({coord(rng), coord(rng)});
        return points;
    };
    for (int outlineIndex = 0; outlineIndex < 150; ++outlineIndex) {
        std::vector<Point2> shape = polygon();
        // Strips that meet the outline's edge rows and columns by one unit, the last a
        // sloped one, come first: the box test must not miss them.
        std::vector<std::vector<Point2>> strips;
        if (outlineIndex % 3 == 0) {
            shape = FixedRect(0, 0, 20, 10);
            strips = {FixedRect(19, -5, 30, 15), FixedRect(-5, 9, 30, 20), FixedRect(-5, -5, 1, 15),
                      FixedRect(-5, -5, 30, 1), {FixedPoint(18, 8), FixedPoint(30, 8), FixedPoint(30, 30)}};
        }
        V_PolyRegion region;
        region.Build(*PointArray(shape));
        const plat::Region outline = pixels(shape);
        plat::Region uncovered = outline;
        ASSERT_EQ(region.Outline(), outline);
        for (int step = 0; step < 12; ++step) {
            const std::vector<Point2> cover =
                step < static_cast<int>(strips.size()) ? strips[static_cast<size_t>(step)] : polygon();
            const plat::Region overlap =
                plat::Region::Combine(pixels(cover), outline, plat::RegionOp::And);
            int32_t expected = 0;
            if (!overlap.IsEmpty()) {
                plat::Region rest = plat::Region::Combine(uncovered, overlap, plat::RegionOp::Diff);
                expected = rest == uncovered ? 0 : 1;
                uncovered = std::move(rest);
            }
            SCOPED_TRACE(testing::Message() << "outline " << outlineIndex << " step " << step);
            ASSERT_EQ(region.Cover(*PointArray(cover)), expected);
            ASSERT_EQ(region.Uncovered(), uncovered);
            ASSERT_EQ(region.HasUncovered(), uncovered.IsEmpty() ? 0 : 1);
            ASSERT_EQ(region.Outline(), outline);
        }
    }
}

// ---- Screen rectangles, colours and text ----------------------------------------------

TEST(ScreenRects, HotRectAndCorners)
{
    struct Case { plat::Rect in; int32_t x, y; plat::Rect out; };
    const Case cases[] = {
        {{0, 0, 100, 100}, 50, 50, {42, 42, 58, 58}},
        {{45, 40, 52, 70}, 50, 50, {45, 42, 52, 58}},  // sides inside stay
        {{-100, -100, 0, 0}, -10, -20, {-18, -28, -2, -12}},
    };
    for (const Case& c : cases) {
        plat::Rect r = c.in;
        MakeHotRect(r, c.x, c.y);
        EXPECT_EQ(r, c.out);
    }
    plat::Rect r;
    SetRectFromCorners(r, 10, 2, 3, 8);
    EXPECT_EQ(r, (plat::Rect{3, 2, 10, 8}));
    SetRectFromCorners(r, -1, 9, 4, -6);
    EXPECT_EQ(r, (plat::Rect{-1, -6, 4, 9}));
}

TEST(ScreenRects, ColorBrightness)
{
    EXPECT_EQ(ColorBrightness(kColorBlack), 0x2000);
    EXPECT_EQ(ColorBrightness(kColorWhite), (3 * 0xFFFF + 0x8000) >> 2);
    EXPECT_EQ(ColorBrightness(GreyColor(0x8000)), 0x8000);
    EXPECT_EQ(ColorBrightness(RGB48{0x4000, 0x2000, 0}), 0x3800);  // red counts as much as blue
}

// Ten pixels per character but one per dot, a line 12 high.
plat::Size FakeExtent(std::string_view text)
{
    int32_t width = 0;
    for (char ch : text) width += ch == '.' ? 1 : 10;
    return {width, 12};
}

TEST(FitTextWithEllipsis, ShortensUntilItFits)
{
    struct Case { const char* text; int32_t width; const char* result; };
    const Case cases[] = {
        {"Hello World", 200, "Hello World"},
        {"Hello World", 110, "Hello World"},
        {"Hello World", 109, "Hello Worl..."},
        {"Hello World", 60, "Hello..."},
        {"Hello World", 2, "..."},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64] = {};
        std::strcpy(buffer, c.text);
        EXPECT_EQ(FitTextWithEllipsis(buffer, c.width, FakeExtent), 0);
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(FitTextWithEllipsis, NeverOutgrowsTheBuffer)
{
    // "abcde..." would fit the width but not this 7-byte buffer: cut further.
    char small[7] = "abcdef";
    EXPECT_EQ(FitTextWithEllipsis(small, 55, FakeExtent), 0);
    EXPECT_STREQ(small, "abc...");

    char tiny[3] = "ab";
    EXPECT_EQ(FitTextWithEllipsis(tiny, 5, FakeExtent), 0);
    EXPECT_STREQ(tiny, "..");

    // The longest text taken, too wide: at most 252 characters are kept before "...".
    std::string longest(255, 'x');
    std::vector<char> buffer(longest.begin(), longest.end());
    buffer.push_back('\0');
    EXPECT_EQ(FitTextWithEllipsis(buffer, 2540, FakeExtent), 0);
    EXPECT_EQ(std::string(buffer.data()), std::string(251, 'x') + "...");
    EXPECT_LE(std::strlen(buffer.data()), 255u);
}

TEST(FitTextWithEllipsis, RefusesTextsOfTheWorkingSizeOrUnterminated)
{
    std::vector<char> buffer(300, 'y');
    buffer[256] = '\0';  // 256 characters
    const std::vector<char> before = buffer;
    EXPECT_EQ(FitTextWithEllipsis(buffer, 10, FakeExtent), kFitTextTooLong);
    EXPECT_EQ(buffer, before);

    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(FitTextWithEllipsis(unterminated, 10, FakeExtent), kFitTextTooLong);
    EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

TEST(CenterTextRect, CentresAndClips)
{
    struct Case { const char* text; plat::Rect rect; plat::Rect out; int32_t result; };
    const Case cases[] = {
        {"abc", {0, 0, 50, 20}, {10, 4, 40, 16}, 0},
        {"abcd", {0, 0, 45, 21}, {2, 4, 43, 17}, 0},                 // odd leftovers round down
        {"abcdefgh", {10, 10, 60, 40}, {10, 19, 60, 31}, kCenterTextTooWide},
        {"ab", {0, 0, 50, 10}, {15, 0, 35, 10}, kCenterTextTooTall},
        {"abcdefgh", {5, 5, 15, 10}, {5, 5, 15, 10}, kCenterTextTooTall},  // both: -2, unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        plat::Rect out{};
        EXPECT_EQ(CenterTextRect(c.text, c.rect, out, FakeExtent), c.result);
        EXPECT_EQ(out, c.out);
    }
}

// ---- Drawing through the current context --------------------------------------------

// A headless screen and a white 64 x 64 32-bit section made the current context, with a
// black one-pixel pen.
class PlaneGeometryDrawingTest : public SectionCanvasTest {
protected:
    bool Inked(int x, int y) const { return At(x, y) != kWhite; }
    // The inked pixels, as a set to compare with the expected outline.
    std::vector<plat::Point> InkedPixels() const
    {
        std::vector<plat::Point> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (Inked(x, y)) out.push_back({x, y});
        return out;
    }
};

// The outline of the square [l, r] x [t, b] with both corners' rows and columns inked.
std::vector<plat::Point> SquareOutline(int l, int t, int r, int b)
{
    std::vector<plat::Point> out;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            if (x == l || x == r || y == t || y == b) out.push_back({x, y});
    return out;
}

TEST_F(PlaneGeometryDrawingTest, FrameRectFromCornersReachesBothCorners)
{
    FrameRectFromCorners(30, 20, 10, 40);  // corners in any order
    EXPECT_EQ(InkedPixels(), SquareOutline(10, 20, 30, 40));
}

TEST_F(PlaneGeometryDrawingTest, MakeRotatedRectDrawsItsCornersOnlyWhenAsked)
{
    std::array<Point2, 4> corners{};
    MakeRotatedRect(corners, 40, 30, 10, 5, 0, 0, 0, kRotatedRectFree);
    EXPECT_TRUE(InkedPixels().empty());
    MakeRotatedRect(corners, 40, 30, 10, 5, 0, 0, 0, kRotatedRectFree, OutlineDraw::Yes);
    EXPECT_EQ(InkedPixels(), SquareOutline(10, 5, 40, 30));
    // A turned one: every corner is inked (the closed outline passes through each).
    for (int i = 0; i < kSize * kSize; ++i) pixels[i] = kWhite;
    MakeRotatedRect(corners, 40, 30, 20, 10, 0, 0, DoubleToFixed(0.3), kRotatedRectNoOffsetY, OutlineDraw::Yes);
    for (const Point2& c : corners) EXPECT_TRUE(Inked(c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(PlaneGeometryDrawingTest, TextRoutinesMeasureOnTheCurrentContext)
{
    plat::Size size{};
    ASSERT_TRUE(plat::GetTextExtentPoint32(dc, "Hello World", 11, &size));
    ASSERT_GT(size.width, 0);
    EXPECT_EQ(CurrentTextExtent("Hello World"), size);

    char text[32] = "Hello World";
    EXPECT_EQ(FitTextWithEllipsis(text, size.width - 1), 0);
    const std::string fitted(text);
    ASSERT_GE(fitted.size(), 3u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_EQ(std::string("Hello World").rfind(fitted.substr(0, fitted.size() - 3), 0), 0u);
    EXPECT_LE(CurrentTextExtent(fitted).width, size.width - 1);
    // One character more would not have fitted.
    const std::string longer = std::string("Hello World").substr(0, fitted.size() - 2) + "...";
    EXPECT_GT(CurrentTextExtent(longer).width, size.width - 1);

    plat::Rect out{};
    const plat::Rect rect{0, 0, size.width + 10, size.height + 7};
    EXPECT_EQ(CenterTextRect("Hello World", rect, out), 0);
    EXPECT_EQ(out, (plat::Rect{5, 3, size.width + 5, size.height + 4}));

    // Without a context nothing is measured: every text fits.
    SetCurrentDC(nullptr);
    EXPECT_EQ(CurrentTextExtent("Hello World"), (plat::Size{0, 0}));
    char untouched[32] = "Hello World";
    EXPECT_EQ(FitTextWithEllipsis(untouched, 1), 0);
    EXPECT_STREQ(untouched, "Hello World");
}

}  // namespace
