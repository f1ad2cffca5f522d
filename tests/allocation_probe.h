// The largest single allocation made while a piece of code runs, for tests that must show
// a reader refuses hostile sizes before it allocates for them, and the number made, for
// code that must run on memory it already has, and the heap in use. It listens to every
// malloc and operator new through AddressSanitizer's allocation hooks, so it works only
// in the sanitised build; elsewhere Available() is false and the size reads 0.
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace allocation_probe {

inline std::atomic<bool>& Listening()
{
    static std::atomic<bool> on{false};
    return on;
}

inline std::atomic<size_t>& Largest()
{
    static std::atomic<size_t> largest{0};
    return largest;
}

inline std::atomic<size_t>& Made()
{
    static std::atomic<size_t> made{0};
    return made;
}

inline void OnAllocate(const volatile void*, size_t bytes)
{
    if (!Listening().load(std::memory_order_relaxed))
        return;
    Made().fetch_add(1, std::memory_order_relaxed);
    size_t seen = Largest().load(std::memory_order_relaxed);
    while (bytes > seen && !Largest().compare_exchange_weak(seen, bytes)) {
    }
}

inline void OnFree(const volatile void*) {}

inline bool Available()
{
#if defined(__SANITIZE_ADDRESS__)
    // The runtime keeps a handful of hook pairs and cannot remove one: install once.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
    return installed;
#else
    return false;
#endif
}

// Runs fn and answers the largest single allocation it made (0 without the hooks).
template <typename Fn>
size_t LargestAllocation(Fn&& fn)
{
    const bool on = Available();
    Largest().store(0);
    Listening().store(on);
    fn();
    Listening().store(false);
    return Largest().load();
}

// Runs fn and answers how many allocations it made (0 without the hooks).
template <typename Fn>
size_t Allocations(Fn&& fn)
{
    const bool on = Available();
    Made().store(0);
    Listening().store(on);
    fn();
    Listening().store(false);
    return Made().load();
}

// The bytes the program's allocations hold now (freed blocks waiting in the sanitiser's
// quarantine are not counted); 0 where neither the sanitiser nor glibc can tell.
inline size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

}  // namespace allocation_probe
