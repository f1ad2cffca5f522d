// Copies pasted onto one spot: the copies of a piece after the first are its twins, which
// hold no separating planes, so the planes stay those of one copy however many are stacked;
// and whatever then moves, goes or changes colour, the planes are those of the same garden
// built afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "scene/convex.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/shade_tables.h"
#include "tests/scene/shape_fixture.h"

using namespace scene_test;

namespace {

// One copy: a bed, two plants standing on it, a post against its side and a post far off.
struct Spot {
    double x0, y0, z0, x1, y1, z1;
    uint16_t green;
};
constexpr Spot kCopy[] = {
    {0, 0, 0, 200, 100, 10, 0x3000},   {20, 20, 10, 60, 60, 70, 0xA000},       {120, 30, 10, 160, 70, 80, 0xB000},
    {200, 20, 0, 240, 60, 60, 0xC000}, {1000, 1000, 0, 1040, 1040, 100, 0x8000},
};
constexpr int kSlots = static_cast<int>(std::size(kCopy));

// A record as the garden holds it: the two pieces' slots (their place in a copy, or a
// slot a change gave them), the point and the normal.
using Record = std::tuple<int, int, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>;

enum class Linking { OneByOne, Batch, EditIndex };

class TwinTest : public ShapeFixture {
public:
    V_Object3D* Add(int slot, double dx = 0, uint16_t green = 0)
    {
        const Spot& s = kCopy[slot];
        V_Object3D* o = Box(s.x0 + dx, s.y0, s.z0, s.x1 + dx, s.y1, s.z1);
        o->SetColor(RGB48{0x2000, green != 0 ? green : s.green, 0x1000}, kColorWordNone, kSideBoth);
        Adopt(root, o);
        slots[o] = slot;
        return o;
    }
    // `copies` copies of the garden on one spot, linked as `linking` says; copy c's objects
    // in slot order at made[c].
    void Stack(int copies, Linking linking = Linking::OneByOne)
    {
        std::optional<V_PartnerIndex> edits;
        if (linking == Linking::EditIndex)
            edits.emplace(V_PartnerIndex::Use::Edits);
        const V_PlaneBatch batch(linking == Linking::Batch ? root : nullptr);
        for (int c = 0; c < copies; ++c) {
            made.emplace_back();
            for (int s = 0; s < kSlots; ++s)
                made.back().push_back(Add(s));
        }
    }
    void Clear()
    {
        while (root->ChildCount() > 0)
            root->Child(root->ChildCount() - 1)->Destroy();
        slots.clear();
        made.clear();
    }
    int SlotOf(const V_Piece* piece) const
    {
        const auto at = piece != nullptr ? slots.find(piece->object) : slots.end();
        return at != slots.end() ? at->second : -1;
    }
    std::vector<Record> Records() const
    {
        std::vector<Record> out;
        for (const auto& [object, slot] : slots) {
            const V_Piece* piece = object->PieceAt(0);
            for (int32_t i = 0; i < piece->SeparatingPlaneCount(); ++i) {
                const V_SeparatingPlane r = piece->separatingPlanes->Item(i);
                out.emplace_back(slot, SlotOf(r.other), r.point.x, r.point.y, r.point.z, r.normal.x, r.normal.y,
                                 r.normal.z);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    int Twins() const
    {
        int n = 0;
        for (const auto& entry : slots)
            n += entry.first->PieceAt(0)->IsTwin() ? 1 : 0;
        return n;
    }

    std::map<V_Object3D*, int> slots;
    std::vector<std::vector<V_Object3D*>> made;
};

TEST_F(TwinTest, CopiesOnOneSpotHoldTheRecordsOfOneCopyHoweverLinked)
{
    Stack(1);
    const std::vector<Record> one = Records();
    ASSERT_FALSE(one.empty());
    Clear();
    for (const Linking linking : {Linking::OneByOne, Linking::Batch, Linking::EditIndex}) {
        for (const int copies : {2, 5}) {
            SCOPED_TRACE(testing::Message() << "linking " << static_cast<int>(linking) << ", copies " << copies);
            Stack(copies, linking);
            EXPECT_EQ(Records(), one);
            EXPECT_EQ(Twins(), (copies - 1) * kSlots);
            for (int s = 0; s < kSlots; ++s) {
                // The first copy leads; every later one follows it, holding nothing.
                const V_Piece* lead = made[0][static_cast<size_t>(s)]->PieceAt(0);
                EXPECT_EQ(lead->TwinCount(), copies - 1);
                for (int c = 1; c < copies; ++c) {
                    const V_Piece* twin = made[static_cast<size_t>(c)][static_cast<size_t>(s)]->PieceAt(0);
                    EXPECT_EQ(twin->twinLead, lead);
                    EXPECT_EQ(twin->SeparatingPlaneCount(), 0);
                }
            }
            Clear();
        }
    }
}

// A world closed with stacks in it: its leads, going before their twins, take every twin
// out with them, and no lead stays listed for the next frame to compare. Copies cut out of
// the world first (as an undo keeps them) left their leads when they were cut and outlive
// it as plain pieces; a world made next stacks its copies afresh.
TEST_F(TwinTest, AWorldClosedWithItsStacksListsNoLeadAfterwards)
{
    Stack(1);
    const std::vector<Record> one = Records();
    Clear();
    Stack(6);
    ASSERT_EQ(gTwinLeads, kSlots);
    std::vector<V_Object3D*> cut;
    for (const int c : {2, 5}) {
        for (V_Object3D* o : made[static_cast<size_t>(c)]) {
            root->RemoveChild(o);
            cut.push_back(o);
        }
    }
    EXPECT_EQ(Twins(), 3 * kSlots) << "the cut copies are twins no longer";
    slots.clear();
    made.clear();
    scene->Destroy();
    scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    root = scene->root;
    EXPECT_EQ(gTwinLeads, 0);
    for (const V_Object3D* o : cut) {
        EXPECT_FALSE(o->PieceAt(0)->IsTwin());
        EXPECT_FALSE(o->PieceAt(0)->HasTwins());
    }
    for (V_Object3D* o : cut)
        o->Destroy();

    Stack(3);
    SettleTwins();
    EXPECT_EQ(Records(), one);
    EXPECT_EQ(Twins(), 2 * kSlots);
}

// Each change to a stack of three copies, and the same garden built afresh: the copies on
// the spot, with the changed one as it ends.
struct Change {
    const char* name;
    std::function<void(TwinTest&, std::vector<std::vector<V_Object3D*>>&)> apply;
    std::function<void(TwinTest&)> fresh;
    int twins;  // left afterwards
};

TEST_F(TwinTest, EveryChangeLeavesThePlanesOfTheSameGardenBuiltAfresh)
{
    constexpr int kPlant = 1;
    constexpr uint16_t kRed = 0x9000;
    // The fresh gardens give the changed object slot kSlots + its slot, as the change does.
    // Two copies on the spot and a third as the change leaves it: `changed` (or none) at
    // dx, in green, in a slot of its own; `gone` (or none) left out.
    const auto fresh = [](int changed, double dx, uint16_t green, int gone) {
        return [=](TwinTest& t) {
            for (int c = 0; c < 3; ++c) {
                for (int s = 0; s < kSlots; ++s) {
                    if (c < 2 || s != gone) {
                        V_Object3D* o = c < 2 || s != changed ? t.Add(s) : t.Add(s, dx, green);
                        if (c == 2 && s == changed)
                            t.slots[o] += kSlots;
                    }
                }
            }
        };
    };
    const auto reslot = [](TwinTest& t, V_Object3D* o) { t.slots[o] += kSlots; };
    const auto move = [](V_Object3D* o, double dx) { o->SetPosition(F(40 + dx), F(40), 0); };
    const auto recolour = [](V_Object3D* o) {
        o->SetColor(RGB48{0x2000, kRed, 0x1000}, kColorWordNone, kSideBoth);
    };
    const std::vector<Change> changes = {
        {"a twin moved off the spot",
         [&](TwinTest& t, auto& m) {
             reslot(t, m[2][kPlant]);
             move(m[2][kPlant], 500);
         },
         fresh(kPlant, 500, 0, -1), 2 * kSlots - 1},
        {"the lead moved off the spot",
         [&](TwinTest& t, auto& m) {
             reslot(t, m[0][kPlant]);
             move(m[0][kPlant], 500);
         },
         fresh(kPlant, 500, 0, -1), 2 * kSlots - 1},
        {"the lead destroyed",
         [&](TwinTest& t, auto& m) {
             t.slots.erase(m[0][0]);
             m[0][0]->Destroy();
         },
         fresh(-1, 0, 0, 0), 2 * kSlots - 1},
        {"a twin recoloured",
         [&](TwinTest& t, auto& m) {
             reslot(t, m[1][kPlant]);
             recolour(m[1][kPlant]);
         },
         fresh(kPlant, 0, kRed, -1), 2 * kSlots - 1},
        {"the lead recoloured",
         [&](TwinTest& t, auto& m) {
             reslot(t, m[0][kPlant]);
             recolour(m[0][kPlant]);
         },
         fresh(kPlant, 0, kRed, -1), 2 * kSlots - 1},
        {"a twin moved off and back (undone)",
         [&](TwinTest&, auto& m) {
             move(m[2][kPlant], 500);
             move(m[2][kPlant], 0);
         },
         fresh(-1, 0, 0, -1), 2 * kSlots},
        {"the lead moved off and back (undone)",
         [&](TwinTest&, auto& m) {
             move(m[0][kPlant], 500);
             move(m[0][kPlant], 0);
         },
         fresh(-1, 0, 0, -1), 2 * kSlots},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Stack(3);
        change.apply(*this, made);
        SettleTwins();
        const std::vector<Record> after = Records();
        const int twins = Twins();
        Clear();
        change.fresh(*this);
        EXPECT_EQ(after, Records());
        EXPECT_EQ(twins, change.twins);
        EXPECT_EQ(Twins(), change.twins);
        Clear();
    }
}

// A shed holding a crate, pasted onto itself beside a post: the copies of the shed are
// twins when their crates are alike, and part when a crate moves or changes colour.
TEST_F(TwinTest, HoldersAreTwinsWhileWhatTheyHoldIsAlike)
{
    constexpr int kShed = 0, kCrate = 1, kPost = 2;
    // slot: shed, crate (held by the shed), post against the shed's side.
    const auto copy = [this](double crateDx, uint16_t crateGreen, int crateSlot) {
        // Filled before it joins the garden, as a pasted or read shed comes.
        V_Object3D* shed = Box(0, 0, 0, 300, 200, 200);
        V_Object3D* crate = Box(50 + crateDx, 50, 0, 100 + crateDx, 100, 50);
        crate->SetColor(RGB48{0x2000, crateGreen, 0x1000}, kColorWordNone, kSideBoth);
        Adopt(shed, crate);
        Adopt(root, shed);
        slots[shed] = kShed;
        slots[crate] = crateSlot;
        return std::vector<V_Object3D*>{shed, crate};
    };
    V_Object3D* post = Box(300, 50, 0, 340, 90, 250);
    const auto stack = [&](int copies) {
        made.clear();
        for (int c = 0; c < copies; ++c)
            made.push_back(copy(0, 0x5000, kCrate));
    };
    Adopt(root, post);
    slots[post] = kPost;
    stack(1);
    const std::vector<Record> one = Records();
    Clear();
    const auto addPost = [&] {
        V_Object3D* p = Box(300, 50, 0, 340, 90, 250);
        Adopt(root, p);
        slots[p] = kPost;
    };
    addPost();
    stack(3);
    EXPECT_EQ(Records(), one);
    EXPECT_EQ(made[2][0]->PieceAt(0)->twinLead, made[0][0]->PieceAt(0));
    EXPECT_EQ(made[1][0]->PieceAt(0)->twinLead, made[0][0]->PieceAt(0));

    // A crate moved inside the last copy: its shed parts from the others, and the planes
    // are those of the garden built so.
    struct Case {
        const char* name;
        int copyChanged;
        bool move;  // else recolour
    };
    for (const Case& c : {Case{"a twin's crate moved", 2, true}, Case{"the lead's crate recoloured", 0, false}}) {
        SCOPED_TRACE(c.name);
        Clear();
        addPost();
        stack(3);
        V_Object3D* crate = made[static_cast<size_t>(c.copyChanged)][1];
        slots[crate] = kSlots + kCrate;
        if (c.move)
            crate->SetPosition(F(75 + 120), F(75), 0);
        else
            crate->SetColor(RGB48{0x2000, 0x9000, 0x1000}, kColorWordNone, kSideBoth);
        SettleTwins();
        const std::vector<Record> after = Records();
        const int twins = Twins();
        Clear();
        addPost();
        stack(2);
        (void)copy(c.move ? 120 : 0, c.move ? 0x5000 : 0x9000, kSlots + kCrate);
        EXPECT_EQ(after, Records());
        EXPECT_EQ(twins, 1);
        EXPECT_EQ(Twins(), 1);
    }
}

}  // namespace

namespace {

// Copies enough for a garden's root to be searched through an edit's index (a root of a
// few dozen children is walked), and four times as many.
constexpr int kIndexedCopies = 16;

TEST_F(TwinTest, ACopyPastedOntoAStackMeetsItsLeadsNotEveryCopy)
{
    Stack(1);
    const std::vector<Record> one = Records();
    Clear();
    std::vector<int64_t> met;
    for (const int copies : {kIndexedCopies, 4 * kIndexedCopies}) {
        SCOPED_TRACE(testing::Message() << copies << " copies stacked");
        Stack(copies);
        const int64_t before = V_PartnerIndex::PartnersMet();
        Stack(2, Linking::EditIndex);
        met.push_back(V_PartnerIndex::PartnersMet() - before);
        // What the index gave is what the walk would have made: the one copy's records,
        // every later copy a twin.
        EXPECT_EQ(Records(), one);
        EXPECT_EQ(Twins(), (copies + 1) * kSlots);
        Clear();
    }
    EXPECT_GT(met[0], 0) << "the index was never asked";
    EXPECT_EQ(met[1], met[0]) << "a pasted copy met more partners on a higher stack";
}

// A copy of the stack leaves its lead (the lead goes, moves off or, between edits, is
// recoloured): the copy that leads in its place must be met by what is pasted onto the spot
// afterwards, as the walk over every leaf meets it. Within one edit; and between two edits,
// the second taking up the index the first kept, which holds no sphere of the copies that
// were twins when it was made. A recoloured lead parts from its twins when they are
// compared again, as a walk frame does first.
TEST_F(TwinTest, AnEditMeetsTheCopyThatLeadsOnceItsLeadLeft)
{
    constexpr int kPlant = 1;
    struct Case {
        const char* name;
        bool betweenEdits;
        std::function<void(TwinTest&)> leave;
    };
    const auto destroyed = [](TwinTest& t) {
        t.slots.erase(t.made[0][kPlant]);
        t.made[0][kPlant]->Destroy();
    };
    const auto movedOff = [](TwinTest& t) {
        t.slots[t.made[0][kPlant]] += kSlots;
        t.made[0][kPlant]->SetPosition(F(540), F(40), 0);
    };
    const Case cases[] = {
        {"the lead destroyed within the edit", false, destroyed},
        {"the lead moved off the spot within the edit", false, movedOff},
        {"the lead destroyed between edits", true, destroyed},
        {"the lead moved off the spot between edits", true, movedOff},
        {"the lead recoloured between edits", true,
         [](TwinTest& t) {
             t.slots[t.made[0][kPlant]] += kSlots;
             t.made[0][kPlant]->SetColor(RGB48{0x2000, 0x9000, 0x1000}, kColorWordNone, kSideBoth);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> byIndex, byWalk;
        for (const bool indexed : {true, false}) {
            V_PartnerIndex::enabled = indexed;
            Stack(kIndexedCopies);
            {
                std::optional<V_PartnerIndex> edits(std::in_place, V_PartnerIndex::Use::Edits);
                (void)Add(0);  // the index is built here, the stack's copies twins
                if (c.betweenEdits) {
                    edits.reset();
                    c.leave(*this);
                    SettleTwins();
                    edits.emplace(V_PartnerIndex::Use::Edits);
                } else {
                    c.leave(*this);
                }
                // Not alike the stack (another green, a little aside): it takes planes
                // of its own, one of them with the copy that now leads.
                V_Object3D* odd = Add(kPlant, 10, 0x7000);
                slots[odd] = 2 * kSlots + kPlant;
            }
            (indexed ? byIndex : byWalk) = Records();
            Clear();
        }
        V_PartnerIndex::enabled = true;
        EXPECT_FALSE(byWalk.empty());
        EXPECT_EQ(byIndex, byWalk);
        const auto withHeir = [](const Record& r) {
            return std::get<0>(r) == 2 * kSlots + kPlant && std::get<1>(r) == kPlant;
        };
        EXPECT_EQ(std::count_if(byWalk.begin(), byWalk.end(), withHeir), 1);
    }
}

}  // namespace

namespace {

// Copies on one spot that are no twins (each another green, as copies nested each in the
// one before are none): a piece set a little aside meets every copy, and the records it
// makes with each, answered once and repeated for copies lying alike, are those the faces
// give pair by pair. Walked (a few copies) and through an edit's index (many).
TEST_F(TwinTest, CopiesThatAreNoTwinsGiveThePlanesTheirFacesGive)
{
    constexpr int kPlant = 1;
    for (const int copies : {3, kIndexedCopies}) {
        SCOPED_TRACE(testing::Message() << copies << " copies");
        std::vector<Record> remembered, searched;
        int64_t reused = 0;
        for (const bool memo : {true, false}) {
            V_PlaneMemo::enabled = memo;
            const int64_t before = V_PlaneMemo::Reused();
            {
                const V_PartnerIndex edits(V_PartnerIndex::Use::Edits);
                for (int c = 0; c < copies; ++c)
                    for (int s = 0; s < kSlots; ++s)
                        (void)Add(s, 0, static_cast<uint16_t>(0x1000 + 0x400 * c + 0x40 * s));
                V_Object3D* aside = Add(kPlant, 10, 0x7000);
                slots[aside] = kSlots + kPlant;
            }
            if (memo)
                reused = V_PlaneMemo::Reused() - before;
            (memo ? remembered : searched) = Records();
            EXPECT_EQ(Twins(), 0);
            Clear();
        }
        V_PlaneMemo::enabled = true;
        EXPECT_EQ(remembered, searched);
        // The piece aside holds a record with every copy of the plant it stands by.
        const auto asideWithPlant = [](const Record& r) {
            return std::get<0>(r) == kSlots + kPlant && std::get<1>(r) == kPlant;
        };
        EXPECT_EQ(std::count_if(searched.begin(), searched.end(), asideWithPlant), copies);
        EXPECT_GE(reused, copies - 1) << "no pair was answered from the memo";
    }
}

}  // namespace

namespace {

// A piece standing among a dozen neighbours, each pasted many times onto its spot and no
// copy a twin (each another green), the copies coming neighbour after neighbour, copy
// after copy: each neighbour's faces are searched for its first copy only, however many
// others come between its copies, and the records are those the faces give pair by pair.
TEST_F(TwinTest, APieceAmongManyNeighboursSearchesEachNeighbourOnce)
{
    constexpr int kNeighbours = 12;
    constexpr int kCopies = 5;
    std::vector<Record> remembered, searched;
    int64_t reused = 0;
    for (const bool memo : {true, false}) {
        V_PlaneMemo::enabled = memo;
        for (int c = 0; c < kCopies; ++c) {
            for (int n = 0; n < kNeighbours; ++n) {
                // East and west of the piece, each a little longer than the one before.
                const double y = 6.0 * (n / 2);
                const double x0 = n % 2 == 0 ? 42.0 : -12.0 - n;
                V_Object3D* o = Box(x0, y, 0, x0 + 10 + n, y + 4, 10);
                o->SetColor(RGB48{0x2000, static_cast<uint16_t>(0x1000 + 0x100 * c + 0x10 * n), 0x1000},
                            kColorWordNone, kSideBoth);
                Adopt(root, o);
                slots[o] = n;
            }
        }
        const int64_t before = V_PlaneMemo::Reused();
        V_Object3D* among = Box(0, 0, 0, 40, 40, 40);
        Adopt(root, among);
        slots[among] = kNeighbours;
        if (memo)
            reused = V_PlaneMemo::Reused() - before;
        (memo ? remembered : searched) = Records();
        EXPECT_EQ(Twins(), 0);
        Clear();
    }
    V_PlaneMemo::enabled = true;
    EXPECT_EQ(remembered, searched);
    const auto withNeighbour = [](const Record& r) { return std::get<0>(r) == kNeighbours; };
    EXPECT_EQ(std::count_if(searched.begin(), searched.end(), withNeighbour), kNeighbours * kCopies)
        << "the piece meets every copy of every neighbour";
    EXPECT_EQ(reused, kNeighbours * (kCopies - 1));
}

}  // namespace

namespace {

// Every face of `o` and below as a move may leave it: lit colours, shade entries (as
// table rows) and colours, per polygon in tree order.
std::vector<std::string> Looks(const V_Object3D* o)
{
    std::vector<std::string> out;
    const auto hex = [](const RGB48& c) {
        char text[16];
        std::snprintf(text, sizeof text, "%04x%04x%04x", c.red, c.green, c.blue);
        return std::string(text);
    };
    for (int32_t i = 0; i < o->PieceCount(); ++i) {
        const V_Piece* piece = o->PieceAt(i);
        for (int32_t k = 0; k < piece->PolygonCount(); ++k) {
            const V_PiecePolygon* p = piece->Polygon(k);
            out.push_back(hex(p->litColor[0]) + " " + hex(p->litColor[1]) + " " +
                          std::to_string(p->shadeEntry[0] - gShadeTables) + " " +
                          std::to_string(p->shadeEntry[1] - gShadeTables) + " " + hex(p->color[0]) + " " +
                          hex(p->color[1]));
        }
    }
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        const std::vector<std::string> below = Looks(o->Child(i));
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

void AddLight(V_LightList* list, int16_t x, int16_t y, int16_t z, const RGB48& colour)
{
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(x, y, z);
    light->SetColor(colour);
    ASSERT_GE(list->Append(light), 0);
}

// A container taking in what lies within it moves each object from parent to parent
// (MoveChildren). Under the same lights the faces would be shaded as they were, so they
// are not shaded at all; shaded on the way, a moved face was unlit while the twin test on
// its arrival compared it, and the move still twins what that test twinned. Here a tile
// holding a pebble moves into a bed holding a tile and pebble alike, each way, under
// each arrangement of lights: the twins, every face's shading and the faces shaded.
TEST_F(TwinTest, AMoveUnderTheSameLightsTwinsAndShadesAsShadingOnTheWay)
{
    enum class Lit { Nowhere, Root, ContainerOwn, MovedOwn };
    struct Case {
        const char* name;
        Lit lit;
        bool twins;     // the moved tile becomes a twin of the bed's
        bool unshaded;  // moved without shading a face
    };
    const Case cases[] = {
        {"no lights anywhere: unlit faces are alike", Lit::Nowhere, true, true},
        {"the root's lights: unlit on arrival, no twin", Lit::Root, false, true},
        {"the bed brings lights of its own", Lit::ContainerOwn, false, false},
        {"the moved tile brings lights of its own", Lit::MovedOwn, false, false},
    };
    struct Outcome {
        bool movedTwin = false;
        std::vector<std::string> looks;
        int64_t shaded = 0;
    };
    const auto ownLights = [] {
        auto* own = NewObject<V_LightList>();
        EXPECT_EQ(own->Init(), 0);
        AddLight(own, 256, 0, 0, RGB48{0xFFFF, 0x4000, 0x4000});
        return own;
    };
    const auto run = [&](const Case& c, bool keep) {
        // A world of its own for each run: the root's lights stay once made.
        scene->Destroy();
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        root = scene->root;
        if (c.lit != Lit::Nowhere) {
            AddLight(root->GetOrCreateLights(), 0, 0, -256, RGB48{0xFFFF, 0xFFFF, 0xFFFF});
            AddLight(root->GetOrCreateLights(), 181, 0, 181, RGB48{0x2000, 0x6000, 0x2000});
        }
        const auto tile = [&](V_Object3D* parent) {
            V_Object3D* t = Box(10, 10, 0, 40, 40, 10);
            V_Object3D* pebble = Box(20, 20, 2, 24, 24, 6);
            t->SetColor(RGB48{0x2000, 0x9000, 0x1000}, kColorWordNone, kSideBoth);
            pebble->SetColor(RGB48{0x8000, 0x8000, 0x8000}, kColorWordNone, kSideBoth);
            Adopt(t, pebble);
            Adopt(parent, t);
            return t;
        };
        V_Object3D* bed = Box(0, 0, 0, 100, 100, 20);
        bed->SetColor(RGB48{0x6000, 0x3000, 0x1000}, kColorWordNone, kSideBoth);
        Adopt(root, bed);
        V_Object3D* lead = tile(bed);
        V_Object3D* moved = tile(root);
        if (c.lit == Lit::ContainerOwn)
            bed->SetLights(ownLights());
        if (c.lit == Lit::MovedOwn)
            moved->SetLights(ownLights());
        auto* list = NewObject<V_TypedArray<V_Object3D*>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        EXPECT_GE(list->AppendItem(moved), 0);
        V_Object3D::moveKeepsShading = keep;
        const int64_t before = FacesShaded();
        root->MoveChildren(*list, *bed);
        V_Object3D::moveKeepsShading = true;
        list->Destroy();
        Outcome out;
        out.shaded = FacesShaded() - before;
        SettleTwins();
        EXPECT_EQ(moved->parent, bed);
        EXPECT_FALSE(lead->PieceAt(0)->IsTwin());
        out.movedTwin = moved->PieceAt(0)->IsTwin();
        out.looks = Looks(root);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome shadedTwice = run(c, false);
        const Outcome kept = run(c, true);
        EXPECT_EQ(shadedTwice.movedTwin, c.twins);
        EXPECT_EQ(kept.movedTwin, c.twins);
        EXPECT_EQ(kept.looks, shadedTwice.looks);
        // Two boxes of six faces, each shaded on leaving and again on arriving.
        EXPECT_EQ(shadedTwice.shaded, 2 * 12);
        EXPECT_EQ(kept.shaded, c.unshaded ? 0 : shadedTwice.shaded);
    }
}

}  // namespace

namespace {

// Pieces found lying alike are noted as one class: a copy found alike to a second, itself
// found alike to a first, lies alike to the first without being compared with it (each
// paste meets the copies against whichever one a search kept). A change of a piece's
// geometry takes it out of the class; the rest stay alike without the class's first piece.
TEST_F(TwinTest, PiecesFoundAlikeOneByOneLieAlikeAsOneClass)
{
    const auto copy = [this](double top) {
        V_Object3D* o = Box(0, 0, 0, 20, 20, top);
        Adopt(root, o);
        return o;
    };
    V_Object3D* first = copy(20);
    V_Object3D* second = copy(20);
    V_Object3D* third = copy(20);
    V_Object3D* taller = copy(21);
    const auto piece = [](V_Object3D* o) -> const V_Piece& { return *o->PieceAt(0); };
    for (V_Object3D* o : {first, second, third})
        ASSERT_NE(piece(o).geometryStamp, 0u) << "a piece in the world has a stamp";
    EXPECT_TRUE(PiecesLieAlike(piece(first), piece(second)));
    EXPECT_TRUE(PiecesLieAlike(piece(second), piece(third)));
    EXPECT_FALSE(PiecesLieAlike(piece(first), piece(taller)));

    // The third's vertices changed behind its stamp's back: the notes answer, not a
    // comparison (with a note of the last piece compared alone, the first and the third
    // would be compared and found apart).
    V_Vector3& corner = static_cast<V_Vector3*>(third->worldVertices->Data())[0];
    const V_Vector3 kept = corner;
    corner.x = FixedAdd(corner.x, F(1));
    EXPECT_TRUE(PiecesLieAlike(piece(first), piece(third)));
    corner = kept;

    // Turned a quarter about its middle, the third lies in the same box, sphere and centre
    // with its faces turned: it leaves the class. Moved off and back, it is compared
    // afresh and joins again.
    third->SetAngles(0, 0, gFixedHalfPi);
    ASSERT_EQ(piece(third).worldCentre, piece(first).worldCentre);
    ASSERT_EQ(piece(third).radius, piece(first).radius);
    EXPECT_FALSE(PiecesLieAlike(piece(first), piece(third)));
    EXPECT_FALSE(PiecesLieAlike(piece(second), piece(third)));
    third->SetAngles(0, 0, 0);
    third->SetPosition(F(50), F(10), 0);
    EXPECT_FALSE(PiecesLieAlike(piece(second), piece(third)));
    third->SetPosition(F(10), F(10), 0);
    EXPECT_TRUE(PiecesLieAlike(piece(second), piece(third)));

    // Without its first piece the class holds, and a piece made where it lay (perhaps at
    // its address) is compared, never taken for it.
    first->Destroy();
    EXPECT_TRUE(PiecesLieAlike(piece(second), piece(third)));
    V_Object3D* again = copy(20);
    V_Object3D* againTaller = copy(21);
    EXPECT_TRUE(PiecesLieAlike(piece(again), piece(third)));
    EXPECT_FALSE(PiecesLieAlike(piece(againTaller), piece(second)));
    EXPECT_FALSE(PiecesLieAlike(piece(taller), piece(third)));
}

}  // namespace

namespace {

// A face drawn with a pattern lets what lies behind it show, and a piece with one is no
// twin of anything: an edit tries to twin no such piece, and one whose first face is so is
// refused from that face, before any copy it meets is read; copies lit apart are told apart
// at their first face's light, before their vertices are compared. Copies on one spot, all
// faces covered, one face patterned, every face, or every other copy lit by a light of its
// own: the twins and records are those of comparing each pair in full, linked one by one
// and through an edit's index; and copies patterned all over are compared with none,
// however many.
TEST_F(TwinTest, APieceWithAFaceThatIsNotCoveredIsComparedWithNoCopy)
{
    constexpr int kPlant = 1;
    constexpr uint16_t kPattern = 5;
    enum class Count { CoveredOnce, PatternedNone, Any };
    struct Case {
        const char* name;
        std::function<void(V_Object3D*, int)> mark;  // on the plant of a copy before it is linked
        bool covered;
        bool litApart;
        Count count;
    };
    const Case cases[] = {
        {"every face covered", [](V_Object3D*, int) {}, true, false, Count::CoveredOnce},
        {"one face patterned",
         [](V_Object3D* o, int) {
             o->GetSurface(2)->SetSideColor(RGB48{0x2000, 0xA000, 0x1000}, kPattern, kSideBoth);
         },
         false, false, Count::Any},
        {"every face patterned",
         [](V_Object3D* o, int) { o->SetColor(RGB48{0x2000, 0xA000, 0x1000}, kPattern, kSideBoth); }, false, false,
         Count::PatternedNone},
        {"every other copy lit by a light of its own",
         [](V_Object3D* o, int copy) {
             if (copy % 2 == 0)
                 return;
             auto* own = NewObject<V_LightList>();
             EXPECT_EQ(own->Init(), 0);
             AddLight(own, 256, 0, 0, RGB48{0xFFFF, 0x4000, 0x4000});
             o->SetLights(own);
         },
         true, true, Count::Any},
    };
    for (const Case& c : cases) {
        for (const Linking linking : {Linking::OneByOne, Linking::EditIndex}) {
            for (const int copies : {3, kIndexedCopies}) {
                SCOPED_TRACE(testing::Message() << c.name << ", linking " << static_cast<int>(linking) << ", "
                                                << copies << " copies");
                std::vector<Record> records[2];
                int twins[2] = {};
                int64_t compared[2] = {};
                for (const bool first : {true, false}) {
                    V_Piece::twinFacesFirst = first;
                    const int64_t before = TwinComparisons();
                    {
                        std::optional<V_PartnerIndex> edits;
                        if (linking == Linking::EditIndex)
                            edits.emplace(V_PartnerIndex::Use::Edits);
                        for (int k = 0; k < copies; ++k) {
                            for (int s = 0; s < kSlots; ++s) {
                                const Spot& at = kCopy[s];
                                V_Object3D* o = Box(at.x0, at.y0, at.z0, at.x1, at.y1, at.z1);
                                o->SetColor(RGB48{0x2000, at.green, 0x1000}, kColorWordNone, kSideBoth);
                                if (s == kPlant)
                                    c.mark(o, k);
                                Adopt(root, o);
                                slots[o] = s;
                                if (s == kPlant) {
                                    ASSERT_EQ(MayTwin(*o->PieceAt(0)), c.covered) << "the fixture marks the plant";
                                }
                            }
                        }
                    }
                    compared[first ? 0 : 1] = TwinComparisons() - before;
                    records[first ? 0 : 1] = Records();
                    twins[first ? 0 : 1] = Twins();
                    Clear();
                }
                V_Piece::twinFacesFirst = true;
                EXPECT_EQ(records[0], records[1]);
                EXPECT_EQ(twins[0], twins[1]);
                // The plants lit by the root's lights alone twin with the first; each lit by
                // a list of its own leads alone.
                const int plantLeads = !c.covered ? copies : c.litApart ? 1 + copies / 2 : 1;
                EXPECT_EQ(twins[0], (copies - 1) * (kSlots - 1) + copies - plantLeads);
                // Each later copy of a covered slot is compared with its lead alone; in
                // full, each patterned copy is compared with every copy before it too.
                if (c.count == Count::CoveredOnce) {
                    EXPECT_EQ(compared[0], (copies - 1) * kSlots);
                } else if (c.count == Count::PatternedNone) {
                    EXPECT_EQ(compared[0], (copies - 1) * (kSlots - 1));
                    EXPECT_GE(compared[1] - compared[0], copies * (copies - 1) / 2);
                }
            }
        }
    }
}

}  // namespace
