// 16.16 fixed-point routines. Magnitudes are worked in unsigned and 64-bit integers so
// that every wrap is explicit: 0x80000000 has the magnitude 2^31, and results that do not
// fit are cut to their low 32 bits on purpose, never by signed overflow.
#include "framework/fixed.h"

#include <bit>
#include <cmath>

int32_t gFixedStatus = 0;
int32_t gFixedHigh = 0;

namespace {

using fixed_detail::Magnitude;
using fixed_detail::WithSign;

int32_t LowWord(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

Fixed FixedMulHigh(Fixed a, Fixed b)
{
    gFixedStatus = kFixedStatusOk;
    const bool negative = (a < 0) != (b < 0);
    const uint32_t ma = Magnitude(a);
    const uint32_t mb = Magnitude(b);
    const uint64_t aH = ma >> 16, aL = ma & 0xFFFF, bH = mb >> 16, bL = mb & 0xFFFF;
    // Two roundings, low part first: this differs from one rounding of the whole product
    // in rare cases, and stored results depend on it.
    const uint64_t low = aL * bL;
    const uint64_t mid = aH * bL + aL * bH + (low >> 16) + ((low >> 15) & 1);
    const uint64_t magnitude = aH * bH + (mid >> 16) + ((mid >> 15) & 1);  // at most 2^30 + 1
    const auto high = static_cast<int32_t>(magnitude);
    if (high > 0xFFFF) gFixedStatus = kFixedStatusOverflow;
    gFixedHigh = negative ? -high : high;
    return gFixedHigh;
}

Fixed FixedMulShort(Fixed a, int16_t s, int32_t n)
{
    gFixedStatus = kFixedStatusOk;
    const bool negative = (a < 0) != (s < 0);
    const uint64_t product = uint64_t{Magnitude(a)} * Magnitude(s);  // below 2^47
    uint64_t magnitude;
    if (n > 0) {
        magnitude = n < 64 ? product >> n : 0;
    } else {
        magnitude = -n < 64 ? product << -n : 0;
    }
    return WithSign(static_cast<uint32_t>(magnitude), negative);
}

Fixed FixedAdd(Fixed a, Fixed b)
{
    gFixedStatus = kFixedStatusOk;
    gFixedHigh = (a >> 16) + (b >> 16);
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

Fixed FixedSub(Fixed a, Fixed b)
{
    gFixedStatus = kFixedStatusOk;
    gFixedHigh = (a >> 16) - (b >> 16);
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

Fixed FixedShift(Fixed a, int32_t n)
{
    gFixedStatus = kFixedStatusOk;
    if (n < 0) {
        // Beyond 31 places only the sign is left.
        return a >> (n < -31 ? 31 : -n);
    }
    // The integer part is at most 2^15 in magnitude, so 47 places still fit in 64 bits;
    // the overflow test uses the unwrapped value.
    const int64_t wide = int64_t{a >> 16} * (int64_t{1} << (n > 47 ? 47 : n));
    gFixedHigh = LowWord(static_cast<uint64_t>(wide));
    if (wide < -0x7FFF || wide > 0x7FFF) gFixedStatus = kFixedStatusOverflow;
    return n < 32 ? static_cast<Fixed>(static_cast<uint32_t>(a) << n) : 0;
}

Fixed DoubleToFixed(double x)
{
    const double scaled = std::trunc(x * 65536.0);
    // Anything not representable in 64 bits (NaN included) becomes 0.
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)) return 0;
    return LowWord(static_cast<uint64_t>(static_cast<int64_t>(scaled)));
}

double FixedToDouble(Fixed a) { return a / 65536.0; }

double SafeSqrt(double x) { return x < 0.0 ? 1.0 : std::sqrt(x); }

int32_t BitLength(uint32_t u) { return static_cast<int32_t>(std::bit_width(u)); }

int32_t IntSqrt(int32_t a)
{
    // The answers of the bisection this root was first written as, which callers rely on:
    // its starting bounds gave 0 for 2 and 3 and 1 for 4 and 5, and its upper bound held
    // the root at 32766. Everything else is the floor of the root, which the double root
    // gives exactly: below 2^31 no integer root is off by less than a double can tell.
    if (a <= 1) return a;
    if (a <= 5) return a <= 3 ? 0 : 1;
    if (a >= 32767 * 32767) return 32766;
    return static_cast<int32_t>(std::sqrt(static_cast<double>(a)));
}

void RotateByAngle(int32_t& x, int32_t& y, int32_t angle)
{
    // & 255 rather than % 256 so negative angles pick the right step.
    const auto step = static_cast<uint32_t>(angle >> 6) & 255u;
    const int64_t c = gByteSineTable[(step + 64) & 255u];
    const int64_t s = gByteSineTable[step];
    const int64_t ox = x;
    const int64_t oy = y;
    x = LowWord(static_cast<uint64_t>((ox * c + oy * s) >> 7));
    y = LowWord(static_cast<uint64_t>((oy * c - ox * s) >> 7));
}
