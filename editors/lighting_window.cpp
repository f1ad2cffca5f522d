// The Lighting Model window, its "Subject" row, the list of lights and the light clip.
#include "editors/lighting_window.h"

#include <algorithm>
#include <vector>

#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "editors/clip_stream.h"
#include "editors/color_bar.h"
#include "editors/color_palette.h"
#include "editors/light_pane.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/bevel.h"
#include "framework/button_group.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "scene/light.h"
#include "scene/object3d.h"

namespace {

// The window kind of the tools palette the list and its companions go into.
constexpr int32_t kToolsPaletteWindow = 1011;
// Asked of the document before filling the tools palette: it empties the palette.
constexpr int32_t kPartPaletteEmptied = 1;

constexpr int32_t kSubjectHeight = 20;
constexpr int32_t kColorBarHeight = 15;

constexpr int32_t kDeleteKey = 46;

// Where a held row's colour palette opens, around the held point.
constexpr int32_t kPickRaise = 4;
constexpr int32_t kPickAnchorWidth = 30;
constexpr int32_t kPickAnchorHeight = 12;

// Row columns.
constexpr int32_t kOnColumnEnd = 14;
// DrawContents draws the cells at these limits and V_LightListItem::Click tests the same ones, so
// a column moves for both at once. The arrow mark has fixed positions, 54 to 57, and must stay
// left of kSwatchEnd.
constexpr int32_t kKindColumnEnd = 27;
constexpr int32_t kSwatchEnd = 62;

constexpr RGB48 kSubjectTextSelected{0xFFFF, 0xFFFF, 0x4000};

// The default behind gLightApplyQuestion. V_LightingWindow::Destroy reads a result of 1 as the
// first label, "Apply".
int32_t AskWithDialog(const char* message, const char* secondLabel, const char* firstLabel, int32_t flags)
{
    return AskQuestion(message, secondLabel, firstLabel, flags);
}

// The palette pop-up of the editor's preferences, beside the point: 5 pixels right of it
// (the list's hold already moved the point so far) and 4 up, placed out of the way of a
// 30 x 12 rectangle around it so the pointer stays clear of the palette's cells.
int32_t PickWithPalette(V_Pane* pane, int32_t x, int32_t y, RGB48& colour)
{
    // The palette is reached through the list's window and its preferences. If any link is missing
    // the result is 0, which PickColor takes as no colour chosen.
    auto* list = dynamic_cast<V_LightListPane*>(pane);
    V_Preferences* preferences = list != nullptr && list->owner != nullptr ? list->owner->GetPreferences() : nullptr;
    auto* palette = preferences != nullptr && preferences->Defaults() != nullptr
                        ? dynamic_cast<V_ColorPalettePane*>(preferences->Defaults()->palette)
                        : nullptr;
    if (palette == nullptr)
        return 0;
    // The point comes in screen coordinates. For (200, 100) the rectangle is (185, 94) to (215,
    // 106) and stays in screen coordinates, while the opening point (200, 96) is turned into pane
    // coordinates below.
    const plat::Rect around{x - kPickAnchorWidth / 2, y - kPickAnchorHeight / 2, x + kPickAnchorWidth / 2,
                            y + kPickAnchorHeight / 2};
    plat::Point at{x, y - kPickRaise};
    ScreenToPane(at);
    return palette->RunPopup(at.x, at.y, colour, &around);
}

void DestroyPane(V_Pane* pane)
{
    if (pane != nullptr)
        pane->Destroy();
}

}  // namespace

// The question is called through a pointer so that it can be replaced. With a null pointer,
// Destroy closes the window without asking and the pending changes are not applied.
int32_t (*gLightApplyQuestion)(const char* message, const char* secondLabel, const char* firstLabel,
                               int32_t flags) = AskWithDialog;
// Takes a screen point and the present colour, and writes the new colour through the reference.
// Zero means nothing was chosen; with a null pointer PickColor does nothing.
int32_t (*gLightColourPicker)(V_Pane* pane, int32_t x, int32_t y, RGB48& colour) = PickWithPalette;

// ---- V_LightingWindow: life --------------------------------------------------------------------

int32_t V_LightingWindow::Init(V_DocFrame* owner)
{
    if (const int32_t r = V_Controller::Init(owner); r != 0)
        return r;
    currentLight = -1;
    lightPane = NewObject<V_LightPane>();
    if (lightPane == nullptr)
        return -1;
    // The light pane is made first, since it holds the working copy of the lights that the list's
    // rows will name.
    lightPane->Init(0);
    lightPane->SetOwner(this);
    subjectPane = dynamic_cast<V_LightSubjectPane*>(CreateChild(this, kLightPartSubject));
    colorBar = dynamic_cast<V_Pane*>(CreateChild(this, kLightPartColorBar));
    listPane = dynamic_cast<V_LightListPane*>(CreateChild(this, kLightPartList));
    // The pop-up and the toggles are shared parts, so the document makes them or hands them over.
    // Without a document both stay null, and their uses test for that.
    if (V_Controller* document = ForwardTarget(); document != nullptr) {
        popupPane = dynamic_cast<V_PopupPane*>(document->CreateChild(this, kLightPartPopup));
        toggleGroup = dynamic_cast<V_ToggleGroup*>(document->CreateChild(this, kLightPartToggles));
    }
    // The window can't work without the subject row and the list. The colour bar, pop-up and
    // toggles may be missing. On failure, what was made so far stays in the members, where Destroy
    // looks for it.
    if (subjectPane == nullptr || listPane == nullptr)
        return -1;
    return 0;
}

void V_LightingWindow::Destroy()
{
    // The question comes before anything is taken down, because applying reads the list pane's
    // lights and the subject and also tells the document.
    if (changed != 0 && gLightApplyQuestion != nullptr &&
        gLightApplyQuestion("Apply changes to Lighting Model?", "Cancel", "Apply", 0) == 1)
        Notify(this, kNotifyModelEdit, kCodeDisplaySettings, 0);
    // The shared parts stay with the document; they only lose this window.
    if (toggleGroup != nullptr)
        toggleGroup->SetOwner(nullptr);
    // The pop-up lets go of the group only if it still shows this one; a group that someone else
    // has put there is left alone.
    if (popupPane != nullptr && toggleGroup != nullptr && popupPane->GetButtonGroup() == toggleGroup)
        popupPane->SetButtonGroup(nullptr);
    // The rows name the working copy's lights: they go before the light pane frees it.
    DestroyPane(listPane);
    listPane = nullptr;
    DestroyPane(subjectPane);
    subjectPane = nullptr;
    DestroyPane(colorBar);
    colorBar = nullptr;
    DestroyPane(lightPane);
    lightPane = nullptr;
    V_Controller::Destroy();
}

V_Object* V_LightingWindow::CreateChild(V_Controller* parent, int32_t id)
{
    switch (id) {
    case kLightPartPopup: {
        auto* pane = NewChildPane<V_PopupPane>(0);
        if (pane != nullptr)
            pane->SetPlacement(nullptr, 6);
        return pane;
    }
    case kLightPartColorBar: {
        auto* button = NewObject<V_ColorBarButton>();
        if (button != nullptr)
            button->Init(0);
        return button;
    }
    case kLightPartToggles:
        return NewChildGroup<V_ToggleGroup>(3);
    case kLightPartList: {
        auto* pane = NewChildPane<V_LightListPane>(0);
        // The owner is set as soon as the pane exists, because AdjustFrame asks the owner where
        // the list goes.
        if (pane != nullptr)
            pane->owner = this;
        return pane;
    }
    case kLightPartSubject: {
        auto* pane = NewChildPane<V_LightSubjectPane>(0);
        if (pane != nullptr)
            pane->SetOwner(this);
        return pane;
    }
    default:
        return V_Controller::CreateChild(parent, id);
    }
}

// Can be repeated freely: it only sets owners and targets again. The toggles are shared and may
// have lost this window in between, so OnState calls it for every state but 2 and 12.
void V_LightingWindow::BindParts()
{
    if (lightPane != nullptr)
        lightPane->SetOwner(this);
    if (subjectPane != nullptr)
        subjectPane->SetOwner(this);
    if (auto* button = dynamic_cast<V_ColorBarButton*>(colorBar); button != nullptr)
        button->Attach(this);
    if (listPane != nullptr) {
        listPane->owner = this;
        listPane->SetTarget(this);
    }
    if (toggleGroup != nullptr)
        toggleGroup->SetOwner(this);
}

int32_t V_LightingWindow::OnState(int32_t code)
{
    if (code != 2 && code != 12)
        BindParts();
    if (code == 3) {
        V_Window* window = GetWindow(kKindLightingModel);
        // A pane that already sits in a window is not added again, so this state may come more
        // than once.
        if (window != nullptr && lightPane != nullptr && lightPane->GetWindow() == nullptr)
            (void)window->AddPane(lightPane);
        // This runs Reload, which takes the working copy and fills the rows before the window is
        // shown.
        Notify(this, kNotifyDocument, kCodeWorldObjects, 0);
        SetTitle("Light");
        if (window != nullptr)
            window->Show();
        // Cleared last, so that nothing reported while loading or showing counts as an edit and
        // brings up the question in Destroy.
        changed = 0;
    } else if (code == 7) {
        if (V_Controller* document = ForwardTarget(); document != nullptr)
            (void)document->CreateChild(this, kPartPaletteEmptied);
        if (popupPane != nullptr && toggleGroup != nullptr)
            popupPane->SetButtonGroup(toggleGroup);
        // The order of the panes matters, since LayoutChild places each against those already in a
        // window: the colour bar below the subject row, the list below the colour bar and above
        // the pop-up.
        if (V_Window* palette = GetWindow(kToolsPaletteWindow); palette != nullptr)
            for (V_Pane* child : {static_cast<V_Pane*>(popupPane), static_cast<V_Pane*>(subjectPane), colorBar,
                                 static_cast<V_Pane*>(listPane)})
                if (child != nullptr && child->GetWindow() == nullptr)
                    (void)palette->AddPane(child);
    }
    return V_Controller::OnState(code);
}

V_Window* V_LightingWindow::GetWindow(int32_t kind)
{
    V_Controller* document = ForwardTarget();
    if (kind == kKindLightingModel) {
        // The window the light pane is in comes first; the document is asked only while the pane
        // has none.
        if (lightPane != nullptr && lightPane->GetWindow() != nullptr)
            return lightPane->GetWindow();
        return document != nullptr ? document->GetWindow(kind) : nullptr;
    }
    if (kind == kToolsPaletteWindow)
        return document != nullptr ? document->GetWindow(kind) : nullptr;
    return nullptr;
}

void V_LightingWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    // A pane counts as placed once it is in a window. Before that its frame says nothing about the
    // palette and must not be used.
    const auto placed = [](const V_Pane* p) { return p != nullptr && p->GetWindow() != nullptr; };
    switch (child) {
    case kLightPartSubject:
        rect.bottom = rect.top + kSubjectHeight;
        return;
    case kLightPartColorBar:
        if (placed(subjectPane))
            rect.top = subjectPane->frameRect.bottom;
        rect.bottom = rect.top + kColorBarHeight;
        return;
    case kLightPartList:
    case kEditListChildId:
        // The list takes the colour bar's width and starts at its lower edge. Without a bar it
        // leaves the bar's height free: with the subject row ending at 20, the list starts at 35
        // either way.
        if (placed(colorBar)) {
            rect.left = colorBar->frameRect.left;
            rect.right = colorBar->frameRect.right;
            rect.top = colorBar->frameRect.bottom;
        } else if (placed(subjectPane)) {
            rect.top = subjectPane->frameRect.bottom + kColorBarHeight;
        }
        // Down to the toggles at the foot of the palette, never over them.
        if (placed(popupPane) && popupPane->frameRect.top > rect.top)
            rect.bottom = popupPane->frameRect.top;
        // In a very low palette the pop-up's edge or the given bottom may lie above the list's
        // top; the list then gets height 0 instead of a negative one.
        if (rect.bottom < rect.top)
            rect.bottom = rect.top;
        return;
    default:
        V_Controller::LayoutChild(rect, flag, child);
    }
}

// The null test matters before a subject is set: a null object would otherwise equal the null
// subject.
bool V_LightingWindow::IsSubject(const V_Object* object) const { return object != nullptr && object == subject; }

int32_t V_LightingWindow::EditsObject(V_Object* object) { return IsSubject(object) ? 1 : 0; }

// ---- Colours --------------------------------------------------------------------------------------

RGB48 V_LightingWindow::ColorBarColour() const
{
    // Without a colour bar button the answer is all zero, which is black.
    RGB48 colour{};
    if (colorBar == nullptr)
        return colour;
    if (auto* button = dynamic_cast<V_ColorBarButton*>(colorBar); button != nullptr)
        return button->GetColor();
    return colour;
}

void V_LightingWindow::SetColorBarColour(const RGB48& colour)
{
    if (colorBar == nullptr)
        return;
    if (auto* button = dynamic_cast<V_ColorBarButton*>(colorBar); button != nullptr)
        button->SetColor(colour);
    if (colorBar->IsPlaced() != 0)
        colorBar->Draw(kUpdateFull);
}

// ---- Applying and reloading --------------------------------------------------------------------

void V_LightingWindow::Apply()
{
    if (subject == nullptr || listPane == nullptr || listPane->GetLights() == nullptr)
        return;
    // The subject gets a second copy instead of the working list itself, so later edits in the
    // window don't reach it until the next Apply. If the copy can't be made, the subject keeps the
    // lights it has.
    auto* list = NewObject<V_LightList>();
    if (list == nullptr)
        return;
    if (list->Init() != 0) {
        list->Destroy();
        return;
    }
    listPane->GetLights()->CopyTo(*list);
    subject->SetLights(list);
    subject->PropagateColors();
}

void V_LightingWindow::Reload()
{
    if (subject == nullptr || lightPane == nullptr || listPane == nullptr)
        return;
    currentLight = -1;
    // The light pane lets go of its selected light first, because the list that holds it is about
    // to be replaced.
    lightPane->SetLight(nullptr);
    // The rows name the old copy's lights, which the new copy frees: they go first.
    listPane->ForgetLights();
    // SetSubject does nothing while `copied` is set, so clearing it is what forces the new copy.
    lightPane->copied = 0;
    lightPane->SetSubject(subject);
    // ForgetLights has cleared the list pane's pointer, so the rows are rebuilt even if SetSubject
    // failed and this is still the old copy.
    listPane->SetLights(lightPane->WorkingLights(), this);
    if (subjectPane != nullptr)
        subjectPane->SetSelected(currentLight == -1 ? 1 : 0);
    if (currentLight != -1)
        listPane->SelectAndDraw(currentLight);
    subject->PropagateColors();
    // The bar goes back to the subject's own colour, matching the selection, which is now the
    // subject row.
    RGB48 colour{};
    subject->GetColor(colour, 0);
    SetColorBarColour(colour);
    if (listPane->IsPlaced() != 0)
        listPane->Draw(kUpdateFull);
    if (subjectPane != nullptr && subjectPane->IsPlaced() != 0)
        subjectPane->Draw(kUpdateFull);
    if (lightPane->IsPlaced() != 0)
        lightPane->Draw(kUpdateFull);
}

void V_LightingWindow::ShowSelectedLight()
{
    if (listPane == nullptr || lightPane == nullptr)
        return;
    // With no row selected this is -1 and SelectedLight gives null, so the light pane drops its
    // light and the trackball turns the shape again.
    currentLight = listPane->selectedRow;
    lightPane->SetLight(listPane->SelectedLight());
}

// ---- Notifications -----------------------------------------------------------------------------

void V_LightingWindow::ToDocument(int32_t type, int32_t code, int32_t extra)
{
    if (V_Controller* document = ForwardTarget(); document != nullptr)
        document->Notify(this, type, code, extra);
}

void V_LightingWindow::Notify(void*, int32_t type, int32_t code, int32_t extra)
{
    switch (type) {
    case kNotifyDocument:
        // Any document notice, whatever its code, replaces the working copy; edits not yet applied
        // are lost.
        Reload();
        return;
    case kNotifyListAdd:
        if (code == kCodeLights && listPane != nullptr) {
            listPane->NewLight();
            listPane->NotifySelected();
            changed = 1;
        }
        return;
    case kNotifyListRemove:
        if (code == kCodeLights && listPane != nullptr) {
            (void)listPane->DeleteLight();
            listPane->FitToWindow();
            changed = 1;
        }
        return;
    // Applies and passes the notice on like a model edit, but leaves the changed flag as it is.
    case kNotifyViewOnly:
        Apply();
        ToDocument(type, code, extra);
        return;
    case kNotifyModelEdit:
        // The picked colour is the subject's, not a light's. So the selection moves to the subject
        // row, and the colour goes straight to the subject without waiting for Apply, while its
        // colour word is kept.
        if (code == kCodeColourPicked) {
            if (subjectPane != nullptr)
                subjectPane->SetSelected(1);
            if (listPane != nullptr) {
                listPane->SelectAndDraw(-1);
                currentLight = -1;
            }
            if (subject != nullptr)
                subject->SetColor(ColorBarColour(), subject->colorWord, kSideBoth);
            if (lightPane != nullptr)
                lightPane->SetLight(nullptr);
            return;
        }
        // The toggles only limit how the trackball turns, which changes no light, so this returns
        // before Apply and the changed flag.
        if (code == kToggleNotifyCode) {
            if (toggleGroup != nullptr && lightPane != nullptr)
                lightPane->SetAxisFlags(toggleGroup->GetFlags());
            return;
        }
        // Every other edit code is applied at once and marks the window changed. The light pane's
        // Apply and Revert commands clear the flag again afterwards.
        Apply();
        changed = 1;
        ToDocument(type, code, extra);
        return;
    case kNotifyLightChanged:
        // Here the code is not a kind of change but the new value of the flag, 0 or 1.
        changed = code;
        return;
    case kNotifyLightRow:
        // Just one code stands for the subject row. A row number or kLightRowKeep means a light,
        // whose row the list has already selected, so only the subject row's highlight needs
        // clearing.
        if (code == kLightRowSubject) {
            if (subjectPane != nullptr)
                subjectPane->SetSelected(1);
            if (listPane != nullptr)
                listPane->SelectAndDraw(-1);
        } else if (subjectPane != nullptr) {
            subjectPane->SetSelected(0);
        }
        if (listPane != nullptr && listPane->IsPlaced() != 0)
            listPane->Draw(kUpdateFull);
        // Must follow the selection changes above, as it reads the list's selected row to tell the
        // light pane which light to follow.
        ShowSelectedLight();
        return;
    default:
        return;
    }
}

// ---- V_LightSubjectPane -----------------------------------------------------------------------

void V_LightSubjectPane::Init(int32_t flags)
{
    V_Pane::Init(flags);
    // The subject starts out selected, in step with the window's currentLight of -1.
    selectedFlag = 1;
}

void V_LightSubjectPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(owner, rect, flag, kLightPartSubject);
}

void V_LightSubjectPane::SetSelected(int32_t flag)
{
    // Any non-zero flag becomes 1, so that the comparison works and an unchanged state causes no
    // redraw.
    const int32_t value = flag != 0 ? 1 : 0;
    if (value == selectedFlag)
        return;
    selectedFlag = value;
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
}

void V_LightSubjectPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_Pane::Update(code, hScrollPos, vScrollPos);
    EraseRectangle(localBounds);
    // The cell from 14 to 104, kept inside a palette narrower than that, so that its label
    // shows whole ("Subjec" was cut at the palette's edge).
    plat::Rect cell{14, 2, 104, 18};
    const int32_t paneWidth = localBounds.right - localBounds.left;
    // The cell keeps its width of 90 as long as it can by moving left. In a pane 100 wide it runs
    // from 8 to 98. In one 80 wide it starts at 2 and ends at 78, so it shrinks. The lower limits
    // 4 and 2 keep its right edge beyond its left one.
    if (cell.right > paneWidth - 2) {
        cell.right = std::max<int32_t>(paneWidth - 2, 4);
        cell.left = std::max<int32_t>(2, std::min<int32_t>(cell.left, cell.right - 90));
    }
    SetBackgroundMode(kBackgroundTransparent);
    if (depth < 4) {
        SetForeColor(kColorBlack);
        DrawMonoCell(cell, selectedFlag);
        SetForeColor(selectedFlag != 0 ? kColorWhite : kColorBlack);
    } else {
        DrawRaisedBevel(cell, selectedFlag != 0 ? gButtonDownColors : gButtonUpColors);
        SetForeColor(selectedFlag != 0 ? kSubjectTextSelected : kColorBlack);
    }
    const plat::HFONT old = SelectFont(kFaceSans, 12, 0);
    // Measured after the font is selected, because the width depends on it. If the label is wider
    // than the cell, the centring stops at 0 and the text starts at the cell's left edge.
    const int32_t width = TextWidth("Subject", 0, 7);
    DrawTextAt("Subject", 0, 7,
               plat::Point{cell.left + std::max<int32_t>(0, (cell.right - cell.left - width) / 2), cell.top + 2});
    if (old != nullptr)
        (void)SelectFont(0, 0, 0);
}

void V_LightSubjectPane::MouseDown(int32_t, int32_t, int32_t)
{
    Beep(0);
    // The row doesn't highlight itself: the window answers this notice with SetSelected(1), clears
    // the list's selection and takes the light from the light pane.
    if (owner != nullptr)
        owner->Notify(this, kNotifyLightRow, kLightRowSubject, 0);
}

void V_LightSubjectPane::MouseTrack(int32_t, int32_t, int32_t, int32_t) { SetCursorKind(kCursorArrow); }

// ---- V_LightListItem ----------------------------------------------------------------------------

void V_LightListItem::DrawContents()
{
    if (light == nullptr)
        return;
    plat::Rect r{};
    GetRect(r);
    SetForeColor(kColorBlack);
    SelectPattern(kPatternSolid);
    const plat::Rect onCell{1, r.top, kOnColumnEnd, r.bottom};
    const plat::Rect kindCell{kOnColumnEnd, r.top, kKindColumnEnd, r.bottom};
    FrameRectangle(onCell);
    FrameRectangle(kindCell);
    SetBackgroundMode(kBackgroundTransparent);
    const plat::HFONT old = SelectFont(kFaceButtons, 16, 0);
    // The first cell has a letter only while the light is on. The second shows "N" for an ambient
    // light and "M" for a directional one.
    if (light->on != 0)
        DrawTextClipped("L", 0, 1, onCell);
    DrawTextClipped(light->IsAmbient() ? "N" : "M", 0, 1, kindCell);
    if (old != nullptr)
        (void)SelectFont(0, 0, 0);
    const plat::Rect swatch{kKindColumnEnd, r.top, kSwatchEnd, r.bottom};
    SetForeColor(light->color);
    PaintRectangle(swatch);
    // The arrow mark: a small triangle pointing down at the swatch's right end.
    SetForeColor(kColorBlack);
    const int32_t mid = (r.top + r.bottom) / 2;
    int32_t length = 6;
    // Four upright strokes, 6, 4, 2 and 0 long, each centred on `mid` and one pixel right of the
    // last. With mid at 20 they run 17 to 23, 18 to 22, 19 to 21 and 20 to 20.
    for (int32_t x = 54; x <= 57; ++x, length -= 2) {
        MovePenTo(x, mid - length / 2);
        DrawLineTo(x, mid - length / 2 + length);
    }
    // The frame comes last so that neither the colour nor the arrow covers it.
    FrameRectangle(swatch);
}

void V_LightListItem::Click(int32_t x, int32_t, int32_t)
{
    // A click left of 14 switches the light, one from 14 to 26 changes its kind, and one further
    // right only selects the row.
    if (light != nullptr && x < kOnColumnEnd) {
        light->SetOn(light->on != 0 ? 0 : 1);
        if (owner != nullptr)
            owner->SetChanged(1);
    } else if (light != nullptr && x < kKindColumnEnd) {
        // The kind is nothing but the direction: an ambient light becomes directional by getting
        // one, here along z at nearly full length (256 is one unit), and becomes ambient again
        // when it is cleared.
        if (light->IsAmbient())
            light->SetDirection(0, 0, 255);
        else
            light->ClearDirection();
        if (owner != nullptr)
            owner->SetChanged(1);
    }
    SetSelected(1);
    // Sent after the light has changed, so that the light pane looks at its kind again and shows
    // or hides the rod.
    if (owner != nullptr)
        owner->Notify(this, kNotifyLightRow, kLightRowKeep, 0);
}

// ---- V_LightListPane ---------------------------------------------------------------------------

void V_LightListPane::Init(int32_t flags)
{
    V_EditListPane::Init(flags);
    // Rows stand for the lights in their order: moving a row would not move its light.
    SetReorderable(0);
    selectedRow = -1;
}

void V_LightListPane::Destroy()
{
    // The rows go with the pane; the lights are the test shape's.
    lights = nullptr;
    V_EditListPane::Destroy();
}

void V_LightListPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(owner, rect, flag, kLightPartList);
}

void V_LightListPane::ForgetLights()
{
    // Only the rows are destroyed. The lights belong to the working copy and are left alone, so
    // this must run while they still exist.
    if (rows != nullptr) {
        for (int32_t i = 0; i < rows->Count(); ++i)
            rows->Item(i)->Destroy();
        (void)rows->SetCount(0);
    }
    lights = nullptr;
    selectedRow = -1;
}

void V_LightListPane::SetLights(V_LightList* list, V_LightingWindow* window)
{
    // Set before the early return, so that a call with the same list can still bind the pane to
    // another window.
    owner = window;
    if (list == lights)
        return;
    ForgetLights();
    lights = list;
    // Rows are made in the order of the lights. If one can't be made the filling stops, so the
    // rows there are still match the first lights of the list.
    for (int32_t i = 0; list != nullptr && rows != nullptr && i < list->Count(); ++i) {
        auto* row = NewObject<V_LightListItem>();
        if (row == nullptr)
            break;
        row->Init(list->Get(i));
        row->SetOwner(window);
        if (rows->AppendItem(row) < 0) {
            row->Destroy();
            break;
        }
    }
    selectedRow = -1;
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
}

V_Light* V_LightListPane::SelectedLight()
{
    // No selected row, or a row of another type, gives null; callers use that as the test for
    // whether a light is selected.
    auto* row = dynamic_cast<V_LightListItem*>(GetSelected());
    return row != nullptr ? row->GetLight() : nullptr;
}

void V_LightListPane::AddRow(V_Light* light)
{
    if (rows == nullptr)
        return;
    auto* row = NewObject<V_LightListItem>();
    if (row == nullptr)
        return;
    row->Init(light);
    row->SetOwner(owner);
    if (rows->AppendItem(row) < 0) {
        row->Destroy();
        return;
    }
    // The old row's highlight is cleared while GetSelected still returns it; after Select it
    // returns the new row.
    if (V_ListItem* was = GetSelected(); was != nullptr)
        was->SetSelected(0);
    (void)Select(RowCount() - 1);
    // The new row is already selected, so the window reads the new light from it and hands it to
    // the light pane.
    if (owner != nullptr)
        owner->Notify(this, kNotifyLightRow, 0, 0);
    FitToWindow();
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
}

void V_LightListPane::NewLight()
{
    if (lights == nullptr)
        return;
    auto* light = NewObject<V_Light>();
    if (light == nullptr)
        return;
    light->Init();
    // The light goes into the list before it gets a row. If the list refuses it, nothing else owns
    // it and it is deleted here.
    if (lights->Append(light) < 0) {
        light->Delete();
        return;
    }
    AddRow(light);
}

int32_t V_LightListPane::DeleteLight()
{
    V_Light* light = SelectedLight();
    if (light == nullptr || lights == nullptr)
        return 1;
    // The order matters: the light leaves the list, then its row goes, and only then is the light
    // deleted, so neither is left naming a deleted light. The notice must follow directly, as it
    // makes the light pane replace its own pointer to that light.
    lights->Remove(light);
    (void)V_EditListPane::DeleteSelectedItem();
    light->Delete();
    if (owner != nullptr)
        owner->Notify(this, kNotifyLightRow, 0, 0);
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
    return 1;
}

void V_LightListPane::NotifySelected()
{
    // The row number itself goes out as the code, so it is sent only when it names an existing
    // row.
    if (owner != nullptr && selectedRow >= 0 && selectedRow < RowCount())
        owner->Notify(this, kNotifyLightRow, selectedRow, 0);
}

void V_LightListPane::HoldAction(int32_t x, int32_t y, int32_t) { PickColor(x, y); }

void V_LightListPane::PickColor(int32_t x, int32_t y)
{
    V_Light* light = SelectedLight();
    // `picking` is set while the palette is open, so that another hold during that time doesn't
    // open a second one.
    if (picking != 0 || light == nullptr || gLightColourPicker == nullptr)
        return;
    plat::Point at{x, y};
    PaneToScreen(at);
    RGB48 colour = light->color;
    picking = 1;
    const int32_t chosen = gLightColourPicker(this, at.x, at.y, colour);
    picking = 0;
    if (chosen == 0)
        return;
    // Picking the same colour again is not an edit and leaves the changed flag alone.
    if (!(colour == light->color) && owner != nullptr)
        owner->SetChanged(1);
    light->SetColor(colour);
    // The window redraws the rows and selects the light anew, which also gives the light pane's
    // background the new colour if the light is ambient.
    if (owner != nullptr)
        owner->Notify(this, kNotifyLightRow, kLightRowKeep, 0);
}

int32_t V_LightListPane::KeyDown(int32_t key, int32_t flags)
{
    // The Delete key takes the same path as the CLER command. Other keys go to the base list.
    if (key == kDeleteKey && (flags & kMouseHeld) == 0)
        return DoCommand(static_cast<int32_t>(FourCC("CLER")), 0);
    return V_EditListPane::KeyDown(key, flags);
}

int32_t V_LightListPane::DoCommand(int32_t code, int32_t argument)
{
    switch (static_cast<uint32_t>(code)) {
    case FourCC("CLER"):
    case FourCC("COPY"):
    case FourCC("CUTT"):
    case FourCC("DUPL"):
    case FourCC("PAST"):
    case FourCC("UNDO"):
        // Any result below 0 is reported as not handled, and that includes a copy that failed.
        return ClipCommand(static_cast<uint32_t>(code), argument) >= 0 ? 1 : 0;
    default:
        return 0;
    }
}

int32_t V_LightListPane::ClipCommand(uint32_t code, int32_t modifiers)
{
    V_Stream* stream = gClipboardStream;
    // Writes the clip's start, the version and then the selected light, the order in which paste
    // reads them. Errors of either sign come back negative, so callers need only test for less
    // than 0. With nothing selected the clip holds no light and the result is 0.
    const auto copy = [&]() -> int32_t {
        if (stream == nullptr)
            return -1;
        if (const int32_t r = BeginClip(*stream, kLightClipType); r != 0)
            return r < 0 ? r : -r;
        if (const int32_t r = SerializeVersion(*stream); r != 0)
            return r < 0 ? r : -r;
        const int32_t r = SerializeLight(*stream);
        return r > 0 ? -r : r;
    };
    const auto paste = [&]() -> int32_t {
        if (stream == nullptr)
            return -1;
        int32_t r = 0;
        // Only a light clip holds lights: another editor's clip may hold chunks of the
        // same name with other bodies.
        if (ClipHasType(*stream, kLightClipType)) {
            r = OpenClip(*stream);
            if (r == 0)
                r = SerializeVersion(*stream);
            // Each step runs only if the one before returned 0. ReadLights returns the number of
            // lights added, and the line below turns that count into a plain 0.
            if (r == 0)
                r = ReadLights(*stream);
            r = r > 0 ? 0 : r;
        }
        // Sent whatever was read, even when the clip is of another type; the window answers by
        // applying the working copy to the subject.
        if (owner != nullptr)
            owner->Notify(this, kNotifyModelEdit, kCodeWorldObjects, 0);
        return r;
    };
    (void)modifiers;
    switch (code) {
    case FourCC("COPY"):
        return copy();
    case FourCC("CUTT"): {
        const int32_t r = copy();
        (void)DeleteLight();
        return r;
    }
    case FourCC("CLER"):
        (void)DeleteLight();
        return 0;
    case FourCC("PAST"):
        return paste();
    case FourCC("DUPL"): {
        // Duplicating goes through the clipboard stream, so the clip there afterwards is this
        // light. If the copy fails nothing is pasted, as the stream could still hold something
        // else.
        const int32_t r = copy();
        if (r < 0)
            return r;
        return paste();
    }
    case FourCC("UNDO"):
        return 0;
    default:
        return -1;
    }
}

int32_t V_LightListPane::SerializeLight(V_Stream& stream)
{
    V_Light* light = SelectedLight();
    if (light == nullptr)
        return 0;
    if (const int32_t r = stream.BeginChunk(kLightClipType); r != 0)
        return r;
    int32_t r = light->Serialize(stream);
    // The chunk is closed even when writing the light failed, and the first error is the one
    // returned.
    if (const int32_t e = stream.EndChunk(); r == 0)
        r = e;
    if (r != 0)
        return r;
    // The on flag has a chunk of its own right after the light's. ReadLights relies on that order
    // to know which light a switch belongs to.
    if (r = stream.BeginChunk(kLightClipSwitch); r != 0)
        return r;
    r = light->SerializeOnFlag(stream);
    if (const int32_t e = stream.EndChunk(); r == 0)
        r = e;
    return r;
}

int32_t V_LightListPane::ReadLights(V_Stream& stream)
{
    // Lights are collected here and join the list only when the whole clip has been read. If the
    // third light fails, the first two are deleted as well and the list stays as it was.
    std::vector<V_Light*> read;
    const auto dropAll = [&read] {
        for (V_Light* l : read)
            l->Delete();
        read.clear();
    };
    const int32_t r = ReadClipChunks(stream, [&](uint32_t tag) -> int32_t {
        if (tag == kLightClipType) {
            auto* light = NewObject<V_Light>();
            if (light == nullptr)
                return -1;
            light->Init();
            // This light is not yet in `read`, so dropAll would miss it; it has to be deleted
            // here.
            if (const int32_t e = light->Serialize(stream); e != 0) {
                light->Delete();
                return e;
            }
            read.push_back(light);
            return 0;
        }
        // A switch before any light has nothing to switch.
        if (tag == kLightClipSwitch && !read.empty())
            return read.back()->SerializeOnFlag(stream);
        // Chunks with other tags, and a switch that comes before any light, count as no error.
        return 0;
    });
    // Without a list to join, the lights are deleted too, and the result is 0 because the clip
    // itself was read without error.
    if (r != 0 || lights == nullptr) {
        dropAll();
        return r != 0 ? (r < 0 ? r : -r) : 0;
    }
    int32_t added = 0;
    for (V_Light* light : read) {
        // A light the list refuses is deleted and not counted, and the rest still go in.
        if (lights->Append(light) < 0) {
            light->Delete();
            continue;
        }
        ++added;
        // AddRow selects the row it adds, so after a paste of several lights the last one is
        // selected.
        AddRow(light);
    }
    return added;
}
