// Two small records scene objects own and store: slicing planes (V_Plane, and the
// garden objects' V_SlicePlane with an orientation and an extent) and the units record
// V_UnitScale.
//
// Bodies (typed fields, big-endian):
//   plane, inside 'SLIC' (16 bytes): 101 a, 101 b, 101 c, 101 d.
//   slice-plane extras, inside 'ESLC' (40 bytes): 107 three zeros (skipped when read),
//     108 orientation, 106 extent corner 1, 106 extent corner 2.
//   'UNIT' (8 bytes): the unit size as an IEEE double, most significant byte first.
// Writers answer the first stream error. Readers of the fixed bodies keep the current
// values of fields that did not arrive and answer 0; 'UNIT' refuses a bad value.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/v_object.h"
#include "scene/vector3.h"

class V_Stream;

inline constexpr uint32_t kChunkUnit = 0x554E4954;  // 'UNIT'; frozen
inline constexpr int32_t kPlaneBodyBytes = 16;
inline constexpr int32_t kSliceExtrasBytes = 40;
inline constexpr int32_t kUnitBodyBytes = 8;

// The plane a x + b y + c z + d = 0, all 16.16.
class V_Plane : public V_Object {
public:
    V_Plane() = default;

    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    virtual void Init(Fixed a, Fixed b, Fixed c, Fixed d);
    void Delete() { Destroy(); }

    // d = d x k (16.16), after shifting all four coefficients right just enough that the
    // product needs at most 47 bits: the plane then still cuts the same points of
    // geometry scaled by k.
    void MultiplyOffset(Fixed k);
    // (-a, -b, -c); the plane is unchanged.
    void GetNegatedNormal(V_Vector3& out) const;

    Fixed a = 0;
    Fixed b = 0;
    Fixed c = 0;
    Fixed d = 0;

protected:
    ~V_Plane() override = default;
};

// A slicing plane of a garden object: the tool's orientation and the plane's extent.
class V_SlicePlane : public V_Plane {
public:
    V_SlicePlane() = default;

    // Orientation (0, 0, 0), then the plane values.
    void Init(Fixed a, Fixed b, Fixed c, Fixed d) override;
    void SetPlane(Fixed a, Fixed b, Fixed c, Fixed d);
    void SetOrientation(Fixed a1, Fixed a2, Fixed a3) { orientation = V_Vector3{a1, a2, a3}; }
    void GetOrientation(V_Vector3& out) const { out = orientation; }
    void SetExtent(Fixed x1, Fixed y1, Fixed x2, Fixed y2);
    void GetExtent(V_Point2& corner1, V_Point2& corner2) const;
    // Extent x k (gFixedMul), then MultiplyOffset(k); the orientation stays.
    void Scale(Fixed k);
    // The extras body, both ways.
    [[nodiscard]] int32_t WriteExtras(V_Stream& stream);

    V_Vector3 orientation{};  // three angles, radians
    V_Point2 extentCorner1{};
    V_Point2 extentCorner2{};

protected:
    ~V_SlicePlane() override = default;
};

// The size of an object's model unit; children moving between parents of different
// units are rescaled by the ratio of two records.
class V_UnitScale : public V_Object {
public:
    V_UnitScale() = default;

    // 'UNIT' both ways. Reading replaces the value only when all 8 bytes arrived and the
    // value is finite and above 0; a bad value answers kSceneBadBody, the old one kept.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    void Init() { value = 1.0; }
    void Delete() { Destroy(); }
    void Set(double v) { value = v; }
    [[nodiscard]] double Get() const { return value; }
    void CopyTo(V_UnitScale& other) const { other.value = value; }
    // this / other and other / this, plain double divisions.
    [[nodiscard]] double RatioTo(const V_UnitScale& other) const { return value / other.value; }
    [[nodiscard]] double RatioFrom(const V_UnitScale& other) const { return other.value / value; }

    double value = 0.0;

protected:
    ~V_UnitScale() override = default;
};
