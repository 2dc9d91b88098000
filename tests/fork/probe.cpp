// Forks children while another thread uses the library from its very first call on, so
// that the forks meet whatever that thread holds at any moment, the first use included.
// Each child connects a new object of the slot the thread keeps disconnecting, and ends.
//
//   corvane_fork_probe ADDRESS CHILDREN
//
// Exit status: 0 every child connected; 1 a child never finished (killed after 5 s);
// 2 a child could not connect; 3 usage or fork failed.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Corvane.h"

namespace {

constexpr unsigned int kSlot = 31;
constexpr int kConnected = 0;
constexpr int kNotConnected = 1;

[[noreturn]] void runChild(char* address) {
    Corvane::CCorvane robot(kSlot);
    const int result = robot.ConnectRobot(address);
    robot.DisconnectRobot();
    ::_exit(result == 0 ? kConnected : kNotConnected);
}

// The child's exit status, or -1 when it had to be killed at the deadline.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvane_fork_probe ADDRESS CHILDREN\n");
        return 3;
    }
    char* address = argv[1];
    const int children = std::atoi(argv[2]);
    std::atomic<bool> stop{false};
    std::thread disconnecting([&] {
        Corvane::CCorvane robot(kSlot);
        while (!stop.load()) robot.DisconnectRobot();
    });
    // Back to back, so that the first forks fall while the thread makes its first call.
    std::vector<pid_t> forked;
    for (int i = 0; i < children; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) runChild(address);
        if (pid < 0) break;
        forked.push_back(pid);
    }
    int hung = 0;
    int failed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pid_t pid : forked) {
        const int status = waitForChild(pid, deadline);
        if (status == -1) ++hung;
        else if (status != kConnected) ++failed;
    }
    stop = true;
    disconnecting.join();
    std::printf("children %d: %d hung, %d could not connect\n", int(forked.size()), hung, failed);
    if (int(forked.size()) != children) return 3;
    return hung > 0 ? 1 : failed > 0 ? 2 : 0;
}
