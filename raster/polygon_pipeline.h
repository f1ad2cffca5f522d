// The 2-D polygon pipeline: its start-up and exit, the vertex preparation routines that
// turn logical points (y up, relative to the current pane's drawing origin) into device
// pixels, and (as methods of V_ClipRegion, raster/clip_region.h) the drawing entry points
// with their software and GDI paths. Its scratch lists are in raster/pipeline_lists.h.
//
// A preparation overwrites its output list, so a result is valid only until the next
// call that writes the same list. Every growth is checked, and when one fails the polygon
// is dropped (its output list is left empty) and nothing is written past a list's end.
#pragma once

#include <cstdint>
#include <span>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "raster/pipeline_lists.h"

class V_ClipRegion;
class V_Offscreen;

// ---- Start-up and exit ---------------------------------------------------------------------
// Graphics start-up and shut-down (reached through gInitPolygonPipelineHook and
// gExitPolygonPipelineHook of framework/drawing_layer.h). Init on a running pipeline
// does nothing.
void InitPolygonPipeline();
void ExitPolygonPipeline();
// Gives the scene model its way to the point preparation and the clip regions
// (scene/scene_services.h); InitPolygonPipeline calls it (raster/scene_hooks.cpp).
void InstallScenePipelineServices();
// Application start-up and shut-down: a 1 x 1 offscreen of depth 8, made once (the
// rasteriser's point list is InitRasterScratch of raster/pipeline_lists.h).
void CreateScratchOffscreen();
void DestroyScratchOffscreen();
extern V_Offscreen* gScratchOffscreen;

// ---- Vertex preparation ------------------------------------------------------------------
// A keep-order flag non-zero takes the vertices in stored order, 0 in reverse. A point is
// converted to (x + originX, originY - y) with the current pane's drawing origin ((0, 0)
// without a pane); a point equal to the last kept one (compared before conversion) is
// dropped, and so is a last point equal to the first. Each returns gPipelinePoints (null
// before start-up), empty when a list could not grow or a converted coordinate would leave
// the signed 32-bit range (only hostile data comes so far out; the polygon is dropped).
// The texture flip wraps modulo 2^32, as the span routines read coordinates.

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
