// The file system and platform probe made at start-up, and the two hooks the file
// dialogs run with: one centres the dialog on the screen, the other also adds a "New"
// button to the Open dialog.
#pragma once

#include <cstdint>
#include <string>

#include "plat/file_dialog.h"

// Platform id of the system the program runs on (1: the older desktop family, 2: the
// newer one, whose look the program chooses for its splash screen and dialogs). 0 until
// ProbeFileSystem; this system always answers 2.
extern int32_t gPlatformId;
// Set by NewButtonHook when the user presses "New"; cleared when the dialog starts.
extern int32_t gNewPressed;

// Identifier of the "New" button in the Open dialog.
constexpr int32_t kNewButtonId = 587;

// Start-up: both name limits (gMaxNameLength, gMaxSuffixLength) become the longest name
// the file system of `hostFolder` (the working folder unless given) allows, at most a name
// buffer's 255 characters, and gPlatformId is set. When the file system cannot say, both
// become 255: long names always work here.
void ProbeFileSystem(const std::string& hostFolder = ".");

// WM_INITDIALOG: moves the dialog, size unchanged, to the centre of the screen
// rectangle. Answers 0 (nothing handled).
uintptr_t CentreDialogHook(plat::HWND dialog, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
// WM_INITDIALOG: when the dialog has an OK (1) and a Cancel (2) button, adds "New"
// (kNewButtonId) one button step below Cancel at OK's left, with Cancel's style, size
// and font; clears gNewPressed and centres the dialog. A click on "New" sets gNewPressed
// and posts the dialog a Cancel (WM_COMMAND IDCANCEL, lParam 1); it counts as handled.
uintptr_t NewButtonHook(plat::HWND dialog, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
