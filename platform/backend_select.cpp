// Chooses the backend at start: SDL when a display is named, headless when none is, and
// either one when asked for through YD_BACKEND. A choice that cannot be honoured (an
// unknown YD_BACKEND, a named display that cannot be opened) is refused with one line on
// stderr: falling back to a screen nobody sees would leave the user with nothing.
#include "plat/backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0 ? value : nullptr;
}

bool g_headlessNoted = false;  // the note about running headless went to stderr

std::unique_ptr<Backend> Headless(const char* why)
{
    if (!g_headlessNoted) {
        std::fprintf(stderr, "Yardowri: %s; running without a window (headless).\n", why);
        g_headlessNoted = true;
    }
    return CreateHeadlessBackend();
}

}  // namespace

void test::ForgetHeadlessNote() { g_headlessNoted = false; }

std::unique_ptr<Backend> CreateBackend()
{
    const char* asked = NonEmptyEnv("YD_BACKEND");
    if (asked != nullptr && std::strcmp(asked, "headless") == 0)
        return Headless("YD_BACKEND=headless");
    if (asked != nullptr && std::strcmp(asked, "sdl") != 0) {
        std::fprintf(stderr, "Yardowri: unknown YD_BACKEND value \"%s\" (use sdl or headless).\n", asked);
        return nullptr;
    }
    const char* x11 = NonEmptyEnv("DISPLAY");
    const char* wayland = NonEmptyEnv("WAYLAND_DISPLAY");
    if (x11 == nullptr && wayland == nullptr) {
        if (asked == nullptr) return Headless("no display is set (DISPLAY, WAYLAND_DISPLAY)");
        std::fprintf(stderr, "Yardowri: YD_BACKEND=sdl, but no display is set (DISPLAY, WAYLAND_DISPLAY).\n");
        return nullptr;
    }
    std::string why;
    auto sdl = CreateSdlBackend(&why);
    if (!sdl)
        std::fprintf(stderr, "Yardowri: cannot open the display \"%s\" (%s).\n", x11 != nullptr ? x11 : wayland,
                     why.c_str());
    return sdl;
}

Rect FitWindowToArea(Size asked, const Rect& usable)
{
    const int32_t w = std::max(1, std::min(asked.width, usable.Width()));
    const int32_t h = std::max(1, std::min(asked.height, usable.Height()));
    const int32_t left = usable.left + std::max(0, (usable.Width() - w) / 2);
    const int32_t top = usable.top + std::max(0, (usable.Height() - h) / 2);
    return {left, top, left + w, top + h};
}

}  // namespace plat
