// The menu loop: a nested loop that owns all keyboard and mouse input while a menu is
// open from the bar (a click, Alt or F10 alone, Alt+mnemonic) or shown by TrackPopupMenu.
// Pop-ups are top-level pop-up windows of the class "#32768", topmost and never active.
//
// States: not running -> running (bar mode: a title highlighted, nothing dropped; or one
// or more pop-ups open, outermost first in levels) -> ending (a command chosen or the menu
// dismissed) -> not running. Only one loop runs at a time. While it runs the owner
// window holds the capture, so every pointer event reaches the loop, which reads the
// screen position of each message; other messages are dispatched as usual.
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/menu.h"
#include "plat/message.h"
#include "plat/screen.h"
#include "plat/window.h"

#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <utility>

namespace plat {

namespace {

constexpr const char* kPopupClass = "#32768";

struct PopupLevel {
    MenuRec* menu = nullptr;
    HWND window = nullptr;
    int32_t selected = -1;
};

struct MenuLoop {
    bool running = false;
    bool ending = false;
    WindowRec* owner = nullptr;
    MenuRec* bar = nullptr;  // null for TrackPopupMenu
    int32_t barSel = -1;
    std::vector<PopupLevel> levels;
    uint32_t trackFlags = 0;
    bool notify = true;
    bool chosen = false;
    uint32_t chosenId = 0;
};

MenuLoop g_loop;
// The menus were left with an Alt press: its release must not enter the bar again.
bool g_altEndedLoop = false;
void (*g_idleHook)() = nullptr;

bool Selectable(const MenuItemRec& it) { return (it.flags & MF_SEPARATOR) == 0; }
bool Choosable(const MenuItemRec& it)
{
    return (it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) == 0;
}

void EnsurePopupClass()
{
    WNDCLASS wc;
    if (GetClassInfo(nullptr, kPopupClass, &wc)) return;
    wc = WNDCLASS{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuPopupProc;
    wc.lpszClassName = kPopupClass;
    RegisterClass(&wc);
}

bool BarStillShown()
{
    return g_loop.bar == nullptr ||
           (IsLive(g_loop.owner) && g_loop.owner->menu == g_loop.bar && IsLiveMenu(g_loop.bar));
}

void RepaintLevel(const PopupLevel& level)
{
    if (!IsLive(level.window)) return;
    InvalidateRect(level.window, nullptr, false);
    UpdateWindow(level.window);
}

void CloseLevelsFrom(size_t first)
{
    while (g_loop.levels.size() > first) {
        HWND w = g_loop.levels.back().window;
        g_loop.levels.pop_back();
        if (IsLive(w)) DestroyWindow(w);
    }
}

int32_t NextSelectable(const MenuRec* menu, int32_t from, int32_t step)
{
    const auto n = static_cast<int32_t>(menu->items.size());
    if (n == 0) return -1;
    int32_t i = from;
    for (int32_t k = 0; k < n; ++k) {
        i = from < 0 && k == 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Selectable(menu->items[static_cast<size_t>(i)])) return i;
    }
    return -1;
}

// Opens a pop-up with its top-left at a screen point, kept on the screen.
bool OpenPopup(MenuRec* menu, Point at, int32_t parentPos, bool selectFirst)
{
    if (!IsLiveMenu(menu) || !IsLive(g_loop.owner)) return false;
    if (g_loop.notify) {
        SendMessage(g_loop.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                    MAKELPARAM(parentPos, 0));
        if (!IsLiveMenu(menu) || !IsLive(g_loop.owner) || g_loop.ending) return false;
    }
    EnsurePopupClass();
    const Size size = MenuPopupSize(menu);
    const Framebuffer& fb = ScreenBuffer();
    const int32_t x = std::max(0, std::min(at.x, fb.width - size.width));
    const int32_t y = std::max(0, std::min(at.y, fb.height - size.height));
    PopupLevel level;
    level.menu = menu;
    level.selected = selectFirst ? NextSelectable(menu, -1, 1) : -1;
    g_loop.levels.push_back(level);
    HWND w = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, x, y,
                            size.width, size.height, g_loop.owner, nullptr, nullptr, nullptr);
    if (w == nullptr) {
        g_loop.levels.pop_back();
        return false;
    }
    g_loop.levels.back().window = w;
    ShowWindow(w, SW_SHOWNA);
    UpdateWindow(w);
    return true;
}

void SetBarHilite(int32_t pos, bool on)
{
    if (g_loop.bar == nullptr || pos < 0 || !BarStillShown()) return;
    HiliteMenuItem(g_loop.owner, g_loop.bar, static_cast<uint32_t>(pos),
                   MF_BYPOSITION | (on ? MF_HILITE : MF_UNHILITE));
}

// Selects a bar title; drop: open its pop-up below it.
void SelectBar(int32_t pos, bool drop, bool selectFirst)
{
    if (g_loop.bar == nullptr || !BarStillShown()) return;
    CloseLevelsFrom(0);
    if (pos != g_loop.barSel) {
        SetBarHilite(g_loop.barSel, false);
        g_loop.barSel = pos;
        SetBarHilite(pos, true);
    }
    if (!drop || pos < 0 || static_cast<size_t>(pos) >= g_loop.bar->items.size()) return;
    MenuItemRec& it = g_loop.bar->items[static_cast<size_t>(pos)];
    if (it.popup == nullptr || (it.flags & (MF_GRAYED | MF_DISABLED))) return;
    const std::vector<Rect> rects = MenuBarItemRects(g_loop.owner);
    if (static_cast<size_t>(pos) >= rects.size()) return;
    OpenPopup(it.popup, {rects[static_cast<size_t>(pos)].left, rects[static_cast<size_t>(pos)].bottom}, pos,
              selectFirst);
}

void EndLoop(bool chosen, uint32_t id)
{
    if (g_loop.ending) return;
    g_loop.ending = true;
    g_loop.chosen = chosen;
    g_loop.chosenId = id;
}

// Opens the submenu of the selected item of a level, or chooses its command.
void Activate(size_t levelIndex, int32_t pos, bool selectFirst)
{
    PopupLevel& level = g_loop.levels[levelIndex];
    if (pos < 0 || static_cast<size_t>(pos) >= level.menu->items.size()) return;
    const MenuItemRec& it = level.menu->items[static_cast<size_t>(pos)];
    if (!Choosable(it)) return;
    if (it.popup != nullptr) {
        if (g_loop.levels.size() > levelIndex + 1 && g_loop.levels[levelIndex + 1].menu == it.popup) return;
        CloseLevelsFrom(levelIndex + 1);
        const Rect pr = WindowRectOnScreen(level.window);
        const std::vector<Rect> rects = MenuPopupItemRects(level.menu);
        const Point origin = ClientOriginOnScreen(level.window);
        OpenPopup(it.popup, {pr.right - 2, origin.y + rects[static_cast<size_t>(pos)].top - 1}, pos,
                  selectFirst);
        return;
    }
    EndLoop(true, it.id);
}

void Select(size_t levelIndex, int32_t pos)
{
    PopupLevel& level = g_loop.levels[levelIndex];
    if (level.selected == pos) return;
    CloseLevelsFrom(levelIndex + 1);
    level.selected = pos;
    RepaintLevel(g_loop.levels[levelIndex]);
}

// What lies under a screen point: a pop-up item (level, position), a bar title, or
// nothing. Inner pop-ups are in front of outer ones.
struct Hit {
    int32_t level = -1;
    int32_t pos = -1;
    int32_t barPos = -1;
    bool inPopup = false;
};

Hit HitTest(Point p)
{
    Hit h;
    for (size_t i = g_loop.levels.size(); i-- > 0;) {
        const PopupLevel& level = g_loop.levels[i];
        if (!IsLive(level.window) || !WindowRectOnScreen(level.window).Contains(p)) continue;
        h.inPopup = true;
        h.level = static_cast<int32_t>(i);
        const Point o = ClientOriginOnScreen(level.window);
        const std::vector<Rect> rects = MenuPopupItemRects(level.menu);
        for (size_t k = 0; k < rects.size(); ++k)
            if (rects[k].Contains({p.x - o.x, p.y - o.y})) h.pos = static_cast<int32_t>(k);
        return h;
    }
    if (g_loop.bar != nullptr && BarStillShown()) {
        const std::vector<Rect> rects = MenuBarItemRects(g_loop.owner);
        for (size_t k = 0; k < rects.size(); ++k)
            if (rects[k].Contains(p)) h.barPos = static_cast<int32_t>(k);
    }
    return h;
}

void HandleMouse(const MSG& m)
{
    const Hit h = HitTest(m.pt);
    uint32_t msg = m.message;
    if (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) msg = msg - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    const bool move = msg == WM_MOUSEMOVE;
    const bool down = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
                      msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
    const bool up = msg == WM_LBUTTONUP || (msg == WM_RBUTTONUP && (g_loop.trackFlags & TPM_RIGHTBUTTON));
    if (h.level >= 0) {
        const auto li = static_cast<size_t>(h.level);
        if (h.pos >= 0 && Selectable(g_loop.levels[li].menu->items[static_cast<size_t>(h.pos)])) {
            if (move || down) {
                Select(li, h.pos);
                if (g_loop.levels[li].menu->items[static_cast<size_t>(h.pos)].popup != nullptr)
                    Activate(li, h.pos, false);
            } else if (up) {
                Activate(li, h.pos, false);
            }
        }
        return;
    }
    if (h.barPos >= 0) {
        const bool held = (m.wParam & MK_LBUTTON) != 0;
        if (down && h.barPos == g_loop.barSel && !g_loop.levels.empty()) {
            EndLoop(false, 0);
        } else if (down || ((move || up) && h.barPos != g_loop.barSel && (!g_loop.levels.empty() || held))) {
            SelectBar(h.barPos, true, false);
        }
        return;
    }
    if (down) EndLoop(false, 0);
}

void HandleMnemonic(int32_t letter)
{
    if (g_loop.levels.empty()) {
        if (g_loop.bar == nullptr) return;
        for (size_t i = 0; i < g_loop.bar->items.size(); ++i)
            if (MenuMnemonic(g_loop.bar->items[i].text) == letter) {
                SelectBar(static_cast<int32_t>(i), true, true);
                return;
            }
        MessageBeep(0);
        return;
    }
    const size_t li = g_loop.levels.size() - 1;
    const MenuRec* menu = g_loop.levels[li].menu;
    std::vector<int32_t> matches;
    for (size_t i = 0; i < menu->items.size(); ++i)
        if (Selectable(menu->items[i]) && MenuMnemonic(menu->items[i].text) == letter)
            matches.push_back(static_cast<int32_t>(i));
    if (matches.empty()) {
        MessageBeep(0);
        return;
    }
    if (matches.size() == 1) {
        Select(li, matches[0]);
        Activate(li, matches[0], true);
        return;
    }
    // Several items share the letter: each press selects the next of them.
    const int32_t cur = g_loop.levels[li].selected;
    auto next = std::upper_bound(matches.begin(), matches.end(), cur);
    Select(li, next == matches.end() ? matches[0] : *next);
}

void HandleKey(const MSG& m)
{
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return;  // ups and characters
    const auto vk = static_cast<int32_t>(m.wParam);
    const bool repeat = (static_cast<uint32_t>(m.lParam) & (1u << 30)) != 0;
    const bool barMode = g_loop.levels.empty();
    const size_t inner = g_loop.levels.size() - 1;
    switch (vk) {
    case VK_MENU:
    case VK_F10:
        if (!repeat) {
            EndLoop(false, 0);
            g_altEndedLoop = vk == VK_MENU;
        }
        return;
    case VK_ESCAPE:
        // A cascade goes back to the menu it came from; the menu of a title (or a pop-up of
        // its own) ends the loop at once. Left on the bar, the loop would keep every key
        // from the window in front, shortcuts included, until a second Escape.
        if (g_loop.levels.size() >= 2) CloseLevelsFrom(inner);
        else EndLoop(false, 0);
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        if (vk == VK_LEFT && g_loop.levels.size() >= 2) {
            CloseLevelsFrom(inner);
            return;
        }
        if (vk == VK_RIGHT && !barMode) {
            const PopupLevel& l = g_loop.levels[inner];
            if (l.selected >= 0 && l.menu->items[static_cast<size_t>(l.selected)].popup != nullptr) {
                Activate(inner, l.selected, true);
                return;
            }
        }
        if (g_loop.bar != nullptr && !g_loop.bar->items.empty()) {
            const auto n = static_cast<int32_t>(g_loop.bar->items.size());
            const int32_t next = (std::max(g_loop.barSel, 0) + (vk == VK_LEFT ? n - 1 : 1)) % n;
            SelectBar(next, !barMode, true);
        }
        return;
    }
    case VK_UP:
    case VK_DOWN:
        if (barMode) {
            SelectBar(g_loop.barSel, true, true);
        } else {
            PopupLevel& l = g_loop.levels[inner];
            const int32_t next = NextSelectable(l.menu, l.selected, vk == VK_UP ? -1 : 1);
            if (next >= 0) Select(inner, next);
        }
        return;
    case VK_RETURN:
        if (barMode) SelectBar(g_loop.barSel, true, true);
        else if (g_loop.levels[inner].selected >= 0) Activate(inner, g_loop.levels[inner].selected, true);
        return;
    default:
        break;
    }
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) HandleMnemonic(vk);
}

bool IsKeyMessage(uint32_t m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsPointerMessage(uint32_t m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// Runs the loop until it ends; answers whether a command was chosen (its id in *id).
bool Run(uint32_t* id)
{
    SetCapture(g_loop.owner);
    while (!g_loop.ending) {
        if (!IsLive(g_loop.owner) || !BarStillShown()) {
            EndLoop(false, 0);
            break;
        }
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (g_idleHook != nullptr) g_idleHook();
            if (g_loop.ending) break;
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                // The look may have ended the loop (the keyboard went to another program).
                if (!g_loop.ending) WaitMessage();
                continue;
            }
        }
        if (m.message == WM_QUIT) {
            EndLoop(false, 0);
            PostQuitMessage(static_cast<int32_t>(m.wParam));
            break;
        }
        if (IsKeyMessage(m.message)) HandleKey(m);
        else if (IsPointerMessage(m.message)) HandleMouse(m);
        else DispatchMessage(&m);
    }
    CloseLevelsFrom(0);
    SetBarHilite(g_loop.barSel, false);
    if (IsLive(g_loop.owner) && g_wm.capture == g_loop.owner) ReleaseCapture();
    *id = g_loop.chosenId;
    const bool chosen = g_loop.chosen;
    g_loop = MenuLoop{};
    return chosen;
}

// shown: the bar, or the pop-up TrackPopupMenu shows (WM_INITMENU names it).
bool Begin(WindowRec* owner, MenuRec* bar, MenuRec* shown, uint32_t trackFlags)
{
    if (g_loop.running || !IsLive(owner)) return false;
    g_loop = MenuLoop{};
    g_loop.running = true;
    g_loop.owner = owner;
    g_loop.bar = bar;
    g_loop.trackFlags = trackFlags;
    g_loop.notify = (trackFlags & TPM_NONOTIFY) == 0;
    if (g_loop.notify)
        SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(shown), 0);
    if (!IsLive(owner) || (bar != nullptr && (owner->menu != bar || !IsLiveMenu(bar)))) {
        g_loop = MenuLoop{};
        return false;
    }
    return true;
}

void RunBar(WindowRec* owner)
{
    uint32_t id = 0;
    if (Run(&id) && IsLive(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(id), 0), 0);
}

}  // namespace

bool MenuLoopRunning() { return g_loop.running; }

void MenuBarMouseDown(WindowRec* w, Point screen)
{
    if (!IsLive(w) || !IsLiveMenu(w->menu) || g_loop.running) return;
    const std::vector<Rect> rects = MenuBarItemRects(w);
    int32_t pos = -1;
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(screen)) pos = static_cast<int32_t>(i);
    if (pos < 0 || !Begin(w, w->menu, w->menu, 0)) return;
    SelectBar(pos, true, false);
    RunBar(w);
}

void MenuBarKeyboard(WindowRec* w, int32_t ch)
{
    if (!IsLive(w) || !IsLiveMenu(w->menu) || g_loop.running || w->menu->items.empty()) return;
    int32_t pos = 0;
    if (ch != 0) {
        const int32_t letter = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
        pos = -1;
        for (size_t i = 0; i < w->menu->items.size(); ++i)
            if (MenuMnemonic(w->menu->items[i].text) == letter) {
                pos = static_cast<int32_t>(i);
                break;
            }
        if (pos < 0) {
            if (ch != ' ') MessageBeep(0);
            return;
        }
    }
    if (!Begin(w, w->menu, w->menu, 0)) return;
    SelectBar(pos, ch != 0, true);
    RunBar(w);
}

namespace {

// The window whose menu bar Alt and F10 open: the top-level window's own, else that of the
// nearest window owning it that has one. A gallery or a palette floats over its frame and
// has no bar: the keys typed while it is active are meant for the frame's menus. An owner
// that is disabled (a modal dialog runs over it) takes none.
WindowRec* MenuKeyWindow(WindowRec* w)
{
    WindowRec* root = GetAncestor(w, GA_ROOT);
    for (WindowRec* r = root; IsLive(r); r = r->owner) {
        if ((r->style & WS_DISABLED) != 0 && r != root) break;
        if (IsLiveMenu(r->menu)) return r;
    }
    return root;
}

}  // namespace

LRESULT MenuSysKey(WindowRec* w, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    WindowRec* root = MenuKeyWindow(w);
    const auto vk = static_cast<int32_t>(wParam);
    switch (message) {
    case WM_SYSKEYDOWN:
        if (vk == VK_MENU) g_altEndedLoop = false;
        if (vk == VK_F10 && root) SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSKEYUP:
        if (vk != VK_MENU || std::exchange(g_altEndedLoop, false)) return 0;
        if ((static_cast<uint32_t>(lParam) & kAltTappedAlone) && root) SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Only a character typed with Alt held (the context code, bit 29) opens a title:
        // keys arrive as system keys also while no window has the focus.
        if (vk > ' ' && root && (static_cast<uint32_t>(lParam) & (1u << 29)))
            SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(vk));
        return 0;
    default:
        return 0;
    }
}

LRESULT MenuPopupProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        for (const PopupLevel& l : g_loop.levels)
            if (l.window == hwnd) PaintMenuPopup(dc, l.menu, l.selected);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t, HWND owner, const Rect*)
{
    if (!IsLiveMenu(menu) || !IsLive(owner) || g_loop.running) return 0;
    if (!Begin(owner, nullptr, menu, flags)) return 0;
    if (!OpenPopup(menu, {x, y}, 0, false)) {
        g_loop = MenuLoop{};
        return 0;
    }
    uint32_t id = 0;
    const bool chosen = Run(&id);
    if (flags & TPM_RETURNCMD) return chosen ? static_cast<int32_t>(id) : 0;
    if (chosen && IsLive(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<int32_t>(id), 0), 0);
    return 1;
}

bool EndMenu()
{
    if (!g_loop.running) return false;
    EndLoop(false, 0);
    // A loop asleep until the next message sees the end with it.
    if (IsLive(g_loop.owner)) PostMessage(g_loop.owner, WM_NULL, 0, 0);
    return true;
}

namespace test {

void SetMenuLoopIdleHook(void (*hook)()) { g_idleHook = hook; }

int32_t GetMenuPopupWindows(HWND* out, int32_t max)
{
    const auto n = static_cast<int32_t>(g_loop.levels.size());
    for (int32_t i = 0; i < n && i < max && out != nullptr; ++i) out[i] = g_loop.levels[static_cast<size_t>(i)].window;
    return n;
}

Rect GetMenuBarItemRect(HWND hwnd, int32_t position)
{
    if (!IsLive(hwnd) || position < 0) return {};
    const std::vector<Rect> rects = MenuBarItemRects(hwnd);
    return static_cast<size_t>(position) < rects.size() ? rects[static_cast<size_t>(position)] : Rect{};
}

Rect GetMenuPopupItemRect(HWND popup, int32_t position)
{
    for (const PopupLevel& l : g_loop.levels) {
        if (l.window != popup || position < 0) continue;
        const std::vector<Rect> rects = MenuPopupItemRects(l.menu);
        if (static_cast<size_t>(position) >= rects.size()) return {};
        const Point o = ClientOriginOnScreen(popup);
        return rects[static_cast<size_t>(position)].Offsetted(o.x, o.y);
    }
    return {};
}

}  // namespace test

}  // namespace plat
