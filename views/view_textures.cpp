// Texture choice of face sides for the walk view.
#include "views/view_textures.h"

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/texture.h"

V_Texture* SideTexture(const V_PiecePolygon& polygon, int side)
{
    const V_Surface* surface = polygon.surface;
    if (side == kSideInside) {
        if (surface != nullptr && (surface->flags & kSurfaceOutsideTexture) != 0)
            return surface->outsideTexture;
    } else if (side == kSideOutside) {
        if (surface != nullptr && (surface->flags & kSurfaceInsideTexture) != 0)
            return surface->insideTexture;
    } else {
        return nullptr;
    }
    const V_Object3D* object = polygon.piece != nullptr ? polygon.piece->object : nullptr;
    return object != nullptr ? object->GetTexture(side == kSideInside ? 0 : 1) : nullptr;
}

bool TextureHasPixels(V_Texture* texture)
{
    if (texture == nullptr || texture->GetPixels(0) == nullptr)
        return false;
    (void)texture->ReleasePixels();
    return true;
}

bool SideTextureHasPixels(const V_PiecePolygon& polygon, int side)
{
    return TextureHasPixels(SideTexture(polygon, side));
}
