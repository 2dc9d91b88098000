// Unloading the library (dlclose) while it still has work on a helper thread. Runs a
// probe program against a copy of the library that dlclose really unloads (see
// tests/unload/probe.cpp); Linux builds with g++, on the build machine.
#include <gtest/gtest.h>

#if defined(CORVANE_UNLOAD_PROBE) && defined(CORVANE_UNLOADABLE_LIBRARY)

#include "support/Programs.hpp"

namespace {

// The probe's exit status; 128 + n when signal n ended it, -1 when it could not be started.
int runProbe(const char* mode) {
    return testsupport::runToEnd({CORVANE_UNLOAD_PROBE, CORVANE_UNLOADABLE_LIBRARY, mode});
}

TEST(Unloading, ProbeRunsOnACopyThatDlcloseUnloads) {
    EXPECT_EQ(runProbe("plain"), 0);
}

// A resolver that answers only after the application closed the library: the helper
// thread's return from it must not land in unmapped code.
TEST(Unloading, ClosingTheLibraryWhileAHostNameIsResolvedLeavesTheProcessRunning) {
    EXPECT_EQ(runProbe("resolving"), 0);
}

}  // namespace

#endif
