// Windows and windoids: creation, destruction, closing, showing, activation, panes and
// the two window procedures.
#include "framework/v_window.h"

#include <cstring>
#include <utility>
#include <vector>

#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/app_palette.h"
#include "framework/cursor_kinds.h"
#include "framework/v_menu.h"
#include "plat/input.h"
#include "plat/mdi.h"
#include "plat/metrics.h"
#include "plat/window.h"

// Turns a set of window flags into a native window and carries the native messages back to the
// V_Window object behind it. Create publishes the object in gWindowBeingCreated before it asks the
// system for the window, and HandleWindowMessage moves that pointer into the window's own storage
// at WM_CREATE, where later messages find it. The two window procedures pass each message to
// HandleMessage, and an answer of -1 sends it on to the system's default handling. Closing runs
// from WM_CLOSE through Close to Destroy, after which the object may not be touched. The modal
// stack, the active owner and the freeze counter are shared by all windows, without locking.
V_Window* gWindowBeingCreated = nullptr;
// While this is non-zero, WindoidProc strips moving, sizing and reordering from every position
// change of a windoid; showing and hiding still go through.
int32_t gFreezeWindoids = 0;

void SetWindowBeingCreated(V_Window* window) { gWindowBeingCreated = window; }
V_Window* GetWindowBeingCreated() { return gWindowBeingCreated; }

namespace {

// What one modal window disabled: only the windows that were enabled, so that closing it
// re-enables exactly those and a modal window over another leaves the outer one's
// disabling in place.
struct DisabledSet {
    // Identifies the set when the modal window closes, and exempts that window from being disabled
    // by its own set.
    plat::HWND modal = nullptr;
    std::vector<plat::HWND> windows;
};
std::vector<DisabledSet> gModalStack;

// Enumeration callback; true keeps the enumeration going. A window that is already disabled is not
// recorded, since another modal window or its own state accounts for that.
bool DisableEnabledOne(plat::HWND hwnd, plat::LPARAM param)
{
    auto* set = reinterpret_cast<DisabledSet*>(param);
    if (hwnd != set->modal && plat::IsWindowEnabled(hwnd)) {
        plat::EnableWindow(hwnd, false);
        set->windows.push_back(hwnd);
    }
    return true;
}

}  // namespace

// With frame F, modal A and then modal B over it: A records F, and B records only A because F is
// already disabled. Closing B enables A and leaves F disabled until A closes. The disabling call
// must come after the modal window exists, because its handle is the key for the later enabling
// call.
void EnableThreadWindowsExcept(plat::HWND except, bool enable)
{
    if (!enable) {
        DisabledSet set;
        set.modal = except;
        plat::EnumThreadWindows(plat::GetCurrentThreadId(), DisableEnabledOne, reinterpret_cast<plat::LPARAM>(&set));
        gModalStack.push_back(std::move(set));
        return;
    }
    // Once per modal window: the second call (Close, then Destroy) finds nothing.
    for (auto it = gModalStack.end(); it != gModalStack.begin();) {
        // The search runs from the newest set to the oldest; stepping back first keeps end() from
        // being dereferenced.
        --it;
        if (it->modal != except)
            continue;
        // A recorded window may have been destroyed while the modal one was open, so each handle
        // is tested before use.
        for (plat::HWND w : it->windows)
            if (plat::IsWindow(w))
                plat::EnableWindow(w, true);
        // Erasing invalidates the iterator, so the function has to leave the loop at once.
        gModalStack.erase(it);
        return;
    }
}

// ---- Creation -------------------------------------------------------------------------

void V_Window::GrowToOuter(int32_t& width, int32_t& height) const
{
    // The frame counts on both sides, the caption once. With a frame of 4 and a caption of 20, a
    // client size of 100 by 50 becomes 108 by 78. Both flags and sizable must already be set.
    const int32_t fx = plat::GetSystemMetrics(sizable ? plat::SM_CXFRAME : plat::SM_CXDLGFRAME);
    const int32_t fy = plat::GetSystemMetrics(sizable ? plat::SM_CYFRAME : plat::SM_CYDLGFRAME);
    width += 2 * fx;
    height += 2 * fy;
    if (flags & kWindowCaption)
        height += plat::GetSystemMetrics(plat::SM_CYCAPTION);
}

// Adds the same margins as GrowToOuter, but outwards from the rectangle, so that the client area
// lands where the caller asked. With a frame of 4 and a caption of 20, (10, 30, 110, 80) becomes
// (6, 6, 114, 84), again 108 by 78.
void V_Window::GrowRectToOuter(plat::Rect& r) const
{
    const int32_t fx = plat::GetSystemMetrics(sizable ? plat::SM_CXFRAME : plat::SM_CXDLGFRAME);
    const int32_t fy = plat::GetSystemMetrics(sizable ? plat::SM_CYFRAME : plat::SM_CYDLGFRAME);
    r.left -= fx;
    r.right += fx;
    r.top -= fy;
    r.bottom += fy;
    if (flags & kWindowCaption)
        r.top -= plat::GetSystemMetrics(plat::SM_CYCAPTION);
}

// Nothing is returned: when creation fails, hwnd is null, and the other methods test for that.
void V_Window::Create(const plat::Rect& clientScreenRect, const char* title, int32_t minW,
                      int32_t minH, int32_t maxW, int32_t maxH, int32_t compactW,
                      int32_t compactH, int32_t windowFlags, int32_t closeHow)
{
    flags = windowFlags;
    SetKind(kPortWindow);
    hRes = vRes = kPortResolution;
    panes = nullptr;
    minWidth = minW;
    minHeight = minH;
    maxWidth = maxW;
    maxHeight = maxH;
    compactWidth = compactW;
    compactHeight = compactH;
    sizable = (flags & kWindowSizable) ? 1 : 0;
    minimised = 0;
    closeKind = closeHow;
    // The limits arrive as client sizes and are kept as outer sizes, because SetBounds and
    // WM_GETMINMAXINFO apply them to the whole window. This has to follow the setting of flags and
    // sizable, which GrowToOuter reads.
    GrowToOuter(minWidth, minHeight);
    GrowToOuter(maxWidth, maxHeight);
    GrowToOuter(compactWidth, compactHeight);

    uint32_t style = plat::WS_CLIPCHILDREN;
    uint32_t exStyle = 0;
    // Modal and borderless windows take their decoration from the dialog-like and modal flags
    // only; the caption, system menu and sizing styles are worked out for the remaining kinds.
    if (flags & (kWindowModalMask | kWindowBorderless)) {
        if (flags & kWindowDialogLike) {
            if (flags & kWindowCaption)
                exStyle |= plat::WS_EX_DLGMODALFRAME;
            else
                style |= plat::WS_POPUP | plat::WS_DLGFRAME;
        }
        if (flags & kWindowModal)
            style |= plat::WS_POPUP;
    } else {
        if (flags & kWindowCaption)
            style |= plat::WS_CAPTION;
        if (flags & kWindowSysMenu)
            style |= plat::WS_SYSMENU;
        if (flags & kWindowSizable) {
            style |= plat::WS_THICKFRAME;
            // A sizable palette gets the thick frame but no minimise or maximise box.
            if (!(flags & kWindowFloating))
                style |= plat::WS_MINIMIZEBOX | plat::WS_MAXIMIZEBOX;
        }
    }
    plat::Rect outer = clientScreenRect;
    GrowRectToOuter(outer);

    // The system sends messages from inside the creation call, before it returns a handle, and
    // HandleWindowMessage can find the object only through this pointer. It must therefore be set
    // before any of the calls below.
    SetWindowBeingCreated(this);
    V_WindowOwner* active = GetActiveOwner();
    if (active != nullptr)
        active->RestoreParkedPosition();
    // The native parent is the frame of the active owner, not of this window's owner field.
    // Without an active owner the window is made with no parent.
    plat::HWND parent = active != nullptr ? active->FrameWindow() : nullptr;
    const int32_t w = outer.right - outer.left, h = outer.bottom - outer.top;
    // The first matching kind wins, so the order of these tests matters when several flags are
    // set. The modal popup and the plain borderless window pass fixed styles and ignore the style
    // built above.
    if (flags & kWindowModalPopup) {
        hwnd = plat::CreateWindowEx(exStyle, kWindoidClassName, title,
                                    plat::WS_POPUP | plat::WS_BORDER | plat::WS_SYSMENU, outer.left,
                                    outer.top, w, h, parent, nullptr, GetAppInstance(), nullptr);
        // Done only after a successful creation: the new handle has to be exempted, and after a
        // failure there would be no modal window whose closing could enable the others again.
        if (hwnd != nullptr)
            EnableThreadWindowsExcept(hwnd, false);
    } else if (flags & kWindowModalMask) {
        hwnd = plat::CreateWindowEx(exStyle, kWindoidClassName, title, style, outer.left, outer.top,
                                    w, h, parent, nullptr, GetAppInstance(), nullptr);
        if (hwnd != nullptr)
            EnableThreadWindowsExcept(hwnd, false);
    } else if (flags & kWindowFloating) {
        hwnd = plat::CreateWindowEx(exStyle, kWindoidClassName, title, style, outer.left, outer.top,
                                    w, h, parent, nullptr, GetAppInstance(), nullptr);
    } else if (flags & kWindowBorderless) {
        hwnd = plat::CreateWindowEx(exStyle, kWindoidClassName, title, plat::WS_POPUP, outer.left,
                                    outer.top, w, h, parent, nullptr, GetAppInstance(), nullptr);
    } else if (active != nullptr && active->MdiClientWindow() != nullptr) {
        plat::MDICREATESTRUCT mcs;
        mcs.szClass = kWindowClassName;
        mcs.szTitle = title;
        mcs.hOwner = GetAppInstance();
        mcs.x = outer.left;
        mcs.y = outer.top;
        mcs.cx = w;
        mcs.cy = h;
        mcs.style = style;
        hwnd = reinterpret_cast<plat::HWND>(plat::SendMessage(
            active->MdiClientWindow(), plat::WM_MDICREATE, 0, reinterpret_cast<plat::LPARAM>(&mcs)));
    }
    // An MDI child without a frame to live in is not made: the handle stays null.
    menuBarList = MakeMenuBarList();
}

void V_Window::Destroy()
{
    // The other windows are enabled before this one goes. Otherwise the system would find no
    // enabled window of this program to activate and could bring another program to the front.
    if (flags & kWindowModalMask)
        EnableThreadWindowsExcept(hwnd, true);
    if (flags & kWindowModalPopup) {
        EnableThreadWindowsExcept(hwnd, true);
        if (hwnd != nullptr)
            plat::DestroyWindow(hwnd);
        hwnd = nullptr;
        if (owner != nullptr)
            owner->RemoveWindow(this);
        if (gWindowBeingCreated == this)
            gWindowBeingCreated = nullptr;
        V_Port::Destroy();
        return;
    }
    // The owner hears of the destruction while the handle, the panes and the menu bar list still
    // exist.
    if (owner != nullptr)
        owner->WindowEvent(this, kWindowEventDestroyed);
    DestroyPanes();
    if (menuBarList != nullptr)
        menuBarList->Destroy();
    menuBarList = nullptr;
    if (owner != nullptr) {
        if (hwnd != nullptr) {
            // An MDI child has to be destroyed through its client window, which keeps track of the
            // children and of the active one. Windoids are not children of that client and are
            // destroyed directly, as is a window whose owner has no client.
            if ((flags & kWindowWindoidMask) != 0 || owner->MdiClientWindow() == nullptr)
                plat::DestroyWindow(hwnd);
            else
                plat::SendMessage(owner->MdiClientWindow(), plat::WM_MDIDESTROY,
                                  reinterpret_cast<plat::WPARAM>(hwnd), 0);
        }
        owner->RemoveWindow(this);
    } else if (hwnd != nullptr) {
        plat::DestroyWindow(hwnd);
    }
    // Cleared only now, because messages sent during the destruction still reach this object
    // through the window's stored pointer.
    hwnd = nullptr;
    if (gWindowBeingCreated == this)
        gWindowBeingCreated = nullptr;
    owner = nullptr;
    V_Port::Destroy();
}

// ---- Closing, showing, activation -----------------------------------------------------

void V_Window::Close()
{
    V_WindowOwner* activeOwner = nullptr;
    // Noted before anything is closed: after Destroy the owner field can no longer be read, so the
    // steps after the switch work from this local. It stays null when this window was not the
    // active child, and then no other window is brought forward.
    if (owner != nullptr && GetActiveChildWindow(nullptr) == this)
        activeOwner = owner;
    // Requested before the switch because the kCloseDocument case returns straight out of it.
    PostAppNotification(kNotifyRebuildMenuBar);
    switch (closeKind) {
    case kCloseDocument:
        if (owner != nullptr)
            owner->CloseAndDelete();
        return;
    case kCloseHide:
        Hide();
        break;
    case kCloseDestroy:
        // Enabling comes before Hide, so that an enabled window of this program can take the
        // activation when the modal one disappears.
        if (flags & kWindowModalMask)
            EnableThreadWindowsExcept(hwnd, true);
        Hide();
        Destroy();  // the object is gone from here on
        break;
    default:
        break;
    }
    if (activeOwner == nullptr)
        return;
    V_Window* next = GetActiveChildWindow(activeOwner);
    // A child that was only hidden can still be the client's active one; WM_MDINEXT then moves the
    // activation on to another child. A destroyed window is no longer reported by the client, so
    // hwnd is not read in that case.
    if (next == this) {
        plat::SendMessage(activeOwner->MdiClientWindow(), plat::WM_MDINEXT,
                          reinterpret_cast<plat::WPARAM>(hwnd), 0);
        return;
    }
    if (next != nullptr)
        next->BringToFront();
}

void V_Window::Show()
{
    // A window already visible returns here, so the owner gets no second shown event.
    if (gEmbedded != 0 || IsVisible() != 0)
        return;
    if (owner != nullptr)
        owner->WindowEvent(this, kWindowEventShown);
    if (hwnd != nullptr) {
        // A windoid stays hidden while its frame is hidden or minimised, so that it does not stand
        // on the screen alone. The owner has already received the shown event by then.
        if ((flags & kWindowWindoidMask) != 0 && owner != nullptr && owner->FrameWindow() != nullptr &&
            (!plat::IsWindowVisible(owner->FrameWindow()) || plat::IsIconic(owner->FrameWindow()))) {
            plat::ShowWindow(hwnd, plat::SW_HIDE);
            return;
        }
        // A floating palette comes to the top without taking the activation: the keys (the
        // menus' among them) stay with the frame, as when the palette was made and gave the
        // activation back.
        if ((flags & kWindowFloating) != 0) {
            plat::ShowWindow(hwnd, plat::SW_SHOWNA);
            plat::SetWindowPos(hwnd, plat::HWND_TOP, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
            // Its panes draw afresh: those that were moved in while it was hidden included.
            plat::RedrawWindow(hwnd, nullptr, nullptr,
                               plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_FRAME | plat::RDW_ALLCHILDREN);
            return;
        }
        plat::ShowWindow(hwnd, plat::SW_SHOW);
        plat::InvalidateRect(hwnd, nullptr, false);
        if ((flags & kWindowWindoidMask) == 0 && owner != nullptr && owner->MdiClientWindow() != nullptr)
            plat::SendMessage(owner->MdiClientWindow(), plat::WM_MDIACTIVATE,
                              reinterpret_cast<plat::WPARAM>(hwnd), 0);
    }
    // Activate ignores an invisible window, so it has to follow ShowWindow. For an MDI child it
    // can run twice, since the WM_MDIACTIVATE above may already have reached it through
    // HandleMessage.
    Activate();
    if (owner != nullptr)
        owner->ActivateWindow(this);
}

void V_Window::Hide()
{
    if (owner != nullptr)
        owner->WindowEvent(this, kWindowEventHidden);
    if (hwnd != nullptr)
        plat::ShowWindow(hwnd, plat::SW_HIDE);
}

void V_Window::Activate()
{
    if (IsVisible() == 0)
        return;
    // A minimised window leaves its panes inactive, yet the owner is still told of the activation.
    if (!minimised)
        ActivatePanes(1);
    if (owner != nullptr && !owner->IsBeingDestroyed())
        owner->WindowEvent(this, kWindowEventActivated);
    PostAppNotification(kNotifyRebuildMenuBar);
}

void V_Window::Deactivate()
{
    // A window hidden first gets no deactivation: when Close hides the active child and then sends
    // WM_MDINEXT, the resulting call ends here, without a kWindowEventDeactivated.
    if (IsVisible() == 0)
        return;
    if (!minimised)
        ActivatePanes(0);
    if (owner != nullptr)
        owner->WindowEvent(this, kWindowEventDeactivated);
    PostAppNotification(kNotifyRebuildMenuBar);
}

void V_Window::BringToFront()
{
    // Only a window not yet shown is shown here. Whether it is visible on the screen also
    // depends on its frame: under a hidden frame a shown view stays invisible, and taking
    // it for one not yet shown made Show and the frame's activation call each other
    // without end.
    const bool shown = hwnd != nullptr && (plat::GetWindowLongPtr(hwnd, plat::GWL_STYLE) & plat::WS_VISIBLE) != 0;
    if (hwnd != nullptr && !shown) {
        Show();
        return;
    }
    if ((flags & kWindowWindoidMask) == 0 && owner != nullptr && owner->MdiClientWindow() != nullptr)
        plat::SendMessage(owner->MdiClientWindow(), plat::WM_MDIACTIVATE,
                          reinterpret_cast<plat::WPARAM>(hwnd), 0);
    plat::BringWindowToTop(hwnd);
    PostAppNotification(kNotifyRebuildMenuBar);
}

int32_t V_Window::IsVisible() const { return hwnd != nullptr && plat::IsWindowVisible(hwnd) ? 1 : 0; }
int32_t V_Window::IsEnabled() const { return hwnd != nullptr && plat::IsWindowEnabled(hwnd) ? 1 : 0; }

// ---- Geometry -------------------------------------------------------------------------

V_PrintPort* V_Window::GetPrintPort() const { return owner != nullptr ? owner->PrintPort() : nullptr; }

void V_Window::SetBounds(const plat::Rect& clientScreenRect)
{
    if (hwnd == nullptr)
        return;
    // The limits hold for the outer size, and the left and top edges stay put while the size is
    // clamped. With a frame of 4 and minWidth 108, a client width of 60 gives 68 and is raised to
    // 108. The maximum is applied after the minimum and wins if the two conflict.
    plat::Rect r = clientScreenRect;
    GrowRectToOuter(r);
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w < minWidth) w = minWidth;
    if (w > maxWidth) w = maxWidth;
    if (h < minHeight) h = minHeight;
    if (h > maxHeight) h = maxHeight;
    plat::Point pos{r.left, r.top};
    // MoveWindow takes a child's position relative to its parent, but a popup's in screen
    // coordinates. GetParent also answers for an owned popup, so the WS_CHILD style decides. With
    // the parent at left 200, a screen position of 250 becomes 50.
    if (plat::HWND parent = plat::GetParent(hwnd); parent != nullptr &&
        (plat::GetWindowLongPtr(hwnd, plat::GWL_STYLE) & plat::WS_CHILD) != 0) {
        plat::Rect pr{};
        plat::GetWindowRect(parent, &pr);
        pos.x -= pr.left;
        pos.y -= pr.top;
    }
    plat::MoveWindow(hwnd, pos.x, pos.y, w, h, true);
}

void V_Window::GetScreenBounds(plat::Rect& out)
{
    // A window without a handle answers an empty rectangle. Otherwise the frame and caption steps
    // below reverse GrowRectToOuter: (6, 6, 114, 84) with a frame of 4 and a caption of 20 gives
    // (10, 30, 110, 80).
    out = {};
    if (hwnd == nullptr)
        return;
    plat::GetWindowRect(hwnd, &out);
    // The same frame SetBounds adds: a window that is not sizable has a dialog frame, and
    // taking off a thin border only would let a floating palette's saved place creep
    // outwards each time a document is opened and saved again.
    const int32_t fx = plat::GetSystemMetrics(sizable ? plat::SM_CXFRAME : plat::SM_CXDLGFRAME);
    const int32_t fy = plat::GetSystemMetrics(sizable ? plat::SM_CYFRAME : plat::SM_CYDLGFRAME);
    out.left += fx;
    out.right -= fx;
    out.top += fy;
    out.bottom -= fy;
    if (flags & kWindowCaption)
        out.top += plat::GetSystemMetrics(plat::SM_CYCAPTION);
    if (flags & kWindowDialogLike) {
        out.left += 3;
        out.top += 3;
        out.right -= 3;
        out.bottom -= 3;
    }
}

void V_Window::RelayoutPanes()
{
    plat::Rect r{};
    GetBounds(r);
    // One short side is enough for the compact layout, and a side exactly at its limit does not
    // count as short.
    const bool compact = (r.bottom - r.top) < compactHeight || (r.right - r.left) < compactWidth;
    ResizePanes(compact ? 1 : 0);
}

void V_Window::RefreshBounds()
{
    plat::Rect scratch{};
    GetBounds(scratch);
}

void V_Window::SetTitle(const char* text)
{
    if (hwnd != nullptr)
        plat::SetWindowText(hwnd, text);
    if ((flags & kWindowModalMask) == 0 && IsVisible() != 0)
        PostAppNotification(kNotifyRebuildMenuBar);
}

void V_Window::GetBounds(plat::Rect& out)
{
    out = {};
    if (hwnd != nullptr)
        plat::GetClientRect(hwnd, &out);
}

plat::HDC V_Window::AcquireDC(plat::Rect& out)
{
    // The caller gets the client bounds together with the device context, and gives the context
    // back through ReleaseDC while hwnd is still the same, since the release names the window
    // again.
    GetBounds(out);
    return GetPortDC(hwnd);
}

void V_Window::ReleaseDC(plat::HDC dc) { ReleasePortDC(hwnd, dc); }

// ---- Messages -------------------------------------------------------------------------

plat::LRESULT V_Window::HandleMessage(uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    switch (message) {
    case plat::WM_CREATE:
        return 0;
    case plat::WM_SIZE:
        RelayoutPanes();
        // The default MDI child procedure has to see WM_SIZE too, or maximised children would not
        // be handled properly.
        return -1;
    case plat::WM_CLOSE:
        // A non-zero answer means the owner has dealt with the close itself, and the window is
        // left alone.
        if (owner != nullptr && owner->TakeWindowClose(this) != 0)
            return 0;
        // Sent rather than posted, so that the window is restored while its handle still exists.
        // The message comes back through the WM_SYSCOMMAND case below, which clears minimised.
        plat::SendMessage(hwnd, plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
        // Close may have ended this object's life, so nothing but a constant is returned after it.
        Close();
        return 0;
    case plat::WM_ERASEBKGND:
        return 0;
    case plat::WM_ACTIVATEAPP:
        // When the program loses the activation (wParam 0) a palette remembers whether it was
        // visible and hides. On return only a palette that was visible comes back, so one the user
        // had closed stays closed.
        if (flags & kWindowFloating) {
            if (wParam == 0) {
                visibleBeforeDeactivation = plat::IsWindowVisible(hwnd) ? 1 : 0;
                if (visibleBeforeDeactivation)
                    plat::ShowWindow(hwnd, plat::SW_HIDE);
            } else if (visibleBeforeDeactivation) {
                plat::ShowWindow(hwnd, plat::SW_RESTORE);
            }
        }
        return -1;
    case plat::WM_GETMINMAXINFO:
        // The system can ask for this before WM_CREATE, when the object is found only through
        // gWindowBeingCreated; Create therefore fills in the limits before it makes the window.
        // Dialog-like windows keep the system's limits.
        if ((flags & kWindowDialogLike) == 0) {
            auto* mmi = reinterpret_cast<plat::MINMAXINFO*>(lParam);
            mmi->ptMinTrackSize = {minWidth, minHeight};
            mmi->ptMaxTrackSize = {maxWidth, maxHeight};
        }
        return -1;
    case plat::WM_NCHITTEST:
        // The system puts this question to the window under the pointer, so its arrival here means
        // that the pointer is on this window itself and not on a child window.
        EndPaneHover();
        return -1;
    case plat::WM_KEYDOWN:
        // The result of KeyDown is the message's answer, so a -1 from it passes the key on to the
        // default handling.
        return KeyDown(static_cast<int32_t>(wParam), GetModifierBits());
    case plat::WM_MOUSEMOVE:
        SetCursorKind(kCursorArrow);
        return 0;
    case plat::WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF022
        // still counts as SC_MINIMIZE, 0xF020. The flag changes before the default handling
        // carries the command out.
        if ((wParam & 0xFFF0) == plat::SC_MINIMIZE)
            minimised = 1;
        else if ((wParam & 0xFFF0) == plat::SC_MAXIMIZE || (wParam & 0xFFF0) == plat::SC_RESTORE)
            minimised = 0;
        return -1;
    case plat::WM_PARENTNOTIFY:
        return 0;
    case plat::WM_MDIACTIVATE:
        // Both the child losing the activation and the one gaining it receive this message; lParam
        // names the gaining one, so each compares it with its own handle.
        if (reinterpret_cast<plat::HWND>(lParam) == hwnd)
            Activate();
        else
            Deactivate();
        return 0;
    case plat::WM_QUERYNEWPALETTE:
        RealizeAppPalette(hwnd);
        return 1;
    case plat::WM_PALETTECHANGED:
        plat::InvalidateRect(hwnd, nullptr, false);
        return -1;
    case plat::WM_ACTIVATE:
        // The system activates the topmost window when the active one goes (another
        // garden's frame closed, the title screen ended): a palette or the status line it
        // lands on gives it back to the frame once that window is gone. What activated this
        // window on purpose keeps it (the click, or a window still there).
        if ((flags & kWindowHandBackMask) != 0 && plat::LOWORD(wParam) == plat::WA_ACTIVE)
            plat::PostMessage(hwnd, kActivationHandBackMessage, kHandBackIfGone, lParam);
        return -1;
    case kActivationHandBackMessage:
        if ((flags & kWindowHandBackMask) != 0) {
            // Because the message is posted, a window that was closing when the activation moved
            // has had time to disappear. A null lParam, as when the activation came from another
            // program, is no window either and lets the hand-back go on.
            if (wParam == kHandBackIfGone && plat::IsWindow(reinterpret_cast<plat::HWND>(lParam)))
                return 0;
            plat::Point p{};
            plat::GetCursorPos(&p);
            plat::ScreenToClient(hwnd, &p);
            V_Pane* pane = FindPaneAt(p.x, p.y);
            // Taking the activation away would disturb a list that is open under the pointer, so
            // the palette keeps it for now. FindPaneAt is given client coordinates, hence the
            // conversion above.
            if (pane != nullptr && PaneListDropped(pane) != 0)
                return 0;
            // The activation may have moved on since the message was posted; only a window that
            // still holds it gives it away.
            if (plat::GetActiveWindow() == hwnd) {
                plat::HWND front = gFrontFrameWindow;
                if (front == nullptr && GetActiveOwner() != nullptr)
                    front = GetActiveOwner()->FrameWindow();
                // The front frame went: this window's own frame takes the activation.
                if (front == nullptr && owner != nullptr)
                    front = owner->FrameWindow();
                if (front != nullptr)
                    plat::SetActiveWindow(front);
            }
        }
        return 0;
    default:
        return -1;
    }
}

// Slot 0 of the window's extra storage holds the object, so both window classes must reserve room
// for a pointer there. The slot is empty until WM_CREATE, and earlier messages go to the object
// being created.
plat::LRESULT HandleWindowMessage(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    auto* window = reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(hwnd, 0));
    if (window == nullptr) {
        window = GetWindowBeingCreated();
        if (window == nullptr)
            return -1;
    }
    if (message == plat::WM_CREATE) {
        plat::SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(window));
        // The handle is needed by everything the window does from here on, before
        // CreateWindowEx has returned it.
        window->SetHwndDuringCreation(hwnd);
        // Posted so that it runs after the creation is complete. The zero lParam names no window,
        // so the test for a window still there cannot hold up the hand-back.
        if ((window->Flags() & kWindowHandBackMask) != 0)
            plat::PostMessage(hwnd, kActivationHandBackMessage, 0, 0);
        return 0;
    }
    // gWindowBeingCreated stays set after the creation, so a different window with an empty slot
    // could be matched with this object. The handle comparison turns such messages over to the
    // default handling.
    if (window->GetHwnd() != nullptr && window->GetHwnd() != hwnd)
        return -1;
    return window->HandleMessage(message, wParam, lParam);
}

// Serves the MDI children, whose unhandled messages must go to DefMDIChildProc; DefWindowProc
// would break maximising and switching between children.
plat::LRESULT WindowProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    const plat::LRESULT r = HandleWindowMessage(hwnd, message, wParam, lParam);
    if (r != -1)
        return r;
    return plat::DefMDIChildProc(hwnd, message, wParam, lParam);
}

namespace {

// The class name is checked before slot 0 is read, because in a window of another class that slot
// can hold anything. The answer is also null for a windoid that has not yet had its WM_CREATE, so
// callers test it.
V_Window* WindoidOf(plat::HWND hwnd)
{
    char name[33] = {};
    plat::GetClassName(hwnd, name, sizeof name);
    return std::strcmp(name, kWindoidClassName) == 0 ? reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(hwnd, 0))
                                                     : nullptr;
}

// The floating palettes stand over the frame's plain windoids (the side panel's gallery, the
// status line), which lie where a palette is first placed: a plain windoid raised by being
// shown or clicked goes just under the lowest palette of its owner, never over one.
void KeepUnderFloatingPalettes(plat::HWND hwnd, plat::WINDOWPOS& pos)
{
    // Only a request to go to the very top is altered; a change that keeps the order or names
    // another position passes untouched.
    if ((pos.flags & plat::SWP_NOZORDER) != 0 || pos.hwndInsertAfter != plat::HWND_TOP)
        return;
    const V_Window* window = WindoidOf(hwnd);
    if (window == nullptr || (window->Flags() & kWindowBorderless) == 0 ||
        (window->Flags() & (kWindowFloating | kWindowModalMask | kWindowModalPopup)) != 0)
        return;
    const plat::HWND owner = plat::GetWindow(hwnd, plat::GW_OWNER);
    if (owner == nullptr)
        return;
    plat::HWND lowest = nullptr;
    // The walk goes from the top of the screen order downwards, so the last palette found is the
    // lowest. With P1, another window, P2 and then this windoid, P2 is kept and the windoid is
    // placed directly under it. Without a palette the request stands.
    for (plat::HWND h = plat::GetTopWindow(nullptr); h != nullptr; h = plat::GetWindow(h, plat::GW_HWNDNEXT)) {
        if (h == hwnd || plat::GetWindow(h, plat::GW_OWNER) != owner)
            continue;
        if (const V_Window* other = WindoidOf(h); other != nullptr && (other->Flags() & kWindowFloating) != 0)
            lowest = h;
    }
    if (lowest != nullptr)
        pos.hwndInsertAfter = lowest;
}

}  // namespace

plat::LRESULT WindoidProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<plat::WINDOWPOS*>(lParam);
        // The structure is edited in place before the system acts on it. Freezing already rules
        // out any reordering, so the palette rule is needed only otherwise.
        if (gFreezeWindoids != 0)
            pos->flags |= plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOOWNERZORDER;
        else
            KeepUnderFloatingPalettes(hwnd, *pos);
    }
    const plat::LRESULT r = HandleWindowMessage(hwnd, message, wParam, lParam);
    if (r != -1)
        return r;
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

namespace {

// Null while no owner is active, which the readers here test for. Nothing in this code notices an
// owner's deletion, so SetActiveOwner has to be called before the pointer goes stale.
V_WindowOwner* gActiveOwner = nullptr;

}  // namespace

V_WindowOwner* GetActiveOwner() { return gActiveOwner; }
void SetActiveOwner(V_WindowOwner* owner) { gActiveOwner = owner; }

V_Window* GetActiveChildWindow(V_WindowOwner* frame)
{
    // A null frame stands for the active owner, which is how Close asks whether it is closing the
    // active child.
    if (frame == nullptr)
        frame = GetActiveOwner();
    if (frame == nullptr || frame->MdiClientWindow() == nullptr)
        return nullptr;
    auto child = reinterpret_cast<plat::HWND>(plat::SendMessage(frame->MdiClientWindow(), plat::WM_MDIGETACTIVE, 0, 0));
    if (child == nullptr || !plat::IsChild(frame->MdiClientWindow(), child))
        return nullptr;
    // Relies on each child of the MDI client keeping its V_Window in slot 0, as
    // HandleWindowMessage arranges.
    return reinterpret_cast<V_Window*>(plat::GetWindowLongPtr(child, 0));
}
