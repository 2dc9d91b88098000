#include "process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;
#endif

namespace Corvane {
namespace process {

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

bool isFile(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring environmentVariable(const wchar_t* name) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring value(size, L'\0');
    size = ::GetEnvironmentVariableW(name, &value[0], size);
    value.resize(size);
    return value;
}

// Only ".exe" programs: a batch file would be run through the command interpreter.
std::wstring findProgram(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    const std::wstring file = name + L".exe";
    const std::wstring path = environmentVariable(L"PATH");
    std::wstring::size_type start = 0;
    while (start <= path.size()) {
        std::wstring::size_type end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty()) {
            if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
            if (isFile(dir + file)) return dir + file;
        }
        start = end + 1;
    }
    wchar_t system[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::wstring candidate = std::wstring(system, length) + L"\\" + file;
        if (isFile(candidate)) return candidate;
    }
    return std::wstring();
}

std::wstring quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            // Doubled so that the closing quote stays a quote.
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out.push_back(*it);
    }
    out.push_back(L'"');
    return out;
}

}  // namespace

std::wstring commandLine(const std::vector<std::wstring>& argv) {
    std::wstring line;
    for (const std::wstring& arg : argv) {
        if (!line.empty()) line.push_back(L' ');
        line += quote(arg);
    }
    return line;
}

int run(const std::vector<std::string>& argv) {
    if (argv.empty()) return kNotStarted;
    std::vector<std::wstring> wide;
    for (const std::string& arg : argv) wide.push_back(widen(arg));
    const std::wstring program = findProgram(wide[0]);
    if (program.empty()) return kNotStarted;
    std::wstring line = commandLine(wide);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Handles are inherited: the caller's standard streams, when redirected, reach the
    // program no other way. The library's own (its sockets) are not inheritable.
    if (!::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return kNotStarted;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = static_cast<DWORD>(kNotStarted);
    ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<int>(status);
}

bool makeDirectory(const std::string& path) { return ::CreateDirectoryW(widen(path).c_str(), nullptr) != 0; }

#else

int run(const std::vector<std::string>& argv) {
    if (argv.empty()) return kNotStarted;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // What the caller printed so far comes before the program's own output.
    std::fflush(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return kNotStarted;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kNotStarted;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return kNotStarted;
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

// rmdir itself refuses a directory that holds anything or has something mounted on it.
int removeEmptyDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

namespace {

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Empty when no user other than this one and root can rename, remove or replace the
// entries of the directory: a sticky directory lets others remove only their own.
std::string othersCannotChange(const struct stat& st, const std::string& path) {
    if (!S_ISDIR(st.st_mode)) return quoted(path) + " is not a directory";
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return quoted(path) + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return quoted(path) + " is writable by other users and not sticky";
    return std::string();
}

// Opens the absolute, resolved `path` one directory at a time from the root, following
// no symbolic link, and checks each directory on the way: when one of them could be
// changed by another user, the path could come to name another directory. Answers the
// descriptor, or -1 with `why` set.
int openUnchangeable(const std::string& path, std::string& why) {
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = quoted("/") + ": " + std::strerror(errno);
        return -1;
    }
    try {
        std::string walked;
        std::string::size_type at = 0;
        for (;;) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) why = quoted(walked.empty() ? "/" : walked) + ": " + std::strerror(errno);
            else why = othersCannotChange(st, walked.empty() ? "/" : walked);
            if (!why.empty()) {
                ::close(fd);
                return -1;
            }
            while (at < path.size() && path[at] == '/') ++at;
            if (at >= path.size()) return fd;
            std::string::size_type end = path.find('/', at);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(at, end - at);
            at = end;
            walked += "/" + part;
            const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int error = errno;
            ::close(fd);
            fd = next;
            if (next < 0) {
                why = quoted(walked) + ": " + std::strerror(error);
                return -1;
            }
        }
    } catch (...) {
        if (fd >= 0) ::close(fd);
        throw;
    }
}

std::atomic<PathResolver> gPathResolver{&::realpath};

}  // namespace

void setPathResolver(PathResolver resolver) { gPathResolver.store(resolver ? resolver : &::realpath); }

PrivateFile::PrivateFile(const std::string& name, const std::string& content) : mName(name) {
    // A constructor that throws runs no destructor: what was made so far goes here.
    try {
        std::string tried;
        const char* tmpdir = std::getenv("TMPDIR");
        if (tmpdir && *tmpdir && std::string(tmpdir) != "/tmp") {
            const std::string why = makeUnder(tmpdir, content);
            if (why.empty()) return;
            tried = "TMPDIR " + quoted(tmpdir) + ": " + why + "; ";
        }
        const std::string why = makeUnder("/tmp", content);
        if (why.empty()) return;
        mReason = "no usable temporary directory (" + tried + "/tmp: " + why + ")";
    } catch (...) {
        remove();
        throw;
    }
}

std::string PrivateFile::makeUnder(const std::string& parent, const std::string& content) {
    const std::unique_ptr<char, void (*)(void*)> resolved(gPathResolver.load()(parent.c_str(), nullptr), std::free);
    if (!resolved) return std::strerror(errno);
    const std::string dir(resolved.get());
    std::string why;
    mParentFd = openUnchangeable(dir, why);
    if (mParentFd < 0) return why;
    // Whatever was made here so far goes again.
    const auto fail = [this](int error) {
        remove();
        return std::string(std::strerror(error));
    };

    // No other user can rename entries here, so the path stays this directory's.
    const std::string base = dir == "/" ? std::string() : dir;
    std::string made = base + "/corvane-XXXXXX";
    if (!::mkdtemp(&made[0])) return fail(errno);  // mode 0700
    mDirName = made.substr(base.size() + 1);
    mDirFd = ::openat(mParentFd, mDirName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (mDirFd < 0) return fail(errno);
    const int fd = ::openat(mDirFd, mName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno);
    mFileMade = true;
    const bool written = writeAll(fd, content);
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) error = errno;
    if (error != 0) return fail(error);
    mPath = base + "/" + mDirName + "/" + mName;
    return std::string();
}

// By the descriptors: the file from its own directory, the directory from its parent
// only while the parent's entry still names the directory made.
void PrivateFile::remove() {
    if (mFileMade) ::unlinkat(mDirFd, mName.c_str(), 0);
    if (mDirFd >= 0) {
        struct stat made {};
        struct stat named {};
        if (::fstat(mDirFd, &made) == 0 &&
            ::fstatat(mParentFd, mDirName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino)
            ::unlinkat(mParentFd, mDirName.c_str(), AT_REMOVEDIR);
        ::close(mDirFd);
    } else if (!mDirName.empty()) {
        ::unlinkat(mParentFd, mDirName.c_str(), AT_REMOVEDIR);
    }
    if (mParentFd >= 0) ::close(mParentFd);
    mParentFd = -1;
    mDirFd = -1;
    mFileMade = false;
    mDirName.clear();
    mPath.clear();
}

PrivateFile::~PrivateFile() { remove(); }

std::vector<std::string> expandPath(const std::string& pattern) {
    std::vector<std::string> names;
    glob_t found{};
    if (::glob(pattern.c_str(), GLOB_TILDE_CHECK, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i) names.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    return names;
}

#endif

}  // namespace process
}  // namespace Corvane
