// The navigation bar through the real queue: the mode buttons, held moves paced by the
// clock, a tap, moves that stop at walls, the orbit started as its button is let go,
// and home through 'CTRO'.
#include "views/navigation_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/fourcc.h"
#include "plat/keys.h"
#include "views/views_hooks.h"
#include "walk_fixture.h"

namespace {

using scene_test::F;
using walk_testing::g_notices;
using walk_testing::Notice;

class NavigationBarTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        MakeWalkWindow({0, 0, 600, 400}, {0, 400, 602, 420});
        ASSERT_NE(host, nullptr);
        bar = host->Bar();
        ASSERT_NE(bar, nullptr);
        observer->SetPosition(0, 0, 100);
    }
    // The screen point at the middle of a button.
    plat::Point ButtonPoint(int32_t index) const
    {
        plat::Rect r{};
        bar->ButtonBounds(index, r);
        return At(host, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Press(int32_t index)
    {
        plat::test::AdvanceClock(1000);  // no double click with the press before
        plat::test::MouseMoveTo(ButtonPoint(index));
        Run();
        plat::test::AdvanceClock(plat::kTickMs - plat::GetTickCount() % plat::kTickMs);
        plat::test::MouseDown(ButtonPoint(index));
        Run();
    }
    void Release(int32_t index)
    {
        plat::test::MouseUp(ButtonPoint(index));
        Run();
    }

    V_NavigationBar* bar = nullptr;
};

TEST_F(NavigationBarTest, CellsShareTheWidthAndAnEmptyGroupFallsBackTo18)
{
    EXPECT_EQ(bar->Count(), kNavButtonCount);
    EXPECT_EQ(bar->cellWidth, 602 / 14);
    EXPECT_EQ(bar->cellHeight, 20);
    EXPECT_EQ(host->GetMode(), kNavWalk);
    EXPECT_EQ(bar->ButtonState(kNavButtonWalk), kButtonDown);
    EXPECT_STREQ(bar->ButtonHelp(kNavButtonHome), "Press the Home button to move back to the center of the world.");

    auto* empty = NewObject<V_BarHostPane>();
    empty->Init(0);
    auto* group = NewObject<V_ButtonGroup>();
    ASSERT_EQ(group->Init(-14), 0);
    empty->SetButtonGroup(group);
    walk_testing::g_barPlace = plat::Rect{0, 0, 300, 20};
    plat::Rect r{};
    int32_t h = 0, v = 0;
    empty->AdjustFrame(r, h, v, kAdjustPlacing, 0);
    EXPECT_EQ(group->cellWidth, kNavEmptyCellWidth);
    EXPECT_EQ(r, (plat::Rect{0, 0, 300, 20}));
    empty->Destroy();
}

// A held button moves as far as the time it was held says, at any frame rate: a second
// of "forward" is a pace and a second's walk (7 ft, 84 inches), of "up" half that, of a
// turn 60 degrees (42 256ths).
TEST_F(NavigationBarTest, HeldButtonsMoveByTheClockAtAnyFrameRate)
{
    struct Case {
        int32_t button;
        int32_t dy, dz, dyaw;  // after one second
    } cases[] = {
        {kNavButtonForward, 84, 0, 0}, {kNavButtonBackward, -84, 0, 0}, {kNavButtonUp, 0, 42, 0},
        {kNavButtonDown, 0, -42, 0},   {kNavButtonLeft, 0, 0, 42},      {kNavButtonRight, 0, 0, -42},
    };
    for (const Case& c : cases) {
        for (const uint32_t frameMs : {16u, 100u}) {
            SCOPED_TRACE(testing::Message() << "button " << c.button << ", frames of " << frameMs << " ms");
            observer->SetPosition(0, 0, 100);
            observer->SetAngles(0, 0, 0);
            g_notices.clear();
            Press(c.button);
            EXPECT_EQ(bar->ButtonState(c.button), kButtonDown);
            for (uint32_t t = 0; t < 1000; t += frameMs) {
                plat::test::AdvanceClock(std::min(frameMs, 1000 - t));
                Run();
            }
            Release(c.button);
            EXPECT_NEAR(observer->y, c.dy, 1);
            EXPECT_EQ(observer->z, 100 + c.dz);
            EXPECT_EQ(static_cast<int8_t>(observer->yaw), c.dyaw);
            EXPECT_FALSE(NoticesWith(5, 1015).empty());
            EXPECT_EQ(bar->ButtonState(c.button), kButtonUp);
            EXPECT_EQ(g_notices.back(), (Notice{nullptr, 7, 1020, 0}));
            // The release ends the move.
            const int32_t held = observer->y + observer->z + observer->yaw;
            Tick(3);
            EXPECT_EQ(observer->y + observer->z + observer->yaw, held);
        }
    }
}

// A tap turns by the time it lasted: a tenth of a second, 6 degrees (4 256ths); one
// notice of the move each.
TEST_F(NavigationBarTest, APressAndReleaseTurnsByItsLength)
{
    plat::test::MouseDown(ButtonPoint(kNavButtonLeft));
    Run();
    plat::test::AdvanceClock(100);
    plat::test::MouseUp(ButtonPoint(kNavButtonLeft));
    Run();
    Tick(3);
    EXPECT_EQ(observer->yaw, 4);
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(ButtonPoint(kNavButtonRight));
    Run();
    plat::test::AdvanceClock(100);
    plat::test::MouseUp(ButtonPoint(kNavButtonRight));
    Run();
    Tick(3);
    EXPECT_EQ(observer->yaw, 0);
    EXPECT_FALSE(NoticesWith(5, 1015).empty());
    EXPECT_EQ(NoticesWith(7, 1020).size(), 2u);
}

// The millisecond clock wraps (after 49.7 days, or at any count a machine's clock
// starts from); a button held across the wrap keeps turning second after second, as long
// as it is held.
TEST_F(NavigationBarTest, AHeldButtonKeepsTurningAcrossTheClockWrap)
{
    for (const uint32_t startMs : {0xFFFFFFFFu - 1500u, 0xFFFFFFFFu - 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "held from " << startMs);
        plat::test::UseFakeClock(startMs - 1000);
        observer->SetAngles(0, 0, 0);
        Press(kNavButtonLeft);
        int32_t turned = 0;
        for (int32_t second = 1; second <= 4; ++second) {
            for (int32_t t = 0; t < 1000; t += 16) {
                plat::test::AdvanceClock(16);
                Run();
            }
            const int32_t now = observer->yaw;
            EXPECT_NEAR((now - turned + 256) % 256, 43, 2) << "second " << second;
            turned = now;
            EXPECT_EQ(bar->ButtonState(kNavButtonLeft), kButtonDown);
        }
        Release(kNavButtonLeft);
    }
}

TEST_F(NavigationBarTest, WithCollisionTheForwardButtonStopsAtTheWall)
{
    Box(-50, -50, 0, 50, 60, 200);  // the eye inside, a wall at y = 60
    observer->AttachWorld();
    pane->SetOptions(kWalkCollision);
    Press(kNavButtonForward);
    Tick(60);
    Release(kNavButtonForward);
    EXPECT_GT(observer->y, 20);
    EXPECT_LT(observer->y, 60);

    // Without collision the same button walks through it.
    pane->SetOptions(0);
    Press(kNavButtonForward);
    Tick(60);
    Release(kNavButtonForward);
    EXPECT_GT(observer->y, 60);
}

TEST_F(NavigationBarTest, ModeButtonsChooseWhatTheWalkPaneDoes)
{
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(ButtonPoint(kNavButtonObject));
    plat::test::MouseUp(ButtonPoint(kNavButtonObject));
    Run();
    EXPECT_EQ(host->GetMode(), kNavSelectObject);
    EXPECT_EQ(bar->ButtonState(kNavButtonWalk), kButtonUp);
    EXPECT_EQ(bar->ButtonState(kNavButtonSurface), kButtonUp);
    EXPECT_EQ(bar->ButtonState(kNavButtonObject), kButtonDown);
    EXPECT_STREQ(pane->GetHelpText(300, 10, 0), "Click on an object to edit it.");
    // A second press of the same mode keeps it down.
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(ButtonPoint(kNavButtonObject));
    plat::test::MouseUp(ButtonPoint(kNavButtonObject));
    Run();
    EXPECT_EQ(bar->ButtonState(kNavButtonObject), kButtonDown);
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(ButtonPoint(kNavButtonWalk));
    plat::test::MouseUp(ButtonPoint(kNavButtonWalk));
    Run();
    EXPECT_EQ(host->GetMode(), kNavWalk);
    EXPECT_EQ(bar->ButtonState(kNavButtonObject), kButtonUp);
}

// Input that ends the orbit once the observer has notified three times: a key stroke, or a
// click in the middle of the walk pane (a zone that moves nothing). A key long after ends
// an orbit that missed it, so the test fails, not hangs.
bool g_stopByClick = false;
plat::Point g_paneMiddle{};
void StopOrbit(int32_t count)
{
    if (count == 3 && g_stopByClick) {
        plat::test::MouseDown(g_paneMiddle);
        plat::test::MouseUp(g_paneMiddle);
    } else if (count == 3 || count == 30) {
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    }
}

// A click on orbit, however long the button was held, starts the orbit as it is let go,
// round what the walker looks at: it runs until a key or a click, as play does. Let go off
// the button, the press starts nothing.
TEST_F(NavigationBarTest, OrbitStartsWhenLetGoAndRunsUntilAKeyOrAClick)
{
    g_paneMiddle = At(pane, 300, 200);
    // A wall 500 ahead of the eye (its face 1 looks at it), picked in the middle of the view.
    V_Object3D* wall = Box(-200, 0, 0, 200, 100, 200);
    struct Case {
        bool byClick;
        int32_t heldTicks;
        bool wallSeen;
    } const cases[] = {{false, 0, true}, {true, 0, true}, {false, 3, true}, {true, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.byClick ? "click" : "key") << ", held " << c.heldTicks
                                        << (c.wallSeen ? ", the wall" : ", nothing") << " in view");
        walk_testing::g_pickAnswer = c.wallSeen ? V_PickRecord{wall, wall->PieceAt(0), nullptr, 1, 2} : V_PickRecord{};
        g_stopByClick = c.byClick;
        observer->SetPosition(0, -500, 100);
        observer->SetAngles(0, 0, 0);
        g_notices.clear();
        Press(kNavButtonOrbit);
        EXPECT_EQ(bar->orbitArmed, 1);
        EXPECT_EQ(bar->ButtonState(kNavButtonOrbit), kButtonDown);
        Tick(c.heldTicks);
        EXPECT_EQ(observer->yaw, 0) << "holding the button does not orbit";
        walk_testing::g_onNotice = StopOrbit;
        Release(kNavButtonOrbit);
        walk_testing::g_onNotice = nullptr;
        // Three frames of 3/256 turn each, looking down at 245.
        EXPECT_EQ(g_notices.size(), 3u);
        EXPECT_EQ(observer->yaw, 9);
        EXPECT_EQ(observer->pitch, 245);
        EXPECT_EQ(bar->orbitArmed, 0);
        EXPECT_EQ(bar->ButtonState(kNavButtonOrbit), kButtonUp);
        // Round the point seen: where the sight meets the wall, else the ground 50 ft ahead
        // (600 inches), at the same distance.
        const double cy = c.wallSeen ? 0.0 : 100.0;
        const double cz = c.wallSeen ? 100.0 : 0.0;
        const double r = c.wallSeen ? 500.0 : 600.0;
        const double theta = 9 * 2 * M_PI / 256 + 1.5 * M_PI;
        EXPECT_NEAR(observer->x, r * std::cos(theta), 1.0);
        EXPECT_NEAR(observer->y, cy + r * std::sin(theta), 1.0);
        EXPECT_NEAR(observer->z, cz + r * std::tan(2 * M_PI - 245 * 2 * M_PI / 256), 1.0);
        Run();  // the input that ended it
        EXPECT_EQ(observer->yaw, 9);
    }

    // Let go off the button: no orbit.
    observer->SetAngles(0, 0, 0);
    g_notices.clear();
    Press(kNavButtonOrbit);
    plat::test::MouseUp(g_paneMiddle);
    Run();
    EXPECT_EQ(bar->orbitArmed, 0);
    EXPECT_EQ(observer->yaw, 0);
    EXPECT_TRUE(NoticesWith(5, 1015).empty());
    EXPECT_EQ(bar->ButtonState(kNavButtonOrbit), kButtonUp);
    walk_testing::g_pickAnswer = V_PickRecord{};
}

TEST_F(NavigationBarTest, HomeSendsTheObserverHomeThroughTheWalkPane)
{
    gGetHomePositionHook = [](V_Controller*, V_Vector3& out) {
        out = V_Vector3{F(33), F(44), F(55)};
        return 1;
    };
    observer->SetPosition(1, 2, 3);
    observer->SetAngles(9, 9, 9);
    Press(kNavButtonHome);
    Release(kNavButtonHome);
    Run();
    EXPECT_EQ(observer->x, 33);
    EXPECT_EQ(observer->y, 44);
    EXPECT_EQ(observer->z, 55);
    EXPECT_EQ(observer->yaw, 0);
    EXPECT_EQ(bar->ButtonState(kNavButtonHome), kButtonUp);
    gGetHomePositionHook = nullptr;
}

}  // namespace
