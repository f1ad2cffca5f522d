// Texture span routines: one horizontal run of a textured polygon. For every pixel the
// routine reduces (u, v) into the image (repeat, mirror-repeat or masks), fetches an 8-bit
// texel, maps it through a colour table and writes the pixel in the destination's format.
//
// The 96 routines of gTextureSpanTable come from one template over span format and span
// flags, so the per-pixel loop tests no flag and no format; a rasteriser picks one routine
// per polygon (entry flags x 6 + format) and calls it once per row.
//
// Sampling order: formats 1 to 4 sample (u, v) and then step; the byte-building formats 0
// (packed 4 bits) and 5 (four planes) step before each fetch, so their first pixel samples
// (u + du, v + dv).
#pragma once

#include <array>
#include <cstdint>

#include "framework/fixed.h"

// Span formats.
inline constexpr int32_t kSpanPacked4 = 0;  // two pixels per byte, high nibble first
inline constexpr int32_t kSpan8 = 1;
inline constexpr int32_t kSpan16 = 2;
inline constexpr int32_t kSpan24 = 3;
inline constexpr int32_t kSpan32 = 4;
inline constexpr int32_t kSpanPlanar = 5;   // four planes of 1 bit, leftmost pixel in bit 7
inline constexpr int32_t kSpanFormatCount = 6;

// Span flags.
inline constexpr int32_t kSpanMirrorV = 1;      // mirror-repeat in v instead of repeat
inline constexpr int32_t kSpanMirrorU = 2;      // mirror-repeat in u
inline constexpr int32_t kSpanTransparent = 4;  // texel 0 leaves the pixel alone
inline constexpr int32_t kSpanPowerOfTwo = 8;   // width and height are powers of two: masks
inline constexpr int32_t kSpanFlagCount = 16;

// One row's job. The rasteriser guarantees count >= 1, a destination inside the locked
// section for the whole run, a row table of `height` rows of `width` texels (width and
// height >= 1) and tables of 256 entries.
struct TextureSpan {
    int32_t count = 0;        // pixels, at least 1
    Fixed u = 0;              // texture u of the first pixel (16.16 texels)
    Fixed du = 0;             // u step per pixel
    Fixed v = 0;
    Fixed dv = 0;
    const void* tableA = nullptr;  // even x (the only table of formats 2 to 5)
    const void* tableB = nullptr;  // odd x (formats 0 and 1)
    uint8_t* destination = nullptr;         // first pixel (its byte at format 0)
    uint8_t* planarDestination = nullptr;   // format 5: the first pixel's byte in plane 0
    int32_t uMask = 0;        // width - 1
    int32_t width = 0;
    int32_t vMask = 0;        // height - 1
    int32_t height = 0;
    const uint8_t* const* rowTable = nullptr;  // one pointer per texture row; texels are bytes
    int32_t planeStride = 0;  // format 5: bytes from one plane's byte to the next plane's
};

using TextureSpanRoutine = void (*)(const TextureSpan* span);

// Entry flags x 6 + format.
extern const std::array<TextureSpanRoutine, kSpanFlagCount * kSpanFormatCount> gTextureSpanTable;

// Formats 0 and 5: the index of the span's first pixel within its destination byte, set
// by the rasteriser for every span.
extern int32_t gSpanPixelInByte;

// Whether 32-bit spans over power-of-two images with both coordinates moving keep them
// shifted to their index bits (where the processor shifts by a register in one step);
// false, the one loop of every other routine. The same pixels either way: the benchmark
// times the two in turn.
extern bool gTextureSpansShifted;

