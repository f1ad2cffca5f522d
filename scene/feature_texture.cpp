// A feature's texture: attaching it (the feature registers as a user of what it shows),
// its placement on the outline, and the 'SFTX' body.
//
// 'SFTX' (frozen, on disk): 'TXID' the texture's file id, then an empty 'TATR'. Reading
// stores the texture through StoreTexture.
#include "framework/v_stream.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_id_chunks.h"
#include "scene/texture_placement.h"

void V_Feature::StoreTexture(V_Texture* newTexture)
{
    if (newTexture == texture)
        return;
    if (texture != nullptr)
        texture->RemoveFeatureUser(this);
    // A failed image load leaves the texture without pixels; renderers skip those.
    if (newTexture != nullptr)
        (void)newTexture->AddFeatureUser(this);
    texture = newTexture;
    PlaceTexture();
}

void V_Feature::SetTexture(V_Texture* newTexture)
{
    if (newTexture == texture)
        return;
    StoreTexture(newTexture);
    PlaceTexture();
}

void V_Feature::PlaceTexture()
{
    if (texture == nullptr || outline == nullptr || owner == nullptr || owner->owner == nullptr)
        return;
    const V_MappingValues values = texture->MappingValues();
    texture->NoteFit(values);
    (void)FitPointsToRect(*outline, texCoords, values, owner->owner->UnitSizeMetres());
}

int32_t V_Feature::SerializeTexture(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (const int32_t r = WriteTextureIdChunk(stream, kChunkTextureId, texture); r != 0)
            return r;
        if (const int32_t r = stream.BeginChunk(kChunkTextureAttributes); r != 0)
            return r;
        return stream.EndChunk();
    }
    return ReadTextureIdChunks(stream, TextureIdSides::OutsideOnly,
                               [&](V_Texture* newTexture, bool) { StoreTexture(newTexture); });
}
