// Jogging and manual frames.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame_numbers.hpp"
#include "member.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {

constexpr int kJogRefusedByControlMode = 5;
constexpr int kJogRefusedProgramRunning = 15;
constexpr int kJogNotStarted = 18;

constexpr std::size_t kUnitCountPayloadSize = 4;
constexpr std::size_t kUnitTextPayloadSize = 100;
// Linking reads two channel variables per unit, all under the lock. A channel has a
// handful of units (GetMechUnitModel addresses three); a count above this bound is not
// a channel's, and is refused like an unlinkable unit instead of sizing the loop.
constexpr std::uint32_t kMaxLinkedUnits = 32;

// The text at the front of an answer: up to its first zero byte, and never longer
// than the payload the read sent, whatever the controller sent back.
std::string payloadText(const std::vector<char>& payload) {
    const auto end = payload.begin() + std::ptrdiff_t(std::min(payload.size(), kUnitTextPayloadSize));
    return std::string(payload.begin(), std::find(payload.begin(), end, '\0'));
}

// Units that can follow the robot while it jogs: the two model families by their
// three-letter prefix, positioners and tracks by their exact model.
bool isLinkableModel(const std::string& model) {
    const std::string prefix = model.substr(0, 3);
    return prefix == "KVT" || prefix == "KWN" || model == "Positioner" || model == "Track";
}

}  // namespace

int CCorvane::StartJog(JogMode mode, JogDir dir, unsigned int tool, unsigned int wobj, unsigned int n, bool link) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        const int control_mode = locked(a, [](Proxy& p) { return int(ControlMode(p.getControlMode())); });
        if (control_mode == ROBOT_MODE_NO_JOG) return kJogRefusedByControlMode;
        const int state = locked(a, [](Proxy& p) { return int(ProgState(p.getProgState(-1))); });
        if (state == PROG_STATE_RUNNING) return kJogRefusedProgramRunning;
        if (!toolAndWobjInRange(a, tool, wobj)) return kOutOfRange;

        // Each read sends the payload as the previous read left it.
        std::vector<char> mech_number_vector(kUnitCountPayloadSize, 0);
        std::vector<char> mech_model_vector(kUnitTextPayloadSize, 0);
        std::vector<char> mech_name_vector(kUnitTextPayloadSize, 0);
        std::vector<std::string> follow_mechs;

        // One span from the channel query to the start, so that no other call on this
        // object comes between the linkage and the jog. Every return releases it.
        LockSpan span(a);
        Proxy& p = a.proxy();
        const int ch = static_cast<int>(p.getCurrentChannel().get());
        // The answers of the channel reads are not examined: the payloads decide.
        p.readChannelSysVar(ch, "MECH_UNIT_NUM", 0, mech_number_vector).get();
        std::int32_t unit_count = 0;  // an answer shorter than the count means no units
        readPayload(mech_number_vector, unit_count);
        // Unsigned: a negative count is a huge one. Refused before the manual frames change.
        if (link && static_cast<std::uint32_t>(unit_count) > kMaxLinkedUnits) return kOutOfRange;

        p.setManuTool(tool, -1).get();
        p.setManuDisplayWobj(wobj, -1).get();

        if (link) {
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(unit_count); ++i) {
                const int unit = static_cast<int>(i);
                p.readChannelSysVar(ch, "MECH_UNIT_MODEL", unit, mech_model_vector).get();
                const std::string mech_model = payloadText(mech_model_vector);
                if (mech_model.size() < 3 || !isLinkableModel(mech_model)) return kOutOfRange;
                p.readChannelSysVar(ch, "MECH_UNIT_NAME", unit, mech_name_vector).get();
                follow_mechs.push_back(payloadText(mech_name_vector));
            }
        }
        p.SetLinkageMechs(follow_mechs).get();

        p.setManuAxisMode(static_cast<AxisMode>(mode)).get();
        p.setManuStepOverride(-1, -1).get();
        const bool started = p.startJog(static_cast<Direction>(dir), static_cast<int>(n)).get();
        span.release();
        return started ? kOk : kJogNotStarted;
    });
}

int CCorvane::StopJog() {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        locked(a, [](Proxy& p) {
            p.stopJog().get();
            return 0;
        });
        return kOk;
    });
}

int CCorvane::SetCurCoordinate(unsigned int tool, unsigned int wobj) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) {
        locked(a, [&](Proxy& p) {
            p.setManuTool(tool, -1).get();
            p.setManuDisplayWobj(wobj, -1).get();
            return 0;
        });
        return kOk;
    });
}

int CCorvane::GetCurCoordinate(unsigned int& tool, unsigned int& wobj) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        locked(a, [&](Proxy& p) {
            tool = p.getManuTool(-1).get();
            wobj = p.getManuDisplayWobj(-1).get();
            return 0;
        });
        return kOk;
    });
}

}  // namespace Corvane
