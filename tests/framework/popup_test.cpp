// The pop-up pane on the headless backend: a palette's buttons pressed with the mouse,
// the press-and-hold alternatives run as a pop-up and chosen by dragging into it, the
// placement kinds, and the cells' 3-D drawing.
#include "framework/popup.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frame_testing.h"
#include "framework/app_palette.h"
#include "framework/button_group.h"
#include "framework/list_item.h"
#include "framework/pane_input.h"
#include "plat/clock.h"
#include "plat/gdi.h"
#include "plat/input.h"

namespace {

std::vector<int32_t> g_icons;                    // DoButton icons, in order
std::function<void(plat::HWND, V_Pane*)> g_onPopupCreated;
int32_t g_popupsCreated = 0;

// The pane class's procedure, watching for the pop-up's window being made: at that point
// the nested loop has not started, so input posted here is what the user does in it.
plat::LRESULT WatchingPaneProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::WM_CREATE && gCreatingPane != nullptr &&
        (gCreatingPane->options & kPaneRunsAsPopup) != 0) {
        ++g_popupsCreated;
        V_Pane* popup = gCreatingPane;
        const plat::LRESULT r = PaneProc(hwnd, message, wParam, lParam);
        if (g_onPopupCreated)
            g_onPopupCreated(hwnd, popup);
        return r;
    }
    return PaneProc(hwnd, message, wParam, lParam);
}

class PopupPanes : public frame_testing::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        plat::WNDCLASS wc;
        wc.style = plat::CS_DBLCLKS;
        wc.lpfnWndProc = WatchingPaneProc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = kPaneClassName;
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        InstallPaneHooks();
        plat::test::UseFakeClock();
        frame = NewFrame();
        window = NewChild(frame, nullptr);
        g_icons.clear();
        g_popupsCreated = 0;
        g_onPopupCreated = nullptr;
        gControllerDoButtonHook = [](V_Controller*, int32_t icon, int32_t, int32_t) { g_icons.push_back(icon); };

        // A palette of three buttons; the middle one carries three alternatives, the
        // first of them down.
        alts = NewObject<V_RadioGroup>();
        ASSERT_EQ(alts->Init(3), 0);
        for (int32_t icon : {60, 61, 62})
            (void)alts->AddButton(icon);
        alts->SetButtonHelp(1, "second");
        alts->SetButtonState(0, kButtonDown);
        palette = NewObject<V_RadioGroup>();
        ASSERT_EQ(palette->Init(3), 0);
        palette->Populate();
        for (int32_t icon : {40, 41, 42})
            (void)palette->AddButton(icon);
        palette->SetButtonState(0, kButtonDown);
        palette->SetButtonAlternatives(1, alts);
        palette->SetOwner(reinterpret_cast<V_Controller*>(this));

        pane = NewObject<V_PopupPane>();
        pane->Init(0);
        pane->SetButtonGroup(palette);
        pane->SetPlacement(nullptr, kPlaceAsLaidOut);
        ASSERT_EQ(window->AddPane(pane), 0);
        Run();
    }
    void TearDown() override
    {
        g_onPopupCreated = nullptr;
        gControllerDoButtonHook = nullptr;
        ClearAlternativesHoldTimer();
        plat::test::UseRealClock();
        gMouseTracking = gPopupTracking = 0;
        gHoverPane = nullptr;
        FrameTest::TearDown();  // the window destroys the pane and the palette with it
        alts->Destroy();
        gCurrentPane = nullptr;
    }

    static void Run() { plat::test::RunUntilIdle(); }
    static void Tick(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; ++i) {
            plat::test::AdvanceClock(plat::kTickMs);
            plat::test::RunUntilIdle();
        }
    }
    // The screen point at the middle of a button of a group shown by a pane window.
    static plat::Point Middle(plat::HWND hwnd, const V_ButtonGroup& g, int32_t index)
    {
        plat::Rect b{};
        g.ButtonBounds(index, b);
        plat::Point p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        plat::ClientToScreen(hwnd, &p);
        return p;
    }
    plat::Point PaletteButton(int32_t index) const { return Middle(pane->GetHwnd(), *palette, index); }

    // Posts the user's moves into the pop-up once it exists: over each listed alternative
    // in turn, then a release over the last.
    void ChooseInPopup(std::vector<int32_t> path)
    {
        g_onPopupCreated = [this, path](plat::HWND hwnd, V_Pane*) {
            for (int32_t k : path)
                plat::test::MouseMoveTo(Middle(hwnd, *alts, k));
            plat::test::MouseUp(Middle(hwnd, *alts, path.back()));
        };
    }

    frame_testing::TestFrame* frame = nullptr;
    V_Window* window = nullptr;
    V_RadioGroup* alts = nullptr;
    V_RadioGroup* palette = nullptr;
    V_PopupPane* pane = nullptr;
};

TEST_F(PopupPanes, APaletteTakesItsLaidOutPlaceAndAClickSelectsAButton)
{
    EXPECT_EQ(pane->frameRect, (plat::Rect{0, 0, 75, 23}));
    plat::test::MouseDown(PaletteButton(2));
    plat::test::MouseUp(PaletteButton(2));
    Run();
    EXPECT_EQ(palette->FirstDown(), 2);
    EXPECT_EQ(palette->ButtonState(0), kButtonUp);
    EXPECT_EQ(g_icons, (std::vector<int32_t>{42}));
    EXPECT_EQ(g_popupsCreated, 0);  // no alternatives there, however long held
}

TEST_F(PopupPanes, HoldingAButtonPopsUpItsAlternativesAfterMoreThanThirtyTicks)
{
    ChooseInPopup({2});
    plat::test::MouseDown(PaletteButton(1));
    Run();
    int32_t ticks = 0;
    while (g_popupsCreated == 0 && ticks < 100) {
        Tick();
        ++ticks;
    }
    // The timer starts at the first tick over the button; the pop-up comes on the tick
    // that is more than 30 later.
    EXPECT_EQ(ticks, 31);
    EXPECT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(palette->ButtonIcon(1), 62);  // the button shows the choice
    EXPECT_EQ(palette->Cell(1)->currentAlternative, 2);
    EXPECT_EQ(alts->FirstDown(), 2);
    EXPECT_EQ(alts->ButtonState(0), kButtonUp);
    EXPECT_EQ(palette->FirstDown(), 1);
    // The press reported the shown alternative, the choice reports the new one.
    EXPECT_EQ(g_icons, (std::vector<int32_t>{60, 62}));
    EXPECT_EQ(gPopupTracking, 0);
    EXPECT_EQ(gMouseTracking, 0);
    EXPECT_EQ(alts->pane, nullptr);  // the pop-up let go of the creator's group

    Tick(60);  // the hold is over: no second pop-up
    EXPECT_EQ(g_popupsCreated, 1);
}

TEST_F(PopupPanes, TheFirstAlternativeCanBeChosenWhenAnotherIsDown)
{
    alts->SetButtonState(0, kButtonUp);
    alts->SetButtonState(1, kButtonDown);
    palette->SetButtonAlternatives(1, alts);
    ASSERT_EQ(palette->ButtonIcon(1), 61);
    ChooseInPopup({0});
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(40);
    ASSERT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(palette->ButtonIcon(1), 60);
    EXPECT_EQ(alts->FirstDown(), 0);
    EXPECT_EQ(alts->ButtonState(1), kButtonUp);
}

TEST_F(PopupPanes, MovingToAnotherButtonRestartsTheWait)
{
    ChooseInPopup({1});
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(20);
    plat::test::MouseMoveTo(PaletteButton(2));
    Run();
    EXPECT_EQ(palette->FirstDown(), 2);  // a drag presses the button under it
    plat::test::MouseMoveTo(PaletteButton(1));
    Run();
    Tick(25);
    EXPECT_EQ(g_popupsCreated, 0);  // 45 ticks held, but only 25 on this button
    Tick(10);
    EXPECT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(palette->ButtonIcon(1), 61);
    EXPECT_STREQ(palette->ButtonHelp(1), "second");
}

TEST_F(PopupPanes, LeavingThePopupWithoutAChoiceKeepsTheAlternative)
{
    g_onPopupCreated = [this](plat::HWND hwnd, V_Pane*) {
        plat::Point far = Middle(hwnd, *alts, 0);
        far.x += 400;
        plat::test::MouseMoveTo(far);
        plat::test::MouseUp(far);    // a release outside keeps the pop-up open
        plat::test::MouseDown(far);  // a press outside ends it
        plat::test::MouseUp(far);
    };
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(40);
    ASSERT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(palette->ButtonIcon(1), 60);
    EXPECT_EQ(alts->FirstDown(), 0);  // pressed again: one alternative is always down
    EXPECT_EQ(g_icons, (std::vector<int32_t>{60}));  // nothing changed, nothing reported
}

TEST_F(PopupPanes, CellsAreDrawnWithTheFaceOfTheirState)
{
    pane->Draw(kUpdateFull);
    plat::HDC dc = plat::GetDC(pane->GetHwnd());
    auto face = [dc](int32_t x, int32_t y) {
        const plat::COLORREF c = plat::GetPixel(dc, x, y);
        return RGB48{static_cast<uint16_t>(plat::GetRValue(c) << 8), static_cast<uint16_t>(plat::GetGValue(c) << 8),
                     static_cast<uint16_t>(plat::GetBValue(c) << 8)};
    };
    // Inside the bevel, clear of the character and the alternatives mark.
    EXPECT_EQ(face(2, 18), gButtonDownColors.colors[0]);  // button 0 is down
    EXPECT_EQ(face(27, 18), gButtonUpColors.colors[0]);
    const plat::COLORREF outline = plat::GetPixel(dc, 24, 10);  // shared outline of 0 and 1
    EXPECT_EQ(outline & 0xFFFFFF, 0u);
    plat::ReleaseDC(pane->GetHwnd(), dc);
}

TEST_F(PopupPanes, PlacementKindsPutTheGroupInTheWindowOrBesideItsAnchor)
{
    // The group's rectangle g is 75 by 23; the window's client rectangle 200 by 150.
    const plat::Rect client{0, 0, 200, 150};
    auto* anchor = NewObject<V_PopupPane>();
    anchor->Init(0);
    anchor->frameRect = plat::Rect{10, 20, 60, 40};
    struct Case {
        V_Pane* anchor;
        int32_t kind, reason, extra;
        plat::Rect expected;
    } cases[] = {
        {anchor, kPlaceRightOfAnchor, kAdjustPlacing, 0, {60, 20, 135, 43}},
        {anchor, kPlaceBelowAnchor, kAdjustPlacing, 5, {10, 40, 85, 68}},
        {anchor, kPlaceAboveAnchor, kAdjustPlacing, 0, {10, -3, 85, 20}},
        {nullptr, kPlaceAtOffset, kAdjustPlacing, 2, {7, 9, 82, 34}},
        {nullptr, kPlaceAsLaidOut, kAdjustPlacing, 4, {0, 0, 75, 27}},
        {nullptr, kPlaceBottomLeft, kAdjustPlacing, 0, {0, 127, 75, 150}},
        {nullptr, kPlaceBottomRight, kAdjustPlacing, 0, {125, 127, 200, 150}},
        {nullptr, kPlaceTopRight, kAdjustPlacing, 3, {125, 0, 200, 26}},
        {nullptr, kPlacePopup, kAdjustPopup, 0, {0, 0, 72, 20}},
        {nullptr, kPlacePopup, kAdjustPlacing, 0, client},
    };
    auto* probe = NewObject<V_PopupPane>();
    probe->Init(0);
    auto* g = NewObject<V_ButtonGroup>();
    ASSERT_EQ(g->Init(3), 0);
    for (int32_t icon : {40, 41, 42})
        (void)g->AddButton(icon);
    probe->SetButtonGroup(g);
    probe->SetOffset(7, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " reason " << c.reason);
        probe->SetPlacement(c.anchor, c.kind);
        probe->SetExtraHeight(c.extra);
        plat::Rect r = client;
        int32_t h = 0, v = 0;
        probe->AdjustFrame(r, h, v, c.reason, 0);
        EXPECT_EQ(r, c.expected);
    }
    probe->Destroy();
    anchor->Destroy();
}

}  // namespace
