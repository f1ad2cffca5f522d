// The layer's controls: single-line edit fields, push buttons, check boxes and radio
// buttons, drop-down lists and static texts and icons, as the window classes "EDIT",
// "BUTTON", "COMBOBOX" and "STATIC" (registered at start-up), and the caret.
//
// Every control is a child window. It draws itself in one flat style with the font given
// by WM_SETFONT (the stock system font until then) and tells its parent what the user did
// with WM_COMMAND: wParam low word the control's identifier, high word the notification
// code, lParam the control's window. Control messages change state without notifying,
// except where a line below says otherwise.
//
// Edit ("EDIT", single line): the text scrolls sideways to keep the caret in view. Keys:
// characters replace the selection; Backspace and Delete remove the selection or one
// character; Left, Right, Home and End move the caret (with Shift they extend the
// selection, with Ctrl Left and Right go by words); Ctrl+C, Ctrl+X, Ctrl+V (and
// Ctrl+Insert, Shift+Delete, Shift+Insert) copy, cut and paste through the backend's
// clipboard text. A press places the caret (Shift extends), a drag selects. Text changed
// by the user or by WM_SETTEXT sends EN_UPDATE and then EN_CHANGE; text refused by the
// limit sends EN_MAXTEXT. The control holds the caret while it has the focus.
//
// Buttons ("BUTTON"): a left click (press and release over the button) or Space (down
// then up) sends BN_CLICKED, and the press gives the button the focus. BS_AUTOCHECKBOX
// toggles itself before notifying; BS_AUTORADIOBUTTON checks itself and unchecks the
// other radio buttons of its group (the siblings from the nearest WS_GROUP at or before it
// up to the next WS_GROUP). Plain check boxes and radio buttons only notify: their parent
// sets the state with BM_SETCHECK. BM_CLICK acts as a click.
//
// Drop-down lists ("COMBOBOX", CBS_DROPDOWNLIST): a press on the control, F4 or Alt+Down
// opens the list: a top-level pop-up below the control (above it when the screen has no
// room below), which may reach past the edges of the window holding the control. In the
// open list the highlight follows the pointer and the arrow keys; releasing the button
// over an entry, Return, F4, Alt+Up or Alt+Down choose; Escape, a press outside the list
// or on the control, and losing the focus cancel. On the closed control the arrow keys,
// Home and End change the selection at once.
// The list shows at most twelve entries (fewer when the screen has no room); longer lists
// scroll with the wheel, the arrow keys and by dragging past their ends.
// Notifications: CBN_DROPDOWN before opening; for a choice (the list already closed and
// the selection set) CBN_SELCHANGE when it changed, then CBN_SELENDOK and CBN_CLOSEUP;
// for a cancel CBN_SELENDCANCEL and CBN_CLOSEUP. Each arrow-key change of the closed
// control sends CBN_SELCHANGE. CB_SHOWDROPDOWN opens, and closes as a cancel. The focus
// gives CBN_SETFOCUS and CBN_KILLFOCUS; losing it closes the list as a cancel.
//
// Static ("STATIC"): SS_LEFT text wraps at spaces, SS_CENTER centres each line, SS_ICON
// shows the icon set with STM_SETICON. A static text's "&x" marks the mnemonic of the
// control after it (plat/dialog_nav.h) unless SS_NOPREFIX.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>

namespace plat {

// ---- Class names ----------------------------------------------------------------------

constexpr const char* kEditClass = "EDIT";
constexpr const char* kButtonClass = "BUTTON";
constexpr const char* kComboBoxClass = "COMBOBOX";
constexpr const char* kStaticClass = "STATIC";

// ---- Styles ---------------------------------------------------------------------------

constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;  // accepted; the text always scrolls sideways

constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;
constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
constexpr uint32_t BS_RADIOBUTTON = 0x0004;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
constexpr uint32_t BS_TYPEMASK = 0x000F;
constexpr uint32_t BS_LEFTTEXT = 0x0020;  // the box right of the text

constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_HASSTRINGS = 0x0200;

constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_ICON = 0x0003;
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_NOPREFIX = 0x0080;

// ---- Notifications (high word of WM_COMMAND's wParam) ---------------------------------

constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t EN_SETFOCUS = 0x0100;
constexpr uint32_t EN_KILLFOCUS = 0x0200;
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t EN_UPDATE = 0x0400;
constexpr uint32_t EN_MAXTEXT = 0x0501;

constexpr uint32_t CBN_SELCHANGE = 1;
constexpr uint32_t CBN_SETFOCUS = 3;
constexpr uint32_t CBN_KILLFOCUS = 4;
constexpr uint32_t CBN_DROPDOWN = 7;
constexpr uint32_t CBN_CLOSEUP = 8;
constexpr uint32_t CBN_SELENDOK = 9;
constexpr uint32_t CBN_SELENDCANCEL = 10;

// ---- Control messages -------------------------------------------------------------------

// Edit. EM_GETSEL: wParam and lParam may point at uint32_t start and end; answers
// MAKELPARAM(start, end). EM_SETSEL(start, end): start -1 removes the selection (the
// caret stays), end -1 (or past the text) is the end; end is where the caret goes.
constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_REPLACESEL = 0x00C2;  // lParam the text; replaces the selection as typing would
constexpr uint32_t EM_LIMITTEXT = 0x00C5;   // wParam the most characters the user may enter, 0: 32767
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
// Buttons. BM_SETCHECK / BM_GETCHECK: 0 unchecked, 1 checked. BM_SETSTATE: pushed look.
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_GETSTATE = 0x00F2;
constexpr uint32_t BM_SETSTATE = 0x00F3;
constexpr uint32_t BM_SETSTYLE = 0x00F4;  // wParam the new BS_ type (the default look comes and goes)
constexpr uint32_t BM_CLICK = 0x00F5;
// Static.
constexpr uint32_t STM_SETICON = 0x0170;  // wParam an HICON of plat/icons.h
constexpr uint32_t STM_GETICON = 0x0171;
// Drop-down list. Indexes count from 0; CB_ERR (-1) for none or failure.
constexpr uint32_t CB_ADDSTRING = 0x0143;  // answers the new index
constexpr uint32_t CB_DELETESTRING = 0x0144;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;     // wParam the index, lParam the buffer
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;  // wParam the index (-1: the end)
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SETCURSEL = 0x014E;     // -1 or an index past the end: no selection (answers CB_ERR)
constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;  // wParam 1 opens, 0 closes
constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
constexpr uint32_t CB_GETDROPPEDCONTROLRECT = 0x0158;  // lParam a Rect: the open list's screen rectangle

constexpr int32_t CB_ERR = -1;
constexpr int32_t BST_UNCHECKED = 0, BST_CHECKED = 1, BST_PUSHED = 4, BST_FOCUS = 8;

// ---- Caret ----------------------------------------------------------------------------
// One caret at a time, owned by a window: a solid block drawn by inverting the window's
// pixels at the caret position while it is shown. Hide and show calls nest: ShowCaret
// after two HideCaret calls needs a second ShowCaret. A new caret starts hidden.
//
// A shown caret blinks: on for kCaretBlinkMs, off for as long, paced by the clock of
// plat/clock.h (so the fake clock of the tests drives it) and applied whenever the message
// queue is looked at; a waiting message loop wakes for each change. CreateCaret,
// SetCaretPos and a ShowCaret that shows it start a period with the block on, so the
// caret shows right after every key or click that places it.

constexpr uint32_t kCaretBlinkMs = 530;

// width or height 0: the border width (1 pixel) and the font height of the system font.
// The bitmap argument is accepted for the program's calls and ignored (solid carets only).
bool CreateCaret(HWND hwnd, HBITMAP bitmap, int32_t width, int32_t height);
bool DestroyCaret();
bool ShowCaret(HWND hwnd);  // hwnd null: the caret's owner
bool HideCaret(HWND hwnd);
bool SetCaretPos(int32_t x, int32_t y);  // client coordinates of the owner
bool GetCaretPos(Point* out);
// The caret's owner, or null (the layer's own query, for tests and controls).
HWND GetCaretWindow();

}  // namespace plat
