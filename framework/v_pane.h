// V_Pane: a rectangular area of a window that draws itself and takes the mouse, keys,
// commands, drops and help requests. Every view, editor, palette, list and dialog is a
// pane or holds panes. A placed pane has a child window of the class "Morvex:PaneProc"
// whose procedure (framework/pane_input.h) turns messages into the virtual calls below.
//
// Drawing: Focus makes the pane the current port (gCurrentPane) with its window's
// context; Unfocus undoes it. Both are idempotent and at most one pane is focused. Panes
// draw straight onto their window or through the one shared gPaneOffscreen (BeginDraw,
// EndDraw, CopyOffscreenToScreen). Draw repaints now; Invalidate asks for a later paint.
//
// Coordinates: pane coordinates have (0, 0) at the pane's top-left; frameRect is in its
// window's client coordinates. Rectangles are left, top, right, bottom with right and
// bottom exclusive. The point (-32000, -32000) stands for no point at all.
//
// Life: allocated zero-filled (NewObject), Init(flags), items added, placed by
// V_Window::AddPane (OpenInWindow), taken out by V_Window::RemovePane (CloseInWindow)
// and placeable again; Destroy removes a placed pane from its window first.
#pragma once

#include <cstdint>

#include "framework/drawing_layer.h"
#include "framework/port.h"
#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/window.h"

class V_ItemList;
class V_Item;
class V_MenuBarList;
class V_PaneFocusScope;
class V_Window;

// What a focused pane holds open on its window: the context (BeginPaint's while painting)
// and what SelectDrawingObjects replaced in it.
struct V_PaneFocusContext {
    plat::HDC dc = nullptr;
    plat::HGDIOBJ savedBrush = nullptr;
    plat::HGDIOBJ savedPen = nullptr;
    plat::HDC savedCurrentDC = nullptr;
    plat::HGDIOBJ savedFont = nullptr;
    plat::HPALETTE savedPalette = nullptr;
    plat::PAINTSTRUCT paintInfo{};
    int32_t painting = 0;
};

// Init flags.
constexpr int32_t kPaneVScroll = 0x1;
constexpr int32_t kPaneHScroll = 0x2;
constexpr int32_t kPaneDimWhenInactive = 0x4;

// Bits of `options`.
constexpr int32_t kPaneEndsLoopOnRelease = 0x10;  // a release on the pane ends the nested loop
constexpr int32_t kPaneRunsAsPopup = 0x40;         // set and cleared by RunAsPopup

// Reasons passed to AdjustFrame.
constexpr int32_t kAdjustPlacing = 1;
constexpr int32_t kAdjustResized = 2;
constexpr int32_t kAdjustBoundsQuery = 3;
constexpr int32_t kAdjustPopup = 4;  // the rectangle passed in is the screen rectangle

// Codes passed to Update (subclasses use further codes among themselves).
constexpr int32_t kUpdateFull = 1;
constexpr int32_t kUpdateScrolled = 2;
constexpr int32_t kUpdateBarsActive = 3;
constexpr int32_t kUpdateBarsInactive = 4;
constexpr int32_t kUpdatePaint = 7;  // WM_PAINT with an update region
constexpr int32_t kUpdatePrinter = 10;
constexpr int32_t kUpdatePicture = 11;

// Mouse flag word of every pane and item operation.
constexpr int32_t kMouseHeld = 0x1;
constexpr int32_t kMouseRight = 0x2;        // right press; with 0x10 Alt in key events
constexpr int32_t kMouseShift = 0x4;        // or the middle button
constexpr int32_t kMouseCtrl = 0x8;         // or the right button
constexpr int32_t kMouseMiddle = 0x10;
constexpr int32_t kMouseDoubleClick = 0x10000;
constexpr int32_t kNoPoint = -32000;

class V_Pane : public V_Port {
public:
    // ---- Port protocol ----
    // The frame rectangle computed afresh: the window's client rectangle passed through
    // AdjustFrame(kAdjustBoundsQuery) with the current scroll positions.
    void GetBounds(plat::Rect& out) override;
    // GetBounds, and the context while the pane is focused (null otherwise).
    plat::HDC AcquireDC(plat::Rect& out) override;
    void ReleaseDC(plat::HDC dc) override;
    // Prepares gPaneOffscreen for this pane (made or resized to the pane's bounds), makes
    // it the raster target and clips to localBounds; drawing goes on without it when it
    // cannot be made. 0. Nothing but the clip while drawTarget is set.
    int32_t BeginDraw() override;
    void EndDraw() override;

    // ---- The pane's own virtual operations, in slot order ----
    // Non-zero keeps the tick going while no button and no modifier is held.
    [[nodiscard]] virtual int32_t WantsTicks();
    // Every subclass calls it first from its own Init. Flags: kPane... bits.
    virtual void Init(int32_t flags);
    void Destroy() override;
    // Moves the content by (dx, dy); blocked bits 1 (vertical) and 2 (horizontal). Pane
    // scrolling (framework/pane_scroll.cpp) defines the base.
    virtual int32_t Scroll(int32_t dx, int32_t dy);
    // Marks the pane active, activates its items and scroll bars, enables its window.
    virtual void Activate();
    // Takes the content rectangle afresh and re-fits the pane to its window.
    virtual void FitToWindow();
    // Computes scrollLimits from contentRect and localBounds (framework/pane_scroll.cpp).
    virtual void ComputeScrollLimits();
    // Draws every item.
    virtual void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos);
    // The pane's place in its window's client rectangle; the base fills it. `hPos`, `vPos`
    // may be set to initial scroll positions. Reason: kAdjust...
    virtual void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason,
                             int32_t flag);
    virtual void SizeChanged();
    virtual void MouseDown(int32_t x, int32_t y, int32_t flags);
    virtual void MouseUp(int32_t x, int32_t y, int32_t flags);
    // 1 when the key was taken.
    virtual int32_t KeyDown(int32_t key, int32_t flags);
    // 1 when the command was taken.
    virtual int32_t DoCommand(int32_t code, int32_t argument);
    // inside: the point lies in localBounds. The base offers it to the items then.
    virtual void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside);
    virtual void GetContentRect(plat::Rect& out);
    // Subclasses set the line and page steps of a bar that has just been set up.
    virtual void SetupVScroll();
    virtual void SetupHScroll();
    // Non-zero when the pane takes a drop from `source`.
    [[nodiscard]] virtual int32_t AcceptsDrop(V_Pane* source);
    // (x, y) in this pane's coordinates; the pane reads what is dropped from `source`.
    virtual void Drop(int32_t x, int32_t y, V_Pane* source);
    // The 50 by 50 square centred on the point and its diagonals, with the current pen.
    virtual void DrawDragFeedback(int32_t x, int32_t y);
    virtual void ShowHelp(int32_t x, int32_t y, int32_t flags);

    // Not a slot of its own: the other half of Activate.
    void Deactivate();

    // ---- Life in a window (V_Window calls these, framework/window_panes.cpp) ----
    void OpenInWindow(V_Window* window);
    void CloseInWindow();
    void Refit(int32_t flag);
    void SetSizeHint(int32_t value);
    [[nodiscard]] plat::HWND GetHwnd() const { return hwnd; }
    [[nodiscard]] V_Window* GetWindow() const { return window; }
    // Shows the alert through the owner of the pane's window (the active owner while the
    // pane is not placed); nothing without either.
    void ReportAlert(const char* message) const;
    [[nodiscard]] V_MenuBarList* GetMenuBarList() const { return menuBars; }
    [[nodiscard]] V_ItemList* GetItems() const { return items; }
    [[nodiscard]] int32_t IsPlaced() const { return placed; }

    // ---- Items ----
    // The list owns the item from here on (destroying the pane destroys it).
    void AddItem(V_Item* item);
    // Detaches the item and hands it back to the caller (alive); kArrayNotFound when the
    // item is not the pane's. It also leaves the tab order.
    [[nodiscard]] int32_t RemoveItem(V_Item* item);
    [[nodiscard]] int32_t DispatchControlNotify(plat::HWND control, int32_t code);
    [[nodiscard]] V_Item* FindKeyItem(int32_t mask);

    // ---- Drawing ----
    // A pane set aside by a V_PaneFocusScope lets go of the context it kept when it is
    // focused anew: it is then focused as any other.
    void Focus();
    void Unfocus();
    // Redraws now (only while placed in a visible, not minimised window). Inside another
    // pane's drawing (a paint included) that drawing goes on afterwards as it was: focus,
    // context and drawing state (V_PaneFocusScope). A pane already focused stays focused.
    void Draw(int32_t code);
    // A later repaint of the whole pane, without erasing.
    void Invalidate();
    void CopyOffscreenToScreen(const plat::Rect& rect);
    // Draws the pane into another port at that port's size and restores the pane
    // exactly; the port's MakeCurrent or ReleaseCurrent error, or 0. The pane focused
    // before (this one or another, in the middle of a paint too) is focused again
    // afterwards with the context and drawing state it had; without one, none is.
    [[nodiscard]] int32_t DrawInto(V_Port* port);
    void UpdateDepth();
    void ComputeLocalBounds();

    // ---- Input (framework/pane_input.cpp) ----
    // 1 when the pane handled the press, 2 when an item took it.
    int32_t DispatchMouseDown(int32_t x, int32_t y, int32_t flags);
    void DispatchMouseUp(int32_t x, int32_t y, int32_t flags);
    void DispatchMouseTrack(int32_t x, int32_t y, int32_t flags);

    // ---- Drags and pop-ups (framework/pane_drag.cpp, framework/popup_pane.cpp) ----
    // An in-process drag from this pane until the left button is released or the capture
    // is lost; the pane under the pointer that accepts it gets the drop.
    void DragToPane();
    // Hand scrolling: while the button is held the scroll positions follow the pointer
    // from the press point (x, y) and the pane redraws with kUpdateScrolled.
    void DragScroll(int32_t x, int32_t y);
    // Shows the pane in a temporary window at (x, y) of the current pane and runs a
    // nested loop until a press outside or a release inside ends it.
    void RunAsPopup(int32_t x, int32_t y, int32_t inset, const plat::Rect* clipRect);

    // ---- Scrolling (defined with the scroll-bar objects, framework/pane_scroll.cpp) ----
    // Makes vScrollBar and hScrollBar as initFlags asks (Init calls it).
    void MakeScrollBars();
    // A WM_VSCROLL (barKind 1) or WM_HSCROLL (barKind 0) for the pane's scroll-bar object.
    void HandleScrollMessage(int32_t barKind, int32_t code, int32_t position);
    void UpdateScrollBars(int32_t redraw);
    void ScrollTo(int32_t h, int32_t v, int32_t code);
    void SaveScrollPositions();
    void RestoreScrollPositions();
    void SetVScrollUnit(int32_t n);
    void SetHScrollUnit(int32_t n);
    void SetVScrollPageStep(int32_t n);
    void SetHScrollPageStep(int32_t n);
    void SetVScrollLineStep(int32_t n);
    void SetHScrollLineStep(int32_t n);
    void SetVScrollPos(int32_t pos);
    void SetHScrollPos(int32_t pos);
    [[nodiscard]] int32_t GetVScrollPos();
    [[nodiscard]] int32_t GetHScrollPos();
    void SetVScrollRange(int32_t min, int32_t max);
    void SetHScrollRange(int32_t min, int32_t max);
    void GetVScrollRange(int32_t& min, int32_t& max);
    void GetHScrollRange(int32_t& min, int32_t& max);

    // Fields in the design's order after V_Port's. Subclasses, scrolling and the views
    // read them; all zero is a pane not yet initialised.
    V_Window* window = nullptr;         // null while not placed
    plat::Rect frameRect{};             // in the window's client coordinates
    plat::Rect frameRectCopy{};         // written with frameRect
    plat::Rect localBounds{};           // 0, 0, width, height (DrawInto: the port's bounds)
    plat::Rect contentRect{};           // scrollable extent as GetContentRect last said
    plat::Rect scrollLimits{};          // h min, v min, h max, v max of the positions
    // The scroll-bar objects (V_HScrollBar, V_VScrollBar of framework/pane_scroll.h) as the
    // items they are, so the pane attaches, activates and destroys them without knowing
    // their class; null when initFlags asks for none.
    V_Item* hScrollBar = nullptr;
    V_Item* vScrollBar = nullptr;
    plat::HWND hwnd = nullptr;          // the child window; null while not placed
    plat::PAINTSTRUCT paintInfo{};      // filled by BeginPaint while painting
    plat::HGDIOBJ ownedGdiObject = nullptr;  // deleted by Destroy
    int32_t painting = 0;               // 1 while PaneProc handles WM_PAINT
    plat::Point pressPoint{};           // the last press, pane coordinates
    int32_t active = 0;
    int32_t centerX = 0, centerY = 0;   // middle of localBounds, arithmetic shift
    int32_t drawOriginX = 0, drawOriginY = 0;  // offset inside a larger picture
    // depth: V_Port's field, bits per pixel the pane draws for
    V_ItemList* items = nullptr;
    int32_t options = 0;                // kPaneEndsLoopOnRelease, kPaneRunsAsPopup
    int32_t dimWhenInactive = 0;
    V_MenuBarList* menuBars = nullptr;
    V_Port* drawTarget = nullptr;       // set during DrawInto: no focusing, no offscreen
    int32_t initFlags = 0;
    int32_t savedHScrollPos = 0, savedVScrollPos = 0;
    int32_t placed = 0;                 // 1 from the end of OpenInWindow to CloseInWindow

protected:
    ~V_Pane() override = default;

private:
    friend class V_PaneFocusScope;
    // Moves what the pane holds open out of its fields (the pane then holds nothing) /
    // back into them.
    V_PaneFocusContext TakeFocusContext();
    void GiveFocusContext(const V_PaneFocusContext& context);
    // Ends a context taken by TakeFocusContext as Unfocus would have ended it.
    void ReleaseFocusContext(V_PaneFocusContext& context);
    // A scope that set this pane aside forgets it, and the context it kept is ended.
    void LeaveFocusScopes();
};

// Focuses a pane for one drawing that may come in the middle of another: a status-line or
// progress update during a view's paint, a pane drawn into a port from inside a drawing.
// The pane focused before is set aside with its context still open, not unfocused: a
// paint's context cannot be had again once ended (a second BeginPaint finds nothing left to
// paint). When the scope ends the pane is unfocused (unless it was the focused one), the
// pane set aside is focused again on its own context, and the current context with the
// drawing layer's state (DrawingStateScope) is as it was. Scopes nest, innermost last. A
// pane set aside that is destroyed, or focused anew meanwhile, ends its kept context then
// and is not focused again.
class V_PaneFocusScope {
public:
    // Null: only set aside (DrawInto draws into a port, focusing nothing).
    explicit V_PaneFocusScope(V_Pane* pane);
    ~V_PaneFocusScope();
    V_PaneFocusScope(const V_PaneFocusScope&) = delete;
    V_PaneFocusScope& operator=(const V_PaneFocusScope&) = delete;

    // The pane set aside; null when none was focused (or it was let go).
    [[nodiscard]] V_Pane* SetAside() const { return setAside_; }

private:
    friend class V_Pane;
    DrawingStateScope state_;  // first made, last restored
    V_Pane* pane_ = nullptr;
    bool keptFocus_ = false;   // the pane was the focused one: it stays so
    V_Pane* setAside_ = nullptr;
    V_PaneFocusContext kept_{};
    V_PaneFocusScope* outer_ = nullptr;
};

// ---- Program-wide pane state (one thread) ---------------------------------------------------

// The pane that is the current drawing port; null when none. Cleared by the pane's Destroy.
extern V_Pane* gCurrentPane;
V_Pane* SetCurrentPane(V_Pane* pane);
[[nodiscard]] V_Pane* GetCurrentPane();
// Program-wide input state (one thread), kept by the pane procedure (pane_input.h). A
// pane's Destroy clears any that names it.
extern V_Pane* gCreatingPane;   // the pane whose child window is being created
extern V_Pane* gHoverPane;      // the pane that had the last move or tick
extern int32_t gMouseTracking;  // 1 while a press is tracked (mouse captured)
extern int32_t gPopupTracking;  // 1 while a pane runs as a pop-up

// Puts the current context into the default state (solid pattern, copy pen, opaque
// background, system font, black on white); nothing without a current context.
void ResetDrawingState();

// The text goes to the active owner's status line (V_WindowOwner::SetStatusText); with no
// active owner nowhere. The point and rectangle are not consulted.
void ShowStatusText(int32_t x, int32_t y, const plat::Rect* rect, const char* text);

// Between the current pane's client coordinates and the screen; with no current pane (or
// one without a window) the desktop's, so points stay as they are.
void PaneToScreen(plat::Point& point);
void ScreenToPane(plat::Point& point);
