// Fixed-point clipping: edge equations, polygon clips against double-precision clipping,
// segment clips and the integer view clip.
#include "raster/polygon_clip.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/global_memory.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Converts pixels to 16.16, cutting any fraction toward zero: F(0.2) is 13107, not 13107.2.
// Quarter-pixel values such as F(99.75) convert without loss, so the tables below can compare them
// for equality.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

// Brings 16.16 points into the double-precision helpers. Dividing a 32-bit value by 65536 is exact
// in a double, so a mismatch measured later comes from the clipper and not from this conversion.
std::vector<DPoint> FixedToDouble(const Point2* p, int32_t n)
{
    std::vector<DPoint> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back({p[i].x / 65536.0, p[i].y / 65536.0});
    return out;
}

}  // namespace

// Pins how the coefficients are scaled and how c follows from the edge's start. For the 100 pixel
// edge the difference is 6553600, 23 bits long; shifting right by 7 leaves 51200 (0xC800), whose
// top bit is bit 15. For the vertical edge c cancels a times x at x = 3, so points of the edge
// give zero.
TEST(EdgeEquationTest, CasesTable)
{
    struct Case {
        const char* name;
        Fixed x0, y0, x1, y1;
        Fixed a, b, c;
    };
    const Case cases[] = {
        {"horizontal 100 px: b brought to bit 15", 0, 0, F(100), 0, 0, -(6553600 >> 7), 0},
        {"vertical 1 px: shifted left to bit 15", F(3), F(2), F(3), F(3), 0x8000, 0, -gFixedMul(F(3), 0x8000)},
        {"zero length stays zero", F(5), F(5), F(5), F(5), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_EdgeEquation e;
        MakeEdgeEquation(c.x0, c.y0, c.x1, c.y1, e);
        EXPECT_EQ(e.a, c.a);
        EXPECT_EQ(e.b, c.b);
        EXPECT_EQ(e.c, c.c);
    }
    // The larger magnitude always ends with its top bit at bit 15.
    std::mt19937 rng(5);
    // With ends within 2000 pixels of zero, a difference reaches at most 4000 * 65536 = 262144000,
    // so it still fits in a signed 32-bit value.
    std::uniform_int_distribution<int32_t> coord(F(-2000), F(2000));
    for (int i = 0; i < 1000; ++i) {
        V_EdgeEquation e;
        const Fixed x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        MakeEdgeEquation(x0, y0, x1, y1, e);
        const uint32_t larger = static_cast<uint32_t>(std::max(std::abs(e.a), std::abs(e.b)));
        // An edge without length keeps all coefficients at zero, as the table shows, so there is
        // no top bit to look for. A bit length of 16 means the larger coefficient lies between
        // 0x8000 and 0xFFFF.
        if (x0 != x1 || y0 != y1) {
            EXPECT_EQ(BitLength(larger), 16) << i;
        }
    }
}

TEST(ClassifyTest, HorizontalAndVerticalFormsAgreeWithTheGeneralOne)
{
    // Clockwise square on the screen: top edge (0,0)->(10,0), right edge (10,0)->(10,10).
    V_EdgeEquation top, right;
    MakeEdgeEquation(0, 0, F(10), 0, top);
    MakeEdgeEquation(F(10), 0, F(10), F(10), right);
    // Between them the probes reach inside, outside and on-edge for both edges: (5,-1) is beyond
    // the top and (5,0) on it, (11,5) is beyond the right side and (10,3) on it, and (5,5) is
    // inside both.
    const Point2 probes[] = {{F(5), F(5)}, {F(5), F(-1)}, {F(5), 0}, {F(11), F(5)}, {F(10), F(3)}};
    for (const Point2& p : probes) {
        ClipDistance dg = 0, ds = 0;
        // The selection is state outside the edge, and the loop switches between two edges, so
        // each one is selected again just before its special classifier runs. Only the returned
        // codes are compared; the distances dg and ds are not.
        SelectClipEdge(top, {0, 0});
        EXPECT_EQ(ClassifyEdge(p.x, p.y, top, dg), ClassifyHorizontal(p.x, p.y, top, ds));
        SelectClipEdge(right, {F(10), 0});
        EXPECT_EQ(ClassifyEdge(p.x, p.y, right, dg), ClassifyVertical(p.x, p.y, right, ds));
    }
    // Agreement alone would also hold if both forms had their sides swapped. These checks fix the
    // meaning: for an edge running left to right, larger y is inside and smaller y is outside.
    ClipDistance d = 0;
    SelectClipEdge(top, {0, 0});
    EXPECT_EQ(ClassifyHorizontal(F(5), F(5), top, d), kClipInside);
    EXPECT_EQ(ClassifyHorizontal(F(5), 0, top, d), kClipOnEdge);
    EXPECT_EQ(ClassifyHorizontal(F(5), F(-1), top, d), kClipOutside);
}

TEST(IntersectTest, HorizontalAndVerticalEdgesGiveExactCoordinates)
{
    V_EdgeEquation top;
    MakeEdgeEquation(0, F(2), F(10), F(2), top);
    // Selecting the edge sets gClassifyEdgeFn, which then yields the two distances that the
    // intersection needs. The order is therefore select, classify both ends, intersect.
    SelectClipEdge(top, {0, F(2)});
    Point2 out;
    ClipDistance dA = 0, dB = 0;
    const Point2 a{F(1), F(-3)}, b{F(7), F(9)};
    gClassifyEdgeFn(a.x, a.y, top, dA);
    gClassifyEdgeFn(b.x, b.y, top, dB);
    // The ends lie 5 above and 7 below the line y = 2, so the crossing is 5/12 of the way along
    // and x is 1 + 6 * 5/12 = 3.5. The y must equal the edge's own coordinate exactly, while x may
    // carry the rounding of the crossing parameter.
    IntersectHorizontal(top, a, dA, b, dB, out);
    EXPECT_EQ(out.y, F(2));
    EXPECT_NEAR(out.x / 65536.0, 1 + 6 * 5.0 / 12, 1e-3);
}

class ClipPolygonTest : public SoftwareTest {
protected:
    // Makes a rectangular region from an unbounded one. The fixture holds the unbounded parent for
    // the length of the test, while the returned region belongs to the caller, which wraps it in
    // its own RegionOwner.
    V_ClipRegion* Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        unbounded.p = NewUnbounded();
        return unbounded->FromRect(l, t, r, b);
    }
    RegionOwner unbounded;
};

TEST_F(ClipPolygonTest, CasesTable)
{
    RegionOwner region(Rect(0, 0, 100, 100));
    ASSERT_NE(region.get(), nullptr);
    struct Case {
        const char* name;
        std::vector<Point2> points;
        int32_t result;
        int32_t count;
        std::vector<uint8_t> flags;
    };
    // A flag belongs to the side that starts at its vertex. In the straddling case the clipped
    // outline is (60,10), a cut point near y 30, a cut point near y 70, then (60,90); the second
    // side runs along the region, hence 1, 0, 1, 1.
    const Case cases[] = {
        {"inside: unchanged, all flags 1", {{10, 10}, {50, 10}, {30, 40}}, 0, 3, {1, 1, 1}},
        {"straddling the right edge gains two vertices", {{60, 10}, {140, 50}, {60, 90}}, 0, 4, {1, 0, 1, 1}},
        {"wholly outside", {{200, 10}, {250, 10}, {220, 40}}, -1, 0, {}},
        {"cut to a sliver of two vertices is rejected", {{100, 10}, {150, 10}, {120, 40}}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2* pts = nullptr;
        const uint8_t* flags = nullptr;
        // Starts at a value no case expects, so a successful clip that failed to write the count
        // would be noticed.
        int32_t count = -5;
        ASSERT_EQ(region->ClipPolygon(c.points, pts, flags, count, 0), c.result);
        if (c.result != 0)
            continue;
        ASSERT_EQ(count, c.count);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(flags[i], c.flags[static_cast<size_t>(i)]) << i;
        for (int32_t i = 0; i < count; ++i) {
            // Three vertices means the polygon came through untouched, so the output must be the
            // input in 16.16. For the cut polygon only the right-hand limit is checked, which lies
            // kClipInset inside the region's nominal side at 100.
            if (c.count == 3) {
                EXPECT_EQ(pts[i], (Point2{IntToFixed(c.points[static_cast<size_t>(i)].x),
                                          IntToFixed(c.points[static_cast<size_t>(i)].y)}));
            } else {
                EXPECT_LE(pts[i].x, IntToFixed(100) - kClipInset);
            }
        }
    }
}

TEST_F(ClipPolygonTest, AVertexOnTheClipLineIsKeptOnce)
{
    // Region edges sit on quarter pixels, so the vertex is put on an edge directly.
    V_EdgeEquation right;
    MakeEdgeEquation(F(50), 0, F(50), F(100), right);
    SelectClipEdge(right, {F(50), 0});
    const Point2 in[] = {{F(10), F(10)}, {F(50), F(30)}, {F(10), F(50)}};
    const uint8_t inFlags[] = {1, 1, 1};
    Point2 out[8];
    uint8_t outFlags[8];
    int32_t count = 0;
    // The middle vertex lies on the line between two inside neighbours. It has to be copied as it
    // is, without also being emitted as a crossing, or the triangle would come back with more than
    // three vertices.
    ASSERT_EQ(ClipPolygonToEdge(in, inFlags, 3, right, out, outFlags, 8, count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[1], in[1]);
}

TEST_F(ClipPolygonTest, OutputCapacityIsNeverExceeded)
{
    // A polygon that is not convex crosses one edge many times: each crossing adds a
    // vertex, more than count + 1 buffers allow.
    V_EdgeEquation right;
    MakeEdgeEquation(F(50), 0, F(50), F(100), right);
    SelectClipEdge(right, {F(50), 0});
    std::vector<Point2> zigzag;
    // Ten vertices alternate between x 40 and x 60 around the line x = 50, and one at x 0 closes
    // the shape. Six vertices are inside and ten sides cross, so the full result would need 16
    // places, while the buffers made below hold 12.
    for (int i = 0; i < 10; ++i)
        zigzag.push_back({F(i % 2 == 0 ? 40 : 60), F(i * 10)});
    zigzag.push_back({F(0), F(100)});
    std::vector<uint8_t> flags(zigzag.size(), 1);
    std::vector<Point2> out(zigzag.size() + 1);
    std::vector<uint8_t> outFlags(zigzag.size() + 1);
    int32_t count = 0;
    // Running out of room is reported as -1 for the whole pass. The capacity passed in is the real
    // size of the vectors, so a write beyond it would go outside their storage.
    EXPECT_EQ(ClipPolygonToEdge(zigzag.data(), flags.data(), static_cast<int32_t>(zigzag.size()), right, out.data(),
                                outFlags.data(), static_cast<int32_t>(out.size()), count),
              -1);
}

// Random convex polygons clipped by random convex regions agree with clipping in doubles
// within a quarter pixel; flags are 1 on the input's edges and 0 on the region's.
TEST_F(ClipPolygonTest, AgreesWithExactClipping)
{
    std::mt19937 rng(99);
    RegionOwner base(NewUnbounded());
    int compared = 0;
    for (int trial = 0; trial < 500; ++trial) {
        const auto regionPoly = RandomConvex(rng, -2000, -2000, 2000, 2000);
        RegionOwner region(base->IntersectPolygon(regionPoly));
        if (region.get() == nullptr)
            continue;
        const auto poly = RandomConvex(rng, -2000, -2000, 2000, 2000);
        // The exact clip uses the polygon stored in the region, not regionPoly: building the
        // region may move its vertices, and that shift must not be counted as an error of
        // ClipPolygon.
        const auto clip = FixedToDouble(static_cast<const Point2*>(region->clipPolygon->Data()),
                                        region->clipPolygon->Count());
        const auto exact = ClipExact(ToDouble(poly), clip);
        const Point2* pts = nullptr;
        const uint8_t* flags = nullptr;
        int32_t count = 0;
        const int32_t r = region->ClipPolygon(poly, pts, flags, count, 0);
        // A refusal is accepted only when the exact overlap is below one square pixel. This keeps
        // the test from passing with a clipper that drops visible polygons.
        if (r != 0) {
            EXPECT_LT(Area(exact), 1.0) << "trial " << trial;
            continue;
        }
        const auto got = FixedToDouble(pts, count);
        if (Area(exact) < 1.0)
            continue;
        ++compared;
        EXPECT_LE(OutlineMismatch(got, exact), 0.25) << "trial " << trial;
        const auto input = ToDouble(poly);
        for (int32_t i = 0; i < count; ++i) {
            const DPoint p = got[static_cast<size_t>(i)], q = got[static_cast<size_t>((i + 1) % count)];
            if (std::hypot(q.x - p.x, q.y - p.y) < 1.0)
                continue;  // too short to tell which boundary it follows
            const DPoint mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
            // The middle of a side is used because its ends can be corners shared by the input and
            // the region. When it is close to both boundaries, or to neither, the owner cannot be
            // told and the flag is left unchecked.
            const bool onInput = OutlineDistance(mid, input) < 0.25;
            const bool onRegion = OutlineDistance(mid, clip) < 0.25;
            if (onInput != onRegion) {
                EXPECT_EQ(flags[i], onInput ? 1 : 0) << "trial " << trial << " edge " << i;
            }
        }
    }
    // Trials that miss the region or leave a tiny overlap are skipped above, so this makes sure
    // enough real comparisons remain out of the 500.
    EXPECT_GT(compared, 100);
}

// Whole-pixel inputs anywhere in the 16-bit screen range: distances to an edge and the
// differences between vertices reach 17 bits of whole units, which 16.16 cannot hold. The
// clip is checked against clipping in doubles; the crossing parameter has 16 bits, so a
// new vertex may sit up to two units of 1/65536 of its segment's length off (about a
// pixel along a segment spanning the whole range). Degenerate inputs draw at most a
// sliver along their own line.
TEST_F(ClipPolygonTest, HugeAndDegenerateTrianglesTable)
{
    RegionOwner screen(Rect(0, 0, 640, 480));
    RegionOwner base(NewUnbounded());
    const Point2 diamond[] = {{320, 0}, {640, 240}, {320, 480}, {0, 240}};
    // The rectangle has only horizontal and vertical edges and the diamond only slanted ones, so
    // running the table on both covers the special edge forms as well as the general one.
    RegionOwner slanted(base->IntersectPolygon(diamond));
    ASSERT_NE(screen.get(), nullptr);
    ASSERT_NE(slanted.get(), nullptr);
    struct Case {
        const char* name;
        std::vector<Point2> points;
        bool drawn;
    };
    const Case cases[] = {
        {"spanning +-30000", {{-30000, -30000}, {30000, -30000}, {0, 30000}}, true},
        {"the corners of the 16-bit range", {{-32768, -32768}, {32767, -32768}, {32767, 32767}}, true},
        {"the other turn", {{-32768, -32768}, {32767, 32767}, {32767, -32768}}, true},
        {"one vertex far out on each side", {{-32768, 100}, {32767, 200}, {300, 32767}}, true},
        {"a sliver across the whole range", {{-32768, 239}, {32767, 240}, {32767, 242}}, true},
        {"a tall sliver", {{319, -32768}, {320, 32767}, {322, 32767}}, true},
        {"collinear across the range", {{-32768, -32768}, {0, 0}, {32767, 32767}}, false},
        {"all on one point far out", {{-32768, 32767}, {-32768, 32767}, {-32768, 32767}}, false},
        {"two points the same, the third far away", {{100, 100}, {100, 100}, {-32768, -32768}}, false},
        {"outside, beyond both ends", {{-32768, -32768}, {-32000, -32768}, {-32768, -32000}}, false},
    };
    for (V_ClipRegion* region : {screen.get(), slanted.get()}) {
        SCOPED_TRACE(region == screen.get() ? "rectangle" : "diamond");
        const auto clip = FixedToDouble(static_cast<const Point2*>(region->clipPolygon->Data()),
                                        region->clipPolygon->Count());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto exact = ClipExact(ToDouble(c.points), clip);
            const Point2* pts = nullptr;
            const uint8_t* flags = nullptr;
            int32_t count = 0;
            const int32_t r = region->ClipPolygon(c.points, pts, flags, count, 0);
            double longest = 0;
            for (size_t i = 0; i < c.points.size(); ++i) {
                const Point2 p = c.points[i], q = c.points[(i + 1) % c.points.size()];
                longest = std::max(longest, std::hypot(double(q.x) - p.x, double(q.y) - p.y));
            }
            // The allowance grows with the longest side. A side of 65535 pixels allows just under
            // 2 pixels, and the diagonal of the whole range, about 92680 long, allows about 2.8.
            const double along = 2 * longest / 65536;
            // A refused polygon leaves the list empty, so the loops over its vertices check
            // nothing. For cases marked as drawn, the assertion on r further down makes sure that
            // this is not how they pass.
            const auto got = r == 0 ? FixedToDouble(pts, count) : std::vector<DPoint>{};
            // Every vertex made lies on the region, within what the parameter allows.
            for (const DPoint& p : got)
                EXPECT_LE(DistanceOutside(p, clip), along) << p.x << "," << p.y;
            // These inputs may be either refused or returned as a thin remainder. Both are
            // accepted as long as any returned vertex stays near the input's own line.
            if (!c.drawn) {
                // At most a sliver along the input's line.
                EXPECT_LT(Area(exact), 1.0);
                for (const DPoint& p : got)
                    EXPECT_LE(OutlineDistance(p, ToDouble(c.points)), along) << p.x << "," << p.y;
                continue;
            }
            ASSERT_EQ(r, 0);
            EXPECT_LE(ClipSetMismatch(got, exact, 0.25 + along), 0.0);
        }
    }
}

// ---- Passes skipped by the box test ---------------------------------------------------------------

// The box test's verdicts against the classifier they stand for: Inside must mean every
// point of the box classifies strictly inside, Outside every point strictly outside. Edges
// of every direction and size, boxes from a pixel wide to the whole 16-bit range.
TEST(ClassifyClipBoxTest, VerdictsHoldForEveryPointOfTheBox)
{
    std::mt19937 rng(7);
    // The far range stops at 16000 because edge ends are subtracted in 16.16: 32000 * 65536 =
    // 2097152000 still fits in 31 bits, with room for the quarter-pixel offset. Box coordinates
    // are not subtracted from each other here and may use the full 16-bit range.
    std::uniform_int_distribution<int32_t> coord(-32768, 32767), far(-16000, 16000), small(-300, 300), pick(0, 3);
    int inside = 0, outside = 0, across = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        // Edges through whole and quarter-pixel points, as regions make them (far enough
        // apart for large coefficients, near enough that their differences fit in 16.16).
        const bool wide = pick(rng) == 0;
        auto e = [&]() { return wide ? far(rng) : small(rng); };
        auto c = [&]() { return wide ? coord(rng) : small(rng); };
        const Fixed x0 = e() * 65536 + 0x4000 * pick(rng), y0 = e() * 65536 + 0x4000 * pick(rng);
        Fixed x1 = e() * 65536, y1 = e() * 65536;
        // A quarter of the edges horizontal and a quarter vertical, for their own classifiers.
        const int32_t shape = pick(rng);
        // Copying the start coordinate, fraction included, makes the edge exactly horizontal or
        // vertical. A leftover quarter pixel would make it slanted.
        if (shape == 1)
            y1 = y0;
        if (shape == 2)
            x1 = x0;
        // An edge without length has no direction, so inside and outside mean nothing for it.
        if (x0 == x1 && y0 == y1)
            continue;
        V_EdgeEquation edge;
        MakeEdgeEquation(x0, y0, x1, y1, edge);
        // Must come before both the box test and the calls through gClassifyEdgeFn: it returns the
        // kind that the box test takes and installs the matching classifier, so both judge the
        // same edge.
        const ClipEdgeKind kind = SelectClipEdge(edge, Point2{x0, y0});
        int32_t bx0 = c(), bx1 = c(), by0 = c(), by1 = c();
        if (bx0 > bx1)
            std::swap(bx0, bx1);
        if (by0 > by1)
            std::swap(by0, by1);
        const ClipBoxSide side =
            ClassifyClipBox(kind, edge, IntToFixed(bx0), IntToFixed(by0), IntToFixed(bx1), IntToFixed(by1));
        inside += side == ClipBoxSide::Inside;
        outside += side == ClipBoxSide::Outside;
        across += side == ClipBoxSide::Across;
        // Across makes no promise about the points of the box, so there is nothing to verify.
        if (side == ClipBoxSide::Across)
            continue;
        // The corners, then points spread over the box.
        std::uniform_int_distribution<int32_t> px(bx0, bx1), py(by0, by1);
        for (int k = 0; k < 24; ++k) {
            // The first four rounds take the corners, with bit 0 of k choosing x and bit 1
            // choosing y: k = 1 is (bx1, by0) and k = 2 is (bx0, by1). Later rounds take random
            // whole-pixel points within the box.
            const int32_t x = k < 4 ? ((k & 1) != 0 ? bx1 : bx0) : px(rng);
            const int32_t y = k < 4 ? ((k & 2) != 0 ? by1 : by0) : py(rng);
            ClipDistance d = 0;
            const int32_t code = gClassifyEdgeFn(IntToFixed(x), IntToFixed(y), edge, d);
            // A point exactly on the edge breaks either verdict, since its code is kClipOnEdge. A
            // box that merely touches the line therefore has to be reported as Across.
            ASSERT_EQ(code, side == ClipBoxSide::Inside ? kClipInside : kClipOutside)
                << trial << " at (" << x << ", " << y << ")";
        }
    }
    // Each verdict came up often enough to be tested.
    EXPECT_GT(inside, 500);
    EXPECT_GT(outside, 500);
    EXPECT_GT(across, 500);
}

namespace {

// What ClipPolygon answers when it runs a pass through every edge of the region: the clip
// before passes could be skipped, built from the public pass routine.
struct FlatClip {
    // Starts as a refusal with no points or flags. Both builders below fill the lists only on
    // success, so two refusals compare equal field by field.
    int32_t code = -1;
    std::vector<Point2> points;
    std::vector<uint8_t> flags;
    bool operator==(const FlatClip&) const = default;
};

// Gives the reference answer for a margin of 0: it refuses fewer than three points, compares
// bounding boxes, then feeds the result of each edge's pass into the next. The result is stored
// only after the last pass, so every early return hands back the plain refusal.
FlatClip ClipThroughEveryEdge(const V_ClipRegion& region, std::span<const Point2> points)
{
    FlatClip r;
    if (points.size() < 3)
        return r;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    std::vector<Point2> in;
    for (const Point2& p : points) {
        // Input is taken as 16-bit coordinates, which is the range that IntToFixed can shift into
        // 16.16 without overflow.
        const int32_t x = static_cast<int16_t>(p.x), y = static_cast<int16_t>(p.y);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        in.push_back({IntToFixed(x), IntToFixed(y)});
    }
    const V_ClipBox& box = region.clipBox;
    const int64_t one = 65536;
    // The region's box is in 16.16, so the pixel bounds are scaled up first. The sums are 64-bit:
    // with a left bound of -32768 and a box ending near 300, the difference is about 2167000000,
    // above the 32-bit limit. The comparisons are strict, so boxes that only touch are refused.
    if (!(maxX * one - box.minX > 0 && box.maxX - minX * one > 0 && maxY * one - box.minY > 0 &&
          box.maxY - minY * one > 0))
        return r;
    std::vector<uint8_t> inFlags(in.size(), 1);
    const int32_t clipCount = region.clipPolygon->Count();
    // A line cuts a convex polygon at most twice, so one pass adds at most one vertex. A triangle
    // against six edges needs no more than 3 + 6 = 9 places at any stage.
    const auto capacity = static_cast<int32_t>(in.size()) + clipCount;
    const auto* clip = static_cast<const Point2*>(region.clipPolygon->Data());
    const auto* eqs = static_cast<const V_EdgeEquation*>(region.edges->Data());
    for (int32_t e = 0; e < clipCount; ++e) {
        // Equation e belongs to the edge starting at clip vertex e, so the two arrays are walked
        // together. ClipPolygonToEdge is not told the edge's kind, so the selection has to be made
        // before each pass.
        SelectClipEdge(eqs[e], clip[e]);
        std::vector<Point2> out(static_cast<size_t>(capacity));
        std::vector<uint8_t> outFlags(static_cast<size_t>(capacity));
        int32_t n = 0;
        if (ClipPolygonToEdge(in.data(), inFlags.data(), static_cast<int32_t>(in.size()), eqs[e], out.data(),
                              outFlags.data(), capacity, n) != 0)
            return r;
        // The buffers were made at full capacity; cutting them to n matters because the next pass
        // takes its vertex count from in.size().
        out.resize(static_cast<size_t>(n));
        outFlags.resize(static_cast<size_t>(n));
        in = std::move(out);
        inFlags = std::move(outFlags);
    }
    r.code = 0;
    r.points = std::move(in);
    r.flags = std::move(inFlags);
    return r;
}

// Runs the real clip and copies its answer. The pointers it returns lead to storage that the
// caller does not own, so the copy lets the result be kept and compared independently of later
// clips.
FlatClip ClipOnce(V_ClipRegion& region, std::span<const Point2> points)
{
    FlatClip r;
    const Point2* pts = nullptr;
    const uint8_t* flags = nullptr;
    int32_t n = 0;
    r.code = region.ClipPolygon(points, pts, flags, n, 0);
    if (r.code == 0) {
        r.points.assign(pts, pts + n);
        r.flags.assign(flags, flags + n);
    }
    return r;
}

}  // namespace

// Polygons inside, across and outside rectangular and slanted regions: skipping the passes
// of edges the polygon's box lies inside, and stopping at an edge it lies outside, changes
// no point, flag or answer.
TEST_F(ClipPolygonTest, SkippedPassesGiveWhatEveryPassGives)
{
    RegionOwner rect(Rect(100, 50, 300, 250));
    RegionOwner base(NewUnbounded());
    const Point2 diamond[] = {{200, 0}, {400, 150}, {200, 300}, {0, 150}};
    RegionOwner slanted(base->IntersectPolygon(diamond));
    const Point2 hexagon[] = {{120, 40}, {280, 60}, {330, 160}, {260, 270}, {110, 250}, {60, 140}};
    RegionOwner hexRegion(base->IntersectPolygon(hexagon));
    // A region cut from another has edges off the quarter-pixel grid.
    RegionOwner nested(slanted->IntersectPolygon(hexagon));
    ASSERT_NE(rect.get(), nullptr);
    ASSERT_NE(slanted.get(), nullptr);
    ASSERT_NE(hexRegion.get(), nullptr);
    ASSERT_NE(nested.get(), nullptr);
    struct Case {
        const char* name;
        std::vector<Point2> points;
    };
    // The cases aim at the places where skipping could go wrong: boxes wholly on one side of an
    // edge, boxes that cross a slanted edge while the vertices do not, and vertices right at an
    // edge. Two points and collinear points test the refusals.
    const Case cases[] = {
        {"well inside every region", {{180, 130}, {220, 130}, {200, 170}}},
        {"across one side", {{250, 100}, {380, 140}, {250, 180}}},
        {"across two sides at a corner", {{250, 200}, {380, 220}, {260, 320}}},
        {"around every region", {{-100, -100}, {600, -100}, {600, 500}, {-100, 500}}},
        {"right of every region", {{420, 100}, {480, 120}, {430, 200}}},
        {"inside the rectangle's box, beyond the diamond's slanted edge", {{290, 55}, {299, 55}, {299, 70}}},
        {"box pokes past a slanted edge, vertices inside it", {{150, 120}, {250, 120}, {200, 200}}},
        {"along an edge, one pixel in", {{101, 60}, {101, 240}, {102, 150}}},
        {"vertices on the rectangle's lines", {{100, 50}, {300, 50}, {300, 250}}},
        {"a sliver left after the cut", {{299, 100}, {340, 100}, {320, 120}}},
        {"two points only", {{150, 150}, {200, 200}}},
        {"the corners of the 16-bit range", {{-32768, -32768}, {32767, -32768}, {32767, 32767}}},
        {"collinear", {{120, 100}, {160, 140}, {200, 180}}},
    };
    std::mt19937 rng(3);
    std::vector<std::pair<std::string, std::vector<Point2>>> polygons;
    for (const Case& c : cases)
        polygons.emplace_back(c.name, c.points);
    for (int i = 0; i < 300; ++i)
        polygons.emplace_back("random " + std::to_string(i), RandomConvex(rng, -50, -50, 450, 350, 8));
    int drawn = 0, refused = 0;
    for (V_ClipRegion* region : {rect.get(), slanted.get(), hexRegion.get(), nested.get()}) {
        for (const auto& [name, points] : polygons) {
            SCOPED_TRACE(name);
            const FlatClip expected = ClipThroughEveryEdge(*region, points);
            const FlatClip got = ClipOnce(*region, points);
            // The codes are asserted first, and then points and flags must match exactly, with no
            // tolerance. Both sides use the same fixed-point arithmetic, so skipping a pass that
            // has no effect cannot excuse even a difference of 1/65536.
            ASSERT_EQ(got.code, expected.code);
            EXPECT_EQ(got.points, expected.points);
            EXPECT_EQ(got.flags, expected.flags);
            (expected.code == 0 ? drawn : refused) += 1;
        }
    }
    // There are 13 named and 300 random polygons for each of four regions, 1252 comparisons in
    // all. Requiring more than 300 of each outcome keeps the test from resting on refusals alone.
    EXPECT_GT(drawn, 300);
    EXPECT_GT(refused, 300);
}

TEST_F(ClipPolygonTest, MarginRejectsPolygonsThatBarelyOverlap)
{
    RegionOwner region(Rect(0, 0, 100, 100));
    // The tip reaches x = 2, so the triangle overlaps the region by at most 2 pixels. That is
    // enough with margin 0, but it does not exceed a margin of 2, so the second call refuses the
    // same polygon.
    const Point2 tri[] = {{-20, 10}, {2, 20}, {-20, 30}};
    const Point2* pts = nullptr;
    const uint8_t* flags = nullptr;
    int32_t count = 0;
    EXPECT_EQ(region->ClipPolygon(tri, pts, flags, count, 0), 0);
    EXPECT_EQ(region->ClipPolygon(tri, pts, flags, count, 2), -1);
}

TEST_F(ClipPolygonTest, GrowthFailureDropsThePolygon)
{
    RegionOwner region(Rect(0, 0, 100, 100));
    std::vector<Point2> big;
    for (int i = 0; i < 200; ++i) {
        // The circle has radius 80 around (50,50), while the region's corners are about 71 away.
        // It encloses the region and crosses no side, so the input has many vertices although only
        // the region's outline is left after clipping. Rounding can produce repeated points, which
        // is why the hull is taken next.
        const double a = -2 * M_PI * i / 200;
        big.push_back({50 + static_cast<int32_t>(std::lround(80 * std::cos(a))),
                       50 + static_cast<int32_t>(std::lround(80 * std::sin(a)))});
    }
    big = ConvexHull(big);
    const Point2* pts = nullptr;
    const uint8_t* flags = nullptr;
    int32_t count = 0;
    // Fails the first allocation, then the second, and so on, using the same region each time, so
    // it also has to stay usable after a failure. The loop ends once n is past the last
    // allocation, when the fault is not hit and the clip must succeed.
    for (int64_t n = 1;; ++n) {
        GlobalMemoryFailAt(n, GlobalMemoryFault::Once);
        const int32_t r = region->ClipPolygon(big, pts, flags, count, 0);
        // Read before the fault is cleared, so that the answer belongs to the call just made.
        const bool hit = GlobalMemoryFaultHit();
        GlobalMemoryClearFault();
        if (!hit) {
            EXPECT_EQ(r, 0);
            break;
        }
        EXPECT_EQ(r, -1) << n;
        // Stops a run in which each attempt keeps hitting the fault, which would otherwise loop
        // without end.
        ASSERT_LT(n, 20);
    }
}

// ---- Segments ----------------------------------------------------------------------------------

TEST(ClipSegmentToViewTest, CasesTable)
{
    struct Case {
        const char* name;
        Fixed x0, y0, x1, y1;
        int32_t result;
        Fixed ex0, ey0, ex1, ey1;
    };
    // The usable area runs from 0.25 to 99.75 on both axes. F(0.2) is 13107 and a quarter pixel is
    // 16384, so the first segment has both ends above the top limit and is refused, while a start
    // at y 0 is pulled down to 0.25.
    const Case cases[] = {
        {"both ends above the top inset line", F(10), F(-5), F(20), F(0.2), -1, 0, 0, 0, 0},
        {"from y 0 starts a quarter pixel down", F(10), F(0), F(10), F(10), 0, F(10), F(0.25), F(10), F(10)},
        {"inside: unchanged", F(10), F(10), F(20), F(20), 0, F(10), F(10), F(20), F(20)},
        {"crossing the right side", F(90), F(10), F(110), F(10), 0, F(90), F(10), F(99.75), F(10)},
        {"crossing the bottom", F(10), F(90), F(10), F(130), 0, F(10), F(90), F(10), F(99.75)},
        {"wholly right", F(120), F(10), F(130), F(20), -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip changes the end points in place, so each case works on copies. After a refusal
        // they are not examined.
        Fixed x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(ClipSegmentToView(0, 0, 100, 100, x0, y0, x1, y1), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(x0, c.ex0);
        EXPECT_EQ(y0, c.ey0);
        EXPECT_EQ(x1, c.ex1);
        EXPECT_EQ(y1, c.ey1);
    }
}

TEST(ClipSegmentToEdgeTest, DistanceTable)
{
    // The edge y = 0 with the inside below it (d = -y).
    V_EdgeEquation top;
    MakeEdgeEquation(0, 0, F(10), 0, top);
    struct Case {
        const char* name;
        Fixed y0, y1;
        int32_t result;
        bool end0Moved, end1Moved;
    };
    // An end on the edge counts with its neighbour: with the other end inside the segment is kept
    // whole, and with the other end outside it is dropped, since only a single point would remain.
    const Case cases[] = {
        {"inside, inside", F(2), F(3), kSegmentKept, false, false},
        {"inside, on", F(2), 0, kSegmentKept, false, false},
        {"inside, outside: end 1 moved", F(2), F(-2), kSegmentMoved, false, true},
        {"on, outside", 0, F(-2), kSegmentOutside, false, false},
        {"on, inside", 0, F(2), kSegmentKept, false, false},
        {"outside, on", F(-2), 0, kSegmentOutside, false, false},
        {"outside, outside", F(-2), F(-3), kSegmentOutside, false, false},
        {"outside, inside: end 0 moved", F(-2), F(2), kSegmentMoved, true, false},
    };
    using Fn = int32_t (*)(const V_EdgeEquation&, Point2&, Point2&);
    const Fn fns[] = {&ClipSegmentToEdge, &ClipSegmentToHorizontal};
    for (Fn fn : fns) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The edge is not chosen through SelectClipEdge here, so the coordinate that the
            // horizontal form works with is set by hand to the edge's y, 0.
            gClipEdgeCoord = 0;
            Point2 e0{F(1), c.y0}, e1{F(5), c.y1};
            ASSERT_EQ(fn(top, e0, e1), c.result);
            if (c.result == kSegmentOutside)
                continue;
            // The ends lie 2 above and 2 below the edge, so the crossing is halfway between x 1
            // and x 5, at x = 3. The end that was inside is not compared.
            if (c.end0Moved) {
                EXPECT_EQ(e0.y, 0);
                EXPECT_EQ(e0.x, F(3));
            }
            if (c.end1Moved) {
                EXPECT_EQ(e1.y, 0);
                EXPECT_EQ(e1.x, F(3));
            }
        }
    }
}

TEST_F(ClipPolygonTest, SegmentThroughARegionEndsOnItsBoundary)
{
    RegionOwner unboundedRegion(NewUnbounded());
    const Point2 diamond[] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    RegionOwner region(unboundedRegion->IntersectPolygon(diamond));
    ASSERT_NE(region.get(), nullptr);
    const auto clip = FixedToDouble(static_cast<const Point2*>(region->clipPolygon->Data()), 4);
    // The line y = 50 passes through the left and right corners of the diamond, so both ends have
    // to move, from -10 to about 0 and from 110 to about 100.
    Point2 a{F(-10), F(50)}, b{F(110), F(50)};
    ASSERT_EQ(region->ClipSegment(a, b), 0);
    EXPECT_LT(OutlineDistance({a.x / 65536.0, a.y / 65536.0}, clip), 0.01);
    EXPECT_LT(OutlineDistance({b.x / 65536.0, b.y / 65536.0}, clip), 0.01);
    // Neither end reaches the upper left side, where x + y is 50: the sums are -20 and 15. The
    // next segment is likewise beyond the upper right side, where x - y is 50, with 190 and 280.
    Point2 c{F(-10), F(-10)}, d{F(10), F(5)};
    EXPECT_EQ(region->ClipSegment(c, d), -1);
    Point2 e{F(200), F(10)}, f{F(300), F(20)};
    EXPECT_EQ(region->ClipSegment(e, f), -1);
}

// ---- Integer view clip ---------------------------------------------------------------------------

using ViewClipTest = PipelineTest;

TEST_F(ViewClipTest, CasesTable)
{
    const plat::Rect view{0, 0, 100, 100};
    {
        SCOPED_TRACE("wholly outside gives an empty list");
        const Point2 far[] = {{200, 200}, {300, 200}, {250, 300}};
        V_PointList* r = ClipPolygonToView(far, view, 0, 0);
        // The answer is the shared list gViewClipResult, also when nothing is left, so callers
        // test its count and not for null. Later calls hand out the same list, which is why the
        // cases below read it, or pass it to PointsOf, right away.
        ASSERT_EQ(r, gViewClipResult);
        EXPECT_EQ(r->Count(), 0);
    }
    {
        SCOPED_TRACE("square across the right side is cut there, y negated");
        const Point2 square[] = {{50, 10}, {150, 10}, {150, 60}, {50, 60}};
        const auto r = PointsOf(ClipPolygonToView(square, view, 0, 0));
        const std::vector<Point2> expected{{50, -10}, {100, -10}, {100, -60}, {50, -60}};
        // The points are looked up in any order, because the clip may start its output at a
        // different vertex than the input does.
        ASSERT_EQ(r.size(), expected.size());
        for (const Point2& p : expected)
            EXPECT_NE(std::find(r.begin(), r.end(), p), r.end()) << p.x << "," << p.y;
    }
    {
        SCOPED_TRACE("the offset moves the points, not the rectangle");
        const Point2 square[] = {{50, 10}, {150, 10}, {150, 60}, {50, 60}};
        // The offset is subtracted from the points: x 50 becomes 10, and x 150 becomes 110, which
        // is then cut at 100. With y negated, the first corner ends up at (10,-10).
        const auto r = PointsOf(ClipPolygonToView(square, view, 40, 0));
        for (const Point2& p : r)
            EXPECT_LE(p.x, 100);
        EXPECT_NE(std::find(r.begin(), r.end(), Point2{10, -10}), r.end());
    }
    {
        SCOPED_TRACE("indexed: a bad index gives an empty list");
        const Point2 verts[] = {{10, 10}, {20, 10}, {20, 20}};
        const int16_t good[] = {0, 1, 2};
        // There are three vertices, so index 3 is one past the end. One bad index, too high or
        // negative, drops the whole polygon instead of leaving out that vertex.
        const int16_t bad[] = {0, 1, 3};
        const int16_t negative[] = {0, -1, 2};
        EXPECT_EQ(ClipIndexedPolygonToView(verts, good, view, 0, 0)->Count(), 3);
        EXPECT_EQ(ClipIndexedPolygonToView(verts, bad, view, 0, 0)->Count(), 0);
        EXPECT_EQ(ClipIndexedPolygonToView(verts, negative, view, 0, 0)->Count(), 0);
    }
}

TEST_F(ViewClipTest, LargeCoordinatesUse64BitProducts)
{
    // (Y - P.y)(Q.x - P.x) overflows 32 bits here.
    const Point2 tall[] = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
    const auto r = PointsOf(ClipPolygonToView(tall, plat::Rect{0, 0, 100, 100}, 0, 0));
    // The square encloses the view, so what remains is the view rectangle itself: four corners
    // with x at 0 or 100 and, after the negation, y at 0 or -100.
    ASSERT_EQ(r.size(), 4u);
    for (const Point2& p : r) {
        EXPECT_TRUE(p.x == 0 || p.x == 100);
        EXPECT_TRUE(p.y == 0 || p.y == -100);
    }
}
