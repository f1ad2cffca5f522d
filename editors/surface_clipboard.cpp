// The Surface Editor canvas's clipboard: Cut, Copy, Paste, Clear, Duplicate and Undo of
// features through the program's clipboard stream, and gallery drops.
//
// Features read from a clip are on no face and owned by no one until a step lays them on
// the face; every path that gives up on them frees them.
#include "editors/surface_pane.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "document/app_documents.h"
#include "document/edit_window.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "editors/design_document.h"
#include "editors/drop_source.h"
#include "framework/fourcc.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/transform.h"

namespace {

constexpr int32_t kActionMoveFeature = 1;
constexpr int32_t kActionAddFeature = 4;
constexpr int32_t kActionRemoveFeature = 5;
constexpr int32_t kTargetFeatures = 2;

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

// A list made for one operation and freed at its end.
template <class T>
class ScratchList {
public:
    ScratchList() : list_(NewList<T>(4)) {}
    ~ScratchList()
    {
        if (list_ != nullptr)
            list_->Destroy();
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    [[nodiscard]] V_TypedArray<T>* get() const { return list_; }

private:
    V_TypedArray<T>* list_;
};

bool HasRealColour(const V_TypedArray<V_GardenFeature*>& features)
{
    for (int32_t i = 0; i < features.Count(); ++i)
        if (const V_GardenFeature* f = features.Item(i); f != nullptr && f->GetColorWord() < kColorWordSpecial)
            return true;
    return false;
}

}  // namespace

// ---- The clip ------------------------------------------------------------------------------------

int32_t V_SurfaceEditPane::SerializeSelection(V_Stream& stream)
{
    if (selection == nullptr || surface == nullptr)
        return 1;
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    auto* scene = window != nullptr ? dynamic_cast<V_SceneDocument*>(window->GetUndoDocument()) : nullptr;
    V_TextureList* textures = scene != nullptr ? scene->GetTextureList() : nullptr;
    const ScratchList<V_GardenFeature*> scratch;
    V_TypedArray<V_GardenFeature*>* features = scratch.get();
    if (features == nullptr)
        return kArrayOutOfMemory;
    if (stream.Mode() == kStreamWriting) {
        for (int32_t i = 0; i < SelectedCount(); ++i)
            if (features->AppendItem(SelectedFeature(i)) < 0)
                return kArrayOutOfMemory;
        return WriteFeatureClip(stream, *features, object != nullptr ? object->FindUnits() : nullptr, textures);
    }
    const V_UnitScale* units = object != nullptr ? object->FindUnits() : nullptr;
    // A paint side the view does not show would put the features where the view hides them.
    const int32_t paint = GetPaintSide();
    const bool admit = paint == kSideBoth || paint == GetViewSide();
    (void)ReadFeatureClip(stream, *surface, units != nullptr ? units->Get() : 1.0, admit, textures, *features);
    // Each feature read goes to the front, so the selection keeps the clip's order.
    for (int32_t i = features->Count() - 1; i >= 0; --i) {
        V_GardenFeature* f = features->Item(i);
        if (selection->InsertItem(0, FeatureRef(f)) != 0)
            f->Destroy();
    }
    return SelectedCount() == 0 ? 1 : 0;
}

// ---- Commands -----------------------------------------------------------------------------------

int32_t V_SurfaceEditPane::ClipCommand(int32_t code, int32_t)
{
    switch (code) {
    case FourCC("COPY"):
        return CopyFeatures();
    case FourCC("CUTT"): {
        if (SelectedCount() == 0)
            return -1;
        const int32_t r = CopyFeatures();
        return r < 0 ? r : ClearFeatures();
    }
    case FourCC("CLER"):
        return ClearFeatures();
    case FourCC("PAST"):
        return PasteFeatures();
    case FourCC("DUPL"):
        return DuplicateFeatures();
    case FourCC("UNDO"):
        return UndoFeatures();
    default:
        return 0;
    }
}

int32_t V_SurfaceEditPane::CopyFeatures()
{
    if (gClipboardStream == nullptr)
        return -1;
    if (const int32_t r = BeginClip(*gClipboardStream, kClipFeatures); r != 0)
        return r < 0 ? r : -1;
    return SerializeSelection(*gClipboardStream);
}

int32_t V_SurfaceEditPane::ClearFeatures()
{
    if (SelectedCount() == 0 || surface == nullptr)
        return -1;
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    V_UndoGroup* group = BeginUndo(kUndoSurfaces, window != nullptr ? window->GetUndoDocument() : nullptr);
    if (group == nullptr)
        return -1;
    group->SetName("Clear");
    if (group->AddAction(kActionRemoveFeature) == nullptr)
        return -1;
    for (int32_t i = 0; i < SelectedCount(); ++i) {
        V_GardenFeature* f = SelectedFeature(i);
        if (group->AddTarget(surface, f) == nullptr)
            return kArrayOutOfMemory;
        // A Duplicate after this one must not step from a feature that has gone.
        if (f == duplicateSource)
            duplicateSource = nullptr;
    }
    // Features on their way off the face stay in neither list.
    ClearSelection();
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    const int32_t result = group->Apply();
    Redraw();
    Raise(kNotifyListRemove, kCodeSurfaceFeatures);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

V_TypedArray<V_Object3D*>* V_SurfaceEditPane::TakeFeatureSelection()
{
    V_TypedArray<V_Object3D*>* saved = NewList<V_Object3D*>(4);
    if (saved != nullptr && selection != nullptr && selection->CopyTo(*saved) != 0) {
        saved->Destroy();
        saved = nullptr;
    }
    ClearSelection();
    SetSurfaceSelected(0);
    return saved;
}

void V_SurfaceEditPane::DropUnplaced()
{
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr && f->owner == nullptr)
            f->Destroy();
    if (selection != nullptr)
        (void)selection->SetCount(0);
}

void V_SurfaceEditPane::RestoreFeatureSelection(const V_TypedArray<V_Object3D*>* saved)
{
    if (selection == nullptr)
        return;
    if (saved == nullptr || saved->CopyTo(*selection) != 0)
        (void)selection->SetCount(0);
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr)
            f->SetOutlineHitKind(kOutlineHitInside);
    Redraw();
}

int32_t V_SurfaceEditPane::PasteFeatures()
{
    if (selection == nullptr || surface == nullptr || gClipboardStream == nullptr)
        return -1;
    V_TypedArray<V_Object3D*>* saved = TakeFeatureSelection();
    int32_t result = OpenClip(*gClipboardStream) != 0 ? 1 : SerializeSelection(*gClipboardStream);
    if (result == 0)
        result = PlacePasted();
    if (result == 0) {
        Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
        Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    } else {
        // Nothing added: what was read goes, the selection comes back, and the caller beeps.
        DropUnplaced();
        RestoreFeatureSelection(saved);
        result = -1;
    }
    if (saved != nullptr)
        saved->Destroy();
    return result;
}

V_GardenFeature* V_SurfaceEditPane::LiveDuplicateSource()
{
    // Compared, never followed: a source that left the face may have been freed since.
    if (duplicateSource != nullptr && (surface == nullptr || surface->FindFeatureSide(duplicateSource) < 0))
        duplicateSource = nullptr;
    return duplicateSource;
}

int32_t V_SurfaceEditPane::DuplicateFeatures()
{
    if (SelectedCount() == 0 || surface == nullptr || gClipboardStream == nullptr)
        return -1;
    if (const int32_t r = CopyFeatures(); r < 0)
        return r;
    V_GardenFeature* source = SelectedFeature(0);
    V_GardenFeature* previous = LiveDuplicateSource();
    V_TypedArray<V_Object3D*>* saved = TakeFeatureSelection();
    int32_t result = OpenClip(*gClipboardStream) != 0 ? 1 : SerializeSelection(*gClipboardStream);
    if (result == 0) {
        if (previous != nullptr && previous != source && source != nullptr && source->placement != nullptr &&
            previous->placement != nullptr) {
            V_Transform step;
            step.Init();
            source->placement->CopyTo(step);
            step.FromParent(*previous->placement);
            result = PlaceDuplicates(&step, previous);
        } else {
            result = PlaceDuplicates(nullptr, nullptr);
        }
    }
    if (result == 0) {
        Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
        duplicateSource = source;
    } else {
        DropUnplaced();
        RestoreFeatureSelection(saved);
        result = -1;
    }
    if (saved != nullptr)
        saved->Destroy();
    return result;
}

int32_t V_SurfaceEditPane::UndoFeatures()
{
    // Steps of other domains are undone where they were made.
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    V_UndoGroup* group = CurrentUndo();
    if (group == nullptr || group->GetDomain() != kUndoSurfaces || group->Count() == 0)
        return -1;
    V_TypedArray<void*>* targets = NewList<void*>(4);
    if (targets == nullptr)
        return kArrayOutOfMemory;
    (void)group->CollectTargets(kTargetFeatures, *targets);
    group->Reverse();
    const int32_t result = group->Apply();
    // A failed apply has taken itself back and destroyed the group, whose actions may have
    // owned features off the face: its targets are not looked at again.
    if (result == 0 && selection != nullptr) {
        for (int32_t i = 0; i < targets->Count(); ++i) {
            auto* f = static_cast<V_GardenFeature*>(targets->Item(i));
            if (f == nullptr) {
                ClearSelection();
                SetSurfaceSelected(1);
                continue;
            }
            const int32_t at = selection->FindItem(FeatureRef(f));
            const bool shown = f->owner != nullptr && f->GetOutlineHitKind() != kOutlineHitOutside;
            if (shown && at < 0)
                (void)selection->InsertItem(0, FeatureRef(f));
            else if (!shown && at >= 0)
                (void)selection->Remove(at);
        }
    }
    if (result == 0 && window != nullptr)
        if (auto* design = dynamic_cast<V_DesignDocument*>(window->GetUndoDocument()); design != nullptr) {
            // The features the step touched, as they are now, in the Design windows.
            auto* changed = NewList<V_GardenFeature*>(4);
            for (int32_t i = 0; changed != nullptr && i < targets->Count(); ++i)
                if (auto* f = static_cast<V_GardenFeature*>(targets->Item(i)); f != nullptr && f->owner != nullptr)
                    (void)changed->AppendItem(f);
            design->RedrawFeaturesInViews(changed);
            if (changed != nullptr)
                changed->Destroy();
        }
    targets->Destroy();
    (void)LiveDuplicateSource();
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    if (surface != nullptr)
        surface->UpdateOutline(1);
    Redraw();
    TellDocumentObjectChanged();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    Raise(kNotifyModelEdit, kCodeClipboardRemoved);
    return result < 0 ? result : 0;
}

// ---- Placing what was read -------------------------------------------------------------------------

int32_t V_SurfaceEditPane::AddPlaced(V_TypedArray<V_GardenFeature*>& features, int32_t side, const V_Point2* offset,
                                     const char* name)
{
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    V_UndoGroup* group = BeginUndo(kUndoSurfaces, window != nullptr ? window->GetUndoDocument() : nullptr);
    if (group == nullptr)
        return kArrayOutOfMemory;
    group->SetName(name);
    if (offset != nullptr) {
        auto* move = dynamic_cast<V_FeatureOutlineAction*>(group->AddAction(kActionMoveFeature));
        if (move == nullptr)
            return -1;
        move->SetPoints(V_Point2{}, *offset);
    }
    auto* add = dynamic_cast<V_AddFeatureAction*>(group->AddAction(kActionAddFeature));
    if (add == nullptr)
        return -1;
    add->SetValue(side);
    V_Layer* layer = window != nullptr ? window->GetLayer() : nullptr;
    for (int32_t i = 0; i < features.Count(); ++i) {
        V_GardenFeature* f = features.Item(i);
        if (layer != nullptr)
            f->SetLayer(layer);
        if (group->AddTarget(surface, f) == nullptr)
            return kArrayOutOfMemory;
    }
    if (const int32_t r = group->Apply(); r != 0) {
        // The group has taken back what it laid and is gone; the features it held went with
        // it, so none is handed back to be freed twice.
        (void)features.SetCount(0);
        return r;
    }
    for (int32_t i = 0; i < features.Count(); ++i) {
        V_GardenFeature* f = features.Item(i);
        f->SetOutlineHitKind(kOutlineHitInside);
        (void)selection->AppendItem(FeatureRef(f));
    }
    surface->UpdateOutline(1);
    Redraw();
    if (window != nullptr)
        if (auto* design = dynamic_cast<V_DesignDocument*>(window->GetUndoDocument()); design != nullptr)
            design->RedrawFeaturesInViews(&features);
    return 0;
}

namespace {

// The move `offset` changed so that what it moves lies on the face where it fits: a gallery
// entry dropped across an edge is moved in, and one taller than the face stands on its
// bottom edge (a door on a low wall). A door or a gate (V_Feature::IsDoorOrGate) stands on
// the bottom edge wherever it was dropped up the face: it is dropped where it should be
// along the wall, and a door in mid-air is never what is meant. The face runs from x, y = 0
// (its mapping points).
V_Point2 FitOnFace(const V_GardenSurface& surface, const V_TypedArray<V_GardenFeature*>& features, V_Point2 offset)
{
    const V_TypedArray<V_Point2>* face = surface.mappingPoints;
    if (face == nullptr || face->Count() < 3 || features.Count() == 0)
        return offset;
    V_Point2 low{face->Item(0)};
    V_Point2 high{low};
    for (int32_t i = 1; i < face->Count(); ++i) {
        const V_Point2 p = face->Item(i);
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    V_Point2 min{};
    V_Point2 max{};
    bool any = false;
    bool standing = false;
    for (int32_t i = 0; i < features.Count(); ++i) {
        standing = standing || features.Item(i)->IsDoorOrGate();
        V_Point2 a{};
        V_Point2 b{};
        features.Item(i)->GetFaceBounds(a, b);
        if (a.x > b.x || a.y > b.y)
            continue;
        min = any ? V_Point2{std::min(min.x, a.x), std::min(min.y, a.y)} : a;
        max = any ? V_Point2{std::max(max.x, b.x), std::max(max.y, b.y)} : b;
        any = true;
    }
    if (!any)
        return offset;
    // One axis: keep the placed span [a + o, b + o] within [lo, hi]; a span too long for
    // the face keeps its low end on the face's low end.
    auto fit = [](Fixed a, Fixed b, Fixed lo, Fixed hi, Fixed o) {
        const int64_t from = int64_t{a} + o, to = int64_t{b} + o;
        int64_t moved = o;
        if (to > hi)
            moved -= to - hi;
        if (from + (moved - o) < lo)
            moved += lo - (from + (moved - o));
        return static_cast<Fixed>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
    };
    const Fixed y = standing ? static_cast<Fixed>(std::clamp<int64_t>(int64_t{low.y} - min.y, INT32_MIN, INT32_MAX))
                             : fit(min.y, max.y, low.y, high.y, offset.y);
    return V_Point2{fit(min.x, max.x, low.x, high.x, offset.x), y};
}

}  // namespace

int32_t V_SurfaceEditPane::PlacePasted()
{
    if (SelectedCount() == 0 || surface == nullptr || planView == nullptr)
        return -1;
    const ScratchList<V_GardenFeature*> scratch;
    V_TypedArray<V_GardenFeature*>* pasted = scratch.get();
    if (pasted == nullptr)
        return kArrayOutOfMemory;
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (pasted->AppendItem(SelectedFeature(i)) < 0)
            return kArrayOutOfMemory;
    (void)selection->SetCount(0);
    // Real colours show the same from both sides.
    const int32_t side = HasRealColour(*pasted) ? kSideBoth : GetPaintSide();
    // The first feature lands on the last pointer point, snapped to the grid from the
    // rulers' origins when Snap to Grid is on (each ruler keeps the setting).
    const V_Point2 pointer = ClampWorldPoint(ScreenToWorld(tracking[kLastMousePoint], 1), 0);
    // A gallery entry is placed by the first feature it holds (a door's leaf, whose position
    // is the middle of its sill), which the read list has last: each read feature goes to
    // the front. A paste places the most recent, the list's first.
    V_GardenFeature* first = pasted->Item(dropping != 0 ? pasted->Count() - 1 : 0);
    const V_Point2 firstAt =
        FaceToView(first->placement != nullptr ? first->placement->GetPosition2D() : V_Point2{});
    V_Point2 target = pointer;
    if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr) {
        Fixed origins[3] = {};
        window->GetRulerOrigins(origins);
        const plat::Point steps = window->GetRulerSnapSteps();
        const V_Point2 snapped =
            SnapToGrid(V_Point2{FixedSub(pointer.x, origins[0]), FixedSub(pointer.y, origins[1])}, steps.x, steps.y);
        target = V_Point2{FixedAdd(snapped.x, origins[0]), FixedAdd(snapped.y, origins[1])};
    }
    V_Point2 offset = ViewToFace(V_Point2{FixedSub(target.x, firstAt.x), FixedSub(target.y, firstAt.y)});
    if (dropping != 0)
        offset = FitOnFace(*surface, *pasted, offset);
    const int32_t r = AddPlaced(*pasted, side, &offset, "Paste");
    if (r != 0) {
        // Not laid: the features read are the caller's to drop.
        for (int32_t i = 0; i < pasted->Count(); ++i)
            (void)selection->AppendItem(FeatureRef(pasted->Item(i)));
    }
    return r;
}

int32_t V_SurfaceEditPane::PlaceDuplicates(const V_Transform* step, V_GardenFeature* previous)
{
    if (SelectedCount() == 0 || surface == nullptr)
        return -1;
    const ScratchList<V_GardenFeature*> scratch;
    V_TypedArray<V_GardenFeature*>* copies = scratch.get();
    if (copies == nullptr)
        return kArrayOutOfMemory;
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (copies->AppendItem(SelectedFeature(i)) < 0)
            return kArrayOutOfMemory;
    (void)selection->SetCount(0);
    int32_t side = HasRealColour(*copies) ? kSideBoth : GetPaintSide();
    int32_t r = 0;
    if (step != nullptr && previous != nullptr && previous->placement != nullptr) {
        // Each copy takes the step that led from the previous source to the present one:
        // into the previous source's frame, the step, and back out.
        if (const int32_t at = surface->FindFeatureSide(previous); at >= 0)
            side = at;
        for (int32_t i = 0; i < copies->Count(); ++i) {
            V_Transform* placement = copies->Item(i)->placement;
            if (placement == nullptr)
                continue;
            placement->FromParent(*previous->placement);
            placement->ToParent(*step);
            placement->ToParent(*previous->placement);
        }
        r = AddPlaced(*copies, side, nullptr, "Duplicate");
    } else {
        Fixed origins[3] = {};
        if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
            window->GetRulerOrigins(origins);
        const V_Point2 offset = ViewToFace(V_Point2{origins[0], origins[1]});
        r = AddPlaced(*copies, side, &offset, "Duplicate");
    }
    if (r != 0)
        for (int32_t i = 0; i < copies->Count(); ++i)
            (void)selection->AppendItem(FeatureRef(copies->Item(i)));
    return r;
}

// ---- Gallery drops -----------------------------------------------------------------------------

int32_t V_SurfaceEditPane::AcceptsDrop(V_Pane* source) { return dynamic_cast<V_DropSource*>(source) != nullptr ? 1 : 0; }

void V_SurfaceEditPane::Drop(int32_t x, int32_t y, V_Pane* source)
{
    auto* from = dynamic_cast<V_DropSource*>(source);
    if (from == nullptr || gClipboardStream == nullptr) {
        plat::MessageBeep(1);
        return;
    }
    // The paste places the first feature on the last pointer point: here, the drop point.
    tracking[kLastMousePoint] = plat::Point{x, y};
    lastPointerPixel = plat::Point{x, y};
    lastPointer = ScreenToWorld(lastPointerPixel, 1);
    // The entry is moved onto the face where it fits (FitOnFace).
    bool failed = from->CopyDraggedEntry(*gClipboardStream) != 0;
    if (!failed) {
        dropping = 1;
        failed = ClipCommand(FourCC("PAST"), 0) < 0;
        dropping = 0;
    }
    if (failed)
        plat::MessageBeep(1);
}
