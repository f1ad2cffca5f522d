// An object's textures: attaching them (the object registers as a user of what it
// shows), the texture coordinates of its polygons, and the 'PLTX' body.
#include <cstring>

#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_id_chunks.h"
#include "scene/texture_placement.h"

namespace {

// The unit size an object without a units record up its chain maps textures with.
constexpr double kDefaultMetresPerUnit = 0.0254;
// The face of a billboard slab that shows the billboard texture.
constexpr int32_t kBillboardFace = 4;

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

}  // namespace

void V_Object3D::SetTexture(V_Texture* texture, int32_t side)
{
    if (IsEmpty())
        return;
    NoteTwinLooksChanged();
    if (side == kSideInside || side == kSideBoth)
        Reattach(this, outsideTexture, texture);
    if (side == kSideOutside || side == kSideBoth)
        Reattach(this, insideTexture, texture);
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
    NoteTwinLooksChanged();
    if (billboardTexture != nullptr)
        billboardTexture->RemoveObjectUser(this);
    billboardTexture = texture;
    if (texture == nullptr)
        return;
    (void)texture->AddObjectUser(this);
    // The slab that shows the billboard carries the texture on the inside of face 4.
    for (int32_t i = 0; i < ChildCount(); ++i) {
        V_Object3D* child = Child(i);
        if (child == nullptr || child->classCode != kClassBillboardSlab)
            continue;
        if (V_Surface* surface = child->GetSurface(kBillboardFace); surface != nullptr)
            surface->SetSideTexture(texture, kSideOutside);
        break;
    }
}

void V_Object3D::RefitTexturesInTree()
{
    RecomputeTextureMapping();
    for (int32_t i = 0; i < SurfaceSlotCount(); ++i) {
        V_Surface* surface = surfaces->Item(i);
        if (surface == nullptr)
            continue;
        // As the texture passes do: a surface places its own lists only while it holds an
        // override (the object's fitting above reaches the lists its polygons show).
        if (surface->outsideTexture != nullptr || surface->insideTexture != nullptr)
            surface->RecomputeTexturePlacement();
        for (int32_t side = 0; side < 3; ++side)
            for (int32_t k = 0; k < surface->FeatureCount(side); ++k)
                surface->FeatureAt(side, k)->PlaceTexture();
    }
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->RefitTexturesInTree();
}

double V_Object3D::UnitSizeMetres() const
{
    const V_UnitScale* found = FindUnits();
    return found != nullptr ? found->Get() : kDefaultMetresPerUnit;
}

void V_Object3D::RecomputeTextureMapping()
{
    if (singlePiece == nullptr)
        return;
    const double metres = UnitSizeMetres();
    // The faces of an object mostly show one texture: its values are taken and stamped
    // once for a run of sides.
    V_Texture* stamped = nullptr;
    V_MappingValues values{};
    uint64_t valuesStamp = 0;
    for (int32_t i = 0; i < singlePiece->PolygonCount(); ++i) {
        V_PiecePolygon* polygon = singlePiece->Polygon(i);
        for (const int32_t side : {kSideInside, kSideOutside}) {
            V_Texture* texture = polygon->GetSideTexture(side);
            // A side without a texture, or whose texture has no image, keeps its list.
            if (texture == nullptr || texture->image == nullptr)
                continue;
            V_Array* points = polygon->GetMappingPoints();
            V_Array* coords = polygon->GetSideTexCoords(side);
            if (points == nullptr || coords == nullptr)
                continue;
            if (texture != stamped) {
                values = texture->MappingValues();
                valuesStamp = texture->MappingStamp(values);
                texture->NoteFit(values);
                stamped = texture;
            }
            // The polygon's own list records what it was fitted from; fitting it again from
            // the same values, points and unit size would write the same pairs. A surface's
            // list is fitted by the surface too, and is always fitted here.
            const int32_t slot = side == kSideInside ? 0 : 1;
            const bool ownList = coords == polygon->texCoords[slot];
            uint64_t pointsStamp = 0;
            bool known = ownList;
            if (points != polygon->mappingPoints) {
                const V_Surface* surface = polygon->surface;
                known = known && surface != nullptr && points == surface->mappingPoints &&
                        surface->mappingPointsStamp != 0;
                pointsStamp = known ? surface->mappingPointsStamp : 0;
            }
            if (ownList) {
                if (polygon->fittedMetres != metres) {
                    polygon->fittedValues[0] = polygon->fittedValues[1] = 0;
                    polygon->fittedMetres = metres;
                }
                if (known && polygon->fittedValues[slot] == valuesStamp && polygon->fittedPoints[slot] == pointsStamp)
                    continue;
                polygon->fittedValues[slot] = 0;
            } else if (polygon->surface != nullptr && coords == polygon->surface->texCoords[slot]) {
                // The surface's record no longer says what its list holds.
                polygon->surface->fittedValues[slot] = 0;
            }
            // A list laid out as the fitting makes its own takes the result in place: the
            // same bytes a fitted copy would leave, without making and dropping the copy.
            // Any other list takes a copy, which brings it to that layout.
            const bool inPlace = coords->ElementSize() == static_cast<int32_t>(sizeof(V_Point2)) &&
                                 coords->GrowStep() == kFittedPointsGrowStep;
            V_Array* fitted = inPlace ? coords : nullptr;
            bool done = FitPointsToRect(*points, fitted, values, metres) == 0;
            if (done && !inPlace)
                done = fitted->CopyTo(*coords) == 0;
            if (fitted != nullptr && !inPlace)
                fitted->Destroy();
            if (done && known) {
                polygon->fittedValues[slot] = valuesStamp;
                polygon->fittedPoints[slot] = pointsStamp;
            }
        }
    }
}

V_Texture* V_PiecePolygon::GetSideTexture(int32_t side) const
{
    const V_Object3D* object = piece != nullptr ? piece->object : nullptr;
    if (side == kSideInside) {
        if (surface != nullptr && (surface->flags & kSurfaceOutsideTexture) != 0)
            return surface->outsideTexture;
        return object != nullptr ? object->outsideTexture : nullptr;
    }
    if (side == kSideOutside) {
        if (surface != nullptr && (surface->flags & kSurfaceInsideTexture) != 0)
            return surface->insideTexture;
        return object != nullptr ? object->insideTexture : nullptr;
    }
    return nullptr;
}

int32_t V_Object3D::SerializeTextures(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (outsideTexture != nullptr) {
            if (const int32_t r = WriteTextureIdChunk(stream, kChunkTextureId, outsideTexture); r != 0)
                return r;
        }
        if (insideTexture != nullptr) {
            if (const int32_t r = WriteTextureIdChunk(stream, kChunkInsideTextureId, insideTexture); r != 0)
                return r;
        }
        if (const int32_t r = stream.BeginChunk(kChunkTextureAttributes); r != 0)
            return r;
        return stream.EndChunk();
    }
    return ReadTextureIdChunks(stream, TextureIdSides::Both, [&](V_Texture* texture, bool inside) {
        SetTexture(texture, inside ? kSideOutside : kSideInside);
    });
}
