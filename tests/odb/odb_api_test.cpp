// The entry points for callers outside the object database: a plant catalogue's round
// trip through create, add, commit, close, a read-only open, fetch, find and iterate,
// and the codes of the failures a caller meets.
#include "odb/odb.h"
#include "odb_test_support.h"
#include "tools/odb_table/odb_table.h"

namespace {

// Gives each test an empty registry holding only the plant table, an environment and a path in a
// temporary folder.
class OdbApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        OdbClearRegistry();
        env = std::make_unique<COdbStandardEnvironment>();
        // The tests find this class by its number, 20, so it must be registered before they run.
        OdbRegisterTable(OdbPlantSchema());
        path = dir.File("plants.db");
    }
    void TearDown() override
    {
        env.reset();
        OdbClearRegistry();
    }
    TempFolder dir;
    std::string path;
    // Held by pointer so that SetUp can make it after clearing the registry and TearDown can drop
    // it before clearing again.
    std::unique_ptr<COdbStandardEnvironment> env;
};

}  // namespace

TEST_F(OdbApi, ACatalogueIsWrittenThenReadBackThroughTheEntryPoints)
{
    const uint32_t bota = OdbTag("BOTA");
    COdbDatabase* db = nullptr;
    ASSERT_EQ(OdbCreateDatabase(path.c_str(), &db), 0);
    // The order matters: IDs are given from 1 as records are added, so Rosa canina becomes 2 and
    // Ulmus minor 3, as checked below.
    const char* names[] = {"Quercus robur", "Rosa canina", "Ulmus minor"};
    for (const char* name : names) {
        auto* plant = static_cast<COdbTableRecord*>(OdbFindMetaClass(20)->fFactory());
        // SetText reports trouble by failing, not by a return value; OdbRun turns that into a
        // code.
        ASSERT_EQ(OdbRun([&] { plant->SetText(bota, name); }), 0);
        ASSERT_EQ(OdbAdd(db, plant), 0);
        EXPECT_EQ(OdbAdd(db, plant), kOdbAlreadyPresent);
        // The refused second add takes no extra hold, so one release is enough. The record still
        // reaches the file at the commit.
        ASSERT_EQ(OdbReleaseObject(db, plant), 0);
    }
    ASSERT_EQ(OdbCommitDatabase(db), 0);
    ASSERT_EQ(OdbCloseDatabase(db), 0);

    ASSERT_EQ(OdbOpenDatabase(path.c_str(), OdbAccess::kRead, &db), 0);
    COdbPersist* found = nullptr;
    ASSERT_EQ(OdbFetch(db, 20, 2, false, &found), 0);
    ASSERT_NE(found, nullptr);
    char text[256] = {};
    ASSERT_EQ(OdbRun([&] { found->GetValue(bota, kOdbTypeText, text); }), 0);
    EXPECT_STREQ(text, "Rosa canina");
    EXPECT_EQ(OdbReleaseObject(db, found), 0);
    COdbNativeStringSelect elm(bota, "Ulmus minor");
    ASSERT_EQ(OdbFind(db, 20, &elm, false, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->fID, 3u);
    EXPECT_EQ(OdbReleaseObject(db, found), 0);
    // An ID no object has, and 0, which names none (it would otherwise match any).
    for (const bool subclasses : {false, true}) {
        for (const uint32_t missing : {99u, 0u}) {
            // Spoiled on each turn, so a null afterwards shows that the fetch itself wrote it. Not
            // finding an object is answer 0 with null, not an error code.
            found = reinterpret_cast<COdbPersist*>(db);  // anything but null
            ASSERT_EQ(OdbFetch(db, 20, missing, subclasses, &found), 0);
            EXPECT_EQ(found, nullptr) << missing << (subclasses ? " with subclasses" : "");
            if (found != nullptr) {
                EXPECT_EQ(OdbReleaseObject(db, found), 0);
            }
        }
    }
    // The database is open for reading only. A refused object stays the caller's, so the pointer
    // is kept for the release.
    EXPECT_EQ(OdbAdd(db, found = static_cast<COdbPersist*>(OdbFindMetaClass(20)->fFactory())), kOdbWriteRefused);
    EXPECT_EQ(OdbReleaseObject(db, found), 0);

    COdbClassIterator* it = nullptr;
    ASSERT_EQ(OdbIterate(db, 20, nullptr, false, true, &it), 0);
    std::vector<uint32_t> ids;
    for (;;) {
        COdbPersist* o = nullptr;
        // The end of the walk is also code 0 with a null object.
        ASSERT_EQ(OdbIterNext(it, &o), 0);
        if (o == nullptr)
            break;
        ids.push_back(o->fID);
        EXPECT_EQ(OdbReleaseObject(db, o), 0);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    // Takes the iterator off its end before the close; otherwise the null below could just mean
    // that the walk was over.
    ASSERT_EQ(OdbRun([&] { it->Reset(); }), 0);
    ASSERT_EQ(OdbCloseDatabase(db), 0);
    EXPECT_EQ(it->GetState(), COdbCursor::kNoTree) << "closing detached the iterator";
    COdbPersist* o = nullptr;
    EXPECT_EQ(OdbIterNext(it, &o), 0);
    EXPECT_EQ(o, nullptr);
    // The iterator outlives its database and must still be ended by the caller.
    EXPECT_EQ(OdbEndIteration(it), 0);

    EXPECT_GT(OdbOpenDatabase(dir.File("missing.db").c_str(), OdbAccess::kRead, &db), 0) << "an errno";
    EXPECT_EQ(db, nullptr);
}
