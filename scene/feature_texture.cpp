// A feature's texture: its placement on the outline and the 'SFTX' body. Features do not
// show textures yet: nothing is placed and the body transfers nothing (a read 'SFTX' is
// skipped by the chunk's end).
#include "scene/feature.h"

void V_Feature::PlaceTexture() {}

int32_t V_Feature::SerializeTexture(V_Stream&)
{
    return 0;
}
