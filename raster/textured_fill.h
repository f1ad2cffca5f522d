// The textured-polygon rasteriser: fills a convex screen polygon with a texture image,
// straight into the pixels of an offscreen of any software depth, lit and dithered through
// the colour tables of one shade record.
//
// A polygon is clipped to its region (the entries: raster/textured_draw.h), prepared once
// (SetupTexturedFill: sizes, flips, the destination's layout, the span routine), then
// filled at once when its z is constant or cut into nearly affine pieces
// (raster/depth_slices.h); every row of a piece is one call of the span routine
// (raster/texture_spans.h).
//
// Coordinates: x and y are 16.16 device pixels, y down; u and v 16.16 texels; z the
// vertex's unsigned 32-bit projection factor, linear across the screen. Fill rule: row Y
// stands for y = Y + 0.5; R(a), the row of a 16.16 value, is its integer part (as a signed
// 16-bit value) plus 1 when the fraction is 0x8000 or more. A row covers the pixels whose
// x lies between the rounded left and right edges (left inside, right outside); the rows
// run from R(top y) to R(bottom y) - 1. Polygons are convex and clockwise on the screen;
// the other winding draws nothing.
//
// Single-threaded and not reentrant: the scratch arrays (raster/raster_buffers.h) and the
// globals below are shared.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "raster/pipeline_lists.h"
#include "raster/texture_spans.h"

class V_Array;
class V_ClipRegion;
class V_Offscreen;
struct V_ShadeRecord;

// What the caller takes from the texture record for one polygon.
struct TextureDrawParams {
    int32_t transparent = 0;  // non-zero: texels of value 0 are not drawn
    int32_t carried = 0;      // not read; carried for the caller
    int32_t flipU = 0;        // non-zero: u becomes ((width - 1) << 16) - u before filling
    int32_t flipV = 0;        // the same in v
    int32_t mirrorU = 0;      // non-zero: every other copy of the image along u is reflected
    int32_t mirrorV = 0;
    const V_ShadeRecord* colourTables = nullptr;  // one record of gShadeTables (light level)
    V_Offscreen* image = nullptr;  // 8-bit palette-index pixels; size = right, bottom of bounds
};

// Pixel layout codes and the span format each selects.
inline constexpr int32_t kLayoutPacked4 = 2;
inline constexpr int32_t kLayout8 = 3;
inline constexpr int32_t kLayout16 = 4;
inline constexpr int32_t kLayout24 = 5;
inline constexpr int32_t kLayout32 = 6;
inline constexpr int32_t kLayoutPlanar = 7;

// Points `span` at column x of the destination row `row` in `layout`; for the packed and
// planar layouts it also sets gSpanPixelInByte (raster/texture_spans.h).
void AimTextureSpan(TextureSpan& span, int32_t layout, uint8_t* row, int32_t x);

// One polygon's preparation. The destination fields copy the raster destination's values
// when the fill is set up (the destination is made the raster target for that).
struct TexturedFillState {
    const TextureDrawParams* params = nullptr;
    V_Offscreen* destination = nullptr;
    uint8_t** rowTable = nullptr;  // the image's rows
    int32_t originX = 0;           // the destination's pixel origin, negated (both 0)
    int32_t originY = 0;
    int32_t layout = 0;
    int32_t format = 0;
    int32_t uMask = 0;
    int32_t vMask = 0;
    int32_t width = 0;
    int32_t height = 0;
    const V_ShadeRecord* colourTables = nullptr;
    TextureSpanRoutine spanRoutine = nullptr;
    // The colour tables A and B of even and odd rows, taken once from the record.
    const void* rowTables[2][2] = {};
    // The destination's section: its rows, how many, its width in pixels and the plane
    // stride. Rows and columns outside it are never written.
    uint8_t* const* destinationRows = nullptr;
    int32_t destinationRowCount = 0;
    int32_t destinationWidth = 0;
    int32_t planeStride = 0;
};

// The layout code of the polygon being filled, and (raster/texture_spans.h) the first
// pixel's place in its byte.
extern int32_t gTexturePixelLayout;

// Fills `state` for a polygon and flips the `count` pairs in place. False when nothing can
// be drawn: no image, an image 0 texels wide or high, a destination depth without a span
// format or without addressable rows, or a record without a table the layout needs.
[[nodiscard]] bool SetupTexturedFill(const TextureDrawParams& params, V_Offscreen* destination, TexturePair* pairs,
                                     int32_t count, TexturedFillState& state);

// Scans the polygon of 16.16 points with linear u and v: 1 when scanned, 0 for fewer than
// 3 points or all of them on one row.
int32_t FillTexturedPolygonAffine(const TexturedFillState& state, const TexturePair* pairs, const Point2* points,
                                  int32_t count);

// The u and v gradients of a segment of k rows: row r (0 .. k - 1) steps u by
// (gu + r iu) >> su per pixel (a negative shift shifts left), and v likewise. Gradients
// are taken at the segment's ends (its wide end when its edges meet at one end, its middle
// row in place of its narrow end when it is 4 rows or more and its widths differ by 2 or
// more), kept to bit 30 and lowered until both gradients and their difference fit in 32
// bits.
struct SpanGradients {
    Fixed gu = 0;
    Fixed iu = 0;
    int32_t su = 0;
    Fixed gv = 0;
    Fixed iv = 0;
    int32_t sv = 0;
};
[[nodiscard]] SpanGradients ComputeSpanGradients(int32_t k, Fixed leftX, Fixed leftSlope, Fixed rightX,
                                                 Fixed rightSlope, Fixed leftU, Fixed leftDu, Fixed rightU,
                                                 Fixed rightDu, Fixed leftV, Fixed leftDv, Fixed rightV,
                                                 Fixed rightDv, bool shared);

// 1 when every vertex has the same z.
[[nodiscard]] int32_t HasConstantDepth(const Point3* vertices, int32_t count);
// The larger of |a| and |b| (|INT32_MIN| is 2^31).
[[nodiscard]] uint32_t MaxAbs(int32_t a, int32_t b);
// R(a): the row a 16.16 y falls on.
[[nodiscard]] constexpr int32_t RowOf(Fixed a)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) >> 16)) + ((a & 0x8000) != 0 ? 1 : 0);
}
