// Select All, Copy, Paste and Undo over and over on the sample garden (the round a user
// makes trying edits out): each Undo leaves the garden as it was, so the rounds keep no
// more memory than the first one did.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/allocation_probe.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "tests/framework/stream_test_support.h"
#include "tests/scene/icon_strip_stand_in.h"

namespace {

namespace fs = std::filesystem;
using design_testing::ForwardingFrame;

class PasteRoundsTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        configHome.Enter("yd_paste_rounds_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
        iconStrip.emplace(1);
        InstallDesignDocumentHooks();
        gClipboardStream = &clipboard;
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(frame, doc));
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        if (frame != nullptr)
            frame->model = nullptr;
        ExitUndo();
        gClipboardStream = nullptr;
        PlantListSetGroundObject(nullptr);
        DestroyTextureLibrary();
        iconStrip.reset();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }
    // Reads the sample garden into the design and opens its Top View: the pane, or null.
    V_DesignPane* OpenSample()
    {
        const fs::path path = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / "garden.rur";
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(file.empty()) << path;
        V_Stream s(kStreamWriting);
        stream_test::Fill(s, file);
        EXPECT_EQ(doc->Serialize(s), 0);
        V_DesignWindow* window = design_testing::OpenTopView(doc);
        return window != nullptr ? window->Pane() : nullptr;
    }

    ScratchConfigHome configHome;
    // The texture thumbnails' shared strip, which never gives a cell back.
    std::optional<scene_test::IconStripStandIn> iconStrip;
    V_Stream clipboard{kStreamWriting};
    ForwardingFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
};

// Every round ends with the garden's objects, no more, and the texture list, pictures and
// thumbnails it began with; the heap in use after the last round is within a tenth of what it was after the
// first (the first round makes what every later one reuses: the clip, the undo step).
TEST_F(PasteRoundsTest, SelectAllCopyPasteUndoRoundsKeepTheGardenAndTheMemoryOfTheFirst)
{
    V_DesignPane* pane = OpenSample();
    ASSERT_NE(pane, nullptr);
    V_Object3D* root = doc->GetRoot();
    const int32_t objects = root->CountObjects(1);
    ASSERT_GT(objects, 300);
    const int32_t textures = doc->GetTextureList()->Count();
    const int32_t images = gTextureLibrary->ImageCount();
    const int32_t thumbnails = iconStrip->Cells();
    ASSERT_GT(thumbnails, 0) << "the garden's textures show no thumbnails";
    plat::Point screen{120, 90};
    plat::ClientToScreen(pane->GetHwnd(), &screen);
    plat::test::MouseMoveTo(screen);
    plat::test::RunUntilIdle();

    constexpr int kRounds = 4;
    size_t afterFirst = 0;
    size_t afterLast = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        pane->SelectAll(1);
        ASSERT_GT(pane->selection->Count(), 0);
        ASSERT_EQ(pane->ClipCommand(FourCC("COPY"), 0), 0);
        ASSERT_EQ(pane->ClipCommand(FourCC("PAST"), 0), 0);
        EXPECT_GT(root->CountObjects(1), objects);
        ASSERT_EQ(pane->ClipCommand(FourCC("UNDO"), 0), 0);
        plat::test::RunUntilIdle();
        ASSERT_EQ(root->CountObjects(1), objects) << "Undo left pasted objects in the garden";
        EXPECT_EQ(doc->GetTextureList()->Count(), textures);
        EXPECT_EQ(gTextureLibrary->ImageCount(), images) << "the clip's pictures were kept";
        EXPECT_EQ(iconStrip->Cells(), thumbnails) << "the clip's textures left thumbnails in the shared strip";
        (round == 1 ? afterFirst : afterLast) = allocation_probe::HeapInUse();
    }
    if (afterFirst > 0) {
        EXPECT_LE(afterLast, afterFirst + afterFirst / 10)
            << "after the first round " << afterFirst << " bytes, after round " << kRounds << " " << afterLast;
    }
}

}  // namespace
