// The simulated controller's power, modes, channels, program state and motion.
#include "SimController.hpp"

namespace fake {

namespace {

constexpr std::size_t kParaAnswerBytes = 200;  // parameter reads answer in a buffer of this size
constexpr double kExternalAxisLimit = 100.0;

// The value's own bytes are followed by zero bytes up to 200, because parameter reads answer in a
// buffer of that size.
std::vector<char> paraAnswer(double value) {
    std::vector<char> bytes = bytesOf(value);
    bytes.resize(kParaAnswerBytes, 0);
    return bytes;
}

// Copies the first sizeof(int) bytes of CHANNEL_NUM. When the variable is absent or shorter than
// an int, the count is 0, and switchChannel then refuses every channel.
int channelCount(const SimState& s) {
    auto it = s.sysVars.find("CHANNEL_NUM");
    int count = 0;
    if (it != s.sysVars.end() && it->second.size() >= sizeof count) std::memcpy(&count, it->second.data(), sizeof count);
    return count;
}

}  // namespace

void installControlModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();

    // Seeded for channels 1 and 2 at install time. A test can replace either value with
    // setParaValue.
    s.params["channel1.EXJOINT_MAX_SPEED"] = paraAnswer(kExternalAxisLimit);
    s.params["channel2.EXJOINT_MAX_SPEED"] = paraAnswer(kExternalAxisLimit);

    // Power follows a switch after powerSwitchPolls reads of isPowerOn.
    auto switchPower = [&](bool on) {
        // Example with powerSwitchPolls 2: after powerOn, the first two isPowerOn polls still
        // answer false, and the second of them sets powerOn. The third poll answers true. With 0
        // polls the switch takes effect at once. A new switch made while polls are still pending
        // restarts the count, and the latest request wins.
        std::lock_guard<std::mutex> lock(m);
        s.powerRequested = on;
        s.pendingPowerPolls = s.powerSwitchPolls;
        if (s.pendingPowerPolls == 0) s.powerOn = on;
        return true;
    };
    c.handle("powerOn", [=] { return switchPower(true); });
    c.handle("powerOff", [=] { return switchPower(false); });
    c.handle("isPowerOn", [&] {
        std::lock_guard<std::mutex> lock(m);
        bool answer = s.powerOn;
        if (s.pendingPowerPolls > 0 && --s.pendingPowerPolls == 0) s.powerOn = s.powerRequested;
        return answer;
    });

    c.handle("setControlMode", [&](ControlMode& mode) {
        std::lock_guard<std::mutex> lock(m);
        s.controlMode = mode;
        return true;
    });
    c.handle("getControlMode", [&] {
        std::lock_guard<std::mutex> lock(m);
        return ControlMode(s.controlMode);
    });
    c.handle("setSimuMode", [&](UserSimuMode& mode) {
        std::lock_guard<std::mutex> lock(m);
        // Checks the reported state. Right after powerOff, while polls are still pending, powerOn
        // is still true, so the call is refused.
        if (s.powerOn) return false;
        s.simuMode = mode;
        return true;
    });
    c.handle("getSimuMode", [&] {
        std::lock_guard<std::mutex> lock(m);
        return UserSimuMode(s.simuMode);
    });
    c.handle("setProgStepMode", [&](ProgStepMode& mode, int& channel) {
        std::lock_guard<std::mutex> lock(m);
        // The channel is used as given, without a range check. A get for a channel never set
        // inserts an entry and answers mode 0.
        s.stepMode[channel] = mode;
        return true;
    });
    c.handle("getProgStepMode", [&](int& channel) {
        std::lock_guard<std::mutex> lock(m);
        return ProgStepMode(s.stepMode[channel]);
    });
    c.handle("setProgDirMode", [&](ProgDirMode& mode, int& channel) {
        std::lock_guard<std::mutex> lock(m);
        s.dirMode[channel] = mode;
        return true;
    });
    c.handle("getProgDirMode", [&](int& channel) {
        std::lock_guard<std::mutex> lock(m);
        return ProgDirMode(s.dirMode[channel]);
    });

    c.handle("switchChannel", [&](unsigned int& channel) {
        std::lock_guard<std::mutex> lock(m);
        // Reads CHANNEL_NUM at each call, so a later writeSysVar changes the range of accepted
        // channels.
        if (channel >= static_cast<unsigned int>(channelCount(s))) return false;
        s.currentChannel = channel;
        return true;
    });
    c.handle("getCurrentChannel", [&] {
        std::lock_guard<std::mutex> lock(m);
        return s.currentChannel;
    });
    c.handle("setSpeedPercent", [&](int& percent, int&) {
        std::lock_guard<std::mutex> lock(m);
        // Stored without a range check. The second argument is ignored, and getSpeedPercent
        // likewise ignores its channel.
        s.speedPercent = percent;
    });
    c.handle("getSpeedPercent", [&](unsigned int&) {
        std::lock_guard<std::mutex> lock(m);
        return s.speedPercent;
    });

    // The manual tool and frame are kept by the positions model (SimPositions.cpp).

    c.handle("getProgState", [&](int&) {
        std::lock_guard<std::mutex> lock(m);
        // Example with motionRunPolls 3: after a start, three polls answer running (1) and the
        // fourth answers the stored progState.
        if (s.runningPolls > 0) {
            --s.runningPolls;
            return ProgState(1);
        }
        return ProgState(s.progState);
    });

    // A started motion: remembered, and reported as running for motionRunPolls polls.
    auto start = [&](const char* motion, unsigned int tool, unsigned int wobj) {
        std::lock_guard<std::mutex> lock(m);
        // A refused motion records nothing and leaves runningPolls as it was. StartMoveJoint
        // records tool 0 and wobj 0.
        if (!s.motionAccepted) return false;
        s.lastMotion = motion;
        s.lastTool = tool;
        s.lastWobj = wobj;
        ++s.motionsStarted;
        s.runningPolls = s.motionRunPolls;
        return true;
    };
    c.handle("StartMovePos", [=](pose&, unsigned int& tool, unsigned int& wobj, double&, double&, double&) {
        return start("StartMovePos", tool, wobj);
    });
    c.handle("StartLinePos",
             [=](pose&, unsigned int& tool, unsigned int& wobj, double&, double&, double&, double&) {
                 return start("StartLinePos", tool, wobj);
             });
    c.handle("StartCirclePos", [=](pose&, pose&, double&, unsigned int& tool, unsigned int& wobj, double&, double&,
                                   double&, double&) { return start("StartCirclePos", tool, wobj); });
    c.handle("StartJumpPos", [=](pose&, double&, double&, double&, unsigned int& tool, unsigned int& wobj, double&,
                                 double&, double&) { return start("StartJumpPos", tool, wobj); });
    c.handle("StartMoveJoint", [=](joint&, double&, double&, double&) { return start("StartMoveJoint", 0, 0); });
    c.handle("startMoveHome", [&] {
        // Counted apart from motionsStarted. It does not check motionAccepted and leaves
        // lastMotion unchanged.
        std::lock_guard<std::mutex> lock(m);
        ++s.homeMovesStarted;
        s.runningPolls = s.motionRunPolls;
    });
    c.handle("stopMoveTarget", [&] {
        std::lock_guard<std::mutex> lock(m);
        ++s.stopsRequested;
        // Clearing runningPolls makes the next getProgState answer the stored progState at once.
        s.runningPolls = 0;
    });
}

}  // namespace fake
