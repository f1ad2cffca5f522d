// The application notification posted to the front document frame, the key words the
// menus and the accelerator lookup share, and the small input polls long work uses. Kept
// apart from the message loop (message_loop.h): menus, windows and panes post and poll,
// while the loop itself sits above them and reaches into the menus and the dialogs.
#pragma once

#include <cstdint>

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

// The key code the accelerator lookup uses for a virtual key.
[[nodiscard]] int32_t AcceleratorKeyCode(int32_t virtualKey);
// Shift, Ctrl and Alt as key word bits, from the key state of the messages taken.
[[nodiscard]] int32_t GetModifierBits();
// Posts WM_USER + 100 with the code to the front frame window; 0 without one.
int32_t PostAppNotification(int32_t code);
// Kind bits 1 (keyboard) and 4 (mouse buttons) for which a whole stroke is waiting.
[[nodiscard]] int32_t PollInput(int32_t kinds);
// Kind bits 1 and 4 for which a whole stroke waits in the queue, whether it came since the
// queue was last looked at (as PollInput asks) or before.
[[nodiscard]] int32_t StrokeWaiting(int32_t kinds);
// Discards every waiting key and mouse message.
void FlushInputEvents();
[[nodiscard]] int32_t IsAbortRequested();
[[nodiscard]] int32_t IsButtonStillDown();
