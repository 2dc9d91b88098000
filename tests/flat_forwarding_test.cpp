// Each flat wrapper against its member, side by side: the same arguments must reach
// the controller in the same order, the same outputs must come back and the same
// result must be returned. Every parameter of a case gets a value of its own (and
// every bool false, so that any other argument put in its place shows), so that an
// argument dropped, doubled or swapped on the way changes what the controller sees.
// The same table checks which members work without control.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "Corvane.h"
#include "FakeController.hpp"
#include "SimController.hpp"

using namespace Corvane;

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace flatforwarding {

// What one run of a member (or its wrapper) gave: its result and its outputs as bytes.
struct Outcome {
    // The value the member or its wrapper returned; the comparison tests require it to match
    // between the two paths exactly.
    int result;
    // Every output argument of the case, serialized in argument order by outputs(), so two runs
    // can be compared with one vector equality.
    std::vector<char> outputs;
};

// Writes text followed by its terminating NUL, so that "ab" then "c" gives different bytes from
// "a" then "bc".
void put(std::vector<char>& out, const char* text) {
    // A null pointer is written as the text "<null>", so a member that leaves a string unset
    // differs from one that sets it to the empty string.
    const std::string s = text ? text : "<null>";
    out.insert(out.end(), s.begin(), s.end());
    out.push_back('\0');
}
// Copies the object's bytes as they sit in memory, so any field that differs between two runs
// changes the output.
template <class T>
void putRaw(std::vector<char>& out, const T& v) {
    // Limits raw copying to types whose bytes are their whole value; a type holding owned pointers
    // needs its own put overload instead.
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    const char* b = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}
// Writes the six doubles, the flag and the name text, then frees the name, so the frame's name
// must be null or allocated with new[] by the member that filled it.
template <class Frame>
void putFrame(std::vector<char>& out, Frame& f) {
    for (double v : {f.x, f.y, f.z, f.a, f.b, f.c}) putRaw(out, v);
    putRaw(out, f.flag);
    put(out, f.name);
    // The frame is cleared after writing, so each output frame is serialized exactly once and its
    // name is freed before the case's locals go away.
    delete[] f.name;
    f.name = nullptr;
}
// outputs() passes non-const lvalues, which makes these exact-match overloads preferred to the
// const T& template below, so frames are never written as raw pointer bytes.
void put(std::vector<char>& out, RobotTool& t) { putFrame(out, t); }
void put(std::vector<char>& out, RobotWorkpiece& w) { putFrame(out, w); }
// Serializes a zone field by field with its two names and data_count data entries, then frees what
// the member allocated and resets the zone to its default value.
void put(std::vector<char>& out, SafetyZoneData& z) {
    for (int v : {z.id, z.field4, z.kind, z.data_count, z.field8, z.field11, z.field12}) putRaw(out, v);
    putRaw(out, z.enabled);
    putRaw(out, z.flag2);
    put(out, z.name);
    put(out, z.name2);
    // The data loop is skipped when data is null or data_count is zero or negative, so a zone the
    // member left empty adds no bytes here.
    for (int i = 0; z.data && i < z.data_count; ++i) putRaw(out, z.data[i]);
    delete[] z.name;
    delete[] z.name2;
    delete[] z.data;
    // Resetting after delete[] leaves no freed pointer in the zone when the case's locals are
    // destroyed.
    z = SafetyZoneData();
}
// The same pattern as the zone overload: ints, flag, both names, then data_count data entries,
// then the owned memory is freed and the value reset.
void put(std::vector<char>& out, EnvelopData& e) {
    for (int v : {e.id, e.kind, e.data_count}) putRaw(out, v);
    putRaw(out, e.enabled);
    put(out, e.name);
    put(out, e.name2);
    for (int i = 0; e.data && i < e.data_count; ++i) putRaw(out, e.data[i]);
    delete[] e.name;
    delete[] e.name2;
    delete[] e.data;
    e = EnvelopData();
}
// The enable_if return type drops this overload for types that are not trivially copyable, so such
// a type without its own put fails to compile rather than being copied as raw bytes.
template <class T>
auto put(std::vector<char>& out, const T& v) -> std::enable_if_t<std::is_trivially_copyable<T>::value> {
    putRaw(out, v);
}
// Arrays are written one element at a time through put, so an array of frames or zones gets each
// element's own serialization.
template <class T, std::size_t N>
void put(std::vector<char>& out, T (&values)[N]) {
    for (auto& v : values) put(out, v);
}
// The fold calls put on each argument left to right, so outputs(tool, wobj) and outputs(wobj,
// tool) give different bytes and a swap shows.
template <class... T>
std::vector<char> outputs(T&... values) {
    std::vector<char> out;
    (put(out, values), ...);
    return out;
}

// Every field except the four fixed 1..4 depends on base; for example pos(100) gives 101..106,
// then 1, 2, 3, 4, then 111..116, so a pose swapped with pos(200) changes twelve fields.
RobotPos pos(double base) {
    return RobotPos(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, 1, 2, 3, 4, base + 11, base + 12,
                    base + 13, base + 14, base + 15, base + 16);
}
// Relies on RobotJoint holding twelve consecutive doubles starting at j1; joint(10) fills them
// with 10, 11, ... 21.
RobotJoint joint(double base) {
    RobotJoint j;
    double* v = &j.j1;
    for (int i = 0; i < 12; ++i) v[i] = base + i;
    return j;
}
// The name points into the caller's static array rather than heap memory, so frames built here are
// used only as inputs and never passed through put.
template <class Frame>
Frame frame(double base, char* name) {
    return Frame{base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, true, name};
}

// ip is the fake controller's address, used by the connect cases and to reconnect after the
// DisconnectRobot case.
struct Invocation {
    CCorvane* robot;
    // true sends the call through the free function taking the object pointer; false calls the
    // member directly.
    bool flat;  // through the wrapper, or the member itself
    char* ip;
};

// One table row: needsControl says whether the member is expected to answer 4 without control, and
// hasWrapper is false for rows that only take part in the control test.
struct FlatCase {
    const char* name;
    bool needsControl;
    // Builds its own arguments on every call, so the member run and the wrapper run each start
    // from identical values.
    std::function<Outcome(Invocation&)> run;
    bool hasWrapper = true;
};

// Non-const arrays, since the members take char*; the same arrays serve as keys in richState, so a
// name the case passes is one the fake controller knows.
char kIntName[] = "counter";
char kDoubleName[] = "ratio";
char kBoolName[] = "ready";
char kStringName[] = "label";
char kPoseName[] = "approach";
char kJointName[] = "park";
char kToolName[] = "gripper";
char kWobjName[] = "table";
char kFrameLabel[] = "frame-label";
char kText[] = "text value";
char kAlias[] = "alias";
char kProgram[] = "weld.prg";
char kNoPath[] = "";  // refused before any share command runs
char kZoneName[] = "cell";
char kZoneName2[] = "cell-b";
char kEnvName[] = "env";
char kEnvName2[] = "env-b";

// One case: `body` declares the arguments and says `return {call(args...), outputs(outs...)};`.
#define FLAT_CASE(member, gated, ...)                                                               \
    FlatCase {                                                                                      \
        #member, gated, [](Invocation& run) -> Outcome {                                                   \
            auto call = [&](auto&... a) -> int {                                                    \
                return run.flat ? Corvane::member(run.robot, a...) : int(run.robot->member(a...)); \
            };                                                                                      \
            __VA_ARGS__                                                                             \
        }                                                                                           \
    }

// A member without a wrapper, for the control table only.
#define MEMBER_CASE(member, gated, ...)                                                 \
    FlatCase {                                                                          \
        #member, gated,                                                                 \
            [](Invocation& run) -> Outcome {                                            \
                auto call = [&](auto&... a) -> int { return run.robot->member(a...); }; \
                __VA_ARGS__                                                             \
            },                                                                          \
            false                                                                       \
    }

// The call lambda takes its arguments as auto&, which cannot bind temporaries, so every case first
// puts each literal into a named local of the parameter's exact type and passes those locals.
std::vector<FlatCase> flatCases() {
    // Outputs start at values that differ from the controller's answers, for example -7 for failed
    // and false for every valid flag, and buffers are larger than the counts passed, as with four
    // codes for n = 3, so an overrun or a swapped count changes the bytes.
    return {
        FLAT_CASE(ConnectRobot, false, return {call(run.ip), {}};),
        {"DisconnectRobot", false,
         [](Invocation& run) -> Outcome {
             // The member returns nothing and the comma expression supplies 0, so this row is
             // written by hand instead of through FLAT_CASE, whose int() cast needs a result.
             const int rc = run.flat ? Corvane::DisconnectRobot(run.robot) : (run.robot->DisconnectRobot(), 0);
             // Records whether the link actually dropped as the case's output, so a wrapper that
             // skips the disconnect differs from the member.
             bool still = run.robot->IsConnected();
             // Reconnects so the following steps of the test find the object connected again.
             run.robot->ConnectRobot(run.ip);
             // rc comes before the reconnect, so only the disconnect's own result is compared.
             return {rc, outputs(still)};
         }},
        FLAT_CASE(IsConnected, false, return {call(), {}};),
        FLAT_CASE(EnableApiControl, false, bool on = true; return {call(on), {}};),
        FLAT_CASE(PowerOn, true, return {call(), {}};),
        FLAT_CASE(PowerOff, true, return {call(), {}};),
        FLAT_CASE(IsPowerOn, false, bool on = false; return {call(on), outputs(on)};),
        FLAT_CASE(SetControlMode, true, RobotMode m = RobotMode(2); return {call(m), {}};),
        FLAT_CASE(GetControlMode, false, RobotMode m = RobotMode(9); return {call(m), outputs(m)};),
        FLAT_CASE(SetSimuMode, true, UserSimulationMode m = UserSimulationMode(1); return {call(m), {}};),
        FLAT_CASE(SetProgStepMode, true, ProgramStepMode m = ProgramStepMode(3); int ch = 2;
                  return {call(m, ch), {}};),
        FLAT_CASE(SetProgDirMode, true, ProgramDirMode m = ProgramDirMode(1); int ch = 3; return {call(m, ch), {}};),
        FLAT_CASE(SwitchChannel, true, unsigned int ch = 2; return {call(ch), {}};),
        FLAT_CASE(GetForeChannelNum, false, unsigned int n = 0; return {call(n), outputs(n)};),
        FLAT_CASE(SetSpeedRatio, true, unsigned int r = 37; return {call(r), {}};),
        FLAT_CASE(GetSpeedRatio, false, unsigned int r = 0; return {call(r), outputs(r)};),
        FLAT_CASE(ClearAlarm, true, return {call(), {}};),
        FLAT_CASE(GetProgramState, false, ProgramState s = ProgramState(7); return {call(s), outputs(s)};),
        FLAT_CASE(Move2Home, true, unsigned int i = 3; bool wait = false; return {call(i, wait), {}};),
        FLAT_CASE(Move2Joint, true, RobotJoint j = joint(10); double speed = 12.5, exj = 3.5, zone = 4.5;
                  bool wait = false; return {call(j, speed, exj, zone, wait), {}};),
        FLAT_CASE(Move2Pos, true, RobotPos t = pos(100); unsigned int tool = 7, wobj = 9;
                  double speed = 12.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, tool, wobj, speed, exj, zone, wait), {}};),
        FLAT_CASE(Move2MultiPos, true, const RobotPos t[1] = {pos(100)}; const RobotPos* targets = t;
                  unsigned int count = 1, tool = 7, wobj = 9; double speed = 12.5, exj = 3.5;
                  return {call(targets, count, tool, wobj, speed, exj), {}};),
        FLAT_CASE(Line2Pos, true, RobotPos t = pos(100); unsigned int tool = 7, wobj = 9;
                  double a = 1.5, b = 2.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, tool, wobj, a, b, exj, zone, wait), {}};),
        FLAT_CASE(Line2MultiPos, true, const RobotPos t[1] = {pos(100)}; const RobotPos* targets = t;
                  unsigned int count = 1, tool = 7, wobj = 9; double a = 1.5, b = 2.5, exj = 3.5;
                  return {call(targets, count, tool, wobj, a, b, exj), {}};),
        FLAT_CASE(Circle2Pos, true, RobotPos t = pos(100), aux = pos(200); unsigned int tool = 7, wobj = 9;
                  double c = 1.5, d = 2.5, e = 5.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, aux, c, tool, wobj, d, e, exj, zone, wait), {}};),
        FLAT_CASE(Jump2Pos, true, RobotPos t = pos(100); double a = 1.5, b = 2.5, c = 5.5, d = 6.5, e = 8.5,
                  f = 9.5; unsigned int tool = 7, wobj = 9;
                  return {call(t, a, b, c, tool, wobj, d, e, f), {}};),
        FLAT_CASE(StopMove, true, return {call(), {}};),
        FLAT_CASE(StartJog, true, JogMode mode = JogMode(2); JogDir dir = JogDir(3);
                  unsigned int tool = 7, wobj = 9, n = 4; bool link = false;
                  return {call(mode, dir, tool, wobj, n, link), {}};),
        FLAT_CASE(StopJog, true, return {call(), {}};),
        FLAT_CASE(SetCurCoordinate, true, unsigned int tool = 7, wobj = 9; return {call(tool, wobj), {}};),
        FLAT_CASE(GetCurCoordinate, false, unsigned int tool = 0, wobj = 0;
                  return {call(tool, wobj), outputs(tool, wobj)};),
        FLAT_CASE(GetPos, false, RobotPos p; return {call(p), outputs(p)};),
        FLAT_CASE(GetJoint, false, RobotJoint j; return {call(j), outputs(j)};),
        FLAT_CASE(CheckLinePosValid, true, RobotPos start = pos(50); const RobotPos t[2] = {pos(100), pos(200)};
                  const RobotPos* targets = t; unsigned int count = 2, tool = 7, wobj = 9, valid_count = 3;
                  bool valid[3] = {false, false, false}; bool* v = valid;
                  return {call(start, targets, count, tool, wobj, v, valid_count), outputs(valid)};),
        FLAT_CASE(CheckPtpPosValid, true, const RobotPos t[2] = {pos(100), pos(200)}; const RobotPos* targets = t;
                  unsigned int count = 2, tool = 7, wobj = 9, valid_count = 3;
                  bool valid[3] = {false, false, false}; bool* v = valid;
                  return {call(targets, count, tool, wobj, v, valid_count), outputs(valid)};),
        FLAT_CASE(FkSolver, false, RobotJoint j = joint(10); unsigned int m = 2, n = 3; RobotPos out;
                  return {call(j, m, n, out), outputs(out)};),
        FLAT_CASE(IkSolver, false, RobotPos p = pos(100); unsigned int m = 2, n = 3; RobotJoint out;
                  return {call(p, m, n, out), outputs(out)};),
        FLAT_CASE(GetAlarmState, false, bool alarm = false; return {call(alarm), outputs(alarm)};),
        FLAT_CASE(GetAlarmList, false, unsigned int codes[4] = {}; unsigned int* c = codes; unsigned int n = 3;
                  return {call(c, n), outputs(codes)};),
        FLAT_CASE(GetAxisAlarm, false, int values[5] = {}; int* v = values; unsigned int n = 4;
                  return {call(v, n), outputs(values)};),
        FLAT_CASE(GetAxisData, false, DataType type = DataType(2); unsigned int axis = 3; double value = 0;
                  return {call(type, axis, value), outputs(value)};),
        FLAT_CASE(GetAllAxisSpeeds, false, double speeds[5] = {}; double* s = speeds; int count = 4;
                  return {call(s, count), outputs(speeds)};),
        FLAT_CASE(GetMechUnitModel, false, unsigned int unit = 1, num = 0; char model[101] = {}; char* m = model;
                  return {call(unit, num, m), outputs(num, model)};),
        FLAT_CASE(GetWeldPackAndPLCStatus, false, bool weld = false, plc = false;
                  return {call(weld, plc), outputs(weld, plc)};),
        FLAT_CASE(GetDigitalIn, false, unsigned int i = 5, v = 0; return {call(i, v), outputs(v)};),
        FLAT_CASE(GetMultiDigitalIn, false, unsigned int first = 3, last = 6, v = 0;
                  return {call(first, last, v), outputs(v)};),
        FLAT_CASE(GetDigitalOut, false, unsigned int i = 5, v = 0; return {call(i, v), outputs(v)};),
        FLAT_CASE(GetMultiDigitalOut, false, unsigned int first = 3, last = 6, v = 0;
                  return {call(first, last, v), outputs(v)};),
        FLAT_CASE(SetDigitalOut, true, unsigned int i = 5, v = 1; return {call(i, v), {}};),
        FLAT_CASE(SetMultiDigitalOut, true, unsigned int first = 3, last = 6, v = 9;
                  return {call(first, last, v), {}};),
        FLAT_CASE(SetIntVariableByIndex, true, unsigned int i = 12; int v = 345; return {call(i, v), {}};),
        FLAT_CASE(SetIntVariableByName, true, char* n = kIntName; int v = 345; return {call(n, v), {}};),
        FLAT_CASE(SetDoubleVariableByIndex, true, unsigned int i = 12; double v = 3.25; return {call(i, v), {}};),
        FLAT_CASE(SetDoubleVariableByName, true, char* n = kDoubleName; double v = 3.25; return {call(n, v), {}};),
        FLAT_CASE(SetBoolVariableByIndex, true, unsigned int i = 12; bool v = false; return {call(i, v), {}};),
        FLAT_CASE(SetBoolVariableByName, true, char* n = kBoolName; bool v = false; return {call(n, v), {}};),
        FLAT_CASE(SetStringVariableByIndex, true, unsigned int i = 12; char* v = kText; return {call(i, v), {}};),
        FLAT_CASE(SetStringVariableByName, true, char* n = kStringName; char* v = kText; return {call(n, v), {}};),
        FLAT_CASE(GetIntVariableByIndex, false, unsigned int i = 12; int v = 0; return {call(i, v), outputs(v)};),
        FLAT_CASE(GetIntVariableByName, false, char* n = kIntName; int v = 0; return {call(n, v), outputs(v)};),
        FLAT_CASE(GetDoubleVariableByIndex, false, unsigned int i = 12; double v = 0;
                  return {call(i, v), outputs(v)};),
        FLAT_CASE(GetDoubleVariableByName, false, char* n = kDoubleName; double v = 0;
                  return {call(n, v), outputs(v)};),
        FLAT_CASE(GetBoolVariableByIndex, false, unsigned int i = 12; bool v = false;
                  return {call(i, v), outputs(v)};),
        FLAT_CASE(GetBoolVariableByName, false, char* n = kBoolName; bool v = false; return {call(n, v), outputs(v)};),
        FLAT_CASE(GetStringVariableByIndex, false, unsigned int i = 12; char buffer[200] = {}; char* v = buffer;
                  return {call(i, v), outputs(buffer)};),
        FLAT_CASE(GetStringVariableByName, false, char* n = kStringName; char buffer[200] = {}; char* v = buffer;
                  return {call(n, v), outputs(buffer)};),
        FLAT_CASE(SetPoseVariableByIndex, true, unsigned int i = 1234; RobotPos p = pos(100); int tool = 5, wobj = 6;
                  return {call(i, p, tool, wobj), {}};),
        FLAT_CASE(SetPoseVariableByName, true, char* n = kPoseName; RobotPos p = pos(100); int tool = 5, wobj = 6;
                  return {call(n, p, tool, wobj), {}};),
        FLAT_CASE(GetPoseVariableByIndex, false, unsigned int i = 1234; RobotPos p; int tool = 0, wobj = 0;
                  return {call(i, p, tool, wobj), outputs(p, tool, wobj)};),
        FLAT_CASE(GetPoseVariableByName, false, char* n = kPoseName; RobotPos p; int tool = 0, wobj = 0;
                  return {call(n, p, tool, wobj), outputs(p, tool, wobj)};),
        FLAT_CASE(SetJointVariableByIndex, true, unsigned int i = 123; RobotJoint j = joint(10);
                  return {call(i, j), {}};),
        FLAT_CASE(SetJointVariableByName, true, char* n = kJointName; RobotJoint j = joint(10);
                  return {call(n, j), {}};),
        FLAT_CASE(GetJointVariableByIndex, false, unsigned int i = 123; RobotJoint j; return {call(i, j), outputs(j)};),
        FLAT_CASE(GetJointVariableByName, false, char* n = kJointName; RobotJoint j; return {call(n, j), outputs(j)};),
        FLAT_CASE(SetVariableName, true, VarNameType type = VarNameType(2); unsigned int i = 45; char* n = kAlias;
                  return {call(type, i, n), {}};),
        FLAT_CASE(SetIntVariables, true, unsigned int first = 10, last = 12; int values[3] = {71, 72, 73};
                  int* v = values; return {call(first, last, v), {}};),
        FLAT_CASE(SetDoubleVariables, true, unsigned int first = 10, last = 12; double values[3] = {7.1, 7.2, 7.3};
                  double* v = values; return {call(first, last, v), {}};),
        FLAT_CASE(SetBoolVariables, true, unsigned int first = 10, last = 12; bool values[3] = {true, false, true};
                  bool* v = values; return {call(first, last, v), {}};),
        FLAT_CASE(SetStringVariables, true, unsigned int first = 10, last = 12;
                  char a[] = "one"; char b[] = "two"; char c[] = "three"; char* texts[3] = {a, b, c};
                  char** const t = texts; return {call(first, last, t), {}};),
        FLAT_CASE(SetJointVariables, true, unsigned int first = 10, last = 12;
                  RobotJoint joints[3] = {joint(10), joint(30), joint(50)}; RobotJoint* j = joints;
                  return {call(first, last, j), {}};),
        FLAT_CASE(SetPoseVariables, true, unsigned int first = 10, last = 12;
                  RobotPos poses[3] = {pos(100), pos(200), pos(300)}; int tools[3] = {1, 2, 3};
                  int wobjs[3] = {4, 5, 6}; RobotPos* p = poses; int* t = tools; int* w = wobjs;
                  return {call(first, last, p, t, w), {}};),
        FLAT_CASE(GetIntVariables, false, unsigned int first = 10, last = 12; int values[3] = {}; int* v = values;
                  return {call(first, last, v), outputs(values)};),
        FLAT_CASE(GetDoubleVariables, false, unsigned int first = 10, last = 12; double values[3] = {};
                  double* v = values; return {call(first, last, v), outputs(values)};),
        FLAT_CASE(GetBoolVariables, false, unsigned int first = 10, last = 12; bool values[3] = {};
                  bool* v = values; return {call(first, last, v), outputs(values)};),
        FLAT_CASE(GetStringVariables, false, unsigned int first = 10, last = 12; char a[200] = {}; char b[200] = {};
                  char c[200] = {}; char* buffers[3] = {a, b, c}; char** const bs = buffers;
                  return {call(first, last, bs), outputs(a, b, c)};),
        FLAT_CASE(GetPoseVariables, false, unsigned int first = 10, last = 12; RobotPos poses[3];
                  RobotPos* p = poses; return {call(first, last, p), outputs(poses)};),
        FLAT_CASE(GetJointVariables, false, unsigned int first = 10, last = 12; RobotJoint joints[3];
                  RobotJoint* j = joints; return {call(first, last, j), outputs(joints)};),
        FLAT_CASE(SetToolCoordinateByIndex, true, unsigned int n = 5; RobotTool f = frame<RobotTool>(10, kFrameLabel);
                  return {call(n, f), {}};),
        FLAT_CASE(SetToolCoordinateByName, true, char* n = kToolName;
                  RobotTool f = frame<RobotTool>(10, kFrameLabel); return {call(n, f), {}};),
        FLAT_CASE(SetWorkpieceCoordinateByIndex, true, unsigned int n = 11;
                  RobotWorkpiece f = frame<RobotWorkpiece>(20, kFrameLabel); return {call(n, f), {}};),
        FLAT_CASE(SetWorkpieceCoordinateByName, true, char* n = kWobjName;
                  RobotWorkpiece f = frame<RobotWorkpiece>(20, kFrameLabel); return {call(n, f), {}};),
        FLAT_CASE(GetToolCoordinateByIndex, false, unsigned int n = 5; RobotTool f{}; return {call(n, f), outputs(f)};),
        FLAT_CASE(GetToolCoordinateByName, false, char* n = kToolName; RobotTool f{};
                  return {call(n, f), outputs(f)};),
        FLAT_CASE(GetWorkpieceCoordinateByIndex, false, unsigned int n = 11; RobotWorkpiece f{};
                  return {call(n, f), outputs(f)};),
        FLAT_CASE(GetWorkpieceCoordinateByName, false, char* n = kWobjName; RobotWorkpiece f{};
                  return {call(n, f), outputs(f)};),
        FLAT_CASE(LoadProgram, true, char* n = kProgram; int ch = 2; return {call(n, ch), {}};),
        FLAT_CASE(StartProgram, true, int ch = 2; return {call(ch), {}};),
        FLAT_CASE(PauseProgram, true, int ch = 2; return {call(ch), {}};),
        FLAT_CASE(ResetProgram, true, int ch = 2; return {call(ch), {}};),
        FLAT_CASE(GetLoadedProg, false, char path[256] = {}; char* p = path; int ch = 2;
                  return {call(p, ch), outputs(path)};),
        FLAT_CASE(SendProgram, false, char* p = kNoPath; return {call(p), {}};),
        FLAT_CASE(GetParaValueCommon, false, const char* path = "robot.ACC_MOTION_TIME"; char value[200] = {};
                  char* v = value; return {call(path, v), outputs(value)};),
        FLAT_CASE(GetRobotRunTime, false, double t = 0; return {call(t), outputs(t)};),
        FLAT_CASE(SetSafetyZone, false, int index = 5; double data[6] = {1, 2, 3, 4, 5, 6}; SafetyZoneData z;
                  z.id = 8; z.name = kZoneName; z.name2 = kZoneName2; z.field4 = 3; z.kind = 2; z.data = data;
                  z.data_count = 6; z.field8 = 1; z.field11 = 11; z.field12 = 12; const SafetyZoneData& zone = z;
                  return {call(index, zone), {}};),
        FLAT_CASE(GetSafetyZone, false, int index = 6; SafetyZoneData z; return {call(index, z), outputs(z)};),
        FLAT_CASE(SetSafetyZonesEnabled, false, int ids[2] = {3, 4}; int* i = ids; int count = 2; bool on = false;
                  return {call(i, count, on), {}};),
        FLAT_CASE(ChannelSafetyZoneOperation, false, int ch = 0; int ids[2] = {3, 4}; int* i = ids; int count = 2;
                  int failed = -7; int op = 1; return {call(ch, i, count, failed, op), outputs(ids, count, failed)};),
        FLAT_CASE(SetEnvelop, false, int selector = 1, index = 2; double data[4] = {1, 2, 3, 4}; EnvelopData e;
                  e.id = 5; e.kind = 3; e.name = kEnvName; e.name2 = kEnvName2; e.data = data; e.data_count = 4;
                  e.enabled = true; const EnvelopData& env = e; return {call(selector, index, env), {}};),
        FLAT_CASE(GetEnvelop, false, int selector = 1, index = 2; EnvelopData e;
                  return {call(selector, index, e), outputs(e)};),
        FLAT_CASE(SetEnvelopEnabled, false, int selector = 1; int indexes[2] = {2, 3}; int* i = indexes;
                  int count = 2; bool on = false; return {call(selector, i, count, on), {}};),
        MEMBER_CASE(SendInterpData, true, const RobotJoint joints[2] = {joint(10), joint(30)};
                    const RobotJoint* j = joints; unsigned int count = 2; int answer = -1;
                    return {call(j, count, answer), outputs(answer)};),
        MEMBER_CASE(GetInterpLeftNum, false, unsigned int left = 0; return {call(left), outputs(left)};),
        MEMBER_CASE(GetInterpBufLen, false, unsigned int length = 0; return {call(length), outputs(length)};),
        MEMBER_CASE(EnableInterpControl, true, bool on = false; int answer = -1;
                    return {call(on, answer), outputs(answer)};),
        MEMBER_CASE(GetAllToolCoordinateNameAndValue, false, char buffers[32][200] = {}; char* names[32];
                    for (int i = 0; i < 32; ++i) names[i] = buffers[i]; char** n = names; RobotTool tools[32] = {};
                    RobotTool* t = tools; const int rc = call(n, t); std::vector<char> out = outputs(buffers);
                    for (RobotTool& tool : tools) put(out, tool); return {rc, out};),
        MEMBER_CASE(GetDH, false, int index = 0; double table[6][5] = {}; double(*const tb)[5] = table;
                    return {call(index, tb), outputs(index, table)};),
        MEMBER_CASE(SetParaValueCommon, false, const char* path = "robot.ACC_MOTION_TIME"; char data[8] = {1, 2};
                    char* d = data; unsigned int length = 8; return {call(path, d, length), {}};),
    };
}

// A controller on which every case goes all the way to its last remote call, with
// answers that differ from the outputs' starting values.
fake::SimState richState() {
    // The fake state every case starts from; it is copied in whole by runCase before each run.
    fake::SimState s;
    // Control, power and a mode are granted so that gated members pass their checks and reach
    // their remote calls.
    s.hasControl = true;
    s.powerOn = true;
    s.controlMode = 2;
    s.currentChannel = 1;
    // 55 differs from the 37 that SetSpeedRatio writes and from GetSpeedRatio's starting 0, so
    // either effect can be seen.
    s.speedPercent = 55;
    s.manuTool = 4;
    s.manuWobj = 6;
    s.sysVars["CHANNEL_NUM"] = fake::bytesOf<std::uint32_t>(3);
    s.params["channel2.EXJOINT_MAX_SPEED"] = fake::bytesOf<double>(1000.0);
    s.params["robot.ACC_MOTION_TIME"] = fake::bytesOf<double>(321.5);
    // Index 12 matches the by-index cases; GetIntVariableByIndex starts v at 0 and must come back
    // with -77, so an unfilled output shows.
    s.params["int.I.[12]"] = fake::bytesOf<int>(-77);
    s.params["double.D.[12]"] = fake::bytesOf<double>(-7.5);
    s.params["bool.B.[12]"] = {1};
    s.params["string.S.[12]"] = {'s', 't', 'o', 'r', 'e', 'd'};
    // Each name maps to its own index, 21 to 28, none equal to the 12 used by the by-index cases,
    // so a by-name call cannot pass as its by-index twin.
    s.names[{SYS_PARA_INT, kIntName}] = 21;
    s.names[{SYS_PARA_DOUBLE, kDoubleName}] = 22;
    s.names[{SYS_PARA_BOOL, kBoolName}] = 23;
    s.names[{SYS_PARA_STRING, kStringName}] = 24;
    s.names[{SYS_PARA_JOINT, kJointName}] = 25;
    s.names[{SYS_PARA_POSE_P, kPoseName}] = 26;
    s.names[{SYS_PARA_TOOL, kToolName}] = 27;
    s.names[{SYS_PARA_WOBJ, kWobjName}] = 28;
    // Five alarms while GetAlarmList asks for 3 into four slots, so a count that is passed
    // differently leaves a different fourth slot.
    s.alarms = {501, 502, 503, 504, 505};
    // Keyed by the pair the GetAxisData case passes, axis 3 and type 2, so that query finds 12.75
    // rather than a default.
    s.axisData[{3, 2}] = 12.75;
    // Six speeds while GetAllAxisSpeeds asks for 4 into a five-slot buffer, so the requested count
    // decides how much of the buffer is filled.
    s.axisSpeeds = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    s.weldPack = true;
    s.currentPose.x = 17;
    s.currentJoint.j1 = 18;
    s.loadedPrograms[1] = "/sim/shared/old.prg";
    return s;
}

// Built once and shared by every test; the case lambdas capture nothing and keep all their state
// in locals, so repeated runs do not interfere.
const std::vector<FlatCase>& cases() {
    static const std::vector<FlatCase> all = flatCases();
    return all;
}

// frames and ids are parallel lists, in arrival order, of the requests the controller received
// during one run.
struct Seen {
    Outcome outcome;
    // The raw bytes of each request, compared byte for byte between runs.
    std::vector<std::vector<char>> frames;  // the requests, byte for byte
    std::vector<int> ids;
};

// Members are built in declaration order, so the controller exists before sim binds to it and
// before robot connects; they are destroyed in reverse, after TearDown disconnects.
class FlatForwarding : public ::testing::Test {
protected:
    fake::FakeController controller;
    fake::SimController sim{controller};
    CCorvane robot{0};

    // ASSERT stops the test at once if the first connect fails, since every case relies on it.
    void SetUp() override { ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0); }
    void TearDown() override { robot.DisconnectRobot(); }

    // Runs one case on a controller reset to `state`; `failing` has every remote call fail.
    Seen runCase(const FlatCase& c, bool flat, const fake::SimState& state, bool failing = false) {
        // Resets the fake state so a write made by an earlier run, such as a new speed ratio,
        // cannot change what this run sees.
        sim.update([&](fake::SimState& s) { s = state; });
        // Reconnects so each run starts connected, whatever the previous case did to the link.
        robot.ConnectRobot(controller.ip());
        // Clearing after the connect keeps the connect's own requests out of the recorded calls,
        // so only the case's calls are compared.
        controller.clearCalls();
        // Failure is switched on only after the connect, which must still succeed, and switched
        // off again before the next runCase connects.
        if (failing) setEveryCallFailing(true);
        Invocation run{&robot, flat, controller.ip()};
        // The outcome comes first; the requests are gathered after the case has finished.
        Seen seen{c.run(run), {}, {}};
        if (failing) setEveryCallFailing(false);
        for (const fake::Call& call : controller.calls()) {
            seen.frames.push_back(call.frame);
            seen.ids.push_back(call.id);
        }
        return seen;
    }

    // Expands once for each method in I_RCINTERFACE_METHODS, making that method's id answer with
    // an exception or an ordinary answer; runCase switches this back after each failing run.
    void setEveryCallFailing(bool failing) {
#define FAIL_METHOD(id, ...) \
    controller.reactAlways(id, failing ? fake::Reaction::exception() : fake::Reaction::answer());
        I_RCINTERFACE_METHODS(FAIL_METHOD)
#undef FAIL_METHOD
    }
};

}  // namespace flatforwarding

using namespace flatforwarding;

// COUNT_WRAPPER turns each header entry into +1; with three entries, for example, the expression
// is 0 +1 +1 +1 + 2 = 5, and the table must have exactly that many rows with hasWrapper set.
TEST(FlatForwardingTable, CoversEveryWrapper) {
    // The wrappers as the header defines them, less the two it spells out by hand.
#define COUNT_WRAPPER(name, params, args) +1
    std::size_t wrappers = 0;
    for (const FlatCase& c : cases()) wrappers += c.hasWrapper;
    // A missing row or an extra row both change the count and fail the test.
    EXPECT_EQ(wrappers, std::size_t(0 CORVANE_FLAT_FUNCTIONS(COUNT_WRAPPER) + 2));
#undef COUNT_WRAPPER
}

TEST_F(FlatForwarding, WrappersSendWhatTheirMembersSendAndReturnTheirResults) {
    // The rich state lets each case run through to its last remote call, so that every argument
    // reaches the controller and can be compared.
    const fake::SimState rich = richState();
    for (const FlatCase& c : cases()) {
        if (!c.hasWrapper) continue;
        SCOPED_TRACE(c.name);
        // Both runs start from the same reset state and differ only in the path taken, so any
        // difference in result, outputs or requests comes from the wrapper.
        const Seen member = runCase(c, false, rich);
        const Seen flat = runCase(c, true, rich);
        EXPECT_EQ(flat.outcome.result, member.outcome.result);
        EXPECT_EQ(flat.outcome.outputs, member.outcome.outputs) << "outputs differ";
        // Comparing ids checks which methods were called and in what order, apart from their
        // arguments.
        EXPECT_EQ(flat.ids, member.ids);
        EXPECT_EQ(flat.frames, member.frames) << "the controller received other arguments";

        // Every remote call failing: the member answers with a code of its own (3 for most),
        // which the wrapper must pass on, not a success of its own.
        const Seen memberFailing = runCase(c, false, rich, true);
        // With every remote call failing the member's error code is known, and the wrapper must
        // return the same code, not a value of its own.
        const Seen flatFailing = runCase(c, true, rich, true);
        EXPECT_EQ(flatFailing.outcome.result, memberFailing.outcome.result);
        // Equal requests here show the wrapper stops at the same failed call as the member.
        EXPECT_EQ(flatFailing.frames, memberFailing.frames);
        // The DisconnectRobot row reports a fixed 0 for the member path, so it cannot take part in
        // this check.
        if (std::string(c.name) != "DisconnectRobot") {  // its wrapper answers 0 by definition
            // If the member returned 0 in both runs, a wrapper that always returned 0 would pass
            // unnoticed; at least one run must give a nonzero result.
            EXPECT_TRUE(member.outcome.result != 0 || memberFailing.outcome.result != 0)
                << "no run tells the wrapper's result from a success";
        }
    }
}

// The members outside the control gate work without control exactly as with it; the
// gated ones answer 4 after the control query and nothing else.
TEST_F(FlatForwarding, OnlyGatedMembersNeedControl) {
    // The two states differ only in hasControl, so any change between the runs comes from the
    // control gate.
    const fake::SimState withControl = richState();
    fake::SimState withoutControl = withControl;
    withoutControl.hasControl = false;
    for (const FlatCase& c : cases()) {
        if (std::string(c.name) == "EnableApiControl") continue;  // control is what it changes
        SCOPED_TRACE(c.name);
        // Only member calls are compared here; the wrapper paths are covered by the test above.
        const Seen granted = runCase(c, false, withControl);
        const Seen refused = runCase(c, false, withoutControl);
        if (c.needsControl) {
            // A gated member must send nothing but the single request with id 140 and must answer
            // 4.
            EXPECT_EQ(refused.outcome.result, 4);
            EXPECT_EQ(refused.ids, std::vector<int>({140}));
        } else {
            // Comparing the requests as well as the result catches a member that returns the same
            // code but stops early without control.
            EXPECT_EQ(refused.outcome.result, granted.outcome.result);
            EXPECT_EQ(refused.frames, granted.frames) << "a member that needs no control behaved otherwise without it";
        }
    }
}
