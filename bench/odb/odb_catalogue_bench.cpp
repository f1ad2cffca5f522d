// The plant catalogue against SQLite in the same run: 100,000 seeded plant-like records
// with a native-text index on 'BOTA' and a float index on 'MAXH', in a database file of
// ours and in a SQLite file database with the same rows and indexes (prepared
// statements). Each benchmark times the same seeded operations on both and reports the
// microseconds per operation of each and "x_sqlite", SQLite's time over ours: 1.0 or
// more means ours is at least as fast. "leaf_reads" counts the index and primary leaves
// read from our file per operation.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "odb/odb.h"
#include "tools/odb_table/odb_table.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kBatch = 1000;
constexpr double kRangeWidth = 0.1;  // MAXH spreads over [0, 100): about 100 rows

const uint32_t kBota = OdbTag("BOTA");
const uint32_t kComm = OdbTag("COMM");
const uint32_t kThum = OdbTag("THUM");
const uint32_t kMaxh = OdbTag("MAXH");

struct Plant {
    std::string comm;
    std::string bota;
    float maxh;
};

class Catalogue;
Catalogue* gBuilt = nullptr;  // the catalogue once made, for those that must not make it

// Both databases, built once for the whole run.
class Catalogue {
public:
    static Catalogue& Get()
    {
        static Catalogue catalogue;
        return catalogue;
    }
    ~Catalogue()
    {
        gBuilt = nullptr;
        (void)OdbCloseDatabase(fDb);
        sqlite3_finalize(fByID);
        sqlite3_finalize(fByBota);
        sqlite3_finalize(fByRange);
        sqlite3_close(fSqlite);
        std::remove(fOdbPath.c_str());
        std::remove(fSqlitePath.c_str());
    }

    bool ok = false;
    std::vector<Plant> plants;
    COdbDatabase* fDb = nullptr;
    sqlite3* fSqlite = nullptr;
    sqlite3_stmt* fByID = nullptr;
    sqlite3_stmt* fByBota = nullptr;
    sqlite3_stmt* fByRange = nullptr;

private:
    Catalogue()
    {
        // The two files are made in the working folder, on the disk the figures are
        // asked for (/tmp may be a memory file system). YD_BENCH_TMP names another folder
        // (a memory file system builds them in seconds where a disk syncing every commit
        // takes minutes).
        const char* folder = std::getenv("YD_BENCH_TMP");
        const std::string base = std::string(folder != nullptr ? folder : ".") + "/odb_catalogue_bench_" +
                                 std::to_string(::getpid());
        fOdbPath = base + ".db";
        fSqlitePath = base + ".sqlite";
        std::mt19937 random(20261212);
        std::uniform_real_distribution<float> height(0.0f, 100.0f);
        for (int i = 0; i < kRecords; ++i) {
            char bota[64];
            std::snprintf(bota, sizeof bota, "Genus%05u species%u", static_cast<unsigned>(random() % 99991),
                          static_cast<unsigned>(i));
            plants.push_back({"Plant " + std::to_string(i), bota, height(random)});
        }
        ok = BuildOurs() && BuildSqlite();
        gBuilt = this;
    }

    bool BuildOurs()
    {
        OdbRegisterTable(OdbPlantSchema());
        OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 0, false);
        if (OdbCreateDatabase(fOdbPath.c_str(), &fDb) != 0)
            return false;
        const uint8_t thumb[64] = {'B', 'M'};
        for (size_t i = 0; i < plants.size(); ++i) {
            COdbTableRecord* record = nullptr;
            const int16_t code = OdbRun([&] {
                fDb->Guarded(false, [&] {
                    // Made with the database current, so that a purge can make room.
                    record = static_cast<COdbTableRecord*>(OdbFindMetaClass(20)->fFactory());
                    record->SetText(kComm, plants[i].comm.c_str());
                    record->SetText(kBota, plants[i].bota.c_str());
                    record->SetBytes(kThum, thumb, sizeof thumb);
                    record->SetNumber(kMaxh, plants[i].maxh);
                });
            });
            int16_t added = code == 0 ? OdbAdd(fDb, record) : code;
            (void)OdbReleaseObject(fDb, record);
            // Committed records and index nodes are clean, so the memory budget can let
            // them go (a text index leaf holds 8 KB: a hundred changed ones fill it).
            if (added == 0 && i % 100 == 99)
                added = OdbCommitDatabase(fDb);
            if (added != 0) {
                std::fprintf(stderr, "record %zu: code %d\n", i, added);
                return false;
            }
        }
        if (OdbCommitDatabase(fDb) != 0 || OdbCloseDatabase(fDb) != 0)
            return false;
        fDb = nullptr;
        return OdbOpenDatabase(fOdbPath.c_str(), OdbAccess::kRead, &fDb) == 0;
    }

    bool BuildSqlite()
    {
        if (sqlite3_open(fSqlitePath.c_str(), &fSqlite) != SQLITE_OK)
            return false;
        const char* schema =
            "CREATE TABLE plants (id INTEGER PRIMARY KEY, comm TEXT, bota TEXT, thum BLOB, maxh REAL);"
            "CREATE INDEX plants_bota ON plants(bota); CREATE INDEX plants_maxh ON plants(maxh);";
        if (sqlite3_exec(fSqlite, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_exec(fSqlite, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(fSqlite, "INSERT INTO plants VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        const uint8_t thumb[64] = {'B', 'M'};
        for (size_t i = 0; i < plants.size(); ++i) {
            sqlite3_bind_int(insert, 1, static_cast<int>(i + 1));
            sqlite3_bind_text(insert, 2, plants[i].comm.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, plants[i].bota.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 4, thumb, sizeof thumb, SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, plants[i].maxh);
            if (sqlite3_step(insert) != SQLITE_DONE)
                return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(fSqlite, "COMMIT", nullptr, nullptr, nullptr);
        return sqlite3_prepare_v2(fSqlite, "SELECT comm, bota, thum, maxh FROM plants WHERE id = ?", -1, &fByID,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(fSqlite, "SELECT id, comm, maxh FROM plants WHERE bota = ?", -1, &fByBota,
                                  nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(fSqlite, "SELECT id, maxh FROM plants WHERE maxh BETWEEN ? AND ? ORDER BY maxh", -1,
                                  &fByRange, nullptr) == SQLITE_OK;
    }

    std::string fOdbPath;
    std::string fSqlitePath;
};

// Times ours and SQLite's over the same seeded batch in every iteration.
template <class Ours, class Theirs>
void Pair(benchmark::State& state, Ours&& ours, Theirs&& theirs)
{
    Catalogue& c = Catalogue::Get();
    if (!c.ok) {
        state.SkipWithError("building the databases failed");
        return;
    }
    double oursSeconds = 0;
    double theirsSeconds = 0;
    int64_t hits = 0;
    uint64_t leafReads = 0;
    std::mt19937 random(99);
    for (auto _ : state) {
        std::vector<uint32_t> picks(kBatch);
        for (auto& p : picks)
            p = static_cast<uint32_t>(random() % kRecords);
        const uint64_t reads = OdbLeafReads();
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t p : picks)
            hits += ours(c, p);
        const auto t1 = std::chrono::steady_clock::now();
        leafReads += OdbLeafReads() - reads;
        for (uint32_t p : picks)
            hits -= theirs(c, p);
        const auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        theirsSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    if (hits != 0)
        state.SkipWithError("the two databases answered differently");
    const double ops = static_cast<double>(state.iterations()) * kBatch;
    state.counters["odb_us"] = oursSeconds / ops * 1e6;
    state.counters["sqlite_us"] = theirsSeconds / ops * 1e6;
    state.counters["leaf_reads"] = static_cast<double>(leafReads) / ops;
    state.counters["x_sqlite"] = oursSeconds > 0 ? theirsSeconds / oursSeconds : 0;
}

int64_t OursByID(Catalogue& c, uint32_t pick)
{
    COdbPersist* o = nullptr;
    if (OdbFetch(c.fDb, 20, pick + 1, false, &o) != 0 || o == nullptr)
        return -1000000;
    auto* r = static_cast<COdbTableRecord*>(o);
    int64_t n = r->Block(kThum)->Length() > 0 ? 1 : 0;
    (void)OdbReleaseObject(c.fDb, o);
    return n;
}

int64_t TheirsByID(Catalogue& c, uint32_t pick)
{
    sqlite3_bind_int(c.fByID, 1, static_cast<int>(pick + 1));
    int64_t n = 0;
    if (sqlite3_step(c.fByID) == SQLITE_ROW)
        n = sqlite3_column_bytes(c.fByID, 2) > 0 ? 1 : 0;
    sqlite3_reset(c.fByID);
    return n;
}

void FetchByID(benchmark::State& state) { Pair(state, OursByID, TheirsByID); }

int64_t OursByBota(Catalogue& c, uint32_t pick)
{
    COdbNativeStringSelect key(kBota, c.plants[pick].bota.c_str());
    COdbPersist* o = nullptr;
    if (OdbFind(c.fDb, 20, &key, false, &o) != 0 || o == nullptr)
        return -1000000;
    const int64_t n = o->fID == pick + 1 ? 1 : 0;
    (void)OdbReleaseObject(c.fDb, o);
    return n;
}

int64_t TheirsByBota(Catalogue& c, uint32_t pick)
{
    sqlite3_bind_text(c.fByBota, 1, c.plants[pick].bota.c_str(), -1, SQLITE_STATIC);
    int64_t n = 0;
    if (sqlite3_step(c.fByBota) == SQLITE_ROW)
        n = sqlite3_column_int(c.fByBota, 0) == static_cast<int>(pick + 1) ? 1 : 0;
    sqlite3_reset(c.fByBota);
    return n;
}

void LookupByBota(benchmark::State& state) { Pair(state, OursByBota, TheirsByBota); }

float RangeLow(Catalogue& c, uint32_t pick) { return c.plants[pick].maxh; }

// The range reads each row's ID and height from the index entries, as SQLite's query
// reads them from its index: no record is loaded on either side.
int64_t OursRange(Catalogue& c, uint32_t pick)
{
    const float low = RangeLow(c, pick);
    COdbRangeSelect range(new COdbFloatSelect(kMaxh, low), new COdbFloatSelect(kMaxh, low + static_cast<float>(kRangeWidth)));
    range.At(0)->fMask = 6;
    range.At(1)->fMask = 3;
    COdbClassIterator* it = nullptr;
    if (OdbIterate(c.fDb, 20, &range, false, true, &it) != 0)
        return -1000000;
    int64_t rows = 0;
    const int16_t code = OdbRun([&] {
        for (bool more = it->IsValid(); more; more = it->Step(1)) {
            uint32_t id = 0;
            float maxh = 0;
            OdbCurrentDatabaseScope current(c.fDb);
            OdbTreeSettingsScope settings(kOdbFloatIndexClass);
            gOdbKeyTag = kMaxh;
            if (it->GetLeaf()->GetEntryValue(it->GetIndex(), kOdbTagID, kOdbTypeULong, &id) &&
                it->GetLeaf()->GetEntryValue(it->GetIndex(), kMaxh, kOdbTypeSingle, &maxh) && id != 0)
                ++rows;
        }
    });
    (void)OdbEndIteration(it);
    return code == 0 ? rows : -1000000;
}

int64_t TheirsRange(Catalogue& c, uint32_t pick)
{
    const float low = RangeLow(c, pick);
    sqlite3_bind_double(c.fByRange, 1, low);
    sqlite3_bind_double(c.fByRange, 2, static_cast<double>(low + static_cast<float>(kRangeWidth)));
    int64_t rows = 0;
    while (sqlite3_step(c.fByRange) == SQLITE_ROW)
        ++rows;
    sqlite3_reset(c.fByRange);
    return rows;
}

void MaxhRangeThroughACursor(benchmark::State& state) { Pair(state, OursRange, TheirsRange); }

COdbStandardEnvironment gEnvironment;

}  // namespace

// Only the current database purges, so a database made after the catalogue's (the tree
// benchmark's) would find the budget spent by what the catalogue caches: it asks for it
// back here. The catalogue stays open; its next benchmark reads what it needs again.
void OdbBenchReleaseCatalogueCache()
{
    if (gBuilt != nullptr && gBuilt->fDb != nullptr)
        (void)OdbRun([&] { gBuilt->fDb->Purge(kOdbBudgetBytes); });
}

namespace {

BENCHMARK(FetchByID)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LookupByBota)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MaxhRangeThroughACursor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
