// The object record: life cycle, the tree and what moving between parents does, colours,
// lights, units, face links and the small queries (geometry and pieces are in
// object3d_geometry.cpp).
#include "scene/object3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/light.h"
#include "scene/plane.h"
#include "scene/read_depth.h"
#include "scene/scene_arrays.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "scene/twin_looks.h"

namespace {

template <class O>
void DestroyObject(O*& object)
{
    if (object != nullptr) {
        object->Destroy();
        object = nullptr;
    }
}

V_Transform* MakeTransform()
{
    auto* t = NewObject<V_Transform>();
    if (t != nullptr)
        t->Init();
    return t;
}

}  // namespace

// ---- Life cycle ----------------------------------------------------------------------------

void V_Object3D::Init(V_Scene* newScene)
{
    kind = kObjectEmpty;
    scene = newScene;
    parent = nullptr;
    children = nullptr;
    lights = nullptr;
    units = nullptr;
    name = nullptr;
    data = nullptr;
    notRendered = 0;
    outlineStyle = 0;
    axis = 0;
    shapeKind = 0;
    segments = 0;
    colorWord = 0;
    surfaces = nullptr;
    outsideTexture = nullptr;
    insideTexture = nullptr;
    end1Height = 0;
    end2Height = 0;
    end1Offset = V_Point2{};
    end2Offset = V_Point2{};
    outsideColor = kColorBlack;
    insideColor = kColorBlack;
    outline = MakeArray<V_Point2>(4);
    localTransform = MakeTransform();
    worldTransform = MakeTransform();
    modelVertices = MakeArray<V_Vector3>(8);
    worldVertices = MakeArray<V_Vector3>(8);
    // faceCache and screenCache stay null until the walk view first draws the object
    // (MakeRenderCaches): most objects read from a document are never walked past.
    modelBox = V_Box16{};
    worldBox = V_Box16{};
}

void V_Object3D::MakeRenderCaches()
{
    if (faceCache == nullptr)
        faceCache = MakeRecordArray(16, 8);
    if (screenCache == nullptr)
        screenCache = MakeRecordArray(14, 8);
}

void V_Object3D::Destroy()
{
    // Partners must not keep separating planes or neighbour entries of dead pieces.
    UnlinkPiecesFromOwner();
    DestroyChildren();
    if (lights != nullptr) {
        lights->DeleteAll();
        lights = nullptr;
    }
    DestroyObject(units);
    DestroyArray(name);
    DestroyArray(data);
    // The object leaves the user lists of the textures it shows (one entry per field).
    if (outsideTexture != nullptr)
        outsideTexture->RemoveObjectUser(this);
    if (insideTexture != nullptr)
        insideTexture->RemoveObjectUser(this);
    if (billboardTexture != nullptr)
        billboardTexture->RemoveObjectUser(this);
    outsideTexture = nullptr;
    insideTexture = nullptr;
    billboardTexture = nullptr;
    DestroyArray(outline);
    DestroyArray(meshVertices);
    if (meshPolygons != nullptr) {
        for (int32_t i = 0; i < meshPolygons->Count(); ++i) {
            if (V_TypedArray<uint16_t>* indexes = meshPolygons->Item(i); indexes != nullptr)
                indexes->Destroy();
        }
        DestroyArray(meshPolygons);
    }
    if (slicePlanes != nullptr) {
        for (int32_t i = 0; i < slicePlanes->Count(); ++i) {
            if (V_Plane* plane = slicePlanes->Item(i); plane != nullptr)
                plane->Destroy();
        }
        DestroyArray(slicePlanes);
    }
    DestroySurfaces();
    DestroyObject(localTransform);
    DestroyObject(worldTransform);
    DestroyArray(modelVertices);
    DestroyArray(worldVertices);
    DestroyPieces();
    V_PlaneBatch::Forget(this);
    DestroyArray(screenCache);
    DestroyArray(faceCache);
    // After the pieces, whose polygons' clipped lists may lie in it.
    GlobalFree(renderLists);
    renderLists = nullptr;
    ForgetTurnPartners();
    if (plantLink != nullptr) {
        PlantListDeleteLink(plantLink);
        plantLink = nullptr;
    }
    // Neither the plant list nor a parent may keep a pointer to a dead object.
    if (PlantListGetGroundObject() == this)
        PlantListSetGroundObject(nullptr);
    if (PlantListGetSkyObject() == this)
        PlantListSetSkyObject(nullptr);
    if (parent != nullptr && parent->children != nullptr) {
        const int32_t index = parent->children->FindItem(this);
        if (index >= 0) {
            (void)parent->children->Remove(index);
            if (childWatch != nullptr)
                childWatch(parent, this, false);
        }
    }
    V_Object::Destroy();
}

void V_Object3D::DestroyWorld()
{
    worldEnding = true;
    Destroy();
}

V_Plane* V_Object3D::NewPlane()
{
    return NewObject<V_Plane>();
}

int32_t V_Object3D::ReadChunk(V_Stream&, uint32_t)
{
    return 0;
}

int32_t V_Object3D::WriteChunks(V_Stream&)
{
    return 0;
}

int32_t V_Object3D::WriteTrailingChunks(V_Stream&)
{
    return 0;
}

void V_Object3D::MakeWorldRoot()
{
    kind = kObjectWorldRoot;
    Rebuild();
}

void V_Object3D::MakeGroup()
{
    kind = kObjectGroup;
    Rebuild();
}

void V_Object3D::MakeShape(uint8_t newAxis, uint8_t newShapeKind, const V_Point2* points,
                           int32_t count, Fixed newEnd1Height, Fixed newEnd2Height)
{
    kind = kObjectShape;
    outlineStyle = kOutlineFree;
    axis = newAxis;
    shapeKind = newShapeKind;
    segments = 1;
    end1Height = newEnd1Height;
    end2Height = newEnd2Height;
    outsideColor = kColorBlack;
    insideColor = kColorBlack;
    colorWord = kColorWordNone;
    end1Offset = V_Point2{};
    end2Offset = V_Point2{};
    if (outline == nullptr)
        outline = MakeArray<V_Point2>(4);
    if (outline != nullptr && count >= 0 && outline->SetCount(count) == 0 && count > 0)
        std::memcpy(outline->Data(), points, static_cast<size_t>(count) * sizeof(V_Point2));
    Rebuild();
}

// ---- Tree ------------------------------------------------------------------------------------

void V_Object3D::AdoptChild(V_Object3D* child, bool shade)
{
    if (const V_UnitScale* found = FindUnits(); found != nullptr)
        child->ConvertUnits(*found);
    child->ClearUnits();
    child->parent = this;
    if (child->localTransform != nullptr && worldTransform != nullptr)
        child->localTransform->FromParent(*worldTransform);
    if (children == nullptr)
        children = MakeArray<V_Object3D*>(4);
    if (children == nullptr || children->AppendItem(child) < 0) {
        // Without room in the list the child cannot be held: it stays where it is.
        if (child->localTransform != nullptr && worldTransform != nullptr)
            child->localTransform->ToParent(*worldTransform);
        child->parent = nullptr;
        return;
    }
    if (childWatch != nullptr)
        childWatch(this, child, true);
    child->RefreshFaceRelations();
    child->LinkPiecesToOwner();
    if (shade)
        child->PropagateColors();
}

void V_Object3D::AddChild(V_Object3D* child)
{
    // A child already in a tree must leave it first (RemoveChild), or the tree breaks.
    if (child == nullptr || child == this || child->parent != nullptr || IsEmpty() || child->IsEmpty())
        return;
    AdoptChild(child);
    if (IsGroup())
        ComputeGroupBounds();
}

void V_Object3D::ReleaseChild(V_Object3D* child, const V_TypedArray<V_Object3D*>* keepWith, bool shade)
{
    child->UnlinkPiecesFromOwner();
    if (keepWith != nullptr)
        child->UnlinkFacesOutside(-1, keepWith, 0);
    else
        child->UnlinkFaces(-1, nullptr, -1, 0);
    child->UnlinkFaces(-1, nullptr, -1, 1);
    // Searched from the end: a child just added (each object of a paste, leaving the root
    // of thousands for what holds it as it settles) lies last.
    int32_t at = children->Count() - 1;
    for (auto* const* items = static_cast<V_Object3D* const*>(children->Data()); at >= 0 && items[at] != child;)
        --at;
    (void)children->Remove(at);
    if (childWatch != nullptr)
        childWatch(this, child, false);
    if (child->localTransform != nullptr && worldTransform != nullptr)
        child->localTransform->ToParent(*worldTransform);
    // The child's textures were fitted with the units up this chain, which it keeps.
    const double fittedMetres = child->UnitSizeMetres();
    child->parent = nullptr;
    if (const V_UnitScale* found = FindUnits(); found != nullptr)
        child->ConvertUnits(*found, fittedMetres);
    if (shade)
        child->PropagateColors();
}

void V_Object3D::RemoveChild(V_Object3D* child)
{
    if (IsEmpty() || child == nullptr || child->parent != this || children == nullptr)
        return;
    ReleaseChild(child, nullptr);
    if (IsGroup())
        ComputeGroupBounds();
}

void V_Object3D::AddChildren(const V_TypedArray<V_Object3D*>& objects)
{
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        if (child == nullptr || child == this || child->parent != nullptr || IsEmpty() ||
            child->IsEmpty())
            continue;
        AdoptChild(child);
    }
    if (IsGroup())
        ComputeGroupBounds();
}

void V_Object3D::RemoveChildren(const V_TypedArray<V_Object3D*>& objects)
{
    if (IsEmpty() || children == nullptr)
        return;
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* child = objects.Item(i);
        if (child != nullptr && child->parent == this)
            ReleaseChild(child, &objects);
    }
    if (IsGroup())
        ComputeGroupBounds();
}

namespace {

void AskFor(const void* p)
{
    if (p != nullptr)
        __builtin_prefetch(p);
}

void AskForData(const V_Array* list)
{
    if (list != nullptr)
        AskFor(list->Data());
}

}  // namespace

void V_Object3D::AskForBytes(const void* p, size_t bytes)
{
    const auto* c = static_cast<const char*>(p);
    for (size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(c + at);
}

void V_Object3D::AskForRecord() const
{
    AskForBytes(this, sizeof(V_Object3D));
}

void V_Object3D::AskForOwned() const
{
    for (const void* p : {static_cast<const void*>(surfaces), static_cast<const void*>(children),
                          static_cast<const void*>(pieceList), static_cast<const void*>(singlePiece),
                          static_cast<const void*>(localTransform), static_cast<const void*>(worldTransform),
                          static_cast<const void*>(modelVertices), static_cast<const void*>(worldVertices),
                          static_cast<const void*>(outline)})
        AskFor(p);
}

void V_Object3D::AskForLists() const
{
    AskForData(surfaces);
    AskForData(children);
    AskForData(pieceList);
    AskForData(modelVertices);
    AskForData(worldVertices);
    AskForData(outline);
}

void V_Object3D::DestroyChildren()
{
    if (children == nullptr)
        return;
    // A world going as a whole frees its children in the order they were made, for a read
    // garden the order in which the heap handed out their blocks; from the end, each block
    // freed borders the free space the ones freed before it made above it, and a 10,000-plant
    // garden's free took a quarter to a third longer so.
    if (worldEnding)
        children->Reverse();
    // From the end, each child taken out first, so no child finds itself in the list.
    // The children still to go are asked for a few ahead, a step of each chain at a time.
    while (children->Count() > 0) {
        const int32_t last = children->Count() - 1;
        if (const V_Object3D* far = last >= 4 ? children->Item(last - 4) : nullptr; far != nullptr)
            far->AskForRecord();
        if (const V_Object3D* nearer = last >= 3 ? children->Item(last - 3) : nullptr; nearer != nullptr)
            nearer->AskForOwned();
        if (const V_Object3D* near = last >= 2 ? children->Item(last - 2) : nullptr; near != nullptr)
            near->AskForLists();
        if (const V_Object3D* next = last >= 1 ? children->Item(last - 1) : nullptr; next != nullptr)
            next->AskForParts();
        V_Object3D* child = children->Item(last);
        (void)children->Remove(last);
        if (childWatch != nullptr)
            childWatch(this, child, false);
        if (child != nullptr) {
            child->parent = nullptr;
            child->worldEnding = worldEnding;
            child->Destroy();
        }
    }
    DestroyArray(children);
}

V_Object3D* V_Object3D::FindOwner() const
{
    V_Object3D* p = parent;
    while (p != nullptr && p->IsGroup())
        p = p->parent;
    return p;
}

int32_t V_Object3D::Depth() const
{
    int32_t depth = 0;
    for (const V_Object3D* p = parent; p != nullptr; p = p->parent)
        ++depth;
    return depth;
}

int32_t V_Object3D::LevelsBelow() const
{
    int32_t levels = 0;
    for (int32_t i = 0; i < ChildCount(); ++i)
        levels = std::max(levels, 1 + Child(i)->LevelsBelow());
    return levels;
}

V_Object3D::ChildWatch V_Object3D::childWatch = nullptr;

bool V_Object3D::FitsUnder(const V_Object3D& newParent) const
{
    const int32_t room = kMaxChildDepth - newParent.Depth() - 1;
    return room >= 0 && LevelsBelow() <= room;
}

V_Object3D* V_Object3D::FindTopGroup()
{
    V_Object3D* o = this;
    while (o->parent != nullptr && o->parent->IsGroup())
        o = o->parent;
    return o;
}

int32_t V_Object3D::CountObjects(int32_t countContainers) const
{
    const bool container = IsGroup() || kind == kObjectWorldRoot;
    int32_t n = (!container || countContainers != 0) ? 1 : 0;
    for (int32_t i = 0; i < ChildCount(); ++i)
        n += Child(i)->CountObjects(countContainers);
    return n;
}

namespace {
uint64_t sRenderHiddenChanges = 0;
}  // namespace

uint64_t V_Object3D::RenderHiddenChanges()
{
    return sRenderHiddenChanges;
}

void V_Object3D::SetRenderHidden(uint16_t flag)
{
    ++sRenderHiddenChanges;
    NoteTwinLooksChanged();
    notRendered = flag;
    if (IsGroup()) {
        for (int32_t i = 0; i < ChildCount(); ++i)
            Child(i)->SetRenderHidden(flag);
    }
}

// ---- Attributes --------------------------------------------------------------------------------

void V_Object3D::SetName(const uint8_t* bytes, int32_t length)
{
    SetArrayBytes(name, bytes, length);
}

void V_Object3D::SetData(const uint8_t* bytes, int32_t length)
{
    SetArrayBytes(data, bytes, length);
}

void V_Object3D::GetColor(RGB48& out, int32_t inside) const
{
    if (IsRootOrEmpty())
        out = kColorBlack;
    else
        out = inside != 0 ? insideColor : outsideColor;
}

uint16_t V_Object3D::GetColorWord() const
{
    return IsRootOrEmpty() ? 0 : colorWord;
}

// ---- Lights and units --------------------------------------------------------------------------

void V_Object3D::SetLights(V_LightList* list)
{
    if (lights != nullptr && lights != list)
        lights->DeleteAll();
    lights = list;
    // A face takes its outside light from the first list up from its object and its
    // inside light from the first list up from the parent: this list now lights the
    // outsides here and the insides of the children, and both sides further down until an
    // object brings a list of its own. (A reader shades once, when the whole tree is in.)
    if (SceneShadingDeferred())
        return;
    ShadePieces();
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->ShadeUnderParentLights();
}

void V_Object3D::ShadeUnderParentLights()
{
    ShadePieces();
    if (lights != nullptr)
        return;
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->ShadeUnderParentLights();
}

V_LightList* V_Object3D::GetOrCreateLights()
{
    if (V_LightList* found = FindLights(); found != nullptr)
        return found;
    auto* list = NewObject<V_LightList>();
    if (list == nullptr)
        return nullptr;
    if (list->Init() != 0) {
        list->Destroy();
        return nullptr;
    }
    lights = list;
    return list;
}

V_LightList* V_Object3D::FindLights() const
{
    for (const V_Object3D* o = this; o != nullptr; o = o->parent) {
        if (o->lights != nullptr)
            return o->lights;
    }
    return nullptr;
}

V_UnitScale* V_Object3D::FindUnits() const
{
    for (const V_Object3D* o = this; o != nullptr; o = o->parent) {
        if (o->units != nullptr)
            return o->units;
    }
    return nullptr;
}

void V_Object3D::ClearUnits()
{
    DestroyObject(units);
}

void V_Object3D::ConvertUnits(const V_UnitScale& newUnits, double fittedMetres)
{
    if (fittedMetres == 0)
        fittedMetres = UnitSizeMetres();
    bool scaled = false;
    if (const V_UnitScale* found = FindUnits(); found != nullptr) {
        const double ratio = newUnits.RatioFrom(*found);
        // A factor 16.16 cannot hold would scale the geometry to garbage; such a move
        // keeps the coordinates and only takes the new units record.
        constexpr double kSmallestFactor = 1.0 / 65536.0;
        constexpr double kLargestFactor = 32767.0;
        if ((ratio < 0.9999 || ratio > 1.0001) && std::isfinite(ratio) && ratio >= kSmallestFactor &&
            ratio <= kLargestFactor) {
            ScaleGeometry(DoubleToFixed(ratio));
            scaled = true;
        }
    }
    if (units == nullptr) {
        units = NewObject<V_UnitScale>();
        if (units == nullptr)
            return;
        units->Init();
    }
    newUnits.CopyTo(*units);
    // The scaling fitted the textures again while the old record stood, and a real-size
    // texture spans the extent times the unit size: what the new record changes must be
    // fitted now, as nothing later fits an untouched user again.
    if (scaled || UnitSizeMetres() != fittedMetres)
        RefitTexturesInTree();
}

void V_Object3D::ScaleGeometry(Fixed factor)
{
    const auto scale = [factor](Fixed v) { return gFixedMul(v, factor); };
    if (IsShape()) {
        end1Height = scale(end1Height);
        end2Height = scale(end2Height);
        end1Offset = V_Point2{scale(end1Offset.x), scale(end1Offset.y)};
        end2Offset = V_Point2{scale(end2Offset.x), scale(end2Offset.y)};
        if (outline != nullptr) {
            auto* p = static_cast<V_Point2*>(outline->Data());
            for (int32_t i = 0; i < outline->Count(); ++i)
                p[i] = V_Point2{scale(p[i].x), scale(p[i].y)};
        }
    }
    if (IsMesh() && meshVertices != nullptr) {
        auto* v = static_cast<V_Vector3*>(meshVertices->Data());
        for (int32_t i = 0; i < meshVertices->Count(); ++i)
            v[i] = V_Vector3{scale(v[i].x), scale(v[i].y), scale(v[i].z)};
    }
    if (IsShape() || IsMesh()) {
        if (slicePlanes != nullptr) {
            for (int32_t i = 0; i < slicePlanes->Count(); ++i) {
                if (V_Plane* plane = slicePlanes->Item(i); plane != nullptr)
                    plane->MultiplyOffset(factor);
            }
        }
        ScaleSurfaceFeatures(factor);
    }
    if ((IsShape() || IsMesh() || IsGroup()) && localTransform != nullptr) {
        const V_Vector3& p = localTransform->Position();
        localTransform->SetPosition(V_Vector3{scale(p.x), scale(p.y), scale(p.z)});
    }
    Rebuild();
    for (int32_t i = 0; i < ChildCount(); ++i)
        Child(i)->ScaleGeometry(factor);
}

// ---- Queries ---------------------------------------------------------------------------------------

int32_t V_Object3D::RingsPerStep() const
{
    if (!IsShape())
        return 0;
    return (shapeKind == kShapeDoubleCone || shapeKind == kShapeEllipsoid) ? 2 : 1;
}

bool V_Object3D::HasEndOffsets() const
{
    return end1Offset.x != 0 || end1Offset.y != 0 || end2Offset.x != 0 || end2Offset.y != 0;
}

bool V_Object3D::IsScaled() const
{
    return localTransform != nullptr && localTransform->HasScale();
}

bool V_Object3D::IsRotated() const
{
    return localTransform != nullptr && localTransform->HasRotation();
}

V_Vector3 V_Object3D::ShapeToObjectAxes(Fixed a, Fixed b, Fixed c) const
{
    switch (axis) {
    case 1: return V_Vector3{c, a, b};
    case 2: return V_Vector3{b, c, a};
    case 3: return V_Vector3{a, b, c};
    default: return V_Vector3{};
    }
}

V_Point2 V_Object3D::ObjectToShapeAxes(Fixed x, Fixed y, Fixed z) const
{
    switch (axis) {
    case 1: return V_Point2{y, z};
    case 2: return V_Point2{z, x};
    case 3: return V_Point2{x, y};
    default: return V_Point2{};
    }
}

int32_t V_Object3D::CompareBoxes(const V_Object3D& other, int32_t boxAxis) const
{
    if (&other == this)
        return 1;
    if (boxAxis < 1 || boxAxis > 3)
        return 2;
    const int k = boxAxis - 1;
    const int32_t aMin = worldBox.min[k], aMax = worldBox.max[k];
    const int32_t bMin = other.worldBox.min[k], bMax = other.worldBox.max[k];
    if (aMax <= bMin || bMax <= aMin)
        return 1;
    if (bMin >= aMin && bMax <= aMax)
        return 3;
    return 2;
}

// The search of shapes and meshes overlapping the new box never changes the answer, so
// the walk up to the top of the tree is all there is to it.
V_Object3D* V_Object3D::FindPlacementParent(V_Object3D*, int32_t, const V_Vector3&)
{
    V_Object3D* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    return top;
}
