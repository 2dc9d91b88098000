// Unloading the library (dlclose) while it still has work on a helper thread. Runs a
// probe program against a copy of the library that dlclose really unloads (see
// tests/unload/probe.cpp); Linux builds with g++, on the build machine.
#include <gtest/gtest.h>

#if defined(CORVANE_UNLOAD_PROBE) && defined(CORVANE_UNLOADABLE_LIBRARY)

#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace {

// The probe's wait status, -1 when it could not be started.
int runProbe(const char* mode) {
    std::string program = CORVANE_UNLOAD_PROBE;
    std::string library = CORVANE_UNLOADABLE_LIBRARY;
    std::string modeArg = mode;
    char* argv[] = {&program[0], &library[0], &modeArg[0], nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

std::string describe(int status) {
    if (status == -1) return "not started";
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST(Unloading, ProbeRunsOnACopyThatDlcloseUnloads) {
    const int status = runProbe("plain");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

// A resolver that answers only after the application closed the library: the helper
// thread's return from it must not land in unmapped code.
TEST(Unloading, ClosingTheLibraryWhileAHostNameIsResolvedLeavesTheProcessRunning) {
    const int status = runProbe("resolving");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
}

}  // namespace

#endif
