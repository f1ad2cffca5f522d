// Free space of the file: first fit in units of 8, merging, cutting the tail, deferred
// frees, and a random run against an interval model.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "odb_tree_support.h"

namespace {

// Runs the file-space allocator on a fresh database and compares the places it gives and the free
// ranges it lists with worked-out positions or a model. The free list lives in the file it
// describes: the first free that has to be listed takes a 264-byte leaf from the end, and the
// expected lengths count on that. A freed range at the very end is cut off instead of listed, so
// tests that want a listed range keep a used record behind it. Refused frees come back as codes,
// while the other helpers expect success.
class Space {
public:
    Space() { EXPECT_EQ(t.Create(), 0); }

    uint32_t Allocate(int64_t length)
    {
        // Stays 0 if the call fails. 0 is never a valid place, as the header lies there, so it
        // also means that nothing was allocated.
        uint32_t place = 0;
        EXPECT_EQ(OdbRun([&] { t.db->Guarded(true, [&] { place = OdbAllocateFileSpace(length); }); }), 0);
        return place;
    }
    // A limit other than 0 admits only ranges below it, and 0 sets no limit. A range that is found
    // is also taken off the list.
    uint32_t Find(int64_t length, uint32_t limit)
    {
        uint32_t place = 0;
        EXPECT_EQ(OdbRun([&] { t.db->Guarded(true, [&] { place = OdbFindFreeSpace(length, limit); }); }), 0);
        return place;
    }
    // Returns the code instead of expecting 0, so that tests can ask for a refusal.
    int16_t Free(uint32_t position, int64_t length)
    {
        return OdbRun([&] { t.db->FreeRange(position, static_cast<uint32_t>(length)); });
    }
    // The free ranges in order.
    std::vector<std::pair<uint32_t, uint32_t>> Ranges()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        EXPECT_EQ(OdbRun([&] {
            t.db->Guarded(false, [&] {
                OdbForEachEntry(
                    t.db->GetFreeList(),
                    [](COdbNode* leaf, int i, void*, void* user) -> void* {
                        // The callback captures nothing, so the vector reaches it through the user
                        // pointer.
                        const auto& r = static_cast<COdbFreeList*>(leaf)->RangeAt(i);
                        static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->emplace_back(r.position,
                                                                                                     r.length);
                        // Null lets the walk go on to the next entry.
                        return nullptr;
                    },
                    &out);
            });
        }),
                  0);
        return out;
    }
    uint32_t Length() const { return t.db->GetLength(); }

    TreeDb t;
};

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(OdbFreeSpace, AllocationsAreRoundedToEightAndFirstFit)
{
    Space s;
    EXPECT_EQ(s.Allocate(1), 256u);
    EXPECT_EQ(s.Allocate(8), 264u);
    EXPECT_EQ(s.Allocate(9), 272u);
    // 256 + 8 + 8 + 16 = 288: lengths 1, 8 and 9 take 8, 8 and 16 bytes.
    EXPECT_EQ(s.Length(), 288u);
    // Zero and negative lengths take no space, as the next record still starts at 288.
    EXPECT_EQ(s.Allocate(0), 0u);
    EXPECT_EQ(s.Allocate(-4), 0u);
    const uint32_t a = s.Allocate(64);  // 288
    const uint32_t b = s.Allocate(64);  // 352
    const uint32_t c = s.Allocate(64);  // 416
    const uint32_t d = s.Allocate(64);  // 480, the last record
    (void)d;
    ASSERT_EQ(s.Free(a, 64), 0);  // the free-space leaf takes 264 bytes at the end
    const uint32_t leafAt = 544;
    EXPECT_EQ(s.Ranges(), (Ranges{{288, 64}}));
    ASSERT_EQ(s.Free(c, 64), 0);
    EXPECT_EQ(s.Ranges(), (Ranges{{288, 64}, {416, 64}}));
    // Touching on both sides: one range covers all three.
    ASSERT_EQ(s.Free(b, 60), 0);
    // The 60 bytes given are rounded to 64, or a gap of 4 would keep the ranges apart: 352 + 64 =
    // 416 meets the range behind. The merged range ends at 288 + 192 = 480, where d starts.
    EXPECT_EQ(s.Ranges(), (Ranges{{288, 192}}));
    // First fit, splitting the range, then an exact fit that removes it.
    EXPECT_EQ(s.Allocate(40), 288u);
    // The front of the range is handed out and the rest stays listed: 288 + 40 = 328 and 192 - 40
    // = 152.
    EXPECT_EQ(s.Ranges(), (Ranges{{328, 152}}));
    EXPECT_EQ(s.Allocate(152), 328u);
    EXPECT_EQ(s.Ranges(), Ranges{});
    // The leaf stays in the file though it lists nothing now: 544 + 264 = 808.
    EXPECT_EQ(s.Length(), leafAt + 264);
    EXPECT_EQ(s.t.Check(), 0);
}

TEST(OdbFreeSpace, FreeingTheTailShortensTheFile)
{
    Space s;
    const uint32_t a = s.Allocate(16);  // 256
    const uint32_t b = s.Allocate(16);  // 272
    const uint32_t c = s.Allocate(16);  // 288
    ASSERT_EQ(s.Free(c, 16), 0);        // the last record: the file is cut, nothing listed
    EXPECT_EQ(s.Length(), 288u);
    EXPECT_EQ(s.Ranges(), Ranges{});
    // With c cut off, b is the last record and keeps a away from the end, so a has to be listed.
    ASSERT_EQ(s.Free(a, 16), 0);        // a leaf (at 288) now lists {256, 16}
    EXPECT_EQ(s.Ranges(), (Ranges{{256, 16}}));
    const uint32_t d = s.Allocate(16);  // first fit takes the listed range
    EXPECT_EQ(d, 256u);
    EXPECT_EQ(s.t.Check(), 0);
    (void)b;
}

TEST(OdbFreeSpace, AFreeWhileTheTreeChangesIsCarriedOutLater)
{
    Space s;
    const uint32_t a = s.Allocate(32);
    // Keeps a off the end of the file; otherwise the deferred free would shorten the file and list
    // nothing.
    const uint32_t b = s.Allocate(32);
    (void)b;
    ASSERT_EQ(OdbRun([&] {
        s.t.db->Guarded(true, [&] {
            // Set by hand to stand for a free list in the middle of a change. A free arriving now
            // is put off, since listing it would alter the tree being changed.
            gOdbFreeListBusy = true;
            OdbFreeFileSpace(a, 32);
            gOdbFreeListBusy = false;
        });
    }),
              0);
    EXPECT_EQ(s.t.db->fDeferredFrees, 1);
    // Until the deferred actions run, the range is neither in use nor listed.
    EXPECT_EQ(s.Ranges(), Ranges{});
    ASSERT_EQ(OdbRun([&] { s.t.db->RunDeferredActions(); }), 0);
    EXPECT_EQ(s.t.db->fDeferredFrees, 0);
    EXPECT_EQ(s.Ranges(), (Ranges{{a, 32}}));
}

TEST(OdbFreeSpace, ARelocatingSearchNeverMovesARecordUpwards)
{
    Space s;
    const uint32_t a = s.Allocate(64);  // 256
    const uint32_t b = s.Allocate(64);  // 320
    const uint32_t c = s.Allocate(64);  // 384
    s.Allocate(64);                     // 448
    ASSERT_EQ(s.Free(c, 64), 0);
    EXPECT_EQ(s.Find(64, b), 0u);       // the free range at 384 lies above 320
    ASSERT_EQ(s.Free(a, 64), 0);
    EXPECT_EQ(s.Find(64, b), a);
    // The search before took the range at 256, so 384 is the first one left.
    EXPECT_EQ(s.Find(8, 0), c);
    EXPECT_EQ(s.Find(0, 0), 0u);
}

TEST(OdbFreeSpace, DoubleFreesAndRangesOutsideTheFileAreRefused)
{
    Space s;
    const uint32_t a = s.Allocate(64);
    s.Allocate(64);
    s.Allocate(64);
    ASSERT_EQ(s.Free(a, 64), 0);
    // Position 264 lies inside the listed range {256, 64}, so these bytes are free already.
    EXPECT_EQ(s.Free(a + 8, 8), kOdbDamaged);
    // Reopening lifts the refusal that follows a failed write; without it the next call would
    // return kOdbWriteRefused and not its own verdict.
    ASSERT_EQ(s.t.Reopen(), 0);
    EXPECT_EQ(s.Free(100, 8), kOdbDamaged);
    EXPECT_EQ(s.Free(300, 8), kOdbWriteRefused);  // a failed write refuses the next ones
    ASSERT_EQ(s.t.Reopen(), 0);
    // A range that starts exactly at the end of the file is already outside it.
    EXPECT_EQ(s.Free(s.Length(), 8), kOdbDamaged);
}

TEST(OdbFreeSpace, RandomAllocationsAndFreesMatchAnIntervalModel)
{
    Space s;
    std::map<uint32_t, uint32_t> live;  // position -> rounded length
    // A fixed seed, so a failing step can be run again.
    std::mt19937 rng(99);
    for (int step = 0; step < 4000; ++step) {
        // The test for an empty model comes first, as the other branch takes a remainder by its
        // size.
        if (live.empty() || rng() % 2 == 0) {
            const int64_t length = 1 + rng() % 300;
            const uint32_t place = s.Allocate(length);
            ASSERT_GE(place, kOdbHeaderBytes);
            ASSERT_EQ(place % 8, 0u);
            // The first live record at or after place. Live records do not overlap, so checking
            // this neighbour and the one before it is enough; a record at the same place counts as
            // next and fails too.
            auto next = live.lower_bound(place);
            ASSERT_TRUE(next == live.end() || next->first >= place + OdbRound8(static_cast<uint32_t>(length)));
            ASSERT_TRUE(next == live.begin() || std::prev(next)->first + std::prev(next)->second <= place);
            live[place] = OdbRound8(static_cast<uint32_t>(length));
        } else {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            ASSERT_EQ(s.Free(it->first, it->second), 0);
            live.erase(it);
        }
        // Run only now and then, so that other steps work with frees still waiting.
        if (step % 50 == 0) {
            ASSERT_EQ(OdbRun([&] { s.t.db->RunDeferredActions(); }), 0);
        }
        if (step % 10 != 0)
            continue;
        OdbCheckReport report;
        ASSERT_EQ(s.t.Check(&report), 0) << step;
        // Nodes, free ranges, live records and the header must add up to the file length: a lost
        // byte makes the sum too small, one counted twice too large.
        uint64_t liveBytes = 0;
        for (const auto& [p, n] : live)
            liveBytes += n;
        // Pending deferred frees are the only bytes no one accounts for.
        if (s.t.db->fDeferredFrees == 0) {
            ASSERT_EQ(report.nodeBytes + report.freeBytes + liveBytes + kOdbHeaderBytes, s.Length()) << step;
        }
        // The same two-neighbour test, now for each free range against the live records.
        for (const auto& [p, n] : s.Ranges()) {
            auto after = live.lower_bound(p);
            ASSERT_TRUE(after == live.end() || after->first >= p + n) << step;
            ASSERT_TRUE(after == live.begin() || std::prev(after)->first + std::prev(after)->second <= p) << step;
        }
        // The model is kept across the reopen, so the positions and free ranges must survive in
        // the file.
        if (step % 400 == 0) {
            ASSERT_EQ(s.t.Commit(), 0);
            ASSERT_EQ(s.t.Reopen(), 0);
            ASSERT_EQ(s.t.Check(), 0);
        }
    }
}

}  // namespace
