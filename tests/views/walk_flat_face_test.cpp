// Faces seen edge on, whose screen points all lie on one row or in one column, write no
// pixel: the walk
// view does not hand them to the rasteriser. Every frame must stay exactly as it was, in
// every drawing mode, and the faces passed over must be the ones the rasteriser was
// given for nothing.
#include <gtest/gtest.h>

#include <vector>

#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

namespace {

using namespace walk_test;

class WalkFlatFaceTest : public WalkSceneTest {
protected:
    void SetUp() override { StartAt(32); }

    BothWays Both(uint32_t options, int16_t x, int16_t y, int16_t z, int32_t yaw)
    {
        if (observer == nullptr)
            observer = harness.MakeObserver(scene, options);
        observer->SetOptions(options);
        observer->SetPosition(x, y, z);
        observer->SetAngles(0, 0, yaw);
        return DrawBothWays(
            gWalkSkipsFlatFaces, scene->frameStamp, [&] { harness.Draw(*observer); },
            [&] { return harness.RawRows(); });
    }

    // A new frame from the observer as it stands, with pieces beyond the view left out
    // before their set-up (`early`) or not, and what the frame counted.
    V_WalkFrameStats DrawCounted(bool early)
    {
        V_WalkFrameStats stats;
        gWalkFrameStats = &stats;
        gWalkSkipsPiecesOffView = early;
        NextStamp(scene->frameStamp);
        harness.Draw(*observer);
        gWalkSkipsPiecesOffView = true;
        gWalkFrameStats = nullptr;
        return stats;
    }

    // A frame from (0, 0, 50), then two boxes 1000 ahead: one in the view and one just over
    // its top edge, short of the pyramid's plane there. The box beyond and how far above the
    // other it stands; no box when the view leaves no room between its edge and the plane.
    struct BoxBeyond {
        V_Object3D* box = nullptr;
        double above = 0;
    };
    BoxBeyond BoxesInAndBeyondTheTopEdge()
    {
        (void)Frame(kWalkOptions, 0, 0, 50);
        if (observer == nullptr || observer->edgeY <= observer->halfHeight + 8) {
            ADD_FAILURE() << "the test needs an observer and room between the view and its planes";
            return {};
        }
        const double above = 1000.0 * (observer->halfHeight + observer->edgeY) / 2.0 / observer->k;
        Room(-10, 990, 40, 10, 1010, 60);
        return {Room(-10, 990, 40 + above, 10, 1010, 60 + above), above};
    }
};

// Boxes whose tops lie a unit below the eye (seen so nearly edge on that each top
// projects onto one row; exactly at the eye's height a face is not drawn at all), one
// behind another, one partly off the view's edge, one reaching past the eye's
// side: their sides and fronts still draw, above and below and through the outline and
// edge options, and only the tops are passed over.
TEST_F(WalkFlatFaceTest, TopsAtEyeHeightArePassedOverWithoutChangingAPixel)
{
    Room(-300, 400, 0, -100, 600, 100);    // ahead on the left
    Room(-250, 900, 0, 250, 1100, 100);    // behind, wider, partly hidden
    Room(500, 500, 0, 900, 700, 100);      // off the right edge
    Room(-2000, 300, 0, -1500, 800, 100);  // reaching out past the left side
    Room(100, 350, 0, 200, 450, 160);      // taller: its top is not on the row
    struct Case {
        const char* what;
        uint32_t options;
        int16_t x;
        int16_t z;
        int32_t yaw;
        bool flat;  // some face lies on one row or column and is passed over
    };
    const Case cases[] = {
        {"eye just above the tops", kWalkOptions, 0, 101, 0, true},
        {"eye just above the tops, turned", kWalkOptions, 0, 101, 20, true},
        {"eye just above the tops, untextured", kWalkOptions & ~kOptTextures, 0, 101, 0, true},
        {"eye just above the tops, black edges", kWalkOptions | kOptBlackEdges, 0, 101, 0, true},
        {"eye just above the tops, monochrome", kWalkOptions | kOptMonochrome, 0, 101, 0, true},
        {"eye just above the tops, outlined", kWalkOptions | kOptOutline, 0, 101, 0, false},
        {"eye just above the tops, outlines only", (kWalkOptions | kOptOutline) & ~kOptFill, 0, 101, 0, false},
        {"eye above the tops", kWalkOptions, 0, 140, 0, false},
        {"eye below the tops", kWalkOptions, 0, 40, 0, false},
        // The first box's right side (x -100) seen from just beside its plane: one column.
        {"eye just beside a side", kWalkOptions, -99, 40, 0, true},
        {"eye just beside a side, outlined", kWalkOptions | kOptOutline, -99, 40, 0, false},
    };
    for (const Case& c : cases) {
        const BothWays both = Both(c.options, c.x, 0, c.z, c.yaw);
        EXPECT_TRUE(both.rows[0] == both.rows[1]) << c.what;
        if (c.flat) {
            EXPECT_GT(both.stats[1].facesFlat, 0) << c.what;
        } else {
            EXPECT_EQ(both.stats[1].facesFlat, 0) << c.what;
        }
        // Each face passed over is one the rasteriser was handed before, and no other.
        EXPECT_EQ(both.stats[0].rasterCalls, both.stats[1].rasterCalls + both.stats[1].facesFlat) << c.what;
    }
}

// A box seen from the eye's height shows its side faces as tall quadrilaterals whose first
// two corners share a row: a face is flat only when every corner lies on the row.
TEST_F(WalkFlatFaceTest, AFaceWithSomeCornersOnOneRowIsStillDrawn)
{
    Room(-100, 300, 0, 100, 500, 100);
    for (const int16_t z : {int16_t{0}, int16_t{100}}) {
        const BothWays both = Both(kWalkOptions, 0, 0, z, 0);
        EXPECT_TRUE(both.rows[0] == both.rows[1]) << "eye at " << z;
        EXPECT_LE(both.stats[1].facesFlat, 1) << "eye at " << z;  // the top or bottom face only
    }
}

class WalkFlatGardenTest : public WalkGardenFixture {};

// The reference garden (textured lawn, openings drawn through small regions, glass, doors
// and windows) and a garden of plants on beds, along the benchmark's path and with the eye
// at the beds' tops: the frames are the same either way.
TEST_F(WalkFlatGardenTest, GardenPathsLookTheSameEitherWay)
{
    struct Case {
        const char* what;
        int32_t plants;
        int16_t eyeHeight;  // 0: the path's own
    };
    const Case cases[] = {
        {"reference garden", 0, 0},
        {"plants on beds", 200, 0},
        {"plants on beds, eye at the beds' tops", 200, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(160, 120, c.plants);
        if (HasFatalFailure())
            return;
        constexpr int32_t kPoses = 12;
        int64_t passedOver = 0;
        for (int32_t i = 0; i < kPoses; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
            observer->SetPosition(p.x, p.y, c.eyeHeight != 0 ? c.eyeHeight : p.z);
            observer->SetAngles(0, 0, p.yaw);
            const BothWays both = DrawBothWays(
                gWalkSkipsFlatFaces, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
                [&] { return harness.RawRows(); });
            EXPECT_TRUE(both.rows[0] == both.rows[1]) << "pose " << i;
            EXPECT_EQ(both.stats[0].rasterCalls, both.stats[1].rasterCalls + both.stats[1].facesFlat) << "pose " << i;
            passedOver += both.stats[1].facesFlat;
        }
        if (c.plants > 0) {
            EXPECT_GT(passedOver, 0);
        }
    }
}

}  // namespace

namespace {

// The view planes a piece's sphere is tested against have power-of-two slopes at or past
// the view's edges, so a piece just beyond an edge passes that test. Its box shows that it
// lies beyond, and it is left out before it is set up; without that test
// (gWalkSkipsPiecesOffView) it is set up, its projected bounds miss the frame and it is
// passed over. Either way it draws nothing. These are most of the pieces a wide garden's
// sphere tests let through. A piece whose face carries a feature is set up and drawn
// (what it carries might draw elsewhere), and a piece reaching into the view is drawn.
TEST_F(WalkFlatFaceTest, ABoxBeyondTheViewsEdgeIsLeftOutOrPassedOverUndrawn)
{
    (void)Frame(kWalkOptions, 0, 0, 50);
    ASSERT_NE(observer, nullptr);
    const double k = observer->k;
    const int32_t edgeY = observer->edgeY;
    const int32_t edgeX = observer->edgeX;
    ASSERT_GT(edgeY, observer->halfHeight + 8) << "the test needs room between the view and its planes";
    constexpr double kDepth = 1000;
    constexpr double kHalf = 10;  // half the box's side: a few pixels at that depth
    // Where a slope of screen pixels over k puts a box's centre at kDepth ahead.
    const auto at = [&](double pixels) { return kDepth * pixels / k; };
    enum class Seen { kDrawn, kBeyond, kBeyondCarrying };
    struct Case {
        const char* what;
        double x;  // the box's centre, across and up (the eye at 50)
        double z;
        Seen seen;
    };
    std::vector<Case> cases = {
        {"ahead, in the view", 0, 50, Seen::kDrawn},
        {"across the top edge", 0, 50 + at(observer->halfHeight), Seen::kDrawn},
        {"just over the top edge", 0, 50 + at((observer->halfHeight + edgeY) / 2.0), Seen::kBeyond},
        {"just under the bottom edge", 0, 50 - at((observer->halfHeight + edgeY) / 2.0), Seen::kBeyond},
        {"just over the top edge, with a feature", 0, 50 + at((observer->halfHeight + edgeY) / 2.0),
         Seen::kBeyondCarrying},
    };
    if (edgeX > observer->halfWidth + 8)
        cases.push_back({"just past the right edge", at((observer->halfWidth + edgeX) / 2.0), 50, Seen::kBeyond});
    const std::vector<uint8_t> empty = harness.RawRows();
    for (const Case& c : cases) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (early ? ", left out early" : ", passed over when drawn"));
            V_Object3D* box = Room(c.x - kHalf, kDepth - kHalf, c.z - kHalf, c.x + kHalf, kDepth + kHalf, c.z + kHalf);
            if (c.seen == Seen::kBeyondCarrying)
                (void)Rectangle(box, 1, 2, 2, 6, 6, 0x202020, kColorWordNone, 2);
            const V_WalkFrameStats stats = DrawCounted(early);
            const bool leftOut = early && c.seen == Seen::kBeyond;
            EXPECT_EQ(stats.piecesOffView, leftOut ? 1 : 0);
            EXPECT_EQ(stats.piecesShown, leftOut ? 0 : 1);
            EXPECT_EQ(stats.piecesMissed, !early && c.seen == Seen::kBeyond ? 1 : 0);
            EXPECT_EQ(harness.RawRows() == empty, c.seen != Seen::kDrawn);
            root->RemoveChild(box);
            loose.push_back(box);  // the fixture's to destroy
        }
    }
}

// Boxes beyond the view's edge among boxes in it, in one list: those that carry nothing
// are left out and every other one is set up, in the list's order, so that the frame is the
// one drawn when none is left out.
TEST_F(WalkFlatFaceTest, BoxesBeyondTheViewAmongOthersLeaveTheFrameAsItWas)
{
    (void)Frame(kWalkOptions, 0, 0, 50);
    ASSERT_NE(observer, nullptr);
    const double k = observer->k;
    const int32_t edgeY = observer->edgeY;
    ASSERT_GT(edgeY, observer->halfHeight + 8) << "the test needs room between the view and its planes";
    constexpr double kDepth = 1000;
    constexpr double kHalf = 10;
    const auto at = [&](double pixels) { return kDepth * pixels / k; };
    const double beyond = 50 + at((observer->halfHeight + edgeY) / 2.0);
    struct Placed {
        double across;  // in half widths of the view
        double z;
        bool carries;
    };
    const Placed boxes[] = {
        {-0.6, 50, false}, {-0.3, beyond, false}, {0.0, beyond, true}, {0.3, 50, false},
        {0.45, beyond, false}, {0.6, beyond, false}, {0.75, 50, true},
    };
    for (const Placed& b : boxes) {
        const double x = at(b.across * observer->halfWidth);
        V_Object3D* box = Room(x - kHalf, kDepth - kHalf, b.z - kHalf, x + kHalf, kDepth + kHalf, b.z + kHalf);
        if (b.carries)
            (void)Rectangle(box, 1, 2, 2, 6, 6, 0x202020, kColorWordNone, 2);
    }
    std::vector<uint8_t> rows[2];
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "left out early" : "passed over when drawn");
        const V_WalkFrameStats stats = DrawCounted(early);
        rows[early ? 1 : 0] = harness.RawRows();
        EXPECT_EQ(stats.piecesOffView, early ? 3 : 0);
        EXPECT_EQ(stats.piecesShown, early ? 4 : 7);
    }
    EXPECT_TRUE(rows[0] == rows[1]);
}

// Whether a piece's faces carry anything is kept with the list between frames, and holds
// only until that changes: a box beyond the view that gains a feature after a frame, with
// nothing moved, is set up in the next (what it carries might draw elsewhere), and left out
// again once the feature goes. The feature goes on either side of the face.
TEST_F(WalkFlatFaceTest, ABoxBeyondTheViewGainingOrLosingAFeatureIsSetUpOrLeftOutInTheNextFrame)
{
    V_Object3D* box = BoxesInAndBeyondTheTopEdge().box;
    ASSERT_NE(box, nullptr);
    const auto expectFrame = [&](int64_t offView, int64_t shown, const char* what) {
        const V_WalkFrameStats stats = DrawCounted(true);
        EXPECT_EQ(stats.piecesOffView, offView) << what;
        EXPECT_EQ(stats.piecesShown, shown) << what;
    };
    expectFrame(1, 1, "the first frame");
    for (const int32_t side : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "side " << side);
        expectFrame(1, 1, "a frame after");
        V_Feature* feature = Rectangle(box, 1, 2, 2, 6, 6, 0x202020, kColorWordNone, side);
        expectFrame(0, 2, "the feature added");
        expectFrame(0, 2, "a frame after");
        box->GetSurface(1)->RemoveFeature(feature, side);
        feature->Destroy();
        expectFrame(1, 1, "the feature removed");
    }
}

// What a piece's faces carry changes too when a face is given another surface, as the
// tumble panes give a face without one its object's surface of that number: a box beyond
// the view whose face takes a surface carrying a feature is set up in the next frame, and
// left out again once the face lies on a surface carrying nothing.
TEST_F(WalkFlatFaceTest, ABoxBeyondTheViewWhoseFaceTakesACarryingSurfaceIsSetUpInTheNextFrame)
{
    V_Object3D* box = BoxesInAndBeyondTheTopEdge().box;
    ASSERT_NE(box, nullptr);
    V_PiecePolygon* face = box->GetPiecePolygon(1);
    ASSERT_NE(face, nullptr);
    V_Surface* own = face->surface;
    ASSERT_NE(own, nullptr);
    V_Surface* carrying = box->GetSurface(1);
    ASSERT_NE(carrying, nullptr);
    const auto expectFrame = [&](int64_t offView, int64_t shown, const char* what) {
        const V_WalkFrameStats stats = DrawCounted(true);
        EXPECT_EQ(stats.piecesOffView, offView) << what;
        EXPECT_EQ(stats.piecesShown, shown) << what;
    };
    // A feature on the surface before any face lies on it: the box carries nothing yet.
    (void)Rectangle(box, 1, 2, 2, 6, 6, 0x202020, kColorWordNone, 0);
    face->SetSurface(nullptr);
    expectFrame(1, 1, "the face on no surface");
    expectFrame(1, 1, "a frame after");
    face->SetSurface(carrying);
    expectFrame(0, 2, "the face on the surface carrying a feature");
    face->SetSurface(nullptr);
    expectFrame(1, 1, "the face on no surface again");
    face->SetSurface(own);
}

// A list left without the pieces beyond the view is kept for the frames of one stamp. A
// frame that must see every listed piece (measuring, picking) at that stamp makes the list
// again: measured after a drawn frame, the bounds take in a box beyond the view's edge as
// they did when such a box was set up and passed over.
TEST_F(WalkFlatFaceTest, MeasuringAfterAFrameTakesInTheBoxesLeftOut)
{
    const BoxBeyond beyond = BoxesInAndBeyondTheTopEdge();
    ASSERT_NE(beyond.box, nullptr);
    const double above = beyond.above;
    int16_t measured[2][2][3] = {};
    for (const bool early : {false, true}) {
        observer->SetOptions(kWalkOptions);
        EXPECT_EQ(DrawCounted(early).piecesOffView, early ? 1 : 0);
        // The same stamp: the lists are kept unless they must be made again, the leaving
        // out as the frame had it.
        gWalkSkipsPiecesOffView = early;
        observer->SetOptions(kWalkOptions | kOptMeasure);
        harness.Draw(*observer);
        std::copy(std::begin(observer->boundsMin), std::end(observer->boundsMin), measured[early ? 1 : 0][0]);
        std::copy(std::begin(observer->boundsMax), std::end(observer->boundsMax), measured[early ? 1 : 0][1]);
    }
    gWalkSkipsPiecesOffView = true;
    observer->SetOptions(kWalkOptions);
    EXPECT_GE(measured[1][1][2], static_cast<int16_t>(60 + above - 1)) << "the box above was not measured";
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(measured[0][0][a], measured[1][0][a]) << "least " << a;
        EXPECT_EQ(measured[0][1][a], measured[1][1][a]) << "most " << a;
    }
}

}  // namespace
