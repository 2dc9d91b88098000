// Corvane: client library for driving a robot controller over the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

// The Windows build exports the class and the two globals; the Linux build exports every name.
// MSVC, clang-cl and MinGW-w64 all take __declspec on Windows.
#if defined(_WIN32)
#if defined(CORVANE_BUILDING_LIBRARY)
#define CORVANE_API __declspec(dllexport)
#else
#define CORVANE_API __declspec(dllimport)
#endif
#define CORVANE_FLAT_API
#elif defined(__GNUC__)
#define CORVANE_API __attribute__((visibility("default")))
#define CORVANE_FLAT_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#define CORVANE_FLAT_API
#endif

// Wire types of the remote interface (interface/), declared here only by name.
class I_RCInterface;
template <class Interface>
class RcfClient;
struct SafetyZoneDataInterface;
struct EnvelopDataInterface;
namespace RCF {
class RcfInitDeinit;
}

namespace Corvane {

// ---------------------------------------------------------------- public types

// A Cartesian position or target, laid out exactly like the wire `pose`.
struct RobotPos {
    double x, y, z, a, b, c;
    int cfg1, cfg2;
    double e1, e2, e3, e4, e5, e6;
    int cfg3, cfg4;

    RobotPos(double x = 9000000001.0, double y = 9000000001.0, double z = 9000000001.0, double a = 9000000001.0,
             double b = 9000000001.0, double c = 9000000001.0, int cfg1 = 0, int cfg2 = 0, int cfg3 = 0,
             int cfg4 = 0, double e1 = 9000000001.0, double e2 = 9000000001.0, double e3 = 9000000001.0,
             double e4 = 9000000001.0, double e5 = 9000000001.0, double e6 = 9000000001.0)
        : x(x), y(y), z(z), a(a), b(b), c(c), cfg1(cfg1), cfg2(cfg2),
          e1(e1), e2(e2), e3(e3), e4(e4), e5(e5), e6(e6), cfg3(cfg3), cfg4(cfg4) {}
};

// One set of axis values (six robot axes, six external axes), laid out exactly like the wire `joint`.
struct RobotJoint {
    double j1, j2, j3, j4, j5, j6;
    double e1, e2, e3, e4, e5, e6;

    RobotJoint()
        : j1(9000000001.0), j2(9000000001.0), j3(9000000001.0), j4(9000000001.0), j5(9000000001.0),
          j6(9000000001.0), e1(9000000001.0), e2(9000000001.0), e3(9000000001.0), e4(9000000001.0),
          e5(9000000001.0), e6(9000000001.0) {}
};

// A tool frame. Names returned by the library are new[] arrays the caller deletes.
struct RobotTool {
    double x, y, z, a, b, c;
    bool flag;
    char* name;
};

// A workpiece frame, same layout as RobotTool.
struct RobotWorkpiece {
    double x, y, z, a, b, c;
    bool flag;
    char* name;
};

struct EnvelopData {
    int id = -1;
    int kind = -1;  // SetEnvelop accepts 0..6
    char* name = nullptr;
    char* name2 = nullptr;
    double* data = nullptr;
    int data_count = 0;  // SetEnvelop requires 4
    bool enabled = false;
};

struct SafetyZoneData {
    int id = -1;
    char* name = nullptr;   // unique among the 40 zones
    char* name2 = nullptr;
    int field4 = 0;
    int kind = 0;           // 1: three points (9 values); any other: two points (6 values)
    // Points as x, y, z triples; writes read 9 values for kind 1, 6 for any other. An array
    // from GetSafetyZone holds at least 9 (zero past those read), so that a zone read back can
    // be written again with any kind.
    double* data = nullptr;
    int data_count = 0;     // filled by reads (the values the controller sent), ignored by writes
    int field8 = 0;         // 2 needs field11 and field12 non-zero
    bool enabled = false;
    bool flag2 = false;
    int field11 = 0;
    int field12 = 0;
};

// The numbers of these enumerations are the controller's; every value passes through unchanged.
enum RobotMode : int { ROBOT_MODE_NO_JOG = 1 };
enum ProgramState : int { PROGRAM_STATE_RUNNING = 1 };
enum ProgramDirMode : int {};
enum ProgramStepMode : int {};
enum UserSimulationMode : int {};
enum JogMode : int {};
enum JogDir : int {};
enum DataType : int { DATA_TYPE_AXIS_ALARM = 5 };
enum VarNameType : int {
    VAR_NAME_INT = 0,
    VAR_NAME_BOOL = 1,
    VAR_NAME_DOUBLE = 2,
    VAR_NAME_STRING = 3,
    VAR_NAME_POSE = 4,
    VAR_NAME_JOINT = 5,
};

// ---------------------------------------------------------------- converters

CORVANE_FLAT_API double* VectorToArray(const std::vector<double>& values);
CORVANE_FLAT_API std::vector<double> ArrayToVector(const double* values, std::size_t count);
CORVANE_FLAT_API SafetyZoneDataInterface ToSafetyZoneDataInterface(const SafetyZoneData& zone);
CORVANE_FLAT_API SafetyZoneData ToSafetyZoneData(const SafetyZoneDataInterface& zone);
CORVANE_FLAT_API EnvelopDataInterface ToEnvelopDataInterface(const EnvelopData& envelop);
CORVANE_FLAT_API EnvelopData ToEnvelopData(const EnvelopDataInterface& envelop);

// ---------------------------------------------------------------- connection slots

extern CORVANE_API const std::uint32_t max_connection_count;
extern CORVANE_API std::uint32_t curr_connection_count;
extern CORVANE_FLAT_API RcfClient<I_RCInterface>* m_rcf_client[100];
extern CORVANE_FLAT_API RCF::RcfInitDeinit* m_rcf_init[100];

class MemberAccess;

// One controller connection, bound to one of the 100 slots.
// Result codes: 0 success, 1 the controller did not answer ConnectRobot's probe, 2 not connected,
// 3 a remote call failed, or the library could not complete the call (no memory, or any other
// standard exception inside it: no exception leaves a member or a flat function),
// 4 this client does not hold control, 14 argument out of range,
// 16/17 the controller answered false; each family adds its own codes.
class CORVANE_API CCorvane {
public:
    explicit CCorvane(unsigned int index);
    ~CCorvane();
    // A copy counts as a live object of its own and gets a lock that is not held. The library
    // does not depend on it: applications may copy objects field by field, and the destructor
    // frees nothing such copies share.
    CCorvane(const CCorvane& other);
    CCorvane& operator=(const CCorvane& other);

    // ---- connection
    // Keeps the pointer, as the field says, and a copy of the text for SendProgram: the
    // caller's text is not read after ConnectRobot returns.
    int ConnectRobot(char* ip);
    void DisconnectRobot();
    bool IsConnected();
    // True while the controller reports this client in control; true also when the query's
    // remote call fails (the caller's own call then reports it). False when the slot holds no
    // connection, and when the library cannot complete the query (no memory for its answer):
    // a member that needs control then answers 3 and sends nothing more.
    bool HasControlPermission();

    // ---- control, power, modes and state queries
    // Takes control of the controller (true); false never gives control back and changes nothing.
    // A control query that fails answers 3, for false as for true.
    int EnableApiControl(bool enable);
    int PowerOn();
    int PowerOff();
    int IsPowerOn(bool& on);
    int SetControlMode(RobotMode mode);
    int GetControlMode(RobotMode& mode);
    // Changed only while drive power is off.
    int SetSimuMode(UserSimulationMode mode);
    // Channels count from 1.
    int SetProgStepMode(ProgramStepMode mode, int channel);
    int SetProgDirMode(ProgramDirMode mode, int channel);
    int SwitchChannel(unsigned int channel);
    int GetForeChannelNum(unsigned int& count);
    // Speed override in percent, 1 to 100.
    int SetSpeedRatio(unsigned int ratio);
    int GetSpeedRatio(unsigned int& ratio);
    int ClearAlarm();
    int GetProgramState(ProgramState& state);

    // ---- motion
    // Tool numbers 0..32, workpiece numbers 0..(the controller's workpiece count + 3).
    // Speeds 0.01..100, zone > 0 or -1 (within 1e-9); speed_exj 0..the channel's external-axis limit.
    // With wait set, a member returns once the controller's program state is no longer running.
    int Move2Home(unsigned int index, bool wait);
    int Move2Joint(RobotJoint target, double speed, double speed_exj, double zone, bool wait);
    int Move2Pos(RobotPos target, unsigned int tool, unsigned int wobj, double speed, double speed_exj, double zone,
                 bool wait);
    // Runs the points one after the other, each with zone -1, waiting for each to finish.
    int Move2MultiPos(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj, double speed,
                      double speed_exj);
    int Line2Pos(RobotPos target, unsigned int tool, unsigned int wobj, double a, double b, double speed_exj,
                 double zone, bool wait);
    int Line2MultiPos(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj, double a,
                      double b, double speed_exj);
    int Circle2Pos(RobotPos target, RobotPos aux, double c, unsigned int tool, unsigned int wobj, double d, double e,
                   double speed_exj, double zone, bool wait);
    int Jump2Pos(RobotPos target, double a, double b, double c, unsigned int tool, unsigned int wobj, double d,
                 double e, double f);
    int StopMove();

    // ---- jogging and manual frames
    // With link, the current channel's units are linked first: more than 32 units, or a unit
    // of a model that cannot be linked, gives 14.
    int StartJog(JogMode mode, JogDir dir, unsigned int tool, unsigned int wobj, unsigned int n, bool link);
    int StopJog();
    int SetCurCoordinate(unsigned int tool, unsigned int wobj);
    int GetCurCoordinate(unsigned int& tool, unsigned int& wobj);

    // ---- positions, position checks and kinematics
    int GetPos(RobotPos& out);
    int GetJoint(RobotJoint& out);
    int CheckLinePosValid(RobotPos start, const RobotPos* targets, unsigned int count, unsigned int tool,
                          unsigned int wobj, bool* valid, unsigned int valid_count);
    int CheckPtpPosValid(const RobotPos* targets, unsigned int count, unsigned int tool, unsigned int wobj,
                         bool* valid, unsigned int valid_count);
    int FkSolver(RobotJoint target, unsigned int m, unsigned int n, RobotPos& out);
    int IkSolver(RobotPos target, unsigned int m, unsigned int n, RobotJoint& out);

    // ---- robot status and alarms
    int GetAlarmState(bool& alarm);
    // Writes the first min(list size, n) active alarm codes.
    int GetAlarmList(unsigned int* codes, unsigned int n);
    // Writes the alarm value of axes 1, 2, ... (at most n and 72) up to the first axis without one.
    int GetAxisAlarm(int* values, unsigned int n);
    int GetAxisData(DataType type, unsigned int axis, double& value);
    // Writes at most count speeds.
    int GetAllAxisSpeeds(double* speeds, int count);
    // unit 0..2 of the current channel; model needs room for 101 bytes (the text and its zero).
    int GetMechUnitModel(unsigned int unit, unsigned int& num, char* model);
    int GetWeldPackAndPLCStatus(bool& weldPack, bool& plc);

    // ---- external interpolation streaming
    // These four never take the object's lock: keep their calls apart from other calls on the same object.
    // At most 5000 targets per batch (21 above); a non-zero controller answer lands in `answer` (18).
    int SendInterpData(const RobotJoint* joints, unsigned int count, int& answer);
    int GetInterpLeftNum(unsigned int& left);
    int GetInterpBufLen(unsigned int& length);
    // A non-zero controller answer lands in `answer` (20).
    int EnableInterpControl(bool enable, int& answer);

    // ---- digital I/O
    // A run of signals is first..last; the controller packs their states into one value.
    int GetDigitalIn(unsigned int index, unsigned int& value);
    int GetMultiDigitalIn(unsigned int first, unsigned int last, unsigned int& value);
    int GetDigitalOut(unsigned int index, unsigned int& value);
    int GetMultiDigitalOut(unsigned int first, unsigned int last, unsigned int& value);
    int SetDigitalOut(unsigned int index, unsigned int value);
    int SetMultiDigitalOut(unsigned int first, unsigned int last, unsigned int value);

    // ---- single variables
    // Indices 0..999. A string getter's buffer must hold 200 bytes: it receives at most
    // 199 characters and a terminating zero.
    int SetIntVariableByIndex(unsigned int index, int value);
    int SetIntVariableByName(char* name, int value);
    int SetDoubleVariableByIndex(unsigned int index, double value);
    int SetDoubleVariableByName(char* name, double value);
    int SetBoolVariableByIndex(unsigned int index, bool value);
    int SetBoolVariableByName(char* name, bool value);
    int SetStringVariableByIndex(unsigned int index, char* value);
    int SetStringVariableByName(char* name, char* value);
    int GetIntVariableByIndex(unsigned int index, int& value);
    int GetIntVariableByName(char* name, int& value);
    int GetDoubleVariableByIndex(unsigned int index, double& value);
    int GetDoubleVariableByName(char* name, double& value);
    int GetBoolVariableByIndex(unsigned int index, bool& value);
    int GetBoolVariableByName(char* name, bool& value);
    // The string getters write at most 200 bytes into value: the text, cut at 199
    // characters, and its terminating zero.
    int GetStringVariableByIndex(unsigned int index, char* value);
    int GetStringVariableByName(char* name, char* value);

    // ---- pose and joint variables, variable names
    // Pose indices 0..9999 (ten groups of 1000), joint indices 0..999. A negative tool or
    // workpiece number leaves that part of the pose variable unchanged.
    int SetPoseVariableByIndex(unsigned int index, RobotPos pose, int tool, int wobj);
    int SetPoseVariableByName(char* name, RobotPos pose, int tool, int wobj);
    int GetPoseVariableByIndex(unsigned int index, RobotPos& pose, int& tool, int& wobj);
    int GetPoseVariableByName(char* name, RobotPos& pose, int& tool, int& wobj);
    int SetJointVariableByIndex(unsigned int index, RobotJoint joint);
    int SetJointVariableByName(char* name, RobotJoint joint);
    int GetJointVariableByIndex(unsigned int index, RobotJoint& joint);
    int GetJointVariableByName(char* name, RobotJoint& joint);
    int SetVariableName(VarNameType type, unsigned int index, char* name);

    // ---- batch variables
    // Runs first..last (inclusive) of one variable array in one call; the arrays hold
    // last - first + 1 elements. Indices 0..999 (SetPoseVariables: 0..9999).
    int SetIntVariables(unsigned int first, unsigned int last, int* values);
    int SetDoubleVariables(unsigned int first, unsigned int last, double* values);
    int SetBoolVariables(unsigned int first, unsigned int last, bool* values);
    int SetStringVariables(unsigned int first, unsigned int last, char** const texts);
    int SetJointVariables(unsigned int first, unsigned int last, RobotJoint* joints);
    // Tool numbers -1..32 and workpiece numbers -1..(workpiece-frame count + 3), one per pose;
    // a block of 1000 whose numbers are all negative leaves that kind of number unwritten.
    int SetPoseVariables(unsigned int first, unsigned int last, RobotPos* poses, int* tools, int* wobjs);
    // Readers fill the caller's array also when the controller answers false (16). Elements that
    // a short answer does not cover are left as they were.
    int GetIntVariables(unsigned int first, unsigned int last, int* values);
    int GetDoubleVariables(unsigned int first, unsigned int last, double* values);
    int GetBoolVariables(unsigned int first, unsigned int last, bool* values);
    // Buffer k receives the k-th zero-terminated text of the answer ("" when the answer holds
    // fewer texts). Each buffer must hold 200 bytes: it receives at most 199 characters of its
    // text and a terminating zero, as the single string getters do.
    int GetStringVariables(unsigned int first, unsigned int last, char** const buffers);
    int GetJointVariables(unsigned int first, unsigned int last, RobotJoint* joints);
    int GetPoseVariables(unsigned int first, unsigned int last, RobotPos* poses);

    // ---- tool and workpiece frames
    // Tools 0..31, workpieces 0..199. Setters refuse a frame whose name pointer is null (14).
    // Getters replace the frame's name pointer with a new[] array the caller deletes.
    int SetToolCoordinateByIndex(unsigned int number, RobotTool frame);
    int SetToolCoordinateByName(char* name, RobotTool frame);
    int SetWorkpieceCoordinateByIndex(unsigned int number, RobotWorkpiece frame);
    int SetWorkpieceCoordinateByName(char* name, RobotWorkpiece frame);
    int GetToolCoordinateByIndex(unsigned int number, RobotTool& frame);
    int GetToolCoordinateByName(char* name, RobotTool& frame);
    int GetWorkpieceCoordinateByIndex(unsigned int number, RobotWorkpiece& frame);
    int GetWorkpieceCoordinateByName(char* name, RobotWorkpiece& frame);
    // All 32 tool frames into tools[0..31], and the tool names into the 32 caller buffers
    // names[0..31], each of which must hold kToolNameCapacity chars (the name is cut to fit).
    // On 0 every tools[k].name is a new[] array the caller deletes. On any other result the
    // caller owns no new array: the name pointers hold what they held before the call, while
    // the values and flags of the frames read before the failure stay written.
    static constexpr unsigned int kToolNameCapacity = 200;
    int GetAllToolCoordinateNameAndValue(char** names, RobotTool* tools);

    // ---- programs
    // Channels count from 1; -1 means the current foreground channel (LoadProgram, PauseProgram,
    // GetLoadedProg). Extra results: 11 start refused, 12 reset refused, 13 load refused,
    // 14 null name or buffer, 17 read refused. GetLoadedProg writes at most 201 bytes into `path`.
    int LoadProgram(char* name, int channel);
    int StartProgram(int channel);
    int PauseProgram(int channel);
    int ResetProgram(int channel);
    int GetLoadedProg(char* path, int channel);

    // ---- program transfer
    // Copies a local program file or folder into the controller's shared "script" folder with
    // the platform's share commands (no shell). 0 on success, 22 on a refused input or a
    // failed command, with a message on standard output. The share password comes from the
    // environment variable CORVANE_SHARE_PASSWORD when it is set and not empty.
    int SendProgram(char* path);

    // ---- system parameters
    // Writes exactly 200 bytes into value.
    int GetParaValueCommon(const char* path, char* value);
    int SetParaValueCommon(const char* path, char* data, unsigned int length);
    int GetRobotRunTime(double& runTime);
    int GetDH(int& index, double (*const table)[5]);

    // ---- safety zones
    // SetSafetyZone reads 9 data values for kind 1 and 6 for the others, whatever data_count
    // says; a caller-built array must hold them. ChannelSafetyZoneOperation sends each id plus 1
    // and reports a failed zone as the answered id minus 1, both wrapping in 32 bits.
    int SetSafetyZone(int index, const SafetyZoneData& zone);
    int GetSafetyZone(int index, SafetyZoneData& zone);
    int SetSafetyZonesEnabled(int* ids, int count, bool enable);
    int ChannelSafetyZoneOperation(int channel, int* ids, int& count, int& failed_zone, int operation);

    // ---- envelopes
    int SetEnvelop(int selector, int index, const EnvelopData& envelop);
    int GetEnvelop(int selector, int index, EnvelopData& envelop);
    int SetEnvelopEnabled(int selector, int* indexes, int count, bool enable);

private:
    friend class MemberAccess;
    void Lock();
    void Unlock();

#ifdef _WIN32
    void* m_mutex;
#else
    pthread_mutex_t m_mutex;
#endif
    std::uint32_t m_index;
    char* m_robot_ip;
    bool m_connected;
    std::int32_t m_wobj_num;
};

// ---------------------------------------------------------------- flat function set
// The operations as free functions taking the object first. Each returns 1000 for a null
// object and otherwise the member's result (Linux exports them; the Windows DLL does not).

constexpr int kNullObject = 1000;

CORVANE_FLAT_API unsigned int GetMaxConnectionCount();
// Null for a slot number above 99.
CORVANE_FLAT_API CCorvane* CreateCCorvane(unsigned int index);
// Deletes the object (the slot stays connected); 1000 for null.
CORVANE_FLAT_API int DestoryCCorvane(CCorvane* robot);
CORVANE_FLAT_API unsigned int GetCurrentConnectionCount();
// 0 after the member ran.
CORVANE_FLAT_API int DisconnectRobot(CCorvane* robot);
// 1 connected, 0 not.
CORVANE_FLAT_API int IsConnected(CCorvane* robot);

// One wrapper per member: X(name, (parameters), (arguments passed on)).
#define CORVANE_FLAT_FUNCTIONS(X) \
    X(ConnectRobot, (CCorvane* robot, char* ip), (ip)) \
    X(EnableApiControl, (CCorvane* robot, bool enable), (enable)) \
    X(PowerOn, (CCorvane* robot), ()) \
    X(PowerOff, (CCorvane* robot), ()) \
    X(IsPowerOn, (CCorvane* robot, bool& on), (on)) \
    X(SetControlMode, (CCorvane* robot, RobotMode mode), (mode)) \
    X(GetControlMode, (CCorvane* robot, RobotMode& mode), (mode)) \
    X(SetSimuMode, (CCorvane* robot, UserSimulationMode mode), (mode)) \
    X(SetProgStepMode, (CCorvane* robot, ProgramStepMode mode, int channel), (mode, channel)) \
    X(SetProgDirMode, (CCorvane* robot, ProgramDirMode mode, int channel), (mode, channel)) \
    X(SwitchChannel, (CCorvane* robot, unsigned int channel), (channel)) \
    X(GetForeChannelNum, (CCorvane* robot, unsigned int& count), (count)) \
    X(SetSpeedRatio, (CCorvane* robot, unsigned int ratio), (ratio)) \
    X(GetSpeedRatio, (CCorvane* robot, unsigned int& ratio), (ratio)) \
    X(ClearAlarm, (CCorvane* robot), ()) \
    X(GetProgramState, (CCorvane* robot, ProgramState& state), (state)) \
    X(Move2Home, (CCorvane* robot, unsigned int index, bool wait), (index, wait)) \
    X(Move2Joint, (CCorvane* robot, RobotJoint target, double speed, double speed_exj, double zone,              \
      bool wait), (target, speed, speed_exj, zone, wait))                                                            \
    X(Move2Pos, (CCorvane* robot, RobotPos target, unsigned int tool, unsigned int wobj, double speed,           \
      double speed_exj, double zone, bool wait), (target, tool, wobj, speed, speed_exj, zone, wait))                 \
    X(Move2MultiPos, (CCorvane* robot, const RobotPos* targets, unsigned int count, unsigned int tool,           \
      unsigned int wobj, double speed, double speed_exj), (targets, count, tool, wobj, speed, speed_exj))            \
    X(Line2Pos, (CCorvane* robot, RobotPos target, unsigned int tool, unsigned int wobj, double a,               \
      double b, double speed_exj, double zone, bool wait), (target, tool, wobj, a, b, speed_exj, zone, wait))        \
    X(Line2MultiPos, (CCorvane* robot, const RobotPos* targets, unsigned int count, unsigned int tool,           \
      unsigned int wobj, double a, double b, double speed_exj), (targets, count, tool, wobj, a, b, speed_exj))       \
    X(Circle2Pos, (CCorvane* robot, RobotPos target, RobotPos aux, double c, unsigned int tool,                  \
      unsigned int wobj, double d, double e, double speed_exj, double zone, bool wait), (target, aux, c, tool,       \
      wobj, d, e, speed_exj, zone, wait))                                                                            \
    X(Jump2Pos, (CCorvane* robot, RobotPos target, double a, double b, double c, unsigned int tool,              \
      unsigned int wobj, double d, double e, double f), (target, a, b, c, tool, wobj, d, e, f))                      \
    X(StopMove, (CCorvane* robot), ()) \
    X(StartJog, (CCorvane* robot, JogMode mode, JogDir dir, unsigned int tool, unsigned int wobj,                \
      unsigned int n, bool link), (mode, dir, tool, wobj, n, link))                                                  \
    X(StopJog, (CCorvane* robot), ()) \
    X(SetCurCoordinate, (CCorvane* robot, unsigned int tool, unsigned int wobj), (tool, wobj)) \
    X(GetCurCoordinate, (CCorvane* robot, unsigned int& tool, unsigned int& wobj), (tool, wobj)) \
    X(GetPos, (CCorvane* robot, RobotPos& out), (out)) \
    X(GetJoint, (CCorvane* robot, RobotJoint& out), (out)) \
    X(CheckLinePosValid, (CCorvane* robot, RobotPos start, const RobotPos* targets, unsigned int count,          \
      unsigned int tool, unsigned int wobj, bool* valid, unsigned int valid_count), (start, targets, count,          \
      tool, wobj, valid, valid_count))                                                                               \
    X(CheckPtpPosValid, (CCorvane* robot, const RobotPos* targets, unsigned int count, unsigned int tool,        \
      unsigned int wobj, bool* valid, unsigned int valid_count), (targets, count, tool, wobj, valid,                 \
      valid_count))                                                                                                  \
    X(FkSolver, (CCorvane* robot, RobotJoint target, unsigned int m, unsigned int n, RobotPos& out),             \
      (target, m, n, out))                                                                                           \
    X(IkSolver, (CCorvane* robot, RobotPos target, unsigned int m, unsigned int n, RobotJoint& out),             \
      (target, m, n, out))                                                                                           \
    X(GetAlarmState, (CCorvane* robot, bool& alarm), (alarm)) \
    X(GetAlarmList, (CCorvane* robot, unsigned int* codes, unsigned int n), (codes, n)) \
    X(GetAxisAlarm, (CCorvane* robot, int* values, unsigned int n), (values, n)) \
    X(GetAxisData, (CCorvane* robot, DataType type, unsigned int axis, double& value), (type, axis, value)) \
    X(GetAllAxisSpeeds, (CCorvane* robot, double* speeds, int count), (speeds, count)) \
    X(GetMechUnitModel, (CCorvane* robot, unsigned int unit, unsigned int& num, char* model), (unit, num, model)) \
    X(GetWeldPackAndPLCStatus, (CCorvane* robot, bool& weldPack, bool& plc), (weldPack, plc)) \
    X(GetDigitalIn, (CCorvane* robot, unsigned int index, unsigned int& value), (index, value)) \
    X(GetMultiDigitalIn, (CCorvane* robot, unsigned int first, unsigned int last, unsigned int& value),          \
      (first, last, value))                                                                                          \
    X(GetDigitalOut, (CCorvane* robot, unsigned int index, unsigned int& value), (index, value)) \
    X(GetMultiDigitalOut, (CCorvane* robot, unsigned int first, unsigned int last, unsigned int& value),         \
      (first, last, value))                                                                                          \
    X(SetDigitalOut, (CCorvane* robot, unsigned int index, unsigned int value), (index, value)) \
    X(SetMultiDigitalOut, (CCorvane* robot, unsigned int first, unsigned int last, unsigned int value),          \
      (first, last, value))                                                                                          \
    X(SetIntVariableByIndex, (CCorvane* robot, unsigned int index, int value), (index, value)) \
    X(SetIntVariableByName, (CCorvane* robot, char* name, int value), (name, value)) \
    X(SetDoubleVariableByIndex, (CCorvane* robot, unsigned int index, double value), (index, value)) \
    X(SetDoubleVariableByName, (CCorvane* robot, char* name, double value), (name, value)) \
    X(SetBoolVariableByIndex, (CCorvane* robot, unsigned int index, bool value), (index, value)) \
    X(SetBoolVariableByName, (CCorvane* robot, char* name, bool value), (name, value)) \
    X(SetStringVariableByIndex, (CCorvane* robot, unsigned int index, char* value), (index, value)) \
    X(SetStringVariableByName, (CCorvane* robot, char* name, char* value), (name, value)) \
    X(GetIntVariableByIndex, (CCorvane* robot, unsigned int index, int& value), (index, value)) \
    X(GetIntVariableByName, (CCorvane* robot, char* name, int& value), (name, value)) \
    X(GetDoubleVariableByIndex, (CCorvane* robot, unsigned int index, double& value), (index, value)) \
    X(GetDoubleVariableByName, (CCorvane* robot, char* name, double& value), (name, value)) \
    X(GetBoolVariableByIndex, (CCorvane* robot, unsigned int index, bool& value), (index, value)) \
    X(GetBoolVariableByName, (CCorvane* robot, char* name, bool& value), (name, value)) \
    X(GetStringVariableByIndex, (CCorvane* robot, unsigned int index, char* value), (index, value)) \
    X(GetStringVariableByName, (CCorvane* robot, char* name, char* value), (name, value)) \
    X(SetPoseVariableByIndex, (CCorvane* robot, unsigned int index, RobotPos pose, int tool, int wobj),          \
      (index, pose, tool, wobj))                                                                                     \
    X(SetPoseVariableByName, (CCorvane* robot, char* name, RobotPos pose, int tool, int wobj), (name, pose,      \
      tool, wobj))                                                                                                   \
    X(GetPoseVariableByIndex, (CCorvane* robot, unsigned int index, RobotPos& pose, int& tool, int& wobj),       \
      (index, pose, tool, wobj))                                                                                     \
    X(GetPoseVariableByName, (CCorvane* robot, char* name, RobotPos& pose, int& tool, int& wobj), (name,         \
      pose, tool, wobj))                                                                                             \
    X(SetJointVariableByIndex, (CCorvane* robot, unsigned int index, RobotJoint joint), (index, joint)) \
    X(SetJointVariableByName, (CCorvane* robot, char* name, RobotJoint joint), (name, joint)) \
    X(GetJointVariableByIndex, (CCorvane* robot, unsigned int index, RobotJoint& joint), (index, joint)) \
    X(GetJointVariableByName, (CCorvane* robot, char* name, RobotJoint& joint), (name, joint)) \
    X(SetVariableName, (CCorvane* robot, VarNameType type, unsigned int index, char* name), (type, index, name)) \
    X(SetIntVariables, (CCorvane* robot, unsigned int first, unsigned int last, int* values), (first, last, values)) \
    X(SetDoubleVariables, (CCorvane* robot, unsigned int first, unsigned int last, double* values), (first,      \
      last, values))                                                                                                 \
    X(SetBoolVariables, (CCorvane* robot, unsigned int first, unsigned int last, bool* values), (first,          \
      last, values))                                                                                                 \
    X(SetStringVariables, (CCorvane* robot, unsigned int first, unsigned int last, char** const texts),          \
      (first, last, texts))                                                                                          \
    X(SetJointVariables, (CCorvane* robot, unsigned int first, unsigned int last, RobotJoint* joints),           \
      (first, last, joints))                                                                                         \
    X(SetPoseVariables, (CCorvane* robot, unsigned int first, unsigned int last, RobotPos* poses,                \
      int* tools, int* wobjs), (first, last, poses, tools, wobjs))                                                   \
    X(GetIntVariables, (CCorvane* robot, unsigned int first, unsigned int last, int* values), (first, last, values)) \
    X(GetDoubleVariables, (CCorvane* robot, unsigned int first, unsigned int last, double* values), (first,      \
      last, values))                                                                                                 \
    X(GetBoolVariables, (CCorvane* robot, unsigned int first, unsigned int last, bool* values), (first,          \
      last, values))                                                                                                 \
    X(GetStringVariables, (CCorvane* robot, unsigned int first, unsigned int last, char** const buffers),        \
      (first, last, buffers))                                                                                        \
    X(GetJointVariables, (CCorvane* robot, unsigned int first, unsigned int last, RobotJoint* joints),           \
      (first, last, joints))                                                                                         \
    X(GetPoseVariables, (CCorvane* robot, unsigned int first, unsigned int last, RobotPos* poses), (first,       \
      last, poses))                                                                                                  \
    X(SetToolCoordinateByIndex, (CCorvane* robot, unsigned int number, RobotTool frame), (number, frame)) \
    X(SetToolCoordinateByName, (CCorvane* robot, char* name, RobotTool frame), (name, frame)) \
    X(SetWorkpieceCoordinateByIndex, (CCorvane* robot, unsigned int number, RobotWorkpiece frame), (number, frame)) \
    X(SetWorkpieceCoordinateByName, (CCorvane* robot, char* name, RobotWorkpiece frame), (name, frame)) \
    X(GetToolCoordinateByIndex, (CCorvane* robot, unsigned int number, RobotTool& frame), (number, frame)) \
    X(GetToolCoordinateByName, (CCorvane* robot, char* name, RobotTool& frame), (name, frame)) \
    X(GetWorkpieceCoordinateByIndex, (CCorvane* robot, unsigned int number, RobotWorkpiece& frame), (number, frame)) \
    X(GetWorkpieceCoordinateByName, (CCorvane* robot, char* name, RobotWorkpiece& frame), (name, frame)) \
    X(LoadProgram, (CCorvane* robot, char* name, int channel), (name, channel)) \
    X(StartProgram, (CCorvane* robot, int channel), (channel)) \
    X(PauseProgram, (CCorvane* robot, int channel), (channel)) \
    X(ResetProgram, (CCorvane* robot, int channel), (channel)) \
    X(GetLoadedProg, (CCorvane* robot, char* path, int channel), (path, channel)) \
    X(SendProgram, (CCorvane* robot, char* path), (path)) \
    X(GetParaValueCommon, (CCorvane* robot, const char* path, char* value), (path, value)) \
    X(GetRobotRunTime, (CCorvane* robot, double& runTime), (runTime)) \
    X(SetSafetyZone, (CCorvane* robot, int index, const SafetyZoneData& zone), (index, zone)) \
    X(GetSafetyZone, (CCorvane* robot, int index, SafetyZoneData& zone), (index, zone)) \
    X(SetSafetyZonesEnabled, (CCorvane* robot, int* ids, int count, bool enable), (ids, count, enable)) \
    X(ChannelSafetyZoneOperation, (CCorvane* robot, int channel, int* ids, int& count, int& failed_zone,         \
      int operation), (channel, ids, count, failed_zone, operation))                                                 \
    X(SetEnvelop, (CCorvane* robot, int selector, int index, const EnvelopData& envelop), (selector, index,      \
      envelop))                                                                                                      \
    X(GetEnvelop, (CCorvane* robot, int selector, int index, EnvelopData& envelop), (selector, index, envelop)) \
    X(SetEnvelopEnabled, (CCorvane* robot, int selector, int* indexes, int count, bool enable), (selector,       \
      indexes, count, enable))                                                                                       \

#define CORVANE_DECLARE_FLAT(name, params, args) CORVANE_FLAT_API int name params;
CORVANE_FLAT_FUNCTIONS(CORVANE_DECLARE_FLAT)
#undef CORVANE_DECLARE_FLAT

}  // namespace Corvane
