// Shared set-up of the raster tests: the pipeline's scratch lists, a software-mode pane
// offscreen behind fake routine pairs, random convex polygons, and exact (double) clipping
// to compare the fixed-point results with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/raster_hooks.h"
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "tests/framework/offscreen_test_support.h"

namespace raster_test {

// The pipeline's lists for one test, with no platform behind them (GDI-mode regions).
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { InitPolygonPipeline(); }
    void TearDown() override { ExitPolygonPipeline(); }
};

// What the fake routine pair saw.
struct FillCall {
    bool inRegion = false;
    V_Offscreen* target = nullptr;
    std::vector<Point2> points;
    const RGB48* fill = nullptr;
    const RGB48* outline = nullptr;
    V_ClipRegion* region = nullptr;
    int32_t flags = 0;
    int32_t pattern = 0;
};
inline std::vector<FillCall> gFillCalls;

inline int32_t FakeFillInRegion(V_Offscreen* target, V_Array* points, const RGB48* fill, const RGB48* outline,
                                V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    const auto span = PointsOf(points);
    gFillCalls.push_back({true, target, {span.begin(), span.end()}, fill, outline, region, flags, pattern});
    return 7;
}
inline int32_t FakeFill(V_Offscreen* target, V_Array* points, const RGB48* fill, const RGB48* outline, int32_t flags,
                        int32_t pattern)
{
    const auto span = PointsOf(points);
    gFillCalls.push_back({false, target, {span.begin(), span.end()}, fill, outline, nullptr, flags, pattern});
    return 9;
}

// A 32-bit headless screen whose pane offscreen the (fake) span routines can draw, with
// Flash Graphics on: regions made now are software-mode regions.
class SoftwareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        RegisterRasterRoutines(RasterFormat::Bits32, {&FakeFillInRegion, &FakeFill});
        auto* o = NewObject<V_Offscreen>();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 200, 100}, -1, nullptr), 0);
        gPaneOffscreen = o;
        ASSERT_EQ(o->HasDirectAccess(), 1);
        gFlashGraphics = 1;
        gFillCalls.clear();
        InitPolygonPipeline();
    }
    void TearDown() override
    {
        ExitPolygonPipeline();
        gFlashGraphics = 0;
        RegisterRasterRoutines(RasterFormat::Bits32, {});
        gFillPolygon = nullptr;
        gFillPolygonInRegion = nullptr;
        offscreen_test::StopScreen();
        gFillCalls.clear();
    }
};

// Owns a region for a test's scope.
struct RegionOwner {
    V_ClipRegion* p = nullptr;
    explicit RegionOwner(V_ClipRegion* r = nullptr) : p(r) {}
    ~RegionOwner()
    {
        if (p != nullptr)
            p->Delete();
    }
    RegionOwner(const RegionOwner&) = delete;
    RegionOwner& operator=(const RegionOwner&) = delete;
    V_ClipRegion* operator->() const { return p; }
    V_ClipRegion* get() const { return p; }
    V_ClipRegion* release()
    {
        V_ClipRegion* q = p;
        p = nullptr;
        return q;
    }
};

// An unbounded region made by Init (its mode follows the globals).
inline V_ClipRegion* NewUnbounded()
{
    auto* r = NewObject<V_ClipRegion>();
    r->Init();
    return r;
}

inline std::vector<V_ClipRow> RowsOf(const V_ClipRegion& r)
{
    std::vector<V_ClipRow> rows;
    for (int32_t i = 0; i < r.Count(); ++i)
        rows.push_back(r.Item(i));
    return rows;
}

// ---- Geometry in doubles ---------------------------------------------------------------------

struct DPoint {
    double x = 0, y = 0;
};

inline double Cross(DPoint o, DPoint a, DPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The convex hull of integer points, clockwise on the screen (y down), no collinear points.
inline std::vector<Point2> ConvexHull(std::vector<Point2> pts)
{
    std::sort(pts.begin(), pts.end(), [](Point2 a, Point2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    auto cross = [](Point2 o, Point2 a, Point2 b) {
        return static_cast<int64_t>(a.x - o.x) * (b.y - o.y) - static_cast<int64_t>(a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point2> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    double area = 0;
    for (size_t i = 0; i < hull.size(); ++i) {
        const Point2 a = hull[i], b = hull[(i + 1) % hull.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    // Clockwise on a y-down screen means a positive shoelace sum.
    if (area < 0)
        std::reverse(hull.begin(), hull.end());
    return hull;
}

// A random convex polygon of 3 to maxCount vertices within the box.
inline std::vector<Point2> RandomConvex(std::mt19937& rng, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                                        int32_t maxCount = 12)
{
    std::uniform_int_distribution<int32_t> countDist(3, maxCount);
    for (;;) {
        std::uniform_real_distribution<double> cxDist(minX, maxX), cyDist(minY, maxY);
        const double cx = cxDist(rng), cy = cyDist(rng);
        std::uniform_real_distribution<double> rDist(5.0, std::max(6.0, (maxX - minX) / 2.0));
        const double rx = rDist(rng), ry = rDist(rng);
        const int32_t n = countDist(rng);
        std::uniform_real_distribution<double> aDist(0, 2 * M_PI);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles)
            a = aDist(rng);
        std::vector<Point2> pts;
        for (double a : angles) {
            const double x = std::clamp(cx + rx * std::cos(a), double(minX), double(maxX));
            const double y = std::clamp(cy + ry * std::sin(a), double(minY), double(maxY));
            pts.push_back({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
        }
        auto hull = ConvexHull(pts);
        if (hull.size() >= 3)
            return hull;
    }
}

inline std::vector<DPoint> ToDouble(const std::vector<Point2>& pts, double scale = 1.0)
{
    std::vector<DPoint> out;
    for (const Point2& p : pts)
        out.push_back({p.x / scale, p.y / scale});
    return out;
}

// Sutherland-Hodgman in doubles: `subject` clipped to the convex, screen-clockwise `clip`.
inline std::vector<DPoint> ClipExact(std::vector<DPoint> subject, const std::vector<DPoint>& clip)
{
    for (size_t e = 0; e < clip.size() && !subject.empty(); ++e) {
        const DPoint a = clip[(e + clip.size() - 1) % clip.size()], b = clip[e];
        // Inside of a screen-clockwise polygon: cross(a, b, p) >= 0 with y down.
        auto side = [&](DPoint p) { return Cross(a, b, p); };
        std::vector<DPoint> out;
        for (size_t i = 0; i < subject.size(); ++i) {
            const DPoint p = subject[i], q = subject[(i + 1) % subject.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                out.push_back(p);
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        subject = out;
    }
    return subject;
}

inline double Area(const std::vector<DPoint>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const DPoint u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

inline double SegmentDistance(DPoint p, DPoint a, DPoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance from p to the closed outline.
inline double OutlineDistance(DPoint p, const std::vector<DPoint>& poly)
{
    double best = 1e300;
    for (size_t i = 0; i < poly.size(); ++i)
        best = std::min(best, SegmentDistance(p, poly[i], poly[(i + 1) % poly.size()]));
    return best;
}

// The largest distance from a vertex of either polygon to the other's outline.
inline double OutlineMismatch(const std::vector<DPoint>& a, const std::vector<DPoint>& b)
{
    double worst = 0;
    for (const DPoint& p : a)
        worst = std::max(worst, OutlineDistance(p, b));
    for (const DPoint& p : b)
        worst = std::max(worst, OutlineDistance(p, a));
    return worst;
}

// The convex, screen-clockwise polygon shrunk by `d` on every side (empty when it is
// narrower than 2 d somewhere across). Edges shorter than a thousandth of a pixel are
// left out: rounding turns them any way.
inline std::vector<DPoint> Eroded(const std::vector<DPoint>& poly, double d)
{
    std::vector<DPoint> out = poly;
    for (size_t e = 0; e < poly.size() && !out.empty(); ++e) {
        const DPoint a = poly[e], b = poly[(e + 1) % poly.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1e-3)
            continue;
        auto inside = [&](DPoint p) { return Cross(a, b, p) / len - d; };  // >= 0 keeps
        std::vector<DPoint> next;
        for (size_t i = 0; i < out.size(); ++i) {
            const DPoint p = out[i], q = out[(i + 1) % out.size()];
            const double sp = inside(p), sq = inside(q);
            if (sp >= 0)
                next.push_back(p);
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                next.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
            }
        }
        out = next;
    }
    return out;
}

// How far p lies outside the convex, screen-clockwise polygon (0 inside or on it). Edges
// shorter than a thousandth of a pixel are left out: rounding turns them any way.
inline double DistanceOutside(DPoint p, const std::vector<DPoint>& poly)
{
    for (size_t i = 0; i < poly.size(); ++i) {
        const DPoint a = poly[i], b = poly[(i + 1) % poly.size()];
        if (std::hypot(b.x - a.x, b.y - a.y) >= 1e-3 && Cross(a, b, p) < 0)
            return OutlineDistance(p, poly);
    }
    return 0;
}

// A clip result against the exact one, as point sets: each, shrunk by `tolerance`, lies
// within the other. Returns the largest distance by which either fails (0 when both
// hold). Unlike OutlineMismatch this is not thrown by slivers: 16.16 clips place each
// vertex made on a clip edge with a 16-bit parameter, which moves the edges of the result
// by a hundredth of a pixel or so, and where the result tapers to a tip a fraction of a
// pixel wide that moves the tip pixels along it, out or in.
inline double ClipSetMismatch(const std::vector<DPoint>& got, const std::vector<DPoint>& exact, double tolerance)
{
    double worst = 0;
    for (const DPoint& p : Eroded(got, tolerance))
        worst = std::max(worst, DistanceOutside(p, exact));
    for (const DPoint& p : Eroded(exact, tolerance))
        worst = std::max(worst, DistanceOutside(p, got));
    return worst;
}

}  // namespace raster_test
