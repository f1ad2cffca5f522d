// Lookups in a node tree of 32-bit keys held by a database, against std::map::find of the
// same keys in the same run (the "vs_map" counter is tree time over map time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "odb/odb_check.h"

// The catalogue benchmark's database gives back what it caches (odb_catalogue_bench.cpp).
void OdbBenchReleaseCatalogueCache();

namespace {

constexpr uint32_t kTagKey = 0x6B657920;  // 'key '

// A leaf of 32 keys; it stands in the class tree's place, so it answers class 3.
class KeyLeaf : public COdbNode {
public:
    // The base class gets the address of fKeys before that member is initialised; only the address
    // is taken here, and the array is zeroed once the base constructor has returned.
    KeyLeaf() : COdbNode(0, true, nullptr, reinterpret_cast<uint8_t*>(fKeys)) {}
    [[nodiscard]] int32_t GetClassID() const override { return kOdbClassClass; }
    // A full leaf's size whatever fCount is: 8 + 32 * 4 = 136 bytes, so a later insertion doesn't
    // change the length.
    [[nodiscard]] uint32_t GetFileLength(const COdbFileFormat*) const override { return 8 + 32 * 4; }
    [[nodiscard]] uint32_t GetEntrySize() const override { return 4; }
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override
    {
        if (tag != kTagKey)
            return false;
        const int32_t key = fKeys[index];
        OdbConvertValue(&key, kOdbTypeLong, out, type);
        return true;
    }
    // Nothing checks count against the array, so it must not exceed 32. The order and width must
    // match WriteEntries.
    void ReadEntries(COdbBufferedStream& s, const COdbFileFormat*, int count) override
    {
        for (int i = 0; i < count; ++i)
            fKeys[i] = s.ReadLong();
    }
    void WriteEntries(COdbBufferedStream& s, const COdbFileFormat*) override
    {
        for (int i = 0; i < fCount; ++i)
            s.WriteLong(fKeys[i]);
    }

private:
    int32_t fKeys[32] = {};
};

COdbPersist* NewKeyLeaf() { return new KeyLeaf(); }

void TreeLookups(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    OdbBenchReleaseCatalogueCache();
    COdbStandardEnvironment env;
    OdbRegisterMetaClass(kOdbClassClass, 0, "KeyLeaf", NewKeyLeaf);
    const char* folder = std::getenv("YD_BENCH_TMP");
    // The process id keeps two benchmark processes that share a folder from using the same file.
    const std::string path =
        std::string(folder != nullptr ? folder : ".") + "/odb_bench_" + std::to_string(::getpid()) + ".db";
    COdbDatabase db;
    db.OpenFile(path.c_str());
    // The fixed seed gives every run with the same count the same keys in the same order.
    std::mt19937 rng(7);
    std::vector<int32_t> keys;
    std::map<int32_t, int32_t> map;
    for (int i = 0; i < count; ++i) {
        // The shift leaves 31 bits, so the cast can't produce a negative key: 0xFFFFFFFF becomes
        // 2147483647.
        keys.push_back(static_cast<int32_t>(rng() >> 1));
        map[keys.back()] = i;
    }
    int16_t code = OdbRun([&] {
        db.Create();
        db.Open(OdbAccess::kReadWrite);
        db.Guarded(true, [&] {
            OdbTreeSettingsScope settings(kOdbClassClass);
            // The loop below starts each search at the class root, so an empty leaf is installed
            // as root before the first key.
            auto* first = new KeyLeaf();
            first->fID = kOdbClassClass;
            first->AllocateInFile();
            db.SetClassRoot(first);
            for (int32_t k : keys) {
                // Even 1000 keys can't fit in one leaf of 32, so the tree outgrows its first node;
                // the root is fetched afresh for each key, not kept across insertions.
                COdbNode* root = db.GetClassRoot(false);
                root->Hold();
                COdbLongSelect select(kTagKey, k);
                int index = 0;
                int found = 0;
                COdbNode* leaf = root->Search(&select, index, found);
                // A key drawn twice is inserted once, as in the map. Otherwise index, set by
                // Search, is the place for the new key.
                if (found != kOdbEqual) {
                    leaf->Hold();
                    leaf->InsertEntry(index, &k);
                    COdbPersist::Unhold();
                }
                // Unhold names no object, so each Hold needs its own: the leaf's comes first, then
                // this one for the root.
                COdbPersist::Unhold();
            }
        });
        db.Commit();
    });
    // Closing, the file's removal and the class table put back go on either path: a
    // class left registered would reach the next benchmark.
    const auto cleanUp = [&] {
        db.Close();
        ::unlink(path.c_str());
        OdbRegisterMetaClass(kOdbClassClass, 0, "COdbClass", OdbNewClassNode);
    };
    if (code != 0) {
        state.SkipWithError(("building the tree failed: code " + std::to_string(code)).c_str());
        cleanUp();
        return;
    }
    double treeSeconds = 0;
    double mapSeconds = 0;
    size_t hits = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The timed part includes the guard, the settings scope and the root fetch, but once per
        // pass, so their cost is spread over count lookups.
        code = OdbRun([&] {
            db.Guarded(false, [&] {
                OdbTreeSettingsScope settings(kOdbClassClass);
                COdbNode* root = db.GetClassRoot(false);
                root->Hold();
                for (int32_t k : keys) {
                    COdbLongSelect select(kTagKey, k);
                    int index = 0;
                    hits += root->FindEntry(&select, index) != nullptr;
                }
                COdbPersist::Unhold();
            });
        });
        const auto t1 = std::chrono::steady_clock::now();
        // Same keys, same order, straight after the tree pass, so both figures come from like
        // conditions. Adding to hits keeps these lookups from being optimised away.
        for (int32_t k : keys)
            hits += map.find(k) != map.end();
        const auto t2 = std::chrono::steady_clock::now();
        treeSeconds += std::chrono::duration<double>(t1 - t0).count();
        mapSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(hits);
    // A ratio of total times: 30 ms in the tree and 10 ms in the map give 3. Zero stands in when
    // no map time was measured.
    state.counters["vs_map"] = mapSeconds > 0 ? treeSeconds / mapSeconds : 0;
    // Each key counts once per iteration, although the library's own timing spans both the tree
    // and the map pass.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    cleanUp();
}

BENCHMARK(TreeLookups)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
