// The walk's first frame of a world makes each drawn object's lists (view and screen
// vertices, every face's clipped index list) in one block of the object's: a drawn garden
// frees few blocks more than one never drawn, and an object taken out of the world and put
// back, as undoing and redoing a paste does, keeps its lists and goes cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "framework/global_memory.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"

namespace {

using namespace walk_test;

class WalkRenderListsTest : public WalkGardenFixture {
protected:
    // Objects under `o` with pieces, and of those the ones whose lists lie in a block of
    // their own (every list lent from it).
    static void CountDrawn(const V_Object3D& o, int32_t& withPieces, int32_t& inOneBlock)
    {
        if (o.PieceCount() > 0) {
            ++withPieces;
            bool lent = o.renderLists != nullptr && o.faceCache != nullptr && o.faceCache->BlockLent() &&
                        o.screenCache != nullptr && o.screenCache->BlockLent();
            for (int32_t p = 0; p < o.PieceCount(); ++p)
                for (int32_t i = 0; i < o.PieceAt(p)->PolygonCount(); ++i) {
                    const V_Array* clip = o.PieceAt(p)->Polygon(i)->clipIndexes;
                    lent = lent && clip != nullptr && clip->BlockLent();
                }
            inOneBlock += lent ? 1 : 0;
        }
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            CountDrawn(*o.Child(i), withPieces, inOneBlock);
    }
    // The blocks closing the garden frees.
    int64_t FreedClosing()
    {
        observer->Destroy();
        observer = nullptr;
        const int64_t before = GlobalMemoryFreedBlocks();
        garden.Destroy();
        return GlobalMemoryFreedBlocks() - before;
    }
};

TEST_F(WalkRenderListsTest, ADrawnGardenHoldsTwoBlocksAnObjectMoreThanOneNeverDrawn)
{
    constexpr int32_t kPlants = 40;
    Open(160, 120, kPlants);
    const int64_t undrawn = FreedClosing();
    Reopen(160, 120, kPlants);
    harness.Draw(*observer);
    int32_t withPieces = 0, inOneBlock = 0;
    CountDrawn(*garden.Scene()->root, withPieces, inOneBlock);
    EXPECT_GT(withPieces, kPlants);
    EXPECT_EQ(inOneBlock, withPieces);
    const int64_t drawn = FreedClosing();
    // A render record and the lists' block an object (a box), where each list took two.
    EXPECT_LE(drawn - undrawn, 2 * withPieces + 8);
}

// Undoing a paste takes the pasted objects out of the world and keeps them; redoing puts
// them back. Drawn in between, they keep their lists; dropped from the undo, they go on
// their own.
TEST_F(WalkRenderListsTest, ObjectsTakenOutAndPutBackKeepTheirListsAndGoCleanly)
{
    Open(160, 120, 30);
    harness.Draw(*observer);
    V_Object3D* root = garden.Scene()->root;
    ASSERT_GT(root->ChildCount(), 2);
    V_Object3D* redone = root->Child(root->ChildCount() - 1);
    V_Object3D* dropped = root->Child(root->ChildCount() - 2);
    const V_Array* lists = redone->faceCache;
    ASSERT_NE(lists, nullptr);
    for (V_Object3D* o : {redone, dropped})
        root->RemoveChild(o);
    harness.Draw(*observer);
    dropped->Destroy();
    root->AddChild(redone);
    harness.Draw(*observer);
    EXPECT_EQ(redone->faceCache, lists);
    int32_t withPieces = 0, inOneBlock = 0;
    CountDrawn(*redone, withPieces, inOneBlock);
    EXPECT_EQ(inOneBlock, withPieces);
}

// The walk lays each view list's record just before its elements and asks for both at once
// where it expects them. A list that outgrew its room between frames lies elsewhere: the
// next frame writes and reads it there. Its old room, filled with other bytes, must not
// show, nor the points an earlier frame left in it.
TEST_F(WalkRenderListsTest, ViewListsMovedOutOfTheirBlockBetweenFramesAreReadWhereTheyMoved)
{
    constexpr int32_t kPathFrames = 48;
    Open(160, 120, 200);
    if (HasFatalFailure())
        return;
    const auto drawAt = [&](int32_t frame) {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(frame, kPathFrames);
        observer->SetPosition(p.x, p.y, p.z);
        observer->SetAngles(0, 0, p.yaw);
        harness.Draw(*observer);
        return harness.RawRows();
    };
    const std::vector<uint8_t> expected = drawAt(20);
    (void)drawAt(8);
    int32_t moved = 0;
    std::function<void(V_Object3D&)> moveOut = [&](V_Object3D& o) {
        for (V_Array* list : {o.faceCache, o.screenCache}) {
            if (o.renderLists == nullptr || list == nullptr || !list->BlockLent())
                continue;
            void* room = list->Data();
            const int32_t count = list->Count();
            const size_t bytes = static_cast<size_t>(list->Capacity()) * static_cast<size_t>(list->ElementSize());
            ASSERT_EQ(list->SetCount(list->Capacity() + 1), 0);
            ASSERT_EQ(list->SetCount(count), 0);
            ASSERT_FALSE(list->BlockLent());
            std::memset(room, 0xA5, bytes);
            ++moved;
        }
        for (int32_t i = 0; i < o.ChildCount(); ++i)
            moveOut(*o.Child(i));
    };
    moveOut(*garden.Scene()->root);
    EXPECT_GT(moved, 60);
    EXPECT_EQ(drawAt(20), expected);
}

}  // namespace
