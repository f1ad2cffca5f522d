// V_DocFrame: the framework's document. It owns a top-level frame window of the class
// "Morvex:DocProc" with its MDI client area and menu bar, the windows opened on the
// document (V_Window), and the document's title. The program's document classes derive
// from it and supply content, saving and menus through its virtual operations.
//
// All document frames are in gDocumentList; one more, the application frame, stays
// outside it from start-up on: it never has content and keeps the frame window alive
// while no document is open, so the same frame window passes from document to document.
//
// Lifecycle: NewObject, Init (mode 1 without frame window, 2 with), then windows come and
// go; Destroy tears the frame down (the caller frees it with Free). Closing goes through
// ConfirmClose (the save prompt) and QuitApplication; when the last frame is gone the
// program quits (WM_QUIT 0).
#pragma once

#include <cstdint>
#include <string>

#include "framework/framework_hooks.h"
#include "framework/v_array.h"
#include "framework/v_menu.h"
#include "framework/v_object.h"
#include "framework/v_window.h"
#include "plat/geometry.h"
#include "plat/handles.h"

namespace plat {
struct DropRec;
}
class V_FileStream;
class V_MenuBarList;
class V_PrintPort;
class V_StatusLine;
class V_Window;

// Start codes of Init, CreateFrameWindow and Open (chosen by OpenDocumentFile).
constexpr int32_t kStartOpenCommand = 6;
constexpr int32_t kStartUntitled = 7;   // at start-up or for embedding
constexpr int32_t kStartFileNew = 8;
constexpr int32_t kStartNamedFile = 9;  // on the command line or dropped
constexpr int32_t kStartHidden = -1;    // make the frame window without showing it

constexpr int32_t kFrameWithoutWindow = 1;
constexpr int32_t kFrameWithWindow = 2;

// AskSaveChanges answers.
constexpr int32_t kSaveYes = 1;
constexpr int32_t kSaveNo = 2;
constexpr int32_t kSaveCancel = 3;

constexpr int32_t kTitleCapacity = 256;
constexpr int32_t kStatusLineHeight = 20;
constexpr int32_t kSidePanelWidth = 204;

// Menu command identifiers: 5012 + 64 x menu number + item number.
constexpr int32_t kFirstMenuCommand = 5012;
[[nodiscard]] constexpr int32_t MenuNumberOfCommand(int32_t id) { return (id - 5012) >> 6; }
[[nodiscard]] constexpr int32_t ItemOfCommand(int32_t id) { return (id - 20) & 63; }

class V_DocFrame : public V_WindowOwner {
public:
    // 1, or 0 when opening the document failed (the frame is then destroyed; the caller
    // frees it with Free).
    [[nodiscard]] int32_t Init(int32_t startCode, V_FileStream* file, int32_t mode);

    virtual V_Window* SidePanelWindow() { return nullptr; }
    virtual void LayoutSidePanel(int32_t) {}
    virtual void ReleaseFrameWindow() {}
    virtual void CreateFrameWindow(int32_t startCode);
    // Makes the status line over the frame window's client area (none without a window).
    virtual void CreateStatusLine();
    // Tears the frame down without freeing it.
    void Destroy() override;
    virtual void SetTitle(const char* text);
    virtual void GetTitle(char* out) const;  // out holds kTitleCapacity characters
    virtual void Notify(int32_t code, int32_t argument);
    // 0 when saved, non-zero when not (the base saves nothing: 1); kind 1 Save, 2 Save As.
    virtual int32_t Save(int32_t kind);
    virtual int32_t OpenCommand(int32_t) { return 0; }
    virtual int32_t IsModified() { return 0; }
    // 1 when the document opened.
    virtual int32_t Open(int32_t startCode, V_FileStream* file);
    virtual void CloseContents() {}
    // The host path of the document's own file, or "" while it has none (untitled).
    [[nodiscard]] virtual std::string DocumentPath() const { return {}; }
    void WindowEvent(V_Window* window, int32_t code) override;

    // Frees a frame that was destroyed (or never initialised).
    void Free();

    [[nodiscard]] int32_t AddWindow(V_Window* window);
    void RemoveWindow(V_Window* window) override;
    [[nodiscard]] int32_t WindowCount() const { return windows != nullptr ? windows->Count() : 0; }
    int32_t ActivateWindow(V_Window* window) override;

    // kSaveNo for an unmodified document, else the answer of ShowSavePrompt.
    [[nodiscard]] int32_t AskSaveChanges();
    // The save prompt "Save changes to \"%s\"?" for the title: kSaveYes, kSaveNo or
    // kSaveCancel. The frame's is the program's dialog (framework/alert.h).
    [[nodiscard]] virtual int32_t ShowSavePrompt(const char* documentTitle);
    [[nodiscard]] int32_t ConfirmClose();
    void CloseAndDelete() override;
    int32_t QuitApplication();

    void NewDocument(int32_t startCode);
    void NewDocumentFromMenu() { NewDocument(kStartFileNew); }

    void SetTitlePrefix(const char* text);
    void GetTitlePrefix(char* out) const;
    [[nodiscard]] int32_t IsUntitled() const { return untitled; }
    // Every SetTitle clears the untitled mark; a document without a file of its own sets it
    // again after giving itself a title.
    void MarkUntitled() { untitled = 1; }
    [[nodiscard]] int32_t IsBeingDestroyed() const override { return beingDestroyed; }
    [[nodiscard]] const char* Title() const { return title; }

    [[nodiscard]] V_MenuBarList* MenuBarList() const { return menuBarList; }
    [[nodiscard]] V_DocFrame* HostOrSelf() { return host != nullptr ? host : this; }
    [[nodiscard]] plat::HWND FrameWindow() const override { return frameWindow; }
    [[nodiscard]] plat::HWND MdiClientWindow() const override { return mdiClient; }
    [[nodiscard]] int32_t IsParked() const { return parked; }
    [[nodiscard]] V_StatusLine* StatusLine() const { return statusLine; }
    // The host's port when attached, else the frame's own.
    [[nodiscard]] V_PrintPort* PrintPort() const override
    {
        return host != nullptr ? host->printPort : printPort;
    }

    // Attaching makes this frame borrow the host's menus, printer port and notifications
    // (a library frame in a design frame's side panel); the host lists it and brings its
    // own active window forward. Detaching undoes both; a frame going away detaches itself,
    // and a host going away lets go of every frame attached to it.
    void AttachToHost(V_DocFrame* newHost);
    void DetachFromHost();
    [[nodiscard]] V_DocFrame* Host() const { return host; }
    [[nodiscard]] int32_t AttachedCount() const { return attached != nullptr ? attached->Count() : 0; }
    [[nodiscard]] V_DocFrame* AttachedAt(int32_t i) const
    {
        return attached != nullptr && i >= 0 && i < attached->Count() ? attached->Item(i) : nullptr;
    }

    void HandOverWindow(V_DocFrame* other);
    void StatusLineRect(plat::Rect& out) const;
    void SidePanelRect(plat::Rect& out) const;
    void GetClientScreenRect(plat::Rect& out) const;
    void SetClientScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ParkOffscreen();
    void RestoreParkedPosition() override;
    void SetStatusText(const char* text) override;
    // Through the program's OK alert (framework/alert.h).
    void ShowAlert(const char* message) override;

    // The frame's menus (framework/frame_menus.cpp). RebuildMenuBar tears down the old
    // pop-ups, gathers the menus of the frame, its active window and that window's panes
    // into gMenuTable, sorts them, builds each and gives the bar to the MDI client; the
    // Window menu goes before the last menu when it lists more than two items.
    // RebuildWindowMenu makes the Window menu anew from the frame's windows. All act on
    // the host frame when this one is attached.
    void RebuildMenuBar();
    void RebuildWindowMenu();
    void UpdateMenus();
    [[nodiscard]] int32_t DispatchMenuCommand(int32_t menuNumber, int32_t item, int32_t flags);
    // Notification -130: the printer port's Print Setup.
    void RunPrintSetup();

    // The frame procedure's own work, reached from DocProc.
    plat::LRESULT HandleMessage(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
    // WM_DROPFILES: each dropped path opened in order as a named document, then the drop
    // ended. Only this frame's procedure calls it.
    void OpenDroppedFiles(plat::DropRec* drop);
    // WM_CREATE: the frame window exists; make the MDI client.
    void AttachFrameWindow(plat::HWND hwnd);
    void Layout();

protected:
    ~V_DocFrame() override = default;
    // For frames that never make a system window of their own: no title, prefix or
    // untitled mark, no window handles, nothing parked.
    void ForgetFrameWindow();

private:
    void FrameRectForNewWindow(plat::Rect& out) const;
    void DestroyWindowMenu();
    // The status line and the printer port (framework/frame_parts.cpp).
    void MakePrintPort();
    void DisposePrintPort();
    void ReadPrinterChoice();
    void DisposeOwnStatusLine();
    void MoveStatusLine();
    void GiveStatusLineTo(V_DocFrame* other);

    // Fields in the design's order; all zero is a frame not yet set up.
    V_MenuBarList* menuBarList = nullptr;
    V_TypedArray<V_Window*>* windows = nullptr;
    V_DocFrame* host = nullptr;
    V_TypedArray<V_DocFrame*>* attached = nullptr;
    char title[kTitleCapacity] = {};
    char titlePrefix[kTitleCapacity] = {};
    int32_t untitled = 0;
    V_PrintPort* printPort = nullptr;
    int32_t beingDestroyed = 0;
    V_StatusLine* statusLine = nullptr;
    plat::HWND frameWindow = nullptr;
    plat::HWND mdiClient = nullptr;
    int32_t parked = 0;
    plat::Rect parkedRect{};
};

// The application frame (outside gDocumentList), the untitled counter (-1: every new
// document is "Untitled"), and the status-line and side-panel switches. The active frame
// is kept with the windows (GetActiveOwner, v_window.h).
extern V_DocFrame* gApplicationFrame;
extern int32_t gUntitledCounter;
extern int32_t gStatusLines;
extern int32_t gSidePanels;

void RegisterApplicationFrame(V_DocFrame* frame);
[[nodiscard]] V_DocFrame* GetMainDocFrame();
[[nodiscard]] V_DocFrame* GetActiveDocFrame();
void SetActiveDocFrame(V_DocFrame* frame);
// Stores the frame's MDI client and frame window as the front ones, gFrontMdiClient and
// gFrontFrameWindow of framework/app_init.h (null clears both).
void SetFrontFrame(V_DocFrame* frame);

// Rebuilds the bar of the active window's frame, else of the first document, else of the
// main frame.
void RebuildFrontMenuBar();

// The "Window" menu of a document frame, listing its open windows. Choosing an item
// brings that window to the front.
class V_WindowListMenu : public V_Menu {
public:
    // InitMenu("Window", frame) with the title mnemonic 'W'.
    [[nodiscard]] int32_t InitWindowMenu(V_DocFrame* frame);
    void Destroy() override;
    // An item titled as the system window, which it names.
    [[nodiscard]] int32_t AppendWindow(plat::HWND window, const char* title);
    [[nodiscard]] int32_t Remove(int32_t n) override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;
    [[nodiscard]] V_DocFrame* Frame() const { return frame; }

protected:
    ~V_WindowListMenu() override = default;
    V_DocFrame* frame = nullptr;
    V_TypedArray<plat::HWND>* listed = nullptr;  // the window of each item, in item order
};

// The frame procedure of "Morvex:DocProc".
plat::LRESULT DocProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);

// Opens the file at `path` as a document of its own, as a file named at start-up is opened
// (gOpenDocumentFileHook); nothing when the path makes no file stream or no hook is there.
void OpenDocumentAtPath(const char* path);

// Documents open through gOpenDocumentFileHook (framework/framework_hooks.h).
