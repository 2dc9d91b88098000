// Run by the unloading tests as a child process, so that a crash ends only the probe.
// Opens a copy of the library with dlopen and closes it again:
//   corvane_unload_probe <library> plain      the library leaves memory at dlclose, and a
//                                             fork afterwards calls none of its handlers
//   corvane_unload_probe <library> resolving  closed while ConnectRobot's helper thread
//                                             resolves a host name, which it answers only
//                                             after the dlclose
// Exit status 0: as expected; a crash shows as the signal that ended the probe.
#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using SetResolver = void (*)(int (*)(const char*, const char*, const addrinfo*, addrinfo**));
using SetConnectTimeout = void (*)(unsigned int);
using Create = void* (*)(unsigned int);
using Destroy = int (*)(void*);
using Connect = int (*)(void*, char*);

std::mutex gMutex;
std::condition_variable gChanged;
bool gAsked = false;
bool gReleased = false;

// Never touches the network: answers "try again" once the probe lets it.
int heldResolver(const char*, const char*, const addrinfo*, addrinfo** result) {
    std::unique_lock<std::mutex> lock(gMutex);
    gAsked = true;
    gChanged.notify_all();
    gChanged.wait(lock, [] { return gReleased; });
    *result = nullptr;
    return EAI_AGAIN;
}

int threadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
    }
    return count;
}

int fail(int status, const char* what) {
    std::fprintf(stderr, "probe: %s\n", what);
    return status;
}

template <class F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail(2, "usage: corvane_unload_probe <library> plain|resolving");
    const char* path = argv[1];
    const bool resolving = std::strcmp(argv[2], "resolving") == 0;

    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) return fail(2, ::dlerror());
    auto setResolver = symbol<SetResolver>(library, "_ZN3RCF11setResolverEPFiPKcS1_PK8addrinfoPPS2_E");
    auto setConnectTimeout = symbol<SetConnectTimeout>(library, "_ZN3RCF26setDefaultConnectTimeoutMsEj");
    auto create = symbol<Create>(library, "_ZN7Corvane14CreateCCorvaneEj");
    auto destroy = symbol<Destroy>(library, "_ZN7Corvane15DestoryCCorvaneEPNS_8CCorvaneE");
    auto connect = symbol<Connect>(library, "_ZN7Corvane12ConnectRobotEPNS_8CCorvaneEPc");
    if (!setResolver || !setConnectTimeout || !create || !destroy || !connect)
        return fail(2, "a symbol is missing");

    void* robot = create(7);
    if (!robot) return fail(2, "CreateCCorvane failed");
    if (resolving) {
        setResolver(&heldResolver);
        // The resolver does not answer within the connect time-out, however long: a short
        // one ends ConnectRobot sooner.
        setConnectTimeout(100);
        char name[] = "controller.example";
        if (connect(robot, name) != 1) return fail(2, "ConnectRobot did not answer 1");
        std::unique_lock<std::mutex> lock(gMutex);
        if (!gChanged.wait_for(lock, std::chrono::seconds(10), [] { return gAsked; }))
            return fail(2, "no helper thread asked the resolver");
    }
    // Counted while the helper waits in the resolver: a sanitizer's own thread, started
    // with the first thread, is counted too.
    const int withHelper = threadCount();
    destroy(robot);
    if (::dlclose(library) != 0) return fail(2, ::dlerror());
    const bool unloaded = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD) == nullptr;

    if (!resolving) {
        if (!unloaded) return fail(3, "the library stayed loaded after dlclose");
        // The library's fork handlers must have left with it.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return fail(2, "fork failed");
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : fail(5, "the child of a fork after dlclose did not end cleanly");
    }

    {
        std::lock_guard<std::mutex> lock(gMutex);
        gReleased = true;
        gChanged.notify_all();
    }
    // The helper returns from the resolver into the library, then ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadCount() >= withHelper) {
        if (std::chrono::steady_clock::now() > until) return fail(4, "the helper thread did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("helper thread ended; library %s\n", unloaded ? "unloaded" : "kept loaded");
    return 0;
}
