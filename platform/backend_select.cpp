// Chooses the backend at start: SDL when a display is there, headless otherwise, and
// either one when asked for through YD_BACKEND.
#include "plat/backend.h"

#include <cstdlib>
#include <cstring>

namespace plat {

std::unique_ptr<Backend> CreateBackend()
{
    const char* asked = std::getenv("YD_BACKEND");
    if (asked != nullptr && std::strcmp(asked, "headless") == 0) return CreateHeadlessBackend();
    if (asked != nullptr && std::strcmp(asked, "sdl") == 0) return CreateSdlBackend();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
    if (display) {
        if (auto sdl = CreateSdlBackend()) return sdl;
    }
    return CreateHeadlessBackend();
}

}  // namespace plat
