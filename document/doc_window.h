// V_DocWindow: the frame window of an open document. Over the framework's V_DocFrame it
// owns the document's model (a V_SceneDocument), the file object that names the document's
// file and carries the Open and Save dialog settings, and the places of the frame's menus
// and library side panels. V_DesignDocWindow is the frame of garden designs: its Setup
// makes the model and its file object with the document file types, then reads the file.
//
// The framework's slots: Open is Setup, CloseContents is Cleanup, Save is SaveCommand,
// WindowEvent passes the model's view events on.
//
// Menus, the transfer with backup and progress (ReadWriteDocument) and the library side
// panels come through gDocumentFrameHooks (document/document_hooks.h), which files/
// installs; until then the frame reads and writes through its file object, and a save
// replaces the file safely (the previous file stays whole when the write fails anywhere).
// The design frame keeps its embedding links (moniker, running-object registration, the
// container's client site, the advise holders) as plain references.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "document/document_hooks.h"
#include "framework/doc_frame.h"
#include "plat/ole.h"

class V_FileStream;
class V_OleObject;
class V_SceneDocument;

// The documents' alerts ("Cannot load \"%s.\"", the load and save failures): an OK alert,
// or gDocumentAlertHook (document/document_hooks.h) when set.
void DocumentAlert(const char* message);
// DocumentAlert of `format` with the one "%s" filled by `name`.
void AlertWithName(const char* format, const char* name);
// The file's name and extension as titles and alerts show it (the program's code page).
[[nodiscard]] std::string ShownName(const V_FileStream& file);

// Outcomes of a transfer (OpenCommand and SaveCommand map them to their answers).
constexpr int32_t kTransferDone = 1;
constexpr int32_t kTransferCancelled = 2;
constexpr int32_t kTransferNoMemory = 4;
constexpr int32_t kTransferFailed = 5;
constexpr int32_t kTransferReadOnly = 7;

// Save kinds of SaveCommand.
constexpr int32_t kSaveCommandSave = 1;
constexpr int32_t kSaveCommandSaveAs = 2;
constexpr int32_t kSaveCommandCopy = 3;
constexpr int32_t kSaveCommandSend = 4;
constexpr int32_t kSaveCommandSibling = 12;

// Open codes of OpenCommand besides the start codes of framework/doc_frame.h.
constexpr int32_t kOpenRevert = 5;
constexpr int32_t kOpenExternal = 500;

// The document file type.
constexpr uint32_t kDocumentExtension = 0x52555200;  // 'RUR' with a zero byte
constexpr uint32_t kDocumentCreator = 0x52555220;    // 'RUR '
constexpr uint32_t kSiblingExtension = 0x4D565200;   // 'MVR' with a zero byte

// A new file object for the Open dialog: dialog kind 6 titled "Open", the document's
// type and filters (null without memory).
[[nodiscard]] V_FileStream* NewOpenFileObject();

class V_DocWindow : public V_DocFrame {
public:
    // ---- The framework's slots ----------------------------------------------------------
    int32_t Open(int32_t startCode, V_FileStream* file) override { return Setup(startCode, file); }
    void CloseContents() override { Cleanup(); }
    int32_t Save(int32_t kind) override { return SaveCommand(kind); }
    // Names the file object, gives the model the title, then the frame's own.
    void SetTitle(const char* text) override;
    // Codes 5, 6 and 9 go to OpenDocumentFile unchanged, 500 as 6; others do nothing. 0.
    int32_t OpenCommand(int32_t code) override;
    // The model's modified flag; 0 without a model.
    int32_t IsModified() override;
    // A window's event goes to the model as a view event.
    void WindowEvent(V_Window* window, int32_t code) override;
    int32_t TakeWindowClose(V_Window* window) override;
    // The library frames the frame still holds go with it; a library frame leaves the
    // panel of the frame that holds it.
    void Destroy() override;

    // ---- Its own operations ---------------------------------------------------------------
    // Library frames: menus, the file object, title prefix; 1.
    virtual int32_t Setup(int32_t code, V_FileStream* file);
    // Destroys the menus and the file object.
    virtual void Cleanup();
    // None here (1: nothing saved).
    virtual int32_t SaveCommand(int32_t kind);
    // The model's view event; an answer other than -1 becomes the last view kind.
    virtual int32_t ViewEvent(V_Window* window, int32_t event);

    // Kind 60: a new model replaces the old (whose windows are destroyed first); then the
    // title is set again. Another kind: the model opens a view of it.
    void CreateModel(int32_t kind);
    // 1 without a model, else whether its world is empty.
    [[nodiscard]] int32_t IsEmpty();
    [[nodiscard]] int32_t GetWindowClass() const { return windowClass; }
    // 1 when both file objects have the same name and extension (folders not compared).
    [[nodiscard]] int32_t IsSameFile(V_FileStream* other) const;
    [[nodiscard]] V_SceneDocument* Model() const { return model; }
    [[nodiscard]] V_FileStream* File() const { return file; }
    [[nodiscard]] int32_t LastViewKind() const { return lastViewKind; }
    // Which library the side panel shows: 1 the three-dimensional one.
    [[nodiscard]] int32_t SidePanelFlag() const { return sidePanelFlag; }

    // ---- The library side panel (files/side_panel.h, through gDocumentFrameHooks) ----------
    // The library frames of the panel and the gallery numbers they show (-1 none).
    [[nodiscard]] V_DocWindow* Library3D() const { return library3D; }
    [[nodiscard]] V_DocWindow* Library2D() const { return library2D; }
    [[nodiscard]] int32_t Library3DIndex() const { return library3DIndex; }
    [[nodiscard]] int32_t Library2DIndex() const { return library2DIndex; }
    // The library frame in front: the three-dimensional one while the side-panel flag is set.
    [[nodiscard]] V_DocWindow* ActiveLibraryWindow() const { return sidePanelFlag != 0 ? library3D : library2D; }
    // Gallery library n of its kind into the panel, in front.
    virtual void Open3DLibrary(int32_t n);
    virtual void Open2DLibrary(int32_t n);
    // The 2-D library n2 behind the 3-D library n3, then the first texture set.
    void OpenLibraries(int32_t n3, int32_t n2);
    // When `flag` equals the side-panel flag, the library behind comes to the front.
    void SwapLibraryPanes(int32_t flag);
    void ShowLibraryPane(int32_t flag) { SwapLibraryPanes(flag); }
    // The MDI client beside the panel; toggle 1 shows or hides the panel first, keeping the
    // garden's windows where they are on the screen.
    void LayoutSidePanel(int32_t toggle) override;
    void LayoutGallery(int32_t toggle) { LayoutSidePanel(toggle); }
    // The gallery choices and the texture set (-142, -141, -140) when not attached to a host.
    void Notify(int32_t code, int32_t argument) override;
    // The library frame's gallery window (its model's view of kind 68), or null.
    [[nodiscard]] V_Window* GalleryWindow() const;

    // The transfer of the model through the file object in `mode` (5, 6, 9 read; 1, 2, 3, 4
    // write): through gDocumentFrameHooks.readWriteDocument when installed. An outcome.
    [[nodiscard]] int32_t TransferDocument(int32_t mode);
    // Why the last transfer failed, said after the failure's message; "" when it did not
    // fail or nothing more is known. Every transfer sets it anew.
    [[nodiscard]] const std::string& TransferFailure() const { return transferFailure; }
    void NoteTransferFailure(std::string reason) { transferFailure = std::move(reason); }

protected:
    ~V_DocWindow() override = default;

    // Fields in the design's order (after the frame's).
    V_SceneDocument* model = nullptr;
    V_FileStream* file = nullptr;
    int32_t windowClass = 0;
    void* helpMenu = nullptr;
    void* fileMenu = nullptr;
    void* editMenu = nullptr;
    int32_t lastViewKind = 0;
    V_DocWindow* library2D = nullptr;
    V_DocWindow* library3D = nullptr;
    int32_t library2DIndex = -1;
    int32_t library3DIndex = -1;
    int32_t sidePanelFlag = 0;

    // Takes the application frame's library frame of the kind when this frame has none: it
    // is detached from there and attached here with its number (the panel then shows it).
    void TakeOverLibrary(bool threeD);
    // Gives both library frames (with numbers and flag) to the application frame.
    void HandBackLibraries();

private:
    friend class V_SidePanel;
    [[nodiscard]] int32_t OwnTransfer(int32_t mode);

    std::string transferFailure;
};

class V_DesignDocWindow : public V_DocWindow {
public:
    // Hands the frame's window over to the application frame (a new design then takes it).
    void ReleaseFrameWindow() override;
    // The library side panels go back to the application frame, then the frame goes.
    void Destroy() override;
    // The gallery window of the library in front (none without side panels).
    V_Window* SidePanelWindow() override;
    // Take the application frame's library frame of the kind first.
    void Open3DLibrary(int32_t n) override;
    void Open2DLibrary(int32_t n) override;
    // The Walk View and Design windows the design document made for this frame (or null).
    [[nodiscard]] V_Window* WalkViewWindow() const;
    [[nodiscard]] V_Window* DesignWindow() const;
    // 5 Revert, 6 Open, 9 the named file, 500 Open from outside a menu: 0 when the document
    // is open and shown, 1 when nothing was loaded. 7 and 8 (a new document) and 501 up tell
    // the model it is shown: 0. Through gDocumentFrameHooks.openCommand when installed.
    int32_t OpenCommand(int32_t code) override;
    // 1 Save, 2 Save As, 3 Save a Copy: 0 saved (or nothing to save), 1 failed or cancelled.
    // Through gDocumentFrameHooks.saveCommand when installed (which adds 4 Send and 12 Save
    // As in the sibling type); without it those two answer 1.
    int32_t SaveCommand(int32_t kind) override;
    // Menus, the model (kind 60), the file object (dialog kind = code, three filters,
    // "Save As"), then OpenCommand(code): 1, or 0 when the open failed.
    int32_t Setup(int32_t code, V_FileStream* file) override;
    void Cleanup() override;
    // OpenLibraries through the side-panel hook.
    void OpenLibrary(int32_t n3, int32_t n2);
    // The preferences dialog through gDocumentFrameHooks.showPreferences (nothing without).
    void ShowPreferences(int32_t environment);
    // Set once a container named the embedded object; its container saves it.
    [[nodiscard]] int32_t IsEmbedded() const { return embedded; }
    void SetEmbedded(int32_t flag) { embedded = flag; }

    // The embedding links; each is absent (null, 0) until the embedding code or the save
    // path sets it. The frame holds one reference to each interface and lets them go (and
    // withdraws the running-object registration) when it is destroyed.
    plat::IMoniker* oleMoniker = nullptr;  // the file moniker of the saved document
    uint32_t runningObjectCookie = 0;      // 0 = not registered
    plat::IOleClientSite* oleClientSite = nullptr;
    plat::IOleAdviseHolder* oleAdviseHolder = nullptr;
    plat::IDataAdviseHolder* dataAdviseHolder = nullptr;
    plat::IDataObject* oleDataObject = nullptr;  // what data-change advises are given
    // The frame's own OLE object (files/ole_objects.h), made and freed through
    // gDocumentFrameHooks.makeOleObject and releaseOleObject.
    V_OleObject* oleObject = nullptr;

protected:
    ~V_DesignDocWindow() override = default;
    void ReleaseOleLinks();

    V_Object* designWindow = nullptr;
    V_Object* walkWindow = nullptr;
    int32_t embedded = 0;
};
