// The integer view clip of the plan drawings (see plan_clip.h).
#include "views/plan_clip.h"

#include "raster/pipeline_lists.h"
#include "raster/polygon_clip.h"

namespace {

// Runs the polygon clipper and copies the points it returns into a vector the caller owns, a null
// list becoming an empty vector.
std::vector<Point2> Copy(V_PointList* list)
{
    std::vector<Point2> out;
    if (list != nullptr) {
        const auto span = PointsOf(list);
        out.assign(span.begin(), span.end());
    }
    return out;
}

}  // namespace

std::vector<Point2> ClipIndexedToView(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                      const plat::Rect& rect, int32_t originX, int32_t originY)
{
    return Copy(ClipIndexedPolygonToView(vertices, indexes, rect, originX, originY));
}

// The points are already window pixels, so the origin passed on is zero.
std::vector<Point2> ClipToView(std::span<const Point2> points, const plat::Rect& rect)
{
    return Copy(ClipPolygonToView(points, rect, 0, 0));
}
