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
    // Channel system variables (readChannelSysVar) by (0-based channel, name).
    std::map<std::pair<int, std::string>, std::vector<char>> channelVars;
    // Parameters (setParaValue / getParaValue with two arguments) by path.
    std::map<std::string, std::vector<char>> params;
    // Name look-up (GetSysParaIndex) by (SysParaType, name).
    std::map<std::pair<int, std::string>, unsigned int> names;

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
    unsigned int manuTool = 0;
    unsigned int manuWobj = 0;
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
};

class SimController;

// Handlers of each family's model, installed by the SimController's constructor.
void installConnectionModel(SimController& sim);
void installControlModel(SimController& sim);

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
