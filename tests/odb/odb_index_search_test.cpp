// Searching a text index by key: the search descends to the leaf that can hold the key,
// finds what a walk over every entry finds, and once its interior node knows its
// children's first and last entries it reads no leaf but that one.
#include <algorithm>
#include <cstdio>
#include <string>

#include "odb/odb.h"
#include "odb_catalogue_support.h"

namespace {

class IndexSearch : public CatalogueDb {
protected:
    // Rosa sits in a run long enough to span leaves; capitals come before small letters.
    void Fill()
    {
        for (int i = 0; i < 400; ++i) {
            char bota[32];
            std::snprintf(bota, sizeof bota, "%s%03d", (i % 3) == 0 ? "Genus" : "genus", (i * 37) % 400);
            ASSERT_NE(Add(20, "p", bota, 1), 0u);
        }
        for (int i = 0; i < 45; ++i)
            ASSERT_NE(Add(20, "p", "Rosa", 1), 0u);
        ASSERT_NE(Add(20, "p", "rosa", 1), 0u);
        ASSERT_EQ(Commit(), 0);
    }

    // The IDs whose key is exactly text, by walking every entry of the index.
    std::vector<uint32_t> Scan(const std::string& text)
    {
        std::vector<uint32_t> ids;
        for (const auto& [key, id] : IndexEntries(20, 1))
            if (key == text)
                ids.push_back(id);
        return ids;
    }

    // Runs fn on the 'BOTA' index root with the tree settings of that index.
    template <typename Fn>
    void OnRoot(Fn&& fn)
    {
        ASSERT_EQ(OdbRun([&] {
                      db->Guarded(false, [&] {
                          const OdbClassRef ref = OdbFindClassEntry(20, false);
                          const COdbClass::IndexRecord r = ref.Entry().indexes[1];
                          COdbNode* root = OdbGetIndexRoot(ref, 1, false);
                          ASSERT_NE(root, nullptr);
                          OdbTreeSettingsScope settings(r.indexClassID);
                          gOdbKeyTag = r.keyTag;
                          gOdbObjectClass = 20;
                          OdbHolding(root, [&] { fn(root); });
                      });
                  }),
                  0);
    }
};

// The key of entry index of a text index leaf.
std::string KeyOf(COdbNode* leaf, int index)
{
    char key[COdbFixedString::kCapacity] = {};
    (void)leaf->GetEntryValue(index, gOdbKeyTag, kOdbTypeText, key);
    return key;
}

TEST_F(IndexSearch, FindsWhatAFullScanFindsAndLandsWhereTheKeyBelongs)
{
    Fill();
    std::vector<std::string> separators;  // the first key of every leaf
    OnRoot([&](COdbNode* root) {
        ASSERT_FALSE(root->fLeaf);
        for (COdbNode* leaf = root->FirstLeaf(); leaf != nullptr; leaf = leaf->NextLeaf())
            separators.push_back(KeyOf(leaf, 0));
    });
    ASSERT_GT(separators.size(), 4u);
    std::vector<std::string> keys = {
        "AAA",       // before the first key
        "zzz",       // after the last
        "Genus000",  // the very first entry
        "Rosa",      // a run of equal keys across a split
        "rosa",      // the same letters in small: a key of its own, after every capital
        "genus0370", // between two keys
        "genus399",  // in a full leaf, near the end
        "Genus150",  // not there
    };
    keys.insert(keys.end(), separators.begin(), separators.end());
    for (const std::string& text : keys) {
        SCOPED_TRACE(text);
        COdbNativeStringSelect query(kBota, text.c_str());
        std::vector<uint32_t> found = FindAll(20, &query, false);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, Scan(text));

        // The search ends where the key belongs: nothing before it is at or after the
        // key, and the entry there (if any) is not before it.
        OnRoot([&](COdbNode* root) {
            COdbNativeStringSelect key(kBota, text.c_str());
            int index = 0;
            int code = 0;
            COdbNode* leaf = root->Search(&key, index, code);
            ASSERT_NE(leaf, nullptr);
            if (code == kOdbEqual) {
                EXPECT_EQ(KeyOf(leaf, index), text);
                return;
            }
            if (index < leaf->fCount) {
                EXPECT_GT(KeyOf(leaf, index), text);
            }
            if (index > 0) {
                EXPECT_LT(KeyOf(leaf, index - 1), text);
            }
            EXPECT_EQ(code == kOdbAbove, text < separators.front());
        });
    }
    // A case-insensitive query is not served by the index: the objects are asked, and
    // every spelling is found.
    COdbNativeStringSelect anyCase(kBota, "ROSA");
    anyCase.fFlags = COdbSelect::kCcon;
    std::vector<uint32_t> found = FindAll(20, &anyCase, false);
    std::sort(found.begin(), found.end());
    std::vector<uint32_t> both = Scan("Rosa");
    const std::vector<uint32_t> small = Scan("rosa");
    both.insert(both.end(), small.begin(), small.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(found, both);
}

// An index leaf's entries seen only through GetEntryValue: a text predicate matched on it
// takes the path that reads each key out, which must answer as matching in place does.
class ReadOutEntries : public COdbPersist {
public:
    explicit ReadOutEntries(COdbNode* leaf) : fLeaf(leaf) {}
    [[nodiscard]] int32_t GetClassID() const override { return fLeaf->GetClassID(); }
    [[nodiscard]] int EntryCount() const override { return fLeaf->EntryCount(); }
    bool GetEntryValue(int index, uint32_t tag, uint32_t type, void* out) override
    {
        return fLeaf->GetEntryValue(index, tag, type, out);
    }

private:
    COdbNode* fLeaf;
};

TEST_F(IndexSearch, TextKeysMatchedInPlaceAnswerAsReadOutKeys)
{
    Fill();
    OnRoot([&](COdbNode* root) {
        std::vector<std::string> keys = {"", "AAA", "zzz", "Rosa", "rosa", "ROSA", "rOSA", "Genus", "genus",
                                         "Genus000", "genus399", "genus0370", "Genus150", "Rosa "};
        for (COdbNode* leaf = root->FirstLeaf(); leaf != nullptr; leaf = leaf->NextLeaf())
            keys.push_back(KeyOf(leaf, 0));  // the separators
        struct Flags {
            uint8_t flags;
            uint32_t mask;
        };
        const Flags flagsTable[] = {{COdbSelect::kCaseSensitive, kOdbEqual},
                                    {0, kOdbEqual},
                                    {COdbSelect::kCcon, kOdbEqual},
                                    {COdbSelect::kCaseSensitive, kOdbEqual | kOdbAbove},
                                    {0, kOdbBelow | kOdbEqual},
                                    {COdbSelect::kAnyValue, kOdbEqual}};
        int compared = 0;
        for (COdbNode* leaf = root->FirstLeaf(); leaf != nullptr; leaf = leaf->NextLeaf()) {
            ReadOutEntries readOut(leaf);
            for (const std::string& text : keys) {
                for (const Flags& f : flagsTable) {
                    COdbNativeStringSelect key(kBota, text.c_str());
                    key.fFlags = f.flags;
                    key.fMask = f.mask;
                    for (int i = 0; i <= leaf->fCount; ++i) {  // one past the last: no entry
                        SCOPED_TRACE(text + " / " + KeyOf(leaf, i < leaf->fCount ? i : 0));
                        int fast = -1;
                        int slow = -1;
                        EXPECT_EQ(key.Match(leaf, i, &fast), key.Match(&readOut, i, &slow));
                        EXPECT_EQ(fast, slow);
                        ++compared;
                    }
                }
            }
        }
        EXPECT_GT(compared, 1000);
    });
}

TEST_F(IndexSearch, AWarmSearchReadsOnlyTheLeafThatCanHoldTheKey)
{
    Fill();
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    const char* keys[] = {"AAA", "Genus000", "Rosa", "genus0370", "genus200", "rosa", "zzz"};
    OnRoot([&](COdbNode* root) {
        ASSERT_FALSE(root->fLeaf);
        // Cold, the search probes its way through the leaves and learns their ends.
        for (const char* text : keys) {
            COdbNativeStringSelect key(kBota, text);
            int index = 0;
            int code = 0;
            (void)root->Search(&key, index, code);
        }
        for (const char* text : keys) {
            SCOPED_TRACE(text);
            // The leaves go; the root, held, keeps what it learnt.
            (void)db->Purge(1u << 30);
            COdbNativeStringSelect key(kBota, text);
            int index = 0;
            int code = 0;
            const uint64_t before = OdbLeafReads();
            COdbNode* leaf = root->Search(&key, index, code);
            EXPECT_EQ(OdbLeafReads() - before, 1u);
            ASSERT_NE(leaf, nullptr);
            if (code == kOdbEqual) {
                EXPECT_EQ(KeyOf(leaf, index), text);
            }
        }
    });
}

// Searches the 'BOTA' index for each key and answers the most leaves one search read.
int MostLeafReads(COdbNode* root, const std::vector<std::string>& keys)
{
    uint64_t most = 0;
    for (const std::string& text : keys) {
        COdbNativeStringSelect key(kBota, text.c_str());
        int index = 0;
        int code = 0;
        const uint64_t before = OdbLeafReads();
        (void)root->Search(&key, index, code);
        most = std::max(most, OdbLeafReads() - before);
    }
    return static_cast<int>(most);
}

// Under the memory budget an allocation purges the cache; what interior nodes learnt of
// their children must outlive the leaves, or every search after a purge reads its way
// through the leaves again.
TEST_F(IndexSearch, AnAllocationsFirstPurgeKeepsWhatInteriorNodesLearnt)
{
    Fill();
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    const std::vector<std::string> keys = {"AAA", "Genus000", "Rosa", "genus0370", "genus200", "rosa", "zzz"};
    OnRoot([&](COdbNode* root) { (void)MostLeafReads(root, keys); });  // learns the ends
    struct Case {
        int pass;    // the purge pass of the allocation asking
        int purges;  // how many such purges run
        int reads;   // the most leaves a search reads afterwards (-1: more than one)
    };
    // A first pass keeps the leaves searched since a purge last passed them; the next
    // first pass, with no search between, takes them.
    for (const Case c : {Case{1, 1, 0}, Case{1, 2, 1}, Case{2, 1, -1}}) {
        SCOPED_TRACE(c.pass * 10 + c.purges);
        // Nothing holds the root: the purge may take it with its leaves. A purge asks for
        // more than the cache holds, so no node can tell the request is met.
        const int was = gOdbPurgePass;
        gOdbPurgePass = c.pass;
        for (int i = 0; i < c.purges; ++i)
            (void)db->Purge(1u << 30);
        gOdbPurgePass = was;
        OnRoot([&](COdbNode* root) {
            if (c.reads >= 0) {
                EXPECT_EQ(MostLeafReads(root, keys), c.reads);
            } else {
                // A later pass makes room at any price: what was learnt goes.
                EXPECT_GT(MostLeafReads(root, keys), 1);
            }
        });
    }
}

// A lookup by name reads a text leaf and a primary leaf. The text leaves hold 8 KB each
// and serve only that one key; a primary leaf is small and serves every fetch. Made to
// choose, a purge takes the text leaves and keeps the primary ones.
TEST_F(IndexSearch, APurgeTakesTheBigTextLeavesBeforeThePrimaryLeaves)
{
    Fill();
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    std::vector<uint32_t> ids;
    for (const auto& [key, id] : IndexEntries(20, 0))
        ids.push_back(id);
    auto fetchAll = [&] {
        const uint64_t before = OdbLeafReads();
        for (uint32_t id : ids) {
            COdbPersist* o = nullptr;
            EXPECT_EQ(OdbFetch(db.get(), 20, id, false, &o), 0);
            EXPECT_NE(o, nullptr);
            Drop(o);
        }
        return OdbLeafReads() - before;
    };
    auto walkTextLeaves = [&] {
        const uint64_t before = OdbLeafReads();
        OnRoot([&](COdbNode* root) {
            for (COdbNode* leaf = root->FirstLeaf(); leaf != nullptr; leaf = leaf->NextLeaf()) {
            }
        });
        return OdbLeafReads() - before;
    };
    (void)fetchAll();
    EXPECT_GT(walkTextLeaves(), 8u);  // more than one purge's worth of text leaves
    EXPECT_EQ(fetchAll() + walkTextLeaves(), 0u);

    const int was = gOdbPurgePass;
    const size_t start = gOdbPurgeStartInUse;
    gOdbPurgePass = 1;
    // The first forgets that every leaf was used (and lets the objects go); the second
    // asks for the least a purge takes, 64 KB, from leaves nobody used since.
    for (int i = 0; i < 2; ++i) {
        gOdbPurgeStartInUse = gOdbBytesInUse;
        (void)db->Purge(1000);
    }
    gOdbPurgePass = was;
    gOdbPurgeStartInUse = start;
    EXPECT_EQ(fetchAll(), 0u);
    EXPECT_GT(walkTextLeaves(), 0u);
}

// Copies of fixed-size keys drop their trailing zero bytes, so a key of 0 is shorter than
// the key copied before it: matched on the copy, it must not take that key's last bytes.
// Warm searches of a float index (every probe on copies) find what a scan finds.
TEST_F(IndexSearch, WarmSearchesOfAFloatIndexFindWhatAScanFinds)
{
    OdbFindMetaClass(20)->AddIndex(kOdbFloatIndexClass, kMaxh, 0, false);
    std::vector<std::pair<float, uint32_t>> all;
    for (int i = 0; i < 600; ++i) {
        // Runs of zero between other heights, and negative heights before them.
        const float h = i % 5 == 0 ? 0.0f : static_cast<float>((i * 13) % 40 - 8) * 0.5f;
        const uint32_t id = Add(20, "p", "g", h);
        ASSERT_NE(id, 0u);
        all.emplace_back(h, id);
    }
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    const std::vector<float> heights = {-100.0f, -4.0f, -0.5f, 0.0f, 0.25f, 0.5f, 3.0f, 15.5f, 16.0f, 100.0f};
    for (const bool warm : {false, true}) {
        for (const float h : heights) {
            SCOPED_TRACE(std::to_string(h) + (warm ? " warm" : " cold"));
            std::vector<uint32_t> expected;
            for (const auto& [value, id] : all)
                if (value == h)
                    expected.push_back(id);
            COdbFloatSelect query(kMaxh, h);
            std::vector<uint32_t> found = FindAll(20, &query, false);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected);
        }
    }
}

// The primary tree is searched by ID on every fetch: its interior nodes remember their
// children's first and last IDs too, and answer as a full search would.
TEST_F(IndexSearch, FetchesByIDReadOnlyTheLeafThatCanHoldTheID)
{
    Fill();
    // Holes: a run spanning leaves and a single ID.
    for (uint32_t id : {40u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 51u, 52u, 53u, 54u, 55u, 56u,
                        57u, 58u, 59u, 60u, 61u, 62u, 63u, 64u, 65u, 66u, 67u, 68u, 69u, 70u, 300u}) {
        COdbPersist* o = nullptr;
        ASSERT_EQ(OdbFetch(db.get(), 20, id, false, &o), 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(OdbRemove(db.get(), o), 0);
        Drop(o);
    }
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    std::vector<uint32_t> stored;
    for (const auto& [key, id] : IndexEntries(20, 0))
        stored.push_back(id);
    ASSERT_GT(stored.size(), 64u);  // more than two leaves
    std::vector<uint32_t> ids = {1, 39, 40, 55, 70, 71, 299, 300, 301, stored.back(), stored.back() + 1, 100000};
    for (size_t i = 0; i < stored.size(); i += 7)
        ids.push_back(stored[i]);

    // Fetching goes through the class catalogue, which also finds the object.
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        COdbPersist* o = nullptr;
        ASSERT_EQ(OdbFetch(db.get(), 20, id, false, &o), 0);
        const bool there = std::find(stored.begin(), stored.end(), id) != stored.end();
        EXPECT_EQ(o != nullptr, there);
        EXPECT_TRUE(o == nullptr || o->fID == id);
        Drop(o);
    }
    ASSERT_EQ(OdbRun([&] {
                  db->Guarded(false, [&] {
                      const OdbClassRef ref = OdbFindClassEntry(20, false);
                      COdbNode* root = OdbGetIndexRoot(ref, 0, false);
                      ASSERT_NE(root, nullptr);
                      ASSERT_FALSE(root->fLeaf);
                      OdbTreeSettingsScope settings(kOdbIDIndexClass);
                      gOdbObjectClass = 20;
                      OdbHolding(root, [&] {
                          // Cold, then warm: the objects and leaves go before each search
                          // (the copies hold no pointer to them), the held root stays.
                          for (const bool warm : {false, true}) {
                              for (uint32_t id : ids) {
                                  SCOPED_TRACE(id);
                                  (void)db->Purge(1u << 30);
                                  COdbIDSelect key(id);
                                  int index = 0;
                                  const uint64_t before = OdbLeafReads();
                                  COdbNode* leaf = root->FindEntry(&key, index);
                                  if (warm) {
                                      EXPECT_EQ(OdbLeafReads() - before, 1u);
                                  }
                                  const bool there = std::find(stored.begin(), stored.end(), id) != stored.end();
                                  ASSERT_EQ(leaf != nullptr, there);
                                  if (leaf != nullptr) {
                                      uint32_t found = 0;
                                      EXPECT_TRUE(leaf->GetEntryValue(index, kOdbTagID, kOdbTypeULong, &found));
                                      EXPECT_EQ(found, id);
                                  }
                              }
                          }
                      });
                  });
              }),
              0);
}

TEST_F(IndexSearch, ChangesAndRevertsAreSeenByTheNextSearch)
{
    Fill();
    OnRoot([&](COdbNode* root) {
        COdbNativeStringSelect key(kBota, "zzz");
        int index = 0;
        int code = 0;
        (void)root->Search(&key, index, code);
        EXPECT_EQ(code, kOdbBelow);
    });
    // A key after every other becomes the last entry the root knew of.
    const uint32_t last = Add(20, "p", "zzz", 1);
    ASSERT_NE(last, 0u);
    COdbNativeStringSelect zzz(kBota, "zzz");
    EXPECT_EQ(FindAll(20, &zzz, false), std::vector<uint32_t>{last});
    ASSERT_EQ(OdbRun([&] { db->Revert(); }), 0);
    EXPECT_EQ(FindAll(20, &zzz, false), std::vector<uint32_t>{});
    COdbNativeStringSelect first(kBota, "Genus000");
    EXPECT_EQ(FindAll(20, &first, false), Scan("Genus000"));
    EXPECT_EQ(Check(), 0);
}

}  // namespace

// A text index leaf is read a first part at a time: leaves whose entries end before,
// across and far past that part (keys of 1 to 255 characters) all read back whole, and
// a search by each key finds its object.
TEST_F(IndexSearch, LeavesOfLongAndShortKeysReadBackWhole)
{
    struct Case {
        size_t length;
        int count;
    };
    const Case cases[] = {{1, 9}, {40, 60}, {63, 40}, {200, 40}, {255, 70}};
    std::vector<std::pair<std::string, uint32_t>> added;
    for (const Case& c : cases) {
        for (int i = 0; i < c.count; ++i) {
            // Keys of one length differ in their leading characters, so they interleave
            // with the other lengths' keys in the same leaves.
            std::string bota(c.length, static_cast<char>('a' + (i % 26)));
            bota[0] = static_cast<char>('A' + (i * 7) % 26);
            if (c.length > 2)
                bota[1] = static_cast<char>('0' + i % 10);
            const uint32_t id = Add(20, "p", bota.c_str(), 1);
            ASSERT_NE(id, 0u);
            added.emplace_back(bota, id);
        }
    }
    ASSERT_EQ(Commit(), 0);
    ASSERT_EQ(Reopen(OdbAccess::kRead), 0);
    std::sort(added.begin(), added.end());
    EXPECT_EQ(IndexEntries(20, 1), added);
    for (const auto& [bota, id] : added) {
        SCOPED_TRACE(bota);
        (void)db->Purge(1u << 30);  // every search reads its leaves from the file
        COdbNativeStringSelect key(kBota, bota.c_str());
        const std::vector<uint32_t> found = FindAll(20, &key, false);
        EXPECT_TRUE(std::find(found.begin(), found.end(), id) != found.end());
        EXPECT_EQ(found, Scan(bota));
    }
}

// Interior nodes keep count of their cached children so that a purge can pass over one
// holding none: every leaf loaded still goes, round after round, also after the tree
// changed and was saved.
TEST_F(IndexSearch, APurgeLetsEveryLoadedLeafGoRoundAfterRound)
{
    Fill();
    ASSERT_EQ(Reopen(OdbAccess::kReadWrite), 0);
    (void)db->Purge(1u << 30);
    const size_t floor = gOdbBytesInUse;
    size_t entries = 446;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        if (round == 2) {
            ASSERT_NE(Add(20, "p", "Middle", 1), 0u);
            ASSERT_EQ(Commit(), 0);
            ++entries;
        }
        ASSERT_EQ(IndexEntries(20, 1).size(), entries);  // reads every leaf of the text index
        EXPECT_GT(gOdbBytesInUse, floor + 10 * sizeof(COdbNativeStringIndex));
        (void)db->Purge(1u << 30);
        EXPECT_LE(gOdbBytesInUse, floor + sizeof(COdbNativeStringIndex));
    }
}
