// ID lists (class 11, registered with the catalogue's classes) and the index root
// reference that holds one: record lengths, keys added and removed across a commit and a
// reopen, root replacement, and a damaged list read under the sanitizers.
#include <algorithm>

#include "catalogue_test_support.h"
#include "odb/odb_catalogue.h"
#include "odb/odb_idlist.h"

namespace catalogue_test {
namespace {

// Exercises an ID list kept by a stored object, using real database files in a scratch folder. A
// small bed class owns the list through a root reference and writes nothing of it but its mark, so
// the list lives in records of its own. The fixture registers the classes, writes a file with
// plants and one bed, then reopens that file for a test's callback, committing afterwards when
// access is read-write. What one session commits is checked in the next, so the order create,
// change, commit, close, reopen matters. The last test edits the list's bytes on disk between
// sessions.
constexpr int32_t kBedClass = 21;

// A flower bed: a stored object that holds the IDs of its plants in an ID list through an
// index root reference, whose mark its record keeps.
class CBed : public COdbPersist {
public:
    // The reference is told its owner here; a root it makes gets this bed as fParent, which is how
    // a split or a detach finds its way back to ReplaceChild and DetachChild.
    CBed() : fPlants(this, kOdbIDListClass) {}
    static COdbPersist* Create() { return new CBed(); }

    [[nodiscard]] int32_t GetClassID() const override { return kBedClass; }
    // The extra 4 bytes are the mark, the one ULong that WriteObject appends. Length, ReadObject
    // and WriteObject must change together, or the record and its declared size disagree.
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat* format) const override
    {
        return COdbPersist::GetFileLength(format) + 4;
    }
    // Restores the mark and nothing else. The list itself is read later, when GetRoot is called,
    // so a damaged list does not stop the bed's own record from being read.
    void ReadObject(COdbBufferedStream& stream) override
    {
        COdbPersist::ReadObject(stream);
        fPlants.SetMark(stream.ReadULong());
    }
    void WriteObject(COdbBufferedStream& stream) override
    {
        COdbPersist::WriteObject(stream);
        stream.WriteULong(fPlants.Mark());
    }
    // Commits the tree before the bed, because the bed's record contains the tree's mark. In the
    // reverse order a list written to a new place would leave the old mark in the file.
    bool Commit(COdbBufferedStream& stream, bool force, bool relocate) override
    {
        bool moved = false;
        // A root that was not loaded in this session cannot have changed, so the stored mark stays
        // valid and the tree is left alone.
        if (COdbNode* root = fPlants.LoadedRoot(); root != nullptr) {
            OdbTreeSettingsScope settings(kOdbIDListClass);
            OdbHolding(root, [&] { moved = root->Commit(stream, force, relocate); });
            // Committing may give the root another mark. It is copied into the reference and the
            // bed is marked changed, so that the base Commit below has a reason to write the
            // record again.
            if (root->fMark != fPlants.Mark()) {
                fPlants.SetMark(root->fMark);
                SetDirtyState(kOdbEventChanged);
            }
        }
        // The base call stands on the left of the || on purpose: with moved first, a moved list
        // would short-circuit it and the bed's new mark would not be written.
        return COdbPersist::Commit(stream, force, relocate) || moved;
    }
    // Called when a child gives way to another, as when the root splits and a new node takes its
    // place above it. The answer is false if old is not the loaded root.
    bool ReplaceChild(COdbPersist* old, COdbPersist* replacement) override
    {
        return fPlants.ReplaceRoot(static_cast<COdbNode*>(old), static_cast<COdbNode*>(replacement));
    }
    void DetachChild(COdbPersist* child) override
    {
        // Drops the reference's hold on the root before the base class detaches it, so fPlants
        // does not go on pointing to a node that has left the bed.
        if (child == fPlants.LoadedRoot())
            (void)fPlants.ReplaceRoot(fPlants.LoadedRoot(), nullptr);
        COdbPersist::DetachChild(child);
    }

    COdbIndexRootRef fPlants;
};

// The IDs the list holds, walking every leaf of the tree.
std::vector<uint32_t> ListedIDs(COdbNode* root)
{
    std::vector<uint32_t> ids;
    // The walk depends on tree settings that are not stored in the node, so the list's class is
    // put in force for as long as this scope lasts.
    OdbTreeSettingsScope settings(kOdbIDListClass);
    (void)OdbForEachEntry(
        root,
        [](COdbNode* leaf, int i, void*, void* user) -> void* {
            uint32_t id = 0;
            // An entry whose ID cannot be read is left out of the result instead of being reported
            // as 0.
            if (leaf->GetEntryValue(i, kOdbTagID, kOdbTypeULong, &id))
                static_cast<std::vector<uint32_t>*>(user)->push_back(id);
            // A null answer keeps the walk going to the next entry.
            return nullptr;
        },
        &ids);
    return ids;
}

class IDListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is shared by the whole process, so it is emptied before and after a test;
        // classes left over from another one would otherwise meet the registrations below.
        OdbClearRegistry();
        env = std::make_unique<COdbStandardEnvironment>();
        ASSERT_EQ(OdbRun([] {
                      RegisterCatalogueClasses();
                      // The factory is what lets OdbFetch build a CBed from a record of class 21.
                      OdbRegisterMetaClass(kBedClass, kOdbPersistClass, "CBed", CBed::Create);
                  }),
                  0);
        path = dir.File("beds.db");
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the environment goes first, while the classes are still
        // registered.
        env.reset();
        OdbClearRegistry();
    }
    // A new file with `plants` plant records (IDs 1..n) and one bed, whose ID it answers.
    uint32_t MakeFile(int plants)
    {
        COdbDatabase* db = nullptr;
        EXPECT_EQ(OdbCreateDatabase(path.c_str(), &db), 0);
        const CPlant::Picture none[kPlantPictureKinds] = {};
        for (int i = 0; i < plants; ++i) {
            CPlant* plant = nullptr;
            EXPECT_EQ(OdbRun([&] { plant = new CPlant("p", "q", none, 1, 1, 1, 1); }), 0);
            EXPECT_EQ(OdbAdd(db, plant), 0);
            EXPECT_EQ(OdbReleaseObject(db, plant), 0);
        }
        auto* bed = new CBed();
        EXPECT_EQ(OdbAdd(db, bed), 0);
        // The ID is read before the release, after which the pointer may no longer be used.
        const uint32_t id = bed->fID;
        EXPECT_EQ(OdbReleaseObject(db, bed), 0);
        EXPECT_EQ(OdbCommitDatabase(db), 0);
        EXPECT_EQ(OdbCloseDatabase(db), 0);
        return id;
    }
    // Runs work on the bed of a freshly opened database (committed when writable).
    template <class Work>
    int16_t WithBed(uint32_t bedID, OdbAccess access, Work&& work)
    {
        COdbDatabase* db = nullptr;
        int16_t code = OdbOpenDatabase(path.c_str(), access, &db);
        if (code != 0)
            return code;
        COdbPersist* found = nullptr;
        code = OdbFetch(db, kBedClass, bedID, false, &found);
        if (code == 0 && found != nullptr) {
            // An ASSERT that fails inside work returns from the lambda alone. The code stays 0,
            // and a read-write session still goes on to commit.
            code = OdbRun([&] { db->Guarded(false, [&] { work(*db, *static_cast<CBed*>(found)); }); });
            (void)OdbReleaseObject(db, found);
        }
        // Work that failed is not committed, so the file keeps its earlier contents.
        if (code == 0 && access == OdbAccess::kReadWrite)
            code = OdbCommitDatabase(db);
        // The database is closed whatever happened before, and an earlier error takes precedence
        // over one from closing.
        const int16_t closed = OdbCloseDatabase(db);
        return code != 0 ? code : closed;
    }

    ScratchFolder dir;
    std::string path;
    std::unique_ptr<COdbStandardEnvironment> env;
};

TEST_F(IDListTest, TheClassIsRegisteredAndItsRecordIsAlwaysTheWholeList)
{
    const COdbMetaClass* meta = OdbFindMetaClass(kOdbIDListClass);
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->fName.Text(), "COdbIDList");
    EXPECT_EQ(meta->fParentID, 0);
    EXPECT_EQ(meta->fKeyFactory, &OdbIDListKeyFactory);
    COdbPersist* made = meta->fFactory();
    ASSERT_NE(dynamic_cast<COdbIDList*>(made), nullptr);
    // The two formats differ in one flag, which accounts for 4 bytes. With it the record is 8
    // bytes of header plus 32 IDs of 4 bytes, 136 in all, even though this list is empty.
    const COdbFileFormat stamps(0, kOdbFormat1024, 1, 1, 1, true, 16, 6);
    const COdbFileFormat plain(0, kOdbFormat1024, 1, 1, 1, false, 16, 6);
    EXPECT_EQ(made->GetFileLength(&stamps), 136u);
    EXPECT_EQ(made->GetFileLength(&plain), 132u);
    EXPECT_EQ(static_cast<COdbNode*>(made)->fCount, 0);
    made->Release();

    const COdbMetaClass* plant = OdbFindMetaClass(kPlantClassID);
    ASSERT_NE(plant, nullptr);
    EXPECT_STREQ(plant->fName.Text(), "CPlant");
    EXPECT_EQ(plant->fParentID, kOdbPersistClass);
    ASSERT_EQ(plant->fIndexCount, 2);
    EXPECT_EQ(plant->fIndexes[1].indexClassID, kOdbNativeStringIndexClass);
    EXPECT_EQ(plant->fIndexes[1].keyTag, kPlantTagBotanical);
}

TEST_F(IDListTest, KeysAddedAndRemovedSurviveACommitAndAReopen)
{
    const uint32_t bed = MakeFile(5);
    ASSERT_EQ(WithBed(bed, OdbAccess::kReadWrite,
                      [&](COdbDatabase& db, CBed& b) {
                          EXPECT_EQ(b.fPlants.GetRoot(false), nullptr);
                          b.fPlants.RemoveKey(&b);  // no root: nothing happens
                          EXPECT_EQ(b.fPlants.LoadedRoot(), nullptr);
                          // Added out of order and with 2 twice; the list sorts them and keeps one
                          // of each, giving 2, 4, 5.
                          for (uint32_t id : {4u, 2u, 5u, 2u}) {
                              COdbPersist* plant = OdbFindObjectByID(&db, kPlantClassID, id, false);
                              ASSERT_NE(plant, nullptr);
                              b.fPlants.AddKey(plant);
                              plant->Release();
                          }
                          COdbNode* root = b.fPlants.GetRoot(false);
                          ASSERT_NE(root, nullptr);
                          EXPECT_EQ(root->fParent, &b);
                          EXPECT_EQ(root->fID, static_cast<uint32_t>(kOdbIDListClass));
                          EXPECT_EQ(ListedIDs(root), (std::vector<uint32_t>{2, 4, 5}));
                      }),
              0);
    ASSERT_EQ(WithBed(bed, OdbAccess::kReadWrite,
                      [&](COdbDatabase& db, CBed& b) {
                          // The mark became nonzero in the first session's commit, and the bed's
                          // record carried it here.
                          EXPECT_NE(b.fPlants.Mark(), 0u);
                          COdbNode* root = b.fPlants.GetRoot(false);
                          ASSERT_NE(root, nullptr);
                          EXPECT_EQ(ListedIDs(root), (std::vector<uint32_t>{2, 4, 5}));
                          // Entries resolve to the plants themselves.
                          OdbTreeSettingsScope settings(kOdbIDListClass);
                          // The list holds bare IDs, so resolving an entry to an object needs the
                          // class to look in. It is set after the settings scope has been opened.
                          gOdbObjectClass = kPlantClassID;
                          COdbPersist* second = root->GetEntryObject(1);
                          ASSERT_NE(second, nullptr);
                          EXPECT_EQ(second->fID, 4u);
                          EXPECT_EQ(second->GetClassID(), kPlantClassID);
                          char text[256] = {};
                          ASSERT_TRUE(root->GetEntryValue(2, kOdbTagID, kOdbTypeText, text));
                          EXPECT_STREQ(text, "5");
                          COdbPersist* four = OdbFindObjectByID(&db, kPlantClassID, 4, false);
                          b.fPlants.RemoveKey(four);
                          four->Release();
                      }),
              0);
    // Opened for reading, so this sees just what the previous session committed: 4 is gone, 2 and
    // 5 remain.
    ASSERT_EQ(WithBed(bed, OdbAccess::kRead,
                      [&](COdbDatabase&, CBed& b) {
                          EXPECT_EQ(ListedIDs(b.fPlants.GetRoot(false)), (std::vector<uint32_t>{2, 5}));
                      }),
              0);
}

TEST_F(IDListTest, ReplacingTheRootNeedsTheLoadedOne)
{
    const uint32_t bed = MakeFile(2);
    ASSERT_EQ(WithBed(bed, OdbAccess::kReadWrite,
                      [&](COdbDatabase& db, CBed& b) {
                          COdbPersist* plant = OdbFindObjectByID(&db, kPlantClassID, 1, false);
                          b.fPlants.AddKey(plant);
                          plant->Release();
                          COdbNode* root = b.fPlants.LoadedRoot();
                          ASSERT_NE(root, nullptr);
                          const uint32_t mark = b.fPlants.Mark();
                          COdbNode* stranger = static_cast<COdbNode*>(OdbNewIDList());
                          // Neither a foreign node nor null passes as the old root while another
                          // is loaded. Both refusals must leave root and mark untouched.
                          EXPECT_FALSE(b.fPlants.ReplaceRoot(stranger, nullptr));
                          EXPECT_FALSE(b.fPlants.ReplaceRoot(nullptr, stranger));
                          EXPECT_EQ(b.fPlants.LoadedRoot(), root);
                          EXPECT_EQ(b.fPlants.Mark(), mark);
                          // The refused node was not taken over by the reference, so the test
                          // still has to release it.
                          stranger->Release();
                      }),
              0);
}

// Enough keys to split the list: the new root reaches the reference through its owner,
// and the whole tree reads back after a reopen.
TEST_F(IDListTest, AListThatSplitsKeepsEveryKey)
{
    const int count = 70;
    const uint32_t bed = MakeFile(count);
    std::vector<uint32_t> expected;
    ASSERT_EQ(WithBed(bed, OdbAccess::kReadWrite,
                      [&](COdbDatabase& db, CBed& b) {
                          // Counting down puts every new key at the front of the list. A leaf
                          // holds 32, so 70 keys need at least three. The id is unsigned, so the
                          // loop must stop at 1: a test for >= 0 would not end.
                          for (uint32_t id = count; id >= 1; --id) {
                              COdbPersist* plant = OdbFindObjectByID(&db, kPlantClassID, id, false);
                              ASSERT_NE(plant, nullptr);
                              b.fPlants.AddKey(plant);
                              plant->Release();
                              expected.insert(expected.begin(), id);
                          }
                          // The root is asked for again here, since the split replaced the one
                          // that earlier calls returned.
                          EXPECT_FALSE(b.fPlants.LoadedRoot()->fLeaf) << "the root split";
                      }),
              0);
    ASSERT_EQ(WithBed(bed, OdbAccess::kRead,
                      [&](COdbDatabase&, CBed& b) { EXPECT_EQ(ListedIDs(b.fPlants.GetRoot(false)), expected); }),
              0);
}

// A list record overwritten anywhere, its count above the capacity included: reading it
// fails or reads what is there, never beyond the list.
TEST_F(IDListTest, ADamagedListIsReadSafely)
{
    const uint32_t bed = MakeFile(3);
    uint32_t listMark = 0;
    ASSERT_EQ(WithBed(bed, OdbAccess::kReadWrite,
                      [&](COdbDatabase& db, CBed& b) {
                          for (uint32_t id = 1; id <= 3; ++id) {
                              COdbPersist* plant = OdbFindObjectByID(&db, kPlantClassID, id, false);
                              b.fPlants.AddKey(plant);
                              plant->Release();
                          }
                      }),
              0);
    // The mark is fetched in a session of its own because the list has no place in the file until
    // the one above commits.
    ASSERT_EQ(WithBed(bed, OdbAccess::kRead, [&](COdbDatabase&, CBed& b) { listMark = b.fPlants.Mark(); }), 0);
    ASSERT_GT(listMark, 0u);
    const std::vector<uint8_t> good = ReadFileBytes(path);
    // The whole 136-byte record must lie within the file, or the patches below could write past
    // the copied bytes.
    ASSERT_LE(listMark + 136, good.size());
    // Offsets count from the start of the list record, and numbers are stored high byte first:
    // 0x00 0x21 is 33, one more than the list can hold. Offset 8 is where the IDs begin, so the
    // last case overwrites the first of them.
    const struct {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    } damage[] = {
        {6, {0x00, 0xFF}},        // count 255
        {6, {0x00, 0x21}},        // count 33
        {6, {0xFF, 0xFF}},
        {0, {0x00, 0x00}},        // no longer a leaf
        {8, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(::testing::Message() << "offset " << d.offset);
        // Starts from the undamaged bytes again, so that the cases do not add up.
        std::vector<uint8_t> bytes = good;
        std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + listMark + d.offset);
        WriteFileBytes(path, bytes);
        std::vector<uint32_t> read;
        const int16_t code = WithBed(bed, OdbAccess::kRead, [&](COdbDatabase& db, CBed& b) {
            read = ListedIDs(b.fPlants.GetRoot(false));
            OdbTreeSettingsScope settings(kOdbIDListClass);
            gOdbObjectClass = kPlantClassID;
            // Goes two places past the count on purpose, to show that an index beyond the entries
            // is handled: with 3 entries, i runs to 4. Under the damaged counts it also passes the
            // list's capacity.
            if (COdbNode* root = b.fPlants.LoadedRoot(); root != nullptr && root->fLeaf)
                for (int i = 0; i < root->fCount + 2; ++i)
                    (void)root->GetEntryObject(i);
            (void)db;
        });
        // Some damage still reads as a plausible list, so success is accepted as well as the
        // damage code; any other code fails the test.
        EXPECT_TRUE(code == 0 || code == kOdbDamaged) << code;
        EXPECT_LE(read.size(), 32u);
    }
}

}  // namespace
}  // namespace catalogue_test
