// A global operator new that counts the heap allocations of each thread (kept in its
// own file, so that the compiler does not pair inlined new/delete calls with malloc/free).
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t tAllocations = 0;
}

std::uint64_t threadAllocations() { return tAllocations; }

void* operator new(std::size_t n) {
    ++tAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
