// The ruler's scale on its own: zoom quantisation by units kind, the tick rhythm, pointer
// snapping, origin alignment (ticks on whole pixels), centring and scroll factors.
#include "document/ruler_scale.h"

#include "framework/app_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A signed 16.16 number runs from -32768 to just under 32768, so F(32767) is the last whole value
// it can hold.
Fixed F(double v) { return DoubleToFixed(v); }

// Kept outside the fixture because the lambda installed in SetUp captures nothing and could not
// reach a member.
std::vector<int32_t> g_beeps;

// A scale of a fixed length, with list-marker entries given by the test.
class TestScale : public V_RulerScale {
public:
    TestScale() = default;
    // Matches InitScale, also for a second scale that a test makes as a local and when a check
    // ends the test early.
    ~TestScale() override { DestroyScale(); }
    struct Marker {
        int16_t pixel;
        Fixed value;
    };
    // A change here shows only after the next BuildTicks, which asks for the entries again.
    std::vector<Marker> markers;

protected:
    // Adds one entry per marker and tells whether there were any. The index stored in the entry is
    // the one later given to ListMarkerValue, so the markers must keep their order while the ticks
    // are in use.
    bool RefreshMarkerEntries() override
    {
        for (size_t i = 0; i < markers.size(); ++i) {
            V_RulerTick t{kTickListMarker, markers[i].pixel, static_cast<int16_t>(i), 0};
            EXPECT_GE(ticks->AppendItem(t), 0);
        }
        return !markers.empty();
    }
    Fixed ListMarkerValue(int32_t index) const override { return markers[static_cast<size_t>(index)].value; }
};

class RulerScaleTest : public ::testing::Test {
protected:
    // The hook is installed before the scale is set up, so no real beep sounds, and the record is
    // cleared at the end so that a test counts only its own. The scale has no window to measure,
    // so its length is set by hand and the ticks are built again to fill it.
    void SetUp() override
    {
        g_beeps.clear();
        gRulerBeepHook = [](int32_t kind) { g_beeps.push_back(kind); };
        ASSERT_EQ(s.InitScale(), 0);
        s.length = 400;
        s.BuildTicks();
        g_beeps.clear();
    }
    // The hook is global and outlives the test, so the real beep is put back.
    void TearDown() override { gRulerBeepHook = Beep; }
    // Writes the units directly, without fitting the zoom to them, so a SetZoom must follow.
    // SetUnits does both.
    void SetKind(int32_t kind)
    {
        V_Units u{};
        u.Init();
        u.SetKind(kind);
        s.units.CopyFrom(u);
    }
    // Returns a copy, which stays as it is when the scale builds its ticks again.
    std::vector<V_RulerTick> Entries() const
    {
        std::vector<V_RulerTick> out;
        for (int32_t i = 0; i < s.Ticks()->Count(); ++i)
            out.push_back(s.Ticks()->Item(i));
        return out;
    }
    TestScale s;
};

// Zoom is pixels per unit. A row gives the spacing, the pixels are zoom times spacing rounded to a
// whole number, and the zoom is worked out again from them. Miles at 4000 with a spacing of 1/64
// give 62.5, rounded to 63, so the zoom becomes 63 * 64 = 4032. Out of range, the pixels stop at a
// limit: metres at 0.001 would need 5 pixels for 5000 units, get 50 with a beep, and end at 0.01.
TEST_F(RulerScaleTest, SetZoomQuantisesToARowOfTheUnitsKind)
{
    struct Case {
        const char* what;
        int32_t kind;
        double zoom;
        Fixed spacing;
        int32_t pixels, subdivisions, mediumEvery;
        double zoomAfter;
        size_t beeps;
    } cases[] = {
        {"metres at 1.0", kUnitMetre, 1.0, F(100), 100, 10, 10, 1.0, 0},
        {"metres at 0.5", kUnitMetre, 0.5, F(200), 100, 10, 10, 0.5, 0},
        {"metres at 0.25", kUnitMetre, 0.25, F(500), 125, 10, 10, 0.25, 0},
        {"beyond the first row", kUnitMetre, 200.0, F(1), 130, 10, 10, 130.0, 1},
        {"beyond the last row", kUnitMetre, 0.001, F(5000), 50, 10, 10, 0.01, 1},
        {"exactly 130 moves on", kUnitMetre, 130.0, F(2), 130, 10, 10, 65.0, 0},
        {"inches at 1.0", kUnitInch, 1.0, F(60), 60, 10, 1, 1.0, 0},
        {"inches at 60", kUnitInch, 60.0, F(1), 60, 8, 3, 60.0, 0},
        {"feet at 12", kUnitFoot, 12.0, F(5), 60, 10, 4, 12.0, 0},
        {"a 1/192 foot row", kUnitFoot, 20000.0, 341, 104, 8, 3, 104.0 / (341 / 65536.0), 0},
        {"miles at 0.01", kUnitMile, 0.01, F(10000), 100, 10, 10, 0.01, 0},
        {"a 1/64 mile row, half a pixel rounds up", kUnitMile, 4000.0, F(1.0 / 64), 63, 10, 10, 63 * 64.0, 0},
        {"passing the last row at 50: no beep", kUnitMile, 0.005, F(10000), 50, 10, 10, 0.005, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_beeps.clear();
        SetKind(c.kind);
        s.SetZoom(c.zoom);
        EXPECT_EQ(s.spacing, c.spacing);
        EXPECT_EQ(s.pixelsPerSpacing, c.pixels);
        EXPECT_EQ(s.subdivisions, c.subdivisions);
        EXPECT_EQ(s.mediumEvery, c.mediumEvery);
        // Both sides divide the raw integers and drop the remainder: the 1/192 foot row gives 341
        // / 8 = 42.
        EXPECT_EQ(s.minorStep, c.spacing / c.subdivisions);
        // The margin covers the rounding of the zoom to 16.16: one part in 10000 for large zooms
        // and one last bit for small ones.
        EXPECT_NEAR(s.GetZoom(), c.zoomAfter, c.zoomAfter * 1e-4 + 1.0 / 65536);
        EXPECT_EQ(g_beeps.size(), c.beeps);
        // A whole spacing measures its pixels both ways.
        EXPECT_EQ(s.ValueToPixel(s.spacing, 2), c.pixels);
        EXPECT_NEAR(FixedToDouble(s.PixelToValue(c.pixels, 2)), FixedToDouble(s.spacing),
                    FixedToDouble(s.spacing) * 0.002 + 2.0 / 65536);
        // The inverse zoom is kept multiplied by two to the power of shift, which saves precision
        // at large zooms. The shift stops at 10, so only there may the value fall below 512.
        EXPECT_LE(s.shift, 10);
        EXPECT_TRUE(s.inverseZoom >= F(512) || s.shift == 10) << "at least 9 significant bits";
    }
}

TEST_F(RulerScaleTest, ZoomOneKeepsFullPrecisionAndBadZoomsChangeNothing)
{
    s.SetZoom(1.0);
    // 1 / 1.0 times 2 to the power of 9 is 512, so at zoom 1 pixels turn into values without any
    // error.
    EXPECT_EQ(s.zoom, gFixedOne);
    EXPECT_EQ(s.shift, 9);
    EXPECT_EQ(s.inverseZoom, F(512));
    EXPECT_EQ(s.PixelToValue(100, 2), F(100));
    // Moves away from the zoom of 1 first, so that a bad zoom which reset the scale would not look
    // like one that was ignored.
    s.SetZoom(0.5);
    for (double bad : {0.0, -1.0, std::nan(""), 1.0 / 0.0}) {
        s.SetZoom(bad);
        EXPECT_EQ(s.zoom, F(0.5));
        EXPECT_EQ(s.spacing, F(200));
    }
    EXPECT_TRUE(g_beeps.empty());
}

// Miles have a row with a spacing of 10000 and so allow 0.005. The metre rows end at 5000 units
// over 50 pixels, so the change of units raises the zoom to 0.01 and beeps once.
TEST_F(RulerScaleTest, ChangingUnitsQuantisesTheZoomAgain)
{
    SetKind(kUnitMile);
    s.SetZoom(0.005);
    ASSERT_NEAR(s.GetZoom(), 0.005, 1.0 / 65536);
    V_Units metres{};
    metres.Init();
    s.SetUnits(metres);
    EXPECT_NEAR(s.GetZoom(), 0.01, 1.0 / 65536);
    EXPECT_EQ(s.spacing, F(5000));
    EXPECT_EQ(g_beeps, (std::vector<int32_t>{1}));
}

// After every major tick the j-th tick is medium when j is a multiple of mediumEvery + 1.
TEST_F(RulerScaleTest, TickRhythmOfEveryRowKind)
{
    struct Case {
        int32_t kind;
        double zoom;
        int32_t subdivisions, mediumEvery;
        std::string between;  // kinds of the ticks between two majors: m minor, M medium
    } cases[] = {
        {kUnitInch, 60.0, 8, 3, "mmmMmmm"},
        {kUnitInch, 10.0, 12, 5, "mmmmmMmmmmm"},
        {kUnitInch, 0.5, 10, 4, "mmmmMmmmm"},
        {kUnitInch, 1.0, 10, 1, "mMmMmMmMm"},
        {kUnitMetre, 1.0, 10, 10, "mmmmmmmmm"},
    };
    // With 8 subdivisions and mediumEvery 3, tick 4 is medium: mmmMmmm. With 10 and 1 it is ticks
    // 2, 4, 6 and 8. With 10 and 10 the first would be tick 11, past the next major one, so there
    // is none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        SetKind(c.kind);
        s.SetZoom(c.zoom);
        ASSERT_EQ(s.subdivisions, c.subdivisions);
        ASSERT_EQ(s.mediumEvery, c.mediumEvery);
        const std::vector<V_RulerTick> e = Entries();
        // The checks below read up to the second major tick, at index 2 * subdivisions, so there
        // must be more entries than that.
        ASSERT_GT(e.size(), static_cast<size_t>(2 * c.subdivisions));
        EXPECT_EQ(e[0].kind, kTickMedium) << "the entry before the first major tick";
        size_t first = 0;
        while (e[first].kind != kTickMajor)
            ++first;
        // The entries start one whole spacing early, so the first major tick comes after exactly
        // that many subdivisions.
        EXPECT_EQ(first, static_cast<size_t>(c.subdivisions));
        std::string between;
        // Any other kind of entry becomes '?', so it shows in the compared text and is not
        // skipped.
        for (size_t j = first + 1; j < first + static_cast<size_t>(c.subdivisions); ++j)
            between += e[j].kind == kTickMedium ? 'M' : (e[j].kind == kTickMinor ? 'm' : '?');
        EXPECT_EQ(between, c.between);
        EXPECT_EQ(e[first + static_cast<size_t>(c.subdivisions)].kind, kTickMajor);
        EXPECT_EQ(e[first + static_cast<size_t>(c.subdivisions)].pixel - e[first].pixel, s.pixelsPerSpacing);
        EXPECT_LT(e.back().pixel, s.GetLength());
    }
}

// The default is 100 units over 100 pixels in 10 parts. A tick's value is the first label plus its
// major and minor steps: TickValue(2, 3) is -100 + 2 * 100 + 3 * 10 = 130. The last tick is at
// 390, since 400 is already past the strip.
TEST_F(RulerScaleTest, DefaultScaleAtOriginZero)
{
    const std::vector<V_RulerTick> e = Entries();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(e[0].pixel, -100) << "one spacing before pixel 0, off the strip";
    EXPECT_EQ(s.firstLabel, F(-100));
    EXPECT_EQ(e[10].pixel, 0);
    EXPECT_EQ(e[10].kind, kTickMajor);
    EXPECT_EQ(s.TickValue(1, 0), 0);
    EXPECT_EQ(s.TickValue(2, 3), F(130));
    EXPECT_EQ(e.back().pixel, 390);
}

// Snapping takes the nearest entry, and the later one when two are equally near: 35 is 5 from both
// 30 and 40 and gives 40, and 47 is 3 from both the marker at 44 and the tick at 50 and gives 50.
// Pixel 398 goes back to 390 because there is no entry at 400.
TEST_F(RulerScaleTest, ValueAtPixelSnapsAndClamps)
{
    s.markers = {{44, F(-44)}};  // a list marker whose ruler value is its negated position
    s.BuildTicks();
    struct Case {
        const char* what;
        uint8_t snap;
        int32_t pixel, pixelAfter;
        double value;
    } cases[] = {
        {"exact hit", 0, 30, 30, 30.0},
        {"between ticks, no snap", 0, 33, 33, 33.0},
        {"3 past a tick snaps back", 1, 33, 30, 30.0},
        {"3 before a tick snaps forward", 1, 37, 40, 40.0},
        {"a tie keeps the later entry", 1, 35, 40, 40.0},
        {"onto the list marker", 1, 45, 44, 44.0 * -1},
        {"a tie with a list marker before: the tick after", 1, 47, 50, 50.0},
        {"exact hit on the list marker without snap", 0, 44, 44, -44.0},
        {"before the first entry, no snap", 0, -150, -150, -150.0},
        {"before the first entry clamps to it", 1, -150, -100, -100.0},
        {"after the last entry clamps to it", 1, 398, 390, 390.0},
        {"after the last entry, no snap", 0, 398, 398, 398.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.snap = c.snap;
        // ValueAtPixel also moves the pixel it is given onto the entry it chose, so it works on a
        // copy and both results are checked.
        int32_t p = c.pixel;
        EXPECT_EQ(s.ValueAtPixel(p), F(c.value));
        EXPECT_EQ(p, c.pixelAfter);
    }
}

TEST_F(RulerScaleTest, ValueAtPixelStopsAtTheWorldsEdgeAndWithoutTicks)
{
    s.AlignOrigin(F(32700));
    // 32767 - 32700 = 67 pixels are left before the world ends. A pixel beyond that is pulled back
    // to 67.
    ASSERT_EQ(s.limit, 67);
    int32_t p = 200;
    EXPECT_EQ(s.ValueAtPixel(p), F(32767));
    EXPECT_EQ(p, 67);
    EXPECT_LT(s.Ticks()->Item(s.Ticks()->Count() - 1).pixel, 67) << "no tick beyond the world";

    s.AlignOrigin(0);
    // Emptied after AlignOrigin, which builds the ticks again. With snapping on but nothing to
    // snap to, the value must come from plain arithmetic.
    ASSERT_EQ(s.ticks->SetCount(0), 0);
    s.snap = 1;
    p = 33;
    EXPECT_EQ(s.ValueAtPixel(p), F(33));
    EXPECT_EQ(p, 33);
}

// Down the strip the values fall: at origin 50, pixel 10 is 50 - 10 = 40. The labels count down as
// well, from 100, the next multiple above the origin, so the first major tick is 100 - 100 = 0, at
// pixel 50.
TEST_F(RulerScaleTest, VerticalRulerCountsDownwards)
{
    s.orientation = kRulerVertical;
    s.AlignOrigin(F(50));
    EXPECT_EQ(s.PixelToValue(10, 1), F(40)) << "10 pixels down is 10 / zoom below the origin";
    EXPECT_EQ(s.ValueToPixel(F(40), 1), 10);
    EXPECT_EQ(s.firstLabel, F(100)) << "the first label lies above the origin";
    EXPECT_EQ(s.TickValue(1, 0), 0);
    int32_t p = 50;
    EXPECT_EQ(s.ValueAtPixel(p), 0) << "the major tick of value 0";
    s.AlignOrigin(F(100));
    EXPECT_EQ(s.firstLabel, F(200)) << "an origin on a multiple steps forward once";
}

// After AlignOrigin the multiple of the spacing at the phase is exact, and every major
// tick's value maps back onto its tick's pixel: labels and grid agree to the pixel. (Below
// a zoom of about 0.01 the 16.16 zoom itself has too few bits for this across the strip.)
TEST_F(RulerScaleTest, AlignedMajorTicksSitOnWholePixels)
{
    // The fixed seed makes a failing origin come up again on the next run.
    std::mt19937 random(12345);
    // The range is in raw fixed-point steps, so nearly all origins have a fraction, which is what
    // the alignment has to deal with.
    std::uniform_int_distribution<int32_t> origins(F(-30000), F(30000));
    const double zooms[] = {0.01, 0.02, 0.3, 1.0, 1.7, 7.5, 33.0, 90.0};
    for (int32_t kind : {kUnitInch, kUnitFoot, kUnitMile, kUnitMetre}) {
        for (uint8_t orientation : {kRulerHorizontal, kRulerVertical}) {
            for (double z : zooms) {
                SetKind(kind);
                s.orientation = orientation;
                // The zoom is set after the units and orientation, because it picks its row by
                // units kind.
                s.SetZoom(z);
                for (int i = 0; i < 20; ++i) {
                    const Fixed wanted = origins(random);
                    const Fixed aligned = s.AlignOrigin(wanted);
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " orientation " << int(orientation)
                                                    << " zoom " << z << " origin " << wanted);
                    EXPECT_EQ(s.origin, aligned);
                    // Subtracted in 64 bits, since two values near opposite ends of the range are
                    // too far apart for 32.
                    EXPECT_LE(std::abs(int64_t{aligned} - wanted), int64_t{s.spacing});
                    EXPECT_EQ(int64_t{s.PixelToValue(s.phase, 1)} % s.spacing, 0) << "a multiple at the phase";
                    int32_t majors = 0, seen = 0;
                    for (const V_RulerTick& t : Entries()) {
                        if (t.kind == kTickMajor) {
                            ++majors;
                            // The count is raised before it is used, as TickValue counts major
                            // ticks from 1; 0 is the entry one spacing before the first.
                            EXPECT_EQ(s.ValueToPixel(s.TickValue(majors, 0), 1), t.pixel);
                        }
                        seen += t.kind != kTickListMarker ? 1 : 0;
                    }
                    EXPECT_GT(seen, 0);
                    // Stops at the first bad origin, so that one mistake is not reported for
                    // hundreds of others.
                    if (HasFailure())
                        return;
                }
            }
        }
    }
}

// Two edges the plain arithmetic gets wrong: a phase that rounds to a whole spacing (the
// origin lands a hair off a multiple) and a value farther from the origin than 16.16 holds.
TEST_F(RulerScaleTest, LabelsAndPixelsAtTheEdgesOfTheArithmetic)
{
    SetKind(kUnitMile);
    s.orientation = kRulerVertical;
    s.SetZoom(0.3);
    ASSERT_EQ(s.pixelsPerSpacing, 60);
    // This origin is about 4799.27. With 60 pixels to 200 units the multiple 4600 lies 199.27 *
    // 0.3 = 59.8 pixels away, which rounds to the whole spacing of 60.
    s.AlignOrigin(314525136);
    EXPECT_EQ(std::abs(int32_t{s.phase}), 60) << "the case this guards";
    int32_t majors = 0;
    for (const V_RulerTick& t : Entries())
        if (t.kind == kTickMajor) {
            EXPECT_EQ(s.ValueToPixel(s.TickValue(++majors, 0), 1), t.pixel);
        }

    SetKind(kUnitMetre);
    s.orientation = kRulerHorizontal;
    s.SetZoom(0.01);
    s.AlignOrigin(F(-30000));
    // The distance is 50000, more than a signed 16.16 number can hold, so it must be worked out in
    // a wider type. At 0.01 pixels per unit it gives 500.
    EXPECT_EQ(s.ValueToPixel(F(20000), 1), 500);
    EXPECT_EQ(s.ValueToPixel(F(-30000), 1), 0);
}

// The middle of the 400 pixel strip is pixel 200, so at zoom 1 the origin must be 1000 - 200 =
// 800. On a vertical ruler values fall with the pixels, so the origin has to lie above the value
// instead.
TEST_F(RulerScaleTest, CentreOnPutsTheValueAtTheMiddle)
{
    s.CentreOn(F(1000));
    EXPECT_EQ(s.origin, F(800));
    EXPECT_EQ(s.PixelToValue(200, 1), F(1000));
    s.orientation = kRulerVertical;
    s.CentreOn(F(1000));
    EXPECT_EQ(s.PixelToValue(200, 1), F(1000));
}

// The result is the scroll position of the present origin. With both factors at one it equals the
// origin, with the sign turned round on a vertical ruler, and ScrollToValue is the way back.
TEST_F(RulerScaleTest, ScrollFactorsStayOneInsideTheRange)
{
    s.AlignOrigin(F(250));
    EXPECT_EQ(s.ComputeScrollFactors(400), 250);
    EXPECT_EQ(s.valuePerScroll, gFixedOne);
    EXPECT_EQ(s.scrollPerValue, gFixedOne);
    EXPECT_EQ(s.lineStep, 100) << "a quarter of the visible length";
    EXPECT_EQ(s.ScrollToValue(16383), F(16383));
    EXPECT_EQ(s.ScrollToValue(-16383), F(-16383));

    s.orientation = kRulerVertical;
    s.AlignOrigin(F(250));
    EXPECT_EQ(s.ComputeScrollFactors(400), -250);
    EXPECT_EQ(s.ScrollToValue(-250), F(250));
    EXPECT_EQ(s.lineStep, 100);

    // Past 16383 the factors shrink so that the far end still has a scroll position.
    s.orientation = kRulerHorizontal;
    s.AlignOrigin(F(20000));
    const int32_t position = s.ComputeScrollFactors(400);
    EXPECT_LT(s.scrollPerValue, gFixedOne);
    EXPECT_LE(position, 16383);
    // Scroll positions are whole numbers, and with the reduced factor one step covers more than
    // one unit, so the way back is only near 20000.
    EXPECT_NEAR(FixedToDouble(s.ScrollToValue(position)), 20000.0, 2.0);
}

// Inches at zoom 10 have a spacing of 6 units over 60 pixels. The state carries this scale but not
// the length or orientation, so the other ruler keeps its own and measures 6 units as -60 pixels,
// upwards.
TEST_F(RulerScaleTest, ScaleStateCarriesTheZoomToAnotherRuler)
{
    SetKind(kUnitInch);
    s.SetZoom(10.0);
    V_RulerScaleState state{};
    s.GetScaleState(state);
    EXPECT_EQ(state.zoom, s.zoom);
    EXPECT_EQ(state.pixelsPerSpacing, 60);
    EXPECT_EQ(state.subdivisions, 12);
    EXPECT_EQ(state.mediumEvery, 5);
    EXPECT_EQ(state.zoomShift, 0);

    TestScale other;
    ASSERT_EQ(other.InitScale(), 0);
    other.length = 300;
    other.orientation = kRulerVertical;
    other.SetScaleState(state);
    EXPECT_EQ(other.ValueToPixel(F(6), 2), -60);
    // Taking over the state also builds the ticks: the first major one stands after 12
    // subdivisions without a call to BuildTicks here.
    EXPECT_EQ(other.Ticks()->Item(other.subdivisions).kind, kTickMajor);
    V_RulerScaleState back{};
    other.GetScaleState(back);
    // Compares each byte, so both states start out from {}.
    EXPECT_EQ(std::memcmp(&back, &state, sizeof state), 0);
}

}  // namespace
