// The span rasteriser's algorithms, written once and instantiated per pixel policy
// (raster/pixel_formats.h): polygon set-up and edge walks, span clipping, and the line
// stepper. The per-row work is a few integer operations and one span-writer call; the
// span writer is chosen once per polygon. Fill rule: raster/span_raster.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "framework/fixed.h"
#include "raster/pixel_formats.h"
#include "raster/raster_counters.h"
#include "raster/raster_target.h"

namespace raster_detail {

// Wrapping 32-bit arithmetic: 16.16 accumulators may step past the range on polygons
// outside the coordinate limits, which must not be undefined behaviour.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The low 16 bits as a signed value: only those take part in the edge arithmetic.
inline int32_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// Whole units times 65536, wrapping.
inline Fixed ToFixed(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

constexpr Fixed kHalf = 0x8000;

// ---- Span writers ----------------------------------------------------------------------------
// A writer is made once per polygon (or lone span) from the target and the fill words and
// then Write(x, y, n) puts n >= 1 pixels from column x of row y, already clipped. It keeps
// in its own fields what the row loop reads on every span: the pixel stores go through
// 32-bit words, which may alias any 32-bit field of the target or a global, so read from
// there every value would be loaded again after each span. The pixel count reaches
// gRasterSpanPixels when the writer goes, and the span log is looked up once.

template <class P, bool kStippled>
class TunedSpans {
public:
    TunedSpans(const RasterTarget& t, const RasterFillWords& fill)
        : rows_(t.rows), rowCount_(t.rowCount), rowBytes_(t.rowBytes), originX_(t.originX), originY_(t.originY),
          log_(gRasterSpanLog), fill_(fill)
    {
    }
    ~TunedSpans() { gRasterSpanPixels += pixels_; }
    TunedSpans(const TunedSpans&) = delete;
    TunedSpans& operator=(const TunedSpans&) = delete;

    void Write(int32_t x, int32_t y, int32_t n)
    {
        pixels_ += n;
        const int32_t r = originY_ + y;
        if (log_ != nullptr)
            NoteSpanIn(*log_, r, originX_ + x, n);
        const SpanDestination d = P::Locate(rows_[r], r, rowBytes_, originX_ + x);
        // Rows lie a page or more apart, beyond what the processor's own prefetch follows;
        // most spans of a polygon are short and the next rows' spans start near this one.
        if (r + kRowsAhead < rowCount_)
            __builtin_prefetch(rows_[r + kRowsAhead] + (d.address - d.rowAddress), 1, 3);
        if constexpr (kStippled)
            P::Stipple(d, y & 1, n, fill_.fill);
        else
            P::Solid(d, y & 1, n, fill_.fill);
    }

private:
    static constexpr int32_t kRowsAhead = 2;
    uint8_t* const* rows_;
    int32_t rowCount_;
    int32_t rowBytes_;
    int32_t originX_;
    int32_t originY_;
    V_SpanLog* log_;
    int64_t pixels_ = 0;
    RasterFillWords fill_;  // a copy: the span stores may alias the caller's words
};

// The reference: one pixel at a time through the format's plain addressing, the stipple
// decided per pixel from its column and row; everything read from the target and the
// globals at each span, as plainly as it can be written.
template <class P, bool kStippled>
class ReferenceSpans {
public:
    ReferenceSpans(const RasterTarget& t, const RasterFillWords& fill) : t_(t), fill_(fill.fill) {}

    void Write(int32_t x, int32_t y, int32_t n) const
    {
        gRasterSpanPixels += n;
        NoteSpan(t_.originY + y, t_.originX + x, n);
        uint8_t* row = t_.rows[t_.originY + y];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t c = t_.originX + x + k;
            if (kStippled && ((c + y + P::kPhase) & 1) != 0)
                continue;
            P::ReferencePixel(row, t_.rowBytes, c, y & 1, fill_);
        }
    }

private:
    const RasterTarget& t_;
    const uint32_t* fill_;
};

// ---- Lines -----------------------------------------------------------------------------------

// Sets the pixels of a line with 16.16 ends (see the fill rule). Unclipped: the caller keeps
// the line inside the target.
template <class P>
void LineFixed(const RasterTarget& t, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
               const RasterLineWords& words)
{
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const Fixed dx = WrapSub(x1, x0);
    const Fixed dy = WrapSub(y1, y0);
    int32_t which = 0;  // La for the first pixel, Lb for the second, ...
    auto put = [&](int32_t column, int32_t row) {
        P::LinePixel(t.rows[t.originY + row], t.rowBytes, t.originX + column, words, which);
        which ^= 1;
    };
    if (std::llabs(static_cast<int64_t>(dx)) < static_cast<int64_t>(dy)) {
        // Steep: one pixel per row, x at each row's middle.
        const int32_t first = FixedRound(y0);
        const int32_t count = FixedRound(y1) - first;
        if (count <= 0)
            return;
        const Fixed slope = gFixedDiv(dx, dy);
        Fixed x = WrapAdd(x0, gFixedMul(WrapSub(WrapAdd(ToFixed(first), kHalf), y0), slope));
        for (int32_t k = 0; k < count; ++k) {
            put(FixedFloor(x), first + k);
            x = WrapAdd(x, slope);
        }
    } else if (dx >= 0) {
        // Shallow to the right: one pixel per column, y at each column's middle.
        const int32_t first = FixedRound(x0);
        const int32_t count = FixedRound(x1) - first;
        if (count <= 0)
            return;
        const Fixed slope = gFixedDiv(dy, dx);
        Fixed y = WrapAdd(y0, gFixedMul(WrapSub(WrapAdd(ToFixed(first), kHalf), x0), slope));
        for (int32_t k = 0; k < count; ++k) {
            put(first + k, FixedFloor(y));
            y = WrapAdd(y, slope);
        }
    } else {
        // Shallow to the left: from the column left of the rounded start down to the
        // rounded end; the slope is not positive, so y grows as it is subtracted.
        const int32_t first = FixedRound(x0);
        const int32_t count = first - FixedRound(x1);
        if (count <= 0)
            return;
        const Fixed slope = gFixedDiv(dy, dx);
        Fixed y = WrapAdd(y0, gFixedMul(WrapSub(WrapSub(ToFixed(first), kHalf), x0), slope));
        for (int32_t k = 1; k <= count; ++k) {
            put(first - k, FixedFloor(y));
            y = WrapSub(y, slope);
        }
    }
}

// ---- Polygons --------------------------------------------------------------------------------

struct Edge {
    Fixed x = 0;       // the edge's x at the middle of the next row (+ 1/2 in regions)
    Fixed slope = 0;   // x step per row
    int32_t rows = 0;  // rows left
};

// Integer-point edge: x at the middle of its first row, from the low 16 bits.
inline Edge IntegerEdge(const Point2& a, const Point2& b)
{
    Edge e;
    e.rows = b.y - a.y;
    if (e.rows != 0)
        e.slope = gFixedDiv(ToFixed(Low16(WrapSub(b.x, a.x))), ToFixed(Low16(WrapSub(b.y, a.y))));
    e.x = WrapAdd(ToFixed(Low16(a.x)), e.slope >> 1);
    return e;
}

// Walks the two chains of a clockwise polygon down from its top and hands each row's span
// to `row(y, left edge, right edge)`, which answers false to stop. The chain from the top
// backwards through the list is the left side; L and R are the chain starts after the flat
// top, y the first row. `yOf(i)` gives vertex i's row and `setUp(a, b)` an edge.
template <class YOf, class SetUp, class Row>
void WalkChains(int32_t n, YOf yOf, SetUp setUp, Row row, int32_t L, int32_t R, int32_t y)
{
    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    int32_t lEnd = prev(L);
    int32_t rEnd = next(R);
    Edge left = setUp(L, lEnd);
    Edge right = setUp(R, rEnd);
    // Every segment moves at least one chain end towards the other, so n + 2 segments
    // are more than any polygon needs; the bound only guards against our own mistakes.
    for (int32_t segment = 0; segment < n + 2; ++segment) {
        const bool last = lEnd == rEnd;
        const int32_t k = std::min(left.rows, right.rows);
        left.rows -= k;
        right.rows -= k;
        for (int32_t i = 0; i < k; ++i) {
            if (!row(y, left, right))
                return;
            ++y;
            left.x = WrapAdd(left.x, left.slope);
            right.x = WrapAdd(right.x, right.slope);
        }
        if (left.rows == 0) {
            const int32_t start = lEnd;
            lEnd = prev(lEnd);
            while (yOf(lEnd) < yOf(start) && !last && lEnd != rEnd) lEnd = prev(lEnd);
            left = setUp(start, lEnd);
        }
        if (right.rows == 0 && lEnd != rEnd) {
            const int32_t start = rEnd;
            rEnd = next(rEnd);
            while (yOf(rEnd) < yOf(start) && !last && lEnd != rEnd) rEnd = next(rEnd);
            right = setUp(start, rEnd);
        }
        if (last)
            return;
    }
}

// Skips a flat top: moves L backwards and R forwards over vertices on the top vertex's
// row. False when every vertex lies on one row.
template <class YOf>
bool SkipFlatTop(int32_t n, int32_t top, YOf yOf, int32_t& L, int32_t& R)
{
    L = top;
    for (int32_t moves = 0;;) {
        const int32_t p = L == 0 ? n - 1 : L - 1;
        if (yOf(p) != yOf(L))
            break;
        L = p;
        if (++moves >= n)
            return false;
    }
    R = top;
    for (int32_t moves = 0;;) {
        const int32_t q = R == n - 1 ? 0 : R + 1;
        if (yOf(q) != yOf(R))
            break;
        R = q;
        if (++moves >= n)
            return false;
    }
    return true;
}

// Fills a polygon of integer points (n >= 3) clipped to the target's rectangle; answers 1
// when it was drawn (the outline then follows), 0 when the bounding test or a flat polygon
// stopped it. `W` is the span writer.
template <class W>
int32_t FillIntegerPolygon(const RasterTarget& t, const Point2* p, int32_t n,
                           const RasterFillWords& fill)
{
    const RasterClipRect& c = t.clip;
    int32_t top = 0;
    int32_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        maxY = std::max(maxY, p[i].y);
        if (p[i].y < minY) {
            minY = p[i].y;
            top = i;
        }
    }
    // Asymmetric on purpose: a polygon ending at the left border is rejected, one starting
    // at the right border passes and writes no span.
    if (maxX <= c.left || minX > c.right || maxY <= c.top || minY > c.bottom)
        return 0;
    auto yOf = [p](int32_t i) { return p[i].y; };
    int32_t L = 0, R = 0;
    if (!SkipFlatTop(n, top, yOf, L, R))
        return 0;
    const int32_t firstRow = p[top].y;
    if (firstRow >= c.bottom)
        return 1;
    auto setUp = [p](int32_t a, int32_t b) { return IntegerEdge(p[a], p[b]); };
    W writer(t, fill);
    const RasterClipRect clip = c;
    auto row = [&](int32_t y, const Edge& left, const Edge& right) {
        if (y >= clip.top) {
            const int32_t start = std::max(FixedRound(left.x), clip.left);
            const int32_t end = std::min(FixedRound(right.x), clip.right);
            if (end > start)
                writer.Write(start, y, end - start);
        }
        return y + 1 < clip.bottom;
    };
    WalkChains(n, yOf, setUp, row, L, R, firstRow);
    return 1;
}

}  // namespace raster_detail
