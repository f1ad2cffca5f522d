/*
 * Runs the editor window around one subject: it builds the tool, side, trackball, slice and toggle
 * parts, places them in the tools palette, and keeps them in step with the canvas. Init creates
 * the parts and hands the subject to canvas and list; OnState then connects the groups to their
 * hosts, and Destroy takes them off again before freeing them. At run time the parts talk through
 * Notify, which copies rotation, colour and slice changes from one part to another and passes what
 * it does not handle to the document or the base. HandleNotification answers refresh and document
 * messages, mostly with redraws. The selected row of the slice list decides which slice is current
 * for the window's commands.
 */
#include "editors/tumble_window.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "document/notifications.h"
#include "editors/clip_stream.h"
#include "editors/color_bar.h"
#include "editors/editor_buttons.h"
#include "framework/button_group.h"
#include "framework/popup.h"
#include "framework/v_window.h"
#include "scene/box_factory.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "views/walk_tool_panes.h"

namespace {

// The tools palette the window's side parts stand in, and the request that empties it first.
constexpr int32_t kToolsPaletteWindow = 1011;
// The free border around the fitted subject, pixels on each side.
constexpr int32_t kFitMarginPixels = 20;
constexpr int32_t kPartPaletteEmptied = 1;

// A code has meaning only together with its notification type. kTumbleCodeSlices, for example,
// rebuilds the list when it reaches Notify as a model edit but only deselects the row as a
// refresh.
constexpr int32_t kCodeChanged = 1002;
constexpr int32_t kCodeObjectReset = 1001;
constexpr int32_t kCodeSettings = 1032;
constexpr int32_t kCodeOrigins = 1025;
constexpr int32_t kCodeRulerH = 1034;
constexpr int32_t kCodeRulerV = 1035;
constexpr int32_t kCodeTool = 1011;

// Takes the pointer by value, so the caller has to clear its own member afterwards.
void DestroyPane(V_Pane* pane)
{
    if (pane != nullptr)
        pane->Destroy();
}

void Redraw(V_Pane* pane, int32_t code)
{
    if (pane != nullptr)
        pane->Draw(code);
}

}  // namespace

void V_TumbleToolGroup::Populate()
{
    V_RadioGroup::Populate();
    for (int32_t icon : {kTumbleToolPlain, kTumbleToolTurn, kTumbleToolSelect, kTumbleToolLight, kTumbleToolSurface,
                         kTumbleToolDirect})
        (void)AddButton(icon);
    // Index 1 is the second icon of the loop above, the turn tool 65. The default and previous
    // index must name the same button, so a change in the icon order has to be followed here.
    SetButtonState(1, kButtonDown);
    defaultIndex = previousIndex = 1;
}

// ---- Life ----------------------------------------------------------------------------------------

int32_t V_TumbleWindow::Init(V_DocFrame* owner)
{
    if (const int32_t r = V_EditWindow::Init(owner); r != 0)
        return r;
    // Tool stepping comes back to the turn tool.
    toolGroupParam = 1;
    // The toggles' host must come before the toggles, because CreateChild hands the toggles to the
    // host only if it already exists. The results are dropped here since each of these cases
    // stores its own member, which is tested next.
    for (int32_t id : {kTumblePartTools, kTumblePartSides, kTumblePartTrackball, kTumblePartSlices,
                       kTumblePartToggleHost, kTumblePartToggles})
        (void)CreateChild(this, id);
    if (toolGroup == nullptr || sideGroup == nullptr || trackball == nullptr || sliceList == nullptr ||
        toggleHost == nullptr || toggles == nullptr)
        return kArrayOutOfMemory;
    // CreateChild does not store the colour bar, so the result is kept here. Unlike the six parts
    // above it is optional: its absence does not fail Init, and its users test for null.
    ownColorBar = dynamic_cast<V_ColorBarButton*>(CreateChild(this, kTumblePartColorBar));
    // A second name for the same group, not a second owner; Destroy frees it once through
    // sideGroup and merely clears this pointer.
    opacityGroup = sideGroup;
    V_Object3D* object = Subject();
    if (V_TumbleEditPane* canvas = Canvas(); canvas != nullptr) {
        canvas->SetSubject(object);
        // The window is passed twice in two roles: as the controller that is told of changes, and
        // as the host that answers GetSide.
        canvas->SetControllers(this, Document(), this);
    }
    sliceList->SetTarget(this);
    sliceList->SetObject(object);
    if (ownColorBar != nullptr && object != nullptr) {
        RGB48 colour{};
        object->GetColor(colour, kSideOutside);
        ownColorBar->SetColor(colour);
    }
    if (planView != nullptr)
        planView->SetSurfaceSide(kSideOutside);
    return 0;
}

void V_TumbleWindow::Destroy()
{
    // The shared hosts let go of the groups that are this window's.
    for (V_PopupPane* host : {part2, part3})
        if (host != nullptr && host->GetButtonGroup() != nullptr &&
            (host->GetButtonGroup() == toolGroup || host->GetButtonGroup() == sideGroup))
            host->SetButtonGroup(nullptr);
    if (toolGroup != nullptr) {
        // With the link to the pane cut first, the group's own Destroy has no host pane left to
        // reach; part2 and part3 belong to the base and are still standing at this point.
        toolGroup->pane = nullptr;
        toolGroup->Destroy();
    }
    toolGroup = nullptr;
    if (sideGroup != nullptr) {
        sideGroup->pane = nullptr;
        sideGroup->Destroy();
    }
    sideGroup = nullptr;
    opacityGroup = nullptr;
    DestroyPane(toggleHost);  // with the toggles
    toggleHost = nullptr;
    toggles = nullptr;
    DestroyPane(trackball);
    trackball = nullptr;
    DestroyPane(sliceList);
    sliceList = nullptr;
    DestroyPane(ownColorBar);
    ownColorBar = nullptr;
    V_EditWindow::Destroy();
}

// Makes one part by id and stores it in its member, except the colour bar. Ids that are not this
// window's go to the base, and a part that could not be made comes back as null.
V_Object* V_TumbleWindow::CreateChild(V_Controller* parent, int32_t id)
{
    switch (id) {
    case kTumblePartToggleHost: {
        toggleHost = NewChildPane<V_PopupPane>(0);
        // AttachSideParts sets this placement again, so the anchor then follows whichever of info
        // bar and palette host exists at that time.
        if (toggleHost != nullptr)
            toggleHost->SetPlacement(ToggleAnchor(), kPlaceAboveAnchor);
        return toggleHost;
    }
    case kTumblePartColorBar: {
        auto* bar = NewObject<V_ColorBarButton>();
        if (bar != nullptr)
            bar->Init(0);
        return bar;
    }
    case kTumblePartToggles:
        toggles = NewChildGroup<V_ToggleGroup>(3);
        if (toggles != nullptr && toggleHost != nullptr)
            toggleHost->SetButtonGroup(toggles);
        return toggles;
    case kTumblePartTools:
        toolGroup = NewChildGroup<V_TumbleToolGroup>(3);
        return toolGroup;
    case kTumblePartSides:
        sideGroup = NewChildGroup<V_EditorButtonGroup>(3);
        return sideGroup;
    case kTumblePartSlices:
        sliceList = NewChildPane<V_SliceListPane>(0);
        if (sliceList != nullptr)
            sliceList->SetReorderable(0);
        return sliceList;
    case kTumblePartTrackball:
        trackball = NewChildPane<V_OrientationPane>(0);
        if (trackball != nullptr)
            trackball->SetController(this);
        return trackball;
    default:
        return V_EditWindow::CreateChild(parent, id);
    }
}

int32_t V_TumbleWindow::OnState(int32_t code)
{
    // Codes 2 and 12 skip all connecting of parts, here and after the base call; every other code
    // connects them again, so repeating a state must do no harm.
    if (code != 2 && code != 12) {
        if (toolGroup != nullptr) {
            toolGroup->SetOwner(this);
            if (part2 != nullptr)
                part2->SetButtonGroup(toolGroup);
        }
        if (trackball != nullptr)
            trackball->SetController(this);
        if (toggles != nullptr) {
            toggles->SetOwner(this);
            if (toggleHost != nullptr && toggleHost->GetButtonGroup() != toggles)
                toggleHost->SetButtonGroup(toggles);
        }
        if (ownColorBar != nullptr)
            ownColorBar->Attach(this);
    }
    const int32_t answer = V_EditWindow::OnState(code);
    if (code != 2 && code != 12) {
        // The side group goes into part3 after the base has run, so it is the group that remains
        // there whatever the base did with that host.
        if (sideGroup != nullptr) {
            sideGroup->SetOwner(this);
            if (part3 != nullptr)
                part3->SetButtonGroup(sideGroup);
        }
        GiveAxisFlags();
    }
    if (code == 3) {
        SetTitle(nullptr);
        FitSubject();
    }
    if ((code == 1 || code == 7) && toolGroup != nullptr) {
        // Clearing the current tool first means the pressed button is not taken as already current
        // when DoButton runs it again. An icon of 0 stands for no pressed button and leaves the
        // tool at 0.
        currentTool = 0;
        const int32_t icon = toolGroup->PressedIcon(0);
        if (icon != 0)
            DoButton(icon, 0, 1);
    }
    return answer;
}

void V_TumbleWindow::FitSubject()
{
    const V_TumbleEditPane* canvas = Canvas();
    const V_Object3D* object = Subject();
    V_Vector3 low{};
    V_Vector3 high{};
    if (canvas == nullptr || object == nullptr || !ExactWorldBounds(*object, low, high))
        return;
    // The object turns freely in the canvas: its bounding sphere, not its box as it lies,
    // has to fit.
    const double dx = FixedToDouble(FixedSub(high.x, low.x));
    const double dy = FixedToDouble(FixedSub(high.y, low.y));
    const double dz = FixedToDouble(FixedSub(high.z, low.z));
    const double diameter = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The shorter canvas side counts, less the margin at both ends: a canvas of 300 by 500 pixels
    // leaves 300 - 40 = 260.
    const int32_t side = std::min(canvas->localBounds.right - canvas->localBounds.left,
                                  canvas->localBounds.bottom - canvas->localBounds.top) -
                         2 * kFitMarginPixels;
    // A subject without extent would divide by zero, and a canvas of 40 pixels or less has no room
    // inside the margins; both keep the zoom as it was.
    if (diameter <= 0 || side <= 0)
        return;
    // Pixels per unit of length: a box of 3 by 4 by 12 has the diagonal 13, so 260 free pixels
    // give a zoom of 20.
    SetZoom(side / diameter, 1);
}

void V_TumbleWindow::AttachSideParts()
{
    // Has to come before the parts are added below, since it clears the palette they go into.
    if (V_Controller* document = Document(); document != nullptr)
        (void)document->CreateChild(this, kPartPaletteEmptied);
    if (part3 != nullptr && ownColorBar != nullptr)
        part3->SetPlacement(ownColorBar, kPlaceBelowAnchor);
    if (toggleHost != nullptr)
        toggleHost->SetPlacement(ToggleAnchor(), kPlaceAboveAnchor);
    V_Window* window = GetWindow(kToolsPaletteWindow);
    if (window == nullptr)
        return;
    // A pane that already has a window is passed over, so a second call does not add it twice.
    for (V_Pane* pane : {static_cast<V_Pane*>(part2), static_cast<V_Pane*>(ownColorBar), static_cast<V_Pane*>(part3),
                         static_cast<V_Pane*>(paletteHost), static_cast<V_Pane*>(infoBar),
                         static_cast<V_Pane*>(toggleHost), static_cast<V_Pane*>(trackball),
                         static_cast<V_Pane*>(sliceList)})
        if (pane != nullptr && pane->GetWindow() == nullptr)
            (void)window->AddPane(pane);
}

// The toggles stand on the info bar, or on the palette host when there is no info bar.
V_Pane* V_TumbleWindow::ToggleAnchor() const
{
    return infoBar != nullptr ? static_cast<V_Pane*>(infoBar) : static_cast<V_Pane*>(paletteHost);
}

// ---- Layout ----------------------------------------------------------------------------------------

void V_TumbleWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    // A missing pane counts as an empty rectangle. The cases below read the neighbours' present
    // frames, so those neighbours have to be laid out first.
    const auto bounds = [](const V_Pane* p) { return p != nullptr ? p->frameRect : plat::Rect{}; };
    switch (child) {
    case kEditListChildId: {
        const plat::Rect sides = bounds(part3);
        rect.left = sides.left;
        rect.right = sides.right;
        rect.top = sides.bottom;
        // The list fills the gap between the side host and the trackball. With the side host
        // ending at 200 and the trackball starting at 350 it is 150 high; a trackball starting at
        // 180 gives height 0 instead of a negative one.
        rect.bottom = std::max(rect.top, bounds(trackball).top);
        // A trackball that is in no window takes no space, so the list then reaches down to the
        // toggles' host.
        if (trackball == nullptr || trackball->GetWindow() == nullptr)
            rect.bottom = std::max(rect.top, bounds(toggleHost).top);
        return;
    }
    case kTumblePartTrackball: {
        // A square as wide as the toggles' host, standing on it.
        const plat::Rect host = bounds(toggleHost);
        rect.left = host.left;
        rect.right = host.right;
        rect.bottom = host.top;
        // The width is taken off the host's top: a host from 10 to 130 with its top at 400 gives a
        // square from 280 to 400.
        rect.top = host.top - (host.right - host.left);
        return;
    }
    default:
        V_EditWindow::LayoutChild(rect, flag, child);
    }
}

// ---- Questions ------------------------------------------------------------------------------------

int32_t V_TumbleWindow::EditsObject(V_Object* object) { return object != nullptr && object == subject ? 1 : 0; }

V_EditPane* V_TumbleWindow::CreateEditPane() { return NewObject<V_TumbleEditPane>(); }

// Null while the base holds no edit pane or one of another class, which is why callers test the
// result.
V_TumbleEditPane* V_TumbleWindow::Canvas() const { return dynamic_cast<V_TumbleEditPane*>(editPane); }

V_Object3D* V_TumbleWindow::Subject() const { return dynamic_cast<V_Object3D*>(subject); }

// The argument is ignored. The text needs 14 bytes with its terminator, well within the buffer.
void V_TumbleWindow::SetTitle(const char*)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s %s", "Tumble", "Editor");
    V_EditWindow::SetTitle(text);
}

int32_t V_TumbleWindow::HasData(V_Stream& stream) { return ClipHasType(stream, kSliceClipType) ? 1 : 0; }

int32_t V_TumbleWindow::HasSelection() { return GetCurrentSlice() != nullptr ? 1 : 0; }

int32_t V_TumbleWindow::GetSide()
{
    if (sideGroup == nullptr)
        return 0;
    // With no button down the index is negative and the icon becomes 0, which gives the same
    // answer as the inside button.
    const int32_t index = sideGroup->FirstDown(3);
    const int32_t icon = index >= 0 ? sideGroup->ButtonIcon(index) : 0;
    return icon == kIconSideOutside ? 2 : icon == kIconSideBoth ? 1 : 0;
}

V_SlicePlane* V_TumbleWindow::GetCurrentSlice() { return sliceList != nullptr ? sliceList->GetSelectedSlice() : nullptr; }

RGB48 V_TumbleWindow::GetCurrentColor() { return ownColorBar != nullptr ? ownColorBar->GetColor() : RGB48{}; }

void V_TumbleWindow::SetColorBarColor(const RGB48& colour)
{
    if (ownColorBar == nullptr)
        return;
    ownColorBar->SetColor(colour);
    // The new colour is kept even when the bar is not placed; only the drawing is left out.
    if (ownColorBar->IsPlaced() != 0)
        ownColorBar->Draw(kUpdateFull);
}

void V_TumbleWindow::SelectSlice(V_SlicePlane* slice)
{
    if (sliceList != nullptr)
        sliceList->SelectSlice(slice);
    if (V_TumbleEditPane* canvas = Canvas(); canvas != nullptr) {
        // The slice is read back from the list instead of using the argument, so the canvas shows
        // what the list really selected, and hides the line when that is nothing.
        canvas->ShowSlice(GetCurrentSlice());
        canvas->Draw(3);
    }
    // Showing a slice turns the view to the slice's angles, so the trackball has to take over the
    // canvas's new rotation.
    Notify(this, kNotifyModelEdit, kTumbleCodeTrackball, 0);
}

// ---- Buttons and notifications ------------------------------------------------------------------------

void V_TumbleWindow::DoButton(int32_t icon, int32_t flags, int32_t clickKind)
{
    // The direct tool only becomes the current tool and bypasses the base's button handling.
    if (icon == kTumbleToolDirect)
        currentTool = static_cast<int16_t>(icon);
    else
        V_EditWindow::DoButton(icon, flags, clickKind);
    // Pressing anything but the zoom button ends zoom mode 1.
    if (icon != kIconZoomMode && zoomMode == 1)
        SetZoomMode(0);
}

void V_TumbleWindow::ToDocument(int32_t type, int32_t code, int32_t extra)
{
    if (V_Controller* document = Document(); document != nullptr)
        document->Notify(this, type, code, extra);
}

void V_TumbleWindow::GiveAxisFlags()
{
    if (V_TumbleEditPane* canvas = Canvas(); canvas != nullptr && toggles != nullptr)
        canvas->SetAxisFlags(toggles->GetFlags());
}

void V_TumbleWindow::SlicesChanged()
{
    V_TumbleEditPane* canvas = Canvas();
    if (sliceList == nullptr)
        return;
    // Must be read before Rebuild: the difference in row count is the only sign of whether a slice
    // was removed or added.
    const int32_t before = sliceList->RowCount();
    sliceList->Rebuild();
    Redraw(sliceList, 3);
    const int32_t after = sliceList->RowCount();
    if (after < before) {
        sliceList->Deselect();
        if (canvas != nullptr)
            canvas->lineShown = 0;
    } else if (after > before) {
        if (canvas != nullptr)
            canvas->lineShown = 1;
        // A new slice is taken to be the last row: going from 2 rows to 3 selects row 2. The
        // drawing variant is used only when the list is placed.
        if (sliceList->IsPlaced() != 0)
            sliceList->SelectAndDraw(after - 1);
        else
            (void)sliceList->Select(after - 1);
    } else if (canvas != nullptr && canvas->CurrentSlice() != nullptr) {
        // The same rows: the current slice keeps its row.
        sliceList->SelectSlice(canvas->CurrentSlice());
    }
    Redraw(canvas, 3);
    // The document hears of the change last, when list and canvas already agree.
    ToDocument(kNotifyModelEdit, kCodeChanged, 0);
}

void V_TumbleWindow::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    V_TumbleEditPane* canvas = Canvas();
    // Keys go straight to the base, before the codes are looked at.
    if (type == kKeyNotification) {
        V_EditWindow::Notify(sender, type, code, extra);
        return;
    }
    if (type == kNotifyViewOnly && code == kCodeTool) {
        Redraw(canvas, 1);
        SetTool(0);
        return;
    }
    if (type == kNotifyRefresh) {
        if (code == kTumbleCodeSlices && sliceList != nullptr)
            sliceList->Deselect();
        return;
    }
    if (type != kNotifyModelEdit) {
        V_EditWindow::Notify(sender, type, code, extra);
        return;
    }
    switch (code) {
    case kCodeChanged:
        Redraw(canvas, 1);
        ToDocument(type, code, extra);
        return;
    case kTumbleCodeColour:
        if (canvas != nullptr && ownColorBar != nullptr)
            canvas->SetColor(ownColorBar->GetColor());
        return;
    // Copies the canvas's rotation to the trackball; the orientation case below copies the other
    // way, from trackball to canvas.
    case kTumbleCodeTrackball:
        if (canvas != nullptr && trackball != nullptr) {
            std::array<int32_t, 9> m{};
            canvas->GetRotation(m);
            trackball->SetMatrix(m);
            trackball->Draw(-1);
        }
        return;
    case kNotifyOrientation:
        if (canvas != nullptr && trackball != nullptr) {
            std::array<int32_t, 9> m{};
            trackball->GetMatrix(m);
            canvas->SetRotation(m);
            // The line belongs to the view angles its slice was drawn at, so it is taken away once
            // the trackball turns the view elsewhere. SelectSlice brings both back.
            if (canvas->IsSliceLineShown() != 0)
                canvas->ShowSliceLine(0);
            canvas->Draw(-1);
        }
        return;
    case kCodeOrigins:
        ShowRulerOffsets();
        Redraw(canvas, 1);
        return;
    case kTumbleCodeSlices:
        SlicesChanged();
        return;
    case kCodeRulerH:
    case kCodeRulerV:
        RebuildRulerMarks();
        RedrawRulers(-1);
        Redraw(canvas, 1);
        return;
    case kToggleNotifyCode:
        GiveAxisFlags();
        return;
    // Model edits not listed above travel on to the document unchanged, so a new code reaches it
    // without a case here.
    default:
        ToDocument(type, code, extra);
        return;
    }
}

// Sorts by type, then by code. What is not listed is dropped, where Notify would pass it to the
// base or the document.
void V_TumbleWindow::HandleNotification(void*, int32_t type, int32_t code, int32_t)
{
    V_TumbleEditPane* canvas = Canvas();
    switch (type) {
    case kNotifyDocument:
        if (code == kTumbleCodeSlices && Subject() != nullptr && sliceList != nullptr) {
            sliceList->SetObject(Subject());
            Redraw(sliceList, 1);
        } else if (code == kCodeReset) {
            // Applies the present zoom again, then uses the view-only branch of Notify to redraw
            // the canvas and set tool 0.
            SetZoom(GetZoom(), 1);
            Notify(this, kNotifyViewOnly, kCodeTool, 0);
        }
        return;
    case kNotifyListAdd:
    case kNotifyListRemove:
    case 2:
        return;
    case kNotifyViewOnly:
        if (code == kCodeLayerSelection)
            Redraw(canvas, 3);
        return;
    case kNotifyModelEdit:
        if (code == kCodeLayerSelection)
            Redraw(canvas, 3);
        else if (code == kCodeSettings)
            SettingsChanged(GetPreferences(), 0);
        return;
    case kNotifyRefresh:
        switch (code) {
        case kCodeObjectReset:
        case kCodeLayerSelection:
        case kTumbleCodeSlices:
            Redraw(canvas, -3);
            break;
        case kTumbleCodeColour:
            Redraw(canvas, 1);
            break;
        case kCodeTool:
            // Puts the editor back on the turn tool: current tool, pressed button and SetTool are
            // brought into line, then the trackball is matched to the canvas.
            currentTool = kTumbleToolTurn;
            StepRadioGroup(0, 1);
            SetTool(kTumbleToolTurn);
            Notify(this, kNotifyModelEdit, kTumbleCodeTrackball, 0);
            break;
        default:
            break;
        }
        // Runs after every refresh code, the unlisted ones included, so the canvas holds the
        // toggles' present flags again.
        GiveAxisFlags();
        return;
    default:
        return;
    }
}
