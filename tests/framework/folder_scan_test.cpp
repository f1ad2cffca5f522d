// Folder scans: the extension matched without regard to case, the list in byte order of
// names, the first name first, the pattern's separator, skipped entries, and the search
// and sorted insertion beneath.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/folder_scan.h"
#include "framework/fourcc.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, an empty list and a raised name limit. Scans fill the
// list with V_FileStream objects that the test has to destroy, so Clear destroys the items before
// the list is emptied, and it runs between scans as well as in TearDown.
class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable string, which
        // afterwards holds the real path.
        std::string templ = (fs::temp_directory_path() / "yd_scan_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        // Resolving symbolic links gives one spelling of the path to compare Folder() with, and
        // the trailing slash lets dir + name form a file path directly.
        dir = fs::canonical(templ).string() + "/";
        // The limit is a global shared by the whole process; TearDown puts it back, so a test may
        // lower it freely.
        savedName = gMaxNameLength;
        gMaxNameLength = 255;
        list = NewObject<V_TypedArray<V_FileStream*>>();
        ASSERT_EQ(list->InitItems(0, 4), 0);
    }
    void TearDown() override
    {
        // Clear reads the list, so it must come before the list's own Destroy. The result of
        // EndFolderSearch is dropped because it is -1 whenever no search is open.
        Clear();
        list->Destroy();
        gMaxNameLength = savedName;
        (void)EndFolderSearch();
        fs::remove_all(dir);
    }

    void Touch(const std::string& name) { std::ofstream(dir + name) << "x"; }
    void Clear()
    {
        // Items go first: once the count is 0 their pointers can no longer be reached through the
        // list.
        for (int32_t i = 0; i < list->Count(); ++i) list->Item(i)->Destroy();
        ASSERT_EQ(list->SetCount(0), 0);
    }
    // The record of a folder: its text up to the name end.
    static V_PathRecord FolderRecord(const std::string& folder)
    {
        V_PathRecord r;
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // function returns a record.
        EXPECT_EQ(r.SetPath(folder), 0);
        r.nameEnd = static_cast<int32_t>(folder.size());
        return r;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->Count(); ++i) out.push_back(list->Item(i)->GetFileName());
        return out;
    }

    std::string dir;
    int16_t savedName = 0;
    V_TypedArray<V_FileStream*>* list = nullptr;
};

TEST_F(FolderScanTest, FilesOfTheExtensionInAnyCaseComeSortedByName)
{
    for (const char* n : {"B.bmp", "a.BMP", "C.Bmp", "d.jpg", "e.bmpx", "noext"}) Touch(n);
    // A directory whose name matches the extension must not be counted, nor must "e.bmpx", whose
    // extension only begins with the right letters.
    fs::create_directory(dir + "folder.bmp");
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("BMP\0"), list), 3);
    // Byte order puts capitals first: B is 0x42, C is 0x43 and a is 0x61.
    EXPECT_EQ(Names(), (std::vector<std::string>{"B.bmp", "C.Bmp", "a.BMP"}));
    for (int32_t i = 0; i < list->Count(); ++i) {
        V_FileStream* f = list->Item(i);
        EXPECT_EQ(f->DialogKind(), 11);
        EXPECT_EQ(f->FileType(), FourCC("BMP\0"));  // spelled from the extension
        EXPECT_STREQ(f->Folder(), dir.c_str());
        EXPECT_EQ(f->Exists(), 0);
    }
}

TEST_F(FolderScanTest, Utf8NamesKeepTheirTrueSpellingAndOpen)
{
    // Names with letters inside and outside the code page ("jardín", "✓"): the file
    // objects carry the names as they are on disk, so each names, and opens, its file.
    const std::vector<std::string> names = {"jard\xC3\xADn.bmp", "\xE2\x9C\x93.bmp"};
    for (const std::string& n : names) Touch(n);
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("BMP\0"), list), 2);
    // The input list doubles as the expected one because it is already in byte order: j is 0x6A,
    // below the leading 0xE2 of the second name.
    EXPECT_EQ(Names(), names);
    for (int32_t i = 0; i < list->Count(); ++i) {
        V_FileStream* f = list->Item(i);
        EXPECT_EQ(f->Exists(), 0);
        ASSERT_EQ(f->Open(), 0);
        EXPECT_EQ(f->CloseFile(), 0);
    }
}

TEST_F(FolderScanTest, TheFirstNameMatchesInAnyCaseAndComesFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> expected;
    };
    // In the first case plain byte order would put "a.rur" last, so only the name match can bring
    // it to the front. The last case matches nothing and falls back to a fully sorted list.
    const std::vector<Case> cases = {
        {"A", {"B.rur", "a.rur", "C.rur"}, {"a.rur", "B.rur", "C.rur"}},
        {"MID", {"zz.rur", "Mid.rur", "aa.rur", "b.rur"}, {"Mid.rur", "aa.rur", "b.rur", "zz.rur"}},
        {"NONE", {"y.rur", "x.rur"}, {"x.rur", "y.rur"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : c.files) Touch(f);
        EXPECT_EQ(ScanDirectory(FolderRecord(dir), c.name, FourCC("RUR\0"), list),
                  static_cast<int32_t>(c.files.size()));
        EXPECT_EQ(Names(), c.expected);
        Clear();
        // The files go too, or the next case would find them and its count would be too high.
        for (const std::string& f : c.files) fs::remove(dir + f);
    }
}

TEST_F(FolderScanTest, AFolderWithoutSeparatorGetsOneAndTheWorkingFolderNone)
{
    Touch("x.rur");
    std::string bare = dir;
    bare.pop_back();
    EXPECT_EQ(ScanDirectory(FolderRecord(bare), nullptr, FourCC("RUR\0"), list), 1);
    EXPECT_STREQ(list->Item(0)->Folder(), dir.c_str());
    Clear();
    // A program-style folder with backslashes is found too.
    EXPECT_EQ(ScanDirectory(FolderRecord("C:" + bare), nullptr, FourCC("RUR\0"), list), 1);
    Clear();

    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(ScanDirectory(FolderRecord(""), nullptr, FourCC("RUR\0"), list), 1);
    // The working folder belongs to the process, so it is restored before the ASSERT below, which
    // could leave the test early.
    fs::current_path(saved);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_STREQ(list->Item(0)->Folder(), "");
}

TEST_F(FolderScanTest, NamesThatWouldNotFitAreSkipped)
{
    // "short.rur" has 9 characters and is still accepted, so the limit does not apply to the name
    // with its extension.
    gMaxNameLength = 8;
    Touch("short.rur");
    Touch("muchtoolong.rur");  // cut to 8 it would name another file
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("RUR\0"), list), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"short.rur"});
}

TEST_F(FolderScanTest, NoListMissingFolderOrEmptyFolder)
{
    // A missing list is an error, -1, while a missing folder merely yields a count of 0.
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("RUR\0"), nullptr), -1);
    EXPECT_EQ(ScanDirectory(FolderRecord(dir + "gone/"), nullptr, FourCC("RUR\0"), list), 0);
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("RUR\0"), list), 0);
    // Entries already in the list stay, and the count includes them.
    Touch("a.rur");
    auto* kept = NewObject<V_FileStream>();
    ASSERT_EQ(kept->InitFromPath(dir + "zzz.rur"), 0);
    ASSERT_GE(list->AppendItem(kept), 0);
    EXPECT_EQ(ScanDirectory(FolderRecord(dir), nullptr, FourCC("RUR\0"), list), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.rur", "zzz.rur"}));
}

TEST_F(FolderScanTest, TheSearchSplitsEachNameAndEndsCleanly)
{
    Touch("one.two.rur");
    V_PathRecord r;
    ASSERT_EQ(r.SetPath(dir + "*.RUR"), 0);
    r.folderLength = static_cast<int32_t>(dir.size());
    ASSERT_EQ(FindFirstInFolder(r), 0);
    EXPECT_EQ(std::string(r.text), dir + "one.two.rur");
    // The split is at the last dot: "one.two" has 7 characters and ".rur" 4 with its dot, 11
    // together.
    EXPECT_EQ(r.nameLength, 7);
    EXPECT_EQ(r.nameEnd, r.folderLength + 7);
    EXPECT_EQ(r.extensionLength, 4);
    EXPECT_EQ(r.nameAndExtensionLength, 11);
    // 1 means the open search has run out of names; -1, below, means there is no search to
    // continue.
    EXPECT_EQ(FindNextInFolder(r), 1);
    EXPECT_EQ(EndFolderSearch(), 0);
    EXPECT_EQ(FindNextInFolder(r), -1);  // no search any more
    EXPECT_EQ(EndFolderSearch(), -1);

    ASSERT_EQ(r.SetPath(dir + "*.XYZ"), 0);
    r.folderLength = static_cast<int32_t>(dir.size());
    EXPECT_EQ(FindFirstInFolder(r), -1);
    EXPECT_EQ(FindNextInFolder(r), -1);  // a failed start leaves no search open
}

TEST_F(FolderScanTest, SortedInsertionAgreesWithAFullSortForEveryPosition)
{
    // Lists of every length up to 9, each name inserted at every place it could go.
    const std::vector<std::string> pool = {"B", "D", "F", "H", "J", "L", "N", "P", "R"};
    // The probes cover a place before all names (A), equal names (B, R), gaps (C, G) and the end
    // (S), plus "a", which follows every capital in byte order.
    const std::vector<std::string> probes = {"A", "B", "C", "G", "R", "S", "a"};
    for (size_t n = 0; n <= pool.size(); ++n) {
        for (const std::string& probe : probes) {
            // With first = 1 the entry at index 0 keeps its place: A inserted into B, D, F gives
            // B, A, D, F.
            for (int32_t first = 0; first <= 1; ++first) {
                SCOPED_TRACE(std::to_string(n) + " " + probe + " from " + std::to_string(first));
                Clear();
                for (size_t i = 0; i < n; ++i) {
                    auto* f = NewObject<V_FileStream>();
                    ASSERT_EQ(f->InitFromPath(dir + pool[i]), 0);
                    ASSERT_GE(list->AppendItem(f), 0);
                }
                auto* f = NewObject<V_FileStream>();
                ASSERT_EQ(f->InitFromPath(dir + probe), 0);
                ASSERT_EQ(InsertSortedByName(list, f, first), 0);
                std::vector<std::string> expected(pool.begin(), pool.begin() + static_cast<long>(n));
                // The clamp matters for an empty list with first = 1, where the iterator would
                // otherwise pass the end.
                const auto from = expected.begin() + std::min<long>(first, static_cast<long>(n));
                expected.insert(std::upper_bound(from, expected.end(), probe), probe);
                std::vector<std::string> got;
                for (int32_t i = 0; i < list->Count(); ++i) got.push_back(list->Item(i)->GetName());
                EXPECT_EQ(got, expected);
                EXPECT_EQ(list->LockCount(), 0);
            }
        }
    }
    EXPECT_EQ(InsertSortedByName(nullptr, list->Item(0), 0), 0);
    EXPECT_EQ(InsertSortedByName(list, nullptr, 0), 0);
}

}  // namespace
