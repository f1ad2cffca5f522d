// Node trees: splitting, merging, collapsing and searching, checked against a std::set.
#include <gtest/gtest.h>

#include <random>

#include "odb_tree_support.h"

namespace {

TEST(OdbTree, ThirtyThreeAscendingKeysSplitIntoThirtyTwoAndOne)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    for (uint32_t k = 1; k <= 33; ++k)
        ASSERT_EQ(t.Insert(k * 10), 0);
    ASSERT_EQ(t.Check(), 0);
    COdbNode* root = nullptr;
    ASSERT_EQ(OdbRun([&] { root = t.db->GetClassRoot(false); }), 0);
    ASSERT_FALSE(root->fLeaf);
    ASSERT_EQ(root->fCount, 2);
    auto* inode = static_cast<COdbInode*>(root);
    EXPECT_EQ(inode->SlotAt(0).child->fCount, 32);
    EXPECT_EQ(inode->SlotAt(1).child->fCount, 1);
    ASSERT_EQ(t.Commit(), 0);
    ASSERT_EQ(t.Reopen(), 0);
    EXPECT_EQ(t.Keys().size(), 33u);
    EXPECT_EQ(t.Check(), 0);
}

TEST(OdbTree, AMiddleInsertIntoAFullLeafSplitsItInHalves)
{
    struct Case {
        uint32_t key;
        int left;
        int right;
    };
    const Case cases[] = {{5, 17, 16}, {315, 16, 17}};  // before and after entry 16
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TreeDb t;
        ASSERT_EQ(t.Create(), 0);
        for (uint32_t k = 1; k <= 32; ++k)
            ASSERT_EQ(t.Insert(k * 10), 0);
        ASSERT_EQ(t.Insert(c.key), 0);
        COdbNode* root = nullptr;
        ASSERT_EQ(OdbRun([&] { root = t.db->GetClassRoot(false); }), 0);
        auto* inode = static_cast<COdbInode*>(root);
        ASSERT_EQ(root->fCount, 2);
        EXPECT_EQ(inode->SlotAt(0).child->fCount, c.left);
        EXPECT_EQ(inode->SlotAt(1).child->fCount, c.right);
        EXPECT_EQ(t.Check(), 0);
    }
}

TEST(OdbTree, SearchesAnswerTheLeafPositionAndCode)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    // Four leaves: ascending inserts keep full leaves (32, 32, 32, 4).
    for (uint32_t k = 1; k <= 100; ++k)
        ASSERT_EQ(t.Insert(k * 10), 0);
    struct Case {
        int32_t key;
        int code;
        int leafChild;  // which child of the root the answer is
        int index;
    };
    const Case cases[] = {
        {5, kOdbAbove, 0, 0},    // before everything
        {5000, kOdbBelow, 3, 4}, // beyond everything: last leaf, at its end
        {325, 0, 1, 0},          // between child 0 (..320) and child 1 (330..)
        {645, 0, 1, 32},         // between child 1's last (640) and child 2's first: child 1's end
        {650, kOdbEqual, 2, 0},
        {15, 0, 0, 1},
    };
    ASSERT_EQ(OdbRun([&] {
        t.db->Guarded(false, [&] {
            OdbTreeSettingsScope settings(kOdbClassClass);
            auto* root = static_cast<COdbInode*>(t.db->GetClassRoot(false));
            ASSERT_EQ(root->fCount, 4);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.key);
                COdbLongSelect key(kTagKey, c.key);
                int index = -1;
                int code = -1;
                COdbNode* leaf = root->Search(&key, index, code);
                EXPECT_EQ(code, c.code);
                EXPECT_EQ(leaf, root->GetChild(c.leafChild));
                EXPECT_EQ(index, c.index);
            }
        });
    }),
              0);
}

TEST(OdbTree, WalkingOneLevelCrossesInteriorNodesBothWays)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    // Ascending inserts: 33 full leaves and one of 1 under two interior nodes (32 and 2).
    for (uint32_t k = 1; k <= 33 * 32 + 1; ++k)
        ASSERT_EQ(t.Insert(k), 0);
    ASSERT_EQ(t.Commit(), 0);
    ASSERT_EQ(t.Reopen(), 0);  // children load as the walk reaches them
    ASSERT_EQ(OdbRun([&] {
        t.db->Guarded(false, [&] {
            OdbTreeSettingsScope settings(kOdbClassClass);
            COdbNode* root = t.db->GetClassRoot(false);
            root->Hold();
            ASSERT_EQ(root->fCount, 2);
            COdbNode* first = root->NextChild(-1);
            ASSERT_FALSE(first->fLeaf);
            EXPECT_EQ(root->NextChild(0), static_cast<COdbInode*>(root)->GetChild(1));
            EXPECT_EQ(root->NextChild(1), nullptr) << "past the root's last child";
            EXPECT_EQ(root->PreviousChild(0), nullptr);
            EXPECT_EQ(root->PreviousChild(-1), nullptr);
            EXPECT_EQ(root->PreviousChild(99), static_cast<COdbInode*>(root)->GetChild(1));

            // Forward over the leaves' level, from the first interior node's first child.
            std::vector<COdbNode*> leaves;
            uint32_t expected = 1;
            for (COdbNode* leaf = first->NextChild(-1); leaf != nullptr;) {
                ASSERT_TRUE(leaf->fLeaf);
                leaf->Hold();
                for (int i = 0; i < leaf->fCount; ++i)
                    ASSERT_EQ(static_cast<TestLeaf*>(leaf)->Key(i), expected++);
                leaves.push_back(leaf);
                leaf = leaf->ParentNode()->NextChild(static_cast<int>(leaf->fID));
            }
            EXPECT_EQ(expected, 33u * 32 + 2);
            ASSERT_EQ(leaves.size(), 34u);
            // The last child of the first interior node continues with the second's first.
            EXPECT_EQ(leaves[31]->ParentNode(), first);
            EXPECT_EQ(first->NextChild(31), leaves[32]);
            EXPECT_NE(leaves[32]->ParentNode(), first);
            // And back again, crossing the same boundary the other way.
            size_t at = leaves.size() - 1;
            for (COdbNode* leaf = leaves[at]; at > 0; --at) {
                leaf = leaf->ParentNode()->PreviousChild(static_cast<int>(leaf->fID));
                ASSERT_EQ(leaf, leaves[at - 1]) << at;
            }
            EXPECT_EQ(leaves[0]->ParentNode()->PreviousChild(0), nullptr);
            EXPECT_EQ(leaves[33]->NextLeaf(), nullptr);
            EXPECT_EQ(leaves[32]->PreviousLeaf(), leaves[31]);
            for (size_t i = 0; i < leaves.size(); ++i)
                COdbPersist::Unhold();
        });
    }),
              0);
}

TEST(OdbTree, RemovingMergesCollapsesAndEmptiesTheTree)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    for (uint32_t k = 1; k <= 64; ++k)
        ASSERT_EQ(t.Insert(k), 0);
    // Siblings of 32: taking one leaf down to 15 entries cannot merge (15 + 32 > 32).
    for (uint32_t k = 1; k <= 17; ++k)
        ASSERT_EQ(t.Remove(k), 0);
    COdbNode* root = nullptr;
    ASSERT_EQ(OdbRun([&] { root = t.db->GetClassRoot(false); }), 0);
    ASSERT_EQ(root->fCount, 2);
    EXPECT_EQ(t.Check(), 0);
    // The right leaf down to 15 entries too: now 15 + 15 fit, the leaves merge and the
    // root left with one child hands it the root's place.
    for (uint32_t k = 33; k <= 49; ++k)
        ASSERT_EQ(t.Remove(k), 0);
    ASSERT_EQ(OdbRun([&] { root = t.db->GetClassRoot(false); }), 0);
    EXPECT_TRUE(root->fLeaf);
    EXPECT_TRUE(root->fRoot);
    EXPECT_EQ(root->fCount, 30);
    EXPECT_EQ(t.Check(), 0);
    // Emptying the tree clears the root and gives every node's space back: what is left
    // of the file is free ranges and the free-space tree's own nodes.
    for (int32_t k : t.Keys())
        ASSERT_EQ(t.Remove(static_cast<uint32_t>(k)), 0);
    ASSERT_EQ(OdbRun([&] { root = t.db->GetClassRoot(false); }), 0);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(t.db->fClassTreeMark, 0u);
    ASSERT_EQ(t.Commit(), 0);
    ASSERT_EQ(t.Reopen(), 0);
    OdbCheckReport report;
    ASSERT_EQ(t.Check(&report), 0);
    EXPECT_EQ(t.db->fClassTreeMark, 0u);
    EXPECT_EQ(report.nodeBytes, 264u);  // one free-space leaf
    EXPECT_EQ(report.nodeBytes + report.freeBytes + kOdbHeaderBytes, t.db->GetLength());
    EXPECT_EQ(ReadWholeFile(t.Path()).size(), t.db->GetLength());
}

TEST(OdbTree, SubclassListsKeepRegistrationOrderAcrossInteriorNodes)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    COdbNode* root = nullptr;
    std::vector<int32_t> added;
    std::vector<int32_t> walked;
    ASSERT_EQ(OdbRun([&] {
        t.db->Guarded(true, [&] {
            root = OdbNewSubclass(0, true, nullptr, 20);
            root->fRoot = true;
            // 300 IDs in leaves of 8: more than 32 leaves, so two interior levels.
            for (int32_t i = 0; i < 300; ++i) {
                const int32_t id = (i * 37) % 101 - 30;
                added.push_back(id);
                if (COdbNode* grown = OdbAddSubclass(root, id))
                    root = grown;
            }
            EXPECT_FALSE(root->fLeaf);
            EXPECT_FALSE(static_cast<COdbInode*>(root)->GetChild(0)->fLeaf);
            OdbForEachEntry(
                root,
                [](COdbNode* leaf, int i, void*, void* user) -> void* {
                    static_cast<std::vector<int32_t>*>(user)->push_back(static_cast<COdbSubclass*>(leaf)->ClassAt(i));
                    return nullptr;
                },
                &walked);
        });
    }),
              0);
    EXPECT_EQ(walked, added);
    EXPECT_EQ(OdbCheck(*t.db, {{root, kOdbSubclassClass}}), 0);
    OdbCurrentDatabaseScope current(t.db.get());
    root->Release();
}

TEST(OdbTree, RandomEditsMatchASetAndKeepEveryByteAccountedFor)
{
    TreeDb t;
    ASSERT_EQ(t.Create(), 0);
    std::set<int32_t> model;
    std::mt19937 rng(1234);
    for (int step = 0; step < 3000; ++step) {
        const int32_t key = static_cast<int32_t>(rng() % 1500) - 200;
        if (rng() % 3 != 0) {
            ASSERT_EQ(t.Insert(static_cast<uint32_t>(key)), 0);
            model.insert(key);
        } else {
            ASSERT_EQ(t.Remove(static_cast<uint32_t>(key)), 0);
            model.erase(key);
        }
        if (step % 97 == 0) {
            ASSERT_EQ(t.Commit(), 0);
            OdbCheckReport report;
            ASSERT_EQ(t.Check(&report), 0) << step;
            // Node records and free ranges cover the file exactly.
            ASSERT_EQ(report.nodeBytes + report.freeBytes + kOdbHeaderBytes, t.db->GetLength()) << step;
        } else {
            ASSERT_EQ(t.Check(), 0) << step;
        }
        ASSERT_EQ(t.Keys(), SortedKeys(model)) << step;
        if (step % 500 == 499) {
            ASSERT_EQ(t.Commit(), 0);
            ASSERT_EQ(t.Reopen(), 0);
            ASSERT_EQ(t.Keys(), SortedKeys(model));
        }
    }
}

}  // namespace
