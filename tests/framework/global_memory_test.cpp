// Global memory: zero-filled blocks and the fault hook the other suites rely on.
#include "framework/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

TEST(GlobalMemory, NewObjectAnswersNullWhenTheAllocationFails)
{
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        EXPECT_EQ(NewObject<Probe>(), nullptr);
        EXPECT_TRUE(GlobalMemoryFaultHit());
    }
    Probe* probe = NewObject<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->a, 0);
    EXPECT_EQ(probe->p, nullptr);
    EXPECT_EQ(probe->tail[12], 0);
    probe->Destroy();  // ASan reports a leak or a bad free if Destroy misses the block
}

}  // namespace
