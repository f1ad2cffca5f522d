// The walk's first frame of a world makes each drawn object's lists (view and screen
// vertices, every face's clipped index list) in one block of the object's: a drawn garden
// frees few blocks more than one never drawn, and an object taken out of the world and put
// back, as undoing and redoing a paste does, keeps its lists and goes cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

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

}  // namespace
