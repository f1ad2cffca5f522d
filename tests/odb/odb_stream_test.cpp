// Failure frames, the file class and the buffered streams: stored byte images, the pool's
// hand-overs, the journal and the fault hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "odb/odb_persist.h"
#include "odb/odb_stream.h"
#include "odb_test_support.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(OdbFail, FramesUnwindInnermostFirstAndKeepTheFirstCode)
{
    std::vector<int> undone;
    const int16_t code = OdbRun([&] {
        OdbGuard(
            [&] {
                OdbGuard([&] { OdbFail(0x61626364, "inner"); }, [&] { undone.push_back(1); });
            },
            [&] { undone.push_back(2); });
    });
    EXPECT_EQ(code, 0x6364);  // a four-character code arrives as its last two characters
    EXPECT_EQ(undone, (std::vector<int>{1, 2}));
    EXPECT_STREQ(gOdbFailMessage, "inner");
    EXPECT_EQ(gOdbFailTop, nullptr);

    EXPECT_EQ(OdbRun([] { OdbFailNil(nullptr); }), kOdbNoMemory);
    EXPECT_EQ(OdbRun([] { OdbFailIfError(0); }), 0);
    EXPECT_EQ(OdbRun([] { OdbFail(0x10000); }), kOdbDamaged);  // never reported as success
    EXPECT_EQ(OdbRun([] { OdbFail(0x756E6B6E); }), kOdbUnknownType);  // 'unkn'
}

TEST(OdbFail, SwapsAndFixedString)
{
    const uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t out[10];
    OdbSwap4(src, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Bytes({4, 3, 2, 1}));
    OdbSwap8(src, out);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[7], 1);
    OdbSwap10(src, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[9], 1);

    COdbFixedString s;
    EXPECT_EQ(s.Length(), 0u);
    s.Assign(std::string(300, 'x').c_str());
    EXPECT_EQ(s.Length(), 255u);
    s.Assign(nullptr);
    EXPECT_EQ(s.Equals(""), 1);
    s.Assign("CPlant");
    EXPECT_EQ(s.Equals("CPlant"), 1);
    EXPECT_EQ(s.Equals("CPlan"), 0);
}

TEST(OdbStream, StoredFormsAreBigEndian)
{
    MemoryStream s;
    const int16_t code = OdbRun([&] {
        s.WriteLong(258);
        s.WriteShort(-2);
        s.WriteBoolean(true);
        s.WriteBoolean(false);
        s.WriteFloat(1.0f);
        s.WriteDouble(1.0);
        s.WriteExtended(-2.0);
        const uint8_t flags = 0x01;
        s.WriteReversedBytes(&flags, 1);
        s.WriteCountedString(std::string(300, 'a').c_str(), 256);
        s.WriteCountedString("abc", 3);
        s.Flush(false);
    });
    ASSERT_EQ(code, 0);
    const std::vector<uint8_t> head(s.bytes.begin(), s.bytes.begin() + 30);
    EXPECT_EQ(head, Bytes({0, 0, 1, 2, 0xFF, 0xFE, 0xFF, 0x00, 0x3F, 0x80, 0, 0,  //
                           0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0,  //
                           0x80, 255}));
    ASSERT_EQ(s.bytes.size(), 30u + 255u + 3u);
    EXPECT_EQ(s.bytes[285], 2);  // a 3-byte field keeps two characters
    EXPECT_EQ(s.bytes[286], 'a');

    // Read back, with a short buffer for the long text: the rest is skipped.
    char small[10];
    char two[8];
    ASSERT_EQ(OdbRun([&] {
        s.SetMark(0);
        EXPECT_EQ(s.ReadLong(), 258);
        EXPECT_EQ(s.ReadShort(), -2);
        EXPECT_TRUE(s.ReadBoolean());
        EXPECT_FALSE(s.ReadBoolean());
        EXPECT_EQ(s.ReadFloat(), 1.0f);
        EXPECT_EQ(s.ReadDouble(), 1.0);
        EXPECT_EQ(s.ReadExtended(), -2.0);
        uint8_t flags = 0;
        s.ReadReversedBytes(&flags, 1);
        EXPECT_EQ(flags, 1);
        s.ReadCountedString(small, sizeof small);
        s.ReadCountedString(two, sizeof two);
    }),
              0);
    EXPECT_EQ(std::string(small), std::string(9, 'a'));
    EXPECT_STREQ(two, "ab");

    s.bytes = Bytes({0x01});
    ASSERT_EQ(OdbRun([&] {
        s.SetMark(0);
        EXPECT_TRUE(s.ReadBoolean());
    }),
              0);
}

TEST(OdbStream, RewritingInsideTheBufferFlushesToTheFurthestByte)
{
    MemoryStream s;
    ASSERT_EQ(OdbRun([&] {
        s.WriteULong(0x11111111);
        s.WriteULong(0x22222222);
        s.SetMark(2);
        s.WriteShort(0x3344);
        s.Flush(false);
    }),
              0);
    EXPECT_EQ(s.rawWrites, 1);
    EXPECT_EQ(s.bytes, Bytes({0x11, 0x11, 0x33, 0x44, 0x22, 0x22, 0x22, 0x22}));
}

TEST(OdbStream, TwoReadersTakeTheBufferInTurnAndTwoWritersShareThePool)
{
    MemoryStream a, b, c;
    for (int i = 0; i < 64; ++i) {
        a.bytes.push_back(static_cast<uint8_t>(i));
        b.bytes.push_back(static_cast<uint8_t>(200 - i));
    }
    ASSERT_EQ(OdbRun([&] {
        a.PrefetchRecord(0, 64);
        b.PrefetchRecord(0, 64);
        c.PrefetchRecord(0, 0);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(a.ReadByte(), i);
            EXPECT_EQ(b.ReadByte(), 200 - i);
            if (i == 10) {  // a third reader takes one of the buffers away
                c.bytes = {7};
                c.PrefetchRecord(0, 1);
                EXPECT_EQ(c.ReadByte(), 7);
            }
        }
    }),
              0);

    // Two writers with pending bytes, then a third stream: one buffer is written out and
    // taken, nothing is lost and nobody waits.
    MemoryStream w1, w2, w3;
    ASSERT_EQ(OdbRun([&] {
        w1.WriteULong(1);
        w2.WriteULong(2);
        w3.WriteULong(3);
        w1.WriteULong(4);
        w2.WriteULong(5);
        w1.Flush(false);
        w2.Flush(false);
        w3.Flush(false);
    }),
              0);
    EXPECT_EQ(w1.bytes, Bytes({0, 0, 0, 1, 0, 0, 0, 4}));
    EXPECT_EQ(w2.bytes, Bytes({0, 0, 0, 2, 0, 0, 0, 5}));
    EXPECT_EQ(w3.bytes, Bytes({0, 0, 0, 3}));
}

// A prefetched record is read a buffer at a time, never past its end: what follows it
// may lie beyond the file's physical end. A record whose start is already in comes from
// the buffer.
TEST(OdbStream, RecordsLongerThanABufferAreReadABufferAtATime)
{
    const uint32_t record = 2 * kOdbPoolBufferBytes + 100;
    MemoryStream s;
    s.bytes.resize(16 + record);
    for (size_t i = 0; i < s.bytes.size(); ++i)
        s.bytes[i] = static_cast<uint8_t>(i * 7);
    s.SetLength(16 + record + 64, false);  // the stream believes in bytes the file lacks
    ASSERT_EQ(OdbRun([&] {
        s.PrefetchRecord(16, record);
        bool same = true;
        for (uint32_t i = 0; i < record; i += 4) {
            uint8_t b[4];
            s.Read(b, 4);
            for (uint32_t k = 0; k < 4; ++k)
                same = same && b[k] == static_cast<uint8_t>((16 + i + k) * 7);
        }
        EXPECT_TRUE(same);
    }),
              0);
    EXPECT_EQ(s.rawReads, 3);

    // The first byte read ahead with the record's length, then the record itself: one read.
    s.rawReads = 0;
    ASSERT_EQ(OdbRun([&] {
        s.PrefetchRecord(100, 300);
        EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(100 * 7));
        s.PrefetchRecord(100, 300);
        EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(100 * 7));
        EXPECT_EQ(s.ReadByte(), static_cast<uint8_t>(101 * 7));
    }),
              0);
    EXPECT_EQ(s.rawReads, 1);

    // A write in between drops what was read ahead: the record is read again, with the
    // written byte.
    ASSERT_EQ(OdbRun([&] {
        s.PrefetchRecord(100, 300);
        s.SetMark(150);
        s.WriteByte(0xAB);
        s.PrefetchRecord(100, 300);
        s.SetMark(150);
        EXPECT_EQ(s.ReadByte(), 0xAB);
    }),
              0);
}

TEST(OdbStream, BlocksAreReadIntoBudgetedMemoryAndMustLieInsideTheFile)
{
    MemoryStream s;
    s.bytes.assign(600, 0);
    for (int i = 0; i < 40; ++i)
        s.bytes[300 + static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    s.SetLength(600, false);
    const size_t before = gOdbBytesInUse;
    void* block = nullptr;
    ASSERT_EQ(OdbRun([&] {
        s.SetMark(20);
        block = s.ReadBlock(300, 40);
        EXPECT_EQ(s.GetMark(), 20u);  // back where it was
        EXPECT_EQ(s.ReadBlock(0, 40), nullptr);
        EXPECT_EQ(s.ReadBlock(300, 0), nullptr);
    }),
              0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[39], 39);
    EXPECT_EQ(gOdbBytesInUse, before + 40);
    OdbFree(block, 40);
    EXPECT_EQ(OdbRun([&] { (void)s.ReadBlock(590, 40); }), kOdbDamaged);
    s.bytes.resize(310);  // the file is shorter than the stream believes: the read fails
    EXPECT_EQ(OdbRun([&] { (void)s.ReadBlock(300, 40); }), 5);
    EXPECT_EQ(gOdbBytesInUse, before);  // and the block went back
}

TEST(OdbStream, ListsCountTheirElementsAndOverflowFails)
{
    MemoryStream s;
    ASSERT_EQ(OdbRun([&] {
        s.BeginList(true);
        s.WriteULong(0x6C6F6E67);
        s.BeginList(true);  // a nested list is an element of the outer one
        s.EndList();
        s.EndList();
        s.Flush(false);
        s.SetMark(0);
        s.BeginList(false);
        EXPECT_EQ(s.GetListCount(), 1);
        EXPECT_EQ(s.PeekElementType(), 0x6C6F6E67u);
        EXPECT_TRUE(s.NextElement());
        EXPECT_FALSE(s.NextElement());
        s.EndList();
    }),
              0);
    EXPECT_EQ(OdbRun([&] {
        for (int i = 0; i < 11; ++i)
            s.BeginList(true);
    }),
              kOdbNoMemory);
}

TEST(OdbFileStream, ReadOnlyStreamsWriteNothingAndFailuresCarryErrno)
{
    FaultHooksOff off;
    TempFolder dir;
    const std::string path = dir.File("a.db");
    WriteWholeFile(path, Bytes({1, 2, 3, 4}));
    COdbFileStream s(nullptr);
    s.SetName(path.c_str());
    EXPECT_TRUE(s.Exists());
    EXPECT_EQ(s.GetFileName(), "a.db");
    ASSERT_EQ(OdbRun([&] { s.Open(OdbAccess::kRead); }), 0);
    EXPECT_TRUE(s.IsReadOnly());
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(OdbRun([&] { s.WriteByte(9); }), kOdbWriteRefused);
    // Reading past the end is a failure with a real code, never 0.
    EXPECT_EQ(OdbRun([&] {
        s.SetMark(2);
        (void)s.ReadULong();
    }),
              EIO);
    EXPECT_STREQ(gOdbFailMessage, kOdbMsgRead);
    ASSERT_EQ(OdbRun([&] { s.Close(); }), 0);
    EXPECT_EQ(ReadWholeFile(path), Bytes({1, 2, 3, 4}));

    s.SetName(dir.File("missing.db").c_str());
    EXPECT_EQ(OdbRun([&] { s.Open(OdbAccess::kRead); }), ENOENT);
    EXPECT_STREQ(gOdbFailMessage, kOdbMsgOpen);
    EXPECT_FALSE(s.IsOpen());
}

TEST(OdbFileStream, AFailedWriteRefusesLaterWritesUntilReopened)
{
    FaultHooksOff off;
    TempFolder dir;
    const std::string path = dir.File("b.db");
    WriteWholeFile(path, std::vector<uint8_t>(16, 0));
    COdbFileStream s(nullptr);
    s.SetName(path.c_str());
    ASSERT_EQ(OdbRun([&] { s.Open(OdbAccess::kReadWrite); }), 0);
    plat::FileFailAt(1, plat::FileFault::Once, plat::kFileOpWrite);
    EXPECT_EQ(OdbRun([&] {
        s.WriteULong(5);
        s.Flush(false);
    }),
              ENOSPC);
    EXPECT_TRUE(plat::FileFaultHit());
    plat::FileClearFault();
    EXPECT_EQ(OdbRun([&] {
        s.WriteULong(6);
        s.Flush(false);
    }),
              kOdbWriteRefused);
    EXPECT_EQ(OdbRun([&] { s.Close(); }), 0);
    ASSERT_EQ(OdbRun([&] { s.Open(OdbAccess::kReadWrite); }), 0);
    EXPECT_EQ(OdbRun([&] {
        s.WriteULong(7);
        s.Flush(true);
        s.Close();
    }),
              0);
    EXPECT_EQ(ReadWholeFile(path)[3], 7);
}

TEST(OdbFileStream, AnUnfinishedJournalIsRolledBackOnOpen)
{
    FaultHooksOff off;
    TempFolder dir;
    const std::string path = dir.File("c.db");
    std::vector<uint8_t> original(3000);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<uint8_t>(i * 7);
    WriteWholeFile(path, original);
    {
        COdbFileStream s(nullptr);
        s.SetName(path.c_str());
        ASSERT_EQ(OdbRun([&] {
            s.Open(OdbAccess::kReadWrite);
            s.BeginJournal();
            s.SetMark(10);
            s.WriteULong(0xDEADBEEF);
            s.SetMark(2500);
            std::vector<uint8_t> big(1500, 0xAB);  // past the old end: grows the file
            s.WriteBytes(big.data(), static_cast<uint32_t>(big.size()));
            s.Flush(false);
            s.SetLength(100, true);  // and a cut below the committed length
            s.SetMark(50);
            s.WriteULong(1);
            s.Flush(true);
        }),
                  0);
        // The stream goes without EndJournal: as if the program stopped here.
    }
    EXPECT_NE(ReadWholeFile(path), original);
    COdbFileStream r(nullptr);
    r.SetName(path.c_str());
    EXPECT_EQ(OdbRun([&] { r.Open(OdbAccess::kRead); }), kOdbNeedsRecovery);
    ASSERT_EQ(OdbRun([&] { r.Open(OdbAccess::kReadWrite); }), 0);
    EXPECT_EQ(ReadWholeFile(path), original);
    EXPECT_FALSE(OdbFile::Exists(r.JournalPath()));

    // A finished journal leaves the new bytes.
    ASSERT_EQ(OdbRun([&] {
        r.BeginJournal();
        r.SetMark(0);
        r.WriteULong(0x01020304);
        r.Flush(true);
        r.EndJournal();
        r.Close();
    }),
              0);
    EXPECT_EQ(ReadWholeFile(path)[3], 4);
    EXPECT_FALSE(OdbFile::Exists(r.JournalPath()));
}

// A journal as BeginJournal starts it, and one saved range appended to it.
std::vector<uint8_t> JournalHead(uint32_t magic, uint32_t committed)
{
    std::vector<uint8_t> out;
    for (uint32_t v : {magic, committed})
        for (int j = 0; j < 4; ++j)
            out.push_back(static_cast<uint8_t>(v >> (24 - 8 * j)));
    return out;
}

void AddRecord(std::vector<uint8_t>& journal, uint32_t from, uint32_t count, const std::vector<uint8_t>& source)
{
    const std::vector<uint8_t> head = JournalHead(from, count);
    journal.insert(journal.end(), head.begin(), head.end());
    for (uint32_t i = 0; i < count; ++i)
        journal.push_back(from + i < source.size() ? source[from + i] : 0xEE);
}

// Open meets a journal next to its file: it is rolled back only when the committed
// length and every record fit the file; otherwise both files stay byte for byte.
TEST(OdbFileStream, AJournalIsReplayedOnlyWhenItMatchesItsFile)
{
    FaultHooksOff off;
    TempFolder dir;
    const std::string path = dir.File("j.db");
    const std::string journalPath = path + "-journal";
    constexpr uint32_t kMagic = 0x59444A31;
    std::vector<uint8_t> original(3000);
    for (size_t i = 0; i < original.size(); ++i)
        original[i] = static_cast<uint8_t>(i * 13 + 5);

    // What a commit leaves when it stops: bytes 10..13 rewritten, the file cut to 100
    // bytes, and the journal holding the old bytes of both.
    std::vector<uint8_t> broken(original.begin(), original.begin() + 100);
    for (int i = 10; i < 14; ++i)
        broken[static_cast<size_t>(i)] = 0x5A;
    std::vector<uint8_t> good = JournalHead(kMagic, 3000);
    AddRecord(good, 10, 4, original);
    AddRecord(good, 100, 2900, original);

    // The same state written by the stream itself and left without EndJournal.
    WriteWholeFile(path, original);
    {
        COdbFileStream s(nullptr);
        s.SetName(path.c_str());
        ASSERT_EQ(OdbRun([&] {
            s.Open(OdbAccess::kReadWrite);
            s.BeginJournal();
            s.SetMark(10);
            s.WriteULong(0x5A5A5A5A);
            s.Flush(false);
            s.SetLength(100, true);
            s.Flush(true);
        }),
                  0);
    }
    ASSERT_EQ(ReadWholeFile(path), broken);
    ASSERT_EQ(ReadWholeFile(journalPath), good);

    auto with = [](std::vector<uint8_t> bytes, auto&& change) {
        change(bytes);
        return bytes;
    };
    std::vector<uint8_t> noCut = JournalHead(kMagic, 3000);  // the cut range left out
    AddRecord(noCut, 10, 4, original);
    std::vector<uint8_t> gap = JournalHead(kMagic, 3000);  // the cut range saved only in part
    AddRecord(gap, 10, 4, original);
    AddRecord(gap, 100, 1000, original);
    AddRecord(gap, 1200, 1800, original);

    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> journal;
        bool replayed;  // else refused as damaged, both files unchanged
    } cases[] = {
        {"as the commit left it", broken, good, true},
        {"records in another order", broken,
         with(JournalHead(kMagic, 3000), [&](auto& j) {
             AddRecord(j, 1000, 2000, original);
             AddRecord(j, 10, 4, original);
             AddRecord(j, 100, 900, original);
         }),
         true},
        {"a file grown past its committed length", with(original, [](auto& f) { f.resize(5000, 0x77); f[20] = 1; }),
         with(JournalHead(kMagic, 3000), [&](auto& j) { AddRecord(j, 20, 1, original); }), true},
        {"an end of zeros never written", broken, with(good, [](auto& j) { j.resize(j.size() + 64, 0); }), true},
        {"a last record cut short", broken,
         with(good, [&](auto& j) {
             AddRecord(j, 500, 100, original);
             j.resize(j.size() - 40);
         }),
         true},
        {"a last record's head cut short", broken, with(good, [](auto& j) { j.resize(j.size() + 5, 0x33); }), true},
        {"a head cut short", original, {0x59, 0x44, 0x4A}, true},
        {"a head never written", original, std::vector<uint8_t>(8, 0), true},
        {"a committed length of 4 GB beside an empty file", {}, JournalHead(kMagic, 0xFFFFFFFF), false},
        {"a committed length beyond the file", broken, noCut, false},
        {"a cut saved only in part", broken, gap, false},
        {"a record reaching past the committed length", broken,
         with(good, [&](auto& j) { AddRecord(j, 2990, 20, original); }), false},
        {"a record beyond the committed length", original,
         with(JournalHead(kMagic, 3000), [&](auto& j) { AddRecord(j, 3100, 4, original); }), false},
        {"a record overlapping another", broken, with(good, [&](auto& j) { AddRecord(j, 12, 4, original); }), false},
        {"a record of no bytes between others", broken,
         with(JournalHead(kMagic, 3000), [&](auto& j) {
             AddRecord(j, 10, 4, original);
             AddRecord(j, 7, 0, original);
             AddRecord(j, 100, 2900, original);
         }),
         false},
        {"a head of another kind", original, JournalHead(0x4A4E4C31, 3000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(path, c.file);
        WriteWholeFile(journalPath, c.journal);
        COdbFileStream s(nullptr);
        s.SetName(path.c_str());
        const int16_t code = OdbRun([&] { s.Open(OdbAccess::kReadWrite); });
        // Checked before reading the file back: a faulty roll-back could make it huge.
        std::error_code error;
        const uintmax_t length = std::filesystem::file_size(path, error);
        ASSERT_FALSE(error);
        if (c.replayed) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(s.GetLength(), 3000u);
            EXPECT_EQ(length, 3000u);
            if (length == 3000u) {
                EXPECT_EQ(ReadWholeFile(path), original);
            }
            EXPECT_FALSE(OdbFile::Exists(journalPath));
        } else {
            EXPECT_EQ(code, kOdbDamaged);
            EXPECT_STREQ(gOdbFailMessage, kOdbMsgJournalDamaged);
            EXPECT_FALSE(s.IsOpen());
            EXPECT_EQ(length, c.file.size());
            if (length == c.file.size()) {
                EXPECT_EQ(ReadWholeFile(path), c.file);
            }
            EXPECT_TRUE(OdbFile::Exists(journalPath));
            if (OdbFile::Exists(journalPath)) {
                EXPECT_EQ(ReadWholeFile(journalPath), c.journal);
            }
        }
        (void)OdbRun([&] { s.Close(); });
        std::remove(journalPath.c_str());
    }
}

TEST(OdbFile, FaultHookFailsTheNthCallOnceOrFromThenOn)
{
    FaultHooksOff off;
    TempFolder dir;
    const std::string path = dir.File("d.db");
    WriteWholeFile(path, std::vector<uint8_t>(8, 1));
    OdbFile f;
    ASSERT_EQ(OdbRun([&] { f.Open(path, OdbAccess::kReadWrite); }), 0);
    uint8_t b[4];
    plat::FileFailAt(2, plat::FileFault::Once, plat::kFileOpRead);
    EXPECT_EQ(OdbRun([&] { f.Read(0, b, 4); }), 0);
    EXPECT_EQ(OdbRun([&] { f.Read(0, b, 4); }), EIO);
    EXPECT_EQ(OdbRun([&] { f.Read(0, b, 4); }), 0);
    plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpSync | plat::kFileOpTruncate);
    EXPECT_EQ(OdbRun([&] { f.Sync(); }), EIO);
    EXPECT_EQ(OdbRun([&] { f.Truncate(4); }), EIO);
    EXPECT_EQ(OdbRun([&] { f.Read(0, b, 4); }), 0);  // reads are not in the mask
    plat::FileClearFault();
    EXPECT_EQ(OdbRun([&] { f.Truncate(4); }), 0);
    // A second writer is locked out while the first holds the file.
    OdbFile g;
    EXPECT_NE(OdbRun([&] { g.Open(path, OdbAccess::kRead); }), 0);
    EXPECT_FALSE(g.IsOpen());

    // Every operation reaches the platform layer's hook, and its failure carries the
    // operation's message; a failed open or lock leaves nothing open.
    f.Close();
    struct Case {
        uint32_t op;
        const char* message;
        int16_t code;
    };
    const Case cases[] = {
        {plat::kFileOpOpen, kOdbMsgOpen, EIO},       {plat::kFileOpLock, kOdbMsgOpen, EIO},
        {plat::kFileOpRead, kOdbMsgRead, EIO},       {plat::kFileOpWrite, kOdbMsgWrite, ENOSPC},
        {plat::kFileOpTruncate, kOdbMsgSetLength, EIO}, {plat::kFileOpSync, kOdbMsgFlush, EIO},
        {plat::kFileOpRemove, kOdbMsgDelete, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        OdbFile h;
        plat::FileFailAt(1, plat::FileFault::Once, c.op);
        const int16_t code = OdbRun([&] {
            h.Open(path, OdbAccess::kReadWrite);
            h.Read(0, b, 4);
            h.Write(0, b, 4);
            h.Truncate(8);
            h.Sync();
            h.Close();
            OdbFile::Remove(path);
        });
        EXPECT_TRUE(plat::FileFaultHit());
        plat::FileClearFault();
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(gOdbFailMessage, c.message);
        if (c.op == plat::kFileOpOpen || c.op == plat::kFileOpLock) {
            EXPECT_FALSE(h.IsOpen());
        }
        EXPECT_TRUE(OdbFile::Exists(path));
    }
}

}  // namespace
