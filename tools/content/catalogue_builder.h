// Writes the plant catalogue (content.db) from the plant facts: one plant record per row,
// in row order (IDs 1, 2, ...), with the growth rule's sizes. The program's own record
// class and database code write it, in the catalogue's one format (version 1024, type 0),
// with a fixed object stamp in place of the clock, so the same table always gives the
// same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/plant_record.h"
#include "tools/content/plant_facts.h"

// The stamp every record carries.
inline constexpr int32_t kCatalogueStamp = 1;

// Fills a plant's five pictures (thumbnail, spring, summer, fall, winter), each a whole
// BMP file; answers "" or what went wrong. Without a source the pictures stay empty.
using PlantPictureSource =
    std::function<std::string(const PlantFacts& plant, std::vector<uint8_t> (&pictures)[kPlantPictureKinds])>;

// Writes the catalogue under a temporary name and renames it over path when complete.
// Answers "" or what went wrong (nothing is left behind then).
[[nodiscard]] std::string BuildPlantCatalogue(const std::vector<PlantFacts>& plants, const std::string& path,
                                              const PlantPictureSource& pictures = {});
