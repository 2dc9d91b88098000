// A child process forked while other threads of the parent use the library: it starts
// with new objects of its own, whatever the parent's threads held at the fork.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Corvane.h"
#include "FakeController.hpp"

namespace {

constexpr int kChildConnected = 0;
constexpr int kChildNotConnected = 1;

// What a child does: connects a new object of a slot the parent keeps changing, and ends.
[[noreturn]] void runChild(char* address) {
    Corvane::CCorvane robot(31);
    const int result = robot.ConnectRobot(address);
    robot.DisconnectRobot();
    ::_exit(result == 0 ? kChildConnected : kChildNotConnected);
}

// Waits for the child until the deadline; a child still running then is killed and
// reported as hung (-1).
int waitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0) return -2;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls a child process
    }
}

// The slot table's lock is taken by every connect and disconnect: forked while another
// thread of the parent held it, a child used to find it held for ever.
TEST(Fork, AChildConnectsWhateverTheParentsThreadsHeldAtTheFork) {
    fake::FakeController controller;
    std::atomic<bool> stop{false};
    std::thread disconnecting([&] {
        Corvane::CCorvane robot(31);
        while (!stop.load()) robot.DisconnectRobot();
    });
    constexpr int kChildren = 20;
    int hung = 0;
    int failed = 0;
    for (int child = 0; child < kChildren; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) runChild(controller.ip());
        ASSERT_GT(pid, 0);
        const int status = waitForChild(pid, std::chrono::steady_clock::now() + std::chrono::seconds(5));
        if (status == -1) ++hung;
        else if (status != kChildConnected) ++failed;
    }
    stop = true;
    disconnecting.join();
    EXPECT_EQ(hung, 0) << "children that never finished connecting, of " << kChildren;
    EXPECT_EQ(failed, 0) << "children that could not connect, of " << kChildren;
}

}  // namespace

#endif
