// The zoomable plan-view pane: mappings, zoom, scroll bars, automatic scrolling and the
// background beyond the world.
#include "document/plan_view_pane.h"

#include <algorithm>
#include <cmath>

#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "plat/metrics.h"

namespace {

// 256 x pi / 180 in 16.16 (4.468048): degrees to 256ths of a half turn, then >> 8.
constexpr Fixed kDegreesToRadiansTimes256 = 292818;

// Takes 64 bits because the caller subtracts the origin before clamping: a saturated pixel of
// 32767 less an origin of -20000 gives 52767, which comes back as 16383.
int32_t ClampPixel(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kPlanPixelLimit, kPlanPixelLimit)); }

// zoom x v with the product saturated: an integer part beyond +-16383 becomes +-32767.0.
// (The multiply's shortcuts for 0 and 1.0 report no integer part, so zoom 1.0 saturates
// nothing here; the mode-1 clamp catches it.)
Fixed SaturatedProduct(Fixed v, Fixed zoom)
{
    // The multiply leaves the product's integer part in the global gFixedHigh, so it has to be
    // tested before another multiply replaces it.
    const Fixed p = gFixedMul(v, zoom);
    if (gFixedHigh > kPlanPixelLimit)
        return gFixedMaxCoord;
    if (gFixedHigh < -kPlanPixelLimit)
        return gFixedMinCoord;
    return p;
}

// The smallest shift of 0..10 that brings r x 2^shift to 512 or more (10 when none does).
int32_t ShiftFor(double r)
{
    int32_t shift = 0;
    // A small factor is stored shifted up so that its 16.16 form keeps more significant bits. For
    // 2.0 the shift is 8 (512), for 1.0 it is 9, and 0.25 stops at the cap of 10 with only 256. A
    // factor that was shifted stays below 1024 and so fits 16.16.
    while (std::ldexp(r, shift) < 512.0 && shift < 10)
        ++shift;
    return shift;
}

}  // namespace

void V_PlanViewPane::Init(int32_t flags)
{
    V_Pane::Init(flags);
    background = RGB48{0xFFFF, 0xFFFF, 0xFFFF};
    baseScale = 1.0;
    magnification = 1.0;
    scroll = anchor = V_Point2{};
    origin = plat::Point{};
    for (plat::Point& p : tracking)
        p = plat::Point{};
    // Starting values only: the first UpdateOriginAndLimits replaces them with edges held to
    // +-16383.
    worldLimits = plat::Rect{-32768, -32767, 32767, 32767};
    zoom = inverse = gFixedOne;
    zoomShift = inverseShift = 0;
    worldPerStep[0] = worldPerStep[1] = stepsPerWorld[0] = stepsPerWorld[1] = gFixedOne;
    for (int32_t& s : scrollShifts)
        s = 0;
    hLineStep = vLineStep = 0;
    spare = 0;
}

// ---- Mappings ------------------------------------------------------------------------------

plat::Point V_PlanViewPane::WorldToScreen(V_Point2 w, int32_t mode) const
{
    // World y runs up and pixels run down, hence the negation. At zoom 2.0 with the scroll
    // position at (2, 3), the origin is (4, -6); world point (10, 5) scales to (20, -10), and mode
    // 1 makes it pixel (16, -4).
    plat::Point p{FixedRound(SaturatedProduct(w.x, zoom)), FixedRound(SaturatedProduct(FixedNeg(w.y), zoom))};
    if (mode == 1) {
        p.x = ClampPixel(int64_t{p.x} - origin.x);
        p.y = ClampPixel(int64_t{p.y} - origin.y);
    }
    return p;
}

V_Point2 V_PlanViewPane::ScreenToWorld(plat::Point p, int32_t mode) const
{
    // The inverse of WorldToScreen. At zoom 2.0 the inverse is stored as 512.0 with shift 10, so
    // pixel (16, -4) gives (8, 2), and mode 1 adds a scroll position of (2, 3) to reach (10, 5).
    // The 16-bit cast means a pixel outside -32768..32767 would wrap.
    V_Point2 w{FixedMulShort(inverse, static_cast<int16_t>(p.x), inverseShift),
               FixedMulShort(inverse, static_cast<int16_t>(-p.y), inverseShift)};
    if (mode == 1) {
        w.x = FixedAdd(w.x, scroll.x);
        w.y = FixedAdd(w.y, scroll.y);
    }
    return w;
}

V_Point2 V_PlanViewPane::ScrollToWorld(int32_t x, int32_t y) const
{
    // Worked out in doubles and clamped before the conversion, so a far bar position on a wide
    // content range cannot leave the 16.16 range.
    const double limit = kPlanPixelLimit;
    const double wx = x * std::ldexp(FixedToDouble(worldPerStep[0]), -scrollShifts[0]);
    // worldPerStep[1] is negative after ComputeScrollLimits, so the result has the sign of y.
    // Update therefore passes the vertical bar position negated: bar position 100 at one unit per
    // step arrives as -100 and gives world y -100, which is downward.
    const double wy = -y * std::ldexp(FixedToDouble(worldPerStep[1]), -scrollShifts[1]);
    return V_Point2{DoubleToFixed(std::clamp(wx, -limit, limit)), DoubleToFixed(std::clamp(wy, -limit, limit))};
}

plat::Point V_PlanViewPane::WorldToScroll(V_Point2 w) const
{
    // ComputeScrollLimits leaves shifts 2 and 3 at 0, so the world value goes in unshifted. The
    // two negatives on y cancel, and the result still counts upward; the caller negates it for the
    // bar.
    return plat::Point{FixedRound(gFixedMul(FixedShift(w.x, -scrollShifts[2]), stepsPerWorld[0])),
                       FixedRound(gFixedMul(FixedShift(FixedNeg(w.y), -scrollShifts[3]), stepsPerWorld[1]))};
}

// Works from the position it is given and does not store it, which lets Update set the mapping for
// the next position while the scroll field still holds the old one.
void V_PlanViewPane::UpdateOriginAndLimits(V_Point2 s)
{
    origin = plat::Point{FixedMulHigh(zoom, s.x), FixedMulHigh(zoom, FixedNeg(s.y))};
    // The distance in pixels from the world's centre to its edge. At zoom 0.01 it is about 327, so
    // a wider pane scrolled to (0, 0) reaches past the world; at zoom 1.0 the edge is cut to
    // 16383.
    const int32_t e = FixedMulHigh(zoom, IntToFixed(kPlanWorldHalf));
    worldLimits.left = std::max(-e - origin.x, -kPlanPixelLimit);
    worldLimits.top = std::max(-e - origin.y, -kPlanPixelLimit);
    worldLimits.right = std::min(e - origin.x, kPlanPixelLimit);
    worldLimits.bottom = std::min(e - origin.y, kPlanPixelLimit);
}

void V_PlanViewPane::ShiftOrigin(V_Point2 a, V_Point2 b)
{
    // Moves the view so that a takes the place where b is shown now. If the anchor is at x 10 and
    // its pixel shows x 6 after a zoom, scroll.x grows by 4.
    scroll.x = FixedSub(scroll.x, FixedSub(b.x, a.x));
    scroll.y = FixedSub(scroll.y, FixedSub(b.y, a.y));
    UpdateOriginAndLimits(scroll);
    if (IsPlaced() != 0)
        RefreshScrollBars();
}

// ---- Zoom ----------------------------------------------------------------------------------

void V_PlanViewPane::SetZoom(double m)
{
    if (!std::isfinite(m) || m <= 0.0)
        return;  // keeps the zoom it has
    magnification = m;
    // This and the next line must use the old zoom and origin. An anchor outside the visible area
    // is first replaced by the point at the pane's centre, then its pixel is recorded as the one
    // to hold still.
    anchor = ClampWorldPoint(anchor, 1);
    tracking[kPlanAnchorPoint] = WorldToScreen(anchor, 1);
    SetZoomOnly(m);

    // Under the new zoom the recorded pixel shows another world point; shifting by the difference
    // puts the anchor back under it.
    const V_Point2 q = ScreenToWorld(tracking[kPlanAnchorPoint], 1);
    ShiftOrigin(anchor, q);
    InvalidateGeometry();
}

void V_PlanViewPane::SetZoomOnly(double m)
{
    if (!std::isfinite(m) || m <= 0.0)
        return;
    magnification = m;
    zoomShift = 0;
    // World units per pixel. Magnification 4.0 with base scale 1.0 gives 0.25, stored as 256.0
    // with shift 10, while zoom becomes 4.0.
    const double r = baseScale / magnification;
    inverseShift = ShiftFor(r);
    inverse = DoubleToFixed(std::ldexp(r, inverseShift));
    zoom = DoubleToFixed(magnification / baseScale);
    UpdateOriginAndLimits(scroll);
}

void V_PlanViewPane::SetZoomFixed(Fixed z, int32_t zs, Fixed iz, int32_t is)
{
    zoom = z;
    zoomShift = zs;
    inverse = iz;
    inverseShift = is;
    magnification = FixedToDouble(z);
    UpdateOriginAndLimits(scroll);
    // Relies on the anchor pixel recorded earlier, where SetZoom records it afresh. The pixel is
    // recorded again after the shift, because rounding can move it slightly.
    const V_Point2 q = ScreenToWorld(tracking[kPlanAnchorPoint], 1);
    ShiftOrigin(anchor, q);
    tracking[kPlanAnchorPoint] = WorldToScreen(anchor, 1);
    InvalidateGeometry();
}

double V_PlanViewPane::ZoomForRect(const plat::Rect& r)
{
    const int32_t w = std::min(localBounds.right, worldLimits.right);
    const int32_t h = std::min(localBounds.bottom, worldLimits.bottom);
    if (w <= 0 || h <= 0 || r.right <= r.left || r.bottom <= r.top)
        return magnification;
    // Only the anchor and its pixel are set here; the answer still has to be given to SetZoom,
    // which then keeps this centre in place.
    const plat::Point centre{r.left + ((r.right - r.left) >> 1), r.top + ((r.bottom - r.top) >> 1)};
    tracking[kPlanAnchorPoint] = centre;
    anchor = ScreenToWorld(centre, 1);
    const double kx = static_cast<double>(r.right - r.left) / w;
    const double ky = static_cast<double>(r.bottom - r.top) / h;
    // The larger ratio decides, so both sides fit. In a 400 x 300 pane, a 100 x 50 rectangle has
    // ratios 0.25 and about 0.17, which multiplies the magnification by 4.
    return magnification / std::max(kx, ky);
}

void V_PlanViewPane::InvalidateGeometry() {}

void V_PlanViewPane::FitToWindow()
{
    InvalidateGeometry();
    V_Pane::FitToWindow();
}

// ---- Points --------------------------------------------------------------------------------

V_Point2 V_PlanViewPane::SnapToGrid(V_Point2 w, Fixed stepX, Fixed stepY)
{
    // The remainder of integer division goes toward zero, and so does the snap.
    if (stepX != 0)
        w.x -= w.x % stepX;
    // A step of 0 would divide by zero. With step 1.0, a y of 2.5 becomes 2.0 and -2.5 becomes
    // -2.0.
    if (stepY != 0)
        w.y -= w.y % stepY;
    return w;
}

V_Point2 V_PlanViewPane::ClampWorldPoint(V_Point2 w, int32_t flag) const
{
    plat::Point p = WorldToScreen(w, 1);
    const int32_t right = std::min(localBounds.right, worldLimits.right);
    const int32_t bottom = std::min(localBounds.bottom, worldLimits.bottom);
    if (p.x >= 0 && p.x <= right && p.y >= 0 && p.y <= bottom)
        return w;
    // std::clamp needs its upper bound at or above the lower one, and the world's edge can lie
    // left of or above the pane, hence the max with 0. Only a point that is moved goes through
    // pixels and is rounded to them.
    if (flag == 0)
        p = plat::Point{std::clamp(p.x, 0, std::max(right, 0)), std::clamp(p.y, 0, std::max(bottom, 0))};
    else
        p = plat::Point{centerX, centerY};
    return ScreenToWorld(p, 1);
}

plat::Rect V_PlanViewPane::VisibleBounds() const
{
    plat::Rect r = localBounds;
    // The max keeps a pane narrower than its own scroll bar from giving a rectangle turned inside
    // out.
    if ((initFlags & kPaneVScroll) != 0)
        r.right = std::max(r.left, r.right - plat::GetSystemMetrics(plat::SM_CXVSCROLL));
    if ((initFlags & kPaneHScroll) != 0)
        r.bottom = std::max(r.top, r.bottom - plat::GetSystemMetrics(plat::SM_CYHSCROLL));
    return r;
}

plat::Point V_PlanViewPane::VisibleMiddle() const
{
    const plat::Rect r = VisibleBounds();
    return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

Fixed V_PlanViewPane::DegreesToRadians(Fixed degrees)
{
    // The factor is held 256 times too large to keep eight more bits of pi / 180. For 180 degrees
    // the product is about 804.25, and the shift brings it to about 3.1416.
    return gFixedMul(degrees, kDegreesToRadiansTimes256) >> 8;
}

// ---- Scroll bars ---------------------------------------------------------------------------

void V_PlanViewPane::GetWorldRect(plat::Rect& out) { out = plat::Rect{}; }

void V_PlanViewPane::GetContentRect(plat::Rect& out)
{
    GetWorldRect(out);
    // Turns y-up into the downward order of the scroll ranges: a world from top 100 to bottom -100
    // becomes -100 to 100.
    out.top = -out.top;
    out.bottom = -out.bottom;
}

void V_PlanViewPane::ComputeScrollLimits()
{
    UpdateOriginAndLimits(scroll);
    scrollLimits = plat::Rect{-kPlanScrollLimit, -kPlanScrollLimit, kPlanScrollLimit, kPlanScrollLimit};
    for (int32_t i = 0; i < 2; ++i)
        worldPerStep[i] = stepsPerWorld[i] = gFixedOne;
    for (int32_t& s : scrollShifts)
        s = 0;

    // The visible extent; an axis on which the pane reaches past the world takes it all.
    const bool pastRight = localBounds.right > worldLimits.right;
    const bool pastBottom = localBounds.bottom > worldLimits.bottom;
    V_Point2 q = ScreenToWorld(plat::Point{pastRight ? 0 : localBounds.right, pastBottom ? 0 : localBounds.bottom}, 2);
    if (pastRight)
        q.x = IntToFixed(kPlanWorldHalf);
    if (pastBottom)
        q.y = IntToFixed(kPlanWorldHalf);

    // The content rectangle as the last fit took it (GetContentRect), widened by any
    // automatic scroll since.
    const plat::Rect content = contentRect;
    const int64_t loX = std::min<int64_t>(content.left, FixedRound(scroll.x));
    const int64_t hiX = std::max<int64_t>(content.right, FixedRound(q.x));
    const int64_t loY = std::min<int64_t>(content.top, -int64_t{FixedRound(scroll.y)});
    const int64_t hiY = std::max<int64_t>(content.bottom, -int64_t{FixedRound(q.y)});
    // A range of at least 2 keeps the divisions below from dividing by zero when the content is
    // empty.
    const int64_t ranges[2] = {std::max<int64_t>(hiX - loX, 2), std::max<int64_t>(hiY - loY, 2)};
    for (int32_t i = 0; i < 2; ++i) {
        // The bars always run over +-8191 and the scale takes up the difference. A range of 16382
        // units gives 2.0 units per step, stored as 512.0 with shift 8, and 0.5 steps per unit.
        // The vertical factors are negative because bar positions grow downward.
        const double r = static_cast<double>(ranges[i]) / kPlanScrollLimit;
        scrollShifts[i] = ShiftFor(r);
        const double sign = i == 0 ? 1.0 : -1.0;
        worldPerStep[i] = DoubleToFixed(sign * std::ldexp(r, scrollShifts[i]));
        stepsPerWorld[i] = DoubleToFixed(sign * kPlanScrollLimit / static_cast<double>(ranges[i]));
    }

    SetHScrollRange(scrollLimits.left, scrollLimits.right);
    SetVScrollRange(scrollLimits.top, scrollLimits.bottom);
    const plat::Point at = WorldToScroll(scroll);
    SetHScrollPos(at.x);
    SetVScrollPos(-at.y);
    SetupHScroll();
    SetupVScroll();
}

void V_PlanViewPane::SetupHScroll()
{
    // A line step is an eighth of the visible width, a page seven of those. With 800 visible
    // pixels at zoom 1.0 and 0.5 steps per unit, the line is 50 and the page 350.
    const int32_t eighth = std::min(localBounds.right, worldLimits.right) / 8;
    const Fixed width = ScreenToWorld(plat::Point{eighth, 0}, 2).x;
    int32_t line = FixedRound(gFixedMul(width, stepsPerWorld[0]));
    // The status belongs to the multiply just above. 1023 is an eighth of the 8191 positions; the
    // floor of 1 below lets a very wide world still scroll.
    if (gFixedStatus == kFixedStatusOverflow)
        line = 1023;
    hLineStep = std::max(line, 1);
    SetHScrollUnit(12);
    SetHScrollLineStep(hLineStep);
    SetHScrollPageStep(std::max(7 * hLineStep, 1));
}

void V_PlanViewPane::SetupVScroll()
{
    const int32_t eighth = std::min(localBounds.bottom, worldLimits.bottom) / 8;
    const Fixed height = ScreenToWorld(plat::Point{0, eighth}, 2).y;
    int32_t line = FixedRound(gFixedMul(height, stepsPerWorld[1]));
    if (gFixedStatus == kFixedStatusOverflow)
        line = 1023;
    vLineStep = std::max(std::abs(line), 1);
    SetVScrollUnit(12);
    SetVScrollLineStep(vLineStep);
    SetVScrollPageStep(std::max(7 * vLineStep, 1));
}

void V_PlanViewPane::RefreshScrollBars()
{
    ComputeScrollLimits();
    if (IsPlaced() != 0)
        UpdateScrollBars(0);
}

// ---- Drawing ------------------------------------------------------------------------------

void V_PlanViewPane::PaintBackground()
{
    // The colour goes back to black afterwards, so the items drawn next do not inherit the
    // background colour.
    if (depth > 2) {
        SetForeColor(background);
        PaintRectangle(localBounds);
        SetForeColor(RGB48{0, 0, 0});
    } else {
        EraseRectangle(localBounds);
    }
}

void V_PlanViewPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // The scroll field keeps the old position until the end, because the anchor's move is the
    // difference between the two. Meanwhile origin already follows the new position, so
    // WorldToScreen is right for the items drawn.
    V_Point2 next = scroll;
    if (code == kPlanUpdateRedraw)
        code = kUpdateScrolled;
    else
        next = ScrollToWorld(hScrollPos, -vScrollPos);

    if (code == kPlanUpdateOtherPort) {
        // The zoom that shows the pane's on-screen extent at the other port's size. The
        // extents are used unrounded (a small pane at a large zoom would otherwise divide
        // by 0); an extent of 0 keeps the zoom.
        const V_Point2 q = ScreenToWorld(plat::Point{frameRect.right, -frameRect.bottom}, 2);
        if (q.x > 0 && q.y > 0) {
            // The smaller ratio lets both axes fit: an extent of 400 x 300 units on a port of 800
            // x 450 gives ratios 2.0 and 1.5, and the zoom becomes 1.5.
            const double zx = (localBounds.right - localBounds.left) / FixedToDouble(q.x);
            const double zy = (localBounds.bottom - localBounds.top) / FixedToDouble(q.y);
            const double z = std::min(zx, zy);
            if (std::isfinite(z) && z > 0 && z < kPlanWorldHalf)
                zoom = DoubleToFixed(z);
        }
        UpdateOriginAndLimits(next);
        scroll = next;
        return;
    }
    if (code == kPlanUpdateBackground) {
        UpdateOriginAndLimits(next);
        PaintBackground();
        scroll = next;
        return;
    }
    if (code == kUpdateScrolled) {
        // The anchor travels the same world distance as the view and so stays under its pixel. A
        // redraw request arrives here with equal positions and moves nothing.
        anchor.x = FixedAdd(anchor.x, FixedSub(next.x, scroll.x));
        anchor.y = FixedAdd(anchor.y, FixedSub(next.y, scroll.y));
    }
    UpdateOriginAndLimits(next);
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
    PaintBackground();
    V_Pane::Update(code, hScrollPos, vScrollPos);
    const plat::Rect& b = localBounds;
    // Comes after the items so that the grey covers whatever they drew beyond the world's edge; a
    // solid line then marks the edge itself.
    if (worldLimits.right < b.right) {
        SelectPattern(kPatternHalf);
        PaintRectangle(plat::Rect{worldLimits.right, b.top, b.right, b.bottom});
        SelectPattern(kPatternSolid);
        MovePenTo(worldLimits.right, worldLimits.top);
        DrawLineTo(worldLimits.right, worldLimits.bottom);
    }
    if (worldLimits.bottom < b.bottom) {
        SelectPattern(kPatternHalf);
        PaintRectangle(plat::Rect{b.left, worldLimits.bottom, b.right, b.bottom});
        SelectPattern(kPatternSolid);
        MovePenTo(worldLimits.left, worldLimits.bottom);
        DrawLineTo(worldLimits.right, worldLimits.bottom);
    }
    scroll = next;
}

// ---- Automatic scrolling --------------------------------------------------------------------

int32_t V_PlanViewPane::Scroll(int32_t mx, int32_t my)
{
    const V_Point2 step = ScrollToWorld(hLineStep, vLineStep);
    const int32_t right = localBounds.right - GetScrollBarSize();
    const int32_t bottom = localBounds.bottom - GetScrollBarSize();
    const V_Point2 before = scroll;
    bool moved = false;
    if (!(localBounds.left < mx && mx < right)) {
        const int64_t column = int64_t{FixedRound(scroll.x)} + (mx < 0 ? -1 : 1) * int64_t{FixedRound(step.x)};
        // A step that would pass the limit is refused whole, not shortened, and a step that rounds
        // to 0 units does not count as a move.
        if (column >= -kPlanPixelLimit && column <= kPlanPixelLimit && column != FixedRound(scroll.x)) {
            scroll.x = IntToFixed(static_cast<int32_t>(column));
            contentRect.left = std::min<int32_t>(contentRect.left, static_cast<int32_t>(column));
            contentRect.right = std::max<int32_t>(contentRect.right, static_cast<int32_t>(column));
            moved = true;
        }
    }
    if (!(localBounds.top < my && my < bottom)) {
        // Rows count downward, the negative of world y, to match contentRect, whose top and bottom
        // were negated by GetContentRect.
        const int64_t row = -int64_t{FixedRound(scroll.y)} + (my > 0 ? 1 : -1) * int64_t{FixedRound(step.y)};
        if (row >= -kPlanPixelLimit && row <= kPlanPixelLimit && row != -FixedRound(scroll.y)) {
            scroll.y = IntToFixed(static_cast<int32_t>(-row));
            contentRect.top = std::min<int32_t>(contentRect.top, static_cast<int32_t>(row));
            contentRect.bottom = std::max<int32_t>(contentRect.bottom, static_cast<int32_t>(row));
            moved = true;
        }
    }
    if (!moved)
        return 0;
    Focus();
    // The redraw code keeps the scroll position set above, so the mouse point passed here is not
    // converted into one.
    Update(kPlanUpdateRedraw, mx, my);
    RefreshScrollBars();
    // A world point under a tracking point now shows that much further up and left.
    const plat::Point a = WorldToScreen(before, 2);
    // Mode 2 leaves the origin out, so the difference is the pure pixel shift: 100 units to the
    // right at zoom 2.0 moves each tracking point by -200.
    const plat::Point b = WorldToScreen(scroll, 2);
    for (plat::Point& p : tracking) {
        p.x += a.x - b.x;
        p.y += a.y - b.y;
    }
    return 1;
}

int32_t V_PlanViewPane::AcceptsDrop(V_Pane*) { return 1; }

void V_PlanViewPane::Drop(int32_t, int32_t, V_Pane*) {}
