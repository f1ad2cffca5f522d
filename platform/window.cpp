// Window classes, window records, creation and destruction, relations, attributes and
// text, and the layer's start-up and shut-down.
#include "plat/window.h"

#include "plat/clock.h"
#include "plat/codepage.h"
#include "plat/icons.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/signals.h"
#include "control_internal.h"
#include "scrollbar_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <strings.h>

namespace plat {

// Keeps the tree of window records behind the HWNDs, with g_wm as the shared state: the live set,
// the classes, the queues and the active, focus and capture windows. Startup must fill it before a
// window can be created. CreateWindowEx links a record into its parent's children, listed front to
// back, and then sends the creation messages; DestroyWindow undoes this in two passes and moves
// the dead record to a graveyard. Window procedures run inside SendMessage and may destroy
// windows, so creation and destruction test IsLive again before going on. Shutdown tears down what
// is left.
WindowManager g_wm;

namespace {

// Class names compare without regard to case, so "Button" finds "BUTTON". Null when the name is
// null or unknown.
WindowClassRec* FindClass(const char* name)
{
    if (name == nullptr) return nullptr;
    for (auto& c : g_wm.classes)
        if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}

// Where CW_USEDEFAULT puts the next top-level window: a cascade from the top left.
int32_t g_defaultPlacement = 0;

Rect DefaultTopLevelRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const Framebuffer& fb = ScreenBuffer();
    if (x == CW_USEDEFAULT) {
        const int32_t step = metrics::kCaption + metrics::kFrame;
        // Eight positions in turn: the first window lands at 20, the second at 20 + step, and the
        // ninth at 20 again. A default x also replaces y.
        const int32_t k = g_defaultPlacement++ % 8;
        x = 20 + k * step;
        y = 20 + k * step;
    }
    if (w == CW_USEDEFAULT) {
        w = fb.width * 3 / 4;
        h = fb.height * 3 / 4;
    }
    return {x, y, x + w, y + h};
}

// Clears the pointers and queue entries in g_wm that name the window, so that no later message or
// input is dispatched to a dead record.
void ForgetWindowEverywhere(WindowRec* w)
{
    if (g_wm.active == w) g_wm.active = nullptr;
    if (g_wm.focus == w) g_wm.focus = nullptr;
    if (g_wm.capture == w) g_wm.capture = nullptr;
    if (g_wm.lastClick.hwnd == w) g_wm.lastClick = {};
    if (g_wm.lastMoveTarget == w) g_wm.lastMoveTarget = nullptr;
    std::erase_if(g_wm.posted, [w](const QueuedMessage& q) { return q.msg.hwnd == w; });
    // Keys still queued for the window are not lost with it: they go to whichever window
    // has the focus when they are taken, as a key-up after a dialog ended on the key-down
    // must still reach somebody (or the key would stay down for the program).
    for (QueuedInput& q : g_wm.input)
        if (q.msg.hwnd == w && q.msg.message >= WM_KEYFIRST && q.msg.message <= WM_KEYLAST) q.msg.hwnd = nullptr;
    // This has to follow the loop above: the window's keys have a null window by now, so what is
    // removed is its other input, such as mouse messages.
    std::erase_if(g_wm.input, [w](const QueuedInput& q) { return q.msg.hwnd == w; });
    if (g_wm.tracking.hwnd == w) g_wm.tracking = {};
    ScrollForget(w);
}

// First pass of destruction: a parent hears WM_DESTROY before its children do. The flag goes up
// before the message, so a DestroyWindow call for the same window from inside the handler returns
// at once instead of recursing.
void SendDestroyMessages(WindowRec* w)
{
    w->destroying = true;
    SendMessage(w, WM_DESTROY, 0, 0);
    // A procedure may destroy children itself while handling WM_DESTROY.
    std::vector<WindowRec*> kids = w->children;
    for (WindowRec* c : kids)
        if (IsLive(c) && !c->destroying) SendDestroyMessages(c);
}

// Keeps a dead record for a while (see kWindowGraveyardSize) and frees the oldest one.
void Bury(WindowRec* w)
{
    g_wm.graveyard.emplace_back(w);
    if (g_wm.graveyard.size() > kWindowGraveyardSize)
        g_wm.graveyard.pop_front();
}

// Second pass, in the opposite order: children get WM_NCDESTROY and leave before their parent. A
// procedure can release its own state on this message, as StaticProc does.
void SendNcDestroyAndFree(WindowRec* w)
{
    std::vector<WindowRec*> kids = w->children;
    for (WindowRec* c : kids)
        if (IsLive(c)) SendNcDestroyAndFree(c);
    SendMessage(w, WM_NCDESTROY, 0, 0);
    if (WindowRec* p = w->parent) {
        std::erase(p->children, w);
        if (p->mdi) MdiChildDestroyed(p, w);
    }
    for (const WindowRec* other : g_wm.live) {
        auto* o = const_cast<WindowRec*>(other);
        if (o->owner == w) o->owner = nullptr;
    }
    ForgetWindowEverywhere(w);
    g_wm.live.erase(w);
    // The record stays in the graveyard for a while, so its containers are emptied now instead of
    // when it is finally freed.
    w->children = {};
    w->extra = {};
    w->update = {};
    w->text = {};
    MdiForget(w);
    w->parent = nullptr;
    w->owner = nullptr;
    Bury(w);
}

}  // namespace

// ---- Classes --------------------------------------------------------------------------

uint16_t RegisterClass(const WNDCLASS* wc)
{
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpszClassName[0] == 0 ||
        wc->lpfnWndProc == nullptr || wc->cbWndExtra < 0 || FindClass(wc->lpszClassName))
        return 0;
    auto rec = std::make_unique<WindowClassRec>();
    rec->name = wc->lpszClassName;
    rec->info = *wc;
    // The caller's strings may go away after the call: the name lives on in rec->name, and
    // GetClassInfo points at that copy, while the menu name is dropped.
    rec->info.lpszClassName = nullptr;
    rec->info.lpszMenuName = nullptr;
    g_wm.classes.push_back(std::move(rec));
    return static_cast<uint16_t>(0xC000 + g_wm.classes.size());
}

bool UnregisterClass(const char* className, HINSTANCE)
{
    WindowClassRec* c = FindClass(className);
    if (c == nullptr) return false;
    // Live windows hold a plain pointer to their class, so it cannot go while one of them uses it.
    for (const WindowRec* w : g_wm.live)
        if (w->cls == c) return false;
    std::erase_if(g_wm.classes, [c](const auto& p) { return p.get() == c; });
    return true;
}

bool GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out)
{
    WindowClassRec* c = FindClass(className);
    if (c == nullptr || out == nullptr) return false;
    *out = c->info;
    // Points into the class record, so the string is valid only until the class is unregistered.
    out->lpszClassName = c->name.c_str();
    return true;
}

int32_t GetClassName(HWND hwnd, char* buffer, int32_t maxCount)
{
    if (!IsLive(hwnd) || buffer == nullptr || maxCount <= 0 || hwnd->cls == nullptr) return 0;
    const std::string& n = hwnd->cls->name;
    // Leaves room for the terminator: with maxCount 4, "BUTTON" becomes "BUT" and the result is 3.
    const auto len = static_cast<int32_t>(std::min<size_t>(n.size(), size_t(maxCount - 1)));
    std::memcpy(buffer, n.data(), static_cast<size_t>(len));
    buffer[len] = 0;
    return len;
}

// ---- Creation and destruction ---------------------------------------------------------

HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName,
                    uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                    HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    if (!g_wm.started) return nullptr;
    WindowClassRec* cls = FindClass(className);
    if (cls == nullptr) return nullptr;
    const bool child = (style & WS_CHILD) != 0;
    if (child && !IsLive(parent)) return nullptr;
    if (parent != nullptr && !IsLive(parent)) return nullptr;

    auto* w = new WindowRec;
    w->cls = cls;
    w->proc = cls->info.lpfnWndProc;
    // Visibility is held back: the window stays unmarked through the creation messages, and
    // ShowWindow at the end shows it if the caller's style asked for that.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    // Extra bytes become slots of one intptr_t per 4 bytes, rounded up: 10 bytes give 13 / 4 = 3
    // slots, reached at offsets 0, 4 and 8.
    w->extra.assign(static_cast<size_t>((cls->info.cbWndExtra + 3) / 4), 0);
    if (child) {
        w->parent = parent;
        // For a child the menu argument carries the control's id.
        w->id = reinterpret_cast<intptr_t>(menu);
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
        w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    } else {
        w->parent = g_wm.desktop;
        w->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
        w->menu = menu;
        w->rect = DefaultTopLevelRect(x, y, std::max(width, 0), std::max(height, 0));
        // Pop-ups without caption get no clipping style of their own; top-level windows
        // are kept clear of each other anyway.
        if ((style & WS_POPUP) == 0) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    }
    // The record must be live before the first SendMessage, as the checks below and the handlers'
    // own calls depend on it.
    g_wm.live.insert(w);
    // New windows go on top of their siblings (below topmost top-level windows).
    auto& sib = w->parent->children;
    auto pos = sib.begin();
    // The list runs from front to back. With siblings topmost, topmost, normal, a new normal
    // window goes in at position 2; a topmost window or a child goes in at 0.
    if (!child && (exStyle & WS_EX_TOPMOST) == 0)
        while (pos != sib.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
    sib.insert(pos, w);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.style = style;
    cs.dwExStyle = exStyle;
    cs.lpszName = windowName;
    cs.lpszClass = className;

    // Only sizable or captioned windows get the minimum tracking size: a bordered pop-up
    // (WS_BORDER is half of WS_CAPTION) keeps the size it asked for.
    if (!child && ((w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_CAPTION)) {
        MINMAXINFO mmi;
        // A maximized window overhangs the screen by its frame on all sides: it starts at -kFrame
        // and is two frames wider and higher than the screen.
        mmi.ptMaxSize = {ScreenBuffer().width + 2 * metrics::kFrame,
                         ScreenBuffer().height + 2 * metrics::kFrame};
        mmi.ptMaxPosition = {-metrics::kFrame, -metrics::kFrame};
        mmi.ptMinTrackSize = {metrics::kMinTrack, metrics::kCaption + 2 * metrics::kFrame};
        mmi.ptMaxTrackSize = {ScreenBuffer().width * 4, ScreenBuffer().height * 4};
        SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!IsLive(w)) return nullptr;
        // The handler may have answered with a maximum below the minimum. std::clamp needs ordered
        // bounds, so the minimum wins: 100 and 50 give the range 100 to 100.
        const int32_t cw = std::clamp(w->rect.Width(), mmi.ptMinTrackSize.x,
                                      std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        const int32_t ch = std::clamp(w->rect.Height(), mmi.ptMinTrackSize.y,
                                      std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        w->rect.right = w->rect.left + cw;
        w->rect.bottom = w->rect.top + ch;
    }
    ComputeClientRect(w);
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = w->rect.Width();
    cs.cy = w->rect.Height();

    if (SendMessage(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0) {
        // A refused window goes through the normal destruction, so the procedure still gets
        // WM_NCDESTROY and can release what it set up.
        if (IsLive(w)) DestroyWindow(w);
        return nullptr;
    }
    if (!IsLive(w)) return nullptr;
    if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (IsLive(w)) DestroyWindow(w);
        return nullptr;
    }
    if (!IsLive(w)) return nullptr;
    SendMessage(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->client.Width(), w->client.Height()));
    if (!IsLive(w)) return nullptr;
    SendMessage(w, WM_MOVE, 0,
                MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    if (!IsLive(w)) return nullptr;
    if (child && (exStyle & WS_EX_NOPARENTNOTIFY) == 0)
        SendMessage(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int32_t>(w->id)),
                    reinterpret_cast<LPARAM>(w));
    if (!IsLive(w)) return nullptr;
    if (style & WS_VISIBLE) {
        if (style & WS_MAXIMIZE) {
            w->style &= ~WS_MAXIMIZE;
            ShowWindow(w, SW_SHOWMAXIMIZED);
        } else {
            ShowWindow(w, SW_SHOW);
        }
    }
    return IsLive(w) ? w : nullptr;
}

// Tears down in a fixed order: parent notice, owned windows, hiding, capture, focus and
// activation, then WM_DESTROY and WM_NCDESTROY over the tree. Handlers can run along the way, so
// liveness and the destroying flag are checked again between steps. The result is true also when a
// handler finished the job first or the destruction is already under way.
bool DestroyWindow(HWND hwnd)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return false;
    if (hwnd->destroying) return true;
    WindowRec* w = hwnd;
    if (!IsTopLevel(w) && (w->exStyle & WS_EX_NOPARENTNOTIFY) == 0)
        SendMessage(w->parent, WM_PARENTNOTIFY,
                    MAKEWPARAM(WM_DESTROY, static_cast<int32_t>(w->id)), reinterpret_cast<LPARAM>(w));
    if (!IsLive(w) || w->destroying) return true;
    // Owned windows go first.
    if (IsTopLevel(w)) {
        std::vector<WindowRec*> owned;
        for (WindowRec* t : g_wm.desktop->children)
            if (t->owner == w) owned.push_back(t);
        for (WindowRec* t : owned)
            if (IsLive(t)) DestroyWindow(t);
        if (!IsLive(w) || w->destroying) return true;
    }
    if (w->style & WS_VISIBLE)
        SetWindowPos(w, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         (g_wm.active == w ? 0u : static_cast<uint32_t>(SWP_NOACTIVATE)));
    if (!IsLive(w) || w->destroying) return true;
    // The capture and focus leave the dying windows before any WM_DESTROY.
    if (g_wm.capture && (g_wm.capture == w || IsChild(w, g_wm.capture))) DropCapture();
    if (g_wm.focus && (g_wm.focus == w || IsChild(w, g_wm.focus))) {
        // A child hands the focus to its parent; a top-level window leaves nobody with it.
        WindowRec* next = IsTopLevel(w) ? nullptr : w->parent;
        SetFocus(next);
    }
    if (g_wm.active == w) SetActiveWindow(nullptr);
    SendDestroyMessages(w);
    if (IsLive(w)) SendNcDestroyAndFree(w);
    NoteWindowsChanged();
    return true;
}

bool IsWindow(HWND hwnd) { return IsLive(hwnd) && !hwnd->isDesktop; }

// ---- Relations ------------------------------------------------------------------------

HWND GetDesktopWindow() { return g_wm.desktop; }

// A child gives its parent, any other window its owner, which may be null; the desktop as parent
// of top-level windows is not reported.
HWND GetParent(HWND hwnd)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return nullptr;
    if (hwnd->style & WS_CHILD) return hwnd->parent;
    return hwnd->owner;
}

// Moves the window to the front of the new parent's children; a null newParent stands for the
// desktop. The result is null on failure and also when the old parent was the desktop.
HWND SetParent(HWND hwnd, HWND newParent)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return nullptr;
    WindowRec* np = newParent ? newParent : g_wm.desktop;
    // Refuses the window itself and its own descendants, as either would close the tree into a
    // loop that a walk up the parents never leaves.
    if (!IsLive(np) || np == hwnd || IsChild(hwnd, np)) return nullptr;
    WindowRec* old = hwnd->parent;
    const bool wasVisible = IsWindowVisible(hwnd);
    const Rect oldScreen = ScreenRectOf(hwnd);
    std::erase(old->children, hwnd);
    hwnd->parent = np;
    np->children.insert(np->children.begin(), hwnd);
    if (np->isDesktop) hwnd->style &= ~WS_CHILD;
    else hwnd->style |= WS_CHILD;
    if (wasVisible) ExposeScreenRect(oldScreen, nullptr);
    InvalidateRect(hwnd, nullptr, true);
    NoteWindowsChanged();
    return old->isDesktop ? nullptr : old;
}

// GA_PARENT gives the desktop for a top-level window, unlike GetParent. GA_ROOT climbs to the
// top-level window, and GA_ROOTOWNER goes on from there along the owners, so a control in an owned
// dialog leads to the dialog's last owner.
HWND GetAncestor(HWND hwnd, uint32_t flags)
{
    if (!IsLive(hwnd) || hwnd->isDesktop) return nullptr;
    switch (flags) {
    case GA_PARENT:
        return hwnd->parent;
    case GA_ROOT:
    case GA_ROOTOWNER: {
        WindowRec* w = hwnd;
        while (!IsTopLevel(w)) w = w->parent;
        if (flags == GA_ROOTOWNER)
            while (w->owner) w = w->owner;
        return w;
    }
    default:
        return nullptr;
    }
}

// Next means further back and previous further forward, as siblings are listed from the front;
// past either end the result is null.
HWND GetWindow(HWND hwnd, uint32_t relation)
{
    if (!IsLive(hwnd)) return nullptr;
    if (relation == GW_CHILD) return hwnd->children.empty() ? nullptr : hwnd->children.front();
    if (relation == GW_OWNER) return hwnd->owner;
    if (hwnd->parent == nullptr) return nullptr;
    const auto& sib = hwnd->parent->children;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST:
        return sib.front();
    case GW_HWNDLAST:
        return sib.back();
    case GW_HWNDNEXT:
        return (it == sib.end() || it + 1 == sib.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == sib.begin() || it == sib.end()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    WindowRec* p = hwnd ? hwnd : g_wm.desktop;
    if (!IsLive(p) || p->children.empty()) return nullptr;
    return p->children.front();
}

// Counts descendants at any depth, but a window is not its own child. The climb ends at the first
// window without WS_CHILD, so owned windows do not count.
bool IsChild(HWND parent, HWND hwnd)
{
    if (!IsLive(parent) || !IsLive(hwnd)) return false;
    for (WindowRec* w = hwnd; w != nullptr && (w->style & WS_CHILD); w = w->parent)
        if (w->parent == parent) return true;
    return false;
}

// Looks at direct children only; when several share an id, the frontmost one is found.
HWND GetDlgItem(HWND parent, int32_t id)
{
    if (!IsLive(parent)) return nullptr;
    for (WindowRec* c : parent->children)
        if (c->id == id) return c;
    return nullptr;
}

int32_t GetDlgCtrlID(HWND hwnd)
{
    return IsLive(hwnd) && (hwnd->style & WS_CHILD) ? static_cast<int32_t>(hwnd->id) : 0;
}

// Walks a copy of the list, since the callback may create, destroy or reorder windows. Those
// destroyed meanwhile are skipped and new ones are not visited. The result is false when the
// callback stops the walk.
bool EnumWindows(WNDENUMPROC fn, LPARAM param)
{
    if (!g_wm.started || fn == nullptr) return false;
    std::vector<WindowRec*> list = g_wm.desktop->children;
    for (WindowRec* w : list)
        if (IsLive(w) && !fn(w, param)) return false;
    return true;
}

bool EnumThreadWindows(uint32_t, WNDENUMPROC fn, LPARAM param) { return EnumWindows(fn, param); }

namespace {
// Visits each window before its own children; a false from the callback ends the whole walk
// through every level.
bool EnumChildrenOf(WindowRec* p, WNDENUMPROC fn, LPARAM param)
{
    std::vector<WindowRec*> list = p->children;
    for (WindowRec* w : list) {
        if (!IsLive(w)) continue;
        if (!fn(w, param)) return false;
        if (IsLive(w) && !EnumChildrenOf(w, fn, param)) return false;
    }
    return true;
}
}  // namespace

bool EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM param)
{
    if (fn == nullptr) return false;
    WindowRec* p = parent ? parent : g_wm.desktop;
    if (!IsLive(p)) return false;
    return EnumChildrenOf(p, fn, param);
}

// Windows are reported as belonging to one thread and one process, both numbered 1, and
// EnumThreadWindows ignores its thread id.
uint32_t GetCurrentThreadId() { return 1; }

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId)
{
    if (!IsLive(hwnd)) return 0;
    if (processId) *processId = 1;
    return 1;
}

// ---- Attributes -----------------------------------------------------------------------

intptr_t GetWindowLongPtr(HWND hwnd, int32_t offset)
{
    if (!IsLive(hwnd)) return 0;
    switch (offset) {
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(hwnd->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<intptr_t>(hwnd->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(GetParent(hwnd));
    case GWLP_ID: return hwnd->id;
    // Goes through int32_t so that a style with the top bit set comes out negative: 0x80000000
    // gives -2147483648 on a 64-bit build as well.
    case GWL_STYLE: return static_cast<intptr_t>(static_cast<int32_t>(hwnd->style));
    case GWL_EXSTYLE: return static_cast<intptr_t>(hwnd->exStyle);
    case GWLP_USERDATA: return hwnd->userData;
    default: break;
    }
    // What remains is an offset into the extra bytes: 8 is slot 2, while 6, an unknown negative
    // value or one past the end gives 0.
    if (offset < 0 || (offset & 3) != 0) return 0;
    const auto slot = static_cast<size_t>(offset / 4);
    return slot < hwnd->extra.size() ? hwnd->extra[slot] : 0;
}

intptr_t SetWindowLongPtr(HWND hwnd, int32_t offset, intptr_t value)
{
    if (!IsLive(hwnd)) return 0;
    const intptr_t old = GetWindowLongPtr(hwnd, offset);
    switch (offset) {
    case GWLP_WNDPROC:
        hwnd->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        hwnd->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT:
        if (IsTopLevel(hwnd)) hwnd->owner = reinterpret_cast<HWND>(value);
        return old;
    case GWLP_ID:
        hwnd->id = value;
        return old;
    case GWL_STYLE: {
        // Visibility changes only through ShowWindow and SetWindowPos.
        const uint32_t keep = WS_VISIBLE;
        // With the window visible, a value without WS_VISIBLE still leaves it visible, and the
        // reverse holds for a hidden one.
        hwnd->style = (static_cast<uint32_t>(value) & ~keep) | (hwnd->style & keep);
        ComputeClientRect(hwnd);
        return old;
    }
    case GWL_EXSTYLE:
        hwnd->exStyle = static_cast<uint32_t>(value);
        ComputeClientRect(hwnd);
        return old;
    case GWLP_USERDATA:
        hwnd->userData = value;
        return old;
    default:
        break;
    }
    if (offset < 0 || (offset & 3) != 0) return 0;
    const auto slot = static_cast<size_t>(offset / 4);
    if (slot >= hwnd->extra.size()) return 0;
    hwnd->extra[slot] = value;
    return old;
}

HMENU GetMenu(HWND hwnd) { return IsLive(hwnd) && IsTopLevel(hwnd) ? hwnd->menu : nullptr; }

bool SetMenu(HWND hwnd, HMENU menu)
{
    if (!IsLive(hwnd) || !IsTopLevel(hwnd)) return false;
    const bool hadMenu = hwnd->menu != nullptr;
    hwnd->menu = menu;
    if (hadMenu != (menu != nullptr)) {
        // The client area changes size: move the window onto itself to re-lay it out.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
        DrawMenuBar(hwnd);
    }
    return true;
}

bool DrawMenuBar(HWND hwnd)
{
    if (!IsLive(hwnd)) return false;
    DrawNonClient(hwnd);
    return true;
}

// ---- Text -----------------------------------------------------------------------------

bool SetWindowText(HWND hwnd, const char* text)
{
    if (!IsLive(hwnd)) return false;
    // The text goes through the procedure, so a control can react to it, as StaticProc does by
    // repainting. Null becomes an empty text.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int32_t GetWindowText(HWND hwnd, char* buffer, int32_t maxCount)
{
    if (!IsLive(hwnd) || buffer == nullptr || maxCount <= 0) return 0;
    // The buffer holds a valid string even if the procedure writes nothing.
    buffer[0] = 0;
    return static_cast<int32_t>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                            reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLength(HWND hwnd)
{
    if (!IsLive(hwnd)) return 0;
    return static_cast<int32_t>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Start-up and shut-down -----------------------------------------------------------

namespace {
LRESULT DesktopProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

// The program's main window: the frontmost shown top-level window with a caption that no
// window owns and that is no pop-up (dialogs, palettes and alerts are owned pop-ups). The
// real window carries its title, as a task bar names a program after its main window.
void UpdateHostWindowTitle()
{
    if (!g_wm.started || !g_wm.backend || g_wm.desktop == nullptr) return;
    std::string title = kHostWindowTitle;
    for (const WindowRec* w : g_wm.desktop->children) {
        // WS_CAPTION is more than one bit and is compared as a whole, as a border alone would pass
        // a plain non-zero test. A window with an empty text is passed over in favour of the next
        // one behind it.
        if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_CAPTION) != WS_CAPTION || (w->style & WS_POPUP) != 0 ||
            w->owner != nullptr || w->text.empty())
            continue;
        title = Utf8FromCodePage(w->text);
        break;
    }
    if (title == g_wm.hostTitle) return;
    g_wm.hostTitle = title;
    g_wm.backend->SetTitle(title);
}

std::string test::HostWindowTitle() { return g_wm.hostTitle; }

bool HostDecorated() { return g_wm.hostDecorated; }

void test::SetHostDecorated(bool decorated)
{
    if (!g_wm.started) return;
    g_wm.hostDecorated = decorated;
    KeepWindowsOnScreen();
}

bool Startup(const StartupOptions& options)
{
    assert(!g_wm.started);
    if (g_wm.started) return false;
    std::unique_ptr<Backend> backend;
    switch (options.backend) {
    case BackendChoice::Auto: backend = CreateBackend(); break;
    case BackendChoice::Headless: backend = CreateHeadlessBackend(); break;
    case BackendChoice::Sdl: backend = CreateSdlBackend(); break;
    }
    if (!backend) return false;
    Size size = options.screenSize.width > 0 && options.screenSize.height > 0
                    ? options.screenSize
                    : Size{1280, 800};
    // A display that is there but refuses a window ends the start (the backend said why):
    // a screen nobody sees would leave the user with a program that cannot be reached.
    if (!backend->Start(size)) return false;
    const Size started = backend->StartedSize();
    if (started.width > 0 && started.height > 0) size = started;
    // The old state is replaced only after the backend has started, so a failed start leaves g_wm
    // alone. Whatever is stored in it for the new session has to come after this line.
    g_wm = WindowManager{};
    g_wm.backend = std::move(backend);
    g_wm.screenDepth = options.screenDepth;
    g_wm.appActive = false;
    g_wm.cursor = {size.width / 2, size.height / 2};
    g_wm.hostTitle = kHostWindowTitle;
    g_wm.hostDecorated = g_wm.backend->Decorated();
    IconImage icon;
    if (GetIconImage(LoadIcon(nullptr, IDI_APPLICATION), &icon))
        g_wm.backend->SetIcon(icon.argb.data(), icon.size);
    ScreenCreate(size);
    g_wm.started = true;
    g_defaultPlacement = 0;

    // This record is not put in g_wm.classes, so FindClass does not return it for CreateWindowEx.
    // It is static because the desktop record keeps a pointer to it.
    static WindowClassRec desktopClass{"#32769", WNDCLASS{}};
    desktopClass.info.lpfnWndProc = DesktopProc;
    auto* d = new WindowRec;
    d->cls = &desktopClass;
    d->proc = DesktopProc;
    d->isDesktop = true;
    d->style = WS_VISIBLE | WS_CLIPCHILDREN;
    d->rect = {0, 0, size.width, size.height};
    d->client = d->rect;
    g_wm.desktop = d;
    g_wm.live.insert(d);
    RegisterSystemClasses();
    RegisterControlClasses();
    ExposeScreenRect(d->rect, nullptr);
    SetTerminationWaker(g_wm.backend.get());
    return true;
}

void Shutdown()
{
    if (!g_wm.started) return;
    // Done first: the watcher thread calls Wake under the same mutex, so once this returns it no
    // longer uses the backend that is destroyed below.
    SetTerminationWaker(nullptr);
    DropCapture();
    while (!g_wm.desktop->children.empty()) {
        WindowRec* w = g_wm.desktop->children.front();
        DestroyWindow(w);
        // DestroyWindow returns at once for a window whose destruction is already under way, as
        // when Shutdown is called from a WM_DESTROY handler. Without this branch the loop would
        // never end.
        if (IsLive(w) && !g_wm.desktop->children.empty() && g_wm.desktop->children.front() == w) {
            // A procedure refused to die (recursive destroy): drop it without messages.
            g_wm.live.erase(w);
            std::erase(g_wm.desktop->children, w);
            Bury(w);
        }
    }
    g_wm.live.erase(g_wm.desktop);
    delete g_wm.desktop;
    g_wm.desktop = nullptr;
    g_wm.graveyard.clear();
    ScreenDestroy();
    g_wm.backend.reset();
    // Back to the defaults, so that Startup can run again.
    g_wm = WindowManager{};
}

bool MessageBeep(uint32_t)
{
    if (!g_wm.backend) return false;
    g_wm.backend->Beep();
    return true;
}

bool IsStarted() { return g_wm.started; }
int32_t GetScreenDepth() { return g_wm.screenDepth; }
const char* GetBackendName() { return g_wm.backend ? g_wm.backend->Name() : ""; }

}  // namespace plat
