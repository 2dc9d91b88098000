// Programs: load, start, pause and reset a channel's program, and read its loaded path.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "polling.hpp"
#include "wrapping.hpp"

namespace Corvane {

namespace {

constexpr int kStartRefused = 11;
constexpr int kResetRefused = 12;
constexpr int kLoadRefused = 13;

// Loading a large program can take the controller minutes; the time-out stays on the proxy.
constexpr unsigned int kLoadTimeoutMs = 300000;
constexpr int kCurrentChannel = -1;
constexpr std::size_t kLoadedPathBytes = 200;

int currentChannel(Proxy& p) { return fromWireChannel(static_cast<int>(p.getCurrentChannel())); }

#ifdef _WIN32
// The controller expects "/" separators. A path that begins with a backslash is
// left as it is: the search stops at a backslash found at position 0.
void useForwardSlashes(std::string& path) {
    std::string::size_type pos = path.find('\\', 0);
    while (pos != std::string::npos && pos > 0) {
        path.replace(pos, 1, "/");
        pos = path.find('\\', pos);
    }
}
#endif

}  // namespace

int CCorvane::LoadProgram(char* name, int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        if (!name) return int(kOutOfRange);
        // The shared-root query runs before the lock is taken.
        std::string path = a.proxy().GetSharedRootPath().get() + "/script/" + name;
#ifdef _WIN32
        useForwardSlashes(path);
#endif
        bool loaded = locked(a, [&](Proxy& p) {
            if (channel == kCurrentChannel) channel = currentChannel(p);
            p.getClientStub().setRemoteCallTimeoutMs(kLoadTimeoutMs);
            std::string text;
            int number = 0;
            return bool(p.loadProgram(static_cast<unsigned int>(toWireChannel(channel)), path, text, number));
        });
        return loaded ? int(kOk) : kLoadRefused;
    });
}

int CCorvane::StartProgram(int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        bool started = locked(a, [&](Proxy& p) { return bool(p.startProgram(toWireChannel(channel))); });
        return started ? int(kOk) : kStartRefused;
    });
}

int CCorvane::ResetProgram(int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        bool reset = locked(a, [&](Proxy& p) { return bool(p.resetProgram(toWireChannel(channel))); });
        return reset ? int(kOk) : kResetRefused;
    });
}

int CCorvane::PauseProgram(int channel) {
    int paused = runMember(*this, Permission::Required, [&](MemberAccess& a) {
        // The channel query runs before the lock is taken.
        if (channel == kCurrentChannel) channel = currentChannel(a.proxy());
        // A refused pause has no code of its own: the wait below tells whether the program stopped.
        locked(a, [&](Proxy& p) { return bool(p.pauseProgram(toWireChannel(channel))); });
        return int(kOk);
    });
    if (paused != kOk) return paused;
    return waitWhileRunning(*this);
}

int CCorvane::GetLoadedProg(char* path, int channel) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!path) return int(kOutOfRange);
        if (channel == kCurrentChannel) channel = locked(a, [](Proxy& p) { return currentChannel(p); });
        std::vector<char> channel_num(4, 0);
        locked(a, [&](Proxy& p) { return bool(p.readSysVar("CHANNEL_NUM", -1, channel_num)); });
        std::vector<char> value(kLoadedPathBytes, 0);
        bool ok = locked(a, [&](Proxy& p) {
            return bool(p.readChannelSysVar(toWireChannel(channel), "AUTO_LOAD_PROGRAM_PATH", -1, value));
        });
        if (!ok) return int(kReadRefused);
        // At most 200 bytes of text; a shorter answer counts as padded with zero bytes.
        auto end = value.begin() + static_cast<std::ptrdiff_t>(std::min(value.size(), kLoadedPathBytes));
        std::size_t length = static_cast<std::size_t>(std::find(value.begin(), end, '\0') - value.begin());
        if (length > 0) std::memcpy(path, value.data(), length);
        path[length] = '\0';
        return int(kOk);
    });
}

}  // namespace Corvane
