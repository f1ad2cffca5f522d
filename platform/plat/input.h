// Keyboard and mouse state: key state queries, mouse capture, the pointer position, and
// the test entry that feeds input through the same translation the SDL backend uses.
//
// Input from the backend (plat/backend.h InputEvent) becomes messages here:
//   keys      -> WM_KEYDOWN / WM_KEYUP to the focus window (WM_SYSKEYDOWN / WM_SYSKEYUP
//                while Alt is down, or to the active window when nothing has the focus);
//                Alt+F4 becomes WM_SYSCOMMAND SC_CLOSE to the active window instead.
//   text      -> WM_CHAR in the code page to the focus, in place of TranslateMessage's;
//   mouse     -> WM_NCHITTEST to the window under the pointer on every move and press,
//                then the client message (client coordinates in lParam, MK_ flags in
//                wParam) or the non-client one (screen coordinates, hit code in wParam);
//                with the capture set, every mouse message goes to the capture window in
//                its client coordinates. A press on an inactive window activates it first
//                (WM_MOUSEACTIVATE). Presses within the double-click time and distance of
//                the previous one become WM_xBUTTONDBLCLK for classes with CS_DBLCLKS.
#pragma once

#include "plat/backend.h"
#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/keys.h"

#include <cstdint>

namespace plat {

// Bit 0x8000 (negative as int16_t) while the key is down, bit 1 toggled by each press.
// GetKeyState follows the messages taken from the queue; GetAsyncKeyState the device.
int16_t GetKeyState(int32_t virtualKey);
int16_t GetAsyncKeyState(int32_t virtualKey);

// Sends WM_CAPTURECHANGED (lParam the new capture window) to the window losing it.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();

bool GetCursorPos(Point* out);
bool SetCursorPos(int32_t x, int32_t y);

// Device input behind a queued button press stays device input until that press is taken:
// the press's handler decides where the pointer's next events go (the capture, a drag).
// Whether an event of `kind` waits there (for buttons, of `button`: 1 left, 2 right,
// 3 middle, 0 any), so a poll for a whole click or key stroke sees a release that is not
// yet a message. Nothing is taken, translated or reordered.
bool HeldBackInputWaiting(InputKind kind, int32_t button = 0);

// Double-click time in milliseconds (distance: SM_CXDOUBLECLK, SM_CYDOUBLECLK).
uint32_t GetDoubleClickTime();

// ---- Files dropped from the shell (platform/msgbox_drop.cpp) ---------------------------
// A drop on a top-level window with WS_EX_ACCEPTFILES (or a child of one) posts it
// WM_DROPFILES with an HDROP in wParam; drops elsewhere are ignored. The receiver reads
// the paths and ends the drop with DragFinish, which frees it.
struct DropRec;
using HDROP = DropRec*;
// Index 0xFFFFFFFF: the number of files. Otherwise copies the path (at most size - 1
// characters and a zero) and answers its full length, without the zero; 0 for a bad index.
uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size);
// The drop point in the receiving window's client coordinates.
bool DragQueryPoint(HDROP drop, Point* client);
void DragFinish(HDROP drop);

namespace test {
// Feeds one device event into the queue as the backend would.
void PostInput(const InputEvent& event);
// Convenience wrappers around PostInput.
void MouseMoveTo(Point screen);
void MouseDown(Point screen, int32_t button = 1);
void MouseUp(Point screen, int32_t button = 1);
void KeyDown(int32_t virtualKey);
void KeyUp(int32_t virtualKey);
// Takes and dispatches messages (TranslateMessage, then DispatchMessage) until none is
// ready now; a paced pane tick that is not yet due does not count. Answers how many
// messages were dispatched. Stops at a quit request and leaves it queued.
int32_t RunUntilIdle();
}  // namespace test

}  // namespace plat
