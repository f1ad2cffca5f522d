// The file stream as a file: opening modes and the read-only fall-back, closed streams,
// edits of a library file in place, copies, deletion and renaming in the file's folder,
// names, extensions and path records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "tests/framework/write_rights.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using write_rights::RunWithoutWriteRights;
using Bytes = std::vector<uint8_t>;

// Creates the file or cuts an existing one to nothing before writing. The stream is closed when
// the function returns, so the bytes are on hand for whatever opens the path next.
void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file reads as an empty string, the same as an empty one, so tests that care about
// absence ask fs::exists instead.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stands where the caller's document frame would show the alerts.
struct RecordingReporter : V_AlertReporter {
    // Keeps a copy of the text, so a test can look at it after Open has returned, whatever became
    // of the pointer.
    void ShowAlert(const char* message) override { alerts.emplace_back(message); }
    std::vector<std::string> alerts;
};

// A scratch folder, long names allowed.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX inside templ itself, so templ holds the real folder name
        // afterwards. The path is then made canonical and given a closing slash, which lets tests
        // write dir_ + name and compare folders as plain text.
        std::string templ = (fs::temp_directory_path() / "yd_file_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = fs::canonical(templ).string() + "/";
        // The two limits are globals shared with other tests, so the old values are kept for
        // TearDown. Without the raise, InitFromPath could refuse a longer name such as
        // "shrinking", as it does for nine letters under a limit of 8.
        savedName_ = gMaxNameLength;
        savedSuffix_ = gMaxSuffixLength;
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
    }
    void TearDown() override
    {
        gMaxNameLength = savedName_;
        gMaxSuffixLength = savedSuffix_;
        fs::remove_all(dir_);
    }

    // A closed file object for dir_ + name.
    void Name(V_FileStream& f, const std::string& name, int32_t mode = kStreamReading)
    {
        // The mode is set after the path because InitFromPath leaves a new object in reading mode.
        // A failed ASSERT here returns from this helper alone; the calling test goes on.
        ASSERT_EQ(f.InitFromPath(dir_ + name), 0);
        (void)f.SetMode(mode);
    }

    std::string dir_;
    int16_t savedName_ = 0;
    int16_t savedSuffix_ = 0;
};

TEST_F(FileStreamTest, OpeningForWritingCreatesOrEmpties)
{
    // Old contents longer than the three new bytes: if opening did not empty the file, the length
    // check or a leftover tail would show it.
    WriteFileBytes(dir_ + "a.dat", "old contents");
    V_FileStream f;
    Name(f, "a.dat", kStreamWriting);
    ASSERT_EQ(f.Open(), 0);
    EXPECT_EQ(f.IsOpen(), 1);
    EXPECT_NE(f.GetHandle(), 0);
    int32_t length = -1;
    EXPECT_EQ(f.GetLength(&length), 0);
    EXPECT_EQ(length, 0);
    uint8_t abc[3] = {'a', 'b', 'c'};
    ASSERT_EQ(f.ReadWrite(abc, 3), 0);
    EXPECT_EQ(f.CloseFile(), 0);
    EXPECT_EQ(f.GetHandle(), 0);
    // Closing takes away the handle but not the name, so the object can be opened again.
    EXPECT_EQ(f.NamedBefore(), 1);
    EXPECT_EQ(ReadFileBytes(dir_ + "a.dat"), "abc");

    // A new file shows under its name only once it is whole: nothing there while it is
    // written, nothing after it was dropped.
    V_FileStream fresh;
    Name(fresh, "new.dat", kStreamWriting);
    ASSERT_EQ(fresh.Open(), 0);
    ASSERT_EQ(fresh.ReadWrite(abc, 3), 0);
    EXPECT_FALSE(fs::exists(dir_ + "new.dat"));
    EXPECT_EQ(fresh.CloseFile(), 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "new.dat"), "abc");
    V_FileStream dropped;
    Name(dropped, "dropped.dat", kStreamWriting);
    // Same start as the file above, but ended by DiscardFile instead of CloseFile: closing puts
    // the file under its name, discarding leaves nothing there.
    ASSERT_EQ(dropped.Open(), 0);
    EXPECT_FALSE(fs::exists(dir_ + "dropped.dat"));
    dropped.DiscardFile();
    EXPECT_FALSE(fs::exists(dir_ + "dropped.dat"));
}

TEST_F(FileStreamTest, OpeningAMissingFileForReadingChangesNothing)
{
    V_FileStream f;
    Name(f, "missing.dat");
    // The failed open must leave no trace in the object either: not open, and not marked
    // read-only, although the read-only fall-back is part of opening for reading.
    EXPECT_EQ(f.Open(), kFileRefused);
    EXPECT_EQ(f.IsOpen(), 0);
    EXPECT_EQ(f.IsReadOnly(), 0);
    EXPECT_FALSE(fs::exists(dir_ + "missing.dat"));
    // A folder is no file, although the C library opens it for reading here.
    fs::create_directory(dir_ + "folder.dat");
    V_FileStream folder;
    Name(folder, "folder.dat");
    EXPECT_EQ(folder.Open(), kFileRefused);
}

TEST_F(FileStreamTest, ProgramPathsOpenTheFileInAnyCase)
{
    fs::create_directory(dir_ + "Textures");
    WriteFileBytes(dir_ + "Textures/Brick.bmp", "BM");
    // Builds a drive-letter path with backslashes from the scratch folder. The folder's own part
    // keeps its case; the last two parts are given in capitals, while the disk has
    // "Textures/Brick.bmp".
    std::string back = dir_;
    for (char& c : back)
        c = c == '/' ? '\\' : c;
    V_FileStream f;
    ASSERT_EQ(f.InitFromPath("C:" + back + "TEXTURES\\BRICK.BMP"), 0);
    // Exists answers 0 for a file that is there and -1 for one that is not, so it must not be used
    // as a truth value.
    EXPECT_EQ(f.Exists(), 0);
    ASSERT_EQ(f.Open(), 0);
    uint16_t bm = 0;
    ASSERT_EQ(f.ReadWriteValue(&bm, kValueBig16), 0);
    // The two bytes 'B' (0x42) and 'M' (0x4D), read with the high byte first, give 0x424D.
    EXPECT_EQ(bm, 0x424D);
}

TEST_F(FileStreamTest, WriteProtectedFileOpensReadOnlyAndRefusesChanges)
{
    const std::string path = dir_ + "locked.dat";
    // The file is made while writing is still allowed. The folder then gets mode 0755 because
    // mkdtemp creates it as 0700, which would shut out any other account.
    WriteFileBytes(path, "0123456789");
    ::chmod(dir_.c_str(), 0755);
    ::chmod(path.c_str(), 0444);
    // Codes: each failed expectation sets a bit, so a failure says which one.
    const std::optional<int> failures = RunWithoutWriteRights([&]() {
        // The checks are gathered in one number instead of gtest macros. A result of 12, for
        // example, is 4 + 8: both the read and the refused write went wrong. A failed open returns
        // 1 at once, since the later checks need an open file.
        int bits = 0;
        V_FileStream f;
        (void)f.InitFromPath(path);
        if (f.Open() != 0)
            return 1;
        if (f.IsReadOnly() != 1)
            bits |= 2;
        uint8_t two[2] = {};
        if (f.ReadWrite(two, 2) != 0 || two[0] != '0')
            bits |= 4;
        (void)f.SetMode(kStreamWriting);
        // The read above left the position at 2. The refused write must still have moved to the
        // offset it was given, so 0 is expected here, not 2.
        if (f.ReadWriteAt(two, 2, 0) != kFileRefused || f.Position() != 0)
            bits |= 8;
        // Changes of length are refused as well as writes. For DeleteBytes any non-zero answer
        // will do.
        if (f.SetLength(3) != kFileRefused || f.DeleteBytes(0, 2) == 0)
            bits |= 16;
        (void)f.CloseFile();
        // Compared after CloseFile, so that bytes held back in a buffer would have reached the
        // disk and shown up here.
        if (ReadFileBytes(path) != "0123456789")
            bits |= 32;
        return bits;
    });
    // An empty result means the lambda's checks could not be run under reduced rights. The
    // superuser ignores the 0444 mode, so running them as they are would prove nothing.
    if (!failures)
        GTEST_SKIP() << "cannot drop the right to write";
    EXPECT_EQ(*failures, 0);

    // Once the file may be written again, the next open clears the mark.
    ::chmod(path.c_str(), 0644);
    V_FileStream f;
    ASSERT_EQ(f.InitFromPath(path), 0);
    ASSERT_EQ(f.Open(), 0);
    EXPECT_EQ(f.IsReadOnly(), 0);
}

TEST_F(FileStreamTest, ReadOnlyMarkIsClearedByTheNextOpen)
{
    // One object opens a write-protected file, then a writable one: the mark must not
    // outlive the open that set it (closed in between, or re-opened while open).
    const std::string locked = dir_ + "locked.dat";
    const std::string writable = dir_ + "free.dat";
    WriteFileBytes(locked, "x");
    // This one becomes 0666 below, so that it can still be written whichever account the checks
    // run under.
    WriteFileBytes(writable, "y");
    ::chmod(dir_.c_str(), 0755);
    ::chmod(locked.c_str(), 0444);
    ::chmod(writable.c_str(), 0666);
    const std::optional<int> failures = RunWithoutWriteRights([&]() {
        int bits = 0;
        V_FileStream f;
        V_PathRecord other;
        (void)f.InitFromPath(locked);
        // The mark has to be seen set once, or finding it cleared later would say nothing; hence
        // the early return.
        if (f.Open() != 0 || f.IsReadOnly() != 1)
            return 1;
        (void)f.CloseFile();
        (void)other.SetPath(writable);
        (void)f.SetPathRecord(other);
        // First way: the stream was closed, then pointed at the writable file through a new path
        // record.
        if (f.Open() != 0 || f.IsReadOnly() != 0)
            bits |= 2;
        (void)other.SetPath(locked);
        (void)f.SetPathRecord(other);
        if (f.Open() != 0 || f.IsReadOnly() != 1)  // while open: re-opened on the locked file
            bits |= 4;
        (void)other.SetPath(writable);
        (void)f.SetPathRecord(other);
        // The reverse of the step before: the stream is still open on the locked file, so Open has
        // to drop both that file and its mark.
        if (f.Open() != 0 || f.IsReadOnly() != 0)
            bits |= 8;
        return bits;
    });
    if (!failures)
        GTEST_SKIP() << "cannot drop the right to write";
    EXPECT_EQ(*failures, 0);
}

TEST_F(FileStreamTest, ClosedStreamAnswersMinusOneToEverything)
{
    V_FileStream f;
    Name(f, "closed.dat", kStreamWriting);
    // The same checks run twice: on an object that was never opened, then on one that was opened,
    // written and closed at the end of round 0. Closing must bring the stream back to the same
    // answers.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "never opened" : "after closing");
        uint8_t b[4] = {};
        // A value GetLength would not produce here, so the 0 expected below proves that the call
        // writes its result even when it fails.
        int32_t length = 77;
        EXPECT_EQ(f.ReadWrite(b, 4), kFileNotOpen);
        EXPECT_EQ(f.ReadWriteAt(b, 4, 0), kFileNotOpen);
        EXPECT_EQ(f.SetPosition(2), kFileNotOpen);
        EXPECT_EQ(f.GetLength(&length), kFileNotOpen);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(f.SetLength(0), kFileNotOpen);
        EXPECT_EQ(f.InsertBytes(0, 1), kFileNotOpen);
        EXPECT_EQ(f.DeleteBytes(0, 1), kFileNotOpen);
        uint32_t v = 0;
        EXPECT_EQ(f.ReadWriteValue(&v, kValueBig32), kFileNotOpen);
        // The raw calls return a count of items moved, not an error code, so a closed stream shows
        // as 0.
        EXPECT_EQ(f.ReadRaw(b, 1, 4), 0u);
        EXPECT_EQ(f.WriteRaw(b, 1, 4), 0u);
        EXPECT_EQ(f.CloseFile(), -1);
        if (round == 0) {
            ASSERT_EQ(f.Open(), 0);
            ASSERT_EQ(f.ReadWrite(b, 4), 0);
            ASSERT_EQ(f.CloseFile(), 0);
        }
    }
}

TEST_F(FileStreamTest, ShortReadFromTheDiskAdvancesByWhatArrived)
{
    // The file shrinks under the open stream: the read comes back short from the disk
    // itself, not from the length the stream knew.
    WriteFileBytes(dir_ + "shrinking.dat", "0123456789");
    V_FileStream f;
    Name(f, "shrinking.dat");
    ASSERT_EQ(f.Open(), 0);
    // Cut through the path while the stream stays open: the stream saw 10 bytes at opening, the
    // disk now has 6.
    fs::resize_file(dir_ + "shrinking.dat", 6);
    char buffer[8] = {};
    // Eight bytes are asked for from offset 2, but the file ends at 6, so four arrive: "2345". The
    // position becomes 2 + 4 = 6, not 10.
    EXPECT_EQ(f.ReadWriteAt(buffer, 8, 2), kStreamShortRead);
    EXPECT_EQ(f.Position(), 6);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    // The short read must not spoil the stream. Offsets 4 and 5 are the last two bytes left, so
    // this read is complete.
    EXPECT_EQ(f.ReadWriteAt(buffer, 2, 4), 0) << "the stream reads on from where it is asked";
    EXPECT_EQ(std::string(buffer, 2), "45");
}

// Counts the entries of /proc/self/fd, so it needs Linux. Walking the folder takes a descriptor of
// its own that is counted too; the number is therefore useful for comparing two calls, not by
// itself.
size_t OpenDescriptors()
{
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(FileStreamTest, DestroyReleasesAnOpenFile)
{
    // Taken before the object exists, so the last count shows that nothing stays open once it is
    // destroyed.
    const size_t before = OpenDescriptors();
    V_FileStream* f = NewObject<V_FileStream>();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Init(3, FourCC("DAT\0"), 0, "Data (*.DAT)|*.DAT|", "Save"), 0);
    // The name is given without an extension; the type passed to Init supplies it, which is why
    // the file is found as "destroyed.DAT". Init with kind 3 also chose writing mode, so SetMode
    // is not needed.
    f->SetName(dir_ + "destroyed");
    EXPECT_EQ(f->Mode(), kStreamWriting);
    ASSERT_EQ(f->Open(), 0);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    uint8_t b = 1;
    ASSERT_EQ(f->ReadWrite(&b, 1), 0);
    // Destroyed without CloseFile. The byte written must still arrive under the file's name:
    // destroying an open stream finishes the file, it does not discard it. The pointer must not be
    // used after this.
    f->Destroy();
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadFileBytes(dir_ + "destroyed.DAT"), std::string(1, '\1'));
}

TEST_F(FileStreamTest, OpeningAnOpenStreamAlertsAndClosesTheFirstFile)
{
    V_FileStream f;
    Name(f, "twice.dat", kStreamWriting);
    ASSERT_EQ(f.Open(), 0);
    uint8_t abc[3] = {'a', 'b', 'c'};
    ASSERT_EQ(f.ReadWrite(abc, 3), 0);  // still in the library's buffer
    (void)f.SetMode(kStreamReading);
    RecordingReporter reporter;
    // The alert does not make the call fail: Open reports the mistake, closes the first file and
    // goes on in the mode set just before. Reading mode matters here, as writing would empty the
    // file.
    ASSERT_EQ(f.Open(&reporter), 0);
    ASSERT_EQ(reporter.alerts.size(), 1u);
    EXPECT_EQ(reporter.alerts[0], "This file is already open!");
    // The first file was closed (and so written out) before the second open read it.
    int32_t length = 0;
    ASSERT_EQ(f.GetLength(&length), 0);
    EXPECT_EQ(length, 3);
    uint8_t back[3] = {};
    // Read without setting a position: the second open starts again at 0, not behind the three
    // bytes written earlier.
    ASSERT_EQ(f.ReadWrite(back, 3), 0);
    EXPECT_EQ(back[2], 'c');
}

// An object library edited in place: a list of chunks in one file where entries are
// replaced by longer and shorter ones through InsertBytes and DeleteBytes, the file closed
// and read back by a fresh object after every step.
TEST_F(FileStreamTest, LibraryEditedInPlaceReadsBackIntact)
{
    // Fills an entry with one letter chosen by its id: 0 gives 'A', 11 gives 'L', 30 gives 'E' (30
    // % 26 = 4). The replacements below use ids with letters of their own, so bytes left from an
    // old entry are noticed.
    auto body = [](int id, int size) {
        std::string s(static_cast<size_t>(size), static_cast<char>('A' + id % 26));
        return s;
    };
    struct Entry {
        int id;
        int size;
    };
    std::vector<Entry> entries = {{0, 10}, {1, 301}, {2, 40}, {3, 7}};
    // Size on disk: 8 bytes of chunk header, the data, and a pad byte if the data is odd. 301
    // bytes take 8 + 301 + 1 = 310, 40 bytes take 48.
    auto chunkSize = [](int size) { return 8 + size + (size & 1); };
    // Start of an entry, worked out from the current contents of `entries`. For the first list,
    // entry 2 is at 12 + 18 + 310 = 340, and offsetOf(4) = 404 is the length of the whole file.
    // `entries` must therefore match the disk whenever this is called.
    auto offsetOf = [&](size_t index) {
        int32_t at = 12;  // after the 'CAT ' header and its type
        for (size_t i = 0; i < index; ++i)
            at += chunkSize(entries[i].size);
        return at;
    };
    // Writes at the current position, so the stream must be in writing mode and already stand
    // where the entry belongs.
    auto writeEntry = [&](V_FileStream& f, const Entry& e) {
        ASSERT_EQ(f.BeginChunk(FourCC("OBJT")), 0);
        std::string b = body(e.id, e.size);
        ASSERT_EQ(f.ReadWrite(b.data(), e.size), 0);
        ASSERT_EQ(f.EndChunk(), 0);
    };
    // In an edit the outer chunk was not begun by this stream, so no EndChunk fills in its length.
    // It is written by hand at offset 4, behind the four type bytes, and leaves out the 8-byte
    // header: a file of 404 bytes stores 396. The stream must be in writing mode.
    auto rewriteCatLength = [&](V_FileStream& f) {
        int32_t length = 0;
        ASSERT_EQ(f.GetLength(&length), 0);
        int32_t catLength = length - 8;
        ASSERT_EQ(f.ReadWriteValueAt(&catLength, kValueBig32, 4), 0);
    };
    // Walks the whole file with a fresh object, so the result rests on what is on disk and not on
    // state left in the stream that made the edit.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        V_FileStream f;
        Name(f, "lib.lib");
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(f.ReadChunkHeader(), kChunkCat);
        uint32_t type = 0;
        ASSERT_EQ(f.ReadWriteValue(&type, kValueBig32), 0);
        for (const Entry& e : entries) {
            ASSERT_EQ(f.ReadChunkHeader(), FourCC("OBJT"));
            // The stored length leaves out the pad byte: 301 is expected, not 302. EndChunk has to
            // step over the pad, or the next header would be read one byte early.
            EXPECT_EQ(f.ChunkBytesLeft(), e.size);
            std::string b(static_cast<size_t>(e.size), '\0');
            ASSERT_EQ(f.ReadWrite(b.data(), e.size), 0);
            EXPECT_EQ(b, body(e.id, e.size));
            ASSERT_EQ(f.EndChunk(), 0);
        }
        // A header of 0 can mean the end of the enclosing chunk or a failure; ChunkError being 0
        // tells that this is the end.
        EXPECT_EQ(f.ReadChunkHeader(), 0u) << "nothing after the last entry";
        EXPECT_EQ(f.ChunkError(), 0);
        ASSERT_EQ(f.EndChunk(), 0);
        int32_t length = 0;
        ASSERT_EQ(f.GetLength(&length), 0);
        EXPECT_EQ(length, offsetOf(entries.size())) << "no stale tail";
    };

    {
        // Not closed by hand: the stream goes out of scope at the end of this block. That has to
        // happen before check() looks for the file, since a new file appears under its name only
        // when it is finished.
        V_FileStream f;
        Name(f, "lib.lib", kStreamWriting);
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(f.BeginChunk(kChunkCat), 0);
        uint32_t type = FourCC("VLIB");
        ASSERT_EQ(f.ReadWriteValue(&type, kValueBig32), 0);
        for (const Entry& e : entries)
            writeEntry(f, e);
        ASSERT_EQ(f.EndChunk(), 0);
    }
    check("written");

    // Replace entry `index` with `replacement`, in place.
    auto replace = [&](size_t index, Entry replacement) {
        V_FileStream f;
        // Opened in reading mode on purpose, as writing mode would empty the library. The file can
        // still be changed through this stream unless it was opened read-only, which is checked
        // first.
        Name(f, "lib.lib");
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(f.IsReadOnly(), 0);
        // Offset and old size are taken while `entries` still describes the old file; the list is
        // updated only after the new entry is written.
        const int32_t at = offsetOf(index);
        const int32_t oldSize = chunkSize(entries[index].size);
        const int32_t newSize = chunkSize(replacement.size);
        // Makes the room fit first, moving the entries behind. Growing entry 1 from 301 to 40000
        // bytes inserts 40008 - 310 = 39698 bytes at offset 30; shrinking entry 0 from 10 to 3
        // deletes 18 - 12 = 6 at offset 12. What is left of the old header and data is then
        // overwritten.
        if (newSize > oldSize)
            ASSERT_EQ(f.InsertBytes(at, newSize - oldSize), 0);
        else
            ASSERT_EQ(f.DeleteBytes(at, oldSize - newSize), 0);
        (void)f.SetMode(kStreamWriting);
        // Set explicitly, so the write does not depend on where inserting or deleting left the
        // position.
        ASSERT_EQ(f.SetPosition(at), 0);
        writeEntry(f, replacement);
        entries[index] = replacement;
        rewriteCatLength(f);
        ASSERT_EQ(f.CloseFile(), 0);
    };
    replace(1, {11, 40000});
    check("middle entry grown past one block");
    replace(0, {20, 3});
    check("first entry shrunk");
    // Nothing follows this entry, so a wrong deletion would show as extra bytes at the end of the
    // file, which the length check in check() catches.
    replace(3, {30, 1});
    check("last entry shrunk");
    replace(1, {12, 2});
    check("middle entry shrunk to almost nothing");
    replace(3, {31, 555});
    check("last entry grown");
}

// Chunks are written with a zero length that is filled in when they close, far behind the
// write position for a long chunk. Nested chunks short and longer than any write buffer,
// of odd and even lengths, reach the disk exactly as the memory stream holds them.
TEST_F(FileStreamTest, NestedChunksReachTheDiskAsInMemory)
{
    // Takes the base class, so the very same calls go to memory and to the file. The first error
    // is kept in r and skips all later steps, so no chunk is closed after a failure.
    const auto writeAll = [](V_Stream& s) {
        int32_t r = s.BeginChunk(FourCC("FORM"));
        for (const int32_t size : {3, 1 << 20, 17, 0, 300001, 8}) {
            if (r == 0)
                r = s.BeginChunk(FourCC("OUTR"));
            if (r == 0)
                r = s.BeginChunk(FourCC("INNR"));
            // Goes in steps of four and finishes with the odd bytes: size 17 is four values and
            // one byte, size 3 is a single write of three bytes, size 0 writes nothing and leaves
            // an empty inner chunk.
            for (int32_t i = 0; r == 0 && i < size; i += 4) {
                uint32_t v = static_cast<uint32_t>(i) * 2654435761u;
                r = i + 4 <= size ? s.ReadWriteValue(&v, kValueBig32) : s.ReadWrite(&v, size - i);
            }
            if (r == 0)
                r = s.EndChunk();
            // One byte behind the inner chunk makes the outer one odd, because the inner chunk
            // with its header and pad is even: for size 3 it is 12 + 1 = 13. So padding is tried
            // at both levels.
            uint8_t tail = 0x5A;
            if (r == 0)
                r = s.ReadWrite(&tail, 1);
            if (r == 0)
                r = s.EndChunk();
        }
        return r == 0 ? s.EndChunk() : r;
    };
    V_Stream memory(kStreamWriting);
    ASSERT_EQ(writeAll(memory), 0);
    int32_t length = 0;
    (void)memory.GetLength(&length);
    std::string expected(static_cast<size_t>(length), '\0');
    (void)memory.SetMode(kStreamReading);
    // Mode and offset are both needed: the stream was writing and stood at its end.
    ASSERT_EQ(memory.ReadWriteAt(expected.data(), length, 0), 0);

    V_FileStream f;
    Name(f, "chunks.dat", kStreamWriting);
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(writeAll(f), 0);
    int32_t fileLength = 0;
    // Asked before closing, so the length must already count what has not reached the disk yet.
    EXPECT_EQ(f.GetLength(&fileLength), 0);
    EXPECT_EQ(fileLength, length);
    ASSERT_EQ(f.CloseFile(), 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "chunks.dat"), expected);
}

TEST_F(FileStreamTest, CopyFromCopiesEveryByteAndClosesBoth)
{
    std::string contents;
    // As 7 and 256 have no common factor, 256 steps in a row go through every byte value. Zero
    // bytes and line ends are thus included, which a copy in text mode or by C strings would
    // spoil.
    for (int i = 0; i < 5000; ++i)
        contents.push_back(static_cast<char>(i * 7));
    WriteFileBytes(dir_ + "source.dat", contents);
    V_FileStream source;
    // Left in writing mode on purpose: CopyFrom has to switch the source to reading before opening
    // it, or it would empty the very file it is to copy.
    Name(source, "source.dat", kStreamWriting);
    V_FileStream copy;
    Name(copy, "copy.dat");
    ASSERT_EQ(copy.CopyFrom(source), 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "copy.dat"), contents);
    EXPECT_EQ(source.IsOpen(), 0);
    EXPECT_EQ(copy.IsOpen(), 0);
    EXPECT_EQ(source.Mode(), kStreamWriting) << "the source's mode is put back";
    EXPECT_EQ(ReadFileBytes(dir_ + "source.dat"), contents);
}

TEST_F(FileStreamTest, FailedCopyKeepsTheTargetAndTheSource)
{
    // A missing source must not cost the target its contents.
    WriteFileBytes(dir_ + "backup.dat", "precious");
    V_FileStream missing;
    Name(missing, "missing.dat");
    V_FileStream backup;
    Name(backup, "backup.dat");
    // The source must prove readable before the target is touched, otherwise the old backup would
    // be lost for nothing.
    EXPECT_EQ(backup.CopyFrom(missing), kFileRefused);
    EXPECT_EQ(ReadFileBytes(dir_ + "backup.dat"), "precious");

    // A file copied onto itself (here under another spelling) would be emptied first.
    WriteFileBytes(dir_ + "self.dat", "keep me");
    V_FileStream self;
    Name(self, "self.dat");
    V_FileStream alias;
    // Paths open in any case here, so "SELF.DAT" finds "self.dat". Comparing the two names as text
    // would miss that they are one file.
    Name(alias, "SELF.DAT");
    EXPECT_EQ(alias.CopyFrom(self), kFileRefused);
    EXPECT_EQ(ReadFileBytes(dir_ + "self.dat"), "keep me");

    // A target that cannot be made is reported, and the source is left as it was.
    V_FileStream source;
    Name(source, "self.dat");
    V_FileStream target;
    // Copying does not make missing folders; that is left to MakeFolders.
    ASSERT_EQ(target.InitFromPath(dir_ + "no/such/folder/t.dat"), 0);
    EXPECT_EQ(target.CopyFrom(source), kFileRefused);
    EXPECT_EQ(source.IsOpen(), 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "self.dat"), "keep me");
}

TEST_F(FileStreamTest, DeleteAndRenameWorkInTheFilesOwnFolder)
{
    // A file of the same name in the working folder must not be touched.
    fs::create_directory(dir_ + "work");
    fs::create_directory(dir_ + "docs");
    WriteFileBytes(dir_ + "work/plan.rur", "decoy");
    WriteFileBytes(dir_ + "docs/plan.rur", "real");
    WriteFileBytes(dir_ + "docs/old.rur", "old");
    // The working folder belongs to the whole process, so it is put back at the end, before
    // TearDown removes the folder. Between the two changes the test body uses EXPECT, which does
    // not return early and skip that step.
    const std::string cwd = fs::current_path().string();
    fs::current_path(dir_ + "work");

    V_FileStream f;
    Name(f, "docs/plan.rur");
    EXPECT_EQ(f.DeleteFile(), 0);
    EXPECT_FALSE(fs::exists(dir_ + "docs/plan.rur"));
    EXPECT_EQ(ReadFileBytes(dir_ + "work/plan.rur"), "decoy");
    EXPECT_EQ(f.DeleteFile(), -1) << "already gone";

    V_FileStream g;
    Name(g, "docs/old.rur");
    // The new name is taken relative to the file's own folder, docs, not to the working folder.
    // The object follows the file, so GetFileName and Exists speak of the new name afterwards.
    EXPECT_EQ(g.RenameTo("PLAN.BAK"), 0);
    EXPECT_EQ(ReadFileBytes(dir_ + "docs/PLAN.BAK"), "old");
    EXPECT_EQ(ReadFileBytes(dir_ + "work/plan.rur"), "decoy");
    EXPECT_EQ(g.GetFileName(), "PLAN.BAK");
    EXPECT_EQ(g.Exists(), 0);
    // A failed rename leaves the object as it was.
    EXPECT_EQ(g.RenameTo("missing/x.rur"), -1);
    EXPECT_EQ(g.GetFileName(), "PLAN.BAK");
    fs::current_path(cwd);
}

TEST(FileNames, SplitExtensionTakesAnyLengthAndNoTrailingDot)
{
    // The expected number is the index of the first character after the last dot: 5 in "PLAN.RUR",
    // 6 in "x.tar.gz". Without an extension it is the length of the text. A dot in a folder name
    // or at the start of the file name does not count, so ".profile" gives 8.
    struct Case {
        const char* path;
        int32_t expected;
    } cases[] = {
        {"PLAN.RUR", 5},         {"C:\\A\\PLAN.RUR", 10}, {"PLAN.JPEG", 5},     {"PLAN", 4},
        {"PLAN.", 5},            {"A.B\\PLAN", 8},         {"a.b/plan", 8},      {".profile", 8},
        {"dir/.profile", 12},    {"x.tar.gz", 6},          {"", 0},              {"C:\\A\\", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SplitExtension(c.path), c.expected);
    }
    // The second argument is where the search ends; the result is the index just behind the last
    // separator before it. In "/a/b/c", ending at 2 leaves "/a" and gives 1. An end beyond the
    // text, as 99 below, is allowed.
    EXPECT_EQ(SplitFolder("C:\\A\\B.X", 8), 5);
    EXPECT_EQ(SplitFolder("/a/b/c", 6), 5);
    EXPECT_EQ(SplitFolder("/a/b/c", 2), 1);
    EXPECT_EQ(SplitFolder("name", 4), 0);
    EXPECT_EQ(SplitFolder("a/b", 99), 2);
}

TEST(FileNames, SetNameAndAppendToNameKeepTheLimits)
{
    // These tests have no fixture, so each one that changes the limits saves them and puts them
    // back itself.
    const int16_t saved = gMaxNameLength;
    const int16_t savedSuffix = gMaxSuffixLength;
    gMaxNameLength = 8;
    gMaxSuffixLength = 3;
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"PLAN.RUR", "PLAN"}, {"PLAN.JPEG", "PLAN"}, {"PLAN.", "PLAN."}, {"GARDENPLAN.RUR", "GARDENPL"},
        {"PLAN", "PLAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        V_FileStream f;
        // SetName drops a real extension, keeps a trailing dot as part of the name, and cuts what
        // is too long: "GARDENPLAN" becomes "GARDENPL". InitFromPath differs, as it refuses a name
        // over the limit.
        f.SetName(c.text);
        EXPECT_EQ(f.GetName(), c.name);
        EXPECT_EQ(f.NamedBefore(), 1);
        EXPECT_EQ(f.GetFileName(), c.name) << "no extension was set";
    }
    V_FileStream f;
    EXPECT_EQ(f.GetFileName(), "") << "unnamed";
    f.AppendToName("1");
    EXPECT_EQ(f.GetName(), "") << "an unnamed object takes no suffix";
    f.SetName("PLAN");
    f.AppendToName("12");
    EXPECT_EQ(f.GetName(), "PLAN12");
    // The end of the name gives way to the suffix: with a limit of 8 and three characters to add,
    // the first five of "PLAN12" stay, giving "PLAN1" + "345".
    f.AppendToName("345");
    EXPECT_EQ(f.GetName(), "PLAN1345") << "the suffix ends at the limit";
    f.SetName("ABCDEFGH");
    f.AppendToName("Z");
    EXPECT_EQ(f.GetName(), "ABCDEFGZ");
    // Four characters against a suffix limit of 3: the call changes nothing, rather than adding a
    // part of the suffix.
    f.AppendToName("TOOL");
    EXPECT_EQ(f.GetName(), "ABCDEFGZ") << "longer than the suffix limit";
    f.AppendToName("");
    EXPECT_EQ(f.GetName(), "ABCDEFGZ");
    gMaxNameLength = saved;
    gMaxSuffixLength = savedSuffix;
}

TEST(FileNames, InitSpellsTheTypeAndChoosesTheMode)
{
    V_FileStream doc;
    ASSERT_EQ(doc.Init(0x12, FourCC("RUR\0"), FourCC("RUR "), "Plans (*.RUR)|*.RUR|", "Save As"), 0);
    EXPECT_EQ(doc.DialogKind(), 2);
    EXPECT_EQ(doc.Mode(), kStreamWriting);
    EXPECT_STREQ(doc.Extension(), "RUR");
    EXPECT_EQ(doc.FileType(), FourCC("RUR\0"));
    EXPECT_EQ(doc.Creator(), FourCC("RUR "));
    // The two getters differ for an object not named yet: GetFileName is empty, while GetFullPath
    // already gives the placeholder with the extension taken from the type.
    EXPECT_EQ(doc.GetFileName(), "") << "\"Untitled\" is not a name yet";
    std::string full;
    EXPECT_EQ(doc.GetFullPath(full), 0);
    EXPECT_EQ(full, "Untitled.RUR");

    V_FileStream reader;
    // A type of 0 means no extension, so the flag must stay clear. Kind 6 starts in reading mode,
    // unlike kinds 2 and 3.
    ASSERT_EQ(reader.Init(6, 0, 0, "", ""), 0);
    EXPECT_EQ(reader.Mode(), kStreamReading);
    EXPECT_EQ(reader.Flags() & kFileHasExtension, 0);

    V_FileStream fromPath;
    ASSERT_EQ(fromPath.InitFromPath("/x/y/Brick.bmp"), 0);
    EXPECT_EQ(fromPath.DialogKind(), 9);
    EXPECT_EQ(fromPath.Mode(), kStreamReading);
    // The type is taken from the path's extension and put in capitals, filled up with a zero byte
    // when it has three letters.
    EXPECT_EQ(fromPath.FileType(), FourCC("BMP\0"));
    EXPECT_STREQ(fromPath.Folder(), "/x/y/");
}

TEST(FileNames, PathRecordsRoundTrip)
{
    V_PathRecord r;
    ASSERT_EQ(r.SetPath("C:\\WORK\\PLAN.rur"), 0);
    // Counted in "C:\\WORK\\PLAN.rur" as stored, with single backslashes: folder 8 including its
    // last separator, name 4, so the name ends at 8 + 4 = 12. The extension length includes the
    // dot.
    EXPECT_EQ(r.folderLength, 8);
    EXPECT_EQ(r.nameLength, 4);
    EXPECT_EQ(r.nameEnd, 12);
    EXPECT_EQ(r.extensionLength, 4);
    EXPECT_EQ(r.nameAndExtensionLength, 8);
    EXPECT_EQ(r.GetFolder(), "C:\\WORK\\");
    EXPECT_EQ(r.GetNameWithExtension(), "PLAN.rur");
    uint32_t code = 0;
    r.ExtensionCode(&code);
    EXPECT_EQ(code, FourCC("RUR\0"));
    ASSERT_EQ(r.SetPath("/a/photo.jpeg"), 0);
    r.ExtensionCode(&code);
    EXPECT_EQ(code, FourCC("JPEG"));
    ASSERT_EQ(r.SetPath("/a/README"), 0);
    code = 7;
    r.ExtensionCode(&code);
    EXPECT_EQ(code, 7u) << "no extension leaves the code alone";
    // As many characters as the buffer has room for leaves no place for the closing NUL. The path
    // is refused and the record emptied, so it does not keep the path set before.
    EXPECT_EQ(r.SetPath(std::string(kPathCapacity, 'x')), -1);
    EXPECT_EQ(r.text[0], '\0');

    const int16_t saved = gMaxNameLength;
    gMaxNameLength = 255;
    V_FileStream f;
    V_PathRecord in;
    ASSERT_EQ(in.SetPath("C:\\WORK\\PLAN.rur"), 0);
    in.folderLength = 7;  // a folder given without its separator gets one
    ASSERT_EQ(f.SetPathRecord(in), 0);
    EXPECT_STREQ(f.Folder(), "C:\\WORK\\");
    EXPECT_EQ(f.GetFileName(), "PLAN.rur");
    V_PathRecord out;
    ASSERT_EQ(f.GetPathRecord(out), 0);
    EXPECT_STREQ(out.text, "C:\\WORK\\PLAN.rur");
    EXPECT_EQ(f.IsPath("C:\\WORK\\PLAN.rur"), 1);
    // This comparison minds the case of letters, although opening a file does not.
    EXPECT_EQ(f.IsPath("C:\\WORK\\plan.rur"), 0);

    gMaxNameLength = saved;
}

TEST(FileNames, AGivenBackRecordNamesTheSameFile)
{
    const int16_t saved = gMaxNameLength;
    gMaxNameLength = 255;
    // The dot comes only with an extension: "Work/." must not turn into the parent folder.
    const char* const paths[] = {"Work/.", "NOEXT", "/a/README", "C:\\WORK\\PLAN.rur",
                                 "dir/.profile", "a/PLAN.", "x/..", "/a/photo.jpeg"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        V_FileStream f;
        ASSERT_EQ(f.InitFromPath(path), 0);
        V_PathRecord out;
        ASSERT_EQ(f.GetPathRecord(out), 0);
        EXPECT_STREQ(out.text, path);
        EXPECT_EQ(f.IsPath(path), 1);
        std::string full;
        ASSERT_EQ(f.GetFullPath(full), 0);
        EXPECT_EQ(full, path);
        // Folder, name and extension must cover the text without a gap, also where the dot is
        // unusual, as in "a/PLAN." or "x/..".
        EXPECT_EQ(out.nameEnd + out.extensionLength, static_cast<int32_t>(std::strlen(path)));
        V_FileStream again;
        ASSERT_EQ(again.SetPathRecord(out), 0);
        ASSERT_EQ(again.GetFullPath(full), 0);
        EXPECT_EQ(full, path);
    }

    // A record that says it has no extension keeps the dots of its name.
    V_PathRecord plain;
    ASSERT_EQ(plain.SetPath("/a/plan.v2"), 0);
    // The fields are set by hand to say that all of "plan.v2" is the name: folder 3 + name 7 = 10,
    // with no extension. SetPathRecord has to go by these fields and not split the text again.
    plain.nameEnd = 10;
    plain.nameLength = 7;
    plain.extensionLength = 0;
    V_FileStream dotted;
    ASSERT_EQ(dotted.SetPathRecord(plain), 0);
    std::string full;
    ASSERT_EQ(dotted.GetFullPath(full), 0);
    EXPECT_EQ(full, "/a/plan.v2");
    EXPECT_EQ(dotted.GetName(), "plan.v2");

    // A name longer than the limit would, cut, name another file.
    gMaxNameLength = 8;
    V_FileStream limited;
    EXPECT_EQ(limited.InitFromPath("/a/abcdefgh.rur"), 0);
    // Nine letters against a limit of 8. The refusal must also leave the name accepted just before
    // in place.
    EXPECT_EQ(limited.InitFromPath("/a/abcdefghi.rur"), -1);
    EXPECT_EQ(limited.GetName(), "abcdefgh");
    gMaxNameLength = 255;

    // No name, or text holding a NUL, is refused and leaves the object as it was.
    const std::string refused[] = {"", "dir/", "/", "C:\\WORK\\", std::string("a\0b", 3),
                                   std::string("/d/plan.rur\0x", 14)};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        V_PathRecord r;
        V_FileStream f;
        // A known path goes in first, so that a refused one can be seen to have changed neither
        // name nor folder.
        ASSERT_EQ(f.InitFromPath("/keep/old.rur"), 0);
        EXPECT_EQ(f.InitFromPath(path), -1);
        EXPECT_EQ(f.GetFileName(), "old.rur");
        EXPECT_STREQ(f.Folder(), "/keep/");
        // The two kinds of bad path are stopped at different places. Text with a NUL is already
        // refused by SetPath; a path without a file name is a valid record, and it is
        // SetPathRecord that turns it down.
        if (path.find('\0') != std::string::npos) {
            EXPECT_EQ(r.SetPath(path), -1);
            EXPECT_EQ(r.text[0], '\0');
        } else {
            ASSERT_EQ(r.SetPath(path), 0);
            EXPECT_EQ(f.SetPathRecord(r), -1);
        }
    }
    gMaxNameLength = saved;
}

TEST_F(FileStreamTest, FoldersAreMadeAndEntered)
{
    V_FileStream f;
    ASSERT_EQ(f.InitFromPath(dir_ + "a/b/c/file.ini"), 0);
    EXPECT_EQ(f.Exists(), -1);
    // Makes each missing folder above the file, but not the file itself.
    ASSERT_EQ(f.MakeFolders(), 0);
    EXPECT_TRUE(fs::is_directory(dir_ + "a/b/c"));

    V_FileStream prefs;
    ASSERT_EQ(prefs.InitFromPath(dir_ + "MORVEX"), 0);
    // The name moves into the folder and is cleared even though the answer is -1; the result only
    // tells whether that folder exists. This lets the caller follow up with MakeFolders, as done
    // below.
    EXPECT_EQ(prefs.EnterSubfolder(), -1) << "not there yet";
    EXPECT_EQ(std::string(prefs.Folder()), dir_ + "MORVEX/");
    EXPECT_EQ(prefs.GetName(), "");
    ASSERT_EQ(prefs.MakeFolders(), 0);
    EXPECT_EQ(prefs.EnterSubfolder(), 0);
    prefs.SetName("3DFolium");
    EXPECT_EQ(prefs.EnterSubfolder(), -1) << "no such subfolder";

    // A file in the way of a folder.
    WriteFileBytes(dir_ + "plain", "x");
    V_FileStream blocked;
    // "plain" is a file, so no folder can be made beneath it and MakeFolders has to report that.
    ASSERT_EQ(blocked.InitFromPath(dir_ + "plain/sub/f.ini"), 0);
    EXPECT_EQ(blocked.MakeFolders(), -1);
}

TEST_F(FileStreamTest, WindowsFolderIsTheConfigFolder)
{
    // Points the configuration folder into the scratch folder, so the result is known in advance
    // and does not depend on the user's own settings.
    const ScopedEnv configHome("XDG_CONFIG_HOME", (dir_ + "cfg").c_str());
    V_FileStream f;
    EXPECT_EQ(f.SetWindowsFolder(), 0);
    EXPECT_EQ(std::string(f.Folder()), dir_ + "cfg/yardowri/");
}

}  // namespace
