// The span rasteriser through software-mode clip regions and the named routines on real
// offscreens: region fills against the reference in every format, outlines without the
// region's border edges, the view clip of lines, coverage of random polygons through
// rectangle and convex regions, and DrawPolygon end to end at 32 and 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "framework/colour_tables.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/raster_hooks.h"
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_counters.h"
#include "raster/span_raster.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/raster/raster_canvas.h"
#include "tests/raster/raster_test_support.h"

using namespace raster_test;

namespace {

// Both helpers expand one fixed test word for the format asked for, so two canvases of the same
// format receive identical fill and line words. A difference between their bytes therefore comes
// from the loop under test and not from the colours.
RasterFillWords Fill(RasterFormat f) { return MakeRasterFillWords(f, kFillWord); }
RasterLineWords Line(RasterFormat f) { return MakeRasterLineWords(f, kLineWord); }

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Turns the row-major mask into a set of (x, row) pairs; on a 96 pixel wide canvas, entry 293
// becomes (5, 3). The set is ordered and holds no duplicates, so a comparison with expected pixels
// does not depend on drawing order.
Pixels WrittenPixels(const Canvas& c)
{
    Pixels out;
    const auto mask = c.WrittenMask();
    for (int32_t r = 0; r < c.Height(); ++r)
        for (int32_t x = 0; x < c.Width(); ++x)
            if (mask[static_cast<size_t>(r * c.Width() + x)] != 0)
                out.insert({x, r});
    return out;
}

// The region keeps its clip polygon in 16.16 fixed point, so a corner stored as 327680 comes back
// as 5.0. The polygon pointer is used unchecked: callers pass only regions they have already found
// to be non-null.
std::vector<std::pair<double, double>> RegionPolygon(const V_ClipRegion& r)
{
    std::vector<std::pair<double, double>> out;
    for (int32_t i = 0; i < r.clipPolygon->Count(); ++i) {
        const Point2 p = r.clipPolygon->Item(i);
        out.push_back({p.x / 65536.0, p.y / 65536.0});
    }
    return out;
}

// Unlike the region's corners, these points are whole pixels and need no scaling. The result is in
// the same units as RegionPolygon's, so InsideDistance values for polygon and region can be
// compared directly.
std::vector<std::pair<double, double>> Doubles(const std::vector<Point2>& p)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& q : p) out.push_back({q.x, q.y});
    return out;
}

// A 32-bit headless screen and a pane offscreen with direct access, Flash Graphics on and
// the pipeline started: regions made now are software-mode regions, and the real routine
// pairs are registered.
class SpanRegionTest : public ::testing::Test {
protected:
    // The work sits in Start and Stop rather than here because some tests change depth halfway:
    // they call Stop and Start(8) themselves, and TearDown then closes whichever setup is current.
    void SetUp() override { Start(32); }
    void TearDown() override { Stop(); }

    void Start(int32_t screenDepth)
    {
        offscreen_test::StartScreen(screenDepth);
        InitPolygonPipeline();
        auto* o = NewObject<V_Offscreen>();
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 200, 100}, -1, nullptr), 0);
        gPaneOffscreen = o;
        ASSERT_EQ(o->HasDirectAccess(), 1);
        // The flag has to be on before the unbounded region is made. The mode check below proves
        // that it took effect; regions in another mode would not exercise the software path these
        // tests are about.
        gFlashGraphics = 1;
        unbounded_ = NewUnbounded();
        ASSERT_EQ(unbounded_->rasterMode, kRasterModeSoftware);
    }
    // Takes things down in the reverse of Start's order: the region goes while the pipeline is
    // still running, then the pipeline, then the screen. A test's own regions must be gone before
    // this runs; scoped owners see to that, since they end with the test body.
    void Stop()
    {
        if (unbounded_ != nullptr)
            unbounded_->Delete();
        // Cleared so that a second Stop deletes nothing twice if the Start in between gave up
        // before making its region.
        unbounded_ = nullptr;
        ExitPolygonPipeline();
        gFlashGraphics = 0;
        // The routine pointers are global and belong to one depth, or to a test's own forwarding
        // routine. Clearing them keeps the next setup from inheriting them.
        gFillPolygon = nullptr;
        gFillPolygonInRegion = nullptr;
        offscreen_test::StopScreen();
    }

    // The parent from which the tests cut their regions with FromRect. The fixture owns it and
    // Stop deletes it.
    V_ClipRegion* unbounded_ = nullptr;
};

}  // namespace

// ---- Region fills in every format ----------------------------------------------------------

TEST_F(SpanRegionTest, RegionFillsMatchTheReferenceInEveryFormat)
{
    RegionOwner rect(unbounded_->FromRect(5, 3, 80, 36));
    ASSERT_NE(rect.get(), nullptr);
    const std::vector<Point2> hexagon = {{30, 0}, {90, 10}, {95, 30}, {50, 45}, {0, 35}, {2, 8}};
    // The hexagon reaches past the rectangle on every side, so the intersection mixes both
    // outlines. Its top edge, for example, runs along y = 3 only from x = 19.5 to x = 48, with
    // slanted hexagon edges on either side.
    RegionOwner convex(rect->IntersectPolygon(hexagon));
    ASSERT_NE(convex.get(), nullptr);
    V_ClipRegion* regions[] = {rect.get(), convex.get()};

    std::mt19937 rng(221);
    // The three fixed shapes stand for three relations to the regions: the triangle crosses the
    // left border at x = 5, the large quadrilateral covers both regions whole, and the rectangle
    // lies inside both and needs no clipping.
    std::vector<std::vector<Point2>> polygons = {
        {{5, 0}, {10, 10}, {0, 10}},
        {{-20, -10}, {120, -5}, {110, 60}, {-15, 70}},
        {{10, 10}, {50, 10}, {50, 30}, {10, 30}},
    };
    // 3 + i % 6 runs through 3 to 8 corners, so the 24 random polygons give four of each corner
    // count.
    for (int32_t i = 0; i < 24; ++i)
        polygons.push_back(RandomClockwisePolygon(rng, -20, -20, 110, 60, 3 + i % 6));

    for (V_ClipRegion* region : regions)
        for (size_t i = 0; i < polygons.size(); ++i)
            for (int32_t pattern = 0; pattern < 2; ++pattern) {
                SCOPED_TRACE(::testing::Message() << "polygon " << i << " pattern " << pattern
                                                  << (region == rect.get() ? " rect" : " convex"));
                // Declared outside the format loop on purpose: the first format's solid mask is
                // kept and the later formats are held to it, because the pixels covered must not
                // depend on the pixel size.
                std::vector<uint8_t> solidMask;
                const auto clip = RegionPolygon(*region);
                for (RasterFormat format : kAllFormats) {
                    SCOPED_TRACE(FormatName(format));
                    Canvas tuned(format, 96, 40), reference(format, 96, 40);
                    const int32_t a = RasterFillPolygonInRegion(
                        tuned.Target(), polygons[i], Fill(format), Line(format), region,
                        kRasterFill, pattern, SpanLoop::Tuned);
                    const int32_t b = RasterFillPolygonInRegion(
                        reference.Target(), polygons[i], Fill(format), Line(format), region,
                        kRasterFill, pattern, SpanLoop::Reference);
                    // The return values are compared as well as the bytes, so a loop that draws
                    // correctly but answers differently still fails.
                    EXPECT_EQ(a, b);
                    ASSERT_TRUE(tuned.SameBytes(reference));
                    ASSERT_TRUE(tuned.Consistent());
                    const auto mask = tuned.WrittenMask();
                    for (int32_t y = 0; y < 40; ++y)
                        for (int32_t x = 0; x < 96; ++x)
                            if (mask[static_cast<size_t>(y * 96 + x)] != 0) {
                                // Distances are measured at pixel centres and are negative
                                // outside. With the rectangle's left border at 5, pixel 5 has its
                                // centre at 5.5 and lies 0.5 inside, while pixel 4 at 4.5 lies 0.5
                                // outside and fails. The quarter pixel of tolerance leaves room
                                // for rounding on slanted edges.
                                ASSERT_GT(InsideDistance(clip, x + 0.5, y + 0.5), -0.25)
                                    << "written outside the region at " << x << ", " << y;
                            }
                    // Only solid masks are compared across formats. A mask drawn with pattern 1 is
                    // checked just between the two loops of its own format.
                    if (pattern == 0) {
                        if (solidMask.empty())
                            solidMask = mask;
                        else
                            ASSERT_EQ(mask, solidMask);
                    }
                }
            }
}

// The span counter and the span log that the benchmarks read: the tuned writers keep them
// per polygon rather than per span, and must end with what the reference records span by
// span: the same spans in the same order, the same pixel count, and for a solid fill the
// pixels the polygon wrote. A log shorter than the frame counts the spans it could not
// hold.
TEST_F(SpanRegionTest, SpanCountsAndLogFollowTheWrittenSpans)
{
    RegionOwner rect(unbounded_->FromRect(5, 3, 80, 36));
    ASSERT_NE(rect.get(), nullptr);
    const std::vector<Point2> hexagon = {{30, 0}, {90, 10}, {95, 30}, {50, 45}, {0, 35}, {2, 8}};
    RegionOwner convex(rect->IntersectPolygon(hexagon));
    ASSERT_NE(convex.get(), nullptr);
    // The null entry stands for a fill without a region: the draw helper below then calls
    // RasterFillPolygon, where only the canvas's own clip applies.
    V_ClipRegion* regions[] = {nullptr, rect.get(), convex.get()};
    std::mt19937 rng(57);
    std::vector<std::vector<Point2>> polygons = {
        {{-20, -10}, {120, -5}, {110, 60}, {-15, 70}},  // covers the region whole
        {{10, 10}, {50, 10}, {50, 30}, {10, 30}},
    };
    for (int32_t i = 0; i < 12; ++i)
        polygons.push_back(RandomClockwisePolygon(rng, -20, -20, 110, 60, 3 + i % 6));

    // The outcome of one fill. The spans are those the log had room for, while logged counts the
    // ones that did not fit too, so the two differ once the log is full.
    struct Recorded {
        std::vector<V_SpanRecord> spans;
        int64_t logged = 0;
        int64_t pixels = 0;
    };
    // Runs one fill with a log attached and collects what it recorded. The log writes straight
    // into the result's vector, which is therefore sized to the full capacity first and cut to the
    // used length afterwards.
    auto draw = [](Canvas& canvas, V_ClipRegion* region, const std::vector<Point2>& polygon, int32_t pattern,
                   SpanLoop loop, int64_t capacity) {
        Recorded out;
        out.spans.resize(static_cast<size_t>(capacity));
        V_SpanLog log;
        log.records = out.spans.data();
        log.capacity = capacity;
        // The pixel counter is global and keeps adding up over fills, so one fill's share is the
        // difference between its values before and after.
        const int64_t before = gRasterSpanPixels;
        gRasterSpanLog = &log;
        const RasterFormat f = canvas.Target().format;
        if (region == nullptr)
            (void)RasterFillPolygon(canvas.Target(), polygon, Fill(f), Line(f), kRasterFill, pattern, loop);
        else
            (void)RasterFillPolygonInRegion(canvas.Target(), polygon, Fill(f), Line(f), region, kRasterFill, pattern,
                                            loop);
        // The log is a local object, so the global pointer must be cleared before the lambda
        // returns; a later fill would otherwise write through a dangling pointer.
        gRasterSpanLog = nullptr;
        out.pixels = gRasterSpanPixels - before;
        out.logged = log.count;
        // The count can run past the capacity. With 7 spans and room for 3, the vector keeps 3
        // records while logged stays at 7.
        out.spans.resize(static_cast<size_t>(std::min(log.count, capacity)));
        return out;
    };
    // Compares the records position by position, so the same spans in another order count as a
    // difference.
    auto same = [](const Recorded& a, const Recorded& b) {
        if (a.logged != b.logged || a.pixels != b.pixels || a.spans.size() != b.spans.size())
            return false;
        for (size_t k = 0; k < a.spans.size(); ++k)
            if (a.spans[k].row != b.spans[k].row || a.spans[k].x != b.spans[k].x || a.spans[k].count != b.spans[k].count)
                return false;
        return true;
    };
    for (V_ClipRegion* region : regions)
        for (size_t i = 0; i < polygons.size(); ++i)
            for (int32_t pattern = 0; pattern < 2; ++pattern)
                for (RasterFormat format : {RasterFormat::Bits8, RasterFormat::Bits32}) {
                    SCOPED_TRACE(::testing::Message() << "polygon " << i << " pattern " << pattern << " region "
                                                      << (region == nullptr ? "none" : region == rect.get() ? "rect" : "convex")
                                                      << " format " << FormatName(format));
                    Canvas tuned(format, 96, 40), reference(format, 96, 40);
                    // The capacity of 256 has to hold every span of the fill: the sum below adds
                    // up the stored records and would fall short of the pixel count if some had
                    // been dropped. It leaves room for six spans on each of the canvas's 40 rows.
                    const Recorded a = draw(tuned, region, polygons[i], pattern, SpanLoop::Tuned, 256);
                    const Recorded b = draw(reference, region, polygons[i], pattern, SpanLoop::Reference, 256);
                    ASSERT_TRUE(same(a, b)) << a.logged << " spans, " << a.pixels << " pixels against "
                                            << b.logged << ", " << b.pixels;
                    int64_t logged = 0;
                    for (const V_SpanRecord& r : a.spans)
                        logged += r.count;
                    EXPECT_EQ(logged, a.pixels);
                    if (pattern == 0) {
                        const auto mask = tuned.WrittenMask();
                        // The mask marks a pixel once however often it is written, while the
                        // counter adds span lengths. Equality therefore also shows that no two
                        // spans of a solid fill overlap.
                        EXPECT_EQ(std::count(mask.begin(), mask.end(), uint8_t{1}), a.pixels);
                    }
                    // Three records: the rest of the spans are counted only, and the pixel
                    // count does not depend on the log.
                    tuned.Reset();
                    const Recorded shortLog = draw(tuned, region, polygons[i], pattern, SpanLoop::Tuned, 3);
                    EXPECT_EQ(shortLog.logged, a.logged);
                    EXPECT_EQ(shortLog.pixels, a.pixels);
                    // A polygon that misses the region has no spans at all, hence the minimum
                    // rather than a plain 3.
                    ASSERT_EQ(shortLog.spans.size(), std::min<size_t>(3, a.spans.size()));
                }
}

// Separates what the region fill answers from what it draws, and checks that an edge created by
// clipping is filled but gets no outline.
TEST_F(SpanRegionTest, RegionResultsAndOutlines)
{
    RegionOwner rect(unbounded_->FromRect(0, 0, 30, 40));
    ASSERT_NE(rect.get(), nullptr);
    RegionOwner far(unbounded_->FromRect(60, 0, 90, 40));
    ASSERT_NE(far.get(), nullptr);
    // The square runs from x = 10 to 50, so the region ending at 30 cuts it, and the region
    // starting at 60 misses it altogether.
    const std::vector<Point2> square = {{10, 10}, {50, 10}, {50, 30}, {10, 30}};
    const RasterFormat f = RasterFormat::Bits32;
    {
        SCOPED_TRACE("fill and outline: the border the region made stays unoutlined");
        Canvas c(f, 96, 40);
        EXPECT_EQ(RasterFillPolygonInRegion(c.Target(), square, Fill(f), Line(f), rect.get(),
                                            kRasterFill | kRasterOutline, 0),
                  1);
        // Rows 10 and 29 are left out because the square's own top and bottom outlines run there;
        // the rows between show the left edge, the clipped edge and the outside without them.
        for (int32_t y = 11; y < 29; ++y) {
            EXPECT_EQ(c.Pixel(10, y), kLineWord) << "left edge, row " << y;
            EXPECT_EQ(c.Pixel(29, y), kFillWord) << "the region's border, row " << y;
            // An untouched 32-bit pixel is expected to read as the complement of the fill word, so
            // it differs from a filled pixel in every bit.
            EXPECT_EQ(c.Pixel(30, y), ~kFillWord) << "outside the region, row " << y;
        }
        EXPECT_EQ(c.Pixel(20, 10), kLineWord) << "top edge";
        EXPECT_TRUE(c.GuardsIntact());
    }
    struct Case {
        const char* name;
        std::vector<Point2> points;
        V_ClipRegion* region;
        int32_t flags;
        int32_t result;
        bool draws;
    };
    // An answer of 1 does not mean that anything was drawn: two points, a polygon the clipper
    // rejects and a null region all answer 1 with an unchanged canvas. Asking for neither fill nor
    // outline, or giving points that all lie on one row, answers 0.
    const Case cases[] = {
        {"two points", {{1, 1}, {9, 9}}, rect.get(), kRasterFill | kRasterOutline, 1, false},
        {"nothing asked", square, rect.get(), 0, 0, false},
        {"outline only, clipped to the region", square, rect.get(), kRasterOutline, 1, true},
        {"rejected by the clipper", square, far.get(), kRasterFill | kRasterOutline, 1, false},
        {"all on one row", {{1, 5}, {9, 5}, {20, 5}}, rect.get(), kRasterFill | kRasterOutline, 0, false},
        {"no region", square, nullptr, kRasterFill, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(f, 96, 40);
        EXPECT_EQ(RasterFillPolygonInRegion(c.Target(), k.points, Fill(f), Line(f), k.region,
                                            k.flags, 0),
                  k.result);
        const Pixels written = WrittenPixels(c);
        EXPECT_EQ(!written.empty(), k.draws);
        // The limit of 30 suits the whole table: the cases that draw use the rectangle ending
        // there, and the far region's case writes nothing.
        for (const auto& [x, y] : written) EXPECT_LT(x, 30) << "outside the region";
    }
}

// An empty region draws nothing and answers 1.
TEST_F(SpanRegionTest, AnEmptyRegionDrawsNothing)
{
    RegionOwner rect(unbounded_->FromRect(0, 0, 30, 40));
    ASSERT_NE(rect.get(), nullptr);
    // Only the flag is changed; the region was made as a 30 by 40 rectangle, and both the triangle
    // and the line lie inside it. Nothing but the flag can account for an untouched canvas.
    rect->empty = 1;
    Canvas c(RasterFormat::Bits8, 64, 40);
    EXPECT_EQ(RasterFillPolygonInRegion(c.Target(), {{{2, 2}, {20, 2}, {20, 20}}},
                                        Fill(RasterFormat::Bits8), Line(RasterFormat::Bits8),
                                        rect.get(), kRasterFill | kRasterOutline, 0),
              1);
    RasterLineInRegion(c.Target(), 0, 5, 20, 5, Line(RasterFormat::Bits8), rect.get());
    EXPECT_TRUE(WrittenPixels(c).empty());
}

// Random clockwise polygons within +-1,000 pixels of a 640 x 480 target through rectangle
// regions (some reaching past the target) and convex regions: every pixel centre more than
// a quarter pixel inside polygon, region and target is written, none more than a quarter
// pixel outside polygon or region, nothing outside the target; random lines stay inside
// the target and the region as well.
TEST_F(SpanRegionTest, RandomPolygonsAndLinesThroughRegions)
{
    std::mt19937 rng(4711);
    // The canvas is larger than the 640 by 480 target, with margins of 3 pixels on the left, 29 on
    // the right and 5 above and below. A write just past the target lands in a margin, where the
    // mask shows its position.
    Canvas c(RasterFormat::Bits32, 672, 490);
    const RasterClipRect target = {3, 5, 643, 485};
    c.Target().clip = target;
    std::uniform_int_distribution<int32_t> coord(-100, 700);
    for (int32_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(::testing::Message() << "case " << i);
        int32_t l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
        if (r < l) std::swap(l, r);
        if (b < t) std::swap(t, b);
        // The added 2 keeps the rectangle at least two pixels wide and high even when both random
        // values agree: l = r = 40 gives 40 to 42.
        RegionOwner rect(unbounded_->FromRect(l, t, r + 2, b + 2));
        if (rect.get() == nullptr)
            continue;
        // Declared outside the branch so that the convex region lives until the end of the case;
        // the region pointer may refer to it in all the loops below.
        RegionOwner convex;
        V_ClipRegion* region = rect.get();
        // Even cases use the rectangle itself, odd ones cut it with a seven-cornered polygon that
        // may reach 50 pixels past it. If the intersection yields no region, the case is skipped.
        if (i % 2 == 1) {
            convex.p = rect->IntersectPolygon(RandomClockwisePolygon(rng, l - 50, t - 50, r + 50, b + 50, 7));
            if (convex.get() == nullptr)
                continue;
            region = convex.get();
        }
        const auto clip = RegionPolygon(*region);
        for (int32_t k = 0; k < 3; ++k) {
            c.Reset();
            const auto poly = RandomClockwisePolygon(rng, target.left - 1000, target.top - 1000,
                                                     target.right + 1000, target.bottom + 1000,
                                                     3 + (i + k) % 6);
            (void)RasterFillPolygonInRegion(c.Target(), poly, Fill(RasterFormat::Bits32),
                                            Line(RasterFormat::Bits32), region, kRasterFill, 0);
            const auto d = Doubles(poly);
            const auto mask = c.WrittenMask();
            for (int32_t y = 0; y < c.Height(); ++y)
                for (int32_t x = 0; x < c.Width(); ++x) {
                    const bool written = mask[static_cast<size_t>(y * c.Width() + x)] != 0;
                    const bool inTarget = x >= target.left && x < target.right && y >= target.top &&
                                          y < target.bottom;
                    // A pixel belongs to the result only if it is inside both shapes, so the
                    // smaller distance decides. With 3.0 inside the polygon but -0.3 at the
                    // region, the value is -0.3 and the pixel must stay untouched.
                    const double inside = std::min(InsideDistance(d, x + 0.5, y + 0.5),
                                                   InsideDistance(clip, x + 0.5, y + 0.5));
                    // The target's borders are whole pixels and are checked exactly. Only the
                    // polygon and region edges have an undecided band, from -0.25 to 0.25, in
                    // which either outcome is accepted.
                    if (!inTarget || inside < -0.25) {
                        ASSERT_FALSE(written) << x << ", " << y;
                    } else if (inside > 0.25) {
                        ASSERT_TRUE(written) << x << ", " << y;
                    }
                }
        }
        // Lines through the region: nothing outside the target, nothing outside a rectangle
        // region's pixels, and against a convex region no pixel centre further out than
        // half a pixel (a line pixel is the one its middle point falls in).
        std::uniform_int_distribution<int32_t> far(-1000, 1600);
        // The last polygon has to be wiped first, or its pixels would be judged as line pixels.
        // The 20 lines then share one canvas and are checked together.
        c.Reset();
        for (int32_t k = 0; k < 20; ++k)
            RasterLineInRegion(c.Target(), far(rng), far(rng), far(rng), far(rng),
                               Line(RasterFormat::Bits32), region);
        ASSERT_TRUE(c.GuardsIntact());
        for (const auto& [x, y] : WrittenPixels(c)) {
            ASSERT_TRUE(x >= target.left && x < target.right && y >= target.top && y < target.bottom)
                << x << ", " << y;
            // A rectangle region has whole-pixel borders, so its lines are held to exact bounds,
            // including the 2 added when it was made. For convex regions the check allows 0.75:
            // half a pixel for the line rule and a quarter more.
            if (region == rect.get()) {
                ASSERT_TRUE(x >= l && x < r + 2 && y >= t && y < b + 2) << x << ", " << y;
            } else {
                ASSERT_GT(InsideDistance(clip, x + 0.5, y + 0.5), -0.75) << x << ", " << y;
            }
        }
        // Lines in the view: nothing outside the target.
        c.Reset();
        // These lines are given no region, so the target's clip rectangle alone has to hold them,
        // though their ends may lie up to about 1,000 pixels outside it.
        for (int32_t k = 0; k < 20; ++k)
            RasterLineInView(c.Target(), far(rng), far(rng), far(rng), far(rng),
                             Line(RasterFormat::Bits32));
        ASSERT_TRUE(c.GuardsIntact());
        for (const auto& [x, y] : WrittenPixels(c))
            ASSERT_TRUE(x >= target.left && x < target.right && y >= target.top && y < target.bottom)
                << x << ", " << y;
    }
}

// ---- Lines clipped to the view ----------------------------------------------------------

TEST(DrawLineInView, BorderLinesDrawNothingAndEndsAreInsetAQuarterPixel)
{
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        std::vector<Point2> pixels;
    };
    // View: left 2, top 1, right 20, bottom 9.
    const Case cases[] = {
        {"on the left border", 2, 1, 2, 8, {}},
        {"on the right border", 20, 1, 20, 8, {}},
        {"on the top border", 2, 1, 19, 1, {}},
        {"on the bottom border", 2, 9, 19, 9, {}},
        {"from the top border down", 5, 1, 5, 4, {{5, 1}, {5, 2}, {5, 3}}},
        {"through the whole view", 0, 4, 30, 4,
         {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4},
          {12, 4}, {13, 4}, {14, 4}, {15, 4}, {16, 4}, {17, 4}, {18, 4}, {19, 4}}},
        {"wholly outside", 25, 0, 30, 8, {}},
    };
    for (const Case& k : cases)
        for (RasterFormat format : kAllFormats) {
            SCOPED_TRACE(::testing::Message() << k.name << " " << FormatName(format));
            Canvas c(format, 32, 12);
            // The view is smaller than the 32 by 12 canvas on every side, so pixels written beyond
            // it appear in the set and break the comparison.
            c.Target().clip = {2, 1, 20, 9};
            RasterLineInView(c.Target(), k.x0, k.y0, k.x1, k.y1, Line(format));
            Pixels expected;
            for (const auto& p : k.pixels) expected.insert({p.x, p.y});
            EXPECT_EQ(WrittenPixels(c), expected);
        }
}

// ---- Named routines and DrawPolygon end to end -----------------------------------------------

namespace {

// Draws a device-space clockwise polygon through `region` with DrawPolygon (which takes
// logical points, y up) into the pane offscreen; answers the written mask of a
// `width` x `height` area.
std::vector<uint8_t> DrawThroughPipeline(V_ClipRegion* region, const std::vector<Point2>& device,
                                         const RGB48& fill, int32_t flags, int32_t width,
                                         int32_t height)
{
    V_Offscreen* o = gPaneOffscreen;
    // The whole area is painted one colour first, because the mask is later found by comparing
    // each pixel with the background.
    offscreen_test::Paint(*o, width, height, [](int32_t, int32_t) { return kColorWhite; });
    o->BeginDraw();
    o->SetScreenRect(plat::Rect{0, 0, width, height});
    std::vector<Point2> logical;
    // DrawPolygon expects y to grow upwards, so the device corner (120, 90) is passed as (120,
    // -90).
    for (const Point2& p : device) logical.push_back({p.x, -p.y});
    (void)region->DrawPolygon(logical, flags, 0, 0, &fill, nullptr, 1, nullptr);
    o->EndDraw();
    // The background as the offscreen holds it (a palette screen's nearest white).
    const RGB48 background = o->GetPixel(width - 1, height - 1);
    std::vector<uint8_t> mask(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            mask[static_cast<size_t>(y * width + x)] = o->GetPixel(x, y) != background;
    return mask;
}

// Each corner lies past a different side of the 10, 5, 140, 80 region used below: y = 3 is above
// it, x = 150 to the right, y = 90 below and x = 8 to the left. All four borders therefore take
// part in the clipping.
const std::vector<Point2> kPipelinePolygon = {{20, 3}, {150, 40}, {120, 90}, {8, 60}};

}  // namespace

// The pointers are read between BeginDraw and EndDraw, when the pane is the raster target and the
// pair matching its depth must be in place.
TEST_F(SpanRegionTest, TheRealPairIsInstalledForTheTarget)
{
    gPaneOffscreen->BeginDraw();
    EXPECT_EQ(gFillPolygon, &FillPolygon32);
    EXPECT_EQ(gFillPolygonInRegion, &FillPolygonInRegion32);
    gPaneOffscreen->EndDraw();
}

// Draws the same polygon through equal regions at both depths and compares masks rather than
// colours, since the palette screen may hold only an approximation of the red.
TEST_F(SpanRegionTest, DrawPolygonGivesTheSameMaskOnThe8BitScreen)
{
    RegionOwner rect(unbounded_->FromRect(10, 5, 140, 80));
    ASSERT_NE(rect.get(), nullptr);
    const RGB48 red{0xFFFF, 0, 0};
    const auto at32 = DrawThroughPipeline(rect.get(), kPipelinePolygon, red, kRasterFill, 200, 100);
    size_t count = 0;
    for (uint8_t m : at32) count += m;
    // Guards against two empty masks passing as equal. The unclipped polygon has an area of about
    // 7,177 pixels and the region only trims its corners, so a correct drawing stays well above
    // 5,000.
    EXPECT_GT(count, 5000u);
    // The region has to go before Stop takes down its parent and the pipeline. The owner's pointer
    // is then cleared so that its destructor does not delete the region again at the end of the
    // test.
    rect.p->Delete();
    rect.p = nullptr;

    Stop();
    Start(8);
    ASSERT_EQ(gPaneOffscreen->BitsPerPixel(), 8);
    RegionOwner rect8(unbounded_->FromRect(10, 5, 140, 80));
    ASSERT_NE(rect8.get(), nullptr);
    gPaneOffscreen->BeginDraw();
    EXPECT_EQ(gFillPolygonInRegion, &FillPolygonInRegion8);
    gPaneOffscreen->EndDraw();
    const auto at8 = DrawThroughPipeline(rect8.get(), kPipelinePolygon, red, kRasterFill, 200, 100);
    EXPECT_EQ(at8, at32);
}

// At 8 bits flag 0x10 chooses the dithered word (odd rows with its halves exchanged), else
// one palette index; at 32 bits the flag changes nothing.
TEST_F(SpanRegionTest, DitherFlagAt8BitsAndIgnoredAt32)
{
    const RGB48 grey{0x7000, 0x7000, 0x9000};
    std::vector<Point2> square = {{0, 0}, {16, 0}, {16, 4}, {0, 4}};
    auto* list = NewObject<V_TypedArray<Point2>>();
    ASSERT_EQ(list->InitItems(0, 8), 0);
    for (const Point2& p : square) ASSERT_GE(list->AppendItem(p), 0);

    // Fills the square, then returns eight sampled words, four from row 0 followed by four from
    // row 1, together with the dithered and the solid value that the colour tables give for the
    // same grey at the current depth.
    auto run = [&](int32_t flags, auto fillRoutine) {
        V_Offscreen* o = gPaneOffscreen;
        o->BeginDraw();
        o->SetScreenRect(plat::Rect{0, 0, 32, 8});
        EXPECT_EQ(fillRoutine(o, list, &grey, nullptr, flags, 0), 1);
        std::vector<uint32_t> words;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t w = 0; w < 4; ++w) {
                uint32_t v = 0;
                // At 8 bits the offsets 0, 4, 8 and 12 read the 16 pixels of the row as four
                // words; at 32 bits the step is 16 bytes, which samples pixels 0, 4, 8 and 12.
                // Both stay inside the 16 pixel wide square. The copy avoids reading bytes through
                // a word pointer.
                std::memcpy(&v, o->GetRowTable()[y] + 4 * w * (o->BitsPerPixel() == 8 ? 1 : 4), 4);
                words.push_back(v);
            }
        const int32_t depth = o->Planes() * o->BitsPerPixel();
        const uint32_t dithered = PixelValue(o->ColorTables(), depth, grey);
        const uint32_t solid = SolidFillValue(o->ColorTables(), depth, grey);
        o->EndDraw();
        return std::make_tuple(words, dithered, solid);
    };
    {
        SCOPED_TRACE("32 bits");
        const auto [plain, w, s] = run(kRasterFill, &FillPolygon32);
        const auto [flagged, w2, s2] = run(kRasterFill | kRasterDithered, &FillPolygon32);
        EXPECT_EQ(plain, flagged);
        EXPECT_EQ(plain[0], w);
    }
    // The point list is given up before the restart and built again afterwards, so no object made
    // under the 32-bit setup is carried into the 8-bit one.
    list->Destroy();
    Stop();
    Start(8);
    list = NewObject<V_TypedArray<Point2>>();
    ASSERT_EQ(list->InitItems(0, 8), 0);
    for (const Point2& p : square) ASSERT_GE(list->AppendItem(p), 0);
    {
        SCOPED_TRACE("8 bits");
        const auto [plain, w, s] = run(kRasterFill, &FillPolygon8);
        for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(plain[static_cast<size_t>(i)], s) << i;
        const auto [dithered, w2, s2] = run(kRasterFill | kRasterDithered, &FillPolygon8);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(dithered[static_cast<size_t>(i)], w2) << "even row, word " << i;
            // The exchange swaps the upper and lower 16 bits: a word 0x11223344 on an even row
            // becomes 0x33441122 on the odd row below it.
            EXPECT_EQ(dithered[static_cast<size_t>(4 + i)], (w2 << 16) | (w2 >> 16)) << "odd row, word " << i;
        }
    }
    list->Destroy();
}

// A null fill colour draws in the fore colour; a null outline colour in the fill colour.
TEST_F(SpanRegionTest, NullColoursStandForWhatTheDrawingLayerWouldDraw)
{
    // The two colours differ so that the pixels show which one was used. The second fill covers
    // the first one's area, so it cannot pass on pixels left over from before.
    const RGB48 fore = offscreen_test::Exact(0x12, 0x34, 0x56);
    const RGB48 fill = offscreen_test::Exact(0xAB, 0xCD, 0xEF);
    auto* list = NewObject<V_TypedArray<Point2>>();
    ASSERT_EQ(list->InitItems(0, 8), 0);
    for (const Point2& p : std::vector<Point2>{{2, 2}, {20, 2}, {20, 12}, {2, 12}})
        ASSERT_GE(list->AppendItem(p), 0);
    V_Offscreen* o = gPaneOffscreen;
    o->BeginDraw();
    o->SetScreenRect(plat::Rect{0, 0, 40, 20});
    SetForeColor(fore);
    EXPECT_EQ(FillPolygon32(o, list, nullptr, nullptr, kRasterFill | kRasterOutline, 0), 1);
    o->EndDraw();
    EXPECT_EQ(o->GetPixel(10, 7), fore);
    // Column 2 is the polygon's left edge, where the outline is drawn, while (10, 7) lies well
    // inside and shows the fill.
    EXPECT_EQ(o->GetPixel(2, 7), fore) << "outline";

    // The region is larger than the polygon on every side, so no edge comes from clipping and the
    // whole outline is drawn.
    RegionOwner rect(unbounded_->FromRect(0, 0, 40, 20));
    ASSERT_NE(rect.get(), nullptr);
    o->BeginDraw();
    EXPECT_EQ(FillPolygonInRegion32(o, list, &fill, nullptr, rect.get(), kRasterFill | kRasterOutline, 0), 1);
    o->EndDraw();
    EXPECT_EQ(o->GetPixel(10, 7), fill);
    EXPECT_EQ(o->GetPixel(2, 7), fill) << "the outline takes the fill colour";
    list->Destroy();
}

// The destination values describe the most recent raster target only: a named routine
// handed another offscreen draws nothing rather than writing through the wrong rows.
TEST_F(SpanRegionTest, OnlyTheCurrentRasterTargetIsDrawn)
{
    offscreen_test::OffscreenOwner other;
    ASSERT_EQ(other->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    // Beginning to draw in the pane after the other offscreen was created makes the pane the
    // current raster target, which the two calls below depend on.
    gPaneOffscreen->BeginDraw();
    gPaneOffscreen->SetScreenRect(plat::Rect{0, 0, 40, 20});
    auto* list = NewObject<V_TypedArray<Point2>>();
    ASSERT_EQ(list->InitItems(0, 8), 0);
    for (const Point2& p : std::vector<Point2>{{0, 0}, {6, 0}, {6, 6}, {0, 6}})
        ASSERT_GE(list->AppendItem(p), 0);
    const RGB48 red{0xFFFF, 0, 0};
    const RGB48 before = other->GetPixel(2, 2);
    EXPECT_EQ(FillPolygon32(other.get(), list, &red, nullptr, kRasterFill, 0), 0);
    // The same list and colour are accepted for the pane, so the 0 just before was due to the
    // target and not to the arguments.
    EXPECT_EQ(FillPolygon32(gPaneOffscreen, list, &red, nullptr, kRasterFill, 0), 1);
    gPaneOffscreen->EndDraw();
    EXPECT_EQ(other->GetPixel(2, 2), before);
    EXPECT_EQ(gPaneOffscreen->GetPixel(2, 2), red);
    list->Destroy();
}

// The named 16.16 line keeps to the target's rectangle: a line from far outside writes
// only the pixels inside (and ASan sees no write past the section).
TEST_F(SpanRegionTest, NamedFixedLinesKeepToTheTarget)
{
    V_Offscreen* o = gPaneOffscreen;
    offscreen_test::Paint(*o, 200, 100, [](int32_t, int32_t) { return kColorBlack; });
    o->BeginDraw();
    // The drawing area is only 40 by 20 of the 200 by 100 painted pixels, so a line running too
    // far would leave white pixels that the loops below can find.
    o->SetScreenRect(plat::Rect{0, 0, 40, 20});
    const RGB48 white = kColorWhite;
    // The ends are whole pixels shifted into 16.16. Their distance of 6,000 pixels is 393,216,000
    // in fixed point and still fits in 32 bits.
    DrawLineFixed32(o, -3000 << 16, 10 << 16, 3000 << 16, 10 << 16, white);
    DrawLineFixed32(o, 5 << 16, -2000 << 16, 5 << 16, 2000 << 16, white);
    o->EndDraw();
    for (int32_t x = 0; x < 200; ++x)
        EXPECT_EQ(o->GetPixel(x, 10), x < 40 ? white : kColorBlack) << x;
    for (int32_t y = 0; y < 100; ++y)
        EXPECT_EQ(o->GetPixel(5, y), y < 20 ? white : kColorBlack) << y;
}

// ---- Polygons that miss the region ---------------------------------------------------------------

namespace {

// The span rasteriser's own routine behind another address: the drawing entries cannot
// tell it is theirs, so every polygon takes the full path.
int32_t ForwardedFillInRegion32(V_Offscreen* target, V_Array* points, const RGB48* fill, const RGB48* outline,
                                V_ClipRegion* region, int32_t flags, int32_t pattern)
{
    return FillPolygonInRegion32(target, points, fill, outline, region, flags, pattern);
}

// What one drawing call leaves behind. The result and mask must agree between the two routes;
// answeredEarly tells which route was taken.
struct Drawn {
    int32_t result = 0;
    std::vector<uint8_t> mask;
    bool answeredEarly = false;  // answered as missing the region, before the target and clip
};

// Draws corners (device pixels, y down; indexed when `indexes` is not empty) through the
// region into a white 200 x 100 pane, by the real routine or the forwarded one.
Drawn DrawCorners(V_ClipRegion* region, const std::vector<Point2>& device, const std::vector<int16_t>& indexes,
                  int32_t flags, bool forwarded)
{
    V_Offscreen* o = gPaneOffscreen;
    offscreen_test::Paint(*o, 200, 100, [](int32_t, int32_t) { return kColorWhite; });
    o->BeginDraw();
    o->SetScreenRect(plat::Rect{0, 0, 200, 100});
    // This must follow BeginDraw, which installs the real pair and would overwrite it. For the
    // same reason the pointer is not restored afterwards: the next call's BeginDraw puts the real
    // routine back.
    if (forwarded)
        gFillPolygonInRegion = &ForwardedFillInRegion32;
    std::vector<Point2> logical;
    for (const Point2& p : device) logical.push_back({p.x, -p.y});
    // The counter of missed polygons keeps running, so a change across this one call shows that
    // the early answer was used.
    const int64_t missedBefore = gRasterPolygonsMissed;
    const RGB48 red{0xFFFF, 0, 0};
    Drawn d;
    d.result = indexes.empty()
                   ? region->DrawPolygon(logical, flags, 0, 0, &red, nullptr, 1, nullptr)
                   : region->DrawIndexedPolygon(logical, indexes, flags, 0, 0, &red, nullptr, 1, nullptr);
    d.answeredEarly = gRasterPolygonsMissed != missedBefore;
    o->EndDraw();
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            d.mask.push_back(o->GetPixel(x, y) != kColorWhite ? 1 : 0);
    return d;
}

}  // namespace

// A filled polygon whose box lies outside the region's clip box is answered before the
// target, the colours and the clip are looked at; every answer and pixel is the full path's. Near misses, touching
// borders and coordinates whose low 16 bits land elsewhere (the clip reads only those)
// take the full path.
TEST_F(SpanRegionTest, PolygonsMissingTheRegionAnswerAsTheFullPath)
{
    RegionOwner rect(unbounded_->FromRect(40, 20, 120, 70));
    ASSERT_NE(rect.get(), nullptr);
    RegionOwner empty(unbounded_->FromRect(40, 20, 120, 70));
    ASSERT_NE(empty.get(), nullptr);
    // This region has the same rectangle as the other one, so only the flag makes the difference.
    empty->empty = 1;
    struct Case {
        const char* name;
        std::vector<Point2> points;
        std::vector<int16_t> indexes;
        int32_t flags;
        bool emptyRegion;
        bool answeredEarly;
    };
    const int32_t fill = kRasterFill;
    // Borders count as half open: a box ending at x = 40 misses the region that starts there,
    // while one ending at 41 takes the full path. A corner at 65536 + 50 has low 16 bits of 50,
    // which falls between 40 and 120, so its box must not be taken for a miss. Bad indexes and
    // outline-only calls also go the full way, so their answers come from there.
    const Case cases[] = {
        {"left, touching the border", {{10, 30}, {40, 30}, {40, 60}, {10, 60}}, {}, fill, false, true},
        {"left, a pixel over the border", {{10, 30}, {41, 30}, {41, 60}, {10, 60}}, {}, fill, false, false},
        {"right, starting on the border", {{120, 30}, {150, 30}, {150, 60}, {120, 60}}, {}, fill, false, true},
        {"right, a pixel over the border", {{119, 30}, {150, 30}, {150, 60}, {119, 60}}, {}, fill, false, false},
        {"above", {{50, 0}, {90, 0}, {90, 20}, {50, 20}}, {}, fill, false, true},
        {"below", {{50, 70}, {90, 70}, {90, 95}, {50, 95}}, {}, fill, false, true},
        {"across", {{0, 0}, {199, 0}, {199, 99}, {0, 99}}, {}, fill, false, false},
        {"far out, but the low 16 bits inside", {{65536 + 50, 30}, {65536 + 90, 30}, {65536 + 90, 60}, {65536 + 50, 60}},
         {}, fill, false, false},
        {"inside, but the low 16 bits far out", {{50 - 65536, 30}, {90, 30}, {90, 60}, {50 - 65536, 60}}, {}, fill,
         false, false},
        {"one point", {{5, 5}}, {}, fill, false, true},
        {"closing duplicate", {{10, 30}, {30, 30}, {30, 60}, {10, 30}}, {}, fill, false, true},
        {"indexed, outside", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {3, 0, 1, 2}, fill, false, true},
        {"indexed, inside", {{50, 30}, {90, 30}, {90, 60}, {50, 60}}, {0, 1, 2, 3}, fill, false, false},
        {"indexed, a bad index", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {0, 1, 4}, fill, false, false},
        {"indexed, a negative index", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {0, -1, 2}, fill, false, false},
        {"no points", {}, {}, fill, false, false},
        {"outline only", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {}, kRasterOutline, false, false},
        {"fill and outline", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {}, fill | kRasterOutline, false, true},
        {"an empty region", {{10, 30}, {30, 30}, {30, 60}, {10, 60}}, {}, fill, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_ClipRegion* region = c.emptyRegion ? empty.get() : rect.get();
        // The forwarded routine draws first and supplies the reference for result and mask; the
        // real routine then runs on a freshly painted pane.
        const Drawn general = DrawCorners(region, c.points, c.indexes, c.flags, true);
        const Drawn fast = DrawCorners(region, c.points, c.indexes, c.flags, false);
        EXPECT_EQ(fast.result, general.result);
        EXPECT_EQ(fast.mask, general.mask);
        // Makes sure the forwarding really kept the early answer out; otherwise the comparison
        // above would set the shortcut against itself.
        EXPECT_FALSE(general.answeredEarly);
        EXPECT_EQ(fast.answeredEarly, c.answeredEarly);
    }
}

// The early answer follows the raster destination: once another offscreen is the target,
// the pane is not drawn and a missing polygon answers 0 as the full path does, and 1 again
// when the pane is the target once more.
TEST_F(SpanRegionTest, AMissFollowsTheRasterTarget)
{
    RegionOwner rect(unbounded_->FromRect(40, 20, 120, 70));
    ASSERT_NE(rect.get(), nullptr);
    offscreen_test::OffscreenOwner other;
    ASSERT_EQ(other->Create(plat::Rect{0, 0, 8, 8}, -1, nullptr), 0);
    // These are logical points with y already negated: on the device the square spans x from 10 to
    // 30 and y from 30 to 60, left of the region's border at 40.
    const std::vector<Point2> miss = {{10, -30}, {30, -30}, {30, -60}, {10, -60}};
    const RGB48 red{0xFFFF, 0, 0};
    V_Offscreen* o = gPaneOffscreen;
    // Both routes must give the same answers, 1, then 0, then 1, as the target moves from the pane
    // to the other offscreen and back.
    for (const bool forwarded : {true, false}) {
        SCOPED_TRACE(forwarded ? "full path" : "early answer");
        o->BeginDraw();
        o->SetScreenRect(plat::Rect{0, 0, 200, 100});
        if (forwarded)
            gFillPolygonInRegion = &ForwardedFillInRegion32;
        EXPECT_EQ(rect->DrawPolygon(miss, kRasterFill, 0, 0, &red, nullptr, 1, nullptr), 1);
        (void)other->SetRasterTarget();
        // Setting a raster target installs the real routines again, so the forwarding address has
        // to be put back after each change. Without it, the rest of this round would test the
        // early answer instead of the full path.
        if (forwarded)
            gFillPolygonInRegion = &ForwardedFillInRegion32;
        EXPECT_EQ(rect->DrawPolygon(miss, kRasterFill, 0, 0, &red, nullptr, 1, nullptr), 0);
        (void)o->SetRasterTarget();
        if (forwarded)
            gFillPolygonInRegion = &ForwardedFillInRegion32;
        EXPECT_EQ(rect->DrawPolygon(miss, kRasterFill, 0, 0, &red, nullptr, 1, nullptr), 1);
        o->EndDraw();
    }
}
