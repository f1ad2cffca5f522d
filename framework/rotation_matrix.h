// The 2.14 fixed-point rotation matrix that trackball panes turn: its identity and
// from-angles set-up, the integer re-orthonormalisation that keeps it a rotation, turns
// in the three component pairs and the trackball drag built on them.
//
// In the panes component 0 runs across the screen, 1 into it and 2 up it, so RotateXY
// turns about the vertical axis, RotateYZ tilts about the horizontal screen axis and
// RotateXZ rolls about the line of sight.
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
    // Bit 0 allows RotateXY, bit 1 RotateXZ, bit 2 RotateYZ (7 = all). A clear bit makes
    // that rotation do nothing, which is how the tumble pane locks a drag to one axis.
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

    // Euler angles in radians, each in [0, 2 pi): the inverse of SetFromAngles. Within
    // 0.0000153 of the poles (|a2| >= kGimbalThreshold) a1 is 0 and a3 comes from row 1.
    void GetAngles(double& a1, double& a2, double& a3) const;

    // Pair rotations by an angle in 1/16384 of a turn, through RotateByAngle (so by whole
    // 1/256-turn steps, each shrinking the components by up to 127/128). Only rows 0 and 1
    // change; callers re-orthonormalise afterwards. Each does nothing while its flag is
    // clear. RotateXY turns components (0, 1) and RotateYZ (1, 2) by the negated angle;
    // RotateXZ turns (0, 2) by the angle itself.
    void RotateXY(int32_t angle);
    void RotateXZ(int32_t angle);
    void RotateYZ(int32_t angle);

    // Turns the matrix by a mouse motion (dx, dy) at the point (x, y), both in pixels
    // relative to the ball's centre, for a ball of radius r pixels. A point beyond about
    // 2r is ignored; outside the ball's circle only the twist about the line of sight
    // acts. Re-orthonormalises. r must not be 0 (callers check).
    void TrackballDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t r);

    // Stores the low 8 bits.
    void SetFlags(int32_t flags) { axisFlags = static_cast<uint8_t>(flags); }
    // The flags as a signed 8-bit value.
    [[nodiscard]] int32_t GetFlags() const { return static_cast<int8_t>(axisFlags); }
    // The nine elements row by row; CopyFrom neither checks nor re-orthonormalises.
    void CopyTo(std::array<int32_t, 9>& out) const { out = m; }
    void CopyFrom(const std::array<int32_t, 9>& in) { m = in; }
};

// |a2| at or past this (0.0000153 below pi / 2) counts as looking straight up or down.
inline constexpr double kGimbalThreshold = 1.570781068005834;
