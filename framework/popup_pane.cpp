// Running a pane as a pop-up: a temporary floating window at a point of the current pane
// and a nested message loop that a press outside or a release inside the pane ends. A
// close of the temporary window (or its teardown with the frame) ends it too, and a quit
// request ends it and is passed on to the loop around it.
#include "framework/popup_run.h"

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

namespace {

// One record per pop-up run on the stack (runs nest: a pop-up may open another). The
// temporary window can go under the run's loop (a close message, the frame's teardown on a
// quit request), and the caller can go with its own window; the run must then touch
// neither.
struct PopupRun {
    V_Pane* pane = nullptr;
    V_Pane* caller = nullptr;
    int32_t windowGone = 0;
    int32_t ending = 0;  // the loop ends before its next message
    PopupRun* outer = nullptr;
};

PopupRun* g_innermostRun = nullptr;

}  // namespace

int32_t LetGoOfRunningPopup(V_Pane* pane)
{
    for (PopupRun* run = g_innermostRun; run != nullptr; run = run->outer)
        if (run->pane == pane && run->windowGone == 0) {
            run->windowGone = 1;
            run->ending = 1;
            return 1;
        }
    return 0;
}

int32_t EndRunningPopups()
{
    for (PopupRun* run = g_innermostRun; run != nullptr; run = run->outer)
        run->ending = 1;
    return g_innermostRun != nullptr ? 1 : 0;
}

// Called by V_Pane::Destroy: a run whose caller is destroyed leaves the focus alone.
void ForgetPopupCaller(V_Pane* pane)
{
    for (PopupRun* run = g_innermostRun; run != nullptr; run = run->outer)
        if (run->caller == pane)
            run->caller = nullptr;
}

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
    PopupRun run;
    run.pane = this;
    run.caller = caller;
    run.outer = g_innermostRun;
    g_innermostRun = &run;
    const int32_t quitCode = RunMessageLoop(1, &run.ending);
    g_innermostRun = run.outer;
    // Whatever ended the loop, no pop-up runs any more.
    gPopupTracking = 0;
    gMouseTracking = 0;
    if (hwnd != nullptr && plat::GetCapture() == hwnd)
        plat::ReleaseCapture();

    // A window that went under the loop has let this pane go and is freed.
    if (run.windowGone == 0) {
        (void)w->RemovePane(this);
        w->Close();
    }
    // The end code is this run's own; any other quit request is the program's, and the
    // loop around this one must see it too.
    if (quitCode != kLoopEndedWithoutQuit && quitCode != kNotifyEndLoop)
        plat::PostQuitMessage(quitCode);

    if (run.caller != nullptr)
        run.caller->Focus();
    localBounds = keptLocal;
    frameRect = keptFrame;
    frameRectCopy = keptFrameCopy;
    centerX = keptCenterX;
    centerY = keptCenterY;
    options = 0;
}
