/*
 * Puts editing on top of a plan view: it draws grid and guide lines over the base picture, answers
 * keys and commands, exports pictures and runs drags. MouseDown, MouseTrack and MouseUp constrain
 * the point, ask ToolRoute what the tool wants and pass a phase (1 press, 2 move, 3 release, 4
 * held outside) to TrackEvent or RotateScaleDrag. These step dragState and leave the drawing to
 * DragSelection or DrawToolFeedback. Drag figures invert pixels, so an old figure must be drawn
 * again from its old points before those change. The edits themselves go to hooks such as
 * CommitDrag, whose bodies here are empty.
 */
#include "document/edit_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "framework/alert.h"
#include "framework/app_messages.h"
#include "framework/app_init.h"
#include "framework/bmp_codec.h"
#include "framework/button_group.h"
#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "framework/bitmap_port.h"
#include "framework/print_port.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/bitmap.h"
#include "plat/clock.h"
#include "plat/gdi.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"

// The move counts as diagonal when half the difference of the two distances is less than the
// shorter one. With dx 30 and dy 12 the half is 9, below 12, so diagonal; with dx 30 and dy 10 it
// is 10, not below 10, so horizontal.
int32_t ChooseDragLock(int32_t dx, int32_t dy)
{
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t m = std::min(ax, ay);
    if (std::abs(ax - ay) / 2 < m)
        return kDragLockDiagonal;
    // Equal distances other than 0 were taken as diagonal above, so only a move of 0, 0 gets here.
    // Answering no lock lets ConstrainPoint choose again on the next event.
    if (ax == ay)
        return kDragLockNone;
    return ay < ax ? kDragLockHorizontal : kDragLockVertical;
}

// Moves the point onto the locked line through the press point. An unknown lock, or none, returns
// the point as it came.
plat::Point ApplyDragLock(plat::Point point, plat::Point press, int32_t lock)
{
    switch (lock) {
    case kDragLockHorizontal:
        point.y = press.y;
        break;
    case kDragLockVertical:
        point.x = press.x;
        break;
    case kDragLockDiagonal: {
        const int32_t dx = point.x - press.x;
        const int32_t dy = point.y - press.y;
        // The shorter distance is used on both axes, each with its own sign. A press at (100, 100)
        // and a point at (130, 88) give dx 30, dy -12 and m 12, so the result is (112, 88).
        const int32_t m = std::min(std::abs(dx), std::abs(dy));
        point.x = press.x + (dx < 0 ? -m : m);
        point.y = press.y + (dy < 0 ? -m : m);
        break;
    }
    default:
        break;
    }
    return point;
}

// Rounds to the nearest multiple of 15 for angles from 0 up: 7 gives 0, 8 gives 15. From 353 on
// the result is 360, which is not brought back to 0 here, unlike in SnapRulerAngle.
int32_t SnapRotateAngle(int32_t degrees) { return ((degrees + 7) / 15) * 15; }

// Rounds to the nearest multiple of 5 for angles from 0 up and keeps the result below 360: 357
// gives 355, while 358 rounds to 360 and comes back as 0.
int32_t SnapRulerAngle(int32_t degrees)
{
    int32_t snapped = ((degrees + 2) / 5) * 5;
    if (snapped >= 360)
        snapped -= 360;
    return snapped;
}

namespace {

// The quotient as a 16.16 factor: 30 over 20 gives 0x18000, which is 1.5. A distance of 0 on
// either side gives 1.0, which avoids a division by zero and keeps a pointer level with the fixed
// point from flattening the objects. The 64-bit product cannot overflow for pixel distances, and
// the result is clamped to 32 bits.
Fixed AxisRatio(int64_t numerator, int64_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return 0x10000;
    const int64_t ratio = numerator * 0x10000 / denominator;
    return static_cast<Fixed>(std::clamp<int64_t>(ratio, INT32_MIN, INT32_MAX));
}

}  // namespace

// How far `a` lies from the fixed point `e`, compared with `b`, on each axis. The scale drag
// passes the current point, the press and the marker: with the marker at x 100, the press at 120
// and the pointer at 150 the factor is 50 / 20 = 2.5.
V_ScaleRatio RatioOfRects(plat::Point a, plat::Point b, plat::Point e, int32_t uniform)
{
    V_ScaleRatio r;
    r.x = AxisRatio(static_cast<int64_t>(a.x) - e.x, static_cast<int64_t>(b.x) - e.x);
    r.y = AxisRatio(static_cast<int64_t>(a.y) - e.y, static_cast<int64_t>(b.y) - e.y);
    // One factor for both axes, the larger with its sign: -2.0 and 0.5 give 0.5, so a mirrored
    // axis yields to one that is not.
    if (uniform != 0)
        r.x = r.y = std::max(r.x, r.y);
    return r;
}

// Text without a number keeps `current`, but the limits of 3 to 32 apply to that as well: a
// current value of 0 comes back as 3, and a typed 100 as 32.
int32_t SidesFromText(const char* text, int32_t current)
{
    // As "%i" reads it (decimal, 0x hex, 0 octal), without its overflow on long digits.
    int64_t value = current;
    if (text != nullptr) {
        char* end = nullptr;
        const long long read = std::strtoll(text, &end, 0);
        // strtoll leaves `end` at the start of the text when it could read no number, which tells
        // an unreadable entry from a typed 0.
        if (end != text)
            value = read;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, 3, 32));
}

// ---- The edit pane ---------------------------------------------------------------------------

namespace {

constexpr int32_t kLayoutEditPane = 4;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyToolStep = 202;
constexpr int32_t kVirtualKeyDelete = 46;
constexpr int32_t kRadioStepNext = 2;
constexpr int32_t kNotifyLayer = 1003;
constexpr int32_t kLightingEditorKind = 66;
constexpr int32_t kDefaultsPage = 4;

// Gives an empty list, or null when either the object or its storage cannot be had; a half-made
// list is destroyed here. Init does not report such a failure, so users of the lists must test for
// null.
template <class T>
V_TypedArray<T>* MakeList(int32_t grow)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(0, grow) != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}

// Takes the pointer by reference so that the caller's own copy becomes null; calling it again on
// the same list then does nothing.
template <class T>
void FreeList(T*& list)
{
    if (list != nullptr)
        list->Destroy();
    list = nullptr;
}

}  // namespace

// The base is set up first, then the plan view and the three lists the pane owns. Each of these
// may be null afterwards when memory runs out, and the pane then goes on without it.
void V_EditPane::Init(int32_t flags)
{
    V_PlanViewPane::Init(flags);
    planView = NewObject<V_PlanView>();
    if (planView != nullptr)
        planView->Init();
    dragList = MakeList<V_Object3D*>(8);
    trackPixels = MakeList<plat::Point>(4);
    trackWorld = MakeList<V_Point2>(4);
    // Ticks, marks and main handles are borrowed: SetTicks and SetMarks store the pointers and
    // Destroy does not free them.
    hTicks = vTicks = nullptr;
    hMarks = vMarks = nullptr;
    hMainHandle = vMainHandle = nullptr;
    angle = angleShown = angleExtra = 0;
    tool = kToolSelect;
    dragState = kDragIdle;
    dragAlways = 0;
    axisLock = 0;
    modifiers = outlineModifiers = 0;
    dragFlags = 0;
    // Scale factors are 16.16, so 0x10000 is 1.0, the state in which nothing is scaled.
    scaleNow[0] = scaleNow[1] = scaleShown[0] = scaleShown[1] = 0x10000;
    SetHScrollUnit(15);
    SetVScrollUnit(15);
    displayFlags = kShowGridLines;
    lineColor = markColor = RGB48{};
}

// Frees what Init made, setting each pointer to null before the base is destroyed, so that nothing
// the base calls on its way out meets a freed list or plan view.
void V_EditPane::Destroy()
{
    FreeList(dragList);
    FreeList(trackPixels);
    FreeList(trackWorld);
    if (planView != nullptr)
        planView->Delete();
    planView = nullptr;
    V_PlanViewPane::Destroy();
}

// The order is the format: the display flags, the red, green and blue of the grid lines, then the
// base's data. The first error ends it and is returned, so the base is not reached after a
// failure.
int32_t V_EditPane::Serialize(V_Stream& stream)
{
    int32_t result = stream.ReadWriteValue(&displayFlags, kValueByte);
    // The colour passes through a copy, so a read that breaks off part way leaves the old line
    // colour whole. The display flags have no such copy and are read in place.
    uint16_t c[3] = {lineColor.red, lineColor.green, lineColor.blue};
    for (int32_t i = 0; i < 3 && result == 0; ++i)
        result = stream.ReadWriteValue(&c[i], kValueBig16);
    if (result != 0)
        return result;
    if (stream.Mode() == kStreamReading)
        lineColor = RGB48{c[0], c[1], c[2]};
    return V_PlanViewPane::Serialize(stream);
}

// Tells a button group or a layer which window it belongs to. Other kinds of part are left alone,
// and so is a null part, since a dynamic_cast of null gives null.
void V_EditPane::SetPartOwner(V_Object* part, V_Controller* window)
{
    if (auto* group = dynamic_cast<V_ButtonGroup*>(part); group != nullptr)
        group->SetOwner(window);
    else if (auto* layer = dynamic_cast<V_Layer*>(part); layer != nullptr)
        layer->SetOwner(window);
}

// Null detaches the pane from its window. The owner's plan view itself is not taken over; only its
// kind and index are copied into the pane's own one, and later changes to the owner's do not
// follow by themselves.
void V_EditPane::AttachWindow(V_EditPaneOwner* window)
{
    owner = window;
    // A window with a plan view of its own shows the pane through it: same kind and index.
    V_PlanView* theirs = window != nullptr ? window->GetOwnerPlanView() : nullptr;
    if (theirs != nullptr && planView != nullptr && theirs != planView) {
        planView->SetViewKind(theirs->GetViewKind());
        planView->SetIndex(theirs->GetIndex());
    }
}

// With an owner the window's layout alone decides the rectangle and the scroll positions stay as
// they were passed in; a pane without an owner follows the base's rules.
void V_EditPane::AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag)
{
    if (owner == nullptr) {
        V_PlanViewPane::AdjustFrame(rect, hPos, vPos, reason, flag);
        return;
    }
    owner->LayoutChild(rect, reason, kLayoutEditPane);
}

void V_EditPane::SetZoom(double m) { V_PlanViewPane::SetZoom(m); }

// Keeps the two pointers without copying the ticks. The arrays must outlive the pane's use of them
// or be replaced by null here, since DrawGrid reads them at each redraw.
void V_EditPane::SetTicks(V_RulerMarkArray* h, V_RulerMarkArray* v)
{
    hTicks = h;
    vTicks = v;
}

// As with the ticks, only pointers are kept. The lists are drawn by DrawGuideLines, the two main
// handles by DrawGrid, each under its own display flag.
void V_EditPane::SetMarks(V_TypedArray<V_RulerMarkHandle*>* h, V_RulerMarkHandle* hMain,
                          V_TypedArray<V_RulerMarkHandle*>* v, V_RulerMarkHandle* vMain)
{
    hMarks = h;
    hMainHandle = hMain;
    vMarks = v;
    vMainHandle = vMain;
}

// Sorts the bits per pixel into four classes: 1 gives 1, 2 to 7 give 2, 8 to 15 give 3, and 16 or
// more give 4. A depth of 0 or less counts as the deepest class.
int32_t V_EditPane::DepthCode() const
{
    if (depth <= 0 || depth >= 16)
        return 4;
    if (depth >= 8)
        return 3;
    if (depth >= 2)
        return 2;
    return 1;
}

// ---- Drawing -----------------------------------------------------------------------------------

void V_EditPane::SetPlanViewFrame()
{
    if (planView == nullptr)
        return;
    // The visible pixels, and the world they show (view axes, whole units, y up).
    const int32_t right = std::min(localBounds.right, worldLimits.right);
    const int32_t bottom = std::min(localBounds.bottom, worldLimits.bottom);
    const V_Point2 topLeft = ScreenToWorld(plat::Point{0, 0}, 1);
    const V_Point2 bottomRight = ScreenToWorld(plat::Point{right, bottom}, 1);
    const PlanRect pixels{0, 0, right, bottom};
    const PlanRect world{FixedRound(topLeft.x), FixedRound(topLeft.y), FixedRound(bottomRight.x),
                         FixedRound(bottomRight.y)};
    planView->SetFlags(1, 1);
    // The plan view gets the origin, zoom and depth by value, so it knows nothing of a later
    // scroll or zoom until this runs again. Update therefore calls it on each of its two paths.
    planView->SetFrame(pixels, world, origin.x, origin.y, zoom, static_cast<int16_t>(DepthCode()));
}

// There are two paths. Drawing into another port or the background takes the base picture and the
// guide lines only; the pane's own redraw adds the ruler sync, the grid and the rulers.
void V_EditPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    if (code == kPlanUpdateOtherPort || code == kPlanUpdateBackground) {
        // The plan view's frame must be set with the zoom the base update leaves for the other
        // port; only after that does the pane's own zoom come back.
        const Fixed savedZoom = zoom;
        V_PlanViewPane::Update(code, hScrollPos, vScrollPos);
        SetPlanViewFrame();
        if (code == kPlanUpdateOtherPort)
            zoom = savedZoom;
        DrawGuideLines(code);
        return;
    }
    V_PlanViewPane::Update(code, hScrollPos, vScrollPos);
    // The owner's ruler sync comes before the grid, because DrawGrid uses the pixel positions
    // stored in the tick arrays rather than working them out itself.
    if (owner != nullptr)
        owner->SyncRulersToPane();
    SetPlanViewFrame();
    if (displayFlags != 0 && hTicks != nullptr && vTicks != nullptr)
        DrawGrid();
    DrawGuideLines(code);
    // Drawing into an export's offscreen must not draw the rulers: their drawing takes the
    // current port away from the offscreen, which then stays unpainted.
    if (owner != nullptr && drawTarget == nullptr)
        owner->RedrawRulers();
}

namespace {

// Colour, pattern and pen mode are the caller's: the same line serves as a plain grid line and as
// an inverting guide line.
void FullHeight(int32_t x, int32_t bottom)
{
    MovePenTo(x, 0);
    DrawLineTo(x, bottom);
}

void FullWidth(int32_t y, int32_t right)
{
    MovePenTo(0, y);
    DrawLineTo(right, y);
}

// A handle that is null or has no marker gives black, so callers need no test of their own.
RGB48 MarkerColour(const V_RulerMarkHandle* handle)
{
    return handle != nullptr && handle->marker != nullptr ? handle->marker->GetColor() : RGB48{};
}

}  // namespace

// The main handles' lines come after the grid so that they lie on top of it. Update calls this
// only when both tick arrays are set, so on that path the main handles' lines depend on the ticks
// too.
void V_EditPane::DrawGrid()
{
    const int32_t right = std::min(localBounds.right, worldLimits.right);
    const int32_t bottom = std::min(localBounds.bottom, worldLimits.bottom);
    SetPenMode(kPenModeNormal);
    if ((displayFlags & kShowGridLines) != 0 && hTicks != nullptr && vTicks != nullptr) {
        SetForeColor(lineColor);
        // Below 8 bits per pixel there are few or no pale colours, so the lines are thinned with a
        // half pattern instead of standing out as solid ones.
        SelectPattern(DepthCode() < 3 ? kPatternHalf : kPatternSolid);
        for (int32_t i = 0; i < hTicks->Count(); ++i) {
            const V_RulerTick t = hTicks->Item(i);
            if (t.kind == kTickMajor)
                FullHeight(t.pixel, bottom);
        }
        for (int32_t i = 0; i < vTicks->Count(); ++i) {
            const V_RulerTick t = vTicks->Item(i);
            if (t.kind == kTickMajor)
                FullWidth(t.pixel, right);
        }
    }
    // The grid may have left the half pattern selected; the handle lines need the solid one
    // whether or not the grid was drawn.
    SelectPattern(kPatternSolid);
    if ((displayFlags & kShowMainHandleLines) != 0) {
        if (hMainHandle != nullptr) {
            SetForeColor(MarkerColour(hMainHandle));
            FullHeight(hMainHandle->startPixel, bottom);
        }
        if (vMainHandle != nullptr) {
            SetForeColor(MarkerColour(vMainHandle));
            FullWidth(vMainHandle->startPixel, right);
        }
    }
    SetForeColor(RGB48{});
}

// The unfinished polygon is drawn whatever the display flags say, but only in the pane itself: it
// is a tool's working figure and must not get into a print, an export or a background.
void V_EditPane::DrawGuideLines(int32_t code)
{
    if (tool == kToolPolygon && code != kPlanUpdateOtherPort && code != kPlanUpdateBackground)
        DrawPendingPolyline();
    if ((displayFlags & kShowMarkerLines) == 0)
        return;
    const int32_t right = std::min(localBounds.right, worldLimits.right);
    const int32_t bottom = std::min(localBounds.bottom, worldLimits.bottom);
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
    if (hMarks != nullptr && hMarks->Count() > 0) {
        // One colour serves the whole list, that of its first mark; the colours of the later marks
        // are not looked at.
        SetForeColor(MarkerColour(hMarks->Item(0)));
        for (int32_t i = 0; i < hMarks->Count(); ++i)
            FullHeight(hMarks->Item(i)->startPixel, bottom);
    }
    if (vMarks != nullptr && vMarks->Count() > 0) {
        SetForeColor(MarkerColour(vMarks->Item(0)));
        for (int32_t i = 0; i < vMarks->Count(); ++i)
            FullWidth(vMarks->Item(i)->startPixel, right);
    }
    SetForeColor(RGB48{});
}

// Shows the points clicked so far as an open line. It inverts pixels, so it suits a freshly
// painted pane; drawing it a second time over the same picture would erase it.
void V_EditPane::DrawPendingPolyline()
{
    if (trackPixels != nullptr && trackPixels->Count() > 0) {
        SetPenMode(kPenModeInvert);
        for (int32_t i = 0; i < trackPixels->Count(); ++i) {
            // Track pixels are stored with the scroll origin added, so the present origin is taken
            // off again. A click at pixel 40 with the origin at 100 is stored as 140; once
            // scrolled to 120 it is drawn at 20, still over the same spot of the plan.
            const plat::Point p = trackPixels->Item(i);
            if (i == 0)
                MovePenTo(p.x - origin.x, p.y - origin.y);
            else
                DrawLineTo(p.x - origin.x, p.y - origin.y);
        }
        SetPenMode(kPenModeNormal);
    }
    // Bit 0 of dragFlags says that a reference marker has been placed: MoveReferenceMarker sets
    // it, CancelTracking clears it.
    if ((dragFlags & 1) != 0) {
        const plat::Point m = tracking[3];
        SetBackgroundMode(kBackgroundTransparent);
        const plat::HFONT old = SelectFont(125, 16, 0);
        DrawTextClipped("W", 0, 1, plat::Rect{m.x - 7, m.y - 5 - 16, m.x - 7 + 16, m.y - 5});
        if (old != nullptr)
            (void)SelectFont(0, 0, 0);
    }
}

// Draws one line outside a normal redraw, so it takes and gives back the focus itself. Axis 1 is a
// vertical line, any other a horizontal one. Modes above 4 draw nothing and return before Focus,
// which keeps Focus and Unfocus paired.
void V_EditPane::DrawGuideLine(int32_t position, int32_t axis, int32_t mode)
{
    if (mode > 4)
        return;
    Focus();
    SetForeColor(RGB48{});
    SelectPattern(kPatternSolid);
    SetMarqueePen(mode == 1 ? 0 : 1);
    SetPenMode(kPenModeMarquee);
    if (axis == 1)
        FullHeight(position, std::min(localBounds.bottom, worldLimits.bottom));
    else
        FullWidth(position, std::min(localBounds.right, worldLimits.right));
    SetPenMode(kPenModeNormal);
    Unfocus();
}

// ---- Keys, selection ---------------------------------------------------------------------------

int32_t V_EditPane::KeyDown(int32_t key, int32_t flags)
{
    // While a mouse button is held keys are refused, so Delete cannot remove objects that the
    // running drag still has in its list.
    if ((flags & kMouseHeld) != 0)
        return 0;
    // The frame's accelerator lookup hands Delete and Backspace on as its own key word,
    // whose low byte is 0; a pane's window passes the plain Delete key (below).
    if (key == kKeyDelete)
        return ClipCommand(FourCC("CLER"), flags) < 0 ? 0 : 1;
    switch (key & 0xFF) {
    case kKeySpace:
    case kKeyToolStep:
        if (owner != nullptr)
            owner->StepRadioGroup(kRadioStepNext);
        return 1;
    // 37 to 40 are the arrow keys. They are answered as handled although nothing happens, so the
    // caller does not pass them on.
    case 37:
    case 38:
    case 39:
    case 40:
        return 1;
    case kVirtualKeyDelete:
        return ClipCommand(FourCC("CLER"), flags) < 0 ? 0 : 1;
    default:
        return 0;
    }
}

int32_t V_EditPane::HasSelection() const { return selection != nullptr && selection->Count() > 0 ? 1 : 0; }

// Joins the bits of all selected objects, so a bit means that at least one object has the
// property, not that all do; opposite bits such as colour and texture can both be set. Null
// entries are skipped, but they still count towards the bit for several objects.
int32_t V_EditPane::GetSelectionFlags() const
{
    if (HasSelection() == 0)
        return 0;
    int32_t word = 0;
    for (int32_t i = 0; i < selection->Count(); ++i) {
        const V_Object3D* o = selection->Item(i);
        if (o == nullptr)
            continue;
        if (o->IsPlainPrism())
            word |= kSelPlainPrism;
        if (o->IsShapeKind2Or3())
            word |= kSelCone;
        if (o->IsSweptShape())
            word |= kSelSwept | kSelSwept2;
        const uint16_t colour = o->GetColorWord();
        // The colour word falls into three ranges: below 0x1000 a colour, from 0x1000 to 0xEFFF a
        // texture, from 0xF000 on neither.
        word |= colour >= 0xF000 ? kSelNoColour : colour >= 0x1000 ? kSelTexture : kSelColour;
        if (o->IsRotated())
            word |= kSelRotated;
        if (o->IsScaled())
            word |= kSelScaled;
        if (o->HasEndOffsets())
            word |= kSelEndOffsets;
        if (o->IsShape())
            word |= o->RingsPerStep() == 2 ? kSelTwoRings : kSelOneRing;
        if (o->IsRoundShape())
            word |= kSelRound;
        if (o->IsGroup())
            word |= kSelGroup;
    }
    if (selection->Count() >= 2)
        word |= kSelSeveral;
    return word;
}

// ---- Hooks: what a bare pane answers -----------------------------------------------------------

void V_EditPane::TrackDrag(int32_t, int32_t, int32_t, int32_t) {}
void V_EditPane::Hook38(int32_t) {}
void V_EditPane::ApplyTexture(V_Texture*) {}
int32_t V_EditPane::HasSingleSelection() { return 0; }
void V_EditPane::ShowProperties() {}
// Answering 0 rather than kPressRefused lets TrackEvent go on to the pressed state. A press that
// must not start a drag has to return that value.
int32_t V_EditPane::PressHook(int32_t x, int32_t y, int32_t)
{
    tracking[2] = plat::Point{x, y};
    return 0;
}
// DragSelection commits a finished drag only when this answers other than 0.
int32_t V_EditPane::DrawDragOutline(int32_t) { return 1; }
void V_EditPane::CommitDrag(int32_t) {}
// Only a negative answer counts as failure to DoCommand and KeyDown, so 0 here means that the
// command was taken.
int32_t V_EditPane::ClipCommand(int32_t, int32_t) { return 0; }
int32_t V_EditPane::Hook46(int32_t, int32_t, int32_t) { return 0; }
void V_EditPane::CreateFromTrack(int32_t, int32_t, int32_t) {}
void V_EditPane::Group(int32_t) {}
void V_EditPane::SelectAll(int32_t) {}
void V_EditPane::SelectRect(const plat::Rect&, int32_t) {}
void V_EditPane::SetColor(const RGB48&) {}
void V_EditPane::SetOpacity(int32_t) {}
void V_EditPane::SetSides(int32_t, int32_t) {}
void V_EditPane::DragScrollHook(int32_t x, int32_t y, int32_t, int32_t) { DragScroll(x, y); }
void V_EditPane::CancelDrag() { ResetDrag(1); }
int32_t V_EditPane::Hook56(int32_t) { return 0; }
void V_EditPane::ResetTransform(int32_t) {}
void V_EditPane::SetSelectionState(int32_t, int32_t, int32_t) {}
int32_t V_EditPane::LayerChanged(void*, int32_t) { return 0; }
// Gives the point at height 0. RotateScaleDrag takes it as the centre of scaling as long as no
// reference marker has been placed.
V_Vector3 V_EditPane::GetMouseWorldPoint()
{
    const V_Point2 w = ScreenToWorld(tracking[5], 1);
    return V_Vector3{w.x, w.y, 0};
}

// ---- Commands ----------------------------------------------------------------------------------

int32_t V_EditPane::AskColor(const char* title, RGB48& colour)
{
    return ChooseColorDialog(title, colour, GetHwnd());
}

// Answers 0 when the dialog cannot be made, which CommandSides treats like a cancelled one:
// nothing changes.
int32_t V_EditPane::AskText(const char* title, const char* prompt, char* text, int32_t capacity)
{
    auto* dialog = NewObject<V_NameDialog>();
    if (dialog == nullptr)
        return 0;
    return dialog->AskText(title, prompt, text, kFieldNarrow, capacity);
}

// The dialog opens on the owner's current colour, or black without an owner. The choice goes to
// SetColor only; the owner's current colour is not changed here.
void V_EditPane::CommandColourDialog()
{
    RGB48 colour = owner != nullptr ? owner->GetCurrentColor() : RGB48{};
    char title[64];
    std::snprintf(title, sizeof title, "%s", "Select Object Color");
    if (AskColor(title, colour) != 0)
        SetColor(colour);
}

// Asks for the number of sides, offering the stored default; with Ctrl held the dialog is skipped
// and the default is applied as it stands. Leaving the dialog without accepting changes nothing.
void V_EditPane::CommandSides(int32_t mods)
{
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    const int32_t stored =
        preferences != nullptr && preferences->Defaults() != nullptr ? preferences->Defaults()->sides : 0;
    int32_t count = stored;
    if ((mods & kMouseCtrl) == 0) {
        // The field holds two digits; the buffer is larger so a long entry is still read.
        char text[kAskTextCapacity];
        std::snprintf(text, sizeof text, "%i", stored);
        if (AskText("Sides", "Set Number of Sides", text, 3) == 0)
            return;
        count = SidesFromText(text, stored);
    }
    SetSides(count, 1);
}

void V_EditPane::CommandDefaults()
{
    if (owner == nullptr)
        return;
    // The colour chosen in the dialog becomes the default for new objects only: the
    // current colour, and the preferences' flag word, come back afterwards.
    const RGB48 colour = owner->GetCurrentColor();
    V_Preferences* preferences = owner->GetOwnerPreferences();
    const int32_t flagWord = preferences != nullptr ? preferences->FlagWord() : 0;
    owner->RunPreferences(kDefaultsPage);
    // The dialog may leave the owner with another preferences object. The flag word goes back only
    // into the object it was read from, and the old pointer is not used once the owner has let go
    // of it.
    if (preferences != nullptr && owner->GetOwnerPreferences() == preferences)
        preferences->SetFlagWord(flagWord);
    owner->SetColorBarColor(colour);
}

// Answers 1 for a command that was taken and 0 for one that is unknown or cannot run now.
int32_t V_EditPane::DoCommand(int32_t code, int32_t mods)
{
    // Commands may remove or regroup objects, and a running drag holds pointers to them in
    // dragList, so none is accepted until the drag has ended.
    if (dragState != kDragIdle)
        return 0;
    switch (code) {
    case FourCC("UNDO"):
    case FourCC("CUTT"):
    case FourCC("COPY"):
    case FourCC("PAST"):
    case FourCC("CLER"):
    case FourCC("DUPL"):
        // A clipboard or undo command that fails beeps and is reported as not done; any answer of
        // 0 or more counts as success.
        if (ClipCommand(code, mods) < 0) {
            Beep(1);
            return 0;
        }
        return 1;
    case FourCC("SEAL"): SelectAll(1); return 1;
    case FourCC("DEAL"): SelectAll(0); return 1;
    case FourCC("GRUP"): Group(1); return 1;
    case FourCC("UGRP"): Group(0); return 1;
    case FourCC("LOCK"): SetSelectionState(1, mods, 1); return 1;
    case FourCC("UNLK"): SetSelectionState(1, mods, 0); return 1;
    case FourCC("HIAL"): SetSelectionState(2, mods, 1); return 1;
    case FourCC("SHAL"): SetSelectionState(2, mods, 0); return 1;
    case FourCC("UROT"): ResetTransform(kToolRotate); return 1;
    case FourCC("SKEW"): ResetTransform(kToolSkew); return 1;
    case FourCC("USCL"): ResetTransform(kToolScale); return 1;
    // Opacity is a 16-bit scale: 0 is clear, 0x8000 about half and 0xFFFF solid.
    case FourCC("TPAR"): SetOpacity(0); return 1;
    case FourCC("TLUC"): SetOpacity(0x8000); return 1;
    case FourCC("OPAK"): SetOpacity(0xFFFF); return 1;
    case FourCC("COLR"):
        SetColor(owner != nullptr ? owner->GetCurrentColor() : RGB48{});
        return 1;
    case FourCC("CLRP"): CommandColourDialog(); return 1;
    case FourCC("SIDS"): CommandSides(mods); return 1;
    case FourCC("DEFL"):
        if (owner == nullptr || owner->HasPreferencesDialog() == 0)
            return 0;
        CommandDefaults();
        return 1;
    case FourCC("NLAY"):
        if (owner != nullptr)
            owner->RaiseNotification(3, kNotifyLayer);
        return 1;
    case FourCC("DLAY"):
        if (owner != nullptr)
            owner->RaiseNotification(4, kNotifyLayer);
        return 1;
    case FourCC("MAGN"):
        // The two zoom commands are sent to the owner as key presses, so the menu and the keyboard
        // share one path.
        if (owner != nullptr)
            owner->KeyNotification(']');
        return 1;
    case FourCC("MINI"):
        if (owner != nullptr)
            owner->KeyNotification('\\');
        return 1;
    case FourCC("CTRW"):
        ScrollTo(0, 0, kUpdateScrolled);
        return 1;
    case FourCC("ELIT"): {
        if (owner == nullptr || owner->HasLightingEditor() == 0)
            return 0;
        const int32_t at[3] = {0, 0, 0};
        owner->FindOrOpenView(nullptr, nullptr, at, kLightingEditorKind);
        return 1;
    }
    case FourCC("PRNT"):
        // One page: the pane drawn into its window's print port, which runs the Print
        // dialog and the job and tells the user when either fails.
        if (window != nullptr && window->GetPrintPort() != nullptr)
            (void)DrawInto(window->GetPrintPort());
        return 1;
    default:
        return 0;
    }
}

// ---- Picture export ----------------------------------------------------------------------------

int32_t V_EditPane::ExportPicture(V_Stream* stream, int32_t format)
{
    // Targa, TIFF and format 15 have no writer: they succeed with nothing written.
    if (format == kExportTarga || format == kExportTiff || format == kExportStill15)
        return 0;
    // Formats that are not known are refused here, before the preferences are looked at or any
    // memory is taken.
    if (format != kExportBmp && format != kExportJpeg && format != kExportPict)
        return -1;
    // JPEG depends on a writer installed through the hook; until one is set the format is refused.
    if (format == kExportJpeg && gMakeJpegWriterHook == nullptr)
        return -1;
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    V_PrefTransfer* options = preferences != nullptr ? preferences->Transfer() : nullptr;
    if (stream == nullptr || options == nullptr)
        return -1;
    // Preset 0 means the user's own rectangle. For any other the pane's size is the starting value
    // handed to GetExportSizePreset, and the picture then starts at 0, 0.
    plat::Rect rect = options->customRect;
    if (options->sizePreset != 0) {
        int32_t width = localBounds.right;
        int32_t height = localBounds.bottom;
        V_Window* w = GetWindow();
        GetExportSizePreset(options->sizePreset, width, height, w != nullptr ? w->GetHwnd() : nullptr);
        rect = plat::Rect{0, 0, width, height};
    }
    // An empty or reversed rectangle must stop here, since both the port and the offscreen are
    // made from it.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return -1;

    // PICT is drawn into a port that writes the picture itself, so it needs no offscreen. The file
    // is written only when the drawing succeeded, and the port is destroyed in both cases.
    if (format == kExportPict) {
        auto* port = NewObject<V_BitmapPort>();
        if (port == nullptr)
            return -1;
        (void)port->Init(options->formatFlag);
        port->SetDepth(options->depth);
        port->SetPortRect(rect);
        int32_t result = DrawInto(port);
        if (result == 0)
            result = port->WritePict(*stream);
        port->Destroy();
        return result;
    }
    auto* offscreen = NewObject<V_Offscreen>();
    // The test stops at a null object, so Create runs only on a real one; an object whose Create
    // failed still has to be disposed of.
    if (offscreen == nullptr || offscreen->Create(rect, 8, nullptr) != 0) {
        if (offscreen != nullptr)
            offscreen->Dispose();
        (void)Alert(kBmpMemoryMessage);  // the one alert of a picture too large to make
        return -1;
    }
    // The writer gets the drawing as a function and calls it with its target. DrawInto leads to
    // Update, which leaves the rulers alone as long as a draw target is set.
    return WriteStillPicture(stream, offscreen, format, *options,
                             [this](V_Offscreen* target) { return DrawInto(target); });
}

// ---- Mouse tracking and drags ------------------------------------------------------------------

namespace {

constexpr int32_t kToolSelectAlt = 138;
constexpr int32_t kToolPressOnly = 186;
constexpr int32_t kToolPath10 = 10;
constexpr int32_t kToolPath11 = 11;
constexpr int32_t kToolSurface = 61;
// The one answer of PressHook that keeps the pane idle after a press.
constexpr int32_t kPressRefused = 128;
// In pixels. A turn starts only beyond this distance, because close to the press point a step of
// one pixel swings the direction by many degrees.
constexpr int32_t kRotateThreshold = 20;


constexpr int32_t kToolZoomOut = 178;
// This number is also written out in AddTrackPoint and DrawToolFeedback; a change here has to be
// made there too.
constexpr int32_t kToolZoomIn = 180;
// A zoom tool's release counts as a drag beyond this many pixels from the press.
constexpr int32_t kZoomClickSlop = 6;

// The cursor a tool shows while the pointer moves over the pane; -1 keeps the current one.
int32_t ToolCursor(int32_t tool, int32_t mods)
{
    const bool ctrl = (mods & kMouseCtrl) != 0;
    switch (tool) {
    case kToolPath10:
    case kToolPath11:
    case kToolSelect:
    case kToolPressOnly:
        return kCursorArrow;
    case kToolSelectAlt:
        return ctrl ? 10016 : 10001;
    case kToolRotate:
    case kToolScale:
    case kToolSurface:
        return 10000;
    // Ctrl swaps the two zoom cursors just as it reverses the zoom in MouseUp, so the pointer
    // shows what a click will do. Change both together.
    case kToolZoomOut:
        return ctrl ? 10013 : 10012;
    case kToolZoomIn:
        return ctrl ? 10012 : 10013;
    default:
        return -1;
    }
}

// Whole degrees 0..359 of the direction from a to b, y up.
int32_t Direction(plat::Point a, plat::Point b)
{
    // Two equal points have no direction; 0 is the answer callers get.
    if (a.x == b.x && a.y == b.y)
        return 0;
    // Pixels grow downwards, so the y difference is taken the other way round to count angles
    // upwards: from (100, 100) to (100, 50) it is 50 and the angle 90. atan2 covers -180 to 180;
    // the lower half is moved up by 360.
    double d = std::atan2(static_cast<double>(a.y - b.y), static_cast<double>(b.x - a.x)) * 180.0 / 3.14159265358979;
    if (d < 0)
        d += 360.0;
    return static_cast<int32_t>(d) % 360;
}

}  // namespace

// The bits decide which mouse phases reach which handler: press sends phase 1 to TrackEvent, track
// sends phases 2 to 4, rotate-scale sends all four to RotateScaleDrag, and rubber band permits the
// selection frame. A tool that yields 0 is handled by number in MouseUp or not at all.
int32_t V_EditPane::ToolRoute(int32_t t) const
{
    switch (t) {
    case kToolSelect:
    case kToolSelectAlt:
        return kRoutePress | kRouteTrack | kRouteRubberBand;
    case kToolPressOnly:
        return kRoutePress;
    case kToolPath10:
    case kToolPath11:
        return kRouteTrack;
    case kToolRotate:
    case kToolScale:
        return kRouteRotateScale;
    case kToolSurface:
        return kRouteSurfaceRelease;
    default:
        return 0;
    }
}

// Besides changing the point in place this sets `angle` and `axisLock`, which is why the mouse
// methods call it and drop the returned world point. Shift acts only while pressed or moving, so a
// rubber band frame is not constrained.
V_Vector3 V_EditPane::ConstrainPoint(plat::Point& point, int32_t mods)
{
    const plat::Point press = tracking[kPressPoint];
    if ((mods & kMouseShift) != 0 && (dragState == kDragPressed || dragState == kDragMoving)) {
        // The rotate tool snaps the angle and leaves the point free. The scale tool is left out
        // altogether: for it Shift means equal factors, which RatioOfRects takes care of.
        if (tool == kToolRotate) {
            angle = IntToFixed(SnapRotateAngle(Direction(press, point)));
        } else if (tool != kToolScale) {
            // The lock is chosen once, at the first real movement, and then kept, so the outline
            // does not jump between axes while Shift stays down. Letting go of Shift clears it,
            // and the next Shift chooses afresh.
            if (axisLock == kDragLockNone)
                axisLock = static_cast<uint8_t>(ChooseDragLock(point.x - press.x, point.y - press.y));
            point = ApplyDragLock(point, press, axisLock);
            angle = IntToFixed(Direction(press, point));
        }
    } else {
        axisLock = kDragLockNone;
        angle = dragState != kDragIdle ? IntToFixed(Direction(press, point)) : 0;
    }
    if (owner != nullptr)
        return owner->TrackPointer(point, mods);
    const V_Point2 w = ScreenToWorld(point, 1);
    return V_Vector3{w.x, w.y, 0};
}

// Mode 1 adds the point to both lists, any other mode empties both, so an index means the same
// point in each. With either list absent nothing is recorded.
void V_EditPane::AddTrackPoint(V_Point2 world, plat::Point pixel, int32_t mode)
{
    if (trackPixels == nullptr || trackWorld == nullptr)
        return;
    if (mode == 1) {
        (void)trackPixels->AppendItem(plat::Point{pixel.x + origin.x, pixel.y + origin.y});
        (void)trackWorld->AppendItem(world);
        return;
    }
    (void)trackPixels->SetCount(0);
    (void)trackWorld->SetCount(0);
    // The zoom tools' emptied track tells the window (the zoom mode's point tracking).
    if (owner != nullptr && (tool == 91 || tool == 180))
        owner->RaiseNotification(5, 1010);
}

// Mode 1 ends a drag: it empties the track and the drag list and returns to idle with the idle
// readouts. Any other mode starts one, taking the start points from the track and bringing the
// values last shown level with the present ones, so nothing counts as changed yet.
void V_EditPane::ResetDrag(int32_t mode)
{
    if (mode == 1) {
        AddTrackPoint(V_Point2{}, plat::Point{}, 0);
        if (dragList != nullptr)
            (void)dragList->SetCount(0);
        dragState = kDragIdle;
        angleShown = 0;
        outlineModifiers = 0;
        ChooseReadouts(1);
        return;
    }
    if (trackWorld != nullptr && trackWorld->Count() > 0) {
        const V_Point2 first = trackWorld->Item(0);
        dragStart = V_Vector3{first.x, first.y, 0};
        // When RotateScaleDrag has put the marker at index 0, that is the start, the centre of
        // scaling, and the next recorded point becomes the second. The insertion therefore has to
        // come before this call.
        if (tool == kToolScale && trackWorld->Count() > 1) {
            const V_Point2 second = trackWorld->Item(1);
            dragSecond = V_Vector3{second.x, second.y, 0};
        }
    }
    // The polygon tool collects its points over several clicks, so its last drawn point must not
    // be moved back to the latest press.
    if (tool != kToolPolygon)
        tracking[kLastDrawnPoint] = tracking[kPressPoint];
    if (tool == kToolRotate)
        angle = 0;
    angleShown = angle;
    angleExtra = angleShown;
    ChooseReadouts(2);
}

// Keeps the raw point in kLastMousePoint and the constrained one as current, press and last drawn
// point, so the press starts as not moved. Tools without a press or rotate-scale route only have
// their point recorded.
void V_EditPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    tracking[kLastMousePoint] = tracking[kCurrentPoint] = plat::Point{x, y};
    modifiers = flags;
    dragFlags = static_cast<uint8_t>(dragFlags & ~2);
    plat::Point p{x, y};
    (void)ConstrainPoint(p, flags);
    tracking[kCurrentPoint] = tracking[kPressPoint] = tracking[kLastDrawnPoint] = p;
    if (owner != nullptr)
        tool = owner->GetCurrentTool();
    // 0 or more marks a press that has not moved yet, -1 one that has. Divided by 16, a 32-bit
    // tick count stays below 2 to the power of 28, so the cast cannot turn it negative and mistake
    // it for -1.
    pressTick = static_cast<int32_t>(plat::GetTickCount() / 16);
    AddTrackPoint(ScreenToWorld(p, 1), p, 1);
    const int32_t route = ToolRoute(tool);
    if ((route & kRoutePress) != 0)
        TrackEvent(p.x, p.y, flags, 1);
    else if ((route & kRouteRotateScale) != 0)
        RotateScaleDrag(p.x, p.y, flags, 1);
}

namespace {
// Shared by all edit panes: 1 when the last tracking call that got past the outside test lay
// inside a pane. It makes ClearInfo run once when the pointer leaves rather than at every move
// outside.
int32_t gPointerInsideEditPane = 0;
}

// Phase 2 is a move inside the pane, phase 4 a drag pulled outside it, which scrolls. Outside the
// pane without a held button or a drag there is nothing to track.
void V_EditPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    tracking[kLastMousePoint] = tracking[kCurrentPoint] = plat::Point{x, y};
    modifiers = flags;
    const bool inside = x >= 0 && y >= 0 && x < localBounds.right && y < localBounds.bottom;
    int32_t phase = 2;
    if (!inside) {
        if ((flags & kMouseHeld) == 0 || dragState == kDragIdle) {
            if (gPointerInsideEditPane != 0 && owner != nullptr)
                owner->ClearInfo();
            gPointerInsideEditPane = 0;
            return;
        }
        phase = 4;
    }
    gPointerInsideEditPane = inside ? 1 : 0;
    if (owner != nullptr)
        tool = owner->GetCurrentTool();
    // Only a held button seen moving ends the click: the release's own tracking call
    // (MouseUp adds the held bit) must not turn a still click into a drag, or a Ctrl
    // click with the scale tool would scale instead of moving the reference marker.
    if ((flags & kMouseHeld) != 0 && (x != tracking[kPressPoint].x || y != tracking[kPressPoint].y))
        pressTick = -1;
    plat::Point p{x, y};
    (void)ConstrainPoint(p, flags);
    // Outside the pane the current point stays the raw one set above, since ScrollDuringDrag
    // scrolls towards it and a locked axis would hold the scrolling back.
    if (phase != 4)
        tracking[kCurrentPoint] = p;
    const plat::Point c = tracking[kCurrentPoint];
    const plat::Point d = tracking[kLastDrawnPoint];
    // Bit 1 of dragFlags says that the point differs from the one the figure was last drawn at.
    // The handlers read it to choose between moving the figure and only keeping it alive.
    dragFlags = static_cast<uint8_t>(c.x != d.x || c.y != d.y ? dragFlags | 2 : dragFlags & ~2);
    const int32_t cursor = ToolCursor(tool, flags);
    if (cursor >= 0)
        SetCursorKind(cursor);
    const int32_t route = ToolRoute(tool);
    if ((route & kRouteTrack) != 0)
        TrackEvent(c.x, c.y, flags, phase);
    else if ((route & kRouteRotateScale) != 0)
        RotateScaleDrag(c.x, c.y, flags, phase);
}

// First runs a last tracking step with the button taken as held, so the figure and values have
// caught up with the release point, then sends phase 3.
void V_EditPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    MouseTrack(x, y, flags | kMouseHeld, 1);
    tracking[kLastMousePoint] = tracking[kCurrentPoint] = plat::Point{x, y};
    modifiers = flags;
    plat::Point p{x, y};
    (void)ConstrainPoint(p, flags);
    tracking[kCurrentPoint] = p;
    const V_Point2 w = ScreenToWorld(p, 1);
    // The polygon tool records its points at the press only; adding the release would enter each
    // corner twice.
    if (tool != kToolPolygon)
        AddTrackPoint(w, p, 1);
    const plat::Point press = tracking[kPressPoint];
    bool moved = p.x != press.x || p.y != press.y;
    // For the zoom tools a small slip is still a click: 6 pixels from the press is one, 7 on
    // either axis is a drag.
    if (tool == kToolZoomIn || tool == kToolZoomOut)
        moved = std::abs(p.x - press.x) > kZoomClickSlop || std::abs(p.y - press.y) > kZoomClickSlop;
    dragFlags = static_cast<uint8_t>(moved ? dragFlags | 2 : dragFlags & ~2);
    SetZoomAnchor(w);
    tracking[kPlanAnchorPoint] = WorldToScreen(w, 1);
    // From here bit 1 of dragFlags means moved since the press, no longer since the last drawing.
    // The zoom tools have no route and so fall through to the tests by tool number; Ctrl reverses
    // their direction.
    const int32_t route = ToolRoute(tool);
    if ((route & kRouteTrack) != 0)
        TrackEvent(p.x, p.y, flags, 3);
    else if ((route & kRouteRotateScale) != 0)
        RotateScaleDrag(p.x, p.y, flags, 3);
    else if ((route & kRouteSurfaceRelease) != 0 && PressHook(tracking[kLastMousePoint].x, tracking[kLastMousePoint].y, flags) != 0)
        CancelDrag();
    else if (tool == kToolZoomOut)
        ZoomStep((flags & kMouseCtrl) != 0 ? 1 : 0);
    else if (tool == kToolZoomIn && !moved)
        ZoomStep((flags & kMouseCtrl) != 0 ? 0 : 1);
    else if (tool == kToolZoomIn)
        ZoomDrag();
}

// Doubles or halves the window's zoom; one of 0 or less is left alone. The local `zoom` hides the
// pane's own member. The drag is reset in any case, which empties the track recorded for the
// click.
void V_EditPane::ZoomStep(int32_t in)
{
    if (owner != nullptr) {
        const double zoom = owner->GetWindowZoom();
        if (zoom > 0.0) {
            owner->SetWindowZoom(in != 0 ? zoom * 2.0 : zoom / 2.0);
            owner->RaiseNotification(5, 1011);
        }
    }
    ResetDrag(1);
}

void V_EditPane::ZoomDrag()
{
    // The base never starts a drag for the zoom tool: a derived pane that does gets its
    // rectangle fitted.
    if (dragState == kDragIdle)
        return;
    // The frame is drawn a last time to erase it, which must come before the zoom changes the
    // picture beneath it.
    DrawToolFeedback(4);
    const plat::Point a = tracking[kPressPoint];
    const plat::Point b = tracking[kLastDrawnPoint];
    const double zoom = ZoomForRect(
        plat::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    if (owner != nullptr) {
        owner->SetWindowZoom(zoom);
        owner->RaiseNotification(5, 1011);
    }
    ResetDrag(1);
}

// Mode 0 moves the frame to the current point, mode 1 redraws it where it is with the other pen,
// and any other mode draws it once, which shows it or, if it already shows, erases it.
void V_EditPane::DrawToolFeedback(int32_t mode)
{
    const bool figure = (ToolRoute(tool) & kRouteRubberBand) != 0 || tool == 180;
    if (!figure)
        return;
    Focus();
    auto draw = [&] {
        const plat::Point a = tracking[kPressPoint];
        const plat::Point b = tracking[kLastDrawnPoint];
        FrameRectFromCorners(a.x, a.y, b.x, b.y);
    };
    switch (mode) {
    case 0:
        // After an odd marquee step the frame on screen is not the one pen 1 drew. One more
        // drawing with pen 0 brings it back, so that the pen 1 drawing below erases it.
        if (GetMarqueePhase()) {
            SetMarqueePen(0);
            draw();
        }
        SetMarqueePen(1);
        draw();
        // This must stand between the two drawings: the one before erases at the old corner, the
        // one after shows at the new.
        tracking[kLastDrawnPoint] = tracking[kCurrentPoint];
        SetMarqueePen(1);
        draw();
        break;
    case 1:
        SetMarqueePen(0);
        draw();
        break;
    default:
        SetMarqueePen(1);
        draw();
        break;
    }
    SetPenMode(kPenModeNormal);
    Unfocus();
}

void V_EditPane::DrawOutline(int32_t dotted, int32_t mods)
{
    SetMarqueePen(dotted);
    (void)DrawDragOutline(mods);
}

// Modes: 2 shows the outline for the first time, 0 moves it, 1 keeps it in place while the pointer
// rests, 3 draws it once so that a pair of calls can surround a scroll, and 4 erases it and
// finishes the drag.
void V_EditPane::DragSelection(int32_t x, int32_t y, int32_t mods, int32_t mode)
{
    Focus();
    const int32_t keys = kMouseShift | kMouseCtrl;
    // Pressing or releasing Shift or Ctrl can change the outline without any pointer movement, so
    // a resting step becomes a moving one.
    if (mode == 1 && (mods & keys) != (outlineModifiers & keys))
        mode = 0;
    switch (mode) {
    case 1:
        DrawOutline(0, outlineModifiers);
        outlineModifiers = mods;
        scaleShown[0] = scaleNow[0];
        scaleShown[1] = scaleNow[1];
        tracking[kLastDrawnPoint] = plat::Point{x, y};
        break;
    case 0:
        TrackDrag(x, y, mods, mode);
        if (GetMarqueePhase())
            DrawOutline(0, outlineModifiers);
        DrawReferenceMarker();
        // The erasing pass uses the old modifiers and last drawn point. These are replaced only
        // afterwards, and then the marker and outline are drawn anew; updating them earlier would
        // leave the old figure behind.
        DrawOutline(1, outlineModifiers);
        angleShown = angle;
        scaleShown[0] = scaleNow[0];
        scaleShown[1] = scaleNow[1];
        tracking[kLastDrawnPoint] = plat::Point{x, y};
        outlineModifiers = mods;
        DrawReferenceMarker();
        DrawOutline(1, mods);
        break;
    case 2:
        TrackDrag(tracking[kCurrentPoint].x, tracking[kCurrentPoint].y, mods, mode);
        DrawReferenceMarker();
        DrawOutline(1, mods);
        outlineModifiers = mods;
        scaleShown[0] = scaleNow[0];
        scaleShown[1] = scaleNow[1];
        break;
    case 3:
        DrawReferenceMarker();
        DrawOutline(1, mods);
        outlineModifiers = mods;
        scaleShown[0] = scaleNow[0];
        scaleShown[1] = scaleNow[1];
        angleShown = angle;
        tracking[kLastDrawnPoint] = plat::Point{x, y};
        break;
    case 4: {
        TrackDrag(x, y, mods, 4);
        // Rotate and scale show their outline from the press on, the other tools only once moving,
        // so what has to be erased differs. The comparisons rely on the numeric order of the drag
        // states.
        const int32_t threshold = tool == kToolRotate || tool == kToolScale ? 0 : 1;
        if (dragState > threshold) {
            DrawReferenceMarker();
            const int32_t answer = (SetMarqueePen(1), DrawDragOutline(outlineModifiers));
            // A drag that did not get beyond the pressed state is erased but not committed, so a
            // click with the rotate tool changes nothing.
            if (answer != 0 && dragState > 1)
                CommitDrag(mods);
        }
        // Comes after the commit, which may still need the drag list and the start points that
        // this clears.
        ResetDrag(1);
        break;
    }
    default:
        break;
    }
    SetPenMode(kPenModeNormal);
    Unfocus();
}

namespace {

// The reference marker's glyph, 16 x 16, one bit per pixel (bit 15 leftmost): a ring
// with a cross through its centre for the rotate and scale tools, a small hollow
// square with a dot for the others. Drawn with SRCINVERT, a second drawing erases it.
constexpr uint16_t kMarkerGlyph[16] = {
    0x07E0, 0x1818, 0x2004, 0x4102, 0x4102, 0x8101, 0x8101, 0xBFFD,
    0x8101, 0x8101, 0x4102, 0x4102, 0x2004, 0x1818, 0x07E0, 0x0000,
};
constexpr uint16_t kPointGlyph[16] = {
    0xFF00, 0x8100, 0x8100, 0x9900, 0x9900, 0x8100, 0x8100, 0xFF00,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

}  // namespace

// For tools other than rotate and scale the glyph sits at the last drawn point, so erasing has to
// happen before that point changes. For rotate it sits at the press, for scale at the marker.
void V_EditPane::DrawReferenceMarker()
{
    plat::Rect bounds{};
    plat::HDC dc = AcquireDC(bounds);
    if (dc == nullptr)
        return;
    plat::Point at{};
    const uint16_t* glyph = kMarkerGlyph;
    if (tool == kToolRotate || tool == kToolScale) {
        const plat::Point c = tool == kToolRotate ? tracking[kPressPoint] : tracking[kMarkerPoint];
        at = plat::Point{c.x - 7, c.y - 8};
    } else {
        const plat::Point c = tracking[kLastDrawnPoint];
        at = plat::Point{c.x - 5, c.y - 5};
        glyph = kPointGlyph;
    }
    DrawGlyphInverted(dc, at, glyph);
    ReleaseDC(dc);
}

// Draws the placed marker whatever the tool is. It inverts too, so one call on a clean picture
// shows it and a second takes it away.
void V_EditPane::DrawPersistentMarker()
{
    plat::Rect bounds{};
    plat::HDC dc = AcquireDC(bounds);
    if (dc == nullptr)
        return;
    const plat::Point c = tracking[kMarkerPoint];
    DrawGlyphInverted(dc, plat::Point{c.x - 7, c.y - 8}, kMarkerGlyph);
    ReleaseDC(dc);
}

void V_EditPane::DrawGlyphInverted(plat::HDC dc, plat::Point at, const uint16_t* glyph)
{
    // The glyph as an image (white on black), inverted onto the pane: black leaves the
    // pane's pixels as they are, white inverts them.
    plat::HDC image = plat::CreateCompatibleDC(dc);
    if (image == nullptr)
        return;
    // Made to match the pane's DC, not the new memory DC: that one starts with a one-bit bitmap
    // selected, and a bitmap made to match it would have no colours.
    plat::HBITMAP bits = plat::CreateCompatibleBitmap(dc, 16, 16);
    if (bits == nullptr) {
        plat::DeleteDC(image);
        return;
    }
    plat::HGDIOBJ old = plat::SelectObject(image, bits);
    // A new bitmap's contents are undefined; it has to be black for the pixels around the glyph to
    // leave the pane unchanged.
    plat::PatBlt(image, 0, 0, 16, 16, plat::BLACKNESS);
    for (int32_t row = 0; row < 16; ++row) {
        int32_t col = 0;
        while (col < 16) {
            if ((glyph[row] & (0x8000u >> col)) == 0) {
                ++col;
                continue;
            }
            // Neighbouring set bits are painted as one run. The row 0xBFFD gives three: column 0,
            // columns 2 to 13 and column 15.
            const int32_t start = col;
            while (col < 16 && (glyph[row] & (0x8000u >> col)) != 0)
                ++col;
            plat::PatBlt(image, start, row, col - start, 1, plat::WHITENESS);
        }
    }
    plat::BitBlt(dc, at.x, at.y, 16, 16, image, 0, 0, plat::SRCINVERT);
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    plat::SelectObject(image, old);
    plat::DeleteObject(bits);
    plat::DeleteDC(image);
}

// Erases the figure, scrolls, and draws it again. Left standing, the inverted figure would be
// moved along with the picture, and the next drawing would no longer meet it.
void V_EditPane::ScrollDuringDrag(int32_t x, int32_t y, bool selectionDrag)
{
    if (selectionDrag)
        DragSelection(x, y, modifiers, 3);
    else
        DrawToolFeedback(3);
    // The point is relative to the pane, so the frame's corner is added to put it into the
    // coordinates in which the frame lies.
    const plat::Point c = tracking[kCurrentPoint];
    (void)Scroll(c.x + frameRect.left, c.y + frameRect.top);
    if (selectionDrag)
        DragSelection(tracking[kLastDrawnPoint].x, tracking[kLastDrawnPoint].y, modifiers, 3);
    else
        DrawToolFeedback(3);
}

// Steps a drag by phase. Pressed becomes moving or rubber band at the first real movement; a
// release from pressed is a click. Phase 2 while idle does nothing, so plain pointer moves pass
// through harmlessly.
void V_EditPane::TrackEvent(int32_t x, int32_t y, int32_t mods, int32_t phase)
{
    const bool still = (dragFlags & 2) == 0;
    switch (phase) {
    case 1:
        dragState = PressHook(tracking[kLastMousePoint].x, tracking[kLastMousePoint].y, mods) == kPressRefused
                        ? kDragIdle
                        : kDragPressed;
        tracking[kLastDrawnPoint] = tracking[kCurrentPoint];
        break;
    case 2:
        if (dragState == kDragPressed) {
            // Both conditions are needed: a move away from the press and back again ends on the
            // same point, but pressTick is already -1, and the drag starts.
            if (still && pressTick >= 0)
                break;
            pressTick = -1;
            ResetDrag(2);
            // PressHook has had its chance to fill the drag list. Objects in it, or dragAlways,
            // mean that the selection is dragged; an empty list means that a selection frame is
            // pulled out.
            if (dragAlways != 0 || (dragList != nullptr && dragList->Count() > 0)) {
                dragState = kDragMoving;
                DragSelection(x, y, mods, 2);
            } else {
                dragState = kDragRubberBand;
                DrawToolFeedback(2);
            }
        } else if (dragState == kDragRubberBand) {
            DrawToolFeedback(still ? 1 : 0);
        } else if (dragState == kDragMoving) {
            DragSelection(x, y, mods, still ? 1 : 0);
        }
        break;
    case 3:
        if (dragState == kDragPressed) {
            dragState = kDragIdle;
            // A Ctrl click that did not move places the reference marker.
            if ((mods & kMouseCtrl) != 0)
                MoveReferenceMarker(tracking[kLastMousePoint]);
        } else if (dragState == kDragRubberBand) {
            // The frame is erased and the drag ended before the selection changes, so whatever
            // SelectRect sets off finds the pane idle. The corners are sorted because the frame
            // may be pulled in any direction.
            DrawToolFeedback(4);
            const bool moved = (dragFlags & 2) != 0;
            const plat::Point a = tracking[kPressPoint];
            const plat::Point b = tracking[kCurrentPoint];
            ResetDrag(1);
            if ((ToolRoute(tool) & kRouteRubberBand) != 0 && moved)
                SelectRect(plat::Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
                           mods);
        } else if (dragState == kDragMoving) {
            DragSelection(x, y, mods, 4);
        }
        break;
    case 4:
        if (dragState == kDragRubberBand)
            ScrollDuringDrag(x, y, false);
        else if (dragState == kDragMoving)
            ScrollDuringDrag(x, y, true);
        break;
    default:
        break;
    }
}

// Unlike TrackEvent this shows its outline at the press and knows no rubber band. Without a
// selection the press leaves the pane idle, and the other phases then do nothing.
void V_EditPane::RotateScaleDrag(int32_t x, int32_t y, int32_t mods, int32_t phase)
{
    switch (phase) {
    case 1: {
        if (HasSelection() == 0 || dragList == nullptr)
            break;
        (void)dragList->SetCount(0);
        for (int32_t i = 0; i < selection->Count(); ++i)
            (void)dragList->AppendItem(selection->Item(i));
        if (tool == kToolScale) {
            // With no marker placed, the point from GetMouseWorldPoint becomes the centre. It is
            // put in front of the recorded points, where ResetDrag looks for the start.
            if ((dragFlags & 1) == 0) {
                const V_Vector3 r = GetMouseWorldPoint();
                tracking[kMarkerPoint] = WorldToScreen(V_Point2{r.x, r.y}, 1);
                if (trackWorld != nullptr)
                    (void)trackWorld->InsertItem(0, V_Point2{r.x, r.y});
            }
            // At the press the current and the press point are the same, so both factors come out
            // as 1.0 and the first outline has the objects' own size.
            const V_ScaleRatio s = RatioOfRects(tracking[kCurrentPoint], tracking[kPressPoint], tracking[kMarkerPoint],
                                                mods & kMouseShift);
            scaleNow[0] = scaleShown[0] = s.x;
            scaleNow[1] = scaleShown[1] = s.y;
        }
        ResetDrag(2);
        DragSelection(tracking[kCurrentPoint].x, tracking[kCurrentPoint].y, mods, 2);
        dragState = kDragPressed;
        break;
    }
    case 2: {
        if (dragState == kDragIdle)
            break;
        bool still = (dragFlags & 2) == 0;
        if (dragState == kDragPressed) {
            const plat::Point press = tracking[kPressPoint];
            if (tool == kToolRotate) {
                // The angle is held at the one shown until the pointer is more than 20 pixels away
                // on one axis: at 20 nothing turns yet, at 21 the drag is moving.
                angle = angleShown;
                if (std::abs(x - press.x) > kRotateThreshold || std::abs(y - press.y) > kRotateThreshold)
                    dragState = kDragMoving;
            } else {
                if (still && pressTick >= 0)
                    break;
                dragState = kDragMoving;
            }
        }
        // The angle can change while the point rests, as when Shift snaps it; the outline has to
        // be drawn anew then too.
        if (angle != angleShown)
            still = false;
        angleExtra = 0;
        if (tool == kToolScale && !still) {
            const V_ScaleRatio s = RatioOfRects(tracking[kCurrentPoint], tracking[kPressPoint], tracking[kMarkerPoint],
                                                mods & kMouseShift);
            scaleNow[0] = s.x;
            scaleNow[1] = s.y;
        }
        DragSelection(x, y, mods, still ? 1 : 0);
        break;
    }
    case 3: {
        if (dragState == kDragIdle)
            break;
        // Worked out first, because DragSelection ends the drag and with it the pressed state this
        // test needs. Ctrl with the scale tool and no movement moves the marker instead of
        // scaling.
        const bool markerClick = dragState == kDragPressed && tool == kToolScale && (mods & kMouseCtrl) != 0;
        DragSelection(x, y, mods, 4);
        ResetDrag(1);
        if (markerClick)
            MoveReferenceMarker(tracking[kLastMousePoint]);
        break;
    }
    case 4:
        if (dragState != kDragIdle)
            ScrollDuringDrag(x, y, true);
        break;
    default:
        break;
    }
}

// Once the flag is set, RotateScaleDrag scales about this point rather than the default centre,
// until CancelTracking forgets it.
void V_EditPane::MoveReferenceMarker(plat::Point pixel)
{
    // The old marker goes with a redraw rather than a second XOR: a repaint since it was
    // drawn may already have taken it, and inverting again would leave a stale glyph.
    const bool shown = (dragFlags & 1) != 0;
    dragFlags = static_cast<uint8_t>(dragFlags | 1);
    tracking[kMarkerPoint] = tracking[kCurrentPoint] = pixel;
    if (shown && IsPlaced() != 0)
        Draw(kPlanUpdateRedraw);
    Focus();
    DrawPersistentMarker();
    Unfocus();
}

// Breaks off a drag without committing it. An idle pane is left as it is, including a placed
// marker; during a drag the marker is forgotten as well.
void V_EditPane::CancelTracking()
{
    if (dragState != kDragIdle) {
        // Whatever feedback shows goes first: it is drawn in XOR, so drawing it again
        // erases it; a pane repainted later would otherwise keep the stale figure.
        Focus();
        if (dragState == kDragRubberBand) {
            DrawToolFeedback(3);
        } else if (dragState == kDragMoving || (dragState == kDragPressed && (tool == kToolRotate || tool == kToolScale))) {
            // Rotate and scale have an outline as early as the pressed state, so it is erased
            // there too. The old modifiers are used because the outline was drawn with them.
            DrawReferenceMarker();
            SetMarqueePen(1);
            (void)DrawDragOutline(outlineModifiers);
            SetPenMode(kPenModeNormal);
        }
        Unfocus();
        // Has to be read before the flags are cleared below.
        const bool markerShown = (dragFlags & 1) != 0;
        AddTrackPoint(V_Point2{}, plat::Point{}, 0);
        dragFlags = 0;
        ResetDrag(1);
        // The forgotten marker leaves the picture too.
        if (markerShown && IsPlaced() != 0)
            Draw(kPlanUpdateRedraw);
    }
}

// ---- Readouts --------------------------------------------------------------------------------------

namespace {

constexpr int32_t kDesignWindowKindForReadouts = 62;

}  // namespace

// Picks the numbers of the fields the window shows: mode 2 the set for a running drag of the
// current tool, any other mode the idle set.
void V_EditPane::ChooseReadouts(int32_t mode)
{
    if (owner == nullptr)
        return;
    const bool world = readoutMode == 1;
    const int32_t depth = planView != nullptr ? planView->GetDepthAxis() : 3;
    // The two view axes in world readouts (4 x, 5 y, 6 z) and their second-point twins.
    const int32_t a = depth == 1 ? 5 : 4;
    // The depth axis is the one looked along, so the other two remain: depth 1 gives 5 and 6,
    // depth 2 gives 4 and 6, depth 3 gives 4 and 5. Scaling in world units with depth 2 thus shows
    // 4, 6, 7, 9, 15 and 17.
    const int32_t b = depth == 3 ? 5 : 6;
    int32_t fields[8] = {};
    int32_t count = 0;
    // Adds without checking the room: the largest set here has six fields of the eight, and a
    // longer one needs a larger array.
    auto add = [&](std::initializer_list<int32_t> list) {
        for (int32_t f : list)
            fields[count++] = f;
    };
    if (mode != 2) {
        if (owner->GetWindowKind() == kDesignWindowKindForReadouts) {
            if (world)
                add({a, b});
            else
                add({0, 1});
            add({18, 19});
        } else if (world) {
            add({4, 5});
        } else {
            add({0, 1});
        }
    } else if (tool == kToolSelect) {
        if (world)
            add({a, b, a + 3, b + 3});
        else
            add({0, 1, 2, 3});
        add({10, 11});
    } else if (tool == kToolRotate) {
        if (world)
            add({a, b});
        else
            add({0, 1});
        add({11});
    } else if (tool == kToolScale) {
        if (world)
            add({a, b, a + 3, b + 3, a + 11, b + 11});
        else
            add({0, 1, 2, 3, 13, 14});
    } else {
        add({0, 1});
    }
    owner->ShowReadouts(count, fields);
}
