// The yardowri program: starts the window system and runs WinMain with the arguments as
// the command tail.
#include <cstdio>

#include "app/app_main.h"
#include "plat/window.h"

namespace {
char g_instanceToken;  // the module instance has no other meaning here
}

int main(int argc, char** argv)
{
    if (!plat::Startup()) {
        std::fprintf(stderr, "Yardowri: the window system could not start.\n");
        return 1;
    }
    const std::string tail = CommandTailFromArguments(argc, argv);
    const int code = WinMain(&g_instanceToken, nullptr, tail, plat::SW_SHOWNORMAL);
    plat::Shutdown();
    return code;
}
