#pragma once
// Counts the allocations a test program makes while `counting` is set, by
// replacing global operator new. The replacements are definitions: include
// this header in one source file of a test program only.

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline std::atomic<bool> counting{false};
inline std::atomic<int> allocations{0};

// Out of line, so the compiler does not pair the frees below with the
// allocations of inlined standard-library code.
[[gnu::noinline]] inline void release(void* p) noexcept { std::free(p); }
[[gnu::noinline]] inline void* take(std::size_t size) noexcept {
    if (counting.load()) allocations.fetch_add(1);
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace allocation_counter

// Every plain form of new and delete is replaced together, so each pair
// matches (the aligned forms stay the library's, as a pair).
void* operator new(std::size_t size) {
    if (void* p = allocation_counter::take(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocation_counter::take(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocation_counter::take(size); }
void operator delete(void* p) noexcept { allocation_counter::release(p); }
void operator delete[](void* p) noexcept { allocation_counter::release(p); }
void operator delete(void* p, std::size_t) noexcept { allocation_counter::release(p); }
void operator delete[](void* p, std::size_t) noexcept { allocation_counter::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocation_counter::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocation_counter::release(p); }
