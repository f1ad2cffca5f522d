// The root of the program's object protocol. Objects are allocated zero-filled by
// NewObject, set up by their class's virtual Init and released by their virtual Destroy.
//
// The protocol, for every class derived from V_Object:
//  1. NewObject<T>(...) takes sizeof(T) zero-filled bytes from global memory and
//     constructs T in them. Constructors do nothing but install the virtual table
//     (stream classes excepted: theirs set the stream's starting fields); every field
//     must therefore be valid when all zero, and is declared with a zero initialiser.
//  2. The creator calls the class's Init with the class's own arguments. All setting up
//     happens there.
//  3. Destroy releases what the object owns and then frees the object. After Destroy
//     the pointer is dead. Destroy must be safe after an Init that failed halfway.
// Overrides of Destroy release their own data and end by calling their base's Destroy;
// V_Object::Destroy runs the destructors and returns the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/global_memory.h"

class V_Stream;

class V_Object {
public:
    // Transfers the object to or from `stream`, the stream's mode deciding the direction.
    // Returns 0 or a negative code. The root transfers nothing and returns 0.
    [[nodiscard]] virtual int32_t Serialize(V_Stream& stream);

    // Releases the object's memory; the pointer is dead afterwards.
    virtual void Destroy();

    V_Object() = default;

protected:
    // Only Destroy ends an object's life (a stream may also live on the stack).
    virtual ~V_Object() = default;

    V_Object(const V_Object&) = delete;
    V_Object& operator=(const V_Object&) = delete;
};

// Allocates a zero-filled T and constructs it with `args` (usually none). Returns null
// when no memory could be had; the protocol reports no such failure, so the creator
// decides what a null object means. The caller owns the result and releases it with
// Destroy.
template <class T, class... A>
[[nodiscard]] T* NewObject(A&&... args)
{
    static_assert(std::is_base_of_v<V_Object, T>, "NewObject makes program objects only");
    void* block = nullptr;
    if constexpr (alignof(T) > alignof(std::max_align_t))
        block = GlobalAllocZeroedAligned(sizeof(T), alignof(T));
    else
        block = GlobalAllocZeroed(sizeof(T));
    if (block == nullptr)
        return nullptr;
    return ::new (block) T(std::forward<A>(args)...);
}
