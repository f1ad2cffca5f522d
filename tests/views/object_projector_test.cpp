// The object projectors: fill colour and pattern by polygon code and the highlight, read
// through a recording pen; one face and its letter; picking on edges; the fit scale of a
// degenerate box; the letter markers.
#include <gtest/gtest.h>

#include <vector>

#include "framework/drawing_layer.h"
#include "framework/v_array.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/plan_view.h"
#include "tests/scene/shape_fixture.h"
#include "views/object_projector.h"

namespace {

using scene_test::F;

struct PenCall {
    char kind;  // 'P' polygon, 'R' reset, 'S' solid black, 'M' move, 'L' line
    int32_t flagWord = 0, penMode = 0, fillPattern = 0, outlinePattern = 0;
    RGB48 fill{}, outline{};
    size_t points = 0;
    int32_t x = 0, y = 0;
};

class RecordingPen : public V_ProjectorPen {
public:
    void Polygon(std::span<const Point2> p, int32_t flagWord, int32_t penMode, int32_t fillPattern,
                 int32_t outlinePattern, const RGB48& fill, const RGB48& outline) override
    {
        calls.push_back({'P', flagWord, penMode, fillPattern, outlinePattern, fill, outline, p.size()});
    }
    void ResetPen() override { calls.push_back({'R'}); }
    void SolidBlack() override { calls.push_back({'S'}); }
    void MoveTo(int32_t x, int32_t y) override { calls.push_back({'M', 0, 0, 0, 0, {}, {}, 0, x, y}); }
    void LineTo(int32_t x, int32_t y) override { calls.push_back({'L', 0, 0, 0, 0, {}, {}, 0, x, y}); }
    std::vector<PenCall> Of(char kind) const
    {
        std::vector<PenCall> out;
        for (const PenCall& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    std::vector<PenCall> calls;
};

constexpr std::array<Fixed214, 9> kIdentity{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};

class ProjectorTest : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        ShapeFixture::SetUp();
        InitPolygonPipeline();
        plan = NewObject<V_PlanView>();
        plan->Init();
        // 200 x 200 pixels about the centre, one pixel per unit.
        plan->SetFrame(PlanRect{0, 0, 200, 200}, PlanRect{-16383, -16383, 16383, 16383}, -100, -100, gFixedOne, 8);
        projector = NewObject<V_TrackballProjector>();
        projector->Init();
        projector->SetPlanView(plan);
        projector->SetPen(&pen);
    }
    void TearDown() override
    {
        projector->Destroy();
        plan->Delete();
        ShapeFixture::TearDown();
    }
    // A cube of half size h about the origin, along y like the trackball's.
    V_Object3D* Cube(double h)
    {
        const std::vector<V_Point2> square = {{F(-h), F(-h)}, {F(-h), F(h)}, {F(h), F(h)}, {F(h), F(-h)}};
        V_Object3D* o = Shape(kShapePrism, 1, square, h, -h, 2);
        projector->SetObject(o);
        return o;
    }
    // Polygon index of the face looking at the viewer under the identity (normal toward -y).
    int32_t FrontPolygon() const
    {
        const V_Piece* convex = projector->RootConvex();
        for (int32_t i = 0; i < convex->PolygonCount(); ++i)
            if (convex->Polygon(i)->modelNormal.y < 0)
                return i;
        return -1;
    }

    V_PlanView* plan = nullptr;
    V_TrackballProjector* projector = nullptr;
    RecordingPen pen;
};

TEST_F(ProjectorTest, FillPatternAndColourFollowThePolygonCode)
{
    const RGB48 green{0x2000, 0xC000, 0x3000};
    struct Case { uint16_t code; RGB48 fill; int32_t pattern; };
    const Case cases[] = {
        {0x0800, kColorBlack, kPatternSolid},   // dark codes: black
        {0x0FFF, kColorBlack, kPatternSolid},
        {0x1000, green, kPatternHalf},          // the middle range: half tone in the colour
        {0x2000, green, kPatternHalf},
        {0xEFFF, green, kPatternHalf},
        {0xF000, green, kPatternSolid},         // light codes: solid in the colour
        {0xFFFF, green, kPatternSolid},
    };
    V_Object3D* cube = Cube(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        cube->SetColor(green, c.code, kSideBoth);
        pen.calls.clear();
        projector->ProjectWithMatrix(kIdentity);
        projector->Draw();
        const std::vector<PenCall> polygons = pen.Of('P');
        ASSERT_EQ(polygons.size(), 1u) << "only the face toward the viewer";
        EXPECT_EQ(polygons[0].fill, c.fill);
        EXPECT_EQ(polygons[0].fillPattern, c.pattern);
        EXPECT_EQ(polygons[0].outline, kColorBlack);
        EXPECT_EQ(polygons[0].flagWord, 12);  // fill and outline after Init
        EXPECT_EQ(polygons[0].penMode, 0);
        EXPECT_EQ(polygons[0].points, 4u);
    }
}

// Highlighting draws the face outlined, then a dotted fill in black or white by the
// fill's brightness (always black below 4 bits), then its outline with pen mode 4.
TEST_F(ProjectorTest, HighlightColourByBrightnessAndDepth)
{
    struct Case { const char* what; RGB48 colour; int16_t depth; RGB48 mark; };
    const Case cases[] = {
        {"light face", RGB48{0xF000, 0xF000, 0xF000}, 8, kColorBlack},
        {"dark face", RGB48{0x4000, 0x1000, 0x1000}, 8, kColorWhite},
        {"dark face, 1 bit", RGB48{0x4000, 0x1000, 0x1000}, 1, kColorBlack},
    };
    V_Object3D* cube = Cube(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cube->SetColor(c.colour, 0xFFFF, kSideBoth);
        plan->SetFrame(PlanRect{0, 0, 200, 200}, PlanRect{-16383, -16383, 16383, 16383}, -100, -100, gFixedOne,
                       c.depth);
        pen.calls.clear();
        projector->ProjectWithMatrix(kIdentity);
        projector->DrawFaces(-1, 1);
        ASSERT_GE(pen.calls.size(), 5u);
        EXPECT_EQ(pen.calls[0].kind, 'P');
        EXPECT_EQ(pen.calls[0].flagWord, 4);  // flags 6: outline and highlight, no fill
        EXPECT_EQ(pen.calls[1].kind, 'P');
        EXPECT_EQ(pen.calls[1].flagWord, 8);
        EXPECT_EQ(pen.calls[1].penMode, kPenModeInvert);
        EXPECT_EQ(pen.calls[1].fillPattern, kPatternDot);
        EXPECT_EQ(pen.calls[1].fill, c.mark);
        EXPECT_EQ(pen.calls[2].flagWord, 4);
        EXPECT_EQ(pen.calls[2].penMode, 4);
        EXPECT_EQ(pen.calls[2].outline, kColorBlack);
        EXPECT_EQ(pen.calls[3].kind, 'R');
        EXPECT_EQ(pen.calls[4].kind, 'S');
    }
}

// Turned to show three faces, all three are drawn; asked for one, only that face and its
// letter are drawn, and the walk stops there.
TEST_F(ProjectorTest, OneFaceAndItsLetter)
{
    Cube(30);
    projector->BuildFaceLetters(F(30), F(30), F(30));
    V_RotationMatrix m{};
    m.SetFromAngles(0.5, 0.4, 0.3);
    projector->ProjectWithMatrix(m.m);
    projector->Draw();
    EXPECT_EQ(pen.Of('P').size(), 3u);
    EXPECT_EQ(pen.Of('S').size(), 3u);

    const V_Piece* convex = projector->RootConvex();
    int32_t shown = -1;
    for (int32_t i = 0; i < convex->PolygonCount() && shown < 0; ++i)
        if (projector->FaceDepths()[static_cast<size_t>(i)] < 0 && convex->Polygon(i)->faceIndex <= 5)
            shown = i;
    ASSERT_GE(shown, 0);
    pen.calls.clear();
    projector->DrawFaces(convex->Polygon(shown)->faceIndex, 0);
    EXPECT_EQ(pen.Of('P').size(), 1u);
    size_t moves = 0;
    for (const V_LetterStroke& s : projector->strokes)
        if (s.polygon == shown)
            ++moves;
    EXPECT_EQ(pen.Of('M').size(), moves);
    EXPECT_GT(moves, 0u);
}

TEST_F(ProjectorTest, LetterMarkersAndTheirStrokes)
{
    projector->BuildFaceLetters(F(30), F(30), F(30));
    // B 9, L 3, the end with stem and bowl 8, R 8, T 4, F 5.
    EXPECT_EQ(projector->markers.size(), 37u);
    size_t perPolygon[6] = {};
    for (const V_LetterStroke& s : projector->strokes)
        perPolygon[s.polygon] += static_cast<size_t>(s.count);
    EXPECT_EQ(std::vector<size_t>(perPolygon, perPolygon + 6), (std::vector<size_t>{9, 3, 8, 8, 4, 5}));

    // F lies on y = -30; under the identity its strokes run across (x) and up (z), at whole
    // thirds of the half size: 10 pixels, drawn less the origin (-100, -100).
    Cube(30);
    projector->ProjectWithMatrix(kIdentity);
    pen.calls.clear();
    projector->DrawFaceHook(5);
    struct Step { char kind; int32_t x, y; };
    const Step want[] = {{'M', 120, 80}, {'L', 80, 80}, {'L', 80, 120}, {'M', 80, 100}, {'L', 110, 100}};
    ASSERT_EQ(pen.calls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pen.calls[i].kind, want[i].kind);
        EXPECT_EQ(pen.calls[i].x, want[i].x);
        EXPECT_EQ(pen.calls[i].y, want[i].y);
    }
    pen.calls.clear();
    projector->DrawFaceHook(6);
    EXPECT_TRUE(pen.calls.empty());

    // Mirrored steps for a negative direction; thirds of the extent otherwise.
    EXPECT_EQ(FaceLetterCoordinate(F(30), 1, 1), FaceLetterCoordinate(F(30), 5, -1));
    EXPECT_EQ(FaceLetterCoordinate(F(30), 3, 1), 0);
    EXPECT_EQ(FaceLetterCoordinate(F(30), 0, 1), F(-30));
}

// The front face of a 60-unit cube projects to the square (-30, -30)..(30, 30): points
// on its edges and corners count as inside; points beyond do not; back faces never count.
TEST_F(ProjectorTest, PickFaceOnEdges)
{
    Cube(30);
    projector->ProjectWithMatrix(kIdentity);
    const int32_t front = projector->RootConvex()->Polygon(FrontPolygon())->faceIndex;
    struct Case { int32_t x, y, face; };
    const Case cases[] = {
        {0, 0, front}, {30, 0, front}, {-30, 0, front}, {0, 30, front}, {0, -30, front}, {30, 30, front},
        {-30, -30, front}, {31, 0, -1}, {0, -31, -1}, {100, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(projector->PickFace(c.x, c.y), c.face);
    }
}

TEST_F(ProjectorTest, FitScale)
{
    V_Object3D* cube = Cube(30);
    Fixed out = 0;
    // A 3 x 4 x 12 box has a diagonal of 13: 130 pixels fit it ten times.
    cube->modelBox = V_Box16{{0, 0, 0}, {3, 4, 12}};
    EXPECT_EQ(projector->ComputeFitScale(out, 0, 0, 130, 200), F(10));
    EXPECT_EQ(out, F(10));
    // All corners equal: the diagonal counts as 1, so the scale is the smaller side.
    cube->modelBox = V_Box16{{5, 5, 5}, {5, 5, 5}};
    EXPECT_EQ(projector->ComputeFitScale(out, 10, 10, 73, 40), F(30));
}

TEST_F(ProjectorTest, HighlightAllFacesListsEveryFace)
{
    Cube(30);
    projector->ProjectWithMatrix(kIdentity);
    auto* list = NewObject<V_TypedArray<int32_t>>();
    ASSERT_EQ(list->InitItems(0, 4), 0);
    projector->HighlightAllFaces(*list);
    const V_Piece* convex = projector->RootConvex();
    ASSERT_EQ(list->Count(), convex->PolygonCount());
    for (int32_t i = 0; i < list->Count(); ++i)
        EXPECT_EQ(list->Item(i), convex->Polygon(i)->faceIndex);
    list->Destroy();
}

TEST_F(ProjectorTest, NothingWithoutAnObject)
{
    projector->ProjectWithMatrix(kIdentity);
    projector->Draw();
    EXPECT_TRUE(pen.calls.empty());
    EXPECT_EQ(projector->PickFace(0, 0), -1);
}

}  // namespace
