// The reference garden: what it holds, the same bytes from every build, and a world that
// reads back into a fresh design scene and writes the same bytes again.
#include "tools/reference_garden/reference_garden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/pixmap.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/shade_tables.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/texture_placement.h"
#include "tests/scene/object_io_fixture.h"
#include "tests/scene/scene_test_support.h"
#include "tools/reference_garden/garden_pictures.h"

using namespace scene_test;

namespace {

// The reference garden built by code, made once per run of the suite: building it takes
// seconds under the sanitizers, reading its bytes back a tenth of that. The scene is only
// looked at: a test that changes a garden reads its own from `bytes`. The garden's images
// belong to a texture library of its own, kept aside, so each test still starts with a
// fresh, empty library of its own.
struct SharedGarden {
    V_DesignWorldFactory* scene = nullptr;
    reference_garden::Garden garden;
    V_TextureLibrary* library = nullptr;
    V_Object3D* ground = nullptr;  // as the build left the plant list's ground
    Bytes bytes;                   // the world as written right after the build
};

SharedGarden* gShared = nullptr;
bool gSharedSceneHandedOut = false;  // to the running test

// Puts `library` in place as the program's texture library for the life of the object.
class LibraryInPlace {
public:
    explicit LibraryInPlace(V_TextureLibrary* library) : saved_(gTextureLibrary) { gTextureLibrary = library; }
    ~LibraryInPlace() { gTextureLibrary = saved_; }
    LibraryInPlace(const LibraryInPlace&) = delete;
    LibraryInPlace& operator=(const LibraryInPlace&) = delete;

private:
    V_TextureLibrary* saved_;
};

void FreeSharedGarden()
{
    if (gShared == nullptr)
        return;
    {
        LibraryInPlace in(gShared->library);
        if (gShared->scene != nullptr)
            gShared->scene->Destroy();
        reference_garden::DestroyGarden(gShared->garden);
        DestroyTextureLibrary();
    }
    delete gShared;
    gShared = nullptr;
}

// Builds the shared garden if this run has none yet; a failure is the calling test's.
void MakeSharedGarden()
{
    if (gShared != nullptr)
        return;
    gShared = new SharedGarden;
    LibraryInPlace in(nullptr);
    int32_t r = CreateTextureLibrary();
    gShared->library = gTextureLibrary;
    if (r == 0) {
        gShared->scene = NewDesignScene();
        r = reference_garden::BuildGarden(gShared->scene, gShared->garden);
        gShared->ground = PlantListGetGroundObject();
    }
    if (r != 0) {
        FreeSharedGarden();
        FAIL() << "building the reference garden: " << r;
    }
    gShared->bytes = WriteModelBytes(gShared->scene, gShared->garden.textures);
}

// The shared garden with the plant list as the build left it, as a test building its own
// saw it; null (the test failed) when it could not be built.
const SharedGarden* SharedGardenForTest()
{
    MakeSharedGarden();
    if (gShared == nullptr)
        return nullptr;
    PlantListSetGroundObject(gShared->ground);
    return gShared;
}

// The shared garden's scene, to look at only.
const SharedGarden* SharedBuiltGarden()
{
    const SharedGarden* shared = SharedGardenForTest();
    gSharedSceneHandedOut = gSharedSceneHandedOut || shared != nullptr;
    return shared;
}

class ReferenceGardenTest : public testing::Test {
protected:
    static void TearDownTestSuite()
    {
        // Freed as each test freed its own garden: with the garden's layers in place.
        InstallPlantListServices(V_PlantListServices{});
        reference_garden::InstallReferenceLayers();
        FreeSharedGarden();
        InstallDocumentServices(V_DocumentServices{});
        PlantListSetGroundObject(nullptr);
    }

    void SetUp() override
    {
        InstallPlantListServices(V_PlantListServices{});
        reference_garden::InstallReferenceLayers();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        gSharedSceneHandedOut = false;
    }
    void TearDown() override
    {
        // A test given the shared scene must have left it as built: what it holds
        // still writes the same bytes. A changed garden is dropped, so that the tests
        // after it get one built afresh.
        if (gSharedSceneHandedOut && gShared != nullptr) {
            bool same = false;
            {
                LibraryInPlace in(gShared->library);
                same = WriteModelBytes(gShared->scene, gShared->garden.textures) == gShared->bytes;
            }
            if (!same) {
                ADD_FAILURE() << "the test changed the shared reference garden";
                FreeSharedGarden();
            }
        }
        gSharedSceneHandedOut = false;
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        PlantListSetGroundObject(nullptr);
    }
};

// The reference garden built by code (shared, to look at only), its world's bytes, and
// those bytes read into a second scene with a texture list of its own, which the test may
// change; the read goes with the object.
struct GardenReadBack {
    V_DesignWorldFactory* built = nullptr;
    V_DesignWorldFactory* read = NewDesignScene();
    reference_garden::Garden readBack;  // only its texture list
    Bytes bytes;

    // Reads the shared garden's bytes; a failing step is recorded as the test's failure.
    void Make()
    {
        const SharedGarden* shared = SharedBuiltGarden();
        ASSERT_NE(shared, nullptr);
        built = shared->scene;
        ReadFrom(shared->bytes);
    }
    // Reads `world` alone, `built` left null.
    void ReadFrom(const Bytes& world)
    {
        bytes = world;
        readBack.textures = NewObject<V_TextureList>();
        ASSERT_EQ(readBack.textures->InitList(), 0);
        ReadStream in(bytes);
        ASSERT_EQ(ReadModel(read, in, readBack.textures), 0);
    }
    ~GardenReadBack()
    {
        read->Destroy();
        reference_garden::DestroyGarden(readBack);
    }
};

}  // namespace

// The picture's cube indices, rows top first; empty without pixels.
std::vector<uint8_t> Indices(V_Texture* t)
{
    std::vector<uint8_t> out;
    V_Pixmap* pixels = t->GetPixels(0);
    if (pixels == nullptr)
        return out;
    plat::Rect b;
    pixels->GetBounds(b);
    for (int32_t y = 0; y < b.Height(); ++y)
        out.insert(out.end(), pixels->GetRowTable()[y], pixels->GetRowTable()[y] + b.Width());
    return out;
}

TEST_F(ReferenceGardenTest, TexturesCarryTheirPictures)
{
    const SharedGarden* shared = SharedBuiltGarden();
    ASSERT_NE(shared, nullptr);
    V_DesignWorldFactory* scene = shared->scene;
    const reference_garden::Garden& garden = shared->garden;
    ASSERT_EQ(garden.textures->Count(), 9);
    for (int32_t i = 0; i < garden.textures->Count(); ++i) {
        V_Texture* t = garden.textures->Item(i);
        SCOPED_TRACE(t->name);
        const reference_garden::PictureSettings settings = reference_garden::PictureFor(t->name);
        const std::vector<uint8_t> pixels = Indices(t);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(settings.width * settings.height));
        const auto background = std::count(pixels.begin(), pixels.end(), uint8_t{0});
        if (settings.transparent) {
            // Drawn over their slab: the corners are background, the plant stands on
            // the bottom row, and the background is neither everything nor nothing.
            EXPECT_EQ(t->drawOverColor, 1);
            EXPECT_EQ(pixels.front(), 0);
            EXPECT_NE(pixels[pixels.size() - static_cast<size_t>(settings.width / 2)], 0);
            EXPECT_GT(background, 0);
            EXPECT_LT(background, static_cast<std::ptrdiff_t>(pixels.size() * 3 / 4));
        } else {
            // Ground tiles cover their faces: no pixel is the left-out index, and they
            // repeat at their real size.
            EXPECT_EQ(background, 0);
            EXPECT_EQ(t->drawOverColor, 0);
            EXPECT_NE(t->realSizeX, 0);
        }
    }
    // The lawn repeats across the ground (about 290 times along it at 2 m a picture):
    // its coordinates were fitted to the picture, which must exist before the lawn is
    // set on the ground.
    V_Object3D* ground = scene->root->Child(0);
    ASSERT_NE(ground, nullptr);
    Fixed widest = 0;
    for (int32_t i = 0; i < ground->PieceAt(0)->PolygonCount(); ++i) {
        const V_Array* coords = ground->PieceAt(0)->Polygon(i)->GetSideTexCoords(kSideOutside);
        for (int32_t k = 0; coords != nullptr && k < coords->Count(); ++k) {
            V_Point2 uv{};
            ASSERT_EQ(coords->Get(k, &uv), 0);
            widest = std::max(widest, uv.x);
        }
    }
    EXPECT_GT(widest, IntToFixed(64 * 200));
    EXPECT_LT(widest, IntToFixed(32767));
}

TEST_F(ReferenceGardenTest, HoldsWhatItPromisesAndWritesTheSameBytesEveryTime)
{
    const SharedGarden* shared = SharedBuiltGarden();
    ASSERT_NE(shared, nullptr);
    const reference_garden::Garden& garden = shared->garden;
    const reference_garden::Counts& c = garden.counts;
    std::printf("reference garden: %s\n", reference_garden::Describe(c).c_str());
    EXPECT_GE(c.faces, 20000);
    EXPECT_GE(c.boxes + c.prisms, 1500);
    EXPECT_EQ(c.plants, 300);
    EXPECT_GE(c.features, 300);
    EXPECT_GE(c.glassFaces, 50);
    EXPECT_GE(c.lights, 3);
    EXPECT_GE(c.textures, 8);
    ASSERT_NE(garden.skyCard, nullptr);
    EXPECT_EQ(garden.skyCard->worldBox, (V_Box16{{-50, 498, -50}, {50, 502, 50}}));

    const Bytes& bytes = shared->bytes;  // written as soon as it was built
    std::printf("reference garden world: %zu bytes\n", bytes.size());

    V_DesignWorldFactory* second = NewDesignScene();
    reference_garden::Garden again;
    ASSERT_EQ(reference_garden::BuildGarden(second, again), 0);
    EXPECT_TRUE(WriteModelBytes(second, again.textures) == bytes);

    V_DesignWorldFactory* read = NewDesignScene();
    reference_garden::Garden readBack;  // only its texture list
    readBack.textures = NewObject<V_TextureList>();
    ASSERT_EQ(readBack.textures->InitList(), 0);
    ReadStream in(bytes);
    ASSERT_EQ(ReadModel(read, in, readBack.textures), 0);
    EXPECT_EQ(readBack.textures->Count(), c.textures);
    const reference_garden::Counts back = reference_garden::CountGarden(read->root);
    EXPECT_EQ(back.faces, c.faces);
    EXPECT_EQ(back.features, c.features);
    EXPECT_EQ(back.glassFaces, c.glassFaces);
    // The slabs are not stored: each plant's billboard texture makes a new one.
    EXPECT_EQ(back.objects, c.objects);
    EXPECT_EQ(back.plants, c.plants);
    EXPECT_TRUE(WriteModelBytes(read, readBack.textures) == bytes);
    // Every picture came back index for index, without a display to pass through.
    for (int32_t i = 0; i < c.textures; ++i) {
        V_Texture* built = garden.textures->Item(i);
        V_Texture* back = readBack.textures->FindByName(built->name);
        ASSERT_NE(back, nullptr) << built->name;
        EXPECT_EQ(Indices(back), Indices(built)) << built->name;
    }
    // The ground was recognised and locked.
    ASSERT_NE(PlantListGetGroundObject(), nullptr);
    EXPECT_EQ(static_cast<V_GardenObject*>(PlantListGetGroundObject())->lockBits, kLockLocked);

    for (V_Scene* s : {static_cast<V_Scene*>(second), static_cast<V_Scene*>(read)})
        s->Destroy();
    reference_garden::DestroyGarden(again);
    reference_garden::DestroyGarden(readBack);
}

namespace {

// Every separating plane under `root`, leaf by leaf in tree order and piece by piece in
// list order: (leaf, piece, partner leaf, partner piece, point, normal).
using PlaneRecord = std::tuple<size_t, int32_t, size_t, int32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t>;

// Every object that is not a group, children of shapes included.
void Leaves(V_Object3D* o, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        V_Object3D* child = o->Child(i);
        if (!child->IsGroup())
            out.push_back(child);
        Leaves(child, out);
    }
}

std::vector<PlaneRecord> Planes(V_Object3D* root)
{
    std::vector<V_Object3D*> leaves;
    Leaves(root, leaves);
    std::vector<PlaneRecord> out;
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t k = 0; k < leaves[i]->PieceCount(); ++k) {
            const V_Piece* piece = leaves[i]->PieceAt(k);
            for (int32_t n = 0; n < piece->SeparatingPlaneCount(); ++n) {
                const V_SeparatingPlane plane = piece->separatingPlanes->Item(n);
                const V_Object3D* partner = plane.other->object;
                const size_t at = static_cast<size_t>(std::find(leaves.begin(), leaves.end(), partner) - leaves.begin());
                int32_t partnerPiece = 0;
                while (partnerPiece < partner->PieceCount() && partner->PieceAt(partnerPiece) != plane.other)
                    ++partnerPiece;
                out.emplace_back(i, k, at, partnerPiece, plane.point.x, plane.point.y, plane.point.z, plane.normal.x,
                                 plane.normal.y, plane.normal.z);
            }
        }
    }
    return out;
}

// The planes of the world `bytes` holds, read `passes` times into one scene: [0] read in
// one batch, [1] linking one by one.
std::array<std::vector<PlaneRecord>, 2> PlanesBothWays(const Bytes& bytes, int passes)
{
    std::array<std::vector<PlaneRecord>, 2> planes;
    for (const bool batched : {true, false}) {
        V_PlaneBatch::enabled = batched;
        V_DesignWorldFactory* read = NewDesignScene();
        for (int pass = 0; pass < passes; ++pass) {
            ReadStream in(bytes);
            EXPECT_EQ(ReadModel(read, in), 0);
        }
        planes[batched ? 0 : 1] = Planes(read->root);
        read->Destroy();
        PlantListSetGroundObject(nullptr);
    }
    V_PlaneBatch::enabled = true;
    return planes;
}

}  // namespace

// Reading a world links its objects in one batch; the planes must be those linking them
// one by one makes: the same pairs, the same piece first, in the same list order. Read
// twice into one scene, the second read also pairs its objects with those already there.
// In the second world two boxes hold a third of the garden's objects each (a shape's
// children meet only their siblings, under their own owner): the batch keeps every
// owner's links apart and in order.
TEST_F(ReferenceGardenTest, ReadingInOneBatchMakesTheSamePlanesAsLinkingOneByOne)
{
    const SharedGarden* shared = SharedGardenForTest();
    ASSERT_NE(shared, nullptr);
    for (const bool holders : {false, true}) {
        SCOPED_TRACE(holders ? "objects under holder boxes" : "objects under the root");
        Bytes bytes = shared->bytes;
        // The garden to change is read back from the shared one's bytes: it writes them
        // again, as a garden built afresh does. It lives on while the planes are read.
        std::unique_ptr<GardenReadBack> copy;
        if (holders) {
            copy = std::make_unique<GardenReadBack>();
            ASSERT_NO_FATAL_FAILURE(copy->ReadFrom(shared->bytes));
            V_DesignWorldFactory* built = copy->read;
            V_BoxRecord record;
            record.root = built->root;
            record.scene = built;
            V_Object3D* boxes[2] = {};
            for (int32_t b = 0; b < 2; ++b) {
                boxes[b] = NewPlainBox(record, 40, 40, 20, 0, -40 * (b + 1), 0, 0x80008000u, 0x8000, 0);
                ASSERT_NE(boxes[b], nullptr);
            }
            std::vector<V_Object3D*> moved[2];
            for (int32_t i = 0; i < built->root->ChildCount(); ++i) {
                if (i % 3 != 0)
                    moved[i % 3 - 1].push_back(built->root->Child(i));
            }
            for (int32_t b = 0; b < 2; ++b) {
                for (V_Object3D* object : moved[b]) {
                    built->root->RemoveChild(object);
                    boxes[b]->AddChild(object);
                }
                built->root->AddChild(boxes[b]);
                ASSERT_GT(boxes[b]->ChildCount(), 500);
            }
            bytes = WriteModelBytes(built, copy->readBack.textures);
        }

        const auto planes = PlanesBothWays(bytes, 2);
        EXPECT_GT(planes[0].size(), 5000u);
        EXPECT_TRUE(planes[0] == planes[1])
            << planes[0].size() << " planes batched, " << planes[1].size() << " one by one";
    }
}

namespace {

// What shading left on every polygon and feature under `root`, in tree order.
struct Shading {
    std::vector<RGB48> colors;
    std::vector<uint16_t> words;
    std::vector<const V_ShadeRecord*> entries;

    bool operator==(const Shading&) const = default;
};

void Shade(V_Object3D* object, Shading& out)
{
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        const V_Piece* piece = object->PieceAt(k);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon* p = piece->Polygon(i);
            out.colors.insert(out.colors.end(), {p->color[0], p->color[1], p->litColor[0], p->litColor[1]});
            out.words.push_back(p->colorWord);
            out.entries.insert(out.entries.end(), {p->shadeEntry[0], p->shadeEntry[1]});
            if (const V_Surface* surface = p->surface; surface != nullptr) {
                for (int32_t side = 0; side < 3; ++side) {
                    for (int32_t f = 0; f < surface->FeatureCount(side); ++f) {
                        const V_Feature* feature = surface->FeatureAt(side, f);
                        out.colors.insert(out.colors.end(), {feature->outsideLit, feature->insideLit});
                        out.entries.insert(out.entries.end(), {feature->outsideShade, feature->insideShade});
                    }
                }
            }
        }
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        Shade(object->Child(i), out);
}

}  // namespace

// Objects read as children are shaded once, when adopted, with the lights of the parent
// they end up under (the inside of a face takes the parent's). The read garden must be
// shaded as shading everything again leaves it: no polygon or feature kept the shading of
// a moment before its adoption, or none.
// The batch finds the pairs of pieces to separate by sweeping strips of the garden apart:
// a bed crosses several strips and the ground all of them, and each pair must still be
// found once. Beds in one row (a single strip's worth) and in five rows, read in one
// batch, give the planes linking one by one gives.
TEST_F(ReferenceGardenTest, ABedsGardenOfManyRowsReadsWithTheSamePlanesInOneBatch)
{
    for (const int32_t plants : {300, 2000}) {
        SCOPED_TRACE(testing::Message() << plants << " plants");
        V_DesignWorldFactory* built = NewDesignScene();
        ASSERT_EQ(reference_garden::BuildBedsGarden(built, plants), 0);
        const Bytes bytes = WriteModelBytes(built);
        built->Destroy();
        PlantListSetGroundObject(nullptr);

        const auto planes = PlanesBothWays(bytes, 1);
        EXPECT_GT(planes[0].size(), static_cast<size_t>(plants));
        EXPECT_TRUE(planes[0] == planes[1])
            << planes[0].size() << " planes batched, " << planes[1].size() << " one by one";
    }
}

TEST_F(ReferenceGardenTest, ReadObjectsAreShadedAsShadingAgainLeavesThem)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    Shading made;
    Shade(g.built->root, made);

    Shading got;
    Shade(g.read->root, got);
    Shading again;
    g.read->root->PropagateColors();
    Shade(g.read->root, again);

    EXPECT_GT(got.words.size(), 20000u);
    EXPECT_EQ(got.words.size(), made.words.size());
    EXPECT_EQ(std::count(got.entries.begin(), got.entries.end(), nullptr), 0);
    EXPECT_TRUE(again.words == got.words);
    EXPECT_TRUE(again.entries == got.entries);
    EXPECT_TRUE(again.colors == got.colors);
}

// The garden built by code gives its colours only as precisely as its file keeps them, so
// the garden read back from its bytes is shaded afresh from the same colours and lights.
// Every polygon and feature of the built garden must carry that shading: lights set on an
// object after its faces were made (each house's own lamp) shade them again.
TEST_F(ReferenceGardenTest, TheBuiltGardenIsShadedAsItsFileReadsBack)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    Shading built;
    Shade(g.built->root, built);
    Shading read;
    Shade(g.read->root, read);
    ASSERT_EQ(built.colors.size(), read.colors.size());
    ASSERT_EQ(built.entries.size(), read.entries.size());
    EXPECT_GT(read.entries.size(), 40000u);
    // Colours come in fours per polygon and twos per feature, entries in twos: count the
    // places where a side differs.
    size_t colours = 0;
    size_t entries = 0;
    for (size_t i = 0; i < read.colors.size(); ++i)
        colours += built.colors[i] == read.colors[i] ? 0 : 1;
    for (size_t i = 0; i < read.entries.size(); ++i)
        entries += built.entries[i] == read.entries[i] ? 0 : 1;
    EXPECT_EQ(colours, 0u) << "colours unlike the read garden's";
    EXPECT_EQ(entries, 0u) << "shade entries unlike the read garden's";
}

namespace {

// The lights a face of `object` takes on each side, as shading finds them.
std::pair<const V_LightList*, const V_LightList*> SideLights(const V_Object3D* object)
{
    const V_LightList* outside = object->FindLights();
    return {outside, object->parent != nullptr ? object->parent->FindLights() : outside};
}

RGB48 LitByCalls(const V_LightList* lights, const RGB48& surface, const V_Direction16& normal)
{
    return lights != nullptr ? lights->SumLights(surface, normal) : kColorBlack;
}

const V_ShadeRecord* EntryByCalls(const V_LightList* lights, const V_Direction16& normal)
{
    const int32_t level = lights != nullptr ? lights->ShadeIndex(kShadeLevels, normal) : kShadeLevels - 1;
    return &gShadeTables[std::clamp(level, 0, kShadeLevels - 1)];
}

// Counts the polygons and features under `object` whose shading differs from one
// SumLights and one ShadeIndex call per side; `checked` counts every side looked at.
void CompareWithCallsPerSide(const V_Object3D* object, int32_t& differing, int32_t& checked)
{
    const auto [outside, inside] = SideLights(object);
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        const V_Piece* piece = object->PieceAt(k);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon* p = piece->Polygon(i);
            const V_Direction16 n = p->worldNormal;
            const V_Direction16 back{static_cast<int16_t>(-n.x), static_cast<int16_t>(-n.y), static_cast<int16_t>(-n.z)};
            const bool same = p->litColor[0] == LitByCalls(outside, p->color[0], back) &&
                              p->litColor[1] == LitByCalls(inside, p->color[1], n) &&
                              p->shadeEntry[0] == EntryByCalls(outside, back) &&
                              p->shadeEntry[1] == EntryByCalls(inside, n);
            differing += same ? 0 : 1;
            checked += 2;
            const V_Surface* surface = p->surface;
            for (int32_t side = 0; surface != nullptr && side < 3; ++side) {
                for (int32_t f = 0; f < surface->FeatureCount(side); ++f) {
                    const V_Feature* feature = surface->FeatureAt(side, f);
                    const V_PiecePolygon* shown = object->GetPiecePolygon(surface->FaceIndex());
                    if (shown == nullptr)
                        continue;
                    const V_Direction16 fn = shown->worldNormal;
                    const V_Direction16 fb{static_cast<int16_t>(-fn.x), static_cast<int16_t>(-fn.y),
                                           static_cast<int16_t>(-fn.z)};
                    const bool featureSame = feature->outsideLit == LitByCalls(outside, feature->color, fb) &&
                                             feature->insideLit == LitByCalls(inside, feature->color, fn) &&
                                             feature->outsideShade == EntryByCalls(outside, fb) &&
                                             feature->insideShade == EntryByCalls(inside, fn);
                    differing += featureSame ? 0 : 1;
                    checked += 2;
                }
            }
        }
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        CompareWithCallsPerSide(object->Child(i), differing, checked);
}

}  // namespace

// Faces are shaded from both sides in one walk over the lights; every polygon and feature
// of the read garden must carry what one SumLights and one ShadeIndex call per side give.
TEST_F(ReferenceGardenTest, ReadShadingMatchesTheSumsOfEachSide)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());

    int32_t differing = 0;
    int32_t checked = 0;
    CompareWithCallsPerSide(g.read->root, differing, checked);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(checked, 40000);
}

namespace {

// FindFacePlane as first written: every vertex entry of y's polygons rounded and tested
// for every face of x. The tuned version counts each vertex once; both must agree.
bool FacePlaneByEntries(const V_Piece& x, const V_Piece& y, V_Point16& point, V_Direction16& normal)
{
    const auto vertices = [](const V_Piece& p) {
        return p.object->worldVertices != nullptr ? static_cast<const V_Vector3*>(p.object->worldVertices->Data())
                                                  : nullptr;
    };
    const auto count = [](const V_Piece& p) {
        return p.object->worldVertices != nullptr ? p.object->worldVertices->Count() : 0;
    };
    const V_Vector3* xv = vertices(x);
    const int32_t xCount = count(x);
    const V_Vector3* yv = vertices(y);
    const int32_t yCount = count(y);
    int64_t best = -1;
    bool found = false;
    for (int32_t g = 0; g < x.PolygonCount(); ++g) {
        const V_PiecePolygon* polygon = x.Polygon(g);
        if (polygon->IndexCount() == 0 || polygon->Indexes()[0] >= xCount)
            continue;
        const V_Vector3& first = xv[polygon->Indexes()[0]];
        const V_Point16 v{RoundToUnits(first.x), RoundToUnits(first.y), RoundToUnits(first.z)};
        const V_Direction16& n = polygon->worldNormal;
        const int64_t toCentre = int64_t{n.x} * (y.worldCentre.x - v.x) + int64_t{n.y} * (y.worldCentre.y - v.y) +
                                 int64_t{n.z} * (y.worldCentre.z - v.z);
        if (toCentre < 0)
            continue;
        int64_t sum = 0;
        bool failed = false;
        for (int32_t i = 0; i < y.PolygonCount() && !failed; ++i) {
            const V_PiecePolygon* other = y.Polygon(i);
            for (int32_t k = 0; k < other->IndexCount(); ++k) {
                const uint16_t index = other->Indexes()[k];
                if (index >= yCount)
                    continue;
                const V_Vector3& w = yv[index];
                int32_t e[3] = {static_cast<int16_t>(RoundToUnits(w.x) - v.x),
                                static_cast<int16_t>(RoundToUnits(w.y) - v.y),
                                static_cast<int16_t>(RoundToUnits(w.z) - v.z)};
                for (int32_t& c : e) {
                    if (c >= -1 && c <= 1)
                        c = 0;
                }
                const int64_t d = int64_t{n.x} * e[0] + int64_t{n.y} * e[1] + int64_t{n.z} * e[2];
                if (d < 0) {
                    failed = true;
                    break;
                }
                sum += d;
            }
        }
        if (!failed && sum > best) {
            best = sum;
            found = true;
            point = v;
            normal = n;
        }
    }
    return found;
}

}  // namespace

// Every pair of pieces that got a separating plane in the read garden, both ways round,
// and every piece against the leaf ten on: the face plane found, from the pieces or from
// their gathered faces, must be the one walking every vertex entry finds, found or not.
TEST_F(ReferenceGardenTest, FacePlanesMatchTheEntryByEntrySearch)
{
    const SharedGarden* shared = SharedGardenForTest();
    ASSERT_NE(shared, nullptr);
    V_DesignWorldFactory* read = NewDesignScene();
    ReadStream in(shared->bytes);
    ASSERT_EQ(ReadModel(read, in), 0);

    std::vector<V_Object3D*> leaves;
    Leaves(read->root, leaves);
    std::vector<std::pair<const V_Piece*, const V_Piece*>> pairs;
    for (size_t i = 0; i < leaves.size(); ++i) {
        for (int32_t k = 0; k < leaves[i]->PieceCount(); ++k) {
            const V_Piece* piece = leaves[i]->PieceAt(k);
            for (int32_t n = 0; n < piece->SeparatingPlaneCount(); ++n)
                pairs.emplace_back(piece, piece->separatingPlanes->Item(n).other);
            const V_Object3D* far = leaves[(i + 10) % leaves.size()];
            if (far->PieceCount() > 0)
                pairs.emplace_back(piece, far->PieceAt(0));
        }
    }
    size_t found = 0, missed = 0, mismatched = 0;
    for (const auto& [x, y] : pairs) {
        V_Point16 point{1, 2, 3}, expectedPoint{1, 2, 3};
        V_Direction16 normal{4, 5, 6}, expectedNormal{4, 5, 6};
        const bool got = FindFacePlane(*x, *y, point, normal);
        const bool expected = FacePlaneByEntries(*x, *y, expectedPoint, expectedNormal);
        (got ? found : missed) += 1;
        if (got != expected || !(point == expectedPoint) || !(normal == expectedNormal))
            ++mismatched;
        // The same search over the two pieces' gathered faces and vertices.
        std::vector<V_FaceStart> faces[2];
        std::vector<V_NamedVertex> vertices[2];
        std::vector<int32_t> uses;
        GatherFacePlanes(*x, faces[0], vertices[0], uses);
        GatherFacePlanes(*y, faces[1], vertices[1], uses);
        const V_FacePlaneSet sx{faces[0], vertices[0], x->worldCentre}, sy{faces[1], vertices[1], y->worldCentre};
        V_Point16 gatheredPoint{1, 2, 3};
        V_Direction16 gatheredNormal{4, 5, 6};
        if (FindFacePlane(sx, sy, gatheredPoint, gatheredNormal) != expected || !(gatheredPoint == expectedPoint) ||
            !(gatheredNormal == expectedNormal))
            ++mismatched;
    }
    EXPECT_GT(pairs.size(), 5000u);
    EXPECT_GT(found, 1000u);
    EXPECT_GT(missed, 100u);
    EXPECT_EQ(mismatched, 0u);

    read->Destroy();
}

namespace {

// Every texture-mapping list of the subtree, as bytes, in walking order: each object's
// surface-slot count, then per piece polygon its mapping points and both sides' texture
// coordinates, and those of the surface it shows when it has one.
struct Mappings {
    std::vector<int32_t> slotCounts;
    std::vector<std::vector<uint8_t>> lists;
    int32_t facesWithoutSurface = 0;

    bool operator==(const Mappings& other) const
    {
        return slotCounts == other.slotCounts && lists == other.lists;
    }
};

std::vector<uint8_t> ListBytes(const V_Array* list)
{
    if (list == nullptr)
        return {0xFF};  // told apart from an empty list
    const auto* data = static_cast<const uint8_t*>(list->Data());
    return std::vector<uint8_t>(data, data + static_cast<ptrdiff_t>(list->Count()) * list->ElementSize());
}

void Collect(V_Object3D* object, Mappings& out)
{
    out.slotCounts.push_back(object->surfaces != nullptr ? object->surfaces->Count() : -1);
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        const V_Piece* piece = object->PieceAt(k);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            const V_PiecePolygon* p = piece->Polygon(i);
            out.lists.push_back(ListBytes(p->mappingPoints));
            out.lists.push_back(ListBytes(p->texCoords[0]));
            out.lists.push_back(ListBytes(p->texCoords[1]));
            if (const V_Surface* s = p->surface; s != nullptr) {
                out.lists.push_back(ListBytes(s->mappingPoints));
                out.lists.push_back(ListBytes(s->texCoords[0]));
                out.lists.push_back(ListBytes(s->texCoords[1]));
            } else if (p->mappingPoints != nullptr) {
                ++out.facesWithoutSurface;
            }
        }
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        Collect(object->Child(i), out);
}

// The outline of a face without a surface as it was first computed: through a surface
// made for the face, copied from and dropped again.
void OutlineThroughDroppedSurface(V_Object3D* object)
{
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        V_Piece* piece = object->PieceAt(k);
        for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
            V_PiecePolygon* p = piece->Polygon(i);
            if (p->mappingPoints == nullptr || p->surface != nullptr || object->FindSurface(p->faceIndex) != nullptr)
                continue;
            (void)p->mappingPoints->SetCount(0);
            V_Surface* scratch = object->GetSurface(p->faceIndex);
            if (scratch == nullptr)
                continue;
            if (scratch->mappingPoints != nullptr) {
                ASSERT_EQ(scratch->mappingPoints->CopyTo(*p->mappingPoints), 0);
            }
            if (V_PiecePolygon* linked = object->GetPiecePolygon(p->faceIndex);
                linked != nullptr && linked->surface == scratch)
                linked->surface = nullptr;
            scratch->Destroy();
            ASSERT_EQ(object->surfaces->SetItem(p->faceIndex, nullptr), 0);
        }
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        OutlineThroughDroppedSurface(object->Child(i));
}

// An object's texture coordinates as first computed: each side fitted into a list of its
// own, copied over the side's list and dropped.
void MapThroughFittedCopies(V_Object3D* object)
{
    V_Piece* piece = object->singlePiece;
    if (piece == nullptr)
        return;
    const double metres = object->UnitSizeMetres();
    for (int32_t i = 0; i < piece->PolygonCount(); ++i) {
        V_PiecePolygon* polygon = piece->Polygon(i);
        for (const int32_t side : {kSideInside, kSideOutside}) {
            V_Texture* t = polygon->GetSideTexture(side);
            if (t == nullptr || t->image == nullptr)
                continue;
            V_Array* points = polygon->GetMappingPoints();
            V_Array* coords = polygon->GetSideTexCoords(side);
            ASSERT_NE(points, nullptr);
            ASSERT_NE(coords, nullptr);
            V_Array* fitted = nullptr;
            ASSERT_EQ(FitPointsToRect(*points, fitted, t->GetBufferRect(0), t->GetImageSubRect(0), t->realSizeX,
                                      t->realSizeY, t->sizeUnitX, t->sizeUnitY, t->pixelsPerUnitX,
                                      t->pixelsPerUnitY, t->repeatX, t->repeatY, metres),
                      0);
            EXPECT_EQ(fitted->CopyTo(*coords), 0);
            fitted->Destroy();
        }
    }
}

}  // namespace

// Reading ends by mapping every texture user; faces without a surface get their outline
// without a surface being made for them, and objects fit their coordinates in place.
// Redoing those outlines through a made and dropped surface, mapping every user again and
// every object user through fitted copies must change no bit of any list.
TEST_F(ReferenceGardenTest, ReadMappingsMatchThoseMadeThroughDroppedSurfaces)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());

    Mappings got;
    Collect(g.read->root, got);
    // Most textured faces of the garden have no surface: the comparison must reach them.
    EXPECT_GT(got.facesWithoutSurface, 1000);

    OutlineThroughDroppedSurface(g.read->root);
    for (int32_t i = 0; i < g.readBack.textures->Count(); ++i) {
        V_Texture* t = g.readBack.textures->Item(i);
        t->RefreshUsers();
        for (int32_t k = 0; k < t->ObjectUserCount(); ++k)
            MapThroughFittedCopies(t->objectUsers->Item(k));
    }
    Mappings old;
    Collect(g.read->root, old);
    EXPECT_EQ(old.facesWithoutSurface, got.facesWithoutSurface);
    EXPECT_TRUE(old == got);
    // Writing what was read gives the garden's bytes back.
    EXPECT_TRUE(WriteModelBytes(g.read, g.readBack.textures) == g.bytes);
}

// Every pass ends by mapping every texture user again, and lists that were fitted
// from the same values, points and unit size are kept as they are. After a plain write,
// and after a write that follows a change of one texture's values, every list must be
// what fitting every object and surface user from scratch gives, and the bytes written must not move.
TEST_F(ReferenceGardenTest, WritesMapAsFittingFromScratch)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    Mappings read;
    Collect(g.read->root, read);
    auto fromScratch = [&] {
        Mappings out;
        for (int32_t i = 0; i < g.readBack.textures->Count(); ++i) {
            V_Texture* t = g.readBack.textures->Item(i);
            for (int32_t k = 0; k < t->ObjectUserCount(); ++k)
                MapThroughFittedCopies(t->objectUsers->Item(k));
            for (int32_t k = 0; k < t->SurfaceUserCount(); ++k) {
                V_Surface* surface = t->surfaceUsers->Item(k);
                surface->fittedValues[0] = surface->fittedValues[1] = 0;
                surface->RecomputeTexturePlacement();
            }
        }
        Collect(g.read->root, out);
        return out;
    };

    EXPECT_TRUE(WriteModelBytes(g.read, g.readBack.textures) == g.bytes);
    Mappings written;
    Collect(g.read->root, written);
    EXPECT_TRUE(written == read);
    EXPECT_TRUE(fromScratch() == written);

    V_Texture* changed = nullptr;
    for (int32_t i = 0; i < g.readBack.textures->Count() && changed == nullptr; ++i)
        if (V_Texture* t = g.readBack.textures->Item(i); t->ObjectUserCount() > 0 && t->realSizeX == 0)
            changed = t;
    ASSERT_NE(changed, nullptr);
    changed->repeatX += gFixedOne / 2;
    (void)WriteModelBytes(g.read, g.readBack.textures);
    Mappings after;
    Collect(g.read->root, after);
    EXPECT_FALSE(after == written) << "the change moved no list";
    EXPECT_TRUE(fromScratch() == after);
}

// Every model and world box of the read garden (pieces, objects, what is drawn and hit)
// grows from polygon boxes: each must be what its corners rounded one by one give.
TEST_F(ReferenceGardenTest, ReadPolygonsBoxAsTheirRoundedCorners)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    int32_t checked = 0;
    EXPECT_EQ(scene_test::PolygonsBoxedOtherwise(g.read->root, checked), 0);
    EXPECT_GT(checked, 4 * 20000);
}

namespace {

// Every surface's uncovered flags and overlap counts and every feature's covered lists and
// uncovered flags under `object`, folded into one number, with how many of them are covered.
struct CoverageDigest {
    uint64_t hash = 1469598103934665603ull;
    int32_t coveredFeatures = 0;
    int32_t coveredSurfaceLists = 0;
    int32_t surfacesSeen = 0, overlapsSeen = 0, featuresSeen = 0;
    void Add(int64_t v)
    {
        hash = (hash ^ static_cast<uint64_t>(v)) * 1099511628211ull;
    }
    void Walk(const V_Object3D* object)
    {
        const int32_t n = object->surfaces != nullptr ? object->surfaces->Count() : 0;
        for (int32_t s = 0; s < n; ++s) {
            const V_Surface* surface = object->surfaces->Item(s);
            if (surface == nullptr)
                continue;
            ++surfacesSeen;
            overlapsSeen += surface->OverlapCount(0) + surface->OverlapCount(1);
            featuresSeen += surface->FeatureCount(kSideBoth);
            for (int32_t k = 0; k < 2; ++k) {
                Add(surface->uncovered[k]);
                Add(surface->OverlapCount(k));
                coveredSurfaceLists += surface->uncovered[k] == 0 ? 1 : 0;
            }
            for (int32_t f = 0; f < surface->FeatureCount(kSideBoth); ++f) {
                const V_Feature* feature = surface->FeatureAt(kSideBoth, f);
                bool any = false;
                for (int32_t k = 0; k < 2; ++k) {
                    Add(feature->uncovered[k]);
                    const V_TypedArray<int32_t>* list = feature->covered[k];
                    Add(list != nullptr ? list->Count() : -1);
                    for (int32_t m = 0; list != nullptr && m < list->Count(); ++m)
                        Add(list->Item(m));
                    any = any || (list != nullptr && list->Count() > 0);
                }
                coveredFeatures += any ? 1 : 0;
            }
        }
        for (int32_t i = 0; i < object->ChildCount(); ++i)
            Walk(object->Child(i));
    }
};

}  // namespace

TEST_F(ReferenceGardenTest, CoverageIsWhatTheRowByRowRegionsGave)
{
    // The figures were taken from regions built one row at a time with a division per
    // crossing, and covers that took the overlap with the outline first: the faster
    // regions and covers must leave every list and flag as those did.
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    for (V_DesignWorldFactory* scene : {g.built, g.read}) {
        CoverageDigest d;
        d.Walk(scene->root);
        EXPECT_EQ(d.surfacesSeen, 617);
        EXPECT_EQ(d.overlapsSeen, 104);
        EXPECT_EQ(d.featuresSeen, 353);
        // Nothing in the garden hides a feature or the counted part of a face.
        EXPECT_EQ(d.coveredFeatures, 0);
        EXPECT_EQ(d.coveredSurfaceLists, 0);
        EXPECT_EQ(d.hash, 0x4b42326d5602a83bull);
    }
}

namespace {

// How many pieces under `object` get other model or world boxes from ComputeBounds than
// the union of their polygons' own boxes (each polygon's corners and features); every
// piece is counted in `checked`.
int32_t PiecesBoxedOtherwise(const V_Object3D* object, int32_t& checked)
{
    int32_t differing = 0;
    for (int32_t k = 0; k < object->PieceCount(); ++k) {
        V_Piece* piece = object->PieceAt(k);
        for (const int32_t which : {kModelBox, kWorldBox}) {
            V_Box16 expected = EmptyBox16();
            for (int32_t i = 0; i < piece->PolygonCount(); ++i)
                piece->Polygon(i)->ExtendBox(expected, which);
            piece->ComputeBounds(which);
            const V_Box16& got = which == kModelBox ? piece->modelBox : piece->worldBox;
            if (piece->PolygonCount() == 0 && which == kWorldBox)
                expected = V_Box16{};
            if (!(got == expected))
                ++differing;
        }
        ++checked;
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        differing += PiecesBoxedOtherwise(object->Child(i), checked);
    return differing;
}

}  // namespace

// A piece's boxes are made in one walk over all its corners: they must be the union of its
// polygons' boxes, features on the faces included.
TEST_F(ReferenceGardenTest, ReadPiecesBoxAsTheUnionOfTheirPolygons)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    int32_t checked = 0;
    EXPECT_EQ(PiecesBoxedOtherwise(g.read->root, checked), 0);
    EXPECT_GT(checked, 2000);
}

namespace {

// A face's normal as first written, through the public face numbering: caps along the
// shape's axis, plain upright prism sides their outline edge's normal, slice caps the
// plane's normal negated, (0, 0, 0) otherwise.
V_Vector3 FaceNormalByNumbering(const V_Object3D& o, int32_t face)
{
    if (o.IsRootOrEmpty() || face < 0)
        return {};
    const int32_t own = o.OwnFaceCount();
    if (face >= own) {
        V_Vector3 out{};
        if (o.slicePlanes != nullptr && face - own < o.slicePlanes->Count() && o.slicePlanes->Item(face - own) != nullptr)
            o.slicePlanes->Item(face - own)->GetNegatedNormal(out);
        return out;
    }
    if (!o.IsShape())
        return {};
    if (face == o.EndCapFaceIndex(1))
        return o.ShapeToObjectAxes(0, 0, gFixedOne);
    if (face == o.EndCapFaceIndex(-1))
        return o.ShapeToObjectAxes(0, 0, -gFixedOne);
    if (o.shapeKind != kShapePrism || o.HasEndOffsets() || FixedRound(o.end1Height) == FixedRound(o.end2Height))
        return {};
    const int32_t n = o.outline != nullptr ? o.outline->Count() : 0;
    const int32_t b = face - o.SideFaceIndex(0, 0);
    if (n < 3 || b < 0 || b >= n)
        return {};
    const V_Point2 prev = o.outline->Item((b + n - 1) % n);
    const V_Point2 cur = o.outline->Item(b);
    return o.ShapeToObjectAxes(FixedSub(prev.y, cur.y), FixedSub(cur.x, prev.x), 0);
}

// Faces under `object` (one past each end of the numbering too) whose normal differs from
// FaceNormalByNumbering's; every face asked is counted in `checked`.
int32_t FaceNormalsDiffering(const V_Object3D* object, int32_t& checked)
{
    int32_t differing = 0;
    for (int32_t face = -1; face <= object->FaceCount(); ++face) {
        V_Vector3 got{};
        object->GetFaceNormal(got, face);
        if (!(got == FaceNormalByNumbering(*object, face)))
            ++differing;
        ++checked;
    }
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        differing += FaceNormalsDiffering(object->Child(i), checked);
    return differing;
}

}  // namespace

// Every polygon built asks its face's normal, which numbers the caps from counts taken once:
// each face of the read garden must get what the face numbering gives.
TEST_F(ReferenceGardenTest, FaceNormalsFollowTheFaceNumbering)
{
    GardenReadBack g;
    ASSERT_NO_FATAL_FAILURE(g.Make());
    int32_t checked = 0;
    EXPECT_EQ(FaceNormalsDiffering(g.read->root, checked), 0);
    EXPECT_GT(checked, 20000);
    // The garden's shapes are prisms: every kind, with either end high, and a flat one.
    const V_Point2 square[4] = {{0, 0}, {0, 4 * gFixedOne}, {4 * gFixedOne, 4 * gFixedOne}, {4 * gFixedOne, 0}};
    for (uint8_t kind = kShapePrism; kind <= kShapeEllipsoid; ++kind) {
        for (const Fixed end1 : {3 * gFixedOne, -3 * gFixedOne, 0}) {
            SCOPED_TRACE(testing::Message() << "kind " << int{kind} << ", end 1 at " << end1);
            V_Object3D* o = g.read->CreateRoot();
            ASSERT_NE(o, nullptr);
            o->Init(g.read);
            o->MakeShape(2, kind, square, 4, end1, 0);
            if (kind >= kShapeDome) {
                o->segments = 3;
                o->Rebuild();
            }
            int32_t shapeFaces = 0;
            EXPECT_EQ(FaceNormalsDiffering(o, shapeFaces), 0);
            EXPECT_GT(shapeFaces, 5);
            o->Destroy();
        }
    }
}

namespace {

// Every object under `o` that has faces of its own, billboard slabs left out.
void Solids(V_Object3D* o, std::vector<V_Object3D*>& out)
{
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        V_Object3D* child = o->Child(i);
        if (child->classCode != kClassBillboardSlab && child->FaceCount() > 0)
            out.push_back(child);
        Solids(child, out);
    }
}

bool IsAncestor(const V_Object3D* a, const V_Object3D* o)
{
    for (const V_Object3D* p = o->parent; p != nullptr; p = p->parent)
        if (p == a)
            return true;
    return false;
}

}  // namespace

// Nothing hangs in the air or sinks out of sight: each object's lowest point lies over the
// ground and exactly on the highest surface under it that it does not pass below: the
// ground's top, the top of an object under its middle (a crown on its trunk), or the floor
// of the object that holds it (a bench in its greenhouse).
TEST_F(ReferenceGardenTest, EveryObjectStandsOnTheGroundOrOnWhatCarriesIt)
{
    const SharedGarden* shared = SharedBuiltGarden();
    ASSERT_NE(shared, nullptr);
    V_DesignWorldFactory* scene = shared->scene;
    V_Object3D* ground = scene->root->Child(0);
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(ground->worldBox.min[0], -11400);  // the ground, first of all
    EXPECT_EQ(ground->worldBox.max[2], reference_garden::kGroundTop);

    std::vector<V_Object3D*> solids;
    Solids(scene->root, solids);
    int32_t checked = 0;
    for (V_Object3D* o : solids) {
        if (o == ground)
            continue;
        ++checked;
        const V_Box16& box = o->worldBox;
        const int32_t cx = (box.min[0] + box.max[0]) / 2;
        const int32_t cy = (box.min[1] + box.max[1]) / 2;
        const int32_t bottom = box.min[2];
        std::string name;
        for (int32_t i = 0; o->GetName() != nullptr && i < o->GetName()->Count(); ++i)
            name.push_back(static_cast<char>(o->GetName()->Item(i)));
        SCOPED_TRACE(testing::Message() << name << " at (" << cx << ", " << cy << "), bottom " << bottom);
        EXPECT_TRUE(cx >= ground->worldBox.min[0] && cx <= ground->worldBox.max[0] && cy >= ground->worldBox.min[1] &&
                    cy <= ground->worldBox.max[1])
            << "not over the ground";
        int32_t under = INT32_MIN;
        const auto offer = [&](int32_t surface) {
            if (surface <= bottom)
                under = std::max(under, surface);
        };
        offer(ground->worldBox.max[2]);
        for (V_Object3D* q : solids) {
            if (q == o || q == ground)
                continue;
            if (IsAncestor(q, o))
                offer(q->worldBox.min[2]);
            else if (cx >= q->worldBox.min[0] && cx <= q->worldBox.max[0] && cy >= q->worldBox.min[1] &&
                     cy <= q->worldBox.max[1])
                offer(q->worldBox.max[2]);
        }
        EXPECT_NE(under, INT32_MIN) << "sunk below the ground";
        if (under != INT32_MIN) {
            EXPECT_EQ(bottom, under) << "hangs above the surface under it";
        }
    }
    EXPECT_GT(checked, 1500);
}
