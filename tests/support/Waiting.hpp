// Waiting for something a test's other thread, its peer or the system will make true.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Waits until `condition` holds, looking every 2 ms; false when it still does not after
// `timeoutMs`.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testsupport
