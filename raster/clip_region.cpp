// Clip regions: rows of GDI-mode regions, their intersection band by band, and the clip
// polygons of software-mode regions.
#include "raster/clip_region.h"

#include <algorithm>
#include <new>
#include <vector>

#include "framework/offscreen.h"
#include "framework/port.h"
#include "raster/pick_state.h"
#include "raster/pipeline_lists.h"

Fixed gMinRegionSize = 0;

namespace {

// What Delete gives back is kept for the next regions: a walk frame makes and releases
// thousands of regions, and once the first frame has grown these lists to its deepest
// nesting, later frames take no new memory for regions. Never freed: reachable until
// the program ends. Every region Delete can be given is made from these (NewUnbounded),
// so they hold no more than the most regions alive at once; a region made otherwise and
// deleted would add one for good.
template <class T>
std::vector<T*>& Spares()
{
    static auto* spares = new std::vector<T*>();
    return *spares;
}

template <class T>
T* TakeSpare()
{
    std::vector<T*>& spares = Spares<T>();
    if (spares.empty())
        return nullptr;
    T* spare = spares.back();
    spares.pop_back();
    return spare;
}

// Keeps the object for reuse; destroys it when the list cannot grow.
template <class T>
void GiveSpare(T* object)
{
    try {
        Spares<T>().push_back(object);
    } catch (const std::bad_alloc&) {
        object->Destroy();
    }
}

// An array of n elements for a clip polygon or its edges, a kept one when there is one;
// null without memory.
template <class T>
V_TypedArray<T>* ListOf(int32_t n)
{
    if (auto* list = TakeSpare<V_TypedArray<T>>()) {
        if (list->SetCount(n) == 0)
            return list;
        list->Destroy();
        return nullptr;
    }
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(n, 8) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

// The clip polygon being built, kept between calls for its capacity.
std::vector<Point2>& PolygonScratch()
{
    static auto* polygon = new std::vector<Point2>();
    return *polygon;
}

}  // namespace

void ReserveClipRegions(int32_t regions, int32_t vertices)
{
    regions = std::clamp(regions, 0, 4096);
    vertices = std::clamp(vertices, 3, 1 << 16);
    try {
        Spares<V_ClipRegion>().reserve(2 * static_cast<size_t>(regions));
        Spares<V_TypedArray<Point2>>().reserve(2 * static_cast<size_t>(regions));
        Spares<V_TypedArray<V_EdgeEquation>>().reserve(2 * static_cast<size_t>(regions));
        PolygonScratch().reserve(2 * static_cast<size_t>(vertices));
    } catch (const std::bad_alloc&) {
        return;
    }
    const auto fill = [&](auto* list) {
        if (list == nullptr)
            return;
        if (list->Capacity() < vertices && list->Reserve(vertices) != 0) {
            list->Destroy();
            return;
        }
        GiveSpare(list);
    };
    while (static_cast<int32_t>(Spares<V_ClipRegion>().size()) < regions) {
        V_ClipRegion* r = NewObject<V_ClipRegion>();
        if (r == nullptr)
            return;
        r->Init();
        GiveSpare(r);
    }
    while (static_cast<int32_t>(Spares<V_TypedArray<Point2>>().size()) < regions) {
        auto* list = NewObject<V_TypedArray<Point2>>();
        if (list == nullptr || list->InitItems(0, 8) != 0) {
            if (list != nullptr)
                list->Destroy();
            return;
        }
        fill(list);
    }
    while (static_cast<int32_t>(Spares<V_TypedArray<V_EdgeEquation>>().size()) < regions) {
        auto* list = NewObject<V_TypedArray<V_EdgeEquation>>();
        if (list == nullptr || list->InitItems(0, 8) != 0) {
            if (list != nullptr)
                list->Destroy();
            return;
        }
        fill(list);
    }
    // Kept lists made before now may be smaller.
    for (auto* list : Spares<V_TypedArray<Point2>>())
        if (list->Capacity() < vertices)
            (void)list->Reserve(vertices);
    for (auto* list : Spares<V_TypedArray<V_EdgeEquation>>())
        if (list->Capacity() < vertices)
            (void)list->Reserve(vertices);
}

namespace {

// The x of the straight edge from (x0, y0) to (x1, y1) at y, as the rows interpolate it:
// one product and one division truncating toward zero; x0 for a flat edge.
int32_t EdgeXAt(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t y)
{
    if (y1 == y0)
        return x0;
    return x0 + static_cast<int32_t>((static_cast<int64_t>(y - y0) * (x1 - x0)) / (y1 - y0));
}

// Low 16 bits of a whole-pixel coordinate as the integer part of a 16.16 value.
Fixed WholeToFixed(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }

void ResetRowsBox(V_ClipRegion& r)
{
    r.rowsMinX = 32000;
    r.rowsMaxY = -32000;
    r.rowsMaxX = -32000;
    r.rowsMinY = 32000;
}

// A GDI-style row list for an intersection result, empty: a kept one when Delete left one.
V_ClipRegion* NewResultRegion(int32_t rasterMode)
{
    auto* r = V_ClipRegion::NewUnbounded();
    if (r == nullptr)
        return nullptr;
    r->bounded = 1;
    r->rasterMode = rasterMode;
    ResetRowsBox(*r);
    return r;
}

// ---- Intersection of two row lists -------------------------------------------------------
// One straight stretch of a region's side inside a band, from its start row (larger y)
// to its end row.
struct Side {
    int32_t x0, y0, x1, y1;
    [[nodiscard]] int32_t At(int32_t y) const { return EdgeXAt(x0, y0, x1, y1, y); }
};

struct Band {
    int32_t ys, ye;      // the band's start y and end y (ys > ye)
    Side la, ra, lb, rb;  // the sides of A and B through the band
    V_ClipRow ae, be;    // A's and B's rows at the end y, with their flags
};

// The sides of a row list's bands, each taken between the corners (flag 1 ends) around
// the band rather than between its two rows: an interpolated row end is already
// truncated, and evaluating between such ends would truncate again.
struct CornerSides {
    std::vector<int32_t> leftBelow, leftAbove, rightBelow, rightAbove;

    explicit CornerSides(const V_ClipRegion& r)
    {
        const int32_t n = r.Count();
        leftBelow.resize(static_cast<size_t>(n));
        rightBelow.resize(static_cast<size_t>(n));
        leftAbove.resize(static_cast<size_t>(n));
        rightAbove.resize(static_cast<size_t>(n));
        int32_t l = 0, rr = 0;
        for (int32_t i = 0; i < n; ++i) {
            const V_ClipRow row = r.Item(i);
            if (row.leftVertex != 0 || i == 0)
                l = i;
            if (row.rightVertex != 0 || i == 0)
                rr = i;
            leftBelow[static_cast<size_t>(i)] = l;
            rightBelow[static_cast<size_t>(i)] = rr;
        }
        l = rr = n - 1;
        for (int32_t i = n - 1; i >= 0; --i) {
            const V_ClipRow row = r.Item(i);
            if (row.leftVertex != 0 || i == n - 1)
                l = i;
            if (row.rightVertex != 0 || i == n - 1)
                rr = i;
            leftAbove[static_cast<size_t>(i)] = l;
            rightAbove[static_cast<size_t>(i)] = rr;
        }
    }
    // The sides of band k (rows k and k + 1).
    void SidesOf(const V_ClipRegion& r, int32_t k, Side& left, Side& right) const
    {
        const V_ClipRow l0 = r.Item(leftBelow[static_cast<size_t>(k)]);
        const V_ClipRow l1 = r.Item(leftAbove[static_cast<size_t>(k + 1)]);
        const V_ClipRow r0 = r.Item(rightBelow[static_cast<size_t>(k)]);
        const V_ClipRow r1 = r.Item(rightAbove[static_cast<size_t>(k + 1)]);
        left = {l0.leftX, l0.leftY, l1.leftX, l1.leftY};
        right = {r0.rightX, r0.rightY, r1.rightX, r1.rightY};
    }
};

// The result under construction.
struct Builder {
    V_ClipRegion* r;
    bool failed = false;
    bool closed = false;  // the region has ended (it is convex: nothing opens again)

    void Append(V_ClipRow row)
    {
        if (row.rightX < row.leftX)
            return;
        if (r->Count() == 0)
            row.leftVertex = row.rightVertex = 1;  // the region's first row is a corner row
        if (r->AppendItem(row) < 0)
            failed = true;
    }
};

// Rows of one band of height (start y > end y). The region inside the band is where the
// larger left x is at most the smaller right x; both sides are straight but for the
// crossing of the two left (X) or the two right (Y) edges, and the open part is one stretch
// of y (the region is convex). Rows go in at the crossings, where the region opens or
// closes (the meeting point Z of its two sides) and at the band's end.
void IntersectBand(Builder& out, const Band& band)
{
    const int32_t ys = band.ys;
    const int32_t ye = band.ye;
    const Side& la = band.la;
    const Side& lb = band.lb;
    const Side& ra = band.ra;
    const Side& rb = band.rb;

    // Skip the band unless the two can overlap in it.
    if (!((la.At(ys) < rb.At(ys) || la.At(ye) <= rb.At(ye)) && (lb.At(ys) < ra.At(ys) || lb.At(ye) <= ra.At(ye))))
        return;

    auto leftAt = [&](int32_t y) { return std::max(la.At(y), lb.At(y)); };
    auto rightAt = [&](int32_t y) { return std::min(ra.At(y), rb.At(y)); };

    // Crossings of the two left edges (X) and the two right edges (Y), within the band
    // (one that rounds onto the band's start or end y marks the row there).
    auto crossing = [&](const Side& p, const Side& q, bool& has) {
        const int32_t ps = p.At(ys), pe = p.At(ye), qs = q.At(ys), qe = q.At(ye);
        has = (ps < qs && pe > qe) || (ps > qs && pe < qe);
        if (!has)
            return Point2{};
        Point2 c = IntersectLines(p.x0, p.y0, p.x1, p.y1, q.x0, q.y0, q.x1, q.y1);
        c.y = std::clamp(c.y, ye, ys);
        return c;
    };
    bool hasX = false, hasY = false;
    const Point2 X = crossing(la, lb, hasX);
    const Point2 Y = crossing(ra, rb, hasY);

    // Corner candidates by y: the crossings, the band's end, and where the region opens or
    // closes inside a stretch in which each side is one straight edge (the meeting point Z
    // of the two active edges).
    struct Key {
        int32_t y;
        int32_t leftFlag, rightFlag;
        bool meet;
        int32_t meetX;
        bool crossLeft = false;   // the crossing X lies on this y
        bool crossRight = false;  // the crossing Y lies on this y
    };
    std::vector<Key> keys;
    int32_t endLeftFlag = 0, endRightFlag = 0;
    {
        const int32_t lae = band.ae.leftX, lbe = band.be.leftX;
        endLeftFlag = lae > lbe ? band.ae.leftVertex
                                : (lbe > lae ? band.be.leftVertex : (band.ae.leftVertex | band.be.leftVertex));
        const int32_t rae = band.ae.rightX, rbe = band.be.rightX;
        endRightFlag = rae < rbe ? band.ae.rightVertex
                                 : (rbe < rae ? band.be.rightVertex : (band.ae.rightVertex | band.be.rightVertex));
    }
    keys.push_back({ye, endLeftFlag, endRightFlag, false, 0});
    if (hasX)
        keys.push_back({X.y, 1, 0, false, 0, true, false});
    if (hasY)
        keys.push_back({Y.y, 0, 1, false, 0, false, true});

    std::vector<int32_t> cuts{ys, ye};
    if (hasX) cuts.push_back(X.y);
    if (hasY) cuts.push_back(Y.y);
    std::sort(cuts.begin(), cuts.end(), std::greater<int32_t>());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int32_t y0 = cuts[k], y1 = cuts[k + 1];
        const bool open0 = leftAt(y0) <= rightAt(y0);
        const bool open1 = leftAt(y1) <= rightAt(y1);
        if (open0 == open1)
            continue;
        const int32_t mid = y0 + (y1 - y0) / 2;
        const Side l = la.At(mid) >= lb.At(mid) ? la : lb;
        const Side r = ra.At(mid) <= rb.At(mid) ? ra : rb;
        Point2 z = IntersectLines(l.x0, l.y0, l.x1, l.y1, r.x0, r.y0, r.x1, r.y1);
        z.y = std::clamp(z.y, y1, y0);
        keys.push_back({z.y, 1, 1, true, z.x});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.y > b.y; });

    // The start row, when the region is open there but has no row yet.
    if (out.r->Count() == 0 && leftAt(ys) <= rightAt(ys))
        out.Append({leftAt(ys), ys, rightAt(ys), ys, 1, 1});

    for (size_t k = 0; k < keys.size(); ++k) {
        Key key = keys[k];
        while (k + 1 < keys.size() && keys[k + 1].y == key.y) {
            const Key& other = keys[++k];
            key.leftFlag |= other.leftFlag;
            key.rightFlag |= other.rightFlag;
            if (other.meet) {
                key.meet = true;
                key.meetX = other.meetX;
            }
            key.crossLeft = key.crossLeft || other.crossLeft;
            key.crossRight = key.crossRight || other.crossRight;
        }
        // A crossing is a corner: the row's end is the crossing itself, which the sides
        // evaluated at its (truncated) y can miss by more than a pixel at flat angles.
        int32_t left = key.crossLeft ? X.x : leftAt(key.y);
        int32_t right = key.crossRight ? Y.x : rightAt(key.y);
        if (left > right) {
            if (!key.meet) {
                if (out.r->Count() > 0)
                    out.closed = true;
                continue;
            }
            left = right = key.meetX;
        }
        if (left == right)
            key.leftFlag = key.rightFlag = 1;
        const int32_t n = out.r->Count();
        if (n > 0) {
            V_ClipRow last = out.r->Item(n - 1);
            if (key.y >= last.leftY) {
                // A corner on a row already made (the band's start): mark it.
                if (key.y == last.leftY && (key.leftFlag | key.rightFlag) != 0) {
                    last.leftVertex |= key.leftFlag;
                    last.rightVertex |= key.rightFlag;
                    (void)out.r->SetItem(n - 1, last);
                }
                continue;
            }
        }
        out.Append({left, key.y, right, key.y, key.leftFlag, key.rightFlag});
    }
}

}  // namespace

Point2 IntersectLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    int64_t g = static_cast<int64_t>(x1) - x2;
    int64_t h = static_cast<int64_t>(y1) - y2;
    if (g < 0) {
        g = -g;
        h = -h;
    }
    const int64_t ex = static_cast<int64_t>(x4) - x3;
    const int64_t ey = static_cast<int64_t>(y4) - y3;
    const int64_t l = ey * g - ex * h;
    if (l == 0)
        return {x1, y1};
    const int64_t o = (static_cast<int64_t>(x4) - x2) * ey - (static_cast<int64_t>(y4) - y2) * ex;
    // o and g, h are bounded by products of 32-bit differences; the quotient is a point on
    // the first line and fits 32 bits for the coordinates regions use.
    const __int128 gx = static_cast<__int128>(g) * o / l;
    const __int128 hy = static_cast<__int128>(h) * o / l;
    return {static_cast<int32_t>(x2 + static_cast<int64_t>(gx)), static_cast<int32_t>(y2 + static_cast<int64_t>(hy))};
}

void V_ClipRegion::Init()
{
    const bool software = gPaneOffscreen != nullptr && gPaneOffscreen->HasDirectAccess() != 0 &&
                          gFlashGraphics != 0 && gGdiOnly == 0 && gPickMode == 0 && gDrawingMetafile == 0;
    rasterMode = software ? kRasterModeSoftware : kRasterModeGdi;
    // A kept region has its row block: emptied, it serves again.
    if (Data() != nullptr && LockCount() == 0 && !BlockLent() && SetCount(0) == 0)
        growStep = software ? kClipRowGrowSoftware : kClipRowGrowGdi;
    else
        (void)InitItems(0, software ? kClipRowGrowSoftware : kClipRowGrowGdi);
    bounded = 0;
    rowsMinX = 32000;
    rowsMaxY = 32000;
    rowsMaxX = -32000;
    rowsMinY = -32000;
    clipPolygon = nullptr;
    edges = nullptr;
    empty = 0;
}

V_ClipRegion* V_ClipRegion::FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const Point2 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    if (gRectPoints != nullptr && gRectPoints->Count() >= 4 && gRectPoints->Data() != nullptr)
        std::copy(corners, corners + 4, static_cast<Point2*>(gRectPoints->Data()));
    if (bounded != 0)
        return nullptr;
    auto* r = NewBounded();
    if (r == nullptr)
        return nullptr;
    if (r->rasterMode == kRasterModeGdi)
        return r->BuildRows(corners);
    r = ClipInto(r, corners);
    if (r != nullptr)
        r->viewBox = r->clipBox;
    return r;
}

V_ClipRegion* V_ClipRegion::NewUnbounded()
{
    V_ClipRegion* r = TakeSpare<V_ClipRegion>();
    if (r == nullptr)
        r = NewObject<V_ClipRegion>();
    if (r == nullptr)
        return nullptr;
    r->Init();
    return r;
}

V_ClipRegion* V_ClipRegion::NewBounded()
{
    V_ClipRegion* r = NewUnbounded();
    if (r == nullptr)
        return nullptr;
    r->bounded = 1;
    return r;
}

V_ClipRegion* V_ClipRegion::ClipInto(V_ClipRegion* r, std::span<const Point2> points)
{
    if (empty == 0) {
        BuildClipPolygon(this, r, points);
        if (r->empty == 0)
            return r;
    }
    r->Delete();
    return nullptr;
}

V_ClipRegion* V_ClipRegion::IntersectPolygon(std::span<const Point2> points)
{
    if (points.size() < 3)
        return nullptr;
    if (bounded == 0) {
        auto* r = NewBounded();
        if (r == nullptr)
            return nullptr;
        return r->rasterMode == kRasterModeGdi ? r->BuildRows(points) : ClipInto(r, points);
    }
    if (rasterMode == kRasterModeGdi) {
        auto* temporary = NewUnbounded();
        if (temporary == nullptr)
            return nullptr;
        temporary->BuildRows(points);
        return Intersect(temporary);
    }
    // Made like every other region (its row list set up), then bound to this region's
    // representation: the clip polygon it gets is this one's.
    auto* r = NewBounded();
    if (r == nullptr)
        return nullptr;
    r->rasterMode = rasterMode;
    return ClipInto(r, points);
}

void V_ClipRegion::Delete()
{
    if (clipPolygon != nullptr) {
        clipPolygon->Unlock();
        GiveSpare(clipPolygon);
        clipPolygon = nullptr;
        if (edges != nullptr) {
            edges->Unlock();
            GiveSpare(edges);
            edges = nullptr;
        }
    }
    if (edges != nullptr) {
        edges->Destroy();
        edges = nullptr;
    }
    // A region over a lent block cannot keep it.
    if (BlockLent())
        Destroy();
    else
        GiveSpare(this);
}

V_ClipRegion* V_ClipRegion::BuildRows(std::span<const Point2> points)
{
    (void)SetCount(0);
    const int32_t n = static_cast<int32_t>(points.size());
    if (n < 3) {
        rowsMaxY = -32000;
        rowsMinY = 32000;
        return this;
    }
    bounded = 1;
    int32_t start = 0;
    for (int32_t i = 1; i < n; ++i)
        if (points[static_cast<size_t>(i)].y > points[static_cast<size_t>(start)].y)
            start = i;
    auto at = [&](int32_t i) { return points[static_cast<size_t>(((i % n) + n) % n)]; };
    auto wrap = [&](int32_t i) { return ((i % n) + n) % n; };
    const int32_t topY = at(start).y;

    // The run of vertices on the start's y: forward (the left side, clockwise on the
    // screen) and backward from the start.
    int32_t fa = start, fb = start, run = 1;
    while (run < n && at(fa + 1).y == topY) {
        fa = wrap(fa + 1);
        ++run;
    }
    while (run < n && at(fb - 1).y == topY) {
        fb = wrap(fb - 1);
        ++run;
    }
    if (run >= n)
        return this;  // flat: no rows

    V_ClipRow first{at(fa).x, topY, at(fb).x, topY, 1, 1};
    if (first.rightX < first.leftX) {
        std::swap(first.leftX, first.rightX);
        std::swap(first.leftY, first.rightY);
        std::swap(first.leftVertex, first.rightVertex);
    }
    rowsMinX = at(fa).x;
    rowsMaxX = at(fb).x;
    rowsMaxY = topY;
    if (AppendItem(first) < 0)
        return this;

    int32_t a = wrap(fa + 1), b = wrap(fb - 1);
    int32_t remaining = n - run;
    int32_t lastForwardY = topY;
    // Interpolated ends are taken on the chain from its last vertex rather than from the
    // last row's (already truncated) end, so truncation does not add up along a chain.
    Point2 leftFrom = at(fa), rightFrom = at(fb);
    while (remaining > 0) {
        const Point2 pa = at(a), pb = at(b);
        V_ClipRow row{};
        if (pa.y > pb.y && remaining > 1) {
            row = {pa.x, pa.y, EdgeXAt(rightFrom.x, rightFrom.y, pb.x, pb.y, pa.y), pa.y, 1, 0};
            leftFrom = pa;
            rowsMinX = std::min(rowsMinX, pa.x);
            lastForwardY = pa.y;
            a = wrap(a + 1);
            --remaining;
        } else if (pa.y < pb.y && remaining > 1) {
            row = {EdgeXAt(leftFrom.x, leftFrom.y, pa.x, pa.y, pb.y), pb.y, pb.x, pb.y, 0, 1};
            rightFrom = pb;
            rowsMaxX = std::max(rowsMaxX, pb.x);
            b = wrap(b - 1);
            --remaining;
        } else {
            row = {pa.x, pa.y, pb.x, pb.y, 1, 1};
            leftFrom = pa;
            rightFrom = pb;
            rowsMinX = std::min(rowsMinX, pa.x);
            rowsMaxX = std::max(rowsMaxX, pb.x);
            lastForwardY = pa.y;
            if (remaining == 1) {
                remaining = 0;
            } else {
                a = wrap(a + 1);
                b = wrap(b - 1);
                remaining -= 2;
            }
        }
        if (row.rightX < row.leftX) {
            std::swap(row.leftX, row.rightX);
            std::swap(row.leftY, row.rightY);
            std::swap(row.leftVertex, row.rightVertex);
        }
        if (AppendItem(row) < 0) {
            (void)SetCount(0);  // no memory: a region without rows lets nothing through
            return this;
        }
    }
    rowsMinY = lastForwardY;
    return this;
}

V_ClipRegion* V_ClipRegion::Intersect(V_ClipRegion* other)
{
    if (other == nullptr)
        return nullptr;
    V_ClipRegion* B = other;
    if (B->Count() < 2) {
        B->Delete();
        return nullptr;
    }
    if (bounded == 0)
        return B;
    const int32_t na = Count(), nb = B->Count();
    if (na < 2 || B->rowsMaxX < rowsMinX || rowsMaxX < B->rowsMinX || B->rowsMaxY <= rowsMinY ||
        rowsMaxY <= B->rowsMinY) {
        B->Delete();
        return nullptr;
    }
    auto rowA = [&](int32_t i) { return Item(i); };
    auto rowB = [&](int32_t i) { return B->Item(i); };
    // The row of a region's band k evaluated at y (flags 0).
    auto evalAt = [](const V_ClipRow& s, const V_ClipRow& e, int32_t y) {
        return V_ClipRow{EdgeXAt(s.leftX, s.leftY, e.leftX, e.leftY, y), y,
                         EdgeXAt(s.rightX, s.rightY, e.rightX, e.rightY, y), y, 0, 0};
    };

    // The first band: the one of each list that holds the lower of the two first rows.
    int32_t ia = 0, ib = 0;
    {
        const int32_t b0y = rowB(0).leftY;
        int32_t i = 0;
        while (i < na && rowA(i).leftY >= b0y)
            ++i;
        if (i == na) {
            B->Delete();
            return nullptr;
        }
        if (i > 0) {
            ia = i - 1;
            ib = 0;
        } else {
            const int32_t a0y = rowA(0).leftY;
            int32_t j = 0;
            while (j < nb && rowB(j).leftY >= a0y)
                ++j;
            if (j == nb) {
                B->Delete();
                return nullptr;
            }
            ia = 0;
            ib = j - 1;
        }
    }
    V_ClipRow curA = rowA(ia), curB = rowB(ib);
    if (curA.leftY > curB.leftY)
        curA = evalAt(rowA(ia), rowA(ia + 1), curB.leftY);
    else if (curB.leftY > curA.leftY)
        curB = evalAt(rowB(ib), rowB(ib + 1), curA.leftY);

    V_ClipRegion* R = NewResultRegion(rasterMode);
    if (R == nullptr) {
        B->Delete();
        return nullptr;
    }
    Builder out{R};
    const CornerSides sidesA(*this), sidesB(*B);
    {
        const int32_t l = std::max(curA.leftX, curB.leftX), r = std::min(curA.rightX, curB.rightX);
        if (l <= r)
            out.Append({l, curA.leftY, r, curA.leftY, 1, 1});
    }

    while (ia + 1 < na && ib + 1 < nb && !out.failed && !out.closed) {
        const V_ClipRow nextA = rowA(ia + 1), nextB = rowB(ib + 1);
        const bool lastBand = ia + 2 == na || ib + 2 == nb;
        V_ClipRow newA{}, newB{};
        bool takeA = false, takeB = false;
        if (nextA.leftY > nextB.leftY) {
            takeA = true;
            newA = nextA;
            newB = evalAt(rowB(ib), nextB, nextA.leftY);
            newB.leftVertex = (newB.leftX == newA.leftX || lastBand) ? 1 : 0;
            newB.rightVertex = (newB.rightX == newA.rightX || lastBand) ? 1 : 0;
        } else if (nextB.leftY > nextA.leftY) {
            takeB = true;
            newB = nextB;
            newA = evalAt(rowA(ia), nextA, nextB.leftY);
            newA.leftVertex = (newA.leftX == newB.leftX || lastBand) ? 1 : 0;
            newA.rightVertex = (newA.rightX == newB.rightX || lastBand) ? 1 : 0;
        } else {
            takeA = takeB = true;
            newA = nextA;
            newB = nextB;
            if (lastBand)
                newA.leftVertex = newA.rightVertex = newB.leftVertex = newB.rightVertex = 1;
        }
        const int32_t y = newA.leftY;
        if (y != curA.leftY) {
            Band band{curA.leftY, y, {}, {}, {}, {}, newA, newB};
            sidesA.SidesOf(*this, ia, band.la, band.ra);
            sidesB.SidesOf(*B, ib, band.lb, band.rb);
            IntersectBand(out, band);
        } else if (R->Count() > 0) {
            V_ClipRow row{};
            row.leftY = row.rightY = y;
            if (newA.leftX >= newB.leftX) {
                row.leftX = newA.leftX;
                row.leftVertex = newA.leftVertex;
            } else {
                row.leftX = newB.leftX;
                row.leftVertex = newA.leftVertex | newB.leftVertex;
            }
            if (newA.rightX >= newB.rightX) {
                row.rightX = newB.rightX;
                row.rightVertex = newB.rightVertex;
            } else {
                row.rightX = newA.rightX;
                row.rightVertex = newA.rightVertex | newB.rightVertex;
            }
            if (row.rightX >= row.leftX)
                out.Append(row);
        } else {
            newA.leftVertex = newA.rightVertex = newB.leftVertex = newB.rightVertex = 1;
        }
        curA = newA;
        curB = newB;
        if (takeA)
            ++ia;
        if (takeB)
            ++ib;
    }

    if (out.failed || R->Count() < 2) {
        R->Delete();
        B->Delete();
        return nullptr;
    }
    const int32_t n = R->Count();
    if (R->Item(n - 1).leftY == R->Item(n - 2).leftY) {
        (void)R->SetCount(n - 1);
        V_ClipRow last = R->Item(n - 2);
        last.leftVertex = last.rightVertex = 1;
        (void)R->SetItem(n - 2, last);
    }
    // Which ends are corners, from the rows themselves: an end in line with the ends of the
    // rows around it lies inside a straight stretch. Integer crossings of nearly parallel
    // edges can land on a neighbouring row, so the flags gathered band by band may miss
    // the corner that row has become.
    {
        const int32_t count = R->Count();
        auto* rows = static_cast<V_ClipRow*>(R->Data());
        auto bends = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            return static_cast<int64_t>(x1 - x0) * (y2 - y1) != static_cast<int64_t>(x2 - x1) * (y1 - y0);
        };
        for (int32_t i = 0; i < count; ++i) {
            if (i == 0 || i == count - 1) {
                rows[i].leftVertex = rows[i].rightVertex = 1;
                continue;
            }
            const V_ClipRow &p = rows[i - 1], &c = rows[i], &q = rows[i + 1];
            rows[i].leftVertex = bends(p.leftX, p.leftY, c.leftX, c.leftY, q.leftX, q.leftY) ? 1 : 0;
            rows[i].rightVertex = bends(p.rightX, p.rightY, c.rightX, c.rightY, q.rightX, q.rightY) ? 1 : 0;
        }
    }
    // The rows box from the rows.
    ResetRowsBox(*R);
    for (int32_t i = 0; i < R->Count(); ++i) {
        const V_ClipRow row = R->Item(i);
        R->rowsMinX = std::min(R->rowsMinX, row.leftX);
        R->rowsMaxX = std::max(R->rowsMaxX, row.rightX);
    }
    R->rowsMaxY = R->Item(0).leftY;
    R->rowsMinY = R->Item(R->Count() - 1).leftY;
    if (R->Count() < 2) {
        R->Delete();
        B->Delete();
        return nullptr;
    }
    B->Delete();
    return R;
}

void V_ClipRegion::ToOutline() const
{
    if (gOutlinePoints == nullptr)
        return;
    (void)gOutlinePoints->SetCount(0);
    const int32_t n = Count();
    if (n == 0)
        return;
    auto append = [](int32_t x, int32_t y) {
        // A failed append shortens the outline; the pipeline checks for a closed outline.
        (void)gOutlinePoints->AppendItem(Point2{x, y});
    };
    const V_ClipRow first = Item(0);
    append(first.leftX, first.leftY);
    for (int32_t i = 1; i < n; ++i) {
        const V_ClipRow row = Item(i);
        if (row.leftVertex == 1)
            append(row.leftX, row.leftY);
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        const V_ClipRow row = Item(i);
        if (row.rightVertex == 1)
            append(row.rightX, row.rightY);
    }
    append(first.leftX, first.leftY);
}

namespace {

int32_t EdgeMagnitude(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

}  // namespace

void MakeEdgeEquation(Fixed x0, Fixed y0, Fixed x1, Fixed y1, V_EdgeEquation& out)
{
    int32_t a = y1 - y0;
    int32_t b = x0 - x1;
    const uint32_t larger = static_cast<uint32_t>(std::max(EdgeMagnitude(a), EdgeMagnitude(b)));
    const int32_t m = larger <= 1 ? 0 : BitLength(larger) - 1;
    const int32_t shift = 15 - m;
    if (shift >= 0) {
        a = static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
        b = static_cast<int32_t>(static_cast<uint32_t>(b) << shift);
    } else {
        a >>= -shift;
        b >>= -shift;
    }
    out.a = a;
    out.b = b;
    out.c = -(gFixedMul(x0, a) + gFixedMul(y0, b));
}

void V_ClipRegion::BuildClipPolygon(V_ClipRegion* parent, V_ClipRegion* child, std::span<const Point2> points)
{
    std::vector<Point2>& polygon = PolygonScratch();
    polygon.clear();
    if (parent->clipPolygon != nullptr) {
        const Point2* clipped = nullptr;
        const uint8_t* flags = nullptr;
        int32_t count = 0;
        if (parent->ClipPolygon(points, clipped, flags, count, 0) != 0) {
            child->empty = 1;
            return;
        }
        polygon.assign(clipped, clipped + count);
    } else {
        polygon.reserve(points.size());
        for (const Point2& p : points)
            polygon.push_back({WholeToFixed(p.x), WholeToFixed(p.y)});
        if (polygon.empty()) {
            child->empty = 1;
            return;
        }
        Fixed minX = polygon[0].x, minY = polygon[0].y;
        for (const Point2& p : polygon) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
        }
        for (Point2& p : polygon) {
            p.x += p.x == minX ? kClipInset : -kClipInset;
            p.y += p.y == minY ? kClipInset : -kClipInset;
        }
    }
    if (polygon.empty()) {
        child->empty = 1;
        return;
    }
    V_ClipBox box{polygon[0].y, polygon[0].y, polygon[0].x, polygon[0].x};
    for (const Point2& p : polygon) {
        box.minY = std::min(box.minY, p.y);
        box.maxY = std::max(box.maxY, p.y);
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
    }
    child->clipBox = box;
    child->viewBox = parent->viewBox;
    if (!(static_cast<int64_t>(box.maxX) - box.minX > gMinRegionSize &&
          static_cast<int64_t>(box.maxY) - box.minY > gMinRegionSize)) {
        child->empty = 1;
        return;
    }
    const auto n = static_cast<int32_t>(polygon.size());
    auto* list = ListOf<Point2>(n);
    auto* edgeList = ListOf<V_EdgeEquation>(n);
    if (list == nullptr || edgeList == nullptr) {
        // No memory: nothing is drawn through the child.
        if (list != nullptr)
            list->Destroy();
        if (edgeList != nullptr)
            edgeList->Destroy();
        child->empty = 1;
        return;
    }
    auto* pts = static_cast<Point2*>(list->Lock());
    auto* eqs = static_cast<V_EdgeEquation*>(edgeList->Lock());
    for (int32_t i = 0; i < n; ++i) {
        pts[i] = polygon[static_cast<size_t>(i)];
        const Point2 from = polygon[static_cast<size_t>(i == 0 ? n - 1 : i - 1)];
        MakeEdgeEquation(from.x, from.y, pts[i].x, pts[i].y, eqs[i]);
    }
    child->clipPolygon = list;
    child->edges = edgeList;
}
