// The garden design document: its parts, its chunks, and its reactions to the changes of
// the world (see design_document.h).
#include "editors/design_document.h"

#include <algorithm>
#include <cstring>

#include "document/document_hooks.h"
#include "editors/color_bar.h"
#include "editors/color_palette.h"
#include "editors/editors_hooks.h"
#include "editors/lighting_window.h"
#include "editors/world_leaving.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/trace_record.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_menu.h"
#include "framework/v_stream.h"
#include "plat/gdi.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "views/design_observer.h"


namespace {

// The characters of the symbol font kept as glyph images.
constexpr char kGlyphCharacters[kGlyphCount] = {static_cast<char>(134), static_cast<char>(135),
                                                static_cast<char>(136), static_cast<char>(87)};
constexpr int32_t kGlyphSize = 16;

// An empty extent: every minimum above every maximum, so the first object sets both.
constexpr Fixed kEmptyExtentMin = 32767 << 16;
constexpr Fixed kEmptyExtentMax = -(32767 << 16);

V_Offscreen* MakeGlyphImage(char character)
{
    auto* image = NewObject<V_Offscreen>();
    if (image == nullptr)
        return nullptr;
    const plat::Rect rect{0, 0, kGlyphSize, kGlyphSize};
    if (image->Create(rect, -1, nullptr) != 0) {
        image->Dispose();
        return nullptr;
    }
    // Drawn through the image's own context: making it the current port would take over
    // (and dispose) the panes' shared offscreen.
    plat::Rect bounds{};
    if (plat::HDC dc = image->AcquireDC(bounds); dc != nullptr) {
        const plat::HDC kept = GetCurrentDC();
        SetCurrentDC(dc);
        const plat::HFONT keptFont = SelectFont(kFaceButtons, kGlyphSize, 0);
        DrawCharAt(character, plat::Point{0, 0});
        if (keptFont != nullptr)
            (void)plat::SelectObject(dc, keptFont);
        SetCurrentDC(kept);
        image->ReleaseDC(dc);
    }
    return image;
}

template <class T>
V_TypedArray<T>* NewList(int32_t growStep)
{
    auto* list = NewObject<V_TypedArray<T>>();
    if (list != nullptr && list->InitItems(0, growStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

}  // namespace

// ---- Life ------------------------------------------------------------------------------------

int32_t V_DesignDocument::Init(V_DocFrame* owner)
{
    records = nullptr;
    traceRoot = nullptr;
    for (int32_t i = 0; i < kGlyphCount; ++i)
        glyphs[i] = MakeGlyphImage(kGlyphCharacters[i]);
    traces = NewList<V_TraceRecord*>(4);
    if (traces == nullptr)
        return kArrayOutOfMemory;
    // The menus the design adds to its frame's bar (SetOwner appends them).
    if (owner != nullptr) {
        V_Object* frame = owner;
        walkMenu = gMakeWalkMenuHook != nullptr ? gMakeWalkMenuHook(frame, this) : nullptr;
        designMenu = gMakeDesignMenuHook != nullptr ? gMakeDesignMenuHook(frame, this) : nullptr;
        windowMenu = NewObject<V_WindowMenu>();
        if (windowMenu != nullptr) {
            if (windowMenu->Build(frame) < 0) {
                windowMenu->Destroy();
                windowMenu = nullptr;
            } else {
                windowMenu->SetDocument(this);
            }
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        extentMin[i] = kEmptyExtentMin;
        extentMax[i] = kEmptyExtentMax;
    }
    selection = static_cast<V_TypedArray<V_Object3D*>*>(CreateChild(this, kChildSelection));
    windowNumbers = static_cast<V_TypedArray<int32_t>*>(CreateChild(this, kChildWindowNumbers));
    layers = static_cast<V_ListRows*>(CreateChild(this, kChildLayers));
    if (selection == nullptr || windowNumbers == nullptr || layers == nullptr)
        return kArrayOutOfMemory;
    RegisterDocumentLayers(this, layers);
    selectionMark = 0;
    modified = 0;

    const int32_t made = V_SceneDocument::Init(owner);
    if (made != 0)
        return made;

    auto* trace = static_cast<V_GardenObject*>(scene->CreateRoot());
    if (trace == nullptr)
        return kArrayOutOfMemory;
    trace->Init(scene);
    trace->MakeWorldRoot();
    traceRoot = trace;
    FillViewContext(this);

    paletteFlags = 0;
    (void)BeginUndo(0, this);
    Notify(nullptr, kNotifyViewOnly, kCodeWorldObjects, 0);
    return 0;
}

void V_DesignDocument::ReleaseTraces()
{
    if (traces == nullptr)
        return;
    while (traces->Count() > 0) {
        V_TraceRecord* r = traces->Item(traces->Count() - 1);
        (void)traces->Remove(traces->Count() - 1);
        // An object under the trace root goes with the root; one never attached goes here.
        if (V_Object3D* o = r->GetObject(); o != nullptr && o->parent == nullptr)
            o->Destroy();
        r->Destroy();
    }
}

void V_DesignDocument::Destroy()
{
    // The after-event queue must not run a switch on a document that is gone.
    DropSwitch();
    // Views still open go before the lists they use; their windows and the palettes with
    // them (a frame that closed its windows first has left nothing here).
    if (windows != nullptr && records != nullptr) {
        CloseAllViews();
        DestroyPaletteWindows();
    }
    for (V_Offscreen*& g : glyphs) {
        if (g != nullptr)
            g->Dispose();
        g = nullptr;
    }
    ReleaseTraces();
    if (traces != nullptr)
        traces->Destroy();
    traces = nullptr;
    if (selection != nullptr)
        selection->Destroy();
    selection = nullptr;
    if (windowNumbers != nullptr)
        windowNumbers->Destroy();
    windowNumbers = nullptr;
    if (layers != nullptr) {
        ClearLayers(*layers);
        layers->Destroy();
    }
    layers = nullptr;
    if (windowMenu != nullptr)
        windowMenu->Destroy();
    windowMenu = nullptr;
    if (designMenu != nullptr)
        designMenu->Destroy();
    designMenu = nullptr;
    if (walkMenu != nullptr)
        walkMenu->Destroy();
    walkMenu = nullptr;
    if (savedPanes != nullptr)
        savedPanes->Destroy();
    savedPanes = nullptr;
    if (traceRoot != nullptr)
        traceRoot->Destroy();
    traceRoot = nullptr;
    SetCreditsPicture(nullptr);
    SetCreditsText(nullptr, 0);
    RegisterDocumentLayers(this, nullptr);
    V_SceneDocument::Destroy();
}

V_Object* V_DesignDocument::CreateChild(V_Controller* parent, int32_t id)
{
    if (records != nullptr) {
        for (int32_t i = 0; i < records->Count(); ++i)
            if (records->Item(i)->GetKind() == id)
                return records->Item(i)->GetPart();
    }
    switch (id) {
    case kChildToolsPaletteEmptied:
        // The window about to put its tool column in the tools palette asks first: the
        // column of the window that had it leaves, or both would be laid over each other.
        EmptyPaletteWindow(kKindStartWindowA);
        return nullptr;
    case kChildSelection:
        return NewList<V_Object3D*>(4);
    case kChildLayers:
        if (layers != nullptr) {
            ClearLayers(*layers);
            return layers;
        }
        return NewList<V_ListItem*>(4);
    case kChildWindowNumbers:
        return NewList<int32_t>(4);
    default:
        return V_SceneDocument::CreateChild(parent, id);
    }
}

void V_DesignDocument::SetOwner(V_DocFrame* owner)
{
    V_SceneDocument::SetOwner(owner);
    V_MenuBarList* bar = owner != nullptr ? owner->MenuBarList() : nullptr;
    if (bar == nullptr)
        return;
    for (V_Menu* menu : {designMenu, walkMenu, static_cast<V_Menu*>(windowMenu)})
        if (menu != nullptr)
            (void)bar->Append(menu);
}

V_Scene* V_DesignDocument::MakeScene() { return NewObject<V_DesignWorldFactory>(); }
V_SceneObserver* V_DesignDocument::MakeObserver() { return NewObject<V_DesignObserver>(); }

void V_DesignDocument::FillViewContext(V_Controller* controller)
{
    V_SceneDocument::FillViewContext(controller);
    V_ControllerContext* context = controller->GetContext();
    if (context == nullptr)
        return;
    context->words[kContextTraceRoot] = reinterpret_cast<intptr_t>(traceRoot);
    context->words[kContextSelection] = reinterpret_cast<intptr_t>(selection);
    context->words[kContextLayers] = reinterpret_cast<intptr_t>(layers);
}

// ---- Credits ---------------------------------------------------------------------------------

void V_DesignDocument::SetCreditsPicture(V_Offscreen* picture)
{
    if (creditsPicture != nullptr && creditsPicture != picture)
        creditsPicture->Dispose();
    creditsPicture = picture;
}

void V_DesignDocument::SetCreditsText(const char* text, int32_t length)
{
    if (creditsText != nullptr)
        creditsText->Destroy();
    creditsText = nullptr;
    if (text == nullptr || length <= 0)
        return;
    creditsText = NewList<char>(16);
    if (creditsText == nullptr)
        return;
    if (creditsText->SetCount(length) != 0) {
        creditsText->Destroy();
        creditsText = nullptr;
        return;
    }
    std::memcpy(creditsText->Data(), text, static_cast<size_t>(length));
}

// ---- Notifications and the world extent -------------------------------------------------------

void V_DesignDocument::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    switch (type) {
    case kNotifyDocument:
        if (code == kCodeFileRead) {
            for (int32_t i = 0; traces != nullptr && i < traces->Count(); ++i)
                AttachTrace(traces->Item(i));
            // A file without a layer table still needs a layer for new objects.
            EnsureDefaultLayer();
            (void)UpdateWorldExtent(root);
        } else if (code == kCodeReset) {
            // A new document has no layers yet; a read that failed keeps the layers it read,
            // because the objects read before the failure point at them.
            EnsureDefaultLayer();
            (void)UpdateWorldExtent(root);
        }
        break;
    case kNotifyListAdd:
        modified = 1;
        break;
    case kNotifyListRemove:
        if (code == kCodeFileRead) {
            (void)OnState(7);
            ResetLayers(false);
            // The underlays of the document before belong to it, not to the one read.
            ReleaseTraces();
            if (traceRoot != nullptr)
                traceRoot->DestroyChildren();
        } else {
            modified = 1;
        }
        break;
    case kNotifyModelEdit:
        modified = 1;
        if ((code == kCodeGroundSky || code == kCodeWorldObjects) && UpdateWorldExtent(root) != 0)
            type = kNotifyRefresh;
        break;
    case kNotifyRefresh:
        if (code == kCodeGroundSky || code == kCodeWorldObjects)
            (void)UpdateWorldExtent(root);
        break;
    default:
        break;
    }
    V_SceneDocument::Notify(sender, type, code, extra);
}

void V_DesignDocument::ResetLayers(bool withDefault)
{
    // Objects keep bare pointers to their layers: none may point at a layer that goes.
    if (layers != nullptr && layers->Count() > 0)
        DetachObjectsFromLayers();
    layers = static_cast<V_ListRows*>(CreateChild(this, kChildLayers));
    RegisterDocumentLayers(this, layers);
    if (withDefault)
        EnsureDefaultLayer();
}

void V_DesignDocument::EnsureDefaultLayer()
{
    if (layers == nullptr || layers->Count() > 0)
        return;
    const char* name = preferences != nullptr ? preferences->Defaults()->texts[0] : "Unnamed";
    V_Layer* layer = NewLayer(name);
    if (layer == nullptr)
        return;
    layer->SetOwner(this);
    if (layers->AppendItem(layer) < 0)
        layer->Destroy();
}

void V_DesignDocument::DetachObjectsFromLayers()
{
    for (V_Object3D* top : {root, static_cast<V_Object3D*>(traceRoot)})
        if (auto* garden = dynamic_cast<V_GardenObject*>(top); garden != nullptr)
            garden->SetLayer(nullptr, 1);
}

void V_DesignDocument::GetWorldExtent(Fixed minimum[3], Fixed maximum[3]) const
{
    for (int32_t i = 0; i < 3; ++i) {
        minimum[i] = extentMin[i];
        maximum[i] = extentMax[i];
    }
}

namespace {

// The object-defaults box, each axis ordered low to high.
void DefaultsBox(const V_Preferences* prefs, Fixed low[3], Fixed high[3])
{
    for (int32_t k = 0; k < 3; ++k) {
        const Fixed a = prefs != nullptr ? prefs->Defaults()->cornerA[k] : 0;
        const Fixed b = prefs != nullptr ? prefs->Defaults()->cornerB[k] : 0;
        low[k] = a < b ? a : b;
        high[k] = a < b ? b : a;
    }
}

}  // namespace

int32_t V_DesignDocument::UpdateWorldExtent(V_Object3D* object)
{
    if (object == nullptr || root == nullptr || (object != root && object->parent != root))
        return 0;
    V_Vector3 lo{extentMin[0], extentMin[1], extentMin[2]};
    V_Vector3 hi{extentMax[0], extentMax[1], extentMax[2]};
    if (auto* garden = dynamic_cast<V_GardenObject*>(root); garden != nullptr)
        (void)garden->WidenRootBounds(lo, hi);
    if (traceRoot != nullptr)
        (void)traceRoot->WidenRootBounds(lo, hi);
    Fixed newMin[3] = {lo.x, lo.y, lo.z};
    Fixed newMax[3] = {hi.x, hi.y, hi.z};
    Fixed boxLow[3];
    Fixed boxHigh[3];
    DefaultsBox(preferences, boxLow, boxHigh);
    constexpr Fixed cube = kWorldExtentMinimumCube << 16;
    for (int32_t k = 0; k < 3; ++k) {
        newMin[k] = std::min({newMin[k], boxLow[k], -cube});
        newMax[k] = std::max({newMax[k], boxHigh[k], cube});
    }
    bool changed = false;
    for (int32_t k = 0; k < 3; ++k) {
        changed = changed || newMin[k] != extentMin[k] || newMax[k] != extentMax[k];
        extentMin[k] = newMin[k];
        extentMax[k] = newMax[k];
    }
    return changed ? 1 : 0;
}

// ---- Units -----------------------------------------------------------------------------------------

int32_t V_DesignDocument::ScaleChanged(double ratio)
{
    Fixed boxLow[3];
    Fixed boxHigh[3];
    DefaultsBox(preferences, boxLow, boxHigh);
    V_Vector3 lo{boxLow[0], boxLow[1], boxLow[2]};
    V_Vector3 hi{boxHigh[0], boxHigh[1], boxHigh[2]};
    if (auto* garden = dynamic_cast<V_GardenObject*>(root); garden != nullptr)
        (void)garden->WidenRootBounds(lo, hi);
    const Fixed bounds[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    bool allSmall = true;
    for (int32_t i = 0; i < 6; ++i) {
        // Whole units, rounded half up as the fraction's top bit says.
        const int32_t whole = (bounds[i] >> 16) + ((bounds[i] & 0x8000) != 0 ? 1 : 0);
        const double scaled = whole * ratio;
        if ((i < 3 && scaled < -kScaleLimit) || (i >= 3 && scaled > kScaleLimit))
            return 1;
        if (scaled < -1.0 || scaled > 1.0)
            allSmall = false;
    }
    if (allSmall)
        return 1;
    // The windows and the observer first: a window that refuses leaves the box as it was.
    if (const int32_t r = V_SceneDocument::ScaleChanged(ratio); r != 0)
        return r;
    if (preferences != nullptr) {
        const Fixed factor = DoubleToFixed(ratio);
        V_PrefDefaults* d = preferences->Defaults();
        for (int32_t k = 0; k < 3; ++k) {
            d->cornerA[k] = FixedMul(d->cornerA[k], factor);
            d->cornerB[k] = FixedMul(d->cornerB[k], factor);
        }
    }
    return 0;
}

// ---- Objects and views ------------------------------------------------------------------------------

namespace {

bool KeepsOpenWhenObjectGoes(int32_t kind)
{
    return kind == kKindDesignWindow || kind == kKindWalkWindow || kind == kKindGalleryWalk;
}

}  // namespace

int32_t V_DesignDocument::ObjectChanged(V_Object* object, int32_t code)
{
    if (code == kObjectLeftWorld && object == lastDuplicate)
        lastDuplicate = nullptr;
    if (windows == nullptr)
        return 0;
    if (code == kObjectLeftWorld && pendingSwitch.kind > 0) {
        // An editor asked for on the object (or on something inside it) must not open on
        // what may be freed before the request runs.
        for (auto* o = dynamic_cast<V_Object3D*>(pendingSwitch.subject); o != nullptr; o = o->parent)
            if (o == object) {
                DropSwitch();
                break;
            }
    }
    if (code == kObjectLeftWorld) {
        // Every Design pane lets the object go: whatever took it out (another window, an
        // Undo, a deleted layer or room) may free it later, and a pane still selecting it
        // would then draw and edit freed memory.
        if (auto* gone = dynamic_cast<V_Object3D*>(object); gone != nullptr)
            for (int32_t i = 0; i < windows->Count(); ++i)
                if (auto* watcher = dynamic_cast<V_WorldLeavingWatcher*>(windows->Item(i)); watcher != nullptr)
                    watcher->ObjectLeftWorld(gone);
    }
    if (records == nullptr)
        return 0;
    if (code == kObjectLeftWorld) {
        // Collected first: closing a window changes the list being walked.
        V_TypedArray<V_Window*>* closing = NewList<V_Window*>(4);
        if (closing == nullptr)
            return 0;
        for (int32_t i = 0; i < records->Count(); ++i) {
            V_ViewRecord* r = records->Item(i);
            auto* c = dynamic_cast<V_Controller*>(r->GetPart());
            if (c == nullptr || r->GetView() == nullptr || windows->FindItem(c) < 0)
                continue;
            if (KeepsOpenWhenObjectGoes(c->GetKind()) || c->EditsObject(object) == 0)
                continue;
            // Lights edited for an object that is gone have nowhere to go: closing does not
            // offer to apply them.
            if (auto* lighting = dynamic_cast<V_LightingWindow*>(c); lighting != nullptr)
                lighting->SetChanged(0);
            (void)closing->AppendItem(r->GetView());
        }
        for (int32_t i = 0; i < closing->Count(); ++i) {
            // An editor whose subject went gives its window back to the Design window
            // waiting in it; closing it there would leave an empty window behind.
            if (closing->Item(i) == takenOverWindow && savedPanes != nullptr)
                RestoreDesignWindow(closing->Item(i));
            else
                (void)ViewEvent(closing->Item(i), kViewClosed);
        }
        closing->Destroy();
        return 0;
    }
    for (int32_t i = 0; i < windows->Count(); ++i) {
        V_Controller* c = windows->Item(i);
        if (c->GetKind() == kKindDesignWindow || c->EditsObject(object) != 0)
            c->HandleNotification(object, kNotifyRefresh, code, 0);
    }
    return 0;
}

void V_DesignDocument::RedrawObjectInViews(void*, V_Object3D* object)
{
    for (int32_t i = 0; windows != nullptr && i < windows->Count(); ++i)
        if (windows->Item(i)->GetKind() == kKindDesignWindow)
            windows->Item(i)->HandleNotification(object, kNotifyRefresh, kCodeRedrawObject, 0);
    modified = 1;
}

int32_t V_DesignDocument::Export(intptr_t request, intptr_t format)
{
    if (format == kExportPics || format == kExportQuickTime || format == kExportAnimator ||
        format == kExportVideoForWindows) {
        V_Controller* walk = FindView(kKindWalkWindow);
        return walk != nullptr ? walk->Export(request, format) : -1;
    }
    return activeView != nullptr && activeView != this ? activeView->Export(request, format) : -1;
}

// ---- Chunks ----------------------------------------------------------------------------------------

int32_t V_DesignDocument::WriteLeadingChunks(V_Stream& stream)
{
    const int32_t r = WriteCredits(stream);
    // The placements go into the preferences before 'PREF' is written.
    SavePlacements(preferences);
    return r;
}

int32_t V_DesignDocument::WriteModelChunks(V_Stream& stream) { return WriteLayersAndTraces(stream); }

int32_t V_DesignDocument::WriteCredits(V_Stream& stream)
{
    const bool hasText = creditsText != nullptr && creditsText->Count() > 0;
    if (creditsPicture == nullptr && !hasText)
        return 0;
    if (const int32_t r = stream.BeginChunk(kTagCredits); r != 0)
        return r;
    // The first sub-chunk that fails is the answer: a text written after a picture that
    // could not be would otherwise report a save whose file stops reading here.
    int32_t result = 0;
    if (creditsPicture != nullptr) {
        result = stream.BeginChunk(kTagCreditsPicture);
        if (result == 0) {
            result = creditsPicture->ReadWrite(stream, nullptr, 0);
            const int32_t e = stream.EndChunk();
            if (result == 0)
                result = e;
        }
    }
    if (hasText && result == 0) {
        result = stream.BeginChunk(kTagCreditsText);
        if (result == 0) {
            result = stream.ReadWrite(creditsText->Data(), creditsText->Count());
            const int32_t e = stream.EndChunk();
            if (result == 0)
                result = e;
        }
    }
    const int32_t e = stream.EndChunk();
    return result != 0 ? result : e;
}

int32_t V_DesignDocument::WriteLayersAndTraces(V_Stream& stream)
{
    if (layers == nullptr)
        return 0;
    int32_t r = stream.BeginChunk(kTagLayers);
    if (r != 0)
        return r;
    r = WriteLayerTable(stream, *layers);
    const int32_t closed = stream.EndChunk();
    if (r == 0)
        r = closed;
    // Only underlays shown under the design are kept; a failing one does not fail the save.
    for (int32_t i = 0; traces != nullptr && traceRoot != nullptr && i < traces->Count(); ++i) {
        V_TraceRecord* t = traces->Item(i);
        if (t->GetObject() == nullptr || t->GetObject()->parent != traceRoot)
            continue;
        if (stream.BeginChunk(kTagTrace) != 0)
            continue;
        (void)t->Serialize(stream);
        (void)stream.EndChunk();
    }
    return r;
}

int32_t V_DesignDocument::ReadDocumentChunk(V_Stream& stream, uint32_t tag)
{
    switch (tag) {
    case kTagCredits:
        return ReadCredits(stream);
    case kTagLayers:
        if (layers == nullptr)
            return 0;
        // A second table replaces the first: objects read before it lose their layer.
        if (layers->Count() > 0)
            DetachObjectsFromLayers();
        // A damaged table keeps the layers read before the damage; the objects still load.
        (void)ReadLayerTable(stream, *layers, this);
        return 0;
    case kTagTrace:
        return ReadTrace(stream);
    default:
        return 0;
    }
}

int32_t V_DesignDocument::ReadCredits(V_Stream& stream)
{
    SetProgressPosition(stream.Position());
    for (;;) {
        if (StepProgress(0) != 0)
            return kLoadCancelled;
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            if (stream.ChunkError() != 0)
                return stream.ChunkError();
            break;
        }
        int32_t r = 0;
        if (tag == kTagCreditsPicture) {
            auto* picture = NewObject<V_Offscreen>();
            if (picture == nullptr) {
                r = kCreditsNoMemory;
            } else if ((r = picture->ReadWrite(stream, nullptr, 0)) != 0) {
                picture->Dispose();
            } else {
                SetCreditsPicture(picture);
            }
        } else if (tag == kTagCreditsText) {
            const int32_t length = stream.ChunkBytesLeft();
            auto* text = NewList<char>(16);
            if (text == nullptr || text->SetCount(length) != 0) {
                r = kCreditsNoMemory;
            } else {
                r = stream.ReadWrite(text->Data(), length);
            }
            if (r == 0) {
                if (creditsText != nullptr)
                    creditsText->Destroy();
                creditsText = text;
            } else if (text != nullptr) {
                text->Destroy();
            }
        }
        const int32_t e = stream.EndChunk();
        if (r == 0)
            r = e;
        if (r != 0)
            return r;
    }
    SetProgressCredits(creditsPicture, creditsText);
    return 0;
}

V_TraceRecord* V_DesignDocument::NewTraceRecord()
{
    if (selection != nullptr)
        selection->RemoveRange(0, selection->Count() - 1);
    if (traceRoot == nullptr || scene == nullptr)
        return nullptr;
    auto* record = NewObject<V_TraceRecord>();
    if (record == nullptr)
        return nullptr;
    record->Init();
    V_Object3D* group = scene->CreateRoot();
    if (group == nullptr) {
        record->Destroy();
        return nullptr;
    }
    group->Init(scene);
    group->MakeGroup();
    record->SetObject(group);
    return record;
}

int32_t V_DesignDocument::ReadTrace(V_Stream& stream)
{
    V_TraceRecord* record = NewTraceRecord();
    if (record == nullptr)
        return 0;
    const int32_t r = record->Serialize(stream);
    // An underlay without its 'FILE' chunk has no picture to show, and what it would write
    // (an empty 'FILE') is refused on reading: it is dropped now rather than on the next load.
    if (r != 0 || record->GetFile() == nullptr || traces == nullptr || traces->AppendItem(record) < 0) {
        // The record does not own its object: a dropped underlay frees it here.
        if (V_Object3D* group = record->GetObject(); group != nullptr && group->parent == nullptr)
            group->Destroy();
        record->Destroy();
        return 0;
    }
    RefreshTrace(record);
    return 0;
}

void V_DesignDocument::RefreshTrace(V_TraceRecord* record)
{
    if (record == nullptr)
        return;
    if (auto* group = dynamic_cast<V_GardenObject*>(record->GetObject()); group != nullptr)
        group->RefreshOutlines(1);
}

void V_DesignDocument::AttachTrace(V_TraceRecord* record)
{
    if (record == nullptr || record->GetObject() == nullptr || traceRoot == nullptr)
        return;
    if (V_FileStream* file = record->GetFile(); file != nullptr)
        (void)file->ChooseFile();
    RefreshTrace(record);
    if (record->GetObject()->parent == nullptr)
        traceRoot->AddChild(record->GetObject());
}

// ---- The maker -------------------------------------------------------------------------------

void InstallDesignDocumentHooks()
{
    gMakeDesignDocumentHook = []() -> V_SceneDocument* { return NewObject<V_DesignDocument>(); };
    InstallDesignWindowHooks();
    InstallColorPaletteHook();
    InstallColorBarHooks();
    // A texture list's owner is a design document, and the design document does nothing
    // with a texture its lists gain.
    gTextureAddedHook = [](void*, V_Texture*) {};
    // Objects find their layers through their scene's document, and tell it when they go.
    InstallLayerSceneServices([](V_Scene* scene, V_Object3D* object, int32_t code) {
        if (auto* document = dynamic_cast<V_Controller*>(scene != nullptr ? scene->owner : nullptr))
            (void)document->ObjectChanged(object, code);
    });
}
