// Clip regions: rows of GDI-mode regions, their intersection against pixel sets, and the
// clip polygons of software-mode regions.
#include "raster/clip_region.h"

#include <gtest/gtest.h>

#include <random>

#include "plat/region.h"
#include "raster/picking.h"
#include "raster/polygon_pipeline.h"
#include "tests/allocation_probe.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// The reference for the pixel comparisons: the source polygon and the outline made from a region's
// rows both go through this same winding fill, so a difference between the two comes from the rows
// and not from two ways of filling.
plat::Region RegionOfPoints(std::span<const Point2> pts)
{
    std::vector<plat::Point> p;
    for (const Point2& q : pts)
        p.push_back({q.x, q.y});
    return plat::Region::FromPolygon(p, plat::FillMode::Winding);
}

// Compares the two flags as well as the four coordinates. A flag of 1 marks an end that is a
// vertex of the polygon and 0 one interpolated along an edge, so a row in the right place with the
// wrong flag still counts as different.
bool RowsEqual(const V_ClipRow& a, const V_ClipRow& b)
{
    return a.leftX == b.leftX && a.leftY == b.leftY && a.rightX == b.rightX && a.rightY == b.rightY &&
           a.leftVertex == b.leftVertex && a.rightVertex == b.rightVertex;
}

// Writes the rows for failure messages, in list order. The two flags stand together without a
// separator: the row {0, 10, 20, 10, 0, 1} reads "(0,10 20,10 01)".
std::string Describe(const std::vector<V_ClipRow>& rows)
{
    std::string s;
    for (const V_ClipRow& r : rows)
        s += "(" + std::to_string(r.leftX) + "," + std::to_string(r.leftY) + " " + std::to_string(r.rightX) + "," +
             std::to_string(r.rightY) + " " + std::to_string(r.leftVertex) + std::to_string(r.rightVertex) + ") ";
    return s;
}

// The caller must see to the region it gets: the tests either put it in a RegionOwner or hand it
// to Intersect, which consumes it. It must not go to both. Too few points still give an object,
// one with no rows.
V_ClipRegion* GdiRegionOf(std::span<const Point2> pts)
{
    V_ClipRegion* r = NewUnbounded();
    return r->BuildRows(pts);
}

}  // namespace

using ClipRegionTest = PipelineTest;

// Rows run from the largest y to the smallest, so from the bottom of the screen up, with a row at
// each y that has a vertex. The triangle with its flat side at y 10 gives the row (0,10)-(10,10)
// first and then its tip, where both ends are the point (5,0).
TEST_F(ClipRegionTest, RowsOfPolygonsTable)
{
    struct Case {
        const char* name;
        std::vector<Point2> points;
        std::vector<V_ClipRow> rows;
        // Compared only when the polygon gives rows, so the zeros of the case with all its points
        // on one y play no part.
        int32_t minY, maxY;
    };
    // The case with the left vertex lower shows where a 0 flag comes from: at y 10 the right end
    // is the vertex (20,10), while the left end lies halfway along the side from (0,0) to (0,20).
    // The row is therefore {0, 10, 20, 10, 0, 1}.
    const Case cases[] = {
        {"rectangle gives its bottom and top rows",
         {{10, 20}, {50, 20}, {50, 60}, {10, 60}},
         {{10, 60, 50, 60, 1, 1}, {10, 20, 50, 20, 1, 1}},
         20,
         60},
        {"flat bottom edge starts with a row spanning it",
         {{0, 10}, {5, 0}, {10, 10}},
         {{0, 10, 10, 10, 1, 1}, {5, 0, 5, 0, 1, 1}},
         0,
         10},
        {"diamond: interpolated ends carry flag 0",
         {{10, 0}, {20, 10}, {10, 30}, {0, 10}},
         {{10, 30, 10, 30, 1, 1}, {0, 10, 20, 10, 1, 1}, {10, 0, 10, 0, 1, 1}},
         0,
         30},
        {"left vertex lower than right one",
         {{0, 0}, {20, 0}, {20, 10}, {0, 20}},
         {{0, 20, 0, 20, 1, 1}, {0, 10, 20, 10, 0, 1}, {0, 0, 20, 0, 1, 1}},
         0,
         20},
        {"all on one y: no rows", {{0, 5}, {10, 5}, {20, 5}}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionOwner r(GdiRegionOf(c.points));
        const auto rows = RowsOf(*r.get());
        // Must stop the test on a mismatch, since the loop below uses one index for both lists and
        // would read past the shorter one.
        ASSERT_EQ(rows.size(), c.rows.size()) << Describe(rows);
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(RowsEqual(rows[i], c.rows[i])) << "row " << i << ": " << Describe(rows);
        if (!rows.empty()) {
            EXPECT_EQ(r->rowsMinY, c.minY);
            EXPECT_EQ(r->rowsMaxY, c.maxY);
            EXPECT_EQ(r->bounded, 1);
        }
    }
}

TEST_F(ClipRegionTest, FewerThanThreePointsMakeNoRowsAndAnEmptyBox)
{
    const Point2 two[] = {{0, 0}, {5, 5}};
    RegionOwner r(GdiRegionOf(two));
    EXPECT_EQ(r->Count(), 0);
    // The box is inside out, with its least y above its greatest. No y lies between 32000 and
    // -32000, so the box reads as empty without a flag of its own.
    EXPECT_EQ(r->rowsMaxY, -32000);
    EXPECT_EQ(r->rowsMinY, 32000);
}

// Demands exact equality, unlike the intersection tests below, because rows at the polygon's own
// vertices need no rounded crossings. The range reaches below zero so that negative coordinates
// are covered too.
TEST_F(ClipRegionTest, OutlineOfRowsCoversThePolygonsPixels)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        const auto poly = RandomConvex(rng, -50, -50, 400, 300);
        RegionOwner r(GdiRegionOf(poly));
        // Leaves its result in the shared list gOutlinePoints, so the points have to be read
        // before another region is turned into an outline.
        r->ToOutline();
        const auto outline = PointsOf(gOutlinePoints);
        // A closed outline repeats its first point at the end, so even a triangle takes four
        // entries.
        ASSERT_GE(outline.size(), 4u);
        EXPECT_EQ(outline.front(), outline.back());
        EXPECT_TRUE(RegionOfPoints(outline) == RegionOfPoints(poly)) << "trial " << trial;
    }
}

TEST_F(ClipRegionTest, FromRectOnABoundedRegionIsRefused)
{
    RegionOwner unbounded(NewUnbounded());
    RegionOwner rect(unbounded->FromRect(0, 0, 100, 50));
    ASSERT_NE(rect.get(), nullptr);
    EXPECT_EQ(rect->rasterMode, kRasterModeGdi);
    // In GDI mode a rectangle is two rows, here the one at y 50 and the one at y 0.
    EXPECT_EQ(rect->Count(), 2);
    EXPECT_EQ(rect->FromRect(10, 10, 20, 20), nullptr);
    // The corners still went to the rectangle list.
    const auto corners = PointsOf(gRectPoints);
    ASSERT_EQ(corners.size(), 4u);
    // The third corner lies opposite the first, so (20,20) shows that the refused call replaced
    // the corners left by the earlier 100 by 50 rectangle.
    EXPECT_EQ(corners[2], (Point2{20, 20}));
}

TEST_F(ClipRegionTest, IntersectionCasesTable)
{
    struct Case {
        const char* name;
        std::vector<Point2> a, b;
        bool empty;
        std::vector<Point2> corners;  // expected outline corners (any order), when checked
    };
    // In the X case the sides that meet first are x = 10 + 0.75y and x = 30 - 0.75y. They cross at
    // y 13.33 and x 20, which is cut to (20,13). The lower crossing, at y 26.67, becomes (20,26),
    // and the two side corners fall on y 20 at x 15 and 25. In the first case the rectangles share
    // the line y 10 but no area, and that counts as empty.
    const Case cases[] = {
        {"y ranges only touch", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 10}, {10, 10}, {10, 20}, {0, 20}}, true, {}},
        {"x ranges apart", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{20, 0}, {30, 0}, {30, 10}, {20, 10}}, true, {}},
        {"overlapping rectangles",
         {{0, 0}, {20, 0}, {20, 20}, {0, 20}},
         {{10, 5}, {30, 5}, {30, 30}, {10, 30}},
         false,
         {{10, 5}, {20, 5}, {20, 20}, {10, 20}}},
        {"strips crossing in an X make corner rows at the crossings",
         {{0, 0}, {10, 0}, {40, 40}, {30, 40}},
         {{30, 0}, {40, 0}, {10, 40}, {0, 40}},
         false,
         {{20, 13}, {25, 20}, {20, 26}, {15, 20}}},
        {"one inside the other gives the inner one",
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
         {{20, 30}, {60, 30}, {40, 70}},
         false,
         {{20, 30}, {60, 30}, {40, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionOwner a(GdiRegionOf(c.a));
        // Held by a plain pointer because Intersect takes this region over, also when nothing is
        // left of it. An owner here would delete it a second time. The region a is not consumed
        // and keeps its owner.
        V_ClipRegion* b = GdiRegionOf(c.b);
        RegionOwner both(a->Intersect(b));
        if (c.empty) {
            EXPECT_EQ(both.get(), nullptr);
            continue;
        }
        ASSERT_NE(both.get(), nullptr);
        EXPECT_EQ(both->bounded, 1);
        both->ToOutline();
        // Copied because the steps below remove points from it, while the shared list stays as
        // ToOutline left it.
        auto outline = std::vector<Point2>(PointsOf(gOutlinePoints).begin(), PointsOf(gOutlinePoints).end());
        // Takes off the closing copy of the first point, which would otherwise count as one corner
        // too many.
        outline.pop_back();
        // Single-point rows put their point in twice.
        outline.erase(std::unique(outline.begin(), outline.end()), outline.end());
        // std::unique compares neighbours within the vector and does not see that the last point
        // is followed by the first. A point that stands at both ends is dropped here.
        if (outline.size() > 1 && outline.front() == outline.back())
            outline.pop_back();
        // Each expected corner may be a pixel off in x and y, as crossings are truncated. The
        // exact count after the loop then rules out additional corners, which this search alone
        // would let through.
        for (const Point2& corner : c.corners) {
            bool found = false;
            for (const Point2& p : outline)
                found = found || (std::abs(p.x - corner.x) <= 1 && std::abs(p.y - corner.y) <= 1);
            EXPECT_TRUE(found) << "corner " << corner.x << "," << corner.y << " rows " << Describe(RowsOf(*both.get()));
        }
        EXPECT_EQ(outline.size(), c.corners.size()) << Describe(RowsOf(*both.get()));
    }
}

TEST_F(ClipRegionTest, IntersectWithUnboundedGivesTheOtherAndConsumesIt)
{
    RegionOwner unbounded(NewUnbounded());
    const Point2 tri[] = {{0, 10}, {5, 0}, {10, 10}};
    V_ClipRegion* other = GdiRegionOf(tri);
    RegionOwner result(unbounded->Intersect(other));
    // The very same object comes back, so ownership passes from the argument to the result, and
    // only the result may have an owner.
    EXPECT_EQ(result.get(), other);
    const Point2 two[] = {{0, 0}, {1, 1}};
    EXPECT_EQ(unbounded->Intersect(GdiRegionOf(two)), nullptr);  // consumed, no leak under ASan
}

// Region clips against pixel sets: the outline of the intersection, filled by the
// platform's polygon rule, covers the And of both polygons' pixels except within a pixel
// of a boundary.
TEST_F(ClipRegionTest, IntersectAgreesWithPixelSets)
{
    std::mt19937 rng(2024);
    int nonEmpty = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Sizes from 20 to 2000 bring in small polygons, where a pixel of rounding weighs heavily,
        // as well as long edges, where interpolation has far to go.
        std::uniform_int_distribution<int32_t> sizeDist(20, 2000);
        const int32_t w = sizeDist(rng), h = sizeDist(rng);
        const auto pa = RandomConvex(rng, 0, 0, w, h);
        const auto pb = RandomConvex(rng, 0, 0, w, h);
        RegionOwner a(GdiRegionOf(pa));
        RegionOwner both(a->Intersect(GdiRegionOf(pb)));
        const plat::Region expected =
            plat::Region::Combine(RegionOfPoints(pa), RegionOfPoints(pb), plat::RegionOp::And);
        const auto da = ToDouble(pa), db = ToDouble(pb);
        // Rows hold whole pixels truncated toward zero (a list's row, then the band's end
        // between rows), so an edge may sit up to two truncations inside: a pixel counts as
        // near a boundary when its square, grown by one pixel, reaches it.
        auto nearBoundary = [&](int32_t x, int32_t y) {
            const DPoint p{x + 0.5, y + 0.5};
            // Half the diagonal of a pixel is about 0.71, so the reach is about 1.71 pixels from
            // the pixel's centre: an edge 1.7 away excuses a difference and one 1.8 away does not.
            const double reach = 1.0 + 0.5 * std::sqrt(2.0);
            return OutlineDistance(p, da) <= reach || OutlineDistance(p, db) <= reach;
        };
        // Stays empty when Intersect gives null. The difference is then the whole expected
        // overlap, so null passes only where that overlap is a sliver lying entirely near the
        // boundaries.
        plat::Region got;
        if (both.get() != nullptr) {
            both->ToOutline();
            got = RegionOfPoints(PointsOf(gOutlinePoints));
            ++nonEmpty;
        }
        const plat::Region diff = plat::Region::Combine(expected, got, plat::RegionOp::Xor);
        int64_t bad = 0;
        for (const plat::Rect& r : diff.Rects())
            for (int32_t y = r.top; y < r.bottom && bad < 5; ++y)
                for (int32_t x = r.left; x < r.right && bad < 5; ++x)
                    if (!nearBoundary(x, y)) {
                        ++bad;
                        ADD_FAILURE() << "trial " << trial << " pixel " << x << "," << y << " rows "
                                      << (both.get() ? Describe(RowsOf(*both.get())) : "none");
                    }
        // One bad trial is enough to go on, and its report is already capped at five pixels.
        if (bad > 0)
            break;
    }
    // Guards against passing for nothing: if most pairs missed each other, the comparison would
    // hardly test an intersection.
    EXPECT_GT(nonEmpty, 50);
}

// The walk view narrows a region again and again: an intersection intersected once more
// still agrees with the pixels.
TEST_F(ClipRegionTest, NestedIntersectionsAgreeWithPixelSets)
{
    std::mt19937 rng(77);
    int nonEmpty = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // All three polygons are drawn before the first result is looked at. A trial skipped below
        // therefore uses up as many random numbers as a full one, and the polygons of later trials
        // do not depend on what Intersect returned.
        const auto pa = RandomConvex(rng, 0, 0, 800, 600);
        const auto pb = RandomConvex(rng, 0, 0, 800, 600);
        const auto pc = RandomConvex(rng, 0, 0, 800, 600);
        RegionOwner a(GdiRegionOf(pa));
        RegionOwner ab(a->Intersect(GdiRegionOf(pb)));
        if (ab.get() == nullptr)
            continue;
        // Unlike Intersect, this takes bare points, so there is no second region to hand over. The
        // region ab keeps its owner beside the new one.
        RegionOwner abc(ab->IntersectPolygon(pc));
        const plat::Region expected = plat::Region::Combine(
            plat::Region::Combine(RegionOfPoints(pa), RegionOfPoints(pb), plat::RegionOp::And), RegionOfPoints(pc),
            plat::RegionOp::And);
        plat::Region got;
        if (abc.get() != nullptr) {
            abc->ToOutline();
            got = RegionOfPoints(PointsOf(gOutlinePoints));
            ++nonEmpty;
        }
        const std::vector<DPoint> outlines[] = {ToDouble(pa), ToDouble(pb), ToDouble(pc)};
        // Corners of the first result are truncated crossings, so the second intersection
        // may place the shared sides one more pixel out.
        const double reach = 2.0 + 0.5 * std::sqrt(2.0);
        const plat::Region diff = plat::Region::Combine(expected, got, plat::RegionOp::Xor);
        int bad = 0;
        for (const plat::Rect& r : diff.Rects())
            for (int32_t y = r.top; y < r.bottom && bad < 3; ++y)
                for (int32_t x = r.left; x < r.right && bad < 3; ++x) {
                    const DPoint p{x + 0.5, y + 0.5};
                    bool near = false;
                    for (const auto& o : outlines)
                        near = near || OutlineDistance(p, o) <= reach;
                    if (!near) {
                        ++bad;
                        ADD_FAILURE() << "trial " << trial << " pixel " << x << "," << y;
                    }
                }
        if (bad > 0)
            break;
    }
    EXPECT_GT(nonEmpty, 20);
}

TEST_F(ClipRegionTest, InitChoosesGdiWithoutAPaneOffscreen)
{
    RegionOwner r(NewUnbounded());
    EXPECT_EQ(r->rasterMode, kRasterModeGdi);
    // Unbounded and empty are separate states: a new region limits nothing, so neither flag is
    // set.
    EXPECT_EQ(r->bounded, 0);
    EXPECT_EQ(r->empty, 0);
    EXPECT_EQ(r->GrowStep(), kClipRowGrowGdi);
    EXPECT_EQ(gDefaultClipRegion->rasterMode, kRasterModeGdi);
}

// ---- Software mode ---------------------------------------------------------------------------

using SoftwareRegionTest = SoftwareTest;

// Each switch is enough by itself to give GDI mode. The region made first, with no switch changed,
// shows that software mode is the starting point, so a change of mode in a case is due to its one
// switch.
TEST_F(SoftwareRegionTest, InitFallsBackToGdiForEachSwitch)
{
    struct Case {
        const char* name;
        int32_t* flag;
        int32_t value;
    };
    const Case cases[] = {
        {"Flash Graphics off", &gFlashGraphics, 0},
        {"GDI only", &gGdiOnly, 1},
        {"picking", &gPickMode, 1},
        {"metafile", &gDrawingMetafile, 1},
    };
    {
        RegionOwner r(NewUnbounded());
        EXPECT_EQ(r->rasterMode, kRasterModeSoftware);
        EXPECT_EQ(r->GrowStep(), kClipRowGrowSoftware);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back after the check so that the next case differs from the start in one switch
        // only. The check between is an EXPECT, which does not leave the test early and skip the
        // restoring.
        const int32_t saved = *c.flag;
        *c.flag = c.value;
        RegionOwner r(NewUnbounded());
        EXPECT_EQ(r->rasterMode, kRasterModeGdi);
        *c.flag = saved;
    }
    V_Offscreen* pane = gPaneOffscreen;
    gPaneOffscreen = nullptr;
    {
        RegionOwner r(NewUnbounded());
        EXPECT_EQ(r->rasterMode, kRasterModeGdi);
    }
    gPaneOffscreen = pane;
}

TEST_F(SoftwareRegionTest, RectangleRegionIsInsetByAQuarterPixel)
{
    RegionOwner unbounded(NewUnbounded());
    RegionOwner r(unbounded->FromRect(10, 20, 11, 40));
    ASSERT_NE(r.get(), nullptr);
    EXPECT_EQ(r->rasterMode, kRasterModeSoftware);
    // A software region keeps its shape in the clip polygon and the edge equations, so its row
    // list stays empty.
    EXPECT_EQ(r->Count(), 0);
    // In 16.16 fixed point 0x4000 is a quarter. The pixel column from 10 to 11 becomes 10.25 to
    // 10.75, which leaves a width of 0x8000, half a pixel.
    EXPECT_EQ(r->clipBox.minX, IntToFixed(10) + 0x4000);
    EXPECT_EQ(r->clipBox.maxX, IntToFixed(11) - 0x4000);
    EXPECT_EQ(r->clipBox.minY, IntToFixed(20) + 0x4000);
    EXPECT_EQ(r->clipBox.maxY, IntToFixed(40) - 0x4000);
    EXPECT_EQ(r->viewBox.minX, r->clipBox.minX);
    ASSERT_NE(r->clipPolygon, nullptr);
    EXPECT_EQ(r->clipPolygon->Count(), 4);
    EXPECT_GT(r->clipPolygon->LockCount(), 0);
    ASSERT_NE(r->edges, nullptr);
    EXPECT_EQ(r->edges->Count(), 4);

    // Half a pixel wide is not more than half a pixel.
    gMinRegionSize = 0x8000;
    // The width after the inset is exactly 0x8000, equal to the least size, and a region has to be
    // larger than that. The size goes back to 0 afterwards because it is a global.
    EXPECT_EQ(unbounded->FromRect(10, 20, 11, 40), nullptr);
    gMinRegionSize = 0;
}

TEST_F(SoftwareRegionTest, NestedRegionsClipToTheirParentAndKeepTheViewBox)
{
    RegionOwner unbounded(NewUnbounded());
    RegionOwner view(unbounded->FromRect(0, 0, 100, 80));
    ASSERT_NE(view.get(), nullptr);
    // Sticks out of the view above and to the right, so both the top and the right side of the
    // child's box have to come from clipping against the parent.
    const Point2 tri[] = {{50, -20}, {150, 40}, {50, 60}};
    RegionOwner child(view->IntersectPolygon(tri));
    ASSERT_NE(child.get(), nullptr);
    EXPECT_EQ(child->bounded, 1);
    EXPECT_EQ(child->rasterMode, kRasterModeSoftware);
    EXPECT_LE(child->clipBox.maxX, view->clipBox.maxX);
    EXPECT_GE(child->clipBox.minY, view->clipBox.minY);
    // The view box is handed down unchanged from the parent while the clip box shrinks, so a
    // nested region still knows the view it lies in.
    EXPECT_EQ(child->viewBox.minX, view->viewBox.minX);
    EXPECT_EQ(child->viewBox.maxY, view->viewBox.maxY);

    const Point2 outside[] = {{200, 0}, {300, 0}, {250, 50}};
    EXPECT_EQ(view->IntersectPolygon(outside), nullptr);
    const Point2 two[] = {{0, 0}, {5, 5}};
    EXPECT_EQ(view->IntersectPolygon(two), nullptr);
}

// Each equation gives a*x + b*y + c for a point in fixed point, negative on the inner side. The
// pentagon's inner point (50,50) must therefore come out below zero for all five edges.
TEST_F(SoftwareRegionTest, EdgesOfTheClipPolygonHaveTheInteriorInside)
{
    RegionOwner unbounded(NewUnbounded());
    const Point2 pentagon[] = {{50, 0}, {100, 40}, {80, 90}, {20, 90}, {0, 40}};
    RegionOwner r(unbounded->IntersectPolygon(pentagon));
    ASSERT_NE(r.get(), nullptr);
    const auto* eq = static_cast<const V_EdgeEquation*>(r->edges->Data());
    const auto* pts = static_cast<const Point2*>(r->clipPolygon->Data());
    const Fixed cx = IntToFixed(50), cy = IntToFixed(50);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Fixed d = gFixedMul(eq[i].a, cx) + gFixedMul(eq[i].b, cy) + eq[i].c;
        // Edge i ends at point i and starts at the one before it, so edge 0 starts at the last
        // point. The allowance of 4 below is 4/65536 of a unit, room for the rounding of the two
        // products and nothing more.
        EXPECT_LT(d, 0);
        // Both ends of edge i lie on it (within rounding).
        const Point2 from = pts[i == 0 ? 4 : i - 1], to = pts[i];
        EXPECT_LE(std::abs(gFixedMul(eq[i].a, from.x) + gFixedMul(eq[i].b, from.y) + eq[i].c), 4);
        EXPECT_LE(std::abs(gFixedMul(eq[i].a, to.x) + gFixedMul(eq[i].b, to.y) + eq[i].c), 4);
    }
}

// A region within a bounded region is made as fully as one within the unbounded region: a
// nested one used to skip its set-up, so its row list had no element size and rows put in
// it were read back from beyond its storage.
TEST_F(SoftwareRegionTest, NestedRegionsAreSetUpLikeEveryOther)
{
    RegionOwner unbounded(NewUnbounded());
    RegionOwner view(unbounded->FromRect(0, 0, 100, 80));
    ASSERT_NE(view.get(), nullptr);
    const Point2 square[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
    const Point2 tri[] = {{20, 20}, {50, 30}, {20, 40}};
    RegionOwner inUnbounded(unbounded->IntersectPolygon(square));
    RegionOwner inView(view->IntersectPolygon(square));
    ASSERT_NE(inView.get(), nullptr);
    RegionOwner twiceNested(inView->IntersectPolygon(tri));
    struct Case {
        const char* name;
        // Borrowed from the owners above, which have to live until the loop has ended.
        V_ClipRegion* region;
    } cases[] = {
        {"rectangle", view.get()},
        {"within the unbounded region", inUnbounded.get()},
        {"within a rectangle", inView.get()},
        {"within a nested region", twiceNested.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.region, nullptr);
        EXPECT_EQ(c.region->bounded, 1);
        EXPECT_EQ(c.region->rasterMode, kRasterModeSoftware);
        EXPECT_EQ(c.region->Count(), 0);
        EXPECT_EQ(c.region->GrowStep(), kClipRowGrowSoftware);
        // Checked before any row is put in: with a wrong element size BuildRows would place its
        // rows wrongly, so the test stops here instead.
        ASSERT_EQ(c.region->ElementSize(), static_cast<int32_t>(sizeof(V_ClipRow)));
        // The row list holds rows: the triangle's first row is its lowest point on screen.
        c.region->BuildRows(tri);
        ASSERT_GE(c.region->Count(), 2);
        EXPECT_EQ(c.region->Item(0).leftY, 40);
        EXPECT_EQ(c.region->Item(0).leftX, 20);
    }
}

// A walk frame makes and deletes a region for every face and feature it draws through:
// regions given back serve the next ones, set up as new ones are, so a frame like the
// last takes no memory for them.
TEST_F(SoftwareRegionTest, DeletedRegionsServeTheNextOnesWithoutNewMemory)
{
    RegionOwner unbounded(NewUnbounded());
    const Point2 square[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
    const Point2 octagon[] = {{30, 0}, {50, 0}, {70, 20}, {70, 40}, {50, 60}, {30, 60}, {10, 40}, {10, 20}};
    const Point2 tri[] = {{20, 20}, {50, 30}, {20, 40}};
    struct Seen {
        // What is kept of each region for comparing the frames. A frame adds six entries: view,
        // face and feature, once for the square and once for the octagon.
        V_ClipBox box;
        int32_t points;
    };
    // One frame's nesting: a view, a face within it, a feature within that. The face's
    // region holds rows when it goes, as a GDI-mode caller may leave it.
    auto frame = [&](std::vector<Seen>& seen) {
        // Plain pointers instead of owners, because the moment of each Delete is part of what is
        // tested: the feature and the face go before the next face is made, and the view goes
        // last.
        V_ClipRegion* view = unbounded->FromRect(0, 0, 100, 80);
        ASSERT_NE(view, nullptr);
        for (const auto& outline : {std::span<const Point2>(square), std::span<const Point2>(octagon)}) {
            V_ClipRegion* face = view->IntersectPolygon(outline);
            ASSERT_NE(face, nullptr);
            V_ClipRegion* feature = face->IntersectPolygon(tri);
            ASSERT_NE(feature, nullptr);
            for (V_ClipRegion* r : {view, face, feature}) {
                EXPECT_EQ(r->bounded, 1);
                EXPECT_EQ(r->empty, 0);
                EXPECT_EQ(r->rasterMode, kRasterModeSoftware);
                // Also proves that a region used again has been emptied, since the faces below are
                // deleted with rows still in them.
                EXPECT_EQ(r->Count(), 0);
                EXPECT_EQ(r->GrowStep(), kClipRowGrowSoftware);
                EXPECT_GT(r->clipPolygon->LockCount(), 0);
                EXPECT_EQ(r->edges->Count(), r->clipPolygon->Count());
                seen.push_back({r->clipBox, r->clipPolygon->Count()});
            }
            face->BuildRows(tri);
            feature->Delete();
            face->Delete();
        }
        view->Delete();
    };
    std::vector<Seen> first, second, third;
    // Room for the six entries of a frame is taken beforehand, so that adding them does not show
    // up as an allocation in the counted frames.
    first.reserve(16);
    second.reserve(16);
    third.reserve(16);
    frame(first);
    size_t made = allocation_probe::Allocations([&] { frame(second); });
    // The octagon's region, kept from the square's, needs more points once; then none.
    made = allocation_probe::Allocations([&] { frame(third); });
    // Without a working probe the count says nothing. The comparison of the boxes below still
    // holds in that case.
    if (allocation_probe::Available()) {
        EXPECT_EQ(made, 0u);
    }
    // The third frame runs on regions given back by the earlier ones, so equal boxes and point
    // counts show that nothing of a region's former use leaks into its next.
    ASSERT_EQ(first.size(), third.size());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(third[i].points, first[i].points);
        EXPECT_EQ(third[i].box.minX, first[i].box.minX);
        EXPECT_EQ(third[i].box.maxX, first[i].box.maxX);
        EXPECT_EQ(third[i].box.minY, first[i].box.minY);
        EXPECT_EQ(third[i].box.maxY, first[i].box.maxY);
    }
}
