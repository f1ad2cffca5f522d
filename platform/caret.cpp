// The caret: one solid block per program, drawn by inverting its owner's pixels, blinking
// while it is shown.
//
// State: no caret -> caret (owner, rectangle, hide count starting at 1) -> no caret.
// The block is on the screen exactly when `drawn` is set; it is set only while the hide
// count is 0 and cleared before anything moves, resizes or removes the caret, so the
// inversion is always undone once.
//
// Blinking is a function of the clock: counting from `blinkStartMs`, the block is on for
// kCaretBlinkMs, off for kCaretBlinkMs, and so on. Creating the caret, moving it and
// showing it restart the count, so the block is on right after each key or click. The
// message loop asks CaretBlinkDueInMs how long it may sleep and calls CaretBlink after
// each wake; a hidden caret, a caret in a hidden window and no caret ask for no wake.
#include "control_internal.h"

#include "plat/clock.h"
#include "plat/controls.h"
#include "plat/font.h"
#include "plat/gdi.h"
#include "plat/window.h"

namespace plat {

namespace {

struct Caret {
    HWND owner = nullptr;
    Point pos{};
    Size size{};
    int32_t hideCount = 1;
    bool drawn = false;
    uint32_t blinkStartMs = 0;
};

Caret g_caret;

void Invert()
{
    if (!IsWindow(g_caret.owner)) return;
    HDC dc = GetDC(g_caret.owner);
    if (dc == nullptr) return;
    const Rect r{g_caret.pos.x, g_caret.pos.y, g_caret.pos.x + g_caret.size.width,
                 g_caret.pos.y + g_caret.size.height};
    InvertRect(dc, &r);
    ReleaseDC(g_caret.owner, dc);
}

void Undraw()
{
    if (g_caret.drawn) {
        Invert();
        g_caret.drawn = false;
    }
}

// Milliseconds into the current blink period, and whether the block is on in it. The
// unsigned difference survives the clock's wrap.
uint32_t BlinkElapsedMs() { return GetTickCount() - g_caret.blinkStartMs; }
bool BlinkOn() { return (BlinkElapsedMs() / kCaretBlinkMs) % 2 == 0; }
void RestartBlink() { g_caret.blinkStartMs = GetTickCount(); }

// Whether the caret shows at all: it exists, is not hidden and its window is visible.
bool Showing()
{
    return g_caret.owner != nullptr && g_caret.hideCount == 0 && IsWindowVisible(g_caret.owner);
}

void Redraw()
{
    if (!g_caret.drawn && Showing() && BlinkOn()) {
        Invert();
        g_caret.drawn = true;
    }
}

int32_t SystemFontHeight()
{
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return 13;
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

}  // namespace

bool CreateCaret(HWND hwnd, HBITMAP, int32_t width, int32_t height)
{
    if (!IsWindow(hwnd)) return false;
    DestroyCaret();
    g_caret.owner = hwnd;
    g_caret.size = {width > 0 ? width : 1, height > 0 ? height : SystemFontHeight()};
    g_caret.pos = {};
    g_caret.hideCount = 1;
    g_caret.drawn = false;
    RestartBlink();
    return true;
}

bool DestroyCaret()
{
    if (g_caret.owner == nullptr) return false;
    Undraw();
    g_caret = Caret{};
    return true;
}

bool ShowCaret(HWND hwnd)
{
    if (g_caret.owner == nullptr || (hwnd != nullptr && hwnd != g_caret.owner)) return false;
    if (g_caret.hideCount > 0) {
        --g_caret.hideCount;
        // Shown again: on at once, whatever the blink was at.
        if (g_caret.hideCount == 0) RestartBlink();
    }
    Redraw();
    return true;
}

bool HideCaret(HWND hwnd)
{
    if (g_caret.owner == nullptr || (hwnd != nullptr && hwnd != g_caret.owner)) return false;
    Undraw();
    ++g_caret.hideCount;
    return true;
}

bool SetCaretPos(int32_t x, int32_t y)
{
    if (g_caret.owner == nullptr) return false;
    // Every placement restarts the blink, even in the same spot: the controls place the
    // caret after each key and click, and typing must never find it off.
    if (g_caret.pos != Point{x, y}) {
        Undraw();
        g_caret.pos = {x, y};
    }
    RestartBlink();
    Redraw();
    return true;
}

bool GetCaretPos(Point* out)
{
    if (out == nullptr || g_caret.owner == nullptr) return false;
    *out = g_caret.pos;
    return true;
}

HWND GetCaretWindow() { return IsWindow(g_caret.owner) ? g_caret.owner : nullptr; }

void CaretHideForPaint(HWND hwnd)
{
    if (hwnd == g_caret.owner) HideCaret(hwnd);
}

void CaretShowAfterPaint(HWND hwnd)
{
    // Painting leaves the blink where it was: a field that repaints often must not keep
    // its caret on.
    if (hwnd != g_caret.owner || g_caret.owner == nullptr) return;
    if (g_caret.hideCount > 0) --g_caret.hideCount;
    Redraw();
}

void CaretBlink()
{
    if (!Showing()) return;
    if (BlinkOn()) {
        Redraw();
    } else {
        Undraw();
    }
}

int32_t CaretBlinkDueInMs()
{
    if (!Showing()) return -1;
    return static_cast<int32_t>(kCaretBlinkMs - BlinkElapsedMs() % kCaretBlinkMs);
}

void CaretReset() { g_caret = Caret{}; }

void CaretForget(HWND hwnd)
{
    if (hwnd == g_caret.owner) {
        // The window's pixels are going away with it: nothing to undo.
        g_caret = Caret{};
    }
}

}  // namespace plat
