// The editor windows' base controller: parts, rulers, layout, zoom, palettes, keys,
// preferences, layer confirmations and the pointer readouts.
#include "document/edit_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "framework/app_messages.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/port.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "views/views_hooks.h"

// Runs an editor window: it gathers the window's parts, lays them out, keeps two rulers and a
// drawing pane on one zoom and scroll, turns palette clicks and keys into tool and zoom changes,
// and spreads the preferences over the parts. Init asks the document for the shared parts and
// builds the rulers, bars and pane itself; OnState then points the shared parts at this window,
// adds the panes and sets up the rulers. The rulers lead: SetZoom and SyncRulersToPane change them
// first and hand their answer to the pane. Parts made through this table or asked of the document
// can be null, so their users test for that. Destroy destroys the window's own panes but merely
// detaches the shared parts.
V_EditPartMakers gEditPartMakers;

namespace {

// The window kind of the document frame's window (the side parts live there).
constexpr int32_t kFrameWindowKind = 1011;
// Like the frame's kind, this one makes GetWindow ask the document even while the pane already
// stands in a window of its own.
constexpr int32_t kGroundSkyWindowKind = 1024;
// The colour strip under part 2 and the bars under the colour bar.
constexpr int32_t kColorStripHeight = 15;
constexpr int32_t kGalleryBarHeight = 18;
constexpr int32_t kTextureBarHeight = 49;
// Redraw codes of SettingsChanged, as the rulers and the pane take them.
constexpr int32_t kRedrawPane = 1;
constexpr int32_t kRedrawRulers = 2;
// Equal to kRedrawPane | kRedrawRulers (1 | 2 = 3), so a change that asks for both ends up in the
// same case of RedrawForSettings as this one.
constexpr int32_t kRedrawHandles = 3;
// Not a bit to combine: ApplySettings assigns it over whatever was gathered before, and no step
// after that adds another code. Or'ing 1 or 2 into it would give 5 or 6, which RedrawForSettings
// ignores.
constexpr int32_t kRedrawRefit = 4;
// The rotate tool's id among the window's tools.
constexpr int32_t kRotateTool = kToolRotate;
constexpr uint32_t kClipboardObjectsMark = FourCC("PRSM");

int32_t Width(const plat::Rect& r) { return r.right - r.left; }

// A missing part answers the zero rectangle, so layout arithmetic needs no null tests: Width of an
// absent tool host is 0 and the rulers are simply not shifted.
plat::Rect BoundsOf(V_Pane* pane)
{
    plat::Rect r{};
    if (pane != nullptr)
        pane->GetBounds(r);
    return r;
}

bool SameColour(const RGB48& a, const RGB48& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Takes the pointer by reference and clears it, so the steps of the window's Destroy that follow
// see the part as gone. For parts this window owns; the shared ones are detached instead.
template <class T>
void DestroyPane(T*& pane)
{
    if (pane != nullptr)
        pane->Destroy();
    pane = nullptr;
}

}  // namespace

// ---- Stand-in parts ---------------------------------------------------------------------------

void V_EditInfoBar::Init(int32_t flags)
{
    V_Pane::Init(flags);
    units.Init();
}

// The owner window decides the place. With no owner, which is the state after the window's Destroy
// has let go of the bar, the proposed rectangle stays as it came.
void V_EditInfoBar::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    if (owner != nullptr)
        owner->LayoutChild(rect, reason, kEditPartInfoBar);
}

void V_EditInfoBar::ShowRecord(const V_EditDragRecord& record)
{
    shown = record;
    ++recordsShown;
}

void V_EditInfoBar::ShowFieldSet(int32_t count, const int32_t* indices)
{
    // The count is limited to the eight slots and the rest are zeroed, so nothing of an earlier
    // set remains: a count of 10 keeps 8 fields, a count of 3 clears slots 3 to 7. A null index
    // list gives zeros under the limited count.
    fieldCount = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < 8; ++i)
        fields[i] = i < fieldCount && indices != nullptr ? indices[i] : 0;
}

void V_EditPartPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    // A part bound with layout code 0, or not bound yet, shrinks to an empty rectangle at its own
    // top left corner and so takes no room. Init binds the texture popup and the frame pane with
    // 0.
    if (layoutCode == 0 || window == nullptr) {
        rect.right = rect.left;
        rect.bottom = rect.top;
        return;
    }
    window->LayoutChild(rect, reason, layoutCode);
}

void V_EditPartPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    // The grey goes down before the base's update, so whatever the base draws lies on top of it;
    // the other way round the fill would cover it.
    SetForeColor(kRulerCornerGrey);
    PaintRectangle(localBounds);
    V_Pane::Update(code, hScrollPos, vScrollPos);
}

void V_EditPartPane::Bind(V_EditWindow* w, int32_t code)
{
    window = w;
    layoutCode = code;
}

void V_EditToolPalette::Populate()
{
    V_RadioGroup::Populate();
    // The order of the icons matters: SetZoomMode, DoButton and Notify reach the zoom-mode switch
    // as button 2, so it has to stay the third button of the group.
    columns = 3;
    for (int32_t icon : {kIconZoomIn, kIconZoomOut, kIconZoomMode})
        (void)AddButton(icon);
}

void V_EditToolPalette::Click(int32_t index, int32_t flags)
{
    (void)flags;
    const int32_t icon = ButtonIcon(index);
    // The zoom steps are momentary; only the zoom-mode switch stays down.
    if (icon == kIconZoomIn || icon == kIconZoomOut)
        SetButtonState(index, kButtonUp);
    // Drawn once before the owner acts, so a zoom button is seen coming up before the zoom's
    // redraw, and once after, because the owner may change button states itself, as SetZoomMode
    // does. The owner gets a click kind of 0, so these buttons do not count as double clicked.
    if (pane != nullptr)
        pane->Draw(kUpdateChangedCells);
    ControllerDoButton(owner, icon, 0, 0);
    if (pane != nullptr)
        pane->Draw(kUpdateChangedCells);
}

void V_EditRulerPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    Layout(rect, reason);
}

V_UnitChoice UnitForChoice(int32_t choice)
{
    // Indexed by the unit number kept in the preferences, so the order must not change. Each entry
    // is a unit kind and its prefix: choice 5 is the metre with prefix -1, choice 7 the plain
    // metre, choice 8 the metre with prefix 1.
    static constexpr V_UnitChoice kTable[] = {
        {kUnitCustom, 0}, {kUnitInch, 0}, {kUnitFoot, 0}, {kUnitYard, 0}, {kUnitMile, 0},
        {kUnitMetre, -1}, {kUnitCentimetre, 0}, {kUnitMetre, 0}, {kUnitMetre, 1}, {kUnitPica, 0},
        {kUnitPoint, 0}, {kUnitAngstrom, 0}, {kUnitParsec, 0},
    };
    // A number outside the table, negative ones included, falls back to the plain metre instead of
    // reading past the end.
    if (choice < 0 || choice >= static_cast<int32_t>(std::size(kTable)))
        return V_UnitChoice{kUnitMetre, 0};
    return kTable[choice];
}

// ---- Life ---------------------------------------------------------------------------------------

V_Object* V_EditWindow::AskDocument(int32_t id)
{
    // Goes through the document's CreateChild with this window as the parent. Init casts the
    // answer statically to the type that belongs to the id, so an id has to keep answering that
    // one type. Null without a document.
    V_Controller* document = Document();
    return document != nullptr ? document->CreateChild(this, id) : nullptr;
}

V_EditPartPane* V_EditWindow::MakePart(V_EditPartPane* (*maker)(V_EditWindow*), int32_t initFlags, int32_t layoutCode)
{
    // No maker, or a maker that answers null, leaves the part out. Bind follows Init, so a part's
    // Init cannot count on its window or layout code being set yet.
    V_EditPartPane* pane = maker != nullptr ? maker(this) : nullptr;
    if (pane == nullptr)
        return nullptr;
    pane->Init(initFlags);
    pane->Bind(this, layoutCode);
    return pane;
}

// The layers ask their owner window; owners that are not edit windows let changes through.
int32_t ConfirmLayerChangeInWindow(V_Controller* window, V_Layer* layer, int32_t op, int32_t code)
{
    auto* editor = dynamic_cast<V_EditWindow*>(window);
    return editor != nullptr ? editor->ConfirmLayerChange(layer, op, code) : 1;
}

// The order of the steps carries meaning: the shared parts come first, then the marker list, the
// rulers, the bars and last the edit pane, whose plan view the rulers need. A failure of the base
// is returned before anything is made; later failures answer kArrayOutOfMemory.
int32_t V_EditWindow::Init(V_DocFrame* owner)
{
    const int32_t result = V_Controller::Init(owner);
    if (result != 0)
        return result;
    part2 = static_cast<V_PopupPane*>(AskDocument(kEditPartColorStrip));
    colorButton = static_cast<V_Pane*>(AskDocument(kEditPartColorButton));
    part3 = static_cast<V_PopupPane*>(AskDocument(kEditPartSideHost));
    // Asked for before the tool palette, because CreateChild puts a new palette into this host
    // when the host is already there. BindSharedParts makes up for it when the two do not match.
    paletteHost = static_cast<V_PopupPane*>(AskDocument(kEditPartPaletteHost));
    infoBar = static_cast<V_EditInfoBar*>(AskDocument(kEditPartInfoBar));
    modeGroup = static_cast<V_RadioGroup*>(AskDocument(kEditPartModeGroup));
    editToolPalette = static_cast<V_EditToolPalette*>(AskDocument(kEditPartToolPalette));
    sidePane = nullptr;
    toolGroupParam = 2;

    rulerMarks = NewObject<V_TypedArray<V_RulerMark*>>();
    layerList = static_cast<V_LayerListPane*>(AskDocument(kEditPartLayerList));
    // A list that could not be set up is destroyed and the member cleared before returning, so
    // FreeRulerMarks does not walk a half-made array later.
    if (rulerMarks == nullptr || rulerMarks->InitItems(0, 4) != 0) {
        if (rulerMarks != nullptr)
            rulerMarks->Destroy();
        rulerMarks = nullptr;
        return kArrayOutOfMemory;
    }
    // Set once the list is whole. It tells FreeRulerMarks to delete the markers along with the
    // array; AdoptRulerMarks clears it for a list that belongs to someone else.
    ownsRulerMarks = 1;

    hideToolsHost = MakePart(gEditPartMakers.hideToolsHost, 4, kEditLayoutCorner);
    hRuler = NewObject<V_EditRulerPane>();
    vRuler = NewObject<V_EditRulerPane>();
    if (hRuler == nullptr || vRuler == nullptr)
        return kArrayOutOfMemory;
    hRuler->Init(0);
    hRuler->SetOwnerWindow(this);
    // Axes 1 and 2 are a starting point; SetupRulers replaces them with the pair that fits the
    // view's depth axis.
    hRuler->SetAxis(1);
    vRuler->Init(0);
    vRuler->SetOwnerWindow(this);
    vRuler->SetAxis(2);
    vRuler->SetOrientation(kRulerVertical);
    toolPaletteHost = MakePart(gEditPartMakers.toolPaletteHost, 4, kEditLayoutToolHost);
    colorBar = MakePart(gEditPartMakers.colorBar, 4, kEditLayoutUnderColorBar);
    if (colorBar != nullptr) {
        if (V_Preferences* p = GetPreferences(); p != nullptr && p->Defaults() != nullptr)
            colorBar->SetColour(p->Defaults()->colour);
    }
    texturePopup = MakePart(gEditPartMakers.texturePopup, 0, 0);
    textureGalleryBar = MakePart(gEditPartMakers.textureGalleryBar, 4, kEditLayoutGallery);
    textureBar = MakePart(gEditPartMakers.textureBar, 4, kEditLayoutUnderGallery);
    framePane = MakePart(gEditPartMakers.framePane, 4, 0);

    editPane = CreateEditPane();
    if (editPane == nullptr)
        return kArrayOutOfMemory;
    editPane->Init(3);
    editPane->AttachWindow(this);
    // Borrowed, not owned: the pane makes the plan view in its Init, so it can be read from here
    // on, and Destroy has to clear this pointer as soon as the pane is gone. The rulers share the
    // same plan view.
    planView = editPane->planView;
    hRuler->SetPlanView(planView);
    vRuler->SetPlanView(planView);
    return 0;
}

void V_EditWindow::FreeRulerMarks()
{
    // An owned list goes with its markers, an adopted one is just let go. Ruler handles point at
    // these markers, so the callers first clear the handles (AdoptRulerMarks) or destroy the
    // rulers (Destroy).
    if (rulerMarks != nullptr && ownsRulerMarks != 0) {
        for (int32_t i = 0; i < rulerMarks->Count(); ++i)
            if (V_RulerMark* m = rulerMarks->Item(i); m != nullptr)
                m->Delete();
        rulerMarks->Destroy();
    }
    rulerMarks = nullptr;
    ownsRulerMarks = 0;
}

namespace {

// Whether the current undo group's ruler actions point at a marker of the list or of a
// ruler's own handles (the origin and extent markers go with the rulers).
bool UndoPointsAt(const V_TypedArray<V_RulerMark*>* marks, const V_RulerPane* h, const V_RulerPane* v)
{
    V_UndoGroup* group = CurrentUndo();
    // Groups of another domain are left alone; a ruler group is searched for the markers that are
    // about to disappear.
    if (group == nullptr || group->GetDomain() != kUndoRulers)
        return false;
    auto* targets = NewObject<V_TypedArray<void*>>();
    if (targets == nullptr || targets->InitItems(0, 4) != 0) {
        if (targets != nullptr)
            targets->Destroy();
        return true;  // cannot tell: safer to drop the group
    }
    (void)group->CollectTargets(4, *targets);
    bool found = false;
    for (int32_t i = 0; i < targets->Count() && !found; ++i) {
        const void* t = targets->Item(i);
        if (marks != nullptr)
            for (int32_t j = 0; j < marks->Count() && !found; ++j)
                found = t == marks->Item(j);
        // The origin and extent markers are held by the rulers' own handles and are compared apart
        // from the list. Either ruler may be missing when Init stopped early.
        for (const V_RulerPane* r : {h, v}) {
            if (r == nullptr)
                continue;
            for (const V_RulerMarkHandle* handle : {r->originHandle, r->extentHandle})
                found = found || (handle != nullptr && t == handle->marker);
        }
    }
    targets->Destroy();
    return found;
}

}  // namespace

// Taken apart in dependency order: undo first, while the markers and rulers it is compared with
// still exist, then a running drag, the pane, the rulers, and the markers only after the ruler
// handles that point at them. The shared parts are detached at the end, before the base finishes.
void V_EditWindow::Destroy()
{
    // No undo group may outlive the markers its actions point at.
    ForgetUndoFor(this);
    // An adopted list is passed as null: its markers outlive this window, so undo actions on them
    // stay valid. The rulers' own markers are checked in either case.
    if (UndoPointsAt(ownsRulerMarks != 0 ? rulerMarks : nullptr, hRuler, vRuler))
        (void)BeginUndo(kUndoNone);
    // Ends a drag in progress while the pane still has its rulers, info bar and owner window to
    // report to.
    if (editPane != nullptr)
        editPane->CancelTracking();
    DestroyPane(editPane);
    planView = nullptr;
    DestroyPane(hRuler);
    DestroyPane(vRuler);
    DestroyPane(hideToolsHost);
    DestroyPane(toolPaletteHost);
    DestroyPane(colorBar);
    DestroyPane(textureGalleryBar);
    DestroyPane(textureBar);
    DestroyPane(texturePopup);
    DestroyPane(framePane);
    FreeRulerMarks();
    // The shared parts are the document's: they only lose this window.
    if (infoBar != nullptr && infoBar->owner == this) {
        infoBar->SetOwner(nullptr);
        infoBar->SetPlanView(nullptr);
    }
    // Another window may have claimed these groups through its own BindSharedParts in the
    // meantime, so a group is released if it still reports to this window. Clearing it without the
    // test would cut off the window now using it.
    for (V_ButtonGroup* g : {static_cast<V_ButtonGroup*>(editToolPalette), static_cast<V_ButtonGroup*>(modeGroup),
                             static_cast<V_ButtonGroup*>(viewGroup), static_cast<V_ButtonGroup*>(shapeGroup)}) {
        if (auto* radio = static_cast<V_RadioGroup*>(g); radio != nullptr && radio->owner == this)
            radio->SetOwner(nullptr);
    }
    if (layerList != nullptr && layerList->target == this)
        layerList->SetTarget(nullptr);
    // The shared colour button lets go of this window when it is the one it reports to.
    if (auto* button = dynamic_cast<V_EditPartPane*>(colorButton); button != nullptr && button->window == this)
        button->Bind(nullptr, 0);
    V_Controller::Destroy();
}

void V_EditWindow::AdoptRulerMarks(V_TypedArray<V_RulerMark*>* list)
{
    // Handing in the list already in use must do nothing; going on would free that very list and
    // then keep the dangling pointer.
    if (list == rulerMarks)
        return;
    // The handles go first because they point at markers of the old list, which FreeRulerMarks may
    // delete.
    if (hRuler != nullptr)
        hRuler->ClearListMarkers();
    if (vRuler != nullptr)
        vRuler->ClearListMarkers();
    FreeRulerMarks();
    rulerMarks = list;
    // The caller keeps the new list and its markers and must keep them alive while this window
    // uses them. The rulers stay empty of list markers until RebuildRulerMarks runs.
    ownsRulerMarks = 0;
}

V_EditPane* V_EditWindow::CreateEditPane() { return NewObject<V_EditPane>(); }

V_Object* V_EditWindow::CreateChild(V_Controller* parent, int32_t id)
{
    // Makes a part by id; ids not handled here go to the base. Parts that come from a hook or a
    // maker are null while that hook or maker is not installed.
    switch (id) {
    case kEditPartColorStrip:
    case kEditPartSideHost:
    case kEditPartPaletteHost: {
        auto* pane = NewChildPane<V_PopupPane>(0);
        if (pane != nullptr) {
            // The colour strip and the palette host get their placement at once. The side host
            // gets none here: it stands by the colour button, and AttachSideParts places it when
            // both are there.
            if (id == kEditPartColorStrip)
                pane->SetPlacement(nullptr, 5);
            else if (id == kEditPartPaletteHost)
                pane->SetPlacement(nullptr, 6);
        }
        return pane;
    }
    case kEditPartColorButton:
        return gMakeColorBarButtonHook != nullptr ? gMakeColorBarButtonHook() : nullptr;
    case kEditPartInfoBar: {
        V_EditInfoBar* bar = gEditPartMakers.infoBar != nullptr ? gEditPartMakers.infoBar() : nullptr;
        if (bar == nullptr)
            return nullptr;
        bar->Init(0);
        return bar;
    }
    case kEditPartLayerList:
        return NewChildPane<V_LayerListPane>(0);
    case kEditPartShapeGroup:
        return NewChildGroup<V_EditShapeGroup>(3);
    case kEditPartViewGroup:
        return NewChildGroup<V_EditViewGroup>(3);
    case kEditPartModeGroup:
        return NewChildGroup<V_EditModeGroup>(3);
    case kEditPartToolPalette: {
        auto* group = NewChildGroup<V_EditToolPalette>(3);
        // Keeps the host and its palette together from the start. It depends on the host having
        // been asked for first, as Init does.
        if (group != nullptr && paletteHost != nullptr)
            paletteHost->SetButtonGroup(group);
        return group;
    }
    case kPartCaptionPane: {
        if (gEditPartMakers.captionPane == nullptr)
            return nullptr;
        V_EditPartPane* pane = gEditPartMakers.captionPane(this);
        if (pane != nullptr) {
            pane->Init(4);
            pane->Bind(this, kPartCaptionPane);
        }
        return pane;
    }
    default:
        return V_Controller::CreateChild(parent, id);
    }
}

// Takes the shared parts over for this window. Since they serve one window at a time, the last
// window to run this is the one they report to. It runs on many state changes, so the steps must
// bear repeating; the host's group, for one, is replaced only when it differs.
void V_EditWindow::BindSharedParts()
{
    if (colorButton != nullptr && gAttachColorBarButtonHook != nullptr)
        gAttachColorBarButtonHook(colorButton, this);
    if (infoBar != nullptr) {
        infoBar->SetOwner(this);
        infoBar->SetPlanView(planView);
    }
    if (layerList != nullptr)
        layerList->SetTarget(this);
    if (paletteHost != nullptr && editToolPalette != nullptr && paletteHost->GetButtonGroup() != editToolPalette)
        paletteHost->SetButtonGroup(editToolPalette);
    for (V_RadioGroup* g : {static_cast<V_RadioGroup*>(editToolPalette), viewGroup, shapeGroup, toolGroup})
        if (g != nullptr)
            g->SetOwner(this);
    if (extraGroup != nullptr)
        extraGroup->SetOwner(this);
    // Button 0 of the tool group offers the mode group as its alternatives, so the group must have
    // at least one button.
    if (toolGroup != nullptr && toolGroup->Count() > 0 && modeGroup != nullptr)
        toolGroup->SetButtonAlternatives(0, modeGroup);
}

void V_EditWindow::AddPanesToWindow()
{
    // Before the edit pane stands in a window, GetWindow falls through to the document, and that
    // is how the first call finds the window to fill.
    V_Window* window = GetWindow(kind_);
    if (window == nullptr)
        return;
    // Panes that already have a window are skipped, so a second call adds nothing twice.
    for (V_Pane* pane : {static_cast<V_Pane*>(toolPaletteHost), static_cast<V_Pane*>(colorBar),
                         static_cast<V_Pane*>(textureGalleryBar), static_cast<V_Pane*>(textureBar),
                         static_cast<V_Pane*>(framePane), static_cast<V_Pane*>(hRuler), static_cast<V_Pane*>(vRuler),
                         static_cast<V_Pane*>(hideToolsHost), static_cast<V_Pane*>(editPane)})
        if (pane != nullptr && pane->GetWindow() == nullptr)
            (void)window->AddPane(pane);
}

int32_t V_EditWindow::OnState(int32_t code)
{
    // Binding comes before the base's handling, so whatever the base does finds the shared parts
    // pointing here. States 2 and 12 are left out: in those this window must not take the parts
    // over.
    if (code != 2 && code != 12)
        BindSharedParts();
    const int32_t answer = V_Controller::OnState(code);
    switch (code) {
    case 1:
        // The palette is shared, so a switch may still be down from another window's use; the zoom
        // mode is then cleared and the switch raised.
        if (editToolPalette != nullptr && editToolPalette->FirstDown() >= 0)
            SetZoomMode(0);
        break;
    case 2:
        // A drag must not go on past this state, so its tracking is dropped.
        if (editPane != nullptr)
            editPane->CancelTracking();
        break;
    case 3:
        // The panes need a window before the rulers are aligned to the pane's scroll; after that
        // SetupRulers gives the rulers their axes, origins and markers.
        AddPanesToWindow();
        SyncRulersToPane();
        SetupRulers();
        break;
    case 7:
        // The side parts are put in place first, so the refresh and the readouts that follow have
        // an info bar and palettes to work on.
        AttachSideParts();
        HandleNotification(nullptr, kNotifyRefresh, kCodeToolChanged, 0);
        if (editPane != nullptr)
            editPane->ChooseReadouts(1);
        break;
    default:
        break;
    }
    return answer;
}

void V_EditWindow::AttachSideParts()
{
    (void)AskDocument(1);
    // Asks for the frame's window, which comes from the document even when the edit pane has its
    // own. The side host's placement below does not depend on that window and is done whether or
    // not it exists.
    V_Window* window = GetWindow(kFrameWindowKind);
    if (part3 != nullptr && colorButton != nullptr)
        part3->SetPlacement(colorButton, 2);
    if (window == nullptr)
        return;
    // Several editor windows share these parts, so those already standing in a window stay there.
    for (V_Pane* pane : {static_cast<V_Pane*>(part2), colorButton, static_cast<V_Pane*>(part3),
                         static_cast<V_Pane*>(paletteHost), static_cast<V_Pane*>(infoBar),
                         static_cast<V_Pane*>(layerList)})
        if (pane != nullptr && pane->GetWindow() == nullptr)
            (void)window->AddPane(pane);
}

V_Window* V_EditWindow::GetWindow(int32_t kind)
{
    // For kinds other than the frame and ground-sky ones, the window holding the edit pane
    // answers, whatever kind was asked for: once the pane is placed, asking with kind_ gives the
    // pane's window, while 1011 still goes to the document.
    if (kind != kFrameWindowKind && kind != kGroundSkyWindowKind && editPane != nullptr &&
        editPane->GetWindow() != nullptr)
        return editPane->GetWindow();
    V_Controller* document = Document();
    return document != nullptr ? document->GetWindow(kind) : nullptr;
}

// ---- Layout -------------------------------------------------------------------------------------

void V_EditWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    // With the tool host hidden or missing, the bars below it collapse to no width. The host
    // itself collapses too, and since the rulers are shifted by its width, they and the pane move
    // left into the free room. Cases read the bounds of other parts, which may in turn be laid out
    // here, so they must not depend on each other in a circle.
    const bool toolsShown = toolPaletteHost != nullptr && toolPaletteHost->IsShown() != 0;
    switch (child) {
    // The pane fills what the rulers leave. With the horizontal ruler at (20, 0, 400, 20) and the
    // vertical one at (0, 20, 20, 300), as left, top, right, bottom, the pane gets (20, 20, 400,
    // 300) and the corner case below gets (0, 0, 20, 20).
    case kEditLayoutPane: {
        const plat::Rect h = BoundsOf(hRuler);
        const plat::Rect v = BoundsOf(vRuler);
        rect = plat::Rect{v.right, h.bottom, h.right, v.bottom};
        return;
    }
    case kEditPartColorButton: {
        const plat::Rect p = BoundsOf(part2);
        rect.left = p.left;
        rect.right = p.right;
        // Starts on the last pixel row of part 2, overlapping it by one: when part 2 ends at 100,
        // the button runs from 99 to 114.
        rect.top = p.bottom - 1;
        rect.bottom = rect.top + kColorStripHeight;
        return;
    }
    // Sets the sides and the bottom; the top stays as proposed, so the bar reaches from there down
    // to the palette host.
    case kEditPartInfoBar: {
        const plat::Rect p = BoundsOf(paletteHost);
        rect.left = p.left;
        rect.right = p.right;
        rect.bottom = p.top;
        return;
    }
    // Fills the gap between the side host above and the info bar below, and takes its sides from
    // the info bar, so both must have a sensible place first.
    case kEditPartLayerList: {
        const plat::Rect p = BoundsOf(part3);
        const plat::Rect info = BoundsOf(infoBar);
        rect.top = p.bottom;
        rect.left = info.left;
        rect.right = info.right;
        rect.bottom = info.top;
        return;
    }
    case kEditLayoutCorner:
    case kEditLayoutCornerToo: {
        const plat::Rect h = BoundsOf(hRuler);
        const plat::Rect v = BoundsOf(vRuler);
        rect = plat::Rect{v.left, h.top, h.left, v.top};
        return;
    }
    case kEditLayoutToolHost:
        if (!toolsShown)
            rect.right = rect.left;
        return;
    case kEditLayoutUnderColorBar:
        // The colour bar itself asks with this code: it stands under the tool host (asking
        // for its own bounds here would never end).
        if (toolsShown) {
            // The three bars stack under the tool host, each measured from the one above: with the
            // host ending at 200, the colour bar takes 200 to 215, the gallery bar 215 to 233 and
            // the texture bar 233 to 282.
            const plat::Rect c = BoundsOf(toolPaletteHost);
            rect = plat::Rect{c.left, c.bottom, c.right, c.bottom + kColorStripHeight};
        } else {
            rect.right = rect.left;
        }
        return;
    case kEditLayoutUnderGallery:
        if (toolsShown) {
            const plat::Rect g = BoundsOf(textureGalleryBar);
            rect = plat::Rect{g.left, g.bottom, g.right, g.bottom + kTextureBarHeight};
        } else {
            rect.right = rect.left;
        }
        return;
    case kEditLayoutGallery:
        if (toolsShown) {
            // Under the colour bar and as wide: the proposed rectangle is the whole window's.
            const plat::Rect c = BoundsOf(colorBar);
            rect = plat::Rect{c.left, c.bottom, c.right, c.bottom + kGalleryBarHeight};
        } else {
            rect.right = rect.left;
        }
        return;
    case kHorizontalRulerId:
        // Here just the left edge moves, so the horizontal ruler gets shorter. The vertical ruler
        // below moves both edges and keeps its thickness. Moving the right edge here as well would
        // push the ruler past the window.
        rect.left += Width(BoundsOf(toolPaletteHost));
        return;
    case kVerticalRulerId: {
        const int32_t w = Width(BoundsOf(toolPaletteHost));
        rect.left += w;
        rect.right += w;
        return;
    }
    default:
        V_Controller::LayoutChild(rect, flag, child);
    }
}

// ---- Zoom and view ------------------------------------------------------------------------------

double V_EditWindow::GetZoom() const { return hRuler != nullptr ? hRuler->GetZoom() : 1.0; }

void V_EditWindow::SetZoom(double zoom, int32_t clamp)
{
    if (hRuler == nullptr || vRuler == nullptr)
        return;
    // The horizontal ruler takes the zoom, and its resulting fixed-point state is copied to the
    // other ruler and the pane. Setting the zoom on each of them separately could round
    // differently and let ticks and drawing drift apart. Nothing is drawn here; callers redraw.
    hRuler->SetZoom(zoom);
    V_RulerScaleState state{};
    hRuler->GetScaleState(state);
    vRuler->SetScaleState(state);
    if (editPane == nullptr)
        return;
    // The anchor is brought within the pane's limits before the new zoom is applied. ScaleChanged
    // passes 0 because it has just set the anchor itself and a clamp would move it again.
    if (clamp != 0)
        editPane->SetZoomAnchor(editPane->ClampWorldPoint(editPane->GetZoomAnchor(), 1));
    editPane->SetZoomFixed(state.zoom, state.zoomShift, state.inverseZoom, state.shift);
}

void V_EditWindow::RedrawAfterZoom()
{
    // A pane that is not placed yet is not drawn; the rulers make the same test for themselves in
    // RedrawRulers.
    if (editPane != nullptr && editPane->IsPlaced() != 0)
        editPane->Draw(kUpdateFull);
    RedrawRulers(1);
}

void V_EditWindow::StepZoom(int32_t in)
{
    const double zoom = GetZoom();
    // Doubles or halves: from 1.0 the next zoom is 2.0 or 0.5. The redraw comes before the
    // notification, so listeners find the window already at the new zoom.
    SetZoom(in != 0 ? zoom * 2.0 : zoom / 2.0, 1);
    RedrawAfterZoom();
    Notify(nullptr, kNotifyViewOnly, kCodeToolChanged, 0);
}

void V_EditWindow::SetWindowZoom(double zoom)
{
    SetZoom(zoom, 1);
    RedrawAfterZoom();
}

int32_t V_EditWindow::ScaleChanged(double ratio)
{
    // World lengths grow by ratio while the zoom shrinks by it, so the anchor keeps its place on
    // screen: with ratio 2, an anchor of 100 at zoom 1.0 becomes 200 at 0.5, the same product. A
    // ratio of 0 or less is ignored, which also keeps the division sound. It does not redraw, and
    // it answers 0 either way.
    if (editPane != nullptr && ratio > 0.0) {
        const Fixed r = DoubleToFixed(ratio);
        const V_Point2 a = editPane->GetZoomAnchor();
        editPane->SetZoomAnchor(V_Point2{FixedMul(a.x, r), FixedMul(a.y, r)});
        SetZoom(GetZoom() / ratio, 0);
    }
    return 0;
}

void V_EditWindow::SetViewKind(int32_t kind)
{
    char saved[kControllerTitleSize];
    // The title is read before the view kind changes and put back afterwards, so the window keeps
    // its name whatever the steps between do to it.
    GetTitle(saved);
    if (planView != nullptr)
        planView->SetViewKind(static_cast<int16_t>(kind));
    SetupRulers();
    SetTitle(saved);
    // Sets the zoom it already has, to carry the rulers' scale over to the pane again after their
    // axes changed. The anchor is left unclamped.
    SetZoom(GetZoom(), 0);
    Notify(nullptr, kNotifyViewOnly, kCodeToolChanged, 0);
    if (editPane != nullptr)
        editPane->ChooseReadouts(1);
}

void V_EditWindow::GetRulerOrigins(Fixed out[3])
{
    // Zeros unless this is a Design window with defaults to read. The three values are by world
    // axis, so axis n is found at index n - 1.
    out[0] = out[1] = out[2] = 0;
    V_Preferences* p = GetPreferences();
    if (kind_ == kKindDesignWindow && p != nullptr && p->Defaults() != nullptr)
        for (int32_t i = 0; i < 3; ++i)
            out[i] = p->Defaults()->second[i];
}

void V_EditWindow::SetupRulers()
{
    if (hRuler == nullptr || vRuler == nullptr)
        return;
    // The rulers measure the two axes that lie in the view: depth axis 3, also assumed without a
    // plan view, gives axes 1 and 2, depth 1 gives 2 and 3, depth 2 gives 1 and 3.
    const int32_t depth = planView != nullptr ? planView->GetDepthAxis() : 3;
    int32_t hAxis = 1;
    int32_t vAxis = 2;
    if (depth == 1) {
        hAxis = 2;
        vAxis = 3;
    } else if (depth == 2) {
        vAxis = 3;
    }
    hRuler->SetAxis(hAxis);
    vRuler->SetAxis(vAxis);
    const int32_t kind = planView != nullptr ? planView->GetViewKind() : 0;
    // These views look at the plan from the opposite side, so the horizontal ruler counts the
    // other way. The vertical ruler keeps its normal direction in every view.
    const bool mirrored = kind == kViewBottom || kind == kViewBack || kind == kViewLeft || kind == kViewSurfaceInside;
    hRuler->SetDirection(mirrored ? kRulerDirectionNegated : kRulerDirectionNormal);
    vRuler->SetDirection(kRulerDirectionNormal);
    if (kind_ == kKindDesignWindow) {
        // Picked by the axis a ruler measures now, not by the ruler: in a view along axis 1 the
        // horizontal ruler takes origins[1] and the vertical one origins[2].
        Fixed origins[3];
        GetRulerOrigins(origins);
        hRuler->SetOrigin(origins[hAxis - 1]);
        vRuler->SetOrigin(origins[vAxis - 1]);
    } else {
        hRuler->SetOrigin(mirrored ? FixedNeg(hRuler->origin) : hRuler->origin);
        vRuler->SetOrigin(0);
    }
    ShowRulerOffsets();
    // Comes last because it sorts the markers by the axes set above; with the old axes they would
    // land on the wrong ruler.
    RebuildRulerMarks();
}

void V_EditWindow::RebuildRulerMarks()
{
    if (hRuler == nullptr || vRuler == nullptr)
        return;
    // Both rulers are emptied first, so markers do not pile up when this runs again.
    hRuler->ClearListMarkers();
    vRuler->ClearListMarkers();
    if (rulerMarks == nullptr)
        return;
    for (int32_t i = 0; i < rulerMarks->Count(); ++i) {
        V_RulerMark* mark = rulerMarks->Item(i);
        if (mark == nullptr)
            continue;
        // The horizontal ruler's direction (SetupRulers) already holds the mirrored kinds.
        if (mark->GetStyle() == hRuler->axis) {
            hRuler->AddListMarker(mark);
        } else if (mark->GetStyle() == vRuler->axis) {
            vRuler->AddListMarker(mark);
        }
    }
}

plat::Point V_EditWindow::GetRulerSteps() const
{
    if (hRuler == nullptr || vRuler == nullptr)
        return plat::Point{};
    return plat::Point{hRuler->GetMinorStep(), vRuler->GetMinorStep()};
}

plat::Point V_EditWindow::GetRulerSnapSteps() const
{
    const plat::Point steps = GetRulerSteps();
    // A step of 0 stands for no snapping along that axis; the two rulers are judged separately, so
    // one axis can snap while the other moves freely.
    return plat::Point{hRuler != nullptr && hRuler->snap != 0 ? steps.x : 0,
                       vRuler != nullptr && vRuler->snap != 0 ? steps.y : 0};
}

void V_EditWindow::ShowRulerOffsets()
{
    if (infoBar != nullptr && hRuler != nullptr && vRuler != nullptr)
        infoBar->SetUnitOffsets(hRuler->GetBaseOffset(), vRuler->GetBaseOffset());
}

void V_EditWindow::SyncRulersToPane()
{
    if (editPane == nullptr)
        return;
    const V_Point2 s = editPane->GetScrollPosition();
    SyncRulersToPane(s.x, s.y);
}

void V_EditWindow::SyncRulersToPane(int32_t scrollX, int32_t scrollY)
{
    if (editPane == nullptr || hRuler == nullptr || vRuler == nullptr)
        return;
    // The rulers may answer another origin than the scroll position asked for, and the pane
    // follows their answer, so its drawing lines up with their ticks.
    const Fixed x = hRuler->AlignOrigin(scrollX);
    const Fixed y = vRuler->AlignOrigin(scrollY);
    // Handed over after the alignment, so the pane gets the ticks and marker handles the rulers
    // hold for the new origin, not those of the old one.
    editPane->SetTicks(hRuler->ticks, vRuler->ticks);
    editPane->SetMarks(hRuler->listHandles, hRuler->originHandle, vRuler->listHandles, vRuler->originHandle);
    // The origin and limits are worked out again only when the position really changes; the scroll
    // position itself is set in either case.
    const V_Point2 now = editPane->GetScrollPosition();
    if (now.x != x || now.y != y)
        editPane->UpdateOriginAndLimits(V_Point2{x, y});
    editPane->SetScrollPosition(V_Point2{x, y});
}

void V_EditWindow::RedrawRulers(int32_t code)
{
    (void)code;
    for (V_RulerPane* r : {static_cast<V_RulerPane*>(hRuler), static_cast<V_RulerPane*>(vRuler)})
        if (r != nullptr && r->IsPlaced() != 0)
            r->Draw(1);
}

void V_EditWindow::ScrollPane(int32_t dx, int32_t dy)
{
    if (editPane != nullptr)
        (void)editPane->Scroll(dx, dy);
}

void V_EditWindow::DrawGuideLine(int32_t pixel, int32_t orientation, int32_t mode)
{
    if (editPane != nullptr)
        editPane->DrawGuideLine(pixel, orientation, mode);
}

V_RulerPane* V_EditWindow::GetOtherRuler(V_RulerPane* self)
{
    if (self == hRuler)
        return vRuler;
    if (self == vRuler)
        return hRuler;
    return nullptr;
}

void V_EditWindow::ApplyRulerRange(int32_t) {}

// ---- Pointer and readouts -----------------------------------------------------------------------

V_Vector3 V_EditWindow::TrackPointer(plat::Point pixel, int32_t)
{
    if (hRuler == nullptr || vRuler == nullptr)
        return V_Vector3{};
    // The pane's pixels are the rulers' pixels: their origins are the pane's scroll.
    int32_t hp = pixel.x;
    int32_t vp = pixel.y;
    const Fixed h = hRuler->TrackPointer(hp, 1);
    const Fixed v = vRuler->TrackPointer(vp, 1);
    int32_t angle = 0;
    if (editPane != nullptr) {
        // The readout shows whole degrees, rounded down from the 16.16 angle. With the rotate tool
        // and the horizontal ruler's snap on, it goes in steps of 5 and is written back to the
        // pane, so the drag holds the very angle that is shown: 358 becomes 0.
        angle = FixedFloor(editPane->angle);
        if (GetCurrentTool() == kRotateTool && hRuler->snap != 0) {
            angle = SnapRulerAngle(angle);
            editPane->angle = IntToFixed(angle);
        }
    }
    // Without an info bar the rulers' coordinates are the answer as they are. With one, the record
    // holds the pointer in world coordinates, and it is mapped back to the view for the answer.
    // Either way the depth is 0.
    if (infoBar == nullptr)
        return V_Vector3{h, v, 0};
    V_EditDragRecord record{};
    FillPointerRecord(record, h, v, angle);
    infoBar->ShowRecord(record);
    const V_Vector3 view = planView != nullptr ? planView->MapPoint(kMapWorldToView, V_Vector3{record.second[0],
                                                                                               record.second[1],
                                                                                               record.second[2]})
                                               : V_Vector3{h, v, 0};
    return V_Vector3{view.x, view.y, 0};
}

void V_EditWindow::FillPointerRecord(V_EditDragRecord& record, Fixed h, Fixed v, int32_t angle)
{
    // The names cross over here: the pane's dragSecond goes into the record's reference, dragStart
    // into first, and the pointer, mapped from view to world, into second.
    const V_Vector3 first = editPane != nullptr ? editPane->dragStart : V_Vector3{};
    const V_Vector3 second = editPane != nullptr ? editPane->dragSecond : V_Vector3{};
    const V_Vector3 pointer = planView != nullptr ? planView->MapPoint(kMapViewToWorld, V_Vector3{h, v, 0})
                                                  : V_Vector3{h, v, 0};
    record.reference[0] = second.x;
    record.reference[1] = second.y;
    record.reference[2] = second.z;
    record.first[0] = first.x;
    record.first[1] = first.y;
    record.first[2] = first.z;
    record.second[0] = pointer.x;
    record.second[1] = pointer.y;
    record.second[2] = pointer.z;
    record.angle = angle;
    record.bothPoints = 0;
    record.empty = 0;
}

void V_EditWindow::ShowViewRecord(V_EditDragRecord record)
{
    if (infoBar == nullptr)
        return;
    if (planView != nullptr) {
        // Expects view coordinates in first and second and turns them into world coordinates in
        // its own copy; reference is passed on as it came. Records from FillPointerRecord are
        // already in world coordinates and must go straight to ShowRecord, or they would be mapped
        // twice.
        for (Fixed* p : {record.first, record.second}) {
            const V_Vector3 w = planView->MapPoint(kMapViewToWorld, V_Vector3{p[0], p[1], p[2]});
            p[0] = w.x;
            p[1] = w.y;
            p[2] = w.z;
        }
    }
    infoBar->ShowRecord(record);
}

void V_EditWindow::ShowDragInfo(const V_RulerDragInfo& info)
{
    V_EditDragRecord record{};
    for (int32_t i = 0; i < 3; ++i) {
        record.first[i] = info.first[i];
        record.second[i] = info.second[i];
    }
    record.angle = info.angle;
    record.bothPoints = info.bothPoints;
    ShowViewRecord(record);
}

void V_EditWindow::ClearInfo()
{
    if (infoBar == nullptr)
        return;
    // Goes out as a zeroed record marked empty, which lets the bar tell "nothing to show" from a
    // drag at the origin.
    V_EditDragRecord record{};
    record.empty = 1;
    infoBar->ShowRecord(record);
}

void V_EditWindow::ShowInfoFields(int32_t count, const int32_t* fields)
{
    if (infoBar != nullptr)
        infoBar->ShowFieldSet(count, fields);
}

// ---- Palettes, keys and tools -------------------------------------------------------------------

void V_EditWindow::SetZoomMode(int32_t mode)
{
    // Turning the mode on leaves the palette alone, since the callers turn it on after finding the
    // switch already down. Turning it off has to raise the switch, or the palette would show a
    // mode that has ended.
    zoomMode = static_cast<int16_t>(mode);
    if (mode != 0 || editToolPalette == nullptr)
        return;
    editToolPalette->SetButtonState(2, kButtonUp);
    if (paletteHost != nullptr && paletteHost->IsPlaced() != 0)
        paletteHost->Draw(kUpdateChangedCells);
}

void V_EditWindow::DoButton(int32_t icon, int32_t flags, int32_t clickKind)
{
    // Tool icons become the current tool, and a double click adds an action of its own; the
    // palette's zoom icons and the opacity icons act without touching the current tool.
    const bool twice = clickKind == 2;
    auto post = [](const char (&code)[5]) { (void)PostAppNotification(static_cast<int32_t>(FourCC(code))); };
    switch (icon) {
    case 35: case 36: case 37: case 38: case 39:
        // The five icons are one tool as far as the window is concerned, so code that asks for the
        // current tool sees 35 for each of them.
        currentTool = 35;
        if (twice)
            post("DEFL");
        return;
    case 50: case 53: case 61: case 63: case 85: case 101: case 106: case 186:
        currentTool = static_cast<int16_t>(icon);
        return;
    case kToolSelect:
        currentTool = kToolSelect;
        // Posted on a single click too; selecting everything takes a double click.
        post("ARRO");
        if (twice && editPane != nullptr)
            editPane->SelectAll(1);
        return;
    case 57:
    case 138:
        currentTool = static_cast<int16_t>(icon);
        // Passes kind 2 for icon 57 and kind 1 for 138, with on = 0, so the double click switches
        // the state off.
        if (twice && editPane != nullptr)
            editPane->SetSelectionState(icon == 57 ? 2 : 1, flags, 0);
        return;
    case 65:
        currentTool = 65;
        if (twice)
            post("DEFL");
        return;
    case kToolRotate:
    case kToolSkew:
        currentTool = static_cast<int16_t>(icon);
        if (twice && editPane != nullptr)
            editPane->ResetTransform(icon);
        return;
    case 74:
        currentTool = 74;
        if (twice)
            post("ELIT");
        return;
    case kToolScale:
        currentTool = kToolScale;
        if (editPane != nullptr) {
            // Picking the scale tool drops bit 0, the reference marker placed by an earlier Ctrl
            // click. It is cleared before the reset, so neither the reset nor a new drag works
            // from the old marker.
            editPane->dragFlags = static_cast<uint8_t>(editPane->dragFlags & ~1);
            if (twice)
                editPane->ResetTransform(kToolScale);
        }
        return;
    case kToolZoomOutTool:
    case kToolZoomInTool:
        currentTool = static_cast<int16_t>(icon);
        // One click just picks the tool for use in the pane; the second zooms at once by a step.
        if (twice)
            StepZoom(icon == kToolZoomInTool ? 1 : 0);
        return;
    case kIconZoomMode:
        // The switch itself decides: the mode is read from the button's state after the click, so
        // window and palette cannot disagree. Without a palette the mode is off.
        SetZoomMode(editToolPalette != nullptr && editToolPalette->ButtonState(2) != kButtonUp ? 1 : 0);
        return;
    case kIconZoomOut:
        StepZoom(0);
        return;
    case kIconZoomIn:
        StepZoom(1);
        return;
    case 94: case 95: case 96:
        // Three steps of a 16-bit opacity: 0, 0x8000 (half) and 0xFFFF (full). A single click
        // changes no object; GetFillMode reads the same values from the group.
        if (twice && editPane != nullptr)
            editPane->SetOpacity(icon == 94 ? 0 : icon == 95 ? 0x8000 : 0xFFFF);
        return;
    default:
        V_Controller::DoButton(icon, flags, clickKind);
    }
}

void V_EditWindow::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    // Key notifications end here, also for keys that mean nothing to the window; the other types
    // go to the base.
    if (type != kKeyNotification) {
        V_Controller::Notify(sender, type, code, extra);
        return;
    }
    switch (code) {
    case '[':
        SetZoomMode(editToolPalette != nullptr && editToolPalette->ButtonState(2) != kButtonUp ? 1 : 0);
        return;
    case '\\':
    case ']':
        // StepZoom already redraws and notifies; the refresh after it is a further notice, sent
        // back through this method, where its type leads it to the base.
        StepZoom(code == ']' ? 1 : 0);
        Notify(nullptr, kNotifyRefresh, kCodeZoomRange, 0);
        return;
    default:
        return;
    }
}

void V_EditWindow::StepRadioGroup(int32_t modifiers, int32_t request)
{
    // With Ctrl held, request 2 becomes request 3; other requests pass unchanged. Without a tool
    // group nothing happens.
    if (request == 2 && (modifiers & kMouseCtrl) != 0)
        request = 3;
    if (toolGroup != nullptr)
        toolGroup->DoSelect(toolGroupParam, request);
}

void V_EditWindow::SetTool(int32_t tool)
{
    // Stored before the search, so the tool is current even when there is no group or no button
    // carries its icon. The first button that matches is selected.
    currentTool = static_cast<int16_t>(tool);
    if (toolGroup == nullptr)
        return;
    for (int32_t i = 0; i < toolGroup->Count(); ++i)
        if (toolGroup->ButtonIcon(i) == tool) {
            toolGroup->SelectButton(i);
            return;
        }
}

int32_t V_EditWindow::GetFillMode() const
{
    if (opacityGroup == nullptr)
        return 0;
    // The first pressed button with icon 95 or 96 decides. A pressed button with another icon does
    // not end the search, and with neither found the answer is 0, the value DoButton sets for icon
    // 94.
    for (int32_t i = 0; i < opacityGroup->Count(); ++i) {
        if (opacityGroup->ButtonState(i) == kButtonUp)
            continue;
        const int32_t icon = opacityGroup->ButtonIcon(i);
        if (icon == 95)
            return 0x8000;
        if (icon == 96)
            return 0xFFFF;
    }
    return 0;
}

// ---- Colours, textures, views -------------------------------------------------------------------

RGB48 V_EditWindow::GetCurrentColor()
{
    RGB48 colour{};
    if (colorButton == nullptr)
        return colour;
    // When the hook answers 0, whatever it left in colour is discarded and black is answered, the
    // same as without a button or a hook.
    if (gColorBarButtonColorHook != nullptr && gColorBarButtonColorHook(colorButton, colour) != 0)
        return colour;
    return RGB48{};
}

void V_EditWindow::SetColorBarColor(const RGB48& colour)
{
    if (colorButton == nullptr)
        return;
    if (gEditPartMakers.setButtonColour != nullptr)
        gEditPartMakers.setButtonColour(colorButton, colour);
}

void V_EditWindow::SetCurrentColor(const RGB48& colour, V_Texture* texture)
{
    // The colour goes into the defaults' palette as well as onto the button, so the two agree. The
    // button is redrawn here because SetColorBarColor just sets it, and a null texture is passed
    // on to the texture bar like any other.
    if (V_Preferences* p = GetPreferences(); p != nullptr && p->Defaults() != nullptr)
        if (p->Defaults()->palette != nullptr)
            p->Defaults()->palette->SetColor(colour);
    SetColorBarColor(colour);
    if (colorButton != nullptr && colorButton->IsPlaced() != 0)
        colorButton->Draw(kUpdateFull);
    SetTexture(texture);
}

V_Texture* V_EditWindow::GetTexture() { return textureBar != nullptr ? textureBar->GetTexture() : nullptr; }

void V_EditWindow::SetTexture(V_Texture* texture)
{
    if (textureBar != nullptr)
        textureBar->SetTexture(texture);
}

void V_EditWindow::FindOrOpenView(V_Object3D* object, V_Surface* surface, const int32_t position[3], int32_t kind)
{
    if (gFindOrOpenViewHook == nullptr)
        return;
    // No position becomes the zero vector. The zoom goes along in 16.16 form, so the hook gets the
    // scale of the view the request came from.
    const V_Vector3 at = position != nullptr ? V_Vector3{position[0], position[1], position[2]} : V_Vector3{};
    gFindOrOpenViewHook(Document(), object, DoubleToFixed(GetZoom()), surface, at, kind, 0);
}

void V_EditWindow::RunPreferences(int32_t page)
{
    if (gEditPartMakers.runPreferences != nullptr)
        gEditPartMakers.runPreferences(this, page);
}

int32_t V_EditWindow::HasPreferencesDialog() { return gEditPartMakers.runPreferences != nullptr ? 1 : 0; }

// Tests the same hook that FindOrOpenView runs, so the answer is 1 just when such a request would
// reach it.
int32_t V_EditWindow::HasLightingEditor() { return gFindOrOpenViewHook != nullptr ? 1 : 0; }

// ---- Selection and export -----------------------------------------------------------------------

int32_t V_EditWindow::HasSingleSelection() { return editPane != nullptr ? editPane->HasSingleSelection() : 0; }

void V_EditWindow::ShowProperties()
{
    if (editPane != nullptr)
        editPane->ShowProperties();
}

int32_t V_EditWindow::HasSelection() { return editPane != nullptr && editPane->HasSelection() != 0 ? 1 : 0; }

int32_t V_EditWindow::GetSelectionFlags() { return editPane != nullptr ? editPane->GetSelectionFlags() : 0; }

int32_t V_EditWindow::ClipboardHasObjects(V_Stream& stream)
{
    // A paste leaves the position wherever its reading stopped, and a fresh copy at the
    // end of its bytes: only the length tells whether anything is there.
    int32_t length = 0;
    // The mark takes four bytes, so anything shorter, or a stream whose length cannot be read,
    // holds no objects.
    if (stream.GetLength(&length) != 0 || length < 4)
        return 0;
    // Mode and position are kept and put back after the check, so asking does not disturb a paste
    // or copy that uses the same stream. The return for short streams comes before anything is
    // changed.
    const int32_t position = stream.Position();
    const int32_t mode = stream.Mode();
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    const int32_t answer = SerializeCheckLong(stream, kClipboardObjectsMark);
    (void)stream.SetMode(mode);
    (void)stream.SetPosition(position);
    return answer;
}

int32_t V_EditWindow::Export(intptr_t stream, intptr_t format)
{
    switch (format) {
    case kExportPict:
    case kExportTarga:
    case kExportJpeg:
    case kExportBmp:
    case kExportTiff:
    case kExportStill15:
        if (editPane == nullptr)
            return -1;
        // The stream travels as an integer and must really be a V_Stream pointer. Passing this
        // switch does not mean a format gets written: ExportPicture has its own, shorter list and
        // answers -1 for the rest.
        return editPane->ExportPicture(reinterpret_cast<V_Stream*>(stream), static_cast<int32_t>(format));
    default:
        return -1;
    }
}

// ---- Layers -------------------------------------------------------------------------------------

V_Layer* V_EditWindow::GetLayer() { return layerList != nullptr ? layerList->GetSelectedLayer() : nullptr; }

// Without a layer list there is nothing to ask, and creation goes ahead.
int32_t V_EditWindow::ConfirmCreateInLayer() { return layerList != nullptr ? layerList->ConfirmCreate() : 1; }

namespace {

void SetRenderByLayer(V_Object3D* object, const V_Layer* layer, uint16_t notRendered)
{
    // Walks the whole tree below the object. Children are visited even when their parent is on
    // another layer or is no garden object, since each object carries its own layer; those on
    // other layers keep their setting.
    if (object == nullptr)
        return;
    if (auto* garden = dynamic_cast<V_GardenObject*>(object); garden != nullptr && garden->GetLayer() == layer)
        object->SetRenderHidden(notRendered);
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        SetRenderByLayer(object->Child(i), layer, notRendered);
}

}  // namespace

int32_t V_EditWindow::ConfirmLayerChange(V_Layer* layer, int32_t op, int32_t code)
{
    const V_LayerServices& ask = LayerServices();
    switch (op) {
    case kLayerOpDelete: {
        // The answer is the index of the button, Cancel 0 and OK 1, so closing the question in any
        // other way counts as no.
        const int32_t answer = ask.question("Are you sure you want to delete this layer?", "Cancel", "OK", 1) == 1 ? 1 : 0;
        if (answer != 0) {
            // The pane hears of it before the list deletes the layer, so it can still deal with
            // the objects on that layer while the pointer is valid.
            if (editPane != nullptr)
                (void)editPane->LayerChanged(layer, kLayerOpDelete);
            if (layerList != nullptr)
                (void)layerList->DeleteSelected();
        }
        return answer;
    }
    case kLayerOpMoveObjects:
        if (ask.question("Move selected objects to this layer?", "Cancel", "OK", 0) != 1)
            return 0;
        // After an OK the pane's answer decides whether the move took place; without a pane
        // nothing can be moved and the answer is 0.
        return editPane != nullptr ? editPane->LayerChanged(layer, kLayerOpMoveObjects) : 0;
    case kLayerOpFlagChanged:
        if (layer == nullptr)
            return 1;
        // A change of the display settings is carried to the objects as the opposite of the
        // layer's rendered flag. For other codes the pane is told just when the layer is now
        // locked or hidden; unlocking or showing it calls for nothing here. The answer is 1 either
        // way, so the change goes through.
        if (code == kCodeDisplaySettings) {
            const uint16_t notRendered = (layer->GetFlags() & kLayerRendered) != 0 ? 0 : 1;
            SetRenderByLayer(dynamic_cast<V_Object3D*>(subject), layer, notRendered);
        } else if ((layer->GetFlags() & (kLayerLocked | kLayerHidden)) != 0 && editPane != nullptr) {
            (void)editPane->LayerChanged(layer, kLayerOpFlagChanged);
        }
        return 1;
    default:
        return 1;
    }
}

// ---- Ruler markers ------------------------------------------------------------------------------

void V_EditWindow::RulerMarkChanged(int32_t op, V_RulerMark* marker)
{
    V_Preferences* p = GetPreferences();
    V_PrefDefaults* defaults = p != nullptr ? p->Defaults() : nullptr;
    switch (op) {
    case kMarkList:
        Notify(nullptr, kNotifyModelEdit, kCodeRulerMarkFirst, 0);
        return;
    case kMarkOrigin:
        if (marker != nullptr) {
            const int32_t axis = marker->GetStyle();
            // A Design window keeps its origins in the defaults, one per world axis, and
            // SetupRulers reads them back from there. The range test guards the index axis - 1.
            if (kind_ == kKindDesignWindow && defaults != nullptr && axis >= 1 && axis <= 3) {
                defaults->second[axis - 1] = marker->GetPosition();
                SetupRulers();
            } else {
                // Other windows tell the ruler, which keeps following the scroll position.
                for (V_RulerPane* r : {static_cast<V_RulerPane*>(hRuler), static_cast<V_RulerPane*>(vRuler)})
                    if (r != nullptr && r->axis == axis)
                        r->SetOrigin(marker->GetPosition());
            }
        }
        Notify(nullptr, kNotifyModelEdit, kCodeRulerMarkSecond, 0);
        return;
    case kMarkExtent:
        if (marker != nullptr) {
            // The two ends may have crossed while dragging. Both are read before either is
            // written, so no value is lost: a position of 300 and an end of 100 become 100 and
            // 300, and cornerA gets the low end, cornerB the high one.
            const int32_t low = std::min(marker->GetPosition(), marker->GetEnd());
            const int32_t high = std::max(marker->GetPosition(), marker->GetEnd());
            marker->SetPosition(low);
            marker->SetEnd(high);
            const int32_t axis = marker->GetStyle();
            if (defaults != nullptr && axis >= 1 && axis <= 3) {
                defaults->cornerA[axis - 1] = low;
                defaults->cornerB[axis - 1] = high;
            }
        }
        Notify(nullptr, kNotifyModelEdit, kCodeZoomRange, 0);
        return;
    default:
        return;
    }
}

// ---- Preferences --------------------------------------------------------------------------------

void V_EditWindow::SettingsChanged(V_Preferences* preferences, int32_t force)
{
    RedrawForSettings(ApplySettings(preferences, force));
}

int32_t V_EditWindow::ApplySettings(V_Preferences* preferences, int32_t force)
{
    // Applies the three sections, editor, defaults and units, each when its change code is not -1
    // or when force asks for everything. Parts are compared before they are set, so an unchanged
    // setting costs no redraw. The answer is one kRedraw code for RedrawForSettings, 0 for none.
    if (preferences == nullptr || hRuler == nullptr || vRuler == nullptr)
        return 0;
    int32_t redraw = 0;
    V_RulerPane* rulers[2] = {hRuler, vRuler};

    if (const V_PrefEditor* editor = preferences->Editor();
        editor != nullptr && (editor->GetChange() != -1 || force != 0)) {
        // By index: 0 is the paper of pane and rulers, 1 the pane's lines, 2 the rulers' ink, 3
        // the origin marker, 4 the list markers, 5 the extent marker.
        const RGB48* c = editor->colours;
        // The paper is one surface: if any of the three differs, all three are set, so pane and
        // rulers cannot show different backgrounds.
        if (editPane != nullptr && (!SameColour(editPane->background, c[0]) || !SameColour(hRuler->paper, c[0]) ||
                                    !SameColour(vRuler->paper, c[0]))) {
            editPane->SetBackColor(c[0]);
            for (V_RulerPane* r : rulers)
                r->SetPaperColor(c[0]);
            redraw |= kRedrawPane;
        }
        if (editPane != nullptr && !SameColour(editPane->lineColor, c[1])) {
            editPane->SetLineColor(c[1]);
            redraw |= kRedrawPane;
        }
        if (!SameColour(hRuler->ink, c[2]) || !SameColour(vRuler->ink, c[2])) {
            for (V_RulerPane* r : rulers)
                r->SetInkColor(c[2]);
            redraw |= kRedrawRulers;
        }
        if (kind_ == kKindDesignWindow) {
            for (V_RulerPane* r : rulers) {
                // A marker's colour is compared with the setting as RecordColour gives it, while
                // the setter gets the plain colour. Compared with the plain one, a marker could
                // look changed on each call and redraw the rulers for nothing.
                if (r->GetMarker(kMarkExtent) != nullptr &&
                    !SameColour(r->GetMarkerColor(kMarkExtent), V_RulerMark::RecordColour(c[5]))) {
                    r->SetSecondMarkColor(c[5]);
                    redraw |= kRedrawRulers;
                }
            }
        }
        bool marks = false;
        if (rulerMarks != nullptr)
            for (int32_t i = 0; i < rulerMarks->Count(); ++i)
                if (V_RulerMark* m = rulerMarks->Item(i);
                    m != nullptr && !SameColour(m->GetColor(), V_RulerMark::RecordColour(c[4]))) {
                    m->SetColor(c[4]);
                    marks = true;
                }
        if (editPane != nullptr && !SameColour(editPane->markColor, c[4])) {
            editPane->SetMarkColor(c[4]);
            marks = true;
        }
        if (marks)
            redraw |= kRedrawRulers;
        for (V_RulerPane* r : rulers) {
            // A missing origin handle answers the ink, which is compared as it is.
            const RGB48 want = r->GetMarker(2) != nullptr ? V_RulerMark::RecordColour(c[3]) : c[3];
            if (!SameColour(r->GetMarkerColor(2), want)) {
                r->SetMarkerColor(2, c[3]);
                // Assigned, not or'ed: 3 already contains the pane and ruler bits gathered so far.
                redraw = kRedrawHandles;
            }
        }
        const int32_t snap = (editor->flags & 0x20) != 0 ? 1 : 0;
        for (V_RulerPane* r : rulers)
            r->SetFlags(snap, 4);
        if (editPane != nullptr) {
            // The preference bits are arranged differently from the pane's: 2 turns into 1, 0x10
            // into 2 and 8 into 4, so preferences of 0x12 give display flags of 3.
            uint8_t display = 0;
            if ((editor->flags & 2) != 0)
                display |= kShowGridLines;
            if ((editor->flags & 0x10) != 0)
                display |= kShowMarkerLines;
            if ((editor->flags & 8) != 0)
                display |= kShowMainHandleLines;
            if (display != editPane->displayFlags) {
                editPane->SetDisplayFlags(display);
                redraw |= kRedrawPane;
            }
            editPane->SetReadoutMode(editor->grid == 1 ? 1 : 2);
            // Called after the mode is set, so the info bar shows the fields of the new readout
            // mode.
            editPane->ChooseReadouts(1);
        }
        // Any of the three marker settings also turns on the marker strip and the guide line,
        // since those serve all kinds: preferences of 5 give ticks, the extent mark, the markers
        // and the guide line.
        int32_t rulerFlags = 0;
        if ((editor->flags & 1) != 0)
            rulerFlags |= kRulerTicks;
        if ((editor->flags & 4) != 0)
            rulerFlags |= kRulerExtentMark;
        if ((editor->flags & 0x10) != 0)
            rulerFlags |= kRulerListMarks;
        if ((editor->flags & 8) != 0)
            rulerFlags |= kRulerOriginMark;
        if ((editor->flags & (4 | 8 | 0x10)) != 0)
            rulerFlags |= kRulerMarkers | kRulerGuideLine;
        for (V_RulerPane* r : rulers) {
            if (r->GetFlags(1) != rulerFlags) {
                r->SetFlags(rulerFlags, 1);
                // Outranks the codes gathered before, because refitting the rulers, the corner and
                // the pane covers a plain redraw.
                redraw = kRedrawRefit;
            }
        }
    }

    if (const V_PrefDefaults* defaults = preferences->Defaults();
        defaults != nullptr && (defaults->GetChange() != -1 || force != 0)) {
        if (!SameColour(GetCurrentColor(), defaults->colour))
            SetColorBarColor(defaults->colour);
    }

    if (const V_PrefUnits* section = preferences->Units(); section != nullptr && (section->GetChange() != -1 || force != 0)) {
        // Built from a fresh record and given to the info bar and both rulers, so their readings
        // agree. The custom label is taken for the custom unit alone. There is no comparison here:
        // whenever the section is applied, the rulers are refitted.
        V_Units units{};
        units.Init();
        const V_UnitChoice choice = UnitForChoice(section->unit);
        units.SetKind(choice.kind);
        units.SetPrefix(choice.prefix);
        if (choice.kind == kUnitCustom)
            units.SetLabel(section->abbreviation);
        units.SetFlag(section->flagWord);
        units.SetScale(DoubleToFixed(section->customScale));
        if (infoBar != nullptr)
            infoBar->SetUnits(units);
        for (V_RulerPane* r : rulers)
            r->SetUnits(units);
        ShowRulerOffsets();
        redraw = kRedrawRefit;
    }
    return redraw;
}

void V_EditWindow::RedrawForSettings(int32_t redraw)
{
    // The pane's drawing redraws the rulers after it.
    switch (redraw) {
    // Both codes end in a full drawing of the pane, and one that is not placed is skipped. Code 0
    // and unknown codes draw nothing.
    case kRedrawPane:
    case kRedrawHandles:
        if (editPane != nullptr && editPane->IsPlaced() != 0)
            editPane->Draw(kUpdateFull);
        break;
    case kRedrawRulers:
        RedrawRulers(1);
        break;
    case kRedrawRefit:
        // Setting the current zoom again brings the pane back in step with rulers whose units or
        // parts have changed. The rulers are then refitted before the corner and the pane, because
        // LayoutChild derives those two from the rulers' bounds.
        SetZoom(GetZoom(), 1);
        for (V_Pane* pane : {static_cast<V_Pane*>(hRuler), static_cast<V_Pane*>(vRuler),
                             static_cast<V_Pane*>(hideToolsHost), static_cast<V_Pane*>(editPane)})
            if (pane != nullptr && pane->IsPlaced() != 0)
                pane->Refit(1);
        break;
    default:
        break;
    }
}
