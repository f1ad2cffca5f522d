// How a catalogue plant grows. A plant dropped into a garden starts at its planting size
// and reaches its mature height and spread after a number of years that depends on what
// kind of plant it is and how fast it grows; the program grows the planting size linearly
// with age (size x age / AGE) and stops at MAXH, so the record holds:
//   MAXH = mature height
//   AGE  = planting age: trees 3 years, shrubs and climbers 2, everything else 1
//   HEIG = mature height x AGE / Y, WIDT = mature spread x AGE / Y
// where Y, the years to mature size, comes from the table below and is never below AGE
// (an annual is full-grown in its first year).
#pragma once

#include <cstdint>

enum class PlantKind : uint8_t {
    kTree,
    kConifer,
    kShrub,
    kPerennial,
    kGrass,
    kFern,
    kBulb,
    kClimber,
    kGroundcover,
    kAnnual,
};
inline constexpr int kPlantKindCount = 10;

enum class GrowthRate : uint8_t { kSlow, kModerate, kFast };
inline constexpr int kGrowthRateCount = 3;

// Years to mature size, by kind (rows in PlantKind order) and rate (slow, moderate, fast).
inline constexpr int kYearsToMature[kPlantKindCount][kGrowthRateCount] = {
    {40, 25, 15},  // tree
    {40, 30, 20},  // conifer
    {12, 8, 5},    // shrub
    {4, 3, 2},     // perennial
    {4, 3, 2},     // grass
    {4, 3, 2},     // fern
    {2, 1, 1},     // bulb
    {8, 5, 3},     // climber
    {4, 3, 2},     // groundcover
    {1, 1, 1},     // annual
};

[[nodiscard]] constexpr int PlantingAge(PlantKind kind)
{
    switch (kind) {
    case PlantKind::kTree:
    case PlantKind::kConifer:
        return 3;
    case PlantKind::kShrub:
    case PlantKind::kClimber:
        return 2;
    default:
        return 1;
    }
}

[[nodiscard]] constexpr int YearsToMature(PlantKind kind, GrowthRate rate)
{
    return kYearsToMature[static_cast<int>(kind)][static_cast<int>(rate)];
}

// A record's sizes must not start above the mature size.
constexpr bool EveryRowMaturesAfterPlanting()
{
    for (int k = 0; k < kPlantKindCount; ++k)
        for (int r = 0; r < kGrowthRateCount; ++r)
            if (kYearsToMature[k][r] < PlantingAge(static_cast<PlantKind>(k)))
                return false;
    return true;
}
static_assert(EveryRowMaturesAfterPlanting(), "a plant would be planted larger than it grows");

// The four sizes a catalogue record stores.
struct PlantRecordSizes {
    float maxHeight = 0;
    float age = 0;
    float height = 0;
    float width = 0;
};

[[nodiscard]] constexpr PlantRecordSizes PlantSizesFor(PlantKind kind, GrowthRate rate, double height, double spread)
{
    const int age = PlantingAge(kind);
    const int years = YearsToMature(kind, rate);
    return {static_cast<float>(height), static_cast<float>(age), static_cast<float>(height * age / years),
            static_cast<float>(spread * age / years)};
}
