// The dynamic array: growth by whole grow steps into fresh zero-filled blocks, byte-wise
// element moves, and the partition sort every sorted list of the program relies on.
//
// Invariants between calls (checked by AssertValid in debug builds):
//  - byteLength == count × elementSize, 0 <= count <= capacity;
//  - data holds capacity × elementSize bytes, or is null with capacity 0.
#include "framework/v_array.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "framework/global_memory.h"


namespace {

// Capacity for `n` elements: n rounded up to a whole number of grow steps, or -1 when
// that or its byte size does not fit the 32-bit fields.
int32_t RoundedCapacity(int64_t n, int32_t growStep, int32_t elementSize)
{
    // An array that was never set up has a grow step of 0; it grows one element at a time.
    if (growStep < 1)
        growStep = 1;
    const int64_t steps = (n + growStep - 1) / growStep;
    const int64_t capacity = steps * growStep;
    if (capacity > INT32_MAX || capacity * elementSize > INT32_MAX)
        return -1;
    return static_cast<int32_t>(capacity);
}

// Capacity after a growth from `capacity`: one grow step while the array is small, then
// half the capacity again in whole grow steps, so that appending n elements one by one
// copies O(n) bytes in all rather than O(n²) (the world's long child and neighbour lists).
// -1 when it does not fit.
int32_t GrownCapacity(int32_t capacity, int32_t growStep, int32_t elementSize)
{
    int64_t more = growStep < 1 ? 1 : growStep;
    if (capacity >= kArrayGeometricFrom)
        more = std::max<int64_t>(more, capacity / 2);
    const int32_t grown = RoundedCapacity(int64_t{capacity} + more, growStep, elementSize);
    // Near the 32-bit limits fall back to a single step.
    return grown >= 0 ? grown : RoundedCapacity(int64_t{capacity} + std::max(growStep, 1), growStep, elementSize);
}

}  // namespace

void V_Array::AssertValid() const
{
    assert(count >= 0 && count <= capacity);
    assert(static_cast<int64_t>(byteLength) == static_cast<int64_t>(count) * elementSize);
    assert(data != nullptr || capacity == 0);
}

int32_t V_Array::Init(int32_t newCount, int32_t newElementSize, int32_t newGrowStep)
{
    assert(newElementSize > 0 && newGrowStep >= 0);
    if (newCount < 0)
        return kArrayOutOfRange;
    if (newGrowStep <= 0)
        newGrowStep = 1;
    elementSize = newElementSize;
    growStep = newGrowStep;
    lockCount = 0;
    const int32_t cap = RoundedCapacity(newCount == 0 ? newGrowStep : newCount, newGrowStep,
                                        newElementSize);
    void* block = cap < 0 ? nullptr
                          : GlobalAllocZeroed(static_cast<size_t>(cap) * newElementSize);
    // An array set up again lets its old block go, whether or not the new one could be had.
    if (blockLent == 0)
        GlobalFree(data);
    blockLent = 0;
    if (block == nullptr) {
        data = nullptr;
        count = 0;
        capacity = 0;
        byteLength = 0;
        return kArrayOutOfMemory;
    }
    data = static_cast<uint8_t*>(block);
    count = newCount;
    capacity = cap;
    byteLength = newCount * newElementSize;
    return 0;
}

void V_Array::ReleaseElements()
{
    if (blockLent == 0)
        GlobalFree(data);
    data = nullptr;
    blockLent = 0;
    count = 0;
    capacity = 0;
    byteLength = 0;
}

int32_t V_Array::InitOver(void* block, int32_t blockCapacity, int32_t newCount, int32_t newElementSize,
                          int32_t newGrowStep)
{
    assert(block != nullptr && newElementSize > 0 && newGrowStep >= 0);
    if (newCount < 0 || newCount > blockCapacity)
        return kArrayOutOfRange;
    elementSize = newElementSize;
    growStep = newGrowStep <= 0 ? 1 : newGrowStep;
    lockCount = 0;
    if (blockLent == 0 && data != block)
        GlobalFree(data);
    data = static_cast<uint8_t*>(block);
    blockLent = 1;
    count = newCount;
    capacity = blockCapacity;
    byteLength = newCount * newElementSize;
    return 0;
}

void V_Array::Destroy()
{
    if (blockLent == 0)
        GlobalFree(data);
    data = nullptr;
    V_Object::Destroy();
}

int32_t V_Array::Regrow(int32_t newCapacity, int32_t gapIndex)
{
    if (newCapacity < 0)
        return kArrayOutOfMemory;
    auto* block =
        static_cast<uint8_t*>(GlobalAllocZeroed(static_cast<size_t>(newCapacity) * elementSize));
    if (block == nullptr)
        return kArrayOutOfMemory;
    if (byteLength > 0) {
        if (gapIndex < 0) {
            std::memcpy(block, data, static_cast<size_t>(byteLength));
        } else {
            // Build the new contents in one pass: the elements before the gap, then the
            // rest one place later.
            const size_t before = static_cast<size_t>(gapIndex) * elementSize;
            std::memcpy(block, data, before);
            std::memcpy(block + before + elementSize, data + before,
                        static_cast<size_t>(byteLength) - before);
        }
    }
    if (blockLent == 0)
        GlobalFree(data);
    blockLent = 0;
    data = block;
    capacity = newCapacity;
    return 0;
}

int32_t V_Array::Append(const void* element)
{
    if (count == capacity) {
        if (lockCount > 0)
            return kArrayLocked;
        const int32_t r = Regrow(GrownCapacity(capacity, growStep, elementSize), -1);
        if (r != 0)
            return r;
    }
    std::memcpy(ElementAt(count), element, static_cast<size_t>(elementSize));
    byteLength += elementSize;
    ++count;
    AssertValid();
    return count - 1;
}

int32_t V_Array::Insert(int32_t index, const void* element)
{
    if (index < 0 || index > count)
        return kArrayOutOfRange;
    if (count == capacity) {
        if (lockCount > 0)
            return kArrayLocked;
        const int32_t r = Regrow(GrownCapacity(capacity, growStep, elementSize), index);
        if (r != 0)
            return r;
    } else {
        std::memmove(ElementAt(index + 1), ElementAt(index),
                     static_cast<size_t>(count - index) * elementSize);
    }
    std::memcpy(ElementAt(index), element, static_cast<size_t>(elementSize));
    byteLength += elementSize;
    ++count;
    AssertValid();
    return 0;
}

int32_t V_Array::Remove(int32_t index)
{
    if (index < 0 || index >= count)
        return kArrayOutOfRange;
    std::memmove(ElementAt(index), ElementAt(index + 1),
                 static_cast<size_t>(count - index - 1) * elementSize);
    --count;
    byteLength -= elementSize;
    AssertValid();
    return 0;
}

int32_t V_Array::Set(int32_t index, const void* element)
{
    if (index < 0 || index >= count)
        return kArrayOutOfRange;
    std::memcpy(ElementAt(index), element, static_cast<size_t>(elementSize));
    return 0;
}

void V_Array::SwapBytes(uint8_t* a, uint8_t* b) const
{
    std::swap_ranges(a, a + elementSize, b);
}

void V_Array::Reverse()
{
    for (int32_t i = 0; i < count / 2; ++i)
        SwapBytes(ElementAt(i), ElementAt(count - 1 - i));
}

int32_t V_Array::Compare(const void*, const void*)
{
    return 0;
}

namespace {

// The index of the first of `count` elements of `Words` 8-byte words at `data` equal to
// the one at `element`, or kArrayNotFound: byte-wise equality, a word at a time.
template <int Words>
int32_t FindWords(const uint8_t* data, int32_t count, const void* element)
{
    uint64_t want[Words];
    std::memcpy(want, element, sizeof want);
    for (int32_t i = 0; i < count; ++i) {
        uint64_t have[Words];
        std::memcpy(have, data + static_cast<size_t>(i) * sizeof have, sizeof have);
        bool equal = true;
        for (int w = 0; w < Words; ++w)
            equal = equal && have[w] == want[w];
        if (equal)
            return i;
    }
    return kArrayNotFound;
}

}  // namespace

int32_t V_Array::Find(const void* element) const
{
    // Lists of pointers and of pointer pairs are searched most, some of them long (a
    // ground's overlap list holds every bed on it, searched as each bed is linked): those
    // are compared a word at a time instead of through a call for each element.
    if (elementSize == 8)
        return FindWords<1>(data, count, element);
    if (elementSize == 16)
        return FindWords<2>(data, count, element);
    for (int32_t i = 0; i < count; ++i) {
        if (std::memcmp(ElementAt(i), element, static_cast<size_t>(elementSize)) == 0)
            return i;
    }
    return kArrayNotFound;
}

int32_t V_Array::SetCountGrowing(int32_t n)
{
    if (lockCount > 0)
        return kArrayLocked;
    if (n < 0)
        return kArrayOutOfRange;
    if (n > capacity) {
        const int32_t r = Regrow(RoundedCapacity(n, growStep, elementSize), -1);
        if (r != 0)
            return r;
    }
    count = n;
    byteLength = n * elementSize;
    AssertValid();
    return 0;
}

int32_t V_Array::Reserve(int32_t n)
{
    if (lockCount > 0)
        return kArrayLocked;
    if (n < 0)
        return kArrayOutOfRange;
    if (n <= capacity)
        return 0;
    const int32_t r = Regrow(RoundedCapacity(n, growStep, elementSize), -1);
    AssertValid();
    return r;
}

int32_t V_Array::ReserveUnzeroed(int32_t n)
{
    if (lockCount > 0)
        return kArrayLocked;
    if (n < 0)
        return kArrayOutOfRange;
    if (n <= capacity)
        return 0;
    const int32_t newCapacity = RoundedCapacity(n, growStep, elementSize);
    if (newCapacity < 0)
        return kArrayOutOfRange;
    // A lent block is not the allocator's to resize.
    if (blockLent != 0)
        return Regrow(newCapacity, -1);
    void* block = GlobalResizeUnzeroed(data, static_cast<size_t>(newCapacity) * elementSize);
    if (block == nullptr)
        return kArrayOutOfMemory;
    data = static_cast<uint8_t*>(block);
    capacity = newCapacity;
    AssertValid();
    return 0;
}

int32_t V_Array::Get(int32_t index, void* out) const
{
    if (index < 0 || index >= count)
        return kArrayOutOfRange;
    std::memcpy(out, ElementAt(index), static_cast<size_t>(elementSize));
    return 0;
}

int32_t V_Array::Swap(int32_t i, int32_t j)
{
    if (i < 0 || i >= count || j < 0 || j >= count)
        return kArrayOutOfRange;
    if (i != j)
        SwapBytes(ElementAt(i), ElementAt(j));
    return 0;
}

int32_t V_Array::CopyTo(V_Array& target) const
{
    if (target.lockCount > 0)
        return kArrayLocked;
    const int32_t oldCapacity = target.capacity;
    const int32_t oldElementSize = target.elementSize;
    const int32_t oldGrowStep = target.growStep;
    const int32_t oldByteLength = target.byteLength;
    if (target.elementSize != elementSize || target.growStep != growStep) {
        // Re-express the target's block in this array's terms: whole grow steps of this
        // array's elements that fit in the bytes the block has.
        const int64_t blockBytes = static_cast<int64_t>(target.elementSize) * target.capacity;
        const int64_t stepBytes = std::max<int64_t>(1, static_cast<int64_t>(growStep) * elementSize);
        target.capacity = static_cast<int32_t>(blockBytes / stepBytes * growStep);
        target.elementSize = elementSize;
        target.growStep = growStep;
        // The count is replaced below; until then keep the bytes in use within the
        // block, so that a growth copies no more than the old block holds.
        target.byteLength = static_cast<int32_t>(std::min<int64_t>(oldByteLength, blockBytes));
    }
    const int32_t r = target.SetCount(count);
    if (r != 0) {
        // The target could not take the copy: leave it exactly as it was.
        target.capacity = oldCapacity;
        target.elementSize = oldElementSize;
        target.growStep = oldGrowStep;
        target.byteLength = oldByteLength;
        return r;
    }
    if (count > 0)
        std::memmove(target.data, data, static_cast<size_t>(byteLength));  // may be itself
    target.AssertValid();
    return 0;
}

void* V_Array::Lock()
{
    ++lockCount;
    return data;
}

void V_Array::Unlock()
{
    --lockCount;
}

void V_Array::Sort()
{
    V_ArrayLock lock(*this);
    QuickSort(0, count - 1);
}

// The partition follows the program's long-standing order exactly (pivot at lo, left in
// place while partitioning; equal elements go right), since sorted lists are stored and
// shown in that order. Only the order of work differs: the smaller side is sorted by
// recursion and the larger by the loop, so the depth stays logarithmic. The two sides
// are disjoint, so the order in which they are sorted does not change the result.
void V_Array::QuickSort(int32_t lo, int32_t hi)
{
    while (lo < hi) {
        uint8_t* const pivot = ElementAt(lo);
        int32_t i = lo + 1;
        int32_t j = hi;
        while (j >= i) {
            while (j >= lo && Compare(pivot, ElementAt(j)) <= 0)
                --j;
            while (i <= hi && Compare(pivot, ElementAt(i)) > 0)
                ++i;
            if (j > i) {
                SwapBytes(ElementAt(i), ElementAt(j));
                ++i;
                --j;
            }
        }
        // Left side lo..leftHi (empty when leftHi <= lo), right side i..hi.
        int32_t leftHi = j;
        if (lo < j) {
            SwapBytes(pivot, ElementAt(j));
            leftHi = j - 1;
        }
        const int64_t leftSize = static_cast<int64_t>(leftHi) - lo;
        const int64_t rightSize = static_cast<int64_t>(hi) - i;
        if (leftSize < rightSize) {
            if (lo < leftHi)
                QuickSort(lo, leftHi);
            lo = i;
        } else {
            if (i < hi)
                QuickSort(i, hi);
            hi = leftHi;
        }
    }
}

int32_t V_Array::InsertAll(const V_Array& source, int32_t index)
{
    void* scratch = GlobalAllocZeroed(static_cast<size_t>(source.elementSize));
    if (scratch == nullptr)
        return kArrayOutOfMemory;
    // Inserting from the last to the first at one index keeps the source's order.
    for (int32_t n = source.count; n >= 1; --n) {
        if (source.Get(n - 1, scratch) == 0)
            (void)Insert(index, scratch);
    }
    GlobalFree(scratch);
    return 0;
}

void V_Array::RemoveRange(int32_t first, int32_t last)
{
    while (last >= first) {
        (void)Remove(first);
        --last;
    }
}
