// The reference garden as a walker sees it: a textured lawn from above, doors and windows
// as openings that show what lies behind them, and doors that let the walker through
// while the wall beside them stops him.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/surface.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "views/walk_render.h"
#include "views/walk_stats.h"

namespace {

using namespace walk_test;

class WalkGardenTest : public WalkGardenFixture {
protected:
    void SetUp() override { Open(160, 120); }

    Picture Frame(uint32_t options, int16_t x, int16_t y, int16_t z, int32_t yaw)
    {
        if (observer->GetOptions(0x1FFF) != options) {
            observer->SetOptions(options);
            NextStamp(garden.Scene()->frameStamp);
        }
        observer->SetPosition(x, y, z);
        observer->SetAngles(0, 0, yaw);
        harness.Draw(*observer);
        return harness.Read();
    }

    // The first object directly under the root whose name starts with `prefix`.
    V_Object3D* FirstNamed(const char* prefix) const
    {
        V_Object3D* root = garden.Scene()->root;
        const size_t n = std::strlen(prefix);
        for (int32_t i = 0; i < root->ChildCount(); ++i) {
            const V_TypedArray<uint8_t>* name = root->Child(i)->GetName();
            if (name != nullptr && static_cast<size_t>(name->Count()) >= n && std::memcmp(name->Data(), prefix, n) == 0)
                return root->Child(i);
        }
        return nullptr;
    }

};

// A door of the first house laid across a wall facing along y: its centre, the wall's y
// and the way out of the house (+1 or -1).
struct Door {
    int16_t x = 0;
    int16_t z = 0;
    int16_t wallY = 0;
    int16_t out = 0;
    V_Feature* feature = nullptr;
};

bool FindDoor(V_Object3D* house, Door& door)
{
    const int32_t centreY = (house->worldBox.min[1] + house->worldBox.max[1]) / 2;
    for (int32_t face = 0; face < house->FaceCount(); ++face) {
        const V_Surface* s = house->GetSurface(face);
        if (s == nullptr || s->FeatureCount(kSideBoth) == 0)
            continue;
        const V_Feature* f = s->FeatureAt(kSideBoth, 0);
        if (f->worldPoints == nullptr || f->worldPoints->Count() != 4)
            continue;
        std::array<int32_t, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
        for (int32_t i = 0; i < 4; ++i) {
            const V_Vector3 p = f->worldPoints->Item(i);
            const int32_t c[3] = {FixedRound(p.x), FixedRound(p.y), FixedRound(p.z)};
            for (int k = 0; k < 3; ++k) {
                lo[static_cast<size_t>(k)] = std::min(lo[static_cast<size_t>(k)], c[k]);
                hi[static_cast<size_t>(k)] = std::max(hi[static_cast<size_t>(k)], c[k]);
            }
        }
        if (hi[1] != lo[1])
            continue;  // not a wall along x
        door.x = static_cast<int16_t>((lo[0] + hi[0]) / 2);
        door.z = static_cast<int16_t>(lo[2] + 50);
        door.wallY = static_cast<int16_t>(lo[1]);
        door.out = static_cast<int16_t>(lo[1] > centreY ? 1 : -1);
        door.feature = const_cast<V_Feature*>(f);
        return true;
    }
    return false;
}

}  // namespace

TEST_F(WalkGardenTest, TheLawnSeenFromAboveShowsItsPicture)
{
    // At the garden's edge, looking out over the lawn's last stretch: the bottom rows
    // show nothing but lawn.
    auto colours = [](const Picture& p) {
        std::set<uint32_t> out;
        for (int32_t y = 105; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                out.insert(p.At(x, y));
        return out;
    };
    const std::set<uint32_t> flat = colours(Frame(kWalkOptions & ~kOptTextures, 0, -7900, 60, 128));
    EXPECT_LE(flat.size(), 2u);  // the face and its edge
    const std::set<uint32_t> textured = colours(Frame(kWalkOptions, 0, -7900, 60, 128));
    EXPECT_GE(textured.size(), 6u);
    for (uint32_t c : flat)
        EXPECT_EQ(textured.count(c), 0u) << std::hex << c;
    // Lit from above, not drawn black as the unlit underside.
    EXPECT_EQ(textured.count(0x000000), 0u);
}

TEST_F(WalkGardenTest, DoorsShowWhatLiesBehindThemAndLetTheWalkerThrough)
{
    V_Object3D* house = FirstNamed("House");
    ASSERT_NE(house, nullptr);
    Door door;
    ASSERT_TRUE(FindDoor(house, door));
    // The house stands on the ground under its roof: the roof planes keep the body.
    EXPECT_LE(house->worldBox.min[2], 0);
    EXPECT_GE(house->worldBox.max[2], 200);

    // Outside, facing the door: its middle shows what lies behind it, not the door
    // drawn as a solid panel.
    const int16_t standY = static_cast<int16_t>(door.wallY + door.out * 150);
    const int32_t yaw = door.out > 0 ? 128 : 0;
    const Picture open = Frame(kWalkOptions, door.x, standY, door.z, yaw);
    const uint16_t word = door.feature->colorWord;
    EXPECT_LT(word, 0x1000);
    door.feature->SetColor(RGB48{0x4000, 0x8000, 0x4000}, 0xFFFF);
    NextStamp(garden.Scene()->frameStamp);
    const Picture solid = Frame(kWalkOptions, door.x, standY, door.z, yaw);
    EXPECT_EQ(solid.At(80, 60), 0x408040u);
    EXPECT_NE(open.At(80, 60), solid.At(80, 60));
    door.feature->SetColor(RGB48{0x4000, 0x3000, 0x2000}, word);

    // Walking at the door passes the wall's plane; beside it the wall stops the walk.
    struct Case {
        const char* what;
        int16_t x;
        bool passes;
    } cases[] = {{"through the door", door.x, true}, {"into the wall beside it", static_cast<int16_t>(door.x - 100), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        observer->SetAngles(0, 0, yaw);
        observer->SetPosition(c.x, standY, door.z);
        for (int32_t i = 0; i < 16; ++i)
            observer->MoveWithCollision(16, 0, 0, 0, 0, 0);
        const bool inside = (observer->y - door.wallY) * door.out < 0;
        EXPECT_EQ(inside, c.passes) << observer->y;
        EXPECT_EQ(observer->x, c.x);
    }
}

namespace {

// Every separating plane of the world, by the places of its two pieces among the root's
// leaves and their pieces, sorted: the same planes in any record order, in either of two
// gardens built alike.
using PlaneRecord = std::array<int32_t, 10>;

std::vector<PlaneRecord> PlanesOf(V_Object3D* root)
{
    std::vector<V_Object3D*> leaves;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        CollectLeaves(root->Child(i), leaves);
    std::map<const V_Piece*, std::pair<int32_t, int32_t>> places;
    for (size_t l = 0; l < leaves.size(); ++l)
        for (int32_t k = 0; k < leaves[l]->PieceCount(); ++k)
            places[leaves[l]->PieceAt(k)] = {static_cast<int32_t>(l), k};
    std::vector<PlaneRecord> out;
    for (const auto& [piece, place] : places) {
        for (int32_t r = 0; r < piece->SeparatingPlaneCount(); ++r) {
            const V_SeparatingPlane p = piece->separatingPlanes->Item(r);
            const auto other = places.find(p.other);
            const std::pair<int32_t, int32_t> there = other != places.end() ? other->second : std::pair{-1, -1};
            out.push_back({place.first, place.second, there.first, there.second, p.point.x, p.point.y, p.point.z,
                           p.normal.x, p.normal.y, p.normal.z});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The billboards turn to the eye in every frame, each turn remaking its separating planes.
// Found the quick way -- with the partners each billboard can meet at any turn, found
// once, and the frame's partner index for other moves -- the planes and every pixel of the
// path are those of a walk over every leaf of the garden (each run on a freshly built
// garden: a frame also depends on where the previous one left the billboards).
TEST_F(WalkGardenTest, ThePathLooksTheSameWhicheverWayBillboardsFindTheirPartners)
{
    constexpr int32_t kPoses = 24;
    std::vector<std::vector<uint8_t>> frames[2];
    std::vector<PlaneRecord> planes[2];
    for (const bool quick : {false, true}) {
        if (quick) {
            Rebuild();
            if (HasFatalFailure())
                return;
        }
        V_PartnerIndex::enabled = quick;
        V_Object3D::keepTurnPartners = quick;
        const int64_t searches = V_Object3D::TurnPartnerSearches();
        for (int32_t i = 0; i < kPoses; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
            observer->SetPosition(p.x, p.y, p.z);
            observer->SetAngles(0, 0, p.yaw);
            harness.Draw(*observer);
            frames[quick ? 1 : 0].push_back(harness.RawRows());
        }
        // Cards turned the quick way owe the planes no frame drew them with: made now, they
        // are those of turns made with every partner.
        V_Object3D::MakeAllOwedTurnPlanes();
        planes[quick ? 1 : 0] = PlanesOf(garden.Scene()->root);
        if (quick) {
            EXPECT_GT(V_Object3D::TurnPartnerSearches(), searches) << "the billboards' partners were not kept";
        }
    }
    V_PartnerIndex::enabled = true;
    V_Object3D::keepTurnPartners = true;
    EXPECT_FALSE(planes[0].empty());
    EXPECT_TRUE(planes[0] == planes[1]) << planes[0].size() << " planes walking every leaf, " << planes[1].size()
                                        << " with the partners kept";
    for (int32_t i = 0; i < kPoses; ++i)
        EXPECT_TRUE(frames[0][static_cast<size_t>(i)] == frames[1][static_cast<size_t>(i)]) << "pose " << i;
}

// A feature portal (a bed or a path cut into the lawn) draws the pieces behind it through
// a small region, and most of them lie elsewhere on the screen: those are passed over. The
// path looks the same either way, with far fewer polygons handed to the rasteriser.
TEST_F(WalkGardenTest, PiecesOutsideAPortalAreSkippedWithoutChangingAPixel)
{
    constexpr int32_t kPoses = 12;
    int64_t rasterCalls[2] = {0, 0};
    for (int32_t i = 0; i < kPoses; ++i) {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
        observer->SetPosition(p.x, p.y, p.z);
        observer->SetAngles(0, 0, p.yaw);
        const BothWays both = DrawBothWays(
            gWalkSkipsMissedPieces, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
            [&] { return harness.RawRows(); });
        rasterCalls[0] += both.stats[0].rasterCalls;
        rasterCalls[1] += both.stats[1].rasterCalls;
        EXPECT_TRUE(both.rows[0] == both.rows[1]) << "pose " << i;
        // Drawn again with the stamp unchanged, the lists keep their order and the bounds
        // and answers noted with it; the portals still pass over the same pieces.
        harness.Draw(*observer);
        EXPECT_TRUE(harness.RawRows() == both.rows[0]) << "pose " << i << ", repeated";
    }
    EXPECT_LT(rasterCalls[1] * 2, rasterCalls[0]);
}

// Pieces whose boxes lie beyond the view's edges are left out of their lists before they
// are set up; drawn, they would have been passed over for their bounds. Along the path of
// the reference garden (portals, glass, billboards) and of plants on beds, turned so that
// rows of plants cross the edges, the frames are the same either way, and so they are
// drawn again at the same stamp from the lists kept.
class WalkOffViewTest : public WalkGardenFixture {};

TEST_F(WalkOffViewTest, PiecesLeftOutBeyondTheViewChangeNoPixel)
{
    struct Case {
        const char* what;
        int32_t plants;
        int32_t extraYaw;  // added to the path's heading
    };
    const Case cases[] = {
        {"reference garden", 0, 0},
        {"plants on beds", 200, 0},
        {"plants on beds, turned", 200, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen(160, 120, c.plants);
        if (HasFatalFailure())
            return;
        constexpr int32_t kPoses = 12;
        int64_t leftOut = 0;
        for (int32_t i = 0; i < kPoses; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
            observer->SetPosition(p.x, p.y, p.z);
            observer->SetAngles(0, 0, (p.yaw + c.extraYaw) & 0xFF);
            const BothWays both = DrawBothWays(
                gWalkSkipsPiecesOffView, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
                [&] { return harness.RawRows(); });
            const int64_t shown[2] = {both.stats[0].piecesShown, both.stats[1].piecesShown};
            const int64_t offView = both.stats[1].piecesOffView;
            EXPECT_TRUE(both.rows[0] == both.rows[1]) << "pose " << i;
            // Each piece left out is one that was set up before, and no other.
            EXPECT_LE(shown[1] + offView, shown[0]) << "pose " << i;
            EXPECT_GE(shown[1] + offView + 2, shown[0]) << "pose " << i;
            leftOut += offView;
            harness.Draw(*observer);
            EXPECT_TRUE(harness.RawRows() == both.rows[0]) << "pose " << i << ", repeated";
        }
        if (c.plants > 0) {
            EXPECT_GT(leftOut, kPoses) << "no piece beyond the view was left out";
        }
    }
}

// A neighbour list's spheres are tested from records kept in list order, and the pieces
// they reject are never read. The path looks the same either way, and so it does after
// an object moved: the records follow.
TEST_F(WalkGardenTest, SphereRecordsDrawWhatThePiecesWould)
{
    constexpr int32_t kPoses = 12;
    auto path = [&](const char* step) {
        std::vector<std::vector<uint8_t>> frames;
        for (int32_t i = 0; i < kPoses; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
            observer->SetPosition(p.x, p.y, p.z);
            observer->SetAngles(0, 0, p.yaw);
            const BothWays both = DrawBothWays(
                gWalkUsesNeighbourSpheres, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
                [&] { return harness.RawRows(); });
            EXPECT_TRUE(both.rows[0] == both.rows[1]) << step << ", pose " << i;
            EXPECT_EQ(both.stats[0].piecesTested, both.stats[1].piecesTested) << step << ", pose " << i;
            frames.push_back(both.rows[1]);
        }
        return frames;
    };
    const std::vector<std::vector<uint8_t>> before = path("as built");
    // Each change is made after a frame drawn with the records: a frame that tested the
    // spheres they held before would draw the old garden.
    V_Object3D* house = FirstNamed("House");
    ASSERT_NE(house, nullptr);
    house->Translate(IntToFixed(-300), IntToFixed(200), 0);
    const std::vector<std::vector<uint8_t>> moved = path("a house moved");
    EXPECT_NE(before, moved) << "the moved house shows nowhere on the path";
    house->Translate(IntToFixed(300), IntToFixed(-200), 0);
    EXPECT_EQ(path("moved back"), before);
}

namespace {

// The cards of a world of either kind (billboard slabs and the children standing in for
// them without textures), in tree order.
void CollectCards(V_Object3D* object, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        CollectCards(object->Child(i), out);
    if (!object->IsGroup() && (object->classCode == kClassBillboardSlab || object->classCode == kClassBillboardChild))
        out.push_back(object);
}

std::vector<uint16_t> ShownFlags(const std::vector<V_Object3D*>& cards)
{
    std::vector<uint16_t> flags;
    for (const V_Object3D* card : cards)
        flags.push_back(card->notRendered);
    return flags;
}

}  // namespace

// A list's records leave out unread the cards of the kind the texture option hides and
// those whose sphere about the pivot lies beyond the view: the path looks the same either
// way, level, looking down and with the view rolled, with textures and without.
TEST_F(WalkGardenTest, CardRecordsDrawWhatReadingTheCardsWould)
{
    struct View {
        const char* name;
        int32_t roll, pitch;
        uint32_t options;
    };
    const View views[] = {
        {"level", 0, 0, kWalkOptions},
        {"looking down", 0, 240, kWalkOptions},
        {"rolled and looking up", 10, 14, kWalkOptions},
        {"without textures", 0, 0, kWalkOptions & ~kOptTextures},
    };
    constexpr int32_t kPoses = 12;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        observer->SetOptions(v.options);
        int64_t leftOut = 0;
        for (int32_t i = 0; i < kPoses; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(i, kPoses);
            observer->SetPosition(p.x, p.y, p.z);
            observer->SetAngles(v.roll, v.pitch, p.yaw);
            // The first frame of a pose turns the cards it shows; both ways then start alike.
            harness.Draw(*observer);
            const BothWays both = DrawBothWays(
                gWalkCardsFromSpheres, garden.Scene()->frameStamp, [&] { harness.Draw(*observer); },
                [&] { return harness.RawRows(); });
            EXPECT_TRUE(both.rows[0] == both.rows[1]) << "pose " << i;
            EXPECT_EQ(both.stats[0].piecesTested, both.stats[1].piecesTested) << "pose " << i;
            EXPECT_EQ(both.stats[0].cardsFromRecords, 0) << "pose " << i;
            leftOut += both.stats[1].cardsFromRecords;
        }
        EXPECT_GT(leftOut, kPoses) << "the records left no card out";
    }
}

// A card left out unread keeps its shown flag: the records may do so only while every
// flag holds what the option makes it, as a frame reading the cards writes them. A walk
// with editors showing and hiding every card between frames and the option changed leaves
// the same flags and frames either way.
TEST_F(WalkGardenTest, CardsLeftUnreadKeepTheShownFlagsAFrameReadingThemWrites)
{
    struct Step {
        const char* what;
        uint32_t options;
        int32_t editorFlag;  // -1: no editor's change
    };
    const Step steps[] = {
        {"walked", kWalkOptions, -1},
        {"every card shown by an editor", kWalkOptions, 0},
        {"every card hidden by an editor", kWalkOptions, 1},
        {"textures turned off", kWalkOptions & ~kOptTextures, -1},
        {"every card shown by an editor, no textures", kWalkOptions & ~kOptTextures, 0},
        {"textures turned on", kWalkOptions, -1},
    };
    struct Walked {
        std::vector<std::vector<uint8_t>> frames;
        std::vector<std::vector<uint16_t>> flags;
        int64_t leftOut = 0;
    };
    const auto walk = [&](bool fromRecords) {
        Rebuild();
        gWalkCardsFromSpheres = fromRecords;
        std::vector<V_Object3D*> cards;
        CollectCards(garden.Scene()->root, cards);
        Walked out;
        V_WalkFrameStats stats;
        gWalkFrameStats = &stats;
        for (const Step& step : steps) {
            if (step.editorFlag >= 0) {
                for (V_Object3D* card : cards)
                    card->SetRenderHidden(static_cast<uint16_t>(step.editorFlag));
            }
            observer->SetOptions(step.options);
            // Three frames: the first after the change, the later ones from what it left.
            for (int32_t i = 0; i < 3; ++i) {
                const walk_harness::PathPose p = walk_harness::GardenPathPose(2 + i, 12);
                observer->SetPosition(p.x, p.y, p.z);
                observer->SetAngles(0, 0, p.yaw);
                NextStamp(garden.Scene()->frameStamp);
                harness.Draw(*observer);
                out.frames.push_back(harness.RawRows());
                out.flags.push_back(ShownFlags(cards));
            }
        }
        gWalkFrameStats = nullptr;
        gWalkCardsFromSpheres = true;
        out.leftOut = stats.cardsFromRecords;
        return out;
    };
    const Walked read = walk(false);
    ASSERT_FALSE(HasFatalFailure());
    const Walked records = walk(true);
    ASSERT_EQ(read.frames.size(), records.frames.size());
    for (size_t i = 0; i < read.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << steps[i / 3].what << ", frame " << i % 3);
        EXPECT_TRUE(read.flags[i] == records.flags[i]) << "the cards' shown flags differ";
        EXPECT_TRUE(read.frames[i] == records.frames[i]) << "the frames differ";
    }
    EXPECT_GT(records.leftOut, 0) << "the records left no card out";
}

// The sphere about a card's pivot holds the card's own sphere at every turn: where the
// first lies beyond the view, the sphere test rejects the second, whichever way the card
// has turned since and however the eye stands and looks.
TEST_F(WalkGardenTest, ACardsPivotSphereBeyondTheViewRejectsItsOwnSphereAtEveryTurn)
{
    std::vector<V_Object3D*> cards;
    CollectCards(garden.Scene()->root, cards);
    std::erase_if(cards, [](const V_Object3D* card) { return card->classCode != kClassBillboardSlab; });
    ASSERT_FALSE(cards.empty());
    struct Reach {
        const V_Piece* piece;
        V_Point16 centre;
        int16_t radius;
    };
    std::vector<Reach> reaches;
    for (const V_Object3D* card : cards) {
        for (int32_t i = 0; i < card->PieceCount(); ++i) {
            Reach r{card->PieceAt(i), {}, 0};
            ASSERT_TRUE(CardReach(*r.piece, r.centre, r.radius)) << "a card of the garden has no pivot sphere";
            reaches.push_back(r);
        }
    }
    harness.Draw(*observer);
    const int32_t tilts[][2] = {{0, 0}, {0, 236}, {12, 18}, {248, 4}};
    int64_t beyond = 0;
    int64_t ownRejected = 0;
    for (int32_t turn = 0; turn < 12; ++turn) {
        for (V_Object3D* card : cards)
            card->TurnAboutVertical(DoubleToFixed(turn * 0.5236 + 0.1));
        for (int32_t pose = 0; pose < 12; ++pose) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(pose, 12);
            observer->SetPosition(p.x, p.y, p.z);
            for (int32_t yaw = 0; yaw < 256; yaw += 48) {
                for (const auto& tilt : tilts) {
                    observer->SetAngles(tilt[0], tilt[1], p.yaw + yaw);
                    for (const Reach& r : reaches) {
                        int16_t depth = 0;
                        const bool rejected = observer->TestSphere(r.piece->worldCentre, r.piece->radius, depth) == -1;
                        ownRejected += rejected ? 1 : 0;
                        if (!CardReachBeyondView(r.centre, r.radius, *observer))
                            continue;
                        ++beyond;
                        ASSERT_TRUE(rejected) << "turn " << turn << ", pose " << pose << ", yaw " << yaw;
                    }
                }
            }
        }
    }
    // Most cards the own sphere rejects, the pivot's rejects too.
    EXPECT_GT(beyond, ownRejected / 2);
}

namespace {

// The billboards of a world (leaves of billboard slabs), in tree order.
void CollectBillboards(V_Object3D* object, std::vector<V_Object3D*>& out)
{
    if (object->IsGroup() || object->ChildCount() > 0) {
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            CollectBillboards(object->Child(i), out);
    }
    if (!object->IsGroup() && object->classCode == kClassBillboardSlab)
        out.push_back(object);
}

// Whether any piece of `a` has a sphere meeting any of `b`'s: the pairs a turn can make a
// separating plane for.
bool SpheresMeet(const V_Object3D& a, const V_Object3D& b)
{
    for (int32_t i = 0; i < a.PieceCount(); ++i) {
        for (int32_t k = 0; k < b.PieceCount(); ++k) {
            const V_Piece& p = *a.PieceAt(i);
            const V_Piece& q = *b.PieceAt(k);
            const int64_t dx = int64_t{p.worldCentre.x} - q.worldCentre.x;
            const int64_t dy = int64_t{p.worldCentre.y} - q.worldCentre.y;
            const int64_t dz = int64_t{p.worldCentre.z} - q.worldCentre.z;
            const int64_t sum = int64_t{p.radius} + q.radius;
            if (sum * sum > dx * dx + dy * dy + dz * dz)
                return true;
        }
    }
    return false;
}

}  // namespace

// Every billboard's partners are found from one gathering of its owner's leaves, not one
// per billboard, and whichever way each billboard has turned since, they hold every leaf
// its pieces meet, in the owner's leaf order, without the billboard itself.
TEST_F(WalkGardenTest, BillboardPartnersHoldEveryLeafTheyMeetFromOneGathering)
{
    std::vector<V_Object3D*> billboards;
    CollectBillboards(garden.Scene()->root, billboards);
    ASSERT_GT(billboards.size(), 20u);
    std::set<V_Object3D*> owners;
    for (V_Object3D* b : billboards)
        owners.insert(b->FindOwner());
    const int64_t builds = V_Object3D::TurnWorldBuilds();
    const int64_t searches = V_Object3D::TurnPartnerSearches();
    for (V_Object3D* b : billboards)
        ASSERT_NE(b->TurnPartnerLeaves(), nullptr);
    EXPECT_EQ(V_Object3D::TurnPartnerSearches() - searches, static_cast<int64_t>(billboards.size()));
    EXPECT_LE(V_Object3D::TurnWorldBuilds() - builds, static_cast<int64_t>(owners.size()));

    size_t partners = 0, leavesSeen = 0;
    for (const Fixed turn : {Fixed{0}, DoubleToFixed(0.7), DoubleToFixed(1.9), DoubleToFixed(-2.6)}) {
        for (V_Object3D* b : billboards)
            b->TurnAboutVertical(turn);
        for (V_Object3D* b : billboards) {
            const std::vector<V_Object3D*>* found = b->TurnPartnerLeaves();
            ASSERT_NE(found, nullptr);
            std::vector<V_Object3D*> leaves;
            V_Object3D* owner = b->FindOwner();
            for (int32_t i = 0; i < owner->ChildCount(); ++i)
                CollectLeaves(owner->Child(i), leaves);
            leavesSeen = leaves.size();
            // Places in leaf order: increasing, each a leaf of the owner other than b.
            int64_t last = -1;
            for (V_Object3D* leaf : *found) {
                const auto at = std::find(leaves.begin(), leaves.end(), leaf);
                ASSERT_NE(at, leaves.end());
                ASSERT_NE(leaf, b);
                const int64_t place = at - leaves.begin();
                EXPECT_GT(place, last) << "partners out of leaf order";
                last = place;
            }
            for (V_Object3D* leaf : leaves) {
                if (leaf != b && SpheresMeet(*b, *leaf)) {
                    EXPECT_NE(std::find(found->begin(), found->end(), leaf), found->end())
                        << "a leaf the billboard meets is missing from its partners";
                }
            }
            partners += found->size();
        }
    }
    // Turns keep what was found: no search, no gathering after the first.
    EXPECT_EQ(V_Object3D::TurnPartnerSearches() - searches, static_cast<int64_t>(billboards.size()));
    EXPECT_LE(V_Object3D::TurnWorldBuilds() - builds, static_cast<int64_t>(owners.size()));
    // Partners are the near leaves, not every leaf.
    EXPECT_GT(partners, 0u);
    EXPECT_LT(partners, 4 * billboards.size() * leavesSeen / 10);
}

// A turning card leaves its planes owed, and each depth order makes those it reads: with
// the partners listed beside the card that overlap it on the screen. Stepping along the
// path, and turning the eye in place there (no card turns, but what overlaps on the screen
// changes), every frame is the one cards making their planes with every partner at each
// turn give, on far fewer pairs; a pose drawn again makes none. An edit then makes what is
// owed first, leaving the planes those turns would have left.
TEST_F(WalkGardenTest, CardsOwingTheirPlanesDrawWhatPlanesMadeAtEveryTurnDraw)
{
    constexpr int32_t kSteps = 8;
    std::vector<std::vector<uint8_t>> frames[2];
    std::vector<PlaneRecord> planes[2];
    int64_t pairs[2] = {0, 0};
    for (const bool owed : {false, true}) {
        SCOPED_TRACE(owed ? "owed" : "made at every turn");
        Rebuild();
        if (HasFatalFailure())
            return;
        V_Object3D::owesTurnPlanes = owed;
        const int64_t before = V_Object3D::TurnPairsMade();
        for (int32_t i = 0; i < kSteps; ++i) {
            const walk_harness::PathPose p = walk_harness::GardenPathPose(3 * i, 3 * kSteps);
            for (const int32_t turn : {0, 40, -40}) {
                observer->SetPosition(p.x, p.y, p.z);
                observer->SetAngles(0, 0, (p.yaw + turn) & 0xFF);
                harness.Draw(*observer);
                frames[owed ? 1 : 0].push_back(harness.RawRows());
            }
        }
        pairs[owed ? 1 : 0] = V_Object3D::TurnPairsMade() - before;
        if (owed) {
            const int64_t again = V_Object3D::TurnPairsMade();
            harness.Draw(*observer);
            EXPECT_EQ(V_Object3D::TurnPairsMade(), again) << "a pose drawn again made planes again";
        }
        // An edit of a partner many cards meet: the lawn under them.
        std::vector<V_Object3D*> billboards;
        CollectBillboards(garden.Scene()->root, billboards);
        ASSERT_FALSE(billboards.empty());
        std::map<V_Object3D*, int32_t> met;
        for (V_Object3D* b : billboards) {
            if (const std::vector<V_Object3D*>* found = b->TurnPartnerLeaves(); found != nullptr) {
                for (V_Object3D* leaf : *found)
                    met[leaf] += leaf->classCode != kClassBillboardSlab ? 1 : 0;
            }
        }
        const auto most = std::max_element(met.begin(), met.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(most, met.end());
        most->first->Update();
        planes[owed ? 1 : 0] = PlanesOf(garden.Scene()->root);
    }
    V_Object3D::owesTurnPlanes = true;
    EXPECT_LT(pairs[1] * 2, pairs[0]) << pairs[1] << " pairs owed made, " << pairs[0] << " made at every turn";
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i)
        EXPECT_TRUE(frames[0][i] == frames[1][i]) << "pose " << i / 3 << ", turn " << i % 3;
    EXPECT_FALSE(planes[0].empty());
    EXPECT_TRUE(planes[0] == planes[1]) << planes[0].size() << " planes made at every turn, " << planes[1].size()
                                        << " owed and made by the edit";
}

// Walking about, the cell is found from the previous one, among the garden's objects by
// their kept boxes; at every pose of a walk -- round the path, jumping across the garden,
// into and out of the houses and past its edges -- it is the cell, with the same touched
// pieces, that a search from the root through every object finds.
TEST_F(WalkGardenTest, TheCellFoundFromThePreviousOneIsTheOneAWholeSearchFinds)
{
    V_Observer* fresh = harness.MakeObserver(garden.Scene(), kWalkOptions);
    ASSERT_NE(fresh, nullptr);
    const V_Object3D* house = FirstNamed("House");
    std::vector<std::array<int16_t, 3>> poses;
    for (int32_t i = 0; i < 64; ++i) {
        const walk_harness::PathPose p = walk_harness::GardenPathPose(i, 64);
        poses.push_back({p.x, p.y, p.z});
    }
    // Jumps: corners of the garden and far beyond, high above, and back.
    for (const std::array<int16_t, 3> jump : std::vector<std::array<int16_t, 3>>{
             {-30000, -30000, 160}, {30000, 30000, 160}, {0, 0, 30000}, {-500, 300, 160}, {32767, -32768, 1},
             {6000, 300, 160}, {-7000, 300, 160}, {-500, 4500, 160}, {-500, -3800, 160}})
        poses.push_back(jump);
    // Through a house, wall to wall, at several heights.
    if (house != nullptr) {
        const V_Box16& box = house->worldBox;
        for (int32_t k = 0; k <= 24; ++k) {
            const auto x = static_cast<int16_t>(box.min[0] - 40 + (box.max[0] - box.min[0] + 80) * k / 24);
            const auto y = static_cast<int16_t>((box.min[1] + box.max[1]) / 2);
            for (const int16_t z : {int16_t(1), int16_t(160), static_cast<int16_t>(box.max[2] - 1)})
                poses.push_back({x, y, z});
        }
    }
    int32_t notRoot = 0;
    for (const auto& [x, y, z] : poses) {
        observer->SetPosition(x, y, z);
        // The search from the world's root, through every object instead of kept boxes.
        V_Object3D::indexCellSearch = false;
        fresh->SetPosition(x, y, z);
        fresh->AttachWorld();
        V_Object3D::indexCellSearch = true;
        EXPECT_EQ(observer->cell, fresh->cell) << x << ", " << y << ", " << z;
        std::vector<V_Piece*> touched[2];
        for (int32_t o = 0; o < 2; ++o) {
            const V_TypedArray<V_Piece*>* list = (o == 0 ? observer : fresh)->boundaryPieces;
            for (int32_t i = 0; i < list->Count(); ++i)
                touched[o].push_back(list->Item(i));
        }
        EXPECT_EQ(touched[0], touched[1]) << x << ", " << y << ", " << z;
        if (observer->cell != nullptr && observer->cell->object != garden.Scene()->root)
            ++notRoot;
    }
    EXPECT_GT(notRoot, 0) << "the walk never left the open garden";
    // A house moved away: the boxes kept for the last step no longer hold; standing where
    // it now is puts the walker inside it.
    if (house != nullptr) {
        V_Object3D* moved = FirstNamed("House");
        observer->SetPosition(0, 0, 160);
        moved->Translate(IntToFixed(2500), 0, 0);
        const V_Box16& box = moved->worldBox;
        const auto x = static_cast<int16_t>((box.min[0] + box.max[0]) / 2);
        const auto y = static_cast<int16_t>((box.min[1] + box.max[1]) / 2);
        const auto z = static_cast<int16_t>((box.min[2] + box.max[2]) / 2);
        observer->SetPosition(x, y, z);
        V_Object3D::indexCellSearch = false;
        fresh->SetPosition(x, y, z);
        fresh->AttachWorld();
        V_Object3D::indexCellSearch = true;
        EXPECT_EQ(observer->cell, fresh->cell);
        ASSERT_NE(observer->cell, nullptr);
        EXPECT_NE(observer->cell->object, garden.Scene()->root) << "the moved house was not found";
    }
    fresh->Destroy();
}

// A card that its turn cannot bring into the view is left as it stands, out of its list:
// the frame is the one every card turned gives, fewer cards turn, and the cards left so
// turn once the eye turns towards them, showing what a garden never walked before shows
// from the same pose.
TEST_F(WalkGardenTest, CardsBeyondTheViewTurnOnlyWhenTheyComeIntoIt)
{
    const walk_harness::PathPose start = walk_harness::GardenPathPose(5, 24);
    const auto pose = [&](int32_t yaw) {
        observer->SetPosition(start.x, start.y, start.z);
        observer->SetAngles(0, 0, yaw & 0xFF);
        harness.Draw(*observer);
        return harness.RawRows();
    };
    // A fresh garden's frame from the start's place, every card the sphere lets through
    // turned or not.
    const auto fresh = [&](int32_t yaw, bool leaveOut, int64_t& turns) {
        Rebuild();
        gWalkSkipsPiecesOffView = leaveOut;
        const int64_t before = V_Object3D::TurnsMade();
        std::vector<uint8_t> frame = pose(yaw);
        turns = V_Object3D::TurnsMade() - before;
        gWalkSkipsPiecesOffView = true;
        return frame;
    };
    int64_t allTurned = 0;
    int64_t inView = 0;
    const std::vector<uint8_t> every = fresh(start.yaw, false, allTurned);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fresh(start.yaw, true, inView) == every);
    EXPECT_LT(inView, allTurned) << "no card beyond the view was left unturned";
    // The eye turns in place to either side, bringing the cards left unturned into view.
    const std::array<int32_t, 2> yaws = {start.yaw + 48, start.yaw - 48};
    std::vector<std::vector<uint8_t>> turned;
    for (const int32_t yaw : yaws)
        turned.push_back(pose(yaw));
    for (size_t i = 0; i < yaws.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "yaw " << yaws[i]);
        int64_t turns = 0;
        EXPECT_TRUE(fresh(yaws[i], false, turns) == turned[i]) << "the frame differs from a fresh garden's";
    }
}

// The cards face the eye from where it stands: turning the eye in place turns none of them,
// and what it shows is what a garden never walked before shows from the same pose. A step
// turns the cards in view again.
TEST_F(WalkGardenTest, TurningTheEyeInPlaceTurnsNoCard)
{
    const walk_harness::PathPose start = walk_harness::GardenPathPose(3, 24);
    const auto pose = [&](int32_t yaw) {
        observer->SetPosition(start.x, start.y, start.z);
        observer->SetAngles(0, 0, yaw);
        harness.Draw(*observer);
        return harness.RawRows();
    };
    const std::array<int32_t, 3> yaws = {start.yaw, start.yaw + 20, start.yaw - 30};
    (void)pose(yaws[0]);
    std::vector<std::vector<uint8_t>> turned;
    int64_t turns = 0;
    for (const int32_t yaw : yaws) {
        const int64_t before = V_Object3D::TurnsMade();
        turned.push_back(pose(yaw));
        turns += V_Object3D::TurnsMade() - before;
    }
    // Only cards that come into view for the first time since the eye stood here turn.
    const int64_t firstSeen = turns;
    const int64_t again = V_Object3D::TurnsMade();
    for (const int32_t yaw : yaws)
        (void)pose(yaw);
    EXPECT_EQ(V_Object3D::TurnsMade(), again) << "cards turned with the eye in place (" << firstSeen
                                              << " turned on the first pass)";
    const walk_harness::PathPose next = walk_harness::GardenPathPose(4, 24);
    observer->SetPosition(next.x, next.y, next.z);
    harness.Draw(*observer);
    EXPECT_GT(V_Object3D::TurnsMade(), again) << "a step turned no card";

    for (size_t i = 0; i < yaws.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "yaw " << yaws[i]);
        Rebuild();
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(pose(yaws[i]) == turned[i]) << "the frame differs from a fresh garden's";
    }
}
