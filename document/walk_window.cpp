// The Walk View's window controller: parts, layout, notifications both ways, preferences,
// walk modes and the still and movie exports.
#include "document/walk_window.h"

#include <cstdio>

#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/viewpoint_document.h"
#include "framework/alert.h"
#include "framework/bitmap_port.h"
#include "framework/bmp_codec.h"
#include "framework/device.h"
#include "framework/offscreen.h"
#include "framework/popup.h"
#include "framework/progress.h"
#include "framework/v_window.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "views/navigation_bar.h"
#include "views/observer.h"
#include "views/scene_observer.h"
#include "views/views_hooks.h"
#include "views/walk_modes.h"
#include "views/walk_pane.h"
#include "views/walk_tool_panes.h"

// The hooks start out null and are assigned by other code. A null maker means the feature is
// absent: CreateChild answers null for the colour button, and an export whose maker is null
// returns -1.
V_Pane* (*gMakeColorBarButtonHook)() = nullptr;
void (*gAttachColorBarButtonHook)(V_Pane* button, V_Controller* window) = nullptr;
int32_t (*gColorBarButtonColorHook)(V_Pane* button, RGB48& out) = nullptr;
// WriteStillPicture calls this without testing it, so a caller that asks for JPEG must check it
// for null first, as ExportStill does.
V_StillWriter* (*gMakeJpegWriterHook)(V_Stream* file, V_Offscreen* source) = nullptr;
V_MovieWriter* (*gMakePicsWriterHook)() = nullptr;
V_MovieWriter* (*gMakeQuickTimeWriterHook)() = nullptr;
V_MovieWriter* (*gMakeFlcWriterHook)() = nullptr;
V_MovieWriter* (*gMakeAviWriterHook)() = nullptr;
// The viewpoints put into `out` must be objects of their own, never pointers taken from
// `recorded`: ExportMovie deletes each item of that list when the export ends, while the recorded
// list goes on being used.
void (*gResamplePathHook)(const V_TypedArray<V_Viewpoint*>& recorded, int32_t first, int32_t last, int32_t steps,
                          V_TypedArray<V_Viewpoint*>& out) = nullptr;

namespace {

// Height of the colour button and of the orientation pane.
constexpr int32_t kColorButtonHeight = 15;
constexpr int32_t kOrientationHeight = 83;

// Turns a 16.16 value into a whole number; 12.75 gives 13.
int32_t RoundHalfUp(Fixed v) { return FixedRound(v); }

}  // namespace

// ---- The movie writer base ---------------------------------------------------------------------

int32_t V_MovieWriter::Init(V_PrefTransfer*, V_Stream*) { return 0; }

void V_MovieWriter::Destroy() { V_Object::Destroy(); }

// The base steps do nothing and answer 0, so a writer overrides the ones it needs. ExportMovie
// ignores what Init, Begin and WriteFrames return and reports the answer of End, so an override
// has to remember an earlier failure and give it there.
int32_t V_MovieWriter::Begin(const plat::Rect&, int32_t, int32_t) { return 0; }

int32_t V_MovieWriter::WriteFrames(V_Pane*, V_SceneObserver*) { return 0; }

int32_t V_MovieWriter::WriteFrame(V_Port*) { return 0; }

int32_t V_MovieWriter::End() { return 0; }

// ---- Life ---------------------------------------------------------------------------------------

int32_t V_WalkWindow::Init(V_DocFrame* owner)
{
    walkMode = kWalkModeNormal;
    const int32_t result = V_Controller::Init(owner);
    if (result != 0)
        return result;
    // These two panes belong to this window, unlike the tool column fetched below. If one of them
    // cannot be made Init fails, and the one that was made stays in its field, where Destroy finds
    // it.
    walkPane = static_cast<V_WalkPane*>(CreateChild(this, kWalkPaneId));
    barHostPane = static_cast<V_BarHostPane*>(CreateChild(this, kBarHostPaneId));
    if (walkPane == nullptr || barHostPane == nullptr)
        return -1;
    AskDocumentForParts();
    return 0;
}

// Fetches the tool column. The ids go to the document's CreateChild with this window as the
// parent, so the document decides which object answers. Without a document the fields keep their
// values, and the code that uses them tests each for null.
void V_WalkWindow::AskDocumentForParts()
{
    V_Controller* document = ForwardTarget();
    if (document == nullptr)
        return;
    (void)document->CreateChild(this, 1);
    // The casts here are unchecked: for each id the document must return exactly the type named,
    // or null.
    popupPane = static_cast<V_PopupPane*>(document->CreateChild(this, kPopupPaneId));
    colorButton = static_cast<V_Pane*>(document->CreateChild(this, kColorButtonId));
    orientationPane = static_cast<V_OrientationPane*>(document->CreateChild(this, kOrientationPaneId));
    placeholderPane = static_cast<V_WalkPlaceholderPane*>(document->CreateChild(this, kPlaceholderPaneId));
    modeGroup = static_cast<V_WalkModeGroup*>(document->CreateChild(this, kWalkModeGroupId));
}

// Destroys the two panes this window owns, then detaches itself from the column parts, and runs
// the base Destroy last, while nothing here is needed any more.
void V_WalkWindow::Destroy()
{
    if (walkPane != nullptr)
        walkPane->Destroy();
    walkPane = nullptr;
    if (barHostPane != nullptr)
        barHostPane->Destroy();
    barHostPane = nullptr;
    // The tool column is the document's; it only loses its controller.
    if (colorButton != nullptr && gAttachColorBarButtonHook != nullptr)
        gAttachColorBarButtonHook(colorButton, nullptr);
    // These parts outlive the window, so their pointer back to it has to be cleared before it
    // goes; otherwise their next message would reach a destroyed controller.
    if (orientationPane != nullptr)
        orientationPane->SetController(nullptr);
    if (placeholderPane != nullptr)
        placeholderPane->SetController(nullptr);
    if (modeGroup != nullptr)
        modeGroup->SetOwner(nullptr);
    V_Controller::Destroy();
}

// Makes both the window's own panes and the parts of the tool column; an id it does not know goes
// to the base class. A failed allocation comes back as null, which is why the set-up calls are
// guarded.
V_Object* V_WalkWindow::CreateChild(V_Controller* parent, int32_t id)
{
    switch (id) {
    case kPopupPaneId: {
        auto* pane = NewChildPane<V_PopupPane>(0);
        if (pane != nullptr)
            pane->SetPlacement(nullptr, 6);
        return pane;
    }
    case kColorButtonId:
        return gMakeColorBarButtonHook != nullptr ? gMakeColorBarButtonHook() : nullptr;
    case kOrientationPaneId:
        return NewChildPane<V_OrientationPane>(0);
    case kPlaceholderPaneId:
        return NewChildPane<V_WalkPlaceholderPane>(0);
    case kWalkModeGroupId:
        return NewChildGroup<V_WalkModeGroup>(3);
    case kWalkPaneId: {
        auto* pane = NewChildPane<V_WalkPane>(0);
        // The pane is given the observer held in the field at this moment. An observer assigned
        // after Init has run is therefore not the one passed here.
        if (pane != nullptr)
            pane->SetTargets(this, observer);
        return pane;
    }
    case kBarHostPaneId:
    // Id 45 makes the same kind of pane as kBarHostPaneId, with the same bar attached.
    case 45: {
        auto* pane = NewChildPane<V_BarHostPane>(4);
        if (pane != nullptr)
            pane->AttachBar(this, observer);
        return pane;
    }
    default:
        return V_Controller::CreateChild(parent, id);
    }
}

// On each code but 2 the column parts are pointed at this window again, whichever controller they
// served before. Code 3 then places the window's own panes and code 7 the column's, and the base
// class sees the code last in each case.
int32_t V_WalkWindow::OnState(int32_t code)
{
    if (code != 2) {
        if (colorButton != nullptr && gAttachColorBarButtonHook != nullptr)
            gAttachColorBarButtonHook(colorButton, this);
        if (orientationPane != nullptr)
            orientationPane->SetController(this);
        if (placeholderPane != nullptr)
            placeholderPane->SetController(this);
        if (modeGroup != nullptr)
            modeGroup->SetOwner(this);
        if (popupPane != nullptr)
            popupPane->SetButtonGroup(modeGroup);
    }
    if (code == 3) {
        // GetWindow answers with the walk pane's window once that pane is placed, and asks the
        // document before that. The GetWindow tests on the panes keep a repeated code 3 from
        // adding a pane twice.
        if (V_Window* window = GetWindow(kKindWalkWindow); window != nullptr) {
            if (walkPane != nullptr && walkPane->GetWindow() == nullptr)
                (void)window->AddPane(walkPane);
            if (barHostPane != nullptr && barHostPane->GetWindow() == nullptr)
                (void)window->AddPane(barHostPane);
        }
        SetTitle("View");
    } else if (code == 7) {
        if (V_Controller* document = ForwardTarget(); document != nullptr)
            (void)document->CreateChild(this, 1);
        // The column parts go into the document's frame window, not the walk window, and those
        // already placed are skipped. The mode group is not in the list because it was handed to
        // the popup pane above. The casts give the list a single element type.
        if (V_Window* frameWindow = GetWindow(kWindowKindDocumentFrame); frameWindow != nullptr) {
            for (V_Pane* child : {static_cast<V_Pane*>(popupPane), colorButton, static_cast<V_Pane*>(orientationPane),
                                 static_cast<V_Pane*>(placeholderPane)})
                if (child != nullptr && child->GetWindow() == nullptr)
                    (void)frameWindow->AddPane(child);
        }
        // The world is the root of the observer's scene (the document's world).
        if (observer != nullptr && observer->scene != nullptr)
            world = observer->scene->root;
        // This code takes the branch of Notify that only shows the observer's angles in the
        // orientation pane; the document hears nothing of it.
        Notify(nullptr, kNotifyRefresh, kCodeViewDirection, 0);
    }
    return V_Controller::OnState(code);
}

// Puts "Walk" before the text, so "View" is stored as "Walk View". Pass the bare text: handing
// back a stored title would give "Walk Walk View". A text too long for the buffer is cut, and the
// result still ends in a zero.
void V_WalkWindow::SetTitle(const char* text)
{
    // No text keeps the stored title and only shows it again, as for every controller.
    if (text == nullptr) {
        V_Controller::SetTitle(nullptr);
        return;
    }
    char title[kControllerTitleSize];
    std::snprintf(title, sizeof title, "%s %s", "Walk", text != nullptr ? text : "");
    V_Controller::SetTitle(title);
}

// For the two walk kinds the window that really holds the walk pane wins over the document's
// answer. The frame window is always the document's to name, and other kinds have no window here.
V_Window* V_WalkWindow::GetWindow(int32_t kind)
{
    V_Controller* document = ForwardTarget();
    if (kind == kKindWalkWindow || kind == kKindGalleryWalk) {
        if (walkPane != nullptr && walkPane->GetWindow() != nullptr)
            return walkPane->GetWindow();
        return document != nullptr ? document->GetWindow(kind) : nullptr;
    }
    if (kind == kWindowKindDocumentFrame)
        return document != nullptr ? document->GetWindow(kind) : nullptr;
    return nullptr;
}

void V_WalkWindow::SetObserverPose(Fixed x, Fixed y, Fixed z, Fixed roll, Fixed pitch, Fixed yaw)
{
    // The six values are 16.16 and lose their fractions here, so this cannot put back an exact
    // pose; ExportMovie uses SetPositionFixed for that.
    if (observer == nullptr)
        return;
    observer->SetPosition(static_cast<int16_t>(RoundHalfUp(x)), static_cast<int16_t>(RoundHalfUp(y)),
                          static_cast<int16_t>(RoundHalfUp(z)));
    observer->SetAngles(RoundHalfUp(roll), RoundHalfUp(pitch), RoundHalfUp(yaw));
}

// ---- Layout -------------------------------------------------------------------------------------

void V_WalkWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    // The column is laid out from the bottom up, each part reading the frame of the one below it:
    // the popup must be placed before the orientation pane, and that one before the placeholder.
    // With the popup's top at 300 the orientation pane takes 217 to 300, and the placeholder ends
    // at 217.
    switch (child) {
    case kColorButtonId:
        rect.bottom = rect.top + kColorButtonHeight;
        return;
    case kOrientationPaneId:
        if (popupPane != nullptr) {
            rect.left = popupPane->frameRect.left;
            rect.right = popupPane->frameRect.right;
            rect.bottom = popupPane->frameRect.top;
        }
        rect.top = rect.bottom - kOrientationHeight;
        return;
    case kPlaceholderPaneId:
        if (orientationPane != nullptr) {
            rect.left = orientationPane->frameRect.left;
            rect.right = orientationPane->frameRect.right;
            rect.bottom = orientationPane->frameRect.top;
        }
        // A colour button still placed by a plan window's rule may stand below the cube:
        // the placeholder then starts at the column's top rather than vanish.
        if (colorButton != nullptr && colorButton->GetWindow() != nullptr && colorButton->frameRect.bottom <= rect.bottom)
            rect.top = colorButton->frameRect.bottom;
        return;
    case kWalkPaneId:
        // The walk pane and the bar split one rectangle at the same line, so the two formulas must
        // change together. With a scroll bar size of 16 and a bottom of 400, the pane ends at 385
        // and the bar starts at 385.
        rect.bottom -= GetScrollBarSize() - 1;
        return;
    case kBarHostPaneId:
        rect.top = rect.bottom - (GetScrollBarSize() - 1);
        return;
    default:
        V_Controller::LayoutChild(rect, flag, child);
    }
}

// ---- Notifications ------------------------------------------------------------------------------

void V_WalkWindow::ToDocument(void* sender, int32_t type, int32_t code, int32_t extra)
{
    // Without a document the message is dropped.
    if (V_Controller* document = ForwardTarget(); document != nullptr)
        document->Notify(sender, type, code, extra);
}

void V_WalkWindow::ShowObserverAngles()
{
    // Roll and pitch travel packed in one argument and yaw goes separately. Nothing is shown while
    // the pane or the observer is missing.
    if (orientationPane != nullptr && observer != nullptr)
        orientationPane->ShowAngles(PackRollPitch(observer->roll, observer->pitch), observer->yaw);
}

void V_WalkWindow::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    // Handles what the window's own parts report; news from elsewhere comes through
    // HandleNotification. Most messages go up to the document with the sender replaced by null,
    // and the cases that keep a sender are the ones that name an object.
    switch (type) {
    case kNotifyViewOnly:
        ToDocument(nullptr, kNotifyViewOnly, code, 0);
        // Moving the observer counts as a change to this window, while other view-only codes leave
        // it unmodified.
        if (code == kCodeObserverMoved)
            SetModified(1);
        return;
    case kNotifyModelEdit:
        switch (code) {
        case kCodeColourPicked: {
            RGB48 colour{};
            // The hook both fills in the colour and says whether there is one. A pick made before
            // the world is known, which OnState sets on code 7, changes nothing.
            if (colorButton != nullptr && gColorBarButtonColorHook != nullptr &&
                gColorBarButtonColorHook(colorButton, colour) != 0 && world != nullptr) {
                // The world's present colorWord is passed back to it, so that only the colour
                // changes, on both sides.
                world->SetColor(colour, world->colorWord, kSideBoth);
                Redraw();
                SetModified(1);
            }
            return;
        }
        case kCodeObjectPicked:
            // The world itself is reported as a null sender; another object is reported as it is.
            ToDocument(sender == world ? nullptr : sender, kNotifyModelEdit, code, extra);
            return;
        case 1019:
            ToDocument(sender, kNotifyModelEdit, code, extra);
            return;
        case kCodeLights:
            // The document is not notified here: the request goes straight to the view opener,
            // with the world as its object.
            if (gFindOrOpenViewHook != nullptr)
                gFindOrOpenViewHook(ForwardTarget(), world, 0, nullptr, V_Vector3{}, kKindLightingModel, 0);
            return;
        default:
            ToDocument(nullptr, kNotifyModelEdit, code, 0);
            return;
        }
    case kNotifyRefresh:
        // A move updates the angle display and is passed on, whereas a view direction code updates
        // the display alone. That difference lets OnState ask for the angles without sending the
        // document a refresh.
        if (code == kCodeObserverMoved) {
            ShowObserverAngles();
            ToDocument(nullptr, kNotifyRefresh, code, 0);
        } else if (code == kCodeViewDirection) {
            ShowObserverAngles();
        } else {
            ToDocument(nullptr, kNotifyRefresh, code, 0);
        }
        return;
    case kNotifyRecordMode:
        if (code == kCodeObserverMoved)
            RecordMode(extra);
        return;
    case kNotifyPlayViewpoints:
        if (code == kCodeObserverMoved)
            PlayViewpoints();
        return;
    default:
        return;
    }
}

// Recording and playing are the document's: it owns the observer and tells every window
// that shows it.
void V_WalkWindow::RecordMode(int32_t mode)
{
    // The cast gives null both when there is no document and when the document does not offer
    // viewpoint recording; in either case the request is ignored.
    if (auto* document = dynamic_cast<V_ViewpointDocument*>(ForwardTarget()); document != nullptr)
        document->SetRecordMode(mode);
}

void V_WalkWindow::PlayViewpoints()
{
    // An empty list beeps there and plays nothing.
    if (auto* document = dynamic_cast<V_ViewpointDocument*>(ForwardTarget()); document != nullptr)
        (void)document->PlayViewpoints();
}

void V_WalkWindow::Refresh()
{
    // The world is attached before drawing, so the frame shows the scene as it is now. Use Redraw
    // alone when only the view has changed.
    if (observer != nullptr)
        observer->AttachWorld();
    Redraw();
}

void V_WalkWindow::Redraw()
{
    if (walkPane == nullptr)
        return;
    // An opening changes the garden many times before it is done; the loop paints it once.
    if (gDocumentOpenings > 0)
        walkPane->Invalidate();
    else
        walkPane->Draw(kUpdateFull);
}

// The type decides how a code is taken. kCodeDisplaySettings rereads the preferences under a
// document or refresh message, refreshes under an edit and merely redraws under a view-only one.
// kCodePickRender counts only as view-only, and kCodeWorldObjects is ignored there.
void V_WalkWindow::HandleNotification(void*, int32_t type, int32_t code, int32_t)
{
    auto any = [code](std::initializer_list<int32_t> codes) {
        for (int32_t c : codes)
            if (c == code)
                return true;
        return false;
    };
    switch (type) {
    case kNotifyDocument:
    case kNotifyRefresh:
        if (any({kCodeSurfaceFeatures, kCodeWorldObjects, kCodeObserverMoved, kCodeSlicesDrawn}))
            Refresh();
        else if (any({kCodeDisplaySettings, kCodeFileRead, kCodeReset}))
            SettingsChanged(GetPreferences(), type == kNotifyDocument ? 1 : 0);
        return;
    case kNotifyListAdd:
    case kNotifyListRemove:
    case kNotifyModelEdit:
        if (any({kCodeSurfaceFeatures, kCodeWorldObjects, kCodeDisplaySettings, kCodeObserverMoved, kCodeSlicesDrawn}))
            Refresh();
        return;
    case kNotifyViewOnly:
        if (any({kCodeSurfaceFeatures, kCodeDisplaySettings, kCodeObserverMoved, kCodePickRender, kCodeSlicesDrawn}))
            Redraw();
        return;
    default:
        return;
    }
}

// ---- Preferences --------------------------------------------------------------------------------

void V_WalkWindow::SettingsChanged(V_Preferences* preferences, int32_t force)
{
    // Reads the sections whose GetChange is not -1, or all three when `force` is set, which
    // HandleNotification does for kNotifyDocument. The `applied` flag gathers whether any section
    // was taken and decides on the final fit.
    if (preferences == nullptr || observer == nullptr)
        return;
    bool applied = false;
    if (const V_PrefNavigation* nav = preferences->Navigation(); nav != nullptr && (nav->GetChange() != -1 || force)) {
        applied = true;
        // The lens is set only when one of its two values differs, so an unrelated navigation
        // change leaves the observer's lens alone.
        if (observer->focalLength != nav->lens || observer->filmWidth != nav->lensCompanion)
            observer->SetLens(nav->lens, nav->lensCompanion);
        if (placeholderPane != nullptr)
            placeholderPane->SetLens(nav->lens);
        if (walkPane != nullptr) {
            // The mask is built from zero, so a cleared preference bit turns its option off. Flags
            // of 0x5 give kWalkHoldToMove and kWalkZoneTicks and leave out the cross hair and
            // collision.
            int32_t options = 0;
            if ((nav->flags & 0x1) != 0)
                options |= kWalkHoldToMove;
            if ((nav->flags & 0x2) != 0)
                options |= kWalkCrossHair;
            if ((nav->flags & 0x4) != 0)
                options |= kWalkZoneTicks;
            if ((nav->flags & 0x8) != 0)
                options |= kWalkCollision;
            walkPane->SetOptions(options);
            if (nav->fixedSwitch != 0)
                (void)walkPane->SetAspect(static_cast<int16_t>(nav->fixedSize[0]), static_cast<int16_t>(nav->fixedSize[1]));
            else
                (void)walkPane->SetAspect(0, 0);
        }
    }
    if (const V_PrefRender* render = preferences->Render();
        render != nullptr && (render->GetChange() != -1 || force)) {
        applied = true;
        // Built from zero like the walk options, with one bit of opposite sense: textures are on
        // while bit 3 of the mode word is clear. A mode of 0x3 gives fill, outline and textures;
        // 0xB gives fill and outline alone.
        uint32_t options = 0;
        // Style (the mode word): fill, outline, and textures unless bit 3.
        if ((render->mode & 0x1) != 0)
            options |= kOptFill;
        if ((render->mode & 0x2) != 0)
            options |= kOptOutline;
        if ((render->mode & 0x8) == 0)
            options |= kOptTextures;
        // Passes (the detail word).
        if ((render->detail & 0x1) != 0)
            options |= kOptSeeInto;
        if ((render->detail & 0x2) != 0)
            options |= kOptSeeOut;
        if ((render->detail & 0x4) != 0)
            options |= kOptLinked;
        // Shading (the print-colours word).
        if ((render->printColours & 0x4) != 0)
            options |= kOptLighting;
        if ((render->printColours & 0x1) != 0)
            options |= kOptReserved6;
        if ((render->printColours & 0x2) != 0)
            options |= kOptMonochrome;
        if (render->blackWhite != 0)
            options |= kOptBlackEdges;
        if (render->spare != 0)
            options |= kOptTint;
        if (render->dithering != 0)
            options |= kOptDither;
        if (walkPane != nullptr)
            walkPane->SetObserverOptions(options);  // the next frame is drawn afresh
        else
            observer->SetOptions(options);
    }
    if (const V_PrefUnits* units = preferences->Units(); units != nullptr && (units->GetChange() != -1 || force))
        applied = true;  // nothing but the redraw
    // This runs even when no section was taken; the fit below needs a section that was.
    observer->AttachWorld();
    if (applied && walkPane != nullptr)
        walkPane->FitToWindow();
}

// ---- Walk modes ---------------------------------------------------------------------------------

void V_WalkWindow::DoButton(int32_t icon, int32_t flags, int32_t clickKind)
{
    // Zero means the icon belongs to no walk mode, and the click is left to the base class.
    const int32_t mode = V_WalkModeGroup::ModeOfIcon(icon);
    if (mode != 0) {
        SetWalkMode(mode);
        return;
    }
    V_Controller::DoButton(icon, flags, clickKind);
}

// Recording and normal send the document their mode through Notify, with 1 to start and 0 to stop.
// Another mode is just stored and shown.
void V_WalkWindow::SetWalkMode(int32_t mode)
{
    walkMode = mode;
    if (mode == kWalkModeRecord) {
        Notify(this, kNotifyRecordMode, kCodeObserverMoved, 1);
    } else if (mode == kWalkModePlay) {
        // Play is shown before the request because the request returns only when playing has
        // ended. The mode then falls back to normal, and the last call below shows that. No
        // separate stop is sent, as playing itself ends a recording.
        if (modeGroup != nullptr)
            modeGroup->ShowMode(kWalkModePlay);
        Notify(this, kNotifyPlayViewpoints, kCodeObserverMoved, 0);
        walkMode = kWalkModeNormal;
    } else if (mode == kWalkModeNormal) {
        Notify(this, kNotifyRecordMode, kCodeObserverMoved, 0);
    }
    if (modeGroup != nullptr)
        modeGroup->ShowMode(walkMode);
}

// ---- Exports ------------------------------------------------------------------------------------

int32_t V_WalkWindow::Export(intptr_t file, intptr_t format)
{
    // The first argument must carry a V_Stream pointer. Both export paths refuse a null one with
    // -1.
    auto* stream = reinterpret_cast<V_Stream*>(file);
    switch (format) {
    case kExportPict:
    case kExportTarga:
    case kExportJpeg:
    case kExportBmp:
    case kExportTiff:
    case kExportStill15:
        return ExportStill(stream, static_cast<int32_t>(format));
    case kExportPics:
    case kExportQuickTime:
    case kExportFlc:
    case kExportAvi:
        return ExportMovie(stream, static_cast<int32_t>(format));
    default:
        return -1;
    }
}

// Preset 0 returns the custom rectangle unchanged, whatever its origin. A preset gives a rectangle
// starting at 0,0 whose size begins as the pane's own and may be replaced by the table's.
plat::Rect V_WalkWindow::ExportRect(const V_PrefTransfer& options) const
{
    if (options.sizePreset == 0)
        return options.customRect;
    // A preset the table does not know keeps the pane's own size.
    int32_t width = walkPane != nullptr ? walkPane->localBounds.right : 0;
    int32_t height = walkPane != nullptr ? walkPane->localBounds.bottom : 0;
    V_Window* window = walkPane != nullptr ? walkPane->GetWindow() : nullptr;
    GetExportSizePreset(options.sizePreset, width, height, window != nullptr ? window->GetHwnd() : nullptr);
    return plat::Rect{0, 0, width, height};
}

int32_t V_WalkWindow::ExportStill(V_Stream* file, int32_t format)
{
    V_Preferences* preferences = GetPreferences();
    V_PrefTransfer* options = preferences != nullptr ? preferences->Transfer() : nullptr;
    if (walkPane == nullptr || file == nullptr || options == nullptr)
        return -1;
    const plat::Rect rect = ExportRect(*options);
    // An empty or inverted rectangle is refused before anything is allocated.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return -1;

    // PICT is drawn into its own port and written from there, so it needs no offscreen. A failed
    // drawing skips the write and its status is returned; the port is destroyed either way.
    if (format == kExportPict) {
        auto* port = NewObject<V_BitmapPort>();
        if (port == nullptr)
            return -1;
        (void)port->Init(options->formatFlag);
        port->SetDepth(options->depth);
        port->SetPortRect(rect);
        int32_t result = walkPane->DrawInto(port);
        if (result == 0)
            result = port->WritePict(*file);
        port->Destroy();
        return result;
    }
    if (format == kExportTarga || format == kExportTiff || format == kExportStill15)
        return 0;  // no writer for these formats: they succeed with nothing written
    // WriteStillPicture takes whatever is not BMP for JPEG, so other formats must be stopped here.
    // The missing JPEG maker is also caught here, before memory is asked for.
    if (format != kExportBmp && format != kExportJpeg)
        return -1;
    if (format == kExportJpeg && gMakeJpegWriterHook == nullptr)
        return -1;

    // A size near the export options' limit asks for a gigabyte: when it cannot be had,
    // the one alert says so.
    auto* offscreen = NewObject<V_Offscreen>();
    if (offscreen == nullptr || offscreen->Create(rect, -1, nullptr) != 0) {
        if (offscreen != nullptr)
            offscreen->Dispose();
        (void)Alert(kBmpMemoryMessage);
        return -1;
    }
    // Frame only: the pane draws its picture update, without the cross hair and ticks.
    (void)offscreen->SetKind(kPortPicture);
    // The offscreen now belongs to WriteStillPicture, which disposes of it on success and failure
    // alike; it must not be touched after this call.
    return WriteStillPicture(file, offscreen, format, *options,
                             [this](V_Offscreen* target) { return walkPane->DrawInto(target); });
}

// Makes the writer over the offscreen, has `draw` fill the picture, then writes it to the stream.
// A nonzero status from `draw` skips the write and is returned. The offscreen is consumed in each
// case; the stream stays the caller's.
int32_t WriteStillPicture(V_Stream* stream, V_Offscreen* offscreen, int32_t format, const V_PrefTransfer& options,
                          const std::function<int32_t(V_Offscreen*)>& draw)
{
    V_StillWriter* writer = nullptr;
    V_BmpWriter* bmp = nullptr;
    if (format == kExportBmp) {
        bmp = NewObject<V_BmpWriter>();
        if (bmp != nullptr)
            bmp->Init(stream, offscreen);
        writer = bmp;
    } else {
        writer = gMakeJpegWriterHook(stream, offscreen);
    }
    if (writer == nullptr) {
        offscreen->Dispose();
        return -1;
    }
    int32_t result = draw(offscreen);
    // Both switches are passed inverted: a colourFlag of 0 and a compression of 1 reach Write as 1
    // and 0.
    if (result == 0)
        result = writer->Write(options.depth, options.colourFlag == 0 ? 1 : 0, options.compression == 0 ? 1 : 0);
    // The BMP writer is released with Free and a hook's writer with Destroy. A null `bmp` here
    // means JPEG, since a BMP writer that could not be made has already returned above. The writer
    // goes before the offscreen it was given.
    if (bmp != nullptr)
        bmp->Free();
    else
        writer->Destroy();
    offscreen->Dispose();
    return result;
}

int32_t V_WalkWindow::ExportMovie(V_Stream* file, int32_t format)
{
    V_Preferences* preferences = GetPreferences();
    V_PrefTransfer* options = preferences != nullptr ? preferences->Transfer() : nullptr;
    // An observer without a viewpoint list has no path to film.
    if (walkPane == nullptr || observer == nullptr || file == nullptr || options == nullptr ||
        observer->viewpoints == nullptr)
        return -1;

    // The 16.16 pose itself (angles in 1/256 turn), not GetPose's radians.
    const V_Vector3 savedPosition = observer->position;
    const V_Vector3 savedAngles = observer->angles;
    V_ViewpointList* recorded = observer->viewpoints;
    // The movie plays a working list of its own, so the range and the smoothing never alter the
    // recorded one.
    auto* frames = NewObject<V_ViewpointList>();
    if (frames == nullptr)
        return -1;
    // Frees the viewpoints first and then the list that holds them. Each exit after this point has
    // to call it once.
    auto freeFrames = [frames] {
        for (int32_t i = 0; i < frames->Count(); ++i)
            frames->Item(i)->Delete();
        frames->Destroy();
    };
    if (frames->InitItems(0, 4) != 0) {
        freeFrames();
        return -1;
    }
    // Smoothing needs both the preference and the hook; without either, the chosen range is copied
    // as recorded.
    if (options->smoothPath != 0 && gResamplePathHook != nullptr)
        gResamplePathHook(*recorded, options->firstFrame, options->lastFrame, 2, *frames);
    else
        observer->CopyViewpointRange(*frames, options->firstFrame, options->lastFrame);
    // Nothing to play: refused before any writer is made.
    if (frames->Count() == 0) {
        freeFrames();
        return -1;
    }

    V_MovieWriter* (*make)() = nullptr;
    switch (format) {
    case kExportPics: make = gMakePicsWriterHook; break;
    case kExportQuickTime: make = gMakeQuickTimeWriterHook; break;
    case kExportFlc: make = gMakeFlcWriterHook; break;
    case kExportAvi: make = gMakeAviWriterHook; break;
    default: break;
    }
    // A format whose hook is unset ends here with -1, before the observer or the pane has been
    // changed.
    V_MovieWriter* writer = make != nullptr ? make() : nullptr;
    if (writer == nullptr) {
        freeFrames();
        return -1;
    }

    // From here until the recorded list is put back the observer holds the working list, so there
    // must be no early return in between.
    observer->viewpoints = frames;
    SetProgressRange(frames->Count());
    // The cross hair and the zone ticks are kept out of the movie; the pane's other options stay,
    // and the saved value brings these two back at the end.
    const int32_t savedOptions = walkPane->walkOptions;
    walkPane->SetOptions(savedOptions & ~(kWalkCrossHair | kWalkZoneTicks));

    const plat::Rect rect = ExportRect(*options);
    // The writer's status carries a failure of any step to End, whose answer is the
    // export's; a writer that failed does nothing in the later steps.
    (void)writer->Init(options, file);
    (void)writer->Begin(rect, options->depth, frames->Count());
    // The flag is up only while frames are written, so drawing outside that step is ordinary
    // drawing.
    walkPane->exporting = 1;
    (void)writer->WriteFrames(walkPane, observer);
    walkPane->exporting = 0;

    // Every exit puts the pose, the recorded list and the pane's options back. The walker
    // never left as far as the views know: the pose before is the pose he is back at, not
    // the last frame's.
    observer->SetPositionFixed(savedPosition.x, savedPosition.y, savedPosition.z);
    observer->SetAnglesRounded(savedAngles.x, savedAngles.y, savedAngles.z);
    // The previous pose is made equal to the restored one, so the jump back from the last frame
    // does not count as a move.
    observer->previousPosition = observer->position;
    observer->previousAngles = observer->angles;
    // End gives the result of the whole export, so it is read before the writer is destroyed.
    const int32_t result = writer->End();
    writer->Destroy();
    // The recorded list goes back before the working one is freed; the other order would leave the
    // observer pointing at freed memory for a moment.
    observer->viewpoints = recorded;
    freeFrames();
    walkPane->SetOptions(savedOptions);
    // A view that painted while the walker stood at a frame (what an alert or the progress
    // box had covered, drawn again as it went) showed him there: the Top View kept a mark at
    // the frame until his next step. Every view draws him again where he stands.
    Notify(nullptr, kNotifyRefresh, kCodeObserverMoved, 0);
    return result;
}
