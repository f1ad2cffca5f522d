// The Surface Editor's clip of features on a wall's features: the chunks and their order,
// the selection's order coming back, the empty clip, the units of a clip against the
// object's (bad units and factors beyond 16.16 included), textures by table, a side the
// view does not show, and clips cut short or damaged under the sanitisers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "editors/clip_stream.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/garden_surface.h"
#include "scene/plane.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/editors/wall_features_fixture.h"
#include "tests/scene/garden_fixture.h"
#include "tests/scene/scene_test_support.h"

using namespace scene_test;
using namespace wall_test;

namespace {

using FeatureList = V_TypedArray<V_GardenFeature*>;

std::string Tag(uint32_t t)
{
    return {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t)};
}

uint32_t Word(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct Chunk {
    std::string tag;
    Bytes body;
};

// The chunks after the type word.
std::vector<Chunk> Chunks(const Bytes& clip)
{
    std::vector<Chunk> out;
    size_t at = 4;
    while (at + 8 <= clip.size()) {
        const uint32_t length = Word(clip, at + 4);
        EXPECT_LE(at + 8 + length, clip.size());
        out.push_back({Tag(Word(clip, at)), Bytes(clip.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                  clip.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 8 + length + (length & 1);
    }
    EXPECT_EQ(at, clip.size());
    return out;
}

// What a feature is made of, for comparing a pasted one with its original.
struct Shape {
    int16_t subtype;
    std::vector<V_Point2> outline;
    V_Vector3 position;
    RGB48 color;
    uint16_t word;
    friend bool operator==(const Shape& a, const Shape& b)
    {
        return a.subtype == b.subtype && a.outline == b.outline && a.position == b.position &&
               a.color.red == b.color.red && a.color.green == b.color.green && a.color.blue == b.color.blue &&
               (a.word >> 8) == (b.word >> 8);  // the stored form keeps the word's high byte
    }
};

Shape ShapeOf(const V_Feature& f)
{
    Shape s{f.GetSubtype(), {}, f.placement->Position(), f.GetColor(), f.GetColorWord()};
    for (int32_t i = 0; i < f.PointCount(); ++i)
        s.outline.push_back(f.outline->Item(i));
    return s;
}

class FeatureClipTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        textures = NewObject<V_TextureList>();
        ASSERT_EQ(textures->InitList(), 0);
        bricks = NewObject<V_Texture>();
        ASSERT_EQ(bricks->Init(textures), 0);
        bricks->SetName("Bricks");
        wall = Box("wall", 0, 0, 20, 100, 6, 40);
        surface = FrontFace(*wall);
        ASSERT_NE(surface, nullptr);
        w = LayWallFeatures(*surface, kSideInside, bricks);
        for (V_GardenFeature* f : w.All())
            ASSERT_NE(f, nullptr);
        selection = NewList();
        read = NewList();
    }
    void TearDown() override
    {
        DropRead();
        read->Destroy();
        selection->Destroy();
        GardenFixture::TearDown();
        for (V_TextureList* list : {textures, other}) {
            if (list == nullptr)
                continue;
            while (list->Count() > 0) {
                V_Texture* t = list->Item(list->Count() - 1);
                t->DetachAllUsers();
                t->Delete();
            }
            list->Destroy();
        }
        DestroyTextureLibrary();
    }

    static FeatureList* NewList()
    {
        auto* list = NewObject<FeatureList>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        return list;
    }
    // Selects in the order given: the last one given is the most recent (element 0).
    void Select(std::initializer_list<V_GardenFeature*> features)
    {
        (void)selection->SetCount(0);
        for (V_GardenFeature* f : features)
            EXPECT_EQ(selection->InsertItem(0, f), 0);
    }
    Bytes Copy(const V_UnitScale* units, int32_t expected = 0)
    {
        V_Stream s(kStreamWriting);
        EXPECT_EQ(BeginClip(s, kClipFeatures), 0);
        EXPECT_EQ(WriteFeatureClip(s, *selection, units, textures), expected);
        return Contents(s);
    }
    int32_t Paste(const Bytes& clip, double objectUnits = 1.0, bool admit = true, V_TextureList* list = nullptr)
    {
        ReadStream s(clip);
        if (OpenClip(s) != 0)
            return 1;
        return ReadFeatureClip(s, *surface, objectUnits, admit, list != nullptr ? list : textures, *read);
    }
    void DropRead()
    {
        for (int32_t i = 0; i < read->Count(); ++i)
            read->Item(i)->Destroy();
        (void)read->SetCount(0);
    }
    int32_t OnSurface() const
    {
        return surface->FeatureCount(0) + surface->FeatureCount(1) + surface->FeatureCount(2);
    }
    V_UnitScale* Units(double value)
    {
        auto* u = NewObject<V_UnitScale>();
        u->Set(value);
        unitRecords.push_back(u);
        return u;
    }

    V_TextureList* textures = nullptr;
    V_TextureList* other = nullptr;
    V_Texture* bricks = nullptr;
    V_GardenObject* wall = nullptr;
    V_GardenSurface* surface = nullptr;
    WallFeatures w;
    FeatureList* selection = nullptr;
    FeatureList* read = nullptr;
    std::vector<V_UnitScale*> unitRecords;

public:
    ~FeatureClipTest() override
    {
        for (V_UnitScale* u : unitRecords)
            u->Destroy();
    }
};

// The frame: type word, 'VERS', 'UNIT', one 'FEAT' per feature from the earliest selected,
// each the feature's own body, and the texture table last.
TEST_F(FeatureClipTest, TheClipHoldsTheFeaturesFromTheEarliestSelected)
{
    Select({w.door, w.window});
    const Bytes clip = Copy(Units(2.0));
    ASSERT_GE(clip.size(), 4u);
    EXPECT_EQ(Tag(Word(clip, 0)), "FEAT");
    const std::vector<Chunk> chunks = Chunks(clip);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].tag, "VERS");
    EXPECT_EQ(chunks[0].body, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(chunks[1].tag, "UNIT");
    EXPECT_EQ(chunks[1].body, (Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}));  // 2.0, most significant byte first
    const V_GardenFeature* order[] = {w.door, w.window};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chunks[static_cast<size_t>(2 + i)].tag, "FEAT");
        V_Stream own(kStreamWriting);
        ASSERT_EQ(const_cast<V_GardenFeature*>(order[i])->Serialize(own), 0);
        EXPECT_EQ(chunks[static_cast<size_t>(2 + i)].body, Contents(own)) << "feature " << i;
    }
    EXPECT_EQ(chunks[4].tag, "TXTB");
    // An object without a units record writes none.
    const std::vector<Chunk> bare = Chunks(Copy(nullptr));
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(bare[1].tag, "FEAT");
}

// Pasting inserts each feature read at the front: the copies stand in the order the
// originals stood, as new features that are not yet on the surface.
TEST_F(FeatureClipTest, ThreeFeaturesPasteBackInTheirSelectionOrder)
{
    Select({w.round, w.door, w.window});
    const Bytes clip = Copy(nullptr);
    const int32_t before = OnSurface();
    V_GardenFeature* kept = w.hatch;
    ASSERT_EQ(read->AppendItem(kept), 0);
    ASSERT_EQ(Paste(clip), 0);
    ASSERT_EQ(read->Count(), 4);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        V_GardenFeature* copy = read->Item(i);
        EXPECT_NE(copy, selection->Item(i));
        EXPECT_EQ(copy->owner, nullptr);
        EXPECT_EQ(ShapeOf(*copy), ShapeOf(*selection->Item(i)));
    }
    EXPECT_EQ(read->Item(3), kept);
    (void)read->SetCount(3);
    EXPECT_EQ(OnSurface(), before);
}

// With nothing selected the clip is the type word and the table: the paste test offers it,
// and its paste adds nothing and says so.
TEST_F(FeatureClipTest, AnEmptyCopyHoldsTheTableAloneAndPastesNothing)
{
    Select({});
    const Bytes clip = Copy(Units(1.0), 1);
    const std::vector<Chunk> chunks = Chunks(clip);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].tag, "TXTB");
    ReadStream s(clip);
    EXPECT_TRUE(ClipHasType(s, kClipFeatures));
    EXPECT_EQ(Paste(clip), 1);
    EXPECT_EQ(read->Count(), 0);
    // A clip of another kind holds nothing this reader takes either.
    EXPECT_EQ(Paste(Bytes{'S', 'L', 'I', 'C', 'V', 'E', 'R', 'S', 0, 0, 0, 4, 1, 0, 0, 0}), 1);
    EXPECT_EQ(read->Count(), 0);
}

// A side the view does not show takes nothing in (and nothing is left behind: the
// sanitiser's leak check would see it).
TEST_F(FeatureClipTest, APaintSideTheViewDoesNotShowTakesNothing)
{
    Select({w.door, w.panel});
    const Bytes clip = Copy(nullptr);
    EXPECT_EQ(Paste(clip, 1.0, false), 1);
    EXPECT_EQ(read->Count(), 0);
}

// The factor is clip units over object units; a units value that is not finite and above
// 0 counts as 1.0 on either side; a factor or scaled point beyond 16.16 refuses the feature.
TEST_F(FeatureClipTest, UnitsScaleTheFeatureOrRefuseIt)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> clipUnits;
        double objectUnits;
        double factor;  // 0: refused
    };
    const Case cases[] = {
        {"larger clip units", 2.0, 1.0, 2.0},
        {"smaller clip units", 1.0, 2.0, 0.5},
        {"no units chunk", std::nullopt, 2.0, 1.0},
        {"clip units not a number", kNaN, 1.0, 1.0},
        {"clip units zero", 0.0, 0.5, 2.0},
        {"clip units negative", -3.0, 1.0, 1.0},
        {"clip units infinite", kInf, 1.0, 1.0},
        {"object units not a number", 2.0, kNaN, 2.0},
        {"object units zero", 2.0, 0.0, 2.0},
        {"factor beyond 16.16", 40000.0, 1.0, 0.0},
        {"factor below 1/65536", 1e-6, 1.0, 0.0},
        {"scaled position beyond 16.16", 1000.0, 1.0, 0.0},
    };
    Select({w.window});
    const Shape original = ShapeOf(*w.window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes clip = Copy(c.clipUnits ? Units(*c.clipUnits) : nullptr);
        const int32_t r = Paste(clip, c.objectUnits);
        if (c.factor == 0.0) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(read->Count(), 0);
            continue;
        }
        ASSERT_EQ(r, 0);
        ASSERT_EQ(read->Count(), 1);
        const Shape pasted = ShapeOf(*read->Item(0));
        ASSERT_EQ(pasted.outline.size(), original.outline.size());
        for (size_t i = 0; i < pasted.outline.size(); ++i) {
            EXPECT_EQ(pasted.outline[i].x, F(FixedToDouble(original.outline[i].x) * c.factor));
            EXPECT_EQ(pasted.outline[i].y, F(FixedToDouble(original.outline[i].y) * c.factor));
        }
        EXPECT_EQ(pasted.position.x, F(FixedToDouble(original.position.x) * c.factor));
        EXPECT_EQ(pasted.position.y, F(FixedToDouble(original.position.y) * c.factor));
        DropRead();
    }
}

// Textures travel by the clip's table: pasted into the same design a feature finds the
// design's own texture; into another design the table brings it.
TEST_F(FeatureClipTest, ATexturedFeatureKeepsItsTexture)
{
    Select({w.panel, w.door});
    const Bytes clip = Copy(nullptr);
    ASSERT_EQ(Paste(clip), 0);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->Item(1)->GetTexture(), bricks);
    EXPECT_EQ(read->Item(0)->GetTexture(), nullptr);
    EXPECT_EQ(textures->Count(), 1);
    DropRead();

    other = NewObject<V_TextureList>();
    ASSERT_EQ(other->InitList(), 0);
    ASSERT_EQ(Paste(clip, 1.0, true, other), 0);
    ASSERT_EQ(read->Count(), 2);
    ASSERT_EQ(other->Count(), 1);
    V_Texture* brought = other->Item(0);
    EXPECT_EQ(read->Item(1)->GetTexture(), brought);
    EXPECT_STREQ(brought->name, "Bricks");
}

// A writer that meets a full stream answers the error at every point.
TEST_F(FeatureClipTest, AFailedWriteAnswersTheError)
{
    Select({w.panel, w.round, w.door});
    ExpectWriterAnswersEveryFailure(
        [&](V_Stream& s) { return WriteFeatureClip(s, *selection, Units(1.0), textures); });
}

// Clips cut at every length and damaged at random: nothing but whole polygons is handed
// on, nothing is left on the surface, and the sanitisers see no bad read or leak.
TEST_F(FeatureClipTest, CutOrDamagedClipsReadSafely)
{
    Select({w.door, w.window, w.round, w.hatch, w.panel});
    const Bytes clip = Copy(Units(2.0));
    const int32_t before = OnSurface();
    const auto check = [&](const Bytes& bytes) {
        (void)Paste(bytes, 1.0);
        for (int32_t i = 0; i < read->Count(); ++i) {
            EXPECT_TRUE(read->Item(i)->IsPolygon());
            EXPECT_EQ(read->Item(i)->owner, nullptr);
        }
        DropRead();
        EXPECT_EQ(OnSurface(), before);
    };
    ForEachTruncation(clip, [&](const Bytes& bytes, size_t) { check(bytes); });
    ForEachCorruption(clip, 400, 49, check);
}

}  // namespace
