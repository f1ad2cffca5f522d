// The layer sleeps while nothing happens: a message loop with nothing to do, and a
// backend's timed wait, use next to no processor time. This checks behaviour (sleeping
// versus polling), not speed: a loop that polls uses about as much processor time as it
// waits, a sleeping one almost none, whatever the machine's load.
//
// The SDL cases need an X server of their own and run only under
// tests/platform/xvfb/run_xvfb_tests.sh (YD_XVFB_TEST=1).
#include "plat/backend.h"
#include "plat/message.h"
#include "plat/window.h"

#include <gtest/gtest.h>

#include "child_loop_support.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace plat {
namespace {

constexpr int kIdleMs = 300;

bool OnOwnXServer()
{
    const char* flag = std::getenv("YD_XVFB_TEST");
    const char* display = std::getenv("DISPLAY");
    return flag && std::string(flag) == "1" && display && *display;
}

struct IdleSpan {
    double cpuMs = -1;
    double wallMs = -1;
};

// Process CPU and wall time spent in fn.
template <typename Fn>
IdleSpan Measure(Fn&& fn)
{
    using child_loop::ClockMs;
    const double cpu0 = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double wall0 = ClockMs(CLOCK_MONOTONIC);
    fn();
    return {ClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0, ClockMs(CLOCK_MONOTONIC) - wall0};
}

LRESULT PlainProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Starts the layer on the chosen backend in a child process, shows a frame window and
// runs the message loop; once the window has painted, nothing more ever comes. A second
// thread of the child measures the process over kIdleMs of that wait.
IdleSpan MeasureIdleMessageLoop(BackendChoice backend)
{
    const auto setUp = [backend] {
        StartupOptions options;
        options.backend = backend;
        options.screenSize = {640, 480};
        if (!Startup(options)) return false;
        WNDCLASS wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "IdleFrame";
        RegisterClass(&wc);
        CreateWindowEx(0, "IdleFrame", "Idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                       nullptr, nullptr, nullptr);
        return true;
    };
    const auto watch = [] {
        // Let the loop paint, present and fall asleep before measuring.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return Measure([] { std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs)); });
    };
    return child_loop::Run<IdleSpan>(setUp, watch);
}

void ExpectAsleep(const IdleSpan& span)
{
    ASSERT_GE(span.wallMs, kIdleMs * 0.9) << "no measurement came back";
    // Polling would spend most of the wall time on the processor; sleeping spends a
    // tiny part of it. A fifth leaves room for a loaded machine's bookkeeping.
    EXPECT_LT(span.cpuMs, span.wallMs / 5) << "CPU " << span.cpuMs << " ms in " << span.wallMs
                                           << " ms of waiting";
}

TEST(IdleLoop, HeadlessMessageLoopSleeps)
{
    ExpectAsleep(MeasureIdleMessageLoop(BackendChoice::Headless));
}

TEST(IdleLoop, SdlMessageLoopSleeps)
{
    if (!OnOwnXServer()) GTEST_SKIP() << "needs the Xvfb run (tests/platform/xvfb)";
    ExpectAsleep(MeasureIdleMessageLoop(BackendChoice::Sdl));
}

// A timed wait (the loop uses one while a paced tick is pending) sleeps for its whole
// timeout when nothing comes, rather than returning early and being called again.
void ExpectTimedWaitSleeps(Backend& backend)
{
    // A wait that some real event (start-up's expose, say) cut short proves nothing;
    // try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::vector<InputEvent> out;
        const IdleSpan span = Measure([&] { backend.WaitEvents(kIdleMs, out); });
        if (out.empty()) {
            ExpectAsleep(span);
            return;
        }
    }
    ADD_FAILURE() << "events kept coming while nothing happened";
}

TEST(IdleLoop, HeadlessTimedWaitSleeps)
{
    auto backend = CreateHeadlessBackend();
    ASSERT_TRUE(backend && backend->Start({320, 200}));
    ExpectTimedWaitSleeps(*backend);
}

TEST(IdleLoop, SdlTimedWaitSleeps)
{
    if (!OnOwnXServer()) GTEST_SKIP() << "needs the Xvfb run (tests/platform/xvfb)";
    auto backend = CreateSdlBackend();
    ASSERT_TRUE(backend && backend->Start({320, 200}));
    ExpectTimedWaitSleeps(*backend);
}

}  // namespace
}  // namespace plat
