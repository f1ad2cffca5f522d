// Database upkeep that reaches past one layer: a changed ID re-entering the indexes,
// temporary objects leaving when a file opens, purges that write records out under the
// commit journal without committing an operation halfway, and saving into a second file.
#include <gtest/gtest.h>

#include "odb_catalogue_support.h"
#include "odb_tree_support.h"

namespace {

TEST_F(CatalogueDb, ANewIDOfAStoredObjectIsFoundUnderItAndNotUnderTheOldOne)
{
    const uint32_t first = Add(20, "Oak", "Quercus robur", 30);
    const uint32_t second = Add(20, "Elm", "Ulmus minor", 25);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(Commit(), 0);
    // The same select serves twice: it must find the object before the change and nothing after
    // it.
    COdbIDSelect byFirst(first);
    COdbTableRecord* oak = Find(20, &byFirst);
    ASSERT_NE(oak, nullptr);
    // An ID that neither object has and that lies above second, so the ID order expected below is
    // second, then renamed.
    const uint32_t renamed = second + 100;
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { oak->SetID(renamed); }); }), 0);
    Drop(oak);
    ASSERT_EQ(Commit(), 0);
    // Reading from a freshly opened file shows that the indexes were changed on disk and not just
    // in memory.
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), (std::vector<uint32_t>{second, renamed}));
    EXPECT_EQ(Find(20, &byFirst), nullptr);
    COdbNativeStringSelect byName(kBota, "Quercus robur");
    COdbTableRecord* again = Find(20, &byName);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->fID, renamed) << "the secondary index follows the new ID";
    Drop(again);
    EXPECT_EQ(Count(20, false), 2);
    EXPECT_EQ(Check(), 0);
}

TEST_F(CatalogueDb, TemporaryObjectsLeaveWhenTheFileOpensForWriting)
{
    const uint32_t keep = Add(20, "keep", "keep", 1);
    COdbTableRecord* scratch = Make(20, "scratch", "scratch", 2);
    // The flag has to be set before the object is added, so the record is made by hand instead of
    // through Add.
    scratch->fTemporary = true;
    ASSERT_EQ(OdbRun([&] { OdbAddObject(*db, scratch); }), 0);
    // The ID is read after the object was added and before the test lets go of it.
    const uint32_t gone = scratch->fID;
    Drop(scratch);
    ASSERT_EQ(Commit(), 0);

    // Read-only: nothing can change, the temporary object is still there.
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), (std::vector<uint32_t>{keep, gone}));
    // With the flag clear nothing is removed either.
    db.reset();
    // Built by hand because fTemporaries must be clear before Open runs; the fixture's Reopen,
    // used above and below, takes only the access.
    db = std::make_unique<COdbDatabase>();
    db->fTemporaries = false;
    db->OpenFile(path.c_str());
    ASSERT_EQ(OdbRun([&] { db->Open(OdbAccess::kReadWrite); }), 0);
    EXPECT_EQ(FindAll(20, nullptr, false).size(), 2u);

    // Opening for writing with the flag at its default removes the object. The commit and the
    // read-only reopen that follow show that the removal reached the file.
    ASSERT_EQ(Reopen(OdbAccess::kReadWrite), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), std::vector<uint32_t>{keep});
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), std::vector<uint32_t>{keep});
    EXPECT_EQ(Check(), 0);
}

// Each case makes a database with 100 committed and 200 uncommitted keys, purges it as if an
// allocation had reached the given pass, and looks at the file, the memory and the reopened
// result, once with a commit after the purge and once without.
TEST(OdbPurge, WritingOutFollowsTheModeAndCommitsNothingHalfway)
{
    struct Case {
        int16_t mode;
        int pass;  // of the allocation that asked for the purge
        bool writesOut;
    };
    // Mode 0 writes nothing even at pass 9, mode 1 writes at pass 1 already, and mode 2 holds back
    // at pass 3 but writes at pass 4.
    const Case cases[] = {{0, 9, false}, {1, 1, true}, {2, 3, false}, {2, 4, true}};
    for (const Case& c : cases) {
        for (const bool commitAfter : {false, true}) {
            SCOPED_TRACE(std::to_string(c.mode) + " pass " + std::to_string(c.pass) + (commitAfter ? " commit" : ""));
            TreeDb t;
            ASSERT_EQ(t.Create(), 0);
            for (uint32_t k = 0; k < 100; ++k)
                ASSERT_EQ(t.Insert(k), 0);
            ASSERT_EQ(t.Commit(), 0);
            const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
            for (uint32_t k = 100; k < 300; ++k)
                ASSERT_EQ(t.Insert(k), 0);
            t.db->fPurgeCommitMode = c.mode;
            // The pass is a global, so it is put back after the purge; otherwise the inserts and
            // purges of later cases would start from this value.
            const int was = gOdbPurgePass;
            gOdbPurgePass = c.pass;
            // 1u << 30 is 1 GiB, far more than 300 keys occupy, so the purge cannot stop early
            // with its demand met. The freed amount is ignored; only the code counts.
            ASSERT_EQ(OdbRun([&] { (void)t.db->Purge(1u << 30); }), 0);
            gOdbPurgePass = was;
            // A journal appears exactly when records went out ahead of a commit, so its existence
            // tells whether the purge wrote.
            EXPECT_EQ(OdbFile::Exists(t.Path() + "-journal"), c.writesOut);
            // The header still names the committed state.
            const std::vector<uint8_t> now = ReadWholeFile(t.Path());
            ASSERT_GE(now.size(), 24u);
            // The first 24 bytes are the header's six 32-bit fields, among them the tree marks.
            // While they are unchanged, the file still leads to the committed trees, whatever was
            // written elsewhere.
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + 24, committed.begin()));
            EXPECT_EQ(t.Keys().size(), 300u) << "memory keeps the changes";
            if (commitAfter) {
                ASSERT_EQ(t.Commit(), 0);
            }
            t.db.reset();  // gone without a commit: the journal rolls the file back
            ASSERT_EQ(t.Reopen(), 0);
            // Without the commit the answer is 100 in each mode: either the file was never touched
            // or the journal undid the writes.
            EXPECT_EQ(t.Keys().size(), commitAfter ? 300u : 100u);
            EXPECT_EQ(t.Check(), 0);
            EXPECT_FALSE(OdbFile::Exists(t.Path() + "-journal"));
        }
    }
}

// A tool makes its next record between database operations, when no database is current,
// while what it wrote before fills the budget: the purge that allocation asks for must
// reach the open databases (the one holding the records may come after one with nothing
// to give) rather than fail with 12.
TEST_F(CatalogueDb, MemoryAskedForBetweenOperationsComesFromTheOpenDatabases)
{
    constexpr size_t kRows = 400;
    for (size_t r = 0; r < kRows; ++r) {
        // The multiplication scatters the names so that they do not arrive in index order: r = 1
        // gives 7919 % 1009 = 856, r = 2 gives 703. The row number at the end keeps each name
        // unique.
        const std::string name = "Genus" + std::to_string(r * 7919 % 1009) + " species" + std::to_string(r);
        ASSERT_NE(Add(20, "plant", name.c_str(), 1), 0u);
    }
    // Once committed, the records can be dropped from memory and read again from the file.
    ASSERT_EQ(Commit(), 0);
    for (const bool afterAnother : {false, true}) {
        SCOPED_TRACE(afterAnother ? "after another database" : "before another database");
        COdbDatabase other;
        ASSERT_EQ(CreateFileAt(other, dir.File("other.db")), 0);
        // Without the reopen the catalogue was opened before the other database; with it, after.
        // The purge must find the catalogue's memory in both orders.
        if (afterAnother) {
            ASSERT_EQ(Reopen(), 0);
        }
        ASSERT_EQ(FindAll(20, nullptr, false).size(), kRows);  // every leaf loaded
        ASSERT_EQ(gCurrentDatabase, nullptr);
        // All that memory holds is the database's, and half of it must go for the block.
        const size_t held = gOdbBytesInUse;
        ASSERT_GT(held, 32768u);
        // Added to what is held, the block exceeds the budget by held / 2. With 40000 bytes held
        // it is 20000 short of the budget, so 20000 bytes too many are in use until the purge
        // frees them.
        const std::vector<uint8_t> bytes(kOdbBudgetBytes - held / 2, 0x5A);
        COdbTableRecord* made = nullptr;
        EXPECT_EQ(OdbRun([&] {
                      // The pointer lives outside the lambda, so the checks below can reach the
                      // record even if SetBytes fails.
                      made = new COdbTableRecord(20);
                      made->SetBytes(kThum, bytes.data(), static_cast<uint32_t>(bytes.size()));
                  }),
                  0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Block(kThum)->Length(), bytes.size());
        // The large block must go before the next search, which needs its room to load the leaves
        // again.
        Drop(made);
        // The purged leaves come back from the file.
        EXPECT_EQ(FindAll(20, nullptr, false).size(), kRows);
        // The last row is r = 399: 399 * 7919 % 1009 = 502, so the name is "Genus502 species399".
        // IDs count from 1 in row order, which makes its ID 400, the value of kRows.
        COdbNativeStringSelect last(kBota, ("Genus" + std::to_string((kRows - 1) * 7919 % 1009) + " species" +
                                            std::to_string(kRows - 1)).c_str());
        EXPECT_EQ(FindAll(20, &last, false), std::vector<uint32_t>{static_cast<uint32_t>(kRows)});
    }
    EXPECT_EQ(Check(), 0);
}

// Inserts the keys from .. to - 1: the first code that is not 0, else 0.
int16_t InsertKeys(TreeDb& t, int32_t from, int32_t to)
{
    // The range is half open, so calls with 0, 100 and 100, 300 join without overlap. Keys
    // inserted before a failure stay in the tree.
    for (int32_t k = from; k < to; ++k)
        if (const int16_t code = t.Insert(static_cast<uint32_t>(k)); code != 0)
            return code;
    return 0;
}

// Points the open database at another file, opens and commits it there.
int16_t SaveInto(TreeDb& t, const std::string& path)
{
    // TreeDb::Create calls the same helper with a new database; here the database already has a
    // file and contents, which turns the call into a save.
    return CreateFileAt(*t.db, path);
}

// Opens a file on its own and answers its keys, or a code.
std::vector<int32_t> KeysOf(const std::string& path, int16_t* code, OdbAccess access = OdbAccess::kRead)
{
    // This TreeDb supplies the environment and the leaf factory; its own path is not used. Callers
    // close their own database first, because the end of this one registers the COdbClass factory
    // for the leaves' class again.
    TreeDb other;
    other.db = std::make_unique<COdbDatabase>();
    other.db->fTemporaries = false;
    other.db->OpenFile(path.c_str());
    *code = OdbRun([&] { other.db->Open(access); });
    if (*code != 0)
        return {};
    std::vector<int32_t> keys = other.Keys(code);
    // Keys has overwritten the code from Open with its own. A final 0 therefore means that the
    // file opened, could be walked and passed the check.
    if (*code == 0)
        *code = other.Check();
    return keys;
}

std::vector<int32_t> Range(int32_t from, int32_t to)
{
    std::vector<int32_t> v;
    for (int32_t k = from; k < to; ++k)
        v.push_back(k);
    return v;
}

TEST(OdbSaveAs, TheWholeDatabaseGoesIntoTheNewFileWhichItThenWorksOn)
{
    TreeDb t;
    TempFolder other;
    const std::string copy = other.File("copy.db");
    ASSERT_EQ(t.Create(), 0);
    ASSERT_EQ(InsertKeys(t, 0, 100), 0);
    ASSERT_EQ(t.Commit(), 0);
    const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
    // These 200 keys are never committed to the old file, so they tell the two files apart: the
    // copy must have them, the old file must not.
    ASSERT_EQ(InsertKeys(t, 100, 300), 0);
    ASSERT_EQ(OdbRun([&] { (void)t.db->Purge(1u << 30); }), 0);  // some nodes only on file

    ASSERT_EQ(SaveInto(t, copy), 0);
    EXPECT_EQ(t.db->GetStream(false)->GetFilePath(), copy);
    EXPECT_EQ(t.db->GetSecondStream(), nullptr);
    // Whatever the purge wrote into the old file must have been undone by now for the bytes to
    // match.
    EXPECT_EQ(ReadWholeFile(t.Path()), committed) << "the old file keeps its last commit";
    // Work goes on in the new file.
    ASSERT_EQ(t.Insert(1000), 0);
    // This commit must reach the copy alone; the old file is compared once more right after it.
    ASSERT_EQ(t.Commit(), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()), committed);
    t.db.reset();
    int16_t code = 0;
    std::vector<int32_t> expected = Range(0, 300);
    expected.push_back(1000);
    EXPECT_EQ(KeysOf(copy, &code), expected);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(KeysOf(t.Path(), &code), Range(0, 100));
    EXPECT_EQ(code, 0);
}

TEST(OdbSaveAs, AReadOnlyOrOlderFileIsSavedInTheNewestFormat)
{
    TreeDb t;
    TempFolder other;
    const std::string copy = other.File("copy.db");
    ASSERT_EQ(t.Create(), 0);
    const COdbFileFormat* old = t.env.GetFileFormat(nullptr, true, kOdbFormat512, 0);
    t.db->GetStream(false)->SetWriteFormat(old);
    t.db->GetStream(false)->SetReadFormat(old);
    // Marks the header as changed, so that the commit below writes it with the older version.
    t.db->fHeaderChanged = true;
    // Steps of 3 leave gaps, so key 1, inserted after the save, belongs between 0 and 3, the
    // second place in the expected list.
    for (int32_t k = 0; k < 200; ++k)
        ASSERT_EQ(t.Insert(static_cast<uint32_t>(k * 3)), 0);
    ASSERT_EQ(t.Commit(), 0);
    const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
    // The version is the header's sixth big-endian field, bytes 20 to 23. 512 is 0x00000200, which
    // puts 0x02 in byte 22; 1024 is 0x00000400 and puts 0x04 there.
    ASSERT_EQ(committed[22], 0x02);  // version 512
    ASSERT_EQ(t.Reopen(OdbAccess::kRead), 0);
    ASSERT_EQ(SaveInto(t, copy), 0);
    EXPECT_EQ(ReadWholeFile(t.Path()), committed);
    EXPECT_EQ(ReadWholeFile(copy)[22], 0x04);  // version 1024
    EXPECT_EQ(t.Insert(1), 0) << "the new file is open for writing";
    ASSERT_EQ(t.Commit(), 0);
    t.db.reset();
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < 200; ++k)
        expected.push_back(k * 3);
    expected.insert(expected.begin() + 1, 1);
    int16_t code = 0;
    EXPECT_EQ(KeysOf(copy, &code), expected);
    EXPECT_EQ(code, 0);
}

TEST(OdbSaveAs, ACopyLeavesTheDatabaseOnItsFileAndNeedsNoPendingChanges)
{
    TreeDb t;
    TempFolder other;
    const std::string copy = other.File("copy.db");
    ASSERT_EQ(t.Create(), 0);
    ASSERT_EQ(InsertKeys(t, 0, 150), 0);
    ASSERT_EQ(t.Commit(), 0);
    // Left uncommitted on purpose: it is the pending change that makes the first attempt at a copy
    // fail.
    ASSERT_EQ(t.Insert(500), 0);
    const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
    t.db->fSaveAsCopy = true;
    EXPECT_EQ(SaveInto(t, copy), kOdbWriteRefused) << "the change would reach the copy only";
    EXPECT_EQ(ReadWholeFile(t.Path()), committed);

    // Its own file named again: the second stream goes; commit, then copy.
    t.db->OpenFile(t.Path().c_str());
    EXPECT_EQ(t.db->GetSecondStream(), nullptr);
    ASSERT_EQ(t.Commit(), 0);
    // Taken again after the commit, because the file now holds 500 and differs from the earlier
    // snapshot.
    const std::vector<uint8_t> saved = ReadWholeFile(t.Path());
    ASSERT_EQ(SaveInto(t, copy), 0);
    EXPECT_EQ(t.db->GetStream(false)->GetFilePath(), t.Path());
    EXPECT_EQ(t.db->GetSecondStream(), nullptr);
    EXPECT_EQ(ReadWholeFile(t.Path()), saved);
    // Added after the copy was made, so 600 may appear only in the database's own file. The
    // expected list is first compared without it, then extended.
    ASSERT_EQ(t.Insert(600), 0);
    ASSERT_EQ(t.Commit(), 0);
    t.db.reset();
    std::vector<int32_t> expected = Range(0, 150);
    expected.push_back(500);
    int16_t code = 0;
    EXPECT_EQ(KeysOf(copy, &code), expected);
    EXPECT_EQ(code, 0);
    expected.push_back(600);
    EXPECT_EQ(KeysOf(t.Path(), &code), expected);
    EXPECT_EQ(code, 0);
}

// For each kind of operation the save is repeated with the fault at the first, second, third and
// later operation, until a run ends without meeting it. After each run the old file must equal its
// last commit, and the copy must be complete if the save answered 0.
TEST(OdbSaveAs, AFaultAtAnyStepLeavesBothFilesWhole)
{
    struct Kind {
        const char* name;
        uint32_t fileOps;  // 0: an allocation fault
    };
    const Kind kinds[] = {{"read", plat::kFileOpRead},         {"write", plat::kFileOpWrite},
                          {"truncate", plat::kFileOpTruncate}, {"sync", plat::kFileOpSync},
                          {"open/lock/remove", plat::kFileOpOpen | plat::kFileOpLock | plat::kFileOpRemove},
                          {"allocation", 0}};
    for (const Kind& kind : kinds) {
        for (const bool persistent : {false, true}) {
            bool completed = false;
            // The bound only prevents an endless loop; reaching it without a run free of faults
            // fails the check after the loop.
            for (int64_t n = 1; n < 2000 && !completed; ++n) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " persistent " : " once ") + std::to_string(n));
                TreeDb t;
                TempFolder other;
                const std::string copy = other.File("copy.db");
                ASSERT_EQ(t.Create(), 0);
                ASSERT_EQ(InsertKeys(t, 0, 100), 0);
                ASSERT_EQ(t.Commit(), 0);
                const std::vector<uint8_t> committed = ReadWholeFile(t.Path());
                ASSERT_EQ(InsertKeys(t, 100, 150), 0);

                // Armed after the set-up, so that the fault falls into the save and not into
                // creating or filling the database.
                if (kind.fileOps != 0)
                    plat::FileFailAt(n, persistent ? plat::FileFault::Persistent : plat::FileFault::Once, kind.fileOps);
                else
                    GlobalMemoryFailAt(n, persistent ? GlobalMemoryFault::Persistent : GlobalMemoryFault::Once);
                const int16_t code = SaveInto(t, copy);
                // Asked before the faults are cleared. Clearing comes next, or a persistent fault
                // would also strike the reads that examine the files.
                const bool hit = kind.fileOps != 0 ? plat::FileFaultHit() : GlobalMemoryFaultHit();
                plat::FileClearFault();
                GlobalMemoryClearFault();
                completed = !hit;
                // The code can be 0 although the fault was hit, if the save got by without that
                // operation; the copy is then held to the full result.
                ASSERT_TRUE(code == 0 || code == EIO || code == ENOSPC || code == kOdbNoMemory ||
                            code == kOdbWriteRefused)
                    << code;
                t.db.reset();
                EXPECT_EQ(ReadWholeFile(t.Path()), committed);
                int16_t check = 0;
                // Opened for writing, unlike the default, so that a journal left beside the copy
                // can be rolled back.
                const std::vector<int32_t> saved = KeysOf(copy, &check, OdbAccess::kReadWrite);
                // The full result includes the uncommitted keys 100 to 149. A copy that does not
                // open or fails its check is accepted only if the save itself reported an error.
                if (code == 0) {
                    EXPECT_EQ(check, 0);
                    EXPECT_EQ(saved, Range(0, 150));
                } else if (check == 0) {
                    // Rolled back to nothing, or complete when only the last steps failed.
                    EXPECT_TRUE(saved.empty() || saved == Range(0, 150)) << saved.size();
                }
            }
            EXPECT_TRUE(completed) << kind.name;
        }
    }
}

}  // namespace
