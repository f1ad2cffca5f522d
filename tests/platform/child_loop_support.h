// Runs the layer's message loop in a child process that never leaves it, and has a second
// thread of that child look at it and report back: the way to check what a waiting loop
// does (sleeping, waking for a blink) without a loop that ever returns.
#pragma once

#include "plat/message.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

namespace plat::child_loop {

inline double ClockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The child's end of the pipe its report goes back on (-1 outside a child).
inline int g_reportFd = -1;

// From the child's own loop (a window's message, say), when the watcher thread may not get
// to run: sends the report back and ends the child at once.
template <typename Report>
[[noreturn]] void ReportNow(const Report& report)
{
    const bool sent = write(g_reportFd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(sent ? 0 : 5);
}

// In a forked child: `setUp` starts the layer and makes its windows (false ends the child),
// then GetMessage runs the loop for good while a second thread, as soon as the loop runs,
// calls `watch`, sends its answer back and ends the child. Answers that report, or a
// default Report when none came back within 20 seconds.
template <typename Report>
Report Run(const std::function<bool()>& setUp, const std::function<Report()>& watch)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        g_reportFd = fds[1];
        if (!setUp()) _exit(3);
        static std::atomic<bool> looping{false};
        std::thread watcher([fd = fds[1], &watch] {
            while (!looping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Report report = watch();
            const bool sent = write(fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
            _exit(sent ? 0 : 5);
        });
        looping = true;
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        _exit(4);  // the loop ended although nobody asked it to
    }
    close(fds[1]);
    Report report{};
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) != 1 || read(fds[0], &report, sizeof report) != static_cast<ssize_t>(sizeof report))
        report = {};
    close(fds[0]);
    kill(pid, SIGKILL);  // in case it hangs; harmless once it has ended
    int status = 0;
    waitpid(pid, &status, 0);
    return report;
}

}  // namespace plat::child_loop
