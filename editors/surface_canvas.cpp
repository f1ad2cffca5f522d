// The Surface Editor canvas's drag hooks: pointer points into the face plane, the
// inverting feedback per tool and the undoable edit a drag ends with.
//
// Points. The base tracks the pointer in the view's axes (16.16): the face's flat
// coordinates with x negated in the inside view, as the face looks on its scaled and
// sheared object. A point is taken into the face's own coordinates, which the features'
// outline edits expect, by undoing the mirror and then the object's scale and shear.
#include "editors/surface_pane.h"

#include <algorithm>
#include <cstdint>

#include "document/edit_window.h"
#include "document/notifications.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "framework/fixed.h"
#include "framework/v_pane.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "views/plan_drawing.h"

namespace {

// Outline edits by the drag's hit kind.
constexpr int32_t kActionMoveFeature = 1;
constexpr int32_t kActionRotateFeature = 2;
constexpr int32_t kActionInsertPoint = 6;
constexpr int32_t kActionDeletePoint = 7;
constexpr int32_t kActionDragEdge = 8;
constexpr int32_t kActionDragPoint = 9;
constexpr int32_t kActionHide = 15;
constexpr int32_t kActionOutlineStyle = 22;
constexpr int32_t kActionScaleFeature = 30;
constexpr int32_t kActionLock = 41;
constexpr int32_t kActionToggleLock = 42;
constexpr int32_t kActionMark = 45;

// F⁻¹·M·F about the face frame's origin, M the object's world scale and shear (mode 0) or
// its inverse (mode 1).
V_Point2 MapOnFace(const V_GardenSurface& surface, int32_t mode, const V_Point2& p)
{
    const V_Object3D* object = surface.owner;
    const V_Transform* world = object != nullptr ? object->worldTransform : nullptr;
    if (world == nullptr || (!world->HasScale() && !world->HasShear()))
        return p;
    V_Transform s;
    V_Transform f;
    s.Init();
    f.Init();
    s.SetScale(world->ScaleFactors());
    s.SetShear(world->ShearFactors());
    if (surface.faceFrame != nullptr)
        surface.faceFrame->CopyTo(f);
    f.SetPosition(V_Vector3{});
    const V_Vector3 onFrame = f.Apply(V_Vector3{p.x, p.y, 0});
    const V_Vector3 q = f.ApplyInverse(mode == 1 ? s.ApplyInverse(onFrame) : s.Apply(onFrame));
    return V_Point2{q.x, q.y};
}

Fixed Ratio(Fixed to, Fixed from)
{
    if (to == 0 || from == 0)
        return gFixedOne;
    const double r = static_cast<double>(to) / static_cast<double>(from);
    // A ratio beyond what 16.16 holds (or that rounds to nothing) is no scale anyone drew.
    if (!(r > -32767.0 && r < 32767.0))
        return gFixedOne;
    const Fixed f = DoubleToFixed(r);
    return f != 0 ? f : gFixedOne;
}

// The features of a list of feature references redrawn in the design's Design windows.
void RedrawInDesignWindows(V_EditPaneOwner* owner, const V_TypedArray<V_Object3D*>& refs)
{
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    auto* design = window != nullptr ? dynamic_cast<V_DesignDocument*>(window->GetUndoDocument()) : nullptr;
    auto* list = design != nullptr ? NewObject<V_TypedArray<V_GardenFeature*>>() : nullptr;
    if (list == nullptr)
        return;
    if (list->InitItems(0, 4) == 0) {
        for (int32_t i = 0; i < refs.Count(); ++i)
            if (V_GardenFeature* f = RefFeature(refs.Item(i)); f != nullptr && list->AppendItem(f) < 0)
                break;
        design->RedrawFeaturesInViews(list);
    }
    list->Destroy();
}

}  // namespace

V_Point2 V_SurfaceEditPane::ViewToFace(const V_Point2& seen) const
{
    if (surface == nullptr || planView == nullptr)
        return seen;
    return MapOnFace(*surface, 1, planView->MapDepth(seen.x, seen.y));
}

V_Point2 V_SurfaceEditPane::FaceToView(const V_Point2& face) const
{
    if (surface == nullptr || planView == nullptr)
        return face;
    const V_Point2 seen = MapOnFace(*surface, 0, face);
    return planView->MapDepth(seen.x, seen.y);
}

void V_SurfaceEditPane::MapTrackPoints(int32_t mode, V_TypedArray<V_Point2>& points)
{
    if (surface == nullptr)
        return;
    for (int32_t i = 0; i < points.Count(); ++i)
        (void)points.SetItem(i, MapOnFace(*surface, mode, points.Item(i)));
}

int32_t V_SurfaceEditPane::DrawToolFeedback(int32_t mods)
{
    if (dragList == nullptr)
        return 0;
    const plat::Point pressAt = tracking[kPressPoint];
    const plat::Point pointerAt = tracking[kLastDrawnPoint];
    const PlanPoint press{pressAt.x, pressAt.y};
    const PlanPoint pointer{pointerAt.x, pointerAt.y};
    int32_t answer = 0;
    // The line of the rotate tool is drawn once, whatever the number of features.
    if (tool == kSurfToolRotate && DragCount() > 0) {
        PlanPen& pen = DrawingLayerPen();
        pen.MoveTo(press.x, press.y);
        pen.LineTo(pointer.x, pointer.y);
    }
    for (int32_t i = 0; i < DragCount(); ++i) {
        V_GardenFeature* feature = DraggedFeature(i);
        if (feature == nullptr)
            continue;
        switch (tool) {
        case kSurfToolSelect:
            answer = feature->DrawDragOutline(press, pointer, angleShown, mods);
            break;
        case kSurfToolHide:
        case kSurfToolLock:
            answer = feature->DrawDragOutline(press, press, angleShown, mods);
            break;
        case kSurfToolPoints:
            answer = feature->DrawVertexDrag(pointer);
            break;
        case kSurfToolRotate:
            feature->DrawRotatedOutline(press, angleShown);
            answer = 1;
            break;
        case kSurfToolPickColour:
            // Nothing to show; the release picks the colour.
            answer = 1;
            break;
        case kSurfToolResize: {
            const plat::Point m = tracking[kMarkerPoint];
            feature->DrawScaledOutline(PlanPoint{m.x, m.y}, scaleShown[0], scaleShown[1]);
            answer = 1;
            break;
        }
        default:
            answer = 0;
            break;
        }
    }
    return answer;
}

V_Vector3 V_SurfaceEditPane::GetMouseWorldPoint()
{
    if (planView == nullptr || DragCount() == 0)
        return V_Vector3{};
    bool any = false;
    V_Point2 low{};
    V_Point2 high{};
    for (int32_t i = 0; i < DragCount(); ++i) {
        V_GardenFeature* feature = DraggedFeature(i);
        if (feature == nullptr)
            continue;
        V_Point2 a{};
        V_Point2 b{};
        feature->GetPlanBounds(a, b);
        if (a.x > b.x || a.y > b.y)
            continue;
        if (!any) {
            low = a;
            high = b;
            any = true;
        } else {
            low = V_Point2{std::min(low.x, a.x), std::min(low.y, a.y)};
            high = V_Point2{std::max(high.x, b.x), std::max(high.y, b.y)};
        }
    }
    if (!any)
        return V_Vector3{};
    // Half the width added to the lower edge: no sum of two large coordinates to wrap.
    const Fixed mx = static_cast<Fixed>(low.x + (static_cast<int64_t>(high.x) - low.x) / 2);
    const Fixed my = static_cast<Fixed>(low.y + (static_cast<int64_t>(high.y) - low.y) / 2);
    const V_Point2 seen = planView->MapDepth(mx, my);
    return V_Vector3{seen.x, seen.y, 0};
}

void V_SurfaceEditPane::CommitDrag(int32_t mods)
{
    if (dragList == nullptr || dragList->Count() == 0)
        return;
    V_GardenFeature* first = DraggedFeature(0);
    if (first == nullptr || surface == nullptr || planView == nullptr) {
        (void)dragList->SetCount(0);
        return;
    }
    const bool ctrl = (mods & kMouseCtrl) != 0;
    const bool shift = (mods & kMouseShift) != 0;
    const bool moved = (dragFlags & 2) != 0 && dragState > kDragPressed;
    const int32_t kind = first->GetOutlineHitKind();
    const int32_t index = first->GetOutlineVertex();
    const int32_t style = first->GetSubtype();

    // The track's points in the face's own coordinates.
    const auto onFace = [this](const V_Point2& seen) { return ViewToFace(seen); };
    const int32_t tracked = trackWorld != nullptr ? trackWorld->Count() : 0;
    const auto trackAt = [&](int32_t i) {
        return i < tracked ? trackWorld->Item(i) : ScreenToWorld(tracking[i == 0 ? kPressPoint : kLastDrawnPoint], 1);
    };
    const V_Point2 u = onFace(trackAt(0));
    const V_Point2 v = onFace(trackAt(1));

    if (tool == kSurfToolPickColour) {
        // The picked feature's colour and texture become the window's; nothing is recorded.
        if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr) {
            V_Texture* texture = first->GetTexture();
            window->SetCurrentColor(first->GetColor(), texture);
        }
        for (int32_t i = 0; i < DragCount(); ++i)
            if (V_GardenFeature* f = DraggedFeature(i); f != nullptr)
                f->SetOutlineHitKind(kOutlineHitInside);
        (void)dragList->SetCount(0);
        return;
    }

    // What the step holds, by tool.
    int32_t code = 0;
    bool freeFirst = false;
    bool leaveSelection = false;
    const char* name = "Reshape";
    Fixed factors[2] = {gFixedOne, gFixedOne};
    V_Point2 centre{};
    switch (tool) {
    case kSurfToolSelect:
        if (!moved)
            break;
        code = kind == kOutlineHitVertex ? kActionDragPoint
               : kind == kOutlineHitEdge ? kActionDragEdge
               : kind == kOutlineHitInside ? kActionMoveFeature
                                           : 0;
        freeFirst = code != 0 && ctrl && kind != kOutlineHitInside;
        if (code == kActionMoveFeature)
            name = "Move";
        break;
    case kSurfToolPoints:
        code = kind == kOutlineHitVertex ? kActionDeletePoint : kind == kOutlineHitEdge ? kActionInsertPoint : 0;
        freeFirst = code != 0 && (style == kOutlineAxisAligned || (style == kOutlineCircular && !ctrl));
        break;
    case kSurfToolRotate:
        if (moved) {
            code = kActionRotateFeature;
            name = "Rotate";
        }
        break;
    case kSurfToolResize: {
        if (!moved)
            break;
        // The reference point leads the track when the drag placed it; a marker put down
        // beforehand is only in pixels.
        V_Point2 n{};
        V_Point2 a = u;
        V_Point2 b = v;
        if (tracked >= 3) {
            n = onFace(trackWorld->Item(0));
            a = onFace(trackWorld->Item(1));
            b = onFace(trackWorld->Item(2));
        } else {
            n = onFace(ScreenToWorld(tracking[kMarkerPoint], 1));
        }
        factors[0] = Ratio(FixedSub(b.x, n.x), FixedSub(a.x, n.x));
        factors[1] = Ratio(FixedSub(b.y, n.y), FixedSub(a.y, n.y));
        if (shift)
            factors[0] = factors[1] = std::max(factors[0], factors[1]);
        centre = n;
        code = kActionScaleFeature;
        name = "Resize";
        break;
    }
    case kSurfToolLock:
        code = ctrl ? kActionToggleLock : kActionLock;
        leaveSelection = true;
        name = ctrl ? "Unlock" : "Lock";
        break;
    case kSurfToolHide:
        code = ctrl ? kActionMark : kActionHide;
        leaveSelection = true;
        name = ctrl ? "Mark" : "Hide";
        break;
    default:
        break;
    }

    if (code == 0) {
        for (int32_t i = 0; i < DragCount(); ++i)
            if (V_GardenFeature* f = DraggedFeature(i); f != nullptr)
                f->SetOutlineHitKind(kOutlineHitInside);
        (void)dragList->SetCount(0);
        return;
    }

    auto* window = dynamic_cast<V_EditWindow*>(owner);
    V_UndoGroup* group = BeginUndo(kUndoSurfaces, window != nullptr ? window->GetUndoDocument() : nullptr);
    if (group == nullptr) {
        (void)dragList->SetCount(0);
        return;
    }
    group->SetName(name);
    bool made = true;
    if (freeFirst) {
        auto* free = dynamic_cast<V_FeatureOutlineStyleAction*>(group->AddAction(kActionOutlineStyle));
        made = free != nullptr;
        if (free != nullptr)
            free->SetValue(kOutlineFree);
    }
    V_Action* action = made ? group->AddAction(code) : nullptr;
    if (auto* rotate = dynamic_cast<V_FeatureRotateAction*>(action); rotate != nullptr) {
        // The readouts are pixel-space degrees; the inside view turns the other way.
        rotate->SetParams(planView->MapDepthValue(DegreesToRadians(angleExtra)),
                          planView->MapDepthValue(DegreesToRadians(angle)));
        rotate->SetPoints(u, v);
    } else if (auto* scale = dynamic_cast<V_FeatureScaleAction*>(action); scale != nullptr) {
        scale->SetParams(factors[0], factors[1], centre);
    } else if (auto* outline = dynamic_cast<V_FeatureOutlineAction*>(action); outline != nullptr) {
        outline->SetPoints(u, v);
        outline->SetExtra(index);
    }
    if (action == nullptr) {
        (void)dragList->SetCount(0);
        return;
    }
    for (int32_t i = 0; i < DragCount(); ++i) {
        V_GardenFeature* f = DraggedFeature(i);
        if (f == nullptr)
            continue;
        if (leaveSelection)
            (void)Deselect(f);
        if (group->AddTarget(surface, f) == nullptr)
            break;
        f->SetOutlineHitKind(kOutlineHitInside);
        f->UpdateOutline(1);
    }
    // A failed apply has taken itself back and destroyed the group.
    const int32_t applied = group->Apply();
    if (applied == 0 && !leaveSelection)
        RedrawInDesignWindows(owner, *dragList);
    (void)dragList->SetCount(0);
    if (leaveSelection) {
        Redraw();
        Raise(kNotifyViewOnly, kCodeSurfaceFeatures);
        return;
    }
    surface->UpdateOutline(1);
    Redraw();
    TellDocumentObjectChanged();
    Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
}
