// The life of the menu table (gMenuTable, v_menu.h) and the walks over it: key lookup
// for the message loop's accelerators, WM_INITMENU's update, and the delivery of a chosen
// command to the menu that owns it. The table itself is filled by the frame's bar builder
// (V_DocFrame::RebuildMenuBar, framework/frame_menus.cpp).
#pragma once

#include <cstdint>

#include "framework/v_menu.h"
#include "plat/handles.h"

class V_DocFrame;

// Made by start-up and destroyed at shut-down; both do nothing when already done.
void MakeMenuTable();
void DestroyMenuTable();

// For each menu of the table in order: UpdateTree, then MatchKey. The first identifier,
// or 0. key is the key word of the press, modifiers its Shift/Ctrl/Alt bits.
[[nodiscard]] int32_t FindMenuKey(V_MenuTable* table, int32_t key, int32_t modifiers);
// Highlights (on) or un-highlights the menu-bar entry of a command on a frame window.
void HiliteMenuCommand(plat::HWND frameWindow, int32_t command, bool on);
// WM_INITMENU: every menu of the table and its chain updates its items.
void UpdateFrameMenus(V_DocFrame* frame);
// Hands item `item` of menu number `menuNumber` to the menu that owns it (following its
// continuation chain): 1 when delivered, 0 when no menu has the number.
[[nodiscard]] int32_t DeliverMenuCommand(V_DocFrame* frame, int32_t menuNumber, int32_t item,
                                         int32_t flags);
