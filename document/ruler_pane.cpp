// The ruler pane: markers and their handles, set-up, layout, drawing, the pointer tick,
// marker drags recorded as undo groups, and the ruler's commands.
#include "document/ruler_pane.h"

#include <algorithm>
#include <string>

#include "document/surface_actions.h"
#include "document/undo.h"
#include "document/units.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"

// Draws one horizontal or vertical ruler and lets its markers be dragged. Markers hold world
// positions, and handles tie them to pixels for drawing and hit tests. A press in MouseDown picks
// or makes a handle, later moves redraw the marker strip through TrackDrag, and the release makes
// FinishDrag record the distance in an undo group, whose Apply carries out the change. A negated
// ruler shows world positions with the sign flipped, so drag distances are flipped back before
// they are recorded. The owner may be null, and its services are then skipped.
int32_t gRulerPointerInside = 0;

namespace {

constexpr RGB48 kBlack{0, 0, 0};
constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kCornerWidth = 15;
constexpr int32_t kTickStripPixels = 12;
constexpr int32_t kMarkerStripPixels = 7;
constexpr int32_t kHitDistance = 5;  // a handle is hit closer than this

constexpr uint32_t kCommandOrigin = FourCC("ORGN");
constexpr uint32_t kCommandUndo = FourCC("UNDO");

// The handle only points at the marker: deleting a handle leaves its marker alive, so whoever owns
// the marker must delete it separately.
V_RulerMarkHandle* NewHandle(V_RulerMark* marker, int32_t kind)
{
    auto* h = NewObject<V_RulerMarkHandle>();
    if (h == nullptr)
        return nullptr;
    h->Clear();
    h->SetMarker(marker);
    h->SetKind(kind);
    return h;
}

// A marker at 0 of the style, and its handle of the kind; null (nothing left) without memory.
V_RulerMarkHandle* NewOwnedHandle(int32_t kind, int32_t style)
{
    auto* m = NewObject<V_RulerMark>();
    if (m == nullptr)
        return nullptr;
    // Init comes first so that the style set next is not reset by it.
    m->Init();
    m->SetStyle(style);
    V_RulerMarkHandle* h = NewHandle(m, kind);
    if (h == nullptr)
        m->Delete();
    return h;
}

// For handles that own their marker: origin, extent and a new marker still being dragged. Handles
// in the list must not come here, because their markers belong elsewhere. The marker goes first,
// as it can be reached only through the handle, and the caller's pointer is set to null, so a
// second call does nothing.
void DeleteOwnedHandle(V_RulerMarkHandle*& h)
{
    if (h == nullptr)
        return;
    if (h->GetMarker() != nullptr)
        h->GetMarker()->Delete();
    h->Delete();
    h = nullptr;
}

}  // namespace

// ---- Handles -------------------------------------------------------------------------------

void V_RulerMarkHandle::Clear()
{
    hitPart = 0;
    marker = nullptr;
    startPixel = endPixel = 0;
}

// Returns 0 for a miss, 1 for the start, 2 for the end and 3 for the body of an extent, and keeps
// the answer for the drag that may follow. Ends are tested before the body, so they win near the
// edges: with an extent from 100 to 200, pixel 104 gives 1, 105 gives 3 and 196 gives 2.
int32_t V_RulerMarkHandle::HitTest(int32_t p)
{
    int32_t part = 0;
    if (std::abs(startPixel - p) < kHitDistance)
        part = 1;
    else if (GetKind() == kMarkExtent && std::abs(endPixel - p) < kHitDistance)
        part = 2;
    else if (GetKind() == kMarkExtent && std::min(startPixel, endPixel) < p && p < std::max(startPixel, endPixel))
        part = 3;
    hitPart = static_cast<uint8_t>(part);
    return part;
}

// Refreshes the cached pixels that HitTest compares against, so it must run again after the scale,
// the scroll origin or the marker changes. For kinds other than the extent endPixel is left as it
// was, since HitTest never reads it for them.
void V_RulerMarkHandle::UpdatePixels(const V_RulerScale& ruler, int32_t direction)
{
    if (marker == nullptr)
        return;
    const bool negate = direction == kRulerDirectionNegated;
    startPixel = static_cast<int16_t>(ruler.ValueToPixel(negate ? FixedNeg(marker->GetPosition()) : marker->GetPosition(), 1));
    if (GetKind() == kMarkExtent)
        endPixel = static_cast<int16_t>(ruler.ValueToPixel(negate ? FixedNeg(marker->GetEnd()) : marker->GetEnd(), 1));
}

namespace {

// The extent bar between two pixels with its bracket ends.
void DrawExtentBar(V_RulerPane& ruler, int32_t a, int32_t b, int32_t base, const RGB48& colour)
{
    // The extent's end may lie before its start, and a negated ruler swaps their order too, so the
    // pixels are sorted before a rectangle is made of them.
    const int32_t low = std::min(a, b), high = std::max(a, b);
    SetForeColor(colour);
    // Below a depth of 4 the bar is drawn in a half pattern instead of solid colour.
    SelectPattern(ruler.GetDepth() < 4 ? kPatternHalf : kPatternSolid);
    const bool vertical = ruler.orientation == kRulerVertical;
    PaintRectangle(vertical ? plat::Rect{base - 7, low, base, high} : plat::Rect{low, base - 7, high, base});
    SetForeColor(kBlack);
    SelectPattern(kPatternSolid);
    if (vertical) {
        DrawMarkerBracket(base - 7, low, 1, kRulerVertical);
        DrawMarkerBracket(base - 7, high, 2, kRulerVertical);
    } else {
        DrawMarkerBracket(low, base - 7, 1, kRulerHorizontal);
        DrawMarkerBracket(high, base - 7, 2, kRulerHorizontal);
    }
}

// The far edge of the marker strip, from which arrows and bars are drawn back towards the ticks.
int32_t StripBase(const V_RulerPane& ruler)
{
    const plat::Rect s = ruler.MarkerStripRect();
    return ruler.orientation == kRulerVertical ? s.right : s.bottom;
}

// Turns a world position into a ruler value. It is its own inverse, so the same flip also leads
// from a ruler value back to the world.
Fixed RulerValue(const V_RulerPane& ruler, Fixed world)
{
    return ruler.direction == kRulerDirectionNegated ? FixedNeg(world) : world;
}

}  // namespace

void V_RulerMarkHandle::Draw(V_RulerPane& ruler)
{
    if (marker == nullptr)
        return;
    const int32_t base = StripBase(ruler);
    const RGB48 colour = ruler.MarkerInk(marker);
    const int32_t kind = GetKind();
    if (kind == kMarkList || kind == kMarkOrigin) {
        const int32_t pixel = ruler.ValueToPixel(RulerValue(ruler, marker->GetPosition()), 1);
        // Arrow kinds refresh their cached pixel while drawing, so a hit test afterwards matches
        // what is on screen. The extent branch does not, and relies on UpdatePixels for its two
        // pixels.
        startPixel = static_cast<int16_t>(pixel);
        SetForeColor(colour);
        DrawMarkerArrow(base, pixel, ruler.orientation, kind);
    } else if (kind == kMarkExtent) {
        DrawExtentBar(ruler, ruler.ValueToPixel(RulerValue(ruler, marker->GetPosition()), 1),
                      ruler.ValueToPixel(RulerValue(ruler, marker->GetEnd()), 1), base, colour);
    }
}

// Draws the handle as if dropped at the given pixel, without changing the marker, which stays
// untouched until the undo group is applied. dragStart is a ruler value, already flipped on a
// negated ruler, so it can be compared with the position and end computed here.
void V_RulerMarkHandle::DrawDragged(V_RulerPane& ruler, Fixed dragStart, int32_t pixel)
{
    if (marker == nullptr)
        return;
    const int32_t base = StripBase(ruler);
    const RGB48 colour = ruler.MarkerInk(marker);
    const int32_t kind = GetKind();
    if (kind != kMarkExtent) {
        SetForeColor(colour);
        DrawMarkerArrow(base, pixel, ruler.orientation, kind);
        return;
    }
    const Fixed position = RulerValue(ruler, marker->GetPosition());
    const Fixed end = RulerValue(ruler, marker->GetEnd());
    int32_t a = ruler.ValueToPixel(position, 1), b = ruler.ValueToPixel(end, 1);
    if (hitPart == 1) {
        a = pixel;
    } else if (hitPart == 2) {
        b = pixel;
    } else if (hitPart == 3) {
        // Mode 2 is used here for a distance and mode 1 for a place. Each end keeps its distance
        // from the drag's start: at one pixel per unit, an extent from 100 to 200 grabbed at 150
        // and dragged to 160 has distances of -50 and 50, so it is drawn from 110 to 210.
        a = pixel + ruler.ValueToPixel(FixedSub(position, dragStart), 2);
        b = pixel + ruler.ValueToPixel(FixedSub(end, dragStart), 2);
    }
    DrawExtentBar(ruler, a, b, base, colour);
}

// ---- Glyphs --------------------------------------------------------------------------------

namespace {

// A line across the ruler's length direction: along from a1 to a2 at the row `c`.
void Row(int32_t a1, int32_t a2, int32_t c, int32_t orientation)
{
    if (orientation == kRulerVertical) {
        MovePenTo(c, a1);
        DrawLineTo(c, a2);
    } else {
        MovePenTo(a1, c);
        DrawLineTo(a2, c);
    }
}

}  // namespace

// Rows are stacked from base - 1 back towards the ticks, each reaching i pixels to either side of
// the marker's pixel. A list marker is a diamond of seven rows. Other kinds get a triangle of
// eight rows, with its point at the base and each width drawn twice: for base 20 the rows run from
// 19 down to 12.
void DrawMarkerArrow(int32_t base, int32_t pixel, int32_t orientation, int32_t kind)
{
    int32_t row = base - 1;
    if (kind == kMarkList) {
        for (int32_t i : {0, 1, 2, 3, 2, 1, 0})
            Row(pixel - i, pixel + i + 1, row--, orientation);
    } else {
        for (int32_t i = 0; i <= 3; ++i) {
            Row(pixel - i, pixel + i + 1, row--, orientation);
            Row(pixel - i, pixel + i + 1, row--, orientation);
        }
    }
}

void DrawMarkerBracket(int32_t x, int32_t y, int32_t side, int32_t orientation)
{
    // Side 1 steps towards lower pixels and side 2 towards higher ones, so the four shrinking
    // lines taper away from the bar on both ends. The longest line sits on the bar's own edge.
    const int32_t outward = side == 1 ? -1 : 1;
    for (int32_t k : {7, 5, 3, 1}) {
        if (orientation == kRulerVertical) {
            MovePenTo(x, y);
            DrawLineTo(x + k + 1, y);
            y += outward;
        } else {
            MovePenTo(x, y);
            DrawLineTo(x, y + k + 1);
            x += outward;
        }
    }
}

// ---- Life ----------------------------------------------------------------------------------

void V_RulerPane::Init(int32_t paneFlags)
{
    V_Pane::Init(paneFlags);
    owner = nullptr;
    planView = nullptr;
    listHandles = NewObject<V_TypedArray<V_RulerMarkHandle*>>();
    // A list that cannot be set up is dropped whole, so listHandles is either usable or null, and
    // the methods that use it directly test for null.
    if (listHandles != nullptr && listHandles->InitItems(0, 4) != 0) {
        listHandles->Destroy();
        listHandles = nullptr;
    }
    extentHandle = draggedHandle = nullptr;
    originHandle = NewOwnedHandle(kMarkOrigin, 0);
    dragStartValue = 0;
    pointerPixel = dragStartPixel = lastDragPixel = 0;
    pointerTickState = 0;
    dragging = 0;
    axis = 0;
    thickness = 0;
    draggingNewMarker = false;
    ink = kBlack;
    paper = kWhite;
    // Only the tick strip is on at first; marker kinds stay hidden and cannot be hit until their
    // flags are set.
    flags = kRulerTicks;
    (void)InitScale();  // SetZoom(1.0) ends it; without memory the ruler has no ticks
}

void V_RulerPane::Destroy()
{
    // This must come first: a marker still being dragged in from the corner box belongs to no
    // list, and only draggedHandle leads to it.
    DropNewMarker();
    DeleteOwnedHandle(extentHandle);
    DeleteOwnedHandle(originHandle);
    // Frees the list's handles but not their markers, which this pane does not own.
    ClearListMarkers();
    if (listHandles != nullptr)
        listHandles->Destroy();
    listHandles = nullptr;
    DestroyScale();
    V_Pane::Destroy();
}

int32_t V_RulerPane::GetLength() const
{
    return orientation == kRulerVertical ? localBounds.bottom : localBounds.right;
}

void V_RulerPane::SizeChanged()
{
    V_Pane::SizeChanged();
    if ((flags & kRulerTicks) != 0)
        BuildTicks();
}

// ---- Set-up --------------------------------------------------------------------------------

void V_RulerPane::SetAxis(int32_t a)
{
    axis = static_cast<uint8_t>(a);
    for (V_RulerMarkHandle* h : {originHandle, extentHandle})
        if (h != nullptr && h->GetMarker() != nullptr)
            h->GetMarker()->SetStyle(a);
}

// Mode 1 replaces the flags, mode 2 adds bits to them, and mode 4 sets the separate snap value;
// other modes change nothing. Values are cut to 8 bits. Ticks and thickness are not updated here,
// so a change needs a new layout and a rebuild of the ticks to show properly.
void V_RulerPane::SetFlags(int32_t value, int32_t mode)
{
    if (mode == 1)
        flags = static_cast<uint8_t>(value);
    else if (mode == 2)
        flags = static_cast<uint8_t>(flags | value);
    else if (mode == 4)
        snap = static_cast<uint8_t>(value);
}

int32_t V_RulerPane::GetFlags(int32_t mode) const
{
    if (mode == 1)
        return flags;
    if (mode == 4)
        return snap;
    return 0;
}

// For the list kind this gives the first list marker, or null when the list has none. The extent
// also gives null until EnsureSecondHandle has made its handle.
V_RulerMark* V_RulerPane::GetMarker(int32_t which) const
{
    if (which == kMarkList) {
        for (int32_t i = 0; i < ListHandleCount(); ++i)
            if (ListHandle(i)->GetKind() == kMarkList)
                return ListHandle(i)->GetMarker();
        return nullptr;
    }
    if (which == kMarkOrigin)
        return originHandle != nullptr ? originHandle->GetMarker() : nullptr;
    if (which == kMarkExtent)
        return extentHandle != nullptr ? extentHandle->GetMarker() : nullptr;
    return nullptr;
}

// Without such a marker the ruler's ink colour stands in, so callers need no null test.
RGB48 V_RulerPane::GetMarkerColor(int32_t which) const
{
    const V_RulerMark* m = GetMarker(which);
    return m != nullptr ? m->GetColor() : ink;
}

void V_RulerPane::SetMarkerColor(int32_t which, const RGB48& c)
{
    // Setting the list colour reaches each list marker, while GetMarkerColor reads the first one
    // only.
    if (which == kMarkList) {
        for (int32_t i = 0; i < ListHandleCount(); ++i)
            if (V_RulerMark* m = ListHandle(i)->GetMarker())
                m->SetColor(c);
    } else if (V_RulerMark* m = GetMarker(which)) {
        m->SetColor(c);
    }
}

void V_RulerPane::SetSecondMarkColor(const RGB48& c)
{
    if (V_RulerMark* m = GetMarker(kMarkExtent))
        m->SetColor(c);
}

void V_RulerPane::SetSecondMarkPosition(Fixed position, Fixed end)
{
    if (V_RulerMark* m = GetMarker(kMarkExtent)) {
        m->SetPosition(position);
        m->SetEnd(end);
    }
}

// The extent handle is made on first need, not in Init. Calling again keeps the existing marker
// with its position, and without memory the handle stays null, which the other methods accept.
void V_RulerPane::EnsureSecondHandle()
{
    if (extentHandle == nullptr)
        extentHandle = NewOwnedHandle(kMarkExtent, axis);
}

void V_RulerPane::AddListMarker(V_RulerMark* marker)
{
    if (listHandles == nullptr)
        return;
    V_RulerMarkHandle* h = NewHandle(marker, kMarkList);
    if (h == nullptr)
        return;
    // A negative answer means the handle was not stored, so it is freed here. The marker stays
    // with the caller in either case.
    if (listHandles->AppendItem(h) < 0)
        h->Delete();
}

void V_RulerPane::ClearListMarkers()
{
    if (listHandles == nullptr)
        return;
    for (int32_t i = 0; i < listHandles->Count(); ++i) {
        V_RulerMarkHandle* h = listHandles->Item(i);
        // A drag may be in progress on this handle. Setting draggedHandle to null makes the drag
        // steps stop early instead of using a freed handle.
        if (h == draggedHandle)
            draggedHandle = nullptr;
        h->Delete();
    }
    (void)listHandles->SetCount(0);
}

// ---- Scale hooks ---------------------------------------------------------------------------

bool V_RulerPane::RefreshMarkerEntries()
{
    if (extentHandle != nullptr && (flags & kRulerExtentMark) != 0)
        extentHandle->UpdatePixels(*this, direction);
    if (originHandle != nullptr && (flags & kRulerOriginMark) != 0)
        originHandle->UpdatePixels(*this, direction);
    bool appended = false;
    if ((flags & kRulerListMarks) != 0 && ticks != nullptr) {
        for (int32_t i = 0; i < ListHandleCount(); ++i) {
            V_RulerMarkHandle* h = ListHandle(i);
            h->UpdatePixels(*this, direction);
            const V_RulerTick t{kTickListMarker, h->startPixel, static_cast<int16_t>(i), 0};
            // The append stands to the left of the || on purpose: the other way round, the first
            // success would stop all later markers from being added.
            appended = ticks->AppendItem(t) >= 0 || appended;
        }
    }
    return appended;
}

// A snap onto a list marker gives the ruler value: the negated world position on a
// direction-8 ruler.
Fixed V_RulerPane::ListMarkerValue(int32_t index) const
{
    // An index left over from an older handle list gives 0 instead of reading past the end.
    if (index < 0 || index >= ListHandleCount() || ListHandle(index)->GetMarker() == nullptr)
        return 0;
    return RulerValue(*this, ListHandle(index)->GetMarker()->GetPosition());
}

// ---- Layout and scrolling --------------------------------------------------------------------

void V_RulerPane::Layout(plat::Rect& rect, int32_t arg)
{
    // With both strips the thickness is 7 + 12 = 19, so the ruler is laid out 21 pixels wide and
    // its length also begins 21 pixels in. The drawing and hit methods read this thickness, so a
    // change of the strip flags takes effect only after the next Layout.
    thickness = ((flags & kRulerMarkers) != 0 ? kMarkerStripPixels : 0) + ((flags & kRulerTicks) != 0 ? kTickStripPixels : 0);
    if (orientation == kRulerVertical) {
        rect.right = thickness + 2;
        rect.top = thickness + 2;
    } else {
        rect.bottom = thickness + 2;
        rect.left = thickness + 2;
    }
    if (owner != nullptr)
        owner->LayoutChild(rect, arg, orientation == kRulerVertical ? kVerticalRulerId : kHorizontalRulerId);
}

int32_t V_RulerPane::Scroll(int32_t x, int32_t y)
{
    if (owner != nullptr)
        owner->ScrollPane(x, y);
    // The drag began at a value, not at a pixel. After scrolling that value lies at another pixel,
    // and FinishDrag compares this pixel with the last one to tell a click from a drag.
    if (dragging != 0)
        dragStartPixel = static_cast<int16_t>(ValueToPixel(dragStartValue, 1));
    return 1;
}

void V_RulerPane::GetContentRect(plat::Rect& out)
{
    // The content reaches equally far on both sides of 0, so the ruler can scroll to negative
    // values as well.
    out = plat::Rect{-kRulerPixelLimit, -kRulerPixelLimit, kRulerPixelLimit, kRulerPixelLimit};
}

void V_RulerPane::ComputeScrollLimits()
{
    scrollLimits = plat::Rect{-kRulerPixelLimit, -kRulerPixelLimit, kRulerPixelLimit, kRulerPixelLimit};
    const int32_t position = ComputeScrollFactors(orientation == kRulerVertical ? localBounds.bottom : localBounds.right);
    // Both scroll positions get the same number; Update later reads the one that fits the
    // orientation.
    SetHScrollPos(position);
    SetVScrollPos(position);
}

void V_RulerPane::SetupVScroll()
{
    SetVScrollUnit(12);
    SetVScrollLineStep(lineStep);
    SetVScrollPageStep(2 * lineStep);
}

void V_RulerPane::SetupHScroll()
{
    SetHScrollUnit(12);
    SetHScrollLineStep(lineStep);
    SetHScrollPageStep(2 * lineStep);
}

void V_RulerPane::ShowHelp(int32_t x, int32_t y, int32_t)
{
    // The help stays valid within 8 pixels of the pointer, cut to the pane's bounds.
    const plat::Rect hot{std::max(localBounds.left, x - 8), std::max(localBounds.top, y - 8),
                         std::min(localBounds.right, x + 8), std::min(localBounds.bottom, y + 8)};
    ShowStatusText(x, y, &hot, kRulerHelpText);
}

// ---- Geometry -------------------------------------------------------------------------------

namespace {

struct Across {
    int32_t aLow, aHigh, cLow, cHigh;  // along: left..right or top..bottom; across the other way
};

// Maps the pane to along and across coordinates, so the layout arithmetic is written once for both
// orientations. FromAxes is the way back.
Across Axes(const V_RulerPane& r)
{
    const plat::Rect& b = r.localBounds;
    if (r.orientation == kRulerVertical)
        return Across{b.top, b.bottom, b.left, b.right};
    return Across{b.left, b.right, b.top, b.bottom};
}

plat::Rect FromAxes(const V_RulerPane& r, int32_t a1, int32_t c1, int32_t a2, int32_t c2)
{
    return r.orientation == kRulerVertical ? plat::Rect{c1, a1, c2, a2} : plat::Rect{a1, c1, a2, c2};
}

}  // namespace

void V_RulerPane::Line(int32_t a1, int32_t c1, int32_t a2, int32_t c2) const
{
    if (orientation == kRulerVertical) {
        MovePenTo(c1, a1);
        DrawLineTo(c2, a2);
    } else {
        MovePenTo(a1, c1);
        DrawLineTo(a2, c2);
    }
}

// The row where ticks begin. With both strips it is 19 - 8 = 11 from the pane's edge, which leaves
// the rest to the markers; with ticks alone it is 12. Before the first Layout the thickness is 0
// and the tick strip's own size is used.
int32_t V_RulerPane::TickBase() const
{
    const int32_t h = thickness != 0 ? thickness : kTickStripPixels;
    return Axes(*this).cLow + h - ((flags & kRulerMarkers) != 0 ? 8 : 0);
}

// A positive length runs from the base towards the pane's edge, a negative one the other way, into
// the marker strip. From base 11, length 5 ends at 5 and length -8 ends at 20.
void V_RulerPane::Tick(int32_t pixel, int32_t length) const
{
    const int32_t base = TickBase();
    Line(pixel, base, pixel, length >= 0 ? base - (length + 1) : base - (length - 1));
}

// With both strips this spans 14 to 20 across. It stops 15 pixels before the pane's far end, so
// redrawing the strip during a drag does not wipe a corner box that sits there.
plat::Rect V_RulerPane::MarkerStripRect() const
{
    const Across x = Axes(*this);
    const int32_t top = x.cLow + 1 + ((flags & kRulerTicks) != 0 ? 13 : 0);
    return FromAxes(*this, x.aLow, top, x.aHigh - kCornerWidth, x.cLow + 1 + thickness);
}

plat::Rect V_RulerPane::CornerBoxRect() const
{
    const Across x = Axes(*this);
    // The box sits at the ruler's usable end, not always at the pane's: with a pane end of 400 and
    // a limit of 300 it covers 285 to 300.
    const int32_t right = std::min(x.aHigh, limit);
    return FromAxes(*this, right - kCornerWidth, x.cLow, right, x.cHigh);
}

// Screens with a depth below 3 get black, whatever colour the marker has.
RGB48 V_RulerPane::MarkerInk(const V_RulerMark* m) const
{
    return depth < 3 || m == nullptr ? kBlack : m->GetColor();
}

// ---- Drawing -------------------------------------------------------------------------------

void V_RulerPane::Outline(int32_t inset)
{
    const Across x = Axes(*this);
    const int32_t h = thickness != 0 ? thickness : kTickStripPixels;
    // The inset moves the long line towards the ticks. At thickness 19, inset 0 puts it at 20, the
    // outer edge, and inset 8 at 12, between the tick and marker strips.
    const int32_t c = x.cLow + h - inset + 1;
    const int32_t far = std::min(limit, x.aHigh);
    Line(x.aLow, 0, x.aLow, c);
    Line(x.aLow, c, far, c);
    Line(far, c, far, 0);
}

void V_RulerPane::DrawLabel(int32_t pixel, Fixed value)
{
    const std::string text = FormatMeasurement(units, value);
    const Across x = Axes(*this);
    const int32_t h = thickness != 0 ? thickness : kTickStripPixels;
    const int32_t across = x.cLow + h - ((flags & kRulerMarkers) != 0 ? 21 : 13);
    SetBackgroundMode(kBackgroundTransparent);
    if (orientation == kRulerVertical) {
        // Vertical text is drawn one character at a time, each 6 pixels above the last, so it
        // reads upwards. For the text "12" at pixel 100 the characters go to 107 and 101.
        int32_t y = pixel + 7;
        for (char ch : text) {
            DrawCharAt(ch, plat::Point{across, y});
            y -= 6;
        }
    } else {
        DrawTextAt(text.c_str(), 0, static_cast<int32_t>(text.size()), plat::Point{pixel - 11, across});
    }
    SetBackgroundMode(4);
}

// List markers are drawn last and so lie on top; HitTestHandles tests them first, so a press picks
// the kind the user sees. The colour is left changed, and callers must set their own before
// drawing on.
void V_RulerPane::DrawHandles()
{
    SelectPattern(kPatternSolid);
    if (extentHandle != nullptr && (flags & kRulerExtentMark) != 0)
        extentHandle->Draw(*this);
    if (originHandle != nullptr && (flags & kRulerOriginMark) != 0)
        originHandle->Draw(*this);
    if ((flags & kRulerListMarks) != 0)
        for (int32_t i = 0; i < ListHandleCount(); ++i)
            ListHandle(i)->Draw(*this);
}

void V_RulerPane::DrawCornerBox()
{
    const plat::Rect box = CornerBoxRect();
    const bool vertical = orientation == kRulerVertical;
    const plat::Rect wide = vertical ? plat::Rect{box.left - 1, box.top, box.right, box.bottom + 1}
                                     : plat::Rect{box.left, box.top - 1, box.right + 1, box.bottom};
    SelectPattern(kPatternSolid);
    if (depth >= 3) {
        SetForeColor(kRulerCornerGrey);
        PaintRectangle(wide);
    } else {
        EraseRectangle(wide);
    }
    SetForeColor(kBlack);
    MovePenTo(wide.left, wide.bottom);
    DrawLineTo(wide.left, wide.top);
    DrawLineTo(wide.right - 1, wide.top);
    DrawLineTo(wide.right - 1, wide.bottom - 1);
    DrawLineTo(wide.left, wide.bottom - 1);
    if (axis >= 1 && axis <= 3) {
        SelectFontBy(kFaceAzizir, 9, 0);
        SetBackgroundMode(kBackgroundTransparent);
        // Axis 1 gives X, 2 gives Y and 3 gives Z; other values leave the box without a letter.
        const char letter = static_cast<char>('X' + axis - 1);
        DrawCharAt(letter, vertical ? plat::Point{box.left + 4, box.top + 2} : plat::Point{box.left + 5, box.top + 1});
        SetBackgroundMode(4);
        // Puts back the font that FullDrawing chose for this orientation.
        SelectFontBy(vertical ? kFaceVertical : kFaceAzizir, vertical ? 6 : 9, 0);
    }
    if ((flags & (kRulerListMarks | kRulerOriginMark | kRulerExtentMark)) != 0) {
        // The small diamond is solid when a plain press on the box makes a new list marker, and
        // half-toned when list markers are off and the box serves the other kinds.
        SelectPattern((flags & kRulerListMarks) != 0 ? kPatternSolid : kPatternHalf);
        if (vertical)
            DrawMarkerArrow(box.right - 3, box.top + (box.bottom - box.top) / 2, kRulerVertical, kMarkList);
        else
            DrawMarkerArrow(box.bottom - 3, box.left + (box.right - box.left) / 2, kRulerHorizontal, kMarkList);
        SelectPattern(kPatternSolid);
    }
}

void V_RulerPane::ShadeBeyondLimit()
{
    const Across x = Axes(*this);
    // A limit at or past the pane's end leaves nothing to shade, and the rectangle would be empty
    // or reversed.
    if (limit >= x.aHigh)
        return;
    SetForeColor(kBlack);
    SelectPattern(kPatternHalf);
    PaintRectangle(FromAxes(*this, limit, x.cLow, x.aHigh, x.cHigh));
    SelectPattern(kPatternSolid);
    Line(limit, x.cLow, limit, x.cHigh);
}

// Later layers cover earlier ones, so the order matters: background, handles, outlines, ticks,
// corner box, shading, then dimming. The result goes to the screen in one copy at the end.
void V_RulerPane::FullDrawing()
{
    BeginDraw();
    if (depth < 4) {
        EraseRectangle(localBounds);
    } else {
        SetForeColor(paper);
        PaintRectangle(localBounds);
    }
    SetForeColor(depth > 2 ? ink : kBlack);
    const bool vertical = orientation == kRulerVertical;
    SelectFontBy(vertical ? kFaceVertical : kFaceAzizir, vertical ? 6 : 9, 0);
    if ((flags & kRulerMarkers) != 0) {
        DrawHandles();
        // DrawHandles leaves a marker's colour or black behind, so the ink is set again for the
        // outline and ticks.
        SetForeColor(depth > 2 ? ink : kBlack);
        Outline(0);
    }
    if ((flags & kRulerTicks) != 0) {
        Outline((flags & kRulerMarkers) != 0 ? 8 : 0);
        int32_t major = 0;
        for (int32_t i = 0; ticks != nullptr && i < ticks->Count(); ++i) {
            const V_RulerTick t = ticks->Item(i);
            if (t.kind == kTickMajor) {
                // A label's value comes from how many major ticks came before it, not from its
                // pixel, so the list must hold them in order. List marker entries in the same list
                // draw nothing here, since DrawHandles has already shown them.
                DrawLabel(t.pixel, TickValue(++major, 0));
                Tick(t.pixel, 12);
            } else if (t.kind == kTickMedium) {
                Tick(t.pixel, 5);
            } else if (t.kind == kTickMinor) {
                Tick(t.pixel, 2);
            }
        }
    }
    DrawCornerBox();
    ShadeBeyondLimit();
    // Dimming covers the finished ruler. The mouse methods test the same field and ignore the
    // pointer while it is set.
    if (dimWhenInactive != 0) {
        SetPenMode(kPenModeCopy);
        SelectPattern(kPatternHalf);
        PaintRectangle(localBounds);
        SelectPattern(kPatternSolid);
        SetPenMode(kPenModeNormal);
    }
    CopyOffscreenToScreen(localBounds);
    EndDraw();
    SelectFontBy(kFaceSystem, 12, 0);
}

void V_RulerPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // A full redraw paints over the inverted pointer tick. State 2 records that none is on screen,
    // because inverting again to remove it would draw a new one.
    pointerTickState = 2;
    SelectPattern(kPatternSolid);
    SetPenMode(kPenModeNormal);
    const int32_t position = orientation == kRulerVertical ? vScrollPos : hScrollPos;
    if (code == kUpdateScrolled || code == -2) {
        // Code -2 counts the scroll from the current origin, the plain scroll code from 0. After
        // -2 the method returns without drawing, so the caller has to see to the repaint.
        const Fixed base = code == -2 ? origin : 0;
        AlignOrigin(FixedAdd(base, ScrollToValue(position)));
        if (dragging != 0)
            dragStartPixel = static_cast<int16_t>(ValueToPixel(dragStartValue, 1));
        if (code == -2)
            return;
    } else if (code == kUpdateFull || code == kUpdateBarsActive || code == kUpdatePaint) {
        // These codes can follow a change of scale or markers, so the ticks are rebuilt before
        // they are drawn. A code not named in this chain redraws with the ticks as they are.
        if ((flags & kRulerTicks) != 0)
            BuildTicks();
    } else if (code == -1) {
        // Code -1 repaints the marker strip alone, which is enough when markers change but the
        // scale does not.
        BeginDraw();
        const plat::Rect strip = MarkerStripRect();
        const plat::Rect wide = orientation == kRulerVertical
                                    ? plat::Rect{strip.left - 1, strip.top, strip.right, strip.bottom}
                                    : plat::Rect{strip.left, strip.top - 1, strip.right, strip.bottom};
        if (depth < 4) {
            EraseRectangle(wide);
        } else {
            SetForeColor(paper);
            PaintRectangle(wide);
        }
        DrawHandles();
        if (depth > 2)
            SetForeColor(ink);
        // Clearing the strip also wiped the part of the outline at the ruler's start, which this
        // draws again.
        Tick(Axes(*this).aLow, -8);
        CopyOffscreenToScreen(wide);
        EndDraw();
        return;
    }
    FullDrawing();
}

// ---- Pointer tick ---------------------------------------------------------------------------

Fixed V_RulerPane::TrackPointer(int32_t& pixel, int32_t mode)
{
    const Fixed v = ValueAtPixel(pixel);
    if (pointerPixel == pixel && pointerTickState == mode)
        return v;
    if ((flags & kRulerTicks) != 0) {
        Focus();
        SetPenMode(kPenModeInvert);
        SelectPattern(kPatternHalf);
        if (pointerTickState == 1) {
            Tick(pointerPixel, 11);  // a second inverting draw removes the first
            pointerTickState = 2;
        }
        pointerPixel = static_cast<int16_t>(pixel);
        if ((mode & 1) != 0 && pointerTickState != 1) {
            Tick(pointerPixel, 11);
            pointerTickState = 1;
        }
        SelectPattern(kPatternSolid);
        SetPenMode(kPenModeNormal);
        Unfocus();
    } else {
        pointerPixel = static_cast<int16_t>(pixel);
    }
    pixel = pointerPixel;
    return v;
}

// ---- Where the pointer is -----------------------------------------------------------------

V_RulerMarkHandle* V_RulerPane::HitTestHandles(int32_t p)
{
    if ((flags & kRulerListMarks) != 0)
        for (int32_t i = 0; i < ListHandleCount(); ++i)
            if (ListHandle(i)->HitTest(p) != 0)
                return ListHandle(i);
    if ((flags & kRulerOriginMark) != 0 && originHandle != nullptr && originHandle->HitTest(p) != 0)
        return originHandle;
    if ((flags & kRulerExtentMark) != 0 && extentHandle != nullptr && extentHandle->HitTest(p) != 0)
        return extentHandle;
    return nullptr;
}

int32_t V_RulerPane::InMarkerStrip(int32_t x, int32_t y) const
{
    const int32_t across = orientation == kRulerVertical ? x : y;
    // With both strips, anything more than 11 pixels across counts as the marker strip. There is
    // no test along the ruler, which is why MouseDown asks InCornerBox first.
    return (flags & kRulerMarkers) != 0 && across > thickness - 8 ? 1 : 0;
}

int32_t V_RulerPane::InCornerBox(int32_t x, int32_t y) const
{
    const plat::Rect b = CornerBoxRect();
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom ? 1 : 0;
}

// ---- Marker editing -------------------------------------------------------------------------

void V_RulerPane::DropNewMarker()
{
    if (!draggingNewMarker)
        return;
    draggingNewMarker = false;
    DeleteOwnedHandle(draggedHandle);
}

void V_RulerPane::MouseDown(int32_t x, int32_t y, int32_t mouseFlags)
{
    if (dimWhenInactive != 0)
        return;
    // An unfinished new marker must be dropped before the pointer is set to null, or nothing would
    // lead to it any more.
    DropNewMarker();
    draggedHandle = nullptr;
    const int32_t p = PointerPixel(x, y);
    const bool control = (mouseFlags & kMouseCtrl) != 0;
    if (InCornerBox(x, y) == 0) {
        if (InMarkerStrip(x, y) != 0) {
            // With Control held, a press anywhere in the strip takes the whole extent, even away
            // from its bar.
            if (control && extentHandle != nullptr) {
                draggedHandle = extentHandle;
                draggedHandle->SetHitPart(3);
            } else {
                draggedHandle = HitTestHandles(p);
            }
        }
    } else if ((flags & kRulerOriginMark) != 0 && control) {
        // Control on the corner box fetches the origin marker, which may have been scrolled out of
        // sight.
        draggedHandle = originHandle;
        if (draggedHandle != nullptr)
            draggedHandle->SetHitPart(1);
    } else if ((flags & kRulerListMarks) != 0) {
        // A plain press on the box makes a new marker at 0. It stays outside the list until
        // FinishDrag has applied the group that adds it.
        draggedHandle = NewOwnedHandle(kMarkList, axis);
        if (draggedHandle == nullptr)
            return;  // no handle for the new marker: no drag
        draggedHandle->SetHitPart(1);
        draggingNewMarker = true;
    }
    if (draggedHandle == nullptr)
        return;
    // A double click on the extent in a design window applies its range and starts no drag.
    if (draggedHandle == extentHandle && (mouseFlags & kMouseDoubleClick) != 0 && owner != nullptr &&
        owner->GetOwnerKind() == kDesignWindowKind) {
        owner->ApplyRulerRange(axis);
        dragging = 0;
        draggedHandle = nullptr;
        return;
    }
    int32_t snapped = p;
    const Fixed v = ValueAtPixel(snapped);
    const V_RulerMark* m = draggedHandle->GetMarker();
    const int32_t part = draggedHandle->GetHitPart();
    if (part == 3 && !control) {
        // Grabbing the body starts at the pointer, so the bar keeps its place under it.
        dragStartValue = v;
    } else {
        Fixed start = m->GetPosition();
        if (part == 2) {
            start = m->GetEnd();
        } else if (part == 3) {
            const Fixed low = std::min(m->GetPosition(), m->GetEnd()), high = std::max(m->GetPosition(), m->GetEnd());
            // With Control the start is the extent's middle, so the bar centres on the pointer:
            // ends at 100 and 300 give 200. The difference is taken in 64 bits, as it may not fit
            // in a Fixed.
            start = static_cast<Fixed>(low + ((int64_t{high} - low) >> 1));
        }
        dragStartValue = RulerValue(*this, start);
    }
    dragStartPixel = static_cast<int16_t>(ValueToPixel(dragStartValue, 1));
    lastDragPixel = static_cast<int16_t>(snapped);
    dragging = 1;
    TrackDrag(x, y, mouseFlags, 1);
}

void V_RulerPane::DrawGuide(int32_t mode)
{
    // Moving a whole extent shows no guide, because neither end is at the pointer.
    if ((flags & kRulerGuideLine) != 0 && draggedHandle != nullptr && draggedHandle->GetHitPart() != 3 &&
        owner != nullptr)
        owner->DrawGuideLine(lastDragPixel, orientation, mode);
}

// Phase 1 starts the drag, 2 is a move, 3 ends it, and 4 is a move with the button held outside
// the pane. Nothing here changes the marker before phase 3.
void V_RulerPane::TrackDrag(int32_t x, int32_t y, int32_t mouseFlags, int32_t phase)
{
    (void)mouseFlags;
    if (draggedHandle == nullptr)
        return;
    int32_t p = PointerPixel(x, y);
    const Fixed v = ValueAtPixel(p);
    if (phase == 1) {
        ShowReadouts(2);
        DrawGuide(2);
        DrawGuide(1);
        return;
    }
    if (phase == 3) {
        FinishDrag(x, y, v);
        return;
    }
    // Past either end of the ruler the pane scrolls instead of moving the handle. A phase 4
    // pointer outside the pane but still within the ruler's length is handled as a normal move.
    if (phase == 4 && (p > GetLength() || p < 0)) {
        DrawGuide(3);
        Scroll(x, y);
        return;
    }
    // Move: the strip redrawn with the handle where the last step left it.
    BeginDraw();
    const plat::Rect strip = MarkerStripRect();
    const plat::Rect wide = orientation == kRulerVertical ? plat::Rect{strip.left - 1, strip.top, strip.right, strip.bottom}
                                                          : plat::Rect{strip.left, strip.top - 1, strip.right, strip.bottom};
    if (depth < 4) {
        // Only the dragged handle is drawn back into the cleared strip, so the other markers stay
        // hidden until the ruler is next redrawn.
        EraseRectangle(wide);
    } else {
        SetForeColor(paper);
        PaintRectangle(wide);
    }
    draggedHandle->DrawDragged(*this, dragStartValue, lastDragPixel);
    SetForeColor(kBlack);
    const Across a = Axes(*this);
    Tick(a.aLow, -8);
    Tick(a.aHigh, -8);
    CopyOffscreenToScreen(wide);
    EndDraw();
    const bool guide = (flags & kRulerGuideLine) != 0 && draggedHandle->GetHitPart() != 3;
    if (!guide) {
        lastDragPixel = static_cast<int16_t>(p);
    } else if (lastDragPixel == p) {
        DrawGuide(1);
    } else {
        // The guide is drawn at lastDragPixel, so the first call acts on the old place and the
        // second on the new one; the pixel must change between them.
        DrawGuide(0);
        lastDragPixel = static_cast<int16_t>(p);
        DrawGuide(0);
    }
}

// Turns the drag into one undo group. A group may hold a move plus an add for a new marker, or a
// move plus a remove for one dropped on the corner box.
void V_RulerPane::FinishDrag(int32_t x, int32_t y, Fixed v)
{
    ShowReadouts(1);
    DrawGuide(4);
    V_RulerMarkHandle* h = draggedHandle;
    V_RulerMark* marker = h->GetMarker();
    // No movement means a click, so no undo step is made. The hit part is reset before
    // DropNewMarker, which may free the handle, and the full redraw brings back markers the drag
    // had hidden.
    if (dragStartPixel == lastDragPixel) {
        h->SetHitPart(0);
        DropNewMarker();  // a new marker that never entered the list goes with its handle
        draggedHandle = nullptr;
        Draw(kUpdateFull);
        return;
    }
    // The distance is taken in ruler values and turned back into world direction: from 10 to 25
    // gives 15, which becomes -15 on a negated ruler.
    Fixed delta = FixedSub(v, dragStartValue);
    if (direction != kRulerDirectionNormal)
        delta = FixedNeg(delta);
    const int32_t kind = marker->GetKind();
    V_TypedArray<V_RulerMark*>* list = owner != nullptr ? owner->GetMarkerList() : nullptr;
    V_UndoGroup* group = BeginUndo(kUndoRulers, owner != nullptr ? owner->GetUndoDocument() : nullptr,
                                   owner != nullptr ? owner->GetUndoWindow() : nullptr);
    if (group == nullptr) {
        DropNewMarker();
        draggedHandle = nullptr;
        return;
    }
    if (auto* move = static_cast<V_RulerAction*>(group->AddAction(kRulerMoveAction))) {
        move->SetValue(delta);
        // The hit part tells the action whether to move the start, the end or both.
        move->SetWhich(h->GetHitPart(), axis, kind);
    }
    bool forget = false;
    if (kind == kMarkList) {
        if (!draggingNewMarker) {
            // An existing list marker dropped on the corner box is taken off the list; a new one
            // released there is still added.
            if (InCornerBox(x, y) != 0) {
                if (auto* remove = static_cast<V_RulerAction*>(group->AddAction(kRulerRemoveAction)))
                    remove->SetMarkerList(list);
                forget = true;
            }
        } else {
            if (auto* add = static_cast<V_RulerAction*>(group->AddAction(kRulerAddAction)))
                add->SetMarkerList(list);
            V_Preferences* prefs = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
            // A new marker takes its colour from the editor preferences, when there are any,
            // before the group runs.
            if (prefs != nullptr && prefs->Editor() != nullptr)
                marker->SetColor(prefs->Editor()->colours[4]);
        }
    }
    (void)group->AddTarget(marker, nullptr);
    const bool applied = group->Apply() == 0;
    if (draggingNewMarker) {
        // The list holds the marker now. When it does not (the group failed, or there is no
        // list to take it), nobody would free it: the group that points at it goes first.
        draggingNewMarker = false;
        if (!applied || list == nullptr || list->FindItem(marker) < 0) {
            if (applied)
                (void)BeginUndo(kUndoNone);
            h->Delete();
            draggedHandle = nullptr;
            marker->Delete();
            return;
        }
        // The temporary handle is freed in either case. Here the marker lives on, because the list
        // now holds it.
        h->Delete();
        draggedHandle = nullptr;
    } else if (forget) {
        // The handle belongs to listHandles, so it is let go here and not deleted.
        draggedHandle = nullptr;
    }
    if (applied && owner != nullptr)
        owner->RulerMarkChanged(kind, marker);
    // draggedHandle can be null by now: it is cleared for added and removed markers, and by
    // ClearListMarkers if the handles were rebuilt during the steps above.
    if (draggedHandle != nullptr) {
        draggedHandle->UpdatePixels(*this, direction);
        draggedHandle->SetHitPart(0);
    }
}

void V_RulerPane::MouseTrack(int32_t x, int32_t y, int32_t mouseFlags, int32_t inside)
{
    if (dimWhenInactive != 0)
        return;
    if (inside == 0 && (mouseFlags & kMouseHeld) == 0) {
        // The global remembers that the pointer was over a ruler, so the info display is cleared
        // once on leaving and not on each later move outside.
        if (gRulerPointerInside != 0 && owner != nullptr)
            owner->ClearInfo();
        gRulerPointerInside = 0;
        return;
    }
    gRulerPointerInside = inside;
    SetCursorKind(0);
    int32_t p = PointerPixel(x, y);
    const Fixed v = TrackPointer(p, 0);
    if (owner != nullptr) {
        // One ruler knows a single coordinate, so its value fills all three places of the start
        // and current points.
        const V_RulerDragInfo info{{dragStartValue, dragStartValue, dragStartValue}, {v, v, v}, 0, 0};
        owner->ShowDragInfo(info);
    }
    Focus();
    // A held button keeps the drag alive outside the pane; phase 4 then allows scrolling.
    if (dragging != 0 && draggedHandle != nullptr)
        TrackDrag(x, y, mouseFlags, inside == 0 && (mouseFlags & kMouseHeld) != 0 ? 4 : 2);
}

void V_RulerPane::MouseUp(int32_t x, int32_t y, int32_t mouseFlags)
{
    if (dimWhenInactive != 0)
        return;
    if (dragging != 0)
        TrackDrag(x, y, mouseFlags, 3);
    // FinishDrag normally settles a new marker. This catches one that is left over, and must come
    // before the pointer is cleared.
    DropNewMarker();
    dragging = 0;
    draggedHandle = nullptr;
}

void V_RulerPane::ShowReadouts(int32_t mode)
{
    if (owner == nullptr)
        return;
    // Outside a drag the owner's usual fields are shown, with two more in a design window. During
    // a drag the pair depends on the ruler's orientation.
    if (mode == 1 || draggedHandle == nullptr) {
        static constexpr int32_t kDesign[] = {0, 1, 18, 19};
        static constexpr int32_t kPlain[] = {0, 1};
        if (owner->GetOwnerKind() == kDesignWindowKind)
            owner->ShowInfoFields(4, kDesign);
        else
            owner->ShowInfoFields(2, kPlain);
    } else {
        static constexpr int32_t kHorizontal[] = {0, 2};
        static constexpr int32_t kVertical[] = {1, 3};
        owner->ShowInfoFields(2, orientation == kRulerVertical ? kVertical : kHorizontal);
    }
    Focus();
}

// Returns 1 when the command was dealt with here and 0 when it was not.
int32_t V_RulerPane::DoCommand(int32_t code, int32_t)
{
    if (static_cast<uint32_t>(code) == kCommandOrigin) {
        // Both rulers' origins go to 0 in one group, so one undo puts both back.
        V_UndoGroup* group = BeginUndo(kUndoRulers, owner != nullptr ? owner->GetUndoDocument() : nullptr,
                                       owner != nullptr ? owner->GetUndoWindow() : nullptr);
        if (group == nullptr)
            return 0;
        V_RulerPane* other = owner != nullptr ? owner->GetOtherRuler(this) : nullptr;
        auto* move = static_cast<V_RulerAction*>(group->AddAction(kRulerMoveAction));
        V_RulerMark* mine = GetMarker(kMarkOrigin);
        V_RulerMark* theirs = other != nullptr ? other->GetMarker(kMarkOrigin) : nullptr;
        if (move == nullptr || mine == nullptr)
            return 0;
        move->SetWhich(1, axis, kMarkOrigin);
        // The template's value is set per target: each step is cloned from it as it is.
        move->SetValue(FixedNeg(mine->GetPosition()));
        (void)group->AddTarget(mine, nullptr);
        // The other ruler's origin is moved by its own distance: with origins at 40 and -15 the
        // two moves are -40 and 15.
        if (theirs != nullptr) {
            move->SetValue(FixedNeg(theirs->GetPosition()));
            move->SetWhich(1, other->axis, kMarkOrigin);
            (void)group->AddTarget(theirs, nullptr);
        }
        if (group->Apply() != 0)
            return 1;
        if (owner != nullptr) {
            owner->RulerMarkChanged(kMarkOrigin, mine);
            if (theirs != nullptr)
                owner->RulerMarkChanged(kMarkOrigin, theirs);
        }
        return 1;
    }
    if (static_cast<uint32_t>(code) == kCommandUndo) {
        V_UndoGroup* group = CurrentUndo();
        // Undo groups of other domains are left alone.
        if (group == nullptr || group->GetDomain() != kUndoRulers)
            return 0;
        auto* targets = NewObject<V_TypedArray<void*>>();
        if (targets == nullptr || targets->InitItems(0, 4) != 0) {
            if (targets != nullptr)
                targets->Destroy();
            return 0;
        }
        int32_t answer = 0;
        (void)group->CollectTargets(4, *targets);
        auto* first = targets->Count() > 0 ? static_cast<V_RulerMark*>(targets->Item(0)) : nullptr;
        // Either ruler may be sent this command. The style of the group's first marker names its
        // axis, so the ruler of that axis answers and the other returns 0.
        if (first != nullptr && first->GetStyle() == axis) {
            // Takes the pointer tick off the screen before the markers change.
            int32_t p = pointerPixel;
            (void)TrackPointer(p, 2);
            // The direction is turned before Apply, which then runs the group backwards.
            group->Reverse();
            const int32_t kind = first->GetKind();
            if (group->Apply() == 0 && owner != nullptr)
                owner->RulerMarkChanged(kind, first);
            answer = 1;
        }
        // Frees the array that held the targets, not the markers it pointed to.
        targets->Destroy();
        return answer;
    }
    return 0;
}
