// Edit > OLE Copy of a garden, for run_ole_copy.sh: the program as yardowri starts with the
// file on its command line.
//
// Usage: yd_ole_copy_shots <file.rur> headless <out.png>
//          On the headless backend: once the main loop runs, Edit > OLE Copy through the
//          frame's Edit menu, then the PNG the desktop clipboard received is written to
//          <out.png>; prints "pane left top right bottom" (the screen rectangle of the
//          copied view's pane, scroll bars included) and "copied".
//        yd_ole_copy_shots <file.rur> screen
//          On the backend YD_BACKEND names: prints the same rectangle and "ready", then
//          waits for the user's keys (Alt+E, O) and ends with the frame.
// Either way, before the menu is used the frame's side panel is marked as showing the 3-D
// library, the condition OLE Copy has besides the embedding services: this build opens no
// library beside a garden yet. Exit code 0 when every step found what it looked for.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "files/frame_menus.h"
#include "files/ole_transfer.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/v_menu.h"
#include "framework/v_pane.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/ole.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

std::string g_out;
bool g_headless = false;

struct SidePanel : V_DocWindow {
    static void Show(V_DocWindow* frame, int32_t flag) { frame->*(&SidePanel::sidePanelFlag) = flag; }
};

void Fail(const char* what)
{
    std::fprintf(stderr, "ole_copy_shots: %s\n", what);
    ++g_failures;
}

void RunStages()
{
    plat::test::RunUntilIdle();
    auto* frame = dynamic_cast<V_DesignDocWindow*>(GetMainDocFrame());
    V_Pane* pane = ActiveViewPane(frame);
    if (frame == nullptr || pane == nullptr || pane->GetHwnd() == nullptr) {
        Fail("the garden shows no view to copy");
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        return;
    }
    SidePanel::Show(frame, 1);
    // The pane's whole size, its scroll bars' strips included, as the copy takes it.
    plat::Point corner{0, 0};
    plat::ClientToScreen(pane->GetHwnd(), &corner);
    Print("pane %d %d %d %d\n", corner.x, corner.y, corner.x + pane->localBounds.right,
          corner.y + pane->localBounds.bottom);
    if (!g_headless) {
        Print("ready\n");
        return;
    }
    auto* edit = dynamic_cast<V_DesignEditMenu*>(FrameEditMenu(frame));
    if (edit == nullptr) {
        Fail("the frame has no Edit menu");
    } else {
        edit->Update();
        if ((edit->ItemRecord(10)->itemFlags & kMenuItemEnabled) == 0)
            Fail("Edit > OLE Copy is greyed");
        edit->DoCommand(10, 0);
        const std::vector<uint8_t> png = plat::test::DesktopClipboardPng();
        std::ofstream out(g_out, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (png.empty() || !out)
            Fail("the desktop clipboard received no picture");
        else
            Print("copied\n");
    }
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

int Start(const char* document)
{
    plat::StartupOptions options;
    if (g_headless)
        options.backend = plat::BackendChoice::Headless;
    if (!plat::Startup(options)) {
        std::fprintf(stderr, "ole_copy_shots: the window system could not start\n");
        return 1;
    }
    g_runStages = RunStages;
    gStartupObserver = WatchStartup;
    if (g_headless) {
        // The title screen ends at the first input, as the script's click ends it on X.
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    }
    const std::string tail = std::string("\"") + document + "\"";
    const int code = WinMain(&g_instanceToken, nullptr, tail, plat::SW_SHOWMAXIMIZED);
    if (g_announcer != nullptr)
        plat::DestroyWindow(g_announcer);
    plat::Shutdown();
    return code == 0 && g_announcer != nullptr && g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool headless = argc == 4 && std::strcmp(argv[2], "headless") == 0;
    const bool screen = argc == 3 && std::strcmp(argv[2], "screen") == 0;
    if (!headless && !screen) {
        std::fprintf(stderr, "usage: yd_ole_copy_shots <file.rur> headless <out.png> | <file.rur> screen\n");
        return 2;
    }
    g_headless = headless;
    if (headless)
        g_out = argv[3];
    return Start(argv[1]);
}
