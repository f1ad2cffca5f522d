// The walk collision test: whether the straight path of the eye from its old to its new
// position passes through a solid face of a convex cell. A polygon blocks when the path
// meets its plane within the step, its code word is 0x1000 or more (solid, the threshold of
// picking) and the meeting point lies in no opening: a passable feature laid through its
// surface (side 1, code below 0x1000), or a passable polygon of a related surface.
//
// The observer's MoveWithCollision asks the cell that held the eye before the step, then
// the one that holds it after. Everything here reads the scene and changes nothing but the
// scratch outline gOpeningPoints.
#pragma once

#include <cstdint>

#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "scene/vector3.h"

class V_Piece;
class V_PiecePolygon;

// Origin (the old eye), unit direction and length of one step, in world units.
struct V_WalkRay {
    double origin[3] = {0, 0, 0};
    double direction[3] = {0, 0, 0};
    double length = 0;
};

// Answers of PointInOpening.
inline constexpr int32_t kInOpening = 2;
inline constexpr int32_t kNotInOpening = 3;

// The code word below which a polygon or feature lets the eye through.
inline constexpr uint16_t kPassableBelow = 0x1000;

// From `from` to `to`. A step of no length has direction 0 and length 0: it meets nothing.
[[nodiscard]] V_WalkRay MakeWalkRay(const V_Point16& from, const V_Point16& to);

// 1 when a polygon of the cell blocks the ray (the first one, in list order), else 0.
// The polygon list is locked only while it is walked.
[[nodiscard]] int32_t RayBlocked(V_Piece& cell, const V_WalkRay& ray, double& outDistance);
// 1 when this polygon blocks the ray.
[[nodiscard]] int32_t BlocksRay(const V_PiecePolygon& polygon, const V_WalkRay& ray, double& outDistance);
// 1 with the distance along the ray where it meets the polygon's plane, else 0 with
// +infinity. The plane runs through three vertices spread over the polygon (the first,
// one a quarter and one half way along, moved on past coincident ones); a polygon without
// three such vertices, or a ray along the plane or of no length, meets nothing. The step's
// end counts as a meeting only when the ray runs against the plane's normal.
[[nodiscard]] int32_t RayHitsPlane(const V_PiecePolygon& polygon, const V_WalkRay& ray, double& outDistance);
// kInOpening when `point` lies inside a passable side-1 feature of the polygon's surface,
// else kNotInOpening. The outlines are projected on the plane of the two axes the
// polygon's normal leans on least.
[[nodiscard]] int32_t PointInOpening(const V_PiecePolygon& polygon, const V_Point16& point);

// The 2-D outline scratch of PointInOpening (8-byte points), made on first use and kept
// for the run; FreeOpeningPoints releases it (shut-down, tests).
extern V_TypedArray<Point2>* gOpeningPoints;
void FreeOpeningPoints();
