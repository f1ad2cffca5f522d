// Activation of top-level windows, the keyboard focus and enabling.
//
// Order of messages when B is activated while A is active:
//   A: WM_NCACTIVATE(0), WM_ACTIVATE(WA_INACTIVE, lParam B)
//   all top-level windows: WM_ACTIVATEAPP(1)   (only when the program was inactive)
//   B: (raised to the top) WM_NCACTIVATE(1), WM_ACTIVATE(WA_ACTIVE or WA_CLICKACTIVE,
//      lParam A); its default processing moves the focus: A's focus window gets
//      WM_KILLFOCUS, B WM_SETFOCUS.
#include "plat/input.h"
#include "plat/window.h"

#include "scrollbar_internal.h"
#include "window_internal.h"

namespace plat {

// Keeps g_wm.active and g_wm.focus and announces their changes through messages sent on the spot.
// State is written before the messages go out, and liveness and g_wm.active are tested again after
// sends, because a handler may destroy windows or activate another one. Activation and focus lead
// into each other: SetFocus activates the root of its target, and default WM_ACTIVATE processing
// calls SetFocus, so the early returns for an unchanged window end that loop. EnableWindow and
// SetAppActive take focus and capture away through the same functions.
HWND ActivateWindowInternal(WindowRec* w, uint32_t how)
{
    WindowRec* old = g_wm.active;
    if (w == old) return old;
    g_wm.active = w;
    if (IsLive(old)) {
        old->ncActive = false;
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        if (IsLive(old))
            SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                        reinterpret_cast<LPARAM>(w));
    }
    if (g_wm.active != w) return old;  // a handler activated something else meanwhile
    if (w == nullptr) {
        // With no new window to receive WM_ACTIVATE, nothing else would move the focus out of old,
        // so it is cleared here.
        if (g_wm.focus && IsLive(old) && (g_wm.focus == old || IsChild(old, g_wm.focus)))
            SetFocus(nullptr);
        return old;
    }
    if (!IsLive(w)) return old;
    if (!g_wm.appActive) {
        g_wm.appActive = true;
        // Handlers may create, destroy or reorder top-level windows, so the loop walks a copy and
        // checks each pointer before use.
        std::vector<WindowRec*> tops = g_wm.desktop->children;
        for (WindowRec* t : tops)
            if (IsLive(t)) SendMessage(t, WM_ACTIVATEAPP, 1, 0);
        if (!IsLive(w) || g_wm.active != w) return old;
    }
    if (g_wm.desktop->children.front() != w) {
        // SWP_NOACTIVATE keeps the raise from starting another activation of w.
        SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!IsLive(w) || g_wm.active != w) return old;
    }
    w->ncActive = true;
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    // A high word of 1 marks a minimised window; default processing then leaves the focus alone.
    if (IsLive(w) && g_wm.active == w)
        SendMessage(w, WM_ACTIVATE, MAKEWPARAM(static_cast<int32_t>(how), IsIconic(w) ? 1 : 0),
                    reinterpret_cast<LPARAM>(IsLive(old) ? old : nullptr));
    return IsLive(old) ? old : nullptr;
}

void ActivateNextWindow(WindowRec* leaving)
{
    auto usable = [leaving](WindowRec* t) {
        return IsLive(t) && t != leaving && (t->style & WS_VISIBLE) && (t->style & WS_DISABLED) == 0 &&
               !t->destroying;
    };
    WindowRec* next = nullptr;
    // leaving may be null, as SetAppActive passes it, so it is checked before its owner is read;
    // usable itself rejects a null owner.
    if (IsLive(leaving) && usable(leaving->owner)) next = leaving->owner;
    if (next == nullptr)
        for (WindowRec* t : g_wm.desktop->children)
            if (usable(t)) {
                next = t;
                break;
            }
    // If no window qualified, next is null and this call deactivates instead.
    ActivateWindowInternal(next, WA_ACTIVE);
}

HWND SetActiveWindow(HWND hwnd)
{
    if (hwnd != nullptr && !IsLive(hwnd)) return nullptr;
    // A child stands for its top-level window here, while null asks for no active window at all.
    WindowRec* w = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    return ActivateWindowInternal(w, WA_ACTIVE);
}

HWND GetActiveWindow() { return g_wm.active; }
// The result says only that hwnd was live, not that it ended up active.
bool SetForegroundWindow(HWND hwnd) { return IsLive(hwnd) && (SetActiveWindow(hwnd), true); }
HWND GetForegroundWindow() { return g_wm.active; }

HWND SetFocus(HWND hwnd)
{
    if (hwnd != nullptr && (!IsLive(hwnd) || hwnd->isDesktop)) return nullptr;
    WindowRec* old = g_wm.focus;
    if (hwnd == old) return old;
    if (hwnd != nullptr) {
        WindowRec* root = GetAncestor(hwnd, GA_ROOT);
        if (root != g_wm.active) {
            ActivateWindowInternal(root, WA_ACTIVE);
            if (!IsLive(hwnd)) return nullptr;
            // Activating root may already have moved the focus to root or to its lastFocus, so old
            // is read again; otherwise WM_KILLFOCUS would go to a window that has lost the focus
            // before.
            old = g_wm.focus;
            if (old == hwnd) return old;
        }
    }
    g_wm.focus = hwnd;
    // Default WM_ACTIVATE processing reads this to restore the focus. Clearing the focus does not
    // touch it, so it survives a deactivation.
    if (hwnd != nullptr) GetAncestor(hwnd, GA_ROOT)->lastFocus = hwnd;
    if (IsLive(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // If the WM_KILLFOCUS handler moved the focus elsewhere, WM_SETFOCUS must not follow for hwnd.
    if (hwnd != nullptr && IsLive(hwnd) && g_wm.focus == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(IsLive(old) ? old : nullptr), 0);
    return IsLive(old) ? old : nullptr;
}

HWND GetFocus() { return g_wm.focus; }

bool EnableWindow(HWND hwnd, bool enable)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    const bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
    // The result is the former disabled state, not success: enabling an enabled window returns
    // false and sends no WM_ENABLE.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
        hwnd->style &= ~WS_DISABLED;
    } else {
        hwnd->style |= WS_DISABLED;
        if (g_wm.focus && (g_wm.focus == hwnd || IsChild(hwnd, g_wm.focus))) SetFocus(nullptr);
        // SetFocus sends WM_KILLFOCUS, whose handler may destroy hwnd, hence the new check.
        if (IsLive(hwnd) && g_wm.capture == hwnd) ReleaseCapture();
    }
    if (IsLive(hwnd)) SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    // A disabled window's scroll bars are drawn greyed: they change their look with it now,
    // or they kept the old look until something covered them (an inactive view's bars
    // showed enabled, then greyed where an alert had been).
    if (IsLive(hwnd)) {
        RedrawScrollBar(hwnd, SB_VERT);
        RedrawScrollBar(hwnd, SB_HORZ);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) { return IsLive(hwnd) && (hwnd->style & WS_DISABLED) == 0; }

namespace test {

namespace {
WindowRec* g_lastActiveBeforeSwitch = nullptr;
}

void SetAppActive(bool active)
{
    // A repeated deactivation stops here; it would otherwise overwrite the remembered window with
    // null.
    if (!g_wm.started || active == g_wm.appActive) return;
    if (!active) {
        if (g_wm.capture) ReleaseCapture();
        g_lastActiveBeforeSwitch = g_wm.active;
        WindowRec* old = g_wm.active;
        g_wm.active = nullptr;
        if (IsLive(old)) {
            old->ncActive = false;
            SendMessage(old, WM_NCACTIVATE, 0, 0);
            if (IsLive(old)) SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        }
        g_wm.appActive = false;
        std::vector<WindowRec*> tops = g_wm.desktop->children;
        for (WindowRec* t : tops)
            if (IsLive(t)) SendMessage(t, WM_ACTIVATEAPP, 0, 0);
        if (g_wm.focus) SetFocus(nullptr);
    } else {
        // Set before ActivateWindowInternal runs, so that function skips its own WM_ACTIVATEAPP
        // round and windows are not told twice.
        g_wm.appActive = true;
        std::vector<WindowRec*> tops = g_wm.desktop->children;
        for (WindowRec* t : tops)
            if (IsLive(t)) SendMessage(t, WM_ACTIVATEAPP, 1, 0);
        WindowRec* back = g_lastActiveBeforeSwitch;
        g_lastActiveBeforeSwitch = nullptr;
        // The remembered window may have been destroyed or hidden while the program was inactive;
        // then the next usable one is chosen.
        if (IsLive(back) && (back->style & WS_VISIBLE)) ActivateWindowInternal(back, WA_ACTIVE);
        else ActivateNextWindow(nullptr);
    }
}

}  // namespace test

}  // namespace plat
