// 16.16 arithmetic: exact results at the rounding edges, the status and high-word
// reporting, and random operands against independent wide-integer references.
#include "framework/fixed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>

namespace {

constexpr Fixed kMinFixed = std::numeric_limits<int32_t>::min();
constexpr Fixed kMaxFixed = std::numeric_limits<int32_t>::max();

Fixed F(double v) { return static_cast<Fixed>(std::llround(v * 65536.0)); }
Fixed Bits(uint32_t u) { return static_cast<Fixed>(u); }

// Random operands that reach every region: full 32-bit values, small values, values
// near whole numbers and the extremes.
class Operands {
public:
    explicit Operands(uint64_t seed) : m_rng(seed) {}
    Fixed Next()
    {
        const auto raw = static_cast<uint32_t>(m_rng());
        switch (m_rng() % 6) {
        case 0: return Bits(raw);
        case 1: return static_cast<Fixed>(raw) >> (m_rng() % 31);
        case 2: return static_cast<Fixed>(raw & 0xFFFF) - 0x8000;
        case 3: return static_cast<Fixed>(static_cast<uint32_t>(raw) & 0xFFFF0000u);
        case 4: return static_cast<Fixed>((raw & 0xFFFF) | ((raw & 1) ? 0xFFFF8000u : 0x8000u));
        default: {
            static constexpr Fixed kEdges[] = {kMinFixed, kMinFixed + 1, kMaxFixed, -1, 1, 0x8000, -0x8000,
                                               0x10000, -0x10000, 0x7FFF, 0xFFFF};
            return kEdges[m_rng() % std::size(kEdges)];
        }
        }
    }

private:
    std::mt19937_64 m_rng;
};

// ---- Constants and conversions ----------------------------------------------------------

TEST(FixedConstants, AreTheTrueValuesRoundedToNearest)
{
    const double pi = std::acos(-1.0);
    EXPECT_EQ(gFixedPi, std::lround(pi * 65536.0));
    EXPECT_EQ(gFixedHalfPi, std::lround(pi / 2 * 65536.0));
    EXPECT_EQ(gFixedTwoPi, std::lround(2 * pi * 65536.0));
    EXPECT_EQ(gFixedDegPerRad, std::lround(180.0 / pi * 65536.0));
    EXPECT_EQ(gFixedOne, 65536);
    EXPECT_EQ(static_cast<uint32_t>(gFixedMinCoord), 0x80010000u);
    EXPECT_EQ(gFixedMinCoord, F(-32767.0));
    EXPECT_EQ(gFixedMaxCoord, F(32767.0));
}

TEST(FixedConstants, RoutinePointersHoldTheRoutines)
{
    EXPECT_EQ(gFixedMul, &FixedMul);
    EXPECT_EQ(gFixedDiv, &FixedDiv);
    EXPECT_EQ(gFixedMul(F(1.5), F(2.0)), F(3.0));
    EXPECT_EQ(gFixedDiv(F(3.0), F(2.0)), F(1.5));
}

TEST(FixedConversions, WholeUnits)
{
    struct Case { Fixed a; int32_t floor; int32_t round; };
    const Case cases[] = {
        {F(0.0), 0, 0},          {F(0.5), 0, 1},          {0x7FFF, 0, 0},
        {F(-0.5), -1, 0},        {F(-0.5) - 1, -1, -1},   {F(-1.5), -2, -1},
        {F(2.75), 2, 3},         {F(-2.75), -3, -3},      {F(-2.25), -3, -2},
        {kMaxFixed, 32767, 32768}, {kMinFixed, -32768, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(FixedFloor(c.a), c.floor);
        EXPECT_EQ(FixedRound(c.a), c.round);
    }
    EXPECT_EQ(IntToFixed(3), F(3.0));
    EXPECT_EQ(IntToFixed(-2), F(-2.0));
    EXPECT_EQ(IntToFixed(-32768), kMinFixed);
    EXPECT_EQ(IntToFixed(40000), Bits(0x9C400000u));  // wraps
}

TEST(FixedConversions, Doubles)
{
    struct Case { double x; Fixed expected; };
    const Case cases[] = {
        {1.5, 0x18000},
        {-1.7, -111411},                 // truncated toward zero, not floored
        {1.7, 111411},
        {40000.0, Bits(0x9C400000u)},    // wraps instead of saturating
        {-40000.0, Bits(0x63C00000u)},
        {65536.0 + 2.0, 0x20000},        // only the low 32 bits of the 64-bit value
        {1.0 / 131072.0, 0},             // half a unit truncates to 0
        {-32768.0, kMinFixed},
        {1e30, 0},                       // beyond 64 bits: defined, 0
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(DoubleToFixed(c.x), c.expected);
    }
    EXPECT_EQ(FixedToDouble(0x18000), 1.5);
    EXPECT_EQ(FixedToDouble(kMinFixed), -32768.0);
    EXPECT_EQ(FixedToDouble(1), 1.0 / 65536.0);
}

// ---- Multiplication --------------------------------------------------------------------

struct MulCase {
    Fixed a;
    Fixed b;
    Fixed result;
    int32_t status;
    int32_t high;
};

TEST(FixedMul, EdgeCases)
{
    const MulCase cases[] = {
        {F(1.5), F(2.0), F(3.0), 0, 3},
        {F(-1.5), F(2.0), F(-3.0), 0, -3},
        {F(-1.5), F(-2.0), F(3.0), 0, 3},
        {1, 0x8000, 1, 0, 0},             // half a unit rounds away from zero
        {-1, 0x8000, -1, 0, 0},
        {1, 0x7FFF, 0, 0, 0},             // just under half rounds down
        {3, 0x8000, 2, 0, 0},             // 1.5 units rounds to 2
        {-3, 0x8000, -2, 0, 0},
        {F(200.0), F(200.0), Bits(0x9C400000u), 1, 40000},
        {F(-200.0), F(200.0), Bits(0x63C00000u), 1, -40000},
        {F(181.0), F(181.0), F(32761.0), 0, 32761},
        {F(128.0), F(256.0), kMinFixed, 1, 32768},   // 32768.0 is out of range
        {F(-128.0), F(256.0), kMinFixed, 1, -32768}, // and so is its negative
        {F(1.0), F(1234.5), F(1234.5), 0, 0},       // shortcut: high stays 0
        {F(-7.25), F(1.0), F(-7.25), 0, 0},
        {F(1.0), kMinFixed, kMinFixed, 0, 0},
        {0, kMinFixed, 0, 0, 0},
        {kMaxFixed, 0, 0, 0, 0},
        {kMinFixed, F(0.5), F(-16384.0), 0, -16384},  // magnitude 2^31, defined
        {kMinFixed, kMinFixed, 0, 1, 0x40000000},
        {kMinFixed, -1, 0x8000, 0, 0},
    };
    for (const MulCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " * " << c.b);
        gFixedStatus = 99;
        gFixedHigh = 99;
        EXPECT_EQ(FixedMul(c.a, c.b), c.result);
        EXPECT_EQ(gFixedStatus, c.status);
        EXPECT_EQ(gFixedHigh, c.high);
    }
}

// Exact product rounded to the nearest unit, halves away from zero, by signed division:
// a formulation independent of the routine's magnitudes and shifts.
TEST(FixedMul, MatchesExactRoundingOnRandomOperands)
{
    Operands operands(0x5eed1);
    for (int i = 0; i < 400000; ++i) {
        const Fixed a = operands.Next();
        const Fixed b = operands.Next();
        const int64_t exact = int64_t{a} * b;
        int64_t rounded = exact / 65536;
        const int64_t rest = exact % 65536;
        if (rest >= 32768) ++rounded;
        if (rest <= -32768) --rounded;

        const Fixed got = FixedMul(a, b);
        ASSERT_EQ(static_cast<uint32_t>(got), static_cast<uint32_t>(rounded)) << a << " * " << b;
        if (a == 0 || b == 0 || a == gFixedOne || b == gFixedOne) {
            ASSERT_EQ(gFixedHigh, 0);
            ASSERT_EQ(gFixedStatus, 0);
            continue;
        }
        const int64_t high = rounded / 65536;  // integer part of the magnitude, signed
        ASSERT_EQ(gFixedHigh, high) << a << " * " << b;
        ASSERT_EQ(gFixedStatus, (high > 0x7FFF || high < -0x7FFF) ? 1 : 0) << a << " * " << b;
    }
}

// FixedMulWide takes a 64-bit path when both operands fit in 32 bits and a 128-bit one
// otherwise: both must round the exact product half away from zero, across the border
// between them and at the extremes of each.
TEST(FixedMulWide, RoundsTheExactProductOnBothPaths)
{
    const auto reference = [](int64_t a, int64_t b) {
        const __int128 exact = static_cast<__int128>(a) * b;
        __int128 rounded = exact / 65536;
        const __int128 rest = exact % 65536;
        if (rest >= 32768) ++rounded;
        if (rest <= -32768) --rounded;
        return static_cast<int64_t>(rounded);
    };
    const int64_t edges[] = {0,        1,          -1,         0x8000,         -0x8000,       0x10000,
                             -0x10000, 0x18000,    -0x18000,   kMaxFixed,      kMinFixed,     int64_t{kMaxFixed} + 1,
                             int64_t{kMinFixed} - 1, int64_t{1} << 40, -(int64_t{1} << 40), int64_t{1} << 46,
                             -(int64_t{1} << 46) + 3};
    for (const int64_t a : edges) {
        for (const int64_t b : edges)
            ASSERT_EQ(FixedMulWide(a, b), reference(a, b)) << a << " * " << b;
    }
    Operands operands(0x31de);
    std::mt19937_64 widths(7);
    for (int i = 0; i < 200000; ++i) {
        // Half the pairs stay within 32 bits, the rest reach up to 47 bits on one side.
        int64_t a = operands.Next();
        const int64_t b = operands.Next();
        if (i % 2 == 1)
            a *= int64_t{1} << (widths() % 16);
        ASSERT_EQ(FixedMulWide(a, b), reference(a, b)) << a << " * " << b;
    }
    static_assert(FixedMulWide(0x18000, 0x18000) == 0x24000);
    static_assert(FixedMulWide(-0x8000, 1) == -1);
}

// The 32-bit four-partial-product form that stored results were made with; its result
// word must agree even where its middle sum wraps.
TEST(FixedMul, AgreesWithFourPartialProducts)
{
    Operands operands(0x5eed2);
    for (int i = 0; i < 200000; ++i) {
        const Fixed a = operands.Next();
        const Fixed b = operands.Next();
        if (a == 0 || b == 0 || a == gFixedOne || b == gFixedOne) continue;
        const bool negative = (a < 0) != (b < 0);
        const uint32_t ma = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
        const uint32_t mb = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
        const uint32_t aH = ma >> 16, aL = ma & 0xFFFF, bH = mb >> 16, bL = mb & 0xFFFF;
        const uint32_t low = aL * bL;
        const uint32_t mid = aH * bL + aL * bH + (low >> 16) + ((low >> 15) & 1);
        uint32_t result = ((aH * bH) << 16) + mid;
        if (negative) result = 0u - result;
        ASSERT_EQ(static_cast<uint32_t>(FixedMul(a, b)), result) << a << " * " << b;
    }
}

TEST(FixedMulHigh, EdgeCases)
{
    const MulCase cases[] = {
        {F(3.0), F(5.0), 15, 0, 15},
        {F(-3.0), F(5.0), -15, 0, -15},
        {F(1.5), F(1.0), 2, 0, 2},           // 1.5 rounds half up
        {F(-1.5), F(1.0), -2, 0, -2},        // and away from zero for negatives
        {F(1.25), F(1.0), 1, 0, 1},
        {0x8000, 0xFFFF, 1, 0, 1},           // low part rounded first: 0.49999 becomes 1
        {0, F(3.0), 0, 0, 0},
        {F(256.0), F(256.0), 65536, 1, 65536},
        {F(255.0), F(257.0), 65535, 0, 65535},
        {kMinFixed, kMinFixed, 0x40000000, 1, 0x40000000},
    };
    for (const MulCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " * " << c.b);
        gFixedStatus = 99;
        EXPECT_EQ(FixedMulHigh(c.a, c.b), c.result);
        EXPECT_EQ(gFixedStatus, c.status);
        EXPECT_EQ(gFixedHigh, c.high);
    }
}

// Rounding the low 16 bits first and then the next 16 is the same as adding 2^15 + 2^31
// to the exact magnitude and dropping 32 bits.
TEST(FixedMulHigh, MatchesTwoStepRoundingOnRandomOperands)
{
    Operands operands(0x5eed3);
    for (int i = 0; i < 200000; ++i) {
        const Fixed a = operands.Next();
        const Fixed b = operands.Next();
        const int64_t exact = int64_t{a} * b;
        const uint64_t magnitude = exact < 0 ? 0u - static_cast<uint64_t>(exact) : static_cast<uint64_t>(exact);
        const auto expectedMagnitude = static_cast<int64_t>((magnitude + 0x8000 + 0x80000000ull) >> 32);
        const int64_t expected = exact < 0 ? -expectedMagnitude : expectedMagnitude;
        ASSERT_EQ(FixedMulHigh(a, b), expected) << a << " * " << b;
        ASSERT_EQ(gFixedHigh, expected);
        ASSERT_EQ(gFixedStatus, expectedMagnitude > 0xFFFF ? 1 : 0);
    }
}

TEST(FixedMulShort, ShiftsTruncateTheMagnitude)
{
    struct Case { Fixed a; int16_t s; int32_t n; Fixed result; };
    const Case cases[] = {
        {F(1.5), 3, 0, F(4.5)},
        {F(-1.5), 3, 0, F(-4.5)},
        {F(1.5), -3, 0, F(-4.5)},
        {7, 1, 1, 3},                 // 3.5 units truncates
        {-7, 1, 1, -3},               // toward zero, not down
        {-7, -1, 1, 3},
        {F(10.0), 100, 16, 1000},
        {F(1.0), -32768, 0, kMinFixed},
        {F(2.0), -32768, 0, 0},       // -65536.0 wraps
        {5, 3, -2, 60},               // n < 0 multiplies
        {kMinFixed, 1, 0, kMinFixed},
        {kMinFixed, -1, 0, kMinFixed},
        {0x12345678, 0x1234, 16, 0x12345678LL * 0x1234 >> 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " * " << c.s << " >> " << c.n);
        gFixedStatus = 99;
        gFixedHigh = 99;
        EXPECT_EQ(FixedMulShort(c.a, c.s, c.n), c.result);
        EXPECT_EQ(gFixedStatus, 0);
        EXPECT_EQ(gFixedHigh, 99);
    }
}

// ---- Division --------------------------------------------------------------------------

TEST(FixedDiv, EdgeCases)
{
    struct Case { Fixed a; Fixed b; Fixed result; int32_t status; };
    const Case cases[] = {
        {F(1.0), F(3.0), 0x5555, 0},      // truncated, not rounded
        {F(-1.0), F(3.0), -0x5555, 0},    // toward zero
        {F(1.0), F(-3.0), -0x5555, 0},
        {F(-1.0), F(-3.0), 0x5555, 0},
        {F(2.0), F(3.0), 0xAAAA, 0},
        {F(7.5), F(2.5), F(3.0), 0},
        {0, 0, 0, 0},
        {0, F(5.0), 0, 0},
        {F(-5.0), 0, 0x7FFFFFFF, 2},      // whatever the sign
        {F(5.0), 0, 0x7FFFFFFF, 2},
        {kMinFixed, 0, 0x7FFFFFFF, 2},
        {F(-7.25), F(1.0), F(-7.25), 0},
        {kMinFixed, F(1.0), kMinFixed, 0},
        // The integer part keeps 16 bits; the result is the wrapped value, the status says
        // it did not fit.
        {F(30000.0), F(0.5), Bits(60000u << 16), 1},
        {F(-30000.0), F(0.5), FixedNeg(Bits(60000u << 16)), 1},
        {F(16384.0), F(0.5), kMinFixed, 1},
        {F(-16384.0), F(0.5), kMinFixed, 1},
        {F(16383.5), F(0.5), F(32767.0), 0},
        {1, F(1.0 / 65536.0 * 2), 0x8000, 0},
        {kMaxFixed, 1, Bits(0xFFFF0000u), 1},
        {kMinFixed, -1, 0, 1},            // magnitude 2^31 / 1: defined
        {kMinFixed, kMinFixed, F(1.0), 0},
        {1, kMinFixed, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
        gFixedStatus = 99;
        gFixedHigh = 99;
        EXPECT_EQ(FixedDiv(c.a, c.b), c.result);
        EXPECT_EQ(gFixedStatus, c.status);
        EXPECT_EQ(gFixedHigh, 99);
    }
}

// Against exact wide division: the integer part is the truncated quotient's low 16 bits;
// the fraction is exact when the remainder fits in 16 bits and otherwise at most a few
// units low, never high.
TEST(FixedDiv, MatchesTruncatedQuotientOnRandomOperands)
{
    Operands operands(0x5eed4);
    int inexact = 0;
    for (int i = 0; i < 400000; ++i) {
        const Fixed a = operands.Next();
        const Fixed b = operands.Next();
        if (a == 0 || b == 0 || b == gFixedOne) continue;
        const int64_t ma = std::llabs(int64_t{a});
        const int64_t mb = std::llabs(int64_t{b});
        const int64_t quotient = ma / mb;
        const int64_t remainder = ma % mb;
        const int64_t exactFraction = (remainder << 16) / mb;

        const Fixed got = FixedDiv(a, b);
        ASSERT_EQ(gFixedStatus, quotient > 0x7FFF ? 1 : 0) << a << " / " << b;
        const bool negative = (a < 0) != (b < 0);
        const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(got) : static_cast<uint32_t>(got);
        ASSERT_EQ(magnitude >> 16, static_cast<uint32_t>(quotient & 0xFFFF)) << a << " / " << b;
        const int64_t fraction = magnitude & 0xFFFF;
        if (remainder <= 0xFFFF) {
            ASSERT_EQ(fraction, exactFraction) << a << " / " << b;
        } else {
            ASSERT_LE(fraction, exactFraction) << a << " / " << b;
            ASSERT_GE(fraction, exactFraction - 3) << a << " / " << b;
            if (fraction != exactFraction) ++inexact;
        }
    }
    EXPECT_GT(inexact, 0);  // the operands did reach the reduced-divisor path
}

// ---- Addition, subtraction, shifts, negation ------------------------------------------

TEST(FixedAddSub, WrapAndReportIntegerParts)
{
    struct Case { Fixed a; Fixed b; Fixed sum; int32_t sumHigh; Fixed difference; int32_t differenceHigh; };
    const Case cases[] = {
        {F(0.5), F(0.5), F(1.0), 0, 0, 0},             // fraction carries are not counted
        {F(2.0), F(3.0), F(5.0), 5, F(-1.0), -1},
        {F(-0.5), F(-0.5), F(-1.0), -2, 0, 0},         // integer parts are floors
        {F(30000.0), F(30000.0), Bits(60000u << 16), 60000, 0, 0},
        {kMinFixed, F(-1.0), F(32767.0), -32769, F(-32767.0), -32767},
        {kMaxFixed, 1, kMinFixed, 32767, kMaxFixed - 1, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
        gFixedStatus = 99;
        EXPECT_EQ(FixedAdd(c.a, c.b), c.sum);
        EXPECT_EQ(gFixedHigh, c.sumHigh);
        EXPECT_EQ(gFixedStatus, 0);
        gFixedStatus = 99;
        EXPECT_EQ(FixedSub(c.a, c.b), c.difference);
        EXPECT_EQ(gFixedHigh, c.differenceHigh);
        EXPECT_EQ(gFixedStatus, 0);
    }
}

TEST(FixedShift, LeftReportsOverflowRightIsArithmetic)
{
    struct Case { Fixed a; int32_t n; Fixed result; int32_t status; int32_t high; };
    constexpr int32_t kUntouched = 99;
    const Case cases[] = {
        {0x40000000, 1, kMinFixed, 1, 0x8000},
        {F(1.0), 4, F(16.0), 0, 16},
        {F(-3.0), -1, F(-1.5), 0, kUntouched},
        {-1, -1, -1, 0, kUntouched},              // arithmetic: stays -1
        {F(-3.0), -40, -1, 0, kUntouched},
        {F(3.0), -40, 0, 0, kUntouched},
        {F(16383.0), 1, F(32766.0), 0, 32766},
        {F(-16383.5), 1, F(-32767.0), 1, -32768}, // the integer part (a floor) doubles past the range
        {F(-16384.0), 1, kMinFixed, 1, -32768},   // -32768 itself counts as overflow
        {F(-16383.0), 1, F(-32766.0), 0, -32766},
        {F(0.75), 0, F(0.75), 0, 0},
        {F(0.75), 16, Bits(0xC0000000u), 0, 0},   // the fraction's bits are not counted
        {F(1.0), 16, 0, 1, 0x10000},
        {F(1.0), 32, 0, 1, 0},                    // far shifts stay defined
        {F(-1.0), 40, 0, 1, 0},
        {0x7FFF, 60, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " shift " << c.n);
        gFixedStatus = 99;
        gFixedHigh = kUntouched;
        EXPECT_EQ(FixedShift(c.a, c.n), c.result);
        EXPECT_EQ(gFixedStatus, c.status);
        EXPECT_EQ(gFixedHigh, c.high);
    }
}

TEST(FixedNeg, TwosComplementWithoutTouchingStatus)
{
    gFixedStatus = 5;
    gFixedHigh = 6;
    EXPECT_EQ(FixedNeg(F(1.5)), F(-1.5));
    EXPECT_EQ(FixedNeg(F(-1.5)), F(1.5));
    EXPECT_EQ(FixedNeg(0), 0);
    EXPECT_EQ(FixedNeg(kMinFixed), kMinFixed);
    EXPECT_EQ(gFixedStatus, 5);
    EXPECT_EQ(gFixedHigh, 6);
}

// ---- Integer and double helpers --------------------------------------------------------

TEST(FixedHelpers, CompareBitLengthSafeSqrt)
{
    EXPECT_EQ(CompareInt(3, 2), 1);
    EXPECT_EQ(CompareInt(-3, 2), -1);
    EXPECT_EQ(CompareInt(kMinFixed, kMaxFixed), -1);  // signed, not unsigned
    EXPECT_EQ(CompareInt(7, 7), 0);

    struct Case { uint32_t u; int32_t bits; };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {0xFFFF, 16}, {0x10000, 17},
                          {0x7FFFFFFF, 31}, {0x80000000u, 32}, {0xFFFFFFFFu, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_EQ(BitLength(c.u), c.bits);
    }

    EXPECT_EQ(SafeSqrt(-4.0), 1.0);
    EXPECT_EQ(SafeSqrt(-0.0001), 1.0);
    EXPECT_EQ(SafeSqrt(0.0), 0.0);
    EXPECT_EQ(SafeSqrt(6.25), 2.5);
}

TEST(IntSqrt, EdgeCases)
{
    struct Case { int32_t a; int32_t root; };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}, {5, 1},  // the starting bounds' quirk
        {6, 2}, {8, 2}, {9, 3}, {100, 10}, {99, 9}, {0x7FFF, 181}, {0x8000, 181},
        {1073676289, 32767 - 1},  // 32767^2: capped
        {1073610756, 32766},      // 32766^2
        {1073610755, 32765},
        {kMaxFixed, 32766},
        {-7, -7}, {kMinFixed, kMinFixed},       // negatives come back unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(IntSqrt(c.a), c.root);
    }
}

TEST(IntSqrt, IsTheCappedFloorFromSixOn)
{
    auto floorRoot = [](int64_t a) {
        auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(a)));
        while (r * r > a) --r;
        while ((r + 1) * (r + 1) <= a) ++r;
        return std::min<int64_t>(r, 32766);
    };
    for (int32_t a = 6; a < 300000; ++a) ASSERT_EQ(IntSqrt(a), floorRoot(a)) << a;
    std::mt19937 rng(0x5eed5);
    for (int i = 0; i < 200000; ++i) {
        const auto a = static_cast<int32_t>(rng() >> 1);
        if (a < 6) continue;
        ASSERT_EQ(IntSqrt(a), floorRoot(a)) << a;
    }
    // Around squares, where an off-by-one would show.
    for (int64_t r = 3; r < 32768; r += 97) {
        for (int64_t a = r * r - 1; a <= r * r; ++a) ASSERT_EQ(IntSqrt(static_cast<int32_t>(a)), floorRoot(a)) << a;
    }
}

// ---- Sine tables and RotateByAngle -----------------------------------------------------

TEST(SineTables, EqualTheRoundedFormula)
{
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const double s = std::sin(2.0 * pi * i / 256.0);
        // No entry may sit near a rounding tie, or the table would depend on libm.
        EXPECT_GT(std::abs(std::abs(std::fmod(128.0 * s, 1.0)) - 0.5), 1e-6);
        EXPECT_GT(std::abs(std::abs(std::fmod(32768.0 * s, 1.0)) - 0.5), 1e-6);
        EXPECT_EQ(gByteSineTable[i], std::clamp<long>(std::lround(128.0 * s), -128, 127));
        EXPECT_EQ(gSineTable[i], std::clamp<long>(std::lround(32768.0 * s), -32768, 32767));
    }
    EXPECT_EQ(gByteSineTable[0], 0);
    EXPECT_EQ(gByteSineTable[64], 127);
    EXPECT_EQ(gByteSineTable[128], 0);
    EXPECT_EQ(gByteSineTable[192], -128);
    EXPECT_EQ(gSineTable[64], 32767);
    EXPECT_EQ(gSineTable[192], -32768);
    EXPECT_EQ(gSineTable[32], 23170);  // 32768 / sqrt 2 = 23170.475
}

TEST(RotateByAngle, QuarterTurnsAndScaling)
{
    struct Case { int32_t x, y, angle, outX, outY; };
    const Case cases[] = {
        {128, 0, 0, 127, 0},          // cos 0 is 127/128
        {0, 128, 0, 0, 127},
        {128, 0, 4096, 0, -127},      // a quarter turn
        {0, 128, 4096, 127, 0},
        {128, 0, 8192, -128, 0},      // a half turn: cos is exactly -128/128
        {-1, 0, 0, -1, 0},            // shifts round toward minus infinity
        {1, 0, 0, 0, 0},
        {100, 0, 63, 99, 0},          // 63 units are still table step 0
        {100, 0, 64, 99, -3},         // step 1: sin 3/128, cos 127/128; -300 >> 7 = -3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " by " << c.angle);
        int32_t x = c.x;
        int32_t y = c.y;
        RotateByAngle(x, y, c.angle);
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(y, c.outY);
    }
}

// A negative angle picks the same table step as the angle one turn on; whole turns do
// not matter.
TEST(RotateByAngle, NegativeAndLargeAnglesWrapByTurns)
{
    std::mt19937 rng(0x5eed6);
    for (int i = 0; i < 5000; ++i) {
        const auto x0 = static_cast<int32_t>(rng() % 200001) - 100000;
        const auto y0 = static_cast<int32_t>(rng() % 200001) - 100000;
        const auto angle = static_cast<int32_t>(rng() % 16384);
        int32_t xr = x0, yr = y0;
        RotateByAngle(xr, yr, angle);
        for (int32_t turns : {-3, -1, 1, 5}) {
            int32_t x = x0, y = y0;
            RotateByAngle(x, y, angle + turns * 16384);
            ASSERT_EQ(x, xr) << angle << " turns " << turns;
            ASSERT_EQ(y, yr) << angle << " turns " << turns;
        }
    }
    int32_t x = 128, y = 0;
    RotateByAngle(x, y, -4096);  // a quarter turn the other way: sin is -128/128, exact
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 128);
    x = 128;
    y = 0;
    RotateByAngle(x, y, -1);  // step 255: just under a full turn
    EXPECT_EQ(x, 127);
    EXPECT_EQ(y, 3);
}

TEST(RotateByAngle, ExtremeCoordinatesStayDefined)
{
    int32_t x = kMaxFixed, y = kMinFixed;
    RotateByAngle(x, y, 0);
    // cos 0 = 127/128: (2^31 - 1) * 127 >> 7 and -2^31 * 127 >> 7.
    EXPECT_EQ(x, static_cast<int32_t>((int64_t{kMaxFixed} * 127) >> 7));
    EXPECT_EQ(y, static_cast<int32_t>((int64_t{kMinFixed} * 127) >> 7));
    x = kMaxFixed;
    y = kMaxFixed;
    RotateByAngle(x, y, 2048);  // an eighth turn: the sum exceeds 32 bits and wraps
    const int64_t c = gByteSineTable[96], s = gByteSineTable[32];
    EXPECT_EQ(x, static_cast<int32_t>(static_cast<uint32_t>((int64_t{kMaxFixed} * c + int64_t{kMaxFixed} * s) >> 7)));
}

}  // namespace
