// The walk pane: zones and letterbox, steering by the pointer through the real queue (held
// and hover styles, the modifiers, the select modes), the help texts, the copy rectangle
// of repeated updates, the observer commands and the clicks that select.
#include "views/walk_pane.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "framework/cursor_kinds.h"
#include "framework/fourcc.h"
#include "plat/keys.h"
#include "scene/object3d.h"
#include "views/views_hooks.h"
#include "walk_fixture.h"

namespace {

using scene_test::F;
using walk_testing::g_notices;
using walk_testing::Notice;

using Pose = std::array<int32_t, 6>;  // x, y, z, roll, pitch, yaw

class WalkPaneTest : public walk_testing::WalkFixture {
protected:
    Pose PoseNow() const
    {
        return {observer->x, observer->y, observer->z, observer->roll, observer->pitch, observer->yaw};
    }
    static Pose Diff(const Pose& a, const Pose& b)
    {
        Pose d{};
        for (size_t i = 0; i < 6; ++i)
            d[i] = i < 3 ? b[i] - a[i] : ((b[i] - a[i]) & 255);
        return d;
    }
    // A pane that is not placed, sized by hand.
    V_WalkPane* LoosePane(int32_t width, int32_t height)
    {
        auto* p = NewObject<V_WalkPane>();
        p->Init(0);
        p->SetTargets(controller, observer);
        p->localBounds = plat::Rect{0, 0, width, height};
        p->centerX = width >> 1;
        p->centerY = height >> 1;
        loosePanes.push_back(p);
        return p;
    }
    void TearDown() override
    {
        for (V_WalkPane* p : loosePanes)
            p->Destroy();
        WalkFixture::TearDown();
    }
    std::vector<V_WalkPane*> loosePanes;
};

TEST_F(WalkPaneTest, SizeChangeSetsZonesLetterboxAndTheViewHalfSize)
{
    struct Case {
        int32_t width, height;
        int16_t aspectW, aspectH;
        int32_t zoneWidth, zoneHeight;
        plat::Rect viewport, first, second;
    } cases[] = {
        {600, 400, 0, 0, 50, -28, {0, 0, 600, 400}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {11, 13, 0, 0, 1, -1, {0, 0, 11, 13}, {0, 0, 0, 0}, {0, 0, 0, 0}},  // 5 / 6 and 6 / 7 are 0
        // 200 x 4 < 400 x 3: w = (800 + 1) / 3 = 267, from 200 - 133 = 67 to 334.
        {400, 200, 4, 3, 33, -14, {67, 0, 334, 200}, {0, 0, 67, 200}, {334, 0, 400, 200}},
        // Taller than the ratio: h = (300 x 3 + 2) / 4 = 225, from 200 - 112 = 88 to 313.
        {300, 400, 4, 3, 25, -28, {0, 88, 300, 313}, {0, 0, 300, 88}, {0, 313, 300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.aspectW << ":" << c.aspectH);
        V_WalkPane* p = LoosePane(c.width, c.height);
        EXPECT_EQ(p->SetAspect(c.aspectW, c.aspectH), (c.aspectW != 0 || c.aspectH != 0) ? 1 : 0);
        p->SizeChanged();
        EXPECT_EQ(p->zoneWidth, c.zoneWidth);
        EXPECT_EQ(p->zoneHeight, c.zoneHeight);
        EXPECT_EQ(p->viewport, c.viewport);
        EXPECT_EQ(p->firstBar, c.first);
        EXPECT_EQ(p->secondBar, c.second);
        EXPECT_EQ(observer->halfWidth, c.viewport.right - (c.width >> 1));
        EXPECT_EQ(observer->halfHeight, c.viewport.bottom - (c.height >> 1));
        EXPECT_EQ(p->SetAspect(c.aspectW, c.aspectH), 0);  // unchanged
    }
}

TEST_F(WalkPaneTest, StepLawsDoubleAndCapAtSix)
{
    const int32_t lengths[] = {0, 4, 8, 16, 32, 64, 128, 128, 128};
    const int32_t turns[] = {0, 1, 2, 4, 8, 16, 32, 32, 32};
    for (int32_t d = 0; d <= 8; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(V_WalkPane::StepLength(d), lengths[d]);
        EXPECT_EQ(V_WalkPane::StepLength(-d), -lengths[d]);
        EXPECT_EQ(V_WalkPane::TurnStep(d), turns[d]);
        EXPECT_EQ(V_WalkPane::TurnStep(-d), -turns[d]);
    }
}

// Held walks in a 600 x 400 pane (centre 300, 200; zones 50 and -28), observer at yaw 0,
// in a world of inches. A press held one second goes as far as the clock says, whether
// the frames take 3 ms (tracking ticks then come once a 16 ms tick) or 100 ms.
TEST_F(WalkPaneTest, HeldSteeringGoesByTheClockAtAnyFrameRate)
{
    MakeWalkWindow({0, 0, 600, 400});
    ASSERT_EQ(pane->zoneWidth, 50);
    ASSERT_EQ(pane->zoneHeight, -28);
    pane->SetOptions(kWalkHoldToMove);
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t keys[2];
        Pose moved;  // after one second: dx, dy, dz, roll, pitch, yaw (mod 256)
    } cases[] = {
        // Row 3 walks at a person's pace: a pace (2.5 ft) and 4.5 ft, 84 inches.
        {"walk forward", 300, 116, {0, 0}, {0, 84, 0, 0, 0, 0}},
        {"walk backward", 300, 284, {0, 0}, {0, -84, 0, 0, 0, 0}},
        // Row 6 (the top edge) is eight times that, under the top speed: 2.5 + 25 ft.
        {"walk forward fast", 300, 10, {0, 0}, {0, 330, 0, 0, 0, 0}},
        // Column 3 turns right at 60 degrees a second: 42 256ths.
        {"turn right", 450, 200, {0, 0}, {0, 0, 0, 0, 0, 256 - 42}},
        // Shift looks: roll by the column, pitch by the row.
        {"look", 450, 116, {plat::VK_SHIFT, 0}, {0, 0, 0, 42, 42, 0}},
        // Ctrl slides: right by the column, up by the row.
        {"slide", 450, 116, {plat::VK_CONTROL, 0}, {84, 0, 84, 0, 0, 0}},
        {"Ctrl and Shift slide", 450, 116, {plat::VK_CONTROL, plat::VK_SHIFT}, {84, 0, 84, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (const uint32_t frameMs : {3u, 100u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", frames of " << frameMs << " ms");
            observer->SetPosition(0, 0, 100);
            observer->SetAngles(0, 0, 0);
            for (int32_t key : c.keys)
                if (key != 0)
                    plat::test::KeyDown(key);
            plat::test::MouseMoveTo(At(pane, c.x, c.y));
            Run();
            plat::test::AdvanceClock(1000);
            g_notices.clear();
            const Pose before = PoseNow();
            plat::test::MouseDown(At(pane, c.x, c.y));
            Run();
            for (uint32_t t = 0; t < 1000; t += frameMs) {
                plat::test::AdvanceClock(std::min(frameMs, 1000 - t));
                Run();
            }
            plat::test::MouseUp(At(pane, c.x, c.y));
            for (int32_t key : c.keys)
                if (key != 0)
                    plat::test::KeyUp(key);
            Run();
            const Pose moved = Diff(before, PoseNow());
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(moved[i], c.moved[i], 1) << "axis " << i;
            for (size_t i = 3; i < 6; ++i)
                EXPECT_EQ(moved[i], c.moved[i]) << "angle " << i;
            EXPECT_FALSE(NoticesWith(5, 1015).empty());
            EXPECT_EQ(GetCursorKind(), kWalkCursor);
            // The release ends the stretch: no more steps.
            const Pose after = PoseNow();
            Tick(3);
            EXPECT_EQ(PoseNow(), after);
            EXPECT_FALSE(NoticesWith(7, 1020).empty());
        }
    }
}

// A short press walks about one pace; a long one speeds up.
TEST_F(WalkPaneTest, AShortPressWalksAPaceAndALongOneSpeedsUp)
{
    MakeWalkWindow({0, 0, 600, 400});
    pane->SetOptions(kWalkHoldToMove);
    auto press = [&](uint32_t ms) {
        observer->SetPosition(0, 0, 100);
        observer->SetAngles(0, 0, 0);
        plat::test::AdvanceClock(1000);
        plat::test::MouseMoveTo(At(pane, 300, 116));
        plat::test::MouseDown(At(pane, 300, 116));
        Run();
        for (uint32_t t = 0; t < ms; t += plat::kTickMs) {
            plat::test::AdvanceClock(std::min<uint32_t>(plat::kTickMs, ms - t));
            Run();
        }
        plat::test::MouseUp(At(pane, 300, 116));
        Run();
        return observer->y / 12.0;  // feet
    };
    EXPECT_NEAR(press(80), 2.9, 0.2);
    EXPECT_NEAR(press(1000), 7.0, 0.2);
    // Four seconds: 1.5 s at 4.5 ft/s, then 2.5 s speeding up by 4 ft/s each second.
    EXPECT_NEAR(press(4000), 2.5 + 6.75 + 11.25 + 12.5, 0.3);
}

// A click into an inactive Walk View, with another window active, through the real queue.
// Where that press would steer the walker (walk mode, over the view), it only brings the
// view forward, however long it is held and wherever the pointer goes meanwhile; a click
// soon after it does its job in every mode: it walks, opens the surface, or selects.
TEST_F(WalkPaneTest, TheClickThatActivatesTheViewOnlyWalksNothing)
{
    MakeWalkWindow({0, 0, 600, 400}, {0, 400, 602, 420});
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    static int32_t opened;
    gFindOrOpenViewHook = [](V_Controller*, V_Object3D*, Fixed, V_Surface*, const V_Vector3&, int32_t, int32_t) {
        ++opened;
    };
    auto* other = NewObject<V_Window>();
    other->Create(plat::Rect{700, 0, 900, 200}, "Other", 50, 40, 1000, 800, 0, 0,
                  kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
    ASSERT_EQ(frame->AddWindow(other), 0);
    other->Show();
    plat::Rect bounds{};
    host->Bar()->ButtonBounds(kNavButtonWalk, bounds);
    const plat::Point onBar = At(host, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);

    enum Job { kWalks, kOpensSurface, kSelects };
    struct Case {
        const char* what;
        int32_t mode, options;
        bool onWalkView;  // the activating press: over the view, or on the bar's walk button
        Job job;          // what the next click does
    } cases[] = {
        {"held walking", kNavWalk, kWalkHoldToMove, true, kWalks},
        {"hover walking", kNavWalk, 0, true, kWalks},
        {"held walking, pressed on the bar", kNavWalk, kWalkHoldToMove, false, kWalks},
        {"select surface", kNavSelectSurface, kWalkHoldToMove, true, kOpensSurface},
        {"select object", kNavSelectObject, kWalkHoldToMove, true, kSelects},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other window is brought forward by a click of its own.
        plat::Point onOther{50, 50};
        plat::ClientToScreen(other->GetHwnd(), &onOther);
        plat::test::AdvanceClock(1000);
        plat::test::MouseMoveTo(onOther);
        plat::test::MouseDown(onOther);
        plat::test::MouseUp(onOther);
        Run();
        ASSERT_EQ(pane->active, 0);
        // The case's mode and a fresh pose once the view is inactive.
        host->SetMode(c.mode);
        pane->SetOptions(c.options);
        observer->SetPosition(0, 0, 100);
        observer->SetAngles(0, 0, 0);
        walk_testing::g_pickAnswer = V_PickRecord{box, box->PieceAt(0), nullptr, 2, 2};
        opened = 0;
        // The activating press, held a third of a second while the pointer wanders over
        // the top of the view (zone row 6: the fastest walk forward).
        plat::test::AdvanceClock(1000);
        const plat::Point press = c.onWalkView ? At(pane, 300, 10) : onBar;
        plat::test::MouseMoveTo(press);
        plat::test::MouseDown(press);
        Run();
        for (int32_t i = 0; i < 20; ++i) {
            plat::test::MouseMoveTo(At(pane, 290 + i, 10 + (i & 1)));
            Tick();
        }
        ASSERT_EQ(pane->active, 1);
        EXPECT_EQ(observer->y, 0) << "the activating press walked";
        EXPECT_EQ(observer->yaw, 0) << "the activating press turned";
        plat::test::MouseUp(At(pane, 310, 10));
        Run();
        // Hovering walks from the release on, as it does after any click.
        if ((c.options & kWalkHoldToMove) != 0) {
            EXPECT_EQ(observer->y, 0) << "the release of the activating press walked";
        }
        // The next click, a tenth of a second later.
        g_notices.clear();
        plat::test::AdvanceClock(100);
        plat::test::MouseMoveTo(At(pane, 300, 10));
        Run();
        plat::test::MouseDown(At(pane, 300, 10));
        Run();
        for (int32_t i = 0; i < 30; ++i) {
            plat::test::MouseMoveTo(At(pane, 300 + (i & 1), 10));
            Tick();
        }
        plat::test::MouseUp(At(pane, 300, 10));
        Run();
        switch (c.job) {
        case kWalks:
            EXPECT_GT(observer->y, 0);
            break;
        case kOpensSurface:
            EXPECT_EQ(opened, 1);
            break;
        case kSelects:
            EXPECT_EQ(NoticesWith(6, 1018).size(), 1u);
            break;
        }
        if (c.job != kWalks) {
            EXPECT_EQ(observer->y, 0);
        }
    }
    gFindOrOpenViewHook = nullptr;
    walk_testing::g_pickAnswer = V_PickRecord{};
    other->Destroy();
}

TEST_F(WalkPaneTest, TheCentreZoneSendsNothingAndSelectModesMoveNothing)
{
    MakeWalkWindow({0, 0, 600, 400}, {0, 400, 600, 420});
    pane->SetOptions(kWalkHoldToMove | kWalkCollision);
    observer->SetPosition(0, 0, 100);
    // Within one zone of the centre on both axes: nothing moves, nothing is sent.
    plat::test::MouseMoveTo(At(pane, 320, 190));
    plat::test::MouseDown(At(pane, 320, 190));
    Run();
    Tick(4);
    EXPECT_EQ(PoseNow(), (Pose{0, 0, 100, 0, 0, 0}));
    EXPECT_TRUE(NoticesWith(5, 1015).empty());
    plat::test::MouseUp(At(pane, 320, 190));
    Run();

    for (int32_t mode : {kNavSelectSurface, kNavSelectObject}) {
        SCOPED_TRACE(mode);
        host->SetMode(mode);
        g_notices.clear();
        plat::test::MouseMoveTo(At(pane, 300, 10));
        plat::test::MouseDown(At(pane, 300, 10));
        Run();
        Tick(4);
        plat::test::MouseUp(At(pane, 300, 10));
        Run();
        EXPECT_EQ(PoseNow(), (Pose{0, 0, 100, 0, 0, 0}));
        EXPECT_TRUE(NoticesWith(5, 1015).empty());
        EXPECT_EQ(GetCursorKind(), kCursorArrow);
    }
}

TEST_F(WalkPaneTest, HoverStyleMovesWithoutAButtonAndAPressStopsIt)
{
    MakeWalkWindow({0, 0, 600, 400});
    pane->SetOptions(0);
    observer->SetPosition(0, 0, 100);
    // Shift keeps the ticks coming while the pointer hovers: column 3 rolls at 60 degrees
    // a second, 41 256ths in 0.96 s.
    plat::test::KeyDown(plat::VK_SHIFT);
    plat::test::MouseMoveTo(At(pane, 480, 200));
    Run();
    const Pose start = PoseNow();
    Tick(60);
    const Pose rolled = Diff(start, PoseNow());
    EXPECT_NEAR(rolled[3], 41, 1);
    EXPECT_EQ(rolled[4], 0);
    // Pressing the button (held flag) stops the motion; the press tells the window.
    g_notices.clear();
    plat::test::MouseDown(At(pane, 480, 200));
    Run();
    EXPECT_EQ(NoticesWith(7, 1020).size(), 1u);
    const Pose pressed = PoseNow();
    Tick(3);
    EXPECT_EQ(PoseNow(), pressed);
    plat::test::MouseUp(At(pane, 480, 200));
    plat::test::KeyUp(plat::VK_SHIFT);
    Run();
}

TEST_F(WalkPaneTest, HelpTextsByZoneModifierAndMode)
{
    V_WalkPane* p = LoosePane(600, 400);
    p->SizeChanged();
    struct Case {
        int32_t x, y, flags;
        const char* text;
    } cases[] = {
        {100, 50, 0, "Press the mouse button to move forward and turn to the left."},
        {300, 50, 0, "Press the mouse button to move forward."},
        {500, 50, 0, "Press the mouse button to move forward and turn to the right."},
        {100, 200, 0, "Press the mouse button to turn to the left."},
        {320, 190, 0, "The Cross Hair is used as a reference point for navigation."},
        {500, 200, 0, "Press the mouse button to turn to the right."},
        {100, 350, 0, "Press the mouse button to move backward and turn to the left."},
        {300, 350, 0, "Press the mouse button to move backward."},
        {500, 350, 0, "Press the mouse button to move backward and turn to the right."},
        {100, 50, kMouseShift, "Press the mouse button to roll to the left and look up."},
        {300, 50, kMouseShift, "Press the mouse button to look up."},
        {500, 350, kMouseShift, "Press the mouse button to roll to the right and look down."},
        {300, 200, kMouseShift, "The Cross Hair is used as a reference point for navigation."},
        {100, 50, kMouseCtrl, "Press the mouse button to slide up and to the left."},
        {300, 350, kMouseCtrl, "Press the mouse button to move down."},
        {500, 200, kMouseCtrl | kMouseShift, "Press the mouse button to slide to the right."},
        // One pixel short of a zone step from the centre is still the centre band.
        {300, 200 - 27, 0, "The Cross Hair is used as a reference point for navigation."},
        {300, 200 - 28, 0, "Press the mouse button to move forward."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " flags " << c.flags);
        EXPECT_STREQ(p->GetHelpText(c.x, c.y, c.flags), c.text);
    }
}

TEST_F(WalkPaneTest, SelectModesNameTheClickInTheHelpText)
{
    MakeWalkWindow({0, 0, 600, 400}, {0, 400, 600, 420});
    EXPECT_STREQ(pane->GetHelpText(300, 50, 0), "Press the mouse button to move forward.");
    host->SetMode(kNavSelectSurface);
    EXPECT_STREQ(pane->GetHelpText(300, 50, kMouseShift), "Click on an object's surface to edit it.");
    host->SetMode(kNavSelectObject);
    EXPECT_STREQ(pane->GetHelpText(300, 50, 0), "Click on an object to edit it.");
}

TEST_F(WalkPaneTest, RepeatedFullUpdatesCopyOnlyTheViewportUnlessTicksAreShown)
{
    MakeWalkWindow({0, 0, 400, 200});
    ASSERT_EQ(pane->SetAspect(4, 3), 1);
    const plat::Rect all{0, 0, 400, 200};
    const plat::Rect view{67, 0, 334, 200};
    struct Case {
        int32_t options;
        int32_t codes[3];
        plat::Rect copied[3];
    } cases[] = {
        {0, {kUpdateFull, kUpdateFull, kUpdateFull}, {all, view, view}},
        {kWalkCrossHair, {kUpdatePaint, kUpdateFull, kUpdateFull}, {all, all, view}},
        {kWalkZoneTicks, {kUpdateFull, kUpdateFull, kUpdateFull}, {all, all, all}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        pane->SetOptions(c.options);
        pane->lastUpdateCode = 0;
        for (int32_t i = 0; i < 3; ++i) {
            pane->Draw(c.codes[i]);
            EXPECT_EQ(pane->copyRect, c.copied[i]) << "update " << i;
            EXPECT_EQ(pane->lastUpdateCode, c.codes[i]);
        }
    }
}

TEST_F(WalkPaneTest, CommandsSendTheObserverHomeLevelItAndKeepHome)
{
    MakeWalkWindow({0, 0, 600, 400});
    static V_Vector3 home;
    home = V_Vector3{F(120), F(-40), F(60)};
    gGetHomePositionHook = [](V_Controller*, V_Vector3& out) {
        out = home;
        return 1;
    };
    gSetHomePositionHook = [](V_Controller*, const V_Vector3& h) { home = h; };

    observer->SetPosition(5, 6, 7);
    observer->SetAngles(3, 4, 5);
    EXPECT_EQ(pane->DoCommand(FourCC("CTRO"), 0), 1);
    EXPECT_EQ(PoseNow(), (Pose{120, -40, 60, 0, 0, 0}));
    EXPECT_EQ(g_notices.back(), (Notice{nullptr, 5, 1015, 0}));

    observer->SetPosition(9, 8, 7);
    observer->SetAngles(1, 2, 3);
    EXPECT_EQ(pane->DoCommand(FourCC("CTRV"), 0), 1);
    EXPECT_EQ(home, (V_Vector3{F(9), F(8), F(7)}));
    EXPECT_EQ(observer->yaw, 3);  // the angles are not home's

    EXPECT_EQ(pane->DoCommand(FourCC("TILT"), 0), 1);
    EXPECT_EQ(PoseNow(), (Pose{9, 8, 7, 0, 0, 3}));
    EXPECT_EQ(g_notices.back(), (Notice{nullptr, 7, 1015, 0}));
    EXPECT_EQ(pane->DoCommand(FourCC("ELIT"), 0), 1);
    EXPECT_EQ(g_notices.back(), (Notice{nullptr, 6, 1021, 0}));
    EXPECT_EQ(pane->DoCommand(FourCC("XXXX"), 0), 0);
    EXPECT_EQ(pane->KeyDown('A', 0), 0);
    gGetHomePositionHook = nullptr;
    gSetHomePositionHook = nullptr;
}

// Home never leaves the eye inside an object: landing in a box, it rises a foot (12
// inches) above the box's top, in the same place of the plan.
TEST_F(WalkPaneTest, HomeInsideAnObjectRisesAboveIt)
{
    MakeWalkWindow({0, 0, 600, 400});
    Box(-50, -50, 0, 50, 50, 40);
    observer->AttachWorld();
    static V_Vector3 home;
    home = V_Vector3{F(10), F(20), F(30)};
    gGetHomePositionHook = [](V_Controller*, V_Vector3& out) {
        out = home;
        return 1;
    };
    EXPECT_EQ(pane->DoCommand(FourCC("CTRO"), 0), 1);
    EXPECT_EQ(observer->x, 10);
    EXPECT_EQ(observer->y, 20);
    EXPECT_GE(observer->z, 40 + 12);
    EXPECT_LE(observer->z, 40 + 14);
    // Home in the open stays where it is.
    home = V_Vector3{F(200), F(20), F(30)};
    EXPECT_EQ(pane->DoCommand(FourCC("CTRO"), 0), 1);
    EXPECT_EQ(PoseNow(), (Pose{200, 20, 30, 0, 0, 0}));
    gGetHomePositionHook = nullptr;
}

TEST_F(WalkPaneTest, ClicksSelectObjectsOrOpenSurfacesByTheMode)
{
    MakeWalkWindow({0, 0, 600, 400}, {0, 400, 600, 420});
    V_Object3D* box = Box(0, 0, 0, 10, 10, 10);
    V_Object3D* group = scene->CreateRoot();
    group->Init(scene);
    group->MakeGroup();
    root->AddChild(group);
    V_Object3D* inGroup = Box(20, 0, 0, 30, 10, 10);
    root->RemoveChild(inGroup);
    group->AddChild(inGroup);

    static std::vector<std::tuple<V_Object3D*, V_Surface*, int32_t, int32_t>> opened;
    opened.clear();
    gFindOrOpenViewHook = [](V_Controller*, V_Object3D* o, Fixed, V_Surface* s, const V_Vector3&, int32_t kind,
                             int32_t sideKind) { opened.emplace_back(o, s, kind, sideKind); };

    // Select surface: the inside (side 0) is view 7, the outside (2) view 8; a billboard
    // opens nothing.
    host->SetMode(kNavSelectSurface);
    walk_testing::g_pickAnswer = V_PickRecord{box, box->PieceAt(0), nullptr, 2, 2};
    plat::test::MouseDown(At(pane, 100, 100));
    plat::test::MouseUp(At(pane, 100, 100));
    Run();
    walk_testing::g_pickAnswer.side = 0;
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, 100, 100));
    plat::test::MouseUp(At(pane, 100, 100));
    Run();
    box->classCode = kClassBillboardChild;
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, 100, 100));
    plat::test::MouseUp(At(pane, 100, 100));
    Run();
    box->classCode = 0;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_tuple(box, box->GetSurface(2), 63, 8));
    EXPECT_EQ(opened[1], std::make_tuple(box, box->GetSurface(2), 63, 7));
    gFindOrOpenViewHook = nullptr;

    // Select object: the outermost group is the target; Shift sends extra 0; the right
    // button also asks for the object's properties.
    host->SetMode(kNavSelectObject);
    g_notices.clear();
    static int32_t libraryAsks;
    libraryAsks = 0;
    gShowLibraryPaneHook = [] { ++libraryAsks; };
    walk_testing::g_pickAnswer = V_PickRecord{inGroup, inGroup->PieceAt(0), nullptr, 1, 2};
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, 100, 100));
    plat::test::MouseUp(At(pane, 100, 100));
    Run();
    ASSERT_EQ(NoticesWith(6, 1018).size(), 1u);
    EXPECT_EQ(NoticesWith(6, 1018)[0], (Notice{group, 6, 1018, 1}));
    EXPECT_EQ(libraryAsks, 1);
    frame->notified.clear();
    walk_testing::g_pickAnswer = V_PickRecord{box, box->PieceAt(0), nullptr, 1, 2};
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, 120, 100), 2);
    plat::test::MouseUp(At(pane, 120, 100), 2);
    Run();
    ASSERT_EQ(NoticesWith(6, 1018).size(), 2u);
    EXPECT_EQ(NoticesWith(6, 1018)[1].sender, box);
    EXPECT_NE(std::find(frame->notified.begin(), frame->notified.end(), FourCC("OBJP")), frame->notified.end());
    // Nothing under the point: nothing selected.
    walk_testing::g_pickAnswer = V_PickRecord{};
    plat::test::AdvanceClock(1000);
    plat::test::MouseDown(At(pane, 140, 100));
    plat::test::MouseUp(At(pane, 140, 100));
    Run();
    EXPECT_EQ(NoticesWith(6, 1018).size(), 2u);
    EXPECT_EQ(libraryAsks, 2);
    gShowLibraryPaneHook = nullptr;
}

}  // namespace

// Changing the observer's options through the pane steps the frame stamp, so the next
// frame does not reuse the last frame's sorted lists (drawn with textures, say); setting
// the options it has changes nothing.
TEST_F(WalkPaneTest, ObserverOptionsSetThroughThePaneMakeTheNextFrameAfresh)
{
    V_WalkPane* pane = LoosePane(200, 100);
    const uint32_t withTextures = kOptFill | kOptSeeInto | kOptSeeOut | kOptLinked | kOptTextures;
    pane->SetObserverOptions(withTextures);
    const uint16_t before = observer->scene->frameStamp;
    pane->SetObserverOptions(withTextures);
    EXPECT_EQ(observer->scene->frameStamp, before);
    pane->SetObserverOptions(withTextures & ~kOptTextures);
    EXPECT_FALSE(observer->Option(kOptTextures));
    EXPECT_NE(observer->scene->frameStamp, before);
    const uint16_t after = observer->scene->frameStamp;
    pane->SetObserverOptions(withTextures);
    EXPECT_TRUE(observer->Option(kOptTextures));
    EXPECT_NE(observer->scene->frameStamp, after);
}
