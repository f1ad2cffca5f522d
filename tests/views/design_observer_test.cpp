// The observer's glyph in plan views: hit test and snap, turning and moving with the
// recorded viewpoints, the direction line by view, and the inverting drawing.
#include "views/design_observer.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/scene/scene_test_support.h"

using scene_test::F;

namespace {

// Moves and lines go into one list in call order, so a connected stroke of n segments leaves n + 1
// points: its start and then the end of each segment.
class RecordingPen final : public PlanPen {
public:
    void MoveTo(int32_t x, int32_t y) override { points.push_back({x, y}); }
    void LineTo(int32_t x, int32_t y) override { points.push_back({x, y}); }
    std::vector<PlanPoint> points;
};

constexpr int32_t kSize = 100;

// The fixture holds one observer at world (10, 20, 5), a plan view that puts it at window (50,
// 50), and a target that stays open for drawing for the whole test.
class DesignObserverTest : public offscreen_test::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        InstallPlantListServices(V_PlantListServices{});
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        observer = NewObject<V_DesignObserver>();
        ASSERT_EQ(observer->Init(scene), 0);
        observer->SetPose(F(10), F(20), F(5), 0, 0, 0);
        view = NewObject<V_PlanView>();
        view->Init();
        view->SetViewKind(kViewTop);
        // Scale 1, origin (-40, -70): world (x, y) is window (x + 40, 70 - y); (10, 20) is (50, 50).
        view->SetFrame(PlanRect{0, 0, kSize, kSize}, PlanRect{-40, 70, 60, -30}, -40, -70, gFixedOne, 32);
        target = NewObject<V_Offscreen>();
        ASSERT_EQ(target->Create(plat::Rect{0, 0, kSize, kSize}, 32, nullptr), 0);
        // The second pattern is the first shifted by one pixel, so the two images differ: at (0,
        // 0) image 0 is black and image 1 is white.
        for (int i = 0; i < 2; ++i) {
            glyphs.images[i] = NewObject<V_Offscreen>();
            ASSERT_EQ(glyphs.images[i]->Create(plat::Rect{0, 0, 16, 16}, 32, nullptr), 0);
            offscreen_test::Paint(*glyphs.images[i], 16, 16, [i](int32_t x, int32_t y) {
                return ((x + y + i) % 3) == 0 ? offscreen_test::Exact(0, 0, 0) : offscreen_test::Exact(255, 255, 255);
            });
        }
        // A picture to draw over.
        offscreen_test::Paint(*target, kSize, kSize, [](int32_t x, int32_t y) {
            // Neighbouring pixels differ in red or green, so a mark taken away at the wrong place
            // would show. The largest value is 99 * 2 = 198, which still fits a byte.
            return offscreen_test::Exact(static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 2), 90);
        });
        // Drawing begun here is ended only in TearDown.
        ASSERT_GE(target->BeginDraw(), 0);
        (void)target->SetRasterTarget();
        target->ReleaseRasterTarget();
    }
    void TearDown() override
    {
        // Drawing ends before the target is disposed of, and the observer goes before the scene it
        // was initialised with.
        target->EndDraw();
        target->Dispose();
        for (V_Offscreen* image : glyphs.images)
            image->Dispose();
        view->Delete();
        observer->Destroy();
        scene->Destroy();
        ScreenTest::TearDown();
    }
    std::vector<RGB48> Pixels()
    {
        std::vector<RGB48> out;
        target->Lock();
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                out.push_back(target->GetPixel(x, y));
        target->Unlock();
        return out;
    }
    // Where a drawing without images changed the picture, besides the observer's place.
    std::vector<PlanPoint> LineEnds(const std::vector<RGB48>& before)
    {
        const std::vector<RGB48> after = Pixels();
        std::vector<PlanPoint> changed;
        // Pixels lists the picture row by row, so the index gives the place back: entry 3950 is x
        // = 50, y = 39.
        for (int32_t i = 0; i < kSize * kSize; ++i)
            if (!(after[static_cast<size_t>(i)] == before[static_cast<size_t>(i)]))
                changed.push_back({i % kSize, i / kSize});
        return changed;
    }

    V_Scene* scene = nullptr;
    V_DesignObserver* observer = nullptr;
    V_PlanView* view = nullptr;
    V_Offscreen* target = nullptr;
    V_ObserverGlyphs glyphs;
};

TEST_F(DesignObserverTest, HitTestWithinEightPixels)
{
    struct Case {
        PlanPoint at;
        int32_t hit;
    };
    // The reach is eight pixels inclusive on each axis separately: (58, 58) hits although it is
    // about 11 pixels away in a straight line, while nine pixels on one axis is a miss.
    const Case cases[] = {{{50, 50}, 1}, {{58, 58}, 1}, {{42, 42}, 1}, {{59, 50}, 0}, {{50, 41}, 0}, {{58, 59}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        PlanPoint p = c.at;
        EXPECT_EQ(observer->HitTest(p, *view), c.hit);
        // A hit moves the caller's point onto the observer's own pixel; a miss must leave it as it
        // was.
        const PlanPoint expected = c.hit != 0 ? PlanPoint{50, 50} : c.at;
        EXPECT_EQ(p, expected);
    }
}

TEST_F(DesignObserverTest, TurningAndMovingWhileRecording)
{
    observer->SetRecordMode(1, 1);
    // Counted after recording is switched on, so that only what the turn and the moves add is
    // compared.
    const int32_t before = observer->ViewpointCount();
    observer->TurnTo(0, 0, F(3.14159265 / 2));
    // TurnTo takes 16.16 radians and yaw is held in 256ths of a turn, so a quarter turn is 64.
    // GetAngles converts back to radians, hence the tolerance below.
    EXPECT_EQ(observer->yaw, 64);
    EXPECT_EQ(observer->ViewpointCount(), before) << "turning records nothing";
    V_Vector3 radians;
    observer->GetAngles(radians);
    EXPECT_NEAR(radians.z / 65536.0, 3.14159265 / 2, 0.001);
    observer->MoveBy(F(3), F(-4), F(1));
    EXPECT_EQ(observer->ViewpointCount(), before + 1);
    EXPECT_EQ(observer->position, (V_Vector3{F(13), F(16), F(6)}));
    // The recorded move also leaves the yaw set by the turn in previousAngles, here as a 16.16
    // number.
    EXPECT_EQ(observer->previousAngles.z, F(64));
    observer->SetRecordMode(0, 0);
    observer->MoveBy(F(1), 0, 0);
    EXPECT_EQ(observer->ViewpointCount(), before + 1);
}

TEST_F(DesignObserverTest, MarkersUseTheCallersPen)
{
    RecordingPen octagon;
    observer->DrawMarker(*view, 20, 30, kObserverMarkerOctagon, octagon);
    // Eight corners and the return to the first one. The size is asserted because the checks below
    // index into the list.
    ASSERT_EQ(octagon.points.size(), 9u);
    EXPECT_EQ(octagon.points.front(), (PlanPoint{18, 23}));
    EXPECT_EQ(octagon.points[2], (PlanPoint{28, 28}));
    EXPECT_EQ(octagon.points.back(), octagon.points.front());
    RecordingPen line;
    observer->DrawMarker(*view, 20, 30, kObserverMarkerLine, line);
    // The line marker starts at the observer's own window place and ends at the point passed in.
    EXPECT_EQ(line.points, (std::vector<PlanPoint>{{50, 50}, {20, 30}}));
    RecordingPen none;
    // A marker kind that is neither of the two above draws nothing.
    observer->DrawMarker(*view, 20, 30, 12, none);
    EXPECT_TRUE(none.points.empty());
}

TEST_F(DesignObserverTest, DirectionLineFollowsTheViewsAngle)
{
    struct Case {
        int16_t kind;
        int32_t roll, pitch, yaw;
        PlanPoint end;  // the line's far end, window pixels
    };
    // Each view takes its direction from one angle: yaw from the top, roll from the front, pitch
    // from the right. The line is 11 pixels long and window y grows downwards, so up from (50, 50)
    // ends at (50, 39).
    const Case cases[] = {
        {kViewTop, 0, 0, 0, {50, 39}},      // yaw 0 looks along +y: up the screen
        {kViewTop, 0, 0, 64, {39, 50}},     // a quarter turn towards -x
        {kViewTop, 64, 64, 0, {50, 39}},    // roll and pitch do not turn it
        {kViewFront, 0, 0, 0, {50, 39}},
        {kViewFront, 64, 0, 0, {61, 50}},
        {kViewFront, 0, 64, 64, {50, 39}},
        {kViewRight, 0, 64, 0, {50, 39}},
        {kViewRight, 0, 0, 0, {61, 50}},
    };
    const V_ObserverGlyphs noImages;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " angles " << c.roll << " " << c.pitch << " " << c.yaw);
        // The kind is set before mapping, because the world point behind view point (10, 20)
        // depends on it.
        view->SetViewKind(c.kind);
        // The observer at window (50, 50) in every view.
        const V_Vector3 at = view->MapPoint(kMapViewToWorld, V_Vector3{F(10), F(20), 0});
        observer->SetPose(at.x, at.y, at.z, F(c.roll), F(c.pitch), F(c.yaw));
        const std::vector<RGB48> before = Pixels();
        observer->Draw(*view, noImages);
        const std::vector<PlanPoint> changed = LineEnds(before);
        ASSERT_FALSE(changed.empty());
        // The far end may be one pixel off on either axis, which leaves room for rounding of the
        // direction.
        bool found = false;
        for (const PlanPoint& p : changed)
            found = found || (std::abs(p.x - c.end.x) <= 1 && std::abs(p.y - c.end.y) <= 1);
        EXPECT_TRUE(found);
        // Nothing may change beyond the line's 11 pixels and one of tolerance. This also catches a
        // line that runs on past its end or a second one pointing elsewhere.
        for (const PlanPoint& p : changed)
            EXPECT_LE(std::abs(p.x - 50) + std::abs(p.y - 50), 12) << p.x << "," << p.y;
        // The drawing inverts, so a second pass takes the mark away, and the next case starts from
        // the unmarked picture.
        observer->Draw(*view, noImages);
        EXPECT_EQ(Pixels(), before);
    }
}

TEST_F(DesignObserverTest, GlyphDrawnTwiceRestoresThePicture)
{
    const std::vector<RGB48> before = Pixels();
    observer->Draw(*view, glyphs);
    const std::vector<RGB48> shown = Pixels();
    // Without this check a Draw that did nothing would pass the comparison with the starting
    // picture.
    EXPECT_NE(shown, before);
    observer->Draw(*view, glyphs);
    EXPECT_EQ(Pixels(), before);
    // Moving: the previous mark goes and the new one shows.
    observer->Draw(*view, glyphs);
    observer->MoveBy(F(20), 0, 0);
    // The mark at window x = 50 is inverted a second time and vanishes, and a new one appears at x
    // = 70. The last Draw removes that one, so the picture matches only if both places were
    // inverted an even number of times.
    observer->DrawWithPrevious(*view, glyphs);
    observer->Draw(*view, glyphs);
    EXPECT_EQ(Pixels(), before);
}

}  // namespace
