// The system message box: a modal pop-up with a text, an optional alert icon and one to
// three push buttons. The program's own alerts are built from panes; they fall back on
// this box while no document frame exists (start-up failures).
//
// The box is centred on the screen, disables every other top-level window while it runs
// its own message loop, and answers the button chosen: Enter or Space choose the first
// (default) button, Escape or closing the box choose Cancel (or OK when OK is the only
// button). A quit request that arrives meanwhile ends the box and is posted again for the
// loop around it. The text is also written to standard error, so it is seen when no
// window can be shown (the window system not started).
#pragma once

#include "plat/handles.h"

#include <cstdint>

namespace plat {

enum : uint32_t {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_ICONASTERISK = 0x0040,
    MB_ICONMASK = 0x00F0,
};

enum : int32_t { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// owner may be null. caption null or empty: "Error", as the system's box titles it.
int32_t MessageBox(HWND owner, const char* text, const char* caption, uint32_t type);

namespace test {
// While set, MessageBox calls the observer instead of showing a box and answers what it
// answers (tests of callers). Null restores the real box.
using MessageBoxObserver = int32_t (*)(const char* text, const char* caption, uint32_t type);
void SetMessageBoxObserver(MessageBoxObserver observer);
// The class name of the box's window, so tests can find it on the screen.
constexpr const char* kMessageBoxClass = "#32770";
}  // namespace test

}  // namespace plat
