// The Design pane: outlines, click selection, the move drag and its undo, and the calls its
// window makes.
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
        currentRoom = root;
        pressRoom = nullptr;
    }
    document = newDocument;
    if (auto* design = dynamic_cast<V_DesignDocument*>(newDocument); design != nullptr) {
        traceRoot = design->GetTraceRoot();
        V_ObserverGlyphs images;
        images.images[0] = design->GetGlyphImage(0);
        images.images[1] = design->GetGlyphImage(1);
        SetObserver(dynamic_cast<V_DesignObserver*>(design->GetObserver()), images);
    }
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

void V_DesignPane::ForgetObject(V_Object3D* object)
{
    if (object == nullptr)
        return;
    for (V_TypedArray<V_Object3D*>* list : {selection, dragList})
        for (int32_t i = list != nullptr ? list->Count() - 1 : -1; i >= 0; --i)
            if (list->Item(i) == object)
                (void)list->Remove(i);
    if (currentRoom == object)
        currentRoom = world;
    if (pressRoom == object)
        pressRoom = nullptr;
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
    PlanRect seen{FixedFloor(topLeft.x), FixedFloor(topLeft.y) + 1, FixedFloor(bottomRight.x) + 1,
                  FixedFloor(bottomRight.y)};
    if (!drawArea.IsEmpty()) {
        // What an object draws stays within kDrawnReach pixels of its box (DrawnPixels), so
        // an object whose box misses the area so widened draws nothing in it.
        plat::Rect reach = drawArea;
        reach.Inflate(kDrawnReach, kDrawnReach);
        const V_Point2 a = ScreenToWorld(plat::Point{reach.left, reach.top}, 1);
        const V_Point2 b = ScreenToWorld(plat::Point{reach.right, reach.bottom}, 1);
        // An outline's box is its object's box a unit narrower in v (wider in h), and whole
        // units round: three units more on each side keep every such object in.
        seen.left = std::max(seen.left, FixedFloor(a.x) - 3);
        seen.top = std::min(seen.top, FixedFloor(a.y) + 4);
        seen.right = std::min(seen.right, FixedFloor(b.x) + 4);
        seen.bottom = std::max(seen.bottom, FixedFloor(b.y) - 3);
    }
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
        // The doors and windows on the object's faces keep outlines of their own, projected
        // at the zoom they were last drawn at.
        for (int32_t face = 0; o.surfaces != nullptr && face < o.surfaces->Count(); ++face)
            if (auto* surface = dynamic_cast<V_GardenSurface*>(o.surfaces->Item(face)); surface != nullptr)
                surface->InvalidatePlanOutlines(index);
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
    FrameView();
    // An area redraw gave the objects it is for their outlines; the others have theirs.
    if (drawArea.IsEmpty())
        world->AddPlanView(planView);
    SetForeColor(RGB48{});
    // In an area redraw the objects far from it are passed over from their own boxes.
    DrawPlanObjectOutlines(*world, *planView, drawArea.IsEmpty() ? nullptr : &planView->GetWorldRect());
    if (selection != nullptr)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* o = dynamic_cast<V_GardenObject*>(selection->Item(i)); o != nullptr)
                DrawPlanObjectFilled(*o, *planView);
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
    DrawObserverGlyph();
}

// ---- Commands ------------------------------------------------------------------------------------

int32_t V_DesignPane::SetLevels(int32_t mods)
{
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    const int32_t stored =
        preferences != nullptr && preferences->Defaults() != nullptr ? preferences->Defaults()->levels : 1;
    int32_t count = stored;
    if ((mods & kMouseCtrl) == 0) {
        char text[kAskTextCapacity];
        std::snprintf(text, sizeof text, "%i", stored);
        if (AskText("Set Number of Levels", "Levels", text, 3) == 0)
            return 1;
        // Text that holds no number keeps the stored value.
        int32_t typed = 0;
        if (std::sscanf(text, "%i", &typed) == 1)
            count = typed;
    }
    SetSides(std::clamp(count, 1, 16), 0);
    return 1;
}

int32_t V_DesignPane::DoCommand(int32_t code, int32_t modifiers)
{
    const struct {
        uint32_t code;
        int16_t kind;
    } kViews[] = {{FourCC("VTOP"), kViewTop}, {FourCC("VBOT"), kViewBottom}, {FourCC("VFRN"), kViewFront},
                  {FourCC("VBAK"), kViewBack}, {FourCC("VRIT"), kViewRight}, {FourCC("VLFT"), kViewLeft}};
    const auto c = static_cast<uint32_t>(code);
    int32_t kind = 0;
    for (const auto& v : kViews)
        if (c == v.code)
            kind = v.kind;
    // The shape commands: a kind (end kept) or an end style (kind kept).
    const struct {
        uint32_t code;
        int32_t kind, end;
    } kStyles[] = {{FourCC("EXTR"), 1, -1}, {FourCC("CONV"), 2, -1}, {FourCC("ELLP"), 4, -1},
                   {FourCC("DOBL"), -1, 3}, {FourCC("SNGL"), -1, 4}};
    const auto* style = std::find_if(std::begin(kStyles), std::end(kStyles), [c](const auto& s) { return s.code == c; });
    const bool observing = c == FourCC("TILT") || c == FourCC("CTOV") || c == FourCC("OTCV") ||
                           c == FourCC("CTRV") || c == FourCC("CTRO");
    const bool ours = kind != 0 || observing || c == FourCC("VOPP") || c == FourCC("OBJP") || c == FourCC("LEVL") ||
                      c == FourCC("OCTR") || c == FourCC("OCTO") || c == FourCC("FLIP") || style != std::end(kStyles);
    if (!ours)
        return V_EditPane::DoCommand(code, modifiers);
    if (dragState != kDragIdle)
        return 0;
    if (style != std::end(kStyles))
        return SetShapeStyle(style->kind, style->end);
    if (c == FourCC("FLIP")) {
        FlipSelection(-1);
        return 1;
    }
    if (c == FourCC("OBJP")) {
        ShowProperties();
        return 1;
    }
    if (observing) {
        ObserverCommand(c);
        return 1;
    }
    if (c == FourCC("LEVL"))
        return SetLevels(modifiers);
    if (c == FourCC("OCTR") || c == FourCC("OCTO")) {
        V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
        V_PrefDefaults* defaults = preferences != nullptr ? preferences->Defaults() : nullptr;
        if (defaults == nullptr || planView == nullptr)
            return 1;
        const V_Vector3 home{defaults->home[0], defaults->home[1], defaults->home[2]};
        V_Vector3 inView = planView->MapPoint(kMapWorldToView, home);
        if (c == FourCC("OCTO")) {
            CentreView(V_Point2{inView.x, inView.y});
            Refresh();
            return 1;
        }
        // The home point's depth stays; its two in-plane coordinates take the pane's centre.
        const V_Point2 centre = ScreenToWorld(VisibleMiddle(), 1);
        inView.x = centre.x;
        inView.y = centre.y;
        const V_Vector3 moved = planView->MapPoint(kMapViewToWorld, inView);
        defaults->home[0] = moved.x;
        defaults->home[1] = moved.y;
        defaults->home[2] = moved.z;
        return 1;
    }
    if (c == FourCC("VOPP")) {
        // 1 and 2, 3 and 4, 5 and 6 face each other.
        const int32_t now = planView != nullptr ? planView->GetViewKind() : 0;
        if (now < kViewTop || now > kViewLeft)
            return 1;
        kind = now % 2 == 1 ? now + 1 : now - 1;
    }
    auto* window = dynamic_cast<V_EditWindow*>(owner);
    if (window != nullptr)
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
    const plat::Point middle = VisibleMiddle();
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

namespace {

// An extent in a plan view's axes (h, v), in world units.
struct ViewExtent {
    bool any = false;
    double low[2] = {};
    double high[2] = {};
    void Add(double h, double v)
    {
        if (!any) {
            low[0] = high[0] = h;
            low[1] = high[1] = v;
            any = true;
            return;
        }
        low[0] = std::min(low[0], h);
        low[1] = std::min(low[1], v);
        high[0] = std::max(high[0], h);
        high[1] = std::max(high[1], v);
    }
    // Whether it meets the extent of `half` around `centre` on both axes.
    [[nodiscard]] bool Meets(const double centre[2], const double half[2]) const
    {
        return any && low[0] <= centre[0] + half[0] && high[0] >= centre[0] - half[0] &&
               low[1] <= centre[1] + half[1] && high[1] >= centre[1] - half[1];
    }
};

// How far inside the view's edge the walker's glyph must stand to count as shown, pixels.
constexpr int32_t kFirstLookMargin = 16;
// Zoomed out by halves at most this often: beyond, the walker and the garden are further
// apart than any view shows.
constexpr int32_t kFirstLookZoomSteps = 12;

}  // namespace

void V_DesignPane::FirstLook()
{
    (void)DoCommand(static_cast<int32_t>(FourCC("OCTO")), 0);
    if (planView == nullptr || observer == nullptr || world == nullptr || dragState != kDragIdle)
        return;
    // The garden: the world's objects but the ground, which lies under all of it.
    ViewExtent garden;
    const V_Object3D* ground = PlantListGetGroundObject();
    for (int32_t i = 0; i < world->ChildCount(); ++i) {
        const V_Object3D* child = world->Child(i);
        if (child == nullptr || child == ground)
            continue;
        const V_Box16& b = child->worldBox;
        if (b.min[0] > b.max[0] || b.min[1] > b.max[1] || b.min[2] > b.max[2])
            continue;
        for (const int16_t* corner : {b.min, b.max}) {
            const V_Vector3 p = planView->MapPoint(
                kMapWorldToView, V_Vector3{IntToFixed(corner[0]), IntToFixed(corner[1]), IntToFixed(corner[2])});
            garden.Add(FixedToDouble(p.x), FixedToDouble(p.y));
        }
    }
    const V_Vector3 eye = planView->MapPoint(kMapWorldToView, observer->position);
    const double walker[2] = {FixedToDouble(eye.x), FixedToDouble(eye.y)};
    ViewExtent must = garden;
    if (!must.any)
        must.Add(walker[0], walker[1]);
    ViewExtent both = garden;
    both.Add(walker[0], walker[1]);

    const plat::Rect visible = VisibleBounds();
    const int32_t width = visible.right - visible.left;
    const int32_t height = visible.bottom - visible.top;
    if (width <= 0 || height <= 0)
        return;
    const int32_t margin = std::min({kFirstLookMargin, width / 4, height / 4});
    // The half extent shown with the margin, in world units, at the zoom now.
    const auto halfShown = [&](double out[2]) {
        const double perPixel = 1.0 / std::max(FixedToDouble(zoom), 1e-9);
        out[0] = (width / 2.0 - margin) * perPixel;
        out[1] = (height / 2.0 - margin) * perPixel;
    };
    double half[2];
    halfShown(half);
    const V_Point2 home = ScreenToWorld(VisibleMiddle(), 1);
    const double homeCentre[2] = {FixedToDouble(home.x), FixedToDouble(home.y)};
    if (must.Meets(homeCentre, half))
        return;

    double centre[2] = {};
    for (int32_t step = 0;; ++step) {
        // As little off the home point as brings the walker inside the edge; then, if the
        // garden is still beyond it, towards the middle of the two as far as he stays in.
        for (int32_t a = 0; a < 2; ++a)
            centre[a] = std::clamp(homeCentre[a], walker[a] - half[a], walker[a] + half[a]);
        if (!must.Meets(centre, half))
            for (int32_t a = 0; a < 2; ++a)
                centre[a] = std::clamp((both.low[a] + both.high[a]) / 2, walker[a] - half[a], walker[a] + half[a]);
        if (must.Meets(centre, half) || step == kFirstLookZoomSteps || owner == nullptr)
            break;
        const double before = GetMagnification();
        owner->SetWindowZoom(owner->GetWindowZoom() / 2);
        if (!(GetMagnification() < before))
            break;
        halfShown(half);
    }
    CentreView(V_Point2{DoubleToFixed(centre[0]), DoubleToFixed(centre[1])});
    Refresh();
}

void V_DesignPane::SetReferencePoint(const V_Vector3& point)
{
    referencePoint = point;
    CentreView(V_Point2{point.x, point.y});
}

void V_DesignPane::Refresh()
{
    staleArea = {};
    if (IsPlaced() != 0)
        Draw(kPlanUpdateRedraw);
}

void V_DesignPane::DrawObject(V_Object3D*) { Refresh(); }

bool V_DesignPane::BoxInView(const V_Box16& b, int32_t widen, V_Point2& low, V_Point2& high) const
{
    if (planView == nullptr || b.min[0] > b.max[0] || b.min[1] > b.max[1] || b.min[2] > b.max[2])
        return false;
    // The views only turn and mirror the axes, so the corners of the box bound it.
    Fixed minH = INT32_MAX, maxH = INT32_MIN, minV = INT32_MAX, maxV = INT32_MIN;
    for (int32_t corner = 0; corner < 8; ++corner) {
        const V_Vector3 p{IntToFixed(((corner & 1) != 0 ? b.max[0] + widen : b.min[0] - widen)),
                          IntToFixed(((corner & 2) != 0 ? b.max[1] + widen : b.min[1] - widen)),
                          IntToFixed(((corner & 4) != 0 ? b.max[2] + widen : b.min[2] - widen))};
        const V_Vector3 m = planView->MapPoint(kMapWorldToView, p);
        minH = std::min(minH, m.x);
        maxH = std::max(maxH, m.x);
        minV = std::min(minV, m.y);
        maxV = std::max(maxV, m.y);
    }
    low = V_Point2{minH, minV};
    high = V_Point2{maxH, maxV};
    return true;
}

plat::Rect V_DesignPane::DrawnPixels(const V_GardenObject& o) const
{
    // The box in whole units may fall short of the corners it rounds by up to a unit.
    V_Point2 low{}, high{};
    if (!BoxInView(o.worldBox, 1, low, high))
        return {};
    const plat::Point topLeft = WorldToScreen(V_Point2{low.x, high.y}, 1);
    const plat::Point bottomRight = WorldToScreen(V_Point2{high.x, low.y}, 1);
    plat::Rect r{topLeft.x, topLeft.y, bottomRight.x + 1, bottomRight.y + 1};
    r.Inflate(kDrawnReach, kDrawnReach);
    return r;
}

void V_DesignPane::DrawObjectsArea(const V_TypedArray<V_Object3D*>& objects)
{
    if (IsPlaced() == 0 || world == nullptr || planView == nullptr) {
        staleArea = {};
        Refresh();
        return;
    }
    FrameView();
    plat::Rect area = staleArea;
    staleArea = {};
    for (int32_t i = 0; i < objects.Count(); ++i) {
        // New to this view: outlines made here, as a whole redraw would make them.
        if (auto* o = dynamic_cast<V_GardenObject*>(objects.Item(i)); o != nullptr)
            o->AddPlanView(planView);
        ForEachGarden(objects.Item(i), [&](V_GardenObject& o) { area = area.United(DrawnPixels(o)); });
    }
    area = area.Intersected(localBounds);
    if (!area.IsEmpty())
        DrawArea(area);
}

void V_DesignPane::DrawArea(const plat::Rect& area)
{
    const V_PaneFocusScope focus(this);
    const plat::HDC dc = GetCurrentDC();
    if (dc == nullptr)
        return;
    // The clip the context had comes back afterwards (none: the whole window).
    const plat::HRGN kept = plat::CreateRectRgn(0, 0, 0, 0);
    const bool hadClip = kept != nullptr && plat::GetClipRgn(dc, kept) == 1;
    (void)plat::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    drawArea = area;
    Draw(kPlanUpdateRedraw);
    drawArea = {};
    (void)plat::SelectClipRgn(dc, hadClip ? kept : nullptr);
    if (kept != nullptr)
        plat::DeleteObject(kept);
    // The next drawing frames the record for the whole pane again.
    FrameView();
}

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
    if (IsPlaced() != 0) {
        // An object put beyond the range the bars had must be reachable at once.
        ComputeScrollLimits();
        UpdateScrollBars(0);
        Draw(kUpdateFull);
    }
}

void V_DesignPane::GetWorldRect(plat::Rect& out)
{
    V_EditPane::GetWorldRect(out);
    if (planView == nullptr)
        return;
    int32_t minH = INT32_MAX, maxH = INT32_MIN, minV = INT32_MAX, maxV = INT32_MIN;
    const auto take = [&](V_GardenObject& o) {
        V_Point2 low{}, high{};
        if (o.kind == kObjectWorldRoot || !BoxInView(o.worldBox, 0, low, high))
            return;
        minH = std::min(minH, low.x >> 16);
        maxH = std::max(maxH, high.x >> 16);
        minV = std::min(minV, low.y >> 16);
        maxV = std::max(maxV, high.y >> 16);
    };
    ForEachGarden(world, take);
    ForEachGarden(traceRoot, take);
    if (minH > maxH)
        return;
    out = plat::Rect{std::min(out.left, minH), std::max(out.top, maxV), std::max(out.right, maxH),
                     std::min(out.bottom, minV)};
}

void V_DesignPane::ComputeScrollLimits()
{
    // Objects placed since the content was taken widen it; what automatic scrolling added
    // stays.
    plat::Rect objects{};
    GetContentRect(objects);
    contentRect = plat::Rect{std::min(contentRect.left, objects.left), std::min(contentRect.top, objects.top),
                             std::max(contentRect.right, objects.right),
                             std::max(contentRect.bottom, objects.bottom)};
    V_EditPane::ComputeScrollLimits();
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

// ---- The observer glyph --------------------------------------------------------------------------

void V_DesignPane::SetObserver(V_DesignObserver* newObserver, const V_ObserverGlyphs& images)
{
    observer = newObserver;
    glyphs = images;
}

void V_DesignPane::DrawObserverGlyph()
{
    if (observer != nullptr && planView != nullptr)
        observer->Draw(*planView, glyphs);
}

int32_t V_DesignPane::PressObserver(int32_t x, int32_t y, int32_t mods)
{
    if (observer == nullptr || planView == nullptr)
        return 0;
    FrameView();
    PlanPoint at{x, y};
    if (observer->HitTest(at, *planView) == 0)
        return 0;
    // The observer is dragged whatever tool was current; the window gets it back after.
    previousTool = owner != nullptr ? owner->GetCurrentTool() : tool;
    tool = (mods & kMouseCtrl) != 0 ? kToolTurnObserver : kToolMoveObserver;
    if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
        window->SetTool(tool);
    // The pane keeps the observer tool itself: a window that knows no such tool still
    // hands the drag back here.
    observerDrag = static_cast<int16_t>(tool);
    dragAlways = 1;
    const plat::Point snapped{at.x, at.y};
    tracking[kPressPoint] = tracking[kCurrentPoint] = tracking[kLastDrawnPoint] = snapped;
    return kPartBody;
}

void V_DesignPane::EndObserverDrag()
{
    if (observerDrag == 0)
        return;
    observerDrag = 0;
    dragAlways = 0;
    tool = previousTool;
    if (auto* window = dynamic_cast<V_EditWindow*>(owner); window != nullptr)
        window->SetTool(previousTool);
}

void V_DesignPane::CommitObserver(int32_t)
{
    const V_Point2 b = ScreenToWorld(tracking[kLastDrawnPoint], 1);
    V_Vector3 inView = planView->MapPoint(kMapWorldToView, observer->position);
    // Neither change is a viewpoint of its own.
    const int16_t recording = observer->recordMode;
    observer->recordMode = 0;
    if (observerDrag == kToolMoveObserver) {
        // The observer keeps its height: only the in-plane difference moves it.
        const V_Vector3 release = planView->MapPlanePoint(kMapViewToWorld, b.x, b.y);
        inView.z = 0;
        const V_Vector3 flat = planView->MapPoint(kMapViewToWorld, inView);
        observer->MoveBy(FixedSub(release.x, flat.x), FixedSub(release.y, flat.y), FixedSub(release.z, flat.z));
    } else {
        const double dh = FixedToDouble(FixedSub(b.x, inView.x));
        const double dv = FixedToDouble(FixedSub(b.y, inView.y));
        Fixed toward = dh == 0.0 && dv == 0.0 ? 0 : DoubleToFixed(std::atan2(dv, dh));
        // In the top and front views the observer's zero angle looks up the view, a quarter
        // turn counterclockwise of the view's +x: the drop's direction less that quarter.
        if (planView->GetDepthAxis() == 2 || planView->GetDepthAxis() == 3)
            toward = FixedSub(toward, kQuarterTurn);
        V_Vector3 angles{};
        observer->GetAngles(angles);
        V_Vector3 viewAngles = planView->MapRotation(kMapWorldToView, angles);
        viewAngles.z = toward;
        const V_Vector3 turned = planView->MapRotation(kMapViewToWorld, viewAngles);
        observer->TurnTo(turned.x, turned.y, turned.z);
    }
    observer->recordMode = recording;
    observer->AfterMove(*planView);
    EndObserverDrag();
    Refresh();
    Raise(kNotifyModelEdit, kCodeObserverMoved);
}

void V_DesignPane::ObserverCommand(uint32_t c)
{
    if (observer == nullptr || planView == nullptr)
        return;
    V_Preferences* preferences = owner != nullptr ? owner->GetOwnerPreferences() : nullptr;
    V_PrefDefaults* defaults = preferences != nullptr ? preferences->Defaults() : nullptr;
    const V_Vector3 eye = planView->MapPoint(kMapWorldToView, observer->position);
    if (c == FourCC("TILT")) {
        observer->Level();
    } else if (c == FourCC("CTOV")) {
        CentreView(V_Point2{eye.x, eye.y});
        Refresh();
        return;
    } else if (c == FourCC("CTRV")) {
        if (defaults != nullptr) {
            defaults->home[0] = observer->position.x;
            defaults->home[1] = observer->position.y;
            defaults->home[2] = observer->position.z;
        }
        return;
    } else {
        // 'OTCV' to the pane's centre, 'CTRO' to the home point: within the view's plane.
        V_Point2 target{};
        if (c == FourCC("OTCV")) {
            target = ScreenToWorld(VisibleMiddle(), 1);
        } else {
            if (defaults == nullptr)
                return;
            const V_Vector3 home =
                planView->MapPoint(kMapWorldToView, V_Vector3{defaults->home[0], defaults->home[1], defaults->home[2]});
            target = V_Point2{home.x, home.y};
        }
        const V_Vector3 by =
            planView->MapPoint(kMapViewToWorld, V_Vector3{FixedSub(target.x, eye.x), FixedSub(target.y, eye.y), 0});
        observer->MoveBy(by.x, by.y, by.z);
    }
    Refresh();
    Raise(kNotifyModelEdit, kCodeObserverMoved);
}

void V_DesignPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    // The hide, lock, pick-colour and points tools act on the object a still click
    // pressed as on one dragged: the drag machine commits only drags. The press is over
    // before the release is tracked, so a Ctrl click does not also move the reference marker.
    if (!rightClick && dragState == kDragPressed && dragList != nullptr && dragList->Count() > 0 &&
        (tool == kToolHide || tool == kToolLock || tool == kToolPickColour || tool == kToolPoints)) {
        CommitDrag(flags);
        ResetDrag(1);
    }
    V_EditPane::MouseUp(x, y, flags);
    // A press on the glyph that never became a drag commits nothing, but the tool goes back.
    EndObserverDrag();
}

// ---- Editors ---------------------------------------------------------------------------------------

void V_DesignPane::CancelDrag() { OpenEditor(); }

namespace {

// Widens box (left, top, right, bottom) by the outline boxes of the object and everything in
// it as the view draws them; answers whether any had one.
bool AddOutlineBoxes(const V_Object3D* object, int32_t viewIndex, int32_t box[4], bool any)
{
    if (const auto* garden = dynamic_cast<const V_GardenObject*>(object); garden != nullptr)
        if (const V_PlanOutline* o = garden->GetPlanOutline(viewIndex); o != nullptr && o->maxH > o->minH) {
            const int32_t outline[4] = {o->minH, o->minV, o->maxH, o->maxV};
            for (int32_t k = 0; k < 4; ++k)
                box[k] = !any ? outline[k] : k < 2 ? std::min(box[k], outline[k]) : std::max(box[k], outline[k]);
            any = true;
        }
    for (int32_t i = 0; object != nullptr && i < object->ChildCount(); ++i)
        any = AddOutlineBoxes(object->Child(i), viewIndex, box, any);
    return any;
}

}  // namespace

void V_DesignPane::OpenEditor()
{
    V_Object3D* object = dragList != nullptr && dragList->Count() > 0 ? dragList->Item(0) : nullptr;
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
    V_GardenObject* garden = AsGarden(object);
    int32_t kind = 0;
    switch (tool) {
    case kToolSurfaceEdit: kind = kKindSurfaceEditor; break;
    case kToolLighting: kind = kKindLightingModel; break;
    case kToolTumble: kind = kKindTumbleEditor; break;
    default: break;
    }
    if (garden != nullptr && garden->IsGroup() && planView != nullptr && kind != 0) {
        // A shipped building or fence is a group: the click must not pass in silence.
        ResetDrag(1);
        if (AddOutlineBoxes(garden, planView->GetIndex(), refusedBox, false)) {
            refusedTool = tool;
            ShowStatusText(0, 0, nullptr, tool == kToolSurfaceEdit ? kGroupFaceHelp : kGroupEditorHelp);
        }
        plat::MessageBeep(0);
        return;
    }
    if (garden == nullptr || garden->IsGroup() || planView == nullptr) {
        ResetDrag(1);
        return;
    }
    V_Surface* surface = garden->GetSurface(garden->GetHitSide(*planView));
    ResetDrag(1);
    // Only the Surface Editor needs the face; the others edit the whole object.
    if (kind != 0 && (surface != nullptr || kind != kKindSurfaceEditor))
        OpenView(garden, surface, kind);
}

void V_DesignPane::OpenView(V_Object3D* object, V_Surface* surface, int32_t kind)
{
    auto* design = dynamic_cast<V_DesignDocument*>(document);
    if (design == nullptr)
        return;
    const double zoom = owner != nullptr ? owner->GetWindowZoom() : 0.0;
    design->FindOrOpenView(object, DoubleToFixed(zoom > 0.0 ? zoom : 1.0), surface, kind);
}

// ---- Help ------------------------------------------------------------------------------------------

const char* V_DesignPane::HelpText(int32_t x, int32_t y, int32_t mods)
{
    if (dragState != kDragIdle)
        return nullptr;
    const int32_t current = owner != nullptr ? owner->GetCurrentTool() : tool;
    if (refusedTool != 0) {
        const int32_t h = x + origin.x;
        const int32_t v = y + origin.y;
        if (current == refusedTool && h >= refusedBox[0] && h <= refusedBox[2] && v >= refusedBox[1] &&
            v <= refusedBox[3])
            return refusedTool == kToolSurfaceEdit ? kGroupFaceHelp : kGroupEditorHelp;
        refusedTool = 0;
    }
    if (observer != nullptr && planView != nullptr) {
        FrameView();
        PlanPoint at{x, y};
        if (observer->HitTest(at, *planView) != 0)
            return "The Observer represents your eyes in the virtual world.";
    }
    const bool ctrl = (mods & kMouseCtrl) != 0;
    constexpr const char* kZoomOutText = "Click to zoom out from an area by a factor of two.";
    constexpr const char* kZoomInText = "Click to zoom into an area by a factor of two.";
    switch (current) {
    case kToolSelect:
        return "Click on an object to select and reshape it. Drag to select multiple objects.";
    case kToolSurfaceEdit:
        return "Click on a surface to edit it, or click on the edge of an object to edit that surface.";
    case kToolZoomOut:
        return ctrl ? kZoomInText : kZoomOutText;
    case kToolZoomIn:
        return ctrl ? kZoomOutText : kZoomInText;
    case kToolScale:
        return "Click an object and drag its handles to resize it.";
    case kToolRotate:
        return "Click an object and drag around in a circle to change its rotation.";
    default:
        return nullptr;
    }
}

void V_DesignPane::ShowHelp(int32_t x, int32_t y, int32_t flags)
{
    const char* text = HelpText(x, y, flags);
    if (text == nullptr)
        return;
    const plat::Rect hot{std::max(localBounds.left, x - 8), std::max(localBounds.top, y - 8),
                         std::min(localBounds.right, x + 8), std::min(localBounds.bottom, y + 8)};
    ShowStatusText(x, y, &hot, text);
}
