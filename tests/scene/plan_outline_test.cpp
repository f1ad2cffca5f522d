// Plan outline cache: index lists per shape kind and face, the whole-unit box and
// projection into pixel space.
#include "scene/plan_outline.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/scene/scene_test_support.h"

using scene_test::F;

namespace {

struct Fixture {
    V_PlanView* view = NewObject<V_PlanView>();
    V_PlanOutline* outline = NewObject<V_PlanOutline>();
    V_TypedArray<V_Vector3>* vertices = NewObject<V_TypedArray<V_Vector3>>();

    explicit Fixture(int16_t kind)
    {
        view->Init();
        view->SetViewKind(kind);
        view->SetFrame(PlanRect{0, 0, 200, 200}, PlanRect{-100, 100, 100, -100}, 0, 0, gFixedOne, 8);
        EXPECT_EQ(outline->Init(), 0);
        outline->SetPlanView(view);
        EXPECT_EQ(vertices->InitItems(0, 4), 0);
    }
    ~Fixture()
    {
        outline->Delete();
        vertices->Destroy();
        view->Delete();
    }
    void AddVertex(double x, double y, double z)
    {
        EXPECT_GE(vertices->AppendItem(V_Vector3{F(x), F(y), F(z)}), 0);
    }
    std::vector<int32_t> Indices() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < outline->IndexCount(); ++i)
            out.push_back(outline->IndexAt(i));
        return out;
    }
};

}  // namespace

TEST(PlanOutline, InitAndBoxMode)
{
    Fixture f(kViewTop);
    EXPECT_EQ(f.outline->updateState, 1);
    EXPECT_EQ(f.outline->shapeMode, kOutlineModeRing);
    for (int i = 0; i < 6; ++i)
        f.AddVertex(i, 0, 0);
    f.outline->Build(f.vertices, 1, 3, 4, 1, 1, 0, 0);
    EXPECT_EQ(f.outline->shapeMode, kOutlineModeBox);
    EXPECT_EQ(f.Indices(), (std::vector<int32_t>{6, 7, 8, 9}));
}

TEST(PlanOutline, RingIndexListsPerKindAndFace)
{
    // n = 4 outline points, 3 segments: the last ring starts at (3 - 1) * 4 + 1 = 9.
    struct Case {
        int16_t viewKind;  // axis 3: kind 1 looks at face 1, kind 2 at face 2
        int32_t shapeKind;
        Fixed bottom, top;  // top < bottom: inverted
        std::vector<int32_t> indices;
    };
    const Case cases[] = {
        {kViewTop, 1, 0, F(1), {0, 1, 2, 3}},
        {kViewBottom, 1, 0, F(1), {7, 6, 5, 4}},  // the second ring, reversed
        {kViewTop, 2, 0, F(1), {0, 1, 2, 3}},
        {kViewTop, 2, F(1), 0, {9, 10, 11, 12}},
        {kViewBottom, 4, F(1), 0, {12, 11, 10, 9}},
        {kViewTop, 3, 0, F(1), {9, 10, 11, 12}},
        {kViewBottom, 3, 0, F(1), {4, 3, 2, 1}},
        {kViewTop, 5, 0, F(1), {9, 10, 11, 12}},
        {kViewBottom, 5, 0, F(1), {12, 11, 10, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.viewKind << " kind " << c.shapeKind);
        Fixture f(c.viewKind);
        for (int i = 0; i < 14; ++i)
            f.AddVertex(i, 0, 0);
        f.outline->Build(f.vertices, 0, 3, 4, c.shapeKind, 3, c.bottom, c.top);
        EXPECT_EQ(f.outline->shapeMode, kOutlineModeRing);
        EXPECT_EQ(f.Indices(), c.indices);
    }
}

TEST(PlanOutline, ProfileIndexListsPickTheExtremeVertices)
{
    // Front view of a shape along z: the profile coordinate is x. Ring 0 holds x values
    // 5, -3, 7, -3, 7 (lo the first -3, hi the first 7); two rings of n = 5.
    const double xs[10] = {5, -3, 7, -3, 7, 5, -3, 7, -3, 7};
    struct Case {
        int32_t shapeKind;
        Fixed bottom, top;
        std::vector<int32_t> indices;
    };
    const Case cases[] = {
        {1, 0, F(1), {2, 1, 6, 7}},
        {2, 0, F(1), {2, 1, 5}},
        {2, F(1), 0, {7, 6, 0}},   // inverted: the last ring (segments 2 -> s = 6)
        {4, 0, F(1), {2, 1, 9}},
        {3, 0, F(1), {0, 6, 9, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shapeKind);
        Fixture f(kViewFront);
        for (double x : xs)
            f.AddVertex(x, 0, 0);
        f.outline->Build(f.vertices, 0, 3, 5, c.shapeKind, 2, c.bottom, c.top);
        EXPECT_EQ(f.outline->shapeMode, kOutlineModeProfile);
        EXPECT_EQ(f.Indices(), c.indices);
    }
    // Profile coordinates by axis and view.
    const V_Vector3 v{F(1), F(2), F(3)};
    EXPECT_EQ(V_PlanOutline::ProfileCoordinate(v, 1, kViewFront), F(3));  // v = z
    EXPECT_EQ(V_PlanOutline::ProfileCoordinate(v, 3, kViewRight), F(2));  // h = y
    EXPECT_EQ(V_PlanOutline::ProfileCoordinate(v, 2, kViewTop), F(1));    // h
    EXPECT_EQ(V_PlanOutline::ProfileCoordinate(v, 2, kViewRight), F(3));  // v
}

TEST(PlanOutline, FeaturesPassAxisZeroAndKeepNoIndexList)
{
    Fixture f(kViewTop);
    f.AddVertex(0, 0, 0);
    f.AddVertex(1, 0, 0);
    f.AddVertex(1, 1, 0);
    f.outline->Build(f.vertices, 0, 0, 3, 1, 0, 0, 0);
    EXPECT_EQ(f.outline->IndexCount(), 0);
    PlanDrawInfo info;
    info.vertices = f.vertices;
    f.outline->Project(info);
    EXPECT_EQ(f.outline->PointCount(), 3);  // symbols use the projected points
}

TEST(PlanOutline, UpdateBoundsGrowsAcrossAndShrinksUpAndDown)
{
    struct Case {
        int16_t kind;
        PlanRect box;
    };
    const Case cases[] = {
        {kViewTop, {-1, 19, 11, 1}},     // h = x 0..10, v = y 0..20
        {kViewFront, {-1, 29, 11, 1}},   // v = z 0..30
        {kViewBack, {-11, 29, 1, 1}},    // h = -x
        {kViewRight, {-1, 29, 21, 1}},   // h = y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fixture f(c.kind);
        f.outline->UpdateBounds(V_Point16{0, 0, 0}, V_Point16{10, 20, 30});
        EXPECT_EQ(f.outline->worldBox, c.box);
    }
    // An object reaching less than a unit above the view's bottom edge is culled, one
    // ending less than a unit left of its left edge is not.
    Fixture f(kViewTop);
    f.view->SetFrame(PlanRect{}, PlanRect{0, 100, 100, 0}, 0, 0, gFixedOne, 8);
    f.outline->UpdateBounds(V_Point16{10, -20, 0}, V_Point16{20, 0, 5});
    EXPECT_EQ(f.view->IntersectsWorldRect(f.outline->worldBox), 0);
    f.outline->UpdateBounds(V_Point16{-20, 10, 0}, V_Point16{-1, 20, 5});
    EXPECT_EQ(f.view->IntersectsWorldRect(f.outline->worldBox), 1);
}

TEST(PlanOutline, ProjectFillsPointsBoundsCentreAndAngle)
{
    Fixture f(kViewTop);
    f.view->SetFrame(PlanRect{}, PlanRect{}, 0, 0, 2 * gFixedOne, 8);
    f.AddVertex(1, 2, 0);
    f.AddVertex(5, -3, 0);
    f.AddVertex(2, 4, 9);
    PlanDrawInfo info;
    info.vertices = f.vertices;
    info.rotation = V_Vector3{0, 0, gFixedHalfPi};
    f.outline->Project(info);
    EXPECT_EQ(f.outline->updateState, 0);
    ASSERT_EQ(f.outline->PointCount(), 3);
    EXPECT_EQ(f.outline->PointAt(1), (PlanPoint{10, 6}));
    // Points span h 2..10 and pixel v -8..6; bounds widened by 4, centre before.
    EXPECT_EQ(f.outline->minH, -2);
    EXPECT_EQ(f.outline->maxH, 14);
    EXPECT_EQ(f.outline->minV, -12);
    EXPECT_EQ(f.outline->maxV, 10);
    EXPECT_EQ(f.outline->centre, (PlanPoint{6, -1}));
    EXPECT_EQ(f.outline->viewAngle, 90);

    // Box mode appends the box's four corners, which also extend the bounds.
    f.outline->Build(f.vertices, 1, 3, 0, 1, 1, 0, 0);
    info.boxMin = V_Point16{-10, -10, 0};
    info.boxMax = V_Point16{1, 1, 9};
    f.outline->Project(info);
    ASSERT_EQ(f.outline->PointCount(), 7);
    EXPECT_EQ(f.outline->PointAt(3), (PlanPoint{-20, 20}));
    EXPECT_EQ(f.outline->PointAt(4), (PlanPoint{-20, -2}));
    EXPECT_EQ(f.outline->PointAt(5), (PlanPoint{2, -2}));
    EXPECT_EQ(f.outline->PointAt(6), (PlanPoint{2, 20}));
    EXPECT_EQ(f.outline->minH, -24);
    EXPECT_EQ(f.outline->maxV, 24);
}
