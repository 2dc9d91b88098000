// Measures the allocations made by the code under test: the test executable replaces
// the global operator new (AllocationProbe.cpp).
#pragma once

#include <cstddef>

namespace testsupport {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;
    // Largest single allocation (bytes) since the probe started, on any thread.
    std::size_t largest() const;
    // Allocations made on the probe's own thread since the probe started.
    std::size_t countOnThisThread() const;

private:
    std::size_t mStartCount;
};

// Makes every allocation larger than `bytes` made on the thread that created the limit
// fail (std::bad_alloc) while the limit lives; other threads (the fake controller's)
// allocate as usual. Linux builds only: a Windows DLL keeps its own operator new.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// Makes the `nth` allocation (1: the next one) made on the thread that created it fail
// (std::bad_alloc, or null from the nothrow forms), once, while it lives; a test walks
// through every allocation of an operation by raising `nth` until fired() stays false.
// Linux builds only, as AllocationLimit.
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t nth);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    // Whether the allocation was reached (and failed).
    bool fired() const;
};

// Makes every allocation on the thread that created it wait a little first, between 0
// and `maxMicroseconds`, at random, while it lives: the steps of an operation on that
// thread then interleave with another thread's in ever other orders, so that a race
// between them shows in a few hundred rounds. Linux builds only, as AllocationLimit.
class AllocationPauses {
public:
    explicit AllocationPauses(unsigned int maxMicroseconds);
    ~AllocationPauses();
    AllocationPauses(const AllocationPauses&) = delete;
    AllocationPauses& operator=(const AllocationPauses&) = delete;
};

}  // namespace testsupport
