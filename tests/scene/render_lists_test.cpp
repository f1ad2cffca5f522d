// The walk view's per-object lists made together in one block (MakeRenderListsTogether):
// each list has the room asked for, none overlaps another or another's record, a vertex
// list's record shares a line with its first elements, the block goes with the object
// after its pieces (their polygons' clipped lists lie in it), a list that outgrows its room
// moves to a block of its own that is freed too, and an object that holds any of the lists
// already is left as it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/global_memory.h"
#include "framework/v_array.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene_arrays.h"
#include "shape_fixture.h"

namespace {

using scene_test::F;

class RenderListsTest : public scene_test::ShapeFixture {
protected:
    // A box (6 faces) or a twelve-sided prism (14 faces), loose.
    V_Object3D* Make(int sides)
    {
        return sides == 4 ? Box(0, 0, 0, 4, 3, 2) : Shape(kShapePrism, 1, scene_test::RegularOutline(sides, 3), 2, 0);
    }
    static std::vector<V_Array*> ClipLists(const V_Object3D& o)
    {
        std::vector<V_Array*> lists;
        for (int32_t p = 0; p < o.PieceCount(); ++p)
            for (int32_t i = 0; i < o.PieceAt(p)->PolygonCount(); ++i)
                lists.push_back(o.PieceAt(p)->Polygon(i)->clipIndexes);
        return lists;
    }
    static int32_t Polygons(const V_Object3D& o) { return static_cast<int32_t>(ClipLists(o).size()); }
    // The blocks freed by destroying a loose object.
    int64_t FreedDestroying(V_Object3D* o)
    {
        std::erase(loose, o);
        const int64_t before = GlobalMemoryFreedBlocks();
        o->Destroy();
        return GlobalMemoryFreedBlocks() - before;
    }
};

TEST_F(RenderListsTest, ListsMadeTogetherHaveTheirRoomApartAndGoAsOneBlock)
{
    constexpr int32_t kClipExtra = 4;
    struct Restore {
        bool packs = V_Object3D::packsRenderLists;
        ~Restore() { V_Object3D::packsRenderLists = packs; }
    } restore;
    const std::pair<bool, int> cases[] = {{true, 4}, {true, 12}, {false, 4}, {false, 12}};
    for (const auto& [packed, sides] : cases) {
        SCOPED_TRACE(testing::Message() << "sides " << sides << (packed ? ", packed" : ", records first"));
        V_Object3D::packsRenderLists = packed;
        V_Object3D* together = Make(sides);
        V_Object3D* apart = Make(sides);
        const int32_t polygons = Polygons(*together);
        const int32_t vertices = together->worldVertices->Count() + 8 * polygons;
        ASSERT_TRUE(together->MakeRenderListsTogether(vertices, kClipExtra));
        ASSERT_NE(together->faceCache, nullptr);
        ASSERT_NE(together->screenCache, nullptr);
        if (packed) {
            // A vertex list's record and its first elements share a cache line: the set-up
            // of a piece reads both.
            for (const V_Array* list : {together->faceCache, together->screenCache}) {
                const auto record = reinterpret_cast<uintptr_t>(list);
                EXPECT_EQ(record / 64, reinterpret_cast<uintptr_t>(list->Data()) / 64);
                EXPECT_EQ(record % 64, 0u);
            }
        }
        EXPECT_EQ(together->faceCache->ElementSize(), 16);
        EXPECT_EQ(together->screenCache->ElementSize(), 14);
        std::vector<V_Array*> lists{together->faceCache, together->screenCache};
        EXPECT_GE(together->faceCache->Capacity(), vertices);
        EXPECT_GE(together->screenCache->Capacity(), vertices);
        for (int32_t p = 0; p < together->PieceCount(); ++p) {
            for (int32_t i = 0; i < together->PieceAt(p)->PolygonCount(); ++i) {
                const V_PiecePolygon* g = together->PieceAt(p)->Polygon(i);
                ASSERT_NE(g->clipIndexes, nullptr);
                EXPECT_EQ(g->clipIndexes->ElementSize(), 2);
                EXPECT_GE(g->clipIndexes->Capacity(), g->IndexCount() + kClipExtra);
                lists.push_back(g->clipIndexes);
            }
        }
        // Every list filled to its room with a byte of its own keeps it: none overlaps another.
        for (size_t k = 0; k < lists.size(); ++k) {
            EXPECT_TRUE(lists[k]->BlockLent());
            ASSERT_EQ(lists[k]->SetCount(lists[k]->Capacity()), 0);
            std::memset(lists[k]->Data(), static_cast<int>(k + 1), static_cast<size_t>(lists[k]->Capacity()) *
                                                                       static_cast<size_t>(lists[k]->ElementSize()));
        }
        for (size_t k = 0; k < lists.size(); ++k) {
            // Every list's record, wherever it lies among the elements, survives the others'
            // filling.
            EXPECT_EQ(lists[k]->Count(), lists[k]->Capacity()) << "list " << k;
            EXPECT_EQ(lists[k]->ElementSize(), k == 0 ? 16 : k == 1 ? 14 : 2) << "list " << k;
            EXPECT_TRUE(lists[k]->BlockLent()) << "list " << k;
            EXPECT_EQ(lists[k]->LockCount(), 0) << "list " << k;
            const auto* bytes = static_cast<const uint8_t*>(lists[k]->Data());
            const size_t n = static_cast<size_t>(lists[k]->Capacity()) * static_cast<size_t>(lists[k]->ElementSize());
            for (size_t b = 0; b < n; ++b)
                ASSERT_EQ(bytes[b], static_cast<uint8_t>(k + 1)) << "list " << k << " byte " << b;
        }

        // The same lists made one by one, as before, hold a record and an element block each.
        apart->MakeRenderCaches();
        for (int32_t p = 0; p < apart->PieceCount(); ++p)
            for (int32_t i = 0; i < apart->PieceAt(p)->PolygonCount(); ++i)
                apart->PieceAt(p)->Polygon(i)->clipIndexes = NewEmptyList<V_TypedArray<uint16_t>>();
        const int64_t separately = FreedDestroying(apart);
        const int64_t inOne = FreedDestroying(together);
        EXPECT_EQ(separately - inOne, 2 * (2 + polygons) - 1);
    }
}

TEST_F(RenderListsTest, AListThatOutgrowsItsRoomMovesOutAndIsFreedWithTheObject)
{
    V_Object3D* grown = Make(4);
    V_Object3D* kept = Make(4);
    for (V_Object3D* o : {grown, kept})
        ASSERT_TRUE(o->MakeRenderListsTogether(40, 4));
    V_Array* clip = ClipLists(*grown).front();
    ASSERT_EQ(grown->faceCache->SetCount(grown->faceCache->Capacity() + 1), 0);
    ASSERT_EQ(clip->SetCount(clip->Capacity() + 1), 0);
    EXPECT_FALSE(grown->faceCache->BlockLent());
    EXPECT_FALSE(clip->BlockLent());
    // The moved lists keep what they held.
    EXPECT_EQ(grown->faceCache->Count(), kept->faceCache->Capacity() + 1);
    // Their own blocks go too (LeakSanitizer finds any left), and the lent room with the object.
    EXPECT_EQ(FreedDestroying(grown) - FreedDestroying(kept), 2);
}

// Geometry made again drops the polygons, whose clipped lists lay in the block: the block
// stays until the object goes, and the new polygons' lists are made one by one.
TEST_F(RenderListsTest, TheBlockOutlivesPolygonsMadeAgain)
{
    V_Object3D* o = Make(4);
    ASSERT_TRUE(o->MakeRenderListsTogether(40, 4));
    V_Array* face = o->faceCache;
    o->MakeShape(3, kShapePrism, scene_test::RegularOutline(6, 2).data(), 6, F(3), F(0));
    ASSERT_EQ(Polygons(*o), 8);
    for (V_Array* clip : ClipLists(*o))
        EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(o->faceCache, face);
    EXPECT_FALSE(o->MakeRenderListsTogether(40, 4));
    // Written after the rebuild, the kept lists are still the block's (AddressSanitizer
    // finds a write to a block freed early).
    ASSERT_EQ(o->faceCache->SetCount(o->faceCache->Capacity()), 0);
    std::memset(o->faceCache->Data(), 7, static_cast<size_t>(o->faceCache->Capacity()) * 16);
}

// Any of the lists made already: nothing changes, and the walk's sizing grows them as ever.
TEST_F(RenderListsTest, AnObjectHoldingAnyOfTheListsIsLeftAsItIs)
{
    enum class Held { Caches, OneClipList, ListsTogether };
    for (const Held held : {Held::Caches, Held::OneClipList, Held::ListsTogether}) {
        SCOPED_TRACE(static_cast<int>(held));
        V_Object3D* o = Make(4);
        V_PiecePolygon* first = o->PieceAt(0)->Polygon(0);
        switch (held) {
        case Held::Caches:
            o->MakeRenderCaches();
            break;
        case Held::OneClipList:
            first->clipIndexes = NewEmptyList<V_TypedArray<uint16_t>>();
            break;
        case Held::ListsTogether:
            ASSERT_TRUE(o->MakeRenderListsTogether(40, 4));
            break;
        }
        const V_Array* face = o->faceCache;
        const std::vector<V_Array*> clips = ClipLists(*o);
        const int64_t made = GlobalMemoryAllocCount();
        EXPECT_FALSE(o->MakeRenderListsTogether(40, 4));
        EXPECT_EQ(GlobalMemoryAllocCount(), made);
        EXPECT_EQ(o->faceCache, face);
        EXPECT_EQ(ClipLists(*o), clips);
    }
}

}  // namespace
