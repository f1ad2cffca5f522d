// UndoBytes: the name or data bytes an undo action holds for its object or feature, in
// global memory it owns, and whether the array is there at all: the file tells an absent
// name from an empty one, so an undo must give back "absent" too.
//
// The block travels by swapping: Swap stores the held bytes into the target's array and
// keeps what the array held, so applying again undoes, and again redoes.
//
// V_BytesAction gives an action class of either domain the holding: the block freed with
// the action, a copy of its own in every clone, the swap with the target's name or data.
#pragma once

#include <cstdint>
#include <cstring>

#include "document/undo.h"
#include "framework/global_memory.h"
#include "framework/v_array.h"

class UndoBytes {
public:
    // Frees the block; the bytes held become absent.
    void Free()
    {
        GlobalFree(block_);
        block_ = nullptr;
        length_ = 0;
    }
    // After a memberwise copy (a clone): the block is the original's, not this one's.
    void Forget()
    {
        block_ = nullptr;
        length_ = 0;
    }
    // Copies `length` bytes (none for 0 or below) as a present array; 0, or
    // kArrayOutOfMemory with the held bytes unchanged.
    [[nodiscard]] int32_t Set(const uint8_t* bytes, int32_t length)
    {
        uint8_t* copy = nullptr;
        if (!CopyOf(bytes, length, copy))
            return kArrayOutOfMemory;
        GlobalFree(block_);
        block_ = copy;
        length_ = copy != nullptr ? length : 0;
        present_ = true;
        return 0;
    }
    // Makes `other` hold a copy of these bytes, presence included; 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t CopyTo(UndoBytes& other) const
    {
        const int32_t r = other.Set(block_, length_);
        if (r == 0)
            other.present_ = present_;
        return r;
    }
    // Puts the held bytes into `field` (through `store`(bytes, length), or by destroying
    // the array when they are absent) and keeps what `field` held. 0, or
    // kArrayOutOfMemory with nothing changed.
    template <class Store>
    [[nodiscard]] int32_t Swap(V_TypedArray<uint8_t>*& field, Store&& store)
    {
        uint8_t* previous = nullptr;
        const int32_t n = field != nullptr ? field->Count() : 0;
        if (!CopyOf(field != nullptr ? static_cast<const uint8_t*>(field->Data()) : nullptr, n, previous))
            return kArrayOutOfMemory;
        const bool wasPresent = field != nullptr;
        if (!present_) {
            if (field != nullptr)
                field->Destroy();
            field = nullptr;
        } else {
            store(block_, length_);
        }
        GlobalFree(block_);
        block_ = previous;
        length_ = n;
        present_ = wasPresent;
        return 0;
    }

private:
    // A new global block holding the bytes, or null for none; false without memory.
    static bool CopyOf(const uint8_t* bytes, int32_t length, uint8_t*& out)
    {
        out = nullptr;
        if (length <= 0 || bytes == nullptr)
            return true;
        out = static_cast<uint8_t*>(GlobalAllocZeroed(static_cast<size_t>(length)));
        if (out == nullptr)
            return false;
        std::memcpy(out, bytes, static_cast<size_t>(length));
        return true;
    }

    uint8_t* block_ = nullptr;  // global memory, owned; null for no bytes
    int32_t length_ = 0;
    bool present_ = true;  // false: the array is absent (not merely empty)
};

// The name (35) and data (36) actions over the base of their domain, which provides
// CloneAs and ForgetOwned. The subclass supplies the target and the Clone.
template <class Base>
class V_BytesAction : public Base {
public:
    void Release() override
    {
        bytes_.Free();
        Base::Release();
    }
    // Copies the bytes; 0 or kArrayOutOfMemory.
    [[nodiscard]] int32_t SetBlock(const uint8_t* bytes, int32_t length) { return bytes_.Set(bytes, length); }

protected:
    void ForgetOwned() override { bytes_.Forget(); }
    // A clone as T with its own copy of the bytes; null without memory.
    template <class T>
    [[nodiscard]] T* CloneWithBytes() const
    {
        T* copy = this->template CloneAs<T>();
        if (copy != nullptr && bytes_.CopyTo(copy->bytes_) != 0) {
            copy->Release();
            return nullptr;
        }
        return copy;
    }
    // The held bytes swapped with the target's name (35) or data (36). -1 without a
    // target or for other codes; else as UndoBytes::Swap.
    template <class Target>
    [[nodiscard]] int32_t SwapNameOrData(Target* target)
    {
        if (target == nullptr || (this->code_ != 35 && this->code_ != 36))
            return -1;
        if (this->code_ == 35)
            return bytes_.Swap(target->name, [target](const uint8_t* b, int32_t n) { target->SetName(b, n); });
        return bytes_.Swap(target->data, [target](const uint8_t* b, int32_t n) { target->SetData(b, n); });
    }

    UndoBytes bytes_{};
};
