// V_Window: the framework's window. A view or editor window inside a document frame (an
// MDI child of the frame's client area) or a windoid: a top-level pop-up of the class
// "Morvex:WindoidProc" owned by the front frame (floating palettes, dialogs, pop-ups,
// the status line). A window holds panes, which draw and take input; the window manages
// its system window, size limits, pane list, activation, showing, hiding and closing,
// and routes keys and commands to its panes. Its owner (a V_WindowOwner: the document
// frame, V_DocFrame in doc_frame.h) hears of activation, showing, hiding and destruction
// through WindowEvent. The window layer knows frames only through V_WindowOwner.
//
// The window object lives in the first extra slot of its system window; during creation
// it is handed over through gWindowBeingCreated, never through the creation parameter.
#pragma once

#include <cstdint>

#include "framework/alert_reporter.h"
#include "framework/port.h"
#include "framework/v_array.h"
#include "framework/v_menu.h"
#include "plat/handles.h"
#include "plat/message.h"

class V_MenuBarList;
class V_Pane;
class V_PrintPort;
class V_Window;

// Flags word of Create.
constexpr int32_t kWindowCaption = 0x001;
constexpr int32_t kWindowSizable = 0x002;
constexpr int32_t kWindowSysMenu = 0x004;
constexpr int32_t kWindowFloating = 0x008;     // floating palette
constexpr int32_t kWindowDialogLike = 0x010;   // modal, with dialog navigation
constexpr int32_t kWindowModal = 0x040;
constexpr int32_t kWindowModalPopup = 0x200;
constexpr int32_t kWindowBorderless = 0x400;   // the status line
constexpr int32_t kWindowModalMask = 0x050;    // dialog-like or modal
constexpr int32_t kWindowWindoidMask = 0x458;  // any windoid kind
constexpr int32_t kWindowHandBackMask = 0x408; // windoids that give the activation back

// Close kinds.
constexpr int32_t kCloseDocument = 0;  // the owner frame closes the whole document
constexpr int32_t kCloseHide = 1;
constexpr int32_t kCloseDestroy = 2;

// WindowEvent codes.
constexpr int32_t kWindowEventActivated = 1;
constexpr int32_t kWindowEventDeactivated = 2;
constexpr int32_t kWindowEventShown = 3;
constexpr int32_t kWindowEventHidden = 4;
constexpr int32_t kWindowEventDestroyed = 5;

// Private message a windoid posts to itself to give the activation back to the frame.
// wParam kHandBackIfGone (lParam the window that had the activation): only when that
// window is gone by the time the message is taken.
constexpr uint32_t kActivationHandBackMessage = 3025;
constexpr plat::WPARAM kHandBackIfGone = 1;

// What a window asks of the document frame that owns it (V_DocFrame is the one owner).
// It also shows the alerts of whatever draws or reads in its windows (ShowAlert).
class V_WindowOwner : public V_MenuOwner, public V_AlertReporter {
public:
    // Activation, showing, hiding and destruction of one of the owner's windows
    // (kWindowEvent... above).
    virtual void WindowEvent(V_Window* window, int32_t code) = 0;
    // The window's close box, before the window closes: an owner that answers 1 has dealt
    // with it (a window lent to an editor is given back instead) and the window stays.
    virtual int32_t TakeWindowClose(V_Window*) { return 0; }
    virtual void RemoveWindow(V_Window* window) = 0;
    // Brings the window to the front in the frame that hosts it.
    virtual int32_t ActivateWindow(V_Window* window) = 0;
    // Closes the whole document (a kCloseDocument window's close box), asking first.
    virtual void CloseAndDelete() = 0;
    // Puts a frame parked off screen back before a window is made over it.
    virtual void RestoreParkedPosition() = 0;
    [[nodiscard]] virtual plat::HWND FrameWindow() const = 0;
    [[nodiscard]] virtual plat::HWND MdiClientWindow() const = 0;
    [[nodiscard]] virtual int32_t IsBeingDestroyed() const = 0;
    [[nodiscard]] virtual V_PrintPort* PrintPort() const = 0;
    // Shows the text on the owner's status line; nothing when it has none.
    virtual void SetStatusText(const char* text) = 0;

protected:
    ~V_WindowOwner() override = default;
};

// The active document frame as the windows see it; SetActiveDocFrame (doc_frame.h) sets
// it, GetActiveDocFrame answers it as the frame.
[[nodiscard]] V_WindowOwner* GetActiveOwner();
void SetActiveOwner(V_WindowOwner* owner);

class V_Window : public V_Port {
public:
    // Fills the record and makes the system window (client sizes; stored as outer sizes).
    // A failed creation leaves the window handle null.
    void Create(const plat::Rect& clientScreenRect, const char* title, int32_t minWidth,
                int32_t minHeight, int32_t maxWidth, int32_t maxHeight, int32_t compactWidth,
                int32_t compactHeight, int32_t flags, int32_t closeKind);
    // Destroys the panes, the system window and the object.
    void Destroy() override;
    void Close();
    virtual void Show();
    virtual void Hide();
    void BringToFront();
    void Activate();
    void Deactivate();

    [[nodiscard]] int32_t AddPane(V_Pane* pane);
    [[nodiscard]] int32_t RemovePane(V_Pane* pane);  // -3 when not in the list
    [[nodiscard]] V_Pane* FindPaneAt(int32_t x, int32_t y);
    [[nodiscard]] plat::HWND FindPaneWindowAt(int32_t x, int32_t y);
    [[nodiscard]] int32_t PaneCount() const { return panes != nullptr ? panes->Count() : 0; }
    // The pane at a place of the list (the order they were added in); null outside it.
    [[nodiscard]] V_Pane* PaneAt(int32_t index) const
    {
        return index >= 0 && index < PaneCount() ? panes->Item(index) : nullptr;
    }

    void SetBounds(const plat::Rect& clientScreenRect);
    void GetScreenBounds(plat::Rect& out);
    void RelayoutPanes();
    void ResizePanes(int32_t compact);
    void RefreshBounds();

    void SetTitle(const char* text);
    [[nodiscard]] plat::HWND GetHwnd() const { return hwnd; }
    [[nodiscard]] int32_t IsVisible() const;
    [[nodiscard]] int32_t IsEnabled() const;
    void SetOwner(V_WindowOwner* frame) { owner = frame; }
    [[nodiscard]] V_WindowOwner* GetOwner() const { return owner; }
    // The owner document's printer port; null without an owner.
    [[nodiscard]] V_PrintPort* GetPrintPort() const;
    [[nodiscard]] V_MenuBarList* GetMenuBarList() const { return menuBarList; }
    [[nodiscard]] int32_t Flags() const { return flags; }
    [[nodiscard]] int32_t CloseKind() const { return closeKind; }
    [[nodiscard]] int32_t IsMinimised() const { return minimised; }

    // Offers a notification code to the panes in order; the first non-zero answer.
    [[nodiscard]] int32_t HandleNotification(int32_t code, int32_t argument);
    // Offers a key to the panes in order; 1 when one took it.
    [[nodiscard]] int32_t KeyDown(int32_t key, int32_t modifiers);

    // Port operations: the client rectangle and the window's own context.
    void GetBounds(plat::Rect& out) override;
    plat::HDC AcquireDC(plat::Rect& out) override;
    void ReleaseDC(plat::HDC dc) override;

    // Called once from WM_CREATE, when the system window exists but CreateWindowEx has
    // not yet answered it.
    void SetHwndDuringCreation(plat::HWND handle) { hwnd = handle; }

    // The shared message handler of both window procedures: -1 when not handled.
    plat::LRESULT HandleMessage(uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);

protected:
    ~V_Window() override = default;

private:
    // The window's side of its panes (framework/window_panes.cpp).
    void DestroyPanes();
    void ActivatePanes(int32_t active);
    // Non-zero while a combo-box list of the pane is dropped down.
    [[nodiscard]] static int32_t PaneListDropped(V_Pane* pane);
    // Ends the pane procedure's hover state (last track call at (-1, -1)).
    static void EndPaneHover();

    void GrowToOuter(int32_t& width, int32_t& height) const;
    void GrowRectToOuter(plat::Rect& r) const;

    // Fields in the design's order; all zero is a window not yet created.
    V_WindowOwner* owner = nullptr;
    V_MenuBarList* menuBarList = nullptr;
    plat::HWND hwnd = nullptr;
    int32_t visibleBeforeDeactivation = 0;
    int32_t sizable = 0;
    int32_t minWidth = 0, minHeight = 0;
    int32_t maxWidth = 0, maxHeight = 0;
    int32_t compactWidth = 0, compactHeight = 0;
    V_TypedArray<V_Pane*>* panes = nullptr;
    int32_t minimised = 0;
    int32_t flags = 0;
    int32_t closeKind = 0;
};

// The window whose system window is being created; cleared when that window is destroyed.
extern V_Window* gWindowBeingCreated;
// While non-zero, windoids can be neither moved, sized nor re-ordered.
extern int32_t gFreezeWindoids;
void SetWindowBeingCreated(V_Window* window);
[[nodiscard]] V_Window* GetWindowBeingCreated();

// The V_Window of the frame's active MDI child (frame null: the active document frame).
[[nodiscard]] V_Window* GetActiveChildWindow(V_WindowOwner* frame);

// The window procedures of "Morvex:WindowProc" and "Morvex:WindoidProc".
plat::LRESULT WindowProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT WindoidProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT HandleWindowMessage(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);

// false: disables every enabled top-level window of the thread except `except` and keeps
// their list for that window; true: re-enables exactly the windows `except` disabled (once).
void EnableThreadWindowsExcept(plat::HWND except, bool enable);
