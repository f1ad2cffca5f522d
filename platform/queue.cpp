// The message queue: posting, sending, taking with filters, pacing of the pane tick,
// key-to-character translation, dispatching, waiting and the test loop.
#include "plat/message.h"

#include "plat/clock.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/screen.h"
#include "plat/signals.h"
#include "control_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace plat {

namespace {

bool FilterMatches(const MSG& m, HWND hwnd, uint32_t mn, uint32_t mx)
{
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd != nullptr) return false;
    } else if (hwnd != nullptr && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd)) {
        return false;
    }
    if (mn == 0 && mx == 0) return true;
    return m.message >= mn && m.message <= mx;
}

bool RangeHas(uint32_t message, uint32_t mn, uint32_t mx)
{
    return (mn == 0 && mx == 0) || (message >= mn && message <= mx);
}

uint32_t StatusBitFor(uint32_t message)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) return QS_MOUSEMOVE;
    if ((message > WM_MOUSEMOVE && message <= WM_MOUSELAST) ||
        (message > WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK))
        return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE;
}

bool IsMouseMessage(uint32_t m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// A pane tick for a window is due once the program's tick has moved on since the last
// one that window took.
bool PaneTickDue(const QueuedMessage& q)
{
    if (!q.paced || !IsLive(q.msg.hwnd)) return true;
    const WindowRec* w = q.msg.hwnd;
    return !w->hasPaneTick || GetAppTicks() != w->lastPaneTick;
}

// For a tick not yet due (the program's tick is still the one its window last took): the
// time to the next tick's start. Counted from now, not as the product of the next tick and
// its length, which wraps to 0 at the clock's last tick and was never "later" than now.
uint32_t PaneTickDueInMs(const QueuedMessage&)
{
    return kTickMs - GetTickCount() % kTickMs;
}

// Sync key state follows the input messages the program takes.
void NoteInputTaken(const MSG& m)
{
    auto setKey = [](int32_t vk, bool down) {
        auto& k = g_wm.syncKeys[vk & 0xFF];
        if (down && (k & 0x80) == 0) k ^= 0x01;
        k = static_cast<uint8_t>(down ? (k | 0x80) : (k & ~0x80));
    };
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        setKey(static_cast<int32_t>(m.wParam), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        setKey(static_cast<int32_t>(m.wParam), false);
        break;
    default:
        break;
    }
    if (IsMouseMessage(m.message)) {
        // Buttons and modifiers as they were when the message arrived.
        const uint32_t mk = static_cast<uint32_t>(m.wParam);
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL) {
            setKey(VK_LBUTTON, (mk & MK_LBUTTON) != 0);
            setKey(VK_RBUTTON, (mk & MK_RBUTTON) != 0);
            setKey(VK_MBUTTON, (mk & MK_MBUTTON) != 0);
        }
    }
}

// Input is routed when it arrives; what changed since (capture, focus) is applied when
// it is taken, so a drag that began with a press still queued reaches the capture.
void Retarget(QueuedInput& q)
{
    MSG& m = q.msg;
    if (IsMouseMessage(m.message) && m.message != WM_MOUSEWHEEL && IsLive(g_wm.capture) &&
        m.hwnd != g_wm.capture) {
        if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)
            m.message = m.message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
        const Point o = ClientOriginOnScreen(g_wm.capture);
        m.hwnd = g_wm.capture;
        m.wParam = q.mkFlags;
        m.lParam = MAKELPARAM(m.pt.x - o.x, m.pt.y - o.y);
    } else if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
        // A key whose window is gone goes to the active window when nothing has the focus.
        if (IsLive(g_wm.focus))
            m.hwnd = g_wm.focus;
        else if (m.hwnd == nullptr && IsLive(g_wm.active))
            m.hwnd = g_wm.active;
    }
}

bool IsKeyMessage(uint32_t message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

WindowRec* RootOf(WindowRec* w)
{
    while (w != nullptr && w->parent != nullptr && !w->parent->isDesktop) w = w->parent;
    return w;
}

bool IsFreshPress(const MSG& m)
{
    return (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
           (static_cast<uint32_t>(m.lParam) & (1u << 30)) == 0;
}

// A repeat or release of a key that was pressed in another top-level window: the key
// meant something there (it ended a dialog, say), and the window now under it never saw
// it go down. Given to that window it could act twice or start menu mode.
bool PressedElsewhere(const MSG& m)
{
    if (!IsKeyMessage(m.message) || IsFreshPress(m)) return false;
    WindowRec* pressed = g_wm.keyPressRoot[m.wParam & 0xFF];
    return pressed != nullptr && pressed != RootOf(m.hwnd);
}

void NoteKeyTaken(const MSG& m)
{
    if (!IsKeyMessage(m.message)) return;
    WindowRec*& root = g_wm.keyPressRoot[m.wParam & 0xFF];
    if (IsFreshPress(m)) root = RootOf(m.hwnd);
    else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) root = nullptr;
}

WindowRec* FindPaintWindow(WindowRec* w, HWND filter)
{
    if ((w->style & WS_VISIBLE) == 0 && !w->isDesktop) return nullptr;
    if (!w->isDesktop && (!w->update.IsEmpty() || w->internalPaint) &&
        (filter == nullptr || w == filter || IsChild(filter, w)))
        return w;
    for (WindowRec* c : w->children)
        if (WindowRec* f = FindPaintWindow(c, filter)) return f;
    return nullptr;
}

bool TakeMessage(MSG* out, HWND hwnd, uint32_t mn, uint32_t mx, bool remove)
{
    if (!g_wm.started) return false;
    PumpInput(0);
    CaretBlink();
    // 1. Posted messages.
    for (auto it = g_wm.posted.begin(); it != g_wm.posted.end(); ++it) {
        if (!FilterMatches(it->msg, hwnd, mn, mx)) continue;
        if (!PaneTickDue(*it)) {
            // Not yet due: a look without removing still sees it waiting.
            if (!remove) {
                *out = it->msg;
                return true;
            }
            continue;
        }
        *out = it->msg;
        if (remove) {
            if (it->paced && IsLive(it->msg.hwnd)) {
                it->msg.hwnd->hasPaneTick = true;
                it->msg.hwnd->lastPaneTick = GetAppTicks();
            }
            g_wm.posted.erase(it);
        }
        return true;
    }
    // 2. The quit request, whatever the filter.
    if (g_wm.quitPending && hwnd != reinterpret_cast<HWND>(-1)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(g_wm.quitCode), 0, GetTickCount(), g_wm.cursor};
        if (remove) g_wm.quitPending = false;
        return true;
    }
    // 3. Input.
    for (auto it = g_wm.input.begin(); it != g_wm.input.end();) {
        QueuedInput q = *it;
        if (remove || q.msg.hwnd == nullptr) Retarget(q);
        if (q.msg.hwnd == nullptr) {
            // A key whose window is gone and no window left to take it: only the key
            // state follows it.
            if (!remove) {
                ++it;
                continue;
            }
            NoteInputTaken(q.msg);
            it = g_wm.input.erase(it);
            continue;
        }
        if (remove && PressedElsewhere(q.msg)) {
            // Only the key state follows it.
            NoteInputTaken(q.msg);
            NoteKeyTaken(q.msg);
            it = g_wm.input.erase(it);
            continue;
        }
        if (!FilterMatches(q.msg, hwnd, mn, mx)) {
            ++it;
            continue;
        }
        *out = q.msg;
        if (remove) {
            if (q.msg.message == WM_KEYDOWN) g_wm.keyText = std::move(it->text);
            g_wm.input.erase(it);
            NoteInputTaken(*out);
            NoteKeyTaken(*out);
        }
        return true;
    }
    // 4. Paint.
    if (hwnd != reinterpret_cast<HWND>(-1) && RangeHas(WM_PAINT, mn, mx)) {
        if (WindowRec* w = FindPaintWindow(g_wm.desktop, hwnd)) {
            *out = MSG{w, WM_PAINT, 0, 0, GetTickCount(), g_wm.cursor};
            return true;
        }
    }
    // 5. The synthesised mouse move.
    if (remove && g_wm.synthMovePending && hwnd == nullptr &&
        (RangeHas(WM_MOUSEMOVE, mn, mx) || RangeHas(WM_NCMOUSEMOVE, mn, mx))) {
        g_wm.synthMovePending = false;
        if (SynthesiseMouseMove() && !g_wm.input.empty()) {
            QueuedInput q = g_wm.input.back();
            if (FilterMatches(q.msg, hwnd, mn, mx)) {
                g_wm.input.pop_back();
                *out = q.msg;
                NoteInputTaken(*out);
                return true;
            }
        }
    }
    return false;
}

bool NothingToPaint() { return FindPaintWindow(g_wm.desktop, nullptr) == nullptr; }

// How long a loop with nothing to take may sleep: until the earliest paced tick
// (tickDueMs, -1 for none) or the caret's next blink. A fake clock stands still while the
// loop sleeps, so there the blink is no reason to wake.
int32_t SleepMs(int32_t tickDueMs)
{
    const int32_t blink = test::IsClockFake() ? -1 : CaretBlinkDueInMs();
    if (blink < 0) return tickDueMs;
    return tickDueMs < 0 ? blink : std::min(tickDueMs, blink);
}

// How long until the earliest paced tick is due, or -1 when none waits. A tick the
// filter takes that has fallen due since the queue was last looked at (bringing the
// screen up to date takes time) is due now: counted as none, the loop would sleep until
// the next input, and a held button would stop, still drawn pressed, after a random while.
int32_t NextDueMs(HWND hwnd = nullptr, uint32_t mn = 0, uint32_t mx = 0)
{
    int32_t best = -1;
    for (const QueuedMessage& q : g_wm.posted) {
        if (!q.paced) continue;
        if (PaneTickDue(q)) {
            if (FilterMatches(q.msg, hwnd, mn, mx)) return 0;
            continue;
        }
        const auto ms = static_cast<int32_t>(PaneTickDueInMs(q));
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

char VirtualKeyToChar(int32_t vk, bool shift, bool caps, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        return static_cast<char>((shift != caps) ? vk : vk + 32);
    }
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
    }
}

bool PressQueued()
{
    for (const QueuedInput& q : g_wm.input) {
        const uint32_t m = q.msg.message;
        const bool press = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                           m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK ||
                           m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN ||
                           m == WM_NCLBUTTONDBLCLK || m == WM_NCRBUTTONDBLCLK || m == WM_NCMBUTTONDBLCLK;
        if (press) return true;
    }
    return false;
}

bool IsUserInput(InputKind kind)
{
    switch (kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp:
    case InputKind::Text:
    case InputKind::MouseMove:
    case InputKind::ButtonDown:
    case InputKind::ButtonUp:
    case InputKind::Wheel: return true;
    default: return false;
    }
}

// Whether some window could take keys and the pointer now: one holds the capture, or a
// top-level window shows.
bool InputHasTaker()
{
    if (IsLive(g_wm.capture) || g_wm.tracking.hwnd != nullptr) return true;
    return g_wm.desktop != nullptr &&
           std::any_of(g_wm.desktop->children.begin(), g_wm.desktop->children.end(),
                       [](const WindowRec* w) { return (w->style & WS_VISIBLE) != 0; });
}

// Input held while no window shows is kept to a bound, so that a pointer moved for long
// over a window that shows nothing does not pile up without end: the oldest moves go
// first (a later one tells where the pointer is), then the oldest of the rest.
constexpr size_t kMostHeldInput = 512;

void BoundHeldInput(std::vector<InputEvent>& raw)
{
    size_t held = static_cast<size_t>(std::count_if(raw.begin(), raw.end(),
                                                    [](const InputEvent& ev) { return IsUserInput(ev.kind); }));
    if (held <= kMostHeldInput)
        return;
    const auto dropOldest = [&raw, &held](auto which) {
        size_t excess = held - kMostHeldInput;
        const auto end = std::remove_if(raw.begin(), raw.end(), [&](const InputEvent& ev) {
            if (excess == 0 || !which(ev))
                return false;
            --excess;
            return true;
        });
        held -= static_cast<size_t>(raw.end() - end);
        raw.erase(end, raw.end());
    };
    dropOldest([](const InputEvent& ev) { return ev.kind == InputKind::MouseMove; });
    dropOldest([](const InputEvent& ev) { return IsUserInput(ev.kind); });
}

}  // namespace

void QueueInputMessage(const MSG& msg, uint32_t mkFlags)
{
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        // Only the latest position matters; it goes behind everything queued so far.
        std::erase_if(g_wm.input, [](const QueuedInput& q) {
            return q.msg.message == WM_MOUSEMOVE || q.msg.message == WM_NCMOUSEMOVE;
        });
    }
    g_wm.input.push_back({msg, mkFlags, {}});
    g_wm.statusNew |= StatusBitFor(msg.message);
}

void NoteInputArrived(const InputEvent& ev)
{
    switch (ev.kind) {
    case InputKind::KeyDown:
    case InputKind::KeyUp: g_wm.statusNew |= QS_KEY; break;
    case InputKind::MouseMove: g_wm.statusNew |= QS_MOUSEMOVE; break;
    case InputKind::ButtonDown:
    case InputKind::ButtonUp:
    case InputKind::Wheel: g_wm.statusNew |= QS_MOUSEBUTTON; break;
    default: break;
    }
}

void PumpInput(int32_t timeoutMs)
{
    if (!g_wm.started || !g_wm.backend) return;
    std::vector<InputEvent> arrived;
    g_wm.backend->WaitEvents(timeoutMs, arrived);
    for (const InputEvent& ev : arrived) NoteInputArrived(ev);
    g_wm.rawInput.insert(g_wm.rawInput.end(), arrived.begin(), arrived.end());
    // Device events are translated in order, but none past a press that is still
    // queued: what the press's handler does (taking the capture, starting a drag)
    // decides where the following pointer events go. Keys and the pointer wait while no
    // window shows: given to nobody they would be lost, and the first window (at
    // start-up the title screen) is the one they were meant for. What concerns the host
    // window itself (its size, a quit) goes on meanwhile.
    const bool held = !InputHasTaker();
    if (held)
        BoundHeldInput(g_wm.rawInput);
    for (size_t i = 0; i < g_wm.rawInput.size() && !PressQueued();) {
        if (held && IsUserInput(g_wm.rawInput[i].kind)) {
            ++i;
            continue;
        }
        const InputEvent ev = g_wm.rawInput[i];
        g_wm.rawInput.erase(g_wm.rawInput.begin() + static_cast<std::ptrdiff_t>(i));
        TranslateRawInput(ev);
    }
}

void PresentScreen()
{
    if (!g_wm.started || !g_wm.backend) return;
    UpdateHostWindowTitle();
    const Rect dirty = ScreenTakeDirty();
    if (!dirty.IsEmpty()) g_wm.backend->Present(ScreenBuffer(), dirty);
}

namespace {

// A termination signal ends the session without asking anyone (plat/signals.h).
void EndSessionForSignal()
{
    if (TakeTerminationSignal() == 0) return;
    std::vector<WindowRec*> tops = g_wm.desktop->children;
    for (WindowRec* t : tops)
        if (IsLive(t)) SendMessage(t, WM_ENDSESSION, 1, ENDSESSION_CRITICAL);
    PostQuitMessage(0);
}

}  // namespace

int32_t GetMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax)
{
    if (msg == nullptr || !g_wm.started) return -1;
    if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(-1) && !IsLive(hwnd)) return -1;
    for (;;) {
        if (PendingTerminationSignal() != 0)
            EndSessionForSignal();
        if (TakeMessage(msg, hwnd, filterMin, filterMax, true)) {
            g_wm.statusNew = 0;
            g_wm.lastTaken = *msg;
            return msg->message == WM_QUIT ? 0 : 1;
        }
        PresentScreen();
        // A signal that landed after the look above sent a wake-up that the look for input
        // may have taken already: the sleep below would last until the next input.
        if (PendingTerminationSignal() != 0)
            continue;
        const int32_t due = NextDueMs(hwnd, filterMin, filterMax);
        if (test::IsClockFake() && due >= 0) {
            // Under a fake clock waiting is advancing the clock to the next due tick.
            test::AdvanceClock(static_cast<uint32_t>(due));
            continue;
        }
        PumpInput(SleepMs(due));
    }
}

bool PeekMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlags)
{
    if (msg == nullptr) return false;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!TakeMessage(msg, hwnd, filterMin, filterMax, remove)) {
        PresentScreen();
        return false;
    }
    g_wm.statusNew = 0;
    if (remove) g_wm.lastTaken = *msg;
    return true;
}

bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!g_wm.started) return false;
    if (hwnd != nullptr && !IsLive(hwnd)) return false;
    QueuedMessage q;
    q.msg = MSG{hwnd, message, wParam, lParam, GetTickCount(), g_wm.cursor};
    q.paced = message == kPaneTickMessage && hwnd != nullptr;
    g_wm.posted.push_back(q);
    g_wm.statusNew |= QS_POSTMESSAGE;
    if (g_wm.backend) g_wm.backend->Wake();
    return true;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (proc == nullptr) return 0;
    return proc(hwnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(hwnd)) return 0;
    return CallWindowProc(hwnd->proc, hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (msg == nullptr || msg->hwnd == nullptr || !IsLive(msg->hwnd)) return 0;
    if (msg->message == WM_PAINT) {
        SendPaintMessage(msg->hwnd);
        return 0;
    }
    return CallWindowProc(msg->hwnd->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool TranslateMessage(const MSG* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    if ((static_cast<uint32_t>(msg->lParam) & kCharsFromText) != 0) {
        // The layout's characters, taken with the press; a press taken and not translated
        // (a menu's key) types nothing, as with the characters guessed below.
        const std::string text = std::exchange(g_wm.keyText, {});
        for (auto c = text.rbegin(); c != text.rend(); ++c) {
            QueuedMessage q;
            q.msg = MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*c)),
                        static_cast<LPARAM>(static_cast<uint32_t>(msg->lParam) & ~kCharsFromText), msg->time, msg->pt};
            g_wm.posted.push_front(q);
        }
        return !text.empty();
    }
    const auto vk = static_cast<int32_t>(msg->wParam & 0xFF);
    const bool shift = (g_wm.syncKeys[VK_SHIFT] & 0x80) != 0;
    const bool ctrl = (g_wm.syncKeys[VK_CONTROL] & 0x80) != 0;
    const bool alt = (g_wm.syncKeys[VK_MENU] & 0x80) != 0;
    const bool caps = (g_wm.syncKeys[VK_CAPITAL] & 0x01) != 0;
    if (ctrl && alt) return false;
    const char ch = VirtualKeyToChar(vk, shift, caps, ctrl);
    if (ch == 0) return false;
    QueuedMessage q;
    q.msg = MSG{msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                static_cast<WPARAM>(static_cast<unsigned char>(ch)), msg->lParam, msg->time, msg->pt};
    g_wm.posted.push_front(q);
    return true;
}

void PostQuitMessage(int32_t exitCode)
{
    g_wm.quitPending = true;
    g_wm.quitCode = exitCode;
    if (g_wm.backend) g_wm.backend->Wake();
}

uint32_t GetQueueStatus(uint32_t flags)
{
    PumpInput(0);
    uint32_t now = 0;
    if (!g_wm.posted.empty()) now |= QS_POSTMESSAGE;
    for (const QueuedInput& q : g_wm.input) now |= StatusBitFor(q.msg.message);
    if (g_wm.started && !NothingToPaint()) now |= QS_PAINT;
    const uint32_t fresh = g_wm.statusNew & flags;
    g_wm.statusNew &= ~flags;
    return ((now & flags) << 16) | fresh;
}

bool HeldBackInputWaiting(InputKind kind, int32_t button)
{
    // What can become a message now does; what is left waits behind a queued press.
    PumpInput(0);
    return std::any_of(g_wm.rawInput.begin(), g_wm.rawInput.end(), [&](const InputEvent& ev) {
        return ev.kind == kind && (button == 0 || ev.button == button);
    });
}

uint32_t GetMessageTime() { return g_wm.lastTaken.time; }
Point GetMessagePos() { return g_wm.lastTaken.pt; }

bool WaitMessage()
{
    if (!g_wm.started) return false;
    MSG m;
    while (!TakeMessage(&m, nullptr, 0, 0, false)) {
        PresentScreen();
        const int32_t due = NextDueMs();
        if (test::IsClockFake() && due >= 0) {
            test::AdvanceClock(static_cast<uint32_t>(due));
            continue;
        }
        PumpInput(SleepMs(due));
    }
    return true;
}

bool WaitMessageTimeout(uint32_t timeoutMs)
{
    if (!g_wm.started) return false;
    const uint32_t start = GetTickCount();
    MSG m;
    while (!TakeMessage(&m, nullptr, 0, 0, false)) {
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        PresentScreen();
        const auto left = static_cast<int32_t>(timeoutMs - elapsed);
        const int32_t due = NextDueMs();
        const int32_t wait = due < 0 ? left : std::min(due, left);
        if (test::IsClockFake()) {
            test::AdvanceClock(static_cast<uint32_t>(wait));
            continue;
        }
        PumpInput(SleepMs(wait));
    }
    return true;
}

namespace test {

int32_t RunUntilIdle()
{
    int32_t count = 0;
    MSG m;
    // A bound keeps a test that repaints forever from hanging; no real scenario nears it.
    for (int32_t guard = 0; guard < 1000000; ++guard) {
        if (!TakeMessage(&m, nullptr, 0, 0, true)) break;
        if (m.message == WM_QUIT) {
            g_wm.quitPending = true;
            g_wm.quitCode = static_cast<int32_t>(m.wParam);
            break;
        }
        g_wm.lastTaken = m;
        g_wm.statusNew = 0;
        TranslateMessage(&m);
        DispatchMessage(&m);
        ++count;
    }
    PresentScreen();
    return count;
}

}  // namespace test

}  // namespace plat
