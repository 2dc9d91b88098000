// The simulated controller's positions, kinematics, position checks, manual frames and jogging.
#include "SimController.hpp"

namespace fake {

namespace {

// The simulated kinematics is the identity between axis values and pose values:
// enough for a client to see its values travel both ways.
pose forward(const joint& j) {
    // Copies the six axis values to x, y, z, a, b, c in that order and each external axis e1 to e6
    // unchanged; for example the joint {0, 0, 90, 0, 90, 0} gives x 0, y 0, z 90, a 0, b 90, c 0.
    pose p{};
    p.x = j.j1;
    p.y = j.j2;
    p.z = j.j3;
    p.a = j.j4;
    p.b = j.j5;
    p.c = j.j6;
    p.e1 = j.e1;
    p.e2 = j.e2;
    p.e3 = j.e3;
    p.e4 = j.e4;
    p.e5 = j.e5;
    p.e6 = j.e6;
    return p;
}

// The reverse of forward: a pose passed through inverse and then forward comes back with the same
// twelve values.
joint inverse(const pose& p) {
    return joint{p.x, p.y, p.z, p.a, p.b, p.c, p.e1, p.e2, p.e3, p.e4, p.e5, p.e6};
}

// Judges the first flags of a check, one per target.
bool judge(bool reachable, std::size_t targets, std::vector<bool>& flags) {
    // Only the first min(targets, flags.size()) flags are set, all to the same verdict; with 2
    // targets and 3 flags, flags[2] keeps its value.
    for (std::size_t i = 0; i < targets && i < flags.size(); ++i) flags[i] = reachable;
    return reachable;
}

}  // namespace

void installPositionsModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();

    // The starting joint and pose are stored separately and are not derived from each other, so
    // getPose and getJoint answer these two values until a test changes the state.
    s.currentJoint = joint{0.0, 0.0, 90.0, 0.0, 90.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    s.currentPose = robpose{600.0, 0.0, 800.0, 180.0, 0.0, 180.0, 0, 0, 0, 0};
    // A robot without external mechanical units on both channels.
    s.channelVars[{0, "MECH_UNIT_NUM"}] = bytesOf<int>(0);
    s.channelVars[{1, "MECH_UNIT_NUM"}] = bytesOf<int>(0);

    c.handle("getPose", [&](int&, int&) {
        std::lock_guard<std::mutex> lock(m);
        return s.currentPose;
    });
    c.handle("getJoint", [&](int&) {
        std::lock_guard<std::mutex> lock(m);
        return s.currentJoint;
    });
    // Every target gets the single positionsReachable verdict; the start pose and the two unsigned
    // arguments are ignored.
    c.handle("CheckLinePosValid", [&](pose&, std::vector<pose>& targets, unsigned int&, unsigned int&,
                                      std::vector<bool>& flags) {
        std::lock_guard<std::mutex> lock(m);
        return judge(s.positionsReachable, targets.size(), flags);
    });
    c.handle("CheckPtpPosValid", [&](std::vector<pose>& targets, unsigned int&, unsigned int&,
                                     std::vector<bool>& flags) {
        std::lock_guard<std::mutex> lock(m);
        return judge(s.positionsReachable, targets.size(), flags);
    });
    // Solving fails as a whole when positionsReachable is false, and result is then left
    // untouched.
    c.handle("VELTFkSolver", [&](joint& target, int&, int&, pose& result) {
        std::lock_guard<std::mutex> lock(m);
        if (!s.positionsReachable) return false;
        result = forward(target);
        return true;
    });
    c.handle("VELTIkSolver", [&](pose& target, int&, int&, joint& result) {
        std::lock_guard<std::mutex> lock(m);
        if (!s.positionsReachable) return false;
        result = inverse(target);
        return true;
    });

    // The tool is stored as given, so getManuTool answers whatever setManuTool last wrote.
    c.handle("setManuTool", [&](unsigned int& tool, int&) {
        std::lock_guard<std::mutex> lock(m);
        s.manuTool = tool;
    });
    c.handle("getManuTool", [&](int&) {
        std::lock_guard<std::mutex> lock(m);
        return s.manuTool;
    });
    c.handle("setManuDisplayWobj", [&](unsigned int& wobj, int&) {
        std::lock_guard<std::mutex> lock(m);
        s.manuWobj = wobj;
        return true;
    });
    c.handle("getManuDisplayWobj", [&](int&) {
        std::lock_guard<std::mutex> lock(m);
        return s.manuWobj;
    });
    c.handle("setManuAxisMode", [&](AxisMode& mode) {
        std::lock_guard<std::mutex> lock(m);
        s.manuAxisMode = mode;
    });
    c.handle("SetLinkageMechs", [&](std::vector<std::string>& mechs) {
        std::lock_guard<std::mutex> lock(m);
        s.linkedMechs = mechs;
        return true;
    });
    // Jogging only records the direction, and no position changes while jogging is set; stopJog
    // clears the flag but keeps the last direction.
    c.handle("startJog", [&](Direction& dir, int&) {
        std::lock_guard<std::mutex> lock(m);
        s.jogging = true;
        s.jogDirection = dir;
        return true;
    });
    c.handle("stopJog", [&] {
        std::lock_guard<std::mutex> lock(m);
        s.jogging = false;
    });
}

}  // namespace fake
