// The tumble pane in a window: axis locks decided once per drag, coasting after release,
// the four-step turn to a face, and drags on a ball of radius 0.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "framework/v_window.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "tests/framework/dialog_test_support.h"
#include "views/object_projector.h"
#include "views/tumble_pane.h"

namespace {

using Matrix = std::array<int32_t, 9>;

class CountingTumble : public V_TumblePane {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = place; }
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        codes.push_back(code);
        Matrix m{};
        GetMatrix(m);
        seen.push_back(m);
        V_TumblePane::Update(code, h, v);
    }
    plat::Rect place{0, 0, 100, 80};
    std::vector<int32_t> codes;
    std::vector<Matrix> seen;
};

class TumbleTest : public dialog_testing::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        InitPolygonPipeline();
        window = NewObject<V_Window>();
        window->Create(plat::Rect{0, 0, 300, 200}, "Tumble", 50, 40, 1000, 800, 0, 0,
                       kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        ASSERT_EQ(frame->AddWindow(window), 0);
        window->Show();
        pane = NewObject<CountingTumble>();
        pane->Init(0);
        pane->MakeDefaultObject(F(100));
        ASSERT_EQ(window->AddPane(pane), 0);
        Run();
        pane->codes.clear();
        pane->seen.clear();
    }
    static Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
    Matrix Current() const
    {
        Matrix m{};
        pane->GetMatrix(m);
        return m;
    }
    // The pane's centre is (50, 40) and its ball radius 40.
    V_Window* window = nullptr;
    CountingTumble* pane = nullptr;
};

constexpr int32_t kHeld = kMouseHeld;
constexpr int32_t kLock = kMouseHeld | kTumbleLockModifier;

TEST_F(TumbleTest, BallIsTheSmallerHalfSide)
{
    EXPECT_EQ(pane->centerX, 50);
    EXPECT_EQ(pane->centerY, 40);
    EXPECT_EQ(pane->BallRadius(), 40);
}

// The lock is decided by the first move that can decide it and then holds for the drag.
TEST_F(TumbleTest, AxisLockDecisions)
{
    struct Move { int32_t x, y, flags; int8_t lock; };
    struct Case { const char* what; int32_t pressX, pressY; std::vector<Move> moves; };
    const Case cases[] = {
        {"right first, then up: vertical axis for the whole drag", 50, 40,
         {{56, 40, kLock, kTumbleLockVertical}, {56, 10, kLock, kTumbleLockVertical}}},
        {"down first, then right: horizontal axis", 50, 40,
         {{50, 47, kLock, kTumbleLockHorizontal}, {90, 47, kLock, kTumbleLockHorizontal}}},
        {"equal distances leave it open", 50, 40,
         {{53, 43, kLock, kTumbleLockNone}, {53, 50, kLock, kTumbleLockHorizontal}, {90, 50, kLock,
                                                                                      kTumbleLockHorizontal}}},
        {"outside the ball: twist", 95, 75, {{96, 75, kLock, kTumbleLockTwist}, {96, 40, kLock, kTumbleLockTwist}}},
        {"no modifier: no lock", 50, 40, {{56, 40, kHeld, kTumbleLockNone}}},
        {"modifier let go mid-drag: lock dropped", 50, 40,
         {{56, 40, kLock, kTumbleLockVertical}, {57, 30, kHeld, kTumbleLockNone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->MouseDown(c.pressX, c.pressY, kHeld);
        for (const Move& m : c.moves) {
            pane->MouseTrack(m.x, m.y, m.flags, 1);
            EXPECT_EQ(pane->axisLock, m.lock);
            EXPECT_EQ(pane->matrix.GetFlags(), 7) << "the matrix's own flags come back after each step";
        }
    }
}

// Locked to the vertical axis, an upward move turns nothing: the drag ran with flags 1.
TEST_F(TumbleTest, LockedDragTurnsOnlyAboutItsAxis)
{
    pane->MouseDown(50, 40, kHeld);
    pane->MouseTrack(56, 40, kLock, 1);
    const Matrix afterRight = Current();
    EXPECT_NE(afterRight, (Matrix{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}));
    EXPECT_EQ(afterRight[2], 0);  // row 0 stays level: a turn about the vertical axis only
    EXPECT_EQ(afterRight[5], 0);
    pane->MouseTrack(56, 20, kLock, 1);
    const Matrix afterUp = Current();
    EXPECT_EQ(afterUp[2], 0);
    EXPECT_EQ(afterUp[5], 0);
    EXPECT_EQ(pane->codes, (std::vector<int32_t>{-1, -1}));
}

// After the release each tracking call turns again by the last motion: the same as the
// drag repeated on a matrix of our own.
TEST_F(TumbleTest, CoastingRepeatsTheLastMotion)
{
    pane->coast = 1;
    pane->MouseDown(50, 40, kHeld);
    pane->MouseTrack(53, 41, kHeld, 1);
    V_RotationMatrix expect = pane->matrix;
    for (int i = 0; i < 3; ++i) {
        pane->MouseTrack(53, 41, 0, 1);
        expect.TrackballDrag(3, 1, 3, 1, 40);
        EXPECT_EQ(pane->matrix.m, expect.m) << i;
    }
    EXPECT_EQ(pane->motionX, 3);
    EXPECT_EQ(pane->motionY, 1);
    EXPECT_EQ(pane->codes.size(), 4u);

    // Without coasting the released calls change nothing.
    pane->coast = 0;
    const Matrix before = Current();
    pane->MouseTrack(53, 41, 0, 1);
    EXPECT_EQ(Current(), before);
}

TEST_F(TumbleTest, DampingShrinksEachCoastingStep)
{
    pane->damping = 1;
    pane->motionX = 8;
    pane->motionY = -8;
    pane->Coast(0, 0);
    EXPECT_EQ(pane->motionX, 6);
    EXPECT_EQ(pane->motionY, -6);  // arithmetic shift
}

// The turn ends on the same matrix whatever it started from (the target alone decides
// step 4), redraws five times, and leaves the face looking at the viewer.
TEST_F(TumbleTest, AnimateToReachesTheFaceOnStepFour)
{
    const int32_t face = pane->projector->RootConvex()->Polygon(0)->faceIndex;
    pane->AnimateTo(face);
    ASSERT_EQ(pane->codes, (std::vector<int32_t>(5, -1)));
    const Matrix reached = pane->seen[3];
    EXPECT_EQ(pane->seen[4], reached);
    EXPECT_NE(pane->seen[0], reached);

    V_RotationMatrix other{};
    other.SetFromAngles(2.0, 0.7, -1.1);
    pane->SetMatrix(other.m);
    pane->codes.clear();
    pane->seen.clear();
    pane->AnimateTo(face);
    ASSERT_EQ(pane->seen.size(), 5u);
    EXPECT_EQ(pane->seen[3], reached);

    // That face is now the one most toward the viewer.
    pane->projector->ProjectWithMatrix(pane->matrix.m);
    const std::vector<int16_t>& depths = pane->projector->FaceDepths();
    for (size_t i = 1; i < depths.size(); ++i)
        EXPECT_LT(depths[0], depths[i]);
    EXPECT_LT(depths[0], 0);

    // A negative face index has no surface and turns nothing.
    pane->codes.clear();
    pane->AnimateTo(-1);
    EXPECT_TRUE(pane->codes.empty());
}

// A pane that is not laid out has a ball of radius 0: drags and coasting leave the matrix.
TEST_F(TumbleTest, ZeroRadiusIgnoresDragsAndCoasting)
{
    auto* loose = NewObject<V_TumblePane>();
    loose->Init(0);
    loose->MakeDefaultObject(F(100));
    ASSERT_EQ(loose->BallRadius(), 0);
    loose->coast = 1;
    loose->MouseDown(0, 0, kHeld);
    loose->MouseTrack(0, 0, kHeld, 1);  // no motion
    loose->MouseTrack(3, 2, kHeld, 1);
    loose->MouseTrack(3, 2, 0, 1);
    std::array<int32_t, 9> m{};
    loose->GetMatrix(m);
    EXPECT_EQ(m, (Matrix{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}));
    loose->Destroy();
}

}  // namespace
