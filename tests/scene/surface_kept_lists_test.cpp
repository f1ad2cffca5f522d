// A face's first relation list, first overlap list and mapping points are kept in its
// surface's record (V_SurfaceKeptList): linking takes no block for them, a list dropped as
// its last relation goes is handed out again, a second list of a kind is one of its own,
// and a list grown past its room moves out and is freed with the surface.
#include <gtest/gtest.h>

#include <vector>

#include "framework/global_memory.h"
#include "scene/surface.h"
#include "shape_fixture.h"

namespace {

using scene_test::F;

constexpr int32_t kBottom = 5;

TEST(SurfaceKeptListTest, HandsItselfOutWhileFreeAndFreesOnlyWhatItGrewInto)
{
    V_SurfaceKeptList<V_SurfaceLink, 4> kept;
    V_TypedArray<V_SurfaceLink>* first = kept.TakeOrMake(4);
    ASSERT_EQ(first, &kept);
    EXPECT_TRUE(kept.BlockLent());
    EXPECT_EQ(kept.Capacity(), 4);
    // In use: the next list asked for is one of its own.
    V_TypedArray<V_SurfaceLink>* second = kept.TakeOrMake(4);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->BlockLent());
    second->Destroy();

    // Past its room the entries move to a block of their own, in order.
    std::vector<V_SurfaceLink> links;
    for (int i = 0; i < 6; ++i) {
        links.push_back(V_SurfaceLink{nullptr, reinterpret_cast<V_Surface*>(static_cast<uintptr_t>(64 * (i + 1)))});
        ASSERT_GE(first->AppendItem(links.back()), 0);
    }
    EXPECT_FALSE(kept.BlockLent());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first->Item(i), links[static_cast<size_t>(i)]);
    const int64_t freed = GlobalMemoryFreedBlocks();
    kept.Destroy();
    EXPECT_EQ(GlobalMemoryFreedBlocks() - freed, 1);
    // Dropped, it is handed out again, in its own room.
    EXPECT_EQ(kept.TakeOrMake(4), &kept);
    EXPECT_TRUE(kept.BlockLent());
    EXPECT_EQ(kept.Count(), 0);
    const int64_t again = GlobalMemoryFreedBlocks();
    kept.Destroy();
    EXPECT_EQ(GlobalMemoryFreedBlocks(), again);
}

class SurfaceKeptListsInAWorldTest : public scene_test::ShapeFixture {};

TEST_F(SurfaceKeptListsInAWorldTest, LinkedFacesKeepTheirListsInTheirRecordsAndGoCleanly)
{
    V_Object3D* floor = Box(0, 0, 0, 20, 20, 10);
    Adopt(root, floor);
    std::vector<V_Object3D*> boxes;
    for (int i = 0; i < 6; ++i) {
        boxes.push_back(Box(1 + 3 * i, 1, 0, 3 + 3 * i, 3, 2));
        Adopt(floor, boxes.back());
    }
    V_Object3D* first = boxes.front();
    first->LinkFaces(kBottom, floor, kBottom);
    V_Surface* c = first->FindSurface(kBottom);
    V_Surface* p = floor->FindSurface(kBottom);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(c->relations[kRelationParent], &c->keptRelations);
    EXPECT_EQ(c->overlaps[0], &c->keptOverlaps);
    EXPECT_EQ(p->relations[kRelationChildren], &p->keptRelations);
    EXPECT_EQ(p->overlaps[1], &p->keptOverlaps);

    // Unlinked, the lists are dropped; linked again, both faces take the kept ones again.
    first->UnlinkFaces(kBottom, floor, kBottom, -1);
    EXPECT_EQ(c->relations[kRelationParent], nullptr);
    EXPECT_EQ(c->overlaps[0], nullptr);
    EXPECT_EQ(c->keptRelations.Data(), nullptr);
    first->LinkFaces(kBottom, floor, kBottom);
    EXPECT_EQ(c->relations[kRelationParent], &c->keptRelations);
    EXPECT_EQ(c->overlaps[0], &c->keptOverlaps);
    EXPECT_EQ(p->relations[kRelationChildren], &p->keptRelations);
    EXPECT_EQ(p->overlaps[1], &p->keptOverlaps);

    // The floor's list of children grows past its room; all of it goes with the world
    // (LeakSanitizer finds a block left behind).
    for (V_Object3D* b : boxes)
        b->LinkFaces(kBottom, floor, kBottom);
    EXPECT_EQ(p->RelationCount(kRelationChildren), 6);
    EXPECT_FALSE(p->keptRelations.BlockLent());
    for (int32_t r = 0; r < 6; ++r)
        EXPECT_EQ(p->relations[kRelationChildren]->Item(r).object, boxes[static_cast<size_t>(r)]);
}

}  // namespace
