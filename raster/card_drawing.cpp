// The title screen's card through the textured-polygon and span rasterisers.
#include "raster/card_drawing.h"

#include <algorithm>

#include "framework/app_palette.h"
#include "framework/framework_hooks.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/raster_hooks.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "raster/pipeline_lists.h"
#include "raster/span_raster.h"
#include "raster/textured_polygon2.h"
#include "scene/shade_tables.h"

namespace {

// A V_Array made for one call and destroyed with it.
struct ScratchArray {
    V_Array* array = nullptr;
    ScratchArray(int32_t count, int32_t elementSize)
    {
        array = NewObject<V_Array>();
        if (array != nullptr && array->Init(count, elementSize, 4) != 0) {
            array->Destroy();
            array = nullptr;
        }
    }
    ~ScratchArray()
    {
        if (array != nullptr)
            array->Destroy();
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
};

// The outline as 8-byte points, clockwise on the screen (y down) as the rasterisers want
// it: twice the signed area is positive then.
bool FillPoints(V_Array& array, const plat::Point* outline, int32_t count)
{
    int64_t area = 0;
    for (int32_t i = 0; i < count; ++i) {
        const plat::Point& a = outline[i];
        const plat::Point& b = outline[i + 1 < count ? i + 1 : 0];
        area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    if (area == 0)
        return false;
    V_ArrayLock lock(array);
    auto* points = static_cast<Point2*>(lock.Data());
    if (points == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const plat::Point& p = outline[area > 0 ? i : count - 1 - i];
        points[i] = {p.x, p.y};
    }
    return true;
}

// The target's depth for the colour tables: planes x bits of its section.
int32_t TargetDepth(V_Offscreen* target) { return target->Planes() * target->BitsPerPixel(); }

}  // namespace

int32_t DrawCardFace(V_Offscreen* target, const plat::Point* outline, int32_t count, V_Offscreen* picture,
                     int32_t mirrored)
{
    if (target == nullptr || outline == nullptr || picture == nullptr || count < 3)
        return 0;
    const auto [minX, maxX] = std::minmax_element(outline, outline + count,
                                                  [](const plat::Point& a, const plat::Point& b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(outline, outline + count,
                                                  [](const plat::Point& a, const plat::Point& b) { return a.y < b.y; });
    const int32_t left = minX->x, width = maxX->x - minX->x, top = minY->y, height = maxY->y - minY->y;
    if (width <= 0 || height <= 0)
        return 0;

    // The texels: colour-cube bytes, converted from any other picture.
    V_Offscreen* image = picture;
    V_Pixmap* converted = nullptr;
    if (picture->PixelLayout() != V_PixelLayout::CubeBytes) {
        converted = NewObject<V_Pixmap>();
        if (converted == nullptr)
            return 0;
        if (converted->CreateFromPort(picture) != 0) {
            converted->Dispose();
            return 0;
        }
        image = converted;
    }
    struct DisposeConverted {
        V_Pixmap* pixmap;
        ~DisposeConverted()
        {
            if (pixmap != nullptr)
                pixmap->Dispose();
        }
    } disposeConverted{converted};
    plat::Rect imageBounds{};
    image->GetBounds(imageBounds);
    if (imageBounds.right <= 0 || imageBounds.bottom <= 0)
        return 0;

    ScratchArray points(count, static_cast<int32_t>(sizeof(Point2)));
    ScratchArray pairs(count, static_cast<int32_t>(sizeof(TexturePair)));
    if (points.array == nullptr || pairs.array == nullptr || !FillPoints(*points.array, outline, count))
        return 0;
    {
        // Every point takes the texel its place in the bounding box stands for. The
        // rasteriser samples at (u, v) plus a rounding half, so the box's edges lie half a
        // texel before the first texel's middle and after the last one's.
        V_ArrayLock pointLock(*points.array), pairLock(*pairs.array);
        const auto* p = static_cast<const Point2*>(pointLock.Data());
        auto* t = static_cast<TexturePair*>(pairLock.Data());
        for (int32_t i = 0; i < count; ++i) {
            const int64_t across = mirrored != 0 ? left + width - p[i].x : p[i].x - left;
            const int64_t down = p[i].y - top;
            t[i] = {static_cast<Fixed>((across * imageBounds.right << 16) / width - 0x8000),
                    static_cast<Fixed>((down * imageBounds.bottom << 16) / height - 0x8000)};
        }
    }

    // Full light, in the target's own pixel values.
    BuildColorCube();
    (void)target->BeginDraw();
    static V_ShadeRecord record;
    BuildShadeRecord(record, 0, target->ColorTables(), TargetDepth(target));
    TextureDrawParams params;
    params.colourTables = &record;
    params.image = image;
    const int32_t drawn = DrawTexturedPolygon2(params, target, pairs.array, points.array, nullptr);
    target->EndDraw();
    return drawn;
}

int32_t DrawCardRim(V_Offscreen* target, const plat::Point* outline, int32_t count, const RGB48& colour)
{
    if (target == nullptr || outline == nullptr || count < 3)
        return 0;
    RasterFormat format{};
    if (!RasterFormatFor(target->Planes(), target->BitsPerPixel(), format))
        return 0;
    const FillPolygonProc fill = RasterRoutinesFor(format).plain;
    ScratchArray points(count, static_cast<int32_t>(sizeof(Point2)));
    if (fill == nullptr || points.array == nullptr || !FillPoints(*points.array, outline, count))
        return 0;
    (void)target->BeginDraw();
    const int32_t drawn = fill(target, points.array, &colour, &colour, kRasterFill, 0);
    target->EndDraw();
    return drawn;
}

void InstallCardDrawing()
{
    gDrawTexturedPolygon2Hook = &DrawCardFace;
    gClipRegionDrawPolygonHook = &DrawCardRim;
}

void RemoveCardDrawing()
{
    if (gDrawTexturedPolygon2Hook == &DrawCardFace)
        gDrawTexturedPolygon2Hook = nullptr;
    if (gClipRegionDrawPolygonHook == &DrawCardRim)
        gClipRegionDrawPolygonHook = nullptr;
}
