// The surface editor's outline record on the front face of a wall: a door with a pointed
// top (free outline), a window (rectangle) and a round window on both sides, and a hatch on the side the view
// does not show, in the inside (kind 7) and the outside (kind 8) view. Hit tests, the
// drag shapes against a recording pen and, drawn into a headless pane, the inverting
// feedback and the filled and textured pictures.
#include "editors/feature_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/v_pane.h"
#include "scene/convex.h"
#include "scene/garden_surface.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/scene/garden_fixture.h"
#include "tests/views/walk_golden.h"
#include "tools/walk_harness/walk_harness.h"

using namespace scene_test;

namespace {

struct Line {
    bool move;
    int32_t x, y;
    friend bool operator==(const Line&, const Line&) = default;
};

class RecordingPen final : public PlanPen {
public:
    void MoveTo(int32_t x, int32_t y) override { lines.push_back({true, x, y}); }
    void LineTo(int32_t x, int32_t y) override { lines.push_back({false, x, y}); }
    [[nodiscard]] std::vector<Point2> Points() const
    {
        std::vector<Point2> out;
        for (const Line& l : lines)
            out.push_back({l.x, l.y});
        return out;
    }
    std::vector<Line> lines;
};

Point2 P2(const PlanPoint& p) { return Point2{p.x, p.y}; }
PlanPoint Add(const PlanPoint& p, int32_t dx, int32_t dy) { return PlanPoint{p.x + dx, p.y + dy}; }

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// A free, a rectangular and a round outline; whole units of the face.
std::vector<V_Point2> Rect(double w, double h) { return {{0, 0}, {0, F(h)}, {F(w), F(h)}, {F(w), 0}}; }
std::vector<V_Point2> Circle(double r, int n)
{
    std::vector<V_Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = -2.0 * 3.14159265358979 * i / n;
        out.push_back({F(std::round(r * std::cos(a))), F(std::round(r * std::sin(a)))});
    }
    return out;
}

class FeatureOutlineTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        InstallFeatureOutlines();
        wall = Box("wall", 0, 0, 20, 100, 6, 40);
        surface = FrontFace(*wall);
        ASSERT_NE(surface, nullptr);
        door = AddFeature({{0, 0}, {0, F(24)}, {F(10), F(30)}, {F(20), F(24)}, {F(20), 0}}, kOutlineFree, 10, 0,
                          kSideBoth);
        window = AddFeature(Rect(24, 14), kOutlineAxisAligned, 50, 16, kSideBoth);
        round = AddFeature(Circle(11, 8), kOutlineCircular, 88, 26, kSideBoth);
        view = NewObject<V_PlanView>();
        view->Init();
    }
    void TearDown() override
    {
        if (surface != nullptr)
            surface->DestroyOutline();
        if (view != nullptr)
            view->Delete();
        GardenFixture::TearDown();
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        FreeFeatureScratch();
    }

    V_GardenSurface* FrontFace(V_GardenObject& o)
    {
        for (int32_t f = 0; f < o.FaceCount(); ++f) {
            const V_PiecePolygon* p = o.GetPiecePolygon(f);
            if (p != nullptr && p->worldNormal.y < 0 && p->worldNormal.x == 0 && p->worldNormal.z == 0)
                return static_cast<V_GardenSurface*>(o.GetSurface(f));
        }
        return nullptr;
    }
    V_GardenFeature* AddFeature(const std::vector<V_Point2>& outline, int16_t style, int x, int y, int32_t side,
                                uint16_t word = 0xFFFF)
    {
        auto* feature = static_cast<V_GardenFeature*>(surface->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : outline)
            EXPECT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, F(x), F(y));
        points->Destroy();
        feature->SetSubtype(style);
        feature->SetColor(RGB48{0x8000, 0x2000, 0x2000}, word);
        surface->AddFeature(feature, side);
        return feature;
    }
    // The editor's view of the face: one pixel per unit, the face's 100 x 40 units in the
    // middle of the window whichever way the view looks.
    void Open(int16_t kind)
    {
        view->SetViewKind(kind);
        const int32_t originX = kind == kViewSurfaceInside ? -130 : -30;
        view->SetFrame(PlanRect{0, 0, kWidth, kHeight}, PlanRect{originX, 100, originX + kWidth, 100 - kHeight},
                       originX, -100, gFixedOne, 32);
        surface->CreateOutline(view);
        surface->UpdateOutline(1);
    }
    // The side this view does not show.
    int32_t HiddenSide() const { return view->GetSurfaceSide() == kSideInside ? kSideOutside : kSideInside; }
    V_FeatureOutline& O(V_GardenFeature* f) const { return *f->editOutline; }
    // A window pixel as the view's 16.16 coordinates (scale 1).
    V_Point2 ToView(const PlanPoint& w) const
    {
        return V_Point2{F(w.x + view->GetOrigin().x), F(-(w.y + view->GetOrigin().y))};
    }
    // The window middle of an outline (every outline here is convex).
    static PlanPoint Middle(V_FeatureOutline& o)
    {
        o.Reproject();
        return o.WindowCentre();
    }
    // The index of the outline's highest point on the screen (the door's apex).
    static int32_t Apex(V_FeatureOutline& o)
    {
        o.Reproject();
        int32_t best = 0;
        for (int32_t i = 1; i < o.PointCount(); ++i)
            if (o.WindowPoint(i).y < o.WindowPoint(best).y)
                best = i;
        return best;
    }
    static PlanPoint Between(const PlanPoint& a, const PlanPoint& b) { return PlanPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

    V_GardenObject* wall = nullptr;
    V_GardenSurface* surface = nullptr;
    V_GardenFeature* door = nullptr;
    V_GardenFeature* window = nullptr;
    V_GardenFeature* round = nullptr;
    V_PlanView* view = nullptr;
};

class BothViews : public FeatureOutlineTest, public testing::WithParamInterface<int16_t> {};

std::string ViewName(const testing::TestParamInfo<int16_t>& info)
{
    return info.param == kViewSurfaceInside ? "Inside" : "Outside";
}

// ---- Projection -------------------------------------------------------------------------

TEST_P(BothViews, ProjectionMirrorsTheInsideViewAndKeepsTheBoxInViewAxes)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    ASSERT_EQ(o.PointCount(), 5);
    EXPECT_EQ(o.IsDirty(), 0);
    std::set<std::pair<int32_t, int32_t>> corners;
    for (int32_t i = 0; i < 5; ++i)
        corners.insert({o.WindowPoint(i).x, o.WindowPoint(i).y});
    // The door stands 10..30 along the face and 0..30 up from its foot, at window y 100.
    const bool inside = GetParam() == kViewSurfaceInside;
    const int32_t x0 = inside ? 130 - 30 : 40, x1 = inside ? 130 - 10 : 60;
    EXPECT_EQ(corners, (std::set<std::pair<int32_t, int32_t>>{{x0, 100}, {x0, 76}, {50 + (inside ? 60 : 0), 70},
                                                              {x1, 76}, {x1, 100}}));
    EXPECT_EQ(o.WindowCentre().x, (x0 + x1) / 2);
    EXPECT_EQ(o.WindowCentre().y, 85);
    // Whole units of the view's axes; the mapped top lies a hair under 30.
    const PlanRect box = o.Box();
    EXPECT_EQ(box.left, inside ? -30 : 10);
    EXPECT_EQ(box.right, inside ? -10 : 30);
    EXPECT_NEAR(box.top, 30, 1);
    EXPECT_EQ(box.bottom, 0);
    // A change of the feature marks the outline, and the next use projects it again.
    door->Translate2D(F(5), 0);
    EXPECT_NE(o.IsDirty(), 0);
    PlanPoint inDoor = Add(o.WindowCentre(), inside ? -5 : 5, 0);
    EXPECT_EQ(o.HitTest(inDoor, 0, 0), kFeatureHitBody);
    EXPECT_EQ(o.IsDirty(), 0);
}

TEST_P(BothViews, IntersectsRectUnlessTheRectLiesWhollyToOneSide)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    const PlanRect b = o.Box();
    const struct {
        const char* name;
        PlanRect rect;
        int32_t meets;
    } cases[] = {
        {"over it", PlanRect{b.left + 2, b.top - 2, b.right - 2, b.bottom + 2}, 1},
        {"touching the right edge", PlanRect{b.right, b.top, b.right + 5, b.bottom}, 1},
        {"upside down", PlanRect{b.left, b.bottom, b.right, b.top}, 1},
        {"above", PlanRect{b.left, b.top + 9, b.right, b.top + 1}, 0},
        {"below", PlanRect{b.left, b.bottom - 1, b.right, b.bottom - 9}, 0},
        {"left", PlanRect{b.left - 9, b.top, b.left - 1, b.bottom}, 0},
        {"right", PlanRect{b.right + 1, b.top, b.right + 9, b.bottom}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(o.IntersectsRect(c.rect), c.meets) << c.name;
}

// ---- Hit tests --------------------------------------------------------------------------

TEST_P(BothViews, HitTable)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    const int32_t n = o.PointCount();
    const int32_t apex = Apex(o);
    // v0: a foot of the door; e: the middle of the sloping edge from the apex.
    const PlanPoint v0 = o.WindowPoint(0), top = o.WindowPoint(apex), next = o.WindowPoint((apex + 1) % n);
    const PlanPoint mid = Middle(o);
    const PlanPoint e = Between(top, next);
    const int32_t away = v0.x < mid.x ? -1 : 1;  // from v0 out of the door, sideways
    const struct {
        const char* name;
        PlanPoint at;
        int32_t flags, edit;
        int32_t before;  // stored kind before the test
        int32_t answer, stored;
    } cases[] = {
        {"3 px up-left of a vertex hits it", Add(v0, -3, -3), 0, 1, 0, kFeatureHitVertex, kFeatureHitVertex},
        {"3 px below a vertex misses it", Add(v0, 0, 3), 0, 1, 0, kFeatureHitEdge, kFeatureHitEdge},
        {"3 px right of a vertex misses it", Add(v0, 3, 0), 0, 1, 0, kFeatureHitEdge, kFeatureHitEdge},
        {"5 px over a sloping edge", Add(e, 0, -5), 0, 1, 0, kFeatureHitEdge, kFeatureHitEdge},
        {"7 px over a sloping edge", Add(e, 0, -7), 0, 1, 0, kFeatureHitNone, kFeatureHitBody},
        {"inside, editing", mid, 0, 1, 0, kFeatureHitBody, kFeatureHitBody},
        {"inside", mid, 0, 0, 0, kFeatureHitBody, kFeatureHitBody},
        {"outside", PlanPoint{2, 2}, 0, 0, kFeatureHitBody, kFeatureHitNone, kFeatureHitNone},
        {"beside a vertex without vertex testing", Add(v0, away, 0), 0, 0, 0, kFeatureHitNone, kFeatureHitNone},
        {"on a vertex without vertex testing", Add(v0, -away, -1), 0, 0, 0, kFeatureHitBody, kFeatureHitBody},
        {"inside with Shift deselects", mid, kMouseShift, 0, kFeatureHitBody, kFeatureHitBody, kFeatureHitNone},
        {"outside with Shift keeps", PlanPoint{2, 2}, kMouseShift, 0, kFeatureHitBody, kFeatureHitNone,
         kFeatureHitBody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        o.SetHitKind(c.before);
        PlanPoint p = c.at;
        EXPECT_EQ(o.HitTest(p, c.flags, c.edit), c.answer);
        EXPECT_EQ(o.GetHitKind(), c.stored);
        if (c.answer == kFeatureHitVertex) {
            EXPECT_EQ(p, v0);
            EXPECT_EQ(o.GetHitIndex(), 0);
        } else if (c.answer == kFeatureHitEdge) {
            // The pointer now lies on the edge it hit (or at its start).
            const int32_t i = o.GetHitIndex();
            const Point2 a = P2(o.WindowPoint(i)), b = P2(o.WindowPoint((i + 1) % n));
            const double cross = double(p.x - a.x) * (b.y - a.y) - double(p.y - a.y) * (b.x - a.x);
            EXPECT_LE(std::abs(cross) / std::hypot(b.x - a.x, b.y - a.y), 1.0);
        } else {
            EXPECT_EQ(p, c.at);
        }
    }
    PlanPoint p = Add(e, 0, -5);
    ASSERT_EQ(o.HitTest(p, 0, 1), kFeatureHitEdge);
    EXPECT_EQ(o.GetHitIndex(), apex);
    EXPECT_NEAR(p.x, e.x, 3);
    EXPECT_NEAR(p.y, e.y, 3);
}

TEST_P(BothViews, TheHiddenSideNeverHits)
{
    Open(GetParam());
    V_GardenFeature* hatch = AddFeature(Rect(20, 10), kOutlineFree, 40, 28, HiddenSide());
    ASSERT_NE(hatch->editOutline, nullptr);  // made by AddFeature while the editor shows the face
    V_FeatureOutline& o = O(hatch);
    const PlanPoint mid = Middle(o);
    for (int32_t edit : {0, 1}) {
        PlanPoint p = mid;
        EXPECT_EQ(o.HitTest(p, 0, edit), kFeatureHitNone);
        p = o.WindowPoint(0);
        EXPECT_EQ(o.HitTest(p, 0, edit), kFeatureHitNone);
    }
    V_Point2 out{};
    EXPECT_EQ(surface->FindFeatureAt(ToView(mid), out, 0, 0, kFeatureHitAll), nullptr);
}

// Outlines too short to enclose anything: nothing hits, drags or divides by their count.
TEST_P(BothViews, OutlinesOfFewerThanThreePointsAreNeverHitOrDragged)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    for (int32_t n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(door->editPoints->SetCount(n), 0);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(door->editPoints->SetItem(i, V_Point2{F(10 + 10 * i), F(10)}), 0);
        o.SetDirty(1);
        o.Reproject();
        ASSERT_EQ(o.PointCount(), n);
        const PlanPoint at = n > 0 ? o.WindowPoint(0) : PlanPoint{50, 90};
        for (int32_t edit : {0, 1}) {
            o.SetHitKind(kFeatureHitNone);
            PlanPoint p = at;
            EXPECT_EQ(o.HitTest(p, 0, edit), kFeatureHitNone);
            EXPECT_EQ(o.GetHitKind(), kFeatureHitNone);
        }
        RecordingPen pen;
        for (int32_t kind : {kFeatureHitVertex, kFeatureHitEdge, kFeatureHitBody}) {
            o.SetHitKind(kind);
            EXPECT_EQ(o.DrawDrag(at, Add(at, 7, 7), 0, 0, pen), 0);
            EXPECT_EQ(o.DrawDrag(at, Add(at, 7, 7), 0, kMouseCtrl, pen), 0);
            EXPECT_EQ(o.DrawPointEdges(Add(at, 7, 7), pen), 0);
        }
        EXPECT_TRUE(pen.lines.empty());
    }
}

// Editor points come from stored documents: the far ends of the 16.16 range project,
// hit, drag and draw without overflowing.
TEST_P(BothViews, ExtremeCoordinatesNeitherOverflowNorCrash)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    const V_Point2 far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {0, INT32_MAX},
                            {INT32_MIN, 0}};
    ASSERT_EQ(door->editPoints->SetCount(5), 0);
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(door->editPoints->SetItem(i, far[i]), 0);
    // At the largest zoom the projected points themselves reach the ends of 32 bits.
    for (const Fixed scale : {gFixedOne, Fixed{0x7FFF0000}}) {
    SCOPED_TRACE(scale);
    view->SetFrame(view->GetPixelRect(), view->GetWorldRect(), view->GetOrigin().x, view->GetOrigin().y, scale, 32);
    o.SetDirty(1);
    RecordingPen pen;
    for (int32_t edit : {0, 1}) {
        PlanPoint p{INT32_MAX, INT32_MIN};
        (void)o.HitTest(p, kMouseShift, edit);
    }
    PlanPoint corner = o.WindowPoint(1);
    ASSERT_EQ(o.HitTest(corner, 0, 1), kFeatureHitVertex);
    for (int32_t kind : {kFeatureHitVertex, kFeatureHitEdge, kFeatureHitBody}) {
        o.SetHitKind(kind);
        for (int16_t style : {kOutlineFree, kOutlineAxisAligned, kOutlineCircular}) {
            door->SetSubtype(style);
            (void)o.DrawDrag(PlanPoint{INT32_MIN, INT32_MAX}, PlanPoint{INT32_MAX, INT32_MIN}, 0, 0, pen);
            (void)o.DrawDrag(PlanPoint{INT32_MAX, INT32_MIN}, PlanPoint{INT32_MIN, INT32_MAX}, 0, 0, pen);
        }
        (void)o.DrawPointEdges(PlanPoint{INT32_MAX, INT32_MAX}, pen);
    }
    o.DrawScaled(PlanPoint{INT32_MIN, INT32_MIN}, INT32_MAX, INT32_MIN, pen);
    o.DrawRotated(PlanPoint{INT32_MAX, INT32_MIN}, INT32_MIN, pen);
    EXPECT_EQ(o.IntersectsRect(PlanRect{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN}), 1);
    ASSERT_NE(o.MakeRelativePoints(PlanPoint{INT32_MAX, INT32_MAX}), nullptr);
    EXPECT_EQ(o.MakeRelativePoints(PlanPoint{INT32_MAX, INT32_MAX})->Item(0), (Point2{-0x7FFF, -0x7FFF}));
    }
}

// ---- Drag shapes ------------------------------------------------------------------------

TEST_P(BothViews, AVertexDraggedAcrossTheOutlineShowsTheShortcutAndCtrlAllowsIt)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    const int32_t i = Apex(o), n = o.PointCount();
    const auto V = [&](int32_t k) { return o.WindowPoint(((k % n) + n) % n); };
    PlanPoint press = Add(V(i), -1, -1);
    ASSERT_EQ(o.HitTest(press, 0, 1), kFeatureHitVertex);
    ASSERT_EQ(o.GetHitIndex(), i);
    // Raising the apex keeps the outline simple: both neighbours join the pointer.
    {
        RecordingPen pen;
        const PlanPoint q = Add(V(i), 2, -6);
        EXPECT_EQ(o.DrawDrag(press, q, 0, 0, pen), 1);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{P2(V(i - 1)), P2(q), P2(V(i + 1))}));
    }
    // Pulled below the door's foot the outline folds.
    const PlanPoint fold = Add(V(i), 0, 40);
    {
        RecordingPen pen;
        EXPECT_EQ(o.DrawDrag(press, fold, 0, 0, pen), 0);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{P2(V(i - 1)), P2(V(i + 1))}));
    }
    {
        RecordingPen pen;
        EXPECT_EQ(o.DrawDrag(press, fold, 0, kMouseCtrl, pen), 1);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{P2(V(i - 1)), P2(fold), P2(V(i + 1))}));
    }
}

TEST_P(BothViews, TheBodyMovesWholeAndAFreeEdgeMovesItsTwoPointsUnlessItCrossesTheOutline)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    const int32_t n = o.PointCount();
    const auto V = [&](int32_t k) { return o.WindowPoint(((k % n) + n) % n); };
    const PlanPoint press = Middle(o), q = Add(press, 6, -4);
    o.SetHitKind(kFeatureHitBody);
    RecordingPen body;
    EXPECT_EQ(o.DrawDrag(press, q, 0, 0, body), 1);
    std::vector<Point2> expected{P2(Add(V(n - 1), 6, -4))};
    for (int32_t k = 0; k < n; ++k)
        expected.push_back(P2(Add(V(k), 6, -4)));
    EXPECT_EQ(body.Points(), expected);

    // Edge 0 runs up one side of the door from its foot.
    PlanPoint onEdge = Between(V(0), V(1));
    ASSERT_EQ(o.HitTest(onEdge, 0, 1), kFeatureHitEdge);
    ASSERT_EQ(o.GetHitIndex(), 0);
    RecordingPen edge;
    EXPECT_EQ(o.DrawDrag(onEdge, Add(onEdge, 3, 2), 0, 0, edge), 1);
    EXPECT_EQ(edge.Points(),
              (std::vector<Point2>{P2(V(-1)), P2(Add(V(0), 3, 2)), P2(Add(V(1), 3, 2)), P2(V(2))}));
    // Carried past the other side it would cross it.
    const int32_t across = 2 * (V(3).x - V(0).x);
    RecordingPen crossing;
    EXPECT_EQ(o.DrawDrag(onEdge, Add(onEdge, across, 0), 0, 0, crossing), 0);
    EXPECT_EQ(crossing.Points(), (std::vector<Point2>{P2(V(2)), P2(V(-1))}));
    RecordingPen allowed;
    EXPECT_EQ(o.DrawDrag(onEdge, Add(onEdge, across, 0), 0, kMouseCtrl, allowed), 1);
    EXPECT_EQ(allowed.lines.size(), 4u);
}

TEST_P(BothViews, ARectanglesSideMovesAloneAcrossItself)
{
    Open(GetParam());
    V_FeatureOutline& o = O(window);
    o.Reproject();
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const PlanPoint a = o.WindowPoint(i), b = o.WindowPoint((i + 1) % 4);
        PlanPoint press{(a.x + b.x) / 2, (a.y + b.y) / 2};
        ASSERT_EQ(o.HitTest(press, 0, 1), kFeatureHitEdge);
        ASSERT_EQ(o.GetHitIndex(), i);
        RecordingPen pen;
        EXPECT_EQ(o.DrawDrag(press, Add(press, 7, 5), 0, 0, pen), 1);
        // Only the part of the move across the side counts.
        const PlanPoint d = a.x == b.x ? PlanPoint{7, 0} : PlanPoint{0, 5};
        std::set<std::pair<int32_t, int32_t>> want, got;
        for (const PlanPoint& p : {Add(a, d.x, d.y), Add(b, d.x, d.y), o.WindowPoint((i + 2) % 4),
                                   o.WindowPoint((i + 3) % 4)})
            want.insert({p.x, p.y});
        const std::vector<Point2> drawn = pen.Points();
        ASSERT_EQ(drawn.size(), 5u);
        EXPECT_EQ(drawn.front(), drawn.back());
        for (size_t k = 0; k < 4; ++k)
            got.insert({drawn[k].x, drawn[k].y});
        EXPECT_EQ(got, want);
    }
    // A corner drags the rectangle from the opposite corner to the pointer.
    PlanPoint press = o.WindowPoint(0);
    ASSERT_EQ(o.HitTest(press, 0, 1), kFeatureHitVertex);
    RecordingPen corner;
    EXPECT_EQ(o.DrawDrag(press, Add(press, -4, 3), 0, 0, corner), 1);
    const std::vector<Point2> drawn = corner.Points();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0], P2(o.WindowPoint(2)));
    EXPECT_EQ(drawn[2], P2(Add(o.WindowPoint(0), -4, 3)));
}

TEST_P(BothViews, ARoundOutlineKeepsItsPointCount)
{
    Open(GetParam());
    V_FeatureOutline& o = O(round);
    o.Reproject();
    const int32_t n = o.PointCount();
    ASSERT_EQ(n, 8);
    const PlanPoint c = o.WindowCentre();
    for (const bool onVertex : {true, false}) {
        SCOPED_TRACE(onVertex);
        PlanPoint press = onVertex ? o.WindowPoint(3)
                                   : PlanPoint{(o.WindowPoint(3).x + o.WindowPoint(4).x) / 2,
                                               (o.WindowPoint(3).y + o.WindowPoint(4).y) / 2};
        ASSERT_EQ(o.HitTest(press, 0, 1), onVertex ? kFeatureHitVertex : kFeatureHitEdge);
        const PlanPoint q{c.x + 15, c.y};
        RecordingPen pen;
        EXPECT_EQ(o.DrawDrag(press, q, 0, 0, pen), 1);
        const std::vector<Point2> drawn = pen.Points();
        ASSERT_EQ(drawn.size(), static_cast<size_t>(n + 1));
        EXPECT_EQ(drawn.front(), drawn.back());
        for (const Point2& p : drawn)
            EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 15.0, 1.5);
        // Ctrl drags the single point as on a free outline.
        RecordingPen free;
        EXPECT_EQ(o.DrawDrag(press, q, 0, kMouseCtrl, free), onVertex ? 1 : 1);
        EXPECT_EQ(free.lines.size(), onVertex ? 3u : 4u);
    }
}

TEST_P(BothViews, ScaledWithAZeroFactorIsScaledByOne)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    const PlanPoint anchor = o.WindowPoint(0);
    RecordingPen zero, one, twice;
    o.DrawScaled(anchor, 0, 0, zero);
    o.DrawScaled(anchor, gFixedOne, gFixedOne, one);
    o.DrawScaled(anchor, 2 * gFixedOne, 0, twice);
    EXPECT_EQ(zero.lines, one.lines);
    const int32_t n = o.PointCount();
    ASSERT_EQ(one.lines.size(), static_cast<size_t>(n + 1));
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(one.Points()[static_cast<size_t>(i) + 1], P2(o.WindowPoint(i)));
        const PlanPoint p = o.WindowPoint(i);
        EXPECT_EQ(twice.Points()[static_cast<size_t>(i) + 1], (Point2{anchor.x + 2 * (p.x - anchor.x), p.y}));
    }
    // A half turn about the middle turns every point round it.
    RecordingPen turned;
    o.DrawRotated(o.WindowCentre(), 180 * gFixedOne, turned);
    ASSERT_EQ(turned.lines.size(), static_cast<size_t>(n + 1));
    const Point2 c = P2(o.WindowCentre());
    for (int32_t i = 0; i < n; ++i) {
        const Point2 p = P2(o.WindowPoint(i)), got = turned.Points()[static_cast<size_t>(i) + 1];
        EXPECT_NEAR(got.x, 2 * c.x - p.x, 1) << i;
        EXPECT_NEAR(got.y, 2 * c.y - p.y, 1) << i;
    }
}

TEST_P(BothViews, ThePointToolInsertsOnAnEdgeUnlessItFoldsAndRemovesAVertex)
{
    Open(GetParam());
    V_FeatureOutline& o = O(door);
    o.Reproject();
    const int32_t n = o.PointCount();
    const auto V = [&](int32_t k) { return o.WindowPoint(((k % n) + n) % n); };
    PlanPoint press = Between(V(0), V(1));
    ASSERT_EQ(o.HitTest(press, 0, 1), kFeatureHitEdge);
    const PlanPoint mid = o.WindowCentre();
    // Out of the door beside the edge: a new corner; across the whole door: a fold.
    const PlanPoint out{press.x + (press.x - mid.x) / 2, press.y};
    RecordingPen good, bad, vertex;
    EXPECT_EQ(o.DrawPointEdges(out, good), 1);
    EXPECT_EQ(good.Points(), (std::vector<Point2>{P2(V(0)), P2(out), P2(V(1))}));
    const PlanPoint across{press.x + 3 * (mid.x - press.x), press.y};
    EXPECT_EQ(o.DrawPointEdges(across, bad), 0);
    EXPECT_EQ(bad.Points(), (std::vector<Point2>{P2(V(0)), P2(V(1))}));
    PlanPoint corner = V(2);
    ASSERT_EQ(o.HitTest(corner, 0, 1), kFeatureHitVertex);
    EXPECT_EQ(o.DrawPointEdges(corner, vertex), 1);
    EXPECT_EQ(vertex.Points(), (std::vector<Point2>{P2(V(1)), P2(V(2)), P2(V(3))}));
}

INSTANTIATE_TEST_SUITE_P(Views, BothViews, testing::Values(kViewSurfaceInside, kViewSurfaceOutside), ViewName);

// ---- The garden surface's calls through the record -------------------------------------------

TEST_P(BothViews, FindFeatureAtPicksTheTopFeatureOfTheShownSideFirst)
{
    Open(GetParam());
    // A panel over the door on the shown side, drawn after it, and the door on side 1.
    V_GardenFeature* panel = AddFeature(Rect(10, 10), kOutlineFree, 15, 5, view->GetSurfaceSide());
    V_GardenFeature* later = AddFeature(Rect(6, 6), kOutlineFree, 17, 7, view->GetSurfaceSide());
    const PlanPoint inBoth = Middle(O(later));
    V_Point2 out{};
    EXPECT_EQ(surface->FindFeatureAt(ToView(inBoth), out, 0, 0, kFeatureHitAll), later);
    // Four fifths of the way from the panel's middle to a corner: outside the later one.
    const PlanPoint pc = Middle(O(panel)), pv = O(panel).WindowPoint(0);
    const PlanPoint panelOnly{pc.x + (pv.x - pc.x) * 4 / 5, pc.y + (pv.y - pc.y) * 4 / 5};
    EXPECT_EQ(surface->FindFeatureAt(ToView(panelOnly), out, 0, 0, kFeatureHitAll), panel);
    const PlanPoint doorOnly = Add(Middle(O(door)), 0, -10);
    EXPECT_EQ(surface->FindFeatureAt(ToView(doorOnly), out, 0, 0, kFeatureHitAll), door);
    EXPECT_EQ(surface->FindFeatureAt(ToView(PlanPoint{2, 2}), out, 0, 0, kFeatureHitAll), nullptr);
    // Locked features answer only the locked mode.
    later->SetFlags(kFeatureLocked);
    EXPECT_EQ(surface->FindFeatureAt(ToView(inBoth), out, 0, 0, kFeatureHitPlain), panel);
    EXPECT_EQ(surface->FindFeatureAt(ToView(inBoth), out, 0, 0, kFeatureHitLocked), later);
    // A vertex hit snaps `out` onto the corner as the view shows it.
    // (the corner farthest from the round window, which is searched first)
    PlanPoint corner = O(window).WindowPoint(0);
    const PlanPoint rc = Middle(O(round));
    for (int32_t k = 1; k < 4; ++k)
        if (std::abs(O(window).WindowPoint(k).x - rc.x) > std::abs(corner.x - rc.x))
            corner = O(window).WindowPoint(k);
    out = ToView(Add(corner, -1, -1));
    EXPECT_EQ(surface->FindFeatureAt(out, out, 0, 1, kFeatureHitAll), window);
    EXPECT_NEAR(FixedToDouble(out.x), FixedToDouble(ToView(corner).x), 0.5);
    EXPECT_NEAR(FixedToDouble(out.y), FixedToDouble(ToView(corner).y), 0.5);
}

TEST_P(BothViews, CollectAndSelectListSideOneThenTheShownSide)
{
    Open(GetParam());
    V_GardenFeature* shown = AddFeature(Rect(6, 6), kOutlineFree, 2, 32, view->GetSurfaceSide());
    V_GardenFeature* hidden = AddFeature(Rect(6, 6), kOutlineFree, 70, 2, HiddenSide());
    window->SetFlags(kFeatureLocked);
    auto* list = NewObject<V_TypedArray<V_GardenFeature*>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    surface->CollectFeatures(*list);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Item(0), door);
    EXPECT_EQ(list->Item(1), round);
    EXPECT_EQ(list->Item(2), shown);
    EXPECT_EQ(door->GetOutlineHitKind(), kFeatureHitBody);
    EXPECT_EQ(hidden->GetOutlineHitKind(), kFeatureHitNone);

    // A band over the whole face meets everything but the other side's feature.
    ASSERT_EQ(list->SetCount(0), 0);
    PlanRect all{-200, 100, 200, -100};
    EXPECT_EQ(surface->SelectFeaturesInRect(*list, all, kFeatureHitAll), 1);
    EXPECT_EQ(list->Count(), 4);
    ASSERT_EQ(list->SetCount(0), 0);
    EXPECT_EQ(surface->SelectFeaturesInRect(*list, all, kFeatureHitPlain), 1);
    EXPECT_EQ(list->Count(), 3);
    ASSERT_EQ(list->SetCount(0), 0);
    EXPECT_EQ(surface->SelectFeaturesInRect(*list, all, kFeatureHitLocked), 1);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(0), window);
    // A band around the door only, in the view's axes.
    ASSERT_EQ(list->SetCount(0), 0);
    const PlanRect box = O(door).Box();
    EXPECT_EQ(surface->SelectFeaturesInRect(*list, PlanRect{box.left + 1, box.top - 1, box.left + 2, box.top - 2},
                                            kFeatureHitAll),
              1);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Item(0), door);
    // Beyond the face the surface's own outline is not met.
    ASSERT_EQ(list->SetCount(0), 0);
    EXPECT_EQ(surface->SelectFeaturesInRect(*list, PlanRect{500, 500, 510, 490}, kFeatureHitAll), 0);
    EXPECT_EQ(list->Count(), 0);
    list->Destroy();
}

TEST_P(BothViews, EditBoundsCoverEveryOutlineAndAMovedFeatureFollowsItsSide)
{
    Open(GetParam());
    V_GardenFeature* sticking = AddFeature(Rect(10, 10), kOutlineFree, 95, 35, kSideBoth);
    PlanRect bounds{};
    surface->GetEditBounds(bounds);
    // Whole units of the face; the feature sticks out over the top right corner (its
    // mapped corner may lie a hair under 105, 45).
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.bottom, 0);
    EXPECT_NEAR(bounds.right, 105, 1);
    EXPECT_NEAR(bounds.top, 45, 1);
    (void)sticking;

    const PlanPoint inDoor = Middle(O(door));
    V_Point2 out{};
    ASSERT_EQ(surface->FindFeatureAt(ToView(inDoor), out, 0, 0, kFeatureHitAll), door);
    surface->MoveFeatureToSide(door, HiddenSide());
    EXPECT_EQ(surface->FindFeatureSide(door), HiddenSide());
    EXPECT_EQ(O(door).GetSide(), HiddenSide());
    EXPECT_EQ(surface->FindFeatureAt(ToView(inDoor), out, 0, 0, kFeatureHitAll), nullptr);
    surface->MoveFeatureToSide(door, view->GetSurfaceSide());
    EXPECT_EQ(O(door).GetSide(), view->GetSurfaceSide());
    EXPECT_EQ(surface->FindFeatureAt(ToView(inDoor), out, 0, 0, kFeatureHitAll), door);
    // The surface's own outline answers inside the face and not beyond it.
    EXPECT_EQ(surface->HitTestOutline(ToView(PlanPoint{80, 95}), 0, 0), surface);
    EXPECT_EQ(surface->HitTestOutline(ToView(PlanPoint{80, 110}), 0, 0), nullptr);
}

// ---- Records, scratch and services ----------------------------------------------------------

TEST_F(FeatureOutlineTest, RecordsStartAsDescribedAndTheScratchComesBackAfterItIsFreed)
{
    Open(kViewSurfaceOutside);
    V_FeatureOutline& o = O(door);
    EXPECT_EQ(o.feature, door);
    EXPECT_EQ(o.surface, surface);
    EXPECT_EQ(o.GetSide(), kSideBoth);
    EXPECT_EQ(O(window).GetPlanView(), view);
    EXPECT_EQ(surface->editOutline->feature, nullptr);
    EXPECT_EQ(surface->editOutline->GetSide(), kSideBoth);
    auto* fresh = NewObject<V_FeatureOutline>();
    ASSERT_EQ(fresh->Init(), 0);
    EXPECT_EQ(fresh->GetHitIndex(), -1);
    EXPECT_EQ(fresh->GetHitKind(), 0);
    EXPECT_EQ(fresh->GetSide(), 1);
    EXPECT_NE(fresh->IsDirty(), 0);
    fresh->Delete();

    o.Reproject();
    V_TypedArray<Point2>* relative = o.MakeRelativePoints(PlanPoint{o.points->Item(0).x + 100000, 0});
    ASSERT_NE(relative, nullptr);
    ASSERT_EQ(relative->Count(), o.PointCount());
    EXPECT_EQ(relative->Item(0).x, -0x7FFF);
    EXPECT_EQ(relative->Item(0).y, o.points->Item(0).y);
    FreeFeatureScratch();
    FreeFeatureScratch();
    relative = o.MakeRelativePoints(view->GetOrigin());
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->Item(2), P2(o.WindowPoint(2)));
}

// The scene drops the editor's outlines with the face they belong to.
TEST_F(FeatureOutlineTest, OutlinesGoWithTheirObject)
{
    Open(kViewSurfaceOutside);
    surface->DrawTextured();
    root->RemoveChild(wall);
    wall->Destroy();
    surface = nullptr;
    FreeFeatureScratch();
    FreeFeatureScratch();
}

TEST_F(FeatureOutlineTest, WithoutTheServicesNoOutlineIsMadeAndTheCallsAreInert)
{
    InstallFeatureOutlineServices(V_FeatureOutlineServices{});
    Open(kViewSurfaceOutside);
    EXPECT_EQ(surface->editOutline, nullptr);
    EXPECT_EQ(door->editOutline, nullptr);
    V_Point2 out{};
    EXPECT_EQ(surface->FindFeatureAt(ToView(PlanPoint{50, 85}), out, 0, 0, kFeatureHitAll), nullptr);
    EXPECT_EQ(door->DrawDragOutline(PlanPoint{}, PlanPoint{5, 5}, 0, 0), 0);
    surface->DrawTextured();
    InstallFeatureOutlines();
}

// ---- Pictures ------------------------------------------------------------------------------

uint32_t Bricks(int32_t x, int32_t y)
{
    const bool mortar = (y % 4) == 3 || ((x + ((y / 4) % 2) * 4) % 8) == 7;
    return mortar ? 0xC0C0C0 : 0xA03020;
}

// The outlines drawn into a headless pane at 32 or 8 bits.
class OutlinePictures : public FeatureOutlineTest, public testing::WithParamInterface<std::tuple<int16_t, int32_t>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.Start(kWidth, kHeight, std::get<1>(GetParam())));
        FeatureOutlineTest::SetUp();
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        bricks = walk_harness::MakePicturedTexture(textures, "Bricks", 8, 8, &Bricks);
        ASSERT_NE(bricks, nullptr);
        window->SetColor(RGB48{0x4000, 0x8000, 0xFFFF}, 0x8000);  // translucent glass
        panel = AddFeature(Rect(16, 12), kOutlineFree, 64, 2, kSideBoth);
        panel->SetTexture(bricks);
        hatch = AddFeature(Rect(14, 10), kOutlineFree, 82, 2, kSideBoth);
        surface->SetSideColor(RGB48{0xE000, 0xE000, 0xC000}, 0xFFFF, kSideBoth);
        Open(std::get<0>(GetParam()));
        surface->MoveFeatureToSide(hatch, HiddenSide());
    }
    void TearDown() override
    {
        if (panel != nullptr)
            panel->SetTexture(nullptr);
        if (bricks != nullptr)
            bricks->Delete();
        if (textures != nullptr)
            textures->Destroy();
        FeatureOutlineTest::TearDown();
        harness.Stop();
    }
    template <class F>
    void Draw(F&& draw)
    {
        V_Pane* pane = harness.Pane();
        pane->Focus();
        (void)pane->BeginDraw();
        draw();
        pane->EndDraw();
        pane->Unfocus();
    }
    void Clear()
    {
        Draw([] {
            SetPenMode(kPenModeNormal);
            EraseRectangle(plat::Rect{0, 0, kWidth, kHeight});
        });
    }
    std::string Name() const
    {
        return std::string(std::get<0>(GetParam()) == kViewSurfaceInside ? "inside" : "outside") + "_" +
               std::to_string(std::get<1>(GetParam()));
    }

    walk_harness::Harness harness;
    V_TextureList* textures = nullptr;
    V_Texture* bricks = nullptr;
    V_GardenFeature* panel = nullptr;
    V_GardenFeature* hatch = nullptr;
};

// The face with a door, a translucent window, a round window, a textured panel and the
// other side's hatch in grey, compared with pictures in tests/data/surface/. When the look
// changes on purpose, rewrite them with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_editors --gtest_filter='*OutlinePictures*'
// and look at the new pictures before committing them.
TEST_P(OutlinePictures, TheFaceMatchesItsPicture)
{
    Clear();
    Draw([this] { surface->DrawTextured(); });
    const walk_harness::Picture now = harness.Read();
    // The texture reached the pane: some pixel of the panel has the bricks' colour.
    const PlanPoint c = Middle(O(panel));
    bool brick = false;
    for (int dy = -4; dy <= 4 && !brick; ++dy)
        for (int dx = -4; dx <= 4 && !brick; ++dx) {
            const uint32_t p = now.At(c.x + dx, c.y + dy);
            brick = ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x60;
        }
    EXPECT_TRUE(brick);
    walk_golden::ExpectGolden(now, "surface/face_" + Name() + ".ppm");
}

// Textures are the software rasteriser's: drawn through GDI the panel is filled in its
// colour (the door's).
TEST_P(OutlinePictures, WithoutTheSoftwareRasteriserTheTextureGivesWayToTheColour)
{
    Clear();
    const int32_t saved = gFlashGraphics;
    gFlashGraphics = 0;
    Draw([this] { surface->DrawTextured(); });
    gFlashGraphics = saved;
    const walk_harness::Picture now = harness.Read();
    const PlanPoint c = Middle(O(panel));
    EXPECT_EQ(now.At(c.x, c.y), now.At(Middle(O(door)).x, Middle(O(door)).y));
}

// An offscreen drawn on earlier (a texture's icon made while a clip was read) stays the
// raster target after its drawing ends. A drawing that does not go through the pane's own
// offscreen, such as a print's, must not put the textured panel into it: the panel is drawn
// where the rest goes, in its colour.
TEST_P(OutlinePictures, AnOffscreenDrawnOnEarlierGetsNoTexture)
{
    Clear();
    offscreen_test::OffscreenOwner icon;
    ASSERT_EQ(icon->Create(plat::Rect{0, 0, kWidth, kHeight}, -1, nullptr), 0);
    icon->BeginDraw();
    icon->EndDraw();
    ASSERT_EQ(gRasterTarget, icon.get()) << "the target stays after an offscreen's drawing";
    const auto iconPixels = [&] {
        std::vector<RGB48> out;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                out.push_back(icon->GetPixel(x, y));
        return out;
    };
    const std::vector<RGB48> before = iconPixels();
    V_Pane* pane = harness.Pane();
    pane->Focus();
    surface->DrawTextured();
    pane->Unfocus();
    gRasterTarget = nullptr;
    EXPECT_TRUE(iconPixels() == before) << "the texture was drawn into the offscreen";
    const walk_harness::Picture now = harness.Read();
    EXPECT_EQ(now.At(Middle(O(panel)).x, Middle(O(panel)).y), now.At(Middle(O(door)).x, Middle(O(door)).y));
}

TEST_P(OutlinePictures, FeedbackDrawnTwiceLeavesThePixels)
{
    Clear();
    Draw([this] { surface->DrawTextured(); });
    const std::vector<uint8_t> before = harness.Read().rgb;
    V_FeatureOutline& o = O(door);
    PlanPoint press = o.WindowPoint(0);
    ASSERT_EQ(o.HitTest(press, 0, 1), kFeatureHitVertex);
    const PlanPoint fold = Add(o.WindowPoint(2), o.WindowPoint(2).x - press.x, o.WindowPoint(2).y - press.y);
    const struct {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"surface handles", [this] { surface->DrawOutlineHandles(); }},
        {"feature handles", [this] { round->DrawOutlineHandles(); }},
        {"vertex drag", [&] { (void)door->DrawDragOutline(press, Add(press, 5, -7), 0, 0); }},
        {"folding drag", [&] { (void)door->DrawDragOutline(press, fold, 0, 0); }},
        {"rectangle drag", [this] {
             window->SetOutlineHitKind(kFeatureHitBody);
             (void)window->DrawDragOutline(PlanPoint{70, 80}, PlanPoint{60, 70}, 0, 0);
         }},
        {"scaled", [this] { door->DrawScaledOutline(PlanPoint{50, 85}, gFixedOne / 2, 3 * gFixedOne); }},
        {"rotated", [this] { round->DrawRotatedOutline(PlanPoint{80, 80}, 33 * gFixedOne); }},
        {"point tool", [&] {
             PlanPoint onEdge = Between(o.WindowPoint(0), o.WindowPoint(1));
             const int32_t out = onEdge.x < o.WindowCentre().x ? -6 : 6;
             (void)o.HitTest(onEdge, 0, 1);
             (void)door->DrawVertexDrag(Add(onEdge, out, 0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(c.draw);
        EXPECT_NE(harness.Read().rgb, before);
        Draw(c.draw);
        EXPECT_EQ(harness.Read().rgb, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, OutlinePictures,
                         testing::Combine(testing::Values(kViewSurfaceInside, kViewSurfaceOutside),
                                          testing::Values(32, 8)),
                         [](const testing::TestParamInfo<std::tuple<int16_t, int32_t>>& info) {
                             return std::string(std::get<0>(info.param) == kViewSurfaceInside ? "Inside" : "Outside") +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
