// A plant of the shipped catalogue (content/content.db) linked into a garden stands in the
// walk view as a billboard of its season's picture: its leaves in summer over the sky, the
// picture's white ground not drawn, and bare in winter once the season changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/document_hooks.h"
#include "framework/app_palette.h"
#include "odb/odb.h"
#include "plat/config.h"
#include "tests/catalogue/catalogue_test_support.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/content/plantart.h"
#include "tests/scoped_env.h"

namespace {

using namespace walk_test;

class PlantBillboardTest : public WalkSceneTest {
protected:
    void SetUp() override
    {
        StartAt(32);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        const std::string catalogue = std::string(YD_SOURCE_DIR) + "/content/content.db";
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, catalogue.c_str()));
        OdbClearRegistry();
        InstallPlantServices();
        gPlantList.SetEnvironment(1, 3);  // summer, sunny
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
    }
    void TearDown() override
    {
        if (observer != nullptr)
            observer->Destroy();
        observer = nullptr;
        if (scene != nullptr)
            ShapeFixture::TearDown();  // the scene's objects delete their links
        scene = nullptr;
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gSetGardenEnvironmentHook = nullptr;
        gPlantList.SetEnvironment(0, 3);
        ClosePlantCatalogue();
        OdbClearRegistry();
        WalkSceneTest::TearDown();
        configHome.Restore();
    }

    // The frame's pixels with one of these cube colours.
    static int32_t Count(const Picture& frame, const std::vector<uint8_t>& indices)
    {
        std::set<uint32_t> colours;
        for (uint8_t i : indices) {
            RGB48 c;
            CubeColor(c, i);
            colours.insert(static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 |
                           (c.blue >> 8));
        }
        int32_t n = 0;
        for (int32_t y = 0; y < frame.height; ++y)
            for (int32_t x = 0; x < frame.width; ++x)
                n += colours.count(frame.At(x, y)) != 0 ? 1 : 0;
        return n;
    }

    catalogue_test::ScratchFolder config;
    ScopedEnv configHome;
};

TEST_F(PlantBillboardTest, ALinkedPlantShowsItsSeasonsPicture)
{
    std::vector<PlantFacts> plants;
    ASSERT_EQ(ReadPlantFactsFile(std::string(YD_SOURCE_DIR) + "/tools/content/plants.tsv", plants), "");
    const PlantFacts& maple = plants[0];
    ASSERT_EQ(maple.commonName, "Red Maple");
    ASSERT_EQ(maple.foliage, "deciduous");

    V_Object3D* plant = New();
    plant->MakeGroup();
    Adopt(root, plant);
    Adopt(plant, Box(-20, -20, 0, 20, 20, 40));
    ASSERT_TRUE(CreatePlantLink(maple.commonName.c_str(), plant));
    ASSERT_NE(plant->billboardTexture, nullptr);
    // Planted at its planting size: a few metres, in units of an inch.
    const V_Box16& box = plant->worldBox;
    const int32_t height = box.max[2] - box.min[2];
    ASSERT_GT(height, 50);
    const auto cx = static_cast<int16_t>((box.min[0] + box.max[0]) / 2);
    const auto eyeY = static_cast<int16_t>(box.min[1] - height * 2);
    const auto eyeZ = static_cast<int16_t>(height / 2);

    const Picture summer = Frame(kWalkOptions, cx, eyeY, eyeZ);
    if (const char* dump = std::getenv("YD_DUMP_FRAMES"); dump != nullptr)
        (void)walk_harness::WritePpm(std::string(dump) + "/summer.ppm", summer);
    const std::vector<uint8_t> leaves = LeafColourIndices(maple);
    const int32_t all = summer.width * summer.height;
    // The crown shows in the picture's leaf colours, the sky round it; the picture's white
    // ground is never drawn.
    EXPECT_GT(Count(summer, leaves) * 20, all) << "less than 5 % leaves";
    int32_t sky = 0;
    for (int32_t y = 0; y < summer.height; ++y)
        for (int32_t x = 0; x < summer.width; ++x) {
            EXPECT_NE(summer.At(x, y), 0xFFFFFFu) << x << ", " << y;
            sky += summer.At(x, y) == kSkyBlue ? 1 : 0;
        }
    EXPECT_GT(sky * 4, all);

    // Winter: the same plant, bare.
    gPlantList.SetEnvironment(3, 3);
    ASSERT_TRUE(plant->plantLink->Grow(0));
    NextStamp(scene->frameStamp);
    const Picture winter = Frame(kWalkOptions, cx, eyeY, eyeZ);
    if (const char* dump = std::getenv("YD_DUMP_FRAMES"); dump != nullptr)
        (void)walk_harness::WritePpm(std::string(dump) + "/winter.ppm", winter);
    EXPECT_EQ(Count(winter, leaves), 0);
    EXPECT_FALSE(winter == summer);
}

}  // namespace
