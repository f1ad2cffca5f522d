// Application start-up of the document layer and opening documents by type.
#include "document/app_documents.h"

#include <cstdio>
#include <string>

#include "document/controller.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "document/scene_document.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"
#include "plat/msgbox.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "views/observer.h"

int32_t (*gGalleryLibraryIndexHook)(V_FileStream* file) = nullptr;

namespace {

// The form type of a chunk file: the third big-endian word of 'FORM' or 'CAT ', or 0.
uint32_t ReadFormType(V_FileStream& file)
{
    (void)file.SetMode(kStreamReading);
    if (file.Open() != 0)
        return 0;
    uint8_t header[12] = {};
    const int32_t r = file.ReadWriteAt(header, 12, 0);
    file.CloseFile();
    if (r != 0)
        return 0;
    return (uint32_t{header[8]} << 24) | (uint32_t{header[9]} << 16) | (uint32_t{header[10]} << 8) | header[11];
}

// Closes the current design document after its save prompt (Yes saves; a failed save keeps
// it). True when no design document is open afterwards.
bool CloseCurrentDocument()
{
    V_DocFrame* main = GetMainDocFrame();
    if (main == nullptr || main == gApplicationFrame)
        return true;
    switch (main->AskSaveChanges()) {
    case kSaveYes:
        if (main->Save(main->IsUntitled() != 0 ? kSaveCommandSaveAs : kSaveCommandSave) != 0)
            return false;
        break;
    case kSaveNo:
        break;
    default:
        return false;
    }
    main->ReleaseFrameWindow();
    main->Destroy();
    main->Free();
    return GetMainDocFrame() == gApplicationFrame;
}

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

// The sky backdrop of a new world and, for a document without a file, the new garden's
// environment and ground.
void DressNewWorld(V_DesignDocWindow* frame)
{
    V_SceneDocument* model = frame->Model();
    if (model == nullptr || model->GetScene() == nullptr || model->GetRoot() == nullptr)
        return;
    V_Object3D* root = model->GetRoot();
    V_BoxRecord record;
    record.root = root;
    record.scene = model->GetScene();
    if (V_Object3D* sky = CreateDefaultPrimitive(record)) {
        PlantListSetSkyObject(sky);
        sky->parent = root;
        sky->PropagateColors();
        // The root's piece carries the mark, so destroying the scene destroys the sky.
        if (root->PieceCount() > 0)
            root->PieceAt(0)->documentFlag = 1;
    }
    if (frame->IsUntitled() != 0) {
        PlantListApplyEnvironment(0, 0, 5);
        PlantListSetSkyApplied(0);
        (void)CreateGroundPlane(record);
    } else {
        PlantListSetSkyApplied(1);
        if (V_Object3D* sky = PlantListGetSkyObject())
            sky->PropagateColors();
        PlantListApplySky();
    }
}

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

}  // namespace

void InitAppSubsystems()
{
    gUntitledCounter = -1;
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
    auto* app = NewObject<V_DocWindow>();
    if (app == nullptr)
        return;
    if (app->Init(kStartUntitled, nullptr, kFrameWithoutWindow) == 0) {
        app->Free();
        return;
    }
    RegisterApplicationFrame(app);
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

int32_t OpenDocumentFile(V_FileStream* file, int32_t startCode)
{
    if (file == nullptr) {
        if (!CloseCurrentDocument())
            return -1;
        V_DesignDocWindow* frame = NewDesignFrame(startCode, nullptr);
        // An Open that was cancelled or failed (shown by the frame) still leaves a document:
        // an untitled one takes its place.
        if (frame == nullptr && startCode == kStartOpenCommand)
            frame = NewDesignFrame(kStartFileNew, nullptr);
        if (frame == nullptr)
            return -1;
        DressNewWorld(frame);
        FinishFrame(frame);
        return 0;
    }
    const uint32_t form = ReadFormType(*file);
    if (form == kFormLibrary) {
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
    if (!CloseCurrentDocument()) {
        file->Destroy();
        return -1;
    }
    V_DesignDocWindow* frame = nullptr;
    if (form == kFormDesign) {
        // The frame takes the file over. A read that failed was shown by the frame once;
        // an untitled document takes its place.
        frame = NewDesignFrame(startCode, file);
        if (frame == nullptr)
            frame = NewDesignFrame(kStartFileNew, nullptr);
    } else {
        frame = NewDesignFrame(kStartFileNew, nullptr);
        std::string path;
        if (file->GetFullPath(path) != 0)
            path = file->GetFileName();
        // File names are the host's (UTF-8); alerts show them in the program's code page.
        char message[kPathCapacity + 32];
        std::snprintf(message, sizeof message, "Cannot load \"%s.\"", plat::CodePageFromUtf8(path).c_str());
        DocumentAlert(message);
        file->Destroy();
    }
    if (frame == nullptr)
        return -1;
    FinishFrame(frame);
    return 0;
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
    FreeRenderScratch();
    FreeRasterBuffers();
    DestroyScratchOffscreen();
    ExitRasterScratch();
    DestroyTextureLibrary();
}
