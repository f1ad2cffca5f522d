// Pixel policies of the span rasteriser: how each of the six formats addresses a pixel,
// its keep masks, its span writers (tuned and one-pixel reference) and its line pixels.
// The polygon and line algorithms (raster/span_raster_impl.h) are written once against
// these; nothing here clips, every caller has already kept its pixels inside the section.
//
// Words are little-endian 32-bit words at addresses that are multiples of 4. A partly
// written word is merged: new = ((old ^ colour) & keep) ^ colour, so the keep bits stay.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "raster/raster_target.h"

namespace raster_detail {

inline uint32_t* WordAt(uint8_t* address) { return reinterpret_cast<uint32_t*>(address); }

inline void Merge(uint32_t* word, uint32_t keep, uint32_t colour)
{
    *word = ((*word ^ colour) & keep) ^ colour;
}

// The block store of solid spans: `count` copies of a word. Most spans of a frame are a
// few words long, so those are written inline: 16-byte stores, the last one placed to end
// at the span's end (overlapping the one before it, which writes the same words), so no
// word is stored one at a time beyond the first three. Long spans go to the C library's
// wide-character fill, memset's twin for 32-bit units, picked at load time for the
// processor's widest stores; below kWideFillWords its call costs more than the stores.
inline constexpr int32_t kWideFillWords = 16;

inline void StoreWords(uint32_t* to, int32_t count, uint32_t word)
{
    if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
        if (count >= kWideFillWords) {
            (void)std::wmemset(reinterpret_cast<wchar_t*>(to), static_cast<wchar_t>(word), static_cast<size_t>(count));
            return;
        }
    }
    if (count >= 4) {
        using Words4 = uint32_t __attribute__((vector_size(16)));
        const Words4 four = {word, word, word, word};
        for (int32_t k = 0; k + 4 < count; k += 4) std::memcpy(to + k, &four, sizeof four);
        std::memcpy(to + count - 4, &four, sizeof four);
        return;
    }
    for (int32_t k = 0; k < count; ++k) to[k] = word;
}

// ---- Word layouts: q pixels per 32-bit word ------------------------------------------------
// PixelMask(p) is the bits of position p; kPhase 0 writes the stipple where c + y is even,
// 1 where it is odd.

struct Layout8 {
    static constexpr int32_t kPerWord = 4;
    static constexpr int32_t kPhase = 0;
    static constexpr uint32_t PixelMask(int32_t p) { return 0xFFu << (8 * p); }
};
struct Layout16 {
    static constexpr int32_t kPerWord = 2;
    static constexpr int32_t kPhase = 0;
    static constexpr uint32_t PixelMask(int32_t p) { return 0xFFFFu << (16 * p); }
};
// Two pixels per byte, the even position in the high nibble.
struct LayoutPacked4 {
    static constexpr int32_t kPerWord = 8;
    static constexpr int32_t kPhase = 1;
    static constexpr uint32_t PixelMask(int32_t p)
    {
        return ((p % 2) == 0 ? 0xF0u : 0x0Fu) << (8 * (p / 2));
    }
};
// One plane of the planar format: eight pixels per byte, the leftmost in the top bit.
struct LayoutPlane {
    static constexpr int32_t kPerWord = 32;
    static constexpr int32_t kPhase = 1;
    static constexpr uint32_t PixelMask(int32_t p) { return 1u << (8 * (p / 8) + 7 - p % 8); }
};

// The keep masks of a layout, built from its pixel masks: head[i] keeps positions before
// i, tail[t] positions from t on, stipple[parity] the positions a row of that parity does
// not write (word starts are multiples of q, so a position's parity is its column's).
template <class L>
struct WordMasks {
    static constexpr int32_t q = L::kPerWord;
    static constexpr std::array<uint32_t, q> Head()
    {
        std::array<uint32_t, q> m{};
        for (int32_t i = 0; i < q; ++i)
            for (int32_t p = 0; p < i; ++p) m[i] |= L::PixelMask(p);
        return m;
    }
    static constexpr std::array<uint32_t, q> Tail()
    {
        std::array<uint32_t, q> m{};
        for (int32_t t = 1; t < q; ++t)
            for (int32_t p = t; p < q; ++p) m[t] |= L::PixelMask(p);
        return m;
    }
    static constexpr std::array<uint32_t, 2> Stipple()
    {
        std::array<uint32_t, 2> m{};
        for (int32_t parity = 0; parity < 2; ++parity)
            for (int32_t p = 0; p < q; ++p)
                if (((p + parity + L::kPhase) & 1) != 0) m[parity] |= L::PixelMask(p);
        return m;
    }
    static constexpr std::array<uint32_t, q> kHead = Head();
    static constexpr std::array<uint32_t, q> kTail = Tail();
    static constexpr std::array<uint32_t, 2> kStipple = Stipple();
};

// One span in one word row: first position i, n >= 1 pixels. A solid span stores its whole
// words in one block; a stippled one merges every word with the stipple keep.
template <class L, bool kStippled>
inline void WordSpan(uint32_t* word, int32_t i, int32_t n, uint32_t colour, int32_t parity)
{
    using M = WordMasks<L>;
    constexpr int32_t q = L::kPerWord;
    const uint32_t stippleKeep = kStippled ? M::kStipple[parity] : 0u;
    const int32_t e = i + n;
    int32_t words = e / q;
    const int32_t t = e % q;
    if (words == 0) {
        Merge(word, M::kHead[i] | M::kTail[t] | stippleKeep, colour);
        return;
    }
    if (i != 0) {
        Merge(word, M::kHead[i] | stippleKeep, colour);
        ++word;
        --words;
    }
    if constexpr (kStippled) {
        for (int32_t k = 0; k < words; ++k) Merge(word + k, stippleKeep, colour);
    } else {
        StoreWords(word, words, colour);
    }
    word += words;
    if (t != 0) Merge(word, M::kTail[t] | stippleKeep, colour);
}

// ---- Policies ------------------------------------------------------------------------------
// Each offers: Locate (the span destination of a column), Solid and Stipple (tuned span
// writers), ReferencePixel (one fill pixel through the plain addressing), LinePixel, the
// colour words, and kPhase of its stipple.

// 8 and 16 bits and packed 4 bits: one plane of words.
template <class L, RasterFormat F>
struct WordFormat {
    static constexpr RasterFormat kFormat = F;
    static constexpr int32_t kPhase = L::kPhase;
    static constexpr int32_t q = L::kPerWord;

    static SpanDestination Locate(uint8_t* rowAddress, int32_t row, int32_t rowBytes,
                                  int32_t column)
    {
        return {rowAddress + (column / q) * 4, column % q, row, rowAddress, rowBytes};
    }
    static void Solid(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        WordSpan<L, false>(WordAt(d.address), d.index, n, fill[parity], parity);
    }
    static void Stipple(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        WordSpan<L, true>(WordAt(d.address), d.index, n, fill[parity], parity);
    }
    static void ReferencePixel(uint8_t* rowAddress, int32_t, int32_t column, int32_t parity,
                               const uint32_t* fill)
    {
        Merge(WordAt(rowAddress + (column / q) * 4), ~L::PixelMask(column % q), fill[parity]);
    }
    static void LinePixel(uint8_t* rowAddress, int32_t, int32_t column,
                          const RasterLineWords& words, int32_t which)
    {
        Merge(WordAt(rowAddress + (column / q) * 4), ~L::PixelMask(column % q),
              words.word[which]);
    }
};

using Format8 = WordFormat<Layout8, RasterFormat::Bits8>;
using Format16 = WordFormat<Layout16, RasterFormat::Bits16>;
using FormatPacked4 = WordFormat<LayoutPacked4, RasterFormat::Packed4>;

// Four planes of 1 bit, gRasterRowBytes apart; each plane runs the word algorithm with its
// own fill word.
struct FormatPlanar {
    static constexpr RasterFormat kFormat = RasterFormat::Planar4;
    static constexpr int32_t kPhase = LayoutPlane::kPhase;
    static constexpr int32_t q = LayoutPlane::kPerWord;

    static SpanDestination Locate(uint8_t* rowAddress, int32_t row, int32_t rowBytes,
                                  int32_t column)
    {
        return {rowAddress + (column / q) * 4, column % q, row, rowAddress, rowBytes};
    }
    template <bool kStippled>
    static void Span(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        uint8_t* address = d.address;
        for (int32_t k = 0; k < 4; ++k, address += d.rowBytes)
            WordSpan<LayoutPlane, kStippled>(WordAt(address), d.index, n, fill[2 * k + parity],
                                             parity);
    }
    static void Solid(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        Span<false>(d, parity, n, fill);
    }
    static void Stipple(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        Span<true>(d, parity, n, fill);
    }
    static void ReferencePixel(uint8_t* rowAddress, int32_t rowBytes, int32_t column,
                               int32_t parity, const uint32_t* fill)
    {
        for (int32_t k = 0; k < 4; ++k)
            Merge(WordAt(rowAddress + k * rowBytes + (column / q) * 4),
                  ~LayoutPlane::PixelMask(column % q), fill[2 * k + parity]);
    }
    static void LinePixel(uint8_t* rowAddress, int32_t rowBytes, int32_t column,
                          const RasterLineWords& words, int32_t which)
    {
        for (int32_t k = 0; k < 4; ++k)
            Merge(WordAt(rowAddress + k * rowBytes + (column / q) * 4),
                  ~LayoutPlane::PixelMask(column % q), words.plane[k][which]);
    }
};

// 24 bits: three bytes per pixel, no alignment, no masks. The column parity travels in
// the destination's index (the rows start at multiples of 8 bytes, so it is the parity the
// byte address gives).
struct Format24 {
    static constexpr RasterFormat kFormat = RasterFormat::Bits24;
    static constexpr int32_t kPhase = 0;

    static void Put(uint8_t* p, uint32_t w)
    {
        p[0] = static_cast<uint8_t>(w);
        p[1] = static_cast<uint8_t>(w >> 8);
        p[2] = static_cast<uint8_t>(w >> 16);
    }
    static SpanDestination Locate(uint8_t* rowAddress, int32_t row, int32_t rowBytes,
                                  int32_t column)
    {
        return {rowAddress + 3 * column, column & 1, row, rowAddress, rowBytes};
    }
    static void Solid(const SpanDestination& d, int32_t, int32_t n, const uint32_t* fill)
    {
        uint8_t* p = d.address;
        const uint32_t w = fill[0];
        for (int32_t k = 0; k < n; ++k, p += 3) Put(p, w);
    }
    static void Stipple(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        uint8_t* p = d.address;
        if (d.index != parity) {
            p += 3;
            --n;
        }
        const uint32_t w = fill[0];
        for (; n > 0; n -= 2, p += 6) Put(p, w);
    }
    static void ReferencePixel(uint8_t* rowAddress, int32_t, int32_t column, int32_t,
                               const uint32_t* fill)
    {
        Put(rowAddress + 3 * column, fill[0]);
    }
    static void LinePixel(uint8_t* rowAddress, int32_t, int32_t column,
                          const RasterLineWords& words, int32_t)
    {
        Put(rowAddress + 3 * column, words.word[0]);
    }
};

// 32 bits: one word per pixel.
struct Format32 {
    static constexpr RasterFormat kFormat = RasterFormat::Bits32;
    static constexpr int32_t kPhase = 0;

    static SpanDestination Locate(uint8_t* rowAddress, int32_t row, int32_t rowBytes,
                                  int32_t column)
    {
        return {rowAddress + 4 * column, column & 1, row, rowAddress, rowBytes};
    }
    static void Solid(const SpanDestination& d, int32_t, int32_t n, const uint32_t* fill)
    {
        StoreWords(WordAt(d.address), n, fill[0]);
    }
    static void Stipple(const SpanDestination& d, int32_t parity, int32_t n, const uint32_t* fill)
    {
        uint32_t* p = WordAt(d.address);
        if (d.index != parity) {
            ++p;
            --n;
        }
        const uint32_t w = fill[0];
        for (; n > 0; n -= 2, p += 2) *p = w;
    }
    static void ReferencePixel(uint8_t* rowAddress, int32_t, int32_t column, int32_t,
                               const uint32_t* fill)
    {
        *WordAt(rowAddress + 4 * column) = fill[0];
    }
    static void LinePixel(uint8_t* rowAddress, int32_t, int32_t column,
                          const RasterLineWords& words, int32_t)
    {
        *WordAt(rowAddress + 4 * column) = words.word[0];
    }
};

}  // namespace raster_detail
