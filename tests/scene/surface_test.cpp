// Surfaces: colour overrides and what linked faces count of them, face frames and mapping
// points, the per-side lists polygons take from them, the feature lists, and the
// FourCC("SURF") body under round trips, write failures, truncation and corruption.
#include "scene/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/scene_arrays.h"
#include "scene/scene_results.h"
#include "scene/transform.h"
#include "shape_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

constexpr RGB48 kNew{0x5500, 0x6600, 0x7700};
constexpr RGB48 kBefore{0x1100, 0x2200, 0x3300};
constexpr RGB48 kOwner{0x4400, 0x4400, 0x4400};
constexpr RGB48 kBlack{};

class SurfaceTest : public scene_test::ShapeFixture {
protected:
    // Two boxes side by side under the root; face 2 of the first lies on face 4 of the
    // second (which face does not matter to the bookkeeping).
    void SetUp() override
    {
        ShapeFixture::SetUp();
        a = Box(0, 0, 0, 2, 2, 2);
        b = Box(2, 0, 0, 4, 2, 2);
        Adopt(root, a);
        Adopt(root, b);
    }

    // A square feature of side `size` placed at (x, y).
    V_Feature* Square(V_Surface* s, double x, double y, double size)
    {
        V_Feature* f = s->NewFeature();
        f->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : {V_Point2{0, 0}, V_Point2{0, F(size)}, V_Point2{F(size), F(size)}, V_Point2{F(size), 0}})
            EXPECT_GE(points->AppendItem(p), 0);
        f->MakePolygon(*points, F(x), F(y));
        points->Destroy();
        return f;
    }

    static Bytes Write(V_Surface* s)
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(out.BeginChunk(FourCC("SURF")), 0);
        EXPECT_EQ(s->Serialize(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        return scene_test::Contents(out);
    }

    // Reads a FourCC("SURF") chunk into a new surface of `o` (made for face 0); the result code.
    static int32_t Read(V_Object3D* o, const Bytes& bytes, V_Surface*& out)
    {
        scene_test::ReadStream in(bytes);
        out = o->NewSurface();
        EXPECT_EQ(out->Init(o), 0);
        int32_t r = 0;
        if (in.ReadChunkHeader() == FourCC("SURF")) {
            r = out->Serialize(in);
            EXPECT_EQ(in.EndChunk(), 0);
        }
        return r;
    }

    V_Object3D* a = nullptr;
    V_Object3D* b = nullptr;
};

// ---- Colours ----------------------------------------------------------------------------

TEST_F(SurfaceTest, SetSideColorKeepsColoursFlagsWordContentAndTheLinkedFacesCounts)
{
    struct Case {
        int side;
        uint16_t word;
        bool colourBefore;  // the surface had SetSideColor(kBefore, 0x2000, 1) first
        uint16_t ownerWord;
        RGB48 outside, inside;
        uint16_t flags;
        std::array<int, 3> content;
    };
    const Case cases[] = {
        // The owner shows no colour.
        {0, 0x1234, false, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {0, 0xFFFF, false, 0xFFFF, kNew, kBlack, 1, {0, 0, 0}},
        {1, 0x1234, false, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {1, 0xFFFF, false, 0xFFFF, kNew, kNew, 5, {0, 0, 0}},
        {2, 0x1234, false, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {2, 0xFFFF, false, 0xFFFF, kBlack, kNew, 4, {0, 0, 0}},
        {0, 0x1234, true, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {0, 0xFFFF, true, 0xFFFF, kNew, kBefore, 5, {0, 0, 0}},
        {1, 0x1234, true, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {1, 0xFFFF, true, 0xFFFF, kNew, kNew, 5, {0, 0, 0}},
        {2, 0x1234, true, 0xFFFF, kNew, kNew, 5, {0, 1, 0}},
        {2, 0xFFFF, true, 0xFFFF, kBefore, kNew, 5, {0, 0, 0}},
        // The owner's real colour counted for every side until the face took its own.
        {0, 0xFFFF, false, 0x3000, kNew, kNew, 5, {0, 0, 0}},
        {0, 0x1234, false, 0x3000, kNew, kNew, 5, {0, 1, 0}},
        {2, 0xFFFF, false, 0x3000, kNew, kNew, 5, {0, 0, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n++);
        V_Object3D* x = Box(0, 4, 0, 2, 6, 2);
        V_Object3D* y = Box(2, 4, 0, 4, 6, 2);
        Adopt(root, x);
        Adopt(root, y);
        x->SetColor(kOwner, c.ownerWord, 1);
        V_Surface* s = x->GetSurface(2);
        if (c.colourBefore)
            s->SetSideColor(kBefore, 0x2000, 1);
        x->LinkFaces(2, y, 4);
        V_Surface* linked = y->FindSurface(4);
        ASSERT_NE(linked, nullptr);
        const V_Surface::ColorState taken = s->GetColorState();
        const uint16_t flagsBefore = s->flags;
        const auto countsBefore = std::to_array(linked->contentCounts);
        s->SetSideColor(kNew, c.word, c.side);
        EXPECT_EQ(s->outsideColor, c.outside);
        EXPECT_EQ(s->insideColor, c.inside);
        EXPECT_EQ(s->flags, c.flags);
        EXPECT_EQ(s->GetColorWord(), c.word);
        for (int side = 0; side < 3; ++side) {
            EXPECT_EQ(s->SideHasContent(side), c.content[static_cast<size_t>(side)]) << "side " << side;
            // The linked sibling counts side s of this face in its column 2 - s.
            EXPECT_EQ(linked->contentCounts[(2 - side) * 2], c.content[static_cast<size_t>(side)]) << "side " << side;
        }
        // Putting the taken state back clears the flags SetSideColor set and takes back
        // the counts it reported; setting the new state again gives the same counts.
        const V_Surface::ColorState changed = s->GetColorState();
        s->RestoreColorState(taken);
        EXPECT_EQ(s->flags, flagsBefore);
        EXPECT_EQ(std::to_array(linked->contentCounts), countsBefore);
        s->RestoreColorState(changed);
        EXPECT_EQ(s->flags, c.flags);
        for (int side = 0; side < 3; ++side)
            EXPECT_EQ(linked->contentCounts[(2 - side) * 2], c.content[static_cast<size_t>(side)]) << "side " << side;
        // Unlinking takes back exactly what was counted.
        x->UnlinkFaces(2, y, 4, -1);
        for (int16_t count : linked->contentCounts)
            EXPECT_EQ(count, 0);
        x->Destroy();
        y->Destroy();
    }
}

TEST_F(SurfaceTest, OwnerColourChangesReachTheCountsOfFacesLyingOnItsFaces)
{
    a->LinkFaces(2, b, 4);
    V_Surface* linked = b->FindSurface(4);
    a->SetColor(kOwner, 0x3000, 1);
    EXPECT_EQ(linked->contentCounts[0], 1);
    EXPECT_EQ(linked->contentCounts[2], 1);
    EXPECT_EQ(linked->contentCounts[4], 1);
    a->SetColor(kOwner, 0xFFFF, 1);
    a->UnlinkFaces(2, b, 4, -1);
    for (int16_t count : linked->contentCounts)
        EXPECT_EQ(count, 0);
}

TEST_F(SurfaceTest, SyncColorsCopiesTheOnlyOverriddenSideOnceTheOwnerHasAColour)
{
    V_Surface* s = a->GetSurface(1);
    s->SetSideColor(kNew, 0xFFFF, 0);
    EXPECT_EQ(s->flags, kSurfaceOutsideColor);
    a->SetColor(kOwner, 0x3000, 1);  // passes on to the surfaces
    EXPECT_EQ(s->flags, kSurfaceOutsideColor | kSurfaceInsideColor);
    EXPECT_EQ(s->insideColor, kNew);
}

TEST_F(SurfaceTest, SideOneAnswersForTheInside)
{
    a->SetColor(kOwner, 0xFFFF, 1);
    V_Surface* s = a->GetSurface(1);
    RGB48 c{};
    s->GetSideColor(1, c);
    EXPECT_EQ(c, kOwner);
    s->SetSideColor(kBefore, 0xFFFF, 0);
    s->SetSideColor(kNew, 0xFFFF, 2);
    s->GetSideColor(1, c);
    EXPECT_EQ(c, kNew);
    s->GetSideColor(0, c);
    EXPECT_EQ(c, kBefore);
    // Without an override the owner's word shows.
    EXPECT_EQ(a->GetSurface(3)->GetColorWord(), 0xFFFF);
}

// ---- Face frames and mapping points ---------------------------------------------------

V_Vector3 Axis(const V_Transform& t, Fixed x, Fixed y, Fixed z)
{
    const V_Vector3 o = t.Apply(V_Vector3{});
    const V_Vector3 p = t.Apply(V_Vector3{x, y, z});
    return V_Vector3{p.x - o.x, p.y - o.y, p.z - o.z};
}

void ExpectNear(const V_Vector3& v, double x, double y, double z, double tolerance = 1e-3)
{
    EXPECT_NEAR(v.x / 65536.0, x, tolerance);
    EXPECT_NEAR(v.y / 65536.0, y, tolerance);
    EXPECT_NEAR(v.z / 65536.0, z, tolerance);
}

TEST_F(SurfaceTest, FaceFramesOfFlatFacesMatchHandComputedFrames)
{
    // Face 0 is the top cap (+z), the last face the bottom cap (-z).
    V_Surface* top = a->GetSurface(0);
    V_Surface* bottom = a->GetSurface(5);
    ExpectNear(Axis(*top->faceFrame, gFixedOne, 0, 0), 1, 0, 0);
    ExpectNear(Axis(*top->faceFrame, 0, gFixedOne, 0), 0, 1, 0);
    ExpectNear(Axis(*top->faceFrame, 0, 0, gFixedOne), 0, 0, 1);
    // The box spans (-1..1)^2 about its position (1, 1) and 0..2 in z: the top frame's
    // origin is the face's smallest corner in the object's coordinates.
    ExpectNear(top->faceFrame->Position(), -1, -1, 2);
    // Looking down, the frame is turned by pi with its first angle (about y).
    ExpectNear(Axis(*bottom->faceFrame, gFixedOne, 0, 0), -1, 0, 0);
    ExpectNear(Axis(*bottom->faceFrame, 0, gFixedOne, 0), 0, 1, 0);
    ExpectNear(Axis(*bottom->faceFrame, 0, 0, gFixedOne), 0, 0, -1);
    ExpectNear(bottom->faceFrame->Position(), 1, -1, 0);
}

TEST_F(SurfaceTest, TiltedFramesLieInTheirFacesAndMappingPointsStartAtZero)
{
    // A wedge: its slanted faces have tilted normals, its outline is not axis-aligned.
    const std::vector<V_Point2> wedge = {{F(-2), F(-1)}, {F(0), F(3)}, {F(2.5), F(-1)}};
    V_Object3D* prism = Shape(kShapePrism, 1, wedge, 1, -2);
    V_Object3D* dome = Shape(kShapeDome, 3, scene_test::RegularOutline(6, 2), 2, 0);
    for (V_Object3D* o : {prism, dome}) {
        for (int32_t face = 0; face < o->FaceCount(); ++face) {
            SCOPED_TRACE(testing::Message() << "face " << face);
            V_Surface* s = o->GetSurface(face);
            const V_PiecePolygon* polygon = o->GetPiecePolygon(face);
            ASSERT_NE(polygon, nullptr);
            // The frame's z axis is the face's unit normal.
            const V_Direction16& n = polygon->modelNormal;
            const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
            ExpectNear(Axis(*s->faceFrame, 0, 0, gFixedOne), n.x / length, n.y / length, n.z / length, 2e-2);
            // Every corner lies in the frame's plane and maps back to its mapping point.
            ASSERT_EQ(s->mappingPoints->Count(), polygon->IndexCount());
            Fixed minX = INT32_MAX, minY = INT32_MAX;
            for (int32_t i = 0; i < polygon->IndexCount(); ++i) {
                const V_Vector3 v = o->modelVertices->Item(polygon->Indexes()[i]);
                const V_Vector3 local = s->faceFrame->ApplyInverse(v);
                const V_Point2 m = s->mappingPoints->Item(i);
                EXPECT_NEAR(local.z / 65536.0, 0, 2e-2);
                EXPECT_NEAR(local.x / 65536.0, m.x / 65536.0, 1e-3);
                EXPECT_NEAR(local.y / 65536.0, m.y / 65536.0, 1e-3);
                minX = std::min(minX, m.x);
                minY = std::min(minY, m.y);
            }
            EXPECT_EQ(minX, 0);
            EXPECT_EQ(minY, 0);
        }
    }
}

// Face frames keep the turn made for each normal; a frame placed from a kept turn must be
// the one turning a reset transform gives, whatever was placed before (normals that share
// a keeping slot, the same normal at another origin, a normal met again after others).
TEST(FaceFrameTest, PlacedFramesMatchTurningAResetTransform)
{
    const auto turn = [](V_Transform& frame, const V_Direction16& normal, const V_Vector3& origin) {
        frame.Init();
        const V_Vector3 centre{};
        const double nx = normal.x, ny = normal.y, nz = normal.z;
        if (normal.x != 0 || normal.y != 0) {
            frame.RotateAbout(0, DoubleToFixed(std::atan2(std::sqrt(nx * nx + ny * ny), nz)), 0, centre);
            frame.RotateAbout(0, 0, DoubleToFixed(std::atan2(nx, -ny)), centre);
        } else if (normal.z < 0) {
            frame.RotateAbout(205887, 0, 0, centre);  // pi in 16.16, as faces turn
        }
        frame.Translate(origin.x, origin.y, origin.z);
    };
    std::vector<V_Direction16> normals = {
        {0, 0, 256}, {0, 0, -256}, {256, 0, 0}, {-256, 0, 0}, {0, 256, 0}, {0, -256, 0},
        {181, 0, 181}, {-90, 200, -120}, {0, 0, 0}, {32767, -32768, 1},
    };
    // More normals than turns are kept, so kept turns are replaced on the way.
    for (int32_t i = 0; i < 400; ++i)
        normals.push_back(V_Direction16{static_cast<int16_t>((i * 37) % 513 - 256), static_cast<int16_t>((i * 91) % 257 - 128),
                                        static_cast<int16_t>((i * 53) % 511 - 255)});
    const V_Vector3 origins[] = {{0, 0, 0}, {F(2.5), F(-7), F(100)}};
    V_TypedArray<V_Vector3>* vertices = MakeArray<V_Vector3>(4);
    V_TypedArray<uint16_t>* indexes = MakeArray<uint16_t>(4);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indexes, nullptr);
    ASSERT_GE(indexes->AppendItem(0), 0);
    for (int round = 0; round < 2; ++round) {
        for (const V_Vector3& origin : origins) {
            ASSERT_EQ(vertices->SetCount(0), 0);
            ASSERT_GE(vertices->AppendItem(origin), 0);
            for (const V_Direction16& n : normals) {
                SCOPED_TRACE(testing::Message() << "round " << round << " normal " << n.x << ", " << n.y << ", " << n.z
                                                << " origin " << origin.x);
                V_Transform placed;
                placed.Init();
                placed.RotateAbout(F(1), F(2), F(3), V_Vector3{});  // whatever the frame held before
                V_Surface::PlaceFrame(placed, n, indexes, vertices);
                V_Transform expected;
                turn(expected, n, origin);
                EXPECT_EQ(placed.Position(), expected.Position());
                EXPECT_EQ(placed.Angles(), expected.Angles());
                EXPECT_EQ(placed.ShearFactors(), expected.ShearFactors());
                EXPECT_EQ(placed.ScaleFactors(), expected.ScaleFactors());
                const V_Vector3 p{F(1.25), F(-3), F(0.5)};
                EXPECT_EQ(placed.Apply(p), expected.Apply(p));
                EXPECT_EQ(placed.ApplyInverse(p), expected.ApplyInverse(p));
            }
        }
    }
    vertices->Destroy();
    indexes->Destroy();
}

// ---- Piece polygons ------------------------------------------------------------------------

TEST_F(SurfaceTest, PolygonListsComeFromTheSurfaceOnlyForAnOverriddenSide)
{
    V_PiecePolygon* bare = a->GetPiecePolygon(3);
    ASSERT_EQ(bare->surface, nullptr);
    V_Array* own = bare->GetSideTexCoords(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ElementSize(), 8);
    EXPECT_EQ(bare->GetSideTexCoords(0), own) << "made once";
    EXPECT_EQ(bare->GetSideTexCoords(1), nullptr);
    EXPECT_NE(bare->GetSideFrameTexCoords(2), nullptr);

    // Without a surface the face's outline is computed on a surface made for the purpose
    // and dropped again: the face keeps no surface.
    V_Array* copy = bare->GetMappingPoints();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(bare->surface, nullptr);
    EXPECT_EQ(a->FindSurface(3), nullptr);
    V_Surface* s = a->GetSurface(3);
    ASSERT_EQ(copy->Count(), s->mappingPoints->Count());
    for (int32_t i = 0; i < copy->Count(); ++i) {
        V_Point2 p{};
        ASSERT_EQ(copy->Get(i, &p), 0);
        EXPECT_EQ(p, s->mappingPoints->Item(i));
    }

    // The outside overridden: side 0 lists and the mapping points are the surface's.
    ASSERT_EQ(bare->surface, s);
    s->flags |= kSurfaceOutsideTexture;
    EXPECT_EQ(bare->GetSideTexCoords(0), s->texCoords[0]);
    EXPECT_NE(s->texCoords[0], nullptr);
    EXPECT_EQ(bare->GetSideTexCoords(2), bare->texCoords[1]);
    EXPECT_EQ(bare->GetSideFrameTexCoords(0), s->frameTexCoords[0]);
    EXPECT_EQ(bare->GetMappingPoints(), s->mappingPoints);
    s->flags &= static_cast<uint16_t>(~kSurfaceOutsideTexture);
    EXPECT_EQ(bare->GetMappingPoints(), bare->mappingPoints);
}

// The walk view writes a clipped face's pairs into the frame list GetSideFrameTexCoords
// gives it and draws the face from that list later in the frame, after other faces have
// been set up. A list taken from the surface is safe only while no other polygon takes
// the same list: every way of building an object must show each face through one polygon
// of its own. Slices are the case to watch: a plane across a concave face leaves two
// separate regions, still kept as one polygon, and every cap is a face of its own.
TEST_F(SurfaceTest, EveryBuildShowsAFaceThroughOnePolygonSoOverriddenFrameListsAreNotShared)
{
    using scene_test::RegularOutline;
    // Clockwise with y up; the arms reach y = 3, the bar between them y = -1.
    const std::vector<V_Point2> u = {{F(-3), F(-3)}, {F(-3), F(3)}, {F(-1), F(3)}, {F(-1), F(-1)},
                                     {F(1), F(-1)},  {F(1), F(3)},  {F(3), F(3)},  {F(3), F(-3)}};
    const std::vector<V_Vector3> pyramid = {{0, 0, 0}, {F(4), 0, 0}, {F(4), F(4), 0}, {0, F(4), 0}, {F(2), F(2), F(3)}};
    struct Case {
        const char* name;
        std::function<V_Object3D*()> build;
        bool capInTwo = false;  // the high cap keeps two separate regions
    } const cases[] = {
        {"box", [&] { return Box(0, 0, 0, 2, 2, 2); }},
        {"ellipsoid", [&] { return Shape(kShapeEllipsoid, 3, RegularOutline(6, 10), 1, -1); }},
        {"dome sliced twice",
         [&] {
             V_Object3D* o = Shape(kShapeDome, 3, RegularOutline(5, 10), 2, 0);
             o->AddSlicePlane(Plane(0, 0, -1, 1.5));
             o->AddSlicePlane(Plane(-1, 0, 0, 5));
             return o;
         }},
        {"concave prism sliced across both arms",
         [&] {
             V_Object3D* o = Shape(kShapePrism, 1, u, 1, -1);
             o->AddSlicePlane(Plane(0, 1, 0, -1));  // keeps y >= 1: the two arm ends
             return o;
         },
         true},
        {"sliced mesh",
         [&] {
             V_Object3D* o = Mesh(pyramid, {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
             o->AddSlicePlane(Plane(0, 0, -1, 2));
             return o;
         }},
    };
    const auto expectOwnLists = [](V_Object3D* o) {
        std::set<const V_Array*> lists;
        int32_t polygons = 0;
        for (int32_t i = 0; i < o->PieceCount(); ++i) {
            V_Piece* piece = o->PieceAt(i);
            for (int32_t k = 0; k < piece->PolygonCount(); ++k) {
                V_PiecePolygon* g = piece->Polygon(k);
                SCOPED_TRACE(g->faceIndex);
                ++polygons;
                ASSERT_NE(g->surface, nullptr);
                EXPECT_EQ(g->surface, o->FindSurface(g->faceIndex));
                EXPECT_EQ(g->surface->polygon, g) << "the face's only polygon";
                EXPECT_EQ(g->surface->polygons, nullptr);
                for (int32_t side : {0, 2}) {
                    V_Array* list = g->GetSideFrameTexCoords(side);
                    ASSERT_NE(list, nullptr);
                    EXPECT_EQ(list, g->surface->frameTexCoords[side == 0 ? 0 : 1]) << "taken from the surface";
                    lists.insert(list);
                }
            }
        }
        EXPECT_GT(polygons, 0);
        EXPECT_EQ(static_cast<int32_t>(lists.size()), 2 * polygons) << "no frame list serves two polygons";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Object3D* o = c.build();
        ASSERT_EQ(o->HasValidGeometry(), 1);
        if (c.capInTwo) {
            const V_PiecePolygon* cap = o->GetPiecePolygon(o->EndCapFaceIndex(1));
            ASSERT_NE(cap, nullptr);
            double lo = 0, hi = 0;
            for (const auto& corner : Corners(o, cap, false)) {
                EXPECT_GE(corner[1], 1.0);
                lo = std::min(lo, corner[0]);
                hi = std::max(hi, corner[0]);
            }
            EXPECT_LE(lo, -3.0);
            EXPECT_GE(hi, 3.0);
        }
        // Surfaces made one by one on a built object, both sides overridden...
        for (int32_t f = 0; f < o->FaceCount(); ++f) {
            V_Surface* s = o->GetSurface(f);
            ASSERT_NE(s, nullptr);
            s->flags |= kSurfaceOutsideTexture | kSurfaceInsideTexture;
        }
        expectOwnLists(o);
        // ...and handed to the polygons as the object is built again around them.
        o->Rebuild();
        expectOwnLists(o);
    }
}

// ---- Feature lists ----------------------------------------------------------------------

TEST_F(SurfaceTest, FeatureListsFollowAddRemoveAndMove)
{
    V_Surface* s = a->GetSurface(1);
    V_Feature* shapeless = s->NewFeature();
    shapeless->Init();
    s->AddFeature(shapeless, 0);
    EXPECT_EQ(s->features[0], nullptr) << "a feature without a shape is refused";
    EXPECT_EQ(shapeless->owner, nullptr);
    shapeless->Destroy();

    V_Feature* f[3] = {Square(s, 0, 0, 0.5), Square(s, 0.5, 0, 0.5), Square(s, 1, 0, 0.5)};
    for (V_Feature* x : f)
        s->AddFeature(x, 1);
    EXPECT_EQ(s->flags, kSurfaceFeatureList0 << 1);
    EXPECT_EQ(s->FindFeatureSide(f[2]), 1);
    EXPECT_EQ(f[0]->owner, s);

    struct Move {
        int feature;
        int places;
        int at;
    };
    const Move moves[] = {{0, 100, 2}, {0, -100, 0}, {2, 1, 2}, {1, -1, 0}, {1, 0, 0}};
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "move " << m.feature << " by " << m.places);
        EXPECT_EQ(s->MoveFeature(f[m.feature], m.places, 1), 0);
        EXPECT_EQ(s->features[1]->FindItem(f[m.feature]), m.at);
        EXPECT_EQ(s->FeatureCount(1), 3);
    }
    EXPECT_LT(s->MoveFeature(f[0], 1, 0), 0) << "not on side 0";

    s->RemoveFeature(f[1], 0);  // not there: nothing happens
    EXPECT_EQ(f[1]->owner, s);
    for (V_Feature* x : f) {
        s->RemoveFeature(x, 1);
        EXPECT_EQ(x->owner, nullptr);
        x->Destroy();
    }
    EXPECT_EQ(s->features[1], nullptr);
    EXPECT_EQ(s->flags, 0);
    EXPECT_EQ(s->HasContent(), 0);
}

TEST_F(SurfaceTest, FeaturesWidenThePieceBoundsAndFollowScaling)
{
    V_Surface* top = a->GetSurface(0);
    // A feature reaching 3 units beyond the top face's corner.
    V_Feature* f = Square(top, 1, 1, 4);
    top->AddFeature(f, 0);
    EXPECT_EQ(a->modelBox.max[0], 4);
    EXPECT_EQ(a->modelBox.max[1], 4);
    EXPECT_EQ(a->worldBox.max[0], 5);
    top->ScaleFeatures(F(0.5));
    EXPECT_EQ(f->outline->Item(2), (V_Point2{F(2), F(2)}));
    EXPECT_EQ(f->placement->GetPosition2D(), (V_Point2{F(0.5), F(0.5)}));
}

// ---- The FourCC("SURF") body ----------------------------------------------------------------------

TEST_F(SurfaceTest, ColourCodesRoundTripByteExact)
{
    struct Case {
        int side;
        uint16_t word;
        int16_t code;
    };
    const Case cases[] = {{0, 0xFF00, 1}, {1, 0xF100, 2}, {0, 0x1200, 2}, {2, 0xFF00, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        V_Surface* s = a->GetSurface(3);
        s->SetSideColor(kNew, c.word, c.side);
        const Bytes bytes = Write(s);
        // FourCC("SURF") header, 'COLR' header, then the code.
        ASSERT_GE(bytes.size(), 18u);
        EXPECT_EQ((bytes[16] << 8) | bytes[17], c.code);
        V_Surface* back = nullptr;
        EXPECT_EQ(Read(a, bytes, back), 0);
        EXPECT_EQ(back->flags, s->flags);
        EXPECT_EQ(back->colorWord, c.word);
        EXPECT_EQ(Write(back), bytes);
        back->Destroy();
        (void)a->EnsureSurfaceSlots(0);  // a fresh surface for the next code
    }
}

TEST_F(SurfaceTest, WholeBodiesRoundTripByteExactAndEmptySurfacesHaveNothingToStore)
{
    V_Surface* s = a->GetSurface(1);
    EXPECT_EQ(s->HasContent(), 0) << "a fresh surface is not written";
    s->SetSideColor(kNew, 0x1200, 1);
    V_Feature* f0 = Square(s, 0.25, 0.25, 0.5);
    const uint8_t name[] = {'d', 'o', 'o', 'r'};
    f0->SetName(name, 4);
    f0->SetColor(kBefore, 0x2100);
    f0->Rotate2DAbout(F(0.5), 0, 0);
    s->AddFeature(f0, 0);
    V_Feature* f2 = Square(s, 1, 1, 0.25);
    const uint8_t data[] = {1, 2, 3};
    f2->SetData(data, 3);
    s->AddFeature(f2, 2);
    s->AddFeature(Square(s, 0, 1, 0.75), 2);

    const Bytes bytes = Write(s);
    V_Surface* back = nullptr;
    ASSERT_EQ(Read(a, bytes, back), 0);
    EXPECT_EQ(back->FeatureCount(0), 1);
    EXPECT_EQ(back->FeatureCount(1), 0);
    EXPECT_EQ(back->FeatureCount(2), 2);
    EXPECT_EQ(back->FeatureAt(0, 0)->GetName()->Count(), 4);
    EXPECT_EQ(back->FeatureAt(2, 0)->GetData()->Count(), 3);
    EXPECT_EQ(back->FeatureAt(2, 1)->outline->Item(2), (V_Point2{F(0.75), F(0.75)}));
    EXPECT_EQ(Write(back), bytes);
    back->Destroy();
}

// A FourCC("SURF") body with one FourCC("FEAT") of the given side index whose polygon has `points` points.
Bytes FeatureBody(int16_t side, int16_t points, int16_t storedCount)
{
    V_Stream out(kStreamWriting);
    EXPECT_EQ(out.BeginChunk(FourCC("SURF")), 0);
    EXPECT_EQ(out.BeginChunk(FourCC("FEAT")), 0);
    EXPECT_EQ(out.ReadWriteValue(&side, kValueBig16), 0);
    EXPECT_EQ(out.BeginChunk(FourCC("POLY")), 0);
    int16_t subtype = 1;
    EXPECT_EQ(out.ReadWriteValue(&subtype, kValueBig16), 0);
    EXPECT_EQ(out.ReadWriteValue(&storedCount, kValueBig16), 0);
    for (int i = 0; i < points; ++i) {
        int32_t xy[2] = {(i == 1) << 16, (i == 2) << 16};
        EXPECT_EQ(out.ReadWriteValue(&xy[0], kValueBig32), 0);
        EXPECT_EQ(out.ReadWriteValue(&xy[1], kValueBig32), 0);
    }
    EXPECT_EQ(out.EndChunk(), 0);
    EXPECT_EQ(out.EndChunk(), 0);
    EXPECT_EQ(out.EndChunk(), 0);
    return scene_test::Contents(out);
}

TEST_F(SurfaceTest, FeatureEntriesAreAddedDroppedSkippedOrRefused)
{
    struct Case {
        const char* what;
        int16_t side, points, count;
        int32_t result;
        int kept;
    };
    const Case cases[] = {
        {"a polygon chunk alone makes a polygon", 2, 3, 3, 0, 1},
        {"fewer than three points are dropped", 0, 2, 2, 0, 0},
        {"a side index beyond 2 is skipped", 3, 3, 3, 0, 0},
        {"a negative side index is skipped", -1, 3, 3, 0, 0},
        {"a count beyond the chunk is refused", 1, 3, 4, kSceneBadBody, 0},
        {"a huge count is refused", 1, 3, 0x7FFF, kSceneBadBody, 0},
        {"a negative count is refused", 1, 3, -5, kSceneBadBody, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Surface* back = nullptr;
        EXPECT_EQ(Read(a, FeatureBody(c.side, c.points, c.count), back), c.result);
        EXPECT_EQ(back->FeatureCount(0) + back->FeatureCount(1) + back->FeatureCount(2), c.kept);
        if (c.kept != 0) {
            EXPECT_EQ(back->FeatureAt(c.side, 0)->kind, kFeaturePolygon);
            EXPECT_EQ(back->FeatureAt(c.side, 0)->PointCount(), c.points);
        }
        back->Destroy();
    }
}

TEST_F(SurfaceTest, AFailingStreamsErrorReachesTheCaller)
{
    V_Surface* s = a->GetSurface(1);
    s->SetSideColor(kNew, 0x1200, 0);
    V_Feature* f = Square(s, 0, 0, 1);
    const uint8_t name[] = {'x'};
    f->SetName(name, 1);
    s->AddFeature(f, 1);
    s->AddFeature(Square(s, 1, 0, 1), 2);
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& out) { return s->Serialize(out); });
}

TEST_F(SurfaceTest, TruncatedAndCorruptedBodiesGiveAnErrorOrASkippedEntry)
{
    V_Surface* s = a->GetSurface(1);
    s->SetSideColor(kNew, 0x1200, 1);
    V_Feature* f = Square(s, 0, 0, 1);
    const uint8_t name[] = {'g', 'a', 't', 'e'};
    f->SetName(name, 4);
    f->SetData(name, 2);
    s->AddFeature(f, 1);
    s->AddFeature(Square(s, 1, 0, 1), 0);
    const Bytes body = Write(s);
    const auto read = [&](const Bytes& bytes) {
        V_Surface* back = nullptr;
        const int32_t r = Read(a, bytes, back);
        EXPECT_LE(r, 0);
        // Whatever was kept is whole: polygons of three or more points, owned here.
        for (int side = 0; side < 3; ++side) {
            for (int i = 0; i < back->FeatureCount(side); ++i) {
                EXPECT_TRUE(back->FeatureAt(side, i)->IsPolygon());
                EXPECT_EQ(back->FeatureAt(side, i)->owner, back);
            }
        }
        back->Destroy();
    };
    scene_test::ForEachTruncation(body, [&](const Bytes& bytes, size_t) { read(bytes); });
    scene_test::ForEachCorruption(body, 300, 18, read);
}

}  // namespace
