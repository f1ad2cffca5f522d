// A new Design window opens on the home point of the design's object defaults: whichever
// side it looks from and whatever its zoom, the world point at its pane's middle is the
// home point seen from that side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "framework/v_stream.h"
#include "raster/polygon_pipeline.h"
#include "scene/plan_view.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "views/views_hooks.h"

namespace {

namespace fs = std::filesystem;
using design_testing::ForwardingFrame;
using design_testing::kNoRect;

class DesignHomeTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_home_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
    }
    void TearDown() override
    {
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        gSurfaceEditScaleHook = nullptr;
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* design = nullptr;
    V_DesignDocument* doc = nullptr;
};

TEST_F(DesignHomeTest, ANewDesignWindowShowsTheHomePointAtItsMiddle)
{
    V_PrefDefaults* defaults = doc->GetPreferences()->Defaults();
    ASSERT_NE(defaults, nullptr);
    // Off the origin on every axis, inside the world's extent (the scroll range), at zooms
    // where the pane shows less than that extent.
    const V_Vector3 home{DoubleToFixed(60), DoubleToFixed(-45), DoubleToFixed(30)};
    defaults->home[0] = home.x;
    defaults->home[1] = home.y;
    defaults->home[2] = home.z;
    struct Case {
        int32_t kind;
        double zoom;
    };
    const Case cases[] = {{kViewTop, 2.0}, {kViewTop, 4.0}, {kViewBottom, 2.0}, {kViewFront, 4.0},
                          {kViewBack, 2.0}, {kViewRight, 4.0}, {kViewLeft, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.zoom);
        const int32_t before = doc->WindowCount();
        doc->OpenView(kNoRect, 0, 0, DoubleToFixed(c.zoom), nullptr, c.kind);
        Run();
        ASSERT_EQ(doc->WindowCount(), before + 1);
        auto* w = dynamic_cast<V_DesignWindow*>(doc->WindowAt(doc->WindowCount() - 1));
        ASSERT_NE(w, nullptr);
        V_DesignPane* pane = w->Pane();
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(pane->planView, nullptr);
        const plat::Point middle{pane->localBounds.right / 2, pane->localBounds.bottom / 2};
        const V_Point2 shown = pane->ScreenToWorld(middle, 1);
        const V_Vector3 wanted = pane->planView->MapPoint(kMapWorldToView, home);
        // Within a pixel at the window's zoom.
        const double slop = 1.0 / c.zoom + 0.01;
        EXPECT_NEAR(FixedToDouble(shown.x), FixedToDouble(wanted.x), slop);
        EXPECT_NEAR(FixedToDouble(shown.y), FixedToDouble(wanted.y), slop);
    }
}

}  // namespace
