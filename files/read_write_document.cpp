// Document reading and writing; writing replaces the document through the file layer.
#include "files/read_write_document.h"

#include <cstdio>
#include <string>
#include <utility>

#include "document/app_documents.h"
#include "document/load_failure.h"
#include "document/scene_document.h"
#include "files/ole_objects.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"

void (*gTransferAlertHook)(const char* message) = nullptr;
int32_t (*gAskReplaceChangedHook)(const char* message) = nullptr;

namespace {

constexpr const char* kProgressTitle = "Yardora Plantwright";

void TransferAlert(const char* message)
{
    if (gTransferAlertHook != nullptr)
        gTransferAlertHook(message);
    else
        (void)Alert(message);
}

int32_t OutcomeOf(int32_t result)
{
    if (result == 0)
        return kTransferDone;
    if (result == -2)
        return kTransferCancelled;
    if (result == -3)
        return kTransferNoMemory;
    return kTransferFailed;
}

void WarnReadOnly(const std::string& name)
{
    char message[512];
    std::snprintf(message, sizeof message, "\"%s\" is a read-only file, changes cannot be saved to it.", name.c_str());
    TransferAlert(message);
}

void BeginProgress(int32_t mode, const char* format, const std::string& name, int32_t range, bool reading)
{
    if (mode == kTransferSend)
        return;
    char text[512];
    std::snprintf(text, sizeof text, format, name.c_str());
    if (OpenProgressWindow() != 0)
        return;
    SetProgressTitle(kProgressTitle);
    SetProgressText(text);
    SetProgressRange(range);
    SetProgressPosition(0);
    // Most designs read in a blink: the window shows only for a read that takes a while.
    // Such a read's positions are its bytes, and the work after its last byte (the
    // separating planes of all its objects) takes as long or longer in a large garden: the
    // bar keeps as much room for it.
    if (reading) {
        ReserveProgressTail(range);
        ShowProgressWindowAfter(gProgressShowDelayMs);
    } else {
        ShowProgressWindow();
    }
}

void EndProgress(int32_t mode)
{
    if (mode != kTransferSend)
        CloseProgressWindow();
}

int32_t Write(V_DocumentTransfer& t, int32_t mode)
{
    std::string path;
    if (t.file->GetFullPath(path) != 0)
        return kTransferFailed;
    // File names are the host's (UTF-8); titles and messages show them in the program's code page.
    const std::string name = plat::CodePageFromUtf8(t.file->GetFileName());
    // Another program (or another copy of this one) saved over the document since this
    // copy read or wrote it: replacing it silently would lose that program's changes.
    if (mode == kTransferSave && t.file->ChangedOnDisk()) {
        char message[1024];
        std::snprintf(message, sizeof message, kChangedOnDiskFormat, name.c_str());
        const int32_t replace =
            gAskReplaceChangedHook != nullptr ? gAskReplaceChangedHook(message) : AskQuestion(message, "Cancel", "Replace", kQuestionFocusSecond);
        if (replace != 1)
            return kTransferCancelled;
    }
    // A file object of its own, so that the frame's keeps its mode and marks. Its writing
    // mode is the file layer's one safe replacement: the document (the file a link names)
    // keeps its old contents until the new version is whole and synced, then takes it
    // under its own permissions and group. An existing document that may not be written
    // is refused by the open, before anything is written.
    auto* out = NewObject<V_FileStream>();
    if (out == nullptr)
        return kTransferNoMemory;
    if (out->InitFromPath(path) != 0) {
        out->Destroy();
        return kTransferFailed;
    }
    (void)out->SetMode(kStreamWriting);
    if (out->Open() != 0) {
        t.failure = SaveFailureReason(*out);
        out->Destroy();
        return kTransferFailed;
    }
    int32_t preset = 0;
    if (t.file->IsReadOnly() != 0 && mode != kTransferSaveAs) {
        preset = kTransferReadOnly;
        WarnReadOnly(name);
    }
    BeginProgress(mode, "Writing: %s", name, t.objectCount, false);
    int32_t result = t.model->Serialize(*out);
    EndProgress(mode);
    if (result != 0)
        out->DiscardFile();
    else if (out->CloseFile() != 0)
        result = -1;
    if (result != 0)
        t.failure = SaveFailureReason(*out, result);
    out->Destroy();
    int32_t outcome = OutcomeOf(result);
    if (outcome == kTransferDone) {
        if (t.frame != nullptr && (mode == kTransferSave || mode == kTransferSaveAs))
            t.frame->SetTitle(name.c_str());
        // The document now lives in that file: the next Save (Ctrl+S, the quit prompt's
        // Yes) writes it there as it would a reopened one, without a dialog; and the version
        // just written is the one later saves compare the disk with.
        if (mode == kTransferSave || mode == kTransferSaveAs) {
            t.file->KeepName();
            t.file->NoteDiskState();
        }
        // The file was just written: an open for update succeeds and drops the mark.
        if (t.file->IsReadOnly() != 0) {
            (void)t.file->SetMode(kStreamReading);
            if (t.file->Open() == 0)
                (void)t.file->CloseFile();
        }
        if (preset != 0)
            outcome = preset;
    }
    return outcome;
}

int32_t Read(V_DocumentTransfer& t, int32_t mode)
{
    (void)t.file->SetMode(kStreamReading);
    if (t.file->Open() != 0) {
        t.failure = OpenFailureReason(*t.file);
        return kTransferFailed;  // nothing read: the title and the document stay
    }
    // File names are the host's (UTF-8); titles and messages show them in the program's code page.
    const std::string name = plat::CodePageFromUtf8(t.file->GetFileName());
    int32_t preset = 0;
    if (t.file->IsReadOnly() != 0) {
        preset = kTransferReadOnly;
        WarnReadOnly(name);
    }
    int32_t length = 0;
    (void)t.file->GetLength(&length);
    BeginProgress(mode, "Reading: %s", name, length, true);
    const int32_t result = t.model->Serialize(*t.file);
    EndProgress(mode);
    (void)t.file->CloseFile();
    int32_t outcome = OutcomeOf(result);
    if (outcome == kTransferDone)
        t.file->NoteDiskState();
    if (outcome == kTransferFailed)
        t.failure = ReadFailureReason(dynamic_cast<V_SceneDocument*>(t.model), *t.file, result);
    if (outcome == kTransferDone) {
        if (t.frame != nullptr)
            t.frame->SetTitle(name.c_str());
        if (preset != 0)
            outcome = preset;
    }
    return outcome;
}

}  // namespace

int32_t ReadWriteDocument(V_DocumentTransfer& transfer, int32_t mode)
{
    if (transfer.model == nullptr || transfer.file == nullptr)
        return kTransferFailed;
    switch (mode) {
    case kTransferSave:
    case kTransferSaveAs:
    case kTransferSaveCopy:
    case kTransferSend:
        return Write(transfer, mode);
    case kTransferRevert:
    case kTransferOpen:
    case kTransferNamedFile:
        return Read(transfer, mode);
    default:
        return kTransferFailed;
    }
}

int32_t FrameReadWriteDocument(V_DocWindow* frame, int32_t mode)
{
    if (frame == nullptr || frame->Model() == nullptr)
        return kTransferFailed;
    V_DocumentTransfer transfer;
    transfer.frame = frame;
    transfer.model = frame->Model();
    transfer.file = frame->File();
    transfer.objectCount = frame->Model()->CountObjects(1);
    const int32_t outcome = ReadWriteDocument(transfer, mode);
    frame->NoteTransferFailure(std::move(transfer.failure));
    // The file the frame now names is where other programs find the design.
    if (outcome == kTransferDone || outcome == kTransferReadOnly)
        RegisterSavedDocument(dynamic_cast<V_DesignDocWindow*>(frame));
    return outcome;
}
