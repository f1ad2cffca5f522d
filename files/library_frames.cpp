// Library frames: set-up, open, save and the library's transfer.
#include "files/library_frames.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "catalogue/library_document.h"
#include "catalogue/library_file.h"
#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/load_failure.h"
#include "document/notifications.h"
#include "files/doc_commands.h"
#include "framework/app_init.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/codepage.h"
#include "plat/path.h"
#include "plat/window.h"

namespace {

// All four corners 0x8000: the view opens where it likes.
constexpr plat::Rect kNoRectangle{0x8000, 0x8000, 0x8000, 0x8000};

// The file dialog, or the stand-in tests give the file commands.
int32_t ChooseLibraryFile(V_FileStream* file, V_AlertReporter* reporter)
{
    return gChooseDocumentFileHook != nullptr ? gChooseDocumentFileHook(file) : file->ChooseFile(reporter);
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(plat::ResolvePath(a), plat::ResolvePath(b), ec) && !ec;
}

// Where a library's gallery window goes: the active frame's side-panel column, from the
// top-left corner of its client area, 204 pixels wide, down to its status line.
plat::Rect GalleryColumn()
{
    V_DocFrame* active = GetActiveDocFrame();
    if (active == nullptr || active->FrameWindow() == nullptr)
        return kNoRectangle;
    plat::Rect client{};
    active->GetClientScreenRect(client);
    plat::Rect status{};
    active->StatusLineRect(status);
    const int32_t bottom = gStatusLines ? status.top : client.bottom;
    return plat::Rect{client.left, client.top, client.left + kSidePanelWidth, std::max(client.top, bottom)};
}

// What the load-failure alert says of a gallery file that is no library.
constexpr const char* kEmptyFileReason = "The file is empty";
constexpr const char* kNotALibraryReason = "Not a gallery library";

std::string DamagedAt(int32_t at)
{
    char text[64];
    (void)std::snprintf(text, sizeof text, kDamagedAtFormat, at);
    return text;
}

// Whether the open file starts as a library does ('CAT ', a length, 'VCLP'). The index
// reader takes anything else for an empty library; a frame asked to show this file as a
// library says it could not load it instead. The position is 0 afterwards.
bool StartsAsLibrary(V_FileStream& stream)
{
    int32_t length = 0;
    uint8_t head[kEmptyLibraryLength] = {};
    const bool read = stream.GetLength(&length) == 0 && length >= kEmptyLibraryLength &&
                      stream.ReadWriteAt(head, kEmptyLibraryLength, 0) == 0;
    (void)stream.SetPosition(0);
    auto tag = [&head](int at) {
        return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
    };
    return read && tag(0) == FourCC("CAT ") && tag(8) == kLibraryFormType;
}

}  // namespace

V_LibraryDocWindow* NewLibraryFrame(int32_t code, V_FileStream* file, int32_t mode)
{
    auto* frame = NewObject<V_LibraryDocWindow>();
    if (frame == nullptr) {
        if (file != nullptr)
            file->Destroy();
        return nullptr;
    }
    if (frame->Init(code, file, mode) == 0) {
        frame->Free();
        return nullptr;
    }
    return frame;
}

// ---- Set-up ---------------------------------------------------------------------------------

void V_LibraryDocWindow::MarkLibraryUntitled()
{
    MarkUntitled();
    // Titles name the file object; an untitled library's must not pass for a file.
    if (file != nullptr)
        file->ForgetName();
}

void V_LibraryDocWindow::CreateFrameWindow(int32_t) { ForgetFrameWindow(); }

int32_t V_LibraryDocWindow::Setup(int32_t code, V_FileStream* fileObject)
{
    // The base set-up with the class known first: the menus built for a library frame
    // have the plain Edit menu.
    windowClass = kLibraryWindowClass;
    if (gDocumentFrameHooks.buildMenus != nullptr)
        gDocumentFrameHooks.buildMenus(this);
    file = fileObject;
    library2D = library3D = nullptr;
    library2DIndex = library3DIndex = -1;
    sidePanelFlag = 0;
    char prefix[kTitleCapacity];
    std::snprintf(prefix, sizeof prefix, "%s %s", "Yardora Plantwright", "Library");
    SetTitlePrefix(prefix);
    inFront = 0;
    visible = 1;
    hostFrame = nullptr;
    libraryPath.clear();
    char windowName[kTitleCapacity];
    if (file != nullptr) {
        std::snprintf(windowName, sizeof windowName, "%s", ShownName(*file).c_str());
    } else {
        GetTitle(windowName);
        file = NewObject<V_FileStream>();
        if (file == nullptr)
            return 0;
        (void)file->Init(code, kLibraryExtension, kDocumentCreator, kLibraryFilter, kLibraryOpenTitle);
    }
    SetTitle(windowName);
    if (fileObject == nullptr)
        MarkLibraryUntitled();
    CreateModel(kLibraryModelKind);
    if (model == nullptr)
        return 0;
    return OpenCommand(code) == 0 ? 1 : 0;
}

void V_LibraryDocWindow::Cleanup()
{
    // The model owns the file object: it goes with it.
    if (model != nullptr) {
        model->Destroy();
        model = nullptr;
        file = nullptr;
    }
    V_DocWindow::Cleanup();
}

void V_LibraryDocWindow::CreateModel(int32_t kind)
{
    if (kind != kLibraryModelKind) {
        if (model != nullptr)
            model->OpenView(kNoRectangle, 0, 0, 0, nullptr, kind);
        return;
    }
    // The model holds the file object: a second one would take it from the first.
    if (model != nullptr)
        return;
    auto* made = NewObject<V_LibraryDocument>();
    if (made == nullptr)
        return;
    if (made->Init(this) != 0) {
        made->Destroy();
        return;
    }
    made->SetOwner(this);
    made->SetLibraryStream(file);
    model = made;
    if (gDocumentFrameHooks.bindMenus != nullptr)
        gDocumentFrameHooks.bindMenus(this);
}

V_LibraryDocument* V_LibraryDocWindow::Library() const { return static_cast<V_LibraryDocument*>(model); }

V_LibraryWalkWindow* V_LibraryDocWindow::GalleryView() const
{
    return model != nullptr ? Library()->GetLibraryWindow() : nullptr;
}

V_Window* V_LibraryDocWindow::GalleryWindow() const
{
    return model != nullptr ? model->FindViewWindow(kKindGalleryWalk) : nullptr;
}

int32_t V_LibraryDocWindow::TakeWindowClose(V_Window* window)
{
    // Hidden by itself, the gallery would leave the panel counted as shown: the garden's
    // windows would keep off its empty column and the menu's next toggle would do nothing.
    V_DocWindow* host = HostFrame();
    if (host != nullptr && window != nullptr && window == GalleryWindow() && host->ActiveLibraryWindow() == this &&
        visible != 0) {
        host->LayoutGallery(1);
        return 1;
    }
    return V_DocWindow::TakeWindowClose(window);
}

// ---- Open -----------------------------------------------------------------------------------

int32_t V_LibraryDocWindow::OpenCommand(int32_t code)
{
    if (model == nullptr || file == nullptr)
        return 1;
    (void)file->SetDialog(code, kLibraryOpenTitle);
    char saved[kTitleCapacity];
    GetTitle(saved);
    int32_t outcome = kTransferCancelled;
    if (code > kOpenExternal) {
        outcome = kTransferCancelled;
    } else if (code == kOpenExternal) {
        // The design opens in a frame of its own and this library stays as it is. A design
        // that could not be read was shown by that frame and a cancelled dialog needs
        // nothing more: neither is this library's load failure.
        auto* design = NewObject<V_DesignDocWindow>();
        if (design != nullptr && design->Init(kStartOpenCommand, nullptr, kFrameWithWindow) == 0) {
            design->Free();
            design = nullptr;
        }
        outcome = design != nullptr ? 0 : kTransferCancelled;
    } else if (code == kOpenRevert) {
        outcome = 0;  // edits are in the file already: nothing to revert to
    } else if (code == kStartOpenCommand) {
        if (IsEmpty() == 0) {
            NewDocument(kStartOpenCommand);
            return 0;
        }
        file->SetNewButton(1);
        if (ChooseLibraryFile(file, this) != 0) {
            if (file->NewButtonPressed() != 0) {
                file->SetNewButton(0);
                outcome = SaveCommand(kSaveCommandSaveAs) == 0 ? 0 : kTransferCancelled;
            } else {
                outcome = kTransferCancelled;
            }
        } else if (V_DocFrame* other = FindOpenDocument(this, file); other != nullptr) {
            (void)other->ActivateWindow(nullptr);
            outcome = kTransferCancelled;
        } else {
            (void)file->SetMode(kStreamReading);
            outcome = ReadWriteLibrary();
        }
        file->SetNewButton(0);
    } else if (code == kStartNamedFile) {
        if (ChooseLibraryFile(file, this) == 0) {
            (void)file->SetMode(kStreamReading);
            outcome = ReadWriteLibrary();
        }
    }

    int32_t answer = 1;
    switch (outcome) {
    case 0:
        // Nothing was read: a library just saved under a new name keeps that name, one
        // without a file stays untitled.
        (void)model->OnState(1);
        if (IsUntitled() != 0)
            MarkLibraryUntitled();
        answer = 0;
        break;
    case kTransferDone:
    case kTransferReadOnly:
        SetTitle(ShownName(*file).c_str());
        (void)model->OnState(1);
        answer = 0;
        break;
    case kTransferNoMemory:
        AlertWithName("There was not enough memory to load \"%s.\"", saved);
        SetTitle(saved);
        model->SetModified(0);
        MarkLibraryUntitled();
        (void)model->OnState(1);
        break;
    case kTransferFailed:
        DocumentAlert(LoadFailureText("Error in loading file \"%s.\"", saved, TransferFailure()).c_str());
        (void)model->OnState(1);
        SetTitle(saved);
        model->SetModified(0);
        MarkLibraryUntitled();
        break;
    default:
        SetTitle(saved);
        model->SetModified(0);
        MarkLibraryUntitled();
        break;
    }
    return answer;
}

// ---- Save -----------------------------------------------------------------------------------

int32_t V_LibraryDocWindow::SaveCommand(int32_t kind)
{
    if (model == nullptr || file == nullptr)
        return 1;
    char saved[kTitleCapacity];
    GetTitle(saved);
    const int32_t wasUntitled = IsUntitled();
    if (kind == kSaveCommandSave) {
        if (IsModified() == 0)
            return 0;
        if (wasUntitled != 0)
            kind = kSaveCommandSaveAs;
    }
    if (kind != kSaveCommandSave && kind != kSaveCommandSaveAs && kind != kSaveCommandCopy)
        return 1;
    (void)file->SetDialog(kind, kLibrarySaveTitle);
    int32_t outcome = kTransferCancelled;
    if (ChooseLibraryFile(file, this) == 0) {
        // Whatever the dialog left the object in, this is a write.
        (void)file->SetMode(kStreamWriting);
        outcome = ReadWriteLibrary();
    }
    if (outcome == kTransferDone || outcome == kTransferReadOnly) {
        if (kind != kSaveCommandCopy)
            model->SetModified(0);
        return 0;
    }
    if (outcome == kTransferFailed)
        AlertWithName("Error in saving file \"%s.\"", saved);
    // A library that was not written keeps its modified mark, as a design does: the
    // changes it stands for are still unsaved.
    SetTitle(saved);
    if (wasUntitled != 0)
        MarkLibraryUntitled();
    return 1;
}

// ---- The transfer ---------------------------------------------------------------------------

int32_t V_LibraryDocWindow::ReadWriteLibrary()
{
    if (model == nullptr || file == nullptr)
        return kTransferFailed;
    const int32_t outcome = file->Mode() == kStreamWriting ? WriteLibrary() : ReadLibrary();
    if (outcome != kTransferDone)
        return outcome;
    if (plat::HWND client = MdiClientWindow(); client != nullptr)
        if (plat::HWND first = plat::GetWindow(client, plat::GW_CHILD); first != nullptr)
            (void)plat::PostMessage(first, plat::WM_SYSCOMMAND, plat::SC_MAXIMIZE, 0);
    std::string path;
    if (file->GetFullPath(path) == 0)
        libraryPath = path;
    const std::string name = ShownName(*file);
    model->Notify(model, kNotifyDocument, kCodeFileRead, 0);
    SetTitle(name.c_str());
    return kTransferDone;
}

int32_t V_LibraryDocWindow::ReadLibrary()
{
    NoteTransferFailure({});
    if (file->IsOpen() != 0)
        return kTransferFailed;
    if (file->Open(this) != 0) {
        NoteTransferFailure(OpenFailureReason(*file));
        return kTransferFailed;
    }
    if (!StartsAsLibrary(*file)) {
        int32_t length = 0;
        NoteTransferFailure(file->GetLength(&length) == 0 && length == 0 ? kEmptyFileReason : kNotALibraryReason);
        (void)file->CloseFile();
        return kTransferFailed;
    }
    model->OpenView(GalleryColumn(), 0, 0, 0, nullptr, kKindGalleryWalk);
    const int32_t r = model->Serialize(*file);
    if (r != 0 && r != kArrayOutOfMemory)
        NoteTransferFailure(DamagedAt(file->Position()));
    (void)file->CloseFile();
    return r == 0 ? kTransferDone : kTransferFailed;
}

int32_t V_LibraryDocWindow::WriteLibrary()
{
    std::string target;
    if (file->GetFullPath(target) != 0)
        return kTransferFailed;
    // The library's own file already holds every edit.
    if (!libraryPath.empty() && SameFile(libraryPath, target))
        return kTransferDone;
    if (libraryPath.empty()) {
        // A library that was never read has no entries: the empty library.
        if (file->Open(this) != 0)
            return kTransferFailed;
        auto* empty = NewObject<V_LibraryEntryList>();
        int32_t r = empty != nullptr ? empty->InitList() : kArrayOutOfMemory;
        if (r == 0)
            r = empty->Serialize(*file);
        if (empty != nullptr)
            empty->Destroy();
        if (r != 0) {
            file->DiscardFile();
            return kTransferFailed;
        }
        return file->CloseFile() == 0 ? kTransferDone : kTransferFailed;
    }
    // Another name: a copy of the library's file, replacing the target only when whole.
    auto* source = NewObject<V_FileStream>();
    if (source == nullptr)
        return kTransferFailed;
    int32_t r = source->InitFromPath(libraryPath);
    if (r == 0)
        r = file->CopyFrom(*source);
    source->Destroy();
    return r == 0 ? kTransferDone : kTransferFailed;
}
