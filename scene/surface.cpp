// The surface record's life cycle; its other calls are stand-ins that do nothing until
// surfaces, relations and features are built on them.
#include "scene/surface.h"

#include "scene/object3d.h"
#include "scene/transform.h"

namespace {

template <class A>
void DestroyArray(A*& array)
{
    if (array != nullptr) {
        array->Destroy();
        array = nullptr;
    }
}

}  // namespace

int32_t V_Surface::Serialize(V_Stream&)
{
    return 0;
}

void V_Surface::AddFeature(V_Feature*, int32_t) {}

V_Feature* V_Surface::NewFeature()
{
    return nullptr;
}

int32_t V_Surface::Init(V_Object3D* newOwner)
{
    owner = newOwner;
    flags = 0;
    outsideColor = kColorBlack;
    insideColor = kColorBlack;
    colorWord = 0;
    overlapSplit = 0;
    hostObject = nullptr;
    for (uint16_t& n : contentCounts)
        n = 0;
    uncovered[0] = 1;
    uncovered[1] = 1;
    faceFrame = NewObject<V_Transform>();
    if (faceFrame == nullptr)
        return kArrayOutOfMemory;
    faceFrame->Init();
    SyncColors();
    return 0;
}

void V_Surface::Destroy()
{
    for (auto*& list : relations)
        DestroyArray(list);
    if (faceFrame != nullptr) {
        faceFrame->Destroy();
        faceFrame = nullptr;
    }
    DestroyArray(mappingPoints);
    for (auto*& list : texCoords)
        DestroyArray(list);
    for (auto*& list : frameTexCoords)
        DestroyArray(list);
    // Features are destroyed with their lists once surfaces keep them.
    for (auto*& list : features)
        DestroyArray(list);
    DestroyArray(polygons);
    polygon = nullptr;
    for (auto*& list : overlaps)
        DestroyArray(list);
    V_Object::Destroy();
}

void V_Surface::SyncColors() {}
void V_Surface::ScaleFeatures(Fixed) {}
void V_Surface::AddRelation(V_Object3D*, V_Surface*) {}

bool V_Surface::HasRelation(V_Object3D*, V_Surface*, int32_t) const
{
    return false;
}

void V_Surface::RemoveRelations(V_Object3D*, V_Surface*, int32_t) {}
void V_Surface::RemoveRelationsNotIn(const V_TypedArray<V_Object3D*>*, int32_t) {}
void V_Surface::RefreshHost() {}
void V_Surface::RefreshChildHosts() {}
void V_Surface::AddPolygon(V_PiecePolygon*) {}
void V_Surface::ClearPolygons() {}
void V_Surface::SetFaceGeometry(const V_Direction16&, const V_TypedArray<uint16_t>*, const V_TypedArray<V_Vector3>*) {}
void V_Surface::UpdateFeatures() {}

void V_Surface::GetSideColor(int32_t side, RGB48& out) const
{
    if (side == 0 && (flags & kSurfaceOutsideColor) != 0)
        out = outsideColor;
    else if (side != 0 && (flags & kSurfaceInsideColor) != 0)
        out = insideColor;
    else if (owner != nullptr)
        owner->GetColor(out, side != 0 ? 1 : 0);
    else
        out = kColorBlack;
}

uint16_t V_Surface::GetColorWord() const
{
    return owner != nullptr ? owner->GetColorWord() : colorWord;
}
