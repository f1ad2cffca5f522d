// The one virtual screen every top-level window lives on. The window manager creates it
// at start (plat/window.h: the platform's start-up call) with the backend's size; drawing
// through device contexts marks what changed, and the dirty area is presented when the
// message queue goes idle.
#pragma once

#include "plat/backend.h"
#include "plat/geometry.h"

namespace plat {

// The screen's pixels; valid from the platform's start-up until its shut-down.
Framebuffer& ScreenBuffer();
// Notes that pixels in r (screen coordinates) changed and must be presented.
void MarkScreenDirty(const Rect& r);

}  // namespace plat
