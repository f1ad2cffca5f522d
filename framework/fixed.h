// 16.16 fixed-point arithmetic: the number format of world coordinates, transforms and
// angles, its rounding and overflow rules, the status the routines report through, the
// 256-step sine tables and the small integer helpers built beside them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// A 16.16 number: the upper 16 bits are the signed integer part, the lower 16 bits the
// fraction. 1.0 is 0x10000, -1.0 is 0xFFFF0000; the range is -32768.0 to 32767.99998.
// Plain int32_t so stored values and callers see exactly the bits.
using Fixed = int32_t;

// ---- Status of the last operation ------------------------------------------------------

// Values of gFixedStatus.
inline constexpr int32_t kFixedStatusOk = 0;
inline constexpr int32_t kFixedStatusOverflow = 1;
inline constexpr int32_t kFixedStatusDivideByZero = 2;

// Status of the most recent routine that reports one (each starts by setting it to 0).
// Callers that chain operations read it after each step. One thread only.
extern int32_t gFixedStatus;
// Integer part of the last result as the routine computed it, wider than 16 bits so a
// caller can see how far a result overflowed. Set by FixedMul, FixedMulHigh, FixedAdd,
// FixedSub and FixedShift (n >= 0); FixedDiv and FixedMulShort leave it alone.
extern int32_t gFixedHigh;

// Every 16.16 multiplication and division of the program goes through these two, so a
// faster implementation can replace them in one place. They hold FixedMul and FixedDiv
// (declared below), as constants every caller sees, so calls through them inline.
using FixedBinaryOp = Fixed (*)(Fixed, Fixed);
inline Fixed FixedMul(Fixed a, Fixed b);
inline Fixed FixedDiv(Fixed a, Fixed b);
inline constexpr FixedBinaryOp gFixedMul = &FixedMul;
inline constexpr FixedBinaryOp gFixedDiv = &FixedDiv;

// a b / 65536 rounded half away from zero, as gFixedMul rounds, in 64 bits: equal to
// gFixedMul wherever its result fits in 32 bits, and exact for a 64-bit a (wide clip
// distances, transformed normals) where gFixedMul would wrap.
[[nodiscard]] constexpr int64_t FixedMulWide(int64_t a, int64_t b)
{
    if (a == static_cast<int32_t>(a) && b == static_cast<int32_t>(b)) {
        // Transformed normals and most distances: the product fits in 63 bits.
        const int64_t p = a * b;
        const int64_t m = p < 0 ? -p : p;
        const int64_t r = (m + 0x8000) >> 16;
        return p < 0 ? -r : r;
    }
    const __int128 p = static_cast<__int128>(a) * b;
    const __int128 m = p < 0 ? -p : p;
    const auto r = static_cast<int64_t>((m + 0x8000) >> 16);
    return p < 0 ? -r : r;
}

// ---- Constants (the true value times 65536, rounded to nearest) -------------------------

inline constexpr Fixed gFixedZero = 0;
inline constexpr Fixed gFixedOne = 0x10000;
inline constexpr Fixed gFixedPi = 0x3243F;
inline constexpr Fixed gFixedHalfPi = 0x19220;
inline constexpr Fixed gFixedTwoPi = 0x6487F;
inline constexpr Fixed gFixedDegPerRad = 0x394BB8;
// -32767.0 and 32767.0: the bounds to which view code clamps coordinates.
inline constexpr Fixed gFixedMinCoord = -0x7FFF0000;  // bits 0x80010000
inline constexpr Fixed gFixedMaxCoord = 0x7FFF0000;

// ---- Named conversions -----------------------------------------------------------------

// Whole units to 16.16; values beyond +-32767 wrap.
[[nodiscard]] constexpr Fixed IntToFixed(int32_t n)
{
    return static_cast<Fixed>(static_cast<uint32_t>(n) << 16);
}
// The integer part: arithmetic shift, so it rounds toward minus infinity (-0.5 gives -1).
[[nodiscard]] constexpr int32_t FixedFloor(Fixed a) { return a >> 16; }
// Whole units for screen coordinates and pixel sizes: round half up, i.e. the integer
// part plus 1 when the fraction is 0x8000 or more (-0.5 gives 0, -1.5 gives -1).
[[nodiscard]] constexpr int32_t FixedRound(Fixed a)
{
    return (a >> 16) + ((a & 0x8000) != 0 ? 1 : 0);
}

// x * 65536 truncated toward zero to 64 bits and kept to the low 32 bits, so values
// beyond the 16.16 range wrap (40000.0 gives 0x9C400000). NaN and values beyond the
// 64-bit range give 0.
[[nodiscard]] Fixed DoubleToFixed(double x);
[[nodiscard]] double FixedToDouble(Fixed a);

// ---- Arithmetic ------------------------------------------------------------------------
// The magnitude of 0x80000000 (-32768.0) is taken as 2^31; results for it are wrapped like
// any other overflow.

// a * b rounded to the nearest 1/65536, halves away from zero. Shortcuts for 0 and 1.0
// leave gFixedHigh at 0. Otherwise gFixedHigh is the signed integer part of the exact
// rounded product; a magnitude of 32768.0 or more sets the overflow status and the
// result is returned wrapped to 32 bits.
inline Fixed FixedMul(Fixed a, Fixed b);
// a / b truncated toward zero. b == 0 (with a != 0) gives 0x7FFFFFFF and status 2,
// whatever the sign of a; 0 / 0 is 0 with status 0. A quotient of 32768.0 or more keeps
// only the low 16 bits of its integer part and sets the overflow status. For operands
// whose remainder needs more than 16 bits the fraction can be a few units of 1/65536 low.
// Leaves gFixedHigh.
inline Fixed FixedDiv(Fixed a, Fixed b);
// a * b / 2^32 (the integer product of two 16.16 numbers), rounded half away from zero
// in two steps: the low partial product is rounded first. Sets gFixedHigh to the signed
// result and the overflow status when its magnitude is above 0xFFFF.
Fixed FixedMulHigh(Fixed a, Fixed b);
// a * s / 2^n, the magnitude truncated (so toward zero) and wrapped to 32 bits; n <= 0
// multiplies by 2^-n. Meant for n from about -8 to 16. Status 0; leaves gFixedHigh.
Fixed FixedMulShort(Fixed a, int16_t s, int32_t n);
// Wrapping sum and difference, no overflow reported; gFixedHigh = the sum or difference
// of the two integer parts, without the carry from the fractions.
Fixed FixedAdd(Fixed a, Fixed b);
Fixed FixedSub(Fixed a, Fixed b);
// a << n (wrapping) for n >= 0, a >> -n (arithmetic) for n < 0. For n >= 0 gFixedHigh is
// the integer part shifted left by n and the overflow status is set when that lies
// outside -0x7FFF..0x7FFF (so -32768 counts as overflow).
Fixed FixedShift(Fixed a, int32_t n);
// Two's complement negation, wrapping; touches neither global.
[[nodiscard]] constexpr Fixed FixedNeg(Fixed a)
{
    return static_cast<Fixed>(0u - static_cast<uint32_t>(a));
}

// FixedMul and FixedDiv are defined here rather than out of line: the walk frame's
// clipping and edge set-up call them hundreds of thousands of times a frame, and a call
// costs about as much as the arithmetic.
namespace fixed_detail {

// Magnitudes are worked in unsigned and 64-bit integers so that every wrap is explicit:
// 0x80000000 has the magnitude 2^31, and results that do not fit are cut to their low 32
// bits on purpose, never by signed overflow.
[[nodiscard]] constexpr uint32_t Magnitude(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return v < 0 ? 0u - u : u;
}

// Applies a sign to a 32-bit magnitude, wrapping.
[[nodiscard]] constexpr int32_t WithSign(uint32_t magnitude, bool negative)
{
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

}  // namespace fixed_detail

inline Fixed FixedMul(Fixed a, Fixed b)
{
    gFixedStatus = kFixedStatusOk;
    gFixedHigh = 0;
    if (a == 0 || b == 0) return 0;
    if (a == gFixedOne) return b;
    if (b == gFixedOne) return a;

    const bool negative = (a < 0) != (b < 0);
    // The four 16 x 16 partial products with the low one rounded at bit 15 sum to exactly
    // this: the magnitude product over 65536, rounded half up.
    const uint64_t product = uint64_t{fixed_detail::Magnitude(a)} * fixed_detail::Magnitude(b);
    const uint64_t rounded = (product + 0x8000) >> 16;
    const auto high = static_cast<int32_t>(rounded >> 16);  // at most 2^30
    if (high > 0x7FFF) gFixedStatus = kFixedStatusOverflow;
    gFixedHigh = negative ? -high : high;
    return fixed_detail::WithSign(static_cast<uint32_t>(rounded), negative);
}

inline Fixed FixedDiv(Fixed a, Fixed b)
{
    gFixedStatus = kFixedStatusOk;
    if (a == 0) return 0;
    if (b == gFixedOne) return a;

    const bool negative = (a < 0) != (b < 0);
    const uint32_t num = fixed_detail::Magnitude(a);
    const uint32_t den = fixed_detail::Magnitude(b);
    if (den == 0) {
        gFixedStatus = kFixedStatusDivideByZero;
        return 0x7FFFFFFF;
    }

    const uint32_t quotient = num / den;
    const uint32_t remainder = num % den;
    // The integer part keeps only 16 bits; say so when it did not fit.
    if (quotient > 0x7FFF) gFixedStatus = kFixedStatusOverflow;

    uint32_t fraction;
    if (remainder <= 0xFFFF) {
        fraction = (remainder << 16) / den;
    } else {
        // Normalise the remainder to the top bit and shrink the divisor to match, rounding
        // the divisor up: keeps the division in 32 bits and errs low, as stored results do.
        const auto bits = static_cast<int32_t>(std::bit_width(remainder));  // 17..32
        const uint32_t shifted = remainder << (32 - bits);
        const int32_t drop = bits - 16;
        const auto reduced = static_cast<uint32_t>((uint64_t{den} + (uint64_t{1} << drop) - 1) >> drop);
        fraction = shifted / reduced;
    }
    const uint32_t result = ((quotient & 0xFFFF) << 16) | (fraction & 0xFFFF);
    return negative ? FixedNeg(static_cast<Fixed>(result)) : static_cast<Fixed>(result);
}

// ---- Integer and double helpers ----------------------------------------------------------

// 1 when a > b, -1 when a < b, 0 when equal (signed).
[[nodiscard]] constexpr int32_t CompareInt(int32_t a, int32_t b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}
// Square root of a double; a negative x gives 1.0.
[[nodiscard]] double SafeSqrt(double x);
// Number of significant bits: 0 for 0, 32 when the top bit is set.
[[nodiscard]] int32_t BitLength(uint32_t u);
// Integer square root. a <= 1 comes back unchanged (negatives too); from 6 on the result is
// the floor of the root but never above 32766; 2, 3, 4 and 5 give 0, 0, 1 and 1, the answers
// of the bisection it was first written as, which callers rely on.
[[nodiscard]] int32_t IntSqrt(int32_t a);

// ---- Sine tables and small rotations -------------------------------------------------------
// 256 steps per turn: entry i stands for 2 pi i / 256; the cosine of step i is the sine of
// step (i + 64) & 255.

namespace fixed_detail {

// Sine by its Taylor series, exact enough to round 32768 sin x correctly. Only used to
// build the tables below at compile time; a test checks them against std::sin.
constexpr double TaylorSine(double x)
{
    double term = x;
    double sum = x;
    for (int k = 1; k < 30; ++k) {
        term *= -x * x / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

template <typename T>
constexpr std::array<T, 256> MakeSineTable(double scale, int32_t low, int32_t high)
{
    std::array<T, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Reduce to the first quadrant so the series sees x <= pi / 2.
        const int half = i & 127;
        const int step = half <= 64 ? half : 128 - half;
        const double magnitude = scale * TaylorSine(step * (3.14159265358979323846 / 128.0));
        auto rounded = static_cast<int32_t>(magnitude + 0.5);  // no exact halves occur
        if (i >= 128) rounded = -rounded;
        if (rounded < low) rounded = low;
        if (rounded > high) rounded = high;
        table[static_cast<std::size_t>(i)] = static_cast<T>(rounded);
    }
    return table;
}

}  // namespace fixed_detail

// 128 sin, rounded to nearest and limited to -128..127 (entry 64 is 127, entry 192 -128).
inline constexpr std::array<int8_t, 256> gByteSineTable =
    fixed_detail::MakeSineTable<int8_t>(128.0, -128, 127);
// 32768 sin, rounded to nearest and limited to -32768..32767.
inline constexpr std::array<int16_t, 256> gSineTable =
    fixed_detail::MakeSineTable<int16_t>(32768.0, -32768, 32767);

// Turns the integer 2-vector (x, y) in place by angle, in 1/16384 of a turn (64 units per
// table step): x' = (x cos + y sin) >> 7, y' = (y cos - x sin) >> 7 with the byte table,
// so results round toward minus infinity and shrink by up to 127/128. Any angle works;
// the table step is taken modulo 256. Results wrap to 32 bits.
void RotateByAngle(int32_t& x, int32_t& y, int32_t angle);
