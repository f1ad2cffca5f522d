// The Design pane's tools: click selection, the drags of the selecting and shaping tools and
// their undo, hover during a drag, picking a colour and connecting faces.
#include "editors/design_pane.h"
#include "editors/design_pane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/notifications.h"
#include "document/undo.h"
#include "document/doc_window.h"
#include "document/preferences.h"
#include "editors/design_document.h"
#include "editors/design_pane_helpers.h"
#include "editors/editors_hooks.h"
#include "framework/drawing_layer.h"
#include "framework/alert.h"
#include "framework/fourcc.h"
#include "framework/v_window.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/plan_outline.h"
#include "scene/plan_view.h"
#include "scene/surface.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "plat/window.h"
#include "views/plan_drawing.h"

using namespace design_pane_parts;

// ---- Selection and the tools' drags -------------------------------------------------------------

int32_t V_DesignPane::ToolRoute(int32_t t) const
{
    switch (t) {
    case kToolHide:
        return kRoutePress | kRouteTrack | kRouteRubberBand;
    case kToolPoints:
    case kToolConnect:
    case kToolPickColour:
    case kToolAxis:
        return kRoutePress | kRouteTrack;
    case kToolLighting:
    case kToolTumble:
        return kRouteSurfaceRelease;
    default:
        return V_EditPane::ToolRoute(t);
    }
}

void V_DesignPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    if ((flags & kMouseRight) == 0) {
        V_EditPane::MouseDown(x, y, flags);
        if (tool == kToolConnect && dragList != nullptr && dragList->Count() > 0 && planView != nullptr)
            TrackConnect(tracking[kPressPoint]);
        return;
    }
    // A right click selects as a click of the tool would, then shows what it selected; it
    // hides, locks or picks nothing.
    const int32_t click = flags & ~kMouseRight;
    V_EditPane::MouseDown(x, y, click);
    rightClick = true;
    MouseUp(x, y, click);
    rightClick = false;
    ShowProperties();
}

void V_DesignPane::ShowProperties()
{
    if (HasSingleSelection() == 0 || gOpenObjectPropertiesHook == nullptr)
        return;
    gOpenObjectPropertiesHook(dynamic_cast<V_Object*>(owner), selection->Item(0));
}

V_Object3D* V_DesignPane::RoomOf(V_Object3D* object) const
{
    V_Object3D* room = object != nullptr ? object->FindOwner() : nullptr;
    return room != nullptr ? room : world;
}

int32_t V_DesignPane::SelectObject(V_Object3D* object, int32_t exclusive)
{
    // A selection of the user's own ends the run of Duplicates repeating one step.
    if (auto* design = dynamic_cast<V_DesignDocument*>(document); design != nullptr)
        design->SetLastDuplicate(nullptr);
    if (selection == nullptr)
        return 0;
    bool changed = false;
    bool add = object != nullptr;
    if (exclusive != 0) {
        for (int32_t i = 0; i < selection->Count(); ++i)
            SetPart(selection->Item(i), kPartNone);
        changed = selection->Count() != 0;
        (void)selection->SetCount(0);
    } else if (object != nullptr && selection->Count() > 0) {
        int32_t at = -1;
        for (int32_t i = 0; i < selection->Count() && at < 0; ++i)
            if (selection->Item(i) == object)
                at = i;
        if (at >= 0) {
            SetPart(object, kPartNone);
            (void)selection->Remove(at);
            changed = true;
            add = false;
        } else {
            V_Object3D* room = RoomOf(object);
            V_Object3D* firstRoom = RoomOf(selection->Item(0));
            if (room != firstRoom && room != traceRoot && firstRoom != traceRoot) {
                SetPart(object, kPartNone);
                plat::MessageBeep(0);
                DocumentAlert("Can not select objects in separate rooms.");
                return 1;
            }
        }
    }
    if (add && object != world && object != traceRoot) {
        if (selection->AppendItem(object) >= 0) {
            SetPart(object, kPartBody);
            changed = true;
        }
    }
    if (changed) {
        Refresh();
        Raise(kNotifyViewOnly, kCodeToolChanged);
    }
    return 0;
}

void V_DesignPane::SelectAll(int32_t select)
{
    Select(nullptr, 1);
    if (select != 1 || selection == nullptr)
        return;
    bool any = false;
    for (V_GardenObject* root : {world, traceRoot}) {
        if (root == nullptr)
            continue;
        for (int32_t i = 0; i < root->ChildCount(); ++i) {
            V_Object3D* child = root->Child(i);
            if (!Pickable(child) || selection->AppendItem(child) < 0)
                continue;
            SetPart(child, kPartBody);
            any = true;
        }
    }
    if (any) {
        Refresh();
        Raise(kNotifyViewOnly, kCodeToolChanged);
    }
}

int32_t V_DesignPane::PressHook(int32_t x, int32_t y, int32_t mods)
{
    (void)V_EditPane::PressHook(x, y, mods);
    refusedTool = 0;
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    // Rooms are noted afresh for every press: the last one's may have left the world.
    pressRoom = nullptr;
    roomFace = -1;
    if (world == nullptr || planView == nullptr || selection == nullptr || dragList == nullptr)
        return 0;
    // The observer glyph lies over everything.
    if (const int32_t observed = PressObserver(x, y, mods); observed != 0)
        return observed;
    ProjectOutlines();
    const PlanPoint at{x + origin.x, y + origin.y};
    const bool shift = (mods & kMouseShift) != 0;
    V_GardenObject* hit = nullptr;
    int32_t part = 0;
    bool selectedHit = false;
    for (int32_t i = 0; i < selection->Count() && hit == nullptr; ++i) {
        auto* o = dynamic_cast<V_GardenObject*>(selection->Item(i));
        V_Point2 snapped{};
        if (o != nullptr && (part = o->HitTestParts(at, snapped, *planView)) != 0)
            hit = o;
    }
    if (hit != nullptr) {
        selectedHit = true;
        if (shift) {
            // Shift on a selected object takes it out, and the press holds nothing.
            SetPart(hit, kPartBody);
            Select(hit, 0);
            return 0;
        }
    } else {
        const int32_t mode = tool == kToolLock && (mods & kMouseCtrl) != 0 ? 1 : 4;
        V_Object3D* found = world->HitTestTree(at, *planView, nullptr, mode);
        if (found == world && traceRoot != nullptr)
            found = traceRoot->HitTestTree(at, *planView, nullptr, mode);
        if (found == world || found == traceRoot)
            found = nullptr;
        if (SelectObject(found, shift ? 0 : 1) != 0)
            return kPressRefused;
        hit = dynamic_cast<V_GardenObject*>(found);
        part = hit != nullptr ? hit->GetHitPart() : 0;
    }
    if (hit == nullptr || part == 0)
        return 0;
    currentRoom = RoomOf(hit);
    pressRoom = currentRoom;
    roomFace = -1;
    switch (tool) {
    case kToolSelect:
        break;
    case kToolHide:
    case kToolPickColour:
    case kToolLock:
    case kToolScale:
        part = kPartBody;
        break;
    case kToolSurfaceEdit:
    case kToolLighting:
    case kToolTumble:
        part = selectedHit ? kPartBody : kPartNone;
        break;
    case kToolRotate:
        part = kPartBody;
        break;
    case kToolPoints:
        // Points are inserted on edges and deleted at vertices, and only where this view
        // shows the outline itself.
        if (hit->GetOutlineMode(*planView) != 1 || (part != kPartVertex && part != kPartEdge))
            part = kPartNone;
        break;
    case kToolAxis:
        if (part != kPartEdge && !((part == kPartVertex || part == kPartBody) && hit->GetOutlineMode(*planView) == 1))
            part = kPartNone;
        break;
    case kToolConnect:
        // An edge of a known face; the search for the face to meet starts in the world.
        if ((part == kPartEdge || part == kPartHandle) && hit->GetHitSide(*planView) != -1) {
            part = kPartBody;
            currentRoom = world;
        } else {
            part = kPartNone;
        }
        break;
    default:
        part = kPartNone;
        break;
    }
    if (part == 0)
        return 0;
    if (tool == kToolSelect && (part == kPartHandle || part == kPartBody)) {
        for (int32_t i = 0; i < selection->Count(); ++i)
            (void)dragList->AppendItem(selection->Item(i));
    } else {
        (void)dragList->AppendItem(hit);
    }
    return part;
}

int32_t V_DesignPane::DrawDragOutline(int32_t)
{
    if (dragList == nullptr || planView == nullptr)
        return 0;
    const plat::Point from = tracking[kPressPoint];
    plat::Point to = tracking[kLastDrawnPoint];
    if (tool == kToolScale) {
        // Scaled about the anchor by the factors shown (outline points are in the view's
        // pixel space, the pane's plus its origin).
        const plat::Point anchor = tracking[kMarkerPoint];
        for (int32_t i = 0; i < dragList->Count(); ++i)
            if (auto* o = dynamic_cast<V_GardenObject*>(dragList->Item(i)); o != nullptr)
                DrawOutlineScaled(*o, anchor.x + origin.x, anchor.y + origin.y, scaleShown[0], scaleShown[1], 0,
                                  *planView);
        return dragList->Count() > 0 ? 1 : 0;
    }
    if (observerDrag != 0 && observer != nullptr) {
        observer->DrawMarker(*planView, to.x, to.y,
                             observerDrag == kToolTurnObserver ? kObserverMarkerLine : kObserverMarkerOctagon);
        return 1;
    }
    // The colour is picked where the press was: nothing to show, something to commit.
    if (tool == kToolPickColour)
        return dragList->Count() > 0 ? 1 : 0;
    if (tool == kToolHide || tool == kToolLock)
        to = from;
    else if (tool != kToolSelect && tool != kToolAxis && tool != kToolPoints && tool != kToolRotate &&
             tool != kToolConnect)
        return 0;
    int32_t answer = 0;
    for (int32_t i = 0; i < dragList->Count(); ++i)
        if (auto* o = dynamic_cast<V_GardenObject*>(dragList->Item(i)); o != nullptr)
            answer = DrawOutlineMovedTree(*o, from.x, from.y, to.x, to.y, 0, 0, *planView);
    // A drawing that found nothing to show still lets the hide and lock tools act.
    return tool == kToolHide || tool == kToolLock ? 1 : std::max(answer, dragList->Count() > 0 ? 1 : 0);
}

void V_DesignPane::CommitFlags(int32_t mods)
{
    const bool ctrl = (mods & kMouseCtrl) != 0;
    const bool hide = tool == kToolHide;
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName(hide ? (ctrl ? "Show" : "Hide") : (ctrl ? "Unlock" : "Lock"));
    if (group->AddAction(hide ? (ctrl ? kActionShow : kActionHide) : (ctrl ? kActionUnlock : kActionLock)) == nullptr)
        return;
    for (int32_t i = 0; i < dragList->Count(); ++i)
        if (group->AddTarget(dragList->Item(i), nullptr) == nullptr)
            return;
    (void)group->Apply();
    if (!ctrl) {
        // Hidden and locked objects cannot stay selected.
        for (int32_t i = 0; i < dragList->Count(); ++i) {
            V_Object3D* o = dragList->Item(i);
            for (int32_t k = selection->Count() - 1; k >= 0; --k)
                if (selection->Item(k) == o)
                    (void)selection->Remove(k);
            SetPart(o, kPartNone);
        }
    }
    (void)dragList->SetCount(0);
    // The lock byte is saved with the design, though the plans alone need to hear of it:
    // the design is marked changed so that closing it asks to save.
    if (document != nullptr)
        document->SetModified(1);
    Draw(kPlanUpdateRedraw);
    Raise(ctrl ? kNotifyModelEdit : kNotifyViewOnly, kCodeWorldObjects);
}

void V_DesignPane::CommitDrag(int32_t mods)
{
    if (observerDrag != 0 && observer != nullptr && planView != nullptr) {
        CommitObserver(mods);
        return;
    }
    if (dragList == nullptr || dragList->Count() == 0 || planView == nullptr || selection == nullptr)
        return;
    if (tool == kToolPickColour) {
        CommitPickColour(mods);
        return;
    }
    if (tool == kToolConnect) {
        CommitConnect(mods);
        return;
    }
    if (tool == kToolHide || tool == kToolLock) {
        CommitFlags(mods);
        return;
    }
    if (tool == kToolScale) {
        CommitResize(mods);
        return;
    }
    if (tool == kToolPoints || tool == kToolAxis || tool == kToolRotate) {
        CommitReshape(mods);
        return;
    }
    if (tool != kToolSelect)
        return;
    auto* first = dynamic_cast<V_GardenObject*>(dragList->Item(0));
    if (first == nullptr)
        return;
    if (first->GetHitPart() != kPartBody && first->GetHitPart() != kPartHandle) {
        CommitReshape(mods);
        return;
    }
    const V_Point2 a = ScreenToWorld(tracking[kPressPoint], 1);
    const V_Point2 b = ScreenToWorld(tracking[kLastDrawnPoint], 1);
    const V_Vector3 inView{FixedSub(b.x, a.x), FixedSub(b.y, a.y), 0};
    if (inView.x == 0 && inView.y == 0)
        return;
    // The view's axes are a signed permutation of the world's, so the offset maps as a
    // point of the view's plane through its origin.
    const V_Vector3 offset = planView->MapPoint(kMapViewToWorld, inView);
    // The shape under the release point, the dragged objects left out, becomes the owner
    // when it is not the room they were pressed in.
    ProjectOutlines();
    const plat::Point release = tracking[kLastDrawnPoint];
    V_Object3D* under = PickPlanObject(world, first, *planView, PlanPoint{release.x + origin.x, release.y + origin.y},
                                       dragList);
    if (under == nullptr)
        under = world;
    // The hover has followed the pointer; what counts is the room the object leaves.
    const bool newOwner = under != RoomOf(first);
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName("Move");
    if (newOwner && group->AddAction(kActionNewOwner) == nullptr)
        return;
    auto* move = dynamic_cast<V_TransformAction*>(group->AddAction(kActionMove));
    if (move == nullptr)
        return;
    move->SetValues(V_Vector3{}, offset);
    for (int32_t i = 0; i < dragList->Count(); ++i) {
        V_Object3D* o = dragList->Item(i);
        // Trace objects stay in the trace layers whatever they are dropped on.
        V_Object3D* owner2 = newOwner && (traceRoot == nullptr || o->parent != traceRoot) ? under : nullptr;
        if (group->AddTarget(o, owner2) == nullptr)
            return;
        SetPart(o, kPartBody);
    }
    // A failed apply has taken itself back and emptied the holder; the picture is redrawn
    // either way, since the outline was erased.
    (void)group->Apply();
    (void)dragList->SetCount(0);
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

void V_DesignPane::CommitReshape(int32_t mods)
{
    auto* first = dynamic_cast<V_GardenObject*>(dragList->Item(0));
    if (first == nullptr)
        return;
    const plat::Point press = tracking[kPressPoint];
    const plat::Point last = tracking[kLastDrawnPoint];
    // A turn is measured by its angle (16.16 degrees), which the tracker snaps.
    const bool moved = tool == kToolRotate ? angle != 0 : press.x != last.x || press.y != last.y;
    // Inserting and deleting points is a click; everything else needs a drag.
    if (tool != kToolPoints && !moved)
        return;
    const bool ctrl = (mods & kMouseCtrl) != 0;
    const int32_t part = first->GetHitPart();
    const bool alongDepth = first->GetAxis() == planView->GetDepthAxis();
    const V_Point2 a = ScreenToWorld(press, 1);
    const V_Point2 b = ScreenToWorld(last, 1);
    V_Vector3 from = planView->MapPlanePoint(kMapViewToWorld, a.x, a.y);
    V_Vector3 to = planView->MapPlanePoint(kMapViewToWorld, b.x, b.y);
    bool freeOutline = false;  // the outline becomes free (style 1) first
    bool endShift = false;     // the points keep only their component along the object's axis
    int32_t code = 0;
    switch (tool) {
    case kToolSelect:
        if (part == kPartVertex || part == kPartOrigin || (part == kPartEdge && alongDepth)) {
            freeOutline = ctrl;
            code = part == kPartVertex ? kActionDragPoint : part == kPartOrigin ? kActionMoveOrigin : kActionDragHandle;
        } else if (part == kPartEdge) {
            endShift = true;
        } else {
            return;
        }
        break;
    case kToolAxis:
        if (part == kPartEdge || ((part == kPartVertex || part == kPartHandle || part == kPartBody) && alongDepth))
            endShift = true;
        else
            return;
        break;
    case kToolPoints: {
        if (part != kPartVertex && part != kPartEdge)
            return;
        const int32_t style = first->GetOutlineStyle();
        freeOutline = style == 2 || (style == 3 && !ctrl);
        code = part == kPartVertex ? kActionDeletePoint : kActionInsertPoint;
        break;
    }
    case kToolRotate:
        code = kActionRotate;
        break;
    default:
        return;
    }
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName(tool == kToolRotate ? "Rotate" : "Reshape");
    if (endShift) {
        // Which end moves follows the side the view looks at; a side view of a shape seen
        // along neither end has no end to move, and the group just begun stays empty.
        const int32_t side = first->GetFacingSide(*planView);
        if (side != 1 && side != 2)
            return;
        code = side == 1 ? kActionShiftFirstEnd : kActionShiftSecondEnd;
        auto alongAxis = [first](const V_Vector3& p) {
            const Fixed c = first->GetAxis() == 1 ? p.x : first->GetAxis() == 2 ? p.y : p.z;
            return first->ShapeToObjectAxes(0, 0, c);
        };
        from = alongAxis(from);
        to = alongAxis(to);
    }
    const int32_t pointIndex = first->GetViewPointIndex(*planView);
    const bool modeZero = ctrl && (tool == kToolSelect || tool == kToolRotate);
    if (freeOutline) {
        auto* style = dynamic_cast<V_OutlineStyleAction*>(group->AddAction(kActionOutlineStyle));
        if (style == nullptr)
            return;
        style->SetValue(1);
        style->SetExtra(pointIndex);
        if (modeZero)
            style->SetMode(0);
    }
    auto* action = dynamic_cast<V_TransformAction*>(group->AddAction(code));
    if (action == nullptr)
        return;
    action->SetExtra(pointIndex);
    if (modeZero)
        action->SetMode(0);
    if (auto* rotate = dynamic_cast<V_RotateAction*>(action); rotate != nullptr) {
        rotate->SetParams(from, planView->DepthVector(DoubleToFixed(FixedToDouble(angle) * kRadiansPerDegree)));
    } else {
        action->SetValues(from, to);
    }
    ApplyToDragged(group);
}

void V_DesignPane::ApplyToDragged(V_UndoGroup* group)
{
    for (int32_t i = 0; i < dragList->Count(); ++i) {
        if (group->AddTarget(dragList->Item(i), nullptr) == nullptr)
            return;
        SetPart(dragList->Item(i), kPartBody);
    }
    (void)group->Apply();
    (void)dragList->SetCount(0);
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

void V_DesignPane::CommitResize(int32_t mods)
{
    // The anchor, the handle where it was pressed and where it is now, in view axes.
    const plat::Point press = tracking[kPressPoint];
    const plat::Point last = tracking[kLastDrawnPoint];
    if (press.x == last.x && press.y == last.y)
        return;
    const V_Point2 p0 = ScreenToWorld(tracking[kMarkerPoint], 1);
    const V_Point2 p1 = ScreenToWorld(press, 1);
    const V_Point2 p2 = ScreenToWorld(last, 1);
    const V_Vector3 now = planView->MapPoint(kMapViewToWorld, V_Vector3{FixedSub(p2.x, p0.x), FixedSub(p2.y, p0.y), 0});
    const V_Vector3 then = planView->MapPoint(kMapViewToWorld, V_Vector3{FixedSub(p1.x, p0.x), FixedSub(p1.y, p0.y), 0});
    // A zero divisor gives 0, and 0 (no change along that axis) becomes 1.
    auto factor = [](Fixed n, Fixed d) -> double {
        const double f = d == 0 ? 0.0 : FixedToDouble(n) / FixedToDouble(d);
        return f == 0.0 ? 1.0 : f;
    };
    double f[3] = {factor(now.x, then.x), factor(now.y, then.y), factor(now.z, then.z)};
    V_Vector3 centre{p0.x, p0.y, 0};
    if ((mods & kMouseShift) != 0) {
        const double largest = std::max({f[0], f[1], f[2]});
        f[0] = f[1] = f[2] = largest;
        centre.z = GetMouseWorldPoint().z;
    }
    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName("Resize");
    auto* scale = dynamic_cast<V_ScaleAction*>(group->AddAction(kActionResize));
    if (scale == nullptr)
        return;
    if ((mods & kMouseCtrl) != 0)
        scale->SetMode(0);
    scale->SetParams(V_Vector3{DoubleToFixed(f[0]), DoubleToFixed(f[1]), DoubleToFixed(f[2])},
                     planView->MapPoint(kMapViewToWorld, centre));
    ApplyToDragged(group);
}

void V_DesignPane::SelectRect(const plat::Rect& rect, int32_t mods)
{
    if (world == nullptr || planView == nullptr || selection == nullptr || dragList == nullptr)
        return;
    ProjectOutlines();
    const int32_t mode = tool == kToolLock && (mods & kMouseCtrl) != 0 ? 1 : 4;
    Select(nullptr, 1);
    (void)dragList->SetCount(0);
    // Outline pixel bounds are kept widened by 4; the band takes the outline itself.
    const int32_t left = rect.left + origin.x - 4, top = rect.top + origin.y - 4;
    const int32_t right = rect.right + origin.x + 4, bottom = rect.bottom + origin.y + 4;
    for (V_GardenObject* root : {world, traceRoot}) {
        if (root == nullptr)
            continue;
        for (int32_t i = 0; i < root->ChildCount(); ++i) {
            auto* o = dynamic_cast<V_GardenObject*>(root->Child(i));
            const V_PlanOutline* outline = o != nullptr ? o->GetPlanOutline(planView->GetIndex()) : nullptr;
            if (outline == nullptr)
                continue;
            const uint8_t flags = static_cast<uint8_t>(o->GetLockFlags());
            const bool locked = (flags & kLockLocked) != 0;
            const bool hidden = (flags & kLockHidden) != 0;
            if (hidden || (mode == 1 ? !locked : locked))
                continue;
            if (outline->minH < left || outline->minV < top || outline->maxH > right || outline->maxV > bottom)
                continue;
            (void)dragList->AppendItem(o);
        }
    }
    if (tool == kToolSelect) {
        for (int32_t i = 0; i < dragList->Count(); ++i)
            Select(dragList->Item(i), 0);
        (void)dragList->SetCount(0);
    } else if ((tool == kToolHide || tool == kToolLock) && dragList->Count() > 0) {
        CommitFlags(mods);
    } else {
        (void)dragList->SetCount(0);
    }
}

// ---- Picking a colour ------------------------------------------------------------------------------

void V_DesignPane::CommitPickColour(int32_t mods)
{
    V_Object3D* picked = dragList->Item(0);
    (void)dragList->SetCount(0);
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    if (picked == nullptr || window == nullptr)
        return;
    // The inside, or with Ctrl the outside.
    const int32_t inside = (mods & kMouseCtrl) != 0 ? 0 : 1;
    RGB48 colour{};
    picked->GetColor(colour, inside);
    V_Texture* texture = picked->GetTexture(inside);
    window->SetCurrentColor(colour, texture);
}

// ---- Hover during a drag ---------------------------------------------------------------------------

V_Object3D* V_DesignPane::RoomUnder(plat::Point at)
{
    V_Object3D* first = dragList->Item(0);
    const PlanPoint p{at.x + origin.x, at.y + origin.y};
    auto pick = [&](V_Object3D* from) -> V_Object3D* {
        V_Object3D* found = PickPlanObject(from, first, *planView, p, dragList);
        // A selected object is no room to drop into.
        if (V_GardenObject* g = AsGarden(found); g != nullptr && found != world && g->GetHitPart() != 0)
            return nullptr;
        return found;
    };
    V_Object3D* room = currentRoom != nullptr ? currentRoom : world;
    V_Object3D* found = pick(room);
    // Out of the room: climb until some room holds the point. The depth bound keeps a
    // damaged owner chain from looping.
    for (int32_t depth = 0; found == nullptr && room != world && depth < 256; ++depth) {
        room = RoomOf(room);
        found = pick(room);
    }
    return found != nullptr ? found : world;
}

void V_DesignPane::DrawRoomHandles(V_Object3D* room)
{
    V_GardenObject* g = room != world ? AsGarden(room) : nullptr;
    if (g != nullptr)
        DrawOutlineHandles(*g, *planView, 0);
}

void V_DesignPane::TrackConnect(plat::Point at)
{
    V_GardenObject* dragged = AsGarden(dragList->Item(0));
    if (dragged == nullptr)
        return;
    const PlanPoint p{at.x + origin.x, at.y + origin.y};
    const int32_t axis = planView->GetDepthAxis();
    int32_t face = -1;
    // Whether the candidate's outline edge is under the point (and, unless only that is
    // asked, it lies across the dragged object's depth and is neither locked nor hidden).
    auto counts = [&](V_Object3D* candidate, bool outlineOnly) {
        V_GardenObject* g = AsGarden(candidate);
        if (g == nullptr || g == dragged || candidate == world)
            return false;
        if (!outlineOnly) {
            const int32_t overlap = dragged->CompareBoundsOnAxis(*g, axis);
            if ((overlap != 2 && overlap != 3) || g->GetLockFlags() != 0)
                return false;
        }
        face = g->HitTestOutline(p, *planView);
        return face >= 0;
    };
    V_Object3D* room = currentRoom;
    V_Object3D* found = room != nullptr && counts(room, false) ? room : nullptr;
    if (found == nullptr && pressRoom != nullptr)
        for (int32_t i = 0; i < pressRoom->ChildCount() && found == nullptr; ++i) {
            V_Object3D* sibling = pressRoom->Child(i);
            if (sibling != dragged && sibling != room && counts(sibling, false))
                found = sibling;
        }
    V_Object3D* holder = dragged->FindOwner();
    if (found == nullptr && holder != nullptr && holder != world && holder != room && counts(holder, true))
        found = holder;
    roomFace = found != nullptr ? face : -1;
    V_Object3D* next = found != nullptr ? found : world;
    if (next != currentRoom) {
        currentRoom = next;
        plat::MessageBeep(0);
    }
}

void V_DesignPane::TrackDrag(int32_t x, int32_t y, int32_t mods, int32_t phase)
{
    if (observerDrag != 0 || world == nullptr || planView == nullptr || dragList == nullptr ||
        dragList->Count() == 0 || pressRoom == nullptr || pressRoom->ChildCount() == 0)
        return;
    if (tool == kToolConnect) {
        TrackConnect(plat::Point{x, y});
        return;
    }
    V_GardenObject* first = AsGarden(dragList->Item(0));
    if (tool != kToolSelect || (mods & kMouseCtrl) != 0 || first == nullptr ||
        (first->GetHitPart() != kPartHandle && first->GetHitPart() != kPartBody))
        return;
    if (currentRoom == nullptr)
        currentRoom = world;
    if (phase == 2 || phase == 4) {
        // Shown as the drag begins, taken away as it ends.
        DrawRoomHandles(currentRoom);
        return;
    }
    if (phase != 0)
        return;
    V_Object3D* now = RoomUnder(plat::Point{x, y});
    if (now == currentRoom)
        return;
    DrawRoomHandles(currentRoom);
    currentRoom = now;
    DrawRoomHandles(currentRoom);
}

// ---- Connecting faces ------------------------------------------------------------------------------

void V_DesignPane::CommitConnect(int32_t mods)
{
    V_GardenObject* dragged = AsGarden(dragList->Item(0));
    if (dragged == nullptr)
        return;
    // The search runs once more where the button came up.
    TrackConnect(tracking[kLastDrawnPoint]);
    V_GardenObject* room = currentRoom != world ? AsGarden(currentRoom) : nullptr;
    const int32_t side = dragged->GetHitSide(*planView);
    if (room == nullptr || roomFace < 0 || side < 0)
        return;
    const V_Point2 a = ScreenToWorld(tracking[kPressPoint], 1);
    const V_Point2 b = ScreenToWorld(tracking[kLastDrawnPoint], 1);
    V_Vector3 from{}, to{};
    dragged->SnapToFacePlane(from, planView->MapPlanePoint(kMapViewToWorld, a.x, a.y), side);
    room->SnapToFacePlane(to, planView->MapPlanePoint(kMapViewToWorld, b.x, b.y), roomFace);

    // The turn about the line of sight that sets the dragged face against the room's: face
    // to face for neighbours, alike from inside the room; Ctrl turns it the other way round.
    V_Vector3 draggedNormal{}, roomNormal{};
    dragged->GetFacePolygonNormal(draggedNormal, side);
    room->GetFacePolygonNormal(roomNormal, roomFace);
    const V_Vector3 dn = planView->MapPoint(kMapWorldToView, draggedNormal);
    const V_Vector3 rn = planView->MapPoint(kMapWorldToView, roomNormal);
    double turn = 0.0;
    if ((dn.x != 0 || dn.y != 0) && (rn.x != 0 || rn.y != 0)) {
        double target = std::atan2(FixedToDouble(rn.y), FixedToDouble(rn.x));
        if (dragged->FindOwner() != room)
            target += kPi;
        if ((mods & kMouseCtrl) != 0)
            target += kPi;
        turn = std::remainder(target - std::atan2(FixedToDouble(dn.y), FixedToDouble(dn.x)), 2.0 * kPi);
        if (std::fabs(turn) < 1e-4)
            turn = 0.0;
    }

    V_UndoGroup* group = BeginUndo(kUndoObjects, document);
    if (group == nullptr)
        return;
    group->SetName("Connect");
    if (!(from == to)) {
        auto* move = dynamic_cast<V_TransformAction*>(group->AddAction(kActionMove));
        if (move == nullptr)
            return;
        move->SetValues(from, to);
        move->SetExtra(side);
    }
    if (turn != 0.0) {
        auto* rotate = dynamic_cast<V_RotateAction*>(group->AddAction(kActionRotate));
        if (rotate == nullptr)
            return;
        rotate->SetParams(to, planView->DepthVector(DoubleToFixed(turn)));
        rotate->SetExtra(side);
    }
    auto* link = dynamic_cast<V_FaceLinkAction*>(group->AddAction(kActionFaceLink));
    if (link == nullptr)
        return;
    link->SetLink(side, room, roomFace);
    if (group->AddTarget(dragged, nullptr) == nullptr)
        return;
    SetPart(dragged, kPartBody);
    (void)group->Apply();
    (void)dragList->SetCount(0);
    Draw(kPlanUpdateRedraw);
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}
