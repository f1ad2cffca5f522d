// The catalogue database over files written with the plant record: a missing file, the
// one-plant cache, names in any case, sizes at an age, pictures, the bad records of the
// fixture, damaged files, and the same table built by the table tool reading back alike.
#include <cstring>
#include <sstream>

#include "catalogue_test_support.h"
#include "odb/odb_check.h"

namespace catalogue_test {
namespace {

// Runs CPlantDatabase over catalogue files in a scratch folder, checking its answers and that a
// failed query leaves its outputs as they were. Open writes the given rows to path and then
// constructs db on them; tests that want a missing, damaged or foreign file prepare path and db
// themselves. Plant IDs count the rows from 1, so the row of kWide is rows[kWide - 1]. The Odb
// registry is cleared before and after each test, so no test starts with another's entries, and
// TearDown releases db before the second clearing.
class PlantDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OdbClearRegistry();
        path = dir.File("content.db");
    }
    void TearDown() override
    {
        db.reset();
        OdbClearRegistry();
    }
    // The file is complete before the database is constructed, so even its first query finds the
    // rows.
    void Open(const std::vector<PlantRow>& rows)
    {
        WriteCatalogue(path, rows);
        db = std::make_unique<CPlantDatabase>(path.c_str());
    }
    // Declared first and so destroyed last: the folder outlives path and db.
    ScratchFolder dir;
    std::string path;
    std::unique_ptr<CPlantDatabase> db;
};

TEST_F(PlantDatabaseTest, AMissingFileAnswersNothingUntilItIsMade)
{
    db = std::make_unique<CPlantDatabase>(path.c_str());
    // The outputs start with recognisable values rather than zeros, so the checks below can tell
    // an output left alone from one that was cleared.
    float value = 7.0f;
    PlantName name = "untouched";
    uint32_t id = 99;
    std::vector<uint8_t> bytes = {1, 2};
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->GetHeight(kTall, value));
    EXPECT_FALSE(db->GetSizeAtAge(kTall, 20.0f, 0, value, value));
    EXPECT_FALSE(db->GetCommonName(kTall, name));
    EXPECT_FALSE(db->FindByCommonName("Tall Poplar", false, id));
    EXPECT_FALSE(db->CopyImageData(kPlantSpring, kTall, bytes));
    EXPECT_EQ(value, 7.0f);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(id, 99u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));

    // Written while the database waits: the next query finds it.
    WriteCatalogue(path, FixturePlants());
    // The same object answers now: a failed attempt is not remembered as final.
    EXPECT_TRUE(db->GetHeight(kTall, value));
    EXPECT_EQ(value, 15.0f);
    EXPECT_TRUE(db->FindByCommonName("Tall Poplar", false, id));
    EXPECT_EQ(id, static_cast<uint32_t>(kTall));
}

// A file that would not open leaves the database closed: once the file is sound, the
// next query opens it.
TEST_F(PlantDatabaseTest, AFileThatWouldNotOpenIsTriedAgain)
{
    WriteFileBytes(path, std::vector<uint8_t>(300, 0x5A));
    // Constructing on a file that is no catalogue does not fail; the object merely stays closed.
    db = std::make_unique<CPlantDatabase>(path.c_str());
    float height = -1.0f;
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->GetHeight(kTall, height));
    EXPECT_EQ(height, -1.0f);
    WriteCatalogue(path, FixturePlants());
    // IsOpen itself tries the file again: no query comes between the rewrite and this check.
    EXPECT_TRUE(db->IsOpen());
    EXPECT_TRUE(db->GetHeight(kTall, height));
    EXPECT_EQ(height, 15.0f);
}

TEST_F(PlantDatabaseTest, ASecondQueryOfTheSamePlantReadsNoFile)
{
    Open(FixturePlants());
    float height = 0;
    PlantName name = {};
    // Loads the record and its common name before counting begins, since the counted block asks
    // for both.
    ASSERT_TRUE(db->GetCommonName(kTall, name));
    ASSERT_TRUE(db->GetHeight(kTall, height));
    {
        // Counts only from here, so the reads that filled the cache are left out.
        ReadCounter reads;
        float width = 0;
        PlantName again = {};
        EXPECT_TRUE(db->GetWidth(kTall, width));
        EXPECT_TRUE(db->GetCommonName(kTall, again));
        EXPECT_TRUE(db->GetSizeAtAge(kTall, 10.0f, 2, height, width));
        EXPECT_EQ(reads.Reads(), 0) << "the cached plant and its loaded name";
        EXPECT_EQ(db->CachedPlantID(), static_cast<uint32_t>(kTall));
        // Another plant releases the first and reads its own record.
        EXPECT_TRUE(db->GetHeight(kWide, height));
        EXPECT_GT(reads.Reads(), 0);
        EXPECT_EQ(db->CachedPlantID(), static_cast<uint32_t>(kWide));
    }
    // kWide took the only cache place, so kTall is loaded a second time and must give the same
    // height.
    EXPECT_TRUE(db->GetHeight(kTall, height));
    EXPECT_EQ(height, 15.0f);
}

// A name must match as a whole: neither a part of it nor one with a trailing blank finds the
// plant. The empty name finds nothing either, although kNameless has an empty common name.
TEST_F(PlantDatabaseTest, CommonNamesAreFoundInAnyCase)
{
    Open(FixturePlants());
    const struct {
        std::string name;
        bool caseSensitive;
        // Zero can stand for no match because plant IDs start at 1.
        uint32_t expected;  // 0: none
    } cases[] = {
        {"Tall Poplar", false, kTall},
        {"tall poplar", false, kTall},
        {"TALL POPLAR", false, kTall},
        {"tall poplar", true, 0},
        {"Tall Poplar", true, kTall},
        {"Black Poplar", false, kTwin},
        {"Poplar", false, 0},
        {"Tall Poplar ", false, 0},
        {"", false, 0},
        // A name longer than a record's name reads is looked for as the 255 it keeps.
        {kVeryLongCommon, false, kLongCommon},
        {std::string(255, 'X'), false, kLongCommon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + (c.caseSensitive ? " (case)" : ""));
        uint32_t id = 12345;
        EXPECT_EQ(db->FindByCommonName(c.name.c_str(), c.caseSensitive, id), c.expected != 0);
        // A miss leaves the 12345 in place; it must not be turned into 0.
        EXPECT_EQ(id, c.expected != 0 ? c.expected : 12345u);
    }
}

TEST_F(PlantDatabaseTest, NamesReadIntoBuffersOfAtMost255Characters)
{
    Open(FixturePlants());
    const struct {
        uint32_t id;
        std::string common;
        std::string botanical;
    } cases[] = {
        {kTall, "Tall Poplar", "Populus nigra"},
        {kLong, "Long Maple", kLongName},
        {kNameless, "", ""},
        {kLongCommon, std::string(255, 'x'), "Nomen longum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        PlantName common;
        PlantName botanical;
        // Filled with '#' so that a name copied without its terminator brings fill characters into
        // the compared text.
        std::memset(common, '#', sizeof common);
        std::memset(botanical, '#', sizeof botanical);
        ASSERT_TRUE(db->GetCommonName(c.id, common));
        ASSERT_TRUE(db->GetBotanicalName(c.id, botanical));
        // strnlen keeps the check inside the buffer even if no terminator was written.
        EXPECT_EQ(std::string(common, strnlen(common, sizeof common)), c.common);
        EXPECT_EQ(std::string(botanical, strnlen(botanical, sizeof botanical)), c.botanical);
    }
    PlantName name = "kept";
    EXPECT_FALSE(db->GetCommonName(kPlantCount + 1, name));
    EXPECT_FALSE(db->GetCommonName(0, name)) << "ID 0 names no plant";
    EXPECT_STREQ(name, "kept");
}

// The stored height and width are scaled by the age over the reference age. kTall is 15 by 5 at 20
// years, so 10 years give a factor of 0.5 and 7.5 by 2.5, and 40 years give 30 by 10. The season
// does not change the size, but it must lie between 0 and 3.
TEST_F(PlantDatabaseTest, SizesGrowLinearlyFromTheReferenceAgeAndBadRecordsGiveNone)
{
    Open(FixturePlants());
    const struct {
        uint32_t id;
        float age;
        int32_t season;
        bool answers;
        float height;
        float width;
    } cases[] = {
        {kTall, 20.0f, 0, true, 15.0f, 5.0f},  // exactly the reference size
        {kTall, 10.0f, 3, true, 7.5f, 2.5f},
        {kTall, 40.0f, 1, true, 30.0f, 10.0f},  // no cap here
        {kWide, 10.0f, 2, true, 0.5f, 3.0f},
        {kTall, 20.0f, -1, false, 0, 0},
        {kTall, 20.0f, 4, false, 0, 0},
        {kAgeless, 5.0f, 0, false, 0, 0},
        {kFlat, 5.0f, 0, false, 0, 0},
        {kTall, std::numeric_limits<float>::quiet_NaN(), 0, false, 0, 0},
        {kTall, std::numeric_limits<float>::infinity(), 0, false, 0, 0},
        {kPlantCount + 1, 5.0f, 0, false, 0, 0},
        {0, 5.0f, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "plant " << c.id << " age " << c.age << " season " << c.season);
        // Two different start values, so that swapped outputs or only one of them being written
        // would show.
        float height = -1.0f;
        float width = -2.0f;
        ASSERT_EQ(db->GetSizeAtAge(c.id, c.age, c.season, height, width), c.answers);
        EXPECT_EQ(height, c.answers ? c.height : -1.0f);
        EXPECT_EQ(width, c.answers ? c.width : -2.0f);
    }
    float maxHeight = -1.0f;
    EXPECT_TRUE(db->GetMaxHeight(kTall, maxHeight));
    EXPECT_EQ(maxHeight, 30.0f);
    maxHeight = -1.0f;
    EXPECT_FALSE(db->GetMaxHeight(kUnbounded, maxHeight)) << "NaN is no height";
    EXPECT_EQ(maxHeight, -1.0f);
    float age = 0;
    // A reference age of 0 is a readable field, yet GetSizeAtAge refuses the same plant above:
    // there is nothing to divide the age by.
    EXPECT_TRUE(db->GetAge(kAgeless, age)) << "the field itself reads as stored";
    EXPECT_EQ(age, 0.0f);
}

TEST_F(PlantDatabaseTest, PicturesComeAsCopiesOfTheirBytes)
{
    const std::vector<PlantRow> rows = FixturePlants();
    Open(rows);
    for (int32_t kind = 0; kind < kPlantPictureKinds; ++kind) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(db->CopyImageData(kind, kWide, bytes)) << kind;
        // IDs start at 1 and rows at 0, hence the minus one.
        EXPECT_EQ(bytes, rows[kWide - 1].pictures[kind]) << kind;
    }
    // One wrong argument at a time: a kind below the range, a kind just past it, and an ID past
    // the last plant. The vector must keep its single 9 each time.
    std::vector<uint8_t> bytes = {9};
    EXPECT_FALSE(db->CopyImageData(-1, kWide, bytes));
    EXPECT_FALSE(db->CopyImageData(kPlantPictureKinds, kWide, bytes));
    EXPECT_FALSE(db->CopyImageData(kPlantSpring, kPlantCount + 1, bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{9});
}

TEST_F(PlantDatabaseTest, EmptyPicturesAreNoPictures)
{
    std::vector<PlantRow> rows = GoodPlants();
    // Only the winter picture of the first plant is emptied. The fall picture of the same record
    // is still served at the end, so the refusal concerns one picture and not the plant.
    rows[0].pictures[kPlantWinter].clear();
    Open(rows);
    std::vector<uint8_t> bytes = {9};
    EXPECT_FALSE(db->CopyImageData(kPlantWinter, kTall, bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{9});
    EXPECT_TRUE(db->CopyImageData(kPlantFall, kTall, bytes));
}

// A file that is no catalogue, and a catalogue cut short or overwritten anywhere: every
// query answers (false, mostly) without a crash or a leak, and nothing is written.
TEST_F(PlantDatabaseTest, DamagedFilesAreReadSafely)
{
    WriteCatalogue(path, FixturePlants());
    const std::vector<uint8_t> good = ReadFileBytes(path);
    // Makes the 256-byte cut a real cut, and keeps the step of the loop below above zero: 1025 /
    // 23 is 44, while a file under 23 bytes would give a step of 0 and a loop without end.
    ASSERT_GT(good.size(), 1024u);
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        std::vector<uint8_t>(100, 0xFF),
        std::vector<uint8_t>(good.begin(), good.begin() + 256),
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
    };
    // Spreads the damage evenly over the file: with 2300 bytes the step is 100 and the copies are
    // hit at 8, 108, 208 and so on up to 2208. Each copy has up to eight bytes changed, and XOR
    // with a nonzero value changes a byte whatever it held.
    for (size_t at = 8; at < good.size(); at += good.size() / 23) {
        std::vector<uint8_t> bytes = good;
        for (size_t i = at; i < at + 8 && i < bytes.size(); ++i)
            bytes[i] ^= 0xA5;
        damaged.push_back(bytes);
    }
    for (size_t n = 0; n < damaged.size(); ++n) {
        SCOPED_TRACE(n);
        WriteFileBytes(path, damaged[n]);
        {
            // Lives in its own block, so it is destroyed before the file is compared and a write
            // made on closing would be noticed too.
            CPlantDatabase damagedDb(path.c_str());
            uint32_t id = 0;
            float value = 0;
            PlantName name = {};
            std::vector<uint8_t> bytes;
            // The results are dropped because a damaged copy may still answer some queries,
            // depending on where it was hit. What counts is that each call returns.
            for (uint32_t plant = 1; plant <= kPlantCount; ++plant) {
                (void)damagedDb.GetCommonName(plant, name);
                (void)damagedDb.GetSizeAtAge(plant, 5.0f, 1, value, value);
                (void)damagedDb.CopyImageData(kPlantSummer, plant, bytes);
            }
            (void)damagedDb.FindByCommonName("Wide Juniper", false, id);
            (void)damagedDb.FindByCommonName("Tall Poplar", false, id);
        }
        EXPECT_EQ(ReadFileBytes(path), damaged[n]) << "the catalogue is only read";
    }
}

// Files in another format than the catalogue's own are refused.
TEST_F(PlantDatabaseTest, OnlyTheCataloguesOwnFormatIsServed)
{
    // No file is written at path: the format is chosen from the arguments alone.
    db = std::make_unique<CPlantDatabase>(path.c_str());
    // The two refused calls each differ in one argument from the accepted pair, kOdbFormat1024
    // with 0: first the version, then the last argument.
    EXPECT_EQ(db->GetFileFormat(nullptr, false, kOdbFormat768, 0), nullptr);
    EXPECT_EQ(db->GetFileFormat(nullptr, false, kOdbFormat1024, 1), nullptr);
    // The second argument does not matter for the choice: true here and false below give the same
    // descriptor.
    const COdbFileFormat* format = db->GetFileFormat(nullptr, true, kOdbFormat1024, 0);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format, db->GetFileFormat(nullptr, false, kOdbFormat1024, 0)) << "one descriptor";
    EXPECT_TRUE(format->StoresStamps());
    EXPECT_EQ(format->Version(), kOdbFormat1024);
}

#ifdef YD_ODB_BUILD
// The table tool builds the same catalogue from a table and picture files; the database
// reads both alike, and the tool's check finds nothing wrong with ours.
TEST_F(PlantDatabaseTest, TheSameTableBuiltByTheTableToolReadsBackAlike)
{
    const std::vector<PlantRow> rows = GoodPlants();
    std::ostringstream table;
    // Each row must give its values in the order of these columns: two names, the five pictures,
    // then maximum height, age, height and width. The picture kinds are numbered in the order of
    // the file columns, so the loop over k fills them correctly.
    table << "class\t20\tCPlant\t1\tCOMM:text\tBOTA:text\tTHUM:file\tSPRI:file\tSUMM:file\tFALL:file\tWINT:file"
             "\tMAXH:sing\tAGE :sing\tHEIG:sing\tWIDT:sing\tindex:-5:BOTA\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        table << rows[r].common << '\t' << rows[r].botanical;
        for (int k = 0; k < kPlantPictureKinds; ++k) {
            // Row 0 and kind 2 give p0_2.bmp. The table holds the bare name, and the picture lies
            // in the same folder as the table.
            const std::string file = "p" + std::to_string(r) + "_" + std::to_string(k) + ".bmp";
            WriteFileBytes(dir.File(file), rows[r].pictures[k]);
            table << '\t' << file;
        }
        table << '\t' << rows[r].maxHeight << '\t' << rows[r].age << '\t' << rows[r].height << '\t' << rows[r].width
              << '\n';
    }
    // The stream is a temporary, closed at the end of this statement, so the table is fully on
    // disk before the tool is started.
    std::ofstream(dir.File("plants.tsv")) << table.str();
    const std::string built = dir.File("built.db");
    // The single quotes keep a path with blanks together as one argument for the shell.
    const std::string command = std::string("'") + YD_ODB_BUILD + "' '" + dir.File("plants.tsv") + "' '" + built + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    WriteCatalogue(path, rows);
    {
        // Declared before the check database is opened, so it is still alive when that database is
        // closed at the end of the block.
        COdbStandardEnvironment env;
        COdbDatabase* check = nullptr;
        ASSERT_EQ(OdbOpenDatabase(path.c_str(), OdbAccess::kRead, &check), 0);
        EXPECT_EQ(OdbCheck(*check), 0);
        ASSERT_EQ(OdbCloseDatabase(check), 0);
    }

    CPlantDatabase ours(path.c_str());
    CPlantDatabase tools(built.c_str());
    // Goes one past the last row: for that ID both databases must fail alike, with their outputs
    // still equal.
    for (uint32_t id = 1; id <= rows.size() + 1; ++id) {
        SCOPED_TRACE(id);
        PlantName a = {};
        PlantName b = {};
        EXPECT_EQ(ours.GetCommonName(id, a), tools.GetCommonName(id, b));
        EXPECT_STREQ(a, b);
        EXPECT_EQ(ours.GetBotanicalName(id, a), tools.GetBotanicalName(id, b));
        EXPECT_STREQ(a, b);
        // Both pairs start at zero, so they also compare equal when the two databases refuse a
        // query. Exact comparison is right here, as both work from the same table values.
        float x = 0;
        float y = 0;
        float x2 = 0;
        float y2 = 0;
        EXPECT_EQ(ours.GetSizeAtAge(id, 7.0f, 1, x, y), tools.GetSizeAtAge(id, 7.0f, 1, x2, y2));
        EXPECT_EQ(x, x2);
        EXPECT_EQ(y, y2);
        EXPECT_EQ(ours.GetMaxHeight(id, x), tools.GetMaxHeight(id, x2));
        EXPECT_EQ(x, x2);
        for (int32_t kind = 0; kind < kPlantPictureKinds; ++kind) {
            std::vector<uint8_t> p;
            std::vector<uint8_t> q;
            EXPECT_EQ(ours.CopyImageData(kind, id, p), tools.CopyImageData(kind, id, q));
            EXPECT_EQ(p, q);
        }
        uint32_t found = 0;
        uint32_t found2 = 0;
        // The extra ID has no row to take a name from.
        if (id <= rows.size()) {
            EXPECT_TRUE(ours.FindByCommonName(rows[id - 1].common.c_str(), false, found));
            EXPECT_TRUE(tools.FindByCommonName(rows[id - 1].common.c_str(), false, found2));
            EXPECT_EQ(found, found2);
        }
    }
}
#endif

}  // namespace
}  // namespace catalogue_test
