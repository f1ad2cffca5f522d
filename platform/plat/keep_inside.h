// Fitting a window's rectangle into the room it has: the one rule the window manager uses
// for windows on a smaller screen and MDI children in a smaller client area, and the
// program for the windows a document opens at their saved places.
#pragma once

#include <algorithm>

#include "plat/geometry.h"

namespace plat {

// Where a window's rectangle goes to lie within `area`: one allowed to change size (`sizable`)
// is first cut to the area's width and height, then it moves by as little as it takes until
// as much of it as fits is inside, its top-left corner first, so that its caption and the
// buttons along it stay in reach. A rectangle already inside comes back unchanged.
[[nodiscard]] constexpr Rect KeptInside(Rect r, const Rect& area, bool sizable)
{
    if (sizable) {
        r.right = r.left + std::min(r.Width(), area.Width());
        r.bottom = r.top + std::min(r.Height(), area.Height());
    }
    const int32_t left = std::max(area.left, std::min(r.left, area.right - r.Width()));
    const int32_t top = std::max(area.top, std::min(r.top, area.bottom - r.Height()));
    return r.Offsetted(left - r.left, top - r.top);
}

}  // namespace plat
