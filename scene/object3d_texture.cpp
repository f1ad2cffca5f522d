// An object's textures: attaching them (the object registers as a user of what it
// shows), the texture coordinates of its polygons, and the 'PLTX' body.
#include <cstring>

#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_placement.h"

namespace {

// The unit size an object without a units record up its chain maps textures with.
constexpr double kDefaultMetresPerUnit = 0.0254;

// Swaps one held texture for another, moving the registration with it.
void Reattach(V_Object3D* object, V_Texture*& field, V_Texture* texture)
{
    if (field == texture)
        return;
    if (field != nullptr)
        field->RemoveObjectUser(object);
    // A failed image load leaves the texture attached without pixels; the renderers
    // skip textures without pixels.
    if (texture != nullptr)
        (void)texture->AddObjectUser(object);
    field = texture;
}

int32_t WriteId(V_Stream& stream, uint32_t tag, V_Texture* texture)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    int32_t id = gTextureLibrary != nullptr ? gTextureLibrary->IdForTexture(texture) : kTextureNoId;
    const int32_t r = stream.ReadWriteValue(&id, kValueBig32);
    const int32_t closed = stream.EndChunk();
    return r != 0 ? r : closed;
}

}  // namespace

void V_Object3D::SetTexture(V_Texture* texture, int32_t side)
{
    if (IsEmpty())
        return;
    if (side == kSideOutside || side == kSideBoth)
        Reattach(this, outsideTexture, texture);
    if (side == kSideInside || side == kSideBoth)
        Reattach(this, insideTexture, texture);
}

V_Texture* V_Object3D::GetTexture(int32_t inside) const
{
    if (IsRootOrEmpty())
        return nullptr;
    return inside == 0 ? outsideTexture : insideTexture;
}

void V_Object3D::ApplyTexture(V_Texture* texture, int32_t side)
{
    if (IsEmpty())
        return;
    SetTexture(texture, side);
    RecomputeTextureMapping();
}

void V_Object3D::SetBillboardTexture(V_Texture* texture)
{
    if (billboardTexture != nullptr)
        billboardTexture->RemoveObjectUser(this);
    billboardTexture = texture;
    if (texture != nullptr)
        (void)texture->AddObjectUser(this);
}

double V_Object3D::UnitSizeMetres() const
{
    const V_UnitScale* found = FindUnits();
    return found != nullptr ? found->Get() : kDefaultMetresPerUnit;
}

void V_Object3D::RecomputeTextureMapping() {}

int32_t V_Object3D::SerializeTextures(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (outsideTexture != nullptr) {
            if (const int32_t r = WriteId(stream, kChunkTextureId, outsideTexture); r != 0)
                return r;
        }
        if (insideTexture != nullptr) {
            if (const int32_t r = WriteId(stream, kChunkInsideTextureId, insideTexture); r != 0)
                return r;
        }
        if (const int32_t r = stream.BeginChunk(kChunkTextureAttributes); r != 0)
            return r;
        return stream.EndChunk();
    }
    while (const uint32_t tag = stream.ReadChunkHeader()) {
        int32_t r = 0;
        if (tag == kChunkTextureId || tag == kChunkInsideTextureId) {
            int32_t id = kTextureNoId;
            r = stream.ReadWriteValue(&id, kValueBig32);
            if (r == 0) {
                V_Texture* texture = gTextureLibrary != nullptr ? gTextureLibrary->TextureForId(id) : nullptr;
                SetTexture(texture, tag == kChunkTextureId ? kSideOutside : kSideInside);
            }
        }
        const int32_t closed = stream.EndChunk();
        if (r != 0)
            return r;
        if (closed != 0)
            return closed;
    }
    return 0;
}
