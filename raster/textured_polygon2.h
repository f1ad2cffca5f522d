// The second textured-polygon rasteriser: a convex polygon of integer screen points filled
// affinely with a texture, clipped row by row to the destination. No region and no z: the
// splash drawing and the surface editor use it. It shares the texture parameters, colour
// tables, layouts, span flags and span routines of raster/textured_fill.h.
//
// Unlike the 3-D view's rasteriser it computes du/dx and dv/dx exactly for every row from
// its two edges, and applies the flips of u and v per span, so the caller's pairs are
// never changed. Rows and columns are clipped to the destination's screen rectangle and to
// its section; the destination is made the raster target and its own rows are written.
#pragma once

#include <cstdint>

#include "raster/textured_fill.h"

class V_Array;
class V_ClipRegion;
class V_Offscreen;

// points: 8-byte integer points (low 16 bits count), clockwise on the screen; pairs: one
// 16.16 (u, v) per point. 1 when the polygon reached the scan (3 or more points, a
// supported depth, an image, some overlap with the clip rectangle's columns and more than
// one row), 0 otherwise. A bounded region draws nothing (no caller passes one); an
// unbounded one or none is ignored.
int32_t DrawTexturedPolygon2(const TextureDrawParams& params, V_Offscreen* destination, V_Array* pairs,
                             V_Array* points, V_ClipRegion* region);
