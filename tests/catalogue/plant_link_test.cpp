// Plant links against a small catalogue: the 'PLNT' bytes, growth, heights, refreshing a
// read link, and what happens without a catalogue or with a plant it does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "catalogue_test_support.h"
#include "document/controller.h"
#include "document/document_hooks.h"
#include "editors/editors_hooks.h"
#include "plat/config.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/scene/garden_fixture.h"
#include "tests/scene/object_io_fixture.h"
#include "tests/scoped_env.h"

using namespace catalogue_test;
using namespace scene_test;

namespace {

// The catalogue's four good plants, then one without a maximum height, one whose maximum
// height is 0 and one whose height is 0.
enum LinkPlant : uint32_t { kPoplar = 1, kJuniper = 2, kBlackPoplar = 3, kNoCap = 5, kZeroCap = 6, kFlatPlant = 7 };

std::vector<PlantRow> LinkPlants()
{
    std::vector<PlantRow> rows = GoodPlants();
    rows.push_back(Row("No Cap", "Sine fine", 4, 4, 7, std::numeric_limits<float>::quiet_NaN(), 5.0f, 1.0f, 1.0f));
    rows.push_back(Row("Zero Cap", "Nulla summa", 4, 4, 8, 0.0f, 5.0f, 1.0f, 1.0f));
    rows.push_back(Row("Flat", "Planta plana", 4, 4, 6, 3.0f, 5.0f, 0.0f, 1.0f));
    return rows;
}

// Records what a document is told.
class SpyDocument : public V_Controller {
public:
    void Notify(void*, int32_t type, int32_t code, int32_t) override
    {
        calls.push_back(std::to_string(type) + "/" + std::to_string(code));
    }
    void SetModified(int32_t flag) override { modified = flag; }
    std::vector<std::string> calls;
    int32_t modified = 0;
};

// The 'PLNT' body of these values, as the writer must lay it out.
Bytes PlntBody(int32_t id, double age, double height, double width, int16_t existing)
{
    Bytes b;
    auto put = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto bits = [](double d) {
        uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    put(static_cast<uint32_t>(id), 4);
    put(bits(age), 8);
    put(bits(height), 8);
    put(bits(width), 8);
    put(static_cast<uint16_t>(existing), 2);
    return b;
}

// The extents of an object in metres.
struct Extent {
    double x, y, z;
};
Extent ExtentOf(const V_Object3D* o)
{
    const V_Box16& b = o->worldBox;
    return {(b.max[0] - b.min[0]) * 0.0254, (b.max[1] - b.min[1]) * 0.0254, (b.max[2] - b.min[2]) * 0.0254};
}

}  // namespace

class PlantLinkTest : public GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        offscreen_test::StartScreen(32);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        OdbClearRegistry();
        InstallPlantServices();
        spy = NewObject<SpyDocument>();
        scene->owner = spy;
    }
    void TearDown() override
    {
        GardenFixture::TearDown();  // the scene's objects delete their links
        scene = nullptr;
        spy->Destroy();
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gSetGardenEnvironmentHook = nullptr;
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        DestroyTextureLibrary();
        OdbClearRegistry();
        configHome.Restore();
        offscreen_test::StopScreen();
    }
    void OpenCatalogue()
    {
        WriteCatalogue(dir.File("content.db"), LinkPlants());
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, dir.File("content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
    }
    // A plant object: a group of one 1 x 1 x 1 metre box (about 39 units a side).
    V_Object3D* PlantObject(const char* name)
    {
        V_GardenObject* box = Box((std::string(name) + " box").c_str(), 0, 0, 0, 39, 39, 39);
        return Group(name, {box});
    }
    // A link on a plant object with these values, made as the 'PLNT' reader makes it.
    CPlantLink* ReadLink(V_Object3D* object, const Bytes& body)
    {
        BodyBuilder builder;
        builder.Chunk("PLNT", [&](BodyBuilder& b) {
            for (uint8_t c : body)
                b.U8(c);
        });
        ReadStream stream(builder.Take());
        EXPECT_EQ(stream.ReadChunkHeader(), FourCC("PLNT"));
        EXPECT_EQ(object->ReadPlantLink(stream), 0);
        return object->plantLink;
    }
    Bytes WriteLink(CPlantLink* link)
    {
        V_Stream stream(kStreamWriting);
        EXPECT_EQ(link->Serialize(stream), 0);
        return Contents(stream);
    }

    ScratchFolder dir;
    ScratchFolder config;
    ScopedEnv configHome;
    SpyDocument* spy = nullptr;
};

TEST_F(PlantLinkTest, PlntBodyIsThirtyBigEndianBytesBothWays)
{
    // No catalogue: what was read is what is written, field by field.
    V_Object3D* plant = PlantObject("plant");
    const Bytes body = PlntBody(kJuniper, 7.5, 2.25, -1.5, 1);
    ASSERT_EQ(body.size(), static_cast<size_t>(kPlantLinkBytes));
    CPlantLink* link = ReadLink(plant, body);
    ASSERT_NE(link, nullptr);
    double age = 0, height = 0, width = 0;
    int16_t existing = 0;
    link->GetValues(age, height, width, existing);
    EXPECT_EQ(link->PlantID(), kJuniper);
    EXPECT_EQ(age, 7.5);
    EXPECT_EQ(height, 2.25);
    EXPECT_EQ(width, -1.5);
    EXPECT_EQ(existing, 1);
    EXPECT_EQ(WriteLink(link), body);
    EXPECT_EQ(gPlantList.Count(), 1);
    EXPECT_EQ(gPlantList.At(0), link);
}

TEST_F(PlantLinkTest, WithoutUsableCatalogueAnswersTheStoredSizesStay)
{
    struct Case {
        const char* what;
        bool catalogue;
        int32_t id;
    };
    const Case cases[] = {
        {"no catalogue", false, kPoplar},
        {"unknown plant", true, 999},
        {"catalogue height 0", true, kFlatPlant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.catalogue && gPlantLibrary == nullptr)
            OpenCatalogue();
        V_Object3D* plant = PlantObject(c.what);
        const V_Box16 before = plant->worldBox;
        const Bytes body = PlntBody(c.id, 5.0, 3.0, 2.0, 0);
        CPlantLink* link = ReadLink(plant, body);
        ASSERT_NE(link, nullptr);
        EXPECT_FALSE(link->Grow(1));
        link->SetHeight(5.0, 4.0);
        EXPECT_EQ(plant->worldBox, before);
        EXPECT_EQ(link->Height(), 3.0);
        EXPECT_EQ(link->Width(), 2.0);
        EXPECT_EQ(link->Age(), 6.0);  // Grow keeps its new age
        // Back to the stored age: the bytes are those read.
        link->SetValues(5.0, 3.0, 2.0, 0);
        EXPECT_EQ(WriteLink(link), body);
    }
}

TEST_F(PlantLinkTest, GrowthTable)
{
    OpenCatalogue();
    struct Case {
        const char* what;
        uint32_t id;
        double age;
        int32_t years;
        double wantAge;
        double wantHeight;
        double wantWidth;
    };
    // Poplar: 15 x 5 m at 20 years, cap 30. Juniper: 0.5 x 3 m at 10, cap 1.
    const Case cases[] = {
        {"-10 years from 5 gives 1", kPoplar, 5.0, -10, 1.0, 0.75, 0.25},
        {"plain growth", kPoplar, 10.0, 10, 20.0, 15.0, 5.0},
        {"capped, width in the same ratio", kJuniper, 10.0, 20, 30.0, 1.0, 6.0},
        {"MAXH not a number: no cap", kNoCap, 5.0, 45, 50.0, 10.0, 10.0},
        {"MAXH 0: no cap", kZeroCap, 5.0, 45, 50.0, 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Object3D* plant = PlantObject(c.what);
        auto* link = new CPlantLink(c.id, 0, c.age, 1.0, 1.0, 0, plant);
        plant->plantLink = link;
        EXPECT_TRUE(link->Grow(c.years));
        EXPECT_DOUBLE_EQ(link->Age(), c.wantAge);
        EXPECT_NEAR(link->Height(), c.wantHeight, 1e-6);
        EXPECT_NEAR(link->Width(), c.wantWidth, 1e-6);
        // The object now has the plant's size (to the unit its box is kept in).
        const Extent e = ExtentOf(plant);
        EXPECT_NEAR(e.z, c.wantHeight, 0.06);
        EXPECT_NEAR(e.x, c.wantWidth, 0.06);
        // The billboard's slab, 3 units deep, stays out of step in y by a few per cent.
        EXPECT_NEAR(e.y, c.wantWidth, 0.03 * c.wantWidth + 0.06);
        EXPECT_NE(plant->billboardTexture, nullptr);
    }
}

// What a plant shows is its billboard slab: its extents (from its corners, not from the
// whole-unit box) in metres.
Extent SlabExtent(const V_Object3D* plant)
{
    const V_Object3D* slab = nullptr;
    for (int32_t i = 0; i < plant->ChildCount(); ++i)
        if (plant->Child(i)->classCode == kClassBillboardSlab)
            slab = plant->Child(i);
    if (slab == nullptr || slab->worldVertices == nullptr || slab->worldVertices->Count() == 0)
        return {0, 0, 0};
    Fixed lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    Fixed hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < slab->worldVertices->Count(); ++i) {
        const V_Vector3 v = slab->worldVertices->Item(i);
        const Fixed c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    const auto metres = [&](int k) { return (static_cast<double>(hi[k]) - lo[k]) / 65536.0 * 0.0254; };
    return {metres(0), metres(1), metres(2)};
}

// Whatever the size and age, the slab a plant is drawn on has its link's width and height:
// the whole-unit box the plant's size is measured with must not shrink it, and growing
// must not compound what was lost.
TEST_F(PlantLinkTest, TheDrawnSlabHasTheLinksSize)
{
    OpenCatalogue();
    struct Case {
        const char* what;
        uint32_t id;
        double age;
        int32_t years;
        double setHeight;  // > 0: the height is then set as the properties set it
    };
    const Case cases[] = {
        {"poplar, a year old", kPoplar, 1.0, 0, 0},
        {"poplar grown year by year", kPoplar, 1.0, 1, 0},
        {"poplar grown to 20", kPoplar, 2.0, 18, 0},
        {"juniper, small and wide", kJuniper, 1.0, 0, 0},
        {"juniper grown past its cap", kJuniper, 3.0, 20, 0},
        {"black poplar grown", kBlackPoplar, 1.0, 4, 0},
        {"height set small", kPoplar, 5.0, 0, 0.37},
        {"height set large", kPoplar, 5.0, 0, 7.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Object3D* plant = PlantObject(c.what);
        auto* link = new CPlantLink(c.id, 0, c.age, 1.0, 1.0, 0, plant);
        plant->plantLink = link;
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const Extent e = SlabExtent(plant);
            // A hundredth of the size, or a tenth of a unit for the smallest plants.
            EXPECT_NEAR(e.x, link->Width(), 0.01 * link->Width() + 0.0025);
            EXPECT_NEAR(e.z, link->Height(), 0.01 * link->Height() + 0.0025);
        };
        check("made");
        if (c.years != 0) {
            // Year by year for a one-year step, so the error of each step would add up.
            for (int32_t step = 0; step < (c.years == 1 ? 12 : 1); ++step)
                EXPECT_TRUE(link->Grow(c.years));
            check("grown");
        }
        if (c.setHeight > 0) {
            link->SetHeight(c.age, c.setHeight);
            EXPECT_NEAR(link->Height(), c.setHeight, 1e-9);
            check("height set");
        }
    }
}

TEST_F(PlantLinkTest, HeightsAndValuesFromTheProperties)
{
    OpenCatalogue();
    V_Object3D* plant = PlantObject("poplar");
    auto* link = new CPlantLink(kPoplar, 0, 10.0, 1.0, 1.0, 0, plant);
    plant->plantLink = link;
    ASSERT_NEAR(link->Height(), 7.5, 1e-9);

    link->SetHeight(10.0, 0.2);  // not above 0.2: nothing
    EXPECT_NEAR(link->Height(), 7.5, 1e-9);
    link->SetHeight(10.0, 0.21);
    EXPECT_NEAR(link->Height(), 0.21, 1e-9);
    EXPECT_NEAR(link->Scale(), 0.21 / 7.5, 1e-9);
    EXPECT_NEAR(link->Width(), 2.5 * 0.21 / 7.5, 1e-9);
    link->SetHeight(10.0, 50.0);  // above the cap of 30
    EXPECT_NEAR(link->Height(), 30.0, 1e-9);

    // Only the age changed (height within 0.03): whole years toward zero.
    spy->calls.clear();
    link->SetValues(12.9, link->Height() + 0.02, link->Width(), 1);
    EXPECT_DOUBLE_EQ(link->Age(), 12.0);
    EXPECT_EQ(link->Existing(), 1);
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"7/1015", "5/1002"}));
    // The same values again: nothing, not even a notification.
    spy->calls.clear();
    double age = 0, height = 0, width = 0;
    int16_t existing = 0;
    link->GetValues(age, height, width, existing);
    link->SetValues(age, height, width, existing);
    EXPECT_TRUE(spy->calls.empty());
}

// What the Object Properties store: a plant that now differs marks its garden changed, so
// closing offers to save it; values that change nothing leave the garden as it was.
TEST_F(PlantLinkTest, ChangedValuesMarkTheGardenChanged)
{
    OpenCatalogue();
    struct Case {
        const char* what;
        double age;          // added to the plant's age
        double height;       // added to its height, metres
        int16_t existing;
        int32_t wantModified;
    };
    const Case cases[] = {
        {"two years older", 2.0, 0, 0, 1},
        {"a metre taller", 0, 1.0, 0, 1},
        {"now an existing plant", 0, 0, 1, 1},
        {"the same values", 0, 0, 0, 0},
        {"half a year and a centimetre", 0.5, 0.01, 0, 0},
        {"younger than a year old", -20.0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_Object3D* plant = PlantObject(c.what);
        auto* link = new CPlantLink(kPoplar, 0, 10.0, 1.0, 1.0, 0, plant);
        plant->plantLink = link;
        spy->modified = 0;
        spy->calls.clear();
        double age = 0, height = 0, width = 0;
        int16_t existing = 0;
        link->GetValues(age, height, width, existing);
        link->SetValues(age + c.age, height + c.height, -1.0, c.existing);
        EXPECT_EQ(spy->modified, c.wantModified);
        EXPECT_EQ(spy->calls.empty(), c.wantModified == 0);
    }
}

TEST_F(PlantLinkTest, RefreshSizesFromTheStoredHeightAndKeepsTheDocumentsPicture)
{
    OpenCatalogue();
    V_Object3D* plant = PlantObject("read");
    plant->AddBillboard();
    double h = 0, w = 0;
    V_Texture* stored = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(kJuniper, 5.0, 3, h, w, stored));  // winter, not spring
    plant->SetBillboardTexture(stored);
    // Juniper at 10 years is 0.5 m tall; the document says 0.75 m, so the scale is 1.5.
    CPlantLink* link = ReadLink(plant, PlntBody(kJuniper, 10.0, 0.75, 4.5, 0));
    ASSERT_NE(link, nullptr);
    EXPECT_NEAR(link->Scale(), 1.5, 1e-9);
    EXPECT_EQ(link->MaxHeight(), 1.0);
    EXPECT_EQ(plant->billboardTexture, stored);
    const Extent e = ExtentOf(plant);
    EXPECT_NEAR(e.z, 0.75, 0.06);
    EXPECT_NEAR(e.x, 4.5, 0.06);
}

// A garden read back shows its plants as they were saved: the link is read before the
// group's children, and refreshing it then must neither size an empty group nor leave the
// plant out of step with its link.
TEST_F(PlantLinkTest, AReadPlantKeepsItsSavedSizeAndLink)
{
    OpenCatalogue();
    V_Object3D* plant = PlantObject("saved");
    auto* link = new CPlantLink(kPoplar, 0, 4.0, 1.0, 1.0, 1, plant);
    plant->plantLink = link;
    ASSERT_TRUE(link->Grow(3));
    link->SetHeight(link->Age(), 3.3);
    const V_Box16 savedBox = plant->worldBox;
    auto* copy = NewObject<V_DesignWorldFactory>();
    copy->Attach(nullptr);
    ReadStream in(WriteModelBytes(scene));
    ASSERT_EQ(ReadModel(copy, in), 0);
    V_Object3D* read = nullptr;
    for (int32_t i = 0; i < copy->root->ChildCount(); ++i)
        if (copy->root->Child(i)->plantLink != nullptr)
            read = copy->root->Child(i);
    ASSERT_NE(read, nullptr);
    const CPlantLink* back = read->plantLink;
    EXPECT_EQ(back->PlantID(), kPoplar);
    EXPECT_DOUBLE_EQ(back->Age(), link->Age());
    EXPECT_DOUBLE_EQ(back->Height(), link->Height());
    EXPECT_DOUBLE_EQ(back->Width(), link->Width());
    EXPECT_NEAR(back->Scale(), link->Scale(), 1e-9);
    EXPECT_EQ(back->Existing(), 1);
    EXPECT_EQ(read->worldBox, savedBox);
    copy->Destroy();
}

TEST_F(PlantLinkTest, ApplySizeRefusesExtentsAndFactorsItCannotUse)
{
    OpenCatalogue();
    V_Object3D* plant = PlantObject("sized");
    const V_Box16 before = plant->worldBox;
    struct Case {
        const char* what;
        double height;
        double width;
    };
    const Case cases[] = {
        {"height not a number", std::numeric_limits<double>::quiet_NaN(), 1.0},
        {"width infinite", 1.0, std::numeric_limits<double>::infinity()},
        {"factor beyond 16.16", 1e9, 1.0},
        {"factor 0", 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlantLink* link = ReadLink(plant, PlntBody(999, 5.0, c.height, c.width, 0));
        ASSERT_NE(link, nullptr);
        link->ApplySize();
        EXPECT_EQ(plant->worldBox, before);
    }
}

TEST_F(PlantLinkTest, OldDocumentsKeepTheirPlntBytes)
{
    // Written before plants were linked: a 'PLNT' body of another length.
    const Bytes file = ReadFileBytes(std::string(YD_TEST_DATA_DIR) + "/fuzz/scene_file/links.vmdl");
    ASSERT_FALSE(file.empty());
    auto plnt = [](const Bytes& b) {
        const std::string s(b.begin(), b.end());
        const size_t at = s.find("PLNT");
        if (at == std::string::npos || at + 8 > s.size())
            return std::string();
        const size_t n = (static_cast<uint8_t>(s[at + 4]) << 24) | (static_cast<uint8_t>(s[at + 5]) << 16) |
                         (static_cast<uint8_t>(s[at + 6]) << 8) | static_cast<uint8_t>(s[at + 7]);
        return s.substr(at, 8 + n);
    };
    ASSERT_FALSE(plnt(file).empty());
    for (bool catalogue : {false, true}) {
        SCOPED_TRACE(catalogue ? "with a catalogue" : "without a catalogue");
        if (catalogue)
            OpenCatalogue();
        auto* copy = NewObject<V_DesignWorldFactory>();
        copy->Attach(nullptr);
        ReadStream in(file);
        ASSERT_EQ(ReadModel(copy, in), 0);
        EXPECT_EQ(plnt(WriteModelBytes(copy)), plnt(file));
        copy->Destroy();
        EXPECT_EQ(gPlantList.Count(), 0);  // the destroyed objects took their links along
    }
}

// ---- The plant list ------------------------------------------------------------------------

TEST_F(PlantLinkTest, ReportLinesByPlantAndFilter)
{
    OpenCatalogue();
    // In list order: a juniper run whose first link is existing, so a new-only report
    // must start the juniper line at its second link.
    struct Made {
        uint32_t id;
        int16_t existing;
    };
    const Made made[] = {{kLong, 0}, {kJuniper, 1}, {kPoplar, 0}, {kJuniper, 0}, {kPoplar, 1}, {kJuniper, 0}};
    std::vector<std::unique_ptr<CPlantLink>> links;
    for (const Made& m : made)
        links.push_back(std::make_unique<CPlantLink>(m.id, 0, 5.0, 1.0, 1.0, m.existing, nullptr));
    struct Case {
        bool newWanted;
        bool existingWanted;
        std::vector<std::pair<std::string, int32_t>> lines;
    };
    const Case cases[] = {
        {true, true, {{"Tall Poplar", 2}, {"Wide Juniper", 3}, {"Long Maple", 1}}},
        {false, true, {{"Tall Poplar", 1}, {"Wide Juniper", 1}}},
        {true, false, {{"Tall Poplar", 1}, {"Wide Juniper", 2}, {"Long Maple", 1}}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.newWanted) + " " + std::to_string(c.existingWanted));
        std::vector<std::pair<std::string, int32_t>> got;
        for (const CPlantReportLine& line : gPlantList.BuildReportLines(c.newWanted, c.existingWanted))
            got.emplace_back(line.commonName.data(), line.count);
        EXPECT_EQ(got, c.lines);
    }
    const std::vector<CPlantReportLine> lines = gPlantList.BuildReportLines(true, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0].botanicalName.data(), "Populus nigra");
}

// A library document shows its entries in a preview world of its own; those plants are
// in the list like any other, but the report is of the gardens.
TEST_F(PlantLinkTest, ReportLinesLeaveOutLibraryPreviews)
{
    OpenCatalogue();
    V_Object3D* garden = PlantObject("garden poplar");
    garden->plantLink = new CPlantLink(kPoplar, 0, 5.0, 1.0, 1.0, 0, garden);
    auto* preview = NewObject<V_Scene>();
    preview->Attach(nullptr);
    ASSERT_NE(preview->root, nullptr);
    for (uint32_t id : std::initializer_list<uint32_t>{kPoplar, kLong, kPoplar}) {
        V_Object3D* o = preview->CreateRoot();
        ASSERT_NE(o, nullptr);
        o->Init(preview);
        const V_Point2 outline[4] = {{0, 0}, {0, 0x20000}, {0x20000, 0x20000}, {0x20000, 0}};
        o->MakeShape(3, kShapePrism, outline, 4, 0, 0x40000);
        preview->root->AddChild(o);
        ASSERT_EQ(o->parent, preview->root);
        o->plantLink = new CPlantLink(id, 0, 5.0, 1.0, 1.0, static_cast<int16_t>(id == kLong), o);
    }
    ASSERT_EQ(gPlantList.Count(), 4);
    const std::pair<bool, bool> filters[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& [newWanted, existingWanted] : filters) {
        std::vector<std::pair<std::string, int32_t>> got;
        for (const CPlantReportLine& line : gPlantList.BuildReportLines(newWanted, existingWanted))
            got.emplace_back(line.commonName.data(), line.count);
        const std::vector<std::pair<std::string, int32_t>> expected =
            newWanted ? std::vector<std::pair<std::string, int32_t>>{{"Tall Poplar", 1}}
                      : std::vector<std::pair<std::string, int32_t>>{};
        EXPECT_EQ(got, expected) << newWanted << existingWanted;
    }
    preview->Destroy();
    EXPECT_EQ(gPlantList.Count(), 1);
}

// Delete and an undone drop keep the object, off the world, for the undo history: the
// report is of the garden as it stands, so such plants are not counted.
TEST_F(PlantLinkTest, ReportLinesLeaveOutPlantsOffTheGarden)
{
    OpenCatalogue();
    std::vector<V_Object3D*> plants;
    for (const char* name : {"kept", "deleted", "undone drop", "deleted inside a group"}) {
        V_Object3D* plant = PlantObject(name);
        plant->plantLink = new CPlantLink(kPoplar, 0, 5.0, 1.0, 1.0, 0, plant);
        plants.push_back(plant);
    }
    V_Object3D* nested = plants[3];
    nested->parent->RemoveChild(nested);
    V_Object3D* holder = PlantObject("holder");
    holder->AddChild(nested);
    auto count = [] {
        const std::vector<CPlantReportLine> lines = gPlantList.BuildReportLines(true, true);
        return lines.empty() ? 0 : lines[0].count;
    };
    ASSERT_EQ(count(), 4);
    std::vector<V_Object3D*> removed;
    for (V_Object3D* plant : {plants[1], plants[2], holder}) {
        plant->parent->RemoveChild(plant);
        removed.push_back(plant);
    }
    EXPECT_EQ(count(), 1);
    for (V_Object3D* plant : removed)
        scene->root->AddChild(plant);  // redone / undone again: back in the garden
    EXPECT_EQ(count(), 4);
}

TEST_F(PlantLinkTest, WeatherChoosesTheSkyAndTellsTheSkysDocument)
{
    OpenCatalogue();
    ASSERT_NE(gTextureListsByLibrary, nullptr);
    auto list = [](std::initializer_list<const char*> names) {
        auto* l = NewObject<V_TextureList>();
        EXPECT_EQ(l->InitList(), 0);
        for (const char* name : names) {
            auto* t = NewObject<V_Texture>();
            EXPECT_EQ(t->Init(l), 0);
            t->SetName(name);
        }
        EXPECT_GE(gTextureListsByLibrary->AppendItem(l), 0);
        return l;
    };
    V_TextureList* first = list({"Overcast"});
    V_TextureList* second = list({"Sunny", "Sunset"});
    V_Object3D* sky = Box("sky", 0, 0, 0, 40, 40, 40);
    gPlantList.SetSkyObject(sky);
    const char* const* names = GetWeatherNames();
    const std::vector<std::string> expectNames = {"Plain Blue Sky", "Overcast", "Partly cloudy", "Sunny", "Sunset"};
    for (size_t i = 0; i < expectNames.size(); ++i)
        EXPECT_EQ(names[i], expectNames[i]);
    EXPECT_EQ(names[expectNames.size()], nullptr);

    struct Case {
        int32_t weather;
        int32_t flag;
        V_Texture* texture;  // on the sky afterwards (null: left as it was)
    };
    const Case cases[] = {
        {1, 1, first->Item(0)},
        {3, 1, second->Item(0)},  // found in the second list
        {0, 0, nullptr},          // plain sky: no texture of that name
        {9, 0, nullptr},          // out of range counts as plain
        {2, 0, nullptr},          // no list holds "Partly cloudy"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weather);
        V_Texture* before = sky->billboardTexture;
        spy->calls.clear();
        gPlantList.ApplyEnvironment(spy, 0, 0, c.weather);
        EXPECT_EQ(gPlantList.SkyAppliedFlag(), c.flag);
        EXPECT_EQ(spy->calls, (std::vector<std::string>{"7/1015", "5/1002"}));
        V_Texture* now = c.texture != nullptr ? c.texture : before;
        EXPECT_EQ(sky->billboardTexture, now);
        if (c.texture != nullptr) {
            EXPECT_EQ(sky->FindSurface(4) != nullptr ? sky->FindSurface(4)->insideTexture : nullptr, c.texture);
            if (before != nullptr && before != c.texture) {
                EXPECT_EQ(before->ObjectUserCount(), 0);  // the user moved
            }
        }
    }
    gPlantList.SetSkyObject(nullptr);
    sky->parent->RemoveChild(sky);
    sky->Destroy();  // before its textures
    for (V_TextureList* l : {first, second}) {
        (void)gTextureListsByLibrary->Remove(gTextureListsByLibrary->FindItem(l));
        while (l->Count() > 0)
            l->Item(l->Count() - 1)->Delete();
        l->Destroy();
    }
}

// Every open garden's plants are in the one list; a garden's environment (a new garden's
// five years, the years chosen in its settings) grows its own plants and no other's.
TEST_F(PlantLinkTest, EnvironmentGrowsOnlyItsGardensPlantsAndTellsItOnce)
{
    OpenCatalogue();
    V_Object3D* a = PlantObject("a");
    V_Object3D* b = PlantObject("b");
    a->plantLink = new CPlantLink(kPoplar, 0, 4.0, 1.0, 1.0, 0, a);
    b->plantLink = new CPlantLink(kJuniper, 0, 2.0, 1.0, 1.0, 0, b);
    // A second document's plant.
    SpyDocument* other = NewObject<SpyDocument>();
    auto* otherScene = NewObject<V_DesignWorldFactory>();
    otherScene->Attach(other);
    auto* c = static_cast<V_GardenObject*>(NamedGroup(otherScene, static_cast<V_GardenObject*>(otherScene->root), "c",
                                                      {NamedBox(V_BoxRecord{static_cast<V_GardenObject*>(otherScene->root),
                                                                            nullptr, otherScene,
                                                                            AsLayer(FakeLayers()[0].get())},
                                                                "c box", 0, 0, 0, 39, 39, 39)}));
    c->plantLink = new CPlantLink(kPoplar, 0, 6.0, 1.0, 1.0, 0, c);
    const double cHeight = c->plantLink->Height();
    const V_Box16 cBox = c->worldBox;
    // A link of no object stands in no garden.
    auto loose = std::make_unique<CPlantLink>(kPoplar, 0, 2.0, 1.0, 1.0, 0, nullptr);
    spy->calls.clear();
    other->calls.clear();
    // Through the scene's hook, weather first: autumn, 3 years, sunny, for the first garden.
    PlantListApplyEnvironment(scene, 3, 2, 3);
    EXPECT_EQ(gPlantList.Season(), 2);
    EXPECT_EQ(gPlantList.Weather(), 3);
    EXPECT_DOUBLE_EQ(a->plantLink->Age(), 7.0);
    EXPECT_DOUBLE_EQ(b->plantLink->Age(), 5.0);
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"7/1015", "5/1002"}));
    // The other garden's plant is as it was, and its document hears nothing.
    EXPECT_DOUBLE_EQ(c->plantLink->Age(), 6.0);
    EXPECT_DOUBLE_EQ(c->plantLink->Height(), cHeight);
    EXPECT_EQ(c->worldBox, cBox);
    EXPECT_TRUE(other->calls.empty());
    EXPECT_DOUBLE_EQ(loose->Age(), 2.0);
    // Its own environment grows it alone (directly, as the settings dialog applies it).
    spy->calls.clear();
    gPlantList.ApplyEnvironment(other, 2, 1, 3);
    EXPECT_DOUBLE_EQ(c->plantLink->Age(), 7.0);
    EXPECT_DOUBLE_EQ(a->plantLink->Age(), 7.0);
    EXPECT_EQ(other->calls, (std::vector<std::string>{"7/1015", "5/1002"}));
    EXPECT_TRUE(spy->calls.empty());
    // No garden: the weather and season are set, no plant grows.
    PlantListApplyEnvironment(nullptr, 3, 2, 5);
    EXPECT_DOUBLE_EQ(a->plantLink->Age(), 7.0);
    EXPECT_DOUBLE_EQ(c->plantLink->Age(), 7.0);
    loose.reset();

    // An 'ENVR' read sets both without growing; bad values count as 0.
    gSetGardenEnvironmentHook(3, 4);
    EXPECT_EQ(gPlantList.Season(), 3);
    EXPECT_EQ(gPlantList.Weather(), 4);
    EXPECT_DOUBLE_EQ(a->plantLink->Age(), 7.0);
    gSetGardenEnvironmentHook(7, -1);
    EXPECT_EQ(gPlantList.Season(), 0);
    EXPECT_EQ(gPlantList.Weather(), 0);

    // Destroyed objects leave the list.
    EXPECT_EQ(gPlantList.Count(), 3);
    otherScene->Destroy();
    other->Destroy();
    EXPECT_EQ(gPlantList.Count(), 2);
    b->parent->RemoveChild(b);
    b->Destroy();
    ASSERT_EQ(gPlantList.Count(), 1);
    EXPECT_EQ(gPlantList.At(0), a->plantLink);
}

TEST_F(PlantLinkTest, PastedGroupsAreLinkedByCommonName)
{
    OpenCatalogue();
    ASSERT_NE(gAttachPlantLinkHook, nullptr);
    gPlantList.SetEnvironment(3, 3);  // winter
    V_Object3D* known = PlantObject("known");
    gAttachPlantLinkHook("WIDE juniper", known);
    ASSERT_NE(known->plantLink, nullptr);
    EXPECT_EQ(known->plantLink->PlantID(), kJuniper);
    double h = 0, w = 0;
    V_Texture* winter = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(kJuniper, 10.0, 3, h, w, winter));
    EXPECT_EQ(known->billboardTexture, winter);
    EXPECT_NEAR(known->plantLink->Height(), 0.5, 1e-9);
    // Pasted again in another season: the same link, re-textured.
    CPlantLink* link = known->plantLink;
    gPlantList.SetEnvironment(1, 3);
    gAttachPlantLinkHook("", known);
    EXPECT_EQ(known->plantLink, link);
    V_Texture* summer = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(kJuniper, 10.0, 1, h, w, summer));
    EXPECT_EQ(known->billboardTexture, summer);

    V_Object3D* unknown = PlantObject("unknown");
    gAttachPlantLinkHook("Blue Spruce", unknown);
    EXPECT_EQ(unknown->plantLink, nullptr);
    EXPECT_EQ(gPlantList.Count(), 1);
}
