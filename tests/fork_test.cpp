// Child processes forked while another thread of the parent uses the library: they start
// with new objects of their own, whatever the parent's thread held at the fork.
#include <gtest/gtest.h>

#if defined(CORVANE_FORK_PROBE)

#include <string>

#include "FakeController.hpp"
#include "support/Programs.hpp"

namespace {

// The slot table's lock is taken by every connect and disconnect: forked while another
// thread held it, a child used to find it held for ever. Each run is a new process that
// forks from the thread's first call on, so that whatever a first use sets up is met too.
TEST(Fork, ChildrenConnectWhateverTheParentsThreadHeldAtTheFork) {
    fake::FakeController controller;
    constexpr int kRuns = 10;
    constexpr int kChildrenPerRun = 20;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        // 1: a child never finished connecting; 2: a child could not connect.
        EXPECT_EQ(testsupport::runProbeToEnd(
                      {CORVANE_FORK_PROBE, controller.address(), std::to_string(kChildrenPerRun)}),
                  0);
    }
}

}  // namespace

#endif
