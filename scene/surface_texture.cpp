// Texture overrides of a surface: the 'SUTX' body and the texture placement of both
// sides. Surfaces do not show textures of their own yet: nothing is placed and the body
// transfers nothing (a read 'SUTX' is skipped by the chunk's end).
#include "scene/surface.h"

void V_Surface::RecomputeTexturePlacement() {}

int32_t V_Surface::SerializeTextures(V_Stream&)
{
    return 0;
}
