// The walk view's face and feature renderers: every face that is not a plain opaque fill
// (openings, translucent faces, textured faces, faces with features) and the features
// themselves. For one face: what is seen through it (the region cut down to the face and
// the traversal called again, with a tint that accumulates the translucent layers), then
// its fill, stipple or tint, then its texture, then the faces linked to it with their
// features, then its own features.
//
// Pass 1 is the inner pass (side-0 data), pass 0 the outer (side-2 data). The type of a
// face pass: 0 features of the side facing the eye, 1 the face with its side-1 features,
// 2 the features of the far side seen through the face.
#pragma once

#include <cstdint>

#include "views/observer.h"

class V_ClipRegion;
class V_Feature;
class V_Piece;
class V_PiecePolygon;
struct V_SurfaceLink;

// Type 1: DrawFace's result (0: not drawn); types 0 and 2: 1.
int32_t DrawFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                     int32_t type, const V_Tint& tint);
// The same, the face drawn by RenderFaceSide (billboards).
int32_t DrawBillboardFacePass(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                              int32_t type, const V_Tint& tint);

// What a face or feature is drawn with: the portal piece seen through it, its draw-through
// flag, the link list with its count and the stop piece, and the owner face and pass
// whose pass runs (for a linked face, the face it is linked to).
struct V_FaceContext {
    V_Piece* portal = nullptr;
    int32_t drawThrough = 1;
    V_Array* links = nullptr;  // V_SurfaceLink entries
    V_Piece* stop = nullptr;
    int32_t linkCount = 0;
    V_PiecePolygon* owner = nullptr;
    int32_t ownerPass = 0;
};

// 1 when drawn or nothing needed drawing; 0 when the portal region was empty or the fill
// drew nothing.
int32_t DrawFace(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                 const V_FaceContext& context, const V_Tint& tint);
// DrawFace, except that an opaque face with a transparent texture shows only its image.
int32_t RenderFaceSide(V_PiecePolygon* polygon, V_Observer& observer, V_ClipRegion* region, int32_t pass,
                       const V_FaceContext& context, const V_Tint& tint);
// 1 when the feature is drawn this frame (cached per scene stamp), leaving its view
// vertices, screen points, projected vertices and texture pairs ready.
[[nodiscard]] int32_t PrepareFeature(V_Feature* feature, V_Observer& observer, int32_t planeFlags);
void DrawFeature(V_Feature* feature, V_Observer& observer, V_ClipRegion* region, int32_t pass, int32_t sideIndex,
                 const V_FaceContext& context, const V_Array* linkedEntries, const V_Tint& tint);

// The colours of a face or feature and the tint handed to what lies behind it. `colorWord`
// is updated (an item under a replacing tint counts as opaque).
struct V_ItemColors {
    RGB48 fill{};
    RGB48 edge{};
    V_Tint behind{};
};
[[nodiscard]] V_ItemColors ComputeItemColors(const RGB48& plain, const RGB48& lit, uint16_t& colorWord,
                                             const V_Tint& tint, const V_Observer& observer);
