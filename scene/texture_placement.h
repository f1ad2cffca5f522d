// Texture coordinates of a flat outline: the arithmetic that objects, surfaces and
// features share when they place a texture's image over their points.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/v_array.h"
#include "plat/geometry.h"

// The grow step of the lists FitPointsToRect makes.
inline constexpr int32_t kFittedPointsGrowStep = 4;

// Fits 8-byte 16.16 points (V_Point2) into a texture's pixel buffer and fills `target`
// with one 16.16 (u, v) pair per point, in the points' order. `target` is made when null
// (8-byte elements, grow step kFittedPointsGrowStep); the caller owns it.
//
// The points are shifted to their minimum and scaled from their extent (an extent of 0
// counts as the smallest positive 16.16 value) to the buffer's width and height minus 1;
// u is then moved by the buffer's left edge (v is not moved by its top). Each axis is
// finally multiplied (16.16) by its repeat value or, when its real-size switch is set,
// by (extent x metresPerUnit) / ((image width or height / pixels per unit) x
// UnitToMetres(size unit)); a zero denominator leaves the numerator alone.
//
// metresPerUnit: the length of one object unit in metres. Returns 0, or an array code
// when the target cannot be made or sized (the target is then left as it was).
[[nodiscard]] int32_t FitPointsToRect(const V_Array& points, V_Array*& target,
                                      const plat::Rect& bufferRect, const plat::Rect& imageRect,
                                      int32_t realSizeX, int32_t realSizeY, int32_t sizeUnitX,
                                      int32_t sizeUnitY, Fixed pixelsPerUnitX,
                                      Fixed pixelsPerUnitY, Fixed repeatX, Fixed repeatY,
                                      double metresPerUnit);

// Stamps of the inputs texture coordinates are made from: each call answers a number no
// call of this program answered before (never 0), so a list that records the stamps of
// the points and values it was fitted from can tell, by comparing them, that fitting
// again would write the very same pairs.
[[nodiscard]] uint64_t NextMappingStamp();

// The values of a texture that FitPointsToRect takes, as one comparable record.
struct V_MappingValues {
    plat::Rect bufferRect{};
    plat::Rect imageRect{};
    int32_t realSizeX = 0, realSizeY = 0, sizeUnitX = 0, sizeUnitY = 0;
    Fixed pixelsPerUnitX = 0, pixelsPerUnitY = 0, repeatX = 0, repeatY = 0;
    friend bool operator==(const V_MappingValues&, const V_MappingValues&) = default;
};

// FitPointsToRect with a texture's values taken from `values`.
[[nodiscard]] int32_t FitPointsToRect(const V_Array& points, V_Array*& target, const V_MappingValues& values,
                                      double metresPerUnit);
