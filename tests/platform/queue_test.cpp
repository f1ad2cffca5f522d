// Message queue: order of posted, input, paint and quit; peeking with filters; nested
// loops; mouse-move coalescing; pacing of the pane tick; queue status bits.
#include "child_loop_support.h"
#include "window_testing.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "plat/backend.h"
#include "plat/keys.h"

namespace plat::testing {
namespace {

using Strings = std::vector<std::string>;

class QueueTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        a = MakeTopLevel("A", {50, 50, 350, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        test::RunUntilIdle();
        g_log.clear();
    }
    HWND a = nullptr;
};

TEST_F(QueueTest, PostedComeBeforeInputAndPaintComesLast)
{
    InvalidateRect(a, nullptr, false);
    test::KeyDown('K');
    PostMessage(a, WM_USER, 1, 0);
    PostMessage(a, WM_USER + 1, 2, 0);
    test::RunUntilIdle();
    EXPECT_EQ(Trace(), (Strings{"A:USER", "A:0x1025", "A:KEYDOWN", "A:CHAR", "A:PAINT"}));
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndEndsTheLoop)
{
    PostMessage(a, WM_USER, 0, 0);
    PostQuitMessage(7);
    PostMessage(a, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));  // the quit was consumed
}

TEST_F(QueueTest, PeekWithoutRemovingAndWithFilters)
{
    HWND c = MakeChild("C", a, {0, 0, 20, 20});
    HWND other = MakeTopLevel("O", {400, 50, 500, 150}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(c, WM_USER + 2, 0, 0);
    PostMessage(other, WM_USER + 3, 0, 0);
    PostMessage(nullptr, WM_USER + 4, 0, 0);  // thread message
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);  // still there

    struct Case {
        HWND hwnd;
        uint32_t mn, mx;
        uint32_t expected;  // 0: nothing matches
    };
    const Case cases[] = {
        {nullptr, WM_USER + 2, WM_USER + 3, WM_USER + 2},
        {nullptr, WM_USER + 3, WM_USER + 3, WM_USER + 3},
        {other, 0, 0, WM_USER + 3},
        {c, 0, 0, WM_USER + 2},
        {a, WM_USER + 2, WM_USER + 2, WM_USER + 2},  // a window filter takes its children too
        {reinterpret_cast<HWND>(-1), 0, 0, WM_USER + 4},
        {nullptr, WM_USER + 9, WM_USER + 20, 0},
        {nullptr, WM_KEYFIRST, WM_KEYLAST, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mn);
        const bool found = PeekMessage(&m, k.hwnd, k.mn, k.mx, PM_NOREMOVE);
        EXPECT_EQ(found, k.expected != 0);
        if (found) {
            EXPECT_EQ(m.message, k.expected);
        }
    }
    // Removing from the middle leaves the rest in order.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    std::vector<uint32_t> rest;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.message);
    EXPECT_EQ(rest, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_USER + 4}));
    EXPECT_EQ(GetMessage(&m, reinterpret_cast<HWND>(0x10), 0, 0), -1);  // not a window
}

TEST_F(QueueTest, PaintIsSeenByPeekUntilValidated)
{
    InvalidateRect(a, nullptr, false);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));  // still invalid
    DispatchMessage(&m);
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
}

// A modal dialog runs its own loop inside a handler; a quit ends only that loop and the
// loop around it carries on with what is queued.
TEST_F(QueueTest, NestedLoopsEndOnQuitWhileTheOuterLoopGoesOn)
{
    static std::vector<std::string> events;
    events.clear();
    static int depth = 0;
    depth = 0;
    g_hooks[a] = [](HWND h, uint32_t m, WPARAM w, LPARAM, LRESULT* r) {
        *r = 0;
        if (m == WM_USER) {  // open a "dialog": a nested loop, up to three deep
            ++depth;
            events.push_back("enter " + std::to_string(depth));
            if (depth < 3) PostMessage(h, WM_USER, 0, 0);
            else PostMessage(h, WM_USER + 1, 0, 0);
            MSG msg;
            int32_t got;
            while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            events.push_back("leave " + std::to_string(depth) + " code " + std::to_string(msg.wParam));
            --depth;
            PostMessage(h, WM_USER + 2, static_cast<WPARAM>(depth), 0);
            return true;
        }
        if (m == WM_USER + 1) {
            PostQuitMessage(13);
            return true;
        }
        if (m == WM_USER + 2) {
            events.push_back("after, depth " + std::to_string(depth) + " from " + std::to_string(w));
            if (depth > 0) PostQuitMessage(20 + static_cast<int32_t>(depth));
            return true;
        }
        return false;
    };
    PostMessage(a, WM_USER, 0, 0);
    MSG msg;
    int outerMessages = 0;
    for (;;) {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
        DispatchMessage(&msg);
        ++outerMessages;
        if (msg.message == WM_USER + 2 && msg.wParam == 0) break;
    }
    EXPECT_EQ(events, (Strings{"enter 1", "enter 2", "enter 3", "leave 3 code 13", "after, depth 2 from 2",
                               "leave 2 code 22", "after, depth 1 from 1", "leave 1 code 21",
                               "after, depth 0 from 0"}));
    EXPECT_EQ(outerMessages, 2);  // the first WM_USER and the last notice
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(QueueTest, MouseMovesAreCoalescedToTheLatestPosition)
{
    const Point base = ClientPointOnScreen(a, {0, 0});
    for (int i = 1; i <= 5; ++i) test::MouseMoveTo({base.x + i * 10, base.y + i});
    test::RunUntilIdle();
    // Every move is hit-tested, but only the last position is delivered.
    EXPECT_EQ(Trace({WM_NCHITTEST}), (Strings{"A:MOUSEMOVE"}));
    int hitTests = 0;
    for (const Logged& l : g_log) hitTests += l.message == WM_NCHITTEST;
    EXPECT_EQ(hitTests, 5);
    const Logged* move = nullptr;
    for (const Logged& l : g_log)
        if (l.message == WM_MOUSEMOVE) move = &l;
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 5);

    // A press keeps its place among the moves: moves before it are delivered before it,
    // and the moves after it are coalesced once the press has been handled.
    g_log.clear();
    test::MouseMoveTo({base.x + 1, base.y + 1});
    test::MouseDown({base.x + 2, base.y + 2});
    test::MouseMoveTo({base.x + 3, base.y + 3});
    test::MouseMoveTo({base.x + 4, base.y + 4});
    test::MouseUp({base.x + 4, base.y + 4});
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST}), (Strings{"A:MOUSEMOVE", "A:LBUTTONDOWN", "A:MOUSEMOVE", "A:LBUTTONUP"}));
    int delivered = 0;
    for (const Logged& l : g_log) {
        if (l.message == WM_MOUSEMOVE && ++delivered == 2) {
            EXPECT_EQ(GET_X_LPARAM(l.lParam), 4);
        }
    }
}

// The pane keeps posting its tick to itself while the button is held; delivery is held
// to one per program tick (16 ms), whatever the speed of the machine.
class PaneTickTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        ticks.clear();
        g_hooks[a] = [this](HWND h, uint32_t m, WPARAM, LPARAM l, LRESULT* r) {
            *r = 0;
            if (m == WM_LBUTTONDOWN) {
                SetCapture(h);
                PostMessage(h, kPaneTickMessage, 0, l);
                return true;
            }
            if (m == WM_LBUTTONUP) {
                ReleaseCapture();
                return true;
            }
            if (m == kPaneTickMessage) {
                ticks.push_back(GetTickCount());
                MSG waiting;
                if (GetCapture() == h && !PeekMessage(&waiting, h, kPaneTickMessage, kPaneTickMessage, PM_NOREMOVE))
                    PostMessage(h, kPaneTickMessage, 0, l);
                return true;
            }
            return false;
        };
        press = ClientPointOnScreen(a, {10, 10});
    }
    std::vector<uint32_t> ticks;
    Point press;
};

TEST_F(PaneTickTest, HeldButtonTicksOncePerProgramTick)
{
    test::MouseDown(press);
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 1u);  // at 1000 ms: program tick 62
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, a, kPaneTickMessage, kPaneTickMessage, PM_NOREMOVE));  // waiting
    test::AdvanceClock(7);  // 1007 ms: still tick 62
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 1u);
    test::AdvanceClock(1);  // 1008 ms: tick 63
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 2u);
    test::AdvanceClock(100);  // a slow frame: still one tick, not six
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 3u);
    // A waiting tick does not hold back input.
    test::MouseUp(press);
    test::RunUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    test::AdvanceClock(16);
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 4u);  // the one that was waiting; no new one is posted
    test::AdvanceClock(16);
    test::RunUntilIdle();
    EXPECT_EQ(ticks.size(), 4u);
}

TEST_F(PaneTickTest, WaitingLoopTicksAtTheProgramTickRate)
{
    // GetMessage under the fake clock advances the clock to the next due tick instead of
    // sleeping, so the loop below sees exactly one tick per 16 ms step.
    test::MouseDown(press);
    MSG m;
    while (ticks.size() < 6) {
        ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
        DispatchMessage(&m);
    }
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] / 16, ticks[i - 1] / 16 + 1) << i;
    EXPECT_EQ(ticks[1] % 16, 0u);  // woke right at the tick boundary
}

// The millisecond clock wraps after 49.7 days: a button held over the wrap keeps ticking
// once per program tick, and the loop waiting for the tick after the clock's last one
// waits until the wrap rather than finding it due at once for ever.
TEST_F(PaneTickTest, WaitingLoopTicksOnAcrossTheClockWrap)
{
    test::UseFakeClock(0xFFFFFFFFu - 40);
    test::MouseDown(press);
    MSG m;
    while (ticks.size() < 6) {
        ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
        DispatchMessage(&m);
    }
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(static_cast<uint32_t>(ticks[i] / 16 - ticks[i - 1] / 16) & 0x0FFFFFFFu, 1u) << i;
    EXPECT_LT(ticks.back(), 100u) << "the ticks did not go on past the wrap";
}

// Bringing the screen up to date takes time, and a held button's tick may fall due
// meanwhile: the loop takes it then rather than sleeping until the next input (a held
// navigation button stopped turning, still drawn pressed, after a random minute or so).
// Here each present takes a whole program tick of the fake clock; the loop runs in a
// child process, as a loop that falls asleep never returns.
std::atomic<int32_t> g_heldTicks{0};

TEST_F(PaneTickTest, ATickFallingDueWhileTheScreenIsPresentedIsTaken)
{
    const auto setUp = [this] {
        g_hooks[a] = [](HWND h, uint32_t m, WPARAM, LPARAM l, LRESULT* r) {
            *r = 0;
            if (m != kPaneTickMessage) return false;
            ++g_heldTicks;
            MSG waiting;
            if (GetCapture() == h && !PeekMessage(&waiting, h, kPaneTickMessage, kPaneTickMessage, PM_NOREMOVE))
                PostMessage(h, kPaneTickMessage, 0, l);
            MarkScreenDirty({0, 0, 8, 8});  // what the tick drew, shown once the loop waits
            return true;
        };
        test::SetPresentObserver([] { test::AdvanceClock(kTickMs); });
        SetCapture(a);
        PostMessage(a, kPaneTickMessage, 0, 0);
        return true;
    };
    const auto watch = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return g_heldTicks.load();
    };
    EXPECT_GT(child_loop::Run<int32_t>(setUp, watch), 50) << "the ticks stopped while the button was held";
}

TEST_F(QueueTest, QueueStatusReportsWhatIsWaitingAndWhatIsNew)
{
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
    test::KeyDown('A');
    PostMessage(a, WM_USER, 0, 0);
    uint32_t s = GetQueueStatus(QS_KEY | QS_POSTMESSAGE | QS_MOUSEBUTTON);
    EXPECT_EQ(s >> 16, QS_KEY | QS_POSTMESSAGE);
    EXPECT_EQ(s & 0xFFFF, QS_KEY | QS_POSTMESSAGE);
    s = GetQueueStatus(QS_KEY | QS_POSTMESSAGE);
    EXPECT_EQ(s >> 16, QS_KEY | QS_POSTMESSAGE);
    EXPECT_EQ(s & 0xFFFF, 0u);  // nothing new since the last look
    InvalidateRect(a, nullptr, false);
    EXPECT_EQ(GetQueueStatus(QS_PAINT) >> 16, QS_PAINT);
    test::RunUntilIdle();
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) >> 16, 0u);
}

// Device input behind a queued press is translated only once the press is taken, but it
// is seen waiting, and it is new for the queue status when it arrives.
TEST_F(QueueTest, InputBehindAQueuedPressIsSeenAndNewBeforeItIsAMessage)
{
    const Point p = ClientPointOnScreen(a, {20, 20});
    test::MouseDown(p);
    EXPECT_EQ(GetQueueStatus(QS_MOUSEBUTTON | QS_KEY), (QS_MOUSEBUTTON << 16) | QS_MOUSEBUTTON);
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::ButtonUp, 1));
    test::MouseUp(p);
    test::KeyDown('K');
    EXPECT_EQ(GetQueueStatus(QS_MOUSEBUTTON | QS_KEY) & 0xFFFF, QS_MOUSEBUTTON | QS_KEY);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::ButtonUp, 1));
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::ButtonUp, 0));
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::ButtonUp, 2));
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::ButtonDown, 0));
    EXPECT_TRUE(HeldBackInputWaiting(InputKind::KeyDown));
    // Taking the press lets the rest become messages, in the order it came.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::ButtonUp, 1));
    EXPECT_FALSE(HeldBackInputWaiting(InputKind::KeyDown));
    DispatchMessage(&m);
    g_log.clear();
    test::RunUntilIdle();
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_PAINT}), (Strings{"A:LBUTTONUP", "A:KEYDOWN", "A:CHAR"}));
}

TEST_F(QueueTest, MessageTimeAndPositionComeFromTheQueuedMessage)
{
    const Point p = ClientPointOnScreen(a, {5, 6});
    test::MouseMoveTo(p);
    test::AdvanceClock(40);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(GetMessagePos(), p);
    EXPECT_EQ(GetMessageTime(), 1040u);  // translated when first looked at
    EXPECT_EQ(GetTickCount(), 1040u);
    EXPECT_EQ(GetAppTicks(), 1040u / 16);
}

}  // namespace
}  // namespace plat::testing
