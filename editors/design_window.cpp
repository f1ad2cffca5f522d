// The Design window: its shared parts, palette clicks, the object-defaults cache, the depth
// ruler, turning the view, the preferences and the two notification tables.
#include "editors/design_window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/ruler_pane.h"
#include "document/scene_document.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_pane.h"
#include "framework/button_group.h"
#include "framework/doc_frame.h"
#include "framework/popup.h"
#include "framework/v_window.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"

namespace {

// The first number of each row is the icon that ShapeStyleOfIcon searches for. Icons 106, 108 and
// 109 lie inside the 102 to 111 span that DoButton tests but have no row. 106 is turned away there
// by name, while 108 and 109 find no style and change nothing.
constexpr V_ShapeStyle kShapeStyles[] = {
    {110, 1, 3}, {105, 2, 3}, {102, 4, 3}, {107, 2, 1}, {111, 2, 2}, {103, 4, 1}, {104, 4, 2},
};

// Ordered by view kind, counting from 1: SetTitle reads entry kind - 1, so kind 3 gives "Front".
// Moving an entry puts the wrong name on the windows.
constexpr const char* kViewNames[] = {"Top", "Bottom", "Front", "Back", "Right", "Left"};

// Tools after which the pane ends a drag that is still going (the window's tool changed
// under it).
constexpr int32_t kToolEndsDragA = 53;
constexpr int32_t kToolEndsDragB = 140;
// The tool palette's Tumble Editor tool, whose icon lies among the shape icons.
constexpr int32_t kToolTumbleIcon = 106;
// Tools the window records without the edit window's help.
constexpr int32_t kOwnTools[] = {10, 11, 67, 400};

// Tool palette buttons that carry alternatives, and the Select button.
constexpr int32_t kToolButtonViewGroup = 1;
constexpr int32_t kToolButtonShapeGroup = 3;
constexpr int32_t kToolButtonViewPalette = 8;

// Window kind the depth-ruler palette window answers to (GetWindow).
constexpr int32_t kDepthRulerWindow = 1024;
constexpr int32_t kToolSelectButton = 56;

// Whole units, rounded half up (the fraction's top bit adds one).
int32_t RoundUnits(Fixed value) { return (value >> 16) + ((value & 0x8000) != 0 ? 1 : 0); }

// The match is exact in all three channels. A colour read back from a ruler marker has to be
// compared with one at the same precision, which SettingsChanged sees to before it calls this.
bool SameColour(const RGB48& a, const RGB48& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The two corners may hold their values in either order on each axis, while low and high are
// already sorted. Corners 5 and 2 therefore match a cached low of 2 and high of 5, and swapping
// the corners does not count as a change.
bool SameBox(const V_PrefDefaults& d, const Fixed low[3], const Fixed high[3])
{
    for (int32_t i = 0; i < 3; ++i)
        if (std::min(d.cornerA[i], d.cornerB[i]) != low[i] || std::max(d.cornerA[i], d.cornerB[i]) != high[i])
            return false;
    return true;
}

}  // namespace

// Returns a pointer into the constant table above, so the caller must not free it, or null when
// the icon has no row.
const V_ShapeStyle* ShapeStyleOfIcon(int32_t icon)
{
    for (const V_ShapeStyle& s : kShapeStyles)
        if (s.icon == icon)
            return &s;
    return nullptr;
}

// ---- Life ---------------------------------------------------------------------------------------

V_EditPane* V_DesignWindow::CreateEditPane() { return NewObject<V_DesignPane>(); }

// Null when there is no edit pane yet or it is of another class, so callers test the answer before
// using it.
V_DesignPane* V_DesignWindow::Pane() const { return dynamic_cast<V_DesignPane*>(editPane); }

V_DesignDocument* V_DesignWindow::DesignDocument() const { return dynamic_cast<V_DesignDocument*>(Document()); }

// The request goes to the document with this window as the parent, which is how several windows
// can come to hold the same palette or depth ruler. Without a document the answer is null, the
// casts in Init give null as well, and the code that uses the parts tests for that.
V_Object* V_DesignWindow::AskDesignPart(int32_t id)
{
    V_Controller* document = Document();
    return document != nullptr ? document->CreateChild(this, id) : nullptr;
}

// The context must carry a V_PlanView pointer in its kContextPlanView word, since the cast cannot
// check it. If the edit window fails to start, its code is returned at once and no shared part has
// been asked for.
int32_t V_DesignWindow::Init(V_DocFrame* owner)
{
    const V_ControllerContext* context = GetContext();
    const auto* view = context != nullptr ? reinterpret_cast<const V_PlanView*>(context->words[kContextPlanView])
                                          : nullptr;
    // Set before the edit window's Init, so that whatever runs inside that call already sees the
    // right index. Without a plan view the index is 0.
    viewIndex = view != nullptr ? view->GetIndex() : 0;
    if (const int32_t r = V_EditWindow::Init(owner); r != 0)
        return r;
    toolPalette = dynamic_cast<V_RadioGroup*>(AskDesignPart(kDesignPartToolPalette));
    shapePalette = dynamic_cast<V_ButtonGroup*>(AskDesignPart(kDesignPartShapePalette));
    viewGroup = dynamic_cast<V_RadioGroup*>(AskDesignPart(kEditPartViewGroup));
    shapeGroup = dynamic_cast<V_RadioGroup*>(AskDesignPart(kEditPartShapeGroup));
    viewPalette = dynamic_cast<V_RadioGroup*>(AskDesignPart(kDesignPartViewPalette));
    // The edit window's Init may already have filled this in, and a list it has set is kept.
    if (layerList == nullptr)
        layerList = dynamic_cast<V_LayerListPane*>(AskDesignPart(kEditPartLayerList));
    depthRuler = dynamic_cast<V_RulerPane*>(AskDesignPart(kDesignPartDepthRuler));
    headerPane = dynamic_cast<V_Pane*>(AskDesignPart(kDesignPartHeader));
    // These two are second names for the shared palettes, not further objects. Destroy clears them
    // again before the edit window's own clean-up.
    toolGroup = toolPalette;
    opacityGroup = shapePalette;
    if (hRuler != nullptr)
        hRuler->EnsureSecondHandle();
    if (vRuler != nullptr)
        vRuler->EnsureSecondHandle();

    if (V_DesignPane* pane = Pane(); pane != nullptr) {
        if (view != nullptr)
            pane->SetView(view->GetViewKind(), view->GetIndex());
        pane->SetWorld(dynamic_cast<V_GardenObject*>(reinterpret_cast<V_Object3D*>(context->words[0])), Document());
    }
    // A ruler that already answers to another window is left there. This window takes it over
    // later, when OnState runs for a state other than 2 or 12.
    if (depthRuler != nullptr && depthRuler->owner == nullptr)
        AttachDepthRuler();
    SetTool(kToolSelectButton);
    UpdateRulerRanges(kRangesFromCache | kRangesDepth | kRangesHorizontalVertical);
    // The call above has just filled the cache. Clearing the bits makes the range update inside
    // SetupRulers read the corners from the preferences once more instead of using what was loaded
    // during start-up.
    cacheBits = 0;
    SetupRulers();
    SetTitle(nullptr);
    return 0;
}

// Each shared part is let go only if it still answers to this window. Another window may have
// claimed it since through OnState, and clearing the owner without the test would cut that window
// off from its palettes and ruler.
void V_DesignWindow::Destroy()
{
    // The shared parts stay with the document: they only lose this window.
    if (depthRuler != nullptr && depthRuler->owner == this) {
        depthRuler->SetOwnerWindow(nullptr);
        depthRuler->SetPlanView(nullptr);
    }
    // Their owner passes on to the groups they carry as alternatives.
    for (V_ButtonGroup* g : {static_cast<V_ButtonGroup*>(toolPalette), shapePalette,
                             static_cast<V_ButtonGroup*>(viewPalette)}) {
        // The shape palette is held as a plain V_ButtonGroup, so both derived classes are tried.
        // The owner is compared after the cast, and a null group or one of neither class passes
        // through untouched.
        if (auto* radio = dynamic_cast<V_RadioGroup*>(g); radio != nullptr && radio->owner == this)
            radio->SetOwner(nullptr);
        if (auto* mode = dynamic_cast<V_ModeGroup*>(g); mode != nullptr && mode->owner == this)
            mode->SetOwner(nullptr);
    }
    if (auto* header = dynamic_cast<V_DesignHeaderPane*>(headerPane); header != nullptr && header->owner == this)
        header->owner = nullptr;
    // Cleared before the edit window's Destroy so that it cannot reach the shared palettes through
    // these second names.
    toolGroup = nullptr;
    opacityGroup = nullptr;
    V_EditWindow::Destroy();
}

// Builds a new part on each call and keeps no record of it here. Storing the result is left to the
// asker, as Init does with the parts it gets through AskDesignPart. Ids that are not the Design
// window's own go to the edit window.
V_Object* V_DesignWindow::CreateChild(V_Controller* parent, int32_t id)
{
    switch (id) {
    case kDesignPartToolPalette:
        return NewChildGroup<V_DesignToolPalette>(3);
    case kDesignPartShapePalette:
        return NewChildGroup<V_ShapePalette>(3);
    case kDesignPartViewPalette:
        return NewChildGroup<V_DesignViewPalette>(3);
    case kDesignPartDepthRuler:
        return NewDepthRuler();
    case kDesignPartHeader:
        return NewHeaderPane();
    default:
        return V_EditWindow::CreateChild(parent, id);
    }
}

void V_DesignWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    if (child == kDepthRulerWindow) {
        // The depth ruler fills the palette window it stands in.
        if (depthRuler != nullptr && depthRuler->GetWindow() != nullptr) {
            // The window's bounds are moved to the origin, because the pane is placed relative to
            // its window. Bounds from (100, 50) to (140, 350) give a rectangle from (0, 0) to (40,
            // 300).
            plat::Rect client{};
            depthRuler->GetWindow()->GetBounds(client);
            rect = plat::Rect{0, 0, client.right - client.left, client.bottom - client.top};
        }
        return;
    }
    if (child == kEditPartColorButton && colorButton != nullptr && part2 != nullptr &&
        colorButton->GetWindow() != part2->GetWindow()) {
        // The colour strip hangs under the tool palette's host; in a window without that
        // host (another view's tool column) it takes no room.
        rect.right = rect.left;
        rect.bottom = rect.top;
        return;
    }
    V_EditWindow::LayoutChild(rect, flag, child);
}

// Every object counts as editable here, and the argument is not looked at.
int32_t V_DesignWindow::EditsObject(V_Object*) { return 1; }

// The pane holds pointers to objects, in its selection for one, so it has to hear of an object
// that leaves the world before those pointers are used again.
void V_DesignWindow::ObjectLeftWorld(V_Object3D* object)
{
    if (V_DesignPane* pane = Pane(); pane != nullptr)
        pane->ForgetObject(object);
}

// Runs in three steps: claim the shared parts, let the edit window handle the state, then do the
// Design window's share. States 2 and 12 skip the claim, so a window in one of them does not pull
// the palettes away from the window that has them.
int32_t V_DesignWindow::OnState(int32_t code)
{
    if (code != 2 && code != 12) {
        // The shared palettes go into this window's hosts and answer to it.
        if (auto* host = dynamic_cast<V_PopupPane*>(part2); host != nullptr && toolPalette != nullptr)
            host->SetButtonGroup(toolPalette);
        if (toolPalette != nullptr) {
            toolPalette->SetButtonAlternatives(kToolButtonViewGroup, viewGroup);
            toolPalette->SetButtonAlternatives(kToolButtonShapeGroup, shapeGroup);
            toolPalette->SetButtonAlternatives(kToolButtonViewPalette, viewPalette);
        }
        if (shapePalette != nullptr)
            shapePalette->SetOwner(this);
        if (auto* host = dynamic_cast<V_PopupPane*>(part3); host != nullptr && shapePalette != nullptr)
            host->SetButtonGroup(shapePalette);
        if (viewPalette != nullptr)
            viewPalette->SetOwner(this);
        if (auto* header = dynamic_cast<V_DesignHeaderPane*>(headerPane); header != nullptr)
            header->owner = this;
        AttachDepthRuler();
    }
    // The answer is kept and returned unchanged at the end, since the steps below must still run
    // whatever the edit window says.
    const int32_t answer = V_EditWindow::OnState(code);
    // The edit window hangs the zoom modes on the first tool button; the Design palette's
    // first button has none.
    if (toolPalette != nullptr && code != 2 && code != 12)
        toolPalette->SetButtonAlternatives(0, nullptr);
    switch (code) {
    case 1:
        // With the tool at 0, DoButton sees neither of the tools that end a drag, so replaying the
        // palette's pressed button cancels no tracking. The replay makes the window take up the
        // tool the shared palette shows. If no button is down, FirstDown is negative and the tool
        // stays 0.
        currentTool = 0;
        if (toolPalette != nullptr)
            if (const int32_t down = toolPalette->FirstDown(); down >= 0)
                DoButton(toolPalette->ButtonIcon(down), 0, 1);
        break;
    case 2:
    case 7:
    case 12:
        RedrawDepthRuler(1);
        break;
    case 3: {
        // The ruler is added only when it stands in no window and the palette window has no pane
        // yet. Both tests are needed because the ruler is shared: without them a second Design
        // window reaching this state would add it again.
        if (depthRuler != nullptr && depthRuler->GetWindow() == nullptr) {
            if (V_Window* palette = GetWindow(kDepthRulerWindow); palette != nullptr && palette->PaneCount() == 0)
                (void)palette->AddPane(depthRuler);
        }
        SetTitle(nullptr);
        break;
    }
    default:
        break;
    }
    // Notify answers this pair by dropping the defaults cache and does not send it on to the
    // document. The next range asked for is then read from the preferences, which may have changed
    // while another window was in use.
    Notify(nullptr, kNotifyRefresh, kCodeGroundSky, 0);
    return answer;
}

// ---- Title and palette clicks -------------------------------------------------------------------

void V_DesignWindow::SetTitle(const char*)
{
    // The text argument is ignored, as the title follows from the view alone. Kind 3 gives "Front
    // View", and a window without a plan view is named as kViewTop. A kind outside 1 to 6 leaves
    // the name empty, which gives " View" rather than a read past the table.
    const int32_t kind = planView != nullptr ? planView->GetViewKind() : kViewTop;
    const char* name = kind >= 1 && kind <= static_cast<int32_t>(std::size(kViewNames)) ? kViewNames[kind - 1] : "";
    char text[kControllerTitleSize];
    (void)std::snprintf(text, sizeof text, "%s %s", name, "View");
    StoreTitle(text);
    // Only a placed pane names the window: asking GetWindow earlier would make one.
    if (editPane != nullptr && editPane->GetWindow() != nullptr)
        editPane->GetWindow()->SetTitle(title_);
}

void V_DesignWindow::DoButton(int32_t icon, int32_t flags, int32_t clickKind)
{
    // Kept because the branches below can change currentTool, and the last test must know which
    // tool was in use when the click came.
    const int32_t before = currentTool;
    if (std::find(std::begin(kOwnTools), std::end(kOwnTools), icon) != std::end(kOwnTools)) {
        // Recorded directly and not passed to the edit window. The cast loses nothing, as the
        // largest icon in the list is 400.
        currentTool = static_cast<int16_t>(icon);
    } else if (icon >= 102 && icon <= 111 && icon != kToolTumbleIcon) {
        // A single click only chooses the shape for new objects; a double click restyles
        // the selected shapes.
        if (const V_ShapeStyle* style = ShapeStyleOfIcon(icon); style != nullptr && clickKind == 2)
            if (V_DesignPane* pane = Pane(); pane != nullptr)
                (void)pane->SetShapeStyle(style->kind, style->variant);
    } else {
        V_EditWindow::DoButton(icon, flags, clickKind);
    }
    // Going from tool 53 to tool 10 cancels tracking and leaves the zoom mode alone. Going from
    // tool 56 to tool 10 leaves tracking alone and ends zoom mode 1. The test is on the old tool,
    // so even a click that only picks a shape ends tracking while tool 53 or 140 is set.
    if (before == kToolEndsDragA || before == kToolEndsDragB) {
        if (editPane != nullptr)
            editPane->CancelTracking();
    } else if (icon != kIconZoomMode && zoomMode == 1) {
        SetZoomMode(0);
    }
}

// ---- The object-defaults cache and the ruler ranges ---------------------------------------------

void V_DesignWindow::LoadDefaultsBox(int32_t bits)
{
    // Without preferences or defaults, both the box and the bits stay as they were. As long as bit
    // 1 is clear, the next reader comes back here and tries again.
    V_Preferences* p = GetPreferences();
    const V_PrefDefaults* d = p != nullptr ? p->Defaults() : nullptr;
    if (d == nullptr)
        return;
    // The corners are sorted axis by axis: values of 8 and 3 give a low of 3 and a high of 8.
    // Later code counts on low not being greater than high.
    for (int32_t i = 0; i < 3; ++i) {
        cacheLow[i] = std::min(d->cornerA[i], d->cornerB[i]);
        cacheHigh[i] = std::max(d->cornerA[i], d->cornerB[i]);
    }
    // The new bits are added to those already set, so a caller that loads for one purpose does not
    // clear another's mark.
    cacheBits = static_cast<uint8_t>(cacheBits | bits);
}

// Axes count from 1, so axis 2 reads entry 1 of the cache. Any other number gives an empty range
// at 0 instead of reading outside the arrays. The box is loaded on first use, after
// InvalidateDefaults or a fresh start has left bit 1 clear.
void V_DesignWindow::GetDefaultsRange(Fixed& low, Fixed& high, int32_t axis)
{
    if ((cacheBits & 1) == 0)
        LoadDefaultsBox(1);
    if (axis < 1 || axis > 3) {
        low = high = 0;
        return;
    }
    low = cacheLow[axis - 1];
    high = cacheHigh[axis - 1];
}

// Only top and bottom carry a result. Left and right stay 0, and without a plan view the whole
// rectangle does. Top takes the greater depth and bottom the smaller, so top is not less than
// bottom.
void V_DesignWindow::GetDepthRangeRect(plat::Rect& out)
{
    if ((cacheBits & 1) == 0)
        LoadDefaultsBox(1);
    out = plat::Rect{};
    if (planView == nullptr)
        return;
    const V_Vector3 a = planView->MapPoint(kMapWorldToView, V_Vector3{cacheLow[0], cacheLow[1], cacheLow[2]});
    const V_Vector3 b = planView->MapPoint(kMapWorldToView, V_Vector3{cacheHigh[0], cacheHigh[1], cacheHigh[2]});
    // Mapping into the view can turn the depth axis round, so the two z values are sorted again
    // after it. Rounding sends halves upwards: 2.5 is 0x28000, which shifts to 2 and gains 1 for
    // the set bit, giving 3, while -2.5 gives -2.
    out.top = RoundUnits(std::max(a.z, b.z));
    out.bottom = RoundUnits(std::min(a.z, b.z));
}

// The flags make two choices at once: which rulers are touched, and what is set on them. Ranges or
// origins without a ruler flag therefore change nothing, whereas kRangesMarks rebuilds the marks
// whichever rulers are named. Nothing is redrawn here, so callers follow with RedrawRulers or
// RedrawDepthRuler where the change must show.
void V_DesignWindow::UpdateRulerRanges(int32_t flags)
{
    const bool rulers = (flags & kRangesHorizontalVertical) != 0;
    const bool depth = (flags & kRangesDepth) != 0 && depthRuler != nullptr;
    if ((flags & kRangesFromCache) != 0) {
        auto setRange = [this](V_RulerPane* r) {
            if (r == nullptr)
                return;
            // The range is picked by the axis the ruler holds at this moment, so SetAxis has to
            // come before this call. A ruler with an axis outside 1 to 3 is given the range 0 to
            // 0.
            Fixed low = 0, high = 0;
            GetDefaultsRange(low, high, r->axis);
            r->SetSecondMarkPosition(low, high);
        };
        if (depth)
            setRange(depthRuler);
        if (rulers) {
            setRange(hRuler);
            setRange(vRuler);
        }
    }
    if ((flags & kRangesOrigins) != 0) {
        // Fetched once for all three axes and then handed out by axis number. The check in the
        // lambda keeps a ruler with no valid axis from indexing outside this array.
        Fixed origins[3];
        GetRulerOrigins(origins);
        auto setOrigin = [&origins](V_RulerPane* r) {
            if (r != nullptr && r->axis >= 1 && r->axis <= 3)
                r->SetOrigin(origins[r->axis - 1]);
        };
        if (rulers) {
            setOrigin(hRuler);
            setOrigin(vRuler);
        }
        if (depth)
            setOrigin(depthRuler);
    }
    if ((flags & kRangesMarks) != 0)
        RebuildRulerMarks();
}

// ---- The depth ruler, the rulers and the view ---------------------------------------------------

void V_DesignWindow::AttachDepthRuler()
{
    // The axis is set before the ranges and origins because UpdateRulerRanges looks both up by it.
    // In the opposite order the ruler would show the numbers of the view it came from. Drawing
    // comes last, when everything it needs is in place.
    if (depthRuler == nullptr)
        return;
    depthRuler->SetOwnerWindow(this);
    depthRuler->SetPlanView(planView);
    depthRuler->SetAxis(planView != nullptr ? planView->GetDepthAxis() : 3);
    UpdateRulerRanges(kRangesFromCache | kRangesOrigins | kRangesDepth);
    RedrawDepthRuler(1);
}

// A ruler that is not placed is left alone, so this can be called at any time. Zero only draws,
// and any other value lays the ruler out as well, which is needed after its flags or its window
// change.
void V_DesignWindow::RedrawDepthRuler(int32_t refit)
{
    if (depthRuler == nullptr || depthRuler->IsPlaced() == 0)
        return;
    if (refit != 0) {
        // Laying the ruler out gives it its plain flags; the editor's choice stays.
        const int32_t flags = depthRuler->GetFlags(1);
        depthRuler->Refit(1);
        depthRuler->SetFlags(flags, 1);
    } else
        depthRuler->Draw(kUpdateFull);
}

void V_DesignWindow::SetupRulers()
{
    // The ruler may be serving another window with another depth axis, so its axis is touched only
    // while it answers to this one.
    if (depthRuler != nullptr && depthRuler->owner == this)
        depthRuler->SetAxis(planView != nullptr ? planView->GetDepthAxis() : 3);
    V_EditWindow::SetupRulers();
    UpdateRulerRanges(kRangesFromCache | kRangesDepth | kRangesHorizontalVertical);
}

// The edit window goes first, so that the scale read from the horizontal ruler is the one that
// results from this call, including any clamping. Copying it keeps the depth ruler at the same
// scale as that ruler.
void V_DesignWindow::SetZoom(double zoom, int32_t clamp)
{
    V_EditWindow::SetZoom(zoom, clamp);
    if (depthRuler != nullptr && depthRuler->owner == this && hRuler != nullptr) {
        V_RulerScaleState state{};
        hRuler->GetScaleState(state);
        depthRuler->SetScaleState(state);
    }
}

// Turns the view while keeping the selection's centre as the reference point. The centre is taken
// in the old view, carried over in world coordinates, and mapped into the new view once the pane
// has turned. Asking for the kind already shown does nothing.
void V_DesignWindow::SetViewKind(int32_t kind)
{
    if (planView == nullptr || planView->GetViewKind() == kind)
        return;
    V_DesignPane* pane = Pane();
    V_Vector3 world{};
    if (pane != nullptr && pane->dragList != nullptr) {
        // The selection's centre, found through the drag list, which is empty between
        // drags and is left so.
        (void)pane->dragList->SetCount(0);
        if (pane->selection != nullptr)
            for (int32_t i = 0; i < pane->selection->Count(); ++i)
                (void)pane->dragList->AppendItem(pane->selection->Item(i));
        const V_Vector3 seen = pane->GetMouseWorldPoint();
        (void)pane->dragList->SetCount(0);
        // Has to happen before SetView, because the point was measured in the old view and only
        // the old mapping turns it into world coordinates correctly. If there is no drag list,
        // world stays at the origin.
        world = planView->MapPoint(kMapViewToWorld, seen);
    }
    if (pane != nullptr) {
        // A new look: the outlines of this view are built again for it.
        pane->SetView(static_cast<int16_t>(kind), planView->GetIndex());
        // Mapped after SetView on purpose: the same world point has different view coordinates
        // once the view has turned.
        pane->SetReferencePoint(planView->MapPoint(kMapWorldToView, world));
    } else {
        planView->SetViewKind(static_cast<int16_t>(kind));
    }
    if (depthRuler != nullptr && depthRuler->owner == this) {
        const int32_t axis = planView->GetDepthAxis();
        depthRuler->SetAxis(axis);
        Fixed low = 0, high = 0;
        GetDefaultsRange(low, high, axis);
        // The middle is taken as low plus half the span, so 2 and 10 give 2 + 4 = 6. Adding low
        // and high first could overflow the fixed-point type when both are large and of the same
        // sign.
        depthRuler->CentreOn(low + (high - low) / 2);
    }
    V_EditWindow::SetViewKind(kind);
}

void V_DesignWindow::ApplyRulerRange(int32_t axis)
{
    if (V_DesignPane* pane = Pane(); pane != nullptr)
        (void)pane->ApplyRulerRange(axis);
}

// Without a design document both arrays are filled with zeros, so the caller always gets defined
// values back.
void V_DesignWindow::GetWorldExtent(Fixed minimum[3], Fixed maximum[3]) const
{
    if (const V_DesignDocument* d = DesignDocument(); d != nullptr) {
        d->GetWorldExtent(minimum, maximum);
        return;
    }
    for (int32_t i = 0; i < 3; ++i)
        minimum[i] = maximum[i] = 0;
}

// ---- Preferences --------------------------------------------------------------------------------

void V_DesignWindow::SettingsChanged(V_Preferences* preferences, int32_t force)
{
    // The edit window handles its own share first, and the steps below build on it, such as
    // reading the units from hRuler. Each preference group is skipped while its GetChange is -1,
    // unless force is set.
    V_EditWindow::SettingsChanged(preferences, force);
    if (preferences == nullptr)
        return;
    // Collected here and used once at the end, so the ruler is laid out again only if its flag
    // byte changed and is simply redrawn otherwise.
    int32_t refit = 0;
    if (const V_PrefEditor* editor = preferences->Editor();
        depthRuler != nullptr && editor != nullptr && (editor->GetChange() != -1 || force != 0)) {
        // The depth ruler wears the editor colours the window's own rulers wear: paper, ink
        // (the colour a missing handle answers), the range handle and the origin handle.
        // Markers keep their colours at record precision, so they are compared that way.
        const RGB48* c = editor->colours;
        if (!SameColour(depthRuler->paper, c[0]))
            depthRuler->SetPaperColor(c[0]);
        if (!SameColour(depthRuler->ink, c[2]))
            depthRuler->SetInkColor(c[2]);
        auto want = [this](int32_t which, const RGB48& colour) {
            return depthRuler->GetMarker(which) != nullptr ? V_RulerMark::RecordColour(colour) : colour;
        };
        if (!SameColour(depthRuler->GetMarkerColor(kMarkExtent), want(kMarkExtent, c[5])))
            depthRuler->SetSecondMarkColor(c[5]);
        if (!SameColour(depthRuler->GetMarkerColor(kMarkOrigin), want(kMarkOrigin, c[3])))
            depthRuler->SetMarkerColor(kMarkOrigin, c[3]);
        depthRuler->SetFlags((editor->flags & kEditorSnapToGrid) != 0 ? 1 : 0, 4);
        const int32_t flagByte = (editor->flags & 8) != 0 ? kDepthRulerFlagsWithOrigin : kDepthRulerFlagsPlain;
        if (depthRuler->GetFlags(1) != flagByte) {
            depthRuler->SetFlags(flagByte, 1);
            refit = 1;
        }
    }
    if (const V_PrefDefaults* d = preferences->Defaults(); d != nullptr && (d->GetChange() != -1 || force != 0)) {
        if (!DefaultsCached() || !SameBox(*d, cacheLow, cacheHigh)) {
            // The explicit load matters when the box differs but the cache still counts as valid.
            // UpdateRulerRanges would then find bit 1 set and put the old range back on the
            // rulers.
            LoadDefaultsBox(1);
            UpdateRulerRanges(kRangesFromCache | kRangesDepth | kRangesHorizontalVertical);
            RedrawRulers(1);
        }
        if (V_DesignPane* pane = Pane(); pane != nullptr) {
            const V_Vector3 point{d->home[0], d->home[1], d->home[2]};
            if (!(pane->GetStoredViewPoint() == point))
                pane->SetStoredViewPoint(point);
        }
        // Done even when the box is unchanged, since the stored view point above may have moved by
        // itself. Only the horizontal and vertical rulers are named, so the depth ruler keeps its
        // origin here.
        UpdateRulerRanges(kRangesOrigins | kRangesHorizontalVertical);
    }
    if (const V_PrefUnits* u = preferences->Units();
        depthRuler != nullptr && hRuler != nullptr && u != nullptr && (u->GetChange() != -1 || force != 0))
        depthRuler->SetUnits(hRuler->Units());
    RedrawDepthRuler(refit);
}

// ---- Notifications from below ------------------------------------------------------------------

void V_DesignWindow::PassOn(int32_t type, int32_t code, int32_t extra)
{
    // The document sees this window as the sender, not the pane or palette that raised the notice.
    // HandleNotification relies on that when it compares the sender with this window for an
    // addition.
    if (V_Controller* document = Document(); document != nullptr)
        document->Notify(this, type, code, extra);
}

void V_DesignWindow::RedrawPane()
{
    if (V_DesignPane* pane = Pane(); pane != nullptr)
        pane->Refresh();
}

void V_DesignWindow::RedrawPart(V_Pane* pane)
{
    // Parts can be missing or not yet placed in a window, and such a part is passed over without
    // an error.
    if (pane != nullptr && pane->IsPlaced() != 0)
        pane->Draw(kUpdateFull);
}

void V_DesignWindow::RedrawLayerList() { RedrawPart(layerList); }

// 1006 the colour bar's colour, 1007 the current texture, onto the selection.
void V_DesignWindow::ApplyToSelection(int32_t what)
{
    // Any code other than kCodeColourPicked is taken as a texture, so a new caller must pass one
    // of the two codes.
    if (editPane == nullptr)
        return;
    if (what == kCodeColourPicked)
        editPane->SetColor(GetCurrentColor());
    else
        editPane->ApplyTexture(GetTexture());
}

// Takes notices from the window's own parts and settles each one here, sends it on with PassOn, or
// drops it. Key notices go to the edit window, and types above them are dropped, as are
// kNotifyDocument and type 2. Unlisted codes mostly go up unchanged, so a code that must stop here
// needs a case of its own.
void V_DesignWindow::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    if (type == kKeyNotification) {
        V_EditWindow::Notify(sender, type, code, extra);
        return;
    }
    if (type > kKeyNotification)
        return;
    switch (type) {
    case kNotifyDocument:
    case 2:
        return;
    case kNotifyListAdd:
        // A new layer goes in only when the user named it.
        if (code == kCodeLayers && (layerList == nullptr || layerList->NewLayer() == 0))
            return;
        PassOn(type, code, extra);
        return;
    case kNotifyListRemove:
        switch (code) {
        case kCodeLayers:
            // An answer of 0 leaves the layer in place and tells the document nothing. Otherwise
            // the notice goes up under kCodeWorldObjects instead of the layer code it arrived
            // with.
            if (ConfirmLayerChange(GetLayer(), kLayerOpDelete, kCodeLayers) != 0)
                PassOn(type, kCodeWorldObjects, extra);
            return;
        case kCodeGroundSky:
            // The depth ruler went to another window: this one works on without it.
            depthRuler = nullptr;
            return;
        case kCodeRulerMarkFirst:
        case 1035:
            return;
        default:
            PassOn(type, code, extra);
            return;
        }
    case kNotifyViewOnly:
        switch (code) {
        case kCodeLayers:
            RedrawLayerList();
            return;
        case kCodeZoomRange:
            // The cache is dropped before the document is told, so that anything the document sets
            // off during the call reads the new corners.
            InvalidateDefaults();
            PassOn(type, code, extra);
            return;
        case 1005:
            PassOn(kNotifyViewOnly, kCodeZoomRange, extra);
            return;
        case kCodeColourPicked:
        case kCodeTexturePicked:
            ApplyToSelection(code);
            return;
        case kCodeClipboardRemoved:
            return;
        case kCodeToolChanged:
            RedrawPane();
            RedrawDepthRuler(0);
            // Any zoom mode ends here, whereas DoButton ends only mode 1.
            if (zoomMode != 0)
                SetZoomMode(0);
            return;
        default:
            PassOn(type, code, extra);
            return;
        }
    case kNotifyModelEdit:
        switch (code) {
        case kCodeLayers:
            RedrawLayerList();
            PassOn(type, code, extra);
            return;
        case kCodeZoomRange:
            InvalidateDefaults();
            PassOn(kNotifyModelEdit, kCodeZoomRange, extra);
            RedrawDepthRuler(0);
            return;
        case kCodeColourPicked:
            RedrawPart(colorBar);
            ApplyToSelection(code);
            return;
        case kCodeTexturePicked:
            ApplyToSelection(code);
            return;
        case kCodeClipboardRemoved:
            return;
        case kCodeLayerSelection:
            // Both type and code are changed: a layer selection goes up as a view-only notice
            // about the world's objects, not as an edit to the model.
            PassOn(kNotifyViewOnly, kCodeWorldObjects, extra);
            return;
        case kCodeRulerMarkSecond:
            ShowRulerOffsets();
            PassOn(kNotifyModelEdit, kCodeRulerMarkSecond, extra);
            return;
        default:
            PassOn(type, code, extra);
            return;
        }
    case kNotifyRefresh:
        switch (code) {
        case kCodeZoomRange:
        case kCodeGroundSky:
            InvalidateDefaults();
            return;
        case kCodeToolChanged:
            StepRadioGroup(0, 2);
            return;
        default:
            PassOn(type, code, extra);
            return;
        }
    default:
        PassOn(type, code, extra);
        return;
    }
}

// ---- Commands and broadcasts from above -----------------------------------------------------

void V_DesignWindow::HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra)
{
    // The way down, opposite to Notify: these broadcasts are carried out on this window's parts
    // and are not passed to the document again, which could send them round in a circle. Codes
    // without a case are ignored. The pane is looked up once and may be null, hence the tests in
    // the cases.
    V_DesignPane* pane = Pane();
    switch (type) {
    case kNotifyDocument:
        switch (code) {
        case kCodeWorldObjects:
            if (pane != nullptr)
                pane->RecomputeContent();
            return;
        case kCodeObserverMoved:
            if (pane != nullptr)
                pane->RedrawObserver();
            return;
        case kCodeFileRead:
        case kCodeReset: {
            // A new world or file: nothing of the old one may stay selected.
            if (pane != nullptr)
                pane->ClearSelection();
            if (code == kCodeFileRead) {
                // The stand-in button (no colour bar maker) is laid out only by the window
                // that shows it.
                if (colorButton != nullptr && gAttachColorBarButtonHook != nullptr) {
                    gAttachColorBarButtonHook(colorButton, this);
                    RedrawPart(colorButton);
                }
                if (editPane != nullptr)
                    editPane->AttachWindow(this);
            }
            V_Preferences* p = GetPreferences();
            // The marks held in the preferences are adopted first and the rulers rebuilt from them
            // afterwards. Without preferences the rebuild still runs, on the marks the window has.
            if (p != nullptr && p->Defaults() != nullptr)
                AdoptRulerMarks(p->Defaults()->marks);
            RebuildRulerMarks();
            if (auto* d = DesignDocument(); d != nullptr && layerList != nullptr)
                layerList->SetLayers(d->GetLayers());
            // Setting the zoom to its present value is not idle: it applies the clamp again and
            // copies the scale to the depth ruler through SetZoom.
            if (hRuler != nullptr)
                SetZoom(hRuler->GetZoom(), 1);
            // Handled wholly inside Notify, which redraws the pane and the depth ruler and ends
            // any zoom mode without telling the document.
            Notify(nullptr, kNotifyViewOnly, kCodeToolChanged, 0);
            return;
        }
        default:
            return;
        }
    case kNotifyListAdd:
        // The window that reported the addition is the sender, as PassOn sets it, and skips the
        // redraw.
        if ((code == kCodeSurfaceFeatures || code == kCodeWorldObjects) && sender != this)
            RedrawPane();
        return;
    case kNotifyListRemove:
        if (code == kCodeSurfaceFeatures || code == kCodeWorldObjects)
            RedrawPane();
        else if (code == kCodeLayers && pane != nullptr)
            pane->RecomputeContent();
        return;
    case kNotifyViewOnly:
        switch (code) {
        case kCodeWorldObjects:
        case kCodeLayerSelection:
            RedrawPane();
            return;
        case kCodeLayers:
            if (pane != nullptr)
                pane->RecomputeContent();
            return;
        case kCodeZoomRange:
            InvalidateDefaults();
            return;
        case 1005:
            RedrawPart(infoBar);
            return;
        case kCodeColourPicked:
            RedrawPart(colorBar);
            return;
        case kCodeObserverMoved:
            if (pane != nullptr)
                pane->RedrawObserver();
            return;
        default:
            return;
        }
    case kNotifyModelEdit:
        switch (code) {
        case kCodeSurfaceFeatures:
        case kCodeWorldObjects:
        case kCodeLayerSelection:
            RedrawPane();
            return;
        case kCodeZoomRange:
            // The order matters: with the cache dropped first, the range update reloads the
            // corners, and only then are the rulers drawn. Updating before the drop would show the
            // old box.
            InvalidateDefaults();
            UpdateRulerRanges(kRangesFromCache | kRangesDepth | kRangesHorizontalVertical);
            RedrawRulers(1);
            RedrawDepthRuler(0);
            return;
        case 1005:
            RedrawPart(infoBar);
            return;
        case kCodeColourPicked:
            RedrawPart(colorBar);
            return;
        case kCodeTexturePicked:
            RedrawPart(textureBar);
            return;
        case kCodeObserverMoved:
            if (pane != nullptr)
                pane->RedrawObserver();
            return;
        case kCodeObjectPicked: {
            if (auto* d = DesignDocument(); d != nullptr)
                d->RestoreDesignWindow(nullptr);
            // Without a sender there is nothing to select: the window only comes back.
            auto* object = static_cast<V_Object3D*>(sender);
            // The sender arrives as an untyped pointer and the cast above does not check it, so
            // whoever sends kCodeObjectPicked must pass a V_Object3D or null. The same holds for
            // kCodeRedrawObject.
            if (object != nullptr && pane != nullptr) {
                pane->Select(object, extra);
                pane->CenterOnObject(object);
            }
            return;
        }
        case kCodeRulerMarkSecond:
            UpdateRulerRanges(kRangesOrigins | kRangesDepth | kRangesHorizontalVertical);
            RedrawRulers(1);
            RedrawDepthRuler(0);
            RedrawPane();
            return;
        case kCodePreferenceToggled:
            // With force at 0, only the preference groups that report a change are applied.
            SettingsChanged(GetPreferences(), 0);
            return;
        case kCodeRulerMarkFirst:
        case 1035:
            UpdateRulerRanges(kRangesMarks | kRangesHorizontalVertical);
            RedrawRulers(1);
            RedrawPane();
            return;
        default:
            return;
        }
    case kNotifyRefresh:
        switch (code) {
        case kCodeWorldObjects:
        case kCodeSlicesDrawn:
            if (pane != nullptr)
                pane->RecomputeContent();
            return;
        case kCodeLayers:
            if (layerList != nullptr && layerList->IsPlaced() != 0)
                layerList->Draw(kUpdateFull);
            return;
        case kCodeZoomRange:
            InvalidateDefaults();
            return;
        case kCodeToolChanged:
            currentTool = kToolSelectButton;
            StepRadioGroup(0, 1);
            return;
        case kCodeRedrawObject:
            ObjectNotify(0, static_cast<V_Object3D*>(sender), kCodeRedrawObject);
            return;
        case kCodeObserverMoved:
            if (pane != nullptr)
                pane->RedrawObserver();
            return;
        case kCodeGroundSky:
            if (editPane != nullptr)
                editPane->SetPartOwner(headerPane, this);
            return;
        case kCodeObjectsMovedLayer:
            if (hRuler != nullptr)
                hRuler->pointerTickState = 0;
            if (vRuler != nullptr)
                vRuler->pointerTickState = 0;
            if (pane != nullptr)
                pane->RecomputeContent();
            return;
        default:
            return;
        }
    default:
        return;
    }
}

// ---- Between the document and the pane ----------------------------------------------------

void V_DesignWindow::ObjectNotify(int32_t, V_Object3D* object, int32_t code)
{
    // Point tracking goes through the document so that other views can follow the object, with
    // this window passed along as the source. A redraw request touches only this window's pane,
    // and other codes do nothing.
    if (code == kCodePointTracking) {
        if (auto* d = DesignDocument(); d != nullptr)
            d->RedrawObjectInViews(this, object);
        return;
    }
    if (code == kCodeRedrawObject)
        if (V_DesignPane* pane = Pane(); pane != nullptr)
            pane->DrawObject(object);
}

void V_DesignWindow::RedrawFeatures(void* features)
{
    if (V_DesignPane* pane = Pane(); pane != nullptr)
        pane->RedrawObjects(features);
}

// Goes through the document and so reaches the views it manages, unlike RedrawObjectFill, which
// stays within this window's pane.
void V_DesignWindow::RedrawSelection(V_Object3D* object, int32_t flag)
{
    if (auto* d = DesignDocument(); d != nullptr)
        d->RedrawSelectionInViews(object, flag);
}

void V_DesignWindow::RedrawObjectFill(V_Object3D* object, int32_t flag)
{
    if (V_DesignPane* pane = Pane(); pane != nullptr)
        pane->FillSelection(object, flag);
}

// The mark is stored in the document, not here, so windows on the same document share one value.
// Without a document the value is dropped, and GetSelectionMark answers 0.
void V_DesignWindow::SetSelectionMark(int32_t value)
{
    if (auto* d = DesignDocument(); d != nullptr)
        d->SetSelectionMark(value);
}

int32_t V_DesignWindow::GetSelectionMark() const
{
    const V_DesignDocument* d = DesignDocument();
    return d != nullptr ? d->GetSelectionMark() : 0;
}

// ---- What the box factories tell the window --------------------------------------------------

namespace {

// The box factories know a window only as a V_Object, so the class is tested on each call. A
// window of another class gives null, and the caller must be ready for that.
V_Layer* WindowLayer(V_Object* window, int32_t)
{
    auto* design = dynamic_cast<V_DesignWindow*>(window);
    return design != nullptr ? design->GetLayer() : nullptr;
}

void WindowObjectNotify(V_Object* window, int32_t what, V_Object3D* object, int32_t code)
{
    if (auto* design = dynamic_cast<V_DesignWindow*>(window); design != nullptr)
        design->ObjectNotify(what, object, code);
}

// Accepts any controller, not just a Design window, and sends the notice with no sender and an
// extra value of 0.
void WindowNotify(V_Object* window, int32_t type, int32_t code)
{
    if (auto* controller = dynamic_cast<V_Controller*>(window); controller != nullptr)
        controller->Notify(nullptr, type, code, 0);
}

// The controller operations the box factories ask of the front document's scene document.
// Only SetModified (operation 3) is asked for: a new garden's ground is part of the empty
// garden, not a change the user should be asked to save.
constexpr int32_t kOperationSetModified = 3;

// Works on the document that is in front at the time of the call, not on one the caller names. If
// the front frame is not a V_DocWindow or has no model, the request is dropped, as is any code
// other than 3.
void FrontDocumentOperationOf(int32_t code, int32_t value)
{
    auto* frame = dynamic_cast<V_DocWindow*>(GetActiveDocFrame());
    V_SceneDocument* model = frame != nullptr ? frame->Model() : nullptr;
    if (model == nullptr)
        return;
    if (code == kOperationSetModified)
        model->SetModified(value);
}

}  // namespace

// Gathers the four functions above into one table and hands it to the overload that takes it, so
// this is not a call to itself. The functions hold no window of their own and act on the one
// passed in, or on the front document, so one table serves all Design windows.
void InstallDesignWindowServices()
{
    V_DesignWindowServices services;
    services.getLayer = WindowLayer;
    services.objectNotify = WindowObjectNotify;
    services.notify = WindowNotify;
    services.documentOperation = FrontDocumentOperationOf;
    InstallDesignWindowServices(services);
}
