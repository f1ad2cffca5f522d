// Windows: classes, creation and destruction, geometry, z-order, showing, enabling,
// activation and focus, text, extra slots, invalidation and painting, scrolling, and the
// layer's start-up and shut-down.
//
// Coordinates: a top-level window's rectangle is in screen coordinates, a child's in its
// parent's client coordinates. Rectangles are half-open (plat/geometry.h). The non-client
// elements (frame, caption, menu bar, scroll bars) follow the one metrics table of
// plat/metrics.h, so a client rectangle grown by those metrics is the window rectangle.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/message.h"
#include "plat/region.h"

#include <cstdint>
#include <string>

namespace plat {

// ---- Start-up and shut-down -----------------------------------------------------------

enum class BackendChoice { Auto, Headless, Sdl };

struct StartupOptions {
    BackendChoice backend = BackendChoice::Auto;  // Auto: see CreateBackend (plat/backend.h)
    Size screenSize{1280, 800};  // at most: the SDL window fits the display's usable area
    // Bits per pixel the program is told the screen has: 32 normally, 8 for a palette
    // screen (a test setting). The framebuffer itself is always 32-bit.
    int32_t screenDepth = 32;
};

// Picks and starts the backend, makes the screen and the desktop. False, with the reason
// on stderr, when no backend could start. Calling it twice without Shutdown is a
// programming error.
bool Startup(const StartupOptions& options = {});
// Destroys every window, the screen and the backend. Safe to call when not started.
void Shutdown();
bool IsStarted();
int32_t GetScreenDepth();
const char* GetBackendName();
// Writes the screen as a PNG (debugging). False on any write error.
bool SaveScreenPng(const std::string& path);

// ---- Styles ---------------------------------------------------------------------------

enum : uint32_t {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,  // WS_BORDER | WS_DLGFRAME
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                          WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU,
};

enum : uint32_t {
    WS_EX_DLGMODALFRAME = 0x00000001,
    WS_EX_NOPARENTNOTIFY = 0x00000004,
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_ACCEPTFILES = 0x00000010,
    WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_MDICHILD = 0x00000040,
    WS_EX_TOOLWINDOW = 0x00000080,
};

// Class styles.
enum : uint32_t {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_DBLCLKS = 0x0008,
    CS_OWNDC = 0x0020,
    CS_CLASSDC = 0x0040,
    CS_PARENTDC = 0x0080,
    CS_NOCLOSE = 0x0200,
    CS_SAVEBITS = 0x0800,
    CS_BYTEALIGNCLIENT = 0x1000,
    CS_BYTEALIGNWINDOW = 0x2000,
    CS_GLOBALCLASS = 0x4000,
};

constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// ---- Classes --------------------------------------------------------------------------

using HINSTANCE = void*;
using HICON = void*;

struct WNDCLASS {
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int32_t cbClsExtra = 0;
    // Extra bytes per window. Each 4-byte word is one pointer-sized slot, addressed by
    // its byte offset (0, 4, 8 ...) through Get/SetWindowLongPtr.
    int32_t cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;  // a brush, or a system colour index + 1
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

// Answers a non-zero atom, or 0 when the name is missing or already registered.
uint16_t RegisterClass(const WNDCLASS* wc);
bool UnregisterClass(const char* className, HINSTANCE instance);
bool GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
// Copies at most maxCount - 1 characters and a terminating zero; answers the length.
int32_t GetClassName(HWND hwnd, char* buffer, int32_t maxCount);

// ---- Creation -------------------------------------------------------------------------

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    uint32_t dwExStyle = 0;
};

// Sends WM_GETMINMAXINFO (for sizable top-level windows), WM_NCCREATE, WM_NCCALCSIZE,
// WM_CREATE (answer -1 destroys the window and CreateWindowEx answers null), then
// WM_SIZE and WM_MOVE, WM_PARENTNOTIFY to the parent of a child, and shows the window
// when WS_VISIBLE was given. For WS_CHILD, menu is the child identifier.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* windowName,
                    uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                    HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY to the window and then its children, WM_NCDESTROY children first.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// ---- Default processing ---------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---- Relations ------------------------------------------------------------------------

enum : uint32_t { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
                  GW_OWNER = 4, GW_CHILD = 5 };
enum : uint32_t { GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3 };

HWND GetDesktopWindow();
// A child's parent, or a pop-up's owner; null for an unowned top-level window.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND hwnd, HWND newParent);
HWND GetAncestor(HWND hwnd, uint32_t flags);
HWND GetWindow(HWND hwnd, uint32_t relation);
HWND GetTopWindow(HWND hwnd);  // null: the topmost top-level window
bool IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int32_t id);
int32_t GetDlgCtrlID(HWND hwnd);
// Calls fn(hwnd, param) for every top-level window, front to back, until it answers false.
using WNDENUMPROC = bool (*)(HWND, LPARAM);
bool EnumWindows(WNDENUMPROC fn, LPARAM param);
bool EnumThreadWindows(uint32_t threadId, WNDENUMPROC fn, LPARAM param);
bool EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM param);
uint32_t GetCurrentThreadId();
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* processId);

// ---- Geometry -------------------------------------------------------------------------

bool GetWindowRect(HWND hwnd, Rect* out);  // screen coordinates
bool GetClientRect(HWND hwnd, Rect* out);  // (0, 0, width, height)
bool ClientToScreen(HWND hwnd, Point* p);
bool ScreenToClient(HWND hwnd, Point* p);
// Converts points from one window's client coordinates to another's (null = screen).
int32_t MapWindowPoints(HWND from, HWND to, Point* points, uint32_t count);
// Grows a client rectangle into the window rectangle for a style (no scroll bars).
bool AdjustWindowRectEx(Rect* r, uint32_t style, bool hasMenu, uint32_t exStyle);

enum : uint32_t {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
    SWP_NOOWNERZORDER = 0x0200,
    SWP_NOSENDCHANGING = 0x0400,
};
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t flags = 0;
};

struct MINMAXINFO {
    Point ptReserved{};
    Point ptMaxSize{};
    Point ptMaxPosition{};
    Point ptMinTrackSize{};
    Point ptMaxTrackSize{};
};

// Sends WM_WINDOWPOSCHANGING (the procedure may change the request), moves, sizes,
// re-orders, shows or hides, then WM_WINDOWPOSCHANGED, whose default processing sends
// WM_MOVE and WM_SIZE. Uncovered areas are invalidated.
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  uint32_t flags);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
bool BringWindowToTop(HWND hwnd);

// ---- Showing and state ----------------------------------------------------------------

enum : int32_t {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// Answers whether the window was visible before.
bool ShowWindow(HWND hwnd, int32_t command);
bool IsWindowVisible(HWND hwnd);  // the window and all its parents
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);
// Answers whether the window was disabled before. Disabling the focus window or its
// ancestor takes the focus away; WM_ENABLE tells the window.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

// ---- Activation and focus -------------------------------------------------------------

// Activation is of top-level windows. The old one gets WM_NCACTIVATE(0) and
// WM_ACTIVATE(WA_INACTIVE); the new one WM_NCACTIVATE(1) and WM_ACTIVATE(WA_ACTIVE),
// whose default processing gives it the focus. The first activation after none, and the
// last deactivation, send WM_ACTIVATEAPP.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// WM_KILLFOCUS to the old focus, WM_SETFOCUS to the new; activates its top-level window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Whether a window manager frames the real window: its title bar then stands for the
// program's main window, whose own caption a maximised main window keeps above the screen.
bool HostDecorated();

namespace test {
// The program as a whole losing or regaining the activation to another program.
void SetAppActive(bool active);
// As if a window manager framed (or did not frame) the real window.
void SetHostDecorated(bool decorated);
}  // namespace test

// ---- Text -----------------------------------------------------------------------------

bool SetWindowText(HWND hwnd, const char* text);  // sends WM_SETTEXT
int32_t GetWindowText(HWND hwnd, char* buffer, int32_t maxCount);  // sends WM_GETTEXT
int32_t GetWindowTextLength(HWND hwnd);

// ---- Extra slots and attributes -------------------------------------------------------

enum : int32_t {
    GWLP_WNDPROC = -4,
    GWLP_HINSTANCE = -6,
    GWLP_HWNDPARENT = -8,
    GWLP_ID = -12,
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
    GWLP_USERDATA = -21,
};
// Offsets >= 0 address the class's extra bytes (one pointer-sized slot per 4 bytes);
// an offset outside them answers 0 and changes nothing.
intptr_t GetWindowLongPtr(HWND hwnd, int32_t offset);
intptr_t SetWindowLongPtr(HWND hwnd, int32_t offset, intptr_t value);  // answers the old value
inline intptr_t GetWindowLong(HWND hwnd, int32_t offset) { return GetWindowLongPtr(hwnd, offset); }
inline intptr_t SetWindowLong(HWND hwnd, int32_t offset, intptr_t v)
{
    return SetWindowLongPtr(hwnd, offset, v);
}

HMENU GetMenu(HWND hwnd);
// Gives a top-level window a menu bar (drawn in its non-client area, SM_CYMENU high).
bool SetMenu(HWND hwnd, HMENU menu);
bool DrawMenuBar(HWND hwnd);

// ---- Painting -------------------------------------------------------------------------

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    Rect rcPaint{};  // client coordinates
};

// rect null: the whole client area. erase: WM_ERASEBKGND comes with the next BeginPaint.
bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase);
bool InvalidateRgn(HWND hwnd, const Region* region, bool erase);
bool ValidateRect(HWND hwnd, const Rect* rect);
// Bounds of the update region (client coordinates); answers whether it is non-empty.
bool GetUpdateRect(HWND hwnd, Rect* out, bool erase);
// Sends WM_PAINT now when the window has an update region.
bool UpdateWindow(HWND hwnd);
// Shows on the display what has been drawn so far. The display is otherwise brought up to
// date when the queue runs dry, which never happens in a loop that leaves other windows'
// paints pending while it works.
void FlushScreen();
enum : uint32_t {
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_VALIDATE = 0x0008,
    RDW_FRAME = 0x0400,
    RDW_ERASENOW = 0x0200,
    RDW_UPDATENOW = 0x0100,
    RDW_ALLCHILDREN = 0x0080,
    RDW_NOCHILDREN = 0x0040,
};
bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, uint32_t flags);
// Takes the update region (validating it) and answers a DC clipped to it and to the
// visible client area. WM_ERASEBKGND is sent first when erasing was asked for.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Moves the client pixels by (dx, dy) inside scroll (null: the whole client area),
// clipped to clip, and invalidates what was uncovered. With scroll null the child
// windows move too.
bool ScrollWindow(HWND hwnd, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip);

// ---- Hit testing ----------------------------------------------------------------------

enum : int32_t {
    HTERROR = -2,
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTMENU = 5,
    HTHSCROLL = 6,
    HTVSCROLL = 7,
    HTMINBUTTON = 8,
    HTMAXBUTTON = 9,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTBORDER = 18,
    HTCLOSE = 20,
};

// The window that takes pointer input at a screen point: the deepest visible window,
// where a disabled child passes the point to its parent (a disabled top-level window is
// still found; input routing then drops the input). Mouse routing and file drops use it.
HWND WindowFromPoint(Point screen);
// The child of parent (any depth 1 only) holding a point in parent's client coordinates;
// parent itself when none does, null when the point is outside parent.
HWND ChildWindowFromPoint(HWND parent, Point client);

// The standard alert sound through the backend (silent when it has none); any type.
bool MessageBeep(uint32_t type);

// ---- System commands ------------------------------------------------------------------

enum : uint32_t {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040,
    SC_PREVWINDOW = 0xF050,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120,
};

}  // namespace plat
