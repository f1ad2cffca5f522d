// Perspective subdivision against the exact per-pixel perspective mapping: a recording
// span routine sees every span of random floors and walls; every pixel is covered once,
// and every sampled texture coordinate lies close to the exact one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "framework/global_memory.h"
#include "raster/depth_slices.h"
#include "raster/raster_buffers.h"
#include "raster/textured_fill.h"
#include "tests/raster/raster_test_support.h"

namespace {

constexpr int32_t kW = 400;
constexpr int32_t kH = 300;

struct Recorded {
    int32_t row, x, count;
    Fixed u, du, v, dv;
};
std::vector<Recorded> gSpans;
uint8_t* gBase = nullptr;

void RecordSpan(const TextureSpan* s)
{
    const auto offset = s->destination - gBase;
    gSpans.push_back({static_cast<int32_t>(offset / (4 * kW)), static_cast<int32_t>(offset % (4 * kW) / 4), s->count,
                      s->u, s->du, s->v, s->dv});
}

// A 32-bit destination that only records.
class PerspectiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitRasterBuffers();
        pixels_.assign(static_cast<size_t>(kW) * kH, 0);
        gBase = reinterpret_cast<uint8_t*>(pixels_.data());
        for (int32_t r = 0; r < kH; ++r)
            rows_.push_back(gBase + static_cast<size_t>(r) * 4 * kW);
        texelRows_.assign(64, texels_);
        state_.layout = kLayout32;
        state_.format = kSpan32;
        state_.width = state_.height = 64;
        state_.uMask = state_.vMask = 63;
        state_.rowTable = texelRows_.data();
        state_.destinationRows = rows_.data();
        state_.destinationRowCount = kH;
        state_.destinationWidth = kW;
        state_.spanRoutine = &RecordSpan;
        gSpans.clear();
    }
    void TearDown() override { FreeRasterBuffers(); }

    // Fills the polygon as DrawTexturedPolygon does after its clip.
    void Fill(std::vector<Point3> vertices, std::vector<TexturePair> pairs, bool affineOnly = false)
    {
        const auto n = static_cast<int32_t>(vertices.size());
        ASSERT_TRUE(GrowRasterRings(n + 2));
        ASSERT_TRUE(GrowPieceBuffers(n + 2));
        gSpans.clear();
        gPerspectiveCounters = {};
        if (affineOnly) {
            std::vector<Point2> points;
            for (const Point3& p : vertices)
                points.push_back({p.x, p.y});
            (void)FillTexturedPolygonAffine(state_, pairs.data(), points.data(), n);
            return;
        }
        gDepthLineKind = FindConstantDepthDirection(vertices.data(), n);
        ComputeMinDepthStep(vertices.data(), n);
        FillPerspectivePolygon(state_, pairs.data(), vertices.data(), n);
    }

    std::vector<uint32_t> pixels_;
    std::vector<uint8_t*> rows_;
    uint8_t texels_[64] = {};
    std::vector<uint8_t*> texelRows_;
    TexturedFillState state_;
};

// A plane of z over the screen and a perspective texture mapping: u z and v z linear.
struct Scene {
    std::vector<raster_test::DPoint> outline;
    double z0, zx, zy;        // z = z0 + zx x + zy y
    double pu[3], pv[3];      // u = (pu0 + pu1 x + pu2 y) / z
    double Z(double x, double y) const { return z0 + zx * x + zy * y; }
    double U(double x, double y) const { return (pu[0] + pu[1] * x + pu[2] * y) / Z(x, y); }
    double V(double x, double y) const { return (pv[0] + pv[1] * x + pv[2] * y) / Z(x, y); }
};

Scene RandomScene(std::mt19937& rng, bool floor)
{
    std::uniform_real_distribution<double> unit(0, 1);
    for (;;) {
        Scene s;
        const auto hull = raster_test::RandomConvex(rng, 16 * 10, 16 * 10, 16 * (kW - 10), 16 * (kH - 10), 8);
        s.outline = raster_test::ToDouble(hull, 16.0);
        // z grows toward the viewer; the direction of growth is mostly down the screen for
        // floors and across it for walls.
        const double zMin = std::exp2(16 + 5 * unit(rng));
        const double angle = (unit(rng) - 0.5) * 1.2 + (floor ? M_PI / 2 : (unit(rng) < 0.5 ? 0 : M_PI));
        const double dx = std::cos(angle), dy = std::sin(angle);
        // Less than a sixth of z per pixel (|dx| + |dy| bounds the change along a row or
        // column step), often much less.
        const double g = zMin / 6 / (std::fabs(dx) + std::fabs(dy)) * std::exp2(-8 * unit(rng)) * 0.999;
        double least = 1e300;
        for (const auto& p : s.outline)
            least = std::min(least, dx * p.x + dy * p.y);
        s.zx = g * dx;
        s.zy = g * dy;
        s.z0 = zMin - g * least;
        // Texels per pixel near the viewer between about 1/4 and 2.
        const double zc = s.Z(kW / 2.0, kH / 2.0);
        for (double* p : {s.pu, s.pv}) {
            p[0] = zc * (unit(rng) - 0.5) * 100;
            p[1] = zc * (unit(rng) - 0.5) * 4;
            p[2] = zc * (unit(rng) - 0.5) * 4;
        }
        bool fits = true;
        for (const auto& p : s.outline)
            fits = fits && std::fabs(s.U(p.x, p.y)) < 16000 && std::fabs(s.V(p.x, p.y)) < 16000;
        if (fits)
            return s;
    }
}

void ToVertices(const Scene& s, std::vector<Point3>& vertices, std::vector<TexturePair>& pairs)
{
    vertices.clear();
    pairs.clear();
    for (const auto& p : s.outline) {
        vertices.push_back({static_cast<Fixed>(std::lround(p.x * 65536)), static_cast<Fixed>(std::lround(p.y * 65536)),
                            static_cast<Fixed>(static_cast<uint32_t>(std::llround(s.Z(p.x, p.y))))});
        pairs.push_back({static_cast<Fixed>(std::lround(s.U(p.x, p.y) * 65536)),
                         static_cast<Fixed>(std::lround(s.V(p.x, p.y) * 65536))});
    }
}

// Least distance from (x, y) to the edges of a clockwise convex polygon (y down), positive
// inside.
double InsideDistance(const std::vector<raster_test::DPoint>& p, double x, double y)
{
    double least = 1e300;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto a = p[i], b = p[(i + 1) % p.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len > 0)
            least = std::min(least, ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len);
    }
    return least;
}

struct Check {
    int32_t twice = 0, missing = 0, outside = 0, far = 0;
    double worst = 0;  // largest error over its allowance
};

Check Judge(const Scene& s)
{
    Check c;
    std::vector<uint8_t> written(static_cast<size_t>(kW) * kH, 0);
    for (const Recorded& r : gSpans) {
        for (int32_t k = 0; k < r.count; ++k) {
            const int32_t x = r.x + k, y = r.row;
            if (written[static_cast<size_t>(y * kW + x)]++ != 0)
                ++c.twice;
            const double cx = x + 0.5, cy = y + 0.5;
            if (InsideDistance(s.outline, cx, cy) < -1.0 / 16) {
                ++c.outside;
                continue;
            }
            // The sampled coordinates less the rounding half the rasteriser adds. A span
            // takes u and v where its left edge crosses the row's centre and steps a pixel
            // at a time from there, so pixel x samples within half a pixel of its left
            // side (x, y + 0.5); the exact mapping is taken there, and that half pixel is
            // part of the displacement allowed below.
            const double ex = x, ey = cy;
            const double su = (static_cast<int64_t>(r.u) + int64_t{k} * r.du) / 65536.0 - 0.5;
            const double sv = (static_cast<int64_t>(r.v) + int64_t{k} * r.dv) / 65536.0 - 0.5;
            // The footprint of a 1.5-pixel displacement in any direction (a square of
            // half-side 1.5 around the pixel centre; the mapping is projective, so its
            // extremes over the square lie on the square's outline).
            auto foot = [&](double (Scene::*f)(double, double) const) {
                const double here = (s.*f)(ex, ey);
                double most = 0;
                for (int32_t i = 0; i < 24; ++i) {
                    const double t = -1.5 + 3.0 * (i % 6) / 5;
                    const double dx = i < 6 ? t : i < 12 ? 1.5 : i < 18 ? -t : -1.5;
                    const double dy = i < 6 ? -1.5 : i < 12 ? t : i < 18 ? 1.5 : -t;
                    most = std::max(most, std::fabs((s.*f)(ex + dx, ey + dy) - here));
                }
                return most;
            };
            const double eu = std::fabs(su - s.U(ex, ey)) - (1.0 + foot(&Scene::U));
            const double ev = std::fabs(sv - s.V(ex, ey)) - (1.0 + foot(&Scene::V));
            c.worst = std::max({c.worst, eu, ev});
            if (eu > 0 || ev > 0)
                ++c.far;
        }
    }
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& p : s.outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    for (int32_t y = std::max(0, static_cast<int32_t>(minY)); y <= std::min(kH - 1, static_cast<int32_t>(maxY)); ++y)
        for (int32_t x = std::max(0, static_cast<int32_t>(minX)); x <= std::min(kW - 1, static_cast<int32_t>(maxX));
             ++x)
            if (written[static_cast<size_t>(y * kW + x)] == 0 &&
                InsideDistance(s.outline, x + 0.5, y + 0.5) > 1.0 / 16)
                ++c.missing;
    return c;
}

TEST_F(PerspectiveTest, RandomFloorsAndWallsMatchTheExactMapping)
{
    std::mt19937 rng(1234);
    int32_t affineFar = 0;
    for (int32_t trial = 0; trial < 160; ++trial) {
        const bool floor = trial % 2 == 0;
        const Scene s = RandomScene(rng, floor);
        std::vector<Point3> vertices;
        std::vector<TexturePair> pairs;
        ToVertices(s, vertices, pairs);
        SCOPED_TRACE(::testing::Message() << (floor ? "floor " : "wall ") << trial);
        Fill(vertices, pairs);
        const Check c = Judge(s);
        // Neighbouring slices are cut into pieces at different x; both hold every cut
        // vertex of their shared edge, so no pixel along it is filled twice or missed,
        // even where the edge meets a row's centre within rounding of a pixel's edge (on
        // this seed, 8 of the polygons have such a pixel).
        EXPECT_EQ(c.twice, 0);
        EXPECT_EQ(c.missing, 0);
        EXPECT_EQ(c.outside, 0);
        EXPECT_EQ(c.far, 0) << "worst excess " << c.worst << " texels; slices " << gPerspectiveCounters.slices
                            << " pieces " << gPerspectiveCounters.pieces;
        // The same polygon filled at once: perspective matters on some of them, so the
        // check above has teeth.
        ToVertices(s, vertices, pairs);
        Fill(vertices, pairs, true);
        affineFar += Judge(s).far > 0 ? 1 : 0;
    }
    EXPECT_GT(affineFar, 20);
}

TEST_F(PerspectiveTest, SubdivisionCases)
{
    constexpr Fixed one = 0x10000;
    auto quad = [&](Fixed x0, Fixed y0, Fixed x1, Fixed y1, uint32_t zTop, uint32_t zBottom, uint32_t zLeft,
                    uint32_t zRight) {
        // z of a corner: the top or bottom value, plus the left or right offset.
        std::vector<Point3> v = {{x0, y0, static_cast<Fixed>(zTop + zLeft)},
                                 {x1, y0, static_cast<Fixed>(zTop + zRight)},
                                 {x1, y1, static_cast<Fixed>(zBottom + zRight)},
                                 {x0, y1, static_cast<Fixed>(zBottom + zLeft)}};
        return v;
    };
    const std::vector<TexturePair> pairs = {{0, 0}, {32 * one, 0}, {32 * one, 32 * one}, {0, 32 * one}};
    struct Case {
        const char* name;
        std::vector<Point3> vertices;
        int64_t minSlices, maxSlices;
        bool piecesEqualSlices;
    };
    const Case cases[] = {
        {"nearly constant z: one piece", quad(10 * one, 10 * one, 60 * one, 60 * one, 100000, 100010, 0, 0), 1, 1, true},
        // Lines of constant z exactly horizontal: slices, no cuts in x.
        {"floor to the horizon", quad(10 * one, 20 * one, 300 * one, 280 * one, 20000, 400000, 0, 0), 4, 1000, true},
        // Within 1/512 of horizontal: still no cuts in x.
        {"floor nearly level", quad(10 * one, 20 * one, 300 * one, 280 * one, 20000, 400000, 0, 200), 4, 1000, true},
        // A wall seen at an angle: strips of constant z.
        {"wall", quad(10 * one, 20 * one, 300 * one, 280 * one, 0, 0, 400000, 20000), 4, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.vertices, pairs);
        EXPECT_GE(gPerspectiveCounters.slices, c.minSlices);
        EXPECT_LE(gPerspectiveCounters.slices, c.maxSlices);
        if (c.piecesEqualSlices)
            EXPECT_EQ(gPerspectiveCounters.pieces, gPerspectiveCounters.slices);
        else
            EXPECT_GE(gPerspectiveCounters.pieces, gPerspectiveCounters.slices);
    }
}

// Slices that share the vertices of their cuts hold more vertices than the polygon: the
// room is grown before anything is drawn, and when it cannot be had nothing is.
TEST_F(PerspectiveTest, SlicesSharingCutsGrowTheirRoomOrDrawNothing)
{
    constexpr Fixed one = 0x10000;
    // A wide floor whose lines of constant z slant: many pieces in every slice.
    const std::vector<Point3> floor = {{10 * one, 20 * one, 20000}, {390 * one, 20 * one, 60000},
                                       {390 * one, 280 * one, 900000}, {10 * one, 280 * one, 400000}};
    const std::vector<TexturePair> pairs = {{0, 0}, {32 * one, 0}, {32 * one, 32 * one}, {0, 32 * one}};
    Fill(floor, pairs);
    EXPECT_EQ(gDepthLineKind, 0);
    EXPECT_GE(std::abs(gDepthSlope), kFlatDepthSlope);
    EXPECT_FALSE(gSpans.empty());
    EXPECT_GT(PieceBufferCapacity(), 6) << "the shared vertices needed no more room";

    FreeRasterBuffers();
    InitRasterBuffers();
    ASSERT_TRUE(GrowRasterRings(6));
    ASSERT_TRUE(GrowPieceBuffers(6));
    gSpans.clear();
    std::vector<Point3> v = floor;
    std::vector<TexturePair> t = pairs;
    gDepthLineKind = FindConstantDepthDirection(v.data(), 4);
    ComputeMinDepthStep(v.data(), 4);
    GlobalMemoryFailAt(1, GlobalMemoryFault::Once);
    FillPerspectivePolygon(state_, t.data(), v.data(), 4);
    EXPECT_TRUE(GlobalMemoryFaultHit());
    GlobalMemoryClearFault();
    EXPECT_TRUE(gSpans.empty());
}

// The smallest slice: 4 pixels' worth of z, gFixedDiv's where it fits; a distance under a
// pixel with a large z range saturates instead of wrapping to a small step.
TEST_F(PerspectiveTest, MinDepthStep)
{
    constexpr Fixed one = 0x10000;
    const struct {
        const char* name;
        std::vector<Point3> vertices;
        uint32_t step;
    } cases[] = {
        {"100 z units over 50 rows", {{0, 0, 1000}, {10 * one, 0, 1000}, {10 * one, 50 * one, 900}, {0, 50 * one, 900}},
         static_cast<uint32_t>(gFixedDiv(100, 50 * one)) * 4},
        {"a huge range over half a row",
         {{0, 0, 0x70000000}, {10 * one, 0, 0x70000000}, {10 * one, one / 2, 0x100}, {0, one / 2, 0x100}}, UINT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gDepthLineKind = FindConstantDepthDirection(c.vertices.data(), 4);
        EXPECT_EQ(gDepthLineKind, 0);
        ComputeMinDepthStep(c.vertices.data(), 4);
        EXPECT_EQ(gMinDepthStep, c.step);
    }
}

// A cut through a vertex keeps that vertex once, in the part and in the remainder, with
// its coordinates and pair as they stand (a neighbouring part holding the same vertex
// must meet it exactly).
TEST_F(PerspectiveTest, CutThroughAVertexDoesNotDuplicateIt)
{
    constexpr Fixed one = 0x10000;
    ASSERT_TRUE(GrowRasterRings(8));
    ASSERT_TRUE(GrowPieceBuffers(8));
    std::vector<Point3> v = {{0, 0, 100}, {10 * one, 0, 100}, {15 * one, 5 * one, 60}, {10 * one, 10 * one, 20},
                             {0, 10 * one, 20}};
    std::vector<TexturePair> t = {{0, 0}, {one, 0}, {3 * one + 5, 7 * one + 3}, {one, one}, {0, one}};
    Point3* P = v.data();
    TexturePair* T = t.data();
    int32_t n = 5;
    const int32_t m = SplitSliceAtDepth(T, P, n, gSliceOutUV, gSliceOutVertices, 60, 0);
    auto distinct = [](const Point3* p, int32_t count) {
        std::set<std::pair<Fixed, Fixed>> seen;
        for (int32_t i = 0; i < count; ++i)
            seen.insert({p[i].x, p[i].y});
        return static_cast<int32_t>(seen.size()) == count;
    };
    EXPECT_EQ(m, 4);
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(distinct(gSliceOutVertices, m));
    EXPECT_TRUE(distinct(P, n));
    EXPECT_EQ(gSliceOutVertices[2], (Point3{15 * one, 5 * one, 60}));
    EXPECT_EQ(gSliceOutUV[2].u, 3 * one + 5);
    EXPECT_EQ(gSliceOutUV[2].v, 7 * one + 3);
    EXPECT_EQ(P[0], (Point3{15 * one, 5 * one, 60}));
    EXPECT_EQ(T[0].u, 3 * one + 5);
    EXPECT_EQ(T[0].v, 7 * one + 3);
}

}  // namespace
