// The caret's blink: on and off with the clock, on again right after each key or click,
// no wake-ups asked for while there is nothing to blink, and a message loop that wakes
// for the blink yet still sleeps.
#include "control_internal.h"
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/gdi.h"
#include "plat/keys.h"
#include "plat/screen.h"

#include "child_loop_support.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace plat::testing {
namespace {

constexpr COLORREF kOn = RGB(0, 0, 0);        // the white field inverted
constexpr COLORREF kOff = RGB(255, 255, 255);

class CaretTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dialog = MakeTopLevel("D", {40, 40, 400, 240}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        edit = CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 10, 10, 200, 24,
                              dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(5011)), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        test::RunUntilIdle();
        ASSERT_EQ(GetCaretWindow(), edit);
    }

    // The screen pixel two rows into the caret, wherever the caret is now.
    COLORREF CaretPixel() const
    {
        Point p{};
        EXPECT_TRUE(GetCaretPos(&p));
        p.y += 2;
        ClientToScreen(edit, &p);
        HDC dc = GetDC(nullptr);
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(nullptr, dc);
        return c;
    }

    static void Wait(uint32_t ms)
    {
        test::AdvanceClock(ms);
        test::RunUntilIdle();
    }

    static void Press(int32_t vk)
    {
        test::KeyDown(vk);
        test::KeyUp(vk);
        test::RunUntilIdle();
    }

    HWND dialog = nullptr;
    HWND edit = nullptr;
};

TEST_F(CaretTest, BlinksWithTheClock)
{
    struct Step {
        uint32_t advanceMs;
        COLORREF want;
    };
    // Counted from the focus, which showed the caret: on for one period, off for the next.
    const Step steps[] = {
        {0, kOn},
        {kCaretBlinkMs - 1, kOn},
        {1, kOff},
        {kCaretBlinkMs - 1, kOff},
        {1, kOn},
        {2 * kCaretBlinkMs, kOn},   // two whole periods at once: the same phase again
        {3 * kCaretBlinkMs, kOff},  // three: the other one
    };
    uint32_t at = 0;
    for (const Step& s : steps) {
        at += s.advanceMs;
        SCOPED_TRACE(at);
        Wait(s.advanceMs);
        EXPECT_EQ(CaretPixel(), s.want);
    }
    // The blink inverts the caret's block and nothing beside it.
    Point p{};
    ASSERT_TRUE(GetCaretPos(&p));
    HDC dc = GetDC(edit);
    EXPECT_EQ(GetPixel(dc, p.x + 1, p.y + 2), kOff);
    ReleaseDC(edit, dc);
    // A repaint in the off phase keeps it off, and the next period brings it back.
    InvalidateRect(edit, nullptr, true);
    UpdateWindow(edit);
    EXPECT_EQ(CaretPixel(), kOff);
    Wait(kCaretBlinkMs);
    EXPECT_EQ(CaretPixel(), kOn);
}

TEST_F(CaretTest, KeysAndClicksShowItAtOnce)
{
    SetWindowText(edit, "oak");
    SendMessage(edit, EM_SETSEL, 0, 0);
    struct Case {
        const char* what;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"Left at the start (nothing moves)", [] { Press(VK_LEFT); }},
        {"Shift alone", [] { Press(VK_SHIFT); }},
        {"a typed letter", [] { Press('A'); }},
        {"End", [] { Press(VK_END); }},
        {"a click in the field",
         [this] {
             const Point p = ClientPointOnScreen(edit, {4, 12});
             test::MouseMoveTo(p);
             test::MouseDown(p);
             test::MouseUp(p);
             test::RunUntilIdle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wait(kCaretBlinkMs);
        ASSERT_EQ(CaretPixel(), kOff);
        c.input();
        EXPECT_EQ(CaretPixel(), kOn);
        // And from there it blinks on as usual.
        Wait(kCaretBlinkMs - 1);
        EXPECT_EQ(CaretPixel(), kOn);
        Wait(1);
        EXPECT_EQ(CaretPixel(), kOff);
        Wait(kCaretBlinkMs);
    }
}

TEST_F(CaretTest, NoWakeUpsWhileThereIsNothingToBlink)
{
    EXPECT_EQ(CaretBlinkDueInMs(), static_cast<int32_t>(kCaretBlinkMs));
    Wait(100);
    EXPECT_EQ(CaretBlinkDueInMs(), static_cast<int32_t>(kCaretBlinkMs - 100));

    HideCaret(edit);
    EXPECT_EQ(CaretBlinkDueInMs(), -1) << "hidden by the program";
    ShowCaret(edit);
    EXPECT_EQ(CaretBlinkDueInMs(), static_cast<int32_t>(kCaretBlinkMs));
    EXPECT_EQ(CaretPixel(), kOn) << "shown again: on at once";

    // A hidden caret window: no wake-ups, and the blink never touches what shows through
    // where the field was.
    Point p{};
    ASSERT_TRUE(GetCaretPos(&p));
    ClientToScreen(edit, &p);
    ShowWindow(edit, SW_HIDE);
    test::RunUntilIdle();
    EXPECT_EQ(CaretBlinkDueInMs(), -1);
    HDC screen = GetDC(nullptr);
    const COLORREF under = GetPixel(screen, p.x, p.y + 2);
    for (int32_t i = 0; i < 4; ++i) {
        Wait(kCaretBlinkMs);
        EXPECT_EQ(GetPixel(screen, p.x, p.y + 2), under);
    }
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    test::RunUntilIdle();
    ASSERT_EQ(GetCaretWindow(), edit);
    EXPECT_GT(CaretBlinkDueInMs(), 0);

    // A hidden top-level window hides its field's caret too.
    ShowWindow(dialog, SW_HIDE);
    test::RunUntilIdle();
    EXPECT_EQ(CaretBlinkDueInMs(), -1);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(edit);
    test::RunUntilIdle();

    // No caret at all once the field loses the focus.
    HWND other = MakeChild("O", dialog, {10, 100, 50, 120});
    SetFocus(other);
    EXPECT_EQ(GetCaretWindow(), nullptr);
    EXPECT_EQ(CaretBlinkDueInMs(), -1);
    ReleaseDC(nullptr, screen);
}

// ---- The real clock: a loop that blinks and still sleeps ----------------------------------

struct LoopReport {
    double cpuMs = -1;
    double wallMs = -1;
    uint32_t samples[3] = {};  // the caret's screen pixel in an on, off and on period
};

LRESULT PlainProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// In a child process on the real clock: a focused field in a shown window, then the
// message loop with nothing else to do. A second thread reads the caret's pixel halfway
// through three blink periods and the processor time spent meanwhile, sends them back
// and ends the child (the loop itself never returns).
LoopReport RunBlinkingLoop()
{
    const uint32_t* pixel = nullptr;
    std::chrono::steady_clock::time_point start;
    const auto setUp = [&] {
        test::UseRealClock();
        StartupOptions options;
        options.backend = BackendChoice::Headless;
        options.screenSize = {320, 240};
        if (!Startup(options)) return false;
        WNDCLASS wc;
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "BlinkFrame";
        RegisterClass(&wc);
        HWND frame = CreateWindowEx(0, "BlinkFrame", "Blink", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr);
        HWND field = CreateWindowEx(0, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, frame,
                                    nullptr, nullptr, nullptr);
        SetFocus(field);
        test::RunUntilIdle();
        Point p{};
        if (!GetCaretPos(&p)) return false;
        ClientToScreen(field, &p);
        const Framebuffer& fb = ScreenBuffer();
        pixel = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(fb.pixels) +
                                                  static_cast<ptrdiff_t>(p.y + 2) * fb.pitchBytes) +
                p.x;
        // The caret came on at the focus; the field's first paint leaves its blink alone.
        start = std::chrono::steady_clock::now();
        return true;
    };
    const auto watch = [&] {
        using child_loop::ClockMs;
        auto until = [&](uint32_t ms) { std::this_thread::sleep_until(start + std::chrono::milliseconds(ms)); };
        LoopReport report;
        until(kCaretBlinkMs / 2);
        const double cpu0 = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
        const double wall0 = ClockMs(CLOCK_MONOTONIC);
        // Halfway through each period, as far as can be from the moments it changes.
        for (uint32_t i = 0; i < 3; ++i) {
            until(kCaretBlinkMs / 2 + i * kCaretBlinkMs);
            report.samples[i] = __atomic_load_n(pixel, __ATOMIC_RELAXED) & 0xFFFFFF;
        }
        report.cpuMs = ClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        report.wallMs = ClockMs(CLOCK_MONOTONIC) - wall0;
        return report;
    };
    return child_loop::Run<LoopReport>(setUp, watch);
}

TEST(CaretLoop, WaitingLoopWakesToBlinkAndStillSleeps)
{
    const LoopReport r = RunBlinkingLoop();
    ASSERT_GE(r.wallMs, kCaretBlinkMs * 0.9) << "no report came back";
    EXPECT_EQ(r.samples[0], 0x000000u) << "on in the first period";
    EXPECT_EQ(r.samples[1], 0xFFFFFFu) << "the loop woke to take it off";
    EXPECT_EQ(r.samples[2], 0x000000u) << "and to put it back";
    // A couple of wake-ups a second cost next to nothing; a loop that polled for the
    // blink would spend most of the time on the processor.
    EXPECT_LT(r.cpuMs, r.wallMs / 5) << "CPU " << r.cpuMs << " ms in " << r.wallMs << " ms";
}

}  // namespace
}  // namespace plat::testing
