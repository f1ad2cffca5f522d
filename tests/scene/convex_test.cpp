// Convex pieces: separating planes between siblings, point classification, cutting by
// slicing planes, mirroring, and containment searches against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/global_memory.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/surface.h"
#include "shape_fixture.h"

namespace {

using scene_test::F;
using scene_test::RegularOutline;

class PieceTest : public scene_test::ShapeFixture {};

V_Piece* P(V_Object3D* o)
{
    return o->PieceAt(0);
}

TEST_F(PieceTest, SeparatingPlanes)
{
    struct Case {
        const char* name;
        double a[6], b[6];  // box corners: x0 y0 z0 x1 y1 z1
        bool expectPlane;
        V_Point16 point;        // on A's record
        V_Direction16 normal;   // on A's record, from A towards B
    };
    const Case cases[] = {
        {"boxes apart on all three axes", {0, 0, 0, 2, 2, 2}, {2, 2, 2, 4, 4, 4}, false, {}, {}},
        {"spheres that only touch", {-1, -1, -1, 1, 1, 1}, {-1, 3, -1, 1, 5, 1}, false, {}, {}},
        // Apart on y and z, overlapping on x, spheres meeting: at equal radii B's faces
        // come first; its -y face (at y = 1) and its bottom take all of A with equal
        // sums, and the earlier one wins.
        {"overlap on x only", {-1, -1, -1, 1, 1, 1}, {-1, 1, 1, 1, 3, 3}, true, {-1, 1, 3}, {0, 256, 0}},
        // Equal radii: B's faces are tried first, so the plane is B's -x face at x = 2.
        {"equal radii", {-1, -1, -1, 1, 1, 1}, {2, -1, -1, 4, 1, 1}, true, {2, 1, 1}, {256, 0, 0}},
        // A larger: A's +x face at x = 5; B's vertices 1 unit inside it count as on it.
        {"one unit inside counts as on the plane", {-5, -5, -5, 5, 5, 5}, {4, -2, -2, 8, 2, 2}, true, {5, -5, 5},
         {256, 0, 0}},
        // Two units inside: no face plane either way; the plane lies between the centres,
        // weighted by the squared radii, normal along the line of centres.
        {"two units inside", {-5, -5, -5, 5, 5, 5}, {3, -2, -2, 7, 2, 2}, true, {4, 0, 0}, {256, 0, 0}},
        // Y diagonally beyond X's +x and +y faces with equal sums: the earlier face
        // (+y, face 2) wins.
        {"tie between two faces", {-5, -5, -5, 5, 5, 5}, {5.5, 5.5, -1, 7.5, 7.5, 1}, true, {5, 5, 5}, {0, 256, 0}},
        // One centre and no face plane: no direction between them, so no record (one
        // without a normal would put each in front of the other from every eye).
        {"same centre", {-3, -3, -3, 3, 3, 3}, {-1, -1, -1, 1, 1, 1}, false, {}, {}},
        // Far-apart large pieces: the radius sum passes 16 bits and its square 32.
        {"large pieces", {-30000, -15000, -10, 0, 15000, 10}, {0, -15000, -10, 30000, 15000, 10}, true,
         {0, 15000, 10}, {256, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* a = Box(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5]);
        V_Object3D* b = Box(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
        ComputeSeparatingPlane(P(a), P(b));
        const V_SeparatingPlane* ab = P(a)->FindSeparatingPlane(P(b));
        const V_SeparatingPlane* ba = P(b)->FindSeparatingPlane(P(a));
        if (!c.expectPlane) {
            EXPECT_EQ(ab, nullptr);
            EXPECT_EQ(ba, nullptr);
            continue;
        }
        ASSERT_NE(ab, nullptr);
        ASSERT_NE(ba, nullptr);
        EXPECT_EQ(ab->point, c.point);
        EXPECT_EQ(ab->normal, c.normal);
        EXPECT_EQ(ba->point, c.point);
        EXPECT_EQ(ba->normal, (V_Direction16{static_cast<int16_t>(-c.normal.x), static_cast<int16_t>(-c.normal.y),
                                             static_cast<int16_t>(-c.normal.z)}));
        // Clearing one side clears both.
        P(b)->ClearSeparatingPlanes();
        EXPECT_EQ(P(a)->SeparatingPlaneCount(), 0);
        EXPECT_EQ(P(b)->SeparatingPlaneCount(), 0);
    }
}

// Records made in pairs, one side alone, removed one by one and cleared a piece at a time,
// in a long seeded mix, some steps inside a turn scope (where the last record fills the
// place of one removed) and some outside (where the records after it move down): each list holds the records a plain count of (piece, partner) says,
// and every record's mirror lies where it says, naming it back with the same plane. A
// record left behind or a mirror not told where its partner moved shows as a count off.
TEST_F(PieceTest, SeparatingPlaneRecordsStayPairedThroughRemovals)
{
    constexpr int kPieces = 6;
    std::vector<V_Piece*> pieces;
    for (int i = 0; i < kPieces; ++i)
        pieces.push_back(P(Box(-2 + i, -2, -2, 2 + i, 2, 2)));  // every pair meets, no two centres alike
    // Records of one side alone outlive their partner: every list is emptied while all
    // the pieces live.
    struct Emptied {
        std::vector<V_Piece*>& pieces;
        ~Emptied()
        {
            for (V_Piece* p : pieces)
                p->ClearSeparatingPlanes();
        }
    } emptied{pieces};
    int model[kPieces][kPieces] = {};  // records piece i holds for piece j
    const auto indexOf = [&](const V_Piece* p) {
        return static_cast<int>(std::find(pieces.begin(), pieces.end(), p) - pieces.begin());
    };
    const auto check = [&](int step) {
        SCOPED_TRACE(step);
        for (int i = 0; i < kPieces; ++i) {
            int held[kPieces] = {};
            for (int32_t r = 0; r < pieces[i]->SeparatingPlaneCount(); ++r) {
                const V_SeparatingPlane record = pieces[i]->separatingPlanes->Item(r);
                const int j = indexOf(record.other);
                ASSERT_LT(j, kPieces);
                ++held[j];
                if (record.mirror < 0)
                    continue;
                ASSERT_LT(record.mirror, record.other->SeparatingPlaneCount());
                const V_SeparatingPlane theirs = record.other->separatingPlanes->Item(record.mirror);
                EXPECT_EQ(theirs.other, pieces[i]);
                EXPECT_EQ(theirs.mirror, r);
                EXPECT_EQ(theirs.point, record.point);
                EXPECT_EQ(theirs.normal.x, -record.normal.x);
            }
            for (int j = 0; j < kPieces; ++j)
                EXPECT_EQ(held[j], model[i][j]) << "piece " << i << " for " << j;
            // What the records share, asked after every step, is what they hold now.
            const int32_t n = pieces[i]->SeparatingPlaneCount();
            bool oneNormal = n > 0;
            V_Box16 box{};
            int64_t most = INT64_MIN;
            for (int32_t r = 0; r < n; ++r) {
                const V_SeparatingPlane record = pieces[i]->separatingPlanes->Item(r);
                const V_SeparatingPlane first = pieces[i]->separatingPlanes->Item(0);
                oneNormal = oneNormal && record.normal == first.normal;
                const int16_t at[3] = {record.point.x, record.point.y, record.point.z};
                for (int a = 0; a < 3; ++a) {
                    box.min[a] = r == 0 ? at[a] : std::min(box.min[a], at[a]);
                    box.max[a] = r == 0 ? at[a] : std::max(box.max[a], at[a]);
                }
                most = std::max(most, int64_t{record.normal.x} * at[0] + int64_t{record.normal.y} * at[1] +
                                          int64_t{record.normal.z} * at[2]);
            }
            const V_SharedPlanes* shared = pieces[i]->SharedPlanes();
            ASSERT_EQ(shared != nullptr, oneNormal) << "piece " << i;
            if (shared != nullptr) {
                EXPECT_EQ(shared->normal, pieces[i]->separatingPlanes->Item(0).normal);
                EXPECT_EQ(shared->box, box);
                EXPECT_EQ(shared->most, most);
            }
        }
    };
    std::mt19937 random(7);
    for (int step = 0; step < 600; ++step) {
        const int i = static_cast<int>(random() % kPieces);
        const int j = (i + 1 + static_cast<int>(random() % (kPieces - 1))) % kPieces;
        std::optional<V_TurnScope> turn;
        if (random() % 2 == 0)
            turn.emplace();
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            ComputeSeparatingPlane(pieces[i], pieces[j]);
            ++model[i][j];
            ++model[j][i];
            break;
        case 3:  // one side alone: found by search when cleared
            ASSERT_TRUE(pieces[i]->AddSeparatingPlane(
                pieces[j], V_Point16{static_cast<int16_t>(step % 7), 2, static_cast<int16_t>(-step % 5)},
                V_Direction16{256, 0, 0}));
            ++model[i][j];
            break;
        case 4:
        case 5:
            pieces[i]->RemoveSeparatingPlane(pieces[j]);
            model[i][j] = std::max(model[i][j] - 1, 0);
            break;
        default:
            // Each record asks its partner to drop one record for this piece.
            for (int k = 0; k < kPieces; ++k) {
                model[k][i] = std::max(model[k][i] - model[i][k], 0);
                model[i][k] = 0;
            }
            pieces[i]->ClearSeparatingPlanes();
            break;
        }
        check(step);
        if (HasFailure())
            return;
    }
}

// A piece's kept face planes are those gathered afresh after every change of its world
// geometry: moves, turns about the vertical (which keep the vertices the faces name and
// round them anew), mirroring that reverses the faces' lists, mirrored turns, a slice, a
// rebuild to other heights, and a face dropped behind the piece's back.
TEST_F(PieceTest, KeptFacePlanesFollowTheGeometry)
{
    V_Object3D* box = Box(-3, -2, 0, 3, 2, 5);
    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        V_FacePlaneSet kept;
        ASSERT_TRUE(P(box)->KeptFacePlanes(kept));
        std::vector<V_FaceStart> faces;
        std::vector<V_NamedVertex> vertices;
        std::vector<int32_t> uses;
        GatherFacePlanes(*P(box), faces, vertices, uses);
        ASSERT_EQ(kept.faces.size(), faces.size());
        ASSERT_EQ(kept.vertices.size(), vertices.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            EXPECT_EQ(kept.faces[i].point, faces[i].point);
            EXPECT_EQ(kept.faces[i].normal, faces[i].normal);
        }
        for (size_t i = 0; i < vertices.size(); ++i) {
            EXPECT_EQ(std::tie(kept.vertices[i].x, kept.vertices[i].y, kept.vertices[i].z, kept.vertices[i].uses),
                      std::tie(vertices[i].x, vertices[i].y, vertices[i].z, vertices[i].uses));
        }
        EXPECT_EQ(kept.centre, P(box)->worldCentre);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as built", [] {}},
        {"moved", [&] { box->Translate(F(40), F(-7), 0); }},
        {"turned", [&] { box->TurnAboutVertical(F(0.3)); }},
        {"turned again", [&] { box->TurnAboutVertical(F(1.9)); }},
        {"turned by half units", [&] { box->TurnAboutVertical(F(0.77)); }},
        {"mirrored", [&] { box->SetScale(-gFixedOne, gFixedOne, gFixedOne); }},
        {"turned mirrored", [&] { box->TurnAboutVertical(F(2.4)); }},
        {"mirrored back", [&] { box->SetScale(gFixedOne, gFixedOne, gFixedOne); }},
        {"turned back", [&] { box->TurnAboutVertical(F(0.3)); }},
        {"sliced", [&] { box->AddSlicePlane(Plane(-1, -1, 0, 1)); }},
        {"turned sliced", [&] { box->TurnAboutVertical(F(1.1)); }},
        {"rebuilt", [&] { box->AdjustHeights(F(2), F(-1)); }},
        {"turned rebuilt", [&] { box->TurnAboutVertical(F(0.5)); }},
        {"turned rebuilt again", [&] { box->TurnAboutVertical(F(2.9)); }},
        {"face dropped unannounced, then moved",
         [&] {
             V_Piece* piece = P(box);
             piece->Polygon(0)->Destroy();
             ASSERT_EQ(piece->polygons->Remove(0), 0);
             box->Translate(F(1), 0, 0);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        same(step.name);
    }
}

// A piece of many corners (a 300-sided prism of radius 100, 600 corners) against a box
// beside it: the box's face towards the prism takes all of it only when the prism stays
// more than a unit behind that face.
TEST_F(PieceTest, FacePlanesAgainstPiecesOfManyCorners)
{
    V_Object3D* prism = Shape(kShapePrism, 1, RegularOutline(300, 100), 5, -5);
    ASSERT_GT(prism->worldVertices->Count(), 512);
    struct Case {
        const char* name;
        double x0;  // the box's face towards the prism
        bool found;
    };
    const Case cases[] = {
        {"three units apart", 103, true},
        {"a unit apart counts as touching", 101, true},
        {"overlapping by two units", 98, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* box = Box(c.x0, -4, -4, c.x0 + 6, 4, 4);
        V_Point16 point{};
        V_Direction16 normal{};
        ASSERT_EQ(FindFacePlane(*P(box), *P(prism), point, normal), c.found);
        if (c.found) {
            EXPECT_EQ(point.x, c.x0);
            EXPECT_EQ(normal, (V_Direction16{-256, 0, 0}));
        }
        // The prism's side faces towards +x hold the box on their outer side while apart.
        EXPECT_EQ(FindFacePlane(*P(prism), *P(box), point, normal), c.x0 > 100.5);
    }
}

// Objects linked while a batch is open, one of them removed and destroyed before it
// closes and others linked after: the planes the batch makes are those linking one by one
// makes, and none names the destroyed object (ASan sees any use of it).
TEST_F(PieceTest, PlaneBatchForgetsObjectsDestroyedWhileOpen)
{
    // Each box's planes as (partner's place, point, normal), boxes in order.
    using Planes = std::vector<std::tuple<int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>>;
    Planes made[2];
    for (const bool batched : {true, false}) {
        SCOPED_TRACE(batched ? "batched" : "one by one");
        V_PlaneBatch::enabled = batched;
        std::vector<V_Object3D*> kept;
        {
            V_PlaneBatch batch(root);
            for (int i = 0; i < 4; ++i) {
                V_Object3D* box = Box(1.5 * i, -1, -1, 1.5 * i + 2, 1, 1);
                Adopt(root, box);
                kept.push_back(box);
            }
            V_Object3D* gone = kept[1];
            root->RemoveChild(gone);
            gone->Destroy();
            kept.erase(kept.begin() + 1);
            for (int i = 0; i < 2; ++i) {
                V_Object3D* box = Box(1.5 * i + 0.5, 0.5, -1, 1.5 * i + 2.5, 2.5, 1);
                Adopt(root, box);
                kept.push_back(box);
            }
        }
        for (V_Object3D* box : kept) {
            for (int32_t n = 0; n < P(box)->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane plane = P(box)->separatingPlanes->Item(n);
                const auto at = std::find_if(kept.begin(), kept.end(), [&](V_Object3D* o) { return P(o) == plane.other; });
                ASSERT_NE(at, kept.end());
                made[batched ? 0 : 1].emplace_back(static_cast<int>(at - kept.begin()), plane.point.x, plane.point.y,
                                                   plane.point.z, plane.normal.x, plane.normal.y, plane.normal.z);
            }
        }
        for (V_Object3D* box : kept)
            root->RemoveChild(box);
        for (V_Object3D* box : kept)
            box->Destroy();
    }
    V_PlaneBatch::enabled = true;
    EXPECT_GT(made[0].size(), 6u);
    EXPECT_EQ(made[0], made[1]);
}

// A batch keeps each object's last entry, a note or a forgetting (its object destroyed,
// its address free for another): a forgetting after an object's note drops it, a note
// after its forgetting counts. Two overlapping boxes are linked in a batch, then forgotten
// and noted again in turn; the batch makes their plane only when one of them ends noted.
TEST_F(PieceTest, PlaneBatchKeepsTheLastOfEachObjectsNotesAndForgettings)
{
    enum Step { ForgetA, ForgetB, NoteA };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool planed;
    };
    const Case cases[] = {
        {"both noted", {}, true},
        {"one forgotten", {ForgetA}, true},
        {"both forgotten", {ForgetA, ForgetB}, false},
        {"both forgotten, one noted again", {ForgetA, ForgetB, NoteA}, true},
        {"noted again, then forgotten", {ForgetB, NoteA, ForgetA}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Object3D* a = Box(0, -1, -1, 2, 1, 1);
        V_Object3D* b = Box(1.5, -1, -1, 3.5, 1, 1);
        {
            V_PlaneBatch batch(root);
            Adopt(root, a);
            Adopt(root, b);
            for (const Step step : c.steps) {
                if (step == NoteA)
                    ASSERT_TRUE(V_PlaneBatch::Note(root, a));
                else
                    V_PlaneBatch::Forget(step == ForgetA ? a : b);
            }
        }
        EXPECT_EQ(P(a)->FindSeparatingPlane(P(b)) != nullptr, c.planed);
        EXPECT_EQ(P(b)->FindSeparatingPlane(P(a)) != nullptr, c.planed);
        root->RemoveChild(a);
        root->RemoveChild(b);
        a->Destroy();
        b->Destroy();
    }
}

// A batch takes each object's faces as the object was when last linked; objects moved,
// rebuilt or regrouped after their first link while the batch is open must come out with
// the planes linking one by one gives them, which pair them as they end up, not as they
// were first linked.
TEST_F(PieceTest, PlaneBatchTakesObjectsAsTheirLastLinkLeftThem)
{
    // Each box's planes as (partner's place, point, normal), boxes in order.
    using Planes = std::vector<std::tuple<int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>>;
    Planes made[2];
    Planes before;  // one by one, with nothing moved
    for (const int run : {0, 1, 2}) {
        const bool batched = run == 0;
        const bool moved = run != 2;
        V_PlaneBatch::enabled = batched;
        std::vector<V_Object3D*> boxes;
        V_Object3D* group = New();
        group->MakeGroup();
        {
            V_PlaneBatch batch(root);
            for (int i = 0; i < 4; ++i) {
                V_Object3D* box = Box(2.5 * i, -1, -1, 2.5 * i + 2, 1, 1);
                boxes.push_back(box);
                Adopt(i == 3 ? group : root, box);
            }
            Adopt(root, group);
            if (moved) {
                // Across its neighbour: the plane between them turns round.
                boxes[0]->Translate(F(5), F(0.5), 0);
                // A new piece for the box, taller.
                boxes[2]->AdjustHeights(F(2), 0);
                // The group moves its box with it.
                group->Translate(F(-1), F(0.75), 0);
            }
        }
        Planes& out = moved ? made[batched ? 0 : 1] : before;
        for (V_Object3D* box : boxes) {
            for (int32_t n = 0; n < P(box)->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane plane = P(box)->separatingPlanes->Item(n);
                const auto at = std::find_if(boxes.begin(), boxes.end(), [&](V_Object3D* o) { return P(o) == plane.other; });
                ASSERT_NE(at, boxes.end());
                out.emplace_back(static_cast<int>(at - boxes.begin()), plane.point.x, plane.point.y, plane.point.z,
                                 plane.normal.x, plane.normal.y, plane.normal.z);
            }
        }
        root->RemoveChild(group);
        for (int i = 0; i < 3; ++i)
            root->RemoveChild(boxes[static_cast<size_t>(i)]);
        for (int i = 0; i < 3; ++i)
            boxes[static_cast<size_t>(i)]->Destroy();
        group->Destroy();
    }
    V_PlaneBatch::enabled = true;
    EXPECT_GT(made[0].size(), 4u);
    EXPECT_NE(made[1], before);  // the moves matter to the planes
    EXPECT_EQ(made[0], made[1]);
}

// Memory running out while a batch is open, at each allocation in turn, once and for good:
// no link may be half noted. Every piece's planes are then those linking one by one
// makes, less any a failed allocation could not hold: never a plane twice, never one in
// another order, never one naming an object that was not linked.
TEST_F(PieceTest, PlaneBatchOutOfMemoryKeepsPlanesSound)
{
    // Per box, its planes as (partner's place, point, normal), in list order.
    using Plane = std::tuple<int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>;
    using Planes = std::vector<std::vector<Plane>>;
    constexpr int kBoxes = 6;
    const auto run = [&](bool batched, int64_t failAt, GlobalMemoryFault kind, bool& hit) {
        std::vector<V_Object3D*> boxes;
        for (int i = 0; i < kBoxes; ++i)
            boxes.push_back(Box(1.5 * i, 0.4 * (i % 2), -1, 1.5 * i + 2, 0.4 * (i % 2) + 2, 1));
        V_PlaneBatch::enabled = batched;
        {
            GlobalMemoryFaultScope fault(failAt, kind);
            {
                V_PlaneBatch batch(root);
                for (V_Object3D* box : boxes)
                    Adopt(root, box);
            }
            hit = GlobalMemoryFaultHit();
        }
        V_PlaneBatch::enabled = true;
        Planes out(kBoxes);
        for (int i = 0; i < kBoxes; ++i) {
            const V_Piece* piece = P(boxes[static_cast<size_t>(i)]);
            for (int32_t n = 0; n < piece->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane plane = piece->separatingPlanes->Item(n);
                const auto at = std::find_if(boxes.begin(), boxes.end(), [&](V_Object3D* o) { return P(o) == plane.other; });
                EXPECT_NE(at, boxes.end());
                EXPECT_EQ((*at)->parent, root);
                out[static_cast<size_t>(i)].emplace_back(static_cast<int>(at - boxes.begin()), plane.point.x,
                                                         plane.point.y, plane.point.z, plane.normal.x, plane.normal.y,
                                                         plane.normal.z);
            }
        }
        for (V_Object3D* box : boxes) {
            if (box->parent == root)
                root->RemoveChild(box);
            box->Destroy();
        }
        return out;
    };
    bool hit = false;
    const Planes reference = run(false, std::numeric_limits<int64_t>::max(), GlobalMemoryFault::Once, hit);
    size_t planes = 0;
    for (const auto& list : reference)
        planes += list.size();
    ASSERT_GT(planes, 8u);
    for (const GlobalMemoryFault kind : {GlobalMemoryFault::Once, GlobalMemoryFault::Persistent}) {
        int whole = 0;  // runs that lost nothing although an allocation failed
        hit = true;
        for (int64_t n = 1; hit && n < 5000; ++n) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << (kind == GlobalMemoryFault::Once ? " once" : " for good"));
            const Planes made = run(true, n, kind, hit);
            if (!hit) {
                EXPECT_EQ(made, reference);
                break;
            }
            whole += made == reference ? 1 : 0;
            for (size_t i = 0; i < made.size(); ++i) {
                const auto& want = reference[i];
                auto next = want.begin();
                for (const Plane& plane : made[i]) {
                    next = std::find(next, want.end(), plane);
                    ASSERT_NE(next, want.end()) << "box " << i << ": a plane twice, out of order or not made one by one";
                    ++next;
                }
            }
        }
        EXPECT_FALSE(hit) << "the runs never got past the allocations";
        if (kind == GlobalMemoryFault::Once) {
            EXPECT_GT(whole, 0) << "no failure was one the batch could make up for";
        }
    }
}

TEST_F(PieceTest, TreeKeepsNeighboursAndPlanesInStep)
{
    V_Object3D* a = Box(-1, -1, -1, 1, 1, 1);
    V_Object3D* b = Box(1.5, -1, -1, 3.5, 1, 1);
    V_Object3D* group = New();
    group->MakeGroup();
    Adopt(root, a);
    Adopt(root, group);
    Adopt(group, b);
    V_Piece* rootPiece = P(root);
    EXPECT_EQ(rootPiece->NeighbourCount(), 2);  // the group is flattened
    ASSERT_NE(P(a)->FindSeparatingPlane(P(b)), nullptr);
    EXPECT_EQ(P(a)->SeparatingPlaneCount(), 1);
    // Moving and rebuilding replace the plane, never add a second.
    b->Translate(F(0.25), 0, 0);
    b->AdjustHeights(F(1), 0);
    group->Translate(0, F(0.25), 0);
    EXPECT_EQ(P(a)->SeparatingPlaneCount(), 1);
    EXPECT_EQ(P(b)->SeparatingPlaneCount(), 1);
    EXPECT_EQ(rootPiece->NeighbourCount(), 2);
    // Leaving the tree takes its pieces out of the neighbours and its planes away.
    root->RemoveChild(group);
    EXPECT_EQ(rootPiece->NeighbourCount(), 1);
    EXPECT_EQ(P(a)->SeparatingPlaneCount(), 0);
    loose.push_back(group);
    // A destroyed object leaves no record behind in its partners.
    group->RemoveChild(b);
    loose.push_back(b);
    Adopt(root, b);
    EXPECT_EQ(P(a)->SeparatingPlaneCount(), 1);
    std::erase(loose, b);
    b->Destroy();
    EXPECT_EQ(P(a)->SeparatingPlaneCount(), 0);
    EXPECT_EQ(rootPiece->NeighbourCount(), 1);
    // A child's pieces are the neighbours of a shape's piece.
    V_Object3D* inner = Box(-0.5, -0.5, -0.5, 0.5, 0.5, 0.5);
    Adopt(a, inner);
    EXPECT_EQ(P(a)->NeighbourCount(), 1);
    a->AdjustHeights(F(1), 0);
    EXPECT_EQ(P(a)->NeighbourCount(), 1);
}

// A piece's neighbours lose every entry of a piece taken out, wherever it lies and however
// often it was listed, the others keeping their order: every placement in lists of up to
// eleven entries (the list is read several entries at a time, with a tail apart).
TEST_F(PieceTest, RemovingANeighbourTakesEachOfItsEntriesAndKeepsTheOrder)
{
    V_Object3D* holder = Box(-10, -10, -10, 10, 10, 10);
    V_Object3D* gone = Box(0, 0, 0, 1, 1, 1);
    std::vector<V_Object3D*> others;
    for (int i = 0; i < 11; ++i)
        others.push_back(Box(i, 2, 0, i + 1, 3, 1));
    V_Piece* list = P(holder);
    int32_t cases = 0;
    for (int n = 0; n <= 11; ++n) {
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            if (list->neighbours != nullptr) {
                ASSERT_EQ(list->neighbours->SetCount(0), 0);
            }
            std::vector<const V_Piece*> kept;
            for (int i = 0; i < n; ++i) {
                V_Object3D* o = (mask >> i & 1u) != 0 ? gone : others[static_cast<size_t>(i)];
                list->AddNeighbours(o);
                if (o != gone)
                    kept.push_back(P(o));
            }
            list->RemoveNeighbour(P(gone));
            std::vector<const V_Piece*> left;
            for (int32_t i = 0; i < list->NeighbourCount(); ++i)
                left.push_back(list->neighbours->Item(i));
            ASSERT_EQ(left, kept) << n << " entries, mask " << mask;
            ++cases;
        }
    }
    EXPECT_EQ(cases, 4095);
    ASSERT_EQ(list->neighbours->SetCount(0), 0);
}

TEST_F(PieceTest, ClassifyPointToleranceAndRoot)
{
    // A right prism over the triangle (0, 0), (0, 600), (600, 0): its slanted face runs
    // through the box, so points just beyond it are inside the box and the sphere.
    const std::vector<V_Point2> triangle = {{0, 0}, {0, F(600)}, {F(600), 0}};
    V_Object3D* o = Shape(kShapePrism, 1, triangle, 300, -300);
    const V_Piece* piece = P(o);
    const V_PiecePolygon* slanted = nullptr;
    for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
        if (piece->Polygon(i)->worldNormal.x > 0 && piece->Polygon(i)->worldNormal.y > 0)
            slanted = piece->Polygon(i);
    }
    ASSERT_NE(slanted, nullptr);
    const V_Vector3 first = o->worldVertices->Item(slanted->Indexes()[0]);
    const auto kj = [&](V_Point16 p, int64_t& k, int64_t& j) {
        const int32_t dx = RoundToUnits(first.x) - p.x, dy = RoundToUnits(first.y) - p.y,
                      dz = RoundToUnits(first.z) - p.z;
        k = int64_t{slanted->worldNormal.x} * dx + int64_t{slanted->worldNormal.y} * dy +
            int64_t{slanted->worldNormal.z} * dz;
        j = (std::abs(dx) + std::abs(dy) + std::abs(dz)) >> 1;
    };
    // On the plane (K = 0): boundary.
    EXPECT_EQ(piece->ClassifyPoint(V_Point16{300, 300, 0}), kPointOnBoundary);
    EXPECT_EQ(piece->ClassifyPoint(V_Point16{100, 100, 0}), kPointInside);
    // Walk outwards along the diagonal: find K = -J (still boundary) and K = -J - 1.
    bool sawEdge = false, sawBeyond = false;
    for (int16_t y = 0; y < 600 && !(sawEdge && sawBeyond); ++y) {
        for (int16_t x = 300; x < 600; ++x) {
            const V_Point16 p{x, y, 0};
            int64_t k = 0, j = 0;
            kj(p, k, j);
            if (k == -j) {
                EXPECT_EQ(piece->ClassifyPoint(p), kPointOnBoundary) << x << "," << y;
                sawEdge = true;
            } else if (k == -j - 1) {
                EXPECT_EQ(piece->ClassifyPoint(p), kPointOutside) << x << "," << y;
                sawBeyond = true;
            }
        }
    }
    EXPECT_TRUE(sawEdge);
    EXPECT_TRUE(sawBeyond);
    // Outside the box.
    EXPECT_EQ(piece->ClassifyPoint(V_Point16{-1, 10, 0}), kPointOutside);
    EXPECT_EQ(o->ClassifyPoint(V_Point16{100, 100, 0}), kPointInside);
    // The world root holds everything; an empty object nothing; a group without pieces
    // nothing.
    EXPECT_EQ(root->ClassifyPoint(V_Point16{-30000, 30000, 7}), kPointInside);
    EXPECT_EQ(P(root)->ClassifyPoint(V_Point16{-30000, 30000, 7}), kPointInside);
    V_Object3D* empty = New();
    loose.push_back(empty);
    EXPECT_EQ(empty->ClassifyPoint(V_Point16{}), kPointOutside);
}

TEST_F(PieceTest, SlicingPlanes)
{
    struct Case {
        const char* name;
        double a, b, c, d;  // keeps a x + b y + c z + d >= 0
        int polygons;
        int capVertices;    // 0: no cap
        int newVertices;
    };
    const Case cases[] = {
        {"halved", 0, 0, -1, 0, 6, 4, 4},
        {"missing the piece", 0, 0, -1, 20, 6, 0, 0},
        {"removing the piece", 0, 0, -1, -20, 0, 0, 0},
        {"through three vertices", -1, -1, -1, 10, 7, 3, 0},
        {"along two edges", -1, -1, 0, 0, 5, 4, 0},
        {"touching one vertex", -1, -1, -1, -30, 0, 0, 0},
        {"cutting off a corner", -1, -1, -1, 25, 7, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* cube = Box(-10, -10, -10, 10, 10, 10);
        V_Surface* capSurface = nullptr;
        cube->AddSlicePlane(Plane(c.a, c.b, c.c, c.d));
        const V_Piece* piece = P(cube);
        EXPECT_EQ(piece->PolygonCount(), c.polygons);
        EXPECT_EQ(cube->modelVertices->Count(), 8 + c.newVertices);
        const V_PiecePolygon* cap = piece->FindPolygon(6);
        if (c.capVertices == 0) {
            EXPECT_EQ(cap, nullptr);
            continue;
        }
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->IndexCount(), c.capVertices);
        std::vector<uint16_t> distinct(cap->Indexes(), cap->Indexes() + cap->IndexCount());
        std::sort(distinct.begin(), distinct.end());
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // The cap faces out of the kept part: against the plane's normal.
        const double dot = -(c.a * cap->modelNormal.x + c.b * cap->modelNormal.y + c.c * cap->modelNormal.z);
        EXPECT_GT(dot, 0);
        ExpectOutwardNormals(cube, false);
        // Every kept vertex lies on the kept side; the cap's surface is linked when it
        // exists at build time.
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            for (const auto& v : Corners(cube, piece->Polygon(i), false))
                EXPECT_GE(c.a * v[0] + c.b * v[1] + c.c * v[2] + c.d, -1e-3);
        }
        capSurface = cube->GetSurface(6);
        cube->Rebuild();
        EXPECT_EQ(P(cube)->FindPolygon(6)->surface, capSurface);
    }
    // The halved cube: the four sides are quadrilaterals.
    V_Object3D* cube = Box(-10, -10, -10, 10, 10, 10);
    cube->AddSlicePlane(Plane(0, 0, -1, 0));
    for (int32_t f = 1; f <= 4; ++f) {
        ASSERT_NE(P(cube)->FindPolygon(f), nullptr);
        EXPECT_EQ(P(cube)->FindPolygon(f)->IndexCount(), 4);
    }
    EXPECT_EQ(P(cube)->FindPolygon(0), nullptr);
    EXPECT_EQ(cube->worldBox.max[2], 0);

    // A corner cut off: the three faces meeting there become pentagons, outgrowing the
    // index room their polygons were made with; their lists stay whole.
    V_Object3D* corner = Box(-10, -10, -10, 10, 10, 10);
    corner->AddSlicePlane(Plane(-1, -1, -1, 25));
    int32_t pentagons = 0;
    for (int32_t i = 0; i < P(corner)->PolygonCount(); ++i) {
        const V_PiecePolygon* polygon = P(corner)->Polygon(i);
        if (polygon->IndexCount() != 5)
            continue;
        ++pentagons;
        std::vector<uint16_t> distinct(polygon->Indexes(), polygon->Indexes() + 5);
        std::sort(distinct.begin(), distinct.end());
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_LT(distinct.back(), corner->modelVertices->Count());
    }
    EXPECT_EQ(pentagons, 3);

    // An open sheet: its one cut edge never closes a loop, so no cap; the cut stays.
    V_Object3D* sheet = Mesh({{0, 0, 0}, {F(10), 0, 0}, {F(10), F(10), 0}, {0, F(10), 0}}, {{0, 1, 2, 3}});
    sheet->AddSlicePlane(Plane(-1, 0, 0, 5));
    ASSERT_EQ(P(sheet)->PolygonCount(), 1);
    EXPECT_EQ(P(sheet)->Polygon(0)->IndexCount(), 4);
    EXPECT_EQ(P(sheet)->FindPolygon(1), nullptr);
    EXPECT_EQ(sheet->worldBox.max[0], 5);
}

// Boxes round outward, each side on its own: floors below, ceilings above, whole units
// kept, and a ceiling past the 16-bit range clamped; every polygon widens a box as its
// corners rounded one by one would.
TEST_F(PieceTest, BoxesRoundOutwardCornerByCorner)
{
    struct Case {
        const char* name;
        double corners[6];  // x0 y0 z0 x1 y1 z1
        int16_t min[3], max[3];
    };
    const Case cases[] = {
        {"whole units", {-2, -3, -4, 2, 3, 4}, {-2, -3, -4}, {2, 3, 4}},
        {"fractions either side of zero", {-1.5, -2.25, -0.75, 1.25, 2.5, 0.5}, {-2, -3, -1}, {2, 3, 1}},
        {"fractions on one side", {0.25, 1.75, 2.5, 3.5, 4.25, 6.75}, {0, 1, 2}, {4, 5, 7}},
        {"ceiling past 16 bits", {-32768, -10, 0, 32767.5, 10.125, 1}, {-32768, -10, 0}, {32767, 11, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* box = Box(c.corners[0], c.corners[1], c.corners[2], c.corners[3], c.corners[4], c.corners[5]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box->worldBox.min[k], c.min[k]) << "axis " << k;
            EXPECT_EQ(box->worldBox.max[k], c.max[k]) << "axis " << k;
        }
        int32_t checked = 0;
        EXPECT_EQ(scene_test::PolygonsBoxedOtherwise(box, checked), 0);
        EXPECT_EQ(checked, 6 * 4);
    }
}

// A frame reads of every face it sets up and draws the fields from kFrameLinesOffset on
// and the indexes kept beside the record: two whole cache lines for a face of up to four
// corners, wherever a piece places the record. Records of other sizes, placed on whole
// lines in one block, keep their indexes apart, and the piece says they differ in size.
TEST_F(PieceTest, FaceRecordsGiveAFrameTwoWholeLines)
{
    constexpr uintptr_t kLine = 64;
    V_Object3D* box = Box(-1, -1, -1, 1, 1, 1);
    const V_Piece* built = P(box);
    ASSERT_EQ(built->PolygonCount(), 6);
    EXPECT_EQ(built->polygonRecordBytes, V_PiecePolygon::RecordBytes(4));
    for (int32_t i = 0; i < built->PolygonCount(); ++i) {
        SCOPED_TRACE(i);
        const V_PiecePolygon& g = *built->Polygon(i);
        const auto* record = reinterpret_cast<const uint8_t*>(&g);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % kLine, 0u);
        EXPECT_EQ(record, built->polygonBlock + static_cast<size_t>(i) * built->polygonRecordBytes);
        const auto within = [&](const void* begin, size_t bytes) {
            const auto* b = static_cast<const uint8_t*>(begin);
            return b >= record + V_PiecePolygon::kFrameLinesOffset &&
                   b + bytes <= record + V_PiecePolygon::kFrameLinesOffset + 2 * kLine;
        };
        const std::pair<const void*, size_t> read[] = {
            {&g.piece, sizeof g.piece},
            {&g.surface, sizeof g.surface},
            {&g.indexes, sizeof g.indexes},
            {&g.visibleIndexes, sizeof g.visibleIndexes},
            {&g.color, sizeof g.color},
            {&g.litColor, sizeof g.litColor},
            {&g.worldNormal, sizeof g.worldNormal},
            {&g.colorWord, sizeof g.colorWord},
            {&g.faceIndex, sizeof g.faceIndex},
            {&g.classification, sizeof g.classification},
            {&g.clippedAway, sizeof g.clippedAway},
            {&g.ownIndexes, sizeof g.ownIndexes},
            {g.Indexes(), 4 * sizeof(uint16_t)},
        };
        for (size_t f = 0; f < std::size(read); ++f)
            EXPECT_TRUE(within(read[f].first, read[f].second)) << "field " << f;
    }

    auto* piece = NewObject<V_Piece>();
    ASSERT_EQ(piece->Init(box), 0);
    const int32_t sizes[] = {3, 4, 5, 9, 40};
    std::vector<std::vector<uint16_t>> lists;
    size_t bytes = 0;
    for (const int32_t n : sizes) {
        std::vector<uint16_t>& list = lists.emplace_back();
        for (int32_t k = 0; k < n; ++k)
            list.push_back(static_cast<uint16_t>((k + n) % 8));
        bytes += V_PiecePolygon::RecordBytes(n);
    }
    piece->ReservePolygonRecords(bytes);
    for (const std::vector<uint16_t>& list : lists)
        ASSERT_EQ(piece->AddPolygon(list.data(), static_cast<int32_t>(list.size()), 1, nullptr), 0);
    EXPECT_EQ(piece->polygonBlockUsed, bytes);
    EXPECT_EQ(piece->polygonRecordBytes, 0u);
    for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const V_PiecePolygon* g = piece->Polygon(i);
        EXPECT_EQ(g->inPieceBlock, 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % kLine, 0u);
        EXPECT_EQ(std::vector<uint16_t>(g->Indexes(), g->Indexes() + g->IndexCount()), lists[static_cast<size_t>(i)]);
    }
    piece->Destroy();
}

// A built shape's faces share one block sized exactly for them; a piece's block gives a
// refused polygon's room back and sends polygons beyond it to blocks of their own, and
// everything is released once (the sanitizers check the frees).
TEST_F(PieceTest, PolygonRecordsShareThePieceBlock)
{
    struct Case {
        const char* name;
        uint8_t kind;
        int segments;
        int points;
    };
    const Case cases[] = {
        {"prism", kShapePrism, 1, 5},   {"cone", kShapeCone, 1, 6},          {"double cone", kShapeDoubleCone, 1, 4},
        {"dome", kShapeDome, 3, 7},     {"ellipsoid", kShapeEllipsoid, 4, 5}, {"many-sided prism", kShapePrism, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* o = Shape(c.kind, c.segments, RegularOutline(c.points, 3.0), 4, -2);
        const V_Piece* piece = P(o);
        ASSERT_EQ(piece->PolygonCount(), o->OwnFaceCount());
        for (int32_t i = 0; i < piece->PolygonCount(); ++i)
            EXPECT_EQ(piece->Polygon(i)->inPieceBlock, 1) << "face " << i;
        EXPECT_NE(piece->polygonBlock, nullptr);
        EXPECT_EQ(piece->polygonBlockUsed, piece->polygonBlockBytes);
        // Every vertex lies on a face, so the boxes may take the vertices as they lie.
        EXPECT_EQ(piece->namesEveryVertex, 1);
    }

    V_Object3D* box = Box(-1, -1, -1, 1, 1, 1);
    auto* piece = NewObject<V_Piece>();
    ASSERT_EQ(piece->Init(box), 0);
    const size_t quad = V_PiecePolygon::RecordBytes(4);
    piece->ReservePolygonRecords(2 * quad);
    const uint16_t good[4] = {0, 1, 5, 4};
    const uint16_t outside[4] = {0, 1, 5, 99};
    EXPECT_EQ(piece->AddPolygon(outside, 4, 1, nullptr), -1);
    EXPECT_EQ(piece->polygonBlockUsed, 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(piece->AddPolygon(good, 4, 1, nullptr), 0);
    ASSERT_EQ(piece->PolygonCount(), 3);
    EXPECT_EQ(piece->polygonBlockUsed, 2 * quad);
    EXPECT_EQ(static_cast<void*>(piece->Polygon(0)), static_cast<void*>(piece->polygonBlock));
    EXPECT_EQ(static_cast<void*>(piece->Polygon(1)), static_cast<void*>(piece->polygonBlock + quad));
    EXPECT_EQ(piece->Polygon(2)->inPieceBlock, 0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::vector<uint16_t>(piece->Polygon(i)->Indexes(), piece->Polygon(i)->Indexes() + 4),
                  std::vector<uint16_t>(good, good + 4));
    }
    // A list that outgrows the room beside its record moves to a block of its own.
    ASSERT_EQ(piece->Polygon(1)->indexes->SetCount(30), 0);
    EXPECT_EQ(piece->Polygon(1)->indexes->BlockLent(), false);
    // Dropped one by one, as cutting drops polygons, then the rest with the piece.
    piece->Polygon(0)->Destroy();
    ASSERT_EQ(piece->polygons->Remove(0), 0);
    piece->Destroy();
}

TEST_F(PieceTest, NegativeScalesMirror)
{
    V_Object3D* box = Box(-2, -3, -4, 2, 3, 4);
    const V_Piece* piece = P(box);
    std::vector<std::vector<uint16_t>> original;
    for (int32_t i = 0; i < piece->PolygonCount(); ++i)
        original.emplace_back(piece->Polygon(i)->Indexes(), piece->Polygon(i)->Indexes() + piece->Polygon(i)->IndexCount());
    const auto lists = [&](bool reversed) {
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            std::vector<uint16_t> expected = original[static_cast<size_t>(i)];
            if (reversed)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(std::vector<uint16_t>(piece->Polygon(i)->Indexes(),
                                            piece->Polygon(i)->Indexes() + piece->Polygon(i)->IndexCount()),
                      expected)
                << "face " << i;
        }
    };
    box->SetScale(-gFixedOne, gFixedOne, gFixedOne);
    EXPECT_EQ(piece->mirrored, 1);
    lists(true);
    ExpectOutwardNormals(box, true);
    box->SetScale(-gFixedOne, -gFixedOne, gFixedOne);
    EXPECT_EQ(piece->mirrored, 0);
    lists(false);
    ExpectOutwardNormals(box, true);
    box->SetScale(gFixedOne, -2 * gFixedOne, gFixedOne);
    lists(true);
    box->SetScale(gFixedOne, gFixedOne, gFixedOne);
    lists(false);
    ExpectOutwardNormals(box, true);
}

// World normals under extreme scales, shears and turns: a normal of length 256 through a
// reciprocal scale near 32768.0, then a shear near 32768.0, passes 32 bits many times over.
// Each polygon's world normal is checked against the same steps in doubles (the model
// normal times the 16.16 reciprocals, the shear's inverse transpose, the cached sines and
// cosines), normalized to 256: the 14-bit halving and the truncating division allow two.
TEST_F(PieceTest, WorldNormalsOfExtremeTransformsTable)
{
    V_Object3D* o = Shape(kShapePrism, 1, RegularOutline(8, 10), 5, -5);
    V_Piece* piece = P(o);
    ASSERT_GE(piece->PolygonCount(), 10);
    const Fixed tiny = 3;  // the smallest scale whose reciprocal 16.16 holds
    struct Case {
        const char* name;
        V_Vector3 scale, shear, angles;
    };
    const Fixed big = 0x7FFFFFFF;
    const Case cases[] = {
        {"shear h0 at the top of the range", {F(1), F(1), F(1)}, {big, 0, F(1)}, {}},
        {"shear h1 and h2 at the ends", {F(1), F(1), F(1)}, {0, INT32_MIN + 1, big}, {}},
        {"inverse term just inside 16.16", {F(1), F(1), F(1)}, {F(181), F(-0.5), F(181)}, {}},
        {"tiny scales", {tiny, -tiny, F(1)}, {}, {}},
        {"tiny and huge scales with a shear", {tiny, F(32767), -tiny}, {F(-32767), F(0.25), F(1)}, {}},
        {"tiny scales, a huge shear and three turns", {-tiny, tiny, tiny}, {big, F(1000), F(0.5)},
         {F(1), F(2), F(3)}},
        {"huge shear, turns near a half", {F(1), F(1), F(1)}, {F(-20000), F(30000), F(-1.5)},
         {F(3.1), F(-1.6), F(0.8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Transform* world = o->worldTransform;
        world->SetScale(c.scale);
        world->SetShear(c.shear);
        world->SetAngles(c.angles);
        piece->Transform();
        const V_Vector3& sn = world->AngleSines();
        const V_Vector3& cs = world->AngleCosines();
        const auto d = [](Fixed v) { return v / 65536.0; };
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            SCOPED_TRACE(i);
            const V_PiecePolygon* poly = piece->Polygon(i);
            double x = poly->modelNormal.x, y = poly->modelNormal.y, z = poly->modelNormal.z;
            if (world->HasScale()) {
                x *= d(gFixedDiv(gFixedOne, c.scale.x));
                y *= d(gFixedDiv(gFixedOne, c.scale.y));
                z *= d(gFixedDiv(gFixedOne, c.scale.z));
            }
            const double h0 = d(c.shear.x), h1 = d(c.shear.y), h2 = d(c.shear.z);
            z -= y * h2 + x * (h0 * h2 - h1);
            y -= x * h0;
            const auto turn = [&](double& a, double& b, Fixed s, Fixed co) {
                const double na = a * d(co) - b * d(s), nb = a * d(s) + b * d(co);
                a = na;
                b = nb;
            };
            turn(x, y, sn.z, cs.z);
            turn(y, z, sn.y, cs.y);
            turn(z, x, sn.x, cs.x);
            const double len = std::sqrt(x * x + y * y + z * z);
            ASSERT_GT(len, 0);
            EXPECT_NEAR(poly->worldNormal.x, 256 * x / len, 2);
            EXPECT_NEAR(poly->worldNormal.y, 256 * y / len, 2);
            EXPECT_NEAR(poly->worldNormal.z, 256 * z / len, 2);
        }
    }
}

TEST_F(PieceTest, ShadingFollowsLightsAndColours)
{
    V_Object3D* box = Box(-1, -1, -1, 1, 1, 1);
    box->SetColor(RGB48{0xFFFF, 0xFFFF, 0xFFFF}, kColorWordNone, kSideBoth);
    const V_PiecePolygon* top = P(box)->FindPolygon(0);
    // No lights: black, darkest shade.
    EXPECT_EQ(top->litColor[0], kColorBlack);
    EXPECT_EQ(top->shadeEntry[0], &gShadeTables[kShadeLevels - 1]);
    Adopt(root, box);
    V_LightList* lights = root->GetOrCreateLights();
    ASSERT_NE(lights, nullptr);
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(0, 0, -256);  // shines on faces whose outside looks up
    ASSERT_GE(lights->Append(light), 0);
    box->PropagateColors();
    const V_PiecePolygon* bottom = P(box)->FindPolygon(5);
    EXPECT_GT(top->litColor[0].red, bottom->litColor[0].red);
    EXPECT_LT(top->shadeEntry[0], bottom->shadeEntry[0]);
}

// Every face of `box` lit as its lists light it now: the outside from the box's list, the
// inside from its parent's, for its present normal and colours.
void ExpectShadedFromLists(const V_Object3D* box)
{
    const V_Piece* piece = box->PieceAt(0);
    for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "polygon " << i);
        const V_PiecePolygon* polygon = piece->Polygon(i);
        const V_FaceShade want = ShadeFaceSides(box->FindLights(), box->parent->FindLights(), polygon->color[0],
                                                polygon->color[1], polygon->worldNormal, kShadeLevels);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(polygon->litColor[side], want.lit[side]) << "side " << side;
            EXPECT_EQ(polygon->shadeEntry[side], &gShadeTables[std::clamp(want.level[side], 0, kShadeLevels - 1)])
                << "side " << side;
        }
    }
}

class TurnShadingTest : public PieceTest {
protected:
    void SetUp() override
    {
        PieceTest::SetUp();
        box = Box(-3, -2, 0, 3, 2, 5);
        Adopt(root, box);
        AddLight(root->GetOrCreateLights(), 0, 0, -256, RGB48{0xFFFF, 0xFFFF, 0xFFFF});
        AddLight(root->GetOrCreateLights(), 181, 0, 181, RGB48{0x2000, 0x6000, 0x2000});
        auto* own = NewObject<V_LightList>();
        ASSERT_EQ(own->Init(), 0);
        AddLight(own, 256, 0, 0, RGB48{0xFFFF, 0x4000, 0x4000});
        AddLight(own, 0, -181, -181, RGB48{0x3000, 0x3000, 0xFFFF});
        box->SetLights(own);
        box->SetColor(RGB48{0xC000, 0x8000, 0x4000}, kColorWordNone, kSideInside);
        box->SetColor(RGB48{0x5000, 0xE000, 0xA000}, kColorWordNone, kSideOutside);
    }
    static void AddLight(V_LightList* list, int16_t x, int16_t y, int16_t z, const RGB48& colour)
    {
        ASSERT_NE(list, nullptr);
        auto* light = NewObject<V_Light>();
        light->Init();
        light->SetDirection(x, y, z);
        light->SetColor(colour);
        ASSERT_GE(list->Append(light), 0);
    }
    V_Light* OwnLight(int32_t i) { return box->lights->Item(i); }

    V_Object3D* box = nullptr;
};

// A turn shades every face again for its new normal, each side from its own list: the
// outside from the object's lights, the inside from its parent's. Checked against
// ShadeFaceSides over the lists as found, for a table of angles, with lists and side
// colours that differ so that a swapped or shared list shows.
TEST_F(TurnShadingTest, TurnedFacesAreShadedFromTheirOwnLists)
{
    ASSERT_NE(box->FindLights(), root->FindLights());
    const double angles[] = {0.0, 0.3, 1.0, 1.5708, -2.5, 3.1};
    for (const double angle : angles) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        box->TurnAboutVertical(F(angle));
        ExpectShadedFromLists(box);
        // The lights tell the faces apart, so a face shaded with another's normal shows.
        std::vector<RGB48> outsides;
        for (int32_t i = 0; i < P(box)->PolygonCount(); ++i) {
            if (std::find(outsides.begin(), outsides.end(), P(box)->Polygon(i)->litColor[0]) == outsides.end())
                outsides.push_back(P(box)->Polygon(i)->litColor[0]);
        }
        EXPECT_GE(outsides.size(), 3u);
    }
}

// From turn to turn the faces follow their lights, also where a turn leaves a face's
// normal as it was: lights changed in place (no call tells the box), a light switched
// off, and shading from other lights in between must all show at the next turn.
TEST_F(TurnShadingTest, FacesFollowTheirLightsFromTurnToTurn)
{
    const auto turn = [&](double angle) { box->TurnAboutVertical(F(angle)); };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first turn", [&] { turn(0.3); }},
        // 0.0004 rad moves no side normal by a 256th.
        {"a turn too small to move a normal", [&] { turn(0.3004); }},
        {"a light's colour changed in place", [&] {
             OwnLight(0)->SetColor(RGB48{0x1000, 0xFFFF, 0x1000});
             turn(0.3);
         }},
        {"a light's direction changed in place", [&] {
             OwnLight(1)->SetDirection(0, 181, -181);
             turn(0.3004);
         }},
        {"a light switched off", [&] {
             OwnLight(0)->SetOn(0);
             turn(0.3);
         }},
        {"and on again", [&] {
             OwnLight(0)->SetOn(1);
             turn(0.3004);
         }},
        {"the parent's light changed in place", [&] {
             root->lights->Item(0)->SetColor(RGB48{0x8000, 0x2000, 0xFFFF});
             turn(0.3);
         }},
        // Shaded from other values in between, then the lights put back as the last turn
        // saw them: the faces hold the other shading until the next turn.
        {"shaded from other lights in between", [&] {
             const RGB48 was = OwnLight(0)->color;
             OwnLight(0)->SetColor(RGB48{0xFFFF, 0xFFFF, 0x0000});
             P(box)->ComputeShading();
             OwnLight(0)->SetColor(was);
             turn(0.3004);
         }},
        {"a colour of the box changed", [&] {
             box->SetColor(RGB48{0x2000, 0x2000, 0x2000}, kColorWordNone, kSideOutside);
             turn(0.3);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ExpectShadedFromLists(box);
    }
}

// Independent reference: a point well inside every face plane is inside, one well
// beyond any is outside; points near a plane are skipped (the tolerance grows with the
// distance to the face).
struct HalfSpace {
    double n[3];
    double d;  // n . p + d <= 0 inside; n unit length
};

TEST_F(PieceTest, ContainmentAgreesWithBruteForce)
{
    struct Solid {
        V_Object3D* object;
        std::vector<HalfSpace> planes;
    };
    std::vector<Solid> solids;
    const auto boxPlanes = [](double x0, double y0, double z0, double x1, double y1, double z1) {
        return std::vector<HalfSpace>{{{1, 0, 0}, -x1},  {{-1, 0, 0}, x0}, {{0, 1, 0}, -y1},
                                      {{0, -1, 0}, y0}, {{0, 0, 1}, -z1}, {{0, 0, -1}, z0}};
    };
    solids.push_back({Box(-200, -200, -50, -60, -40, 90), boxPlanes(-200, -200, -50, -60, -40, 90)});
    // A triangular prism at (40, 40): legs along x and y of 150.
    const std::vector<V_Point2> triangle = {{0, 0}, {0, F(150)}, {F(150), 0}};
    V_Object3D* prism = Shape(kShapePrism, 1, triangle, 60, -60);
    prism->SetPosition(F(40), F(40), 0);
    const double s = 1 / std::sqrt(2.0);
    solids.push_back({prism, {{{-1, 0, 0}, 40}, {{0, -1, 0}, 40}, {{s, s, 0}, -(230 * s)},
                              {{0, 0, 1}, -60}, {{0, 0, -1}, -60}}});
    // A box cut by a slanted plane: keeps x + y + z <= 150 in object space, centred at
    // (75, -125, 0), so x + y + z <= 100 in the world.
    V_Object3D* sliced = Box(0, -200, -100, 150, -50, 120);
    sliced->AddSlicePlane(Plane(-1, -1, -1, 150));
    std::vector<HalfSpace> slicedPlanes = boxPlanes(0, -200, -100, 150, -50, 120);
    const double t = 1 / std::sqrt(3.0);
    slicedPlanes.push_back({{t, t, t}, -100 * t});
    solids.push_back({sliced, slicedPlanes});
    V_Object3D* group = New();
    group->MakeGroup();
    Adopt(root, group);
    Adopt(root, solids[0].object);
    Adopt(group, solids[1].object);
    Adopt(group, solids[2].object);

    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(-260, 260);
    int checked = 0, inside = 0;
    for (int round = 0; round < 20000; ++round) {
        const V_Point16 p{static_cast<int16_t>(coord(rng)), static_cast<int16_t>(coord(rng)),
                          static_cast<int16_t>(coord(rng) / 2)};
        const Solid* holder = nullptr;
        bool ambiguous = false;
        for (const Solid& solid : solids) {
            double worst = -1e9;
            double nearest = 1e9;
            for (const HalfSpace& h : solid.planes) {
                const double dist = h.n[0] * p.x + h.n[1] * p.y + h.n[2] * p.z + h.d;
                worst = std::max(worst, dist);
                nearest = std::min(nearest, std::abs(dist));
            }
            if (nearest < 3) {
                ambiguous = true;
                break;
            }
            const int32_t expected = worst < 0 ? kPointInside : kPointOutside;
            EXPECT_EQ(solid.object->ClassifyPoint(p), expected) << p.x << "," << p.y << "," << p.z;
            if (expected == kPointInside)
                holder = &solid;
        }
        if (ambiguous)
            continue;
        ++checked;
        inside += holder != nullptr;
        auto* boundary = NewObject<V_TypedArray<V_Piece*>>();
        ASSERT_EQ(boundary->InitItems(0, 4), 0);
        const V_Piece* found = root->FindPieceContaining(p, boundary);
        EXPECT_EQ(found, holder != nullptr ? P(holder->object) : nullptr) << p.x << "," << p.y << "," << p.z;
        for (int32_t i = 0; i < boundary->Count(); ++i)
            EXPECT_EQ(boundary->Item(i)->ClassifyPoint(p), kPointOnBoundary);
        boundary->Destroy();
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(inside, 1000);
}

// Normalized directions are kept per vector; each answer must be what normalizing that
// vector gives, whatever was asked before: vectors met again after many others (so their
// kept answer was replaced), vectors differing in one component, negatives and extremes.
TEST(NormalizeTest, KeptAnswersEqualNormalizingAgain)
{
    const auto normalized = [](int32_t x, int32_t y, int32_t z) {
        while (std::abs(static_cast<int64_t>(x)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
        while (std::abs(static_cast<int64_t>(y)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
        while (std::abs(static_cast<int64_t>(z)) > 0x3FFF) { x >>= 1; y >>= 1; z >>= 1; }
        const int32_t len = IntSqrt(x * x + y * y + z * z);
        if (len == 0)
            return V_Direction16{};
        return V_Direction16{static_cast<int16_t>(x * 256 / len), static_cast<int16_t>(y * 256 / len),
                             static_cast<int16_t>(z * 256 / len)};
    };
    std::vector<std::array<int32_t, 3>> vectors = {
        {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, F(1)}, {0, 0, -F(1)}, {F(256), 0, 0}, {0, F(-256), 0},
        {INT32_MAX, INT32_MIN, 0}, {INT32_MIN, INT32_MIN, INT32_MIN}, {3000, 4000, 0}, {3000, 4000, 1},
    };
    std::mt19937 rng(0x6e0);
    for (int i = 0; i < 3000; ++i) {
        const auto component = [&rng](int k) {
            return static_cast<int32_t>(rng()) >> (k + static_cast<int>(rng() % 20));
        };
        vectors.push_back({component(0), component(1), component(2)});
    }
    for (int round = 0; round < 2; ++round) {
        for (const auto& v : vectors) {
            SCOPED_TRACE(testing::Message() << "round " << round << ": " << v[0] << ", " << v[1] << ", " << v[2]);
            ASSERT_EQ(Normalize256(v[0], v[1], v[2]), normalized(v[0], v[1], v[2]));
            ASSERT_EQ(Normalize256(v[0], v[1], v[2] + 1), normalized(v[0], v[1], v[2] + 1));
        }
    }
}

TEST_F(PieceTest, NormalizeAndInterpolate)
{
    EXPECT_EQ(Normalize256(0, 0, 0), (V_Direction16{}));
    EXPECT_EQ(Normalize256(5, 0, 0), (V_Direction16{256, 0, 0}));
    EXPECT_EQ(Normalize256(0, -0x7FFFFFFF, 0), (V_Direction16{0, -256, 0}));
    const V_Direction16 d = Normalize256(3000, 4000, 0);
    EXPECT_EQ(d, (V_Direction16{153, 204, 0}));
    const V_Vector3 m = InterpolatePoint(V_Vector3{0, 0, 0}, V_Vector3{F(10), F(-10), F(4)}, 1.0, -3.0);
    EXPECT_EQ(m, (V_Vector3{F(2.5), F(-2.5), F(1)}));
}

}  // namespace
