// File > Export: options, Save dialog, progress window and the document's export.
#include "files/export_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "document/doc_window.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "files/avi_writer.h"
#include "files/export_options.h"
#include "files/movie_stubs.h"
#include "framework/alert.h"
#include "framework/fourcc.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/file_layer.h"
#include "plat/path.h"
#include "views/scene_observer.h"

namespace {

bool IsPicture(int32_t format) { return format == kExportPict || format == kExportJpeg || format == kExportBmp; }

bool IsMovie(int32_t format)
{
    return format == kExportPics || format == kExportQuickTime || format == kExportFlc || format == kExportAvi;
}

void ShowSaveError(V_FileStream& file)
{
    char message[kNameCapacity + 64];
    std::snprintf(message, sizeof message, "Error in saving file \"%s.\"", file.GetFileName().c_str());
    (void)Alert(message);
}

// AVI files are written by the movie layer straight to a path, so the movie goes to a
// fresh name beside the target and is copied over the target afterwards. The name must
// not be in use: the movie layer empties whatever file it is given.
std::string FreeTemporaryName(const V_FileStream& file, std::string& hostPath)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string name = "~" + file.GetName() + "-export" + std::to_string(n);
        const std::string host = plat::ResolvePath(std::string(file.Folder()) + name + "." + file.Extension());
        // A question, not a use of the file: asked of the file system directly.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(host, error);
        if (status.type() != std::filesystem::file_type::not_found)
            continue;
        hostPath = host;
        return name;
    }
    return {};
}

// Puts the finished movie over the target through a safe replacement. 0 or -1 (the
// target then as it was).
int32_t ReplaceWithFile(const std::string& targetHostPath, const std::string& sourceHostPath)
{
    std::FILE* source = plat::FileOpen(sourceHostPath, "rb");
    if (source == nullptr)
        return -1;
    plat::FileReplacement replacement;
    int32_t result = replacement.Begin(targetHostPath);
    char buffer[1 << 16];
    while (result == 0) {
        const size_t n = plat::FileRead(buffer, 1, sizeof buffer, source);
        if (n > 0 && plat::FileWrite(buffer, 1, n, replacement.File()) != n)
            result = -1;
        if (n < sizeof buffer) {
            if (std::ferror(source) != 0)
                result = -1;
            break;
        }
    }
    std::fclose(source);
    if (result == 0)
        result = replacement.Commit();
    else
        replacement.Abandon();
    return result;
}

int32_t ExportAvi(V_SceneDocument* model, V_AviFile& file)
{
    // The object names the target until the dialog is done; it names the temporary
    // file while the movie is written, and the target again afterwards.
    V_PathRecord target;
    if (file.GetPathRecord(target) != 0) {
        ShowSaveError(file);
        return 1;
    }
    const std::string targetHost = plat::ResolvePath(target.text);
    std::string tempHost;
    const std::string tempName = FreeTemporaryName(file, tempHost);
    if (tempName.empty()) {
        ShowSaveError(file);
        return 1;
    }
    file.SetName(tempName);
    int32_t result = file.Open(1);
    if (result == 0) {
        result = model->Export(reinterpret_cast<intptr_t>(&file), kExportAvi);
        const int32_t closed = file.Close();
        if (result == 0)
            result = closed;
    } else {
        result = 1;  // the file layer showed its message
    }
    (void)file.SetPathRecord(target);
    if (result == 0 && ReplaceWithFile(targetHost, tempHost) != 0) {
        ShowSaveError(file);
        result = -1;
    }
    (void)plat::FileRemove(tempHost);
    return result;
}

int32_t ExportThroughStream(V_SceneDocument* model, V_FileStream& file, int32_t format)
{
    int32_t opened = 0;
    if (format == kExportPics)
        opened = file.OpenPicsFile(1) == 1 ? 0 : 1;
    else if (format == kExportQuickTime)
        opened = static_cast<V_QuickTimeFile&>(file).OpenQuickTimeFile() == 0 ? 0 : 1;
    else
        opened = file.Open();
    if (opened != 0) {
        ShowSaveError(file);
        return 1;
    }
    const int32_t result = model->Export(reinterpret_cast<intptr_t>(&file), format);
    if (format == kExportPics) {
        (void)file.ClosePicsFile();
        return result;
    }
    if (format == kExportQuickTime) {
        (void)static_cast<V_QuickTimeFile&>(file).CloseQuickTimeFile();
        return result;
    }
    if (result != 0) {
        file.DiscardFile();
        return result;
    }
    if (file.CloseFile() != 0) {
        ShowSaveError(file);
        return -1;
    }
    return 0;
}

}  // namespace

bool GetExportFileKind(int32_t format, int32_t width, int32_t height, ExportFileKind& out)
{
    switch (format) {
    case kExportPict:
        out = {FourCC("PIC\0"), FourCC("ttxt"), "", "Save PICT As"};
        return true;
    case kExportPics:
        out = {FourCC("PIC\0"), FourCC("PACo"), "", "Save PICS As"};
        return true;
    case kExportQuickTime:
        out = {FourCC("MOV\0"), FourCC("TVOD"), "QuickTime (*.MOV)|*.MOV|", "Save QuickTime As"};
        return true;
    case kExportJpeg:
        out = {FourCC("JPG\0"), FourCC("JVWR"), "JPEG (*.JPG)|*.JPG|", "Save JPEG as:"};
        return true;
    case kExportBmp:
        out = {FourCC("BMP\0"), FourCC("    "), "Bitmap (*.BMP)|*.BMP|", "Save BMP As"};
        return true;
    case kExportFlc:
        if (width == 320 && height == 200)
            out = {FourCC("FLI\0"), FourCC("    "), "Animator (*.FLI)|*.FLI|", "Save Animator Pro As"};
        else
            out = {FourCC("FLC\0"), FourCC("    "), "Animator Pro (*.FLC)|*.FLC|", "Save Animator Pro As"};
        return true;
    case kExportAvi:
        out = {FourCC("AVI\0"), FourCC("AVI "), "Video for Windows (*.AVI)|*.AVI|", "Save AVI As"};
        return true;
    default:
        return false;
    }
}

int32_t ExportCommand(V_DocFrame* frame, int32_t phase, int32_t format)
{
    auto* docWindow = dynamic_cast<V_DocWindow*>(frame);
    V_SceneDocument* model = docWindow != nullptr ? docWindow->Model() : nullptr;
    if (model == nullptr || phase != 1)
        return 0;
    V_Preferences* preferences = model->GetPreferences();
    V_PrefTransfer* options = preferences != nullptr ? preferences->Transfer() : nullptr;
    if (options == nullptr)
        return 0;

    if (IsMovie(format)) {
        const V_SceneObserver* observer = model->GetObserver();
        const int32_t count = observer != nullptr ? observer->ViewpointCount() : 0;
        options->firstFrame = 0;
        options->lastFrame = static_cast<int16_t>(count > 0 ? (count - 1 > INT16_MAX ? INT16_MAX : count - 1) : -1);
    }
    const int32_t confirmed = RunExportOptionsDialog(model, format, kExportOptionsExport);
    options->lastFormat = static_cast<int16_t>(format);
    if (confirmed == 0)
        return 0;

    int32_t width = options->customRect.right;
    int32_t height = options->customRect.bottom;
    if (format == kExportFlc && options->sizePreset != 0) {
        // Presets that need a window and find none keep the custom rectangle's size.
        const V_Controller* front = model->GetActiveView();
        const V_Window* window = front != nullptr ? model->FindViewWindow(front->GetKind())
                                                  : nullptr;
        GetExportSizePreset(options->sizePreset, width, height, window != nullptr ? window->GetHwnd() : nullptr);
    }
    ExportFileKind kind;
    if (!GetExportFileKind(format, width, height, kind))
        return confirmed;

    V_FileStream* file = nullptr;
    if (format == kExportAvi) {
        auto* avi = NewObject<V_AviFile>();
        if (avi != nullptr)
            (void)avi->Init(2, kind.fileType, kind.creator, kind.filter, kind.title);
        file = avi;
    } else if (format == kExportQuickTime) {
        file = NewObject<V_QuickTimeFile>();
    } else {
        file = NewObject<V_FileStream>();
    }
    if (file == nullptr)
        return confirmed;
    if (format != kExportAvi)
        (void)file->Init(2, kind.fileType, kind.creator, kind.filter, kind.title);
    (void)WriteExportFile(frame, file, format);
    file->Destroy();
    return confirmed;
}

int32_t WriteExportFile(V_DocFrame* frame, V_FileStream* file, int32_t format)
{
    auto* docWindow = dynamic_cast<V_DocWindow*>(frame);
    V_SceneDocument* model = docWindow != nullptr ? docWindow->Model() : nullptr;
    if (model == nullptr || file == nullptr)
        return 1;
    file->SetName(frame->IsUntitled() == 0 && frame->Title()[0] != '\0' ? frame->Title() : "Untitled");
    if (file->ChooseFile() != 0)
        return 1;

    // A caller that shows its own progress window keeps it.
    const bool ownWindow = OpenProgressWindow() == 0;
    if (ownWindow) {
        SetProgressTitle("Yardora Plantwright");
        char line[kNameCapacity + 16];
        std::snprintf(line, sizeof line, "Writing: %s", file->GetFileName().c_str());
        SetProgressText(line);
        if (IsPicture(format)) {
            SetProgressRange(-1);
        } else {
            SetProgressSubText("Frames Remaining:");
            SetProgressRange(100);
            SetProgressPosition(0);
        }
        ShowProgressWindow();
    }
    int32_t result = 0;
    if (format == kExportAvi) {
        auto* avi = dynamic_cast<V_AviFile*>(file);
        result = avi != nullptr ? ExportAvi(model, *avi) : 1;
    } else {
        result = ExportThroughStream(model, *file, format);
    }
    if (ownWindow)
        CloseProgressWindow();
    return result;
}
