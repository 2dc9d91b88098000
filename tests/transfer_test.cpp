// The program transfer runs the share commands through stand-ins placed first
// in PATH: nothing is mounted, mapped or copied for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Corvane.h"
#include "FakeController.hpp"
#include "inherit/Sockets.hpp"

#ifdef _WIN32
#include <windows.h>

#include "../src/process.hpp"
#else
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AllocationProbe.hpp"
#include "support/Programs.hpp"
#include "support/Trace.hpp"
#include "support/Waiting.hpp"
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

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs SendProgram and answers its result and what it printed.
std::pair<int, std::string> sendWith(Corvane::CCorvane& robot, std::string path) {
    ::testing::internal::CaptureStdout();
    int result = robot.SendProgram(&path[0]);
    return {result, ::testing::internal::GetCapturedStdout()};
}

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableA(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

#ifdef _WIN32

// wine now and then loses a process it is starting: the new process dies while wine is
// still setting it up, and CreateProcessW answers ERROR_INTERNAL_ERROR (about one start in
// a few thousand on a loaded machine). Nothing of the program has run then. A start lost
// so is made once more.
constexpr DWORD kEmulatorLostTheStart = ERROR_INTERNAL_ERROR;

// Starts the program as an application would, handing down every inheritable handle (a
// program that shares the caller's redirected standard streams needs them), and waits
// for it; answers its exit status, or -1 when it could not be started.
long startAndWait(const fs::path& program) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        started = ::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
        if (started || ::GetLastError() != kEmulatorLostTheStart) break;
    }
    if (!started) return -1;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return static_cast<long>(status);
}

constexpr inherit::Socket kNoSocket = INVALID_SOCKET;
void closeSocket(inherit::Socket s) { ::closesocket(s); }

#else

constexpr inherit::Socket kNoSocket = -1;
void closeSocket(inherit::Socket s) { ::close(s); }

#endif

// A connection to the controller that children inherit, as the library's once did
// (sockets are inheritable unless made otherwise).
inherit::Socket inheritableConnectionTo(fake::FakeController& controller) {
    const inherit::Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(controller.port()));
    if (s != kNoSocket && ::inet_pton(AF_INET, controller.ip(), &address.sin_addr) == 1 &&
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return s;
    if (s != kNoSocket) closeSocket(s);
    return kNoSocket;
}

// The probe, started by `start` (which answers its exit status) while an object is
// connected to `controller`, finds a connection of the test's own that it inherits
// and, once that is closed, nothing: no socket of the library's connection. Leaves the
// probe set to look for the library's socket and to write to `log`.
template <class Start>
void expectProbeFindsOnlyInheritableSockets(fake::FakeController& controller, const fs::path& log, Start start) {
    const inherit::Socket own = inheritableConnectionTo(controller);
    ASSERT_NE(own, kNoSocket);
    const std::string ownEnd = inherit::endOf(own);
    const std::string controllerEnd = std::string(controller.ip()) + ":" + std::to_string(controller.port());
    std::string wanted;  // as the probe reads them
    std::size_t count = 0;
    for (inherit::Socket s : inherit::candidates())
        if (inherit::endOf(s, true) == controllerEnd) {
            wanted += std::to_string(s) + "=" + inherit::endOf(s) + " ";
            ++count;
        }
    ASSERT_EQ(count, 2u) << "the library's connection and the test's own: " << wanted;
    setVariable("CORVANE_PROBE_SOCKETS", wanted);
    setVariable("CORVANE_PROBE_LOG", log.string());
    EXPECT_EQ(start(), 1);
    closeSocket(own);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(readLines(log),
              (std::vector<std::string>{"corvane_inherit_probe: inherited " + ownEnd, "corvane_inherit_probe: clean"}));
    fs::remove(log);
}

}  // namespace

#ifndef _WIN32

#include "../src/platform.hpp"
#include "../src/process.hpp"

namespace {

// Records every call as its arguments, one per line, ended by "--end--". The
// file fail-<first argument> holds how many more such calls fail; a run whose
// first argument has a file touch-<first argument> creates the file named in it.
// A mount copies what its credentials file holds to credentials.seen (the file's
// path, its directory's mode, its own mode, then its lines) while the file exists;
// when the fifo "attack" exists it first writes the file's path into it and waits
// for a line in the fifo "attacked". A copy that finds the credentials file still
// there names it in credentials.left. Where CORVANE_INHERIT_PROBE is set, every call
// first runs that probe (through CORVANE_PROBE_EMULATOR, if set) with its first argument.
const char* const kRecordingSudo = R"sh(#!/bin/sh
root=${0%/bin/sudo}
{ echo sudo; for a in "$@"; do printf '%s\n' "$a"; done; echo --end--; } >> "$root/sudo.log"
if [ -n "$CORVANE_INHERIT_PROBE" ]; then
  ${CORVANE_PROBE_EMULATOR:+"$CORVANE_PROBE_EMULATOR"} "$CORVANE_INHERIT_PROBE" "$1"
fi
for a in "$@"; do
  case "$a" in
    *credentials=*)
      c=${a#*credentials=}; c=${c%%,*}
      if [ -p "$root/attack" ]; then printf '%s\n' "$c" > "$root/attack"; read -r r < "$root/attacked"; fi
      { echo "$c"; stat -c %a "${c%/*}" "$c"; cat "$c"; } > "$root/credentials.seen" 2>&1
      ;;
  esac
done
if [ "$1" = cp ] && [ -f "$root/credentials.seen" ]; then
  read -r c < "$root/credentials.seen"; if [ -e "$c" ]; then echo "$c" >> "$root/credentials.left"; fi
fi
if [ -f "$root/touch-$1" ]; then read -r t < "$root/touch-$1"; : > "$t"; fi
f="$root/fail-$1"
if [ -f "$f" ]; then
  read -r n < "$f"
  if [ "$n" -gt 0 ]; then echo $((n - 1)) > "$f"; exit 1; fi
fi
exit 0
)sh";

class Transfer : public ::testing::Test {
protected:
    fs::path root;
    fs::path work;
    std::string address = "127.0.0.1";
    // A slot past the tables: ConnectRobot only keeps the address and talks to nobody.
    Corvane::CCorvane robot{100};
    // The pauses the transfer asks for are recorded, none is waited out.
    std::unique_ptr<testsupport::PauseRecorder> recorder;
    std::vector<unsigned int> pauses() const { return recorder->pauses(); }

    void SetUp() override {
        char pattern[] = "/tmp/corvane-transfer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        work = root / "work";
        fs::create_directories(root / "bin");
        fs::create_directories(work);
        std::ofstream(root / "bin" / "sudo") << kRecordingSudo;
        fs::permissions(root / "bin" / "sudo", fs::perms::owner_all);

        const std::string path = saveVariable("PATH");
        saveVariable("HOME");
        saveVariable("TMPDIR");
        for (const char* name : {"CORVANE_SHARE_PASSWORD", "CORVANE_INHERIT_PROBE", "CORVANE_PROBE_EMULATOR",
                                 "CORVANE_PROBE_SOCKETS", "CORVANE_PROBE_LOG"}) {
            saveVariable(name);
            ::unsetenv(name);
        }
        ::setenv("PATH", ((root / "bin").string() + ":" + path).c_str(), 1);
        mOldCwd = fs::current_path();
        fs::current_path(work);
        recorder = std::make_unique<testsupport::PauseRecorder>();
    }

    void TearDown() override {
        recorder.reset();
        fs::current_path(mOldCwd);
        for (const auto& [name, value] : mSaved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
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
    void touchWhen(const std::string& subcommand, const fs::path& file) {
        std::ofstream(root / ("touch-" + subcommand)) << file.string();
    }
    std::vector<Invocation> invocations() const { return readInvocations(root / "sudo.log"); }
    std::pair<int, std::string> send(std::string path) { return sendWith(robot, std::move(path)); }

    // The calls, with the credentials file of a mount shown as <credentials>.
    std::vector<Invocation> calls() const {
        std::vector<Invocation> all = invocations();
        const std::vector<std::string> seen = credentialsSeen();
        const std::string file = seen.empty() ? std::string() : seen[0];
        for (Invocation& call : all)
            for (std::string& arg : call) {
                const std::string::size_type at = file.empty() ? std::string::npos : arg.find(file);
                if (at != std::string::npos) arg.replace(at, file.size(), "<credentials>");
            }
        return all;
    }
    std::vector<std::string> credentialsSeen() const { return readLines(root / "credentials.seen"); }

    static Invocation mountWithCredentials(const std::string& address) {
        return {"sudo", "mount", "-t", "cifs", "-o", "vers=1.0,username=root,credentials=<credentials>",
                "//" + address + "/script", "ulm_dir"};
    }

    // The password reaches the mount only through a file readable by this user alone,
    // gone once the mount has run, and no command's arguments hold it.
    void expectPasswordHandedOver(const std::string& password) {
        for (const Invocation& call : invocations())
            for (const std::string& arg : call) EXPECT_EQ(arg.find(password), std::string::npos) << arg;
        const std::vector<std::string> seen = credentialsSeen();
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[1], "700") << "the credentials' directory";
        EXPECT_EQ(seen[2], "600") << "the credentials file";
        EXPECT_EQ(seen[3], "password=" + password);
        EXPECT_FALSE(fs::exists(fs::path(seen[0]).parent_path()));
        EXPECT_FALSE(fs::exists(root / "credentials.left")) << "the file outlived the mount";
    }

private:
    // Environment variables the tests change, with their values before (null: unset).
    std::map<std::string, std::unique_ptr<std::string>> mSaved;
    fs::path mOldCwd;

    std::string saveVariable(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        mSaved[name] = value ? std::make_unique<std::string>(value) : nullptr;
        return value ? value : "";
    }
};

}  // namespace

TEST_F(Transfer, MountsCopiesUnmountsAndRemovesTheShareDirectory) {
    useAddress("127.0.0.1");
    auto [result, printed] = send("my programs/weld.ulm");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    // The path with its blank stays one argument.
    EXPECT_EQ(calls(), (std::vector<Invocation>{
                           mountWithCredentials("127.0.0.1"),
                           {"sudo", "cp", "my programs/weld.ulm", "ulm_dir/", "-R"},
                           {"sudo", "umount", "ulm_dir"},
                       }));
    expectPasswordHandedOver("mw.907318");
    EXPECT_TRUE(pauses().empty());
    EXPECT_FALSE(fs::exists(work / "ulm_dir"));
}

TEST_F(Transfer, PasswordComesFromTheEnvironmentAndIsNeverPrinted) {
    useAddress("ctl-7.local");
    ::setenv("CORVANE_SHARE_PASSWORD", "Open.Sesame9", 1);
    failTimes("mount", 1);
    auto [result, printed] = send("prog.ulm");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(calls(), std::vector<Invocation>{mountWithCredentials("ctl-7.local")});
    expectPasswordHandedOver("Open.Sesame9");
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
    EXPECT_EQ(calls(), (std::vector<Invocation>{mountWithCredentials("127.0.0.1"),
                                                {"sudo", "cp", "missing.ulm", "ulm_dir/", "-R"}}));
    expectPasswordHandedOver("mw.907318");
    EXPECT_TRUE(pauses().empty());
    EXPECT_TRUE(fs::is_directory(work / "ulm_dir"));
}

// A share still busy after the copy: the unmount is retried after a pause of one
// second, at most ten more times; the transfer succeeds either way.
TEST_F(Transfer, UnmountIsRetriedOnceASecondAtMostTenTimes) {
    struct Case {
        int failures;
        std::size_t unmounts;
    };
    const Case cases[] = {{0, 1}, {3, 4}, {10, 11}};
    useAddress("127.0.0.1");
    for (const Case& c : cases) {
        SCOPED_TRACE("unmount fails " + std::to_string(c.failures) + " times");
        fs::remove(root / "sudo.log");
        failTimes("umount", c.failures);
        const std::size_t pausedBefore = pauses().size();
        auto [result, printed] = send("prog.ulm");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, "");
        auto all = calls();
        ASSERT_EQ(all.size(), 2 + c.unmounts);
        for (std::size_t i = 2; i < all.size(); ++i) EXPECT_EQ(all[i], (Invocation{"sudo", "umount", "ulm_dir"}));
        std::vector<unsigned int> paused = pauses();
        paused.erase(paused.begin(), paused.begin() + static_cast<std::ptrdiff_t>(pausedBefore));
        EXPECT_EQ(paused, std::vector<unsigned int>(c.unmounts - 1, 1000));
        EXPECT_FALSE(fs::exists(work / "ulm_dir"));
    }
}

TEST_F(Transfer, UnmountGivesUpAfterElevenAttemptsAndLeavesTheMountPoint) {
    useAddress("127.0.0.1");
    failTimes("umount", 100);
    // What the controller's program folder would show through a mount that stayed.
    touchWhen("cp", work / "ulm_dir" / "controller.ulm");
    auto [result, printed] = send("prog.ulm");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "SendProgram: ulm_dir left in place: the share may still be mounted on it "
                       "(every unmount attempt failed).\n");
    auto all = calls();
    ASSERT_EQ(all.size(), 2u + 11u);
    for (std::size_t i = 2; i < all.size(); ++i) EXPECT_EQ(all[i], (Invocation{"sudo", "umount", "ulm_dir"}));
    // About ten seconds: ten one-second pauses, none after the last attempt.
    EXPECT_EQ(pauses(), std::vector<unsigned int>(10, 1000));
    EXPECT_TRUE(fs::exists(work / "ulm_dir" / "controller.ulm"));
}

TEST_F(Transfer, RemovesOnlyTheEmptyMountPointItMade) {
    useAddress("127.0.0.1");
    struct Case {
        const char* what;
        bool existedBefore;
        const char* fileInside;  // already there, or appearing by the unmount; null for none
        const char* message;
    };
    const Case cases[] = {
        {"made here and empty", false, nullptr, ""},
        {"made here, a file appears", false, "stray.ulm", "SendProgram: ulm_dir left in place: it is not empty.\n"},
        {"the caller's, empty", true, nullptr, "SendProgram: ulm_dir left in place: it existed before this transfer.\n"},
        {"the caller's, with files", true, "mine.ulm",
         "SendProgram: ulm_dir left in place: it existed before this transfer.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work / "ulm_dir");
        fs::remove(root / "touch-umount");
        if (c.existedBefore) fs::create_directory(work / "ulm_dir");
        if (c.fileInside) {
            if (c.existedBefore) std::ofstream(work / "ulm_dir" / c.fileInside) << "keep me";
            else touchWhen("umount", work / "ulm_dir" / c.fileInside);
        }
        auto [result, printed] = send("prog.ulm");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, c.message);
        EXPECT_EQ(fs::exists(work / "ulm_dir"), c.existedBefore || c.fileInside);
        if (c.fileInside) {
            EXPECT_TRUE(fs::exists(work / "ulm_dir" / c.fileInside));
        }
    }
}

TEST_F(Transfer, PathsAreExpandedAsTheShellDidWithoutOne) {
    useAddress("127.0.0.1");
    const fs::path home = root / "home";
    fs::create_directories(home / "progs");
    for (const char* name : {"a.ulm", "b.ulm", "notes.txt"}) std::ofstream(home / "progs" / name);
    for (const char* name : {"prog1.ulm", "prog2.ulm", "prog10.ulm", "-rf.ulm", "a[1].ulm", "weld 1.ulm", ".hidden.ulm"})
        std::ofstream(work / name);
    ::setenv("HOME", home.c_str(), 1);
    const std::string h = home.string();
    struct Case {
        std::string path;
        std::vector<std::string> sources;  // empty: refused
    };
    const Case cases[] = {
        {"prog?.ulm", {"prog1.ulm", "prog2.ulm"}},
        {"prog[12]*.ulm", {"prog1.ulm", "prog10.ulm", "prog2.ulm"}},
        // A name found by a pattern that begins with '-' is not read as an option.
        {"*.ulm", {"./-rf.ulm", "a[1].ulm", "prog1.ulm", "prog10.ulm", "prog2.ulm", "weld 1.ulm"}},
        {"weld ?.ulm", {"weld 1.ulm"}},
        {"~", {h}},
        {"~/progs", {h + "/progs"}},
        {"~/progs/*.ulm", {h + "/progs/a.ulm", h + "/progs/b.ulm"}},
        // A name holding '[' that matches nothing as a pattern is the name itself.
        {"a[1].ulm", {"a[1].ulm"}},
        // No variables, no command substitution, no '~' but at the start.
        {"$HOME/x.ulm", {"$HOME/x.ulm"}},
        {"$(touch pwned).ulm", {"$(touch pwned).ulm"}},
        {"progs/~/x.ulm", {"progs/~/x.ulm"}},
        // Plain paths are not looked at: a missing one fails in the copy.
        {"missing.ulm", {"missing.ulm"}},
        {"*.nothing", {}},
        {"~/progs/*.nothing", {}},
        {"~/missing.ulm", {}},
        {"~no-such-user-of-corvane/x.ulm", {}},
        {"`touch pwned`*.ulm", {}},
        {"$(touch pwned)*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(root / "sudo.log");
        fs::remove_all(work / "ulm_dir");
        auto [result, printed] = send(c.path);
        if (c.sources.empty()) {
            EXPECT_EQ(result, 22);
            EXPECT_EQ(printed, "SendProgram refused: the local path \"" + c.path +
                                   "\" matches no file (only a leading '~' and the wildcards *, ? and [...] are "
                                   "expanded); nothing was run.\n");
            EXPECT_TRUE(invocations().empty());
            EXPECT_FALSE(fs::exists(work / "ulm_dir"));
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, "");
        Invocation copy{"sudo", "cp"};
        copy.insert(copy.end(), c.sources.begin(), c.sources.end());
        copy.insert(copy.end(), {"ulm_dir/", "-R"});
        auto all = calls();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[1], copy);
    }
    EXPECT_FALSE(fs::exists(work / "pwned"));

    // The copy's message shows the path as the caller wrote it.
    failTimes("cp", 1);
    auto [result, printed] = send("prog?.ulm");
    EXPECT_EQ(result, 22);
    EXPECT_EQ(printed, "sudo cp prog?.ulm ulm_dir/ -Rerror.\n");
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

// The library keeps its own copy of the address: the caller's buffer may be reused or
// freed right after ConnectRobot, and copies of the object send to the same address.
TEST_F(Transfer, AddressIsCopiedAtConnectAndSharedByCopies) {
    char* buffer = new char[32];
    std::strcpy(buffer, "ctl-7.local");
    ASSERT_EQ(robot.ConnectRobot(buffer), 1);
    Corvane::CCorvane constructed(robot);
    Corvane::CCorvane assigned(101);
    std::string other = "10.1.1.1";
    ASSERT_EQ(assigned.ConnectRobot(&other[0]), 1);
    assigned = robot;
    assigned = assigned;
    std::strcpy(buffer, "10.0.0.66");
    delete[] buffer;
    for (Corvane::CCorvane* object : {&robot, &constructed, &assigned}) {
        EXPECT_EQ(sendWith(*object, "prog.ulm").first, 0);
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(calls().front(), mountWithCredentials("ctl-7.local"));
        std::filesystem::remove(root / "sudo.log");
    }
    // The address belongs to the slot: a later ConnectRobot through any object of the
    // slot is what every object of the slot sends to.
    std::string next = "ctl-8.local";
    ASSERT_EQ(robot.ConnectRobot(&next[0]), 1);
    next = "overwritten";
    EXPECT_EQ(send("prog.ulm").first, 0);
    EXPECT_EQ(sendWith(constructed, "prog.ulm").first, 0);
    // The share each mount was given (its credentials file differs from mount to mount).
    const auto mounts = invocations();
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[0].at(6), "//ctl-8.local/script");
    EXPECT_EQ(mounts[3].at(6), "//ctl-8.local/script");
}

TEST_F(Transfer, ObjectWithoutAddressIsRefused) {
    Corvane::CCorvane neverConnected(100);
    std::string path = "prog.ulm";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(neverConnected.SendProgram(&path[0]), 22);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ConnectRobot was never called"), std::string::npos);
    EXPECT_TRUE(invocations().empty());
}

// A ConnectRobot without an address leaves the slot none: its objects have no address to
// send to and no connection to call through, and the controller sees the slot's
// connection closed. The next address given to the slot is what all its objects send to
// and call. Past the tables the slot only keeps the address and talks to nobody.
TEST_F(Transfer, AConnectWithoutAddressLeavesTheSlotNone) {
    struct Case {
        unsigned int slot;
        bool connects;  // the slot has a connection of its own
    };
    const auto expectSendsTo = [&](Corvane::CCorvane& object, const std::string& controllerAddress) {
        fs::remove(root / "sudo.log");
        EXPECT_EQ(sendWith(object, "prog.ulm").first, 0);
        const std::vector<Invocation> all = calls();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), mountWithCredentials(controllerAddress));
    };
    for (const Case& c : {Case{99, true}, Case{100, false}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        const int connected = c.connects ? 0 : 1;  // what a ConnectRobot with an address answers
        fake::FakeController before, after;
        // Each object is given the address by a ConnectRobot of its own: after the clear,
        // what the other sends to can only come from the slot.
        Corvane::CCorvane cleared(c.slot), other(c.slot);
        ASSERT_EQ(other.ConnectRobot(before.ip()), connected);
        ASSERT_EQ(cleared.ConnectRobot(before.ip()), connected);
        for (Corvane::CCorvane* object : {&cleared, &other}) expectSendsTo(*object, before.address());
        before.clearCalls();

        ASSERT_EQ(cleared.ConnectRobot(nullptr), 1);
        for (Corvane::CCorvane* object : {&cleared, &other}) {
            fs::remove(root / "sudo.log");
            auto [result, printed] = sendWith(*object, "prog.ulm");
            EXPECT_EQ(result, 22);
            EXPECT_NE(printed.find("no controller address"), std::string::npos) << printed;
            EXPECT_TRUE(invocations().empty());
        }
        EXPECT_TRUE(testsupport::waitFor([&] { return before.openConnections() == 0; }, 30000));
        // The cleared object answers as a disconnected one; the other as one whose
        // connection was lost, where it had one.
        EXPECT_FALSE(cleared.IsConnected());
        bool on = true;
        EXPECT_EQ(cleared.IsPowerOn(on), 2);
        EXPECT_TRUE(on);
        EXPECT_FALSE(cleared.HasControlPermission());
        EXPECT_FALSE(other.IsConnected());
        EXPECT_EQ(other.IsPowerOn(on), c.connects ? 3 : 2);
        EXPECT_EQ(before.callCount(), 0u);

        ASSERT_EQ(cleared.ConnectRobot(after.ip()), connected);
        after.clearCalls();
        for (Corvane::CCorvane* object : {&cleared, &other}) {
            expectSendsTo(*object, after.address());
            EXPECT_EQ(object->IsPowerOn(on), c.connects ? 0 : 2);
        }
        EXPECT_EQ(after.callIds(), c.connects ? std::vector<int>(2, methodId("isPowerOn")) : std::vector<int>{});
        EXPECT_EQ(after.connectionsAccepted(), c.connects ? 1 : 0);
        EXPECT_EQ(before.callCount(), 0u);
        EXPECT_EQ(before.connectionsAccepted(), c.connects ? 2 : 0);
        cleared.DisconnectRobot();
    }
}

// A program started while an object is connected, by the application or by the transfer's
// own commands, holds no socket of the library: it would keep the controller connection
// open after the object closed it, and could write into it.
TEST_F(Transfer, ProgramsStartedWhileConnectedHoldNoSocketOfTheLibrary) {
    fake::FakeController controller;
    Corvane::CCorvane connected(0);
    ASSERT_EQ(connected.ConnectRobot(controller.ip()), 0);
    const fs::path log = root / "probe.log";
    ASSERT_NO_FATAL_FAILURE(expectProbeFindsOnlyInheritableSockets(
        controller, log, [] { return testsupport::runProbeToEnd({CORVANE_INHERIT_PROBE}); }));

    // Every share command runs the probe first.
    ::setenv("CORVANE_INHERIT_PROBE", CORVANE_INHERIT_PROBE, 1);
    if (*CORVANE_PROBE_EMULATOR) ::setenv("CORVANE_PROBE_EMULATOR", CORVANE_PROBE_EMULATOR, 1);
    useAddress("127.0.0.1");
    EXPECT_EQ(send("prog.ulm").first, 0);
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"corvane_inherit_probe mount: clean",
                                                        "corvane_inherit_probe cp: clean",
                                                        "corvane_inherit_probe umount: clean"}));
    connected.DisconnectRobot();
}

namespace {

// Another user, for the cases where one tries to change what the transfer made.
constexpr uid_t kOtherUser = 65534;

// The names in `dir`, but for `except`.
std::vector<std::string> entriesOf(const fs::path& dir, const std::vector<std::string>& except = {}) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (std::find(except.begin(), except.end(), name) == except.end()) names.push_back(name);
    }
    return names;
}

}  // namespace

// The credentials' directory is made under TMPDIR only where, on the whole way from the
// root, no other user can rename or replace entries; else under /tmp.
TEST_F(Transfer, CredentialsGoWhereNoOtherUserCanChangeTheirDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act for another user here";
    useAddress("127.0.0.1");
    const fs::path dirs = root / "dirs";
    struct Made {
        const char* name;
        fs::perms mode;
        uid_t owner;
    };
    const Made made[] = {
        {"private", fs::perms::owner_all, 0},
        {"sticky", fs::perms::all | fs::perms::sticky_bit, 0},
        {"shared", fs::perms::all, 0},
        {"others", fs::perms::owner_all | fs::perms::others_all, 0},
        {"group", fs::perms::owner_all | fs::perms::group_all, 0},
        {"foreign", fs::perms::owner_all, kOtherUser},
        {"shared/inner", fs::perms::owner_all, 0},
    };
    for (const Made& m : made) {
        fs::create_directories(dirs / m.name);
        fs::permissions(dirs / m.name, m.mode);
        ASSERT_EQ(::chown((dirs / m.name).c_str(), m.owner, m.owner), 0);
    }
    std::ofstream(dirs / "file") << "not a directory";
    fs::create_directory_symlink(dirs / "private", dirs / "link");
    const fs::path tmp = "/tmp";
    struct Case {
        const char* what;
        bool set;
        std::string tmpdir;
        fs::path parent;  // where the credentials' directory is made
    };
    const std::string d = dirs.string();
    const Case cases[] = {
        {"unset", false, "", tmp},
        {"empty", true, "", tmp},
        {"/tmp itself", true, "/tmp", tmp},
        {"missing", true, d + "/missing", tmp},
        {"private", true, d + "/private", dirs / "private"},
        {"relative", true, "../dirs/private", dirs / "private"},
        {"a link to a private one", true, d + "/link", dirs / "private"},
        {"sticky", true, d + "/sticky", dirs / "sticky"},
        {"writable by others", true, d + "/shared", tmp},
        {"writable by the group", true, d + "/group", tmp},
        {"writable by others alone", true, d + "/others", tmp},
        {"another user's", true, d + "/foreign", tmp},
        {"private inside one writable by others", true, d + "/shared/inner", tmp},
        {"a file", true, d + "/file", tmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "sudo.log");
        fs::remove(root / "credentials.seen");
        if (c.set) ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
        else ::unsetenv("TMPDIR");
        auto [result, printed] = send("prog.ulm");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, "");
        const std::vector<std::string> seen = credentialsSeen();
        ASSERT_FALSE(seen.empty());
        const fs::path file = seen[0];
        EXPECT_EQ(file.filename(), "credentials");
        EXPECT_EQ(file.parent_path().parent_path(), c.parent);
        EXPECT_EQ(file.parent_path().filename().string().rfind("corvane-", 0), 0u) << file;
        expectPasswordHandedOver("mw.907318");
    }
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(entriesOf(dirs / m.name, {"inner"}), std::vector<std::string>{});
    }
}

namespace {

// The resolution of the temporary directory, as realpath does it; once it has resolved
// `tmpdir`, it swaps `component` (tmpdir or a directory on the way to it; empty: none) for
// a symbolic link to `target`, before the directory is walked.
struct SwapAfterResolving {
    std::string tmpdir;
    std::string component;
    std::string target;
    bool swapped = false;
};
SwapAfterResolving gSwap;

char* resolveThenSwap(const char* path, char* resolved) {
    char* result = ::realpath(path, resolved);
    if (result && !gSwap.component.empty() && !gSwap.swapped && gSwap.tmpdir == result)
        gSwap.swapped = ::rename(gSwap.component.c_str(), (gSwap.component + ".moved").c_str()) == 0 &&
                        ::symlink(gSwap.target.c_str(), gSwap.component.c_str()) == 0;
    return result;
}

// Resolves through resolveThenSwap while it lives.
class SwappingResolver {
public:
    SwappingResolver(const fs::path& tmpdir, const fs::path& component, const fs::path& target) {
        gSwap = {tmpdir.string(), component.string(), target.string(), false};
        Corvane::process::setPathResolver(&resolveThenSwap);
    }
    ~SwappingResolver() { Corvane::process::setPathResolver(nullptr); }
    SwappingResolver(const SwappingResolver&) = delete;
    SwappingResolver& operator=(const SwappingResolver&) = delete;
    bool swapped() const { return gSwap.swapped; }
};

}  // namespace

// A directory on the way to TMPDIR swapped for a symbolic link after TMPDIR was resolved
// is not followed, wherever the link leads: the credentials go to /tmp.
TEST_F(Transfer, ALinkSwappedInAfterTheTemporaryDirectoryWasResolvedIsNotFollowed) {
    useAddress("127.0.0.1");
    struct Case {
        const char* what;
        const char* component;  // swapped for a link, under the case's directory; null: none
        const char* target;     // where the link leads, under the case's directory
    };
    const Case cases[] = {
        {"nothing swapped", nullptr, nullptr},
        {"TMPDIR, for a link to itself moved", "outer/tmpdir", "outer/tmpdir.moved"},
        {"a directory on the way, for a link to itself moved", "outer", "outer.moved"},
        {"TMPDIR, for a link to one writable by all", "outer/tmpdir", "shared"},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "credentials.seen");
        const fs::path dir = root / ("swap" + std::to_string(++serial));
        const fs::path tmpdir = dir / "outer" / "tmpdir";
        fs::create_directories(tmpdir);
        fs::create_directories(dir / "shared");
        fs::permissions(dir / "shared", fs::perms::all);
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        {
            SwappingResolver resolver(tmpdir, c.component ? dir / c.component : fs::path(),
                                      c.target ? dir / c.target : fs::path());
            auto [result, printed] = send("prog.ulm");
            EXPECT_EQ(resolver.swapped(), c.component != nullptr);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(printed, "");
        }
        const std::vector<std::string> seen = credentialsSeen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(fs::path(seen[0]).parent_path().parent_path(), c.component ? fs::path("/tmp") : tmpdir);
        expectPasswordHandedOver("mw.907318");
    }
}

// Another user who may rename entries of TMPDIR (writable by all, no sticky bit) swaps
// the credentials' directory for a link to a directory of their choosing while the mount
// runs: the mount must still read the transfer's own file, and the clean-up must remove
// nothing of theirs.
TEST_F(Transfer, AnotherUserCannotSwapTheCredentialsDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act for another user here";
    useAddress("127.0.0.1");
    const fs::path shared = root / "shared";
    const fs::path chosen = root / "chosen";
    fs::create_directories(shared);
    fs::create_directories(chosen);
    std::ofstream(chosen / "credentials") << "password=chosen\n";
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(shared, fs::perms::all);
    ::setenv("TMPDIR", shared.c_str(), 1);
    // The stand-in mount hands the credentials' path to the other user and waits for them.
    const std::string attack = (root / "attack").string();
    const std::string attacked = (root / "attacked").string();
    for (const std::string& fifo : {attack, attacked}) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
    }
    const std::string target = chosen.string();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit 0: swapped; 1: the rename was refused; 2: the link was refused; 10 and up: never tried.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(10);
        char dir[4096];
        std::size_t got = 0;
        int fd = ::open(attack.c_str(), O_RDONLY);
        if (fd < 0) ::_exit(11);
        for (ssize_t n; (n = ::read(fd, dir + got, sizeof dir - 1 - got)) > 0;) got += static_cast<std::size_t>(n);
        ::close(fd);
        dir[got] = '\0';
        char* slash = std::strrchr(dir, '/');
        if (!slash) ::_exit(12);  // the mount never ran
        *slash = '\0';
        char moved[4200];
        std::snprintf(moved, sizeof moved, "%s.moved", dir);
        int outcome = 1;
        if (::rename(dir, moved) == 0) outcome = ::symlink(target.c_str(), dir) == 0 ? 0 : 2;
        fd = ::open(attacked.c_str(), O_WRONLY);
        if (fd >= 0) {
            if (::write(fd, "\n", 1) != 1) outcome = 13;
            ::close(fd);
        }
        ::_exit(outcome);
    }
    auto [result, printed] = send("prog.ulm");
    int status = 0;
    for (int wait = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++wait) {
        // An other user still waiting for a mount that never came reads an end of file.
        const int fd = ::open(attack.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        if (wait == 1000) ::kill(pid, SIGKILL);
        ::usleep(10000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "0: the other user swapped the directory; 10 and up: never tried";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "");
    expectPasswordHandedOver("mw.907318");
    EXPECT_EQ(readLines(chosen / "credentials"), std::vector<std::string>{"password=chosen"});
    EXPECT_EQ(entriesOf(shared), std::vector<std::string>{});
}

// Running out of memory at any point of the hand-over leaves neither the credentials
// nor a descriptor behind. The long TMPDIR makes the allocations of its paths the only
// ones large enough to fail, each limit failing a later one.
TEST_F(Transfer, OutOfMemoryLeavesNoCredentialsBehind) {
    useAddress("127.0.0.1");
    fs::path deep = root / "deep";
    for (char c : {'a', 'b', 'c'}) deep /= std::string(200, c);
    fs::create_directories(deep);
    ::setenv("TMPDIR", deep.c_str(), 1);
    const std::size_t length = deep.string().size();
    const auto openDescriptors = [] { return entriesOf("/proc/self/fd").size(); };
    const std::size_t before = openDescriptors();
    std::map<int, int> results;
    // Up to the first limit that lets the whole transfer through.
    for (std::size_t limit = length - 5; results[0] == 0 && limit < 3 * length; ++limit) {
        SCOPED_TRACE("allocations above " + std::to_string(limit) + " bytes fail");
        fs::remove_all(work / "ulm_dir");
        std::string path = "prog.ulm";
        int result = 0;
        {
            testsupport::AllocationLimit failing(limit);
            result = robot.SendProgram(&path[0]);
        }
        ++results[result];
        EXPECT_TRUE(result == 0 || result == 3) << result;
        EXPECT_EQ(entriesOf(deep), std::vector<std::string>{});
        EXPECT_EQ(openDescriptors(), before);
    }
    // Both the failures and the transfers that got through were reached.
    EXPECT_GT(results[3], 0);
    EXPECT_GT(results[0], 0);
}

// A TMPDIR that qualifies but has no room for the credentials' directory, their file or
// the password (here a small file system of a mount namespace of its own) is passed over
// for /tmp, and what the attempt made there goes again, descriptors included.
TEST_F(Transfer, ATemporaryDirectoryWithoutRoomIsPassedOverLeavingNothing) {
    useAddress("127.0.0.1");
    struct Case {
        const char* what;
        const char* options;  // of the file system TMPDIR is on
        bool filled;          // its data blocks taken up beforehand
    };
    const Case cases[] = {
        {"no room for the directory", "mode=0755,nr_inodes=2", false},  // its root and TMPDIR
        {"no room for the file", "mode=0755,nr_inodes=3", false},
        {"no room for the password", "mode=0755,size=8k", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "credentials.seen");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit 0: sent, nothing left; 2: no mount namespace of its own here; 3: not sent;
            // 4: something left in TMPDIR; 5: a descriptor left open.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/mnt", "tmpfs", 0, c.options) != 0 || ::mkdir("/mnt/tmp", 0700) != 0)
                ::_exit(2);
            if (c.filled) {
                const int fd = ::open("/mnt/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const char block[4096] = {};
                while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
                }
                if (fd >= 0) ::close(fd);
            }
            ::setenv("TMPDIR", "/mnt/tmp", 1);
            const std::size_t before = entriesOf("/proc/self/fd").size();
            std::string path = "prog.ulm";
            if (robot.SendProgram(&path[0]) != 0) ::_exit(3);
            if (!entriesOf("/mnt/tmp").empty()) ::_exit(4);
            ::_exit(entriesOf("/proc/self/fd").size() == before ? 0 : 5);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own can be made here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not sent; 4: something left in TMPDIR; 5: a descriptor left open";
        const std::vector<std::string> seen = credentialsSeen();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(fs::path(seen[0]).parent_path().parent_path(), "/tmp");
    }
}

// Where neither TMPDIR nor /tmp qualifies (here a /tmp of a mount namespace of its own,
// writable by all without the sticky bit), the transfer is refused before anything is
// made or run; so it is where TMPDIR qualified until it was swapped for a link.
TEST_F(Transfer, NoDirectoryForTheCredentialsRefusesBeforeAnythingIsMade) {
    useAddress("127.0.0.1");
    const std::string tmpShared = "\"/tmp\" is writable by other users and not sticky";
    struct Case {
        const char* tmpdir;  // null: unset
        std::string why;
        bool swapped = false;  // for a link to itself moved, once resolved
    };
    const Case cases[] = {
        {nullptr, "/tmp: " + tmpShared},
        {"/tmp/missing", "TMPDIR \"/tmp/missing\": No such file or directory; /tmp: " + tmpShared},
        {"/tmp/shared", "TMPDIR \"/tmp/shared\": " + tmpShared + "; /tmp: " + tmpShared},
        {"/mnt/private", "TMPDIR \"/mnt/private\": \"/mnt/private\": Not a directory; /tmp: " + tmpShared, true},
    };
    const std::string rootPath = root.string();
    const std::string rootName = root.filename().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "TMPDIR unset");
        fs::remove(root / "sudo.log");
        fs::remove_all(work / "ulm_dir");
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        std::fflush(nullptr);
        std::cout.flush();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit 0: refused, nothing left in /tmp; 2: no mount namespace of its own here;
            // 3: not refused; 4: something left in /tmp; 5: TMPDIR not swapped, or something
            // left in it.
            ::close(out[0]);
            // The test's own directory stays where it was, for the stand-in commands: opened
            // in the new namespace, since only a mount of it can be bound there.
            int rootFd = -1;
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                (rootFd = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY)) < 0 ||
                ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=0777") != 0 || ::mkdir(rootPath.c_str(), 0700) != 0 ||
                ::mount(("/proc/self/fd/" + std::to_string(rootFd)).c_str(), rootPath.c_str(), nullptr, MS_BIND,
                        nullptr) != 0 ||
                ::mkdir("/tmp/shared", 0777) != 0 || ::chmod("/tmp/shared", 0777) != 0)
                ::_exit(2);
            std::unique_ptr<SwappingResolver> swapping;
            if (c.swapped) {
                // A TMPDIR that qualifies, outside the /tmp that does not.
                if (::mount("tmpfs", "/mnt", "tmpfs", 0, "mode=0755") != 0 || ::mkdir(c.tmpdir, 0700) != 0) ::_exit(2);
                swapping = std::make_unique<SwappingResolver>(c.tmpdir, c.tmpdir, std::string(c.tmpdir) + ".moved");
            }
            if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir, 1);
            else ::unsetenv("TMPDIR");
            ::dup2(out[1], STDOUT_FILENO);
            std::string path = "prog.ulm";
            const int result = robot.SendProgram(&path[0]);
            std::cout.flush();
            if (result != 22) ::_exit(3);
            if (swapping && (!swapping->swapped() || !entriesOf(std::string(c.tmpdir) + ".moved").empty())) ::_exit(5);
            ::_exit(entriesOf("/tmp", {"shared", rootName}).empty() ? 0 : 4);
        }
        ::close(out[1]);
        std::string printed;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own can be made here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: not refused; 4: something left in /tmp; 5: TMPDIR not swapped, or not left empty";
        EXPECT_EQ(printed, "SendProgram: the share password cannot be handed to mount: no usable temporary directory (" +
                               c.why + "); nothing was mounted.\n");
        EXPECT_TRUE(invocations().empty());
        EXPECT_FALSE(fs::exists(work / "ulm_dir"));
    }
}

#else  // _WIN32

namespace {

// What a send came to: its result, what it printed, and the stand-ins' records of it.
template <class Record>
struct Sent {
    int result = 0;
    std::string printed;
    std::vector<Record> records;
};

// Whether wine lost the start of one of the programs of a send expected to leave
// `expected`: the transfer then reports that program not started, or, when it was the
// first (whose failure the transfer passes over), goes on without its record.
template <class Record>
bool emulatorLostAStart(const Sent<Record>& sent, const std::vector<Record>& expected) {
    const std::string notStarted = "error code is " + std::to_string(Corvane::process::kNotStarted);
    return sent.printed.find(notStarted) != std::string::npos ||
           (!expected.empty() && (sent.records.empty() || sent.records.front() != expected.front()));
}

class WindowsTransfer : public ::testing::Test {
protected:
    fs::path root;
    std::string address = "127.0.0.1";
    // A slot past the tables: ConnectRobot only keeps the address and talks to nobody.
    Corvane::CCorvane robot{100};

    // A program built with the tests, found next to the test program.
    static fs::path besideTests(const char* name) {
        wchar_t exe[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        return fs::path(std::wstring(exe, length)).parent_path() / name;
    }

    void SetUp() override {
        const fs::path recorder = besideTests("corvane_test_recorder.exe");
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
        for (const wchar_t* name : {L"CORVANE_PROBE_SOCKETS", L"CORVANE_PROBE_LOG"}) ::SetEnvironmentVariableW(name, nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void useAddress(const std::string& text) {
        address = text;
        ASSERT_EQ(robot.ConnectRobot(&address[0]), 1);
    }
    fs::path callsLog() const { return root / "calls.log"; }
    std::vector<Invocation> invocations() const { return readInvocations(callsLog()); }
    std::pair<int, std::string> send(std::string path) { return sendWith(robot, std::move(path)); }

    // How many runs of each stand-in fail, with status 1, from the next send on.
    struct Failures {
        int net = 0;
        int xcopy = 0;
    };

    // Sends `path` with `log` emptied and the stand-ins failing as `failures` says, and
    // answers what came of it with the records `read` finds in the log. When wine lost one
    // of the starts (see kEmulatorLostTheStart) the send is made once more from the
    // beginning: a fault of the transfer's shows again, the emulator's does not.
    template <class Read>
    auto sendAndRead(const std::string& path, const fs::path& log, Read read, const decltype(read(log))& expected,
                     Failures failures = {}) {
        Sent<typename decltype(read(log))::value_type> sent;
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::ofstream(root / "fail-net") << failures.net << "\n";
            std::ofstream(root / "fail-xcopy") << failures.xcopy << "\n";
            fs::remove(log);
            std::tie(sent.result, sent.printed) = send(path);
            sent.records = read(log);
            if (!emulatorLostAStart(sent, expected)) break;
        }
        return sent;
    }

    const Invocation unmap{"net", "use", "x:", "/delete", "/y"};
    const Invocation map{"net", "use", "x:", "\\\\127.0.0.1\\script"};

private:
    std::wstring mOldPath;
};

}  // namespace

// A program started while an object is connected, by the application or by the transfer's
// own commands, holds no socket of the library: it would keep the controller connection
// open after the object closed it, and could write into it.
TEST_F(WindowsTransfer, ProgramsStartedWhileConnectedHoldNoSocketOfTheLibrary) {
    fake::FakeController controller;
    Corvane::CCorvane connected(0);
    ASSERT_EQ(connected.ConnectRobot(controller.ip()), 0);
    const fs::path probe = besideTests("corvane_inherit_probe.exe");
    ASSERT_TRUE(fs::exists(probe)) << probe.string();
    const fs::path log = root / "probe.log";
    ASSERT_NO_FATAL_FAILURE(
        expectProbeFindsOnlyInheritableSockets(controller, log, [&] { return startAndWait(probe); }));

    // The share commands are the probe.
    for (const char* command : {"net.exe", "xcopy.exe"})
        fs::copy_file(probe, root / "bin" / command, fs::copy_options::overwrite_existing);
    std::vector<std::string> clean;
    for (const Invocation& call :
         {unmap, map, Invocation{"xcopy", "C:\\progs\\demo", "x:\\\\demo", "/s", "/i", "/y"}}) {
        std::string line;
        for (const std::string& word : call) line += (line.empty() ? "" : " ") + word;
        clean.push_back(line + ": clean");
    }
    const auto sent = sendAndRead("C:\\progs\\demo", log, readLines, clean);
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(sent.records, clean);
    connected.DisconnectRobot();
}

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
        const std::vector<Invocation> expected{unmap, map, c.copy};
        const auto sent = sendAndRead(c.path, callsLog(), readInvocations, expected);
        EXPECT_EQ(sent.result, 0);
        EXPECT_EQ(sent.printed, "");
        EXPECT_EQ(sent.records, expected);
    }
}

TEST_F(WindowsTransfer, FailuresArePrintedWithTheirStatus) {
    const Invocation copyFolder{"xcopy", "C:\\progs\\demo", "x:\\\\demo", "/s", "/i", "/y"};
    const Invocation copyFile{"xcopy", "C:\\progs\\a.ulm", "x:\\\\", "/s", "/i", "/y"};
    struct Case {
        const char* what;
        Failures failures;
        const char* path;
        int result;
        std::string printed;
        std::vector<Invocation> calls;
    };
    const Case cases[] = {
        {"the first net run only drops an earlier mapping: its failure does not count", {1, 0}, "C:\\progs\\demo", 0,
         "", {unmap, map, copyFolder}},
        {"mapping", {2, 0}, "C:\\progs\\demo", 22, "net use x: \\\\127.0.0.1\\script fail, error code is 1\n",
         {unmap, map}},
        {"folder copy", {0, 1}, "C:\\progs\\demo", 22, "xcopy C:\\progs\\demo x: \\\\demo fail, error code is 1\n",
         {unmap, map, copyFolder}},
        {"file copy", {0, 1}, "C:\\progs\\a.ulm", 22, "xcopy C:\\progs\\a.ulm x: \\\\ fail, error code is 1\n",
         {unmap, map, copyFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sent = sendAndRead(c.path, callsLog(), readInvocations, c.calls, c.failures);
        EXPECT_EQ(sent.result, c.result);
        EXPECT_EQ(sent.printed, c.printed);
        EXPECT_EQ(sent.records, c.calls);
    }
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
