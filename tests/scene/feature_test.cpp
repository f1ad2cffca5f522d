// Features: outline orientation, face and world points under mirrored placements and
// objects, the point and edge edits, bounds, lighting, and the 'FEAT' body under round
// trips, write failures, truncation and corruption.
#include "scene/feature.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/v_stream.h"
#include "scene/convex.h"
#include "scene/light.h"
#include "scene/scene_results.h"
#include "scene/surface.h"
#include "scene/transform.h"
#include "shape_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::F;

// The way stored outlines run (the winding test answers 1), and the other way.
const std::vector<V_Point2> kClockwise = {{0, 0}, {0, F(2)}, {F(3), F(2)}, {F(3), 0}};
// Same corners run the other way. Reversed, the list begins at (0, 2) and not at (0, 0), so it
// holds the points of kClockwise in the same direction but from a different starting corner.
const std::vector<V_Point2> kCounterClockwise = {{0, 0}, {F(3), 0}, {F(3), F(2)}, {0, F(2)}};

// Gives each test a box under root and the box's surface 0 to lay features on. Write and Read are
// counterparts that wrap the body in a 'FEAT' chunk, since Serialize is called between the chunk's
// opening and closing.
class FeatureTest : public scene_test::ShapeFixture {
protected:
    void SetUp() override
    {
        // The base runs first because root, which the box is adopted into, comes from it.
        ShapeFixture::SetUp();
        box = Box(0, 0, 0, 10, 10, 10);
        Adopt(root, box);
        top = box->GetSurface(0);
    }

    // Builds a feature that belongs to no surface yet, so the test that calls this has to Destroy
    // it. x and y are the placement in whole units; F turns them into 16.16 fixed point, so 1
    // becomes 65536.
    V_Feature* Make(const std::vector<V_Point2>& outline, double x = 1, double y = 1)
    {
        V_Feature* f = top->NewFeature();
        f->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : outline)
            EXPECT_GE(points->AppendItem(p), 0);
        f->MakePolygon(*points, F(x), F(y));
        // The point array goes away here while tests keep reading f->outline, so the feature must
        // not depend on the caller's array staying alive.
        points->Destroy();
        return f;
    }
    // Also attaches the feature to the surface, which is what gives it face and world points. A
    // test that destroys such a feature itself takes it off the surface first.
    V_Feature* Laid(const std::vector<V_Point2>& outline, double x = 1, double y = 1)
    {
        V_Feature* f = Make(outline, x, y);
        top->AddFeature(f, 0);
        return f;
    }
    // Takes a snapshot by value, so it can be compared with the outline after later edits.
    static std::vector<V_Point2> Outline(const V_Feature* f)
    {
        std::vector<V_Point2> out;
        for (int32_t i = 0; i < f->PointCount(); ++i)
            out.push_back(f->outline->Item(i));
        return out;
    }
    static Bytes Write(V_Feature* f)
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(out.BeginChunk(FourCC("FEAT")), 0);
        EXPECT_EQ(f->Serialize(out), 0);
        EXPECT_EQ(out.EndChunk(), 0);
        return scene_test::Contents(out);
    }
    // Chunk tags directly inside the 'FEAT' chunk of `bytes`.
    static std::vector<uint32_t> Tags(const Bytes& bytes)
    {
        scene_test::ReadStream in(bytes);
        std::vector<uint32_t> tags;
        EXPECT_EQ(in.ReadChunkHeader(), FourCC("FEAT"));
        // A header of 0 marks the end of the parent chunk. Each EndChunk closes a child whose body
        // was not read, which leaves the stream at the next sibling.
        for (uint32_t tag = in.ReadChunkHeader(); tag != 0; tag = in.ReadChunkHeader()) {
            tags.push_back(tag);
            EXPECT_EQ(in.EndChunk(), 0);
        }
        EXPECT_EQ(in.EndChunk(), 0);
        return tags;
    }
    // Reads a 'FEAT' chunk into a new feature; the result code.
    int32_t Read(const Bytes& bytes, V_Feature*& out)
    {
        scene_test::ReadStream in(bytes);
        // Set before anything is read, so the caller has a feature to destroy whatever the result
        // is.
        out = top->NewFeature();
        out->Init();
        int32_t r = 0;
        // If the tag is not 'FEAT', nothing is read and the answer is 0 with a freshly initialised
        // feature. Damaged input can therefore end in success.
        if (in.ReadChunkHeader() == FourCC("FEAT")) {
            r = out->Serialize(in);
            // Checked even when Serialize failed: a bad body must still leave the chunk closable.
            EXPECT_EQ(in.EndChunk(), 0);
        }
        return r;
    }

    V_Object3D* box = nullptr;
    V_Surface* top = nullptr;
};

TEST_F(FeatureTest, OutlinesAreStoredInOneOrientation)
{
    V_Feature* kept = Make(kClockwise);
    EXPECT_EQ(Outline(kept), kClockwise);
    V_Feature* turned = Make(kCounterClockwise);
    // Turning the outline reverses the whole list, giving (0, 2), (3, 2), (3, 0), (0, 0), so
    // comparing with kClockwise would fail on the starting corner.
    const std::vector<V_Point2> reversed(kCounterClockwise.rbegin(), kCounterClockwise.rend());
    EXPECT_EQ(Outline(turned), reversed);
    EXPECT_EQ(turned->kind, kFeaturePolygon);
    EXPECT_EQ(turned->GetSubtype(), 1);
    EXPECT_EQ(turned->GetColorWord(), 0xFFFF);
    kept->Destroy();
    turned->Destroy();
}

TEST_F(FeatureTest, FacePointsTurnRoundUnderOneNegativeScaleOnly)
{
    struct Case {
        double sx, sy;
        bool reversed;
    };
    // One negative factor mirrors the outline and flips its direction; two amount to a half turn,
    // which keeps it.
    const Case cases[] = {{1, 1, false}, {-1, 1, true}, {1, -1, true}, {-1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.sx << ", " << c.sy);
        V_Feature* f = Laid(kClockwise, 4, 4);
        // No Update call follows, so the setter itself has to refresh the face points of a laid
        // feature.
        f->SetScale2D(F(c.sx), F(c.sy));
        const int32_t n = f->PointCount();
        ASSERT_EQ(f->facePoints->Count(), n);
        for (int32_t i = 0; i < n; ++i) {
            const V_Point2 p = f->outline->Item(c.reversed ? n - 1 - i : i);
            // Raw coordinates are divided by 65536 to get units before scaling. With scale -1, 1
            // and i = 0, outline point 3 at (3, 0) lands at (4 - 3, 4 + 0) = (1, 4).
            const V_Point2 flat{F(4 + c.sx * p.x / 65536.0), F(4 + c.sy * p.y / 65536.0)};
            const V_Vector3 expected = top->faceFrame->Apply(V_Vector3{flat.x, flat.y, 0});
            EXPECT_EQ(f->facePoints->Item(i), expected) << "point " << i;
        }
        // Detached before it is destroyed, so the surface holds no pointer to it when the next
        // case lays its own.
        top->RemoveFeature(f, 0);
        f->Destroy();
    }
}

TEST_F(FeatureTest, WorldPointsFollowTheObjectAndTurnRoundOnAMirroredPiece)
{
    V_Feature* f = Laid(kClockwise);
    const int32_t n = f->PointCount();
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(f->worldPoints->Item(i), box->worldTransform->Apply(f->facePoints->Item(i)));
    box->SetScale(-gFixedOne, gFixedOne, gFixedOne);
    ASSERT_EQ(box->singlePiece->mirrored, 1);
    // The change was made to the box and not to the feature, so the world points are rebuilt
    // explicitly before they are compared.
    f->Update();
    // The feature's own scale is still positive, so the face points keep their order and the
    // reversal appears only in the world points.
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(f->worldPoints->Item(i), box->worldTransform->Apply(f->facePoints->Item(n - 1 - i)));
    // Without an owner nothing is placed.
    V_Feature* loose = Make(kClockwise);
    EXPECT_EQ(loose->facePoints->Count(), 0);
    EXPECT_EQ(loose->worldPoints->Count(), 0);
    loose->Destroy();
}

TEST_F(FeatureTest, PointAndEdgeEditsKeepToTheOutline)
{
    V_Feature* f = Laid(kClockwise);
    const Fixed d = F(0.5);
    f->MoveEdge(3, d, d);  // the last point and the first
    EXPECT_EQ(f->outline->Item(3), (V_Point2{F(3.5), F(0.5)}));
    EXPECT_EQ(f->outline->Item(0), (V_Point2{F(0.5), F(0.5)}));
    // Edge 3 joins points 3 and 0, so point 1 must stay where it was.
    EXPECT_EQ(f->outline->Item(1), (V_Point2{0, F(2)}));
    f->MovePoint(1, d, 0);
    EXPECT_EQ(f->outline->Item(1), (V_Point2{F(0.5), F(2)}));
    const std::vector<V_Point2> before = Outline(f);
    f->MovePoint(4, d, d);
    f->MovePoint(-1, d, d);
    f->MoveEdge(4, d, d);
    // Inserting accepts one index more than moving: with four points, 4 appends and 5 is the first
    // refused, while MovePoint already refuses 4.
    f->InsertOutlinePoint(5, V_Point2{});
    f->InsertOutlinePoint(-1, V_Point2{});
    EXPECT_EQ(Outline(f), before) << "indexes outside the outline change nothing";
    f->InsertOutlinePoint(4, V_Point2{F(2), F(-1)});  // appends
    EXPECT_EQ(f->PointCount(), 5);
    f->DeleteOutlinePoint(4);
    // The first deletion takes the appended point away again and this one goes from four to three,
    // the smallest outline allowed.
    f->DeleteOutlinePoint(0);
    EXPECT_EQ(f->PointCount(), 3);
    f->DeleteOutlinePoint(0);
    EXPECT_EQ(f->PointCount(), 3) << "three points are the floor";
    EXPECT_TRUE(f->IsPolygon());
    EXPECT_EQ(f->facePoints->Count(), 3) << "every edit updates";
}

TEST_F(FeatureTest, ExtendBoundsTakesFloorsAndCeilings)
{
    struct Case {
        double coordinate;
        int16_t min, max;
    };
    // Minimum and maximum round away from each other: -2.5 gives -3 and -2, whole numbers gain no
    // margin, and 0.0001 is still a few raw units above zero, so its ceiling is 1.
    const Case cases[] = {{2.5, 2, 3}, {-2.5, -3, -2}, {2, 2, 2}, {-2, -2, -2}, {0.0001, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        // Left off any surface so that its world points stay empty for the second half. The face
        // points are then overwritten with a single point, which makes both bounds come from that
        // one coordinate.
        V_Feature* f = Make(kClockwise);
        (void)f->facePoints->SetCount(1);
        (void)f->facePoints->SetItem(0, V_Vector3{F(c.coordinate), F(c.coordinate), F(c.coordinate)});
        V_Box16 box = EmptyBox16();
        f->ExtendBounds(box, kFeatureFacePoints);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box.min[k], c.min);
            EXPECT_EQ(box.max[k], c.max);
        }
        V_Box16 world = EmptyBox16();
        f->ExtendBounds(world, kFeatureWorldPoints);
        EXPECT_EQ(world, EmptyBox16()) << "no world points";
        f->Destroy();
    }
}

TEST_F(FeatureTest, ShadingUsesTheLightsOfTheObjectAndItsParent)
{
    // The light goes into the list of root, the box's parent; the box gets none of its own here,
    // so the shading has to look upwards.
    V_LightList* lights = root->GetOrCreateLights();
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(0, 0, -256);
    ASSERT_GE(lights->AppendItem(light), 0);
    const RGB48 colour{0x8000, 0x4000, 0x2000};
    box->SetColor(colour, 0x1000, 1);
    V_Feature* f = Laid(kClockwise);
    // Same colour and colour word as the box, so any difference in the results below could only
    // come from the lighting.
    f->SetColor(colour, 0x1000);
    const V_PiecePolygon* polygon = box->GetPiecePolygon(0);
    // The expected values are taken from the box's own polygon, index 0 for the outside and 1 for
    // the inside. This pins agreement between feature and face, not particular shades.
    EXPECT_EQ(f->outsideLit, polygon->litColor[0]);
    EXPECT_EQ(f->insideLit, polygon->litColor[1]);
    EXPECT_EQ(f->outsideShade, polygon->shadeEntry[0]);
    EXPECT_EQ(f->insideShade, polygon->shadeEntry[1]);
}

// ---- The 'FEAT' body ----------------------------------------------------------------------

TEST_F(FeatureTest, BodiesRoundTripByteExactWithTheChunksTheyNeed)
{
    V_Feature* plain = Make(kClockwise, 2, 3);
    // Without a name or data, those two chunks are left out altogether instead of being written
    // empty.
    EXPECT_EQ(Tags(Write(plain)),
              (std::vector<uint32_t>{FourCC("COLR"), FourCC("POLY"), FourCC("POSN")}));
    V_Feature* full = Make(kCounterClockwise, -1.5, 7.25);
    const uint8_t name[] = {'w', 'i', 'n'};
    const uint8_t data[] = {9, 8, 7, 6, 5};
    full->SetName(name, 3);
    full->SetData(data, 5);
    full->SetColor(RGB48{0x1200, 0x3400, 0x5600}, 0x2300);
    full->SetSubtype(3);
    full->SetAngle(F(0.75));
    full->SetScale2D(F(2), F(-0.5));
    const Bytes bytes = Write(full);
    EXPECT_EQ(Tags(bytes), (std::vector<uint32_t>{FourCC("NAME"), FourCC("DATA"), FourCC("COLR"), FourCC("POLY"),
                                                  FourCC("POSN")}));
    V_Feature* back = nullptr;
    ASSERT_EQ(Read(bytes, back), 0);
    EXPECT_EQ(back->kind, kFeaturePolygon);
    EXPECT_EQ(back->GetSubtype(), 3);
    // Compared with the stored outline of full, not with kCounterClockwise, because MakePolygon
    // has already turned it.
    EXPECT_EQ(Outline(back), Outline(full));
    EXPECT_EQ(back->GetColorWord(), 0x2300);
    EXPECT_EQ(back->placement->GetScale2D(), (V_Point2{F(2), F(-0.5)}));
    // Writing the copy again catches written values that were not read back, including ones
    // without a check of their own above.
    EXPECT_EQ(Write(back), bytes);
    for (V_Feature* f : {plain, full, back})
        f->Destroy();
}

TEST_F(FeatureTest, AFailingStreamsErrorReachesTheCaller)
{
    V_Feature* f = Make(kClockwise);
    const uint8_t name[] = {'d', 'o', 'o', 'r'};
    f->SetName(name, 4);
    // Name and data are both set so that the optional chunks are among the writes that can fail.
    f->SetData(name, 1);
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& out) { return f->Serialize(out); });
    f->Destroy();
}

TEST_F(FeatureTest, TruncatedAndCorruptedBodiesGiveAnErrorNeverACrash)
{
    V_Feature* f = Make(kClockwise, 1, 2);
    const uint8_t name[] = {'g', 'a', 't', 'e', '!'};
    f->SetName(name, 5);
    f->SetData(name, 3);
    f->SetColor(RGB48{0x1100, 0x2200, 0x3300}, 0x1000);
    const Bytes body = Write(f);
    f->Destroy();
    const auto read = [&](const Bytes& bytes) {
        V_Feature* back = nullptr;
        const int32_t r = Read(bytes, back);
        // Zero is allowed because damage may leave a readable body, or change the outer tag so
        // that Read skips it.
        EXPECT_TRUE(r == 0 || r == kSceneBadBody || r < 0);
        // What a name or data chunk held is all that was taken.
        if (back->GetName() != nullptr) {
            // A damaged length must not produce a name longer than the entire input.
            EXPECT_LE(back->GetName()->Count(), static_cast<int32_t>(bytes.size()));
        }
        // A feature left half filled by a failed read must still be destroyable.
        back->Destroy();
    };
    scene_test::ForEachTruncation(body, [&](const Bytes& bytes, size_t) { read(bytes); });
    scene_test::ForEachCorruption(body, 400, 122, read);
}

}  // namespace
