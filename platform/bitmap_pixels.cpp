// Pixel formats: colour to pixel value and back, nearest-colour matching, and the span
// fill routines, one per depth, chosen once per primitive.
#include "bitmap_internal.h"

#include <algorithm>
#include <cwchar>

namespace plat::detail {

uint32_t NearestIndex(const uint32_t* table, int32_t count, uint32_t rgb)
{
    const int32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    uint32_t best = 0;
    int32_t bestDist = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = table[i];
        const int32_t dr = static_cast<int32_t>((c >> 16) & 0xFF) - r;
        const int32_t dg = static_cast<int32_t>((c >> 8) & 0xFF) - g;
        const int32_t db = static_cast<int32_t>(c & 0xFF) - b;
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

uint32_t RgbToValue(const Surface& s, uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    switch (s.bpp) {
    case 32:
    case 24: return rgb;
    case 16:
        return (((rgb >> 19) & 0x1F) << 10) | (((rgb >> 11) & 0x1F) << 5) | ((rgb >> 3) & 0x1F);
    default:
        if (s.colorCount <= 0) return 0;
        return NearestIndex(s.colors, std::min(s.colorCount, 1 << s.bpp), rgb);
    }
}

uint32_t ValueToRgb(const Surface& s, uint32_t v)
{
    switch (s.bpp) {
    case 32:
    case 24: return v & 0xFFFFFF;
    case 16: {
        // Widen 5 bits to 8 by repeating the top bits, so 0x1F reads back as 0xFF.
        const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
    }
    default:
        if (static_cast<int32_t>(v) < s.colorCount) return s.colors[v] & 0xFFFFFF;
        return 0;
    }
}

namespace {

void Span32(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t a, uint32_t x)
{
    uint32_t* p = reinterpret_cast<uint32_t*>(s.Row(y)) + x0;
    const int32_t n = x1 - x0;
    if (a == 0) {
        // The C library's wide fill is the tuned 32-bit store loop (wchar_t is 32-bit here).
        static_assert(sizeof(wchar_t) == 4);
        std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(x), static_cast<size_t>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) p[i] = (p[i] & a) ^ x;
}

void Span24(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t a, uint32_t x)
{
    uint8_t* p = s.Row(y) + x0 * 3;
    const uint8_t a0 = static_cast<uint8_t>(a), a1 = static_cast<uint8_t>(a >> 8),
                  a2 = static_cast<uint8_t>(a >> 16);
    const uint8_t x0b = static_cast<uint8_t>(x), x1b = static_cast<uint8_t>(x >> 8),
                  x2b = static_cast<uint8_t>(x >> 16);
    for (int32_t i = x0; i < x1; ++i, p += 3) {
        p[0] = static_cast<uint8_t>((p[0] & a0) ^ x0b);
        p[1] = static_cast<uint8_t>((p[1] & a1) ^ x1b);
        p[2] = static_cast<uint8_t>((p[2] & a2) ^ x2b);
    }
}

void Span16(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t a, uint32_t x)
{
    uint16_t* p = reinterpret_cast<uint16_t*>(s.Row(y)) + x0;
    const int32_t n = x1 - x0;
    const uint16_t a16 = static_cast<uint16_t>(a), x16 = static_cast<uint16_t>(x);
    if (a16 == 0) {
        std::fill_n(p, n, x16);
        return;
    }
    for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>((p[i] & a16) ^ x16);
}

void Span8(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t a, uint32_t x)
{
    uint8_t* p = s.Row(y) + x0;
    const int32_t n = x1 - x0;
    const uint8_t a8 = static_cast<uint8_t>(a), x8 = static_cast<uint8_t>(x);
    if (a8 == 0) {
        std::memset(p, x8, static_cast<size_t>(n));
        return;
    }
    for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] & a8) ^ x8);
}

// Packed depths: whole bytes in the middle take the replicated masks, the partial bytes at
// the ends are merged under a bit mask.
template <int Bpp>
void SpanPacked(const Surface& s, int32_t y, int32_t x0, int32_t x1, uint32_t a, uint32_t x)
{
    constexpr int kPerByte = 8 / Bpp;
    constexpr uint32_t kRep = Bpp == 1 ? 0xFF : 0x11;
    const uint8_t aByte = static_cast<uint8_t>((a & ((1u << Bpp) - 1)) * kRep);
    const uint8_t xByte = static_cast<uint8_t>((x & ((1u << Bpp) - 1)) * kRep);
    uint8_t* row = s.Row(y);
    auto apply = [&](uint8_t& b, uint8_t bits) {
        const uint8_t v = static_cast<uint8_t>((b & aByte) ^ xByte);
        b = static_cast<uint8_t>((b & ~bits) | (v & bits));
    };
    int32_t first = x0 / kPerByte;
    const int32_t last = (x1 - 1) / kPerByte;
    auto bitsFrom = [](int32_t px) {  // pixels px..end of the byte
        return static_cast<uint8_t>(0xFFu >> ((px % kPerByte) * Bpp));
    };
    auto bitsTo = [](int32_t px) {  // pixels start..px of the byte
        return static_cast<uint8_t>(0xFFu << ((kPerByte - 1 - px % kPerByte) * Bpp));
    };
    if (first == last) {
        apply(row[first], static_cast<uint8_t>(bitsFrom(x0) & bitsTo(x1 - 1)));
        return;
    }
    if (x0 % kPerByte != 0) {
        apply(row[first], bitsFrom(x0));
        ++first;
    }
    int32_t end = last;  // bytes [first, end) are whole
    if ((x1 % kPerByte) != 0) apply(row[last], bitsTo(x1 - 1));
    else end = last + 1;
    if (aByte == 0) {
        if (end > first) std::memset(row + first, xByte, static_cast<size_t>(end - first));
    } else {
        for (int32_t i = first; i < end; ++i)
            row[i] = static_cast<uint8_t>((row[i] & aByte) ^ xByte);
    }
}

}  // namespace

void FillRows32(const Surface& s, int32_t top, int32_t bottom, uint32_t v)
{
    uint32_t* p = reinterpret_cast<uint32_t*>(s.Row(top));
    size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(bottom - top);
#if defined(__x86_64__)
    // The string store runs at memset's speed on large blocks (whole cache lines, no reads),
    // where the vector loop of wmemset reaches about three quarters of it.
    if (n >= 4096) {
        asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(v) : "memory");
        return;
    }
#endif
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(v), n);
}

SpanFn SpanRoutine(int32_t bpp)
{
    switch (bpp) {
    case 32: return Span32;
    case 24: return Span24;
    case 16: return Span16;
    case 8: return Span8;
    case 4: return SpanPacked<4>;
    case 1: return SpanPacked<1>;
    }
    return nullptr;
}

}  // namespace plat::detail
