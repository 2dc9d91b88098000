// Motion: home, joint, point-to-point, linear, circular and jump moves, point lists, stop.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_numbers.hpp"
#include "member.hpp"
#include "payload.hpp"
#include "polling.hpp"
#include "wirecopy.hpp"

namespace Corvane {

namespace {

// Results beyond the shared ResultCode set: 15 when a program is already running, and 18 when the
// controller refuses a start or the external-axis limit cannot be read.
constexpr int kProgramRunning = 15;
constexpr int kMotionRefused = 18;

// The speed window is 0.01 to 100, each end widened by a tiny tolerance so values that land just
// past an end still pass; zone -1 gets a similar tolerance band.
constexpr double kMinSpeed = 0.009999999;
constexpr double kMaxSpeed = 100.00000001;
constexpr double kZoneLow = -1.000000001;
constexpr double kZoneHigh = -0.999999999;
// Every point of a list is started with this zone, whatever zone the single moves would accept.
constexpr double kPointListZone = -1.0;
constexpr double kMinExternalAxisSpeed = 0;
// Size of the request buffer for the external-axis limit read; the answer only needs enough bytes
// for one double.
constexpr std::size_t kLimitAnswerBytes = 200;
// Home positions are numbered 1 to 5; Move2Home answers 14 outside that range.
constexpr unsigned int kFirstHome = 1;
constexpr unsigned int kLastHome = 5;
// The controller's marker for "the current one" in manual tool and frame selection and state reads.
constexpr int kCurrent = -1;

// Takes its own lock span. Members call it first, so a running program answers 15 before any
// argument is checked.
bool programRunning(MemberAccess& a) {
    return locked(a, [](Proxy& p) { return ProgState(p.getProgState(kCurrent)); }) == PROG_STATE_RUNNING;
}

// The windows are written so that NaN falls outside them.
bool speedInRange(double speed) { return speed >= kMinSpeed && speed <= kMaxSpeed; }

// A zone above 0, or -1 within the tolerance.
bool zoneAccepted(double zone) { return zone > 0 || (zone >= kZoneLow && zone <= kZoneHigh); }

// Compares the external-axis speed with the current channel's limit: 0, 14, or 18
// when the limit cannot be read.
int checkExternalAxisSpeed(MemberAccess& a, double speed_exj) {
    // The path uses the channel number plus one: a current channel of 0 reads
    // channel1.EXJOINT_MAX_SPEED.
    const unsigned int channel = locked(a, [](Proxy& p) { return static_cast<unsigned int>(p.getCurrentChannel()); }) + 1;
    char para_path[100];
    std::snprintf(para_path, sizeof para_path, "channel%d.EXJOINT_MAX_SPEED", static_cast<int>(channel));
    std::vector<char> payload(kLimitAnswerBytes, 0);
    // A separate lock span, so the lock is released between the channel read and the limit read.
    bool ok = locked(a, [&](Proxy& p) { return bool(p.getParaValue(std::string(para_path), payload)); });
    double max_speed_exj = 0;
    if (!ok || !readPayload(payload, max_speed_exj)) return kMotionRefused;
    // Written as a negated window so that NaN gives 14. With a limit of 50, for example, 0 and 50
    // pass, while -1 or 50.5 give 14.
    if (!(speed_exj >= kMinExternalAxisSpeed && speed_exj <= max_speed_exj)) return kOutOfRange;
    return kOk;
}

// Inside a start span: the manual tool and workpiece frame the motion runs in.
void selectFrames(Proxy& p, unsigned int tool, unsigned int wobj) {
    // .get() waits for the tool call inside the span, so it completes before the start call that
    // follows in the same span.
    p.setManuTool(tool, kCurrent).get();
    (void)bool(p.setManuDisplayWobj(wobj, kCurrent));  // not examined: the start call decides
}

// What follows a start span: 18 for a refused start, else the wait if asked for.
int afterStart(MemberAccess& a, bool started, bool wait) {
    if (!started) return kMotionRefused;
    // The wait runs after the start span is released, because waitWhileRunning calls
    // GetProgramState, and that member takes the object's lock itself.
    return wait ? waitWhileRunning(a.object()) : kOk;
}

// The point lists: frames once, then each point started with zone -1 and waited for.
template <class Start>
int runPoints(MemberAccess& a, const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj,
              Start start) {
    // Frames are selected once, even for an empty list, in a span of their own.
    locked(a, [&](Proxy& p) {
        selectFrames(p, tool, wobj);
        return 0;
    });
    for (unsigned int i = 0; i < count; ++i) {
        const pose target = toWire(targets[i]);
        // A refused point ends the list; the points before it have run and are not undone.
        if (!locked(a, [&](Proxy& p) { return start(p, target); })) return kMotionRefused;
        // Each point is waited for, with the lock released, before the next one starts; a failed
        // state query ends the list with its code.
        if (int code = waitWhileRunning(a.object())) return code;
    }
    return kOk;
}

}  // namespace

int CCorvane::Move2Home(unsigned int index, bool wait) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        // The range is checked before the power query, so an index of 0 or 6 answers 14 without
        // any remote call.
        if (index < kFirstHome || index > kLastHome) return kOutOfRange;
        bool is_poweron = false;
        // Only a power query that answered "off" stops the move; a failed query lets the write report it.
        if (IsPowerOn(is_poweron) == kOk && !is_poweron) return kMotionRefused;
        const std::string para_path = "HOME_DEFAULT_INDEX";
        // The index travels as a 4-byte unsigned value: index 3, for example, is written to
        // element 1 of HOME_DEFAULT_INDEX as the bytes of the uint32 3.
        const std::vector<char> home = makePayload(static_cast<std::uint32_t>(index));
        bool written = locked(a, [&](Proxy& p) { return bool(p.writeSysVar(para_path, 1, home, true, false)); });
        if (!written) return kWriteRefused;
        // The home move starts only once the default index is written. Its answer is waited for
        // but not checked, so this member never answers 18.
        locked(a, [](Proxy& p) {
            p.startMoveHome().get();
            return 0;
        });
        return wait ? waitWhileRunning(a.object()) : kOk;
    });
}

int CCorvane::Move2Joint(RobotJoint target, double speed, double speed_exj, double zone, bool wait) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        // Joint moves take no tool or workpiece frame, so only speed, zone and external-axis speed
        // are checked; speed 0 or zone 0 answer 14.
        if (programRunning(a)) return kProgramRunning;
        if (!speedInRange(speed) || !zoneAccepted(zone)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(a, speed_exj)) return code;
        bool started = locked(
            a, [&](Proxy& p) { return bool(p.StartMoveJoint(toWire(target), speed, speed_exj, zone)); });
        return afterStart(a, started, wait);
    });
}

int CCorvane::Move2Pos(RobotPos target, unsigned int tool, unsigned int wobj, double speed, double speed_exj,
                       double zone, bool wait) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        if (programRunning(a)) return kProgramRunning;
        if (!toolAndWobjInRange(a, tool, wobj) || !speedInRange(speed) || !zoneAccepted(zone)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(a, speed_exj)) return code;
        // Frame selection and the start share one span, so no other member's call on this object
        // comes between them.
        bool started = locked(a, [&](Proxy& p) {
            selectFrames(p, tool, wobj);
            return bool(p.StartMovePos(toWire(target), tool, wobj, speed, speed_exj, zone));
        });
        return afterStart(a, started, wait);
    });
}

int CCorvane::Move2MultiPos(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj,
                            double speed, double speed_exj) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        if (programRunning(a)) return kProgramRunning;
        // A null list is accepted when count is 0; the list then only selects the frames.
        if ((!targets && count > 0) || !toolAndWobjInRange(a, tool, wobj) || !speedInRange(speed)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(a, speed_exj)) return code;
        // A list always waits for each point, so, unlike Move2Pos, there is no wait flag.
        return runPoints(a, targets, count, tool, wobj, [&](Proxy& p, const pose& target) {
            return bool(p.StartMovePos(target, tool, wobj, speed, speed_exj, kPointListZone));
        });
    });
}

int CCorvane::Line2Pos(RobotPos target, unsigned int tool, unsigned int wobj, double a, double b, double speed_exj,
                       double zone, bool wait) {
    return runMember(*this, Permission::Required, [&](MemberAccess& access) -> int {
        if (programRunning(access)) return kProgramRunning;
        // There is no speedInRange check here: a and b go to the controller unchecked.
        if (!toolAndWobjInRange(access, tool, wobj) || !zoneAccepted(zone)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(access, speed_exj)) return code;
        bool started = locked(access, [&](Proxy& p) {
            selectFrames(p, tool, wobj);
            return bool(p.StartLinePos(toWire(target), tool, wobj, a, b, speed_exj, zone));
        });
        return afterStart(access, started, wait);
    });
}

int CCorvane::Line2MultiPos(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj,
                            double a, double b, double speed_exj) {
    return runMember(*this, Permission::Required, [&](MemberAccess& access) -> int {
        if (programRunning(access)) return kProgramRunning;
        if ((!targets && count > 0) || !toolAndWobjInRange(access, tool, wobj)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(access, speed_exj)) return code;
        // Same pattern as Move2MultiPos (frames once, then a wait after each point), with linear
        // starts.
        return runPoints(access, targets, count, tool, wobj, [&](Proxy& p, const pose& target) {
            return bool(p.StartLinePos(target, tool, wobj, a, b, speed_exj, kPointListZone));
        });
    });
}

int CCorvane::Circle2Pos(RobotPos target, RobotPos aux, double c, unsigned int tool, unsigned int wobj, double d,
                         double e, double speed_exj, double zone, bool wait) {
    return runMember(*this, Permission::Required, [&](MemberAccess& access) -> int {
        if (programRunning(access)) return kProgramRunning;
        // Only the zone and the frames are checked; c, d, e and the auxiliary pose go unchecked.
        if (!toolAndWobjInRange(access, tool, wobj) || !zoneAccepted(zone)) return kOutOfRange;
        if (int code = checkExternalAxisSpeed(access, speed_exj)) return code;
        bool started = locked(access, [&](Proxy& p) {
            selectFrames(p, tool, wobj);
            return bool(p.StartCirclePos(toWire(target), toWire(aux), c, tool, wobj, d, e, speed_exj, zone));
        });
        return afterStart(access, started, wait);
    });
}

int CCorvane::Jump2Pos(RobotPos target, double a, double b, double c, unsigned int tool, unsigned int wobj, double d,
                       double e, double f) {
    return runMember(*this, Permission::Required, [&](MemberAccess& access) -> int {
        if (programRunning(access)) return kProgramRunning;
        // Jump moves skip the external-axis speed check and take no zone.
        if (!toolAndWobjInRange(access, tool, wobj)) return kOutOfRange;
        bool started = locked(access, [&](Proxy& p) {
            selectFrames(p, tool, wobj);
            return bool(p.StartJumpPos(toWire(target), a, b, c, tool, wobj, d, e, f));
        });
        // Never waits: a started jump answers 0 at once.
        return afterStart(access, started, false);
    });
}

int CCorvane::StopMove() {
    // Stopping also requires control, so a client without it gets 4 and no stop call goes out.
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        locked(a, [](Proxy& p) {
            // The stop call's answer is awaited but not examined; the member answers 0 once it
            // returns.
            p.stopMoveTarget().get();
            return 0;
        });
        return kOk;
    });
}

}  // namespace Corvane
