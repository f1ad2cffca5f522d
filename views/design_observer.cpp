// The design document's observer in the plan views: hit test, move and turn in plan-view
// terms, markers, and the inverting glyph.
#include "views/design_observer.h"

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "framework/v_pane.h"
#include "plat/gdi.h"

#include <cstdlib>
#include <iterator>

namespace {

// 128 / pi in 16.16: radians to 1/256 turn.
constexpr Fixed kTurnsPerRadian = 2670177;

}  // namespace

// The cosine is the sine a quarter turn (64 steps) further on, and the mask wraps negative angles:
// -32 reads entry 224. Combining c - s with c + s turns the line an eighth of a turn further than
// a, so a = 32 points straight up and a = -32 to the right.
PlanPoint ObserverDirection(int32_t a)
{
    const int32_t s = gByteSineTable[static_cast<size_t>(a & 255)];
    const int32_t c = gByteSineTable[static_cast<size_t>((a + 64) & 255)];
    // Adding 64 before the shift by 7 rounds to the nearest pixel: 720 gives 6, where the bare
    // shift would give 5.
    return PlanPoint{((c - s) * 8 + 64) >> 7, ((c + s) * 8 + 64) >> 7};
}

// Angles are held in 1/256 turns as 16.16, so dividing by 128 / pi gives radians: a quarter turn,
// 64.0, comes out as about 1.571. TurnTo multiplies by the same constant to go back.
void V_SceneObserver::GetAngles(V_Vector3& out) const
{
    out = V_Vector3{FixedDiv(angles.x, kTurnsPerRadian), FixedDiv(angles.y, kTurnsPerRadian),
                    FixedDiv(angles.z, kTurnsPerRadian)};
}

PlanPoint V_DesignObserver::PlaceInView(const V_PlanView& view, const V_Vector3& where) const
{
    const V_Vector3 pixels = view.WorldToPixels(where);
    const PlanPoint origin = view.GetOrigin();
    return PlanPoint{pixels.x - origin.x, pixels.y - origin.y};
}

int32_t V_DesignObserver::HitTest(PlanPoint& point, const V_PlanView& view) const
{
    const PlanPoint q = PlaceInView(view, position);
    // The test is a square about the mark, edges included: 8 pixels off on both axes still hits, 9
    // on either misses. A miss leaves the point as it was.
    if (std::abs(point.x - q.x) > 8 || std::abs(point.y - q.y) > 8)
        return 0;
    point = q;
    return 1;
}

void V_DesignObserver::TurnTo(Fixed roll, Fixed pitch, Fixed yaw)
{
    const Fixed r = FixedMul(roll, kTurnsPerRadian);
    const Fixed p = FixedMul(pitch, kTurnsPerRadian);
    const Fixed y = FixedMul(yaw, kTurnsPerRadian);
    // A turn leaves the place alone, so the previous place is brought level with it.
    // DrawWithPrevious reads previous place and angles as one pose, and a place left from an
    // earlier move would put the erasing glyph elsewhere.
    previousPosition = position;
    SetAnglesRounded(r, p, y);
}

void V_DesignObserver::MoveBy(Fixed dx, Fixed dy, Fixed dz)
{
    // The counterpart of the line in TurnTo: a move keeps the angles, so the previous ones are
    // made equal to them.
    previousAngles = angles;
    Point3 moved{};
    AddVector3(moved, Point3{position.x, position.y, position.z}, Point3{dx, dy, dz});
    SetPositionFixed(moved.x, moved.y, moved.z);
    // Comes after the position is set, so that what is recorded is the new place.
    RecordChange();
}

void V_DesignObserver::DrawMarker(const V_PlanView& view, int32_t x, int32_t y, int32_t kind, PlanPen& pen) const
{
    if (kind == kObserverMarkerOctagon) {
        // The ninth point repeats the first to close the outline.
        const Point2 corners[] = {{x - 2, y - 7}, {x + 3, y - 7}, {x + 8, y - 2}, {x + 8, y + 3}, {x + 3, y + 8},
                                  {x - 2, y + 8}, {x - 7, y + 3}, {x - 7, y - 2}, {x - 2, y - 7}};
        pen.MoveTo(corners[0].x, corners[0].y);
        for (size_t i = 1; i < std::size(corners); ++i)
            pen.LineTo(corners[i].x, corners[i].y);
    } else if (kind == kObserverMarkerLine) {
        const PlanPoint q = PlaceInView(view, position);
        pen.MoveTo(q.x, q.y);
        pen.LineTo(x, y);
    }
}

void V_DesignObserver::DrawGlyph(const V_PlanView& view, const V_Vector3& where, int32_t rollTurn, int32_t pitchTurn,
                                 int32_t yawTurn, const V_ObserverGlyphs& glyphs) const
{
    const PlanPoint q = PlaceInView(view, where);
    int32_t a = 0;
    int32_t image = 1;
    // The eighth turns added or taken here work with the one inside ObserverDirection. With all
    // angles 0 the line points up for axes 3 and 2 and to the right otherwise.
    switch (view.GetDepthAxis()) {
    case 3:
        a = yawTurn + 32;
        image = 0;
        break;
    case 2: a = 32 - rollTurn; break;
    default: a = pitchTurn - 32; break;
    }
    const PlanPoint d = ObserverDirection(a);
    SetForeColor(RGB48{0, 0, 0});
    MovePenTo(q.x, q.y);
    // The direction has y up while window pixels count down, so its y is subtracted.
    DrawLineTo(q.x + d.x, q.y - d.y);
    V_Offscreen* glyph = glyphs.images[image];
    if (glyph == nullptr)
        return;
    // The picture goes where the lines go: the raster target only while it is what is being
    // drawn on (an export's or a print band's offscreen).
    V_Port* destination = RasterTargetIsCurrent() ? static_cast<V_Port*>(gRasterTarget) : gCurrentPane;
    if (destination == nullptr)
        return;
    // The 16 x 16 target runs from 7 pixels before the eye to 8 after it. SRCINVERT combines by
    // exclusive or, so the same copy again restores what was beneath.
    glyph->CopyToWithRop(destination, plat::Rect{0, 0, 16, 16}, plat::Rect{q.x - 7, q.y - 7, q.x + 9, q.y + 9},
                         plat::SRCINVERT);
}

void V_DesignObserver::Draw(const V_PlanView& view, const V_ObserverGlyphs& glyphs) const
{
    (void)SelectFontBy(125, 16, 0);
    SetBackgroundMode(kBackgroundTransparent);
    SetPenMode(kPenModeInvert);
    SelectPattern(kPatternSolid);
    DrawGlyph(view, position, roll, pitch, yaw, glyphs);
    SetPenMode(kPenModeNormal);
    SetBackgroundMode(4);
}

void V_DesignObserver::DrawWithPrevious(const V_PlanView& view, const V_ObserverGlyphs& glyphs) const
{
    (void)SelectFontBy(125, 16, 0);
    SetBackgroundMode(kBackgroundTransparent);
    SetPenMode(kPenModeInvert);
    SelectPattern(kPatternSolid);
    // Erasing works only if this falls on the pixels of the mark already shown, so call it while
    // the previous pose is on the screen. If both poses are equal, the two draws cancel and the
    // mark stays.
    DrawGlyph(view, previousPosition, FixedFloor(previousAngles.x), FixedFloor(previousAngles.y),
              FixedFloor(previousAngles.z), glyphs);
    DrawGlyph(view, position, roll, pitch, yaw, glyphs);
    SetPenMode(kPenModeNormal);
    SetBackgroundMode(4);
}
