// The software span rasteriser: fills and outlines convex polygons and draws lines straight
// into the pixels of an offscreen, in six pixel formats (framework/raster_hooks.h).
//
// Every family member is one algorithm (raster/span_raster_impl.h) instantiated on a pixel
// policy per format (raster/pixel_formats.h); the named routines below are thin wrappers
// that build the target record and the colour words and call it.
//
// Fill rule, stated once for every routine here:
// - A polygon's row Y is sampled at its centre y = Y + 0.5. On that row a span covers the
//   pixels xl <= x < xr, xl and xr being the left and right edges' x at the row centre
//   rounded half up. Rows run from the top vertex's row to the row before the bottom
//   vertex's row, so the top and left borders are inside, the bottom and right outside.
//   Through a region the clipped polygon's 16.16 vertices count, each on the row its y
//   rounds to.
// - A line is half-open along its major axis (from the rounded first end up to, but not
//   including, the rounded last end) and takes the minor coordinate at each pixel's middle;
//   a 45-degree line counts as shallow (x is its major axis).
// - The 50 % stipple is a checkerboard fixed to the pixels: a pixel at column c of row y is
//   written when c + y is even at 8, 16, 24 and 32 bits and odd at packed 4 bits and in the
//   four-plane format.
//
// Everything works in device pixels, y down, relative to the target's pixel origin.
#pragma once

#include <cstdint>
#include <span>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/raster_hooks.h"
#include "raster/raster_target.h"

class V_Array;
class V_ClipRegion;
class V_Offscreen;

// Builds the record for `target` from the raster destination values and its screen
// rectangle. False when nothing can be drawn: `target` is not the current raster target
// (gRasterTarget), no pixel access, a format without a software path, or rows that are
// not aligned.
[[nodiscard]] bool MakeRasterTarget(V_Offscreen* target, RasterTarget& out);
// The section check MakeRasterTarget applies; exposed for hand-made targets.
[[nodiscard]] bool RasterTargetUsable(const RasterTarget& target);

// ---- Colour words --------------------------------------------------------------------------

// From the 32-bit colour word w of the format (PixelValue or SolidFillValue).
[[nodiscard]] RasterFillWords MakeRasterFillWords(RasterFormat format, uint32_t w);
[[nodiscard]] RasterLineWords MakeRasterLineWords(RasterFormat format, uint32_t w);
// Whether a format's fill follows flag 0x10 (only 8 bits, packed 4 and planar do).
[[nodiscard]] bool RasterFormatDithers(RasterFormat format);
// The plane words of a source word: plane word k has, in each group of four pixels,
// positions 0..3 from bit k of the nibbles at bits 12..15, 8..11, 4..7 and 0..3 of s.
[[nodiscard]] uint32_t PlaneWord(uint32_t s, int32_t k);

// ---- Span writers --------------------------------------------------------------------------

// Span writers: `count` >= 1 pixels from `dest` on a row of parity `parity` (0 even,
// 1 odd), with the format's fill words (two for 8, 16 and packed 4 bits, one for 24 and
// 32 bits, eight for the planes). Precondition: the span lies inside the section.
void SolidSpan8(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpan8(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void SolidSpan16(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpan16(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void SolidSpan24(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpan24(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void SolidSpan32(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpan32(const SpanDestination& dest, int32_t parity, int32_t count, const uint32_t* fill);
void SolidSpan4(SpanDestination dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpan4(SpanDestination dest, int32_t parity, int32_t count, const uint32_t* fill);
void SolidSpanPlanar(SpanDestination dest, int32_t parity, int32_t count, const uint32_t* fill);
void StippleSpanPlanar(SpanDestination dest, int32_t parity, int32_t count, const uint32_t* fill);

// ---- Format-generic entry points (one switch per call, then the format's loops) ----------

// Which span loop draws: the tuned word loops, or the reference that sets one pixel at a
// time through the format's addressing. Both produce the same bytes.
enum class SpanLoop { Tuned, Reference };

// One span of `count` pixels from column x on row y (polygon coordinates), clipped to the
// target's rectangle; stippled when `stipple`.
void RasterSpan(const RasterTarget& target, int32_t x, int32_t y, int32_t count,
                const RasterFillWords& words, bool stipple, SpanLoop loop = SpanLoop::Tuned);
// Polygon without a region (result 1 drawn, 0 not), as FillPolygon8 and its siblings.
[[nodiscard]] int32_t RasterFillPolygon(const RasterTarget& target,
                                        std::span<const Point2> points,
                                        const RasterFillWords& fill,
                                        const RasterLineWords& outline, int32_t flags,
                                        int32_t pattern, SpanLoop loop = SpanLoop::Tuned);
// Polygon clipped to a software-mode region, as FillPolygonInRegion8 and its siblings.
[[nodiscard]] int32_t RasterFillPolygonInRegion(const RasterTarget& target,
                                                std::span<const Point2> points,
                                                const RasterFillWords& fill,
                                                const RasterLineWords& outline,
                                                V_ClipRegion* region, int32_t flags,
                                                int32_t pattern, SpanLoop loop = SpanLoop::Tuned);
// Line with 16.16 endpoints, unclipped: the caller keeps it inside the target.
void RasterLineFixed(const RasterTarget& target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                     const RasterLineWords& words);
// Line between whole pixels clipped to the target's rectangle less a quarter pixel.
void RasterLineInView(const RasterTarget& target, int32_t x0, int32_t y0, int32_t x1,
                      int32_t y1, const RasterLineWords& words);
// Line between whole pixels clipped to a region (and to the target's rectangle).
void RasterLineInRegion(const RasterTarget& target, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1, const RasterLineWords& words, V_ClipRegion* region);

// ---- The named routines --------------------------------------------------------------------
// Lines and polygons take the target offscreen first and draw into the current raster
// destination, which must describe it; colours are converted on gPaneOffscreen. A null
// colour stands for what the drawing layer would draw: the fill for the fill colour,
// then the fore colour. Nothing is written outside the target's rectangle: the 16.16
// lines of the named routines are kept to it too.

void DrawLineFixed8(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                    const RGB48& colour);
int32_t FillPolygon8(V_Offscreen* target, V_Array* points, const RGB48* fill,
                     const RGB48* outline, int32_t flags, int32_t pattern);
void DrawLineFixed16(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                     const RGB48& colour);
int32_t FillPolygon16(V_Offscreen* target, V_Array* points, const RGB48* fill,
                      const RGB48* outline, int32_t flags, int32_t pattern);
void DrawLineFixed24(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                     const RGB48& colour);
int32_t FillPolygon24(V_Offscreen* target, V_Array* points, const RGB48* fill,
                      const RGB48* outline, int32_t flags, int32_t pattern);
void DrawLineFixed32(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                     const RGB48& colour);
int32_t FillPolygon32(V_Offscreen* target, V_Array* points, const RGB48* fill,
                      const RGB48* outline, int32_t flags, int32_t pattern);
void DrawLineFixed4(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                    const RGB48& colour);
int32_t FillPolygon4(V_Offscreen* target, V_Array* points, const RGB48* fill,
                     const RGB48* outline, int32_t flags, int32_t pattern);
void DrawLineFixedPlanar(V_Offscreen* target, Fixed x0, Fixed y0, Fixed x1, Fixed y1,
                         const RGB48& colour);
int32_t FillPolygonPlanar(V_Offscreen* target, V_Array* points, const RGB48* fill,
                          const RGB48* outline, int32_t flags, int32_t pattern);

void DrawLineInView8(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const RGB48& colour);
void DrawLineInRegion8(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegion8(V_Offscreen* target, V_Array* points, const RGB48* fill,
                             const RGB48* outline, V_ClipRegion* region, int32_t flags,
                             int32_t pattern);
void DrawLineInView16(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& colour);
void DrawLineInRegion16(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegion16(V_Offscreen* target, V_Array* points, const RGB48* fill,
                              const RGB48* outline, V_ClipRegion* region, int32_t flags,
                              int32_t pattern);
void DrawLineInView24(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& colour);
void DrawLineInRegion24(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegion24(V_Offscreen* target, V_Array* points, const RGB48* fill,
                              const RGB48* outline, V_ClipRegion* region, int32_t flags,
                              int32_t pattern);
void DrawLineInView32(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      const RGB48& colour);
void DrawLineInRegion32(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegion32(V_Offscreen* target, V_Array* points, const RGB48* fill,
                              const RGB48* outline, V_ClipRegion* region, int32_t flags,
                              int32_t pattern);
void DrawLineInView4(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     const RGB48& colour);
void DrawLineInRegion4(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegion4(V_Offscreen* target, V_Array* points, const RGB48* fill,
                             const RGB48* outline, V_ClipRegion* region, int32_t flags,
                             int32_t pattern);
void DrawLineInViewPlanar(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          const RGB48& colour);
void DrawLineInRegionPlanar(V_Offscreen* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                            const RGB48& colour, V_ClipRegion* region);
int32_t FillPolygonInRegionPlanar(V_Offscreen* target, V_Array* points, const RGB48* fill,
                                  const RGB48* outline, V_ClipRegion* region, int32_t flags,
                                  int32_t pattern);

// The fill-in-region routine of a format, as registered below.
[[nodiscard]] FillPolygonInRegionProc SpanFillInRegionFor(RasterFormat format);

// Registers the six routine pairs with the offscreen layer (before any offscreen exists).
void RegisterSpanRasterisers();
