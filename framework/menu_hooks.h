// The seam between the windows and document frames and the menus (framework/menu*.h),
// which fill these hooks when they start. Every hook may be null: the frames then have
// no menus to show, no keys to look up and no commands to deliver.
#pragma once

#include <cstdint>

#include "plat/handles.h"

class V_DocFrame;
class V_MenuBarList;

struct V_MenuHooks {
    // gMenuTable, made by instance start-up and destroyed by shut-down.
    void (*makeMenuTable)() = nullptr;
    void (*destroyMenuTable)() = nullptr;
    // FindMenuKey on gMenuTable with a key word (low byte character or special key,
    // modifier bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt): a command identifier or 0.
    int32_t (*findMenuKey)(int32_t key, int32_t modifiers) = nullptr;
    // Highlights (on) or un-highlights the menu-bar entry of a command on a frame window.
    void (*hiliteCommand)(plat::HWND frameWindow, int32_t command, bool on) = nullptr;
    // A new, empty menu-bar list for a window or frame, and its disposal.
    V_MenuBarList* (*makeBarList)() = nullptr;
    void (*disposeBarList)(V_MenuBarList* list) = nullptr;
    // The frame's menu bar from its menus, its active window's and that window's panes'.
    void (*rebuildMenuBar)(V_DocFrame* frame) = nullptr;
    // The frame's Window menu made anew; and destroyed with the frame.
    void (*rebuildWindowMenu)(V_DocFrame* frame) = nullptr;
    void (*destroyWindowMenu)(V_DocFrame* frame) = nullptr;
    // WM_INITMENU: every menu of the table updates its items.
    void (*updateMenus)(V_DocFrame* frame) = nullptr;
    // Delivers item `item` of menu number `menuNumber`: non-zero when a menu took it.
    int32_t (*deliverMenuCommand)(V_DocFrame* frame, int32_t menuNumber, int32_t item,
                                  int32_t flags) = nullptr;
};

extern V_MenuHooks gMenuHooks;
