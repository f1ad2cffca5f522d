// Running a pane as a pop-up: a temporary floating window at a point of the current pane
// and a nested message loop that a press outside or a release inside the pane ends.
#include "framework/app_init.h"
#include "framework/device.h"
#include "framework/message_loop.h"
#include "framework/offscreen.h"
#include "framework/pane_input.h"
#include "framework/screens.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/window.h"

void V_Pane::RunAsPopup(int32_t x, int32_t y, int32_t inset, const plat::Rect* clipRect)
{
    const plat::Rect keptLocal = localBounds, keptFrame = frameRect, keptFrameCopy = frameRectCopy;
    const int32_t keptCenterX = centerX, keptCenterY = centerY;

    plat::Point at{x, y};
    PaneToScreen(at);
    V_Pane* caller = gCurrentPane;
    if (caller != nullptr) {
        if (caller->GetHwnd() != nullptr)
            plat::SendMessage(caller->GetHwnd(), plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(x, y));
        caller->Unfocus();
    }

    if (gPaneOffscreen == nullptr) {
        auto* o = NewObject<V_Offscreen>();
        if (o != nullptr && o->Create(plat::Rect{0, 0, 32, 32}, -1, nullptr) == 0)
            gPaneOffscreen = o;
        else if (o != nullptr)
            o->Destroy();
    }
    if (gPaneOffscreen == nullptr) {
        Beep(1);
        options = 0;
        return;
    }
    gPopupOffscreen = gPaneOffscreen;
    options = kPaneRunsAsPopup;

    plat::Rect s{};
    GetScreenRect(s);
    int32_t h = GetHScrollPos(), v = GetVScrollPos();
    UpdateDepth();
    plat::Rect r = s;
    AdjustFrame(r, h, v, kAdjustPopup, 0);
    if (inset != 0) {
        r.left -= inset;
        r.top -= inset;
        r.right += inset + 1;
        r.bottom += inset + 1;
    }
    r.left += at.x;
    r.right += at.x;
    r.top += at.y;
    r.bottom += at.y;
    if (clipRect == nullptr)
        KeepRectOnScreen(r, s);
    else
        PlaceRectBeside(r, s, *clipRect);

    auto* w = NewObject<V_Window>();
    if (w == nullptr) {
        options = 0;
        return;
    }
    w->Create(r, "Pop Up", h, v, h, v, h, v, kWindowModal, kCloseDestroy);
    if (w->GetHwnd() == nullptr || w->AddPane(this) != 0) {
        w->Destroy();
        options = 0;
        return;
    }
    w->Show();
    Draw(kUpdateFull);

    if (hwnd != nullptr)
        plat::SetCapture(hwnd);
    gPopupTracking = 1;
    gMouseTracking = 1;
    RunMessageLoop(1);
    // Whatever ended the loop, no pop-up runs any more.
    gPopupTracking = 0;
    gMouseTracking = 0;
    if (hwnd != nullptr && plat::GetCapture() == hwnd)
        plat::ReleaseCapture();

    (void)w->RemovePane(this);
    w->Close();

    if (caller != nullptr)
        caller->Focus();
    localBounds = keptLocal;
    frameRect = keptFrame;
    frameRectCopy = keptFrameCopy;
    centerX = keptCenterX;
    centerY = keptCenterY;
    options = 0;
}
