// Block transfers: BitBlt, StretchBlt and PatBlt over one row pipeline. Each destination
// row is assembled as arrays of destination pixel values (source converted, pattern,
// destination), combined by the ternary raster operation, and written back. Same-format
// source copies take a straight memory move.
#include "gdi_raster.h"

#include <cstring>
#include <vector>

namespace plat {
namespace detail {

// Picks one of four conversion modes up front, so the per-pixel call has little left to decide.
// The order of the tests matters: equal formats are caught first, then a monochrome source, then a
// monochrome target, and the colour-table case must come after both because monochrome surfaces
// have their own colour rules.
PixelConverter::PixelConverter(const Surface& from, const Surface& to, COLORREF srcBk,
                               COLORREF dstText, COLORREF dstBk)
    : m_from(from), m_to(to)
{
    // Above 8 bits the value is the colour itself, so tables don't matter. Below that, equal
    // pointers or empty tables settle it before memcmp has to compare the entries.
    const bool sameTable =
        from.bpp > 8 ||
        (from.colorCount == to.colorCount &&
         (from.colors == to.colors || from.colorCount == 0 ||
          std::memcmp(from.colors, to.colors, sizeof(uint32_t) * static_cast<size_t>(from.colorCount)) == 0));
    // Two monochrome surfaces copy bit for bit even when their colour tables differ.
    if (from.bpp == to.bpp && (from.mono == to.mono) && (from.mono || sameTable)) {
        m_identity = true;
        m_mode = 0;
    } else if (from.mono && !to.mono) {
        m_mode = 1;
        // Bit 0 takes the destination's text colour and bit 1 its background colour. COLORREF
        // keeps red in the low byte, hence the swap before RgbToValue.
        m_table[0] = RgbToValue(to, SwapRB(dstText & 0xFFFFFF));
        m_table[1] = RgbToValue(to, SwapRB(dstBk & 0xFFFFFF));
    } else if (to.mono) {
        m_mode = 2;
        m_monoBk = SwapRB(srcBk & 0xFFFFFF);
    } else if (from.bpp <= 8) {
        m_mode = 1;
        const uint32_t n = 1u << from.bpp;
        if (to.bpp == 32 || to.bpp == 24) {
            // Direct colour stores the table's colour itself (ValueToRgb then RgbToValue).
            for (uint32_t i = 0; i < n; ++i)
                m_table[i] = static_cast<int32_t>(i) < from.colorCount ? from.colors[i] & 0xFFFFFF : 0;
        } else {
            // Converting the whole table here costs at most 256 nearest-colour searches per
            // transfer, instead of one per pixel.
            for (uint32_t i = 0; i < n; ++i) m_table[i] = RgbToValue(to, ValueToRgb(from, i));
        }
    } else {
        m_mode = 3;
    }
}

// Not a pure function: mode 3 remembers the last input and its result, so a run of equal pixels
// costs one comparison each.
uint32_t PixelConverter::operator()(uint32_t v)
{
    switch (m_mode) {
    case 0: return v;
    case 1: return m_table[v & 0xFF];
    case 2: return ValueToRgb(m_from, v) == m_monoBk ? 1 : 0;
    default:
        if (v != m_lastIn) {
            m_lastIn = v;
            const uint32_t rgb = ValueToRgb(m_from, v);
            if (m_to.bpp > 8) {
                m_lastOut = RgbToValue(m_to, rgb);
                return m_lastOut;
            }
            constexpr int kNearestBits = 12;
            // The cache of 4096 slots is allocated on the first colour that needs a nearest-entry
            // search, so the other modes never pay for it.
            if (m_nearest.empty()) m_nearest.assign(size_t{1} << kNearestBits, 0);
            // The product wraps at 32 bits and its top 12 bits choose the slot, giving 0 to 4095.
            // Colours that collide overwrite each other, which costs a new search but never a
            // wrong result, because the slot also holds the full colour.
            uint64_t& slot = m_nearest[(rgb * 2654435761u) >> (32 - kNearestBits)];
            // A slot holds the table index in bits 0-7, the colour in bits 8-31 and a used mark in
            // bit 32. Without the mark, an empty slot would pass for black already matched to
            // index 0.
            if ((slot >> 32) != 0 && static_cast<uint32_t>(slot >> 8 & 0xFFFFFF) == rgb) {
                m_lastOut = static_cast<uint32_t>(slot & 0xFF);
            } else {
                m_lastOut = RgbToValue(m_to, rgb);
                slot = (uint64_t{1} << 32) | (uint64_t{rgb} << 8) | (m_lastOut & 0xFF);
            }
        }
        return m_lastOut;
    }
}

namespace {

// Which operands an operation's truth table depends on.
constexpr bool UsesSource(uint8_t c) { return (((c >> 2) ^ c) & 0x33) != 0; }
// Bit number 4p + 2s + d of the code is the result for those operand bits, so the pattern matters
// when the two nibbles differ. For 0xCC they are equal and the pattern is unused; for 0xF0 they
// differ.
constexpr bool UsesPattern(uint8_t c) { return (((c >> 4) ^ c) & 0x0F) != 0; }
// Compares neighbouring bits, which differ in d alone. For 0x66, (0x33 ^ 0x66) & 0x55 is 0x55, so
// the destination has to be read; for 0xCC the result is 0.
constexpr bool UsesDest(uint8_t c) { return (((c >> 1) ^ c) & 0x55) != 0; }

// ORs together one term for each set bit of the code, working on all 32 bit positions at once. For
// 0x88, bits 3 and 7 give (~p & s & d) | (p & s & d), which is s & d.
inline uint32_t Rop3(uint8_t c, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (c & (1 << i)) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

void ReadRow(const Surface& s, int32_t y, int32_t x0, int32_t n, uint32_t* out)
{
    const uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 32: std::memcpy(out, row + x0 * 4, static_cast<size_t>(n) * 4); return;
    case 8:
        for (int32_t i = 0; i < n; ++i) out[i] = row[x0 + i];
        return;
    default:
        for (int32_t i = 0; i < n; ++i) out[i] = GetPixelValue(s, x0 + i, y);
    }
}

void WriteRow(const Surface& s, int32_t y, int32_t x0, int32_t n, const uint32_t* in)
{
    uint8_t* row = s.Row(y);
    switch (s.bpp) {
    case 32: std::memcpy(row + x0 * 4, in, static_cast<size_t>(n) * 4); return;
    case 8:
        for (int32_t i = 0; i < n; ++i) row[x0 + i] = static_cast<uint8_t>(in[i]);
        return;
    default: {
        // The complementing operations leave ones above the pixel's depth, so they are cut off
        // here. At 4 bits, ~5 is 0xFFFFFFFA and is stored as 0xA.
        const uint32_t mask = s.ValueMask();
        for (int32_t i = 0; i < n; ++i) PutPixelValue(s, x0 + i, y, in[i] & mask);
    }
    }
}

// Combines n values: out = rop(p, s, d), written over d.
void CombineRow(uint8_t c, const uint32_t* p, const uint32_t* s, uint32_t* d, int32_t n)
{
    switch (c) {
    case 0xCC: std::memcpy(d, s, static_cast<size_t>(n) * 4); return;
    case 0x88: for (int32_t i = 0; i < n; ++i) d[i] &= s[i]; return;
    case 0xEE: for (int32_t i = 0; i < n; ++i) d[i] |= s[i]; return;
    case 0x66: for (int32_t i = 0; i < n; ++i) d[i] ^= s[i]; return;
    case 0x22: for (int32_t i = 0; i < n; ++i) d[i] &= ~s[i]; return;
    case 0x33: for (int32_t i = 0; i < n; ++i) d[i] = ~s[i]; return;
    case 0x55: for (int32_t i = 0; i < n; ++i) d[i] = ~d[i]; return;
    case 0x00: for (int32_t i = 0; i < n; ++i) d[i] = 0; return;
    case 0xFF: for (int32_t i = 0; i < n; ++i) d[i] = ~0u; return;
    case 0xF0: std::memcpy(d, p, static_cast<size_t>(n) * 4); return;
    case 0x5A: for (int32_t i = 0; i < n; ++i) d[i] ^= p[i]; return;
    default:
        // A null operand is one the code does not depend on, so the 0 put in its place cannot
        // change the result.
        for (int32_t i = 0; i < n; ++i) d[i] = Rop3(c, p ? p[i] : 0, s ? s[i] : 0, d[i]);
    }
}

}  // namespace

// The maps are indexed from dstRect's left and top, not from the clipped box, and hold source
// positions or -1 for none. Both may be null when there is no source surface. In cols, a -1 may
// stand only at the ends.
void BlitCore(DeviceContext& dst, const Rect& dstRect, const BlitSource& src, const int32_t* cols,
              const int32_t* rows, uint32_t rop)
{
    // The ternary code sits in bits 16-23 of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
    const uint8_t code = static_cast<uint8_t>(rop >> 16);
    const bool useS = UsesSource(code) && src.surface;
    if (UsesSource(code) && !src.surface) return;
    const bool useP = UsesPattern(code), useD = UsesDest(code);
    const Surface& ds = dst.surface;
    const Rect box = dstRect.Intersected(dst.effective.Bounds());
    if (box.IsEmpty()) return;

    // Without a source the converter maps the destination onto itself and is never applied to a
    // pixel.
    PixelConverter conv = useS ? PixelConverter(*src.surface, ds, src.bkColor, dst.textColor, dst.bkColor)
                               : PixelConverter(ds, ds, 0, 0, 0);
    // Pattern values per cell, aligned to the device origin.
    uint32_t pat[8][8] = {};
    if (useP) {
        const auto* brush = AsBrush(dst.brush);
        // In a pattern brush a set bit takes the background colour and a clear bit the text
        // colour, with the high bit leftmost. Other brushes fill all 64 cells with one value, and
        // a missing or null brush counts as value 0.
        if (brush && brush->style == BS_PATTERN) {
            const uint32_t zero = ColorToValue(dst, ds, dst.textColor), one = ColorToValue(dst, ds, dst.bkColor);
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) pat[r][c] = (brush->pattern[r] & (0x80 >> c)) ? one : zero;
        } else {
            const uint32_t v = brush && brush->style != BS_NULL ? ColorToValue(dst, ds, brush->color) : 0;
            for (auto& r : pat)
                for (auto& c : r) c = v;
        }
    }
    // A straight copy when no conversion is needed and source columns are consecutive
    // (columns without a source, -1, only occur at the ends and are trimmed per span).
    bool consecutive = cols != nullptr;
    // A map such as -1, 0, 1, 2 passes, since pairs with a -1 are skipped. A doubling map 0, 0, 1,
    // 1 or a mirrored 2, 1, 0 fails and is read pixel by pixel.
    if (useS) {
        const int32_t n = dstRect.Width();
        for (int32_t i = 1; i < n && consecutive; ++i)
            consecutive = cols[i] < 0 || cols[i - 1] < 0 || cols[i] == cols[i - 1] + 1;
    }
    // Packed depths are excluded because their pixels need not start on a byte boundary, and
    // bytesPP would be 0 for them.
    const bool straight = code == 0xCC && conv.Identity() && consecutive && ds.bpp >= 8;
    const int32_t bytesPP = ds.bpp / 8;
    // Overlapping copies within one surface: walk rows away from the overlap.
    const bool sameSurface = useS && src.surface->bits == ds.bits;
    // When rows move down within one surface, the lowest must go first. Moving rows 0-9 to 5-14
    // from the top would overwrite row 5 before it is read as the source of row 10.
    const bool bottomUp = sameSurface && rows && rows[0] >= 0 && rows[0] < dstRect.top;

    const auto clipRects = dst.effective.Rects();
    // Whole rows of two surfaces with the same row length: one move of the block, which
    // lets the C library use its large-copy path.
    if (straight && clipRects.size() == 1 && box == dstRect && box.left == 0 && box.right == ds.width &&
        src.surface->width == ds.width && src.surface->pitch == ds.pitch && cols[0] == 0) {
        bool rowsInOrder = rows[0] >= 0;
        for (int32_t j = 1; j < dstRect.Height() && rowsInOrder; ++j) rowsInOrder = rows[j] == rows[j - 1] + 1;
        if (rowsInOrder && rows[dstRect.Height() - 1] < src.surface->height) {
            std::memmove(ds.Row(box.top), src.surface->Row(rows[0]),
                         static_cast<size_t>(ds.pitch) * static_cast<size_t>(box.Height()));
            NoteDrawn(dst, box);
            return;
        }
    }
    std::vector<uint32_t> sv, pv, dv;
    Rect drawn{};
    auto doSpan = [&](int32_t y, int32_t x0, int32_t x1) {
        const int32_t j = y - dstRect.top;
        // A row without a source leaves the destination as it was, and it does not count as drawn.
        if (useS && rows[j] < 0) return;
        // Trim columns without a source pixel (they are only ever at the ends).
        if (useS) {
            while (x0 < x1 && cols[x0 - dstRect.left] < 0) ++x0;
            while (x1 > x0 && cols[x1 - 1 - dstRect.left] < 0) --x1;
        }
        const int32_t n = x1 - x0;
        if (n <= 0) return;
        drawn = drawn.United({x0, y, x1, y + 1});
        if (straight) {
            // memmove rather than memcpy, because a sideways move within one surface overlaps
            // inside the row.
            std::memmove(ds.Row(y) + x0 * bytesPP,
                         src.surface->Row(rows[j]) + cols[x0 - dstRect.left] * bytesPP,
                         static_cast<size_t>(n) * static_cast<size_t>(bytesPP));
            return;
        }
        sv.resize(static_cast<size_t>(n));
        pv.resize(static_cast<size_t>(n));
        dv.resize(static_cast<size_t>(n));
        if (useS) {
            const Surface& ss = *src.surface;
            const int32_t sy = rows[j];
            const int32_t* c = cols + (x0 - dstRect.left);
            if (consecutive) {
                // After trimming, c[0] is a real column and the others follow it one by one, so a
                // single run of n pixels covers the span.
                ReadRow(ss, sy, c[0], n, sv.data());
                if (!conv.Identity())
                    for (int32_t i = 0; i < n; ++i) sv[static_cast<size_t>(i)] = conv(sv[static_cast<size_t>(i)]);
            } else {
                for (int32_t i = 0; i < n; ++i) sv[static_cast<size_t>(i)] = conv(GetPixelValue(ss, c[i], sy));
            }
        }
        if (useP) {
            // The mask keeps the index in 0-7 left of or above the origin too: with y = 2 and
            // origin 5, -3 & 7 is 5, so the pattern continues without a seam.
            const uint32_t* prow = pat[(y - dst.origin.y) & 7];
            for (int32_t i = 0; i < n; ++i) pv[static_cast<size_t>(i)] = prow[(x0 + i - dst.origin.x) & 7];
        }
        // CombineRow works in place on dv, so the destination must be loaded first. When the
        // operation ignores the destination, the old contents of dv don't matter and the read is
        // saved.
        if (useD) ReadRow(ds, y, x0, n, dv.data());
        CombineRow(code, useP ? pv.data() : nullptr, useS ? sv.data() : nullptr, dv.data(), n);
        WriteRow(ds, y, x0, n, dv.data());
    };
    auto doRow = [&](int32_t y) {
        // The binary search needs the clip rectangles ordered from top to bottom, with those
        // ending at or above y in front. The loop then stops at the first one that starts below y.
        auto it = std::partition_point(clipRects.begin(), clipRects.end(),
                                       [&](const Rect& r) { return r.bottom <= y; });
        for (; it != clipRects.end() && it->top <= y; ++it) {
            const int32_t a = std::max(box.left, it->left), b = std::min(box.right, it->right);
            if (a < b) doSpan(y, a, b);
        }
    };
    if (!bottomUp) {
        for (int32_t y = box.top; y < box.bottom; ++y) doRow(y);
    } else {
        for (int32_t y = box.bottom - 1; y >= box.top; --y) doRow(y);
    }
    NoteDrawn(dst, drawn);
}

}  // namespace detail

using namespace detail;

namespace {

// Column or row map of a stretch over destination positions [from, to) of a span of dn
// starting at `start`: position start + i takes source base + floor((2i+1) sn / (2 dn)),
// mirrored when asked; sources outside [0, limit) become -1.
void StretchMap(std::vector<int32_t>& map, int64_t start, int64_t from, int64_t to, int64_t dn, int64_t base,
                int64_t sn, bool mirror, int32_t limit)
{
    map.resize(static_cast<size_t>(to - from));
    for (int64_t p = from; p < to; ++p) {
        const int64_t i = p - start;
        // Samples at the middle of each destination pixel. Stretching 2 to 4 gives 0, 0, 1, 1;
        // shrinking 4 to 2 gives 1, 3. Since `from` is not before `start`, i is never negative and
        // the division rounds down.
        int64_t k = dn == sn ? i  // a plain copy needs no division
                             : static_cast<int64_t>((static_cast<__int128>(2 * i + 1) * sn) / (2 * dn));
        if (mirror) k = sn - 1 - k;
        const int64_t v = base + k;
        map[static_cast<size_t>(p - from)] = (v < 0 || v >= limit) ? -1 : static_cast<int32_t>(v);
    }
}

}  // namespace

void detail::StretchSurface(DeviceContext& d, int32_t x32, int32_t y32, int32_t w32, int32_t h32,
                            const BlitSource& source, int32_t sx32, int32_t sy32, int32_t sw32, int32_t sh32,
                            uint32_t rop)
{
    // 64-bit throughout: callers' sizes may reach the ends of the 32-bit range.
    int64_t x = x32, y = y32, w = w32, h = h32, sx = sx32, sy = sy32, sw = sw32, sh = sh32;
    bool mirrorX = false, mirrorY = false;
    // A negative size extends to the left or upwards and mirrors: x = 10, w = -4 becomes x = 6, w
    // = 4. Negative sizes on both source and destination cancel out, since each one toggles the
    // flag.
    if (w < 0) { x += w; w = -w; mirrorX = !mirrorX; }
    if (h < 0) { y += h; h = -h; mirrorY = !mirrorY; }
    if (sw < 0) { sx += sw; sw = -sw; mirrorX = !mirrorX; }
    if (sh < 0) { sy += sh; sh = -sh; mirrorY = !mirrorY; }
    if (w == 0 || h == 0 || (source.surface && (sw == 0 || sh == 0))) return;
    // Only the part of the destination the clip can reach is mapped.
    const Rect clipBox = d.effective.Bounds();
    // Clipping before mapping keeps the maps no larger than the clip box, however large the
    // requested size, and brings the bounds back into 32-bit range.
    const int64_t left = std::max<int64_t>(x, clipBox.left), right = std::min<int64_t>(x + w, clipBox.right);
    const int64_t top = std::max<int64_t>(y, clipBox.top), bottom = std::min<int64_t>(y + h, clipBox.bottom);
    if (left >= right || top >= bottom) return;
    const Rect box{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                   static_cast<int32_t>(bottom)};
    // The buffers are kept per thread to save allocations. BlitCore reads them through bare
    // pointers, so they must not be refilled before it returns.
    static thread_local std::vector<int32_t> cols, rows;
    if (source.surface) {
        StretchMap(cols, x, left, right, w, sx, sw, mirrorX, source.surface->width);
        StretchMap(rows, y, top, bottom, h, sy, sh, mirrorY, source.surface->height);
    }
    BlitCore(d, box, source, source.surface ? cols.data() : nullptr, source.surface ? rows.data() : nullptr, rop);
}

namespace {

bool StretchOrCopy(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy,
                   int32_t sw, int32_t sh, uint32_t rop)
{
    if (!IsDC(dst)) return false;
    DeviceContext& d = *dst;
    BlitSource source;
    // The source context is checked and read only when the operation depends on it, which is why
    // PatBlt can pass null.
    if (UsesSource(static_cast<uint8_t>(rop >> 16))) {
        if (!IsDC(src)) return false;
        PrepareTarget(*src);
        if (!src->surface.bits) return false;
        source.surface = &src->surface;
        source.bkColor = src->bkColor;
        sx += src->origin.x;
        sy += src->origin.y;
    }
    // A destination with nothing to draw on counts as success, not as an error.
    if (!PrepareTarget(d)) return true;
    StretchSurface(d, x + d.origin.x, y + d.origin.y, w, h, source, sx, sy, sw, sh, rop);
    return true;
}

}  // namespace

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
            uint32_t rop)
{
    // Negative sizes are refused here; mirroring is left to StretchBlt.
    if (width < 0 || height < 0) return false;
    return StretchOrCopy(dst, x, y, width, height, src, sx, sy, width, height, rop);
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t rop)
{
    return StretchOrCopy(dst, x, y, width, height, src, sx, sy, sw, sh, rop);
}

bool PatBlt(HDC hdc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop)
{
    if (UsesSource(static_cast<uint8_t>(rop >> 16))) return false;
    return StretchOrCopy(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

}  // namespace plat
