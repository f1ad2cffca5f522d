// A fixture that opens one of the program's sample gardens the way a user does, in a Design
// window with its Walk View: the scratch, pipelines and services the program's start-up
// installs, and a copy of the sample in a scratch folder so that a test may save over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_window.h"
#include "framework/file_dialog.h"
#include "framework/v_file_stream.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/framework/pane_test_support.h"
#include "views/observer.h"
#include "views/scene_observer.h"

class SampleGardenTest : public pane_testing::PaneTest {
protected:
    // Installs what the program's start-up does and copies content/samples/`sample` to
    // `copyName` in a scratch folder named from `prefix`.
    void StartWithSample(const char* prefix, const char* sample, const char* copyName)
    {
        namespace fs = std::filesystem;
        PaneTest::SetUp();
        folder = configHome.Enter(prefix);
        savedMax = gMaxNameLength;
        ProbeFileSystem();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        CreateScratchOffscreen();
        InitRasterScratch();
        InitRasterBuffers();
        InitRenderScratch();
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        InstallDesignDocumentHooks();
        const fs::path from = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / sample;
        copy = folder / copyName;
        fs::copy_file(from, copy);
    }
    // Opens the copy from its file in a Design window placed as it was saved, as a user
    // opening it does, and lets the program settle: its document, or null (a failure noted).
    V_DesignDocument* OpenCopy()
    {
        auto* file = NewObject<V_FileStream>();
        if (file->InitFromPath(copy.string()) != 0) {
            ADD_FAILURE() << "cannot open " << copy;
            return nullptr;
        }
        design = NewObject<V_DesignDocWindow>();
        if (design->Init(kStartNamedFile, file, kFrameWithWindow) != 1) {
            ADD_FAILURE() << "the Design window did not open " << copy;
            return nullptr;
        }
        design->RestoreParkedPosition();
        Run();
        return dynamic_cast<V_DesignDocument*>(design->Model());
    }
    void TearDown() override
    {
        if (design != nullptr) {
            design->Destroy();
            design->Free();
        }
        ExitUndo();
        PaneTest::TearDown();
        FreeRenderScratch();
        FreeRasterBuffers();
        DestroyScratchOffscreen();
        ExitRasterScratch();
        DestroyTextureLibrary();
        ExitPolygonPipeline();
        InstallDocumentServices(V_DocumentServices{});
        gMakeDesignDocumentHook = nullptr;
        gMaxNameLength = savedMax;
        configHome.Leave();
    }

    ScratchConfigHome configHome;
    std::filesystem::path folder;
    std::filesystem::path copy;
    int16_t savedMax = 0;
    V_DesignDocWindow* design = nullptr;
};
