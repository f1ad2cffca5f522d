// The ending signals (SIGTERM, SIGHUP, SIGINT): the handler only notes the signal; the
// next GetMessage tells every top-level window that the session ends without a question
// and ends the loop, once. PeekMessage leaves it for GetMessage.
#include "child_loop_support.h"
#include "window_testing.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>

#include "plat/backend.h"
#include "plat/screen.h"
#include "plat/signals.h"

namespace plat::testing {
namespace {

class TerminationSignalTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(InstallTerminationSignals());
        test::ForgetTerminationSignals();
        a = MakeTopLevel("A", {50, 50, 350, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        b = MakeTopLevel("B", {400, 50, 600, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        test::RunUntilIdle();
        g_log.clear();
    }
    std::vector<Logged> EndSessions() const
    {
        std::vector<Logged> out;
        for (const Logged& l : g_log)
            if (l.message == WM_ENDSESSION)
                out.push_back(l);
        return out;
    }
    HWND a = nullptr;
    HWND b = nullptr;
};

TEST_F(TerminationSignalTest, EachEndingSignalEndsTheSessionOnceWithoutAQuestion)
{
    // The process survives the signal (without the handler it would end here), and only
    // the first one is delivered.
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(::raise(s), 0);
    }
    PostMessage(a, WM_USER, 0, 0);
    MSG m;
    // Polling does not deliver it: work that polls finishes first.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(EndSessions().empty());
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    const std::vector<Logged> ended = EndSessions();
    ASSERT_EQ(ended.size(), 2u) << "every top-level window hears it";
    for (const Logged& l : ended) {
        EXPECT_EQ(l.wParam, 1u);
        EXPECT_EQ(l.lParam, ENDSESSION_CRITICAL);
    }
    for (const Logged& l : g_log)
        EXPECT_NE(l.message, static_cast<uint32_t>(WM_QUERYENDSESSION)) << "nobody is asked";
    EXPECT_EQ(PendingTerminationSignal(), 0);
    // Later signals find the session ending: nothing more is delivered.
    g_log.clear();
    ASSERT_EQ(::raise(SIGTERM), 0);
    PostMessage(a, WM_USER, 0, 0);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_TRUE(EndSessions().empty());
}

// A signal that lands after the loop last looked for one, once the wake-up it sends was
// taken by the loop's own look for input (here: no wake-up at all, as a forked child has no
// signal thread), is still seen before the loop sleeps: a logout must not wait for the next
// key or click. The loop runs in a child process, as a loop that falls asleep never returns.
TEST_F(TerminationSignalTest, ASignalLandingBeforeTheLoopSleepsEndsTheSessionWithoutInput)
{
    const auto setUp = [this] {
        g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM, LRESULT* r) {
            *r = 0;
            if (m != WM_ENDSESSION) return false;
            child_loop::ReportNow<int32_t>(1);
        };
        // After the loop's look for a signal and for input, before it sleeps.
        test::SetPresentObserver([] {
            static bool raised = false;
            if (!std::exchange(raised, true)) (void)::raise(SIGHUP);
        });
        MarkScreenDirty({0, 0, 8, 8});
        return true;
    };
    const auto watch = [] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return 2;
    };
    EXPECT_EQ(child_loop::Run<int32_t>(setUp, watch), 1) << "the loop slept through the signal";
}

}  // namespace
}  // namespace plat::testing
