// Failure frames, the byte-order routines and the fixed text buffer.
#include "odb/odb_fail.h"

#include <cstring>

#include "framework/global_memory.h"

OdbFailFrame* gOdbFailTop = nullptr;
size_t gOdbBytesInUse = 0;
size_t gOdbPurgeStartInUse = 0;
int gOdbPurgePass = 0;
int16_t gOdbFailCode = 0;
const char* gOdbFailMessage = nullptr;

void OdbFail(int32_t code, const char* message)
{
    gOdbFailCode = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(code) & 0xFFFFu));
    gOdbFailMessage = message;
    throw OdbFailure{gOdbFailCode, message};
}

int16_t OdbRunThunk(void (*call)(void*), void* work) noexcept
{
    OdbFailFrame frame;
    try {
        call(work);
        return 0;
    } catch (const OdbFailure& failure) {
        // A code of 0 would read as success; every raiser gives a real one, but a
        // wider value whose low 16 bits are 0 must not slip through as 0.
        return failure.code != 0 ? failure.code : static_cast<int16_t>(kOdbDamaged);
    } catch (const std::bad_alloc&) {
        return kOdbNoMemory;
    }
}

namespace {
void SwapN(const void* source, void* destination, size_t n)
{
    const auto* s = static_cast<const unsigned char*>(source);
    unsigned char tmp[16];
    for (size_t i = 0; i < n; ++i)
        tmp[i] = s[n - 1 - i];
    std::memcpy(destination, tmp, n);  // source and destination may be the same
}
}  // namespace

void OdbSwap4(const void* source, void* destination) { SwapN(source, destination, 4); }
void OdbSwap8(const void* source, void* destination) { SwapN(source, destination, 8); }
void OdbSwap10(const void* source, void* destination) { SwapN(source, destination, 10); }

void COdbFixedString::Assign(const char* text)
{
    if (text == nullptr) {
        fText[0] = '\0';
        return;
    }
    const size_t n = strnlen(text, kCapacity - 1);
    std::memmove(fText, text, n);
    fText[n] = '\0';
}

int COdbFixedString::Equals(const char* text) const
{
    return std::strcmp(fText, text != nullptr ? text : "") == 0 ? 1 : 0;
}

size_t COdbFixedString::Length() const { return std::strlen(fText); }

// ---- Budget ---------------------------------------------------------------------------

void* OdbAllocate(size_t size)
{
    // The pass number belongs to this call; an allocation made inside a purge counts
    // its own and leaves this one's as it was.
    struct PassScope {
        int was = gOdbPurgePass;
        ~PassScope() { gOdbPurgePass = was; }
    } passes;
    int fruitless = 0;
    for (int pass = 1;; ++pass) {
        if (gOdbBytesInUse + size <= kOdbBudgetBytes) {
            if (void* block = GlobalAllocZeroed(size)) {
                gOdbBytesInUse += size;
                return block;
            }
        }
        // Over the budget, or the memory said no: purge, and count a pass that freed
        // nothing. Five such passes in one call end it.
        gOdbPurgePass = pass;
        gOdbPurgeStartInUse = gOdbBytesInUse;
        const size_t before = gOdbBytesInUse;
        const size_t want = gOdbBytesInUse + size > kOdbBudgetBytes ? gOdbBytesInUse + size - kOdbBudgetBytes : size;
        OdbPurgeThroughEnvironment(static_cast<uint32_t>(want));
        if (gOdbBytesInUse == before && ++fruitless >= 5)
            OdbFail(kOdbNoMemory);
    }
}

void OdbFree(void* block, size_t size)
{
    if (block == nullptr)
        return;
    gOdbBytesInUse -= size;
    GlobalFree(block);
}
