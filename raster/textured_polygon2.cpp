// The second textured-polygon rasteriser: integer points, exact per-row gradients, clipped
// to the destination.
#include "raster/textured_polygon2.h"

#include <algorithm>

#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "raster/clip_region.h"
#include "raster/span_raster.h"
#include "scene/shade_tables.h"

namespace {

// Fills a convex polygon one destination row at a time by walking a left and a right edge down
// from the topmost vertex. The entry checks its input, locks the arrays, picks the colour tables
// and the span routine for the destination's depth, then steps both edges together; each visible
// row becomes one textured span between them. The left edge follows the points backwards and the
// right edge forwards until both end at the same vertex. Coordinates and texels are 16.16 and wrap
// on overflow, hence the sums in unsigned arithmetic.
inline Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline Fixed Times(Fixed a, int32_t k) { return static_cast<Fixed>(static_cast<uint32_t>(a) * static_cast<uint32_t>(k)); }
// A coordinate or a difference of two as 16 bits, in the high half.
inline Fixed High16(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }
// Sign-extends the low half: 40000 becomes -25536.
inline int32_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// One side of the polygon at the centre of the current row. The rows field counts what is left
// before the next vertex; the scan lowers it by a whole segment at once, and Step leaves it alone.
struct Edge {
    Fixed x = 0, slope = 0;
    Fixed u = 0, du = 0;
    Fixed v = 0, dv = 0;
    int32_t rows = 0;
    void Step()
    {
        x = Add(x, slope);
        u = Add(u, du);
        v = Add(v, dv);
    }
};

// From A half a row down, plus the rounding half.
Edge SetUpEdge(const Point2& a, const Point2& b, const TexturePair& pa, const TexturePair& pb)
{
    Edge e;
    e.rows = b.y - a.y;
    const Fixed d = High16(b.y - a.y);
    e.slope = gFixedDiv(High16(b.x - a.x), d);
    e.du = gFixedDiv(Sub(pb.u, pa.u), d);
    e.dv = gFixedDiv(Sub(pb.v, pa.v), d);
    // The rounding half lets a plain shift by 16 give the nearest pixel. From (0, 0) to (10, 4)
    // the slope is 2.5, so x starts at 0 + 1.25 + 0.5 = 1.75 and the four rows begin at pixels 1,
    // 4, 6 and 9.
    e.x = Add(Add(High16(a.x), e.slope >> 1), 0x8000);
    e.u = Add(Add(pa.u, e.du >> 1), 0x8000);
    e.v = Add(Add(pa.v, e.dv >> 1), 0x8000);
    return e;
}

// Locks an array for the scope of the call.
struct LockScope {
    V_Array* array;
    void* data;
    explicit LockScope(V_Array* a) : array(a), data(a != nullptr ? a->Lock() : nullptr) {}
    ~LockScope()
    {
        if (array != nullptr)
            array->Unlock();
    }
    // A copy would unlock the same array a second time.
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

}  // namespace

int32_t DrawTexturedPolygon2(const TextureDrawParams& params, V_Offscreen* destination, V_Array* pairs,
                             V_Array* points, V_ClipRegion* region)
{
    if (destination == nullptr || pairs == nullptr || points == nullptr || params.image == nullptr ||
        params.colourTables == nullptr)
        return 0;
    if (points->ElementSize() != static_cast<int32_t>(sizeof(Point2)) ||
        pairs->ElementSize() != static_cast<int32_t>(sizeof(TexturePair)))
        return 0;
    // The region's rows are kept in another form than the one this routine could read;
    // no caller passes a bounded region, and one draws nothing.
    if (region != nullptr && region->bounded != 0)
        return 0;
    plat::Rect bounds{};
    params.image->GetBounds(bounds);
    const int32_t w = bounds.right, h = bounds.bottom;
    // The upper limit keeps a size shifted left by 16 positive in 32 bits, which the flips below
    // rely on.
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF)
        return 0;
    const LockScope pointLock(points), pairLock(pairs);
    const int32_t n = points->Count();
    // Points and pairs share one index, so there must be a pair for every point; extra pairs are
    // ignored.
    if (n <= 2 || pairs->Count() < n || pointLock.data == nullptr || pairLock.data == nullptr)
        return 0;
    const auto* raw = static_cast<const Point2*>(pointLock.data);
    const auto* T = static_cast<const TexturePair*>(pairLock.data);

    // The destination's own rows and format, its screen rectangle within its section.
    (void)destination->SetRasterTarget();
    RasterTarget target;
    if (!MakeRasterTarget(destination, target))
        return 0;
    uint8_t** texels = params.image->GetRowTable();
    if (texels == nullptr)
        return 0;
    // Gives the row table back on every return from here on. It is declared after the locks, so it
    // is released before the arrays are unlocked.
    struct Release {
        V_Offscreen* image;
        ~Release() { image->ReleaseRowTable(); }
    } release{params.image};

    int32_t layout = 0, format = 0;
    // First index: the row's parity, so dithering alternates between even and odd rows. Second
    // index: table A or B; B stays null in the layouts that set only A.
    const void* tables[2][2] = {};
    const V_ShadeRecord* c = params.colourTables;
    switch (target.format) {
    case RasterFormat::Planar4:
        layout = kLayoutPlanar;
        format = kSpanPlanar;
        tables[0][0] = c->Table(kShadeWordPlanarAB);
        tables[1][0] = c->Table(kShadeWordPlanarCD);
        break;
    case RasterFormat::Packed4:
    case RasterFormat::Bits8: {
        const bool packed = target.format == RasterFormat::Packed4;
        layout = packed ? kLayoutPacked4 : kLayout8;
        format = packed ? kSpanPacked4 : kSpan8;
        const int32_t base = packed ? kShadeWord4Bit : kShadeWord8Bit;
        tables[0][0] = c->Table(base);
        tables[0][1] = c->Table(base + 1);
        tables[1][0] = c->Table(base + 2);
        tables[1][1] = c->Table(base + 3);
        break;
    }
    case RasterFormat::Bits16: layout = kLayout16; format = kSpan16; break;
    case RasterFormat::Bits24: layout = kLayout24; format = kSpan24; break;
    case RasterFormat::Bits32: layout = kLayout32; format = kSpan32; break;
    }
    if (layout == kLayout16 || layout == kLayout24 || layout == kLayout32) {
        // Table A only at these depths.
        const int32_t word = layout == kLayout16 ? kShadeWord16Bit : layout == kLayout24 ? kShadeWord24Bit : kShadeWord32Bit;
        tables[0][0] = tables[1][0] = c->Table(word);
    }
    if (tables[0][0] == nullptr || tables[1][0] == nullptr)
        return 0;
    gTexturePixelLayout = layout;

    // Only the low 16 bits of every coordinate take part.
    auto at = [raw](int32_t i) { return Point2{Low16(raw[i].x), Low16(raw[i].y)}; };
    // The column range is gathered along with the top vertex, so a polygon wholly beside the clip
    // rectangle is dropped before any edge is set up.
    int32_t top = 0, minX = at(0).x, maxX = at(0).x;
    for (int32_t i = 1; i < n; ++i) {
        if (at(i).y < at(top).y)
            top = i;
        minX = std::min(minX, at(i).x);
        maxX = std::max(maxX, at(i).x);
    }
    const RasterClipRect& clip = target.clip;
    if (minX > clip.right || maxX < clip.left)
        return 0;

    int32_t flags = 0;
    if (params.mirrorV != 0)
        flags |= kSpanMirrorV;
    if (params.mirrorU != 0)
        flags |= kSpanMirrorU;
    if (params.transparent != 0)
        flags |= kSpanTransparent;
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32. Both
    // sizes must pass, since size - 1 is a usable wrapping mask only then.
    if ((w & (w - 1)) == 0 && (h & (h - 1)) == 0)
        flags |= kSpanPowerOfTwo;
    // The table holds one group of kSpanFormatCount routines for each combination of flags.
    const TextureSpanRoutine routine = gTextureSpanTable[static_cast<size_t>(flags * kSpanFormatCount + format)];

    auto prev = [n](int32_t i) { return i == 0 ? n - 1 : i - 1; };
    auto next = [n](int32_t i) { return i == n - 1 ? 0 : i + 1; };
    int32_t L = top;
    // Moves to the far end of a flat top, so the first edge really descends. When all points lie
    // on one row the walk would circle forever; the step count ends it.
    for (int32_t steps = 0; at(prev(L)).y == at(L).y; L = prev(L))
        if (++steps >= n)
            return 0;
    int32_t Q = top;
    for (int32_t steps = 0; at(next(Q)).y == at(Q).y; Q = next(Q))
        if (++steps >= n)
            return 0;
    Edge left = SetUpEdge(at(L), at(prev(L)), T[L], T[prev(L)]);
    // From here L and Q name the vertices where the current edges end, not where they start.
    L = prev(L);
    Edge right = SetUpEdge(at(Q), at(next(Q)), T[Q], T[next(Q)]);
    Q = next(Q);

    TextureSpan span;
    span.uMask = w - 1;
    span.width = w;
    span.vMask = h - 1;
    span.height = h;
    span.rowTable = texels;
    span.planeStride = target.rowBytes;
    // A flip mirrors the coordinate before its rounding half, as the 3-D view's rasteriser
    // does: ((w - 1) << 16) - (u - 1/2) + 1/2. Mirroring the rounded value instead would
    // show column w - 2 - u and wrap the last pixel to the far column.
    const Fixed flipU = High16(w), flipV = High16(h);

    int32_t Y = at(top).y;
    if (Y >= clip.bottom)
        return 1;
    // A segment is a run of rows on which neither edge changes. The limit on segments ends the
    // loop even for points that are not convex.
    for (int32_t segment = 0; segment < 2 * n + 2; ++segment) {
        // Both edges end at the same vertex, so this is the bottom segment.
        const bool last = L == Q;
        const int32_t k = std::max(0, std::min(left.rows, right.rows));
        left.rows -= k;
        right.rows -= k;
        for (int32_t r = 0; r < k; ++r) {
            // Rows above the clip are not drawn, but the edges still step through them to stay in
            // place for the first visible row.
            if (Y >= clip.top) {
                const int32_t xl = left.x >> 16, xr = right.x >> 16;
                const int32_t x0 = std::max(clip.left, xl);
                const int32_t x1 = std::min(xr, clip.right);
                if (x1 > x0) {
                    // The full width, not the clipped one, so clipping does not alter the
                    // gradient. It cannot be zero here, because x1 > x0 implies xr > xl.
                    const Fixed width = High16(xr - xl);
                    Fixed du = gFixedDiv(Sub(right.u, left.u), width);
                    Fixed dv = gFixedDiv(Sub(right.v, left.v), width);
                    Fixed u = left.u, v = left.v;
                    // Pixels cut off at the left still use up texels: with u = 0.5, du = 2 and 5
                    // pixels skipped, the span starts at u = 10.5.
                    const int32_t skip = x0 - xl;
                    if (skip > 0) {
                        u = Add(u, Times(du, skip));
                        v = Add(v, Times(dv, skip));
                    }
                    // Start and gradient must change together. For w = 64, u = 10.5 and du = 2
                    // become 53.5 and -2, so the next pixel takes 51.5, the mirror of 12.5.
                    if (params.flipU != 0) {
                        u = Sub(flipU, u);
                        du = Sub(0, du);
                    }
                    if (params.flipV != 0) {
                        v = Sub(flipV, v);
                        dv = Sub(0, dv);
                    }
                    span.count = x1 - x0;
                    span.u = u;
                    span.du = du;
                    span.v = v;
                    span.dv = dv;
                    span.tableA = tables[Y & 1][0];
                    span.tableB = tables[Y & 1][1];
                    const int32_t X = x0 + target.originX;
                    // Must come right before the routine: besides the span it may set the shared
                    // pixel-in-byte global, which belongs to this row's first column.
                    AimTextureSpan(span, layout, target.rows[Y + target.originY], X);
                    routine(&span);
                }
            }
            if (++Y >= clip.bottom)
                return 1;
            left.Step();
            right.Step();
        }
        if (last)
            break;
        // The left side is renewed first, as the right side's test needs the new L. Vertices that
        // climb back above the start are passed over. A horizontal edge gets 0 rows, so the next
        // pass draws nothing and moves on.
        if (left.rows <= 0) {
            const int32_t start = L;
            L = prev(L);
            while (at(L).y < at(start).y && L != Q)
                L = prev(L);
            left = SetUpEdge(at(start), at(L), T[start], T[L]);
        }
        // When the left edge now ends at Q, the right one has no further vertex to go to; it keeps
        // its 0 rows and the next pass ends the scan.
        if (right.rows <= 0 && L != Q) {
            const int32_t start = Q;
            Q = next(Q);
            while (at(Q).y < at(start).y && L != Q)
                Q = next(Q);
            right = SetUpEdge(at(start), at(Q), T[start], T[Q]);
        }
    }
    return 1;
}
