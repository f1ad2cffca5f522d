// The 3 x 3 matrix: products with snapping, the composing operations and the
// decomposition into scale, shear and angles.
#include "scene/matrix.h"

#include <cmath>

namespace {

// 1.0 off by one unit becomes 1.0, and one unit becomes 0: the results of truncated
// sines and cosines of exact turns.
Fixed Snap(Fixed v)
{
    switch (v) {
    case 0xFFFF:
    case 0x10001: return gFixedOne;
    case -0xFFFF:
    case -0x10001: return -gFixedOne;
    case 1:
    case -1: return 0;
    default: return v;
    }
}

V_Matrix3 IdentityMatrix()
{
    V_Matrix3 t;
    t.Init();
    return t;
}

V_Vector3 Row(const V_Matrix3& a, int i)
{
    return V_Vector3{a.At(i, 0), a.At(i, 1), a.At(i, 2)};
}

void SetRow(V_Matrix3& a, int i, const V_Vector3& v)
{
    a.m[static_cast<size_t>(i * 3)] = v.x;
    a.m[static_cast<size_t>(i * 3 + 1)] = v.y;
    a.m[static_cast<size_t>(i * 3 + 2)] = v.z;
}

}  // namespace

void V_Matrix3::Init()
{
    SetIdentity();
    scale = V_Vector3{gFixedOne, gFixedOne, gFixedOne};
    shear = V_Vector3{};
    angles = V_Vector3{};
    scaleChanged = 0;
    rotationChanged = 0;
}

void V_Matrix3::SetIdentity()
{
    m = {gFixedOne, 0, 0, 0, gFixedOne, 0, 0, 0, gFixedOne};
}

void V_Matrix3::CopyElements(const V_Matrix3& source)
{
    m = source.m;
}

void V_Matrix3::Multiply(const V_Matrix3& other)
{
    std::array<Fixed, 9> p{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Fixed sum = gFixedMul(At(i, 0), other.At(0, j));
            sum = FixedAdd(sum, gFixedMul(At(i, 1), other.At(1, j)));
            sum = FixedAdd(sum, gFixedMul(At(i, 2), other.At(2, j)));
            p[static_cast<size_t>(i * 3 + j)] = Snap(sum);
        }
    }
    m = p;
}

void V_Matrix3::Scale(Fixed sx, Fixed sy, Fixed sz)
{
    if (sx == gFixedOne && sy == gFixedOne && sz == gFixedOne)
        return;
    V_Matrix3 t = IdentityMatrix();
    t.m[0] = sx;
    t.m[4] = sy;
    t.m[8] = sz;
    Multiply(t);
    scaleChanged = 1;
    rotationChanged = 1;
}

void V_Matrix3::Shear(Fixed a, Fixed b, Fixed c)
{
    if (a == 0 && b == 0 && c == 0)
        return;
    V_Matrix3 t = IdentityMatrix();
    t.m[3] = a;  // m10
    t.m[6] = b;  // m20
    t.m[7] = c;  // m21
    Multiply(t);
    scaleChanged = 1;
    rotationChanged = 1;
}

void V_Matrix3::RotateSinCos(Fixed s, Fixed c, int32_t axis)
{
    if (s == 0 && c == gFixedOne)
        return;
    // The two coordinates the turn moves, counting x as 0: (y, z), (z, x) or (x, y).
    const int d = static_cast<int>(((axis % 3) + 3) % 3);
    const int e = (d + 1) % 3;
    V_Matrix3 t = IdentityMatrix();
    t.m[static_cast<size_t>(d * 3 + d)] = c;
    t.m[static_cast<size_t>(d * 3 + e)] = s;
    t.m[static_cast<size_t>(e * 3 + d)] = FixedNeg(s);
    t.m[static_cast<size_t>(e * 3 + e)] = c;
    Multiply(t);
    rotationChanged = 1;
}

void V_Matrix3::Rotate(Fixed angle, int32_t axis)
{
    if (angle == 0)
        return;
    const double a = FixedToDouble(angle);
    RotateSinCos(DoubleToFixed(std::sin(a)), DoubleToFixed(std::cos(a)), axis);
}

Fixed V_Matrix3::Determinant() const
{
    const Fixed minor0 = FixedSub(gFixedMul(m[4], m[8]), gFixedMul(m[5], m[7]));
    const Fixed minor1 = FixedSub(gFixedMul(m[3], m[8]), gFixedMul(m[5], m[6]));
    const Fixed minor2 = FixedSub(gFixedMul(m[3], m[7]), gFixedMul(m[4], m[6]));
    Fixed det = gFixedMul(m[0], minor0);
    det = FixedSub(det, gFixedMul(m[1], minor1));
    return FixedAdd(det, gFixedMul(m[2], minor2));
}

void V_Matrix3::Decompose()
{
    if (scaleChanged != 0) {
        // Gram-Schmidt over the rows; what is taken out of each row is the shear.
        V_Vector3 r0 = Row(*this, 0);
        V_Vector3 r1 = Row(*this, 1);
        V_Vector3 r2 = Row(*this, 2);
        scale.x = VectorLengthFixed(r0);
        DivideVector3(r0, scale.x);
        shear.x = DotVector3(r0, r1);
        AddScaledVector3(r1, r0, FixedNeg(shear.x));
        scale.y = VectorLengthFixed(r1);
        DivideVector3(r1, scale.y);
        shear.x = gFixedDiv(shear.x, scale.y);
        shear.y = DotVector3(r0, r2);
        AddScaledVector3(r2, r0, FixedNeg(shear.y));
        shear.z = DotVector3(r1, r2);
        AddScaledVector3(r2, r1, FixedNeg(shear.z));
        scale.z = VectorLengthFixed(r2);
        DivideVector3(r2, scale.z);
        shear.y = gFixedDiv(shear.y, scale.z);
        shear.z = gFixedDiv(shear.z, scale.z);
        SetRow(*this, 0, r0);
        SetRow(*this, 1, r1);
        SetRow(*this, 2, r2);
        // A mirror cannot be a rotation: move it into the scale, all three factors
        // negated, which leaves a proper rotation (the shear keeps its signs).
        if (Determinant() < 0) {
            for (Fixed& e : m)
                e = FixedNeg(e);
            scale = V_Vector3{FixedNeg(scale.x), FixedNeg(scale.y), FixedNeg(scale.z)};
        }
    }
    if (rotationChanged != 0) {
        constexpr double kHalfPi = 1.57079632679489661923;
        constexpr double kGimbalZone = 0.01;
        const auto d = [this](int row, int column) { return FixedToDouble(At(row, column)); };
        double t = -d(2, 1);
        if (t > 1.0) t = 1.0;
        if (t < -1.0) t = -1.0;
        const double second = std::asin(t);
        double first = 0.0;
        double third = 0.0;
        if (second > -(kHalfPi - kGimbalZone) && second < kHalfPi - kGimbalZone) {
            third = std::atan2(d(0, 1), d(1, 1));
            first = std::atan2(d(2, 0), d(2, 2));
        } else {
            // Near a quarter turn about x the turns about y and z act about the same axis;
            // all of it goes to the third angle.
            third = second > 0.0 ? std::atan2(d(0, 2), d(0, 0)) : std::atan2(-d(0, 2), d(0, 0));
        }
        angles = V_Vector3{DoubleToFixed(first), DoubleToFixed(second), DoubleToFixed(third)};
    }
}

Fixed VectorLengthFixed(const V_Vector3& v)
{
    // The squares are summed wide: in 16.16 a component beyond about 181 overflows them,
    // and the length of a long row (a child scaled up under its group) came out small or 0.
    const double x = FixedToDouble(v.x), y = FixedToDouble(v.y), z = FixedToDouble(v.z);
    const double length = std::sqrt(x * x + y * y + z * z);
    // A length 16.16 cannot hold stays at the largest it can.
    constexpr double kLargest = 0x7FFFFFFF / 65536.0;
    return length >= kLargest ? Fixed{0x7FFFFFFF} : DoubleToFixed(length);
}

Fixed DotVector3(const V_Vector3& v, const V_Vector3& w)
{
    Fixed sum = gFixedMul(v.x, w.x);
    sum = FixedAdd(sum, gFixedMul(v.y, w.y));
    return FixedAdd(sum, gFixedMul(v.z, w.z));
}

void DivideVector3(V_Vector3& v, Fixed d)
{
    v.x = gFixedDiv(v.x, d);
    v.y = gFixedDiv(v.y, d);
    v.z = gFixedDiv(v.z, d);
}

void AddScaledVector3(V_Vector3& v, const V_Vector3& w, Fixed k)
{
    v.x = FixedAdd(v.x, gFixedMul(k, w.x));
    v.y = FixedAdd(v.y, gFixedMul(k, w.y));
    v.z = FixedAdd(v.z, gFixedMul(k, w.z));
}

double ComputeVectorLength(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
