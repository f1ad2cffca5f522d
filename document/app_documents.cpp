// Application start-up of the document layer and opening documents by type.
#include "document/app_documents.h"

#include <cstdio>
#include <string>

#include "document/controller.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/scene_document.h"
#include "document/surface_actions.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/progress.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/codepage.h"
#include "plat/msgbox.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "views/observer.h"

int32_t (*gGalleryLibraryIndexHook)(V_FileStream* file) = nullptr;
V_Stream* gClipboardStream = nullptr;

namespace {

// The current design document's save prompt before it is replaced: true when it may go (Yes
// saved it, or No); Cancel or a save that failed keeps it.
bool MayReplace(V_DocFrame* main)
{
    switch (main->AskSaveChanges()) {
    case kSaveYes:
        return main->Save(main->IsUntitled() != 0 ? kSaveCommandSaveAs : kSaveCommandSave) == 0;
    case kSaveNo:
        return true;
    default:
        return false;
    }
}

void CloseFrame(V_DocFrame* frame)
{
    frame->ReleaseFrameWindow();
    frame->Destroy();
    frame->Free();
}

// Closes the current design document after its save prompt (Yes saves; a failed save keeps
// it). True when no design document is open afterwards.
bool CloseCurrentDocument()
{
    V_DocFrame* main = GetMainDocFrame();
    if (main == nullptr || main == gApplicationFrame)
        return true;
    if (!MayReplace(main))
        return false;
    CloseFrame(main);
    return GetMainDocFrame() == gApplicationFrame;
}

// The design on the screen while a garden is read to take its place. It stays whole, with
// its windows under the progress window, its edits and its last edit's undo, and goes only
// once the new garden has been read; a read that fails or is cancelled gives it back as it
// was. Set aside, it lends the frame window to the application frame (the new frame takes
// it from there) and keeps what reading the other garden changes program-wide: the plant
// list's ground, sky and season, the one undoable edit and the frame's place.
class KeptDesign {
public:
    explicit KeptDesign(V_DesignDocWindow* design) : frame(design)
    {
        if (frame == nullptr)
            return;
        undo = SetUndoAside();
        ground = PlantListGetGroundObject();
        sky = PlantListGetSkyObject();
        skyApplied = PlantListSkyAppliedFlag();
        frame->GetClientScreenRect(place);
        frame->ReleaseFrameWindow();
    }
    KeptDesign(const KeptDesign&) = delete;
    KeptDesign& operator=(const KeptDesign&) = delete;
    [[nodiscard]] bool Holds() const { return frame != nullptr; }
    // The new garden was read: the kept one goes.
    void Close()
    {
        if (frame == nullptr)
            return;
        // The group notes the kept document: it goes before the document does.
        if (undo != nullptr)
            undo->Destroy();
        CloseFrame(frame);
        frame = nullptr;
    }
    // The new garden was not read (its frame is gone): the kept one is shown again.
    void Restore()
    {
        if (frame == nullptr)
            return;
        if (gApplicationFrame != nullptr && gApplicationFrame != frame && gApplicationFrame->FrameWindow() != nullptr)
            gApplicationFrame->HandOverWindow(frame);
        // The failed read may have placed the frame where its file's layout wanted it.
        plat::Rect now{};
        frame->GetClientScreenRect(now);
        if (now != place)
            frame->SetClientScreenRect(place.left, place.top, place.right, place.bottom);
        PutUndoBack(undo);
        PlantListSetGroundObject(ground);
        PlantListSetSkyObject(sky);
        PlantListSetSkyApplied(skyApplied);
        const V_Preferences* preferences = frame->Model() != nullptr ? frame->Model()->GetPreferences() : nullptr;
        if (gSetGardenEnvironmentHook != nullptr && preferences != nullptr && preferences->Environment() != nullptr)
            gSetGardenEnvironmentHook(preferences->Environment()->season, preferences->Environment()->weather);
        if (gEmbedded == 0)
            frame->Layout();
        PostAppNotification(kNotifyRebuildMenuBar);
        frame = nullptr;
    }

private:
    V_DesignDocWindow* frame = nullptr;
    V_UndoGroup* undo = nullptr;
    V_Object3D* ground = nullptr;
    V_Object3D* sky = nullptr;
    int32_t skyApplied = 0;
    plat::Rect place{};
};

// A new design frame opened with the code (taking the file object over, whatever the
// answer), or null when its set-up failed; the failed frame is freed.
V_DesignDocWindow* NewDesignFrame(int32_t code, V_FileStream* file)
{
    auto* frame = NewObject<V_DesignDocWindow>();
    if (frame == nullptr) {
        if (file != nullptr)
            file->Destroy();
        return nullptr;
    }
    if (frame->Init(code, file, kFrameWithWindow) == 0) {
        frame->Free();
        return nullptr;
    }
    return frame;
}

bool InDocumentList(V_DocFrame* frame)
{
    return gDocumentList != nullptr && frame != nullptr && gDocumentList->FindItem(frame) >= 0;
}

// Hangs the sky backdrop under the new frame's world: not part of the world (never saved),
// destroyed with the scene. The ground goes into the garden's first layer; the record is
// left for it.
V_Object3D* HangSky(V_DesignDocWindow* frame, V_BoxRecord& record)
{
    V_SceneDocument* model = frame->Model();
    if (model == nullptr || model->GetScene() == nullptr || model->GetRoot() == nullptr)
        return nullptr;
    V_Object3D* root = model->GetRoot();
    record.root = root;
    record.scene = model->GetScene();
    record.layer = LayerAt(DocumentLayers(model), 0);
    V_Object3D* sky = CreateDefaultPrimitive(record);
    if (sky != nullptr) {
        PlantListSetSkyObject(sky);
        sky->parent = root;
        sky->PropagateColors();
        // The root's piece carries the mark, so destroying the scene destroys the sky.
        if (root->PieceCount() > 0)
            root->PieceAt(0)->documentFlag = 1;
    }
    return sky;
}

}  // namespace

// A garden read from a file keeps the world the file made and shows the sky of its stored
// weather. The plant list marks the sky applied once it found the weather's texture; without
// one (or without the catalogue) the walk view keeps its plain background.
void ShowStoredSky(V_DesignDocWindow* frame)
{
    V_BoxRecord record;
    if (HangSky(frame, record) == nullptr)
        return;
    PlantListSetSkyApplied(0);
    PlantListApplySky();
}

void DressNewWorld(V_DesignDocWindow* frame)
{
    if (frame->IsUntitled() == 0) {
        ShowStoredSky(frame);
        return;
    }
    V_BoxRecord record;
    if (HangSky(frame, record) == nullptr && record.root == nullptr)
        return;
    PlantListApplyEnvironment(record.scene, 0, 0, 5);
    PlantListSetSkyApplied(0);
    const V_GardenObject* ground = CreateGroundPlane(record);
    if (V_SceneDocument* model = frame->Model(); model != nullptr)
        model->StandBeforeGroundMiddle(ground);
}

namespace {

// The last steps of every opening: the frame opens its libraries and lays itself out.
void FinishFrame(V_DesignDocWindow* frame)
{
    if (InDocumentList(frame))
        frame->OpenLibrary(0, 0);
    if (gEmbedded == 0) {
        frame->Layout();
        // Until a document opens its views, nothing restores a parked frame: show it in place.
        frame->RestoreParkedPosition();
    }
}

int32_t OpenUntitledDocument(int32_t code)
{
    V_DesignDocWindow* frame = NewDesignFrame(code, nullptr);
    // An Open that was cancelled or failed (shown by the frame) still leaves a document:
    // an untitled one takes its place.
    if (frame == nullptr && code == kStartOpenCommand)
        frame = NewDesignFrame(kStartFileNew, nullptr);
    if (frame == nullptr)
        return -1;
    DressNewWorld(frame);
    FinishFrame(frame);
    return 0;
}

}  // namespace

int32_t OpenChosenDocument(int32_t (*choose)(V_FileStream* file))
{
    V_FileStream* file = NewOpenFileObject();
    if (file == nullptr)
        return 1;
    if (choose(file) != 0) {
        file->Destroy();
        return 1;
    }
    // The chosen name is the file's now: the new frame reads it without a second dialog.
    (void)file->SetDialog(kStartNamedFile, "Open");
    return OpenDocumentFile(file, kStartNamedFile) == 0 ? 0 : 1;
}

void InitAppSubsystems()
{
    // The plant catalogue first: what starts after it may ask for plants.
    if (gCatalogueHooks.open != nullptr)
        gCatalogueHooks.open();
    gUntitledCounter = -1;
    // The strips before the texture library: texture thumbnails go into the texture strip.
    if (gCatalogueHooks.createIconStrips != nullptr)
        gCatalogueHooks.createIconStrips();
    if (gEmbedded == 0)
        ShowSplash();
    // The texture library builds the shading tables from the screen's format, so it comes
    // after the pane offscreen and the screen list (instance start-up made both). Without
    // memory for it the program runs on without textures.
    (void)CreateTextureLibrary();
    // The rasteriser's program-wide scratch: the 1 x 1 offscreen, its point list, and the
    // textured rasteriser's arrays and square-root table.
    CreateScratchOffscreen();
    InitRasterScratch();
    InitRasterBuffers();
    // The walk view's texture-pair scratch lists, shared by every observer's frames.
    InitRenderScratch();
    InstallControllerHooks();
    RegisterEditActions();
    RegisterSurfaceActions();
    InstallSceneDocumentHooks();
    gOpenDocumentFileHook = [](V_FileStream* file, int32_t startCode) { (void)OpenDocumentFile(file, startCode); };
    // Made before the application frame so that a program whose frame could not be made
    // still has a clipboard for the editors to test. Without memory Copy and Paste do
    // nothing (every user checks for null).
    if (gClipboardStream == nullptr)
        gClipboardStream = NewObject<V_Stream>(kStreamWriting);
    if (auto* app = NewObject<V_DocWindow>(); app != nullptr) {
        if (app->Init(kStartUntitled, nullptr, kFrameWithoutWindow) == 0)
            app->Free();
        else
            RegisterApplicationFrame(app);
    }
    // The galleries and texture sets, then the texture strip cut down to what their
    // thumbnails use (the start-up's reading is done; later additions grow it again).
    if (gCatalogueHooks.loadGalleries != nullptr)
        gCatalogueHooks.loadGalleries();
    if (gCatalogueHooks.shrinkTextureStrip != nullptr)
        gCatalogueHooks.shrinkTextureStrip();
}

V_DocFrame* FindOpenDocument(V_DocFrame* skip, V_FileStream* file)
{
    if (gDocumentList == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gDocumentList->Count(); ++i) {
        V_DocFrame* f = gDocumentList->Item(i);
        const auto* window = dynamic_cast<V_DocWindow*>(f);
        if (f != skip && window != nullptr && window->IsSameFile(file) != 0)
            return f;
    }
    return nullptr;
}

int32_t gDocumentOpenings = 0;

namespace {

int32_t OpenDocumentFileNow(V_FileStream* file, int32_t startCode)
{
    if (file == nullptr) {
        // Open with a design on the screen: that frame asks for the file before anything
        // closes.
        V_DocFrame* main = GetMainDocFrame();
        if (startCode == kStartOpenCommand && main != nullptr && main != gApplicationFrame)
            if (auto* design = dynamic_cast<V_DesignDocWindow*>(main))
                return design->OpenCommand(kStartOpenCommand) == 0 ? 0 : -1;
        if (!CloseCurrentDocument())
            return -1;
        return OpenUntitledDocument(startCode);
    }
    uint32_t form = 0;
    const std::string problem = CheckDocumentFile(*file, &form);
    if (problem.empty() && form == kFormLibrary) {
        // Only the libraries of the gallery list open; others are left alone.
        const int32_t n = gGalleryLibraryIndexHook != nullptr ? gGalleryLibraryIndexHook(file) : -1;
        file->Destroy();
        if (n < 0)
            return -1;
        V_DocFrame* main = GetMainDocFrame();
        if (main != nullptr && main != gApplicationFrame) {
            if (auto* design = dynamic_cast<V_DesignDocWindow*>(main))
                design->OpenLibrary(n, 0);
            return 0;
        }
        V_DesignDocWindow* frame = NewDesignFrame(kStartFileNew, nullptr);
        if (frame == nullptr)
            return -1;
        if (InDocumentList(frame))
            frame->OpenLibrary(n, 0);
        if (gEmbedded == 0) {
            frame->Layout();
            frame->RestoreParkedPosition();
        }
        return 0;
    }
    if (!problem.empty()) {
        // A file that cannot hold a design is refused before anything closes.
        std::string path;
        if (file->GetFullPath(path) != 0)
            path = file->GetFileName();
        // File names are the host's (UTF-8); alerts show them in the program's code page.
        DocumentAlert(LoadFailureText("Cannot load \"%s.\"", plat::CodePageFromUtf8(path), problem).c_str());
        file->Destroy();
        V_DocFrame* main = GetMainDocFrame();
        if (main != nullptr && main != gApplicationFrame)
            return -1;
        // Without a design the program still shows one: the untitled document of a plain start.
        return OpenUntitledDocument(kStartUntitled);
    }
    // The design on the screen is asked to save first, and kept until the file is read.
    V_DocFrame* main = GetMainDocFrame();
    auto* design = main != gApplicationFrame ? dynamic_cast<V_DesignDocWindow*>(main) : nullptr;
    if (design != nullptr ? !MayReplace(design) : !CloseCurrentDocument()) {
        file->Destroy();
        return -1;
    }
    // What the question whether to save covered is painted before the read, during which
    // only the progress window paints.
    PaintWaitingWindows();
    KeptDesign kept(design);
    // The frame takes the file over. A read that failed was shown by the frame once; the
    // design that was on the screen comes back, or, with none, the untitled document of a
    // plain start takes its place.
    V_DesignDocWindow* frame = NewDesignFrame(startCode, file);
    if (frame == nullptr) {
        if (kept.Holds()) {
            kept.Restore();
            return -1;
        }
        return OpenUntitledDocument(kStartUntitled);
    }
    kept.Close();
    // The frame read the file, even when it stays untitled (a read-only file).
    ShowStoredSky(frame);
    FinishFrame(frame);
    return 0;
}

}  // namespace

int32_t OpenDocumentFile(V_FileStream* file, int32_t startCode)
{
    ++gDocumentOpenings;
    ++gProgressPaintsOnlyItself;
    const int32_t outcome = OpenDocumentFileNow(file, startCode);
    --gProgressPaintsOnlyItself;
    --gDocumentOpenings;
    return outcome;
}

void ShutdownAppSubsystems()
{
    gOpenDocumentFileHook = nullptr;
    UninstallControllerHooks();
    UninstallSceneDocumentHooks();
    ExitUndo();
    if (gApplicationFrame != nullptr) {
        V_DocFrame* app = gApplicationFrame;
        gApplicationFrame = nullptr;
        app->Destroy();
        app->Free();
    }
    if (gClipboardStream != nullptr) {
        V_Stream* clip = gClipboardStream;
        gClipboardStream = nullptr;
        clip->Destroy();
    }
    FreeRenderScratch();
    FreeRasterBuffers();
    DestroyScratchOffscreen();
    ExitRasterScratch();
    DestroyTextureLibrary();
    // The galleries' textures after the library that owned their images; the strips after
    // both, since the image holders kept their thumbnails there.
    if (gCatalogueHooks.freeGalleries != nullptr)
        gCatalogueHooks.freeGalleries();
    if (gCatalogueHooks.destroyIconStrips != nullptr)
        gCatalogueHooks.destroyIconStrips();
    // The catalogue last: everything before may still have asked for plants.
    if (gCatalogueHooks.close != nullptr)
        gCatalogueHooks.close();
}
