// Face and feature set-up with textures: the texture pairs that clipping gives the new
// corners of a face and of a feature, checked against the affine map of the face's own
// corners (a texture lies flat on its face, so every point's pair follows from its place);
// and the once-per-stamp preparation of features.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "raster/textured_fill.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/views/walk_scene_fixture.h"
#include "views/view_textures.h"
#include "views/walk_render.h"

namespace {

using namespace walk_test;

uint32_t Grey(int32_t x, int32_t y) { return ((x + y) & 1) != 0 ? 0x999999 : 0x666666; }

struct Corner {
    double l, d, h;  // view space, 1/64 world unit
    double u, v;     // texels
};

// The pair at (l, d, h) by the affine map of three corners of the same plane.
std::array<double, 2> PairAt(const Corner& a, const Corner& b, const Corner& c, double l, double d, double h)
{
    // P - A = s (B - A) + t (C - A), by least squares over the three coordinates.
    const double e1[3] = {b.l - a.l, b.d - a.d, b.h - a.h};
    const double e2[3] = {c.l - a.l, c.d - a.d, c.h - a.h};
    const double p[3] = {l - a.l, d - a.d, h - a.h};
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double g11 = dot(e1, e1), g12 = dot(e1, e2), g22 = dot(e2, e2);
    const double r1 = dot(p, e1), r2 = dot(p, e2);
    const double det = g11 * g22 - g12 * g12;
    const double s = (r1 * g22 - r2 * g12) / det;
    const double t = (r2 * g11 - r1 * g12) / det;
    return {a.u + s * (b.u - a.u) + t * (c.u - a.u), a.v + s * (b.v - a.v) + t * (c.v - a.v)};
}

std::vector<TexturePair> Pairs(const V_Array* a)
{
    if (a == nullptr)
        return {};
    const auto* p = static_cast<const TexturePair*>(a->Data());
    return {p, p + a->Count()};
}

class FaceSetupTest : public WalkSceneTest {
protected:
    void SetUp() override
    {
        StartAt(32);
        observer = harness.MakeObserver(scene, kWalkOptions);
        // A wall 400 wide and 400 high, 100 ahead of the eye: every corner lies beyond two
        // side planes, so clipping makes the whole window out of crossings.
        wall = Room(-200, 100, -180, 200, 120, 220);
        // These cases drive the observer directly, without the traversal that makes the lists.
        wall->MakeRenderCaches();
        ASSERT_NE(wall->faceCache, nullptr);
        outer = Pictured("Outer", 16, Grey);
        inner = Pictured("Inner", 8, Grey);
        V_Surface* s = wall->GetSurface(1);
        s->SetSideTexture(outer, kSideOutside);
        s->SetSideTexture(inner, kSideInside);
        front = wall->PieceAt(0)->FindPolygon(1);
        ASSERT_NE(front, nullptr);
        observer->SetPosition(0, 0, 20);
        observer->SetAngles(0, 0, 0);
        polygons = NewObject<V_TypedArray<V_PiecePolygon*>>();
        ASSERT_EQ(polygons->InitItems(0, 1), 0);
        ASSERT_GE(polygons->AppendItem(front), 0);
    }
    void TearDown() override
    {
        if (polygons != nullptr)
            polygons->Destroy();
        WalkSceneTest::TearDown();
    }
    std::vector<V_ViewVertex> View() const
    {
        const auto* v = static_cast<const V_ViewVertex*>(wall->faceCache->Data());
        return {v, v + wall->faceCache->Count()};
    }
    std::vector<int16_t> Visible() const
    {
        const auto* ix = static_cast<const int16_t*>(front->visibleIndexes->Data());
        return {ix, ix + front->visibleIndexes->Count()};
    }

    V_Object3D* wall = nullptr;
    V_Texture* outer = nullptr;
    V_Texture* inner = nullptr;
    V_PiecePolygon* front = nullptr;
    V_TypedArray<V_PiecePolygon*>* polygons = nullptr;
};

TEST_F(FaceSetupTest, ClippedCornersGetThePairsOfTheirPlaceOnBothSides)
{
    for (int32_t planes : {kPlaneRight, kPlaneLeft | kPlaneTop, kPlaneRight | kPlaneTop | kPlaneBottom, 15}) {
        SCOPED_TRACE(planes);
        observer->TransformVertices(*wall->worldVertices, *wall->faceCache);
        const std::vector<V_ViewVertex> before = View();
        ASSERT_EQ(observer->SetupFaces(*polygons, *wall->worldVertices, *wall->faceCache, planes), 1);
        const std::vector<V_ViewVertex> after = View();
        const std::vector<int16_t> visible = Visible();
        ASSERT_GE(visible.size(), 3u);
        for (int32_t side : {0, 2}) {
            SCOPED_TRACE(side);
            // The face's own corners with their static pairs.
            const std::vector<TexturePair> stat = Pairs(front->GetSideTexCoords(side));
            ASSERT_EQ(static_cast<int32_t>(stat.size()), front->IndexCount());
            std::vector<Corner> corners;
            for (int32_t i = 0; i < front->IndexCount(); ++i) {
                const V_ViewVertex& w = before[static_cast<size_t>(front->Indexes()[i])];
                corners.push_back({double(w.lateral), double(w.depth), double(w.height),
                                   stat[static_cast<size_t>(i)].u / 65536.0, stat[static_cast<size_t>(i)].v / 65536.0});
            }
            const std::vector<TexturePair> frame = Pairs(front->GetSideFrameTexCoords(side));
            ASSERT_EQ(frame.size(), visible.size()) << "one pair per visible corner";
            int32_t crossings = 0;
            for (size_t k = 0; k < visible.size(); ++k) {
                const V_ViewVertex& p = after[static_cast<size_t>(visible[k])];
                crossings += visible[k] >= static_cast<int16_t>(before.size()) ? 1 : 0;
                const auto want = PairAt(corners[0], corners[1], corners[2], p.lateral, p.depth, p.height);
                EXPECT_NEAR(frame[k].u / 65536.0, want[0], 0.02) << "corner " << k;
                EXPECT_NEAR(frame[k].v / 65536.0, want[1], 0.02) << "corner " << k;
            }
            EXPECT_GE(crossings, 2);
        }
    }
}

TEST_F(FaceSetupTest, UnclippedFacesDrawWithTheirOwnPairsAndAClippedAwayFaceKeepsNone)
{
    // Clipped first, so that the frame lists hold the pairs of crossings: the unclipped
    // set-up after it must not draw with them.
    observer->TransformVertices(*wall->worldVertices, *wall->faceCache);
    ASSERT_EQ(observer->SetupFaces(*polygons, *wall->worldVertices, *wall->faceCache, 15), 1);
    for (int32_t side : {0, 2})
        ASSERT_NE(Pairs(FramePairs(*front, side)), Pairs(front->GetSideTexCoords(side)));
    observer->TransformVertices(*wall->worldVertices, *wall->faceCache);
    ASSERT_EQ(observer->SetupFaces(*polygons, *wall->worldVertices, *wall->faceCache, 0), 1);
    EXPECT_EQ(Visible(), std::vector<int16_t>(front->Indexes(), front->Indexes() + front->IndexCount()));
    for (int32_t side : {0, 2}) {
        SCOPED_TRACE(side);
        const std::vector<TexturePair> stat = Pairs(front->GetSideTexCoords(side));
        ASSERT_EQ(static_cast<int32_t>(stat.size()), front->IndexCount());
        EXPECT_EQ(Pairs(FramePairs(*front, side)), stat);
    }
    // Far to the right of it, the wall lies wholly beyond the left plane.
    observer->SetPosition(2000, 0, 20);
    observer->TransformVertices(*wall->worldVertices, *wall->faceCache);
    EXPECT_EQ(observer->SetupFaces(*polygons, *wall->worldVertices, *wall->faceCache, kPlaneLeft), 0);
    EXPECT_EQ(front->clippedAway, 1);
}

// A portal passes over the pieces it cannot reach only when their faces carry no features
// or related content, which the set-up notes for the frame: whatever face carries them,
// clipped or not, and noted afresh each time.
TEST_F(FaceSetupTest, SetUpNotesWhetherAPieceCarriesFeatures)
{
    V_Piece* piece = wall->PieceAt(0);
    V_Surface* last = wall->GetSurface(5);
    auto featureFree = [&](int32_t planes) {
        observer->TransformVertices(*wall->worldVertices, *wall->faceCache);
        (void)observer->SetupFaces(*piece->polygons, *wall->worldVertices, *wall->faceCache, planes, piece);
        return piece->featureFree;
    };
    for (int32_t planes : {0, 15}) {
        SCOPED_TRACE(planes);
        EXPECT_EQ(featureFree(planes), 1);
        last->contentCounts[3] = 1;
        EXPECT_EQ(featureFree(planes), 0) << "related content";
        last->contentCounts[3] = 0;
        EXPECT_EQ(featureFree(planes), 1);
    }
    (void)Rectangle(wall, 5, 20, 20, 100, 100, 0x336699, 0xFFFF, kSideInside);
    for (int32_t planes : {0, 15}) {
        SCOPED_TRACE(planes);
        EXPECT_EQ(featureFree(planes), 0) << "a feature";
    }
}

// ---- Features ------------------------------------------------------------------------------------

class FeatureSetupTest : public FaceSetupTest {
protected:
    void SetUp() override
    {
        FaceSetupTest::SetUp();
        // A panel over most of the wall's front (outside, side 2), textured.
        feature = Rectangle(wall, 1, 20, 20, 360, 360, 0x336699, 0xFFFF, kSideOutside);
        feature->SetTexture(outer);
        ASSERT_NE(feature->texCoords, nullptr);
        ASSERT_EQ(feature->texCoords->Count(), 4);
    }
    std::vector<V_ViewVertex> FeatureView() const
    {
        const auto* v = static_cast<const V_ViewVertex*>(feature->faceCache->Data());
        return {v, v + feature->faceCache->Count()};
    }
    V_Feature* feature = nullptr;
};

TEST_F(FeatureSetupTest, ClippedFeaturesEndInTheirOwnListWithPairsOfTheirPlace)
{
    // One plane (odd: the result is copied back from the scratch) and two, three and four
    // planes.
    for (int32_t planes : {kPlaneRight, kPlaneRight | kPlaneLeft, kPlaneLeft | kPlaneTop | kPlaneBottom, 15}) {
        SCOPED_TRACE(planes);
        observer->TransformVertices(*feature->worldPoints, *feature->faceCache);
        const std::vector<V_ViewVertex> before = FeatureView();
        const std::vector<TexturePair> stat = Pairs(feature->texCoords);
        ASSERT_EQ(before.size(), stat.size());
        std::vector<Corner> corners;
        for (size_t i = 0; i < before.size(); ++i)
            corners.push_back({double(before[i].lateral), double(before[i].depth), double(before[i].height),
                               stat[i].u / 65536.0, stat[i].v / 65536.0});
        ASSERT_EQ(observer->SetupFeature(*feature, planes), 1);
        const std::vector<V_ViewVertex> after = FeatureView();
        const std::vector<TexturePair> frame = Pairs(feature->frameTexCoords);
        ASSERT_GE(after.size(), 3u);
        ASSERT_EQ(frame.size(), after.size());
        for (size_t k = 0; k < after.size(); ++k) {
            const auto want = PairAt(corners[0], corners[1], corners[2], after[k].lateral, after[k].depth, after[k].height);
            EXPECT_NEAR(frame[k].u / 65536.0, want[0], 0.02) << "corner " << k;
            EXPECT_NEAR(frame[k].v / 65536.0, want[1], 0.02) << "corner " << k;
            for (int32_t plane : {kPlaneRight, kPlaneTop, kPlaneLeft, kPlaneBottom})
                if ((planes & plane) != 0) {
                    EXPECT_GE(observer->PlaneDistance(after[k], plane), -512) << "corner " << k << " plane " << plane;
                }
        }
    }
    // Wholly beyond one plane: nothing survives.
    observer->SetPosition(2000, 0, 20);
    observer->TransformVertices(*feature->worldPoints, *feature->faceCache);
    EXPECT_EQ(observer->SetupFeature(*feature, kPlaneLeft), 0);
}

TEST_F(FeatureSetupTest, PreparationIsCachedForTheStampWhateverThePlanes)
{
    NextStamp(scene->frameStamp);
    ASSERT_EQ(PrepareFeature(feature, *observer, 15), 1);
    const size_t clipped = FeatureView().size();
    // Same stamp: neither other plane flags nor hiding the feature changes the answer, and
    // the lists are not touched.
    feature->SetMarked(1);
    EXPECT_EQ(PrepareFeature(feature, *observer, 0), 1);
    EXPECT_EQ(FeatureView().size(), clipped);
    // A new stamp: the hidden feature is not prepared.
    NextStamp(scene->frameStamp);
    EXPECT_EQ(PrepareFeature(feature, *observer, 0), 0);
    feature->SetMarked(0);
    EXPECT_EQ(PrepareFeature(feature, *observer, 0), 0) << "still cached";
    NextStamp(scene->frameStamp);
    EXPECT_EQ(PrepareFeature(feature, *observer, 0), 1);
    EXPECT_EQ(FeatureView().size(), 4u) << "unclipped: its own four corners";
    // Moved so that it lies beyond the left plane: the set-up fails, and so does the
    // preparation.
    observer->SetPosition(2000, 0, 20);  // bumps the stamp
    EXPECT_EQ(PrepareFeature(feature, *observer, kPlaneLeft), 0);
}

}  // namespace
