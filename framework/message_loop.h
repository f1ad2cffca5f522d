// The program's one message loop, run as the main loop by WinMain and re-entered as the
// modal loop of dialogs and pop-up panes; the program's own keyboard accelerators; the
// application notification posted to the front document frame; and the small input polls
// long work uses.
//
// A run of the loop keeps three flags for its whole length: once a document frame has
// been active, every later key goes through the accelerator lookup and then the MDI keys;
// once a dialog-like windoid has been active (and no frame), messages go through its
// pane's dialog navigation, and in a nested run the end code 13 ends the loop without
// being dispatched. Nothing is cleared between messages.
#pragma once

#include <cstdint>
#include <string>

#include "plat/handles.h"
#include "plat/message.h"

// The application notification: WM_USER + 100, first parameter 0, second the code.
constexpr uint32_t kAppNotification = plat::WM_USER + 100;
// Codes the framework sends; any other code is a four-character command.
constexpr int32_t kNotifyEndLoop = 13;             // ends the innermost loop
constexpr int32_t kNotifyRebuildMenuBar = -128;
constexpr int32_t kNotifyPrintSetup = -130;
constexpr int32_t kNotifySwapLibraries = -140;
constexpr int32_t kNotifyGallery3D = -141;
constexpr int32_t kNotifyGallery2D = -142;

// Key word bits of the accelerator lookup (the menus store the same bits).
constexpr int32_t kKeyShift = 0x2000;
constexpr int32_t kKeyCtrl = 0x4000;
constexpr int32_t kKeyAlt = 0x8000;
constexpr int32_t kKeyDelete = 512;    // Delete and Backspace
constexpr int32_t kKeyEnter = 1280;

// The help file beside the program, opened on F1.
constexpr const char* kHelpFileName = "DE.RAV";

// Runs until the quit request; with nested 1 also until the end code 13 reaches a
// dialog-like windoid's path. The main loop passes 0.
void RunMessageLoop(int32_t nested);
// Looks a key press up in the menus; posts the item's WM_COMMAND to the frame and answers
// 1 when one is bound. Backspace, Delete, Enter and the punctuation keys have their key
// code replaced in the message (also when nothing is bound).
int32_t TranslateAppAccelerator(plat::HWND frameWindow, plat::MSG* msg);
// The key code the accelerator lookup uses for a virtual key.
[[nodiscard]] int32_t AcceleratorKeyCode(int32_t virtualKey);
// Shift, Ctrl and Alt as key word bits, from the key state of the messages taken.
[[nodiscard]] int32_t GetModifierBits();
// Posts WM_USER + 100 with the code to the front frame window; 0 without one.
int32_t PostAppNotification(int32_t code);
// Kind bits 1 (keyboard) and 4 (mouse buttons) for which a whole stroke is waiting.
[[nodiscard]] int32_t PollInput(int32_t kinds);
// Discards waiting key and mouse-button messages, in pairs.
void FlushInputEvents();
[[nodiscard]] int32_t IsAbortRequested();
[[nodiscard]] int32_t IsButtonStillDown();

// The help file's path: the program's folder and "DE.RAV".
[[nodiscard]] std::string HelpFilePath();
// Opens the help file with xdg-open when both exist; nothing otherwise.
void OpenHelpFile(plat::HWND frameWindow);
// Tests replace the opener; null restores xdg-open.
extern void (*gOpenHelpHook)(const char* path);

// Dialog navigation of a dialog-like windoid's pane (the controls fill it in); non-zero
// when the message was taken. Null: nothing is taken.
extern int32_t (*gDialogMessageHook)(plat::HWND paneWindow, plat::MSG* msg);
