// Pixel surfaces and their formats: what every drawing and transfer routine writes into.
// A surface is a view of rows (the screen's framebuffer, a bitmap's pixels); the bitmap or
// the screen owns the memory. Pixel values are native: 32 and 24 bits 0x00RRGGBB (at 32 bits the
// X byte is carried along as the mixes leave it: colours are written with X = 0 and reads
// ignore it), 16 bits 5-5-5 with red in bits 10-14, 8/4/1 bits a colour-table index.
#pragma once

#include "plat/bitmap.h"
#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <cstring>

namespace plat::detail {

struct Surface {
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // bytes from a row to the next, rows top-down
    int32_t bpp = 32;
    const uint32_t* colors = nullptr;  // colour table as 0x00RRGGBB (bpp <= 8)
    int32_t colorCount = 0;
    bool mono = false;  // a monochrome device bitmap: the text/background colour rules apply

    [[nodiscard]] uint8_t* Row(int32_t y) const { return bits + static_cast<ptrdiff_t>(y) * pitch; }
    [[nodiscard]] Rect Bounds() const { return {0, 0, width, height}; }
    [[nodiscard]] uint32_t ValueMask() const
    {
        // 16 bits: 5-5-5, the top bit stays clear.
        return bpp >= 32 ? 0xFFFFFFFFu : bpp == 24 ? 0xFFFFFFu : bpp == 16 ? 0x7FFFu : (1u << bpp) - 1;
    }
};

// Bytes of one padded row of a section.
constexpr int32_t SectionPitch(int32_t width, int32_t bpp)
{
    return static_cast<int32_t>(((static_cast<int64_t>(width) * bpp + 31) / 32) * 4);
}

// 0x00BBGGRR <-> 0x00RRGGBB.
constexpr uint32_t SwapRB(uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// One pixel read and written by format; x within the row, no checks (callers clip).
inline uint32_t GetPixelValue(const Surface& s, int32_t x, int32_t y)
{
    const uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        return v;
    }
    case 24: {
        const uint8_t* p = row + x * 3;
        return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    case 16: {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        return v & 0x7FFF;
    }
    case 8: return row[x];
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return 0;
}

inline void PutPixelValue(const Surface& s, int32_t x, int32_t y, uint32_t v)
{
    uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 32: std::memcpy(row + x * 4, &v, 4); return;
    case 24: {
        uint8_t* p = row + x * 3;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        return;
    }
    case 16: {
        const uint16_t w = static_cast<uint16_t>(v & 0x7FFF);
        std::memcpy(row + x * 2, &w, 2);
        return;
    }
    case 8: row[x] = static_cast<uint8_t>(v); return;
    case 4: {
        uint8_t& b = row[x >> 1];
        if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (v & 0xF));
        else b = static_cast<uint8_t>((b & 0x0F) | ((v & 0xF) << 4));
        return;
    }
    case 1: {
        uint8_t& b = row[x >> 3];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        b = static_cast<uint8_t>((v & 1) ? (b | bit) : (b & ~bit));
        return;
    }
    }
}

// Index of the nearest entry (squared RGB distance, first of equals) of a 0x00RRGGBB table.
uint32_t NearestIndex(const uint32_t* table, int32_t count, uint32_t rgb);

// A plain colour (0x00RRGGBB) as a pixel value of the surface, and back.
uint32_t RgbToValue(const Surface& s, uint32_t rgb);
uint32_t ValueToRgb(const Surface& s, uint32_t value);

// Span routines. Every pixel of the span becomes (D & andMask) ^ xorMask, which expresses
// any binary mix of a fixed pen value with the destination (see MixMasks). Callers clip:
// 0 <= x0 < x1 <= width, 0 <= y < height.
using SpanFn = void (*)(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t andMask,
                        uint32_t xorMask);
SpanFn SpanRoutine(int32_t bpp);

// Stores v in every pixel of rows [top, bottom) of a 32-bit surface whose rows are
// contiguous (pitch == width * 4): one block store, the fastest way to clear a whole area.
void FillRows32(const Surface& s, int32_t top, int32_t bottom, uint32_t v);

// The masks of binary mix rop2 (R2_*) with pen value p, limited to valueMask.
struct MixMasks {
    uint32_t andMask;
    uint32_t xorMask;
};
constexpr uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d)
{
    const uint32_t t = static_cast<uint32_t>(rop2 - 1);
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r;
}
constexpr MixMasks MakeMix(int rop2, uint32_t p, uint32_t valueMask)
{
    const uint32_t r0 = ApplyRop2(rop2, p, 0) & valueMask;
    const uint32_t r1 = ApplyRop2(rop2, p, ~0u) & valueMask;
    return {r0 ^ r1, r0};
}

}  // namespace plat::detail
