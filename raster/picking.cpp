// Picking by drawing the view again in pick mode.
#include "raster/picking.h"

#include "framework/list_item.h"
#include "plat/gdi.h"
#include "raster/clip_region.h"
#include "raster/pipeline_lists.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/garden_object.h"


namespace {

// A locked object cannot be picked; only garden objects carry a lock (their own or their
// layer's), so a plain object never counts as locked.
bool IsLocked(V_Object3D* object)
{
    const auto* garden = dynamic_cast<const V_GardenObject*>(object);
    return garden != nullptr && (garden->GetLockFlags() & kLockLocked) != 0;
}

// Openings are never picked: what lies behind them shows through. A face whose piece has
// no polygon for it is pickable.
bool IsOpening(const V_PickRecord& id)
{
    if (id.feature != nullptr)
        return id.feature->GetColorWord() < kFirstSolidPolygonCode;
    if (id.faceIndex != -1 && id.piece != nullptr) {
        const V_PiecePolygon* polygon = id.piece->FindPolygon(id.faceIndex);
        return polygon != nullptr && polygon->colorWord < kFirstSolidPolygonCode;
    }
    return false;
}

bool PointInPolygon(const plat::Point* points, int count)
{
    const plat::HRGN rgn = plat::CreatePolygonRgn(points, count, plat::WINDING);
    if (rgn == nullptr)
        return false;
    const bool inside = plat::PtInRegion(rgn, gPickPointX, gPickPointY);
    plat::DeleteObject(rgn);
    return inside;
}

// Whether the pick point lies in the band of the region's rows that holds its y.
bool InsideRegionBand(const V_ClipRegion& region)
{
    const int32_t n = region.Count();
    if (n == 0)
        return true;
    int32_t i = n - 1;
    while (i >= 0 && region.Item(i).leftY <= gPickPointY)
        --i;
    if (i < 0 || i == n - 1)
        return false;
    const V_ClipRow upper = region.Item(i + 1), lower = region.Item(i);
    plat::Point quad[4];
    int count = 0;
    quad[count++] = {upper.leftX, upper.leftY};
    if (upper.rightX != upper.leftX)
        quad[count++] = {upper.rightX, upper.rightY};
    quad[count++] = {lower.rightX, lower.rightY};
    if (lower.leftX != lower.rightX)
        quad[count++] = {lower.leftX, lower.leftY};
    return PointInPolygon(quad, count);
}

}  // namespace

void PickTestOutline(const V_ClipRegion& region)
{
    if (IsOpening(gCurrentPickId))
        return;
    if (!InsideRegionBand(region))
        return;
    const std::span<const Point2> outline = PointsOf(gOutlinePoints);
    if (outline.empty())
        return;
    if (PointInPolygon(reinterpret_cast<const plat::Point*>(outline.data()), static_cast<int>(outline.size())))
        gPickResult = gCurrentPickId;
}

void PickAtPoint(V_Controller* controller, int32_t x, int32_t y, V_PickRecord& out)
{
    gPickMode = 1;
    gPickPointX = x;
    gPickPointY = y;
    gCurrentPickId = kPickNothing;
    gPickResult = kPickNothing;
    out = gPickResult;
    ControllerNotify(controller, nullptr, kPickNotifyType, kPickNotifyCode, 0);
    gPickMode = 0;
    if (gPickResult.object != nullptr && !IsLocked(gPickResult.object))
        out = gPickResult;
}
