// Plan drawings of garden objects: the feedback polylines against a recording pen, the
// same drawn twice inverting over a picture, feature symbols by code, the tree drawing's
// rules for hidden, locked and grouped objects, and a small garden against its pictures.
#include "views/plan_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/drawing_layer.h"
#include "plat/bitmap.h"
#include "plat/gdi.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/garden_surface.h"
#include "scene/surface.h"
#include "tests/scene/garden_fixture.h"
#include "tests/views/walk_golden.h"
#include "tools/walk_harness/walk_harness.h"

using namespace scene_test;

namespace {

// One pen call as recorded: `move` is true for MoveTo and false for LineTo. The defaulted equality
// lets a test compare a whole call, kind and position together.
struct Line {
    bool move;
    int32_t x, y;
    friend bool operator==(const Line&, const Line&) = default;
};

// Takes the place of a drawing pen, so that a test can compare exact window coordinates and call
// order instead of searching pixels. Calls are kept in the order they came, so `lines[0]` is where
// a polyline starts.
class RecordingPen final : public PlanPen {
public:
    void MoveTo(int32_t x, int32_t y) override { lines.push_back({true, x, y}); }
    void LineTo(int32_t x, int32_t y) override { lines.push_back({false, x, y}); }
    [[nodiscard]] int Moves() const
    {
        int n = 0;
        for (const Line& l : lines)
            n += l.move ? 1 : 0;
        return n;
    }
    // Drops the difference between a move and a line, so two recordings with equal points can
    // still differ in how they join them. Tests that care check Moves() as well: one move means a
    // single unbroken polyline.
    [[nodiscard]] std::vector<Point2> Points() const
    {
        std::vector<Point2> out;
        for (const Line& l : lines)
            out.push_back({l.x, l.y});
        return out;
    }
    std::vector<Line> lines;
};

// Side of the window, of the bitmap and of the pixel array alike. With the frame set in SetUp it
// shows world -100 to 100 both ways.
constexpr int kSize = 200;

class PlanDrawingTest : public GardenFixture {
protected:
    // The order matters: the platform first, then the DC with its bitmap selected, then the
    // current DC and its colours, and the polygon pipeline after those. The view comes last and is
    // not yet attached to the root; each test does that with AddView.
    void SetUp() override
    {
        GardenFixture::SetUp();
        plat::StartupOptions options;
        options.backend = plat::BackendChoice::Headless;
        options.screenSize = {640, 480};
        options.screenDepth = 32;
        // A platform that is already running is shut down first, so that the startup below takes
        // these options and not those of an earlier start.
        if (plat::IsStarted())
            plat::Shutdown();
        ASSERT_TRUE(plat::Startup(options));
        dc = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kSize;
        // A negative height makes a top-down bitmap: row 0 is the top of the window, which is what
        // lets At() and the loops index `y * kSize + x` directly. With a positive height the rows
        // would be upside down.
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        section = plat::CreateDIBSection(dc, &bi, plat::DIB_RGB_COLORS, &bits);
        pixels = static_cast<uint32_t*>(bits);
        saved = plat::SelectObject(dc, section);
        for (int i = 0; i < kSize * kSize; ++i)
            pixels[i] = 0xFFFFFF;
        SetCurrentDC(dc);
        SetForeColor(RGB48{0, 0, 0});
        SetBackColor(RGB48{0xFFFF, 0xFFFF, 0xFFFF});
        InitPolygonPipeline();

        view = NewObject<V_PlanView>();
        view->Init();
        view->SetIndex(0);
        view->SetViewKind(kViewTop);
        // Scale 1, origin (-100, -100): world (x, y) is window (x + 100, 100 - y).
        view->SetFrame(PlanRect{0, 0, kSize, kSize}, PlanRect{-100, 100, 100, -100}, -100, -100, gFixedOne, 32);
    }
    // Undoes SetUp: the root lets go of the view before it is deleted, and the pipeline ends while
    // its DC still exists. The earlier bitmap is selected back before the section is deleted,
    // because GDI does not delete a bitmap that is still selected into a DC.
    void TearDown() override
    {
        root->RemovePlanView(view);
        view->Delete();
        ExitPolygonPipeline();
        SetCurrentDC(nullptr);
        plat::SelectObject(dc, saved);
        plat::DeleteObject(section);
        plat::DeleteDC(dc);
        plat::Shutdown();
        GardenFixture::TearDown();
    }
    // Kept apart from SetUp so that a test can build its objects and choose the view kind first.
    // The view has index 0, the index the tests pass to GetPlanOutline.
    void AddView() { root->AddPlanView(view); }
    // Walks the tree depth first and projects each outline held for view 0. An object without one
    // is passed over, but its children are still visited. Tests about stale outlines leave this
    // call out, to see whether the drawing projects by itself.
    void Project(V_GardenObject* o)
    {
        if (V_PlanOutline* outline = o->GetPlanOutline(0); outline != nullptr) {
            PlanDrawInfo info;
            o->FillPlanDrawInfo(view, info);
            outline->Project(info);
        }
        for (int32_t i = 0; i < o->ChildCount(); ++i)
            Project(static_cast<V_GardenObject*>(o->Child(i)));
    }
    // Copies the full 32 bits of each pixel, unlike At() and Inked(), which mask off the top byte.
    // Comparing two snapshots therefore also finds a change in that byte.
    std::vector<uint32_t> Snapshot() const { return std::vector<uint32_t>(pixels, pixels + kSize * kSize); }
    // Counts the pixels that are not white, so it only means something on a picture filled with
    // white beforehand, as SetUp leaves it.
    int Inked() const
    {
        int n = 0;
        for (int i = 0; i < kSize * kSize; ++i)
            n += (pixels[i] & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    uint32_t At(int x, int y) const { return pixels[y * kSize + x] & 0xFFFFFF; }
    // A box drawn into the view: outline made and projected.
    V_PlanOutline* Outline(V_GardenObject* o)
    {
        AddView();
        Project(root);
        return o->GetPlanOutline(0);
    }

    V_PlanView* view = nullptr;
    plat::HDC dc = nullptr;
    plat::HBITMAP section = nullptr;
    plat::HGDIOBJ saved = nullptr;
    // Points into the memory of `section`, which owns it; it is not to be freed here and is no
    // longer valid once the section is deleted.
    uint32_t* pixels = nullptr;
};

TEST_F(PlanDrawingTest, FeedbackPolylinesOfASquare)
{
    // A box 40 wide centred on the origin, so its corners lie 20 from window (100, 100): at 80 or
    // 120 in x and in y.
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);
    const V_PlanOutline* outline = Outline(box);
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->IndexCount(), 4);
    std::vector<Point2> corners;
    for (int32_t i = 0; i < 4; ++i) {
        const PlanPoint c = outline->CornerInWindow(i);
        corners.push_back({c.x, c.y});
    }
    // The expected polyline: it starts at the last corner and runs through corners 0 to 3, five
    // points that close the square. The offset is subtracted, so (7, -3) takes a corner at (80,
    // 120) to (73, 123).
    const auto closedFromLast = [&](int dx, int dy) {
        std::vector<Point2> out{{corners[3].x - dx, corners[3].y - dy}};
        for (const Point2& c : corners)
            out.push_back({c.x - dx, c.y - dy});
        return out;
    };
    {
        RecordingPen pen;
        DrawTranslated(*outline, 7, -3, pen);
        EXPECT_EQ(pen.Points(), closedFromLast(7, -3));
        EXPECT_EQ(pen.Moves(), 1);
    }
    {
        RecordingPen pen;
        DrawScaled(*outline, 100, 100, 0, 0, pen);
        EXPECT_EQ(pen.Points(), closedFromLast(0, 0)) << "zero factors count as 1.0";
    }
    {
        RecordingPen pen;
        // Factors are fixed point and apply about (100, 100): doubled in x and halved in y, the
        // corner (120, 120) goes to (140, 110) and (80, 80) to (60, 90).
        DrawScaled(*outline, 100, 100, 2 * gFixedOne, gFixedOne / 2, pen);
        const std::vector<Point2> points = pen.Points();
        ASSERT_EQ(points.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const Point2 c = i == 0 ? corners[3] : corners[i - 1];
            EXPECT_EQ(points[i].x, (c.x - 100) * 2 + 100);
            EXPECT_EQ(points[i].y, (c.y - 100) / 2 + 100);
        }
    }
    {
        RecordingPen pen;
        DrawRotated(*outline, 100, 100, 90, pen);
        ASSERT_EQ(pen.lines.size(), 5u);
        // A quarter turn takes (120, 120) about (100, 100) to within a pixel of (80, 120) or (120, 80).
        for (const Point2& p : pen.Points()) {
            // The absolute value accepts a turn in either sense; what is checked is that each
            // point keeps its distance of 20 in x and in y. The one pixel of tolerance is for
            // rounding.
            EXPECT_NEAR(std::abs(p.x - 100), 20, 1);
            EXPECT_NEAR(std::abs(p.y - 100), 20, 1);
        }
    }
    // Dragging a corner of a quadrilateral: refused where the outline would fold.
    {
        RecordingPen pen;
        // Only the two edges at the dragged corner are drawn: from corner 3 to the new place of
        // corner 0 and on to corner 1. The answer 1 means the place was accepted.
        EXPECT_EQ(DrawVertexDrag(*outline, corners[0].x + 3, corners[0].y + 2, 0, 0, pen), 1);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{corners[3], {corners[0].x + 3, corners[0].y + 2}, corners[1]}));
        RecordingPen folded;
        // Corner 0 is taken to a point 30 beyond corner 2, the opposite one, in both x and y. The
        // answer is 0, and the polyline skips the dragged corner and joins its two neighbours.
        EXPECT_EQ(DrawVertexDrag(*outline, corners[2].x + 30, corners[2].y + 30, 0, 0, folded), 0);
        EXPECT_EQ(folded.Points(), (std::vector<Point2>{corners[3], corners[1]})) << "only the chord";
    }
    // The two edges at a corner, and a new corner on an edge.
    {
        RecordingPen pen;
        // With index 1 and a last argument of 0 the result is corners 0, 1 and 2: the edge into
        // corner 1 and the edge out of it. The position (0, 0) does not show up among the points.
        EXPECT_EQ(DrawPointEdges(*outline, 0, 0, 1, 0, pen), 1);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{corners[0], corners[1], corners[2]}));
    }
    // Moving an edge of a square by (dx, dy).
    {
        RecordingPen pen;
        // Edge 1 runs from corner 1 to corner 2. Both move by the subtracted offset, 5 to the
        // left, and the polyline ties them to corners 0 and 3, which stay in place.
        EXPECT_EQ(DrawEdgeDrag(*outline, 5, 0, 0, 1, kShapePrism, pen), 1);
        EXPECT_EQ(pen.Points(), (std::vector<Point2>{corners[0], {corners[1].x - 5, corners[1].y},
                                                      {corners[2].x - 5, corners[2].y}, corners[3]}));
        RecordingPen none;
        // The answer is 1 here as well, so it does not tell a caller whether anything was drawn.
        EXPECT_EQ(DrawEdgeDrag(*outline, 5, 0, 0, 1, 9, none), 1);
        EXPECT_TRUE(none.lines.empty()) << "kinds outside 1 to 5 draw nothing";
    }
    // The round drags: a polygon of four corners whose first corner points at the mouse.
    {
        RecordingPen pen;
        DrawRoundVertexDrag(*outline, 130, 100, pen);
        // Entry 0 is the move to the last corner, so the polygon's first corner, the one that
        // should lie at the mouse, is entry 1.
        ASSERT_EQ(pen.lines.size(), 5u);
        EXPECT_NEAR(pen.lines[1].x, 130, 1);
        EXPECT_NEAR(pen.lines[1].y, 100, 1);
    }
}

// Three edges joined end to end cannot cross one another wherever the third corner goes, so the
// refusal seen with the square has no counterpart here. The target (190, 190) is far from the
// triangle, which lies within window x 100 to 130 and y 70 to 100.
TEST_F(PlanDrawingTest, TriangleVertexDragNeverRefuses)
{
    V_GardenObject* o = NewGardenObject();
    o->Init(scene);
    const V_Point2 triangle[3] = {{0, 0}, {0, F(30)}, {F(30), 0}};
    o->MakeShape(3, kShapePrism, triangle, 3, F(10), 0);
    root->AddChild(o);
    const V_PlanOutline* outline = Outline(o);
    ASSERT_EQ(outline->IndexCount(), 3);
    RecordingPen pen;
    EXPECT_EQ(DrawVertexDrag(*outline, 190, 190, 0, 1, pen), 1);
}

TEST_F(PlanDrawingTest, FeedbackDrawnTwiceInvertingLeavesThePicture)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);
    const V_PlanOutline* outline = Outline(box);
    ASSERT_NE(outline, nullptr);
    // A picture to draw over.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            pixels[y * kSize + x] = static_cast<uint32_t>((x * 7) << 16 | (y * 5) << 8 | ((x + y) & 0xFF));
    const std::vector<uint32_t> before = Snapshot();
    // Inverting a pixel twice gives back its value, so a second identical drawing must restore the
    // picture, provided both touch exactly the same pixels. The patterned background shows a pen
    // that writes a fixed colour instead.
    SetPenMode(kPenModeInvert);
    // The pen argument is left out of these calls, so they draw into the current DC and show up in
    // `pixels`.
    const std::vector<std::function<void()>> drawings = {
        [&] { DrawTranslated(*outline, 7, -3); },
        [&] { DrawRotated(*outline, 100, 100, 30); },
        [&] { DrawScaled(*outline, 100, 100, 3 * gFixedOne / 2, gFixedOne); },
        [&] { (void)DrawPointEdges(*outline, 150, 60, 1, 1); },
        [&] { (void)DrawVertexDrag(*outline, 60, 60, 0, 0); },
        [&] { DrawRectVertexDrag(*outline, 70, 50, F(0.3), 0); },
        [&] { DrawRoundVertexDrag(*outline, 140, 90); },
        [&] { (void)DrawEdgeDrag(*outline, 6, 4, 0, 2, kShapePrism); },
        [&] { DrawRectEdgeDrag(*outline, 70, 50, F(0.3), 1); },
        [&] { DrawRoundEdgeDrag(*outline, 140, 90); },
    };
    for (size_t k = 0; k < drawings.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "drawing " << k);
        drawings[k]();
        // Without this check a drawing that did nothing at all would pass the comparison after the
        // second call.
        EXPECT_NE(Snapshot(), before) << "the drawing shows";
        drawings[k]();
        EXPECT_EQ(Snapshot(), before);
    }
    SetPenMode(kPenModeNormal);
}

TEST_F(PlanDrawingTest, FeatureSymbolsByCode)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 100, 100, 10);
    V_Surface* top = box->GetSurface(0);
    auto* feature = static_cast<V_GardenFeature*>(top->NewFeature());
    feature->Init();
    auto* points = NewObject<V_TypedArray<V_Point2>>();
    ASSERT_EQ(points->InitItems(0, 4), 0);
    for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(20)}, V_Point2{F(30), F(20)}, V_Point2{F(30), 0}})
        ASSERT_GE(points->AppendItem(p), 0);
    // The points array is destroyed straight after this call, so the feature must not depend on it
    // later.
    feature->MakePolygon(*points, F(-10), F(-10));
    points->Destroy();
    top->AddFeature(feature, 0);
    AddView();
    V_PlanOutline* outline = feature->GetPlanOutline(0);
    ASSERT_NE(outline, nullptr);
    FeatureSymbol symbol;
    symbol.points = feature->worldPoints;
    symbol.colour = RGB48{0xFFFF, 0, 0};
    struct Case {
        int32_t code;
        int32_t thin;
        size_t lines;  // pen calls
    };
    // Codes 10 and 11 make four pen calls and 12 makes five, but a thin pen brings 10 and 12 down
    // to none. Zero does not mean that nothing is drawn: code 1 makes no pen calls, yet it inks
    // the picture further down.
    const Case cases[] = {{10, 0, 4}, {11, 0, 4}, {12, 0, 5}, {13, 0, 0}, {14, 0, 0}, {15, 0, 0},
                          {10, 1, 0}, {12, 1, 0}, {1, 0, 0},  {3, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " thin " << c.thin);
        RecordingPen pen;
        symbol.code = c.code;
        symbol.thinPen = c.thin;
        DrawFeatureSymbol(*outline, symbol, pen);
        EXPECT_EQ(pen.lines.size(), c.lines);
        // This holds for the codes that make no pen calls too: the projection does not depend on
        // what is drawn afterwards.
        EXPECT_EQ(outline->updateState, 0) << "projected first";
    }
    // The outline styles draw the outline polygon through the pipeline, in the feature's colour.
    for (int i = 0; i < kSize * kSize; ++i)
        pixels[i] = 0xFFFFFF;
    symbol.code = 1;
    symbol.thinPen = 0;
    DrawFeatureSymbol(*outline, symbol);
    EXPECT_GT(Inked(), 0);
    // A hidden feature draws nothing.
    for (int i = 0; i < kSize * kSize; ++i)
        pixels[i] = 0xFFFFFF;
    feature->SetFlags(kFeatureHidden);
    PlanDrawInfo info;
    // The draw info comes from the box that carries the feature. DrawPlanOutline is then called on
    // the feature directly, so the hidden flag has to be honoured there and not just by a walk
    // over the tree.
    box->FillPlanDrawInfo(view, info);
    DrawPlanOutline(*feature, info);
    EXPECT_EQ(Inked(), 0);
}

TEST_F(PlanDrawingTest, TreeDrawingRules)
{
    V_GardenObject* shown = Box("shown", -50, 0, 5, 30, 30, 10);
    V_GardenObject* hidden = Box("hidden", 50, 0, 5, 30, 30, 10);
    hidden->lockBits = kLockHidden;
    AddView();
    V_PlanOutline* hiddenOutline = hidden->GetPlanOutline(0);
    ASSERT_NE(hiddenOutline, nullptr);
    // State 1 marks an outline that still has to be projected and 0 one that is up to date.
    // Project() is not called in this test, so the change to 0 must come from the tree drawing.
    ASSERT_EQ(hiddenOutline->updateState, 1);
    DrawPlanObjectOutlines(*root, *view);
    EXPECT_EQ(hiddenOutline->updateState, 0) << "a hidden object's stale outline is projected";
    // Inked only over the shown box (window x 35..65), nothing over the hidden one.
    int leftInk = 0, rightInk = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (At(x, y) != 0xFFFFFF)
                (x < 100 ? leftInk : rightInk) += 1;
    EXPECT_GT(leftInk, 0);
    // The hidden box would cover window x 135 to 165, wholly in the right half.
    EXPECT_EQ(rightInk, 0);
    // The shown box's edge in its colour; locked, in the pipeline's grey.
    const uint32_t shownEdge = At(35, 100);
    EXPECT_NE(shownEdge, 0xFFFFFFu);
    for (int i = 0; i < kSize * kSize; ++i)
        pixels[i] = 0xFFFFFF;
    shown->SetLockByte(kLockLocked);
    DrawPlanObjectOutlines(*root, *view);
    EXPECT_NE(At(35, 100), shownEdge);
    // Needed beside the line above: a locked object that was not drawn at all would leave white at
    // (35, 100), which also differs from the earlier edge colour.
    EXPECT_NE(Inked(), 0);
}

TEST_F(PlanDrawingTest, GroupsDrawTheirChildrenOnly)
{
    V_GardenObject* member = Box("member", 0, 0, 5, 30, 30, 10);
    V_GardenObject* group = Group("group", {member});
    V_GardenObject* empty = NewGardenObject();
    empty->Init(scene);
    empty->MakeGroup();
    root->AddChild(empty);
    AddView();
    DrawPlanObjectOutlines(*empty, *view);
    EXPECT_EQ(Inked(), 0) << "an empty group draws nothing";
    DrawPlanObjectOutlines(*group, *view);
    const int withMember = Inked();
    EXPECT_GT(withMember, 0);
    // Only the member's square: nothing outside window x 85..115.
    int outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            outside += (x < 84 || x > 116) && At(x, y) != 0xFFFFFFu;
    // Columns 84 and 116 are let through, one pixel of room on either side of the member's edges
    // at 85 and 115. Rows are not checked.
    EXPECT_EQ(outside, 0);
}

TEST_F(PlanDrawingTest, MovedFeedbackWithAndWithoutChildren)
{
    V_GardenObject* bed = Box("bed", 0, 0, 15, 60, 60, 30);
    V_GardenObject* stone = Box("stone", 0, 0, 10, 10, 10, 10);
    stone->MoveToGroup(bed);
    AddView();
    Project(root);
    bed->SetHitPart(kHitBody);
    stone->SetHitPart(kHitBody);
    RecordingPen pen;
    // The anchor is (50, 50) and the current point (60, 55). Each outline is one polyline with one
    // move, so the number of moves tells how many objects were drawn.
    EXPECT_EQ(DrawOutlineMoved(*bed, 50, 50, 60, 55, 0, 0, *view, pen), 1);
    EXPECT_EQ(pen.Moves(), 2) << "the bed and the stone";
    RecordingPen alone;
    EXPECT_EQ(DrawOutlineMoved(*bed, 50, 50, 60, 55, 0, kFeedbackNoChildren, *view, alone), 1);
    EXPECT_EQ(alone.Moves(), 1) << "the bed's own outline only";
    // Moved by current - anchor.
    const PlanPoint c0 = bed->GetPlanOutline(0)->CornerInWindow(3);
    // The feedback starts with a move to the last corner, index 3. Here the offset is added, 60 -
    // 50 = 10 and 55 - 50 = 5, whereas DrawTranslated subtracts the one it is given.
    EXPECT_EQ(alone.lines[0], (Line{true, c0.x + 10, c0.y + 5}));
}

TEST_F(PlanDrawingTest, SelectionLookAndHandlesInvert)
{
    V_GardenObject* box = Box("box", 0, 0, 5, 40, 40, 10);
    V_GardenObject* locked = Box("locked", 60, 60, 5, 20, 20, 10);
    locked->SetLockByte(kLockLocked);
    AddView();
    // A varied picture, so that inverted pixels can be told from overwritten ones. From x = 86 on
    // the product passes 255 (86 * 3 = 258) and spills into the top byte, which Snapshot() keeps,
    // so that byte has to be restored as well.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            pixels[y * kSize + x] = static_cast<uint32_t>((x * 3) << 16 | (y * 3) << 8 | 0x40);
    const std::vector<uint32_t> before = Snapshot();
    DrawPlanObjectFilled(*locked, *view);
    EXPECT_EQ(Snapshot(), before) << "a locked object shows no selection";
    DrawPlanObjectFilled(*box, *view);
    const std::vector<uint32_t> selected = Snapshot();
    EXPECT_NE(selected, before);
    // No projection was made in this test before the drawing, so DrawPlanObjectFilled must have
    // done it itself.
    EXPECT_EQ(box->GetPlanOutline(0)->updateState, 0) << "projected first";
    // The filled handle on a corner: window (80, 120) is the corner (-20, -20).
    EXPECT_NE(selected[120 * kSize + 80], before[120 * kSize + 80]);
    // Window (82, 122) lies two rows below the box's lower edge at row 120, so a change there
    // comes from the handle and not from the inside of the box.
    EXPECT_NE(selected[122 * kSize + 82], before[122 * kSize + 82]);
    DrawPlanObjectFilled(*box, *view);
    EXPECT_EQ(Snapshot(), before) << "drawn twice the selection is gone";
    DrawOutlineHandles(*box, *view, 0);
    EXPECT_NE(Snapshot(), before);
    DrawOutlineHandles(*box, *view, 0);
    EXPECT_EQ(Snapshot(), before);
    DrawOutlineHandles(*root, *view, 0);
    EXPECT_EQ(Snapshot(), before) << "the root has no handles";
}

TEST_F(PlanDrawingTest, AnEdgeOnShapeOutlinesEveryFace)
{
    // A flat slab seen from the front: no face looks at the viewer.
    V_GardenObject* slab = Box("slab", 0, 0, 20, 60, 60, 0);
    view->SetViewKind(kViewFront);
    AddView();
    DrawPlanObjectOutlines(*root, *view);
    EXPECT_GT(Inked(), 0);
    int32_t front = 0;
    // Checks the test's own premise: none of the slab's polygons faces the viewer. The ink found
    // above therefore cannot come from a front face, only from the treatment of a shape seen edge
    // on.
    for (int32_t p = 0; p < slab->singlePiece->PolygonCount(); ++p) {
        const V_Direction16 n = slab->singlePiece->Polygon(p)->worldNormal;
        front += (view->ClassifyNormal(V_Point16{n.x, n.y, n.z}) & kFacingFront) != 0;
    }
    EXPECT_EQ(front, 0);
    // Its line lies at z 20: window row 80.
    int onRow = 0;
    for (int x = 0; x < kSize; ++x)
        onRow += At(x, 80) != 0xFFFFFFu;
    // The slab is 60 wide, so its line runs from about x 70 to 130; asking for 55 leaves a few
    // pixels of room at the ends.
    EXPECT_GE(onRow, 55);
}

// ---- Goldens ---------------------------------------------------------------------------------
// A small garden drawn in the top and the front view, compared with pictures in
// tests/data/plan/. When the look changes on purpose, rewrite them with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_views --gtest_filter='*PlanGolden*'
// and look at the new pictures before committing them.

class PlanGolden : public PlanDrawingTest, public testing::WithParamInterface<int16_t> {
protected:
    // Lawn, two beds (one with a round feature), a wall with a door, a locked shed and a
    // group of two pots.
    void BuildGarden()
    {
        FakeLayers()[0]->flags = kLayerRendered | kLayerFeatures;
        FakeLayers()[0]->colour = RGB48{0x2000, 0x8000, 0x2000};
        (void)Box("lawn", 0, 0, 2, 180, 180, 4);
        (void)Box("bed1", -50, 40, 6, 50, 30, 4);
        V_GardenObject* bed2 = Box("bed2", 40, 50, 6, 40, 40, 4);
        V_GardenObject* wall = Box("wall", 0, -50, 24, 120, 6, 40);
        V_GardenObject* shed = Box("shed", 60, -10, 14, 20, 20, 20);
        shed->SetLockByte(kLockLocked);
        V_GardenObject* pot1 = Box("pot1", -60, -10, 8, 10, 10, 8);
        V_GardenObject* pot2 = Box("pot2", -40, -10, 8, 10, 10, 8);
        (void)Group("pots", {pot1, pot2});
        AddFeature(*bed2, 0, 0, 1, Circle(10), kOutlineCircular, F(20), F(20));
        // The normal (0, -1, 0) picks one of the wall's long sides. The door is 20 wide and 30
        // high in a wall 120 long and 40 high, and its x of 50 is (120 - 20) / 2.
        AddFeature(*wall, 0, -1, 0, {{0, 0}, {0, F(30)}, {F(20), F(30)}, {F(20), 0}}, kOutlineFree, F(50), 0);
    }
    // Twelve points 30 degrees apart, rounded to whole units: with r = 10 the second is (9, -5).
    // The minus sign makes them run clockwise with y up, the same sense as the door's outline.
    static std::vector<V_Point2> Circle(double r)
    {
        std::vector<V_Point2> out;
        for (int i = 0; i < 12; ++i) {
            const double a = -2.0 * 3.14159265358979 * i / 12;
            out.push_back({F(std::round(r * std::cos(a))), F(std::round(r * std::sin(a)))});
        }
        return out;
    }
    // A feature on the face whose normal points along (nx, ny, nz).
    void AddFeature(V_GardenObject& o, int nx, int ny, int nz, const std::vector<V_Point2>& outline, int16_t style,
                    Fixed x, Fixed y)
    {
        // The starting value lies below any dot product of a 16-bit normal with a unit axis, so
        // the first face that has a polygon is always taken. After that only a strictly larger
        // product wins, which keeps the first of equal faces.
        int32_t face = -1, best = -1000000;
        for (int32_t f = 0; f < o.FaceCount(); ++f) {
            const V_PiecePolygon* p = o.GetPiecePolygon(f);
            if (p == nullptr)
                continue;
            const int32_t dot = p->worldNormal.x * nx + p->worldNormal.y * ny + p->worldNormal.z * nz;
            if (dot > best) {
                best = dot;
                face = f;
            }
        }
        // A failed ASSERT returns from this helper alone: the test is marked as failed but carries
        // on without the feature.
        ASSERT_GE(face, 0);
        V_Surface* surface = o.GetSurface(face);
        auto* feature = static_cast<V_GardenFeature*>(surface->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        ASSERT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : outline)
            ASSERT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, x, y);
        points->Destroy();
        feature->SetSubtype(style);
        feature->SetColor(RGB48{0x8000, 0x2000, 0x2000}, 0xFFFF);
        surface->AddFeature(feature, 0);
    }
    // Turns the 32-bit pixels into three bytes each, red, green, blue, row by row from the top;
    // each cast keeps the low eight bits. A pixel 0x208020 becomes 20, 80, 20 in hex.
    walk_harness::Picture Picture() const
    {
        walk_harness::Picture picture;
        picture.width = kSize;
        picture.height = kSize;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint32_t p = At(x, y);
                picture.rgb.push_back(static_cast<uint8_t>(p >> 16));
                picture.rgb.push_back(static_cast<uint8_t>(p >> 8));
                picture.rgb.push_back(static_cast<uint8_t>(p));
            }
        return picture;
    }
};

TEST_P(PlanGolden, GardenMatchesItsPicture)
{
    const int16_t kind = GetParam();
    BuildGarden();
    // Set before AddView, as in the slab test, so that the view already has its kind when the root
    // takes it.
    view->SetViewKind(kind);
    AddView();
    DrawPlanObjectOutlines(*root, *view);
    const walk_harness::Picture now = Picture();
    walk_golden::ExpectGolden(now, std::string("plan/garden_") + (kind == kViewTop ? "top" : "front") + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Views, PlanGolden, testing::Values(kViewTop, kViewFront),
                         [](const testing::TestParamInfo<int16_t>& info) {
                             // These names end up in the full test name, where googletest wants
                             // them unique and made of letters, digits or underscores. A further
                             // view kind would need a name of its own here and in the picture's
                             // path.
                             return std::string(info.param == kViewTop ? "Top" : "Front");
                         });

}  // namespace
