// Regions against brute-force pixel sets: polygon coverage by an exact point-in-polygon
// count, and every combine operation pixel by pixel.
#include "plat/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace plat {
namespace {

// Exact test of the pixel rule: (px, py) is inside when a ray to the left crossing count
// (crossings at or left of px, edges half-open in y) is odd, or its winding sum nonzero.
bool PointInside(const std::vector<Point>& pts, int32_t px, int32_t py, FillMode mode)
{
    // Two tallies over the same crossings: count serves the alternate mode by its parity, wind the
    // winding mode by its signed sum.
    int32_t count = 0;
    int32_t wind = 0;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Point a = pts[i];
        Point b = pts[(i + 1) % n];
        if (a.y == b.y) continue;
        // The direction has to be read before the swap below, after which every edge runs
        // downwards and the sign would be lost.
        const int32_t dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        // The end row is left out, so a corner shared by two descending edges counts once: for
        // (0,0)-(0,5) and (0,5)-(0,9), row 5 belongs to the second only.
        if (py < a.y || py >= b.y) continue;
        // crossing x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y); is it <= px?
        // 128 bits: some outlines reach the ends of the 32-bit range.
        const __int128 dy = int64_t{b.y} - a.y, dx = int64_t{b.x} - a.x;
        // Both sides are multiplied by dy, which is positive after the swap, so nothing is
        // rounded. For (0,0)-(10,4) on row 1 the crossing is 2.5 and lhs is 10: px 2 gives 8 and
        // lies left of it, px 3 gives 12 and counts.
        const __int128 lhs = __int128{a.x} * dy + __int128{int64_t{py} - a.y} * dx;
        if (lhs <= __int128{px} * dy) {
            ++count;
            wind += dir;
        }
    }
    return mode == FillMode::Alternate ? (count & 1) != 0 : wind != 0;
}

// Checks the order and shape of the rectangles: bands from top to bottom, and within a band
// rectangles of one height from left to right. It does not check that equal neighbouring bands
// were merged; the tests that compare rectangles do. A failed ASSERT leaves only this helper, so
// the caller still goes on to its own checks.
void ExpectCanonical(const Region& r)
{
    const auto rects = r.Rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        ASSERT_FALSE(rects[i].IsEmpty());
        if (i == 0) continue;
        const Rect& p = rects[i - 1];
        const Rect& c = rects[i];
        if (p.top == c.top) {
            ASSERT_EQ(p.bottom, c.bottom);
            ASSERT_LT(p.right, c.left) << "touching or overlapping rectangles in a band";
        } else {
            // Bands may touch, as those of an L shape do where the width changes; they must only
            // not overlap.
            ASSERT_LE(p.bottom, c.top) << "bands overlap";
        }
    }
}

// Corners may coincide and edges may cross. The braces draw x before y, so a seed leads to a fixed
// order of draws.
std::vector<Point> RandomPolygon(std::mt19937& rng, int n, int lo, int hi)
{
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({d(rng), d(rng)});
    return pts;
}

// The scanned square. Shapes are drawn within 0 to 40 and shifted by at most 2, so a margin of
// empty pixels remains on every side and stray coverage just outside a shape shows up.
constexpr int kLo = -4, kHi = 44;

TEST(Region, RectangleCoversHalfOpenArea)
{
    // Columns 2 to 6 and rows 3 to 8 are covered; the right and bottom edges are not.
    const Region r = Region::FromRect({2, 3, 7, 9});
    EXPECT_TRUE(r.Contains({2, 3}));
    EXPECT_TRUE(r.Contains({6, 8}));
    EXPECT_FALSE(r.Contains({7, 8}));
    EXPECT_FALSE(r.Contains({6, 9}));
    EXPECT_TRUE(Region::FromRect({5, 5, 5, 9}).IsEmpty());
    EXPECT_EQ(r.Bounds(), (Rect{2, 3, 7, 9}));
    // A rectangle given as a polygon covers the same pixels, in either direction.
    const Point cw[] = {{2, 3}, {7, 3}, {7, 9}, {2, 9}};
    // Running the other way round flips the sign of the winding sum, which is still nonzero
    // inside.
    const Point ccw[] = {{2, 3}, {2, 9}, {7, 9}, {7, 3}};
    for (FillMode m : {FillMode::Alternate, FillMode::Winding}) {
        EXPECT_EQ(Region::FromPolygon(cw, m), r);
        EXPECT_EQ(Region::FromPolygon(ccw, m), r);
    }
}

TEST(Region, RandomPolygonsMatchPointInPolygon)
{
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 300; ++iter) {
        // 3 to 11 corners, enough for outlines that cross themselves and make the two fill modes
        // differ.
        const auto pts = RandomPolygon(rng, 3 + iter % 9, 0, 40);
        for (FillMode m : {FillMode::Alternate, FillMode::Winding}) {
            SCOPED_TRACE(::testing::Message() << "iter " << iter << " mode " << int(m));
            const Region r = Region::FromPolygon(pts, m);
            ExpectCanonical(r);
            for (int y = kLo; y < kHi; ++y)
                for (int x = kLo; x < kHi; ++x)
                    ASSERT_EQ(r.Contains({x, y}), PointInside(pts, x, y, m)) << x << "," << y;
        }
    }
}

TEST(Region, SelfIntersectingStarDiffersByFillMode)
{
    // A five-pointed star: the centre is covered twice, so alternate leaves it empty.
    const Point star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    const Region alt = Region::FromPolygon(star, FillMode::Alternate);
    const Region wind = Region::FromPolygon(star, FillMode::Winding);
    // On row 20 two edges cross left of this pixel, at x = 8 and about 13.7, both running upwards:
    // a count of 2 is even, a winding sum of -2 is nonzero.
    EXPECT_FALSE(alt.Contains({20, 20}));
    EXPECT_TRUE(wind.Contains({20, 20}));
    // In the top arm only the edge at about 18.1 lies to the left, so the count is 1.
    EXPECT_TRUE(alt.Contains({20, 6}));
}

// Every third index gives a union of four rectangles, the others a polygon of 4, 5, 7 or 8
// corners, filled by winding for odd indices and alternate for even ones.
Region RandomShape(std::mt19937& rng, int i)
{
    if (i % 3 == 0) {
        std::uniform_int_distribution<int> d(0, 40);
        Region r;
        for (int k = 0; k < 4; ++k) {
            // Two draws per axis are ordered by min and max below; equal draws make an empty
            // rectangle, which must add nothing to the union.
            int a = d(rng), b = d(rng), c = d(rng), e = d(rng);
            r = Region::Combine(r, Region::FromRect({std::min(a, b), std::min(c, e),
                                                     std::max(a, b), std::max(c, e)}),
                                RegionOp::Or);
        }
        return r;
    }
    return Region::FromPolygon(RandomPolygon(rng, 3 + i % 6, 0, 40),
                               i % 2 ? FillMode::Winding : FillMode::Alternate);
}

TEST(Region, CombineMatchesPixelSets)
{
    std::mt19937 rng(99);
    // Each operation is paired with the rule for one pixel, given whether it lies in a and whether
    // it lies in b.
    const struct { RegionOp op; bool (*keep)(bool, bool); } ops[] = {
        {RegionOp::And, [](bool a, bool b) { return a && b; }},
        {RegionOp::Or, [](bool a, bool b) { return a || b; }},
        {RegionOp::Xor, [](bool a, bool b) { return a != b; }},
        {RegionOp::Diff, [](bool a, bool b) { return a && !b; }},
        {RegionOp::Copy, [](bool a, bool) { return a; }},
    };
    for (int iter = 0; iter < 200; ++iter) {
        const Region a = RandomShape(rng, iter);
        // The next index makes b differ in kind from a whenever a is made of rectangles. The shift
        // of -2 to 2 across and -1 to 1 down keeps b inside the scanned square.
        const Region b = RandomShape(rng, iter + 1).Offsetted(iter % 5 - 2, iter % 3 - 1);
        for (const auto& o : ops) {
            SCOPED_TRACE(::testing::Message() << "iter " << iter << " op " << int(o.op));
            const Region c = Region::Combine(a, b, o.op);
            ExpectCanonical(c);
            // Grown by one pixel at a time from an empty rectangle. This relies on United ignoring
            // an empty operand, or the origin would be drawn into the bounds.
            Rect bounds{};
            for (int y = kLo; y < kHi; ++y)
                for (int x = kLo; x < kHi; ++x) {
                    const bool want = o.keep(a.Contains({x, y}), b.Contains({x, y}));
                    ASSERT_EQ(c.Contains({x, y}), want) << x << "," << y;
                    if (want) bounds = bounds.United({x, y, x + 1, y + 1});
                    // A rectangle of one pixel meets the region exactly when the region contains
                    // that pixel, so both queries must agree.
                    ASSERT_EQ(c.IntersectsRect({x, y, x + 1, y + 1}), want);
                }
            EXPECT_EQ(c.Bounds(), bounds);
            EXPECT_EQ(c.IsEmpty(), bounds.IsEmpty());
        }
    }
}

TEST(Region, EqualityIsByPixelsWhateverTheConstruction)
{
    // The same L shape built two ways must compare equal (canonical bands).
    const Region a = Region::Combine(Region::FromRect({0, 0, 10, 5}),
                                     Region::FromRect({0, 5, 4, 10}), RegionOp::Or);
    // The corner at (4, 5) is the inner one; the bands are 0 to 10 across for rows 0 to 4 and 0 to
    // 4 across for rows 5 to 9.
    const Point l[] = {{0, 0}, {10, 0}, {10, 5}, {4, 5}, {4, 10}, {0, 10}};
    EXPECT_EQ(a, Region::FromPolygon(l, FillMode::Alternate));
    // Splitting and rejoining a rectangle merges the bands back.
    const Region whole = Region::FromRect({0, 0, 8, 8});
    // Leaves rows 0 to 3, so the union below joins two bands of equal width that touch at y = 4.
    const Region top = Region::Combine(whole, Region::FromRect({0, 4, 8, 8}), RegionOp::Diff);
    const Region rejoined =
        Region::Combine(top, Region::FromRect({0, 4, 8, 8}), RegionOp::Or);
    EXPECT_EQ(rejoined, whole);
    // Equality alone would not show how many bands are stored; a single rectangle proves that they
    // were merged.
    EXPECT_EQ(rejoined.Rects().size(), 1u);
    EXPECT_TRUE(Region::Combine(whole, whole, RegionOp::Xor).IsEmpty());
    EXPECT_FALSE(a == whole);
}

TEST(Region, OffsetMovesEveryPixel)
{
    const Point tri[] = {{0, 0}, {20, 3}, {5, 17}};
    const Region r = Region::FromPolygon(tri, FillMode::Alternate);
    const Region m = r.Offsetted(-7, 11);
    // The window reaches past the triangle on all sides, so pixels that must stay empty are
    // compared too.
    for (int y = -5; y < 30; ++y)
        for (int x = -10; x < 30; ++x)
            ASSERT_EQ(r.Contains({x, y}), m.Contains({x - 7, y + 11}));
    // The form that moves a region in place must agree with the one that returns a moved region,
    // and r itself must be unchanged for this copy to start from.
    Region n = r;
    n.OffsetBy(-7, 11);
    EXPECT_EQ(n, m);
}

TEST(Region, PolygonsReachingTheEndsOfTheRangeStayExact)
{
    // Flat triangles whose far corners lie at the ends of the 32-bit range: the crossings
    // near the origin must be exact although the coordinates do not fit the fast path.
    const std::vector<std::vector<Point>> cases = {
        {{INT32_MIN, 0}, {INT32_MAX, 12}, {0, 12}},
        {{INT32_MAX, -3}, {-7, 9}, {INT32_MIN, 5}},
    };
    for (const auto& poly : cases)
        for (FillMode m : {FillMode::Alternate, FillMode::Winding}) {
            // Cutting the region to the scanned window keeps the comparison to 1600 pixels a case
            // and mode, though the outline is about 2^32 pixels wide.
            const Region r = Region::Combine(Region::FromPolygon(poly, m), Region::FromRect({-40, -5, 40, 15}),
                                             RegionOp::And);
            for (int y = -5; y < 15; ++y)
                for (int x = -40; x < 40; ++x) ASSERT_EQ(r.Contains({x, y}), PointInside(poly, x, y, m)) << x << "," << y;
        }
}

// The rectangles of a polygon region made the plain way: every row on its own, crossings
// by exact division, equal neighbouring rows merged into bands. FromPolygon jumps over rows
// and steps its crossings, and must give the very same rectangles.
std::vector<Rect> RowByRowRects(const std::vector<Point>& pts, FillMode mode)
{
    // x is the crossing rounded up, which is the first pixel column at or right of the edge; dir
    // is 1 for an edge running down and -1 for one running up.
    struct Cross {
        int64_t x;
        int32_t dir;
    };
    // With no points the range stays inverted and the row loop never runs.
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Point& p : pts) {
        top = std::min<int64_t>(top, p.y);
        bottom = std::max<int64_t>(bottom, p.y);
    }
    std::vector<Rect> rects;
    // The spans of the last row that was not empty. Together with lastBottom and lastStart, the
    // index of its band's first rectangle, they tell whether the next row can extend that band.
    std::vector<std::pair<int32_t, int32_t>> last;
    int32_t lastBottom = INT32_MIN;
    size_t lastStart = 0;
    for (int64_t y = top; y < bottom; ++y) {
        std::vector<Cross> xs;
        // Fewer than three points yield no crossings, hence no rectangles.
        for (size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
            Point a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y == b.y) continue;
            const int32_t dir = a.y < b.y ? 1 : -1;
            if (a.y > b.y) std::swap(a, b);
            if (y < a.y || y >= b.y) continue;
            // ceil(a.x + (y - a.y) * dx / dy)
            const __int128 dy = int64_t{b.y} - a.y;
            const __int128 num = __int128{a.x} * dy + __int128{y - a.y} * (int64_t{b.x} - a.x);
            // Division truncates towards zero, which already rounds a negative quotient up: -7 / 2
            // gives -3. A positive one with a remainder needs the step below: 7 / 2 gives 3 and
            // becomes 4.
            __int128 q = num / dy;
            if (num % dy != 0 && num > 0) ++q;
            xs.push_back({static_cast<int64_t>(q), dir});
        }
        std::stable_sort(xs.begin(), xs.end(), [](const Cross& l, const Cross& r) { return l.x < r.x; });
        std::vector<std::pair<int32_t, int32_t>> row;
        // Takes spans from left to right, drops those without width and joins one that touches the
        // span before it: 0 to 5 and then 5 to 8 become 0 to 8. Without the joining, a band would
        // hold touching rectangles.
        const auto add = [&row](int64_t x0, int64_t x1) {
            if (x0 >= x1) return;
            if (!row.empty() && row.back().second >= x0) row.back().second = static_cast<int32_t>(x1);
            else row.emplace_back(static_cast<int32_t>(x0), static_cast<int32_t>(x1));
        };
        if (mode == FillMode::Alternate) {
            // A closed outline crosses a row an even number of times, so the crossings pair up
            // without one left over.
            for (size_t i = 0; i + 1 < xs.size(); i += 2) add(xs[i].x, xs[i + 1].x);
        } else {
            // A span lasts from the sum leaving zero until it returns there. Crossings at 0, 2, 6
            // and 9 with directions 1, 1, -1, -1 give one span 0 to 9, where alternate gives 0 to
            // 2 and 6 to 9.
            int32_t wind = 0;
            int64_t start = 0;
            for (const Cross& c : xs) {
                const int32_t before = wind;
                wind += c.dir;
                if (before == 0 && wind != 0) start = c.x;
                else if (before != 0 && wind == 0) add(start, c.x);
            }
        }
        // Skipping leaves lastBottom behind, so an equal row after a gap starts a new band instead
        // of stretching the old one over the gap.
        if (row.empty()) continue;
        const auto y32 = static_cast<int32_t>(y);
        // Equal spans directly below extend the whole band, all its rectangles together. A
        // rectangle over rows 3 to 8 is added at row 3 and grows to a bottom of 9.
        if (row == last && lastBottom == y32) {
            for (size_t i = lastStart; i < rects.size(); ++i) rects[i].bottom = y32 + 1;
        } else {
            lastStart = rects.size();
            for (const auto& s : row) rects.push_back({s.first, y32, s.second, y32 + 1});
            last = row;
        }
        lastBottom = y32 + 1;
    }
    return rects;
}

TEST(Region, PolygonRectanglesMatchTheRowByRowBuild)
{
    constexpr int32_t kMin = INT16_MIN, kMax = INT16_MAX;
    const std::vector<std::pair<const char*, std::vector<Point>>> cases = {
        {"upright rectangle", {{-3, 2}, {9, 2}, {9, 40}, {-3, 40}}},
        {"convex quad", {{0, 0}, {17, 3}, {21, 29}, {-5, 18}}},
        {"thin sliver", {{0, 0}, {1, 100}, {2, 0}}},
        {"concave L", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 20}, {0, 20}}},
        {"comb", {{0, 0}, {2, 0}, {2, 10}, {4, 10}, {4, 0}, {6, 0}, {6, 10}, {8, 10}, {8, 0}, {10, 0},
                  {10, 12}, {0, 12}}},
        {"upright with a sloped notch", {{0, 0}, {20, 0}, {20, 30}, {12, 30}, {10, 22}, {8, 30}, {0, 30}}},
        {"two squares touching at a corner", {{0, 0}, {5, 0}, {5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}, {0, 5}}},
        {"outline through itself", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"bow tie", {{0, 0}, {20, 20}, {20, 0}, {0, 20}}},
        {"star", {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}}},
        {"repeated points", {{3, 3}, {3, 3}, {12, 3}, {12, 3}, {12, 9}, {3, 9}, {3, 9}}},
        {"collinear", {{0, 0}, {5, 5}, {10, 10}}},
        {"zero height", {{0, 4}, {8, 4}, {3, 4}}},
        {"whole 16-bit square", {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}},
        {"16-bit diamond", {{0, kMin}, {kMax, 0}, {0, kMax}, {kMin, 0}}},
        {"16-bit sliver", {{kMin, kMin}, {kMax, kMax}, {kMax - 1, kMax}}},
        {"past the 16-bit range", {{kMin - 500, -7}, {kMax + 900, 11}, {3, kMax + 2}}},
    };
    for (const auto& [name, pts] : cases)
        for (FillMode m : {FillMode::Alternate, FillMode::Winding}) {
            SCOPED_TRACE(::testing::Message() << name << " mode " << int(m));
            const Region r = Region::FromPolygon(pts, m);
            ExpectCanonical(r);
            const std::vector<Rect> got(r.Rects().begin(), r.Rects().end());
            // Comparing rectangles is stricter than comparing pixels: a band left split would
            // cover the same pixels and still fail here.
            ASSERT_EQ(got, RowByRowRects(pts, m));
        }
    // Outlines mixing upright and sloped edges in every order, many with shared rows.
    std::mt19937 rng(77);
    // Both ends are included, so a step may be 0 and repeat a point, and pick chooses evenly among
    // three kinds of edge.
    std::uniform_int_distribution<int> step(-12, 12), pick(0, 2);
    for (int iter = 0; iter < 400; ++iter) {
        // The walk adds 3 to 12 points to the origin; the closing edge back to the origin may have
        // any slope.
        std::vector<Point> pts{{0, 0}};
        for (int k = 0; k < 3 + iter % 10; ++k) {
            Point p = pts.back();
            switch (pick(rng)) {
            case 0: p.x += step(rng); break;   // flat
            case 1: p.y += step(rng); break;   // upright
            default: p.x += step(rng), p.y += step(rng); break;
            }
            pts.push_back(p);
        }
        for (FillMode m : {FillMode::Alternate, FillMode::Winding}) {
            SCOPED_TRACE(::testing::Message() << "iter " << iter << " mode " << int(m));
            const Region r = Region::FromPolygon(pts, m);
            const std::vector<Rect> got(r.Rects().begin(), r.Rects().end());
            ASSERT_EQ(got, RowByRowRects(pts, m));
        }
    }
}

TEST(Region, DegeneratePolygonsAreEmpty)
{
    const Point line[] = {{0, 0}, {10, 10}};
    const Point flat[] = {{0, 5}, {10, 5}, {20, 5}};
    // Goes out and back along one line twice: on each row all four crossings share one x and their
    // directions cancel, leaving no width to fill.
    const Point back[] = {{0, 0}, {10, 10}, {0, 0}, {10, 10}};
    EXPECT_TRUE(Region::FromPolygon(line, FillMode::Winding).IsEmpty());
    EXPECT_TRUE(Region::FromPolygon(flat, FillMode::Alternate).IsEmpty());
    EXPECT_TRUE(Region::FromPolygon(back, FillMode::Winding).IsEmpty());
    EXPECT_TRUE(Region::FromPolygon({}, FillMode::Winding).IsEmpty());
}

}  // namespace
}  // namespace plat
