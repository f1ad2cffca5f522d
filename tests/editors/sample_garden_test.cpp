// The sample garden (content/samples/garden.rur, written by tools/sample_garden): it reads
// as a design document holding the whole reference garden on the garden's six layers, with
// the default layout of a Top plan window and the Walk View, and writing it again gives
// the same world bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/layers.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "framework/v_stream.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/scene/scene_test_support.h"
#include "tools/reference_garden/reference_garden.h"

namespace {

namespace fs = std::filesystem;
using scene_test::Bytes;
using scene_test::Contents;
using scene_test::ReadStream;

uint32_t Get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The body of the first top-level chunk of `tag`.
Bytes Chunk(const Bytes& file, const char* tag)
{
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t length = Get32(file, at + 4);
        if (std::string(reinterpret_cast<const char*>(&file[at]), 4) == tag && at + 8 + length <= file.size())
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 8 + length + (length & 1);
    }
    return {};
}

class SampleGardenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("yd_sample_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
    }
    void TearDown() override
    {
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        fs::remove_all(folder);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path folder;
};

TEST_F(SampleGardenTest, ItReadsWithTheGardenItsLayersAndTheDefaultLayoutAndWritesTheSameWorld)
{
    const fs::path path = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / "garden.rur";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    auto* doc = NewObject<V_DesignDocument>();
    ASSERT_EQ(doc->Init(nullptr), 0);
    ReadStream s(file);
    ASSERT_EQ(doc->Serialize(s), 0);

    const reference_garden::Counts counts = reference_garden::CountGarden(doc->GetRoot());
    EXPECT_GE(counts.faces, 20000);
    EXPECT_EQ(counts.plants, 300);
    ASSERT_EQ(doc->GetLayers()->Count(), reference_garden::kLayerCount);
    EXPECT_STREQ(LayerAt(doc->GetLayers(), 0)->GetName(), "Ground");
    EXPECT_STREQ(LayerAt(doc->GetLayers(), 5)->GetName(), "Plants");

    // The frame, a Top plan window at half size, the Walk View.
    const V_TypedArray<V_Placement>* list = doc->GetPreferences()->Windows()->placements;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Item(0).code, 12);
    EXPECT_EQ(list->Item(1).code, 1);
    EXPECT_EQ(list->Item(1).zoom, gFixedOne / 2);
    EXPECT_EQ(list->Item(2).code, 7);

    V_Stream out(kStreamWriting);
    ASSERT_EQ(doc->Serialize(out), 0);
    const Bytes again = Contents(out);
    const Bytes root = Chunk(file, "ROOT");
    EXPECT_GT(root.size(), 100000u);
    EXPECT_TRUE(root == Chunk(again, "ROOT"));
    EXPECT_TRUE(Chunk(file, "LAYR") == Chunk(again, "LAYR"));
    EXPECT_TRUE(Chunk(file, "TXTB") == Chunk(again, "TXTB"));
    doc->Destroy();
}

}  // namespace
