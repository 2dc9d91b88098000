/*
 * Replaces the global operator new and delete so tests can watch and steer allocations. Every form
 * of new goes through allocate(), which may pause, refuse requests over a size limit or fail one
 * chosen allocation. It counts what it grants per thread and, while any AllocationProbe lives,
 * records the largest size on any thread. The guard classes set thread-local switches in their
 * constructors and clear them in their destructors, so each acts only on the thread that made it.
 */
#include "AllocationProbe.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
std::atomic<int> gProbes{0};
std::atomic<std::size_t> gLargest{0};
thread_local std::size_t tAllocations = 0;
thread_local std::size_t tLimit = 0;  // 0: no limit
thread_local std::size_t tFailAt = 0;  // the allocation count at which one fails; 0: none
thread_local bool tFailed = false;
thread_local unsigned int tPauseMaxUs = 0;  // 0: no pauses
thread_local std::uint32_t tPauseRandom = 0;

void pauseAtRandom() {
    // xorshift32: no allocation, no lock
    tPauseRandom ^= tPauseRandom << 13;
    tPauseRandom ^= tPauseRandom >> 17;
    tPauseRandom ^= tPauseRandom << 5;
    // The modulo makes the pause anywhere from 0 to tPauseMaxUs inclusive: with a maximum of 50
    // the remainder is taken by 51.
    std::this_thread::sleep_for(std::chrono::microseconds(tPauseRandom % (tPauseMaxUs + 1)));
}

void* allocate(std::size_t n) {
    if (tPauseMaxUs != 0) pauseAtRandom();
    if (tLimit != 0 && n > tLimit) return nullptr;
    // Checked before counting, so a refused request does not advance tAllocations. With the count
    // at 10 and nth 3, tFailAt is 13: requests 11 and 12 pass, the next fails and the count stays
    // 12. Clearing tFailAt makes it fire once.
    if (tFailAt != 0 && tAllocations + 1 == tFailAt) {
        tFailAt = 0;
        tFailed = true;
        return nullptr;
    }
    ++tAllocations;
    if (gProbes.load(std::memory_order_relaxed) > 0) {
        std::size_t seen = gLargest.load(std::memory_order_relaxed);
        // Raises gLargest to n unless another thread already stored more; a failed exchange
        // reloads seen and the loop retries.
        while (n > seen && !gLargest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
        }
    }
    // A zero-byte request still gets a distinct non-null block, as operator new must return one.
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace testsupport {

AllocationProbe::AllocationProbe() : mStartCount(tAllocations) {
    // Reset before this probe is counted, so largest() reports sizes seen from here on.
    gLargest = 0;
    ++gProbes;
}
AllocationProbe::~AllocationProbe() { --gProbes; }
std::size_t AllocationProbe::largest() const { return gLargest.load(); }
std::size_t AllocationProbe::countOnThisThread() const { return tAllocations - mStartCount; }

AllocationLimit::AllocationLimit(std::size_t bytes) { tLimit = bytes; }
AllocationLimit::~AllocationLimit() { tLimit = 0; }

AllocationPauses::AllocationPauses(unsigned int maxMicroseconds) {
    static std::atomic<std::uint32_t> seeds{0x9e3779b9u};
    // OR with 1 keeps the seed nonzero, since xorshift stays at zero once there; the shared
    // counter gives each instance a different seed.
    tPauseRandom = seeds.fetch_add(0x6d2b79f5u) | 1u;
    tPauseMaxUs = maxMicroseconds;
}
AllocationPauses::~AllocationPauses() { tPauseMaxUs = 0; }

FailingAllocation::FailingAllocation(std::size_t nth) {
    tFailed = false;
    tFailAt = nth == 0 ? 0 : tAllocations + nth;
}
FailingAllocation::~FailingAllocation() { tFailAt = 0; }
bool FailingAllocation::fired() const { return tFailed; }

}  // namespace testsupport
