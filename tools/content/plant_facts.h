// The plant facts table (plants.tsv): one row per plant, tab-separated, under a fixed
// header line. Every cell is a number, a month list or a word from a fixed list, so the
// reader can refuse anything else; it is fed the file as untrusted bytes and answers the
// first fault with its line number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content/plant_rules.h"

// The header line, column by column.
inline constexpr const char* kPlantFactsHeader =
    "common_name\tbotanical_name\ttype\thabit\theight_m\tspread_m\tgrowth\tzone_min\tzone_max\t"
    "bloom_months\tbloom_colours\tfoliage\tleaf_colour\tautumn_colour\tlight\twater";
inline constexpr int kPlantFactsColumns = 16;
// Names longer than this would be cut by the program's texture names.
inline constexpr size_t kPlantNameLimit = 63;
// Bounds on the file that keep a hostile table from costing much.
inline constexpr size_t kPlantFactsMaxBytes = 1 << 20;
inline constexpr size_t kPlantFactsMaxRows = 5000;

struct PlantFacts {
    int line = 0;
    std::string commonName;
    std::string botanicalName;
    PlantKind kind = PlantKind::kPerennial;
    std::string habit;
    double height = 0;  // metres, mature
    double spread = 0;
    GrowthRate rate = GrowthRate::kModerate;
    int zoneMin = 0;  // USDA hardiness zones
    int zoneMax = 0;
    std::vector<int> bloomMonths;  // 1..12 ascending; empty when the plant is grown for its leaves
    std::vector<std::string> bloomColours;
    std::string foliage;
    std::string leafColour;
    std::string autumnColour;  // empty when the leaves do not turn
    std::vector<std::string> light;
    std::string water;
};

// The words each column accepts.
const std::vector<std::string>& PlantKindWords();  // in PlantKind order
const std::vector<std::string>& PlantHabitWords();
const std::vector<std::string>& PlantGrowthWords();  // in GrowthRate order
const std::vector<std::string>& PlantBloomColourWords();
const std::vector<std::string>& PlantFoliageWords();
const std::vector<std::string>& PlantLeafColourWords();
const std::vector<std::string>& PlantAutumnColourWords();
const std::vector<std::string>& PlantLightWords();
const std::vector<std::string>& PlantWaterWords();

// Reads the whole table. Answers "" and the rows, or "line N: what is wrong" (out then
// holds nothing). Common names must be unique ignoring case, botanical names unique.
[[nodiscard]] std::string ReadPlantFacts(std::string_view text, std::vector<PlantFacts>& out);
// The same for a file; a file that cannot be read is an error too.
[[nodiscard]] std::string ReadPlantFactsFile(const std::string& path, std::vector<PlantFacts>& out);
