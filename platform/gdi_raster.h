// The drawing layer's inner machinery: inks (what a pen or brush writes per pixel under a
// binary mix), clipped span and pixel writers, and the line stepper. Everything here works
// in surface coordinates; callers translate by the context's origin first.
#pragma once

#include "dc_internal.h"
#include "region_internal.h"

#include <algorithm>
#include <vector>

namespace plat::detail {

// Per pixel: D = (D & andMask) ^ xorMask, from one mix for a solid ink or from the pattern
// cell at ((x - orgX) & 7, (y - orgY) & 7).
struct Ink {
    bool none = true;
    bool solid = true;
    MixMasks mix{};
    MixMasks cells[8][8]{};
    int32_t orgX = 0;
    int32_t orgY = 0;
};

Ink SolidInk(const DeviceContext& dc, const Surface& s, COLORREF color, int rop2);
// The brush's ink (none for the null brush); patterns align to the device origin.
Ink BrushInk(const DeviceContext& dc, const Surface& s, const GdiObject* brush, int rop2);
// One plain mix applied to every pixel: e.g. R2_NOT to invert.
Ink MixInk(const Surface& s, int rop2);

// Writes span [x0, x1) of row y with the ink; the span lies inside the surface.
void InkSpan(const Surface& s, SpanFn fn, const Ink& ink, int32_t y, int32_t x0, int32_t x1);

// Spans and pixels through a region (surface coordinates). Rows may come in any order;
// consecutive calls on nearby rows are cheap.
class ClipSpans {
public:
    explicit ClipSpans(const Region& clip) : m_rects(clip.Rects())
    {
        m_single = m_rects.size() == 1;
        if (m_single) m_one = m_rects[0];
    }
    template <typename F>
    void ForSpan(int32_t y, int32_t x0, int32_t x1, F&& f) const
    {
        if (m_single) {
            if (y < m_one.top || y >= m_one.bottom) return;
            x0 = std::max(x0, m_one.left);
            x1 = std::min(x1, m_one.right);
            if (x0 < x1) f(y, x0, x1);
            return;
        }
        auto it = std::partition_point(m_rects.begin(), m_rects.end(),
                                       [&](const Rect& r) { return r.bottom <= y; });
        for (; it != m_rects.end() && it->top <= y; ++it) {
            if (it->left >= x1) break;
            const int32_t a = std::max(x0, it->left), b = std::min(x1, it->right);
            if (a < b) f(y, a, b);
        }
    }
    [[nodiscard]] bool Contains(int32_t x, int32_t y) const
    {
        if (m_single) return m_one.Contains({x, y});
        auto it = std::partition_point(m_rects.begin(), m_rects.end(),
                                       [&](const Rect& r) { return r.bottom <= y; });
        for (; it != m_rects.end() && it->top <= y; ++it) {
            if (x < it->left) return false;
            if (x < it->right) return true;
        }
        return false;
    }

private:
    std::span<const Rect> m_rects;
    bool m_single = false;
    Rect m_one{};
};

// A logical rectangle in surface coordinates, pinned to +-2^29 so that callers may pass
// rectangles reaching to the ends of the 32-bit range and widths never overflow (no
// surface comes near that size, so pinning changes no pixel).
inline Rect ToSurface(const DeviceContext& dc, const Rect& r)
{
    auto add = [](int32_t v, int32_t d) {
        constexpr int64_t kLimit = int64_t{1} << 29;
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + d, -kLimit, kLimit));
    };
    return {add(r.left, dc.origin.x), add(r.top, dc.origin.y), add(r.right, dc.origin.x), add(r.bottom, dc.origin.y)};
}

// Fills the surface rectangle r (clipped by the context's effective clip) with the ink.
void FillSurfaceRect(DeviceContext& dc, const Rect& r, const Ink& ink);

}  // namespace plat::detail

namespace plat::detail {

// A block transfer's source: a surface (a context's target or a caller's rows) and the
// colours the monochrome rules need.
struct BlitSource {
    const Surface* surface = nullptr;
    COLORREF bkColor = 0xFFFFFF;  // the source context's background colour
};

// The core of every block and stretched copy: destination surface rectangle dst (not yet
// clipped), destination column i / row j reading source column cols[i] / row rows[j] (in
// source surface coordinates; -1 = no source pixel there, the destination stays). With
// src.surface null the raster operation must not use a source.
void BlitCore(DeviceContext& dst, const Rect& dstRect, const BlitSource& src,
              const int32_t* cols, const int32_t* rows, uint32_t rop);

// A stretched (or, with equal sizes, plain) copy from src's surface rectangle
// (sx, sy, sw, sh) to the destination surface rectangle (x, y, w, h); negative sizes mirror.
// Source pixels outside the source surface leave the destination as it is.
void StretchSurface(DeviceContext& dst, int32_t x, int32_t y, int32_t w, int32_t h,
                    const BlitSource& src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                    uint32_t rop);

// Converts n pixel values of surface `from` into values of surface `to` (colours through
// the tables; monochrome rules with the given colours).
class PixelConverter {
public:
    PixelConverter(const Surface& from, const Surface& to, COLORREF srcBk, COLORREF dstText,
                   COLORREF dstBk);
    [[nodiscard]] bool Identity() const { return m_identity; }
    // The table operator() looks values up in (by their low byte), or null when it does
    // not convert through one.
    [[nodiscard]] const uint32_t* Table() const { return m_mode == 1 ? m_table : nullptr; }
    uint32_t operator()(uint32_t v);

private:
    const Surface& m_from;
    const Surface& m_to;
    bool m_identity = false;
    int m_mode = 0;  // 0 identity, 1 table, 2 to mono, 3 colour through rgb
    uint32_t m_table[256]{};
    uint32_t m_monoBk = 0;
    uint32_t m_lastIn = 0xFFFFFFFF, m_lastOut = 0;
    // Colours into a colour table: the nearest entry is a search of the whole table, so
    // the answers are kept by colour (entry: 1 << 32 | rgb << 8 | index; 0 empty). Made on
    // the first such colour.
    std::vector<uint64_t> m_nearest;
};

}  // namespace plat::detail
