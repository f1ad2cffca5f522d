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

}  // namespace
