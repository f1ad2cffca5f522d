// The scene document: building and releasing it, its file, its reactions to document
// notifications, its walk windows and its shared parts.
//
// States: built (after Init: kind 60, its own delegate, active view = itself) -> reading or
// writing (inside Serialize; the texture library has the document's list bound) -> built.
// A failed read leaves what was read in the world and resets the settings (1/1028).
#include "document/scene_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "framework/display.h"
#include "framework/offscreen.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/progress.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/window.h"
#include "scene/box_factory.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "views/scene_observer.h"
#include "views/views_hooks.h"

namespace {

// The outer chunk of a document. Its first 32-bit value is the form type, which Serialize peeks at
// and ReadBody reads again; both want kTagDesignForm.
constexpr uint32_t kTagFormChunk = FourCC("FORM");
// One inch in metres: the unit of a file whose world has none.
constexpr double kInchInMetres = 0.0254;
// A standing person's eye.
constexpr double kEyeHeightMetres = 1.6;
// How far short of the ground's middle a new garden's walker stands: what is put there is
// close enough to fill much of the walk view, and both stay in the first plan view.
constexpr double kApproachMetres = 4.0;
// OpenView compares the left and top corners with this. It is the positive 32768, so a corner
// sign-extended from 16 bits to -32768 would not match and would count as a real rectangle.
constexpr int32_t kNoRectangle = 0x8000;

// Gates three things: the kinds OpenView will make, the windows whose events ViewEvent acts on,
// and the controllers that MoveObserverEverywhere poses.
bool IsWalkKind(int32_t kind) { return kind == kKindWalkWindow || kind == kKindGalleryWalk; }

// The root takes a unit record of `metres` (rescaling the world when it had another unit).
void GiveRootUnits(V_Object3D* root, double metres)
{
    // The record only carries the size into ConvertUnits and is destroyed straight after, so
    // nothing may keep its address. When it cannot be made the world silently keeps the units it
    // has.
    auto* units = NewObject<V_UnitScale>();
    if (units == nullptr)
        return;
    units->Set(metres);
    root->ConvertUnits(*units);
    units->Destroy();
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------

void V_ViewRecord::Destroy()
{
    // How the part goes depends on the id it was recorded under. The document destroys walk
    // controllers itself before their records, so DisposalForPart has to answer LeaveAlone for the
    // walk kinds; another answer would destroy them a second time here.
    if (part != nullptr) {
        switch (DisposalForPart(id)) {
        case PartDisposal::PopupWithGroup:
            // The popup lets go of its group before it is destroyed; a group recorded under its
            // own id is released through the ButtonGroup case instead.
            static_cast<V_PopupPane*>(part)->SetButtonGroup(nullptr);
            part->Destroy();
            break;
        case PartDisposal::Pane:
        case PartDisposal::ButtonGroup:
        case PartDisposal::AlignPalette:
            part->Destroy();
            break;
        case PartDisposal::LeaveAlone:
            break;
        }
        part = nullptr;
    }
    V_Object::Destroy();
}

// ---- Building and releasing --------------------------------------------------------------------

int32_t V_SceneDocument::Init(V_DocFrame* owner)
{
    // Each failure returns at once and leaves the document partly built. Destroy tests the members
    // it releases for null, so it is the way to clean up after a failed Init as well.
    if (const int32_t r = V_Controller::Init(owner); r != 0)
        return r;
    modified = 0;
    preferences = NewObject<V_Preferences>();
    if (preferences == nullptr || preferences->Init() != 0)
        return kArrayOutOfMemory;
    // The user's defaults; without a defaults file the built-in ones stay.
    (void)preferences->ReadWriteDefaultsFile(kDefaultsRead);

    scene = MakeScene();
    if (scene == nullptr)
        return kArrayOutOfMemory;
    scene->Attach(this);
    // Borrowed from the scene: Destroy clears this pointer without destroying the root, and it
    // must not be used once the scene has gone.
    root = scene->root;
    if (root == nullptr)
        return kArrayOutOfMemory;
    // Needs the preferences read above, since the world's colour comes from the user's defaults.
    root->SetColor(preferences->Model()->worldColour, kColorWordNone, kSideBoth);

    windows = NewObject<V_TypedArray<V_Controller*>>();
    if (windows == nullptr || windows->InitItems(0, 4) != 0)
        return kArrayOutOfMemory;
    records = NewObject<V_TypedArray<V_ViewRecord*>>();
    if (records == nullptr || records->InitItems(0, 4) != 0)
        return kArrayOutOfMemory;

    if (gAllTextures != nullptr) {
        textures = gAllTextures;
    } else {
        textures = NewObject<V_TextureList>();
        if (textures == nullptr)
            return kArrayOutOfMemory;
        // Set before InitList, so that a list whose set-up fails still counts as the document's
        // own and Destroy releases it.
        ownsTextures = 1;
        if (textures->InitList() != 0)
            return kArrayOutOfMemory;
    }

    // The document stands as its own active view until a walk window is activated, and again after
    // one is closed, so ViewEvent can compare kinds without a special case.
    activeView = this;
    fullScreen = 0;
    kind_ = kKindDocument;
    // CreateChild answers this id from its own branch, which needs the scene made above. The
    // observer gets no view record; the document holds it through this member and destroys it
    // itself.
    observer = static_cast<V_SceneObserver*>(CreateChild(this, kKindObserver));
    if (observer == nullptr)
        return kArrayOutOfMemory;
    // Has to follow the making of the root and the observer, because the context stores both
    // pointers as they are now.
    FillViewContext(this);
    delegate_ = this;
    // A new document starts reset to its preferences.
    SettingsChanged(preferences, 1);
    // No windows exist yet, so this reaches the document alone: ResetToPreferences sets the units,
    // puts the observer at its home position and gives the root a copy of the preferred lights.
    Notify(nullptr, kNotifyDocument, kCodeReset, 0);
    return 0;
}

void V_SceneDocument::Destroy()
{
    // Undo steps that concern the document go first, while the objects they may refer to still
    // exist. The same is done for each window below before it is destroyed.
    ForgetUndoFor(this);
    if (windows != nullptr) {
        // Each controller leaves the list before it is destroyed, so a walk over the windows
        // started from its Destroy cannot meet it. Taking the last one keeps the other indices
        // unchanged.
        while (windows->Count() > 0) {
            V_Controller* c = windows->Item(windows->Count() - 1);
            (void)windows->Remove(windows->Count() - 1);
            ForgetUndoFor(c);
            c->Destroy();
        }
        windows->Destroy();
        windows = nullptr;
    }
    if (records != nullptr) {
        while (records->Count() > 0) {
            V_ViewRecord* r = records->Item(records->Count() - 1);
            (void)records->Remove(records->Count() - 1);
            r->Destroy();
        }
        records->Destroy();
        records = nullptr;
    }
    // May still point at a window destroyed above.
    activeView = nullptr;
    // The observer walks the scene's pieces: it goes before the scene.
    if (observer != nullptr)
        observer->Destroy();
    observer = nullptr;
    if (scene != nullptr)
        scene->Destroy();
    scene = nullptr;
    root = nullptr;
    if (preferences != nullptr)
        preferences->Destroy();
    preferences = nullptr;
    // A list the document made is its own; the program-wide one is not. Its textures go
    // after the objects that used them.
    if (ownsTextures != 0 && textures != nullptr) {
        // Nothing here takes the texture off the list: the loop ends only because Delete does so.
        // The same holds for the loop in UseTextures.
        while (textures->Count() > 0)
            textures->Item(textures->Count() - 1)->Delete();
        textures->Destroy();
    }
    textures = nullptr;
    ownsTextures = 0;
    V_Controller::Destroy();
}

void V_SceneDocument::UseTextures(V_TextureList* list)
{
    // A list of our own goes with its textures. The scene may still show them (a preview
    // world is replaced after its list): they leave their users first, so no object is
    // left pointing at a freed texture.
    if (list == textures)
        return;
    if (ownsTextures != 0 && textures != nullptr) {
        while (textures->Count() > 0) {
            V_Texture* t = textures->Item(textures->Count() - 1);
            t->DetachAllUsers();
            t->Delete();
        }
        textures->Destroy();
    }
    textures = list;
    // A list handed in is never owned. Destroy will leave it and its textures alone, so whoever
    // supplied it must keep it alive for as long as the document uses it. A list of the document's
    // own was already released above.
    ownsTextures = 0;
}

V_Scene* V_SceneDocument::MakeScene() { return NewObject<V_Scene>(); }
V_SceneObserver* V_SceneDocument::MakeObserver() { return NewObject<V_SceneObserver>(); }

// OpenView asks the result for V_WalkWindow with dynamic_cast, so a controller of another class
// would work too but would not be given the observer.
V_Controller* V_SceneDocument::MakeWindow() { return NewObject<V_WalkWindow>(); }

// Called by ReadBody for a tag it does not know. Answering 0 lets the loop close the chunk and go
// on, so an unknown chunk does not fail the file.
int32_t V_SceneDocument::ReadDocumentChunk(V_Stream&, uint32_t) { return 0; }
// Its place in the file is between the version and the preferences.
int32_t V_SceneDocument::WriteLeadingChunks(V_Stream&) { return 0; }
// Its place in the file is between the observer and the root, so what is written here is read
// before the world's objects.
int32_t V_SceneDocument::WriteModelChunks(V_Stream&) { return 0; }

// ---- Parts and views ---------------------------------------------------------------------------

V_Object* V_SceneDocument::CreateChild(V_Controller* parent, int32_t id)
{
    // Parts are shared by id: the first request makes the part, and later ones get the same part
    // from its record, whichever parent asks.
    if (records != nullptr) {
        for (int32_t i = 0; i < records->Count(); ++i)
            if (records->Item(i)->GetKind() == id)
                return records->Item(i)->GetPart();
    }
    if (id == kKindObserver) {
        V_SceneObserver* made = MakeObserver();
        if (made == nullptr)
            return nullptr;
        // The observer is tied to the scene first and to the document only when that worked; a
        // failure destroys it and answers null, which Init reports as out of memory.
        if (made->Init(scene) != 0) {
            made->Destroy();
            return nullptr;
        }
        made->SetDocument(this);
        return made;
    }
    // The document asking itself would only come back here.
    if (parent == nullptr || parent == this)
        return nullptr;
    V_Object* part = parent->CreateChild(parent, id);
    if (part == nullptr || records == nullptr)
        return part;
    auto* record = NewObject<V_ViewRecord>();
    if (record != nullptr) {
        // Binds the part to its id so the search above finds it next time. If the record cannot be
        // stored, the qualified V_Object::Destroy skips the record's own Destroy, which would
        // dispose of the part about to be returned. The caller then gets a working part that a
        // later request will not find.
        record->Init(part, id);
        if (records->AppendItem(record) < 0)
            record->V_Object::Destroy();
    }
    return part;
}

void V_SceneDocument::FillViewContext(V_Controller* controller)
{
    // Creates the controller's context if it has none, then fills in only two of its words. If no
    // context can be made the controller is left without one.
    V_ControllerContext* context = controller->GetContext();
    if (context == nullptr) {
        context = NewControllerContext();
        if (context == nullptr)
            return;
        controller->SetContext(context);
    }
    // Words 0 and 3 hold borrowed pointers stored as integers. They are not refreshed by
    // themselves: if the root or observer were replaced, this would have to run again for each
    // controller.
    context->words[0] = reinterpret_cast<intptr_t>(root);
    context->words[3] = reinterpret_cast<intptr_t>(observer);
}

V_Controller* V_SceneDocument::FindView(int32_t kind) const
{
    if (windows == nullptr)
        return nullptr;
    // Searched from the newest, so the window opened last wins if several share a kind.
    for (int32_t i = windows->Count() - 1; i >= 0; --i)
        if (windows->Item(i)->GetKind() == kind)
            return windows->Item(i);
    return nullptr;
}

V_Window* V_SceneDocument::FindViewWindow(int32_t kind) const
{
    // Records without a window are passed over, so an older record of the same kind that does have
    // one can still answer.
    for (int32_t i = RecordCount() - 1; i >= 0; --i)
        if (const V_ViewRecord* r = records->Item(i); r->GetKind() == kind && r->GetView() != nullptr)
            return r->GetView();
    return nullptr;
}

V_ViewRecord* V_SceneDocument::FindRecordForWindow(const V_Window* window) const
{
    // The null test matters for more than safety: a record whose view was never given a window
    // holds null, and a null argument would match it.
    if (records == nullptr || window == nullptr)
        return nullptr;
    for (int32_t i = 0; i < records->Count(); ++i)
        if (records->Item(i)->GetView() == window)
            return records->Item(i);
    return nullptr;
}

V_ViewRecord* V_SceneDocument::FindRecordForPart(const V_Object* part) const
{
    if (records == nullptr || part == nullptr)
        return nullptr;
    for (int32_t i = 0; i < records->Count(); ++i)
        if (records->Item(i)->GetPart() == part)
            return records->Item(i);
    return nullptr;
}

void V_SceneDocument::OpenView(const plat::Rect& rect, int32_t, int32_t, int32_t, V_Object*, int32_t kind)
{
    if (!IsWalkKind(kind) || windows == nullptr || records == nullptr)
        return;
    // One controller per walk kind. Asking again raises its window and hands it the document's
    // observer anew, and the rectangle asked for is ignored.
    if (V_Controller* existing = FindView(kind)) {
        if (V_ViewRecord* record = FindRecordForPart(existing); record != nullptr && record->GetView() != nullptr)
            record->GetView()->BringToFront();
        if (auto* walk = dynamic_cast<V_WalkWindow*>(existing))
            walk->SetObserver(observer);
        return;
    }
    V_Controller* controller = MakeWindow();
    if (controller == nullptr)
        return;
    if (auto* walk = dynamic_cast<V_WalkWindow*>(controller))
        walk->SetObserver(observer);
    // Context, delegate and kind are in place before Init runs, so Init can rely on them. The
    // context's root and observer words are filled only after Init has succeeded.
    V_ControllerContext* context = NewControllerContext();
    controller->SetContext(context);
    controller->SetDelegate(this);
    controller->SetKind(kind);
    auto* record = NewObject<V_ViewRecord>();
    // The tests run in order, so Init is not tried when the context or record is missing. The
    // record is still unbound here and is released through the base Destroy, as the controller is
    // destroyed separately.
    if (context == nullptr || record == nullptr || controller->Init(owner_) != 0) {
        if (record != nullptr)
            record->V_Object::Destroy();
        controller->Destroy();
        return;
    }
    FillViewContext(controller);
    (void)controller->OnState(3);
    record->Init(controller, kind);
    V_Window* window = controller->GetWindow(kind);
    if (window != nullptr) {
        // All four corners 0x8000: no rectangle asked, the window keeps its own.
        if (rect.left != kNoRectangle || rect.top != kNoRectangle)
            window->SetBounds(rect);
        record->SetView(window);
    }
    // If the record is stored but the controller is not, the record must come out of its list
    // again, or it would point at a destroyed controller. If the record was never stored, FindItem
    // finds nothing and the removal is skipped.
    if (records->AppendItem(record) < 0 || windows->AppendItem(controller) < 0) {
        const int32_t at = records->FindItem(record);
        if (at >= 0)
            (void)records->Remove(at);
        record->V_Object::Destroy();
        controller->Destroy();
        return;
    }
    // Sent straight to the new controller. Going through Notify would also run ResetToPreferences
    // and put the whole document's units, observer and lights back to the preferences each time a
    // view is opened.
    controller->HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
    // The gallery's walk window is left hidden here; showing it is up to others.
    if (window != nullptr && kind != kKindGalleryWalk)
        window->Show();
}

int32_t V_SceneDocument::ViewEvent(V_Window* window, int32_t event)
{
    // Answers the document's kind for a window it has no record of, -1 for a recorded part that is
    // not a walk view, and otherwise the view's kind. Closing the last walk window changes the
    // answer to kKindDocument.
    V_ViewRecord* record = FindRecordForWindow(window);
    if (record == nullptr)
        return kind_;
    int32_t answer = record->GetKind();
    if (!IsWalkKind(answer))
        return -1;
    auto* controller = static_cast<V_Controller*>(record->GetPart());
    if (event == kViewActivated) {
        // The state sent depends on what was active before: 1 when the previous view had the same
        // kind, 7 otherwise. The first walk window activated gets 7, since the active view was the
        // document itself. Activating the view already active sends nothing.
        if (activeView != controller) {
            (void)controller->OnState(activeView != nullptr && activeView->GetKind() == controller->GetKind() ? 1 : 7);
            activeView = controller;
        }
    } else if (event == kViewClosed) {
        // The controller leaves the window list and the undo steps before it is destroyed, so
        // neither holds a dead pointer. Its record goes last, because it was needed to find the
        // controller.
        const int32_t at = windows->FindItem(controller);
        if (at >= 0)
            (void)windows->Remove(at);
        ForgetUndoFor(controller);
        controller->Destroy();
        // The document becomes active rather than another open window; that window takes over when
        // its own activation event arrives.
        activeView = this;
        const int32_t recordAt = records->FindItem(record);
        if (recordAt >= 0)
            (void)records->Remove(recordAt);
        record->Destroy();
        if (windows->Count() == 0)
            answer = kKindDocument;
    }
    return answer;
}

plat::Rect V_SceneDocument::CentredViewRect()
{
    // Gives a rectangle two thirds of the screen each way around its middle. For a screen of 1920
    // by 1080 at 0,0 the middle is 960,540 and the thirds are 640 and 360, so the answer is
    // 320,180 to 1600,900.
    plat::Rect screen{};
    GetScreenRectLimited(screen);
    const int32_t cx = (screen.left + screen.right) / 2;
    const int32_t cy = (screen.top + screen.bottom) / 2;
    const int32_t w3 = (screen.right - screen.left) / 3;
    const int32_t h3 = (screen.bottom - screen.top) / 3;
    return plat::Rect{cx - w3, cy - h3, cx + w3, cy + h3};
}

V_Window* V_SceneDocument::GetWindow(int32_t kind)
{
    if (kind == kKindDocument || kind == kWindowKindDocumentFrame)
        return nullptr;
    const plat::Rect r = CentredViewRect();
    const char* title = title_;
    int32_t minW = 50;
    int32_t minH = 50;
    int32_t flags = 0x807;
    int32_t closeKind = kCloseDestroy;
    if (kind == kKindWalkWindow) {
        title = "Gallery";
        flags = 0x400;
    } else if (kind == kKindGalleryWalk) {
        title = "Gallery";
        minW = 100;
        minH = 250;
        flags = 0x407;
        // LayoutFrame copies this choice to the replacement window, so a view keeps its way of
        // closing through full screen and back.
        closeKind = kCloseHide;
    }
    auto* window = NewObject<V_Window>();
    if (window == nullptr)
        return nullptr;
    if (owner_ != nullptr)
        window->SetOwner(owner_);
    window->Create(r, title, minW, minH, 32000, 32000, 430, 430, flags, closeKind);
    // Registers the window with the frame; LayoutFrame undoes this with RemoveWindow before it
    // destroys a replaced window.
    if (owner_ != nullptr)
        (void)owner_->AddWindow(window);
    return window;
}

// ---- Notifications and settings ------------------------------------------------------------------

int32_t V_SceneDocument::ObjectChanged(V_Object*, int32_t) { return 0; }

void V_SceneDocument::ResetToPreferences()
{
    // The old units are cleared first so that ConvertUnits finds none to convert from: the reset
    // gives the world a new unit without rescaling what is in it. SettingsChanged leaves them in
    // place because there the world should be rescaled.
    if (root != nullptr) {
        root->ClearUnits();
        GiveRootUnits(root, preferences->Units()->metres);
    }
    if (observer != nullptr) {
        const V_PrefDefaults* defaults = preferences->Defaults();
        const Fixed angles[3] = {0, 0, 0};
        SetObserverPose(defaults->home, angles);
        const V_PrefNavigation* nav = preferences->Navigation();
        observer->SetViewHalfSize(nav->fixedSize[0], nav->fixedSize[1]);
    }
    if (root != nullptr) {
        // One change of lights, so the world is shaded once, with the new ones (or unlit
        // when no list could be made).
        auto* lights = NewObject<V_LightList>();
        // A list that fails its Init is dropped, and SetLights below then gets null, which leaves
        // the world unlit.
        if (lights != nullptr && lights->Init() != 0) {
            lights->Destroy();
            lights = nullptr;
        }
        // The preferences keep their list; the root gets a copy of its own, so later changes to
        // the world's lights do not alter the preferences.
        if (lights != nullptr && preferences->Model()->lights != nullptr)
            preferences->Model()->lights->CopyTo(*lights);
        root->SetLights(lights);
    }
}

void V_SceneDocument::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    if (type == kNotifyDocument && code == kCodeFileRead) {
        // Serialize clears the units before reading, so none here means that the file brought
        // none, and its numbers are taken as inches.
        if (root != nullptr && root->FindUnits() == nullptr)
            GiveRootUnits(root, kInchInMetres);
    } else if (type == kNotifyDocument && code == kCodeReset) {
        if (preferences != nullptr)
            ResetToPreferences();
    } else if (type == kNotifyListRemove && code == kCodeFileRead) {
        // Sent by Serialize just before a read. Old lights and units are dropped so that whatever
        // is there afterwards came from the file.
        if (root != nullptr) {
            root->SetLights(nullptr);
            root->ClearUnits();
        }
    }
    if (windows == nullptr)
        return;
    // The windows are told after the document has changed its own state, so they see the new
    // units, lights and observer.
    for (int32_t i = 0; i < windows->Count(); ++i)
        windows->Item(i)->HandleNotification(sender, type, code, extra);
}

void V_SceneDocument::SettingsChanged(V_Preferences* prefs, int32_t force)
{
    if (prefs == nullptr)
        return;
    // A group's change value of -1 means untouched; force applies the group anyway. Even then the
    // observer is resized only when a half size really differs.
    const V_PrefNavigation* nav = prefs->Navigation();
    if ((nav->GetChange() != -1 || force != 0) && observer != nullptr &&
        (observer->halfWidth != nav->fixedSize[0] || observer->halfHeight != nav->fixedSize[1]))
        observer->SetViewHalfSize(nav->fixedSize[0], nav->fixedSize[1]);
    const V_PrefUnits* units = prefs->Units();
    if ((units->GetChange() != -1 || force != 0) && root != nullptr) {
        // The views are asked first, with old unit over new, and the world is converted only if
        // they accept. From inches to metres the ratio is 0.0254 / 1 = 0.0254, so an observer 63
        // inches up ends at about 1.6. A world without units has no ratio and is converted
        // directly.
        const V_UnitScale* old = root->FindUnits();
        if (old == nullptr || old->Get() != units->metres) {
            // A refused change of scale keeps the world in its old units.
            if (old == nullptr || ScaleChanged(old->Get() / units->metres) == 0)
                GiveRootUnits(root, units->metres);
        }
    }
    if (windows != nullptr)
        for (int32_t i = 0; i < windows->Count(); ++i)
            windows->Item(i)->SettingsChanged(prefs, force);
}

int32_t V_SceneDocument::ScaleChanged(double ratio)
{
    // The first window to answer non-zero refuses the change, and the observer is then left where
    // it was.
    if (windows != nullptr)
        for (int32_t i = 0; i < windows->Count(); ++i)
            if (const int32_t r = windows->Item(i)->ScaleChanged(ratio); r != 0)
                return r;
    if (observer == nullptr)
        return 0;
    Fixed position[3];
    Fixed angles[3];
    GetObserverPose(position, angles);
    const Fixed factor = DoubleToFixed(ratio);
    // Only the position is a length and gets scaled; the angles go back unchanged.
    for (Fixed& p : position)
        p = FixedMul(p, factor);
    MoveObserverEverywhere(position, angles);
    return 0;
}

void V_SceneDocument::SetTitle(const char* text)
{
    // Null keeps the stored title and merely makes the views show theirs again.
    if (text != nullptr)
        StoreTitle(text);
    // The document's name shows in its frame's caption. Each view keeps a name of its own
    // ("Walk View", "Top View"), so a view only shows its title again: handed the document's
    // name, the Walk View read "Walk c.rur" and a plain view lost its name after a Save As.
    if (windows != nullptr)
        for (int32_t i = 0; i < windows->Count(); ++i)
            windows->Item(i)->SetTitle(nullptr);
}

// ---- Observer --------------------------------------------------------------------------------

void V_SceneDocument::SetObserverPose(const Fixed position[3], const Fixed angles[3])
{
    if (observer != nullptr)
        observer->SetPose(position[0], position[1], position[2], angles[0], angles[1], angles[2]);
}

void V_SceneDocument::GetObserverPose(Fixed position[3], Fixed angles[3]) const
{
    // Without an observer the pose is all zeros, so callers always get defined values.
    const V_Vector3 p = observer != nullptr ? observer->position : V_Vector3{};
    // The observer's own 256ths (its GetPose answers radians, which SetPose does not take).
    const V_Vector3 a = observer != nullptr ? observer->angles : V_Vector3{};
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    angles[0] = a.x;
    angles[1] = a.y;
    angles[2] = a.z;
}

void V_SceneDocument::SetRecordMode(int32_t mode)
{
    if (observer != nullptr)
        observer->SetRecordMode(mode, mode != 0 ? 1 : 0);
}

int32_t V_SceneDocument::PlayViewpoints()
{
    if (observer == nullptr)
        return 1;
    // Recording is switched off first, so the playback's own moves are not recorded as new
    // viewpoints.
    observer->SetRecordMode(0, 0);
    if (const int32_t r = observer->GoToViewpoint(0); r != 0)
        return r;
    // The views are told once the observer stands at the first viewpoint, so they show the
    // starting place before the playback begins. A failed jump returns earlier, with nothing told
    // and nothing played.
    if (delegate_ != nullptr)
        delegate_->Notify(nullptr, kNotifyViewOnly, kCodeObserverMoved, 0);
    observer->PlayViewpoints();
    return 0;
}

void V_SceneDocument::MoveObserverEverywhere(const Fixed position[3], const Fixed angles[3])
{
    // Sets the document's observer and then each walk window's own pose, so that neither is left
    // at the old place.
    SetObserverPose(position, angles);
    if (windows == nullptr)
        return;
    for (int32_t i = 0; i < windows->Count(); ++i)
        if (auto* walk = IsWalkKind(windows->Item(i)->GetKind()) ? dynamic_cast<V_WalkWindow*>(windows->Item(i)) : nullptr)
            walk->SetObserverPose(position[0], position[1], position[2], angles[0], angles[1], angles[2]);
}

void V_SceneDocument::StandBeforeGroundMiddle(const V_Object3D* ground)
{
    V_Vector3 low{};
    V_Vector3 high{};
    // Without a ground, preferences or bounds nothing moves and the home position stays as it was.
    if (ground == nullptr || preferences == nullptr || !ExactWorldBounds(*ground, low, high))
        return;
    const double metres = root != nullptr ? root->UnitSizeMetres() : kInchInMetres;
    // Each corner is halved before adding, since the sum of two large 16.16 values could overflow.
    // The mask then rounds down to a whole unit: corners at -5 and 10 give 2.5 and so 2, while -10
    // and 5 give -2.5 and so -3.
    const Fixed middleX = (low.x / 2 + high.x / 2) & ~0xFFFF;
    const Fixed middleY = (low.y / 2 + high.y / 2) & ~0xFFFF;
    // Eye height is measured from the top of the ground. In inches 1.6 / 0.0254 is 62.99, so over
    // a ground with its top at 0 the eye is at 62 after rounding down.
    const Fixed eye = DoubleToFixed(FixedToDouble(high.z) + kEyeHeightMetres / metres) & ~0xFFFF;
    // Never further back than the ground's near edge. In inches the approach is 157.48: on a
    // ground from y 0 to 1000 the walker stands at 342 (500 - 157.48, rounded down), and on one
    // from 0 to 200 at 0, the edge itself.
    const double back = std::min(kApproachMetres / metres, FixedToDouble(FixedSub(middleY, low.y)));
    const Fixed position[3] = {middleX, DoubleToFixed(FixedToDouble(middleY) - back) & ~0xFFFF, eye};
    // Heading 0 looks along +y: at the middle of the ground.
    const Fixed angles[3] = {0, 0, 0};
    // Home is the middle of the ground, not the place where the walker now stands, so going home
    // later leads to the middle.
    Fixed* home = preferences->Defaults()->home;
    home[0] = middleX;
    home[1] = middleY;
    home[2] = eye;
    MoveObserverEverywhere(position, angles);
    LookFromHome();
}

void V_SceneDocument::LookFromHome() {}

void V_SceneDocument::SetLens(int32_t focal, int32_t film)
{
    if (observer != nullptr)
        observer->SetLens(focal, film);
}

int32_t V_SceneDocument::IsEmpty()
{
    // A document without a scene or root answers 0: it has no world that could be called empty.
    return scene != nullptr && root != nullptr && root->ChildCount() == 0 ? 1 : 0;
}

int32_t V_SceneDocument::CountObjects(int32_t countContainers) const
{
    return root != nullptr ? root->CountObjects(countContainers) : 0;
}

// ---- The file --------------------------------------------------------------------------------

int32_t V_SceneDocument::Serialize(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (const int32_t r = stream.BeginChunk(kTagFormChunk); r != 0)
            return r;
        // The chunk is closed even when the body failed, so the nesting stays balanced; the body's
        // error is the one reported.
        const int32_t r = SerializeBody(stream);
        const int32_t e = stream.EndChunk();
        return r != 0 ? r : e;
    }
    // -1 means no known place of damage. ReadBody sets a position only for failures it counts as
    // damage.
    readFailedAt = -1;
    const uint32_t tag = stream.ReadChunkHeader();
    if (tag == 0)
        return kDocumentNotForm;
    if (tag != kTagFormChunk) {
        (void)stream.EndChunk();
        return kDocumentNotForm;
    }
    // A form of another type is not a document: nothing is told, nothing changes.
    uint32_t type = 0;
    // The form type is read ahead and the position put back, because ReadBody reads the type
    // again. This look comes before the first notification, so a foreign file leaves the open
    // document untouched.
    const int32_t start = stream.Position();
    if (const int32_t r = stream.ReadWriteValue(&type, kValueBig32); r != 0 || type != kTagDesignForm) {
        (void)stream.EndChunk();
        return r < 0 ? r : kDocumentNotForm;
    }
    (void)stream.SetPosition(start);
    Notify(nullptr, kNotifyListRemove, kCodeFileRead, 0);
    const int32_t r = SerializeBody(stream);
    // Reading rebuilt the root's pieces, among them the observer's cell: it finds its cell
    // again before anything moves it, whether the read succeeded or not.
    if (observer != nullptr)
        observer->AttachWorld();
    if (r == 0)
        Notify(nullptr, kNotifyDocument, kCodeFileRead, 0);
    else
        Notify(nullptr, kNotifyDocument, kCodeReset, 0);
    (void)stream.EndChunk();
    return r;
}

int32_t V_SceneDocument::SerializeBody(V_Stream& stream)
{
    // The frame gives the real title afterwards.
    if (stream.GetHandle() != 0)
        SetTitle("Untitled");
    // The texture library gets the stream only when it really is a file; for other streams it gets
    // null. The cast relies on the kind being checked first.
    V_FileStream* file = stream.GetKind() == kStreamKindFile ? static_cast<V_FileStream*>(&stream) : nullptr;
    if (gTextureLibrary != nullptr)
        gTextureLibrary->BeginDocument(file, textures);
    // The result is kept rather than returned here, so that EndDocument runs after a failed read
    // or write too and the library does not stay bound to this document's texture list.
    const int32_t r = stream.Mode() == kStreamWriting ? WriteBody(stream) : ReadBody(stream);
    if (gTextureLibrary != nullptr)
        gTextureLibrary->EndDocument(file);
    return r;
}

namespace {

// One chunk around `body`; the first failure of opening, body or closing.
template <class F>
int32_t WriteChunk(V_Stream& stream, uint32_t tag, F&& body)
{
    // A chunk that could not be opened is neither filled nor closed. Once it is open it is closed
    // whatever the body answers.
    if (const int32_t r = stream.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = body();
    const int32_t e = stream.EndChunk();
    return r != 0 ? r : e;
}

}  // namespace

int32_t V_SceneDocument::WriteBody(V_Stream& stream)
{
    uint32_t type = kTagDesignForm;
    // Every chunk is written whatever came before (a failing 'ROOT' still leaves an empty
    // 'TXTB'), and the first failure is the answer: a stream that failed anywhere holds no
    // document a reader could trust.
    int32_t first = stream.ReadWriteValue(&type, kValueBig32);
    // The argument is evaluated before the call, so each chunk is attempted even after a failure.
    // If the version answers 0, the observer -1 and the root -5, the result is -1.
    auto note = [&first](int32_t r) {
        if (first == 0)
            first = r;
    };
    note(WriteChunk(stream, kTagVersion, [&] { return SerializeVersion(stream); }));
    note(WriteLeadingChunks(stream));
    // Brings the preferences up to date before either of the two chunks made from them is written.
    // The full chunk comes first, and ReadBody then ignores the compact one.
    UpdatePreferences(preferences);
    note(WriteChunk(stream, kTagDocumentPrefs, [&] { return preferences->Serialize(stream); }));
    note(WriteChunk(stream, kTagCompactPrefs, [&] { return preferences->SerializeCompact(stream); }));
    note(WriteChunk(stream, kTagObserver, [&] { return observer != nullptr ? observer->Serialize(stream) : 0; }));
    note(WriteModelChunks(stream));
    // Kept apart from the running result because the texture table depends on this chunk alone: an
    // earlier failure elsewhere does not empty the table, a failed root does.
    const int32_t rootResult = WriteChunk(stream, kTagRoot, [&] { return root->SerializeWorld(stream); });
    note(rootResult);
    note(WriteChunk(stream, kTagTextureTable, [&] {
        return rootResult == 0 && gTextureLibrary != nullptr ? gTextureLibrary->SerializeTable(stream) : 0;
    }));
    return first;
}

int32_t V_SceneDocument::ReadBody(V_Stream& stream)
{
    uint32_t type = 0;
    if (const int32_t r = stream.ReadWriteValue(&type, kValueBig32); r != 0)
        return r;
    if (type != kTagDesignForm)
        return kDocumentNotForm;
    // Starts from version 0, so a number left on the stream by earlier use is not taken for this
    // file's.
    stream.SetVersion(0);
    bool prefsRead = false;
    bool unread = false;  // a version this program does not read
    int32_t r = 0;
    while (r == 0) {
        // Remembered before the header is read, so that damage in the header is reported at its
        // start and not at the place where reading gave up.
        const int32_t headerAt = stream.Position();
        const uint32_t tag = stream.ReadChunkHeader();
        // Tag 0 ends the loop in two ways: with no chunk error it is the normal end of the form
        // and r stays 0, otherwise the error becomes the result.
        if (tag == 0) {
            // A header whose length cannot be right: the file is damaged.
            r = stream.ChunkError();
            if (r != 0)
                readFailedAt = headerAt;
            break;
        }
        switch (tag) {
        case kTagVersion:
            r = SerializeVersion(stream);
            // The number is checked only if it could be read. An unaccepted version stops the
            // loop, but the flag keeps readFailedAt from calling the file damaged.
            if (r == 0 && !FormatVersionAccepted(stream.Version())) {
                r = kDocumentBadVersion;
                unread = true;
            }
            break;
        case kTagDocumentPrefs:
            // A broken preferences chunk keeps what it read and does not stop the file.
            (void)preferences->Serialize(stream);
            prefsRead = true;
            break;
        case kTagCompactPrefs:
            // Read only when no full preferences chunk came before it, so the compact form cannot
            // overwrite the fuller settings.
            if (!prefsRead)
                (void)preferences->SerializeCompact(stream);
            break;
        case kTagObserver:
            if (observer != nullptr)
                (void)observer->Serialize(stream);
            break;
        case kTagRoot:
            // Unlike the preferences and observer chunks, a failure here ends the read, and
            // Serialize then resets the settings.
            r = root->SerializeWorld(stream);
            break;
        case kTagTextureTable:
            r = gTextureLibrary != nullptr ? gTextureLibrary->SerializeTable(stream) : 0;
            break;
        default:
            r = ReadDocumentChunk(stream, tag);
            break;
        }
        // The reader stopped inside this chunk; an unread version or a cancel is no damage.
        if (r != 0 && !unread && r != -2 && r != -3 && r != kArrayOutOfMemory)
            readFailedAt = stream.Position();
        // Closed after a failure as well, so the enclosing form can be closed in turn. A closing
        // error counts only when the chunk's content was read without one.
        const int32_t e = stream.EndChunk();
        if (r == 0 && e != 0)
            readFailedAt = stream.Position();
        if (r == 0)
            r = e;
    }
    return r;
}

// ---- Full screen -------------------------------------------------------------------------------

void* V_SceneDocument::LayoutFrame(V_Controller* controller, int32_t full)
{
    fullScreen = static_cast<uint8_t>(full != 0 ? 1 : 0);
    // The full screen flag is already set at this point, even if a missing window or owner ends
    // the call here with null.
    V_ViewRecord* record = FindRecordForPart(controller);
    V_Window* old = record != nullptr ? record->GetView() : nullptr;
    if (old == nullptr || owner_ == nullptr)
        return nullptr;
    char title[kControllerTitleSize];
    controller->GetTitle(title);
    if (full != 0) {
        // The maximised state is noted and undone before the bounds are read, so frameRect holds
        // the normal size. On the way back the window is created at that size and maximised again
        // once shown.
        wasMaximised = plat::IsZoomed(old->GetHwnd()) ? 1 : 0;
        if (wasMaximised != 0)
            plat::SendMessage(old->GetHwnd(), plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
    }
    // The panes move over to the new window in their order.
    auto* panes = NewObject<V_TypedArray<V_Pane*>>();
    if (panes == nullptr || panes->InitItems(0, 4) != 0) {
        if (panes != nullptr)
            panes->Destroy();
        return nullptr;
    }
    for (int32_t i = 0; i < old->PaneCount(); ++i)
        (void)panes->AppendItem(old->PaneAt(i));
    // The panes were listed first because removing them changes the old window's own indices. Only
    // the window lets go of them; the panes themselves live on.
    for (int32_t i = panes->Count() - 1; i >= 0; --i)
        (void)old->RemovePane(panes->Item(i));

    void* screenUsed = nullptr;
    // Used as it stands on the way back: the bounds saved when full screen was entered. Entering
    // replaces them below.
    plat::Rect bounds = frameRect;
    int32_t flags = 0x807;
    if (full != 0) {
        plat::Rect r{};
        old->GetScreenBounds(r);
        frameRect = r;
        plat::Rect probe = r;
        V_Offscreen* screen = ScreenForRect(probe);
        screenUsed = screen;
        plat::Rect area = r;
        if (screen != nullptr)
            screen->GetBounds(area);
        bounds = {area.left - 1, area.top - 1, area.right - 1, area.bottom - 1};
        flags = 0x220;
    }
    auto* window = NewObject<V_Window>();
    if (window == nullptr) {
        // Without a new window the panes go back to the old one in their former order, and its
        // record still points at it.
        for (int32_t i = 0; i < panes->Count(); ++i)
            (void)old->AddPane(panes->Item(i));
        panes->Destroy();
        return nullptr;
    }
    window->SetOwner(owner_);
    // The new window closes as the old one did (a Walk View's close box only hides it).
    window->Create(bounds, title, 0, 0, 32000, 32000, 0, 0, flags, old->CloseKind());
    (void)owner_->AddWindow(window);
    if (full != 0)
        window->Activate();
    // The record switches before the old window is taken down. ViewEvent finds views by window, so
    // a close event from the old one no longer leads to the controller, which must survive the
    // change.
    record->SetView(window);
    owner_->RemoveWindow(old);
    old->Destroy();
    for (int32_t i = 0; i < panes->Count(); ++i)
        (void)window->AddPane(panes->Item(i));
    panes->Destroy();
    // Shown again as stored: handing a view its whole title would prefix it once more
    // ("Walk Walk View").
    controller->SetTitle(nullptr);
    window->Show();
    if (full == 0 && wasMaximised != 0)
        plat::SendMessage(window->GetHwnd(), plat::WM_SYSCOMMAND, plat::SC_MAXIMIZE, 0);
    // The screen that was covered when going full. Null is the normal answer when coming back, and
    // also the answer of the early failures.
    return screenUsed;
}

// ---- The views' hooks -----------------------------------------------------------------------

void InstallSceneDocumentHooks()
{
    // Answers 0 and leaves out untouched when there is no controller or it has no preferences, so
    // the caller must test the answer before using the position.
    gGetHomePositionHook = [](V_Controller* controller, V_Vector3& out) -> int32_t {
        V_Preferences* prefs = controller != nullptr ? controller->GetPreferences() : nullptr;
        if (prefs == nullptr)
            return 0;
        const int32_t* home = prefs->Defaults()->home;
        out = V_Vector3{home[0], home[1], home[2]};
        return 1;
    };
    // Writes into the same home position that StandBeforeGroundMiddle sets and ResetToPreferences
    // uses, so a later reset puts the observer there. Without preferences the new home is dropped.
    gSetHomePositionHook = [](V_Controller* controller, const V_Vector3& home) {
        if (V_Preferences* prefs = controller != nullptr ? controller->GetPreferences() : nullptr) {
            int32_t* kept = prefs->Defaults()->home;
            kept[0] = home.x;
            kept[1] = home.y;
            kept[2] = home.z;
        }
    };
    gPrintBlackAndWhiteHook = [](V_Controller* controller) -> int32_t {
        V_Preferences* prefs = controller != nullptr ? controller->GetPreferences() : nullptr;
        return prefs != nullptr && prefs->Render()->blackWhite != 0 ? 1 : 0;
    };
    // The rate is read from the preferences at each call, so a changed setting applies at once; 0
    // means there were no preferences to ask or the setting itself is 0.
    gPlayFrameRateHook = [](V_Controller* controller) -> int32_t {
        V_Preferences* prefs = controller != nullptr ? controller->GetPreferences() : nullptr;
        return prefs != nullptr ? prefs->Transfer()->frameRate : 0;
    };
}

void UninstallSceneDocumentHooks()
{
    // Clears all four hooks that InstallSceneDocumentHooks sets; a hook added there needs its line
    // here too.
    gGetHomePositionHook = nullptr;
    gSetHomePositionHook = nullptr;
    gPrintBlackAndWhiteHook = nullptr;
    gPlayFrameRateHook = nullptr;
}
