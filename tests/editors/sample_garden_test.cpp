// The sample garden (content/samples/garden.rur, written by tools/sample_garden): it reads
// as a design document holding the whole reference garden on the garden's six layers, with
// the default layout of a Top plan window and the Walk View, and writing it again gives
// the same world bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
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
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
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
        folder = configHome.Enter("yd_sample_");
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
    }
    void TearDown() override
    {
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        configHome.Leave();
    }
    ScratchConfigHome configHome;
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

// The Walk View opens at the document's observer pose and Home Observer puts the walker
// at the home point, heading 0 (along +y): both must be a standing eye on the lawn at the
// garden's edge, with the garden ahead, not a wall in the face or the eye in the ground.
TEST_F(SampleGardenTest, ItOpensAndComesHomeAtEyeHeightOnTheGardensEdgeLookingOverIt)
{
    const fs::path path = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / "garden.rur";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto* doc = NewObject<V_DesignDocument>();
    ASSERT_EQ(doc->Init(nullptr), 0);
    ReadStream s(file);
    ASSERT_EQ(doc->Serialize(s), 0);

    const int32_t* home = doc->GetPreferences()->Defaults()->home;
    Fixed position[3];
    Fixed angles[3];
    doc->GetObserverPose(position, angles);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(position[i], home[i]) << "the walk opens elsewhere than at home, axis " << i;
        EXPECT_EQ(angles[i], 0) << "axis " << i;
        EXPECT_EQ(home[i] & 0xFFFF, 0) << "home lies between whole units, axis " << i;
    }
    const int32_t x = home[0] >> 16;
    const int32_t y = home[1] >> 16;
    const int32_t z = home[2] >> 16;

    V_Object3D* root = doc->GetRoot();
    ASSERT_NE(root->FindUnits(), nullptr);
    const double metres = root->FindUnits()->Get();
    ASSERT_GT(root->ChildCount(), 0);
    const V_Box16 ground = root->Child(0)->worldBox;
    ASSERT_LT(ground.min[0], -10000);  // the ground comes first
    const double eye = (z - ground.max[2]) * metres;
    EXPECT_GT(eye, 1.5);
    EXPECT_LT(eye, 1.7);
    EXPECT_TRUE(x > ground.min[0] && x < ground.max[0]) << x;
    EXPECT_GT(y, ground.min[1]) << "beyond the ground";
    EXPECT_LT(y - ground.min[1], 600) << "not at the garden's edge";

    // Ahead, within a quarter turn and 4,000 units: beds, plants and paths; and the first
    // 1,500 units of the line of sight pass through nothing.
    int32_t beds = 0, plants = 0, paths = 0, blocking = 0;
    for (int32_t i = 1; i < root->ChildCount(); ++i) {
        const V_Object3D* o = root->Child(i);
        const V_Box16& b = o->worldBox;
        if (b.min[0] <= x && b.max[0] >= x && b.min[2] <= z && b.max[2] >= z && b.max[1] >= y && b.min[1] <= y + 1500)
            ++blocking;
        const int32_t cx = (b.min[0] + b.max[0]) / 2;
        const int32_t ahead = (b.min[1] + b.max[1]) / 2 - y;
        if (ahead <= 0 || ahead > 4000 || std::abs(cx - x) > ahead)
            continue;
        std::string name;
        for (int32_t k = 0; o->GetName() != nullptr && k < o->GetName()->Count(); ++k)
            name.push_back(static_cast<char>(o->GetName()->Item(k)));
        beds += name.rfind("Bed ", 0) == 0 ? 1 : 0;
        plants += name.rfind("Plant ", 0) == 0 ? 1 : 0;
        paths += name.rfind("Path ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(blocking, 0);
    EXPECT_GE(beds, 3);
    EXPECT_GE(plants, 3);
    EXPECT_GE(paths, 2);
    doc->Destroy();
}

}  // namespace
