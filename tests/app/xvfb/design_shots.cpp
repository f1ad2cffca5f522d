// What the program shows of a garden's Design window on the headless backend, for
// run_design_window.sh to hold the real screen against.
//
// Usage: yd_design_shots <file.rur> <out prefix>
//   Starts as yardowri does with the file on the command line, on the headless backend,
//   and once the main loop runs goes through three stages, each saving the screen as
//   <prefix>-<stage>.png and printing "<name>-<stage> left top right bottom" screen
//   rectangles and "title-<stage> <text>":
//     top      the garden as it opens;
//     front    after a click on the tool bar's Front button;
//     hidden   after a click on the hide-tools button.
//   Rectangles: "window" (the Design window, caption and border included), "pane" (its
//   plan pane), "host" (the tool host), "front" (the Front button), "hide" (the hide-tools
//   button's host). Exit code 0 when every stage found what it looked for.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/doc_window.h"
#include "document/notifications.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_window.h"
#include "framework/doc_frame.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/screen.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

std::string g_prefix;

V_DesignWindow* FrontDesignWindow()
{
    auto* frame = dynamic_cast<V_DocWindow*>(GetMainDocFrame());
    auto* document = frame != nullptr ? dynamic_cast<V_DesignDocument*>(frame->Model()) : nullptr;
    if (document == nullptr)
        return nullptr;
    for (int32_t i = 0; i < document->WindowCount(); ++i)
        if (auto* w = dynamic_cast<V_DesignWindow*>(document->WindowAt(i)); w != nullptr)
            return w;
    return nullptr;
}

bool ScreenRectOf(plat::HWND hwnd, plat::Rect& out)
{
    if (hwnd == nullptr || !plat::IsWindowVisible(hwnd))
        return false;
    plat::Rect client{};
    plat::GetClientRect(hwnd, &client);
    plat::Point corner{0, 0};
    plat::ClientToScreen(hwnd, &corner);
    out = plat::Rect{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    return true;
}

void PrintRect(const char* name, const char* stage, const plat::Rect& r)
{
    Print("%s-%s %d %d %d %d\n", name, stage, r.left, r.top, r.right, r.bottom);
}

void Settle()
{
    plat::test::RunUntilIdle();
    plat::RedrawWindow(nullptr, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    plat::test::RunUntilIdle();
}

void Click(const plat::Rect& r)
{
    const plat::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::test::MouseMoveTo(at);
    plat::test::MouseDown(at);
    plat::test::MouseUp(at);
    Settle();
}

// The rectangles of one stage; false when a part is missing.
struct Parts {
    plat::Rect window{}, pane{}, host{}, front{}, hide{};
};

bool Measure(V_DesignWindow* w, Parts& parts)
{
    auto* host = dynamic_cast<V_ToolPaletteHost*>(w->toolPaletteHost);
    V_Window* window = w->editPane != nullptr ? w->editPane->GetWindow() : nullptr;
    if (host == nullptr || host->bar == nullptr || window == nullptr || w->hideToolsHost == nullptr)
        return false;
    if (!plat::GetWindowRect(window->GetHwnd(), &parts.window) || !ScreenRectOf(w->editPane->GetHwnd(), parts.pane) ||
        !ScreenRectOf(w->hideToolsHost->GetHwnd(), parts.hide))
        return false;
    // A folded host has no width: its window is then not shown.
    if (!ScreenRectOf(host->GetHwnd(), parts.host))
        parts.host = plat::Rect{};
    plat::Rect button{};
    host->bar->ButtonBounds(7, button);
    parts.front = plat::Rect{parts.host.left + button.left, parts.host.top + button.top,
                             parts.host.left + button.right, parts.host.top + button.bottom};
    return true;
}

bool Stage(V_DesignWindow* w, const char* stage, Parts& parts)
{
    Settle();
    if (!Measure(w, parts)) {
        std::fprintf(stderr, "design_shots: %s: the Design window's parts are missing\n", stage);
        ++g_failures;
        return false;
    }
    PrintRect("window", stage, parts.window);
    PrintRect("pane", stage, parts.pane);
    PrintRect("host", stage, parts.host);
    PrintRect("front", stage, parts.front);
    PrintRect("hide", stage, parts.hide);
    Print("title-%s %s\n", stage, w->Title());
    if (!plat::SaveScreenPng(g_prefix + "-" + stage + ".png")) {
        std::fprintf(stderr, "design_shots: the screen could not be saved\n");
        ++g_failures;
        return false;
    }
    return true;
}

void RunStages()
{
    V_DesignWindow* w = FrontDesignWindow();
    Parts parts;
    if (w == nullptr) {
        std::fprintf(stderr, "design_shots: the garden shows no Design window\n");
        ++g_failures;
    } else if (Stage(w, "top", parts)) {
        Click(parts.front);
        if (Stage(w, "front", parts)) {
            Click(parts.hide);
            (void)Stage(w, "hidden", parts);
        }
    }
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

int ShootOpened(const char* document)
{
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    if (!plat::Startup(options)) {
        std::fprintf(stderr, "design_shots: the window system could not start\n");
        return 1;
    }
    g_runStages = RunStages;
    gStartupObserver = WatchStartup;
    // The title screen ends at the first input, as the script's click ends it on X.
    plat::test::KeyDown(plat::VK_ESCAPE);
    plat::test::KeyUp(plat::VK_ESCAPE);
    const std::string tail = std::string("\"") + document + "\"";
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: yd_design_shots <file.rur> <out prefix>\n");
        return 2;
    }
    g_prefix = argv[2];
    return ShootOpened(argv[1]);
}
