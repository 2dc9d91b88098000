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

#ifndef _WIN32
// Removes a directory only if it is empty and nothing is mounted on it; answers 0
// or the reason it was left (errno: ENOTEMPTY, EBUSY, ...).
int removeEmptyDirectory(const std::string& path);

// Resolves a path to an absolute one without symbolic links, with realpath's contract:
// a result to free with free(), or null with errno set.
using PathResolver = char* (*)(const char* path, char* resolved);
// Replaces the resolution of PrivateFile's temporary directories; null restores realpath.
// For tests: a directory swapped for a symbolic link after it was resolved must not lead
// the file anywhere that the checks of the way to it would refuse.
void setPathResolver(PathResolver resolver);

// A file that only this user can read, in a directory of its own made for it,
// for handing a secret to a program by its path rather than in an argument.
// The directory is made under TMPDIR, else /tmp, and only where no other user can
// rename or replace entries: every directory on the way is owned by this user or
// root and is not writable by group or others, unless it is sticky. Both are
// removed through the descriptors opened when they were made, when the object goes.
class PrivateFile {
public:
    // `name` is the file's name inside the new directory; on failure path() is empty
    // and reason() says why.
    PrivateFile(const std::string& name, const std::string& content);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Absolute: no name on it can be changed by another user while the object lives.
    const std::string& path() const { return mPath; }
    const std::string& reason() const { return mReason; }

private:
    std::string mName;
    std::string mDirName;
    std::string mPath;
    std::string mReason;
    int mParentFd = -1;
    int mDirFd = -1;
    bool mFileMade = false;

    // Makes the directory and the file under `parent`; answers "" or why it could not.
    std::string makeUnder(const std::string& parent, const std::string& content);
    void remove();
};

// The names a path matches as the shell would expand it, without running one: a
// leading '~' or "~user" becomes that home directory and '*', '?' and "[...]" match
// names (a leading '.' only explicitly, a backslash quotes the next character); nothing
// else (no variables, no command substitution). Sorted; empty when nothing matches.
std::vector<std::string> expandPath(const std::string& pattern);
#endif

#ifdef _WIN32
// The command line that a program splitting it the C run-time's way reads back
// as `argv`: arguments holding blanks or quotes are quoted, the others stay as they are.
std::wstring commandLine(const std::vector<std::wstring>& argv);
#endif

}  // namespace process
}  // namespace Corvane
