// The dynamic array: growth by grow steps, locks, result codes, the sort's exact order,
// and what a failed allocation leaves behind.
#include "framework/v_array.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "framework/global_memory.h"
#include "framework/v_stream.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's answer to "is this a live heap block?" (the GCC headers do not declare it).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace {

struct DestroyObject {
    void operator()(V_Object* object) const { object->Destroy(); }
};
template <class T>
using Owned = std::unique_ptr<T, DestroyObject>;

using IntArray = V_TypedArray<int32_t>;

Owned<IntArray> MakeInts(std::vector<int32_t> values, int32_t growStep)
{
    Owned<IntArray> array(NewObject<IntArray>());
    EXPECT_EQ(array->InitItems(0, growStep), 0);
    for (int32_t v : values)
        EXPECT_GE(array->AppendItem(v), 0);
    return array;
}

std::vector<int32_t> Values(const IntArray& array)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < array.Count(); ++i)
        out.push_back(array.Item(i));
    return out;
}

// Exposes the fields so that tests can check the invariants between calls.
class OpenArray : public V_Array {
public:
    int32_t ByteLength() const { return byteLength; }
};

TEST(VArray, InitSizesTheBlockInWholeGrowSteps)
{
    struct Case {
        int32_t count, elementSize, growStep;
        int32_t wantCapacity, wantGrowStep;
    };
    const Case cases[] = {
        {0, 4, 0, 1, 1},        {5, 4, 4, 8, 4},   {8, 4, 4, 8, 4},
        {0, 8, 8, 8, 8},        {1, 1, 4096, 4096, 4096},
        {9, 2, 3, 9, 3},        {10, 2, 3, 12, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Init(" << c.count << ", " << c.elementSize << ", "
                                        << c.growStep << ")");
        Owned<OpenArray> array(NewObject<OpenArray>());
        ASSERT_EQ(array->Init(c.count, c.elementSize, c.growStep), 0);
        EXPECT_EQ(array->Count(), c.count);
        EXPECT_EQ(array->Capacity(), c.wantCapacity);
        EXPECT_EQ(array->GrowStep(), c.wantGrowStep);
        EXPECT_EQ(array->ByteLength(), c.count * c.elementSize);
        const auto* bytes = static_cast<const uint8_t*>(array->Data());
        for (int32_t i = 0; i < c.wantCapacity * c.elementSize; ++i)
            ASSERT_EQ(bytes[i], 0) << i;
    }
}

TEST(VArray, FailedInitLeavesAnEmptyArrayThatALaterGrowthRepairs)
{
    Owned<IntArray> array(NewObject<IntArray>());
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        EXPECT_EQ(array->InitItems(5, 4), kArrayOutOfMemory);
    }
    EXPECT_EQ(array->Count(), 0);
    EXPECT_EQ(array->Capacity(), 0);
    EXPECT_EQ(array->Data(), nullptr);
    EXPECT_EQ(array->ElementSize(), 4);
    EXPECT_EQ(array->GrowStep(), 4);
    EXPECT_EQ(array->AppendItem(7), 0);
    EXPECT_EQ(array->Capacity(), 4);
    EXPECT_EQ(Values(*array), std::vector<int32_t>({7}));
}

// An array set up a second time (a list emptied by starting it over) lets its old block
// go, but never a block its owner lent it.
TEST(VArray, InitAgainFreesTheOldBlockButNotALentOne)
{
#if defined(__SANITIZE_ADDRESS__)
    Owned<IntArray> array = MakeInts({1, 2, 3}, 4);
    void* first = array->Data();
    ASSERT_TRUE(__sanitizer_get_ownership(first));
    ASSERT_EQ(array->InitItems(2, 8), 0);
    EXPECT_FALSE(__sanitizer_get_ownership(first)) << "Init again";
    EXPECT_EQ(Values(*array), std::vector<int32_t>({0, 0}));
    EXPECT_EQ(array->Capacity(), 8);

    void* second = array->Data();
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);
        EXPECT_EQ(array->InitItems(5, 4), kArrayOutOfMemory);
    }
    EXPECT_FALSE(__sanitizer_get_ownership(second)) << "failed Init again";
    EXPECT_EQ(array->Data(), nullptr);
    EXPECT_EQ(array->Count(), 0);

    ASSERT_EQ(array->InitItems(0, 4), 0);
    void* own = array->Data();
    auto storage = std::make_unique<int32_t[]>(4);
    ASSERT_EQ(array->InitOver(storage.get(), 4, 0, sizeof(int32_t), 4), 0);
    EXPECT_FALSE(__sanitizer_get_ownership(own)) << "InitOver after Init";
    ASSERT_EQ(array->InitItems(0, 4), 0);
    EXPECT_TRUE(__sanitizer_get_ownership(storage.get())) << "the lent block stays the owner's";
#else
    GTEST_SKIP() << "needs the address sanitizer to see which blocks are live";
#endif
}

TEST(VArray, AppendGrowsByOneStepIntoANewBlock)
{
    Owned<IntArray> array = MakeInts({}, 3);
    std::vector<int32_t> capacities;
    const void* lastData = array->Data();
    int moves = 0;
    for (int32_t v = 0; v < 10; ++v) {
        ASSERT_EQ(array->AppendItem(v * 11), v);  // answers the new index
        capacities.push_back(array->Capacity());
        if (array->Data() != lastData)
            ++moves;
        lastData = array->Data();
    }
    EXPECT_EQ(capacities, std::vector<int32_t>({3, 3, 3, 6, 6, 6, 9, 9, 9, 12}));
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(Values(*array), std::vector<int32_t>({0, 11, 22, 33, 44, 55, 66, 77, 88, 99}));
}

TEST(VArray, LockForbidsOnlyMovingTheBlock)
{
    // Full array (capacity 4, count 4) and one with room (count 3).
    Owned<IntArray> full = MakeInts({1, 2, 3, 4}, 4);
    Owned<IntArray> roomy = MakeInts({1, 2, 3}, 4);
    (void)full->Lock();
    (void)roomy->Lock();

    const int32_t nine = 9;
    EXPECT_EQ(full->AppendItem(nine), kArrayLocked);
    EXPECT_EQ(full->InsertItem(0, nine), kArrayLocked);
    EXPECT_EQ(full->InsertItem(7, nine), kArrayOutOfRange);  // the range is checked first
    EXPECT_EQ(full->SetCount(2), kArrayLocked);              // even when shrinking
    EXPECT_EQ(Values(*full), std::vector<int32_t>({1, 2, 3, 4}));

    EXPECT_EQ(roomy->AppendItem(nine), 3);
    EXPECT_EQ(roomy->Remove(0), 0);                           // Remove moves no block
    EXPECT_EQ(roomy->InsertItem(0, 5), 0);
    EXPECT_EQ(Values(*roomy), std::vector<int32_t>({5, 2, 3, 9}));

    Owned<IntArray> source = MakeInts({8}, 4);
    EXPECT_EQ(source->CopyTo(*full), kArrayLocked);
    EXPECT_EQ(Values(*full), std::vector<int32_t>({1, 2, 3, 4}));

    // An unbalanced Unlock drives the count negative, which counts as unlocked.
    full->Unlock();
    full->Unlock();
    EXPECT_EQ(full->LockCount(), -1);
    EXPECT_EQ(full->AppendItem(nine), 4);
    roomy->Unlock();
}

TEST(VArray, IndexChecksAnswerOutOfRangeAndChangeNothing)
{
    Owned<IntArray> array = MakeInts({10, 20, 30}, 4);
    int32_t out = -5;
    const int32_t v = 1;
    struct Case {
        const char* what;
        int32_t result;
    };
    const Case cases[] = {
        {"Insert(-1)", array->InsertItem(-1, v)},
        {"Insert(count + 1)", array->InsertItem(4, v)},
        {"Remove(-1)", array->Remove(-1)},
        {"Remove(count)", array->Remove(3)},
        {"Set(count)", array->SetItem(3, v)},
        {"Set(-1)", array->SetItem(-1, v)},
        {"Get(count)", array->GetItem(3, out)},
        {"Get(-1)", array->GetItem(-1, out)},
        {"Swap(0, count)", array->Swap(0, 3)},
        {"Swap(-1, 0)", array->Swap(-1, 0)},
        {"SetCount(-1)", array->SetCount(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, kArrayOutOfRange);
    }
    EXPECT_EQ(out, -5);
    EXPECT_EQ(Values(*array), std::vector<int32_t>({10, 20, 30}));
    EXPECT_EQ(array->FindItem(20), 1);
    EXPECT_EQ(array->FindItem(99), kArrayNotFound);
}

// Find compares whole elements byte for byte at every width, the word-wide widths (8 and
// 16 bytes, searched a word at a time) and the others alike: elements that differ from
// the one sought in their first byte or in their last byte alone are passed over, and the
// first of two equal elements is the one found.
TEST(VArray, FindMatchesWholeElementsOfEveryWidth)
{
    for (const int32_t width : {1, 4, 8, 12, 16, 24}) {
        SCOPED_TRACE(testing::Message() << width << "-byte elements");
        Owned<V_Array> array(NewObject<V_Array>());
        ASSERT_EQ(array->Init(0, width, 4), 0);
        std::vector<uint8_t> sought(static_cast<size_t>(width));
        for (int32_t b = 0; b < width; ++b)
            sought[static_cast<size_t>(b)] = static_cast<uint8_t>(0x40 + b);
        std::vector<uint8_t> firstDiffers = sought, lastDiffers = sought;
        firstDiffers.front() ^= 0x01;
        lastDiffers.back() ^= 0x80;
        EXPECT_EQ(array->Find(sought.data()), kArrayNotFound) << "empty";
        for (const std::vector<uint8_t>* e : {&firstDiffers, &lastDiffers, &lastDiffers, &sought, &sought})
            ASSERT_GE(array->Append(e->data()), 0);
        EXPECT_EQ(array->Find(sought.data()), 3);
        EXPECT_EQ(array->Find(lastDiffers.data()), 1);
        EXPECT_EQ(array->Find(firstDiffers.data()), 0);
        std::vector<uint8_t> absent = sought;
        absent[absent.size() / 2] ^= 0x10;
        EXPECT_EQ(array->Find(absent.data()), kArrayNotFound);
    }
}

// Random operations against a std::vector model, with grow steps small enough that both
// the in-place and the regrow paths of Insert run often.
TEST(VArray, RandomEditsMatchAVectorModel)
{
    std::mt19937 rng(1234);
    for (int32_t growStep : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << "grow step " << growStep);
        Owned<IntArray> array = MakeInts({}, growStep);
        std::vector<int32_t> model;
        for (int step = 0; step < 3000; ++step) {
            const int32_t value = static_cast<int32_t>(rng());
            const int32_t n = static_cast<int32_t>(model.size());
            const int32_t index = n == 0 ? 0 : static_cast<int32_t>(rng() % n);
            switch (rng() % 7) {
            case 0:
                ASSERT_EQ(array->AppendItem(value), n);
                model.push_back(value);
                break;
            case 1: {
                const int32_t at = static_cast<int32_t>(rng() % (n + 1));
                ASSERT_EQ(array->InsertItem(at, value), 0);
                model.insert(model.begin() + at, value);
                break;
            }
            case 2:
                if (n > 0) {
                    ASSERT_EQ(array->Remove(index), 0);
                    model.erase(model.begin() + index);
                }
                break;
            case 3:
                if (n > 0) {
                    ASSERT_EQ(array->SetItem(index, value), 0);
                    model[index] = value;
                }
                break;
            case 4:
                if (n > 0) {
                    const int32_t other = static_cast<int32_t>(rng() % n);
                    ASSERT_EQ(array->Swap(index, other), 0);
                    std::swap(model[index], model[other]);
                }
                break;
            case 5:
                array->Reverse();
                std::reverse(model.begin(), model.end());
                break;
            case 6:
                if (n > 0) {
                    ASSERT_EQ(array->FindItem(model[index]),
                              std::find(model.begin(), model.end(), model[index]) - model.begin());
                }
                break;
            }
            ASSERT_EQ(array->Count(), static_cast<int32_t>(model.size()));
            ASSERT_LE(array->Count(), array->Capacity());
            ASSERT_EQ(array->Capacity() % growStep, 0);
        }
        EXPECT_EQ(Values(*array), model);
    }
}

TEST(VArray, LongListsGrowByHalvesInWholeSteps)
{
    // Appending and inserting one by one must not copy the whole list every few elements:
    // past kArrayGeometricFrom the block grows by half, still in whole grow steps.
    for (const bool atFront : {false, true}) {
        SCOPED_TRACE(atFront ? "insert at the front" : "append");
        Owned<IntArray> array = MakeInts({}, 4);
        const int32_t n = 100000;
        int moves = 0;
        const void* lastData = array->Data();
        for (int32_t v = 0; v < n; ++v) {
            if (atFront)
                ASSERT_EQ(array->InsertItem(0, v), 0);
            else
                ASSERT_EQ(array->AppendItem(v), v);
            if (array->Data() != lastData)
                ++moves;
            lastData = array->Data();
            ASSERT_EQ(array->Capacity() % 4, 0);
        }
        EXPECT_EQ(moves, 63 + 15);  // 4 to 256 in single steps, then 15 growths by half
        EXPECT_LE(array->Capacity(), n + n / 2 + 4);
        ASSERT_EQ(array->Count(), n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(array->Item(i), atFront ? n - 1 - i : i) << i;
    }
}

TEST(VArray, RemovedBytesReappearWhenTheCountGrowsBack)
{
    Owned<IntArray> array = MakeInts({1, 2, 3}, 8);
    ASSERT_EQ(array->Remove(2), 0);
    ASSERT_EQ(array->Remove(0), 0);  // [2]; slot 1 keeps its 2, slot 2 its 3
    ASSERT_EQ(array->SetCount(3), 0);
    EXPECT_EQ(Values(*array), std::vector<int32_t>({2, 2, 3}));
    ASSERT_EQ(array->SetCount(5), 0);              // inside the block: fresh zero bytes
    EXPECT_EQ(array->Item(4), 0);
    ASSERT_EQ(array->SetCount(20), 0);             // a new block keeps the bytes in use
    EXPECT_EQ(array->Capacity(), 24);
    EXPECT_EQ(array->Item(2), 3);
    EXPECT_EQ(array->Item(19), 0);
}

TEST(VArray, ReverseRemoveRangeAndInsertAll)
{
    struct ReverseCase {
        std::vector<int32_t> in, want;
    };
    const ReverseCase reverses[] = {
        {{}, {}}, {{1}, {1}}, {{1, 2}, {2, 1}}, {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}};
    for (const ReverseCase& c : reverses) {
        Owned<IntArray> array = MakeInts(c.in, 4);
        array->Reverse();
        EXPECT_EQ(Values(*array), c.want);
    }

    struct RangeCase {
        int32_t first, last;
        std::vector<int32_t> want;
    };
    const RangeCase ranges[] = {
        {2, 1, {0, 1, 2, 3, 4, 5}}, {1, 3, {0, 4, 5}}, {0, 5, {}}, {5, 5, {0, 1, 2, 3, 4}}};
    for (const RangeCase& c : ranges) {
        SCOPED_TRACE(testing::Message() << "RemoveRange(" << c.first << ", " << c.last << ")");
        Owned<IntArray> array = MakeInts({0, 1, 2, 3, 4, 5}, 4);
        array->RemoveRange(c.first, c.last);
        EXPECT_EQ(Values(*array), c.want);
    }

    Owned<IntArray> target = MakeInts({'x', 'y'}, 1);
    Owned<IntArray> source = MakeInts({'a', 'b', 'c'}, 4);
    EXPECT_EQ(target->InsertAll(*source, 1), 0);
    EXPECT_EQ(Values(*target), std::vector<int32_t>({'x', 'a', 'b', 'c', 'y'}));
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Once);  // the scratch element
        EXPECT_EQ(target->InsertAll(*source, 0), kArrayOutOfMemory);
    }
    EXPECT_EQ(target->Count(), 5);
}

// Every call that grows the block, with its allocation failing: the call answers -4 and
// the array is exactly as before (count, capacity, block and bytes).
TEST(VArray, FailedGrowthChangesNothing)
{
    using Grow = int32_t (*)(IntArray&);
    struct Case {
        const char* what;
        Grow grow;
    };
    const Case cases[] = {
        {"Append", [](IntArray& a) { return a.AppendItem(99); }},
        {"Insert at 0", [](IntArray& a) { return a.InsertItem(0, 99); }},
        {"Insert in the middle", [](IntArray& a) { return a.InsertItem(2, 99); }},
        {"Insert at the end", [](IntArray& a) { return a.InsertItem(4, 99); }},
        {"SetCount", [](IntArray& a) { return a.SetCount(9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<IntArray> array = MakeInts({1, 2, 3, 4}, 4);
        const void* data = array->Data();
        int32_t result = 0;
        {
            GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
            result = c.grow(*array);
        }
        EXPECT_EQ(result, kArrayOutOfMemory);
        EXPECT_EQ(array->Data(), data);
        EXPECT_EQ(array->Capacity(), 4);
        EXPECT_EQ(Values(*array), std::vector<int32_t>({1, 2, 3, 4}));
        EXPECT_EQ(c.grow(*array) >= 0, true);  // and the same call works with memory
    }
}

// A block lent by the array's owner (made in the owner's own allocation) is used in
// place, never freed by the array, and left behind by the first growth; under ASan a
// free of the lent storage or a read of the old one fails the test.
TEST(VArray, LentBlockIsUsedInPlaceAndLeftByTheFirstGrowth)
{
    struct Case {
        const char* what;
        std::function<int32_t(IntArray&)> grow;
        std::vector<int32_t> after;
    };
    const Owned<IntArray> longer = MakeInts({1, 2, 3, 4, 99}, 4);
    const Case cases[] = {
        {"Append", [](IntArray& a) { return a.AppendItem(99); }, {1, 2, 3, 4, 99}},
        {"Insert in the middle", [](IntArray& a) { return a.InsertItem(2, 99); }, {1, 2, 99, 3, 4}},
        {"SetCount", [](IntArray& a) { return a.SetCount(5); }, {1, 2, 3, 4, 0}},
        {"Reserve", [](IntArray& a) { return a.Reserve(5); }, {1, 2, 3, 4}},
        {"ReserveUnzeroed", [](IntArray& a) { return a.ReserveUnzeroed(5); }, {1, 2, 3, 4}},
        {"CopyTo from a longer list", [&longer](IntArray& a) { return longer->CopyTo(a); }, {1, 2, 3, 4, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The owner's storage, heap-allocated so that ASan sees any free of it.
        auto storage = std::make_unique<int32_t[]>(4);
        Owned<IntArray> array(NewObject<IntArray>());
        ASSERT_EQ(array->InitOver(storage.get(), 4, 0, sizeof(int32_t), 4), 0);
        EXPECT_TRUE(array->BlockLent());
        EXPECT_EQ(array->Data(), storage.get());
        for (int32_t v : {1, 2, 3, 4})
            ASSERT_GE(array->AppendItem(v), 0);
        EXPECT_EQ(array->Data(), storage.get()) << "filled in place";
        EXPECT_EQ(std::vector<int32_t>(storage.get(), storage.get() + 4), std::vector<int32_t>({1, 2, 3, 4}));
        {
            // Out of memory: the array keeps the lent block and its contents.
            GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
            EXPECT_EQ(c.grow(*array), kArrayOutOfMemory);
        }
        EXPECT_EQ(array->Data(), storage.get());
        EXPECT_TRUE(array->BlockLent());
        ASSERT_GE(c.grow(*array), 0);
        EXPECT_NE(array->Data(), storage.get());
        EXPECT_FALSE(array->BlockLent());
        EXPECT_EQ(array->Capacity(), 8);
        storage.reset();  // the owner's storage goes first; the array's own block stays
        EXPECT_EQ(Values(*array), c.after);
    }
    // Destroyed while still over the lent block: the storage is the owner's to free.
    auto storage = std::make_unique<int32_t[]>(8);
    IntArray* array = NewObject<IntArray>();
    ASSERT_EQ(array->InitOver(storage.get(), 8, 3, sizeof(int32_t), 4), 0);
    EXPECT_EQ(array->Count(), 3);
    array->Destroy();
    // Counts the block cannot hold are refused.
    Owned<IntArray> refused(NewObject<IntArray>());
    EXPECT_EQ(refused->InitOver(storage.get(), 8, 9, sizeof(int32_t), 4), kArrayOutOfRange);
    EXPECT_EQ(refused->InitOver(storage.get(), 8, -1, sizeof(int32_t), 4), kArrayOutOfRange);
    EXPECT_FALSE(refused->BlockLent());
}

TEST(VArray, CopyToTakesOverSizesAndKeepsABigEnoughBlock)
{
    // Source: 3 elements of 2 bytes, grow step 2. Target: 4-byte elements, capacity 8
    // (32 bytes) which re-expressed is 32 / (2 × 2) = 8 steps of 2 = 16 elements.
    Owned<V_TypedArray<int16_t>> source(NewObject<V_TypedArray<int16_t>>());
    ASSERT_EQ(source->InitItems(0, 2), 0);
    for (int16_t v : {7, -8, 9})
        ASSERT_GE(source->AppendItem(v), 0);
    Owned<IntArray> target = MakeInts({1, 2, 3, 4, 5}, 8);
    const void* block = target->Data();

    ASSERT_EQ(source->CopyTo(*target), 0);
    EXPECT_EQ(target->Data(), block);
    EXPECT_EQ(target->Capacity(), 16);
    EXPECT_EQ(target->ElementSize(), 2);
    EXPECT_EQ(target->GrowStep(), 2);
    EXPECT_EQ(target->Count(), 3);
    EXPECT_EQ(std::memcmp(target->Data(), source->Data(), 6), 0);

    // A target too small for the copy grows; the grow step is the source's.
    Owned<IntArray> big = MakeInts({}, 4);
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_GE(big->AppendItem(i), 0);
    Owned<IntArray> small = MakeInts({1}, 4);
    ASSERT_EQ(big->CopyTo(*small), 0);
    EXPECT_EQ(small->Capacity(), 52);
    EXPECT_EQ(Values(*small), Values(*big));
}

TEST(VArray, CopyToATargetThatCannotGrowLeavesItIntact)
{
    // The target is re-expressed in the source's element size first; if its growth then
    // fails, nothing of the copy may land past its old block, and it must still read as
    // the array it was.
    Owned<IntArray> source = MakeInts({}, 4);
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_GE(source->AppendItem(i), 0);
    Owned<V_TypedArray<int8_t>> target(NewObject<V_TypedArray<int8_t>>());
    ASSERT_EQ(target->InitItems(0, 3), 0);
    for (int8_t v : {1, 2, 3})
        ASSERT_GE(target->AppendItem(v), 0);
    int32_t result = 0;
    {
        GlobalMemoryFaultScope fault(1, GlobalMemoryFault::Persistent);
        result = source->CopyTo(*target);
    }
    EXPECT_EQ(result, kArrayOutOfMemory);
    EXPECT_EQ(target->ElementSize(), 1);
    EXPECT_EQ(target->GrowStep(), 3);
    EXPECT_EQ(target->Capacity(), 3);
    EXPECT_EQ(target->Count(), 3);
    EXPECT_EQ(target->Item(2), 3);
    EXPECT_EQ(target->AppendItem(4), 3);
}

// Elements with a sort key and an identity, so that the order of equal keys shows.
struct Keyed {
    int32_t key;
    int32_t id;
};

class KeyedArray : public V_TypedArray<Keyed> {
public:
    int64_t compares = 0;
    int32_t Compare(const void* a, const void* b) override
    {
        ++compares;
        const auto* x = static_cast<const Keyed*>(a);
        const auto* y = static_cast<const Keyed*>(b);
        return x->key > y->key ? 1 : (x->key < y->key ? -1 : 0);
    }
};

int32_t KeyCompare(const Keyed& a, const Keyed& b)
{
    return a.key > b.key ? 1 : (a.key < b.key ? -1 : 0);
}

// The sort written the plain recursive way, as the program always sorted: the reference
// for the order of results, equal keys included.
void ReferenceQuickSort(std::vector<Keyed>& v, int32_t lo, int32_t hi)
{
    int32_t i = lo + 1;
    int32_t j = hi;
    while (j >= i) {
        while (j >= lo && KeyCompare(v[lo], v[j]) <= 0)
            --j;
        while (i <= hi && KeyCompare(v[lo], v[i]) > 0)
            ++i;
        if (j > i) {
            std::swap(v[i], v[j]);
            ++i;
            --j;
        }
    }
    if (lo < j) {
        std::swap(v[lo], v[j]);
        --j;
        if (lo < j)
            ReferenceQuickSort(v, lo, j);
    }
    if (i < hi)
        ReferenceQuickSort(v, i, hi);
}

Owned<KeyedArray> MakeKeyed(const std::vector<Keyed>& items)
{
    Owned<KeyedArray> array(NewObject<KeyedArray>());
    EXPECT_EQ(array->InitItems(0, 8), 0);
    for (const Keyed& k : items)
        EXPECT_GE(array->AppendItem(k), 0);
    return array;
}

std::vector<std::pair<int32_t, int32_t>> Pairs(const std::vector<Keyed>& v)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Keyed& k : v)
        out.emplace_back(k.key, k.id);
    return out;
}

std::vector<std::pair<int32_t, int32_t>> Pairs(const KeyedArray& a)
{
    std::vector<Keyed> v;
    for (int32_t i = 0; i < a.Count(); ++i)
        v.push_back(a.Item(i));
    return Pairs(v);
}

TEST(VArraySort, SmallCasesAndCompareCounts)
{
    Owned<KeyedArray> three = MakeKeyed({{3, 0}, {1, 1}, {2, 2}});
    three->Sort();
    EXPECT_EQ(Pairs(*three), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {3, 0}}));
    EXPECT_EQ(three->LockCount(), 0);

    for (int n : {0, 1}) {
        Owned<KeyedArray> tiny = MakeKeyed(std::vector<Keyed>(n, Keyed{5, 5}));
        tiny->Sort();
        EXPECT_EQ(tiny->compares, 0) << n << " elements";
    }
}

TEST(VArraySort, OrderMatchesTheRecursiveAlgorithmEqualKeysIncluded)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(rng() % 60);
        const int keyRange = 1 + static_cast<int>(rng() % 8);  // many equal keys
        std::vector<Keyed> items;
        for (int i = 0; i < n; ++i)
            items.push_back({static_cast<int32_t>(rng() % keyRange), i});
        Owned<KeyedArray> array = MakeKeyed(items);
        array->Sort();
        std::vector<Keyed> reference = items;
        if (n > 0)
            ReferenceQuickSort(reference, 0, n - 1);
        ASSERT_EQ(Pairs(*array), Pairs(reference)) << "round " << round;
    }
}

// Runs `work` on a thread with a small stack: the plain recursive sort would need a
// frame per element on sorted input and overflow it.
void RunOnSmallStack(void (*work)(void*), void* arg)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    struct Job {
        void (*work)(void*);
        void* arg;
    } job{work, arg};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      j->work(j->arg);
                      return nullptr;
                  },
                  &job),
              0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

TEST(VArraySort, SortedAndUniformInputsDoNotDeepenTheStack)
{
    // 10 000 sorted elements: a frame per element would far exceed the 256 KB stack.
    // (The sort stays quadratic on such input; only its depth is bounded.)
    const int n = 10000;
    struct Case {
        const char* what;
        int32_t (*key)(int);
    };
    const Case cases[] = {
        {"sorted", [](int i) { return i; }},
        {"reversed", [](int i) { return 10000 - i; }},
        {"all equal", [](int) { return 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Keyed> items;
        for (int i = 0; i < n; ++i)
            items.push_back({c.key(i), i});
        Owned<KeyedArray> array = MakeKeyed(items);
        RunOnSmallStack([](void* a) { static_cast<KeyedArray*>(a)->Sort(); }, array.get());
        for (int32_t i = 1; i < n; ++i)
            ASSERT_LE(array->Item(i - 1).key, array->Item(i).key) << i;
    }
}

TEST(VArray, PointerListsHoldWholePointers)
{
    // Pointers above 4 GB must survive a round trip through the list.
    using PtrArray = V_TypedArray<V_Object*>;
    Owned<PtrArray> list(NewObject<PtrArray>());
    ASSERT_EQ(list->InitItems(0, 4), 0);
    EXPECT_EQ(list->ElementSize(), static_cast<int32_t>(sizeof(void*)));
    auto* high = reinterpret_cast<V_Object*>(uintptr_t{0x7fff12345678});
    ASSERT_EQ(list->AppendItem(high), 0);
    ASSERT_EQ(list->AppendItem(nullptr), 1);
    EXPECT_EQ(list->Item(0), high);
    EXPECT_EQ(list->FindItem(nullptr), 1);
    // Init through the base interface still uses the pointer size.
    Owned<PtrArray> other(NewObject<PtrArray>());
    ASSERT_EQ(static_cast<V_Array&>(*other).Init(0, 4, 4), 0);
    EXPECT_EQ(other->ElementSize(), static_cast<int32_t>(sizeof(void*)));
}

TEST(VArray, SerializeTransfersTheRawElementBytes)
{
    Owned<V_TypedArray<uint16_t>> array(NewObject<V_TypedArray<uint16_t>>());
    ASSERT_EQ(array->InitItems(0, 4), 0);
    for (uint16_t v : {0x1234, 0xABCD})
        ASSERT_GE(array->AppendItem(v), 0);
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(array->Serialize(stream), 0);
    int32_t length = 0;
    (void)stream.GetLength(&length);
    EXPECT_EQ(length, 4);  // no count, no header
    EXPECT_EQ(array->LockCount(), 0);

    // Reading fills the elements the caller made room for; bytes keep memory order.
    Owned<V_TypedArray<uint16_t>> copy(NewObject<V_TypedArray<uint16_t>>());
    ASSERT_EQ(copy->InitItems(0, 4), 0);
    ASSERT_EQ(copy->SetCount(2), 0);
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    ASSERT_EQ(copy->Serialize(stream), 0);
    EXPECT_EQ(copy->Item(0), 0x1234);
    EXPECT_EQ(copy->Item(1), 0xABCD);
}

}  // namespace
