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

}  // namespace testsupport
