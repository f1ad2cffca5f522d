// The virtual screen's pixels and the dirty area waiting to be presented.
#include "plat/screen.h"
#include "window_internal.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace plat {

namespace {
// Owns the memory that g_screen.pixels points into; the two have to change together.
std::vector<uint32_t> g_screenPixels;
Rect g_screenDirty;
}  // namespace

// Also read by ScreenFill below.
static Framebuffer g_screen;

Framebuffer& ScreenBuffer() { return g_screen; }

// Clips to the screen, then grows the one dirty rectangle to hold both areas. Two small marks in
// opposite corners therefore make the whole screen dirty.
void MarkScreenDirty(const Rect& r)
{
    const Rect clipped = r.Intersected({0, 0, g_screen.width, g_screen.height});
    g_screenDirty = g_screenDirty.United(clipped);
}

void ScreenCreate(Size size)
{
    assert(size.width > 0 && size.height > 0);
    g_screenPixels.assign(static_cast<size_t>(size.width) * static_cast<size_t>(size.height),
                          0);
    // Taken after assign, which may move the storage. Pointers into an earlier screen do not
    // survive this call.
    g_screen.pixels = g_screenPixels.data();
    g_screen.width = size.width;
    g_screen.height = size.height;
    g_screen.pitchBytes = size.width * 4;
    // Everything starts dirty, so the first take returns the full screen.
    g_screenDirty = {0, 0, size.width, size.height};
}

void ScreenDestroy()
{
    g_screenPixels = {};
    g_screen = {};
    g_screenDirty = {};
}

// Hands over the dirty area and clears it in one step; whoever takes it has to present it, as the
// next call no longer reports it.
Rect ScreenTakeDirty()
{
    const Rect r = g_screenDirty;
    g_screenDirty = {};
    return r;
}

}  // namespace plat

namespace plat {

void ScreenFill(const Region& clip, const Rect& r, uint32_t pixel)
{
    for (const Rect& c : clip.Rects()) {
        const Rect f = c.Intersected(r).Intersected({0, 0, g_screen.width, g_screen.height});
        if (f.IsEmpty()) continue;
        for (int32_t y = f.top; y < f.bottom; ++y) {
            // Steps by width in pixels, which matches the pitch of width * 4 bytes that
            // ScreenCreate sets.
            uint32_t* row = g_screen.pixels + static_cast<size_t>(y) * static_cast<size_t>(g_screen.width);
            std::fill(row + f.left, row + f.right, pixel);
        }
        MarkScreenDirty(f);
    }
}

}  // namespace plat
