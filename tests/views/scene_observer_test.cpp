// The scene observer: the observer record both ways and against hostile bytes, recording
// and stepping through viewpoints, range copies, play and orbit.
#include "views/scene_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/v_stream.h"
#include "plat/keys.h"
#include "scene/scene_results.h"
#include "views/views_hooks.h"
#include "walk_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::F;
using walk_testing::g_beeps;
using walk_testing::g_notices;

// A recording keeps one viewpoint per frame of the movie, a tenth of a second when no
// document names a rate: each change recorded below comes a frame after the one before.
constexpr uint32_t kFrameMs = 100;
void NextFrame()
{
    plat::test::AdvanceClock(kFrameMs);
}

class SceneObserverTest : public walk_testing::WalkFixture {
protected:
    Bytes Write(V_SceneObserver* o)
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(o->Serialize(out), 0);
        return scene_test::Contents(out);
    }
    int32_t Read(V_SceneObserver* o, const Bytes& bytes)
    {
        scene_test::ReadStream in(bytes);
        return o->Serialize(in);
    }
    V_SceneObserver* Fresh()
    {
        auto* o = NewObject<V_SceneObserver>();
        EXPECT_EQ(o->Init(scene), 0);
        made.push_back(o);
        return o;
    }
    void TearDown() override
    {
        for (V_SceneObserver* o : made)
            o->Destroy();
        WalkFixture::TearDown();
    }
    // A record of three viewpoints, with the lens 35 / 36 and yaw 64.
    void Populate(V_SceneObserver* o)
    {
        o->SetLens(35, 36);
        o->SetRecordMode(1, 1);
        o->SetPose(F(10), F(-20), F(30), F(0), F(3), F(64));
        NextFrame();
        o->Move(40, 0, 0, 0, 7, 0);
        NextFrame();
        o->Move(0, 0, 5, 0, 0, 200);
        o->SetRecordMode(0, 0);
        ASSERT_EQ(o->ViewpointCount(), 3);
    }
    struct Snapshot {
        int16_t x, y, z, roll, pitch, yaw, focal, film;
        int32_t count;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    static Snapshot Snap(const V_SceneObserver* o)
    {
        return {o->x, o->y, o->z, o->roll, o->pitch, o->yaw, o->focalLength, o->filmWidth, o->ViewpointCount()};
    }

    std::vector<V_SceneObserver*> made;
};

TEST_F(SceneObserverTest, RecordWrittenReadAndWrittenAgainGivesTheSameBytes)
{
    Populate(observer);
    const Bytes first = Write(observer);
    ASSERT_EQ(first.size(), 32u + 3u * 24u);
    // Version 1, then the angles in radians: yaw 64 is pi / 2, 00 01 92 1F.
    EXPECT_EQ(first[0], 0x00);
    EXPECT_EQ(first[1], 0x01);
    EXPECT_EQ(Bytes(first.begin() + 22, first.begin() + 26), (Bytes{0x00, 0x01, 0x92, 0x1F}));
    // The first viewpoint is the SetPose: its yaw too.
    EXPECT_EQ(Bytes(first.begin() + 32 + 20, first.begin() + 32 + 24), (Bytes{0x00, 0x01, 0x92, 0x1F}));

    V_SceneObserver* copy = Fresh();
    ASSERT_EQ(Read(copy, first), 0);
    EXPECT_EQ(Snap(copy), Snap(observer));
    EXPECT_EQ(copy->yaw, 64);
    EXPECT_EQ(copy->k, 0);  // no view size yet; the lens is there
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copy->ViewpointAt(i)->position, observer->ViewpointAt(i)->position);
        // Whole units after the read, like the observer's own angles.
        EXPECT_EQ(copy->ViewpointAt(i)->angles, observer->ViewpointAt(i)->angles);
    }
    EXPECT_EQ(Write(copy), first);
    // And once more: nothing drifts from save to save.
    V_SceneObserver* again = Fresh();
    ASSERT_EQ(Read(again, Write(copy)), 0);
    EXPECT_EQ(Write(again), first);
}

TEST_F(SceneObserverTest, AnglesConvertThroughTheRecordsConstants)
{
    EXPECT_EQ(TurnToRadians(F(64)), 0x0001921F);
    EXPECT_EQ(RoundFixedHalfUp(RadiansToTurn(0x0001921F)), F(64));
    // Every whole angle survives the trip (the conversion alone reads a hair low).
    for (int32_t a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(RoundFixedHalfUp(RadiansToTurn(TurnToRadians(IntToFixed(a)))), IntToFixed(a));
    }
}

TEST_F(SceneObserverTest, ReadTakesTheExactPositionAsPreviousAndRoundsThePose)
{
    Bytes bytes = Write(observer);
    // x = 10.5, y = -3.25: rounded half up to 11 and -3; the exact read stays as previous.
    const uint8_t x[] = {0x00, 0x0A, 0x80, 0x00};
    const uint8_t y[] = {0xFF, 0xFC, 0xC0, 0x00};
    std::copy(std::begin(x), std::end(x), bytes.begin() + 2);
    std::copy(std::begin(y), std::end(y), bytes.begin() + 6);
    ASSERT_EQ(Read(observer, bytes), 0);
    EXPECT_EQ(observer->x, 11);
    EXPECT_EQ(observer->y, -3);
    EXPECT_EQ(observer->previousPosition.x, F(10.5));
    EXPECT_EQ(observer->previousPosition.y, F(-3.25));
    EXPECT_EQ(observer->position.x, F(11));
}

TEST_F(SceneObserverTest, LaterVersionsAreSkippedAndHostileRecordsChangeNothing)
{
    Populate(observer);
    observer->SetPose(F(1), F(2), F(3), 0, 0, 0);
    const Bytes good = Write(observer);

    V_SceneObserver* target = Fresh();
    target->SetLens(15, 36);
    target->SetPosition(7, 8, 9);
    target->SetAngles(1, 2, 3);
    target->SetRecordMode(1, 0);
    target->RecordViewpoint();
    target->SetRecordMode(0, 0);
    const Snapshot before = Snap(target);
    const Bytes beforeBytes = Write(target);

    Bytes later = good;
    later[1] = 2;
    EXPECT_EQ(Read(target, later), 0);
    EXPECT_EQ(Snap(target), before);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes negative = good;
    negative[30] = 0xFF;
    negative[31] = 0xFF;
    cases.push_back({"negative count", negative});
    Bytes beyond = good;
    beyond[31] = 4;  // three are there
    cases.push_back({"count beyond the data", beyond});
    Bytes huge = good;
    huge[30] = 0x7F;
    huge[31] = 0xFF;
    cases.push_back({"largest count", huge});
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(n))});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.bytes.size());
        const int32_t result = Read(target, c.bytes);
        EXPECT_LT(result, 0);
        EXPECT_EQ(Snap(target), before);
        EXPECT_EQ(Write(target), beforeBytes);
    }
    // A count that runs past its chunk, with bytes following the chunk, is refused too.
    V_Stream in(kStreamWriting);
    ASSERT_EQ(in.BeginChunk(FourCC("VPRF")), 0);
    ASSERT_EQ(in.ReadWrite(beyond.data(), static_cast<int32_t>(beyond.size())), 0);
    ASSERT_EQ(in.EndChunk(), 0);
    ASSERT_EQ(in.ReadWrite(beyond.data(), static_cast<int32_t>(beyond.size())), 0);
    (void)in.SetMode(kStreamReading);
    (void)in.SetPosition(0);
    ASSERT_EQ(in.ReadChunkHeader(), FourCC("VPRF"));
    EXPECT_EQ(target->Serialize(in), kSceneBadBody);
    EXPECT_EQ(in.EndChunk(), 0);
    EXPECT_EQ(Snap(target), before);
}

TEST_F(SceneObserverTest, ALensOfZeroOrLessKeepsTheLens)
{
    observer->SetViewHalfSize(200, 150);
    observer->SetLens(35, 36);
    const int16_t k = observer->k;
    const Bytes good = Write(observer);
    struct Case {
        uint8_t focal[2], film[2];
        int16_t focalAfter, filmAfter;
    } cases[] = {
        {{0, 0}, {0, 36}, 35, 36},
        {{0xFF, 0xF1}, {0, 36}, 35, 36},
        {{0, 135}, {0, 0}, 35, 36},
        {{0, 135}, {0, 36}, 135, 36},  // a usable lens is taken, and the tables follow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focalAfter);
        Bytes bytes = good;
        bytes[26] = c.focal[0];
        bytes[27] = c.focal[1];
        bytes[28] = c.film[0];
        bytes[29] = c.film[1];
        ASSERT_EQ(Read(observer, bytes), 0);
        EXPECT_EQ(observer->focalLength, c.focalAfter);
        EXPECT_EQ(observer->filmWidth, c.filmAfter);
    }
    EXPECT_EQ(observer->k, static_cast<int16_t>(135 * 200 * 2 / 36));
    EXPECT_NE(observer->k, k);
}

TEST_F(SceneObserverTest, GoToViewpointClampsAndBeeps)
{
    EXPECT_EQ(observer->GoToViewpoint(0), 1);  // empty list: the pose stays
    EXPECT_EQ(g_beeps, (std::vector<int32_t>{1}));
    EXPECT_EQ(observer->x, 0);
    observer->SetRecordMode(1, 1);
    for (int16_t i = 0; i < 3; ++i) {
        NextFrame();
        observer->SetPose(F(100 * (i + 1)), F(5), F(7), 0, 0, F(10 * i));
    }
    observer->SetRecordMode(0, 0);
    struct Case {
        int32_t n, answer, reached;
        size_t beeps;
    } cases[] = {{-1, 1, 0, 2}, {3, 1, 2, 3}, {1, 0, 1, 3}, {40000, 1, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(observer->GoToViewpoint(c.n), c.answer);
        EXPECT_EQ(observer->viewpointIndex, c.reached);
        EXPECT_EQ(observer->x, 100 * (c.reached + 1));
        EXPECT_EQ(observer->yaw, 10 * c.reached);
        EXPECT_EQ(g_beeps.size(), c.beeps);
    }
    EXPECT_EQ(observer->ViewpointCount(), 3);  // not recording: nothing appended
}

TEST_F(SceneObserverTest, WhatRecordsAndWhatDoesNot)
{
    observer->SetPosition(10, 10, 10);
    observer->SetRecordMode(1, 1);
    struct Step {
        const char* what;
        void (*run)(V_SceneObserver*);
        int32_t recorded;
    } steps[] = {
        {"Move", [](V_SceneObserver* o) { o->Move(10, 0, 0, 0, 0, 0); }, 1},
        {"Move with nothing to do", [](V_SceneObserver* o) { o->Move(0, 0, 0, 0, 0, 0); }, 1},
        {"MoveWithCollision", [](V_SceneObserver* o) { o->MoveWithCollision(0, 10, 0, 1, 0, 0); }, 1},
        {"SetPose", [](V_SceneObserver* o) { o->SetPose(F(1), F(2), F(3), 0, 0, 0); }, 1},
        {"SetPosition", [](V_SceneObserver* o) { o->SetPosition(5, 6, 7); }, 0},
        {"SetAngles", [](V_SceneObserver* o) { o->SetAngles(1, 2, 3); }, 0},
        {"Level", [](V_SceneObserver* o) { o->Level(); }, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        NextFrame();
        const int32_t before = observer->ViewpointCount();
        s.run(observer);
        EXPECT_EQ(observer->ViewpointCount(), before + s.recorded);
        if (s.recorded != 0) {
            const V_Viewpoint* v = observer->ViewpointAt(observer->ViewpointCount() - 1);
            EXPECT_EQ(v->position, (V_Vector3{IntToFixed(observer->x), IntToFixed(observer->y), IntToFixed(observer->z)}));
            EXPECT_EQ(v->angles.z, IntToFixed(observer->yaw));
        }
    }
    // Stopping keeps the list; starting with clear empties it.
    observer->SetRecordMode(0, 0);
    EXPECT_EQ(observer->ViewpointCount(), 4);
    observer->SetRecordMode(1, 1);
    EXPECT_EQ(observer->ViewpointCount(), 0);
}

// A walk drawn at 56 frames a second keeps one viewpoint per frame of the movie, so that
// play and the export, one viewpoint a frame at the movie's rate, last as long as the walk
// did; a pause keeps its length, held on the pose it stood in. Each viewpoint shows the
// last pose of its frame's time.
TEST_F(SceneObserverTest, RecordingKeepsOneViewpointPerMovieFrameByTheClock)
{
    struct Case {
        int32_t rate;  // the movie's frames a second; 0: none named (10)
        int32_t walked, paused;  // viewpoints of 10 s walked, of the 2 s paused after
    } const cases[] = {{0, 100, 20}, {10, 100, 20}, {25, 250, 50}, {4, 40, 8}};
    static int32_t rate = 0;
    int32_t (*const oldRate)(V_Controller*) = gPlayFrameRateHook;
    gPlayFrameRateHook = [](V_Controller*) { return rate; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        rate = c.rate;
        observer->SetPosition(0, 0, 60);
        observer->SetAngles(0, 0, 0);
        observer->SetRecordMode(1, 1);
        const uint32_t start = plat::GetTickCount();
        const auto at = [start](uint32_t ms) { plat::test::AdvanceClock(start + ms - plat::GetTickCount()); };
        // 560 steps forward of a unit over ten seconds.
        constexpr int32_t kSteps = 560;
        for (int32_t i = 0; i < kSteps; ++i) {
            at(static_cast<uint32_t>(i * 10000 / kSteps));
            observer->Move(1, 0, 0, 0, 0, 0);
        }
        ASSERT_EQ(observer->ViewpointCount(), c.walked);
        const int32_t frameMs = 1000 / (c.rate > 0 ? c.rate : 10);
        for (int32_t k = 0; k < c.walked; ++k) {
            // The steps made before the frame's time ran out.
            const int32_t steps = std::min(kSteps, ((k + 1) * frameMs * kSteps + 9999) / 10000);
            ASSERT_EQ(observer->ViewpointAt(k)->position.y, F(steps)) << k;
        }
        // Two seconds still, then a turn: the still frames hold the pose, the turn its own.
        at(12000);
        observer->Move(0, 0, 0, 5, 0, 0);
        ASSERT_EQ(observer->ViewpointCount(), c.walked + c.paused + 1);
        for (int32_t k = c.walked; k < c.walked + c.paused; ++k) {
            EXPECT_EQ(observer->ViewpointAt(k)->position.y, F(kSteps)) << k;
            EXPECT_EQ(observer->ViewpointAt(k)->angles.z, 0) << k;
        }
        EXPECT_EQ(observer->ViewpointAt(c.walked + c.paused)->angles.z, F(5));
        observer->SetRecordMode(0, 0);
        // Recording anew starts its clock at its first change.
        at(20000);
        observer->SetRecordMode(1, 1);
        at(25000);
        observer->Move(1, 0, 0, 0, 0, 0);
        EXPECT_EQ(observer->ViewpointCount(), 1);
        observer->SetRecordMode(0, 0);
    }
    gPlayFrameRateHook = oldRate;
}

// The record counts viewpoints in 16 bits: a list never grows past what it can count, so
// a long recording saves and opens again (a count past it would read as negative and the
// record as damaged). A pause that would pass it fills the list only up to it.
TEST_F(SceneObserverTest, AListHoldsNoMoreViewpointsThanTheRecordCounts)
{
    for (int32_t i = 0; i <= kMaxViewpoints; ++i)
        observer->RecordViewpoint();
    EXPECT_EQ(observer->ViewpointCount(), kMaxViewpoints);
    V_SceneObserver* copy = Fresh();
    ASSERT_EQ(Read(copy, Write(observer)), 0);
    EXPECT_EQ(copy->ViewpointCount(), kMaxViewpoints);

    observer->SetRecordMode(1, 1);
    observer->Move(1, 0, 0, 0, 0, 0);
    plat::test::AdvanceClock(4000 * 1000);  // over an hour still, at 10 frames a second
    observer->Move(1, 0, 0, 0, 0, 0);
    EXPECT_EQ(observer->ViewpointCount(), kMaxViewpoints);
    observer->SetRecordMode(0, 0);
}

TEST_F(SceneObserverTest, CopyViewpointRangeClampsAndRunsBackward)
{
    observer->SetRecordMode(1, 1);
    for (int32_t i = 0; i < 4; ++i) {
        NextFrame();
        observer->SetPose(F(i), 0, F(1), 0, 0, 0);
    }
    auto* list = NewObject<V_ViewpointList>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    struct Case {
        int32_t first, last;
        std::vector<int32_t> copied;
    } cases[] = {{5, 2, {3, 2}}, {-3, 1, {0, 1}}, {2, 2, {2}}, {1, -9, {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
        observer->CopyViewpointRange(*list, c.first, c.last);
        ASSERT_EQ(list->Count(), static_cast<int32_t>(c.copied.size()));
        for (size_t i = 0; i < c.copied.size(); ++i) {
            V_Viewpoint* v = list->Item(static_cast<int32_t>(i));
            EXPECT_NE(v, observer->ViewpointAt(c.copied[i]));  // a copy the target owns
            EXPECT_EQ(v->position.x, IntToFixed(c.copied[i]));
        }
        for (int32_t i = 0; i < list->Count(); ++i)
            list->Item(i)->Delete();
        ASSERT_EQ(list->SetCount(0), 0);
    }
    list->Destroy();
}

// A key stroke is queued once the observer has notified `g_stopAfter` times.
int32_t g_stopAfter = 0;
void StopAfter(int32_t count)
{
    if (count == g_stopAfter) {
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    }
}

TEST_F(SceneObserverTest, OrbitCirclesTheAxisUntilAKeyWaitsAndRecordsNothing)
{
    observer->SetPosition(0, -1000, 50);
    observer->SetAngles(7, 0, 254);
    observer->SetRecordMode(1, 1);
    std::vector<std::tuple<int16_t, int16_t, int16_t>> headings;
    g_stopAfter = 3;
    walk_testing::g_onNotice = StopAfter;
    observer->Orbit(5, 345);
    EXPECT_EQ(g_notices.size(), 3u);
    for (const auto& n : g_notices) {
        EXPECT_EQ(n.value, 5);
        EXPECT_EQ(n.code, 1015);
    }
    // 254 + 3, + 3, + 3 modulo 256, looking down at 245, the roll kept.
    EXPECT_EQ(observer->yaw, 7);
    EXPECT_EQ(observer->pitch, 245);
    EXPECT_EQ(observer->roll, 7);
    // At heading h the eye sits at angle h + 3/4 turn on the circle of radius 1000, up by
    // 1000 tan(2 pi - 245 turns).
    const double theta = 7 * 2 * M_PI / 256 + 1.5 * M_PI;
    EXPECT_EQ(observer->x, static_cast<int16_t>(1000 * std::cos(theta)));
    EXPECT_EQ(observer->y, static_cast<int16_t>(1000 * std::sin(theta)));
    EXPECT_EQ(observer->z, static_cast<int16_t>(1000 * std::tan(2 * M_PI - 245 * 2 * M_PI / 256)));
    EXPECT_EQ(observer->ViewpointCount(), 0);
    FlushInputEvents();

    // Far out, the height is held at 32767 as Move holds it.
    g_notices.clear();
    g_stopAfter = 1;
    observer->SetPosition(32000, 32000, 10);
    observer->Orbit(5, 300);
    EXPECT_EQ(observer->z, 32767);
    FlushInputEvents();
}

// Round a point off the origin: the eye keeps its horizontal distance from the point's
// vertical and rises to look down at the point itself.
TEST_F(SceneObserverTest, OrbitAboutAPointCirclesItsVertical)
{
    observer->SetPosition(300, -100, 50);
    observer->SetAngles(0, 0, 0);
    g_stopAfter = 2;
    walk_testing::g_onNotice = StopAfter;
    observer->OrbitAbout(300, 400, 40, 5, 345);
    EXPECT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(observer->yaw, 6);
    EXPECT_EQ(observer->pitch, 245);
    const double theta = 6 * 2 * M_PI / 256 + 1.5 * M_PI;
    EXPECT_EQ(observer->x, static_cast<int16_t>(300 + 500 * std::cos(theta)));
    EXPECT_EQ(observer->y, static_cast<int16_t>(400 + 500 * std::sin(theta)));
    EXPECT_EQ(observer->z, static_cast<int16_t>(40 + 500 * std::tan(2 * M_PI - 245 * 2 * M_PI / 256)));
    FlushInputEvents();
}

TEST_F(SceneObserverTest, PlayStepsThroughTheListAndStopsWhereTheKeyCame)
{
    observer->PlayViewpoints();  // an empty list plays nothing
    EXPECT_TRUE(g_notices.empty());
    observer->SetRecordMode(1, 1);
    for (int32_t i = 0; i < 3; ++i) {
        NextFrame();
        observer->SetPose(F(10 * i), 0, F(1), 0, 0, 0);
    }
    observer->SetRecordMode(0, 0);
    observer->viewpointIndex = 1;
    g_stopAfter = 4;  // 1, 2, then 0, 1
    walk_testing::g_onNotice = StopAfter;
    observer->PlayViewpoints();
    EXPECT_EQ(g_notices.size(), 4u);
    EXPECT_EQ(observer->viewpointIndex, 1);
    EXPECT_EQ(observer->x, 10);
    EXPECT_EQ(observer->ViewpointCount(), 3);
    FlushInputEvents();
}

// A click posted as the device delivers it: the release comes while the press is still
// queued. `g_clickAfter` notifications in, at `g_clickAt`; a key ends a loop that ran on
// far past it, so a click that is not seen fails the test instead of hanging it.
int32_t g_clickAfter = 0;
plat::Point g_clickAt{};
void ClickAfter(int32_t count)
{
    if (count == g_clickAfter) {
        plat::test::MouseDown(g_clickAt);
        plat::test::MouseUp(g_clickAt);
    } else if (count == g_clickAfter + 20) {
        ADD_FAILURE() << "the click did not stop the loop";
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    }
}

// The press and its release, still queued, in order, after the loop has stopped.
std::vector<uint32_t> TakeButtonMessages()
{
    std::vector<uint32_t> taken;
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, plat::WM_MOUSEFIRST, plat::WM_MOUSELAST, plat::PM_REMOVE))
        if (m.message == plat::WM_LBUTTONDOWN || m.message == plat::WM_LBUTTONDBLCLK || m.message == plat::WM_LBUTTONUP)
            taken.push_back(m.message);
    return taken;
}

TEST_F(SceneObserverTest, OrbitAndPlayStopAtAQueuedClickAndLeaveItQueued)
{
    MakeWalkWindow({0, 0, 400, 300});
    g_clickAt = At(pane, 200, 150);
    walk_testing::g_onNotice = ClickAfter;
    const std::vector<uint32_t> click{plat::WM_LBUTTONDOWN, plat::WM_LBUTTONUP};

    observer->SetPosition(0, -1000, 50);
    observer->SetAngles(0, 0, 0);
    g_clickAfter = 2;
    observer->Orbit(5, 345);
    EXPECT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(observer->yaw, 6);  // two steps of 3
    EXPECT_EQ(TakeButtonMessages(), click);

    // The list made without the clock moving, so that the next click comes within the
    // double-click time of the first.
    for (int32_t i = 0; i < 4; ++i) {
        observer->SetPose(F(10 * i), 0, F(1), 0, 0, 0);
        observer->RecordViewpoint();
    }
    observer->viewpointIndex = 2;
    g_notices.clear();
    g_clickAfter = 3;  // 2, 3, then 0
    observer->PlayViewpoints();
    EXPECT_EQ(g_notices.size(), 3u);
    EXPECT_EQ(observer->viewpointIndex, 0);
    EXPECT_EQ(observer->x, 0);
    // Within the double-click time of the first: its press is a double click.
    EXPECT_EQ(TakeButtonMessages(), (std::vector<uint32_t>{plat::WM_LBUTTONDBLCLK, plat::WM_LBUTTONUP}));

    // A press alone (the button still held) does not stop the play.
    plat::test::AdvanceClock(1000);
    g_notices.clear();
    walk_testing::g_onNotice = [](int32_t count) {
        if (count == 1)
            plat::test::MouseDown(g_clickAt);
        if (count == 5)
            plat::test::MouseUp(g_clickAt);
    };
    observer->viewpointIndex = 0;
    observer->PlayViewpoints();
    EXPECT_EQ(g_notices.size(), 5u);
    EXPECT_EQ(observer->viewpointIndex, 0);  // 0, 1, 2, 3, then 0 again
    EXPECT_EQ(TakeButtonMessages(), click);
}

}  // namespace
