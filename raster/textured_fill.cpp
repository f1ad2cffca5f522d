// The textured-polygon rasteriser's set-up, affine scan and gradient rule.
#include "raster/textured_fill.h"

#include <algorithm>

#include "framework/offscreen.h"
#include "framework/raster_hooks.h"
#include "raster/raster_counters.h"
#include "scene/shade_tables.h"

// Prepares a polygon fill and scans the polygon row by row with texture coordinates that change
// linearly along each span. SetupTexturedFill must succeed first: it flips the pairs in place,
// reads the raster target's globals and picks shade tables and a span routine into a
// TexturedFillState. FillTexturedPolygonAffine then walks a left and a right edge down from the
// top vertex, asks ComputeSpanGradients for the u and v steps of each stretch between vertices,
// and hands each visible span to the routine. The pixel layout and the pixel position within a
// byte travel through globals, so fills cannot overlap.
int32_t gTexturePixelLayout = 0;

namespace {

constexpr Fixed kHalf = 0x8000;

// Wrapping arithmetic: 16.16 accumulators may step past the range on polygons near the
// coordinate limits, which must not be undefined behaviour.
inline Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// The integer product k x a, wrapping.
inline Fixed Times(Fixed a, int32_t k) { return static_cast<Fixed>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k)); }
// a << s for s >= 0, a >> -s (arithmetic) for s < 0.
inline Fixed Shift(Fixed a, int32_t s)
{
    // The count is capped at 31 because shifting a 32-bit value by 32 or more is undefined.
    if (s >= 0)
        return static_cast<Fixed>(static_cast<uint32_t>(a) << std::min(s, 31));
    return a >> std::min(-s, 31);
}
inline Fixed Unshift(Fixed a, int32_t s) { return Shift(a, -s); }

// Whether a 16.16 quotient a / w fits in 32 bits (w != 0): exactly where gFixedDiv does
// not overflow.
inline bool QuotientFits(Fixed a, Fixed w)
{
    // The product is formed in 64 bits and the range is symmetric, so INT32_MIN counts as not
    // fitting. For example 16384.0 / 0.5 is 32768.0, one step past the range.
    const int64_t q = (int64_t{a} * 65536) / w;
    return q >= -int64_t{0x7FFFFFFF} && q <= 0x7FFFFFFF;
}
inline bool Fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A gradient of the shared-vertex rule: gFixedDiv where it fits, saturated where not.
Fixed SaturatedDiv(Fixed a, Fixed w)
{
    // A zero width goes straight to gFixedDiv for its division-by-zero result, since QuotientFits
    // would itself divide by zero.
    if (w == 0 || QuotientFits(a, w))
        return gFixedDiv(a, w);
    return ((a < 0) != (w < 0)) ? -0x7FFFFFFF : 0x7FFFFFFF;
}

// One axis of the general rule: normalise the differences to bit 30, then lower the shift
// until both gradients and their difference fit.
void AxisGradient(Fixed a0, Fixed a1, Fixed w0, Fixed w1, int32_t k, Fixed& g, Fixed& inc, int32_t& shift)
{
    // The gradients come back scaled by 2^shift, which keeps fraction bits that a 16.16 quotient
    // would lose over many rows; the scan undoes the shift row by row. With a0 = a1 = 1.0, widths
    // 2.0 and 4.0 and k = 2, the shift is 14, g is 0x20000000 and inc is -0x08000000; g shifted
    // back by 14 is 0x8000, or 0.5 texel per pixel.
    const uint32_t m = MaxAbs(a1, a0);
    int32_t s = m == 0 ? 0 : 31 - BitLength(m);
    // The loop ends because each pass halves the differences: once they are down to 0 or -1, the
    // quotients are at most 65536 in size and everything fits. The shift may go below zero on the
    // way, and Shift and Unshift take both signs.
    for (;; --s) {
        const Fixed s0 = Shift(a0, s), s1 = Shift(a1, s);
        if ((w0 != 0 && !QuotientFits(s0, w0)) || (w1 != 0 && !QuotientFits(s1, w1))) {
            continue;
        }
        // An end of zero width has no gradient of its own and counts as 0.
        const Fixed g0 = w0 == 0 ? 0 : gFixedDiv(s0, w0);
        const Fixed g1 = w1 == 0 ? 0 : gFixedDiv(s1, w1);
        // Two gradients of opposite sign can each fit while their difference needs 33 bits, so
        // this is a separate test.
        if (!Fits(int64_t{g1} - g0))
            continue;
        g = g0;
        inc = k != 0 ? static_cast<Fixed>((int64_t{g1} - g0) / k) : 0;
        shift = s;
        return;
    }
}

// One polygon side during the scan: x, u and v at the current row's centre, their steps per row,
// and the rows still to draw. All three positions carry an extra half, so x >> 16 is a rounded
// column; the half cancels when one edge is subtracted from the other.
struct Edge {
    Fixed x = 0, slope = 0;
    Fixed u = 0, du = 0;
    Fixed v = 0, dv = 0;
    int32_t rows = 0;
};

Edge SetUpEdge(const Point2& a, const Point2& b, const TexturePair& pa, const TexturePair& pb)
{
    Edge e;
    // Zero when both ends fall on the same row. The quotients below may then be meaningless, but
    // the scan draws no row from such an edge.
    e.rows = RowOf(b.y) - RowOf(a.y);
    const Fixed d = Sub(b.y, a.y);
    e.slope = gFixedDiv(Sub(b.x, a.x), d);
    e.du = gFixedDiv(Sub(pb.u, pa.u), d);
    e.dv = gFixedDiv(Sub(pb.v, pa.v), d);
    // From A down to the centre of its first row; the added half makes every later
    // integer part a rounded value.
    const Fixed p = Sub(Add(static_cast<Fixed>(static_cast<uint32_t>(RowOf(a.y)) << 16), kHalf), a.y);
    // Example: from (2.0, 1.0) to (6.0, 3.0) with a first row of 1, the slope is 2.0 and p is 0.5,
    // so x starts at 2.0 + 1.0 + 0.5 = 3.5 and the first column is 3.
    e.x = Add(Add(a.x, gFixedMul(e.slope, p)), kHalf);
    e.u = Add(Add(pa.u, gFixedMul(e.du, p)), kHalf);
    e.v = Add(Add(pa.v, gFixedMul(e.dv, p)), kHalf);
    return e;
}

const void* TableOf(const V_ShadeRecord* record, int32_t word) { return record->Table(word); }

}  // namespace

uint32_t MaxAbs(int32_t a, int32_t b)
{
    // Negating in unsigned arithmetic gives INT32_MIN its true magnitude, 0x80000000, where a
    // signed negation would overflow.
    auto mag = [](int32_t x) { return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x); };
    return std::max(mag(a), mag(b));
}

// The comparison is exact, so a difference of one unit in z sends the polygon to the perspective
// path. Fewer than two vertices count as constant.
int32_t HasConstantDepth(const Point3* vertices, int32_t count)
{
    for (int32_t i = 1; i < count; ++i)
        if (vertices[i].z != vertices[0].z)
            return 0;
    return 1;
}

// The inputs describe both edges at the first of k rows, so the caller must ask before it advances
// either edge. Widths and differences at the far end are extrapolated as start + k times the step.
// With `shared` a single constant gradient is returned; otherwise g holds a start value, an
// increment per row and a shift for each axis.
SpanGradients ComputeSpanGradients(int32_t k, Fixed leftX, Fixed leftSlope, Fixed rightX, Fixed rightSlope, Fixed leftU,
                                   Fixed leftDu, Fixed rightU, Fixed rightDu, Fixed leftV, Fixed leftDv, Fixed rightV,
                                   Fixed rightDv, bool shared)
{
    SpanGradients g;
    Fixed w0 = Sub(rightX, leftX);
    Fixed w1 = Add(w0, Times(Sub(rightSlope, leftSlope), k));
    const Fixed ddu = Sub(rightDu, leftDu), ddv = Sub(rightDv, leftDv);
    if (shared) {
        // The edges meet at one end: the gradient of the wide end holds for every row.
        if (MaxAbs(w0, 0) < MaxAbs(w1, 0)) {
            g.gu = SaturatedDiv(Add(Sub(rightU, leftU), Times(ddu, k)), w1);
            g.gv = SaturatedDiv(Add(Sub(rightV, leftV), Times(ddv, k)), w1);
        } else {
            g.gu = SaturatedDiv(Sub(rightU, leftU), w0);
            g.gv = SaturatedDiv(Sub(rightV, leftV), w0);
        }
        return g;
    }
    Fixed a0 = Sub(rightU, leftU), b0 = Sub(rightV, leftV), a1 = 0, b1 = 0;
    // With few rows, or widths within a factor of two of each other, the gradients at the two ends
    // are used directly.
    if (k < 4 || std::max(w0, w1) < 2 * int64_t{std::min(w0, w1)}) {
        a1 = Add(a0, Times(ddu, k));
        b1 = Add(b0, Times(ddv, k));
    } else {
        // Widths that differ by 2 or more bend the gradient most at the narrow end: the
        // middle row stands in for it.
        const int32_t h = k >> 1;
        if (w1 < w0) {
            a1 = Add(a0, Times(ddu, h));
            b1 = Add(b0, Times(ddv, h));
            w1 = Add(w0, Times(Sub(rightSlope, leftSlope), h));
        } else {
            // The far end must be computed from a0 before a0 itself is moved to the middle row.
            a1 = Add(a0, Times(ddu, k));
            b1 = Add(b0, Times(ddv, k));
            a0 = Add(a0, Times(ddu, h));
            b0 = Add(b0, Times(ddv, h));
            w0 = Add(w0, Times(Sub(rightSlope, leftSlope), h));
        }
    }
    // The increment is spread over all k rows even when one of the two gradients was taken at the
    // middle row.
    AxisGradient(a0, a1, w0, w1, k, g.gu, g.iu, g.su);
    AxisGradient(b0, b1, w0, w1, k, g.gv, g.iv, g.sv);
    return g;
}

// A false return means nothing may be drawn, yet the pairs may already be flipped, so they must be
// scratch and a second call on the same pairs would flip them back. The state keeps a pointer to
// `params` and the image's row table, so both must outlive the fill.
bool SetupTexturedFill(const TextureDrawParams& params, V_Offscreen* destination, TexturePair* pairs, int32_t count,
                       TexturedFillState& state)
{
    state = TexturedFillState{};
    if (destination == nullptr || params.image == nullptr || params.colourTables == nullptr)
        return false;
    state.params = &params;
    state.destination = destination;
    // Added to a polygon coordinate, the negated origin gives the destination's column or row.
    state.originX = -destination->OriginX();
    state.originY = -destination->OriginY();
    plat::Rect bounds{};
    params.image->GetBounds(bounds);
    const int32_t w = bounds.right, h = bounds.bottom;
    // A missing or empty image draws nothing; past 32767 texels the 16-bit integer parts
    // of u and v could not reach every column.
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF)
        return false;
    state.rowTable = params.image->GetRowTable();
    if (state.rowTable == nullptr)
        return false;
    state.width = w;
    state.height = h;
    state.uMask = w - 1;
    state.vMask = h - 1;
    // Mirrors about the texel range: in an image 64 wide, u = 10.0 becomes 63.0 - 10.0 = 53.0.
    if (params.flipU != 0)
        for (int32_t i = 0; i < count; ++i)
            pairs[i].u = Sub(static_cast<Fixed>(static_cast<uint32_t>(w - 1) << 16), pairs[i].u);
    if (params.flipV != 0)
        for (int32_t i = 0; i < count; ++i)
            pairs[i].v = Sub(static_cast<Fixed>(static_cast<uint32_t>(h - 1) << 16), pairs[i].v);
    state.colourTables = params.colourTables;

    // The destination's rows come from the raster destination values.
    if (gRasterTarget != destination)
        (void)destination->SetRasterTarget();
    RasterFormat format{};
    // The target is compared again because SetRasterTarget may not have taken effect; the globals
    // would then describe another destination's rows.
    if (gRasterTarget != destination || gRasterPixelAccess == 0 || gRasterRowTable == nullptr ||
        !RasterFormatFor(gRasterPlanes, gRasterBitsPerPixel, format))
        return false;
    const V_ShadeRecord* c = params.colourTables;
    switch (format) {
    case RasterFormat::Planar4:
        state.layout = kLayoutPlanar;
        state.format = kSpanPlanar;
        // The first index of rowTables is the row's parity, the second selects table A or B.
        // Planar output uses one table for both on a given row.
        state.rowTables[0][0] = state.rowTables[0][1] = TableOf(c, kShadeWordPlanarAB);
        state.rowTables[1][0] = state.rowTables[1][1] = TableOf(c, kShadeWordPlanarCD);
        break;
    case RasterFormat::Packed4:
    case RasterFormat::Bits8: {
        const bool packed = format == RasterFormat::Packed4;
        state.layout = packed ? kLayoutPacked4 : kLayout8;
        state.format = packed ? kSpanPacked4 : kSpan8;
        const int32_t base = packed ? kShadeWord4Bit : kShadeWord8Bit;
        state.rowTables[0][0] = TableOf(c, base);
        state.rowTables[0][1] = TableOf(c, base + 1);
        state.rowTables[1][0] = TableOf(c, base + 2);
        state.rowTables[1][1] = TableOf(c, base + 3);
        break;
    }
    case RasterFormat::Bits16:
    case RasterFormat::Bits24:
    case RasterFormat::Bits32: {
        const int32_t word = format == RasterFormat::Bits16   ? kShadeWord16Bit
                             : format == RasterFormat::Bits24 ? kShadeWord24Bit
                                                              : kShadeWord32Bit;
        state.layout = format == RasterFormat::Bits16 ? kLayout16 : format == RasterFormat::Bits24 ? kLayout24 : kLayout32;
        // Relies on the layout constants of these three depths lying exactly 2 above their span
        // formats.
        state.format = state.layout - 2;
        // Table B is never read at these depths.
        state.rowTables[0][0] = state.rowTables[1][0] = TableOf(c, word);
        break;
    }
    }
    if (state.rowTables[0][0] == nullptr || state.rowTables[1][0] == nullptr)
        return false;
    state.destinationRows = gRasterRowTable;
    state.destinationRowCount = gRasterHeight;
    state.destinationWidth = gRasterWidth;
    state.planeStride = gRasterRowBytes;

    int32_t flags = 0;
    if (params.mirrorV != 0)
        flags |= kSpanMirrorV;
    if (params.mirrorU != 0)
        flags |= kSpanMirrorU;
    if (params.transparent != 0)
        flags |= kSpanTransparent;
    // The masks equal a wrap at the image edge only when both sides are powers of two: 64 & 63 is
    // 0, but 48 & 47 is 32.
    if ((w & (w - 1)) == 0 && (h & (h - 1)) == 0)
        flags |= kSpanPowerOfTwo;
    // The table holds one block of kSpanFormatCount routines for each flag combination, so a new
    // flag or format must keep this order.
    state.spanRoutine = gTextureSpanTable[static_cast<size_t>(flags * kSpanFormatCount + state.format)];
    return true;
}

// `x` must already be clipped to zero or more. Layouts with several pixels per byte also leave the
// position within the byte in a global that must be set before each span: column 5 is byte 2,
// pixel 1 in packed form, and column 13 is byte 1, pixel 5 in planar form.
void AimTextureSpan(TextureSpan& span, int32_t layout, uint8_t* row, int32_t x)
{
    switch (layout) {
    case kLayoutPacked4:
        span.destination = row + (x >> 1);
        gSpanPixelInByte = x & 1;
        break;
    case kLayout8: span.destination = row + x; break;
    case kLayout16: span.destination = row + 2 * x; break;
    case kLayout24: span.destination = row + 3 * x; break;
    case kLayout32: span.destination = row + 4 * x; break;
    default:
        span.destination = row + (x >> 3);
        span.planarDestination = span.destination;
        gSpanPixelInByte = x & 7;
        break;
    }
}

// Returns 0 when there are too few vertices, no routine, or all vertices on one row; otherwise 1,
// even if clipping hid every span. Walking backwards from the top must follow the left side,
// because rows whose right edge is not beyond the left draw nothing.
int32_t FillTexturedPolygonAffine(const TexturedFillState& S, const TexturePair* T, const Point2* P, int32_t n)
{
    if (n < 3 || S.spanRoutine == nullptr)
        return 0;
    gTexturePixelLayout = S.layout;
    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    int32_t top = 0;
    for (int32_t i = 1; i < n; ++i)
        if (P[i].y < P[top].y)
            top = i;
    // Step over a flat top: the left cursor backwards, the right forwards.
    int32_t L = top;
    // Taking n steps means the whole ring lies on one row, so the search would never end.
    for (int32_t steps = 0; RowOf(P[L].y) == RowOf(P[prev(L)].y); L = prev(L))
        if (++steps >= n)
            return 0;
    int32_t Q = top;
    for (int32_t steps = 0; RowOf(P[Q].y) == RowOf(P[next(Q)].y); Q = next(Q))
        if (++steps >= n)
            return 0;
    Edge left = SetUpEdge(P[L], P[prev(L)], T[L], T[prev(L)]);
    int32_t Y = RowOf(P[L].y);
    // From here on L and Q name the lower ends of the current edges, not their starts.
    L = prev(L);
    Edge right = SetUpEdge(P[Q], P[next(Q)], T[Q], T[next(Q)]);
    Q = next(Q);

    TextureSpan span;
    span.uMask = S.uMask;
    span.width = S.width;
    span.vMask = S.vMask;
    span.height = S.height;
    span.rowTable = S.rowTable;
    span.planeStride = S.planeStride;

    // Each segment ends at least one edge, so 2 n + 2 segments are more than any polygon
    // needs; the bound only guards against our own mistakes.
    for (int32_t segment = 0; segment < 2 * n + 2; ++segment) {
        // Both edges now run to the same vertex, so this is the final segment.
        const bool last = L == Q;
        // The segment lasts until the shorter edge ends. The clamp covers an edge whose lower end
        // lies above its start, which can happen when the cursors meet.
        const int32_t k = std::max(0, std::min(left.rows, right.rows));
        left.rows -= k;
        right.rows -= k;
        // The edges share a vertex at the bottom (last) or at the top, where the vertex after L is
        // also the one before Q. Either way the segment is a triangle with one constant gradient.
        const bool shared = last || next(L) == prev(Q);
        const SpanGradients g = ComputeSpanGradients(k, left.x, left.slope, right.x, right.slope, left.u, left.du,
                                                     right.u, right.du, left.v, left.dv, right.v, right.dv, shared);
        // Spans start from the left edge's u and v, so the right edge's pair can jump the whole
        // segment at once, after the gradients have read its start values.
        right.u = Add(right.u, Times(right.du, k));
        right.v = Add(right.v, Times(right.dv, k));
        Fixed accU = 0, accV = 0;
        for (int32_t r = 0; r < k; ++r, ++Y) {
            // The right column is excluded, so polygons sharing an edge neither overlap nor leave
            // a gap: 3.5 to 7.25 covers columns 3 to 6.
            const int32_t xl = left.x >> 16, xr = right.x >> 16;
            const int32_t row = Y + S.originY;
            int32_t x = xl + S.originX;
            const int32_t end = std::min(xr + S.originX, S.destinationWidth);
            if (xr > xl && row >= 0 && row < S.destinationRowCount && end > std::max(x, 0)) {
                const Fixed du = Unshift(Add(accU, g.gu), g.su);
                const Fixed dv = Unshift(Add(accV, g.gv), g.sv);
                span.u = left.u;
                span.v = left.v;
                // Columns left of the section are skipped as if drawn.
                if (x < 0) {
                    span.u = Add(span.u, Times(du, -x));
                    span.v = Add(span.v, Times(dv, -x));
                    x = 0;
                }
                span.count = end - x;
                span.du = du;
                span.dv = dv;
                // Parity follows the polygon's own row, before the origin is added, and is 0 or 1
                // for negative rows too.
                const int32_t parity = Y & 1;
                span.tableA = S.rowTables[parity][0];
                span.tableB = S.rowTables[parity][1];
                AimTextureSpan(span, S.layout, S.destinationRows[row], x);
                gRasterSpanPixels += span.count;
                NoteSpan(row, x, span.count);
                S.spanRoutine(&span);
            }
            // The edges and accumulators also step on rows that were clipped away, so later rows
            // keep their correct positions.
            left.u = Add(left.u, left.du);
            left.v = Add(left.v, left.dv);
            left.x = Add(left.x, left.slope);
            right.x = Add(right.x, right.slope);
            accU = Add(accU, g.iu);
            accV = Add(accV, g.iv);
        }
        if (last)
            break;
        if (left.rows <= 0) {
            const int32_t start = L;
            L = prev(L);
            // Vertices that go back up are skipped, and the walk stops at Q so the cursors cannot
            // pass each other. The new edge still begins at the old lower end.
            while (RowOf(P[L].y) < RowOf(P[start].y) && L != Q)
                L = prev(L);
            left = SetUpEdge(P[start], P[L], T[start], T[L]);
        }
        // When L has just reached Q, the right edge already ends at the meeting vertex and must
        // stay. With a flat bottom the left edge then has no rows, so the next segment is the last
        // and draws nothing.
        if (right.rows <= 0 && L != Q) {
            const int32_t start = Q;
            Q = next(Q);
            while (RowOf(P[Q].y) < RowOf(P[start].y) && L != Q)
                Q = next(Q);
            right = SetUpEdge(P[start], P[Q], T[start], T[Q]);
        }
    }
    return 1;
}
