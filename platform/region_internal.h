// The one scan converter behind polygon regions and polygon fills, so both cover exactly
// the same pixels. Pixel (x, y) is inside when the point (x, y) is inside the outline;
// edges are half-open: a crossing at x starts a span at ceil(x) and a crossing ending a
// span excludes the pixel at ceil(x); a row y meets an edge when ymin <= y < ymax.
#pragma once

#include "plat/geometry.h"
#include "plat/region.h"

#include <climits>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace plat::detail {

// Calls emit(y, x0, x1) for every maximal span [x0, x1) of inside pixels of each row y in
// [rowTop, rowBottom), rows in increasing order, spans of a row left to right.
// The scratch vectors are reused to avoid allocation per call.
struct PolygonScanner {
    struct Edge {
        int32_t yTop;     // first row the edge meets (pinned to the 32-bit range)
        int32_t yBottom;  // one past the last row
        int64_t x0, y0, dx, dy;  // from (x0, y0), dy > 0
        int32_t dir;      // +1 downwards in the outline, -1 upwards
        bool wide;        // coordinates beyond +-2^30: crossings need 128-bit products
    };
    struct Crossing {
        int32_t x;  // ceil of the exact crossing
        int32_t dir;
    };
    std::vector<Edge> edges;     // sorted by yTop
    std::vector<Crossing> xs;

    // Prepares the edges; returns the rows the outline can touch as [top, bottom).
    void Setup(std::span<const Point> points, int32_t dx = 0, int32_t dy = 0);
    [[nodiscard]] int32_t Top() const { return m_top; }
    [[nodiscard]] int32_t Bottom() const { return m_bottom; }

    template <typename Emit>
    void Scan(FillMode mode, int32_t rowTop, int32_t rowBottom, Emit&& emit)
    {
        Run<false>(mode, rowTop, rowBottom,
                   [&](int32_t y, int32_t, int32_t x0, int32_t x1) { emit(y, x0, x1); });
    }
    // As Scan over every row, but rows between two changes of the edge set whose edges are
    // all vertical come as one band: emit(top, bottom, x0, x1) for each span of the band.
    // Upright outlines then cost one step per corner instead of one per row.
    template <typename Emit>
    void ScanBands(FillMode mode, Emit&& emit)
    {
        Run<true>(mode, m_top, m_bottom, emit);
    }

private:
    // An edge crossing the current row, followed from row to row without dividing: the
    // exact crossing is x - rest / dy, so x = ceil(exact) while 0 <= rest < dy.
    struct Active {
        size_t edge;
        int64_t x;
        int64_t rest;
        int64_t stepX;     // floor(dx / dy)
        int64_t stepRest;  // dx - stepX * dy
    };
    std::vector<Active> m_active;

    Active Start(size_t index, int32_t y) const
    {
        const Edge& e = edges[index];
        Active a{index, CrossingX(e, y), 0, 0, 0};
        if (e.wide) return a;  // recomputed every row
        const int64_t num = (static_cast<int64_t>(y) - e.y0) * e.dx;
        a.rest = (a.x - e.x0) * e.dy - num;
        a.stepX = e.dx / e.dy;
        a.stepRest = e.dx % e.dy;
        if (a.stepRest < 0) {
            a.stepRest += e.dy;
            --a.stepX;
        }
        return a;
    }

    template <bool kBands, typename Emit>
    void Run(FillMode mode, int32_t rowTop, int32_t rowBottom, Emit&& emit)
    {
        rowTop = std::max(rowTop, m_top);
        rowBottom = std::min(rowBottom, m_bottom);
        if (rowTop >= rowBottom) return;
        m_active.clear();
        size_t next = 0;
        for (int32_t y = rowTop; y < rowBottom;) {
            // Edges that ended leave, keeping the order of the others; new ones go last.
            size_t keep = 0;
            for (size_t i = 0; i < m_active.size(); ++i)
                if (edges[m_active[i].edge].yBottom > y) m_active[keep++] = m_active[i];
            m_active.resize(keep);
            while (next < edges.size() && edges[next].yTop <= y) {
                if (edges[next].yBottom > y) m_active.push_back(Start(next, y));
                ++next;
            }
            xs.clear();
            int32_t until = y + 1;
            if constexpr (kBands) {
                // The spans stay as they are until an edge starts or ends, as long as no
                // edge leans.
                bool upright = true;
                int32_t change = next < edges.size() ? edges[next].yTop : rowBottom;
                for (const Active& a : m_active) {
                    const Edge& e = edges[a.edge];
                    upright = upright && e.dx == 0;
                    change = std::min(change, e.yBottom);
                }
                if (upright) until = std::min(change, rowBottom);
            }
            for (Active& a : m_active) {
                const Edge& e = edges[a.edge];
                if (e.wide) a.x = CrossingX(e, y);
                xs.push_back({static_cast<int32_t>(a.x), e.dir});
            }
            if (xs.size() >= 2) {
                SortCrossings();
                if (mode == FillMode::Alternate) {
                    for (size_t i = 0; i + 1 < xs.size(); i += 2)
                        if (xs[i].x < xs[i + 1].x) emit(y, until, xs[i].x, xs[i + 1].x);
                } else {
                    int32_t wind = 0;
                    int32_t start = 0;
                    for (const Crossing& c : xs) {
                        const int32_t before = wind;
                        wind += c.dir;
                        if (before == 0 && wind != 0) start = c.x;
                        else if (before != 0 && wind == 0 && start < c.x) emit(y, until, start, c.x);
                    }
                }
            }
            // A jump over several rows happens only while every edge is vertical, so only
            // a single row's step moves anything.
            if (until == y + 1) {
                for (Active& a : m_active) {
                    a.x += a.stepX;
                    a.rest -= a.stepRest;
                    if (a.rest < 0) {
                        a.rest += edges[a.edge].dy;
                        ++a.x;
                    }
                }
            }
            y = until;
        }
    }

    static int32_t CrossingX(const Edge& e, int32_t y)
    {
        // ceil(x0 + (y - y0) * dx / dy), dy > 0; division truncates toward zero, so only a
        // positive quotient with a remainder rounds up. Exact in 64 bits while coordinates
        // stay within +-2^30; wider edges take 128 bits and pin the result.
        if (!e.wide) {
            const int64_t num = (static_cast<int64_t>(y) - e.y0) * e.dx;
            int64_t q = num / e.dy;
            if (num % e.dy != 0 && num > 0) ++q;
            return static_cast<int32_t>(e.x0 + q);
        }
        const __int128 num = static_cast<__int128>(static_cast<int64_t>(y) - e.y0) * e.dx;
        __int128 q = num / e.dy;
        if (num % e.dy != 0 && num > 0) ++q;
        const __int128 x = e.x0 + q;
        return static_cast<int32_t>(x < INT32_MIN ? INT32_MIN : x > INT32_MAX ? INT32_MAX : x);
    }
    void SortCrossings();

    int32_t m_top = 0;
    int32_t m_bottom = 0;
};

// Builds a region from row spans delivered top to bottom (spans of a row left to right,
// not overlapping): merges equal consecutive rows into bands. Finish leaves the builder
// empty, ready for another region.
class RegionBuilder {
public:
    void AddSpan(int32_t y, int32_t x0, int32_t x1);
    // A span of the band of rows [top, bottom); bands come top to bottom.
    void AddBandSpan(int32_t top, int32_t bottom, int32_t x0, int32_t x1);
    std::vector<Rect> Finish();

private:
    void FlushBand();
    std::vector<Rect> m_rects;
    // The spans of the band being gathered, as AppendBand takes them: kept from band to
    // band so that a tall region does not allocate once per row.
    std::vector<std::pair<int32_t, int32_t>> m_band;
    int32_t m_bandTop = 0;
    int32_t m_bandBottom = 0;
    bool m_haveBand = false;
    size_t m_lastBandStart = 0;  // index in m_rects of the last band
    size_t m_lastBandCount = 0;
};

// Appends a band [top, bottom) with the given x spans (sorted, disjoint, non-touching not
// required) to rects, merging it into the previous band when equal and adjacent.
void AppendBand(std::vector<Rect>& rects, size_t& lastBandStart, size_t& lastBandCount,
                int32_t top, int32_t bottom, std::span<const std::pair<int32_t, int32_t>> spans);

}  // namespace plat::detail
