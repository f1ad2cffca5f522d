// The X error handlers the SDL backend installs before SDL starts and again once SDL runs
// on X. Xlib's default handler ends the program with status 1 on any error, and at
// shut-down a request can race the destruction of a window (BadWindow) harmlessly; those
// are ignored, others are reported and the program goes on. Kept apart so that Xlib's
// macros stay out of the backend.
//
// A lost connection (the X server went away) is another matter: nothing can be shown or
// asked any more, and Xlib's own handler would exit through the program's destructors,
// which talk to the dead connection again and spin there. The program ends at once.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "plat/codepage.h"

namespace plat {

// The exit status of a program whose display went away.
constexpr int kLostDisplayStatus = 3;

namespace {

int ReportXError(Display*, XErrorEvent* e)
{
    if (e->error_code != BadWindow)
        std::fprintf(stderr, "X error %d (request %d.%d)\n", e->error_code, e->request_code,
                     e->minor_code);
    return 0;
}

[[noreturn]] int EndOnLostDisplay(Display*)
{
    std::fputs("Yardowri: the connection to the display was lost.\n", stderr);
    _exit(kLostDisplayStatus);
}

}  // namespace

void InstallX11ErrorHandler()
{
    XSetErrorHandler(ReportXError);
    XSetIOErrorHandler(EndOnLostDisplay);
}

// Only X has a bell to ring; on another video driver the beep stays silent.
void RingX11Bell(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return;
    XBell(info.info.x11.display, 0);
    XFlush(info.info.x11.display);
}

// SDL sets _NET_WM_NAME in UTF-8, and WM_NAME too, whose type STRING is Latin-1 by X's
// rules: window managers that read the legacy name showed "Ã©" for "é". It is set again
// here in Latin-1 ('?' for characters Latin-1 lacks); _NET_WM_NAME keeps every character.
void SetX11LegacyTitle(SDL_Window* window, const std::string& utf8)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return;
    std::string latin1 = Latin1FromUtf8(utf8);
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(latin1.data());
    property.encoding = XA_STRING;
    property.format = 8;
    property.nitems = latin1.size();
    XSetWMName(info.info.x11.display, info.info.x11.window, &property);
    XFlush(info.info.x11.display);
}

// A window manager that follows the desktop conventions names a window of its own on the
// root window (_NET_SUPPORTING_WM_CHECK), and that window names itself the same way; a
// property left behind by one that has gone names a window that no longer says so.
bool X11WindowManagerRunning(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr)
        return false;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named = [&](::Window on, ::Window* out) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format,
                                              &count, &after, &data);
        const bool found = status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr;
        if (found) *out = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr) XFree(data);
        return found;
    };
    ::Window wm = 0, self = 0;
    return named(DefaultRootWindow(display), &wm) && wm != 0 && named(wm, &self) && self == wm;
}

bool X11ErrorHandlerIsOurs()
{
    const XErrorHandler current = XSetErrorHandler(ReportXError);
    XSetErrorHandler(current);
    return current == ReportXError;
}

}  // namespace plat
