// The plant facts table: the shipped table's facts hold together, the reader refuses
// hostile rows with their line number, and the growth rule's sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/content/plant_facts.h"
#include "tools/content/plant_rules.h"

namespace {

// Two kinds of test read this one file. ShippedPlants parses it, and the mangling test loads its
// raw bytes as the starting point for damaged tables, so a change to the table changes both.
const std::string kTablePath = std::string(YD_SOURCE_DIR) + "/tools/content/plants.tsv";

// A failed read is recorded here with EXPECT, since an ASSERT can't leave a function that returns
// a value. The caller then goes on with whatever came back. If that is an empty list, a loop over
// the plants checks nothing, and this recorded failure is what marks the test as failed.
std::vector<PlantFacts> ShippedPlants()
{
    std::vector<PlantFacts> plants;
    const std::string error = ReadPlantFactsFile(kTablePath, plants);
    EXPECT_EQ(error, "");
    return plants;
}

const std::string kHeader = std::string(kPlantFactsHeader) + "\n";
// Sixteen cells, counted from 0 by RowWith: 0 common name, 1 botanical name, 2 type, 3 habit, 4
// height, 5 spread, 6 growth rate, 7 and 8 lowest and highest zone, 9 bloom months, 10 bloom
// colours, 11 foliage, 12 leaf colour, 13 autumn colour, 14 light, 15 water. The row must stay
// valid, or a case that changes one cell could fail for another reason.
const std::string kGoodRow =
    "Red Maple\tAcer rubrum\ttree\toval\t18\t12\tfast\t3\t9\t3,4\tred\tdeciduous\tgreen\tred\tsun,part-shade\tmoderate\n";

// kGoodRow with one cell replaced.
std::string RowWith(int column, const std::string& cell)
{
    std::vector<std::string> cells;
    // The final line break comes off before the split, as it would otherwise stick to the water
    // cell; it is put back at the end.
    std::string row = kGoodRow.substr(0, kGoodRow.size() - 1);
    size_t start = 0;
    for (;;) {
        const size_t tab = row.find('\t', start);
        cells.push_back(row.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    // The column must be 0 to 15, as the index is not checked. The new cell goes in as it is, so
    // one holding a tab would add a column.
    cells[static_cast<size_t>(column)] = cell;
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? "\t" : "") + cells[i];
    return out + "\n";
}

// Changes the first match only and gives the text back unchanged when there is none, so a pattern
// that no longer matches leaves the case testing something else. The text is taken by value, which
// keeps the shared constants intact.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

TEST(PlantFactsTable, CountsOfEachKindAndUniqueNames)
{
    const std::vector<PlantFacts> plants = ShippedPlants();
    // Indexing the map makes a missing kind count as 0, so a kind without plants fails its
    // comparison below instead of throwing.
    std::map<PlantKind, int> count;
    for (const PlantFacts& p : plants)
        ++count[p.kind];
    EXPECT_GE(plants.size(), 150u);
    EXPECT_GE(count[PlantKind::kTree] + count[PlantKind::kConifer], 25);
    EXPECT_GE(count[PlantKind::kConifer], 6);
    EXPECT_GE(count[PlantKind::kShrub], 30);
    EXPECT_GE(count[PlantKind::kPerennial], 40);
    for (PlantKind kind : {PlantKind::kGrass, PlantKind::kFern, PlantKind::kBulb, PlantKind::kClimber,
                           PlantKind::kGroundcover, PlantKind::kAnnual}) {
        // The word list is indexed by the enum's value, so its order has to follow PlantKind.
        SCOPED_TRACE(PlantKindWords()[static_cast<size_t>(kind)]);
        EXPECT_GE(count[kind], 6);
    }
    // The catalogue finds plants by common name ignoring case, and by botanical name.
    std::set<std::string> commons;
    std::set<std::string> botanicals;
    for (const PlantFacts& p : plants) {
        // Folding a copy keeps the name as written for the message. The cast to unsigned char
        // matters because tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        std::string folded = p.commonName;
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        EXPECT_TRUE(commons.insert(folded).second) << p.commonName;
        EXPECT_TRUE(botanicals.insert(p.botanicalName).second) << p.botanicalName;
        // 63 is the longest name the reader takes: the case of "Acer " plus 59 letters, 64 in all,
        // is refused in the reader test below.
        EXPECT_LE(p.botanicalName.size(), 63u) << p.botanicalName;
    }
}

TEST(PlantFactsTable, EveryPlantsFactsArePlausibleForItsKind)
{
    struct Range {
        double minHeight, maxHeight, minSpread, maxSpread;
    };
    // Generous bounds a real garden plant of each kind falls within.
    const std::map<PlantKind, Range> ranges = {
        {PlantKind::kTree, {3, 40, 2, 30}},        {PlantKind::kConifer, {2, 45, 0.5, 20}},
        {PlantKind::kShrub, {0.3, 6, 0.3, 8}},     {PlantKind::kPerennial, {0.1, 2.5, 0.1, 1.5}},
        {PlantKind::kGrass, {0.1, 4, 0.1, 2}},     {PlantKind::kFern, {0.1, 2, 0.1, 1.5}},
        {PlantKind::kBulb, {0.05, 2, 0.05, 0.5}},  {PlantKind::kClimber, {1, 25, 0.5, 10}},
        {PlantKind::kGroundcover, {0.02, 0.5, 0.2, 3}}, {PlantKind::kAnnual, {0.1, 3, 0.1, 1}},
    };
    for (const PlantFacts& p : ShippedPlants()) {
        SCOPED_TRACE(p.commonName);
        // at() throws for a kind without bounds, so a new PlantKind with plants in the table needs
        // an entry in the map above.
        const Range& r = ranges.at(p.kind);
        EXPECT_GE(p.height, r.minHeight);
        EXPECT_LE(p.height, r.maxHeight);
        EXPECT_GE(p.spread, r.minSpread);
        EXPECT_LE(p.spread, r.maxSpread);
        EXPECT_GE(p.zoneMin, 1);
        EXPECT_LE(p.zoneMax, 13);
        EXPECT_LE(p.zoneMin, p.zoneMax);
        for (int m : p.bloomMonths) {
            EXPECT_GE(m, 1);
            EXPECT_LE(m, 12);
        }
        // Conifers and ferns bear no flowers; everything else listed with flowers has colours.
        if (p.kind == PlantKind::kConifer || p.kind == PlantKind::kFern) {
            EXPECT_TRUE(p.bloomMonths.empty());
        }
        // Comparing the two results checks both directions at once: months without colours fail,
        // and so do colours without months. The checks on annuals and climbers work the same way.
        EXPECT_EQ(p.bloomMonths.empty(), p.bloomColours.empty());
        // Annuals and only annuals die in their first year; climbers climb.
        EXPECT_EQ(p.kind == PlantKind::kAnnual, p.foliage == "annual");
        EXPECT_EQ(p.kind == PlantKind::kClimber, p.habit == "climbing");
        // Only leaves that fall turn colour.
        if (p.foliage == "evergreen" || p.foliage == "annual") {
            EXPECT_EQ(p.autumnColour, "");
        }
        if (p.kind == PlantKind::kConifer) {
            EXPECT_EQ(p.foliage, "evergreen");
        }
        EXPECT_FALSE(p.light.empty());
    }
}

TEST(PlantFactsReader, RefusesBadRowsNamingTheLine)
{
    struct Case {
        const char* what;
        std::string text;
        // Only the start is compared, so the rest of a message can be reworded freely while its
        // line number and leading words stay put.
        std::string expected;  // the start of the error
    };
    // Each case should break one rule only. "zones reversed" sets the lowest zone to 10 while the
    // row's highest stays 9, both being legal zones. The repeated common name also gets a new
    // botanical name, so that the two names can't clash together. "zero byte" gives its length of
    // 7, since a plain literal would end at the zero.
    const Case cases[] = {
        {"empty file", "", "line 1: the table is empty"},
        {"header only", kHeader, "line 2: the table holds no plants"},
        {"wrong header", "name\tbotanical\n" + kGoodRow, "line 1: the header"},
        {"too few cells", kHeader + "Red Maple\tAcer rubrum\ttree\n", "line 2: expected 16"},
        {"too many cells", kHeader + kGoodRow.substr(0, kGoodRow.size() - 1) + "\textra\n", "line 2: expected 16"},
        {"blank line", kHeader + "\n" + kGoodRow, "line 2: expected 16"},
        {"empty common name", kHeader + RowWith(0, ""), "line 2: bad common name"},
        {"control character", kHeader + RowWith(0, "Red\x01Maple"), "line 2: bad common name"},
        {"common name of 64", kHeader + RowWith(0, std::string(64, 'a')), "line 2: bad common name"},
        {"botanical of 64", kHeader + RowWith(1, "Acer " + std::string(59, 'r')), "line 2: bad botanical name"},
        {"botanical lower-case genus", kHeader + RowWith(1, "acer rubrum"), "line 2: bad botanical name"},
        {"botanical without species", kHeader + RowWith(1, "Acer"), "line 2: bad botanical name"},
        {"cultivar unclosed", kHeader + RowWith(1, "Acer rubrum 'October"), "line 2: bad botanical name"},
        {"cultivar lower-case", kHeader + RowWith(1, "Acer rubrum 'october'"), "line 2: bad botanical name"},
        {"unknown type", kHeader + RowWith(2, "cactus"), "line 2: unknown type"},
        {"unknown habit", kHeader + RowWith(3, "tall"), "line 2: unknown habit"},
        {"height zero", kHeader + RowWith(4, "0"), "line 2: bad height"},
        {"height negative", kHeader + RowWith(4, "-3"), "line 2: bad height"},
        {"height in exponent form", kHeader + RowWith(4, "1e9"), "line 2: bad height"},
        {"height not a number", kHeader + RowWith(4, "nan"), "line 2: bad height"},
        {"height beyond any tree", kHeader + RowWith(4, "500"), "line 2: bad height"},
        {"spread empty", kHeader + RowWith(5, ""), "line 2: bad spread"},
        {"unknown rate", kHeader + RowWith(6, "quick"), "line 2: unknown growth rate"},
        {"zone 0", kHeader + RowWith(7, "0"), "line 2: bad lowest zone"},
        {"zone 14", kHeader + RowWith(8, "14"), "line 2: bad highest zone"},
        {"zones reversed", kHeader + RowWith(7, "10"), "line 2: lowest zone above highest zone"},
        {"month 13", kHeader + RowWith(9, "12,13"), "line 2: bad bloom months"},
        {"month 0", kHeader + RowWith(9, "0"), "line 2: bad bloom months"},
        {"months out of order", kHeader + RowWith(9, "4,3"), "line 2: bad bloom months"},
        {"month twice", kHeader + RowWith(9, "4,4"), "line 2: bad bloom months"},
        {"empty month", kHeader + RowWith(9, "3,,4"), "line 2: bad bloom months"},
        {"colour not listed", kHeader + RowWith(10, "teal"), "line 2: bad bloom colours"},
        {"colour twice", kHeader + RowWith(10, "red,red"), "line 2: bad bloom colours"},
        {"colours without months", kHeader + RowWith(9, "-"), "line 2: bloom months and bloom colours"},
        {"unknown foliage", kHeader + RowWith(11, "leafy"), "line 2: unknown foliage"},
        {"unknown leaf colour", kHeader + RowWith(12, "blue"), "line 2: unknown leaf colour"},
        {"unknown autumn colour", kHeader + RowWith(13, "green"), "line 2: unknown autumn colour"},
        {"no light", kHeader + RowWith(14, ""), "line 2: bad light"},
        {"unknown water", kHeader + RowWith(15, "wet"), "line 2: unknown water need"},
        {"same common name in other case", kHeader + kGoodRow + Replaced(RowWith(0, "RED MAPLE"), "Acer rubrum", "Acer rubra"),
         "line 3: common name \"RED MAPLE\" is used before"},
        {"same botanical name", kHeader + kGoodRow + RowWith(0, "Swamp Maple"), "line 3: botanical name"},
        {"zero byte", kHeader + kGoodRow + std::string("Red\0Oak", 7), "line 3: a zero byte"},
        {"larger than a megabyte", kHeader + std::string(kPlantFactsMaxBytes, 'x'), "line 1: the table is larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting with one plant in the list shows that the reader empties it on an error; an
        // empty start would pass even if it were left untouched.
        std::vector<PlantFacts> out(1);
        const std::string error = ReadPlantFacts(c.text, out);
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << error;
        EXPECT_TRUE(out.empty());
    }
}

TEST(PlantFactsReader, MangledTablesGiveALineNumberedErrorOrRows)
{
    // Binary mode keeps the bytes as they are in the file, with no translation of line ends.
    std::ifstream in(kTablePath, std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This also stops the test when the file can't be opened: the text would be empty, and the
    // remainder by its size further down would divide by zero.
    ASSERT_GT(table.size(), 1000u);
    const auto lineCount = static_cast<size_t>(std::count(table.begin(), table.end(), '\n')) + 1;
    // Either outcome is accepted, but not a mix: rows without an error, or an error without rows.
    // The ASSERT inside ends only this call, and the loops go on with the next text.
    auto check = [&](const std::string& text) {
        std::vector<PlantFacts> plants;
        const std::string error = ReadPlantFacts(text, plants);
        if (error.empty()) {
            EXPECT_FALSE(plants.empty());
            return;
        }
        EXPECT_TRUE(plants.empty());
        // rfind with position 0 looks at the very start only. It has to hold before the next line,
        // because stoul reads the number from position 5 and throws if there are no digits.
        ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
        const size_t line = std::stoul(error.substr(5));
        EXPECT_GE(line, 1u);
        EXPECT_LE(line, lineCount + 1) << error;
    };
    // Cut short anywhere, and bytes replaced by the separators and by high bytes.
    const std::string swaps = std::string("\t\n\r,-.'\x80\xff 9") + '\0';
    // A fixed start makes each run damage the same bytes, so a failure can be repeated. The start
    // must not be 0, as shifts and exclusive-ors of 0 stay 0.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // The first cut leaves an empty text. The later ones, 97 bytes apart, end at varying places
    // within rows and cells.
    for (size_t cut = 0; cut < table.size(); cut += 97)
        check(table.substr(0, cut));
    for (int round = 0; round < 300; ++round) {
        std::string text = table;
        // Three draws can hit the same place or put back the byte already there, so a round may
        // leave a valid table. The right side of the assignment is evaluated first, so the first
        // draw picks the new byte and the second its place.
        for (int n = 0; n < 3; ++n)
            text[next() % text.size()] = swaps[next() % swaps.size()];
        check(text);
    }
}

TEST(PlantFactsReader, ReadsEveryCellOfARow)
{
    // The first row ends in a carriage return and line feed, the second in a line feed alone. The
    // return must be dropped, or the last cell would read "moderate\r". The second row's pattern
    // includes the neighbouring foliage cell, which ties it to the bloom colour and not to the
    // autumn "red".
    const std::string text = kHeader + "Kanzan Cherry\tPrunus serrulata 'Kanzan'\ttree\tvase\t9\t9.25\tmoderate\t5\t8\t4\t"
                                       "pink\tdeciduous\tgreen\t-\tsun\tmoderate\r\n" +
                             Replaced(RowWith(9, "-"), "\tred\tdeciduous", "\t-\tdeciduous");
    std::vector<PlantFacts> plants;
    ASSERT_EQ(ReadPlantFacts(text, plants), "");
    ASSERT_EQ(plants.size(), 2u);
    const PlantFacts& p = plants[0];
    EXPECT_EQ(p.line, 2);
    EXPECT_EQ(p.commonName, "Kanzan Cherry");
    EXPECT_EQ(p.botanicalName, "Prunus serrulata 'Kanzan'");
    EXPECT_EQ(p.kind, PlantKind::kTree);
    EXPECT_EQ(p.habit, "vase");
    EXPECT_DOUBLE_EQ(p.height, 9.0);
    EXPECT_DOUBLE_EQ(p.spread, 9.25);
    EXPECT_EQ(p.rate, GrowthRate::kModerate);
    EXPECT_EQ(p.zoneMin, 5);
    EXPECT_EQ(p.zoneMax, 8);
    EXPECT_EQ(p.bloomMonths, std::vector<int>{4});
    EXPECT_EQ(p.bloomColours, std::vector<std::string>{"pink"});
    // A dash in the table means none and reads as an empty string here, and as an empty list for
    // the months and colours of the second row.
    EXPECT_EQ(p.autumnColour, "");
    EXPECT_EQ(p.light, std::vector<std::string>{"sun"});
    EXPECT_EQ(p.water, "moderate");
    // A plant grown for its leaves.
    EXPECT_TRUE(plants[1].bloomMonths.empty());
    EXPECT_TRUE(plants[1].bloomColours.empty());
    EXPECT_EQ(plants[1].light, (std::vector<std::string>{"sun", "part-shade"}));
}

TEST(PlantGrowthRule, PlantingAgeYearsAndRecordSizes)
{
    // The age and years are the expected values; the other fields are what goes in.
    struct Case {
        PlantKind kind;
        GrowthRate rate;
        double height, spread;
        float age, years;
    };
    const Case cases[] = {
        {PlantKind::kTree, GrowthRate::kFast, 18, 12, 3, 15},
        {PlantKind::kConifer, GrowthRate::kSlow, 20, 6, 3, 40},
        {PlantKind::kShrub, GrowthRate::kModerate, 4, 3, 2, 8},
        {PlantKind::kClimber, GrowthRate::kFast, 10, 3, 2, 3},
        {PlantKind::kPerennial, GrowthRate::kSlow, 0.9, 0.9, 1, 4},
        {PlantKind::kBulb, GrowthRate::kFast, 0.2, 0.1, 1, 1},
        {PlantKind::kAnnual, GrowthRate::kSlow, 2.5, 0.6, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PlantKindWords()[static_cast<size_t>(c.kind)] + " " +
                     PlantGrowthWords()[static_cast<size_t>(c.rate)]);
        EXPECT_EQ(PlantingAge(c.kind), static_cast<int>(c.age));
        EXPECT_EQ(YearsToMature(c.kind, c.rate), static_cast<int>(c.years));
        const PlantRecordSizes s = PlantSizesFor(c.kind, c.rate, c.height, c.spread);
        EXPECT_FLOAT_EQ(s.maxHeight, static_cast<float>(c.height));
        EXPECT_FLOAT_EQ(s.age, c.age);
        // Size grows in a straight line from nothing. A fast tree of 18 by 12 is planted at 3 of
        // its 15 years, so it starts 18 * 3 / 15 = 3.6 high and 12 * 3 / 15 = 2.4 wide. The annual
        // has age 1 of 1 year and so starts at its full 2.5.
        EXPECT_FLOAT_EQ(s.height, static_cast<float>(c.height * c.age / c.years));
        EXPECT_FLOAT_EQ(s.width, static_cast<float>(c.spread * c.age / c.years));
    }
    // Growing through the origin, every kind reaches full size at its years, no sooner.
    for (int k = 0; k < kPlantKindCount; ++k)
        for (int r = 0; r < kGrowthRateCount; ++r) {
            const auto kind = static_cast<PlantKind>(k);
            const auto rate = static_cast<GrowthRate>(r);
            const PlantRecordSizes s = PlantSizesFor(kind, rate, 10, 4);
            // Scaling the planting size back up by years over age must return the 10 that went in.
            // The tolerance covers rounding in the stored sizes.
            EXPECT_NEAR(s.height * YearsToMature(kind, rate) / s.age, 10.0, 1e-4);
            EXPECT_NEAR(s.width * YearsToMature(kind, rate) / s.age, 4.0, 1e-4);
            // Equal is allowed because an annual is planted fully grown.
            EXPECT_LE(s.height, s.maxHeight);
        }
}
