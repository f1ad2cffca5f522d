// Face links: relation kinds and overlap lists of parent, child and sibling faces, the
// bookkeeping under random links and unlinks, the 'CONN' entries, the uncovered test
// against a brute-force pixel set, and the coverage of features on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "framework/plane_geometry.h"
#include "framework/progress.h"
#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/read_depth.h"
#include "scene/surface.h"
#include "shape_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

// Face numbers of the fixture's boxes: 0 the top (+z), 1 to 4 the sides, 5 the bottom.
constexpr int32_t kTop = 0;
constexpr int32_t kBottom = 5;

class RelationsTest : public scene_test::ShapeFixture {
protected:
    void TearDown() override
    {
        V_Surface::roughBoundsShareRectangles = true;
        scene_test::ShapeFixture::TearDown();
    }

    static void ExpectEmpty(const V_Surface* s)
    {
        for (const auto* list : s->relations)
            EXPECT_EQ(list, nullptr);
        for (const auto* list : s->overlaps)
            EXPECT_EQ(list, nullptr);
        for (int16_t count : s->contentCounts)
            EXPECT_EQ(count, 0);
        EXPECT_EQ(s->uncovered[0], 1);
        EXPECT_EQ(s->uncovered[1], 1);
        EXPECT_EQ(s->overlapSplit, 0);
    }

    // Both ends hold every relation, each under the kind it has from its side, and each
    // related face stands in the overlap list with the block it carried right before it.
    static void ExpectConsistent(const V_Surface* s)
    {
        for (int32_t kind = 0; kind < 3; ++kind) {
            for (int32_t r = 0; r < s->RelationCount(kind); ++r) {
                const V_SurfaceLink e = s->relations[kind]->Item(r);
                EXPECT_EQ(s->RelationKind(e.object), kind);
                EXPECT_TRUE(e.surface->HasRelation(s->owner, const_cast<V_Surface*>(s), -1));
                const int32_t k = kind == kRelationChildren ? 1 : 0;
                const int32_t j = kind == kRelationParent ? 0 : 1;
                const int32_t at = s->overlaps[k] != nullptr ? s->overlaps[k]->FindItem(e) : -1;
                ASSERT_GE(at, 0) << "a related face lies on this one";
                const int32_t carried = e.surface->OverlapCount(j);
                ASSERT_GE(at, carried);
                for (int32_t m = 0; m < carried; ++m)
                    EXPECT_EQ(s->OverlapAt(k, at - carried + m), e.surface->OverlapAt(j, m));
            }
        }
        EXPECT_LE(s->overlapSplit, s->OverlapCount(0));
        // The counts, summed afresh: every face in list k shows its side σ on side σ when
        // it holds this face in its other list, on side 2 - σ otherwise.
        int expected[6] = {0, 0, 0, 0, 0, 0};
        const V_SurfaceLink self{s->owner, const_cast<V_Surface*>(s)};
        for (int32_t k = 0; k < 2; ++k) {
            for (int32_t n = 0; n < s->OverlapCount(k); ++n) {
                const V_Surface* e = s->OverlapAt(k, n).surface;
                const int32_t holdsIn = e->overlaps[1] != nullptr && e->overlaps[1]->FindItem(self) >= 0 ? 1 : 0;
                for (int32_t side = 0; side < 3; ++side) {
                    const int32_t mapped = k == 1 - holdsIn ? side : 2 - side;
                    expected[mapped * 2 + k] += e->SideHasContent(side);
                }
            }
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s->contentCounts[i], expected[i]) << "count " << i;
        // The split divides list 0 into the faces holding this one in their list 0 and
        // those holding it in their list 1.
        for (int32_t n = 0; n < s->OverlapCount(0); ++n) {
            const V_Surface* e = s->OverlapAt(0, n).surface;
            const bool inList1 = e->overlaps[1] != nullptr && e->overlaps[1]->FindItem(self) >= 0;
            EXPECT_EQ(inList1, n >= s->overlapSplit) << "entry " << n;
        }
    }

    // A 10-unit box under the root with two 2-unit boxes side by side on its floor, the
    // second's face 4 against the first's face 2; nothing linked yet.
    struct Family {
        V_Object3D* parent;
        V_Object3D* first;
        V_Object3D* second;
    };
    Family MakeFamily()
    {
        Family f{Box(0, 0, 0, 10, 10, 10), Box(1, 1, 0, 3, 3, 2), Box(3, 1, 0, 5, 3, 2)};
        Adopt(root, f.parent);
        Adopt(f.parent, f.first);
        Adopt(f.parent, f.second);
        return f;
    }
};

TEST_F(RelationsTest, ParentChildAndSiblingLinksGiveTheirKindsAndOverlapLists)
{
    const auto [parent, child, sibling] = MakeFamily();

    child->LinkFaces(kBottom, parent, kBottom);
    V_Surface* c = child->FindSurface(kBottom);
    V_Surface* p = parent->FindSurface(kBottom);
    EXPECT_EQ(c->RelationCount(kRelationParent), 1);
    EXPECT_EQ(p->RelationCount(kRelationChildren), 1);
    EXPECT_EQ(c->OverlapCount(0), 1);
    EXPECT_EQ(c->OverlapAt(0, 0), (V_SurfaceLink{parent, p}));
    EXPECT_EQ(p->OverlapCount(1), 1);
    EXPECT_EQ(p->OverlapAt(1, 0), (V_SurfaceLink{child, c}));
    EXPECT_EQ(c->OverlapCount(1), 0);
    EXPECT_EQ(p->OverlapCount(0), 0);
    // The parent's entry stands at the split: it is the child's anchor.
    EXPECT_EQ(c->overlapSplit, 0);
    EXPECT_EQ(c->anchorObject, parent);
    EXPECT_EQ(c->hostObject, root);

    // Linking the same faces again, from either end, adds nothing.
    child->LinkFaces(kBottom, parent, kBottom);
    parent->LinkFaces(kBottom, child, kBottom);
    EXPECT_EQ(c->RelationCount(kRelationParent), 1);
    EXPECT_EQ(p->RelationCount(kRelationChildren), 1);
    EXPECT_EQ(p->OverlapCount(1), 1);

    // A sibling's face: kind 0 both ways, list 0 both ways, counted before the split.
    child->LinkFaces(2, sibling, 4);
    V_Surface* cs = child->FindSurface(2);
    V_Surface* ss = sibling->FindSurface(4);
    EXPECT_EQ(cs->RelationCount(kRelationSiblings), 1);
    EXPECT_EQ(ss->RelationCount(kRelationSiblings), 1);
    EXPECT_EQ(cs->OverlapAt(0, 0), (V_SurfaceLink{sibling, ss}));
    EXPECT_EQ(ss->OverlapAt(0, 0), (V_SurfaceLink{child, cs}));
    EXPECT_EQ(cs->overlapSplit, 1);
    EXPECT_EQ(cs->anchorObject, child);
    for (const V_Surface* s : {c, p, cs, ss})
        ExpectConsistent(s);

    // A face never links with a face of its own object.
    child->LinkFaces(1, child, 3);
    for (int32_t face : {1, 3}) {
        const V_Surface* own = child->FindSurface(face);
        EXPECT_TRUE(own == nullptr || !own->HasRelation(nullptr, nullptr, -1));
    }
    // A face lies on one face of its parent at most, whichever end asks.
    child->LinkFaces(kBottom, parent, 2);
    parent->LinkFaces(3, child, kBottom);
    EXPECT_EQ(c->RelationCount(kRelationParent), 1);
    EXPECT_FALSE(parent->GetSurface(2)->HasRelation(nullptr, nullptr, -1));
    EXPECT_FALSE(parent->GetSurface(3)->HasRelation(nullptr, nullptr, -1));
    // Objects that are neither siblings nor parent and child are refused.
    V_Object3D* stranger = Box(20, 20, 0, 21, 21, 1);
    Adopt(sibling, stranger);
    child->LinkFaces(kTop, stranger, kBottom);
    EXPECT_FALSE(child->FindSurface(kTop)->HasRelation(nullptr, nullptr, -1));

    // Removing the last relation of a kind destroys its list and the overlap list.
    child->UnlinkFaces(kBottom, parent, kBottom, -1);
    EXPECT_EQ(c->relations[kRelationParent], nullptr);
    EXPECT_EQ(p->relations[kRelationChildren], nullptr);
    ExpectEmpty(c);
    ExpectEmpty(p);
    sibling->UnlinkFaces(-1, nullptr, -1, -1);
    ExpectEmpty(cs);
    ExpectEmpty(ss);
}

TEST_F(RelationsTest, FacesCarryWhatLiesOnTheFacesTheyLieOn)
{
    // A chain: grandchild on child on parent; a sibling of the child beside it.
    V_Object3D* parent = Box(0, 0, 0, 10, 10, 10);
    V_Object3D* child = Box(1, 1, 0, 5, 5, 2);
    V_Object3D* grandchild = Box(2, 2, 0, 3, 3, 1);
    V_Object3D* sibling = Box(5, 1, 0, 7, 3, 2);
    Adopt(root, parent);
    Adopt(parent, child);
    Adopt(parent, sibling);
    Adopt(child, grandchild);
    child->LinkFaces(kBottom, parent, kBottom);
    grandchild->LinkFaces(kBottom, child, kBottom);
    child->LinkFaces(kBottom, sibling, kBottom);
    const V_Surface* p = parent->FindSurface(kBottom);
    const V_Surface* c = child->FindSurface(kBottom);
    const V_Surface* g = grandchild->FindSurface(kBottom);
    const V_Surface* s = sibling->FindSurface(kBottom);
    // The grandchild's face reaches the parent's list of children, before the child.
    ASSERT_EQ(p->OverlapCount(1), 2);
    EXPECT_EQ(p->OverlapAt(1, 0).surface, g);
    EXPECT_EQ(p->OverlapAt(1, 1).surface, c);
    // The sibling sees the child with what lies on the child.
    ASSERT_EQ(s->OverlapCount(0), 2);
    EXPECT_EQ(s->OverlapAt(0, 0).surface, g);
    EXPECT_EQ(s->OverlapAt(0, 1).surface, c);
    // The grandchild sees the child with what the child lies on.
    EXPECT_EQ(g->OverlapAt(0, g->OverlapCount(0) - 1).surface, c);
    for (const V_Surface* x : {p, c, g, s})
        ExpectConsistent(x);
    parent->UnlinkFaces(-1, nullptr, -1, -1);
    child->UnlinkFaces(-1, nullptr, -1, -1);
    for (const V_Surface* x : {p, c, g, s})
        ExpectEmpty(x);
}

class RandomLinks : public RelationsTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(RandomLinks, LeaveNothingBehind)
{
    // A small tree: three children of one parent, two of them with children of their own.
    V_Object3D* top = Box(0, 0, 0, 20, 20, 20);
    Adopt(root, top);
    std::vector<V_Object3D*> objects = {top};
    for (int i = 0; i < 3; ++i) {
        V_Object3D* o = Box(1 + 6 * i, 1, 0, 6 + 6 * i, 6, 5);
        Adopt(top, o);
        objects.push_back(o);
    }
    for (int i = 0; i < 3; ++i) {
        V_Object3D* o = Box(2 + 6 * (i % 2), 2, 0, 4 + 6 * (i % 2), 4, 2);
        Adopt(objects[1 + i % 2], o);
        objects.push_back(o);
    }
    // Some objects show a colour, so what lies on what is counted.
    objects[1]->SetColor(RGB48{0x8000, 0, 0}, 0x1300, 1);
    objects[4]->SetColor(RGB48{0, 0x8000, 0}, 0x1400, 1);
    std::mt19937 rng(GetParam());
    const auto related = [](V_Object3D* x, V_Object3D* y) {
        return x != y && (x->parent == y->parent || x->parent == y || y->parent == x);
    };
    for (int round = 0; round < 600; ++round) {
        V_Object3D* x = objects[rng() % objects.size()];
        V_Object3D* y = objects[rng() % objects.size()];
        if (!related(x, y))
            continue;
        const auto fx = static_cast<int32_t>(rng() % 6);
        const auto fy = static_cast<int32_t>(rng() % 6);
        SCOPED_TRACE(testing::Message() << "round " << round);
        switch (rng() % 4) {
        case 0:
        case 1: x->LinkFaces(fx, y, fy); break;
        case 2: x->UnlinkFaces(fx, y, fy, -1); break;
        default: {
            // Content comes and goes: a colour of the face's own, or a feature on side 1.
            V_Surface* s = x->GetSurface(fx);
            s->SetSideColor(RGB48{0x2000, 0x2000, 0x2000}, (rng() % 2) != 0 ? 0x1500 : 0xFFFF,
                            static_cast<int32_t>(rng() % 3));
            break;
        }
        }
        for (V_Object3D* o : objects) {
            for (int32_t face = 0; face < 6; ++face) {
                if (const V_Surface* s = o->FindSurface(face); s != nullptr)
                    ExpectConsistent(s);
            }
        }
        if (HasFailure())
            return;
    }
    for (V_Object3D* o : objects)
        o->UnlinkFaces(-1, nullptr, -1, -1);
    for (V_Object3D* o : objects) {
        for (int32_t face = 0; face < 6; ++face) {
            SCOPED_TRACE(testing::Message() << "face " << face);
            if (const V_Surface* s = o->FindSurface(face); s != nullptr)
                ExpectEmpty(s);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomLinks, testing::Values(2026u, 7u, 18u, 1234u));

TEST_F(RelationsTest, DestroyingAnObjectTakesItsLinksWithIt)
{
    const auto [parent, child, sibling] = MakeFamily();
    child->LinkFaces(kBottom, parent, kBottom);
    child->LinkFaces(2, sibling, 4);
    parent->RemoveChild(child);
    loose.push_back(child);
    ExpectEmpty(parent->FindSurface(kBottom));
    ExpectEmpty(sibling->FindSurface(4));
    Adopt(parent, child);
    child->LinkFaces(kBottom, parent, kBottom);
    child->LinkFaces(2, sibling, 4);
    // The tree's own destruction clears the child before the parent's faces see it go.
    parent->DestroyChildren();
    ExpectEmpty(parent->FindSurface(kBottom));
}

TEST_F(RelationsTest, ConnectionsOfASiblingPairAreWrittenOnceFromTheEarlierChild)
{
    const auto [parent, first, second] = MakeFamily();
    first->LinkFaces(2, second, 4);
    first->LinkFaces(kBottom, parent, kBottom);
    // Partners are found by searching the children, or in an index of them; an object
    // missing from the index is not written.
    const std::unordered_map<const V_Object3D*, int32_t> indexed = {{first, 0}, {second, 1}};
    const std::unordered_map<const V_Object3D*, int32_t> withoutSecond = {{first, 0}};
    const std::unordered_map<const V_Object3D*, int32_t>* lookups[] = {nullptr, &indexed, &withoutSecond};
    for (const auto* lookup : lookups) {
        V_Stream out(kStreamWriting);
        int32_t total = 0;
        for (int32_t c = 0; c < parent->ChildCount(); ++c) {
            V_Object3D* child = parent->Child(c);
            for (int32_t face = 0; face < child->FaceCount(); ++face) {
                if (const V_Surface* s = child->FindSurface(face); s != nullptr) {
                    int32_t count = -1;
                    EXPECT_EQ(s->WriteConnections(out, c, face, parent->children, count, lookup), 0);
                    total += count;
                }
            }
        }
        const Bytes bytes = scene_test::Contents(out);
        if (lookup == &withoutSecond) {
            EXPECT_EQ(total, 1);
            EXPECT_EQ(bytes, (Bytes{0xFF, 0xFF, 0, 5, 0, 0, 0, 5}));
            continue;
        }
        EXPECT_EQ(total, 2);
        // Face by face: child 0's face 2 on child 1's face 4, then the parent's face 5
        // (object -1) under child 0's face 5. Child 1 writes nothing.
        const Bytes expected = {0, 0, 0, 2, 0, 1, 0, 4, 0xFF, 0xFF, 0, 5, 0, 0, 0, 5};
        EXPECT_EQ(bytes, expected);
    }
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& failing) {
        int32_t count = 0;
        return first->FindSurface(2)->WriteConnections(failing, 0, 2, parent->children, count);
    });
}

// ---- The uncovered test ------------------------------------------------------------------

// Brute force: is some whole-unit pixel of the rectangle (x0, y0)-(x1, y1) not inside any
// of the covering rectangles? Pixel centres decide, as the regions fill.
bool SomePixelUncovered(const std::array<double, 4>& face, const std::vector<std::array<double, 4>>& covers)
{
    for (int y = static_cast<int>(std::floor(face[1])); y < static_cast<int>(std::ceil(face[3])); ++y) {
        for (int x = static_cast<int>(std::floor(face[0])); x < static_cast<int>(std::ceil(face[2])); ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            if (cx < face[0] || cx > face[2] || cy < face[1] || cy > face[3])
                continue;
            bool covered = false;
            for (const auto& c : covers)
                covered = covered || (cx > c[0] && cx < c[2] && cy > c[1] && cy < c[3]);
            if (!covered)
                return true;
        }
    }
    return false;
}

// The face of `o` whose normal points along +axis (0 x, 1 y, 2 z) when `up`, else along
// -axis; -1 for none.
int32_t FaceFacing(const V_Object3D* o, int axis, bool up)
{
    for (int32_t face = 0; face < o->FaceCount(); ++face) {
        const V_PiecePolygon* polygon = o->GetPiecePolygon(face);
        if (polygon == nullptr)
            continue;
        const int32_t n[3] = {polygon->worldNormal.x, polygon->worldNormal.y, polygon->worldNormal.z};
        if ((up ? n[axis] : -n[axis]) > 0 && n[(axis + 1) % 3] == 0 && n[(axis + 2) % 3] == 0)
            return face;
    }
    return -1;
}

TEST_F(RelationsTest, TheUncoveredTestAgreesWithABruteForcePixelSet)
{
    struct Case {
        const char* what;
        std::vector<std::array<double, 4>> covers;  // child boxes' corners (u0, v0, u1, v1) on the face
    };
    const Case cases[] = {
        {"nothing lies on it", {}},
        {"two halves cover it", {{0, 0, 5, 10}, {5, 0, 10, 10}}},
        {"two halves with a gap", {{0, 0, 4, 10}, {6, 0, 10, 10}}},
        {"one covers it all", {{0, 0, 10, 10}}},
        {"a sliver under half a unit disappears", {{0, 0, 9.6, 10}}},
        {"a sliver over half a unit stays", {{0, 0, 9.4, 10}}},
        {"four quarters", {{0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 10, 10}}},
        {"three quarters", {{0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}}},
        // Copies stacked on one spot: the same rectangle many times covers no more.
        {"three quarters, each three times",
         {{0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {0, 0, 5, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {0, 0, 5, 5},
          {5, 0, 10, 5}, {0, 5, 5, 10}}},
        {"four quarters, each twice",
         {{0, 0, 5, 5}, {0, 0, 5, 5}, {5, 0, 10, 5}, {5, 0, 10, 5}, {0, 5, 5, 10}, {0, 5, 5, 10}, {5, 5, 10, 10},
          {5, 5, 10, 10}}},
        {"a half four times", {{0, 0, 5, 10}, {0, 0, 5, 10}, {0, 0, 5, 10}, {0, 0, 5, 10}}},
        {"rows sharing their sides", {{0, 0, 10, 4}, {0, 4, 10, 7}, {0, 7, 10, 10}, {0, 4, 10, 7}}},
    };
    // The children lie on the floor (a face across x and y), on a wall across y and z, and
    // on one across z and x: each projects onto its own plane, and a bound of what the
    // children could cover taken along the wrong axes would call a covered wall uncovered.
    struct Orientation {
        const char* what;
        int normal;  // the axis the face looks along (-axis: towards the children inside)
        int u, v;    // the axes a child's (u, v) run along
    };
    const Orientation orientations[] = {{"floor", 2, 0, 1}, {"wall across y and z", 0, 1, 2}, {"wall across z and x", 1, 2, 0}};
    // The first bound from the children's boxes counts a rectangle met again once, or each
    // time: both ways the answer is the pixels'.
    for (const bool share : {true, false}) {
        for (const Orientation& o : orientations) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << o.what << ": " << c.what << (share ? "" : ", every box counted"));
                V_Surface::roughBoundsShareRectangles = share;
                // A 10-unit box five deep along the normal, the children one unit thick on its
                // face at 0 along the normal.
                const auto corners = [&](double u0, double v0, double u1, double v1, double depth) {
                    std::array<double, 6> b{};
                    b[static_cast<size_t>(o.u)] = u0;
                    b[static_cast<size_t>(o.v)] = v0;
                    b[static_cast<size_t>(o.normal)] = 0;
                    b[static_cast<size_t>(o.u) + 3] = u1;
                    b[static_cast<size_t>(o.v) + 3] = v1;
                    b[static_cast<size_t>(o.normal) + 3] = depth;
                    return b;
                };
                const std::array<double, 6> fb = corners(0, 0, 10, 10, 5);
                V_Object3D* floor = Box(fb[0], fb[1], fb[2], fb[3], fb[4], fb[5]);
                Adopt(root, floor);
                const int32_t face = FaceFacing(floor, o.normal, false);
                ASSERT_GE(face, 0);
                floor->SetColor(RGB48{}, 0x1000, 1);
                floor->GetSurface(face)->SetSideColor(RGB48{}, 0x1000, 1);
                for (const auto& r : c.covers) {
                    const std::array<double, 6> kb = corners(r[0], r[1], r[2], r[3], 1);
                    V_Object3D* kid = Box(kb[0], kb[1], kb[2], kb[3], kb[4], kb[5]);
                    Adopt(floor, kid);
                    kid->LinkFaces(FaceFacing(kid, o.normal, false), floor, face);
                }
                const V_Surface* s = floor->FindSurface(face);
                const bool expected = SomePixelUncovered({0, 0, 10, 10}, c.covers);
                EXPECT_EQ(s->uncovered[1], expected ? 1 : 0);
                floor->Destroy();
                std::erase(loose, floor);
            }
        }
    }
}

TEST_F(RelationsTest, ContactAlongAnEdgeLeavesASiblingsFaceUncovered)
{
    V_Object3D* left = Box(0, 0, 0, 4, 4, 4);
    V_Object3D* right = Box(4, 0, 0, 8, 4, 4);
    Adopt(root, left);
    Adopt(root, right);
    left->GetSurface(kTop)->SetSideColor(RGB48{}, 0x1000, 1);
    // The tops touch only along x = 4.
    left->LinkFaces(kTop, right, kTop);
    EXPECT_EQ(left->FindSurface(kTop)->uncovered[0], 1);
    // A special colour word keeps a face uncovered whatever lies on it.
    V_Object3D* same = Box(0, 0, 4, 4, 4, 8);
    Adopt(root, same);
    same->GetSurface(kBottom)->SetSideColor(RGB48{}, 0xF000, 1);
    same->LinkFaces(kBottom, left, kTop);
    EXPECT_EQ(same->FindSurface(kBottom)->uncovered[0], 1);
    EXPECT_EQ(left->FindSurface(kTop)->uncovered[0], 0) << "covered by the box above";
    // The colour word decides again when it changes after the links.
    left->FindSurface(kTop)->SetSideColor(RGB48{}, 0xF800, 1);
    EXPECT_EQ(left->FindSurface(kTop)->uncovered[0], 1);
    left->FindSurface(kTop)->SetSideColor(RGB48{}, 0x1800, 1);
    EXPECT_EQ(left->FindSurface(kTop)->uncovered[0], 0);
}

// A cover batch tests each face once, when it closes: the flags it leaves are those testing
// every change at once leaves, after links, unlinks and colour changes in any order, and a
// face destroyed while the batch is open is forgotten (ASan sees no use of it).
TEST_F(RelationsTest, ACoverBatchLeavesTheFlagsTestingEachChangeLeaves)
{
    using Flags = std::vector<int32_t>;
    for (const uint32_t seed : {2026u, 7u, 18u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Flags made[2];
        for (const bool batched : {false, true}) {
            V_CoverBatch::enabled = batched;
            // A floor with four tiles lying on it, a box across two of them, and one tile
            // destroyed before the batch closes.
            V_Object3D* floor = Box(0, 0, 0, 10, 10, 5);
            Adopt(root, floor);
            floor->SetColor(RGB48{}, 0x1000, 1);
            std::vector<V_Object3D*> objects = {floor};
            for (int i = 0; i < 4; ++i) {
                V_Object3D* tile = Box(5 * (i % 2), 5 * (i / 2), 5, 5 * (i % 2) + 5, 5 * (i / 2) + 5, 6);
                Adopt(root, tile);
                tile->SetColor(RGB48{}, static_cast<uint16_t>(0x1100 + i), 1);
                objects.push_back(tile);
            }
            V_Object3D* across = Box(2, 2, 6, 8, 4, 7);
            Adopt(root, across);
            objects.push_back(across);
            V_Object3D* doomed = Box(0, 0, 5, 10, 10, 6);
            Adopt(root, doomed);
            std::mt19937 rng(seed);
            {
                V_CoverBatch batch;
                doomed->LinkFaces(kBottom, floor, kTop);
                doomed->LinkFaces(kTop, across, kBottom);
                for (int round = 0; round < 60; ++round) {
                    V_Object3D* x = objects[rng() % objects.size()];
                    V_Object3D* y = objects[rng() % objects.size()];
                    if (x == y)
                        continue;
                    switch (rng() % 4) {
                    case 0:
                    case 1: x->LinkFaces(kBottom, y, kTop); break;
                    case 2: x->UnlinkFaces(kBottom, y, kTop, -1); break;
                    default:
                        x->GetSurface(kTop)->SetSideColor(RGB48{}, (rng() % 2) != 0 ? 0x1500 : 0xFFFF, 1);
                        break;
                    }
                }
                root->RemoveChild(doomed);
                doomed->Destroy();
            }
            for (V_Object3D* o : objects) {
                for (int32_t face = 0; face < 6; ++face) {
                    if (const V_Surface* s = o->FindSurface(face); s != nullptr) {
                        ExpectConsistent(s);
                        made[batched ? 1 : 0].push_back(s->uncovered[0]);
                        made[batched ? 1 : 0].push_back(s->uncovered[1]);
                    }
                }
            }
            for (V_Object3D* o : objects) {
                root->RemoveChild(o);
                o->Destroy();
            }
        }
        V_CoverBatch::enabled = true;
        EXPECT_FALSE(made[0].empty());
        EXPECT_EQ(made[0], made[1]);
        EXPECT_NE(std::count(made[0].begin(), made[0].end(), 0), 0) << "some face ends covered";
    }
}

// A read cancelled while its cover tests run leaves faces untested; they must leave the
// batch all the same, so that the next batch notes and tests them afresh. A floor fully
// covered by four tiles: the second batch, after one tile is laid again, finds it covered.
TEST_F(RelationsTest, ACancelledCoverBatchLeavesItsFacesToTheNextOne)
{
    V_Object3D* floor = Box(0, 0, 0, 10, 10, 5);
    Adopt(root, floor);
    floor->SetColor(RGB48{}, 0x1000, 1);
    std::vector<V_Object3D*> tiles;
    for (int i = 0; i < 4; ++i) {
        V_Object3D* tile = Box(5 * (i % 2), 5 * (i / 2), 5, 5 * (i % 2) + 5, 5 * (i / 2) + 5, 6);
        Adopt(root, tile);
        tile->SetColor(RGB48{}, static_cast<uint16_t>(0x1100 + i), 1);
        tiles.push_back(tile);
    }
    const auto notedFaces = [&] {
        int32_t noted = 0;
        for (V_Object3D* o : {floor, tiles[0], tiles[1], tiles[2], tiles[3]}) {
            for (int32_t face = 0; face < 6; ++face)
                if (const V_Surface* s = o->FindSurface(face); s != nullptr && s->coverNote != 0)
                    ++noted;
        }
        return noted;
    };
    {
        V_CoverBatch batch;
        for (V_Object3D* tile : tiles)
            tile->LinkFaces(kBottom, floor, kTop);
        EXPECT_GT(notedFaces(), 0);
        ASSERT_EQ(OpenProgressWindow(), 0);
        ASSERT_NE(gProgressWindow, nullptr);
        gProgressWindow->result = 1;  // the button was pressed
        EXPECT_EQ(batch.Close(V_ReadEndShare{}), kLoadCancelled);
        gProgressWindow->result = 0;
        CloseProgressWindow();
    }
    EXPECT_EQ(notedFaces(), 0);
    EXPECT_EQ(floor->FindSurface(kTop)->uncovered[0], 1) << "the cancel came before the floor's test";
    {
        V_CoverBatch batch;
        tiles[0]->UnlinkFaces(kBottom, floor, kTop, -1);
        tiles[0]->LinkFaces(kBottom, floor, kTop);
        EXPECT_EQ(batch.Close(V_ReadEndShare{}), 0);
    }
    EXPECT_EQ(notedFaces(), 0);
    EXPECT_EQ(floor->FindSurface(kTop)->uncovered[0], 0);
    for (V_Object3D* o : {floor, tiles[0], tiles[1], tiles[2], tiles[3]}) {
        root->RemoveChild(o);
        o->Destroy();
    }
}

// A face's uncovered flags are what testing it afresh gives, whatever links it gained and
// lost on the way: a face already covered is not tested again when faces are only added to
// what covers it, and that must never leave a face marked covered that a link added
// somewhere (an uncovered face gaining faces), an unlink or a colour change has bared, nor
// keep a related face's list from the change. Copies on one spot lie on one another and on
// the floor, and a nest of copies each holds the next, as pasting a planting onto itself
// makes; each case is checked after every change, or when its batches close.
TEST_F(RelationsTest, EveryFaceKeepsTheFlagsAFreshCoverTestGives)
{
    struct Case {
        const char* what;
        uint32_t seed;
        bool batched;
        int rounds;
    };
    const Case cases[] = {
        {"links, unlinks and colours one at a time", 2026u, false, 300},
        {"another order one at a time", 91u, false, 300},
        {"in batches of ten", 2026u, true, 300},
        {"another order in batches of ten", 18u, true, 300},
    };
    int64_t coveredSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A floor; two halves of its top, the west half three times on one spot; a nest of
        // three copies of a quarter, each inside the last, the first on the floor.
        V_Object3D* floor = Box(0, 0, 0, 10, 10, 5);
        Adopt(root, floor);
        std::vector<V_Object3D*> objects = {floor};
        for (int i = 0; i < 4; ++i) {
            const double x0 = i < 3 ? 0 : 5;
            V_Object3D* half = Box(x0, 0, 5, x0 + 5, 10, 6);
            Adopt(root, half);
            objects.push_back(half);
        }
        V_Object3D* holder = floor;
        for (int i = 0; i < 3; ++i) {
            V_Object3D* quarter = Box(0, 0, 5, 5, 5, 6);
            Adopt(holder, quarter);
            objects.push_back(quarter);
            holder = quarter;
        }
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->SetColor(RGB48{}, static_cast<uint16_t>(0x1100 + i), 1);
        const auto related = [](V_Object3D* x, V_Object3D* y) {
            return x != y && (x->parent == y->parent || x->parent == y || y->parent == x);
        };
        const auto expectFresh = [&](int round) {
            for (V_Object3D* o : objects) {
                for (int32_t face = 0; face < 6; ++face) {
                    V_Surface* s = o->FindSurface(face);
                    if (s == nullptr)
                        continue;
                    ExpectConsistent(s);
                    for (int32_t k = 0; k < 2; ++k) {
                        const int32_t kept = s->uncovered[k];
                        s->TestUncovered(k);
                        EXPECT_EQ(kept, s->uncovered[k]) << "round " << round << ", face " << face << ", list " << k;
                        coveredSeen += s->uncovered[k] == 0 ? 1 : 0;
                    }
                }
            }
        };
        std::mt19937 rng(c.seed);
        std::unique_ptr<V_CoverBatch> batch;
        for (int round = 0; round < c.rounds && !HasFailure(); ++round) {
            if (c.batched && batch == nullptr)
                batch = std::make_unique<V_CoverBatch>();
            V_Object3D* x = objects[rng() % objects.size()];
            V_Object3D* y = objects[rng() % objects.size()];
            // Tops and bottoms: what lies on what, and copies on one spot face to face.
            const int32_t fx = (rng() % 2) != 0 ? kTop : kBottom;
            const int32_t fy = (rng() % 2) != 0 ? kTop : kBottom;
            switch (rng() % 6) {
            case 0:
            case 1:
            case 2:
            case 3:
                if (related(x, y))
                    x->LinkFaces(fx, y, fy);
                break;
            case 4:
                if (related(x, y))
                    x->UnlinkFaces(fx, y, fy, -1);
                break;
            default:
                x->GetSurface(fx)->SetSideColor(RGB48{}, (rng() % 3) != 0 ? 0x1500 : 0xFFFF, 1);
                break;
            }
            if (!c.batched) {
                expectFresh(round);
            } else if (round % 10 == 9) {
                batch.reset();
                expectFresh(round);
            }
        }
        batch.reset();
        for (V_Object3D* o : objects)
            o->UnlinkFaces(-1, nullptr, -1, -1);
        for (size_t i = 0; i < 5; ++i) {
            root->RemoveChild(objects[i]);
            objects[i]->Destroy();
        }
    }
    EXPECT_GT(coveredSeen, 0) << "no face was ever covered: the cases test nothing";
}

// ---- Feature coverage --------------------------------------------------------------------

TEST_F(RelationsTest, FeatureCoverageKeepsItsIndexesThroughAnInsertionAndItsRemoval)
{
    // A wall face with a window on both sides; ten children lie on it in a row, the
    // window under the sixth (index 5) only.
    V_Object3D* wall = Box(0, 0, 0, 40, 10, 2);
    Adopt(root, wall);
    V_Surface* floor = wall->GetSurface(kBottom);
    floor->SetSideColor(RGB48{}, 0x1000, 1);
    V_Feature* window = floor->NewFeature();
    window->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    ASSERT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(2)}, V_Point2{F(2), F(2)}, V_Point2{F(2), 0}})
        ASSERT_GE(points->AppendItem(p), 0);
    std::vector<V_Object3D*> row;
    for (int i = 0; i < 10; ++i) {
        V_Object3D* kid = Box(4 * i, 0, 0, 4 * i + 3, 3, 1);
        Adopt(wall, kid);
        kid->LinkFaces(kBottom, wall, kBottom);
        row.push_back(kid);
    }
    // The bottom face looks down: its frame runs x the other way from the wall's corner
    // at x = 40. The window's world square spans x 22..24: the sixth child (20..23)
    // covers part of it, the seventh (24..27) only touches it.
    window->MakePolygon(*points, F(16), F(0.5));
    points->Destroy();
    window->SetColor(RGB48{}, 0x1100);
    floor->AddFeature(window, 1);
    ASSERT_NE(window->covered[1], nullptr);
    ASSERT_EQ(window->covered[1]->Count(), 1);
    EXPECT_EQ(window->covered[1]->Item(0), 5);
    EXPECT_EQ(window->uncovered[1], 1) << "partly uncovered";

    // A child inserted at index 2 of the list: its face lies elsewhere.
    V_Object3D* extra = Box(0, 6, 0, 2, 8, 1);
    Adopt(wall, extra);
    // Re-link the first two so that the new one lands at index 2.
    extra->LinkFaces(kBottom, wall, kBottom);
    const V_SurfaceLink moved = floor->OverlapAt(1, 10);
    ASSERT_EQ(moved.object, extra);
    // Move it to index 2 the way an insertion would: out and in again by the list's rule.
    extra->UnlinkFaces(kBottom, wall, kBottom, -1);
    ASSERT_EQ(window->covered[1]->Item(0), 5);
    floor->AddOverlap(1, V_SurfaceLink{row[2], row[2]->FindSurface(kBottom)},
                      V_SurfaceLink{extra, extra->GetSurface(kBottom)}, 1);
    ASSERT_EQ(floor->OverlapAt(1, 2).object, extra);
    ASSERT_EQ(window->covered[1]->Count(), 1);
    EXPECT_EQ(window->covered[1]->Item(0), 6);
    floor->RemoveOverlap(1, V_SurfaceLink{extra, extra->GetSurface(kBottom)}, 1);
    ASSERT_EQ(window->covered[1]->Count(), 1);
    EXPECT_EQ(window->covered[1]->Item(0), 5);
}

}  // namespace

// Boxes nested forty deep, each lying flush in its holder on two faces: every holder's
// faces reach the next box twice, so refreshing the hosts once per path would take 2^40
// visits when the stack joins the world. Each box is refreshed once, and every face, all
// anchored on the outermost box's floor, learns its new host: the world.
TEST_F(RelationsTest, AStackReachedOnManyPathsIsRefreshedOncePerBoxWithTheRightHosts)
{
    constexpr int32_t kDepth = 40;
    std::vector<V_Object3D*> stack{Box(0, 0, 0, 200, 200, 100)};
    for (int32_t i = 1; i < kDepth; ++i) {
        V_Object3D* box = Box(0, 0, 0, 200 - 4 * i, 200 - 4 * i, 100 - 2 * i);
        Adopt(stack.back(), box);
        box->LinkFaces(kBottom, stack.back(), kBottom);
        box->LinkFaces(1, stack.back(), 1);
        ASSERT_EQ(box->FindSurface(1)->RelationCount(kRelationParent), 1);
        stack.push_back(box);
    }
    EXPECT_EQ(stack.back()->FindSurface(kBottom)->hostObject, nullptr);
    Adopt(root, stack.front());
    for (int32_t i = 1; i < kDepth; ++i) {
        SCOPED_TRACE(i);
        for (const int32_t face : {kBottom, 1}) {
            const V_Surface* s = stack[static_cast<size_t>(i)]->FindSurface(face);
            EXPECT_EQ(s->anchorObject, stack.front());
            EXPECT_EQ(s->hostObject, root);
        }
    }
}

// A world freed as a whole leaves its partners' lists alone, every partner going with it.
// Objects taken out of it first (a cut or cleared selection the undo keeps) belong to it no
// longer: after the world is gone they still relate to one another exactly, and each one going
// later still leaves the others' lists.
TEST_F(RelationsTest, ObjectsTakenOutOfAFreedWorldKeepTheirLinksWithOneAnother)
{
    // Tiles on a floor, each linked to it and to the tile before; the last tile carries a
    // block linked to its top. `taken` names the tiles cut out before the world goes.
    struct Case {
        const char* name;
        std::vector<int> taken;
    };
    const Case cases[] = {
        {"two neighbours", {1, 2}},
        {"neighbours cut in reverse", {3, 2, 1}},
        {"one tile and the one carrying a block", {0, 3}},
        {"every tile", {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* floor = Box(0, 0, 0, 40, 10, 5);
        Adopt(root, floor);
        std::vector<V_Object3D*> tiles;
        for (int i = 0; i < 4; ++i) {
            V_Object3D* tile = Box(10 * i, 0, 5, 10 * i + 10, 10, 6);
            Adopt(root, tile);
            tile->SetColor(RGB48{}, 0x1100, 1);
            tile->LinkFaces(kBottom, floor, kTop);
            if (i > 0)
                tile->LinkFaces(4, tiles.back(), 2);
            tiles.push_back(tile);
        }
        V_Object3D* block = Box(32, 2, 6, 38, 8, 9);
        Adopt(tiles[3], block);
        block->LinkFaces(kBottom, tiles[3], kTop);

        auto* set = NewObject<V_TypedArray<V_Object3D*>>();
        ASSERT_EQ(set->InitItems(0, 4), 0);
        for (int t : c.taken)
            ASSERT_GE(set->AppendItem(tiles[static_cast<size_t>(t)]), 0);
        root->RemoveChildren(*set);
        set->Destroy();

        scene->Destroy();
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        root = scene->root;

        // What each taken tile relates to now: the taken tiles next to it, and its block.
        std::vector<V_Object3D*> left;
        for (int t : c.taken)
            left.push_back(tiles[static_cast<size_t>(t)]);
        const auto taken = [&](int i) {
            return std::find(left.begin(), left.end(), tiles[static_cast<size_t>(i)]) != left.end();
        };
        for (int t : c.taken) {
            V_Object3D* tile = tiles[static_cast<size_t>(t)];
            const V_Surface* bottom = tile->FindSurface(kBottom);
            EXPECT_FALSE(bottom != nullptr && bottom->HasRelation(nullptr, nullptr, -1))
                << "tile " << t << " lay on the floor, which is gone";
            const bool before = t > 0 && taken(t - 1);
            const bool after = t < 3 && taken(t + 1);
            const V_Surface* west = tile->FindSurface(4);
            const V_Surface* east = tile->FindSurface(2);
            EXPECT_EQ(west != nullptr ? west->RelationCount(kRelationSiblings) : 0, before ? 1 : 0) << "tile " << t;
            EXPECT_EQ(east != nullptr ? east->RelationCount(kRelationSiblings) : 0, after ? 1 : 0) << "tile " << t;
            for (const V_Surface* s : std::initializer_list<const V_Surface*>{west, east, tile->FindSurface(kTop)})
                if (s != nullptr)
                    ExpectConsistent(s);
        }
        if (taken(3)) {
            ASSERT_EQ(block->parent, tiles[3]);
            EXPECT_EQ(block->FindSurface(kBottom)->RelationCount(kRelationParent), 1);
            ExpectConsistent(block->FindSurface(kBottom));
        }

        // Each tile going alone takes itself out of what the others hold.
        while (!left.empty()) {
            V_Object3D* gone = left.front();
            left.erase(left.begin());
            gone->Destroy();
            for (V_Object3D* tile : left) {
                for (int32_t face = 0; face < 6; ++face) {
                    const V_Surface* s = tile->FindSurface(face);
                    if (s == nullptr)
                        continue;
                    ExpectConsistent(s);
                    for (int32_t kind = 0; kind < 3; ++kind)
                        for (int32_t r = 0; r < s->RelationCount(kind); ++r)
                            EXPECT_NE(s->relations[kind]->Item(r).object, gone);
                }
            }
        }
    }
}

// Freeing a world tests no face for cover: a floor under many tiles would otherwise be tested
// against the tiles left each time one goes, which made closing a large garden quadratic.
TEST_F(RelationsTest, FreeingAWorldTestsNoFaceForCover)
{
    V_Object3D* floor = Box(0, 0, 0, 200, 10, 5);
    Adopt(root, floor);
    floor->SetColor(RGB48{}, 0x1000, 1);
    for (int i = 0; i < 40; ++i) {
        V_Object3D* tile = Box(5 * i, 0, 5, 5 * i + 5, 10, 6);
        Adopt(root, tile);
        tile->SetColor(RGB48{}, 0x1100, 1);
        tile->LinkFaces(kBottom, floor, kTop);
    }
    // One tile taken away alone retests the floor it leaves.
    const int64_t one = V_Surface::CoverTests();
    V_Object3D* last = root->Child(root->ChildCount() - 1);
    root->RemoveChild(last);
    last->Destroy();
    EXPECT_GT(V_Surface::CoverTests(), one);
    EXPECT_EQ(floor->FindSurface(kTop)->uncovered[0], 1) << "a tile's width of the floor is bare";

    const int64_t before = V_Surface::CoverTests();
    scene->Destroy();
    EXPECT_EQ(V_Surface::CoverTests(), before);
    scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    root = scene->root;
}
