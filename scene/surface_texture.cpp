// Texture overrides of a surface: storing them (the surface registers as a user of what
// it holds), the texture placement of both sides, and the 'SUTX' body.
//
// 'SUTX' (frozen, on disk): 'TXID' the outside override's file id, 'TXOD' the inside's
// (-2 for none), then an empty 'TATR'. Reading stores the overrides without placing them;
// the texture library's end-of-document pass places them.
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_id_chunks.h"
#include "scene/texture_placement.h"

namespace {

// Swaps the override held in `field`, moving the registration with it.
void Reattach(V_Surface* surface, V_Texture*& field, V_Texture* texture)
{
    if (field == texture)
        return;
    if (field != nullptr)
        field->RemoveSurfaceUser(surface);
    // A failed image load leaves the texture without pixels; renderers skip those.
    if (texture != nullptr)
        (void)texture->AddSurfaceUser(surface);
    field = texture;
}

V_Texture* OwnerTexture(const V_Object3D* owner, int32_t inside)
{
    return owner != nullptr ? owner->GetTexture(inside) : nullptr;
}

}  // namespace

void V_Surface::StoreSideTexture(V_Texture* texture, int32_t side)
{
    NoteTwinLooksChanged();
    if (side == kSideInside || side == kSideBoth)
        Reattach(this, outsideTexture, texture);
    if (side == kSideOutside || side == kSideBoth)
        Reattach(this, insideTexture, texture);
    const auto mark = [this](uint16_t flag, bool set) {
        flags = static_cast<uint16_t>(set ? (flags | flag) : (flags & ~flag));
    };
    if (side == kSideInside)
        mark(kSurfaceOutsideTexture, texture != nullptr || OwnerTexture(owner, 0) != nullptr);
    else if (side == kSideOutside)
        mark(kSurfaceInsideTexture, texture != nullptr || OwnerTexture(owner, 1) != nullptr);
    else if (side == kSideBoth)
        mark(kSurfaceOutsideTexture | kSurfaceInsideTexture, texture != nullptr || OwnerTexture(owner, 1) != nullptr);
}

void V_Surface::SetSideTexture(V_Texture* texture, int32_t side)
{
    const V_Texture* ownerOutside = OwnerTexture(owner, 0);
    const V_Texture* ownerInside = OwnerTexture(owner, 1);
    const bool sameOutside = texture == outsideTexture && texture == ownerOutside;
    const bool sameInside = texture == insideTexture && texture == ownerInside;
    if ((side == kSideInside && sameOutside) || (side == kSideOutside && sameInside) ||
        (side == kSideBoth && sameOutside && sameInside))
        return;
    StoreSideTexture(texture, side);
    RecomputeTexturePlacement();
}

V_Texture* V_Surface::GetSideTexture(int32_t side) const
{
    if (side == kSideBoth)
        side = kSideOutside;
    if (side == kSideInside)
        return (flags & kSurfaceOutsideTexture) != 0 ? outsideTexture : OwnerTexture(owner, 0);
    if (side == kSideOutside)
        return (flags & kSurfaceInsideTexture) != 0 ? insideTexture : OwnerTexture(owner, 1);
    return nullptr;
}

V_Surface::TextureState V_Surface::GetTextureState() const
{
    return TextureState{static_cast<uint16_t>(flags & kSurfaceAnyTexture), outsideTexture, insideTexture};
}

void V_Surface::RestoreTextureState(const TextureState& state)
{
    Reattach(this, outsideTexture, state.outside);
    Reattach(this, insideTexture, state.inside);
    flags = static_cast<uint16_t>((flags & ~kSurfaceAnyTexture) | (state.textureFlags & kSurfaceAnyTexture));
    RecomputeTexturePlacement();
}

void V_Surface::RecomputeTexturePlacement()
{
    for (int32_t slot = 0; slot < 2; ++slot) {
        V_Texture* texture = GetSideTexture(slot == 0 ? kSideInside : kSideOutside);
        if (texture == nullptr)
            continue;
        const V_MappingValues values = texture->MappingValues();
        V_Array* points = polygon != nullptr ? polygon->GetMappingPoints() : nullptr;
        if (points == nullptr || owner == nullptr)
            return;
        const double metres = owner->UnitSizeMetres();
        // The list records what it was fitted from when the points are the surface's own
        // (the polygon's copy carries no stamp): the same values, points and unit size
        // would write the same pairs again.
        const bool known = points == mappingPoints && mappingPointsStamp != 0 && texCoords[slot] != nullptr;
        const uint64_t valuesStamp = known ? texture->MappingStamp(values) : 0;
        if (known && fittedValues[slot] == valuesStamp && fittedPoints[slot] == mappingPointsStamp &&
            fittedMetres[slot] == metres)
            continue;
        fittedValues[slot] = 0;
        texture->NoteFit(values);
        if (FitPointsToRect(*points, texCoords[slot], values, metres) == 0 && known) {
            fittedValues[slot] = valuesStamp;
            fittedPoints[slot] = mappingPointsStamp;
            fittedMetres[slot] = metres;
        }
    }
}

int32_t V_Surface::SerializeTextures(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (const int32_t r = WriteTextureIdChunk(stream, kChunkTextureId, outsideTexture); r != 0)
            return r;
        if (const int32_t r = WriteTextureIdChunk(stream, kChunkInsideTextureId, insideTexture); r != 0)
            return r;
        if (const int32_t r = stream.BeginChunk(kChunkTextureAttributes); r != 0)
            return r;
        return stream.EndChunk();
    }
    return ReadTextureIdChunks(stream, TextureIdSides::Both, [&](V_Texture* texture, bool inside) {
        StoreSideTexture(texture, inside ? kSideOutside : kSideInside);
    });
}
