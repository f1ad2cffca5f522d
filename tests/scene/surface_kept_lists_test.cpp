// A face's first relation list, first overlap list and mapping points are kept in its
// surface's record (V_SurfaceKeptList): linking takes no block for them, a list dropped as
// its last relation goes is handed out again, a second list of a kind is one of its own,
// and a list grown past its room moves out and is freed with the surface. The face frame
// lies in the surface's record too, and an object's list of surfaces holds its slots in
// its own block (MakeArrayWithRoom), so a related face costs one block and its object one.
#include <gtest/gtest.h>

#include <vector>

#include "framework/global_memory.h"
#include "scene/scene_arrays.h"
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

TEST(ListWithRoomTest, KeepsItsItemsInItsRecordUntilItOutgrowsItsRoom)
{
    struct Case {
        const char* name;
        int32_t count;    // made with this many zero items
        int32_t room;     // room in the list's block
        int32_t appends;  // then this many appended
        bool lent;        // the items still in the list's block
        int64_t blocks;   // blocks its Destroy frees
    };
    const Case cases[] = {
        {"empty, room for one", 0, 1, 0, true, 1},
        {"filled to its room", 2, 6, 4, true, 1},
        {"one past its room", 6, 6, 1, false, 2},
        {"far past its room", 1, 2, 40, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_TypedArray<uintptr_t>* list = MakeArrayWithRoom<uintptr_t>(c.count, c.room, 4);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), c.count);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(list->Item(i), 0u);
        for (int32_t i = 0; i < c.appends; ++i)
            ASSERT_GE(list->AppendItem(static_cast<uintptr_t>(1000 + i)), 0);
        // What moved out of the room moved whole and in order.
        for (int32_t i = 0; i < c.appends; ++i)
            EXPECT_EQ(list->Item(c.count + i), static_cast<uintptr_t>(1000 + i));
        EXPECT_EQ(list->BlockLent(), c.lent);
        const int64_t freed = GlobalMemoryFreedBlocks();
        list->Destroy();
        EXPECT_EQ(GlobalMemoryFreedBlocks() - freed, c.blocks);
    }
    // No room for the count asked: nothing is made.
    EXPECT_EQ(MakeArrayWithRoom<uintptr_t>(3, 2, 4), nullptr);
    EXPECT_EQ(MakeArrayWithRoom<uintptr_t>(-1, 2, 4), nullptr);
    EXPECT_EQ(MakeArrayWithRoom<uintptr_t>(0, 0, 4), nullptr);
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

// Freed alone (relations taken out of the floor's lists as ever), a box whose bottom
// stands on the floor frees two blocks more than one standing free: the face's surface,
// its lists and frame in its record, and the box's list of surfaces with its slots.
TEST_F(SurfaceKeptListsInAWorldTest, ARelatedFaceCostsItsSurfaceAndItsObjectOneListOfSurfaces)
{
    V_Object3D* floor = Box(0, 0, 0, 20, 20, 10);
    Adopt(root, floor);
    V_Object3D* apart = Box(1, 1, 0, 3, 3, 2);
    V_Object3D* standing = Box(5, 1, 0, 7, 3, 2);
    Adopt(floor, apart);
    Adopt(floor, standing);
    standing->LinkFaces(kBottom, floor, kBottom);
    ASSERT_NE(standing->FindSurface(kBottom), nullptr);
    ASSERT_EQ(apart->surfaces, nullptr);

    int64_t freed = GlobalMemoryFreedBlocks();
    apart->Destroy();
    const int64_t alone = GlobalMemoryFreedBlocks() - freed;
    freed = GlobalMemoryFreedBlocks();
    standing->Destroy();
    EXPECT_EQ(GlobalMemoryFreedBlocks() - freed, alone + 2);
    // The floor lost its relation with the box and keeps its face.
    V_Surface* p = floor->FindSurface(kBottom);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->RelationCount(kRelationChildren), 0);
}

}  // namespace
