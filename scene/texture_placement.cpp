// Texture coordinates of a flat outline (see texture_placement.h).
#include "scene/texture_placement.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "framework/unit_length.h"
#include "scene/vector3.h"

namespace {

// Differences of coordinates wrap as 16.16 arithmetic does; computed unsigned so a wide
// outline cannot make the subtraction undefined.
Fixed WrappingSub(Fixed a, Fixed b)
{
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The axis's multiplier: its repeat value, or the real-size ratio described in the header.
Fixed AxisFactor(int32_t realSize, Fixed extent, int32_t imageSpan, Fixed pixelsPerUnit,
                 int32_t sizeUnit, Fixed repeat, double metresPerUnit)
{
    if (realSize == 0)
        return repeat;
    const double a = FixedToDouble(extent) * metresPerUnit;
    // No pixels per unit gives no image length: the numerator stands alone, as for any
    // other zero denominator.
    const double b = pixelsPerUnit != 0 ? imageSpan / FixedToDouble(pixelsPerUnit) : 0.0;
    const double c = UnitToMetres(sizeUnit) * b;
    return c != 0.0 ? DoubleToFixed(a / c) : DoubleToFixed(a);
}

}  // namespace

int32_t FitPointsToRect(const V_Array& points, V_Array*& target, const plat::Rect& bufferRect,
                        const plat::Rect& imageRect, int32_t realSizeX, int32_t realSizeY,
                        int32_t sizeUnitX, int32_t sizeUnitY, Fixed pixelsPerUnitX,
                        Fixed pixelsPerUnitY, Fixed repeatX, Fixed repeatY, double metresPerUnit)
{
    const int32_t n = points.ElementSize() == static_cast<int32_t>(sizeof(V_Point2)) ? points.Count() : 0;
    bool made = false;
    if (target == nullptr) {
        target = NewObject<V_Array>();
        if (target == nullptr)
            return kArrayOutOfMemory;
        if (const int32_t r = target->Init(0, static_cast<int32_t>(sizeof(V_Point2)), kFittedPointsGrowStep); r != 0) {
            target->Destroy();
            target = nullptr;
            return r;
        }
        made = true;
    }
    if (const int32_t r = target->SetCount(n); r != 0) {
        if (made) {
            target->Destroy();
            target = nullptr;
        }
        return r;
    }
    if (n == 0)
        return 0;

    const auto* in = static_cast<const V_Point2*>(points.Data());
    auto* out = static_cast<V_Point2*>(target->Data());
    Fixed minX = std::numeric_limits<Fixed>::max(), minY = minX;
    Fixed maxX = std::numeric_limits<Fixed>::min(), maxY = maxX;
    for (int32_t i = 0; i < n; ++i) {
        minX = std::min(minX, in[i].x);
        minY = std::min(minY, in[i].y);
        maxX = std::max(maxX, in[i].x);
        maxY = std::max(maxY, in[i].y);
    }
    const Fixed extentX = std::max<Fixed>(WrappingSub(maxX, minX), 1);
    const Fixed extentY = std::max<Fixed>(WrappingSub(maxY, minY), 1);
    const int64_t spanX = static_cast<int64_t>(bufferRect.right) - bufferRect.left - 1;
    const int64_t spanY = static_cast<int64_t>(bufferRect.bottom) - bufferRect.top - 1;
    const Fixed factorX = AxisFactor(realSizeX, extentX, imageRect.right - imageRect.left,
                                     pixelsPerUnitX, sizeUnitX, repeatX, metresPerUnit);
    const Fixed factorY = AxisFactor(realSizeY, extentY, imageRect.bottom - imageRect.top,
                                     pixelsPerUnitY, sizeUnitY, repeatY, metresPerUnit);
    for (int32_t i = 0; i < n; ++i) {
        // The fraction of the extent (0 to 1.0), times the buffer span in whole pixels;
        // products beyond 32 bits wrap as the 16.16 routines' results do.
        const Fixed fx = FixedDiv(WrappingSub(in[i].x, minX), extentX);
        const Fixed fy = FixedDiv(WrappingSub(in[i].y, minY), extentY);
        Fixed u = static_cast<Fixed>(static_cast<uint32_t>(static_cast<int64_t>(fx) * spanX));
        const Fixed v = static_cast<Fixed>(static_cast<uint32_t>(static_cast<int64_t>(fy) * spanY));
        u = static_cast<Fixed>(static_cast<uint32_t>(u) + (static_cast<uint32_t>(bufferRect.left) << 16));
        out[i] = V_Point2{FixedMul(u, factorX), FixedMul(v, factorY)};
    }
    return 0;
}

uint64_t NextMappingStamp()
{
    // 64 bits: at a billion stamps a second the count would take centuries to come round.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t FitPointsToRect(const V_Array& points, V_Array*& target, const V_MappingValues& values,
                        double metresPerUnit)
{
    return FitPointsToRect(points, target, values.bufferRect, values.imageRect, values.realSizeX, values.realSizeY,
                           values.sizeUnitX, values.sizeUnitY, values.pixelsPerUnitX, values.pixelsPerUnitY,
                           values.repeatX, values.repeatY, metresPerUnit);
}
