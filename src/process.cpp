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

#include <cerrno>
#include <cstdio>
#include <filesystem>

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

PrivateFile::PrivateFile(const std::string& name, const std::string& content) {
    std::error_code ignored;
    std::string dir = (std::filesystem::temp_directory_path(ignored) / "corvane-XXXXXX").string();
    if (!::mkdtemp(&dir[0])) {  // mode 0700
        mError = errno;
        return;
    }
    mDir = dir;
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        mError = errno;
        return;
    }
    mPath = path;
    const bool written = writeAll(fd, content);
    const int writeError = errno;
    if (::close(fd) != 0 && written) mError = errno;
    if (!written) mError = writeError;
    if (mError != 0) {
        ::unlink(mPath.c_str());
        mPath.clear();
    }
}

PrivateFile::~PrivateFile() {
    if (!mPath.empty()) ::unlink(mPath.c_str());
    if (!mDir.empty()) ::rmdir(mDir.c_str());
}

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
