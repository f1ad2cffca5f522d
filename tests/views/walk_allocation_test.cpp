// A steady walk takes no memory: the observer keeps its working lists, the clip regions
// and the raster buffers from frame to frame, and the objects keep the render lists made
// the first time they came into view. Walked again, a path through the reference garden
// (textures and turning billboards on) allocates nothing, frame after frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/allocation_probe.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "views/walk_stats.h"

namespace {

using namespace walk_test;

// Two laps of the path, 1,000 frames in all; the second lap's frames are counted.
constexpr int32_t kLapFrames = 500;

class WalkAllocationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!allocation_probe::Available())
            GTEST_SKIP() << "allocations are counted through the sanitiser's hooks";
        // Few pixels: the frames are many, and what allocates is the traversal, not the
        // size of the spans.
        ASSERT_TRUE(harness.Start(96, 72, 32));
        ASSERT_TRUE(garden.Build());
        observer = harness.MakeObserver(garden.Scene(), kWalkOptions);
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override
    {
        if (observer != nullptr)
            observer->Destroy();
        garden.Destroy();
        harness.Stop();
    }

    void Pose(int32_t frame)
    {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(frame, kLapFrames);
        observer->SetPosition(p.x, p.y, p.z);
        observer->SetAngles(0, 0, p.yaw);
    }

    walk_harness::Harness harness;
    walk_harness::GardenWorld garden;
    V_Observer* observer = nullptr;
};

TEST_F(WalkAllocationTest, SecondLapOfTheGardenAllocatesNothing)
{
    for (int32_t i = 0; i < kLapFrames; ++i) {
        Pose(i);
        harness.Draw(*observer);
    }

    V_WalkFrameStats stats;
    gWalkFrameStats = &stats;
    std::vector<int32_t> framesThatAllocated;
    size_t total = 0;
    for (int32_t i = 0; i < kLapFrames; ++i) {
        Pose(i);
        const size_t made = allocation_probe::Allocations([&] { harness.Draw(*observer); });
        if (made != 0 && framesThatAllocated.size() < 10)
            framesThatAllocated.push_back(i);
        total += made;
    }
    gWalkFrameStats = nullptr;
    EXPECT_EQ(total, 0u) << "first frames that allocated: " << testing::PrintToString(framesThatAllocated);
    // The walk saw the garden, and billboards turned to the eye on the way.
    EXPECT_GT(stats.piecesShown, kLapFrames);
    EXPECT_GT(stats.turnNs, 0);
}

// The same pose drawn again after a change of options: the lists are kept, not remade.
TEST_F(WalkAllocationTest, RedrawingAfterOptionsChangeBackAllocatesNothing)
{
    Pose(kLapFrames / 3);
    harness.Draw(*observer);
    observer->SetOptions(kWalkOptions & ~kOptTextures);  // the billboards' plain stand-ins
    NextStamp(garden.Scene()->frameStamp);
    harness.Draw(*observer);
    observer->SetOptions(kWalkOptions);
    NextStamp(garden.Scene()->frameStamp);
    harness.Draw(*observer);
    const size_t made = allocation_probe::Allocations([&] {
        for (int32_t k = 0; k < 3; ++k) {
            observer->SetOptions(k % 2 == 0 ? kWalkOptions & ~kOptTextures : kWalkOptions);
            NextStamp(garden.Scene()->frameStamp);
            harness.Draw(*observer);
        }
    });
    EXPECT_EQ(made, 0u);
}

}  // namespace
