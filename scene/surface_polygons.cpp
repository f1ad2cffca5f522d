// Where surfaces and the piece polygons that show them meet: the face polygon's shading
// after a colour change, and the polygon's per-side lists, which come from the surface
// when it overrides that side's texture and from the polygon otherwise.
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "scene/transform.h"

namespace {

V_Array* MakePairs(V_Array*& list)
{
    if (list != nullptr)
        return list;
    auto* array = NewObject<V_Array>();
    if (array == nullptr)
        return nullptr;
    if (array->Init(0, 8, 4) != 0) {
        array->Destroy();
        return nullptr;
    }
    list = array;
    return list;
}

// Side 0 and 2 to list slots 0 and 1; -1 for any other side.
int32_t SideSlot(int32_t side)
{
    return side == kSideInside ? 0 : side == kSideOutside ? 1 : -1;
}

uint16_t SideTextureFlag(int32_t side)
{
    return side == kSideInside ? kSurfaceOutsideTexture : kSurfaceInsideTexture;
}

}  // namespace

void V_Surface::ShadeFacePolygon()
{
    if (owner == nullptr)
        return;
    const int32_t face = FaceIndex();
    if (face < 0)
        return;
    if (V_PiecePolygon* shown = owner->GetPiecePolygon(face); shown != nullptr)
        shown->ComputeShading();
}

V_Array* V_PiecePolygon::GetSideTexCoords(int32_t side)
{
    const int32_t slot = SideSlot(side);
    if (slot < 0)
        return nullptr;
    if (surface != nullptr && (surface->flags & SideTextureFlag(side)) != 0)
        return MakePairs(surface->texCoords[slot]);
    return MakePairs(texCoords[slot]);
}

V_Array* V_PiecePolygon::GetSideFrameTexCoords(int32_t side)
{
    const int32_t slot = SideSlot(side);
    if (slot < 0)
        return nullptr;
    if (surface != nullptr && (surface->flags & SideTextureFlag(side)) != 0)
        return MakePairs(surface->frameTexCoords[slot]);
    return MakePairs(frameTexCoords[slot]);
}

V_Array* V_PiecePolygon::GetMappingPoints()
{
    if (mappingPoints == nullptr)
        BuildMappingPoints();
    if (surface != nullptr && (surface->flags & kSurfaceAnyTexture) != 0)
        return surface->mappingPoints;
    return mappingPoints;
}

void V_PiecePolygon::BuildMappingPoints()
{
    // The own copy changes: what the own lists were fitted from is no longer known.
    fittedValues[0] = fittedValues[1] = 0;
    if (mappingPoints == nullptr) {
        mappingPoints = NewMappingPointList();
        if (mappingPoints == nullptr)
            return;
    }
    if (surface != nullptr) {
        if (surface->mappingPoints != nullptr)
            (void)surface->mappingPoints->CopyTo(*mappingPoints);
        return;
    }
    V_Object3D* object = piece != nullptr ? piece->object : nullptr;
    if (object == nullptr)
        return;
    // A surface the face already has is the face's own: copy from it, never drop it.
    if (V_Surface* existing = object->FindSurface(faceIndex); existing != nullptr) {
        if (existing->mappingPoints != nullptr)
            (void)existing->mappingPoints->CopyTo(*mappingPoints);
        return;
    }
    // The face has no surface: its outline is computed in the frame a surface would place
    // for it, from the face's first polygon as GetSurface would take it, without making
    // (and dropping) a surface with its frame, lists and placement.
    if (object->IsRootOrEmpty() || faceIndex < 0 || faceIndex >= object->FaceCount())
        return;
    // Asking for a face's surface leaves a slot for every face, made or not.
    if ((object->surfaces == nullptr || object->surfaces->Count() < object->FaceCount()) &&
        object->EnsureSurfaceSlots(object->FaceCount()) != 0)
        return;
    V_PiecePolygon* linked = object->GetPiecePolygon(faceIndex);
    if (linked == nullptr)
        return;
    // No polygon of the face keeps a surface the face does not have.
    linked->SetSurface(nullptr);
    V_Transform frame;
    frame.Init();
    V_Surface::PlaceFrame(frame, linked->modelNormal, linked->indexes, object->modelVertices);
    Fixed minX = 0, minY = 0;
    (void)V_Surface::OutlineInFrame(frame, linked->indexes, object->modelVertices, *mappingPoints, minX, minY);
}
