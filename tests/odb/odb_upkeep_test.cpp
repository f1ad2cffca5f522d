// Database upkeep that reaches past one layer: a changed ID re-entering the indexes,
// temporary objects leaving when a file opens, and purges that write records out under
// the commit journal without committing an operation halfway.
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
    COdbIDSelect byFirst(first);
    COdbTableRecord* oak = Find(20, &byFirst);
    ASSERT_NE(oak, nullptr);
    const uint32_t renamed = second + 100;
    ASSERT_EQ(OdbRun([&] { db->Guarded(true, [&] { oak->SetID(renamed); }); }), 0);
    Drop(oak);
    ASSERT_EQ(Commit(), 0);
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
    scratch->fTemporary = true;
    ASSERT_EQ(OdbRun([&] { OdbAddObject(*db, scratch); }), 0);
    const uint32_t gone = scratch->fID;
    Drop(scratch);
    ASSERT_EQ(Commit(), 0);

    // Read-only: nothing can change, the temporary object is still there.
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), (std::vector<uint32_t>{keep, gone}));
    // With the flag clear nothing is removed either.
    db.reset();
    db = std::make_unique<COdbDatabase>();
    db->fTemporaries = false;
    db->OpenFile(path.c_str());
    ASSERT_EQ(OdbRun([&] { db->Open(OdbAccess::kReadWrite); }), 0);
    EXPECT_EQ(FindAll(20, nullptr, false).size(), 2u);

    ASSERT_EQ(Reopen(OdbAccess::kReadWrite), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), std::vector<uint32_t>{keep});
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), std::vector<uint32_t>{keep});
    EXPECT_EQ(Check(), 0);
}

TEST(OdbPurge, WritingOutFollowsTheModeAndCommitsNothingHalfway)
{
    struct Case {
        int16_t mode;
        int pass;  // of the allocation that asked for the purge
        bool writesOut;
    };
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
            const int was = gOdbPurgePass;
            gOdbPurgePass = c.pass;
            ASSERT_EQ(OdbRun([&] { (void)t.db->Purge(1u << 30); }), 0);
            gOdbPurgePass = was;
            EXPECT_EQ(OdbFile::Exists(t.Path() + "-journal"), c.writesOut);
            // The header still names the committed state.
            const std::vector<uint8_t> now = ReadWholeFile(t.Path());
            ASSERT_GE(now.size(), 24u);
            EXPECT_TRUE(std::equal(now.begin(), now.begin() + 24, committed.begin()));
            EXPECT_EQ(t.Keys().size(), 300u) << "memory keeps the changes";
            if (commitAfter) {
                ASSERT_EQ(t.Commit(), 0);
            }
            t.db.reset();  // gone without a commit: the journal rolls the file back
            ASSERT_EQ(t.Reopen(), 0);
            EXPECT_EQ(t.Keys().size(), commitAfter ? 300u : 100u);
            EXPECT_EQ(t.Check(), 0);
            EXPECT_FALSE(OdbFile::Exists(t.Path() + "-journal"));
        }
    }
}

}  // namespace
