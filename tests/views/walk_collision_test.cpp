// The walk collision test: rays against piece polygons, openings in walls, and the
// observer's move with collision in two rooms joined by a door.
#include "views/walk_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "scene/feature.h"
#include "scene/surface.h"
#include "walk_fixture.h"

namespace {

using scene_test::F;

class WalkCollisionTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        // Two rooms 100 wide, 50 high, 10 apart along y; a door through the facing walls.
        roomA = Box(0, 0, 0, 100, 100, 50);
        roomB = Box(0, 110, 0, 100, 210, 50);
        // The facing walls' frames run opposite ways: the doors sit at mirrored places.
        doorA = AddDoor(Wall(roomA, +1), 15);
        doorB = AddDoor(Wall(roomB, -1), 65);
        observer->AttachWorld();
    }
    void TearDown() override
    {
        FreeOpeningPoints();
        WalkFixture::TearDown();
    }

    // The polygon of `room` whose world normal points most along `sign` y.
    static V_PiecePolygon* Wall(V_Object3D* room, int sign)
    {
        V_Piece* piece = room->PieceAt(0);
        V_PiecePolygon* best = nullptr;
        for (int32_t i = 0; i < piece->PolygonCount(); ++i)
            if (best == nullptr || sign * piece->Polygon(i)->worldNormal.y > sign * best->worldNormal.y)
                best = piece->Polygon(i);
        return best;
    }
    // A 20 by 20 opening (colour word below 0x1000) laid through the wall; answers its
    // world box as (min x, min z, max x, max z).
    std::array<int32_t, 4> AddDoor(V_PiecePolygon* wall, double faceX)
    {
        V_Surface* surface = wall->piece->object->GetSurface(wall->faceIndex);
        EXPECT_NE(surface, nullptr);
        V_Feature* door = surface->NewFeature();
        door->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(20)}, V_Point2{F(20), F(20)}, V_Point2{F(20), 0}})
            EXPECT_GE(points->AppendItem(p), 0);
        door->MakePolygon(*points, F(faceX), F(15));
        points->Destroy();
        door->SetColor(RGB48{0x8000, 0x8000, 0x8000}, 0x0800);
        surface->AddFeature(door, 1);
        std::array<int32_t, 4> box{32767, 32767, -32768, -32768};
        for (int32_t i = 0; i < door->worldPoints->Count(); ++i) {
            const V_Vector3 p = door->worldPoints->Item(i);
            box[0] = std::min(box[0], FixedFloor(p.x));
            box[1] = std::min(box[1], FixedFloor(p.z));
            box[2] = std::max(box[2], FixedFloor(p.x));
            box[3] = std::max(box[3], FixedFloor(p.z));
        }
        return box;
    }
    // Walks `steps` steps of `forward` units along the current yaw with collision.
    void Walk(int32_t forward, int32_t steps)
    {
        for (int32_t i = 0; i < steps; ++i)
            observer->MoveWithCollision(forward, 0, 0, 0, 0, 0);
    }

    V_Object3D* roomA = nullptr;
    V_Object3D* roomB = nullptr;
    std::array<int32_t, 4> doorA{};
    std::array<int32_t, 4> doorB{};
};

TEST_F(WalkCollisionTest, TheDoorIsWhereTheWallsMeetTheWalk)
{
    // The two doors face each other, inside the walls' extent.
    EXPECT_EQ(doorA, doorB);
    EXPECT_GT(doorA[2] - doorA[0], 10);
    EXPECT_GT(doorA[3] - doorA[1], 10);
    EXPECT_GE(doorA[0], 0);
    EXPECT_LE(doorA[2], 100);
    EXPECT_LE(doorA[3], 50);
}

TEST_F(WalkCollisionTest, AWalkStopsAtTheWallPassesTheDoorAndIsBlockedBackward)
{
    const int16_t doorX = static_cast<int16_t>((doorA[0] + doorA[2]) / 2);
    const int16_t doorZ = static_cast<int16_t>((doorA[1] + doorA[3]) / 2);
    const int16_t wallX = static_cast<int16_t>(doorA[0] > 30 ? 10 : 90);
    struct Case {
        const char* what;
        int16_t x, z;
        int32_t forward;
        V_Object3D* endsIn;
        int16_t minY, maxY;
    } cases[] = {
        {"forward into the wall", wallX, 25, 16, roomA, 50, 99},
        {"backward into the wall behind", wallX, 25, -16, roomA, 1, 50},
        {"forward through the door", doorX, doorZ, 16, roomB, 111, 209},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        observer->SetAngles(0, 0, 0);
        observer->SetPosition(c.x, 50, c.z);
        ASSERT_EQ(observer->cell, roomA->PieceAt(0));
        Walk(c.forward, 8);  // far enough to leave room A either way
        EXPECT_EQ(observer->cell, c.endsIn->PieceAt(0));
        EXPECT_GE(observer->y, c.minY);
        EXPECT_LE(observer->y, c.maxY);
        EXPECT_EQ(observer->x, c.x);
    }
    // Without the collision test the same walk leaves the room through the wall.
    observer->SetPosition(wallX, 50, 25);
    for (int32_t i = 0; i < 8; ++i)
        observer->Move(16, 0, 0, 0, 0, 0);
    EXPECT_GT(observer->y, 100);
}

TEST_F(WalkCollisionTest, StepsAlongAWallAndThroughPassableFacesPass)
{
    // Sideways along the wall at y 90: parallel to it, never stopped.
    observer->SetAngles(0, 0, 0);
    observer->SetPosition(10, 90, 25);
    for (int32_t i = 0; i < 5; ++i)
        observer->MoveWithCollision(0, 10, 0, 0, 0, 0);
    EXPECT_EQ(observer->x, 10 + 5 * 10);  // (10 x 127 + 64) >> 7 = 10 a step
    EXPECT_EQ(observer->y, 90);

    // The back wall made passable (colour word below 0x1000): a walk backward leaves.
    V_PiecePolygon* back = Wall(roomA, -1);
    back->piece->object->GetSurface(back->faceIndex)->SetSideColor(RGB48{}, 0x0800, 1);
    ASSERT_LT(back->colorWord, kPassableBelow);
    observer->SetPosition(10, 50, 25);
    Walk(-16, 8);
    EXPECT_LT(observer->y, 0);
    EXPECT_NE(observer->cell, roomA->PieceAt(0));
}

TEST_F(WalkCollisionTest, RayMeetsAPlaneByTheSignOfItsDirection)
{
    V_PiecePolygon* front = Wall(roomA, +1);  // the plane y = 100
    auto ray = [](V_Point16 a, V_Point16 b) { return MakeWalkRay(a, b); };
    struct Case {
        const char* what;
        V_WalkRay r;
        int32_t meets;
        double distance;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The plane through the wall's spread vertices has its normal pointing into room A
    // (-y): a step from inside runs against it, a step from outside along it. So a step
    // from inside that ends on the wall is stopped; one from outside is not.
    const Case cases[] = {
        {"through the plane", ray({10, 90, 25}, {10, 110, 25}), 1, 10},
        {"short of it", ray({10, 90, 25}, {10, 99, 25}), 0, inf},
        {"ending on it against the normal", ray({10, 90, 25}, {10, 100, 25}), 1, 10},
        {"ending on it along the normal", ray({10, 110, 25}, {10, 100, 25}), 0, inf},
        {"starting on it", ray({10, 100, 25}, {10, 90, 25}), 1, 0},
        {"parallel, inside the plane", ray({10, 100, 25}, {40, 100, 25}), 0, inf},
        {"parallel, beside it", ray({10, 90, 25}, {40, 90, 25}), 0, inf},
        {"no length", ray({10, 100, 25}, {10, 100, 25}), 0, inf},
        {"away from it", ray({10, 90, 25}, {10, 80, 25}), 0, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double t = -1;
        EXPECT_EQ(RayHitsPlane(*front, c.r, t), c.meets);
        if (c.meets != 0)
            EXPECT_NEAR(t, c.distance, 1e-9);
        else
            EXPECT_EQ(t, c.distance);
    }
    // The zero-length ray has no direction at all, not NaN.
    const V_WalkRay still = ray({3, 4, 5}, {3, 4, 5});
    EXPECT_EQ(still.length, 0);
    EXPECT_EQ(still.direction[0], 0);
}

TEST_F(WalkCollisionTest, CoincidentVerticesGiveNoPlaneOrTheNextOne)
{
    V_PiecePolygon* front = Wall(roomA, +1);
    V_TypedArray<V_Vector3>& world = *roomA->worldVertices;
    const uint16_t* idx = front->Indexes();
    const int32_t n = front->IndexCount();
    ASSERT_EQ(n, 4);
    std::vector<V_Vector3> saved;
    for (int32_t i = 0; i < n; ++i)
        saved.push_back(world.Item(idx[i]));
    const V_WalkRay through = MakeWalkRay({10, 90, 25}, {10, 110, 25});
    double t = 0;

    // The first two vertices on one point: the search moves on and still finds the plane.
    ASSERT_EQ(world.SetItem(idx[1], saved[0]), 0);
    EXPECT_EQ(RayHitsPlane(*front, through, t), 1);
    EXPECT_NEAR(t, 10, 1e-9);
    // Every vertex on one point: the search runs off the list, no plane, no meeting.
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(world.SetItem(idx[i], saved[0]), 0);
    EXPECT_EQ(RayHitsPlane(*front, through, t), 0);
    double d = 0;
    EXPECT_EQ(BlocksRay(*front, through, d), 0);
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(world.SetItem(idx[i], saved[static_cast<size_t>(i)]), 0);
}

TEST_F(WalkCollisionTest, BlockedCellListIsLeftUnlockedAndTheOpeningTestNamesTheDoor)
{
    V_Piece* cell = roomA->PieceAt(0);
    double d = 0;
    const int16_t doorX = static_cast<int16_t>((doorA[0] + doorA[2]) / 2);
    const int16_t doorZ = static_cast<int16_t>((doorA[1] + doorA[3]) / 2);
    EXPECT_EQ(RayBlocked(*cell, MakeWalkRay({5, 90, 25}, {5, 110, 25}), d), 1);
    EXPECT_NEAR(d, 10, 1e-9);
    EXPECT_EQ(cell->polygons->LockCount(), 0);
    EXPECT_EQ(RayBlocked(*cell, MakeWalkRay({doorX, 90, doorZ}, {doorX, 110, doorZ}), d), 0);
    EXPECT_EQ(cell->polygons->LockCount(), 0);

    V_PiecePolygon* front = Wall(roomA, +1);
    struct Case {
        V_Point16 p;
        int32_t answer;
    } cases[] = {
        {{doorX, 100, doorZ}, kInOpening},
        {{static_cast<int16_t>(doorA[0] - 3), 100, doorZ}, kNotInOpening},
        {{doorX, 100, static_cast<int16_t>(doorA[3] + 3)}, kNotInOpening},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.p.z);
        EXPECT_EQ(PointInOpening(*front, c.p), c.answer);
    }
    // A solid feature (colour word 0x1000 or more) opens nothing.
    front->surface->features[1]->Item(0)->colorWord = 0x1000;
    EXPECT_EQ(PointInOpening(*front, cases[0].p), kNotInOpening);
    // A polygon without a surface blocks by its own code.
    Wall(roomA, -1)->surface = nullptr;
    EXPECT_EQ(BlocksRay(*Wall(roomA, -1), MakeWalkRay({5, 10, 25}, {5, -10, 25}), d), 1);
}

TEST_F(WalkCollisionTest, APassableRelatedFaceLetsTheStepThroughByAnyOfItsPolygons)
{
    // A pane of glass standing against room A's front wall, its face linked to the wall.
    V_Object3D* glass = Box(60, 101, 0, 90, 104, 50);
    V_PiecePolygon* front = Wall(roomA, +1);
    V_PiecePolygon* pane = Wall(glass, -1);  // the plane y = 101
    V_PiecePolygon* top = glass->PieceAt(0)->Polygon(0);
    for (int32_t i = 0; i < glass->PieceAt(0)->PolygonCount(); ++i)
        if (glass->PieceAt(0)->Polygon(i)->worldNormal.z > top->worldNormal.z)
            top = glass->PieceAt(0)->Polygon(i);
    roomA->LinkFaces(front->faceIndex, glass, pane->faceIndex);
    ASSERT_NE(front->surface, nullptr);
    ASSERT_TRUE((front->surface->overlaps[0] != nullptr && front->surface->overlaps[0]->Count() > 0) ||
                (front->surface->overlaps[1] != nullptr && front->surface->overlaps[1]->Count() > 0));
    V_Surface* glassSurface = glass->GetSurface(pane->faceIndex);
    ASSERT_EQ(pane->surface, glassSurface);

    // Far from the door, through the wall and the glass's plane.
    const V_WalkRay through = MakeWalkRay({5, 90, 25}, {5, 110, 25});
    double d = 0;
    EXPECT_EQ(RayBlocked(*roomA->PieceAt(0), through, d), 1);  // the glass is solid
    pane->colorWord = 0x0800;
    EXPECT_EQ(RayBlocked(*roomA->PieceAt(0), through, d), 0);

    // Shown by two polygons, the first of which the step never meets (it runs along the
    // top's plane): the second still lets it through.
    top->colorWord = 0x0800;
    glassSurface->ClearPolygons();
    glassSurface->AddPolygon(top);
    glassSurface->AddPolygon(pane);
    ASSERT_EQ(glassSurface->polygon, nullptr);
    EXPECT_EQ(RayBlocked(*roomA->PieceAt(0), through, d), 0);
    pane->colorWord = 0xFFFF;
    EXPECT_EQ(RayBlocked(*roomA->PieceAt(0), through, d), 1);
    glassSurface->ClearPolygons();
    glassSurface->AddPolygon(pane);
}

// A held walk through the queue with the pane's collision option: the eye stops inside
// room A, and walks on through the door.
TEST_F(WalkCollisionTest, AHeldWalkThroughTheWalkPaneStopsAtTheWallAndPassesTheDoor)
{
    MakeWalkWindow({0, 0, 600, 400});
    pane->SetOptions(kWalkHoldToMove | kWalkCollision);
    const int16_t doorX = static_cast<int16_t>((doorA[0] + doorA[2]) / 2);
    const int16_t doorZ = static_cast<int16_t>((doorA[1] + doorA[3]) / 2);
    const int16_t wallX = static_cast<int16_t>(doorA[0] > 30 ? 10 : 90);
    struct Case {
        int16_t x, z;
        V_Object3D* endsIn;
    } cases[] = {{wallX, 25, roomA}, {doorX, doorZ, roomB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        observer->SetAngles(0, 0, 0);
        observer->SetPosition(c.x, 50, c.z);
        // Row (116 - 200) / -28 = 3: a person's pace, about 82 units in 0.96 s.
        plat::test::MouseMoveTo(At(pane, 300, 116));
        plat::test::MouseDown(At(pane, 300, 116));
        Run();
        Tick(60);
        plat::test::MouseUp(At(pane, 300, 116));
        Run();
        EXPECT_EQ(observer->cell, c.endsIn->PieceAt(0));
        EXPECT_EQ(observer->x, c.x);
    }
    EXPECT_LT(observer->y, 210);
}

}  // namespace
