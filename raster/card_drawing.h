// The title screen's turning card drawn by this rasteriser: the two routines behind
// gDrawTexturedPolygon2Hook and gClipRegionDrawPolygonHook (framework/framework_hooks.h),
// which InitPolygonPipeline installs and ExitPolygonPipeline removes.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "plat/geometry.h"

class V_Offscreen;

// Fills the convex face `outline` (target pixels, either winding) with `picture` spread
// over the face's bounding box, left to right (right to left when `mirrored`), through
// DrawTexturedPolygon2 at full light. A picture that is not one colour-cube byte per pixel
// is converted first. 1 when drawn; 0 (nothing drawn) for fewer than 3 points, a face
// without width or height, or a target the rasteriser cannot write.
int32_t DrawCardFace(V_Offscreen* target, const plat::Point* outline, int32_t count, V_Offscreen* picture,
                     int32_t mirrored);
// Fills the polygon with the colour through the target format's span routine. 1 when
// drawn, 0 otherwise.
int32_t DrawCardRim(V_Offscreen* target, const plat::Point* outline, int32_t count, const RGB48& colour);

void InstallCardDrawing();
void RemoveCardDrawing();
