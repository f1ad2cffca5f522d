#include "document/edit_pane.h"

#include <algorithm>
#include <cstdlib>

int32_t ChooseDragLock(int32_t dx, int32_t dy)
{
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t m = std::min(ax, ay);
    if (std::abs(ax - ay) / 2 < m)
        return kDragLockDiagonal;
    if (ax == ay)
        return kDragLockNone;
    return ay < ax ? kDragLockHorizontal : kDragLockVertical;
}

plat::Point ApplyDragLock(plat::Point point, plat::Point press, int32_t lock)
{
    switch (lock) {
    case kDragLockHorizontal:
        point.y = press.y;
        break;
    case kDragLockVertical:
        point.x = press.x;
        break;
    case kDragLockDiagonal: {
        const int32_t dx = point.x - press.x;
        const int32_t dy = point.y - press.y;
        const int32_t m = std::min(std::abs(dx), std::abs(dy));
        point.x = press.x + (dx < 0 ? -m : m);
        point.y = press.y + (dy < 0 ? -m : m);
        break;
    }
    default:
        break;
    }
    return point;
}

int32_t SnapRotateAngle(int32_t degrees) { return ((degrees + 7) / 15) * 15; }

int32_t SnapRulerAngle(int32_t degrees)
{
    int32_t snapped = ((degrees + 2) / 5) * 5;
    if (snapped >= 360)
        snapped -= 360;
    return snapped;
}

namespace {

Fixed AxisRatio(int64_t numerator, int64_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return 0x10000;
    const int64_t ratio = numerator * 0x10000 / denominator;
    return static_cast<Fixed>(std::clamp<int64_t>(ratio, INT32_MIN, INT32_MAX));
}

}  // namespace

V_ScaleRatio RatioOfRects(plat::Point a, plat::Point b, plat::Point e, int32_t uniform)
{
    V_ScaleRatio r;
    r.x = AxisRatio(static_cast<int64_t>(a.x) - e.x, static_cast<int64_t>(b.x) - e.x);
    r.y = AxisRatio(static_cast<int64_t>(a.y) - e.y, static_cast<int64_t>(b.y) - e.y);
    if (uniform != 0)
        r.x = r.y = std::max(r.x, r.y);
    return r;
}

int32_t SidesFromText(const char* text, int32_t current)
{
    // As "%i" reads it (decimal, 0x hex, 0 octal), without its overflow on long digits.
    int64_t value = current;
    if (text != nullptr) {
        char* end = nullptr;
        const long long read = std::strtoll(text, &end, 0);
        if (end != text)
            value = read;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, 3, 32));
}
