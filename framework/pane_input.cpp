// The pane window procedure: presses, releases, tracking and the self-posted tick, keys,
// control notifications, scroll-bar messages and paints.
#include "framework/pane_input.h"

#include "framework/app_messages.h"
#include "framework/device.h"
#include "framework/doc_frame.h"
#include "framework/item_list.h"
#include "framework/pane_drag.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"


// ---- Dispatch ------------------------------------------------------------------------------

int32_t V_Pane::DispatchMouseDown(int32_t x, int32_t y, int32_t flags)
{
    ResetDrawingState();
    Focus();
    pressPoint = plat::Point{x, y};
    if (items != nullptr && items->OfferPress(x, y, flags) != 0) {
        Unfocus();
        return 2;
    }
    MouseDown(x, y, flags);
    Unfocus();
    return 1;
}

void V_Pane::DispatchMouseUp(int32_t x, int32_t y, int32_t flags)
{
    DispatchMouseTrack(x, y, flags);
    EndHandScroll(this);
    Focus();
    MouseUp(x, y, flags);
    Unfocus();
}

void V_Pane::DispatchMouseTrack(int32_t x, int32_t y, int32_t flags)
{
    if (window == nullptr)
        return;
    const int32_t inside = PointInRect(x, y, localBounds) ? 1 : 0;
    if ((flags & kMouseHeld) != 0 && x != kNoPoint)
        TrackHandScroll(this, x, y, flags);
    Focus();
    MouseTrack(x, y, flags, inside);
    if ((flags & kMouseHeld) != 0)
        ShowStatusText(x, y, nullptr, "");
    else
        ShowHelp(x, y, flags);
    Unfocus();
}

// ---- The procedure ---------------------------------------------------------------------------

namespace {

// Ends the innermost nested loop. Through the front frame when there is one (the frame
// turns the end code into the loop's quit request); without a frame the notification
// would go nowhere and the loop would never end, so the quit request is posted directly.
void EndInnermostLoop()
{
    if (PostAppNotification(kNotifyEndLoop) == 0)
        plat::PostQuitMessage(kNotifyEndLoop);
}

bool MessageWaiting(uint32_t first, uint32_t last)
{
    plat::MSG m;
    return plat::PeekMessage(&m, nullptr, first, last, plat::PM_NOREMOVE | plat::PM_NOYIELD);
}

plat::HWND MainFrameWindow(plat::HWND (*hook)(V_DocFrame*))
{
    V_DocFrame* frame = GetActiveDocFrame();
    return hook != nullptr && frame != nullptr ? hook(frame) : nullptr;
}

// The pointer as the last press, move or tick of a pane window placed it. A tick carries the
// point it was posted with; a move taken while that tick waited has moved the pointer on,
// and without this the ticks would go on at the old point for as long as the pointer
// stays still (an auto-scroll stopping, a drag outline jumping back).
plat::HWND g_trackWindow = nullptr;
plat::LPARAM g_trackPoint = 0;

void NoteTrackPoint(plat::HWND hwnd, plat::LPARAM lParam)
{
    g_trackWindow = hwnd;
    g_trackPoint = lParam;
}

void MousePress(V_Pane* pane, plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    auto flags = static_cast<int32_t>(wParam);
    const bool dbl = message == plat::WM_LBUTTONDBLCLK || message == plat::WM_RBUTTONDBLCLK ||
                     message == plat::WM_MBUTTONDBLCLK;
    if (dbl)
        flags |= kMouseDoubleClick;
    if (gPopupTracking != 1)
        plat::SetCapture(hwnd);
    gMouseTracking = 1;
    const int32_t x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);

    if ((pane->options & kPaneRunsAsPopup) != 0 && !PointInRect(x, y, pane->frameRect)) {
        plat::ReleaseCapture();
        gMouseTracking = 0;
        gPopupTracking = 0;
        EndInnermostLoop();
        return;
    }

    if (message == plat::WM_MBUTTONDOWN || message == plat::WM_MBUTTONDBLCLK) {
        flags |= kMouseShift;
    } else if (message == plat::WM_RBUTTONDOWN) {
        const plat::HWND shifted = MainFrameWindow(gFirstShiftedWindowHook);
        flags |= shifted != nullptr && plat::GetFocus() == shifted ? kMouseCtrl : kMouseRight;
    } else if (message == plat::WM_RBUTTONDBLCLK) {
        flags |= kMouseRight;
    }

    if (message == plat::WM_LBUTTONDOWN && (wParam & plat::MK_SHIFT) != 0 && (wParam & plat::MK_CONTROL) != 0) {
        const plat::HWND second = MainFrameWindow(gSecondShiftedWindowHook);
        V_DocFrame* frame = GetActiveDocFrame();
        if (second != nullptr && plat::GetFocus() == second && gSecondLibraryShownHook != nullptr &&
            gSecondLibraryShownHook(frame) != 0) {
            plat::PostMessage(hwnd, kPaneStartOleDragMessage, wParam, lParam);
            return;
        }
    }

    pane->DispatchMouseDown(x, y, flags);
    NoteTrackPoint(hwnd, lParam);
    plat::PostMessage(hwnd, plat::kPaneTickMessage, wParam, lParam);
}

void MouseRelease(V_Pane* pane, plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    auto flags = static_cast<int32_t>(wParam);
    if (message == plat::WM_MBUTTONUP)
        flags |= kMouseShift;
    else if (message == plat::WM_RBUTTONUP)
        flags |= kMouseRight;
    const int32_t x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);

    if (gMouseTracking != 0 && gPopupTracking == 0) {
        pane->DispatchMouseUp(x, y, flags);
        gMouseTracking = 0;
        plat::ReleaseCapture();
        if ((pane->options & kPaneEndsLoopOnRelease) != 0)
            EndInnermostLoop();
        plat::PostMessage(hwnd, plat::kPaneTickMessage, wParam, lParam);
    } else if (gPopupTracking != 0) {
        pane->DispatchMouseUp(x, y, flags);
        gMouseTracking = 0;
        // A release outside the pop-up keeps it open (and the capture with it).
        if ((pane->options & kPaneRunsAsPopup) != 0 && PointInRect(x, y, pane->frameRect)) {
            plat::ReleaseCapture();
            gMouseTracking = 0;
            gPopupTracking = 0;
            EndInnermostLoop();
        }
    }
}

// Shift and Ctrl as the next tick should carry them: a Shift or Ctrl key message waiting
// in the queue decides, so pressing or letting go while ticks run changes the next tick.
// With `fromKeyState` the state of the keys taken so far is the base: key messages taken
// while a tick waited out its pacing have moved it on since the tick was posted, and
// without this a Shift let go meanwhile would keep the ticks going for ever.
plat::WPARAM LatestModifiers(plat::WPARAM wParam, bool fromKeyState)
{
    if (fromKeyState) {
        wParam &= ~static_cast<plat::WPARAM>(plat::MK_SHIFT | plat::MK_CONTROL);
        if (plat::GetKeyState(plat::VK_SHIFT) < 0)
            wParam |= plat::MK_SHIFT;
        if (plat::GetKeyState(plat::VK_CONTROL) < 0)
            wParam |= plat::MK_CONTROL;
    }
    plat::MSG key;
    if (plat::PeekMessage(&key, nullptr, plat::WM_KEYDOWN, plat::WM_KEYUP, plat::PM_NOREMOVE | plat::PM_NOYIELD)) {
        plat::WPARAM bit = 0;
        if (key.wParam == plat::VK_SHIFT)
            bit = plat::MK_SHIFT;
        else if (key.wParam == plat::VK_CONTROL)
            bit = plat::MK_CONTROL;
        wParam = key.message == plat::WM_KEYDOWN ? (wParam | bit) : (wParam & ~bit);
    }
    return wParam;
}

void TrackOrTick(V_Pane* pane, plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::kPaneTickMessage) {
        wParam = LatestModifiers(wParam, true);
        if (hwnd == g_trackWindow)
            lParam = g_trackPoint;
    }
    NoteTrackPoint(hwnd, lParam);
    int32_t flags = (static_cast<int32_t>(wParam) & ~kMouseHeld) | (gMouseTracking != 0 ? kMouseHeld : 0);
    if (gHoverPane != nullptr && gHoverPane != pane) {
        V_Pane* left = gHoverPane;
        gHoverPane = nullptr;
        left->DispatchMouseTrack(kNoPoint, kNoPoint, flags);
    }
    const int32_t x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);
    if ((wParam & plat::MK_MBUTTON) != 0)
        flags |= kMouseShift;
    else if ((wParam & plat::MK_RBUTTON) != 0)
        flags |= kMouseCtrl;

    // The screen is painted before tracking goes on, so continuous tracking never starves it.
    // The quit request comes whatever the filter: it belongs to the loop, which gets it back.
    plat::MSG paint;
    if (plat::PeekMessage(&paint, nullptr, plat::WM_PAINT, plat::WM_PAINT, plat::PM_REMOVE)) {
        if (paint.message == plat::WM_QUIT)
            plat::PostQuitMessage(static_cast<int32_t>(paint.wParam));
        else
            plat::DispatchMessage(&paint);
    }

    pane->DispatchMouseTrack(x, y, flags);

    if (((flags & (kMouseShift | kMouseCtrl)) != 0 || gMouseTracking != 0 || pane->WantsTicks() != 0) &&
        !MessageWaiting(plat::WM_MOUSEMOVE, plat::WM_MBUTTONDBLCLK) &&
        !MessageWaiting(plat::kPaneTickMessage, plat::kPaneTickMessage)) {
        wParam = LatestModifiers(wParam, false);
        if (plat::IsWindow(hwnd))
            plat::PostMessage(hwnd, plat::kPaneTickMessage, wParam, lParam);
    }
    gHoverPane = pane;
}

}  // namespace

plat::LRESULT PaneProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::WM_CREATE) {
        plat::SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(gCreatingPane));
        if (gMouseTracking != 0)
            plat::ReleaseCapture();
        gMouseTracking = 0;
        return 0;
    }
    auto* pane = reinterpret_cast<V_Pane*>(plat::GetWindowLongPtr(hwnd, 0));
    if (pane == nullptr)
        return plat::DefWindowProc(hwnd, message, wParam, lParam);

    switch (message) {
    case plat::WM_DESTROY:
        if (gMouseTracking != 0)
            plat::ReleaseCapture();
        gMouseTracking = 0;
        if (gHoverPane == pane)
            gHoverPane = nullptr;
        EndHandScroll(pane);
        plat::SetWindowLongPtr(hwnd, 0, 0);
        return 0;
    case plat::WM_PAINT: {
        // A paint must begin and end its own context: let go of one taken by other drawing.
        pane->Unfocus();
        plat::Rect update{};
        const bool region = plat::GetUpdateRect(hwnd, &update, false) && update.right > update.left &&
                            update.bottom > update.top;
        pane->painting = 1;
        pane->Draw(region ? kUpdatePaint : kUpdateFull);
        pane->painting = 0;
        return 0;
    }
    case plat::WM_ERASEBKGND:
        if (pane->placed != 0)
            return plat::DefWindowProc(hwnd, message, wParam, lParam);
        return 0;
    case plat::WM_WINDOWPOSCHANGING:
        if (pane->placed == 0) {
            reinterpret_cast<plat::WINDOWPOS*>(lParam)->flags &= ~static_cast<uint32_t>(plat::SWP_HIDEWINDOW);
            return 0;
        }
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    case plat::WM_KEYDOWN:
        pane->KeyDown(static_cast<int32_t>(wParam), GetModifierState());
        return 0;
    case plat::WM_NCHITTEST: {
        const plat::LRESULT hit = plat::DefWindowProc(hwnd, message, wParam, lParam);
        if (hit == plat::HTCLIENT && gHoverPane != nullptr && gHoverPane != pane && gHoverPane->GetHwnd() != hwnd) {
            V_Pane* left = gHoverPane;
            gHoverPane = nullptr;
            left->DispatchMouseTrack(kNoPoint, kNoPoint, 0);
        }
        return hit;
    }
    case plat::WM_COMMAND: {
        const int32_t code = plat::HIWORD(wParam);
        if (code == 0x200 || code == 0 || code == 9) {
            (void)pane->DispatchControlNotify(reinterpret_cast<plat::HWND>(lParam), code);
            if (pane->GetWindow() != nullptr)
                plat::PostMessage(pane->GetWindow()->GetHwnd(), kActivationHandBackMessage, 0, 0);
        }
        return 0;
    }
    case plat::WM_VSCROLL:
    case plat::WM_HSCROLL:
        pane->HandleScrollMessage(message == plat::WM_VSCROLL ? 1 : 0, static_cast<int16_t>(plat::LOWORD(wParam)),
                                  static_cast<int16_t>(plat::HIWORD(wParam)));
        return 0;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDBLCLK:
    case plat::WM_MBUTTONDBLCLK:
        MousePress(pane, hwnd, message, wParam, lParam);
        return 0;
    case plat::WM_LBUTTONUP:
    case plat::WM_RBUTTONUP:
    case plat::WM_MBUTTONUP:
        MouseRelease(pane, hwnd, message, wParam, lParam);
        return 0;
    case plat::WM_MOUSEMOVE:
    case plat::kPaneTickMessage:
        TrackOrTick(pane, hwnd, message, wParam, lParam);
        return 0;
    case plat::WM_CAPTURECHANGED:
        // A press whose capture was taken away never sees its release: stop tracking it,
        // so the held flag and the ticks it keeps going end.
        if (gMouseTracking != 0 && gPopupTracking == 0 && reinterpret_cast<plat::HWND>(lParam) != hwnd) {
            gMouseTracking = 0;
            EndHandScroll(pane);
        }
        return 0;
    case kPaneStartOleDragMessage:
        if (gStartDragDropHook != nullptr)
            gStartDragDropHook(pane);
        plat::PostMessage(hwnd, plat::WM_LBUTTONUP, wParam, lParam);
        return 0;
    default:
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    }
}
