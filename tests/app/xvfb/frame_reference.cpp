// Draws, on the headless backend, the first document frame the program shows on a screen
// of the given size: an overlapped frame window captioned "Yardora Plantwright - Untitled"
// (the design frames' prefix and the title) placed as new frames
// are (800 x 600 centred, top 20, on screens wider than 800), active, over the desktop,
// with the menu bar of a garden design: File, Edit, Walk, Design, Window and Help.
// Usage: yd_frame_reference <out.png> <width> <height> [left top right bottom]
//                           [--title <text>] [--inactive] [--maximised]
// The rectangle places the frame where the screen keeps it after a resize; the caption, in
// the program's code page, replaces the default; --inactive draws the frame as it looks
// under a dialog; --maximised draws it maximised, filling the screen, as the program shows
// its frame. Prints the frame rectangle as "left top right bottom" (the part on the screen)
// and, on a second line, its client area on the screen as "client left top right bottom".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plat/input.h"
#include "plat/menu.h"
#include "plat/message.h"
#include "plat/window.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const char* title = "Yardora Plantwright - Untitled";
    bool active = true;
    bool maximised = false;
    std::vector<int32_t> rect;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--title" && i + 1 < argc)
            title = argv[++i];
        else if (arg == "--inactive")
            active = false;
        else if (arg == "--maximised")
            maximised = true;
        else
            rect.push_back(std::atoi(argv[i]));
    }
    if (!rect.empty() && rect.size() != 4)
        return 2;
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {std::atoi(argv[2]), std::atoi(argv[3])};
    if (!plat::Startup(options))
        return 1;
    plat::WNDCLASS wc;
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(static_cast<intptr_t>(12 + 1));  // COLOR_APPWORKSPACE + 1
    wc.lpszClassName = "Reference";
    plat::RegisterClass(&wc);
    const int32_t width = options.screenSize.width;
    plat::Rect r = rect.size() == 4 ? plat::Rect{rect[0], rect[1], rect[2], rect[3]}
                                    : plat::Rect{(width - 800) / 2, 20, (width - 800) / 2 + 800, 620};
    plat::HWND frame = plat::CreateWindowEx(plat::WS_EX_ACCEPTFILES, "Reference", title,
                                            plat::WS_OVERLAPPEDWINDOW | plat::WS_CLIPCHILDREN, r.left, r.top,
                                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    plat::HMENU bar = plat::CreateMenu();
    for (const char* menu : {"&File", "&Edit", "Wal&k", "&Design", "&Window", "&Help"})
        plat::AppendMenu(bar, plat::MF_POPUP, reinterpret_cast<uintptr_t>(plat::CreatePopupMenu()), menu);
    plat::SetMenu(frame, bar);
    plat::ShowWindow(frame, active ? plat::SW_SHOWNORMAL : plat::SW_SHOWNOACTIVATE);
    if (maximised) {
        plat::ShowWindow(frame, plat::SW_SHOWMAXIMIZED);
        plat::GetWindowRect(frame, &r);
        r = r.Intersected({0, 0, options.screenSize.width, options.screenSize.height});
        if (!active)
            plat::SetActiveWindow(nullptr);  // showing it maximised activated it
    }
    if (active)
        plat::SetActiveWindow(frame);
    plat::test::RunUntilIdle();
    const bool saved = plat::SaveScreenPng(argv[1]);
    std::printf("%d %d %d %d\n", r.left, r.top, r.right, r.bottom);
    // The client area in screen pixels, where a frame keeps its status line.
    plat::Rect client{};
    plat::GetClientRect(frame, &client);
    plat::Point corner{0, 0};
    plat::ClientToScreen(frame, &corner);
    std::printf("client %d %d %d %d\n", corner.x, corner.y, corner.x + client.right, corner.y + client.bottom);
    plat::Shutdown();
    return saved ? 0 : 1;
}
