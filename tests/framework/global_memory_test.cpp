// Global memory: zero-filled blocks and the fault hook the other suites rely on.
#include "framework/global_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif

#include "framework/v_object.h"

namespace {

TEST(GlobalMemory, BlocksAreZeroFilledEvenAfterReuse)
{
    // Dirty a block, free it, and ask again for the same size: the new one is zero.
    auto* first = static_cast<uint8_t*>(GlobalAllocZeroed(256));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 256; ++i)
        first[i] = 0xA5;
    GlobalFree(first);
    auto* second = static_cast<uint8_t*>(GlobalAllocZeroed(256));
    ASSERT_NE(second, nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(second[i], 0) << i;
    GlobalFree(second);

    void* empty = GlobalAllocZeroed(0);
    EXPECT_NE(empty, nullptr);
    GlobalFree(empty);
    GlobalFree(nullptr);
}

TEST(GlobalMemory, FreedBlocksCountsEveryBlockGivenBackOnceAndNullNever)
{
    // The garden benchmark divides a destroy's time by this count.
    const int64_t before = GlobalMemoryFreedBlocks();
    GlobalFree(GlobalAllocZeroed(24));
    GlobalFree(GlobalAllocZeroedAligned(100, 64));
    void* grown = GlobalResizeUnzeroed(GlobalAllocZeroed(16), 4096);  // the old place is not a free
    ASSERT_NE(grown, nullptr);
    GlobalFree(grown);
    GlobalFree(nullptr);
    {
        const GlobalBulkFree bulk;
        GlobalFree(GlobalAllocZeroed(48));
    }
    EXPECT_EQ(GlobalMemoryFreedBlocks() - before, 4);
}

TEST(GlobalMemory, FaultHookFailsTheNthAllocationOnceOrForGood)
{
    struct Case {
        int64_t n;
        GlobalMemoryFault kind;
        std::vector<bool> expectSuccess;  // for six allocations in a row
    };
    const Case cases[] = {
        {1, GlobalMemoryFault::Once, {false, true, true, true, true, true}},
        {3, GlobalMemoryFault::Once, {true, true, false, true, true, true}},
        {3, GlobalMemoryFault::Persistent, {true, true, false, false, false, false}},
        {7, GlobalMemoryFault::Persistent, {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " persistent="
                                        << (c.kind == GlobalMemoryFault::Persistent));
        GlobalMemoryFaultScope fault(c.n, c.kind);
        std::vector<bool> got;
        for (int i = 0; i < 6; ++i) {
            void* block = GlobalAllocZeroed(16);
            got.push_back(block != nullptr);
            GlobalFree(block);
        }
        EXPECT_EQ(got, c.expectSuccess);
        EXPECT_EQ(GlobalMemoryAllocCount(), 6);
        EXPECT_EQ(GlobalMemoryFaultHit(), c.n <= 6);
    }
    // The scope switched the hook off again.
    void* block = GlobalAllocZeroed(16);
    EXPECT_NE(block, nullptr);
    GlobalFree(block);
}

// An object whose fields must read as zero straight after NewObject.
class Probe : public V_Object {
public:
    int32_t a = 0;
    void* p = nullptr;
    double d = 0;
    int32_t tail[13] = {};
};

// NewObject answers null, and makes nothing, when its one allocation fails.
template <class T>
void ExpectNullWhenTheAllocationFails()
{
    GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
    EXPECT_EQ(NewObject<T>(), nullptr);
    EXPECT_TRUE(GlobalMemoryFaultHit());
}

TEST(GlobalMemory, NewObjectAnswersNullWhenTheAllocationFails)
{
    ExpectNullWhenTheAllocationFails<Probe>();
    Probe* probe = NewObject<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->a, 0);
    EXPECT_EQ(probe->p, nullptr);
    EXPECT_EQ(probe->tail[12], 0);
    probe->Destroy();  // ASan reports a leak or a bad free if Destroy misses the block
}

// An object laid out by cache line: NewObject must start it on one.
class alignas(64) LineProbe : public V_Object {
public:
    int32_t a = 0;
    uint8_t bytes[100] = {};
};

TEST(GlobalMemory, OverAlignedObjectsStartOnTheirAlignmentZeroFilled)
{
    ExpectNullWhenTheAllocationFails<LineProbe>();
    // Several at once, each dirtied and freed, so that later ones reuse dirty blocks.
    for (int round = 0; round < 2; ++round) {
        std::vector<LineProbe*> probes;
        for (int i = 0; i < 8; ++i) {
            LineProbe* probe = NewObject<LineProbe>();
            ASSERT_NE(probe, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(probe) % 64, 0u);
            EXPECT_EQ(probe->a, 0);
            for (const uint8_t b : probe->bytes)
                ASSERT_EQ(b, 0);
            probe->a = -1;
            std::fill(std::begin(probe->bytes), std::end(probe->bytes), uint8_t{0xA5});
            probes.push_back(probe);
        }
        for (LineProbe* probe : probes)
            probe->Destroy();
    }
    // A size that is not a multiple of the alignment is still served whole.
    auto* odd = static_cast<uint8_t*>(GlobalAllocZeroedAligned(70, 64));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % 64, 0u);
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(odd[i], 0) << i;
    GlobalFree(odd);
}

// Small blocks freed inside a bulk free go back to the heap's free space at once, none kept
// in the C heap's quick lists; a nested scope ending leaves the outer one in force, and once
// the outermost ends the quick lists serve again.
TEST(GlobalMemory, BulkFreeKeepsNoSmallBlockBackUntilTheOutermostScopeEnds)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the C heap's own lists are seen in a plain glibc build only";
#else
    // The bytes the quick lists hold after freeing every other one of 64 small blocks
    // (each freed one borders blocks in use, so none is merged away); the rest freed after.
    const auto quickBytes = [] {
        std::vector<void*> blocks;
        for (int i = 0; i < 64; ++i)
            blocks.push_back(GlobalAllocZeroed(48));
        for (size_t i = 0; i < blocks.size(); i += 2)
            GlobalFree(blocks[i]);
        const size_t quick = mallinfo2().fsmblks;
        for (size_t i = 1; i < blocks.size(); i += 2)
            GlobalFree(blocks[i]);
        return quick;
    };
    EXPECT_GT(quickBytes(), 0U) << "outside a scope the quick lists keep small blocks";
    {
        const GlobalBulkFree outer;
        EXPECT_EQ(quickBytes(), 0U);
        {
            const GlobalBulkFree inner;
            EXPECT_EQ(quickBytes(), 0U);
        }
        EXPECT_EQ(quickBytes(), 0U) << "the inner scope's end leaves the outer one in force";
    }
    EXPECT_GT(quickBytes(), 0U) << "the outermost scope's end gives the quick lists back";
#endif
}

}  // namespace
