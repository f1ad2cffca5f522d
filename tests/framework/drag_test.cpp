// Drags of pane content onto other panes: the drop reaches an accepting pane in its own
// coordinates, a refusing pane or the source gets nothing, and a lost capture ends the
// drag cleanly without a drop.
#include "framework/pane_drag.h"

#include "pane_test_support.h"

namespace {

using pane_testing::Event;
using pane_testing::PaneTest;
using pane_testing::RecPane;

class Drags : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        source = NewPane({0, 0, 80, 100});
        target = NewPane({90, 0, 190, 100});
        source->onDown = [this](int32_t, int32_t, int32_t) {
            if (beforeDrag)
                beforeDrag();
            source->DragToPane();
            dragEnded = true;
        };
    }
    RecPane* source = nullptr;
    RecPane* target = nullptr;
    bool dragEnded = false;
    std::function<void()> beforeDrag;
};

TEST_F(Drags, ADropReachesTheAcceptingPaneUnderThePointerInItsCoordinates)
{
    target->accepts = 1;
    plat::test::MouseDown(At(source, 20, 20));
    plat::test::MouseMoveTo(At(source, 60, 30));
    plat::test::MouseMoveTo(At(target, 25, 35));
    plat::test::MouseUp(At(target, 25, 35));
    Run();
    EXPECT_TRUE(dragEnded);
    const std::vector<Event> drops = target->Of('R');
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].x, 25);
    EXPECT_EQ(drops[0].y, 35);
    EXPECT_EQ(target->dropSource, source);
    ASSERT_FALSE(target->asked.empty());
    EXPECT_EQ(target->asked.back(), source);
    // The release stayed queued for the source, which ends its press normally.
    EXPECT_EQ(source->Count('U'), 1);
    EXPECT_EQ(gMouseTracking, 0);
}

TEST_F(Drags, NoDropOnARefusingPaneOrOnTheSourceItself)
{
    struct Case {
        const char* name;
        bool overTarget;
    } cases[] = {{"refusing pane", true}, {"source itself", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->events.clear();
        source->events.clear();
        dragEnded = false;
        plat::test::AdvanceClock(2000);
        const plat::Point end = c.overTarget ? At(target, 30, 30) : At(source, 50, 50);
        plat::test::MouseDown(At(source, 10, 10));
        plat::test::MouseMoveTo(end);
        plat::test::MouseUp(end);
        Run();
        EXPECT_TRUE(dragEnded);
        EXPECT_EQ(target->Count('R') + source->Count('R'), 0);
        EXPECT_EQ(source->Count('U'), 1);
    }
    EXPECT_FALSE(target->asked.empty());
}

// A window that takes the capture away when it is told to.
plat::LRESULT ThiefProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    if (message == plat::WM_USER + 1) {
        plat::SetCapture(hwnd);
        return 0;
    }
    if (message == plat::WM_USER + 2) {  // swallows the release
        plat::MSG m;
        while (plat::PeekMessage(&m, nullptr, plat::WM_LBUTTONUP, plat::WM_LBUTTONUP, plat::PM_REMOVE)) {
        }
        return 0;
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Drags, LosingTheCaptureEndsTheDragWithoutADropWhileTheButtonIsStillDown)
{
    target->accepts = 1;
    plat::WNDCLASS wc;
    wc.lpfnWndProc = ThiefProc;
    wc.lpszClassName = "DragThief";
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    const plat::HWND thief =
        plat::CreateWindowEx(0, "DragThief", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(thief, nullptr);
    beforeDrag = [thief] { plat::PostMessage(thief, plat::WM_USER + 1, 0, 0); };

    plat::test::MouseDown(At(source, 20, 20));
    plat::test::MouseMoveTo(At(target, 20, 20));
    Run();
    EXPECT_TRUE(dragEnded);
    EXPECT_EQ(target->Count('R'), 0);
    EXPECT_EQ(plat::GetCapture(), thief);
    EXPECT_EQ(gMouseTracking, 0);
    plat::ReleaseCapture();
    plat::DestroyWindow(thief);
    plat::test::MouseUp(At(target, 20, 20));
    Run();
}

TEST_F(Drags, AHeldDragSleepsUntilSomethingArrives)
{
    // Another pane keeps a paced tick going; the drag has nothing else to do while the
    // button is held still. Waiting lets the clock reach each tick at its pace; spinning
    // would redraw the feedback without end (cut off here after many passes) or run the
    // ticks unpaced.
    RecPane* ticker = NewPane({0, 100, 80, 140});
    ticker->wantsTicks = 1;
    int32_t ticks = 0;
    const plat::Point release = At(source, 20, 20);
    ticker->onTrack = [&] {
        if (++ticks == 6)
            plat::test::MouseUp(release);
    };
    source->onFeedback = [&] {
        if (source->feedbacks == 1)  // the drag has begun: start the other pane's ticks
            plat::PostMessage(ticker->GetHwnd(), plat::kPaneTickMessage, 0, plat::MAKELPARAM(5, 5));
        if (source->feedbacks == 5000)
            plat::test::MouseUp(release);
    };
    const uint32_t startMs = plat::GetTickCount();
    plat::test::MouseDown(release);
    Run();
    EXPECT_TRUE(dragEnded);
    EXPECT_GE(ticks, 6);
    EXPECT_GE(plat::GetTickCount() - startMs, 4 * plat::kTickMs);  // one tick per program tick
    EXPECT_LT(source->feedbacks, 50);
    ticker->wantsTicks = 0;
    Tick(2);
}

TEST_F(Drags, AButtonFoundUpWithoutItsReleaseEndsTheDragAndThePress)
{
    plat::WNDCLASS wc;
    wc.lpfnWndProc = ThiefProc;
    wc.lpszClassName = "DragThief";
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    const plat::HWND thief =
        plat::CreateWindowEx(0, "DragThief", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    beforeDrag = [thief] { plat::PostMessage(thief, plat::WM_USER + 2, 0, 0); };
    plat::test::MouseDown(At(source, 20, 20));
    plat::test::MouseUp(At(source, 20, 20));
    Run();
    EXPECT_TRUE(dragEnded);
    EXPECT_EQ(source->Count('U'), 1);
    EXPECT_EQ(gMouseTracking, 0);
    EXPECT_EQ(plat::GetCapture(), nullptr);
    Tick(2);  // the release's last tick
    source->events.clear();
    Tick(3);
    EXPECT_EQ(source->Count('T'), 0);
    plat::DestroyWindow(thief);
}

}  // namespace
