// The reference garden: what it holds, the same bytes from every build, and a world that
// reads back into a fresh design scene and writes the same bytes again.
#include "tools/reference_garden/reference_garden.h"

#include <gtest/gtest.h>

#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/scene/object_io_fixture.h"

using namespace scene_test;

namespace {

class ReferenceGardenTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstallPlantListServices(V_PlantListServices{});
        reference_garden::InstallReferenceLayers();
        ASSERT_EQ(CreateTextureLibrary(), 0);
    }
    void TearDown() override
    {
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        PlantListSetGroundObject(nullptr);
    }
};

}  // namespace

TEST_F(ReferenceGardenTest, HoldsWhatItPromisesAndWritesTheSameBytesEveryTime)
{
    V_DesignWorldFactory* first = NewDesignScene();
    reference_garden::Garden garden;
    ASSERT_EQ(reference_garden::BuildGarden(first, garden), 0);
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

    const Bytes bytes = WriteModelBytes(first, garden.textures);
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
    // The ground was recognised and locked.
    ASSERT_NE(PlantListGetGroundObject(), nullptr);
    EXPECT_EQ(static_cast<V_GardenObject*>(PlantListGetGroundObject())->lockBits, kLockLocked);

    for (V_Scene* s : {static_cast<V_Scene*>(first), static_cast<V_Scene*>(second), static_cast<V_Scene*>(read)})
        s->Destroy();
    reference_garden::DestroyGarden(garden);
    reference_garden::DestroyGarden(again);
    reference_garden::DestroyGarden(readBack);
}
