// Keyboard navigation among the controls of a dialog window (any window whose children are
// controls), as the program's message loop applies it to a dialog's messages.
//
// IsDialogMessage(dialog, msg) takes the messages of the dialog and of its descendants;
// before it acts on a key it asks the control with the focus (WM_GETDLGCODE, wParam the
// key, lParam the MSG) whether the control wants that key itself. It does:
//   Tab / Shift+Tab   the focus to the next / previous control with WS_TABSTOP that is
//                     visible and enabled, wrapping; entering a group of radio buttons
//                     lands on its checked button; an edit field gets all its text
//                     selected (EM_SETSEL 0, -1).
//   arrow keys        within the group of the focus control (a group runs from a control
//                     with WS_GROUP to the control before the next one): Down and Right
//                     to the next, Up and Left to the previous control, wrapping inside
//                     the group; a radio button reached this way is clicked (BM_CLICK).
//   Return            WM_COMMAND (id, BN_CLICKED, the button) to the dialog for the push
//                     button with the focus, else for the dialog's default button: the
//                     identifier DM_GETDEFID answers (with DC_HASDEFID in the high word),
//                     else the child with BS_DEFPUSHBUTTON, else IDOK.
//   Escape            WM_COMMAND (IDCANCEL, BN_CLICKED, the Cancel button or null).
//   Alt+letter, or a letter that the focus control does not want as a character
//                     the control whose text marks that letter with "&": a push button is
//                     clicked, a check box or radio button is focused and clicked, other
//                     controls are focused; a static text passes the focus to the next
//                     control with WS_TABSTOP after it.
// A command whose button exists but is disabled is not sent. Everything else the call
// translates and dispatches itself. It answers true for every message it took (all the
// messages of the dialog and its descendants), false for messages of other windows.
//
// Tab order is the order of the dialog's children from the bottom of their z-order to the
// top, which is the order they were created in.
#pragma once

#include "plat/handles.h"
#include "plat/message.h"

#include <cstdint>

namespace plat {

// WM_GETDLGCODE answers.
constexpr uint32_t DLGC_WANTARROWS = 0x0001;
constexpr uint32_t DLGC_WANTTAB = 0x0002;
constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint32_t DLGC_WANTMESSAGE = 0x0004;
constexpr uint32_t DLGC_HASSETSEL = 0x0008;
constexpr uint32_t DLGC_DEFPUSHBUTTON = 0x0010;
constexpr uint32_t DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr uint32_t DLGC_RADIOBUTTON = 0x0040;
constexpr uint32_t DLGC_WANTCHARS = 0x0080;
constexpr uint32_t DLGC_STATIC = 0x0100;
constexpr uint32_t DLGC_BUTTON = 0x2000;

// Messages a dialog window may answer.
constexpr uint32_t DM_GETDEFID = WM_USER + 0;  // answer MAKELPARAM(id, DC_HASDEFID), or 0 for none
constexpr uint16_t DC_HASDEFID = 0x534B;

bool IsDialogMessage(HWND dialog, MSG* msg);

// The next (previous) control with WS_TABSTOP after `control` in tab order, visible and
// enabled, wrapping; control null starts from the beginning (end). Null when none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
// The next (previous) visible, enabled control in control's group, wrapping inside it.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);

}  // namespace plat
