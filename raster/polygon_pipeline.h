// The 2-D polygon pipeline: the scratch lists that carry vertex data between the stages,
// the vertex preparation routines that turn logical points (y up, relative to the current
// pane's drawing origin) into device pixels, and the pipeline's start-up and exit. The
// drawing entry points are methods of V_ClipRegion (raster/clip_region.h).
//
// Every list here is process-wide and reused: a preparation or clip overwrites its output
// list, so a result is valid only until the next call that writes the same list. Lists
// only grow; every growth is checked, and when one fails the polygon is dropped (its
// output list is left empty) and nothing is written past a list's end.
#pragma once

#include <cstdint>
#include <span>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"

class V_ClipRegion;
class V_Offscreen;

// A texture pair: u, v in texels, 16.16.
struct TexturePair {
    Fixed u = 0;
    Fixed v = 0;
    friend constexpr bool operator==(const TexturePair&, const TexturePair&) = default;
};

// The 14-byte projected vertex of the 3-D pipeline, carried through as it stands.
struct V_ColorRecord {
    uint8_t bytes[14] = {};
};
static_assert(sizeof(V_ColorRecord) == 14);

using V_PointList = V_TypedArray<Point2>;
using V_TexturePairList = V_TypedArray<TexturePair>;
using V_ColorRecordList = V_TypedArray<V_ColorRecord>;
using V_EdgeFlagList = V_TypedArray<uint8_t>;
using V_VertexList = V_TypedArray<Point3>;

// ---- Scratch lists (made by InitPolygonPipeline; null before and after) ----------------
extern V_PointList* gPipelinePoints;      // device points of the preparation routines
extern V_TexturePairList* gPipelineUVs;   // flipped texture pairs
extern V_ColorRecordList* gPipelineColors;  // colour records of textured polygons
extern V_PointList* gRectPoints;          // count 4, locked: corners of a rectangle region
extern V_PointList* gOutlinePoints;       // closed outline of the GDI path and the pick test
extern V_PointList* gViewClipA;           // ping-pong buffers of the integer view clip
extern V_PointList* gViewClipB;
extern V_PointList* gViewClipResult;      // its result
extern V_PointList* gClipPointsA;         // locked: 16.16 polygon clip / textured pairs
extern V_PointList* gClipPointsB;
extern V_EdgeFlagList* gClipFlagsA;       // locked: edge flags of the polygon clip
extern V_EdgeFlagList* gClipFlagsB;
extern V_VertexList* gClipVertsA;         // locked: vertices of the textured clip
extern V_VertexList* gClipVertsB;
// The unbounded region of drawing without a narrower one (plan views, projectors).
extern V_ClipRegion* gDefaultClipRegion;

// ---- Start-up and exit ---------------------------------------------------------------------
// Graphics start-up and shut-down (reached through gInitPolygonPipelineHook and
// gExitPolygonPipelineHook of framework/drawing_layer.h). Init on a running pipeline
// does nothing.
void InitPolygonPipeline();
void ExitPolygonPipeline();
// Application start-up and shut-down: one more locked 8-byte point list, and a 1 x 1
// offscreen of depth 8 made once.
void InitRasterScratch();
void ExitRasterScratch();
void CreateScratchOffscreen();
void DestroyScratchOffscreen();
extern V_PointList* gRasterScratchPoints;
extern V_Offscreen* gScratchOffscreen;

// ---- Vertex preparation ------------------------------------------------------------------
// A keep-order flag non-zero takes the vertices in stored order, 0 in reverse. A point is
// converted to (x + originX, originY - y) with the current pane's drawing origin ((0, 0)
// without a pane); a point equal to the last kept one (compared before conversion) is
// dropped, and so is a last point equal to the first. Each returns gPipelinePoints (null
// before start-up), empty when a list could not grow.

V_PointList* PreparePoints(std::span<const Point2> points, int32_t keepOrder);
// The points through a signed 16-bit index list; an index outside the vertices drops the
// polygon.
V_PointList* PrepareIndexedPoints(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                                  int32_t keepOrder);
// Colour records and texture pairs run parallel to the points; the kept pairs become
// (u, ((textureHeight - 1) << 16) - v) in gPipelineUVs, the records are copied to
// gPipelineColors. Only the point list is cut to the kept count; the other two keep the
// input count (their first kept-count entries are valid).
V_PointList* PrepareTexturedVertices(std::span<const Point2> points, std::span<const V_ColorRecord> colors,
                                     std::span<const TexturePair> pairs, int32_t textureHeight,
                                     int32_t keepOrder, V_PointList*& outPoints,
                                     V_ColorRecordList*& outColors, V_TexturePairList*& outPairs);
// Points and colour records through the index list; the texture pairs run parallel to the
// index list (one per corner).
V_PointList* PrepareIndexedTexturedVertices(std::span<const Point2> vertices, std::span<const V_ColorRecord> colors,
                                            std::span<const TexturePair> pairs, std::span<const int16_t> indexes,
                                            int32_t textureHeight, int32_t keepOrder, V_PointList*& outPoints,
                                            V_ColorRecordList*& outColors, V_TexturePairList*& outPairs);
// Plain copies: no conversion, nothing dropped. Here a non-zero flag REVERSES the order
// (the opposite sense of the keep-order flag above).
V_PointList* CopyPointList(std::span<const Point2> points, int32_t reverse);
V_TexturePairList* FlipTextureV(std::span<const TexturePair> pairs, int32_t textureHeight, int32_t reverse);

// The elements of a point list as a span; valid while nothing grows the list.
[[nodiscard]] inline std::span<const Point2> PointsOf(const V_Array* list)
{
    if (list == nullptr || list->Data() == nullptr || list->ElementSize() != static_cast<int32_t>(sizeof(Point2)))
        return {};
    return {static_cast<const Point2*>(list->Data()), static_cast<size_t>(list->Count())};
}
