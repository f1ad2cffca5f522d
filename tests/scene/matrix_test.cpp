// The 3 x 3 matrix: snapping, the golden decompositions (sign fix, gimbal zone, exact
// quarter turn) and recomposition of decomposed products.
#include "scene/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scene_test_support.h"

namespace {

using scene_test::F;

constexpr double kPi = 3.14159265358979323846;

// A matrix must pass Init before use: it sets the identity, unit scale, no shear or angles, and
// both change flags to 0.
V_Matrix3 Fresh()
{
    V_Matrix3 m;
    m.Init();
    return m;
}

// S x H x Rz x Rx x Ry rebuilt from a decomposition.
V_Matrix3 Recompose(const V_Matrix3& d)
{
    V_Matrix3 r = Fresh();
    r.Scale(d.scale.x, d.scale.y, d.scale.z);
    r.Shear(d.shear.x, d.shear.y, d.shear.z);
    // The angle fields do not match the axes by name: y holds the turn about the x axis, and x the
    // turn about the y axis. The order must also stay as it is, because turns about different axes
    // do not commute.
    r.Rotate(d.angles.z, kAxisZ);
    r.Rotate(d.angles.y, kAxisX);
    r.Rotate(d.angles.x, kAxisY);
    return r;
}

TEST(MatrixTest, InitThenDecomposeKeepsTheDefaults)
{
    V_Matrix3 m = Fresh();
    m.Decompose();
    EXPECT_EQ(m.scale, (V_Vector3{gFixedOne, gFixedOne, gFixedOne}));
    EXPECT_EQ(m.shear, V_Vector3{});
    EXPECT_EQ(m.angles, V_Vector3{});
}

// The flags tell Decompose which parts to work out, so a step that changes nothing must not raise
// one.
TEST(MatrixTest, IdentityStepsChangeNothingAndSetNoFlag)
{
    for (int32_t axis = 1; axis <= 3; ++axis) {
        V_Matrix3 m = Fresh();
        m.RotateSinCos(0, gFixedOne, axis);
        m.Rotate(0, axis);
        m.Scale(gFixedOne, gFixedOne, gFixedOne);
        m.Shear(0, 0, 0);
        EXPECT_EQ(m.m, Fresh().m);
        EXPECT_EQ(m.scaleChanged, 0);
        EXPECT_EQ(m.rotationChanged, 0);
    }
}

TEST(MatrixTest, NonUniformScaleDecomposesToItself)
{
    V_Matrix3 m = Fresh();
    m.Scale(F(2), F(3), F(4));
    m.Decompose();
    EXPECT_EQ(m.scale, (V_Vector3{F(2), F(3), F(4)}));
    EXPECT_EQ(m.shear, V_Vector3{});
    EXPECT_EQ(m.angles, V_Vector3{});
}

TEST(MatrixTest, MirrorMovesIntoTheScaleAsAHalfTurn)
{
    V_Matrix3 m = Fresh();
    m.Scale(-gFixedOne, gFixedOne, gFixedOne);
    m.Decompose();
    // A mirror has determinant -1 and cannot be written as turns. All three scales and all rows
    // are negated instead: the rows diag(-1, 1, 1) become diag(1, -1, -1), with determinant 1.
    EXPECT_EQ(m.scale, (V_Vector3{-gFixedOne, -gFixedOne, -gFixedOne}));
    EXPECT_EQ(m.shear, V_Vector3{});
    // The rows, negated back, are the proper rotation diag(1, -1, -1).
    const std::array<Fixed, 9> halfTurn = {gFixedOne, 0, 0, 0, -gFixedOne, 0, 0, 0, -gFixedOne};
    // Decompose leaves the bare rotation in the elements, with scale and shear taken out.
    EXPECT_EQ(m.m, halfTurn);
    EXPECT_EQ(m.Determinant(), gFixedOne);
    // A half turn about x, written as half turns about z and y.
    EXPECT_EQ(m.angles.y, 0);
    // Half turns of either sign are the same turn, so only the size is checked, to within 2 units
    // of 1/65536.
    EXPECT_NEAR(std::abs(m.angles.z), F(kPi), 2);
    EXPECT_NEAR(std::abs(m.angles.x), F(kPi), 2);
}

TEST(MatrixTest, QuarterTurnAboutZIsExact)
{
    // Pi / 2 x 65536 is about 102943.7, cut to 102943. The angle is thus a little short of a
    // quarter turn, yet the cosines must come out as 0 and the sines as exactly one.
    const Fixed quarter = DoubleToFixed(kPi / 2);
    ASSERT_EQ(quarter, 102943);
    V_Matrix3 m = Fresh();
    m.Rotate(quarter, kAxisZ);
    EXPECT_EQ(m.At(0, 0), 0);
    EXPECT_EQ(m.At(1, 1), 0);
    EXPECT_EQ(m.At(0, 1), gFixedOne);
    EXPECT_EQ(m.At(1, 0), -gFixedOne);
    EXPECT_EQ(m.At(2, 2), gFixedOne);
    EXPECT_EQ(m.scaleChanged, 0);
    EXPECT_EQ(m.rotationChanged, 1);
    m.Decompose();
    EXPECT_EQ(m.angles, (V_Vector3{0, 0, 102943}));
    // Nothing asked for scale and shear.
    EXPECT_EQ(m.scale, (V_Vector3{gFixedOne, gFixedOne, gFixedOne}));
}

TEST(MatrixTest, MultiplySnapsOnlyOneUnitOffWholeValues)
{
    struct Case {
        Fixed element;
        Fixed expected;
    };
    // An element one unit away from -1, 0 or 1 becomes that whole value; two units away it stays.
    // So 0xFFFF turns into 0x10000, but 0xFFFE is kept.
    const Case cases[] = {
        {0xFFFF, gFixedOne},   {0x10001, gFixedOne}, {-0xFFFF, -gFixedOne}, {-0x10001, -gFixedOne},
        {1, 0},                {-1, 0},              {0xFFFE, 0xFFFE},       {0x10002, 0x10002},
        {2, 2},                {-0xFFFE, -0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "element " << c.element);
        V_Matrix3 m = Fresh();
        m.m[4] = c.element;
        // Multiplying by the identity leaves snapping as the only thing that can alter the
        // element.
        m.Multiply(Fresh());
        EXPECT_EQ(m.m[4], c.expected);
    }
}

TEST(MatrixTest, GimbalZonePutsTheWholeVerticalTurnInTheThirdAngle)
{
    // Rz(0.5) Rx(pi/2) Ry(0.25): about a vertical x axis the first and third turns act
    // about the same axis, so only their difference can be recovered.
    V_Matrix3 m = Fresh();
    m.Rotate(F(0.5), kAxisZ);
    m.Rotate(DoubleToFixed(kPi / 2), kAxisX);
    m.Rotate(F(0.25), kAxisY);
    m.Decompose();
    // The first turn was 0.5 and the third 0.25. The difference, 0.25, goes into angles.z and
    // angles.x is set to 0.
    EXPECT_EQ(m.angles.x, 0);
    EXPECT_NEAR(m.angles.y, F(kPi / 2), 2);
    EXPECT_NEAR(m.angles.z, F(0.25), 4);
    // The angles are not the ones put in, so only rebuilding the matrix can show that they
    // describe the same rotation.
    const V_Matrix3 again = Recompose(m);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(again.m[k], m.m[k], 4) << "element " << k;
}

TEST(MatrixTest, SineJustAboveOneStillDecomposes)
{
    V_Matrix3 m = Fresh();
    // 0x10003 is about 1.00005 in 16.16, outside the range of an arc sine. It must count as 1.0
    // and give a quarter turn.
    m.m = {gFixedOne, 0, 0, 0, 0, gFixedOne, 0, -0x10003, 0};  // -m21 slightly above 1.0
    // Elements written by hand raise no flag, and without one Decompose would leave the angles at
    // their defaults.
    m.rotationChanged = 1;
    m.Decompose();
    EXPECT_EQ(m.angles.y, DoubleToFixed(kPi / 2));
    EXPECT_EQ(m.angles.x, 0);
    EXPECT_EQ(m.angles.z, 0);
}

TEST(MatrixTest, DecomposedProductsRecompose)
{
    struct Case {
        const char* name;
        double scale[3];
        double shear[3];
        double angles[3];  // about z, x, y in that order of application
    };
    const Case cases[] = {
        {"turn about z", {1, 1, 1}, {0, 0, 0}, {0.7, 0, 0}},
        {"turn about x", {1, 1, 1}, {0, 0, 0}, {0, -1.1, 0}},
        {"turn about y", {1, 1, 1}, {0, 0, 0}, {0, 0, 2.5}},
        {"all turns", {1, 1, 1}, {0, 0, 0}, {0.3, 0.4, -0.9}},
        {"scaled and turned", {2, 0.5, 3}, {0, 0, 0}, {1.2, 0.2, 0.1}},
        {"sheared", {1, 1, 1}, {0.25, -0.5, 0.125}, {0.3, 0, 0}},
        {"everything", {1.5, 2, 0.75}, {0.2, 0.1, -0.3}, {-0.4, 0.6, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Matrix3 m = Fresh();
        // Scale, shear, then the turns about z, x and y: the same order as Recompose, without
        // which the products could not match.
        m.Scale(F(c.scale[0]), F(c.scale[1]), F(c.scale[2]));
        m.Shear(F(c.shear[0]), F(c.shear[1]), F(c.shear[2]));
        m.Rotate(F(c.angles[0]), kAxisZ);
        m.Rotate(F(c.angles[1]), kAxisX);
        m.Rotate(F(c.angles[2]), kAxisY);
        m.scaleChanged = 1;  // ask for everything, as a transform does
        // Kept before Decompose, which overwrites the elements with the rotation alone.
        V_Matrix3 product = m;
        m.Decompose();
        const V_Matrix3 again = Recompose(m);
        for (size_t k = 0; k < 9; ++k)
            EXPECT_NEAR(again.m[k], product.m[k], 8) << "element " << k;
        // The scales in the table are all positive, so no mirror is moved into them and they can
        // be compared directly.
        EXPECT_NEAR(m.scale.x, F(c.scale[0]), 8);
        EXPECT_NEAR(m.scale.y, F(c.scale[1]), 8);
        EXPECT_NEAR(m.scale.z, F(c.scale[2]), 8);
    }
}

TEST(MatrixTest, VectorRoutines)
{
    EXPECT_EQ(VectorLengthFixed(V_Vector3{F(3), F(4), 0}), F(5));
    // Long vectors: their squares pass 16.16 (they once came out 1.0 and 0).
    EXPECT_EQ(VectorLengthFixed(V_Vector3{F(182), 0, 0}), F(182));
    EXPECT_EQ(VectorLengthFixed(V_Vector3{0, F(-256), 0}), F(256));
    EXPECT_EQ(VectorLengthFixed(V_Vector3{F(3000), 0, F(4000)}), F(5000));
    // The true length is about 51962, beyond the 32768 that 16.16 can reach, so the answer stops
    // at the largest value.
    EXPECT_EQ(VectorLengthFixed(V_Vector3{F(30000), F(30000), F(30000)}), Fixed{0x7FFFFFFF});
    EXPECT_EQ(DotVector3(V_Vector3{F(1), F(2), F(3)}, V_Vector3{F(4), F(-5), F(6)}), F(12));
    V_Vector3 v{F(4), F(-8), F(1)};
    DivideVector3(v, F(2));
    EXPECT_EQ(v, (V_Vector3{F(2), F(-4), F(0.5)}));
    AddScaledVector3(v, V_Vector3{F(1), F(1), F(1)}, F(-0.5));
    EXPECT_EQ(v, (V_Vector3{F(1.5), F(-4.5), 0}));
    const double d[3] = {2.0, 3.0, 6.0};
    EXPECT_DOUBLE_EQ(ComputeVectorLength(d), 7.0);
    V_Matrix3 m = Fresh();
    m.m = {F(2), 0, F(1), F(1), F(3), F(2), F(1), F(1), F(1)};
    // Expanded along the first row: 2 x 1 and 1 x -2 cancel, so the expected determinant is 0.
    EXPECT_EQ(m.Determinant(), F(2 * (3 - 2) - 0 + 1 * (1 - 3)));
}

}  // namespace
