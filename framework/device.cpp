// Device services: placement of rectangles, modifiers, pane coordinates, metrics and the
// rubber-band pen.
#include "framework/device.h"

#include "framework/drawing_layer.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/window.h"

namespace {

// The device state now: callers ask in the middle of tracking loops that take no
// messages.
bool KeyDown(int32_t key) { return plat::GetAsyncKeyState(key) < 0; }

}  // namespace

int32_t GetModifierState()
{
    // The bits are ORed together, and kModAlt is itself two bits (0x12): Control with Alt gives
    // 0x8 | 0x12 = 0x1A. Control and the right button share one bit, so a caller cannot tell them
    // apart.
    int32_t state = 0;
    if (KeyDown(plat::VK_LBUTTON)) state |= kModLeftButton;
    if (KeyDown(plat::VK_RBUTTON) || KeyDown(plat::VK_CONTROL)) state |= kModCtrlOrRight;
    if (KeyDown(plat::VK_SHIFT)) state |= kModShift;
    if (KeyDown(plat::VK_MENU)) state |= kModAlt;
    return state;
}

int32_t GetScrollBarSize() { return plat::GetSystemMetrics(plat::SM_CYVTHUMB) + 1; }
int32_t GetCaptionHeight() { return plat::GetSystemMetrics(plat::SM_CYCAPTION); }

bool PointInRect(int32_t x, int32_t y, const plat::Rect& rect)
{
    return rect.Contains(plat::Point{x, y});
}


void KeepRectOnScreen(plat::Rect& rect, const plat::Rect& bounds)
{
    // Each test reads the rectangle as the moves before it left it, so the later edge wins when
    // both cannot fit.
    if (rect.top < bounds.top) rect = rect.Offsetted(0, bounds.top - rect.top);
    if (rect.bottom > bounds.bottom) rect = rect.Offsetted(0, bounds.bottom - rect.bottom);
    if (rect.left < bounds.left) rect = rect.Offsetted(bounds.left - rect.left, 0);
    if (rect.right > bounds.right) rect = rect.Offsetted(bounds.right - rect.right, 0);
}

void PlaceRectBeside(plat::Rect& rect, const plat::Rect& bounds, const plat::Rect& anchor)
{
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();
    // Only one edge of this copy is pulled in; KeepRectOnScreen then shifts the rectangle no
    // further than needed. With bounds 0 to 800 across, an anchor at 600 to 700 and a width of
    // 150, the right offers 101 and the left 599, so side.right becomes 599 and a rectangle at 620
    // moves to 449.
    plat::Rect side = bounds;
    if (bounds.right - anchor.right + 1 > w) {
        side.left = anchor.right + 1;
    } else if (anchor.left - 1 - bounds.left > w) {
        side.right = anchor.left - 1;
    } else if (bounds.bottom - anchor.bottom + 1 > h) {
        side.top = anchor.bottom + 1;
    } else if (anchor.top - 1 - bounds.top > h) {
        side.bottom = anchor.top - 1;
    }
    KeepRectOnScreen(rect, side);
}

void SetMarqueePen(int32_t dotted)
{
    SetForeColor(kColorBlack);
    if (dotted == 0) {
        // Only this branch flips the phase, so a dotted call keeps the one the last solid call
        // left.
        gMarqueePhase = !gMarqueePhase;
        (void)SetPenMode(kPenModeMarqueeSolid);
    } else {
        (void)SetPenMode(kPenModeMarquee);
    }
}

bool GetMarqueePhase() { return gMarqueePhase; }
