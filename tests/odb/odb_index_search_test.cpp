// Searching a text index by key: the search descends to the leaf that can hold the key,
// finds what a walk over every entry finds, and once its interior node knows its
// children's first and last entries it reads no leaf but that one.
#include <algorithm>
#include <cstdio>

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
