// The textured rasteriser's entries for the 3-D view.
#include "raster/textured_draw.h"

#include <algorithm>
#include <climits>

#include "framework/offscreen.h"
#include "framework/v_array.h"
#include "raster/clip_region.h"
#include "raster/depth_slices.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_clip.h"
#include "raster/raster_buffers.h"

int32_t gTexturedAffineOnly = 0;

int32_t DrawTexturedPolygon(V_Offscreen* destination, V_Array* pairs, const Point3* vertices, int32_t count,
                            V_ClipRegion* region, const TextureDrawParams& params)
{
    if (count <= 2 || pairs == nullptr || vertices == nullptr)
        return 0;
    if (pairs->ElementSize() != static_cast<int32_t>(sizeof(TexturePair)) || pairs->Count() < count)
        return 0;
    auto* pairData = static_cast<const TexturePair*>(pairs->Lock());
    struct Unlock {
        V_Array* a;
        ~Unlock() { a->Unlock(); }
    } unlock{pairs};
    const int32_t clipCount =
        region != nullptr && region->clipPolygon != nullptr ? region->clipPolygon->Count() : 0;
    const int32_t capacity = count + clipCount + 2;
    // Both grows are tried, so a failure of the first leaves the second's arrays ready.
    const bool piecesGrew = GrowPieceBuffers(capacity);
    const bool ringsGrew = GrowRasterRings(capacity);
    if (!piecesGrew || !ringsGrew || region == nullptr || pairData == nullptr)
        return 0;
    const Point3* clipped = nullptr;
    const TexturePair* clippedPairs = nullptr;
    int32_t n = 0;
    if (region->ClipTexturedPolygon({vertices, static_cast<size_t>(count)}, {pairData, static_cast<size_t>(count)},
                                    clipped, clippedPairs, n, 0) != 0)
        return 1;
    // The clipper's output is scratch: the flips may change it in place.
    auto* T = const_cast<TexturePair*>(clippedPairs);
    TexturedFillState state;
    const bool ready = SetupTexturedFill(params, destination, T, n, state);
    if (ready) {
        if (gTexturedAffineOnly != 0 || HasConstantDepth(clipped, n) != 0) {
            auto* points = reinterpret_cast<Point2*>(NextSliceUVBuffer());
            for (int32_t i = 0; i < n; ++i)
                points[i] = {clipped[i].x, clipped[i].y};
            (void)FillTexturedPolygonAffine(state, T, points, n);
        } else {
            gDepthLineKind = FindConstantDepthDirection(clipped, n);
            ComputeMinDepthStep(clipped, n);
            FillPerspectivePolygon(state, T, const_cast<Point3*>(clipped), n);
        }
    }
    if (params.image != nullptr)
        params.image->ReleaseRowTable();
    return 0;
}

namespace {

// DrawTexturedPolygon's answer for a face whose box misses the region's clip box, or -1
// when the face may touch the region (or the full path would stop first for a reason of
// its own). The box is taken as the clip takes it, from the low 16 bits of the points;
// the scratch grows the full path makes before its clip are made here too, so both leave
// the same buffers and give the same answer. Most textured faces of a walk frame are
// drawn through regions they miss; this spares them the vertex records and the clip.
int32_t MissedFaceAnswer(V_Array* pairs, const Point2* p, int32_t n, V_ClipRegion* region)
{
    if (region == nullptr || pairs == nullptr || pairs->ElementSize() != static_cast<int32_t>(sizeof(TexturePair)) ||
        pairs->Count() < n || pairs->Data() == nullptr)
        return -1;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = static_cast<int16_t>(static_cast<uint16_t>(p[i].x));
        const int32_t y = static_cast<int16_t>(static_cast<uint16_t>(p[i].y));
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const V_ClipBox& box = region->clipBox;
    const int64_t one = 65536;
    if (maxX * one - box.minX > 0 && box.maxX - minX * one > 0 && maxY * one - box.minY > 0 &&
        box.maxY - minY * one > 0)
        return -1;
    const int32_t clipCount = region->clipPolygon != nullptr ? region->clipPolygon->Count() : 0;
    const int32_t capacity = n + clipCount + 2;
    const bool cutsGrew = GrowPieceBuffers(capacity);
    const bool ringsGrew = GrowRasterRings(capacity);
    return cutsGrew && ringsGrew ? 1 : 0;
}

}  // namespace

int32_t DrawTexturedFace(V_Offscreen* destination, V_Array* pairs, V_Array* points, V_Array* colourRecords,
                         V_ClipRegion* region, const TextureDrawParams& params)
{
    if (region != nullptr && region->empty != 0)
        return 0;
    if (points == nullptr || colourRecords == nullptr ||
        points->ElementSize() != static_cast<int32_t>(sizeof(Point2)) ||
        colourRecords->ElementSize() != static_cast<int32_t>(sizeof(V_ColorRecord)))
        return 0;
    const int32_t n = points->Count();
    if (n <= 2 || colourRecords->Count() < n)
        return 0;
    Point3* vertices = GetFaceVertexBuffer(n);
    if (vertices == nullptr)
        return 0;
    const auto* p = static_cast<const Point2*>(points->Data());
    const auto* c = static_cast<const V_ColorRecord*>(colourRecords->Data());
    if (p == nullptr || c == nullptr)
        return 0;
    int32_t r = MissedFaceAnswer(pairs, p, n, region);
    if (r >= 0) {
        if (destination != nullptr)
            (void)destination->SetRasterTarget();
        return r;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t reciprocal = c[i].reciprocal;
        vertices[i] = {static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(p[i].x)) << 16),
                       static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(p[i].y)) << 16),
                       static_cast<Fixed>(reciprocal)};
    }
    r = DrawTexturedPolygon(destination, pairs, vertices, n, region, params);
    if (destination != nullptr)
        (void)destination->SetRasterTarget();
    return r;
}

void ReserveRasterScratch(int32_t vertices, int32_t regions)
{
    // Bounded so a hostile face cannot make the pool take more than a few megabytes.
    vertices = std::clamp(vertices, 3, 1 << 10);
    regions = std::clamp(regions, 1, 1024);
    // A region's clip polygon is a face cut by its parent's polygon: a few corners more
    // than the face, nesting after nesting.
    const int32_t regionVertices = 4 * vertices + 64;
    // A polygon clipped to a region holds at most the corners of both, and its slices
    // add the crossings of their cuts.
    const int32_t clipped = vertices + regionVertices + 2;
    ReserveClipRegions(regions, regionVertices);
    for (V_Array* list : {static_cast<V_Array*>(gClipPointsA), static_cast<V_Array*>(gClipPointsB),
                          static_cast<V_Array*>(gClipFlagsA), static_cast<V_Array*>(gClipFlagsB)})
        (void)EnsureLockedScratch(list, clipped);
    (void)GrowPieceBuffers(2 * clipped);
    (void)GrowRasterRings(2 * clipped);
    ReserveDepthSlicePlan(2 * clipped);
}
