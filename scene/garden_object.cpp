// The garden object: plan outlines per view, layers, lock and hide, the tree operations
// of the design tools, hit state and its own chunks.
#include "scene/garden_object.h"

#include <algorithm>

#include "framework/v_stream.h"
#include "scene/garden_surface.h"
#include "scene/light.h"
#include "scene/plan_outline.h"
#include "scene/plane.h"
#include "scene/scene_results.h"
#include "scene/scene_services.h"
#include "scene/transform.h"

namespace {

// EndChunk runs even when writing the value failed, so a chunk once begun is closed on both paths;
// the value's error then takes precedence over the closing one.
int32_t WriteShortChunk(V_Stream& stream, uint32_t tag, int16_t value)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = stream.ReadWriteValue(&value, kValueBig16);
    const int32_t e = stream.EndChunk();
    return r != 0 ? r : e;
}

// Walks the three feature sides of each surface that has at least one feature-list flag set.
// Counts are read again on each step, so a visitor must not add or remove features. The cast is
// unchecked: the surfaces of a garden object must hold nothing but V_GardenFeature.
template <class F>
void ForEachShownFeature(V_Object3D& object, F&& visit)
{
    if (object.surfaces == nullptr)
        return;
    for (int32_t face = 0; face < object.surfaces->Count(); ++face) {
        V_Surface* surface = object.surfaces->Item(face);
        if (surface == nullptr || (surface->flags & kSurfaceAnyFeatureList) == 0)
            continue;
        for (int32_t side = 0; side < 3; ++side)
            for (int32_t i = 0; i < surface->FeatureCount(side); ++i)
                visit(static_cast<V_GardenFeature*>(surface->FeatureAt(side, i)));
    }
}

// Gives null both for a null pointer and for an object of another class, so the child walks below
// need one test to skip either.
V_GardenObject* AsGarden(V_Object3D* object) { return dynamic_cast<V_GardenObject*>(object); }

}  // namespace

V_Object3D* V_DesignWorldFactory::CreateRoot() { return NewGardenObject(); }

V_GardenObject* NewGardenObject() { return NewObject<V_GardenObject>(); }

// ---- Life cycle ------------------------------------------------------------------------------

void V_GardenObject::Init(V_Scene* newScene)
{
    V_Object3D::Init(newScene);
    planOutlines = NewObject<V_TypedArray<V_PlanOutline*>>();
    // A list that cannot be set up is dropped altogether. AddPlanView and RefreshPlanOutlines take
    // a null list to mean an object without outlines, so the object stays usable.
    if (planOutlines != nullptr && planOutlines->InitItems(0, 4) != 0) {
        planOutlines->Destroy();
        planOutlines = nullptr;
    }
    layer = nullptr;
    hitPart = kHitNothing;
    // Index 0 and face 0 are real positions, so -1 stands for none.
    hitIndex = -1;
    hitFace = -1;
    outlineStyle = kOutlineFree;
    lockBits = 0;
}

void V_GardenObject::Destroy()
{
    // The list holds only pointers, so the records have to be deleted before it goes; slots can be
    // empty.
    if (planOutlines != nullptr) {
        for (int32_t i = 0; i < planOutlines->Count(); ++i)
            if (V_PlanOutline* o = planOutlines->Item(i); o != nullptr)
                o->Delete();
        planOutlines->Destroy();
        planOutlines = nullptr;
    }
    V_Object3D::Destroy();
}

void V_GardenObject::Rebuild()
{
    // Outlines are built from worldVertices and worldBox, so the base has to do its part first.
    V_Object3D::Rebuild();
    RefreshPlanOutlines(1);
}

void V_GardenObject::Update()
{
    V_Object3D::Update();
    // An untilted object passes 0 here, which spares outlines outside box mode the rebuild: they
    // keep their shape and only take the new box.
    RefreshPlanOutlines(IsAxisTilted());
}

V_Plane* V_GardenObject::NewPlane() { return NewObject<V_SlicePlane>(); }

V_Surface* V_GardenObject::NewSurface() { return NewObject<V_GardenSurface>(); }

// ---- Plan outlines -------------------------------------------------------------------------------

int32_t V_GardenObject::IsAxisTilted() const
{
    if (IsGroup() || IsMesh())
        return 1;
    if (worldTransform == nullptr)
        return 0;
    // First angle about y, second about x, third about z.
    const V_Vector3& a = worldTransform->Angles();
    // Each case leaves out the turn about the shape's own axis, since that does not move the axis.
    // The component names do not match the axes: for axis 1 the harmless angle is a.y, the one
    // about x. Angles (0, 90, 0) therefore give 0 for axis 1, while (90, 0, 0) give 1.
    switch (axis) {
    case 1: return (a.x != 0 || a.z != 0) ? 1 : 0;
    case 2: return (a.y != 0 || a.z != 0) ? 1 : 0;
    case 3: return (a.x != 0 || a.y != 0) ? 1 : 0;
    default: return 0;
    }
}

void V_GardenObject::BuildOutline(V_PlanOutline& record) const
{
    // An object without an outline passes 0 points; the record is then built from the vertices and
    // shape values alone.
    const int32_t n = outline != nullptr ? outline->Count() : 0;
    record.Build(worldVertices, IsAxisTilted(), axis, n, shapeKind, segments, end1Height, end2Height);
}

V_PlanOutline* V_GardenObject::GetPlanOutline(int32_t viewIndex) const
{
    return ViewOutline(planOutlines, viewIndex);
}

void V_GardenObject::AddPlanView(V_PlanView* view)
{
    if (view == nullptr)
        return;
    // Children go first because the tests below return early for this object, and its subtree must
    // get the view all the same.
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->AddPlanView(view);
    // The world root never gets an outline, and a view with a negative index has no slot to put
    // one in.
    if (kind == kObjectWorldRoot || planOutlines == nullptr || view->GetIndex() < 0)
        return;
    // An outline already present for the view is left untouched, so adding the same view twice
    // makes no second record; the features are still visited.
    if (ViewOutline(planOutlines, view->GetIndex()) == nullptr) {
        // Out of memory here leaves the features without outlines too.
        V_PlanOutline* outline = MakeViewOutline(planOutlines, view);
        if (outline == nullptr)
            return;
        BuildOutline(*outline);
        outline->UpdateBounds(V_Point16{worldBox.min[0], worldBox.min[1], worldBox.min[2]},
                              V_Point16{worldBox.max[0], worldBox.max[1], worldBox.max[2]});
    }
    ForEachShownFeature(*this, [view](V_GardenFeature* f) { f->AddPlanView(view); });
}

void V_GardenObject::RemovePlanView(V_PlanView* view)
{
    if (view == nullptr)
        return;
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->RemovePlanView(view);
    if (kind == kObjectWorldRoot)
        return;
    // The slot is found by the view's index, so the view must keep the index it had in AddPlanView
    // until this has run.
    DropViewOutline(planOutlines, view->GetIndex());
    ForEachShownFeature(*this, [view](V_GardenFeature* f) { f->RemovePlanView(view); });
}

void V_GardenObject::RefreshPlanOutlines(int32_t rebuildAll)
{
    if (planOutlines == nullptr)
        return;
    for (int32_t i = 0; i < planOutlines->Count(); ++i) {
        V_PlanOutline* o = planOutlines->Item(i);
        if (o == nullptr)
            continue;
        if (rebuildAll != 0 || o->shapeMode == kOutlineModeBox)
            BuildOutline(*o);
        o->UpdateBounds(V_Point16{worldBox.min[0], worldBox.min[1], worldBox.min[2]},
                        V_Point16{worldBox.max[0], worldBox.max[1], worldBox.max[2]});
        o->SetUpdateState(1);
    }
}

void V_GardenObject::RefreshOutlines(int32_t mode)
{
    // Only mode 2 forces a rebuild of each record. RefreshAllOutlines passes 1, which here
    // rebuilds box-mode records alone; the features receive the mode unchanged and decide for
    // themselves.
    if (kind != kObjectWorldRoot)
        RefreshPlanOutlines(mode == 2 ? 1 : 0);
    ForEachShownFeature(*this, [mode](V_GardenFeature* f) { f->UpdateOutline(mode); });
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->RefreshOutlines(mode);
}

// ---- Layers, lock and hide -------------------------------------------------------------------------

void V_GardenObject::SetLayer(V_Layer* newLayer, int32_t all)
{
    layer = newLayer;
    // The test is repeated at each level. With all == 0, a group hands the layer to its members,
    // but a member that is a shape stops there and its own children keep their layers. Values of
    // all other than 1 act like 0.
    if (all != 1 && !IsGroup())
        return;
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->SetLayer(newLayer, all);
}

int32_t V_GardenObject::GetLockFlags() const
{
    if (kind == kObjectWorldRoot)
        return kLockLocked | kLockHidden;
    // The layer's state is merged into the answer and never stored in lockBits, so unlocking or
    // showing the layer brings back the object's own state.
    int32_t flags = 0;
    if (layer != nullptr) {
        const uint16_t layerFlags = LayerFlags(layer);
        if ((layerFlags & kLayerHidden) != 0)
            flags |= kLockHidden;
        if ((layerFlags & kLayerLocked) != 0)
            flags |= kLockLocked;
    }
    return flags | lockBits;
}

void V_GardenObject::SetLockByte(uint8_t value)
{
    // This runs again for each group member, so the ground object keeps its byte even when the
    // group around it is changed.
    if (IsRootOrEmpty() || PlantListGetGroundObject() == this)
        return;
    if (IsGroup())
        for (int32_t i = 0; i < ChildCount(); ++i)
            if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
                child->SetLockByte(value);
    // The whole byte is replaced, not merged: value 1 on an object with lockBits 3 leaves 1, which
    // also clears the hide bit.
    lockBits = value;
}

// Brings the render state of the objects on one layer in line with that layer's flag, in both
// directions. The walk also passes through objects on other layers, because a child's layer may
// differ from its parent's.
void V_GardenObject::ApplyLayerRenderFlag(V_Layer* which)
{
    if (layer == which)
        SetRenderHidden((LayerFlags(which) & kLayerRendered) == 0 ? 1 : 0);
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->ApplyLayerRenderFlag(which);
}

// Does one of two separate jobs for the subtree. A non-zero mode ignores bits and makes objects
// rendered again where their layer is rendered; mode 0 ignores the layers and clears the given
// bits of lockBits, sparing the ground object. With lockBits 3 and bits 2, mode 0 leaves 1.
void V_GardenObject::ResetLayerState(uint8_t bits, int32_t mode)
{
    if (kind != kObjectWorldRoot) {
        if (mode != 0) {
            if ((LayerFlags(layer) & kLayerRendered) != 0)
                SetRenderHidden(0);
        } else if (PlantListGetGroundObject() != this) {
            lockBits = static_cast<uint8_t>(lockBits & ~bits);
        }
    }
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->ResetLayerState(bits, mode);
}

void V_GardenObject::DeleteLayerObjects(V_Layer* which)
{
    if (children != nullptr && children->Count() > 0) {
        // Deletions change the list, so the walk goes over a copy.
        auto* copy = NewObject<V_TypedArray<V_Object3D*>>();
        // Without a complete copy the function gives up before touching anything: neither this
        // object nor its descendants are deleted.
        if (copy == nullptr || copy->InitItems(0, 8) != 0 || children->CopyTo(*copy) != 0) {
            if (copy != nullptr)
                copy->Destroy();
            return;
        }
        // A child that goes may hand its own children up into the live list. They are missing from
        // the copy, but that child's own walk has already dealt with them.
        for (int32_t i = 0; i < copy->Count(); ++i)
            if (V_GardenObject* child = AsGarden(copy->Item(i)); child != nullptr)
                child->DeleteLayerObjects(which);
        copy->Destroy();
    }
    // ReleaseChildren has to come before Delete, which reports whatever still hangs below the
    // object as removed too. Delete destroys this object, so nothing may use it afterwards.
    if (kind != kObjectWorldRoot && layer == which) {
        ReleaseChildren();
        Delete();
    }
}

// ---- Tree --------------------------------------------------------------------------------------------

void V_GardenObject::Delete()
{
    // The object leaves its parent's list first, so the list never holds a destroyed object, and
    // the document is notified while the object still exists.
    if (parent != nullptr)
        parent->RemoveChild(this);
    (void)NotifyRemoval();
    Destroy();
}

int32_t V_GardenObject::Remove()
{
    // Same order as Delete but without Destroy: the tree no longer holds the object, so the caller
    // has to keep the pointer. Only hitPart is reset; hitIndex and hitFace keep their values.
    if (parent != nullptr)
        parent->RemoveChild(this);
    (void)NotifyRemoval();
    hitPart = kHitNothing;
    return 0;
}

int32_t V_GardenObject::NotifyRemoval()
{
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            (void)child->NotifyRemoval();
    DocumentObjectChanged(scene, this, kObjectChangeRemoved);
    return 1;
}

void V_GardenObject::MoveToGroup(V_Object3D* newParent)
{
    // Both ends are checked before anything moves, so a null target cannot leave the object
    // outside the tree. An object without a parent, such as the world root, stays where it is.
    if (parent == nullptr || newParent == nullptr)
        return;
    parent->RemoveChild(this);
    newParent->AddChild(this);
}

void V_GardenObject::ReleaseChildren()
{
    if (IsShape() || IsMesh()) {
        V_Object3D* owner = FindOwner();
        if (owner == nullptr)
            return;
        // Each move takes a child out of this list, so the walk runs from the end; going upwards,
        // it would step over the neighbour that slides into the freed place.
        for (int32_t i = ChildCount() - 1; i >= 0; --i)
            if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
                child->MoveToGroup(owner);
    } else if (IsGroup()) {
        // A group keeps its own members; each of them is told to release its children instead.
        for (int32_t i = ChildCount() - 1; i >= 0; --i)
            if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
                child->ReleaseChildren();
    }
}

V_TypedArray<V_Object3D*>* V_GardenObject::GetOwnerChildren() const
{
    // Groups are passed over: for an object in a group inside a shape, this is the shape's list.
    // It is the live list, not a copy, so it changes with the tree.
    for (V_Object3D* up = parent; up != nullptr; up = up->parent)
        if (!up->IsGroup())
            return up->children;
    return nullptr;
}

int32_t V_GardenObject::WidenRootBounds(V_Vector3& min, V_Vector3& max) const
{
    if (kind != kObjectWorldRoot || children == nullptr || children->Count() == 0)
        return 0;
    V_Box16 box = EmptyBox16();
    for (int32_t i = 0; i < children->Count(); ++i)
        UnionBox16(box, children->Item(i)->worldBox);
    Fixed* lo[3] = {&min.x, &min.y, &min.z};
    Fixed* hi[3] = {&max.x, &max.y, &max.z};
    bool inside = true;
    // The boxes hold whole units while the bounds are 16.16, so the bounds are rounded before
    // comparing. If no side is passed, min and max are not written at all.
    for (int k = 0; k < 3; ++k)
        if (box.min[k] < FixedRound(*lo[k]) || box.max[k] > FixedRound(*hi[k]))
            inside = false;
    if (inside)
        return 0;
    // Only the integer parts move; the fractions stay. The integer part is the one the
    // rounding above compares: a fraction of one half or more rounds up, so its whole part
    // lies one below the rounded value (-100.25 is -101 + 0.75 and rounds to -100). A
    // coordinate the box does not pass is left exactly as it was.
    const auto place = [](Fixed& bound, int32_t rounded) {
        if (rounded == FixedRound(bound))
            return;
        const uint32_t fraction = static_cast<uint32_t>(bound) & 0xFFFF;
        // Example: -100.25 widened to -120 keeps its fraction 0.75, so the whole part becomes -121
        // and the result is -120.25. That rounds to -120 again, so a second call with the same
        // boxes returns 0.
        const int32_t whole = rounded - ((fraction & 0x8000) != 0 ? 1 : 0);
        // The shift is done unsigned so that a negative whole part keeps its bit pattern.
        bound = static_cast<Fixed>((static_cast<uint32_t>(whole) << 16) | fraction);
    };
    for (int k = 0; k < 3; ++k) {
        place(*lo[k], std::min<int32_t>(FixedRound(*lo[k]), box.min[k]));
        place(*hi[k], std::max<int32_t>(FixedRound(*hi[k]), box.max[k]));
    }
    return 1;
}

// ---- Hit state and selection ----------------------------------------------------------------------------

int32_t V_GardenObject::GetViewPointIndex(const V_PlanView& view) const
{
    const int16_t k = view.GetViewKind();
    if (k != kViewBottom && k != kViewFront && k != kViewLeft)
        return hitIndex;
    const int32_t count = outline != nullptr ? outline->Count() : 0;
    // With 4 points, point 0 becomes 3 and point 3 becomes 0.
    if (hitPart == kHitPoint)
        return count - hitIndex - 1;
    // Edge i runs from point i to i + 1, so in reverse order it starts one place earlier than its
    // first point would. With 4 points, edge 0 becomes 2 and edge 2 becomes 0; the closing edge 3
    // gives -1 and wraps to 3.
    const int32_t index = count - (hitIndex + 2);
    return index < 0 ? count - 1 : index;
}

void V_GardenObject::HitTestInView(V_TypedArray<V_Object3D*>& list, const PlanRect& rect, V_Object3D*& firstParent,
                                   const V_PlanView& view, int32_t mode)
{
    if (kind != kObjectWorldRoot) {
        const V_PlanOutline* o = GetPlanOutline(view.GetIndex());
        // Pixel box in the rectangle's order: top the larger vertical value.
        PlanRect b{};
        if (o != nullptr)
            b = PlanRect{o->minH, o->maxV, o->maxH, o->minV};
        const uint16_t layerFlags = LayerFlags(layer);
        // Direct members of a group are never taken on their own, since the group is selected as a
        // whole. A locked or hidden layer rules an object out in every mode.
        const bool candidate = o != nullptr && (layerFlags & (kLayerLocked | kLayerHidden)) == 0 &&
                               (parent == nullptr || !parent->IsGroup());
        // The comparison is strict, so a box that touches the rectangle's border is not enclosed:
        // left 10 against left 10 fails.
        if (candidate && rect.left < b.left && rect.right > b.right && rect.top > b.top && rect.bottom < b.bottom) {
            bool accepted = false;
            switch (mode) {
            case 1: accepted = (lockBits & kLockLocked) != 0; break;
            case 2: accepted = (lockBits & kLockHidden) != 0; break;
            default: accepted = (lockBits & (kLockLocked | kLockHidden)) == 0; break;
            }
            // An enclosed object that the mode refuses falls through, so its children may still be
            // picked.
            if (accepted) {
                // The first accepted object fixes the parent for the whole selection. Later ones
                // under another parent are not listed, and their children are not searched either.
                if (firstParent == nullptr)
                    firstParent = parent;
                if (parent == firstParent)
                    (void)list.AppendItem(this);
                return;
            }
        }
        // Prunes the subtree when the box and the rectangle are apart. Here touching counts as
        // meeting, unlike in the enclosure test. An object without an outline in this view ends
        // the walk for its children as well.
        if (o == nullptr ||
            !(b.right >= rect.left && rect.right >= b.left && rect.top >= b.bottom && b.top >= rect.bottom))
            return;
    }
    // Decided once: a hit among the children does not stop their walk.
    if (firstParent != nullptr)
        return;
    for (int32_t i = 0; i < ChildCount(); ++i)
        if (V_GardenObject* child = AsGarden(Child(i)); child != nullptr)
            child->HitTestInView(list, rect, firstParent, view, mode);
}

int32_t V_GardenObject::AllowsOperation(int32_t code) const
{
    switch (code) {
    // Codes 1 and 2 mirror each other, and equal end heights pass both. With end heights 0 and 10,
    // code 1 is allowed and code 2 refused.
    case 1: return end1Height > end2Height ? 0 : 1;
    case 2: return end2Height > end1Height ? 0 : 1;
    case 3: return (shapeKind == kShapeCone || shapeKind == kShapeDome) ? 0 : 1;
    case 4: return (shapeKind == kShapeDoubleCone || shapeKind == kShapeEllipsoid) ? 0 : 1;
    default: return 1;
    }
}

// ---- Chunks ---------------------------------------------------------------------------------------------

int32_t V_GardenObject::WriteChunks(V_Stream& stream)
{
    if (kind != kObjectWorldRoot) {
        if (const int32_t r = WriteShortChunk(stream, kChunkLock, (lockBits & kLockLocked) != 0 ? 1 : 0); r != 0)
            return r;
        // An object without a layer writes 0, the document's first layer.
        if (const int32_t r = WriteShortChunk(stream, kChunkLayerNumber, LayerIndex(layer)); r != 0)
            return r;
    }
    return V_Object3D::WriteChunks(stream);
}

int32_t V_GardenObject::WriteTrailingChunks(V_Stream& stream)
{
    // These chunks must follow the base's: on reading, the light flags and slice extras only fill
    // lists that already exist, and without a light list the flags are skipped.
    if (const int32_t r = V_Object3D::WriteTrailingChunks(stream); r != 0)
        return r;
    if (!IsGroup() && lights != nullptr) {
        if (const int32_t r = stream.BeginChunk(kChunkLightFlags); r != 0)
            return r;
        const int32_t r = lights->SerializeOnFlags(stream);
        const int32_t e = stream.EndChunk();
        if (r != 0 || e != 0)
            return r != 0 ? r : e;
    }
    if (kind != kObjectWorldRoot && !IsGroup() && slicePlanes != nullptr) {
        if (const int32_t r = stream.BeginChunk(kChunkSliceExtras); r != 0)
            return r;
        const int32_t r = SerializeSliceExtras(stream);
        const int32_t e = stream.EndChunk();
        if (r != 0 || e != 0)
            return r != 0 ? r : e;
    }
    return 0;
}

int32_t V_GardenObject::SerializeSliceExtras(V_Stream& stream)
{
    // One function serves both directions. WriteExtras follows the stream's mode too, so despite
    // its name the loop below uses it to read.
    if (stream.Mode() == kStreamWriting) {
        const int32_t n = slicePlanes != nullptr ? slicePlanes->Count() : 0;
        auto count = static_cast<int16_t>(n);
        if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
            return r;
        for (int32_t i = 0; i < n; ++i)
            if (const int32_t r = static_cast<V_SlicePlane*>(slicePlanes->Item(i))->WriteExtras(stream); r != 0)
                return r;
        return 0;
    }
    int16_t count = 0;
    // A positive result is turned into kSceneBadBody, while a negative one is passed on as it is.
    if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
        return r > 0 ? kSceneBadBody : r;
    // A count the chunk cannot hold is refused before anything is read.
    if (count < 0 || int64_t{count} * kSliceExtrasBytes > stream.ChunkBytesLeft())
        return kSceneBadBody;
    const int32_t planes = slicePlanes != nullptr ? slicePlanes->Count() : 0;
    // Stops at the shorter of the two: extras beyond the existing planes are not read, and planes
    // beyond the count keep their values.
    for (int32_t i = 0; i < count && i < planes; ++i) {
        // Planes read from a garden object's 'SLIC' are slice planes.
        auto* plane = dynamic_cast<V_SlicePlane*>(slicePlanes->Item(i));
        if (plane == nullptr)
            continue;
        if (const int32_t r = plane->WriteExtras(stream); r != 0)
            return r > 0 ? kSceneBadBody : r;
    }
    return 0;
}

int32_t V_GardenObject::ReadChunk(V_Stream& stream, uint32_t tag)
{
    switch (tag) {
    case kChunkLock: {
        int16_t value = 0;
        const int32_t r = stream.ReadWriteValue(&value, kValueBig16);
        if (r == 0 && (value & 1) != 0)
            lockBits |= kLockLocked;
        // A positive result is swallowed, so an unreadable lock leaves the object as it was and
        // loading goes on; negative results are returned.
        return r > 0 ? 0 : r;
    }
    case kChunkLayerNumber: {
        int16_t n = 0;
        const int32_t r = stream.ReadWriteValue(&n, kValueBig16);
        // The same leniency as for the lock: on a positive result the object keeps the layer it
        // had.
        if (r != 0)
            return r > 0 ? 0 : r;
        // A number naming no layer takes the first one: every object needs a layer.
        V_Layer* found = DocumentLayer(scene, n);
        if (found == nullptr)
            found = DocumentLayer(scene, 0);
        layer = found;
        // Reading only ever switches rendering off; a rendered layer does not switch it back on.
        if (found != nullptr && (LayerFlags(found) & kLayerRendered) == 0)
            SetRenderHidden(1);
        return 0;
    }
    case kChunkLightFlags:
        return lights != nullptr ? lights->SerializeOnFlags(stream) : 0;
    case kChunkSliceExtras:
        // Stricter than the lock and layer chunks: a bad body is returned as an error here.
        return SerializeSliceExtras(stream);
    default:
        return V_Object3D::ReadChunk(stream, tag);
    }
}
