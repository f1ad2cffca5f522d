// The 2.14 rotation matrix: identity and from-angles set-up with their truncation, and
// re-orthonormalisation checked on hand-worked rows and as a property on many matrices.
#include "framework/rotation_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

using Elements = std::array<Fixed214, 9>;

V_RotationMatrix WithElements(const Elements& m)
{
    V_RotationMatrix r{};
    r.m = m;
    return r;
}

int64_t Dot(const V_RotationMatrix& r, int row1, int row2)
{
    int64_t sum = 0;
    for (int i = 0; i < 3; ++i) sum += int64_t{r.m[row1 * 3 + i]} * r.m[row2 * 3 + i];
    return sum;
}

double RowLength(const V_RotationMatrix& r, int row)
{
    return std::sqrt(static_cast<double>(Dot(r, row, row)));
}

TEST(RotationMatrix, RoundedProduct)
{
    struct Case { int64_t p; Fixed214 r; };
    const Case cases[] = {
        {0x4000LL * 0x4000, 0x4000}, {0x2000, 1}, {0x1FFF, 0}, {-0x2000, 0}, {-0x2001, -1},
        {3 * 0x4000 + 0x2000, 4}, {-3 * 0x4000 - 0x2000, -3},  // half up, also for negatives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(RoundFixed214Product(c.p), c.r);
    }
}

TEST(RotationMatrix, SetIdentityOnAFreshMatrixIsExact)
{
    V_RotationMatrix r{};
    r.SetIdentity();
    EXPECT_EQ(r.m, (Elements{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}));
    EXPECT_EQ(r.axisFlags, 7);
}

// SetIdentity only sets the diagonal; what was off it is re-orthonormalised with it.
TEST(RotationMatrix, SetIdentityKeepsOffDiagonalElements)
{
    V_RotationMatrix r = WithElements({0, 0x4000, 0, 0, 0, 0, 0, 0, 0});
    r.axisFlags = 1;
    r.SetIdentity();
    EXPECT_EQ(r.axisFlags, 7);
    // Row 0 was (1, 1, 0): length IntSqrt(2^29) = 23170, so each is (16384 << 14) / 23170.
    EXPECT_EQ(r.m[0], 11585);
    EXPECT_EQ(r.m[1], 11585);
    EXPECT_EQ(r.m[2], 0);
    EXPECT_LE(std::abs(Dot(r, 0, 1)), 2 * 16384);
    EXPECT_NEAR(RowLength(r, 1), 16384.0, 3.0);
}

TEST(RotationMatrix, SetFromAnglesTruncatesTowardZero)
{
    V_RotationMatrix r{};
    r.axisFlags = 3;
    r.SetFromAngles(0.0, 0.0, 0.0);
    EXPECT_EQ(r.m, (Elements{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}));
    EXPECT_EQ(r.axisFlags, 3);  // untouched

    // b alone: row 0 = (cos b, 0, -sin b); 16384 sin 0.3 = 4841.79.
    r.SetFromAngles(0.0, 0.3, 0.0);
    EXPECT_EQ(r.m[0], 15652);   // 16384 cos 0.3 = 15652.16
    EXPECT_EQ(r.m[2], -4841);   // toward zero, not down
    EXPECT_EQ(r.m[6], 4841);
    EXPECT_EQ(r.m[8], 15652);
    EXPECT_EQ(r.m[4], 0x4000);

    // a alone turns row 0 toward y: (cos a, sin a, 0) and row 1 (-sin a, cos a, 0).
    r.SetFromAngles(0.3, 0.0, 0.0);
    EXPECT_EQ(r.m, (Elements{15652, 4841, 0, -4841, 15652, 0, 0, 0, 0x4000}));

    // c alone: row 1 (0, cos c, sin c), row 2 (0, -sin c, cos c).
    r.SetFromAngles(0.0, 0.0, 0.3);
    EXPECT_EQ(r.m, (Elements{0x4000, 0, 0, 0, 15652, 4841, 0, -4841, 15652}));
}

// From any three angles the rows are unit length to within the truncation and the
// matrix is a proper rotation (row 2 = row 0 x row 1).
TEST(RotationMatrix, SetFromAnglesGivesARotation)
{
    std::mt19937 rng(0x70a7e);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    for (int i = 0; i < 2000; ++i) {
        V_RotationMatrix r{};
        r.SetFromAngles(angle(rng), angle(rng), angle(rng));
        for (int row = 0; row < 3; ++row) ASSERT_NEAR(RowLength(r, row), 16384.0, 3.0);
        ASSERT_LE(std::abs(Dot(r, 0, 1)) >> 14, 2);
        const int64_t cross[3] = {int64_t{r.m[1]} * r.m[5] - int64_t{r.m[2]} * r.m[4],
                                  int64_t{r.m[2]} * r.m[3] - int64_t{r.m[0]} * r.m[5],
                                  int64_t{r.m[0]} * r.m[4] - int64_t{r.m[1]} * r.m[3]};
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(static_cast<double>(cross[k]) / 16384.0, r.m[6 + k], 4.0);
    }
}

TEST(RotationMatrix, OrthonormalizeWorkedRows)
{
    struct Case { const char* what; Elements in; Elements out; };
    const Case cases[] = {
        // Row 0 (3, 4, 0) * 1000: length 5000; 3000 * 16384 / 5000 = 9830.4 truncates.
        {"scaled row 0", {3000, 4000, 0, 0, 0, 16384, 0, 0, 0},
         {9830, 13107, 0, 0, 0, 16384, 13107, -9830, 0}},
        // Row 1 loses its part along row 0, then is rescaled.
        {"row 1 skewed", {16384, 0, 0, 8192, 16384, 0, 0, 0, 0},
         {16384, 0, 0, 0, 16384, 0, 0, 0, 16384}},
        {"zero row 0", {0, 0, 0, 0, 16384, 0, 0, 0, 0},
         {16384, 0, 0, 0, 16384, 0, 0, 0, 16384}},
        {"zero row 1", {0, 0, 16384, 0, 0, 0, 5, 5, 5},
         {0, 0, 16384, 16384, 0, 0, 0, 16384, 0}},
        // Length 32768 is past the root's cap of 32766, so the rows come out a unit long.
        {"double length", {32768, 0, 0, 0, 0, -32768, 0, 0, 0},
         {16385, 0, 0, 0, 0, -16385, 0, 16386, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_RotationMatrix r = WithElements(c.in);
        r.axisFlags = 5;
        r.Orthonormalize();
        EXPECT_EQ(r.m, c.out);
        EXPECT_EQ(r.axisFlags, 5);
    }
}

// Trackball panes re-orthonormalise after every small turn: a matrix that drifted a
// little comes back to unit, orthogonal rows near where it was, and doing it again and
// again does not wander.
TEST(RotationMatrix, OrthonormalizeRestoresDriftedMatricesWithoutWandering)
{
    std::mt19937 rng(0x0b5e55);
    std::uniform_real_distribution<double> angle(-3.2, 3.2);
    std::uniform_int_distribution<int32_t> drift(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        V_RotationMatrix r{};
        r.SetFromAngles(angle(rng), angle(rng), angle(rng));
        const Elements start = r.m;
        for (Fixed214& e : r.m) e += drift(rng);
        r.Orthonormalize();
        for (int row = 0; row < 3; ++row) ASSERT_NEAR(RowLength(r, row), 16384.0, 3.0);
        ASSERT_LE(std::abs(Dot(r, 0, 1)) >> 14, 3);
        ASSERT_LE(std::abs(Dot(r, 0, 2)) >> 14, 3);
        ASSERT_LE(std::abs(Dot(r, 1, 2)) >> 14, 3);
        for (int k = 0; k < 9; ++k) ASSERT_LE(std::abs(r.m[k] - start[k]), 800) << k;

        const Elements once = r.m;
        for (int n = 0; n < 50; ++n) r.Orthonormalize();
        for (int k = 0; k < 9; ++k) ASSERT_LE(std::abs(r.m[k] - once[k]), 4) << k;
    }
}

TEST(RotationMatrix, OrthonormalizeOfExtremeElementsIsDefined)
{
    V_RotationMatrix r = WithElements({INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, 7, 1, -1, 0});
    r.Orthonormalize();  // no result to speak of: it must only not trap under the sanitizers
    SUCCEED();
}


constexpr Elements kIdentity{0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};

// Drags on a fresh identity with a ball of radius 40, worked from the formulas. For
// "inside right": X = Y = 0 and DX = 4 * 16384 / 40 = 1638, so cy = 16384 and the turn
// about the vertical axis is -r(r(16384 * 1638) * 4000) = -400, table step -400 >> 6 =
// -7: the byte cosine and sine of 7 steps (122, 42 of 128) after re-orthonormalisation.
TEST(RotationMatrix, TrackballDragWorkedTable)
{
    struct Case { const char* what; int flags; int32_t x, y, dx, dy; Elements out; };
    const Case cases[] = {
        {"inside right: about the vertical axis", 7, 0, 0, 4, 0,
         {16139, 2818, 0, -2818, 16139, 0, 0, 0, 16383}},
        {"inside down: tilt about the horizontal axis", 7, 0, 0, 0, 4,
         {16384, 0, 0, 0, 16139, 2818, 0, -2818, 16139}},
        {"inside, off centre: all three turns", 7, 10, -15, 3, 2,
         {16325, 1156, -777, -1099, 16307, 1155, 854, -1099, 16326}},
        {"a large turn the other way", 7, 0, 0, -30, 0,
         {7019, -14804, 0, 14804, 7019, 0, 0, 0, 16383}},
        // |(50, 0)| > 40 but (50² + 0) / 4 <= 40²: only the twist, t = -r(DY X / 4).
        {"outside the circle: twist only", 7, 50, 0, 0, 5,
         {16201, 0, -2442, 0, 16384, 0, 2442, 0, 16201}},
        {"outside the circle, below: same twist", 7, 0, -60, 6, 0,
         {16201, 0, -2442, 0, 16384, 0, 2442, 0, 16201}},
        {"beyond 2r: nothing", 7, 81, 0, 3, 3, kIdentity},
        {"no motion", 7, 5, 5, 0, 0, kIdentity},
        {"flags 1, vertical drag: nothing", 1, 0, 0, 0, 4, kIdentity},
        {"flags 1, horizontal drag: vertical axis only", 1, 0, 0, 4, 0,
         {16140, 2818, 0, -2818, 16140, 0, 0, 0, 16385}},
        {"flags 2: the twist alone", 2, 10, 10, 4, 0,
         {16365, 0, 773, 0, 16384, 0, -773, 0, 16365}},
        {"flags 4: the tilt alone", 4, 0, 0, 4, 4,
         {16384, 0, 0, 0, 16140, 2818, 0, -2818, 16140}},
        // X = Y = 12288 (outside): t = -1536 and q = 1152 > 0x400, so t = -1536 * 1024 /
        // 1152 = -1365 and the roll is r(1365 * 16000) = 1333 (step 20).
        {"twist limit", 7, 30, 30, -10, 10,
         {14446, 0, -7730, 0, 16384, 0, 7730, 0, 14446}},
        // (4, 0): q = 10, under the limit; tilt and twist both act.
        {"twist under the limit", 7, 4, 0, 0, 4,
         {16384, 0, 0, 0, 16204, 2424, 0, -2424, 16204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_RotationMatrix r{};
        r.SetIdentity();
        r.SetFlags(c.flags);
        r.TrackballDrag(c.x, c.y, c.dx, c.dy, 40);
        EXPECT_EQ(r.m, c.out);
        EXPECT_EQ(r.GetFlags(), c.flags);
    }
}

TEST(RotationMatrix, TrackballDragWithZeroRadiusDoesNothing)
{
    V_RotationMatrix r{};
    r.SetIdentity();
    r.TrackballDrag(0, 0, 5, 5, 0);
    EXPECT_EQ(r.m, kIdentity);
}

// The signs of the pair rotations: XY and YZ turn by the negated angle, XZ by the angle;
// negative angles are the same turn plus a whole one.
TEST(RotationMatrix, PairRotationSigns)
{
    struct Case { const char* what; int which; int32_t angle; Elements out; };
    // A quarter turn is 0x1000 (table step 64). The byte table's sine is 127 at step 64
    // but -128 at step 192, so a quarter turn one way shrinks by 127/128 and the other way
    // does not.
    const Case cases[] = {
        {"XY quarter: row 0 toward +y", 0, 0x1000, {0, 16384, 0, -16384, 0, 0, 0, 0, 0x4000}},
        {"XY minus quarter", 0, -0x1000, {0, -16256, 0, 16256, 0, 0, 0, 0, 0x4000}},
        {"XZ quarter: row 0 toward -z", 1, 0x1000, {0, 0, -16256, 0, 0x4000, 0, 0, 0, 0x4000}},
        {"XZ minus quarter", 1, -0x1000, {0, 0, 16384, 0, 0x4000, 0, 0, 0, 0x4000}},
        {"YZ quarter: row 1 toward +z", 2, 0x1000, {0x4000, 0, 0, 0, 0, 16384, 0, 0, 0x4000}},
        // Angles below one table step do not turn, but still shrink by 127/128 ...
        {"XZ tiny", 1, 63, {16256, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}},
        // ... except where the angle is negated: 0x4000 - 63 is one step back (sin -3/128).
        {"YZ tiny", 2, 63, {0x4000, 0, 0, 0, 16256, 384, 0, 0, 0x4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        V_RotationMatrix r{};
        r.SetIdentity();
        if (c.which == 0) r.RotateXY(c.angle);
        if (c.which == 1) r.RotateXZ(c.angle);
        if (c.which == 2) r.RotateYZ(c.angle);
        EXPECT_EQ(r.m, c.out);  // row 2 untouched
        r.CopyFrom(kIdentity);
        r.SetFlags(7 & ~(1 << c.which));
        if (c.which == 0) r.RotateXY(c.angle);
        if (c.which == 1) r.RotateXZ(c.angle);
        if (c.which == 2) r.RotateYZ(c.angle);
        EXPECT_EQ(r.m, kIdentity) << "a clear flag turns nothing";
    }
}

TEST(RotationMatrix, FlagsAndCopies)
{
    V_RotationMatrix r{};
    r.SetFlags(0x1F5);
    EXPECT_EQ(r.GetFlags(), -11);  // 0xF5 as a signed byte
    const std::array<int32_t, 9> in{1, 2, 3, 4, 5, 6, 7, 8, 70000};
    r.CopyFrom(in);
    std::array<int32_t, 9> out{};
    r.CopyTo(out);
    EXPECT_EQ(out, in);  // no check, no re-orthonormalisation
}

TEST(RotationMatrix, GetAnglesInvertsSetFromAngles)
{
    constexpr double kPi = 3.14159265358979323846;
    struct Case { double a1, a2, a3; };
    const Case cases[] = {
        {0.3, 0.2, 0.1}, {1.0, -0.5, 2.0}, {5.5, 1.2, 4.0}, {2.5, -1.4, 0.7}, {0.0, 0.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        V_RotationMatrix r{};
        r.SetFromAngles(c.a1, c.a2, c.a3);
        double a1 = -1, a2 = -1, a3 = -1;
        r.GetAngles(a1, a2, a3);
        const double want2 = c.a2 < 0 ? c.a2 + 2 * kPi : c.a2;
        // 2.14 elements carry about 1e-4 radians.
        EXPECT_NEAR(a1, c.a1, 5e-4);
        EXPECT_NEAR(a2, want2, 5e-4);
        EXPECT_NEAR(a3, c.a3, 5e-4);
    }

    V_RotationMatrix id{};
    id.SetIdentity();
    double a1 = -1, a2 = -1, a3 = -1;
    id.GetAngles(a1, a2, a3);
    EXPECT_EQ(a1, 0.0);
    EXPECT_EQ(a2, 0.0);
    EXPECT_EQ(a3, 0.0);
}

// At and past the gimbal threshold a1 is 0 and a3 comes from m[3], m[4]; just inside it
// the ordinary formulas hold.
TEST(RotationMatrix, GetAnglesAtTheGimbalThreshold)
{
    constexpr double kPi = 3.14159265358979323846;
    V_RotationMatrix r{};
    // Looking straight up: m[2] = -0x4000, a2 = pi / 2.
    r.CopyFrom({0, 0, -0x4000, -8192, 14189, 0, 99, 99, 99});
    double a1 = -1, a2 = -1, a3 = -1;
    r.GetAngles(a1, a2, a3);
    EXPECT_EQ(a1, 0.0);
    EXPECT_NEAR(a2, kPi / 2, 1e-12);
    EXPECT_NEAR(a3, std::atan2(-8192.0, 14189.0) + 2 * kPi, 1e-12);

    // Straight down.
    r.CopyFrom({0, 0, 0x4000, 0, 0x4000, 0, 0, 0, 0});
    r.GetAngles(a1, a2, a3);
    EXPECT_EQ(a1, 0.0);
    EXPECT_NEAR(a2, 3 * kPi / 2, 1e-12);
    EXPECT_EQ(a3, 0.0);
    // One unit short of the pole: asin(16383 / 16384) is 0.011 below pi / 2, well inside
    // the threshold, so a1 and a3 come from rows 0 and 2.
    r.CopyFrom({100, 100, -16383, 0, 0, 0, 0, 0, -5});
    r.GetAngles(a1, a2, a3);
    EXPECT_NEAR(a1, kPi / 4, 1e-12);
    EXPECT_NEAR(a3, kPi, 1e-12);  // atan2(0, -5)
    // Set at the pole itself, only the difference of the outer angles survives: row 1 is
    // (sin(c - a), cos(c - a), 0), so GetAngles answers (0, pi / 2, c - a).
    r.SetFromAngles(0.4, kPi / 2, 1.1);
    r.GetAngles(a1, a2, a3);
    EXPECT_EQ(a1, 0.0);
    EXPECT_NEAR(a2, kPi / 2, 1e-12);
    EXPECT_NEAR(a3, 0.7, 2e-4);
    // An element past one (a unit of re-orthonormalisation overshoot) still reads as the pole.
    r.CopyFrom({0, 0, -16385, 3, 4, 0, 0, 0, 0});
    r.GetAngles(a1, a2, a3);
    EXPECT_EQ(a1, 0.0);
    EXPECT_NEAR(a2, kPi / 2, 1e-12);
}

}  // namespace
