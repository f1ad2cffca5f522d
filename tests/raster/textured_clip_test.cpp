// Textured polygon clipping: positions as in the polygon clip, texture pairs against the
// exact perspective mapping (u z and v z linear across the screen, like z).
#include "raster/textured_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/global_memory.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
double D(Fixed v) { return v / 65536.0; }
constexpr double kUnit = 1.0 / 65536;

// What InterpolateTextureCoords may differ from exact perspective by: its end weights
// zA / zP and zB / zP come from gFixedDiv, which truncates (and can be a few units of
// 1/65536 low); each weight's error counts times the coordinate it weighs. Two units more
// for the products' rounding.
double WeightSlack(const Point3& a, const Point3& b, const Point3& p, Fixed ca, Fixed cb, Fixed t)
{
    const double errA = std::fabs(D(gFixedDiv(a.z, p.z)) - static_cast<double>(a.z) / p.z);
    const double errB = std::fabs(D(gFixedDiv(b.z, p.z)) - static_cast<double>(b.z) / p.z);
    return (1 - D(t)) * std::fabs(D(ca)) * errA + D(t) * std::fabs(D(cb)) * errB + 2 * kUnit;
}

// The exact perspective value at P, t from A toward B, with P.z = (1 - t) zA + t zB.
double Perspective(const Point3& a, const Point3& b, const Point3& p, Fixed ca, Fixed cb, Fixed t)
{
    const double tt = D(t);
    return ((1 - tt) * D(ca) * D(a.z) + tt * D(cb) * D(b.z)) / D(p.z);
}

}  // namespace

TEST(InterpolateTextureCoordsTest, CasesTable)
{
    struct Case {
        const char* name;
        Point3 a, b;
        TexturePair pa, pb;
        Fixed t;
    };
    // Every P.z below is exact in 16.16, so the only departure from exact perspective is
    // the weights' truncation.
    const Point3 nearA{0, 0, F(1)}, farB{F(10), 0, F(2)};
    const Case cases[] = {
        {"equal z: the linear blend at t", {0, 0, F(3)}, {F(8), 0, F(3)}, {F(10), F(20)}, {F(30), F(-20)}, F(0.25)},
        {"equal z, near +-0x7FFF: the difference needs 33 bits", {0, 0, F(2)}, {F(5), 0, F(2)}, {F(-32000), F(32700)},
         {F(32000), F(-32700)}, F(0.75)},
        {"z doubling, t = 0.5: uA / 3 + 2 uB / 3", nearA, farB, {F(30), F(0)}, {F(60), F(90)}, F(0.5)},
        {"z halving, t = 0.25", farB, nearA, {F(-12), F(7)}, {F(40), F(-3)}, F(0.25)},
        {"t = 0 gives A's pair", nearA, farB, {F(123.5), F(-7)}, {F(9), F(9)}, 0},
        {"t = 1 gives B's pair", nearA, farB, {F(9), F(9)}, {F(123.5), F(-7)}, 0x10000},
        {"large u, the larger weight at B", nearA, farB, {F(30000), F(-30000)}, {F(32000), F(32000)}, F(0.5)},
        {"large u, the larger weight at A", farB, nearA, {F(32000), F(32000)}, {F(30000), F(-30000)}, F(0.5)},
        {"near 0x7FFF, weights 4/7 and 8/7", {0, 0, F(1)}, {0, 0, F(4)}, {F(-32700), F(32700)},
         {F(32760), F(-32760)}, F(0.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point3 p{c.a.x + gFixedMul(c.b.x - c.a.x, c.t), 0, c.a.z + gFixedMul(c.b.z - c.a.z, c.t)};
        ASSERT_EQ(D(p.z), (1 - D(c.t)) * D(c.a.z) + D(c.t) * D(c.b.z));
        TexturePair out;
        InterpolateTextureCoords(c.a, c.pa, c.b, c.pb, c.t, p, out);
        EXPECT_NEAR(D(out.u), Perspective(c.a, c.b, p, c.pa.u, c.pb.u, c.t),
                    WeightSlack(c.a, c.b, p, c.pa.u, c.pb.u, c.t));
        EXPECT_NEAR(D(out.v), Perspective(c.a, c.b, p, c.pa.v, c.pb.v, c.t),
                    WeightSlack(c.a, c.b, p, c.pa.v, c.pb.v, c.t));
    }
}

// Where coordinates and weights are small enough that 32-bit products cannot wrap, the
// 64-bit products give exactly what gFixedMul gives.
TEST(InterpolateTextureCoordsTest, SmallValuesMatchThe32BitFormula)
{
    std::mt19937 rng(8);
    std::uniform_int_distribution<int32_t> uv(F(-100), F(100)), z(F(0.5), F(4)), t(0, 0x10000);
    int compared = 0;
    for (int i = 0; i < 2000; ++i) {
        const Point3 a{0, 0, z(rng)}, b{F(10), 0, z(rng)};
        const TexturePair pa{uv(rng), uv(rng)}, pb{uv(rng), uv(rng)};
        const Fixed tt = t(rng);
        const Point3 p{0, 0, a.z + gFixedMul(b.z - a.z, tt)};
        if (a.z == b.z)
            continue;
        ++compared;
        TexturePair out;
        InterpolateTextureCoords(a, pa, b, pb, tt, p, out);
        const Fixed wA = gFixedDiv(a.z, p.z), wB = gFixedDiv(b.z, p.z);
        auto blend = [&](Fixed ca, Fixed cb) {
            return gFixedMul(tt, gFixedMul(cb, wB) - gFixedMul(ca, wA)) + gFixedMul(ca, wA);
        };
        ASSERT_EQ(out.u, blend(pa.u, pb.u)) << i;
        ASSERT_EQ(out.v, blend(pa.v, pb.v)) << i;
    }
    EXPECT_GT(compared, 1900);
}

class TexturedClipTest : public SoftwareTest {
protected:
    void SetUp() override
    {
        SoftwareTest::SetUp();
        unbounded.p = NewUnbounded();
        ASSERT_EQ(unbounded->rasterMode, kRasterModeSoftware);
    }
    void TearDown() override
    {
        if (unbounded.get() != nullptr)
            unbounded.release()->Delete();
        SoftwareTest::TearDown();
    }
    V_ClipRegion* Region(std::span<const Point2> pts) { return unbounded->IntersectPolygon(pts); }

    struct Result {
        int32_t code = -1;
        std::vector<Point3> vertices;
        std::vector<TexturePair> pairs;
    };
    static Result Clip(V_ClipRegion* region, std::span<const Point3> vertices, std::span<const TexturePair> pairs,
                       int32_t marginPx = 0)
    {
        const Point3* v = nullptr;
        const TexturePair* p = nullptr;
        int32_t n = 0;
        Result r;
        r.code = region->ClipTexturedPolygon(vertices, pairs, v, p, n, marginPx);
        if (r.code == 0) {
            r.vertices.assign(v, v + n);
            r.pairs.assign(p, p + n);
        }
        return r;
    }

private:
    RegionOwner unbounded;
};

TEST_F(TexturedClipTest, SquareInsideComesBackUnchanged)
{
    const Point2 rect[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    RegionOwner region(Region(rect));
    ASSERT_NE(region.get(), nullptr);
    const Point3 sq[] = {{F(10), F(10), F(1)}, {F(20), F(10), F(1)}, {F(20), F(20), F(2)}, {F(10), F(20), F(2)}};
    const TexturePair pairs[] = {{0, 0}, {F(8), 0}, {F(8), F(8)}, {0, F(8)}};
    const Result r = Clip(region.get(), sq, pairs);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.vertices, std::vector<Point3>(std::begin(sq), std::end(sq)));
    EXPECT_EQ(r.pairs, std::vector<TexturePair>(std::begin(pairs), std::end(pairs)));
}

// Nothing to draw: outside the clip box, inside it but beyond the triangle's slanted edge,
// or cut down to fewer than three vertices along it.
TEST_F(TexturedClipTest, RejectionsTable)
{
    const Point2 corner[] = {{0, 0}, {100, 0}, {0, 100}};
    RegionOwner region(Region(corner));
    ASSERT_NE(region.get(), nullptr);
    ASSERT_EQ(region->clipPolygon->Count(), 3);
    struct Case {
        const char* name;
        std::vector<Point3> vertices;
    };
    const Case cases[] = {
        {"beside the clip box", {{F(120), F(10), F(1)}, {F(140), F(10), F(1)}, {F(130), F(30), F(1)}}},
        {"in the box, beyond the slanted edge", {{F(80), F(80), F(1)}, {F(95), F(80), F(2)}, {F(90), F(95), F(1)}}},
        // The slanted edge lies on x + y = 100 exactly (the quarter-pixel insets cancel).
        {"touching the slanted edge with one vertex",
         {{F(50), F(50), F(1)}, {F(90), F(60), F(1)}, {F(60), F(90), F(1)}}},
        {"cut to the two vertices on the slanted edge",
         {{F(30), F(70), F(1)}, {F(70), F(30), F(2)}, {F(80), F(80), F(1)}}},
    };
    const TexturePair pairs[] = {{0, 0}, {F(4), 0}, {0, F(4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Clip(region.get(), c.vertices, pairs).code, -1);
    }
}

// A square cut by the region's right (vertical) or bottom (horizontal) edge: the new
// vertices lie exactly on the edge and, the depth being equal along the cut sides, their
// texture coordinate is linear in the position. t carries 16 bits and is truncated, so the
// coordinate may be two units of 1/65536 of the side's range off.
TEST_F(TexturedClipTest, HorizontalAndVerticalEdgesPutNewVerticesExactlyOnThem)
{
    const Point2 rect[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    RegionOwner region(Region(rect));
    ASSERT_NE(region.get(), nullptr);
    const Fixed right = IntToFixed(100) - kClipInset;  // the edges sit a quarter pixel in
    const Fixed bottom = IntToFixed(100) - kClipInset;
    struct Case {
        const char* name;
        bool vertical;
        Point3 sq[4];
    };
    // u runs with x, v with y: u = x - 50, v = y - 50 texels.
    const Case cases[] = {
        {"vertical", true, {{F(50), F(10), F(1)}, {F(150), F(10), F(1)}, {F(150), F(20), F(3)}, {F(50), F(20), F(3)}}},
        {"horizontal", false, {{F(10), F(50), F(1)}, {F(20), F(50), F(3)}, {F(20), F(150), F(3)}, {F(10), F(150), F(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TexturePair pairs[4];
        for (int i = 0; i < 4; ++i)
            pairs[i] = {c.sq[i].x - F(50), c.sq[i].y - F(50)};
        const Result r = Clip(region.get(), c.sq, pairs);
        ASSERT_EQ(r.code, 0);
        ASSERT_EQ(r.vertices.size(), 4u);
        int onEdge = 0;
        for (size_t i = 0; i < r.vertices.size(); ++i) {
            const Point3 v = r.vertices[i];
            if ((c.vertical ? v.x : v.y) != (c.vertical ? right : bottom))
                continue;
            ++onEdge;
            const double slack = 100 * 2 * kUnit;
            if (c.vertical)
                EXPECT_NEAR(D(r.pairs[i].u), D(right) - 50, slack);
            else
                EXPECT_NEAR(D(r.pairs[i].v), D(bottom) - 50, slack);
        }
        EXPECT_EQ(onEdge, 2);
        EXPECT_EQ(Clip(region.get(), c.sq, pairs, 50).code, -1) << "within the margin";
    }
}

// Random convex polygons in random convex regions, with z linear across the screen and u z,
// v z linear too (the exact perspective mapping): the positions match clipping in doubles
// within a quarter pixel (ClipSetMismatch), and every vertex's z, u and v match the
// planes at the vertex's own position. Half of the trials reach about 25000 texels where
// the depth ratio across a polygon reaches 9, so u wA and u wB lie far beyond 32 bits of
// 16.16.
//
// What each pass may add to a vertex's error (a vertex made in a later pass inherits its
// ends' errors, which the perspective weights average): its weights come from gFixedDiv,
// which truncates and can be nearly three units of 1/65536 low, times the largest
// coordinate; and a vertex put exactly on a horizontal or vertical edge sits up to three
// units of t times the longest segment (a quarter pixel) from where its t put z, u and
// v, which is the gradient times that. Plus 0.02 for the 16.16 positions.
TEST_F(TexturedClipTest, AgreesWithExactPerspective)
{
    std::mt19937 rng(404);
    int compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const auto regionPoly = RandomConvex(rng, -2000, -2000, 2000, 2000);
        RegionOwner region(Region(regionPoly));
        const auto poly = RandomConvex(rng, -2000, -2000, 2000, 2000);
        std::uniform_real_distribution<double> g(-1, 1);
        const double zx = g(rng) * 0.0008, zy = g(rng) * 0.0008, z0 = 4.0;  // z in 0.8 .. 7.2
        const double big = trial % 2 == 0 ? 20000 : 200;
        const double ux = g(rng) * big / 8000, uy = g(rng) * big / 8000, u0 = g(rng) * big / 2;
        const double vx = g(rng) * big / 8000, vy = g(rng) * big / 8000, v0 = g(rng) * big / 2;
        if (region.get() == nullptr)
            continue;
        auto zAt = [&](double x, double y) { return z0 + zx * x + zy * y; };
        auto uAt = [&](double x, double y) { return (u0 + ux * x + uy * y) / zAt(x, y); };
        auto vAt = [&](double x, double y) { return (v0 + vx * x + vy * y) / zAt(x, y); };
        // |grad u| = |grad(u z) - u grad z| / z.
        auto gradU = [&](double x, double y) { return std::hypot(ux - uAt(x, y) * zx, uy - uAt(x, y) * zy) / zAt(x, y); };
        auto gradV = [&](double x, double y) { return std::hypot(vx - vAt(x, y) * zx, vy - vAt(x, y) * zy) / zAt(x, y); };
        std::vector<Point3> verts;
        std::vector<TexturePair> pairs;
        double largest = 0, steepest = 0;
        for (const Point2& p : poly) {
            verts.push_back({IntToFixed(p.x), IntToFixed(p.y), F(zAt(p.x, p.y))});
            pairs.push_back({F(uAt(p.x, p.y)), F(vAt(p.x, p.y))});
            largest = std::max({largest, std::fabs(uAt(p.x, p.y)), std::fabs(vAt(p.x, p.y))});
            steepest = std::max({steepest, gradU(p.x, p.y), gradV(p.x, p.y)});
        }
        const auto* clipData = static_cast<const Point2*>(region->clipPolygon->Data());
        const int32_t passes = region->clipPolygon->Count();
        const auto clip = ToDouble(std::vector<Point2>(clipData, clipData + passes), 65536.0);
        const auto exact = ClipExact(ToDouble(poly), clip);
        const Result r = Clip(region.get(), verts, pairs);
        if (r.code != 0) {
            EXPECT_LT(Area(exact), 1.0);
            continue;
        }
        if (Area(exact) < 1.0)
            continue;
        ++compared;
        std::vector<DPoint> got;
        for (const Point3& v : r.vertices)
            got.push_back({D(v.x), D(v.y)});
        EXPECT_LE(ClipSetMismatch(got, exact, 0.25), 0.0);
        const double offEdge = 0.26;
        const double zSlack = passes * (std::hypot(zx, zy) * offEdge + 2 * kUnit);
        const double uvSlack = 0.02 + passes * (largest * 3 * kUnit + steepest * offEdge);
        for (size_t i = 0; i < r.vertices.size(); ++i) {
            SCOPED_TRACE(i);
            const double x = D(r.vertices[i].x), y = D(r.vertices[i].y), z = D(r.vertices[i].z);
            EXPECT_NEAR(z, zAt(x, y), zSlack);
            // Against the vertex's own z, as the rasteriser will divide by it.
            const double zOwn = z / zAt(x, y);
            EXPECT_NEAR(D(r.pairs[i].u), uAt(x, y) / zOwn, uvSlack);
            EXPECT_NEAR(D(r.pairs[i].v), vAt(x, y) / zOwn, uvSlack);
        }
    }
    EXPECT_GT(compared, 100);
}

// Vertices anywhere in the 16-bit screen range: distances to an edge and differences
// between vertices need more than 32 bits of 16.16. Depth rises with x and the texture
// runs with the position (u z = x / 4 and v z = y / 4, linear as perspective keeps
// them), so every new vertex is checked against its own position. The crossing
// parameter has 16 bits: a new vertex may sit two units of 1/65536 of its segment off.
TEST_F(TexturedClipTest, HugeAndDegenerateTrianglesTable)
{
    const Point2 rect[] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    const Point2 diamond[] = {{320, 0}, {640, 240}, {320, 480}, {0, 240}};
    RegionOwner screen(Region(rect));
    RegionOwner slanted(Region(diamond));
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
        {"collinear across the range", {{-32768, -32768}, {0, 0}, {32767, 32767}}, false},
        {"all on one point far out", {{-32768, 32767}, {-32768, 32767}, {-32768, 32767}}, false},
        {"outside, beyond both ends", {{-32768, -32768}, {-32000, -32768}, {-32768, -32000}}, false},
    };
    auto zAt = [](double x) { return 2.0 + (x + 32768) / 8192; };  // 2 .. 10
    for (V_ClipRegion* region : {screen.get(), slanted.get()}) {
        SCOPED_TRACE(region == screen.get() ? "rectangle" : "diamond");
        const auto* clipData = static_cast<const Point2*>(region->clipPolygon->Data());
        const auto clip =
            ToDouble(std::vector<Point2>(clipData, clipData + region->clipPolygon->Count()), 65536.0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<Point3> verts;
            std::vector<TexturePair> pairs;
            double longest = 0;
            for (size_t i = 0; i < c.points.size(); ++i) {
                const Point2 p = c.points[i], q = c.points[(i + 1) % c.points.size()];
                verts.push_back({IntToFixed(p.x), IntToFixed(p.y), F(zAt(p.x))});
                pairs.push_back({F(p.x / 4.0 / zAt(p.x)), F(p.y / 4.0 / zAt(p.x))});
                longest = std::max(longest, std::hypot(double(q.x) - p.x, double(q.y) - p.y));
            }
            const auto exact = ClipExact(ToDouble(c.points), clip);
            const Result r = Clip(region, verts, pairs);
            if (!c.drawn) {
                EXPECT_LT(Area(exact), 1.0);
                continue;
            }
            ASSERT_EQ(r.code, 0);
            std::vector<DPoint> got;
            for (const Point3& v : r.vertices)
                got.push_back({D(v.x), D(v.y)});
            const double along = 2 * longest / 65536;
            // As in AgreesWithExactPerspective, per pass: the weights z / zP are truncated,
            // three units times the largest coordinate (32768 / 8 texels); and a vertex put
            // on a horizontal or vertical edge may lie `along` from where its parameter put
            // z, u and v, which the gradients (1 / 8192 for z, at most 3 / 8 for u and v)
            // turn into their errors.
            const double passes = static_cast<double>(clip.size());
            const double zSlack = passes * (along / 8192 + 2 * kUnit);
            const double uvSlack = 0.02 + passes * (4096 * 3 * kUnit + along * 3 / 8);
            EXPECT_LE(ClipSetMismatch(got, exact, 0.25 + along), 0.0);
            for (size_t i = 0; i < r.vertices.size(); ++i) {
                SCOPED_TRACE(i);
                const double x = D(r.vertices[i].x), y = D(r.vertices[i].y);
                EXPECT_LE(DistanceOutside({x, y}, clip), along);
                EXPECT_NEAR(D(r.vertices[i].z), zAt(x), zSlack);
                const double zOwn = D(r.vertices[i].z) / zAt(x);
                EXPECT_NEAR(D(r.pairs[i].u), x / 4 / zAt(x) / zOwn, uvSlack);
                EXPECT_NEAR(D(r.pairs[i].v), y / 4 / zAt(x) / zOwn, uvSlack);
            }
        }
    }
}

TEST_F(TexturedClipTest, GrowthFailureDrawsNothing)
{
    const Point2 rect[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    RegionOwner region(Region(rect));
    ASSERT_NE(region.get(), nullptr);
    std::vector<Point3> verts;
    std::vector<TexturePair> pairs;
    for (int i = 0; i < 100; ++i) {
        const double a = -2 * M_PI * i / 100;
        verts.push_back({F(50 + 80 * std::cos(a)), F(50 + 80 * std::sin(a)), F(1)});
        pairs.push_back({F(i), F(i)});
    }
    for (int64_t k = 1;; ++k) {
        GlobalMemoryFailAt(k, GlobalMemoryFault::Once);
        const int32_t r = Clip(region.get(), verts, pairs).code;
        const bool hit = GlobalMemoryFaultHit();
        GlobalMemoryClearFault();
        if (!hit) {
            EXPECT_EQ(r, 0);
            break;
        }
        EXPECT_EQ(r, -1) << k;
        ASSERT_LT(k, 20);
    }
    // Fewer pairs than vertices is refused.
    EXPECT_EQ(Clip(region.get(), verts, std::span(pairs).first(50)).code, -1);
}

namespace {

// ClipTexturedPolygon as it ran before passes could be skipped: the box test, then one
// pass through every edge of the region, built from the public pass routine.
struct TexturedPasses {
    int32_t code = -1;
    std::vector<Point3> vertices;
    std::vector<TexturePair> pairs;
};

TexturedPasses ClipTexturedThroughEveryEdge(const V_ClipRegion& region, std::vector<Point3> in,
                                            std::vector<TexturePair> inPairs)
{
    TexturedPasses r;
    if (TexturedBoxTest(in.data(), static_cast<int32_t>(in.size()), region.clipBox, 0) != 0)
        return r;
    const int32_t clipCount = region.clipPolygon->Count();
    const auto capacity = static_cast<int32_t>(in.size()) + clipCount;
    const auto* clip = static_cast<const Point2*>(region.clipPolygon->Data());
    const auto* eqs = static_cast<const V_EdgeEquation*>(region.edges->Data());
    for (int32_t e = 0; e < clipCount; ++e) {
        SelectTexturedClipEdge(SelectClipEdge(eqs[e], clip[e]));
        std::vector<Point3> out(static_cast<size_t>(capacity));
        std::vector<TexturePair> outPairs(static_cast<size_t>(capacity));
        int32_t n = 0;
        if (ClipTexturedPolygonToEdge(in.data(), inPairs.data(), static_cast<int32_t>(in.size()), eqs[e], out.data(),
                                      outPairs.data(), capacity, n) != 0)
            return r;
        out.resize(static_cast<size_t>(n));
        outPairs.resize(static_cast<size_t>(n));
        in = std::move(out);
        inPairs = std::move(outPairs);
    }
    r.code = 0;
    r.vertices = std::move(in);
    r.pairs = std::move(inPairs);
    return r;
}

}  // namespace

// Textured polygons with sub-pixel corners inside, across and outside a rectangle, a
// triangle and a region cut from another: skipping the passes of edges the polygon's box
// lies inside, and stopping at one it lies outside, changes no vertex, pair or answer.
TEST_F(TexturedClipTest, SkippedPassesGiveWhatEveryPassGives)
{
    const Point2 rect[] = {{100, 50}, {300, 50}, {300, 250}, {100, 250}};
    const Point2 triangle[] = {{200, 0}, {400, 300}, {0, 300}};
    RegionOwner rectRegion(Region(rect));
    RegionOwner triRegion(Region(triangle));
    ASSERT_NE(rectRegion.get(), nullptr);
    ASSERT_NE(triRegion.get(), nullptr);
    RegionOwner nested(triRegion->IntersectPolygon(rect));
    ASSERT_NE(nested.get(), nullptr);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> fraction(0, 0xFFFF), depth(F(0.5), F(40)), uv(F(-64), F(64));
    int drawn = 0, refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const std::vector<Point2> outline = RandomConvex(rng, -50, -50, 450, 350, 8);
        std::vector<Point3> vertices;
        std::vector<TexturePair> pairs;
        for (const Point2& p : outline) {
            vertices.push_back({IntToFixed(p.x) + fraction(rng), IntToFixed(p.y) + fraction(rng), depth(rng)});
            pairs.push_back({uv(rng), uv(rng)});
        }
        for (V_ClipRegion* region : {rectRegion.get(), triRegion.get(), nested.get()}) {
            SCOPED_TRACE(trial);
            const TexturedPasses expected = ClipTexturedThroughEveryEdge(*region, vertices, pairs);
            const Result got = Clip(region, vertices, pairs);
            ASSERT_EQ(got.code, expected.code);
            EXPECT_EQ(got.vertices, expected.vertices);
            EXPECT_EQ(got.pairs, expected.pairs);
            (expected.code == 0 ? drawn : refused) += 1;
        }
    }
    EXPECT_GT(drawn, 300);
    EXPECT_GT(refused, 200);
}
