// What the program knows of the display: the capabilities graphics start-up recorded, and
// the display's rectangle and depth asked afresh. Below every drawing module; needs only
// the platform.
#pragma once

#include <cstdint>

#include "plat/geometry.h"

class V_Port;

// What start-up learnt of the display.
struct GraphicsCaps {
    int32_t rasterCaps = 0;
    bool canBitBlt = false;     // RC_BITBLT: without it the screen depth reads 0
    bool isPalette = false;     // RC_PALETTE
    int32_t bitsPerPixel = 0;
    int32_t planes = 0;
    int32_t numColors = 0;
    int32_t paletteSize = 0;    // palette devices only
    int32_t numReserved = 0;
    int32_t colorRes = 0;
    int32_t depth = 0;          // planes x bits per pixel (4 planes of 1 bit: 1 plane of 4)
};
extern GraphicsCaps gGraphicsCaps;

// 0, 0, HORZRES, VERTRES of the screen.
void GetScreenRect(plat::Rect& out);
// The same with width and height cut to at most 800 x 600 (default window placements).
void GetScreenRectLimited(plat::Rect& out);
// The display's bits per pixel when it can copy bit blocks, else 0.
[[nodiscard]] int32_t GetScreenDepth();
[[nodiscard]] int32_t GetScreenDepthFor(V_Port* port);
// The depth recorded at graphics start-up, in any case.
[[nodiscard]] int32_t GetDisplayDepth();
