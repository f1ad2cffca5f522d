// The display's capabilities, rectangle and depth.
#include "framework/display.h"

#include <algorithm>

#include "plat/gdi.h"
#include "plat/window.h"

// Answers questions about the display's size and depth through a screen device context that each
// query takes and releases itself, so nothing is cached there. GetDisplayDepth instead prefers the
// depth held in gGraphicsCaps, where 0 counts as not recorded.
GraphicsCaps gGraphicsCaps;

void GetScreenRect(plat::Rect& out)
{
    plat::HDC dc = plat::GetDC(nullptr);
    out = plat::Rect{0, 0, plat::GetDeviceCaps(dc, plat::HORZRES),
                     plat::GetDeviceCaps(dc, plat::VERTRES)};
    plat::ReleaseDC(nullptr, dc);
}

void GetScreenRectLimited(plat::Rect& out)
{
    GetScreenRect(out);
    // The top left corner stays put: 1024 x 768 becomes 800 x 600, while 640 x 480 is unchanged.
    out.right = std::min(out.right, out.left + 800);
    out.bottom = std::min(out.bottom, out.top + 600);
}

int32_t GetScreenDepth()
{
    plat::HDC dc = plat::GetDC(nullptr);
    if (!dc) return 0;
    const bool blits = (plat::GetDeviceCaps(dc, plat::RASTERCAPS) & plat::RC_BITBLT) != 0;
    const int32_t depth =
        plat::GetDeviceCaps(dc, plat::PLANES) * plat::GetDeviceCaps(dc, plat::BITSPIXEL);
    plat::ReleaseDC(nullptr, dc);
    return blits ? depth : 0;
}

int32_t GetScreenDepthFor(V_Port*) { return GetScreenDepth(); }

int32_t GetDisplayDepth()
{
    // Before graphics start-up nothing is recorded yet: the display answers for itself.
    return gGraphicsCaps.depth != 0 ? gGraphicsCaps.depth : GetScreenDepth();
}
