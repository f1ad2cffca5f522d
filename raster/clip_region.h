// V_ClipRegion: the convex screen area every 2-D polygon is drawn through. A region is
// either unbounded (nothing is clipped) or bounded, in one of two representations fixed
// when it is made:
// - GDI mode (raster mode 0): trapezoid rows (V_ClipRow) from the largest y toward smaller
//   y, two consecutive rows bounding one trapezoid; drawn with Polygon and Polyline.
// - Software mode (raster mode 1): a convex clip polygon in 16.16 device coordinates with
//   one edge equation per edge and a clip box, read by the span rasterisers and the
//   clippers (raster/polygon_clip.h, raster/textured_clip.h).
// All coordinates are device pixels, y down. Polygons given to a region are convex and
// clockwise on the screen; the other winding gives rows that need not describe them.
//
// Regions made by FromRect, IntersectPolygon and Intersect belong to the caller, who
// releases them with Delete; gDefaultClipRegion belongs to the pipeline.
#pragma once

#include <cstdint>
#include <span>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"

struct V_PickRecord;
struct TexturePair;

// One trapezoid row: both ends carry the row's y. A vertex flag of 1 marks an end that is
// a corner of the region's outline, 0 one inside a straight stretch of it.
struct V_ClipRow {
    int32_t leftX = 0;
    int32_t leftY = 0;
    int32_t rightX = 0;
    int32_t rightY = 0;
    int32_t leftVertex = 0;
    int32_t rightVertex = 0;
};

// a x + b y + c in 16.16: < 0 inside the edge, 0 on it, > 0 outside. For a polygon wound
// clockwise on the screen the interior is inside every edge (MakeEdgeEquation).
struct V_EdgeEquation {
    Fixed a = 0;
    Fixed b = 0;
    Fixed c = 0;
};

// The edge from (x0, y0) to (x1, y1), 16.16: a = y1 - y0, b = x0 - x1 scaled together so
// the larger magnitude has its top bit at bit 15, c = -(a x0 + b y0).
void MakeEdgeEquation(Fixed x0, Fixed y0, Fixed x1, Fixed y1, V_EdgeEquation& out);

// A 16.16 box in the design's field order.
struct V_ClipBox {
    Fixed minY = 0;
    Fixed maxY = 0;
    Fixed minX = 0;
    Fixed maxX = 0;
};

inline constexpr int32_t kRasterModeGdi = 0;
inline constexpr int32_t kRasterModeSoftware = 1;
// Grow steps of the row array by raster mode (software regions hold no rows).
inline constexpr int32_t kClipRowGrowGdi = 8;
inline constexpr int32_t kClipRowGrowSoftware = 480;
// A quarter pixel: software regions made from whole-pixel polygons are inset by it, and
// ClipSegmentToView insets the view by it (half of the half-pixel constant 0x8000).
inline constexpr Fixed kClipInset = 0x4000;

class V_ClipRegion : public V_TypedArray<V_ClipRow> {
public:
    using V_TypedArray<V_ClipRow>::Init;

    // ---- Making and releasing (raster/clip_region.cpp) ----
    // Decides the raster mode (GDI unless the pane offscreen exists with direct access,
    // Flash Graphics is on and neither gGdiOnly, gPickMode nor gDrawingMetafile is set)
    // and resets the region to unbounded and not empty.
    void Init();
    // A new region of the device rectangle, or null: this region is bounded (rectangles
    // are made from an unbounded region only), or the software-mode result is empty.
    [[nodiscard]] V_ClipRegion* FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // A new region: the polygon (device pixels) within this region; null for fewer than 3
    // points or an empty result.
    [[nodiscard]] V_ClipRegion* IntersectPolygon(std::span<const Point2> points);
    // Frees the clip polygon, the edges, the rows and the region.
    void Delete();
    // Replaces the rows by those of a convex polygon (GDI mode); returns this.
    V_ClipRegion* BuildRows(std::span<const Point2> points);
    // GDI-mode intersection with `other`, which is consumed (deleted or returned). A new
    // region (or `other` itself when this one is unbounded), or null when empty.
    [[nodiscard]] V_ClipRegion* Intersect(V_ClipRegion* other);
    // Writes the closed outline of the rows (first point repeated) into gOutlinePoints.
    void ToOutline() const;
    // The software-mode clip polygon of `child` from whole-pixel points, clipped to the
    // parent's polygon or, when the parent has none, inset by a quarter pixel. Marks the
    // child empty when nothing larger than gMinRegionSize is left.
    static void BuildClipPolygon(V_ClipRegion* parent, V_ClipRegion* child, std::span<const Point2> points);
    // A new region, initialised (unbounded), a kept one when Delete left one; null
    // without memory. Release it with Delete.
    [[nodiscard]] static V_ClipRegion* NewUnbounded();
    // A new region, initialised and bounded; null without memory.
    [[nodiscard]] static V_ClipRegion* NewBounded();
    // Makes the new region `r` the software-mode clip of `points` within this region and
    // returns it; deletes it and answers null when this region or the result is empty.
    [[nodiscard]] V_ClipRegion* ClipInto(V_ClipRegion* r, std::span<const Point2> points);

    // ---- Drawing entry points (raster/polygon_pipeline.cpp) ----
    // Points are in the current pane's logical coordinates (y up); flags: 8 fill, 4
    // outline, 0x10 passed to the software routines. Colours and the record may be null.
    // Keep-order non-zero takes the points in stored order, 0 reversed.
    int32_t DrawPolygon(std::span<const Point2> points, int32_t flags, int32_t fillPattern,
                        int32_t outlinePattern, const RGB48* fillColor, const RGB48* outlineColor,
                        int32_t keepOrder, const V_PickRecord* pickId);
    // The same with the points taken through a signed 16-bit index list; a bad index
    // draws nothing.
    int32_t DrawIndexedPolygon(std::span<const Point2> vertices, std::span<const int16_t> indexes,
                               int32_t flags, int32_t fillPattern, int32_t outlinePattern,
                               const RGB48* fillColor, const RGB48* outlineColor, int32_t keepOrder,
                               const V_PickRecord* pickId);
    // Always through GDI, with the WINDING fill mode (restored afterwards) and the given
    // pen mode (0 leaves it alone).
    int32_t DrawPolygonWinding(std::span<const Point2> points, int32_t flags, int32_t penMode,
                               int32_t fillPattern, int32_t outlinePattern, const RGB48* fillColor,
                               const RGB48* outlineColor, int32_t keepOrder, const V_PickRecord* pickId);

    // ---- Clippers (raster/polygon_clip.cpp, raster/textured_clip.cpp) ----
    // Clips whole-pixel points (the low 16 bits of each coordinate count) to the clip
    // polygon. 0 with the 16.16 result and its edge flags (1: an edge of the input, 0: one
    // along the region) in the scratch buffers, valid until the next clip; -1 when nothing
    // is left, the polygon lies within `marginPx` pixels of the clip box's outside, or a
    // scratch buffer could not grow.
    [[nodiscard]] int32_t ClipPolygon(std::span<const Point2> points, const Point2*& outPoints,
                                      const uint8_t*& outFlags, int32_t& outCount, int32_t marginPx);
    // Clips a 16.16 segment in place: 0 when something is left, -1 when not. An unbounded
    // region leaves the segment alone.
    [[nodiscard]] int32_t ClipSegment(Point2& end0, Point2& end1);
    // Clips a textured polygon (16.16 x, y, z with parallel 16.16 texture pairs): 0 with the
    // result in the scratch buffers, or -1.
    [[nodiscard]] int32_t ClipTexturedPolygon(std::span<const Point3> vertices, std::span<const TexturePair> pairs,
                                              const Point3*& outVertices, const TexturePair*& outPairs,
                                              int32_t& outCount, int32_t marginPx);

    // ---- Fields, in the design's order ----
    int32_t bounded = 0;      // 0: everywhere; 1: bounded by the rows or the clip polygon
    int32_t rasterMode = 0;   // kRasterModeGdi or kRasterModeSoftware
    int32_t rowsMinX = 0;     // box of the rows (GDI mode)
    int32_t rowsMaxY = 0;
    int32_t rowsMaxX = 0;
    int32_t rowsMinY = 0;
    V_TypedArray<Point2>* clipPolygon = nullptr;  // 16.16, locked; software mode
    int32_t empty = 0;        // 1: nothing can be drawn through the region
    V_TypedArray<V_EdgeEquation>* edges = nullptr;  // locked; edge i joins vertex i-1 to i
    V_ClipBox clipBox{};      // of the clip polygon
    V_ClipBox viewBox{};      // the clip box of the rectangle region this one descends from

protected:
    ~V_ClipRegion() override = default;
};

// The smallest width and height (16.16, both strictly exceeded) of a software region that
// is not empty. 0 normally; the walk pane raises it while it prints in bands.
extern Fixed gMinRegionSize;

// The crossing of the line through P1, P2 with the line through P3, P4, in whole units,
// truncated toward zero; P1 when they are parallel. Products are 64-bit.
[[nodiscard]] Point2 IntersectLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                    int32_t x4, int32_t y4);

// Fills the pool that deleted regions go back to with `regions` regions, each with a clip
// polygon and edge list of `vertices` elements, and makes the pool's lists hold twice that
// many, so a frame that never has more regions alive at once makes none. Best effort:
// without memory the frames grow what they need as they go.
void ReserveClipRegions(int32_t regions, int32_t vertices);
