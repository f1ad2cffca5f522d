// The static control ("STATIC"): a text (SS_LEFT wrapping at spaces, SS_CENTER centred)
// or an icon (SS_ICON), on the dialog face colour. It takes no input of its own.
#include "control_internal.h"

#include "plat/font.h"
#include "plat/icons.h"
#include "plat/window.h"

#include <string>

namespace plat {

namespace {

// Gives a static control a record with its font and icon, created at WM_NCCREATE and released at
// WM_NCDESTROY. StaticProc stores changes in that record or, for text, through DefWindowProc, and
// marks the window for repainting; Paint reads record, style and text afresh at the next WM_PAINT.
// RegisterStaticClass ties the procedure to the class name and has to run before such a control
// can be created.
struct StaticState {
    HFONT font = nullptr;
    void* icon = nullptr;  // HICON of plat/icons.h
};

StaticState* StateOf(HWND hwnd) { return ControlState<StaticState>(hwnd); }

void Paint(HWND hwnd, StaticState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    Rect c{};
    GetClientRect(hwnd, &c);
    const auto style = static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE));
    ctl::FillSolid(dc, c, GetSysColor(COLOR_BTNFACE));
    if ((style & SS_TYPEMASK) == SS_ICON) {
        if (s.icon != nullptr) DrawIcon(dc, 0, 0, s.icon);
    } else {
        const int32_t n = GetWindowTextLength(hwnd);
        // One byte more than the text, for the terminator: a text of 5 gives a 6-byte buffer, and
        // GetWindowText is told 6 because its count includes the terminator.
        std::string text(static_cast<size_t>(n) + 1, '\0');
        GetWindowText(hwnd, text.data(), n + 1);
        SelectObject(dc, ctl::FontOf(s.font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, IsWindowEnabled(hwnd) ? ctl::kText : ctl::kGreyText);
        uint32_t format = DT_WORDBREAK;
        if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        DrawText(dc, text.c_str(), n, &c, format);
    }
    EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    StaticState* s = StateOf(hwnd);
    // Messages can arrive with no record, as when CreateWindowEx sends WM_GETMINMAXINFO to a
    // captioned top-level window before WM_NCCREATE.
    if (s == nullptr && message != WM_NCCREATE) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        SetControlState(hwnd, new StaticState);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        FreeControlState(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing is done, as Paint fills the whole client area itself.
        return 1;
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, false);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) InvalidateRect(hwnd, nullptr, false);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case STM_SETICON: {
        void* old = s->icon;
        // The replaced icon goes back to the sender and is not freed here.
        s->icon = reinterpret_cast<void*>(wParam);
        InvalidateRect(hwnd, nullptr, false);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->icon);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void RegisterStaticClass()
{
    RegisterControlClass(kStaticClass, StaticProc);
}

}  // namespace plat
