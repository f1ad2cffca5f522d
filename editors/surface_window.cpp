// The Surface Editor window: its groups, buttons, title, clipboard questions and the two
// notification tables.
#include "editors/surface_window.h"

#include <cstdio>

#include "document/layers.h"
#include "document/notifications.h"
#include "editors/clip_stream.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/editor_buttons.h"
#include "editors/surface_pane.h"
#include "framework/popup.h"
#include "framework/v_stream.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/surface.h"

namespace {

// Tool group A's buttons that carry alternatives.
constexpr int32_t kButtonViewGroup = 1;
// Indexes count from 0 into the icon list V_SurfaceToolGroupA::Populate hands over: 3 is the
// button of icon 35, 8 that of kSurfToolRotate. Reordering that list means changing these
// constants and kHomeButton with it.
constexpr int32_t kButtonShapeGroup = 3;
constexpr int32_t kButtonToolsB = 8;
// Its home: the select tool's button.
constexpr int32_t kHomeButton = 2;

constexpr int32_t kIconLine = 53;

void PopulateGroup(V_RadioGroup& g, int32_t columns, std::initializer_list<int32_t> icons, int32_t down)
{
    // The qualified name calls the base version directly. A plain g.Populate() would dispatch to
    // the override that called this helper and recurse without end.
    g.V_RadioGroup::Populate();
    g.columns = columns;
    for (int32_t icon : icons)
        (void)g.AddButton(icon);
    g.SetButtonState(down, kButtonDown);
    g.defaultIndex = down;
    g.previousIndex = down;
}

}  // namespace

void V_SurfaceToolGroupA::Populate()
{
    PopulateGroup(*this, 3, {57, 65, kSurfToolSelect, 35, 53, 50, kSurfToolTumble, kSurfToolPoints, kSurfToolRotate},
                  kHomeButton);
}

// Rotate is the button down at index 0, the same icon as button 8 of group A, where OnState hangs
// this group as the alternatives.
void V_SurfaceToolGroupB::Populate() { PopulateGroup(*this, 2, {kSurfToolRotate, kSurfToolResize}, 0); }

// ---- Life ---------------------------------------------------------------------------------------

V_EditPane* V_SurfaceWindow::CreateEditPane() { return NewObject<V_SurfaceEditPane>(); }

// Null both without an edit pane and when the pane is of another class, so callers test the answer
// before using it.
V_SurfaceEditPane* V_SurfaceWindow::Pane() const { return dynamic_cast<V_SurfaceEditPane*>(editPane); }

// Null without a document. Init casts the answer with dynamic_cast, so a missing part and a part
// of the wrong class both end as a null field, which the later code tests for.
V_Object* V_SurfaceWindow::AskPart(int32_t id)
{
    V_Controller* document = Document();
    return document != nullptr ? document->CreateChild(this, id) : nullptr;
}

int32_t V_SurfaceWindow::Init(V_DocFrame* owner)
{
    // The requested look (kind 7 or 8) travels in the context's plan-view record.
    const V_ControllerContext* context = GetContext();
    // The pointer is taken before the base Init but read after it, so the record has to outlive
    // that call. The cast is unchecked: the context word must be zero or the address of a
    // V_PlanView.
    const auto* requested = context != nullptr
                                ? reinterpret_cast<const V_PlanView*>(context->words[kContextPlanView])
                                : nullptr;
    if (const int32_t r = V_EditWindow::Init(owner); r != 0)
        return r;
    toolsA = dynamic_cast<V_RadioGroup*>(AskPart(kSurfacePartToolsA));
    viewGroup = dynamic_cast<V_RadioGroup*>(AskPart(kEditPartViewGroup));
    shapeGroup = dynamic_cast<V_RadioGroup*>(AskPart(kEditPartShapeGroup));
    toolsB = dynamic_cast<V_RadioGroup*>(AskPart(kSurfacePartToolsB));
    sideFillGroup = dynamic_cast<V_ButtonGroup*>(AskPart(kSurfacePartSideFill));
    // Asked for only when the base Init has left the field empty, so a list it has set is kept.
    if (layerList == nullptr)
        layerList = dynamic_cast<V_LayerListPane*>(AskPart(kEditPartLayerList));
    toolGroup = toolsA;
    opacityGroup = sideFillGroup;
    toolGroupParam = kHomeButton;

    // The window owns this list and the canvas only borrows it. If creating or initialising it
    // fails, the pointer is null again before returning, so a later Destroy does not free it a
    // second time.
    featureSelection = NewObject<V_TypedArray<V_Object3D*>>();
    if (featureSelection == nullptr || featureSelection->InitItems(0, 4) != 0) {
        if (featureSelection != nullptr)
            featureSelection->Destroy();
        featureSelection = nullptr;
        return kArrayOutOfMemory;
    }
    if (V_SurfaceEditPane* pane = Pane(); pane != nullptr) {
        pane->SetSurface(surface);
        pane->SetSelectionList(featureSelection);
    }
    // Comes after SetSurface, which sets the plan view for the outside; set earlier, the inside
    // look would be lost. A missing request or any other kind leaves the view as it is.
    if (planView != nullptr && requested != nullptr && requested->GetViewKind() == kViewSurfaceInside)
        planView->SetViewKind(kViewSurfaceInside);
    if (surface != nullptr && colorBar != nullptr) {
        RGB48 colour{};
        surface->GetSideColor(kSideOutside, colour);
        colorBar->SetColour(colour);
    }
    // The window starts on the outside even when the inside look was requested, and the colour bar
    // above likewise starts with the outside colour. State 3 in OnState later shows this side on
    // the palette.
    side = kSideOutside;
    SetTool(kSurfToolSelect);
    SetupRulers();
    return 0;
}

void V_SurfaceWindow::Destroy()
{
    // The canvas lets go of the list before it goes.
    if (V_SurfaceEditPane* pane = Pane(); pane != nullptr) {
        // The order matters: a drag is ended first, then the selection is emptied while the canvas
        // still has the list, and only then is the pointer taken away. Freeing the list earlier
        // would leave the canvas with a dangling pointer.
        pane->CancelTracking();
        pane->ClearSelection();
        pane->SetSelectionList(nullptr);
    }
    if (featureSelection != nullptr)
        featureSelection->Destroy();
    featureSelection = nullptr;
    // The shared groups only lose this window.
    for (V_RadioGroup* g : {toolsA, toolsB})
        if (g != nullptr && g->owner == this)
            g->SetOwner(nullptr);
    // As with the tool groups, the owner test leaves alone a group that another window has claimed
    // since.
    if (auto* mode = dynamic_cast<V_ModeGroup*>(sideFillGroup); mode != nullptr && mode->owner == this)
        mode->SetOwner(nullptr);
    // The base goes last, because the steps above still use the edit pane and the groups.
    V_EditWindow::Destroy();
}

// Makes the three groups particular to this window. Other ids go to the edit window, among them
// the view group, shape group and layer list that Init also asks for.
V_Object* V_SurfaceWindow::CreateChild(V_Controller* parent, int32_t id)
{
    switch (id) {
    case kSurfacePartToolsA:
        return NewChildGroup<V_SurfaceToolGroupA>(3);
    case kSurfacePartToolsB:
        return NewChildGroup<V_SurfaceToolGroupB>(2);
    case kSurfacePartSideFill:
        return NewChildGroup<V_EditorButtonGroup>(3);
    default:
        return V_EditWindow::CreateChild(parent, id);
    }
}

int32_t V_SurfaceWindow::OnState(int32_t code)
{
    // Repeated for every state code but 2 and 12, so the side and fill group is claimed again if
    // another window has owned it in between. It runs before the base OnState, whose change to
    // button 0 is then undone below.
    if (code != 2 && code != 12) {
        if (auto* host = dynamic_cast<V_PopupPane*>(part2); host != nullptr && toolsA != nullptr)
            host->SetButtonGroup(toolsA);
        if (toolsA != nullptr) {
            toolsA->SetButtonAlternatives(kButtonViewGroup, viewGroup);
            toolsA->SetButtonAlternatives(kButtonShapeGroup, shapeGroup);
            toolsA->SetButtonAlternatives(kButtonToolsB, toolsB);
        }
        if (sideFillGroup != nullptr)
            sideFillGroup->SetOwner(this);
        if (auto* host = dynamic_cast<V_PopupPane*>(part3); host != nullptr && sideFillGroup != nullptr)
            host->SetButtonGroup(sideFillGroup);
    }
    const int32_t answer = V_EditWindow::OnState(code);
    // The edit window hangs the zoom modes on the first tool button; this group's first
    // button has none.
    if (toolsA != nullptr && code != 2 && code != 12)
        toolsA->SetButtonAlternatives(0, nullptr);
    switch (code) {
    case 1:
        currentTool = 0;
        // State 1 replays the button that is down as a press of click kind 1. In a freshly
        // populated group that is index 2, so DoButton gets icon 56, the select tool. A negative
        // index means no button is down and nothing is replayed.
        if (toolsA != nullptr)
            if (const int32_t down = toolsA->FirstDown(); down >= 0)
                DoButton(toolsA->ButtonIcon(down), 0, 1);
        break;
    case 3:
        SetTitle(nullptr);
        // Passes the value already stored; the point is the call to the palette host, which then
        // shows this window's side.
        SetViewSide(side);
        break;
    default:
        break;
    }
    return answer;
}

// The null test comes first so that a null object does not match a window whose subject is null.
int32_t V_SurfaceWindow::EditsObject(V_Object* object) { return object != nullptr && object == subject ? 1 : 0; }

// ---- Buttons and title --------------------------------------------------------------------------

void V_SurfaceWindow::DoButton(int32_t icon, int32_t flags, int32_t clickKind)
{
    switch (icon) {
    case kIconSideOutside:
    case kIconSideBoth:
    case kIconSideInside:
        // The side buttons act on click kind 2 alone. Other clicks on them end here and do not
        // reach the base, though the zoom check after the switch still runs.
        if (clickKind == 2)
            if (V_SurfaceEditPane* pane = Pane(); pane != nullptr)
                pane->SetFeatureSide(icon == kIconSideOutside ? kSideOutside
                                     : icon == kIconSideBoth  ? kSideBoth
                                                              : kSideInside);
        break;
    default:
        V_EditWindow::DoButton(icon, flags, clickKind);
        break;
    }
    // The line icon abandons a drag under way and leaves the zoom mode alone. Any other icon
    // except the zoom one ends zoom mode 1, so that mode does not outlast the choice of another
    // button.
    if (icon == kIconLine) {
        if (editPane != nullptr)
            editPane->CancelTracking();
    } else if (icon != kIconZoomMode && zoomMode == 1) {
        SetZoomMode(0);
    }
}

void V_SurfaceWindow::SetTitle(const char* text)
{
    // Kind 0 stands for no plan view and takes the base path with the caller's text. For the two
    // surface kinds the text is ignored, which is why OnState can pass null: kind 7 gives
    // "Surface:Inside".
    const int32_t kind = planView != nullptr ? planView->GetViewKind() : 0;
    if (kind != kViewSurfaceInside && kind != kViewSurfaceOutside) {
        V_EditWindow::SetTitle(text);
        return;
    }
    char title[kControllerTitleSize];
    (void)std::snprintf(title, sizeof title, "%s:%s", "Surface", kind == kViewSurfaceInside ? "Inside" : "Outside");
    V_EditWindow::SetTitle(title);
}

void V_SurfaceWindow::SetViewSide(int32_t newSide)
{
    side = newSide;
    // The palette knows two states while the window keeps three sides: 2 and 1 both select 1, and
    // 0 selects 0. The exact side survives only in the field.
    if (auto* host = dynamic_cast<V_ToolPaletteHost*>(toolPaletteHost); host != nullptr)
        host->SelectSide(newSide != kSideInside ? 1 : 0);
}

void V_SurfaceWindow::DrawFeatureHandles(V_GardenFeature* feature)
{
    if (V_SurfaceEditPane* pane = Pane(); pane != nullptr)
        pane->DrawSelectionHandles(feature);
}

void V_SurfaceWindow::RedrawFeatures(V_TypedArray<V_GardenFeature*>* features)
{
    if (auto* design = dynamic_cast<V_DesignDocument*>(Document()); design != nullptr)
        design->RedrawFeaturesInViews(features);
}

// ---- Clipboard questions --------------------------------------------------------------------------

int32_t V_SurfaceWindow::HasData(V_Stream& stream) { return ClipHasType(stream, kClipFeatures) ? 1 : 0; }

// Counts features only: with just the face selected the answer is 0, since that state is kept in
// the canvas.
int32_t V_SurfaceWindow::HasSelection() { return featureSelection != nullptr && featureSelection->Count() > 0 ? 1 : 0; }

int32_t V_SurfaceWindow::GetSelectionFlags()
{
    if (featureSelection == nullptr)
        return 0;
    // The bits are gathered over the whole selection, so a mixed one sets several at once.
    int32_t word = 0;
    for (int32_t i = 0; i < featureSelection->Count(); ++i) {
        const V_GardenFeature* f = RefFeature(featureSelection->Item(i));
        if (f == nullptr)
            continue;
        const uint16_t colour = f->GetColorWord();
        // Tested from the top down, because a word of 0xF000 or more would also pass the 0x1000
        // test. For example 0x0FFF counts as a colour, 0x1000 as a texture and 0xF000 as neither;
        // selecting the first two together gives kSelColour and kSelTexture.
        word |= colour >= 0xF000 ? kSelNoColour : colour >= 0x1000 ? kSelTexture : kSelColour;
        if (f->IsScaled())
            word |= kSelScaled;
        if (f->IsRotated())
            word |= kSelRotated;
        if (f->IsRoundPolygon())
            word |= kSelRound;
    }
    return word;
}

// ---- Notifications ------------------------------------------------------------------------------

void V_SurfaceWindow::PassOn(int32_t type, int32_t code, int32_t extra)
{
    // The window names itself as sender in place of the original one. HandleNotification compares
    // the sender with this window to recognise its own layer changes.
    if (V_Controller* document = Document(); document != nullptr)
        document->Notify(this, type, code, extra);
}

void V_SurfaceWindow::RedrawPart(V_Pane* pane, int32_t code)
{
    // Null and unplaced panes are skipped, so callers hand over their fields untested.
    if (pane != nullptr && pane->IsPlaced() != 0)
        pane->Draw(code);
}

void V_SurfaceWindow::RedrawCanvas(int32_t code) { RedrawPart(editPane, code); }

void V_SurfaceWindow::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    // Keys go to the edit window with their original sender and are not passed on from here.
    if (type == kKeyNotification) {
        V_EditWindow::Notify(sender, type, code, extra);
        return;
    }
    switch (type) {
    case kNotifyListRemove:
        if (code == kCodeSurfaceFeatures) {
            RedrawCanvas(kUpdateFull);
        } else if (code == kCodeLayers) {
            // When the list deletes nothing, the notification stops here, so the document does not
            // hear of a removal that did not happen.
            if (layerList == nullptr || layerList->DeleteSelectedItem() == 0)
                return;
        }
        PassOn(type, code, extra);
        return;
    case kNotifyViewOnly:
    case kNotifyModelEdit:
        switch (code) {
        case kCodeLayers:
            RedrawPart(layerList, 3);
            [[fallthrough]];
        case kCodeSurfaceFeatures:
            RedrawCanvas(kUpdateFull);
            // A layer change falls through to this line and so reaches the document as
            // kCodeSurfaceFeatures, not as kCodeLayers.
            PassOn(type, kCodeSurfaceFeatures, extra);
            return;
        case kCodeColourPicked:
            RedrawPart(colorBar, 3);
            // The pick is applied to the selection and not passed on as such; the canvas raises
            // its own model edit when it records the step.
            if (editPane != nullptr)
                editPane->SetColor(GetCurrentColor());
            return;
        case kCodeTexturePicked:
            if (editPane != nullptr)
                editPane->ApplyTexture(GetTexture());
            return;
        case kCodeClipboardRemoved:
            return;
        case kCodeToolChanged:
            RedrawCanvas(kUpdateFull);
            SetZoomMode(0);
            return;
        case kCodeRulerMarkSecond:
            ShowRulerOffsets();
            RedrawCanvas(kUpdateFull);
            return;
        case kCodeRulerMarkFirst:
        case 1035:
            RebuildRulerMarks();
            RedrawRulers(-1);
            RedrawCanvas(kUpdateFull);
            return;
        default:
            PassOn(type, code, extra);
            return;
        }
    case kNotifyRefresh:
        // The same code means something else under this type: the tool returns to select, whereas
        // under the view and edit types it redraws the canvas and ends the zoom mode.
        if (code == kCodeToolChanged) {
            currentTool = kSurfToolSelect;
            StepRadioGroup(0, 1);
            return;
        }
        PassOn(type, code, extra);
        return;
    default:
        PassOn(type, code, extra);
        return;
    }
}

// The counterpart of Notify: it brings this window up to date and never calls PassOn, so a change
// heard here is not sent back to the document.
void V_SurfaceWindow::HandleNotification(void* sender, int32_t type, int32_t code, int32_t)
{
    switch (type) {
    case kNotifyDocument:
        if (code == kCodeReset && hRuler != nullptr) {
            // Applies the ruler's present zoom again, then borrows the kCodeToolChanged case of
            // Notify, which redraws the canvas and sets zoom mode 0 without telling the document.
            SetZoom(hRuler->GetZoom(), 1);
            Notify(nullptr, kNotifyViewOnly, kCodeToolChanged, 0);
        }
        if (layerList != nullptr)
            layerList->SetTarget(this);
        return;
    // Only redraws; unlike the same type in Notify, nothing is deleted from the layer list here.
    case kNotifyListRemove:
        if (code == kCodeSurfaceFeatures)
            RedrawCanvas(3);
        else if (code == kCodeLayers)
            RedrawPart(layerList, 3);
        return;
    case kNotifyRefresh:
        switch (code) {
        case kCodeWorldObjects:
        case kCodeLayerSelection:
        case kCodeSlicesDrawn:
            if (editPane != nullptr)
                editPane->FitToWindow();
            return;
        case kCodeLayers:
            if (layerList != nullptr)
                layerList->FitToWindow();
            return;
        case kCodeColourPicked:
            RedrawCanvas(kUpdateFull);
            return;
        case kCodeToolChanged:
            currentTool = kSurfToolSelect;
            StepRadioGroup(0, 1);
            return;
        default:
            return;
        }
    case kNotifyViewOnly:
    case kNotifyModelEdit:
        switch (code) {
        case kCodeSurfaceFeatures:
            RedrawCanvas(kUpdateFull);
            return;
        case kCodeLayers:
            // Notify redraws the list itself for a layer change, so one that names this window as
            // sender is skipped.
            if (sender != this)
                RedrawPart(layerList, 3);
            return;
        case 1009:
            RedrawPart(layerList, 3);
            return;
        case 1005:
            RedrawPart(infoBar, 3);
            return;
        case kCodeColourPicked:
            // Only the bar is redrawn. The selection is not recoloured, as it is in Notify, so
            // this path leaves the features unchanged.
            RedrawPart(colorBar, 3);
            return;
        case kCodeLayerSelection:
            RedrawCanvas(3);
            return;
        case kCodePreferenceToggled:
            SettingsChanged(GetPreferences(), 0);
            return;
        default:
            return;
        }
    default:
        return;
    }
}

// ---- Design > Edit Ground ---------------------------------------------------------------------------

void OpenGroundEditor(V_Controller* document)
{
    auto* design = dynamic_cast<V_DesignDocument*>(document);
    V_Object3D* ground = PlantListGetGroundObject();
    // The ground is edited through its surface 0. Without a design document, a ground object or
    // that face, the command does nothing.
    V_Surface* face = ground != nullptr ? ground->GetSurface(0) : nullptr;
    if (design != nullptr && face != nullptr)
        design->FindOrOpenView(ground, gFixedOne, face, kViewSurfaceOutside);
}
