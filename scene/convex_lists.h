// Small helpers the convex pieces and their separating planes share.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "scene/scene_arrays.h"
#include "scene/vector3.h"

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
inline int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// A null list gives a null pointer here and zero from VertexCount, so a loop bounded by that count
// never dereferences it.
inline const V_Vector3* Vertices(const V_TypedArray<V_Vector3>* list)
{
    return list != nullptr ? static_cast<const V_Vector3*>(list->Data()) : nullptr;
}

inline int32_t VertexCount(const V_TypedArray<V_Vector3>* list)
{
    return list != nullptr ? list->Count() : 0;
}
