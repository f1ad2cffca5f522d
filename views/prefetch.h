// Asking for memory ahead of its use in the walk frame's loops.
#pragma once

// Asks for the cache line holding `p`. Written out on x86, where GCC drops the builtin
// from these loops.
inline void Prefetch(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}
