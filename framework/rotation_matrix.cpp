// Set-up and integer re-orthonormalisation of the 2.14 rotation matrix. Elements that
// came from this program stay within a few times 0x4000, where every sum here fits in 32
// bits; the 64-bit working keeps stranger contents defined.
#include "framework/rotation_matrix.h"

#include "framework/fixed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Scales the row at m[first..first+2] to unit length: each element times 16384 over the
// integer root of the sum of squares, truncated. A zero length gives (1, 0, 0).
void NormalizeRow(std::array<Fixed214, 9>& m, int first)
{
    uint64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t v = m[first + i];
        sum += static_cast<uint64_t>(v * v);
    }
    // Beyond 31 bits the root is capped anyway (IntSqrt never passes 32766).
    if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
    const int32_t len = IntSqrt(static_cast<int32_t>(sum));
    if (len == 0) {
        m[first] = gFixed214One;
        m[first + 1] = 0;
        m[first + 2] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i) m[first + i] = Wrap(int64_t{m[first + i]} * 16384 / len);
}

// The rounded 2.14 product of two 32-bit values.
Fixed214 R(int32_t a, int32_t b) { return RoundFixed214Product(int64_t{a} * b); }

// The element times 16384, truncated toward zero.
Fixed214 To214(double v) { return static_cast<Fixed214>(v * 16384.0); }

}  // namespace

void V_RotationMatrix::SetIdentity()
{
    axisFlags = 7;
    m[0] = m[4] = m[8] = gFixed214One;
    Orthonormalize();
}

void V_RotationMatrix::SetFromAngles(double a, double b, double c)
{
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    m[0] = To214(cb * ca);
    m[1] = To214(cb * sa);
    m[2] = To214(-sb);
    m[3] = To214(sc * sb * ca - cc * sa);
    m[4] = To214(sc * sb * sa + cc * ca);
    m[5] = To214(sc * cb);
    m[6] = To214(cc * sb * ca + sc * sa);
    m[7] = To214(cc * sb * sa - sc * ca);
    m[8] = To214(cc * cb);
}

void V_RotationMatrix::Orthonormalize()
{
    NormalizeRow(m, 0);
    // Remove row 1's component along the (now unit) row 0.
    const int32_t d = Wrap(int64_t{R(m[3], m[0])} + R(m[4], m[1]) + R(m[5], m[2]));
    for (int i = 0; i < 3; ++i) m[3 + i] = Wrap(m[3 + i] - int64_t{R(m[i], d)});
    NormalizeRow(m, 3);
    const int64_t x = int64_t{R(m[1], m[5])} - R(m[2], m[4]);
    const int64_t y = int64_t{R(m[2], m[3])} - R(m[0], m[5]);
    const int64_t z = int64_t{R(m[0], m[4])} - R(m[1], m[3]);
    m[6] = Wrap(x);
    m[7] = Wrap(y);
    m[8] = Wrap(z);
}

void V_RotationMatrix::GetAngles(double& a1, double& a2, double& a3) const
{
    constexpr double kTwoPi = 6.283185307179586;
    // Elements of a re-orthonormalised matrix may pass 0x4000 by a unit; asin needs [-1, 1].
    const double sine = std::clamp(-m[2] / 16384.0, -1.0, 1.0);
    a2 = std::asin(sine);
    if (a2 <= -kGimbalThreshold || a2 >= kGimbalThreshold) {
        a1 = 0.0;
        a3 = std::atan2(m[3], m[4]);
    } else {
        a1 = std::atan2(m[1], m[0]);
        a3 = std::atan2(m[5], m[8]);
    }
    if (a1 < 0.0) a1 += kTwoPi;
    if (a2 < 0.0) a2 += kTwoPi;
    if (a3 < 0.0) a3 += kTwoPi;
}

// RotateByAngle only looks at angle >> 6 modulo 256, so adding 0x4000 (one turn) to a
// negative angle and taking 0x4000 minus it are turns by the same and the opposite angle.
void V_RotationMatrix::RotateXY(int32_t angle)
{
    if ((axisFlags & 1) == 0) return;
    if (angle < 0) angle += 0x4000;
    angle = 0x4000 - angle;
    RotateByAngle(m[0], m[1], angle);
    RotateByAngle(m[3], m[4], angle);
}

void V_RotationMatrix::RotateXZ(int32_t angle)
{
    if ((axisFlags & 2) == 0) return;
    if (angle < 0) angle += 0x4000;
    RotateByAngle(m[0], m[2], angle);
    RotateByAngle(m[3], m[5], angle);
}

void V_RotationMatrix::RotateYZ(int32_t angle)
{
    if ((axisFlags & 4) == 0) return;
    if (angle < 0) angle += 0x4000;
    angle = 0x4000 - angle;
    RotateByAngle(m[1], m[2], angle);
    RotateByAngle(m[4], m[5], angle);
}

void V_RotationMatrix::TrackballDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t r)
{
    const int64_t x64 = x, y64 = y, r64 = r;
    // (x² / 4) + (y² / 4) > r²: the point lies beyond about twice the radius.
    if (((x64 * x64) >> 2) + ((y64 * y64) >> 2) > r64 * r64) return;
    if (r == 0) return;  // only the origin passes the test above with r = 0
    // In 2.14 units of the radius, truncated toward zero.
    int32_t bx = Wrap(x64 * 16384 / r64);
    int32_t by = Wrap(y64 * 16384 / r64);
    const int32_t mdx = Wrap(int64_t{dx} * 16384 / r64);
    const int32_t mdy = Wrap(int64_t{dy} * 16384 / r64);
    // Tilt weights fall off toward the rim; outside the circle only the twist acts.
    int32_t cx = gFixed214One - std::abs(bx);
    int32_t cy = gFixed214One - std::abs(by);
    if (int64_t{R(bx, bx)} + R(by, by) > gFixed214One) cx = cy = 0;
    bx >>= 2;
    by >>= 2;
    int64_t twist = int64_t{R(by, mdx)} - R(mdy, bx);
    const int64_t q = int64_t{R(by, by)} + R(bx, bx);
    // The twist limit: far from the centre the same motion twists less.
    if (q > 0x400) twist = twist * 0x400 / q;
    // The 0x4000 added to the first and third angle is a whole turn that the rotation
    // takes back off; their net turns are minus the products.
    RotateYZ(Wrap(int64_t{R(R(cx, mdy), 4000)} + 0x4000));
    RotateXZ(Wrap(-int64_t{R(Wrap(twist), 16000)}));
    RotateXY(Wrap(int64_t{R(R(cy, mdx), 4000)} + 0x4000));
    Orthonormalize();
}
