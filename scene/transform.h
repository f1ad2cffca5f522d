// V_Transform: places a thing (object, surface frame, feature) in its parent's space by
// parameters, not a matrix: position, three angles, three shear factors and three scale
// factors, all 16.16, with the sines, cosines and reciprocals cached.
//
// A point p (row vector) maps to the parent as p x S x H x Rz(third) x Rx(second) x
// Ry(first) + position; H holds h0 at m10, h1 at m20 and h2 at m21 (see V_Matrix3).
// Mapping skips every step whose parameters are the identity, so plain transforms keep
// points exact. Operations that change rotation, shear or scale compose through a
// V_Matrix3 and decompose back. The caches stay right as long as the parameters change
// only through the setters, which every operation here uses.
//
// Stored form: the 'POSN' chunk body, 3-D (48 bytes) or 2-D (24 bytes); see
// SerializePosition. The V_Object Serialize transfers nothing.
//
// Lifetime: NewObject<V_Transform>() then Init, released by Destroy; or a local (the
// operations use locals for their temporary transforms).
#pragma once

#include <cstdint>

#include "framework/v_object.h"
#include "scene/matrix.h"
#include "scene/vector3.h"

class V_Stream;

// Sizes of the two 'POSN' bodies.
inline constexpr int32_t kPosnBodyBytes = 48;
inline constexpr int32_t kPosn2DBodyBytes = 24;

// h0 h2 - h1 of a shear (the term the inverse shear and the normals' shear step use), in
// 16.16 but 64 bits wide, the product rounded as gFixedMul rounds.
[[nodiscard]] int64_t ShearInverseTerm(const V_Vector3& shear);

class V_Transform : public V_Object {
public:
    V_Transform() = default;
    ~V_Transform() override = default;

    void Init() { Reset(); }
    // Position 0, angles 0, shear 0, scale 1.0, through the setters.
    void Reset();
    // Gives `other` this transform's parameters through its setters.
    void CopyTo(V_Transform& other) const;

    void SetPosition(const V_Vector3& v) { position = v; }
    // Stores the angles with their sines and cosines: exactly 0 and 1.0 for an angle of 0,
    // else sin and cos of the 16.16 angle truncated to 16.16.
    void SetAngles(const V_Vector3& v);
    // Takes `from`'s angles with their sines and cosines, as SetAngles would compute them.
    void SetAnglesOf(const V_Transform& from);
    void SetShear(const V_Vector3& v) { shear = v; }
    // Stores the factors and 1.0 / factor (gFixedDiv, truncated).
    void SetScale(const V_Vector3& v);
    void GetPosition(V_Vector3& out) const { out = position; }
    void GetAngles(V_Vector3& out) const { out = angles; }
    void GetShear(V_Vector3& out) const { out = shear; }
    void GetScale(V_Vector3& out) const { out = scale; }
    // The same eight, the names the editors and the operations use.
    void SetPosition3(const V_Vector3& v) { SetPosition(v); }
    void SetAngles3(const V_Vector3& v) { SetAngles(v); }
    void SetShear3(const V_Vector3& v) { SetShear(v); }
    void SetScale3(const V_Vector3& v) { SetScale(v); }
    void GetPosition3(V_Vector3& out) const { GetPosition(out); }
    void GetAngles3(V_Vector3& out) const { GetAngles(out); }
    void GetShear3(V_Vector3& out) const { GetShear(out); }
    void GetScale3(V_Vector3& out) const { GetScale(out); }

    [[nodiscard]] const V_Vector3& Position() const { return position; }
    [[nodiscard]] const V_Vector3& Angles() const { return angles; }
    [[nodiscard]] const V_Vector3& ShearFactors() const { return shear; }
    [[nodiscard]] const V_Vector3& ScaleFactors() const { return scale; }
    // The cached sines and cosines, in the order of the angles.
    [[nodiscard]] const V_Vector3& AngleSines() const { return angleSines; }
    [[nodiscard]] const V_Vector3& AngleCosines() const { return angleCosines; }
    // Whether a part differs from the identity (scale one, no shear, no turn).
    [[nodiscard]] bool HasScale() const { return scale.x != gFixedOne || scale.y != gFixedOne || scale.z != gFixedOne; }
    [[nodiscard]] bool HasShear() const { return shear.x != 0 || shear.y != 0 || shear.z != 0; }
    [[nodiscard]] bool HasRotation() const { return angles.x != 0 || angles.y != 0 || angles.z != 0; }

    // From this transform's space into the parent's, and back.
    [[nodiscard]] V_Vector3 Apply(const V_Vector3& p) const;
    [[nodiscard]] V_Vector3 ApplyInverse(const V_Vector3& p) const;
    // Apply to `count` points, from `in` to `out` (which may be the same array): the same
    // results, and the status of the last Apply. A transform without shear that turns
    // about z alone, as every billboard does, maps its points without the step-by-step
    // calls.
    void ApplyToAll(const V_Vector3* in, V_Vector3* out, int32_t count) const;

    // ---- 3-D operations; a centre is a point of the parent's space ---------------------
    void Translate(Fixed dx, Fixed dy, Fixed dz);
    void Untranslate(Fixed dx, Fixed dy, Fixed dz);
    // Turns about the parent's axes through the centre: a about y (first), b about x
    // (second), c about z (third); the turn applied is Rz(c) x Rx(b) x Ry(a).
    void RotateAbout(Fixed a, Fixed b, Fixed c, const V_Vector3& centre);
    void ScaleAbout(Fixed sx, Fixed sy, Fixed sz, const V_Vector3& centre);
    void ShearAbout(Fixed h0, Fixed h1, Fixed h2, const V_Vector3& centre);
    // Undo the operation of the same values about the centre (callers pass the origin).
    void InverseRotateAbout(Fixed a, Fixed b, Fixed c, const V_Vector3& centre);
    void InverseShearAbout(Fixed h0, Fixed h1, Fixed h2, const V_Vector3& centre);
    void InverseScaleAbout(Fixed sx, Fixed sy, Fixed sz, const V_Vector3& centre);
    // Composes with the parent so this places the thing in the parent's parent (an object
    // leaving a group), and the reverse (an object joining one).
    void ToParent(const V_Transform& parent);
    void FromParent(const V_Transform& parent);

    // ---- 2-D form: position x, y; the angle about z; shear h0; scale x, y -------------
    // Each setter clears what the flat form does not hold.
    void SetPosition2D(Fixed x, Fixed y);
    void SetAngleZ(Fixed a);
    void SetShear2D(Fixed h);
    void SetScale2D(Fixed sx, Fixed sy);
    [[nodiscard]] V_Point2 GetPosition2D() const { return V_Point2{position.x, position.y}; }
    [[nodiscard]] Fixed GetAngleZ() const { return angles.z; }
    [[nodiscard]] Fixed GetShear2D() const { return shear.x; }
    [[nodiscard]] V_Point2 GetScale2D() const { return V_Point2{scale.x, scale.y}; }
    // Moves x and y; z becomes 0.
    void Translate2D(Fixed dx, Fixed dy);
    void Untranslate2D(Fixed dx, Fixed dy);
    void Rotate2DAbout(Fixed angle, Fixed cx, Fixed cy);
    void Scale2DAbout(Fixed sx, Fixed sy, Fixed cx, Fixed cy);
    [[nodiscard]] V_Point2 Apply2D(Fixed x, Fixed y) const;
    [[nodiscard]] V_Point2 ApplyInverse2D(Fixed x, Fixed y) const;

    // ---- Stored form --------------------------------------------------------------------
    // The 3-D 'POSN' body: fields 107 position, 108 angles (first, second, third), 109
    // shear, 107 scale, all 16.16 big-endian. Reading starts from position 0, angles 0,
    // shear 0 and scale 1.0, so a body that ends early keeps those for what is missing,
    // and takes a stored scale factor of 0 as 1.0 (a zero scale cannot be inverted).
    // Factors whose inverse 16.16 cannot hold are damaged data: a shear whose inverse
    // term h0 h2 - h1 lies beyond the 16.16 range, or a scale factor within 2 / 65536 of
    // 0 (its reciprocal would be 32768.0 or more). Reading answers kSceneBadBody for them
    // and leaves the transform as it was; otherwise 0. Writing answers the first stream
    // error.
    [[nodiscard]] int32_t SerializePosition(V_Stream& stream);
    // The 2-D body: 106 position x, y; 101 angle about z; 101 shear h0; 106 scale x, y.
    // The same rules.
    [[nodiscard]] int32_t SerializePosition2D(V_Stream& stream);

private:
    // Loads the matrix with S x H x Rz x Rx x Ry (withScaleShear) or the rotation alone.
    void LoadMatrix(V_Matrix3& matrix, bool withScaleShear) const;
    // Sets the parameters from a decomposed matrix (angles only, or all three).
    void TakeDecomposition(V_Matrix3& matrix, bool withScaleShear);
    // What an operation about a centre changes besides the position.
    enum class Step : uint8_t { Turn, Scale, Shear };
    // The frame the six operations about a centre share: a transform of that one step,
    // holding `amounts`, moves the position about `centre` (back, when `inverse`); then
    // `change` alters the rotation matrix (with scale and shear, for those steps), which
    // is taken apart again. A step that changes nothing (no turn or shear, unit scale)
    // leaves everything as it is.
    template <class Change>
    void ChangeAbout(Step kind, const V_Vector3& amounts, const V_Vector3& centre, bool inverse, Change&& change);

    // Fields in the design's order.
    V_Vector3 position{};
    V_Vector3 angles{};            // first (about y), second (about x), third (about z)
    V_Vector3 shear{};             // h0, h1, h2
    V_Vector3 scale{};
    V_Vector3 angleSines{};        // in the order of angles
    V_Vector3 angleCosines{};
    V_Vector3 scaleReciprocals{};
};
