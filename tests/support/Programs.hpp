// Starting a program of the test build and waiting for it to end (Linux builds).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts `command` (argv[0] looked up through PATH) as an application starts a program,
// handing down every descriptor that is not close-on-exec, and waits for it. Answers its
// exit status, 128 + the number of the signal that ended it, or -1 when it could not be
// started.
inline int runToEnd(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (argv.size() < 2 || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) != pid) {
        if (errno != EINTR) return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef CORVANE_PROBE_EMULATOR
// Runs a probe program of the test build: through the emulator in the emulated builds.
inline int runProbeToEnd(std::vector<std::string> command) {
    if (*CORVANE_PROBE_EMULATOR) command.insert(command.begin(), CORVANE_PROBE_EMULATOR);
    return runToEnd(command);
}
#endif

}  // namespace testsupport
