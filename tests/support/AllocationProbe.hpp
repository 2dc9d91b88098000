// Measures the largest single allocation made by the code under test: the test
// executable replaces the global operator new (AllocationProbe.cpp).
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
};

}  // namespace testsupport
