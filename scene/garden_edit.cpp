// The edit operations of the design tools on garden objects: moving an object or its
// origin, its ends and heights, dragging and inserting outline points and handles, the
// reshaping by outline style shared with features, grouping, bounds, fitting an outline
// to its features and snapping onto a face plane. Undoable actions call these with the
// two points of a drag; applying the inverse action undoes each.
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "framework/plane_geometry.h"

#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

V_Vector3 Sub(const V_Vector3& a, const V_Vector3& b) { return V_Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// An offset taken into a frame: only turn, shear and scale act on it.
V_Vector3 OffsetIntoFrame(const V_Transform* frame, const V_Vector3& d)
{
    if (frame == nullptr)
        return d;
    return Sub(frame->ApplyInverse(d), frame->ApplyInverse(V_Vector3{}));
}

V_Point2* OutlineData(V_TypedArray<V_Point2>* outline) { return static_cast<V_Point2*>(outline->Data()); }

bool IsSolid(const V_Object3D& o) { return o.IsShape() || o.IsMesh(); }

// The handle index after a reshape that may have reversed the outline (r = the point
// index it answered, i the handle asked).
int32_t HandleAfterReshape(int32_t r, int32_t i, int32_t n)
{
    if (r == i)
        return i;
    // The edge from point i to point i + 1 runs backwards after a reversal, so it now starts at
    // the point before r. For n = 4, i = 1 comes back as r = 2 and the handle is 1; i = 3 comes
    // back as r = 0 and wraps round to 3.
    return r - 1 < 0 ? n + r - 1 : r - 1;
}

// Point i of a circular outline moved along its own direction to the distance of the
// handle's midpoint plus u from the origin.
void PushCircleHandle(V_TypedArray<V_Point2>& outline, int32_t i, const V_Point2& u)
{
    const int32_t n = outline.Count();
    V_Point2* p = OutlineData(&outline);
    const V_Point2 a = p[i];
    const V_Point2 b = p[(i + 1) % n];
    // Halving the difference and adding it to b avoids the sum a + b, which could leave the 16.16
    // range when both coordinates are large.
    const V_Point2 mid{b.x + ((a.x - b.x) >> 1), b.y + ((a.y - b.y) >> 1)};
    const double mx = FixedToDouble(mid.x + u.x), my = FixedToDouble(mid.y + u.y);
    const double radius = std::sqrt(mx * mx + my * my);
    const double angle = (a.x == 0 && a.y == 0) ? 0.0 : std::atan2(FixedToDouble(a.y), FixedToDouble(a.x));
    // With a = (10, 0), b = (0, 10) and u = (1, 1), the midpoint goes from (5, 5) to (6, 6), so
    // the point lands at about (8.49, 0). The other points are stale until the caller reshapes the
    // circle from point i.
    p[i] = V_Point2{DoubleToFixed(radius * std::cos(angle)), DoubleToFixed(radius * std::sin(angle))};
}

}  // namespace

// ---- Shared reshaping ---------------------------------------------------------------------------

int32_t ReshapeOutlinePoints(V_TypedArray<V_Point2>& outline, int32_t style, bool axisTwo, const V_Point2& u,
                             int32_t index)
{
    // The result is the index at which the dragged point ends up, which can differ from the one
    // passed in. No derived data is recomputed here; that is left to the callers.
    const int32_t n = outline.Count();
    if (n == 0 || index < 0 || index >= n)
        return index;
    if (style == kOutlineAxisAligned) {
        V_Point2* p = OutlineData(&outline);
        const int32_t next = index + 1 < n ? index + 1 : 0;
        const int32_t prev = index > 0 ? index - 1 : n - 1;
        p[index].x += u.x;
        p[index].y += u.y;
        // Decides which neighbour shares which coordinate, so that the rectangle's edges stay
        // parallel to the axes. Under the even rule the point shares y with the previous corner
        // and x with the next. Moving corner 0 of (0,0) (0,3) (4,3) (4,0) by (1, 1) gives (1,1)
        // (1,3) (4,3) (4,1). For axis two the odd corners follow this rule instead.
        const bool evenRule = axisTwo ? (index == 1 || index == 3) : (index == 0 || index == 2);
        if (evenRule) {
            p[prev].y += u.y;
            p[next].x += u.x;
        } else {
            p[next].y += u.y;
            p[prev].x += u.x;
        }
    } else if (style == kOutlineCircular) {
        // The start point is copied because MakeCirclePoints rewrites the outline that holds it.
        // The count n is passed on, so the circle keeps its number of points.
        const V_Point2 start = OutlineData(&outline)[index];
        (void)MakeCirclePoints(outline, 0, 0, start.x + u.x, start.y + u.y, n);
        // The dragged point now counts as the circle's first one, whatever its index was before.
        index = 0;
    } else {
        return index;
    }
    // A drag across the opposite side can turn the outline's direction round. Reversing restores
    // it and moves point i to count - 1 - i, so index has to follow.
    if (OutlineNeedsReversal(outline)) {
        outline.Reverse();
        index = outline.Count() - index - 1;
    }
    return index;
}

V_Vector3 PlaneProjectionOffset(const V_Vector3& point, Fixed a, Fixed b, Fixed c, Fixed d)
{
    const double da = FixedToDouble(a), db = FixedToDouble(b), dc = FixedToDouble(c), dd = FixedToDouble(d);
    const double lengthSquared = da * da + db * db + dc * dc;
    // Collinear vertices give no plane: the point stays.
    if (lengthSquared == 0.0)
        return V_Vector3{};
    // t is the plane equation's value at the point divided by the squared normal length, so the
    // normal need not have unit length. For the plane 2z - 6 = 0 and a point at z = 5, t = 4 / 4 =
    // 1 and the offset is -2 in z, which lands on z = 3.
    const double t = (da * FixedToDouble(point.x) + db * FixedToDouble(point.y) + dc * FixedToDouble(point.z) + dd) /
                     lengthSquared;
    return V_Vector3{DoubleToFixed(-t * da), DoubleToFixed(-t * db), DoubleToFixed(-t * dc)};
}

// ---- Frames -----------------------------------------------------------------------------------

V_Vector3 V_GardenObject::WorldToObject(const V_Vector3& p) const
{
    return worldTransform != nullptr ? worldTransform->ApplyInverse(p) : p;
}

V_Vector3 V_GardenObject::WorldOffsetToObject(const V_Vector3& d) const { return OffsetIntoFrame(worldTransform, d); }

// Splits an object-space vector into the two outline coordinates u and the part h along the
// shape's axis. It serves points and offsets alike. An axis other than 1 to 3 gives h = 0.
void V_GardenObject::SplitShapeCoordinates(const V_Vector3& v, V_Point2& u, Fixed& h) const
{
    u = ObjectToShapeAxes(v.x, v.y, v.z);
    switch (axis) {
    case 1: h = v.x; break;
    case 2: h = v.y; break;
    case 3: h = v.z; break;
    default: h = 0; break;
    }
}

// ---- Moving ---------------------------------------------------------------------------------------

int32_t V_GardenObject::MoveBy(const V_Vector3& d)
{
    // The world offset is taken into the parent's frame, because the object's position is relative
    // to its parent; without a parent it is used as it is.
    const V_Vector3 moved = parent != nullptr ? OffsetIntoFrame(parent->worldTransform, d) : d;
    Translate(moved.x, moved.y, moved.z);
    RestOnGround();
    return 0;
}

int32_t V_GardenObject::MoveOrigin(const V_Vector3& d)
{
    // The origin moves in the parent's frame, as MoveBy does, so children of turned or
    // scaled groups keep their geometry where it is.
    const V_Vector3 moved = parent != nullptr ? OffsetIntoFrame(parent->worldTransform, d) : d;
    Translate(moved.x, moved.y, moved.z);
    V_Point2 u;
    Fixed h = 0;
    // The same world offset, now in the object's own frame, is taken off the outline and both end
    // heights. This cancels the move above, so the origin shifts while the shape stays where it
    // was in the world.
    SplitShapeCoordinates(WorldOffsetToObject(d), u, h);
    if (outline != nullptr) {
        V_Point2* p = OutlineData(outline);
        for (int32_t i = 0; i < outline->Count(); ++i) {
            p[i].x -= u.x;
            p[i].y -= u.y;
        }
    }
    AdjustHeights(-h, -h);
    Rebuild();
    return 0;
}

// Lifts an object whose world box reaches below zero, by whole units: a lowest value of -3 raises
// it by 3. An object above the ground is not lowered. It reads worldBox, so it belongs after the
// change of position or shape.
void V_GardenObject::RestOnGround()
{
    const int32_t lowest = worldBox.min[2];
    if (lowest < 0)
        Translate(0, 0, IntToFixed(-lowest));
}

// ---- Ends and heights ---------------------------------------------------------------------------

int32_t V_GardenObject::ShiftEnds(const V_Vector3& d1, const V_Vector3& d2)
{
    // Each end gets its own offset, split into a shift in the outline plane and a change of height
    // along the axis. Equal offsets move both ends alike; different ones shear or stretch the
    // shape.
    V_Point2 u1, u2;
    Fixed h1 = 0, h2 = 0;
    SplitShapeCoordinates(WorldOffsetToObject(d1), u1, h1);
    SplitShapeCoordinates(WorldOffsetToObject(d2), u2, h2);
    OffsetEnds(u1.x, u1.y, u2.x, u2.y);
    AdjustHeights(h1, h2);
    RestOnGround();
    return 0;
}

// On entry p1 and p2 are world points, of which only the part along the shape's axis counts. On
// return they hold the former world centres of the two ends, so a second call with them puts the
// heights back.
int32_t V_GardenObject::SetEndHeightsFromPoints(V_Vector3& p1, V_Vector3& p2)
{
    V_Point2 u;
    Fixed h1 = 0, h2 = 0;
    SplitShapeCoordinates(WorldToObject(p1), u, h1);
    SplitShapeCoordinates(WorldToObject(p2), u, h2);
    const V_Vector3 centre1 = ShapeToObjectAxes(end1Offset.x, end1Offset.y, end1Height);
    const V_Vector3 centre2 = ShapeToObjectAxes(end2Offset.x, end2Offset.y, end2Height);
    const V_Vector3 old1 = worldTransform != nullptr ? worldTransform->Apply(centre1) : centre1;
    const V_Vector3 old2 = worldTransform != nullptr ? worldTransform->Apply(centre2) : centre2;
    // AdjustHeights takes differences, not new heights: an end at 2 with a point at 5 is changed
    // by 3. The old centres are worked out above, before the heights they depend on change.
    AdjustHeights(h1 - end1Height, h2 - end2Height);
    p1 = old1;
    p2 = old2;
    return 0;
}

// ---- Outline editing ------------------------------------------------------------------------------

int32_t V_GardenObject::ReshapeOutline(const V_Point2& u, int32_t index)
{
    if (outline == nullptr)
        return index;
    // Only the points change here, so callers follow with Rebuild. Axis 2 swaps the corner
    // pairing, and DragHandle must choose its free coordinate by the same rule.
    return ReshapeOutlinePoints(*outline, outlineStyle, axis == 2, u, index);
}

int32_t V_GardenObject::DragHandle(const V_Vector3& d, int32_t index)
{
    if (outline == nullptr || index < 0 || index >= outline->Count())
        return index;
    V_Point2 u;
    Fixed h = 0;
    SplitShapeCoordinates(WorldOffsetToObject(d), u, h);
    const int32_t n = outline->Count();
    switch (outlineStyle) {
    case kOutlineFree:
        OffsetOutlineEdge(index, u.x, u.y);
        return index;
    case kOutlineAxisAligned: {
        // The edge moves only across itself.
        const bool keepFirst = (axis != 2) == (index == 0 || index == 2);
        // Dropping the component along the edge keeps the rectangle's length in that direction: if
        // both corners share x, only x may change.
        if (keepFirst)
            u.y = 0;
        else
            u.x = 0;
        const int32_t handle = HandleAfterReshape(ReshapeOutline(u, index), index, n);
        Rebuild();
        return handle;
    }
    case kOutlineCircular:
        // The push moves a single point; the reshape with a zero offset then draws the whole
        // circle from it. Rebuild must wait until both are done.
        PushCircleHandle(*outline, index, u);
        (void)ReshapeOutline(V_Point2{}, index);
        Rebuild();
        return 0;
    default:
        return index;
    }
}

int32_t V_GardenObject::DragOutlinePoint(const V_Vector3& d, int32_t index)
{
    if (outline == nullptr || index < 0 || index >= outline->Count())
        return index;
    V_Point2 u;
    Fixed h = 0;
    SplitShapeCoordinates(WorldOffsetToObject(d), u, h);
    if (h != 0)
        AdjustHeights(-h, -h);
    if (outlineStyle == kOutlineFree) {
        OffsetOutlinePoint(index, u.x, u.y);
    } else if (outlineStyle == kOutlineAxisAligned || outlineStyle == kOutlineCircular) {
        // The reshape may renumber the points, so the new index is returned for the caller to go
        // on dragging the same point.
        index = ReshapeOutline(u, index);
        Rebuild();
    }
    RestOnGround();
    return index;
}

int32_t V_GardenObject::InsertPointAt(const V_Vector3& p, int32_t index)
{
    if (outline == nullptr)
        return index;
    V_Point2 u;
    Fixed h = 0;
    SplitShapeCoordinates(WorldToObject(p), u, h);
    switch (outlineStyle) {
    case kOutlineAxisAligned:
        // A rectangle with an extra corner no longer fits the pairing of neighbours that the
        // axis-aligned reshape relies on, so the outline becomes free for good.
        outlineStyle = kOutlineFree;
        [[fallthrough]];
    case kOutlineFree:
        InsertOutlinePoint(index + 1, u);
        return index;
    case kOutlineCircular: {
        // On a circle the new point's position does not last: it raises the count, and the reshape
        // then lays all points out again from point index. Inserting into 12 points gives a circle
        // of 13.
        InsertOutlinePoint(index + 1, u);
        const int32_t r = ReshapeOutline(V_Point2{}, index);
        Rebuild();
        return r;
    }
    default:
        return index;
    }
}

// Answers -1 when fewer than four points exist, as three must remain, and index unchanged when it
// is out of range. out is written only for the free and axis-aligned styles.
int32_t V_GardenObject::DeletePoint(V_Vector3& out, int32_t index)
{
    if (outline == nullptr || outline->Count() < 4)
        return -1;
    if (index < 0 || index >= outline->Count())
        return index;
    switch (outlineStyle) {
    case kOutlineAxisAligned:
        outlineStyle = kOutlineFree;
        [[fallthrough]];
    case kOutlineFree: {
        const V_Point2 p = outline->Item(index);
        // The removed point is handed back in world coordinates at height 0 along the axis. That
        // is enough to insert it again, because InsertPointAt ignores the height.
        const V_Vector3 local = ShapeToObjectAxes(p.x, p.y, 0);
        out = worldTransform != nullptr ? worldTransform->Apply(local) : local;
        DeleteOutlinePoint(index);
        return index;
    }
    case kOutlineCircular: {
        DeleteOutlinePoint(index);
        // Point 0 exists whichever point was removed, so the smaller circle is drawn from it.
        const int32_t r = ReshapeOutline(V_Point2{}, 0);
        Rebuild();
        return r;
    }
    default:
        return index;
    }
}

// ---- Grouping and bounds ---------------------------------------------------------------------------

int32_t V_GardenObject::GroupChildren(const V_TypedArray<V_Object3D*>& list)
{
    // Answers 0 for an empty list, leaving this object alone, and 1 once the objects are grouped.
    if (list.Count() == 0)
        return 0;
    V_Box16 box = EmptyBox16();
    for (int32_t i = 0; i < list.Count(); ++i)
        UnionBox16(box, list.Item(i)->worldBox);
    Fixed centre[3];
    // Each bound is halved before adding, and each half rounds down to a whole unit: bounds 3 and
    // 6 give 1 + 3 = 4.
    for (int k = 0; k < 3; ++k)
        centre[k] = IntToFixed((box.min[k] >> 1) + (box.max[k] >> 1));
    SetPosition(centre[0], centre[1], centre[2]);
    // The first entry's parent stands for the whole list, so the entries must all have the same
    // parent. They leave it before they join this group, and the group then takes their place
    // under it.
    V_Object3D* oldParent = list.Item(0)->parent;
    if (oldParent != nullptr) {
        oldParent->RemoveChildren(list);
        AddChildren(list);
        oldParent->AddChild(this);
    } else {
        AddChildren(list);
    }
    return 1;
}

namespace {

// Only widens min and max, so the caller must start them inverted. Groups are walked recursively,
// and only vertices used by a polygon of the piece count. Objects without a shape or mesh, or
// without world vertices, add nothing.
void BoundsOf(const V_Object3D& o, V_Vector3& min, V_Vector3& max)
{
    if (o.IsGroup()) {
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            BoundsOf(*o.Child(i), min, max);
        return;
    }
    if (!IsSolid(o) || o.singlePiece == nullptr || o.worldVertices == nullptr)
        return;
    const int32_t vertexCount = o.worldVertices->Count();
    for (int32_t p = 0; p < o.singlePiece->PolygonCount(); ++p) {
        const V_PiecePolygon* polygon = o.singlePiece->Polygon(p);
        for (int32_t k = 0; k < polygon->IndexCount(); ++k) {
            if (polygon->Indexes()[k] >= vertexCount)
                continue;
            const V_Vector3 v = o.worldVertices->Item(polygon->Indexes()[k]);
            min = V_Vector3{std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = V_Vector3{std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
    }
}

}  // namespace

void V_GardenObject::GetBounds(V_Vector3& min, V_Vector3& max) const
{
    // The box starts inside out so that the first vertex sets both corners. If no vertex is found
    // it stays that way, with min above max, which callers can test for.
    min = V_Vector3{gFixedMaxCoord, gFixedMaxCoord, gFixedMaxCoord};
    max = V_Vector3{gFixedMinCoord, gFixedMinCoord, gFixedMinCoord};
    BoundsOf(*this, min, max);
}

void V_GardenObject::FitOutlineToFeatures()
{
    // A group has no outline of its own to fit: each garden object below it is fitted first, then
    // the group is rebuilt.
    if (IsGroup()) {
        for (int32_t i = 0; i < ChildCount(); ++i)
            if (auto* child = dynamic_cast<V_GardenObject*>(Child(i)); child != nullptr)
                child->FitOutlineToFeatures();
        Rebuild();
        return;
    }
    if (!IsSolid(*this)) {
        Rebuild();
        return;
    }
    if (surfaces == nullptr || outline == nullptr)
        return;
    bool featured = false;
    V_Vector3 corner0{}, corner1{};
    for (int32_t face = 0; face < surfaces->Count(); ++face) {
        V_Surface* surface = surfaces->Item(face);
        if (surface == nullptr || (surface->flags & kSurfaceAnyFeatureList) == 0)
            continue;
        // Each face with features is measured on its own, in its own frame.
        V_Point2 min{gFixedMaxCoord, gFixedMaxCoord};
        V_Point2 max{gFixedMinCoord, gFixedMinCoord};
        for (int32_t side = 0; side < 3; ++side) {
            for (int32_t k = 0; k < surface->FeatureCount(side); ++k) {
                auto* feature = dynamic_cast<V_GardenFeature*>(surface->FeatureAt(side, k));
                if (feature == nullptr)
                    continue;
                V_Point2 lo, hi;
                feature->GetFaceBounds(lo, hi);
                min = V_Point2{std::min(min.x, lo.x), std::min(min.y, lo.y)};
                max = V_Point2{std::max(max.x, hi.x), std::max(max.y, hi.y)};
            }
        }
        // Moves the face's features so that their common lower corner comes to (0, 0), matching
        // the new outline, which starts at the origin. The object is moved by that corner at the
        // end to make up for it.
        for (int32_t side = 0; side < 3; ++side)
            for (int32_t k = 0; k < surface->FeatureCount(side); ++k)
                if (V_Feature* feature = surface->FeatureAt(side, k); feature != nullptr)
                    feature->Translate2D(-min.x, -min.y);
        const V_Vector3 c0{min.x, min.y, 0}, c1{max.x, max.y, 0};
        // Both corners are overwritten for each face with features, so the last such face decides
        // the new outline and position.
        corner0 = surface->faceFrame != nullptr ? surface->faceFrame->Apply(c0) : c0;
        corner1 = surface->faceFrame != nullptr ? surface->faceFrame->Apply(c1) : c1;
        featured = true;
    }
    if (!featured)
        return;
    const V_Point2 a = ObjectToShapeAxes(corner0.x, corner0.y, corner0.z);
    const V_Point2 b = ObjectToShapeAxes(corner1.x, corner1.y, corner1.z);
    // The outline becomes the box between the two corners. If they are (3, 1) and (7, 4) in shape
    // axes, w = 4 and v = 3, giving (0,0) (0,3) (4,3) (4,0).
    const Fixed w = b.x - a.x, v = b.y - a.y;
    const V_Point2 rectangle[4] = {{0, 0}, {0, v}, {w, v}, {w, 0}};
    if (outline->SetCount(4) != 0)
        return;
    for (int32_t i = 0; i < 4; ++i)
        (void)outline->SetItem(i, rectangle[i]);
    Translate(corner0.x, corner0.y, corner0.z);
    Rebuild();
}

// ---- Snapping -------------------------------------------------------------------------------------

void V_GardenObject::SnapToFacePlane(V_Vector3& out, const V_Vector3& point, int32_t face) const
{
    // Set first, so that a missing polygon or missing world vertices leave the point unmoved.
    out = point;
    const V_PiecePolygon* polygon = GetPiecePolygon(face);
    if (polygon == nullptr || worldVertices == nullptr)
        return;
    const int32_t n = polygon->IndexCount();
    const int32_t vertexCount = worldVertices->Count();
    // A position past the polygon's end or an index past the vertex list gives the zero vector, so
    // the searches below can step k up to n without reading out of bounds.
    const auto vertex = [&](int32_t position) {
        const int32_t index = position < n ? polygon->Indexes()[position] : -1;
        return index >= 0 && index < vertexCount ? worldVertices->Item(index) : V_Vector3{};
    };
    // Starts with three vertices spread over about half the outline, which gives a steadier plane
    // than close neighbours: for n = 8 they are 0, 2 and 4.
    int32_t i0 = 0, i1 = (n + 2) / 4, i2 = (n + 1) / 2;
    int32_t k = 0;
    // Replaces coinciding vertices, since two equal points fix no plane. All three loops share k,
    // so together they take at most n steps. If vertices 0 and 1 of four coincide, i1 goes to 1
    // and then 2, and i2 ends at 3.
    while (k < n && vertex(i1) == vertex(i0))
        i1 = ++k;
    while (k < n && vertex(i2) == vertex(i0))
        i2 = ++k;
    while (k < n && vertex(i2) == vertex(i1))
        i2 = ++k;
    const V_Vector3 p0 = vertex(i0), p1 = vertex(i1), p2 = vertex(i2);
    Fixed a = 0, b = 0, c = 0, d = 0;
    (void)PlaneFromPoints(Point3{p0.x, p0.y, p0.z}, Point3{p1.x, p1.y, p1.z}, Point3{p2.x, p2.y, p2.z}, a, b, c, d);
    const V_Vector3 offset = PlaneProjectionOffset(point, a, b, c, d);
    out = V_Vector3{point.x + offset.x, point.y + offset.y, point.z + offset.z};
}

// Gives a direction, not a unit vector: the stored 16-bit components are widened as whole numbers,
// so 100 becomes 100.0. A face without a polygon gives the zero vector.
void V_GardenObject::GetFacePolygonNormal(V_Vector3& out, int32_t face) const
{
    const V_PiecePolygon* polygon = GetPiecePolygon(face);
    if (polygon == nullptr) {
        out = V_Vector3{};
        return;
    }
    const V_Direction16 n = polygon->worldNormal;
    out = V_Vector3{IntToFixed(n.x), IntToFixed(n.y), IntToFixed(n.z)};
}
