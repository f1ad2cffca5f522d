// The walk window's tool column: the orientation pane's picture, angles, double click and
// drag notices; the walk-mode buttons; the inert placeholder.
#include <gtest/gtest.h>

#include <array>

#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "tests/views/walk_fixture.h"
#include "views/object_projector.h"
#include "views/walk_tool_panes.h"

namespace {

using walk_testing::Notice;
using Matrix = std::array<int32_t, 9>;

inline plat::Rect g_orientationPlace{};

class ToolPaneTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        InitPolygonPipeline();
        gControllerLayoutChildHook = [](V_Controller*, plat::Rect& rect, int32_t, int32_t child) {
            walk_testing::g_layoutChildren.push_back(child);
            if (child == kOrientationPaneId)
                rect = g_orientationPlace;
            if (child == kPlaceholderPaneId)
                rect = plat::Rect{0, 100, 96, 120};
        };
        g_orientationPlace = plat::Rect{10, 10, 106, 93};
        window = NewObject<V_Window>();
        window->Create(plat::Rect{0, 0, 200, 150}, "Walk", 50, 40, 1000, 800, 0, 0,
                       kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        ASSERT_EQ(frame->AddWindow(window), 0);
        window->Show();
        orientation = NewObject<V_OrientationPane>();
        orientation->Init(0);
        orientation->SetController(controller);
        ASSERT_EQ(window->AddPane(orientation), 0);
        Run();
        walk_testing::g_notices.clear();
    }
    Matrix Current() const
    {
        Matrix m{};
        orientation->GetMatrix(m);
        return m;
    }
    size_t OrientationNotices() const { return NoticesWith(6, kNotifyOrientation).size(); }

    V_Window* window = nullptr;
    V_OrientationPane* orientation = nullptr;
};

TEST_F(ToolPaneTest, OrientationPaneLooksAsBefore)
{
    orientation->ShowAngles(PackRollPitch(0, 12), 20);
    Run();
    dialog_testing::ExpectGolden(window->GetHwnd(), g_orientationPlace, "walk/orientation_pane.ppm");
}

TEST_F(ToolPaneTest, OrientationPaneSetUp)
{
    EXPECT_EQ(orientation->projector->drawFlags, kProjectOutline);
    EXPECT_EQ(orientation->projector->markers.size(), 37u);
    EXPECT_EQ(orientation->frameRect, g_orientationPlace);
    // 96 x 83 less a 10-pixel margin: 63 pixels for the 200-unit cube's diagonal.
    EXPECT_EQ(orientation->fitScale, DoubleToFixed(63.0 / std::sqrt(3.0 * 200 * 200)));
}

// Each call starts from the exact identity, so showing the same angles twice gives the
// same matrix; a quarter turn of yaw turns about the vertical axis only.
TEST_F(ToolPaneTest, ShowAnglesStartsAfreshEachTime)
{
    orientation->ShowAngles(PackRollPitch(0, 0), 64);
    EXPECT_EQ(Current(), (Matrix{0, -16384, 0, 16384, 0, 0, 0, 0, 16384}));
    orientation->ShowAngles(PackRollPitch(10, -20), 30);
    const Matrix once = Current();
    orientation->ShowAngles(PackRollPitch(10, -20), 30);
    EXPECT_EQ(Current(), once);
    orientation->ShowAngles(PackRollPitch(0, 0), 0);
    EXPECT_EQ(Current(), (Matrix{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}));
    EXPECT_EQ(orientation->matrix.GetFlags(), 7);

    // The packing keeps signs.
    EXPECT_EQ(PackRollPitch(-1, -2), static_cast<int32_t>(0xFFFFFFFE));
}

TEST_F(ToolPaneTest, DoubleClickTurnsTheFaceUnderThePoint)
{
    // Turned so that the front face is not square to the viewer, then double-clicked at
    // the pane's centre, on that face.
    orientation->ShowAngles(PackRollPitch(0, 8), 8);
    const Matrix before = Current();
    orientation->MouseDown(48, 41, kMouseHeld | kMouseDoubleClick);
    EXPECT_NE(Current(), before);
    EXPECT_EQ(OrientationNotices(), 1u);
    orientation->projector->ProjectWithMatrix(orientation->matrix.m);
    const int32_t picked = orientation->projector->PickFace(0, 0);
    ASSERT_GE(picked, 0);

    // A double click in a corner of the pane, off the cube, does nothing.
    walk_testing::g_notices.clear();
    const Matrix after = Current();
    orientation->MouseDown(2, 2, kMouseHeld | kMouseDoubleClick);
    EXPECT_EQ(Current(), after);
    EXPECT_EQ(OrientationNotices(), 0u);
}

TEST_F(ToolPaneTest, DragNoticesTheWindow)
{
    orientation->MouseDown(48, 41, kMouseHeld);
    orientation->MouseTrack(48, 41, kMouseHeld, 1);  // not moved
    EXPECT_EQ(OrientationNotices(), 0u);
    orientation->MouseTrack(52, 41, kMouseHeld, 1);
    orientation->MouseTrack(55, 43, kMouseHeld, 1);
    EXPECT_EQ(OrientationNotices(), 2u);
    orientation->MouseTrack(58, 43, kMouseHeld | kMouseCtrl, 1);  // Control: turns, tells nobody
    EXPECT_EQ(OrientationNotices(), 2u);
    orientation->MouseUp(58, 43, 0);
    EXPECT_EQ(OrientationNotices(), 3u);
    EXPECT_EQ(orientation->pressX, 58);
    orientation->MouseUp(58, 43, 0);  // released where pressed (now): nothing
    EXPECT_EQ(OrientationNotices(), 3u);
}

TEST_F(ToolPaneTest, WalkModeButtons)
{
    auto* group = NewObject<V_WalkModeGroup>();
    ASSERT_EQ(group->Init(3), 0);
    group->Populate();
    ASSERT_EQ(group->Count(), 3);
    EXPECT_EQ(group->ButtonIcon(0), kIconRecord);
    EXPECT_EQ(group->ButtonIcon(1), kIconNormal);
    EXPECT_EQ(group->ButtonIcon(2), kIconPlay);
    EXPECT_EQ(group->FirstDown(), 1);
    struct Case { int32_t mode, down; };
    for (const Case& c : {Case{kWalkModeRecord, 0}, Case{kWalkModePlay, 2}, Case{kWalkModeNormal, 1}}) {
        SCOPED_TRACE(c.mode);
        group->ShowMode(c.mode);
        EXPECT_EQ(group->FirstDown(), c.down);
        EXPECT_EQ(group->FirstDown(c.down + 1), -1);
        EXPECT_EQ(V_WalkModeGroup::ModeOfIcon(group->ButtonIcon(c.down)), c.mode);
    }
    EXPECT_EQ(V_WalkModeGroup::ModeOfIcon(124), 0);
    group->Destroy();
}

TEST_F(ToolPaneTest, PlaceholderIsInert)
{
    auto* placeholder = NewObject<V_WalkPlaceholderPane>();
    placeholder->Init(0);
    placeholder->SetController(controller);
    EXPECT_EQ(placeholder->setting, 36);
    ASSERT_EQ(window->AddPane(placeholder), 0);
    Run();
    // Placed where the window's layout says, not over the whole window.
    EXPECT_EQ(placeholder->frameRect, (plat::Rect{0, 100, 96, 120}));
    EXPECT_EQ(placeholder->KeyDown('A', 0), 1);
    placeholder->MouseDown(3, 3, kMouseHeld);
    placeholder->SetLens(50);
    EXPECT_TRUE(walk_testing::g_notices.empty());
}

}  // namespace
