// The object library's index and its in-place edits: the table of offsets, sizes and
// lengths after pastes and deletions, damaged libraries that read but refuse edits, edits
// that fail halfway, links, and a seeded run of edits checked against fresh reads.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "catalogue/library_file.h"
#include "library_test_support.h"
#include "plat/file_layer.h"
#include "tests/framework/offscreen_test_support.h"

namespace catalogue_test {
namespace {

namespace fs = std::filesystem;

class LibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        path = dir.File("objects.lib");
    }
    void TearDown() override { offscreen_test::StopScreen(); }

    // Pastes `body` as a clip before entry `index`.
    int32_t Paste(V_LibraryEntryList& list, V_Stream& library, int32_t index, const std::vector<uint8_t>& body)
    {
        V_Stream clip(kStreamWriting);
        FillClip(clip, body);
        return list.InsertEntry(library, index, clip);
    }

    ScratchFolder dir;
    std::string path;
};

std::vector<uint8_t> EmptyLibrary() { return LibraryOf({}); }

TEST(LibraryReadingText, LongNamesShowTheirFirst29Characters)
{
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"", "Reading "},
        {"garden.lib", "Reading garden.lib"},
        {std::string(28, 'a'), "Reading " + std::string(28, 'a')},
        {std::string(29, 'b'), "Reading " + std::string(29, 'b') + "..."},
        {std::string(20, 'c') + std::string(20, 'd'), "Reading " + std::string(20, 'c') + std::string(9, 'd') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LibraryReadingText(c.name), c.shown);
    }
}

TEST_F(LibraryFileTest, TheEmptyLibraryIsTwelveBytesAndReadsAsNoEntries)
{
    ListHolder<V_LibraryEntryList> list;
    V_Stream written(kStreamWriting);
    ASSERT_EQ(list->Serialize(written), 0);
    int32_t length = 0;
    (void)written.GetLength(&length);
    ASSERT_EQ(length, kEmptyLibraryLength);
    std::vector<uint8_t> bytes(12);
    (void)written.SetMode(kStreamReading);
    ASSERT_EQ(written.ReadWriteAt(bytes.data(), 12, 0), 0);
    EXPECT_EQ(bytes, EmptyLibrary());
    (void)written.SetPosition(0);
    EXPECT_EQ(list->Serialize(written), 0);
    EXPECT_EQ(list->Count(), 0);
}

// The table a library keeps through pastes (into the empty library, before entry 0, at
// the end, of an odd clip) and deletions down to the empty library again.
TEST_F(LibraryFileTest, PastesAndDeletionsKeepOffsetsSizesAndLengths)
{
    WriteFileBytes(path, EmptyLibrary());
    LibraryFile file(path);
    ListHolder<V_LibraryEntryList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);

    // 36 bytes: kind, 'NAME' "Apple" (6), an object chunk of 10.
    const std::vector<uint8_t> apple = Body(kLibraryKindPrism, "Apple", 10);
    ASSERT_EQ(apple.size(), 36u);
    ASSERT_EQ(Paste(*list, *file.stream, 0, apple), 0);
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const int32_t appleTotal = LibraryEntryExtent(36);
    ASSERT_EQ(appleTotal, 48);
    EXPECT_EQ(bytes.size(), 12u + 48u);
    EXPECT_EQ(Get32(bytes, 4), 4u + 48u) << "CAT length";
    EXPECT_EQ(Get32(bytes, 12), FourCC("FORM"));
    EXPECT_EQ(Get32(bytes, 16), 4u + 36u);
    EXPECT_EQ(IndexOf(*list), (Index{{"Apple", kLibraryKindPrism, 24, 36}}));

    // An odd clip: the object chunk's pad dropped, as the last chunk of a clip may be.
    std::vector<uint8_t> bee = Body(kLibraryKindFeature, "", 3);
    bee.pop_back();
    const int32_t c = static_cast<int32_t>(bee.size());
    ASSERT_EQ(c % 2, 1);
    ASSERT_EQ(Paste(*list, *file.stream, 0, bee), 0);
    EXPECT_EQ(LibraryEntryExtent(c), c + 13);
    EXPECT_EQ(IndexOf(*list),
              (Index{{"", kLibraryKindFeature, 24, c}, {"Apple", kLibraryKindPrism, 24 + c + 13, 36}}));
    bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 12u + static_cast<size_t>(c + 13) + 48u);
    EXPECT_EQ(bytes.at(12 + 8 + 4 + c), 0) << "the pad byte";
    EXPECT_EQ(FreshIndex(path), IndexOf(*list));

    // Past the end appends.
    ASSERT_EQ(Paste(*list, *file.stream, 9, Body(kLibraryKindGroup, "Cherry tree", 0)), 0);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Entry(2)->GetOffset(), 12 + (c + 13) + 48 + 12);
    EXPECT_EQ(FreshIndex(path), IndexOf(*list));

    ASSERT_EQ(list->DeleteEntry(*file.stream, 1), 0);
    EXPECT_EQ(IndexOf(*list)[1], (IndexRow{"Cherry tree", kLibraryKindGroup, 24 + c + 13, 24}));
    EXPECT_EQ(FreshIndex(path), IndexOf(*list));
    ASSERT_EQ(list->DeleteEntry(*file.stream, 0), 0);
    EXPECT_EQ(list->DeleteEntry(*file.stream, 1), kArrayOutOfRange);
    ASSERT_EQ(list->DeleteEntry(*file.stream, 0), 0);
    EXPECT_EQ(ReadFileBytes(path), EmptyLibrary());
    EXPECT_EQ(list->Count(), 0);
}

// A damaged library reads what it can; none of its edits touch it.
TEST_F(LibraryFileTest, DamagedLibrariesReadWhatTheyCanAndRefuseEdits)
{
    const std::vector<uint8_t> good =
        LibraryOf({Body(kLibraryKindPrism, "One", 6), Body(kLibraryKindGroup, "Two", 4)});
    const size_t secondForm = 12 + LibraryEntryExtent(static_cast<int32_t>(Body(kLibraryKindPrism, "One", 6).size()));
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return b;
    };
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> shortCat = patched(4, static_cast<uint32_t>(good.size()) - 8 - 2);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool readFails;
        int32_t entries;
    } cases[] = {
        {"a byte after the CAT chunk", trailing, false, 2},
        {"a CAT length short of the file", shortCat, true, 1},
        {"a CAT length past the file", patched(4, static_cast<uint32_t>(good.size())), true, 0},
        {"a FORM length past the CAT chunk", patched(secondForm + 4, 4000), true, 1},
        {"a FORM length past the file", patched(secondForm + 4, 0x7FFFFFF0u), true, 1},
        {"another first chunk", patched(0, FourCC("LIST")), false, 0},
        {"another form type", patched(8, FourCC("VMDL")), false, 0},
        {"a truncated file", std::vector<uint8_t>(good.begin(), good.end() - 3), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(path, c.bytes);
        LibraryFile file(path);
        ListHolder<V_LibraryEntryList> list;
        const int32_t r = list->Serialize(*file.stream);
        EXPECT_EQ(r != 0, c.readFails) << r;
        EXPECT_EQ(list->Count(), c.entries);
        EXPECT_EQ(Paste(*list, *file.stream, 0, Body(kLibraryKindPrism, "New", 2)), kLibraryEditRefused);
        if (c.entries > 0) {
            EXPECT_EQ(list->DeleteEntry(*file.stream, 0), kLibraryEditRefused);
        }
        EXPECT_EQ(list->Count(), c.entries);
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
    }
}

TEST_F(LibraryFileTest, OnlyObjectAndFeatureClipsArePasted)
{
    WriteFileBytes(path, EmptyLibrary());
    LibraryFile file(path);
    ListHolder<V_LibraryEntryList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    V_Stream empty(kStreamWriting);
    EXPECT_EQ(list->InsertEntry(*file.stream, 0, empty), kLibraryEditRefused);
    EXPECT_EQ(Paste(*list, *file.stream, 0, Body(FourCC("TEXT"), "words", 4)), kLibraryEditRefused);
    // A clip whose chunks do not read as an entry never reaches the file.
    std::vector<uint8_t> broken = Body(kLibraryKindPrism, "Broken", 0);
    broken[4 + 8] = 200;  // the name's length byte runs past its chunk
    EXPECT_NE(Paste(*list, *file.stream, 0, broken), 0);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(ReadFileBytes(path), EmptyLibrary());
    // The clip is left as the editors left it: reading, at its position.
    V_Stream clip(kStreamWriting);
    FillClip(clip, Body(kLibraryKindGroup, "Kept", 2));
    (void)clip.SetPosition(3);
    ASSERT_EQ(list->InsertEntry(*file.stream, 0, clip), 0);
    EXPECT_EQ(clip.Mode(), kStreamReading);
    EXPECT_EQ(clip.Position(), 3);
}

// A fault at every file operation of an insert and a delete in turn: a failed edit
// leaves the previous library byte for byte and the list as it was; one that gets
// through leaves the new library, in step with the list.
TEST_F(LibraryFileTest, AnEditFailingAnywhereLeavesThePreviousLibrary)
{
    const std::vector<uint8_t> before =
        LibraryOf({Body(kLibraryKindPrism, "One", 6), Body(kLibraryKindGroup, "Two", 4)});
    const std::vector<uint8_t> pasted = Body(kLibraryKindFeature, "Three", 8);
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert" : "delete");
        // The edit without a fault, for the bytes it leaves.
        WriteFileBytes(path, before);
        std::vector<uint8_t> after;
        {
            LibraryFile file(path);
            ListHolder<V_LibraryEntryList> list;
            ASSERT_EQ(list->Serialize(*file.stream), 0);
            ASSERT_EQ(insert ? Paste(*list, *file.stream, 1, pasted) : list->DeleteEntry(*file.stream, 0), 0);
            after = ReadFileBytes(path);
        }
        ASSERT_NE(after, before);
        bool hit = true;
        for (int64_t n = 1; hit && n < 200; ++n) {
            SCOPED_TRACE(n);
            WriteFileBytes(path, before);
            LibraryFile file(path);
            ListHolder<V_LibraryEntryList> list;
            ASSERT_EQ(list->Serialize(*file.stream), 0);
            const Index old = IndexOf(*list);
            int32_t r = 0;
            {
                plat::FileFaultScope fault(n, plat::FileFault::Once);
                r = insert ? Paste(*list, *file.stream, 1, pasted) : list->DeleteEntry(*file.stream, 0);
                hit = plat::FileFaultHit();
            }
            if (r < 0) {
                EXPECT_TRUE(hit);
                EXPECT_EQ(ReadFileBytes(path), before);
                EXPECT_EQ(IndexOf(*list), old);
            } else {
                EXPECT_EQ(ReadFileBytes(path), after);
                EXPECT_EQ(IndexOf(*list), FreshIndex(path));
            }
        }
        EXPECT_FALSE(hit) << "the faults never ran out";
    }
}

TEST_F(LibraryFileTest, ALibraryEditedThroughALinkStaysALinkWithItsMode)
{
    WriteFileBytes(path, EmptyLibrary());
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir.File("shortcut.lib");
    ASSERT_EQ(::symlink("objects.lib", link.c_str()), 0);
    {
        LibraryFile file(link);
        ListHolder<V_LibraryEntryList> list;
        ASSERT_EQ(list->Serialize(*file.stream), 0);
        ASSERT_EQ(Paste(*list, *file.stream, 0, Body(kLibraryKindPrism, "Linked", 4)), 0);
        ASSERT_EQ(Paste(*list, *file.stream, 0, Body(kLibraryKindPrism, "Again", 2)), 0);
        ASSERT_EQ(list->DeleteEntry(*file.stream, 1), 0);
        EXPECT_EQ(FreshIndex(link), IndexOf(*list));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FreshIndex(path).size(), 1u);
}

// Random pastes and deletions: after each, a fresh read of the file gives the list's index.
TEST_F(LibraryFileTest, ASeededRunOfEditsKeepsTheListInStepWithTheFile)
{
    WriteFileBytes(path, EmptyLibrary());
    LibraryFile file(path);
    ListHolder<V_LibraryEntryList> list;
    ASSERT_EQ(list->Serialize(*file.stream), 0);
    std::mt19937 random(20261213);
    const uint32_t kinds[] = {kLibraryKindPrism, kLibraryKindGroup, kLibraryKindFeature};
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        const int32_t count = list->Count();
        if (count > 0 && random() % 3 == 0) {
            ASSERT_EQ(list->DeleteEntry(*file.stream, static_cast<int32_t>(random() % count)), 0);
        } else {
            const std::string name = random() % 4 == 0 ? "" : "Entry " + std::to_string(step);
            const size_t extra = random() % 40;
            std::vector<uint8_t> body = Body(kinds[random() % 3], name, extra);
            // Some clips end without their last chunk's pad.
            if (extra % 2 == 1 && random() % 2 == 0)
                body.pop_back();
            ASSERT_EQ(Paste(*list, *file.stream, static_cast<int32_t>(random() % (count + 2)), body), 0);
        }
        ASSERT_EQ(FreshIndex(path), IndexOf(*list));
    }
}

}  // namespace
}  // namespace catalogue_test
