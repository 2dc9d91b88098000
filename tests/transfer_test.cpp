// The program transfer runs the share commands through stand-ins placed first
// in PATH: nothing is mounted, mapped or copied for real.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Corvane.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using Invocation = std::vector<std::string>;

// The stand-ins' log: each call's words, one per line, ended by "--end--".
std::vector<Invocation> readInvocations(const fs::path& log) {
    std::vector<Invocation> all;
    std::ifstream in(log);
    Invocation current;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "--end--") {
            all.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return all;
}

// Runs SendProgram and answers its result and what it printed.
std::pair<int, std::string> sendWith(Corvane::CCorvane& robot, std::string path) {
    ::testing::internal::CaptureStdout();
    int result = robot.SendProgram(&path[0]);
    return {result, ::testing::internal::GetCapturedStdout()};
}

}  // namespace

#ifndef _WIN32

namespace {

// Records every call as its arguments, one per line, ended by "--end--". The
// file fail-<first argument> holds how many more such calls fail.
const char* const kRecordingSudo = R"(#!/bin/sh
root=$(cd "$(dirname "$0")/.." && pwd)
{ echo sudo; for a in "$@"; do printf '%s\n' "$a"; done; echo --end--; } >> "$root/sudo.log"
f="$root/fail-$1"
if [ -f "$f" ]; then
  n=$(cat "$f")
  if [ "$n" -gt 0 ]; then echo $((n - 1)) > "$f"; exit 1; fi
fi
exit 0
)";

class Transfer : public ::testing::Test {
protected:
    fs::path root;
    fs::path work;
    std::string address = "127.0.0.1";
    // A slot past the tables: ConnectRobot only keeps the address and talks to nobody.
    Corvane::CCorvane robot{100};

    void SetUp() override {
        char pattern[] = "/tmp/corvane-transfer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        work = root / "work";
        fs::create_directories(root / "bin");
        fs::create_directories(work);
        std::ofstream(root / "bin" / "sudo") << kRecordingSudo;
        fs::permissions(root / "bin" / "sudo", fs::perms::owner_all);

        const char* path = std::getenv("PATH");
        mOldPath = path ? path : "";
        ::setenv("PATH", ((root / "bin").string() + ":" + mOldPath).c_str(), 1);
        const char* password = std::getenv("CORVANE_SHARE_PASSWORD");
        mHadPassword = password != nullptr;
        if (password) mOldPassword = password;
        ::unsetenv("CORVANE_SHARE_PASSWORD");
        mOldCwd = fs::current_path();
        fs::current_path(work);
    }

    void TearDown() override {
        fs::current_path(mOldCwd);
        ::setenv("PATH", mOldPath.c_str(), 1);
        if (mHadPassword) ::setenv("CORVANE_SHARE_PASSWORD", mOldPassword.c_str(), 1);
        else ::unsetenv("CORVANE_SHARE_PASSWORD");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // ConnectRobot keeps the address whatever the outcome.
    void useAddress(const std::string& text) {
        address = text;
        ASSERT_EQ(robot.ConnectRobot(&address[0]), 1);
    }
    void failTimes(const std::string& subcommand, int times) {
        std::ofstream(root / ("fail-" + subcommand)) << times << "\n";
    }
    std::vector<Invocation> invocations() const { return readInvocations(root / "sudo.log"); }
    std::pair<int, std::string> send(std::string path) { return sendWith(robot, std::move(path)); }

    static Invocation mountOf(const std::string& address, const std::string& password) {
        return {"sudo", "mount", "-t", "cifs", "-o", "vers=1.0,username=root,password=" + password,
                "//" + address + "/script", "ulm_dir"};
    }

private:
    std::string mOldPath;
    std::string mOldPassword;
    bool mHadPassword = false;
    fs::path mOldCwd;
};

}  // namespace

TEST_F(Transfer, MountsCopiesUnmountsAndRemovesTheShareDirectory) {
    useAddress("127.0.0.1");
    auto [result, printed] = send("my programs/weld.ulm");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    // The path with its blank stays one argument.
    EXPECT_EQ(invocations(), (std::vector<Invocation>{
                                 mountOf("127.0.0.1", "mw.907318"),
                                 {"sudo", "cp", "my programs/weld.ulm", "ulm_dir/", "-R"},
                                 {"sudo", "umount", "ulm_dir"},
                             }));
    EXPECT_FALSE(fs::exists(work / "ulm_dir"));
}

TEST_F(Transfer, PasswordComesFromTheEnvironmentAndIsNeverPrinted) {
    useAddress("ctl-7.local");
    ::setenv("CORVANE_SHARE_PASSWORD", "Open.Sesame9", 1);
    failTimes("mount", 1);
    auto [result, printed] = send("prog.ulm");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(invocations(), std::vector<Invocation>{mountOf("ctl-7.local", "Open.Sesame9")});
    EXPECT_EQ(printed,
              "sudo mount -t cifs -o vers=1.0,username=root,password=******** //ctl-7.local/script ulm_direrror.\n");
    // No clean-up after a failed mount.
    EXPECT_TRUE(fs::is_directory(work / "ulm_dir"));
}

TEST_F(Transfer, FailedCopyLeavesTheShareMounted) {
    useAddress("127.0.0.1");
    failTimes("cp", 1);
    auto [result, printed] = send("missing.ulm");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(printed, "sudo cp missing.ulm ulm_dir/ -Rerror.\n");
    auto calls = invocations();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (Invocation{"sudo", "cp", "missing.ulm", "ulm_dir/", "-R"}));
    EXPECT_TRUE(fs::is_directory(work / "ulm_dir"));
}

TEST_F(Transfer, UnmountIsRetriedOnceASecond) {
    useAddress("127.0.0.1");
    failTimes("umount", 3);
    const auto start = std::chrono::steady_clock::now();
    auto [result, printed] = send("prog.ulm");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    auto calls = invocations();
    ASSERT_EQ(calls.size(), 6u);
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(calls[i], (Invocation{"sudo", "umount", "ulm_dir"}));
    // Three failures, three one-second pauses.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_FALSE(fs::exists(work / "ulm_dir"));
}

TEST_F(Transfer, IllFormedInputIsRefusedAndNothingRuns) {
    const std::string pwned = (root / "pwned").string();
    struct Case {
        const char* what;
        std::string address;
        std::string path;
        std::string password;
        std::string hint;  // part of the message
    };
    const Case cases[] = {
        {"hostile address", "127.0.0.1/x;touch " + pwned, "prog.ulm", "", "controller address"},
        {"hostile address, fixed target", "127.0.0.1/x;touch /tmp/pwned", "prog.ulm", "", "controller address"},
        {"address with options", "127.0.0.1 -o remount", "prog.ulm", "", "controller address"},
        {"empty address", "", "prog.ulm", "", "address is empty"},
        {"address with a new line", "127.0.0.1\nx", "prog.ulm", "", "controller address"},
        {"over-long address", std::string(1000, 'a'), "prog.ulm", "", "longer than 1023"},
        {"empty path", "127.0.0.1", "", "", "path is empty"},
        {"path with a control character", "127.0.0.1", "a\tb.ulm", "", "control characters"},
        {"path read as an option", "127.0.0.1", "--target-directory=/etc", "", "begins with '-'"},
        {"over-long path", "127.0.0.1", std::string(1100, 'p'), "", "longer than 1023"},
        {"password with a comma", "127.0.0.1", "prog.ulm", "x,uid=0", "CORVANE_SHARE_PASSWORD"},
        {"over-long password", "127.0.0.1", "prog.ulm", std::string(1000, 'w'), "password=********"},
    };
    const bool pwnedBefore = fs::exists("/tmp/pwned");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useAddress(c.address);
        if (c.password.empty()) ::unsetenv("CORVANE_SHARE_PASSWORD");
        else ::setenv("CORVANE_SHARE_PASSWORD", c.password.c_str(), 1);
        auto [result, printed] = send(c.path);
        EXPECT_EQ(result, 22);
        EXPECT_EQ(printed.rfind("SendProgram refused: ", 0), 0u) << printed;
        EXPECT_NE(printed.find(c.hint), std::string::npos) << printed;
        if (!c.password.empty()) {
            EXPECT_EQ(printed.find(c.password), std::string::npos);
        }
        EXPECT_TRUE(invocations().empty());
        EXPECT_FALSE(fs::exists(work / "ulm_dir"));
    }
    EXPECT_FALSE(fs::exists(pwned));
    if (!pwnedBefore) {
        EXPECT_FALSE(fs::exists("/tmp/pwned"));
    }
}

// The object keeps its own copy of the address: the caller's buffer may be reused or
// freed right after ConnectRobot, and copies of the object own copies of their own.
TEST_F(Transfer, AddressIsCopiedAtConnectAndWithTheObject) {
    char* buffer = new char[32];
    std::strcpy(buffer, "ctl-7.local");
    ASSERT_EQ(robot.ConnectRobot(buffer), 1);
    Corvane::CCorvane constructed(robot);
    Corvane::CCorvane assigned(100);
    std::string other = "10.1.1.1";
    ASSERT_EQ(assigned.ConnectRobot(&other[0]), 1);
    assigned = robot;
    assigned = assigned;
    std::strcpy(buffer, "10.0.0.66");
    delete[] buffer;
    for (Corvane::CCorvane* object : {&robot, &constructed, &assigned}) {
        EXPECT_EQ(sendWith(*object, "prog.ulm").first, 0);
        ASSERT_FALSE(invocations().empty());
        EXPECT_EQ(invocations().front(), mountOf("ctl-7.local", "mw.907318"));
        std::filesystem::remove(root / "sudo.log");
    }
    // A later ConnectRobot of the source leaves the copies' addresses as they were.
    std::string next = "ctl-8.local";
    ASSERT_EQ(robot.ConnectRobot(&next[0]), 1);
    next = "overwritten";
    EXPECT_EQ(send("prog.ulm").first, 0);
    EXPECT_EQ(sendWith(constructed, "prog.ulm").first, 0);
    const auto mounts = invocations();
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[0], mountOf("ctl-8.local", "mw.907318"));
    EXPECT_EQ(mounts[3], mountOf("ctl-7.local", "mw.907318"));
}

TEST_F(Transfer, ObjectWithoutAddressIsRefused) {
    Corvane::CCorvane neverConnected(100);
    std::string path = "prog.ulm";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(neverConnected.SendProgram(&path[0]), 22);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ConnectRobot was never called"), std::string::npos);
    EXPECT_TRUE(invocations().empty());
}

#else  // _WIN32

namespace {

class WindowsTransfer : public ::testing::Test {
protected:
    fs::path root;
    std::string address = "127.0.0.1";
    // A slot past the tables: ConnectRobot only keeps the address and talks to nobody.
    Corvane::CCorvane robot{100};

    void SetUp() override {
        wchar_t exe[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        const fs::path recorder = fs::path(std::wstring(exe, length)).parent_path() / "corvane_test_recorder.exe";
        ASSERT_TRUE(fs::exists(recorder)) << recorder.string();
        static int serial = 0;
        root = fs::temp_directory_path() /
               ("corvane-transfer-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++serial));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::copy_file(recorder, root / "bin" / "net.exe");
        fs::copy_file(recorder, root / "bin" / "xcopy.exe");

        DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
        mOldPath.assign(size, L'\0');
        mOldPath.resize(::GetEnvironmentVariableW(L"PATH", &mOldPath[0], size));
        ::SetEnvironmentVariableW(L"PATH", ((root / "bin").wstring() + L";" + mOldPath).c_str());
        useAddress("127.0.0.1");
    }

    void TearDown() override {
        ::SetEnvironmentVariableW(L"PATH", mOldPath.c_str());
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void useAddress(const std::string& text) {
        address = text;
        ASSERT_EQ(robot.ConnectRobot(&address[0]), 1);
    }
    void failTimes(const std::string& program, int times) {
        std::ofstream(root / ("fail-" + program)) << times << "\n";
    }
    std::vector<Invocation> invocations() const { return readInvocations(root / "calls.log"); }
    std::pair<int, std::string> send(std::string path) { return sendWith(robot, std::move(path)); }

    const Invocation unmap{"net", "use", "x:", "/delete", "/y"};
    const Invocation map{"net", "use", "x:", "\\\\127.0.0.1\\script"};

private:
    std::wstring mOldPath;
};

}  // namespace

TEST_F(WindowsTransfer, FolderAndFileCopies) {
    struct Case {
        const char* path;
        Invocation copy;
    };
    const Case cases[] = {
        {"C:\\progs\\demo", {"xcopy", "C:\\progs\\demo", "x:\\\\demo", "/s", "/i", "/y"}},
        // ".ulm" anywhere makes it a file, copied to the root of the share.
        {"C:\\progs\\a.ulm.bak", {"xcopy", "C:\\progs\\a.ulm.bak", "x:\\\\", "/s", "/i", "/y"}},
        // A folder path ending in a backslash has an empty name; blanks stay inside one argument.
        {"C:\\my progs\\demo\\", {"xcopy", "C:\\my progs\\demo\\", "x:\\\\", "/s", "/i", "/y"}},
        // Without a backslash the whole path is the name.
        {"demo", {"xcopy", "demo", "x:\\\\demo", "/s", "/i", "/y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(root / "calls.log");
        auto [result, printed] = send(c.path);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(invocations(), (std::vector<Invocation>{unmap, map, c.copy}));
    }
}

TEST_F(WindowsTransfer, FailuresArePrintedWithTheirStatus) {
    // The first net run only drops an earlier mapping: its failure does not count.
    failTimes("net", 1);
    auto [result, printed] = send("C:\\progs\\demo");
    EXPECT_EQ(result, 0);

    fs::remove(root / "calls.log");
    failTimes("net", 2);
    std::tie(result, printed) = send("C:\\progs\\demo");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(printed, "net use x: \\\\127.0.0.1\\script fail, error code is 1\n");
    EXPECT_EQ(invocations(), (std::vector<Invocation>{unmap, map}));

    failTimes("xcopy", 1);
    std::tie(result, printed) = send("C:\\progs\\demo");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(printed, "xcopy C:\\progs\\demo x: \\\\demo fail, error code is 1\n");

    failTimes("xcopy", 1);
    std::tie(result, printed) = send("C:\\progs\\a.ulm");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(printed, "xcopy C:\\progs\\a.ulm x: \\\\ fail, error code is 1\n");
}

TEST_F(WindowsTransfer, IllFormedInputIsRefusedAndNothingRuns) {
    struct Case {
        const char* what;
        std::string address;
        std::string path;
        std::string hint;
    };
    const Case cases[] = {
        {"hostile address", "127.0.0.1\\x & calc", "C:\\p", "controller address"},
        {"hostile address with a slash", "127.0.0.1/x;touch /tmp/pwned", "C:\\p", "controller address"},
        {"empty address", "", "C:\\p", "address is empty"},
        {"over-long address", std::string(1020, 'a'), "C:\\p", "longer than 1023"},
        {"empty path", "127.0.0.1", "", "path is empty"},
        {"path read as a switch", "127.0.0.1", "/exclude:x", "switch"},
        {"path with a quote", "127.0.0.1", "C:\\a\" /y", "quote"},
        {"path with a control character", "127.0.0.1", "C:\\a\r\nb", "control characters"},
        {"over-long path", "127.0.0.1", "C:\\" + std::string(1100, 'p'), "longer than 1023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useAddress(c.address);
        auto [result, printed] = send(c.path);
        EXPECT_EQ(result, 22);
        EXPECT_EQ(printed.rfind("SendProgram refused: ", 0), 0u) << printed;
        EXPECT_NE(printed.find(c.hint), std::string::npos) << printed;
        EXPECT_TRUE(invocations().empty());
    }
}

#endif
