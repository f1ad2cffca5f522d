// The program's one message loop, run as the main loop by WinMain and re-entered as the
// modal loop of dialogs and pop-up panes, and the program's own keyboard accelerators. The
// application notification, the key words and the input polls are in app_messages.h.
//
// A run of the loop keeps three flags for its whole length: once a document frame has
// been active, every later key goes through the accelerator lookup and then the MDI keys;
// once a dialog-like windoid has been active (and no frame), messages go through its
// pane's dialog navigation, and in a nested run the end code 13 ends the loop without
// being dispatched. Nothing is cleared between messages.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "framework/app_messages.h"
#include "plat/handles.h"
#include "plat/message.h"

// The help file beside the program, opened on F1.
constexpr const char* kHelpFileName = "DE.RAV";

// What RunMessageLoop answers when something other than the quit request ended it.
constexpr int32_t kLoopEndedWithoutQuit = INT32_MIN;
// Runs until the quit request; with nested 1 also until the end code 13 reaches a
// dialog-like windoid's path, and (with `endWhenSet`) once the flag it points to is set by
// a message it dispatched. The main loop passes 0. Answers the quit request's code when
// that ended the loop, else kLoopEndedWithoutQuit.
int32_t RunMessageLoop(int32_t nested, const int32_t* endWhenSet = nullptr);
// Looks a key press up in the menus; posts the item's WM_COMMAND to the frame and answers
// 1 when one is bound. Backspace, Delete, Enter and the punctuation keys have their key
// code replaced in the message (also when nothing is bound).
int32_t TranslateAppAccelerator(plat::HWND frameWindow, plat::MSG* msg);
// The help file's path: the program's folder and "DE.RAV" (the manual's folder of pages).
[[nodiscard]] std::string HelpFilePath();
// Asks the help engine (plat/help.h) to show the help file's index for the frame window;
// nothing without a window. The engine says so when the manual cannot be shown.
void OpenHelpFile(plat::HWND frameWindow);

