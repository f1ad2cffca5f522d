// What an object does with its surfaces: colours passed on to them, face links and their
// removal, feature scaling and the surfaces' end. Kept apart from object3d.cpp so that
// the object record and the surface record do not include each other.
#include <array>
#include <vector>

#include "scene/object3d.h"
#include "scene/read_depth.h"
#include "scene/surface.h"

V_Surface* V_Object3D::NewSurface()
{
    return NewObject<V_Surface>();
}

int32_t V_Object3D::SurfaceSlotCount() const
{
    return surfaces != nullptr ? surfaces->Count() : 0;
}

void V_Object3D::DestroySurfaces()
{
    // In a world going as a whole the faces related to these go too (DestroyWorld).
    const bool ending = WorldEnding();
    for (int32_t i = 0; i < SurfaceSlotCount(); ++i) {
        if (V_Surface* surface = surfaces->Item(i); surface != nullptr) {
            if (!ending)
                surface->RemoveRelations(nullptr, nullptr, -1);
            surface->Destroy();
        }
    }
    if (surfaces != nullptr) {
        surfaces->Destroy();
        surfaces = nullptr;
    }
}

void V_Object3D::ScaleSurfaceFeatures(Fixed factor)
{
    for (int32_t i = 0; i < SurfaceSlotCount(); ++i) {
        if (V_Surface* surface = surfaces->Item(i); surface != nullptr)
            surface->ScaleFeatures(factor);
    }
}

// ---- Colours ---------------------------------------------------------------------------------

void V_Object3D::SetColor(const RGB48& color, uint16_t newColorWord, int32_t side)
{
    if (IsEmpty())
        return;
    // Faces without a colour of their own show this object's: what they show may change,
    // and the faces lying on them count it.
    std::vector<std::array<int32_t, 3>> before;
    for (int32_t i = 0; i < SurfaceSlotCount(); ++i) {
        const V_Surface* surface = surfaces->Item(i);
        before.push_back(surface != nullptr ? std::array<int32_t, 3>{surface->SideHasContent(0),
                                                                     surface->SideHasContent(1),
                                                                     surface->SideHasContent(2)}
                                            : std::array<int32_t, 3>{});
    }
    const bool realColor = newColorWord < kColorWordSpecial;
    if (side == kSideInside || side == kSideBoth || realColor)
        outsideColor = color;
    if (side == kSideOutside || side == kSideBoth || realColor)
        insideColor = color;
    colorWord = newColorWord;
    PropagateColors();
    for (int32_t i = 0; i < SurfaceSlotCount() && i < static_cast<int32_t>(before.size()); ++i) {
        V_Surface* surface = surfaces->Item(i);
        if (surface == nullptr)
            continue;
        for (int32_t side = 0; side < 3; ++side) {
            const int32_t delta = surface->SideHasContent(side) - before[static_cast<size_t>(i)][static_cast<size_t>(side)];
            if (delta != 0)
                surface->AdjustOverlapCounts(side, delta);
        }
    }
}

void V_Object3D::PropagateColors()
{
    if (IsEmpty() || SceneShadingDeferred())
        return;
    if (surfaces != nullptr) {
        for (int32_t i = 0; i < surfaces->Count(); ++i) {
            if (V_Surface* surface = surfaces->Item(i); surface != nullptr)
                surface->SyncColors();
        }
    }
    ShadePieces();
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->PropagateColors();
}

// ---- Faces and relations ---------------------------------------------------------------------

void V_Object3D::LinkFaces(int32_t face, V_Object3D* other, int32_t otherFace)
{
    // A face never links with a face of its own object (a damaged 'CONN' may ask).
    if (other == nullptr || other == this || IsRootOrEmpty() || other->IsRootOrEmpty())
        return;
    V_Surface* mine = GetSurface(face);
    V_Surface* theirs = other->GetSurface(otherFace);
    if (mine == nullptr || theirs == nullptr)
        return;
    if (!mine->HasRelation(other, theirs, -1))
        mine->AddRelation(other, theirs);
}

void V_Object3D::UnlinkFaces(int32_t face, V_Object3D* other, int32_t otherFace, int32_t kind)
{
    if (IsRootOrEmpty() || surfaces == nullptr)
        return;
    V_Surface* otherSurface = (other != nullptr && otherFace >= 0) ? other->FindSurface(otherFace) : nullptr;
    if (other != nullptr && otherFace >= 0 && otherSurface == nullptr)
        return;  // that face holds no relations at all
    if (face >= 0) {
        if (V_Surface* s = FindSurface(face); s != nullptr)
            s->RemoveRelations(other, otherSurface, kind);
        return;
    }
    for (int32_t i = 0; i < surfaces->Count(); ++i) {
        if (V_Surface* s = surfaces->Item(i); s != nullptr)
            s->RemoveRelations(other, otherSurface, kind);
    }
}

void V_Object3D::UnlinkFacesOutside(int32_t face, const V_TypedArray<V_Object3D*>* objects, int32_t kind)
{
    if (IsRootOrEmpty() || surfaces == nullptr)
        return;
    if (face >= 0) {
        if (V_Surface* s = FindSurface(face); s != nullptr)
            s->RemoveRelationsNotIn(objects, kind);
        return;
    }
    for (int32_t i = 0; i < surfaces->Count(); ++i) {
        if (V_Surface* s = surfaces->Item(i); s != nullptr)
            s->RemoveRelationsNotIn(objects, kind);
    }
}

bool V_Object3D::HasFaceRelations(V_Object3D* other, int32_t kind) const
{
    if (surfaces == nullptr)
        return false;
    for (int32_t i = 0; i < surfaces->Count(); ++i) {
        const V_Surface* s = surfaces->Item(i);
        if (s != nullptr && s->HasRelation(other, nullptr, kind))
            return true;
    }
    return false;
}

uint32_t NextFaceRefreshPass()
{
    static uint32_t last = 0;
    if (++last == 0)
        ++last;  // 0 marks an object no pass has reached
    return last;
}

void V_Object3D::RefreshFaceRelations() { RefreshFaceRelations(NextFaceRefreshPass()); }

void V_Object3D::RefreshFaceRelations(uint32_t pass)
{
    // A host is worked out from the face's own lists and its anchor's owners only, so one
    // visit an object gives the same hosts as any number of them.
    if (faceRefreshPass == pass)
        return;
    faceRefreshPass = pass;
    if (IsGroup()) {
        for (int32_t i = 0; i < ChildCount(); ++i)
            Child(i)->RefreshFaceRelations(pass);
        return;
    }
    if (surfaces == nullptr)
        return;
    for (int32_t i = 0; i < surfaces->Count(); ++i) {
        if (V_Surface* s = surfaces->Item(i); s != nullptr) {
            s->RefreshHost();
            s->RefreshChildHosts(pass);
        }
    }
}
