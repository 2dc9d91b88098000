// The connected and control checks of the run and frame members: they come first, before
// any argument check, and nothing reaches the controller past them.
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;
using Corvane::CCorvane;

namespace {

// One run or frame member under test. writes picks out the members that the second test expects to
// be refused for lack of control.
struct Member {
    const char* name;
    bool writes;  // needs control
    std::function<int(CCorvane&)> call;
};

// Every member with arguments that would otherwise be refused (14) or reach the controller.
std::vector<Member> runAndFrameMembers() {
    // Static locals, so that the capture-less lambdas below can refer to them and they outlive
    // this function's return.
    static int ints[2];
    static double doubles[2];
    static bool bools[2];
    static char text[8] = "t";
    static char* texts[2] = {text, text};
    static Corvane::RobotJoint joints[2];
    static Corvane::RobotPos poses[2];
    static int numbers[2] = {0, 0};
    static char name[] = "n";
    static Corvane::RobotTool tool{0, 0, 0, 0, 0, 0, false, name};
    static Corvane::RobotWorkpiece workpiece{0, 0, 0, 0, 0, 0, false, name};
    // Static storage makes these null pointers and zeroed entries; the gates must answer before
    // the member touches them.
    static char* nameBuffers[32];
    static Corvane::RobotTool tools[32];
    return {
        {"SetIntVariables", true, [](CCorvane& r) { return r.SetIntVariables(5, 1000, ints); }},
        {"SetDoubleVariables", true, [](CCorvane& r) { return r.SetDoubleVariables(0, 1, doubles); }},
        {"SetBoolVariables", true, [](CCorvane& r) { return r.SetBoolVariables(1, 0, bools); }},
        {"SetStringVariables", true, [](CCorvane& r) { return r.SetStringVariables(0, 1, texts); }},
        {"SetJointVariables", true, [](CCorvane& r) { return r.SetJointVariables(0, 1, joints); }},
        {"SetPoseVariables", true, [](CCorvane& r) { return r.SetPoseVariables(0, 10000, poses, numbers, numbers); }},
        {"GetIntVariables", false, [](CCorvane& r) { return r.GetIntVariables(0, 1, ints); }},
        {"GetDoubleVariables", false, [](CCorvane& r) { return r.GetDoubleVariables(0, 1, doubles); }},
        {"GetBoolVariables", false, [](CCorvane& r) { return r.GetBoolVariables(0, 1, bools); }},
        {"GetStringVariables", false, [](CCorvane& r) { return r.GetStringVariables(0, 1, texts); }},
        {"GetJointVariables", false, [](CCorvane& r) { return r.GetJointVariables(0, 1, joints); }},
        {"GetPoseVariables", false, [](CCorvane& r) { return r.GetPoseVariables(0, 1, poses); }},
        {"SetToolCoordinateByIndex", true, [](CCorvane& r) { return r.SetToolCoordinateByIndex(32, tool); }},
        {"SetToolCoordinateByName", true, [](CCorvane& r) { return r.SetToolCoordinateByName(name, tool); }},
        {"SetWorkpieceCoordinateByIndex", true,
         [](CCorvane& r) { return r.SetWorkpieceCoordinateByIndex(0, workpiece); }},
        {"SetWorkpieceCoordinateByName", true,
         [](CCorvane& r) { return r.SetWorkpieceCoordinateByName(name, workpiece); }},
        {"GetToolCoordinateByIndex", false, [](CCorvane& r) { return r.GetToolCoordinateByIndex(0, tool); }},
        {"GetToolCoordinateByName", false, [](CCorvane& r) { return r.GetToolCoordinateByName(name, tool); }},
        {"GetWorkpieceCoordinateByIndex", false,
         [](CCorvane& r) { return r.GetWorkpieceCoordinateByIndex(0, workpiece); }},
        {"GetWorkpieceCoordinateByName", false,
         [](CCorvane& r) { return r.GetWorkpieceCoordinateByName(name, workpiece); }},
        {"GetAllToolCoordinateNameAndValue", false,
         [](CCorvane& r) { return r.GetAllToolCoordinateNameAndValue(nameBuffers, tools); }},
    };
}

}  // namespace

// Control is granted after disconnecting, so only the connection check can refuse. Every member
// must give 2 with nothing recorded at the controller.
TEST_F(ConnectedRobot, RunAndFrameMembersOfAnUnconnectedObjectGive2WithoutTraffic) {
    robot.DisconnectRobot();
    grantControl();
    for (const Member& m : runAndFrameMembers()) {
        SCOPED_TRACE(m.name);
        // Clears the record for each member, so the count belongs to that member alone.
        controller.clearCalls();
        EXPECT_EQ(m.call(robot), 2);
        EXPECT_EQ(controller.callCount(), 0u);
    }
}

// The fixture connects without granting control, and only writers need it. Each writer must give 4
// even though its arguments alone would give 14.
TEST_F(ConnectedRobot, RunAndFrameWritersWithoutControlGive4BeforeTheirChecks) {
    for (const Member& m : runAndFrameMembers()) {
        if (!m.writes) continue;
        SCOPED_TRACE(m.name);
        controller.clearCalls();
        EXPECT_EQ(m.call(robot), 4);
        EXPECT_EQ(controller.callIds(),
                  std::vector<int>{methodId("GetVELTState")});  // only the control query: no look-up either
    }
}
