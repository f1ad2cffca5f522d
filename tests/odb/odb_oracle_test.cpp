// Records on two typed indexes (a short-text index on 'NAME', a long index on 'RANK')
// against an in-memory model: seeded inserts, key updates and deletes, with finds by ID,
// by name and by rank range compared after every batch and the check run on the file;
// then the same kind of batch under injected read, write, truncate, sync and allocation
// faults, after which the file reopens sound and holds its last committed state.
#include <cerrno>
#include <map>
#include <random>
#include <set>

#include "odb/odb_cursor.h"
#include "odb_catalogue_support.h"

namespace {

const uint32_t kName = OdbTag("NAME");
const uint32_t kRank = OdbTag("RANK");
constexpr int32_t kRecordClass = 40;

// One record as the model keeps it, filed in Model under the record's ID. The equality operator
// lets a whole Model be compared at once, so a wrong name, a wrong rank, a missing row and a
// surplus row all fail the same check.
struct Row {
    std::string name;
    int32_t rank;
    bool operator==(const Row& o) const { return name == o.name && rank == o.rank; }
};
using Model = std::map<uint32_t, Row>;

class OracleDb : public CatalogueDb {
protected:
    void SetUp() override
    {
        CatalogueDb::SetUp();
        OdbTableSchema s;
        s.classID = kRecordClass;
        s.parentID = kOdbPersistClass;
        s.name = "CRecord";
        // The name is stored as a block, which is why Snapshot has to convert it back to text,
        // while the rank is read directly as a number.
        s.columns = {{kName, OdbColumn::kBlock}, {kRank, OdbColumn::kLong}};
        s.indexes = {{kOdbStringIndexClass, kName}, {kOdbLongIndexClass, kRank}};
        OdbRegisterTable(s);
    }

    // Builds the record in one run and adds it in a second, so a failure to build never reaches
    // the indexes. *id is written even when the add fails, so callers must look at the returned
    // code before they use it.
    int16_t Insert(const Row& row, uint32_t* id)
    {
        // Declared outside the lambda so the failure path can pass it to Drop. It is still null if
        // the record itself could not be allocated.
        COdbTableRecord* r = nullptr;
        int16_t code = OdbRun([&] {
            db->Guarded(false, [&] {
                r = new COdbTableRecord(kRecordClass);
                r->SetText(kName, row.name.c_str());
                r->SetNumber(kRank, row.rank);
            });
        });
        if (code != 0) {
            Drop(r);
            return code;
        }
        code = OdbRun([&] { OdbAddObject(*db, r); });
        *id = r->fID;
        Drop(r);
        return code;
    }
    // A key change: out of the indexes, changed, back in.
    int16_t Update(uint32_t id, const Row& row)
    {
        COdbIDSelect key(id);
        int16_t code = 0;
        COdbTableRecord* r = Find(kRecordClass, &key, false, &code);
        // A null result with code 0 means that nothing matched. It becomes kOdbNotPresent so that
        // the caller cannot take it for a successful update.
        if (r == nullptr)
            return code != 0 ? code : kOdbNotPresent;
        code = OdbRun([&] {
            // The removal comes while r still has its old name and rank, the keys it was indexed
            // under. Setting the new values first would ask the indexes to drop keys they do not
            // hold for this record.
            OdbRemoveObject(*db, r);
            db->Guarded(true, [&] {
                r->SetText(kName, row.name.c_str());
                r->SetNumber(kRank, row.rank);
            });
            // A zero mark is the state of an object with no place in the file, so the add treats
            // the record as a new one. The ID is left alone, and the model relies on that: it
            // keeps the updated row under the same ID.
            r->fMark = 0;
            OdbAddObject(*db, r);
        });
        Drop(r);
        return code;
    }
    int16_t Delete(uint32_t id)
    {
        COdbIDSelect key(id);
        int16_t code = 0;
        COdbTableRecord* r = Find(kRecordClass, &key, false, &code);
        if (r == nullptr)
            return code != 0 ? code : kOdbNotPresent;
        code = OdbRun([&] { OdbRemoveObject(*db, r); });
        Drop(r);
        return code;
    }
    // Everything the database holds, read through a class iterator.
    Model Snapshot(int16_t* code = nullptr)
    {
        // Filled inside the run, so an error halfway leaves the rows read so far. A caller that
        // needs to tell this from a short database has to pass code.
        Model m;
        const int16_t c = OdbRun([&] {
            std::unique_ptr<COdbClassIterator> it(OdbMakeIterator(*db, kRecordClass, nullptr, false, true));
            for (COdbPersist* o = it->Current(); o != nullptr; o = it->Next()) {
                auto* r = static_cast<COdbTableRecord*>(o);
                char name[256] = {};
                db->Guarded(false, [&] { OdbConvertValue(r->Block(kName), kOdbTypeBlob, name, kOdbTypeText); });
                m[o->fID] = Row{name, static_cast<int32_t>(r->Number(kRank))};
            }
        });
        if (code != nullptr)
            *code = c;
        return m;
    }
    // Compares finds by ID, by name and by rank range (through find and a cursor).
    void Compare(const Model& model, std::mt19937& random)
    {
        EXPECT_EQ(Snapshot(), model);
        EXPECT_EQ(Count(kRecordClass, false), static_cast<int32_t>(model.size()));
        // Five rows drawn at random, possibly the same one twice. The test for an empty model also
        // keeps the modulo below from dividing by zero.
        for (int i = 0; i < 5 && !model.empty(); ++i) {
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            COdbIDSelect byID(it->first);
            EXPECT_EQ(FindAll(kRecordClass, &byID, false), std::vector<uint32_t>{it->first});
            COdbStringSelect byName(kName, it->second.name.c_str());
            // Names repeat, so one name may bring back several IDs. The found IDs are sorted
            // because the expected ones come out of the map in ascending ID order.
            std::vector<uint32_t> found = FindAll(kRecordClass, &byName, false);
            std::sort(found.begin(), found.end());
            std::vector<uint32_t> expected;
            for (const auto& [id, row] : model)
                if (row.name == it->second.name)
                    expected.push_back(id);
            EXPECT_EQ(found, expected) << it->second.name;
        }
        // Ranks run from 0 to 49, low from 0 to 39 and the width from 0 to 14. The range can thus
        // be a single rank, hold no rows, or reach past the highest rank, up to 53.
        const int32_t low = static_cast<int32_t>(random() % 40);
        const int32_t high = low + static_cast<int32_t>(random() % 15);
        auto range = std::make_unique<COdbRangeSelect>(new COdbLongSelect(kRank, low), new COdbLongSelect(kRank, high));
        // Mask 6 accepts equal or above and mask 3 equal or below, so both ends belong to the
        // range, as in the model's filter below. With low 10 and high 12, ranks 10, 11 and 12
        // match.
        range->At(0)->fMask = 6;
        range->At(1)->fMask = 3;
        std::vector<std::pair<int32_t, uint32_t>> expected;
        for (const auto& [id, row] : model)
            if (row.rank >= low && row.rank <= high)
                expected.emplace_back(row.rank, id);
        // Pairs sort by rank first and by ID within a rank: (12, 3), (10, 9), (10, 7) become IDs
        // 7, 9, 3. That is the order the cursor has to deliver.
        std::sort(expected.begin(), expected.end());
        std::vector<uint32_t> inOrder;
        for (const auto& e : expected)
            inOrder.push_back(e.second);
        // The find is held only to the right set of IDs, so both sides are sorted by ID. The
        // unsorted inOrder is kept for the cursor walk, where order counts.
        std::vector<uint32_t> found = FindAll(kRecordClass, range.get(), false);
        std::sort(found.begin(), found.end());
        std::vector<uint32_t> sorted = inOrder;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(found, sorted) << low << ".." << high;
        std::vector<uint32_t> walked;
        ASSERT_EQ(OdbRun([&] {
                      std::unique_ptr<COdbClassIterator> it(OdbMakeIterator(*db, kRecordClass, range.get(), false, true));
                      EXPECT_FALSE(it->IsFullMode()) << "the rank index serves the range";
                      for (COdbPersist* o = it->Current(); o != nullptr; o = it->Next())
                          walked.push_back(o->fID);
                  }),
                  0);
        EXPECT_EQ(walked, inOrder) << "the cursor walks the range in (rank, ID) order";
    }
};

std::string RandomName(std::mt19937& random)
{
    // Few names, so keys repeat; some longer than the index keeps.
    static const char* kStems[] = {"alder", "Birch", "cedar", "Dogwood", "elder"};
    std::string name = kStems[random() % 5];
    // One name in four or so gets a long tail, which makes 20 possible names: 5 bare stems and 15
    // long ones. Long names on one stem differ only in their last character, so a key cut short is
    // the same for all three.
    if (random() % 4 == 0)
        name += std::string(30, 'x') + std::to_string(random() % 3);
    return name;
}

}  // namespace

TEST_F(OracleDb, SeededEditsMatchTheModelAfterEveryBatch)
{
    std::mt19937 random(20261212);
    Model model;
    for (int batch = 0; batch < 12; ++batch) {
        SCOPED_TRACE(testing::Message() << "batch " << batch);
        for (int op = 0; op < 40; ++op) {
            // Below 20 rows every operation is an insert, so an update or delete has a row to work
            // on and the modulo by the model's size is never by zero.
            const unsigned kind = model.size() < 20 ? 0 : random() % 3;
            // Braced initialisers are evaluated left to right, so the name takes its random draws
            // before the rank does and the seeded sequence is repeatable.
            const Row row{RandomName(random), static_cast<int32_t>(random() % 50)};
            if (kind == 0) {
                uint32_t id = 0;
                ASSERT_EQ(Insert(row, &id), 0);
                model[id] = row;
                continue;
            }
            auto it = model.begin();
            std::advance(it, static_cast<long>(random() % model.size()));
            if (kind == 1) {
                ASSERT_EQ(Update(it->first, row), 0);
                it->second = row;
            } else {
                ASSERT_EQ(Delete(it->first), 0);
                model.erase(it);
            }
        }
        Compare(model, random);
        // Commits follow batches 2, 5, 8 and 11. The other batches are compared while their
        // changes are still uncommitted, so finds must also see pending edits.
        if (batch % 3 == 2) {
            ASSERT_EQ(Commit(), 0);
            ASSERT_EQ(Check(), 0);
        }
    }
    ASSERT_EQ(Commit(), 0);
    // Reopened so that the last comparison works from what the file holds, not from objects the
    // editing session kept in memory.
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    Compare(model, random);
    EXPECT_EQ(Check(), 0);
}

// For each kind of fault, the n-th operation fails, with n rising from 1 until a batch runs
// through without meeting the fault. Every step of the batch and its commit thus gets its turn to
// fail.
TEST_F(OracleDb, FaultsLeaveTheLastCommittedState)
{
    struct FaultKind {
        const char* name;
        uint32_t fileOps;  // 0: an allocation fault
    } kinds[] = {{"read", plat::kFileOpRead},         {"write", plat::kFileOpWrite},
                 {"truncate", plat::kFileOpTruncate}, {"sync", plat::kFileOpSync},
                 {"allocation", 0}};
    // kOdbNotPresent is not in the list, so a read error that is passed off as a missing record
    // fails the test.
    auto allowed = [](int16_t code) {
        return code == 0 || code == EIO || code == ENOSPC || code == kOdbNoMemory || code == kOdbWriteRefused;
    };
    // The committed baseline, and the batch that runs under the fault.
    std::mt19937 seed(7);
    std::vector<Row> baseline;
    for (int i = 0; i < 24; ++i)
        baseline.push_back({RandomName(seed), static_cast<int32_t>(seed() % 50)});
    for (const auto& kind : kinds) {
        for (bool persistent : {false, true}) {
            bool completed = false;
            for (int64_t n = 1; n < 3000 && !completed; ++n) {
                SCOPED_TRACE(testing::Message() << kind.name << (persistent ? " persistent " : " once ") << n);
                // Each n starts from a new database, since the run before may have committed its
                // batch.
                ASSERT_EQ(Create(), 0);
                Model before;
                for (const Row& row : baseline) {
                    uint32_t id = 0;
                    ASSERT_EQ(Insert(row, &id), 0);
                    before[id] = row;
                }
                ASSERT_EQ(Commit(), 0);
                ASSERT_EQ(Reopen(), 0);
                Model after = before;
                std::mt19937 random(static_cast<uint32_t>(n));
                // Armed only now, after the baseline is committed and reopened, so the set-up
                // steps asserted above cannot meet the fault.
                if (kind.fileOps != 0)
                    plat::FileFailAt(n, persistent ? plat::FileFault::Persistent : plat::FileFault::Once, kind.fileOps);
                else
                    GlobalMemoryFailAt(n, persistent ? GlobalMemoryFault::Persistent : GlobalMemoryFault::Once);
                int16_t code = 0;
                for (int op = 0; op < 6 && code == 0; ++op) {
                    auto it = after.begin();
                    // Steps of five spread the edits over the rows. Starting from 24 rows, op 1
                    // updates index 5 of 25, op 2 deletes index 10, op 4 updates index 20, and op
                    // 5 wraps round (25 % 25) to delete the lowest ID.
                    std::advance(it, static_cast<long>((op * 5) % after.size()));
                    const Row row{RandomName(random), static_cast<int32_t>(random() % 50)};
                    if (op % 3 == 0) {
                        uint32_t id = 0;
                        code = Insert(row, &id);
                        if (code == 0)
                            after[id] = row;
                    } else if (op % 3 == 1) {
                        code = Update(it->first, row);
                        if (code == 0)
                            it->second = row;
                    } else {
                        code = Delete(it->first);
                        if (code == 0)
                            after.erase(it);
                    }
                }
                if (code == 0)
                    code = Commit();
                const bool hit = kind.fileOps != 0 ? plat::FileFaultHit() : GlobalMemoryFaultHit();
                // Both hooks are cleared, whichever was armed, so that the reopen, the check and
                // the snapshot below run without faults.
                plat::FileClearFault();
                GlobalMemoryClearFault();
                EXPECT_TRUE(allowed(code)) << code;
                completed = !hit;
                // The file reopens sound, holding the baseline or (when the commit went
                // through before the fault) the batch.
                ASSERT_EQ(Reopen(), 0);
                ASSERT_EQ(Check(), 0);
                const Model now = Snapshot();
                // A commit that reports success must have kept the whole batch, even if a fault
                // was met and survived on the way. After a failure a mixture of the two states is
                // not accepted.
                if (code == 0)
                    EXPECT_EQ(now, after);
                else
                    EXPECT_TRUE(now == before || now == after);
            }
            // Fails when n reached its limit with every run still meeting the fault, in which case
            // the sweep did not cover the whole batch.
            EXPECT_TRUE(completed);
        }
    }
}
