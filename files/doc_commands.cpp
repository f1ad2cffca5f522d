// The design frame's file commands.
#include "files/doc_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/load_failure.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "files/avi_writer.h"
#include "files/flc_writer.h"
#include "files/frame_menus.h"
#include "files/jpeg_writer.h"
#include "files/mail.h"
#include "files/movie_stubs.h"
#include "files/ole_notify.h"
#include "files/read_write_document.h"
#include "files/recovery.h"
#include "files/smooth_path.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/framework_hooks.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"
#include "plat/file_layer.h"
#include "plat/mail.h"
#include "plat/msgbox.h"

int32_t (*gChooseDocumentFileHook)(V_FileStream* file) = nullptr;
int32_t (*gAskDiscardChangesHook)(const char* documentName) = nullptr;

namespace {

// The sibling type's file object: a temporary kind, the document's creator, its own filter.
constexpr uint32_t kTemporaryType = 0x544D5000;  // 'TMP' with a zero byte
constexpr const char* kSiblingFilter = "Ambletrek (*.AMK)|*.AMK|";
constexpr const char* kDocumentFilter = "Yardora Plantwright (*.RUR)|*.RUR|";

int32_t ChooseDocumentFile(V_FileStream* file)
{
    return gChooseDocumentFileHook != nullptr ? gChooseDocumentFileHook(file) : file->ChooseFile();
}

// One transfer of the frame's model through a file object that is not the frame's: the
// frame is not retitled.
int32_t TransferThrough(V_DocWindow* frame, V_FileStream* file, int32_t mode)
{
    V_DocumentTransfer transfer;
    transfer.model = frame->Model();
    transfer.file = file;
    transfer.objectCount = frame->Model()->CountObjects(1);
    const int32_t outcome = ReadWriteDocument(transfer, mode);
    frame->NoteTransferFailure(std::move(transfer.failure));
    return outcome;
}

// Save a Copy: a file object of its own, offered beside the document under its name.
int32_t SaveCopy(V_DocWindow* frame)
{
    auto* copy = NewObject<V_FileStream>();
    if (copy == nullptr)
        return kTransferNoMemory;
    (void)copy->Init(kSaveCommandCopy, kDocumentExtension, kDocumentCreator, kDocumentFilter, "Save As");
    (void)copy->AddFilter(kSiblingExtension, "Morvex VR (*.MVR)|*.MVR|");
    (void)copy->AddFilter(0, "All Files (*.*)|*.*|");
    const int32_t outcome = ChooseDocumentFile(copy) != 0 ? kTransferCancelled : TransferThrough(frame, copy, kTransferSaveCopy);
    copy->Destroy();
    return outcome;
}

// Save As in the sibling type: its own file object; the document keeps its name and file.
int32_t SaveSibling(V_DocWindow* frame)
{
    auto* sibling = NewObject<V_FileStream>();
    if (sibling == nullptr)
        return kTransferNoMemory;
    (void)sibling->Init(11, kTemporaryType, kDocumentCreator, kSiblingFilter, "Save As");
    (void)sibling->SetDialog(kSaveCommandSaveAs, "Save As");
    const int32_t outcome =
        ChooseDocumentFile(sibling) != 0 ? kTransferCancelled : TransferThrough(frame, sibling, kTransferSaveAs);
    sibling->Destroy();
    return outcome;
}

// Send: the document written silently to a temporary file, which the mail program gets
// as an attachment, and then deleted. Only a file written whole is mailed: after a failed
// write the caller shows the error and nothing leaves. An untitled document goes under its
// window name with ".WSB" when that name has no extension.
int32_t Send(V_DocWindow* frame, const char* title, int32_t wasUntitled)
{
    char folder[plat::kMaxTempPath];
    const uint32_t length = plat::GetTempPath(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return kTransferCancelled;
    char path[plat::kMaxTempPath];
    if (plat::GetTempFileName(folder, "MVR", 0, path) == 0) {
        (void)plat::MessageBox(GetFrontFrameWindow(), "Failed to create TMP file", nullptr, plat::MB_OK);
        return kTransferCancelled;
    }
    auto* temp = NewObject<V_FileStream>();
    int32_t outcome = kTransferNoMemory;
    if (temp != nullptr && temp->InitFromPath(path) == 0) {
        (void)temp->SetDialog(kSaveCommandSave, "Save As");
        outcome = TransferThrough(frame, temp, kTransferSend);
    }
    if (temp != nullptr)
        temp->Destroy();
    if (outcome == kTransferDone || outcome == kTransferReadOnly) {
        std::string attachment = title;
        if (wasUntitled != 0 && attachment.find('.') == std::string::npos)
            attachment += ".WSB";
        SendDocumentByMail(path, attachment.c_str());
    }
    if (plat::FileRemove(path) != 0)
        (void)plat::MessageBox(GetFrontFrameWindow(), "Failed to delete TMP file", nullptr, plat::MB_OK);
    return outcome;
}

}  // namespace

int32_t DesignOpenCommand(V_DocWindow* frame, int32_t code)
{
    char saved[kTitleCapacity];
    frame->GetTitle(saved);
    bool external = false;
    if (code == kOpenExternal) {
        code = kStartOpenCommand;
        external = true;
    }
    V_SceneDocument* model = frame->Model();
    if (code != kOpenRevert && code != kStartOpenCommand && code != kStartNamedFile) {
        if (model != nullptr && (code > kOpenExternal || code == kStartUntitled || code == kStartFileNew))
            (void)model->OnState(1);
        return 0;
    }
    V_FileStream* file = frame->File();
    if (model == nullptr || file == nullptr)
        return 1;
    (void)file->SetDialog(code, "Open");
    int32_t outcome = 0;
    if (code == kStartOpenCommand && !(frame->IsEmpty() != 0 && frame->IsModified() == 0)) {
        // A document with content opens the file in a new frame, once a file was chosen that
        // holds a design: until then the design stays (and the frame may be gone after).
        const int32_t opened = OpenChosenDocument(ChooseDocumentFile);
        return opened == 0 || external ? 0 : 1;
    }
    if (code == kOpenRevert) {
        // A saved garden emptied of everything (its ground too) still has its file to go
        // back to; only an untitled empty one has nothing to revert.
        if (frame->IsModified() == 0 || (frame->IsEmpty() != 0 && frame->IsUntitled() != 0)) {
            outcome = kTransferCancelled;
        } else {
            const int32_t answer =
                gAskDiscardChangesHook != nullptr ? gAskDiscardChangesHook(saved) : AskDiscardChanges(saved);
            if (answer != 1)
                return 0;
            frame->CreateModel(kKindDocument);
            model = frame->Model();
            if (model == nullptr)
                return 1;
        }
    }
    // A dialog cancelled here read nothing: the document keeps its file, titled or not.
    bool nothingRead = false;
    if (outcome == 0) {
        nothingRead = ChooseDocumentFile(file) != 0;
        outcome = nothingRead ? kTransferCancelled : frame->TransferDocument(code);
    }
    // The transfer may have replaced nothing, but a revert made a new model above.
    model = frame->Model();
    int32_t answer = 0;
    switch (outcome) {
    case kTransferDone:
        (void)model->OnState(1);
        return 0;
    case kTransferReadOnly:
        (void)model->OnState(1);
        break;
    case kTransferNoMemory:
        AlertWithName("There was not enough memory to load \"%s.\"", ShownName(*file).c_str());
        frame->SetTitle(saved);
        model->SetModified(0);
        answer = 1;
        break;
    case kTransferCancelled:
        frame->SetTitle(saved);
        model->SetModified(0);
        answer = external ? 0 : 1;
        if (nothingRead)
            return answer;
        break;
    default:
        DocumentAlert(LoadFailureText("Error in loading file \"%s.\"", ShownName(*file), frame->TransferFailure()).c_str());
        (void)model->OnState(1);
        frame->SetTitle(saved);
        model->SetModified(0);
        answer = 1;
        break;
    }
    // Only a file read in full and writable titles the document; a later Save asks for a name.
    frame->MarkUntitled();
    return answer;
}

int32_t DesignSaveCommand(V_DocWindow* frame, int32_t kind)
{
    auto* design = dynamic_cast<V_DesignDocWindow*>(frame);
    if (design != nullptr && design->IsEmbedded() != 0 && kind != kSaveCommandSibling) {
        // The container saves an embedded document: it hears that the data changed and
        // is asked to save.
        NotifyOleClients(design, kOleNotifyDataChanged);
        NotifyOleClients(design, kOleNotifySaveObject);
        return 0;
    }
    V_SceneDocument* model = frame->Model();
    V_FileStream* file = frame->File();
    if (model == nullptr || file == nullptr)
        return 1;
    char titleBuffer[kTitleCapacity];
    frame->GetTitle(titleBuffer);
    const int32_t wasUntitled = frame->IsUntitled();
    if (kind == kSaveCommandSave) {
        if (frame->IsModified() == 0 && frame->IsEmpty() == 0)
            return 0;
        if (wasUntitled != 0)
            kind = kSaveCommandSaveAs;
    }
    int32_t outcome = kTransferCancelled;
    switch (kind) {
    case kSaveCommandSave:
    case kSaveCommandSaveAs:
        (void)file->SetDialog(kind, "Save As");
        outcome = ChooseDocumentFile(file) != 0 ? kTransferCancelled : frame->TransferDocument(kind);
        break;
    case kSaveCommandCopy:
        outcome = SaveCopy(frame);
        break;
    case kSaveCommandSend:
        outcome = Send(frame, titleBuffer, wasUntitled);
        break;
    case kSaveCommandSibling:
        outcome = SaveSibling(frame);
        break;
    default:
        return 1;
    }
    // Send, the copy and the sibling type wrote through file objects of their own. Setting
    // the title again names the frame's file object after it, which would give an untitled
    // document a file ("Untitled"): an unchanged title is left alone.
    const bool ownFileObject = kind == kSaveCommandCopy || kind == kSaveCommandSend || kind == kSaveCommandSibling;
    auto restoreTitle = [frame, &titleBuffer, ownFileObject] {
        if (!ownFileObject || std::strcmp(frame->Title(), titleBuffer) != 0)
            frame->SetTitle(titleBuffer);
    };
    if (outcome == kTransferDone || outcome == kTransferReadOnly) {
        if (kind == kSaveCommandSend || kind == kSaveCommandSibling) {
            restoreTitle();
            if (wasUntitled != 0)
                frame->MarkUntitled();
        } else if (kind != kSaveCommandCopy) {
            model->SetModified(0);
        }
        return 0;
    }
    if (outcome == kTransferFailed)
        DocumentAlert(
            LoadFailureText("Error in saving file \"%s.\"", titleBuffer, frame->TransferFailure()).c_str());
    if (kind != kSaveCommandCopy && kind != kSaveCommandSend && kind != kSaveCommandSibling && wasUntitled == 0)
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", ShownName(*file).c_str());
    restoreTitle();
    if (wasUntitled != 0)
        frame->MarkUntitled();
    return 1;
}

void InstallDocumentCommands()
{
    InstallFrameMenuHooks();
    gDocumentFrameHooks.readWriteDocument = FrameReadWriteDocument;
    gDocumentFrameHooks.openCommand = DesignOpenCommand;
    gDocumentFrameHooks.saveCommand = DesignSaveCommand;
    gMakeJpegWriterHook = MakeJpegWriter;
    gMakeFlcWriterHook = MakeFlcWriter;
    gMakePicsWriterHook = MakePicsWriter;
    gMakeQuickTimeWriterHook = MakeQuickTimeWriter;
    gMakeAviWriterHook = MakeAviWriter;
    gResamplePathHook = ResamplePathInto;
    gWriteRecoveryCopyHook = WriteRecoveryCopy;
}
