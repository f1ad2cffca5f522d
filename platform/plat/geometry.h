// Small value types for screen geometry. Rectangles are half-open: right and bottom are
// one past the last pixel, so a rectangle covers [left, right) x [top, bottom).
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    [[nodiscard]] constexpr int32_t Width() const { return right - left; }
    [[nodiscard]] constexpr int32_t Height() const { return bottom - top; }
    [[nodiscard]] constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    [[nodiscard]] constexpr bool Contains(Point p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // Changed copies.
    [[nodiscard]] constexpr Rect Offsetted(int32_t dx, int32_t dy) const
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    [[nodiscard]] constexpr Rect Intersected(const Rect& o) const
    {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
               std::min(bottom, o.bottom)};
        return r.IsEmpty() ? Rect{} : r;
    }
    // The smallest rectangle holding both; an empty operand adds nothing.
    [[nodiscard]] constexpr Rect United(const Rect& o) const
    {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    // Changes in place.
    constexpr void OffsetBy(int32_t dx, int32_t dy) { *this = Offsetted(dx, dy); }
    constexpr void Inflate(int32_t dx, int32_t dy)
    {
        left -= dx; top -= dy; right += dx; bottom += dy;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace plat
