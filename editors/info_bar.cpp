// The coordinate bar of the editor windows: twenty readouts, up to eight shown.
#include "editors/info_bar.h"

#include <algorithm>
#include <cmath>

#include "editors/defaults_range.h"
#include "framework/colour.h"
#include "framework/drawing_layer.h"
#include "framework/v_object.h"
#include "framework/v_window.h"
#include "plat/font.h"
#include "scene/plan_view.h"

namespace {

// Units kinds of the angle and ratio readouts (document/units.h).
constexpr int32_t kAngleUnitKind = kUnitDegree;
constexpr int32_t kRatioUnitKind = kUnitCustom;
constexpr double kRatioScale = 100.0;

// Rows of the shown readouts: 10 pixels high, 3 apart, the first 5 from the top; each
// indented 10 from the bar's left (its label stands 9 to the left) and 4 from its right.
constexpr int32_t kRowTop = 5;
constexpr int32_t kRowStep = 13;
constexpr int32_t kRowHeight = 10;
constexpr int32_t kRowLeftInset = 10;
constexpr int32_t kRowRightInset = 4;
constexpr int32_t kLabelOffset = 9;

// The readouts' face while values are drawn, and the one the bar leaves behind.
constexpr int32_t kValueFace = kFaceTimes;
constexpr int32_t kValueSize = 9;
constexpr int32_t kPlainSize = 12;

struct FieldLabel {
    char label;
    int32_t group;
};
constexpr FieldLabel kFieldLabels[kInfoFieldCount] = {
    {'h', 0}, {'v', 0}, {'h', 1}, {'v', 1}, {'x', 0}, {'y', 0}, {'z', 0}, {'x', 1}, {'y', 1}, {'z', 1},
    {'l', 0}, {'a', 0}, {'a', 1}, {'h', 1}, {'v', 1}, {'x', 0}, {'y', 0}, {'z', 0}, {'f', 0}, {'d', 0},
};

V_Vector3 ToView(const V_PlanView* view, const Fixed p[3])
{
    const V_Vector3 world{p[0], p[1], p[2]};
    return view != nullptr ? view->MapPoint(kMapWorldToView, world) : world;
}

struct Box {
    Fixed low = 0;
    Fixed high = 0;
};
Box BoxAlong(V_DefaultsRangeSource* box, int32_t axis)
{
    Box b{};
    if (box != nullptr)
        box->GetDefaultsRange(b.low, b.high, axis);
    return b;
}

}  // namespace

Fixed FoldInfoAngle(Fixed degrees) { return FixedFloor(degrees) > 180 ? FixedSub(degrees, IntToFixed(360)) : degrees; }

Fixed InfoRatio(Fixed start, Fixed current, Fixed reference)
{
    const Fixed moved = FixedSub(current, start);
    const Fixed span = FixedSub(reference, start);
    if (moved == 0 || span == 0)
        return gFixedOne;
    return FixedDiv(moved, span);
}

Fixed InfoFieldValue(int32_t index, const V_InfoDragRecord& r, const V_PlanView* view, V_DefaultsRangeSource* box)
{
    const int32_t depthAxis = view != nullptr ? view->GetDepthAxis() : 3;
    switch (index) {
    case 0:
    case 1: {
        const V_Vector3 c = ToView(view, r.current);
        return index == 0 ? c.x : c.y;
    }
    case 2:
    case 3: {
        const V_Vector3 c = ToView(view, r.current);
        const V_Vector3 s = ToView(view, r.start);
        return index == 2 ? FixedSub(c.x, s.x) : FixedSub(c.y, s.y);
    }
    case 4:
    case 5:
    case 6: {
        // Along the line of sight the pointer says nothing: the box's near end stands there.
        const int32_t axis = index - 3;
        return axis == depthAxis ? BoxAlong(box, axis).low : r.current[axis - 1];
    }
    case 7:
    case 8:
    case 9: {
        const int32_t axis = index - 6;
        if (axis == depthAxis) {
            const Box b = BoxAlong(box, axis);
            return FixedSub(b.high, b.low);
        }
        return FixedSub(r.current[axis - 1], r.start[axis - 1]);
    }
    case 10: {
        const V_Vector3 c = ToView(view, r.current);
        const V_Vector3 s = ToView(view, r.start);
        const double dh = FixedToDouble(FixedSub(c.x, s.x));
        const double dv = FixedToDouble(FixedSub(c.y, s.y));
        return DoubleToFixed(std::sqrt(dh * dh + dv * dv));
    }
    case kInfoFieldAngle:
    case kInfoFieldAngleRelative:
        return FoldInfoAngle(r.angle[2]);
    case 13:
    case 14: {
        const V_Vector3 c = ToView(view, r.current);
        const V_Vector3 s = ToView(view, r.start);
        const V_Vector3 f = ToView(view, r.reference);
        return index == 13 ? InfoRatio(s.x, c.x, f.x) : InfoRatio(s.y, c.y, f.y);
    }
    case 15:
    case 16:
    case 17: {
        // A resize scales each world axis by how far the pointer went against how far the
        // reference point lies from the start.
        const int32_t i = index - 15;
        return InfoRatio(r.start[i], r.current[i], r.reference[i]);
    }
    case kInfoFieldFront:
        return BoxAlong(box, depthAxis).low;
    case kInfoFieldDepth: {
        const Box b = BoxAlong(box, depthAxis);
        return FixedSub(b.high, b.low);
    }
    default:
        return 0;
    }
}

// ---- The bar ------------------------------------------------------------------------------------

void V_InfoBar::Init(int32_t flags)
{
    V_EditInfoBar::Init(flags);
    for (V_Units* u : {&hUnits, &vUnits, &generalUnits, &angleUnits, &ratioUnits})
        u->Init();
    angleUnits.SetKind(kAngleUnitKind);
    angleUnits.SetFlag(0);
    ratioUnits.SetKind(kRatioUnitKind);
    ratioUnits.SetLabel("%");
    ratioUnits.SetFlag(0);
    ratioUnits.SetScale(DoubleToFixed(kRatioScale));
    for (int32_t i = 0; i < kInfoFieldCount; ++i) {
        V_InfoField& f = fieldTable[static_cast<size_t>(i)];
        f = V_InfoField{};
        f.index = i;
        f.label = kFieldLabels[i].label;
        f.group = kFieldLabels[i].group;
    }
    visibleCount = 0;
}

void V_InfoBar::AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag)
{
    V_EditInfoBar::AdjustFrame(rect, hPos, vPos, reason, flag);
    rect.top = rect.bottom - kInfoBarHeight;
}

void V_InfoBar::SetUnits(const V_Units& newUnits)
{
    V_EditInfoBar::SetUnits(newUnits);
    // The rulers' origins stay with the position readouts whatever the units become.
    const Fixed hOffset = hUnits.GetOffset();
    const Fixed vOffset = vUnits.GetOffset();
    hUnits.CopyFrom(newUnits);
    vUnits.CopyFrom(newUnits);
    generalUnits.CopyFrom(newUnits);
    hUnits.SetOffset(hOffset);
    vUnits.SetOffset(vOffset);
    generalUnits.SetOffset(0);
}

void V_InfoBar::SetUnitOffsets(Fixed h, Fixed v)
{
    V_EditInfoBar::SetUnitOffsets(h, v);
    hUnits.SetOffset(h);
    vUnits.SetOffset(v);
}

const V_Units& V_InfoBar::UnitsFor(int32_t index) const
{
    switch (index) {
    case 0:
    case 4:
        return hUnits;
    case 1:
    case 5:
        return vUnits;
    case kInfoFieldAngle:
    case kInfoFieldAngleRelative:
        return angleUnits;
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        return ratioUnits;
    default:
        return generalUnits;
    }
}

std::string V_InfoBar::FieldText(int32_t index) const
{
    if (index < 0 || index >= kInfoFieldCount)
        return {};
    return FormatMeasurement(UnitsFor(index), Field(index).stored);
}

namespace {
plat::Rect RowRect(const plat::Rect& bounds, int32_t row)
{
    return plat::Rect{bounds.left + kRowLeftInset, kRowTop + kRowStep * row, bounds.right - kRowRightInset,
                      kRowTop + kRowHeight + kRowStep * row};
}
}  // namespace

void V_InfoBar::ShowFieldSet(int32_t count, const int32_t* indices)
{
    V_EditInfoBar::ShowFieldSet(count, indices);
    // The set carries room for eight indexes; a larger count must not read past them.
    const int32_t n = indices != nullptr ? std::clamp(count, 0, kInfoMaxVisible) : 0;
    visibleCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = indices[i];
        if (index < 0 || index >= kInfoFieldCount)
            continue;
        visible[static_cast<size_t>(visibleCount)] = index;
        fieldTable[static_cast<size_t>(index)].rect = RowRect(localBounds, visibleCount);
        ++visibleCount;
    }
    Draw(kUpdateFull);
}

void V_InfoBar::ShowRecord(const V_EditDragRecord& record)
{
    V_EditInfoBar::ShowRecord(record);
    V_InfoDragRecord r{};
    if (record.empty != 0) {
        r.flags = kInfoRedrawAll;
    } else {
        for (int32_t i = 0; i < 3; ++i) {
            r.start[i] = record.first[i];
            r.current[i] = record.second[i];
            r.reference[i] = record.reference[i];
        }
        r.angle[2] = IntToFixed(record.angle);
    }
    UpdateFields(r);
}

namespace {
bool IsShowing(const V_Pane& pane)
{
    const V_Window* w = pane.GetWindow();
    return w != nullptr && w->IsMinimised() == 0 && w->IsVisible() != 0;
}
}  // namespace

void V_InfoBar::UpdateFields(const V_InfoDragRecord& record)
{
    if (!IsShowing(*this)) {
        // Nothing is drawn, but the values are kept so that the next redraw compares
        // against what the record said.
        for (int32_t row = 0; row < visibleCount; ++row) {
            V_InfoField& f = fieldTable[static_cast<size_t>(visible[static_cast<size_t>(row)])];
            f.stored = InfoFieldValue(f.index, record, planView, dynamic_cast<V_DefaultsRangeSource*>(owner));
        }
        return;
    }
    Focus();
    DrawValues(record);
    Unfocus();
}

void V_InfoBar::DrawValues(const V_InfoDragRecord& record)
{
    auto* box = dynamic_cast<V_DefaultsRangeSource*>(owner);
    (void)SelectFontBy(kValueFace, kValueSize, 0);
    SetBackgroundMode(kBackgroundTransparent);
    SetForeColor(kColorBlack);
    for (int32_t row = 0; row < visibleCount; ++row) {
        V_InfoField& f = fieldTable[static_cast<size_t>(visible[static_cast<size_t>(row)])];
        const Fixed value = InfoFieldValue(f.index, record, planView, box);
        const bool changed = value != f.stored;
        f.stored = value;
        if ((record.flags & kInfoRedrawAll) != 0 || changed)
            DrawField(f);
    }
    (void)SelectFontBy(kFaceSystem, kPlainSize, 0);
    SetBackgroundMode(0);
}

void V_InfoBar::DrawField(V_InfoField& field)
{
    ++field.drawCount;
    const std::string text = FormatMeasurement(UnitsFor(field.index), field.stored);
    EraseRectangle(field.rect);
    plat::TEXTMETRIC tm{};
    const int32_t ascent = plat::GetTextMetrics(GetCurrentDC(), &tm) ? tm.tmAscent : kRowHeight;
    DrawTextAt(text.c_str(), 0, static_cast<int32_t>(text.size()),
               plat::Point{field.rect.left + 2, field.rect.bottom - 1 - ascent});
}

void V_InfoBar::DrawFrames()
{
    (void)SelectFontBy(kValueFace, kValueSize, 0);
    SetBackgroundMode(kBackgroundTransparent);
    SetForeColor(kColorBlack);
    plat::TEXTMETRIC tm{};
    const int32_t ascent = plat::GetTextMetrics(GetCurrentDC(), &tm) ? tm.tmAscent : kRowHeight;
    for (int32_t row = 0; row < visibleCount; ++row) {
        V_InfoField& f = fieldTable[static_cast<size_t>(visible[static_cast<size_t>(row)])];
        f.rect = RowRect(localBounds, row);
        const plat::Rect& r = f.rect;
        FrameRectangle(plat::Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
        DrawCharAt(f.label, plat::Point{r.left - kLabelOffset, r.bottom - 1 - ascent});
        if (f.group == 1) {
            // A relative readout: a small box in the gutter left of its frame.
            const int32_t mid = (r.top + r.bottom) / 2;
            FrameRectangle(plat::Rect{r.left - 7, mid - 1, r.left - 5, mid + 1});
        }
    }
    (void)SelectFontBy(kFaceSystem, kPlainSize, 0);
    SetBackgroundMode(0);
}

void V_InfoBar::Update(int32_t, int32_t, int32_t)
{
    BeginDraw();
    if (depth >= 4) {
        SetForeColor(RGB48{kInfoBarGrey, kInfoBarGrey, kInfoBarGrey});
        PaintRectangle(localBounds);
    } else {
        SetForeColor(kColorWhite);
        PaintRectangle(localBounds);
    }
    SetForeColor(kColorBlack);
    const plat::Rect& b = localBounds;
    MovePenTo(b.left, b.top);
    DrawLineTo(b.right - 1, b.top);
    DrawLineTo(b.right - 1, b.bottom - 1);
    DrawLineTo(b.left - 1, b.bottom - 1);
    DrawFrames();
    // With no drag going on, every readout shows its value for an all-zero record.
    V_InfoDragRecord zero{};
    zero.flags = kInfoRedrawAll;
    DrawValues(zero);
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

V_EditInfoBar* MakeInfoBar() { return NewObject<V_InfoBar>(); }
