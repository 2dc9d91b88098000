// The common refusals of the variable members: not connected, and setters without control.
#include <functional>
#include <vector>

#include "support/Fixtures.hpp"

using Corvane::CCorvane;

namespace {

// One variable member bound to fixed arguments. label names it in failure traces, setter marks the
// members the permission test applies to, and call runs it on whichever robot is passed in, so one
// table serves both the connected fixture and a separate instance.
struct Member {
    const char* label;
    bool setter;
    std::function<int(CCorvane&)> call;
};

// The members take char*, so string literals are handed over through a const_cast.
char* text(const char* s) { return const_cast<char*>(s); }

// Every variable member, with arguments that would otherwise be accepted (index
// 5000 for the setters: the permission test comes before the index test).
std::vector<Member> variableMembers() {
    // The output arguments are function-level statics, so the capture-less lambdas can name them
    // and they outlive the returned table; every call of variableMembers shares the same ones.
    static int i;
    static double d;
    static bool b;
    static char buffer[200];
    static Corvane::RobotPos pose;
    static Corvane::RobotJoint joint;
    static int tool, wobj;
    return {
        {"SetIntVariableByIndex", true, [](CCorvane& r) { return r.SetIntVariableByIndex(5000, 1); }},
        {"SetIntVariableByName", true, [](CCorvane& r) { return r.SetIntVariableByName(text("n"), 1); }},
        {"SetDoubleVariableByIndex", true, [](CCorvane& r) { return r.SetDoubleVariableByIndex(5000, 1); }},
        {"SetDoubleVariableByName", true, [](CCorvane& r) { return r.SetDoubleVariableByName(text("n"), 1); }},
        {"SetBoolVariableByIndex", true, [](CCorvane& r) { return r.SetBoolVariableByIndex(5000, true); }},
        {"SetBoolVariableByName", true, [](CCorvane& r) { return r.SetBoolVariableByName(text("n"), true); }},
        {"SetStringVariableByIndex", true, [](CCorvane& r) { return r.SetStringVariableByIndex(5000, text("v")); }},
        {"SetStringVariableByName", true,
         [](CCorvane& r) { return r.SetStringVariableByName(text("n"), text("v")); }},
        {"GetIntVariableByIndex", false, [](CCorvane& r) { return r.GetIntVariableByIndex(1, i); }},
        {"GetIntVariableByName", false, [](CCorvane& r) { return r.GetIntVariableByName(text("n"), i); }},
        {"GetDoubleVariableByIndex", false, [](CCorvane& r) { return r.GetDoubleVariableByIndex(1, d); }},
        {"GetDoubleVariableByName", false, [](CCorvane& r) { return r.GetDoubleVariableByName(text("n"), d); }},
        {"GetBoolVariableByIndex", false, [](CCorvane& r) { return r.GetBoolVariableByIndex(1, b); }},
        {"GetBoolVariableByName", false, [](CCorvane& r) { return r.GetBoolVariableByName(text("n"), b); }},
        {"GetStringVariableByIndex", false, [](CCorvane& r) { return r.GetStringVariableByIndex(1, buffer); }},
        {"GetStringVariableByName", false,
         [](CCorvane& r) { return r.GetStringVariableByName(text("n"), buffer); }},
        {"SetPoseVariableByIndex", true, [](CCorvane& r) { return r.SetPoseVariableByIndex(50000, pose, 1, 1); }},
        {"SetPoseVariableByName", true,
         [](CCorvane& r) { return r.SetPoseVariableByName(text("n"), pose, 1, 1); }},
        {"GetPoseVariableByIndex", false,
         [](CCorvane& r) { return r.GetPoseVariableByIndex(1, pose, tool, wobj); }},
        {"GetPoseVariableByName", false,
         [](CCorvane& r) { return r.GetPoseVariableByName(text("n"), pose, tool, wobj); }},
        {"SetJointVariableByIndex", true, [](CCorvane& r) { return r.SetJointVariableByIndex(5000, joint); }},
        {"SetJointVariableByName", true, [](CCorvane& r) { return r.SetJointVariableByName(text("n"), joint); }},
        {"GetJointVariableByIndex", false, [](CCorvane& r) { return r.GetJointVariableByIndex(1, joint); }},
        {"GetJointVariableByName", false, [](CCorvane& r) { return r.GetJointVariableByName(text("n"), joint); }},
        {"SetVariableName", true,
         [](CCorvane& r) { return r.SetVariableName(static_cast<Corvane::VarNameType>(9), 1, text("n")); }},
    };
}

using VariableMembers = testsupport::ConnectedRobot;

// Both a robot that was connected and then disconnected, and one that never connected, must refuse
// every member with 2.
TEST_F(VariableMembers, NotConnectedGives2WithoutTraffic) {
    robot.DisconnectRobot();
    // Cleared after the disconnect, so any traffic from DisconnectRobot itself is not counted
    // against the members.
    controller.clearCalls();
    for (const Member& m : variableMembers()) {
        SCOPED_TRACE(m.label);
        EXPECT_EQ(m.call(robot), 2);
    }
    // Zero calls overall: the not-connected refusal must come before any request, the permission
    // query included.
    EXPECT_EQ(controller.callCount(), 0u);

    // A fresh instance that was never connected, checked by its return codes alone.
    Corvane::CCorvane neverConnected(5);
    for (const Member& m : variableMembers()) {
        SCOPED_TRACE(m.label);
        EXPECT_EQ(m.call(neverConnected), 2);
    }
}

// With control revoked, each setter gives 4, and the only request it makes is the permission
// query.
TEST_F(VariableMembers, SettersWithoutControlGive4AfterOnlyThePermissionQuery) {
    revokeControl();
    for (const Member& m : variableMembers()) {
        // Getters are left out, because only the setters are checked for control.
        if (!m.setter) continue;
        SCOPED_TRACE(m.label);
        // Cleared for each member, so the expected call list holds only that member's requests.
        controller.clearCalls();
        EXPECT_EQ(m.call(robot), 4);
        // There is exactly one call, the permission query. The out-of-range index would otherwise
        // be refused with its own code, so this also shows that the permission test runs first.
        EXPECT_EQ(controller.callIds(), std::vector<int>{methodId("GetVELTState")});
    }
}

}  // namespace
