// The 96 texture span routines against one plain per-pixel loop that tests its flags at
// run time, over random coordinates and every start position in the byte, plus the
// reduction, transparency and byte-building cases as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/texture_spans.h"

namespace {

constexpr int32_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// A texture of w x h texels with its row table.
struct Texture {
    int32_t w, h;
    std::vector<uint8_t> texels;
    std::vector<const uint8_t*> rows;
    Texture(int32_t width, int32_t height) : w(width), h(height), texels(static_cast<size_t>(width * height))
    {
        for (int32_t r = 0; r < h; ++r)
            rows.push_back(texels.data() + static_cast<size_t>(r) * w);
    }
    uint8_t& At(int32_t c, int32_t r) { return texels[static_cast<size_t>(r * w + c)]; }
};

// Colour tables of 256 entries in the widest form; narrower formats read their prefix.
struct Tables {
    alignas(8) uint32_t a[256];
    alignas(8) uint32_t b[256];
    uint8_t a8[256], b8[256];
    uint16_t a16[256];
};

// Every table filled from `rng`, in the order the tests' seeds were chosen for.
Tables RandomTables(std::mt19937& rng)
{
    Tables t{};
    for (int32_t i = 0; i < 256; ++i) {
        t.a[i] = static_cast<uint32_t>(rng());
        t.b[i] = static_cast<uint32_t>(rng());
        t.a8[i] = static_cast<uint8_t>(rng());
        t.b8[i] = static_cast<uint8_t>(rng());
        t.a16[i] = static_cast<uint16_t>(rng());
    }
    return t;
}

// Destination bytes: `planes` plane rows of `rowBytes`, guard bands before and after.
struct Dest {
    int32_t rowBytes, planes;
    std::vector<uint8_t> bytes;
    Dest(int32_t rb, int32_t p, uint8_t fill) : rowBytes(rb), planes(p), bytes(static_cast<size_t>(rb * p + 2 * kGuard), fill)
    {
        std::memset(bytes.data(), kGuardByte, kGuard);
        std::memset(bytes.data() + kGuard + rb * p, kGuardByte, kGuard);
    }
    uint8_t* Row() { return bytes.data() + kGuard; }
};

int32_t WholePart(uint32_t c) { return static_cast<int16_t>(static_cast<uint16_t>(c >> 16)); }

// The reference: one pixel at a time, every rule written out plainly and decided per pixel.
// The period reductions are the literal add-or-subtract loops; the byte-building formats
// reduce mirror-repeat with the period w and count the reductions, as their description
// allows, so the two forms check each other.
void ReferenceSpan(const TextureSpan& s, int32_t format, int32_t flags, int32_t pixelInByte)
{
    const bool mirrorU = (flags & kSpanMirrorU) != 0, mirrorV = (flags & kSpanMirrorV) != 0;
    const bool transparent = (flags & kSpanTransparent) != 0, pow2 = (flags & kSpanPowerOfTwo) != 0;
    const bool stepFirst = format == kSpanPacked4 || format == kSpanPlanar;
    uint32_t u = static_cast<uint32_t>(s.u), v = static_cast<uint32_t>(s.v);
    int32_t flipsU = 0, flipsV = 0;
    auto axis = [&](uint32_t& coord, int32_t size, int32_t mask, bool mirror, int32_t& flips) {
        int32_t c = WholePart(coord);
        if (pow2) {
            if (!mirror)
                return c & mask;
            const int32_t i = c & (size - 1);
            return (c & size) != 0 ? size - 1 - i : i;
        }
        if (mirror && stepFirst) {
            while (c < 0) { c += size; ++flips; }
            while (c >= size) { c -= size; ++flips; }
            coord = (static_cast<uint32_t>(c) << 16) | (coord & 0xFFFF);
            return (flips & 1) != 0 ? size - 1 - c : c;
        }
        const int32_t period = mirror ? 2 * size : size;
        while (c < 0) c += period;
        while (c >= period) c -= period;
        coord = (static_cast<uint32_t>(c) << 16) | (coord & 0xFFFF);
        return c < size ? c : 2 * size - 1 - c;
    };
    for (int32_t k = 0; k < s.count; ++k) {
        if (stepFirst) {
            u += static_cast<uint32_t>(s.du);
            v += static_cast<uint32_t>(s.dv);
        }
        const int32_t ui = axis(u, s.width, s.uMask, mirrorU, flipsU);
        const int32_t vi = axis(v, s.height, s.vMask, mirrorV, flipsV);
        const uint8_t t = s.rowTable[vi][ui];
        if (!stepFirst) {
            u += static_cast<uint32_t>(s.du);
            v += static_cast<uint32_t>(s.dv);
        }
        if (transparent && t == 0)
            continue;
        switch (format) {
        case kSpan8: {
            uint8_t* p = s.destination + k;
            const auto* table = static_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(p) & 1) ? s.tableB : s.tableA);
            *p = table[t];
            break;
        }
        case kSpan16: {
            const uint16_t e = static_cast<const uint16_t*>(s.tableA)[t];
            s.destination[2 * k] = static_cast<uint8_t>(e);
            s.destination[2 * k + 1] = static_cast<uint8_t>(e >> 8);
            break;
        }
        case kSpan24:
        case kSpan32: {
            const uint32_t e = static_cast<const uint32_t*>(s.tableA)[t];
            const int32_t n = format == kSpan24 ? 3 : 4;
            for (int32_t b = 0; b < n; ++b)
                s.destination[n * k + b] = static_cast<uint8_t>(e >> (8 * b));
            break;
        }
        case kSpanPacked4: {
            const int32_t pos = pixelInByte + k;
            const auto* table = static_cast<const uint8_t*>((pos & 1) ? s.tableB : s.tableA);
            uint8_t& byte = s.destination[pos / 2];
            const uint8_t nibbleMask = (pos & 1) ? 0x0F : 0xF0;
            byte = static_cast<uint8_t>((byte & ~nibbleMask) | (table[t] & nibbleMask));
            break;
        }
        case kSpanPlanar: {
            const int32_t pos = pixelInByte + k;
            const uint32_t e = static_cast<const uint32_t*>(s.tableA)[t];
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (pos % 8));
            for (int32_t plane = 0; plane < 4; ++plane) {
                uint8_t& byte = s.planarDestination[plane * s.planeStride + pos / 8];
                const uint8_t value = static_cast<uint8_t>(e >> (24 - 8 * plane));
                byte = static_cast<uint8_t>((byte & ~bit) | (value & bit));
            }
            break;
        }
        }
    }
}

int32_t BytesFor(int32_t format, int32_t count, int32_t pixelInByte)
{
    switch (format) {
    case kSpanPacked4: return (count + pixelInByte + 1) / 2;
    case kSpan8: return count;
    case kSpan16: return 2 * count;
    case kSpan24: return 3 * count;
    case kSpan32: return 4 * count;
    case kSpanPlanar: return (count + pixelInByte + 7) / 8;
    }
    return 0;
}

TextureSpan MakeSpan(const Texture& tex, const Tables& tables, int32_t format, uint8_t* row, int32_t stride)
{
    TextureSpan s;
    s.uMask = tex.w - 1;
    s.width = tex.w;
    s.vMask = tex.h - 1;
    s.height = tex.h;
    s.rowTable = tex.rows.data();
    s.destination = row;
    s.planarDestination = row;
    s.planeStride = stride;
    switch (format) {
    case kSpanPacked4:
    case kSpan8: s.tableA = tables.a8; s.tableB = tables.b8; break;
    case kSpan16: s.tableA = tables.a16; break;
    default: s.tableA = tables.a; break;
    }
    return s;
}

TEST(TextureSpans, EveryRoutineMatchesThePlainLoop)
{
    std::mt19937 rng(20261212);
    auto any = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const Tables tables = RandomTables(rng);
    const int32_t sizes[][2] = {{8, 4}, {16, 16}, {1, 2}, {5, 3}, {7, 6}, {1, 1}, {3, 9}};
    for (int32_t flags = 0; flags < kSpanFlagCount; ++flags) {
        for (int32_t format = 0; format < kSpanFormatCount; ++format) {
            for (int32_t trial = 0; trial < 150; ++trial) {
                auto size = sizes[any(0, 6)];
                if ((flags & kSpanPowerOfTwo) != 0 && ((size[0] & (size[0] - 1)) != 0 || (size[1] & (size[1] - 1)) != 0))
                    size = sizes[any(0, 2)];
                Texture tex(size[0], size[1]);
                for (auto& t : tex.texels)
                    t = any(0, 3) == 0 ? 0 : static_cast<uint8_t>(rng());
                // Negative, magnified (|du| below a texel) and minified (several texels).
                const int32_t scale = any(0, 2) == 0 ? 0x800 : any(0, 1) == 0 ? 0x10000 : 0x60000;
                const Fixed u = any(-40, 40) * 0x10000 + any(0, 0xFFFF);
                const Fixed v = any(-40, 40) * 0x10000 + any(0, 0xFFFF);
                // A third of the spans run along one texture row (dv 0), as the sky's do.
                const Fixed du = any(-scale, scale), dv = any(0, 2) == 0 ? 0 : any(-scale, scale);
                const int32_t count = any(1, 40);
                const int32_t perByte = format == kSpanPacked4 ? 2 : format == kSpanPlanar ? 8 : 1;
                const int32_t pixelInByte = any(0, perByte - 1);
                const int32_t planes = format == kSpanPlanar ? 4 : 1;
                const int32_t rowBytes = BytesFor(format, count, pixelInByte) + 8;
                const auto fill = static_cast<uint8_t>(rng());
                Dest got(rowBytes, planes, fill), want(rowBytes, planes, fill);
                const int32_t offset = format == kSpan8 ? any(0, 1) : 0;  // odd addresses at 8 bits
                TextureSpan s = MakeSpan(tex, tables, format, got.Row() + offset, rowBytes);
                s.count = count;
                s.u = u;
                s.du = du;
                s.v = v;
                s.dv = dv;
                gSpanPixelInByte = pixelInByte;
                gTextureSpanTable[static_cast<size_t>(flags * 6 + format)](&s);
                TextureSpan r = s;
                r.destination = want.Row() + offset;
                r.planarDestination = want.Row();
                ReferenceSpan(r, format, flags, pixelInByte);
                ASSERT_EQ(got.bytes, want.bytes) << "flags " << flags << " format " << format << " trial " << trial
                                                 << " u " << u << " du " << du << " v " << v << " dv " << dv
                                                 << " count " << count << " at " << pixelInByte;
            }
        }
    }
}

TEST(TextureSpans, CoordinatesAcrossTheWholePartsWrapMatchThePlainLoop)
{
    // Running coordinates wrap from +32767.x to -32768.x; every routine must index the
    // image as the plain loop does there, with masks, periods and mirrors alike.
    std::mt19937 rng(7);
    const Tables tables = RandomTables(rng);
    struct Case {
        Fixed u, du, v, dv;
    };
    const Case cases[] = {
        {static_cast<Fixed>(0x7FFC8000u), 0x10000, static_cast<Fixed>(0x7FFE0000u), 0x8000},
        {static_cast<Fixed>(0x80030000u), -0x18000, static_cast<Fixed>(0x80000000u), -0x10000},
        {static_cast<Fixed>(0xFFFFC000u), 0x4000, static_cast<Fixed>(0x7FFFFFFFu), 1},
        {static_cast<Fixed>(0x7FFF0000u), static_cast<Fixed>(0x7FFF0000u), 0, static_cast<Fixed>(0x80010000u)},
    };
    const int32_t sizes[][2] = {{16, 8}, {5, 3}, {1, 1}};
    for (const auto& size : sizes) {
        Texture tex(size[0], size[1]);
        for (auto& t : tex.texels)
            t = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
        const bool pow2 = (size[0] & (size[0] - 1)) == 0 && (size[1] & (size[1] - 1)) == 0;
        for (int32_t flags = 0; flags < kSpanFlagCount; ++flags) {
            if ((flags & kSpanPowerOfTwo) != 0 && !pow2)
                continue;
            for (int32_t format = 0; format < kSpanFormatCount; ++format) {
                for (const Case& c : cases) {
                    const int32_t count = 12;
                    const int32_t planes = format == kSpanPlanar ? 4 : 1;
                    const int32_t rowBytes = BytesFor(format, count, 0) + 8;
                    Dest got(rowBytes, planes, 0x3C), want(rowBytes, planes, 0x3C);
                    TextureSpan s = MakeSpan(tex, tables, format, got.Row(), rowBytes);
                    s.count = count;
                    s.u = c.u;
                    s.du = c.du;
                    s.v = c.v;
                    s.dv = c.dv;
                    gSpanPixelInByte = 0;
                    gTextureSpanTable[static_cast<size_t>(flags * 6 + format)](&s);
                    TextureSpan r = s;
                    r.destination = want.Row();
                    r.planarDestination = want.Row();
                    ReferenceSpan(r, format, flags, 0);
                    ASSERT_EQ(got.bytes, want.bytes) << size[0] << "x" << size[1] << " flags " << flags
                                                     << " format " << format << " u " << c.u << " v " << c.v;
                }
            }
        }
    }
}

TEST(TextureSpans, LongSpansAlongOneRowMatchThePlainLoop)
{
    // Spans along one texture row with small steps (the magnified sky) are written texel
    // run by texel run; each run must end on the very pixel where stepping changes the
    // texel, both ways, from any fraction, across the whole part's wrap and with clear
    // texels, for steps on both sides of where the runs begin, and for spans shorter than
    // one run, ending within a block of four or eight pixels, or holding many runs.
    std::mt19937 rng(11);
    Tables tables{};
    for (int32_t i = 0; i < 256; ++i) {
        tables.a[i] = static_cast<uint32_t>(rng());
        tables.a8[i] = tables.b8[i] = static_cast<uint8_t>(rng());
        tables.a16[i] = static_cast<uint16_t>(rng());
        tables.b[i] = tables.a[i];
    }
    const Fixed steps[] = {0, 1, -1, 0x7FF, -0x800, 0x1FFF, -0x1FFF, 0x2000, -0x2000, 0x2001, 0x0555, -0x0AAB};
    const Fixed starts[] = {0, 0xFFFF, static_cast<Fixed>(0x7FFFFFFFu), static_cast<Fixed>(0x80000000u),
                            -0x10000, 0x12345};
    const int32_t sizes[][2] = {{64, 4}, {7, 3}};
    for (const int32_t count : {1, 6, 13, 300, 4000})
    for (const auto& size : sizes) {
        Texture tex(size[0], size[1]);
        for (auto& t : tex.texels)
            t = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        const bool pow2 = (size[0] & (size[0] - 1)) == 0;
        for (int32_t flags = 0; flags < kSpanFlagCount; ++flags) {
            if ((flags & kSpanPowerOfTwo) != 0 && !pow2)
                continue;
            for (const int32_t format : {kSpan16, kSpan32}) {
                for (const Fixed du : steps) {
                    for (const Fixed u : starts) {
                        const int32_t rowBytes = BytesFor(format, count, 0) + 8;
                        Dest got(rowBytes, 1, 0x3C), want(rowBytes, 1, 0x3C);
                        TextureSpan s = MakeSpan(tex, tables, format, got.Row(), rowBytes);
                        s.count = count;
                        s.u = u;
                        s.du = du;
                        s.v = 0x18000;
                        s.dv = 0;
                        gSpanPixelInByte = 0;
                        gTextureSpanTable[static_cast<size_t>(flags * 6 + format)](&s);
                        TextureSpan r = s;
                        r.destination = want.Row();
                        ReferenceSpan(r, format, flags, 0);
                        ASSERT_EQ(got.bytes, want.bytes) << size[0] << " flags " << flags << " format " << format
                                                         << " u " << u << " du " << du << " count " << count;
                    }
                }
            }
        }
    }
}

TEST(TextureSpans, PowerOfTwoImagesOfEverySizeMatchThePlainLoopBothWays)
{
    // 32-bit spans over power-of-two images may keep their coordinates shifted so that the
    // index is their top bits: the shift depends on the image's size, so every axis size
    // from 2 to 65536 texels is sampled (and 1, which is left to the plain loop), both ways,
    // with both axes moving and along one row, steps under and over a texel, coordinates
    // across the whole part's wrap, and every flag (the mirrored ones keep their own loop).
    std::mt19937 rng(4242);
    const Tables tables = RandomTables(rng);
    auto any = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    struct Case {
        int32_t w, h;
    };
    std::vector<Case> cases;
    for (int32_t k = 0; k <= 16; ++k)
        cases.push_back({1 << k, 1 << ((k * 5 + 3) % 9)});  // wide, and below
    for (int32_t k = 0; k <= 16; ++k)
        cases.push_back({1 << ((k * 7 + 1) % 9), 1 << k});  // tall
    const Fixed starts[] = {0, 0x12345, static_cast<Fixed>(0x7FFF8000u), static_cast<Fixed>(0x80004000u), -0x10000};
    for (const Case& c : cases) {
        Texture tex(c.w, c.h);
        for (auto& t : tex.texels)
            t = any(0, 3) == 0 ? 0 : static_cast<uint8_t>(rng());
        for (int32_t trial = 0; trial < 24; ++trial) {
            // Magnified, about a texel, and minified by up to a few hundred texels.
            const int32_t scale = trial % 3 == 0 ? 0x4000 : trial % 3 == 1 ? 0x18000 : 0x1000000;
            const Fixed u = trial < 5 ? starts[trial] : static_cast<Fixed>(rng());
            const Fixed v = trial < 5 ? starts[4 - trial] : static_cast<Fixed>(rng());
            const Fixed du = any(-scale, scale);
            const Fixed dv = trial % 2 == 0 ? 0 : any(-scale, scale);
            const int32_t count = any(1, 70);
            for (int32_t flags = kSpanPowerOfTwo; flags < kSpanFlagCount; ++flags) {
                for (const bool shifted : {true, false}) {
                    const int32_t rowBytes = BytesFor(kSpan32, count, 0) + 8;
                    Dest got(rowBytes, 1, 0x3C), want(rowBytes, 1, 0x3C);
                    TextureSpan s = MakeSpan(tex, tables, kSpan32, got.Row(), rowBytes);
                    s.count = count;
                    s.u = u;
                    s.du = du;
                    s.v = v;
                    s.dv = dv;
                    gTextureSpansShifted = shifted;
                    gTextureSpanTable[static_cast<size_t>(flags * 6 + kSpan32)](&s);
                    gTextureSpansShifted = true;
                    TextureSpan r = s;
                    r.destination = want.Row();
                    ReferenceSpan(r, kSpan32, flags, 0);
                    ASSERT_EQ(got.bytes, want.bytes) << c.w << "x" << c.h << " flags " << flags << " shifted "
                                                     << shifted << " u " << u << " du " << du << " v " << v
                                                     << " dv " << dv << " count " << count;
                }
            }
        }
    }
}

// A one-row texture whose texel is its column + 1 and identity tables at 8 bits: the bytes
// written are the columns sampled, plus one.
struct ColumnCase {
    const char* name;
    int32_t flags;
    int32_t width;
    Fixed u, du;
    std::vector<int32_t> columns;
};

TEST(TextureSpans, ReductionRules)
{
    const ColumnCase cases[] = {
        {"repeat w 5 from -1", 0, 5, -0x10000, 0x10000, {4, 0, 1, 2, 3, 4, 0}},
        {"mirror w 4", kSpanMirrorU, 4, 0, 0x10000, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
        {"mirror w 4 by masks", kSpanMirrorU | kSpanPowerOfTwo, 4, 0, 0x10000, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
        {"mirror w 4 at -1", kSpanMirrorU, 4, -0x10000, 0x10000, {0, 0, 1}},
        {"mirror w 8 by masks at 8, 15, 16", kSpanMirrorU | kSpanPowerOfTwo, 8, 8 * 0x10000, 7 * 0x10000, {7, 0}},
        {"mirror w 8 by masks at 16", kSpanMirrorU | kSpanPowerOfTwo, 8, 16 * 0x10000, 0x10000, {0, 1}},
        {"masks wrap at 16 bits", kSpanPowerOfTwo, 4, 0x7FFF0000, 0x10000, {3, 0, 1}},
        // A coordinate thousands of periods out, and steps of many periods, take one
        // remainder each: same columns as the plain loops, no loop per period.
        {"far left", 0, 3, -30000 * 0x10000, 0x10000, {0, 1, 2, 0}},
        {"far right", 0, 3, 30001 * 0x10000, 0x10000, {1, 2, 0}},
        {"steps of many periods", 0, 3, 0, 3001 * 0x10000, {0, 1, 2, 0}},
        {"mirror far left", kSpanMirrorU, 3, -29999 * 0x10000, 0x10000, {1, 2, 2, 1}},
    };
    uint8_t identity[256];
    for (int32_t i = 0; i < 256; ++i)
        identity[i] = static_cast<uint8_t>(i);
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Texture tex(c.width, 1);
        for (int32_t col = 0; col < c.width; ++col)
            tex.At(col, 0) = static_cast<uint8_t>(col + 1);
        alignas(4) uint8_t out[16] = {};
        TextureSpan s;
        s.count = static_cast<int32_t>(c.columns.size());
        s.u = c.u;
        s.du = c.du;
        s.tableA = identity;
        s.tableB = identity;
        s.destination = out;
        s.uMask = c.width - 1;
        s.width = c.width;
        s.height = 1;
        s.rowTable = tex.rows.data();
        gTextureSpanTable[static_cast<size_t>(c.flags * 6 + kSpan8)](&s);
        std::vector<int32_t> got;
        for (size_t k = 0; k < c.columns.size(); ++k)
            got.push_back(out[k] - 1);
        EXPECT_EQ(got, c.columns);
    }
}

// What a span writes into a destination preset to `fill`, at each format's byte level.
struct WriteCase {
    const char* name;
    int32_t format;
    int32_t flags;
    int32_t pixelInByte;
    int32_t count;
    uint8_t fill;
    std::vector<uint8_t> texels;     // one row; u steps by 1.0 from 0
    std::vector<uint8_t> expected;   // the destination's first bytes (plane 0 at planar)
};

TEST(TextureSpans, PixelWrites)
{
    // 8 bits: A[t] = 0x10 + t, B[t] = 0x20 + t. Packed 4: A[t] = 0x11 * t, B[t] = 0x11 * (t + 8).
    // 24 and 32 bits: A[t] = 0xDDCCBB00 + t. Planar: A[t] = all planes 0xFF for t odd, 0 else.
    const WriteCase cases[] = {
        {"8 bits alternate tables", kSpan8, 0, 0, 4, 0x00, {1, 2, 3, 4}, {0x11, 0x22, 0x13, 0x24}},
        {"8 bits transparent keeps and moves on", kSpan8, kSpanTransparent, 0, 4, 0xEE, {1, 0, 3, 4},
         {0x11, 0xEE, 0x13, 0x24}},
        {"24 bits low three bytes, lowest first", kSpan24, 0, 0, 2, 0xEE, {1, 2},
         {0x01, 0xBB, 0xCC, 0x02, 0xBB, 0xCC, 0xEE}},
        {"32 bits", kSpan32, 0, 0, 1, 0xEE, {5}, {0x05, 0xBB, 0xCC, 0xDD, 0xEE}},
        // Formats 0 and 5 step first: pixel k samples column k + 1.
        {"packed 1 pixel at position 1", kSpanPacked4, 0, 1, 1, 0xEE, {0, 3}, {0xEB, 0xEE}},
        {"packed 3 pixels at position 1", kSpanPacked4, 0, 1, 3, 0xEE, {0, 1, 2, 3}, {0xE9, 0x2B, 0xEE}},
        {"packed transparent keeps the old nibble", kSpanPacked4, kSpanTransparent, 0, 4, 0xEE, {0, 1, 0, 0, 2},
         {0x1E, 0xEA, 0xEE}},
        {"planar 10 pixels at position 3", kSpanPlanar, 0, 3, 10, 0x00, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {0x1F, 0xF8, 0x00}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tables tables{};
        for (uint32_t t = 0; t < 256; ++t) {
            tables.a8[t] = static_cast<uint8_t>(c.format == kSpanPacked4 ? 0x11 * (t & 15) : 0x10 + t);
            tables.b8[t] = static_cast<uint8_t>(c.format == kSpanPacked4 ? 0x11 * ((t + 8) & 15) : 0x20 + t);
            tables.a[t] = c.format == kSpanPlanar ? ((t & 1) ? 0xFFFFFFFFu : 0u) : 0xDDCCBB00u + t;
        }
        Texture tex(static_cast<int32_t>(c.texels.size()), 1);
        tex.texels = c.texels;
        tex.rows = {tex.texels.data()};
        const int32_t stride = 8;
        Dest d(stride, 4, c.fill);
        TextureSpan s = MakeSpan(tex, tables, c.format, d.Row(), stride);
        s.count = c.count;
        s.du = 0x10000;
        gSpanPixelInByte = c.pixelInByte;
        gTextureSpanTable[static_cast<size_t>(c.flags * 6 + c.format)](&s);
        const std::vector<uint8_t> head(d.Row(), d.Row() + c.expected.size());
        EXPECT_EQ(head, c.expected);
        if (c.format == kSpanPlanar) {
            for (int32_t plane = 1; plane < 4; ++plane) {
                EXPECT_EQ(std::vector<uint8_t>(d.Row() + plane * stride, d.Row() + plane * stride + c.expected.size()),
                          c.expected);
            }
        }
    }
}

}  // namespace
