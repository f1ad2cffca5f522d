// Pane input: the procedure of the "Morvex:PaneProc" windows, the private messages and
// the program-wide input state. The procedure turns presses, releases and moves into the
// pane's Dispatch... calls, keeps a self-posted tick going while a button or Shift or Ctrl
// is held (or the pane wants ticks), and routes keys, control notifications, scroll-bar
// messages and paints.
//
// Tick: after each press, move or tick the procedure posts kPaneTickMessage to its own
// window when a button, Shift or Ctrl is held or WantsTicks answers non-zero, and no mouse
// message and no tick is already waiting; so at most one tick waits, real input pauses
// the chain, and the release (which clears gMouseTracking) ends it. The platform delivers
// a window's tick at most once per program tick (16 ms).
#pragma once

#include <cstdint>

#include "framework/framework_hooks.h"
#include "framework/v_pane.h"
#include "plat/handles.h"
#include "plat/message.h"

class V_Pane;
class V_DocFrame;

constexpr uint32_t kPaneStartOleDragMessage = plat::WM_USER + 43;

// The program-wide input state this procedure keeps (gCreatingPane, gHoverPane,
// gMouseTracking, gPopupTracking) is declared with the panes, in v_pane.h.

// The window procedure of the class "Morvex:PaneProc" (registered by start-up).
plat::LRESULT PaneProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);

// Right and Shift+Ctrl presses and OLE drags ask the documents through gFirstShiftedWindowHook,
// gSecondShiftedWindowHook, gSecondLibraryShownHook and gStartDragDropHook
// (framework/framework_hooks.h).
