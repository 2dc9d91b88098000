// Control, power, modes and state queries.
#include <cstdint>
#include <vector>

#include "member.hpp"
#include "payload.hpp"
#include "polling.hpp"
#include "wrapping.hpp"

namespace Corvane {

namespace {

constexpr int kPowerStillOff = 6;
constexpr int kPowerStillOn = 7;
constexpr int kModeNotReached = 8;
constexpr int kChannelRefused = 10;
constexpr int kControlNotGranted = 19;
constexpr int kChannelCountUnread = 43;

constexpr unsigned int kPolls = 100;
constexpr unsigned int kModePauseMs = 10;
constexpr unsigned int kPowerPauseMs = 30;
constexpr int kHmiTypeApi = 3;  // the kind of client SetHMIType announces before asking for control
// getSpeedPercent takes an unsigned argument; the controller's "current" marker -1 is all bits set.
constexpr unsigned int kAllBits = 0xFFFFFFFFu;

// Sends a change and reads it back once in the same span, then polls the
// read-back until it shows the target. Answers whether it did.
template <class Set, class Read, class Target>
bool changeAndConfirm(MemberAccess& a, Set set, Read read, Target target) {
    locked(a, [&](Proxy& p) {
        set(p);
        read(p);  // superseded by the first poll
        return 0;
    });
    return pollUntil(kPolls, kModePauseMs, [&] { return locked(a, read) == target; });
}

// Drive power: the switch call, then polls of isPowerOn until it shows `on`.
template <class Switch>
bool switchPower(MemberAccess& a, Switch sw, bool on) {
    locked(a, [&](Proxy& p) { return sw(p); });  // the read-back decides, not this answer
    auto isPowerOn = [](Proxy& p) { return bool(p.isPowerOn()); };
    return pollUntil(kPolls, kPowerPauseMs, [&] { return locked(a, isPowerOn) == on; });
}

// CHANNEL_NUM as the controller answers it; false when the read is refused or too short.
bool readChannelCount(MemberAccess& a, std::uint32_t& count) {
    std::vector<char> fore_channel_num_vector(4, 0);
    bool ok = locked(a, [&](Proxy& p) { return bool(p.readSysVar("CHANNEL_NUM", -1, fore_channel_num_vector)); });
    return ok && readPayload(fore_channel_num_vector, count);
}

}  // namespace

int CCorvane::EnableApiControl(bool enable) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        // The query is made here rather than through HasControlPermission, which
        // would report a lost connection as control held and so as success.
        if (enable == queryControlPermission(a)) return kOk;
        if (!enable) return kOk;  // control is never handed back through this member
        locked(a, [](Proxy& p) {
            p.SetHMIType(kHmiTypeApi).get();
            p.RequestHMIMaster().get();
            return 0;
        });
        pollUntil(kPolls, kModePauseMs, [&] { return queryControlPermission(a); });
        return queryControlPermission(a) ? kOk : kControlNotGranted;
    });
}

int CCorvane::PowerOn() {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        return switchPower(a, [](Proxy& p) { return bool(p.powerOn()); }, true) ? kOk : kPowerStillOff;
    });
}

int CCorvane::PowerOff() {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        return switchPower(a, [](Proxy& p) { return bool(p.powerOff()); }, false) ? kOk : kPowerStillOn;
    });
}

int CCorvane::IsPowerOn(bool& on) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        on = locked(a, [](Proxy& p) { return bool(p.isPowerOn()); });
        return kOk;
    });
}

int CCorvane::SetControlMode(RobotMode mode) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        const ControlMode target = static_cast<ControlMode>(mode);
        bool reached = changeAndConfirm(
            a, [&](Proxy& p) { return bool(p.setControlMode(target)); },
            [](Proxy& p) { return ControlMode(p.getControlMode()); }, target);
        return reached ? kOk : kModeNotReached;
    });
}

int CCorvane::GetControlMode(RobotMode& mode) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        mode = static_cast<RobotMode>(locked(a, [](Proxy& p) { return ControlMode(p.getControlMode()); }));
        return kOk;
    });
}

int CCorvane::SetSimuMode(UserSimulationMode mode) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        bool is_poweron = false;
        // A failed power query counts as power off: the set call then reports the failure itself.
        if (IsPowerOn(is_poweron) == kOk && is_poweron) return kModeNotReached;
        const UserSimuMode target = static_cast<UserSimuMode>(mode);
        bool reached = changeAndConfirm(
            a, [&](Proxy& p) { return bool(p.setSimuMode(target)); },
            [](Proxy& p) { return UserSimuMode(p.getSimuMode()); }, target);
        return reached ? kOk : kModeNotReached;
    });
}

int CCorvane::SetProgStepMode(ProgramStepMode mode, int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        const ProgStepMode target = static_cast<ProgStepMode>(mode);
        const int wireChannel = toWireChannel(channel);
        bool reached = changeAndConfirm(
            a, [&](Proxy& p) { return bool(p.setProgStepMode(target, wireChannel)); },
            [&](Proxy& p) { return ProgStepMode(p.getProgStepMode(wireChannel)); }, target);
        return reached ? kOk : kModeNotReached;
    });
}

int CCorvane::SetProgDirMode(ProgramDirMode mode, int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        const ProgDirMode target = static_cast<ProgDirMode>(mode);
        const int wireChannel = toWireChannel(channel);
        bool reached = changeAndConfirm(
            a, [&](Proxy& p) { return bool(p.setProgDirMode(target, wireChannel)); },
            [&](Proxy& p) { return ProgDirMode(p.getProgDirMode(wireChannel)); }, target);
        return reached ? kOk : kModeNotReached;
    });
}

int CCorvane::SwitchChannel(unsigned int channel) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        std::uint32_t count = 0;  // stays 0 when the count cannot be read: every channel is refused
        readChannelCount(a, count);
        // Channels count from 1: channel 0 would reach the controller as 4294967295.
        if (channel == 0 || channel > count) return kChannelRefused;
        const unsigned int wireChannel = channel - 1;
        unsigned int current = locked(a, [&](Proxy& p) {
            (void)bool(p.switchChannel(wireChannel));  // the read-back decides
            return static_cast<unsigned int>(p.getCurrentChannel());
        });
        return current == wireChannel ? kOk : kChannelRefused;
    });
}

int CCorvane::GetForeChannelNum(unsigned int& count) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        std::uint32_t value = 0;
        if (!readChannelCount(a, value)) return kChannelCountUnread;
        count = value;
        return kOk;
    });
}

int CCorvane::SetSpeedRatio(unsigned int ratio) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        if (ratio < 1 || ratio > 100) return kOutOfRange;
        locked(a, [&](Proxy& p) {
            p.setSpeedPercent(static_cast<int>(ratio), -1).get();
            return 0;
        });
        return kOk;
    });
}

int CCorvane::GetSpeedRatio(unsigned int& ratio) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        ratio = static_cast<unsigned int>(locked(a, [](Proxy& p) { return int(p.getSpeedPercent(kAllBits)); }));
        return kOk;
    });
}

int CCorvane::ClearAlarm() {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        locked(a, [](Proxy& p) {
            p.clearAlarm().get();
            return 0;
        });
        return kOk;
    });
}

int CCorvane::GetProgramState(ProgramState& state) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        state = static_cast<ProgramState>(locked(a, [](Proxy& p) { return ProgState(p.getProgState(-1)); }));
        return kOk;
    });
}

}  // namespace Corvane
