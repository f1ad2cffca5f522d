// List panes: row layout and scrolling, selection by mouse, drag and keys, row dragging,
// and the edit list's commands and held presses.
#include "framework/list_pane.h"

#include <algorithm>

#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/pane_scroll.h"
#include "plat/clock.h"
#include "plat/keys.h"
#include "plat/window.h"

// Runs lists of fixed-height rows in which a scroll position is the index of the top row.
// LayoutItems turns that position into each row's rowBottom and records topRow and lastRow; the
// mouse code turns a y back into an index through topRow, so presses map to what the last layout
// placed. Update either shifts the pixels and draws the uncovered band or erases and lays out
// afresh. The reorder pane adds a dragged XOR frame, and the edit pane adds a timed hold and
// commands sent to its controller.
uint32_t gHoverDelayTicks = 15;

namespace {

constexpr int32_t kPageRows = 5;
constexpr int32_t kLineRows = 1;

void SetBarSteps(V_Item* bar)
{
    if (bar == nullptr)
        return;
    // The cast is unchecked, so the argument has to be a V_ScrollBar.
    auto* scrollBar = static_cast<V_ScrollBar*>(bar);
    scrollBar->SetPageStep(kPageRows);
    scrollBar->SetLineStep(kLineRows);
}

}  // namespace

// ---- V_ListPane: life ------------------------------------------------------------------------

void V_ListPane::Init(int32_t)
{
    V_Pane::Init(kPaneVScroll);
    rows = NewObject<V_ListRows>();
    // An array that fails to initialise is dropped; RowCount and Row test for null, so the pane
    // then behaves as an empty list.
    if (rows != nullptr && rows->InitItems(0, 16) != 0) {
        rows->Destroy();
        rows = nullptr;
    }
    selectedRow = topRow = lastRow = 0;
    // The scroll-bar item keeps its steps while the pane is out of a window.
    SetBarSteps(vScrollBar);
}

void V_ListPane::DestroyRows()
{
    if (rows == nullptr)
        return;
    for (int32_t i = 0; i < rows->Count(); ++i)
        rows->Item(i)->Destroy();
    rows->Destroy();
    // With null here a second call returns at once, and RowCount answers 0 until SetItems supplies
    // another array.
    rows = nullptr;
}

void V_ListPane::Destroy()
{
    DestroyRows();
    V_Pane::Destroy();
}

// ---- Rows and selection ----------------------------------------------------------------------

int32_t V_ListPane::RowCount() { return rows != nullptr ? rows->Count() : 0; }
int32_t V_ListPane::RowHeight() { return kListRowHeight; }

V_ListItem* V_ListPane::Row(int32_t index)
{
    V_ListItem* row = nullptr;
    // An index outside the array, such as a selectedRow of -1, ends here as null, so callers test
    // the row instead of the index.
    if (rows == nullptr || rows->GetItem(index, row) != 0)
        return nullptr;
    return row;
}

void V_ListPane::DrawRow(int32_t index, int32_t selected)
{
    if (V_ListItem* row = Row(index))
        row->Draw(selected);
}

int32_t V_ListPane::Select(int32_t index)
{
    const int32_t last = RowCount() - 1;
    if (last < 0)
        return -1;
    if (V_ListItem* old = Row(selectedRow))
        old->SetSelected(0);
    // Only the upper end is limited: with 5 rows, 9 becomes 4, while -1 passes through and leaves
    // no row flagged.
    selectedRow = std::min(index, last);
    if (V_ListItem* now = Row(selectedRow))
        now->SetSelected(1);
    return selectedRow;
}

void V_ListPane::SelectAndDraw(int32_t index)
{
    Focus();
    // The old row has to be drawn before Select, which overwrites the index that names it.
    DrawRow(selectedRow, 0);
    Select(index);
    DrawRow(selectedRow, 1);
    Unfocus();
}

V_ListItem* V_ListPane::GetSelected() { return Row(selectedRow); }

int32_t V_ListPane::DeleteSelected()
{
    V_ListItem* row = Row(selectedRow);
    if (row == nullptr)
        return 0;
    const int32_t gone = selectedRow;
    (void)rows->Remove(gone);
    row->Destroy();
    selectedRow = -1;  // names no row while the one before is chosen
    if (gone > 0)
        Select(gone - 1);
    return 1;
}

void V_ListPane::MoveRow(int32_t from, int32_t to)
{
    V_ListItem* row = Row(from);
    if (row == nullptr)
        return;
    (void)rows->Remove(from);
    // Clamped after the removal, so `to` is the row's final index: moving row 0 to 3 in a list of
    // 4 leaves 3 rows, and inserting at 3 puts it last.
    to = std::clamp(to, 0, rows->Count());
    if (rows->InsertItem(to, row) != 0)
        (void)rows->InsertItem(std::min(from, rows->Count()), row);  // never lose the row
}

void V_ListPane::SelectRowAt(int32_t, int32_t y)
{
    const int32_t h = RowHeight();
    if (h <= 0)
        return;
    // With 13-pixel rows and topRow 4, a y of 30 gives 30 / 13 = 2, so row 6. The sum is formed in
    // 64 bits so that a large y cannot overflow it before the clamping.
    int64_t index = int64_t{y} / h + topRow;
    index = std::min<int64_t>(index, RowCount() - 1);
    // The lower limit comes last: without rows the line above yields -1, and this one turns it
    // into 0.
    selectedRow = static_cast<int32_t>(std::max<int64_t>(index, 0));
}

// ---- Scrolling and layout --------------------------------------------------------------------

void V_ListPane::GetContentRect(plat::Rect& out) { out = plat::Rect{0, 0, 0, std::max(RowCount(), 1)}; }

void V_ListPane::ComputeScrollLimits()
{
    const int32_t h = RowHeight();
    const int32_t fit = h > 0 ? localBounds.bottom / h : 0;
    // A bottom of 100 fits 7 whole rows of 13 pixels, so 20 rows give a limit of 13, where rows 13
    // to 19 fill the pane.
    scrollLimits = plat::Rect{0, 0, 0, std::max(RowCount() - fit, 0)};
}

void V_ListPane::LayoutItems(int32_t scrollPos, int32_t code)
{
    const int32_t n = RowCount();
    const int32_t h = RowHeight();
    if (n == 0 || h <= 0)
        return;
    const int32_t height = localBounds.bottom - localBounds.top;
    int32_t first = 0, last = 0;
    if (code == kUpdateScrolled) {
        first = scrollPos;
        // Rounds the row quotient instead of cutting it: height 100, 13-pixel rows and first 4
        // give 7.69 + 4 + 0.5, cut to 12, where the full layout below gets 11.
        last = static_cast<int32_t>(static_cast<double>(height) / h + first + 0.5);
        last = std::min(last, n - 1);
        first = std::max(first, 0);
    } else {
        first = scrollPos;
        last = first + height / h;
        if (n - last < 1) {
            // Pulls the view back so that it ends on the last row: 10 rows, first 5 and last 12
            // give a shortfall of 3, so rows 2 to 9 are shown. If the list is shorter than the
            // pane, first stops at 0 and last still becomes n - 1.
            const int32_t shortfall = last - n + 1;
            first = std::max(first - shortfall, 0);
            last -= shortfall;
        }
        last = std::min(last, n - 1);
    }
    // Every row outside the view is marked hidden, on both sides: a row that left the
    // view keeps no stale place where a later Draw would paint it over its neighbours.
    for (int32_t i = 0; i < n; ++i)
        if (i < first || i > last)
            Row(i)->rowBottom = kRowHidden;

    V_ListItem* selected = nullptr;
    for (int32_t i = first; i <= last; ++i) {
        V_ListItem* row = Row(i);
        // Set before DrawContents, because the row works out its rectangle from it. With first 2
        // and 13-pixel rows, row 2 ends at 13 and row 4 at 39.
        row->rowBottom = (i - first + 1) * h;
        row->DrawContents();
        if (row->IsSelected() != 0)
            selected = row;
    }
    // DrawContents alone does not invert, so the flagged row is drawn once more through Draw,
    // which erases it, draws the contents again and inverts them.
    if (selected != nullptr)
        selected->Draw(1);
    topRow = first;
    lastRow = last;
    // A bottom of 100 and a last row ending at 91 leave 99 - 91 = 8. Only a full layout renews the
    // value; Update's scrolled path reads it to find where the drawn rows end.
    if (code != kUpdateScrolled && last >= first)
        bottomGap = (localBounds.bottom - 1) - Row(last)->rowBottom;
}

void V_ListPane::Update(int32_t code, int32_t, int32_t vScrollPos)
{
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
    plat::Rect r = localBounds;
    if (code == kUpdateScrolled) {
        // The new top row lies below the last one drawn, so no drawn row stays in view. The
        // changed code sends LayoutItems down its full path, which renews bottomGap as well, and
        // skips the ValidateRect at the end.
        if (lastRow < vScrollPos)
            code = kUpdateFull;
        // Reverses the bottomGap calculation: bottom 100 and gap 8 give 91, the lower edge of the
        // last drawn row.
        r.bottom -= bottomGap + 1;
        // A last row cut off by the pane's bottom makes the gap negative: the area that
        // scrolls still ends at the pane's edge, so that the band uncovered inside the pane
        // is the one erased and drawn.
        r.bottom = std::min(r.bottom, localBounds.bottom);
        // In 64 bits and no further than the area's height: a jump over many rows neither
        // overflows nor erases outside the area.
        const int64_t dy64 = int64_t{RowHeight()} * (int64_t{topRow} - vScrollPos);
        // topRow still holds the old position, because LayoutItems runs further down. Going from 4
        // to 6 with 13-pixel rows gives -26: the contents move up and the lowest 26 pixels of the
        // area are the band to erase. A positive dy uncovers the band at the top instead.
        const auto dy = static_cast<int32_t>(std::clamp<int64_t>(dy64, -(r.bottom - r.top), r.bottom - r.top));
        if (hwnd != nullptr && dy != 0)
            plat::ScrollWindow(hwnd, 0, dy, &r, &r);
        plat::Rect band = r;
        if (dy > 0)
            band.bottom = r.top + dy;
        else
            band.top = r.bottom + dy;
        if (dy != 0)
            EraseRectangle(band);
        LayoutItems(vScrollPos, code);
        // The band is drawn now: the later paint the scroll asked for has nothing to do.
        if (hwnd != nullptr && dy != 0 && code == kUpdateScrolled)
            plat::ValidateRect(hwnd, &band);
        return;
    }
    if (code == kUpdateFull || (code >= 3 && code <= 8)) {
        EraseRectangle(localBounds);
        LayoutItems(vScrollPos, code);
    }
}

// ---- Mouse and keys --------------------------------------------------------------------------

void V_ListPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (RowCount() == 0)
        return;
    const int32_t old = selectedRow;
    SelectRowAt(x, y);
    if (selectedRow != old) {
        // SelectRowAt moved the index only; Draw stores its argument as the row's flag, so these
        // two calls bring the flags back in step.
        DrawRow(old, 0);
        DrawRow(selectedRow, 1);
    }
    if ((flags & kMouseDoubleClick) != 0)
        if (V_ListItem* row = GetSelected())
            row->Click(x, y, flags);
}

void V_ListPane::MouseUp(int32_t, int32_t, int32_t) {}

void V_ListPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    if ((flags & kMouseHeld) != 0)
        DragSelect(x, y, flags);
    SetCursorKind(kCursorArrow);
}

void V_ListPane::DragSelect(int32_t x, int32_t y, int32_t)
{
    const int32_t n = RowCount();
    if (n == 0 || x == kNoPoint)
        return;
    const int32_t old = selectedRow;
    if (PointInRect(x, y, localBounds)) {
        SelectRowAt(x, y);
    } else if (y >= localBounds.bottom) {
        if (selectedRow < n - 1) {
            (void)Scroll(0, -1);
            Focus();
            // Read after the scroll, since a layout it causes replaces lastRow; the selection then
            // follows the row at the list's lower edge.
            selectedRow = lastRow;
        }
    } else if (y < localBounds.top) {
        if (topRow != 0) {
            (void)Scroll(0, 1);
            Focus();
            selectedRow = topRow;
        }
    }
    if (selectedRow != old) {
        DrawRow(old, 0);
        DrawRow(selectedRow, 1);
    }
}

int32_t V_ListPane::KeyDown(int32_t key, int32_t flags)
{
    const int32_t n = RowCount();
    if ((flags & kMouseCtrl) == 0)
        return 0;
    // From row 2 of 5, Ctrl+Down goes to 3 and Ctrl+Shift+Down to 4. With no row selected (-1),
    // Down goes to row 0. At the end of the list, or in an empty one, neither test passes and the
    // key is reported as not taken.
    int32_t target = -1;
    if (key == plat::VK_UP && selectedRow > 0)
        target = (flags & kMouseShift) != 0 ? 0 : selectedRow - 1;
    else if (key == plat::VK_DOWN && selectedRow < n - 1)
        target = (flags & kMouseShift) != 0 ? n - 1 : selectedRow + 1;
    else
        return 0;
    // The old row is drawn unselected too: Select alone would leave it shown inverted.
    SelectAndDraw(target);
    // The row hears of the key as a click at (0, 0), with the Ctrl bit still in flags to tell it
    // from a mouse click.
    if (V_ListItem* row = GetSelected())
        row->Click(0, 0, flags);
    return 1;
}

// ---- V_ReorderListPane -----------------------------------------------------------------------

void V_ReorderListPane::DrawDragRect()
{
    SetPenMode(kPenModeMarquee);
    FrameRectangle(dragRect);
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
}

void V_ReorderListPane::HideDragFrame()
{
    if (!IsDragFrameShown())
        return;
    // Drawn before the exchange, because XOR removes the frame only at the rectangle it was drawn
    // with. Exchanging top 26 and bottom 39 then makes IsDragFrameShown false while keeping both
    // values for the way back.
    DrawDragRect();
    std::swap(dragRect.top, dragRect.bottom);
}

void V_ReorderListPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if (RowCount() == 0)
        return;
    pressPoint = plat::Point{x, y};
    const int32_t old = selectedRow;
    SelectRowAt(x, y);
    if (selectedRow != old)
        if (V_ListItem* was = Row(old); was != nullptr && was->IsSelected() != 0)
            was->Draw(0);
    V_ListItem* row = GetSelected();
    if (row == nullptr)
        return;
    row->Draw(1);
    if ((flags & kMouseDoubleClick) != 0) {
        row->Click(x, y, flags);
        return;
    }
    plat::Rect r{};
    row->GetRect(r);
    dragRect = plat::Rect{localBounds.left, r.top, localBounds.right, r.bottom};
    // Keeps the grip on the row: a press at y 30 on a row with top 26 stores 4, and DragSelect
    // subtracts it so the frame does not jump to the pointer.
    grabOffset = y - dragRect.top;
    dragging = 0;
}

void V_ReorderListPane::DragSelect(int32_t x, int32_t y, int32_t)
{
    if (RowCount() == 0 || x == kNoPoint)
        return;
    if (dragging == 0) {
        // Until the pointer leaves the press point no frame appears, so a plain click does not
        // start a drag. Once dragging is 1 this test is passed over, and returning to the point
        // does not end the drag.
        if (reorderable == 0 || (x == pressPoint.x && y == pressPoint.y))
            return;
        DrawDragRect();
        dragging = 1;
    }
    if (!PointInRect(x, y, localBounds)) {
        // The frame goes before the scroll; otherwise its pixels would move with the rows and the
        // next XOR at the old place would leave marks.
        HideDragFrame();
        if (y >= localBounds.bottom)
            (void)Scroll(0, -1);
        else if (y < localBounds.top && topRow != 0)
            (void)Scroll(0, 1);
        Focus();
        return;
    }
    if (!IsDragFrameShown()) {
        // Restores the proper order of top and bottom first, since the frame must be drawn, and
        // count as shown, from the same rectangle.
        std::swap(dragRect.top, dragRect.bottom);
        DrawDragRect();
    }
    const int32_t top = y - grabOffset;
    if (top != dragRect.top) {
        // This first call removes the frame at its old place, so it has to come before dragRect
        // changes; the second draws it at the new one.
        DrawDragRect();
        dragRect.top = top;
        dragRect.bottom = top + RowHeight();
        DrawDragRect();
    }
}

void V_ReorderListPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    if (RowCount() == 0)
        return;
    // Taken away before the row's Click and the new layout can paint underneath it.
    if (dragging != 0)
        HideDragFrame();
    if (V_ListItem* row = GetSelected())
        row->Click(x, y, flags);
    if (dragging != 0) {
        // Still the pressed row, because this class's DragSelect moves the frame and leaves the
        // selection alone.
        const int32_t from = selectedRow;
        SelectRowAt(x, y);
        if (selectedRow != from) {
            // SelectRowAt has made the drop row the selectedRow, and MoveRow puts the dragged row
            // at that very index, so the selection stays with it. Dragging row 1 onto row 3 of 5
            // gives the order 0, 2, 3, 1, 4.
            MoveRow(from, selectedRow);
            // The rows between the two places moved by one: lay the list out again so
            // that every row is drawn where it now is, not only the dragged one.
            Update(kUpdateFull, GetHScrollPos(), GetVScrollPos());
        }
    }
    dragging = 0;
}

// ---- V_EditListPane --------------------------------------------------------------------------

void V_EditListPane::Init(int32_t flags)
{
    target = nullptr;
    V_ListPane::Init(flags);
    SetupVScroll();
    SetSizeHint(8);
    SetReorderable(1);
}

void V_EditListPane::SetupVScroll() { SetBarSteps(vScrollBar); }

void V_EditListPane::SetTarget(V_Controller* controller) { target = controller; }
V_ListItem* V_EditListPane::NewItem() { return nullptr; }
void V_EditListPane::HoldAction(int32_t, int32_t, int32_t) {}

void V_EditListPane::SetItems(V_ListRows* array)
{
    // Without this test DestroyRows would destroy the array that is about to be kept.
    if (array == rows)
        return;
    DestroyRows();
    rows = array;
    // The old index means nothing in the new array; -1 keeps Select from clearing the flag of an
    // unrelated row.
    selectedRow = -1;
    if (RowCount() > 0)
        Select(0);
}

void V_EditListPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(target, rect, flag, kEditListChildId);
}

int32_t V_EditListPane::DoCommand(int32_t code, int32_t)
{
    // Both commands only notify the target; the rows do not change here, and DeleteSelectedItem is
    // a separate call.
    const auto c = static_cast<uint32_t>(code);
    if (c == FourCC("DLAY")) {
        ControllerNotify(target, nullptr, kListNotifyDelete, kListNotifyCode, 0);
        return 1;
    }
    if (c == FourCC("NLAY")) {
        ControllerNotify(target, nullptr, kListNotifyNew, kListNotifyCode, 0);
        return 1;
    }
    return 0;
}

int32_t V_EditListPane::DeleteSelectedItem()
{
    const int32_t n = RowCount();
    if (n == 0)
        return 0;
    // With rows but none selected, nothing is deleted, yet the pane is still refitted and the
    // answer is 1.
    if (V_ListItem* row = GetSelected()) {
        const int32_t gone = selectedRow;
        (void)rows->Remove(gone);
        row->Destroy();
        // After the removal the old index names the following row, so it is dropped before Select
        // looks for a row to unflag. Deleting row 2 then selects 1; deleting row 0 selects the row
        // that moved up into its place.
        selectedRow = -1;
        if (gone > 0)
            Select(gone - 1);
        else if (RowCount() > 0)
            Select(0);
    }
    FitToWindow();
    return 1;
}

void V_EditListPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    pressTick = plat::GetAppTicks();
    pressed = 1;
    V_ReorderListPane::MouseDown(x, y, flags);
}

void V_EditListPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    pressed = 0;
    V_ReorderListPane::MouseUp(x, y, flags);
}

void V_EditListPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    SetCursorKind(kCursorArrow);
    // With the default delay of 15 the first difference that passes is 16 ticks, about a quarter
    // of a second. A drag that has begun, or a hold action already run for this press, rules it
    // out.
    if ((flags & kMouseHeld) != 0 && dragging == 0 && pressed != 0 &&
        plat::GetAppTicks() - pressTick > gHoverDelayTicks) {
        HoldAction(x + 5, y, flags);
        pressed = 0;
        return;
    }
    // The list's MouseTrack calls DragSelect virtually, so a held button reaches the reorder
    // pane's frame drag from here.
    V_ListPane::MouseTrack(x, y, flags, inside);
}

void V_EditListPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_ListPane::Update(code, hScrollPos, vScrollPos);
    if (code == kUpdateScrolled)
        return;
    const plat::Rect& b = localBounds;
    SetForeColor(kColorBlack);
    FrameRectangle(plat::Rect{b.left - 1, b.top - 1, b.right + 8, b.bottom});
    // The shadow runs along the bottom and up the right side: for bounds 0, 0, 100, 91 it goes
    // from (0, 92) to (109, 92) and then up to (109, 0).
    MovePenTo(b.left, b.bottom + 1);
    DrawLineTo(b.right + 9, b.bottom + 1);
    DrawLineTo(b.right + 9, b.top);
}
