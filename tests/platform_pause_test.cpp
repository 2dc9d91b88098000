// The real pause of the platform layer, which the other tests replace by a recorder. The
// Windows DLL keeps its platform layer to itself: there the polling tests sleep real pauses.
#include <chrono>

#include <gtest/gtest.h>

#include "support/Internals.hpp"

#if CORVANE_TEST_INTERNALS
#include "../src/platform.hpp"

namespace {

TEST(PlatformPause, LastsAtLeastTheMillisecondsAsked) {
    Corvane::platform::setPauseHook(nullptr);
    for (unsigned int ms : {30u, 1000u}) {
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        Corvane::platform::sleepMs(ms);
        const auto slept = std::chrono::steady_clock::now() - start;
        // No upper bound: a loaded machine may pause the thread for longer.
        EXPECT_GE(slept, std::chrono::milliseconds(ms));
    }
}

}  // namespace
#endif
