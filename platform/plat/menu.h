// Menus: menu bars drawn in a top-level window's non-client area, pop-up menus shown as
// top-level pop-up windows on the screen, and the menu loop that runs them.
//
// A menu is a list of items; an item is a command (an identifier and a text), a
// separator, or a pop-up (another menu, whose handle stands in the identifier). A text
// may hold "&x" (x is the mnemonic, drawn underlined) and a tab, after which the rest is
// drawn right-aligned (the accelerator text). Positions count from 0.
//
// The menu loop (clicking the bar, Alt or F10 alone, Alt+mnemonic, TrackPopupMenu) runs a
// nested loop that takes all keyboard and mouse input until it ends; other messages are
// dispatched as usual. Before it shows anything it sends WM_INITMENU (wParam the bar, or
// the pop-up for TrackPopupMenu) to the owner window, and before each pop-up opens
// WM_INITMENUPOPUP (wParam the pop-up, lParam low word its position in its parent menu).
// A chosen command is posted to the owner as WM_COMMAND (low word the identifier, high
// word 0, lParam 0). Greyed items and separators cannot be chosen.
//
// Keys in the loop: Left and Right move along the bar (and into and out of cascaded
// pop-ups), Up and Down move in a pop-up (skipping separators), Enter chooses or opens,
// a letter chooses the item whose mnemonic it is, Escape closes the innermost pop-up (from
// the bar: ends the loop), Alt or F10 ends the loop.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>

namespace plat {

// Item flags. MF_BYPOSITION in the flags of a call means `item` is a position;
// otherwise (MF_BYCOMMAND) it is a command identifier, searched through pop-ups too.
enum : uint32_t {
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_UNHILITE = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_HILITE = 0x0080,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};

// TrackPopupMenu flags.
enum : uint32_t {
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_LEFTALIGN = 0x0000,
    TPM_NONOTIFY = 0x0080,   // no WM_INITMENU / WM_INITMENUPOPUP
    TPM_RETURNCMD = 0x0100,  // answer the chosen identifier instead of posting WM_COMMAND
};

// A menu bar (CreateMenu) or a pop-up menu (CreatePopupMenu); null when out of memory.
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, recursively, the pop-ups its items hold. False for a bad handle.
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);

// idOrPopup: the command identifier, or the HMENU of a pop-up with MF_POPUP.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrPopup, const char* text);
// Inserts before the item at `item` (a position, or the item with that command); a
// position at or past the end appends.
bool InsertMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t idOrPopup, const char* text);
// Replaces an item's flags, identifier and text.
bool ModifyMenu(HMENU menu, uint32_t item, uint32_t flags, uintptr_t idOrPopup, const char* text);
// DeleteMenu destroys a pop-up the item holds; RemoveMenu leaves it to the caller.
bool DeleteMenu(HMENU menu, uint32_t item, uint32_t flags);
bool RemoveMenu(HMENU menu, uint32_t item, uint32_t flags);

// Answer the item's previous MF_CHECKED / MF_GRAYED | MF_DISABLED bits, or -1 (0xFFFFFFFF)
// when there is no such item.
uint32_t CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
uint32_t EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP, MF_SEPARATOR,
// MF_HILITE), or -1.
uint32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
// Highlights or un-highlights a bar item: by position, or (by command) the bar item
// that is the command or holds it in its pop-ups. Redraws the window's bar.
bool HiliteMenuItem(HWND hwnd, HMENU menu, uint32_t item, uint32_t flags);

// -1 for a bad handle.
int32_t GetMenuItemCount(HMENU menu);
// The command identifier at a position; -1 (0xFFFFFFFF) for a pop-up or a bad position.
uint32_t GetMenuItemID(HMENU menu, int32_t position);
HMENU GetSubMenu(HMENU menu, int32_t position);
// Copies at most maxCount - 1 characters of the item text; answers the length copied.
int32_t GetMenuString(HMENU menu, uint32_t item, char* buffer, int32_t maxCount, uint32_t flags);

// Shows a pop-up menu with its top-left corner at a screen point (moved to stay on the
// screen) and runs the menu loop; owner receives the messages. excludeRect (may be
// null) is accepted and not used. Answers the chosen identifier with TPM_RETURNCMD,
// otherwise whether the menu was shown; 0 when dismissed with TPM_RETURNCMD.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, int32_t reserved,
                       HWND owner, const Rect* excludeRect);
// Ends the running menu loop, if any, as if dismissed.
bool EndMenu();

// Layout of the bar and pop-ups, in pixels. A bar is one row, SM_CYMENU high.
namespace menu_metrics {
constexpr int32_t kBarItemPadding = 8;   // left and right of a bar title
constexpr int32_t kItemHeight = 18;      // a pop-up command item
constexpr int32_t kSeparatorHeight = 7;  // a pop-up separator
constexpr int32_t kCheckColumn = 18;     // left of the item text: the check mark
constexpr int32_t kArrowColumn = 16;     // right of the accelerator: a cascade arrow
constexpr int32_t kAccelGap = 24;        // between the text and the accelerator column
}  // namespace menu_metrics

namespace test {
// Called by the menu loop whenever it finds nothing queued, before it waits: a test may
// look at the screen and post more input or call EndMenu. Null: none.
void SetMenuLoopIdleHook(void (*hook)());
// The pop-up windows the running menu loop shows, outermost first (at most `max`);
// answers how many there are.
int32_t GetMenuPopupWindows(HWND* out, int32_t max);
// The screen rectangle of a bar item of a window (empty when none).
Rect GetMenuBarItemRect(HWND hwnd, int32_t position);
// The screen rectangle of an item of a shown pop-up window (empty when none).
Rect GetMenuPopupItemRect(HWND popup, int32_t position);
}  // namespace test

}  // namespace plat
