// What the window manager shares with the rest of the platform layer (device contexts,
// menus, controls): the window record and the geometry queries drawing needs.
// Not for the program: it only sees HWND values.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"
#include "plat/region.h"

namespace plat {

// Screen coordinates. The pixels of the window (or of its client area only) that are not
// covered by windows above it, clipped to every parent's client area; empty when the
// window or any parent is hidden, or when hwnd is not a window.
Region WindowVisibleRegion(HWND hwnd, bool clientOnly);

// Screen position of the client area's top-left pixel.
Point ClientOriginOnScreen(HWND hwnd);

// The whole window (frame included) in screen coordinates.
Rect WindowRectOnScreen(HWND hwnd);

// Screen buffer management for the start-up, shut-down and idle present (screen.cpp).
// Allocates the screen (all black) and marks it all dirty.
void ScreenCreate(Size size);
void ScreenDestroy();
// The dirty area gathered since the last call; clears it.
Rect ScreenTakeDirty();

}  // namespace plat
