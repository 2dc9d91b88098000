// A small stateful controller on top of the fake controller: the behaviour the
// quickstart and the end-to-end tests rely on. Each family of operations adds
// the state it needs here, and its handlers in a file of its own.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeController.hpp"

namespace fake {

struct SimState {
    bool hmiTypeSet = false;
    bool hasControl = false;
    // System variables (readSysVar / writeSysVar) by name, as raw payload bytes.
    std::map<std::string, std::vector<char>> sysVars;
    // Channel system variables (readChannelSysVar) by (0-based channel, name); an entry of a
    // variable with one value per unit is stored under unitVar(name, unit).
    std::map<std::pair<int, std::string>, std::vector<char>> channelVars;
    // Parameters (setParaValue / getParaValue with two arguments) by path.
    std::map<std::string, std::vector<char>> params;
    // Name look-up (GetSysParaIndex) by (SysParaType, name).
    std::map<std::pair<int, std::string>, unsigned int> names;
    // Tool frames 0..31 and workpiece frames 0..199 (SetWobj / GetWobj).
    std::vector<tool> tools = std::vector<tool>(32);
    std::vector<wobj> wobjs = std::vector<wobj>(200);

    // Positions, kinematics and jogging (SimPositions.cpp).
    robpose currentPose{};
    joint currentJoint{};
    bool positionsReachable = true;  // answer of the position checks and the kinematics
    unsigned int manuTool = 0;
    unsigned int manuWobj = 0;
    int manuAxisMode = 0;
    std::vector<std::string> linkedMechs;
    bool jogging = false;
    int jogDirection = 0;
    // Pose and joint variables ("P", "PV1_TOOL", "J", ...) element by element, by (name, sub-index).
    std::map<std::pair<std::string, int>, std::vector<char>> variableElements;

    // Status, I/O and interpolation (SimStatus.cpp).
    std::vector<unsigned int> alarms;                    // active alarm codes, in the controller's order
    std::map<std::pair<int, int>, double> axisData;      // (1-based axis, AxisDataType) -> value; absent: 0.0
    std::vector<double> axisSpeeds = std::vector<double>(6, 0.0);
    bool axisSpeedsAvailable = true;                     // false: GetAllAxisSpeeds answers false
    bool weldPack = false;
    bool plc = false;
    bool weldStatusAvailable = true;                     // false: GetWeldPackAndPLCStatus answers false
    std::map<unsigned int, bool> digitalIn;              // absent signals are off
    std::map<unsigned int, bool> digitalOut;
    bool interpEnabled = false;
    std::vector<joint> interpBuffer;                     // targets received and not yet run
    unsigned int interpBufferLength = 10000;

    // Control, power, modes and motion (SimControl.cpp).
    bool powerOn = false;
    int powerSwitchPolls = 0;   // isPowerOn keeps the old answer for this many polls after a switch
    int pendingPowerPolls = 0;
    bool powerRequested = false;
    int controlMode = 0;
    int simuMode = 0;
    std::map<int, int> stepMode;  // by 0-based channel
    std::map<int, int> dirMode;   // by 0-based channel
    unsigned int currentChannel = 0;
    int speedPercent = 100;
    int progState = 0;
    int runningPolls = 0;         // getProgState answers running (1) for this many more polls
    int motionRunPolls = 0;       // a started motion runs for this many getProgState polls
    bool motionAccepted = true;   // what the Start* methods answer
    int motionsStarted = 0;
    int homeMovesStarted = 0;
    int stopsRequested = 0;
    std::string lastMotion;       // method name of the last started motion
    unsigned int lastTool = 0;
    unsigned int lastWobj = 0;

    // Safety zones, their channel assignment and envelopes (SimZones.cpp).
    std::map<int, SafetyZoneDataInterface> zones;
    std::map<int, std::vector<int>> channelZones;
    std::map<std::pair<int, int>, EnvelopDataInterface> envelops;

    // Programs: the shared root (GetSharedRootPath), and per 0-based channel the loaded
    // program's path and its state (0 stopped, 1 running, 2 paused).
    std::string sharedRootPath = "/sim/shared";
    std::map<int, std::string> loadedPrograms;
    std::map<int, int> programStates;
};

// The key of one unit's entry of a per-unit channel variable.
inline std::string unitVar(const std::string& name, int unit) {
    return name + ".[" + std::to_string(unit) + "]";
}

class SimController;

// Handlers of each family's model, installed by the SimController's constructor.
void installConnectionModel(SimController& sim);
void installBatchFramesModel(SimController& sim);
void installPositionsModel(SimController& sim);
void installVariablesModel(SimController& sim);
void installStatusModel(SimController& sim);
void installControlModel(SimController& sim);
void installZonesModel(SimController& sim);
void installProgramsModel(SimController& sim);

class SimController {
public:
    explicit SimController(FakeController& controller);

    FakeController& controller() { return mController; }
    std::mutex& mutex() const { return mMutex; }
    // The model's state; guard access with mutex() from handlers.
    SimState& raw() { return mState; }

    SimState state() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mState;
    }
    template <class F>
    void update(F f) {
        std::lock_guard<std::mutex> lock(mMutex);
        f(mState);
    }

private:
    FakeController& mController;
    mutable std::mutex mMutex;
    SimState mState;
};

// Raw little-endian bytes of a plain value, as the controller keeps them.
template <class T>
std::vector<char> bytesOf(const T& v) {
    std::vector<char> b(sizeof(T));
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}

}  // namespace fake
