// Termination signals turned into the end of the session (plat/signals.h).
#include "plat/signals.h"

#include "plat/backend.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Written by the handler, read by the loop: the handler does nothing else but write one
// byte to the pipe, both of which are safe inside a signal handler.
volatile std::sig_atomic_t g_pending = 0;
volatile std::sig_atomic_t g_taken = 0;
int g_pipe[2] = {-1, -1};
bool g_installed = false;

std::mutex g_wakerMutex;
Backend* g_waker = nullptr;

void OnTerminationSignal(int signal)
{
    const int saved = errno;
    if (g_taken == 0)
        g_pending = signal;
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(g_pipe[1], &byte, 1);
        (void)written;  // a full pipe already holds a wake-up
    }
    errno = saved;
}

// Sleeps on the pipe and wakes the message loop for each signal; it lives as long as the
// process (the read end is never closed).
void WatchSignals()
{
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(g_pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        const std::lock_guard lock(g_wakerMutex);
        if (g_waker != nullptr)
            g_waker->Wake();
    }
}

}  // namespace

bool InstallTerminationSignals()
{
    if (g_installed)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    // The handler must never block on a full pipe.
    (void)::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    // The watcher must not take the signals itself while the main thread could: it is
    // started with them blocked (they then go to the main thread).
    sigset_t ending, previous;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    try {
        std::thread(WatchSignals).detach();
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int s : {SIGTERM, SIGHUP, SIGINT})
        ok = ::sigaction(s, &action, nullptr) == 0 && ok;
    g_installed = true;
    return ok;
}

int PendingTerminationSignal() { return g_taken != 0 ? 0 : static_cast<int>(g_pending); }

int TakeTerminationSignal()
{
    const int signal = PendingTerminationSignal();
    if (signal != 0)
        g_taken = 1;
    return signal;
}

void SetTerminationWaker(Backend* backend)
{
    const std::lock_guard lock(g_wakerMutex);
    g_waker = backend;
}

namespace test {
void ForgetTerminationSignals()
{
    g_pending = 0;
    g_taken = 0;
}
}  // namespace test

}  // namespace plat
