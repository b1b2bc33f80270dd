#pragma once
// Replaces the global allocator of one test program with malloc plus a hook
// the test installs, to count allocations or to refuse them. The
// replacement must exist once per program: include this header in exactly
// one of its source files.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace qv::test {

// Called before every operator new; may throw std::bad_alloc to refuse.
using AllocationHook = void (*)(std::size_t size);
inline std::atomic<AllocationHook> g_allocation_hook{nullptr};

inline void* hooked_allocation(std::size_t size) {
  if (AllocationHook hook = g_allocation_hook.load(std::memory_order_relaxed)) hook(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace qv::test

// gcc, inlining these, takes the free() of what this operator new returned
// for a mismatch; both sides are this header's and match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return qv::test::hooked_allocation(size); }
void* operator new[](std::size_t size) { return qv::test::hooked_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
