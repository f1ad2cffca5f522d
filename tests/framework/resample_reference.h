// The per-pixel resampling loop ResamplePixels had before its row loops: one virtual or
// GDI call per source pixel and a write and read-back per destination pixel. Kept as the
// reference the tests compare the row loops with, and the baseline of the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "plat/gdi.h"

namespace resample_reference {

// Resamples a rectangle of one port into a rectangle of another by averaging a box of source
// pixels for each destination pixel. ReferenceResample locks the ports that are offscreens,
// acquires a DC from both, and wraps each pair in a PixelPort, which uses the offscreen when there
// is one and the DC otherwise. Each value is written and read back, and half of what the
// destination could not hold is carried to the next pixel on the right. DCs are released before
// the offscreens are unlocked.
struct PixelPort {
    V_Offscreen* offscreen = nullptr;
    plat::HDC dc = nullptr;
    [[nodiscard]] bool Usable() const { return offscreen != nullptr || dc != nullptr; }
    RGB48 Get(int32_t x, int32_t y) const
    {
        if (offscreen != nullptr)
            return offscreen->GetPixel(x, y);
        const plat::COLORREF c = plat::GetPixel(dc, x, y);
        // A pixel the DC cannot read counts as black, so it still weighs in the average and in the
        // carried error.
        return c == plat::CLR_INVALID ? kColorBlack : ColorFromPixel(c);
    }
    void Set(int32_t x, int32_t y, const RGB48& color) const
    {
        if (offscreen != nullptr)
            offscreen->SetPixel(x, y, color);
        else
            plat::SetPixel(dc, x, y, GdiColor(color));
    }
};

inline int32_t FixedIntPart(Fixed f) { return f >> 16; }

inline void ReferenceResample(V_Port* source, V_Port* destination, const plat::Rect& s, const plat::Rect& d)
{
    auto* srcOff = dynamic_cast<V_Offscreen*>(source);
    auto* dstOff = dynamic_cast<V_Offscreen*>(destination);
    if (srcOff != nullptr)
        srcOff->Lock();
    if (dstOff != nullptr)
        dstOff->Lock();
    plat::Rect unused;
    PixelPort from{srcOff, source->AcquireDC(unused)};
    PixelPort to{dstOff, destination->AcquireDC(unused)};
    const int32_t sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
    if (from.Usable() && to.Usable() && sw > 0 && sh > 0 && dw > 0 && dh > 0) {
        const Fixed sx = gFixedDiv(IntToFixed(sw), IntToFixed(dw));
        const Fixed sy = gFixedDiv(IntToFixed(sh), IntToFixed(dh));
        for (int32_t i = d.top; i < d.bottom; ++i) {
            // The box runs from y0 up to but not including y1. Shrinking 21 to 7 gives a step of
            // 3, so offset 2 covers source offsets 6 to 8. When growing, y0 and y1 can be equal,
            // and the do loops below still read one pixel.
            const int32_t y0 = FixedIntPart(gFixedMul(IntToFixed(i - d.top), sy)) + s.top;
            const int32_t y1 = FixedIntPart(gFixedMul(IntToFixed(i + 1 - d.top), sy)) + s.top;
            // The error starts at zero on every row, so nothing carries over from the row above.
            int32_t eR = 0, eG = 0, eB = 0;
            for (int32_t j = d.left; j < d.right; ++j) {
                const int32_t x0 = FixedIntPart(gFixedMul(IntToFixed(j - d.left), sx)) + s.left;
                const int32_t x1 = FixedIntPart(gFixedMul(IntToFixed(j + 1 - d.left), sx)) + s.left;
                int32_t sumR = 0, sumG = 0, sumB = 0, columns = 0;
                int32_t x = x0;
                do {
                    uint32_t accR = 0, accG = 0, accB = 0, rows = 0;
                    int32_t y = y0;
                    do {
                        const RGB48 c = from.Get(x, y);
                        accR += c.red;
                        accG += c.green;
                        accB += c.blue;
                        ++rows;
                        ++y;
                    } while (y < y1);
                    // Division truncates here per column and again over the columns, so one
                    // division by the pixel count could give a different result.
                    sumR += static_cast<int32_t>(accR / rows);
                    sumG += static_cast<int32_t>(accG / rows);
                    sumB += static_cast<int32_t>(accB / rows);
                    ++columns;
                    ++x;
                } while (x < x1);
                const int32_t aR = sumR / columns, aG = sumG / columns, aB = sumB / columns;
                const RGB48 value{static_cast<uint16_t>(std::clamp(aR + eR, 0, 65535)),
                                  static_cast<uint16_t>(std::clamp(aG + eG, 0, 65535)),
                                  static_cast<uint16_t>(std::clamp(aB + eB, 0, 65535))};
                to.Set(j, i, value);
                const RGB48 back = to.Get(j, i);
                // With an average of 1000, no error and 900 read back, 50 is carried on. The
                // unclamped sum is used, so any excess cut off by the clamp is carried too.
                eR = (aR - back.red + eR) >> 1;
                eG = (aG - back.green + eG) >> 1;
                eB = (aB - back.blue + eB) >> 1;
            }
        }
    }
    destination->ReleaseDC(to.dc);
    source->ReleaseDC(from.dc);
    if (dstOff != nullptr)
        dstOff->Unlock();
    if (srcOff != nullptr)
        srcOff->Unlock();
}

}  // namespace resample_reference
