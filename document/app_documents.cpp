// Application start-up of the document layer and opening documents by type.
#include "document/app_documents.h"

#include <cstdio>
#include <string>

#include "document/controller.h"
#include "document/edit_actions.h"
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
#include "views/observer.h"

void (*gDocumentAlertHook)(const char* message) = nullptr;

void DocumentAlert(const char* message)
{
    if (gDocumentAlertHook != nullptr)
        gDocumentAlertHook(message);
    else
        plat::MessageBox(gFrontFrameWindow, message, "Yardowri", plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

namespace {

// The form type of a chunk file: the third big-endian word of 'FORM' or 'CAT ', or 0.
uint32_t ReadFormType(V_FileStream& file)
{
    if (file.Open() != 0)
        return 0;
    uint8_t header[12] = {};
    const int32_t r = file.ReadWriteAt(header, 12, 0);
    file.CloseFile();
    if (r != 0)
        return 0;
    return (uint32_t{header[8]} << 24) | (uint32_t{header[9]} << 16) | (uint32_t{header[10]} << 8) | header[11];
}

// The design document now open, if any (one at a time).
V_DocFrame* CurrentDesignDocument()
{
    if (gDocumentList == nullptr || gDocumentList->Count() == 0)
        return nullptr;
    return gDocumentList->Item(0);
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
    gOpenDocumentFileHook = [](V_FileStream* file, int32_t startCode) { (void)OpenDocumentFile(file, startCode); };
    auto* app = NewObject<V_DocFrame>();
    if (app == nullptr)
        return;
    if (app->Init(kStartUntitled, nullptr, kFrameWithoutWindow) == 0) {
        app->Free();
        return;
    }
    RegisterApplicationFrame(app);
}

int32_t OpenDocumentFile(V_FileStream* file, int32_t startCode)
{
    std::string name;
    uint32_t form = 0;
    if (file != nullptr) {
        name = file->GetFileName();
        form = ReadFormType(*file);
    }
    // Replace the current document after its save prompt; Cancel keeps everything.
    if (V_DocFrame* current = CurrentDesignDocument()) {
        if (current->ConfirmClose() == 0) {
            if (file != nullptr)
                file->Destroy();
            return -1;
        }
        current->ReleaseFrameWindow();
        current->Destroy();
        current->Free();
    }
    auto* frame = NewObject<V_DocFrame>();
    if (frame == nullptr || frame->Init(startCode, file, kFrameWithWindow) == 0) {
        if (frame != nullptr)
            frame->Free();
        if (file != nullptr)
            file->Destroy();
        return -1;
    }
    if (file != nullptr) {
        // File names are the host's (UTF-8); titles and alerts show them in the program's
        // code page, while the file object keeps the true name for opening and saving.
        if (form == kFormDesign) {
            frame->SetTitle(plat::CodePageFromUtf8(file->GetName()).c_str());
        } else {
            char message[512];
            std::snprintf(message, sizeof message, "Cannot load \"%s.\"", plat::CodePageFromUtf8(name).c_str());
            DocumentAlert(message);
        }
        file->Destroy();
    }
    // Until a document opens its views, nothing restores a parked frame: show it in place.
    frame->RestoreParkedPosition();
    return 0;
}

void ShutdownAppSubsystems()
{
    gOpenDocumentFileHook = nullptr;
    UninstallControllerHooks();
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
