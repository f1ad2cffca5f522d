// What the Xvfb stage programs share. Each starts as yardowri does and, once the main loop
// runs, goes through its stages from a hidden announcer window, printing the lines its
// script waits for. Header only: every stage program is one source file.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>

#include "app/app_main.h"
#include "framework/app_init.h"
#include "plat/message.h"
#include "plat/window.h"

namespace stage_program {

inline plat::HWND g_announcer = nullptr;
inline int g_failures = 0;
inline void (*g_runStages)() = nullptr;
inline std::function<void()> g_announce;
inline char g_instanceToken;

constexpr uint32_t kAnnounceMessage = plat::WM_USER + 91;
constexpr uint32_t kRunStagesMessage = plat::WM_USER + 92;

inline void Print(const char* format, auto... values)
{
    std::printf(format, values...);
    std::fflush(stdout);
}

// Runs `announce` at the next turn of whichever loop runs (a dialog's own, once shown).
inline void AnnounceLater(std::function<void()> announce)
{
    g_announce = std::move(announce);
    plat::PostMessage(g_announcer, kAnnounceMessage, 0, 0);
}

inline plat::LRESULT AnnouncerProc(plat::HWND hwnd, uint32_t message, plat::WPARAM w, plat::LPARAM l)
{
    if (message == kAnnounceMessage) {
        if (std::function<void()> announce = std::move(g_announce))
            announce();
        return 0;
    }
    if (message == kRunStagesMessage) {
        g_runStages();
        return 0;
    }
    return plat::DefWindowProc(hwnd, message, w, l);
}

// Start-up's last step comes after the first document's frame: the stages start once the
// main loop runs.
inline void WatchStartup(const char* step)
{
    if (std::strcmp(step, "side panel") != 0)
        return;
    plat::WNDCLASS wc;
    wc.lpfnWndProc = AnnouncerProc;
    wc.lpszClassName = "StageAnnouncer";
    plat::RegisterClass(&wc);
    g_announcer = plat::CreateWindowEx(0, "StageAnnouncer", "", plat::WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       nullptr, nullptr);
    plat::PostMessage(g_announcer, kRunStagesMessage, 0, 0);
}

// Runs the program with `runStages` as its stages (which end by closing the frame); the
// exit code is 0 when the loop ended well, start-up reached its last step and no stage
// counted a failure. `name` prefixes the messages.
inline int Run(const char* name, void (*runStages)())
{
    if (!plat::Startup()) {
        std::fprintf(stderr, "%s: the window system could not start\n", name);
        return 1;
    }
    g_runStages = runStages;
    gStartupObserver = WatchStartup;
    const int code = WinMain(&g_instanceToken, nullptr, "", plat::SW_SHOWNORMAL);
    if (g_announcer != nullptr)
        plat::DestroyWindow(g_announcer);
    plat::Shutdown();
    if (g_announcer == nullptr)
        std::fprintf(stderr, "%s: start-up ended before its last step\n", name);
    return code == 0 && g_announcer != nullptr && g_failures == 0 ? 0 : 1;
}

}  // namespace stage_program
