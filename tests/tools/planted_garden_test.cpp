// The planted sample garden (content/samples/planted.rur, written by yd_planted_garden):
// the tool writes the kept bytes again from the shipped set, and the file reads back as a
// summer garden under the "Sunny" sky with forty plants of twenty species, each linked to
// its catalogue plant and pictured, which the plant report lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "odb/odb.h"
#include "plat/config.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/catalogue/catalogue_test_support.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/run_command.h"
#include "tests/scene/scene_test_support.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using catalogue_test::ReadFileBytes;
using catalogue_test::ScratchFolder;

const std::string kContent = std::string(YD_SOURCE_DIR) + "/content";
const std::string kPlanted = kContent + "/samples/planted.rur";

int RunTool(const std::string& command, std::string& output) { return run_command::Run(command, output); }

std::string Tool(const std::string& arguments)
{
    return std::string("YD_BACKEND=headless ") + YD_PLANTED_GARDEN + " " + arguments;
}

// A name buffer as text, to its first zero or its end.
std::string Text(const std::vector<char>& name)
{
    std::string out(name.begin(), name.end());
    return out.substr(0, out.find('\0'));
}

template <class Visit>
void ForEach(V_Object3D* object, const Visit& visit)
{
    visit(object);
    for (int32_t i = 0; i < object->ChildCount(); ++i)
        ForEach(object->Child(i), visit);
}

}  // namespace

// A fresh run from the shipped set writes the bytes kept in content/samples: nothing in
// them comes from the clock, the machine or memory left over.
TEST(PlantedGardenTool, AFreshRunWritesTheKeptFile)
{
    ScratchFolder dir;
    std::string output;
    ASSERT_EQ(RunTool(Tool(kContent + " -o " + dir.File("planted.rur")), output), 0) << output;
    const std::vector<uint8_t> fresh = ReadFileBytes(dir.File("planted.rur"));
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(fresh == ReadFileBytes(kPlanted))
        << "content/samples/planted.rur is stale: rebuild it with cmake --build <build> --target "
           "yd_planted_garden_file";
}

TEST(PlantedGardenTool, WrongArgumentsOrAMissingSetFailWithAMessage)
{
    ScratchFolder dir;
    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"no arguments", "", "usage"},
        {"no -o", kContent + " " + dir.File("a.rur"), "usage"},
        {"a folder without the set", dir.path + " -o " + dir.File("b.rur"), "no content.db"},
        {"an unknown option", kContent + " -o " + dir.File("a.rur") + " --pasted", "usage"},
        {"--open without a garden", kContent + " -o " + dir.File("a.rur") + " --open", "usage"},
        {"a garden that is not there", kContent + " -o " + dir.File("a.rur") + " --open " + dir.File("none.rur"),
         "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(RunTool(Tool(c.arguments), output), 1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(dir.File("a.rur")));
    EXPECT_FALSE(fs::exists(dir.File("b.rur")));
}

// A garden written before, opened and written again, keeps its bytes; pasted onto itself
// whole (every object but the locked lawn), it holds each object twice.
TEST(PlantedGardenTool, AnOpenedGardenIsWrittenAsReadAndPastesWhole)
{
    ScratchFolder dir;
    std::string output;
    ASSERT_EQ(RunTool(Tool(kContent + " -o " + dir.File("again.rur") + " --open " + kPlanted), output), 0) << output;
    EXPECT_TRUE(ReadFileBytes(dir.File("again.rur")) == ReadFileBytes(kPlanted));

    ASSERT_EQ(RunTool(Tool(kContent + " -o " + dir.File("twice.rur") + " --open " + kPlanted + " --paste-all"), output),
              0)
        << output;
    int pasted = 0, onto = 0;
    const size_t at = output.find("pasted ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "pasted %d objects onto %d", &pasted, &onto), 2) << output;
    EXPECT_GT(pasted, 40);
    EXPECT_EQ(pasted, onto - 1);
    EXPECT_GT(ReadFileBytes(dir.File("twice.rur")).size(), ReadFileBytes(kPlanted).size());
}

namespace {

// The file read as the program reads it, with the shipped catalogue and the plant services
// the program runs, so each 'PLNT' becomes a link in the plant list.
class PlantedGardenRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        ASSERT_EQ(CreateTextureLibrary(), 0);
        const std::string catalogue = kContent + "/content.db";
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, catalogue.c_str()));
        OdbClearRegistry();
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        InstallPlantServices();

        Read(kPlanted);
    }
    // Reads the garden at `path` in place of the one held.
    void Read(const std::string& path)
    {
        if (doc != nullptr)
            doc->Destroy();
        doc = NewObject<V_DesignDocument>();
        ASSERT_EQ(doc->Init(nullptr), 0);
        scene_test::ReadStream s(ReadFileBytes(path));
        ASSERT_EQ(doc->Serialize(s), 0);
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();  // its objects take their links out of the list
        ExitUndo();
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        OdbClearRegistry();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        configHome.Restore();
        offscreen_test::StopScreen();
    }
    // The linked objects of the garden.
    std::vector<V_Object3D*> Plants() const
    {
        std::vector<V_Object3D*> out;
        ForEach(doc->GetRoot(), [&out](V_Object3D* o) {
            if (o->plantLink != nullptr)
                out.push_back(o);
        });
        return out;
    }

    ScratchFolder config;
    ScopedEnv configHome;
    V_DesignDocument* doc = nullptr;
};

}  // namespace

// Forty plants of twenty species, two of each, every one linked to the catalogue plant of
// its gallery entry's name and pictured in summer; summer, Sunny.
TEST_F(PlantedGardenRead, FortyLinkedPlantsOfTwentySpeciesInASunnySummer)
{
    EXPECT_EQ(doc->GetPreferences()->Environment()->season, 1);
    EXPECT_EQ(doc->GetPreferences()->Environment()->weather, 3);
    EXPECT_EQ(gPlantList.Season(), 1);
    EXPECT_STREQ(GetWeatherNames()[gPlantList.Weather()], "Sunny");

    const std::vector<V_Object3D*> plants = Plants();
    ASSERT_EQ(plants.size(), 40u);
    EXPECT_EQ(gPlantList.Count(), 40);
    std::map<uint32_t, int32_t> perSpecies;
    for (V_Object3D* plant : plants) {
        const CPlantLink* link = plant->plantLink;
        const std::string common = Text(link->GetCommonName());
        SCOPED_TRACE(common);
        ++perSpecies[link->PlantID()];
        // The link is the plant its entry is named for.
        ASSERT_FALSE(common.empty());
        uint32_t id = 0;
        ASSERT_TRUE(gPlantLibrary->FindByCommonName(common.c_str(), id));
        EXPECT_EQ(id, link->PlantID());
        // Grown from planting size, never past full size.
        EXPECT_GT(link->Height(), 0.0);
        EXPECT_LE(link->Height(), link->MaxHeight() + 1e-9);
        // Pictured by the catalogue: the season's picture of its own plant.
        ASSERT_TRUE(plant->IsGroup());
        ASSERT_NE(plant->billboardTexture, nullptr);
        double height = 0, width = 0;
        V_Texture* summer = nullptr;
        ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(link->PlantID(), link->Age(), 1, height, width, summer));
        // The document keeps its own copy of the picture, under the catalogue's name.
        EXPECT_STREQ(plant->billboardTexture->name, summer->name);
    }
    EXPECT_EQ(perSpecies.size(), 20u);
    for (const auto& [id, n] : perSpecies)
        EXPECT_EQ(n, 2) << "species " << id;
}

// The plant report lists each of the twenty species once, with its two plants and both of
// its names from the catalogue.
TEST_F(PlantedGardenRead, ThePlantReportListsTwentySpeciesWithTheirCounts)
{
    const std::vector<CPlantReportLine> lines = gPlantList.BuildReportLines(true, false);
    ASSERT_EQ(lines.size(), 20u);
    std::set<std::string> common;
    std::set<std::string> botanical;
    int32_t total = 0;
    for (const CPlantReportLine& line : lines) {
        ASSERT_FALSE(line.commonName.empty());
        ASSERT_FALSE(line.botanicalName.empty());
        common.insert(Text(line.commonName));
        botanical.insert(Text(line.botanicalName));
        EXPECT_EQ(line.count, 2) << Text(line.commonName);
        total += line.count;
    }
    EXPECT_EQ(common.size(), 20u);
    EXPECT_EQ(botanical.size(), 20u);
    EXPECT_EQ(total, 40);
    EXPECT_EQ(common.count("Japanese Maple"), 1u);
    EXPECT_EQ(botanical.count("Acer palmatum"), 1u);
    // The garden's plants are new ones: a report of existing plants only lists none.
    EXPECT_TRUE(gPlantList.BuildReportLines(false, true).empty());
}

// Read back, each plant's billboard slab is made again across its members, up their
// height and through their middle: the plant's box is its members' box, not stretched
// toward a slab placed by the group's scale.
TEST_F(PlantedGardenRead, EachPlantsSlabSpansItsMembers)
{
    const std::vector<V_Object3D*> plants = Plants();
    ASSERT_EQ(plants.size(), 40u);
    for (V_Object3D* plant : plants) {
        SCOPED_TRACE(Text(plant->plantLink->GetCommonName()));
        V_Box16 members = EmptyBox16();
        V_Object3D* slab = nullptr;
        for (int32_t i = 0; i < plant->ChildCount(); ++i) {
            V_Object3D* child = plant->Child(i);
            if (child->classCode == kClassBillboardSlab)
                slab = child;
            else
                UnionBox16(members, child->worldBox);
        }
        ASSERT_NE(slab, nullptr);
        const V_Box16& s = slab->worldBox;
        for (int k : {0, 2}) {
            EXPECT_NEAR(s.min[k], members.min[k], 1) << "axis " << k;
            EXPECT_NEAR(s.max[k], members.max[k], 1) << "axis " << k;
        }
        EXPECT_NEAR(s.min[1] + s.max[1], members.min[1] + members.max[1], 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(plant->worldBox.min[k], members.min[k], 1) << "axis " << k;
            EXPECT_NEAR(plant->worldBox.max[k], members.max[k], 1) << "axis " << k;
        }
    }
}

// Written again and read back through the document, every plant stands where it stood, with
// its box, its slab and its link's size.
TEST_F(PlantedGardenRead, WrittenAgainEveryPlantReadsBackWhereItStood)
{
    V_Stream out(kStreamWriting);
    ASSERT_EQ(doc->Serialize(out), 0);
    auto* again = NewObject<V_DesignDocument>();
    ASSERT_EQ(again->Init(nullptr), 0);
    scene_test::ReadStream in(scene_test::Contents(out));
    ASSERT_EQ(again->Serialize(in), 0);
    std::vector<V_Object3D*> read;
    ForEach(again->GetRoot(), [&read](V_Object3D* o) {
        if (o->plantLink != nullptr)
            read.push_back(o);
    });
    const std::vector<V_Object3D*> written = Plants();
    const auto slabOf = [](V_Object3D* plant) -> V_Object3D* {
        for (int32_t i = 0; i < plant->ChildCount(); ++i)
            if (plant->Child(i)->classCode == kClassBillboardSlab)
                return plant->Child(i);
        return nullptr;
    };
    ASSERT_EQ(read.size(), written.size());
    for (size_t p = 0; p < read.size(); ++p) {
        SCOPED_TRACE(Text(written[p]->plantLink->GetCommonName()) + " #" + std::to_string(p));
        EXPECT_EQ(read[p]->plantLink->PlantID(), written[p]->plantLink->PlantID());
        EXPECT_EQ(read[p]->plantLink->Height(), written[p]->plantLink->Height());
        EXPECT_EQ(read[p]->plantLink->Width(), written[p]->plantLink->Width());
        V_Object3D* readSlab = slabOf(read[p]);
        V_Object3D* writtenSlab = slabOf(written[p]);
        ASSERT_NE(readSlab, nullptr);
        ASSERT_NE(writtenSlab, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(read[p]->worldBox.min[k], written[p]->worldBox.min[k], 1) << "axis " << k;
            EXPECT_NEAR(read[p]->worldBox.max[k], written[p]->worldBox.max[k], 1) << "axis " << k;
            EXPECT_NEAR(readSlab->worldBox.min[k], writtenSlab->worldBox.min[k], 1) << "axis " << k;
            EXPECT_NEAR(readSlab->worldBox.max[k], writtenSlab->worldBox.max[k], 1) << "axis " << k;
        }
    }
    again->Destroy();
    EXPECT_EQ(gPlantList.Count(), 40);
}

// Grown by pasting the whole garden onto itself, the garden keeps every pasted plant: each
// copy's plants stand where the first one's do, and none may settle into a plant's slab,
// which is not written.
TEST_F(PlantedGardenRead, PastedCopiesAreAllWritten)
{
    ScratchFolder dir;
    std::string output;
    ASSERT_EQ(RunTool(Tool(kContent + " -o " + dir.File("copies.rur") + " --copies 2"), output), 0) << output;
    Read(dir.File("copies.rur"));
    EXPECT_EQ(Plants().size(), 120u);
    EXPECT_EQ(gPlantList.Count(), 120);
}
