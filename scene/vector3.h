// The small value types of the scene model: 16.16 three-vectors, flat 16.16 points and
// boxes of 16-bit whole units. Plain structs, so arrays of them are flat and copied as
// bytes.
#pragma once

#include <cstdint>

#include "framework/fixed.h"

// A point or direction in 16.16 (12 bytes, x then y then z, as vertex arrays hold them).
struct V_Vector3 {
    Fixed x = 0;
    Fixed y = 0;
    Fixed z = 0;

    friend constexpr bool operator==(const V_Vector3&, const V_Vector3&) = default;
};
static_assert(sizeof(V_Vector3) == 12, "vertex arrays hold 12-byte points");

// A flat point in 16.16 (8 bytes): outline points and end offsets.
struct V_Point2 {
    Fixed x = 0;
    Fixed y = 0;

    friend constexpr bool operator==(const V_Point2&, const V_Point2&) = default;
};
static_assert(sizeof(V_Point2) == 8, "outline arrays hold 8-byte points");

// A point in whole units.
struct V_Point16 {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;

    friend constexpr bool operator==(const V_Point16&, const V_Point16&) = default;
};

// A box of signed 16-bit whole units: minimum x, y, z, then maximum x, y, z. The empty
// box has every minimum 0x7FFF and every maximum -0x8000, so any union widens it.
struct V_Box16 {
    int16_t min[3] = {0, 0, 0};
    int16_t max[3] = {0, 0, 0};

    friend constexpr bool operator==(const V_Box16&, const V_Box16&) = default;
};

inline constexpr int16_t kBoxEmptyMin = 0x7FFF;
inline constexpr int16_t kBoxEmptyMax = -0x8000;

[[nodiscard]] constexpr V_Box16 EmptyBox16()
{
    return V_Box16{{kBoxEmptyMin, kBoxEmptyMin, kBoxEmptyMin},
                   {kBoxEmptyMax, kBoxEmptyMax, kBoxEmptyMax}};
}

// Widens `box` to hold `other` (an empty `other` changes nothing).
constexpr void UnionBox16(V_Box16& box, const V_Box16& other)
{
    for (int k = 0; k < 3; ++k) {
        if (other.min[k] < box.min[k]) box.min[k] = other.min[k];
        if (other.max[k] > box.max[k]) box.max[k] = other.max[k];
    }
}
