// Regions as sorted bands of rectangles, and the scan converter that polygon regions and
// polygon fills share. Invariant of m_rects: rectangles sorted by top then left; those of
// one band share top and bottom, do not overlap or touch; no two vertically adjacent bands
// have equal spans (they are merged); no empty rectangles.
#include "plat/region.h"

#include "region_internal.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace plat {
namespace detail {

void PolygonScanner::Setup(std::span<const Point> points, int32_t offX, int32_t offY)
{
    edges.clear();
    m_top = INT32_MAX;
    m_bottom = INT32_MIN;
    const size_t n = points.size();
    if (n < 3) {
        m_top = m_bottom = 0;
        return;
    }
    constexpr int64_t kNarrow = int64_t{1} << 30;
    auto pin = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (size_t i = 0; i < n; ++i) {
        // 64-bit: the offset may carry points past the 32-bit range.
        int64_t ax = int64_t{points[i].x} + offX, ay = int64_t{points[i].y} + offY;
        int64_t bx = int64_t{points[(i + 1) % n].x} + offX, by = int64_t{points[(i + 1) % n].y} + offY;
        if (ay == by) continue;  // horizontal edges cross no row
        Edge e{};
        e.dir = ay < by ? 1 : -1;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        e.yTop = pin(ay);
        e.yBottom = pin(by);
        e.x0 = ax;
        e.y0 = ay;
        e.dx = bx - ax;
        e.dy = by - ay;
        e.wide = std::max({std::abs(ax), std::abs(ay), std::abs(bx), std::abs(by)}) >= kNarrow;
        if (e.yTop == e.yBottom) continue;
        edges.push_back(e);
        m_top = std::min(m_top, e.yTop);
        m_bottom = std::max(m_bottom, e.yBottom);
    }
    if (edges.empty()) {
        m_top = m_bottom = 0;
        return;
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& l, const Edge& r) { return l.yTop < r.yTop; });
}

void PolygonScanner::SortCrossings()
{
    // Few crossings per row: insertion sort beats std::sort here.
    for (size_t i = 1; i < xs.size(); ++i) {
        Crossing c = xs[i];
        size_t j = i;
        while (j > 0 && xs[j - 1].x > c.x) {
            xs[j] = xs[j - 1];
            --j;
        }
        xs[j] = c;
    }
}

void AppendBand(std::vector<Rect>& rects, size_t& lastBandStart, size_t& lastBandCount,
                int32_t top, int32_t bottom, std::span<const std::pair<int32_t, int32_t>> spans)
{
    if (spans.empty() || top >= bottom) return;
    if (lastBandCount == spans.size() && lastBandCount > 0 &&
        rects[lastBandStart].bottom == top) {
        bool same = true;
        for (size_t i = 0; i < spans.size(); ++i) {
            const Rect& r = rects[lastBandStart + i];
            if (r.left != spans[i].first || r.right != spans[i].second) {
                same = false;
                break;
            }
        }
        if (same) {
            for (size_t i = 0; i < spans.size(); ++i) rects[lastBandStart + i].bottom = bottom;
            return;
        }
    }
    lastBandStart = rects.size();
    lastBandCount = spans.size();
    for (const auto& s : spans) rects.push_back({s.first, top, s.second, bottom});
}

void RegionBuilder::AddSpan(int32_t y, int32_t x0, int32_t x1)
{
    AddBandSpan(y, y + 1, x0, x1);
}

void RegionBuilder::AddBandSpan(int32_t top, int32_t bottom, int32_t x0, int32_t x1)
{
    if (x0 >= x1) return;
    if (m_haveBand && top != m_bandTop) FlushBand();
    if (!m_haveBand) {
        m_haveBand = true;
        m_bandTop = top;
        m_bandBottom = bottom;
    }
    // Spans arrive left to right; join touching ones so bands stay canonical.
    if (!m_band.empty() && m_band.back().second >= x0) {
        m_band.back().second = std::max(m_band.back().second, x1);
        return;
    }
    m_band.emplace_back(x0, x1);
}

void RegionBuilder::FlushBand()
{
    if (!m_haveBand) return;
    AppendBand(m_rects, m_lastBandStart, m_lastBandCount, m_bandTop, m_bandBottom, m_band);
    m_band.clear();
    m_haveBand = false;
}

std::vector<Rect> RegionBuilder::Finish()
{
    FlushBand();
    m_lastBandStart = 0;
    m_lastBandCount = 0;
    std::vector<Rect> out = std::move(m_rects);
    m_rects.clear();
    return out;
}

}  // namespace detail

namespace {

using Span = std::pair<int32_t, int32_t>;

// The rectangles of the band starting at index i: [i, end).
size_t BandEnd(std::span<const Rect> rects, size_t i)
{
    size_t j = i;
    while (j < rects.size() && rects[j].top == rects[i].top) ++j;
    return j;
}

bool Keep(RegionOp op, bool inA, bool inB)
{
    switch (op) {
    case RegionOp::And: return inA && inB;
    case RegionOp::Or: return inA || inB;
    case RegionOp::Xor: return inA != inB;
    case RegionOp::Diff: return inA && !inB;
    case RegionOp::Copy: return inA;
    }
    return false;
}

// Combines two sorted, disjoint span lists by op into out (sorted, disjoint, not touching).
void CombineSpans(std::span<const Rect> a, std::span<const Rect> b, RegionOp op,
                  std::vector<Span>& out)
{
    out.clear();
    size_t ia = 0, ib = 0;
    bool inA = false, inB = false;
    // Walk the edge points of both lists in x order; each toggles its list's state.
    while (true) {
        int32_t xa = INT32_MAX, xb = INT32_MAX;
        if (ia < a.size() * 2) xa = (ia & 1) ? a[ia / 2].right : a[ia / 2].left;
        if (ib < b.size() * 2) xb = (ib & 1) ? b[ib / 2].right : b[ib / 2].left;
        const int32_t x = std::min(xa, xb);
        if (x == INT32_MAX) break;
        const bool before = Keep(op, inA, inB);
        if (xa == x) { inA = !inA; ++ia; }
        if (xb == x) { inB = !inB; ++ib; }
        const bool after = Keep(op, inA, inB);
        if (!before && after) {
            if (!out.empty() && out.back().second == x) out.back().second = INT32_MIN;  // reopen
            else out.emplace_back(x, INT32_MIN);
        } else if (before && !after) {
            out.back().second = x;
        }
    }
}

}  // namespace

Region Region::FromRect(const Rect& r)
{
    Region out;
    if (!r.IsEmpty()) out.m_rects.push_back(r);
    return out;
}

Region Region::FromPolygon(std::span<const Point> points, FillMode mode)
{
    // Scratch kept per thread: regions are built by the thousand while a document loads.
    static thread_local detail::PolygonScanner scanner;
    static thread_local detail::RegionBuilder builder;
    scanner.Setup(points);
    scanner.ScanBands(mode, [&](int32_t top, int32_t bottom, int32_t x0, int32_t x1) {
        builder.AddBandSpan(top, bottom, x0, x1);
    });
    Region out;
    out.m_rects = builder.Finish();
    return out;
}

Region Region::Combine(const Region& a, const Region& b, RegionOp op)
{
    if (op == RegionOp::Copy) return a;
    const std::span<const Rect> ra = a.m_rects, rb = b.m_rects;
    Region out;
    std::vector<Span> spans;
    size_t lastStart = 0, lastCount = 0;
    size_t ia = 0, ib = 0;  // start of the current band in each
    // Sweep y: at each step the band interval [y, yNext) has constant spans in both inputs.
    int32_t y = INT32_MIN;
    if (!ra.empty()) y = ra[0].top;
    if (!rb.empty()) y = ra.empty() ? rb[0].top : std::min(y, rb[0].top);
    if (ra.empty() && rb.empty()) return out;
    while (ia < ra.size() || ib < rb.size()) {
        // Skip bands that end at or before y.
        while (ia < ra.size() && ra[ia].bottom <= y) ia = BandEnd(ra, ia);
        while (ib < rb.size() && rb[ib].bottom <= y) ib = BandEnd(rb, ib);
        if (ia >= ra.size() && ib >= rb.size()) break;
        const bool aLive = ia < ra.size() && ra[ia].top <= y;
        const bool bLive = ib < rb.size() && rb[ib].top <= y;
        int32_t yNext = INT32_MAX;
        if (ia < ra.size()) yNext = std::min(yNext, aLive ? ra[ia].bottom : ra[ia].top);
        if (ib < rb.size()) yNext = std::min(yNext, bLive ? rb[ib].bottom : rb[ib].top);
        if (aLive || bLive) {
            const size_t ea = aLive ? BandEnd(ra, ia) : ia;
            const size_t eb = bLive ? BandEnd(rb, ib) : ib;
            CombineSpans(ra.subspan(ia, ea - ia), rb.subspan(ib, eb - ib), op, spans);
            detail::AppendBand(out.m_rects, lastStart, lastCount, y, yNext, spans);
        }
        y = yNext;
    }
    return out;
}

Region Region::Offsetted(int32_t dx, int32_t dy) const
{
    Region out = *this;
    out.OffsetBy(dx, dy);
    return out;
}

void Region::OffsetBy(int32_t dx, int32_t dy)
{
    for (Rect& r : m_rects) r.OffsetBy(dx, dy);
}

Rect Region::Bounds() const
{
    if (m_rects.empty()) return {};
    Rect b{m_rects.front().left, m_rects.front().top, m_rects.front().right,
           m_rects.back().bottom};
    for (const Rect& r : m_rects) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
    }
    return b;
}

bool Region::Contains(Point p) const
{
    // First rectangle whose band ends below p.y, then walk that band.
    auto it = std::partition_point(m_rects.begin(), m_rects.end(),
                                   [&](const Rect& r) { return r.bottom <= p.y; });
    for (; it != m_rects.end() && it->top <= p.y; ++it) {
        if (p.x < it->left) return false;
        if (p.x < it->right) return true;
    }
    return false;
}

bool Region::IntersectsRect(const Rect& r) const
{
    if (r.IsEmpty()) return false;
    auto it = std::partition_point(m_rects.begin(), m_rects.end(),
                                   [&](const Rect& q) { return q.bottom <= r.top; });
    for (; it != m_rects.end() && it->top < r.bottom; ++it)
        if (it->left < r.right && it->right > r.left) return true;
    return false;
}

}  // namespace plat
