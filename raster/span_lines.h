// The span rasteriser's routines that clip before they draw: lines clipped to the target's
// rectangle inset by a quarter pixel (outlines of polygons drawn without a region), lines
// and polygons clipped to a software-mode clip region. Every one of them also keeps to the
// target's rectangle, so a region reaching past the section writes nothing outside it;
// where the region lies inside the target that changes nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "framework/fixed.h"
#include "raster/clip_region.h"
#include "raster/polygon_clip.h"
#include "raster/raster_target.h"
#include "raster/span_raster_impl.h"

namespace raster_detail {

// A 16.16 line clipped to the target's rectangle less a quarter pixel on every side.
template <class P>
void LineFixedInTarget(const RasterTarget& t, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                       const RasterLineWords& words)
{
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const RasterClipRect& c = t.clip;
    if (ClipSegmentToView(c.left, c.top, c.right, c.bottom, x0, y0, x1, y1) != 0)
        return;
    LineFixed<P>(t, x0, y0, x1, y1, words);
}

// A line between whole pixels, clipped to the target's rectangle less a quarter pixel, so
// a segment lying exactly on a border draws nothing.
template <class P>
void LineInView(const RasterTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                const RasterLineWords& words)
{
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const RasterClipRect& c = t.clip;
    if (y0 >= c.bottom || y1 < c.top || (x0 >= c.right && x1 >= c.right) ||
        (x0 < c.left && x1 < c.left))
        return;
    LineFixedInTarget<P>(t, ToFixed(x0), ToFixed(y0), ToFixed(x1), ToFixed(y1), words);
}

// A line between whole pixels clipped to a region (nothing for an empty or missing one).
template <class P>
void LineInRegion(const RasterTarget& t, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  const RasterLineWords& words, V_ClipRegion* region)
{
    if (region == nullptr || region->empty != 0)
        return;
    Point2 a{ToFixed(x0), ToFixed(y0)};
    Point2 b{ToFixed(x1), ToFixed(y1)};
    if (region->ClipSegment(a, b) != 0)
        return;
    LineFixedInTarget<P>(t, a.x, a.y, b.x, b.y, words);
}

// The outline p0->p1, ..., p(n-2)->p(n-1), then p0->p(n-1), each line drawn by `line`.
template <class Line>
void Outline(const Point2* p, int32_t n, Line line)
{
    for (int32_t i = 0; i + 1 < n; ++i) line(p[i], p[i + 1]);
    line(p[0], p[n - 1]);
}

// Region edge: x at the middle of its first row plus one half, so each row's span ends are
// the integer parts.
[[gnu::always_inline]] inline Edge FixedEdge(const Point2& a, const Point2& b)
{
    Edge e;
    const int32_t firstRow = FixedRound(a.y);
    e.rows = FixedRound(b.y) - firstRow;
    if (e.rows != 0)
        e.slope = gFixedDiv(WrapSub(b.x, a.x), WrapSub(b.y, a.y));
    const Fixed toMiddle = WrapSub(WrapAdd(ToFixed(firstRow), kHalf), a.y);
    e.x = WrapAdd(WrapAdd(a.x, gFixedMul(e.slope, toMiddle)), kHalf);
    return e;
}

// A polygon of integer points (n >= 3) clipped to a region: fills the clipped polygon and,
// with flag 4, outlines only the edges that belong to the polygon. Results as
// FillPolygonInRegion8. `W` is the span writer; `line` draws a 16.16 line in the target.
template <class W, class FixedLine>
int32_t FillClippedPolygon(const RasterTarget& t, V_ClipRegion* region, const Point2* p,
                           int32_t n, const RasterFillWords& fill, int32_t flags, FixedLine line)
{
    const Point2* cp = nullptr;
    const uint8_t* edgeFlags = nullptr;
    int32_t m = 0;
    if (region->ClipPolygon(std::span<const Point2>(p, static_cast<size_t>(n)), cp, edgeFlags, m, 0) != 0 ||
        cp == nullptr || m < 3)
        return 1;
    int32_t top = 0;
    for (int32_t i = 1; i < m; ++i)
        if (cp[i].y < cp[top].y)
            top = i;
    auto yOf = [cp](int32_t i) { return FixedRound(cp[i].y); };
    int32_t L = 0, R = 0;
    if (!SkipFlatTop(m, top, yOf, L, R))
        return 0;
    const RasterClipRect& c = t.clip;
    const int32_t firstRow = yOf(top);
    // The clipped polygon lies inside the region; the rows and columns are still kept to
    // the target's rectangle, which the region may reach past.
    if (firstRow < c.bottom) {
        // Inlined into the chain walk: returned from a call, the edge's fields are packed
        // into registers through memory and the load waits on the stores (a stall of
        // each edge set up).
        auto setUp = [cp](int32_t a, int32_t b) __attribute__((always_inline)) { return FixedEdge(cp[a], cp[b]); };
        W writer(t, fill);
        const RasterClipRect clip = c;
        auto row = [&](int32_t y, const Edge& left, const Edge& right) {
            if (y >= clip.top) {
                const int32_t start = std::max(FixedFloor(left.x), clip.left);
                const int32_t end = std::min(FixedFloor(right.x), clip.right);
                if (end > start)
                    writer.Write(start, y, end - start);
            }
            return y + 1 < clip.bottom;
        };
        WalkChains(m, yOf, setUp, row, L, R, firstRow);
    }
    if ((flags & kRasterOutline) != 0) {
        // Edge j runs from vertex j to j + 1; the edges the clip made along the region's
        // border (flag 0) are left out.
        for (int32_t i = 0; i < m; ++i) {
            const int32_t j = i == 0 ? m - 1 : i - 1;
            if (edgeFlags[j] != 0)
                line(cp[i], cp[j]);
        }
    }
    return 1;
}

}  // namespace raster_detail
