// The signals that ask a program to end (SIGTERM from a logout or `kill`, SIGHUP from a
// closed terminal, SIGINT from Ctrl+C in the shell that started it).
//
// Once InstallTerminationSignals has run, such a signal no longer ends the process at
// once: the handler only notes it and wakes the message loop, and the next GetMessage
// ends the session as a system shutdown that cannot be refused does: every top-level
// window is sent WM_ENDSESSION with wParam 1 and lParam ENDSESSION_CRITICAL (there is
// nobody to answer a question: a window keeps what it must and asks nothing), then the
// quit request is posted. This happens once; later signals find the session ending.
// PeekMessage never delivers it, so work that polls the queue in the middle of writing a
// file finishes first.
#pragma once

#include "plat/handles.h"

namespace plat {

class Backend;

// WM_QUERYENDSESSION and WM_ENDSESSION lParam: the session ends whatever the windows answer.
constexpr LPARAM ENDSESSION_CRITICAL = 0x40000000;

// Installs the handlers for SIGTERM, SIGHUP and SIGINT (once; later calls do nothing).
// False when the system refused them (the signals then end the program as before).
bool InstallTerminationSignals();
// The signal that asked for the end and was not yet delivered, else 0.
[[nodiscard]] int PendingTerminationSignal();
// Takes the pending signal (0 when none): the caller delivers it. Later signals are
// noted but never pending again.
[[nodiscard]] int TakeTerminationSignal();
// The backend whose Wake a signal calls (from a thread of its own, so the display's
// poll is left even while it sleeps); null while none is running.
void SetTerminationWaker(Backend* backend);

namespace test {
// Forgets a signal noted or delivered, so that a test process meets the next as the first.
void ForgetTerminationSignals();
}  // namespace test

}  // namespace plat
