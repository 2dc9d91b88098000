// Which remote calls of each family run under the object's lock and which without it,
// seen from inside the controller while each call waits for its answer: "+" under the
// lock, "-" without it. The permission query (GetVELTState) takes the lock itself.
// Pauses appear in the trace too (recorded, not slept): none is made under the lock.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"

#if CORVANE_TEST_INTERNALS

#include "support/Trace.hpp"

using namespace testsupport;
using Corvane::CCorvane;
using Corvane::RobotPos;

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace lockspans {

// Each case seeds the simulated state, runs one member, and gives the expected trace: "+" or "-"
// before each remote call, and "-Nms" for each recorded pause.
struct SpanCase {
    const char* name;
    std::function<void(fake::SimState&)> prepare;
    std::function<int(CCorvane&, fake::FakeController&)> member;
    std::string trace;
};

// Used for members that need no seeded state.
void noState(fake::SimState&) {}

// These names match the keys that knownNames seeds: "counter", "approach", "park", "gripper" and
// "table".
char kIntName[] = "counter";
char kPoseName[] = "approach";
char kJointName[] = "park";
char kToolName[] = "gripper";
char kWobjName[] = "table";
char kNewName[] = "renamed";
char kProgram[] = "weld.prg";

// The name lookups resolve to these indexes. The int at index 7 is given the value 42 so that both
// the lookup by name and GetIntVariableByIndex(7) find a value.
void knownNames(fake::SimState& s) {
    s.names[{SYS_PARA_INT, "counter"}] = 7;
    s.names[{SYS_PARA_JOINT, "park"}] = 3;
    s.names[{SYS_PARA_TOOL, "gripper"}] = 2;
    s.names[{SYS_PARA_WOBJ, "table"}] = 4;
    s.names[{SYS_PARA_POSE_P, "approach"}] = 12;
    s.params["int.I.[7]"] = fake::bytesOf<int>(42);
}

// Members that need permission start with this query under the lock; the members whose traces lack
// it make no query.
const std::string P = "+GetVELTState";  // the permission query

const SpanCase kCases[] = {
    // Connection object and control
    {"ConnectRobot", noState, [](CCorvane& r, fake::FakeController& c) { return r.ConnectRobot(c.ip()); }, "+getVELTType +readSysVar"},
    {"EnableApiControl", [](fake::SimState& s) { s.hasControl = false; },
     [](CCorvane& r, fake::FakeController&) { return r.EnableApiControl(true); }, P + " +SetHMIType +RequestHMIMaster +GetVELTState +GetVELTState"},
    {"PowerOn", [](fake::SimState& s) { s.powerOn = false; s.powerSwitchPolls = 1; },
     [](CCorvane& r, fake::FakeController&) { return r.PowerOn(); }, P + " +powerOn +isPowerOn -30ms +isPowerOn"},
    {"SetControlMode", noState,
     [](CCorvane& r, fake::FakeController&) { return r.SetControlMode(Corvane::RobotMode(1)); }, P + " +setControlMode +getControlMode +getControlMode"},
    {"SetSimuMode", noState,
     [](CCorvane& r, fake::FakeController&) { return r.SetSimuMode(Corvane::UserSimulationMode(1)); }, P + " +isPowerOn +setSimuMode +getSimuMode +getSimuMode"},
    {"SwitchChannel", noState, [](CCorvane& r, fake::FakeController&) { return r.SwitchChannel(2); }, P + " +readSysVar +switchChannel +getCurrentChannel"},
    {"ClearAlarm", noState, [](CCorvane& r, fake::FakeController&) { return r.ClearAlarm(); }, P + " +clearAlarm"},
    // Motion
    {"Move2Pos", [](fake::SimState& s) { s.motionRunPolls = 1; },
     [](CCorvane& r, fake::FakeController&) { return r.Move2Pos(RobotPos(500, 0, 600, 180, 0, 180), 1, 2, 50, 10, -1, true); },
     P + " +getProgState +getCurrentChannel +getParaValue +setManuTool +setManuDisplayWobj +StartMovePos"
     " -100ms +getProgState -100ms +getProgState"},
    {"Move2Home", [](fake::SimState& s) { s.powerOn = true; s.motionRunPolls = 1; },
     [](CCorvane& r, fake::FakeController&) { return r.Move2Home(1, true); }, P + " +isPowerOn +writeSysVar +startMoveHome -100ms +getProgState -100ms +getProgState"},
    {"StopMove", noState, [](CCorvane& r, fake::FakeController&) { return r.StopMove(); }, P + " +stopMoveTarget"},
    // Jogging and manual frames
    {"StartJog", noState,
     [](CCorvane& r, fake::FakeController&) { return r.StartJog(Corvane::JogMode(1), Corvane::JogDir(1), 1, 1, 3, false); },
     P + " +getControlMode +getProgState +getCurrentChannel +readChannelSysVar +setManuTool"
     " +setManuDisplayWobj +SetLinkageMechs +setManuAxisMode +setManuStepOverride +startJog"},
    {"StopJog", noState, [](CCorvane& r, fake::FakeController&) { return r.StopJog(); }, P + " +stopJog"},
    {"SetCurCoordinate", noState, [](CCorvane& r, fake::FakeController&) { return r.SetCurCoordinate(1, 2); }, P + " +setManuTool +setManuDisplayWobj"},
    // Positions, position checks and kinematics
    {"GetPos", noState, [](CCorvane& r, fake::FakeController&) { RobotPos pos; return r.GetPos(pos); }, "+getPose +getJoint"},
    {"CheckLinePosValid", noState,
     [](CCorvane& r, fake::FakeController&) {
         // Two targets and two result flags; the count 2 is passed with each array.
         const RobotPos targets[2] = {RobotPos(1, 2, 3, 0, 0, 0), RobotPos(4, 5, 6, 0, 0, 0)};
         bool valid[2] = {};
         return r.CheckLinePosValid(RobotPos(0, 0, 0, 0, 0, 0), targets, 2, 0, 0, valid, 2);
     },
     P + " -CheckLinePosValid"},
    {"CheckPtpPosValid", noState,
     [](CCorvane& r, fake::FakeController&) {
         // One target and one result flag, and the count matches.
         const RobotPos targets[1] = {RobotPos(1, 2, 3, 0, 0, 0)};
         bool valid[1] = {};
         return r.CheckPtpPosValid(targets, 1, 0, 0, valid, 1);
     },
     P + " -CheckPtpPosValid"},
    {"IkSolver", noState,
     [](CCorvane& r, fake::FakeController&) { Corvane::RobotJoint out; return r.IkSolver(RobotPos(1, 2, 3, 0, 0, 0), 0, 0, out); },
     "+VELTIkSolver"},
    // Status
    {"GetMechUnitModel", [](fake::SimState& s) {
         // One unit whose model answer is "T" followed by a terminator, which gives the two
         // channel reads seen in the trace.
         s.channelVars[{0, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(1);
         s.channelVars[{0, fake::unitVar("MECH_UNIT_MODEL", 0)}] = {'T', 0};
     },
     [](CCorvane& r, fake::FakeController&) { unsigned int n = 0; char model[200] = {}; return r.GetMechUnitModel(0, n, model); },
     "+getCurrentChannel +readChannelSysVar +readChannelSysVar"},
    // Interpolation streaming
    {"SendInterpData", [](fake::SimState& s) { s.interpEnabled = true; },
     [](CCorvane& r, fake::FakeController&) { Corvane::RobotJoint joints[2] = {}; int answer = 0; return r.SendInterpData(joints, 2, answer); },
     P + " -SendInterpData"},
    {"GetInterpLeftNum", noState, [](CCorvane& r, fake::FakeController&) { unsigned int n = 0; return r.GetInterpLeftNum(n); }, "-GetInterpNum"},
    {"GetInterpBufLen", noState, [](CCorvane& r, fake::FakeController&) { unsigned int n = 0; return r.GetInterpBufLen(n); }, "-GetInterpNum"},
    {"EnableInterpControl", noState, [](CCorvane& r, fake::FakeController&) { int answer = 0; return r.EnableInterpControl(true, answer); }, P + " -ExternalInterpControl"},
    // Digital I/O
    {"SetDigitalOut", noState, [](CCorvane& r, fake::FakeController&) { return r.SetDigitalOut(3, 1); }, P + " +SetGenericGIO"},
    {"GetMultiDigitalIn", noState, [](CCorvane& r, fake::FakeController&) { unsigned int v = 0; return r.GetMultiDigitalIn(1, 4, v); }, "+GetGenericGIO"},
    // Single variables
    {"SetIntVariableByName", knownNames, [](CCorvane& r, fake::FakeController&) { return r.SetIntVariableByName(kIntName, 5); }, P + " -GetSysParaIndex +setParaValue"},
    {"GetIntVariableByName", knownNames, [](CCorvane& r, fake::FakeController&) { int v = 0; return r.GetIntVariableByName(kIntName, v); }, "-GetSysParaIndex +getParaValue"},
    {"GetIntVariableByIndex", knownNames, [](CCorvane& r, fake::FakeController&) { int v = 0; return r.GetIntVariableByIndex(7, v); }, "+getParaValue"},
    // Pose and joint variables and variable names
    {"SetJointVariableByName", knownNames,
     [](CCorvane& r, fake::FakeController&) { return r.SetJointVariableByName(kJointName, Corvane::RobotJoint()); }, P + " -GetSysParaIndex +writeSysVar"},
    {"GetJointVariableByName", knownNames,
     [](CCorvane& r, fake::FakeController&) { Corvane::RobotJoint j; return r.GetJointVariableByName(kJointName, j); }, "-GetSysParaIndex +readSysVar"},
    {"GetPoseVariableByName", knownNames,
     [](CCorvane& r, fake::FakeController&) { RobotPos p; int t = 0, w = 0; return r.GetPoseVariableByName(kPoseName, p, t, w); }, "-GetSysParaIndex +readSysVar +readSysVar +readSysVar"},
    {"SetVariableName", noState,
     [](CCorvane& r, fake::FakeController&) { return r.SetVariableName(Corvane::VarNameType(0), 3, kNewName); }, P + " +setParaValue"},
    // Batch variables
    {"SetIntVariables", noState,
     [](CCorvane& r, fake::FakeController&) { int v[3] = {1, 2, 3}; return r.SetIntVariables(10, 12, v); }, P + " +SetSingleTypeVariables"},
    // Tool and workpiece frames
    {"SetToolCoordinateByName", knownNames,
     [](CCorvane& r, fake::FakeController&) { return r.SetToolCoordinateByName(kToolName, Corvane::RobotTool{1, 2, 3, 0, 0, 0, false, kToolName}); }, P + " -GetSysParaIndex +SetWobj"},
    {"GetWorkpieceCoordinateByName", knownNames,
     [](CCorvane& r, fake::FakeController&) {
         Corvane::RobotWorkpiece w;
         const int code = r.GetWorkpieceCoordinateByName(kWobjName, w);
         // The test releases the name with delete[], so the call hands the caller an array that
         // the caller must free.
         delete[] w.name;
         return code;
     },
     "-GetSysParaIndex +GetWobj"},
    // Programs
    {"LoadProgram on the current channel", noState,
     [](CCorvane& r, fake::FakeController&) { return r.LoadProgram(kProgram, -1); }, P + " -GetSharedRootPath +getCurrentChannel +loadProgram"},
    {"LoadProgram on channel 2", noState, [](CCorvane& r, fake::FakeController&) { return r.LoadProgram(kProgram, 2); }, P + " -GetSharedRootPath +loadProgram"},
    {"PauseProgram on the current channel", [](fake::SimState& s) {
         // Channel 0 is running weld.prg, and one poll still reports it running, so the trace
         // shows two state polls, each after a 100 ms pause.
         s.programStates[0] = 1;
         s.loadedPrograms[0] = "/sim/shared/script/weld.prg";
         s.runningPolls = 1;
     },
     [](CCorvane& r, fake::FakeController&) { return r.PauseProgram(-1); }, P + " -getCurrentChannel +pauseProgram -100ms +getProgState -100ms +getProgState"},
    {"GetLoadedProg on the current channel", [](fake::SimState& s) {
         const std::string path = "/sim/shared/script/weld.prg";
         // The path is stored without a terminator.
         s.channelVars[{0, "AUTO_LOAD_PROGRAM_PATH"}] = std::vector<char>(path.begin(), path.end());
     },
     [](CCorvane& r, fake::FakeController&) { char path[200] = {}; return r.GetLoadedProg(path, -1); }, "+getCurrentChannel +readSysVar +readChannelSysVar"},
    // System parameters
    {"GetDH", [](fake::SimState& s) {
         s.params["robot.DH_INDEX"] = fake::bytesOf<int>(3);
         // That is 240 zero bytes, the size of the 6 by 5 table of doubles (30 × 8).
         s.params["robot.DH_PARAMETER_3"] = std::vector<char>(240, 0);
     },
     [](CCorvane& r, fake::FakeController&) { int index = 0; double table[6][5] = {}; return r.GetDH(index, table); }, "+getParaValue +getParaValue"},
    // Safety zones
    {"SetSafetyZone", noState,
     [](CCorvane& r, fake::FakeController&) { return setFenceZone(r, 5); },
     repeated("+SafetyZoneOperation", 40) + " +CalculateParasInSafetyZone +SafetyZoneOperation"},
    {"ChannelSafetyZoneOperation", noState,
     [](CCorvane& r, fake::FakeController&) {
         // Two zone ids are passed with count 2, and -1 as the starting value of the failed index.
         int ids[2] = {1, 2};
         int count = 2, failed = -1;
         return r.ChannelSafetyZoneOperation(0, ids, count, failed, 1);
     },
     "+readSysVar +ChannelSafetyZoneOperation +ChannelSafetyZoneOperation"},
    // Envelopes
    {"SetEnvelopEnabled", noState,
     [](CCorvane& r, fake::FakeController&) { int numbers[2] = {1, 4}; return r.SetEnvelopEnabled(0, numbers, 2, true); }, repeated("+EnvelopOperation", 4)},
};

// gtest prints the case name instead of the struct's bytes.
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class LockSpans : public ConnectedRobot, public ::testing::WithParamInterface<SpanCase> {};

// Control is granted before prepare runs, so a case such as EnableApiControl can take it away
// again.
TEST_P(LockSpans, CallsRunUnderTheLockOrWithoutItAsTheFamilySays) {
    const SpanCase& c = GetParam();
    grantControl();
    sim.update(c.prepare);
    // The trace starts after preparation, so it holds only the calls this member makes.
    MemberTrace trace(controller, robot);
    EXPECT_EQ(c.member(robot, controller), 0);
    EXPECT_EQ(trace.take(), c.trace);
}

// rowName gives each instantiated test its case's name.
INSTANTIATE_TEST_SUITE_P(Families, LockSpans, ::testing::ValuesIn(kCases),
                         rowName<SpanCase>);

}  // namespace lockspans

#endif
