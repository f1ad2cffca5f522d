// Texture choice of face sides for the walk view.
#include "views/view_textures.h"

#include "scene/texture.h"

bool TextureImageHasPixels(V_Texture& texture)
{
    if (texture.GetPixels(0) == nullptr)
        return false;
    (void)texture.ReleasePixels();
    return true;
}
