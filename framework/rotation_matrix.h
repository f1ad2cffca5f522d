// The 2.14 fixed-point rotation matrix that trackball panes turn: its identity and
// from-angles set-up, and the integer re-orthonormalisation that keeps it a rotation.
#pragma once

#include <array>
#include <cstdint>

// A 2.14 number: 1.0 is 0x4000 (16384).
using Fixed214 = int32_t;
inline constexpr Fixed214 gFixed214One = 0x4000;

// A product of two 2.14 numbers brought back to 2.14, rounded half up:
// (p + 0x2000) >> 14 with an arithmetic shift. Wraps to 32 bits.
[[nodiscard]] constexpr Fixed214 RoundFixed214Product(int64_t p)
{
    return static_cast<Fixed214>(static_cast<uint32_t>(static_cast<uint64_t>((p + 0x2000) >> 14)));
}

// Made zero-filled by its owner, then SetIdentity. Row 2 equals row 0 x row 1 after
// every Orthonormalize.
struct V_RotationMatrix {
    // m00, m01, m02, m10, ..., m22, each 2.14.
    std::array<Fixed214, 9> m{};
    // Bits 0, 1 and 2 allow turning about x, y and z (7 = all).
    uint8_t axisFlags = 0;

    // Sets the diagonal to 1.0 and allows all axes; the other elements are kept (zero in a
    // fresh matrix) and the result is re-orthonormalised, so a fresh matrix becomes
    // exactly the identity.
    void SetIdentity();
    // The rotation of three angles in radians, each element truncated toward zero to
    // 2.14. Leaves axisFlags alone and does not re-orthonormalise.
    void SetFromAngles(double a, double b, double c);
    // Makes rows 0 and 1 unit length (a zero row becomes (1, 0, 0)) and orthogonal, and
    // row 2 their cross product, in integer arithmetic with rounded 2.14 products.
    void Orthonormalize();
};
