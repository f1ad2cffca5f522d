// Which texture a face side or feature shows in the walk view, and whether it has pixels
// to draw with. Side 0 and side 2 as the piece polygons number them.
#pragma once

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"

class V_Texture;

// The texture's image gives pixels (taken and released again).
[[nodiscard]] bool TextureImageHasPixels(V_Texture& texture);

// These are inline: the walk asks them for both sides of every face it sets up and draws,
// each frame, and most faces have no texture at all.

// The surface's overriding texture of the side when it has one, else the object's; for a
// face on `surface` (null: none) of `object` (null: none).
[[nodiscard]] inline V_Texture* SideTextureOf(const V_Surface* surface, const V_Object3D* object, int side)
{
    if (side == kSideInside) {
        if (surface != nullptr && (surface->flags & kSurfaceOutsideTexture) != 0)
            return surface->outsideTexture;
    } else if (side == kSideOutside) {
        if (surface != nullptr && (surface->flags & kSurfaceInsideTexture) != 0)
            return surface->insideTexture;
    } else {
        return nullptr;
    }
    return object != nullptr ? object->GetTexture(side == kSideInside ? 0 : 1) : nullptr;
}

// SideTextureOf for the polygon's surface and its piece's object.
[[nodiscard]] inline V_Texture* SideTexture(const V_PiecePolygon& polygon, int side)
{
    return SideTextureOf(polygon.surface, polygon.piece != nullptr ? polygon.piece->object : nullptr, side);
}

// The texture exists and its image gives pixels.
[[nodiscard]] inline bool TextureHasPixels(V_Texture* texture)
{
    return texture != nullptr && TextureImageHasPixels(*texture);
}

[[nodiscard]] inline bool SideTextureHasPixels(const V_PiecePolygon& polygon, int side)
{
    return TextureHasPixels(SideTexture(polygon, side));
}

// The texture pairs a side of a set-up face is drawn with, one per visible corner: the
// side's own list when the face was not clipped (its visible corners are its own), else
// the pairs clipping wrote into the frame list. An unclipped face leaves the frame list
// as it was, sparing a copy of every textured face each frame. Null without memory.
[[nodiscard]] inline V_Array* FramePairs(V_PiecePolygon& polygon, int side)
{
    return polygon.visibleIndexes == polygon.indexes ? polygon.GetSideTexCoords(side)
                                                      : polygon.GetSideFrameTexCoords(side);
}
