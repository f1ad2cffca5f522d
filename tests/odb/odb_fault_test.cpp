// Fault injection: tree edits, file-space changes and commits run with a read, write,
// truncate or sync failure, or an allocation failure, at the 1st, 2nd, 3rd ... chance,
// once and from then on, until a run completes without reaching the fault. Every run ends
// in 0 or an allowed code, and the file reopens, passes its check and holds the last
// committed state.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "odb_tree_support.h"

namespace {

// Sweeps an injected fault through every point at which it can strike. For each fault kind, once
// and persistent, a loop over n builds a fresh database, commits a known state, arms the nth
// fault, does the work under test, disarms, then reopens and compares. Setup and verification run
// with no fault armed, so a bad result there comes from the work in between. RunScenario does this
// for tree edits; the file-space and journal tests carry loops of their own, because their setup
// and expected state differ.
struct FaultKind {
    const char* name;
    // A mask, so one kind can cover several operations. Arm and Disarm both branch on it and must
    // agree on which injector is in use.
    uint32_t fileOps;  // 0: an allocation fault
};

const FaultKind kKinds[] = {
    {"read", plat::kFileOpRead},
    {"write", plat::kFileOpWrite},
    {"truncate", plat::kFileOpTruncate},
    {"sync", plat::kFileOpSync},
    {"open/lock/remove", plat::kFileOpOpen | plat::kFileOpLock | plat::kFileOpRemove},
    {"allocation", 0},
};

// A result of 0 is also allowed when the fault was hit: the work may get past it, and the callers
// then expect the new state in full.
bool Allowed(int16_t code)
{
    // Injected file faults raise EIO, or ENOSPC for a write.
    return code == 0 || code == EIO || code == ENOSPC || code == kOdbNoMemory || code == kOdbWriteRefused;
}

// Called after the setup, so that n counts chances within the work under test only.
void Arm(const FaultKind& kind, int64_t n, bool persistent)
{
    if (kind.fileOps != 0)
        plat::FileFailAt(n, persistent ? plat::FileFault::Persistent : plat::FileFault::Once, kind.fileOps);
    else
        GlobalMemoryFailAt(n, persistent ? GlobalMemoryFault::Persistent : GlobalMemoryFault::Once);
}

bool Disarm(const FaultKind& kind)
{
    // The answer is taken before the clears below, so it cannot depend on what they reset. Both
    // injectors are cleared, whichever was armed.
    const bool hit = kind.fileOps != 0 ? plat::FileFaultHit() : GlobalMemoryFaultHit();
    plat::FileClearFault();
    GlobalMemoryClearFault();
    return hit;
}

// One scenario: a committed baseline, then a batch of edits and a commit under the fault.
void RunScenario(const std::vector<uint32_t>& baseline, const std::vector<std::pair<bool, uint32_t>>& edits,
                 bool purgeFirst)
{
    // The only two states a reopened file may show: before if anything failed, after if the commit
    // returned 0. A mixture of them fails the key comparison.
    std::set<int32_t> before(baseline.begin(), baseline.end());
    std::set<int32_t> after = before;
    for (const auto& [insert, key] : edits) {
        if (insert)
            after.insert(static_cast<int32_t>(key));
        else
            after.erase(static_cast<int32_t>(key));
    }
    for (const FaultKind& kind : kKinds) {
        for (const bool persistent : {false, true}) {
            bool completed = false;
            // The bound turns a fault that is hit without end into a failed EXPECT below instead
            // of an endless loop.
            for (int64_t n = 1; n < 5000 && !completed; ++n) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " persistent " : " once ") + std::to_string(n));
                TreeDb t;
                ASSERT_EQ(t.Create(), 0);
                for (uint32_t k : baseline)
                    ASSERT_EQ(t.Insert(k), 0);
                ASSERT_EQ(t.Commit(), 0);
                ASSERT_EQ(t.Reopen(), 0);
                if (purgeFirst) {
                    // Asks for 1 GB, more than the cache holds, so the edits have to load their
                    // nodes while the fault is armed.
                    ASSERT_EQ(OdbRun([&] { (void)t.db->Purge(1u << 30); }), 0);
                }

                Arm(kind, n, persistent);
                int16_t code = 0;
                // The first failing edit ends the batch and skips the commit, so the file must
                // still hold the baseline.
                for (const auto& [insert, key] : edits) {
                    code = insert ? t.Insert(key) : t.Remove(key);
                    if (code != 0)
                        break;
                }
                if (code == 0)
                    code = t.Commit();
                // Disarmed before the refused insert and the reopen below, which must run
                // undisturbed.
                const bool hit = Disarm(kind);
                ASSERT_TRUE(Allowed(code)) << code;
                if (code != 0) {
                    // Writes stay refused until the file is opened again.
                    EXPECT_EQ(t.Insert(777777), kOdbWriteRefused);
                }
                // Judged by the hit, not by the code: a run that returns 0 in spite of a fault
                // says nothing about the later chances, so the sweep goes on to n + 1.
                completed = !hit;

                ASSERT_EQ(t.Reopen(), 0);
                ASSERT_EQ(t.Check(), 0);
                // A failed commit may have overwritten part of the file by then; the reopen has to
                // bring back the baseline and remove the journal.
                EXPECT_EQ(t.Keys(), SortedKeys(code == 0 ? after : before));
                EXPECT_FALSE(OdbFile::Exists(t.Path() + "-journal"));
            }
            EXPECT_TRUE(completed) << kind.name;
        }
    }
}

// The baseline is 0, 4 ... 156 and the edits add 1, 5 ... 157. Each new key falls right behind an
// old one, so inserts land all over the tree and not just at its end.
TEST(OdbFault, GrowingATreeThroughSplits)
{
    std::vector<uint32_t> baseline;
    for (uint32_t k = 0; k < 40; ++k)
        baseline.push_back(k * 4);
    std::vector<std::pair<bool, uint32_t>> edits;
    for (uint32_t k = 0; k < 40; ++k)
        edits.emplace_back(true, k * 4 + 1);
    RunScenario(baseline, edits, false);
}

TEST(OdbFault, ShrinkingATreeThroughMergesAndFrees)
{
    std::vector<uint32_t> baseline;
    for (uint32_t k = 0; k < 100; ++k)
        baseline.push_back(k);
    std::vector<std::pair<bool, uint32_t>> edits;
    for (uint32_t k = 0; k < 100; k += 2)
        edits.emplace_back(false, k);
    // An insert after 50 removals, so the batch also adds to the tree it has just shrunk. The 50
    // odd keys and 1000 remain.
    edits.emplace_back(true, 1000);
    RunScenario(baseline, edits, true);
}

// Records are split by index modulo 3: remainder 0 is freed and committed in the setup, remainder
// 1 is freed under the fault, remainder 2 stays in use. A range freed under the fault therefore
// lies right behind a free one and has to merge with it.
TEST(OdbFault, AllocatingAndFreeingFileSpace)
{
    for (const FaultKind& kind : kKinds) {
        for (const bool persistent : {false, true}) {
            bool completed = false;
            for (int64_t n = 1; n < 5000 && !completed; ++n) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " persistent " : " once ") + std::to_string(n));
                TreeDb t;
                ASSERT_EQ(t.Create(), 0);
                std::vector<uint32_t> places;
                ASSERT_EQ(OdbRun([&] {
                    t.db->Guarded(true, [&] {
                        for (int i = 0; i < 80; ++i)
                            places.push_back(OdbAllocateFileSpace(8 + (i % 5) * 24));
                    });
                }),
                          0);
                // The caller has to give the length again, so this expression must match the one
                // used for allocating: 8, 32, 56, 80, 104 and round again.
                for (size_t i = 0; i < places.size(); i += 3)
                    ASSERT_EQ(OdbRun([&] { t.db->FreeRange(places[i], 8 + (i % 5) * 24); }), 0);
                ASSERT_EQ(t.Commit(), 0);
                ASSERT_EQ(t.Reopen(), 0);
                const uint32_t committedLength = t.db->GetLength();

                Arm(kind, n, persistent);
                int16_t code = 0;
                for (size_t i = 1; i < places.size() && code == 0; i += 3)
                    code = OdbRun([&] { t.db->FreeRange(places[i], 8 + (i % 5) * 24); });
                if (code == 0) {
                    code = OdbRun([&] {
                        t.db->Guarded(true, [&] {
                            for (int i = 0; i < 20; ++i)
                                (void)OdbAllocateFileSpace(16 + i * 8);
                        });
                    });
                }
                if (code == 0)
                    code = t.Commit();
                const bool hit = Disarm(kind);
                ASSERT_TRUE(Allowed(code)) << code;
                completed = !hit;

                ASSERT_EQ(t.Reopen(), 0);
                ASSERT_EQ(t.Check(), 0);
                // There are no keys to compare here, so the file length stands for the committed
                // state. After a success it may rightly differ.
                if (code != 0) {
                    EXPECT_EQ(t.db->GetLength(), committedLength);
                }
            }
            EXPECT_TRUE(completed) << kind.name;
        }
    }
}

TEST(OdbFault, RollingBackAJournalThatOpenFindsLeftBehind)
{
    for (const FaultKind& kind : kKinds) {
        for (const bool persistent : {false, true}) {
            bool completed = false;
            for (int64_t n = 1; n < 5000 && !completed; ++n) {
                SCOPED_TRACE(std::string(kind.name) + (persistent ? " persistent " : " once ") + std::to_string(n));
                TreeDb t;
                ASSERT_EQ(t.Create(), 0);
                std::set<int32_t> model;
                for (uint32_t k = 0; k < 80; ++k) {
                    ASSERT_EQ(t.Insert(k * 2), 0);
                    model.insert(static_cast<int32_t>(k * 2));
                }
                ASSERT_EQ(t.Commit(), 0);
                // Removes multiples of 4: k = 1 and k = 2 both give 4, and k = 79 gives 160, which
                // was never stored. Removing an absent key must return 0 as well.
                for (uint32_t k = 0; k < 80; ++k)
                    ASSERT_EQ(t.Remove(k * 2 + (k % 2) * 2), 0);
                // The commit stops after its journal holds old bytes and some records
                // have been overwritten.
                plat::FileFailAt(8, plat::FileFault::Persistent, plat::kFileOpWrite);
                ASSERT_EQ(t.Commit(), ENOSPC);
                // Lifts the fault that broke the commit, so that the one armed next strikes only
                // the reopen.
                plat::FileClearFault();
                ASSERT_TRUE(OdbFile::Exists(t.Path() + "-journal"));

                Arm(kind, n, persistent);
                const int16_t code = t.Reopen();
                const bool hit = Disarm(kind);
                // Only here may the open itself be what fails, hence the extra code.
                ASSERT_TRUE(Allowed(code) || code == kOdbNeedsRecovery) << code;
                completed = !hit;

                // Rolling back must be repeatable: wherever the first attempt stopped, this one
                // has to finish from the same journal.
                ASSERT_EQ(t.Reopen(), 0);
                ASSERT_EQ(t.Check(), 0);
                // The model still holds all 80 keys, since the removals were never committed. The
                // outcome is the same whether the faulted reopen succeeded or not.
                EXPECT_EQ(t.Keys(), SortedKeys(model));
                EXPECT_FALSE(OdbFile::Exists(t.Path() + "-journal"));
            }
            EXPECT_TRUE(completed) << kind.name;
        }
    }
}

}  // namespace
