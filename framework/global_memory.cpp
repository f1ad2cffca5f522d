// Zero-filled global memory over the C allocator, with the fault hook used by tests.
#include "framework/global_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The fault hook's state. gFailAt counts down to the failing allocation; 0 means off.
// One thread only, as is all of the program's memory handling.
int64_t gFailAt = 0;
bool gFailPersistent = false;
bool gFaultHit = false;
int64_t gAllocCount = 0;

bool HookSaysFail()
{
    ++gAllocCount;
    if (gFailAt == 0)
        return false;
    if (gAllocCount < gFailAt)
        return false;
    if (gAllocCount == gFailAt || gFailPersistent) {
        gFaultHit = true;
        return true;
    }
    return false;
}

// How far the heap's growth has been advised for huge pages; 0 until TuneProgramHeap.
uintptr_t gHeapAdvisedTo = 0;

// Advises the heap's growth since the last call for huge pages while its pages are still
// untouched (they are first touched as blocks are handed out, after this call for the
// block that made the heap grow). A walk frame reads pieces, objects and surfaces spread
// over tens of megabytes; with 4 KB pages most of those lines cost a page walk as well,
// about a fifth of a frame in a large garden.
void AdviseHeapGrowth()
{
    if (gHeapAdvisedTo == 0)
        return;
    const auto top = reinterpret_cast<uintptr_t>(::sbrk(0));  // no system call
    if (top <= gHeapAdvisedTo) {
        gHeapAdvisedTo = top;  // the heap was trimmed: its next growth starts lower
        return;
    }
    const uintptr_t from = gHeapAdvisedTo & ~uintptr_t{4095};
    // Refused advice (huge pages switched off) changes nothing.
    (void)::madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    gHeapAdvisedTo = top;
}

}  // namespace

void TuneProgramHeap()
{
#if defined(__GLIBC__)
    // Start-up and every frame make and free large images (pages, offscreens, textures).
    // Freed memory up to 64 MB is kept for the next ones instead of going back to the
    // system and coming again as fresh pages, each of which costs a fault; start-up takes
    // half the page faults and about half the CPU time so.
    (void)mallopt(M_MMAP_THRESHOLD, 64 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The heap grows 32 MB at a time, so that most of each growth lies in whole huge pages
    // that nothing has touched when it is advised.
    (void)mallopt(M_TOP_PAD, 32 << 20);
    if (const auto top = reinterpret_cast<uintptr_t>(::sbrk(0)); top != UINTPTR_MAX)
        gHeapAdvisedTo = top;
#endif
}

namespace {
int gBulkFrees = 0;
// The C heap's own bound for its quick lists of small freed blocks (its default).
constexpr int kQuickListBytes = 64 * static_cast<int>(sizeof(size_t)) / 4;
}  // namespace

GlobalBulkFree::GlobalBulkFree()
{
#if defined(__GLIBC__)
    if (gBulkFrees++ == 0)
        (void)mallopt(M_MXFAST, 0);
#endif
}

GlobalBulkFree::~GlobalBulkFree()
{
#if defined(__GLIBC__)
    if (--gBulkFrees == 0)
        (void)mallopt(M_MXFAST, kQuickListBytes);
#endif
}

void* GlobalAllocZeroed(size_t bytes)
{
    if (HookSaysFail())
        return nullptr;
    // calloc(0) may answer null; a zero-byte request still gets a block of its own.
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    AdviseHeapGrowth();
    return block;
}

void* GlobalAllocZeroedAligned(size_t bytes, size_t alignment)
{
    if (HookSaysFail())
        return nullptr;
    // aligned_alloc takes a size that is a multiple of the alignment.
    const size_t rounded = (std::max<size_t>(bytes, 1) + alignment - 1) & ~(alignment - 1);
    void* block = std::aligned_alloc(alignment, rounded);
    AdviseHeapGrowth();  // before the fill touches the block's pages
    if (block != nullptr)
        std::memset(block, 0, rounded);
    return block;
}

// Blocks this large that keep growing are long byte buffers (a document being written):
// their first touch would otherwise fault one 4 KB page at a time, which on this
// system costs more than writing the bytes.
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kHugeBlockFrom = 4 * kHugePageBytes;

void* GlobalResizeUnzeroed(void* block, size_t bytes)
{
    if (HookSaysFail())
        return nullptr;
    void* resized = std::realloc(block, bytes == 0 ? 1 : bytes);
    AdviseHeapGrowth();
    if (resized != nullptr && bytes >= kHugeBlockFrom) {
        // Only whole huge pages inside the block; advice that is refused changes nothing.
        const auto begin = reinterpret_cast<uintptr_t>(resized);
        const uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        const uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
        if (last > first)
            (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return resized;
}

namespace {
int64_t gFreedBlocks = 0;
}  // namespace

void GlobalFree(void* block)
{
    if (block != nullptr)
        ++gFreedBlocks;
    std::free(block);
}

int64_t GlobalMemoryFreedBlocks()
{
    return gFreedBlocks;
}

void GlobalMemoryFailAt(int64_t n, GlobalMemoryFault kind)
{
    gFailAt = n < 1 ? 1 : n;
    gFailPersistent = kind == GlobalMemoryFault::Persistent;
    gFaultHit = false;
    gAllocCount = 0;
}

void GlobalMemoryClearFault()
{
    gFailAt = 0;
    gFailPersistent = false;
    gFaultHit = false;
    gAllocCount = 0;
}

int64_t GlobalMemoryAllocCount()
{
    return gAllocCount;
}

bool GlobalMemoryFaultHit()
{
    return gFaultHit;
}
