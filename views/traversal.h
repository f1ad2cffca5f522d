// The walk view's traversal: draws the scene in painter's order, far to near, without a
// depth buffer. A call draws one piece seen from inside (the observer's cell, or a piece
// reached through a face) and then its visible neighbours from outside, farthest first;
// the depth order of the neighbours is a sort by nearest depth corrected by separating
// planes, and is kept for as long as the scene stamp does not change. What lies behind a
// translucent face is drawn by the face renderers (views/face_render.h), which call back
// here with a narrower region.
//
// All of it runs on the one UI thread inside V_Observer::DrawFrame; the nesting counter,
// the render scratch and the per-piece frame fields are shared by every observer.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "views/observer.h"

class V_ClipRegion;
class V_Piece;
class V_PiecePolygon;
struct V_SeparatingPlane;

// At most this many DrawObjectTree calls are nested (26, not 25).
inline constexpr int32_t kMaxTreeNesting = 26;
// DrawObjectTree calls in progress.
extern int32_t gTreeNesting;

// Draws P (the root: the background) and its visible neighbours through `region`. `stop`
// ends the neighbour loop before it is drawn; a portal polygon narrows the region to its
// screen polygon first.
void DrawObjectTree(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, V_Piece* stop,
                    V_PiecePolygon* portal, const V_Tint& tint);
// 1 when P is visible, leaving its view vertices, index lists, screen points, projected
// vertices, screen bounds and depth ready; else 0.
[[nodiscard]] int32_t ComputePieceVisibility(V_Piece* piece, V_Observer& observer);
// Pass 1: the polygons the eye sees from inside (side 0); pass 0: from outside (side 2).
void DrawObjectFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass, const V_Tint& tint);
// The same for a billboard: only its image polygon, whatever its classification.
void DrawBillboardFaces(V_Piece* piece, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                        const V_Tint& tint);
// Corrects a far-to-near list (V_Piece* entries) by the pieces' separating planes.
void ReorderBySeparatingPlanes(V_Array& list, const V_Observer& observer);
// (point - eye) . normal >= 0, 16 x 16-bit products summed in 32 bits.
[[nodiscard]] int32_t IsOnViewerSide(const V_SeparatingPlane& plane, const V_Observer& observer);

// The class-code rule: whether an object of this class is shown with these options.
[[nodiscard]] bool ClassShown(int32_t classCode, const V_Observer& observer);
// The tint rule of the background and plain faces: below 0x1000 unchanged, a blend up to
// 0xEFFF, the tint's colour above (when `replace`).
[[nodiscard]] RGB48 ApplyTint(const RGB48& color, const V_Tint& tint, bool replace);
