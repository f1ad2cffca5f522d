// Device input into messages: keys to the focus, pointer events through hit testing,
// mouse activation and double clicks, the capture, and key state.
#include "plat/input.h"

#include "plat/clock.h"
#include "plat/codepage.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/window.h"
#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace plat {

// platform/msgbox_drop.cpp: posts WM_DROPFILES to the window that accepts the drop.
void QueueFileDrop(Point screen, const std::vector<std::string>& files);

namespace {

constexpr uint32_t kDoubleClickMs = 500;
bool g_altAlone = false;  // Alt is down and no other key or button went down since

bool AsyncDown(int32_t vk) { return (g_wm.asyncKeys[vk & 0xFF] & 0x80) != 0; }

void SetAsync(int32_t vk, bool down)
{
    auto& k = g_wm.asyncKeys[vk & 0xFF];
    if (down && (k & 0x80) == 0) k ^= 0x01;
    k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

int32_t ButtonVk(int32_t button) { return button == 2 ? VK_RBUTTON : button == 3 ? VK_MBUTTON : VK_LBUTTON; }

uint32_t DownMessage(int32_t button)
{
    return button == 2 ? WM_RBUTTONDOWN : button == 3 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
}

void MouseActivate(WindowRec* target, int32_t hit, uint32_t message, bool* eat)
{
    WindowRec* root = GetAncestor(target, GA_ROOT);
    if (root == nullptr) return;
    if (root != g_wm.active) {
        if (root->style & WS_DISABLED) return;
        const LRESULT ma = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                       MAKELPARAM(hit, static_cast<int32_t>(message)));
        if (ma == MA_NOACTIVATEANDEAT || ma == MA_ACTIVATEANDEAT) *eat = true;
        if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && IsLive(root))
            ActivateWindowInternal(root, WA_CLICKACTIVE);
    }
    // An MDI child under the press becomes the active child.
    for (WindowRec* c = target; IsLive(c) && c != root; c = c->parent)
        if (c->parent->mdi && MdiActiveChild(c->parent) != c) SendMessage(c, WM_CHILDACTIVATE, 0, 0);
}

// Routes one pointer message: to the capture, or to the window under the pointer after
// asking it what was hit.
void RouteMouse(Point pos, uint32_t clientMessage, uint32_t time, int32_t button, bool isDown)
{
    const uint32_t mk = CurrentMkFlags();
    MSG m{nullptr, clientMessage, mk, 0, time, pos};
    if (IsLive(g_wm.capture)) {
        const Point o = ClientOriginOnScreen(g_wm.capture);
        m.hwnd = g_wm.capture;
        m.lParam = MAKELPARAM(pos.x - o.x, pos.y - o.y);
    } else {
        WindowRec* w = WindowFromPoint(pos);
        g_wm.lastMoveTarget = w;  // it has heard of the pointer: no synthesised move needed
        if (w == nullptr) return;
        if (GetAncestor(w, GA_ROOT)->style & WS_DISABLED) return;  // a modal window is up
        const auto hit = static_cast<int32_t>(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(pos.x, pos.y)));
        if (!IsLive(w) || hit == HTTRANSPARENT || hit == HTNOWHERE || hit == HTERROR) return;
        if (isDown) {
            bool eat = false;
            MouseActivate(w, hit, clientMessage, &eat);
            if (eat || !IsLive(w)) return;
            if (IsLive(g_wm.capture)) {  // activation handlers may have taken the capture
                RouteMouse(pos, clientMessage, time, button, false);
                return;
            }
        }
        m.hwnd = w;
        if (hit == HTCLIENT) {
            const Point o = ClientOriginOnScreen(w);
            m.lParam = MAKELPARAM(pos.x - o.x, pos.y - o.y);
        } else {
            m.message = clientMessage - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            m.wParam = static_cast<WPARAM>(hit);
            m.lParam = MAKELPARAM(pos.x, pos.y);
        }
    }
    if (isDown) {
        // Double clicks: same window and button, within the time and the small box.
        const bool wantsDouble = m.message != clientMessage ||
                                 (m.hwnd->cls && (m.hwnd->cls->info.style & CS_DBLCLKS));
        const auto& lc = g_wm.lastClick;
        const bool isDouble = wantsDouble && lc.hwnd == m.hwnd && lc.button == button &&
                              !lc.wasDouble && time - lc.timeMs <= kDoubleClickMs &&
                              std::abs(pos.x - lc.pos.x) <= metrics::kDoubleClick / 2 &&
                              std::abs(pos.y - lc.pos.y) <= metrics::kDoubleClick / 2;
        if (isDouble) {
            m.message += 2;  // xBUTTONDOWN -> xBUTTONDBLCLK, for client and non-client alike
            g_wm.lastClick.wasDouble = true;
        } else {
            g_wm.lastClick = {m.hwnd, button, time, pos, false};
        }
    }
    QueueInputMessage(m, mk);
}

void RouteKey(const InputEvent& ev, uint32_t time)
{
    const int32_t vk = ev.key & 0xFF;
    const bool down = ev.kind == InputKind::KeyDown;
    const bool wasDown = AsyncDown(vk);
    SetAsync(vk, down);
    bool altTappedAlone = false;
    if (vk == VK_MENU) {
        if (down && !wasDown) g_altAlone = true;
        if (!down) altTappedAlone = std::exchange(g_altAlone, false) && !ev.letGo;
    } else if (down) {
        g_altAlone = false;
    }
    const bool alt = AsyncDown(VK_MENU);
    const bool ctrl = AsyncDown(VK_CONTROL);
    if (down && vk == VK_F4 && alt && !ctrl) {
        // Closing with Alt+F4 is the window manager's: the active window is asked to close.
        if (IsLive(g_wm.active)) {
            MSG m{g_wm.active, WM_SYSCOMMAND, SC_CLOSE, 0, time, g_wm.cursor};
            QueueInputMessage(m, 0);
        }
        return;
    }
    WindowRec* target = IsLive(g_wm.focus) ? g_wm.focus : g_wm.active;
    if (!IsLive(target)) return;
    // Alt without Ctrl makes system keys; so does any key while nothing has the focus.
    const bool sys = (alt && !ctrl) || vk == VK_MENU || vk == VK_F10 || !IsLive(g_wm.focus);
    uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    uint32_t lp = 1;                    // repeat count
    if (alt) lp |= 1u << 29;            // context code
    if (wasDown) lp |= 1u << 30;        // previous key state
    if (!down) lp |= 1u << 31;          // transition state
    if (altTappedAlone) lp |= kAltTappedAlone;
    MSG m{target, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<int32_t>(lp)), time,
          g_wm.cursor};
    QueueInputMessage(m, 0);
}

// Characters as the keyboard layout made them (the backend's text input): letters of any
// layout and characters beyond ASCII, in the program's code page as pasted text is ('?'
// for what the page lacks). They go with the press that typed them, still queued, which
// is marked so that TranslateMessage gives them as its characters instead of guessing one
// from the key's US position; text with no press of its own (a key the backend has no code
// for, an input method) goes to the focus as WM_CHAR. Alt or Ctrl alone make menu keys and
// control characters from the key itself, and with nothing focused keys are system keys:
// text is then left to TranslateMessage, as are the control characters that keys make.
void QueueTypedText(const InputEvent& ev, uint32_t time)
{
    if (AsyncDown(VK_MENU) != AsyncDown(VK_CONTROL) || !IsLive(g_wm.focus)) return;
    std::string chars;
    for (char c : CodePageFromUtf8(ev.text))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) chars += c;
    if (chars.empty()) return;
    auto press = std::find_if(g_wm.input.rbegin(), g_wm.input.rend(), [](const QueuedInput& q) {
        return q.msg.message >= WM_KEYDOWN && q.msg.message <= WM_SYSKEYUP;
    });
    if (press != g_wm.input.rend() && press->msg.message == WM_KEYDOWN) {
        press->msg.lParam = static_cast<LPARAM>(static_cast<uint32_t>(press->msg.lParam) | kCharsFromText);
        press->text += chars;
        return;
    }
    for (char c : chars) {
        MSG m{g_wm.focus, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1, time, g_wm.cursor};
        QueueInputMessage(m, 0);
    }
}

// The keyboard went to another program. An Alt tapped just before (the press of a switch
// to another window that the window manager took the rest of) must not leave the menu bar
// in keyboard mode, where the next letter typed on the return would open a menu; nor does
// a menu stay open for keys that go elsewhere. The keys held were let go before this.
void ForgetKeyboardModes()
{
    g_altAlone = false;
    for (QueuedInput& q : g_wm.input)
        if (q.msg.message == WM_SYSKEYUP)
            q.msg.lParam = static_cast<LPARAM>(static_cast<uint32_t>(q.msg.lParam) & ~kAltTappedAlone);
    EndMenu();
}

void SystemShutdownRequest()
{
    // Like a session ending: every top-level window may refuse; then they are told.
    std::vector<WindowRec*> tops = g_wm.desktop->children;
    bool agreed = true;
    for (WindowRec* t : tops)
        if (IsLive(t) && SendMessage(t, WM_QUERYENDSESSION, 0, 0) == 0) {
            agreed = false;
            break;
        }
    tops = g_wm.desktop->children;
    for (WindowRec* t : tops)
        if (IsLive(t)) SendMessage(t, WM_ENDSESSION, agreed ? 1 : 0, 0);
    if (agreed) PostQuitMessage(0);
}

}  // namespace

uint32_t CurrentMkFlags()
{
    uint32_t mk = 0;
    if (AsyncDown(VK_LBUTTON)) mk |= MK_LBUTTON;
    if (AsyncDown(VK_RBUTTON)) mk |= MK_RBUTTON;
    if (AsyncDown(VK_MBUTTON)) mk |= MK_MBUTTON;
    if (AsyncDown(VK_SHIFT)) mk |= MK_SHIFT;
    if (AsyncDown(VK_CONTROL)) mk |= MK_CONTROL;
    return mk;
}

void TranslateRawInput(const InputEvent& ev)
{
    if (!g_wm.started) return;
    const uint32_t time = ev.timeMs != 0 ? ev.timeMs : GetTickCount();
    const bool pointer = ev.kind == InputKind::MouseMove || ev.kind == InputKind::ButtonDown ||
                         ev.kind == InputKind::ButtonUp;
    if (pointer) {
        g_wm.cursor = ev.pos;
        g_wm.pointerKnown = true;
        if (ev.kind != InputKind::MouseMove) SetAsync(ButtonVk(ev.button), ev.kind == InputKind::ButtonDown);
        if (ev.kind == InputKind::ButtonDown) g_altAlone = false;
        if (g_wm.tracking.hwnd != nullptr) {
            NcTrackInput(ev);
            return;
        }
    }
    switch (ev.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp:
        RouteKey(ev, time);
        break;
    case InputKind::Text:
        QueueTypedText(ev, time);
        break;
    case InputKind::MouseMove:
        RouteMouse(ev.pos, WM_MOUSEMOVE, time, 0, false);
        break;
    case InputKind::ButtonDown:
        RouteMouse(ev.pos, DownMessage(ev.button), time, ev.button, true);
        break;
    case InputKind::ButtonUp:
        RouteMouse(ev.pos, DownMessage(ev.button) + 1, time, ev.button, false);
        break;
    case InputKind::Wheel: {
        WindowRec* w = IsLive(g_wm.focus) ? g_wm.focus : WindowFromPoint(ev.pos);
        if (w == nullptr) break;
        const uint32_t mk = CurrentMkFlags();
        MSG m{w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int32_t>(mk), ev.wheelDelta * 120),
              MAKELPARAM(ev.pos.x, ev.pos.y), time, ev.pos};
        QueueInputMessage(m, mk);
        break;
    }
    case InputKind::Quit:
        SystemShutdownRequest();
        break;
    case InputKind::DropFiles:
        QueueFileDrop(ev.pos, ev.files);
        break;
    case InputKind::Resize:
        if (ev.size.width > 0 && ev.size.height > 0) {
            ScreenCreate(ev.size);
            g_wm.desktop->rect = {0, 0, ev.size.width, ev.size.height};
            g_wm.desktop->client = g_wm.desktop->rect;
            ExposeScreenRect(g_wm.desktop->rect, nullptr);
            KeepWindowsOnScreen();
        }
        break;
    case InputKind::Expose:
        MarkScreenDirty({0, 0, ScreenBuffer().width, ScreenBuffer().height});
        break;
    case InputKind::FocusLost:
        ForgetKeyboardModes();
        break;
    }
}

bool SynthesiseMouseMove()
{
    if (!g_wm.pointerKnown || IsLive(g_wm.capture) || g_wm.tracking.hwnd != nullptr) return false;
    WindowRec* w = WindowFromPoint(g_wm.cursor);
    if (w == g_wm.lastMoveTarget) return false;
    const size_t before = g_wm.input.size();
    RouteMouse(g_wm.cursor, WM_MOUSEMOVE, GetTickCount(), 0, false);
    return g_wm.input.size() >= before && !g_wm.input.empty() &&
           (g_wm.input.back().msg.message == WM_MOUSEMOVE ||
            g_wm.input.back().msg.message == WM_NCMOUSEMOVE);
}

int16_t GetKeyState(int32_t virtualKey)
{
    const uint8_t k = g_wm.syncKeys[virtualKey & 0xFF];
    return static_cast<int16_t>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

int16_t GetAsyncKeyState(int32_t virtualKey)
{
    return static_cast<int16_t>(AsyncDown(virtualKey) ? 0x8000 : 0);
}

HWND SetCapture(HWND hwnd)
{
    if (hwnd != nullptr && !IsLive(hwnd)) return nullptr;
    WindowRec* old = g_wm.capture;
    g_wm.capture = hwnd;
    if (IsLive(old) && old != hwnd)
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return IsLive(old) ? old : nullptr;
}

bool ReleaseCapture()
{
    DropCapture();
    return true;
}

HWND GetCapture() { return g_wm.capture; }

bool GetCursorPos(Point* out)
{
    if (out == nullptr) return false;
    *out = g_wm.cursor;
    return true;
}

bool SetCursorPos(int32_t x, int32_t y)
{
    g_wm.cursor = {x, y};
    return true;
}

uint32_t GetDoubleClickTime() { return kDoubleClickMs; }

namespace test {

void PostInput(const InputEvent& event)
{
    NoteInputArrived(event);
    g_wm.rawInput.push_back(event);
    if (g_wm.backend) g_wm.backend->Wake();
}

void MouseMoveTo(Point screen)
{
    InputEvent ev;
    ev.kind = InputKind::MouseMove;
    ev.pos = screen;
    PostInput(ev);
}

void MouseDown(Point screen, int32_t button)
{
    InputEvent ev;
    ev.kind = InputKind::ButtonDown;
    ev.pos = screen;
    ev.button = button;
    PostInput(ev);
}

void MouseUp(Point screen, int32_t button)
{
    InputEvent ev;
    ev.kind = InputKind::ButtonUp;
    ev.pos = screen;
    ev.button = button;
    PostInput(ev);
}

void KeyDown(int32_t virtualKey)
{
    InputEvent ev;
    ev.kind = InputKind::KeyDown;
    ev.key = virtualKey;
    PostInput(ev);
}

void KeyUp(int32_t virtualKey)
{
    InputEvent ev;
    ev.kind = InputKind::KeyUp;
    ev.key = virtualKey;
    PostInput(ev);
}

}  // namespace test

}  // namespace plat
