// The same library through its flat function set: create an object for a slot, connect,
// take control, one operation of each family, disconnect, destroy.
#include <cstdio>
#include <string>

#include "Corvane.h"

using namespace Corvane;

namespace {
// Same step helper as the class-based quickstart, with a 40-column label.
int failures = 0;
int step(const char* what, int rc) {
    std::printf("%-40s -> %d\n", what, rc);
    if (rc != 0) ++failures;
    return rc;
}
}  // namespace

int main(int argc, char** argv) {
    std::string address = argc > 1 ? argv[1] : "127.0.0.1";
    // Slot capacity and live object count are printed before and after, so the count shows the
    // object being created and then destroyed.
    std::printf("slots: %u, objects alive: %u\n", GetMaxConnectionCount(), GetCurrentConnectionCount());
    // Creates the object for slot 1; a null result or a failed connect ends the run with 1.
    CCorvane* robot = CreateCCorvane(1);
    if (!robot) return 1;
    if (step("ConnectRobot", ConnectRobot(robot, &address[0])) != 0) return 1;
    step("EnableApiControl(true)", EnableApiControl(robot, true));

    step("PowerOn", PowerOn(robot));
    RobotJoint home;
    // All twelve axes, six main and six extra, are zeroed as the home target.
    home.j1 = home.j2 = home.j3 = home.j4 = home.j5 = home.j6 = 0.0;
    home.e1 = home.e2 = home.e3 = home.e4 = home.e5 = home.e6 = 0.0;
    step("Move2Joint(speed 10, wait)", Move2Joint(robot, home, 10.0, 0.0, -1.0, true));
    unsigned int tool = 0, wobj = 0;
    step("GetCurCoordinate", GetCurCoordinate(robot, tool, wobj));
    RobotPos pos;
    step("GetPos", GetPos(robot, pos));
    bool alarm = false;
    step("GetAlarmState", GetAlarmState(robot, alarm));
    unsigned int in = 0;
    step("GetDigitalIn(0)", GetDigitalIn(robot, 0, in));
    int value = 0;
    step("SetIntVariableByIndex(1, 7)", SetIntVariableByIndex(robot, 1, 7));
    step("GetIntVariableByIndex(1)", GetIntVariableByIndex(robot, 1, value));
    RobotJoint jointVar;
    step("GetJointVariableByIndex(0)", GetJointVariableByIndex(robot, 0, jointVar));
    double doubles[3] = {};
    step("GetDoubleVariables(0..2)", GetDoubleVariables(robot, 0, 2, doubles));
    // Value-initialized so name is null unless the read fills it; the caller frees it with
    // delete[].
    RobotWorkpiece workpiece{};
    step("GetWorkpieceCoordinateByIndex(0)", GetWorkpieceCoordinateByIndex(robot, 0, workpiece));
    delete[] workpiece.name;
    ProgramState state{};
    step("GetProgramState", GetProgramState(robot, state));
    double runTime = 0;
    step("GetRobotRunTime", GetRobotRunTime(robot, runTime));
    SafetyZoneData zone;
    // After the read, the caller frees the zone's name, name2 and data with delete[], and likewise
    // the envelope's three buffers below.
    step("GetSafetyZone(0)", GetSafetyZone(robot, 0, zone));
    std::printf("    zone 0: \"%s\"\n", zone.name);
    delete[] zone.name;
    delete[] zone.name2;
    delete[] zone.data;
    EnvelopData envelop;
    step("GetEnvelop(0, 0)", GetEnvelop(robot, 0, 0, envelop));
    delete[] envelop.name;
    delete[] envelop.name2;
    delete[] envelop.data;
    step("PowerOff", PowerOff(robot));

    step("DisconnectRobot", DisconnectRobot(robot));
    std::printf("IsConnected -> %d\n", IsConnected(robot));
    // The object is destroyed only after disconnecting; the call keeps the library's own spelling.
    step("DestoryCCorvane", DestoryCCorvane(robot));
    std::printf("objects alive: %u\n%s: %d step(s) failed\n", GetCurrentConnectionCount(), failures ? "FAILED" : "OK",
                failures);
    return failures ? 1 : 0;
}
