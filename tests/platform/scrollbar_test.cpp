// Window scroll bars: range and position, where the metrics model puts arrows, track and
// thumb on the screen, and the press on a bar (arrows and track with their repeats under
// the fake clock, thumb drags, end of scrolling), negative ranges included.
#include "window_testing.h"

#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/scrollbar.h"
#include "scrollbar_internal.h"
#include "window_internal.h"

namespace plat::testing {
namespace {

constexpr int32_t kBar = metrics::kScrollBar;

uint32_t ScreenPixel(Point p)
{
    const Framebuffer& fb = ScreenBuffer();
    return fb.pixels[p.y * fb.width + p.x];
}

struct ScrollEvent {
    int32_t bar;
    int32_t code;
    int32_t pos;  // the signed 16-bit high word
    friend bool operator==(const ScrollEvent&, const ScrollEvent&) = default;
};

std::ostream& operator<<(std::ostream& os, const ScrollEvent& e)
{
    return os << "{" << (e.bar == SB_VERT ? "V" : "H") << " " << e.code << " " << e.pos << "}";
}

class ScrollBarTest : public WindowTest {
protected:
    // A frame with both bars whose procedure scrolls the way programs do: lines of 1,
    // pages of 10, the thumb's position as it comes, each change written with redraw.
    HWND MakeScrolled(Rect r = {100, 100, 400, 340})
    {
        HWND w = MakeTopLevel("W", r, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL);
        g_hooks[w] = [this](HWND h, uint32_t m, WPARAM wp, LPARAM, LRESULT* result) {
            if (m != WM_VSCROLL && m != WM_HSCROLL) return false;
            const int32_t bar = m == WM_VSCROLL ? SB_VERT : SB_HORZ;
            const int32_t code = static_cast<int16_t>(LOWORD(wp));
            int32_t pos = static_cast<int16_t>(HIWORD(wp));
            events.push_back({bar, code, pos});
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
                // The message has the low 16 bits; the bar has the position in full.
                EXPECT_TRUE(GetScrollInfo(h, bar, &si));
                EXPECT_EQ(static_cast<int16_t>(si.nTrackPos), pos);
                pos = si.nTrackPos;
            }
            const int32_t p = GetScrollPos(h, bar);
            int32_t lo = 0, hi = 0;
            GetScrollRange(h, bar, &lo, &hi);
            const int32_t next = code == SB_LINEUP ? p - 1 : code == SB_LINEDOWN ? p + 1
                                 : code == SB_PAGEUP ? p - 10 : code == SB_PAGEDOWN ? p + 10
                                 : (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? pos
                                 : code == SB_TOP ? lo : code == SB_BOTTOM ? hi : p;
            SetScrollPos(h, bar, next, true);
            *result = 0;
            return true;
        };
        test::RunUntilIdle();
        events.clear();
        return w;
    }

    static Rect ClientOnScreen(HWND w)
    {
        Rect r;
        GetClientRect(w, &r);
        const Point o = ClientOriginOnScreen(w);
        return r.Offsetted(o.x, o.y);
    }

    std::vector<ScrollEvent> events;
};

TEST_F(ScrollBarTest, RangeAndPositionStayConsistent)
{
    HWND w = MakeScrolled();
    HWND plain = MakeTopLevel("P", {10, 10, 90, 90});
    int32_t lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_TRUE(GetScrollRange(plain, SB_VERT, &lo, &hi));
    EXPECT_EQ(hi, 0);

    struct Step {
        const char* what;
        bool setRange;
        int32_t min, max;   // set first when setRange
        int32_t pos;        // then this position
        int32_t wantOld, wantPos, wantMin, wantMax;
    };
    const Step steps[] = {
        {"inside", true, 0, 100, 40, 0, 40, 0, 100},
        {"above the range", false, 0, 0, 150, 40, 100, 0, 100},
        {"range shrinks under the position", true, 0, 30, 30, 30, 30, 0, 30},
        {"negative range", true, -200, -50, -120, -50, -120, -200, -50},
        {"below a negative minimum", false, 0, 0, -500, -120, -200, -200, -50},
        {"range across zero", true, -60, 60, 0, -60, 0, -60, 60},
        {"max below min is empty", true, 20, 5, 7, 20, 20, 20, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.setRange) {
            EXPECT_TRUE(SetScrollRange(w, SB_VERT, s.min, s.max, true));
        }
        EXPECT_EQ(SetScrollPos(w, SB_VERT, s.pos, true), s.wantOld);
        EXPECT_EQ(GetScrollPos(w, SB_VERT), s.wantPos);
        EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
        EXPECT_EQ(lo, s.wantMin);
        EXPECT_EQ(hi, s.wantMax);
    }
    // The two bars are separate; unknown bars and windows answer nothing.
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
    EXPECT_FALSE(SetScrollRange(w, SB_BOTH, 0, 5, false));
    EXPECT_EQ(SetScrollPos(w, 7, 3, false), 0);
    EXPECT_FALSE(GetScrollRange(nullptr, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    DestroyWindow(w);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
}

// Walks the middle line of a bar and answers where the pixels differ from the track's,
// that is [first, last] of the thumb, or (-1, -1) when the track is plain.
std::pair<int32_t, int32_t> ThumbSpan(Rect bar, bool vert, int32_t trackStart, int32_t trackEnd,
                                      uint32_t track)
{
    std::pair<int32_t, int32_t> span{-1, -1};
    for (int32_t a = trackStart; a < trackEnd; ++a) {
        const Point p = vert ? Point{bar.left + bar.Width() / 2, a} : Point{a, bar.top + bar.Height() / 2};
        if (ScreenPixel(p) == track) continue;
        if (span.first < 0) span.first = a;
        span.second = a;
    }
    return span;
}

TEST_F(ScrollBarTest, BarsAreDrawnWhereTheMetricsPutThem)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    // The client area keeps its pixels while the bars are drawn.
    Framebuffer& fb = ScreenBuffer();
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x) fb.pixels[y * fb.width + x] = 0x123456;

    const Rect vbar{c.right, c.top, c.right + kBar, c.bottom};
    const Rect hbar{c.left, c.bottom, c.right, c.bottom + kBar};
    struct Case {
        int32_t bar;
        int32_t min, max, pos;
    };
    const Case cases[] = {
        {SB_VERT, 0, 100, 0},    {SB_VERT, 0, 100, 100},  {SB_VERT, 0, 100, 37},
        {SB_VERT, -300, -100, -250}, {SB_HORZ, -50, 50, 0}, {SB_HORZ, 0, 7, 7},
        {SB_HORZ, -1000, 1000, -1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.bar << " " << k.min << ".." << k.max << " @" << k.pos);
        const bool vert = k.bar == SB_VERT;
        const Rect bar = vert ? vbar : hbar;
        // Each call draws the bar when asked to, so no other repaint is needed.
        SetScrollRange(w, k.bar, k.min, k.max, true);
        SetScrollPos(w, k.bar, k.pos, true);
        const int32_t a0 = vert ? bar.top : bar.left;
        const int32_t a1 = vert ? bar.bottom : bar.right;
        const int32_t trackStart = a0 + kBar, trackEnd = a1 - kBar;
        // The track's colour next to the far arrow, where no thumb reaches when pos is low,
        // or next to the near arrow otherwise.
        const bool low = (k.pos - k.min) * 2 < (k.max - k.min);
        const int32_t sample = low ? trackEnd - 1 : trackStart;
        const uint32_t track = ScreenPixel(vert ? Point{bar.left + kBar / 2, sample} : Point{sample, bar.top + kBar / 2});
        const int32_t room = trackEnd - trackStart - kBar;
        const int32_t expected = trackStart + static_cast<int32_t>(
            (static_cast<int64_t>(k.pos - k.min) * room * 2 + (k.max - k.min)) / (2 * (k.max - k.min)));
        const auto span = ThumbSpan(bar, vert, trackStart, trackEnd, track);
        EXPECT_EQ(span.first, expected);
        EXPECT_EQ(span.second, expected + kBar - 1);
        // Both arrows are drawn at the ends of the bar, each kBar long: outline at its outer edge.
        const Point upEdge = vert ? Point{bar.left + kBar / 2, a0} : Point{a0, bar.top + kBar / 2};
        const Point downEdge = vert ? Point{bar.left + kBar / 2, a1 - 1} : Point{a1 - 1, bar.top + kBar / 2};
        EXPECT_NE(ScreenPixel(upEdge), track);
        EXPECT_NE(ScreenPixel(downEdge), track);
    }
    // The box where the bars meet is neither track nor client.
    EXPECT_NE(ScreenPixel({c.right + 3, c.bottom + 3}), 0x123456u);
    int32_t spoiled = 0;
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x) spoiled += fb.pixels[y * fb.width + x] != 0x123456;
    EXPECT_EQ(spoiled, 0);

    // An empty range shows no thumb.
    SetScrollRange(w, SB_VERT, 5, 5, true);
    const uint32_t track = ScreenPixel({vbar.left + kBar / 2, vbar.top + kBar});
    EXPECT_EQ(ThumbSpan(vbar, true, vbar.top + kBar, vbar.bottom - kBar, track), std::make_pair(-1, -1));
}

TEST_F(ScrollBarTest, ArrowsScrollOnceThenRepeatWhileHeldOverThem)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    const Point down{c.right + kBar / 2, c.bottom - kBar / 2};  // the vertical bar's down arrow
    const Point up{c.right + kBar / 2, c.top + kBar / 2};
    test::MouseDown(down);
    test::RunUntilIdle();
    EXPECT_EQ(events, (std::vector<ScrollEvent>{{SB_VERT, SB_LINEDOWN, 0}}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 1);
    // Nothing more until the first delay has passed, then one step per repeat interval.
    test::AdvanceClock(kScrollFirstDelayMs - 20);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 1u);
    test::AdvanceClock(20);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 2u);
    test::AdvanceClock(kScrollRepeatMs / 2);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 2u);
    test::AdvanceClock(kScrollRepeatMs / 2);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 3u);
    // Off the arrow the repeats pause; back on it they go on.
    test::MouseMoveTo(up);
    test::RunUntilIdle();
    test::AdvanceClock(kScrollRepeatMs * 4);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 3u);
    test::MouseMoveTo(down);
    test::RunUntilIdle();
    test::AdvanceClock(kScrollRepeatMs);
    test::RunUntilIdle();
    EXPECT_EQ(events.size(), 4u);
    // The release ends the scroll; no repeat comes after it.
    test::MouseUp(down);
    test::RunUntilIdle();
    test::AdvanceClock(kScrollFirstDelayMs * 4);
    test::RunUntilIdle();
    EXPECT_EQ(events, (std::vector<ScrollEvent>{{SB_VERT, SB_LINEDOWN, 0}, {SB_VERT, SB_LINEDOWN, 0},
                                                {SB_VERT, SB_LINEDOWN, 0}, {SB_VERT, SB_LINEDOWN, 0},
                                                {SB_VERT, SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 4);
    // Two quick clicks are two scrolls, though the second arrives as a double click.
    events.clear();
    test::MouseDown(up);
    test::MouseUp(up);
    test::MouseDown(up);
    test::MouseUp(up);
    test::RunUntilIdle();
    EXPECT_EQ(events, (std::vector<ScrollEvent>{{SB_VERT, SB_LINEUP, 0}, {SB_VERT, SB_ENDSCROLL, 0},
                                                {SB_VERT, SB_LINEUP, 0}, {SB_VERT, SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 2);
}

TEST_F(ScrollBarTest, TrackPagesUntilTheThumbReachesThePointer)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    SetScrollRange(w, SB_HORZ, -100, 100, true);
    SetScrollPos(w, SB_HORZ, -100, true);
    // A press in the track three quarters along: pages of 10 until the thumb covers it.
    const int32_t trackStart = c.left + kBar, trackEnd = c.right - kBar;
    const Point press{trackStart + (trackEnd - trackStart) * 3 / 4, c.bottom + kBar / 2};
    test::MouseDown(press);
    test::RunUntilIdle();
    for (int32_t i = 0; i < 40; ++i) {
        test::AdvanceClock(kScrollFirstDelayMs);
        test::RunUntilIdle();
    }
    test::MouseUp(press);
    test::RunUntilIdle();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.back(), (ScrollEvent{SB_HORZ, SB_ENDSCROLL, 0}));
    for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i], (ScrollEvent{SB_HORZ, SB_PAGEDOWN, 0}));
    // The thumb now holds the pressed point, and one page less would not.
    const ScrollLayout at = ComputeScrollLayout(w, SB_HORZ, GetScrollPos(w, SB_HORZ));
    EXPECT_TRUE(at.thumb.Contains(press)) << GetScrollPos(w, SB_HORZ);
    const ScrollLayout before = ComputeScrollLayout(w, SB_HORZ, GetScrollPos(w, SB_HORZ) - 10);
    EXPECT_TRUE(before.pageDown.Contains(press));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);  // the other bar never moved
}

TEST_F(ScrollBarTest, ThumbDragTracksAndEndsWithThePosition)
{
    struct Case {
        int32_t bar;
        int32_t min, max;
    };
    const Case cases[] = {{SB_VERT, 0, 100}, {SB_VERT, -500, -200}, {SB_HORZ, -30000, 30000},
                          {SB_VERT, -100000, 200000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.bar << " " << k.min << ".." << k.max);
        HWND w = MakeScrolled();
        const bool vert = k.bar == SB_VERT;
        SetScrollRange(w, k.bar, k.min, k.max, true);
        SetScrollPos(w, k.bar, k.min, true);
        ScrollLayout l = ComputeScrollLayout(w, k.bar, k.min);
        const Point grab{l.thumb.left + 5, l.thumb.top + 7};
        const int32_t room = l.trackEnd - l.trackStart - kBar;
        auto moved = [&](int32_t d) { return vert ? Point{grab.x, grab.y + d} : Point{grab.x + d, grab.y}; };
        test::MouseDown(grab);
        test::RunUntilIdle();
        EXPECT_TRUE(events.empty());  // a press on the thumb alone scrolls nothing
        test::MouseMoveTo(moved(room / 2));
        test::RunUntilIdle();
        const int32_t half = k.min + (k.max - k.min) / 2;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, SB_THUMBTRACK);
        const int32_t tracked = GetScrollPos(w, k.bar);
        EXPECT_NEAR(tracked, half, (k.max - k.min) / room + 1);
        EXPECT_EQ(events[0].pos, static_cast<int16_t>(tracked));
        // Beyond the end the thumb stops at the maximum; across the bar it still follows.
        test::MouseMoveTo(moved(room * 3));
        test::MouseUp(moved(room * 3));
        test::RunUntilIdle();
        const int16_t max16 = static_cast<int16_t>(k.max);
        EXPECT_EQ(events, (std::vector<ScrollEvent>{events[0], {k.bar, SB_THUMBTRACK, max16},
                                                    {k.bar, SB_THUMBPOSITION, max16}, {k.bar, SB_ENDSCROLL, 0}}));
        EXPECT_EQ(GetScrollPos(w, k.bar), k.max);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(w, k.bar, &si));
        EXPECT_EQ(si.nMin, k.min);
        EXPECT_EQ(si.nMax, k.max);
        EXPECT_EQ(si.nPos, k.max);
        EXPECT_EQ(si.nTrackPos, k.max);
        l = ComputeScrollLayout(w, k.bar, k.max);
        EXPECT_EQ(vert ? l.thumb.bottom : l.thumb.right, l.trackEnd);
        events.clear();
        DestroyWindow(w);
    }
}

// A disabled window's bars are greyed: no thumb. Disabling and enabling the window draws
// them so at once, with no other repaint.
TEST_F(ScrollBarTest, BarsChangeTheirLookWhenTheWindowIsDisabledOrEnabled)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    const Rect vbar{c.right, c.top, c.right + kBar, c.bottom};
    const Rect hbar{c.left, c.bottom, c.right, c.bottom + kBar};
    SetScrollRange(w, SB_VERT, 0, 100, true);
    SetScrollPos(w, SB_VERT, 50, true);
    SetScrollRange(w, SB_HORZ, 0, 100, true);
    SetScrollPos(w, SB_HORZ, 0, true);
    test::RunUntilIdle();
    const uint32_t track = ScreenPixel({vbar.left + kBar / 2, vbar.bottom - kBar - 1});
    const auto thumbs = [&] {
        return std::make_pair(ThumbSpan(vbar, true, vbar.top + kBar, vbar.bottom - kBar, track).first,
                              ThumbSpan(hbar, false, hbar.left + kBar, hbar.right - kBar, track).first);
    };
    const auto shown = thumbs();
    ASSERT_NE(shown.first, -1);
    ASSERT_NE(shown.second, -1);
    EnableWindow(w, false);
    EXPECT_EQ(thumbs(), std::make_pair(-1, -1)) << "a disabled window's bars kept their thumbs";
    EnableWindow(w, true);
    EXPECT_EQ(thumbs(), shown);
}

TEST_F(ScrollBarTest, BarsWithNothingToScrollIgnorePresses)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    SetScrollRange(w, SB_VERT, 0, 0, true);
    test::MouseDown({c.right + kBar / 2, c.bottom - kBar / 2});
    test::MouseUp({c.right + kBar / 2, c.bottom - kBar / 2});
    test::MouseDown({c.right + kBar / 2, c.top + 40});
    test::MouseUp({c.right + kBar / 2, c.top + 40});
    test::RunUntilIdle();
    EXPECT_TRUE(events.empty());
    // The horizontal bar still works afterwards: no press was left running.
    test::MouseDown({c.left + kBar / 2, c.bottom + kBar / 2});
    test::MouseUp({c.left + kBar / 2, c.bottom + kBar / 2});
    test::RunUntilIdle();
    EXPECT_EQ(events, (std::vector<ScrollEvent>{{SB_HORZ, SB_LINEUP, 0}, {SB_HORZ, SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollBarTest, DestroyingTheWindowDuringAPressEndsIt)
{
    HWND w = MakeScrolled();
    const Rect c = ClientOnScreen(w);
    const Point down{c.right + kBar / 2, c.bottom - kBar / 2};
    test::MouseDown(down);
    test::RunUntilIdle();
    DestroyWindow(w);
    test::AdvanceClock(kScrollFirstDelayMs * 2);
    test::MouseUp(down);
    EXPECT_GE(test::RunUntilIdle(), 0);
    // A new window with bars takes presses as usual.
    HWND v = MakeScrolled();
    const Rect cv = ClientOnScreen(v);
    events.clear();
    test::MouseDown({cv.right + kBar / 2, cv.bottom - kBar / 2});
    test::MouseUp({cv.right + kBar / 2, cv.bottom - kBar / 2});
    test::RunUntilIdle();
    EXPECT_EQ(events, (std::vector<ScrollEvent>{{SB_VERT, SB_LINEDOWN, 0}, {SB_VERT, SB_ENDSCROLL, 0}}));
}

}  // namespace
}  // namespace plat::testing
