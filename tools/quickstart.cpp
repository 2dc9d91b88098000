// Quickstart: the main road of an application, against a controller at the given address
// (default 127.0.0.1, where scripts/quickstart.sh starts the simulated controller).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Corvane.h"

using namespace Corvane;

namespace {

// Counts failed steps across the whole run; it decides the exit code.
int failures = 0;

// Prints one step and its result code; a step that does not give 0 counts as a failure.
int step(const char* what, int rc) {
    // The step text is left-aligned in 44 columns so the result codes line up.
    std::printf("%-44s -> %d\n", what, rc);
    if (rc != 0) ++failures;
    return rc;
}

void printPos(const char* what, const RobotPos& p) {
    std::printf("    %s: x=%.3f y=%.3f z=%.3f a=%.3f b=%.3f c=%.3f\n", what, p.x, p.y, p.z, p.a, p.b, p.c);
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = argc > 1 ? argv[1] : "127.0.0.1";
    CCorvane robot(0);

    // A failed connection ends the run with 1 at once; every later step goes on after a failure
    // and is only counted.
    if (step(("ConnectRobot(" + address + ")").c_str(), robot.ConnectRobot(&address[0])) != 0) return 1;
    std::printf("    IsConnected: %s, HasControlPermission: %s\n", robot.IsConnected() ? "yes" : "no",
                robot.HasControlPermission() ? "yes" : "no");

    // Control and power.
    step("EnableApiControl(true)", robot.EnableApiControl(true));
    step("PowerOn", robot.PowerOn());
    bool on = false;
    step("IsPowerOn", robot.IsPowerOn(on));
    std::printf("    power: %s\n", on ? "on" : "off");

    // Motion: point to point, then a straight line, each waiting until the controller is done.
    RobotPos target(400.0, 0.0, 300.0, 180.0, 0.0, 180.0);
    // Per its label: tool 0, work object 0, speed 20, and waits until the move is done.
    step("Move2Pos(tool 0, wobj 0, speed 20, wait)", robot.Move2Pos(target, 0, 0, 20.0, 0.0, -1.0, true));
    // Only z changes, so the straight line drops the target 50 mm, from 300 to 250.
    target.z = 250.0;
    step("Line2Pos(tool 0, wobj 0, 100 mm/s, wait)", robot.Line2Pos(target, 0, 0, 100.0, 100.0, 0.0, -1.0, true));
    RobotPos pos;
    if (step("GetPos", robot.GetPos(pos)) == 0) printPos("position", pos);
    RobotJoint joint;
    if (step("GetJoint", robot.GetJoint(joint)) == 0)
        std::printf("    joints: %.3f %.3f %.3f %.3f %.3f %.3f\n", joint.j1, joint.j2, joint.j3, joint.j4, joint.j5,
                    joint.j6);

    // Variables by index and by name.
    char intName[] = "counter";
    char doubleName[] = "gain";
    char boolName[] = "ready";
    char stringName[] = "label";
    char text[] = "hello";
    step("SetVariableName(int 5, \"counter\")", robot.SetVariableName(VAR_NAME_INT, 5, intName));
    step("SetVariableName(double 6, \"gain\")", robot.SetVariableName(VAR_NAME_DOUBLE, 6, doubleName));
    step("SetVariableName(bool 7, \"ready\")", robot.SetVariableName(VAR_NAME_BOOL, 7, boolName));
    step("SetVariableName(string 8, \"label\")", robot.SetVariableName(VAR_NAME_STRING, 8, stringName));
    step("SetIntVariableByIndex(5, 42)", robot.SetIntVariableByIndex(5, 42));
    step("SetDoubleVariableByName(gain, 2.5)", robot.SetDoubleVariableByName(doubleName, 2.5));
    step("SetBoolVariableByName(ready, true)", robot.SetBoolVariableByName(boolName, true));
    step("SetStringVariableByIndex(8, \"hello\")", robot.SetStringVariableByIndex(8, text));
    int i = 0;
    double d = 0;
    bool b = false;
    // Zeroed 200-byte buffer that receives the string variable, so it prints as empty if the read
    // fails.
    char s[200] = {};
    step("GetIntVariableByName(counter)", robot.GetIntVariableByName(intName, i));
    step("GetDoubleVariableByIndex(6)", robot.GetDoubleVariableByIndex(6, d));
    step("GetBoolVariableByIndex(7)", robot.GetBoolVariableByIndex(7, b));
    step("GetStringVariableByName(label)", robot.GetStringVariableByName(stringName, s));
    std::printf("    counter=%d gain=%.2f ready=%s label=\"%s\"\n", i, d, b ? "true" : "false", s);

    RobotPos poseVar(100.0, 200.0, 300.0, 0.0, 90.0, 0.0);
    step("SetPoseVariableByIndex(12, tool 1, wobj 0)", robot.SetPoseVariableByIndex(12, poseVar, 1, 0));
    RobotPos poseBack;
    // Start at -1 so the printout shows whether the read filled them.
    int tool = -1, wobj = -1;
    step("GetPoseVariableByIndex(12)", robot.GetPoseVariableByIndex(12, poseBack, tool, wobj));
    printPos("pose variable 12", poseBack);
    std::printf("    tool %d, wobj %d\n", tool, wobj);
    RobotJoint jointVar;
    // Only j1 is set; the other axes keep what RobotJoint's construction gives.
    jointVar.j1 = 10.0;
    step("SetJointVariableByIndex(3)", robot.SetJointVariableByIndex(3, jointVar));
    RobotJoint jointBack;
    step("GetJointVariableByIndex(3)", robot.GetJointVariableByIndex(3, jointBack));
    std::printf("    joint variable 3: j1=%.1f\n", jointBack.j1);

    // A batch: ints 100..104 in one call each way.
    int batch[5] = {1, 2, 3, 4, 5};
    int batchBack[5] = {};
    // The range 100..104 is inclusive, five variables, matching the five-element arrays.
    step("SetIntVariables(100..104)", robot.SetIntVariables(100, 104, batch));
    step("GetIntVariables(100..104)", robot.GetIntVariables(100, 104, batchBack));
    std::printf("    ints 100..104: %d %d %d %d %d\n", batchBack[0], batchBack[1], batchBack[2], batchBack[3],
                batchBack[4]);

    // A tool frame.
    char toolName[] = "gripper";
    // The tool's name points at the local array toolName.
    RobotTool gripper{0.0, 0.0, 120.0, 0.0, 0.0, 0.0, false, toolName};
    step("SetToolCoordinateByIndex(1, gripper)", robot.SetToolCoordinateByIndex(1, gripper));
    // Value-initialized so name starts null; the caller frees the name filled in by the read with
    // delete[], and deleting null is harmless if the read left it unset.
    RobotTool toolBack{};
    step("GetToolCoordinateByName(gripper)", robot.GetToolCoordinateByName(toolName, toolBack));
    std::printf("    tool \"%s\": z=%.1f\n", toolBack.name ? toolBack.name : "", toolBack.z);
    delete[] toolBack.name;

    // Programs.
    char program[] = "demo.prg";
    step("LoadProgram(demo.prg, channel 1)", robot.LoadProgram(program, 1));
    step("StartProgram(1)", robot.StartProgram(1));
    step("PauseProgram(1)", robot.PauseProgram(1));
    step("ResetProgram(1)", robot.ResetProgram(1));
    // 201 bytes, zeroed, for the loaded program's name.
    char loaded[201] = {};
    step("GetLoadedProg(1)", robot.GetLoadedProg(loaded, 1));
    std::printf("    loaded: %s\n", loaded);

    // I/O and alarms.
    step("SetDigitalOut(3, 1)", robot.SetDigitalOut(3, 1));
    unsigned int out = 0;
    step("GetDigitalOut(3)", robot.GetDigitalOut(3, out));
    unsigned int in = 0;
    step("GetDigitalIn(0)", robot.GetDigitalIn(0, in));
    std::printf("    DO3=%u DI0=%u\n", out, in);
    bool alarm = false;
    step("GetAlarmState", robot.GetAlarmState(alarm));
    std::printf("    alarm: %s\n", alarm ? "yes" : "no");

    // Streaming: switch external interpolation on, send a batch of joint targets, switch it off.
    int answer = 0;
    // answer receives each interpolation call's extra result and is reused by all three calls.
    step("EnableInterpControl(true)", robot.EnableInterpControl(true, answer));
    std::vector<RobotJoint> targets(50);
    // j1 ramps by 0.1 per target: 0.0, 0.1 up to 4.9.
    for (std::size_t k = 0; k < targets.size(); ++k) targets[k].j1 = 0.1 * k;
    step("SendInterpData(50 targets)", robot.SendInterpData(targets.data(), 50, answer));
    unsigned int left = 0;
    step("GetInterpLeftNum", robot.GetInterpLeftNum(left));
    std::printf("    targets waiting: %u\n", left);
    step("EnableInterpControl(false)", robot.EnableInterpControl(false, answer));

    step("PowerOff", robot.PowerOff());
    // DisconnectRobot's result is not counted; only IsConnected is printed after it.
    robot.DisconnectRobot();
    std::printf("DisconnectRobot; IsConnected: %s\n", robot.IsConnected() ? "yes" : "no");
    std::printf("%s: %d step(s) failed\n", failures ? "FAILED" : "OK", failures);
    // Exits 0 only if every counted step gave 0.
    return failures ? 1 : 0;
}
