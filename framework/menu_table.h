// The menu table: every menu on the current menu bar, sorted by order (lower further
// left), and the builder that makes a document frame's bar from the menus of the frame,
// its active window and that window's panes. The message loop looks key presses up here
// (FindMenuKey); the frame turns a chosen command back into menu and item
// (DeliverMenuCommand).
//
// How a frame gets its menu bar: the document puts its menus on the frame's list
// (V_DocFrame::MenuBarList), a window on V_Window::GetMenuBarList, a pane on its own list
// (V_Pane::GetMenuBarList). The bar is rebuilt on activation and on the
// notification -128 (V_DocFrame::RebuildMenuBar, which lands in RebuildFrameMenuBar).
// InstallMenuHooks connects all of this to the frames and the message loop; start-up
// calls it before it makes the table.
#pragma once

#include <cstdint>

#include "framework/v_array.h"

class V_DocFrame;
class V_Menu;
class V_MenuBarList;
class V_Window;

class V_MenuTable : public V_TypedArray<V_Menu*> {
public:
    [[nodiscard]] int32_t InitTable();  // empty, grow step 4
    // Orders two menus (elements point to V_Menu*) by their order, ascending.
    [[nodiscard]] int32_t Compare(const void* a, const void* b) override;
    void SetCurrentFrame(V_DocFrame* frame) { currentFrame = frame; }
    [[nodiscard]] V_DocFrame* CurrentFrame() const { return currentFrame; }

protected:
    ~V_MenuTable() override = default;
    V_DocFrame* currentFrame = nullptr;
};

// The one table; made by start-up (MakeMenuTable) and destroyed at shut-down.
extern V_MenuTable* gMenuTable;
// The next menu number; the bar builder restarts it at 1.
extern int32_t gMenuCounter;

void MakeMenuTable();
void DestroyMenuTable();

// For each menu of the table in order: UpdateTree, then MatchKey. The first identifier,
// or 0. key is the key word of the press, modifiers its Shift/Ctrl/Alt bits.
[[nodiscard]] int32_t FindMenuKey(V_MenuTable* table, int32_t key, int32_t modifiers);

// Builds a frame's bar: tears down the old pop-ups, gathers the menus of the frame, its
// active window and that window's panes, sorts them, builds each and gives the bar to
// the frame's MDI client; the Window menu goes before the last menu when it lists more
// than two items.
void RebuildFrameMenuBar(V_DocFrame* frame);
// Makes the frame's Window menu anew from its windows.
void RebuildFrameWindowMenu(V_DocFrame* frame);
void DestroyFrameWindowMenu(V_DocFrame* frame);
// WM_INITMENU: every menu of the table and its chain updates its items.
void UpdateFrameMenus(V_DocFrame* frame);
// Hands item `item` of menu number `menuNumber` to the menu that owns it (following its
// continuation chain): 1 when delivered, 0 when no menu has the number.
[[nodiscard]] int32_t DeliverMenuCommand(V_DocFrame* frame, int32_t menuNumber, int32_t item,
                                         int32_t flags);
// Rebuilds the bar of the active window's frame, else of the first document, else of the
// main frame (notification -128).
void RebuildFrontMenuBar();

// Fills gMenuHooks (framework/menu_hooks.h) with the functions above, and the panes'
// gMenuBarListRegisteredHook (framework/v_pane.h) with V_MenuBarList::IsShowing.
void InstallMenuHooks();
