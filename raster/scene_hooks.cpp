// The pipeline's side of the scene model's polygon hooks: the face contact test of garden
// objects prepares its projected faces and intersects them as clip regions here.
#include "raster/clip_region.h"
#include "raster/polygon_pipeline.h"
#include "scene/scene_services.h"

namespace {

void PrepareInto(std::span<const Point2> points, int32_t keepOrder, std::vector<Point2>& out)
{
    out.clear();
    V_PointList* prepared = PreparePoints(points, keepOrder);
    if (prepared == nullptr)
        return;
    const auto span = PointsOf(prepared);
    out.assign(span.begin(), span.end());
}

// A kept region when there is one: DeleteRegion keeps what it is given for the next.
void* NewRegion() { return V_ClipRegion::NewUnbounded(); }

void* IntersectRegion(void* region, std::span<const Point2> points)
{
    return region != nullptr ? static_cast<V_ClipRegion*>(region)->IntersectPolygon(points) : nullptr;
}

void DeleteRegion(void* region)
{
    if (region != nullptr)
        static_cast<V_ClipRegion*>(region)->Delete();
}

}  // namespace

void InstallScenePipelineServices()
{
    V_PolygonPipelineServices services;
    services.preparePoints = &PrepareInto;
    services.newRegion = &NewRegion;
    services.intersectPolygon = &IntersectRegion;
    services.deleteRegion = &DeleteRegion;
    InstallPolygonPipelineServices(services);
}
