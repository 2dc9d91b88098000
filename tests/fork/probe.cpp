// Forks children while another thread of this process is somewhere inside the library, and
// has each child connect new objects: a child has only the forking thread, so anything the
// other thread held at the fork stays held in the child unless the library lets it go.
//
//   corvane_fork_probe SITUATION ADDRESS CHILDREN
//
// SITUATION says where the other thread is when the children are forked:
//   disconnecting      disconnects a slot in a loop, from its very first call on, so that
//                      the forks meet whatever it holds at any moment, the first use included;
//   first_name_lookup  makes the process's first connect by host name and is held inside
//                      what the library sets up for it (its pin against unloading);
//   slot_table         connects a slot and is held inside the slot table's critical section.
// ADDRESS is a fake controller's loopback address; host names resolve to it here.
//
// Exit status: 0 every child connected (by name and by number where the situation names a
// host); 1 a child never finished (killed after 5 s); 2 a child could not connect; 3 usage,
// or a fork failed; 4 the other thread never got where the forks were to meet it; 5 a fork
// went through while the other thread was inside the slot table's critical section.
#include <dlfcn.h>
#include <netdb.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Corvane.h"
#include "RCF/TcpConnection.hpp"

namespace {

constexpr unsigned int kSlot = 31;       // the other thread's
constexpr unsigned int kChildSlot = 32;  // a child's new objects'
constexpr char kHostName[] = "controller.test";
constexpr int kConnected = 0;
constexpr int kNotConnected = 1;

std::string gAddress;

// Every host name is the fake controller's address.
int resolveToTheController(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
    addrinfo numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return ::getaddrinfo(gAddress.c_str(), service, &numeric, result);
}

// Where the other thread and the forking one meet in the parent; usable from inside an
// allocation, since it allocates nothing.
struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    bool otherThreadInside = false;
    bool forksDone = false;

    void set(bool Meeting::*flag) {
        std::lock_guard<std::mutex> lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
    bool waitFor(bool Meeting::*flag, std::chrono::milliseconds atMost) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, atMost, [&] { return this->*flag; });
    }
};
Meeting gMeeting;
pid_t gParent = 0;

// ---- first_name_lookup: this program's dladdr stands in for the system's, which the
// library calls when it pins itself before its first resolver thread. The thread that
// asks to be held waits there until every child is forked.
using DladdrFunction = int (*)(const void*, Dl_info*);
DladdrFunction gSystemDladdr = nullptr;
thread_local bool tHoldInDladdr = false;

// ---- slot_table: this program's operator new stands in for the library's. The first
// allocation of a connect to a slot that never had an address is the slot's copy of it,
// made inside the slot table's critical section; the thread that asks to be held waits
// there until the fork has gone through, or a second at most (a fork that waits for the
// critical section to end cannot go through before). Its later allocations wait until
// every child is forked: the sanitizers' allocators are not safe to fork while another
// thread is inside them.
thread_local bool tHoldInAllocation = false;
std::atomic<bool> gAllocationReturned{false};

[[noreturn]] void runChild(const char* situation) {
    int result = kConnected;
    auto connect = [&](const char* address) {
        Corvane::CCorvane robot(kChildSlot);
        if (robot.ConnectRobot(const_cast<char*>(address)) != 0) result = kNotConnected;
        robot.DisconnectRobot();
    };
    if (std::strcmp(situation, "first_name_lookup") == 0) connect(kHostName);
    connect(gAddress.c_str());
    ::_exit(result);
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

extern "C" int dladdr(const void* address, Dl_info* info) {
    if (tHoldInDladdr && ::getpid() == gParent) {
        tHoldInDladdr = false;
        gMeeting.set(&Meeting::otherThreadInside);
        gMeeting.waitFor(&Meeting::forksDone, std::chrono::seconds(30));
    }
    return gSystemDladdr(address, info);
}

void* operator new(std::size_t size) {
    if (tHoldInAllocation && gAllocationReturned.load()) {
        gMeeting.waitFor(&Meeting::forksDone, std::chrono::seconds(30));
    } else if (tHoldInAllocation) {
        gMeeting.set(&Meeting::otherThreadInside);
        gMeeting.waitFor(&Meeting::forksDone, std::chrono::seconds(1));
        gAllocationReturned = true;
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: corvane_fork_probe disconnecting|first_name_lookup|slot_table ADDRESS CHILDREN\n");
        return 3;
    }
    const std::string situation = argv[1];
    gAddress = argv[2];
    const int children = std::atoi(argv[3]);
    gParent = ::getpid();
    gSystemDladdr = reinterpret_cast<DladdrFunction>(::dlsym(RTLD_NEXT, "dladdr"));
    if (!gSystemDladdr) return 3;
    RCF::setResolver(&resolveToTheController);

    std::atomic<bool> stop{false};
    std::thread other;
    if (situation == "disconnecting") {
        other = std::thread([&] {
            Corvane::CCorvane robot(kSlot);
            while (!stop.load()) robot.DisconnectRobot();
        });
    } else if (situation == "first_name_lookup" || situation == "slot_table") {
        const bool byName = situation == "first_name_lookup";
        other = std::thread([byName] {
            Corvane::CCorvane robot(kSlot);
            char name[sizeof kHostName];
            std::memcpy(name, kHostName, sizeof kHostName);
            (byName ? tHoldInDladdr : tHoldInAllocation) = true;
            robot.ConnectRobot(byName ? name : &gAddress[0]);
            tHoldInDladdr = tHoldInAllocation = false;
            robot.DisconnectRobot();
        });
        if (!gMeeting.waitFor(&Meeting::otherThreadInside, std::chrono::seconds(10))) {
            gMeeting.set(&Meeting::forksDone);
            other.join();
            std::printf("the other thread never got where the forks were to meet it\n");
            return 4;
        }
    } else {
        std::fprintf(stderr, "unknown situation %s\n", situation.c_str());
        return 3;
    }

    // Back to back, so that the first forks fall while the other thread makes its first call.
    std::vector<pid_t> forked;
    bool forkedInsideTheCriticalSection = false;
    for (int i = 0; i < children; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) runChild(situation.c_str());
        if (pid < 0) break;
        if (situation == "slot_table" && !gAllocationReturned.load()) forkedInsideTheCriticalSection = true;
        forked.push_back(pid);
    }
    gMeeting.set(&Meeting::forksDone);
    int hung = 0;
    int failed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pid_t pid : forked) {
        const int status = waitForChild(pid, deadline);
        if (status == -1) ++hung;
        else if (status != kConnected) ++failed;
    }
    stop = true;
    other.join();
    std::printf("%s, children %d: %d hung, %d could not connect%s\n", situation.c_str(), int(forked.size()), hung,
                failed, forkedInsideTheCriticalSection ? "; forked inside the slot table's critical section" : "");
    if (int(forked.size()) != children) return 3;
    if (forkedInsideTheCriticalSection) return 5;
    return hung > 0 ? 1 : failed > 0 ? 2 : 0;
}
