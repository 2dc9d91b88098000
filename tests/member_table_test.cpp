// One table of every member with arguments that take it to its last remote call.
// Flat wrappers against their members, side by side: the same arguments must reach
// the controller in the same order, the same outputs must come back and the same
// result must be returned. Every parameter of a case gets a value of its own (and
// every bool false, so that any other argument put in its place shows), so that an
// argument dropped, doubled or swapped on the way changes what the controller sees.
// The same table checks which members work without control, that a failure at any
// remote call gives 3 (answers a member discards included), the codes of false
// answers, and the orders of calls that the controller relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Corvane.h"
#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/AllocationProbe.hpp"
#include "support/Faults.hpp"
#include "support/Pauses.hpp"
#include "support/Samples.hpp"

using namespace Corvane;
using testsupport::samplePos;
using testsupport::sampleJoint;

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace membertable {

// What one run of a member (or its wrapper) gave: its result and its outputs as bytes.
struct Outcome {
    // The value the member or wrapper returned, widened to int by the case's call helper. For
    // DisconnectRobot's member form, whose member returns nothing, it is the 0 the case supplies,
    // so its wrapper is held to that same value.
    int result;
    // The byte images of every output argument after the call, built by outputs() in the order the
    // case lists them. Two runs match only if every output byte matches, so a value written into
    // the wrong out parameter changes the vector even when all values are plausible.
    std::vector<char> outputs;
};

// Writes the text followed by a zero byte, so neighbouring texts cannot run together: "ab" then
// "c" gives different bytes from "a" then "bc". A null pointer is written as the marker "<null>"
// instead of being read, so a name the member left unset still shows up in the comparison.
void putText(std::vector<char>& out, const char* text) {
    const std::string s = text ? text : "<null>";
    out.insert(out.end(), s.begin(), s.end());
    out.push_back('\0');
}
template <class T>
void putRaw(std::vector<char>& out, const T& v) {
    // Rejects at compile time any type whose bytes are not its whole value. Types that own memory,
    // such as frames, zones and envelopes, need an overload of their own that writes what their
    // pointers point at.
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    // Copies the object representation as it is: sizeof v bytes, for example 8 for a double and 1
    // for a bool, so the widths of the values set the layout of the output vector.
    const char* b = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}
// Handles frames that a member filled in and handed back. It writes the six coordinates, the flag
// and the name text, then takes ownership of the name. Only Get cases pass frames here; the Set
// cases, whose names point at the static label arrays, return empty outputs and never reach this
// delete[].
template <class Frame>
void putFrame(std::vector<char>& out, Frame& f) {
    for (double v : {f.x, f.y, f.z, f.a, f.b, f.c}) putRaw(out, v);
    putRaw(out, f.flag);
    putText(out, f.name);
    // The name is released only after its text has been copied into the output. Setting it to null
    // afterwards means a frame that is written twice is not deleted twice.
    delete[] f.name;
    f.name = nullptr;
}
// A non-template overload that takes a non-const reference. For a non-const frame it beats the
// const T& template below, so the frame's name text is written and freed instead of the pointer
// value being copied as raw bytes.
void put(std::vector<char>& out, RobotTool& t) { putFrame(out, t); }
void put(std::vector<char>& out, RobotWorkpiece& w) { putFrame(out, w); }
// The names and values of a zone or envelope read back, which the caller owns and frees.
template <class NamedData>
void putNamesAndData(std::vector<char>& out, NamedData& d) {
    // Both names are written before the values, and only data_count values are read, and only
    // while data is non-null. A zone read back with a null data pointer therefore adds no values,
    // however large its count.
    putText(out, d.name);
    putText(out, d.name2);
    // The loop stops at data_count. A count that is larger than what was actually filled would
    // read past the array, so the members must keep data_count consistent with data.
    for (int i = 0; d.data && i < d.data_count; ++i) putRaw(out, d.data[i]);
    delete[] d.name;
    delete[] d.name2;
    delete[] d.data;
    // After the three delete[] calls the struct still holds pointers to freed memory. Assigning a
    // value-initialised object clears them, so nothing can read or free them again.
    d = NamedData();
}
// The integer fields and both flags come first, each at a fixed position in the bytes. A value
// that a member puts into the wrong field therefore changes the comparison even though the total
// of the values stays the same.
void put(std::vector<char>& out, SafetyZoneData& z) {
    for (int v : {z.id, z.field4, z.kind, z.data_count, z.field8, z.field11, z.field12}) putRaw(out, v);
    putRaw(out, z.enabled);
    putRaw(out, z.flag2);
    putNamesAndData(out, z);
}
// The same scheme as for zones: fixed integer fields, then the flag, then the owned names and
// values, which putNamesAndData frees.
void put(std::vector<char>& out, EnvelopData& e) {
    for (int v : {e.id, e.kind, e.data_count}) putRaw(out, v);
    putRaw(out, e.enabled);
    putNamesAndData(out, e);
}
// The catch-all for plain values. enable_if removes it for types that are not trivially copyable,
// so such a type without an overload of its own is a compile error instead of being copied
// bytewise.
template <class T>
auto put(std::vector<char>& out, const T& v) -> std::enable_if_t<std::is_trivially_copyable<T>::value> {
    putRaw(out, v);
}
// Writes arrays element by element, so an array of frames goes through the frame overload and a 2D
// char buffer goes through this overload again for each row. Character buffers are written in
// full, not up to their terminator, so stray bytes written past the text also count.
template <class T, std::size_t N>
void put(std::vector<char>& out, T (&values)[N]) {
    for (auto& v : values) put(out, v);
}
// A fold over the arguments in the order given. For example outputs(tool, wobj) with 7 and 9 gives
// 8 bytes, with tool's 4 bytes first, so swapped outputs show even when their sum stays the same.
template <class... T>
std::vector<char> outputs(T&... values) {
    std::vector<char> out;
    (put(out, values), ...);
    return out;
}

// Builds a frame whose six coordinates, in declaration order, take base+1 to base+6 and whose flag
// is true. frame<RobotTool>(10, …) gives 11 to 16 and the workpiece cases with base 20 give 21 to
// 26, so every coordinate differs from the others.
template <class Frame>
Frame frame(double base, char* name) {
    return Frame{base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, true, name};
}

// The context one case runs in. robot is the fixture's object. flat chooses between the wrapper
// Corvane::member(robot, …) and robot->member(…). ip is the fake controller's address, for the
// cases that connect or reconnect.
struct Invocation {
    CCorvane* robot;
    bool flat;  // through the wrapper, or the member itself
    char* ip;
};

// One table row. name must equal the member's spelling, because caseNamed and the parameterised
// tests look rows up by it. needsControl states whether the member is expected behind the control
// gate. hasWrapper is false only for MEMBER_CASE rows, which the wrapper comparison skips and the
// wrapper count leaves out.
struct FlatCase {
    const char* name;
    bool needsControl;
    std::function<Outcome(Invocation&)> run;
    bool hasWrapper = true;
};

// These are non-const char arrays because the members take char*. Their addresses stay valid for
// the whole run, and richState registers the same texts in its name table so that the by-name
// cases find an index.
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
// The zone and envelope names are set only in the Set cases, which return no outputs, so
// putNamesAndData never frees these static arrays.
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

// Every body declares its arguments as locals, so the member run and the wrapper run start from
// identical values. call takes its arguments as lvalue references, which is why even pointers such
// as targets = t are named before they are passed, and why out parameters land in those locals.
// Each parameter has a distinct value, so a swap of two arguments changes the request.
std::vector<FlatCase> flatCases() {
    return {
        FLAT_CASE(ConnectRobot, false, return {call(run.ip), {}};),
        {"DisconnectRobot", false,
         [](Invocation& run) -> Outcome {
             // The member returns nothing, so the comma expression yields 0 for the member run.
             // The wrapper's own result is then checked against that 0.
             const int rc = run.flat ? Corvane::DisconnectRobot(run.robot) : (run.robot->DisconnectRobot(), 0);
             // Records whether the object still counts as connected. This becomes the compared
             // output, so a wrapper that skipped the actual disconnect differs here.
             bool still = run.robot->IsConnected();
             // Reconnects within the case so that later steps find the object connected. runCase
             // records calls made inside the case, so the reconnect's requests are compared
             // between the two forms as well.
             run.robot->ConnectRobot(run.ip);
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
        FLAT_CASE(Move2Joint, true, RobotJoint j = sampleJoint(10); double speed = 12.5, exj = 3.5, zone = 4.5;
                  bool wait = false; return {call(j, speed, exj, zone, wait), {}};),
        FLAT_CASE(Move2Pos, true, RobotPos t = samplePos(100); unsigned int tool = 7, wobj = 9;
                  double speed = 12.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, tool, wobj, speed, exj, zone, wait), {}};),
        FLAT_CASE(Move2MultiPos, true, const RobotPos t[1] = {samplePos(100)}; const RobotPos* targets = t;
                  unsigned int count = 1, tool = 7, wobj = 9; double speed = 12.5, exj = 3.5;
                  return {call(targets, count, tool, wobj, speed, exj), {}};),
        FLAT_CASE(Line2Pos, true, RobotPos t = samplePos(100); unsigned int tool = 7, wobj = 9;
                  double a = 1.5, b = 2.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, tool, wobj, a, b, exj, zone, wait), {}};),
        FLAT_CASE(Line2MultiPos, true, const RobotPos t[1] = {samplePos(100)}; const RobotPos* targets = t;
                  unsigned int count = 1, tool = 7, wobj = 9; double a = 1.5, b = 2.5, exj = 3.5;
                  return {call(targets, count, tool, wobj, a, b, exj), {}};),
        FLAT_CASE(Circle2Pos, true, RobotPos t = samplePos(100), aux = samplePos(200); unsigned int tool = 7, wobj = 9;
                  double c = 1.5, d = 2.5, e = 5.5, exj = 3.5, zone = 4.5; bool wait = false;
                  return {call(t, aux, c, tool, wobj, d, e, exj, zone, wait), {}};),
        FLAT_CASE(Jump2Pos, true, RobotPos t = samplePos(100); double a = 1.5, b = 2.5, c = 5.5, d = 6.5, e = 8.5,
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
        FLAT_CASE(CheckLinePosValid, true, RobotPos start = samplePos(50); const RobotPos t[2] = {samplePos(100), samplePos(200)};
                  const RobotPos* targets = t; unsigned int count = 2, tool = 7, wobj = 9, valid_count = 3;
                  bool valid[3] = {false, false, false}; bool* v = valid;
                  return {call(start, targets, count, tool, wobj, v, valid_count), outputs(valid)};),
        FLAT_CASE(CheckPtpPosValid, true, const RobotPos t[2] = {samplePos(100), samplePos(200)}; const RobotPos* targets = t;
                  unsigned int count = 2, tool = 7, wobj = 9, valid_count = 3;
                  bool valid[3] = {false, false, false}; bool* v = valid;
                  return {call(targets, count, tool, wobj, v, valid_count), outputs(valid)};),
        FLAT_CASE(FkSolver, false, RobotJoint j = sampleJoint(10); unsigned int m = 2, n = 3; RobotPos out;
                  return {call(j, m, n, out), outputs(out)};),
        FLAT_CASE(IkSolver, false, RobotPos p = samplePos(100); unsigned int m = 2, n = 3; RobotJoint out;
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
        FLAT_CASE(SetPoseVariableByIndex, true, unsigned int i = 1234; RobotPos p = samplePos(100); int tool = 5, wobj = 6;
                  return {call(i, p, tool, wobj), {}};),
        FLAT_CASE(SetPoseVariableByName, true, char* n = kPoseName; RobotPos p = samplePos(100); int tool = 5, wobj = 6;
                  return {call(n, p, tool, wobj), {}};),
        FLAT_CASE(GetPoseVariableByIndex, false, unsigned int i = 1234; RobotPos p; int tool = 0, wobj = 0;
                  return {call(i, p, tool, wobj), outputs(p, tool, wobj)};),
        FLAT_CASE(GetPoseVariableByName, false, char* n = kPoseName; RobotPos p; int tool = 0, wobj = 0;
                  return {call(n, p, tool, wobj), outputs(p, tool, wobj)};),
        FLAT_CASE(SetJointVariableByIndex, true, unsigned int i = 123; RobotJoint j = sampleJoint(10);
                  return {call(i, j), {}};),
        FLAT_CASE(SetJointVariableByName, true, char* n = kJointName; RobotJoint j = sampleJoint(10);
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
                  RobotJoint joints[3] = {sampleJoint(10), sampleJoint(30), sampleJoint(50)}; RobotJoint* j = joints;
                  return {call(first, last, j), {}};),
        FLAT_CASE(SetPoseVariables, true, unsigned int first = 10, last = 12;
                  RobotPos poses[3] = {samplePos(100), samplePos(200), samplePos(300)}; int tools[3] = {1, 2, 3};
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
        MEMBER_CASE(SendInterpData, true, const RobotJoint joints[2] = {sampleJoint(10), sampleJoint(30)};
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
    // Every answer differs from the starting value the cases give their outputs (0, false, -1, or
    // an empty buffer). An output that a member forgets to write therefore shows in the comparison
    // instead of matching by chance.
    fake::SimState s;
    // Control held and power on let the gated cases get past their checks.
    // OnlyGatedMembersNeedControl clears hasControl on a copy of this state to see the refusal.
    s.hasControl = true;
    s.powerOn = true;
    s.controlMode = 2;
    s.currentChannel = 1;
    s.speedPercent = 55;
    s.manuTool = 4;
    s.manuWobj = 6;
    // Values are stored as raw bytes through bytesOf, the form the fake controller answers with. A
    // value of the wrong width or type would come back as different bytes.
    s.sysVars["CHANNEL_NUM"] = fake::bytesOf<std::uint32_t>(3);
    s.params["channel2.EXJOINT_MAX_SPEED"] = fake::bytesOf<double>(1000.0);
    s.params["robot.ACC_MOTION_TIME"] = fake::bytesOf<double>(321.5);
    // The index-12 entries back the by-index variable cases, which all use i = 12. Their values
    // (-77, -7.5, true, "stored") are not the cases' starting values, so a read that returns
    // nothing shows.
    s.params["int.I.[12]"] = fake::bytesOf<int>(-77);
    s.params["double.D.[12]"] = fake::bytesOf<double>(-7.5);
    s.params["bool.B.[12]"] = {1};
    s.params["string.S.[12]"] = {'s', 't', 'o', 'r', 'e', 'd'};
    // Entries 21 to 24 back the by-name cases: the names table below maps kIntName to 21,
    // kDoubleName to 22 and so on, so a by-name read finds a different value from the matching
    // by-index read.
    s.params["int.I.[21]"] = fake::bytesOf<int>(-21);
    s.params["double.D.[22]"] = fake::bytesOf<double>(-22.5);
    s.params["bool.B.[23]"] = {1};
    s.params["string.S.[24]"] = {'n', 'a', 'm', 'e', 'd'};
    // Pose variable 26 of group P (by name) and 234 of group PV1 (index 1234), joint variables 25 and 123.
    for (auto [group, index] : {std::make_pair(std::string("P"), 26), std::make_pair(std::string("PV1"), 234)}) {
        // A default pose for each of the two groups. tool and wobj are index+1 and index+2, for
        // example 27 and 28 for P 26 and 235 and 236 for PV1 234, so the two outputs differ from
        // each other and from their starting 0.
        s.variableElements[{group, index}] = fake::bytesOf(pose{});
        s.variableElements[{group + "_TOOL", index}] = fake::bytesOf<int>(index + 1);
        s.variableElements[{group + "_WOBJ", index}] = fake::bytesOf<int>(index + 2);
    }
    // Three mechanical units, with model texts for units 0 and 1. The GetMechUnitModel case asks
    // for unit 1 and also reports num, so both a wrong unit and a wrong count change its outputs.
    s.channelVars[{1, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(3);
    s.channelVars[{1, fake::unitVar("MECH_UNIT_MODEL", 0)}] = {'K', 'V', 'T', '0', 0};
    s.channelVars[{1, fake::unitVar("MECH_UNIT_MODEL", 1)}] = {'T', 'r', 'a', 'c', 'k', 0};
    // Each by-name family gets its own index, from 21 to 28. A member that looked its name up with
    // another family's type would either find nothing or read the wrong element.
    s.names[{SYS_PARA_INT, kIntName}] = 21;
    s.names[{SYS_PARA_DOUBLE, kDoubleName}] = 22;
    s.names[{SYS_PARA_BOOL, kBoolName}] = 23;
    s.names[{SYS_PARA_STRING, kStringName}] = 24;
    s.names[{SYS_PARA_JOINT, kJointName}] = 25;
    s.names[{SYS_PARA_POSE_P, kPoseName}] = 26;
    s.names[{SYS_PARA_TOOL, kToolName}] = 27;
    s.names[{SYS_PARA_WOBJ, kWobjName}] = 28;
    // Five alarms, while GetAlarmList asks for 3 codes into a 4-slot array. A member that ignored
    // the count would write more slots than the flat form expects, or a different number of slots
    // than the flat form writes.
    s.alarms = {501, 502, 503, 504, 505};
    // Keyed to match the GetAxisData case's axis 3 and DataType(2). The value 12.75 differs from
    // the case's starting 0.
    s.axisData[{3, 2}] = 12.75;
    // Six speeds, while GetAllAxisSpeeds passes a count of 4 into five slots. The fifth slot stays
    // 0 only if the count is respected.
    s.axisSpeeds = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    s.weldPack = true;
    // One non-zero coordinate each, so GetPos and GetJoint return something other than a
    // default-built pose or joint.
    s.currentPose.x = 17;
    s.currentJoint.j1 = 18;
    // An existing loaded program, so GetLoadedProg has a path to copy into its 256-byte buffer.
    s.loadedPrograms[1] = "/sim/shared/old.prg";
    // DH_INDEX answers 3 and DH_PARAMETER_3 holds 30 doubles (0, 0.5, …, 14.5), which fill the
    // GetDH case's 6×5 table. The two reads are why FalseAnswersGiveTheirCodes lists GetDH at its
    // first and second getParaValue call.
    s.params["robot.DH_INDEX"] = fake::bytesOf<int>(3);
    std::vector<char> dh;
    for (int i = 0; i < 30; ++i) {
        const std::vector<char> v = fake::bytesOf<double>(0.5 * i);
        dh.insert(dh.end(), v.begin(), v.end());
    }
    s.params["robot.DH_PARAMETER_3"] = dh;
    return s;
}

// A function-local static, built on first use and kept for the whole run. The parameterised
// instantiation reaches it during static initialisation through membersThatAnswerThree, and the
// fixed order of construction keeps that valid.
const std::vector<FlatCase>& cases() {
    static const std::vector<FlatCase> all = flatCases();
    return all;
}

// What one runCase saw: the outcome plus each request the fake recorded. frames holds each request
// byte for byte and ids holds the method ids in call order, so both the arguments and the sequence
// are compared.
struct Seen {
    Outcome outcome;
    std::vector<std::vector<char>> frames;  // the requests, byte for byte
    std::vector<int> ids;
};

// Each test gets a fresh fake controller, a simulation driving it and one object under test. The
// object is built with 0, the same argument that the emptied-slot tests give to the second object
// that empties the shared slot.
class MemberTable : public ::testing::Test {
protected:
    fake::FakeController controller;
    fake::SimController sim{controller};
    CCorvane robot{0};
    // Every case runs many times; the polling members' waits are not what this table checks.
    testsupport::SkippedPauses pauses;

    // ASSERT in SetUp stops the test before any case runs if the first connection fails.
    void SetUp() override { ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0); }
    void TearDown() override { robot.DisconnectRobot(); }

    // Runs one case on a controller reset to `state`; `failing` has every remote call fail.
    Seen runCase(const FlatCase& c, bool flat, const fake::SimState& state, bool failing = false) {
        // Replaces the whole simulated state, so writes made by the previous run, such as
        // variables set or a program loaded, cannot change what this run reads.
        sim.update([&](fake::SimState& s) { s = state; });
        // Reconnects before each run because a preceding case may have disconnected, or its
        // failing calls may have left the connection unusable. Its requests are cleared next, so
        // they are never compared.
        robot.ConnectRobot(controller.ip());
        controller.clearCalls();
        // Failure is switched on only around the case itself and switched off before the next
        // runCase, so the reconnect at the start of the following run gets ordinary answers.
        if (failing) setEveryCallFailing(true);
        Invocation run{&robot, flat, controller.ip()};
        Seen seen{c.run(run), {}, {}};
        if (failing) setEveryCallFailing(false);
        for (const fake::Call& call : controller.calls()) {
            seen.frames.push_back(call.frame);
            seen.ids.push_back(call.id);
        }
        return seen;
    }

    // Expands the interface's method list into one reactAlways per method id. With true, every
    // remote method throws. With false, every method is returned to plain answers, including those
    // a case never called.
    void setEveryCallFailing(bool failing) {
#define FAIL_METHOD(id, ...) \
    controller.reactAlways(id, failing ? fake::Reaction::exception() : fake::Reaction::answer());
        I_RCINTERFACE_METHODS(FAIL_METHOD)
#undef FAIL_METHOD
    }
};

}  // namespace membertable

using namespace membertable;

// Each entry of CORVANE_FLAT_FUNCTIONS expands to +1, so the sum is the number of listed wrappers.
// For example, three entries give 0 +1 +1 +1, then + 2 makes 5. A wrapper added without a
// FLAT_CASE, or a case added without a wrapper, makes the counts differ.
TEST(MemberTableCases, CoversEveryWrapper) {
    // The wrappers as the header defines them, less the two it spells out by hand.
#define COUNT_WRAPPER(name, params, args) +1
    std::size_t wrappers = 0;
    for (const FlatCase& c : cases()) wrappers += c.hasWrapper;
    EXPECT_EQ(wrappers, std::size_t(0 CORVANE_FLAT_FUNCTIONS(COUNT_WRAPPER) + 2));
#undef COUNT_WRAPPER
}

// Member first, then wrapper, each on a state reset to rich. Result, outputs, method ids and
// request bytes must all match. Comparing ids as well as frames catches a wrapper that calls the
// same methods in another order.
TEST_F(MemberTable, WrappersSendWhatTheirMembersSendAndReturnTheirResults) {
    const fake::SimState rich = richState();
    for (const FlatCase& c : cases()) {
        if (!c.hasWrapper) continue;
        SCOPED_TRACE(c.name);
        const Seen member = runCase(c, false, rich);
        const Seen flat = runCase(c, true, rich);
        EXPECT_EQ(flat.outcome.result, member.outcome.result);
        EXPECT_EQ(flat.outcome.outputs, member.outcome.outputs) << "outputs differ";
        EXPECT_EQ(flat.ids, member.ids);
        EXPECT_EQ(flat.frames, member.frames) << "the controller received other arguments";

        // Every remote call failing: the member answers with a code of its own (3 for most),
        // which the wrapper must pass on, not a success of its own.
        const Seen memberFailing = runCase(c, false, rich, true);
        const Seen flatFailing = runCase(c, true, rich, true);
        EXPECT_EQ(flatFailing.outcome.result, memberFailing.outcome.result);
        EXPECT_EQ(flatFailing.frames, memberFailing.frames);
        if (std::string(c.name) != "DisconnectRobot") {  // its wrapper answers 0 by definition
            // At least one of the two runs must give a non-zero result. Otherwise a wrapper that
            // always returned 0 would match a member that succeeded in both runs, and the
            // comparison would prove nothing about passing the result on.
            EXPECT_TRUE(member.outcome.result != 0 || memberFailing.outcome.result != 0)
                << "no run tells the wrapper's result from a success";
        }
    }
}

// The members outside the control gate work without control exactly as with it; the
// gated ones answer 4 after the control query and nothing else.
TEST_F(MemberTable, OnlyGatedMembersNeedControl) {
    // The same rich state with only hasControl changed, so any difference between the two runs
    // comes from the control check alone.
    const fake::SimState withControl = richState();
    fake::SimState withoutControl = withControl;
    withoutControl.hasControl = false;
    for (const FlatCase& c : cases()) {
        if (std::string(c.name) == "EnableApiControl") continue;  // control is what it changes
        SCOPED_TRACE(c.name);
        const Seen granted = runCase(c, false, withControl);
        const Seen refused = runCase(c, false, withoutControl);
        if (c.needsControl) {
            // A gated member must stop at the control query: its result is 4 and the query is the
            // only recorded call, so no command reaches the controller without control.
            EXPECT_EQ(refused.outcome.result, 4);
            EXPECT_EQ(refused.ids, std::vector<int>({methodId("GetVELTState")}));
        } else {
            // An ungated member must neither read the control state nor change its requests when
            // control is missing. Its result and its request bytes must equal those of the run
            // with control.
            EXPECT_EQ(refused.outcome.result, granted.outcome.result);
            EXPECT_EQ(refused.frames, granted.frames) << "a member that needs no control behaved otherwise without it";
        }
    }
}

namespace membertable {

// A linear search by name. An unknown name throws logic_error, which gtest reports as a failure of
// the test that asked for it, instead of returning an unrelated case.
const FlatCase& caseNamed(const std::string& name) {
    for (const FlatCase& c : cases())
        if (name == c.name) return c;
    throw std::logic_error("no case " + name);
}

// An answer frame whose result is false; out parameters it does not carry keep what they held.
fake::Reaction falseAnswer() { return fake::Reaction::rawFrame({2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2}); }

// One row of the false-answer table. member is a case name, or "channel zone listing" for the
// extra listing run. expected is the code the member must give when that call answers false.
struct FalseAnswer {
    const char* member;
    int methodId;
    int occurrence;  // the how-manieth call of the method answers false (0: every one)
    int expected;
};

// A listing of the zones of a channel (operation 0), besides the table's zone operation.
Outcome channelZoneListing(Invocation& run) {
    // The ids are prefilled with -1, count with 4 and failed with -7, so each output that the
    // listing writes differs from its starting value. The last argument 0 selects the listing
    // operation and the first selects channel 0.
    int ids[4] = {-1, -1, -1, -1};
    int count = 4, failed = -7;
    const int rc = run.robot->ChannelSafetyZoneOperation(0, ids, count, failed, 0);
    return {rc, outputs(ids, count, failed)};
}

}  // namespace membertable

// Every member that a failing remote call reaches: whichever of its calls fails, also one
// whose answer the member does not use, it answers 3, leaves the lock free and makes no
// further call. One test per member, so that the members' waits run side by side.
class FailingCalls : public MemberTable, public ::testing::WithParamInterface<std::string> {};

TEST_P(FailingCalls, GiveThree) {
    // The test parameter is a member name. caseNamed throws for a name no row has, so the
    // instantiation and the table cannot drift apart silently.
    const FlatCase& c = caseNamed(GetParam());
    const std::string name = c.name;
    fake::SimState state = richState();
    // EnableApiControl is seen taking control: its control queries are calls like any other.
    if (name == "EnableApiControl") state.hasControl = false;
    // Run before each attempt so that every injected failure starts from the same rich state, not
    // from what an earlier attempt left behind.
    auto prepare = [&] { sim.update([&](fake::SimState& s) { s = state; }); };
    // Always the member form; the wrapper results are tied to the members by the wrapper
    // comparison test.
    auto member = [&] {
        Invocation run{&robot, false, controller.ip()};
        return c.run(run).result;
    };
    // The expected result whichever call fails, ignoring the index it is given, because every
    // member here must answer 3 at every failure point.
    auto three = [](std::size_t) { return 3; };
    if (name == "Move2Home")  // a failed power query lets the write go on: every call after it
        testsupport::dropAtEveryCall(controller, robot, member, three, prepare, 3);
    else if (c.needsControl)
        testsupport::dropAtEveryCallOfGatedMember(controller, robot, member, prepare);
    else
        testsupport::dropAtEveryCall(controller, robot, member, three, prepare);
}

// Every table row except those with answers of their own to a failure becomes one instance of
// FailingCalls. MEMBER_CASE rows are included, since the failure check does not depend on a
// wrapper.
std::vector<std::string> membersThatAnswerThree() {
    // Members with answers of their own to a failure: the connection members, the transfer,
    // and SetSimuMode, whose failed power query counts as power off.
    const std::set<std::string> own = {"ConnectRobot", "DisconnectRobot", "IsConnected", "SendProgram",
                                       "SetSimuMode"};
    std::vector<std::string> names;
    for (const FlatCase& c : cases())
        if (!own.count(c.name)) names.push_back(c.name);
    return names;
}

// Names each instance after its member. Member names are plain identifiers, as gtest requires for
// test names, and they make a failing member visible in the test list.
INSTANTIATE_TEST_SUITE_P(Members, FailingCalls, ::testing::ValuesIn(membersThatAnswerThree()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The codes the members give for a false answer of each remote call that decides one.
TEST_F(MemberTable, FalseAnswersGiveTheirCodes) {
    // Each row makes one call of a method answer false and expects the member's code. A member
    // appears more than once when several of its calls each decide the outcome, as GetDH does at
    // its first and second getParaValue, or SetSafetyZone at several SafetyZoneOperation
    // positions.
    const FalseAnswer table[] = {
        {"SwitchChannel", methodId("readSysVar"), 1, 10},
        {"GetForeChannelNum", methodId("readSysVar"), 1, 43},
        {"Move2Home", methodId("writeSysVar"), 1, 16},
        {"Move2Joint", methodId("getParaValue", 2), 1, 18},
        {"Move2Joint", methodId("StartMoveJoint"), 1, 18},
        {"Move2Pos", methodId("getParaValue", 2), 1, 18},
        {"Move2Pos", methodId("StartMovePos"), 1, 18},
        {"Move2MultiPos", methodId("StartMovePos"), 1, 18},
        {"Line2Pos", methodId("StartLinePos"), 1, 18},
        {"Line2MultiPos", methodId("StartLinePos"), 1, 18},
        {"Circle2Pos", methodId("StartCirclePos"), 1, 18},
        {"Jump2Pos", methodId("StartJumpPos"), 1, 18},
        {"StartJog", methodId("startJog"), 1, 18},
        {"CheckLinePosValid", methodId("CheckLinePosValid"), 1, 5},
        {"CheckPtpPosValid", methodId("CheckPtpPosValid"), 1, 5},
        {"FkSolver", methodId("VELTFkSolver"), 1, 17},
        {"IkSolver", methodId("VELTIkSolver"), 1, 17},
        {"GetAllAxisSpeeds", methodId("GetAllAxisSpeeds"), 1, 17},
        {"GetWeldPackAndPLCStatus", methodId("GetWeldPackAndPLCStatus"), 1, 23},
        {"SetIntVariableByIndex", methodId("setParaValue"), 1, 16},
        {"SetIntVariableByName", methodId("GetSysParaIndex"), 1, 16},
        {"SetIntVariableByName", methodId("setParaValue"), 1, 16},
        {"SetDoubleVariableByIndex", methodId("setParaValue"), 1, 16},
        {"SetBoolVariableByIndex", methodId("setParaValue"), 1, 16},
        {"SetStringVariableByName", methodId("GetSysParaIndex"), 1, 16},
        {"SetStringVariableByIndex", methodId("setParaValue"), 1, 16},
        {"GetIntVariableByIndex", methodId("getParaValue", 2), 1, 17},
        {"GetIntVariableByName", methodId("GetSysParaIndex"), 1, 17},
        {"GetDoubleVariableByIndex", methodId("getParaValue", 2), 1, 17},
        {"GetBoolVariableByName", methodId("GetSysParaIndex"), 1, 17},
        {"GetStringVariableByIndex", methodId("getParaValue", 2), 1, 17},
        {"SetPoseVariableByName", methodId("GetSysParaIndex"), 0, 16},
        {"GetPoseVariableByIndex", methodId("readSysVar"), 1, 17},
        {"GetPoseVariableByIndex", methodId("readSysVar"), 2, 17},
        {"GetPoseVariableByName", methodId("GetSysParaIndex"), 0, 17},
        {"SetJointVariableByName", methodId("GetSysParaIndex"), 1, 16},
        {"GetJointVariableByIndex", methodId("readSysVar"), 1, 17},
        {"GetJointVariableByName", methodId("GetSysParaIndex"), 1, 17},
        {"SetIntVariables", methodId("SetSingleTypeVariables"), 1, 16},
        {"SetStringVariables", methodId("SetSingleTypeVariables"), 1, 16},
        {"SetPoseVariables", methodId("SetSingleTypeVariables"), 1, 16},
        {"GetIntVariables", methodId("getParaValue", 4), 1, 16},
        {"GetStringVariables", methodId("getParaValue", 4), 1, 16},
        {"GetJointVariables", methodId("getParaValue", 4), 1, 16},
        {"SetToolCoordinateByIndex", methodId("SetWobj"), 1, 16},
        {"SetWorkpieceCoordinateByName", methodId("GetSysParaIndex"), 1, 16},
        {"GetToolCoordinateByIndex", methodId("GetWobj"), 1, 16},
        {"GetToolCoordinateByName", methodId("GetSysParaIndex"), 1, 16},
        {"GetWorkpieceCoordinateByIndex", methodId("GetWobj"), 1, 16},
        {"GetAllToolCoordinateNameAndValue", methodId("GetWobj"), 1, 16},
        {"LoadProgram", methodId("loadProgram"), 1, 13},
        {"StartProgram", methodId("startProgram"), 1, 11},
        {"ResetProgram", methodId("resetProgram"), 1, 12},
        {"GetLoadedProg", methodId("readChannelSysVar"), 1, 17},
        {"GetParaValueCommon", methodId("getParaValue", 2), 1, 17},
        {"GetRobotRunTime", methodId("getParaValue", 2), 1, 17},
        {"GetDH", methodId("getParaValue", 2), 1, 17},
        {"GetDH", methodId("getParaValue", 2), 2, 16},
        {"SetParaValueCommon", methodId("setParaValue"), 1, 16},
        {"SetSafetyZone", methodId("SafetyZoneOperation"), 1, 25},
        {"SetSafetyZone", methodId("SafetyZoneOperation"), 40, 25},
        {"SetSafetyZone", methodId("CalculateParasInSafetyZone"), 1, 27},
        {"SetSafetyZone", methodId("SafetyZoneOperation"), 41, 26},
        {"GetSafetyZone", methodId("SafetyZoneOperation"), 1, 25},
        {"SetSafetyZonesEnabled", methodId("SafetyZoneOperation"), 1, 34},
        {"SetSafetyZonesEnabled", methodId("SafetyZoneOperation"), 4, 34},
        {"ChannelSafetyZoneOperation", methodId("ChannelSafetyZoneOperation"), 2, 41},
        {"channel zone listing", methodId("ChannelSafetyZoneOperation"), 1, 41},
        {"SetEnvelop", methodId("EnvelopOperation"), 1, 35},
        {"GetEnvelop", methodId("EnvelopOperation"), 1, 36},
        {"SetEnvelopEnabled", methodId("EnvelopOperation"), 3, 37},
    };
    const fake::SimState rich = richState();
    for (const FalseAnswer& f : table) {
        SCOPED_TRACE(std::string(f.member) + ": call " + std::to_string(f.occurrence) + " of method " +
                     std::to_string(f.methodId) + " answers false");
        const std::string name = f.member;
        // The listing is not a table row. It is built here and chosen by name, so caseNamed is
        // asked only for members that have rows.
        const FlatCase listing{"channel zone listing", false, channelZoneListing};
        const FlatCase& c = name == listing.name ? listing : caseNamed(name);
        // The state is reset and the calls are cleared for each row, so the counts and answers of
        // the previous row do not carry over.
        sim.update([&](fake::SimState& s) { s = rich; });
        controller.clearCalls();
        // Occurrence 0 makes every call of the method answer false, used where the member repeats
        // a look-up, such as the pose-name search. Otherwise the earlier calls are queued as
        // ordinary answers and exactly the n-th one answers false.
        if (f.occurrence == 0) {
            controller.reactAlways(f.methodId, falseAnswer());
        } else {
            for (int k = 1; k < f.occurrence; ++k) controller.react(f.methodId, fake::Reaction::answer());
            controller.react(f.methodId, falseAnswer());
        }
        Invocation run{&robot, false, controller.ip()};
        const int result = c.run(run).result;
        // Returns the method to ordinary answers, so the next row, which may use the same method,
        // starts with plain answers.
        controller.reactAlways(f.methodId, fake::Reaction::answer());
        EXPECT_EQ(result, f.expected);
        // The false answer counts only if it was delivered. A member that stopped before reaching
        // the n-th call would give some other code, and this check reports that instead of letting
        // a match pass by chance.
        EXPECT_GE(controller.callCount(f.methodId), std::size_t(f.occurrence)) << "the call was never made";
    }
}

// The uniqueness scan of SetSafetyZone reads zones 0 to 39 in ascending order before it writes.
TEST_F(MemberTable, ZoneScanRunsUpFromZero) {
    // Runs the SetSafetyZone case on a fresh rich state and expects it to succeed, so the scan is
    // seen in full.
    sim.update([](fake::SimState& s) { s = richState(); });
    controller.clearCalls();
    Invocation run{&robot, false, controller.ip()};
    ASSERT_EQ(caseNamed("SetSafetyZone").run(run).result, 0);
    std::vector<int> reads;
    // In SafetyZoneOperation's arguments, get<2> is the operation and get<0> the zone number. Only
    // operation 0 calls are collected, in the order they were made.
    for (const fake::Call& call : controller.calls())
        if (call.id == methodId("SafetyZoneOperation") &&
            std::get<2>(call.argsOf<methodId("SafetyZoneOperation")>()) == 0)
            reads.push_back(std::get<0>(call.argsOf<methodId("SafetyZoneOperation")>()));
    // The expected order, 0 to 39. A scan that skipped, repeated or reordered a zone produces a
    // different vector.
    std::vector<int> ascending(40);
    for (int n = 0; n < 40; ++n) ascending[n] = n;
    EXPECT_EQ(reads, ascending);
    // The last recorded call must be SafetyZoneOperation, so no scan read comes after the write.
    EXPECT_EQ(controller.callIds().back(), methodId("SafetyZoneOperation")) << "the write comes last";
}

// Each by-name member looks its name up with the type of its family; a pose name is tried
// as P, then PV1 to PV9, in that order, until one look-up finds it.
TEST_F(MemberTable, LookUpsUseTheirFamilysTypes) {
    // For each by-name member, the sequence of look-up types that it must send, collected from
    // GetSysParaIndex's second argument.
    struct LookUp {
        const char* member;
        std::vector<int> types;
    };
    const LookUp table[] = {
        {"SetIntVariableByName", {0}},    {"GetIntVariableByName", {0}},    {"SetDoubleVariableByName", {1}},
        {"GetDoubleVariableByName", {1}}, {"SetBoolVariableByName", {2}},   {"GetBoolVariableByName", {2}},
        {"SetStringVariableByName", {3}}, {"GetStringVariableByName", {3}}, {"SetJointVariableByName", {4}},
        {"GetJointVariableByName", {4}},  {"SetToolCoordinateByName", {15}}, {"GetToolCoordinateByName", {15}},
        {"SetWorkpieceCoordinateByName", {16}}, {"GetWorkpieceCoordinateByName", {16}},
        {"SetPoseVariableByName", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"GetPoseVariableByName", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    fake::SimState state = richState();
    // The pose name is moved from P to PV9, so a member that follows the search order tries all
    // ten types. The expected sequence 5 to 14 for both pose members shows that each type is tried
    // once and in order.
    state.names.erase({SYS_PARA_POSE_P, kPoseName});
    state.names[{SYS_PARA_POSE_PV9, kPoseName}] = 26;  // found at the last try
    for (const LookUp& l : table) {
        SCOPED_TRACE(l.member);
        sim.update([&](fake::SimState& s) { s = state; });
        controller.clearCalls();
        Invocation run{&robot, false, controller.ip()};
        // The result is not checked; only the look-up types recorded on the way matter here.
        caseNamed(l.member).run(run);
        std::vector<int> types;
        // Other families find their name at the first look-up in rich state, so each must show
        // exactly one call with its own type.
        for (const fake::Call& call : controller.calls())
            if (call.id == methodId("GetSysParaIndex"))
                types.push_back(int(std::get<1>(call.argsOf<methodId("GetSysParaIndex")>())));
        EXPECT_EQ(types, l.types);
    }
}

// Every member of an object still marked connected whose slot another object of the slot
// emptied: 3 without any traffic (the connection members and the transfer have answers of
// their own to a lost connection).
TEST_F(MemberTable, MembersOfAnEmptiedSlotAnswerThree) {
    // Unlike the failing-call list, SetSimuMode is kept here, because on an emptied slot it must
    // also answer 3 without sending anything.
    const std::set<std::string> own = {"ConnectRobot", "DisconnectRobot", "IsConnected", "SendProgram"};
    const fake::SimState rich = richState();
    for (const FlatCase& c : cases()) {
        if (own.count(c.name)) continue;
        SCOPED_TRACE(c.name);
        sim.update([&](fake::SimState& s) { s = rich; });
        // Reconnecting refills the shared slot at the start of each iteration, after the previous
        // iteration's second object emptied it.
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        // A second object built with the same 0 and disconnected empties the slot that robot uses,
        // while robot itself still counts as connected.
        CCorvane other(0);
        other.DisconnectRobot();
        controller.clearCalls();
        Invocation run{&robot, false, controller.ip()};
        // Every such member must answer 3 and send nothing, and it must not leave its lock held:
        // the next member's run depends on taking it.
        EXPECT_EQ(c.run(run).result, 3);
        EXPECT_EQ(controller.callCount(), 0u);
        EXPECT_TRUE(testsupport::lockIsFree(robot));
    }
}

namespace membertable {

// One invocation of a member with an argument its own checks refuse, and the code the
// member gives on a live slot. `checkedFirst`: the check comes before the connected check.
struct OutOfRange {
    // what labels the trace. call invokes the member on the given object. refused is the code
    // expected on a live slot. With checkedFirst, the same code is expected on an emptied slot and
    // on an unconnected object too.
    const char* what;
    std::function<int(CCorvane&)> call;
    int refused;
    bool checkedFirst = false;
};

// The arguments are statics because the captureless lambdas refer to them after this function
// returns. texts points at one writable one-character array, and outsideZone's 40 is one past the
// zones 0 to 39 that the scan reads.
std::vector<OutOfRange> outOfRangeCases() {
    static char text[] = "x";
    static char buffer[256];
    static RobotTool tool = frame<RobotTool>(10, kFrameLabel);
    // Frames with a null name, used by the by-name setters' refusal of a frame without a name.
    static RobotTool unnamedTool = frame<RobotTool>(10, nullptr);
    static RobotWorkpiece workpiece = frame<RobotWorkpiece>(20, kFrameLabel);
    static RobotWorkpiece unnamedWorkpiece = frame<RobotWorkpiece>(20, nullptr);
    static const RobotPos targets[1] = {samplePos(100)};
    static bool flags[1];
    static int ints[2];
    static double doubles[2];
    static bool bools[2];
    static char* texts[2] = {text, text};
    static RobotJoint joints[2];
    static RobotPos poses[2];
    static int numbers[2] = {1, 1};
    static int outsideZone[1] = {40};
    static int zones[1] = {3};
    static double zoneData[6] = {1, 2, 3, 4, 5, 6};
    static double envelopData[4] = {1, 2, 3, 4};
    // Builds a fresh zone for each call, with names and data set and its other fields left as the
    // default gives them.
    const auto zone = [] {
        SafetyZoneData z;
        z.name = kZoneName;
        z.name2 = kZoneName2;
        z.data = zoneData;
        return z;
    };
    // Each row breaks exactly one argument rule, for example a first index after the last (5..4),
    // an index past its range (1000, 10000, 32, 200), a null buffer or a zero count, so the
    // refusal code can be traced to that argument.
    return {
        {"SetSpeedRatio 0", [](CCorvane& r) { return r.SetSpeedRatio(0); }, 14},
        {"SwitchChannel 0", [](CCorvane& r) { return r.SwitchChannel(0); }, 10},
        {"Move2Home 6", [](CCorvane& r) { return r.Move2Home(6, false); }, 14},
        {"Move2Joint speed", [](CCorvane& r) { return r.Move2Joint(sampleJoint(10), 0.001, 0, 1, false); }, 14},
        {"Move2Pos tool 33", [](CCorvane& r) { return r.Move2Pos(samplePos(100), 33, 0, 10, 0, 1, false); }, 14},
        {"Move2MultiPos without points", [](CCorvane& r) { return r.Move2MultiPos(nullptr, 2, 0, 0, 10, 0); }, 14},
        {"Line2Pos tool 33", [](CCorvane& r) { return r.Line2Pos(samplePos(100), 33, 0, 1, 1, 0, 1, false); }, 14},
        {"Line2MultiPos without points", [](CCorvane& r) { return r.Line2MultiPos(nullptr, 1, 0, 0, 1, 1, 0); }, 14},
        {"Circle2Pos tool 33",
         [](CCorvane& r) { return r.Circle2Pos(samplePos(100), samplePos(200), 1, 33, 0, 1, 1, 0, 1, false); }, 14},
        {"Jump2Pos tool 33", [](CCorvane& r) { return r.Jump2Pos(samplePos(100), 1, 1, 1, 33, 0, 1, 1, 1); }, 14},
        {"StartJog tool 33", [](CCorvane& r) { return r.StartJog(JogMode(1), JogDir(0), 33, 0, 1, false); }, 14},
        {"CheckLinePosValid tool 33",
         [](CCorvane& r) { return r.CheckLinePosValid(samplePos(50), targets, 1, 33, 0, flags, 1); }, 14},
        {"CheckPtpPosValid tool 33", [](CCorvane& r) { return r.CheckPtpPosValid(targets, 1, 33, 0, flags, 1); }, 14},
        {"GetMechUnitModel unit 3",
         [](CCorvane& r) { unsigned int num = 0; return r.GetMechUnitModel(3, num, buffer); }, 14},
        {"SetIntVariableByIndex 1000", [](CCorvane& r) { return r.SetIntVariableByIndex(1000, 1); }, 14},
        {"SetDoubleVariableByIndex 1000", [](CCorvane& r) { return r.SetDoubleVariableByIndex(1000, 1); }, 14},
        {"SetBoolVariableByIndex 1000", [](CCorvane& r) { return r.SetBoolVariableByIndex(1000, true); }, 14},
        {"SetStringVariableByIndex 1000", [](CCorvane& r) { return r.SetStringVariableByIndex(1000, text); }, 14},
        {"SetStringVariableByName without a text",
         [](CCorvane& r) { return r.SetStringVariableByName(kStringName, nullptr); }, 14},
        {"GetIntVariableByIndex 1000", [](CCorvane& r) { int v = 0; return r.GetIntVariableByIndex(1000, v); }, 14},
        {"GetDoubleVariableByIndex 1000",
         [](CCorvane& r) { double v = 0; return r.GetDoubleVariableByIndex(1000, v); }, 14},
        {"GetBoolVariableByIndex 1000",
         [](CCorvane& r) { bool v = false; return r.GetBoolVariableByIndex(1000, v); }, 14},
        {"GetStringVariableByIndex 1000", [](CCorvane& r) { return r.GetStringVariableByIndex(1000, buffer); }, 14},
        {"GetStringVariableByName without a buffer",
         [](CCorvane& r) { return r.GetStringVariableByName(kStringName, nullptr); }, 14},
        {"SetPoseVariableByIndex 10000",
         [](CCorvane& r) { return r.SetPoseVariableByIndex(10000, samplePos(100), 1, 1); }, 14},
        {"SetPoseVariableByName tool 33",
         [](CCorvane& r) { return r.SetPoseVariableByName(kPoseName, samplePos(100), 33, 0); }, 14},
        {"GetPoseVariableByIndex 10000",
         [](CCorvane& r) { RobotPos p; int t = 0, w = 0; return r.GetPoseVariableByIndex(10000, p, t, w); }, 14},
        {"SetJointVariableByIndex 1000", [](CCorvane& r) { return r.SetJointVariableByIndex(1000, sampleJoint(10)); }, 14},
        {"GetJointVariableByIndex 1000", [](CCorvane& r) { RobotJoint j; return r.GetJointVariableByIndex(1000, j); }, 14},
        {"SetVariableName kind 6", [](CCorvane& r) { return r.SetVariableName(VarNameType(6), 1, kAlias); }, 14},
        {"SetIntVariables 5..4", [](CCorvane& r) { return r.SetIntVariables(5, 4, ints); }, 14},
        {"SetDoubleVariables 5..4", [](CCorvane& r) { return r.SetDoubleVariables(5, 4, doubles); }, 14},
        {"SetBoolVariables 5..4", [](CCorvane& r) { return r.SetBoolVariables(5, 4, bools); }, 14},
        {"SetStringVariables 5..4", [](CCorvane& r) { return r.SetStringVariables(5, 4, texts); }, 14},
        {"SetJointVariables 5..4", [](CCorvane& r) { return r.SetJointVariables(5, 4, joints); }, 14},
        {"SetPoseVariables 0..10000",
         [](CCorvane& r) { return r.SetPoseVariables(0, 10000, poses, numbers, numbers); }, 14},
        {"GetIntVariables 5..4", [](CCorvane& r) { return r.GetIntVariables(5, 4, ints); }, 14},
        {"GetDoubleVariables 5..4", [](CCorvane& r) { return r.GetDoubleVariables(5, 4, doubles); }, 14},
        {"GetBoolVariables 5..4", [](CCorvane& r) { return r.GetBoolVariables(5, 4, bools); }, 14},
        {"GetStringVariables 5..4", [](CCorvane& r) { return r.GetStringVariables(5, 4, texts); }, 14},
        {"GetJointVariables 5..4", [](CCorvane& r) { return r.GetJointVariables(5, 4, joints); }, 14},
        {"GetPoseVariables 5..4", [](CCorvane& r) { return r.GetPoseVariables(5, 4, poses); }, 14},
        {"SetToolCoordinateByIndex 32", [](CCorvane& r) { return r.SetToolCoordinateByIndex(32, tool); }, 14},
        {"SetToolCoordinateByName without a frame name",
         [](CCorvane& r) { return r.SetToolCoordinateByName(kToolName, unnamedTool); }, 14},
        {"SetWorkpieceCoordinateByIndex 200",
         [](CCorvane& r) { return r.SetWorkpieceCoordinateByIndex(200, workpiece); }, 14},
        {"SetWorkpieceCoordinateByName without a frame name",
         [](CCorvane& r) { return r.SetWorkpieceCoordinateByName(kWobjName, unnamedWorkpiece); }, 14},
        {"GetToolCoordinateByIndex 32", [](CCorvane& r) { RobotTool f{}; return r.GetToolCoordinateByIndex(32, f); }, 14},
        {"GetWorkpieceCoordinateByIndex 200",
         [](CCorvane& r) { RobotWorkpiece f{}; return r.GetWorkpieceCoordinateByIndex(200, f); }, 14},
        {"LoadProgram without a name", [](CCorvane& r) { return r.LoadProgram(nullptr, 1); }, 14},
        {"GetLoadedProg without a buffer", [](CCorvane& r) { return r.GetLoadedProg(nullptr, 1); }, 14},
        {"SetSafetyZone 40", [zone](CCorvane& r) { return r.SetSafetyZone(40, zone()); }, 30},
        {"GetSafetyZone 40", [](CCorvane& r) { SafetyZoneData z; return r.GetSafetyZone(40, z); }, 30},
        {"SetSafetyZonesEnabled zone 40", [](CCorvane& r) { return r.SetSafetyZonesEnabled(outsideZone, 1, true); }, 30},
        {"SetSafetyZonesEnabled without ids", [](CCorvane& r) { return r.SetSafetyZonesEnabled(nullptr, 1, true); },
         14, true},
        {"ChannelSafetyZoneOperation operation 3",
         [](CCorvane& r) { int count = 1, failed = 0; return r.ChannelSafetyZoneOperation(0, zones, count, failed, 3); },
         42},
        {"ChannelSafetyZoneOperation count 0",
         [](CCorvane& r) { int count = 0, failed = 0; return r.ChannelSafetyZoneOperation(0, zones, count, failed, 1); },
         14, true},
        {"SetEnvelop with three values",
         [](CCorvane& r) {
             // Only the kind, the data pointer and a count of 3 are set, so the refusal comes from
             // these fields, as envelopes of this kind are checked.
             EnvelopData e;
             e.kind = 1;
             e.data = envelopData;
             e.data_count = 3;
             return r.SetEnvelop(0, 1, e);
         },
         38},
        {"SetEnvelopEnabled without numbers", [](CCorvane& r) { return r.SetEnvelopEnabled(0, nullptr, 1, true); }, 14,
         true},
        {"SendInterpData without joints",
         [](CCorvane& r) { int answer = 0; return r.SendInterpData(nullptr, 2, answer); }, 14},
    };
}

}  // namespace membertable

// An object still marked connected whose slot another object of the slot emptied answers 3
// also to arguments its checks would refuse, sending nothing: the slot is looked at before
// the arguments, as the connected flag is. Each invocation is first shown refused on a live
// slot, and answers 2 on an unconnected object. The members whose checks come before the
// connected check refuse such arguments whatever the slot holds.
TEST_F(MemberTable, MembersOfAnEmptiedSlotAnswerThreeAlsoToArgumentsOutOfRange) {
    const fake::SimState rich = richState();
    // Three phases per row: refused on a live slot, 3 on an emptied slot, 2 on an unconnected
    // object. Rows marked checkedFirst give the refusal code in all three.
    for (const OutOfRange& c : outOfRangeCases()) {
        SCOPED_TRACE(c.what);
        sim.update([&](fake::SimState& s) { s = rich; });
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        // The live-slot phase sends no traffic that is checked. It shows that the argument is
        // refused on its own, so the 3 that follows comes from the slot, not from the argument.
        EXPECT_EQ(c.call(robot), c.refused) << "on a live slot";

        CCorvane other(0);
        other.DisconnectRobot();
        controller.clearCalls();
        // The slot must be looked at before the arguments, so even a refusable argument yields 3,
        // with no calls and a free lock.
        EXPECT_EQ(c.call(robot), c.checkedFirst ? c.refused : 3) << "on an emptied slot";
        EXPECT_EQ(controller.callCount(), 0u);
        EXPECT_TRUE(testsupport::lockIsFree(robot));

        // Disconnecting only robot leaves it unconnected. The next iteration's ConnectRobot
        // connects it again.
        robot.DisconnectRobot();
        EXPECT_EQ(c.call(robot), c.checkedFirst ? c.refused : 2) << "unconnected";
        EXPECT_EQ(controller.callCount(), 0u);
    }
}

#if !defined(_WIN32)
// A member that needs control and whose control query fails inside the library (no memory
// for its answer) answers 3 and sends nothing after the query; HasControlPermission itself
// answers false then.
TEST_F(MemberTable, GatedMembersStopWhenTheControlQueryCannotComplete) {
    const fake::SimState rich = richState();
    // 512 KiB of text, twice the 256 KiB allocation limit below, so the library cannot hold the
    // control query's answer.
    const std::string huge(512 * 1024, 'h');
    for (const FlatCase& c : cases()) {
        if (!c.needsControl) continue;
        SCOPED_TRACE(c.name);
        sim.update([&](fake::SimState& s) { s = rich; });
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        controller.handle("GetVELTState", [&](std::vector<bool>& b, std::vector<int>&, std::vector<float>&,
                                              std::vector<std::string>& strings, int&) {
            b.assign(8, true);  // control held, if the answer could be read
            strings = {huge};
        });
        controller.clearCalls();
        Invocation run{&robot, false, controller.ip()};
        int result = -1;
        {
            // The limit covers only the member's run. The test's own expectations and the fake's
            // answer are built outside it and are not affected.
            testsupport::AllocationLimit limit(256 * 1024);
            result = c.run(run).result;
        }
        EXPECT_EQ(result, 3);
        // Exactly one call, the control query. After the query fails, a gated member sends nothing
        // else and still releases its lock.
        EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("GetVELTState")}));
        EXPECT_TRUE(testsupport::lockIsFree(robot));
        // handle replaced the simulated control query with the oversized answer, so it is
        // installed again before the next gated member runs.
        fake::installConnectionModel(sim);  // the simulated control query again
    }
    // The final answer carries only the huge text and sets no flags. With the allocation failing,
    // HasControlPermission must report no control rather than a value from a partly read answer.
    controller.handle("GetVELTState", [&](std::vector<bool>&, std::vector<int>&, std::vector<float>&,
                                          std::vector<std::string>& strings, int&) { strings = {huge}; });
    testsupport::AllocationLimit limit(256 * 1024);
    EXPECT_FALSE(robot.HasControlPermission());
}
#endif
