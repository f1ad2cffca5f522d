// Data block members: lazy loading, replacing bytes and their file ranges, purging,
// concatenation, 'blob' conversions and blocks whose stored place is hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "odb/odb_blob.h"
#include "odb/odb_check.h"
#include "odb/odb_freespace.h"
#include "odb_test_support.h"

namespace {

// An object holding one data block, with the block's cascades.
class BlobOwner : public COdbPersist {
public:
    // The block is told which object owns it, so a change to the block can mark this object
    // changed too; ANewLengthTakesANewRangeAndTheSameLengthKeepsIt checks that through Dirty().
    BlobOwner() : block(this) {}
    // The record is the base fields followed by the block's own record, so the lengths add up.
    // ReadObject and WriteObject must keep that same order, and ABlockPastTheEndOfTheFileIsDamage
    // relies on it to find the block's place within the file.
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override
    {
        return COdbPersist::GetFileLength(format) + COdbBlob::GetFileLength();
    }
    void ReadObject(COdbBufferedStream& stream) override
    {
        COdbPersist::ReadObject(stream);
        block.Read(stream);
    }
    void WriteObject(COdbBufferedStream& stream) override
    {
        COdbPersist::WriteObject(stream);
        block.Write(stream);
    }
    // The block goes first because it may move, and its place is stored in this object's record. A
    // moved block therefore forces the record to be written, or the file would go on pointing at
    // the old place. The base call stands left of the || so that it runs whether or not the block
    // moved.
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override
    {
        const bool moved = block.Commit(stream, force, relocate);
        return COdbPersist::Commit(stream, force || moved, relocate) || moved;
    }
    // The record gets its place before the block does. StoreOwner calls this while the block is
    // still empty, so there the block's range comes later, from SetDataCopy.
    void AllocateInFile() override
    {
        COdbPersist::AllocateInFile();
        block.AllocateInFile();
    }
    // Undoes AllocateInFile in reverse order: the block's range goes first, then the record that
    // refers to it.
    void RemoveFromFile() override
    {
        block.RemoveFromFile();
        COdbPersist::RemoveFromFile();
    }
    // The answer is the base's alone; whether the block had bytes to drop does not change it.
    bool Purge() override
    {
        (void)block.Purge();
        return COdbPersist::Purge();
    }
    COdbBlob block;
};

// Bytes rise by 7 and wrap at 256: Pattern(4, 3) is 3, 10, 17, 24. Two patterns with different
// seeds differ at every position, so stale bytes cannot pass for new ones.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Holds one database and at most one owner at a time. The owner is a plain pointer that the
// fixture deletes, so a test that deletes it itself must also set it to null.
class BlobDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<COdbDatabase>();
        ASSERT_EQ(CreateFileAt(*db, path), 0);
    }
    // The owner goes before the database, with that database made current while its destructor
    // runs.
    void TearDown() override
    {
        if (owner != nullptr) {
            OdbCurrentDatabaseScope current(db.get());
            delete owner;
        }
        db.reset();
    }
    // A stored owner whose block holds bytes, committed. Answers the owner's mark.
    uint32_t StoreOwner(const std::vector<uint8_t>& bytes)
    {
        // The owner is allocated before its block is filled, so the block belongs to a stored
        // object when its bytes arrive and takes a file range at once. Commit on the owner then
        // writes both, and the database's own Commit follows outside the guarded section. The
        // owner pointer is simply replaced, so it must be null on entry.
        owner = new BlobOwner();
        EXPECT_EQ(OdbRun([&] {
                      db->Guarded(true, [&] {
                          owner->AllocateInFile();
                          owner->block.SetDataCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
                          (void)owner->Commit(*db->GetStream(false), false, false);
                      });
                      db->Commit();
                  }),
                  0);
        return owner->fMark;
    }
    int16_t Reopen(OdbAccess access)
    {
        // The old owner is deleted while its own database still exists and is current. Whatever a
        // test loads afterwards comes from the file and not from this object's memory.
        if (owner != nullptr) {
            OdbCurrentDatabaseScope current(db.get());
            delete owner;
            owner = nullptr;
        }
        // The assignment destroys the previous database before OpenFile runs, so the same path is
        // not held by two databases.
        db = std::make_unique<COdbDatabase>();
        db->OpenFile(path.c_str());
        return OdbRun([&] { db->Open(access); });
    }
    // Reads the owner stored at mark.
    int16_t Load(uint32_t mark)
    {
        // A new object has no place in the file, so its mark is set by hand before ReadObject
        // runs. Reopen has to come first, as it deletes the previous owner and clears the pointer.
        owner = new BlobOwner();
        owner->fMark = mark;
        return OdbRun([&] { db->Guarded(false, [&] { owner->ReadObject(*db->GetStream(false)); }); });
    }
    // Copies the bytes out while the guarded section is still open. A null answer from GetData
    // leaves the vector empty, so code 0 with an empty vector means there was no data, while a
    // failed read shows in the code.
    int16_t Data(std::vector<uint8_t>& out)
    {
        out.clear();
        return OdbRun([&] {
            db->Guarded(false, [&] {
                const auto* p = static_cast<const uint8_t*>(owner->block.GetData());
                if (p != nullptr)
                    out.assign(p, p + owner->block.Length());
            });
        });
    }

    // Declaration order matters: the environment is built first and destroyed last, and path is
    // initialised from dir, so dir must stand above it.
    COdbStandardEnvironment env;
    TempFolder dir;
    std::string path = dir.File("blob.db");
    std::unique_ptr<COdbDatabase> db;
    BlobOwner* owner = nullptr;
};

TEST_F(BlobDb, BytesRoundTripAndLoadOnFirstUse)
{
    const std::vector<uint8_t> bytes = Pattern(5000, 3);
    const uint32_t mark = StoreOwner(bytes);
    ASSERT_NE(mark, 0u);
    EXPECT_EQ(OdbCheck(*db), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    ASSERT_EQ(Load(mark), 0);
    // Place and length come with the record; the bytes wait for GetData.
    EXPECT_EQ(owner->block.Length(), 5000u);
    EXPECT_NE(owner->block.Mark(), 0u);
    EXPECT_FALSE(owner->block.IsLoaded());
    // Taken after the record is loaded, so the rise of exactly 5000 below is the block's bytes and
    // nothing else.
    const size_t before = gOdbBytesInUse;
    std::vector<uint8_t> got;
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(gOdbBytesInUse, before + 5000);  // counted against the budget
    // Purge drops the bytes; the next use reads them again.
    EXPECT_TRUE(owner->block.Purge());
    EXPECT_FALSE(owner->block.IsLoaded());
    EXPECT_EQ(gOdbBytesInUse, before);
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, bytes);
}

TEST_F(BlobDb, ANewLengthTakesANewRangeAndTheSameLengthKeepsIt)
{
    const uint32_t mark = StoreOwner(Pattern(64, 1));
    const uint32_t first = owner->block.Mark();
    const std::vector<uint8_t> same = Pattern(64, 9);
    const std::vector<uint8_t> longer = Pattern(700, 5);
    // 64 bytes replace 64 bytes, so the block keeps its range and its mark stays the same.
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { owner->block.SetDataCopy(same.data(), 64); }); }), 0);
    EXPECT_EQ(owner->block.Mark(), first);
    // Space used after the block, so its old range is listed free rather than cut off.
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(true, [&] {
                      (void)OdbAllocateFileSpace(16);
                      // 700 bytes do not match the 64 held before, so the block gives up its old
                      // range and takes a new one straight away, before any commit.
                      owner->block.SetDataCopy(longer.data(), 700);
                  });
              }),
              0);
    EXPECT_NE(owner->block.Mark(), 0u);
    EXPECT_NE(owner->block.Mark(), first);
    EXPECT_TRUE(owner->block.IsChanged());
    // The owner's record holds the block's place and length, both now out of date, so the owner
    // must count as changed or the commit below would leave the old values in the file.
    EXPECT_EQ(owner->Dirty(), kOdbChanged);
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(true, [&] { (void)owner->Commit(*db->GetStream(false), false, false); });
                  db->Commit();
              }),
              0);
    EXPECT_FALSE(owner->block.IsChanged());
    OdbCheckReport report;
    ASSERT_EQ(OdbCheck(*db, {}, &report), 0);
    EXPECT_GE(report.freeBytes, 64u);  // the old range went back
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    ASSERT_EQ(Load(mark), 0);
    std::vector<uint8_t> got;
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, longer);
}

TEST_F(BlobDb, SettingTheSameBlockKeepsItAndEmptyingGivesTheRangeBack)
{
    StoreOwner(Pattern(40, 2));
    std::vector<uint8_t> got;
    ASSERT_EQ(Data(got), 0);
    // This is the block's own memory, handed back to it below. SetData has to recognise it:
    // freeing the old bytes before taking the new ones would leave the block with a dangling
    // pointer.
    void* data = owner->block.GetData();
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { owner->block.SetData(data, 40); }); }), 0);
    EXPECT_EQ(owner->block.GetData(), data);
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, Pattern(40, 2));
    // Null with length 0 empties the block; a mark of 0 afterwards means that it has no place in
    // the file.
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { owner->block.SetData(nullptr, 0); }); }), 0);
    EXPECT_EQ(owner->block.Mark(), 0u);
    EXPECT_EQ(owner->block.Length(), 0u);
    EXPECT_EQ(owner->block.GetData(), nullptr);
}

TEST_F(BlobDb, RemovingTheOwnerGivesTheBlockRangeBack)
{
    StoreOwner(Pattern(256, 4));
    OdbCheckReport before;
    ASSERT_EQ(OdbCheck(*db, {}, &before), 0);
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(true, [&] { owner->RemoveFromFile(); });
                  db->Commit();
              }),
              0);
    EXPECT_EQ(owner->block.Mark(), 0u);
    // The bytes stay usable in memory.
    std::vector<uint8_t> got;
    // The bytes have been in memory since StoreOwner and were not purged, so they can still be had
    // although the block no longer has a place to read them from.
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, Pattern(256, 4));
    EXPECT_EQ(OdbCheck(*db), 0);
}

TEST_F(BlobDb, AssignCopiesBytesOfEqualOrOtherLength)
{
    StoreOwner(Pattern(32, 6));
    // These two blocks have no owner and serve only as sources. The first matches the stored
    // length of 32; the second, at 90, makes the target change its length.
    COdbBlob same(nullptr);
    COdbBlob other(nullptr);
    const std::vector<uint8_t> a = Pattern(32, 50);
    const std::vector<uint8_t> b = Pattern(90, 70);
    std::vector<uint8_t> got;
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(true, [&] {
                      same.SetDataCopy(a.data(), 32);
                      other.SetDataCopy(b.data(), 90);
                      owner->block.Assign(same);
                  });
              }),
              0);
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, a);
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { owner->block.Assign(other); }); }), 0);
    ASSERT_EQ(Data(got), 0);
    EXPECT_EQ(got, b);
    EXPECT_NE(owner->block.Mark(), 0u);  // a stored owner's new length got a range
}

TEST_F(BlobDb, ABlockKeptPastTheCloseAnswersNoData)
{
    const uint32_t mark = StoreOwner(Pattern(100, 8));
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    ASSERT_EQ(Load(mark), 0);
    // Only the file is closed; the database object lives on. The block has its place and length
    // but its bytes were not loaded, so GetData would have to read and must answer null instead,
    // without an error.
    ASSERT_EQ(OdbRun([&] { db->Close(); }), 0);
    std::vector<uint8_t> got;
    EXPECT_EQ(Data(got), 0);
    EXPECT_TRUE(got.empty());
}

// A block that outlives its database object reads nothing: not through the freed object,
// and not from a new database that took the old one's place in memory.
TEST_F(BlobDb, ABlockOutlivingItsDatabaseObjectAnswersNoData)
{
    const uint32_t mark = StoreOwner(Pattern(100, 8));
    const uint32_t blockMark = owner->block.Mark();
    ASSERT_NE(blockMark, 0u);
    // A second file alike but for the block's bytes.
    const std::string otherPath = dir.File("other.db");
    std::vector<uint8_t> other = ReadWholeFile(path);
    ASSERT_GE(other.size(), blockMark + 100u);
    // Record, place and length stay the same in the second file, so a block that wrongly read
    // through the new database would succeed and return 0xC3 bytes. Only a null answer shows that
    // it noticed the change.
    std::fill(other.begin() + blockMark, other.begin() + blockMark + 100, 0xC3);
    WriteWholeFile(otherPath, other);

    for (const bool samePlace : {false, true}) {
        SCOPED_TRACE(samePlace ? "a new database in its place" : "no database");
        ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
        ASSERT_EQ(Load(mark), 0);
        // The bytes must not be in memory yet, or GetData could answer without turning to the
        // database and the test would prove nothing.
        ASSERT_FALSE(owner->block.IsLoaded());
        ASSERT_EQ(owner->block.Database(), db.get());
        const void* data = owner;  // anything but null
        if (samePlace) {
            // Destroying and rebuilding the object in the same storage gives the new database the
            // old one's address, so comparing pointers cannot tell them apart. The unique_ptr
            // still holds that address and later deletes the new object.
            COdbDatabase* place = db.get();
            place->~COdbDatabase();
            new (place) COdbDatabase();
            place->OpenFile(otherPath.c_str());
            ASSERT_EQ(OdbRun([&] { place->Open(OdbAccess::kRead); }), 0);
            EXPECT_EQ(OdbRun([&] { place->Guarded(false, [&] { data = owner->block.GetData(); }); }), 0);
        } else {
            db.reset();
            EXPECT_EQ(OdbRun([&] { data = owner->block.GetData(); }), 0);
        }
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(owner->block.Database(), nullptr);
        EXPECT_FALSE(owner->block.IsLoaded());
        // Deleted here, after its database is gone, and set to null so that neither Reopen in the
        // next round nor TearDown deletes it again.
        delete owner;
        owner = nullptr;
    }
}

// A stored place or length beyond the file: damage, found before memory is asked for.
TEST_F(BlobDb, ABlockPastTheEndOfTheFileIsDamage)
{
    const uint32_t mark = StoreOwner(Pattern(48, 1));
    const uint32_t length = static_cast<uint32_t>(ReadWholeFile(path).size());
    struct Case {
        uint32_t blockMark;
        uint32_t blockLength;
    };
    // The first case starts inside the file but runs 40 bytes past its end; the second starts
    // beyond it. The third has a length close to 4 GiB. In the fourth, 0xFFFFFFF8 + 16 wraps to 8
    // in 32 bits, so a plain sum would look small. The last ends at 20, well within the file, and
    // must still be refused.
    const Case cases[] = {{length - 8, 48}, {length + 64, 1}, {kOdbHeaderBytes, 0xFFFFFFF0u}, {0xFFFFFFF8u, 16},
                          {16, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blockMark << " + " << c.blockLength);
        ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
        ASSERT_EQ(Load(mark), 0);
        // The record as a damaged file would hold it.
        std::vector<uint8_t> bytes = ReadWholeFile(path);
        // The base's GetFileLength is named explicitly because the owner's override would add the
        // block's part. The base length alone is the offset of the block's place within the
        // record.
        const uint32_t at = mark + owner->COdbPersist::GetFileLength(db->GetWriteFormat());
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 0xFFFFFFF8 is written as FF FF FF F8. The place fills
            // four bytes and the length the next four. From the second round on, this overwrites
            // the damage of the case before.
            bytes[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(c.blockMark >> (24 - 8 * i));
            bytes[at + 4 + static_cast<uint32_t>(i)] = static_cast<uint8_t>(c.blockLength >> (24 - 8 * i));
        }
        ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
        WriteWholeFile(path, bytes);
        ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
        // Loading the record succeeds even with these values: place and length are checked when
        // the bytes are asked for, not when the record is read.
        ASSERT_EQ(Load(mark), 0);
        const size_t before = gOdbBytesInUse;
        std::vector<uint8_t> got;
        EXPECT_EQ(Data(got), kOdbDamaged);
        // An unchanged count shows that the refusal left no memory charged, even for the case that
        // claims almost 4 GiB.
        EXPECT_EQ(gOdbBytesInUse, before);
        EXPECT_FALSE(owner->block.IsLoaded());
    }
}

TEST(OdbConcatBytes, JoinsRangesAndTerminates)
{
    COdbStandardEnvironment env;
    struct Case {
        const char* first;
        int32_t firstLength;
        const char* second;
        int32_t secondLength;
        const char* joined;  // null: no block
        int32_t total;
    };
    // A length of zero or less adds nothing, so -4 and "xy" give "xy" with a total of 2. When
    // neither side adds anything, the total is 0 and no block is made.
    const Case cases[] = {
        {"abc", 3, "xyz", 0, "abc", 3},  {"abc", 3, "xyz", 3, "abcxyz", 6}, {"abc", 0, "xy", 2, "xy", 2},
        {"abc", -4, "xy", 2, "xy", 2},   {"abc", 0, "xy", 0, nullptr, 0},   {"ab", -1, "c", -9, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstLength << " " << c.secondLength);
        // Starts at -1 so that a total left unset cannot pass for the expected 0.
        int32_t total = -1;
        char* block = nullptr;
        ASSERT_EQ(OdbRun([&] { block = OdbConcatBytes(c.first, c.firstLength, c.second, c.secondLength, &total); }), 0);
        EXPECT_EQ(total, c.total);
        if (c.joined == nullptr) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(block, c.joined);
        // The block is one byte longer than the total, for its terminator, and OdbFree must be
        // told the full size: 7 for "abcxyz".
        OdbFree(block, static_cast<size_t>(total) + 1);
    }
}

TEST(OdbBlobConversion, ToAndFromText)
{
    COdbStandardEnvironment env;
    COdbBlob blob(nullptr);
    char text[256];
    // Text pointers set the block to the text and its terminator; null changes nothing.
    const char* name = "Rosa canina";
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&name, kOdbTypeTextPtr, &blob, kOdbTypeBlob); }), 0);
    // Eleven characters and the terminator make 12.
    EXPECT_EQ(blob.Length(), 12u);
    const char* const* pointerToName = &name;
    // This type has one more level of indirection: the value is a pointer to a pointer to the
    // text, and the result is the same 12 bytes.
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&pointerToName, kOdbTypeStrPtr, &blob, kOdbTypeBlob); }), 0);
    EXPECT_EQ(blob.Length(), 12u);
    const char* none = nullptr;
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&none, kOdbTypePtr, &blob, kOdbTypeBlob); }), 0);
    EXPECT_EQ(blob.Length(), 12u);
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, text, kOdbTypeText); }), 0);
    EXPECT_STREQ(text, "Rosa canina");
    const void* address = nullptr;
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, &address, kOdbTypePtr); }), 0);
    // The conversion hands out the block's own memory rather than a copy, so the address is good
    // only while the block keeps those bytes.
    EXPECT_EQ(address, blob.GetData());

    // A long block gives at most 255 characters; one without a terminator its length.
    const std::string longText(600, 'q');
    ASSERT_EQ(OdbRun([&] { blob.SetDataCopy(longText.data(), 600); }), 0);
    // Overwrites the zeros left by the earlier conversion, so the terminator that strlen finds at
    // 255 was put there by this one.
    std::memset(text, 'z', sizeof text);
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, text, kOdbTypeTextPtr); }), 0);
    EXPECT_EQ(std::strlen(text), 255u);
    // Only three of the four letters are taken and no terminator with them, so the conversion has
    // to stop at the block's length.
    ASSERT_EQ(OdbRun([&] { blob.SetDataCopy("abcd", 3); }), 0);
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, text, kOdbTypeText); }), 0);
    EXPECT_STREQ(text, "abc");

    // Block to block copies.
    COdbBlob copy(nullptr);
    ASSERT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, &copy, kOdbTypeBlob); }), 0);
    ASSERT_EQ(copy.Length(), 3u);
    EXPECT_EQ(std::memcmp(copy.GetData(), "abc", 3), 0);

    // Inline text, truth values and numbers do not convert either way.
    const int32_t number = 7;
    const uint8_t truth = 1;
    // Here the value is the characters themselves, not a pointer to them as in the conversions
    // above. This and the other pairs without a conversion give the same error code.
    EXPECT_EQ(OdbRun([&] { OdbConvertValue("abc", kOdbTypeText, &blob, kOdbTypeBlob); }), 0x7074);
    EXPECT_EQ(OdbRun([&] { OdbConvertValue(&number, kOdbTypeLong, &blob, kOdbTypeBlob); }), 0x7074);
    EXPECT_EQ(OdbRun([&] { OdbConvertValue(&truth, kOdbTypeBool, &blob, kOdbTypeBlob); }), 0x7074);
    int32_t out = 0;
    EXPECT_EQ(OdbRun([&] { OdbConvertValue(&blob, kOdbTypeBlob, &out, kOdbTypeLong); }), 0x7074);
}

}  // namespace
