// Default processing of window messages (DefWindowProc).
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/window.h"

#include "menu_internal.h"
#include "scrollbar_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Supplies the standard reaction to messages that a window procedure passes on. Several cases turn
// one message into others: SC_CLOSE becomes WM_CLOSE, which destroys the window, and
// WM_WINDOWPOSCHANGED becomes WM_SIZE and WM_MOVE, so a procedure that keeps the first to itself
// gets no followers from here. Non-client, menu and scroll bar work goes to helpers, while text,
// caption state and focus are handled in the switch itself.
void EraseWithClassBrush(WindowRec* w, HDC dc)
{
    const HBRUSH brush = w->cls ? w->cls->info.hbrBackground : nullptr;
    if (brush == nullptr || dc == nullptr) return;
    const Rect r{0, 0, w->client.Width(), w->client.Height()};
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // Small values are a system colour index plus one, as classes give them.
    if (value > 64) {
        FillRect(dc, &r, brush);
        return;
    }
    // A class brush value of 6 means colour index 5. This brush exists for one fill only and is
    // deleted; a real class brush, used above, is kept.
    HBRUSH solid = CreateSolidBrush(GetSysColor(static_cast<int>(value) - 1));
    FillRect(dc, &r, solid);
    DeleteObject(solid);
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // A procedure may destroy its window and still pass the message on; the record is then not
    // looked into.
    if (!IsLive(hwnd)) return 0;
    WindowRec* w = hwnd;
    switch (message) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs && cs->lpszName) w->text = cs->lpszName;
        return 1;
    }
    case WM_NCHITTEST:
        return NonClientHitTest(w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCACTIVATE:
        // ActivateWindowInternal has set the same flag before sending, so a procedure that handles
        // this message itself skips only the redraw.
        w->ncActive = wParam != 0;
        DrawNonClient(w);
        return 1;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {
            // The focus goes back where it was when the window was last active.
            WindowRec* f = g_wm.focus;
            if (f != w && !IsChild(w, f)) {
                WindowRec* back = w->lastFocus;
                // The remembered window may have been destroyed, hidden or moved to another
                // parent, and then w takes the focus. During an activation w is already
                // g_wm.active, so SetFocus does not activate it again.
                SetFocus(IsLive(back) && IsChild(w, back) && IsWindowVisible(back) ? back : w);
            }
        }
        return 0;
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && IsLive(w->parent)) {
            // The question climbs to the parent first, and a nonzero answer from there wins over
            // the default.
            const LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r != 0) return r;
        }
        return MA_ACTIVATE;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        DrawNonClient(w);
        return 1;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (buf == nullptr || wParam == 0) return 0;
        // wParam counts the terminator: with "Hello" and wParam 4, three characters and a zero are
        // written and 3 is returned. The test for 0 above keeps the subtraction from wrapping.
        const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_QUERYENDSESSION:
        return 1;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command; for SC_SIZE they name the border.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(w, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(w, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(w, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(w, SW_RESTORE);
            break;
        case SC_KEYMENU:
            MenuBarKeyboard(GetAncestor(w, GA_ROOT), static_cast<int32_t>(lParam));
            break;
        case SC_MOVE:
        case SC_SIZE: {
            // Border digit 1 gives HTLEFT and digit 8 gives HTLEFT + 7, following the order of the
            // hit codes.
            const int32_t hit = (wParam & 0xFFF0) == SC_MOVE
                                    ? HTCAPTION
                                    : static_cast<int32_t>(wParam & 0x000F) + HTLEFT - 1;
            NcTrackStart(w, hit, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        }
        default:
            break;
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp == nullptr) return 0;
        if ((wp->flags & SWP_NOSIZE) == 0) {
            // Minimised is tested first, so it wins when both style bits are set.
            const uint32_t state = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                                   : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                              : SIZE_RESTORED;
            SendMessage(w, WM_SIZE, state, MAKELPARAM(w->client.Width(), w->client.Height()));
        }
        // The WM_SIZE handler may have destroyed w. The position sent is that of the client area:
        // rect.left 100 with client.left 4 gives 104.
        if (IsLive(w) && (wp->flags & SWP_NOMOVE) == 0)
            SendMessage(w, WM_MOVE, 0,
                        MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        return 0;
    }
    case WM_ERASEBKGND:
        EraseWithClassBrush(w, reinterpret_cast<HDC>(wParam));
        // Nonzero even when the class has no brush, so BeginPaint then reports fErase as false.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair still matters: BeginPaint erases if needed and empties the update region,
        // so the same area does not ask for painting again.
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_CANCELMODE:
        if (g_wm.capture == w) ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
        // An unhandled wheel message climbs parent by parent and ends with 0 at a window without
        // WS_CHILD.
        if ((w->style & WS_CHILD) && IsLive(w->parent))
            return SendMessage(w->parent, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return MenuSysKey(w, message, wParam, lParam);
    case kScrollRepeatMessage:
        ScrollRepeat(w);
        return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
        return NonClientMouse(w, message, wParam, lParam);
    default:
        return 0;
    }
}

}  // namespace plat
