// The surface editor's outline edits of a garden feature: the five undoable actions of
// the objects' outline editing, in the face's flat coordinates, through the feature's
// placement, ending with the feature's update.
#include <cmath>

#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/transform.h"

namespace {

// The offset is the difference of two inverse-mapped points, so the placement's shift cancels out.
// With a pure shift of (10, 5), d = (2, 0) gives (-8, -5) minus (-10, -5), which is (2, 0) again.
V_Point2 OffsetIntoPlacement(const V_Transform* placement, const V_Point2& d)
{
    if (placement == nullptr)
        return d;
    const V_Point2 moved = placement->ApplyInverse2D(d.x, d.y);
    const V_Point2 zero = placement->ApplyInverse2D(0, 0);
    return V_Point2{moved.x - zero.x, moved.y - zero.y};
}

V_Point2 PointIntoPlacement(const V_Transform* placement, const V_Point2& p)
{
    return placement != nullptr ? placement->ApplyInverse2D(p.x, p.y) : p;
}

}  // namespace

// Changes the points only, so each caller runs Update afterwards. The false selects the corner
// pairing in which points 0 and 2 share their x with the next point.
int32_t V_GardenFeature::ReshapeOutline(const V_Point2& u, int32_t index)
{
    if (outline == nullptr)
        return index;
    return ReshapeOutlinePoints(*outline, subtype, false, u, index);
}

int32_t V_GardenFeature::Translate(const V_Point2& d)
{
    Translate2D(d.x, d.y);
    return 0;
}

int32_t V_GardenFeature::DragPoint(const V_Point2& d, int32_t index)
{
    const V_Point2 u = OffsetIntoPlacement(placement, d);
    if (subtype == kOutlineFree) {
        MovePoint(index, u.x, u.y);
    } else if (subtype == kOutlineAxisAligned || subtype == kOutlineCircular) {
        index = ReshapeOutline(u, index);
        Update();
    }
    return index;
}

int32_t V_GardenFeature::DragHandle(const V_Point2& d, int32_t index)
{
    if (outline == nullptr || index < 0 || index >= outline->Count())
        return index;
    V_Point2 u = OffsetIntoPlacement(placement, d);
    const int32_t n = outline->Count();
    switch (subtype) {
    case kOutlineFree:
        MoveEdge(index, u.x, u.y);
        return index;
    case kOutlineAxisAligned: {
        // Handle i is the edge from point i to the next one. Edges 0 and 2 have one common x, so
        // only x may move them; the others have a common y.
        if (index == 0 || index == 2)
            u.y = 0;
        else
            u.x = 0;
        const int32_t r = ReshapeOutline(u, index);
        int32_t handle = index;
        // A changed index means the outline was reversed, and the edge then starts one point
        // earlier: with n = 4, handle 0 comes back as r = 3 and is now handle 2.
        if (r != index)
            handle = r - 1 < 0 ? n + r - 1 : r - 1;
        Update();
        return handle;
    }
    case kOutlineCircular: {
        auto* p = static_cast<V_Point2*>(outline->Data());
        const V_Point2 a = p[index];
        const V_Point2 b = p[(index + 1) % n];
        const V_Point2 mid{b.x + ((a.x - b.x) >> 1), b.y + ((a.y - b.y) >> 1)};
        const double mx = FixedToDouble(mid.x + u.x), my = FixedToDouble(mid.y + u.y);
        const double radius = std::sqrt(mx * mx + my * my);
        const double angle = (a.x == 0 && a.y == 0) ? 0.0 : std::atan2(FixedToDouble(a.y), FixedToDouble(a.x));
        // The point keeps its direction from the origin and takes the distance of the moved
        // midpoint, so a midpoint dragged to (3, 4) gives radius 5. The reshape with a zero offset
        // then redraws the circle from this point.
        p[index] = V_Point2{DoubleToFixed(radius * std::cos(angle)), DoubleToFixed(radius * std::sin(angle))};
        const int32_t r = ReshapeOutline(V_Point2{}, index);
        Update();
        return r;
    }
    default:
        return index;
    }
}

int32_t V_GardenFeature::InsertPointAt(const V_Point2& p, int32_t index)
{
    const V_Point2 q = PointIntoPlacement(placement, p);
    switch (subtype) {
    case kOutlineAxisAligned:
        SetSubtype(kOutlineFree);
        [[fallthrough]];
    case kOutlineFree:
        InsertOutlinePoint(index + 1, q);
        return index;
    case kOutlineCircular: {
        InsertOutlinePoint(index + 1, q);
        // The inserted point only raises the count; the reshape lays out all the points again from
        // point index.
        const int32_t r = ReshapeOutline(V_Point2{}, index);
        Update();
        return r;
    }
    default:
        return index;
    }
}

// Answers -1 below four points, since three must remain. For the free and axis-aligned styles, out
// receives the removed point in face coordinates, ready for InsertPointAt with index - 1; for a
// circle it is left as it was.
int32_t V_GardenFeature::DeletePoint(V_Point2& out, int32_t index)
{
    if (outline == nullptr || outline->Count() < 4)
        return -1;
    if (index < 0 || index >= outline->Count())
        return index;
    switch (subtype) {
    case kOutlineAxisAligned:
        SetSubtype(kOutlineFree);
        [[fallthrough]];
    case kOutlineFree: {
        const V_Point2 p = outline->Item(index);
        out = placement != nullptr ? placement->Apply2D(p.x, p.y) : p;
        DeleteOutlinePoint(index);
        return index;
    }
    case kOutlineCircular: {
        DeleteOutlinePoint(index);
        const int32_t r = ReshapeOutline(V_Point2{}, 0);
        Update();
        return r;
    }
    default:
        return index;
    }
}
