// What the controls share among themselves: their registration, their per-window state
// slot, the flat palette, notifications to the parent, fonts, the modal dialogs' loop and
// the caret's paint hooks.
// Not for the program: it only sees plat/controls.h.
#pragma once

#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/gdi.h"
#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/message.h"
#include "plat/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Registers "EDIT", "BUTTON", "COMBOBOX", "STATIC" and the drop-down list's pop-up class.
// Called by the window manager's start-up (window.cpp), after every start-up.
void RegisterControlClasses();
void RegisterEditClass();
void RegisterButtonClass();
void RegisterComboClass();
void RegisterStaticClass();

// Every control class keeps a pointer to its state in extra slot 0 (offset 0).
constexpr int32_t kControlExtraBytes = 8;
template <typename T>
T* ControlState(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
}
inline void SetControlState(HWND hwnd, const void* state)
{
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(state));
}
// For windows whose state belongs to their creator: slot 0 takes the creation parameter
// (on WM_NCCREATE or WM_CREATE, lParam being the CREATESTRUCT).
inline void TakeCreateParam(HWND hwnd, LPARAM lParam)
{
    SetControlState(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
}
// For windows that own their state: on WM_NCDESTROY the slot is emptied first, so that
// nothing sent during the delete finds a dangling pointer.
template <typename T>
void FreeControlState(HWND hwnd, T* state)
{
    SetControlState(hwnd, nullptr);
    delete state;
}
// Registers a class whose windows keep their state in slot 0; returns RegisterClass's atom.
uint16_t RegisterControlClass(const char* name, WNDPROC proc, uint32_t style = 0);

// Our own modal dialogs (the colour chooser, the file dialogs): a captioned pop-up of the
// given client size, centred across the screen and a third of the way down.
struct ModalDialog {
    const char* className = nullptr;  // registered with its state pointer taken on WM_CREATE
    const char* title = nullptr;
    int32_t clientW = 0;
    int32_t clientH = 0;
    HWND owner = nullptr;
    void* state = nullptr;            // the creation parameter
};
// Disables every enabled top-level window, creates the dialog, lets build fill it (build
// returns the field that takes the focus, its text selected), shows it, calls shownHook
// and runs its own loop until done is set or the dialog is gone. Afterwards the windows
// it disabled are enabled again and the window active before gets the activation back.
// A WM_QUIT that ends the loop is posted again, for the caller's loop to see.
void RunModalDialog(const ModalDialog& d, const bool& done, const std::function<HWND(HWND dialog)>& build,
                    void (*shownHook)(HWND dialog));

namespace ctl {

// The flat palette (COLORREF 0x00BBGGRR), shared by every control so that they look alike.
constexpr COLORREF kFace = RGB(0xE6, 0xE6, 0xE6);       // button faces
constexpr COLORREF kFacePushed = RGB(0xC8, 0xC8, 0xC8);
constexpr COLORREF kField = RGB(0xFF, 0xFF, 0xFF);      // edit fields, lists
constexpr COLORREF kOutline = RGB(0x2B, 0x2B, 0x2B);    // frames, the nonclient model's twin
constexpr COLORREF kText = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kGreyText = RGB(0x80, 0x80, 0x80);   // disabled controls
constexpr COLORREF kHighlight = RGB(0x2F, 0x5F, 0x8F);  // selections; the active caption's twin
constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kFocusMark = RGB(0x2F, 0x5F, 0x8F);

// WM_COMMAND (id, code, control) to the control's parent.
void Notify(HWND control, uint32_t code);
// The font a control draws with: the one WM_SETFONT gave, else the stock system font.
HFONT FontOf(HFONT given);
void FillSolid(HDC dc, const Rect& r, COLORREF colour);
void FrameSolid(HDC dc, const Rect& r, COLORREF colour, int32_t thickness = 1);
// A dotted focus rectangle inside r.
void DrawFocusMark(HDC dc, const Rect& r);
// The mnemonic letter marked by "&" in text (lower case), 0 for none; "&&" is a plain '&'.
char MnemonicOf(const std::string& text);
bool IsEnabledAndVisible(HWND hwnd);

// The vertical bar of a list of rows (the drop-down list, the file dialogs' lists): the
// window's own WS_VSCROLL bar, there only while the rows do not all fit, its range the
// first rows a view can start at and its thumb the shown share. Both live in combo.cpp.
//
// Puts the bar in step with the list (adding or removing it changes the client width).
void SyncListScrollBar(HWND list, int32_t top, int32_t shown, int32_t rows);
// The first row to show after a WM_VSCROLL (wParam) on that bar, clamped to the list.
int32_t ListTopAfterScroll(HWND list, WPARAM wParam, int32_t top, int32_t shown, int32_t rows);

}  // namespace ctl

// The children of parent in tab order (creation order: the bottom of the z-order first).
std::vector<HWND> ChildrenInTabOrder(HWND parent);
// The siblings of control's group in tab order: from the nearest control with WS_GROUP at
// or before it up to the next one (the first child starts a group).
std::vector<HWND> GroupOf(HWND control);

// The caret's share of painting: a window that owns the shown caret hides it around its
// own drawing, so the inverted block is not painted over or inverted twice.
void CaretHideForPaint(HWND hwnd);
void CaretShowAfterPaint(HWND hwnd);
// The caret's window is going away.
void CaretForget(HWND hwnd);
// A new start-up: no caret, whatever the last run left.
void CaretReset();
// The blink, for the message queue: CaretBlink puts the block on or off as the clock
// says; CaretBlinkDueInMs answers how long until it next changes, -1 when it never will
// (no caret, hidden, or its window hidden).
void CaretBlink();
int32_t CaretBlinkDueInMs();

}  // namespace plat
