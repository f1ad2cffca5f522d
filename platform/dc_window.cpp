// Contexts over the screen and over windows (GetDC, GetWindowDC, ReleaseDC). The window
// manager answers where a window is and which of its pixels are visible; the context keeps
// that clip for its life, as windows do not move while the program draws.
#include "dc_internal.h"
#include "window_internal.h"

#include <climits>

namespace plat {

HDC GetDC(HWND hwnd)
{
    if (!hwnd) {
        // The whole screen, drawing across windows; the clip follows the screen's size.
        return CreateScreenAreaDC({0, 0}, Region::FromRect({INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2}));
    }
    HDC dc = CreateScreenAreaDC(ClientOriginOnScreen(hwnd), WindowVisibleRegion(hwnd, true));
    dc->hwnd = hwnd;
    return dc;
}

HDC GetWindowDC(HWND hwnd)
{
    if (!hwnd) return GetDC(nullptr);
    const Rect r = WindowRectOnScreen(hwnd);
    HDC dc = CreateScreenAreaDC({r.left, r.top}, WindowVisibleRegion(hwnd, false));
    dc->hwnd = hwnd;
    return dc;
}

int ReleaseDC(HWND /*hwnd*/, HDC hdc)
{
    // Screen contexts belong to whoever got them (GetDC, GetWindowDC, BeginPaint); memory
    // and page contexts are deleted with DeleteDC only.
    if (!detail::IsDC(hdc) || hdc->kind != DcKind::Screen) return 0;
    DeleteDC(hdc);
    return 1;
}

}  // namespace plat
