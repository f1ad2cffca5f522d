// The Surface Editor canvas: drawing, the press and selection rules, the view and Arrange
// commands and the undoable operations on the selected features.
#include "editors/surface_pane.h"

#include <algorithm>

#include "document/notifications.h"
#include "document/scene_document.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "document/edit_window.h"
#include "editors/design_document.h"
#include "framework/fourcc.h"
#include "framework/v_window.h"
#include "scene/garden_surface.h"
#include "scene/texture.h"
#include "views/views_hooks.h"

namespace {

// Action codes of the surface domain (document/surface_actions.h).
constexpr int32_t kActionColour = 3;
constexpr int32_t kActionHide = 15;
constexpr int32_t kActionSetAngle = 20;
constexpr int32_t kActionSetScale = 31;
constexpr int32_t kActionFillWord = 32;
constexpr int32_t kActionOrder = 33;
constexpr int32_t kActionSide = 34;
constexpr int32_t kActionLock = 41;
constexpr int32_t kActionMark = 45;
constexpr int32_t kActionSegments = 47;
constexpr int32_t kActionTexture = 49;

// The lock and hide bits of the edit pane's 'LOCK' and 'HIAL'.
constexpr int32_t kBitLock = 1;
constexpr int32_t kBitHide = 2;

// The Tumble Editor's view kind.
constexpr int32_t kTumbleEditorKind = 64;

// Drag kinds the press answers.
constexpr int32_t kDragNone = 0;
// The drag kind for a body is the outline's inside hit, so with the select tool PressHook can
// return a feature's hit kind directly as the drag kind.
constexpr int32_t kDragBody = kOutlineHitInside;

// Gives the new action as the class that carries its parameters. The cast yields null when the
// group made no action or made one of another class; the callers return that as false, and
// RecordStep then abandons the whole step.
template <class T>
T* AddAs(V_UndoGroup& group, int32_t code)
{
    return dynamic_cast<T*>(group.AddAction(code));
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------------------

void V_SurfaceEditPane::Init(int32_t flags)
{
    selection = nullptr;
    V_EditPane::Init(flags);
    object = nullptr;
    surface = nullptr;
    duplicateSource = nullptr;
    // The face starts out selected and the feature list empty. Selecting a feature later clears
    // this flag.
    surfaceSelected = 1;
    // Zero lets the first placing in AdjustFrame centre the view on the face.
    laidOut = 0;
    lastPointer = V_Point2{};
    lastPointerPixel = plat::Point{};
}

void V_SurfaceEditPane::Destroy()
{
    // The selection is emptied while the list and its features can still be reached, because
    // ClearSelection also resets the hit kind stored on the features. The list itself is then just
    // let go, not destroyed.
    ClearSelection();
    selection = nullptr;  // the window's
    if (surface != nullptr)
        surface->DestroyOutline();
    surface = nullptr;
    V_EditPane::Destroy();
}

void V_SurfaceEditPane::SetSurface(V_GardenSurface* newSurface)
{
    // The old outline is freed here only when another surface, or none, takes its place. A null
    // surface is accepted: the object becomes null too and no outline is made.
    if (surface != nullptr && surface != newSurface)
        surface->DestroyOutline();
    surface = newSurface;
    object = surface != nullptr ? surface->owner : nullptr;
    if (planView != nullptr)
        planView->SetSurfaceSide(kSideOutside);
    // The outline is made for the plan view and then brought up to date at once, so drawing and
    // hit tests have something to work on. Without a plan view the surface is kept, but without a
    // new outline.
    if (surface != nullptr && planView != nullptr) {
        surface->CreateOutline(planView);
        surface->UpdateOutline(1);
    }
}

// Null when there is no owner or the owner is not a canvas host, so callers test the result before
// using it.
V_SurfaceCanvasHost* V_SurfaceEditPane::Window() const { return dynamic_cast<V_SurfaceCanvasHost*>(owner); }

int32_t V_SurfaceEditPane::GetViewKind() const { return planView != nullptr ? planView->GetViewKind() : 0; }

int32_t V_SurfaceEditPane::GetViewSide() const { return planView != nullptr ? planView->GetSurfaceSide() : 0; }

int32_t V_SurfaceEditPane::GetPaintSide() const
{
    // Colours and textures go to the side the window names, which is asked separately from the
    // side the view shows. Without a window it is the outside.
    const V_SurfaceCanvasHost* window = Window();
    return window != nullptr ? window->GetSide() : kSideOutside;
}

// ---- Layout and drawing ---------------------------------------------------------------------------

void V_SurfaceEditPane::AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag)
{
    // The base goes first because it may change the rectangle, whose size is used below. The
    // centring runs once, on the first placing that has a surface and a positive zoom; later
    // placings keep the user's scroll position.
    V_EditPane::AdjustFrame(rect, hPos, vPos, reason, flag);
    if (reason != kAdjustPlacing || laidOut != 0 || surface == nullptr || zoom <= 0)
        return;
    laidOut = 1;
    // The pane's middle shows the middle of the face.
    V_Point2 low{};
    V_Point2 high{};
    surface->GetOutlineBounds(low, high);
    if (low.x > high.x || low.y > high.y)
        return;
    // Half the difference is added to the low edge, so that the sum of two large coordinates is
    // not formed. With edges 10 and 30 the middle is 10 + 20 / 2 = 20.
    Fixed cx = low.x + (high.x - low.x) / 2;
    const Fixed cy = low.y + (high.y - low.y) / 2;
    // The inside view is the mirror image, so a middle at x = 20 lies at x = -20 there.
    if (GetViewKind() == kViewSurfaceInside)
        cx = -cx;
    const plat::Point middle{(rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2};
    // This is half the pane's size in world units. The scroll position plus this half must give
    // the face's middle: with cx = 20 and half.x = 50 the scroll x is -30.
    const V_Point2 half = ScreenToWorld(middle, 0);
    SetScrollPosition(V_Point2{cx - half.x, cy - half.y});
    // A zoom keeps the anchor under its pixel: both are the middle now.
    SetZoomAnchor(V_Point2{cx, cy});
    tracking[kPlanAnchorPoint] = middle;
}

void V_SurfaceEditPane::GetContentRect(plat::Rect& out)
{
    if (surface == nullptr) {
        V_EditPane::GetContentRect(out);
        return;
    }
    PlanRect r{};
    surface->GetEditBounds(r);
    int32_t left = r.left;
    int32_t right = r.right;
    // Mirroring changes the signs and also swaps the two edges, so that left stays the smaller
    // one: 10 to 30 becomes -30 to -10.
    if (GetViewKind() == kViewSurfaceInside) {
        left = -r.right;
        right = -r.left;
    }
    // World y grows upwards, the pane's downwards.
    out = plat::Rect{left, -r.top, right, -r.bottom};
}

void V_SurfaceEditPane::InvalidateGeometry()
{
    // The outline is updated before the base runs, so that whatever is drawn after this call uses
    // the current shape and view.
    if (surface != nullptr)
        surface->UpdateOutline(1);
    V_EditPane::InvalidateGeometry();
}

void V_SurfaceEditPane::DrawGuideLines(int32_t code)
{
    if (surface != nullptr) {
        if (code == kPlanUpdateOtherPort) {
            // Drawn at another port's scale: projected for it, and again for the screen.
            surface->UpdateOutline(1);
            surface->DrawTextured();
            surface->UpdateOutline(1);
        } else {
            // The face is drawn first and the handles over it. Handles are left out for a
            // background update, as they are for another port in the branch above, since they
            // belong to editing and not to the picture.
            surface->DrawTextured();
            if (code != kPlanUpdateBackground) {
                for (int32_t i = 0; i < SelectedCount(); ++i)
                    if (V_GardenFeature* f = SelectedFeature(i); f != nullptr)
                        f->DrawOutlineHandles();
                if (surfaceSelected != 0)
                    surface->DrawOutlineHandles();
            }
        }
    }
    V_EditPane::DrawGuideLines(code);
}

void V_SurfaceEditPane::DrawSelectionHandles(V_GardenFeature* feature)
{
    // Draws handles directly, without a full Draw, which is why it needs a placed pane and sets
    // the focus itself. A given feature gets its own handles alone; null means those of the whole
    // feature selection.
    if (IsPlaced() == 0)
        return;
    Focus();
    if (feature != nullptr) {
        feature->DrawOutlineHandles();
        return;
    }
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr)
            f->DrawOutlineHandles();
}

void V_SurfaceEditPane::Redraw()
{
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
}

void V_SurfaceEditPane::ShowHelp(int32_t x, int32_t y, int32_t)
{
    if (const char* text = HelpText(); text != nullptr)
        ShowStatusText(x, y, &localBounds, text);
}

// There is help while the pane is idle; during a drag the answer is null and ShowHelp shows
// nothing.
const char* V_SurfaceEditPane::HelpText() const { return dragState == kDragIdle ? kSurfaceEditorHelp : nullptr; }

// ---- Tools and the press ---------------------------------------------------------------------------

int32_t V_SurfaceEditPane::ToolRoute(int32_t t) const
{
    // These five tools have no route of their own in the base pane, so they are handled there as
    // the select tool. What sets them apart is decided later, in PressHook and SelectRect.
    switch (t) {
    case kSurfToolHide:
    case kSurfToolPoints:
    case kSurfToolLighting:
    case kSurfToolPickColour:
    case kSurfToolTumble:
        return V_EditPane::ToolRoute(kSurfToolSelect);
    default:
        return V_EditPane::ToolRoute(t);
    }
}

int32_t V_SurfaceEditPane::PressHook(int32_t x, int32_t y, int32_t mods)
{
    (void)V_EditPane::PressHook(x, y, mods);
    // Emptied before the early returns, so a press that holds nothing does not leave the features
    // of an earlier drag in the list.
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    if (surface == nullptr || planView == nullptr || selection == nullptr || dragList == nullptr)
        return kDragNone;
    const V_Point2 world = ScreenToWorld(plat::Point{x, y}, 1);
    V_Point2 at = world;
    // Selected features are tried before the top-most one, so a selected feature that lies under
    // another can still be pressed and dragged without losing the selection.
    V_GardenFeature* hit = nullptr;
    // 1. A selected feature under the point, in selection order.
    for (int32_t i = 0; i < SelectedCount() && hit == nullptr; ++i) {
        V_GardenFeature* f = SelectedFeature(i);
        // A fresh copy for this feature, so that a test which misses cannot leave a moved point
        // behind for the next one.
        V_Point2 out = world;
        if (f != nullptr && f->HitTest(world, out, mods, 1, kFeatureHitPlain) != nullptr) {
            hit = f;
            at = out;
        }
    }
    if (hit == nullptr) {
        // 2. The top-most feature under the point; else, with nothing selected, the face.
        const int32_t mode = (mods & kMouseCtrl) != 0 && tool == kSurfToolLock ? kFeatureHitLocked : kFeatureHitPlain;
        V_Point2 out = world;
        V_GardenFeature* found = surface->FindFeatureAt(world, out, mods, 1, mode);
        if (found != nullptr) {
            at = out;
            if (surfaceSelected != 0)
                SetSurfaceSelected(0);
        }
        // With nothing found, a plain press empties the selection, while Shift keeps it. The face
        // is therefore tested below only if no feature is left selected, and a press outside its
        // outline deselects it.
        SelectFeature(found, 1, mods);
        if (found == nullptr && SelectedCount() == 0)
            SetSurfaceSelected(surface->HitTestOutline(world, mods, 1) != nullptr ? 1 : 0);
        // SelectFeature may have failed to insert the feature, or with Shift may have taken it
        // out, so the list is asked again before the drag may hold it.
        hit = found != nullptr && IsSelected(found) != 0 ? found : nullptr;
    } else if ((mods & kMouseShift) != 0) {
        // 3. Shift on a selected feature takes it out; the press holds nothing.
        SelectFeature(hit, 1, mods);
        hit = nullptr;
    }
    // 4. The press (snapped onto a vertex or edge) is where the drag starts.
    const plat::Point press = WorldToScreen(at, 1);
    // Start, last drawn and current point are made equal, so the drag begins with no movement,
    // even if the hit test snapped the point away from the mouse.
    tracking[kPressPoint] = tracking[kLastDrawnPoint] = tracking[kCurrentPoint] = press;
    if (trackWorld != nullptr && trackWorld->Count() > 0)
        (void)trackWorld->SetItem(0, at);
    // The pixel track includes the pane's origin, unlike the points above: a press at 10, 20 with
    // the origin at 100, 50 is stored as 110, 70.
    if (trackPixels != nullptr && trackPixels->Count() > 0)
        (void)trackPixels->SetItem(0, plat::Point{press.x + origin.x, press.y + origin.y});
    angleShown = angle;
    // 5. The face's own tools.
    if (surfaceSelected != 0) {
        // These tools open another view for the face instead of starting a drag, so the press ends
        // here.
        if (tool == kSurfToolLighting || tool == kSurfToolTumble) {
            OpenEditor();
            return kDragNone;
        }
        if (tool == kSurfToolPickColour) {
            const int32_t shown = GetViewSide();
            // Control reads the face turned away from the user: with the outside shown, the colour
            // and texture come from the inside.
            const int32_t side = (mods & kMouseCtrl) != 0 ? (shown == kSideOutside ? kSideInside : kSideOutside) : shown;
            RGB48 colour{};
            surface->GetSideColor(side, colour);
            V_Texture* texture = surface->GetSideTexture(side);
            if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
                window->SetCurrentColor(colour, texture);
        }
    }
    if (hit == nullptr)
        return kDragNone;
    // 6. What the drag holds.
    const int32_t kind = hit->GetOutlineHitKind();
    int32_t drag = kDragNone;
    bool whole = false;
    // Two things are settled here: the part the drag moves, and whether it takes the whole
    // selection or just the pressed feature. A tool that is not listed holds nothing, though the
    // press has already changed the selection.
    switch (tool) {
    case kSurfToolSelect:
        drag = kind;
        // A drag by the body moves the selected features together, while a vertex or an edge
        // belongs to the pressed feature alone.
        whole = kind == 4 || kind == kDragBody;
        break;
    case kSurfToolPoints:
        // A press on the body with the points tool selects the feature but starts no drag.
        drag = kind == kOutlineHitVertex || kind == kOutlineHitEdge ? kind : kDragNone;
        break;
    case kSurfToolResize:
        // Resizing takes the whole selection, whatever part of the outline was hit.
        drag = kDragBody;
        whole = true;
        break;
    case kSurfToolHide:
    case kSurfToolLighting:
    case kSurfToolPickColour:
    case kSurfToolTumble:
    case kSurfToolLock:
        // These tools act on the pressed feature alone, even when others are selected with it.
        drag = kDragBody;
        break;
    default:
        break;
    }
    if (drag == kDragNone)
        return kDragNone;
    if (whole) {
        for (int32_t i = 0; i < SelectedCount(); ++i)
            (void)dragList->AppendItem(selection->Item(i));
    } else {
        (void)dragList->AppendItem(FeatureRef(hit));
    }
    return drag;
}

// ---- Selection ------------------------------------------------------------------------------------

int32_t V_SurfaceEditPane::Deselect(V_GardenFeature* feature)
{
    // Returns 1 only if the feature was in the list and has been taken out. Nothing is drawn here,
    // so the caller redraws.
    if (selection == nullptr || feature == nullptr)
        return 0;
    const int32_t index = selection->FindItem(FeatureRef(feature));
    if (index < 0)
        return 0;
    feature->SetOutlineHitKind(kOutlineHitOutside);
    (void)selection->Remove(index);
    return 1;
}

void V_SurfaceEditPane::ClearSelection()
{
    // Leaves the face's own flag alone and does not redraw; callers that need either do it
    // themselves.
    if (selection == nullptr)
        return;
    for (int32_t i = 0; i < selection->Count(); ++i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr)
            f->SetOutlineHitKind(kOutlineHitOutside);
    (void)selection->SetCount(0);
}

void V_SurfaceEditPane::SetSurfaceSelected(int32_t flag)
{
    const int32_t value = flag != 0 ? 1 : 0;
    // An unchanged flag returns early and so saves a full redraw.
    if (value == surfaceSelected)
        return;
    surfaceSelected = value;
    Redraw();
}

void V_SurfaceEditPane::SelectFeature(V_GardenFeature* feature, int32_t, int32_t mods)
{
    // A plain call replaces the selection, Shift adds or removes the feature, and null without
    // Shift empties the list. New features go in at index 0: with A selected, Shift on B gives B,
    // A, so PressHook tries B first.
    const bool shift = (mods & kMouseShift) != 0;
    bool changed = false;
    if (selection != nullptr) {
        if (feature != nullptr && shift) {
            if (IsSelected(feature) == 0) {
                // The kind is set to inside whatever part was hit, so a select drag that follows a
                // Shift press moves the whole selection and not a single vertex.
                feature->SetOutlineHitKind(kOutlineHitInside);
                changed = selection->InsertItem(0, FeatureRef(feature)) >= 0;
            } else {
                changed = Deselect(feature) != 0;
            }
        } else if (feature != nullptr) {
            ClearSelection();
            changed = selection->InsertItem(0, FeatureRef(feature)) >= 0;
        } else if (!shift) {
            // Read before the list is cleared, since the count is zero afterwards and the redraw
            // would be skipped.
            changed = selection->Count() > 0;
            ClearSelection();
        }
    }
    duplicateSource = nullptr;
    // Features and the face are not selected together here: once a feature is in the list, the
    // face gives way.
    if (surfaceSelected != 0 && SelectedCount() > 0) {
        surfaceSelected = 0;
        changed = true;
    }
    // The handles follow the selection: the picture is drawn again with them.
    if (changed)
        Redraw();
}

void V_SurfaceEditPane::SelectAll(int32_t select)
{
    ClearSelection();
    // Without a selection request, even the face is deselected.
    if (select == 0 || surface == nullptr || selection == nullptr) {
        surfaceSelected = 0;
        duplicateSource = nullptr;
        Redraw();
        return;
    }
    surfaceSelected = (surface->flags & kSurfaceAnyFeatureList) == 0 ? 1 : 0;
    duplicateSource = nullptr;
    // A temporary list for the collected features. It is destroyed below even if InitItems failed;
    // a null result skips the filling.
    auto* found = NewObject<V_TypedArray<V_GardenFeature*>>();
    if (found != nullptr && found->InitItems(0, 4) == 0) {
        surface->CollectFeatures(*found);
        for (int32_t i = 0; i < found->Count(); ++i)
            (void)selection->AppendItem(FeatureRef(found->Item(i)));
    }
    if (found != nullptr)
        found->Destroy();
    // The flag word may announce feature lists that yield no features; the face is then selected,
    // so that something is.
    if (SelectedCount() == 0)
        surfaceSelected = 1;
    Redraw();
}

void V_SurfaceEditPane::SelectRect(const plat::Rect& rect, int32_t mods)
{
    ClearSelection();
    duplicateSource = nullptr;
    if (surface == nullptr || selection == nullptr)
        return;
    const V_Point2 a = ScreenToWorld(plat::Point{rect.left, rect.top}, 1);
    const V_Point2 b = ScreenToWorld(plat::Point{rect.right, rect.bottom}, 1);
    const PlanRect world{FixedRound(a.x), FixedRound(a.y), FixedRound(b.x), FixedRound(b.y)};
    // Control with the lock tool looks for locked features, the same choice PressHook makes for a
    // single press.
    const int32_t mode = tool == kSurfToolLock && (mods & kMouseCtrl) != 0 ? kFeatureHitLocked : kFeatureHitPlain;
    auto* found = NewObject<V_TypedArray<V_GardenFeature*>>();
    if (found == nullptr || found->InitItems(0, 4) != 0) {
        if (found != nullptr)
            found->Destroy();
        return;
    }
    surfaceSelected = surface->SelectFeaturesInRect(*found, world, mode) != 0 ? 1 : 0;
    for (int32_t i = 0; i < found->Count(); ++i)
        (void)selection->AppendItem(FeatureRef(found->Item(i)));
    found->Destroy();
    // With the select tool, caught features win over the face, even if the band caught the face as
    // well. Other tools keep the surface's answer.
    if (tool == kSurfToolSelect && SelectedCount() > 0)
        surfaceSelected = 0;
    // The drag list is filled as PressHook would fill it, because CommitDrag is called here
    // without a press having held these features.
    if ((tool == kSurfToolHide || tool == kSurfToolLock) && dragList != nullptr) {
        // The band hides or locks what it caught at once.
        (void)dragList->SetCount(0);
        for (int32_t i = 0; i < SelectedCount(); ++i)
            (void)dragList->AppendItem(selection->Item(i));
        CommitDrag(mods);
    }
    Redraw();
    Raise(kNotifyViewOnly, kCodeSurfaceFeatures);
}

// The face counts as one thing, so the answer is 1 for the face or for exactly one feature, and 0
// for two features or nothing.
int32_t V_SurfaceEditPane::HasSingleSelection() { return surfaceSelected != 0 || SelectedCount() == 1 ? 1 : 0; }

void V_SurfaceEditPane::DeselectSide(int32_t side)
{
    if (surface == nullptr)
        return;
    // Runs from the end because Deselect removes entries: going forward, removing index 0 would
    // move the next feature into its place and skip it.
    for (int32_t i = SelectedCount() - 1; i >= 0; --i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr && surface->FindFeatureSide(f) == side)
            (void)Deselect(f);
}

// ---- Commands -------------------------------------------------------------------------------------

void V_SurfaceEditPane::TurnView(int32_t kind)
{
    if (GetViewKind() != kind) {
        // Mirrored about the pane's middle, so the same part of the face stays in view and
        // turning twice comes back exactly.
        const V_Point2 width = ScreenToWorld(plat::Point{localBounds.right - localBounds.left, 0}, 0);
        // The visible span is mirrored about zero. With scroll x 20 and width 100, the span 20 to
        // 120 becomes -120 to -20, so the new scroll x is -20 - 100 = -120; a second turn gives
        // 120 - 100 = 20 again.
        const V_Point2 now = GetScrollPosition();
        ShiftOrigin(V_Point2{-now.x - width.x, now.y}, now);
        // The zoom anchor turns with the face, so that re-applying the zoom moves nothing.
        const V_Point2 a = GetZoomAnchor();
        SetZoomAnchor(V_Point2{-a.x, a.y});
        // The anchor's pixel is mirrored within the pane as well: in a pane 400 wide, x = 100
        // becomes 300.
        tracking[kPlanAnchorPoint].x = localBounds.right - localBounds.left - tracking[kPlanAnchorPoint].x;
        if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
            window->SetViewKind(kind);
        else if (planView != nullptr)
            planView->SetViewKind(static_cast<int16_t>(kind));
    }
    // Done even if the kind did not change, because DoCommand may have deselected features just
    // before and DeselectSide does not redraw.
    InvalidateGeometry();
    Redraw();
}

int32_t V_SurfaceEditPane::DoCommand(int32_t code, int32_t mods)
{
    // Commands are refused during a drag, since they could change the selection or the view that
    // the drag is working with.
    if (dragState != kDragIdle)
        return 0;
    V_SurfaceCanvasHost* window = Window();
    switch (code) {
    case kCmdViewInside:
        // Features on the side about to be turned away leave the selection before the turn.
        DeselectSide(kSideOutside);
        TurnView(kViewSurfaceInside);
        if (window != nullptr)
            window->SetViewSide(kSideInside);
        return 1;
    case kCmdViewOutside:
    case kCmdViewBoth:
        // Showing both sides uses the outside view too; the two commands differ only in the side
        // passed to the window.
        DeselectSide(kSideInside);
        TurnView(kViewSurfaceOutside);
        if (window != nullptr)
            window->SetViewSide(code == kCmdViewBoth ? kSideBoth : kSideOutside);
        return 1;
    case kCmdViewOpposite:
        if (GetViewKind() == kViewSurfaceInside) {
            DeselectSide(kSideInside);
            TurnView(kViewSurfaceOutside);
        } else {
            DeselectSide(kSideOutside);
            TurnView(kViewSurfaceInside);
        }
        return 1;
    case kCmdReturn: {
        // Giving the window back closes this editor and its canvas: it waits until this
        // command has returned.
        auto* design = window != nullptr ? dynamic_cast<V_DesignDocument*>(window->GetDocument()) : nullptr;
        if (design != nullptr)
            design->RestoreDesignWindowAfterEvent();
        if (gShowLibraryPaneHook != nullptr)
            gShowLibraryPaneHook();
        return 1;
    }
    // The four order commands share one relative move: positive goes towards the front, negative
    // towards the back, and 32000 is simply a very large step.
    case kCmdMoveForward:
        MoveFeatures(1);
        return 1;
    case kCmdMoveToFront:
        MoveFeatures(32000);
        return 1;
    case kCmdMoveBackward:
        MoveFeatures(-1);
        return 1;
    case kCmdMoveToBack:
        MoveFeatures(-32000);
        return 1;
    default:
        return V_EditPane::DoCommand(code, mods);
    }
}

// ---- Undoable operations ----------------------------------------------------------------------------

template <class AddActions>
bool V_SurfaceEditPane::RecordStep(const AddActions& add, bool withSurface, const V_TypedArray<V_Object3D*>* targets)
{
    // Without a list of its own the step covers the selected features. It needs a surface and at
    // least one target, which may be the face alone, so no empty undo step is recorded.
    if (targets == nullptr)
        targets = selection;
    const int32_t count = targets != nullptr ? targets->Count() : 0;
    if (surface == nullptr || (count == 0 && !withSurface))
        return false;
    V_SurfaceCanvasHost* window = Window();
    V_Controller* document = window != nullptr ? window->GetDocument() : nullptr;
    V_UndoGroup* group = BeginUndo(kUndoSurfaces, document, dynamic_cast<V_Controller*>(owner));
    if (group == nullptr)
        return false;
    group->SetName("Surface");
    // The actions go in first, then the targets. The first failure stops the rest, and nothing is
    // applied unless the whole group was built.
    bool whole = add(*group);
    for (int32_t i = 0; whole && i < count; ++i)
        whole = group->AddTarget(surface, RefFeature(targets->Item(i))) != nullptr;
    // A null feature as target stands for the face itself.
    if (whole && withSurface)
        whole = group->AddTarget(surface, nullptr) != nullptr;
    if (!whole) {
        // A step not applied must not be undone later: an empty one takes its place.
        (void)BeginUndo(kUndoNone, document);
        return false;
    }
    (void)group->Apply();
    return true;
}

void V_SurfaceEditPane::Raise(int32_t type, int32_t code)
{
    if (owner != nullptr)
        owner->RaiseNotification(type, code);
}

void V_SurfaceEditPane::TellDocumentObjectChanged()
{
    V_SurfaceCanvasHost* window = Window();
    if (V_Controller* document = window != nullptr ? window->GetDocument() : nullptr; document != nullptr)
        (void)document->ObjectChanged(object, kCodeSurfaceFeatures);
}

void V_SurfaceEditPane::MoveFeatures(int32_t amount)
{
    // Passes false for the face, because order is a matter between features: with only the face
    // selected nothing is recorded and no notification is raised.
    const bool done = RecordStep(
        [amount](V_UndoGroup& group) {
            auto* order = AddAs<V_FeatureOrderAction>(group, kActionOrder);
            if (order != nullptr)
                order->SetDelta(amount);
            return order != nullptr;
        },
        false);
    if (done)
        Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
}

template <class AddActions>
bool V_SurfaceEditPane::RecordPaintStep(const AddActions& add)
{
    // The face is painted along with the selected features when it is selected. Read once, so the
    // step and the notice to the document agree on whether the face took part.
    const bool withSurface = surfaceSelected != 0;
    if (!RecordStep(add, withSurface))
        return false;
    if (withSurface)
        TellDocumentObjectChanged();
    Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
    return true;
}

void V_SurfaceEditPane::SetColor(const RGB48& colour)
{
    // The side is read before the step and copied into the lambda. The colour may be held by
    // reference, because RecordStep calls the lambda before it returns.
    const int32_t side = GetPaintSide();
    (void)RecordPaintStep([&colour, side](V_UndoGroup& group) {
        auto* action = AddAs<V_FeatureColorAction>(group, kActionColour);
        if (action != nullptr)
            action->SetColor(colour, side);
        return action != nullptr;
    });
}

void V_SurfaceEditPane::SetTexture(V_Texture* texture)
{
    const int32_t side = GetPaintSide();
    (void)RecordPaintStep([texture, side](V_UndoGroup& group) {
        auto* action = AddAs<V_FeatureTextureAction>(group, kActionTexture);
        if (action != nullptr)
            action->SetTexture(texture, side);
        return action != nullptr;
    });
}

void V_SurfaceEditPane::SetFillMode(int32_t word)
{
    const bool withSurface = surfaceSelected != 0;
    const bool done = RecordPaintStep([word](V_UndoGroup& group) {
        auto* action = AddAs<V_FeatureColorWordAction>(group, kActionFillWord);
        // The action takes 16 bits, so the upper half of the given word is dropped.
        if (action != nullptr)
            action->SetValue(static_cast<uint16_t>(word));
        return action != nullptr;
    });
    if (!done)
        return;
    // Sent in addition to the notification RecordPaintStep has already raised, and only when the
    // face itself was changed.
    if (withSurface) {
        Redraw();
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
    }
}

void V_SurfaceEditPane::SetFeatureSide(int32_t side)
{
    if (SelectedCount() == 0)
        return;
    // The buttons name the sides as the outside view shows them; seen from the inside the
    // two faces change places.
    int32_t to = side;
    // Seen from the inside, the button for inside sends a feature to the outside, which then
    // counts as leaving the view; the button for outside keeps it on the side shown. Both is
    // passed on unchanged and does not leave.
    if (GetViewSide() == kSideInside && side != kSideBoth)
        to = side == kSideInside ? kSideOutside : kSideInside;
    // A feature sent to the side the view does not show cannot stay selected.
    const bool leaves = to != kSideBoth && to != GetViewSide();
    const bool done = RecordStep(
        [to](V_UndoGroup& group) {
            auto* action = AddAs<V_FeatureSideAction>(group, kActionSide);
            if (action != nullptr)
                action->SetValue(to);
            return action != nullptr;
        },
        false);
    if (!done)
        return;
    // The selection is cleared only after the step has succeeded, because RecordStep takes its
    // targets from it.
    if (leaves)
        ClearSelection();
    InvalidateGeometry();
    Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
}

void V_SurfaceEditPane::SetSides(int32_t count, int32_t) { SetSegments(count); }

void V_SurfaceEditPane::SetSegments(int32_t count)
{
    if (surface == nullptr || selection == nullptr)
        return;
    // Only the round outlines take a number of points: the step is over them alone.
    auto* round = NewObject<V_TypedArray<V_Object3D*>>();
    if (round == nullptr || round->InitItems(0, 4) != 0) {
        if (round != nullptr)
            round->Destroy();
        return;
    }
    // Copies the references of the round features into a list of their own, so the selection stays
    // as it was while the step covers just these.
    for (int32_t i = 0; i < SelectedCount(); ++i)
        if (V_GardenFeature* f = SelectedFeature(i); f != nullptr && f->IsRoundPolygon())
            (void)round->AppendItem(selection->Item(i));
    // Without a round feature no step is begun. The list has to live until RecordStep returns,
    // because its targets are read from it, and it is destroyed right after, whether or not the
    // step succeeded.
    const bool done = round->Count() > 0 && RecordStep(
                                                [count](V_UndoGroup& group) {
                                                    auto* action =
                                                        AddAs<V_FeatureSegmentsAction>(group, kActionSegments);
                                                    if (action != nullptr)
                                                        action->SetValue(count);
                                                    return action != nullptr;
                                                },
                                                false, round);
    round->Destroy();
    if (!done)
        return;
    TellDocumentObjectChanged();
    InvalidateGeometry();
    Redraw();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

void V_SurfaceEditPane::SetLockOrHide(int32_t bits, int32_t mods, int32_t on)
{
    if (surface == nullptr)
        return;
    const bool ctrl = (mods & kMouseCtrl) != 0;
    if (on != 0) {
        if (SelectedCount() == 0)
            return;
        // Control takes precedence over the bits, and hide over lock: bits of 3 without Control
        // give the hide action.
        const int32_t code = ctrl ? kActionMark : (bits & kBitHide) != 0 ? kActionHide : kActionLock;
        if (!RecordStep([code](V_UndoGroup& group) { return group.AddAction(code) != nullptr; }, false))
            return;
        // A hidden or locked feature can no longer be pressed: it leaves the selection.
        ClearSelection();
    } else {
        // Showing and unlocking everything is not recorded.
        surface->ClearFeatureMarks(static_cast<uint8_t>(bits & (kBitLock | kBitHide)), ctrl ? 1 : 0);
    }
    if (ctrl) {
        Raise(kNotifyModelEdit, kCodeDisplaySettings);
        return;
    }
    Redraw();
    Raise(kNotifyModelEdit, kCodeWorldObjects);
}

void V_SurfaceEditPane::ResetTransform(int32_t resetTool)
{
    // Other tools have no transform to reset here. The step sets fixed values, an angle of 0 or a
    // factor of one in both directions, so it does not depend on the features' present angle or
    // scale.
    if (resetTool != kSurfToolRotate && resetTool != kSurfToolResize)
        return;
    const bool done = RecordStep(
        [resetTool](V_UndoGroup& group) {
            if (resetTool == kSurfToolRotate) {
                auto* turn = AddAs<V_FeatureRotateAction>(group, kActionSetAngle);
                if (turn != nullptr)
                    turn->SetParams(0, 0);
                return turn != nullptr;
            }
            auto* scale = AddAs<V_FeatureScaleAction>(group, kActionSetScale);
            if (scale != nullptr)
                scale->SetParams(gFixedOne, gFixedOne, V_Point2{});
            return scale != nullptr;
        },
        false);
    if (!done)
        return;
    // The shapes have changed, so the outline is updated before the notification makes others look
    // at them.
    InvalidateGeometry();
    Raise(kNotifyModelEdit, kCodeSurfaceFeatures);
}

void V_SurfaceEditPane::OpenEditor()
{
    if (surface == nullptr || object == nullptr || owner == nullptr)
        return;
    // PressHook calls this in the middle of a press, so tracking is ended before another view
    // opens.
    CancelTracking();
    const int32_t zero[3] = {0, 0, 0};
    owner->FindOrOpenView(object, nullptr, zero, kTumbleEditorKind);
}
