// What lies under the mouse in a plan view: the outline-level tests on a cached plan
// outline (faces, corners, edges) and the object-level ones over the tree of garden
// objects (picking a drop target, selecting whole objects, finding the part to reshape).
// They read outlines as the last drawing projected them; they never project.
#include "framework/plane_geometry.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/transform.h"

namespace {

// Finds which face, corner, edge or object a plan point falls on, from pixel points cached per
// view. An object looks up its outline by the view's index, and the outline checks the point
// against its bounds before it tries any part. The object methods walk the tree and leave what
// they found in hitPart, hitIndex and hitFace. GetFacingSide reads hitIndex, so in a view across
// the object's axis a part test has to come before it.
Point2 AsPoint(PlanPoint p) { return Point2{p.x, p.y}; }

V_Point16 NormalOf(const V_PiecePolygon& polygon)
{
    return V_Point16{polygon.worldNormal.x, polygon.worldNormal.y, polygon.worldNormal.z};
}

bool IsSolid(const V_Object3D& o) { return o.IsShape() || o.IsMesh(); }

V_GardenObject* AsGarden(V_Object3D* o) { return dynamic_cast<V_GardenObject*>(o); }

}  // namespace

// ---- Outlines ---------------------------------------------------------------------------------

PlanPoint V_PlanOutline::CornerInWindow(int32_t i) const
{
    const int32_t n = IndexCount();
    if (n == 0)
        return PlanPoint{};
    // Wraps i into the list, negative values too, so callers can step past either end: with 4
    // corners, -1 gives (-1 + 4) % 4 = 3 and 4 gives 0.
    const int32_t k = ((i % n) + n) % n;
    const int32_t index = IndexAt(k);
    const PlanPoint p = index < PointCount() ? PointAt(index) : PlanPoint{};
    const PlanPoint origin = planView != nullptr ? planView->GetOrigin() : PlanPoint{};
    return PlanPoint{p.x - origin.x, p.y - origin.y};
}

// A positive margin shrinks the bounds on all four sides. Project widens them by 4 pixels, so
// points from 100 to 200 give bounds of 96 to 204, and a margin of 6 then accepts only 103 to 197.
int32_t V_PlanOutline::HitTest(const V_Piece* piece, PlanPoint point, int32_t faceMask, int32_t margin) const
{
    if (!(minH + margin < point.x && point.x < maxH - margin && minV + margin < point.y && point.y < maxV - margin))
        return -1;
    return HitTestFaces(piece, point, faceMask);
}

// Gives the faceIndex of the first matching polygon in the piece's order, or -1; depth is not
// compared. Edge bits in the mask ask for a point near an edge, otherwise it must lie inside the
// face.
int32_t V_PlanOutline::HitTestFaces(const V_Piece* piece, PlanPoint point, int32_t faceMask) const
{
    if (piece == nullptr || planView == nullptr)
        return -1;
    const Point2 q = AsPoint(point);
    std::vector<Point2> corners;
    for (int32_t p = 0; p < piece->PolygonCount(); ++p) {
        const V_PiecePolygon* polygon = piece->Polygon(p);
        const int32_t facing = planView->ClassifyNormal(NormalOf(*polygon));
        const bool edgeMode = (faceMask & kFaceMaskEdges) != 0;
        if (edgeMode ? (faceMask & facing) == 0 : (facing & kFacingFront) == 0)
            continue;
        corners.clear();
        bool complete = true;
        for (int32_t k = 0; k < polygon->IndexCount() && complete; ++k) {
            const int32_t index = polygon->Indexes()[k];
            // Polygon indexes number the object's vertices, and Project stores its points in that
            // order. A polygon with a corner past the projected points is left out whole.
            complete = index < PointCount();
            if (complete)
                corners.push_back(AsPoint(PointAt(index)));
        }
        if (!complete || corners.empty())
            continue;
        const size_t n = corners.size();
        if (edgeMode) {
            for (size_t i = 0; i < n; ++i)
                if (PointNearSegment(q, corners[i], corners[(i + 1) % n]) != 0)
                    return polygon->faceIndex;
            continue;
        }
        int32_t side = kSideRight;
        for (size_t i = 0; i < n; ++i) {
            side = PointSide(q, corners[i], corners[(i + 1) % n]);
            // For a polygon facing the viewer, one edge with the point on its left puts the point
            // outside, so the other edges need no test.
            if (side == kSideLeft)
                break;
        }
        if (side != kSideLeft && side != kSideDegenerate)
            return polygon->faceIndex;
    }
    return -1;
}

// Tries corners before edges, because near a corner the edges that meet there would match too. A
// corner hit moves point onto the corner; an edge hit leaves it as it was.
int32_t V_PlanOutline::HitTestParts(PlanPoint& point, int32_t& corner, int32_t& second, int32_t shapeKind) const
{
    corner = -1;
    second = -1;
    if (!(minH < point.x && point.x < maxH && minV < point.y && point.y < maxV))
        return kHitNothing;
    if (shapeMode == kOutlineModeBox)
        return kHitBody;
    const int32_t n = IndexCount();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = IndexAt(i);
        if (index >= PointCount())
            continue;
        const PlanPoint p = PointAt(index);
        // Both comparisons are strict, so a corner at 100 takes 98 to 103 on each axis.
        if (!(p.x - 3 < point.x && point.x < p.x + 4 && p.y - 3 < point.y && point.y < p.y + 4))
            continue;
        int32_t hit = i;
        int32_t part = kHitPoint;
        if (shapeMode == kOutlineModeProfile) {
            // Corner 1 is reported as 0 and corner 3 as 2, so either corner of an end stands for
            // edge 0 or edge 2, which the edge loop below also reports as kHitEdge.
            if (shapeKind == kShapePrism) {
                if (hit == 1)
                    hit = 0;
                else if (hit == 3)
                    hit = 2;
                part = kHitEdge;
            } else if (shapeKind == kShapeCone || shapeKind == kShapeDome) {
                part = kHitEdge;
            } else {
                part = (i == 0 || i == 2) ? kHitEdge : kHitHandle;
            }
        }
        point = p;
        corner = hit;
        second = hit;
        return part;
    }
    // Edge i runs from corner i to the next, the last one back to corner 0. In a profile, edges 0
    // and 2 are the ends and the others are handles.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a = IndexAt(i), b = IndexAt((i + 1) % n);
        if (a >= PointCount() || b >= PointCount())
            continue;
        if (PointNearSegment(AsPoint(point), AsPoint(PointAt(a)), AsPoint(PointAt(b))) == 0)
            continue;
        corner = i;
        second = i;
        if (shapeMode == kOutlineModeProfile)
            return (i == 0 || i == 2) ? kHitEdge : kHitHandle;
        return kHitEdge;
    }
    return kHitNothing;
}

// ---- Objects ----------------------------------------------------------------------------------

void V_GardenObject::FillPlanDrawInfo(V_PlanView* view, PlanDrawInfo& info) const
{
    info.vertices = worldVertices;
    info.layer = layer;
    info.pieceList = pieceList;
    info.piece = singlePiece;
    info.planView = view;
    info.colour = (LayerFlags(layer) & kLayerOwnColour) != 0 ? LayerColour(layer) : outsideColor;
    if (worldTransform != nullptr) {
        worldTransform->GetPosition(info.position);
        worldTransform->GetAngles(info.rotation);
    }
    info.boxMin = V_Point16{worldBox.min[0], worldBox.min[1], worldBox.min[2]};
    info.boxMax = V_Point16{worldBox.max[0], worldBox.max[1], worldBox.max[2]};
    info.outlineStyle = static_cast<int16_t>(outlineStyle);
    info.unlocked = (GetLockFlags() & kLockLocked) == 0 ? 1 : 0;
    info.edgeOn = 0;
}

int32_t V_GardenObject::GetOutlineMode(const V_PlanView& view) const
{
    const V_PlanOutline* outline = GetPlanOutline(view.GetIndex());
    return outline != nullptr ? outline->shapeMode : 0;
}

int32_t V_GardenObject::HitTestOutline(PlanPoint point, const V_PlanView& view) const
{
    if (IsGroup() || (GetLockFlags() & kLockHidden) != 0)
        return -1;
    const V_PlanOutline* outline = GetPlanOutline(view.GetIndex());
    return outline != nullptr ? outline->HitTest(singlePiece, point, kFaceMaskEdges, 0) : -1;
}

// The object's own test comes first and decides whether its children are searched: a solid the
// point misses hides its whole subtree. A hit on a child replaces the object's own, and the world
// root answers itself when nothing else is hit.
V_Object3D* V_GardenObject::HitTestTree(PlanPoint point, const V_PlanView& view, V_Object3D* hitParent, int32_t mode)
{
    (void)hitParent;  // handed down by the design; the answer does not depend on it
    V_Object3D* result = nullptr;
    if (kind == kObjectWorldRoot) {
        hitPart = kHitBody;
        result = this;
    } else if (IsGroup()) {
        // Provisional: it only lets the search of the children begin, and the code after the loop
        // settles the group's answer.
        hitPart = kHitBody;
    } else if (IsSolid(*this)) {
        const V_PlanOutline* outline = GetPlanOutline(view.GetIndex());
        const int32_t face = outline != nullptr ? outline->HitTest(singlePiece, point, kFaceMaskBody, 0) : -1;
        if (face < 0) {
            hitPart = kHitNothing;
        } else {
            hitIndex = static_cast<int16_t>(view.FaceForAxis(axis));
            hitPart = kHitBody;
            result = this;
        }
    } else {
        hitPart = kHitNothing;
    }
    if (ChildCount() > 0 && hitPart != kHitNothing) {
        // The last drawn lies on top.
        for (int32_t i = ChildCount() - 1; i >= 0; --i) {
            V_GardenObject* child = AsGarden(Child(i));
            if (child == nullptr)
                continue;
            if (V_Object3D* hit = child->HitTestTree(point, view, this, mode); hit != nullptr) {
                hitPart = kHitNothing;
                result = hit;
                break;
            }
        }
    }
    if (kind == kObjectWorldRoot) {
        hitPart = kHitNothing;
    } else if (IsGroup()) {
        if (result == nullptr) {
            hitPart = kHitNothing;
        } else if (result->parent == this) {
            // A hit on a direct child becomes a hit on the group, and this repeats at each level:
            // a solid in a group in another group comes back as the outer group.
            if (V_GardenObject* child = AsGarden(result); child != nullptr)
                child->hitPart = kHitNothing;
            hitPart = kHitBody;
            result = this;
        }
    } else if (IsSolid(*this) && hitPart == kHitBody) {
        // Filters only a hit on this object itself; a hit on a child has already passed its own
        // filter. A refused object gives nullptr, so the parent's loop goes on to the siblings
        // drawn beneath it.
        bool accepted = (LayerFlags(layer) & (kLayerLocked | kLayerHidden)) == 0;
        if (accepted) {
            switch (mode) {
            case 1: accepted = (lockBits & kLockLocked) != 0; break;
            case 2: accepted = (lockBits & kLockHidden) != 0; break;
            case 4: accepted = (lockBits & (kLockLocked | kLockHidden)) == 0; break;
            default: break;  // 7: every object
            }
        }
        if (!accepted) {
            hitPart = kHitNothing;
            result = nullptr;
        }
    }
    return result;
}

// viewPoint is in view units and, on a corner or edge hit, is moved onto that part. A group
// answers kHitBody when the point is over a member that is neither locked nor hidden.
int32_t V_GardenObject::HitTestParts(PlanPoint point, V_Point2& viewPoint, const V_PlanView& view)
{
    int32_t result = kHitNothing;
    if (kind == kObjectWorldRoot) {
        hitIndex = -1;
        hitFace = -1;
        return kHitNothing;
    }
    if (IsGroup()) {
        hitIndex = -1;
        hitFace = -1;
        for (int32_t i = 0; i < ChildCount() && result == kHitNothing; ++i)
            if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
                if (child->HitTestTree(point, view, this, 4) != nullptr)
                    result = kHitBody;
    } else if (IsSolid(*this) && (GetLockFlags() & (kLockLocked | kLockHidden)) == 0) {
        const V_PlanOutline* outline = GetPlanOutline(view.GetIndex());
        if (outline == nullptr)
            return kHitNothing;
        int32_t corner = -1, second = -1;
        const int32_t part = outline->HitTestParts(point, corner, second, shapeKind);
        hitIndex = static_cast<int16_t>(corner);
        const auto vertexOf = [&](int32_t i, V_Point2& out) {
            const int32_t n = outline->IndexCount();
            if (n == 0 || worldVertices == nullptr)
                return false;
            // Corner numbers wrap, so corner + 1 also works for the last edge.
            const int32_t index = outline->IndexAt(((i % n) + n) % n);
            if (index >= worldVertices->Count())
                return false;
            out = view.MapPointToPair(kMapWorldToView, worldVertices->Item(index));
            return true;
        };
        if (part == kHitNothing || part == kHitBody) {
            hitPart = kHitBody;
            hitFace = static_cast<int16_t>(HitTestOutline(point, view));
            if (hitFace != -1)
                SetHitPart(kHitHandle);
            else
                hitFace = static_cast<int16_t>(outline->HitTest(singlePiece, point, kFaceMaskBody, 0));
            result = hitFace == -1 ? kHitNothing : hitPart;
        } else if (part == kHitPoint) {
            hitFace = static_cast<int16_t>(HitTestOutline(point, view));
            hitPart = kHitPoint;
            (void)vertexOf(corner, viewPoint);
            result = part;
        } else if (part == kHitEdge || part == kHitHandle) {
            hitFace = static_cast<int16_t>(HitTestOutline(point, view));
            V_Point2 a, b;
            if (vertexOf(corner, a) && vertexOf(corner + 1, b)) {
                // The foot comes as an offset from the point: with (3, 4) and an edge from (0, 0)
                // to (10, 0) it is (0, -4), which moves viewPoint to (3, 0).
                const Point2 offset = FootOfPerpendicularFixed(viewPoint.x, viewPoint.y, a.x, a.y, b.x, b.y);
                viewPoint = V_Point2{viewPoint.x + offset.x, viewPoint.y + offset.y};
            }
            hitPart = static_cast<int16_t>(part);
            result = part;
        }
    }
    // A member of a group keeps no hit part after this test, yet the result still goes back to the
    // caller.
    if (parent != nullptr && parent->IsGroup())
        hitPart = kHitNothing;
    return result;
}

// Answers 1 or 2 for an end and 3 for neither. Seen along the axis, face 1 gives 2, or 1 when
// end2Height is the smaller. Across it hitIndex decides: for a shape that is neither cone nor dome
// and not inverted, 0 gives 2, 2 gives 1 and the rest give 3.
int32_t V_GardenObject::GetFacingSide(const V_PlanView& view) const
{
    const bool inverted = end2Height < end1Height;
    switch (view.FaceForAxis(axis)) {
    case 1: return inverted ? 1 : 2;
    case 2: return inverted ? 2 : 1;
    default: break;
    }
    if (shapeKind == kShapeCone || shapeKind == kShapeDome)
        return hitIndex == 2 ? 1 : 2;
    if (hitIndex == 0)
        return inverted ? 1 : 2;
    if (hitIndex == 2)
        return inverted ? 2 : 1;
    return 3;
}

// Prefers a child to its parent, so a solid is the answer only when nothing below it is. An object
// that is skipped or excluded, or a solid the point misses, takes its whole subtree out of the
// search.
V_Object3D* PickPlanObject(V_Object3D* object, V_Object3D* skip, const V_PlanView& view, PlanPoint point,
                           const V_TypedArray<V_Object3D*>* exclusions)
{
    if (object == nullptr || object == skip)
        return nullptr;
    if (exclusions != nullptr && exclusions->FindItem(object) > 0)
        return nullptr;
    V_Object3D* candidate = nullptr;
    if (IsSolid(*object)) {
        // With something to skip, a solid must also share depth with it in this view to be a
        // target.
        if (skip != nullptr && object->CompareBoxes(*skip, view.GetDepthAxis()) == kContainApart)
            return nullptr;
        const auto* garden = dynamic_cast<const V_GardenObject*>(object);
        const V_PlanOutline* outline = garden != nullptr ? garden->GetPlanOutline(view.GetIndex()) : nullptr;
        if (outline == nullptr || outline->HitTest(object->singlePiece, point, kFaceMaskBody, 6) < 0)
            return nullptr;
        if (object->parent != nullptr && object->parent->IsGroup() && object->parent == skip)
            return nullptr;
        candidate = object;
    } else if (object->kind == kObjectWorldRoot) {
        candidate = object;
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        if (V_Object3D* found = PickPlanObject(object->Child(i), skip, view, point, exclusions); found != nullptr)
            return found;
    return candidate;
}
