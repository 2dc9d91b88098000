// Running a program with an argument vector: no shell, so no argument can
// change what the command does beyond being one argument of it.
#pragma once

#include <string>
#include <vector>

namespace Corvane {
namespace process {

// The status of a program that could not be started: what a shell reports for
// a command it cannot find.
#ifdef _WIN32
constexpr int kNotStarted = 9009;
#else
constexpr int kNotStarted = 127;
#endif

// Runs the program argv[0], looked up through PATH like execvp (the Windows
// build looks for argv[0] + ".exe" in the PATH directories, then in the system
// directory), with the arguments argv[1...], and waits until it ends. The
// program shares the caller's standard streams. Answers its exit status: 0 on
// success; the Linux build answers 128 + the signal number when a signal ended
// it; kNotStarted when it could not be started.
int run(const std::vector<std::string>& argv);

// Creates a directory (mode 0777 less the umask on Linux); answers whether it was created.
bool makeDirectory(const std::string& path);

#ifdef _WIN32
// The command line that a program splitting it the C run-time's way reads back
// as `argv`: arguments holding blanks or quotes are quoted, the others stay as they are.
std::wstring commandLine(const std::vector<std::wstring>& argv);
#endif

}  // namespace process
}  // namespace Corvane
