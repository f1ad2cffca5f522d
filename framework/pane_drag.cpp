// Drags of pane content onto other panes, and hand scrolling.
//
// DragToPane runs its own small loop inside the press that started it: it sleeps until a
// message is ready (GetMessage, so paced ticks of other panes keep their pace), follows
// the pointer with inverted feedback on the screen and hit-tests the pane under it on
// every pass. It ends when the left button is released (the release stays
// queued for the pane), when the button is found up without a release, or when the
// pane's window loses the capture; only the first two deliver a drop.
#include "framework/pane_drag.h"

#include <cstring>

#include "framework/app_init.h"
#include "framework/cursor_kinds.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/port.h"
#include "framework/v_pane.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/window.h"

namespace {

// The pane under a screen point that belongs to this thread, or null; `over` tells
// whether the point is over one of the program's pane windows at all.
V_Pane* PaneAtScreenPoint(plat::Point screen)
{
    plat::HWND w = plat::WindowFromPoint(screen);
    if (w == nullptr || plat::GetWindowThreadProcessId(w, nullptr) != plat::GetCurrentThreadId())
        return nullptr;
    for (;;) {
        plat::Point client = screen;
        plat::ScreenToClient(w, &client);
        plat::HWND child = plat::ChildWindowFromPoint(w, client);
        if (child == nullptr || child == w)
            break;
        w = child;
    }
    char name[40] = {};
    plat::GetClassName(w, name, static_cast<int32_t>(sizeof name));
    if (std::strcmp(name, kPaneClassName) != 0)
        return nullptr;
    return reinterpret_cast<V_Pane*>(plat::GetWindowLongPtr(w, 0));
}

struct HandScroll {
    V_Pane* pane = nullptr;
    int32_t anchorX = 0, anchorY = 0;  // press point, pane coordinates
    int32_t startH = 0, startV = 0;    // positions at the press
};
HandScroll gHand;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void V_Pane::DragToPane()
{
    Unfocus();
    const plat::HDC screen = GetPortDC(nullptr);
    const plat::HGDIOBJ pen = plat::CreatePen(plat::PS_SOLID, 2, 0x000000);
    const plat::HGDIOBJ brush = plat::CreateSolidBrush(0xFFFFFF);
    const plat::HGDIOBJ oldPen = plat::SelectObject(screen, pen);
    const plat::HGDIOBJ oldBrush = plat::SelectObject(screen, brush);
    SetCurrentDC(screen);

    // The press that started the drag has been taken already; the pointer is where it was.
    plat::Point point{};
    plat::MSG press;
    if (plat::PeekMessage(&press, nullptr, plat::WM_LBUTTONDOWN, plat::WM_LBUTTONDOWN, plat::PM_NOREMOVE)) {
        point = plat::Point{plat::GET_X_LPARAM(press.lParam), plat::GET_Y_LPARAM(press.lParam)};
        plat::ClientToScreen(press.hwnd, &point);
    } else {
        plat::GetCursorPos(&point);
    }
    SetMarqueePen(1);
    DrawDragFeedback(point.x, point.y);

    // Without the capture the release could go to another window and never be seen.
    if (hwnd != nullptr && plat::GetCapture() != hwnd)
        plat::SetCapture(hwnd);
    const plat::HWND captureWindow = hwnd;

    V_Pane* target = nullptr;
    bool cancelled = false;
    bool releaseLost = false;
    for (;;) {
        plat::MSG m;
        plat::Point now = point;
        bool released = false;
        if (captureWindow == nullptr || plat::GetCapture() != captureWindow) {
            cancelled = true;
            break;
        }
        if (!plat::PeekMessage(&m, nullptr, plat::WM_LBUTTONUP, plat::WM_LBUTTONUP, plat::PM_NOREMOVE) &&
            plat::GetAsyncKeyState(plat::VK_LBUTTON) >= 0) {
            released = true;  // the button is up though no release is coming: end here
            releaseLost = true;
        } else if (plat::GetMessage(&m, nullptr, 0, 0) <= 0) {
            // The quit request belongs to the loop around the press: hand it on.
            plat::PostQuitMessage(static_cast<int32_t>(m.wParam));
            cancelled = true;
            break;
        } else if (m.message == plat::WM_LBUTTONUP) {
            // The drag ends where the button came up. The release is the pane's, which
            // ends its press with it: it goes back to the queue.
            released = true;
            now = plat::Point{plat::GET_X_LPARAM(m.lParam), plat::GET_Y_LPARAM(m.lParam)};
            plat::ClientToScreen(m.hwnd, &now);
            plat::PostMessage(m.hwnd, plat::WM_LBUTTONUP, m.wParam, m.lParam);
        } else if (m.message == plat::WM_MOUSEMOVE) {
            now = plat::Point{plat::GET_X_LPARAM(m.lParam), plat::GET_Y_LPARAM(m.lParam)};
            plat::ClientToScreen(m.hwnd, &now);
        } else {
            // Keys and the other buttons belong to the drag; paints and posted messages go
            // on as usual, and may take the capture away.
            const bool input = (m.message >= plat::WM_KEYFIRST && m.message <= plat::WM_KEYLAST) ||
                               (m.message >= plat::WM_MOUSEFIRST && m.message <= plat::WM_MOUSELAST);
            if (!input) {
                plat::TranslateMessage(&m);
                plat::DispatchMessage(&m);
            }
            if (plat::GetCapture() != captureWindow) {
                cancelled = true;
                break;
            }
        }

        V_Pane* over = PaneAtScreenPoint(now);
        target = nullptr;
        if (over == this) {
            SetCursorKind(kCursorArrow);
        } else if (over != nullptr && over->AcceptsDrop(this) != 0) {
            SetCursorKind(kCursorArrow);
            target = over;
        } else {
            SetCursorKind(kCursorNoDrop);
        }

        SetCurrentDC(screen);
        if (now.x == point.x && now.y == point.y) {
            SetMarqueePen(0);
            DrawDragFeedback(point.x, point.y);
        } else {
            SetMarqueePen(1);
            DrawDragFeedback(point.x, point.y);
            DrawDragFeedback(now.x, now.y);
            point = now;
        }
        if (released)
            break;
    }

    SetCurrentDC(screen);
    SetMarqueePen(1);
    DrawDragFeedback(point.x, point.y);
    ResetPenAndPattern();
    plat::SelectObject(screen, oldPen);
    plat::SelectObject(screen, oldBrush);
    plat::DeleteObject(pen);
    plat::DeleteObject(brush);
    ReleasePortDC(nullptr, screen);
    SetCurrentDC(nullptr);

    // The press must end as if the release had come, or it would stay tracked (and its
    // ticks going) until the next click.
    if (releaseLost && captureWindow != nullptr) {
        plat::Point client = point;
        plat::ScreenToClient(captureWindow, &client);
        plat::PostMessage(captureWindow, plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(client.x, client.y));
    }

    if (!cancelled && target != nullptr && target != this) {
        target->Focus();
        plat::Point local = point;
        plat::ScreenToClient(target->GetHwnd(), &local);
        target->Drop(local.x, local.y, this);
        target->Unfocus();
    }
    Focus();
}

// ---- Hand scrolling ---------------------------------------------------------------------

void V_Pane::DragScroll(int32_t x, int32_t y)
{
    Unfocus();
    if (window == nullptr || (vScrollBar == nullptr && hScrollBar == nullptr))
        return;
    gHand = HandScroll{this, x, y, GetHScrollPos(), GetVScrollPos()};
}

void TrackHandScroll(V_Pane* pane, int32_t x, int32_t y, int32_t flags)
{
    if (pane == nullptr || gHand.pane != pane || (flags & kMouseHeld) == 0)
        return;
    // The content point under the press stays under the pointer.
    int32_t h = gHand.startH + (gHand.anchorX - x);
    int32_t v = gHand.startV + (gHand.anchorY - y);
    bool moved = false;
    if (pane->hScrollBar != nullptr) {
        int32_t lo = 0, hi = 0;
        pane->GetHScrollRange(lo, hi);
        h = Clamp(h, lo, hi);
        if (h != pane->GetHScrollPos()) {
            pane->SetHScrollPos(h);
            moved = true;
        }
    }
    if (pane->vScrollBar != nullptr) {
        int32_t lo = 0, hi = 0;
        pane->GetVScrollRange(lo, hi);
        v = Clamp(v, lo, hi);
        if (v != pane->GetVScrollPos()) {
            pane->SetVScrollPos(v);
            moved = true;
        }
    }
    if (moved)
        pane->Draw(kUpdateScrolled);
}

void EndHandScroll(V_Pane* pane)
{
    if (pane == nullptr || gHand.pane == pane)
        gHand = HandScroll{};
}

bool IsHandScrolling(const V_Pane* pane) { return pane != nullptr && gHand.pane == pane; }
