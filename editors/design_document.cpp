// The garden design document: its parts, its chunks, and its reactions to the changes of
// the world (see design_document.h).
#include "editors/design_document.h"

#include <cstring>

#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/trace_record.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene.h"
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
    if (image->MakeCurrent() == 0) {
        (void)SelectFont(kFaceButtons, kGlyphSize, 0);
        DrawCharAt(character, plat::Point{0, 0});
        (void)image->ReleaseCurrent();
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
    for (int32_t i = 0; i < 3; ++i) {
        extentMin[i] = kEmptyExtentMin;
        extentMax[i] = kEmptyExtentMax;
    }
    selection = static_cast<V_TypedArray<V_Object3D*>*>(CreateChild(this, kChildSelection));
    windowNumbers = static_cast<V_TypedArray<int32_t>*>(CreateChild(this, kChildWindowNumbers));
    layers = static_cast<V_ListRows*>(CreateChild(this, kChildLayers));
    if (selection == nullptr || windowNumbers == nullptr || layers == nullptr)
        return kArrayOutOfMemory;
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
        r->Destroy();
    }
}

void V_DesignDocument::Destroy()
{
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

void V_DesignDocument::SetOwner(V_DocFrame* owner) { V_SceneDocument::SetOwner(owner); }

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

// ---- Stubs filled in next ---------------------------------------------------------------------

int32_t V_DesignDocument::ObjectChanged(V_Object* object, int32_t code)
{
    return V_SceneDocument::ObjectChanged(object, code);
}

void V_DesignDocument::Notify(void* sender, int32_t type, int32_t code, int32_t extra)
{
    if (type == kNotifyDocument && code == kCodeReset)
        ResetLayers(true);
    V_SceneDocument::Notify(sender, type, code, extra);
}

void V_DesignDocument::ResetLayers(bool withDefault)
{
    layers = static_cast<V_ListRows*>(CreateChild(this, kChildLayers));
    if (layers == nullptr || !withDefault)
        return;
    const char* name = preferences != nullptr ? preferences->Defaults()->texts[0] : "Unnamed";
    V_Layer* layer = NewLayer(name);
    if (layer == nullptr)
        return;
    layer->SetOwner(this);
    if (layers->AppendItem(layer) != 0)
        layer->Destroy();
}

int32_t V_DesignDocument::ScaleChanged(double ratio) { return V_SceneDocument::ScaleChanged(ratio); }

int32_t V_DesignDocument::Export(intptr_t request, intptr_t format)
{
    return activeView != nullptr && activeView != this ? activeView->Export(request, format) : -1;
}

int32_t V_DesignDocument::ReadDocumentChunk(V_Stream& stream, uint32_t tag)
{
    return V_SceneDocument::ReadDocumentChunk(stream, tag);
}

int32_t V_DesignDocument::WriteLeadingChunks(V_Stream& stream) { return WriteCredits(stream); }
int32_t V_DesignDocument::WriteModelChunks(V_Stream& stream) { return WriteLayersAndTraces(stream); }
int32_t V_DesignDocument::WriteCredits(V_Stream&) { return 0; }
int32_t V_DesignDocument::WriteLayersAndTraces(V_Stream& stream)
{
    if (layers == nullptr)
        return 0;
    int32_t r = stream.BeginChunk(kTagLayers);
    if (r != 0)
        return r;
    r = WriteLayerTable(stream, *layers);
    const int32_t closed = stream.EndChunk();
    return r != 0 ? r : closed;
}

void V_DesignDocument::GetWorldExtent(Fixed minimum[3], Fixed maximum[3]) const
{
    for (int32_t i = 0; i < 3; ++i) {
        minimum[i] = extentMin[i];
        maximum[i] = extentMax[i];
    }
}

int32_t V_DesignDocument::UpdateWorldExtent(V_Object3D*) { return 0; }
void V_DesignDocument::RedrawObjectInViews(void*, V_Object3D*) {}
void V_DesignDocument::RedrawSelectionInViews(V_Object3D*, int32_t) {}
V_TraceRecord* V_DesignDocument::NewTraceRecord() { return nullptr; }
void V_DesignDocument::RefreshTrace(V_TraceRecord*) {}
void V_DesignDocument::AttachTrace(V_TraceRecord*) {}
int32_t V_DesignDocument::ReadCredits(V_Stream&) { return 0; }
int32_t V_DesignDocument::ReadTrace(V_Stream&) { return 0; }

// ---- The maker -------------------------------------------------------------------------------

void InstallDesignDocumentHooks()
{
    gMakeDesignDocumentHook = []() -> V_SceneDocument* { return NewObject<V_DesignDocument>(); };
}
