// The projectors' view clip and GDI fill, in a file of their own: the clipper's header and the scene's
// name their polygon sides alike.
#include "raster/clip_region.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_clip.h"
#include "views/object_projector.h"

void ClipProjectedFace(std::span<const Point2> points, std::span<const int16_t> indexes, const plat::Rect& rect,
                       int32_t offsetX, int32_t offsetY, std::vector<Point2>& out)
{
    out.clear();
    const V_PointList* result = ClipIndexedPolygonToView(points, indexes, rect, offsetX, offsetY);
    if (result == nullptr || result->Count() == 0)
        return;
    const auto* first = static_cast<const Point2*>(result->Data());
    out.assign(first, first + result->Count());
}

void V_ProjectorPen::Polygon(std::span<const Point2> points, int32_t flagWord, int32_t penMode, int32_t fillPattern,
                             int32_t outlinePattern, const RGB48& fill, const RGB48& outline)
{
    if (gDefaultClipRegion == nullptr)
        return;
    (void)gDefaultClipRegion->DrawPolygonWinding(points, flagWord, penMode, fillPattern, outlinePattern, &fill,
                                                 &outline, 1, nullptr);
}

