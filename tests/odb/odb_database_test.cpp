// The database file: header images, IDs, opening rules, commit, revert, and node records
// stored byte for byte in every format.
#include <gtest/gtest.h>

#include "odb_tree_support.h"

namespace {

TEST(OdbDatabase, AFreshFileIsItsHeader)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()), Header(0, 0, 0, 0, 1, 1024));
    // New IDs count up and mark the header; the commit stores the counter.
    EXPECT_EQ(t.db->NewID(), 1u);
    EXPECT_EQ(t.db->NewID(), 2u);
    EXPECT_TRUE(t.db->IsDirty());
    ASSERT_EQ(t.Commit(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()), Header(0, 0, 0, 0, 3, 1024));
    // A file that is only its header counts as empty: it starts again at ID 1.
    ASSERT_EQ(t.Reopen(), 0);
    EXPECT_EQ(t.db->fNextID, 1u);
    ASSERT_EQ(t.Insert(5), 0);
    EXPECT_EQ(t.db->NewID(), 1u);
    ASSERT_EQ(t.Commit(), 0);
    ASSERT_EQ(t.Reopen(), 0);
    EXPECT_EQ(t.db->fNextID, 2u);
}

TEST(OdbDatabase, ShortFilesOpenEmptyAndOldVersionsAreRead)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    WriteWholeFile(t.Path(), std::vector<uint8_t>(200, 0xEE));  // no header yet
    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(t.db->fNextID, 1u);
    EXPECT_EQ(t.db->fVersion, 1024u);
    EXPECT_EQ(t.db->fFreeListMark, 0u);

    std::vector<uint8_t> file = Header(0, 0, 0, 0, 9, 769u << 16);
    file.resize(300, 0);
    WriteWholeFile(t.Path(), file);
    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(t.db->fVersion, 769u);
    EXPECT_EQ(t.db->GetStream(false)->GetReadFormat()->Version(), 769u);

    file = Header(0, 0, 0, 0, 9, 700);
    file.resize(300, 0);
    WriteWholeFile(t.Path(), file);
    EXPECT_EQ(t.Reopen(OdbAccess::kRead), kOdbDamaged);
    EXPECT_STREQ(gOdbFailMessage, kOdbMsgDamaged);

    file = Header(0, 0, 0, 0, 0, 1024);  // an ID counter of 0
    file.resize(300, 0);
    WriteWholeFile(t.Path(), file);
    EXPECT_EQ(t.Reopen(OdbAccess::kRead), kOdbDamaged);
}

TEST(OdbDatabase, CommitsWithoutChangesWriteNothingAndReadOnlyDatabasesRefuseWrites)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    for (uint32_t k = 0; k < 50; ++k)
        ASSERT_EQ(t.Insert(k), 0);
    ASSERT_EQ(t.Commit(), 0);
    const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
    WriteWholeFile(t.Path() + ".probe", {});
    ASSERT_EQ(t.Commit(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()), committed);
    EXPECT_FALSE(t.db->IsDirty());

    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(t.Keys().size(), 50u);
    EXPECT_EQ(t.Insert(1000), kOdbWriteRefused);
    EXPECT_EQ(t.Commit(), 0);  // nothing to do for a read-only file
    EXPECT_EQ(ReadWholeFile(t.Path()), committed);
}

// A database that keeps its stream's hook values, as a program's own database may.
class HookKeepingDatabase : public COdbDatabase {
public:
    [[nodiscard]] uint32_t GetStreamHook1() const override { return fValues[0]; }
    [[nodiscard]] uint32_t GetStreamHook2() const override { return fValues[1]; }
    void SetStreamHook1(uint32_t value) override { fValues[0] = value; }
    void SetStreamHook2(uint32_t value) override { fValues[1] = value; }
    uint32_t fValues[2] = {};
};

TEST(OdbDatabase, StreamHookValuesStayWithTheBufferedStreamOrGoToTheDatabase)
{
    COdbStandardEnvironment env;
    MemoryStream memory;
    memory.SetHookValue1(7);
    memory.SetHookValue2(9);
    EXPECT_EQ(memory.GetHookValue1(), 7u);
    EXPECT_EQ(memory.GetHookValue2(), 9u);

    COdbDatabase plain;
    COdbFileStream* stream = plain.GetStream(true);
    stream->SetHookValue1(7);
    EXPECT_EQ(stream->GetHookValue1(), 0u) << "the database keeps nothing";

    HookKeepingDatabase keeping;
    stream = keeping.GetStream(true);
    stream->SetHookValue1(3);
    stream->SetHookValue2(4);
    EXPECT_EQ(keeping.fValues[0], 3u);
    EXPECT_EQ(keeping.fValues[1], 4u);
    EXPECT_EQ(stream->GetHookValue2(), 4u);

    COdbFileStream alone(nullptr);
    alone.SetHookValue2(5);
    EXPECT_EQ(alone.GetHookValue2(), 5u) << "without a database the stream keeps them";
}

TEST(OdbDatabase, NamesLengthsAndTheNewHandler)
{
    TreeDb t;
    COdbDatabase none;
    EXPECT_FALSE(none.FileExists());
    EXPECT_EQ(none.GetFilePath(), "");
    ASSERT_EQ(t.Create(), 0);
    EXPECT_TRUE(t.db->FileExists());
    EXPECT_EQ(t.db->GetFileName(), "tree.db");
    EXPECT_EQ(t.db->GetFilePath(), t.Path());
    for (uint32_t k = 0; k < 40; ++k)
        ASSERT_EQ(t.Insert(k), 0);
    ASSERT_EQ(t.Commit(), 0);
    const size_t committed = ReadWholeFile(t.Path()).size();

    // Outside a commit the file keeps its size, unless asked to follow growth; a cut
    // waits for the commit either way.
    const uint32_t length = t.db->GetLength();
    ASSERT_EQ(OdbRun([&] { t.db->Guarded(true, [&] { t.db->SetLength(length + 800); }); }), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()).size(), committed);
    t.db->fPhysicalResize = true;
    ASSERT_EQ(OdbRun([&] { t.db->Guarded(true, [&] { t.db->SetLength(length + 1600); }); }), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()).size(), length + 1600u);
    ASSERT_EQ(OdbRun([&] { t.db->Guarded(true, [&] { t.db->SetLength(length); }); }), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()).size(), length + 1600u);
    ASSERT_EQ(t.Commit(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()).size(), length);
    EXPECT_EQ(t.Check(), 0);

    // The memory-pressure handler purges the current database, but never inside one of
    // its operations, whose objects may be half changed.
    ASSERT_EQ(OdbRun([&] { (void)t.db->Purge(1u << 30); }), 0);
    EXPECT_EQ(t.Keys().size(), 40u);  // everything loaded again
    OdbCurrentDatabaseScope current(t.db.get());  // an operation runs
    size_t before = gOdbBytesInUse;
    EXPECT_EQ(OdbNewHandler(1024), 0);
    EXPECT_EQ(gOdbBytesInUse, before);
    --gOdbOperationDepth;  // as between operations, with the database current
    before = gOdbBytesInUse;
    EXPECT_EQ(OdbNewHandler(1024), 0) << "far less than 65,536 bytes can go";
    EXPECT_LT(gOdbBytesInUse, before);
    ++gOdbOperationDepth;
}

TEST(OdbDatabase, RevertGoesBackToTheFileAndPurgeDropsCleanNodes)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    for (uint32_t k = 0; k < 200; ++k)
        ASSERT_EQ(t.Insert(k), 0);
    ASSERT_EQ(t.Commit(), 0);
    for (uint32_t k = 0; k < 100; ++k)
        ASSERT_EQ(t.Remove(k), 0);
    ASSERT_EQ(OdbRun([&] { t.db->Revert(); }), 0);
    EXPECT_EQ(t.Keys().size(), 200u);
    EXPECT_EQ(t.Check(), 0);

    // Everything is clean now: a purge lets the cached nodes go. The tree is far below
    // 65,536 bytes, the least a purge asks for, so it cannot report success.
    const size_t before = gOdbBytesInUse;
    bool enough = true;
    ASSERT_EQ(OdbRun([&] { enough = t.db->Purge(1000); }), 0);
    EXPECT_FALSE(enough);
    EXPECT_LT(gOdbBytesInUse, before);
    EXPECT_EQ(t.Keys().size(), 200u);  // loaded again on demand
}

TEST(OdbDatabase, AnOlderFormatIsConvertedWhenOpenedForWriting)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    const COdbFileFormat* old = t.env.GetFileFormat(nullptr, true, 512, 0);
    t.db->GetStream(false)->SetWriteFormat(old);
    t.db->GetStream(false)->SetReadFormat(old);
    t.db->fHeaderChanged = true;
    std::set<int32_t> model;
    for (uint32_t k = 0; k < 300; ++k) {
        ASSERT_EQ(t.Insert(k * 7 % 1000), 0);
        model.insert(static_cast<int32_t>(k * 7 % 1000));
    }
    for (uint32_t k = 0; k < 300; k += 3) {
        ASSERT_EQ(t.Remove(k * 7 % 1000), 0);
        model.erase(static_cast<int32_t>(k * 7 % 1000));
    }
    ASSERT_EQ(t.Commit(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path())[22], 0x02);  // version 512 in the header
    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);      // read-only: stays as it is
    EXPECT_EQ(t.Keys(), SortedKeys(model));
    ASSERT_EQ(t.Reopen(OdbAccess::kReadWrite), 0);
    EXPECT_EQ(ReadWholeFile(t.Path())[22], 0x04);  // now 1024
    EXPECT_EQ(t.Keys(), SortedKeys(model));
    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(t.db->fVersion, 1024u);
    EXPECT_EQ(t.Keys(), SortedKeys(model));
    EXPECT_EQ(t.Check(), 0);
}

// Writes a node into a memory stream in a format, reads it back into a fresh node and
// writes that again: both images must equal the expected bytes.
template <class Node>
void ExpectRecord(COdbStandardEnvironment& env, uint32_t version, Node& node, const std::vector<uint8_t>& expected)
{
    SCOPED_TRACE(version);
    const COdbFileFormat* format = env.GetFileFormat(nullptr, true, version, 0);
    MemoryStream out;
    out.SetWriteFormat(format);
    out.SetReadFormat(format);
    node.fMark = 256;
    ASSERT_EQ(OdbRun([&] {
        out.SetMark(256);
        node.WriteObject(out);
        out.Flush(false);
    }),
              0);
    ASSERT_GE(out.bytes.size(), 256 + expected.size());
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin() + 256, out.bytes.end()), expected);
    EXPECT_EQ(node.GetFileLength(format) >= expected.size(), true);

    out.bytes.resize(256 + node.GetFileLength(format), 0);
    out.SetLength(static_cast<uint32_t>(out.bytes.size()), false);
    auto* copy = new Node(0, nullptr);
    copy->fMark = 256;
    MemoryStream again;
    again.SetWriteFormat(format);
    ASSERT_EQ(OdbRun([&] {
        copy->ReadObject(out);
        again.SetMark(256);
        copy->WriteObject(again);
        again.Flush(false);
    }),
              0);
    EXPECT_EQ(std::vector<uint8_t>(again.bytes.begin() + 256, again.bytes.end()), expected);
    copy->Release();
}

TEST(OdbDatabase, NodeRecordsInEveryFormat)
{
    COdbStandardEnvironment env;
    COdbDatabase db;
    OdbCurrentDatabaseScope current(&db);

    // Free-space leaf: a leaf, not the root, version 1: flag bytes 0x80 0x00.
    auto* free = new COdbFreeList(0, nullptr);
    free->fRoot = false;
    free->RangeAt(0) = {512, 64};
    free->RangeAt(1) = {1024, 8};
    free->fCount = 2;
    Image freeImage;
    freeImage.U8(0x80).U8(0x00).U32(1).U16(2).U32(512).U32(64).U32(1024).U32(8);
    for (uint32_t v : {512u, 768u, 769u, 1024u})
        ExpectRecord(env, v, *free, freeImage.bytes);
    EXPECT_EQ(free->GetFileLength(nullptr), 264u);
    free->Release();

    // A stored count of 0 reads as an empty node; bytes after the entries are not read.
    {
        MemoryStream s;
        s.SetReadFormat(env.GetFileFormat(nullptr, false, 1024, 0));
        Image empty;
        empty.U8(0x80).U8(0).U32(1).U16(0);
        s.bytes.assign(256, 0);
        s.bytes.insert(s.bytes.end(), empty.bytes.begin(), empty.bytes.end());
        s.bytes.resize(256 + 264, 0xEE);
        s.SetLength(static_cast<uint32_t>(s.bytes.size()), false);
        auto* node = new COdbFreeList(5, nullptr);
        node->fMark = 256;
        ASSERT_EQ(OdbRun([&] { node->ReadObject(s); }), 0);
        EXPECT_EQ(node->fCount, 0);
        EXPECT_TRUE(node->fLeaf);
        node->Release();
    }

    // Interior root: leaf bit clear, root bit set (stored 0x40); format 512 pads entries.
    auto* inode = new COdbInode(0, nullptr);
    inode->fRoot = true;
    inode->fVersion = 7;
    inode->SlotAt(0).mark = 0x1234;
    inode->SlotAt(1).mark = 0x5678;
    inode->fCount = 2;
    Image inode512;
    inode512.U8(0x40).U8(0).U32(7).U16(2).U32(0x1234).U32(0).U32(0x5678).U32(0);
    Image inodeLater;
    inodeLater.U8(0x40).U8(0).U32(7).U16(2).U32(0x1234).U32(0x5678);
    ExpectRecord(env, 512, *inode, inode512.bytes);
    for (uint32_t v : {768u, 769u, 1024u})
        ExpectRecord(env, v, *inode, inodeLater.bytes);
    EXPECT_EQ(inode->GetFileLength(env.GetFileFormat(nullptr, true, 512, 0)), 264u);
    EXPECT_EQ(inode->GetFileLength(env.GetFileFormat(nullptr, true, 1024, 0)), 136u);
    inode->fCount = 0;
    inode->Release();

    auto* subclass = new COdbSubclass(0, nullptr);
    subclass->fRoot = false;
    *reinterpret_cast<int32_t*>(subclass->Entry(0)) = 20;
    *reinterpret_cast<int32_t*>(subclass->Entry(1)) = -5;
    subclass->fCount = 2;
    Image subImage;
    subImage.U8(0x80).U8(0).U32(1).U16(2).U32(20).U32(0xFFFFFFFB);
    for (uint32_t v : {512u, 1024u})
        ExpectRecord(env, v, *subclass, subImage.bytes);
    EXPECT_EQ(subclass->GetFileLength(nullptr), 40u);
    subclass->Release();

    // Class records: the fixed fields and index records differ by format.
    auto* classes = new COdbClass(0, nullptr);
    classes->fRoot = true;
    classes->fCount = 1;
    COdbClass::ClassEntry& e = classes->EntryAt(0);
    e.temporary = 1;
    e.subclassCount = 1;
    e.indexCount = 2;
    e.classID = 20;
    e.objectCount = 300;
    e.subclassRootMark = 0x900;
    e.reserved = 0xABCD;
    e.indexes[0] = {kOdbIDIndexClass, 20, 0x1000, kOdbTagNull, nullptr, -1, 0};
    e.indexes[1] = {-5, 1, 0x2000, 0x424F5441, nullptr, -1, 0};
    auto classImage = [&](uint32_t v) {
        Image i;
        i.U8(0xC0).U8(0).U32(1).U16(1);
        i.U8(0xFF).U8(1).U8(2);
        if (v == 512)
            i.U8(0);
        i.U32(20).U32(300).U32(0x900).U32(v == 512 ? 0 : 0xABCD);
        const int stored = v == 512 ? 4 : 2;
        for (int k = 0; k < stored; ++k) {
            const COdbClass::IndexRecord r = k < 2 ? e.indexes[k] : COdbClass::IndexRecord{};
            i.U32(static_cast<uint32_t>(r.indexClassID)).U32(r.rootMark);
            if (v == 512)
                i.U32(0);
            if (v >= 769)
                i.U32(static_cast<uint32_t>(r.ownerClassID));
            if (v >= 1024)
                i.U32(r.keyTag);
        }
        return i.bytes;
    };
    for (uint32_t v : {768u, 769u, 1024u})
        ExpectRecord(env, v, *classes, classImage(v));
    // Format 512 stores 0 in the reserved field and reads it back as 0.
    e.reserved = 0;
    ExpectRecord(env, 512, *classes, classImage(512));
    const uint32_t lengths[4][2] = {{512, 1096}, {768, 824}, {769, 1080}, {1024, 1848}};
    for (const auto& [v, length] : lengths)
        EXPECT_EQ(classes->GetFileLength(env.GetFileFormat(nullptr, true, v, 0)), length) << v;
    // Seven index records do not fit format 1024's six: the record needs a newer format.
    e.indexCount = 5;
    MemoryStream s;
    s.SetWriteFormat(env.GetFileFormat(nullptr, true, 769, 0));
    EXPECT_EQ(OdbRun([&] { classes->WriteObject(s); }), kOdbNeedsNewerFormat);
    classes->Release();
}

}  // namespace
