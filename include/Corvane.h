// Corvane: client library for driving a robot controller over the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

// The Windows build exports the class and the two globals; the Linux build exports every name.
#if defined(_WIN32)
#if defined(CORVANE_BUILDING_LIBRARY)
#define CORVANE_API __declspec(dllexport)
#else
#define CORVANE_API __declspec(dllimport)
#endif
#define CORVANE_FLAT_API
#else
#define CORVANE_API __attribute__((visibility("default")))
#define CORVANE_FLAT_API __attribute__((visibility("default")))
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
    int kind = 0;           // 0 and 2: two points (6 values), 1: three points (9 values)
    double* data = nullptr; // points as x, y, z triples
    int data_count = 0;     // filled by reads, ignored by writes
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
// 3 a remote call failed, 4 this client does not hold control, 14 argument out of range,
// 16/17 the controller answered false; each family adds its own codes.
class CORVANE_API CCorvane {
public:
    explicit CCorvane(unsigned int index);
    ~CCorvane();
    // A copy counts as a live object of its own and gets a lock that is not held.
    CCorvane(const CCorvane& other);
    CCorvane& operator=(const CCorvane& other);

    // ---- connection
    int ConnectRobot(char* ip);
    void DisconnectRobot();
    bool IsConnected();
    bool HasControlPermission();

    // ---- control, power, modes and state queries
    int IsPowerOn(bool& on);
    int GetProgramState(ProgramState& state);

    // ---- motion

    // ---- jogging and manual frames

    // ---- positions, position checks and kinematics

    // ---- robot status and alarms

    // ---- external interpolation streaming

    // ---- digital I/O

    // ---- single variables

    // ---- pose and joint variables, variable names

    // ---- batch variables

    // ---- tool and workpiece frames

    // ---- programs

    // ---- program transfer

    // ---- system parameters

    // ---- safety zones

    // ---- envelopes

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

CORVANE_FLAT_API unsigned int GetMaxConnectionCount();
CORVANE_FLAT_API CCorvane* CreateCCorvane(unsigned int index);
CORVANE_FLAT_API int DestoryCCorvane(CCorvane* robot);
CORVANE_FLAT_API unsigned int GetCurrentConnectionCount();

}  // namespace Corvane
