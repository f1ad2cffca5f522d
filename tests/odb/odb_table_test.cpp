// The database tools: a small table built into a file dumps to the checked-in text; bad
// tables are refused with their line; a failed build leaves the target alone; and files
// damaged at object records, block references, index entries, class entries and subclass
// lists end in a clear code from the dump and the check.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "odb/odb_check.h"
#include "odb_test_support.h"
#include "tools/odb_table/odb_table.h"

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kData = std::string(YD_TEST_DATA_DIR) + "/odb";

class OdbTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        OdbClearRegistry();
        env = std::make_unique<COdbStandardEnvironment>();
        OdbRegisterTable(OdbPlantSchema());
    }
    void TearDown() override
    {
        env.reset();
        OdbClearRegistry();
    }
    // Builds the checked-in table into path.
    void Build(const std::string& path)
    {
        OdbTable table;
        ASSERT_EQ(OdbParseTable(ReadText(kData + "/plants.tsv"), table), "");
        std::string error;
        ASSERT_EQ(OdbBuildTable(table, kData, path, error), 0) << error;
    }
    TempFolder dir;
    std::unique_ptr<COdbStandardEnvironment> env;
};

}  // namespace

TEST_F(OdbTools, TheSmallTableDumpsToTheCheckedInText)
{
    const std::string path = dir.File("plants.db");
    Build(path);
    std::string dump;
    ASSERT_EQ(OdbDumpFile(path, dump), 0);
    const std::string golden = kData + "/plants.dump.txt";
    if (std::getenv("YD_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, ReadText(golden));
    COdbDatabase db;
    db.OpenFile(path.c_str());
    ASSERT_EQ(OdbRun([&] { db.Open(OdbAccess::kRead); }), 0);
    OdbCheckReport report;
    EXPECT_EQ(OdbCheck(db, {}, &report), 0);
    EXPECT_EQ(report.objects, 5u);
}

TEST_F(OdbTools, BadTablesAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "the table is empty"},
        {"klass\t20\tX\t1\n", "line 1: the first line"},
        {"class\t0\tX\t1\n", "line 1: the class ID"},
        {"class\t7\tX\t1\n", "line 1: the class ID names a class of the database itself"},
        {"class\t20\tX\t1\tCOMM:blob\n", "line 1: unknown column type"},
        {"class\t20\tX\t1\tindex:7:BOTA\n", "line 1: an index is"},
        {"class\t20\tX\t1\tCOMM:text\tMAXH:sing\n\na\t1\nb\n", "line 4: the row has 1 cells"},
        {"class\t20\tX\t1\tCOMM:text\tMAXH:sing\na\ttall\n", "line 2: \"tall\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OdbTable table;
        EXPECT_EQ(OdbParseTable(c.text, table).rfind(c.error, 0), 0u) << OdbParseTable(c.text, table);
    }
}

TEST_F(OdbTools, AFailedBuildLeavesTheTargetAsItWas)
{
    const std::string path = dir.File("plants.db");
    WriteWholeFile(path, {1, 2, 3});
    OdbTable table;
    ASSERT_EQ(OdbParseTable("class\t20\tCPlant\t1\tCOMM:text\tTHUM:file\nrose\tmissing.bmp\n", table), "");
    std::string error;
    EXPECT_NE(OdbBuildTable(table, dir.path, path, error), 0);
    EXPECT_NE(error.find("missing.bmp"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3}));
    // A failure inside the database leaves no temporary file behind either.
    ASSERT_EQ(OdbParseTable("class\t20\tCPlant\t1\tCOMM:text\nrose\n", table), "");
    plat::FileFailAt(3, plat::FileFault::Persistent, plat::kFileOpWrite);
    EXPECT_NE(OdbBuildTable(table, dir.path, path, error), 0);
    plat::FileClearFault();
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(ReadWholeFile(path + ".tmp").empty());
    // A block larger than the memory budget cannot be held to be written: the build says
    // which row and why, and still leaves the target alone.
    WriteWholeFile(dir.File("huge.bin"), std::vector<uint8_t>(kOdbBudgetBytes + 1, 7));
    WriteWholeFile(dir.File("small.bin"), std::vector<uint8_t>(100, 7));
    ASSERT_EQ(OdbParseTable("class\t20\tCPlant\t1\tCOMM:text\tTHUM:file\nrose\tsmall.bin\ntulip\thuge.bin\n", table), "");
    EXPECT_EQ(OdbBuildTable(table, dir.path, path, error), kOdbNoMemory);
    EXPECT_NE(error.find("row 2 does not fit in memory"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(kOdbBudgetBytes + 7)), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(ReadWholeFile(path + ".tmp").empty());
}

TEST_F(OdbTools, DamagedFilesEndInAClearCode)
{
    const std::string path = dir.File("plants.db");
    Build(path);
    const std::vector<uint8_t> good = ReadWholeFile(path);
    // The places of the parts to damage.
    uint32_t subclassList = 0, primary = 0, secondary = 0, firstObject = 0;
    {
        COdbDatabase db;
        db.OpenFile(path.c_str());
        ASSERT_EQ(OdbRun([&] {
                      db.Open(OdbAccess::kRead);
                      db.Guarded(false, [&] {
                          subclassList = OdbFindClassEntry(1, false).Entry().subclassRootMark;
                          const OdbClassRef plants = OdbFindClassEntry(20, false);
                          primary = plants.Entry().indexes[0].rootMark;
                          secondary = plants.Entry().indexes[1].rootMark;
                      });
                  }),
                  0);
        firstObject = (static_cast<uint32_t>(good[primary + 8]) << 24) | (good[primary + 9] << 16) |
                      (good[primary + 10] << 8) | good[primary + 11];
    }
    auto attempt = [&](const std::vector<uint8_t>& bytes) {
        WriteWholeFile(path, bytes);
        std::string dump;
        const int16_t dumped = OdbDumpFile(path, dump);
        COdbDatabase db;
        db.OpenFile(path.c_str());
        int16_t code = OdbRun([&] { db.Open(OdbAccess::kRead); });
        if (code == 0)
            code = OdbCheck(db);
        for (int16_t c : {dumped, code})
            EXPECT_TRUE(c == 0 || c == kOdbDamaged || c == kOdbNoMemory || c == kOdbUnknownClass || c > 0) << c;
        return std::make_pair(dumped, code);
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;  // a 32-bit value, or a byte when at is a byte field
        bool byte;
    } cases[] = {
        {"a class entry with nine index records", kOdbHeaderBytes + 10, 9, true},
        {"a class entry counting an object too many", kOdbHeaderBytes + 50, 6, false},  // class 20: second entry
        {"a subclass list naming its own class", subclassList + 8, 1, false},
        {"a subclass list naming an unregistered class", subclassList + 8, 99, false},
        {"a primary entry past the end of the file", primary + 8, static_cast<uint32_t>(good.size() + 64), false},
        {"primary IDs out of order", primary + 12, 9, false},
        {"a secondary entry whose object is missing", secondary + 8, 77, false},
        {"a block reference past the end of the file", firstObject + 10, 0x7FFFFFF0, false},
        {"a block reference inside the header", firstObject + 6, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.byte)
            bytes[c.at] = static_cast<uint8_t>(c.value);
        else
            put32(bytes, c.at, c.value);
        const auto [dumped, checked] = attempt(bytes);
        EXPECT_EQ(checked, kOdbDamaged);
    }
    // A sweep of flips and cuts over the whole file: never a crash or a leak.
    for (size_t at = kOdbHeaderBytes; at < good.size(); at += 5) {
        SCOPED_TRACE(testing::Message() << "flip at " << at);
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xFF;
        (void)attempt(bytes);
    }
    for (size_t length = kOdbHeaderBytes + 1; length < good.size(); length += 97) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        EXPECT_NE(attempt(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))).second, 0);
    }
}

// A table whose records, blocks and index leaves together outgrow the persistent-data
// budget long before the final commit: the build must write what it made so far out
// when memory runs short rather than fail with 12. Sizes straddle the row count at which
// the build stopped fitting (a little over 7,600 rows of this form).
TEST_F(OdbTools, TablesLargerThanTheMemoryBudgetBuildReadBackAndCheckSound)
{
    const uint32_t bota = OdbTag("BOTA");
    auto botanical = [](size_t row) {
        // Names out of row order, so that insertions land all over the text index.
        return "Genus" + std::to_string((row * 7919) % 100003) + " species" + std::to_string(row);
    };
    for (size_t rows : {7000u, 7700u, 30000u}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        std::string text = "class\t20\tCPlant\t1\tCOMM:text\tBOTA:text\tMAXH:sing\tindex:-5:BOTA\n";
        for (size_t r = 0; r < rows; ++r)
            text += "Plant " + std::to_string(r) + "\t" + botanical(r) + "\t" + std::to_string(r % 50) + ".5\n";
        OdbTable table;
        ASSERT_EQ(OdbParseTable(text, table), "");
        const std::string path = dir.File("large.db");
        std::string error;
        ASSERT_EQ(OdbBuildTable(table, dir.path, path, error), 0) << error;

        COdbDatabase db;
        db.OpenFile(path.c_str());
        ASSERT_EQ(OdbRun([&] { db.Open(OdbAccess::kRead); }), 0);
        OdbCheckReport report;
        EXPECT_EQ(OdbCheck(db, {}, &report), 0);
        EXPECT_EQ(report.objects, rows);
        // The first, the last and rows in between are found by name with their own values.
        for (size_t r : {size_t{0}, rows / 3, rows / 2 + 1, rows - 1}) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            const std::string name = botanical(r);
            COdbNativeStringSelect byName(bota, name.c_str());
            COdbPersist* found = nullptr;
            ASSERT_EQ(OdbRun([&] { found = OdbFindObject(&db, 20, &byName, true); }), 0);
            ASSERT_NE(found, nullptr);
            char common[256] = {};
            float height = 0;
            ASSERT_EQ(OdbRun([&] {
                          db.Guarded(false, [&] {
                              (void)found->GetValue(OdbTag("COMM"), kOdbTypeText, common);
                              (void)found->GetValue(OdbTag("MAXH"), kOdbTypeSingle, &height);
                              found->Release();
                          });
                      }),
                      0);
            EXPECT_EQ(std::string(common), "Plant " + std::to_string(r));
            EXPECT_EQ(height, static_cast<float>(r % 50) + 0.5f);
        }
        ASSERT_EQ(OdbRun([&] { db.Close(); }), 0);
        std::string dump;
        EXPECT_EQ(OdbDumpFile(path, dump), 0);
    }
}
