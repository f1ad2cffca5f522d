// The walk view's geometry stages: the sphere test, the projection through the divide
// tables, side-plane clipping with exact edge projection, and the traversal's small rules
// (tint, depth order, separating planes, nesting, class codes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

#include "tests/scene/shape_fixture.h"
#include "raster/clip_region.h"
#include "views/observer.h"
#include "views/walk_render.h"

namespace {

class PipelineTest : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        ShapeFixture::SetUp();
        observer = NewObject<V_Observer>();
        ASSERT_EQ(observer->Init(scene), 0);
        observer->SetLens(35, 36);
        observer->SetViewHalfSize(200, 150);  // K 388, slopes 1 (x) and 1/2 (y)
        view = NewObject<V_TypedArray<V_ViewVertex>>();
        ASSERT_EQ(view->InitItems(0, 4), 0);
        projected = NewObject<V_TypedArray<V_ProjectedVertex>>();
        ASSERT_EQ(projected->InitItems(0, 4), 0);
    }
    void TearDown() override
    {
        view->Destroy();
        projected->Destroy();
        observer->Destroy();
        ShapeFixture::TearDown();
    }
    V_ProjectedVertex Projected(int i) const { return projected->Item(i); }

    V_Observer* observer = nullptr;
    V_TypedArray<V_ViewVertex>* view = nullptr;
    V_TypedArray<V_ProjectedVertex>* projected = nullptr;
};

TEST_F(PipelineTest, SphereTestRejectsBehindAndOutsideAndNamesGuardPlanes)
{
    struct Case {
        V_Point16 centre;
        int16_t radius;
        int32_t result;
    };
    const Case cases[] = {
        {{0, -10, 0}, 10, -1},   // D = -r: behind
        {{0, -9, 0}, 10, 15},    // D = -r + 1: on to the plane tests, around the eye
        {{0, 1000, 0}, 10, 0},   // well inside
        {{1000, 10, 0}, 10, -1}, // beyond the right side plane
        {{240, 100, 10}, 100, 3},    // straddles the right and top guard planes only
        {{-240, 100, -10}, 100, 12}, // left and bottom
        {{0, 100, 10}, 100, 7},      // both side guards, top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius);
        int16_t depth = -999;
        EXPECT_EQ(observer->TestSphere(c.centre, c.radius, depth), c.result);
        if (c.result != -1 || c.centre.y > -c.radius)
            EXPECT_EQ(depth, c.centre.y);
        else
            EXPECT_EQ(depth, -999);
    }
}

TEST_F(PipelineTest, ProjectionReadsTheTableForItsDepthBand)
{
    const uint32_t n = 388u << 16;
    struct Case {
        int32_t depth;      // 1/64 world unit
        uint32_t reciprocal;
        int16_t worldDepth;
    };
    const Case cases[] = {
        {0x1FFF, (n / 0x1FFF) << 6, 0x1FFF >> 6},
        {0x2000, (n / 8192) << 6, 0x80},
        {0x10000, n / 0x400, 0x400},                                 // shifted: A[0x400]
        // 65,536 world units and beyond read the last entry of D, never past it; the
        // depth field keeps 16 bits.
        {0x400000, static_cast<uint16_t>(n / (32768 + 256 * 127)), 0},
        {0x7FFFFFFF, static_cast<uint16_t>(n / (32768 + 256 * 127)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(view->SetCount(1), 0);
        ASSERT_EQ(view->SetItem(0, V_ViewVertex{c.depth / 2, c.depth, 0, 0}), 0);
        int32_t lo[3], hi[3];
        observer->ProjectVertices(*view, projected, lo, hi);
        const V_ProjectedVertex p = Projected(0);
        EXPECT_EQ(uint32_t{p.reciprocal}, c.reciprocal);
        EXPECT_EQ(p.depth, c.worldDepth);
        EXPECT_EQ(hi[1], c.depth);  // the depth as read, before any shift
        // Half as far right as deep: half of K (until the lateral offset leaves 16 bits).
        if (c.depth <= 0x400000) {
            EXPECT_NEAR(p.x, 194, 1);
        }
        EXPECT_EQ(ScreenPoints(*view)[0].x, p.x);
    }
    // Outside or behind: not projected, the old record stays.
    const int16_t before = Projected(0).x;
    ASSERT_EQ(view->SetItem(0, V_ViewVertex{0, -5, 0, 0}), 0);
    observer->ProjectVertices(*view, projected, nullptr, nullptr);
    EXPECT_EQ(Projected(0).x, before);
}

// The bounds are (x, depth as read, y) over exactly the vertices that were projected,
// with or without the records list; with none projected they keep their start values.
TEST_F(PipelineTest, ProjectionBoundsSpanExactlyTheProjectedVertices)
{
    std::mt19937 random(64);
    auto any = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    const int32_t flagChoices[] = {0, 0, 0, kPlaneRight, kPlaneLeft | kPlaneTop, kPlaneBottom, kVertexOutside};
    struct Case {
        const char* name;
        std::function<V_ViewVertex()> make;
    };
    const Case cases[] = {
        // Every depth band, both sides, screen points that wrap 16 bits, skipped vertices.
        {"mixed", [&] {
             const int32_t depth = any(0, 9) == 0 ? -any(1, 1000) : any(0, 1 << any(4, 30));
             return V_ViewVertex{any(-(1 << 30), 1 << 30), depth, any(-(1 << 30), 1 << 30), flagChoices[any(0, 6)]};
         }},
        // Right of and above the centre only: the x and y minimums lie above 0.
        {"upper right", [&] {
             const int32_t depth = any(64 * 10, 64 * 1000);
             return V_ViewVertex{any(1, depth / 2), depth, any(1, depth / 4), 0};
         }},
        // Nothing projected: behind the eye or outside a clipped plane.
        {"all skipped", [&] {
             return any(0, 1) == 0 ? V_ViewVertex{any(-500, 500), -any(1, 500), 0, 0}
                                   : V_ViewVertex{any(-500, 500), any(0, 5000), any(-500, 500), kVertexOutside};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<V_ViewVertex> input(300);
        for (V_ViewVertex& v : input)
            v = c.make();
        int64_t lo[3] = {2097088, 2097088, 2097088};
        int64_t hi[3] = {-2097152, -2097152, -2097152};
        ASSERT_EQ(view->SetCount(static_cast<int32_t>(input.size())), 0);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(view->SetItem(static_cast<int32_t>(i), input[i]), 0);
        int32_t withRecordsLo[3], withRecordsHi[3];
        observer->ProjectVertices(*view, projected, withRecordsLo, withRecordsHi);
        for (size_t i = 0; i < input.size(); ++i) {
            const V_ViewVertex& v = input[i];
            if (v.flags < 0 || v.depth < 0)
                continue;
            const int64_t vals[3] = {Projected(static_cast<int>(i)).x, v.depth, Projected(static_cast<int>(i)).y};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], vals[k]);
                hi[k] = std::max(hi[k], vals[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(withRecordsLo[k], lo[k]) << "min " << k;
            EXPECT_EQ(withRecordsHi[k], hi[k]) << "max " << k;
        }
        // Without records: the same bounds and the same screen points.
        const std::vector<Point2> points(ScreenPoints(*view), ScreenPoints(*view) + input.size());
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(view->SetItem(static_cast<int32_t>(i), input[i]), 0);
        int32_t plainLo[3], plainHi[3];
        observer->ProjectVertices(*view, nullptr, plainLo, plainHi);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(plainLo[k], withRecordsLo[k]);
            EXPECT_EQ(plainHi[k], withRecordsHi[k]);
        }
        for (size_t i = 0; i < input.size(); ++i) {
            if (input[i].flags >= 0 && input[i].depth >= 0) {
                EXPECT_EQ(ScreenPoints(*view)[i], points[i]) << i;
            }
        }
    }
}

// The walk leaves out a piece whose box projects wholly beyond the view before it sets the
// piece up, trusting that every vertex would have projected beyond: checked against the
// pipeline itself for points all through boxes placed about the view's edges, at every
// depth band, turned and tilted. Boxes well beyond an edge must be seen to be so.
TEST_F(PipelineTest, ABoxSaidToProjectBeyondTheViewDoesSoAtEveryPoint)
{
    std::mt19937 random(79);
    auto any = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const int32_t hw = observer->halfWidth;
    const int32_t hh = observer->halfHeight;
    const double k = observer->k;
    const V_ScreenReach reach{-(hw + 2), hw + 2, hh + 2, -(hh + 2)};
    struct Tilt {
        const char* name;
        int32_t pitch;
        int32_t roll;
    };
    const Tilt tilts[] = {{"level", 0, 0}, {"looking down", 250, 0}, {"rolled", 0, 7}, {"both", 5, 251}};
    // Where a corner is put, in pixels past the view's edge: about the edges, or within the
    // pixel the rounding of a projection may take off.
    struct Band {
        const char* name;
        double from;
        double to;
    };
    const Band bands[] = {{"about the edges", -30, 80}, {"just past the bound", 2, 3.5}};
    int32_t claimed = 0;
    int32_t farClaimed = 0;
    int32_t farBoxes = 0;
    for (const Tilt& tilt : tilts) {
        for (const Band& band : bands) {
            for (int32_t round = 0; round < 800; ++round) {
                SCOPED_TRACE(testing::Message() << tilt.name << ", " << band.name << ", round " << round);
                const int32_t yaw = static_cast<int32_t>(random() % 256);
                observer->SetPosition(static_cast<int16_t>(any(-2000, 2000)), static_cast<int16_t>(any(-2000, 2000)),
                                      static_cast<int16_t>(any(1, 300)));
                observer->SetAngles(tilt.roll, tilt.pitch, yaw);
                // A corner near an edge, in view terms: a depth from every table band, a
                // screen place from inside the view to far beyond one edge or corner.
                const double depth = std::exp(any(std::log(2.0), std::log(3000.0)));
                const double edgeX = (random() % 2 == 0 ? 1 : -1) * (hw + any(band.from, band.to));
                const double edgeY = (random() % 2 == 0 ? 1 : -1) * (hh + any(band.from, band.to));
                const bool onX = random() % 3 != 0;
                const double sx = onX ? edgeX : any(-hw, hw);
                const double sy = onX ? any(-hh, hh) : edgeY;
                const double lat = sx * depth / k;
                const double hgt = sy * depth / k;
                // Back to the world: the inverse of the yaw (the tilt is left in: the box is
                // only near an edge then, which is what the check needs).
                const double yawRad = yaw * 2 * M_PI / 256;
                const double cx = observer->x + lat * std::cos(yawRad) + depth * std::sin(yawRad);
                const double cy = observer->y - lat * std::sin(yawRad) + depth * std::cos(yawRad);
                const double cz = observer->z + hgt;
                V_Box16 box;
                const double size[3] = {any(0, 40), any(0, 40), any(0, 120)};
                const double at[3] = {cx, cy, cz};
                for (int a = 0; a < 3; ++a) {
                    const double lo = at[a] - (random() % 2 == 0 ? 0 : size[a]);
                    box.min[a] = static_cast<int16_t>(std::floor(lo));
                    box.max[a] = static_cast<int16_t>(std::ceil(lo + size[a]));
                }
                const bool says = observer->BoxProjectsBeyond(box, reach);
                // Points through the box: its corners, and others at sixty-fourths of a unit.
                std::vector<V_Vector3> points;
                for (int c = 0; c < 8; ++c)
                    points.push_back(V_Vector3{scene_test::F((c & 1) != 0 ? box.max[0] : box.min[0]),
                                               scene_test::F((c & 2) != 0 ? box.max[1] : box.min[1]),
                                               scene_test::F((c & 4) != 0 ? box.max[2] : box.min[2])});
                for (int i = 0; i < 40; ++i) {
                    V_Vector3 p;
                    Fixed* out[3] = {&p.x, &p.y, &p.z};
                    for (int a = 0; a < 3; ++a)
                        *out[a] = scene_test::F(std::round(any(box.min[a], box.max[a]) * 64) / 64);
                    points.push_back(p);
                }
                auto* world = NewObject<V_TypedArray<V_Vector3>>();
                ASSERT_EQ(world->InitItems(0, 4), 0);
                for (const V_Vector3& p : points)
                    ASSERT_GE(world->AppendItem(p), 0);
                observer->TransformVertices(*world, *view);
                world->Destroy();
                bool unclipped = true;
                for (int i = 0; i < view->Count(); ++i) {
                    const V_ViewVertex v = static_cast<const V_ViewVertex*>(view->Data())[i];
                    unclipped = unclipped && v.depth > 0 &&
                                int64_t{std::max(std::abs(v.lateral), std::abs(v.height))} * observer->k <=
                                    int64_t{kMaxUnclippedReachPx} * v.depth;
                }
                int32_t lo[3], hi[3];
                observer->ProjectVertices(*view, nullptr, lo, hi);
                const bool beyond = lo[0] > reach.maxLeft || hi[0] < reach.minRight || lo[2] > reach.maxBottom ||
                                    hi[2] < reach.minTop;
                if (says) {
                    ++claimed;
                    ASSERT_TRUE(unclipped) << "the set-up would clip it";
                    ASSERT_TRUE(beyond) << "x " << lo[0] << ".." << hi[0] << ", y " << lo[2] << ".." << hi[2];
                }
                // Beyond an edge by a tenth of the view and more, no nearer the eye than two
                // units and within a quarter of the reach the set-up leaves unclipped: the
                // margins must not swallow it.
                const int32_t reachPx = kMaxUnclippedReachPx / 4;
                const bool near = lo[0] >= -reachPx && hi[0] <= reachPx && lo[2] >= -reachPx && hi[2] <= reachPx;
                const bool far = unclipped && near &&
                                 (lo[0] > hw * 1.1 + 8 || hi[0] < -hw * 1.1 - 8 || lo[2] > hh * 1.1 + 8 ||
                                  hi[2] < -hh * 1.1 - 8);
                if (far && lo[1] >= 128) {
                    ++farBoxes;
                    farClaimed += says ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(claimed, 200);
    EXPECT_GT(farBoxes, 100);
    EXPECT_EQ(farClaimed, farBoxes);
}

TEST_F(PipelineTest, ACornerOutsideEachPlaneIsClippedOntoTheScreenEdge)
{
    // A triangle in view space far ahead with one corner beyond one side plane.
    struct Case {
        int32_t plane;
        V_ViewVertex outside;
        int32_t edgeX, edgeY;  // the crossing's screen coordinate on that edge (-1: not fixed)
    };
    const int32_t d = 64 * 100;
    const int32_t ex = observer->edgeX;
    const int32_t ey = observer->edgeY;
    const Case cases[] = {
        {kPlaneRight, {2 * d, d, 0, 0}, ex, INT32_MIN},
        {kPlaneLeft, {-2 * d, d, 0, 0}, -ex - 1, INT32_MIN},
        {kPlaneTop, {0, d, d, 0}, INT32_MIN, ey + 1},
        {kPlaneBottom, {0, d, -d, 0}, INT32_MIN, -ey},
    };
    auto* world = NewObject<V_TypedArray<V_Vector3>>();
    ASSERT_EQ(world->InitItems(3, 4), 0);
    // Plain polygons outside any piece: no texture, classified from the world list.
    auto* polygon = NewObject<V_PiecePolygon>();
    polygon->indexes = NewObject<V_TypedArray<uint16_t>>();
    ASSERT_EQ(polygon->indexes->InitItems(0, 4), 0);
    for (uint16_t i : {0, 1, 2})
        ASSERT_GE(polygon->indexes->AppendItem(i), 0);
    polygon->worldNormal = V_Direction16{0, -256, 0};
    auto* list = NewObject<V_TypedArray<V_PiecePolygon*>>();
    ASSERT_EQ(list->InitItems(0, 1), 0);
    ASSERT_GE(list->AppendItem(polygon), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        ASSERT_EQ(view->SetCount(3), 0);
        ASSERT_EQ(view->SetItem(0, V_ViewVertex{-d / 4, d, -d / 8, 0}), 0);
        ASSERT_EQ(view->SetItem(1, V_ViewVertex{d / 4, d, d / 8, 0}), 0);
        ASSERT_EQ(view->SetItem(2, c.outside), 0);
        ASSERT_EQ(observer->SetupFaces(*list, *world, *view, c.plane), 1);
        EXPECT_EQ(polygon->clippedAway, 0);
        ASSERT_EQ(polygon->visibleIndexes, polygon->clipIndexes);
        ASSERT_EQ(polygon->visibleIndexes->Count(), 4);
        ASSERT_EQ(view->Count(), 5);  // two crossings appended
        EXPECT_LT(view->Item(2).flags, 0);
        EXPECT_EQ(view->Item(3).flags, c.plane);
        EXPECT_EQ(view->Item(4).flags, c.plane);
        for (int i = 3; i < 5; ++i)
            EXPECT_LE(std::llabs(observer->PlaneDistance(view->Item(i), c.plane)), 512);  // on the plane
        observer->ProjectVertices(*view, projected, nullptr, nullptr);
        for (int i = 3; i < 5; ++i) {
            if (c.edgeX != INT32_MIN) {
                EXPECT_EQ(Projected(i).x, c.edgeX);
            }
            if (c.edgeY != INT32_MIN) {
                EXPECT_EQ(Projected(i).y, c.edgeY);
            }
        }
        // Two planes, the corner inside one: the index list shrinks to what survives.
        ASSERT_EQ(view->SetCount(3), 0);
        ASSERT_EQ(view->SetItem(2, c.outside), 0);
        ASSERT_EQ(view->SetItem(0, V_ViewVertex{-d / 4, d, -d / 8, 0}), 0);
        ASSERT_EQ(view->SetItem(1, V_ViewVertex{d / 4, d, d / 8, 0}), 0);
        ASSERT_EQ(observer->SetupFaces(*list, *world, *view, c.plane | (c.plane == kPlaneRight ? kPlaneLeft : kPlaneRight)), 1);
        EXPECT_EQ(polygon->visibleIndexes->Count(), 4);
    }
    // Wholly outside: clipped away, nothing survives.
    ASSERT_EQ(view->SetCount(3), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(view->SetItem(i, V_ViewVertex{3 * d + i, d, 0, 0}), 0);
    EXPECT_EQ(observer->SetupFaces(*list, *world, *view, kPlaneRight), 0);
    EXPECT_EQ(polygon->clippedAway, 1);
    // On the plane counts as inside.
    ASSERT_EQ(view->SetCount(3), 0);
    ASSERT_EQ(view->SetItem(0, V_ViewVertex{d, d, 0, 0}), 0);
    ASSERT_EQ(view->SetItem(1, V_ViewVertex{d / 2, d / 2, 0, 0}), 0);
    ASSERT_EQ(view->SetItem(2, V_ViewVertex{2 * d, 2 * d, 0, 0}), 0);
    EXPECT_EQ(observer->SetupFaces(*list, *world, *view, kPlaneRight), 1);
    EXPECT_EQ(polygon->visibleIndexes->Count(), 3);
    list->Destroy();
    polygon->Destroy();
    world->Destroy();
}

TEST(ViewInterpolation, CrossingsAndTexturePairsSplitTheEdgeByDistance)
{
    const V_ViewVertex a{0, 6400, 640, 0};
    const V_ViewVertex b{6400, 6400, -640, 0};
    const V_ViewVertex m = V_Observer::InterpolateVertex(a, b, 30, -10);  // 3/4 of the way
    EXPECT_EQ(m.lateral, 4800);
    EXPECT_EQ(m.height, 640 - 960);
    EXPECT_EQ(m.flags, 0);
    // Distances far past 32 bits (a full-range world) keep the ratio.
    const V_ViewVertex big = V_Observer::InterpolateVertex(a, b, int64_t{3} << 40, -(int64_t{1} << 40));
    EXPECT_EQ(big.lateral, 4800);
    Fixed u = 0, v = 0;
    V_Observer::InterpolateTexCoord(0, 0x10000, 0x40000, 0x30000, 1, -1, u, v);
    EXPECT_EQ(u, 0x20000);
    EXPECT_EQ(v, 0x20000);
}

TEST(WalkTint, BlendReplaceAndAccumulate)
{
    const RGB48 c{0x8000, 0x4000, 0xFFFF};
    const V_Tint none{};
    EXPECT_EQ(ApplyTint(c, V_Tint{1, 2, 3, 0x0FFF}, true), c);
    const V_Tint red{0xFFFF, 0, 0, 0xF000};
    EXPECT_EQ(ApplyTint(c, red, true), (RGB48{0xFFFF, 0, 0}));
    EXPECT_EQ(ApplyTint(c, red, false), c);  // plain faces keep their colour
    // Half opacity: k = 0x7FFF, each channel halved plus the tint, capped.
    const V_Tint half{0xD000, 0x100, 0, 0x8000};
    const RGB48 t = ApplyTint(c, half, true);
    EXPECT_EQ(t.red, 0xFFFF);  // 0x3FFF + 0xD000 overflows: held
    EXPECT_EQ(t.green, ((0x4000u * 0x7FFFu + 0x7FFF) >> 16) + 0x100);
    EXPECT_EQ(t.blue, (0xFFFFu * 0x7FFFu + 0x7FFF) >> 16);
    (void)none;
}

class WalkRulesTest : public PipelineTest {};

TEST_F(WalkRulesTest, ItemColoursAccumulateTheTintOfTranslucentLayers)
{
    observer->SetOptions(kOptFill | kOptTint);
    const RGB48 plain{0xFFFF, 0x8000, 0};
    uint16_t w = 0x8000;
    V_ItemColors first = ComputeItemColors(plain, plain, w, V_Tint{}, *observer);
    EXPECT_EQ(first.behind.level, 0x8000);
    EXPECT_EQ(first.behind.red, (0xFFFFu * 0x8000u + 0x7FFF) >> 16);
    EXPECT_EQ(first.fill, plain);
    uint16_t w2 = 0x8000;
    const V_ItemColors second = ComputeItemColors(plain, plain, w2, first.behind, *observer);
    const uint32_t m = ((0x8000u ^ 0xFFFFu) * 0x8000u + 0x7FFF) >> 16;
    EXPECT_EQ(second.behind.level, 0x8000 + m);
    EXPECT_EQ(second.fill.blue, first.behind.blue);
    uint16_t w3 = 0x2000;
    const V_ItemColors third = ComputeItemColors(plain, plain, w3, V_Tint{1, 2, 3, 0xF000}, *observer);
    EXPECT_EQ(w3, 0xFFFF);  // seen through an opaque layer: counts as opaque
    EXPECT_EQ(third.fill, (RGB48{1, 2, 3}));
    EXPECT_EQ(third.edge, (RGB48{0, 1, 1}));  // (c >> 1) + (c >> 2)
    observer->SetOptions(kOptFill | kOptMonochrome | kOptTint);
    uint16_t w4 = 0x8000;
    const V_ItemColors mono = ComputeItemColors(plain, plain, w4, first.behind, *observer);
    EXPECT_EQ(mono.fill, kColorWhite);
    EXPECT_EQ(mono.behind.level, first.behind.level);
}

TEST_F(WalkRulesTest, ClassCodeRuleFollowsTheTextureOption)
{
    struct Case {
        uint32_t options;
        int32_t classCode;
        bool shown;
    };
    const Case cases[] = {{kOptTextures, kClassBillboardSlab, true},  {0, kClassBillboardSlab, false},
                          {kOptTextures, kClassBillboardChild, false}, {0, kClassBillboardChild, true},
                          {kOptTextures, 7, true},                    {0, 0, true}};
    for (const Case& c : cases) {
        observer->SetOptions(c.options);
        EXPECT_EQ(ClassShown(c.classCode, *observer), c.shown) << c.options << " " << c.classCode;
    }
}

TEST_F(WalkRulesTest, DepthSortStaysInBoundsAndOrdersFarFirst)
{
    std::vector<V_Object3D*> boxes;
    std::mt19937 random(24);
    auto* list = NewObject<V_DepthSortedPieces>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    for (int i = 0; i < 40; ++i) {
        V_Object3D* box = Box(i, 0, 0, i + 1, 1, 1);
        V_Piece* piece = box->PieceAt(0);
        ASSERT_NE(piece, nullptr);
        piece->screenMin[1] = static_cast<int32_t>(random() % 5000);
        ASSERT_GE(list->AppendItem(piece), 0);
    }
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < list->Count(); ++i)
            list->Item(i)->screenMin[1] = round % 2 == 0 ? static_cast<int32_t>(random() % 5000) : 64 * (random() % 50);
        list->Sort();
        ASSERT_EQ(list->Count(), 40);
        if (round % 2 == 1) {  // whole units: a plain decreasing order
            for (int i = 1; i < list->Count(); ++i)
                EXPECT_GE(list->Item(i - 1)->screenMin[1], list->Item(i)->screenMin[1]);
        }
    }
    list->Destroy();
}

// The walk's depth sort lists far first by whole world units of the nearest depth, pieces
// in one unit in list order: a total order, so leaving a piece out of the list (the walk
// passes over pieces beyond the view before it sorts) moves none of the others. Checked
// against a plain stable sort, and by sorting the list again with pieces taken out.
TEST_F(WalkRulesTest, WalkDepthSortIsATotalOrderByWholeUnits)
{
    std::vector<V_Piece*> pieces;
    for (int i = 0; i < 60; ++i) {
        V_Piece* piece = Box(i, 0, 0, i + 1, 1, 1)->PieceAt(0);
        ASSERT_NE(piece, nullptr);
        pieces.push_back(piece);
    }
    std::mt19937 random(7);
    struct Keys {
        const char* name;
        std::function<int32_t(int)> key;
    };
    const std::vector<Keys> kinds = {
        {"within a unit or two", [&](int) { return static_cast<int32_t>(random() % 150); }},
        {"spread", [&](int) { return static_cast<int32_t>(random() % 20000) - 10000; }},
        {"whole units", [&](int) { return static_cast<int32_t>(64 * (random() % 20)); }},
        {"either side of 0", [&](int) { return static_cast<int32_t>(random() % 260) - 130; }},
        {"all equal", [](int) { return 500; }},
        {"rising by 30", [](int i) { return 30 * i; }},
        {"falling by 30", [](int i) { return -30 * i; }},
        {"one byte apart", [](int i) { return (i % 3) << 14; }},
        {"extremes", [&](int) { return random() % 2 == 0 ? INT32_MIN + static_cast<int32_t>(random() % 100)
                                                         : INT32_MAX - static_cast<int32_t>(random() % 100); }},
    };
    auto* list = NewObject<V_DepthSortedPieces>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    auto sortedOf = [&](const std::vector<V_Piece*>& in) {
        EXPECT_EQ(list->SetCount(0), 0);
        for (V_Piece* p : in)
            EXPECT_GE(list->AppendItem(p), 0);
        SortByDepthKey(*list);
        std::vector<V_Piece*> v;
        for (int i = 0; i < list->Count(); ++i)
            v.push_back(list->Item(i));
        return v;
    };
    // Floor division by 64, larger first; ties keep their places.
    auto reference = [](std::vector<V_Piece*> in) {
        std::stable_sort(in.begin(), in.end(), [](const V_Piece* a, const V_Piece* b) {
            return std::floor(a->screenMin[1] / 64.0) > std::floor(b->screenMin[1] / 64.0);
        });
        return in;
    };
    // With the sort's records, as a frame of a world has them, and without them (memory
    // ran short), sorting the pieces themselves: the same order either way.
    for (const bool records : {true, false}) {
        if (records)
            ReserveNeighbourCandidates(60);
        else
            ReleaseNeighbourCandidates();
        for (const Keys& kind : kinds) {
            for (const int n : {0, 1, 2, 3, 5, 17, 60}) {
                for (int round = 0; round < 8; ++round) {
                    SCOPED_TRACE(testing::Message() << (records ? "records, " : "no records, ") << kind.name
                                                    << ", " << n << " pieces, round " << round);
                    std::shuffle(pieces.begin(), pieces.end(), random);
                    std::vector<V_Piece*> in(pieces.begin(), pieces.begin() + n);
                    for (int i = 0; i < n; ++i)
                        in[static_cast<size_t>(i)]->screenMin[1] = kind.key(i);
                    const std::vector<V_Piece*> all = sortedOf(in);
                    ASSERT_EQ(all, reference(in));
                    // Every third piece, or a random half, left out: the rest keep their order.
                    for (int way = 0; way < 2; ++way) {
                        std::vector<V_Piece*> kept;
                        for (int i = 0; i < n; ++i)
                            if (way == 0 ? i % 3 != 1 : random() % 2 == 0)
                                kept.push_back(in[static_cast<size_t>(i)]);
                        std::vector<V_Piece*> expected;
                        for (V_Piece* p : all)
                            if (std::find(kept.begin(), kept.end(), p) != kept.end())
                                expected.push_back(p);
                        ASSERT_EQ(sortedOf(kept), expected)
                            << (way == 0 ? "every third left out" : "a random half left out");
                    }
                }
            }
        }
    }
    ReserveNeighbourCandidates(60);
    list->Destroy();
}

// Pieces without separating planes, shown, whose screen bounds all overlap: the reorder
// then moves a piece only for its planes.
void ShownOnOneSpot(std::initializer_list<V_Piece*> pieces)
{
    for (V_Piece* p : pieces) {
        p->ClearSeparatingPlanes();
        p->visible = 1;
        p->screenMin[0] = p->screenMin[2] = 0;
        p->screenMax[0] = p->screenMax[2] = 10;
    }
}

TEST_F(WalkRulesTest, SeparatingPlanesMoveTheFartherPieceFirstAndCyclesEnd)
{
    V_Piece* s = Box(0, 0, 0, 1, 1, 1)->PieceAt(0);
    V_Piece* x = Box(2, 0, 0, 3, 1, 1)->PieceAt(0);
    V_Piece* other = Box(5, 0, 0, 6, 1, 1)->PieceAt(0);
    ShownOnOneSpot({s, x, other});
    observer->SetPosition(0, -100, 1);
    auto* list = NewObject<V_TypedArray<V_Piece*>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    auto order = [&] {
        std::vector<V_Piece*> v;
        for (int i = 0; i < list->Count(); ++i)
            v.push_back(list->Item(i));
        return v;
    };
    // The eye lies on s's side of the plane: s is nearer and moves after x.
    s->AddSeparatingPlane(x, V_Point16{1, 0, 0}, V_Direction16{0, 256, 0});
    for (V_Piece* p : {s, other, x})
        ASSERT_GE(list->AppendItem(p), 0);
    ReorderBySeparatingPlanes(*list, *observer);
    EXPECT_EQ(order(), (std::vector<V_Piece*>{x, s, other}));
    // An invisible partner or one that does not overlap on the screen stays put.
    ASSERT_EQ(list->SetCount(0), 0);
    for (V_Piece* p : {s, x})
        ASSERT_GE(list->AppendItem(p), 0);
    x->screenMin[0] = 20;
    x->screenMax[0] = 30;
    ReorderBySeparatingPlanes(*list, *observer);
    EXPECT_EQ(order(), (std::vector<V_Piece*>{s, x}));
    x->screenMin[0] = 0;
    x->screenMax[0] = 10;
    // A zero normal holds on both sides: the pair swaps and swaps back, then stops.
    s->ClearSeparatingPlanes();
    s->AddSeparatingPlane(x, V_Point16{}, V_Direction16{0, 0, 0});
    x->AddSeparatingPlane(s, V_Point16{}, V_Direction16{0, 0, 0});
    ReorderBySeparatingPlanes(*list, *observer);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(order(), (std::vector<V_Piece*>{s, x}));
    EXPECT_TRUE(IsOnViewerSide(V_SeparatingPlane{x, V_Point16{}, V_Direction16{}}, *observer));
    s->ClearSeparatingPlanes();
    list->Destroy();
}

// A lawn's many records, all in the plane of its top, are passed over at once only when
// testing each would have moved nothing: the partner listed after it moves first whenever
// one of its records puts it on the eye's side, as the wrapped 16-bit differences decide.
TEST_F(WalkRulesTest, ALawnsRecordsArePassedOverOnlyWhenNoneCouldMoveAPiece)
{
    V_Piece* lawn = Box(-10, -10, -1, 10, 10, 0)->PieceAt(0);
    V_Piece* x = Box(2, 0, 0, 3, 1, 1)->PieceAt(0);
    V_Piece* unlisted = Box(5, 0, 0, 6, 1, 1)->PieceAt(0);
    ShownOnOneSpot({lawn, x, unlisted});
    auto* list = NewObject<V_TypedArray<V_Piece*>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    const V_Direction16 up{0, 0, 256};
    // Many more records than are tested one by one, the partner's among them.
    auto layLawn = [&](int16_t z) {
        lawn->ClearSeparatingPlanes();
        for (int16_t i = 0; i < 80; ++i) {
            const V_Point16 at{i, static_cast<int16_t>(-i), z};
            ASSERT_TRUE(lawn->AddSeparatingPlane(i == 40 ? x : unlisted, at, up));
        }
    };
    auto reorder = [&] {
        EXPECT_EQ(list->SetCount(0), 0);
        for (V_Piece* p : {lawn, x})
            EXPECT_GE(list->AppendItem(p), 0);
        ReorderBySeparatingPlanes(*list, *observer);
        return std::vector<V_Piece*>{list->Item(0), list->Item(1)};
    };
    const std::vector<V_Piece*> kept{lawn, x};
    const std::vector<V_Piece*> moved{x, lawn};
    struct Case {
        const char* name;
        int16_t lawnZ;
        int16_t eyeZ;
        std::vector<V_Piece*> order;
    };
    const Case cases[] = {
        {"eye above the lawn", 0, 2, kept},
        {"eye below the lawn", 0, -2, moved},
        {"eye in the lawn's plane", 0, 0, moved},
        // 5,000 - (-30,000) wraps to a negative 16-bit difference: on the eye's side.
        {"eye above, the difference wrapping", -30000, 5000, moved},
        {"eye below, the difference wrapping", 30000, -5000, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layLawn(c.lawnZ);
        observer->SetPosition(0, -100, c.eyeZ);
        EXPECT_EQ(reorder(), c.order);
    }
    // What the records share is found again after they change: a record facing the other
    // way, added after a frame passed the lawn over, moves the partner.
    layLawn(0);
    observer->SetPosition(0, -100, 2);
    ASSERT_EQ(reorder(), kept);
    ASSERT_TRUE(lawn->AddSeparatingPlane(x, V_Point16{0, 0, 0}, V_Direction16{0, 0, -256}));
    EXPECT_EQ(reorder(), moved);
    // Removed again, the lawn is passed over as before.
    lawn->RemoveSeparatingPlaneAt(lawn->SeparatingPlaneCount() - 1);
    EXPECT_EQ(reorder(), kept);
    lawn->ClearSeparatingPlanes();
    list->Destroy();
}

TEST_F(WalkRulesTest, NestingBeyondTheLimitDrawsNothing)
{
    V_Object3D* box = Box(-10, 50, -10, 10, 70, 10);
    Adopt(root, box);
    V_Piece* piece = box->PieceAt(0);
    ASSERT_NE(piece, nullptr);
    auto* region = NewObject<V_ClipRegion>();
    region->Init();
    observer->SetOptions(0);  // no fill: nothing reaches the raster side
    gTreeNesting = kMaxTreeNesting;
    observer->progressCounter = 0;
    DrawObjectTree(piece, *observer, region, nullptr, nullptr, V_Tint{});
    EXPECT_EQ(observer->progressCounter, 0);
    EXPECT_EQ(gTreeNesting, kMaxTreeNesting);
    gTreeNesting = kMaxTreeNesting - 1;
    DrawObjectTree(piece, *observer, region, nullptr, nullptr, V_Tint{});
    EXPECT_GT(observer->progressCounter, 0);  // the piece was tested
    EXPECT_EQ(gTreeNesting, kMaxTreeNesting - 1);
    gTreeNesting = 0;
    region->Delete();
}

}  // namespace
