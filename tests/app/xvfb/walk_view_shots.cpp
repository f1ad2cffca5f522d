// The garden the Walk View test opens, and what the program shows of it on the headless
// backend, for run_walk_view.sh to hold the real screen against.
//
// Usage: yd_walk_view_shots write <file.rur>
//          The reference garden written by the scene document, with its observer standing
//          on the garden's walk looking along it; a scene document shows its world in the
//          Walk View (kind 65) when it opens.
//        yd_walk_view_shots shot <file.rur> <out.png>
//          Starts as yardowri does with the file on the command line, on the headless
//          backend, saves the screen once the main loop runs and prints the screen
//          rectangles "walk", "bar" and "cube" (the walk pane, the navigation bar's host
//          pane and the orientation pane) as "<name> left top right bottom", and the frame's
//          caption in UTF-8 as "caption <text>", and the observer's place in feet and its
//          heading as "pose <x> <y> <z> <yaw>". The
//          garden's window layout places the tools palette, which holds the Walk View's
//          tool column with the orientation pane.
//          With "-" for the file, the program starts as it does without one: a new garden.
//        yd_walk_view_shots shot <file.rur> <out.png> <width> <height> ...
//          The same, and then for each size the real window is made in turn: the screen
//          resized to it as the real window's resize does, saved as <out>-<width>x<height>.png,
//          and the rectangles printed with "-<width>x<height>" after their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "framework/doc_frame.h"
#include "framework/fixed.h"
#include "framework/v_stream.h"
#include "plat/codepage.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/screen.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/app/xvfb/stage_program.h"
#include "tools/reference_garden/reference_garden.h"
#include "tools/walk_harness/garden_walk.h"
#include "scene/object3d.h"
#include "views/navigation_bar.h"
#include "views/scene_observer.h"
#include "views/walk_pane.h"
#include "views/walk_tool_panes.h"

namespace {

using namespace stage_program;

// The scene document over the design world the garden is built in, keeping the garden's
// own texture list.
class GardenDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
protected:
    ~GardenDocument() override = default;
};

// The garden's saved window layout: the frame filling the 1280 x 800 screen, the Walk View
// in front of a Top plan window in the default layout's places, and the tools palette over
// the frame's side panel, so that the Walk View's tool column shows when it opens.
void PlaceWindows(GardenDocument* document)
{
    V_PrefWindows* windows = document->GetPreferences() != nullptr ? document->GetPreferences()->Windows() : nullptr;
    if (windows == nullptr)
        return;
    using namespace plat::metrics;
    const plat::Rect client{kFrame, kFrame + kCaption + kMenu, 1280 - kFrame, 800 - kFrame};
    const int32_t left = client.left + kSidePanelWidth;
    const int32_t bottom = client.bottom - kStatusLineHeight;
    const int32_t middle = client.top + (bottom - client.top) / 2;
    const int32_t paletteTop = client.top + 12 + kCaption + kDlgFrame;
    windows->ClearPlacements();
    windows->AddPlacement(plat::Rect{client.left + 12 + kDlgFrame, paletteTop, client.left + 12 + kDlgFrame + 75,
                                     std::min(bottom, client.top + 12 + 600) - 10},
                          gFixedOne, 8);
    windows->AddPlacement(client, gFixedOne, 12);
    windows->AddPlacement(plat::Rect{left + kFrame, middle + kCaption + kFrame, client.right - kFrame, bottom - kFrame},
                          gFixedOne, 7);
    windows->AddPlacement(plat::Rect{left + kFrame, client.top + kCaption + kFrame, client.right - kFrame, middle - kFrame},
                          gFixedOne / 2, 1);
}

int WriteGarden(const char* path)
{
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    if (!plat::Startup(options) || CreateTextureLibrary() != 0) {
        std::fprintf(stderr, "walk_view_shots: no window system or texture library\n");
        return 1;
    }
    reference_garden::InstallReferenceLayers();
    InstallPlantListServices(V_PlantListServices{});
    auto* document = NewObject<GardenDocument>();
    reference_garden::Garden garden;
    int code = 1;
    if (document->Init(nullptr) == 0 && reference_garden::BuildGarden(document->GetScene(), garden) == 0) {
        document->UseTextures(garden.textures);
        const walk_harness::PathPose pose = walk_harness::GardenPathPose(0, 240);
        const Fixed position[3] = {IntToFixed(pose.x), IntToFixed(pose.y), IntToFixed(pose.z)};
        const Fixed angles[3] = {0, 0, IntToFixed(pose.yaw)};
        document->SetObserverPose(position, angles);
        PlaceWindows(document);
        V_Stream out(kStreamWriting);
        int32_t length = 0;
        if (document->Serialize(out) == 0 && out.GetLength(&length) == 0 && out.SetMode(kStreamReading) == 0) {
            std::vector<char> bytes(static_cast<size_t>(length));
            if (length > 0 && out.ReadWriteAt(bytes.data(), length, 0) == 0) {
                std::ofstream file(path, std::ios::binary);
                file.write(bytes.data(), length);
                code = file.good() ? 0 : 1;
            }
        }
    }
    document->Destroy();
    reference_garden::DestroyGarden(garden);
    DestroyTextureLibrary();
    plat::Shutdown();
    if (code != 0)
        std::fprintf(stderr, "walk_view_shots: the garden could not be written to %s\n", path);
    return code;
}

const char* g_shotPath = nullptr;
std::vector<plat::Size> g_resizes;
std::string g_suffix;  // after the rectangles' names: the size of a resized screen

void PrintScreenRect(const char* name, plat::HWND hwnd)
{
    if (hwnd == nullptr || !plat::IsWindowVisible(hwnd)) {
        std::fprintf(stderr, "walk_view_shots: no %s shown\n", name);
        ++g_failures;
        return;
    }
    plat::Rect client{};
    plat::GetClientRect(hwnd, &client);
    plat::Point corner{0, 0};
    plat::ClientToScreen(hwnd, &corner);
    Print("%s%s %d %d %d %d\n", name, g_suffix.c_str(), corner.x, corner.y, corner.x + client.right,
          corner.y + client.bottom);
}

void ShootWalkView()
{
    auto* frame = dynamic_cast<V_DocWindow*>(GetMainDocFrame());
    V_SceneDocument* document = frame != nullptr ? frame->Model() : nullptr;
    auto* walk = document != nullptr ? dynamic_cast<V_WalkWindow*>(document->FindView(kKindWalkWindow)) : nullptr;
    if (walk == nullptr || walk->walkPane == nullptr || walk->barHostPane == nullptr || walk->orientationPane == nullptr) {
        std::fprintf(stderr, "walk_view_shots: the document shows no Walk View\n");
        ++g_failures;
    } else {
        plat::RedrawWindow(nullptr, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
        plat::test::RunUntilIdle();
        PrintScreenRect("walk", walk->walkPane->GetHwnd());
        PrintScreenRect("bar", walk->barHostPane->GetHwnd());
        // The tool column stands in the tools palette the garden's layout places.
        PrintScreenRect("cube", walk->orientationPane->GetHwnd());
        // Where the walker stands, in feet, and which way it looks (256ths of a turn).
        if (const V_SceneObserver* observer = document->GetObserver(); observer != nullptr) {
            const V_Object3D* root = document->GetRoot();
            const double feet = (root != nullptr ? root->UnitSizeMetres() : 0.0254) / 0.3048;
            Print("pose %.3f %.3f %.3f %d\n", observer->x * feet, observer->y * feet, observer->z * feet,
                  static_cast<int>(observer->yaw));
        }
        if (gFrontFrameWindow != nullptr) {
            char caption[512] = {};
            plat::GetWindowText(gFrontFrameWindow, caption, sizeof caption);
            Print("caption %s\n", plat::Utf8FromCodePage(caption).c_str());
        }
        if (!plat::SaveScreenPng(g_shotPath)) {
            std::fprintf(stderr, "walk_view_shots: the screen could not be saved\n");
            ++g_failures;
        }
        const std::string base = std::string(g_shotPath).substr(0, std::strlen(g_shotPath) - 4);
        for (const plat::Size size : g_resizes) {
            plat::InputEvent resize;
            resize.kind = plat::InputKind::Resize;
            resize.size = size;
            plat::test::PostInput(resize);
            plat::test::RunUntilIdle();
            plat::RedrawWindow(nullptr, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
            plat::test::RunUntilIdle();
            g_suffix = "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
            PrintScreenRect("walk", walk->walkPane->GetHwnd());
            PrintScreenRect("bar", walk->barHostPane->GetHwnd());
            if (!plat::SaveScreenPng((base + g_suffix + ".png").c_str())) {
                std::fprintf(stderr, "walk_view_shots: the screen could not be saved\n");
                ++g_failures;
            }
        }
    }
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

int ShootOpened(const char* document, const char* shot)
{
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    if (!plat::Startup(options)) {
        std::fprintf(stderr, "walk_view_shots: the window system could not start\n");
        return 1;
    }
    g_shotPath = shot;
    g_runStages = ShootWalkView;
    gStartupObserver = WatchStartup;
    // The title screen ends at the first input, as the script's click ends it on X.
    plat::test::KeyDown(plat::VK_ESCAPE);
    plat::test::KeyUp(plat::VK_ESCAPE);
    // "-": no file, as yardowri starts without one (a new garden).
    const std::string tail = std::strcmp(document, "-") == 0 ? std::string() : std::string("\"") + document + "\"";
    // As yardowri starts: its frame maximised on the screen.
    const int code = WinMain(&g_instanceToken, nullptr, tail, plat::SW_SHOWMAXIMIZED);
    if (g_announcer != nullptr)
        plat::DestroyWindow(g_announcer);
    plat::Shutdown();
    return code == 0 && g_announcer != nullptr && g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return WriteGarden(argv[2]);
    if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "shot") == 0 &&
        std::strlen(argv[3]) > 4 && std::strcmp(argv[3] + std::strlen(argv[3]) - 4, ".png") == 0) {
        for (int i = 4; i + 1 < argc; i += 2)
            g_resizes.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1])});
        return ShootOpened(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: yd_walk_view_shots write <file.rur> | shot <file.rur> <out.png> [<width> <height>]...\n");
    return 2;
}
