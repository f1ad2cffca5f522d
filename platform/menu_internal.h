// What the menu files share with each other and with the window manager (non-client
// drawing and hit testing of the bar, keyboard entry into the bar). Not for the program.
//
// Invariants: every live menu is in the registry of menu.cpp; a destroyed record is kept
// for a while (not reused at once), so a stale HMENU is caught by IsLiveMenu. Item
// positions of a record are indexes into items. A bar item's pop-up (MF_POPUP) is held in
// popup, never in id.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/menu.h"
#include "plat/region.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct WindowRec;

struct MenuItemRec {
    uint32_t flags = 0;  // MF_ bits as given (MF_BYPOSITION cleared), MF_HILITE kept here
    uint32_t id = 0;
    MenuRec* popup = nullptr;
    std::string text;
};

struct MenuRec {
    bool isBar = false;
    std::vector<MenuItemRec> items;
};

bool IsLiveMenu(const MenuRec* menu);
// The item addressed by (item, flags), and the menu that holds it (by command the
// search goes into pop-ups, depth first). Null when there is none.
MenuItemRec* FindMenuItem(MenuRec* menu, uint32_t item, uint32_t flags, MenuRec** holder = nullptr);
// True when `menu` is `popup` or holds it somewhere below.
bool MenuHoldsPopup(const MenuRec* menu, const MenuRec* popup);

// ---- Layout and drawing (menu_draw.cpp) ---------------------------------------------------

// The bar row of a top-level window with a menu, in screen coordinates (empty if none).
Rect MenuBarRowRect(const WindowRec* w);
// The screen rectangles of the bar's items (one per item, clipped to the row's right).
std::vector<Rect> MenuBarItemRects(const WindowRec* w);
// Draws the bar row (titles, highlighted ones inverted) clipped to clip.
void DrawMenuBarRow(const WindowRec* w, const Region& clip, const Rect& row);

// A pop-up's size (border included) and its item rectangles in client coordinates.
Size MenuPopupSize(const MenuRec* menu);
std::vector<Rect> MenuPopupItemRects(const MenuRec* menu);
// Paints a pop-up window's client area: `selected` is the highlighted position or -1.
void PaintMenuPopup(HDC dc, const MenuRec* menu, int32_t selected);

// The mnemonic letter of a text ("&x": x upper-cased; "&&" is no mnemonic), or 0.
int32_t MenuMnemonic(const std::string& text);

// ---- The menu loop (menu_loop.cpp) --------------------------------------------------------

// A press on a window's bar (DefWindowProc, non-client HTMENU).
void MenuBarMouseDown(WindowRec* w, Point screen);
// WM_SYSCOMMAND SC_KEYMENU: ch 0 enters the bar with its first title selected; a
// character opens the title whose mnemonic it is (nothing when none is).
void MenuBarKeyboard(WindowRec* w, int32_t ch);
// DefWindowProc of WM_SYSKEYDOWN, WM_SYSKEYUP and WM_SYSCHAR: Alt alone or F10 enters the
// bar, Alt+character opens a title (WM_SYSCOMMAND SC_KEYMENU to the top-level window).
LRESULT MenuSysKey(WindowRec* w, uint32_t message, WPARAM wParam, LPARAM lParam);
// Set by input on the key-up message of an Alt that went down and up with no other key or
// mouse button pressed in between (a bit the key message layout leaves unused). Only such
// a release enters the bar: deciding it when the input arrives, not when the messages are
// handled, keeps a key that a window takes itself (a dialog's Alt plus a mnemonic) from
// leaving the bar armed.
constexpr uint32_t kAltTappedAlone = 1u << 28;
// The pop-up window class procedure (the "#32768" class).
LRESULT MenuPopupProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// True while a menu loop runs.
bool MenuLoopRunning();

}  // namespace plat
