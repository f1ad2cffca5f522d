// Zero-filled blocks of global memory: the one allocator behind program objects and the
// element blocks of V_Array, with a test hook that makes allocations fail on demand.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates `bytes` zero-filled bytes (a request of 0 still gets a distinct block).
// Returns null when the memory cannot be had, or when the test hook says this
// allocation fails. The block never moves; release it with GlobalFree.
[[nodiscard]] void* GlobalAllocZeroed(size_t bytes);
// The same, the block starting at a multiple of `alignment` (a power of two): an object
// whose fields are laid out by cache line needs its lines where it expects them.
[[nodiscard]] void* GlobalAllocZeroedAligned(size_t bytes, size_t alignment);

// Releases a block from GlobalAllocZeroed or GlobalAllocZeroedAligned. Null is ignored.
void GlobalFree(void* block);

// Resizes a block from GlobalAllocZeroed (or null, for a new block) to `bytes`, keeping
// its first min(old, new) bytes; the block may move, and bytes past the old size are NOT
// zeroed. Large blocks grow by remapping pages, without copying them. Returns the block,
// or null when the memory cannot be had or the test hook says this allocation fails:
// the old block is then untouched and still owned by the caller.
[[nodiscard]] void* GlobalResizeUnzeroed(void* block, size_t bytes);

// Sets the C heap up for this program's use, once, before its first frame: freed large
// images are kept for the next ones, and the heap's growth is advised for huge pages.
void TuneProgramHeap();

// Held while a great many blocks are freed together (a world destroyed as a whole). Small
// blocks freed meanwhile go straight back to the free space around them, which the blocks
// freed just before them border, instead of waiting in the allocator's quick lists to be
// merged later: that merge visits each block a second time, long after it went cold, as
// often as a freed block joins free space of 64 KB or more. Scopes nest.
class GlobalBulkFree {
public:
    GlobalBulkFree();
    ~GlobalBulkFree();
    GlobalBulkFree(const GlobalBulkFree&) = delete;
    GlobalBulkFree& operator=(const GlobalBulkFree&) = delete;
};

// ---- Testing only ---------------------------------------------------------------------
// Fault injection: after GlobalMemoryFailAt(n, kind), the n-th allocation from now
// (1 = the next one) fails; with GlobalMemoryFault::Persistent every later one fails
// too. GlobalMemoryClearFault switches the hook off. The counter of allocations made
// since the last GlobalMemoryFailAt lets a test see whether its run reached the fault.
enum class GlobalMemoryFault { Once, Persistent };
void GlobalMemoryFailAt(int64_t n, GlobalMemoryFault kind);
void GlobalMemoryClearFault();
// Number of allocations attempted since the last GlobalMemoryFailAt or ClearFault.
[[nodiscard]] int64_t GlobalMemoryAllocCount();
// True when an allocation has failed through the hook since it was last set.
[[nodiscard]] bool GlobalMemoryFaultHit();

// Number of blocks passed to GlobalFree (null aside) since the program started: with a
// count of objects, how many separate blocks freeing them took.
[[nodiscard]] int64_t GlobalMemoryFreedBlocks();

// Scoped form for tests: sets the fault on construction and clears it on exit.
class GlobalMemoryFaultScope {
public:
    GlobalMemoryFaultScope(int64_t n, GlobalMemoryFault kind) { GlobalMemoryFailAt(n, kind); }
    ~GlobalMemoryFaultScope() { GlobalMemoryClearFault(); }
    GlobalMemoryFaultScope(const GlobalMemoryFaultScope&) = delete;
    GlobalMemoryFaultScope& operator=(const GlobalMemoryFaultScope&) = delete;
};
