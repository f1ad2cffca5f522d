// The class catalogue: round trips of plant-like records, index order and choice,
// counts over subclasses, shared indexes, upkeep on removal, reconciling and temporaries.
#include <algorithm>
#include <cstring>
#include <random>

#include "odb_catalogue_support.h"

namespace {

// A block of the size of a small picture, seeded so each record's differs.
std::vector<uint8_t> Picture(uint32_t seed, size_t size = 30000)
{
    std::vector<uint8_t> bytes(size);
    // The same seed gives the same bytes, so a test can rebuild the expected picture instead of
    // keeping it.
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    // The first two bytes are fixed whatever the seed, so size must be at least 2.
    bytes[0] = 'B';
    bytes[1] = 'M';
    return bytes;
}

}  // namespace

TEST_F(CatalogueDb, PlantRecordsSurviveCommitAndReopenAndAreFoundByIDAndName)
{
    struct Plant {
        const char* comm;
        const char* bota;
        float maxh;
        uint32_t id;
    } plants[] = {{"Dog rose", "Rosa canina", 2.5f, 0}, {"Oak", "Quercus robur", 30.0f, 0}, {"Elm", "Ulmus minor", 25.25f, 0}};
    for (Plant& p : plants) {
        COdbTableRecord* r = Make(20, p.comm, p.bota, p.maxh);
        ASSERT_NE(r, nullptr);
        // The seed is the length of the common name, 8 for "Dog rose" and 3 for "Oak", so the
        // check after reopening can work it out again from the table.
        const std::vector<uint8_t> picture = Picture(static_cast<uint32_t>(std::strlen(p.comm)));
        ASSERT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] { r->SetBytes(kThum, picture.data(), static_cast<uint32_t>(picture.size())); });
                      OdbAddObject(*db, r);
                  }),
                  0);
        p.id = r->fID;
        Drop(r);
    }
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Check(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(Count(20, false), 3);

    for (const Plant& p : plants) {
        SCOPED_TRACE(p.comm);
        COdbIDSelect byID(p.id);
        COdbNativeStringSelect byName(kBota, p.bota);
        // Each plant is looked up through the primary index and then through the 'BOTA' index;
        // both ways must lead to the same record with its columns and its picture intact.
        for (COdbSelect* key : {static_cast<COdbSelect*>(&byID), static_cast<COdbSelect*>(&byName)}) {
            COdbTableRecord* r = Find(20, key);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->fID, p.id);
            (void)OdbRun([&] {
                db->Guarded(false, [&] {
                    char text[256];
                    OdbConvertValue(r->Block(kComm), kOdbTypeBlob, text, kOdbTypeText);
                    EXPECT_STREQ(text, p.comm);
                    float maxh = 0;
                    // A failing ASSERT returns from the lambda only, so the Drop below still gives
                    // the reference back.
                    ASSERT_TRUE(r->GetValue(kMaxh, kOdbTypeSingle, &maxh));
                    EXPECT_EQ(maxh, p.maxh);
                    const std::vector<uint8_t> picture = Picture(static_cast<uint32_t>(std::strlen(p.comm)));
                    COdbBlob* thumb = r->Block(kThum);
                    ASSERT_EQ(thumb->Length(), picture.size());
                    EXPECT_EQ(std::memcmp(thumb->GetData(), picture.data(), picture.size()), 0);
                });
            });
            Drop(r);
        }
    }
    COdbNativeStringSelect missing(kBota, "Rosa gallica");
    // Starts at -1 so that the 0 below shows that the search ran and found nothing, rather than
    // that the code was left unset.
    int16_t code = -1;
    EXPECT_EQ(Find(20, &missing, false, &code), nullptr);
    EXPECT_EQ(code, 0);
}

TEST_F(CatalogueDb, SecondaryIndexesOrderByKeyThenIDWithCapitalsFirst)
{
    // The two "beta" records are added with others between them, so their IDs are apart and the
    // order of equal keys is put to the test.
    const uint32_t b1 = Add(20, "1", "beta", 3);
    const uint32_t capital = Add(20, "2", "Beta", 1);
    const uint32_t b2 = Add(20, "3", "beta", 3);
    const uint32_t a = Add(20, "4", "alpha", 2);
    const uint32_t z = Add(20, "5", "Zeta", 2);
    ASSERT_TRUE(b1 && capital && b2 && a && z);
    // Record 1 is the 'BOTA' index: byte order with case, equal keys by ID.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Beta", capital}, {"Zeta", z}, {"alpha", a}, {"beta", b1}, {"beta", b2}};
    // In byte order 'B' is 66, 'Z' is 90 and 'a' is 97, so "Zeta" comes before "alpha". Of the two
    // "beta" entries, the one added first has the lower ID and leads.
    EXPECT_EQ(IndexEntries(20, 1), expected);
    // The primary index holds them by ID.
    const auto primary = IndexEntries(20, 0);
    ASSERT_EQ(primary.size(), 5u);
    EXPECT_TRUE(std::is_sorted(primary.begin(), primary.end(),
                               [](const auto& x, const auto& y) { return x.second < y.second; }));
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(IndexEntries(20, 1), expected);

    // Equal keys are all found, whichever entry the search lands on.
    COdbNativeStringSelect beta(kBota, "beta");
    std::vector<uint32_t> found = FindAll(20, &beta, false);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint32_t>{b1, b2}));
}

TEST_F(CatalogueDb, AStringQueryIsServedByTheIndexUnlessItAsksForCaseInsensitivity)
{
    const uint32_t id = Add(20, "Dog rose", "Rosa canina", 2);
    ASSERT_NE(id, 0u);
    struct Case {
        const char* name;
        uint8_t flags;  // csen and ccon as the query gives them
        bool served;
        bool found;
    } cases[] = {
        // 'ccon' clear: the index serves it and the query becomes case-sensitive.
        {"default", COdbSelect::kCaseSensitive, true, false},
        {"ccon clear, csen clear", 0, true, false},
        // 'ccon' set with 'csen' set: served, case-sensitive.
        {"ccon and csen", COdbSelect::kCcon | COdbSelect::kCaseSensitive, true, false},
        // 'ccon' set with 'csen' clear: the objects are asked, ignoring case.
        {"ccon without csen", COdbSelect::kCcon, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored name is "Rosa canina", so this spelling matches only when case is ignored.
        // Found or not found therefore shows directly which comparison was used.
        COdbNativeStringSelect query(kBota, "rosa CANINA");
        query.fFlags = c.flags;
        bool served = false;
        ASSERT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          const OdbClassRef ref = OdbFindClassEntry(20, false);
                          const OdbIndexChoice choice = OdbChooseIndex(ref, &query, served);
                          // Record 1 is the 'BOTA' index. When the query is not served by it, the
                          // choice falls back to record 0, the ID index, and each object is asked
                          // in turn.
                          EXPECT_EQ(choice.rec, c.served ? 1 : 0);
                      });
                  }),
                  0);
        EXPECT_EQ(served, c.served);
        // OdbChooseIndex may have made the query case-sensitive, so the flags are put back before
        // the real search; otherwise the last case would no longer ignore case.
        query.fFlags = c.flags;
        EXPECT_EQ(FindAll(20, &query, false), c.found ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
    }
}

TEST_F(CatalogueDb, AddingTwiceOrRemovingWhatIsNotThereFailsAndChangesNothing)
{
    COdbTableRecord* r = Make(20, "Oak", "Quercus robur", 30);
    ASSERT_EQ(OdbRun([&] { OdbAddObject(*db, r); }), 0);
    const auto before = IndexEntries(20, 1);
    // The second add is refused before anything is touched: count and index entries are compared
    // with those from before the call.
    EXPECT_EQ(OdbRun([&] { OdbAddObject(*db, r); }), kOdbAlreadyPresent);
    EXPECT_EQ(Count(20, false), 1);
    EXPECT_EQ(IndexEntries(20, 1), before);

    // This record was made but not added, so there is no entry for it to remove and the count must
    // stay at 1.
    COdbTableRecord* stranger = Make(20, "Elm", "Ulmus minor", 20);
    EXPECT_EQ(OdbRun([&] { OdbRemoveObject(*db, stranger); }), kOdbNotPresent);
    EXPECT_EQ(Count(20, false), 1);
    Drop(stranger);

    ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), 0);
    // The test still holds its own reference to the record, so it can be passed again after the
    // first removal; this time no entry is left and the call is refused.
    EXPECT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), kOdbNotPresent);
    EXPECT_EQ(Count(20, false), 0);
    // The refusals left the database writable.
    EXPECT_NE(Add(20, "Ash", "Fraxinus excelsior", 20), 0u);
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Check(), 0);
    Drop(r);
}

TEST_F(CatalogueDb, AKeyChangedWithoutRemoveAndAddLeavesNoEntryBehindOnRemoval)
{
    COdbTableRecord* r = Make(20, "Oak", "Quercus robur", 30);
    ASSERT_EQ(OdbRun([&] { OdbAddObject(*db, r); }), 0);
    ASSERT_NE(Add(20, "Elm", "Ulmus minor", 20), 0u);
    (void)OdbRun([&] { db->Guarded(true, [&] { r->SetText(kBota, "Quercus petraea"); }); });
    // The index still lists the record under "Quercus robur" while the record itself now says
    // "Quercus petraea". A search by its present key would miss that entry, so the removal has to
    // find it by ID.
    ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), 0);
    for (const auto& [key, id] : IndexEntries(20, 1))
        EXPECT_NE(id, r->fID) << key;
    // What remains is the elm, so the stale entry went without taking a neighbour with it.
    EXPECT_EQ(IndexEntries(20, 1).size(), 1u);
    Drop(r);
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Check(), 0);
}

TEST_F(CatalogueDb, ShortTextKeysAreCutToTheirWidthAndLongQueriesAskTheObjects)
{
    OdbTableSchema s = PlantLike(30, 1, "CShortKeyed");
    s.indexes.push_back({kOdbStringIndexClass, kBota});
    OdbRegisterTable(s);
    const std::string long1(40, 'x');
    std::string long2 = long1;
    // Position 35 lies beyond the 31 characters that a key keeps, so both records get the same key
    // although their texts differ.
    long2[35] = 'y';
    const uint32_t id1 = Add(30, "a", long1.c_str(), 1);
    const uint32_t id2 = Add(30, "b", long2.c_str(), 1);
    ASSERT_TRUE(id1 && id2);
    for (const auto& [key, id] : IndexEntries(30, 1))
        EXPECT_EQ(key, std::string(31, 'x')) << id;
    // Both keys are cut alike; the full texts still tell the objects apart.
    COdbStringSelect exact(kBota, long2.c_str());
    // The index alone would offer both records, so the full text of each object has to be compared
    // before it is accepted.
    EXPECT_EQ(FindAll(30, &exact, false), std::vector<uint32_t>{id2});
    // This query equals the stored key but neither object's 40-character text. Trusting the key
    // alone would wrongly find both.
    COdbNativeStringSelect prefix(kBota, std::string(31, 'x').c_str());
    EXPECT_TRUE(FindAll(30, &prefix, false).empty());
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(), 0);
    COdbTableRecord* r = Find(30, &exact);
    ASSERT_NE(r, nullptr);
    // Both entries have the same key, so only the ID can tell which one to remove; the checks
    // below make sure that the first record's entry is the one left.
    ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), 0);
    Drop(r);
    EXPECT_EQ(IndexEntries(30, 1).size(), 1u);
    EXPECT_EQ(IndexEntries(30, 1)[0].second, id1);

    // A stored key filling all 32 bytes, without its terminator, reads as 31 characters.
    ASSERT_EQ(Commit(), 0);
    // Read while the database is still open, as the mark is needed to find the node in the raw
    // bytes after the close.
    const uint32_t root = Entry(30).indexes[1].rootMark;
    db.reset();
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    // With one entry left, its key text starts 12 bytes into the root node. The assertion confirms
    // this before the bytes are overwritten.
    ASSERT_EQ(bytes[root + 12], 'x');
    // Fills the whole 32-byte key, terminator included, so that a reader relying on a terminator
    // would run on into the bytes behind it.
    std::fill(bytes.begin() + root + 12, bytes.begin() + root + 12 + 32, static_cast<uint8_t>('x'));
    WriteWholeFile(path, bytes);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    EXPECT_EQ(IndexEntries(30, 1)[0].first, std::string(31, 'x'));
    EXPECT_EQ(Check(), 0);
}

TEST_F(CatalogueDb, ANewClassEntersWithItsParentAndCountsAddUpOverSubclasses)
{
    OdbRegisterTable(PlantLike(21, 20, "CShrub"));
    OdbRegisterTable(PlantLike(22, 21, "CDwarfShrub"));
    OdbRegisterTable(PlantLike(23, 20, "CTree"));
    // The deepest class first: its parents enter the file before it.
    ASSERT_NE(Add(22, "a", "a", 1), 0u);
    EXPECT_EQ(Entry(1).classID, 1);
    // Only subclasses directly below the class and already in the file count: class 20 has 21,
    // while 22 hangs below 21 and 23 has not been stored yet.
    EXPECT_EQ(Entry(20).subclassCount, 1);
    EXPECT_EQ(Entry(21).subclassCount, 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Add(20, "p", "p", i), 0u);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(Add(21, "s", "s", i), 0u);
    ASSERT_NE(Add(23, "t", "t", 1), 0u);
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    struct Case {
        int32_t classID;
        bool subclasses;
        int32_t count;
    } cases[] = {{20, false, 3}, {20, true, 7}, {21, false, 2}, {21, true, 3}, {22, true, 1}, {23, true, 1}, {1, true, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classID << (c.subclasses ? " with subclasses" : ""));
        EXPECT_EQ(Count(c.classID, c.subclasses), c.count);
        // A null key matches every object, so the search must agree with the stored counts.
        EXPECT_EQ(FindAll(c.classID, nullptr, c.subclasses).size(), static_cast<size_t>(c.count));
    }
    // Class 24 is not in the file, which is answered with -1 rather than the 0 of a class without
    // objects.
    EXPECT_EQ(Count(24, false), -1);

    // Class order: a class before its subclasses in entry order; backward the reverse.
    for (bool forward : {true, false}) {
        std::vector<int32_t> order;
        ASSERT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          (void)OdbForEachClass(
                              1, nullptr, forward, true,
                              [](COdbClass* node, int i, void*, void* user) -> void* {
                                  static_cast<std::vector<int32_t>*>(user)->push_back(node->EntryAt(i).classID);
                                  return nullptr;
                              },
                              &order);
                      });
                  }),
                  0);
        // A whole branch is finished before the next begins: 22 comes right after its parent 21
        // and ahead of 23, which is a sibling of 21.
        std::vector<int32_t> expected = {1, 20, 21, 22, 23};
        if (!forward)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(order, expected);
    }
}

TEST_F(CatalogueDb, AnIndexSharedBySubclassesIsSearchedOnce)
{
    OdbRegisterTable(PlantLike(21, 20, "CShrub"));
    OdbRegisterTable(PlantLike(22, 21, "CDwarfShrub"));
    // A float index on 'MAXH' owned by class 20 and used by its subclasses.
    OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 20, true);
    std::vector<std::pair<int32_t, uint32_t>> objects;
    for (int32_t classID : {20, 21, 22, 20, 21, 22})
        for (int i = 0; i < 3; ++i)
            objects.emplace_back(classID, Add(classID, "x", "x", 10.0 + i));
    ASSERT_EQ(Commit(), 0);
    EXPECT_EQ(Entry(21).indexes[1].ownerClassID, 20);
    EXPECT_EQ(Entry(21).indexes[1].rootMark, 0u) << "the subclass keeps no tree of its own";
    // In class 20 this is record 2, after the 'BOTA' index. Its one tree holds the entries of all
    // three classes, 18 in total.
    EXPECT_EQ(IndexEntries(20, 2).size(), objects.size());

    COdbFloatSelect tall(kMaxh, 11.0f);
    tall.fMask = 6;  // at least 11
    struct Case {
        int32_t classID;
        bool subclasses;
    } cases[] = {{20, true}, {20, false}, {21, true}, {21, false}, {22, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classID << (c.subclasses ? " with subclasses" : ""));
        std::vector<uint32_t> expected;
        for (const auto& [classID, id] : objects) {
            const bool inClass = classID == c.classID || (c.subclasses && OdbFindMetaClass(classID)->IsDerivedFrom(c.classID));
            // IDs in the new file run from 1 in the order of adding, so IDs 1, 4, 7 and so on have
            // height 10 and fall short of the query. For class 20 with subclasses, 12 of the 18
            // remain.
            if (inClass && ((id - 1) % 3) != 0)
                expected.push_back(id);
        }
        // Sorted but not freed of duplicates, so searching the shared tree once per class would
        // list IDs twice and fail. The cases without subclasses also show that entries of other
        // classes in that tree are left out.
        std::vector<uint32_t> found = FindAll(c.classID, &tall, c.subclasses);
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(CatalogueDb, RemovingTheOnlyObjectEmptiesItsTrees)
{
    const uint32_t id = Add(20, "Oak", "Quercus robur", 30);
    ASSERT_EQ(Commit(), 0);
    EXPECT_NE(Entry(20).indexes[0].rootMark, 0u);
    EXPECT_NE(Entry(20).indexes[1].rootMark, 0u);
    COdbIDSelect key(id);
    COdbTableRecord* r = Find(20, &key);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), 0);
    Drop(r);
    ASSERT_EQ(Commit(), 0);
    // The class keeps its catalogue entry after its last object goes; a root mark of 0 stands for
    // an empty tree.
    const COdbClass::ClassEntry e = Entry(20);
    EXPECT_EQ(e.objectCount, 0);
    EXPECT_EQ(e.indexes[0].rootMark, 0u);
    EXPECT_EQ(e.indexes[1].rootMark, 0u);
    EXPECT_EQ(Check(), 0);
    ASSERT_EQ(Reopen(), 0);
    // 0 and not -1: the class is still known to the file after reopening.
    EXPECT_EQ(Count(20, false), 0);
    EXPECT_EQ(Check(), 0);
}

TEST_F(CatalogueDb, ReconcilingBuildsAnIndexTheRegistryAdded)
{
    std::vector<std::pair<float, uint32_t>> heights;
    for (int i = 0; i < 40; ++i) {
        // The heights run 0, 7, 1, 8 and so on through all 13 values from 0 to 12, so 40 records
        // give each value at least three times and do not arrive in sorted order.
        const float h = static_cast<float>((i * 7) % 13);
        heights.emplace_back(h, Add(20, "p", "p", h));
    }
    ASSERT_EQ(Commit(), 0);
    // The registry learns of the index only after the records are committed, so the file has no
    // tree for it until OdbReconcile builds one from the stored objects.
    OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 0, false);
    ASSERT_EQ(OdbRun([&] { OdbReconcile(*db); }), 0);
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    const COdbClass::ClassEntry e = Entry(20);
    ASSERT_EQ(e.indexCount, 3);
    EXPECT_EQ(e.indexes[2].indexClassID, kOdbFloatIndexClass);
    // Pairs sort by height first and then by ID, which is the order the index must keep, so the
    // two lists can be compared entry by entry.
    std::sort(heights.begin(), heights.end());
    const auto entries = IndexEntries(20, 2);
    ASSERT_EQ(entries.size(), heights.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].second, heights[i].second) << i;
    COdbFloatSelect six(kMaxh, 6.0f);
    // Height 6 comes from i = 12, 25 and 38, so three records are expected.
    EXPECT_EQ(FindAll(20, &six, false).size(),
              static_cast<size_t>(std::count_if(heights.begin(), heights.end(), [](auto& p) { return p.first == 6.0f; })));
    EXPECT_EQ(Check(), 0);
}

TEST_F(CatalogueDb, TemporaryObjectsAndClassesGo)
{
    OdbRegisterTable(PlantLike(25, 1, "CScratch"));
    const uint32_t keep = Add(20, "keep", "keep", 1);
    COdbTableRecord* doomed = Make(20, "doomed", "doomed", 2);
    // Set before the record is added, so it enters the file as a temporary object in a class that
    // is itself permanent.
    doomed->fTemporary = true;
    ASSERT_EQ(OdbRun([&] { OdbAddObject(*db, doomed); }), 0);
    Drop(doomed);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Add(25, "s", "s", i), 0u);
    // Here the class is marked rather than its objects; the three records were added without the
    // flag and must go all the same.
    ASSERT_EQ(OdbRun([&] { OdbSetClassTemporary(*db, 25, true); }), 0);
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(OdbRun([&] { OdbRemoveTemporaries(*db, false); }), 0);
    ASSERT_EQ(Commit(), 0);
    EXPECT_EQ(FindAll(20, nullptr, false), std::vector<uint32_t>{keep});
    // The doomed record's entry has to leave the 'BOTA' index as well, or the index would point to
    // an object that is gone.
    EXPECT_EQ(IndexEntries(20, 1).size(), 1u);
    // The temporary class loses its objects and trees but keeps its catalogue entry, so the count
    // is 0 and not -1.
    EXPECT_EQ(Count(25, false), 0);
    EXPECT_EQ(Entry(25).indexes[0].rootMark, 0u);
    EXPECT_EQ(Check(), 0);
}
