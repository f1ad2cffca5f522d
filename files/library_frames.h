// V_LibraryDocWindow: the frame of an object library. Either a library document of its own
// (a file the user opened) or one of the two libraries a design frame shows in its side
// panel (the current 3-D and 2-D gallery), attached to that frame as its host.
//
// A library frame never makes a system window: its one view, the gallery window
// (catalogue/library_document.h), lives in the active frame's window in the side-panel
// column. Its model is a V_LibraryDocument, which owns the frame's file object once the
// model exists (the frame keeps pointing at it).
//
// Library edits are made in the file as they happen, so "saving" a library writes only
// what the file does not hold yet: an empty library under a new name, or a copy of the
// library under another name. Saving over the library's own file writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "document/doc_window.h"
#include "files/frame_menus.h"  // the window classes

class V_FileStream;
class V_LibraryDocument;
class V_LibraryWalkWindow;
class V_Window;

// The library file type and its Open dialog.
constexpr uint32_t kLibraryExtension = 0x414D4200;  // 'AMB' with a zero byte
constexpr const char* kLibraryFilter = "AmbleLibrary (*.AMB)| *.AMB|";
constexpr const char* kLibraryOpenTitle = "Open Library";
constexpr const char* kLibrarySaveTitle = "Save Library As";
// The model kind a frame makes its document with.
constexpr int32_t kLibraryModelKind = 60;

class V_LibraryDocWindow : public V_DocWindow {
public:
    // ---- The frame's slots --------------------------------------------------------------
    // The base setup (menus with the plain Edit menu), title prefix "Yardora Plantwright
    // Library", window class 2; the file object given, or a new one for the Open dialog;
    // the model (CreateModel 60); then OpenCommand(code). 1, or 0 when any step failed
    // (V_DocFrame::Init then destroys the frame; its caller frees it).
    int32_t Setup(int32_t code, V_FileStream* file) override;
    // The model (which owns the file object), then the menus.
    void Cleanup() override;
    // 5 nothing to revert; 6 Open (a new document when this library has items; the dialog
    // with a "New" button when it is empty); 9 the named file; 500 a new design frame
    // through the Open dialog. 0 when the library is shown, 1 when nothing was loaded (a
    // load failure was shown); every other code 1.
    int32_t OpenCommand(int32_t code) override;
    // 1 Save (nothing when not modified; an untitled library asks for a name), 2 Save As,
    // 3 Save a Copy, all through "Save Library As". 0 saved, 1 failed or cancelled (the
    // modified flag stays).
    int32_t SaveCommand(int32_t kind) override;
    // No system window: clears the title, prefix, untitled mark and window handles.
    void CreateFrameWindow(int32_t startCode) override;
    void LayoutSidePanel(int32_t) override {}
    // Closing the gallery shown in a host's side panel (Alt+F4) takes the panel away as
    // Window > Gallery does: 1, taken. Any other window goes to the model.
    int32_t TakeWindowClose(V_Window* window) override;
    void ReleaseFrameWindow() override {}

    // ---- Its own operations ---------------------------------------------------------------
    // Kind 60: a new V_LibraryDocument owned by this frame, given the file object as its
    // library stream; the File and Edit menus are pointed at it (a model already there is
    // kept). Another kind: the model opens a view of it.
    void CreateModel(int32_t kind);
    // The transfer through the file object in its mode. Reading: the gallery window is
    // opened in the side-panel column of the active frame (204 pixels wide, down to its
    // status line) and the library read into it. Writing: what the file does not hold yet
    // (see above). 1 done (the title then names the file), 5 failed.
    [[nodiscard]] int32_t ReadWriteLibrary();

    [[nodiscard]] V_LibraryDocument* Library() const;
    // The gallery view and its system window, or null before the library was read.
    [[nodiscard]] V_LibraryWalkWindow* GalleryView() const;
    [[nodiscard]] V_Window* GalleryWindow() const;

    // Side-panel state: set on the 3-D window when it opens and cleared on it when a 2-D
    // library opens; visible after setup and inverted by the panel's toggle; the design
    // frame whose side panel holds this library (null for a library of its own).
    [[nodiscard]] int32_t IsInFront() const { return inFront; }
    void SetInFront(int32_t flag) { inFront = flag; }
    [[nodiscard]] int32_t IsVisible() const { return visible; }
    void SetVisible(int32_t flag) { visible = flag; }
    // The host frame counts only while this frame is attached to it (AttachToHost): a host
    // that went away detached its frames, and is never reached through here.
    [[nodiscard]] V_DocWindow* HostFrame() const { return hostFrame != nullptr && Host() == hostFrame ? hostFrame : nullptr; }
    void SetHostFrame(V_DocWindow* frame) { hostFrame = frame; }

protected:
    ~V_LibraryDocWindow() override = default;

private:
    void MarkLibraryUntitled();
    [[nodiscard]] int32_t ReadLibrary();
    [[nodiscard]] int32_t WriteLibrary();

    int32_t inFront = 0;
    int32_t visible = 0;
    V_DocWindow* hostFrame = nullptr;
    // The file the library was last read from or written to ("" for none): what a save
    // under another name copies.
    std::string libraryPath;
};

// A new library frame made by Init(code, file, mode) (mode 1 without a window of the
// frame's own, as the side panels make them; 2 for a library document of its own). The
// file object goes to the frame in any case. Null when it did not open (the frame is freed).
[[nodiscard]] V_LibraryDocWindow* NewLibraryFrame(int32_t code, V_FileStream* file, int32_t mode);
