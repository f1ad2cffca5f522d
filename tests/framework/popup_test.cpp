// The pop-up pane on the headless backend: a palette's buttons pressed with the mouse,
// the press-and-hold alternatives run as a pop-up and chosen by dragging into it, the
// placement kinds, the pane's drawing (bevel, changed cells only, no group) and its help.
#include "framework/popup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pane_test_support.h"
#include "framework/app_palette.h"
#include "framework/button_group.h"
#include "framework/drawing_layer.h"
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

class PopupPanes : public pane_testing::PaneTest {
protected:
    plat::WNDPROC PaneWindowProc() const override { return WatchingPaneProc; }

    void SetUp() override
    {
        PaneTest::SetUp();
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
        PaneTest::TearDown();  // the window destroys the pane and the palette with it
        alts->Destroy();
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

// The colour of a pane pixel as high bytes.
RGB48 PanePixel(V_Pane* p, int32_t x, int32_t y)
{
    plat::HDC dc = plat::GetDC(p->GetHwnd());
    const plat::COLORREF c = plat::GetPixel(dc, x, y);
    plat::ReleaseDC(p->GetHwnd(), dc);
    return RGB48{static_cast<uint16_t>(plat::GetRValue(c) << 8), static_cast<uint16_t>(plat::GetGValue(c) << 8),
                 static_cast<uint16_t>(plat::GetBValue(c) << 8)};
}

const RGB48 kMarker{0xFF00, 0, 0};

void PaintOnPane(V_Pane* p, const plat::Rect& r)
{
    p->Focus();
    SetForeColor(kMarker);
    PaintRectangle(r);
    p->Unfocus();
}

TEST_F(PopupPanes, AFramedPaneDrawsARaisedBevelAroundTheGroup)
{
    // Ten pixels below the buttons show the bevel that a pop-up, or a pane whose release
    // ends the loop, draws around its rectangle (75 by 33).
    pane->SetExtraHeight(10);
    pane->FitToWindow();
    Run();
    ASSERT_EQ(pane->localBounds, (plat::Rect{0, 0, 75, 33}));
    struct Probe {
        int32_t x, y;
        RGB48 colour;
    } probes[] = {
        {30, 27, gButtonUpColors.colors[0]}, {73, 27, gButtonUpColors.colors[2]},
        {30, 31, gButtonUpColors.colors[3]}, {0, 27, gButtonUpColors.colors[4]},
        {74, 27, kColorBlack},               {30, 32, kColorBlack},
    };
    for (int32_t framed : {0, 1}) {
        SCOPED_TRACE(framed != 0 ? "framed" : "not framed");
        PaintOnPane(pane, pane->localBounds);
        pane->options = framed != 0 ? kPaneEndsLoopOnRelease : 0;
        pane->Draw(kUpdateFull);
        for (const Probe& p : probes)
            EXPECT_EQ(PanePixel(pane, p.x, p.y), framed != 0 ? p.colour : kMarker) << "at " << p.x << "," << p.y;
        EXPECT_EQ(PanePixel(pane, 2, 18), gButtonDownColors.colors[0]);  // the cells either way
    }
    pane->options = 0;
}

TEST_F(PopupPanes, ChangedCellsOnlyAreRedrawnAfterSelectButton)
{
    pane->Draw(kUpdateFull);
    for (int32_t i = 0; i < 3; ++i)
        PaintOnPane(pane, plat::Rect{25 * i + 3, 15, 25 * i + 8, 20});
    palette->SelectButton(2);  // button 0 goes up, 2 down: those two are drawn again
    EXPECT_EQ(palette->FirstDown(), 2);
    EXPECT_EQ(PanePixel(pane, 5, 17), gButtonUpColors.colors[0]);
    EXPECT_EQ(PanePixel(pane, 30, 17), kMarker);
    EXPECT_EQ(PanePixel(pane, 55, 17), gButtonDownColors.colors[0]);
    EXPECT_TRUE(g_icons.empty());  // selecting is not clicking

    pane->Draw(kUpdateFull);  // any other code draws every cell
    EXPECT_EQ(PanePixel(pane, 30, 17), gButtonUpColors.colors[0]);

    palette->SelectButton(-1);  // none
    EXPECT_EQ(palette->FirstDown(), -1);
    EXPECT_EQ(PanePixel(pane, 55, 17), gButtonUpColors.colors[0]);
}

TEST_F(PopupPanes, APaneWithoutAGroupIsGreyWithALineAtItsRightEdge)
{
    V_Window* other = NewChild(frame, nullptr, "Empty");
    auto* empty = NewObject<V_PopupPane>();
    empty->Init(0);
    ASSERT_EQ(other->AddPane(empty), 0);
    Run();
    empty->Draw(kUpdateFull);
    const int32_t right = empty->localBounds.right;
    ASSERT_GT(right, 20);
    for (int32_t y = 5; y < 9; ++y) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        for (int32_t x = 5; x < 9; ++x) {  // a checkerboard of black and white
            const RGB48 c = PanePixel(empty, x, y);
            EXPECT_TRUE(c == kColorBlack || c == (RGB48{0xFF00, 0xFF00, 0xFF00}));
            EXPECT_NE(c, PanePixel(empty, x + 1, y));
            EXPECT_EQ(c, PanePixel(empty, x + 1, y + 1));
        }
        EXPECT_NE(PanePixel(empty, right - 2, y), PanePixel(empty, right - 2, y + 1));
        EXPECT_EQ(PanePixel(empty, right - 1, y), kColorBlack);  // the line, solid
    }
    other->Destroy();
}

TEST_F(PopupPanes, HelpIsTheTextOfTheButtonUnderThePoint)
{
    ASSERT_EQ(GetActiveOwner(), frame);
    std::vector<std::string>& help = frame->statusTexts;
    palette->SetButtonHelp(2, "third");
    struct Case {
        int32_t x, y;
        const char* text;
    } cases[] = {
        {60, 10, "third"}, {75, 23, "third"},  // the edges belong to the button
        {10, 10, ""},                          // a button without help
        {80, 10, ""},      {-2, 10, ""},       // no button
    };
    for (const Case& c : cases) {
        help.clear();
        pane->ShowHelp(c.x, c.y, 0);
        ASSERT_EQ(help.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(help[0], c.text) << c.x << "," << c.y;
    }
}

TEST_F(PopupPanes, AlternativesPopUpBesideTheButton)
{
    plat::Point origin{0, 0};
    plat::ClientToScreen(pane->GetHwnd(), &origin);
    plat::Rect placed{};
    g_onPopupCreated = [this, &placed](plat::HWND hwnd, V_Pane*) {
        plat::Point at{0, 0};
        plat::ClientToScreen(hwnd, &at);
        plat::Rect client{};
        plat::GetClientRect(hwnd, &client);
        placed = plat::Rect{at.x, at.y, at.x + client.right, at.y + client.bottom};
        plat::test::MouseMoveTo(Middle(hwnd, *alts, 2));
        plat::test::MouseUp(Middle(hwnd, *alts, 2));
    };
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(40);
    ASSERT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(palette->ButtonIcon(1), 62);
    // The alternatives (72 by 20 with their 3-pixel margin, grown by the inset of 3) go
    // one pixel below the button's top less the inset, to the right of the button (25,
    // 0, 50, 23) since there is room there. The window layer may add the same frame on
    // every side.
    const plat::Rect asked{origin.x + 51, origin.y - 2, origin.x + 130, origin.y + 25};
    const int32_t frameWidth = (placed.Width() - asked.Width()) / 2;
    EXPECT_GE(frameWidth, 0);
    EXPECT_EQ(placed, (plat::Rect{asked.left - frameWidth, asked.top - frameWidth, asked.right + frameWidth,
                                  asked.bottom + frameWidth}));
}

TEST_F(PopupPanes, APopupLeftWithoutAChoiceLeavesTheHoldTimerRunningUntilTheNextPress)
{
    g_onPopupCreated = [this](plat::HWND hwnd, V_Pane*) {
        plat::Point far = Middle(hwnd, *alts, 0);
        far.x += 400;
        plat::test::MouseDown(far);  // a press outside ends it
        plat::test::MouseUp(far);
    };
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(40);
    ASSERT_EQ(g_popupsCreated, 1);
    EXPECT_TRUE(IsAlternativesHoldTimerRunning());
    Tick(40);
    EXPECT_EQ(g_popupsCreated, 1);  // the press that held it is over: no second pop-up
    EXPECT_TRUE(IsAlternativesHoldTimerRunning());
    plat::test::MouseDown(PaletteButton(2));
    Run();
    EXPECT_FALSE(IsAlternativesHoldTimerRunning());
    plat::test::MouseUp(PaletteButton(2));
    Run();
}

// The program asked to end (the real window closed) while the alternatives are up: the
// pop-up's run ends first, and then the frame goes with the palette whose button opened
// them, which is not touched after.
TEST_F(PopupPanes, TheProgramEndingUnderThePopupEndsTheRunBeforeTheFrameGoes)
{
    g_onPopupCreated = [](plat::HWND, V_Pane*) {
        plat::InputEvent quit;
        quit.kind = plat::InputKind::Quit;
        plat::test::PostInput(quit);
    };
    plat::test::MouseDown(PaletteButton(1));
    Run();
    Tick(40);
    ASSERT_EQ(g_popupsCreated, 1);
    EXPECT_EQ(gDocumentList->Count(), 0);
    EXPECT_EQ(gPopupTracking, 0);
    EXPECT_EQ(gMouseTracking, 0);
    EXPECT_EQ(alts->pane, nullptr);  // the pop-up let go of the alternatives
    frame = nullptr;
    window = nullptr;
}

}  // namespace
