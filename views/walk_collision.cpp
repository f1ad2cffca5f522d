// The walk collision test and the observer's move with collision.
#include "views/walk_collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/app_init.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/matrix.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "views/observer.h"

// Moves the observer by a step and takes the step back when its path meets something solid.
// ApplyStepWithCollision first puts the eye at the end point and looks up its cell, then sends a
// ray from the old point through RayBlocked, which tries a cell's polygons with BlocksRay. That
// one combines the plane meeting of RayHitsPlane with the opening test of PointInOpening. The
// outline list below is shared scratch, overwritten for each feature tested, so two tests must not
// run at once.
V_TypedArray<Point2>* gOpeningPoints = nullptr;

namespace {

constexpr double kNoMeeting = std::numeric_limits<double>::infinity();

int16_t ToUnits(double v)
{
    // Clamped before the cast, because converting a double outside the int16_t range is undefined;
    // 40000.7 gives 32767 and -3.9 gives -3.
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

bool MakeOpeningPoints()
{
    if (gOpeningPoints != nullptr)
        return true;
    gOpeningPoints = NewEmptyList<V_TypedArray<Point2>>();
    return gOpeningPoints != nullptr;
}

// The two coordinates of a point kept by the projection that drops `dropped` (0 x, 1 y,
// 2 z): (z, y), (x, z) or (y, x).
Point2 Project(int32_t dropped, int32_t px, int32_t py, int32_t pz)
{
    // The three pairs have the same handedness, so one rule on the sign of the dropped normal
    // component serves them all. Swapping the order of one pair would turn inside and outside
    // round for that axis.
    switch (dropped) {
    case 0:
        return Point2{pz, py};
    case 1:
        return Point2{px, pz};
    default:
        return Point2{py, px};
    }
}

// Whether the ray passes a related surface's passable polygon: the list of that surface's
// polygons (several when it is shown by more than one; each is tried).
template <class Visit>
bool ForEachRelatedPolygon(const V_Surface& surface, Visit&& visit)
{
    for (const V_TypedArray<V_SurfaceLink>* list : surface.overlaps) {
        if (list == nullptr)
            continue;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const V_Surface* other = list->Item(i).surface;
            if (other == nullptr)
                continue;
            // The single polygon is a fallback for a null or empty list; when the list has entries
            // it is not looked at.
            if (other->polygons != nullptr && other->polygons->Count() > 0) {
                for (int32_t j = 0; j < other->polygons->Count(); ++j)
                    if (other->polygons->Item(j) != nullptr && visit(*other->polygons->Item(j)))
                        return true;
            } else if (other->polygon != nullptr && visit(*other->polygon)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void FreeOpeningPoints()
{
    if (gOpeningPoints != nullptr)
        gOpeningPoints->Destroy();
    gOpeningPoints = nullptr;
}

V_WalkRay MakeWalkRay(const V_Point16& from, const V_Point16& to)
{
    V_WalkRay ray;
    ray.origin[0] = from.x;
    ray.origin[1] = from.y;
    ray.origin[2] = from.z;
    double d[3] = {static_cast<double>(to.x - from.x), static_cast<double>(to.y - from.y),
                   static_cast<double>(to.z - from.z)};
    ray.length = ComputeVectorLength(d);
    // From (0, 0, 0) to (30, 40, 0) the length is 50 and the direction (0.6, 0.8, 0). A zero
    // length skips the division and leaves the direction at 0.
    if (ray.length > 0)
        for (int32_t a = 0; a < 3; ++a)
            ray.direction[a] = d[a] / ray.length;
    return ray;
}

int32_t RayHitsPlane(const V_PiecePolygon& polygon, const V_WalkRay& ray, double& outDistance)
{
    outDistance = kNoMeeting;
    const int32_t n = polygon.IndexCount();
    const V_Object3D* object = polygon.piece != nullptr ? polygon.piece->object : nullptr;
    if (n == 0 || object == nullptr || object->worldVertices == nullptr || !(ray.length > 0))
        return 0;
    const V_TypedArray<V_Vector3>& world = *object->worldVertices;
    const uint16_t* indexes = polygon.Indexes();
    // All indexes are checked before the first read, since the vertex lambda below does no check
    // of its own.
    for (int32_t i = 0; i < n; ++i)
        if (indexes[i] >= world.Count())
            return 0;
    auto vertex = [&](int32_t i) { return world.Item(indexes[i]); };

    // With 8 vertices the search starts from 0, 2 and 4, with 4 from 0, 1 and 2. k only moves
    // forward through the three loops, so together they take at most n steps, and a polygon of one
    // or two vertices ends with an index at n and is turned away.
    int32_t i0 = 0;
    int32_t i1 = (n + 2) / 4;
    int32_t i2 = (n + 1) / 2;
    int32_t k = 0;
    while (k < n && vertex(i1) == vertex(i0))
        i1 = ++k;
    while (k < n && vertex(i2) == vertex(i0))
        i2 = ++k;
    while (k < n && vertex(i2) == vertex(i1))
        i2 = ++k;
    // The search ran off the list: every vertex coincides, there is no plane.
    if (i1 >= n || i2 >= n)
        return 0;

    const V_Vector3 p0 = vertex(i0), p1 = vertex(i1), p2 = vertex(i2);
    double a = 0, b = 0, c = 0, d = 0;
    PlaneFromPointsDouble(Point3{p0.x, p0.y, p0.z}, Point3{p1.x, p1.y, p1.z}, Point3{p2.x, p2.y, p2.z}, a, b, c, d);
    const double denom = ray.direction[0] * a + ray.direction[2] * c + ray.direction[1] * b;
    const double num = ray.origin[0] * a + ray.origin[2] * c + ray.origin[1] * b + d;
    if (denom == 0)
        return 0;
    // The direction has unit length, so t is a distance in world units. For the plane z = 10 (c =
    // 1, d = -10), an eye at z = 4 looking straight up has denom 1 and num -6, hence t = 6.
    const double t = -num / denom;
    // Half-open by the sign: a step that ends on the plane meets it only when it runs
    // against the normal.
    const bool meets = denom < 0 ? (t >= 0 && t <= ray.length) : (t >= 0 && t < ray.length);
    if (!meets)
        return 0;
    outDistance = t;
    return 1;
}

int32_t PointInOpening(const V_PiecePolygon& polygon, const V_Point16& point)
{
    const V_Surface* surface = polygon.surface;
    if (surface == nullptr || surface->features[1] == nullptr)
        return kNotInOpening;
    if (!MakeOpeningPoints())
        return kNotInOpening;
    const V_Direction16& normal = polygon.worldNormal;
    const int32_t ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
    const int32_t m = std::max({ax, ay, az});
    // Dropping the largest component keeps the outline from collapsing to a line in the
    // projection; ties go to x, then y. A normal of (0, 100, -200) drops z and, being negative
    // there, takes kSideRight as the outer side.
    const int32_t dropped = ax == m ? 0 : (ay == m ? 1 : 2);
    const int32_t dComponent = dropped == 0 ? normal.x : (dropped == 1 ? normal.y : normal.z);
    const int32_t side = dComponent >= 0 ? kSideLeft : kSideRight;
    const Point2 h = Project(dropped, point.x, point.y, point.z);

    const V_TypedArray<V_Feature*>& features = *surface->features[1];
    for (int32_t f = 0; f < features.Count(); ++f) {
        const V_Feature* feature = features.Item(f);
        if (feature == nullptr || feature->colorWord >= kPassableBelow || feature->worldPoints == nullptr)
            continue;
        const int32_t count = feature->worldPoints->Count();
        // A feature whose outline can't be held in the scratch list is passed over, so it opens
        // nothing and the polygon stays solid there.
        if (count == 0 || gOpeningPoints->SetCount(count) != 0)
            continue;
        for (int32_t i = 0; i < count; ++i) {
            // Floored to whole units to match the point, which has no fraction: 2.75 becomes 2 and
            // -0.5 becomes -1.
            const V_Vector3 p = feature->worldPoints->Item(i);
            (void)gOpeningPoints->SetItem(i, Project(dropped, FixedFloor(p.x), FixedFloor(p.y), FixedFloor(p.z)));
        }
        bool inside = true;
        // One edge with the point on its outer side rules the feature out. This holds for convex
        // outlines only, as a point within a concave one can lie beyond the line of some edge.
        for (int32_t i = 0; i < count && inside; ++i) {
            const Point2 from = gOpeningPoints->Item(i);
            const Point2 to = gOpeningPoints->Item(i + 1 < count ? i + 1 : 0);
            if (PointSide(h, from, to) == side)
                inside = false;
        }
        if (inside)
            return kInOpening;
    }
    return kNotInOpening;
}

int32_t BlocksRay(const V_PiecePolygon& polygon, const V_WalkRay& ray, double& outDistance)
{
    double t = kNoMeeting;
    if (RayHitsPlane(polygon, ray, t) == 0) {
        outDistance = kNoMeeting;
        return 0;
    }
    // Set before the passable and opening tests, so the distance is filled in even when the answer
    // is 0.
    outDistance = t;
    if (polygon.surface == nullptr)
        return polygon.colorWord >= kPassableBelow ? 1 : 0;
    if (polygon.colorWord < kPassableBelow)
        return 0;
    const V_Surface& surface = *polygon.surface;
    if (ForEachRelatedPolygon(surface, [&](const V_PiecePolygon& q) {
            double tq = kNoMeeting;
            return q.colorWord < kPassableBelow && RayHitsPlane(q, ray, tq) != 0;
        }))
        return 0;
    // The meeting point in whole units: origin 10, direction 0.6 and t = 12.5 give 17.5, cut to
    // 17.
    const V_Point16 hit{ToUnits(std::trunc(ray.origin[0]) + ray.direction[0] * t),
                        ToUnits(std::trunc(ray.origin[1]) + ray.direction[1] * t),
                        ToUnits(std::trunc(ray.origin[2]) + ray.direction[2] * t)};
    if (PointInOpening(polygon, hit) == kInOpening)
        return 0;
    if (ForEachRelatedPolygon(surface, [&](const V_PiecePolygon& q) { return PointInOpening(q, hit) == kInOpening; }))
        return 0;
    return 1;
}

int32_t RayBlocked(V_Piece& cell, const V_WalkRay& ray, double& outDistance)
{
    outDistance = kNoMeeting;
    if (cell.polygons == nullptr)
        return 0;
    V_ArrayLock lock(*cell.polygons);
    for (int32_t i = 0; i < cell.polygons->Count(); ++i) {
        const V_PiecePolygon* polygon = cell.polygons->Item(i);
        if (polygon != nullptr && BlocksRay(*polygon, ray, outDistance) != 0)
            return 1;
    }
    // Clears the distance left by a polygon that was met but let the ray through. On a block, the
    // distance is that of the first blocking polygon in the list, not necessarily the nearest.
    outDistance = kNoMeeting;
    return 0;
}

void V_Observer::MoveWithCollision(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw,
                                   int32_t turnPitch, int32_t turnRoll)
{
    int64_t dx = 0;
    int64_t dy = 0;
    StepAxes(forward, sideways, dx, dy);
    ApplyStepWithCollision(dx, dy, up, turnYaw, turnPitch, turnRoll);
}

void V_Observer::ApplyStepWithCollision(int64_t dx, int64_t dy, int32_t up, int32_t turnYaw, int32_t turnPitch,
                                        int32_t turnRoll)
{
    if (dx == 0 && dy == 0 && up == 0 && turnYaw == 0 && turnPitch == 0 && turnRoll == 0)
        return;

    // Kept before FindCurrentCell replaces it; the cell must match the position on entry, or the
    // ray is tested against the wrong polygons.
    V_Piece* oldCell = cell;
    const V_Point16 p0{x, y, z};
    // Summed in 64 bits and clamped, so a huge step stops at the edge of the range instead of
    // wrapping. The height has a floor of 1: z = 5 with up = -20 gives 1.
    V_Point16 p1{static_cast<int16_t>(std::clamp<int64_t>(x + dx, -32768, 32767)),
                 static_cast<int16_t>(std::clamp<int64_t>(y + dy, -32768, 32767)),
                 static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(z) + up, 1, 32767))};
    x = p1.x;
    y = p1.y;
    z = p1.z;
    FindCurrentCell();
    const bool touching = boundaryPieces != nullptr && boundaryPieces->Count() > 0;
    // A step that ends inside the same convex cell can't have crossed its faces, so the ray is
    // spared. An eye that had no cell before moves without a test.
    if ((cell != oldCell || touching) && oldCell != nullptr) {
        const V_WalkRay ray = MakeWalkRay(p0, p1);
        double distance = 0;
        int32_t blocked = RayBlocked(*oldCell, ray, distance);
        if (blocked == 0 && cell != nullptr && cell != oldCell)
            blocked = RayBlocked(*cell, ray, distance);
        if (blocked != 0) {
            Beep(2);
            // Back by halves until the eye lies strictly inside the old cell, or at P0.
            while (cell != oldCell || (boundaryPieces != nullptr && boundaryPieces->Count() > 0)) {
                // Only the far end moves in, so the eye stops at the first halfway point that
                // qualifies, not close to the wall: from x = 0 to 100 with a face at 90 it stays
                // at 50.
                const V_Point16 mid{static_cast<int16_t>((p1.x + p0.x) >> 1), static_cast<int16_t>((p1.y + p0.y) >> 1),
                                    static_cast<int16_t>((p1.z + p0.z) >> 1)};
                x = mid.x;
                y = mid.y;
                z = mid.z;
                FindCurrentCell();
                // The shift rounds down, so between 0 and -1 the middle is -1 again; without the
                // test against p1 the loop would never end. The break is needed too, because the
                // old position may itself touch a boundary.
                if (mid == p0 || mid == p1) {
                    x = p0.x;
                    y = p0.y;
                    z = p0.z;
                    FindCurrentCell();
                    break;
                }
                p1 = mid;
            }
        }
    }
    // Turns apply even when the step was blocked. The mask wraps both ways: 250 + 10 gives 4, and
    // 0 - 3 gives 253.
    yaw = static_cast<int16_t>((yaw + turnYaw) & 255);
    pitch = static_cast<int16_t>((pitch + turnPitch) & 255);
    roll = static_cast<int16_t>((roll + turnRoll) & 255);
    UpdateTrig();
    BumpStamp();
}
