// The drop-down list control ("COMBOBOX" with CBS_DROPDOWNLIST) and its open list, a
// top-level pop-up of the class "ComboLBox" that may reach past the edges of the window
// holding the control.
//
// States: closed -> open (the list window exists, the control holds the capture and the
// highlight `hot` follows the pointer and the arrow keys) -> closed, by a choice (the
// highlighted entry becomes the selection) or a cancel (the selection stays). While open
// every pointer event reaches the control through the capture and is tested against the
// list's screen rectangle; a press on the list's scroll bar is handed to the list, whose
// bar then runs the press as any window's bar does.
#include "control_internal.h"
#include "scrollbar_internal.h"

#include "plat/font.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

namespace {

constexpr const char* kListClass = "ComboLBox";
constexpr int32_t kMaxVisibleItems = 12;
constexpr int32_t kTextInsetPx = 3;

// One per control, made in WM_NCCREATE and freed in WM_NCDESTROY. `sel` is the chosen entry and
// `hot` the highlight of the open list; both index `items` or are CB_ERR. `top` and `visible`
// describe the open list's view and are set anew at each opening.
struct ComboState {
    std::vector<std::string> items;
    int32_t sel = CB_ERR;
    HFONT font = nullptr;
    HWND list = nullptr;  // the open list, or null when closed
    int32_t hot = CB_ERR;
    int32_t top = 0;      // first entry shown in the list
    int32_t visible = 0;  // entries the list shows
    bool closing = false;  // Close is running: the capture loss it causes is expected
};

ComboState* StateOf(HWND hwnd) { return ControlState<ComboState>(hwnd); }
int32_t Count(const ComboState& s) { return static_cast<int32_t>(s.items.size()); }

// The height of one list row: the font's height plus 2 pixels. ListRect, EntryAt and PaintList all
// use it, so that the list's size, the hit test and the drawn rows agree. The result depends on
// the font set by WM_SETFONT.
int32_t ItemHeight(HWND hwnd, const ComboState& s)
{
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return 15;
    SelectObject(dc, ctl::FontOf(s.font));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight + 2;
}

// Where the list goes on the screen: below the control, or above it when there is more
// room there; as many entries as fit, at most kMaxVisibleItems. Sets s.visible.
Rect ListRect(HWND hwnd, ComboState& s)
{
    Rect c{};
    GetWindowRect(hwnd, &c);
    const int32_t itemH = ItemHeight(hwnd, s);
    const int32_t screenH = GetSystemMetrics(SM_CYSCREEN);
    const int32_t below = screenH - c.bottom;
    const int32_t above = c.top;
    // The 2 pixels are the list's top and bottom border. With 20 entries of 15 pixels the list
    // wants 12 * 15 + 2 = 182; if only 100 are left below and 476 above, it goes up. When neither
    // side is large enough, the larger one wins, and below wins a tie.
    const bool goUp = below < std::min(Count(s), kMaxVisibleItems) * itemH + 2 && above > below;
    // Room for at least one row is assumed, so the division below gives 1 or more even at the very
    // edge of the screen.
    const int32_t room = std::max(itemH + 2, goUp ? above : below);
    // An empty list still shows one blank row. With 100 pixels of room and 15-pixel rows, (100 -
    // 2) / 15 allows 6 entries.
    s.visible = std::clamp(std::min(Count(s), kMaxVisibleItems), 1, std::max(1, (room - 2) / itemH));
    const int32_t h = s.visible * itemH + 2;
    return goUp ? Rect{c.left, c.top - h, c.right, c.top} : Rect{c.left, c.bottom, c.right, c.bottom + h};
}

void KeepHotInView(ComboState& s)
{
    // With no highlight the view stays where it is.
    if (s.hot < 0) return;
    if (s.hot < s.top) s.top = s.hot;
    // Scrolls just far enough to make the highlight the last row: with 12 rows shown, `top` 0 and
    // `hot` 15, `top` becomes 4 and the list shows 4 to 15.
    if (s.hot >= s.top + s.visible) s.top = s.hot - s.visible + 1;
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - s.visible));
}

void RepaintList(ComboState& s)
{
    if (s.list == nullptr) return;
    // Entries may have gone while the list is open: the view stays within them.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - s.visible));
    ctl::SyncListScrollBar(s.list, s.top, s.visible, Count(s));
    // Adding or removing the bar lays the list window out again, and the messages this sends may
    // close the list, so it is tested once more.
    if (s.list == nullptr) return;
    InvalidateRect(s.list, nullptr, false);
    UpdateWindow(s.list);
}

void Repaint(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, false);
    UpdateWindow(hwnd);
}

// The list entry under a screen point, CB_ERR when the point is outside the list's rows
// (on its border or its scroll bar).
int32_t EntryAt(HWND hwnd, const ComboState& s, Point screen)
{
    if (s.list == nullptr) return CB_ERR;
    Rect lr{};
    // The client rectangle leaves out the border and the scroll bar, so points on them count as
    // outside. It is moved to screen coordinates to match the point.
    GetClientRect(s.list, &lr);
    Point origin{0, 0};
    ClientToScreen(s.list, &origin);
    lr.OffsetBy(origin.x, origin.y);
    if (!lr.Contains(screen)) return CB_ERR;
    const int32_t i = s.top + (screen.y - lr.top) / ItemHeight(hwnd, s);
    // A blank row below the last entry is no entry either.
    return i < Count(s) ? i : CB_ERR;
}

Point ScreenPointOf(HWND hwnd, LPARAM lParam)
{
    // Under capture the pointer may be left of or above the control; these macros keep the sign,
    // so negative coordinates come out right.
    Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    return p;
}

void Open(HWND hwnd, ComboState& s)
{
    if (s.list != nullptr) return;
    // The owner hears of the opening first and may fill the list in its handler, so the size is
    // worked out only afterwards. The handler may also destroy the control or open the list
    // itself, hence the test that follows.
    ctl::Notify(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd) || s.list != nullptr) return;
    const Rect r = ListRect(hwnd, s);
    // The highlight starts on the selection. With nothing selected it is CB_ERR, -1, and the first
    // Down key brings it to entry 0.
    s.hot = s.sel;
    s.top = 0;
    KeepHotInView(s);
    // The control is passed twice: as the owner, so that the list goes when the control's window
    // does, and as the create parameter, from which ListProc finds the control again.
    HWND list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kListClass, "", WS_POPUP | WS_BORDER, r.left,
                               r.top, r.Width(), r.Height(), hwnd, nullptr, nullptr, hwnd);
    if (list == nullptr) return;
    s.list = list;
    ctl::SyncListScrollBar(list, s.top, s.visible, Count(s));
    // Shown without being activated, so the keyboard focus and with it the arrow keys stay with
    // the control.
    ShowWindow(list, SW_SHOWNA);
    UpdateWindow(list);
    // The capture is taken once `list` is set and the list is on the screen; from here on, losing
    // it closes the list.
    SetCapture(hwnd);
    Repaint(hwnd);
}

// Closes the list, then tells the owner: CBN_SELCHANGE if the choice changed the selection,
// CBN_SELENDOK or CBN_SELENDCANCEL, and CBN_CLOSEUP last. Calling it while the list is closed or
// closing does nothing.
void Close(HWND hwnd, ComboState& s, bool choose)
{
    if (s.list == nullptr || s.closing) return;
    s.closing = true;
    HWND list = s.list;
    // Cleared before the window is destroyed, so that WM_DESTROY in ListProc finds the list no
    // longer current and leaves the capture to the code below.
    s.list = nullptr;
    DestroyWindow(list);
    // Releasing the capture sends WM_CAPTURECHANGED to this same control; with `list` null and
    // `closing` set, that does not start a second close.
    if (GetCapture() == hwnd) ReleaseCapture();
    s.closing = false;
    if (!IsWindow(hwnd)) return;
    Repaint(hwnd);
    if (choose) {
        if (s.hot != CB_ERR && s.hot != s.sel) {
            // The selection is stored before the notice goes out, so a handler that asks for
            // CB_GETCURSEL gets the new entry.
            s.sel = s.hot;
            Repaint(hwnd);
            ctl::Notify(hwnd, CBN_SELCHANGE);
            // A handler may destroy the control, and its state goes with it, so nothing may touch
            // either after a notice without this test.
            if (!IsWindow(hwnd)) return;
        }
        ctl::Notify(hwnd, CBN_SELENDOK);
    } else {
        ctl::Notify(hwnd, CBN_SELENDCANCEL);
    }
    if (IsWindow(hwnd)) ctl::Notify(hwnd, CBN_CLOSEUP);
}

// Moves the selection itself, as there is no highlight while the list is closed. From no
// selection, Up (-2) and Down (0) both land on entry 0. At either end the clamped entry equals the
// selection, and no notice is sent.
void StepClosed(HWND hwnd, ComboState& s, int32_t to)
{
    if (Count(s) == 0) return;
    to = std::clamp(to, 0, Count(s) - 1);
    if (to == s.sel) return;
    s.sel = to;
    Repaint(hwnd);
    ctl::Notify(hwnd, CBN_SELCHANGE);
}

// Moves only the highlight: the selection and the owner learn of it when Close is called with
// `choose` set. Steps past an end stop at the first or last entry.
void StepOpen(ComboState& s, int32_t to)
{
    if (Count(s) == 0) return;
    s.hot = std::clamp(to, 0, Count(s) - 1);
    KeepHotInView(s);
    RepaintList(s);
}

void DrawArrow(HDC dc, const Rect& box, COLORREF ink)
{
    // A down-pointing triangle, 7 pixels wide, centred.
    const int32_t cx = box.left + box.Width() / 2;
    const int32_t cy = box.top + box.Height() / 2 - 2;
    for (int32_t row = 0; row < 4; ++row) {
        // Each row loses one pixel on both sides: 7, 5, 3 and 1 pixels wide.
        const Rect line{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1};
        ctl::FillSolid(dc, line, ink);
    }
}

void PaintControl(HWND hwnd, ComboState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    const bool enabled = IsWindowEnabled(hwnd);
    ctl::FillSolid(dc, c, enabled ? ctl::kField : ctl::kFace);
    ctl::FrameSolid(dc, c, ctl::kOutline);
    const int32_t arrowW = metrics::kScrollBar;
    // The arrow box lies inside the one-pixel frame; the line drawn to its left separates it from
    // the text field.
    Rect arrow{c.right - 1 - arrowW, c.top + 1, c.right - 1, c.bottom - 1};
    ctl::FillSolid(dc, arrow, s.list != nullptr ? ctl::kFacePushed : ctl::kFace);
    ctl::FillSolid(dc, {arrow.left - 1, arrow.top, arrow.left, arrow.bottom}, ctl::kOutline);
    DrawArrow(dc, arrow, enabled ? ctl::kText : ctl::kGreyText);
    Rect field{c.left + 1, c.top + 1, arrow.left - 1, c.bottom - 1};
    // While the list is open the highlight belongs to its rows, so the field is drawn plain even
    // though the control has the focus.
    const bool focused = GetFocus() == hwnd && s.list == nullptr;
    if (focused) {
        Rect hi = field;
        hi.Inflate(-1, -1);
        ctl::FillSolid(dc, hi, ctl::kHighlight);
    }
    if (s.sel >= 0 && s.sel < Count(s)) {
        SelectObject(dc, ctl::FontOf(s.font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, !enabled ? ctl::kGreyText : focused ? ctl::kHighlightText : ctl::kText);
        Rect tr{field.left + kTextInsetPx - 1, field.top, field.right, field.bottom};
        DrawText(dc, s.items[static_cast<size_t>(s.sel)].c_str(), -1, &tr,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

void PaintList(HWND list, HWND combo)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(list, &ps);
    Rect c{};
    GetClientRect(list, &c);
    ctl::FillSolid(dc, c, ctl::kField);
    // The list can be asked to paint when the control is already gone; then only the empty
    // background is drawn.
    ComboState* s = IsWindow(combo) ? StateOf(combo) : nullptr;
    if (s != nullptr) {
        const int32_t itemH = ItemHeight(combo, *s);
        SelectObject(dc, ctl::FontOf(s->font));
        SetBkMode(dc, TRANSPARENT);
        // Both limits are needed: `visible` may exceed the entries left when the list is empty or
        // entries were deleted while it was open.
        for (int32_t row = 0; row < s->visible && s->top + row < Count(*s); ++row) {
            const int32_t i = s->top + row;
            const Rect r{c.left, c.top + row * itemH, c.right, c.top + (row + 1) * itemH};
            if (i == s->hot) ctl::FillSolid(dc, r, ctl::kHighlight);
            SetTextColor(dc, i == s->hot ? ctl::kHighlightText : ctl::kText);
            Rect tr{r.left + kTextInsetPx, r.top, r.right, r.bottom};
            DrawText(dc, s->items[static_cast<size_t>(i)].c_str(), -1, &tr,
                     DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    EndPaint(list, &ps);
}

LRESULT ListProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        // Keeps the control's handle with the list from the start, where the cases below read it
        // back from slot 0.
        TakeCreateParam(hwnd, lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_MOUSEACTIVATE:
        // A click on the list must not activate it: the control would lose the focus, and
        // WM_KILLFOCUS closes the list.
        return MA_NOACTIVATE;
    case WM_DESTROY: {
        // Destroyed from outside (its owner went first): the control is closed.
        HWND combo = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, 0));
        ComboState* s = IsWindow(combo) ? StateOf(combo) : nullptr;
        // True only when the list goes without Close or the control's own WM_DESTROY, as both
        // clear `list` first. It is cleared here before the capture is released, so the
        // WM_CAPTURECHANGED that follows finds nothing to close.
        if (s != nullptr && s->list == hwnd) {
            s->list = nullptr;
            if (GetCapture() == combo) ReleaseCapture();
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintList(hwnd, reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, 0)));
        return 0;
    case WM_VSCROLL: {
        HWND combo = reinterpret_cast<HWND>(GetWindowLongPtr(hwnd, 0));
        ComboState* s = IsWindow(combo) ? StateOf(combo) : nullptr;
        if (s != nullptr && s->list == hwnd) {
            // The bar moves only the view; the highlight keeps its entry and may scroll out of
            // sight.
            s->top = ctl::ListTopAfterScroll(hwnd, wParam, s->top, s->visible, Count(*s));
            RepaintList(*s);
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int32_t InsertAt(ComboState& s, int32_t index, const char* text)
{
    if (text == nullptr) text = "";
    // An index out of range, such as the -1 of CB_ADDSTRING, appends.
    if (index < 0 || index > Count(s)) index = Count(s);
    s.items.insert(s.items.begin() + index, text);
    // Keeps the selection on the same text: with entry 2 selected, an insertion at 2 or before
    // makes it 3.
    if (s.sel >= index) ++s.sel;
    return index;
}

LRESULT ComboProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    ComboState* s = StateOf(hwnd);
    if (s == nullptr && message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        SetControlState(hwnd, new ComboState);
        // The scroll bar belongs to the open list, not to the closed control.
        const auto style = static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE));
        // The style is removed before the default handling sees it, so the control gets no bar of
        // its own; SyncListScrollBar gives the list one when it needs it.
        if (style & WS_VSCROLL) SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<intptr_t>(style & ~WS_VSCROLL));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY:
        if (s->list != nullptr) {
            HWND list = s->list;
            // Cleared first, as in Close, so that the list's WM_DESTROY does not act on a control
            // that is itself being destroyed.
            s->list = nullptr;
            DestroyWindow(list);
        }
        return 0;
    case WM_NCDESTROY:
        // The state is freed here and not in WM_DESTROY, because messages can still reach the
        // control between the two.
        FreeControlState(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintControl(hwnd, *s);
        return 0;
    case WM_ENABLE:
        // A disabled control cannot keep an open list, so disabling it cancels.
        if (wParam == 0) Close(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
        Repaint(hwnd);
        ctl::Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Close sends notices, and a handler may destroy the control, so the window is tested
        // before the repaint.
        Close(hwnd, *s, false);
        if (!IsWindow(hwnd)) return 0;
        Repaint(hwnd);
        ctl::Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        // While the list is open, Return and Escape are claimed for it; otherwise the dialog would
        // take them as its default button and Cancel. With the list closed they are left to the
        // dialog.
        if (s->list != nullptr && (wParam == VK_RETURN || wParam == VK_ESCAPE))
            return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (s->list == nullptr) {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // Taking the focus runs other windows' handlers, which may destroy the control or move
            // the focus elsewhere; the list opens only if the control still has it.
            if (IsWindow(hwnd) && GetFocus() == hwnd) Open(hwnd, *s);
            return 0;
        }
        const Point p = ScreenPointOf(hwnd, lParam);
        // Both the hit test and the non-client press take screen coordinates, hence the converted
        // point.
        if (SendMessage(s->list, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTVSCROLL) {
            // The capture brought the press here; the list's bar takes it as its own.
            SendMessage(s->list, message == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN : WM_NCLBUTTONDBLCLK, HTVSCROLL,
                        MAKELPARAM(p.x, p.y));
            return 0;
        }
        const int32_t at = EntryAt(hwnd, *s, p);
        Rect self{};
        GetWindowRect(hwnd, &self);
        // A press on an entry only highlights it, and the release chooses it, so the user can
        // still drag to another. A press on the control or outside both windows cancels; one on
        // the list's border does nothing.
        if (at != CB_ERR) StepOpen(*s, at);
        else if (self.Contains(p)) Close(hwnd, *s, false);
        else {
            Rect lr{};
            GetWindowRect(s->list, &lr);
            if (!lr.Contains(p)) Close(hwnd, *s, false);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->list != nullptr) {
            const Point p = ScreenPointOf(hwnd, lParam);
            const int32_t at = EntryAt(hwnd, *s, p);
            // An unchanged entry is skipped, which saves a repaint for each small movement within
            // a row.
            if (at != CB_ERR && at != s->hot) {
                StepOpen(*s, at);
            } else if (at == CB_ERR && (wParam & MK_LBUTTON)) {
                // Dragging past an end of the list scrolls it.
                Rect lr{};
                GetWindowRect(s->list, &lr);
                if (p.x >= lr.left && p.x < lr.right) {
                    // One entry further for each move message below the list: with `top` 0, 12
                    // rows and `hot` 5, the highlight goes to max(5, 11) + 1 = 12 and `top` to 1.
                    if (p.y >= lr.bottom) StepOpen(*s, std::max(s->hot, s->top + s->visible - 1) + 1);
                    else if (p.y < lr.top) StepOpen(*s, std::min(s->hot < 0 ? s->top : s->hot, s->top) - 1);
                }
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->list != nullptr) {
            const int32_t at = EntryAt(hwnd, *s, ScreenPointOf(hwnd, lParam));
            // A release off the rows leaves the list open. That includes the release of the very
            // click that opened it, so the list stays for a second click.
            if (at != CB_ERR) {
                s->hot = at;
                Close(hwnd, *s, true);
            }
        }
        return 0;
    case WM_MOUSEWHEEL:
        if (s->list != nullptr) {
            // A notch is 120, positive when turned away from the user: -240 gives -2 and moves the
            // view two entries down. A turn smaller than 120 divides to 0 and moves nothing. The
            // highlight is not moved.
            const auto notches = static_cast<int16_t>(HIWORD(wParam)) / 120;
            s->top = std::clamp(s->top - notches, 0, std::max(0, Count(*s) - s->visible));
            RepaintList(*s);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // Another window took the capture, so pointer events would no longer arrive here: the list
        // is cancelled.
        if (s->list != nullptr && !s->closing) Close(hwnd, *s, false);
        return 0;
    case WM_KEYDOWN: {
        const auto vk = static_cast<int32_t>(wParam);
        if (s->list != nullptr) {
            switch (vk) {
            case VK_UP: StepOpen(*s, s->hot - 1); break;
            case VK_DOWN: StepOpen(*s, s->hot + 1); break;
            case VK_HOME: StepOpen(*s, 0); break;
            case VK_END: StepOpen(*s, Count(*s) - 1); break;
            // A page is the number of rows shown; StepOpen stops it at the first entry, and
            // likewise at the last for Page Down.
            case VK_PRIOR: StepOpen(*s, s->hot - s->visible); break;
            case VK_NEXT: StepOpen(*s, s->hot + s->visible); break;
            case VK_RETURN:
            case VK_F4: Close(hwnd, *s, true); break;
            case VK_ESCAPE: Close(hwnd, *s, false); break;
            default: break;
            }
            return 0;
        }
        switch (vk) {
        case VK_UP:
        // With the list closed each key step is a finished choice and is announced at once, unlike
        // the steps in the open list.
        case VK_LEFT: StepClosed(hwnd, *s, s->sel - 1); break;
        case VK_DOWN:
        case VK_RIGHT: StepClosed(hwnd, *s, s->sel + 1); break;
        case VK_HOME: StepClosed(hwnd, *s, 0); break;
        case VK_END: StepClosed(hwnd, *s, Count(*s) - 1); break;
        case VK_F4: Open(hwnd, *s); break;
        default: break;
        }
        return 0;
    }
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            // Alt with Up or Down toggles the list, and closing it this way keeps the highlighted
            // entry, as F4 does.
            if (s->list != nullptr) Close(hwnd, *s, true);
            else Open(hwnd, *s);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case CB_ADDSTRING: {
        const int32_t i = InsertAt(*s, -1, reinterpret_cast<const char*>(lParam));
        // An appended entry changes neither the selection nor its text, so only the list is
        // redrawn, and only if it is open.
        RepaintList(*s);
        return i;
    }
    case CB_INSERTSTRING: {
        const int32_t i = InsertAt(*s, static_cast<int32_t>(static_cast<intptr_t>(wParam)),
                                   reinterpret_cast<const char*>(lParam));
        Repaint(hwnd);
        RepaintList(*s);
        return i;
    }
    case CB_DELETESTRING: {
        const auto i = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        if (i < 0 || i >= Count(*s)) return CB_ERR;
        s->items.erase(s->items.begin() + i);
        // Deleting the selected entry leaves no selection; deleting one before it shifts the index
        // so that the same text stays selected: with 2 deleted, 5 becomes 4.
        if (s->sel == i) s->sel = CB_ERR;
        else if (s->sel > i) --s->sel;
        // When the last entry goes, this gives -1, which is CB_ERR: no highlight.
        if (s->hot >= Count(*s)) s->hot = Count(*s) - 1;
        Repaint(hwnd);
        RepaintList(*s);
        return Count(*s);
    }
    case CB_RESETCONTENT:
        s->items.clear();
        s->sel = s->hot = CB_ERR;
        s->top = 0;
        Repaint(hwnd);
        RepaintList(*s);
        return 0;
    case CB_GETCOUNT:
        return Count(*s);
    case CB_GETCURSEL:
        return s->sel;
    case CB_SETCURSEL: {
        const auto i = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        // An index out of range, -1 included, clears the selection. No CBN_SELCHANGE is sent for a
        // change the program makes itself.
        s->sel = (i >= 0 && i < Count(*s)) ? i : CB_ERR;
        if (s->list != nullptr) {
            // An open list follows the new selection, so that closing it with Return does not
            // bring back the old highlight.
            s->hot = s->sel;
            KeepHotInView(*s);
            RepaintList(*s);
        }
        Repaint(hwnd);
        return s->sel;
    }
    case CB_GETLBTEXTLEN: {
        const auto i = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        if (i < 0 || i >= Count(*s)) return CB_ERR;
        return static_cast<LRESULT>(s->items[static_cast<size_t>(i)].size());
    }
    case CB_GETLBTEXT: {
        const auto i = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        auto* out = reinterpret_cast<char*>(lParam);
        if (i < 0 || i >= Count(*s) || out == nullptr) return CB_ERR;
        const std::string& t = s->items[static_cast<size_t>(i)];
        // The terminating zero is copied too, so the buffer must hold the length given by
        // CB_GETLBTEXTLEN plus one; its size is not known here.
        std::memcpy(out, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case CB_SHOWDROPDOWN:
        if (wParam != 0) Open(hwnd, *s);
        else Close(hwnd, *s, false);
        return 1;
    case CB_GETDROPPEDSTATE:
        return s->list != nullptr ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* out = reinterpret_cast<Rect*>(lParam);
        if (out == nullptr) return 0;
        if (s->list != nullptr) GetWindowRect(s->list, out);
        else *out = ListRect(hwnd, *s);
        return 1;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// ---- Lists' scroll bars (here and in the file dialogs) ---------------------------------

void ctl::SyncListScrollBar(HWND list, int32_t top, int32_t shown, int32_t rows)
{
    if (!IsWindow(list)) return;
    const auto style = static_cast<uint32_t>(GetWindowLongPtr(list, GWL_STYLE));
    const bool want = rows > shown;
    // The style and the layout are touched only when the need for a bar changes, not at each
    // scroll step.
    if (want != ((style & WS_VSCROLL) != 0)) {
        SetWindowLongPtr(list, GWL_STYLE, static_cast<intptr_t>(want ? style | WS_VSCROLL : style & ~WS_VSCROLL));
        // The client area narrows or widens: lay the window out and draw it afresh.
        SetWindowPos(list, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (!IsWindow(list)) return;
    }
    if (!want) return;
    // The range is written straight into the bar's state, and the old values are kept to see
    // whether a redraw is needed.
    ScrollBarState* s = ScrollState(list, SB_VERT);
    if (s == nullptr) return;
    const ScrollBarState before = *s;
    s->min = 0;
    // The range holds the possible values of `top`, not the rows: 20 rows with 12 shown give 0 to
    // 8, and at 8 the last row is in view.
    s->max = rows - shown;
    s->page = shown;
    s->pos = std::clamp(top, s->min, s->max);
    if (s->max != before.max || s->min != before.min || s->page != before.page || s->pos != before.pos)
        RedrawScrollBar(list, SB_VERT);
}

int32_t ctl::ListTopAfterScroll(HWND list, WPARAM wParam, int32_t top, int32_t shown, int32_t rows)
{
    // Codes not handled below, such as the end of a scroll, leave `top` as it is, and so does a
    // failed GetScrollInfo.
    int32_t to = top;
    switch (static_cast<int32_t>(LOWORD(wParam))) {
    case SB_LINEUP: to = top - 1; break;
    case SB_LINEDOWN: to = top + 1; break;
    case SB_PAGEUP: to = top - shown; break;
    case SB_PAGEDOWN: to = top + shown; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // In full from the bar: the message carries only 16 bits of it.
        SCROLLINFO info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(list, SB_VERT, &info)) to = info.nTrackPos;
        break;
    }
    case SB_TOP: to = 0; break;
    // Too far on purpose: the clamp at the end brings it back to the last full view.
    case SB_BOTTOM: to = rows; break;
    default: break;
    }
    // With 20 rows, 12 shown and `top` 5, a page down asks for 17 and gets 8. If all rows fit, the
    // result is 0.
    return std::clamp(to, 0, std::max(0, rows - shown));
}

void RegisterComboClass()
{
    // CS_DBLCLKS makes the second press of a quick pair arrive as WM_LBUTTONDBLCLK, which
    // ComboProc treats like a first press.
    RegisterControlClass(kComboBoxClass, ComboProc, CS_DBLCLKS);
    RegisterControlClass(kListClass, ListProc, CS_SAVEBITS);
}

}  // namespace plat
