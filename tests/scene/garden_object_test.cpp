// Garden objects: defaults, box factories, plan outlines per view, lock and layer flags,
// hit state, rubber-band selection, permissions, bounds and the tree operations.
#include "scene/garden_object.h"

#include <gtest/gtest.h>

#include "scene/convex.h"
#include "scene/plan_outline.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "tests/scene/garden_fixture.h"

using namespace scene_test;

namespace {

// Adds plan views to the garden fixture. A test asks View for as many as it needs and doesn't
// release them: the class holds them and deletes them once the garden is gone.
class GardenObjectTest : public GardenFixture {
protected:
    // Makes a view whose index is the slot under which objects keep their plan outline, so
    // GetPlanOutline(2) answers for a view made with index 2. The frame maps 400 pixels onto the
    // world range -200 to 200 on both axes, one pixel to a unit, with the vertical axis turned
    // over.
    V_PlanView* View(int16_t kind, int32_t index)
    {
        V_PlanView* view = NewObject<V_PlanView>();
        view->Init();
        view->SetViewKind(kind);
        view->SetIndex(index);
        view->SetFrame(PlanRect{0, 0, 400, 400}, PlanRect{-200, 200, 200, -200}, 0, 0, gFixedOne, 8);
        views.push_back(view);
        return view;
    }
    void TearDown() override
    {
        // The garden goes first, so the views are still alive while its objects are taken down.
        GardenFixture::TearDown();
        for (V_PlanView* v : views)
            v->Delete();
    }
    std::vector<V_PlanView*> views;
};

}  // namespace

TEST_F(GardenObjectTest, NewObjectDefaultsAndFactory)
{
    V_GardenObject* o = NewGardenObject();
    o->Init(scene);
    EXPECT_EQ(o->GetOutlineStyle(), kOutlineFree);
    EXPECT_EQ(o->GetLayer(), nullptr);
    EXPECT_EQ(o->hitPart, 0);
    EXPECT_EQ(o->hitIndex, -1);
    EXPECT_EQ(o->hitFace, -1);
    EXPECT_EQ(o->lockBits, 0);
    o->Destroy();
    // The design scene makes garden objects, also for its root.
    EXPECT_NE(dynamic_cast<V_GardenObject*>(scene->root), nullptr);
    EXPECT_TRUE(scene->IsDesignScene());
    // The root reports both lock flags through GetLockFlags, though its own lockBits stay 0 even
    // when it is given a lock, as LocksAndLayerFlags shows.
    EXPECT_EQ(root->GetLockFlags(), 3);
}

TEST_F(GardenObjectTest, BoxFactories)
{
    // The first word packs y in its high half and x in its low half, both signed whole units; the
    // second holds z. 32768000 is 500 * 65536, so y is 500 and x is 0.
    EXPECT_EQ(UnpackPosition(32768000, 0), (V_Vector3{0, F(500), 0}));
    // The halves keep their signs: 0xFFFE is y = -2 and 0x0003 is x = 3. Of 0x1FFFF the low 16
    // bits count, 0xFFFF or -1, and the bit above them is dropped.
    EXPECT_EQ(UnpackPosition(static_cast<int32_t>(0xFFFE0003u), 0x1FFFF), (V_Vector3{F(3), F(-2), F(-1)}));

    V_GardenObject* box = NewGardenBox(Record(), 5, 8, 5, 0, 0, 0, 0x12345678u, 0x9ABC, kLockLocked);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parent, root);
    ASSERT_EQ(box->outline->Count(), 4);
    // Halving the sizes differs by axis: the outline halves in whole units, so width 5 gives 2 and
    // depth 8 gives 4, while the end heights keep the fraction, so height 5 gives 2.5.
    EXPECT_EQ(box->outline->Item(0), (V_Point2{F(-2), F(4)}));
    EXPECT_EQ(box->outline->Item(2), (V_Point2{F(2), F(-4)}));
    EXPECT_EQ(box->end1Height, F(2.5));
    EXPECT_EQ(box->end2Height, F(-2.5));
    EXPECT_EQ(box->lockBits, kLockLocked);
    // A box given a full colour has no colour word. The colour is read back through GetColor, with
    // 0x12345678 split into 0x1234 and 0x5678, and the last channel taken from the separate
    // argument.
    EXPECT_EQ(box->GetColorWord(), kColorWordNone);
    RGB48 c;
    box->GetColor(c, 1);
    EXPECT_EQ(c, (RGB48{0x1234, 0x5678, 0x9ABC}));

    V_Object3D* card = CreateDefaultPrimitive(Record());
    ASSERT_NE(card, nullptr);
    // The card joins no parent, so no tree holds it; the fixture's loose list does.
    loose.push_back(card);
    EXPECT_EQ(card->parent, nullptr);
    EXPECT_EQ(dynamic_cast<V_GardenObject*>(card), nullptr);
    EXPECT_EQ(card->worldBox, (V_Box16{{-50, 498, -50}, {50, 502, 50}}));
    card->GetColor(c, 0);
    EXPECT_EQ(c, kColorWhite);
}

TEST_F(GardenObjectTest, GroundPlaneIsLockedRegisteredAndAnnounced)
{
    V_GardenObject* ground = CreateGroundPlane(Record());
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->worldBox, (V_Box16{{-11400, -8100, -3}, {11400, 8100, -1}}));
    RGB48 c;
    ground->GetColor(c, 0);
    EXPECT_EQ(c, (RGB48{0, 0xAFC8, 0x2710}));
    EXPECT_EQ(ground->lockBits, kLockLocked);
    EXPECT_EQ(PlantListGetGroundObject(), ground);
    EXPECT_EQ(ground->GetLayer(), AsLayer(FakeLayers()[0].get()));
    // The log is compared as a whole, so an extra, missing or reordered call fails the test.
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"object 3 1010", "notify 6 1033", "notify 6 1014", "operation 3 0"}));
    // The ground's lock byte never changes.
    ground->SetLockByte(0);
    EXPECT_EQ(ground->lockBits, kLockLocked);
    // On other objects this call clears the lock bits named in its first argument, as
    // LocksAndLayerFlags shows, so it is a second way by which the ground could lose its lock.
    ground->ResetLayerState(kLockLocked, 0);
    EXPECT_EQ(ground->lockBits, kLockLocked);
}

TEST_F(GardenObjectTest, AnnounceGivesTheWindowsLayerToTheSubtree)
{
    V_GardenObject* a = Box("a", 0, 0, 0);
    V_GardenObject* group = Group("g", {a});
    AnnounceNewObject(Record(), 2, group, 0);
    EXPECT_EQ(group->GetLayer(), AsLayer(FakeLayers()[2].get()));
    EXPECT_EQ(a->GetLayer(), AsLayer(FakeLayers()[2].get()));
}

TEST_F(GardenObjectTest, PlanViewRecordsFollowViewsAndChanges)
{
    V_GardenObject* a = Box("a", 20, 0, 0);
    V_GardenObject* b = Box("b", -20, 0, 0);
    V_GardenObject* group = Group("g", {b});
    V_PlanView* top = View(kViewTop, 2);
    // The call walks the whole tree, so b gets its record although it lies inside a group.
    root->AddPlanView(top);
    EXPECT_EQ(root->GetPlanOutline(2), nullptr);  // the world root keeps none
    V_PlanOutline* first = a->GetPlanOutline(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(a->GetPlanOutline(0), nullptr);
    ASSERT_NE(b->GetPlanOutline(2), nullptr);
    // A group has no outline ring of its own to draw, so it is shown by its box; the single shape
    // beside it keeps its ring.
    EXPECT_EQ(group->GetPlanOutline(2)->shapeMode, kOutlineModeBox);
    EXPECT_EQ(first->shapeMode, kOutlineModeRing);
    // The numbers run left, top, right, bottom. The box spans 15 to 25 across and 5 to -5 down;
    // one unit is taken off the first two numbers and added to the last two, giving 14, 4, 26, -4.
    EXPECT_EQ(first->worldBox, (PlanRect{14, 4, 26, -4}));

    root->AddPlanView(top);
    EXPECT_EQ(a->GetPlanOutline(2), first);  // the record already there is kept

    // A move refreshes the box and marks the outline stale.
    first->SetUpdateState(0);
    a->Translate(F(10), 0, 0);
    EXPECT_EQ(a->GetPlanOutline(2)->worldBox, (PlanRect{24, 4, 36, -4}));
    EXPECT_EQ(a->GetPlanOutline(2)->updateState, 1);
    // Tilting the shape off its axis turns the outline into its box.
    a->SetAngles(F(0.5), 0, 0);
    EXPECT_EQ(a->IsAxisTilted(), 1);
    EXPECT_EQ(a->GetPlanOutline(2)->shapeMode, kOutlineModeBox);

    root->RemovePlanView(top);
    EXPECT_EQ(a->GetPlanOutline(2), nullptr);
    EXPECT_EQ(b->GetPlanOutline(2), nullptr);
    // After the removal there is no record to keep, so this call has to make one. The pointer in
    // first belongs to the time before and is not compared again.
    root->AddPlanView(top);
    EXPECT_NE(a->GetPlanOutline(2), nullptr);
}

TEST_F(GardenObjectTest, AxisTiltTable)
{
    struct Case {
        uint8_t axis;
        V_Vector3 angles;
        int32_t tilted;
    };
    // A turn about the shape's own axis leaves it untilted, and a turn about either other axis
    // tilts it. The numbering is not in x, y, z order: axis 3 goes with the z angle, axis 1 with y
    // and axis 2 with x.
    const Case cases[] = {
        {3, {0, 0, F(1)}, 0}, {3, {F(1), 0, 0}, 1}, {3, {0, F(1), 0}, 1},
        {1, {0, F(1), 0}, 0}, {1, {F(1), 0, 0}, 1}, {1, {0, 0, F(1)}, 1},
        {2, {F(1), 0, 0}, 0}, {2, {0, F(1), 0}, 1}, {2, {0, 0, F(1)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.axis) << " " << c.angles.x << "," << c.angles.y << "," << c.angles.z);
        V_GardenObject* box = Box("t", 0, 0, 0);
        box->axis = c.axis;
        // The angles go straight into the world transform, which is where IsAxisTilted must find
        // them.
        box->worldTransform->SetAngles(c.angles);
        EXPECT_EQ(box->IsAxisTilted(), c.tilted);
    }
    V_GardenObject* group = Group("g", {});
    // A group counts as tilted even without a turn, which agrees with its plan outline being a
    // box.
    EXPECT_EQ(group->IsAxisTilted(), 1);
}

TEST_F(GardenObjectTest, ViewPointIndexRunsBackwardsInMirroredViews)
{
    V_GardenObject* box = Box("a", 0, 0, 0);
    (void)box->outline->AppendItem(V_Point2{});  // five outline points
    struct Case {
        int16_t kind;
        int16_t part;
        int16_t index;
        int32_t shown;
    };
    // With five points, a mirrored view shows point i as 4 - i, so 1 becomes 3. Edge i joins
    // points i and i + 1, which become 4 - i and 3 - i, so the shown edge starts at 3 - i: edge 1
    // becomes 2 and edge 3 becomes 0. Edge 4 would give -1 and wraps to the last index, 4.
    const Case cases[] = {
        {kViewTop, kHitPoint, 1, 1}, {kViewFront, kHitPoint, 1, 3}, {kViewBottom, kHitPoint, 0, 4},
        {kViewLeft, kHitEdge, 1, 2}, {kViewFront, kHitEdge, 4, 4},  // 5 - 6 < 0: the last
        {kViewFront, kHitEdge, 3, 0}, {kViewBack, kHitEdge, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.part << " " << c.index);
        box->SetHitPart(c.part);
        box->SetHitIndex(c.index);
        EXPECT_EQ(box->GetViewPointIndex(*View(c.kind, 0)), c.shown);
    }
}

TEST_F(GardenObjectTest, LocksAndLayerFlags)
{
    V_GardenObject* a = Box("a", 0, 0, 0);
    V_GardenObject* b = Box("b", 30, 0, 0);
    V_GardenObject* group = Group("g", {a, b});
    // Registering b as the ground makes SetLockByte pass over it, even when the lock is given to
    // the group that holds it.
    PlantListSetGroundObject(b);
    group->SetLockByte(kLockLocked);
    EXPECT_EQ(group->lockBits, kLockLocked);
    EXPECT_EQ(a->lockBits, kLockLocked);
    EXPECT_EQ(b->lockBits, 0);  // the ground is never locked or unlocked this way
    root->SetLockByte(kLockLocked);
    EXPECT_EQ(root->lockBits, 0);

    FakeLayer* layer = FakeLayers()[1].get();
    a->SetLayer(AsLayer(layer), 0);
    // The lock taken over from the group is cleared, so that the next answer can come from the
    // layer alone.
    a->lockBits = 0;
    layer->flags = kLayerHidden;
    EXPECT_EQ(a->GetLockFlags(), kLockHidden);
    layer->flags = kLayerLocked | kLayerRendered;
    a->lockBits = kLockHidden;
    // The object's own bits and those of its layer are joined: hidden comes from a, locked from
    // the layer. The layer's render flag adds nothing here.
    EXPECT_EQ(a->GetLockFlags(), kLockHidden | kLockLocked);

    // The render flag of a layer shows or hides its objects.
    layer->flags = 0;
    // The walk starts at the root but changes just the objects on this layer, so b stays rendered.
    root->ApplyLayerRenderFlag(AsLayer(layer));
    EXPECT_EQ(a->notRendered, 1);
    EXPECT_EQ(b->notRendered, 0);
    layer->flags = kLayerRendered;
    // The two arguments work apart: the first names lock bits to clear, the second, when set,
    // makes the objects render again. Here no lock bit is named, so a stays hidden by its own bit
    // until the next call.
    root->ResetLayerState(0, 1);
    EXPECT_EQ(a->notRendered, 0);
    root->ResetLayerState(kLockHidden, 0);
    EXPECT_EQ(a->lockBits, 0);
}

TEST_F(GardenObjectTest, RubberBandSelection)
{
    V_GardenObject* free1 = Box("free", -50, 0, 0);
    V_GardenObject* locked = Box("locked", 50, 0, 0);
    locked->SetLockByte(kLockLocked);
    V_GardenObject* inner = Box("inner", 0, 80, 0);
    V_GardenObject* group = Group("g", {inner});
    V_PlanView* top = View(kViewTop, 0);
    root->AddPlanView(top);
    PlanDrawInfo info;
    // Selection compares the rectangle with the pixel box of an outline. Nothing is drawn in this
    // test, so the outlines are projected by hand, with the vertices and box of their own object.
    for (V_GardenObject* o : {free1, locked, inner, group}) {
        info.vertices = o->worldVertices;
        info.boxMin = V_Point16{o->worldBox.min[0], o->worldBox.min[1], o->worldBox.min[2]};
        info.boxMax = V_Point16{o->worldBox.max[0], o->worldBox.max[1], o->worldBox.max[2]};
        o->GetPlanOutline(0)->Project(info);
    }
    const V_PlanOutline* o = free1->GetPlanOutline(0);
    // Runs one selection and returns the names found. They are copied out before the list is
    // destroyed, and the list and first parent start afresh on each call, so that no selection
    // leaks into the next.
    auto select = [&](const PlanRect& rect, int32_t mode) {
        auto* list = NewObject<V_TypedArray<V_Object3D*>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        V_Object3D* firstParent = nullptr;
        root->HitTestInView(*list, rect, firstParent, *top, mode);
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->Count(); ++i)
            names.push_back(Name(list->Item(i)));
        list->Destroy();
        return names;
    };
    const PlanRect everything{-300, 300, 300, -300};
    // Mode 0 takes what is not locked, and a member of a group is answered by its group: "g"
    // appears and "inner" does not. Mode 1 takes the locked objects instead.
    EXPECT_EQ(select(everything, 0), (std::vector<std::string>{"free", "g"}));
    EXPECT_EQ(select(everything, 1), (std::vector<std::string>{"locked"}));
    // A rectangle that only touches the pixel box does not enclose it.
    const PlanRect touching{o->minH, o->maxV + 1, o->maxH + 1, o->minV - 1};
    EXPECT_TRUE(select(touching, 0).empty());
    const PlanRect enclosing{o->minH - 1, o->maxV + 1, o->maxH + 1, o->minV - 1};
    EXPECT_EQ(select(enclosing, 0), (std::vector<std::string>{"free"}));
    // Objects on a locked layer are passed over.
    FakeLayers()[0]->flags = kLayerLocked;
    EXPECT_TRUE(select(everything, 0).empty());
}

TEST_F(GardenObjectTest, PermissionTable)
{
    V_GardenObject* box = Box("a", 0, 0, 0);
    struct Case {
        Fixed h1, h2;
        uint8_t kind;
        int32_t code;
        int32_t allowed;
    };
    // Code 1 is refused when end 1 is higher than end 2, and code 2 when it is lower. Code 3 is
    // refused for a cone and a dome, code 4 for a double cone and an ellipsoid. Code -1, which
    // names no operation of the table, is allowed.
    const Case cases[] = {
        {F(1), F(1), 1, 1, 1}, {F(2), F(1), 1, 1, 0}, {F(1), F(2), 1, 2, 0}, {F(2), F(1), 1, 2, 1},
        {0, 0, kShapePrism, 3, 1}, {0, 0, kShapeCone, 3, 0}, {0, 0, kShapeDome, 3, 0},
        {0, 0, kShapeDoubleCone, 4, 0}, {0, 0, kShapeEllipsoid, 4, 0}, {0, 0, kShapeCone, 4, 1},
        {F(2), F(1), kShapeCone, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " kind " << int(c.kind));
        box->end1Height = c.h1;
        box->end2Height = c.h2;
        box->shapeKind = c.kind;
        EXPECT_EQ(box->AllowsOperation(c.code), c.allowed);
    }
}

TEST_F(GardenObjectTest, WidenRootBoundsMovesOnlyIntegerParts)
{
    V_GardenObject* a = Box("a", 0, 0, 0, 10, 10, 10);
    V_Vector3 min{F(-100), F(-100.25), F(-100)};
    V_Vector3 max{F(100.25), F(100.25), F(100.25)};
    EXPECT_EQ(root->WidenRootBounds(min, max), 0);
    EXPECT_EQ(a->WidenRootBounds(min, max), 0);
    (void)Box("far", 300, 0, 0, 10, 10, 10);
    EXPECT_EQ(root->WidenRootBounds(min, max), 1);
    // The far box reaches x = 305. The bound 100.25 rounds to 100, which is less, so its whole
    // part moves to 305 and the quarter stays.
    EXPECT_EQ(max.x, F(305.25));
    EXPECT_EQ(min.x, F(-100));
    EXPECT_EQ(max.y, F(100.25));
    EXPECT_EQ(min.y, F(-100.25));
}

// Each bound rounds half up to a whole unit, and a moved bound keeps its fraction with the
// whole part that rounds to the box's value; a bound the boxes do not pass stays exactly.
// The boxes reach x = -305 and x = 305 and stay within 5 on the other axes.
TEST_F(GardenObjectTest, WidenRootBoundsTable)
{
    (void)Box("west", -300, 0, 0, 10, 10, 10);
    (void)Box("east", 300, 0, 0, 10, 10, 10);
    struct Case {
        const char* name;
        double lo, hi;        // the same on every axis before
        double loX, hiX;      // x after
    };
    // The kept fraction can leave the new bound on either side of the box. 100.75 becomes 304.75,
    // since that rounds to 305 where 305.75 would round to 306. Halves round up, so 304.5 stands
    // for 305 and -305.5 for -305.
    const Case cases[] = {
        {"quarter fractions", -100.25, 100.25, -305.25, 305.25},
        {"three-quarter fractions", -100.75, 100.75, -304.75, 304.75},
        {"halves round up", -100.5, 100.5, -305.5, 304.5},
        {"whole values", -100, 100, -305, 305},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WidenRootBounds changes the bounds in place, so each case needs fresh ones.
        V_Vector3 min{F(c.lo), F(c.lo), F(c.lo)};
        V_Vector3 max{F(c.hi), F(c.hi), F(c.hi)};
        EXPECT_EQ(root->WidenRootBounds(min, max), 1);
        EXPECT_EQ(min, (V_Vector3{F(c.loX), F(c.lo), F(c.lo)}));
        EXPECT_EQ(max, (V_Vector3{F(c.hiX), F(c.hi), F(c.hi)}));
        // The widened bounds hold the boxes: a second call changes nothing.
        EXPECT_EQ(root->WidenRootBounds(min, max), 0);
    }
}

TEST_F(GardenObjectTest, DeleteRemoveAndLayerDeletion)
{
    V_GardenObject* a = Box("a", 0, 0, 0);
    V_GardenObject* b = Box("b", 30, 0, 0);
    V_GardenObject* group = Group("g", {a, b});
    FakeCalls().clear();
    // Remove detaches the group and keeps it alive with its members, which is why it can be added
    // again below. The members are reported before the group.
    EXPECT_EQ(group->Remove(), 0);
    EXPECT_EQ(group->parent, nullptr);
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"changed 4 a", "changed 4 b", "changed 4 g"}));
    root->AddChild(group);

    // A shape on the deleted layer hands its children to its owner first.
    V_GardenObject* host = Box("host", -60, 0, 0, 40, 40, 10);
    V_GardenObject* guest = Box("guest", -60, 0, 10, 4, 4, 4);
    guest->parent->RemoveChild(guest);
    host->AddChild(guest);
    FakeLayer* doomed = FakeLayers()[2].get();
    // The guest is not put on the doomed layer, so it has to outlive its host.
    host->SetLayer(AsLayer(doomed), 0);
    b->SetLayer(AsLayer(doomed), 0);
    FakeCalls().clear();
    root->DeleteLayerObjects(AsLayer(doomed));
    EXPECT_EQ(guest->parent, root);
    EXPECT_EQ(group->ChildCount(), 1);
    EXPECT_EQ(group->Child(0), a);
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"changed 4 b", "changed 4 host"}));

    // MoveToGroup keeps the world place.
    a->MoveToGroup(root);
    EXPECT_EQ(a->parent, root);
    EXPECT_EQ(a->worldBox, (V_Box16{{-5, -5, -5}, {5, 5, 5}}));
    // The answer is the array that holds the object, its parent's children. The root has no parent
    // and gets null.
    EXPECT_EQ(group->GetOwnerChildren(), root->children);
    EXPECT_EQ(a->GetOwnerChildren(), root->children);
    EXPECT_EQ(root->GetOwnerChildren(), nullptr);
}

TEST_F(GardenObjectTest, SlicesThatTakeAFaceAwayLeaveNoDeadPolygonBehind)
{
    // Before the mend a surface kept the polygon a slice had destroyed, and the next
    // link to that face read freed memory.
    for (const Fixed c : {gFixedOne, FixedNeg(gFixedOne)}) {
        SCOPED_TRACE(c);
        V_GardenObject* box = Box("sliced", 0, 0, 5, 10, 10, 10);
        V_GardenObject* other = Box("other", 0, 0, 20, 10, 10, 10);
        // GetSurface is called for its effect: the faces need their surfaces before the slice, or
        // there would be no polygon link to check afterwards.
        for (int32_t face = 0; face < box->FaceCount(); ++face)
            (void)box->GetSurface(face);
        auto* plane = static_cast<V_SlicePlane*>(box->NewPlane());
        plane->Init(0, 0, c, FixedNeg(IntToFixed(3)));
        box->AddSlicePlane(plane);
        // With a single piece, searching piece 0 covers every polygon the box has left.
        ASSERT_EQ(box->PieceCount(), 1);
        const V_Piece* piece = box->PieceAt(0);
        for (int32_t face = 0; face < box->FaceCount(); ++face) {
            const V_Surface* s = box->FindSurface(face);
            // A face that was cut away may have no surface or no polygon, and then there is
            // nothing to check.
            if (s == nullptr || s->FirstPolygon() == nullptr)
                continue;
            // The pointers are compared and not followed, so the check itself can't read a
            // destroyed polygon.
            bool live = false;
            for (int32_t i = 0; i < piece->PolygonCount(); ++i)
                live = live || piece->Polygon(i) == s->FirstPolygon();
            EXPECT_TRUE(live) << "face " << face;
        }
        // Nothing is expected of the links themselves: the loop passes by running over all the
        // faces, the cut ones included, against face 5 of the other box.
        for (int32_t face = 0; face < box->FaceCount(); ++face)
            box->LinkFaces(face, other, 5);
    }
}
