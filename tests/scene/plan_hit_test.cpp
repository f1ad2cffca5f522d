// Plan-view hit tests: the corner window of an outline, whole-object selection over
// nested groups and lock modes, the drop target pick and the parts of one object.
#include <gtest/gtest.h>

#include "scene/convex.h"
#include "scene/plan_outline.h"
#include "tests/scene/garden_fixture.h"

using namespace scene_test;

namespace {

class PlanHitTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        view = NewObject<V_PlanView>();
        view->Init();
        view->SetIndex(0);
        view->SetViewKind(kViewTop);
        // Scale 1, origin (-200, -200): world (x, y) is pixel (x, -y), window (x + 200, 200 - y).
        view->SetFrame(PlanRect{0, 0, 400, 400}, PlanRect{-200, 200, 200, -200}, -200, -200, gFixedOne, 8);
    }
    void TearDown() override
    {
        root->RemovePlanView(view);
        view->Delete();
        GardenFixture::TearDown();
    }
    // Outlines for the whole tree, projected as a drawing would.
    void Project(V_GardenObject* o)
    {
        if (o == root)
            root->AddPlanView(view);
        if (V_PlanOutline* outline = o->GetPlanOutline(view->GetIndex()); outline != nullptr) {
            PlanDrawInfo info;
            o->FillPlanDrawInfo(view, info);
            outline->Project(info);
        }
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            Project(static_cast<V_GardenObject*>(o->Child(i)));
    }
    static PlanPoint Pixel(int32_t x, int32_t y) { return PlanPoint{x, -y}; }

    V_PlanView* view = nullptr;
};

TEST_F(PlanHitTest, CornerWindowOfAnOutline)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);
    Project(root);
    const V_PlanOutline* outline = box->GetPlanOutline(0);
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->shapeMode, kOutlineModeRing);
    ASSERT_EQ(outline->IndexCount(), 4);
    // The corner at world (20, -20): pixel (20, 20), the right and lower bound widened by 4.
    int32_t cornerIndex = -1;
    for (int32_t i = 0; i < outline->IndexCount(); ++i)
        if (outline->PointAt(outline->IndexAt(i)) == (PlanPoint{20, 20}))
            cornerIndex = i;
    ASSERT_GE(cornerIndex, 0);
    struct Case {
        int32_t dx, dy;
        bool corner;
    };
    const Case cases[] = {{0, 0, true},   {-2, 0, true},  {3, 0, true},   {0, -2, true},  {0, 3, true},
                          {-2, -2, true}, {3, 3, true},   {-3, 0, false}, {0, -3, false}, {-3, -3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
        PlanPoint p{20 + c.dx, 20 + c.dy};
        int32_t corner = 99, second = 99;
        const int32_t part = outline->HitTestParts(p, corner, second, kShapePrism);
        if (c.corner) {
            EXPECT_EQ(part, kHitPoint);
            EXPECT_EQ(corner, cornerIndex);
            EXPECT_EQ(p, (PlanPoint{20, 20})) << "the point snaps to the corner";
        } else {
            EXPECT_EQ(part, kHitEdge) << "an edge within 5 pixels is still hit";
            EXPECT_EQ(p, (PlanPoint{20 + c.dx, 20 + c.dy}));
        }
    }
    // Four right of the corner lies on the widened bounds: outside.
    PlanPoint onBounds{24, 20};
    int32_t corner = 99, second = 99;
    EXPECT_EQ(outline->HitTestParts(onBounds, corner, second, kShapePrism), kHitNothing);
    EXPECT_EQ(corner, -1);
    EXPECT_EQ(second, -1);
    // Inside, away from corners and edges: nothing of the outline, but the body for faces.
    PlanPoint middle{0, 0};
    EXPECT_EQ(outline->HitTestParts(middle, corner, second, kShapePrism), kHitNothing);
    EXPECT_GE(outline->HitTest(box->singlePiece, middle, kFaceMaskBody, 0), 0);
    EXPECT_EQ(outline->HitTest(box->singlePiece, PlanPoint{30, 0}, kFaceMaskBody, 0), -1);
}

TEST_F(PlanHitTest, SelectionOverNestedGroupsGoesToTheOutermostGroup)
{
    V_GardenObject* shape = Box("shape", 0, 0, 5, 40, 40, 10);
    V_GardenObject* inner = Group("inner", {shape});
    V_GardenObject* outer = Group("outer", {inner});
    Project(root);
    EXPECT_EQ(root->HitTestTree(Pixel(5, 5), *view, nullptr, 4), outer);
    EXPECT_EQ(outer->GetHitPart(), kHitBody);
    EXPECT_EQ(inner->GetHitPart(), kHitNothing);
    EXPECT_EQ(shape->GetHitPart(), kHitNothing);
    EXPECT_EQ(root->GetHitPart(), kHitNothing);
    // Beside everything only the root answers.
    EXPECT_EQ(root->HitTestTree(Pixel(150, 150), *view, nullptr, 4), root);
}

TEST_F(PlanHitTest, LockModesOfTheSelection)
{
    V_GardenObject* below = Box("below", 0, 0, 5, 60, 60, 10);
    V_GardenObject* locked = Box("locked", 0, 0, 15, 20, 20, 10);  // drawn after: on top
    V_GardenObject* hidden = Box("hidden", 100, 0, 5, 20, 20, 10);
    locked->SetLockByte(kLockLocked);
    hidden->lockBits = kLockHidden;
    Project(root);
    struct Case {
        const char* what;
        PlanPoint at;
        int32_t mode;
        V_Object3D* expected;
    };
    const Case cases[] = {
        {"plain objects only: the locked one lets the search go on", Pixel(0, 0), 4, below},
        {"locked only", Pixel(0, 0), 1, locked},
        {"every object: the topmost", Pixel(0, 0), 7, locked},
        {"hidden only", Pixel(100, 0), 2, hidden},
        {"a hidden object in plain mode", Pixel(100, 0), 4, root},
        {"only a plain object where no locked one lies", Pixel(25, 25), 1, root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(root->HitTestTree(c.at, *view, nullptr, c.mode), c.expected);
    }
    // A locked layer refuses its objects in every mode.
    FakeLayers()[1]->flags = kLayerRendered | kLayerLocked;
    below->SetLayer(AsLayer(FakeLayers()[1].get()), 1);
    EXPECT_EQ(root->HitTestTree(Pixel(25, 25), *view, nullptr, 7), root);
}

TEST_F(PlanHitTest, DropTargetPick)
{
    V_GardenObject* lawn = Box("lawn", 0, 0, 5, 200, 200, 10);
    V_GardenObject* bed = Box("bed", 20, 20, 5, 40, 40, 10);
    V_GardenObject* bench = Box("bench", 50, 50, 5, 10, 10, 10);   // dragged, overlapping in depth
    V_GardenObject* kite = Box("kite", 20, 20, 500, 10, 10, 10);   // dragged, far above everything
    Project(root);
    // The bed lies in the list after the lawn: the lawn's children come first, then the bed.
    EXPECT_EQ(PickPlanObject(root, bench, *view, Pixel(20, 20), nullptr), lawn)
        << "the first object of the list that is hit wins";
    bed->MoveToGroup(lawn);
    Project(root);
    EXPECT_EQ(PickPlanObject(root, bench, *view, Pixel(20, 20), nullptr), bed);
    EXPECT_EQ(PickPlanObject(root, bench, *view, Pixel(-80, -80), nullptr), lawn);
    // Within 6 pixels of the bed's bounds the bed does not count.
    EXPECT_EQ(PickPlanObject(root, bench, *view, Pixel(43, 20), nullptr), lawn);
    // Apart along the depth axis from everything: only the root.
    EXPECT_EQ(PickPlanObject(root, kite, *view, Pixel(20, 20), nullptr), root);
    // Listed after the skip object: neither it nor what lies inside it.
    auto* exclusions = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(exclusions->InitItems(0, 4), 0);
    ASSERT_GE(exclusions->AppendItem(bench), 0);
    ASSERT_GE(exclusions->AppendItem(lawn), 0);
    EXPECT_EQ(PickPlanObject(root, bench, *view, Pixel(20, 20), exclusions), root);
    exclusions->Destroy();
    // The dragged object is never its own target.
    EXPECT_EQ(PickPlanObject(bench, bench, *view, Pixel(50, 50), nullptr), nullptr);
}

TEST_F(PlanHitTest, PartsOfAnObject)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);
    V_GardenObject* member = Box("member", 100, 0, 5, 20, 20, 10);
    (void)Group("group", {member});
    Project(root);
    V_Point2 viewPoint{F(1), F(2)};
    EXPECT_EQ(root->HitTestParts(Pixel(0, 0), viewPoint, *view), kHitNothing);
    EXPECT_EQ(root->hitIndex, -1);
    EXPECT_EQ(root->hitFace, -1);

    // A corner: the view point moves to the corner's vertex.
    viewPoint = V_Point2{F(19), F(19)};
    EXPECT_EQ(box->HitTestParts(Pixel(19, 19), viewPoint, *view), kHitPoint);
    EXPECT_EQ(box->GetHitPart(), kHitPoint);
    EXPECT_EQ(viewPoint, (V_Point2{F(20), F(20)}));
    // An edge: the view point moves onto the edge's line.
    viewPoint = V_Point2{F(19), F(3)};
    EXPECT_EQ(box->HitTestParts(Pixel(19, 3), viewPoint, *view), kHitEdge);
    EXPECT_EQ(viewPoint, (V_Point2{F(20), F(3)}));
    // The body.
    EXPECT_EQ(box->HitTestParts(Pixel(0, 0), viewPoint, *view), kHitBody);
    EXPECT_GE(box->hitFace, 0);
    // Locked: nothing.
    box->SetLockByte(kLockLocked);
    EXPECT_EQ(box->HitTestParts(Pixel(0, 0), viewPoint, *view), kHitNothing);
    // A member of a group answers, but keeps no hit part.
    EXPECT_EQ(member->HitTestParts(Pixel(100, 0), viewPoint, *view), kHitBody);
    EXPECT_EQ(member->GetHitPart(), kHitNothing);
}

TEST_F(PlanHitTest, FacingSide)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);  // axis 3, end 1 above end 2: inverted
    EXPECT_EQ(box->GetFacingSide(*view), 1);
    view->SetViewKind(kViewBottom);
    EXPECT_EQ(box->GetFacingSide(*view), 2);
    view->SetViewKind(kViewFront);
    struct Case {
        int16_t index;
        int32_t side;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 2}, Case{1, 3}, Case{3, 3}}) {
        box->SetHitIndex(c.index);
        EXPECT_EQ(box->GetFacingSide(*view), c.side) << "hit index " << c.index;
    }
}

}  // namespace
