// Cursors and the class iterator: walks in both directions, key-mode runs and ranges,
// moving and stepping, cursors carried through splits and merges and stepping off
// removed entries, class order over subclasses, and detaching on close.
#include <algorithm>
#include <memory>

#include "odb/odb_cursor.h"
#include "odb_catalogue_support.h"

namespace {

// Builds small catalogues of plant records, moves cursors over their index trees and compares the
// object IDs met with a list worked out from the inserted values. The fixture's helpers run every
// engine call through OdbRun and expect its result to be 0. TreeCursor opens a cursor on one index
// record of one class, while Iterator lets the engine choose from the key and can go on into
// subclasses. Walk and IDOf then turn either kind into IDs. Several tests commit and reopen first,
// so the trees are read back from the file.
class CursorDb : public CatalogueDb {
protected:
    // Every object the iterator walks from where it stands, by ID.
    std::vector<uint32_t> Walk(COdbCursor& cursor)
    {
        std::vector<uint32_t> ids;
        EXPECT_EQ(OdbRun([&] {
                      // Starting with Current puts the entry under the cursor into the result, so
                      // a cursor already moved yields only the rest. The loop ends at the first
                      // null, which leaves the cursor past its end: a second Walk would need a new
                      // cursor or a step back.
                      for (COdbPersist* o = cursor.Current(); o != nullptr; o = cursor.Next())
                          ids.push_back(o->fID);
                  }),
                  0);
        return ids;
    }
    std::unique_ptr<COdbClassIterator> Iterator(int32_t classID, COdbSelect* key, bool subclasses, bool forward)
    {
        // Stays null if the call fails, so the caller gets an empty pointer after the failed
        // expectation. On success the unique_ptr returned below owns the iterator.
        COdbClassIterator* it = nullptr;
        EXPECT_EQ(OdbRun([&] { it = OdbMakeIterator(*db, classID, key, subclasses, forward); }), 0);
        return std::unique_ptr<COdbClassIterator>(it);
    }
    // A plain cursor on record rec of a class's entry.
    std::unique_ptr<COdbCursor> TreeCursor(int32_t classID, int rec, COdbSelect* key, bool forward)
    {
        std::unique_ptr<COdbCursor> cursor;
        EXPECT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          const OdbClassRef ref = OdbFindClassEntry(classID, false);
                          const COdbClass::IndexRecord r = ref.Entry().indexes[rec];
                          COdbNode* root = OdbGetIndexRoot(ref, rec, false);
                          // The tree settings, the object class and the key tag all have to suit
                          // this index before the cursor is built. The scope ends with the lambda,
                          // which is why the cursor is constructed in here and only handed out
                          // through the captured pointer.
                          OdbTreeSettingsScope settings(r.indexClassID);
                          gOdbObjectClass = classID;
                          gOdbKeyTag = r.keyTag;
                          cursor = std::make_unique<COdbCursor>(db.get(), root, key, forward, true);
                      });
                  }),
                  0);
        return cursor;
    }
    uint32_t IDOf(COdbCursor& cursor)
    {
        COdbPersist* o = nullptr;
        EXPECT_EQ(OdbRun([&] { o = cursor.Current(); }), 0);
        // 0 stands for "no current object"; it cannot be mistaken for a real one, as a new
        // database numbers its objects from 1.
        return o != nullptr ? o->fID : 0;
    }
};

}  // namespace

TEST_F(CursorDb, APlainCursorWalksEveryEntryInKeyOrderBothWays)
{
    std::vector<uint32_t> ids;
    // 37 and 100 share no factor, so the 100 names are all different and arrive out of order: i =
    // 1, 2, 3 give k37, k74, k11.
    for (int i = 0; i < 100; ++i)
        ids.push_back(Add(20, "p", ("k" + std::to_string(i * 37 % 100)).c_str(), i));
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    const auto entries = IndexEntries(20, 1);
    std::vector<uint32_t> byKey;
    for (const auto& e : entries)
        byKey.push_back(e.second);
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        auto cursor = TreeCursor(20, 1, nullptr, forward);
        std::vector<uint32_t> expected = byKey;
        if (!forward)
            std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(Walk(*cursor), expected);
        EXPECT_EQ(cursor->GetState(), COdbCursor::kPastEnd);
    }
    // Index record 0 is keyed by ID, so the expected order is simply the ascending IDs, whatever
    // the names are.
    std::sort(ids.begin(), ids.end());
    auto primary = TreeCursor(20, 0, nullptr, true);
    EXPECT_EQ(Walk(*primary), ids);
}

TEST_F(CursorDb, KeyModeRunsStopAtTheirEndAndRangesStartAtTheirBoundary)
{
    OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 0, false);
    std::vector<std::pair<float, uint32_t>> all;
    // Each height from 0 to 29 occurs three times, and every third object is named "same", which
    // makes 30 equal names spread over the whole insertion order.
    for (int i = 0; i < 90; ++i) {
        const float h = static_cast<float>(i % 30);
        all.emplace_back(h, Add(20, "p", i % 3 == 0 ? "same" : ("n" + std::to_string(i)).c_str(), h));
    }
    ASSERT_EQ(Commit(), 0);
    // Pairs sort by height and then by ID, the order the index must give for equal heights, since
    // the walks below are compared element by element.
    std::sort(all.begin(), all.end());

    // An equality on the name index: exactly the run of equal keys, ending in state 1.
    COdbNativeStringSelect same(kBota, "same");
    auto it = Iterator(20, &same, false, true);
    ASSERT_FALSE(it->IsFullMode());
    std::vector<uint32_t> run = Walk(*it);
    EXPECT_EQ(run.size(), 30u);
    EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
    EXPECT_EQ(it->GetState(), COdbCursor::kPastEnd);

    struct Case {
        const char* name;
        uint32_t mask;
        float value;
        bool forward;
    } cases[] = {{"at least 12.5 forward", 6, 12.5f, true}, {"at least 12 forward", 6, 12.0f, true},
                 {"at most 7 forward", 3, 7.0f, true},      {"at most 7 backward", 3, 7.0f, false},
                 {"above 20 backward", 4, 20.0f, false},    {"below 3 forward", 1, 3.0f, true}};
    // Mask bits pick objects whose height is below (1), equal to (2) or above (4) the value, so 6
    // means "at least" and 3 "at most". No object has height 12.5, so that range must start
    // between two keys, at 13, and yields 17 heights times 3 = 51 objects; with 12 it starts on a
    // key and yields 54.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COdbFloatSelect range(kMaxh, c.value);
        range.fMask = c.mask;
        std::vector<uint32_t> expected;
        for (const auto& [h, id] : all) {
            const int code = h < c.value ? 1 : h == c.value ? 2 : 4;
            if ((static_cast<uint32_t>(code) & c.mask) != 0)
                expected.push_back(id);
        }
        // The whole list is turned round, so objects of equal height are expected by descending ID
        // as well.
        if (!c.forward)
            std::reverse(expected.begin(), expected.end());
        auto r = Iterator(20, &range, false, c.forward);
        EXPECT_FALSE(r->IsFullMode());
        EXPECT_EQ(Walk(*r), expected);
        EXPECT_EQ(range.fMask, c.mask) << "the search restores the mask";
    }
}

TEST_F(CursorDb, MoveStepsOverMatchesAndPreviousReturnsFromPastTheEnd)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Add(20, "p", "b", i));
    // These sort after "b" in the name index, so the end of the run is not the end of the tree and
    // stepping too far would land on a "c".
    for (int i = 0; i < 3; ++i)
        (void)Add(20, "q", "c", i);
    COdbNativeStringSelect b(kBota, "b");
    auto it = Iterator(20, &b, false, true);
    EXPECT_EQ(IDOf(*it), ids[0]);
    EXPECT_TRUE(it->Move(3));
    EXPECT_EQ(IDOf(*it), ids[3]);
    // Only ids[4] is left after ids[3], so the move runs out of matches; it reports false and
    // parks the cursor past the end instead of staying on the last match.
    EXPECT_FALSE(it->Move(10));
    EXPECT_FALSE(it->IsValid());
    EXPECT_EQ(it->GetState(), COdbCursor::kPastEnd);
    COdbPersist* back = nullptr;
    // From past the end, one step back gives the last match of the run, ids[4], and Move(-2) then
    // counts from there to ids[2].
    ASSERT_EQ(OdbRun([&] { back = it->Previous(); }), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fID, ids[4]);
    EXPECT_TRUE(it->Move(-2));
    EXPECT_EQ(IDOf(*it), ids[2]);
}

TEST_F(CursorDb, CursorsStayOnTheirEntriesThroughSplitsAndMerges)
{
    // Even IDs go in first; the cursors stand on some of them while the tree grows
    // around them and shrinks again.
    std::vector<uint32_t> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(Add(20, "p", ("k" + std::to_string(1000 + i * 10)).c_str(), i));
    ASSERT_EQ(Commit(), 0);
    std::vector<std::unique_ptr<COdbCursor>> cursors;
    std::vector<uint32_t> held;
    // Covers the first entry, two inner ones and the last of the 40, so entries get inserted
    // before, between and after the cursors.
    for (int skip : {0, 7, 20, 39}) {
        auto c = TreeCursor(20, 1, nullptr, true);
        ASSERT_TRUE(c->Move(skip));
        held.push_back(IDOf(*c));
        cursors.push_back(std::move(c));
    }
    std::vector<uint32_t> added;
    // 7919 and 400 share no factor, so the 300 numbers are distinct and scattered: i = 0, 1, 2
    // give k1000, k1319, k1238. Some, such as k1000, repeat a name from the first batch, so a held
    // entry also gets neighbours with an equal key.
    for (int i = 0; i < 300; ++i)
        added.push_back(Add(20, "q", ("k" + std::to_string(1000 + (i * 7919) % 400)).c_str(), i));
    for (size_t k = 0; k < cursors.size(); ++k)
        EXPECT_EQ(IDOf(*cursors[k]), held[k]) << "after growing, cursor " << k;
    for (uint32_t id : added) {
        COdbIDSelect key(id);
        COdbTableRecord* r = Find(20, &key);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, r); }), 0);
        Drop(r);
    }
    for (size_t k = 0; k < cursors.size(); ++k)
        EXPECT_EQ(IDOf(*cursors[k]), held[k]) << "after shrinking, cursor " << k;
    // This cursor stands at position 20 of the 40 original entries, so exactly 20 remain from
    // there on; a leftover of the added ones would raise the count.
    EXPECT_EQ(Walk(*cursors[2]).size(), 20u);
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Check(), 0);
}

TEST_F(CursorDb, RemovingTheEntryUnderACursorMovesItOnAndRemovingTheLastDetachesIt)
{
    const uint32_t a = Add(20, "p", "a", 1);
    const uint32_t b = Add(20, "p", "b", 2);
    const uint32_t c = Add(20, "p", "c", 3);
    auto it = Iterator(20, nullptr, false, true);
    ASSERT_EQ(IDOf(*it), a);
    ASSERT_EQ(OdbRun([&] { it->RemoveCurrent(); }), 0);
    EXPECT_EQ(IDOf(*it), b);
    EXPECT_EQ(Count(20, false), 2);
    // This second cursor stands in the name index and takes no part in the removals, so it shows
    // that removing an object through the iterator also corrects other cursors on the class.
    auto watcher = TreeCursor(20, 1, nullptr, false);  // on "c", walking backward
    ASSERT_EQ(IDOf(*watcher), c);
    ASSERT_EQ(OdbRun([&] { it->Next(); }), 0);
    ASSERT_EQ(OdbRun([&] { it->RemoveCurrent(); }), 0);
    EXPECT_EQ(IDOf(*watcher), b) << "the backward cursor stepped on to the next in its direction";
    EXPECT_EQ(IDOf(*it), b) << "nothing follows c: the iterator stepped back";
    COdbIDSelect key(b);
    COdbTableRecord* last = Find(20, &key);
    // Here the object is removed directly and not through a cursor. It is the last of its class,
    // so the watcher has no entry left to move to and must let go of its leaf.
    ASSERT_EQ(OdbRun([&] { OdbRemoveObject(*db, last); }), 0);
    Drop(last);
    EXPECT_EQ(watcher->GetState(), COdbCursor::kNoTree);
    EXPECT_EQ(watcher->GetLeaf(), nullptr);
    EXPECT_EQ(Count(20, false), 0);
    EXPECT_EQ(Commit(), 0);
    EXPECT_EQ(Check(), 0);
}

TEST_F(CursorDb, TheClassIteratorWalksSubclassesDepthFirstAndBackwardInReverse)
{
    OdbRegisterTable(PlantLike(21, 20, "CShrub"));
    OdbRegisterTable(PlantLike(22, 21, "CDwarfShrub"));
    OdbRegisterTable(PlantLike(23, 20, "CTree"));
    std::vector<uint32_t> expected;
    // Entry order of the subclasses: 23 first, then 21 (whose subclass is 22).
    for (int32_t classID : {20, 23, 21, 22}) {
        for (int i = 0; i < 3; ++i)
            expected.push_back(Add(classID, "p", "x", i));
    }
    // Forward: 20, then 23, then 21 and its subclass 22, each class by ID.
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    auto forward = Iterator(20, nullptr, true, true);
    EXPECT_EQ(Walk(*forward), expected);
    auto backward = Iterator(20, nullptr, true, false);
    // Reversing everything gives the classes as 22, 21, 23, 20, with descending IDs inside each.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Walk(*backward), expected);
    // Across class boundaries Previous goes back the way it came.
    auto again = Iterator(20, nullptr, true, true);
    // With three objects per class, four steps from the first reach the second object of class 23;
    // two steps back cross the boundary again to the third object of class 20.
    ASSERT_TRUE(again->Move(4));
    EXPECT_EQ(again->CurrentClass(), 23);
    ASSERT_TRUE(again->Move(-2));
    EXPECT_EQ(again->CurrentClass(), 20);
}

TEST_F(CursorDb, AnIteratorWalksAnIndexSharedBySubclassesOnce)
{
    OdbRegisterTable(PlantLike(21, 20, "CShrub"));
    OdbRegisterTable(PlantLike(22, 21, "CDwarfShrub"));
    // Owner class 20 and the final true make this one tree serve class 20 and its subclasses,
    // unlike the index in the range test above, which passes 0 and false.
    OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 20, true);
    std::vector<uint32_t> all;
    // Multiplying by 3 modulo 10 gives each class the heights 0 to 9 once, out of order. Six of
    // them, 4 to 9, satisfy "at least 4", hence 18 for the three classes and 6 for class 21 alone.
    for (int32_t classID : {22, 20, 21})
        for (int i = 0; i < 10; ++i)
            all.push_back(Add(classID, "p", "x", (i * 3) % 10));
    COdbFloatSelect tall(kMaxh, 4.0f);
    tall.fMask = 6;
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        auto it = Iterator(20, &tall, true, forward);
        EXPECT_FALSE(it->IsFullMode());
        std::vector<uint32_t> walked = Walk(*it);
        std::vector<uint32_t> sorted = walked;
        // adjacent_find only sees neighbours, so the IDs are sorted to bring any repeats together;
        // walking the shared tree again for a subclass would produce such repeats.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each object once";
        EXPECT_EQ(walked.size(), 18u);
        auto sub = Iterator(21, &tall, false, forward);
        EXPECT_EQ(Walk(*sub).size(), 6u) << "a subclass alone sees only its own objects in the shared tree";
    }
}

TEST_F(CursorDb, ClosingDetachesCursorsAndKeptObjectsAnswerNoData)
{
    COdbTableRecord* r = Make(20, "Oak", "Quercus robur", 30);
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(false, [&] { r->SetBytes(kThum, "picture", 8); });
                  OdbAddObject(*db, r);
              }),
              0);
    Drop(r);
    ASSERT_EQ(Commit(), 0);
    // Reopening makes the iterator load the object from the file, and nothing asks for its picture
    // before the close.
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    auto it = Iterator(20, nullptr, false, true);
    COdbPersist* kept = nullptr;
    ASSERT_EQ(OdbRun([&] {
                  kept = it->Current();
                  // The extra reference keeps the object alive after the database closes; the
                  // Release at the end of the test balances it.
                  kept->AddReference();
              }),
              0);
    ASSERT_EQ(OdbRun([&] { db->Close(); }), 0);
    OdbDetachCursors(db.get());
    EXPECT_EQ(it->GetState(), COdbCursor::kNoTree);
    // Stepping a detached iterator is an ordinary "no object" answer, not an error: Next gives
    // null and OdbRun still reports 0.
    EXPECT_EQ(OdbRun([&] { EXPECT_EQ(it->Next(), nullptr); }), 0);
    auto* plant = dynamic_cast<COdbTableRecord*>(kept);
    ASSERT_NE(plant, nullptr);
    EXPECT_EQ(plant->Block(kThum)->GetData(), nullptr);
    kept->Release();
}
