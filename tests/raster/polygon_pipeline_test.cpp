// The polygon pipeline: vertex preparation, the software routine pairs and the GDI path.
#include "raster/polygon_pipeline.h"

#include <gtest/gtest.h>

#include <climits>

#include "framework/drawing_layer.h"
#include "framework/global_memory.h"
#include "framework/v_pane.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "raster/clip_region.h"
#include "raster/picking.h"
#include "tests/framework/section_canvas_support.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Copies the list into a vector of its own, so that one EXPECT_EQ compares count, order and every
// coordinate, and prints both sides when they differ.
std::vector<Point2> Vec(const V_PointList* list)
{
    const auto s = PointsOf(list);
    return {s.begin(), s.end()};
}

// A pane whose drawing origin the preparations read, current for a scope.
struct CurrentPaneScope {
    V_Pane* pane = nullptr;
    // Publishes the pane through gCurrentPane, which is where the preparations find the origin.
    // The destructor sets the global to null instead of putting an earlier pane back, so two of
    // these scopes must not be nested: the end of the inner one would leave the outer one without
    // a current pane.
    CurrentPaneScope(int32_t ox, int32_t oy) : pane(NewObject<V_Pane>())
    {
        pane->centerX = ox;
        pane->centerY = oy;
        gCurrentPane = pane;
    }
    ~CurrentPaneScope()
    {
        // The global is cleared before the pane is destroyed, so it never points at a destroyed
        // object.
        gCurrentPane = nullptr;
        pane->Destroy();
    }
};

}  // namespace

using PreparationTest = PipelineTest;

TEST_F(PreparationTest, PreparePointsTable)
{
    struct Case {
        const char* name;
        std::vector<Point2> in;
        // Non-zero keeps the stored order and 0 reverses it. CopyPointList and FlipTextureV take a
        // flag with the opposite sense, where non-zero reverses.
        int32_t keepOrder;
        std::vector<Point2> out;  // with the origin (0, 0): (x, -y)
    };
    // Device y is origin.y - y, so with a zero origin (1, 2) becomes (1, -2). A point equal to the
    // one before it is dropped, and so is a last point that equals the first: four points in,
    // three out. The result may shrink to two points and is still returned as it is.
    const Case cases[] = {
        {"stored order, y flipped", {{1, 2}, {3, 4}, {5, 6}}, 1, {{1, -2}, {3, -4}, {5, -6}}},
        {"keep-order 0 reverses", {{1, 2}, {3, 4}, {5, 6}}, 0, {{5, -6}, {3, -4}, {1, -2}}},
        {"closing duplicate drawn once", {{1, 2}, {3, 4}, {5, 6}, {1, 2}}, 1, {{1, -2}, {3, -4}, {5, -6}}},
        {"consecutive duplicates leave two points", {{1, 2}, {1, 2}, {3, 4}}, 1, {{1, -2}, {3, -4}}},
        {"empty in, empty out", {}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vec(PreparePoints(c.in, c.keepOrder)), c.out);
    }
}

TEST_F(PreparationTest, PointsGoToDevicePixelsFromThePanesOrigin)
{
    CurrentPaneScope pane(100, 50);
    // x is added to the origin and y is subtracted from it: (10, 20) gives (100 + 10, 50 - 20) =
    // (110, 30), and the negative corner (-5, -5) gives (95, 55).
    const Point2 in[] = {{0, 0}, {10, 20}, {-5, -5}};
    const std::vector<Point2> expected{{100, 50}, {110, 30}, {95, 55}};
    EXPECT_EQ(Vec(PreparePoints(in, 1)), expected);
}

TEST_F(PreparationTest, IndexedPreparationsCheckEveryIndex)
{
    const Point2 verts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The result follows the index list, not the vertex array: index 3 is (0, 10) and comes out
    // first as (0, -10), then vertex 1, then vertex 2.
    const int16_t good[] = {3, 1, 2};
    EXPECT_EQ(Vec(PrepareIndexedPoints(verts, good, 1)), (std::vector<Point2>{{0, -10}, {10, 0}, {10, -10}}));
    // Four vertices allow the indexes 0 to 3, so 4 is the first one past the end, and -1 tests the
    // lower bound of the signed type. One bad index empties the whole result; the good corners are
    // not kept as a smaller polygon.
    const int16_t tooBig[] = {0, 1, 4};
    const int16_t negative[] = {0, -1, 2};
    EXPECT_EQ(PrepareIndexedPoints(verts, tooBig, 1)->Count(), 0);
    EXPECT_EQ(PrepareIndexedPoints(verts, negative, 1)->Count(), 0);
}

TEST_F(PreparationTest, TexturedPairsFollowTheCornerOrderAndAreFlipped)
{
    const Point2 verts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The reciprocal serves as a tag here: vertex i carries i + 1, so a record found in the output
    // tells which vertex it came from.
    V_ColorRecord colors[4];
    for (int i = 0; i < 4; ++i)
        colors[i].reciprocal = static_cast<uint32_t>(i + 1);
    const int16_t corners[] = {2, 0, 3};
    const TexturePair pairs[] = {{IntToFixed(1), IntToFixed(2)}, {IntToFixed(3), IntToFixed(4)},
                                 {IntToFixed(5), IntToFixed(6)}};
    V_PointList* pts = nullptr;
    V_ColorRecordList* cols = nullptr;
    V_TexturePairList* uvs = nullptr;
    // 64 is the texture height and 1 keeps the corner order. The three pointers are outputs, set
    // by the call to the lists that hold the prepared points, records and pairs.
    PrepareIndexedTexturedVertices(verts, colors, pairs, corners, 64, 1, pts, cols, uvs);
    ASSERT_EQ(pts, gPipelinePoints);
    ASSERT_EQ(pts->Count(), 3);
    EXPECT_EQ(uint32_t{cols->Item(0).reciprocal}, 3u);  // vertex 2
    EXPECT_EQ(uint32_t{cols->Item(1).reciprocal}, 1u);
    // The pairs are taken by corner, not by vertex number; v becomes 63 - v.
    EXPECT_EQ(uvs->Item(0), (TexturePair{IntToFixed(1), IntToFixed(61)}));
    // Corner 2 has v = 6, and 63 - 6 = 57. Looked up by vertex number instead, vertex 3 would lie
    // beyond the three pairs.
    EXPECT_EQ(uvs->Item(2), (TexturePair{IntToFixed(5), IntToFixed(57)}));

    // Reversed, a dropped duplicate takes its record and pair with it.
    const Point2 dup[] = {{0, 0}, {0, 0}, {10, 0}};
    // Reversal comes before the duplicate check: the order is vertex 2, 1, 0, and vertex 0 is
    // dropped because it repeats vertex 1. Tags 3 and 2 remain, and the second pair is that of
    // vertex 1, with v = 63 - 4 = 59.
    PrepareTexturedVertices(dup, std::span(colors, 3), pairs, 64, 0, pts, cols, uvs);
    ASSERT_EQ(pts->Count(), 2);
    EXPECT_EQ(uint32_t{cols->Item(0).reciprocal}, 3u);
    EXPECT_EQ(uint32_t{cols->Item(1).reciprocal}, 2u);
    EXPECT_EQ(uvs->Item(1), (TexturePair{IntToFixed(3), IntToFixed(59)}));
    // Only the point list has the number of corners to draw. Code that walks the records or pairs
    // must take its limit from the points, since entries beyond that belong to no corner.
    EXPECT_EQ(cols->Count(), 3);  // the parallel lists keep the input count

    // A pair list shorter than the corners drops the polygon.
    PrepareTexturedVertices(verts, colors, std::span(pairs, 2), 64, 1, pts, cols, uvs);
    // The four vertices and their records are valid by themselves; the two pairs alone cause the
    // empty result.
    EXPECT_EQ(pts->Count(), 0);
}

TEST_F(PreparationTest, ExtremeCoordinatesAreDroppedOrKeptExactlyNeverOverflow)
{
    // Coordinates from a file can be anything; a sum past the 32-bit range drops the
    // polygon, one that fits is kept exact however far out it lies.
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        const char* name;
        Point2 origin;
        Point2 far;         // the one extreme corner; the others are small
        // False means that the whole polygon is expected to come out empty, not merely the far
        // corner.
        bool kept;
        Point2 converted;   // when kept
    };
    // The cases sit on both sides of each limit. With origin.x 100, kMax - 100 lands exactly on
    // kMax and is kept, while kMax - 99 would need kMax + 1 and is dropped. For y the subtraction
    // turns the limits round: -1 - kMin is exactly kMax and fits, whereas 50 - kMin does not.
    const Case cases[] = {
        {"x at the top of the range, origin right", {100, 50}, {kMax, 0}, false, {}},
        {"x at the bottom, origin left", {-100, 50}, {kMin, 0}, false, {}},
        {"y at the bottom: origin.y - y overflows", {100, 50}, {0, kMin}, false, {}},
        {"y at the top, origin above: overflows downwards", {100, -50}, {0, kMax}, false, {}},
        {"y at the bottom with origin.y -1 just fits", {0, -1}, {0, kMin}, true, {0, kMax}},
        {"x at the bottom, origin right, fits", {100, 50}, {kMin, 0}, true, {kMin + 100, 50}},
        {"y at the top, origin below, fits", {100, 50}, {0, kMax}, true, {100, 50 - kMax}},
        {"x just fits at the top", {100, 50}, {kMax - 100, 0}, true, {kMax, 50}},
        {"x one past", {100, 50}, {kMax - 99, 0}, false, {}},
        {"both extreme, origin zero", {0, 0}, {kMin, kMin + 1}, true, {kMin, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentPaneScope pane(c.origin.x, c.origin.y);
        // The far corner stands between two small ones that differ from each other, so no case
        // loses a point as a duplicate.
        const Point2 pts[] = {{1, 1}, c.far, {2, 5}};
        const std::vector<Point2> expected =
            c.kept ? std::vector<Point2>{{c.origin.x + 1, c.origin.y - 1}, c.converted, {c.origin.x + 2, c.origin.y - 5}}
                   : std::vector<Point2>{};
        EXPECT_EQ(Vec(PreparePoints(pts, 1)), expected);
        // With the identity order the indexed preparation has to agree with the direct one, so the
        // same expected list serves for both, and for the textured preparation below.
        const int16_t order[] = {0, 1, 2};
        EXPECT_EQ(Vec(PrepareIndexedPoints(pts, order, 1)), expected);
        V_ColorRecord colors[3]{};
        const TexturePair pairs[] = {{0, 0}, {0, 0}, {0, 0}};
        V_PointList* out = nullptr;
        V_ColorRecordList* cols = nullptr;
        V_TexturePairList* uvs = nullptr;
        PrepareTexturedVertices(pts, colors, pairs, 8, 1, out, cols, uvs);
        EXPECT_EQ(Vec(out), expected);
    }
}

TEST_F(PreparationTest, TextureFlipWrapsOnExtremeValues)
{
    // ((height - 1) << 16) - v taken modulo 2^32, as the span routines read it.
    struct Case {
        int32_t height;
        Fixed v;
        Fixed flipped;
    };
    // For height 8 the first term is 7 << 16 = 0x70000; subtracting 0x80000000 wraps to
    // 0x80070000. A height of INT32_MIN wraps already at height - 1, to 0x7FFFFFFF, and the shift
    // then leaves 0xFFFF0000. Height 0 gives -1 << 16 = 0xFFFF0000, less 1.
    const Case cases[] = {
        {8, INT32_MIN, static_cast<Fixed>(0x80070000u)},
        {8, INT32_MAX, static_cast<Fixed>(0x80070001u)},
        {INT32_MIN, 0, static_cast<Fixed>(0xFFFF0000u)},
        {INT32_MAX, INT32_MIN, static_cast<Fixed>(0x7FFE0000u)},
        {0, 1, static_cast<Fixed>(0xFFFEFFFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const TexturePair pair[] = {{5, c.v}};
        // The last argument 0 keeps the order. Only v is changed; u = 5 must come through as it
        // was.
        V_TexturePairList* flipped = FlipTextureV(pair, c.height, 0);
        ASSERT_EQ(flipped->Count(), 1);
        EXPECT_EQ(flipped->Item(0), (TexturePair{5, c.flipped}));
        const Point2 pts[] = {{0, 0}, {4, 0}, {0, 4}};
        const TexturePair pairs[] = {{5, c.v}, {5, c.v}, {5, c.v}};
        V_ColorRecord colors[3]{};
        V_PointList* out = nullptr;
        V_ColorRecordList* cols = nullptr;
        V_TexturePairList* uvs = nullptr;
        // The textured preparation must flip with the same wrapping arithmetic as FlipTextureV.
        // The three points are distinct, so none is dropped and item 2 is the last corner.
        PrepareTexturedVertices(pts, colors, pairs, c.height, 1, out, cols, uvs);
        ASSERT_EQ(out->Count(), 3);
        EXPECT_EQ(uvs->Item(2), (TexturePair{5, c.flipped}));
    }
}

TEST_F(PreparationTest, CopiesReverseOnANonZeroFlag)
{
    // Unlike the preparations, CopyPointList keeps repeated points and leaves y unflipped, so the
    // output differs from the input in order at most.
    const Point2 in[] = {{1, 1}, {1, 1}, {2, 2}};
    EXPECT_EQ(Vec(CopyPointList(in, 0)), (std::vector<Point2>{{1, 1}, {1, 1}, {2, 2}}));
    EXPECT_EQ(Vec(CopyPointList(in, 1)), (std::vector<Point2>{{2, 2}, {1, 1}, {1, 1}}));
    const TexturePair pairs[] = {{1, IntToFixed(0)}, {2, IntToFixed(7)}};
    // With height 8, v = 7 becomes 0 and v = 0 becomes 7. The flag reverses the list as well, so
    // the pair with u = 2 comes first.
    V_TexturePairList* flipped = FlipTextureV(pairs, 8, 1);
    ASSERT_EQ(flipped->Count(), 2);
    EXPECT_EQ(flipped->Item(0), (TexturePair{2, 0}));
    EXPECT_EQ(flipped->Item(1), (TexturePair{1, IntToFixed(7)}));
}

TEST_F(PreparationTest, GrowthFailureDropsThePolygonAndWritesNothing)
{
    // Every point is different, so the final count of 500 is not reduced by duplicate removal.
    std::vector<Point2> many;
    for (int i = 0; i < 500; ++i)
        many.push_back({i, i * 2});
    {
        // The fault stays on for the whole block, so each of the three calls meets it. The
        // standard vectors filled inside the block do not use this allocator and still grow.
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
        EXPECT_EQ(PreparePoints(many, 1)->Count(), 0);
        const int16_t idx[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        std::vector<int16_t> indexes;
        // All 400 indexes are valid for 500 vertices, so the empty result comes from the failed
        // growth and not from the index check.
        for (int i = 0; i < 400; ++i)
            indexes.push_back(static_cast<int16_t>(i));
        EXPECT_EQ(PrepareIndexedPoints(many, indexes, 1)->Count(), 0);
        (void)idx;
        EXPECT_EQ(CopyPointList(many, 0)->Count(), 0);
    }
    // Once the fault is gone the same request succeeds, which shows that a failed growth leaves
    // the list usable.
    EXPECT_EQ(PreparePoints(many, 1)->Count(), 500);
}

// ---- Software mode: the routine pairs -------------------------------------------------------

using SoftwareDrawTest = SoftwareTest;

TEST_F(SoftwareDrawTest, RoutinePairsSeeTheSoftwareCalls)
{
    RegionOwner unbounded(NewUnbounded());
    ASSERT_EQ(unbounded->rasterMode, kRasterModeSoftware);
    RegionOwner rect(unbounded->FromRect(0, 0, 50, 50));
    ASSERT_NE(rect.get(), nullptr);
    const Point2 tri[] = {{0, 0}, {10, -10}, {0, -10}};
    const RGB48 fill{1, 2, 3}, outline{4, 5, 6};

    // The two recording routines return different values, 7 within a region and 9 without one, so
    // the result shows which routine ran and that DrawPolygon hands its return value on.
    EXPECT_EQ(rect->DrawPolygon(tri, 8 | 0x10, 3, 4, &fill, &outline, 1, nullptr), 7);
    ASSERT_EQ(gFillCalls.size(), 1u);
    const FillCall& inRegion = gFillCalls[0];
    EXPECT_TRUE(inRegion.inRegion);
    EXPECT_EQ(inRegion.target, gPaneOffscreen);
    EXPECT_EQ(inRegion.region, rect.get());
    // Addresses are compared here: the routine receives the caller's own colour pointers, and null
    // stays possible for either colour.
    EXPECT_EQ(inRegion.fill, &fill);
    EXPECT_EQ(inRegion.outline, &outline);
    EXPECT_EQ(inRegion.flags, 8 | 0x10);
    EXPECT_EQ(inRegion.pattern, 3);
    EXPECT_EQ(inRegion.points, (std::vector<Point2>{{0, 0}, {10, 10}, {0, 10}}));

    // The order argument is 0 this time, so the unbounded region's routine sees the corners
    // reversed.
    EXPECT_EQ(unbounded->DrawPolygon(tri, 4, 5, 0, nullptr, nullptr, 0, nullptr), 9);
    ASSERT_EQ(gFillCalls.size(), 2u);
    EXPECT_FALSE(gFillCalls[1].inRegion);
    EXPECT_EQ(gFillCalls[1].points, (std::vector<Point2>{{0, 10}, {10, 10}, {0, 0}}));

    // The index list itself runs backwards and the order is kept, which gives the same points as
    // the reversed call above.
    const int16_t indexes[] = {2, 1, 0};
    EXPECT_EQ(rect->DrawIndexedPolygon(tri, indexes, 8, 1, 0, nullptr, nullptr, 1, nullptr), 7);
    ASSERT_EQ(gFillCalls.size(), 3u);
    EXPECT_EQ(gFillCalls[2].points, (std::vector<Point2>{{0, 10}, {10, 10}, {0, 0}}));

    // A corner whose device pixel leaves the 32-bit range drops the polygon on both
    // paths, before or after the quick region test.
    const Point2 far[] = {{0, 0}, {INT32_MIN, -10}, {0, INT32_MIN}};
    EXPECT_EQ(rect->DrawPolygon(far, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(unbounded->DrawPolygon(far, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    const int16_t farOrder[] = {0, 1, 2};
    EXPECT_EQ(rect->DrawIndexedPolygon(far, farOrder, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(gFillCalls.size(), 3u);

    // A bad index draws nothing; no routine for the format draws nothing.
    const int16_t bad[] = {0, 1, 9};
    EXPECT_EQ(rect->DrawIndexedPolygon(tri, bad, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    // With both routine pointers null, each path has to return 0 without calling through them.
    gFillPolygon = nullptr;
    gFillPolygonInRegion = nullptr;
    EXPECT_EQ(rect->DrawPolygon(tri, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(unbounded->DrawPolygon(tri, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(gFillCalls.size(), 3u);
}

// ---- GDI mode on a 32-bit section ----------------------------------------------------------------

class GdiDrawTest : public PipelineTest, protected SectionCanvas {
protected:
    // The platform layer starts first because the canvas and the device context calls rest on it.
    // If the start fails, the assertion leaves SetUp and the test body is not run.
    void SetUp() override
    {
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {320, 200};
        ASSERT_TRUE(plat::Startup(options));
        PipelineTest::SetUp();
        Open();
        SelectPattern(kPatternSolid);
    }
    void TearDown() override
    {
        // The canvas is closed while the platform layer is still running; Shutdown comes last.
        PipelineTest::TearDown();
        Close();
        plat::Shutdown();
    }
    // Returns a copy of the pixels, so later drawing cannot alter a snapshot already taken.
    std::vector<uint32_t> Snapshot() const { return {pixels, pixels + kSize * kSize}; }
};

TEST_F(GdiDrawTest, FillUsesANullPenAndCoversThePolygonsPixels)
{
    const Point2 square[] = {{10, -10}, {40, -10}, {40, -30}, {10, -30}};  // device (10,10)-(40,30)
    const RGB48 red{0xFFFF, 0, 0};
    ASSERT_EQ(gDefaultClipRegion->DrawPolygon(square, 8, 1, 0, &red, nullptr, 1, nullptr), 1);
    const plat::Point device[] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
    // The expected pixels come from the platform's own polygon region, which leaves out the right
    // and bottom edges. A real pen would paint along those edges too, and the comparison below
    // would fail there.
    const plat::Region expected = plat::Region::FromPolygon(device, plat::FillMode::Winding);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(At(x, y) != 0xFFFFFF, expected.Contains({x, y})) << x << "," << y;
    // The fill colour stays behind as the fore colour after the call; it is not put back.
    EXPECT_EQ(GetForeColor(), red);
}

TEST_F(GdiDrawTest, GreyPatternOutlinesAreMidGreyAndStateIsRestored)
{
    const Point2 square[] = {{10, -10}, {40, -10}, {40, -30}, {10, -30}};
    const RGB48 blue{0, 0, 0xFFFF};
    for (const int32_t pattern : {kPatternLight, kPatternHalf, kPatternDark}) {
        SCOPED_TRACE(pattern);
        // Each pass starts from a white canvas, since the outline of the previous pattern would
        // otherwise satisfy the pixel check.
        for (int i = 0; i < kSize * kSize; ++i)
            pixels[i] = 0xFFFFFF;
        SelectPattern(kPatternSolid);
        (void)SetPenMode(kPenModeMergeNot);
        const int mixBefore = plat::GetROP2(dc);  // the drawing layer's own mix for that pen mode
        // ALTERNATE is chosen because the winding call needs the other mode: if the call did not
        // put the old mode back, the check at the end of the loop would see it. The unusual pen
        // mode set above does the same for the mix.
        plat::SetPolyFillMode(dc, plat::ALTERNATE);
        ASSERT_EQ(gDefaultClipRegion->DrawPolygonWinding(square, 4, kPenModeNormal, 0, pattern, &blue, nullptr, 1,
                                                         nullptr),
                  1);
        // The outline's top edge is mid-grey (0x80 per channel).
        EXPECT_EQ(At(20, 10), 0x808080u);
        // Flag 4 alone draws just the outline. The square covers device (10,10) to (40,30), so
        // (20, 10) lies on its top edge and (20, 20) inside it.
        EXPECT_EQ(At(20, 20), 0xFFFFFFu);  // not filled
        EXPECT_EQ(GetPattern(), kPatternSolid);
        EXPECT_EQ(GetForeColor(), blue);
        EXPECT_EQ(plat::GetROP2(dc), mixBefore);
        EXPECT_EQ(plat::GetPolyFillMode(dc), plat::ALTERNATE);
    }
    // Without a fill colour the fore colour goes back to black.
    (void)SetPenMode(kPenModeNormal);
    // The loop left blue as the fore colour, so black afterwards can only come from this call.
    gDefaultClipRegion->DrawPolygon(square, 4, 0, kPatternHalf, nullptr, nullptr, 1, nullptr);
    EXPECT_EQ(GetForeColor(), kColorBlack);
    EXPECT_EQ(GetPattern(), kPatternSolid);
}

TEST_F(GdiDrawTest, XorOutlinesDrawnTwiceRestoreEveryPixel)
{
    // The unsigned product wraps and scatters the values over the 24 colour bits, so neighbouring
    // pixels differ and a drawing mode that merely overwrites them could not restore the picture.
    for (int i = 0; i < kSize * kSize; ++i)
        pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    const auto before = Snapshot();
    const Point2 tri[] = {{5, -5}, {60, -20}, {20, -60}};
    const RGB48 c{0x1234, 0x5678, 0x9ABC};
    // XOR with the same value twice gives the old pixel back, p ^ m ^ m = p. Both passes must
    // therefore touch exactly the same pixels. Where outline and fill overlap, a pixel changes
    // twice in each pass and still comes back.
    for (int pass = 0; pass < 2; ++pass)
        gDefaultClipRegion->DrawPolygonWinding(tri, 4 | 8, kPenModeMarquee, 0, 0, &c, &c, 1, nullptr);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GdiDrawTest, BoundedRegionsClipTheFillToTheirRows)
{
    RegionOwner unbounded(NewUnbounded());
    RegionOwner rect(unbounded->FromRect(20, 20, 50, 50));
    ASSERT_EQ(rect->rasterMode, kRasterModeGdi);
    // The polygon covers device (0,0) to (64,64), more than the region on every side, so the
    // region alone sets the limits of what is painted.
    const Point2 big[] = {{0, 0}, {64, 0}, {64, -64}, {0, -64}};
    ASSERT_EQ(rect->DrawPolygon(big, 8, 1, 0, nullptr, nullptr, 1, nullptr), 1);
    // The rectangle is half-open: column and row 20 are painted, 49 is the last, and 50 stays
    // white.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            EXPECT_EQ(At(x, y) != 0xFFFFFF, x >= 20 && x < 50 && y >= 20 && y < 50) << x << "," << y;
    // This square ends at device (10,10) and does not reach the region at (20,20), so the call
    // reports 0, not the 1 of a polygon that was drawn.
    const Point2 outside[] = {{0, 0}, {10, 0}, {10, -10}, {0, -10}};
    EXPECT_EQ(rect->DrawPolygon(outside, 8, 1, 0, nullptr, nullptr, 1, nullptr), 0);
}
