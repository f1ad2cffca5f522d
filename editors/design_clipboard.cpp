// The Design window's side of the program's clipboard, and the pane's clipboard commands:
// Copy, Cut, Clear, Paste, Duplicate, Undo and gallery drops.
//
// A clip of objects (type word 'PRSM') holds, after the type word: 'VERS'; one chunk per
// selected object in selection order, 'PRSM' for a shape, 'MESH' for a mesh and 'PGRP'
// for a group, each the object's own body with a 'UNIT' record of the world's units; then
// 'TXTB', the table of the textures those objects use. Clips come from other designs and
// from library files: an object is pasted only when its chunk reads whole.
#include "editors/design_pane.h"
#include "editors/design_window.h"

#include <algorithm>
#include <functional>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "editors/design_document.h"
#include "editors/drop_source.h"
#include "editors/editors_hooks.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "framework/fourcc.h"
#include "framework/v_pane.h"
#include "scene/garden_object.h"
#include "scene/partner_index.h"

namespace {

constexpr int32_t kActionRemove = 5;
constexpr int16_t kPartNone = 0;
constexpr int32_t kTargetObjects = 1;

template <class T>
V_TypedArray<T>* NewList(int32_t growStep)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(0, growStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

}  // namespace

int32_t V_DesignWindow::HasData(V_Stream& stream) { return ClipboardHasObjects(stream); }

int32_t V_DesignPane::ClearSelected(int32_t modifiers)
{
    if (selection == nullptr || selection->Count() == 0)
        return -1;
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return -1;
    group->SetName("Delete");
    V_Action* remove = group->AddAction(kActionRemove);
    if (remove == nullptr)
        return -1;
    if ((modifiers & kMouseCtrl) != 0)
        if (auto* edit = dynamic_cast<V_EditAction*>(remove); edit != nullptr)
            edit->SetMode(0);
    for (int32_t i = 0; i < selection->Count(); ++i) {
        V_Object3D* o = selection->Item(i);
        if (group->AddTarget(o, nullptr) == nullptr)
            return -1;
        if (auto* g = dynamic_cast<V_GardenObject*>(o); g != nullptr)
            g->SetHitPart(kPartNone);
    }
    // Objects on their way out of the world must not stay in either list.
    (void)selection->SetCount(0);
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    const int32_t result = group->Apply();
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyListRemove, kCodeWorldObjects);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

int32_t V_DesignPane::UndoLast()
{
    // Steps of the Surface Editor and of the rulers are undone where they were made: here
    // they would act on objects this pane does not own.
    V_UndoGroup* group = CurrentUndo();
    if (group == nullptr || group->GetDomain() != kUndoObjects || group->Count() == 0)
        return -1;
    V_TypedArray<void*>* targets = NewList<void*>(4);
    if (targets == nullptr)
        return kArrayOutOfMemory;
    (void)group->CollectTargets(kTargetObjects, *targets);
    group->Reverse();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    const int32_t result = group->Apply();
    // A failed apply has taken itself back and destroyed the group, whose actions may have
    // owned objects out of the world: its targets are not looked at again.
    if (result == 0 && selection != nullptr) {
        for (int32_t i = 0; i < targets->Count(); ++i) {
            auto* object = static_cast<V_Object3D*>(targets->Item(i));
            auto* garden = dynamic_cast<V_GardenObject*>(object);
            const int32_t at = selection->FindItem(object);
            if (garden != nullptr && garden->GetHitPart() == kHitBody) {
                if (at < 0)
                    (void)selection->AppendItem(object);
            } else if (at >= 0) {
                (void)selection->Remove(at);
            }
        }
    }
    targets->Destroy();
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

int32_t V_DesignPane::ClipCommand(int32_t code, int32_t modifiers)
{
    switch (code) {
    case FourCC("COPY"):
        return CopySelection();
    case FourCC("CUTT"): {
        const int32_t r = CopySelection();
        return r < 0 ? r : ClearSelected(modifiers);
    }
    case FourCC("PAST"):
        return PasteClip(nullptr);
    case FourCC("DUPL"):
        return Duplicate(modifiers);
    case FourCC("CLER"):
        return ClearSelected(modifiers);
    case FourCC("UNDO"):
        return UndoLast();
    default:
        return 0;
    }
}

// ---- The clip ------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kChunkVersion = FourCC("VERS");
constexpr uint32_t kChunkShape = FourCC("PRSM");
constexpr uint32_t kChunkMesh = FourCC("MESH");
constexpr uint32_t kChunkGroup = FourCC("PGRP");
constexpr uint32_t kChunkTextures = FourCC("TXTB");
constexpr int32_t kActionAdd = 4;
constexpr int32_t kActionOffset = 1;
// Metres in an inch: what a clip without a units record was written in.
constexpr double kInchMetres = 0.0254;

uint32_t ChunkTagOf(const V_Object3D& object)
{
    if (object.IsShape())
        return kChunkShape;
    if (object.IsMesh())
        return kChunkMesh;
    if (object.IsGroup())
        return kChunkGroup;
    return 0;
}

// The document's texture list bound to the texture library for one pass over the clip,
// so that the objects' texture ids and the clip's table meet.
class TexturePass {
public:
    explicit TexturePass(V_Controller* document)
    {
        auto* scene = dynamic_cast<V_SceneDocument*>(document);
        if (gTextureLibrary != nullptr && scene != nullptr && scene->GetTextureList() != nullptr) {
            gTextureLibrary->BeginDocument(nullptr, scene->GetTextureList());
            bound = true;
        }
    }
    ~TexturePass()
    {
        if (bound && gTextureLibrary != nullptr)
            gTextureLibrary->EndDocument(nullptr);
    }
    TexturePass(const TexturePass&) = delete;
    TexturePass& operator=(const TexturePass&) = delete;

private:
    bool bound = false;
};

int32_t WriteChunk(V_Stream& stream, uint32_t tag, const std::function<int32_t()>& body)
{
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = body();
    const int32_t end = stream.EndChunk();
    return r != 0 ? r : end;
}

// Whether `object` is `root` or lies under it. Pointers are compared, never followed.
bool InTree(const V_Object3D* root, const V_Object3D* object)
{
    if (root == nullptr || object == nullptr)
        return false;
    if (root == object)
        return true;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (InTree(root->Child(i), object))
            return true;
    return false;
}

// Whether an object above `object` is in `objects` too: its chunk carries `object`
// already (a paste may settle one of its objects inside another, leaving both selected).
bool AncestorListed(const V_Object3D& object, const V_TypedArray<V_Object3D*>& objects)
{
    for (V_Object3D* up = object.parent; up != nullptr; up = up->parent)
        if (objects.FindItem(up) >= 0)
            return true;
    return false;
}

void SetHitPartOf(V_Object3D* object, int16_t part)
{
    if (auto* g = dynamic_cast<V_GardenObject*>(object); g != nullptr)
        g->SetHitPart(part);
}

}  // namespace

int32_t WriteObjectClip(V_Stream& stream, const V_TypedArray<V_Object3D*>& objects, const V_UnitScale* worldUnits)
{
    if (objects.Count() == 0)
        return 1;
    if (const int32_t r = WriteChunk(stream, kChunkVersion, [&] { return SerializeVersion(stream); }); r != 0)
        return r;
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* object = objects.Item(i);
        const uint32_t tag = object != nullptr ? ChunkTagOf(*object) : 0;
        if (tag == 0 || AncestorListed(*object, objects))
            continue;
        // Every object carries the units it was drawn in, so a paste into a design of
        // other units can scale it; the copy goes again after the writing.
        const bool lend = object->units == nullptr && worldUnits != nullptr;
        if (lend)
            object->ConvertUnits(*worldUnits);
        const int32_t r = WriteChunk(stream, tag, [&] {
            return tag == kChunkGroup ? object->SerializeGroup(stream) : object->Serialize(stream);
        });
        if (lend)
            object->ClearUnits();
        if (r != 0)
            return r;
    }
    return WriteChunk(stream, kChunkTextures, [&] {
        return gTextureLibrary != nullptr ? gTextureLibrary->SerializeTable(stream) : 0;
    });
}

int32_t ReadObjectClip(V_Stream& stream, V_Scene& scene, const V_UnitScale* worldUnits,
                       V_TypedArray<V_Object3D*>& into)
{
    V_TypedArray<V_Object3D*>* read = NewList<V_Object3D*>(4);
    if (read == nullptr)
        return 0;
    scene.readingClip = true;
    (void)ReadClipChunks(stream, [&](uint32_t tag) -> int32_t {
        switch (tag) {
        case kChunkVersion:
            (void)SerializeVersion(stream);
            return 0;
        case kChunkTextures:
            // A table cut short keeps the entries it read; the objects keep their shapes.
            if (gTextureLibrary != nullptr)
                (void)gTextureLibrary->SerializeTable(stream);
            return 0;
        case kChunkShape:
        case kChunkMesh:
        case kChunkGroup: {
            V_Object3D* object = scene.CreateRoot();
            if (object == nullptr)
                return kArrayOutOfMemory;
            object->Init(&scene);
            const int32_t r = tag == kChunkGroup ? object->SerializeGroup(stream) : object->Serialize(stream);
            // Only an object read whole is pasted: a chunk cut short or damaged would give
            // half a shape.
            if (r != 0 || stream.ChunkBytesLeft() != 0 || object->HasValidGeometry() == 0 ||
                read->AppendItem(object) < 0)
                object->Destroy();
            return 0;
        }
        default:
            return 0;
        }
    });
    scene.readingClip = false;
    // The objects go under the world root, one level down: a clip holding an object too
    // deep to lie there would leave a garden no file can hold. Such a clip is refused
    // whole, as a paste of part of it would not be what was copied.
    bool tooDeep = false;
    for (int32_t i = 0; i < read->Count() && scene.root != nullptr; ++i)
        tooDeep = tooDeep || !read->Item(i)->FitsUnder(*scene.root);
    if (tooDeep) {
        for (int32_t i = 0; i < read->Count(); ++i)
            read->Item(i)->Destroy();
        (void)read->SetCount(0);
    }
    int32_t count = 0;
    for (int32_t i = 0; i < read->Count(); ++i) {
        V_Object3D* object = read->Item(i);
        if (object->FindUnits() == nullptr) {
            V_UnitScale* inches = NewObject<V_UnitScale>();
            if (inches == nullptr) {
                object->Destroy();
                continue;
            }
            inches->Set(kInchMetres);
            object->ConvertUnits(*inches);
            inches->Destroy();
        }
        if (worldUnits != nullptr)
            object->ConvertUnits(*worldUnits);
        if (into.AppendItem(object) < 0)
            object->Destroy();
        else
            ++count;
    }
    read->Destroy();
    return count;
}

int32_t V_DesignPane::SerializeSelection(V_Stream& stream)
{
    if (selection == nullptr)
        return 1;
    TexturePass textures(document);
    if (stream.Mode() == kStreamWriting)
        return WriteObjectClip(stream, *selection, world != nullptr ? world->FindUnits() : nullptr);

    if (world == nullptr || world->scene == nullptr)
        return 1;
    V_TypedArray<V_Object3D*>* read = NewList<V_Object3D*>(4);
    if (read == nullptr)
        return kArrayOutOfMemory;
    (void)ReadObjectClip(stream, *world->scene, world->FindUnits(), *read);
    int32_t count = 0;
    for (int32_t i = 0; i < read->Count(); ++i) {
        V_Object3D* object = read->Item(i);
        if (pasteCaption != nullptr && pasteCaption[0] != '\0' && gAttachPlantLinkHook != nullptr)
            gAttachPlantLinkHook(pasteCaption, object);
        if (selection->AppendItem(object) < 0)
            object->Destroy();
        else
            ++count;
    }
    read->Destroy();
    return count == 0 ? 1 : 0;
}

int32_t V_DesignPane::CopySelection()
{
    if (gClipboardStream == nullptr)
        return -1;
    if (const int32_t r = BeginClip(*gClipboardStream, kClipObjects); r != 0)
        return r;
    return SerializeSelection(*gClipboardStream);
}

V_TypedArray<V_Object3D*>* V_DesignPane::TakeSelection()
{
    V_TypedArray<V_Object3D*>* saved = NewList<V_Object3D*>(1);
    if (saved != nullptr && selection != nullptr && selection->CopyTo(*saved) != 0) {
        saved->Destroy();
        saved = nullptr;
    }
    if (selection != nullptr) {
        // Their selection look goes with the next redraw of what the paste adds.
        if (IsPlaced() != 0 && planView != nullptr && selection->Count() > 0)
            FrameView();
        for (int32_t i = 0; i < selection->Count(); ++i) {
            if (IsPlaced() != 0 && planView != nullptr)
                if (auto* o = dynamic_cast<V_GardenObject*>(selection->Item(i)); o != nullptr)
                    staleArea = staleArea.United(DrawnPixels(*o));
            SetHitPartOf(selection->Item(i), kPartNone);
        }
    }
    ClearSelection();
    return saved;
}

void V_DesignPane::RestoreSelection(V_TypedArray<V_Object3D*>* saved)
{
    if (saved == nullptr || selection == nullptr)
        return;
    if (saved->CopyTo(*selection) != 0)
        ClearSelection();
    for (int32_t i = 0; i < selection->Count(); ++i)
        SetHitPartOf(selection->Item(i), kHitBody);
    Refresh();
}

int32_t V_DesignPane::ReadClip()
{
    if (gClipboardStream == nullptr || OpenClip(*gClipboardStream) != 0)
        return 1;
    return SerializeSelection(*gClipboardStream);
}

int32_t V_DesignPane::PasteClip(const char* caption)
{
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    if (window != nullptr && window->ConfirmCreateInLayer() == 0)
        return 0;
    V_TypedArray<V_Object3D*>* saved = TakeSelection();
    // The caption names the plant of a gallery drop for this one paste only.
    pasteCaption = caption;
    int32_t result = ReadClip();
    pasteCaption = nullptr;
    if (result == 0)
        result = PlacePasted();
    if (result == 0) {
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
    } else {
        DropUnplaced();
        RestoreSelection(saved);
        result = -1;
    }
    if (saved != nullptr)
        saved->Destroy();
    return result;
}

void V_DesignPane::DropUnplaced()
{
    // What a failed paste read is still outside the world and owned by no one.
    if (selection == nullptr)
        return;
    for (int32_t i = 0; i < selection->Count(); ++i)
        if (V_Object3D* o = selection->Item(i); o != nullptr && o->parent == nullptr && o != world)
            o->Destroy();
    ClearSelection();
}

int32_t V_DesignPane::AddPlaced(V_TypedArray<V_Object3D*>& objects, const V_Vector3* offset)
{
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return kArrayOutOfMemory;
    group->SetName(offset != nullptr ? "Paste" : "Duplicate");
    if (offset != nullptr) {
        auto* move = dynamic_cast<V_TransformAction*>(group->AddAction(kActionOffset));
        if (move == nullptr)
            return -1;
        move->SetValues(V_Vector3{}, *offset);
        move->SetExtra(0);
    }
    auto* add = dynamic_cast<V_EditAction*>(group->AddAction(kActionAdd));
    if (add == nullptr)
        return -1;
    add->SetMode(0);
    V_Layer* layer = window != nullptr ? window->GetLayer() : nullptr;
    for (int32_t i = 0; i < objects.Count(); ++i) {
        V_Object3D* o = objects.Item(i);
        auto* garden = dynamic_cast<V_GardenObject*>(o);
        if (garden != nullptr) {
            if (layer != nullptr)
                garden->SetLayer(layer, 1);
            garden->SetHitPart(kHitBody);
        }
        if (group->AddTarget(o, world) == nullptr)
            return kArrayOutOfMemory;
    }
    // Each object added is linked to the faces it touches; a face many of them lie on (the
    // lawn under a pasted planting) is tested for cover once, when all are in. The objects
    // each one meets, holds or lies in are found through indexes kept through the adding,
    // not by a walk over the whole garden for every object.
    int32_t applied = 0;
    {
        V_CoverBatch cover;
        V_PartnerIndex near(V_PartnerIndex::Use::Edits);
        // The indexes need sort only what lies near where the objects go.
        std::vector<V_Object3D*> added;
        for (int32_t i = 0; i < objects.Count(); ++i)
            added.push_back(objects.Item(i));
        V_PartnerIndex::Focus(added, offset != nullptr ? *offset : V_Vector3{});
        applied = group->Apply();
    }
    if (applied != 0)
        return applied;
    for (int32_t i = 0; i < objects.Count(); ++i)
        (void)selection->AppendItem(objects.Item(i));
    // Every Design window draws again only where the objects added lie (and, here, where
    // the selection put aside lay): a paste into a large garden costs what it adds.
    bool drawn = false;
    if (auto* scene = dynamic_cast<V_SceneDocument*>(document); scene != nullptr) {
        for (int32_t i = 0; i < scene->WindowCount(); ++i) {
            V_Controller* c = scene->WindowAt(i);
            auto* window = c->GetKind() == kKindDesignWindow ? dynamic_cast<V_DesignWindow*>(c) : nullptr;
            V_DesignPane* p = window != nullptr ? window->Pane() : nullptr;
            if (p == nullptr)
                continue;
            p->DrawObjectsArea(objects);
            drawn = drawn || p == this;
        }
        scene->SetModified(1);
    }
    if (!drawn)
        DrawObjectsArea(objects);
    Raise(kNotifyModelEdit, kCodeObjectsMovedLayer);
    return 0;
}

int32_t V_DesignPane::PlacePasted()
{
    if (selection == nullptr || planView == nullptr || world == nullptr || selection->Count() == 0)
        return -1;
    V_TypedArray<V_Object3D*>* pasted = NewList<V_Object3D*>(1);
    if (pasted == nullptr || selection->CopyTo(*pasted) != 0) {
        if (pasted != nullptr)
            pasted->Destroy();
        return kArrayOutOfMemory;
    }
    ClearSelection();
    // The set stands on the floor: its lowest point goes to the lower face of the
    // object-defaults box, along the line of sight.
    Fixed lowest = IntToFixed(32767);
    for (int32_t i = 0; i < pasted->Count(); ++i) {
        auto* o = dynamic_cast<V_GardenObject*>(pasted->Item(i));
        if (o == nullptr)
            continue;
        V_Vector3 a{}, b{};
        o->GetBounds(a, b);
        if (a.x > b.x || a.y > b.y || a.z > b.z)
            continue;
        const V_Vector3 va = planView->MapPoint(kMapWorldToView, a);
        const V_Vector3 vb = planView->MapPoint(kMapWorldToView, b);
        lowest = std::min({lowest, va.z, vb.z});
    }
    Fixed floor = 0;
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    if (preferences != nullptr && preferences->Defaults() != nullptr) {
        const V_PrefDefaults* d = preferences->Defaults();
        const V_Vector3 ca = planView->MapPoint(kMapWorldToView, V_Vector3{d->cornerA[0], d->cornerA[1], d->cornerA[2]});
        const V_Vector3 cb = planView->MapPoint(kMapWorldToView, V_Vector3{d->cornerB[0], d->cornerB[1], d->cornerB[2]});
        floor = std::min(ca.z, cb.z);
    }
    if (lowest == IntToFixed(32767))
        lowest = floor;
    // The first object lands on the last pointer point, snapped to the grid from the
    // rulers' origins when Snap to Grid is on (each ruler keeps the setting).
    const V_Point2 pointer = ClampWorldPoint(ScreenToWorld(tracking[kLastMousePoint], 1), 0);
    V_Vector3 first{};
    if (V_Object3D* o = pasted->Item(0); o != nullptr && o->localTransform != nullptr)
        first = planView->MapPoint(kMapWorldToView, o->localTransform->Position());
    V_Point2 target = pointer;
    if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr) {
        Fixed origins[3] = {};
        window->GetRulerOrigins(origins);
        const V_Vector3 o = planView->MapPoint(kMapWorldToView, V_Vector3{origins[0], origins[1], origins[2]});
        // The rulers' minor steps, 16.16 world units; a step of 0 leaves its axis alone.
        const plat::Point steps = window->GetRulerSnapSteps();
        const V_Point2 snapped =
            SnapToGrid(V_Point2{FixedSub(pointer.x, o.x), FixedSub(pointer.y, o.y)}, steps.x, steps.y);
        target = V_Point2{FixedAdd(snapped.x, o.x), FixedAdd(snapped.y, o.y)};
    }
    const V_Vector3 inView{FixedSub(target.x, first.x), FixedSub(target.y, first.y), FixedSub(floor, lowest)};
    const V_Vector3 offset = planView->MapPoint(kMapViewToWorld, inView);
    const int32_t r = AddPlaced(*pasted, &offset);
    if (r != 0) {
        // Not added: the pasted objects stay the caller's to drop.
        (void)pasted->CopyTo(*selection);
    }
    pasted->Destroy();
    return r;
}

int32_t V_DesignPane::PlaceDuplicates(const V_Transform* step, V_Object3D* previous)
{
    if (selection == nullptr || world == nullptr || selection->Count() == 0)
        return -1;
    V_TypedArray<V_Object3D*>* copies = NewList<V_Object3D*>(1);
    if (copies == nullptr || selection->CopyTo(*copies) != 0) {
        if (copies != nullptr)
            copies->Destroy();
        return kArrayOutOfMemory;
    }
    ClearSelection();
    int32_t r = 0;
    if (step != nullptr && previous != nullptr && previous->worldTransform != nullptr) {
        // Each copy takes the step that led from the previous source to its copy: into
        // the previous source's frame, the step, and back out.
        for (int32_t i = 0; i < copies->Count(); ++i) {
            V_Object3D* o = copies->Item(i);
            if (o->localTransform == nullptr)
                continue;
            o->localTransform->FromParent(*previous->worldTransform);
            o->localTransform->ToParent(*step);
            o->localTransform->ToParent(*previous->worldTransform);
            o->Update();
        }
        r = AddPlaced(*copies, nullptr);
    } else {
        Fixed origins[3] = {};
        if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
            window->GetRulerOrigins(origins);
        const V_Vector3 offset{origins[0], origins[1], origins[2]};
        r = AddPlaced(*copies, &offset);
    }
    if (r != 0)
        (void)copies->CopyTo(*selection);
    copies->Destroy();
    return r;
}

V_Object3D* V_DesignPane::LastDuplicate() const
{
    auto* design = dynamic_cast<V_DesignDocument*>(document);
    V_Object3D* last = design != nullptr ? design->GetLastDuplicate() : nullptr;
    // The document clears it when its object leaves the world; a world read afresh holds
    // none of the old objects either.
    return InTree(world, last) && last != world ? last : nullptr;
}

int32_t V_DesignPane::Duplicate(int32_t modifiers)
{
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    if (window != nullptr && window->ConfirmCreateInLayer() == 0)
        return 0;
    if (selection == nullptr || selection->Count() == 0)
        return -1;
    if (const int32_t r = ClipCommand(FourCC("COPY"), modifiers); r < 0)
        return r;
    V_Object3D* previous = LastDuplicate();
    V_Object3D* source = selection->Item(0);
    V_TypedArray<V_Object3D*>* saved = TakeSelection();
    int32_t result = ReadClip();
    if (result == 0) {
        if (previous != nullptr && source != nullptr && source->worldTransform != nullptr) {
            V_Transform step;
            step.Init();
            source->worldTransform->CopyTo(step);
            step.FromParent(*previous->worldTransform);
            result = PlaceDuplicates(&step, previous);
        } else {
            result = PlaceDuplicates(nullptr, nullptr);
        }
    }
    if (result == 0) {
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
        Raise(kNotifyModelEdit, kCodeClipboardRemoved);
        if (auto* design = dynamic_cast<V_DesignDocument*>(document); design != nullptr)
            design->SetLastDuplicate(source);
    } else {
        DropUnplaced();
        RestoreSelection(saved);
        result = result < 0 ? result : -1;
    }
    if (saved != nullptr)
        saved->Destroy();
    return result;
}

// ---- Gallery drops -----------------------------------------------------------------------------

int32_t V_DesignPane::AcceptsDrop(V_Pane* source) { return dynamic_cast<V_DropSource*>(source) != nullptr ? 1 : 0; }

void V_DesignPane::Drop(int32_t x, int32_t y, V_Pane* source)
{
    auto* from = dynamic_cast<V_DropSource*>(source);
    if (from == nullptr || gClipboardStream == nullptr) {
        plat::MessageBeep(1);
        return;
    }
    // The paste places the first object on the last pointer point: here, the drop point.
    tracking[kLastMousePoint] = plat::Point{x, y};
    char caption[kDropCaptionCapacity] = {};
    from->GetDragCaption(caption, kDropCaptionCapacity);
    caption[kDropCaptionCapacity - 1] = '\0';
    if (from->CopyDraggedEntry(*gClipboardStream) != 0 || PasteClip(caption) < 0)
        plat::MessageBeep(1);
}
