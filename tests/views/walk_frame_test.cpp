// Whole walk-view frames drawn headless into the pane offscreen and read back: a box room
// from inside, an opening in its wall, glass (stippled and tinted), a textured floor, a
// billboard turned to the eye and the sky card, at 32 bits and on the 8-bit palette screen.
//
// Goldens: each frame is compared with a small picture in tests/data/walk/. When the look
// changes on purpose, rewrite them with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_views --gtest_filter='WalkGolden*'
// and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/views/walk_golden.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/garden_walk.h"
#include "tools/walk_harness/triangle_export.h"
#include "views/walk_render.h"

namespace {

using namespace walk_test;

constexpr uint32_t kGlass = 0x40C0FF;

// Texels: white is cube index 0, the transparent texel of cut-out images.
uint32_t Checker(int32_t x, int32_t y) { return ((x / 4 + y / 4) & 1) != 0 ? 0xCCCCCC : 0x336699; }
uint32_t Tree(int32_t x, int32_t y)
{
    const int32_t dx = x - 16, dy = y - 11;
    if (dx * dx + dy * dy < 110)
        return 0x339933;
    if (x >= 14 && x < 18 && y >= 11)
        return 0x663300;
    return 0xFFFFFF;
}
uint32_t Clouds(int32_t x, int32_t y) { return ((x / 8) % 3 == 0 && (y / 4) % 2 == 0) ? 0xFFFFCC : 0x6699FF; }

class WalkFrameTest : public WalkSceneTest {
public:
    // A fence panel 142 long along x, its boards from 2 to 73 up and posts at `postsAt`
    // from the ground to 75, each of one colour.
    void Fence(const std::vector<double>& postsAt, uint32_t boards, uint32_t posts)
    {
        Solid(Box(-71, -1, 2, 71, 1, 73), boards);
        for (const double x : postsAt)
            Solid(Box(x - 2, -2, 0, x + 2, 2, 75), posts);
    }
    // The new garden's ground: 22,800 by 16,200, its top at 0.
    void Lawn(uint32_t colour) { Solid(Box(-11400, -8100, -2, 11400, 8100, 0), colour); }
    using WalkSceneTest::Frame;

protected:
    void Solid(V_Object3D* o, uint32_t colour)
    {
        o->SetColor(Rgb(colour), kColorWordNone, kSideBoth);
        for (int32_t f = 0; f < o->FaceCount(); ++f)
            o->GetSurface(f)->SetSideColor(Rgb(colour), kColorWordNone, kSideBoth);
        Adopt(root, o);
    }

    // ---- The scenes of the goldens -------------------------------------------------------------
    // A room 200 wide, 300 deep and 100 high; the eye inside near the back wall.
    void BoxRoom() { room = Room(-100, -100, 0, 100, 200, 100); }
    // The room with an opening in its left wall and a box outside it, seen through it.
    void WindowOpening()
    {
        BoxRoom();
        (void)Room(-300, -100, 0, -250, 200, 150);
        window = Rectangle(room, 2, 180, 20, 60, 50, 0x000000, 0x0000, kSideBoth);
    }
    // A glass box (every face translucent) in front of a box, from outside.
    void GlassPane()
    {
        (void)Room(-60, 100, 0, 60, 140, 80);
        V_Object3D* glass = Room(-40, 0, 10, 40, 20, 60);
        for (int32_t f = 0; f < 6; ++f)
            glass->GetSurface(f)->SetSideColor(Rgb(kGlass), 0x8000, kSideBoth);
    }
    // A floor with a checker texture on its top, seen from above at a slant.
    void TexturedFloor()
    {
        V_Object3D* floor = Room(-200, -200, -10, 200, 400, 0);
        floor->ApplyTexture(Pictured("Checker", 32, Checker), kSideOutside);
    }
    // The floor, a plant as a billboard group and the sky card behind everything.
    // The trunk's box (its footprint sets the card's width) may be given.
    void BillboardAndSky(double x0 = 90, double y0 = 90, double x1 = 110, double y1 = 110)
    {
        TexturedFloor();
        V_Object3D* trunk = Box(x0, y0, 0, x1, y1, 60);
        trunk->SetColor(Rgb(0x704020), kColorWordNone, kSideBoth);
        plant = New();
        plant->MakeGroup();
        Adopt(root, plant);
        Adopt(plant, trunk);
        plant->SetBillboardTexture(Pictured("Tree", 32, Tree));
        plant->AddBillboard();

        gSkyObject = CreateDefaultPrimitive(V_BoxRecord{root, nullptr, scene, nullptr});
        ASSERT_NE(gSkyObject, nullptr);
        gSkyObject->GetSurface(4)->SetSideTexture(Pictured("Clouds", 32, Clouds), kSideOutside);
        V_PlantListServices services;
        services.getSkyObject = [] { return gSkyObject; };
        services.skyAppliedFlag = [] { return int32_t{1}; };
        InstallPlantListServices(services);
        root->PieceAt(0)->documentFlag = 1;
    }

    V_Object3D* room = nullptr;
    V_Feature* window = nullptr;
    V_Object3D* plant = nullptr;
};

// ---- Goldens ------------------------------------------------------------------------------------

struct GoldenCase {
    const char* name;
    int32_t depth;
};

class WalkGolden : public WalkFrameTest, public testing::WithParamInterface<GoldenCase> {
protected:
    Picture Draw(const std::string& name)
    {
        if (name == "room")
            BoxRoom();
        else if (name == "window")
            WindowOpening();
        else if (name == "glass_stipple" || name == "glass_tint")
            GlassPane();
        else if (name == "textured_floor")
            TexturedFloor();
        else if (name == "billboard_sky")
            BillboardAndSky();
        if (name == "room")
            return Frame(kWalkOptions, 0, -80, 50);
        if (name == "window")
            return Frame(kWalkOptions, 0, -20, 50, 64);
        if (name == "glass_stipple")
            return Frame(kWalkOptions, 0, -200, 40);
        if (name == "glass_tint")
            return Frame(kWalkOptions | kOptTint, 0, -200, 40);
        if (name == "textured_floor")
            return Frame(kWalkOptions, 0, -150, 60);
        return Frame(kWalkOptions, 200, -150, 62, 32);
    }
};

TEST_P(WalkGolden, FrameMatchesItsPicture)
{
    const GoldenCase c = GetParam();
    StartAt(c.depth);
    const Picture now = Draw(c.name);
    walk_golden::ExpectGolden(now, std::string("walk/") + c.name + "_" + std::to_string(c.depth) + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Frames, WalkGolden,
                         testing::Values(GoldenCase{"room", 32}, GoldenCase{"room", 8}, GoldenCase{"window", 32},
                                         GoldenCase{"window", 8}, GoldenCase{"glass_stipple", 32},
                                         GoldenCase{"glass_tint", 32}, GoldenCase{"textured_floor", 32},
                                         GoldenCase{"billboard_sky", 32}),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(info.param.depth);
                         });

// ---- Repeat passes and the reference garden ------------------------------------------------------

TEST_F(WalkFrameTest, RepeatPassDrawsTheSameBytesAsTheFullPass)
{
    StartAt(32);
    WindowOpening();
    GlassPane();
    const Picture full = Frame(kWalkOptions, 0, -20, 50, 48);
    const uint16_t stamp = scene->frameStamp;
    harness.Draw(*observer);  // nothing changed: the sorted neighbours and features are reused
    EXPECT_EQ(scene->frameStamp, stamp);
    EXPECT_TRUE(harness.Read() == full);
    NextStamp(scene->frameStamp);  // a full pass again
    harness.Draw(*observer);
    EXPECT_TRUE(harness.Read() == full);
}

// The scratch lists are made by the first frame that reaches an object, then kept: a second
// frame draws with the same lists and the same bytes.
TEST_F(WalkFrameTest, WalkViewMakesScratchListsOnFirstUseAndKeepsThem)
{
    StartAt(32);
    WindowOpening();
    ASSERT_EQ(room->faceCache, nullptr);
    ASSERT_EQ(room->screenCache, nullptr);
    const Picture first = Frame(kWalkOptions, 0, -20, 50, 48);
    ASSERT_NE(room->faceCache, nullptr);
    ASSERT_NE(room->screenCache, nullptr);
    EXPECT_GT(room->faceCache->Count(), 0);
    const V_Array* faces = room->faceCache;
    const V_Array* screen = room->screenCache;
    NextStamp(scene->frameStamp);
    harness.Draw(*observer);
    EXPECT_EQ(room->faceCache, faces);
    EXPECT_EQ(room->screenCache, screen);
    EXPECT_TRUE(harness.Read() == first);
}

TEST(WalkGarden, FramesAlongThePathDrawTheSameBytesTwice)
{
    walk_harness::Harness harness;
    ASSERT_TRUE(harness.Start(160, 120, 32));
    walk_harness::GardenWorld garden;
    ASSERT_TRUE(garden.Build());
    V_Observer* observer = harness.MakeObserver(garden.Scene(), kWalkOptions);
    ASSERT_NE(observer, nullptr);
    for (int32_t frame : {0, 5, 10}) {
        SCOPED_TRACE(frame);
        const walk_harness::PathPose pose = walk_harness::GardenPathPose(frame, 16);
        observer->SetPosition(pose.x, pose.y, pose.z);
        observer->SetAngles(0, 0, pose.yaw);
        harness.Draw(*observer);
        const Picture first = harness.Read();
        // The sky card above, the ground below, and much between.
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < first.height; ++y)
            for (int32_t x = 0; x < first.width; ++x)
                colours.insert(first.At(x, y));
        EXPECT_GT(colours.size(), 20u);
        EXPECT_NE(first.At(80, 0), first.At(80, 119));
        harness.Draw(*observer);
        EXPECT_TRUE(harness.Read() == first);
    }
    observer->Destroy();
    garden.Destroy();
    harness.Stop();
}

// ---- The triangle export ---------------------------------------------------------------------------

TEST_F(WalkFrameTest, ExportedTrianglesAreWhatTheFrameShows)
{
    StartAt(32);
    BoxRoom();
    walk_harness::TriangleExport exported;
    const Picture p = Frame(kWalkOptions, 0, -80, 50);
    const auto& tris = exported.Triangles();
    ASSERT_GE(tris.size(), 10u);  // five faces seen from inside, two triangles or more each
    std::set<uint32_t> colours;
    const double k = observer->k;
    for (const walk_harness::ExportTriangle& t : tris) {
        ASSERT_EQ(t.texture, nullptr);
        colours.insert(t.colour);
        double cx = 0, cy = 0;
        for (const walk_harness::ExportCorner& c : t.corner) {
            // The screen point is the projection of the place (to within the rounding of
            // the integer view-space place).
            ASSERT_GT(c.depth, 0);
            EXPECT_NEAR(c.screenX, k * c.x / c.depth, 2.0 + k / c.depth);
            EXPECT_NEAR(c.screenY, k * c.y / c.depth, 2.0 + k / c.depth);
            cx += c.screenX / 3.0;
            cy += c.screenY / 3.0;
        }
        // No face hides another inside a box: each triangle's colour shows at its centre.
        const int32_t px = 80 + static_cast<int32_t>(std::lround(cx));
        const int32_t py = 60 - static_cast<int32_t>(std::lround(cy));
        if (px >= 0 && px < 160 && py >= 0 && py < 120) {
            EXPECT_EQ(p.At(px, py), t.colour) << "at " << px << ", " << py;
        }
    }
    EXPECT_EQ(colours, (std::set<uint32_t>{kRoomColours[0], kRoomColours[2], kRoomColours[3], kRoomColours[4],
                                           kRoomColours[5]}));

    // A textured floor: its triangles name the texture, and the texels they sample lie in
    // the image.
    exported.Clear();
    TexturedFloor();
    NextStamp(scene->frameStamp);
    (void)Frame(kWalkOptions, 0, -150, 60);
    int32_t textured = 0;
    for (const walk_harness::ExportTriangle& t : exported.Triangles()) {
        if (t.texture == nullptr)
            continue;
        ++textured;
        EXPECT_STREQ(t.texture->name, "Checker");
        for (const walk_harness::ExportCorner& c : t.corner) {
            EXPECT_GE(c.u, -0.01f);
            EXPECT_LE(c.u, 32.01f);
            EXPECT_GE(c.v, -1.01f);
            EXPECT_LE(c.v, 32.01f);
        }
    }
    EXPECT_GE(textured, 2);
    const std::vector<walk_harness::ExportTexture> images = exported.Textures();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 32);
    EXPECT_EQ(images[0].height, 32);
    ASSERT_EQ(images[0].rgba.size(), 32u * 32u * 4u);
    // Texel (0, 0) of the checker: 0x336699, opaque.
    EXPECT_EQ(images[0].rgba[0], 0x33);
    EXPECT_EQ(images[0].rgba[1], 0x66);
    EXPECT_EQ(images[0].rgba[2], 0x99);
    EXPECT_EQ(images[0].rgba[3], 255);
}

// The frame draws a polygon once for each opening it is seen through; the export keeps it
// once, so a comparison renderer fills it once, as the frame's own pixels are written once.
TEST(WalkGarden, TheTriangleExportHoldsEachTriangleOnceThoughTheFrameDrawsItThroughManyOpenings)
{
    walk_harness::Harness harness;
    ASSERT_TRUE(harness.Start(160, 120, 32));
    walk_harness::GardenWorld garden;
    ASSERT_TRUE(garden.Build());
    V_Observer* observer = harness.MakeObserver(garden.Scene(), kWalkOptions);
    ASSERT_NE(observer, nullptr);
    walk_harness::TriangleExport exported;
    int64_t heardAgain = 0;
    for (int32_t frame : {0, 5, 10}) {
        SCOPED_TRACE(frame);
        exported.Clear();
        const walk_harness::PathPose pose = walk_harness::GardenPathPose(frame, 16);
        observer->SetPosition(pose.x, pose.y, pose.z);
        observer->SetAngles(0, 0, pose.yaw);
        harness.Draw(*observer);
        ASSERT_FALSE(exported.Triangles().empty());
        EXPECT_EQ(walk_harness::CountRepeats(exported.Triangles()), 0);
        heardAgain += exported.Repeats();
        // The sky card is one quad over the whole view: two triangles, however many
        // openings show it.
        int32_t sky = 0;
        for (const walk_harness::ExportTriangle& t : exported.Triangles())
            sky += t.texture != nullptr && std::string(t.texture->name) == "Sky" ? 1 : 0;
        EXPECT_EQ(sky, 2);
    }
    // The garden's beds are openings in its lawn: what lies beyond them is drawn through
    // each, and heard again each time.
    EXPECT_GT(heardAgain, 0);

    // The count of repeats itself: a list with a triangle given twice.
    std::vector<walk_harness::ExportTriangle> list(exported.Triangles().begin(), exported.Triangles().begin() + 3);
    EXPECT_EQ(walk_harness::CountRepeats(list), 0);
    list.push_back(list[1]);
    list.push_back(list[1]);
    EXPECT_EQ(walk_harness::CountRepeats(list), 2);
    list[3].corner[2].u += 0.5f;
    EXPECT_EQ(walk_harness::CountRepeats(list), 1);
    observer->Destroy();
    garden.Destroy();
    harness.Stop();
}

}  // namespace

namespace {

// The faces the frame's plain-face hook saw, by their visible index lists.
std::vector<const int16_t*> gDrawnFaces;

// A piece with more faces than the set-up's masks describe, seen from outside and from
// inside, partly beyond the right side plane: the frame draws exactly the faces the set-up
// kept for the pass (not clipped away, facing it), in the piece's order, masked or not.
TEST_F(WalkFrameTest, ManyFacedPiecesDrawTheFacesTheirSetUpKept)
{
    StartAt(32);
    // A 40-sided prism 120 across: 42 faces, the last ten past the masks.
    std::vector<V_Point2> ring;
    for (int32_t i = 0; i < 40; ++i) {
        const double a = -2.0 * M_PI * i / 40.0;
        ring.push_back(V_Point2{F(60 * std::cos(a)), F(60 * std::sin(a))});
    }
    V_Object3D* drum = Shape(kShapePrism, 1, ring, 60, 0);
    drum->SetPosition(F(40), F(200), 0);
    drum->SetColor(Rgb(kRoomColours[1]), kColorWordNone, kSideBoth);
    Adopt(root, drum);
    V_Piece* piece = drum->PieceAt(0);
    ASSERT_NE(piece, nullptr);
    ASSERT_GT(piece->PolygonCount(), V_Piece::kShownFaceBits);
    gWalkDrawnHook = [](const V_DrawnPolygon& d) { gDrawnFaces.push_back(d.indexes); };
    struct Case {
        const char* name;
        int16_t x, y, z;
        int32_t yaw;
        uint8_t wanted;  // the classification the pass draws
        bool turnsAway;  // some kept faces face the other way (never from inside)
    };
    // Outside, the eye sees the faces' outsides (pass 0); inside, their insides (pass 1).
    for (const Case& c : {Case{"outside", 130, 280, 30, 128, 2, true}, Case{"inside", 60, 200, 30, 0, 1, false}}) {
        SCOPED_TRACE(c.name);
        gDrawnFaces.clear();
        NextStamp(scene->frameStamp);
        (void)Frame(kWalkOptions, c.x, c.y, c.z, c.yaw);
        EXPECT_NE(piece->planeFlags, 0) << "the fixture is meant to be clipped";
        std::vector<const int16_t*> kept;
        int32_t clippedAway = 0;
        int32_t turnedAway = 0;
        int32_t keptPastMasks = 0;
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon& g = *piece->Polygon(i);
            clippedAway += g.clippedAway;
            turnedAway += g.clippedAway == 0 && g.classification != c.wanted ? 1 : 0;
            if (g.clippedAway == 0 && g.classification == c.wanted) {
                kept.push_back(static_cast<const int16_t*>(g.visibleIndexes->Data()));
                keptPastMasks += i >= V_Piece::kShownFaceBits ? 1 : 0;
            }
        }
        EXPECT_GT(clippedAway, 0);
        EXPECT_EQ(turnedAway > 0, c.turnsAway);
        EXPECT_GT(keptPastMasks, 0);
        EXPECT_EQ(gDrawnFaces, kept);
    }
    gWalkDrawnHook = nullptr;
}

}  // namespace

namespace {

// A long box starting just ahead of the eye and to its right: its bounding sphere lies
// within the guard planes, yet its near corners would project some 26,000 pixels right of
// the centre at 640 x 400.
TEST_F(WalkFrameTest, PiecesReachingPastTheClipperAreClippedIn3D)
{
    ASSERT_TRUE(harness.Start(640, 400, 32));
    ShapeFixture::SetUp();
    root->outsideColor = Rgb(kSkyBlue);
    V_Object3D* near = Room(5, 2, 0, 85, 2000, 20);
    V_Object3D* far = Room(-400, 300, 100, -380, 2300, 120);  // above the middle row
    const Picture p = Frame(kWalkOptions, 0, 0, 10);
    V_Piece* clipped = near->PieceAt(0);
    EXPECT_EQ(clipped->planeFlags, kPlaneRight | kPlaneTop | kPlaneLeft | kPlaneBottom);
    EXPECT_LE(clipped->screenMax[0], observer->edgeX);
    EXPECT_EQ(far->PieceAt(0)->planeFlags, 0) << "a piece within reach stays unclipped";
    // The box's left face fills the right half of the middle row, the sky the left half.
    for (int32_t x = 0; x < 640; ++x) {
        if (x < 318) {
            ASSERT_EQ(p.At(x, 200), kSkyBlue) << x;
        } else if (x > 322) {
            ASSERT_EQ(p.At(x, 200), kRoomColours[2]) << x;
        }
    }
}

}  // namespace

namespace {

// The billboard card turns about the vertical to face the eye wherever it stands, with its
// image side (face 4) towards it, and the class-10 parts it stands for are hidden.
TEST_F(WalkFrameTest, BillboardsTurnToTheEye)
{
    StartAt(32);
    BillboardAndSky();
    V_Object3D* slab = nullptr;
    for (int32_t i = 0; i < plant->ChildCount(); ++i)
        if (plant->Child(i)->classCode == kClassBillboardSlab)
            slab = plant->Child(i);
    ASSERT_NE(slab, nullptr);
    const V_PiecePolygon* card = slab->PieceAt(0)->Polygon(4);
    struct Eye {
        int16_t x, y;
        int32_t yaw;
    };
    // The plant stands at (100, 100); each eye looks roughly towards it.
    const Eye eyes[] = {{100, -200, 0}, {400, 100, 64}, {100, 400, 128}, {-200, 100, 192}, {-100, -100, 224},
                        {330, -60, 32}};
    for (const Eye& e : eyes) {
        SCOPED_TRACE(testing::Message() << e.x << ", " << e.y);
        (void)Frame(kWalkOptions, e.x, e.y, 62, e.yaw);
        // The card's plane from three of its world corners.
        const auto c = [&](int32_t i) { return slab->worldVertices->Item(card->Indexes()[i]); };
        const double ax = (c(1).x - c(0).x) / 65536.0, ay = (c(1).y - c(0).y) / 65536.0, az = (c(1).z - c(0).z) / 65536.0;
        const double bx = (c(2).x - c(0).x) / 65536.0, by = (c(2).y - c(0).y) / 65536.0, bz = (c(2).z - c(0).z) / 65536.0;
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const double tx = e.x - 100.0, ty = e.y - 100.0;
        const double cosine = (nx * tx + ny * ty) / (std::hypot(nx, ny, nz) * std::hypot(tx, ty));
        EXPECT_GT(std::abs(cosine), 0.99) << "the card faces the eye";
        EXPECT_NEAR(nz, 0.0, 1e-6 * std::hypot(nx, ny)) << "it stays upright";
        EXPECT_NE(plant->Child(0)->notRendered, 0) << "the trunk is hidden while billboards show";
    }
}

// Two plants alike, their cards one behind the other from an eye on either side: each
// card's faces give a plane between them. The plane kept is the one the later of the two
// turns makes, from its own faces first, as when every turn makes its planes; a card owing
// its planes is shown with the other by a depth order that makes that plane, whichever of
// the two the order comes to first.
TEST_F(WalkFrameTest, APlaneBetweenTwoTurnedCardsIsTheLaterTurnsWhicheverTheOrderMeetsFirst)
{
    StartAt(32);
    BillboardAndSky(90, 90, 110, 110);
    V_Object3D* second = New();
    second->MakeGroup();
    Adopt(root, second);
    V_Object3D* trunk = Box(90, 130, 0, 110, 150, 60);
    Adopt(second, trunk);
    second->SetBillboardTexture(plant->billboardTexture);
    second->AddBillboard();
    const auto slabOf = [](V_Object3D* group) {
        V_Object3D* slab = nullptr;
        for (int32_t i = 0; i < group->ChildCount(); ++i)
            if (group->Child(i)->classCode == kClassBillboardSlab)
                slab = group->Child(i);
        return slab;
    };
    V_Object3D* cards[2] = {slabOf(plant), slabOf(second)};
    ASSERT_NE(cards[0], nullptr);
    ASSERT_NE(cards[1], nullptr);
    // A little off the line through the plants, so that each card turns from its first
    // facing.
    struct Eye {
        const char* what;
        int16_t x, y;
        int32_t yaw;
    } const eyes[] = {{"the first card near", 70, -300, 0}, {"the second card near", 130, 500, 128}};
    bool ordersDiffer = false;
    for (const Eye& e : eyes) {
        SCOPED_TRACE(e.what);
        (void)Frame(kWalkOptions, e.x, e.y, 62, e.yaw);
        ASSERT_NE(cards[0]->lastTurn, cards[1]->lastTurn);
        const int later = cards[1]->lastTurn > cards[0]->lastTurn ? 1 : 0;
        V_Piece* laterPiece = cards[later]->PieceAt(0);
        V_Piece* earlierPiece = cards[1 - later]->PieceAt(0);
        const V_SeparatingPlane* kept = laterPiece->FindSeparatingPlane(earlierPiece);
        ASSERT_NE(kept, nullptr) << "the depth order made no plane between cards it draws together";
        const V_SeparatingPlane drawn = *kept;
        // The plane each order of the two makes now, from the same turns.
        V_SeparatingPlane made[2];
        for (const int first : {0, 1}) {
            V_Piece* a = first == 0 ? laterPiece : earlierPiece;
            V_Piece* b = first == 0 ? earlierPiece : laterPiece;
            a->RemoveSeparatingPlane(b);
            b->RemoveSeparatingPlane(a);
            ComputeSeparatingPlaneKept(a, b);
            const V_SeparatingPlane* found = laterPiece->FindSeparatingPlane(earlierPiece);
            ASSERT_NE(found, nullptr);
            made[first] = *found;
        }
        ordersDiffer = ordersDiffer || !(made[0].point == made[1].point) || !(made[0].normal == made[1].normal);
        EXPECT_TRUE(drawn.point == made[0].point && drawn.normal == made[0].normal)
            << "the plane is not the later turn's";
    }
    EXPECT_TRUE(ordersDiffer) << "the two cards give the same plane either way: the scene shows nothing";
}

// Cards owing their planes make those of the pairs a frame draws together, written over
// the old records where the pair held a plane. At every eye, each such pair's two records
// are those a fresh computation gives: both records dropped, then made with the later
// turn's piece first (for two cards of one size the order decides the plane; of two sizes
// it does not), whichever card the depth order meets first.
struct CardPairCase {
    const char* what;
    double second[4];  // the second plant's trunk: x0, y0, x1, y1
    bool boxBeside;    // a plain box between the plants, meeting both cards
};

class TurnedCardPlanes : public WalkFrameTest, public testing::WithParamInterface<CardPairCase> {};

TEST_P(TurnedCardPlanes, PlanesTheDepthOrderMakesAreThoseMadeAfresh)
{
    const CardPairCase& c = GetParam();
    struct Eye {
        int16_t x, y;
        int32_t yaw;
    } const eyes[] = {{70, -300, 0}, {130, 500, 128}, {40, -280, 8}, {150, 480, 120}, {60, -320, 0}};
    {
        StartAt(32);
        BillboardAndSky(90, 90, 110, 110);
        V_Object3D* second = New();
        second->MakeGroup();
        Adopt(root, second);
        Adopt(second, Box(c.second[0], c.second[1], 0, c.second[2], c.second[3], 60));
        second->SetBillboardTexture(plant->billboardTexture);
        second->AddBillboard();
        if (c.boxBeside)
            Solid(Box(98, 118, 0, 102, 122, 40), 0x808080);
        std::vector<V_Piece*> cardPieces, pieces;
        std::vector<V_Object3D*> leaves;
        for (int32_t i = 0; i < root->ChildCount(); ++i)
            CollectLeaves(root->Child(i), leaves);
        for (V_Object3D* leaf : leaves) {
            for (int32_t k = 0; k < leaf->PieceCount(); ++k) {
                pieces.push_back(leaf->PieceAt(k));
                if (leaf->classCode == kClassBillboardSlab)
                    cardPieces.push_back(leaf->PieceAt(k));
            }
        }
        ASSERT_EQ(cardPieces.size(), 2u);
        int64_t checked = 0;
        for (const Eye& e : eyes) {
            (void)Frame(kWalkOptions, e.x, e.y, 62, e.yaw);
            for (V_Piece* card : cardPieces) {
                for (V_Piece* other : pieces) {
                    // The pairs the depth order made: both shown, overlapping on the screen.
                    if (other == card || card->visible == 0 || other->visible == 0 ||
                        other->screenMin[0] > card->screenMax[0] || other->screenMax[0] < card->screenMin[0] ||
                        other->screenMin[2] > card->screenMax[2] || other->screenMax[2] < card->screenMin[2])
                        continue;
                    const V_SeparatingPlane* mine = card->FindSeparatingPlane(other);
                    const V_SeparatingPlane* theirs = other->FindSeparatingPlane(card);
                    ASSERT_EQ(mine != nullptr, theirs != nullptr) << "a plane held on one side alone";
                    const std::optional<V_SeparatingPlane> drawn[2] = {
                        mine != nullptr ? std::optional(*mine) : std::nullopt,
                        theirs != nullptr ? std::optional(*theirs) : std::nullopt};
                    const bool cardLater = card->object->lastTurn >= other->object->lastTurn;
                    V_Piece* a = cardLater ? card : other;
                    V_Piece* b = cardLater ? other : card;
                    a->RemoveSeparatingPlane(b);
                    b->RemoveSeparatingPlane(a);
                    ComputeSeparatingPlaneKept(a, b);
                    const V_SeparatingPlane* fresh[2] = {card->FindSeparatingPlane(other),
                                                         other->FindSeparatingPlane(card)};
                    for (int side = 0; side < 2; ++side) {
                        ASSERT_EQ(drawn[side].has_value(), fresh[side] != nullptr) << "eye " << e.x << ", " << e.y;
                        if (fresh[side] != nullptr) {
                            EXPECT_TRUE(drawn[side]->point == fresh[side]->point &&
                                        drawn[side]->normal == fresh[side]->normal)
                                << "eye " << e.x << ", " << e.y << ", side " << side;
                            ++checked;
                        }
                    }
                }
            }
        }
        EXPECT_GT(checked, 0) << "no pair was drawn together";
    }
}

INSTANTIATE_TEST_SUITE_P(CardPairs, TurnedCardPlanes,
                         testing::Values(CardPairCase{"OneSize", {90, 130, 110, 150}, false},
                                         CardPairCase{"WiderBehind", {80, 130, 120, 150}, false},
                                         CardPairCase{"NarrowerBehindBoxBetween", {95, 130, 105, 150}, true}),
                         [](const testing::TestParamInfo<CardPairCase>& info) { return std::string(info.param.what); });

// Plants standing close together, each card near every other: cards are no twins, so
// each card piece holds a record with every piece near it. The first frame makes room for
// the planes a walk's turns may hold, which is what the lists hold already and one record
// for each pair without one; counting the pairs held again reserved twice the records (a
// gigabyte in a whole 10,000-plant garden pasted onto itself).
TEST_F(WalkFrameTest, CardsCloseTogetherGetRoomForTheirPlanesOnce)
{
    StartAt(32);
    BillboardAndSky();
    constexpr int kRow = 4;
    for (int c = 1; c < kRow * kRow; ++c) {
        V_Object3D* copy = New();
        copy->MakeGroup();
        Adopt(root, copy);
        const double x = 90 + 25 * (c % kRow), y = 90 + 25 * (c / kRow);
        V_Object3D* trunk = Box(x, y, 0, x + 20, y + 20, 60);
        trunk->SetColor(Rgb(0x704020), kColorWordNone, kSideBoth);
        Adopt(copy, trunk);
        copy->SetBillboardTexture(plant->billboardTexture);
        copy->AddBillboard();
    }
    const auto sum = [&](auto&& of) {
        int64_t total = 0;
        for (int32_t i = 0; i < root->ChildCount(); ++i) {
            V_Object3D* group = root->Child(i);
            for (int32_t k = 0; k < group->ChildCount(); ++k)
                for (int32_t p = 0; p < group->Child(k)->PieceCount(); ++p)
                    total += of(*group->Child(k)->PieceAt(p));
        }
        return total;
    };
    const auto records = [](const V_Piece& piece) { return int64_t{piece.SeparatingPlaneCount()}; };
    const auto room = [](const V_Piece& piece) {
        return piece.separatingPlanes != nullptr ? int64_t{piece.separatingPlanes->Capacity()} : 0;
    };
    // Two eyes, so that every card turns between the frames.
    (void)Frame(kWalkOptions, 100, -200, 62, 0);
    const int64_t held = sum(records);
    ASSERT_GE(held, int64_t{kRow} * kRow * (kRow * kRow - 1)) << "each card holds a record with every card near it";
    (void)Frame(kWalkOptions, 400, 100, 62, 64);
    // A list grows by half its length at most; room for every pair counted twice is more.
    EXPECT_LE(sum(room), sum(records) * 3 / 2 + 4 * 2 * kRow * kRow);
}

// A card standing beside the view edge-on to the eye lies wholly beyond the view until it
// turns to face the eye; then it reaches into it. Left out for where it stands, or for too
// small a reach about its pivot, it would be missing from the frame: it is drawn as when
// every card is turned, on either side of the view.
TEST_F(WalkFrameTest, ACardTurningIntoTheViewIsDrawn)
{
    StartAt(32);
    // The plant at (100, 100): a trunk 400 across and 10 deep, so a card some 400 wide.
    BillboardAndSky(-100, 95, 300, 105);
    constexpr uint32_t kLeaves = 0x339933;
    constexpr int32_t kDepth = 300;
    for (const int32_t side : {1, -1}) {
        SCOPED_TRACE(side > 0 ? "beyond the right edge" : "beyond the left edge");
        Picture pictures[2];
        for (const bool leaveOut : {false, true}) {
            // Seen from far along -x first, the card faces -x: edge-on to an eye looking
            // along +y.
            (void)Frame(kWalkOptions, -700, 100, 62, 192);
            ASSERT_NE(observer->k, 0);
            // The pivot 120 beyond the edge of the view at its depth, 80 of the card's half
            // inside it once turned.
            const int32_t edge = observer->halfWidth * kDepth / observer->k;
            gWalkSkipsPiecesOffView = leaveOut;
            NextStamp(scene->frameStamp);
            pictures[leaveOut ? 1 : 0] =
                Frame(kWalkOptions, static_cast<int16_t>(100 - side * (edge + 120)), 100 - kDepth, 62, 0);
            gWalkSkipsPiecesOffView = true;
        }
        int32_t leaves = 0;
        for (int32_t y = 0; y < pictures[0].height; ++y)
            for (int32_t x = 0; x < pictures[0].width; ++x)
                leaves += pictures[0].At(x, y) == kLeaves ? 1 : 0;
        EXPECT_GT(leaves, 0) << "the turned card does not reach into the view";
        EXPECT_TRUE(pictures[0].rgb == pictures[1].rgb) << "the card was left out";
    }
}

}  // namespace

namespace {

// A close-board fence on a lawn, as the Fences gallery makes it: boards lifted a little off
// the ground and posts through them, a middle post with the boards' own centre. The lawn
// lies behind the fence from every eye above it: no pixel of the fence seen against the
// sky turns to lawn once the lawn is there, from across the garden or close up.
void ExpectTheLawnBehindAFence(WalkFrameTest& test, const std::vector<double>& postsAt)
{
    constexpr uint32_t kBoards = 0xA07040, kPosts = 0x604020, kLawn = 0x30A030;
    test.Fence(postsAt, kBoards, kPosts);
    struct Eye {
        int16_t x, y;
        int32_t yaw;
    } const eyes[] = {{0, -900, 0}, {20, -900, 0}, {-400, -800, 237}, {0, -300, 0}, {30, -120, 0}};
    std::vector<Picture> alone;
    for (const Eye& e : eyes)
        alone.push_back(test.Frame(kWalkOptions, e.x, e.y, 60, e.yaw));
    test.Lawn(kLawn);
    for (size_t i = 0; i < std::size(eyes); ++i) {
        const Eye& e = eyes[i];
        SCOPED_TRACE(testing::Message() << "eye at " << e.x << ", " << e.y);
        const Picture with = test.Frame(kWalkOptions, e.x, e.y, 60, e.yaw);
        int32_t fence = 0, covered = 0;
        for (int32_t y = 0; y < with.height; ++y) {
            for (int32_t x = 0; x < with.width; ++x) {
                if (alone[i].At(x, y) == kSkyBlue)
                    continue;
                ++fence;
                covered += with.At(x, y) == kLawn ? 1 : 0;
            }
        }
        EXPECT_GT(fence, 100);
        EXPECT_EQ(covered, 0);
    }
}

TEST_F(WalkFrameTest, TheLawnNeverCoversAFenceStandingOnIt)
{
    StartAt(32, 320, 240);
    ExpectTheLawnBehindAFence(*this, {-71.0, 0.0, 71.0});
}

// The same with the middle post alone: it and the boards have one centre, and nothing comes
// between them in the depth order to put the lawn first.
TEST_F(WalkFrameTest, TheLawnNeverCoversBoardsAroundOnePost)
{
    StartAt(32, 320, 240);
    ExpectTheLawnBehindAFence(*this, {0.0});
}

// A feature larger than its face (a door dropped on a low wall) shows only where the wall
// is: not on the sky beside or above it, whichever side of the wall the eye is on.
TEST_F(WalkFrameTest, FeaturesShowOnlyWithinTheirFace)
{
    constexpr uint32_t kDoor = 0xFF00FF;
    StartAt(32);
    V_Object3D* wall = Room(-40, 100, 0, 40, 110, 30);
    struct Case {
        const char* what;
        int16_t y;
        int32_t yaw;
        int32_t face;
    };
    // From the front (face 1, at -y) and from behind (face 3, at +y, the eye turned round).
    const Case cases[] = {{"front", -150, 0, 1}, {"behind", 360, 128, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture bare = Frame(kWalkOptions, 0, c.y, 15, c.yaw);
        V_Feature* door = Rectangle(wall, c.face, -200, -200, 500, 500, kDoor, kColorWordNone, kSideBoth);
        NextStamp(scene->frameStamp);
        const Picture p = Frame(kWalkOptions, 0, c.y, 15, c.yaw);
        int32_t shown = 0;
        int32_t outside = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                if (p.At(x, y) != kDoor)
                    continue;
                ++shown;
                if (bare.At(x, y) == kSkyBlue)
                    ++outside;
            }
        EXPECT_GT(shown, 200) << "the feature is not drawn on its face";
        EXPECT_EQ(outside, 0) << "the feature is drawn beyond its face";
        wall->GetSurface(c.face)->RemoveFeature(door, kSideBoth);
        door->Destroy();
        NextStamp(scene->frameStamp);
    }
}

}  // namespace

