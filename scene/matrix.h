// V_Matrix3: the 3 x 3 16.16 matrix through which a transform composes a new rotation,
// shear or scale with the ones it has and decomposes the product back into parameters.
// Also the 16.16 three-vector routines.
//
// Row vectors are multiplied on the right (p' = p x M). A decomposition splits M into
// S x H x Rz x Rx x Ry: S the diagonal scale, H the identity with the shear factors at
// m10, m20 and m21, and the rotations of RotateSinCos, which is exactly the form of
// V_Transform's linear part.
#pragma once

#include <array>
#include <cstdint>

#include "framework/fixed.h"
#include "scene/vector3.h"

// Rotation axes of Rotate and RotateSinCos. Frozen: callers pass the numbers.
inline constexpr int32_t kAxisX = 1;
inline constexpr int32_t kAxisY = 2;
inline constexpr int32_t kAxisZ = 3;

// A plain record (no virtual table): zero-filled, then Init. Lives for one operation.
struct V_Matrix3 {
    // m00, m01, m02, m10, m11, m12, m20, m21, m22 (16.16).
    std::array<Fixed, 9> m{};
    // Results of the last Decompose: scale (x, y, z), shear (xy, xz, yz), angles (first,
    // second, third) in radians. Init: (1.0, 1.0, 1.0), 0 and 0.
    V_Vector3 scale{};
    V_Vector3 shear{};
    V_Vector3 angles{};
    // Set by Scale and Shear (scale and shear must be recomputed) and by those and the
    // rotations (angles must be recomputed). Only Init clears them.
    uint8_t scaleChanged = 0;
    uint8_t rotationChanged = 0;

    // Identity elements, default results, both flags clear.
    void Init();
    // 1.0 on the diagonal, 0 elsewhere; nothing else changes.
    void SetIdentity();
    void CopyElements(const V_Matrix3& source);
    // this = this x other. Each element is snapped before it is stored: +-0xFFFF and
    // +-0x10001 become +-1.0, +-1 becomes 0, so composed exact turns keep exact elements.
    void Multiply(const V_Matrix3& other);
    // Multiply in on the right; each does nothing for its identity values (all 1.0, all 0,
    // angle 0, s 0 with c exactly 1.0). Scale and Shear set both flags, the rotations only
    // rotationChanged. Axis 1 turns y towards z, 2 z towards x, 3 x towards y.
    void Scale(Fixed sx, Fixed sy, Fixed sz);
    void Shear(Fixed a, Fixed b, Fixed c);
    void Rotate(Fixed angle, int32_t axis);
    void RotateSinCos(Fixed s, Fixed c, int32_t axis);
    // Recomputes scale and shear (when scaleChanged), leaving the rows orthonormal with a
    // positive determinant (a negative one is fixed by negating rows and scale), then the
    // angles (when rotationChanged). Within 0.01 radian of a quarter turn about x the
    // first angle is 0 and the third carries the whole turn about the vertical.
    void Decompose();
    void GetScale(V_Vector3& out) const { out = scale; }
    void GetShear(V_Vector3& out) const { out = shear; }
    void GetAngles(V_Vector3& out) const { out = angles; }
    [[nodiscard]] Fixed Determinant() const;

    [[nodiscard]] Fixed At(int row, int column) const { return m[static_cast<size_t>(row * 3 + column)]; }
};

// ---- Three-vector routines (16.16 through gFixedMul, gFixedDiv and FixedAdd) ------------

// The length, truncated to 16.16 (the largest 16.16 value when longer).
[[nodiscard]] Fixed VectorLengthFixed(const V_Vector3& v);
[[nodiscard]] Fixed DotVector3(const V_Vector3& v, const V_Vector3& w);
// v = v / d, each component (in place).
void DivideVector3(V_Vector3& v, Fixed d);
// v = v + k x w (in place).
void AddScaledVector3(V_Vector3& v, const V_Vector3& w, Fixed k);
// The length of a three-vector of doubles.
[[nodiscard]] double ComputeVectorLength(const double v[3]);
