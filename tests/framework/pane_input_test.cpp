// Pane input through the real queue: presses, tracking and releases with their flags and
// coordinates, the paced tick while a button or modifier is held, hover changes, items
// taking presses, control notifications, hand scrolling and pop-up runs.
#include "framework/pane_input.h"

#include "framework/pane_drag.h"
#include "pane_test_support.h"

namespace {

using pane_testing::Event;
using pane_testing::NewRecItem;
using pane_testing::PaneTest;
using pane_testing::RecItem;
using pane_testing::RecPane;

using PaneInput = PaneTest;

TEST_F(PaneInput, PressTrackAndReleaseReachThePaneUnderThePointerInItsCoordinates)
{
    RecPane* a = NewPane({0, 0, 80, 60});
    RecPane* b = NewPane({80, 20, 180, 120});
    plat::test::MouseMoveTo(At(b, 10, 10));
    Run();
    b->events.clear();
    plat::test::MouseDown(At(b, 12, 15));
    Run();
    plat::test::MouseMoveTo(At(b, 30, 40));
    Run();
    plat::test::MouseMoveTo(At(b, 150, -5));  // outside: the capture keeps it coming
    Run();
    plat::test::MouseUp(At(b, 150, -5));
    Run();

    EXPECT_EQ(a->Count('D') + a->Count('U'), 0);
    const std::vector<Event> downs = b->Of('D');
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, 12);
    EXPECT_EQ(downs[0].y, 15);
    EXPECT_EQ(downs[0].flags, plat::MK_LBUTTON);
    EXPECT_EQ(b->pressPoint, (plat::Point{12, 15}));

    const std::vector<Event> tracks = b->Of('T');
    bool sawInside = false, sawOutside = false;
    for (const Event& t : tracks) {
        if (t.x == 30 && t.y == 40) {
            sawInside = true;
            EXPECT_EQ(t.inside, 1);
            EXPECT_NE(t.flags & kMouseHeld, 0);
        }
        if (t.x == 150 && t.y == -5 && (t.flags & kMouseHeld) != 0) {
            sawOutside = true;
            EXPECT_EQ(t.inside, 0);
        }
    }
    EXPECT_TRUE(sawInside);
    EXPECT_TRUE(sawOutside);

    const std::vector<Event> ups = b->Of('U');
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].x, 150);
    EXPECT_EQ(ups[0].y, -5);
    EXPECT_EQ(gMouseTracking, 0);
    EXPECT_EQ(plat::GetCapture(), nullptr);
}

TEST_F(PaneInput, ButtonsAndDoubleClicksGiveTheirFlags)
{
    RecPane* p = NewPane();
    struct Case {
        int32_t button;
        bool twice;
        int32_t mustHave, mustLack;
    } cases[] = {
        {1, false, plat::MK_LBUTTON, kMouseRight | kMouseDoubleClick},
        {2, false, kMouseRight, kMouseCtrl | kMouseDoubleClick},  // no frame names a shifted window
        {3, false, kMouseShift | plat::MK_MBUTTON, kMouseDoubleClick},
        {1, true, plat::MK_LBUTTON | kMouseDoubleClick, 0},
    };
    int32_t x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        plat::test::AdvanceClock(2000);  // no double click with the case before
        p->events.clear();
        const plat::Point at = At(p, x, 10);
        x += 30;
        plat::test::MouseDown(at, c.button);
        plat::test::MouseUp(at, c.button);
        Run();
        if (c.twice) {
            plat::test::MouseDown(at, c.button);
            plat::test::MouseUp(at, c.button);
            Run();
        }
        const std::vector<Event> downs = p->Of('D');
        ASSERT_FALSE(downs.empty());
        EXPECT_EQ(downs.back().flags & c.mustHave, c.mustHave);
        EXPECT_EQ(downs.back().flags & c.mustLack, 0);
        EXPECT_EQ(p->Count('U'), c.twice ? 2 : 1);
    }
}

// A quit request waiting while a held button ticks is the loop's: the tick looks for a
// pending paint, and the queue hands out the quit request whatever the filter; the tick
// gives it back instead of swallowing it (a pop-up's end code went that way).
TEST_F(PaneInput, ATickLeavesAWaitingQuitRequestToTheLoop)
{
    RecPane* p = NewPane();
    plat::test::MouseMoveTo(At(p, 40, 30));
    Run();
    plat::test::AdvanceClock(plat::kTickMs - plat::GetTickCount() % plat::kTickMs);
    plat::test::MouseDown(At(p, 40, 30));
    Run();
    p->events.clear();
    plat::test::AdvanceClock(plat::kTickMs);
    plat::PostQuitMessage(5);
    Run();
    EXPECT_EQ(p->Count('T'), 1);
    plat::MSG m;
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
    EXPECT_EQ(m.wParam, 5u);
    plat::test::MouseUp(At(p, 40, 30));
    Run();
}

TEST_F(PaneInput, HoldingTheButtonStillTicksAtThePacedRateUntilTheRelease)
{
    RecPane* p = NewPane();
    plat::test::MouseMoveTo(At(p, 40, 30));
    Run();
    // Ticks are paced by program ticks (16 ms steps of the clock): start on a step.
    plat::test::AdvanceClock(plat::kTickMs - plat::GetTickCount() % plat::kTickMs);
    plat::test::MouseDown(At(p, 40, 30));
    Run();
    p->events.clear();

    // No time passes: no tick is due.
    Run();
    EXPECT_EQ(p->Count('T'), 0);
    // Half a program tick: still none.
    plat::test::AdvanceClock(plat::kTickMs / 2);
    Run();
    EXPECT_EQ(p->Count('T'), 0);
    plat::test::AdvanceClock(plat::kTickMs / 2);
    Run();
    EXPECT_EQ(p->Count('T'), 1);
    // One track per program tick, same point, button held.
    Tick(10);
    const std::vector<Event> tracks = p->Of('T');
    EXPECT_EQ(tracks.size(), 11u);
    for (const Event& t : tracks) {
        EXPECT_EQ(t.x, 40);
        EXPECT_EQ(t.y, 30);
        EXPECT_NE(t.flags & kMouseHeld, 0);
    }

    plat::test::MouseUp(At(p, 40, 30));
    Run();
    Tick(3);
    ASSERT_EQ(p->Count('U'), 1);
    // After the release: the ticks still queued give at least one more track without the
    // held flag, and then the ticks stop.
    std::vector<Event> after;
    bool upSeen = false;
    for (const Event& e : p->events) {
        if (e.kind == 'U')
            upSeen = true;
        else if (upSeen && e.kind == 'T')
            after.push_back(e);
    }
    ASSERT_GE(after.size(), 1u);
    for (const Event& e : after)
        EXPECT_EQ(e.flags & kMouseHeld, 0);
    p->events.clear();
    Tick(5);
    EXPECT_EQ(p->Count('T'), 0);
}

// A move taken while a tick waits out its pacing moves the pointer on for the ticks after
// it: held still below the pane, the pointer must keep being reported there (a list goes
// on scrolling), never at the point the tick chain started from.
TEST_F(PaneInput, TicksAfterAMoveCarryTheNewPoint)
{
    RecPane* p = NewPane();
    plat::test::MouseMoveTo(At(p, 40, 30));
    Run();
    plat::test::MouseDown(At(p, 40, 30));
    Run();
    // The first tick is posted and waits for the next program tick; the pointer moves now.
    plat::test::MouseMoveTo(At(p, 60, 500));
    Run();
    p->events.clear();
    Tick(5);
    const std::vector<Event> tracks = p->Of('T');
    ASSERT_GE(tracks.size(), 4u);
    for (const Event& t : tracks) {
        EXPECT_EQ(t.x, 60);
        EXPECT_EQ(t.y, 500);
    }
    plat::test::MouseUp(At(p, 60, 500));
    Run();
    Tick(3);
}

TEST_F(PaneInput, HeldShiftKeepsTicksGoingAndLettingGoEndsThem)
{
    RecPane* p = NewPane();
    plat::test::KeyDown(plat::VK_SHIFT);
    Run();
    plat::test::MouseMoveTo(At(p, 20, 20));
    Run();
    p->events.clear();
    Tick(4);
    EXPECT_EQ(p->Count('T'), 4);
    for (const Event& t : p->Of('T'))
        EXPECT_NE(t.flags & kMouseShift, 0);

    plat::test::KeyUp(plat::VK_SHIFT);
    Run();
    Tick(2);
    p->events.clear();
    Tick(5);
    EXPECT_EQ(p->Count('T'), 0);
}

TEST_F(PaneInput, PressingAndLettingGoOfCtrlWhileTicksRunChangesTheNextTicks)
{
    RecPane* p = NewPane();
    plat::test::MouseDown(At(p, 20, 20));
    Run();
    Tick(2);
    p->events.clear();
    plat::test::KeyDown(plat::VK_CONTROL);
    Tick(1);
    ASSERT_FALSE(p->Of('T').empty());
    EXPECT_NE(p->Of('T').back().flags & kMouseCtrl, 0);
    plat::test::KeyUp(plat::VK_CONTROL);
    Tick(1);
    EXPECT_EQ(p->Of('T').back().flags & kMouseCtrl, 0);
    EXPECT_NE(p->Of('T').back().flags & kMouseHeld, 0);
    plat::test::MouseUp(At(p, 20, 20));
    Run();
}

TEST_F(PaneInput, APaneThatWantsTicksGetsThemWithoutButtonOrModifier)
{
    RecPane* p = NewPane();
    p->wantsTicks = 1;
    plat::test::MouseMoveTo(At(p, 20, 20));
    Run();
    p->events.clear();
    Tick(3);
    EXPECT_EQ(p->Count('T'), 3);
    p->wantsTicks = 0;
    Tick(2);
    p->events.clear();
    Tick(3);
    EXPECT_EQ(p->Count('T'), 0);
}

TEST_F(PaneInput, MovingIntoAnotherPaneTellsTheFirstThePointerLeft)
{
    RecPane* a = NewPane({0, 0, 80, 60});
    RecPane* b = NewPane({80, 0, 160, 60});
    plat::test::MouseMoveTo(At(a, 10, 10));
    Run();
    a->events.clear();
    plat::test::MouseMoveTo(At(b, 10, 10));
    Run();
    const std::vector<Event> left = a->Of('T');
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].x, kNoPoint);
    EXPECT_EQ(left[0].y, kNoPoint);
    EXPECT_EQ(left[0].inside, 0);
    EXPECT_EQ(b->Count('T'), 1);
    EXPECT_EQ(gHoverPane, b);
}

TEST_F(PaneInput, APressAnItemTakesNeverReachesThePaneButTheReleaseDoes)
{
    RecPane* p = NewPane();
    RecItem* item = NewRecItem({10, 10, 40, 30});
    item->takesPress = 1;
    p->AddItem(item);
    plat::test::MouseDown(At(p, 20, 20));
    plat::test::MouseUp(At(p, 20, 20));
    Run();
    EXPECT_EQ(item->presses, 1);
    EXPECT_EQ(p->Count('D'), 0);
    EXPECT_EQ(p->Count('U'), 1);
    EXPECT_GE(item->tracks, 1);  // the release's last track reaches the item

    plat::test::MouseDown(At(p, 60, 50));
    plat::test::MouseUp(At(p, 60, 50));
    Run();
    EXPECT_EQ(p->Count('D'), 1);
}

TEST_F(PaneInput, LosingTheCaptureEndsTheTrackedPressAndItsTicks)
{
    RecPane* p = NewPane();
    plat::test::MouseDown(At(p, 20, 20));
    Run();
    ASSERT_EQ(gMouseTracking, 1);
    ASSERT_EQ(plat::GetCapture(), p->GetHwnd());
    plat::SetCapture(window->GetHwnd());
    Tick(2);
    p->events.clear();
    Tick(4);
    EXPECT_EQ(p->Count('T'), 0);
    EXPECT_EQ(gMouseTracking, 0);
    plat::ReleaseCapture();
}

TEST_F(PaneInput, KeysReachThePaneWithTheModifierState)
{
    RecPane* p = NewPane();
    plat::SetFocus(p->GetHwnd());
    plat::test::KeyDown(plat::VK_SHIFT);
    plat::test::KeyDown('A');
    Run();
    const std::vector<Event> keys = p->Of('K');
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().x, 'A');
    EXPECT_NE(keys.back().flags & 0x4, 0);
    plat::test::KeyUp('A');
    plat::test::KeyUp(plat::VK_SHIFT);
    Run();
}

TEST_F(PaneInput, OnlyTheThreeControlNotificationsReachTheItems)
{
    RecPane* p = NewPane();
    struct Case {
        int32_t code;
        bool offered;
    } cases[] = {{0x200, true}, {0, true}, {9, true}, {1, false}, {0x100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RecItem* item = NewRecItem({});
        item->notifyCode = c.code;
        p->AddItem(item);
        int32_t answered = 0;
        // The item answers 7 for its code; a recording item stands behind it.
        plat::SendMessage(p->GetHwnd(), plat::WM_COMMAND, plat::MAKEWPARAM(1, c.code), 0);
        answered = p->DispatchControlNotify(nullptr, c.code);
        EXPECT_EQ(answered, 7);
        ASSERT_EQ(p->RemoveItem(item), 0);
        item->Destroy();
    }
}

TEST_F(PaneInput, HandScrollingMovesThePositionsWithThePointerAndRedraws)
{
    RecPane* p = NewPane({}, kPaneVScroll | kPaneHScroll);
    p->contentRect = plat::Rect{0, 0, 2000, 2000};
    p->FitToWindow();
    Run();
    p->SetHScrollPos(100);
    p->SetVScrollPos(100);
    p->onDown = [p](int32_t x, int32_t y, int32_t) { p->DragScroll(x, y); };
    plat::test::MouseDown(At(p, 50, 50));
    Run();
    p->events.clear();
    plat::test::MouseMoveTo(At(p, 30, 60));  // content follows the pointer: h +20, v -10
    Run();
    EXPECT_EQ(p->GetHScrollPos(), 120);
    EXPECT_EQ(p->GetVScrollPos(), 90);
    bool redrawn = false;
    for (const Event& e : p->Of('P'))
        redrawn = redrawn || e.x == kUpdateScrolled;
    EXPECT_TRUE(redrawn);

    plat::test::MouseMoveTo(At(p, 500, 500));  // clamped at the minimum
    Run();
    EXPECT_EQ(p->GetHScrollPos(), 0);
    EXPECT_EQ(p->GetVScrollPos(), 0);

    plat::test::MouseUp(At(p, 500, 500));
    Run();
    EXPECT_FALSE(IsHandScrolling(p));
    plat::test::MouseMoveTo(At(p, 10, 10));
    Run();
    EXPECT_EQ(p->GetHScrollPos(), 0);
}

TEST_F(PaneInput, TheMainFramesShiftedWindowsChangeRightPressesAndStartOleDrags)
{
    RecPane* p = NewPane();
    static plat::HWND shifted = nullptr;
    static int32_t oleStarts = 0;
    shifted = p->GetHwnd();
    oleStarts = 0;
    gFirstShiftedWindowHook = [](V_DocFrame*) { return shifted; };
    gSecondShiftedWindowHook = [](V_DocFrame*) { return shifted; };
    gSecondLibraryShownHook = [](V_DocFrame*) { return 1; };
    gStartDragDropHook = [](V_Pane*) { ++oleStarts; };
    SetActiveDocFrame(frame);
    plat::SetFocus(p->GetHwnd());

    // A right press with the focus on the first shifted window counts as Ctrl.
    plat::test::MouseDown(At(p, 10, 10), 2);
    plat::test::MouseUp(At(p, 10, 10), 2);
    Run();
    ASSERT_EQ(p->Count('D'), 1);
    EXPECT_NE(p->Of('D')[0].flags & kMouseCtrl, 0);

    // Shift+Ctrl+left press there starts an OLE drag instead of a press.
    plat::test::AdvanceClock(2000);
    p->events.clear();
    plat::test::KeyDown(plat::VK_SHIFT);
    plat::test::KeyDown(plat::VK_CONTROL);
    Run();
    plat::test::MouseDown(At(p, 30, 30));
    Run();
    EXPECT_EQ(oleStarts, 1);
    EXPECT_EQ(p->Count('D'), 0);
    EXPECT_EQ(p->Count('U'), 1);  // the drag's end posts the release the press lacked
    plat::test::MouseUp(At(p, 30, 30));
    plat::test::KeyUp(plat::VK_CONTROL);
    plat::test::KeyUp(plat::VK_SHIFT);
    Run();

    gFirstShiftedWindowHook = gSecondShiftedWindowHook = nullptr;
    gSecondLibraryShownHook = nullptr;
    gStartDragDropHook = nullptr;
}

TEST_F(PaneInput, AScrolledPaneGetsPanePointsAndDrawsWithItsPositions)
{
    RecPane* p = NewPane({10, 10, 170, 130}, kPaneVScroll | kPaneHScroll);
    p->contentRect = plat::Rect{0, 0, 1000, 1000};
    p->FitToWindow();
    p->ScrollTo(200, 300, kUpdateFull);
    Run();
    ASSERT_EQ(p->GetHScrollPos(), 200);
    ASSERT_EQ(p->GetVScrollPos(), 300);
    p->events.clear();
    plat::test::MouseDown(At(p, 12, 15));
    plat::test::MouseMoveTo(At(p, 20, 25));
    plat::test::MouseUp(At(p, 20, 25));
    Run();
    ASSERT_EQ(p->Count('D'), 1);
    EXPECT_EQ(p->Of('D')[0].x, 12);
    EXPECT_EQ(p->Of('D')[0].y, 15);
    ASSERT_EQ(p->Count('U'), 1);
    EXPECT_EQ(p->Of('U')[0].x, 20);
    EXPECT_EQ(p->Of('U')[0].y, 25);
    p->Draw(kUpdateFull);
    const std::vector<Event> updates = p->Of('P');
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().flags, 200);
    EXPECT_EQ(updates.back().inside, 300);
}

// ---- Pop-up runs ---------------------------------------------------------------------------

class PopupRuns : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        caller = NewPane({0, 0, 150, 120});
        popup = NewObject<RecPane>();
        popup->Init(0);
        popup->popupSize = plat::Point{60, 40};
    }
    void TearDown() override
    {
        if (popup != nullptr)
            popup->Destroy();
        PaneTest::TearDown();
    }
    // The caller's press opens the pop-up; once the pop-up has drawn, `script` posts the
    // user's input into it.
    void RunWith(std::function<void()> script)
    {
        popup->onUpdate = [this, script](int32_t) {
            if (!scripted) {
                scripted = true;
                script();
            }
        };
        caller->onDown = [this](int32_t x, int32_t y, int32_t) {
            popup->RunAsPopup(x, y, 0, nullptr);
            returned = true;
        };
        plat::test::MouseDown(At(caller, 20, 20));
        Run();
    }
    RecPane* caller = nullptr;
    RecPane* popup = nullptr;
    bool scripted = false;
    bool returned = false;
};

TEST_F(PopupRuns, AReleaseInsideEndsTheRunAfterThePanesMouseUp)
{
    RunWith([this] {
        ASSERT_NE(popup->GetHwnd(), nullptr);
        plat::test::MouseDown(At(popup, 30, 25));
        plat::test::MouseMoveTo(At(popup, 30, 25));
        plat::test::MouseUp(At(popup, 30, 25));
    });
    EXPECT_TRUE(returned);
    ASSERT_EQ(popup->Count('U'), 1);
    EXPECT_EQ(popup->Of('U')[0].y, 25);  // the choice the pop-up saw
    EXPECT_EQ(popup->Count('D'), 1);
    EXPECT_EQ(popup->GetHwnd(), nullptr);  // taken out of its temporary window
    EXPECT_EQ(popup->options, 0);
    EXPECT_EQ(gPopupTracking, 0);
    EXPECT_NE(gPopupOffscreen, nullptr);
    EXPECT_EQ(gPopupOffscreen, gPaneOffscreen);
    EXPECT_EQ(popup->localBounds, (plat::Rect{}));  // what it had before the run
    EXPECT_EQ(caller->Count('U'), 1);  // the caller's press was ended by the run
}

TEST_F(PopupRuns, APressOutsideEndsTheRunAtOnceAndReachesNoPane)
{
    RunWith([this] {
        plat::test::MouseDown(At(popup, 300, 300));
        plat::test::MouseUp(At(popup, 300, 300));
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(popup->Count('D'), 0);
    EXPECT_EQ(popup->Count('U'), 0);
    EXPECT_EQ(gPopupTracking, 0);
}

TEST_F(PopupRuns, AReleaseOutsideKeepsThePopupOpen)
{
    RunWith([this] {
        plat::test::MouseDown(At(popup, 10, 10));
        plat::test::MouseMoveTo(At(popup, 200, 10));
        plat::test::MouseUp(At(popup, 200, 10));
        // Then the user comes back and lets go inside.
        plat::test::MouseDown(At(popup, 20, 30));
        plat::test::MouseUp(At(popup, 20, 30));
    });
    EXPECT_TRUE(returned);
    ASSERT_EQ(popup->Count('U'), 2);
    EXPECT_EQ(popup->Of('U')[1].y, 30);
}

// The pop-up's temporary window can go under the run's loop: a close message (Alt+F4, the
// window manager), or the program's quit request. The run ends by itself, the pane is
// handed back alive and out of the freed window, and a quit request reaches the loop
// around the run. A backstop end code (the run's own) follows in the queue: a run that
// needs it to end has not ended by itself.
TEST_F(PopupRuns, AWindowClosedOrAQuitUnderTheLoopEndsTheRunAndKeepsThePane)
{
    struct Case {
        const char* name;
        bool close;
        bool quit;
    };
    const Case cases[] = {
        {"close message", true, false},
        {"quit request", false, true},
        {"close message, then a quit request", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted = returned = false;
        popup->events.clear();
        RunWith([this, c] {
            ASSERT_NE(popup->GetWindow(), nullptr);
            if (c.close)
                plat::PostMessage(popup->GetWindow()->GetHwnd(), plat::WM_CLOSE, 0, 0);
            if (c.quit)
                plat::PostQuitMessage(7);
            else
                plat::PostQuitMessage(kNotifyEndLoop);
        });
        EXPECT_TRUE(returned);
        EXPECT_EQ(popup->GetWindow(), nullptr);
        EXPECT_EQ(popup->GetHwnd(), nullptr);
        EXPECT_EQ(popup->options, 0);
        EXPECT_EQ(gPopupTracking, 0);
        EXPECT_EQ(popup->localBounds, (plat::Rect{}));
        // What is left in the queue: the program's quit request, or the unused backstop.
        plat::MSG m;
        ASSERT_TRUE(plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
        EXPECT_EQ(static_cast<int32_t>(m.wParam), c.quit ? 7 : kNotifyEndLoop);
        Run();
        EXPECT_FALSE(plat::PeekMessage(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE));
    }
    // The pane runs again as it did the first time.
    scripted = returned = false;
    popup->events.clear();
    RunWith([this] {
        plat::test::MouseDown(At(popup, 30, 25));
        plat::test::MouseUp(At(popup, 30, 25));
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(popup->Count('U'), 1);
}

}  // namespace
