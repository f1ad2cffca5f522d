// File > Export: options, Save dialog, progress window and the document's export.
#include "files/export_command.h"

#include <cstdio>
#include <string>

#include "document/doc_window.h"
#include "document/load_failure.h"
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
#include "views/scene_observer.h"

namespace {

bool IsPicture(int32_t format) { return format == kExportPict || format == kExportJpeg || format == kExportBmp; }

// ExportCommand sets a frame range from the recorded viewpoints for these formats before the
// options dialog opens.
bool IsMovie(int32_t format)
{
    return format == kExportPics || format == kExportQuickTime || format == kExportFlc || format == kExportAvi;
}

// "Error in saving file", and on a line of its own the system's reason when it gave one.
void ShowSaveError(V_FileStream& file)
{
    (void)Alert(LoadFailureText("Error in saving file \"%s.\"", file.GetFileName(), SaveFailureReason(file)).c_str());
}

// The movie layer writes the new version beside the target and puts it in the target's
// place when the file is finished whole; a cancelled or failed export drops it.
int32_t ExportAvi(V_SceneDocument* model, V_AviFile& file)
{
    if (file.Open(1) != 0)
        return 1;  // the file layer showed its message
    // The model receives the file object's address as an integer, so the object must stay open and
    // alive until Export answers.
    int32_t result = model->Export(reinterpret_cast<intptr_t>(&file), kExportAvi);
    // The file is discarded, not closed, because Close is the step that puts the new version in
    // the target's place.
    if (result != 0) {
        (void)file.Discard();
        return result;
    }
    // A failed write was reported by the writer (the export then answered non-zero); a
    // failed finish (the sync or the rename) is reported here.
    result = file.Close();
    if (result != 0)
        ShowSaveError(file);
    return result;
}

// Opens, exports and finishes for every format but AVI. The kinds of file differ in how they open
// and close, so each opening answer is first turned into 0 for opened and non-zero for failed.
int32_t ExportThroughStream(V_SceneDocument* model, V_FileStream& file, int32_t format)
{
    int32_t opened = 0;
    // OpenPicsFile answers 1 for success, the reverse of the other two calls, hence the comparison
    // with 1.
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
    // PICS and QuickTime files are closed whether the export worked or not, and the caller gets
    // the export's own result; the answer of the close is not passed on.
    if (format == kExportPics) {
        (void)file.ClosePicsFile();
        return result;
    }
    if (format == kExportQuickTime) {
        (void)static_cast<V_QuickTimeFile&>(file).CloseQuickTimeFile();
        return result;
    }
    // A failed or cancelled export must leave before CloseFile, which would finish the file as if
    // it were whole.
    if (result != 0) {
        file.DiscardFile();
        return result;
    }
    // The export can succeed and the finish still fail, so the close is checked too; it answers -1
    // after showing the message.
    if (file.CloseFile() != 0) {
        ShowSaveError(file);
        return -1;
    }
    return 0;
}

}  // namespace

// On false `out` is left as it was, so callers must test the answer before using it.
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
        // Both sides must match: 320 x 200 gives FLI, while 320 x 240 already gives FLC.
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

// The options dialog edits the preferences' transfer record in place, and the model's export
// follows later, so the record has to be complete before WriteExportFile is called. The answer
// tells whether the dialog was confirmed, not whether a file was written.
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

    // The range is set before the dialog because the panel loads its fields from this record. Ten
    // viewpoints give frames 0 to 9; none give 0 to -1, an empty range; the last frame is held to
    // 32767 to fit its 16 bits.
    if (IsMovie(format)) {
        const V_SceneObserver* observer = model->GetObserver();
        const int32_t count = observer != nullptr ? observer->ViewpointCount() : 0;
        options->firstFrame = 0;
        options->lastFrame = static_cast<int16_t>(count > 0 ? (count - 1 > INT16_MAX ? INT16_MAX : count - 1) : -1);
    }
    const int32_t confirmed = RunExportOptionsDialog(model, format, kExportOptionsExport);
    // Remembered even when the dialog is cancelled.
    options->lastFormat = static_cast<int16_t>(format);
    if (confirmed == 0)
        return 0;

    int32_t width = options->customRect.right;
    int32_t height = options->customRect.bottom;
    // Size matters here for the Animator format alone, where it decides between FLI and FLC. It is
    // read after the dialog, so it is the size just confirmed.
    if (format == kExportFlc && options->sizePreset != 0) {
        // Presets that need a window and find none keep the custom rectangle's size.
        const V_Controller* front = model->GetActiveView();
        const V_Window* window = front != nullptr ? model->FindViewWindow(front->GetKind())
                                                  : nullptr;
        GetExportSizePreset(options->sizePreset, width, height, window != nullptr ? window->GetHwnd() : nullptr);
    }
    ExportFileKind kind;
    // Formats with an options panel but no file kind, such as 1, end here: their options are
    // stored and no file is asked for.
    if (!GetExportFileKind(format, width, height, kind))
        return confirmed;

    // The object's real type must fit the format: WriteExportFile casts to V_AviFile for AVI, and
    // ExportThroughStream casts to V_QuickTimeFile unchecked.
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
    // The AVI object was initialised above through its own type and must not be initialised a
    // second time.
    if (format != kExportAvi)
        (void)file->Init(2, kind.fileType, kind.creator, kind.filter, kind.title);
    (void)WriteExportFile(frame, file, format);
    // The file object belongs to this function and is given up whatever the export answered.
    file->Destroy();
    return confirmed;
}

int32_t WriteExportFile(V_DocFrame* frame, V_FileStream* file, int32_t format)
{
    auto* docWindow = dynamic_cast<V_DocWindow*>(frame);
    V_SceneDocument* model = docWindow != nullptr ? docWindow->Model() : nullptr;
    if (model == nullptr || file == nullptr)
        return 1;
    // An untitled document, or one with an empty title, proposes "Untitled".
    file->SetName(frame->IsUntitled() == 0 && frame->Title()[0] != '\0' ? frame->Title() : "Untitled");
    // The name is settled before the progress window opens, so a cancelled dialog leaves no window
    // behind and the text below can show the chosen name.
    if (file->ChooseFile() != 0)
        return 1;

    // A caller that shows its own progress window keeps it.
    const bool ownWindow = OpenProgressWindow() == 0;
    if (ownWindow) {
        SetProgressTitle("Yardora Plantwright");
        char line[kNameCapacity + 16];
        std::snprintf(line, sizeof line, "Writing: %s", file->GetFileName().c_str());
        SetProgressText(line);
        // A picture has no frames to count and passes -1 for its range; a movie counts from 0 to
        // 100 under "Frames Remaining:".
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
    // A file object that is not a V_AviFile cannot take this path and counts as a failure, 1.
    if (format == kExportAvi) {
        auto* avi = dynamic_cast<V_AviFile*>(file);
        result = avi != nullptr ? ExportAvi(model, *avi) : 1;
    } else {
        result = ExportThroughStream(model, *file, format);
    }
    // A window that was open on entry is left for the caller to close.
    if (ownWindow)
        CloseProgressWindow();
    return result;
}
