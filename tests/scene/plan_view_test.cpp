// Plan-view record: the kind table, mappings, angle rounding, facing codes, frame and
// outline normalisation.
#include "scene/plan_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "tests/scene/scene_test_support.h"

using scene_test::F;

namespace {

// Owns one view for a test's scope. The constructor runs Init before SetViewKind, so a test gets a
// view with its kind already chosen, and the destructor hands it back through Delete even when a
// failed ASSERT leaves the test early.
struct ViewGuard {
    V_PlanView* view = NewObject<V_PlanView>();
    explicit ViewGuard(int16_t kind)
    {
        view->Init();
        view->SetViewKind(kind);
    }
    ~ViewGuard() { view->Delete(); }
    V_PlanView* operator->() const { return view; }
};

}  // namespace

TEST(PlanView, NamesDepthAxesAndSurfaceSides)
{
    struct Case {
        int16_t kind;
        const char* title;
        int32_t depthAxis;
    };
    // The depth axis counts from 1 for x to 3 for z, and names the world axis that MapPoint puts
    // into the view's third component. The front view looks along y, so it gives 2; the right view
    // looks along x, so it gives 1.
    const Case cases[] = {{1, "Top View", 3},   {2, "Bottom View", 3}, {3, "Front View", 2},
                          {4, "Back View", 2},  {5, "Right View", 1},  {6, "Left View", 1},
                          {7, "Surface:Inside", 3}, {8, "Surface:Outside", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ViewGuard view(c.kind);
        char title[64];
        PlanViewTitle(c.kind, title, sizeof title);
        EXPECT_STREQ(title, c.title);
        EXPECT_EQ(view->GetDepthAxis(), c.depthAxis);
    }
    ViewGuard view(kViewTop);
    EXPECT_EQ(view->flag1, 1);
    EXPECT_EQ(view->flag2, 1);
    // Setting a side also switches the kind: this view was made as a top view and becomes a
    // surface view. Side 2 selects the outside and side 0 the inside.
    view->SetSurfaceSide(2);
    EXPECT_EQ(view->GetViewKind(), kViewSurfaceOutside);
    EXPECT_EQ(view->GetSurfaceSide(), 2);
    view->SetSurfaceSide(1);  // not a side a surface view shows: nothing changes
    EXPECT_EQ(view->GetViewKind(), kViewSurfaceOutside);
    view->SetSurfaceSide(0);
    EXPECT_EQ(view->GetViewKind(), kViewSurfaceInside);
    EXPECT_EQ(view->GetSurfaceSide(), 0);
}

TEST(PlanView, MapPointFollowsTheKindTableAndRoundTrips)
{
    // Three different values, so a swapped axis shows up as clearly as a wrong sign.
    const V_Vector3 p{F(1), F(2), F(3)};
    struct Case {
        int16_t kind;
        V_Vector3 view;
    };
    // The kinds 1 to 6 permute the axes and flip signs, so they can be undone. Kind 3, for
    // example, takes x, then z, then negated y, turning (1, 2, 3) into (1, 3, -2). Kind 7 mirrors
    // x and writes 0 as the depth.
    const Case cases[] = {{1, {F(1), F(2), F(3)}},   {2, {F(-1), F(2), F(-3)}}, {3, {F(1), F(3), F(-2)}},
                          {4, {F(-1), F(3), F(2)}},  {5, {F(2), F(3), F(1)}},   {6, {F(-2), F(3), F(-1)}},
                          {7, {F(-1), F(2), 0}},     {8, {F(1), F(2), F(3)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ViewGuard view(c.kind);
        EXPECT_EQ(view->MapPoint(kMapWorldToView, p), c.view);
        const V_Vector3 back = view->MapPoint(kMapViewToWorld, c.view);
        if (c.kind == kViewSurfaceInside)
            EXPECT_EQ(back, (V_Vector3{F(1), F(2), 0}));  // the depth is lost
        else
            EXPECT_EQ(back, p);
        // The packed form is checked for the six plain views. Its whole-number result is widened
        // to fixed point so that it can be held against the same table row.
        if (c.kind <= kViewLeft) {
            const V_Point16 packed = view->MapPackedPoint(kMapWorldToView, V_Point16{1, 2, 3});
            EXPECT_EQ(ShortPointToFixed(packed), c.view);
            EXPECT_EQ(view->MapPackedPoint(kMapViewToWorld, packed), (V_Point16{1, 2, 3}));
        }
    }
}

TEST(PlanView, RotationTriplesAndDepthVectors)
{
    const V_Vector3 a{F(1), F(2), F(3)};
    // Surface kinds stay out of this loop because the inside view turns a rotation into zeros,
    // which could not be mapped back.
    for (int16_t kind = 1; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        ViewGuard view(kind);
        const V_Vector3 inView = view->MapRotation(kMapWorldToView, a);
        EXPECT_EQ(view->MapRotation(kMapViewToWorld, inView), a);
        // The view's third component is the turn about the line of sight.
        EXPECT_EQ(inView.z, view->ViewAxisAngle(a, 1));
        // The depth vector puts a value exactly where that turn is read from.
        EXPECT_EQ(view->ViewAxisAngle(view->DepthVector(F(5)), 1), F(5));
    }
    ViewGuard surface(kViewSurfaceInside);
    EXPECT_EQ(surface->MapRotation(kMapWorldToView, a), (V_Vector3{0, 0, 0}));
    // Seen from the inside, the turn about z changes sign, as does a single depth value, while the
    // outside view passes a depth pair through unchanged.
    EXPECT_EQ(surface->ViewAxisAngle(a, 0), F(-3));
    EXPECT_EQ(surface->MapDepthValue(F(2)), F(-2));
    ViewGuard outside(kViewSurfaceOutside);
    EXPECT_EQ(outside->MapDepth(F(2), F(7)), (V_Point2{F(2), F(7)}));
}

namespace {

// The first angle (16.16 radians) whose product with 180/pi (16.16 degrees) lies in
// [lo, hi] and, when exactFraction >= 0, has exactly that fraction.
Fixed AngleWhere(Fixed lo, Fixed hi, int32_t exactFraction = -1)
{
    // The divisor is 3754936 / 65536, the same factor the product uses. The cast cuts towards
    // zero, and the 4 taken off starts the search below the first match.
    const Fixed start = static_cast<Fixed>(static_cast<double>(lo) / 57.2957763671875) - 4;
    for (Fixed a = start; a < start + 4000000; ++a) {
        const Fixed product = gFixedMul(a, 3754936);
        // The product grows with the angle, so once it has passed the window no later angle can
        // match.
        if (product > hi)
            break;
        // Masking a negative product gives the fraction above the next lower whole degree, not the
        // distance from zero.
        if (product >= lo && (exactFraction < 0 || (product & 0xFFFF) == exactFraction))
            return a;
    }
    // A fatal assertion needs a function returning void, so this records the failure and returns 0
    // to let the caller go on.
    ADD_FAILURE() << "no angle gives a product in " << lo << ".." << hi;
    return 0;
}

}  // namespace

TEST(PlanView, ViewAngleDegreesRoundsHalvesDownAndWraps)
{
    struct Case {
        Fixed lo, hi;
        int32_t fraction;
        int32_t degrees;
    };
    // Rounding comes before wrapping: 359.7 becomes 360 and then 0, -90.25 becomes -90 and then
    // 270, and 719.25 becomes 719 and then 359.
    const Case cases[] = {
        {F(90.6), F(90.61), -1, 91},
        {F(90.501), F(90.51), -1, 91},
        {F(-0.41), F(-0.39), -1, 0},
        {F(359.69), F(359.71), -1, 0},         // 360 wraps
        {F(-90.26), F(-90.24), -1, 270},
        {F(719.2), F(719.3), -1, 359},
    };
    ViewGuard view(kViewTop);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const Fixed angle = AngleWhere(c.lo, c.hi, c.fraction);
        EXPECT_EQ(view->ViewAngleDegrees(V_Vector3{0, 0, angle}), c.degrees);
    }
    // A product exactly half way rounds down.
    const Fixed half = AngleWhere(F(0), F(359), 0x8000);
    // The shift drops the half and leaves the degrees below it. The search window ends at 359, so
    // this is at most 358 and the next degree up does not wrap to 0.
    const int32_t whole = gFixedMul(half, 3754936) >> 16;
    EXPECT_EQ(view->ViewAngleDegrees(V_Vector3{0, 0, half}), whole);
    // One more unit of angle adds about 57 to the product's fraction, just enough to pass the
    // half.
    EXPECT_EQ(view->ViewAngleDegrees(V_Vector3{0, 0, half + 1}), whole + 1);
    // The front view reads the negated first angle.
    ViewGuard front(kViewFront);
    // About 10.15 degrees is negated to -10.15, rounds to -10 and wraps to 350.
    EXPECT_EQ(front->ViewAngleDegrees(V_Vector3{AngleWhere(F(10.1), F(10.2)), 0, 0}), 350);
}

TEST(PlanView, ClassifyNormalTable)
{
    struct Case {
        int16_t kind;
        V_Point16 normal;
        int32_t code;
    };
    // The code depends on the normal as the view sees it. Up to 5 units of depth count as edge-on;
    // at 6 the sign decides, as in (0, 0, 6) giving 5 and (0, 0, -6) giving kFacingSquare. A
    // sideways part of 1 or 3 already selects another code. In the front view, (0, -200, 0) has
    // depth +200 and so gives 5. The surface kinds give 0.
    const Case cases[] = {
        {1, {0, 0, 5}, kFacingEdgeOn},     {1, {0, 0, -5}, kFacingEdgeOn},
        {1, {0, 0, 6}, 5},                 {1, {0, 0, -6}, kFacingSquare},
        {1, {1, 0, 200}, 9},               {2, {0, 0, -200}, 5},
        {3, {0, -200, 0}, 5},              {3, {0, 200, 3}, kFacingOblique},
        {4, {0, 200, 0}, 5},               {5, {200, 0, 0}, 5},
        {6, {-200, 0, 0}, 5},              {6, {200, 0, 0}, kFacingSquare},
        {7, {0, 0, 200}, 0},               {8, {0, 0, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.normal.x << "," << c.normal.y << "," << c.normal.z);
        ViewGuard view(c.kind);
        EXPECT_EQ(view->ClassifyNormal(c.normal), c.code);
    }
}

TEST(PlanView, FaceForAxisTable)
{
    // Indexed by kind - 1. For the front view, kind 3, axis 1 gives face 6 and axis 2 gives face
    // 2. Axis 3 gives the view's own kind, and axis numbers outside 1 to 3 give 0.
    const int32_t axisX[6] = {4, 3, 6, 5, 1, 2};
    const int32_t axisY[6] = {4, 3, 2, 1, 6, 5};
    for (int16_t kind = 1; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        ViewGuard view(kind);
        EXPECT_EQ(view->FaceForAxis(3), kind);
        EXPECT_EQ(view->FaceForAxis(0), 0);
        EXPECT_EQ(view->FaceForAxis(4), 0);
        if (kind <= 6) {
            EXPECT_EQ(view->FaceForAxis(1), axisX[kind - 1]);
            EXPECT_EQ(view->FaceForAxis(2), axisY[kind - 1]);
        }
    }
}

TEST(PlanView, FrameBoundsIntersectionAndPixelRounding)
{
    ViewGuard view(kViewTop);
    // World v points up and pixel rows run down, so the world top 20 becomes pixel top -20 and the
    // bottom -40 becomes 40. The pixel rectangle comes back 5 pixels wider on each side than the
    // one passed in.
    view->SetFrame(PlanRect{0, 0, 100, 80}, PlanRect{-10, 20, 30, -40}, 7, 9, gFixedOne, 8);
    EXPECT_EQ(view->GetPixelBounds(), (PlanRect{-10, -20, 30, 40}));
    EXPECT_EQ(view->GetPixelRect(), (PlanRect{-5, -5, 105, 85}));
    EXPECT_EQ(view->GetOrigin(), (PlanPoint{7, 9}));
    EXPECT_EQ(view->GetPixelDepth(), 8);

    struct Case {
        PlanRect rect;
        int32_t meets;
    };
    // Edges are inclusive against the world rectangle, x -10 to 30 and y -40 to 20. Each touching
    // case is followed or preceded by one that lies a single unit further off.
    const Case cases[] = {
        {{30, 5, 50, 0}, 1},     // shares the right edge
        {{31, 5, 50, 0}, 0},
        {{-20, -40, -10, -50}, 1},  // shares a corner
        {{-20, -41, -10, -50}, 0},
        {{0, 30, 5, 21}, 0},     // above the top
        {{0, 30, 5, 20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        EXPECT_EQ(view->IntersectsWorldRect(c.rect), c.meets);
    }

    // Pixel products round halves away from zero; the scaled triple rounds them up.
    view->SetFrame(PlanRect{}, PlanRect{}, 0, 0, F(0.5), 8);
    // At scale 0.5, 3 becomes 1.5 and rounds to 2; the vertical value is negated to -1.5 and
    // rounds to -2.
    EXPECT_EQ(view->WorldToPixelPair(V_Vector3{F(3), F(3), 0}), (PlanPoint{2, -2}));
    EXPECT_EQ(view->WorldToPixelPair(V_Vector3{F(-3), F(-3), 0}), (PlanPoint{-2, 2}));
    // No axis is flipped here: -1.5 rounds up to -1 and -0.5 up to 0.
    EXPECT_EQ(view->ScaleTripleToPixels(V_Vector3{F(3), F(-3), F(-1)}), (V_Vector3{2, -1, 0}));
    // Both the second and the third component change sign on the way to pixels.
    EXPECT_EQ(view->WorldToPixels(V_Vector3{F(4), F(6), F(8)}), (V_Vector3{2, -3, -4}));
    EXPECT_EQ(FixedPointToShort(V_Vector3{F(-0.5), F(1.5), F(2.49)}), (V_Point16{0, 2, 2}));
}

namespace {

// The caller owns the returned list and has to call Destroy on it.
V_TypedArray<Point2>* MakePoints(std::initializer_list<Point2> points)
{
    auto* list = NewObject<V_TypedArray<Point2>>();
    EXPECT_EQ(list->InitItems(0, 4), 0);
    for (const Point2& p : points)
        EXPECT_GE(list->AppendItem(p), 0);
    return list;
}

}  // namespace

TEST(PlanView, NormalizeOutlineCentresTurnsAndStoresClockwise)
{
    // A counter-clockwise square (v up) from (2, 4) to (6, 8).
    const std::initializer_list<Point2> ccw = {{F(2), F(4)}, {F(6), F(4)}, {F(6), F(8)}, {F(2), F(8)}};
    {
        ViewGuard top(kViewTop);
        auto* list = MakePoints(ccw);
        // With a last argument of 0, the middle of the outline's bounds is returned: (2 + 6) / 2 =
        // 4 and (4 + 8) / 2 = 6. The points are stored relative to it.
        const V_Vector3 centre = top->NormalizeOutline(*list, V_Vector3{}, 0);
        EXPECT_EQ(centre, (V_Vector3{F(4), F(6), 0}));
        ASSERT_EQ(list->Count(), 4);
        EXPECT_EQ(list->Item(0), (Point2{F(-2), F(2)}));  // reversed: clockwise
        EXPECT_EQ(list->Item(3), (Point2{F(-2), F(-2)}));
        EXPECT_NE(PolygonWinding(*list), 0);
        list->Destroy();
    }
    {
        // The front view swaps to (v, h) and maps the centre back with v as height.
        ViewGuard front(kViewFront);
        auto* list = MakePoints(ccw);
        // With a last argument of 1, the position passed in is mapped back in place of the
        // outline's own middle (4, 6): view (1, 1, 9) becomes world (1, -9, 1).
        const V_Vector3 centre = front->NormalizeOutline(*list, V_Vector3{F(1), F(1), F(9)}, 1);
        EXPECT_EQ(centre, (V_Vector3{F(1), F(-9), F(1)}));
        EXPECT_NE(PolygonWinding(*list), 0);
        list->Destroy();
    }
    {
        // Surface views keep their order; fewer than three points are never reversed.
        ViewGuard inside(kViewSurfaceInside);
        auto* list = MakePoints(ccw);
        (void)inside->NormalizeOutline(*list, V_Vector3{}, 0);
        // The first point (2, 4) becomes (-2, -2) about the centre, then x is mirrored. Mirroring
        // already turns a counter-clockwise outline clockwise.
        EXPECT_EQ(list->Item(0), (Point2{F(2), F(-2)}));
        list->Destroy();
        ViewGuard top(kViewTop);
        auto* two = MakePoints({{F(0), F(0)}, {F(4), F(2)}});
        (void)top->NormalizeOutline(*two, V_Vector3{}, 0);
        // The centre is (2, 1), so (0, 0) becomes (-2, -1) and keeps its place.
        EXPECT_EQ(two->Item(0), (Point2{F(-2), F(-1)}));
        two->Destroy();
    }
}
