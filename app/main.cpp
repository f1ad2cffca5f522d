// The yardowri program: starts the window system and runs WinMain with the arguments as
// the command tail.
#include "app/app_main.h"
#include "framework/global_memory.h"
#include "plat/signals.h"
#include "plat/window.h"

namespace {
char g_instanceToken;  // the module instance has no other meaning here
}

int main(int argc, char** argv)
{
    TuneProgramHeap();
    if (const int status = HandleProgramOptions(argc, argv, stdout, stderr); status >= 0)
        return status;
    if (WantsStartTimes(argc, argv))
        SetStartTimesReport(stdout);
    // A logout, a closed terminal or Ctrl+C ends the session as a quit does, keeping unsaved
    // changes in recovery copies (files/recovery.h).
    (void)plat::InstallTerminationSignals();
    if (!plat::Startup())
        return kStartupFailedStatus;  // the window system said why
    const std::string tail = CommandTailFromArguments(argc, argv);
    SetCommandWords(CommandWordsFromArguments(argc, argv));
    // The program's frame is the whole of the real window: it starts maximised on the
    // screen, and a maximised frame follows the screen when the real window is resized.
    const int code = WinMain(&g_instanceToken, nullptr, tail, plat::SW_SHOWMAXIMIZED);
    plat::Shutdown();
    return code;
}
