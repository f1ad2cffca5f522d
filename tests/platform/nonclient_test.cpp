// Non-client elements: hit codes from the metrics model, drawing frames and captions
// without touching the client area, and the window manager's own drags.
#include "window_testing.h"

#include "plat/metrics.h"
#include "plat/screen.h"
#include "window_internal.h"

namespace plat::testing {
namespace {

using Strings = std::vector<std::string>;

// Reads the composed screen, not a window: rows lie end to end, fb.width pixels apart. There is no
// bounds check, so the point must lie on the screen.
uint32_t ScreenPixel(Point p)
{
    const Framebuffer& fb = ScreenBuffer();
    return fb.pixels[p.y * fb.width + p.x];
}

TEST_F(WindowTest, HitCodesFollowTheNonClientLayout)
{
    // The rectangle is left, top, right, bottom with the last two exclusive: column 399 is still
    // the right edge, while column 400 is already outside.
    HWND w = MakeTopLevel("W", {100, 100, 400, 300}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const int32_t f = metrics::kFrame;
    const int32_t cap = metrics::kCaption;
    const int32_t btn = metrics::kCaptionButton;
    // Buttons are centred in the caption's height, so the cases below probe one row under this top
    // to be surely inside them.
    const int32_t btnTop = 100 + f + (cap - btn) / 2;
    struct Case {
        Point p;
        int32_t expected;
    };
    // Columns count back from the exclusive right edge, 400. After the frame and a 2 pixel gap
    // comes the close box, and each further button lies btn + 2 to the left. So 400 - f - 2 - btn
    // is the first column of the close box, and one less falls in the gap.
    const Case cases[] = {
        {{200, 200}, HTCLIENT},
        {{100 + f, 100 + f + cap}, HTCLIENT},              // first client pixel
        {{200, 100 + f + cap - 1}, HTCAPTION},             // last caption row
        {{150, 100 + f}, HTCAPTION},
        {{400 - f - 2 - 1, btnTop + 1}, HTCLOSE},          // right edge of the close box
        {{400 - f - 2 - btn - 2 - 1, btnTop + 1}, HTMAXBUTTON},
        {{400 - f - 2 - btn - 2 - btn - 2 - 1, btnTop + 1}, HTMINBUTTON},
        {{400 - f - 2 - btn - 1, btnTop + 1}, HTCAPTION},  // the gap between close and maximise
        {{100, 200}, HTLEFT},
        {{100 + f - 1, 200}, HTLEFT},
        {{399, 200}, HTRIGHT},
        {{250, 100}, HTTOP},
        {{250, 299}, HTBOTTOM},
        {{100, 100}, HTTOPLEFT},
        {{399, 299}, HTBOTTOMRIGHT},
        {{399, 105}, HTTOPRIGHT},
        {{101, 299}, HTBOTTOMLEFT},
        {{99, 200}, HTNOWHERE},
        {{400, 200}, HTNOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
        // The hit test takes screen coordinates, and SendMessage returns its code directly without
        // moving the mouse.
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.p.x, c.p.y)), c.expected);
    }
    // Scroll bars and a plain border.
    HWND s = MakeChild("S", w, {10, 10, 110, 110}, WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL);
    // The child was placed in its parent's client coordinates, so its screen rectangle has to be
    // looked up before probing it.
    const Rect sr = WindowRectOnScreen(s);
    EXPECT_EQ(SendMessage(s, WM_NCHITTEST, 0, MAKELPARAM(sr.right - 2, sr.top + 20)), HTVSCROLL);
    EXPECT_EQ(SendMessage(s, WM_NCHITTEST, 0, MAKELPARAM(sr.left + 20, sr.bottom - 2)), HTHSCROLL);
    EXPECT_EQ(SendMessage(s, WM_NCHITTEST, 0, MAKELPARAM(sr.left, sr.top + 20)), HTBORDER);
    // The corner square where the two bars meet belongs to neither of them and answers as border.
    EXPECT_EQ(SendMessage(s, WM_NCHITTEST, 0, MAKELPARAM(sr.right - 2, sr.bottom - 2)), HTBORDER);
    Rect cr;
    GetClientRect(s, &cr);
    // The child is 100 by 100: the border takes one pixel on each side, hence 2, and each bar
    // takes kScrollBar from one dimension.
    EXPECT_EQ(cr, (Rect{0, 0, 100 - 2 - metrics::kScrollBar, 100 - 2 - metrics::kScrollBar}));
    // A maximised window cannot be sized by its edges.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // Row 0 would be the top sizing edge in a normal window, as HTTOP above shows.
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(300, 0)), HTCAPTION);
}

TEST_F(WindowTest, FramesAreDrawnAroundTheClientAreaOnly)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND b = MakeTopLevel("B", {350, 100, 550, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    // Both sample points sit 50 columns in and 3 rows below the frame of their own window, so
    // their colours can differ only through the active state.
    const Point captionA{150, 100 + metrics::kFrame + 3};
    const Point captionB{400, 100 + metrics::kFrame + 3};
    const uint32_t activeCaption = ScreenPixel(captionB);
    EXPECT_NE(ScreenPixel(captionA), activeCaption);  // only B is active
    // Fill A's client area, redraw its frame as active, and check nothing spilled in.
    Framebuffer& fb = ScreenBuffer();
    // GetClientRect starts at 0,0, so the rectangle is shifted by the client origin to index the
    // screen buffer.
    const Rect ac = [&] {
        Rect r;
        GetClientRect(a, &r);
        const Point o = ClientOriginOnScreen(a);
        r.OffsetBy(o.x, o.y);
        return r;
    }();
    // The marker colour is written straight into the buffer, which invalidates nothing and so
    // causes no repaint of its own.
    for (int32_t y = ac.top; y < ac.bottom; ++y)
        for (int32_t x = ac.left; x < ac.right; ++x) fb.pixels[y * fb.width + x] = 0x123456;
    // The pixels are read with no RunUntilIdle in between, so both captions must change colour
    // within this call.
    SetActiveWindow(a);
    EXPECT_EQ(ScreenPixel(captionA), activeCaption);
    EXPECT_NE(ScreenPixel(captionB), activeCaption);
    int32_t spoiled = 0;
    for (int32_t y = ac.top; y < ac.bottom; ++y)
        for (int32_t x = ac.left; x < ac.right; ++x) spoiled += fb.pixels[y * fb.width + x] != 0x123456;
    EXPECT_EQ(spoiled, 0);
    EXPECT_NE(ScreenPixel({100, 200}), 0x123456u);  // the frame's outer edge
    // Hiding a window gives its place back to the desktop.
    const uint32_t desktop = ScreenPixel({5, 5});
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(ScreenPixel(captionB), desktop);
}

TEST_F(WindowTest, CaptionShowsTheTitleLeftOfTheButtons)
{
    HWND a = MakeTopLevel("Garden", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    const int32_t top = 100 + metrics::kFrame;
    // Counts pure white pixels over the full caption height, from left up to but not including
    // right. The title is what shows white here: with an empty title the count must drop to 0.
    auto inkIn = [&](int32_t left, int32_t right) {
        int32_t ink = 0;
        for (int32_t y = top; y < top + metrics::kCaption; ++y)
            for (int32_t x = left; x < right; ++x) ink += ScreenPixel({x, y}) == 0xFFFFFF;
        return ink;
    };
    // Three buttons, each with its 2 pixel gap, end at the frame, so this is the left edge of the
    // leftmost one.
    const int32_t buttonsLeft = 300 - metrics::kFrame - 3 * (metrics::kCaptionButton + 2);
    EXPECT_GT(inkIn(100 + metrics::kFrame, buttonsLeft), 10);
    SetWindowText(a, "");
    EXPECT_EQ(inkIn(100 + metrics::kFrame, buttonsLeft), 0);
    // A long title stops short of the buttons.
    SetWindowText(a, "A very long title that cannot possibly fit in this small caption bar");
    EXPECT_GT(inkIn(100 + metrics::kFrame, buttonsLeft), 10);
    // This stretch must hold no white at all, so the button faces may not use pure white either.
    EXPECT_EQ(inkIn(buttonsLeft, 300), 0);
}

TEST_F(WindowTest, DraggingTheCaptionMovesTheWindow)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    g_log.clear();
    test::MouseDown({150, 110});
    test::MouseMoveTo({170, 140});
    test::MouseMoveTo({190, 160});
    test::MouseUp({190, 160});
    test::RunUntilIdle();
    Rect r;
    GetWindowRect(a, &r);
    // The pointer went from 150,110 to 190,160, so the window shifts by 40 and 50 and stays 200 by
    // 150.
    EXPECT_EQ(r, (Rect{140, 150, 340, 300}));
    // The messages listed are left out of the trace, since their number and place are not what is
    // checked. The size assertion below guards the fixed indexes.
    const Strings t = Trace({WM_NCHITTEST, WM_PAINT, WM_ERASEBKGND, WM_NCMOUSEMOVE, WM_MOUSEMOVE});
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[0], "A:NCLBUTTONDOWN");
    EXPECT_EQ(t[1], "A:SYSCOMMAND");
    EXPECT_EQ(t[2], "A:ENTERSIZEMOVE");
    EXPECT_EQ(t.back(), "A:EXITSIZEMOVE");
}

TEST_F(WindowTest, DraggingTheFrameSizesTheWindowDownToTheMinimum)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    test::MouseDown({299, 200});  // right edge
    test::MouseMoveTo({349, 200});
    test::MouseUp({349, 200});
    test::RunUntilIdle();
    Rect r;
    GetWindowRect(a, &r);
    // The edge follows the pointer's 50 columns, from 300 to 350. The trace is printed only when
    // this fails.
    EXPECT_EQ(r, (Rect{100, 100, 350, 250})) << ::testing::PrintToString(Trace());
    test::MouseDown({101, 249});  // bottom-left corner, dragged far past the right edge
    test::MouseUp({600, 120});
    test::RunUntilIdle();
    GetWindowRect(a, &r);
    // The dragged left and bottom edges stop at the minimum size, while the opposite ones, right
    // at 350 and top at 100, must not be pushed along.
    EXPECT_EQ(r.right - r.left, metrics::kMinTrack);
    EXPECT_EQ(r.bottom - r.top, metrics::kCaption + 2 * metrics::kFrame);
    EXPECT_EQ(r.right, 350);
    EXPECT_EQ(r.top, 100);
}

TEST_F(WindowTest, SizingKeepsTheLimitsTheWindowGives)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The hook answers only the query for size limits; returning false leaves every other message
    // to its usual handling.
    g_hooks[a] = [](HWND, uint32_t m, WPARAM, LPARAM l, LRESULT* r) {
        if (m != WM_GETMINMAXINFO) return false;
        auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
        mmi->ptMinTrackSize = {180, 120};
        mmi->ptMaxTrackSize = {260, 200};
        *r = 0;
        return true;
    };
    test::RunUntilIdle();
    test::MouseDown({299, 249});  // bottom-right corner
    test::MouseUp({500, 500});
    test::RunUntilIdle();
    Rect r;
    GetWindowRect(a, &r);
    // The drag asks for 200 + 201 = 401 columns and 150 + 251 = 401 rows, and the maximum cuts
    // that to 260 by 200.
    EXPECT_EQ(r, (Rect{100, 100, 360, 300}));
    test::AdvanceClock(1000);
    test::MouseDown({100, 100});  // top-left corner, pulled inwards past the minimum
    test::MouseUp({300, 300});
    test::RunUntilIdle();
    GetWindowRect(a, &r);
    // Moving the corner by 200 would leave 60 by 0. The minimum of 180 by 120 holds instead,
    // measured back from the fixed bottom-right corner at 360,300.
    EXPECT_EQ(r, (Rect{360 - 180, 300 - 120, 360, 300}));
}

TEST_F(WindowTest, CaptionButtonsActOnReleaseOverTheSameButton)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    const int32_t btnY = 100 + metrics::kFrame + metrics::kCaption / 2;
    const Point close{300 - metrics::kFrame - 2 - metrics::kCaptionButton / 2, btnY};
    const Point max{close.x - metrics::kCaptionButton - 2, btnY};
    // Pressed on close, released elsewhere: nothing.
    test::MouseDown(close);
    test::MouseUp({close.x, close.y + 40});
    test::RunUntilIdle();
    EXPECT_TRUE(IsWindow(a));
    // Moving the clock on keeps this press from pairing with the previous one as a double click.
    test::AdvanceClock(1000);
    test::MouseDown(max);
    test::MouseUp(max);
    test::RunUntilIdle();
    EXPECT_TRUE(IsZoomed(a));
    // Maximised, the same button restores.
    Rect r;
    GetWindowRect(a, &r);
    // Maximising moved the buttons, so the point is worked out again from the new rectangle, one
    // button and gap left of close.
    const Point restore{r.right - metrics::kFrame - 2 - metrics::kCaptionButton - 2 - metrics::kCaptionButton / 2,
                        r.top + metrics::kFrame + metrics::kCaption / 2};
    test::AdvanceClock(1000);
    test::MouseDown(restore);
    test::MouseUp(restore);
    test::RunUntilIdle();
    EXPECT_FALSE(IsZoomed(a));
    test::AdvanceClock(1000);
    g_log.clear();
    test::MouseDown(close);
    test::MouseUp(close);
    test::RunUntilIdle();
    // With activation and position messages left out, the whole sequence must match exactly. No
    // button release appears in it: the press leads to the system command, which leads to the
    // close and the destruction.
    EXPECT_EQ(Trace({WM_NCHITTEST, WM_NCMOUSEMOVE, WM_MOUSEMOVE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                     WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATEAPP}),
              (Strings{"A:NCLBUTTONDOWN", "A:SYSCOMMAND", "A:CLOSE", "A:DESTROY", "A:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(a));
}

TEST_F(WindowTest, DoubleClickOnTheCaptionMaximisesAndRestores)
{
    HWND a = MakeTopLevel("A", {100, 100, 300, 250}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    test::RunUntilIdle();
    // The clock stands still between the two clicks at one point, which makes them a double click.
    for (int i = 0; i < 2; ++i) {
        test::MouseDown({150, 110});
        test::MouseUp({150, 110});
    }
    test::RunUntilIdle();
    EXPECT_TRUE(IsZoomed(a));
    test::AdvanceClock(1000);
    for (int i = 0; i < 2; ++i) {
        // The maximised caption lies at the top of the screen, so row 10 now takes the place of
        // row 110.
        test::MouseDown({150, 10});
        test::MouseUp({150, 10});
    }
    test::RunUntilIdle();
    EXPECT_FALSE(IsZoomed(a));
}

}  // namespace
}  // namespace plat::testing
