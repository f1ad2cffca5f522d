// Hostile files: truncations, flipped bytes and crafted damage give a clear code under
// the sanitizers, never a crash, a hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "odb_tree_support.h"

namespace {

// Feeds damaged copies of one good file to the database and accepts only known codes. Fixture
// builds the file and returns its bytes, the tests change a copy, and Exercise writes it out,
// opens it for reading to check and list it, then for writing to edit and commit. Tests that know
// the damage must be noticed also demand kOdbDamaged; the others only ask for a code from this
// list.
bool Clear(int16_t code)
{
    return code == 0 || code == kOdbDamaged || code == EIO || code == kOdbWriteRefused ||
           code == kOdbNeedsNewerFormat || code == kOdbNoMemory || code == kOdbNeedsRecovery;
}

// A small committed file: a two-level tree and a few free ranges.
std::vector<uint8_t> Fixture(TreeDb& t)
{
    EXPECT_EQ(t.Create(), 0);
    // A leaf with a count of 33 is refused below, so 70 keys need several leaves and an interior
    // root. The removals leave 62, still too many for one leaf.
    for (uint32_t k = 0; k < 70; ++k)
        EXPECT_EQ(t.Insert(k * 3), 0);
    EXPECT_EQ(t.Commit(), 0);
    for (uint32_t k = 0; k < 70; k += 9)
        EXPECT_EQ(t.Remove(k * 3), 0);
    // Three free ranges apart from each other, with a used range after the last.
    uint32_t places[6] = {};
    EXPECT_EQ(OdbRun([&] {
        t.db->Guarded(true, [&] {
            for (uint32_t& p : places)
                p = OdbAllocateFileSpace(16);
        });
    }),
              0);
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(OdbRun([&] { t.db->FreeRange(places[i], 16); }), 0);
    EXPECT_EQ(t.Commit(), 0);
    EXPECT_EQ(t.Check(), 0);
    return ReadWholeFile(t.Path());
}

// Opens the file and works on it; every step must end in a clear code.
void Exercise(TreeDb& t, const std::vector<uint8_t>& bytes, bool expectRefusal = false)
{
    // The open database has to let go before its file is replaced.
    t.db.reset();
    std::remove((t.Path() + "-journal").c_str());  // left by a commit the last file broke
    WriteWholeFile(t.Path(), bytes);
    // Read-only first, so that the check and the key walk see the bytes as given, before the
    // second pass edits them.
    int16_t code = t.Reopen(OdbAccess::kRead);
    ASSERT_TRUE(Clear(code)) << code;
    if (code == 0) {
        const int16_t check = t.Check();
        ASSERT_TRUE(Clear(check)) << check;
        if (expectRefusal) {
            EXPECT_EQ(check, kOdbDamaged);
        }
        int16_t keys = 0;
        (void)t.Keys(&keys);
        ASSERT_TRUE(Clear(keys)) << keys;
    } else if (expectRefusal) {
        EXPECT_EQ(code, kOdbDamaged);
    }
    code = t.Reopen(OdbAccess::kReadWrite);
    ASSERT_TRUE(Clear(code)) << code;
    // A refused open leaves nothing to edit.
    if (code != 0)
        return;
    // The fixture holds multiples of 3 without those of 27. So 1 and 4 fall between keys, 9 is
    // there already, 27 was removed and 500 lies past the end; k + 3 also mixes stored keys (12,
    // 30) with absent ones.
    for (uint32_t k : {1u, 4u, 9u, 27u, 500u}) {
        code = t.Insert(k);
        ASSERT_TRUE(Clear(code)) << code;
        code = t.Remove(k + 3);
        ASSERT_TRUE(Clear(code)) << code;
    }
    // Tried even after a failed edit, when kOdbWriteRefused is a proper answer.
    code = t.Commit();
    ASSERT_TRUE(Clear(code)) << code;
}

TEST(OdbHostile, EveryTruncation)
{
    TreeDb t;
    const std::vector<uint8_t> good = Fixture(t);
    ASSERT_GT(good.size(), 600u);
    // Each proper prefix of the file, the empty one included. Refusal is demanded only once a
    // prefix reaches beyond the header.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        Exercise(t, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length)),
                 length > kOdbHeaderBytes);
    }
}

TEST(OdbHostile, EveryByteFlipped)
{
    TreeDb t;
    const std::vector<uint8_t> good = Fixture(t);
    for (size_t at = 0; at < good.size(); ++at) {
        // Inverts the whole byte, its lowest bit or its highest. A flip may leave a well-formed
        // file, for instance with another key, so no refusal is demanded.
        for (uint8_t mask : {0xFF, 0x01, 0x80}) {
            SCOPED_TRACE(testing::Message() << at << " ^ " << int(mask));
            std::vector<uint8_t> bad = good;
            bad[at] ^= mask;
            Exercise(t, bad);
        }
    }
}

// Crafted damage: each refused with kOdbDamaged.
TEST(OdbHostile, CraftedDamageIsRefused)
{
    TreeDb t;
    const std::vector<uint8_t> good = Fixture(t);
    // Numbers are stored with the high byte first: 00 00 01 00 reads as 256. put32 is the inverse.
    auto u32 = [&](const std::vector<uint8_t>& b, size_t at) {
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    const uint32_t freeRoot = u32(good, 4);
    const uint32_t treeRoot = u32(good, 8);
    ASSERT_NE(freeRoot, 0u);
    ASSERT_NE(treeRoot, 0u);
    // The top bit of a node's first byte marks a leaf. The count is at offsets 6 and 7 and the
    // entries start at 8: marks of 4 bytes in an interior node, position and length in a free-list
    // leaf.
    ASSERT_EQ(good[treeRoot] & 0x80, 0);  // an interior root
    ASSERT_GE(good[freeRoot + 7], 2);      // at least two free ranges
    const uint32_t child0 = u32(good, treeRoot + 8);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each change is made to its own copy of the good bytes, so the cases do not add up.
    auto add = [&](const char* name, auto&& change) {
        std::vector<uint8_t> b = good;
        change(b);
        cases.push_back({name, b});
    };
    // Expected to give kOdbDamaged, not kOdbNeedsNewerFormat, though Clear would accept both.
    add("version 700", [&](auto& b) { put32(b, 20, 700); });
    add("count 33 in a leaf", [&](auto& b) { b[child0 + 6] = 0; b[child0 + 7] = 33; });
    add("a child naming its parent", [&](auto& b) { put32(b, treeRoot + 8, treeRoot); });
    // The root's second mark repeats its first, so the same leaf would be reached twice.
    add("a child naming itself twice", [&](auto& b) { put32(b, treeRoot + 12, child0); });
    add("an interior node without children", [&](auto& b) { b[treeRoot + 6] = 0; b[treeRoot + 7] = 0; });
    add("a mark inside the header", [&](auto& b) { put32(b, treeRoot + 8, 100); });
    // The mark itself lies inside the file, but only 4 bytes follow it, too few for a node.
    add("a mark past the end", [&](auto& b) { put32(b, treeRoot + 8, static_cast<uint32_t>(b.size()) - 4); });
    // The second range now starts 8 bytes after the first does, inside it.
    add("overlapping free ranges", [&](auto& b) { put32(b, freeRoot + 16, u32(b, freeRoot + 8) + 8); });
    add("an empty free range", [&](auto& b) { put32(b, freeRoot + 12, 0); });
    add("a free range reaching the end", [&](auto& b) {
        const uint32_t n = b[freeRoot + 7];
        // The last entry: with three ranges it is at 8 + 2 * 8 = 24. Its length is set to end
        // exactly at the end of the file, where free space should have been cut off.
        const size_t last = freeRoot + 8 + (n - 1) * 8;
        put32(b, last + 4, static_cast<uint32_t>(b.size()) - u32(b, last));
    });
    add("a free root in the header", [&](auto& b) { put32(b, 4, 8); });
    add("an ID counter of 0", [&](auto& b) { put32(b, 16, 0); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.db.reset();
        std::remove((t.Path() + "-journal").c_str());
        WriteWholeFile(t.Path(), c.bytes);
        // Damage may show on opening, in the check or in the key walk; the first code that is not
        // 0 is the one judged.
        int16_t code = t.Reopen(OdbAccess::kRead);
        if (code == 0) {
            code = t.Check();
            if (code == 0)
                (void)t.Keys(&code);
        }
        EXPECT_EQ(code, kOdbDamaged);
        Exercise(t, c.bytes);
    }

    // A deep chain of interior nodes, each naming the next: refused past 32 levels.
    std::vector<uint8_t> deep = Header(0, 0, 256, 0, 5, 1024);
    for (uint32_t level = 0; level < 40; ++level) {
        Image node;
        // Level 0 lies at 256 and names 256 + 136 = 392. The last mark names 256 + 40 * 136 =
        // 5696, the end of the file, but the depth limit must stop a walk before that.
        node.U8(0x00).U8(0).U32(1).U16(1).U32(256 + (level + 1) * 136);
        // 8 bytes of node head and room for 32 marks of 4 bytes make 136.
        node.bytes.resize(136, 0);
        deep.insert(deep.end(), node.bytes.begin(), node.bytes.end());
    }
    t.db.reset();
    std::remove((t.Path() + "-journal").c_str());
    WriteWholeFile(t.Path(), deep);
    int16_t code = t.Reopen(OdbAccess::kRead);
    // Opening does not notice the depth, so the check and the key walk must each stop by
    // themselves.
    ASSERT_EQ(code, 0);
    EXPECT_EQ(t.Check(), kOdbDamaged);
    (void)t.Keys(&code);
    EXPECT_EQ(code, kOdbDamaged);
}

}  // namespace
