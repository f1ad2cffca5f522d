// Document frame windows: the model, the file object, and the design frame's open and save
// commands over the file object's safe replacement.
#include "document/doc_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "document/document_hooks.h"
#include "document/load_failure.h"
#include "plat/path.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "framework/alert.h"
#include "framework/app_messages.h"
#include "framework/app_init.h"
#include "framework/framework_hooks.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/codepage.h"
#include "plat/msgbox.h"
#include "scene/scene_services.h"
#include "scene/texture.h"

// Runs the document frames: each holds a model, a file object and up to two attached library
// frames, and turns open and save commands into transfers between model and file. A design frame's
// Setup makes the model, makes sure there is a file object and then runs OpenCommand; opening and
// saving both go through ChooseFile and TransferDocument, whose outcome decides title, untitled
// mark and modified flag. Libraries move between the application frame and the garden on the
// screen, and one frame at a time holds each. Where a hook in gDocumentFrameHooks is set, it adds
// to or replaces the built-in step.
V_DocumentFrameHooks gDocumentFrameHooks;
void (*gDocumentAlertHook)(const char* message) = nullptr;

void DocumentAlert(const char* message)
{
    if (gDocumentAlertHook != nullptr)
        gDocumentAlertHook(message);
    else
        plat::MessageBox(gFrontFrameWindow, message, "Yardowri", plat::MB_OK | plat::MB_ICONEXCLAMATION);
}
V_SceneDocument* (*gMakeDesignDocumentHook)() = nullptr;

namespace {

// All four corners 0x8000: the view opens where it likes.
constexpr plat::Rect kNoRectangle{0x8000, 0x8000, 0x8000, 0x8000};

}  // namespace

std::string ShownName(const V_FileStream& file) { return plat::CodePageFromUtf8(file.GetFileName()); }

// `format` must be program text with one %s. The name goes in as an argument, so a percent sign in
// a file name does no harm, and an overlong message is cut to the buffer.
void AlertWithName(const char* format, const char* name)
{
    char message[kTitleCapacity + 128];
    std::snprintf(message, sizeof message, format, name);
    DocumentAlert(message);
}

// The caller owns the result, or gets null when no memory could be had. OpenCommand destroys it
// when the dialog is cancelled and otherwise hands it to gOpenDocumentFileHook.
V_FileStream* NewOpenFileObject()
{
    auto* file = NewObject<V_FileStream>();
    if (file == nullptr)
        return nullptr;
    (void)file->Init(kStartOpenCommand, kDocumentExtension, kDocumentCreator, "Yardora Plantwright (*.RUR)|*.RUR|",
                     "Open");
    (void)file->AddFilter(kSiblingExtension, "Morvex VR (*.MVR)|*.MVR|");
    (void)file->AddFilter(0, "All Files (*.*)|*.*|");
    (void)file->SetDialog(kStartOpenCommand, "Open");
    return file;
}

// ---- V_DocWindow ------------------------------------------------------------------------------

void V_DocWindow::SetTitle(const char* text)
{
    // Working from a copy keeps the text stable while the file object, model and frame are
    // renamed, even when `text` points into one of them.
    char copy[kTitleCapacity];
    std::snprintf(copy, sizeof copy, "%s", text != nullptr ? text : "");
    // The file object keeps its true name when the title only shows it in the code page.
    if (file != nullptr && ShownName(*file) != copy)
        file->SetName(copy);
    if (model != nullptr)
        model->SetTitle(copy);
    V_DocFrame::SetTitle(copy);
}

// The null file tells OpenDocumentFile to go by the start code. The answer is 0 even when no hook
// is set; the design frame overrides this with the real reading.
int32_t V_DocWindow::OpenCommand(int32_t code)
{
    if (code == kOpenExternal)
        code = kStartOpenCommand;
    // OpenDocumentFile, reached as the framework reaches it.
    if ((code == kOpenRevert || code == kStartOpenCommand || code == kStartNamedFile) && gOpenDocumentFileHook != nullptr)
        gOpenDocumentFileHook(nullptr, code);
    return 0;
}

int32_t V_DocWindow::IsModified() { return model != nullptr ? model->IsModified() : 0; }

void V_DocWindow::WindowEvent(V_Window* window, int32_t code)
{
    if (window != nullptr)
        (void)ViewEvent(window, code);
}

int32_t V_DocWindow::TakeWindowClose(V_Window* window)
{
    return model != nullptr && window != nullptr ? model->TakeWindowClose(window) : 0;
}

// Makes no model, unlike the design frame's Setup. The frame takes the file object over, and
// Cleanup destroys it. Here 1 means success, while the open and save commands use 0 for that.
int32_t V_DocWindow::Setup(int32_t, V_FileStream* fileObject)
{
    windowClass = 0;
    if (gDocumentFrameHooks.buildMenus != nullptr)
        gDocumentFrameHooks.buildMenus(this);
    file = fileObject;
    SetTitlePrefix("Yardora Plantwright");
    library2D = library3D = nullptr;
    library2DIndex = library3DIndex = -1;
    sidePanelFlag = 0;
    return 1;
}

// The menu hook runs while the menu pointers are still set. Clearing every pointer afterwards
// keeps a second call from destroying the file object twice.
void V_DocWindow::Cleanup()
{
    if (gDocumentFrameHooks.destroyMenus != nullptr)
        gDocumentFrameHooks.destroyMenus(this);
    helpMenu = fileMenu = editMenu = nullptr;
    if (file != nullptr)
        file->Destroy();
    file = nullptr;
}

// Answers 1, the design frame's code for "not saved", as a plain frame has nothing to write.
int32_t V_DocWindow::SaveCommand(int32_t) { return 1; }

int32_t V_DocWindow::ViewEvent(V_Window* window, int32_t event)
{
    if (model == nullptr)
        return -1;
    const int32_t kind = model->ViewEvent(window, event);
    // An answer of -1 leaves lastViewKind alone, so it keeps the kind from the last event that had
    // one.
    if (kind != -1)
        lastViewKind = kind;
    return kind;
}

// For kKindDocument this builds a fresh model in place of the current one; other kinds open a view
// on the existing model. When building fails, `model` is left null, which Setup and OpenCommand
// test for after the call.
void V_DocWindow::CreateModel(int32_t kind)
{
    if (kind != kKindDocument) {
        if (model != nullptr)
            model->OpenView(kNoRectangle, 0, 0, 0, nullptr, kind);
        return;
    }
    const bool replaced = model != nullptr;
    if (replaced) {
        // The model's windows go first; each one's destruction closes its view.
        for (int32_t i = model->RecordCount() - 1; i >= 0; --i) {
            // Destroying one window can take more than one record with it. With three records, if
            // closing the one at 2 leaves a single record, index 1 is past the end and is skipped,
            // and the loop goes on at 0.
            if (i >= model->RecordCount())
                continue;
            if (V_Window* w = model->RecordAt(i)->GetView(); w != nullptr && w->GetOwner() == this)
                w->Destroy();
        }
        model->Destroy();
        model = nullptr;
    }
    V_SceneDocument* made = gMakeDesignDocumentHook != nullptr ? gMakeDesignDocumentHook() : NewObject<V_SceneDocument>();
    if (made == nullptr)
        return;
    if (made->Init(this) != 0) {
        made->Destroy();
        return;
    }
    made->SetOwner(this);
    model = made;
    // For the first model Setup binds the menus itself, so just a replacement needs it here.
    if (replaced && gDocumentFrameHooks.bindMenus != nullptr)
        gDocumentFrameHooks.bindMenus(this);
    // Applying the frame's title again passes it to the new model. The untitled state is read
    // before and put back after, so the renaming cannot make an untitled frame count as a named
    // one.
    const int32_t wasUntitled = IsUntitled();
    char text[kTitleCapacity];
    GetTitle(text);
    SetTitle(text);
    if (wasUntitled != 0)
        MarkUntitled();
    // The plain scene document shows its world in the walk view; the design document opens
    // its own windows.
    if (gMakeDesignDocumentHook == nullptr)
        model->OpenView(kNoRectangle, 0, 0, 0, nullptr, kKindWalkWindow);
}

// A frame without a model counts as empty.
int32_t V_DocWindow::IsEmpty() { return model == nullptr ? 1 : model->IsEmpty(); }

// ---- The library side panel -----------------------------------------------------------------

namespace {

// A set hook does the whole job. Otherwise the library leaves its former host before it joins the
// new one.
void AttachLibrary(V_DocWindow* library, V_DocWindow* host)
{
    if (gDocumentFrameHooks.attachLibrary != nullptr) {
        gDocumentFrameHooks.attachLibrary(library, host);
        return;
    }
    library->DetachFromHost();
    library->AttachToHost(host);
}

}  // namespace

// The hook's second argument picks the library: 1 for 3-D here, 0 for 2-D in Open2DLibrary.
void V_DocWindow::Open3DLibrary(int32_t n)
{
    if (gDocumentFrameHooks.openLibrary != nullptr)
        gDocumentFrameHooks.openLibrary(this, 1, n);
}

void V_DocWindow::Open2DLibrary(int32_t n)
{
    if (gDocumentFrameHooks.openLibrary != nullptr)
        gDocumentFrameHooks.openLibrary(this, 0, n);
}

void V_DocWindow::OpenLibraries(int32_t n3, int32_t n2)
{
    if (gDocumentFrameHooks.openLibraries != nullptr)
        gDocumentFrameHooks.openLibraries(this, n3, n2);
}

void V_DocWindow::SwapLibraryPanes(int32_t flag)
{
    if (gDocumentFrameHooks.swapLibraryPanes != nullptr)
        gDocumentFrameHooks.swapLibraryPanes(this, flag);
}

void V_DocWindow::LayoutSidePanel(int32_t toggle)
{
    if (gDocumentFrameHooks.layoutSidePanel != nullptr)
        gDocumentFrameHooks.layoutSidePanel(this, toggle);
}

// The library hook sees a notification first, and a non-zero answer from it ends the handling. An
// attached frame skips the hook.
void V_DocWindow::Notify(int32_t code, int32_t argument)
{
    // An attached frame's notifications are its host's (the frame's own Notify passes them).
    if (HostOrSelf() == this && gDocumentFrameHooks.libraryNotify != nullptr &&
        gDocumentFrameHooks.libraryNotify(this, code) != 0)
        return;
    V_DocFrame::Notify(code, argument);
}

// Moves a library that the application frame holds, with its index, to this frame. Nothing happens
// when this frame already has a library of that sort, when the application frame has none, or when
// this is the application frame.
void V_DocWindow::TakeOverLibrary(bool threeD)
{
    auto* from = dynamic_cast<V_DocWindow*>(gApplicationFrame);
    V_DocWindow*& mine = threeD ? library3D : library2D;
    if (from == nullptr || from == this || mine != nullptr)
        return;
    V_DocWindow*& theirs = threeD ? from->library3D : from->library2D;
    int32_t& theirIndex = threeD ? from->library3DIndex : from->library2DIndex;
    if (theirs == nullptr)
        return;
    mine = theirs;
    (threeD ? library3DIndex : library2DIndex) = theirIndex;
    // The old slot is emptied because Destroy destroys whatever its frame still holds; a library
    // listed in two frames would be destroyed twice.
    theirs = nullptr;
    theirIndex = -1;
    AttachLibrary(mine, this);
    sidePanelFlag = 1;
}

// The reverse of TakeOverLibrary, for both libraries at once. It does nothing when this frame
// holds none or when there is no other frame to take them.
void V_DocWindow::HandBackLibraries()
{
    auto* to = dynamic_cast<V_DocWindow*>(gApplicationFrame);
    if ((library3D == nullptr && library2D == nullptr) || to == nullptr || to == this)
        return;
    // The application frame keeps the 3-D library in front, as a new garden shows it.
    if (sidePanelFlag == 0) {
        ShowLibraryPane(0);
        sidePanelFlag = 1;
    }
    // What the application frame still held is replaced; it goes first.
    for (V_DocWindow** held : {&to->library3D, &to->library2D})
        if (V_DocWindow* old = *held; old != nullptr && old != library3D && old != library2D) {
            *held = nullptr;
            // Detached first, the old library no longer has a host whose slots its own Destroy
            // would search.
            old->DetachFromHost();
            old->Destroy();
            old->Free();
        }
    to->sidePanelFlag = sidePanelFlag;
    to->library3D = library3D;
    // An empty slot gets index -1, so a leftover index never travels without its library.
    to->library3DIndex = library3D != nullptr ? library3DIndex : -1;
    to->library2D = library2D;
    to->library2DIndex = library2D != nullptr ? library2DIndex : -1;
    for (V_DocWindow* library : {library3D, library2D})
        if (library != nullptr)
            AttachLibrary(library, to);
    PostAppNotification(kNotifyRebuildMenuBar);
    // V_DocWindow::Destroy runs soon after this when a garden closes and destroys the libraries
    // still listed here, so the ones just handed over must be off the list by then.
    library3D = library2D = nullptr;
    library3DIndex = library2DIndex = -1;
}

// Works in both roles. As an attached library the frame first takes itself out of its host's slot,
// so the host keeps no dangling pointer; as a host it then destroys the libraries it still holds.
void V_DocWindow::Destroy()
{
    if (auto* holder = dynamic_cast<V_DocWindow*>(HostOrSelf()); holder != nullptr && holder != this) {
        if (holder->library3D == this) {
            holder->library3D = nullptr;
            holder->library3DIndex = -1;
        }
        if (holder->library2D == this) {
            holder->library2D = nullptr;
            holder->library2DIndex = -1;
        }
    }
    for (V_DocWindow** held : {&library3D, &library2D})
        if (V_DocWindow* library = *held; library != nullptr) {
            *held = nullptr;
            library->DetachFromHost();
            library->Destroy();
            library->Free();
        }
    library3DIndex = library2DIndex = -1;
    V_DocFrame::Destroy();
}

V_Window* V_DocWindow::GalleryWindow() const
{
    return model != nullptr ? model->FindViewWindow(kKindGalleryWalk) : nullptr;
}

// Compares the names exactly as GetFileName gives them, without the full path.
int32_t V_DocWindow::IsSameFile(V_FileStream* other) const
{
    if (file == nullptr || other == nullptr)
        return 0;
    const std::string name = file->GetFileName();
    // Two unnamed documents are two documents, not one.
    return !name.empty() && name == other->GetFileName() ? 1 : 0;
}

// Answers an empty string when there is no file object, the document is untitled or unnamed, or
// the path cannot be had, so callers need no separate error check.
std::string V_DocWindow::DocumentPath() const
{
    std::string path;
    if (file == nullptr || IsUntitled() != 0 || file->GetFileName().empty() || file->GetFullPath(path) != 0)
        return {};
    return plat::ResolvePath(path);
}

// The reason of an earlier failure is cleared first, so an alert cannot show a stale one. A set
// hook replaces OwnTransfer completely.
int32_t V_DocWindow::TransferDocument(int32_t mode)
{
    transferFailure.clear();
    if (gDocumentFrameHooks.readWriteDocument != nullptr)
        return gDocumentFrameHooks.readWriteDocument(this, mode);
    return OwnTransfer(mode);
}

// The three open codes read and any other mode writes. The result is a kTransfer code: done,
// read-only, cancelled, out of memory or failed, with the reason for a failure kept in
// transferFailure.
int32_t V_DocWindow::OwnTransfer(int32_t mode)
{
    if (model == nullptr || file == nullptr)
        return kTransferFailed;
    const bool reading = mode == kOpenRevert || mode == kStartOpenCommand || mode == kStartNamedFile;
    (void)file->SetMode(reading ? kStreamReading : kStreamWriting);
    // Writing goes to a new version beside the file; the file is replaced only when the
    // whole document was written and synced (CloseFile).
    const int32_t opened = file->Open(this);
    int32_t outcome = 0;
    if (opened == 0 && file->IsReadOnly() != 0 && mode != kSaveCommandSaveAs) {
        // Read-only is noted rather than returned at once: the transfer goes on, and this outcome
        // is answered if it ends without error.
        outcome = kTransferReadOnly;
        AlertWithName("\"%s\" is a read-only file, changes cannot be saved to it.", ShownName(*file).c_str());
    }
    if (opened != 0 && reading)
        transferFailure = OpenFailureReason(*file);
    const std::string name = ShownName(*file);
    // The title changes before the outcome is known, which is why OpenCommand and SaveCommand keep
    // the old one to put back.
    SetTitle(name.c_str());
    int32_t r = opened == 0 ? model->Serialize(*file) : kFileNotOpen;
    const int32_t closed = file->CloseFile();
    if (opened == 0 && reading && r != 0)
        transferFailure = ReadFailureReason(model, *file, r);
    if (!reading && (opened != 0 || r != 0 || closed != 0))
        transferFailure = SaveFailureReason(*file, r);
    // A save can serialize without error and still fail at the close, where the new version
    // replaces the file. Turning r into an error keeps that from being reported as done. When
    // reading, a failed close is ignored.
    if (r == 0 && !reading && closed != 0)
        r = kFileNotOpen;
    if (r == 0)
        return outcome != 0 ? outcome : kTransferDone;
    if (r == kLoadCancelled)
        return kTransferCancelled;
    if (r == kArrayOutOfMemory || r == -3)
        return kTransferNoMemory;
    return kTransferFailed;
}

// ---- V_DesignDocWindow ----------------------------------------------------------------------------

void V_DesignDocWindow::ReleaseFrameWindow()
{
    // The window is passed on to the application frame so that it can outlast this garden. The
    // application frame itself, or a frame without a window, has nothing to pass.
    if (gApplicationFrame != nullptr && gApplicationFrame != this && FrameWindow() != nullptr)
        HandOverWindow(gApplicationFrame);
}

// The order matters: the libraries must be handed back before V_DocWindow::Destroy, which would
// destroy them. After that call the code works on program-wide lists and touches no member of the
// frame.
void V_DesignDocWindow::Destroy()
{
    // The library frames outlive the garden: the application frame keeps them for the next
    // one, which takes them over without reading the libraries again.
    HandBackLibraries();
    ReleaseOleLinks();
    V_DocWindow::Destroy();
    // Textures that documents brought in go once this garden's objects no longer show them.
    // The list is the program's, not this garden's: another garden open beside it may show
    // some of them (its own, or ours that its table entries merged into), and those stay,
    // in the catalogue's list too, until a later close finds them unused. Each leaves the
    // list before it is freed: its owner is another list, so deleting it leaves this one
    // as it was.
    if (gTextureLibrary != nullptr)
        gTextureLibrary->RemoveCatalogueTextures();
    // Counting down keeps the indexes still to be visited valid while entries are removed. Null
    // entries are removed as well.
    if (gDocumentTextures != nullptr)
        for (int32_t i = gDocumentTextures->Count() - 1; i >= 0; --i) {
            V_Texture* texture = gDocumentTextures->Item(i);
            if (texture != nullptr && texture->InUse())
                continue;
            // A texture that could not be taken off the list must not be deleted, or the list
            // would point at freed memory, so the loop ends here.
            if (gDocumentTextures->Remove(i) != 0)
                break;
            if (texture != nullptr)
                texture->Delete();
        }
}

// Can be run more than once: the cookie and each link are cleared after release, so a second run
// finds nothing to let go.
void V_DesignDocWindow::ReleaseOleLinks()
{
    if (gDocumentFrameHooks.releaseOleObject != nullptr)
        gDocumentFrameHooks.releaseOleObject(this);
    // The table holds its own registration of the object, separate from the links below, so it is
    // revoked by its cookie. The cookie is cleared even when the table cannot be had.
    if (runningObjectCookie != 0) {
        plat::IRunningObjectTable* table = nullptr;
        if (plat::GetRunningObjectTable(0, &table) == plat::S_OK) {
            table->Revoke(runningObjectCookie);
            table->Release();
        }
        runningObjectCookie = 0;
    }
    // The links have different interface types, hence the generic parameter. It is a reference to
    // the pointer, so the null reaches the member itself.
    auto let = [](auto*& link) {
        if (link != nullptr)
            link->Release();
        link = nullptr;
    };
    let(oleMoniker);
    let(oleClientSite);
    let(oleAdviseHolder);
    let(dataAdviseHolder);
    let(oleDataObject);
}

void V_DesignDocWindow::OpenLibrary(int32_t n3, int32_t n2) { OpenLibraries(n3, n2); }

// Null when side panels are switched off, when no library is active, or when the active one has no
// gallery window.
V_Window* V_DesignDocWindow::SidePanelWindow()
{
    const V_DocWindow* front = ActiveLibraryWindow();
    return gSidePanels != 0 && front != nullptr ? front->GalleryWindow() : nullptr;
}

void V_DesignDocWindow::Open3DLibrary(int32_t n)
{
    // Taking over comes first, so the open hook finds a library the application frame had already
    // loaded in this frame's slot.
    TakeOverLibrary(true);
    V_DocWindow::Open3DLibrary(n);
}

void V_DesignDocWindow::Open2DLibrary(int32_t n)
{
    TakeOverLibrary(false);
    V_DocWindow::Open2DLibrary(n);
}

V_Window* V_DesignDocWindow::WalkViewWindow() const
{
    return model != nullptr ? model->FindViewWindow(kKindWalkWindow) : nullptr;
}

V_Window* V_DesignDocWindow::DesignWindow() const
{
    return model != nullptr ? model->FindViewWindow(kKindDesignWindow) : nullptr;
}

// Answers 1 when the frame is ready and 0 when a step failed. What was made before a failure stays
// in the members, where Cleanup releases it.
int32_t V_DesignDocWindow::Setup(int32_t code, V_FileStream* fileObject)
{
    designWindow = walkWindow = nullptr;
    embedded = 0;
    windowClass = 1;
    if (gDocumentFrameHooks.buildMenus != nullptr)
        gDocumentFrameHooks.buildMenus(this);
    library2D = library3D = nullptr;
    library2DIndex = library3DIndex = -1;
    sidePanelFlag = 0;
    file = fileObject;
    if (file != nullptr) {
        const std::string name = ShownName(*file);
        SetTitle(name.c_str());
        MarkUntitled();  // until the file was read
    }
    SetTitlePrefix("Yardora Plantwright");
    // CreateModel reads the frame's title and untitled mark back and applies them to the model, so
    // both are set before it.
    CreateModel(kKindDocument);
    if (model == nullptr)
        return 0;
    if (gDocumentFrameHooks.bindMenus != nullptr)
        gDocumentFrameHooks.bindMenus(this);
    // A new garden comes without a file object, but SaveCommand and the reading part of
    // OpenCommand answer 1 without one, so an unnamed one is made.
    if (file == nullptr) {
        file = NewObject<V_FileStream>();
        if (file == nullptr)
            return 0;
        (void)file->Init(code, kDocumentExtension, kDocumentCreator, "Yardora Plantwright (*.RUR)|*.RUR|", "Save As");
        (void)file->AddFilter(kSiblingExtension, "Morvex VR (*.MVR)|*.MVR|");
        (void)file->AddFilter(0, "All Files (*.*)|*.*|");
    }
    if (gDocumentFrameHooks.makeOleObject != nullptr)
        gDocumentFrameHooks.makeOleObject(this, 0);
    // A non-zero answer fails the whole Setup. The OLE hook has run with 0 before the document is
    // opened and runs with 1 just when opening went well.
    if (OpenCommand(code) != 0)
        return 0;
    if (gDocumentFrameHooks.makeOleObject != nullptr)
        gDocumentFrameHooks.makeOleObject(this, 1);
    return 1;
}

void V_DesignDocWindow::Cleanup()
{
    // The model goes first, while the menus and the file object that the base Cleanup releases
    // still exist.
    if (model != nullptr)
        model->Destroy();
    model = nullptr;
    V_DocWindow::Cleanup();
}

void V_DesignDocWindow::ShowPreferences(int32_t environment)
{
    if (gDocumentFrameHooks.showPreferences != nullptr && model != nullptr)
        gDocumentFrameHooks.showPreferences(this, environment);
}

// Answers 0 when the command was dealt with and 1 when nothing was opened. An external open runs
// like the plain Open command, except that cancelling it answers 0.
int32_t V_DesignDocWindow::OpenCommand(int32_t code)
{
    if (gDocumentFrameHooks.openCommand != nullptr)
        return gDocumentFrameHooks.openCommand(this, code);
    char saved[kTitleCapacity];
    GetTitle(saved);
    bool external = false;
    if (code == kOpenExternal) {
        code = kStartOpenCommand;
        external = true;
    }
    // The other start codes read no file; for a new garden the model is just moved to state 1.
    if (code != kOpenRevert && code != kStartOpenCommand && code != kStartNamedFile) {
        if (model != nullptr && (code > kOpenExternal || code == kStartUntitled || code == kStartFileNew))
            (void)model->OnState(1);
        return 0;
    }
    if (model == nullptr || file == nullptr)
        return 1;
    (void)file->SetDialog(code, "Open");
    int32_t outcome = 0;
    // An untouched new garden is empty (1) and unmodified (0), so the test is false and the file
    // is read into this frame. An empty but modified garden, or one with content, takes the
    // branch.
    if (code == kStartOpenCommand && !(IsEmpty() != 0 && IsModified() == 0)) {
        // A document with content opens the file in a new frame, once one was chosen (this
        // frame may be gone after).
        V_FileStream* chosen = NewOpenFileObject();
        if (chosen == nullptr || chosen->ChooseFile(this) != 0 || gOpenDocumentFileHook == nullptr) {
            // Until the hook is called the file object belongs to this function, so a cancelled
            // dialog or a missing hook must release it here.
            if (chosen != nullptr)
                chosen->Destroy();
            return external ? 0 : 1;
        }
        (void)chosen->SetDialog(kStartNamedFile, "Open");
        // The code is kStartNamedFile because the file has already been chosen. The hook takes the
        // object over, so it is not destroyed here.
        gOpenDocumentFileHook(chosen, kStartNamedFile);
        return 0;
    }
    if (code == kOpenRevert) {
        // An emptied saved document still has its file to go back to.
        if (IsModified() == 0 || (IsEmpty() != 0 && IsUntitled() != 0)) {
            outcome = kTransferCancelled;
        } else {
            // An answer other than 1 leaves the garden as it is, and the command counts as dealt
            // with.
            if (AskDiscardChanges(saved) != 1)
                return 0;
            // A new, empty model is made first, so the file is not read on top of the old content.
            CreateModel(kKindDocument);
            if (model == nullptr)
                return 1;
        }
    }
    // Zero means nothing is decided yet. A revert with nothing to go back from has already set
    // kTransferCancelled and so skips both the dialog and the reading.
    if (outcome == 0)
        outcome = file->ChooseFile(this) != 0 ? kTransferCancelled : TransferDocument(code);
    int32_t answer = 0;
    switch (outcome) {
    case kTransferDone:
        (void)model->OnState(1);
        return 0;
    // A read-only file counts as opened, but the frame is marked untitled below, so SaveCommand
    // turns a later Save into Save As.
    case kTransferReadOnly:
    case 0:
        (void)model->OnState(1);
        answer = 0;
        break;
    case kTransferNoMemory:
        // The alert needs the file's name, so it comes before SetTitle, which renames the file
        // object to the old title.
        AlertWithName("There was not enough memory to load \"%s.\"", ShownName(*file).c_str());
        SetTitle(saved);
        model->SetModified(0);
        answer = 1;
        break;
    case kTransferCancelled:
        SetTitle(saved);
        model->SetModified(0);
        // With 0 Setup keeps the frame after a cancelled external open; with 1 it would fail.
        answer = external ? 0 : 1;
        break;
    default:
        DocumentAlert(LoadFailureText("Error in loading file \"%s.\"", ShownName(*file), TransferFailure()).c_str());
        (void)model->OnState(1);
        SetTitle(saved);
        model->SetModified(0);
        answer = 1;
        break;
    }
    // Only a file read in full titles the document; a later Save asks for a name.
    MarkUntitled();
    return answer;
}

// Answers 0 when the document was written or needed no saving and 1 when nothing was saved.
int32_t V_DesignDocWindow::SaveCommand(int32_t kind)
{
    if (gDocumentFrameHooks.saveCommand != nullptr)
        return gDocumentFrameHooks.saveCommand(this, kind);
    if (embedded != 0 && kind != kSaveCommandSibling)
        return 0;  // the container saves an embedded document
    if (model == nullptr || file == nullptr)
        return 1;
    char titleBuffer[kTitleCapacity];
    GetTitle(titleBuffer);
    const int32_t wasUntitled = IsUntitled();
    if (kind == kSaveCommandSave) {
        // An unmodified garden with content needs no writing. An empty one goes on, so a blank
        // garden can still be saved.
        if (IsModified() == 0 && IsEmpty() == 0)
            return 0;
        if (wasUntitled != 0)
            kind = kSaveCommandSaveAs;
    }
    // Send and the sibling type come with files/.
    if (kind != kSaveCommandSave && kind != kSaveCommandSaveAs && kind != kSaveCommandCopy)
        return 1;
    (void)file->SetDialog(kind, "Save As");
    // Any non-zero answer from the dialog counts as cancelled, so no alert is shown for it below.
    const int32_t outcome = file->ChooseFile(this) != 0 ? kTransferCancelled : TransferDocument(kind);
    if (outcome == kTransferDone || outcome == kTransferReadOnly) {
        // A copy leaves the modified flag alone, because the garden's own file still lacks the
        // changes.
        if (kind != kSaveCommandCopy)
            model->SetModified(0);
        return 0;
    }
    if (outcome == kTransferFailed)
        DocumentAlert(LoadFailureText("Error in saving file \"%s.\"", titleBuffer, TransferFailure()).c_str());
    // After a failed Save or Save As a named document takes the file object's current name. A copy
    // or an untitled garden goes back to its earlier title, and SetTitle then gives the file
    // object that name too.
    if (kind != kSaveCommandCopy && wasUntitled == 0)
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", ShownName(*file).c_str());
    SetTitle(titleBuffer);
    if (wasUntitled != 0)
        MarkUntitled();
    return 1;
}
