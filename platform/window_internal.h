// What the window manager shares with the rest of the platform layer (device contexts,
// menus, controls, the backends): the window record, the global window-manager state and
// the geometry queries drawing needs. Not for the program: it only sees HWND values.
//
// Invariants:
//  - Every live window is in g_wm.live. A destroyed record is emptied and waits in
//    g_wm.graveyard while the next kWindowGraveyardSize windows die, then it is freed (as
//    destroyed menus are): a stale HWND the program still holds does not at once name a
//    newer window at a reused address. An HWND is checked with IsLive before it is
//    looked into, never dereferenced on trust.
//  - children is in z-order, topmost first. Top-level windows are children of the
//    desktop record; for them parent is the desktop and owner the owning window.
//  - rect is in the parent's client coordinates (screen for top-level windows); client
//    is in window coordinates (offset from rect's top-left).
//  - update is in client coordinates and never reaches outside (0, 0, client size).
#pragma once

#include "plat/backend.h"
#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/message.h"
#include "plat/region.h"
#include "plat/window.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace plat {

// ---- Seam for device contexts ---------------------------------------------------------

// Screen coordinates. The pixels of the window (or of its client area only) that are not
// covered by windows above it, clipped to every parent's client area; empty when the
// window or any parent is hidden, or when hwnd is not a window.
Region WindowVisibleRegion(HWND hwnd, bool clientOnly);

// Screen position of the client area's top-left pixel.
Point ClientOriginOnScreen(HWND hwnd);

// The whole window (frame included) in screen coordinates.
Rect WindowRectOnScreen(HWND hwnd);

// ---- Screen buffer (screen.cpp) -------------------------------------------------------

// Allocates the screen (all black) and marks it all dirty.
void ScreenCreate(Size size);
void ScreenDestroy();
// The dirty area gathered since the last call; clears it.
Rect ScreenTakeDirty();
// Fills a screen rectangle, clipped to region, with a 0x00RRGGBB pixel value.
void ScreenFill(const Region& clip, const Rect& r, uint32_t pixel);

// ---- Records --------------------------------------------------------------------------

struct WindowClassRec {
    std::string name;
    WNDCLASS info;  // lpszClassName / lpszMenuName are not kept
};

struct MdiClientData;  // mdi.cpp

struct WindowRec {
    WindowRec();   // out of line with the destructor
    ~WindowRec();  // mdi.cpp, where MdiClientData is complete
    WindowRec(const WindowRec&) = delete;
    WindowRec& operator=(const WindowRec&) = delete;

    WindowClassRec* cls = nullptr;
    WNDPROC proc = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    WindowRec* parent = nullptr;
    WindowRec* owner = nullptr;
    std::vector<WindowRec*> children;  // z-order, topmost first
    Rect rect;
    Rect client;
    std::string text;
    std::vector<intptr_t> extra;
    intptr_t userData = 0;
    intptr_t id = 0;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;  // top-level windows: the menu bar
    Region update;
    bool erasePending = false;
    bool internalPaint = false;
    bool painting = false;    // between BeginPaint and EndPaint
    bool destroying = false;  // WM_DESTROY sent
    bool isDesktop = false;
    bool ncActive = false;  // caption drawn as active
    Rect restoreRect;       // rect before minimise or maximise
    // Top-level windows moved in (or made smaller) when the screen shrank: where the window
    // stood before, to go back to once the screen has room again. Empty: none. Any other
    // move forgets it.
    Rect screenHome;
    WindowRec* lastFocus = nullptr;  // top-level windows: focus to give back on activation
    bool hasPaneTick = false;
    uint32_t lastPaneTick = 0;  // program tick when the last pane tick was taken
    int32_t paintDepth = 0;     // BeginPaint calls seen during the current WM_PAINT
    std::unique_ptr<MdiClientData> mdi;
};

struct QueuedMessage {
    MSG msg;
    uint32_t notBeforeMs = 0;  // paced pane ticks: not taken before this time
    bool paced = false;
};

struct QueuedInput {
    MSG msg;
    uint32_t mkFlags = 0;  // MK_ flags when it arrived, for retargeting to the capture
    std::string text;      // WM_KEYDOWN: the characters the keyboard layout typed with it
};

// Set by input in the lParam of a WM_KEYDOWN whose characters came as typed text from the
// keyboard layout (a bit the key message layout leaves unused): TranslateMessage makes
// that text its characters, in place of the ones it would guess from the key.
constexpr uint32_t kCharsFromText = 1u << 27;

// A move, size or caption-button drag run by the window manager itself.
struct NcTracking {
    WindowRec* hwnd = nullptr;  // null: none running
    int32_t hit = HTNOWHERE;    // HTCAPTION, a border code or a caption button
    Point start{};
    Rect startRect{};
    Size minTrack{};  // sizing: limits the window's procedure gave (WM_GETMINMAXINFO)
    Size maxTrack{};
};

// How many destroyed window records wait before the oldest is freed.
constexpr size_t kWindowGraveyardSize = 1024;

struct WindowManager {
    bool started = false;
    std::unique_ptr<Backend> backend;
    int32_t screenDepth = 32;
    std::vector<std::unique_ptr<WindowClassRec>> classes;
    std::unordered_set<const WindowRec*> live;
    std::deque<std::unique_ptr<WindowRec>> graveyard;  // the latest destroyed records
    WindowRec* desktop = nullptr;
    WindowRec* active = nullptr;
    WindowRec* focus = nullptr;
    WindowRec* capture = nullptr;
    bool appActive = true;
    // Queue.
    std::deque<QueuedMessage> posted;
    std::deque<QueuedInput> input;
    std::vector<InputEvent> rawInput;
    bool quitPending = false;
    int32_t quitCode = 0;
    bool synthMovePending = false;
    uint32_t statusNew = 0;  // QS_ bits arrived since last looked at
    MSG lastTaken;
    // Input state.
    Point cursor{};
    uint8_t asyncKeys[256] = {};
    uint8_t syncKeys[256] = {};
    // The top-level window each key still held was pressed in (taken as a key-down);
    // null when not held. Its repeats and release go nowhere else.
    WindowRec* keyPressRoot[256] = {};
    struct Click {
        WindowRec* hwnd = nullptr;
        int32_t button = 0;
        uint32_t timeMs = 0;
        Point pos{};
        bool wasDouble = false;
    } lastClick;
    NcTracking tracking;
    bool pointerKnown = false;  // a pointer event has been seen
    WindowRec* lastMoveTarget = nullptr;
    int32_t lastMoveHit = HTNOWHERE;
    Point lastMovePos{-100000, -100000};
    std::string hostTitle;  // the real window's title, as last given to the backend
    bool hostDecorated = false;  // a window manager frames the real window
    std::string keyText;    // the typed text of the WM_KEYDOWN last taken, for TranslateMessage
};

extern WindowManager g_wm;

inline bool IsLive(HWND hwnd) { return hwnd != nullptr && g_wm.live.count(hwnd) != 0; }
inline bool IsTopLevel(const WindowRec* w) { return w->parent != nullptr && w->parent->isDesktop; }

// Screen rectangles of the window and its client area.
Rect ScreenRectOf(const WindowRec* w);
Rect ClientScreenRectOf(const WindowRec* w);
// Recomputes w->client from w->rect and the style (non-client model of nonclient.cpp).
void ComputeClientRect(WindowRec* w);
// The non-client model: client rectangle (window coordinates) for a window rectangle.
Rect NonClientClientRect(uint32_t style, uint32_t exStyle, bool hasMenu, Size windowSize);
// Hit code for a point in screen coordinates (DefWindowProc WM_NCHITTEST).
int32_t NonClientHitTest(const WindowRec* w, Point screen);
// Draws the frame, caption and buttons of w straight into the screen, clipped to what of
// the window's non-client area is visible.
void DrawNonClient(WindowRec* w);
// DefWindowProc's share of non-client mouse messages (caption drag, buttons).
LRESULT NonClientMouse(WindowRec* w, uint32_t message, WPARAM wParam, LPARAM lParam);

// Invalidates (and for frames redraws) everything on the screen under r: the desktop
// and every visible window, excluding the window skip and its descendants.
void ExposeScreenRect(const Rect& r, const WindowRec* skip);
// Activation of a top-level window with the WM_ACTIVATE state (WA_ACTIVE or
// WA_CLICKACTIVE); null deactivates. Answers the previously active window.
HWND ActivateWindowInternal(WindowRec* w, uint32_t how);
// After the active window went away or was hidden: activates its owner, else the
// topmost visible and enabled top-level window, else none.
void ActivateNextWindow(WindowRec* leaving);
// After the screen changed size: maximised and minimised top-level windows take their
// places on the new screen, and every other window with a caption is moved (a sizable one
// also shrunk) until its caption and buttons are on the screen.
void KeepWindowsOnScreen();
// Pointer moved or windows moved under it: a synthesised move is pending.
void NoteWindowsChanged();
// Clears the capture and tells the window that had it (WM_CAPTURECHANGED, lParam 0).
// ReleaseCapture (plat/input.h) and the destruction of windows end the capture here.
void DropCapture();

// Queue internals (queue.cpp, input.cpp).
void QueueInputMessage(const MSG& msg, uint32_t mkFlags);
// Takes device events from the backend (waiting up to timeoutMs) and translates them.
void PumpInput(int32_t timeoutMs);
void TranslateRawInput(const InputEvent& ev);
// Device input arrived: it counts as new for the queue status at once, even while it is
// held back behind a queued press and not yet a message.
void NoteInputArrived(const InputEvent& ev);
// The synthesised move after windows changed under the pointer; false when the window
// under the pointer is the one that had the last move.
bool SynthesiseMouseMove();
// Current MK_ flags from the device state.
uint32_t CurrentMkFlags();
// Sends WM_PAINT now (window_paint.cpp); validates what the procedure left invalid.
void SendPaintMessage(WindowRec* w);
// Presents the dirty area of the screen through the backend.
void PresentScreen();
// Names the real window after the program's main window when that one's title changed.
void UpdateHostWindowTitle();
// Starts a window-manager drag for a non-client press (nonclient.cpp); pointer input
// then goes to NcTrackInput until the button is released.
void NcTrackStart(WindowRec* w, int32_t hit, Point screen);
void NcTrackInput(const InputEvent& ev);
// The MDI client's active child, or null (mdi.cpp).
WindowRec* MdiActiveChild(const WindowRec* client);
// The MDI client window class procedure (mdi.cpp), registered at start-up.
LRESULT MdiClientProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
void RegisterSystemClasses();
// A window was moved or sized by anything but its MDI client: a place the client kept for it
// to go back to is forgotten (mdi.cpp).
void MdiChildPlaced(WindowRec* child);
// An MDI child left its client: the client picks the next active child.
void MdiChildDestroyed(WindowRec* client, WindowRec* child);
// Drops the MDI client data of a destroyed window.
void MdiForget(WindowRec* w);

}  // namespace plat
