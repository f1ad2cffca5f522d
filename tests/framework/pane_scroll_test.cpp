// Pane scrolling: limits from the content rectangle (negative ones included), scrolling by
// a distance with its blocked bits, scrolling to positions, the bar messages, keeping the
// positions while the pane is out of its window, and the whole path from a press on the
// pane's scroll bar or a key to the content moving on the screen, with only the uncovered
// strip repainted.
#include "framework/pane_scroll.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/v_pane.h"
#include "pane_test_support.h"
#include "plat/gdi.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

namespace pane_testing {
namespace {

constexpr int32_t kBar = plat::metrics::kScrollBar;

// The colour the content has at a content point; its channels change with x and y so a
// shifted or stale pixel shows.
constexpr plat::COLORREF ContentColour(int32_t x, int32_t y)
{
    return plat::RGB(static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), 0x40);
}

// 0x00RRGGBB as the screen holds it, for a COLORREF.
uint32_t ScreenValue(plat::COLORREF c)
{
    return (static_cast<uint32_t>(plat::GetRValue(c)) << 16) | (static_cast<uint32_t>(plat::GetGValue(c)) << 8) |
           plat::GetBValue(c);
}

// A pane over a content rectangle, with line and page steps, that can paint its content.
// Painting (codes 1 and 7) fills what needs painting with ContentColour at the content
// point shown there; a scroll (code 2) moves the pixels already on the screen by the
// change of position and leaves the uncovered strip to the paint that follows.
class ScrollPane : public RecPane {
public:
    void GetContentRect(plat::Rect& out) override { out = content; }
    void SetupVScroll() override
    {
        SetVScrollLineStep(line);
        SetVScrollPageStep(page);
    }
    void SetupHScroll() override
    {
        SetHScrollLineStep(line);
        SetHScrollPageStep(page);
    }
    int32_t KeyDown(int32_t key, int32_t) override
    {
        if (key == plat::VK_DOWN)
            return Scroll(0, -line) == 0 ? 1 : 0;
        if (key == plat::VK_RIGHT)
            return Scroll(-line, 0) == 0 ? 1 : 0;
        return 0;
    }
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        RecPane::Update(code, h, v);
        if (!paints)
            return;
        plat::Rect client{};
        plat::GetClientRect(GetHwnd(), &client);
        if (code == kUpdateScrolled && shownValid) {
            plat::ScrollWindow(GetHwnd(), shownH - h, shownV - v, nullptr, nullptr);
            shownH = h;
            shownV = v;
            return;
        }
        const plat::Rect area = code == kUpdatePaint ? paintInfo.rcPaint.Intersected(client) : client;
        painted.push_back(area);
        plat::HDC dc = plat::GetDC(GetHwnd());
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                plat::SetPixel(dc, x, y, ContentColour(x + h, y + v));
        plat::ReleaseDC(GetHwnd(), dc);
        shownH = h;
        shownV = v;
        shownValid = true;
    }

    plat::Rect content{};
    int32_t line = 1;
    int32_t page = 1;
    bool paints = false;
    bool shownValid = false;
    int32_t shownH = 0, shownV = 0;
    std::vector<plat::Rect> painted;
};

struct Update {
    int32_t code, h, v;
    friend bool operator==(const Update&, const Update&) = default;
};

std::ostream& operator<<(std::ostream& os, const Update& u)
{
    return os << "{" << u.code << " " << u.h << " " << u.v << "}";
}

class PaneScrollTest : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        // Room for the panes below, with their scroll bars inside the window's client area.
        plat::MoveWindow(window->GetHwnd(), 10, 10, 560, 420, true);
        Run();
    }

    ScrollPane* NewScrollPane(plat::Rect content, int32_t flags = kPaneVScroll | kPaneHScroll,
                              plat::Rect place = {10, 10, 250, 200}, int32_t line = 1, int32_t page = 1)
    {
        auto* p = NewObject<ScrollPane>();
        p->Init(flags);
        p->place = place;
        p->content = content;
        p->line = line;
        p->page = page;
        EXPECT_EQ(window->AddPane(p), 0);
        Run();
        p->events.clear();
        return p;
    }

    static std::vector<Update> Updates(const RecPane* p)
    {
        std::vector<Update> out;
        for (const Event& e : p->Of('P'))
            out.push_back({e.x, e.flags, e.inside});
        return out;
    }

    // The pane's client area on the screen (its window less its scroll bars).
    static plat::Rect ClientOnScreen(V_Pane* p)
    {
        plat::Rect r{};
        plat::GetClientRect(p->GetHwnd(), &r);
        plat::Point o{0, 0};
        plat::ClientToScreen(p->GetHwnd(), &o);
        return r.Offsetted(o.x, o.y);
    }
};

TEST_F(PaneScrollTest, PartsDriveTheirOwnBarAndNothingWithoutAnOwner)
{
    // Fresh parts: steps of one, their bar's kind, and no window to act on.
    auto* v = NewItem<V_VScrollBar>();
    v->Init();
    auto* h = NewItem<V_HScrollBar>();
    h->Init();
    EXPECT_EQ(v->barKind, kBarVertical);
    EXPECT_EQ(h->barKind, kBarHorizontal);
    EXPECT_EQ(v->unit + v->lineStep + v->pageStep, 3);
    v->SetPos(40);
    v->SetRange(-5, 90);
    v->HandleScroll(plat::SB_LINEDOWN, 0);
    int32_t lo = 1, hi = 1;
    v->GetRange(lo, hi);
    EXPECT_EQ(v->GetPos() + lo + hi, 0);
    v->Destroy();
    h->Destroy();
    // A placed pane's parts are its window's bars, each its own; the unit is only kept.
    ScrollPane* p = NewScrollPane({-500, -400, 1500, 1400}, kPaneVScroll | kPaneHScroll, {10, 10, 250, 200}, 3, 30);
    auto* vp = static_cast<V_ScrollBar*>(p->vScrollBar);
    auto* hp = static_cast<V_ScrollBar*>(p->hScrollBar);
    EXPECT_EQ(vp->lineStep, 3);
    EXPECT_EQ(hp->pageStep, 30);
    p->SetVScrollUnit(16);
    p->SetHScrollPos(-20);
    EXPECT_EQ(vp->unit, 16);
    EXPECT_EQ(hp->GetPos(), -20);
    EXPECT_EQ(vp->GetPos(), 0);
    EXPECT_EQ(plat::GetScrollPos(p->GetHwnd(), plat::SB_HORZ), -20);
    p->SetVScrollPos(-380);
    EXPECT_EQ(plat::GetScrollPos(p->GetHwnd(), plat::SB_VERT), -380);
}

TEST_F(PaneScrollTest, LimitsComeFromTheContentAndThePaneSize)
{
    struct Case {
        const char* what;
        plat::Rect content;
    };
    const Case cases[] = {
        {"larger than the pane", {0, 0, 1000, 800}},
        {"negative and larger", {-900, -700, -100, 50}},
        {"smaller than the pane", {10, 20, 50, 60}},
        {"extreme edges", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollPane* p = NewScrollPane(c.content);
        const plat::Rect& b = p->localBounds;
        const int64_t hMax = std::max<int64_t>(int64_t{c.content.right} - b.Width(), c.content.left);
        const int64_t vMax = std::max<int64_t>(int64_t{c.content.bottom} - b.Height(), c.content.top);
        EXPECT_EQ(p->scrollLimits, (plat::Rect{c.content.left, c.content.top, static_cast<int32_t>(hMax),
                                               static_cast<int32_t>(vMax)}));
        int32_t lo = 0, hi = 0;
        p->GetVScrollRange(lo, hi);
        EXPECT_EQ(lo, c.content.top);
        EXPECT_EQ(hi, vMax);
        // The window's own bar holds the same range; the pane keeps no copy.
        plat::GetScrollRange(p->GetHwnd(), plat::SB_HORZ, &lo, &hi);
        EXPECT_EQ(lo, c.content.left);
        EXPECT_EQ(hi, hMax);
        // A new bar stands at 0, brought into the range.
        EXPECT_EQ(p->GetHScrollPos(), std::clamp<int64_t>(0, c.content.left, hMax));
        EXPECT_EQ(p->GetVScrollPos(), std::clamp<int64_t>(0, c.content.top, vMax));
        (void)window->RemovePane(p);
        p->Destroy();
    }
}

TEST_F(PaneScrollTest, ScrollMovesBothAxesOrNeither)
{
    ScrollPane* p = NewScrollPane({-100, -50, 1000, 800});
    const int32_t vMax = p->scrollLimits.bottom, hMax = p->scrollLimits.right;
    p->ScrollTo(INT32_MIN, INT32_MIN, 0);  // to the top-left corner of the content
    struct Step {
        const char* what;
        int32_t dx, dy;
        int32_t blocked;
        int32_t h, v;  // positions afterwards
    };
    const Step steps[] = {
        {"down at the top", 0, 10, 1, -100, -50},
        {"blocked vertically, free horizontally", -10, 10, 1, -100, -50},
        {"content up", 0, -30, 0, -100, -20},
        {"both", -25, -5, 0, -75, -15},
        {"past the top stops at it", 0, 1000, 0, -75, -50},
        {"past the left edge stops at it", 1000, 0, 0, -100, -50},
        {"left edge blocks horizontally only", 500, -10, 2, -100, -50},
        {"far beyond the end", INT32_MIN, INT32_MIN, 0, hMax, vMax},
        {"at the end", -1, -1, 3, hMax, vMax},
        {"no distance at all", 0, 0, 0, hMax, vMax},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        p->events.clear();
        EXPECT_EQ(p->Scroll(s.dx, s.dy), s.blocked);
        EXPECT_EQ(p->GetHScrollPos(), s.h);
        EXPECT_EQ(p->GetVScrollPos(), s.v);
        // A scroll that moves redraws once with the scrolled code; a blocked one not at all.
        if (s.blocked == 0)
            EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, s.h, s.v}}));
        else
            EXPECT_TRUE(Updates(p).empty());
    }
    // A pane without a vertical bar cannot scroll vertically; a small content at all.
    ScrollPane* flat = NewScrollPane({0, 0, 1000, 1000}, kPaneHScroll, {260, 10, 400, 200});
    EXPECT_EQ(flat->Scroll(-5, -5), 1);
    EXPECT_EQ(flat->GetHScrollPos(), 0);
    EXPECT_EQ(flat->Scroll(-5, 0), 0);
    ScrollPane* small = NewScrollPane({0, 0, 20, 20}, kPaneVScroll | kPaneHScroll, {10, 210, 200, 300});
    EXPECT_EQ(small->Scroll(-3, 0), 2);
    EXPECT_EQ(small->Scroll(0, -3), 1);
}

TEST_F(PaneScrollTest, BarMessagesMoveByTheirStepsAndRedrawButWhileTheThumbIsDragged)
{
    ScrollPane* p = NewScrollPane({0, -400, 2000, 600}, kPaneVScroll | kPaneHScroll, {10, 10, 250, 200}, 7, 90);
    const int32_t vMax = p->scrollLimits.bottom;
    p->ScrollTo(0, INT32_MIN, 0);
    struct Step {
        uint32_t message;
        int32_t code, pos;
        int32_t wantV, wantH;
        bool redraws;
    };
    const Step steps[] = {
        {plat::WM_VSCROLL, plat::SB_LINEDOWN, 0, -393, 0, true},
        {plat::WM_VSCROLL, plat::SB_PAGEDOWN, 0, -303, 0, true},
        {plat::WM_VSCROLL, plat::SB_LINEUP, 0, -310, 0, true},
        {plat::WM_VSCROLL, plat::SB_PAGEUP, 0, -400, 0, true},
        {plat::WM_VSCROLL, plat::SB_PAGEUP, 0, -400, 0, true},  // at the minimum: stays, still redraws
        {plat::WM_VSCROLL, plat::SB_THUMBTRACK, -120, -120, 0, false},
        {plat::WM_VSCROLL, plat::SB_THUMBTRACK, -100, -100, 0, false},
        {plat::WM_VSCROLL, plat::SB_THUMBPOSITION, -100, -100, 0, true},
        {plat::WM_VSCROLL, plat::SB_ENDSCROLL, 0, -100, 0, false},
        {plat::WM_VSCROLL, plat::SB_BOTTOM, 0, vMax, 0, true},
        {plat::WM_VSCROLL, plat::SB_LINEDOWN, 0, vMax, 0, true},
        {plat::WM_VSCROLL, plat::SB_TOP, 0, -400, 0, true},
        {plat::WM_HSCROLL, plat::SB_LINERIGHT, 0, -400, 7, true},
        {plat::WM_HSCROLL, plat::SB_THUMBPOSITION, 1500, -400, 1500, true},
        {plat::WM_HSCROLL, 99, 0, -400, 1500, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.message << " code " << s.code);
        p->events.clear();
        plat::SendMessage(p->GetHwnd(), s.message, plat::MAKEWPARAM(s.code, s.pos), 0);
        EXPECT_EQ(p->GetVScrollPos(), s.wantV);
        EXPECT_EQ(p->GetHScrollPos(), s.wantH);
        if (s.redraws)
            EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, s.wantH, s.wantV}}));
        else
            EXPECT_TRUE(Updates(p).empty());
    }
}

TEST_F(PaneScrollTest, ScrollToClampsAndRedrawsWithItsCode)
{
    ScrollPane* p = NewScrollPane({-50, -50, 600, 600});
    p->ScrollTo(30, -20, 0);
    EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, 30, -20}}));
    p->events.clear();
    p->ScrollTo(-5000, 5000, 5);
    EXPECT_EQ(Updates(p), (std::vector<Update>{{5, -50, p->scrollLimits.bottom}}));
    // Only the bars the pane has are set.
    ScrollPane* v = NewScrollPane({0, 0, 600, 600}, kPaneVScroll, {260, 10, 400, 200});
    v->ScrollTo(100, 100, 0);
    EXPECT_EQ(v->GetHScrollPos(), 0);
    EXPECT_EQ(v->GetVScrollPos(), 100);
    EXPECT_EQ(plat::GetScrollPos(v->GetHwnd(), plat::SB_HORZ), 0);
}

TEST_F(PaneScrollTest, PositionsSurviveTakingThePaneOutAndBack)
{
    ScrollPane* p = NewScrollPane({-300, -300, 900, 900});
    p->ScrollTo(-120, 250, 0);
    ASSERT_EQ(window->RemovePane(p), 0);
    // Out of its window the pane has no bars: positions and ranges read 0, setters do nothing.
    EXPECT_EQ(p->GetVScrollPos(), 0);
    int32_t lo = 1, hi = 1;
    p->GetHScrollRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    p->SetVScrollPos(10);
    p->SetVScrollLineStep(50);
    EXPECT_EQ(p->Scroll(0, -5), 1);
    ASSERT_EQ(window->AddPane(p), 0);
    EXPECT_EQ(p->GetHScrollPos(), -120);
    EXPECT_EQ(p->GetVScrollPos(), 250);
    // Again from positions of zero: nothing stale comes back.
    p->ScrollTo(0, 0, 0);
    ASSERT_EQ(window->RemovePane(p), 0);
    ASSERT_EQ(window->AddPane(p), 0);
    EXPECT_EQ(p->GetHScrollPos(), 0);
    EXPECT_EQ(p->GetVScrollPos(), 0);
}

TEST_F(PaneScrollTest, PressesOnThePanesBarsScrollTheContent)
{
    ScrollPane* p = NewScrollPane({0, -1000, 3000, 1000}, kPaneVScroll | kPaneHScroll, {10, 10, 250, 200}, 4, 60);
    const plat::Rect c = ClientOnScreen(p);
    const plat::Point downArrow{c.right + kBar / 2, c.bottom - kBar / 2};
    // A click on the down arrow: one line, redrawn at once.
    plat::test::MouseDown(downArrow);
    plat::test::MouseUp(downArrow);
    Run();
    EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, 0, 4}}));
    // Held: repeats as the clock goes on.
    p->events.clear();
    plat::test::MouseDown(downArrow);
    Run();
    Tick(40);
    plat::test::MouseUp(downArrow);
    Run();
    const std::vector<Update> held = Updates(p);
    ASSERT_GT(held.size(), 3u);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], (Update{kUpdateScrolled, 0, 4 + 4 * static_cast<int32_t>(i + 1)}));
    // A thumb drag moves the bar without redrawing; the release redraws once.
    p->events.clear();
    const int32_t v0 = p->GetVScrollPos();
    int32_t lo = 0, hi = 0;
    p->GetVScrollRange(lo, hi);
    const int32_t room = c.Height() - 3 * kBar;
    const int32_t thumbTop =
        c.top + kBar + static_cast<int32_t>((int64_t{v0 - lo} * room * 2 + (hi - lo)) / (2 * int64_t{hi - lo}));
    const plat::Point grab{c.right + kBar / 2, thumbTop + 3};
    plat::test::MouseDown(grab);
    plat::test::MouseMoveTo({grab.x, grab.y + room / 8});
    Run();
    EXPECT_TRUE(Updates(p).empty());
    EXPECT_GT(p->GetVScrollPos(), v0);
    plat::test::MouseMoveTo({grab.x, grab.y + room / 4});
    plat::test::MouseUp({grab.x, grab.y + room / 4});
    Run();
    const int32_t dragged = p->GetVScrollPos();
    EXPECT_NEAR(dragged, v0 + (hi - lo) / 4, (hi - lo) / room + 1);
    EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, 0, dragged}}));
    // The horizontal track pages.
    p->events.clear();
    const plat::Point track{c.right - kBar - 10, c.bottom + kBar / 2};
    plat::test::MouseDown(track);
    plat::test::MouseUp(track);
    Run();
    EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, 60, dragged}}));
}

TEST_F(PaneScrollTest, ThumbDragsReachPositionsBeyondSixteenBits)
{
    ScrollPane* p = NewScrollPane({0, 0, 300, 200000});
    const plat::Rect c = ClientOnScreen(p);
    int32_t lo = 0, hi = 0;
    p->GetVScrollRange(lo, hi);
    const int32_t room = c.Height() - 3 * kBar;
    const plat::Point grab{c.right + kBar / 2, c.top + kBar + 3};
    plat::test::MouseDown(grab);
    plat::test::MouseMoveTo({grab.x, grab.y + room / 2});
    Run();
    EXPECT_NEAR(p->GetVScrollPos(), hi / 2, hi / room + 1);  // not its low 16 bits
    plat::test::MouseUp({grab.x, grab.y + room / 2});
    Run();
    const int32_t v = p->GetVScrollPos();
    EXPECT_NEAR(v, hi / 2, hi / room + 1);
    EXPECT_EQ(Updates(p), (std::vector<Update>{{kUpdateScrolled, 0, v}}));
}

TEST_F(PaneScrollTest, ScrollingRepaintsOnlyWhatWasUncovered)
{
    ScrollPane* p = NewScrollPane({-200, -300, 1200, 900}, kPaneVScroll | kPaneHScroll, {10, 10, 250, 200}, 6, 40);
    p->paints = true;
    p->Invalidate();
    Run();
    plat::Rect client{};
    plat::GetClientRect(p->GetHwnd(), &client);
    const plat::Rect c = ClientOnScreen(p);
    auto mismatches = [&] {
        const plat::Framebuffer& fb = plat::ScreenBuffer();
        const int32_t h = p->GetHScrollPos(), v = p->GetVScrollPos();
        int32_t bad = 0;
        for (int32_t y = 0; y < client.bottom; ++y)
            for (int32_t x = 0; x < client.right; ++x)
                bad += fb.pixels[(c.top + y) * fb.width + c.left + x] != ScreenValue(ContentColour(x + h, y + v));
        return bad;
    };
    ASSERT_EQ(mismatches(), 0);
    struct Step {
        const char* what;
        std::function<void()> act;
        plat::Rect uncovered;  // client coordinates
    };
    const int32_t w = client.right, hgt = client.bottom;
    const plat::Point downArrow{c.right + kBar / 2, c.bottom - kBar / 2};
    const Step steps[] = {
        {"a key scrolls a line down", [&] {
             plat::SetFocus(p->GetHwnd());
             plat::test::KeyDown(plat::VK_DOWN);
             plat::test::KeyUp(plat::VK_DOWN);
         },
         {0, hgt - 6, w, hgt}},
        {"a key scrolls a line right", [&] {
             plat::test::KeyDown(plat::VK_RIGHT);
             plat::test::KeyUp(plat::VK_RIGHT);
         },
         {w - 6, 0, w, hgt}},
        {"the down arrow", [&] {
             plat::test::MouseDown(downArrow);
             plat::test::MouseUp(downArrow);
         },
         {0, hgt - 6, w, hgt}},
        {"content moved down by the program", [&] { EXPECT_EQ(p->Scroll(0, 9), 0); }, {0, 0, w, 9}},
        {"a page down from the track", [&] {
             const plat::Point track{c.right + kBar / 2, c.bottom - kBar - 1};
             plat::test::MouseDown(track);
             plat::test::MouseUp(track);
         },
         {0, hgt - 40, w, hgt}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        p->painted.clear();
        s.act();
        Run();
        EXPECT_EQ(mismatches(), 0);
        EXPECT_EQ(p->painted, (std::vector<plat::Rect>{s.uncovered}));
    }
}

}  // namespace
}  // namespace pane_testing
