// A steady walk takes no memory: the first frame of a world sizes every list its objects,
// their faces and features and the observer's clipping will write, and finds the partners
// each billboard can meet as it turns, with room for their separating planes. A walk round
// the reference garden (textures and turning billboards on) then allocates nothing of its
// own after its first frame.
//
// The rasteriser's scratch (clip regions, depth slices, vertex rings) is kept from frame
// to frame too and is sized on the same first frame, so the walk allocates nothing at all
// after it: every block is counted, and each is reported by where it was made.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/allocation_probe.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "scene/object3d.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

namespace {

using namespace walk_test;

// One lap of the path in 1,000 frames.
constexpr int32_t kLapFrames = 1000;

// The blocks allocated while `listening` is set, kept in place: the hook may not allocate.
struct Made {
    bool listening = false;
    size_t count = 0;
    std::array<const volatile void*, 256> blocks{};
};
Made gMade;

#if defined(__SANITIZE_ADDRESS__)
void NoteBlock(const volatile void* block, size_t)
{
    if (!gMade.listening)
        return;
    if (gMade.count < gMade.blocks.size())
        gMade.blocks[gMade.count] = block;
    ++gMade.count;
}
void NoteFree(const volatile void*) {}

bool InstallBlockHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteBlock, NoteFree) != 0;
    return installed;
}
#else
// Without AddressSanitizer there are no hooks to listen through; the fixture skips first.
bool InstallBlockHooks()
{
    return false;
}
#endif

// The first source file of our own (with its line) on the block's allocation stack.
std::string MadeAt(const volatile void* block)
{
#if !defined(__SANITIZE_ADDRESS__)
    (void)block;
    return "?";
#else
    void* trace[64];
    int thread = 0;
    const size_t n = __asan_get_alloc_stack(const_cast<void*>(block), trace, 64, &thread);
    std::string where;
    for (size_t i = 0; i < n && where.empty(); ++i) {
        // One entry per function inlined at the address, each ended by a zero byte.
        char files[2048] = {};
        __sanitizer_symbolize_pc(trace[i], "%s:%l", files, sizeof files);
        for (const char* entry = files; *entry != 0 && entry < files + sizeof files; entry += std::strlen(entry) + 1) {
            const std::string f = entry;
            const bool ours = f.find("/raster/") != std::string::npos || f.find("/views/") != std::string::npos ||
                              f.find("/scene/") != std::string::npos;
            if (ours && where.empty())
                where = f.substr(f.rfind('/') + 1);
        }
    }
    return where.empty() ? "?" : where;
#endif
}

class WalkAllocationTest : public WalkGardenFixture {
protected:
    void SetUp() override
    {
        if (!allocation_probe::Available())
            GTEST_SKIP() << "allocations are counted through the sanitiser's hooks";
        // Few pixels: the frames are many, and what allocates is the traversal, not the
        // size of the spans.
        Open(96, 72);
    }

    void Pose(int32_t frame)
    {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(frame, kLapFrames);
        observer->SetPosition(p.x, p.y, p.z);
        observer->SetAngles(0, 0, p.yaw);
    }
};

TEST_F(WalkAllocationTest, AWalkRoundTheGardenAllocatesNothingAfterItsFirstFrame)
{
    ASSERT_TRUE(InstallBlockHooks());
    V_WalkFrameStats stats;
    gWalkFrameStats = &stats;
    Pose(0);
    harness.Draw(*observer);
    const int64_t searches = V_Object3D::TurnPartnerSearches();
    const int64_t preparations = WalkListPreparations();
    std::vector<std::string> made;
    size_t unseen = 0;
    for (int32_t i = 1; i < kLapFrames; ++i) {
        Pose(i);
        gMade.count = 0;
        gMade.listening = true;
        harness.Draw(*observer);
        gMade.listening = false;
        unseen += gMade.count > gMade.blocks.size() ? gMade.count - gMade.blocks.size() : 0;
        for (size_t k = 0; k < std::min(gMade.count, gMade.blocks.size()); ++k)
            made.push_back(made.size() < 10 ? "frame " + std::to_string(i) + " " + MadeAt(gMade.blocks[k]) : "...");
    }
    gWalkFrameStats = nullptr;
    EXPECT_EQ(unseen, 0u);
    EXPECT_TRUE(made.empty()) << made.size() << " allocations after the first frame, the first at "
                              << testing::PrintToString(std::vector<std::string>(
                                     made.begin(), made.begin() + std::min<size_t>(made.size(), 10)));
    // The billboards' partners were found on the first frame and kept for every turn after.
    EXPECT_EQ(V_Object3D::TurnPartnerSearches(), searches);
    // Nor were the lists sized again.
    EXPECT_EQ(WalkListPreparations(), preparations);
    // The walk saw the garden, and billboards turned to the eye on the way.
    EXPECT_GT(stats.piecesShown, kLapFrames);
    EXPECT_GT(stats.turnNs, 0);
}

// An object leaving the garden and coming back changes the world: the next frame sizes the
// lists once for it, and the frames after it leave them alone again.
TEST_F(WalkAllocationTest, TheListsAreSizedAgainOnlyAfterTheWorldChanged)
{
    Pose(0);
    harness.Draw(*observer);
    const int64_t first = WalkListPreparations();
    for (int32_t i = 1; i < 4; ++i) {
        Pose(i * 37);
        harness.Draw(*observer);
    }
    EXPECT_EQ(WalkListPreparations(), first);
    V_Object3D* root = garden.Scene()->root;
    ASSERT_GT(root->ChildCount(), 0);
    V_Object3D* moved = root->Child(root->ChildCount() - 1);
    root->RemoveChild(moved);
    root->AddChild(moved);
    for (int32_t i = 4; i < 8; ++i) {
        Pose(i * 37);
        harness.Draw(*observer);
    }
    EXPECT_EQ(WalkListPreparations(), first + 1);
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
