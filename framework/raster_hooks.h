// The seam between offscreens and the software span rasteriser, which lives above this
// layer. The offscreen that becomes the raster target publishes its geometry in the raster
// destination values below and installs the pair of fill routines for its pixel format;
// the rasteriser registers one pair per format at its start-up. Offscreens never call the
// routines themselves.
//
// The destination values describe exactly one target at a time (gRasterTarget,
// framework/offscreen.h): whatever makes another offscreen the target replaces them, so
// software drawing happens while the offscreen it draws into is the most recent target.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "plat/geometry.h"

class V_Array;
class V_ClipRegion;
class V_Offscreen;

// (offscreen, device-space points, fill colour, outline colour, clip region, flags,
// pattern): fills and outlines a polygon clipped to the region. Colours may be null.
using FillPolygonInRegionProc = int32_t (*)(V_Offscreen* target, V_Array* points,
                                            const RGB48* fill, const RGB48* outline,
                                            V_ClipRegion* region, int32_t flags,
                                            int32_t pattern);
// The same without a region.
using FillPolygonProc = int32_t (*)(V_Offscreen* target, V_Array* points, const RGB48* fill,
                                    const RGB48* outline, int32_t flags, int32_t pattern);

// The pair chosen for the current target's pixel format; null until a routine pair for a
// format was registered and an offscreen of that format became the target. Callers test
// for null.
extern FillPolygonInRegionProc gFillPolygonInRegion;
extern FillPolygonProc gFillPolygon;

// Pixel formats the span rasteriser draws, by planes x bits per pixel.
enum class RasterFormat : int32_t {
    Planar4,  // 4 planes of 1 bit
    Packed4,  // 1 plane of 4 bits
    Bits8,
    Bits16,
    Bits24,
    Bits32,
};
constexpr int32_t kRasterFormatCount = 6;

struct RasterRoutinePair {
    FillPolygonInRegionProc inRegion = nullptr;
    FillPolygonProc plain = nullptr;
};

// The rasteriser's routines for a format (at its start-up); a null pair removes them.
void RegisterRasterRoutines(RasterFormat format, const RasterRoutinePair& pair);
[[nodiscard]] RasterRoutinePair RasterRoutinesFor(RasterFormat format);
// Calls report(name, installer) for every format whose pair is not fully registered,
// naming the format (report may be null); answers how many. Start-up runs it once the
// pipeline has started, beside the hooks' checks.
int32_t CheckRasterRoutines(void (*report)(const char* name, const char* installer));
// The format of a planes x bits geometry; false for one the rasteriser does not draw
// (1 or 2 bits: GDI only).
[[nodiscard]] bool RasterFormatFor(int32_t planes, int32_t bitsPerPixel, RasterFormat& out);

// ---- Raster destination values ---------------------------------------------------------------
// Copies of the target's geometry, read by every span and line routine. Row addresses are
// top row first.
extern int32_t gRasterWidth;         // section width in pixels (a multiple of 32)
extern int32_t gRasterHeight;
extern int32_t gRasterRowBytes;      // bytes per row of one plane
extern uint8_t* gRasterBits;         // the top row
extern int32_t gRasterPlanes;
extern int32_t gRasterBitsPerPixel;
extern int32_t gRasterExtra[3];      // always 0
extern int32_t gRasterPixelAccess;   // 1 when the pixels are addressable
extern V_Array* gRasterRowArray;     // the target's row array
extern uint8_t** gRasterRowTable;    // its storage: one address per row

// Clears the destination values (the target went away).
void ClearRasterDestination();

// ---- The title screen's card ---------------------------------------------------------------
// The rasteriser draws the turning card of the animated title screen through
// gDrawTexturedPolygon2Hook and gClipRegionDrawPolygonHook (framework/framework_hooks.h).
