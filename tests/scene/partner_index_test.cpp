// Separating planes made through the partner index are those of the walk over every leaf:
// the same pairs, points and normals, in the same list order, whatever moves, joins or
// leaves the tree while the index is open.
#include "scene/partner_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/scene/scene_test_support.h"

using namespace scene_test;

namespace {

// A yard: a ground slab under everything (larger than the index keeps in its sorted
// list), a row of posts each touching the next, a group of three blocks, a shed
// holding a crate (whose owner is the shed, not the root) and a field of stones far off.
class Yard {
public:
    Yard()
    {
        scene_ = NewObject<V_Scene>();
        scene_->Attach(nullptr);
        root = scene_->root;
        ground = Box(root, -100, -400, -10, 1100, 400, 0);
        for (int i = 0; i < 16; ++i)
            posts.push_back(Box(root, i * 60, 0, 0, i * 60 + 40, 40, 150));
        group = New();
        group->MakeGroup();
        root->AddChild(group);
        for (int i = 0; i < 3; ++i)
            Box(group, 200 + i * 50, 100, 0, 240 + i * 50, 140, 60);
        shed = Box(root, 600, -300, 0, 900, -100, 200);
        crate = Box(shed, 650, -250, 0, 700, -200, 50);
        Box(shed, 690, -250, 0, 740, -200, 50);
        spare = Box(nullptr, 560, 10, 0, 590, 50, 80);  // beside post 9, not yet in the tree
        // Far off, a field of stones enough for an edit's index to take the root's leaves.
        for (int i = 0; i < 60; ++i)
            Box(root, 2000 + i * 30, 2000, 0, 2010 + i * 30, 2010, 20);
    }
    ~Yard()
    {
        for (V_Object3D* o : posts)
            if (o != nullptr && o->parent == nullptr)
                o->Destroy();
        if (spare->parent == nullptr)
            spare->Destroy();
        scene_->Destroy();
    }
    Yard(const Yard&) = delete;
    Yard& operator=(const Yard&) = delete;

    // An axis-aligned box with corners lo and hi (whole units) under `parent`.
    V_Object3D* Box(V_Object3D* parent, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const V_Point2 square[4] = {{F(-hx), F(-hy)}, {F(-hx), F(hy)}, {F(hx), F(hy)}, {F(hx), F(-hy)}};
        V_Object3D* o = New();
        o->MakeShape(3, kShapePrism, square, 4, F(z1), F(z0));
        o->SetPosition(F((x0 + x1) / 2), F((y0 + y1) / 2), 0);
        if (parent != nullptr)
            parent->AddChild(o);
        return o;
    }

    V_Object3D* root = nullptr;
    V_Object3D* ground = nullptr;
    std::vector<V_Object3D*> posts;
    V_Object3D* group = nullptr;
    V_Object3D* shed = nullptr;
    V_Object3D* crate = nullptr;
    V_Object3D* spare = nullptr;

private:
    V_Object3D* New()
    {
        V_Object3D* o = scene_->CreateRoot();
        o->Init(scene_);
        return o;
    }
    V_Scene* scene_ = nullptr;
};

// Every separating plane of every object, depth first in child order, piece by piece in
// list order: (object, piece, partner object, partner piece, point, normal).
using PlaneRecord = std::tuple<size_t, int32_t, size_t, int32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>;

void Objects(V_Object3D* o, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        out.push_back(o->Child(i));
        Objects(o->Child(i), out);
    }
}

std::vector<PlaneRecord> Planes(V_Object3D* root)
{
    std::vector<V_Object3D*> objects;
    Objects(root, objects);
    const auto place = [&](const V_Piece* piece) {
        for (size_t i = 0; i < objects.size(); ++i)
            for (int32_t k = 0; k < objects[i]->PieceCount(); ++k)
                if (objects[i]->PieceAt(k) == piece)
                    return std::pair<size_t, int32_t>{i, k};
        return std::pair<size_t, int32_t>{objects.size(), -1};
    };
    std::vector<PlaneRecord> out;
    for (size_t i = 0; i < objects.size(); ++i) {
        for (int32_t k = 0; k < objects[i]->PieceCount(); ++k) {
            const V_Piece* piece = objects[i]->PieceAt(k);
            for (int32_t n = 0; n < piece->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane plane = piece->separatingPlanes->Item(n);
                const auto [at, partnerPiece] = place(plane.other);
                out.emplace_back(i, k, at, partnerPiece, plane.point.x, plane.point.y, plane.point.z, plane.normal.x,
                                 plane.normal.y, plane.normal.z);
            }
        }
    }
    return out;
}

// The moves, with the index open or not. Each step aims at one way the index could go
// wrong: a leaf turned twice, a moved leaf meeting another moved one, a leaf moved far
// and then met where it went, a group moved (which the index leaves to the walk) and
// then one of its blocks, objects added, removed or destroyed while the index is open,
// and a leaf under another owner.
// `focusFar`: the edit is told its searches lie among the far stones, so that each move
// reaches beyond what the index sorted and has it built whole in the middle of a search.
std::vector<PlaneRecord> Walk(Yard& y, std::optional<V_PartnerIndex::Use> use, bool focusFar = false)
{
    std::optional<V_PartnerIndex> index;
    if (use)
        index.emplace(*use);
    if (focusFar)
        V_PartnerIndex::Focus({y.root->Child(y.root->ChildCount() - 1)}, V_Vector3{});
    y.posts[3]->SetAngles(0, 0, F(0.3));
    y.posts[3]->SetAngles(0, 0, F(1.1));
    y.posts[5]->SetPosition(F(230), F(30), 0);
    y.posts[13]->SetPosition(F(150), F(70), 0);
    y.posts[2]->SetAngles(0, 0, F(0.4));
    y.group->SetPosition(F(420), F(60), 0);
    y.group->Child(1)->SetAngles(0, 0, F(0.7));
    y.posts[7]->SetAngles(0, 0, F(0.2));
    y.root->AddChild(y.spare);
    y.posts[9]->SetAngles(0, 0, F(0.5));
    y.root->RemoveChild(y.posts[8]);
    y.posts[7]->SetAngles(0, 0, F(0.6));
    y.posts[11]->Destroy();
    y.posts[11] = nullptr;
    y.posts[12]->SetAngles(0, 0, F(2.0));
    y.posts[10]->SetPosition(F(690), F(20), 0);  // where post 11 stood
    y.crate->SetAngles(0, 0, F(0.9));
    y.shed->SetAngles(0, 0, F(0.1));
    y.posts[14]->SetPosition(F(1050), F(300), F(50));  // out over the ground's edge
    return Planes(y.root);
}

class PartnerIndexTest : public testing::Test {
protected:
    void SetUp() override { InstallPlantListServices(V_PlantListServices{}); }
    void TearDown() override { V_PartnerIndex::enabled = true; }
};

}  // namespace

TEST_F(PartnerIndexTest, MovesMakeTheSamePlanesInTheSameOrderAsTheWalk)
{
    std::vector<PlaneRecord> walked;
    {
        Yard y;
        walked = Walk(y, std::nullopt);
    }
    EXPECT_GT(walked.size(), 40u);
    // A frame's index is dropped by every change of the tree; an edit's follows them, and
    // one focused elsewhere is built whole when a move reaches beyond its focus.
    const struct {
        const char* name;
        V_PartnerIndex::Use use;
        bool focusFar;
    } kUses[] = {{"frame", V_PartnerIndex::Use::Frame, false},
                 {"edits", V_PartnerIndex::Use::Edits, false},
                 {"edits focused far off", V_PartnerIndex::Use::Edits, true}};
    for (const auto& [name, use, focusFar] : kUses) {
        SCOPED_TRACE(name);
        const int64_t builds = V_PartnerIndex::BuildCount();
        std::vector<PlaneRecord> indexed;
        {
            Yard y;
            indexed = Walk(y, use, focusFar);
        }
        EXPECT_GT(V_PartnerIndex::BuildCount(), builds) << "the index was never asked";
        EXPECT_TRUE(walked == indexed) << walked.size() << " planes walked, " << indexed.size() << " through the index";
    }
}

// An edit scope over a root of hundreds of leaves keeps the one index it built while
// leaves move and leave: each is found among the members by its address (a member the
// index could not find would make it drop the index and build it again for the next
// search), the moved ones are found where the index keeps them since, and the planes are
// the walk's.
TEST_F(PartnerIndexTest, AnEditKeepsItsIndexOfHundredsOfLeavesThroughMovesAndRemovals)
{
    const auto run = [](bool indexed, int64_t& builds) {
        Yard y;
        std::vector<V_Object3D*> field;
        for (int i = 0; i < 400; ++i)
            field.push_back(y.Box(y.root, (i % 20) * 25, 500 + (i / 20) * 25, 0, (i % 20) * 25 + 20,
                                  520 + (i / 20) * 25, 30));
        std::optional<V_PartnerIndex> index;
        if (indexed)
            index.emplace(V_PartnerIndex::Use::Edits);
        const int64_t before = V_PartnerIndex::BuildCount();
        // Enough moves for the leaves read live to be gathered into layers of their own
        // several times over, each move meeting neighbours moved before it.
        for (int i = 0; i < 200; ++i) {
            if (V_Object3D* moved = field[static_cast<size_t>(i * 31 % 400)]; moved != nullptr)
                moved->SetAngles(0, 0, F(0.2 + 0.01 * i));
            V_Object3D*& gone = field[static_cast<size_t>((i * 53 + 7) % 400)];
            if (i % 16 == 0 && gone != nullptr) {
                y.root->RemoveChild(gone);
                gone->Destroy();
                gone = nullptr;
            }
        }
        builds = V_PartnerIndex::BuildCount() - before;
        return Planes(y.root);
    };
    int64_t walkedBuilds = 0, indexedBuilds = 0;
    const std::vector<PlaneRecord> walked = run(false, walkedBuilds);
    const std::vector<PlaneRecord> indexed = run(true, indexedBuilds);
    EXPECT_GT(walked.size(), 400u);
    EXPECT_TRUE(walked == indexed) << walked.size() << " planes walked, " << indexed.size() << " through the index";
    EXPECT_EQ(indexedBuilds, 1) << "the index was built again";
}

// An edit's index is kept for the next edit; whatever changes between the two must reach
// the second as it reaches a fresh index. Each change below is made outside any edit,
// then the second edit moves posts onto the spots it changed; the planes must be the
// walk's. With nothing between, the second edit builds no index.
TEST_F(PartnerIndexTest, AnEditAfterAnotherMeetsWhatChangedBetweenThem)
{
    struct Between {
        const char* name;
        std::function<void(Yard&)> change;
    };
    const auto reshape = [](V_Object3D* o, double height) {
        const V_Point2 square[4] = {{F(-20), F(-20)}, {F(-20), F(20)}, {F(20), F(20)}, {F(20), F(-20)}};
        o->MakeShape(3, kShapePrism, square, 4, F(height), 0);
    };
    // Far from the posts, on the ground: where a change moves things and the second edit
    // moves a post after them, so that an index that missed the change finds other partners.
    const auto far = [](V_Object3D* o, double dx) { o->SetPosition(F(1000 + dx), F(300), 0); };
    const Between cases[] = {
        {"nothing", [](Yard&) {}},
        {"a post moved", [&](Yard& y) { far(y.posts[6], 0); }},
        {"a post removed", [](Yard& y) { y.root->RemoveChild(y.posts[8]); }},
        {"a post destroyed",
         [](Yard& y) {
             y.posts[11]->Destroy();
             y.posts[11] = nullptr;
         }},
        {"a post added", [](Yard& y) { y.root->AddChild(y.spare); }},
        {"a post taken out and added again last",
         [](Yard& y) {
             y.root->RemoveChild(y.posts[2]);
             y.root->AddChild(y.posts[2]);
         }},
        {"a post rebuilt higher", [&](Yard& y) { reshape(y.posts[4], 300); }},
        {"a post moved within a frame",
         [&](Yard& y) {
             const V_PartnerIndex frame(V_PartnerIndex::Use::Frame);
             far(y.posts[6], 0);
         }},
        {"a block of the group moved", [&](Yard& y) { far(y.group->Child(0), 30); }},
    };
    for (const Between& between : cases) {
        SCOPED_TRACE(between.name);
        std::vector<PlaneRecord> byIndex, byWalk;
        int64_t secondBuilds = 0;
        for (const bool indexed : {true, false}) {
            V_PartnerIndex::enabled = indexed;
            Yard y;
            {
                const V_PartnerIndex first(V_PartnerIndex::Use::Edits);
                y.posts[3]->SetAngles(0, 0, F(0.3));  // the root's index is built here
            }
            between.change(y);
            const int64_t before = V_PartnerIndex::BuildCount();
            {
                const V_PartnerIndex second(V_PartnerIndex::Use::Edits);
                y.posts[1]->SetPosition(F(170), F(20), 0);   // between posts 2 and 3
                y.posts[13]->SetPosition(F(450), F(20), 0);  // within reach of post 4 rebuilt
                far(y.posts[5], -20);                        // beside what was moved far
                y.posts[7]->SetPosition(F(500), F(20), 0);   // post 8's spot
                y.posts[9]->SetPosition(F(575), F(30), 0);   // the spare's spot
                y.posts[10]->SetPosition(F(680), F(20), 0);  // post 11's spot
            }
            if (indexed)
                secondBuilds = V_PartnerIndex::BuildCount() - before;
            (indexed ? byIndex : byWalk) = Planes(y.root);
        }
        V_PartnerIndex::enabled = true;
        EXPECT_GT(byWalk.size(), 20u);
        EXPECT_TRUE(byIndex == byWalk) << byWalk.size() << " planes walked, " << byIndex.size()
                                       << " through the index";
        if (std::string(between.name) == "nothing") {
            EXPECT_EQ(secondBuilds, 0) << "the index kept from the first edit was built again";
        }
    }
}

// Copies stacked on one spot (each a little taller, so none is another's twin) meet
// nearly every leaf of their owner: the index's searches then find most of its members at
// once. The planes made by copies added to the stack and moved within it are the walk's,
// in the same order, and the children near the stack come in the order of the tree, each
// once.
TEST_F(PartnerIndexTest, CopiesAddedToAStackMakeTheWalksPlanesAndMeetTheStackInTreeOrder)
{
    const auto run = [](bool indexed, std::vector<V_Object3D*>* near) {
        V_PartnerIndex::enabled = indexed;
        Yard y;
        std::vector<V_Object3D*> stack;
        for (int i = 0; i < 120; ++i)
            stack.push_back(y.Box(y.root, 300, -300, 0, 340, -260, 20 + i));
        {
            const V_PartnerIndex edits(V_PartnerIndex::Use::Edits);
            for (int i = 0; i < 12; ++i)
                stack.push_back(y.Box(y.root, 302, -298, 0, 338, -262, 200 + i));
            stack[5]->SetPosition(F(322), F(-278), 0);
            stack[130]->SetAngles(0, 0, F(0.3));
            if (near != nullptr) {
                EXPECT_TRUE(V_PartnerIndex::ChildrenNear(y.root, stack[0]->worldBox, *near));
            }
        }
        V_PartnerIndex::enabled = true;
        if (near != nullptr) {
            // Every copy is near the stack, the far stones are not, and the order is the tree's.
            std::vector<int32_t> places;
            for (V_Object3D* o : *near)
                for (int32_t i = 0; i < y.root->ChildCount(); ++i)
                    if (y.root->Child(i) == o)
                        places.push_back(i);
            EXPECT_EQ(places.size(), near->size()) << "a child near the stack is not the root's";
            EXPECT_TRUE(std::is_sorted(places.begin(), places.end()) &&
                        std::adjacent_find(places.begin(), places.end()) == places.end())
                << "not in the tree's order, each once";
            for (V_Object3D* copy : stack) {
                EXPECT_NE(std::find(near->begin(), near->end(), copy), near->end());
            }
            EXPECT_LT(near->size(), static_cast<size_t>(y.root->ChildCount()) - 50);
            near->clear();
        }
        return Planes(y.root);
    };
    std::vector<V_Object3D*> near;
    const std::vector<PlaneRecord> walked = run(false, nullptr);
    const std::vector<PlaneRecord> indexed = run(true, &near);
    EXPECT_GT(walked.size(), 130u * 131u / 2);
    EXPECT_TRUE(walked == indexed) << walked.size() << " planes walked, " << indexed.size() << " through the index";
}
