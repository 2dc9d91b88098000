// Child processes forked while another thread of the parent is inside the library: they
// start with new objects of their own, whatever that thread held at the fork.
#include <gtest/gtest.h>

#if defined(CORVANE_FORK_PROBE)

#include <ostream>
#include <string>

#include "FakeController.hpp"
#include "support/Programs.hpp"

namespace {

struct ForkCase {
    // Where the probe holds (or keeps) its other thread while it forks; see tests/fork/probe.cpp.
    const char* situation;
    // New processes, each forking children from the moment the other thread gets there.
    int runs;
    int childrenPerRun;
    // The children connect by host name, on a resolver thread of their own.
    bool childrenStartThreads;
};

// disconnecting: the slot table's lock, taken by every connect and disconnect; a child
//   forked while another thread held it used to find it held for ever.
// first_name_lookup: what the library sets up once, at the first connect by host name;
//   a child forked meanwhile must be able to connect by name and by number.
// slot_table: the fork waits until the other thread has left the slot table's critical
//   section, so that no child finds the table half changed.
const ForkCase kForkCases[] = {
    {"disconnecting", 10, 20, false},
    {"first_name_lookup", 3, 5, true},
    {"slot_table", 3, 1, false},
};

void PrintTo(const ForkCase& c, std::ostream* os) { *os << c.situation; }

class Fork : public ::testing::TestWithParam<ForkCase> {};

TEST_P(Fork, ChildrenConnectWhateverTheParentsOtherThreadWasDoing) {
    const ForkCase& c = GetParam();
#if defined(__SANITIZE_THREAD__)
    if (c.childrenStartThreads)
        GTEST_SKIP() << "ThreadSanitizer ends a child of a multi-threaded process that starts a thread";
#endif
    if (c.childrenStartThreads && *CORVANE_PROBE_EMULATOR)
        GTEST_SKIP() << "the emulator ends a child of a multi-threaded program that starts a thread";
    fake::FakeController controller;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // 1 a child hung, 2 a child could not connect, 4 the other thread never got there,
        // 5 a fork went through inside the slot table's critical section.
        EXPECT_EQ(testsupport::runProbeToEnd(
                      {CORVANE_FORK_PROBE, c.situation, controller.address(), std::to_string(c.childrenPerRun)}),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, Fork, ::testing::ValuesIn(kForkCases),
                         [](const ::testing::TestParamInfo<ForkCase>& info) { return std::string(info.param.situation); });

}  // namespace

#endif
