// The button control ("BUTTON"): push and default push buttons, check boxes and radio
// buttons, plain and automatic.
//
// A click is a press and a release over the button (the press takes the capture, and the
// button looks pushed only while the pointer is over it), Space down then up, or BM_CLICK.
#include "control_internal.h"

#include "plat/font.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"

#include <algorithm>

namespace plat {

namespace {

constexpr int32_t kBoxPx = 13;      // check box and radio button mark
constexpr int32_t kBoxGapPx = 5;    // between the mark and the text

// `pushed` is what is drawn, `tracking` and `spaceDown` are why. While the mouse press is held but
// the pointer is off the button, `tracking` is true and `pushed` is false.
struct ButtonState {
    int32_t check = BST_UNCHECKED;
    bool pushed = false;     // drawn pressed in
    bool tracking = false;   // a press is held on the button
    bool spaceDown = false;  // Space went down on the button
    HFONT font = nullptr;
};

ButtonState* StateOf(HWND hwnd) { return ControlState<ButtonState>(hwnd); }

// Read from the window style on each use and not cached, so a type set through BM_SETSTYLE takes
// effect at once.
uint32_t TypeOf(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsPush(uint32_t type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsRadio(uint32_t type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// No erase is requested, because Paint fills the whole client area. UpdateWindow paints right
// away, so a press shows before its message returns.
void Repaint(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, false);
    UpdateWindow(hwnd);
}

// Leaving early when nothing changes keeps mouse moves and repeated key-downs from repainting each
// time.
void SetPushed(HWND hwnd, ButtonState& s, bool pushed)
{
    if (s.pushed == pushed) return;
    s.pushed = pushed;
    Repaint(hwnd);
}

// Updates the check mark of the automatic types, then reports. The notification comes last so that
// the parent already sees the new state, and nothing uses `s` after it, since a handler may
// destroy the window. For the plain types the mark is left to the parent.
void Click(HWND hwnd, ButtonState& s)
{
    const uint32_t type = TypeOf(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Repaint(hwnd);
    } else if (type == BS_AUTORADIOBUTTON) {
        for (HWND other : GroupOf(hwnd)) {
            // The class is tested as well as the type, because the same style bits mean something
            // else in a window of another class.
            if (other == hwnd || !IsRadio(TypeOf(other))) continue;
            char cls[16] = {};
            GetClassName(other, cls, sizeof cls);
            if (std::string(cls) == kButtonClass) SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        // Clicking a radio button that is already checked leaves it checked without a repaint, but
        // BN_CLICKED is still sent.
        if (s.check != BST_CHECKED) {
            s.check = BST_CHECKED;
            Repaint(hwnd);
        }
    }
    ctl::Notify(hwnd, BN_CLICKED);
}

std::string TextOf(HWND hwnd)
{
    const int32_t n = GetWindowTextLength(hwnd);
    // One extra character makes room for the terminator that GetWindowText writes; the resize
    // drops it again.
    std::string t(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(hwnd, t.data(), n + 1);
    t.resize(static_cast<size_t>(n));
    return t;
}

void DrawMark(HDC dc, const Rect& box, uint32_t type, bool checked, bool enabled)
{
    const COLORREF ink = enabled ? ctl::kText : ctl::kGreyText;
    if (IsRadio(type)) {
        HBRUSH fill = CreateSolidBrush(ctl::kField);
        HPEN pen = CreatePen(PS_SOLID, 1, ctl::kOutline);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (checked) {
            HBRUSH dot = CreateSolidBrush(ink);
            SelectObject(dc, dot);
            SelectObject(dc, GetStockObject(NULL_PEN));
            Ellipse(dc, box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
            // The field brush goes back in before the dot's brush is deleted, as an object must
            // not be deleted while selected. The caller's brush and pen are restored below for the
            // same reason.
            SelectObject(dc, fill);
            DeleteObject(dot);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(fill);
        DeleteObject(pen);
        return;
    }
    ctl::FillSolid(dc, box, ctl::kField);
    ctl::FrameSolid(dc, box, ctl::kOutline);
    if (checked) {
        // A tick of two strokes, two pixels thick.
        HPEN pen = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ old = SelectObject(dc, pen);
        // The second pass draws the same two strokes one pixel lower, which gives the thickness.
        for (int32_t t = 0; t < 2; ++t) {
            MoveToEx(dc, box.left + 3, box.top + 6 + t, nullptr);
            LineTo(dc, box.left + 5, box.top + 8 + t);
            LineTo(dc, box.left + 10, box.top + 3 + t);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void Paint(HWND hwnd, ButtonState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    const uint32_t type = TypeOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    const bool focused = GetFocus() == hwnd;
    const std::string text = TextOf(hwnd);
    SelectObject(dc, ctl::FontOf(s.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? ctl::kText : ctl::kGreyText);
    if (IsPush(type)) {
        ctl::FillSolid(dc, c, s.pushed ? ctl::kFacePushed : ctl::kFace);
        ctl::FrameSolid(dc, c, ctl::kOutline, type == BS_DEFPUSHBUTTON ? 2 : 1);
        Rect tr = c;
        if (s.pushed) tr.OffsetBy(1, 1);
        DrawText(dc, text.c_str(), -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused) {
            Rect f = c;
            f.Inflate(-4, -4);
            ctl::DrawFocusMark(dc, f);
        }
    } else {
        ctl::FillSolid(dc, c, GetSysColor(COLOR_BTNFACE));
        const bool leftText = (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_LEFTTEXT) != 0;
        // Centres the mark vertically: a height of 21 leaves (21 - 13) / 2 = 4 above it. In a
        // control lower than the mark, the offset stays 0 and the bottom is cut off instead of the
        // top.
        const int32_t top = c.top + std::max(0, (c.Height() - kBoxPx) / 2);
        const int32_t boxLeft = leftText ? c.right - kBoxPx : c.left;
        const Rect box{boxLeft, top, boxLeft + kBoxPx, top + kBoxPx};
        DrawMark(dc, box, type, s.check == BST_CHECKED, enabled);
        Rect tr = leftText ? Rect{c.left, c.top, box.left - kBoxGapPx, c.bottom}
                           : Rect{box.right + kBoxGapPx, c.top, c.right, c.bottom};
        // DT_CALCRECT rewrites the rectangle it is given, so a copy is measured and `tr` keeps the
        // full area for drawing.
        Rect measure = tr;
        DrawText(dc, text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
        DrawText(dc, text.c_str(), -1, &tr, DT_VCENTER | DT_SINGLELINE);
        // The focus mark surrounds the text rather than the control, so without text there is
        // none. Its right edge is held within the text area when the text is too long.
        if (focused && !text.empty()) {
            const int32_t h = measure.Height();
            const int32_t ty = tr.top + std::max(0, (tr.Height() - h) / 2);
            Rect f{tr.left - 2, ty - 1, std::min(tr.right, tr.left + measure.Width() + 2), ty + h + 1};
            ctl::DrawFocusMark(dc, f);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT ButtonProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = StateOf(hwnd);
    // WM_NCCREATE is let through because it creates the state. Other messages that find no state
    // get default handling, so the cases below can use `s` unchecked.
    if (s == nullptr && message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        SetControlState(hwnd, new ButtonState);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        FreeControlState(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, which avoids a flash of background before Paint covers
        // everything.
        return 1;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        Repaint(hwnd);
        return r;
    }
    case WM_ENABLE:
    case WM_SETFOCUS:
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus cancels a Space press, so the later key-up does not click. A held mouse
        // press goes on and keeps its look.
        s->spaceDown = false;
        if (!s->tracking) SetPushed(hwnd, *s, false);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: {
        const uint32_t type = TypeOf(hwnd);
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    }
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click and is handled as an ordinary
    // press, so both clicks count.
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // SetFocus sends messages whose handlers may destroy the button, and its state goes with
        // it, so the window is checked before `s` is used again.
        if (!IsWindow(hwnd)) return 0;
        s->tracking = true;
        SetCapture(hwnd);
        SetPushed(hwnd, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        // The capture also delivers moves outside the button, so the pushed look follows the
        // pointer out and back in.
        if (s->tracking) {
            Rect c{};
            GetClientRect(hwnd, &c);
            SetPushed(hwnd, *s, c.Contains({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            Rect c{};
            GetClientRect(hwnd, &c);
            const bool inside = c.Contains({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            // Cleared before ReleaseCapture, so that the WM_CAPTURECHANGED it causes finds no
            // press to cancel. Click comes last because its notification may end the window.
            s->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            SetPushed(hwnd, *s, false);
            if (inside) Click(hwnd, *s);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture was taken away during a press: the button comes up and no click is reported.
        if (s->tracking) {
            s->tracking = false;
            SetPushed(hwnd, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !s->tracking) {
            s->spaceDown = true;
            SetPushed(hwnd, *s, true);
        }
        return 0;
    case WM_KEYUP:
        // A Space pressed elsewhere and released here does not click, because `spaceDown` is set
        // by this button's own key-down.
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            SetPushed(hwnd, *s, false);
            Click(hwnd, *s);
        }
        return 0;
    case WM_CHAR:
        return 0;  // Space's character is not a click of its own
    case BM_CLICK:
        Click(hwnd, *s);
        return 0;
    case BM_GETCHECK:
        return s->check;
    case BM_SETCHECK: {
        // Values other than BST_CHECKED count as unchecked. Setting the mark sends no
        // notification, so a parent may do it while handling BN_CLICKED.
        const int32_t v = static_cast<int32_t>(wParam) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        if (v != s->check) {
            s->check = v;
            Repaint(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        return s->check | (s->pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
        SetPushed(hwnd, *s, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        const auto style = static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE));
        // Replaces the type bits alone; the remaining style bits, such as BS_LEFTTEXT, are kept.
        SetWindowLongPtr(hwnd, GWL_STYLE,
                         static_cast<intptr_t>((style & ~BS_TYPEMASK) | (static_cast<uint32_t>(wParam) & BS_TYPEMASK)));
        if (lParam != 0) Repaint(hwnd);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterButtonClass()
{
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, so ButtonProc has to handle that message
    // as a press.
    RegisterControlClass(kButtonClass, ButtonProc, CS_DBLCLKS);
}

}  // namespace plat
