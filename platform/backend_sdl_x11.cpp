// The X error handler the SDL backend installs before SDL starts and again once SDL runs
// on X. Xlib's default handler ends the program with status 1 on any error, and at
// shut-down a request can race the destruction of a window (BadWindow) harmlessly; those
// are ignored, others are reported and the program goes on. Kept apart so that Xlib's
// macros stay out of the backend.
#include <X11/Xlib.h>

#include <cstdio>

namespace plat {

namespace {

int ReportXError(Display*, XErrorEvent* e)
{
    if (e->error_code != BadWindow)
        std::fprintf(stderr, "X error %d (request %d.%d)\n", e->error_code, e->request_code,
                     e->minor_code);
    return 0;
}

}  // namespace

void InstallX11ErrorHandler() { XSetErrorHandler(ReportXError); }

bool X11ErrorHandlerIsOurs()
{
    const XErrorHandler current = XSetErrorHandler(ReportXError);
    XSetErrorHandler(current);
    return current == ReportXError;
}

}  // namespace plat
