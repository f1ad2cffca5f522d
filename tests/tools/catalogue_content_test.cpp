// The starter catalogue built from the facts table: the tool's file is sound and the same
// every run, equal to the committed content/content.db; the program's catalogue code finds
// every plant with the growth rule's sizes; and each plant, linked into a garden, grows
// to its full size and no further.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/document_hooks.h"
#include "odb/odb.h"
#include "odb/odb_select.h"
#include "plat/config.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/catalogue/catalogue_test_support.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/run_command.h"
#include "tests/scene/garden_fixture.h"
#include "tools/content/catalogue_builder.h"
#include "tests/scoped_env.h"

using namespace catalogue_test;

namespace {

const std::string kSource = YD_SOURCE_DIR;
const std::string kTablePath = kSource + "/tools/content/plants.tsv";
const std::string kCommittedCatalogue = kSource + "/content/content.db";

int RunCommand(const std::string& command, std::string& output) { return run_command::Run(command, output); }

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char
    // other than EOF, which a non-ASCII byte gives where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. If the table can't be read, the test is marked failed but goes on with whatever rows are
// in the vector.
std::vector<PlantFacts> ShippedPlants()
{
    std::vector<PlantFacts> plants;
    EXPECT_EQ(ReadPlantFactsFile(kTablePath, plants), "");
    return plants;
}

// The caller must make sure that at + 3 is inside the vector, as nothing is checked here. The high
// bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int. The bytes 00 00 04 00 give 1024.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Points the program's configuration at a catalogue file for the test's life.
class CatalogueConfig {
public:
    explicit CatalogueConfig(const std::string& file)
    {
        // The variable has to be set before the profile string is written, so that the write lands
        // in the scratch folder and not in the user's own settings.
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        EXPECT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, file.c_str()));
    }
    ~CatalogueConfig()
    {
        configHome.Restore();
    }
    CatalogueConfig(const CatalogueConfig&) = delete;
    CatalogueConfig& operator=(const CatalogueConfig&) = delete;

private:
    // The folder is declared before the variable that points at it, so it is made first and
    // removed last: XDG_CONFIG_HOME is back to its old value by the time the folder goes.
    ScratchFolder config;
    ScopedEnv configHome;
};

}  // namespace

TEST(CatalogueTool, SameBytesEveryRunEqualToTheCommittedCatalogueAndSound)
{
    ScratchFolder dir;
    std::string output;
    ASSERT_EQ(RunCommand(std::string(YD_BUILD_CATALOGUE) + " " + kTablePath + " " + dir.File("a.db"), output), 0) << output;
    ASSERT_EQ(RunCommand(std::string(YD_BUILD_CATALOGUE) + " " + kTablePath + " " + dir.File("b.db"), output), 0) << output;
    const std::vector<uint8_t> first = ReadFileBytes(dir.File("a.db"));
    // An ASSERT, because two empty files would compare equal below, and because the header reads
    // at offsets 0 and 20 need the bytes to be there.
    ASSERT_GT(first.size(), 256u);
    EXPECT_EQ(first, ReadFileBytes(dir.File("b.db")));
    EXPECT_EQ(first, ReadFileBytes(kCommittedCatalogue))
        << "content/content.db is stale: rebuild it with the yd_catalogue_file target";
    EXPECT_LT(first.size(), 16u * 1024 * 1024);
    // The catalogue's one format: type 0, version 1024.
    EXPECT_EQ(BigEndian32(first, 0), 0u);
    EXPECT_EQ(BigEndian32(first, 20), 1024u);
    EXPECT_EQ(RunCommand(std::string(YD_ODB_DUMP) + " --check " + dir.File("a.db"), output), 0) << output;
    // The expected count comes from the table itself, so adding a plant to the table needs no
    // change here, only a rebuilt content.db.
    EXPECT_NE(output.find("class 20 \"CPlant\": " + std::to_string(ShippedPlants().size()) + " objects"),
              std::string::npos)
        << output.substr(0, 400);
}

TEST(CatalogueTool, BadTableOrOutputFailsWithAMessageAndLeavesNoFile)
{
    ScratchFolder dir;
    WriteFileBytes(dir.File("bad.tsv"), {});
    {
        const std::string text = std::string(kPlantFactsHeader) +
                                 "\nRed Maple\tAcer rubrum\ttree\toval\t18\t12\tfast\t3\t9\t3,4\tred\tdeciduous\t"
                                 "green\tred\tsun\tmoderate\nOak\tQuercus robur\ttree\n";
        WriteFileBytes(dir.File("bad.tsv"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    struct Case {
        const char* what;
        std::string arguments;
        int code;
        std::string message;
    };
    // The tool exits with 1 when its input or output fails and with 2 when its arguments are
    // wrong.
    const Case cases[] = {
        {"a short row", dir.File("bad.tsv") + " " + dir.File("out.db"), 1, "line 3: expected 16"},
        {"no table", dir.File("missing.tsv") + " " + dir.File("out.db"), 1, "cannot read"},
        {"no folder for the output", kTablePath + " " + dir.File("none/out.db"), 1, "failed"},
        {"no output named", kTablePath, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(RunCommand(std::string(YD_BUILD_CATALOGUE) + " " + c.arguments, output), c.code);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // The cases share one folder, so a file left by one case would also fail those after it.
        // The .tmp name is checked too, so that a half-written output is noticed.
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.db")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.db.tmp")));
    }
}

TEST(CatalogueContent, EveryRowIsOneRecordWithTheRulesSizesFoundByEitherName)
{
    offscreen_test::StartScreen(32);
    OdbClearRegistry();
    ScratchFolder dir;
    const std::string path = dir.File("content.db");
    const std::vector<PlantFacts> plants = ShippedPlants();
    ASSERT_EQ(BuildPlantCatalogue(plants, path), "");
    {
        // The inner block keeps the configuration in place until the catalogue has been closed,
        // then puts the environment back before the file is opened directly below.
        CatalogueConfig config(path);
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        CPlantDatabase* db = gPlantLibrary->Database();
        ASSERT_NE(db, nullptr);
        for (size_t i = 0; i < plants.size(); ++i) {
            const PlantFacts& p = plants[i];
            SCOPED_TRACE(p.commonName);
            // Record ids follow the table's order and start at 1: the row at index 0 is id 1. That
            // makes plants.size() + 1 the first id without a record, which is looked up after the
            // loop.
            const uint32_t want = static_cast<uint32_t>(i + 1);
            for (const std::string& name : {p.commonName, Lower(p.commonName), Upper(p.commonName)}) {
                // Reset for each spelling, so that a failed lookup can't pass on the id found by
                // the one before.
                uint32_t id = 0;
                EXPECT_TRUE(gPlantLibrary->FindByCommonName(name.c_str(), id)) << name;
                EXPECT_EQ(id, want) << name;
            }
            PlantName common{};
            PlantName botanical{};
            ASSERT_TRUE(gPlantLibrary->GetCommonName(want, common));
            ASSERT_TRUE(gPlantLibrary->GetBotanicalName(want, botanical));
            EXPECT_EQ(std::string(common), p.commonName);
            EXPECT_EQ(std::string(botanical), p.botanicalName);
            const PlantRecordSizes rule = PlantSizesFor(p.kind, p.rate, p.height, p.spread);
            float maxHeight = 0, age = 0, height = 0, width = 0;
            ASSERT_TRUE(db->GetMaxHeight(want, maxHeight) && db->GetAge(want, age) && db->GetHeight(want, height) &&
                        db->GetWidth(want, width));
            // The four stored sizes are compared exactly, as they must be the very floats the rule
            // gives. Only the sizes worked out by growth, further down, get a tolerance.
            EXPECT_EQ(maxHeight, rule.maxHeight);
            EXPECT_EQ(age, rule.age);
            EXPECT_EQ(height, rule.height);
            EXPECT_EQ(width, rule.width);
            // The program's own growth gives the mature size at the years to maturity.
            double h = 0, w = 0;
            ASSERT_TRUE(gPlantLibrary->GetSizeAtAge(want, YearsToMature(p.kind, p.rate), 1, h, w));
            EXPECT_NEAR(h, p.height, 1e-4 * p.height);
            EXPECT_NEAR(w, p.spread, 1e-4 * p.spread);
        }
        PlantName none{};
        EXPECT_FALSE(gPlantLibrary->GetCommonName(static_cast<uint32_t>(plants.size() + 1), none));
        uint32_t id = 0;
        EXPECT_FALSE(gPlantLibrary->FindByCommonName("Triffid", id));
        ClosePlantCatalogue();
    }
    OdbClearRegistry();

    // Each botanical name through the catalogue's botanical-name index.
    COdbStandardEnvironment environment;
    // The registry was cleared after the first half, so the catalogue's classes are registered
    // again before the database is opened without the plant library.
    ASSERT_EQ(OdbRun([] { RegisterCatalogueClasses(); }), 0);
    COdbDatabase* db = nullptr;
    ASSERT_EQ(OdbOpenDatabase(path.c_str(), OdbAccess::kRead, &db), 0);
    for (size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(plants[i].botanicalName);
        COdbNativeStringSelect key(kPlantTagBotanical, plants[i].botanicalName.c_str());
        COdbPersist* found = nullptr;
        ASSERT_EQ(OdbFind(db, kPlantClassID, &key, false, &found), 0);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->fID, static_cast<uint32_t>(i + 1));
        // The object found is handed back to the database before the next search, so none is still
        // held when the database is closed.
        EXPECT_EQ(OdbReleaseObject(db, found), 0);
    }
    EXPECT_EQ(OdbCloseDatabase(db), 0);
    OdbClearRegistry();
    offscreen_test::StopScreen();
}

// The plants as the program links them into a garden: a catalogue with small pictures, so
// the links can texture their billboards as they grow.
class CatalogueGrowthTest : public scene_test::GardenFixture {
protected:
    void SetUp() override
    {
        GardenFixture::SetUp();
        offscreen_test::StartScreen(32);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        OdbClearRegistry();
        InstallPlantServices();
    }
    // The order matters: the scene goes first, while the plant services and the catalogue its
    // links use are still there. Only then are the services replaced by empty ones, the catalogue
    // closed and the textures freed. The services, the hook and the plant list's environment are
    // global, so they would otherwise carry over into the next test.
    void TearDown() override
    {
        GardenFixture::TearDown();  // the scene's objects delete their links
        scene = nullptr;
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gSetGardenEnvironmentHook = nullptr;
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        DestroyTextureLibrary();
        OdbClearRegistry();
        offscreen_test::StopScreen();
    }
    // A fixture member outlives TearDown, so the catalogue file still exists when
    // ClosePlantCatalogue runs there.
    ScratchFolder dir;
};

TEST_F(CatalogueGrowthTest, EveryPlantGrowsToItsMatureSizeAtItsYearsAndNoFurther)
{
    const std::vector<PlantFacts> plants = ShippedPlants();
    const std::string path = dir.File("content.db");
    const PlantPictureSource pictures = [](const PlantFacts& p, std::vector<uint8_t> (&out)[kPlantPictureKinds]) {
        for (int k = 0; k < kPlantPictureKinds; ++k)
            out[k] = Bmp8(4, 8, static_cast<uint8_t>(p.line + k));
        return std::string();
    };
    ASSERT_EQ(BuildPlantCatalogue(plants, path, pictures), "");
    CatalogueConfig config(path);
    OpenContentDatabase();
    ASSERT_NE(gPlantLibrary, nullptr);
    for (const PlantFacts& p : plants) {
        SCOPED_TRACE(p.commonName);
        const int years = YearsToMature(p.kind, p.rate);
        const double planted = PlantingAge(p.kind);
        const double tolerance = 1e-4 * p.height;
        // Grown by 1, 5, 20 and 100 years in all.
        V_Object3D* object = Group((p.commonName + " over the years").c_str(), {Box("box", 0, 0, 0, 39, 39, 39)});
        // The lower-case name checks that linking ignores case; the second object below uses the
        // table's own spelling.
        ASSERT_TRUE(CreatePlantLink(Lower(p.commonName).c_str(), object));
        CPlantLink* link = object->plantLink;
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Age(), planted);
        double lastHeight = link->Height();
        double lastWidth = link->Width();
        EXPECT_GT(lastHeight, 0.0);
        int grown = 0;
        // The totals are counted from planting, but Grow takes the years to add, so the calls are
        // Grow(1), Grow(4), Grow(15) and Grow(80).
        for (int total : {1, 5, 20, 100}) {
            ASSERT_TRUE(link->Grow(total - grown));
            grown = total;
            SCOPED_TRACE("grown " + std::to_string(total) + " years");
            // Once capped, the width is worked out again from float sizes: equal but for
            // the last bits.
            EXPECT_GE(link->Height(), lastHeight * (1 - 1e-6));
            EXPECT_GE(link->Width(), lastWidth * (1 - 1e-6));
            EXPECT_LE(link->Height(), p.height + tolerance);
            // Full size is expected only from maturity on. A plant set out at age 2 that matures
            // at 20 would be checked at totals 20 and 100, and not at 1 or 5.
            if (planted + total >= years) {
                EXPECT_NEAR(link->Height(), p.height, tolerance);
                EXPECT_NEAR(link->Width(), p.spread, 1e-4 * p.spread);
            }
            lastHeight = link->Height();
            lastWidth = link->Width();
        }
        // Full size exactly at the years to maturity, and not a year before.
        V_Object3D* other = Group((p.commonName + " to maturity").c_str(), {Box("box", 0, 0, 0, 39, 39, 39)});
        ASSERT_TRUE(CreatePlantLink(p.commonName.c_str(), other));
        // Stops one year short, then adds the last one. With planting at age 2 and maturity at 15,
        // Grow(12) reaches 14, where the plant must still be short of full height, and Grow(1)
        // reaches 15. The cast drops any fraction, so the exact age check below relies on planting
        // ages being whole years.
        if (years > planted) {
            ASSERT_TRUE(other->plantLink->Grow(years - 1 - static_cast<int>(planted)));
            EXPECT_LT(other->plantLink->Height(), p.height - tolerance);
            ASSERT_TRUE(other->plantLink->Grow(1));
        } else {
            // For a plant already mature when planted, growing by nothing must still succeed. The
            // age check that follows then requires its planting age to equal its years to
            // maturity.
            ASSERT_TRUE(other->plantLink->Grow(0));
        }
        EXPECT_EQ(other->plantLink->Age(), years);
        EXPECT_NEAR(other->plantLink->Height(), p.height, tolerance);
        EXPECT_NEAR(other->plantLink->Width(), p.spread, 1e-4 * p.spread);
    }
}
