// The plant facts reader.
#include "tools/content/plant_facts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

// A word's position is its PlantKind value: ReadRow casts the index found here straight to the
// enum, so "shrub" at index 2 becomes PlantKind 2. Reordering or inserting a word without the same
// change to the enum would silently give plants the wrong kind.
const std::vector<std::string> kKinds = {"tree",  "conifer", "shrub",   "perennial",   "grass",
                                         "fern",  "bulb",    "climber", "groundcover", "annual"};
const std::vector<std::string> kHabits = {"rounded",   "oval",      "upright",  "columnar", "conical",
                                          "pyramidal", "vase",      "weeping",  "spreading", "arching",
                                          "mounded",   "clumping",  "climbing"};
// Cast by position to GrowthRate in the same way, so "moderate" is stored as value 1. The other
// lists are stored as words, and their order does not affect what the reader stores.
const std::vector<std::string> kGrowth = {"slow", "moderate", "fast"};
const std::vector<std::string> kBloomColours = {"white", "cream",    "yellow", "orange", "red",
                                                "pink",  "magenta",  "purple", "violet", "lavender",
                                                "blue",  "green",    "tan",    "bronze", "burgundy"};
const std::vector<std::string> kFoliage = {"deciduous", "evergreen", "semi-evergreen", "herbaceous", "annual"};
const std::vector<std::string> kLeafColours = {"green",  "dark-green", "grey-green", "blue-green",
                                               "silver", "gold",       "purple",     "variegated"};
const std::vector<std::string> kAutumnColours = {"yellow", "gold", "orange", "red", "purple", "bronze", "brown"};
const std::vector<std::string> kLight = {"sun", "part-shade", "shade"};
const std::vector<std::string> kWater = {"low", "moderate", "high"};

// Largest sizes any garden plant in the table may have, whatever its kind.
constexpr double kMaxHeight = 100.0;
// Both limits are inclusive: a spread of 50 passes and 50.001 is refused. They are needed because
// ParseSize alone lets through anything up to 999.999.
constexpr double kMaxSpread = 50.0;

// Exact, case-sensitive match: "Tree" is not "tree". Callers treat -1 as an unknown word and must
// test for it before using the index.
int IndexOf(const std::vector<std::string>& words, std::string_view word)
{
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == word)
            return static_cast<int>(i);
    return -1;
}

// The parts are views into `text`, so the text must outlive them. There is always at least one
// part, and empty ones are kept: "a,,b" gives three, and an empty text gives one empty part. The
// column count and the refusal of stray commas rely on this.
std::vector<std::string_view> Split(std::string_view text, char by)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(by, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string Quoted(std::string_view cell)
{
    std::string shown;
    for (char c : cell.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        shown += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    if (cell.size() > 40)
        shown += "...";
    return "\"" + shown + "\"";
}

// An empty text passes, so ValidName tests for that itself. Tabs, control characters and non-ASCII
// bytes fail.
bool Printable(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
}

// A name: 1..63 printable characters, no space at either end, no double space.
bool ValidName(std::string_view text)
{
    // The emptiness test has to come first, as front() and back() are undefined on an empty view.
    return !text.empty() && text.size() <= kPlantNameLimit && Printable(text) && text.front() != ' ' &&
           text.back() != ' ' && text.find("  ") == std::string_view::npos;
}

// Unlike std::all_of, this refuses an empty text. ValidBotanical depends on that when it calls
// front() and back() on the species right after this test.
bool AllOf(std::string_view text, bool (*allowed)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}
bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool LowerOrHyphen(char c) { return Lower(c) || c == '-'; }
// The cast matters: isalnum is undefined for the negative values that a signed char can hold.
bool CultivarChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-'; }

// Genus, an optional hybrid "x", the species epithet and an optional 'Cultivar' of
// capitalised words: "Acer rubrum", "Magnolia x soulangeana", "Prunus serrulata 'Kanzan'".
bool ValidBotanical(std::string_view text)
{
    if (!ValidName(text))
        return false;
    std::string_view cultivar;
    if (const size_t quote = text.find('\''); quote != std::string_view::npos) {
        // The quote must follow a space, and the text must end in a quote with at least one
        // character between the two. The length test also refuses a lone quote at the end, which
        // would otherwise serve as its own closing quote. Testing for position 0 first keeps
        // text[quote - 1] in range.
        if (quote == 0 || text[quote - 1] != ' ' || text.back() != '\'' || text.size() - quote < 3)
            return false;
        // For "Prunus serrulata 'Kanzan'" the quote is at 17 and the size is 25, so the cultivar
        // is the 6 characters from 18, and the text is cut to its first 16, dropping the space
        // before the quote as well.
        cultivar = text.substr(quote + 1, text.size() - quote - 2);
        text = text.substr(0, quote - 1);
    }
    const std::vector<std::string_view> words = Split(text, ' ');
    // Three words are accepted only with "x" in the middle, so words.back() is the species in both
    // forms. A genus alone is refused.
    if (words.size() != 2 && !(words.size() == 3 && words[1] == "x"))
        return false;
    const std::string_view genus = words[0];
    if (genus.size() < 2 || !(genus[0] >= 'A' && genus[0] <= 'Z') || !AllOf(genus.substr(1), Lower))
        return false;
    const std::string_view species = words.back();
    if (!AllOf(species, LowerOrHyphen) || species.front() == '-' || species.back() == '-')
        return false;
    // Empty here means that no cultivar was given, since '' has already been refused above.
    if (!cultivar.empty()) {
        for (std::string_view word : Split(cultivar, ' ')) {
            // A digit may also start a cultivar word. The empty test catches a space just inside a
            // quote, as in ' Kanzan', which ValidName lets through because it is a single space.
            const bool capital = !word.empty() && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9'));
            if (!capital || !AllOf(word, CultivarChar))
                return false;
        }
    }
    return true;
}

// A decimal of up to 3 digits before and 3 after the point: "18", "0.45".
bool ParseSize(std::string_view cell, double& out)
{
    const size_t dot = cell.find('.');
    // Without a point, `dot` is npos and substr takes the whole cell.
    const std::string_view whole = cell.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : cell.substr(dot + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Digits are required on both sides of a point, so "5." and ".5" are refused, and "1.2.3"
    // fails because its fraction "2.3" is not all digits. Signs and exponents fail too. Zero
    // passes here and is refused by ReadRow.
    if (whole.empty() || whole.size() > 3 || !digits(whole) || fraction.size() > 3 || !digits(fraction) ||
        (dot != std::string_view::npos && fraction.empty()))
        return false;
    // The cell is a view into the table with no terminating zero, so it is copied before strtod
    // reads it.
    out = std::strtod(std::string(cell).c_str(), nullptr);
    return true;
}

// Accepts one or two digits within low..high, both inclusive, so atoi cannot overflow. A leading
// zero is refused: "7" passes, "07" does not. `out` is left alone on failure.
bool ParseSmallInt(std::string_view cell, int low, int high, int& out)
{
    if (cell.empty() || cell.size() > 2 || !std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::atoi(std::string(cell).c_str());
    if (value < low || value > high || (cell.size() == 2 && cell[0] == '0'))
        return false;
    out = value;
    return true;
}

// A comma list of listed words, none twice; "-" for none when allowed.
bool ParseWordList(std::string_view cell, const std::vector<std::string>& words, std::vector<std::string>& out)
{
    // "-" gets no special treatment here and would fail as an unlisted word; ReadRow tests for it
    // first in the columns that may be empty. An empty cell splits into one empty word and fails
    // as well. After a failure `out` holds the words accepted so far.
    out.clear();
    for (std::string_view word : Split(cell, ',')) {
        if (IndexOf(words, word) < 0 || std::find(out.begin(), out.end(), word) != out.end())
            return false;
        out.emplace_back(word);
    }
    return true;
}

// Gives the key for the duplicate checks, so "Red Maple" and "red maple" collide, while the row
// keeps its own spelling.
std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// One row; "" or what is wrong with it.
std::string ReadRow(const std::vector<std::string_view>& cells, PlantFacts& row)
{
    // Checked first because everything below indexes the cells directly. The row is filled as the
    // cells pass, so after an error it is half written and must be dropped.
    if (cells.size() != kPlantFactsColumns)
        return "expected " + std::to_string(kPlantFactsColumns) + " tab-separated cells, found " +
               std::to_string(cells.size());
    if (!ValidName(cells[0]))
        return "bad common name " + Quoted(cells[0]);
    row.commonName = std::string(cells[0]);
    if (!ValidBotanical(cells[1]))
        return "bad botanical name " + Quoted(cells[1]) + " (Genus species 'Cultivar', at most 63 characters)";
    row.botanicalName = std::string(cells[1]);
    const int kind = IndexOf(kKinds, cells[2]);
    if (kind < 0)
        return "unknown type " + Quoted(cells[2]);
    row.kind = static_cast<PlantKind>(kind);
    if (IndexOf(kHabits, cells[3]) < 0)
        return "unknown habit " + Quoted(cells[3]);
    row.habit = std::string(cells[3]);
    if (!ParseSize(cells[4], row.height) || !(row.height > 0) || row.height > kMaxHeight)
        return "bad height " + Quoted(cells[4]);
    if (!ParseSize(cells[5], row.spread) || !(row.spread > 0) || row.spread > kMaxSpread)
        return "bad spread " + Quoted(cells[5]);
    const int rate = IndexOf(kGrowth, cells[6]);
    if (rate < 0)
        return "unknown growth rate " + Quoted(cells[6]);
    row.rate = static_cast<GrowthRate>(rate);
    if (!ParseSmallInt(cells[7], 1, 13, row.zoneMin))
        return "bad lowest zone " + Quoted(cells[7]) + " (1 to 13)";
    if (!ParseSmallInt(cells[8], 1, 13, row.zoneMax))
        return "bad highest zone " + Quoted(cells[8]) + " (1 to 13)";
    // Equal zones are allowed, for a plant listed in a single zone.
    if (row.zoneMin > row.zoneMax)
        return "lowest zone above highest zone";
    row.bloomMonths.clear();
    if (cells[9] != "-") {
        for (std::string_view month : Split(cells[9], ',')) {
            int m = 0;
            // Each month must be greater than the one before, which also rules out repeats. Bloom
            // that runs over the new year is therefore written "1,12", not "12,1".
            if (!ParseSmallInt(month, 1, 12, m) || (!row.bloomMonths.empty() && m <= row.bloomMonths.back()))
                return "bad bloom months " + Quoted(cells[9]) + " (1 to 12, ascending)";
            row.bloomMonths.push_back(m);
        }
    }
    row.bloomColours.clear();
    if (cells[10] != "-" && !ParseWordList(cells[10], kBloomColours, row.bloomColours))
        return "bad bloom colours " + Quoted(cells[10]);
    if (row.bloomMonths.empty() != row.bloomColours.empty())
        return "bloom months and bloom colours must both be given or both be \"-\"";
    if (IndexOf(kFoliage, cells[11]) < 0)
        return "unknown foliage " + Quoted(cells[11]);
    row.foliage = std::string(cells[11]);
    if (IndexOf(kLeafColours, cells[12]) < 0)
        return "unknown leaf colour " + Quoted(cells[12]);
    row.leafColour = std::string(cells[12]);
    if (cells[13] != "-" && IndexOf(kAutumnColours, cells[13]) < 0)
        return "unknown autumn colour " + Quoted(cells[13]);
    // "-" is stored as an empty string, so an empty autumnColour means that none was given.
    row.autumnColour = cells[13] == "-" ? std::string() : std::string(cells[13]);
    // "-" is not excused here, so every plant must name at least one light level.
    if (!ParseWordList(cells[14], kLight, row.light))
        return "bad light " + Quoted(cells[14]);
    if (IndexOf(kWater, cells[15]) < 0)
        return "unknown water need " + Quoted(cells[15]);
    row.water = std::string(cells[15]);
    return {};
}

}  // namespace

// These accessors hand out the lists that the reader itself checks against. The vectors are filled
// during static initialisation, so another source file's static initialiser must not count on them
// being ready.
const std::vector<std::string>& PlantKindWords() { return kKinds; }
const std::vector<std::string>& PlantHabitWords() { return kHabits; }
const std::vector<std::string>& PlantGrowthWords() { return kGrowth; }
const std::vector<std::string>& PlantBloomColourWords() { return kBloomColours; }
const std::vector<std::string>& PlantFoliageWords() { return kFoliage; }
const std::vector<std::string>& PlantLeafColourWords() { return kLeafColours; }
const std::vector<std::string>& PlantAutumnColourWords() { return kAutumnColours; }
const std::vector<std::string>& PlantLightWords() { return kLight; }
const std::vector<std::string>& PlantWaterWords() { return kWater; }

// Stops at the first error and reports it with its line number. Rows collect in a local vector and
// reach `out` only once the whole table has passed, so after any error `out` is empty.
std::string ReadPlantFacts(std::string_view text, std::vector<PlantFacts>& out)
{
    out.clear();
    if (text.size() > kPlantFactsMaxBytes)
        return "line 1: the table is larger than " + std::to_string(kPlantFactsMaxBytes) + " bytes";
    if (text.find('\0') != std::string_view::npos)
        return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find('\0')), '\n')) +
               ": a zero byte";
    // A final newline leaves one empty part, dropped below. Only one is dropped: a further blank
    // line, at the end or between rows, is read as a row and fails the column count.
    std::vector<std::string_view> lines = Split(text, '\n');
    // The last line ends with a newline or not at all.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::vector<PlantFacts> rows;
    std::set<std::string> commons;
    std::set<std::string> botanicals;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Accepts files with CRLF line ends; otherwise the '\r' would stick to the last cell and
        // to the header.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (i == 0) {
            if (line != kPlantFactsHeader)
                return where + "the header must name the columns: " + Quoted(kPlantFactsHeader);
            continue;
        }
        if (rows.size() >= kPlantFactsMaxRows)
            return where + "more than " + std::to_string(kPlantFactsMaxRows) + " plants";
        PlantFacts row;
        row.line = static_cast<int>(i + 1);
        if (std::string error = ReadRow(Split(line, '\t'), row); !error.empty())
            return where + error;
        // insert() reports false when the key is already there. The sets span all rows, so a
        // repeat is found however far apart the two plants are.
        if (!commons.insert(Folded(row.commonName)).second)
            return where + "common name " + Quoted(row.commonName) + " is used before (names are compared ignoring case)";
        if (!botanicals.insert(Folded(row.botanicalName)).second)
            return where + "botanical name " + Quoted(row.botanicalName) + " is used before";
        rows.push_back(std::move(row));
    }
    // Reached only for an empty text; a file holding just a newline has already failed the header
    // check.
    if (lines.empty())
        return "line 1: the table is empty";
    if (rows.empty())
        return "line 2: the table holds no plants";
    out = std::move(rows);
    return {};
}

std::string ReadPlantFactsFile(const std::string& path, std::vector<PlantFacts>& out)
{
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot read \"" + path + "\"";
    std::string text;
    // One byte over the limit is enough for ReadPlantFacts to see that a table is too large,
    // without loading the rest of it.
    text.resize(kPlantFactsMaxBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early and sets the stream's fail and end bits,
    // so the length comes from gcount(), and bad() is tested below instead of fail().
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad())
        return "cannot read \"" + path + "\"";
    return ReadPlantFacts(text, out);
}
