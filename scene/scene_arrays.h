#pragma once

// Making and dropping the framework arrays the scene's records own. A failed Init leaves
// nothing behind, so callers only test for null; dropping clears the owner's pointer.

#include <cstdint>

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
