// Fixed-point clipping of polygons and segments against software regions and the view,
// and the integer clip of plan-view polygons against a pane rectangle.
#include "raster/polygon_clip.h"

#include <algorithm>
#include <cstdlib>

#include "framework/v_pane.h"

// Clips 16.16 polygons and segments one edge at a time through a process-wide classify and
// intersect pair, and clips plan-view integer polygons with separate arithmetic. SelectClipEdge
// sets the pair and the constant coordinate for an edge, and must run before the box test or the
// pass that uses them. A region polygon bounces between two locked scratch lists, skipping edges
// its bounding box already settles, and the caller gets pointers into whichever list holds the
// last result. Segments use the same pair but are moved in place. The pane clip runs four passes
// over two lists of its own and copies the outcome to gViewClipResult, which the next call
// overwrites.
ClassifyEdgeFn gClassifyEdgeFn = &ClassifyEdge;
IntersectEdgeFn gIntersectEdgeFn = &IntersectEdge;
Fixed gClipEdgeCoord = 0;

namespace {

// The code has the opposite sign to the distance: d = -5 gives 1 and d = 5 gives -1, so callers
// that test code < 0 are asking for outside.
int32_t SideOf(ClipDistance d) { return d < 0 ? kClipInside : (d == 0 ? kClipOnEdge : kClipOutside); }

// Keeps only the low 16 bits of the whole part, so 70000 becomes 4464 pixels. Shifting as unsigned
// avoids a signed overflow: -3 passes through 0xFFFD and comes out as 0xFFFD0000, which is -3.0.
Fixed WholeToFixed(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }

// Grows a locked scratch list to at least `count` elements (unlock, resize, relock).
bool EnsureLocked(V_Array* list, int32_t count)
{
    if (list == nullptr)
        return false;
    // Count alone is not enough: a list that is long enough but has no data pointer still goes
    // through the relock below.
    if (list->Count() >= count && list->Data() != nullptr)
        return true;
    list->Unlock();
    const int32_t r = list->SetCount(count);
    (void)list->Lock();
    // The relock is tried even after a failed resize, so success needs both the resize result and
    // a data pointer.
    return r == 0 && list->Data() != nullptr;
}

}  // namespace

bool EnsureLockedScratch(V_Array* list, int32_t count) { return EnsureLocked(list, count); }

// With dA = 1.0 and dB = -3.0, B is farther, so fromB is true and t = 3 / (1 + 3) = 0.75, or
// 0xC000, measured from B. The distances must not both be zero, since their sum is the divisor.
Fixed ClipCrossingT(ClipDistance dA, ClipDistance dB, bool& fromB)
{
    // Distances come from 16.16 coordinates and edge terms: far below 2^62.
    const int64_t ma = dA < 0 ? -dA : dA, mb = dB < 0 ? -dB : dB;
    // Equal distances measure from A, so in a tie the order of the arguments decides which end the
    // interpolation starts from.
    fromB = ma < mb;
    const int64_t far = fromB ? mb : ma, sum = ma + mb;
    const Fixed t = sum <= INT32_MAX ? gFixedDiv(static_cast<Fixed>(far), static_cast<Fixed>(sum))
                                     : static_cast<Fixed>(far * 65536 / sum);
    return std::clamp<Fixed>(t, 0, 0x10000);
}

Fixed ClipLerp(Fixed from, Fixed to, Fixed t)
{
    // The subtraction needs 64 bits: from -30000.0 to 30000.0 the difference is 60000.0, which a
    // 16.16 value cannot hold.
    const int64_t diff = int64_t{to} - from;
    if (diff == 0)
        return from;
    if (diff >= INT32_MIN && diff <= INT32_MAX)
        return static_cast<Fixed>(from + int64_t{gFixedMul(static_cast<Fixed>(diff), t)});
    return static_cast<Fixed>(from + FixedMulWide(diff, t));
}

// |a| and |b| are below 1.0 (the edge's normal is scaled so), so neither product wraps;
// their sum with c can pass 32 bits.
int32_t ClassifyEdge(Fixed x, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD)
{
    // Widening the first product makes both additions 64-bit.
    outD = int64_t{gFixedMul(edge.a, x)} + gFixedMul(edge.b, y) + edge.c;
    return SideOf(outD);
}

int32_t ClassifyHorizontal(Fixed, Fixed y, const V_EdgeEquation& edge, ClipDistance& outD)
{
    // The sign of b says which side is inside. For an edge at y = 100 and a vertex at y = 90, a
    // positive b gives -10, inside, and a negative b gives 10, outside. The equation's c is not
    // read, so gClipEdgeCoord must already belong to this edge.
    outD = edge.b >= 1 ? int64_t{y} - gClipEdgeCoord : int64_t{gClipEdgeCoord} - y;
    return SideOf(outD);
}

int32_t ClassifyVertical(Fixed x, Fixed, const V_EdgeEquation& edge, ClipDistance& outD)
{
    // The same rule in x: a positive a puts the inside at smaller x, any other a at larger x.
    outD = edge.a >= 1 ? int64_t{x} - gClipEdgeCoord : int64_t{gClipEdgeCoord} - x;
    return SideOf(outD);
}

int32_t IntersectEdge(const V_EdgeEquation&, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB, Point2& out)
{
    bool fromB = false;
    const Fixed t = ClipCrossingT(dA, dB, fromB);
    // Starting from the farther end gives the same point whichever end is passed as A, except when
    // the distances tie.
    out = fromB ? Point2{ClipLerp(b.x, a.x, t), ClipLerp(b.y, a.y, t)}
                : Point2{ClipLerp(a.x, b.x, t), ClipLerp(a.y, b.y, t)};
    return 1;
}

int32_t IntersectHorizontal(const V_EdgeEquation&, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB, Point2& out)
{
    bool fromB = false;
    const Fixed t = ClipCrossingT(dA, dB, fromB);
    // Only x is interpolated. From (0, 0) to (40, 40) with the edge at y = 10, the distances are
    // 10 and 30, so t = 0.75 from B and x = 40 - 40 * 0.75 = 10.
    out = {fromB ? ClipLerp(b.x, a.x, t) : ClipLerp(a.x, b.x, t), gClipEdgeCoord};
    return 1;
}

int32_t IntersectVertical(const V_EdgeEquation&, Point2 a, ClipDistance dA, Point2 b, ClipDistance dB, Point2& out)
{
    bool fromB = false;
    const Fixed t = ClipCrossingT(dA, dB, fromB);
    out = {gClipEdgeCoord, fromB ? ClipLerp(b.y, a.y, t) : ClipLerp(a.y, b.y, t)};
    return 1;
}

// The zero test on a comes first, so an equation with both terms zero is treated as horizontal.
ClipEdgeKind SelectClipEdge(const V_EdgeEquation& edge, Point2 onEdge)
{
    if (edge.a == 0) {
        gClassifyEdgeFn = &ClassifyHorizontal;
        gIntersectEdgeFn = &IntersectHorizontal;
        gClipEdgeCoord = onEdge.y;
        return ClipEdgeKind::Horizontal;
    }
    if (edge.b == 0) {
        gClassifyEdgeFn = &ClassifyVertical;
        gIntersectEdgeFn = &IntersectVertical;
        gClipEdgeCoord = onEdge.x;
        return ClipEdgeKind::Vertical;
    }
    // gClipEdgeCoord keeps its earlier value here, which does no harm because the general pair
    // does not read it.
    gClassifyEdgeFn = &ClassifyEdge;
    gIntersectEdgeFn = &IntersectEdge;
    return ClipEdgeKind::General;
}

ClipBoxSide ClassifyClipBox(ClipEdgeKind kind, const V_EdgeEquation& edge, Fixed minX, Fixed minY, Fixed maxX,
                            Fixed maxY)
{
    // worst receives the largest distance in the box and best the smallest. For a positive b, an
    // edge at y = 100 and a box from y = 10 to 50, worst is 50 - 100 = -50, so the whole box is
    // inside.
    ClipDistance worst = 0, best = 0;
    switch (kind) {
    case ClipEdgeKind::Horizontal:
        (void)ClassifyHorizontal(0, edge.b >= 1 ? maxY : minY, edge, worst);
        (void)ClassifyHorizontal(0, edge.b >= 1 ? minY : maxY, edge, best);
        break;
    case ClipEdgeKind::Vertical:
        (void)ClassifyVertical(edge.a >= 1 ? maxX : minX, 0, edge, worst);
        (void)ClassifyVertical(edge.a >= 1 ? minX : maxX, 0, edge, best);
        break;
    case ClipEdgeKind::General:
        // gFixedMul(a, x) is monotonic in x only while a x / 65536 cannot wrap, which a
        // normal below 1.0 (as MakeEdgeEquation scales it) guarantees; leave anything
        // else to the pass.
        if (edge.a <= -0x10000 || edge.a >= 0x10000 || edge.b <= -0x10000 || edge.b >= 0x10000)
            return ClipBoxSide::Across;
        (void)ClassifyEdge(edge.a > 0 ? maxX : minX, edge.b > 0 ? maxY : minY, edge, worst);
        (void)ClassifyEdge(edge.a > 0 ? minX : maxX, edge.b > 0 ? minY : maxY, edge, best);
        break;
    }
    // Both tests are strict, so a box that just touches the line is left to the pass, which deals
    // with vertices on the edge.
    if (worst < 0)
        return ClipBoxSide::Inside;
    if (best > 0)
        return ClipBoxSide::Outside;
    return ClipBoxSide::Across;
}

// Flag i belongs to the side from vertex i to the next one: nonzero for a side of the input, 0 for
// one made along a clip line. Cutting the square (0,0) (10,0) (10,10) (0,10) to x <= 5 gives (0,0)
// (5,0) (5,10) (0,10) with flags 1 0 1 1. The routines must already be selected for this edge.
int32_t ClipPolygonToEdge(const Point2* in, const uint8_t* inFlags, int32_t count, const V_EdgeEquation& edge,
                          Point2* out, uint8_t* outFlags, int32_t outCapacity, int32_t& outCount)
{
    outCount = 0;
    if (count < 3)
        return -1;
    int32_t n = 0;
    bool overflow = false;
    auto emit = [&](Point2 p, uint8_t flag) {
        // The walk carries on after the output is full but stores nothing more, and the pass is
        // refused at the end.
        if (n >= outCapacity) {
            overflow = true;
            return;
        }
        out[n] = p;
        outFlags[n] = flag;
        ++n;
    };
    // A crossing where the polygon leaves starts an edge along the clip line.
    auto cross = [&](int32_t outside, ClipDistance dOut, int32_t inside, ClipDistance dIn, bool entering) {
        Point2 p;
        gIntersectEdgeFn(edge, in[outside], dOut, in[inside], dIn, p);
        // An entry point takes the outside vertex's flag because it lies on the side that starts
        // at that vertex.
        emit(p, entering ? inFlags[outside] : uint8_t{0});
    };
    const bool kept = WalkClipPass(
        count, [&](int32_t i, ClipDistance& d) { return gClassifyEdgeFn(in[i].x, in[i].y, edge, d); },
        [&](int32_t i) { emit(in[i], inFlags[i]); }, cross,
        [&]() {
            // The last vertex output was on the line and the next one is outside, so the side
            // leaving it is no longer an input side.
            if (n > 0)
                outFlags[n - 1] = 0;
        });
    if (!kept)
        return -1;
    if (overflow || n < 3)
        return -1;
    outCount = n;
    return 0;
}

// Takes whole-pixel points. On success the outputs point into the shared scratch lists, so they
// last only until those lists are next used. On failure outCount is 0 and the two pointers are
// left unset.
int32_t V_ClipRegion::ClipPolygon(std::span<const Point2> points, const Point2*& outPoints, const uint8_t*& outFlags,
                                  int32_t& outCount, int32_t marginPx)
{
    outCount = 0;
    if (points.empty())
        return -1;
    // Narrowing to 16 bits here matches WholeToFixed, so the box and the converted vertices agree.
    int32_t minX = static_cast<int16_t>(points[0].x), maxX = minX;
    int32_t minY = static_cast<int16_t>(points[0].y), maxY = minY;
    for (const Point2& p : points) {
        const int32_t x = static_cast<int16_t>(p.x), y = static_cast<int16_t>(p.y);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int64_t m = static_cast<int64_t>(marginPx) * 65536;
    const int64_t one = 65536;
    // The overlap must exceed the margin on all four sides. If the polygon ends at x = 10 and the
    // clip box starts at x = 8, a margin of 1 passes and a margin of 2 is rejected. With a margin
    // of 0, merely touching is rejected too.
    if (!(maxX * one - clipBox.minX > m && clipBox.maxX - minX * one > m && maxY * one - clipBox.minY > m &&
          clipBox.maxY - minY * one > m))
        return -1;
    // Clip vertex e is used as a point on edge e, so there must be an equation for every clip
    // vertex.
    if (clipPolygon == nullptr || edges == nullptr || clipPolygon->Count() < 3 ||
        edges->Count() < clipPolygon->Count())
        return -1;
    const int32_t clipCount = clipPolygon->Count();
    // A convex polygon gains at most one vertex per edge, so this room is enough for it. One that
    // is not convex can gain more, and then the pass reports failure instead of writing past the
    // end.
    const int64_t needed64 = static_cast<int64_t>(points.size()) + clipCount;
    if (needed64 > 0x7FFFFFF)
        return -1;
    const auto needed = static_cast<int32_t>(needed64);
    if (!EnsureLocked(gClipPointsA, needed) || !EnsureLocked(gClipPointsB, needed) ||
        !EnsureLocked(gClipFlagsA, needed) || !EnsureLocked(gClipFlagsB, needed))
        return -1;
    // The pointers are fetched only after all four lists have grown, because growing changes them.
    auto* inPts = static_cast<Point2*>(gClipPointsA->Data());
    auto* inFlags = static_cast<uint8_t*>(gClipFlagsA->Data());
    auto* outPts = static_cast<Point2*>(gClipPointsB->Data());
    auto* outFl = static_cast<uint8_t*>(gClipFlagsB->Data());
    int32_t count = static_cast<int32_t>(points.size());
    // The first pass would refuse fewer than 3 points; passes skipped below must too.
    if (count < 3)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        inPts[i] = {WholeToFixed(points[static_cast<size_t>(i)].x), WholeToFixed(points[static_cast<size_t>(i)].y)};
        inFlags[i] = 1;
    }
    // Every pass's output lies within the input's box (crossings lie between their ends),
    // so the box of the points bounds the polygon at every edge: an edge it lies wholly
    // inside needs no pass, and one it lies wholly outside leaves nothing.
    const Fixed boxMinX = WholeToFixed(minX), boxMaxX = WholeToFixed(maxX);
    const Fixed boxMinY = WholeToFixed(minY), boxMaxY = WholeToFixed(maxY);
    const auto* clip = static_cast<const Point2*>(clipPolygon->Data());
    const auto* eqs = static_cast<const V_EdgeEquation*>(edges->Data());
    for (int32_t e = 0; e < clipCount; ++e) {
        // Must come before the box test, which reads gClipEdgeCoord, and before the pass, which
        // calls through the selected pair.
        const ClipEdgeKind kind = SelectClipEdge(eqs[e], clip[e]);
        const ClipBoxSide side = ClassifyClipBox(kind, eqs[e], boxMinX, boxMinY, boxMaxX, boxMaxY);
        if (side == ClipBoxSide::Inside)
            continue;
        if (side == ClipBoxSide::Outside)
            return -1;
        int32_t next = 0;
        if (ClipPolygonToEdge(inPts, inFlags, count, eqs[e], outPts, outFl, needed, next) != 0)
            return -1;
        count = next;
        // After the swap the newest polygon is again in inPts. A skipped edge does no swap, so
        // inPts is also right at the end when no pass ran at all.
        std::swap(inPts, outPts);
        std::swap(inFlags, outFl);
    }
    outPoints = inPts;
    outFlags = inFlags;
    outCount = count;
    return 0;
}

// Moving (0, 0) towards (40, 20) onto y = 5 gives t = 5 / 20 = 0.25 and x = 10. The two y values
// must differ; the callers ensure it by testing that one end is beyond the target and the other is
// not.
void ClipSegmentToY(Fixed& x, Fixed& y, Fixed target, Fixed otherX, Fixed otherY)
{
    const Fixed t = gFixedDiv(target - y, otherY - y);
    x += gFixedMul(t, otherX - x);
    y = target;
}

void ClipSegmentToX(Fixed& x, Fixed& y, Fixed target, Fixed otherX, Fixed otherY)
{
    const Fixed t = gFixedDiv(target - x, otherX - x);
    y += gFixedMul(t, otherY - y);
    x = target;
}

int32_t ClipSegmentToView(int32_t left, int32_t top, int32_t right, int32_t bottom, Fixed& x0, Fixed& y0, Fixed& x1,
                          Fixed& y1)
{
    const Fixed L = IntToFixed(left) + kClipInset;
    const Fixed T = IntToFixed(top) + kClipInset;
    const Fixed R = IntToFixed(right) - kClipInset;
    const Fixed B = IntToFixed(bottom) - kClipInset;
    // An end is moved only when the other end is on the inner side. If both are beyond the same
    // side nothing moves, and the last test rejects the segment.
    if (x0 < L && L <= x1)
        ClipSegmentToX(x0, y0, L, x1, y1);
    else if (x1 < L && L <= x0)
        ClipSegmentToX(x1, y1, L, x0, y0);
    if (R < x0 && x1 <= R)
        ClipSegmentToX(x0, y0, R, x1, y1);
    else if (R < x1 && x0 <= R)
        ClipSegmentToX(x1, y1, R, x0, y0);
    // Because y0 <= y1, only end 0 can be above the top by itself and only end 1 below the bottom,
    // so the mirrored cases are not needed.
    if (y0 < T && T <= y1)
        ClipSegmentToY(x0, y0, T, x1, y1);
    if (B < y1 && y0 <= B)
        ClipSegmentToY(x1, y1, B, x0, y0);
    // Checking end 0 is enough: a segment wholly beyond a side was not moved onto it, so end 0 is
    // still outside there.
    if (x0 < L || x0 > R || y0 < T || y0 > B)
        return -1;
    return 0;
}

namespace {

int32_t ClipSegmentThrough(const V_EdgeEquation& edge, Point2& end0, Point2& end1)
{
    ClipDistance d0 = 0, d1 = 0;
    gClassifyEdgeFn(end0.x, end0.y, edge, d0);
    gClassifyEdgeFn(end1.x, end1.y, edge, d1);
    if (d0 < 0) {
        if (d1 <= 0)
            return kSegmentKept;
        Point2 p;
        // The outside end is passed first, as in the polygon pass, so tied distances are resolved
        // from the same end in both.
        gIntersectEdgeFn(edge, end1, d1, end0, d0, p);
        end1 = p;
        return kSegmentMoved;
    }
    // With end 0 on the line, a segment going outside touches at a single point and is dropped,
    // while one lying along the line is kept.
    if (d0 == 0)
        return d1 > 0 ? kSegmentOutside : kSegmentKept;
    if (d1 >= 0)
        return kSegmentOutside;
    Point2 p;
    gIntersectEdgeFn(edge, end0, d0, end1, d1, p);
    end0 = p;
    return kSegmentMoved;
}

}  // namespace

int32_t ClipSegmentToEdge(const V_EdgeEquation& edge, Point2& end0, Point2& end1)
{
    gClassifyEdgeFn = &ClassifyEdge;
    gIntersectEdgeFn = &IntersectEdge;
    return ClipSegmentThrough(edge, end0, end1);
}

// Sets the pair but not gClipEdgeCoord, which must already hold the edge's y.
int32_t ClipSegmentToHorizontal(const V_EdgeEquation& edge, Point2& end0, Point2& end1)
{
    gClassifyEdgeFn = &ClassifyHorizontal;
    gIntersectEdgeFn = &IntersectHorizontal;
    return ClipSegmentThrough(edge, end0, end1);
}

// Here gClipEdgeCoord must already hold the edge's x.
int32_t ClipSegmentToVertical(const V_EdgeEquation& edge, Point2& end0, Point2& end1)
{
    gClassifyEdgeFn = &ClassifyVertical;
    gIntersectEdgeFn = &IntersectVertical;
    return ClipSegmentThrough(edge, end0, end1);
}

// Returns 0 when something is left and -1 when not. The ends are changed in place, so after -1
// they may already have been moved by earlier edges.
int32_t V_ClipRegion::ClipSegment(Point2& end0, Point2& end1)
{
    if (empty != 0)
        return -1;
    // A region without bounds keeps the segment as it is.
    if (bounded == 0 || clipPolygon == nullptr)
        return 0;
    if (std::max(end0.x, end1.x) < clipBox.minX || std::min(end0.x, end1.x) > clipBox.maxX ||
        std::max(end0.y, end1.y) < clipBox.minY || std::min(end0.y, end1.y) > clipBox.maxY)
        return -1;
    if (edges == nullptr)
        return -1;
    const int32_t n = std::min(clipPolygon->Count(), edges->Count());
    const auto* clip = static_cast<const Point2*>(clipPolygon->Data());
    const auto* eqs = static_cast<const V_EdgeEquation*>(edges->Data());
    for (int32_t e = 0; e < n; ++e) {
        // The same routines as ClipSegmentToEdge and its horizontal and vertical forms.
        SelectClipEdge(eqs[e], clip[e]);
        // Kept and moved are both non-negative, so only an outside verdict stops the loop.
        if (ClipSegmentThrough(eqs[e], end0, end1) < 0)
            return -1;
    }
    return 0;
}

// ---- Integer clip against a pane rectangle ------------------------------------------------------

namespace {

enum class ViewSide { Top, Bottom, Left, Right };

// Bounds are inclusive on all four sides, so a point exactly on the rectangle's border counts as
// inside.
bool InsideView(Point2 p, ViewSide side, int32_t bound)
{
    switch (side) {
    case ViewSide::Top: return p.y >= bound;
    case ViewSide::Bottom: return p.y <= bound;
    case ViewSide::Left: return p.x >= bound;
    case ViewSide::Right: return p.x <= bound;
    }
    return false;
}

// The boundary point between P and Q computed from P: 64-bit products, truncating division.
Point2 ViewCrossing(Point2 p, Point2 q, ViewSide side, int32_t bound)
{
    // From (0, 0) to (10, 3) at y = 2, x = 0 + 20 / 3 = 6; from the other end it is 10 + 10 / -3 =
    // 7, so direction matters. The divisor is nonzero because the caller asks only when the two
    // points are on different sides of the bound.
    if (side == ViewSide::Top || side == ViewSide::Bottom) {
        const int64_t num = (static_cast<int64_t>(bound) - p.y) * (static_cast<int64_t>(q.x) - p.x);
        return {static_cast<int32_t>(p.x + num / (static_cast<int64_t>(q.y) - p.y)), bound};
    }
    const int64_t num = (static_cast<int64_t>(q.y) - p.y) * (static_cast<int64_t>(bound) - p.x);
    return {bound, static_cast<int32_t>(p.y + num / (static_cast<int64_t>(q.x) - p.x))};
}

bool GrowList(V_PointList* list, int32_t count)
{
    // Only grows: a list that is already long enough keeps its count, so callers set the exact
    // count afterwards.
    return list != nullptr && (list->Count() >= count || list->SetCount(count) == 0) && list->Data() != nullptr;
}

V_PointList* EmptyViewResult()
{
    if (gViewClipResult != nullptr)
        (void)gViewClipResult->SetCount(0);
    return gViewClipResult;
}

bool EnsureViewBuffers()
{
    for (V_PointList** list : {&gViewClipA, &gViewClipB}) {
        if (*list != nullptr)
            continue;
        auto* made = NewObject<V_PointList>();
        if (made == nullptr)
            return false;
        // The global is assigned only after this succeeds, so a failure leaves it null and the
        // next call tries again.
        if (made->InitItems(0, 8) != 0) {
            made->Destroy();
            return false;
        }
        *list = made;
    }
    return true;
}

}  // namespace

V_PointList* ClipPolygonToView(std::span<const Point2> points, const plat::Rect& rect, int32_t offsetX, int32_t offsetY)
{
    if (gViewClipResult == nullptr)
        return nullptr;
    if (!EnsureViewBuffers())
        return EmptyViewResult();
    const int32_t ox = gCurrentPane != nullptr ? gCurrentPane->centerX : 0;
    const int32_t oy = gCurrentPane != nullptr ? gCurrentPane->centerY : 0;
    // The rectangle loses the pane origin, and the points lose the origin plus the offset, which
    // puts both in the same coordinates.
    const int32_t L = rect.left - ox, R = rect.right - ox, T = rect.top - oy, B = rect.bottom - oy;

    // Each pass can at most double the count of a polygon that is not convex.
    int32_t count = static_cast<int32_t>(points.size());
    // The limit is 2^24 points. Doubling in each of four passes gives at most 2^28, so count * 2
    // stays within 32 bits.
    if (count == 0 || count > 0x1000000)
        return EmptyViewResult();
    const Point2 shift{offsetX + ox, offsetY + oy};

    const struct {
        ViewSide side;
        int32_t bound;
    } passes[4] = {{ViewSide::Top, T}, {ViewSide::Bottom, B}, {ViewSide::Left, L}, {ViewSide::Right, R}};
    // B is written first because the indexed form passes points stored in A. A is first
    // overwritten in the second pass, when those points have been read.
    V_PointList* buffers[2] = {gViewClipB, gViewClipA};
    int32_t which = 0;
    const Point2* in = points.data();
    bool first = true;  // the first pass reads the caller's points, moved by the shift
    for (const auto& pass : passes) {
        V_PointList* outList = buffers[which];
        if (!GrowList(outList, count * 2))
            return EmptyViewResult();
        auto* out = static_cast<Point2*>(outList->Data());
        auto at = [&](int32_t i) {
            const Point2 p = in[i];
            return first ? Point2{p.x - shift.x, p.y - shift.y} : p;
        };
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The modulo closes the polygon by joining the last point to the first.
            const Point2 p = at(i), q = at((i + 1) % count);
            const bool pIn = InsideView(p, pass.side, pass.bound);
            const bool qIn = InsideView(q, pass.side, pass.bound);
            if (pIn)
                out[n++] = p;
            // If p lies exactly on the bound and q is outside, the crossing equals p, so the same
            // point is output twice.
            if (pIn != qIn)
                out[n++] = ViewCrossing(p, q, pass.side, pass.bound);
        }
        // Only an empty outcome ends the clip; one or two remaining points go on to the next pass.
        if (n == 0)
            return EmptyViewResult();
        (void)outList->SetCount(n);
        count = n;
        in = out;
        first = false;
        // The list just written is now the input, so the next pass must write to the other one.
        which ^= 1;
    }
    if (!GrowList(gViewClipResult, count))
        return EmptyViewResult();
    (void)gViewClipResult->SetCount(count);
    auto* result = static_cast<Point2*>(gViewClipResult->Data());
    for (int32_t i = 0; i < count; ++i)
        result[i] = {in[i].x, -in[i].y};
    return gViewClipResult;
}

V_PointList* ClipIndexedPolygonToView(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                      const plat::Rect& rect, int32_t offsetX, int32_t offsetY)
{
    if (gViewClipResult == nullptr)
        return nullptr;
    if (!EnsureViewBuffers())
        return EmptyViewResult();
    // Gathered into gViewClipA, which the first pass reads while it writes gViewClipB.
    const auto count = static_cast<int32_t>(indexes.size());
    if (count == 0 || count > 0x1000000 || !GrowList(gViewClipA, count))
        return EmptyViewResult();
    (void)gViewClipA->SetCount(count);
    auto* gathered = static_cast<Point2*>(gViewClipA->Data());
    for (int32_t i = 0; i < count; ++i) {
        const int16_t index = indexes[static_cast<size_t>(i)];
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        if (index < 0 || static_cast<size_t>(index) >= vertices.size())
            return EmptyViewResult();
        gathered[i] = vertices[static_cast<size_t>(index)];
    }
    return ClipPolygonToView(std::span<const Point2>(gathered, static_cast<size_t>(count)), rect, offsetX, offsetY);
}
