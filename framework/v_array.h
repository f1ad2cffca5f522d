// V_Array: the growable array of fixed-size elements behind every list of the program,
// held by value in one zero-filled block of global memory.
//
// The block never grows in place: growth allocates a larger zero-filled block, copies
// the bytes in use and frees the old one, so the element pointer changes. While the
// lock count is above 0 the block must not move: growth answers kArrayLocked instead.
// Spans or pointers into the elements are valid only under a lock (ArrayLock) or while
// nothing can grow the array. Elements are plain bytes: copied with byte moves and
// compared byte by byte, never interpreted.
//
// Results: 0 (or an index) for success, or one of the codes below. A failed call
// changes nothing. Pointer lists use pointer-sized elements; V_TypedArray<T> checks the
// element size at compile time.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/v_object.h"

// Result codes of every array operation. Frozen: callers all over the program test them.
constexpr int32_t kArrayLocked = -1;       // the array (or the target array) is locked
constexpr int32_t kArrayOutOfRange = -2;   // an index lies outside the valid range
constexpr int32_t kArrayNotFound = -3;     // Find met no equal element
constexpr int32_t kArrayOutOfMemory = -4;  // no block could be had

// Append and Insert on a full block grow it by one grow step until the block holds this
// many elements, then by half its capacity (rounded up to whole grow steps). SetCount and
// Init size the block to whole grow steps exactly.
constexpr int32_t kArrayGeometricFrom = 256;

class V_Array : public V_Object {
public:
    // Writes the element bytes (count × elementSize, raw, memory order, no header) or
    // reads them into the existing elements: a reader sets the count first (SetCount).
    // Holds a lock during the transfer; returns the stream's result.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;

    // Sets up `count` zero elements of `elementSize` bytes (> 0); a grow step of 0
    // becomes 1. Returns 0, kArrayOutOfRange for a negative count, or kArrayOutOfMemory
    // (the array is then empty and without a block; a later growth tries again).
    [[nodiscard]] virtual int32_t Init(int32_t count, int32_t elementSize, int32_t growStep);
    // As Init, over `block`: `blockCapacity` zero-filled elements (at least `count`) that
    // the caller made together with the array's owner and keeps for the array's life. The
    // array never frees a lent block; its first growth moves to a block of its own.
    // Returns 0 or kArrayOutOfRange (a negative count, or more than the block holds).
    [[nodiscard]] int32_t InitOver(void* block, int32_t blockCapacity, int32_t count, int32_t elementSize,
                                   int32_t growStep);
    // Frees the block (unless lent) and the array, whatever the lock count.
    void Destroy() override;

    // Copies `elementSize` bytes from `element` to the end. Returns the new index, or
    // kArrayLocked / kArrayOutOfMemory when the block is full and cannot grow. A locked
    // array that still has room accepts the element.
    [[nodiscard]] virtual int32_t Append(const void* element);
    // Inserts before `index` (0 to count; count appends). Returns 0 (not the index),
    // kArrayOutOfRange, kArrayLocked or kArrayOutOfMemory.
    [[nodiscard]] virtual int32_t Insert(int32_t index, const void* element);
    // Removes the element at `index`, moving the later ones down; the vacated last slot
    // keeps its bytes. Ignores the lock count (nothing moves). 0 or kArrayOutOfRange.
    [[nodiscard]] virtual int32_t Remove(int32_t index);
    // Overwrites the element at `index`. 0 or kArrayOutOfRange.
    [[nodiscard]] virtual int32_t Set(int32_t index, const void* element);
    // Reverses the order of the elements.
    virtual void Reverse();
    // Sort order: positive when `a` sorts after `b`, 0 when equal, negative otherwise.
    // The base answers 0; subclasses that sort override it.
    [[nodiscard]] virtual int32_t Compare(const void* a, const void* b);

    // Index of the first element whose bytes equal `element`'s, or kArrayNotFound.
    [[nodiscard]] int32_t Find(const void* element) const;
    // Makes the count n, growing the block when n exceeds the capacity. Shrinking keeps
    // the block; growing inside the capacity shows whatever bytes lie there (zero in a
    // fresh block, old bytes of removed elements otherwise). Returns 0, kArrayLocked
    // (whenever locked, even to shrink), kArrayOutOfRange (n < 0) or kArrayOutOfMemory.
    [[nodiscard]] int32_t SetCount(int32_t n)
    {
        // Inline for the lists the walk frame resizes every frame within their room.
        if (lockCount <= 0 && n >= 0 && n <= capacity) {
            count = n;
            byteLength = n * elementSize;
            return 0;
        }
        return SetCountGrowing(n);
    }
    // Makes room for at least n elements without changing the count, the room zero-filled
    // as every growth's. Returns 0, kArrayLocked, kArrayOutOfRange (n < 0) or
    // kArrayOutOfMemory (nothing changed).
    [[nodiscard]] int32_t Reserve(int32_t n);
    // Makes room for at least n elements without changing the count, by resizing the
    // block where it lies when the allocator can (large blocks are remapped, not
    // copied). Unlike every other growth, the room gained is NOT zeroed: SetCount into it
    // shows arbitrary bytes, so only an owner that writes every element it exposes may
    // use it (the memory stream's byte buffer). Returns 0, kArrayLocked, kArrayOutOfRange
    // (n < 0 or too large) or kArrayOutOfMemory (nothing changed).
    [[nodiscard]] int32_t ReserveUnzeroed(int32_t n);
    // Copies the element at `index` into `out`. 0 or kArrayOutOfRange.
    [[nodiscard]] int32_t Get(int32_t index, void* out) const;
    // Exchanges two elements. 0 or kArrayOutOfRange.
    [[nodiscard]] int32_t Swap(int32_t i, int32_t j);
    // Makes `target` a copy of this array (element size, grow step, count, elements);
    // the target keeps its block when it is big enough. Returns 0, kArrayLocked when the
    // target is locked, or kArrayOutOfMemory when it cannot grow (target unchanged).
    [[nodiscard]] int32_t CopyTo(V_Array& target) const;

    // Increments the lock count and returns the element pointer; Unlock decrements it.
    // An unbalanced Unlock leaves a negative count, which counts as unlocked.
    [[nodiscard]] void* Lock();
    void Unlock();
    // The element pointer without locking, for code that does not grow the array while
    // it uses the pointer. Null only when no block could be had.
    [[nodiscard]] void* Data() const { return data; }
    [[nodiscard]] int32_t Count() const { return count; }
    [[nodiscard]] int32_t ElementSize() const { return elementSize; }
    [[nodiscard]] int32_t Capacity() const { return capacity; }
    [[nodiscard]] int32_t GrowStep() const { return growStep; }
    [[nodiscard]] int32_t LockCount() const { return lockCount; }
    [[nodiscard]] bool BlockLent() const { return blockLent != 0; }

    // Sorts in place with the virtual Compare, the pivot always its first argument,
    // under a lock. Not stable: elements equal to a pivot end up on its right. The
    // order of results is fixed by the algorithm (files and lists rely on it).
    void Sort();
    // Inserts every element of `source` at `index`, keeping their order, through the
    // virtual Insert. Returns 0, or kArrayOutOfMemory when no scratch element could be
    // had (nothing inserted). Results of the single inserts are not collected.
    [[nodiscard]] int32_t InsertAll(const V_Array& source, int32_t index);
    // Removes elements first to last inclusive through the virtual Remove; nothing when
    // last < first.
    void RemoveRange(int32_t first, int32_t last);

protected:
    // Released only through Destroy, never as a local.
    ~V_Array() override = default;

    [[nodiscard]] uint8_t* ElementAt(int32_t index) const
    {
        return data + static_cast<int64_t>(index) * elementSize;
    }
    // Lets the elements go, their block freed unless it was lent (InitOver), and leaves the
    // array empty: for a list whose record lives in a block it does not own, and so is
    // never deleted itself.
    void ReleaseElements();

    // Fields in the design's order; all zero is a valid "not yet set up" array.
    uint8_t* data = nullptr;   // element block; null only when none could be had
    int32_t count = 0;         // elements in use
    int32_t elementSize = 0;   // bytes per element
    int32_t capacity = 0;      // elements the block holds
    int32_t byteLength = 0;    // always count × elementSize
    int32_t growStep = 0;      // elements added per growth, at least 1 after Init
    int32_t lockCount = 0;     // above 0: the block must not move
    uint8_t blockLent = 0;     // 1: data is the caller's (InitOver), never freed here

private:
    // Moves the contents into a fresh block of `newCapacity` elements, opening a gap of
    // one element at `gapIndex` when it is >= 0. Returns 0 or kArrayOutOfMemory
    // (nothing changed).
    [[nodiscard]] int32_t Regrow(int32_t newCapacity, int32_t gapIndex);
    // Debug check of the invariants listed at the top of v_array.cpp.
    void AssertValid() const;
    // SetCount's answer when it cannot just move the count: locked, negative, or growing.
    [[nodiscard]] int32_t SetCountGrowing(int32_t n);
    void QuickSort(int32_t lo, int32_t hi);
    void SwapBytes(uint8_t* a, uint8_t* b) const;

    friend class V_ArrayLock;
};

// Holds a lock on an array for a scope and hands out its element pointer.
class V_ArrayLock {
public:
    explicit V_ArrayLock(V_Array& array) : array_(array), data_(array.Lock()) {}
    ~V_ArrayLock() { array_.Unlock(); }
    V_ArrayLock(const V_ArrayLock&) = delete;
    V_ArrayLock& operator=(const V_ArrayLock&) = delete;
    [[nodiscard]] void* Data() const { return data_; }

private:
    V_Array& array_;
    void* data_;
};

// An array of T by value, T trivially copyable, with the element size fixed to sizeof(T)
// at compile time. Lists of pointers use V_TypedArray<SomeClass*>. Subclasses that sort
// derive from it and override Compare (which still receives element pointers).
template <class T>
class V_TypedArray : public V_Array {
    static_assert(std::is_trivially_copyable_v<T>, "array elements are copied as bytes");

public:
    // Init with the element size fixed to sizeof(T).
    [[nodiscard]] int32_t InitItems(int32_t count, int32_t growStep)
    {
        return Init(count, static_cast<int32_t>(sizeof(T)), growStep);
    }
    // A typed array's element size is sizeof(T) whatever the caller passes.
    [[nodiscard]] int32_t Init(int32_t count, int32_t, int32_t growStep) override
    {
        return V_Array::Init(count, static_cast<int32_t>(sizeof(T)), growStep);
    }
    [[nodiscard]] int32_t AppendItem(const T& item) { return Append(&item); }
    [[nodiscard]] int32_t InsertItem(int32_t index, const T& item) { return Insert(index, &item); }
    [[nodiscard]] int32_t SetItem(int32_t index, const T& item) { return Set(index, &item); }
    [[nodiscard]] int32_t GetItem(int32_t index, T& out) const { return Get(index, &out); }
    [[nodiscard]] int32_t FindItem(const T& item) const { return Find(&item); }
    // The element at `index`, which must be in range (our mistake otherwise), or T{}.
    [[nodiscard]] T Item(int32_t index) const
    {
        T out{};
        // Read in place: lists are walked item by item in the hottest loops (a garden read
        // takes hundreds of thousands), and Get's call and copy of a run-time size cost
        // several times the read itself.
        if (static_cast<uint32_t>(index) < static_cast<uint32_t>(count) && elementSize == sizeof(T)) {
            std::memcpy(&out, ElementAt(index), sizeof(T));
            return out;
        }
        [[maybe_unused]] const int32_t r = Get(index, &out);
        assert(r == 0);
        return out;
    }
};

// A new empty list that grows four items at a time, or null without memory. `List` is a
// V_TypedArray or a class derived from one.
template <class List>
[[nodiscard]] List* NewEmptyList()
{
    auto* list = NewObject<List>();
    if (list != nullptr && list->InitItems(0, 4) != 0) {
        list->Destroy();
        list = nullptr;
    }
    return list;
}
