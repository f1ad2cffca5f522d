// Opens the About screen on the real screen, as the Help menu's About item will, for
// run_about.sh to photograph and close with a key. The program runs as yardowri does;
// once its main loop runs it shows the About screen and prints, when the screen's window
// shows,
//     ready about <left> <top> <right> <bottom>   (the window, screen pixels)
// and, once a key or click ended it,
//     closed about <seconds it stayed>
// Then it closes the frame and ends as usual, with exit code 0.
#include <chrono>

#include "framework/splash.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

void RunStages()
{
    gSplashShownHook = [](plat::HWND window) {
        plat::Rect r{};
        plat::GetWindowRect(window, &r);
        Print("ready about %d %d %d %d\n", r.left, r.top, r.right, r.bottom);
    };
    const auto start = std::chrono::steady_clock::now();
    ShowAboutBox();
    gSplashShownHook = nullptr;
    const auto stayed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    Print("closed about %d\n", static_cast<int>(stayed.count()));
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

}  // namespace

int main()
{
    return Run("about_shots", RunStages);
}
