// The Design pane: outlines, click selection, the move drag and its undo, and the calls its
// window makes.
#include "editors/design_pane.h"

#include <algorithm>

#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/v_window.h"
#include "scene/garden_object.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
#include "views/plan_drawing.h"

namespace {

// The move code of the design's transform actions (document/edit_actions.h).
constexpr int32_t kActionMove = 1;

template <class Visit>
void ForEachGarden(V_Object3D* object, const Visit& visit)
{
    auto* garden = dynamic_cast<V_GardenObject*>(object);
    if (garden == nullptr)
        return;
    visit(*garden);
    for (int32_t i = 0; i < garden->ChildCount(); ++i)
        ForEachGarden(garden->Child(i), visit);
}

// The ancestor of `object` that hangs directly under `root` (the object itself when it
// does); null when the object is not in root's tree or is the root.
V_Object3D* TopLevelUnder(V_Object3D* root, V_Object3D* object)
{
    while (object != nullptr && object->parent != root)
        object = object->parent;
    return object;
}

bool Pickable(const V_Object3D* object)
{
    const auto* garden = dynamic_cast<const V_GardenObject*>(object);
    return garden != nullptr && (garden->GetLockFlags() & (kLockLocked | kLockHidden)) == 0;
}

}  // namespace

void V_DesignPane::Init(int32_t flags)
{
    V_EditPane::Init(flags);
    if (planView != nullptr) {
        planView->SetIndex(0);
        planView->SetViewKind(kViewTop);
    }
    selection = NewObject<V_TypedArray<V_Object3D*>>();
    if (selection != nullptr && selection->InitItems(0, 4) != 0) {
        selection->Destroy();
        selection = nullptr;
    }
    world = nullptr;
    document = nullptr;
}

void V_DesignPane::Destroy()
{
    if (world != nullptr && planView != nullptr)
        world->RemovePlanView(planView);
    world = nullptr;
    if (selection != nullptr)
        selection->Destroy();
    selection = nullptr;
    V_EditPane::Destroy();
}

void V_DesignPane::SetWorld(V_GardenObject* root, V_Controller* newDocument)
{
    if (world != root) {
        ClearSelection();
        if (dragList != nullptr)
            (void)dragList->SetCount(0);
        if (world != nullptr && planView != nullptr)
            world->RemovePlanView(planView);
        world = root;
    }
    document = newDocument;
}

void V_DesignPane::SetView(int16_t viewKind, int32_t viewIndex)
{
    if (planView == nullptr)
        return;
    // Outlines live in the slot of the view's index and are built for its kind: both
    // changes start them afresh.
    if (world != nullptr)
        world->RemovePlanView(planView);
    planView->SetIndex(viewIndex);
    planView->SetViewKind(viewKind);
}

void V_DesignPane::ClearSelection()
{
    if (selection != nullptr)
        (void)selection->SetCount(0);
}

int32_t V_DesignPane::HasSingleSelection()
{
    return selection != nullptr && selection->Count() == 1 ? 1 : 0;
}

void V_DesignPane::Raise(int32_t type, int32_t code)
{
    if (owner != nullptr)
        owner->RaiseNotification(type, code);
}

// ---- The view record ---------------------------------------------------------------------------

void V_DesignPane::FrameView()
{
    if (planView == nullptr)
        return;
    // The pane maps world (h, v) to pixels as the record does: h × zoom - origin.x and
    // -v × zoom - origin.y, so the record takes the pane's zoom and origin as they are.
    const V_Point2 topLeft = ScreenToWorld(plat::Point{localBounds.left, localBounds.top}, 1);
    const V_Point2 bottomRight = ScreenToWorld(plat::Point{localBounds.right, localBounds.bottom}, 1);
    const PlanRect pixels{localBounds.left, localBounds.top, localBounds.right, localBounds.bottom};
    // Whole units around the visible area, rounded outwards so nothing at an edge is culled.
    const PlanRect seen{FixedFloor(topLeft.x), FixedFloor(topLeft.y) + 1, FixedFloor(bottomRight.x) + 1,
                        FixedFloor(bottomRight.y)};
    planView->SetFrame(pixels, seen, origin.x, origin.y, zoom, static_cast<int16_t>(depth));
}

void V_DesignPane::InvalidateGeometry()
{
    if (world == nullptr || planView == nullptr)
        return;
    const int32_t index = planView->GetIndex();
    ForEachGarden(world, [index](V_GardenObject& o) {
        if (V_PlanOutline* outline = o.GetPlanOutline(index); outline != nullptr)
            outline->SetUpdateState(1);
    });
}

void V_DesignPane::ProjectOutlines()
{
    if (world == nullptr || planView == nullptr)
        return;
    FrameView();
    world->AddPlanView(planView);
    V_PlanView* view = planView;
    ForEachGarden(world, [view](V_GardenObject& o) {
        V_PlanOutline* outline = o.GetPlanOutline(view->GetIndex());
        if (outline == nullptr || outline->updateState == 0)
            return;
        PlanDrawInfo info;
        o.FillPlanDrawInfo(view, info);
        outline->Project(info);
    });
}

// ---- Drawing -----------------------------------------------------------------------------------

void V_DesignPane::DrawGuideLines(int32_t code)
{
    V_EditPane::DrawGuideLines(code);
    // 11 asks for the background alone.
    if (code == kPlanUpdateBackground || world == nullptr || planView == nullptr)
        return;
    if (code == kUpdatePrinter) {
        // The edit pane has framed the view record for the page (its zoom fits what the
        // pane shows to the page's size): the outlines are projected at that frame, drawn,
        // and projected again at the screen's before their next use there.
        InvalidateGeometry();
        world->AddPlanView(planView);
        SetForeColor(RGB48{});
        DrawPlanObjectOutlines(*world, *planView);
        SetPenMode(kPenModeNormal);
        SelectPattern(kPatternSolid);
        InvalidateGeometry();
        return;
    }
    FrameView();
    world->AddPlanView(planView);
    SetForeColor(RGB48{});
    DrawPlanObjectOutlines(*world, *planView);
    if (selection != nullptr)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* o = dynamic_cast<V_GardenObject*>(selection->Item(i)); o != nullptr)
                DrawPlanObjectFilled(*o, *planView);
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
}

// ---- Selection and the move drag ---------------------------------------------------------------

int32_t V_DesignPane::PressHook(int32_t x, int32_t y, int32_t modifiers)
{
    (void)V_EditPane::PressHook(x, y, modifiers);
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    V_Object3D* picked = nullptr;
    if (world != nullptr && planView != nullptr) {
        ProjectOutlines();
        const PlanPoint at{x + origin.x, y + origin.y};
        V_Object3D* hit = world->HitTestTree(at, *planView, nullptr, 7);
        picked = TopLevelUnder(world, hit);
        if (picked != nullptr && !Pickable(picked))
            picked = nullptr;
    }
    const bool changed = selection != nullptr &&
                         (picked == nullptr ? selection->Count() != 0
                                            : selection->Count() != 1 || selection->Item(0) != picked);
    if (selection != nullptr) {
        (void)selection->SetCount(0);
        if (picked != nullptr)
            (void)selection->AppendItem(picked);
    }
    if (picked != nullptr && dragList != nullptr)
        (void)dragList->AppendItem(picked);
    if (changed) {
        Draw(kPlanUpdateRedraw);
        Raise(kNotifyViewOnly, kCodeToolChanged);
    }
    return 0;
}

int32_t V_DesignPane::DrawDragOutline(int32_t)
{
    if (dragList == nullptr || planView == nullptr)
        return 1;
    const plat::Point from = tracking[kPressPoint];
    const plat::Point to = tracking[kLastDrawnPoint];
    for (int32_t i = 0; i < dragList->Count(); ++i)
        if (auto* o = dynamic_cast<V_GardenObject*>(dragList->Item(i)); o != nullptr)
            (void)DrawOutlineMovedTree(*o, from.x, from.y, to.x, to.y, 0, 0, *planView);
    return 1;
}

void V_DesignPane::CommitDrag(int32_t)
{
    if (dragList == nullptr || dragList->Count() == 0 || planView == nullptr)
        return;
    const V_Point2 a = ScreenToWorld(tracking[kPressPoint], 1);
    const V_Point2 b = ScreenToWorld(tracking[kLastDrawnPoint], 1);
    const V_Vector3 inView{FixedSub(b.x, a.x), FixedSub(b.y, a.y), 0};
    if (inView.x == 0 && inView.y == 0)
        return;
    // The view's axes are a signed permutation of the world's, so the offset maps as a
    // point of the view's plane through its origin.
    const V_Vector3 offset = planView->MapPoint(kMapViewToWorld, inView);
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName("Move");
    auto* move = dynamic_cast<V_TransformAction*>(group->AddAction(kActionMove));
    if (move == nullptr)
        return;
    move->SetValues(V_Vector3{}, offset);
    for (int32_t i = 0; i < dragList->Count(); ++i)
        if (group->AddTarget(dragList->Item(i), nullptr) == nullptr)
            return;
    // A failed apply has taken itself back and emptied the holder; the picture is redrawn
    // either way, since the outline was erased.
    (void)group->Apply();
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

int32_t V_DesignPane::ClipCommand(int32_t code, int32_t)
{
    if (code != FourCC("UNDO"))
        return 0;
    V_UndoGroup* group = CurrentUndo();
    if (group == nullptr || group->Count() == 0)
        return -1;
    group->Reverse();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    const int32_t result = group->Apply();
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
    return result < 0 ? result : 0;
}

// ---- Commands ------------------------------------------------------------------------------------

int32_t V_DesignPane::DoCommand(int32_t code, int32_t modifiers)
{
    const struct {
        uint32_t code;
        int16_t kind;
    } kViews[] = {{FourCC("VTOP"), kViewTop}, {FourCC("VBOT"), kViewBottom}, {FourCC("VFRN"), kViewFront},
                  {FourCC("VBAK"), kViewBack}, {FourCC("VRIT"), kViewRight}, {FourCC("VLFT"), kViewLeft}};
    int32_t kind = 0;
    for (const auto& v : kViews)
        if (static_cast<uint32_t>(code) == v.code)
            kind = v.kind;
    if (static_cast<uint32_t>(code) == FourCC("VOPP") && planView != nullptr) {
        // 1 and 2, 3 and 4, 5 and 6 face each other.
        const int32_t now = planView->GetViewKind();
        if (now >= kViewTop && now <= kViewLeft)
            kind = now % 2 == 1 ? now + 1 : now - 1;
    }
    if (kind == 0)
        return V_EditPane::DoCommand(code, modifiers);
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    if (dragState != kDragIdle || window == nullptr)
        return 0;
    window->SetViewKind(kind);
    return 1;
}

// ---- What the window asks of it ------------------------------------------------------------------

V_Vector3 V_DesignPane::GetMouseWorldPoint()
{
    const V_Point2 anchor = GetZoomAnchor();
    V_Vector3 centre{anchor.x, anchor.y, 0};
    if (dragList == nullptr || planView == nullptr)
        return centre;
    V_Vector3 low{gFixedMaxCoord, gFixedMaxCoord, gFixedMaxCoord};
    V_Vector3 high{gFixedMinCoord, gFixedMinCoord, gFixedMinCoord};
    bool any = false;
    for (int32_t i = 0; i < dragList->Count(); ++i) {
        const auto* o = dynamic_cast<const V_GardenObject*>(dragList->Item(i));
        if (o == nullptr)
            continue;
        V_Vector3 a{}, b{};
        o->GetBounds(a, b);
        if (a.x > b.x || a.y > b.y || a.z > b.z)
            continue;  // no vertices
        low = V_Vector3{std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
        high = V_Vector3{std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
        any = true;
    }
    if (!any)
        return centre;
    // Halves first: the sum of two far corners would not fit 16.16.
    const V_Vector3 world{low.x / 2 + high.x / 2, low.y / 2 + high.y / 2, low.z / 2 + high.z / 2};
    return planView->MapPoint(kMapWorldToView, world);
}

void V_DesignPane::CentreView(V_Point2 w)
{
    const plat::Point middle{(localBounds.left + localBounds.right) / 2, (localBounds.top + localBounds.bottom) / 2};
    const V_Point2 now = ScreenToWorld(middle, 1);
    const V_Point2 topLeft{FixedAdd(scroll.x, FixedSub(w.x, now.x)), FixedAdd(scroll.y, FixedSub(w.y, now.y))};
    // Through the scroll bars, so that the rulers follow.
    const plat::Point s = WorldToScroll(topLeft);
    ScrollTo(s.x, -s.y, kUpdateScrolled);
    // A zoom keeps the anchor under its pixel: both are the middle now.
    SetZoomAnchor(w);
    tracking[kPlanAnchorPoint] = middle;
    InvalidateGeometry();
}

void V_DesignPane::SetReferencePoint(const V_Vector3& point)
{
    referencePoint = point;
    CentreView(V_Point2{point.x, point.y});
}

void V_DesignPane::Refresh()
{
    if (IsPlaced() != 0)
        Draw(kPlanUpdateRedraw);
}

void V_DesignPane::DrawObject(V_Object3D*) { Refresh(); }

void V_DesignPane::RedrawObjects(void*)
{
    InvalidateGeometry();
    Refresh();
}

void V_DesignPane::FillSelection(V_Object3D*, int32_t) { Refresh(); }

void V_DesignPane::RedrawObserver() { Refresh(); }

void V_DesignPane::RecomputeContent()
{
    InvalidateGeometry();
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
}

void V_DesignPane::Select(V_Object3D* object, int32_t)
{
    if (selection == nullptr)
        return;
    (void)selection->SetCount(0);
    if (object != nullptr && world != nullptr && TopLevelUnder(world, object) != nullptr)
        (void)selection->AppendItem(object);
    Refresh();
}

void V_DesignPane::CenterOnObject(V_Object3D* object)
{
    if (object == nullptr || planView == nullptr || dragList == nullptr)
        return;
    // The drag list lends its centre arithmetic; it is empty between drags.
    const int32_t kept = dragList->Count();
    if (kept != 0 || dragList->AppendItem(object) < 0)
        return;
    const V_Vector3 middle = GetMouseWorldPoint();
    (void)dragList->SetCount(0);
    CentreView(V_Point2{middle.x, middle.y});
    Refresh();
}

int32_t V_DesignPane::SetShapeStyle(int32_t, int32_t) { return 0; }

int32_t V_DesignPane::ApplyRulerRange(int32_t) { return 0; }
