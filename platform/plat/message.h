// Messages and the message queue.
//
// One thread, one queue. GetMessage and PeekMessage take messages in this order:
//   1. posted messages, oldest first (PostMessage; a window's self-posted pane tick
//      WM_USER + 42 waits until the program's tick has moved on since that window's
//      previous one was taken, so it comes at most once per 16 ms);
//   2. the quit request (PostQuitMessage), once no posted message is left;
//   3. input (keys, mouse), oldest first; at most one mouse move is ever queued: a new
//      move replaces it and goes to the end, carrying the latest position;
//   4. WM_PAINT for a window with a non-empty update region (parents before children);
//   5. a synthesised WM_MOUSEMOVE after windows moved under the pointer.
// Sent messages (SendMessage) call the window procedure at once. Loops nest to any
// depth: GetMessage answers 0 on the quit request, which is consumed, so a nested loop
// ends and the loop around it goes on. When nothing is ready, GetMessage sleeps in the
// backend until input arrives or the next pane tick is due.
#pragma once

#include "plat/handles.h"
#include "plat/geometry.h"

#include <cstdint>

namespace plat {

using WNDPROC = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);

// Message numbers the program relies on.
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_ENDSESSION = 0x0016,
    WM_SHOWWINDOW = 0x0018,
    WM_WININICHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_CHILDACTIVATE = 0x0022,
    WM_GETMINMAXINFO = 0x0024,
    WM_NEXTDLGCTL = 0x0028,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_GETDLGCODE = 0x0087,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_NCRBUTTONDOWN = 0x00A4,
    WM_NCRBUTTONUP = 0x00A5,
    WM_NCRBUTTONDBLCLK = 0x00A6,
    WM_NCMBUTTONDOWN = 0x00A7,
    WM_NCMBUTTONUP = 0x00A8,
    WM_NCMBUTTONDBLCLK = 0x00A9,
    WM_KEYFIRST = 0x0100,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_KEYLAST = 0x0108,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_MENUCHAR = 0x0120,
    WM_ENTERIDLE = 0x0121,
    WM_MOUSEFIRST = 0x0200,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSELAST = 0x020A,
    WM_PARENTNOTIFY = 0x0210,
    WM_ENTERMENULOOP = 0x0211,
    WM_EXITMENULOOP = 0x0212,
    WM_CAPTURECHANGED = 0x0215,
    WM_MDICREATE = 0x0220,
    WM_MDIDESTROY = 0x0221,
    WM_MDIACTIVATE = 0x0222,
    WM_MDIRESTORE = 0x0223,
    WM_MDINEXT = 0x0224,
    WM_MDIMAXIMIZE = 0x0225,
    WM_MDITILE = 0x0226,
    WM_MDICASCADE = 0x0227,
    WM_MDIICONARRANGE = 0x0228,
    WM_MDIGETACTIVE = 0x0229,
    WM_MDISETMENU = 0x0230,
    WM_ENTERSIZEMOVE = 0x0231,
    WM_EXITSIZEMOVE = 0x0232,
    WM_DROPFILES = 0x0233,
    WM_MDIREFRESHMENU = 0x0234,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_QUERYNEWPALETTE = 0x030F,
    WM_PALETTEISCHANGING = 0x0310,
    WM_PALETTECHANGED = 0x0311,
    WM_USER = 0x0400,
};

// The pane's self-posted tracking message; its delivery is paced (see above).
constexpr uint32_t kPaneTickMessage = WM_USER + 42;

// WM_ACTIVATE low word.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// WM_MOUSEACTIVATE answers.
enum : uint32_t { MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4 };
// WM_SIZE first parameter.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

struct MSG {
    HWND hwnd = nullptr;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;  // GetTickCount() when it was queued
    Point pt{};         // pointer position in screen coordinates when it was queued
};

// PeekMessage flags.
enum : uint32_t { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };

// Queue status bits (GetQueueStatus): high word what is in the queue now, low word what
// arrived since the queue was last looked at by GetQueueStatus, GetMessage or PeekMessage.
enum : uint32_t {
    QS_KEY = 0x0001,
    QS_MOUSEMOVE = 0x0002,
    QS_MOUSEBUTTON = 0x0004,
    QS_POSTMESSAGE = 0x0008,
    QS_TIMER = 0x0010,
    QS_PAINT = 0x0020,
    QS_SENDMESSAGE = 0x0040,
    QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON,
    QS_INPUT = QS_MOUSE | QS_KEY,
    QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT,
    QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE,
};

// Parameter packing helpers, as the program uses them (16-bit halves of a 32-bit word).
constexpr uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr int16_t GET_X_LPARAM(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int16_t GET_Y_LPARAM(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int32_t lo, int32_t hi)
{
    return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                    (static_cast<uint32_t>(hi) << 16)));
}
constexpr WPARAM MAKEWPARAM(int32_t lo, int32_t hi)
{
    return static_cast<WPARAM>((static_cast<uint32_t>(lo) & 0xFFFF) |
                               (static_cast<uint32_t>(hi) << 16));
}

// Answers 0 when the quit request was taken (msg.wParam holds its code), -1 on a bad
// window filter, else 1. Waits without spinning while nothing is ready.
int32_t GetMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax);
// Non-zero when a message matched. hwnd null: any window (and thread messages);
// filterMin = filterMax = 0: every message. Never waits.
bool PeekMessage(MSG* msg, HWND hwnd, uint32_t filterMin, uint32_t filterMax,
                 uint32_t removeFlags);
// Queues a message; hwnd null makes a thread message. False for a destroyed window.
bool PostMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure now and answers its result (0 for a destroyed window).
LRESULT SendMessage(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wParam,
                       LPARAM lParam);
// Calls msg's window procedure; for WM_PAINT without BeginPaint the region is validated.
LRESULT DispatchMessage(const MSG* msg);
// For WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character (US layout, Shift and
// Caps Lock applied, Ctrl+letter the control character), queues WM_CHAR / WM_SYSCHAR
// ahead of everything else queued. Ctrl+Alt types nothing. Answers whether it queued one.
bool TranslateMessage(const MSG* msg);
// Asks the innermost running loop to end: its GetMessage answers 0 with this code.
void PostQuitMessage(int32_t exitCode);
uint32_t GetQueueStatus(uint32_t flags);
// The time and pointer position of the message last taken from the queue.
uint32_t GetMessageTime();
Point GetMessagePos();
// Sleeps until something is queued (or input arrives). Answers at once if it is.
bool WaitMessage();
// The same for at most timeoutMs milliseconds: false when nothing came in that time. With
// the fake clock (plat/clock.h) the waiting advances the clock instead of sleeping.
bool WaitMessageTimeout(uint32_t timeoutMs);

}  // namespace plat
