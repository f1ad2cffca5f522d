// Pixel regions as sorted bands of rectangles. A region covers whole pixels by the same
// rule as polygon fills: a pixel (x, y) is inside when its top-left corner point is.
// Value type; the handle-based calls (create, combine, ...) of plat/gdi.h wrap it.
#pragma once

#include "plat/geometry.h"

#include <span>
#include <vector>

namespace plat {

enum class FillMode { Alternate = 1, Winding = 2 };  // numbers as the program passes them
enum class RegionOp { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5 };

class Region {
public:
    Region() = default;
    static Region FromRect(const Rect& r);
    // Polygon outline in device coordinates, closed implicitly; covers the pixels whose
    // top-left corner lies inside by the fill mode (same rule as polygon fills).
    static Region FromPolygon(std::span<const Point> points, FillMode mode);

    [[nodiscard]] static Region Combine(const Region& a, const Region& b, RegionOp op);
    [[nodiscard]] Region Offsetted(int32_t dx, int32_t dy) const;
    void OffsetBy(int32_t dx, int32_t dy);

    [[nodiscard]] bool IsEmpty() const { return m_rects.empty(); }
    [[nodiscard]] Rect Bounds() const;
    [[nodiscard]] bool Contains(Point p) const;
    [[nodiscard]] bool IntersectsRect(const Rect& r) const;
    // Non-overlapping rectangles, sorted by top then left; rectangles of one band share
    // top and bottom, and vertically adjacent equal bands are merged.
    [[nodiscard]] std::span<const Rect> Rects() const { return m_rects; }

    friend bool operator==(const Region& a, const Region& b) { return a.m_rects == b.m_rects; }

private:
    std::vector<Rect> m_rects;
};

}  // namespace plat
