// The design document's windows: which window serves each view kind, opening, finding,
// activating and closing views, the two floating palette windows, an editor taking over
// a plan window and giving it back, and the window placements kept in the preferences.
//
// Lists: `windows` holds the view controllers front first (an activated view moves to the
// front; a new one is appended until it is activated); `records` holds one record per
// view {window, controller, kind} beside the shared parts and the palette windows
// {window, none, 58 or 59}. At most one plan window is taken over at a time: then
// `takenOverWindow` is its window, `savedPanes` its plan panes in their order, and the
// window holds the editor's panes under the editor's record; the plan window's record
// still names the window but is passed over by ViewEvent.
#include <algorithm>
#include <utility>
#include <vector>

#include "document/doc_window.h"
#include "document/notifications.h"
#include "document/plan_view_pane.h"
#include "document/preferences.h"
#include "document/edit_window.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/lighting_window.h"
#include "editors/tumble_window.h"
#include "editors/surface_window.h"
#include "framework/after_event.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/display.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/keep_inside.h"
#include "plat/metrics.h"
#include "plat/window.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/surface.h"
#include "views/views_hooks.h"

namespace {

// All four corners 0x8000: no rectangle asked, the window is placed by default.
constexpr int32_t kNoRectangle = 0x8000;

// Window placement codes of the preferences' window section. Frozen: in documents.
constexpr int32_t kPlaceWalkView = 7;
constexpr int32_t kPlaceToolsPalette = 8;
constexpr int32_t kPlaceDepthPalette = 9;
constexpr int32_t kPlaceFrame = 12;

// Requests for the surface editor on the inside and outside of a surface.
constexpr int32_t kRequestSurfaceInside = 7;
constexpr int32_t kRequestSurfaceOutside = 8;
constexpr int32_t kKindNoWindow = 67;
// Window kinds of the two palettes: the tools palette stands for the frame's window (1011,
// twin of kWindowKindDocumentFrame in document/walk_window.h), then the depth ruler's.
constexpr int32_t kWindowKindToolsPalette = 1011;
constexpr int32_t kWindowKindDepthRuler = 1024;

// Palette windows: floating, with caption and close box; closing hides them.
constexpr int32_t kPaletteFlags = 13;

// The palette flags of GetVisibleViews and of the minimised frame.
constexpr uint16_t kVisibleTools = 0x1;
constexpr uint16_t kVisibleDepth = 0x2;
constexpr uint16_t kVisibleDocument = 0x20;

constexpr int32_t kShowPalette = 3;
constexpr int32_t kHidePalette = 4;

// Placement code of a plan window by view kind 1..6, and back.
constexpr int32_t kCodeOfViewKind[7] = {0, 1, 2, 5, 6, 4, 3};
constexpr int32_t kViewKindOfCode[7] = {0, 1, 2, 6, 5, 3, 4};

bool IsPlanRequest(int32_t kind) { return kind >= kViewTop && kind <= kViewLeft; }
bool IsEditorKind(int32_t kind)
{
    return kind == kKindSurfaceEditor || kind == kKindTumbleEditor || kind == kKindLightingModel;
}
bool IsViewKind(int32_t kind)
{
    return (kind >= kKindDesignWindow && kind <= kKindLightingModel) || kind == kKindGalleryWindow;
}
bool HasRectangle(const plat::Rect& r) { return r.left != kNoRectangle || r.top != kNoRectangle; }

// How many pixels of a window's caption can be reached by the pointer: of the caption's top
// and bottom rows, inside `area`, the shorter length left uncovered by the windows `over`
// it. Rectangles are whole windows on the screen, frames included.
int32_t CaptionInReach(const plat::Rect& outer, const std::vector<plat::Rect>& over, const plat::Rect& area)
{
    const int32_t frame = plat::metrics::kFrame;
    const plat::Rect caption =
        plat::Rect{outer.left + frame, outer.top + frame, outer.right - frame, outer.top + frame + plat::metrics::kCaption}
            .Intersected(area);
    if (caption.Height() < plat::metrics::kCaption)
        return 0;
    int32_t reach = caption.Width();
    for (const int32_t y : {caption.top, caption.bottom - 1}) {
        std::vector<std::pair<int32_t, int32_t>> cuts;
        for (const plat::Rect& r : over)
            if (y >= r.top && y < r.bottom && r.right > caption.left && r.left < caption.right)
                cuts.emplace_back(std::max(r.left, caption.left), std::min(r.right, caption.right));
        std::sort(cuts.begin(), cuts.end());
        int32_t covered = 0;
        int32_t end = caption.left;
        for (const auto& [from, to] : cuts) {
            covered += std::max(0, to - std::max(from, end));
            end = std::max(end, to);
        }
        reach = std::min(reach, caption.Width() - covered);
    }
    return reach;
}

// The caption length a window keeps in reach for the pointer to grab it by.
constexpr int32_t kCaptionToGrab = 2 * plat::metrics::kCaption;

// A window's rectangle on the screen; relative to its parent's client area for a child.
void PlaceOnScreen(plat::HWND hwnd, const plat::Rect& outer)
{
    plat::Point origin{outer.left, outer.top};
    if (plat::HWND parent = plat::GetParent(hwnd);
        parent != nullptr && (plat::GetWindowLongPtr(hwnd, plat::GWL_STYLE) & plat::WS_CHILD) != 0)
        (void)plat::ScreenToClient(parent, &origin);
    plat::MoveWindow(hwnd, origin.x, origin.y, outer.Width(), outer.Height(), true);
}

// A window's client area on the screen.
plat::Rect ClientOnScreen(plat::HWND hwnd)
{
    plat::Rect r{};
    plat::Point origin{0, 0};
    if (hwnd == nullptr || !plat::GetClientRect(hwnd, &r) || !plat::ClientToScreen(hwnd, &origin))
        return {};
    return r.Offsetted(origin.x, origin.y);
}

// Takes every pane out of the window: into `keep` in their order, or destroyed.
void RemoveAllPanes(V_Window* window, V_TypedArray<V_Pane*>* keep)
{
    while (window->PaneCount() > 0) {
        V_Pane* pane = window->PaneAt(0);
        (void)window->RemovePane(pane);
        if (keep != nullptr)
            (void)keep->AppendItem(pane);
        else
            pane->Destroy();
    }
}

// Takes every pane out of the window and leaves them alone (the document keeps them).
void DetachAllPanes(V_Window* window)
{
    while (window->PaneCount() > 0)
        (void)window->RemovePane(window->PaneAt(0));
}

int32_t ActiveViewKind(V_Controller* document)
{
    auto* scene = dynamic_cast<V_SceneDocument*>(document);
    if (scene == nullptr || scene->GetActiveView() == nullptr)
        return 0;
    return scene->GetActiveView()->GetKind();
}

// The views' way to open an editor: the design document of the controller (itself, or
// the document a window belongs to) finds or opens the view. A surface request keeps its
// side as the kind the document knows it by.
V_DesignDocument* DesignDocumentOf(V_Controller* controller)
{
    V_DesignDocument* document = nullptr;
    for (V_Controller* c = controller; c != nullptr && document == nullptr;) {
        document = dynamic_cast<V_DesignDocument*>(c);
        V_Controller* next = c->GetDelegate();
        c = next != c ? next : nullptr;
    }
    return document;
}

void FindOrOpenViewFromViews(V_Controller* controller, V_Object3D* object, Fixed scale, V_Surface* surface,
                             const V_Vector3&, int32_t kind, int32_t sideKind)
{
    V_DesignDocument* document = DesignDocumentOf(controller);
    if (document == nullptr)
        return;
    if (kind == kKindSurfaceEditor && (sideKind == kRequestSurfaceInside || sideKind == kRequestSurfaceOutside))
        kind = sideKind;
    document->FindOrOpenView(object, scale, surface, kind);
}

// The zoom a Surface Editor opened from a view starts with: the first Surface Editor's, else
// the first Design window's unless an editor has taken its window over; 1.0 otherwise.
Fixed SurfaceEditScale(V_Controller* controller)
{
    V_DesignDocument* document = DesignDocumentOf(controller);
    if (document == nullptr)
        return gFixedOne;
    for (int32_t kind : {kKindSurfaceEditor, kKindDesignWindow}) {
        for (int32_t i = 0; i < document->WindowCount(); ++i) {
            auto* edit = dynamic_cast<V_EditWindow*>(document->WindowAt(i));
            if (edit == nullptr || edit->GetKind() != kind)
                continue;
            // A plan window waiting under an editor has its panes put aside.
            const bool shown = edit->editPane != nullptr && edit->editPane->GetWindow() != nullptr;
            const double zoom = edit->GetZoom();
            return shown && zoom > 0.0 ? DoubleToFixed(zoom) : gFixedOne;
        }
    }
    return gFixedOne;
}

}  // namespace

void InstallDesignWindowHooks()
{
    gActiveViewKindHook = ActiveViewKind;
    gFindOrOpenViewHook = FindOrOpenViewFromViews;
    gSurfaceEditScaleHook = SurfaceEditScale;
    InstallDesignWindowServices();
}

// ---- Lookups -------------------------------------------------------------------------------------

V_ViewRecord* V_DesignDocument::RecordOfController(const V_Controller* controller) const
{
    for (int32_t i = 0; i < RecordCount(); ++i)
        if (RecordAt(i)->GetPart() == controller && IsViewKind(RecordAt(i)->GetKind()))
            return RecordAt(i);
    return nullptr;
}

V_Window* V_DesignDocument::WindowOfController(const V_Controller* controller) const
{
    const V_ViewRecord* record = RecordOfController(controller);
    return record != nullptr ? record->GetView() : nullptr;
}

V_ViewRecord* V_DesignDocument::PaletteRecord(int32_t kind) const
{
    for (int32_t i = 0; i < RecordCount(); ++i)
        if (RecordAt(i)->GetKind() == kind && RecordAt(i)->GetPart() == nullptr)
            return RecordAt(i);
    return nullptr;
}

int32_t V_DesignDocument::CountViews(int32_t kind) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < WindowCount(); ++i)
        n += WindowAt(i)->GetKind() == kind ? 1 : 0;
    return n;
}

// ---- Plan-view records ---------------------------------------------------------------------------

V_PlanView* V_DesignDocument::NewPlanView(int32_t kind)
{
    auto* view = NewObject<V_PlanView>();
    if (view == nullptr)
        return nullptr;
    view->Init();
    view->SetViewKind(static_cast<int16_t>(kind));
    if (!IsPlanRequest(kind) || windowNumbers == nullptr)
        return view;
    // The lowest free number: a slot given back by a closed window, else a new one.
    int32_t number = windowNumbers->FindItem(-1);
    if (number >= 0) {
        (void)windowNumbers->SetItem(number, number);
    } else {
        number = windowNumbers->Count();
        if (windowNumbers->AppendItem(number) < 0) {
            view->Delete();
            return nullptr;
        }
    }
    view->SetIndex(number);
    return view;
}

void V_DesignDocument::FreeWindowNumber(int32_t number)
{
    if (windowNumbers != nullptr && number >= 0 && number < windowNumbers->Count())
        (void)windowNumbers->SetItem(number, -1);
}

// ---- Opening -------------------------------------------------------------------------------------

V_Controller* V_DesignDocument::MakeEditorWindow(int32_t kind)
{
    switch (kind) {
    case kKindLightingModel:
        return NewObject<V_LightingWindow>();
    case kKindTumbleEditor:
        return NewObject<V_TumbleWindow>();
    case kKindSurfaceEditor:
        return NewObject<V_SurfaceWindow>();
    default:
        return nullptr;
    }
}

V_EditWindow* V_DesignDocument::MakePlanWindow() { return NewObject<V_DesignWindow>(); }

void V_DesignDocument::OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t zoom, V_Object* object,
                                int32_t kind)
{
    int32_t side = 0;
    if (kind == kRequestSurfaceInside || kind == kRequestSurfaceOutside) {
        side = kind;
        kind = kKindSurfaceEditor;
    }
    lastViewRect = rect;
    if (IsPlanRequest(kind)) {
        OpenPlanWindow(rect, zoom, kind);
        return;
    }
    switch (kind) {
    case kKindStartWindowA:
    case kKindStartWindowB:
        if (V_Window* palette = GetPaletteWindow(kind); palette != nullptr) {
            if (HasRectangle(rect))
                palette->SetBounds(rect);
            palette->Show();
        }
        return;
    case kKindSurfaceEditor:
    case kKindTumbleEditor:
    case kKindLightingModel:
        OpenEditor(rect, zoom, object, kind, side);
        return;
    case kKindNoWindow:
        return;
    default:
        V_SceneDocument::OpenView(rect, word1, word2, zoom, object, kind);
        return;
    }
}

void V_DesignDocument::OpenPlanWindow(const plat::Rect& rect, int32_t zoom, int32_t viewKind)
{
    if (windows == nullptr || records == nullptr)
        return;
    V_PlanView* view = NewPlanView(viewKind);
    if (view == nullptr)
        return;
    const int32_t number = view->GetIndex();
    V_EditWindow* controller = MakePlanWindow();
    V_ControllerContext* context = NewControllerContext();
    auto* record = NewObject<V_ViewRecord>();
    bool built = controller != nullptr && context != nullptr && record != nullptr;
    if (built) {
        controller->SetContext(context);
        context = nullptr;
        controller->SetDelegate(this);
        controller->SetKind(kKindDesignWindow);
        FillViewContext(controller);
        controller->GetContext()->words[kContextPlanView] = reinterpret_cast<intptr_t>(view);
        controller->SetSubject(root);
        built = controller->Init(owner_) == 0;
        // The record only travels to Init: the window keeps its own.
        controller->GetContext()->words[kContextPlanView] = 0;
    }
    if (built && zoom > 0)
        controller->SetZoom(FixedToDouble(zoom), 1);
    if (built)
        (void)controller->OnState(3);
    V_Window* window = built ? controller->GetWindow(kKindDesignWindow) : nullptr;
    if (built) {
        record->Init(controller, kKindDesignWindow);
        record->SetView(window);
        built = records->AppendItem(record) >= 0;
        if (built && windows->AppendItem(controller) < 0) {
            (void)records->Remove(records->FindItem(record));
            built = false;
        }
    }
    if (!built) {
        FreeWindowNumber(number);
        if (record != nullptr)
            record->V_Object::Destroy();
        if (controller != nullptr)
            controller->Destroy();
        V_ControllerContext::Delete(context);
        view->Delete();
        return;
    }
    if (window != nullptr && HasRectangle(rect))
        window->SetBounds(rect);
    controller->SettingsChanged(preferences, 1);
    controller->HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
    if (window != nullptr)
        window->Show();
    // A new Design window looks where the garden's user stands: laid out at its size, it
    // centres on the home point of the object defaults, and shows the walker and the garden.
    if (auto* design = dynamic_cast<V_DesignWindow*>(controller); design != nullptr && design->Pane() != nullptr)
        design->Pane()->FirstLook();
    view->Delete();
}

void V_DesignDocument::LookFromHome()
{
    for (int32_t i = 0; i < WindowCount(); ++i)
        if (auto* design = dynamic_cast<V_DesignWindow*>(WindowAt(i)); design != nullptr && design->Pane() != nullptr)
            design->Pane()->FirstLook();
}

void V_DesignDocument::OpenEditor(const plat::Rect& rect, int32_t zoom, V_Object* object, int32_t kind, int32_t side)
{
    if (windows == nullptr || records == nullptr)
        return;
    V_Controller* editor = MakeEditorWindow(kind);
    if (editor == nullptr)
        return;
    // Nothing older can be undone across an editor's edits.
    (void)BeginUndo(kUndoNone, this);
    V_PlanView* view = kind == kKindSurfaceEditor ? NewPlanView(side) : nullptr;
    V_ControllerContext* context = NewControllerContext();
    auto* record = NewObject<V_ViewRecord>();
    bool built = context != nullptr && record != nullptr;
    if (built) {
        editor->SetContext(context);
        context = nullptr;
        editor->SetDelegate(this);
        editor->SetKind(kind);
        FillViewContext(editor);
        editor->GetContext()->words[kContextPlanView] = reinterpret_cast<intptr_t>(view);
        if (auto* surfaceEditor = dynamic_cast<V_SurfaceWindow*>(editor); surfaceEditor != nullptr) {
            // A Surface Editor is asked for with the face: its subject is the face's object.
            auto* face = dynamic_cast<V_GardenSurface*>(object);
            surfaceEditor->SetSurface(face);
            surfaceEditor->SetSubject(face != nullptr ? face->owner : nullptr);
        } else if (auto* edit = dynamic_cast<V_EditWindow*>(editor); edit != nullptr)
            edit->SetSubject(object);
        else if (auto* lighting = dynamic_cast<V_LightingWindow*>(editor); lighting != nullptr)
            lighting->SetSubject(dynamic_cast<V_Object3D*>(object != nullptr ? object : root));
        built = editor->Init(owner_) == 0;
        editor->GetContext()->words[kContextPlanView] = 0;
    }
    if (auto* surfaceEditor = dynamic_cast<V_SurfaceWindow*>(editor); built && surfaceEditor != nullptr)
        surfaceEditor->SetSide(side == kRequestSurfaceInside ? kSideInside : kSideOutside);
    if (built && zoom > 0)
        if (auto* edit = dynamic_cast<V_EditWindow*>(editor); edit != nullptr)
            edit->SetZoom(FixedToDouble(zoom), 1);
    if (built)
        (void)editor->OnState(3);
    V_Window* window = built ? editor->GetWindow(kind) : nullptr;
    if (built) {
        record->Init(editor, kind);
        record->SetView(window);
        built = records->AppendItem(record) >= 0;
        if (built && windows->AppendItem(editor) < 0) {
            (void)records->Remove(records->FindItem(record));
            built = false;
        }
    }
    if (view != nullptr)
        view->Delete();
    if (!built) {
        if (record != nullptr)
            record->V_Object::Destroy();
        editor->Destroy();
        V_ControllerContext::Delete(context);
        return;
    }
    (void)rect;
    editor->SettingsChanged(preferences, 1);
    editor->HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
    if (window != nullptr)
        window->Show();
    // A plan window taken over is usually the active one already: showing it activates
    // nothing, yet the editor must be the active view and put its tools in the palette.
    if (window != nullptr && activeView != editor)
        (void)ViewEvent(window, kViewActivated);
}

void V_DesignDocument::FindOrOpenView(V_Object* subject, Fixed zoom, V_Object* surface, int32_t kind)
{
    const bool surfaceSide = kind == kRequestSurfaceInside || kind == kRequestSurfaceOutside;
    if (surfaceSide || IsEditorKind(kind)) {
        AskSwitch(V_WindowSwitch{kind, subject, surface, zoom});
        return;
    }
    OpenViewNow(subject, zoom, surface, kind);
}

void V_DesignDocument::RestoreDesignWindowAfterEvent() { AskSwitch(V_WindowSwitch{V_WindowSwitch::kGiveBack}); }

// Every switch of the taken-over window goes through here: an editor opened in it, or the
// window given back. Asked from inside a pane's press, release or command, it runs from
// the frame's after-event message, when nothing of the asking pane is running any more.
void V_DesignDocument::AskSwitch(const V_WindowSwitch& request)
{
    pendingSwitch = request;
    // Without a frame window there is no loop to wait for, nor a pane that could be asking.
    const plat::HWND frame = owner_ != nullptr ? owner_->FrameWindow() : nullptr;
    if (PostAfterEvent(RunSwitch, this, frame) == 0)
        RunSwitch(this);
}

void V_DesignDocument::RunSwitch(void* document)
{
    auto* self = static_cast<V_DesignDocument*>(document);
    const V_WindowSwitch request = std::exchange(self->pendingSwitch, V_WindowSwitch{});
    if (request.kind == V_WindowSwitch::kGiveBack)
        self->RestoreDesignWindow(nullptr);
    else if (request.kind != 0)
        self->OpenViewNow(request.subject, request.zoom, request.surface, request.kind);
}

void V_DesignDocument::DropSwitch()
{
    pendingSwitch = V_WindowSwitch{};
    CancelAfterEvent(this);
}

void V_DesignDocument::OpenViewNow(V_Object* subject, Fixed zoom, V_Object* surface, int32_t kind)
{
    const int32_t requested = kind;
    if (kind == kRequestSurfaceInside || kind == kRequestSurfaceOutside)
        kind = kKindSurfaceEditor;
    if (subject == nullptr)
        subject = root;
    for (int32_t i = 0; i < WindowCount(); ++i) {
        V_Controller* c = WindowAt(i);
        if (IsPlanRequest(kind)) {
            auto* plan = dynamic_cast<V_EditWindow*>(c);
            if (c->GetKind() == kKindDesignWindow && plan != nullptr && plan->planView != nullptr &&
                plan->planView->GetViewKind() == kind)
                return;
            continue;
        }
        if (c->GetKind() != kind)
            continue;
        // Plan windows and walk views show the whole world; editors their own subject.
        auto* edit = dynamic_cast<V_EditWindow*>(c);
        const bool shows = kind == kKindWalkWindow || kind == kKindGalleryWindow || c->EditsObject(subject) != 0 ||
                           (edit != nullptr && edit->GetSubject() == subject);
        if (shows && (kind != kKindSurfaceEditor || SurfaceOf(c) == surface))
            return;
    }
    plat::Rect rect{kNoRectangle, kNoRectangle, kNoRectangle, kNoRectangle};
    if (WindowCount() > 0) {
        if (V_Window* front = WindowOfController(WindowAt(0)); front != nullptr) {
            front->GetScreenBounds(rect);
            const int32_t caption = plat::GetSystemMetrics(plat::SM_CYCAPTION);
            rect.top += caption;
            rect.bottom += caption;
        }
    }
    if (kind == kKindSurfaceEditor) {
        OpenView(rect, 0, 0, zoom, surface, requested);
        // A surface takes the 2-D gallery's features: that library comes to the front
        // (the editor's Return puts the 3-D one back).
        if (auto* frame = dynamic_cast<V_DocWindow*>(owner_); frame != nullptr) {
            frame->ShowLibraryPane(1);
            libraryTurned = 1;
        }
        return;
    }
    OpenView(rect, 0, 0, zoom, subject, kind);
}

void V_DesignDocument::RedrawFeaturesInViews(V_TypedArray<V_GardenFeature*>* features)
{
    // The Design windows draw features from their plan outlines, one per view: a feature
    // laid on a face after the window opened has none yet, and a changed one a stale one.
    for (int32_t i = 0; windows != nullptr && i < windows->Count(); ++i) {
        auto* design = dynamic_cast<V_DesignWindow*>(windows->Item(i));
        if (design == nullptr || design->GetKind() != kKindDesignWindow)
            continue;
        V_DesignPane* pane = design->Pane();
        for (int32_t k = 0; pane != nullptr && pane->planView != nullptr && features != nullptr && k < features->Count();
             ++k)
            if (V_GardenFeature* feature = features->Item(k); feature != nullptr && feature->owner != nullptr)
                feature->AddPlanView(pane->planView);
    }
    for (int32_t k = 0; features != nullptr && k < features->Count(); ++k)
        if (V_GardenFeature* feature = features->Item(k); feature != nullptr)
            feature->UpdateOutline(1);
    for (int32_t i = 0; windows != nullptr && i < windows->Count(); ++i)
        if (auto* design = dynamic_cast<V_DesignWindow*>(windows->Item(i));
            design != nullptr && design->GetKind() == kKindDesignWindow)
            design->RedrawFeatures(features);
    modified = 1;
}

V_Object* V_DesignDocument::SurfaceOf(V_Controller* editor) const
{
    const auto* surfaceEditor = dynamic_cast<const V_SurfaceWindow*>(editor);
    return surfaceEditor != nullptr ? surfaceEditor->GetSurface() : nullptr;
}

void V_DesignDocument::RedrawSelectionInViews(V_Object3D* object, int32_t flag)
{
    for (int32_t i = 0; windows != nullptr && i < windows->Count(); ++i)
        if (auto* design = dynamic_cast<V_DesignWindow*>(windows->Item(i));
            design != nullptr && design->GetKind() == kKindDesignWindow)
            design->RedrawObjectFill(object, flag);
}

// ---- Windows for views -----------------------------------------------------------------------------

V_Window* V_DesignDocument::NewViewWindow(int32_t kind)
{
    plat::Rect r = lastViewRect;
    if (!HasRectangle(r) || r.right <= r.left || r.bottom <= r.top)
        r = CentredViewRect();
    auto* window = NewObject<V_Window>();
    if (window == nullptr)
        return nullptr;
    if (owner_ != nullptr)
        window->SetOwner(owner_);
    const int32_t minWidth = kind == kKindWalkWindow ? 200 : 100;
    // The close box of the Design window and the Walk View only hides them: the Window
    // menu shows them again as they were. Destroyed, they could come back only by opening
    // the file again.
    const int32_t closeKind = kind == kKindDesignWindow || kind == kKindWalkWindow ? kCloseHide : kCloseDestroy;
    window->Create(r, title_, minWidth, 100, 32000, 32000, 430, 430,
                   kWindowCaption | kWindowSizable | kWindowSysMenu | 0x800, closeKind);
    if (owner_ != nullptr)
        (void)owner_->AddWindow(window);
    return window;
}

V_Window* V_DesignDocument::GetWindow(int32_t kind)
{
    switch (kind) {
    case kWindowKindToolsPalette:
        return GetPaletteWindow(kKindStartWindowA);
    case kWindowKindDepthRuler:
        return GetPaletteWindow(kKindStartWindowB);
    case kKindDesignWindow:
    case kKindWalkWindow:
    case kKindGalleryWindow:
        return NewViewWindow(kind);
    case kKindSurfaceEditor:
    case kKindTumbleEditor:
    case kKindLightingModel:
        return TakeOverWindow();
    default:
        return V_SceneDocument::GetWindow(kind);
    }
}

V_Window* V_DesignDocument::TakeOverWindow()
{
    // A window already taken over takes the next editor too: its plan panes stay saved
    // for the one plan window waiting in it, and no second plan window is emptied.
    if (takenOverWindow != nullptr) {
        CloseEditorsIn(takenOverWindow);
        RemoveAllPanes(takenOverWindow, nullptr);
        return takenOverWindow;
    }
    for (int32_t i = 0; i < WindowCount(); ++i) {
        V_Controller* c = WindowAt(i);
        if (c->GetKind() != kKindSurfaceEditor && c->GetKind() != kKindDesignWindow)
            continue;
        V_Window* window = WindowOfController(c);
        if (window == nullptr)
            continue;
        if (c->GetKind() == kKindSurfaceEditor) {
            CloseView(RecordOfController(c), false);
            RemoveAllPanes(window, nullptr);
            return window;
        }
        savedPanes = NewObject<V_TypedArray<V_Pane*>>();
        if (savedPanes == nullptr || savedPanes->InitItems(0, 8) != 0) {
            if (savedPanes != nullptr)
                savedPanes->Destroy();
            savedPanes = nullptr;
            return nullptr;
        }
        RemoveAllPanes(window, savedPanes);
        takenOverWindow = window;
        return window;
    }
    // No window to take: a new one in the last view rectangle, which its close box
    // destroys with the editor.
    return NewViewWindow(kKindSurfaceEditor);
}

void V_DesignDocument::CloseEditorsIn(V_Window* window)
{
    // An editor going lets go of the shared colour strip and clears its place. The plan
    // window waiting in this window only re-attaches the strip when it comes back, so the
    // strip keeps the place it has under the plan window's tools, whichever editor closes
    // (one closed for the next editor too): without it the strip and everything laid out
    // under it would stand over the tool group.
    V_EditPartPane* strip = nullptr;
    for (int32_t i = 0; i < RecordCount() && strip == nullptr; ++i)
        if (RecordAt(i)->GetView() == window && RecordAt(i)->GetKind() == kKindDesignWindow)
            if (auto* design = dynamic_cast<V_EditWindow*>(static_cast<V_Controller*>(RecordAt(i)->GetPart())))
                strip = dynamic_cast<V_EditPartPane*>(design->colorButton);
    const int32_t stripPlace = strip != nullptr ? strip->layoutCode : 0;
    for (int32_t i = RecordCount() - 1; i >= 0; --i) {
        V_ViewRecord* r = RecordAt(i);
        if (r->GetView() == window && IsEditorKind(r->GetKind()))
            CloseView(r, false);
    }
    if (strip != nullptr && strip->window == nullptr && strip->layoutCode != stripPlace)
        strip->Bind(nullptr, stripPlace);
}

void V_DesignDocument::RestoreDesignWindow(V_Window* window)
{
    if (window == nullptr)
        window = takenOverWindow;
    if (window == nullptr || savedPanes == nullptr || window != takenOverWindow)
        return;
    CloseEditorsIn(window);
    RemoveAllPanes(window, nullptr);
    for (int32_t i = 0; i < savedPanes->Count(); ++i)
        (void)window->AddPane(savedPanes->Item(i));
    // A plan pane placed again gets new scroll bars: they take its scroll position, or
    // their first report would move the view.
    for (int32_t i = 0; i < savedPanes->Count(); ++i)
        if (auto* plan = dynamic_cast<V_PlanViewPane*>(savedPanes->Item(i)); plan != nullptr) {
            const V_Point2 at = plan->GetScrollPosition();
            plan->ShiftOrigin(at, at);
        }
    savedPanes->Destroy();
    savedPanes = nullptr;
    takenOverWindow = nullptr;
    for (int32_t i = 0; i < RecordCount(); ++i)
        if (RecordAt(i)->GetView() == window && IsViewKind(RecordAt(i)->GetKind()))
            static_cast<V_Controller*>(RecordAt(i)->GetPart())->SetTitle(nullptr);
    if (std::exchange(libraryTurned, 0) != 0)
        if (auto* frame = dynamic_cast<V_DocWindow*>(owner_); frame != nullptr)
            frame->ShowLibraryPane(0);
    // Back in the Design window the frame has the keys, the menus' and Alt+F4 among them,
    // also when a gallery took them with a drag onto the editor.
    if (const plat::HWND frame = owner_ != nullptr ? owner_->FrameWindow() : nullptr;
        frame != nullptr && plat::IsWindowVisible(frame) && !plat::IsIconic(frame) && plat::GetActiveWindow() != frame)
        (void)plat::SetActiveWindow(frame);
    if (window->IsEnabled() != 0)
        window->Activate();
    (void)PostAppNotification(static_cast<int32_t>(FourCC("ARRO")));
}

// ---- Palette windows --------------------------------------------------------------------------------

// The tools palette's first place: a column at the left of the frame's client area, over
// the side panel that the default layout leaves free, 12 pixels in from its corner and 10
// above the status line, as tall as the display limited to 800 x 600 allows. Measured from
// the frame rather than the screen, so that the palette never covers the frame's caption
// or menu bar however the frame stands. Without a frame: the screen's left edge.
plat::Rect V_DesignDocument::ToolsPaletteRect(const plat::Rect& screen) const
{
    plat::Rect area = screen;
    if (owner_ != nullptr && owner_->FrameWindow() != nullptr) {
        owner_->GetClientScreenRect(area);
        plat::Rect status{};
        owner_->StatusLineRect(status);
        if (status.bottom > status.top)
            area.bottom = status.top;
        // Beside the side panel's column, in the one the default layout leaves it: over
        // the panel it hid the plants' first column and the preview's name. The galleries
        // open after a garden's windows, so the column is kept whether or not one shows yet.
        plat::Rect panel{};
        owner_->SidePanelRect(panel);
        if (panel.right > panel.left)
            area.left = panel.right;
    }
    const int32_t outerTop = area.top + kToolsPaletteMargin;
    const int32_t top = outerTop + plat::GetSystemMetrics(plat::SM_CYCAPTION) + plat::GetSystemMetrics(plat::SM_CYDLGFRAME);
    const int32_t left = area.left + kToolsPaletteMargin + plat::GetSystemMetrics(plat::SM_CXDLGFRAME);
    const int32_t bottom = std::min(area.bottom, outerTop + screen.bottom - screen.top) - 10;
    return plat::Rect{left, top, left + 75, bottom};
}

V_Window* V_DesignDocument::GetPaletteWindow(int32_t kind)
{
    if (kind != kKindStartWindowA && kind != kKindStartWindowB)
        return nullptr;
    if (V_ViewRecord* r = PaletteRecord(kind); r != nullptr && r->GetView() != nullptr)
        return r->GetView();
    if (records == nullptr)
        return nullptr;
    plat::Rect screen{};
    GetScreenRectLimited(screen);
    plat::Rect rect{};
    int32_t minW = 0, minH = 0, maxW = 0, maxH = 0, compactW = 0, compactH = 0;
    if (kind == kKindStartWindowA) {
        rect = ToolsPaletteRect(screen);
        minW = 75;
        minH = 305;
        maxW = 75;
        maxH = rect.bottom - rect.top;
        compactW = 0;
        compactH = 430;
    } else {
        const int32_t width = plat::GetSystemMetrics(plat::SM_CYVTHUMB) + 1 + 20;
        const int32_t left = (screen.right - screen.left) / 2 - 10;
        rect = plat::Rect{left, 64, left + width, 264};
        minW = maxW = width;
        minH = 200;
        maxH = screen.bottom - screen.top;
        compactW = compactH = 32000;
    }
    auto* window = NewObject<V_Window>();
    V_ViewRecord* record = PaletteRecord(kind);
    const bool fresh = record == nullptr;
    if (fresh)
        record = NewObject<V_ViewRecord>();
    if (window == nullptr || record == nullptr) {
        if (window != nullptr)
            window->Destroy();
        if (fresh && record != nullptr)
            record->V_Object::Destroy();
        return nullptr;
    }
    if (owner_ != nullptr)
        window->SetOwner(owner_);
    window->Create(rect, "", minW, minH, maxW, maxH, compactW, compactH, kPaletteFlags, kCloseHide);
    if (owner_ != nullptr)
        (void)owner_->AddWindow(window);
    if (fresh) {
        record->Init(nullptr, kind);
        if (records->AppendItem(record) < 0) {
            record->V_Object::Destroy();
            window->Destroy();
            return nullptr;
        }
    }
    record->SetView(window);
    return window;
}

void V_DesignDocument::ClearPaletteWindow(int32_t kind)
{
    V_ViewRecord* r = PaletteRecord(kind);
    if (r == nullptr || r->GetView() == nullptr)
        return;
    RemoveAllPanes(r->GetView(), nullptr);
}

void V_DesignDocument::EmptyPaletteWindow(int32_t kind)
{
    V_ViewRecord* r = PaletteRecord(kind);
    if (r != nullptr && r->GetView() != nullptr)
        DetachAllPanes(r->GetView());
}

void V_DesignDocument::ShowPaletteWindow(int32_t kind, int32_t how)
{
    V_ViewRecord* r = PaletteRecord(kind);
    V_Window* window = r != nullptr ? r->GetView() : nullptr;
    if (window == nullptr)
        return;
    if (how == kShowPalette && window->IsVisible() == 0)
        window->Show();
    else if (how == kHidePalette && window->IsVisible() != 0)
        window->Hide();
}

void V_DesignDocument::DestroyPaletteWindows()
{
    for (int32_t kind : {kKindStartWindowA, kKindStartWindowB}) {
        V_ViewRecord* r = PaletteRecord(kind);
        if (r == nullptr || r->GetView() == nullptr)
            continue;
        V_Window* window = r->GetView();
        // The panes in a palette are shared parts the document keeps: they leave first.
        DetachAllPanes(window);
        r->SetView(nullptr);
        window->Destroy();
    }
}

int32_t V_DesignDocument::GetVisibleViews()
{
    int32_t flags = 0;
    for (const auto& [kind, bit] : {std::pair{kKindStartWindowA, kVisibleTools}, std::pair{kKindStartWindowB, kVisibleDepth}}) {
        const V_ViewRecord* r = PaletteRecord(kind);
        if (r != nullptr && r->GetView() != nullptr && r->GetView()->IsVisible() != 0)
            flags |= bit;
    }
    if (owner_ != nullptr && owner_->FrameWindow() != nullptr && plat::IsWindowVisible(owner_->FrameWindow()))
        flags |= kVisibleDocument;
    return flags;
}

void* V_DesignDocument::LayoutFrame(V_Controller* controller, int32_t flag)
{
    if (controller != nullptr)
        return V_SceneDocument::LayoutFrame(controller, flag);
    if (flag != 0) {
        if (frameMinimised == 0)
            paletteFlags = static_cast<uint16_t>(GetVisibleViews());
        frameMinimised = 1;
        ShowPaletteWindow(kKindStartWindowA, kHidePalette);
        ShowPaletteWindow(kKindStartWindowB, kHidePalette);
    } else if (frameMinimised != 0) {
        frameMinimised = 0;
        ShowPaletteWindow(kKindStartWindowA, (paletteFlags & kVisibleTools) != 0 ? kShowPalette : kHidePalette);
        ShowPaletteWindow(kKindStartWindowB, (paletteFlags & kVisibleDepth) != 0 ? kShowPalette : kHidePalette);
    }
    return nullptr;
}

// ---- Events ----------------------------------------------------------------------------------------

void V_DesignDocument::CloseView(V_ViewRecord* record, bool alsoWaiting)
{
    if (record == nullptr)
        return;
    auto* controller = static_cast<V_Controller*>(record->GetPart());
    V_Window* window = record->GetView();
    const int32_t kind = record->GetKind();
    if (kind == kKindDesignWindow)
        if (auto* plan = dynamic_cast<V_EditWindow*>(controller); plan != nullptr && plan->planView != nullptr)
            FreeWindowNumber(plan->planView->GetIndex());
    if (kind == kKindDesignWindow && window != nullptr && window == takenOverWindow) {
        // The plan window waiting under an editor goes: its saved panes are its own and
        // go with it.
        if (savedPanes != nullptr)
            savedPanes->Destroy();
        savedPanes = nullptr;
        takenOverWindow = nullptr;
    }
    if (const int32_t at = windows != nullptr ? windows->FindItem(controller) : -1; at >= 0)
        (void)windows->Remove(at);
    if (activeView == controller)
        activeView = this;
    ForgetUndoFor(controller);
    controller->Destroy();
    if (const int32_t at = records->FindItem(record); at >= 0)
        (void)records->Remove(at);
    record->Destroy();

    if (alsoWaiting && window != nullptr && window == takenOverWindow && IsEditorKind(kind)) {
        // The window an editor took over closes: the plan window waiting for it too.
        for (int32_t i = 0; i < RecordCount(); ++i)
            if (RecordAt(i)->GetKind() == kKindDesignWindow && RecordAt(i)->GetView() == window) {
                CloseView(RecordAt(i), false);
                break;
            }
    }
}

int32_t V_DesignDocument::TakeWindowClose(V_Window* window)
{
    // The editor is a mode of the Design window it took over: its close box ends the mode,
    // as Return does, rather than hiding the editor away with the plan waiting under it.
    if (window == nullptr || window != takenOverWindow || savedPanes == nullptr)
        return 0;
    RestoreDesignWindow(window);
    return 1;
}

int32_t V_DesignDocument::ViewEvent(V_Window* window, int32_t event)
{
    if (window == nullptr)
        return kind_;
    V_ViewRecord* record = nullptr;
    for (int32_t i = 0; i < RecordCount() && record == nullptr; ++i) {
        V_ViewRecord* r = RecordAt(i);
        if (r->GetView() != window)
            continue;
        if (r->GetKind() == kKindDesignWindow && window == takenOverWindow)
            continue;
        if (r->GetKind() == kKindStartWindowA || r->GetKind() == kKindStartWindowB || IsViewKind(r->GetKind()))
            record = r;
    }
    if (record == nullptr)
        return -1;
    const int32_t kind = record->GetKind();
    if (kind == kKindStartWindowA || kind == kKindStartWindowB) {
        if (event == kViewClosed) {
            // The panes are the document's shared parts: they leave before the window goes.
            DetachAllPanes(window);
            record->SetView(nullptr);
        }
        return kind;
    }
    auto* controller = static_cast<V_Controller*>(record->GetPart());
    switch (event) {
    case kViewActivated: {
        if (activeView == controller)
            (void)controller->OnState(12);
        else
            (void)controller->OnState(activeView != nullptr && activeView->GetKind() == kind ? 1 : 7);
        if (const int32_t at = windows->FindItem(controller); at > 0) {
            (void)windows->Remove(at);
            (void)windows->InsertItem(0, controller);
        }
        activeView = controller;
        return kind;
    }
    case kViewDeactivated:
        (void)controller->OnState(2);
        return kind;
    case kViewClosed: {
        CloseView(record, true);
        // The shared depth ruler works for the front Design window left, if any.
        for (int32_t i = 0; kind == kKindDesignWindow && i < WindowCount(); ++i)
            if (auto* design = dynamic_cast<V_DesignWindow*>(WindowAt(i)); design != nullptr) {
                design->AttachDepthRuler();
                break;
            }
        if (WindowCount() == 0)
            ShowPaletteWindow(kKindStartWindowA, kHidePalette);
        if (kind == kKindDesignWindow && CountViews(kKindDesignWindow) == 0)
            ShowPaletteWindow(kKindStartWindowB, kHidePalette);
        return WindowCount() == 0 ? kKindDocument : kind;
    }
    default:
        return kind;
    }
}

// ---- States and placements ----------------------------------------------------------------------

void V_DesignDocument::CloseAllViews()
{
    // A switch still waiting would open an editor among windows that are gone.
    DropSwitch();
    while (WindowCount() > 0) {
        V_Controller* front = WindowAt(0);
        V_ViewRecord* record = RecordOfController(front);
        if (record == nullptr) {
            // A controller without a record cannot come from OpenView; drop it all the same.
            (void)windows->Remove(0);
            if (activeView == front)
                activeView = this;
            ForgetUndoFor(front);
            front->Destroy();
            continue;
        }
        V_Window* window = record->GetView();
        // The controllers go before their window, so that no pane is destroyed twice; a
        // window shared by an editor and the plan window waiting under it goes once.
        CloseView(record, false);
        if (window == nullptr)
            continue;
        bool stillUsed = false;
        for (int32_t i = 0; i < RecordCount(); ++i)
            stillUsed = stillUsed || RecordAt(i)->GetView() == window;
        if (!stillUsed)
            window->Destroy();
    }
}

int32_t V_DesignDocument::OnState(int32_t state)
{
    if (state == 7)
        CloseAllViews();
    else if (state == 1 && WindowCount() == 0)
        OpenPlacedWindows();
    return V_SceneDocument::OnState(state);
}

void V_DesignDocument::OpenPlacedWindows()
{
    V_PrefWindows* section = preferences != nullptr ? preferences->Windows() : nullptr;
    V_TypedArray<V_Placement>* list = section != nullptr ? section->placements : nullptr;
    const int32_t count = list != nullptr ? list->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const V_Placement p = list->Item(i);
        if (p.code == kPlaceFrame) {
            if (owner_ != nullptr)
                owner_->SetClientScreenRect(p.rect.left, p.rect.top, p.rect.right, p.rect.bottom);
            break;
        }
    }
    bool opensWindow = false;
    for (int32_t i = 0; i < count; ++i)
        opensWindow = opensWindow || (list->Item(i).code >= 1 && list->Item(i).code <= kPlaceDepthPalette);
    if (!opensWindow) {
        // Nothing here opens a window the design shows: a Top plan window, placed by the
        // first record of another program's window when there is one.
        plat::Rect rect{kNoRectangle, kNoRectangle, kNoRectangle, kNoRectangle};
        Fixed zoom = gFixedOne / 2;
        for (int32_t i = 0; i < count; ++i)
            if (list->Item(i).code >= 15 && list->Item(i).code <= 18) {
                rect = list->Item(i).rect;
                zoom = list->Item(i).zoom;
                break;
            }
        OpenView(rect, 0, 0, zoom, root, kViewTop);
        FitPlacedWindows();
        return;
    }
    bool palettePlaced = false;
    for (int32_t i = 0; i < count; ++i)
        palettePlaced = palettePlaced || list->Item(i).code == kPlaceToolsPalette;
    // From the last to the first, so that the window of the first record ends in front.
    // A shown window's activation moves its controller to the front of the list; a window
    // that is not shown (embedded, no system window, a hidden frame) is never activated,
    // so each opened controller is put in front here too. Without that the list stays in
    // opening order, and the next save writes the records reversed.
    for (int32_t i = count - 1; i >= 0; --i) {
        const V_Placement p = list->Item(i);
        int32_t kind = 0;
        if (p.code >= 1 && p.code <= 6)
            kind = kViewKindOfCode[p.code];
        else if (p.code == kPlaceWalkView)
            kind = kKindWalkWindow;
        else if (p.code == kPlaceToolsPalette)
            kind = kKindStartWindowA;
        else if (p.code == kPlaceDepthPalette)
            kind = kKindStartWindowB;
        if (kind == 0)
            continue;
        const int32_t before = WindowCount();
        V_Controller* const front = before > 0 ? WindowAt(0) : nullptr;
        OpenView(p.rect, 0, 0, p.zoom, root, kind);
        // Opened and not activated: the new controller is the last one.
        if (WindowCount() > before && WindowAt(0) == front && windows != nullptr) {
            V_Controller* opened = WindowAt(WindowCount() - 1);
            (void)windows->Remove(WindowCount() - 1);
            (void)windows->InsertItem(0, opened);
        }
    }
    // The Walk View's mode buttons and orientation cube live in the tools palette: a layout
    // that does not place the palette (the default one, one saved while it was hidden, or
    // another program's) still opens it with the Walk View, in its first place.
    if (!palettePlaced && FindView(kKindWalkWindow) != nullptr)
        OpenView(plat::Rect{kNoRectangle, kNoRectangle, kNoRectangle, kNoRectangle}, 0, 0, gFixedOne, root,
                 kKindStartWindowA);
    FitPlacedWindows();
}

void V_DesignDocument::FitPlacedWindows()
{
    plat::HWND frame = owner_ != nullptr ? owner_->FrameWindow() : nullptr;
    if (frame == nullptr || owner_->IsParked() != 0 || plat::IsIconic(frame))
        return;
    // The frame on the screen; a maximised one fills it already.
    if (!plat::IsZoomed(frame)) {
        plat::Rect outer{};
        plat::Rect screen{};
        plat::GetWindowRect(frame, &outer);
        GetScreenRect(screen);
        if (const plat::Rect fitted = plat::KeptInside(outer, screen, true); fitted != outer)
            PlaceOnScreen(frame, fitted);
    }
    // The palettes float over the frame's client area.
    const plat::Rect frameClient = ClientOnScreen(frame);
    for (const int32_t kind : {kKindStartWindowA, kKindStartWindowB}) {
        const V_ViewRecord* record = PaletteRecord(kind);
        V_Window* palette = record != nullptr ? record->GetView() : nullptr;
        plat::HWND hwnd = palette != nullptr ? palette->GetHwnd() : nullptr;
        if (hwnd == nullptr || frameClient.IsEmpty())
            continue;
        plat::Rect outer{};
        plat::GetWindowRect(hwnd, &outer);
        const bool sizable = (plat::GetWindowLongPtr(hwnd, plat::GWL_STYLE) & plat::WS_THICKFRAME) != 0;
        if (const plat::Rect fitted = plat::KeptInside(outer, frameClient, sizable); fitted != outer)
            PlaceOnScreen(hwnd, fitted);
    }

    // The views live in the MDI client. A garden's frame that opens them before its side
    // panel is laid out (the garden named at start-up) fits them beside the column the panel
    // is about to take: moved under the panel, their left parts and captions would be lost.
    plat::Rect area = ClientOnScreen(owner_->MdiClientWindow());
    if (dynamic_cast<V_DocWindow*>(owner_) != nullptr && gEmbedded == 0 && owner_->SidePanelWindow() == nullptr) {
        plat::Rect panel{};
        owner_->SidePanelRect(panel);
        if (!panel.IsEmpty())
            area.left = std::max(area.left, panel.right);
    }
    if (area.IsEmpty())
        return;
    struct View {
        plat::HWND hwnd;
        plat::Rect stored;
        plat::Rect placed;
    };
    std::vector<View> views;  // front first
    plat::Rect all{};
    for (int32_t i = 0; i < WindowCount(); ++i) {
        V_Window* window = WindowOfController(WindowAt(i));
        plat::HWND hwnd = window != nullptr ? window->GetHwnd() : nullptr;
        if (hwnd == nullptr || plat::IsIconic(hwnd) || plat::IsZoomed(hwnd) ||
            std::any_of(views.begin(), views.end(), [hwnd](const View& v) { return v.hwnd == hwnd; }))
            continue;
        plat::Rect outer{};
        plat::GetWindowRect(hwnd, &outer);
        views.push_back({hwnd, outer, outer});
        all = all.United(outer);
    }
    // A layout that fits the area as a whole moves in as a whole, so that windows that stood
    // side by side or one above the other still do, each at its own size; along an axis where
    // it is larger than the area, each window moves in on its own.
    const plat::Rect allIn = plat::KeptInside(all, area, false);
    const int32_t dx = all.Width() <= area.Width() ? allIn.left - all.left : 0;
    const int32_t dy = all.Height() <= area.Height() ? allIn.top - all.top : 0;
    std::vector<plat::Rect> storedOver;
    std::vector<plat::Rect> placedOver;
    constexpr plat::Rect kAnywhere{-0x40000000, -0x40000000, 0x40000000, 0x40000000};
    for (View& v : views) {
        const bool sizable = (plat::GetWindowLongPtr(v.hwnd, plat::GWL_STYLE) & plat::WS_THICKFRAME) != 0;
        v.placed = plat::KeptInside(v.stored.Offsetted(dx, dy), area, sizable);
        // Moved in, a window whose caption could be grabbed where it was saved may have gone
        // under a window in front of it: it then starts below the lowest of those, cut at the
        // area's bottom, when that leaves it at least its smallest height.
        if (CaptionInReach(v.placed, placedOver, area) < kCaptionToGrab &&
            CaptionInReach(v.stored, storedOver, kAnywhere) >= kCaptionToGrab) {
            const int32_t frame = plat::metrics::kFrame;
            const plat::Rect caption{v.placed.left, v.placed.top, v.placed.right,
                                     v.placed.top + 2 * frame + plat::metrics::kCaption};
            int32_t top = v.placed.top;
            for (const plat::Rect& r : placedOver)
                if (!r.Intersected(caption).IsEmpty())
                    top = std::max(top, r.bottom);
            plat::MINMAXINFO limits{};
            limits.ptMinTrackSize = {plat::metrics::kMinTrack, 2 * frame + plat::metrics::kCaption};
            (void)plat::SendMessage(v.hwnd, plat::WM_GETMINMAXINFO, 0, reinterpret_cast<plat::LPARAM>(&limits));
            const plat::Rect below{v.placed.left, top, v.placed.right, std::min(area.bottom, top + v.placed.Height())};
            if (below.Height() >= limits.ptMinTrackSize.y && CaptionInReach(below, placedOver, area) >= kCaptionToGrab)
                v.placed = below;
        }
        storedOver.push_back(v.stored);
        placedOver.push_back(v.placed);
    }
    for (const View& v : views)
        if (v.placed != v.stored)
            PlaceOnScreen(v.hwnd, v.placed);
}

void V_DesignDocument::SavePlacements(V_Preferences* prefs)
{
    V_PrefWindows* section = prefs != nullptr ? prefs->Windows() : nullptr;
    if (section == nullptr)
        return;
    section->ClearPlacements();
    if (WindowCount() == 0) {
        section->SetDefaultLayout();
        return;
    }
    const int32_t remembered = frameMinimised != 0 ? paletteFlags : 0;
    struct Palette {
        int32_t kind;
        uint16_t bit;
        int32_t code;
    };
    for (const Palette& p : {Palette{kKindStartWindowA, kVisibleTools, kPlaceToolsPalette},
                             Palette{kKindStartWindowB, kVisibleDepth, kPlaceDepthPalette}}) {
        const V_ViewRecord* r = PaletteRecord(p.kind);
        V_Window* w = r != nullptr ? r->GetView() : nullptr;
        if (w == nullptr || (w->IsVisible() == 0 && (remembered & p.bit) == 0))
            continue;
        plat::Rect rect{};
        w->GetScreenBounds(rect);
        section->AddPlacement(rect, gFixedOne, p.code);
    }
    if (owner_ != nullptr) {
        plat::Rect client{};
        owner_->GetClientScreenRect(client);
        section->AddPlacement(client, gFixedOne, kPlaceFrame);
    }
    for (int32_t i = 0; i < WindowCount(); ++i) {
        V_Controller* c = WindowAt(i);
        V_Window* w = WindowOfController(c);
        if (w == nullptr)
            continue;
        plat::Rect rect{};
        w->GetScreenBounds(rect);
        if (c->GetKind() == kKindDesignWindow) {
            auto* plan = dynamic_cast<V_EditWindow*>(c);
            // A plan window waiting under an editor keeps its place and zoom all the same.
            if (plan == nullptr || plan->planView == nullptr)
                continue;
            const int32_t viewKind = plan->planView->GetViewKind();
            if (!IsPlanRequest(viewKind))
                continue;
            section->AddPlacement(rect, DoubleToFixed(plan->GetZoom()), kCodeOfViewKind[viewKind]);
        } else if (c->GetKind() == kKindWalkWindow) {
            // Only the Walk View: a gallery under the same code would come back as a second
            // Walk View.
            section->AddPlacement(rect, gFixedOne, kPlaceWalkView);
        }
    }
}
