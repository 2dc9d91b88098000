// Child processes forked while another thread of the parent uses the library: they start
// with new objects of their own, whatever the parent's thread held at the fork.
#include <gtest/gtest.h>

#if defined(CORVANE_FORK_PROBE)

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "FakeController.hpp"

extern char** environ;

namespace {

// Runs the probe program (through the emulator in the emulated builds) and answers its
// exit status.
int runProbe(const std::string& address, int children) {
    std::vector<std::string> args{CORVANE_FORK_PROBE, address, std::to_string(children)};
    if (*CORVANE_PROBE_EMULATOR) args.insert(args.begin(), CORVANE_PROBE_EMULATOR);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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
        EXPECT_EQ(runProbe(controller.address(), kChildrenPerRun), 0);
    }
}

}  // namespace

#endif
