#pragma once

// Making and dropping the framework arrays the scene's records own. A failed Init leaves
// nothing behind, so callers only test for null; dropping clears the owner's pointer.

#include <cstdint>
#include <cstring>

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
