// Document reading and writing, with the temporary file beside the document.
#include "files/read_write_document.h"

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <utility>

#include "document/app_documents.h"
#include "document/scene_document.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"
#include "plat/file_layer.h"
#include "plat/path.h"

void (*gTransferAlertHook)(const char* message) = nullptr;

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

void BeginProgress(int32_t mode, const char* format, const std::string& name, int32_t range)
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
    ShowProgressWindow();
}

void EndProgress(int32_t mode)
{
    if (mode != kTransferSend)
        CloseProgressWindow();
}

bool HostFileExists(const std::string& path)
{
    const int fd = plat::FileOpenDescriptor(plat::ResolvePath(path), O_RDONLY);
    if (fd < 0)
        return false;
    plat::FileCloseDescriptor(fd);
    return true;
}

// The temporary file beside the document: "<name.ext>.TMP", else "<name.ext><n>.TMP" for
// the first n from 1 whose file does not exist. Empty when the document has no name.
std::string TemporaryPath(const V_FileStream& file)
{
    std::string path;
    if (file.GetFullPath(path) != 0)
        return {};
    for (int32_t n = 0; n < 100000; ++n) {
        std::string candidate = path;
        if (n > 0)
            candidate += std::to_string(n);
        candidate += ".TMP";
        if (!HostFileExists(candidate))
            return candidate;
    }
    return {};
}

int32_t Write(V_DocumentTransfer& t, int32_t mode)
{
    std::string path;
    if (t.file->GetFullPath(path) != 0)
        return kTransferFailed;
    const std::string host = plat::ResolvePath(path);
    // An existing document that may not be written is refused before anything is written.
    if (HostFileExists(path)) {
        const int fd = plat::FileOpenDescriptor(host, O_WRONLY);
        if (fd < 0)
            return kTransferFailed;
        plat::FileCloseDescriptor(fd);
    }
    // File names are the host's (UTF-8); titles and messages show them in the program's code page.
    const std::string name = plat::CodePageFromUtf8(t.file->GetFileName());
    int32_t preset = 0;
    if (t.file->IsReadOnly() != 0 && mode != kTransferSaveAs) {
        preset = kTransferReadOnly;
        WarnReadOnly(name);
    }
    const std::string tempPath = TemporaryPath(*t.file);
    auto* temp = NewObject<V_FileStream>();
    if (temp == nullptr)
        return kTransferNoMemory;
    if (tempPath.empty() || temp->InitFromPath(tempPath) != 0) {
        temp->Destroy();
        return kTransferFailed;
    }
    (void)temp->SetMode(kStreamWriting);
    if (temp->Open() != 0) {
        temp->Destroy();
        return kTransferFailed;
    }
    BeginProgress(mode, "Writing: %s", name, t.objectCount);
    int32_t result = t.model->Serialize(*temp);
    EndProgress(mode);
    // CloseFile commits the temporary file only when every write went through.
    const int32_t closed = temp->CloseFile();
    if (result == 0 && closed != 0)
        result = -1;
    if (result == 0) {
        // The one step that replaces the document: a rename over it.
        if (plat::FileRename(plat::ResolvePath(tempPath), host) != 0)
            result = -1;
    }
    if (result != 0 && HostFileExists(tempPath))
        (void)temp->DeleteFile();
    temp->Destroy();
    int32_t outcome = OutcomeOf(result);
    if (outcome == kTransferDone) {
        if (t.frame != nullptr && (mode == kTransferSave || mode == kTransferSaveAs))
            t.frame->SetTitle(name.c_str());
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
    BeginProgress(mode, "Reading: %s", name, length);
    const int32_t result = t.model->Serialize(*t.file);
    EndProgress(mode);
    (void)t.file->CloseFile();
    int32_t outcome = OutcomeOf(result);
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
    return outcome;
}
