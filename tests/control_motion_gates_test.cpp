// The two gates in front of the control and motion members: the connected check
// (2, nothing sent) and the control check (4, nothing after the query).
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using namespace Corvane;
using testsupport::ConnectedRobot;

namespace {

// Pairs a trace name with a call that runs one public member with fixed arguments and returns its
// code.
struct Member {
    const char* name;
    std::function<int(CCorvane&)> call;
};

// Default-constructed target; both gates refuse before the values matter.
const RobotPos kPos;
// Two points, matching the count of 2 passed to the multi-point moves.
const RobotPos kPoints[2];

// Members that change the controller's state: they need control.
std::vector<Member> controllingMembers() {
    // Each entry changes controller state. Every one must answer 2 when unconnected and 4 without
    // control, having sent nothing beyond the permission query.
    return {
        {"SetControlMode", [](CCorvane& r) { return r.SetControlMode(static_cast<RobotMode>(1)); }},
        {"SwitchChannel", [](CCorvane& r) { return r.SwitchChannel(1); }},
        {"SetProgStepMode", [](CCorvane& r) { return r.SetProgStepMode(static_cast<ProgramStepMode>(1), 1); }},
        {"SetProgDirMode", [](CCorvane& r) { return r.SetProgDirMode(static_cast<ProgramDirMode>(1), 1); }},
        {"SetSimuMode", [](CCorvane& r) { return r.SetSimuMode(static_cast<UserSimulationMode>(1)); }},
        {"PowerOn", [](CCorvane& r) { return r.PowerOn(); }},
        {"PowerOff", [](CCorvane& r) { return r.PowerOff(); }},
        {"ClearAlarm", [](CCorvane& r) { return r.ClearAlarm(); }},
        {"SetSpeedRatio", [](CCorvane& r) { return r.SetSpeedRatio(50); }},
        {"Move2Home", [](CCorvane& r) { return r.Move2Home(1, true); }},
        {"Move2Joint", [](CCorvane& r) { return r.Move2Joint(RobotJoint(), 10, 0, 1, true); }},
        {"Move2Pos", [](CCorvane& r) { return r.Move2Pos(kPos, 0, 0, 10, 0, 1, true); }},
        {"Move2MultiPos", [](CCorvane& r) { return r.Move2MultiPos(kPoints, 2, 0, 0, 10, 0); }},
        {"Line2Pos", [](CCorvane& r) { return r.Line2Pos(kPos, 0, 0, 1, 1, 0, 1, true); }},
        {"Line2MultiPos", [](CCorvane& r) { return r.Line2MultiPos(kPoints, 2, 0, 0, 1, 1, 0); }},
        {"Circle2Pos", [](CCorvane& r) { return r.Circle2Pos(kPos, kPos, 1, 0, 0, 1, 1, 0, 1, true); }},
        {"Jump2Pos", [](CCorvane& r) { return r.Jump2Pos(kPos, 1, 1, 1, 0, 0, 1, 1, 1); }},
        {"StopMove", [](CCorvane& r) { return r.StopMove(); }},
    };
}

// Members that only read, or take control themselves.
std::vector<Member> otherMembers() {
    // Reading members preset their outputs to 42 or true and check that a refusal leaves them
    // untouched; EnableApiControl is listed here because it takes control itself.
    return {
        {"EnableApiControl", [](CCorvane& r) { return r.EnableApiControl(true); }},
        {"IsPowerOn",
         [](CCorvane& r) {
             bool on = true;
             int code = r.IsPowerOn(on);
             EXPECT_TRUE(on);
             return code;
         }},
        {"GetControlMode",
         [](CCorvane& r) {
             RobotMode mode = static_cast<RobotMode>(42);
             int code = r.GetControlMode(mode);
             EXPECT_EQ(mode, 42);
             return code;
         }},
        {"GetForeChannelNum",
         [](CCorvane& r) {
             unsigned int count = 42;
             int code = r.GetForeChannelNum(count);
             EXPECT_EQ(count, 42u);
             return code;
         }},
        {"GetSpeedRatio",
         [](CCorvane& r) {
             unsigned int ratio = 42;
             int code = r.GetSpeedRatio(ratio);
             EXPECT_EQ(ratio, 42u);
             return code;
         }},
        {"GetProgramState",
         [](CCorvane& r) {
             ProgramState state = static_cast<ProgramState>(42);
             int code = r.GetProgramState(state);
             EXPECT_EQ(state, 42);
             return code;
         }},
    };
}

}  // namespace

TEST_F(ConnectedRobot, ControlAndMotionMembersOfAnUnconnectedObjectAnswerTwoAndSendNothing) {
    // Control is granted so that the connected check is the only gate left to refuse.
    grantControl();
    // Shares the connected slot, so a member that skipped the check would reach the controller.
    CCorvane idle(0);
    std::vector<Member> members = controllingMembers();
    // Both lists together: every control, motion and reading member must answer 2 for an
    // unconnected object and send nothing.
    for (const Member& m : otherMembers()) members.push_back(m);
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        controller.clearCalls();
        EXPECT_EQ(m.call(idle), 2);
        EXPECT_EQ(controller.callCount(), 0u);
    }
}

// Power is on, yet each controlling member answers 4 after the lone GetVELTState query. The
// simulator records no started motion.
TEST_F(ConnectedRobot, ControlAndMotionMembersWithoutControlAnswerFourAfterTheQueryAlone) {
    sim.update([](fake::SimState& s) { s.powerOn = true; });
    for (const Member& m : controllingMembers()) {
        SCOPED_TRACE(m.name);
        controller.clearCalls();
        EXPECT_EQ(m.call(robot), 4);
        EXPECT_EQ(controller.callIds(), std::vector<int>{methodId("GetVELTState")});
    }
    EXPECT_EQ(sim.state().motionsStarted, 0);
}
