// The Surface Editor canvas in a real design on the headless screen, on a wall's front face
// with a door, a window, a round window, a hatch on the other side and a textured panel:
// the changed features redrawn in a Design window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "editors/feature_outline.h"
#include "framework/doc_frame.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/editors/wall_features_fixture.h"
#include "tests/framework/pane_test_support.h"

using namespace wall_test;

namespace {

namespace fs = std::filesystem;

constexpr plat::Rect kNoRect{0x8000, 0x8000, 0x8000, 0x8000};

class ForwardingFrame : public frame_testing::TestFrame {
public:
    void WindowEvent(V_Window* w, int32_t code) override
    {
        if (model != nullptr && w != nullptr)
            (void)model->ViewEvent(w, code);
    }
    V_DesignDocument* model = nullptr;
};

class SurfaceCanvasTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = fs::temp_directory_path() / ("yd_surfcanvas_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignDocumentHooks();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();

        frame = NewObject<ForwardingFrame>();
        ASSERT_EQ(frame->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
        frame->RestoreParkedPosition();
        SetActiveDocFrame(frame);
        SetFrontFrame(frame);
        Run();
        doc = NewObject<V_DesignDocument>();
        ASSERT_EQ(doc->Init(frame), 0);
        frame->model = doc;
        (void)BeginUndo(kUndoNone);
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        frame->model = nullptr;
        ExitUndo();
        gClipboardStream = nullptr;
        clipboard.reset();
        DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        fs::remove_all(folder);
        ::unsetenv("XDG_CONFIG_HOME");
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        FreeFeatureScratch();
    }

    V_DesignWindow* OpenDesignWindow(int16_t kind)
    {
        doc->OpenView(kNoRect, 0, 0, gFixedOne, nullptr, kind);
        Run();
        EXPECT_GE(doc->WindowCount(), 1);
        return dynamic_cast<V_DesignWindow*>(doc->WindowAt(doc->WindowCount() - 1));
    }
    // A wall 100 x 6 x 40 on the window's layer, its front face
    // towards -y, with the five features on it.
    void BuildWall(V_DesignWindow* window)
    {
        const V_BoxRecord record{doc->GetRoot(), window, doc->GetScene(), window->GetLayer()};
        // In the middle of what a new front view shows.
        wall = NewGardenBox(record, 100, 6, 40, static_cast<int32_t>((uint32_t{10} << 16) | 200), -150, 0, 0x80004000u,
                            0x2000, 0);
        ASSERT_NE(wall, nullptr);
        AnnounceNewObject(record, 0, wall, 0);
        surface = FrontFace(*wall);
        ASSERT_NE(surface, nullptr);
        features = LayWallFeatures(*surface, kSideInside, nullptr);
    }
    static V_TypedArray<V_GardenFeature*>* ListOf(const std::vector<V_GardenFeature*>& items)
    {
        auto* list = NewObject<V_TypedArray<V_GardenFeature*>>();
        EXPECT_EQ(list->InitItems(0, 4), 0);
        for (V_GardenFeature* f : items)
            EXPECT_GE(list->AppendItem(f), 0);
        return list;
    }
    // The pane's picture once it has painted what it was told to.
    std::vector<uint32_t> Picture(V_Pane* pane)
    {
        Run();
        return GrabPane(pane);
    }
    fs::path folder;
    std::unique_ptr<V_Stream> clipboard;
    ForwardingFrame* frame = nullptr;
    V_DesignDocument* doc = nullptr;
    V_GardenObject* wall = nullptr;
    V_GardenSurface* surface = nullptr;
    WallFeatures features;
};

// A feature changed behind a Design window's back shows where it was until the document
// redraws it there; then the window shows it as it is, and the design is modified.
TEST_F(SurfaceCanvasTest, ADesignWindowShowsAMovedFeatureOnceRedrawn)
{
    V_DesignWindow* front = OpenDesignWindow(kViewFront);
    ASSERT_NE(front, nullptr);
    V_DesignPane* pane = front->Pane();
    ASSERT_NE(pane, nullptr);
    BuildWall(front);
    pane->Refresh();
    const std::vector<uint32_t> before = Picture(pane);
    ASSERT_GT(Inked(before), 0) << "the wall shows in the front view";

    (void)features.window->Translate(V_Point2{IntToFixed(-30), 0});
    doc->SetModified(0);
    EXPECT_EQ(Picture(pane), before) << "nothing told the window yet";
    auto* moved = ListOf({features.window});
    doc->RedrawFeaturesInViews(moved);
    moved->Destroy();
    const std::vector<uint32_t> redrawn = Picture(pane);
    EXPECT_NE(redrawn, before);
    EXPECT_EQ(doc->IsModified(), 1);
    // What a full repaint of the present state gives.
    pane->Refresh();
    EXPECT_EQ(Picture(pane), redrawn);
}

}  // namespace
