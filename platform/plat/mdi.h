// MDI: a client window (class "MDICLIENT") inside a frame window owns the document's
// child windows. The frame's procedure passes what it does not handle to DefFrameProc,
// each child's to DefMDIChildProc; the program drives the client with WM_MDI* messages.
//
// WM_MDICREATE     lParam MDICREATESTRUCT*; answers the new child (WS_CHILD, caption,
//                  sizable, minimise and maximise boxes, activated).
// WM_MDIDESTROY    wParam the child; the next child becomes active.
// WM_MDIACTIVATE   wParam the child. The child losing activation, then the one gaining
//                  it, receive WM_MDIACTIVATE(wParam the losing, lParam the gaining child)
//                  together with WM_NCACTIVATE; the gaining one gets the focus.
// WM_MDIGETACTIVE  answers the active child; *(int*)lParam set to 1 while it is maximised.
// WM_MDINEXT       wParam a child (null: the active one), lParam 0 next, non-zero previous.
// WM_MDIMAXIMIZE, WM_MDIRESTORE  wParam the child. A maximised child fills the client
//                  area with its frame and caption outside it; activating another child
//                  then maximises that one instead.
// WM_MDICASCADE, WM_MDITILE  arrange the non-minimised children.
// WM_MDISETMENU    wParam the frame's new menu bar (null: unchanged); answers the old one.
// WM_SIZE          children past the client's right or bottom edge move in (a sizable one
//                  larger than the client shrinks); each goes back to its place once the
//                  client has room again, unless it was moved in the meantime.
#pragma once

#include "plat/handles.h"
#include "plat/message.h"
#include "plat/window.h"

namespace plat {

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu = nullptr;
    uint32_t idFirstChild = 0;
};

struct MDICREATESTRUCT {
    const char* szClass = nullptr;
    const char* szTitle = nullptr;
    HINSTANCE hOwner = nullptr;
    int32_t x = CW_USEDEFAULT;
    int32_t y = CW_USEDEFAULT;
    int32_t cx = CW_USEDEFAULT;
    int32_t cy = CW_USEDEFAULT;
    uint32_t style = 0;
    LPARAM lParam = 0;
};

enum : uint32_t { MDIS_ALLCHILDSTYLES = 0x0001 };
enum : uint32_t { MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001 };

// MoveWindow of an MDI client whose children keep their places in the client's parent: a
// client that moves right by the width of a column beside it leaves its children where they
// were on the screen. A client that shrinks fits its children in (WM_SIZE above).
bool MoveMdiClient(HWND client, int32_t x, int32_t y, int32_t cx, int32_t cy);

LRESULT DefFrameProc(HWND frame, HWND mdiClient, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes (WM_SYSCOMMAND SC_CLOSE) and Ctrl+F6 / Ctrl+Tab moves to the next child
// (Shift: previous). Answers whether the message was such a key and was handled.
bool TranslateMDISysAccel(HWND mdiClient, const MSG* msg);

}  // namespace plat
