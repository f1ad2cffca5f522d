// The plan-view pane placed in a window: mappings with clamping and saturation, zoom about
// the anchor, fitting a rectangle, snapping, redraw and print-zoom updates, automatic
// scrolling with the tracking points, and the grey beyond the world.
#include "document/plan_view_pane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plat/gdi.h"
#include "tests/framework/pane_test_support.h"

namespace {

Fixed F(double v) { return DoubleToFixed(v); }
// World y grows upward and pixel y grows downward, so the tests pair a world y of 10 with a pixel
// y of -10.
V_Point2 W(double x, double y) { return V_Point2{F(x), F(y)}; }

// Stands in for a real pane with two hooks: the frame comes from a field instead of from the
// window's layout, and geometry invalidations are counted so a test can tell whether a call took
// effect.
class TestPlanPane : public V_PlanViewPane {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = place; }
    void InvalidateGeometry() override { ++invalidations; }
    plat::Rect place{0, 0, 200, 150};
    int32_t invalidations = 0;
};

class PlanViewTest : public pane_testing::PaneTest {
protected:
    // The pane gets its bounds from the window, so it is added and the pending messages are run
    // before the size is checked. The last call brings the origin and world limits in line with
    // the starting scroll.
    void SetUp() override
    {
        PaneTest::SetUp();
        pane = NewObject<TestPlanPane>();
        pane->Init(0);
        ASSERT_EQ(window->AddPane(pane), 0);
        plat::test::RunUntilIdle();
        ASSERT_EQ(pane->localBounds, (plat::Rect{0, 0, 200, 150}));
        pane->UpdateOriginAndLimits(pane->scroll);
    }
    // Sets the position, then derives the origin and world limits from the same point, so a
    // mapping or limit checked next belongs to the new scroll.
    void ScrollTo(V_Point2 s)
    {
        pane->SetScrollPosition(s);
        pane->UpdateOriginAndLimits(s);
    }
    TestPlanPane* pane = nullptr;
};

TEST_F(PlanViewTest, MappingsClampAndSaturate)
{
    struct Case {
        const char* what;
        double magnification;
        V_Point2 scroll, world;
        // Mode 1 subtracts the scroll and clamps to 16383 either way. Mode 2 only scales,
        // saturating at 32767: world (10, 10) scrolled by (5, 5) gives (5, -5) in mode 1 but (10,
        // -10) in mode 2.
        int32_t mode;
        // The y flip comes before the rounding: at zoom 0.5 a world y of -5 becomes 2.5 and rounds
        // up to 3, where rounding -2.5 first would give 2.
        plat::Point pixel;
    } cases[] = {
        {"zoom 1, no scroll", 1, W(0, 0), W(10, 10), 1, {10, -10}},
        {"zoom 1, scrolled", 1, W(5, 5), W(10, 10), 1, {5, -5}},
        {"zoom 1, pure scaling ignores the scroll", 1, W(5, 5), W(10, 10), 2, {10, -10}},
        {"far right clamps in mode 1", 1, W(0, 0), W(20000, 0), 1, {16383, 0}},
        {"far down clamps in mode 1", 1, W(0, 0), W(0, 20000), 1, {0, -16383}},
        {"zoom 2 doubles", 2, W(0, 0), W(100, -30), 2, {200, 60}},
        {"zoom 2 saturates the product", 2, W(0, 0), W(10000, -10000), 2, {32767, 32767}},
        {"zoom 2 saturates negative products", 2, W(0, 0), W(-10000, 10000), 2, {-32767, -32767}},
        {"saturated, then clamped", 2, W(0, 0), W(10000, 0), 1, {16383, 0}},
        {"a product of 32767 does not wrap", 2, W(0, 0), W(30000, 0), 2, {32767, 0}},
        {"rounding half up", 0.5, W(0, 0), W(3, -5), 2, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->SetZoom(c.magnification);
        ScrollTo(c.scroll);
        EXPECT_EQ(pane->WorldToScreen(c.world, c.mode), c.pixel);
    }
    // What was clamped does not come back.
    pane->SetZoom(1.0);
    ScrollTo(W(0, 0));
    EXPECT_EQ(pane->ScreenToWorld(pane->WorldToScreen(W(20000, 0), 1), 1), W(16383, 0));
    EXPECT_EQ(pane->ScreenToWorld(plat::Point{10, -10}, 1), W(10, 10));
    // With the scroll at (5, 5), pixel (5, -5) maps back to 5 + 5 = 10 on both axes, so the
    // inverse adds what the forward mapping took off.
    ScrollTo(W(5, 5));
    EXPECT_EQ(pane->ScreenToWorld(plat::Point{5, -5}, 1), W(10, 10));
}

// The inverse is stored scaled up by 2 to the shift, which keeps precision at large zooms: zoom 2
// stores 0.5 * 1024 = 512 with shift 10. At zoom 1/1000 the inverse is already 1000, and 1000 *
// 1024 would not fit a 16.16 number, so the shift is 0.
TEST_F(PlanViewTest, ZoomSetsTheInverseWithItsShift)
{
    pane->SetZoom(2.0);
    EXPECT_EQ(pane->zoom, F(2));
    EXPECT_EQ(pane->inverseShift, 10);
    EXPECT_EQ(pane->inverse, F(0.5 * 1024));
    EXPECT_EQ(pane->ScreenToWorld(plat::Point{100, 0}, 2).x, F(50));
    pane->SetZoom(1.0 / 1000);
    EXPECT_EQ(pane->inverseShift, 0);
    EXPECT_EQ(pane->inverse, F(1000));

    const int32_t before = pane->invalidations;
    const Fixed zoom = pane->zoom;
    for (double bad : {0.0, -2.0, std::nan(""), 1.0 / 0.0})
        pane->SetZoom(bad);
    EXPECT_EQ(pane->zoom, zoom);
    EXPECT_EQ(pane->invalidations, before) << "a refused zoom changes nothing";
    // An accepted zoom must raise the counter by exactly one, which shows the unchanged count
    // above was a refusal and not a dead counter.
    pane->SetZoom(3.0);
    EXPECT_EQ(pane->invalidations, before + 1);
}

// Over many pairs of zooms and anchors, the anchor keeps its pixel within one. (Points
// whose pixels lie beyond the 16383 range at either zoom are outside what the mapping
// holds, and are skipped.)
TEST_F(PlanViewTest, SetZoomKeepsTheAnchorsPixel)
{
    std::mt19937 random(7);
    // Drawn evenly in the logarithm, so zooms between 0.01 and 0.1 come up as often as those
    // between 10 and 100.
    std::uniform_real_distribution<double> zooms(std::log(0.01), std::log(100.0));
    std::uniform_int_distribution<int32_t> xs(0, 199), ys(0, 149);
    int32_t checked = 0;
    for (int i = 0; i < 400; ++i) {
        const double from = std::exp(zooms(random));
        const double to = std::exp(zooms(random));
        pane->SetZoom(from);
        // The scroll goes back to the origin for every pair, because zooming about an anchor in
        // the previous turn may have moved it.
        ScrollTo(W(0, 0));
        const plat::Point wanted{xs(random), ys(random)};
        const V_Point2 a = pane->ScreenToWorld(wanted, 1);
        // The farthest pixel distance at the larger of the two zooms. Pixel 100 at zoom 0.1 is
        // world 1000, which at zoom 50 would be pixel 50000, so that pair is skipped.
        const double reach = std::max(std::abs(FixedToDouble(a.x)), std::abs(FixedToDouble(a.y))) * std::max(from, to);
        if (reach > kPlanPixelLimit)
            continue;
        pane->SetZoomAnchor(a);
        const plat::Point before = pane->WorldToScreen(a, 1);
        if (before.x < 0 || before.x > 200 || before.y < 0 || before.y > 150)
            continue;  // rounded outside: the anchor would move to the centre
        pane->SetZoom(to);
        SCOPED_TRACE(testing::Message() << "zoom " << from << " to " << to << " pixel " << before.x << ","
                                        << before.y);
        const plat::Point after = pane->WorldToScreen(pane->GetZoomAnchor(), 1);
        EXPECT_LE(std::abs(after.x - before.x), 1);
        EXPECT_LE(std::abs(after.y - before.y), 1);
        // The stored tracking pixel must match exactly; only the pixel mapped afresh from the
        // world point may be off by one.
        EXPECT_EQ(pane->tracking[kPlanAnchorPoint], before);
        ++checked;
        if (HasFailure())
            return;
    }
    // Guards against the skips above using up the test: more than half of the 400 pairs must
    // really be compared.
    EXPECT_GT(checked, 200);
}

TEST_F(PlanViewTest, ZoomForRectFitsAndEmptyChangesNothing)
{
    // The rectangle is 100 by 50 in a pane of 200 by 150, so the ratios are 2 and 3 and the
    // smaller one fits both ways. Its centre, pixel (100, 75), becomes the anchor, world (100,
    // -75) at zoom 1.
    EXPECT_DOUBLE_EQ(pane->ZoomForRect(plat::Rect{50, 50, 150, 100}), 2.0);
    EXPECT_EQ(pane->GetZoomAnchor(), W(100, -75));
    EXPECT_EQ(pane->tracking[kPlanAnchorPoint], (plat::Point{100, 75}));
    EXPECT_DOUBLE_EQ(pane->ZoomForRect(plat::Rect{0, 0, 400, 600}), 0.25);

    // A recognisable anchor is set first, so the zero-width rectangle can be seen to leave it
    // alone while answering zoom 1.
    pane->SetZoomAnchor(W(1, 1));
    EXPECT_DOUBLE_EQ(pane->ZoomForRect(plat::Rect{50, 50, 50, 100}), 1.0);
    EXPECT_EQ(pane->GetZoomAnchor(), W(1, 1));
    pane->localBounds = plat::Rect{};
    EXPECT_DOUBLE_EQ(pane->ZoomForRect(plat::Rect{0, 0, 10, 10}), 1.0);
}

TEST_F(PlanViewTest, SnapClampAndAngles)
{
    // Snapping drops the fraction toward zero: 7.5 in steps of 5 is 1.5 steps and gives 5, and
    // -7.5 in steps of 2 is -3.75 steps and gives -6.
    EXPECT_EQ(V_PlanViewPane::SnapToGrid(W(-2.5, 2.5), F(1), F(1)), W(-2, 2));
    EXPECT_EQ(V_PlanViewPane::SnapToGrid(W(7.5, -7.5), F(5), F(2)), W(5, -6));
    EXPECT_EQ(V_PlanViewPane::SnapToGrid(W(7.5, -7.5), 0, 0), W(7.5, -7.5)) << "a step of 0 snaps nothing";

    // At zoom 1 without scroll the pane shows world x 0 to 200 and y 0 to -150. With flag 0 a
    // point outside goes to the nearest edge on each axis.
    EXPECT_EQ(pane->ClampWorldPoint(W(50, -50), 0), W(50, -50));
    EXPECT_EQ(pane->ClampWorldPoint(W(500, -50), 0), W(200, -50));
    EXPECT_EQ(pane->ClampWorldPoint(W(-5, 50), 0), W(0, 0));
    EXPECT_EQ(pane->ClampWorldPoint(W(500, -50), 1), W(100, -75)) << "flag 1: the centre";

    EXPECT_NEAR(FixedToDouble(V_PlanViewPane::DegreesToRadians(F(180))), 3.14159, 0.001);
    EXPECT_NEAR(FixedToDouble(V_PlanViewPane::DegreesToRadians(F(-90))), -1.5708, 0.001);
}

TEST_F(PlanViewTest, UpdateRedrawsInPlaceAndScrolledMovesTheAnchor)
{
    ScrollTo(W(30, -40));
    pane->SetZoomAnchor(W(1, 2));
    pane->Update(kPlanUpdateRedraw, 999, 999);
    EXPECT_EQ(pane->GetScrollPosition(), W(30, -40)) << "code -2 keeps the scroll position";
    EXPECT_EQ(pane->GetZoomAnchor(), W(1, 2));

    const V_Point2 next = pane->ScrollToWorld(50, -70);  // the bars' positions as world units
    ASSERT_NE(next, W(30, -40));
    pane->Update(kUpdateScrolled, 50, 70);
    EXPECT_EQ(pane->GetScrollPosition(), next);
    // The anchor moves by the same distance as the scroll, so it keeps its place on the screen.
    EXPECT_EQ(pane->GetZoomAnchor(), (V_Point2{F(1) + next.x - F(30), F(2) + next.y - F(-40)}));
    EXPECT_EQ(pane->origin, (plat::Point{FixedRound(next.x), -FixedRound(next.y)}));
    EXPECT_LT(next.y, 0) << "a lower vertical bar shows lower world points";
}

// Drawing into a port 3 times the pane's size takes a zoom that shows the same extent.
// At the largest zoom the extent is below one world unit and is taken unrounded.
TEST_F(PlanViewTest, OtherPortZoomAtTheLargestZoom)
{
    pane->SetZoom(130.0);
    ScrollTo(W(0, 0));
    pane->frameRect = plat::Rect{0, 0, 50, 40};
    pane->localBounds = plat::Rect{0, 0, 600, 480};
    pane->Update(kPlanUpdateOtherPort, 0, 0);
    // The port is 12 times the frame, 600 to 50 and 480 to 40, so the zoom grows from 130 to about
    // 1560. The frame shows only 50 / 130, about 0.38 of a world unit, which rounding would turn
    // into 0.
    EXPECT_NEAR(FixedToDouble(pane->zoom), 130.0 * 12, 130.0 * 12 * 0.01);

    const Fixed kept = pane->zoom;
    pane->frameRect = plat::Rect{0, 0, 0, 40};
    pane->Update(kPlanUpdateOtherPort, 0, 0);
    EXPECT_EQ(pane->zoom, kept) << "an extent of 0 keeps the zoom";
}

TEST_F(PlanViewTest, AutomaticScrollMovesTheTrackingPoints)
{
    pane->ComputeScrollLimits();
    ASSERT_GT(pane->hLineStep, 0);
    // The line steps are in scroll bar units and need ComputeScrollLimits to have run; here they
    // are turned into world units for comparison.
    const Fixed stepX = pane->ScrollToWorld(pane->hLineStep, 0).x;
    const Fixed stepY = pane->ScrollToWorld(0, pane->vLineStep).y;
    ASSERT_GT(stepX, 0);
    ASSERT_GT(stepY, 0);
    for (plat::Point& p : pane->tracking)
        p = plat::Point{100, 100};

    EXPECT_EQ(pane->Scroll(100, 70), 0) << "inside the pane";
    EXPECT_EQ(pane->GetScrollPosition(), W(0, 0));

    EXPECT_EQ(pane->Scroll(250, 70), 1) << "past the right edge";
    EXPECT_EQ(pane->GetScrollPosition().x, IntToFixed(FixedRound(stepX)));
    EXPECT_EQ(pane->GetScrollPosition().y, 0);
    // The points are in pixels and move against the scroll, by the same rounded step, so they stay
    // on the same world spots.
    EXPECT_EQ(pane->tracking[0], (plat::Point{100 - FixedRound(stepX), 100}));
    EXPECT_EQ(pane->tracking[7], pane->tracking[0]);

    EXPECT_EQ(pane->Scroll(100, 400), 1) << "below the bottom: down, world y falls";
    EXPECT_EQ(pane->GetScrollPosition().y, -IntToFixed(FixedRound(stepY)));
    EXPECT_EQ(pane->tracking[3], (plat::Point{100 - FixedRound(stepX), 100 - FixedRound(stepY)}));

    EXPECT_EQ(pane->Scroll(-3, -3), 1) << "up and left at once";
    EXPECT_EQ(pane->GetScrollPosition(), W(0, 0));
    EXPECT_EQ(pane->tracking[5], (plat::Point{100, 100}));

    // The position starts at the limit, so any step to the right would leave the range; the call
    // answers 0 and leaves the scroll as it was.
    ScrollTo(W(16383, 0));
    EXPECT_EQ(pane->Scroll(250, 70), 0) << "a step past 16383 does not move";
    EXPECT_EQ(pane->GetScrollPosition(), W(16383, 0));
}

// At zoom 0.25 the world ends 8192 pixels from the origin; scrolled past it the pane shows
// grey beyond the edge and a line along it.
TEST_F(PlanViewTest, GreyBeyondTheWorld)
{
    pane->SetZoom(0.25);
    ScrollTo(W(0, 0));
    EXPECT_EQ(pane->worldLimits.right, 8192);
    // (32767 - 400) * 0.25 is 8091.75, rounded to 8092, and the edge at 8192 then lies 100 pixels
    // into the pane.
    ScrollTo(W(32767 - 400, 0));
    ASSERT_EQ(pane->worldLimits.right, 100);
    pane->Draw(kPlanUpdateRedraw);  // where it is (the pane has no bars to take a position from)
    plat::HDC dc = plat::GetDC(pane->GetHwnd());
    auto at = [&](int32_t x, int32_t y) { return plat::GetPixel(dc, x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(50, 20), 0xFFFFFFu) << "inside the world: the background";
    EXPECT_EQ(at(100, 20), 0u) << "the line at the edge";
    int32_t black = 0, white = 0;
    // The grey is a pattern of black and white pixels, so eight neighbours in one row are counted
    // instead of testing one pixel for a grey value.
    for (int32_t x = 120; x < 128; ++x) {
        black += at(x, 20) == 0 ? 1 : 0;
        white += at(x, 20) == 0xFFFFFF ? 1 : 0;
    }
    EXPECT_EQ(black, 4) << "half grey beyond the edge";
    EXPECT_EQ(white, 4);
    plat::ReleaseDC(pane->GetHwnd(), dc);
}

}  // namespace
