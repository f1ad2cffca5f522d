// The headless application that the document frame tests open, save and close files in:
// the platform on the headless backend with the frame, dialog window and pane classes,
// an empty document list, a scratch folder for the test's files holding the settings
// folder ("config"), and the application subsystems started past their title screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/scene_document.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/pane_input.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/file_layer.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/window.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/scoped_env.h"

namespace document_frames {

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds to the document's world a 2 x 2 x 4 box, the `i`th of a row 3 units apart.
inline void AddBox(V_SceneDocument& doc, int32_t i)
{
    V_Object3D* o = doc.GetScene()->CreateRoot();
    o->Init(doc.GetScene());
    const Fixed x = i * 0x30000;
    const V_Point2 outline[4] = {{x, 0}, {x, 0x20000}, {x + 0x20000, 0x20000}, {x + 0x20000, 0}};
    o->MakeShape(3, kShapePrism, outline, 4, 0, 0x40000);
    doc.GetRoot()->AddChild(o);
}

// The fixture. A test's hooks go in InstallHooks (before the subsystems start) and are
// taken out in RemoveHooks (after the frames and the document list are gone).
class DocumentFramesTest : public ::testing::Test {
protected:
    // The scratch folder is <temp>/<prefix><pid>.
    explicit DocumentFramesTest(const char* prefix) : prefix_(prefix) {}

    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        ASSERT_TRUE(plat::Startup(o));
        // The frames, and the save prompt's dialog window and pane.
        const std::pair<const char*, plat::WNDPROC> classes[] = {
            {kDocFrameClassName, DocProc}, {kWindoidClassName, WindoidProc}, {kPaneClassName, PaneProc}};
        for (const auto& [name, proc] : classes) {
            plat::WNDCLASS wc;
            wc.lpfnWndProc = proc;
            wc.cbWndExtra = 4;
            wc.lpszClassName = name;
            ASSERT_NE(plat::RegisterClass(&wc), 0);
        }
        folder = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
        configHome_.Set("XDG_CONFIG_HOME", (folder / "config").c_str());
        gDocumentList = NewObject<V_TypedArray<V_DocFrame*>>();
        ASSERT_EQ(gDocumentList->InitItems(0, 4), 0);
        InstallHooks();
        gMaxNameLength = gMaxSuffixLength = 255;
        SetShowCommand(plat::SW_SHOW);
        InstallPlantListServices(V_PlantListServices{});
        // Start-up shows its title screen: a key ends it at once.
        gSplashShownHook = [](plat::HWND) {
            plat::test::KeyDown(plat::VK_ESCAPE);
            plat::test::KeyUp(plat::VK_ESCAPE);
        };
        InitAppSubsystems();
        gSplashShownHook = nullptr;
        Started();
    }
    void TearDown() override
    {
        plat::FileClearFault();
        while (gDocumentList->Count() > 0) {
            V_DocFrame* f = gDocumentList->Item(0);
            f->Destroy();
            f->Free();
        }
        ShutdownAppSubsystems();
        gDocumentList->Destroy();
        gDocumentList = nullptr;
        gDocumentAlertHook = nullptr;
        gDocumentFrameHooks = V_DocumentFrameHooks{};
        RemoveHooks();
        PlantListSetGroundObject(nullptr);
        PlantListSetSkyObject(nullptr);
        plat::Shutdown();
        configHome_.Restore();
        // A test may have made the folder read-only.
        ::chmod(folder.c_str(), 0755);
        std::filesystem::remove_all(folder);
    }
    virtual void InstallHooks() {}
    // After the subsystems started.
    virtual void Started() {}
    virtual void RemoveHooks() {}

    // A file object named with the path.
    static V_FileStream* FileObject(const std::filesystem::path& p)
    {
        auto* s = NewObject<V_FileStream>();
        EXPECT_EQ(s->InitFromPath(p.string()), 0);
        return s;
    }

    std::filesystem::path folder;

private:
    std::string prefix_;
    ScopedEnv configHome_;
};

}  // namespace document_frames
