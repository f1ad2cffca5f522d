// The textured rasteriser's two entries for the 3-D view: clip to the region, prepare,
// then fill at once (constant z) or through the perspective subdivision. The preparation
// and the affine scan: raster/textured_fill.h; the subdivision: raster/depth_slices.h.
#pragma once

#include <cstdint>

#include "framework/plane_geometry.h"
#include "raster/textured_fill.h"

class V_Array;
class V_ClipRegion;
class V_Offscreen;

// Tests only: non-zero fills every polygon at once, whatever its z.
extern int32_t gTexturedAffineOnly;

// The two entries of the 3-D view. DrawTexturedFace takes the pipeline's lists: integer
// screen points (low 16 bits count), 14-byte projected vertices whose reciprocal depth at
// byte 6 is z, and the texture pairs. Both return 0 when the polygon was drawn, was
// degenerate, or nothing could be drawn (empty region, no scratch room, no image, a
// destination without a software path), and 1 when the region's clip left nothing.
// DrawTexturedFace leaves the destination the raster target.
int32_t DrawTexturedFace(V_Offscreen* destination, V_Array* pairs, V_Array* points, V_Array* colourRecords,
                         V_ClipRegion* region, const TextureDrawParams& params);
int32_t DrawTexturedPolygon(V_Offscreen* destination, V_Array* pairs, const Point3* vertices, int32_t count,
                            V_ClipRegion* region, const TextureDrawParams& params);

// Sizes the rasteriser's kept scratch (vertex rings, cut output arrays, the polygon clip's
// lists, the slice plan, the pool of clip regions) for polygons of up to `vertices`
// vertices drawn through up to `regions` clip regions at once, so frames within those
// bounds allocate nothing. Best effort: without memory the frames grow what they need.
void ReserveRasterScratch(int32_t vertices, int32_t regions);
