// Settling garden objects: containment classification, finding and moving into the
// container, regrouping, face contact and the face links kept across edits.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/partner_index.h"
#include "scene/surface.h"
#include "tests/scene/garden_fixture.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;

namespace {

class SettleTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        InitPolygonPipeline();
    }
    void TearDown() override
    {
        ExitPolygonPipeline();
        GardenFixture::TearDown();
    }
    // The face whose world normal points most along (x, y, z).
    static int32_t FaceFacing(const V_Object3D* o, int x, int y, int z)
    {
        int32_t best = -1, bestDot = -1000000;
        for (int32_t f = 0; f < o->FaceCount(); ++f) {
            const V_PiecePolygon* p = o->GetPiecePolygon(f);
            if (p == nullptr)
                continue;
            const int32_t dot = p->worldNormal.x * x + p->worldNormal.y * y + p->worldNormal.z * z;
            if (dot > bestDot) {
                bestDot = dot;
                best = f;
            }
        }
        return best;
    }
    V_GardenObject* EmptyGroup(const char* name)
    {
        V_GardenObject* group = NewGardenObject();
        group->Init(scene);
        group->MakeGroup();
        group->SetName(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::string(name).size()));
        root->AddChild(group);
        return group;
    }
};

TEST_F(SettleTest, ClassifyObjectTable)
{
    V_GardenObject* big = Box("big", 0, 0, 20, 40, 40, 40);        // -20..20, -20..20, 0..40
    V_GardenObject* small = Box("small", 5, 5, 15, 10, 10, 10);    // inside big
    V_GardenObject* straddle = Box("straddle", 20, 0, 20, 10, 10, 10);
    V_GardenObject* twin = Box("twin", 0, 0, 20, 40, 40, 40);      // every vertex on big's faces
    V_GardenObject* beside = Box("beside", 30, 0, 20, 20, 40, 40);  // touches big's face x = 20
    V_GardenObject* flat = Box("flat", 0, 0, 20, 40, 40, 0);
    V_GardenObject* inner = Box("inner", 100, 100, 10, 4, 4, 4);
    V_GardenObject* group = Group("group", {inner});
    V_GardenObject* empty = EmptyGroup("empty");
    V_GardenObject* apart = Box("apart", 300, 300, 10, 4, 4, 4);
    struct Case {
        const char* what;
        V_GardenObject* container;
        V_GardenObject* candidate;
        int32_t expected;
    };
    const Case cases[] = {
        {"an object and itself", big, big, kContainApart},
        {"a box inside a box", big, small, kContainInside},
        {"a box across a face", big, straddle, kContainOverlap},
        {"vertices all on faces count as inside", big, twin, kContainInside},
        {"boxes touching along a face", big, beside, kContainApart},
        {"a flat shape contains nothing", flat, small, kContainApart},
        {"the root contains anything", root, small, kContainInside},
        {"nothing contains the root", big, root, kContainApart},
        {"a group and its own child", group, inner, kContainApart},
        {"a group as candidate, its child inside", big, group, kContainApart},
        {"an empty group as container", empty, small, kContainApart},
        {"an empty group as candidate", big, empty, kContainApart},
        {"the root and an empty group", root, empty, kContainApart},
        {"boxes far apart", big, apart, kContainApart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.container->ClassifyObject(*c.candidate), c.expected);
    }
    // A group holding the big box contains what the box contains.
    V_GardenObject* holder = Group("holder", {big});
    EXPECT_EQ(holder->ClassifyObject(*small), kContainInside);
    // Touching boxes are apart on that axis for the box comparison, overlapping on the other.
    EXPECT_EQ(big->CompareBoundsOnAxis(*beside, 1), kContainApart);
    EXPECT_EQ(big->CompareBoundsOnAxis(*beside, 2), kContainInside);
}

TEST_F(SettleTest, BoundingSpheres)
{
    V_GardenObject* a = Box("a", 0, 0, 10, 20, 20, 20);
    V_GardenObject* nearX = Box("nearX", 25, 0, 10, 20, 20, 20);   // boxes apart on x only
    V_GardenObject* corner = Box("corner", 25, 25, 35, 20, 20, 20); // apart on all three axes
    V_GardenObject* farX = Box("farX", 60, 0, 10, 20, 20, 20);
    EXPECT_EQ(a->BoundingSpheresIntersect(*nearX), 1);
    EXPECT_EQ(a->BoundingSpheresIntersect(*corner), 0);
    EXPECT_EQ(a->BoundingSpheresIntersect(*farX), 0);
}

TEST_F(SettleTest, FindContainerFollowsLawnAndBed)
{
    V_GardenObject* lawn = Box("lawn", 0, 0, 20, 200, 200, 40);
    V_GardenObject* bed = Box("bed", 40, 40, 15, 60, 60, 30);
    EXPECT_EQ(bed->FindContainer(), lawn);
    bed->UpdateContainer();
    ASSERT_EQ(bed->parent, lawn);
    V_GardenObject* stone = Box("stone", 40, 40, 10, 10, 10, 10);
    ASSERT_EQ(stone->parent, root);
    EXPECT_EQ(stone->FindContainer(), bed);
    stone->MoveBy(V_Vector3{F(-80), 0, 0});
    EXPECT_EQ(stone->FindContainer(), lawn);
    stone->UpdateContainer();
    EXPECT_EQ(stone->parent, lawn);
    // Outside everything the climb ends at the root.
    stone->MoveBy(V_Vector3{F(500), 0, 0});
    EXPECT_EQ(stone->FindContainer(), root);
    stone->UpdateContainer();
    EXPECT_EQ(stone->parent, root);
}

TEST_F(SettleTest, UpdateContainerOfContainedShapeOnlyRegroups)
{
    V_GardenObject* lawn = Box("lawn", 0, 0, 20, 200, 200, 40);
    V_GardenObject* bed = Box("bed", 40, 40, 15, 60, 60, 30);
    bed->MoveToGroup(lawn);
    V_GardenObject* stone = Box("stone", 40, 40, 10, 10, 10, 10);
    stone->MoveToGroup(lawn);
    // The bed stays under the lawn and adopts the stone that lies inside it.
    bed->UpdateContainer();
    EXPECT_EQ(bed->parent, lawn);
    EXPECT_EQ(stone->parent, bed);
}

// A garden pasted onto itself again and again: each paste lays one more copy of every
// object on the same spot and settles them in turn, and each copy of a bed nests in the
// copy before. Among the objects, a triangular and a rectangular prism share one box (only
// their shapes tell them apart), with a stone inside the rectangle but not the triangle,
// and a group of two boxes lies in the bed. Settled with the answers of alike objects
// shared, every object ends under the same parent as when each object is asked; and the
// last copy costs no more vertex tests than the third, where asking each copy makes the
// cost grow with the stack.
TEST_F(SettleTest, CopiesStackedOnOneSpotSettleAsWhenEachIsAsked)
{
    constexpr int32_t kCopies = 16;
    const std::vector<V_Point2> rectangle = {{0, 0}, {0, F(12)}, {F(20), F(12)}, {F(20), 0}};
    const std::vector<V_Point2> triangle = {{0, 0}, {0, F(12)}, {F(20), 0}};
    std::vector<V_Object3D*> made;
    const auto name = [](const std::string& what, int32_t copy) { return what + std::to_string(copy); };
    const auto prism = [&](const std::string& what, const std::vector<V_Point2>& outline, int32_t x) {
        V_GardenObject* o = NewGardenObject();
        o->Init(scene);
        o->MakeShape(3, kShapePrism, outline.data(), static_cast<int32_t>(outline.size()), F(30), F(0));
        o->SetName(reinterpret_cast<const uint8_t*>(what.data()), static_cast<int32_t>(what.size()));
        o->SetPosition(F(x), F(0), F(40));
        root->AddChild(o);
        return o;
    };
    const auto settleCopy = [&](int32_t copy, int32_t x) {
        const int64_t before = V_GardenObject::ContainmentTests();
        std::vector<V_GardenObject*> copyOf = {
            Box(name("bed", copy).c_str(), x, 0, 15, 60, 60, 30),
            prism(name("triangle", copy), triangle, x + 100),
            prism(name("rectangle", copy), rectangle, x + 100),
        };
        V_GardenObject* a = Box(name("a", copy).c_str(), x - 10, 0, 10, 6, 6, 6);
        V_GardenObject* b = Box(name("b", copy).c_str(), x + 10, 0, 10, 6, 6, 6);
        copyOf.push_back(Group(name("group", copy).c_str(), {a, b}));
        // Near the rectangle's corner that the triangle cuts off.
        const V_Box16& box = copyOf[2]->worldBox;
        copyOf.push_back(Box(name("stone", copy).c_str(), box.max[0] - 3, box.max[1] - 3, (box.min[2] + box.max[2]) / 2,
                             2, 2, 2));
        for (V_GardenObject* o : copyOf) {
            made.push_back(o);
            o->UpdateContainer();
        }
        made.push_back(a);
        made.push_back(b);
        return V_GardenObject::ContainmentTests() - before;
    };
    const auto tree = [&](size_t from, size_t to) {
        std::string text;
        for (size_t i = from; i < to; ++i) {
            text += Name(made[i]) + "<" + (made[i]->parent == root ? std::string("root") : Name(made[i]->parent)) + " ";
        }
        return text;
    };
    std::string trees[2];
    int64_t third[2] = {};
    int64_t last[2] = {};
    for (const bool share : {false, true}) {
        V_GardenObject::shareContainmentAnswers = share;
        const size_t from = made.size();
        const int32_t x = share ? 1000 : 0;
        for (int32_t copy = 0; copy < kCopies; ++copy) {
            const int64_t tests = settleCopy(copy, x);
            if (copy == 2)
                third[share] = tests;
            last[share] = tests;
        }
        trees[share] = tree(from, made.size());
        if (!share) {
            // The fixture shows what it is meant to: shapes alike in box only, answering apart.
            const auto* stone = made[from + 4];
            V_Object3D* rectangle = made[from + 2];
            V_Object3D* triangle = made[from + 1];
            EXPECT_EQ(static_cast<V_GardenObject*>(rectangle)->ClassifyObject(*stone), kContainInside);
            EXPECT_NE(static_cast<V_GardenObject*>(triangle)->ClassifyObject(*stone), kContainInside);
            EXPECT_EQ(rectangle->worldBox, triangle->worldBox);
        }
    }
    V_GardenObject::shareContainmentAnswers = true;
    EXPECT_EQ(trees[1], trees[0]);
    EXPECT_NE(trees[0].find("bed1<bed0"), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("bed15<bed14"), std::string::npos) << trees[0];
    EXPECT_GT(last[0], third[0] * 3) << "asked one by one, the cost grows with the stack";
    EXPECT_LE(last[1], third[1]) << "the last copy against the third, answers shared";
}

// Settling one object asks about the objects near it several times over: where it lies,
// then what it (or each member of a group) may hold. Here it is a stone, or a group of two,
// in the notch of an L-shaped bed pasted many times onto one spot, so that every question
// about each copy takes a vertex test (the boxes meet) and answers apart. A copy found alike
// to one asked stands in for it for the rest of the settle: each copy is compared once in
// all, and the answers are those of asking each copy. A stack of 150 copies notes more than
// the settle's table first has room for.
TEST_F(SettleTest, EachCopyNearbyIsComparedOnceWhileAnObjectSettles)
{
    const std::vector<V_Point2> ell = {{0, 0}, {0, F(20)}, {F(10), F(20)}, {F(10), F(10)}, {F(20), F(10)}, {F(20), 0}};
    struct Case {
        const char* what;
        int32_t stones;
        int32_t copies;
    };
    const Case cases[] = {{"a stone", 1, 12}, {"a group of two stones", 2, 12}, {"a stone by 150 copies", 1, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t kCopies = c.copies;
        const int32_t x = c.stones * 1000 + (c.copies > 12 ? 5000 : 0);
        std::vector<V_GardenObject*> beds;
        for (int32_t copy = 0; copy < kCopies; ++copy) {
            V_GardenObject* bed = NewGardenObject();
            bed->Init(scene);
            bed->MakeShape(3, kShapePrism, ell.data(), static_cast<int32_t>(ell.size()), F(30), F(0));
            bed->SetPosition(F(x), F(0), F(40));
            root->AddChild(bed);
            beds.push_back(bed);
        }
        const V_Box16& box = beds[0]->worldBox;
        const int32_t z = (box.min[2] + box.max[2]) / 2;
        std::vector<V_GardenObject*> stones;
        for (int32_t i = 0; i < c.stones; ++i)
            stones.push_back(Box("stone", box.max[0] - 3 - 3 * i, box.max[1] - 3, z, 2, 2, 2));
        V_GardenObject* settling = c.stones == 1 ? stones[0] : Group("stones", {stones[0], stones[1]});
        // The fixture shows what it is meant to: the stone lies in each bed's box, not in it.
        ASSERT_EQ(beds[0]->ClassifyObject(*stones[0]), kContainApart);
        const int64_t tests = V_GardenObject::ContainmentTests();
        const int64_t comparisons = V_GardenObject::ShapeComparisons();
        settling->UpdateContainer();
        EXPECT_EQ(settling->parent, root);
        for (V_GardenObject* bed : beds)
            EXPECT_EQ(bed->ChildCount(), 0);
        EXPECT_LE(V_GardenObject::ShapeComparisons() - comparisons, kCopies) << "each copy compared at most once";
        EXPECT_GT(V_GardenObject::ContainmentTests() - tests, 0) << "the copies are asked about";
    }
}

TEST_F(SettleTest, RegroupOnEnlargingAndShrinking)
{
    V_GardenObject* bed = Box("bed", 0, 0, 15, 20, 20, 30);
    V_GardenObject* a = Box("a", 25, 0, 5, 6, 6, 6);
    V_GardenObject* b = Box("b", -25, 0, 5, 6, 6, 6);
    V_GardenObject* far = Box("far", 200, 0, 5, 6, 6, 6);
    // Its outline's x edges (handles 1 and 3) pushed out by 20 (a scale would carry the
    // children along once adopted).
    ASSERT_EQ(bed->GetOutlineStyle(), kOutlineFree);
    bed->DragHandle(V_Vector3{F(20), 0, 0}, 1);
    bed->DragHandle(V_Vector3{F(-20), 0, 0}, 3);
    bed->RegroupContents();
    EXPECT_EQ(a->parent, bed);
    EXPECT_EQ(b->parent, bed);
    EXPECT_EQ(far->parent, root);
    EXPECT_EQ(root->children->FindItem(a), kArrayNotFound);
    EXPECT_EQ(root->children->FindItem(b), kArrayNotFound);
    // Shrunk back, the bed hands both up to its parent.
    bed->DragHandle(V_Vector3{F(-20), 0, 0}, 1);
    bed->DragHandle(V_Vector3{F(20), 0, 0}, 3);
    bed->RegroupContents();
    EXPECT_EQ(a->parent, root);
    EXPECT_EQ(b->parent, root);
    EXPECT_EQ(bed->ChildCount(), 0);
}

TEST_F(SettleTest, FacesTouchTable)
{
    V_GardenObject* slab = Box("slab", 0, 0, 5, 100, 100, 10);        // z 0..10
    V_GardenObject* stacked = Box("stacked", 10, 10, 15, 20, 20, 10);  // z 10..20, on the slab
    V_GardenObject* beside = Box("beside", 100, 0, 5, 100, 100, 10);   // the slab's neighbour
    V_GardenObject* wall2 = Box("wall2", -20, -20, 22, 10, 10, 20);   // bottom 2.0 above the slab
    V_GardenObject* wall25 = Box("wall25", 20, -20, 23, 10, 10, 21);  // bottom 2.5 above it
    V_GardenObject* lawn = Box("lawn", 0, 300, 20, 100, 100, 40);
    V_GardenObject* bed = Box("bed", 0, 300, 10, 40, 40, 20);          // bottoms flush
    bed->MoveToGroup(lawn);
    struct Case {
        const char* what;
        V_GardenObject* a;
        int32_t faceA;
        V_GardenObject* b;
        int32_t faceB;
        int32_t expected;
    };
    const Case cases[] = {
        {"face to face", stacked, FaceFacing(stacked, 0, 0, -1), slab, FaceFacing(slab, 0, 0, 1), 1},
        {"face to face, the other way", slab, FaceFacing(slab, 0, 0, 1), stacked, FaceFacing(stacked, 0, 0, -1), 1},
        {"facing the same way as siblings", stacked, FaceFacing(stacked, 0, 0, 1), slab, FaceFacing(slab, 0, 0, 1), 0},
        {"side faces touching", slab, FaceFacing(slab, 1, 0, 0), beside, FaceFacing(beside, -1, 0, 0), 1},
        {"tops of slabs side by side", slab, FaceFacing(slab, 0, 0, 1), beside, FaceFacing(beside, 0, 0, 1), 0},
        {"plane distance 2.0", wall2, FaceFacing(wall2, 0, 0, -1), slab, FaceFacing(slab, 0, 0, 1), 1},
        {"plane distance 2.5", wall25, FaceFacing(wall25, 0, 0, -1), slab, FaceFacing(slab, 0, 0, 1), 0},
        {"child flush with its parent", bed, FaceFacing(bed, 0, 0, -1), lawn, FaceFacing(lawn, 0, 0, -1), 1},
        {"child against the parent's opposite face", bed, FaceFacing(bed, 0, 0, -1), lawn, FaceFacing(lawn, 0, 0, 1),
         0},
        {"a face that does not exist", slab, 99, stacked, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a->FacesTouch(*c.b, c.faceB, c.faceA), c.expected);
    }
}

TEST_F(SettleTest, LinksMadeRecheckedAndRestored)
{
    V_GardenObject* slab = Box("slab", 0, 0, 5, 100, 100, 10);
    V_GardenObject* stacked = Box("stacked", 10, 10, 15, 20, 20, 10);
    const int32_t bottom = FaceFacing(stacked, 0, 0, -1);
    const int32_t top = FaceFacing(slab, 0, 0, 1);
    stacked->LinkTouchingFaces();
    ASSERT_TRUE(stacked->HasFaceRelations(slab, kRelationSiblings));
    V_Surface* mine = stacked->FindSurface(bottom);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->HasRelation(slab, slab->FindSurface(top), kRelationSiblings));
    // Only the touching pair is linked.
    EXPECT_EQ(mine->RelationCount(kRelationSiblings), 1);
    for (int32_t f = 0; f < stacked->FaceCount(); ++f) {
        if (f != bottom && stacked->FindSurface(f) != nullptr) {
            EXPECT_EQ(stacked->FindSurface(f)->RelationCount(kRelationSiblings), 0) << "face " << f;
        }
    }

    // The links collected and restored after they were dropped.
    V_FaceLinkSet saved;
    ASSERT_EQ(saved.Make(), 0);
    EXPECT_EQ(stacked->CollectFaceLinks(saved), 0);
    ASSERT_EQ(saved.lists[kRelationSiblings]->Count(), 1);
    const V_FaceLinkRecord record = saved.lists[kRelationSiblings]->Item(0);
    EXPECT_EQ(record.other, slab);
    EXPECT_EQ(record.otherFace, top);
    EXPECT_EQ(record.ownFace, bottom);
    stacked->UnlinkFaces(-1, nullptr, -1, -1);
    EXPECT_FALSE(stacked->HasFaceRelations(slab, -1));
    EXPECT_EQ(stacked->RestoreFaceLinks(saved), 0);
    EXPECT_TRUE(stacked->HasFaceRelations(slab, kRelationSiblings));
    saved.Release();

    // A recheck keeps a link that still holds and drops one that no longer does.
    stacked->RecheckFaceLinks();
    EXPECT_TRUE(stacked->HasFaceRelations(slab, kRelationSiblings));
    stacked->MoveBy(V_Vector3{0, 0, F(30)});
    stacked->RecheckFaceLinks();
    EXPECT_FALSE(stacked->HasFaceRelations(slab, -1));
    EXPECT_FALSE(slab->HasFaceRelations(stacked, -1));
}

// Linking a slab's faces meets a stack of copies lying alike on it (a garden pasted onto
// itself): a copy lying exactly as one tested before takes the pairs that one gave, its
// faces untested. The links must be those of testing every copy, in the same order, with
// copies that only look alike among them: one taken in as the slab's child (parent and
// child touch flush, not face to face), one lifted clear of the slab by 3, one taller; and
// the pairs tested must not grow with the stack.
TEST_F(SettleTest, CopiesLyingAlikeLinkWhatTestingEachLinks)
{
    struct Linked {
        std::vector<std::tuple<int32_t, V_Object3D*, int32_t, int32_t>> links;  // kind, other, face, own face
        int64_t tests = 0;
    };
    const auto link = [](V_GardenObject* slab, bool share) {
        slab->UnlinkFaces(-1, nullptr, -1, -1);
        V_GardenObject::shareTouchAnswers = share;
        const int64_t before = V_GardenObject::FaceTouchTests();
        slab->LinkTouchingFaces();
        V_GardenObject::shareTouchAnswers = true;
        Linked out;
        out.tests = V_GardenObject::FaceTouchTests() - before;
        V_FaceLinkSet set;
        EXPECT_EQ(set.Make(), 0);
        EXPECT_EQ(slab->CollectFaceLinks(set), 0);
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t i = 0; i < set.lists[kind]->Count(); ++i) {
                const V_FaceLinkRecord r = set.lists[kind]->Item(i);
                out.links.emplace_back(kind, r.other, r.otherFace, r.ownFace);
            }
        set.Release();
        return out;
    };
    std::vector<int64_t> sharedTests;
    for (const int32_t copies : {4, 16}) {
        SCOPED_TRACE(copies);
        const int32_t x = copies * 1000;
        V_GardenObject* slab = Box("slab", x, 0, 5, 100, 100, 10);  // z 0..10
        std::vector<V_GardenObject*> stack;
        for (int32_t i = 0; i < copies; ++i)
            stack.push_back(Box("copy", x + 10, 10, 15, 20, 20, 10));  // z 10..20, on the slab
        V_GardenObject* child = Box("copy", x + 10, 10, 15, 20, 20, 10);
        child->MoveToGroup(slab);
        ASSERT_EQ(child->parent, slab);
        ASSERT_TRUE(SameVertices(child->worldVertices, stack[0]->worldVertices));
        ASSERT_EQ(child->GetPiecePolygon(0)->worldNormal, stack[0]->GetPiecePolygon(0)->worldNormal);
        V_GardenObject* lifted = Box("copy", x + 10, 10, 18, 20, 20, 10);  // z 13..23
        V_GardenObject* taller = Box("copy", x + 10, 10, 20, 20, 20, 20);  // z 10..30
        stack.push_back(Box("copy", x + 10, 10, 15, 20, 20, 10));

        const Linked tested = link(slab, false);
        const Linked shared = link(slab, true);
        EXPECT_EQ(shared.links, tested.links);
        EXPECT_LT(shared.tests, tested.tests);
        sharedTests.push_back(shared.tests);
        // The fixture shows what it is meant to: every copy on the slab is linked, the
        // child, the lifted one and the taller one as what they are.
        for (V_GardenObject* copy : stack)
            EXPECT_TRUE(slab->HasFaceRelations(copy, kRelationSiblings));
        EXPECT_FALSE(slab->HasFaceRelations(child, kRelationSiblings));
        EXPECT_FALSE(slab->HasFaceRelations(lifted, -1));
        EXPECT_TRUE(slab->HasFaceRelations(taller, kRelationSiblings));
    }
    EXPECT_EQ(sharedTests[0], sharedTests[1]) << "pairs tested grow with the stack";
}

TEST_F(SettleTest, RecheckGivesTheKindThatFitsAfterRegrouping)
{
    V_GardenObject* lawn = Box("lawn", 0, 0, 20, 200, 200, 40);
    V_GardenObject* bed = Box("bed", 0, 0, 10, 40, 40, 20);
    bed->MoveToGroup(lawn);
    bed->LinkTouchingFaces();
    EXPECT_TRUE(bed->HasFaceRelations(lawn, kRelationParent));
    V_FaceLinkSet none;
    EXPECT_EQ(root->CollectFaceLinks(none), -1);
}

// What an edit leaves that could depend on when separating planes were made: the bytes
// written, every face's relation and overlap lists, each piece's twin lead and plane
// partners, all in order.
struct EditedGarden {
    Bytes bytes;
    std::vector<std::string> faces;   // per object and face: relations, then overlaps
    std::vector<std::string> pieces;  // per object and piece: twin lead, plane partners
};

EditedGarden Snapshot(V_DesignWorldFactory* scene)
{
    std::vector<V_Object3D*> order;
    std::vector<V_Object3D*> stack{scene->root};
    while (!stack.empty()) {
        V_Object3D* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        for (int32_t i = o->ChildCount() - 1; i >= 0; --i)
            stack.push_back(o->Child(i));
    }
    std::map<const V_Object3D*, size_t> ids;
    std::map<const V_Piece*, std::string> pieceIds;
    for (V_Object3D* o : order) {
        ids[o] = ids.size();
        for (int32_t k = 0; k < o->PieceCount(); ++k)
            pieceIds[o->PieceAt(k)] = std::to_string(ids[o]) + "." + std::to_string(k);
    }
    const auto link = [&](const V_SurfaceLink& l) {
        const auto at = ids.find(l.object);
        const int32_t face = l.object != nullptr && l.object->surfaces != nullptr ? l.object->surfaces->FindItem(l.surface) : -2;
        return (at != ids.end() ? std::to_string(at->second) : "?") + ":" + std::to_string(face) + " ";
    };
    EditedGarden out;
    out.bytes = WriteModelBytes(scene);
    for (V_Object3D* o : order) {
        const std::string name = std::to_string(ids[o]) + " (" + Name(o) + ")";
        for (int32_t f = 0; o->surfaces != nullptr && f < o->surfaces->Count(); ++f) {
            const V_Surface* s = o->surfaces->Item(f);
            if (s == nullptr)
                continue;
            std::string text = name + " face " + std::to_string(f) + ":";
            for (const auto* list : {s->relations[0], s->relations[1], s->relations[2], s->overlaps[0], s->overlaps[1]}) {
                text += " [";
                for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
                    text += link(list->Item(i));
                text += "]";
            }
            out.faces.push_back(text);
        }
        for (int32_t k = 0; k < o->PieceCount(); ++k) {
            const V_Piece* p = o->PieceAt(k);
            std::vector<std::string> partners;
            for (int32_t i = 0; i < p->SeparatingPlaneCount(); ++i)
                partners.push_back(pieceIds[p->separatingPlanes->Item(i).other]);
            std::string text = name + " piece " + std::to_string(k) + " twin of " +
                               (p->twinLead != nullptr ? pieceIds[p->twinLead] : "none") + ", planes with";
            for (const std::string& partner : partners)
                text += " " + partner;
            out.pieces.push_back(text);
        }
    }
    return out;
}

// Pastes onto a garden, each settled and linked as an edit settles what it added
// (UpdateContainer, RecheckFaceLinks, LinkTouchingFaces, object by object, once the whole
// paste has joined the root), with the pastes under one plane batch or none. Linking
// touching faces meets the pieces its planes name, and planes wait for the batch's close:
// the garden must be the same either way. Cases: copies pasted onto one spot of a slab
// beside a wall, and a tower of blocks each pasted onto the last, slabs spread in a row
// each touching the last, boxes pasted into a bed on a lawn (settled into it, touching
// each other and the bed's floor), and the spread row among more objects than a garden
// is walked for, through an edit's partner index.
TEST_F(SettleTest, PastesUnderAPlaneBatchLinkTheFacesPastesWithoutOneLink)
{
    struct Placed {
        const char* name;
        int32_t x, y, z, w, d, h;
    };
    struct Case {
        const char* what;
        std::vector<Placed> garden;
        std::vector<std::vector<Placed>> pastes;
        int32_t posts;  // far-off posts on the root, enough for an edit's index
    };
    std::vector<Case> cases;
    {
        Case stacked{"stacked", {{"slab", 0, 0, 5, 100, 100, 10}, {"wall", 60, 0, 25, 20, 100, 50}}, {}, 0};
        for (int32_t i = 0; i < 4; ++i)
            stacked.pastes.push_back({{"tile", 0, 0, 15, 40, 40, 10},
                                      {"block", -30, 0, 15 + 10 * i, 20, 20, 10},
                                      {"post", 45, 0, 15, 10, 10, 10}});
        cases.push_back(stacked);
    }
    {
        Case spread{"spread", {{"ground", 0, 0, -5, 2000, 200, 10}}, {}, 0};
        for (int32_t i = 0; i < 4; ++i)
            spread.pastes.push_back({{"slab", 100 * i, 0, 5, 100, 100, 10}, {"box", 100 * i, 0, 15, 20, 20, 10}});
        cases.push_back(spread);
        spread.what = "spread among many, through the index";
        spread.posts = 80;
        cases.push_back(spread);
    }
    {
        Case bed{"nested in a bed", {{"lawn", 0, 0, 20, 400, 400, 40}, {"bed", 0, 0, 10, 200, 200, 20}}, {}, 0};
        for (int32_t i = 0; i < 3; ++i)
            bed.pastes.push_back({{"stone", -40 + 30 * i, 0, 5, 30, 30, 10}, {"stone", -40 + 30 * i, 40, 5, 30, 30, 10}});
        cases.push_back(bed);
    }
    const auto build = [this](const Case& c, bool batched) {
        V_DesignWorldFactory* world = NewDesignScene();
        const V_BoxRecord record{world->root, nullptr, world, AsLayer(FakeLayers()[0].get())};
        for (int32_t i = 0; i < c.posts; ++i)
            (void)NamedBox(record, "far post", -5000 + 40 * (i % 20), 3000 + 40 * (i / 20), 5, 10, 10, 10);
        std::vector<V_GardenObject*> first;
        for (const Placed& p : c.garden)
            first.push_back(NamedBox(record, p.name, p.x, p.y, p.z, p.w, p.d, p.h));
        for (V_GardenObject* o : first) {
            o->UpdateContainer();
            o->LinkTouchingFaces();
        }
        {
            std::optional<V_PlaneBatch> batch;
            if (batched)
                batch.emplace(world->root);
            for (const std::vector<Placed>& paste : c.pastes) {
                const V_PartnerIndex index(V_PartnerIndex::Use::Edits);
                std::vector<V_GardenObject*> added;
                for (const Placed& p : paste)
                    added.push_back(NamedBox(record, p.name, p.x, p.y, p.z, p.w, p.d, p.h));
                for (V_GardenObject* o : added) {
                    o->UpdateContainer();
                    o->RecheckFaceLinks();
                    o->LinkTouchingFaces();
                }
            }
        }
        EditedGarden out = Snapshot(world);
        world->Destroy();
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditedGarden one = build(c, false);
        const EditedGarden batched = build(c, true);
        EXPECT_EQ(batched.faces, one.faces);
        EXPECT_EQ(batched.pieces, one.pieces);
        EXPECT_TRUE(batched.bytes == one.bytes);
        // The fixture shows what it is meant to: pasted objects linked to faces beside
        // them and below them.
        size_t linked = 0;
        for (const std::string& face : one.faces)
            linked += face.find("[] [] [] [] []") == std::string::npos ? 1 : 0;
        EXPECT_GT(linked, c.pastes.size() * 2);
    }
}

}  // namespace
