#pragma once

// Making and dropping the framework arrays the scene's records own. A failed Init leaves
// nothing behind, so callers only test for null; dropping clears the owner's pointer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "framework/v_object.h"
#include "framework/v_array.h"

template <class T>
V_TypedArray<T>* MakeArray(int32_t growStep)
{
    auto* array = NewObject<V_TypedArray<T>>();
    if (array != nullptr && array->InitItems(0, growStep) != 0) {
        array->Destroy();
        return nullptr;
    }
    return array;
}

// A list of `count` zero items whose room for the first `room` of them (at least `count`
// and 1) lies in the list's own block, after its record: a list made at its size and
// seldom grown takes one block to make and to free instead of two. Growing past the room
// moves the items to a block of their own; the room goes with the list. Null without
// memory or for a bad count.
template <class T>
V_TypedArray<T>* MakeArrayWithRoom(int32_t count, int32_t room, int32_t growStep)
{
    using List = V_TypedArray<T>;
    constexpr size_t kItemsAt = (sizeof(List) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    static_assert(alignof(T) <= alignof(std::max_align_t) && alignof(List) <= alignof(std::max_align_t));
    if (count < 0 || room < count || room < 1)
        return nullptr;
    void* block = GlobalAllocZeroed(kItemsAt + static_cast<size_t>(room) * sizeof(T));
    if (block == nullptr)
        return nullptr;
    auto* list = ::new (block) List();
    if (list->InitOver(static_cast<uint8_t*>(block) + kItemsAt, room, count, static_cast<int32_t>(sizeof(T)),
                       growStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

inline V_Array* MakeRecordArray(int32_t elementSize, int32_t growStep)
{
    auto* array = NewObject<V_Array>();
    if (array != nullptr && array->Init(0, elementSize, growStep) != 0) {
        array->Destroy();
        return nullptr;
    }
    return array;
}

template <class A>
void DestroyArray(A*& array)
{
    if (array != nullptr) {
        array->Destroy();
        array = nullptr;
    }
}

// Makes the byte array (a name or data) hold a copy of `bytes`, creating it when absent.
// A negative length, or bytes missing for a positive one, changes nothing; so does a
// failed allocation.
inline void SetArrayBytes(V_TypedArray<uint8_t>*& array, const uint8_t* bytes, int32_t length)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return;
    if (array == nullptr)
        array = MakeArray<uint8_t>(16);
    if (array == nullptr || array->SetCount(length) != 0)
        return;
    if (length > 0)
        std::memcpy(array->Data(), bytes, static_cast<size_t>(length));
}
