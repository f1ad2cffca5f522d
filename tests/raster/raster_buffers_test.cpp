// The textured rasteriser's scratch arrays (rings, grows under injected allocation
// failures) and the 16.16 square root.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "framework/global_memory.h"
#include "raster/raster_buffers.h"

namespace {

class RasterBuffersTest : public ::testing::Test {
protected:
    void SetUp() override { InitRasterBuffers(); }
    void TearDown() override
    {
        // The fault is cleared first, so one left armed by a test that stopped early cannot reach
        // the next test.
        GlobalMemoryClearFault();
        FreeRasterBuffers();
    }
};

TEST_F(RasterBuffersTest, FixedSqrt)
{
    // Values are 16.16: 0x40000 is 4.0 and its root 2.0 is 0x20000, while 0x4000 is 0.25 and gives
    // 0.5. Zero and negative inputs return 0.
    const struct {
        Fixed in, out;
    } cases[] = {{0x10000, 0x10000}, {0x40000, 0x20000}, {0x4000, 0x8000}, {0x100000, 0x40000},
                 {0, 0},             {-0x10000, 0},      {INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FixedSqrt(c.in), c.out) << c.in;
    // Relative error below 1/128 over the whole range.
    std::mt19937 rng(7);
    for (int32_t i = 0; i < 20000; ++i) {
        // The random shift of 1 to 31 bits spreads the samples over all magnitudes instead of
        // mostly large ones, and its minimum of 1 keeps them positive as a signed value. Samples
        // shifted down to 0 are skipped.
        const Fixed a = static_cast<Fixed>(rng() >> (1 + rng() % 31));
        if (a <= 0)
            continue;
        const double exact = std::sqrt(a / 65536.0);
        // The added 1/65536 allows one unit of rounding. For a = 1 the root is 1/256, or 256
        // units, so the error must stay below 2 + 1 units.
        EXPECT_LT(std::fabs(FixedSqrt(a) / 65536.0 - exact), exact / 128 + 1.0 / 65536) << a;
    }
}

TEST_F(RasterBuffersTest, RingsTurnThroughFiveArrays)
{
    ASSERT_TRUE(GrowRasterRings(3));
    using Next = void* (*)();
    // The getters return different pointer types; wrapping each in a lambda that yields void* lets
    // one loop test all four.
    const Next rings[] = {[] { return static_cast<void*>(NextSliceUVBuffer()); },
                          [] { return static_cast<void*>(NextSliceVertexBuffer()); },
                          [] { return static_cast<void*>(NextPieceUVBuffer()); },
                          [] { return static_cast<void*>(NextPieceVertexBuffer()); }};
    std::set<void*> all;
    for (const Next next : rings) {
        std::set<void*> seen;
        void* first = next();
        seen.insert(first);
        for (int32_t i = 1; i < kRingSize; ++i)
            seen.insert(next());
        EXPECT_EQ(seen.size(), static_cast<size_t>(kRingSize));
        // The ring has come round to its start, so an array is handed out again after kRingSize
        // calls, and its old contents last no longer than that.
        EXPECT_EQ(next(), first);
        all.insert(seen.begin(), seen.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(4 * kRingSize)) << "rings share no array";
}

TEST_F(RasterBuffersTest, GrowsOnlyForMoreVertices)
{
    ASSERT_TRUE(GrowRasterRings(10));
    ASSERT_TRUE(GrowPieceBuffers(10));
    // Each ring array holds four entries for every vertex asked for, so 10 vertices need at least
    // 40.
    for (int32_t i = 0; i < kRingSize; ++i)
        for (V_Array* a : {gSliceUVRing[i], gSliceVertexRing[i], gPieceUVRing[i], gPieceVertexRing[i]})
            EXPECT_GE(a->Count(), 40);
    const void* before = gSliceUVRing[4]->Data();
    const TexturePair* outBefore = gSliceOutUV;
    // A smaller request succeeds without reallocating or shrinking: the data pointers and counts
    // stay the same, and the recorded capacity remains 10.
    ASSERT_TRUE(GrowRasterRings(6));
    ASSERT_TRUE(GrowPieceBuffers(6));
    EXPECT_EQ(gSliceUVRing[4]->Data(), before);
    EXPECT_EQ(gSliceUVRing[4]->Count(), 40);
    EXPECT_EQ(gSliceOutUV, outBefore);
    EXPECT_EQ(RasterRingCapacity(), 10);
    Point3* face = GetFaceVertexBuffer(7);
    ASSERT_NE(face, nullptr);
    EXPECT_GE(gFaceVertices->Count(), 7);
    EXPECT_EQ(GetFaceVertexBuffer(5), face);
}

// A failure at any allocation of a grow reports failure and records nothing, so the next
// polygon of that size grows again instead of trusting arrays that stayed small.
TEST_F(RasterBuffersTest, FailedGrowsRecordNothing)
{
    // Pairs a grow with the capacity it records, so that one loop can test all three. The face
    // buffer has no separate record; the count of its array stands for it.
    struct Grow {
        const char* name;
        bool (*run)(int32_t);
        int32_t (*capacity)();
    };
    const Grow grows[] = {
        {"rings", [](int32_t n) { return GrowRasterRings(n); }, [] { return RasterRingCapacity(); }},
        {"outputs", [](int32_t n) { return GrowPieceBuffers(n); }, [] { return PieceBufferCapacity(); }},
        {"face", [](int32_t n) { return GetFaceVertexBuffer(n) != nullptr; },
         [] { return gFaceVertices->Count(); }},
    };
    for (const Grow& g : grows) {
        SCOPED_TRACE(g.name);
        int32_t n = 16;
        // k moves the fault one allocation further on each pass, until a grow finishes without
        // meeting it. n has to rise too, because the retry below has already grown the buffers to
        // n and the same size would allocate nothing.
        for (int64_t k = 1;; ++k, n += 16) {
            const int32_t before = g.capacity();
            GlobalMemoryFailAt(k, GlobalMemoryFault::Once);
            const bool grew = g.run(n);
            // Whether the fault was met is read before it is cleared, and only a pass that did not
            // meet it ends the loop.
            const bool hit = GlobalMemoryFaultHit();
            GlobalMemoryClearFault();
            if (!hit) {
                EXPECT_TRUE(grew);
                EXPECT_GE(g.capacity(), n);
                break;
            }
            EXPECT_FALSE(grew) << "fault at allocation " << k;
            EXPECT_EQ(g.capacity(), before);
            // Without the fault the same request succeeds.
            ASSERT_TRUE(g.run(n));
            // Keeps the loop finite if the fault is met on every pass.
            ASSERT_LT(k, 100);
        }
    }
    // Every ring array and output really holds what was recorded.
    for (int32_t i = 0; i < kRingSize; ++i)
        for (V_Array* a : {gSliceUVRing[i], gSliceVertexRing[i], gPieceUVRing[i], gPieceVertexRing[i]})
            EXPECT_GE(a->Count(), 4 * RasterRingCapacity());
}

TEST(RasterBuffers, NothingGrowsWithoutStartUp)
{
    // This test runs without the fixture, so InitRasterBuffers is not called for it; freeing first
    // also removes whatever an earlier user set up. Grows then report false and getters return
    // null.
    FreeRasterBuffers();
    EXPECT_FALSE(GrowRasterRings(4));
    EXPECT_FALSE(GrowPieceBuffers(4));
    EXPECT_EQ(GetFaceVertexBuffer(4), nullptr);
    EXPECT_EQ(NextSliceUVBuffer(), nullptr);
}

}  // namespace
