// Region handles over the Region value type, and drawing regions through a context.
#include "gdi_raster.h"

namespace plat {

using namespace detail;

namespace {

// The result code callers hand back for a changed or queried region. One rectangle counts as
// simple, anything above that as complex, so an L shape held as two rectangles gives
// COMPLEXREGION.
int Complexity(const Region& r)
{
    if (r.IsEmpty()) return NULLREGION;
    return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Puts swapped corners in order, so (10, 20, 3, 5) becomes {3, 5, 10, 20}. Equal edges stay equal
// and give a rectangle with no area.
Rect Normalised(int32_t l, int32_t t, int32_t r, int32_t b)
{
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Writes the region (logical coordinates) through the context's clip with the ink.
void FillRegionInk(DeviceContext& dc, const Region& rgn, const Ink& ink)
{
    if (ink.none) return;
    // The region moves by the context's origin first, because the effective clip it is then cut
    // with is in surface coordinates. Each span written below therefore already lies inside the
    // clip.
    const Region target = Region::Combine(rgn.Offsetted(dc.origin.x, dc.origin.y), dc.effective, RegionOp::And);
    const SpanFn fn = SpanRoutine(dc.surface.bpp);
    if (!fn || target.IsEmpty()) return;
    for (const Rect& r : target.Rects())
        for (int32_t y = r.top; y < r.bottom; ++y) InkSpan(dc.surface, fn, ink, y, r.left, r.right);
    // Reported once for the whole fill; the bounds also take in gaps between the rectangles.
    NoteDrawn(dc, target.Bounds());
}

}  // namespace

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return NewRegionObject(Region::FromRect(Normalised(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const Rect* rect)
{
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const Point* points, int count, int fillMode)
{
    // A negative count has to be refused here, since the cast to size_t below would turn it into a
    // huge length.
    if (!points || count < 0) return nullptr;
    // Only WINDING selects the winding rule; every other fillMode value falls back to Alternate.
    return NewRegionObject(Region::FromPolygon({points, static_cast<size_t>(count)},
                                               fillMode == WINDING ? FillMode::Winding : FillMode::Alternate));
}

HRGN CreateEllipticRgn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The pixels Ellipse covers: drawn once into a 1-bit scratch and read back as spans.
    const Rect r = Normalised(left, top, right, bottom);
    // A box without area gives a valid handle to an empty region, and no scratch bitmap of zero
    // size is requested.
    if (r.IsEmpty()) return NewRegionObject(Region());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(r.Width(), r.Height(), 1, 1, nullptr);
    Region result;
    if (dc && bm) {
        SelectObject(dc, bm);
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        // White first, then a black outline and interior: a zero pixel afterwards means covered by
        // the ellipse. The scratch has to be cleared before Ellipse draws.
        PatBlt(dc, 0, 0, r.Width(), r.Height(), WHITENESS);
        Ellipse(dc, 0, 0, r.Width(), r.Height());
        const Surface& s = AsBitmap(bm)->surface;
        RegionBuilder b;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width;) {
                // Only runs of zero pixels become spans; x moves on in both branches, so the loop
                // without its own increment still ends.
                if (GetPixelValue(s, x, y) != 0) { ++x; continue; }
                const int32_t start = x;
                while (x < s.width && GetPixelValue(s, x, y) == 0) ++x;
                // Back from scratch to caller coordinates: with r.left 10, a run over columns 3 to
                // 6 ends with x at 7 and is added as [13, 17).
                b.AddSpan(y + r.top, start + r.left, x + r.left);
            }
        // The builder's bands are already canonical; merging them one by one keeps to the
        // public value type (ellipses have one band per row at most).
        for (const Rect& q : b.Finish()) result = Region::Combine(result, Region::FromRect(q), RegionOp::Or);
    }
    // The context goes before the bitmap, which is still selected into it.
    if (dc) DeleteDC(dc);
    if (bm) DeleteObject(bm);
    return NewRegionObject(std::move(result));
}

// The result is computed as a separate value and then assigned, so dest may be the same handle as
// a or b. On ERROR dest keeps its old region.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int op)
{
    RegionObject* d = AsRegion(dest);
    const RegionObject* ra = AsRegion(a);
    if (!d || !ra || op < RGN_AND || op > RGN_COPY) return ERROR;
    // A copy is settled before b is looked up, so b may be null or invalid for RGN_COPY.
    if (op == RGN_COPY) {
        d->region = ra->region;
        return Complexity(d->region);
    }
    const RegionObject* rb = AsRegion(b);
    if (!rb) return ERROR;
    // The cast needs the RegionOp values to match the RGN_ constants; the range check and the copy
    // branch above leave only the combining operations.
    d->region = Region::Combine(ra->region, rb->region, static_cast<RegionOp>(op));
    return Complexity(d->region);
}

// Compares the areas, not the handles. A handle that is not a region equals nothing, not even
// itself.
bool EqualRgn(HRGN a, HRGN b)
{
    const RegionObject* ra = AsRegion(a);
    const RegionObject* rb = AsRegion(b);
    return ra && rb && ra->region == rb->region;
}

int OffsetRgn(HRGN rgn, int32_t dx, int32_t dy)
{
    RegionObject* r = AsRegion(rgn);
    if (!r) return ERROR;
    r->region.OffsetBy(dx, dy);
    return Complexity(r->region);
}

int GetRgnBox(HRGN rgn, Rect* box)
{
    const RegionObject* r = AsRegion(rgn);
    // On ERROR the box is left unwritten.
    if (!r || !box) return ERROR;
    *box = r->region.Bounds();
    return Complexity(r->region);
}

bool PtInRegion(HRGN rgn, int32_t x, int32_t y)
{
    const RegionObject* r = AsRegion(rgn);
    return r && r->region.Contains({x, y});
}

bool RectInRegion(HRGN rgn, const Rect* rect)
{
    const RegionObject* r = AsRegion(rgn);
    // Corners are put in order first, so a flipped rectangle tests the same area.
    return r && rect && r->region.IntersectsRect(Normalised(rect->left, rect->top, rect->right, rect->bottom));
}

bool SetRectRgn(HRGN rgn, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RegionObject* r = AsRegion(rgn);
    if (!r) return false;
    // Replaces the contents in place: the handle stays valid and now stands for the new rectangle.
    r->region = Region::FromRect(Normalised(left, top, right, bottom));
    return true;
}

// The pointer reaches into the region object itself, so it lasts only as long as that object, and
// later changes through the handle show through it.
const Region* RegionOf(HRGN rgn)
{
    const RegionObject* r = AsRegion(rgn);
    return r ? &r->region : nullptr;
}

// Paints with the given brush and R2_COPYPEN, ignoring the context's own brush and rop2. False
// means a bad handle; when PrepareTarget declines, nothing is drawn but the call still succeeds.
bool FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    const RegionObject* r = AsRegion(rgn);
    if (!IsDC(hdc) || !r || !AsBrush(brush)) return false;
    if (PrepareTarget(*hdc)) FillRegionInk(*hdc, r->region, BrushInk(*hdc, hdc->surface, brush, R2_COPYPEN));
    return true;
}

bool PaintRgn(HDC hdc, HRGN rgn)
{
    const RegionObject* r = AsRegion(rgn);
    if (!IsDC(hdc) || !r) return false;
    // Unlike FillRgn, this takes both the brush and the rop2 from the context.
    if (PrepareTarget(*hdc)) FillRegionInk(*hdc, r->region, BrushInk(*hdc, hdc->surface, hdc->brush, hdc->rop2));
    return true;
}

bool InvertRgn(HDC hdc, HRGN rgn)
{
    const RegionObject* r = AsRegion(rgn);
    if (!IsDC(hdc) || !r) return false;
    // R2_NOT flips what is already there and needs no brush, so a second call over the same pixels
    // restores them.
    if (PrepareTarget(*hdc)) FillRegionInk(*hdc, r->region, MixInk(hdc->surface, R2_NOT));
    return true;
}

bool FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int32_t width, int32_t height)
{
    const RegionObject* r = AsRegion(rgn);
    if (!IsDC(hdc) || !r || !AsBrush(brush) || width < 1 || height < 1) return false;
    // The inside: pixels whose neighbours within width x height are all in the region,
    // i.e. the intersection of the region shifted both ways along each axis.
    Region inner = r->region;
    // Every distance up to width is tested, not just the last, or a hole narrower than the frame
    // could be stepped over. The shifts start from the original region, so a 10 x 10 square at 0
    // with width 2 keeps columns [2, 8).
    for (int32_t d = 1; d <= width; ++d) {
        inner = Region::Combine(inner, r->region.Offsetted(d, 0), RegionOp::And);
        inner = Region::Combine(inner, r->region.Offsetted(-d, 0), RegionOp::And);
    }
    for (int32_t d = 1; d <= height; ++d) {
        inner = Region::Combine(inner, r->region.Offsetted(0, d), RegionOp::And);
        inner = Region::Combine(inner, r->region.Offsetted(0, -d), RegionOp::And);
    }
    // What is left after removing the inside: with height 1, the same square loses columns [2, 8)
    // of rows [1, 9), leaving two columns at each side and one row at top and bottom.
    const Region frame = Region::Combine(r->region, inner, RegionOp::Diff);
    if (PrepareTarget(*hdc)) FillRegionInk(*hdc, frame, BrushInk(*hdc, hdc->surface, brush, R2_COPYPEN));
    return true;
}

}  // namespace plat
