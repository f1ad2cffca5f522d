// The yardowri program: starts the window system and runs WinMain with the arguments as
// the command tail.
#include "app/app_main.h"
#include "plat/window.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
char g_instanceToken;  // the module instance has no other meaning here
}

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // Start-up and every frame make and free large images (pages, offscreens, textures).
    // Freed memory up to 64 MB is kept for the next ones instead of going back to the
    // system and coming again as fresh pages, each of which costs a fault; start-up takes
    // half the page faults and about half the CPU time so.
    (void)mallopt(M_MMAP_THRESHOLD, 64 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    if (const int status = HandleProgramOptions(argc, argv, stdout, stderr); status >= 0)
        return status;
    if (WantsStartTimes(argc, argv))
        SetStartTimesReport(stdout);
    if (!plat::Startup())
        return kStartupFailedStatus;  // the window system said why
    const std::string tail = CommandTailFromArguments(argc, argv);
    // The program's frame is the whole of the real window: it starts maximised on the
    // screen, and a maximised frame follows the screen when the real window is resized.
    const int code = WinMain(&g_instanceToken, nullptr, tail, plat::SW_SHOWMAXIMIZED);
    plat::Shutdown();
    return code;
}
