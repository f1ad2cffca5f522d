// The alert icons (information, exclamation, stop, question): 32 x 32 colour pictures the
// message boxes and alert panes show; and the program's own icon, a tree on a lawn.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <vector>

namespace plat {

// The same handle type as plat/window.h's (a window class's icon); the twin declarations
// must stay alike.
using HICON = void*;

// IDI_APPLICATION is the program's own picture, which the real window shows as its icon.
constexpr int IDI_APPLICATION = 32512;
constexpr int IDI_HAND = 32513, IDI_ERROR = 32513, IDI_QUESTION = 32514,
              IDI_EXCLAMATION = 32515, IDI_WARNING = 32515, IDI_ASTERISK = 32516,
              IDI_INFORMATION = 32516;

// With a null instance one of the icons above (IDI_*); null for anything else. Icons are
// shared and live as long as the process.
HICON LoadIcon(const void* instance, int id);
// Draws the icon with its top-left at (x, y); clear pixels leave the picture as it was.
// Drawn as a plain copy whatever the context's mix. False for a bad context or icon.
bool DrawIcon(HDC hdc, int x, int y, HICON icon);
// Icons are shared and never freed; answers true for an icon handle.
bool DestroyIcon(HICON icon);

// The picture: 32-bit ARGB (alpha 0 clear, 255 opaque), rows top-down.
struct IconImage {
    Size size;
    std::vector<uint32_t> argb;
};
bool GetIconImage(HICON icon, IconImage* out);

}  // namespace plat
