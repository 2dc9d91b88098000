// Taking control, power, modes, channels, speed override and state queries.
#include <atomic>
#include <string>
#include <tuple>
#include <vector>

#include "support/Fixtures.hpp"
#include "support/LockProbe.hpp"
#include "support/Pauses.hpp"

using namespace Corvane;
using testsupport::ConnectedRobot;
using testsupport::laterCallProceeds;

namespace {

// Method ids held as enum constants so they can serve as switch labels and as argsOf template
// arguments.
enum Id {
    kPowerOn = methodId("powerOn"),
    kPowerOff = methodId("powerOff"),
    kIsPowerOn = methodId("isPowerOn"),
    kSetControlMode = methodId("setControlMode"),
    kGetControlMode = methodId("getControlMode"),
    kSetSimuMode = methodId("setSimuMode"),
    kGetSimuMode = methodId("getSimuMode"),
    kSwitchChannel = methodId("switchChannel"),
    kGetCurrentChannel = methodId("getCurrentChannel"),
    kGetProgState = methodId("getProgState"),
    kSetSpeedPercent = methodId("setSpeedPercent"),
    kGetSpeedPercent = methodId("getSpeedPercent"),
    kSetProgDirMode = methodId("setProgDirMode"),
    kGetProgDirMode = methodId("getProgDirMode"),
    kSetProgStepMode = methodId("setProgStepMode"),
    kGetProgStepMode = methodId("getProgStepMode"),
    kClearAlarm = methodId("clearAlarm"),
    kReadSysVar = methodId("readSysVar"),
    kGetVELTState = methodId("GetVELTState"),
    kSetHMIType = methodId("SetHMIType"),
    kRequestHMIMaster = methodId("RequestHMIMaster"),
};

// Expected call sequences for poll loops: n copies of one id.
std::vector<int> repeated(int id, std::size_t n) { return std::vector<int>(n, id); }

// Appends b to a copy of a, for an opening call followed by its polls.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Power, modes and control are polled with a pause after every miss; these tests count
// the polls, the pause lengths are checked where the polls are tabled.
class ControlTest : public ConnectedRobot {
protected:
    // Lives for the whole test, so every poll loop the test triggers runs under it.
    testsupport::SkippedPauses pauses;
    void SetUp() override {
        ConnectedRobot::SetUp();
        // Control is granted up front so members pass the permission gate and the tests check only
        // their own calls.
        grantControl();
    }
};

}  // namespace

// ---- taking control

TEST_F(ConnectedRobot, EnableApiControlAnnouncesTheClientAndWaitsForControl) {
    testsupport::SkippedPauses pauses;
    // Control arrives with the third query after the request.
    std::atomic<int> queriesAfterRequest{-1};
    controller.handle("RequestHMIMaster", [&] { queriesAfterRequest = 0; });
    controller.handle("GetVELTState", [&](std::vector<bool>& bools, std::vector<int>&, std::vector<float>&,
                                          std::vector<std::string>&, int&) {
        bools.assign(8, false);
        // Index 6 is the control flag; queries before RequestHMIMaster leave it false.
        if (queriesAfterRequest >= 0) bools[6] = ++queriesAfterRequest >= 3;
    });
    EXPECT_EQ(robot.EnableApiControl(true), 0);
    // first query, SetHMIType(3), RequestHMIMaster, three polls, the final query
    EXPECT_EQ(controller.callIds(), concat({kGetVELTState, kSetHMIType, kRequestHMIMaster}, repeated(kGetVELTState, 4)));
    auto calls = controller.calls();
    // calls[0] is the first GetVELTState, sent on channel -1, and calls[1] is SetHMIType, sent
    // with 3.
    EXPECT_EQ(std::get<0>(calls[1].argsOf<kSetHMIType>()), 3);
    EXPECT_EQ(std::get<4>(calls[0].argsOf<kGetVELTState>()), -1);
}

TEST_F(ConnectedRobot, EnableApiControlOnTheSimulatedControllerGrantsControl) {
    EXPECT_EQ(robot.EnableApiControl(true), 0);
    EXPECT_TRUE(robot.HasControlPermission());
}

// When control already matches the request, or release is asked without control, only the initial
// query is sent. Asking to release a held control leaves it held.
TEST_F(ConnectedRobot, EnableApiControlChangesNothingWhenControlIsAsRequestedOrGivenUp) {
    struct Case {
        bool held;
        bool enable;
    };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.held) + "/" + std::to_string(c.enable));
        sim.update([&](fake::SimState& s) { s.hasControl = c.held; });
        controller.clearCalls();
        EXPECT_EQ(robot.EnableApiControl(c.enable), 0);
        EXPECT_EQ(controller.callIds(), std::vector<int>{kGetVELTState});
        EXPECT_EQ(robot.HasControlPermission(), c.held);
    }
}

// For false as for true: a lost connection is not taken for control held.
TEST_F(ConnectedRobot, EnableApiControlReportsAFailedQueryInsteadOfSuccess) {
    for (bool enable : {true, false}) {
        SCOPED_TRACE(enable ? "true" : "false");
        controller.clearCalls();
        // A dropped initial query answers 3 with nothing sent after it, and the lock is free for
        // later calls.
        controller.react(kGetVELTState, fake::Reaction::drop());
        EXPECT_EQ(robot.EnableApiControl(enable), 3);
        EXPECT_EQ(controller.callIds(), std::vector<int>{kGetVELTState});
        EXPECT_TRUE(laterCallProceeds(robot));
    }
}

// The request is never granted. The calls are 1 initial query, 100 polls and 1 final query, 102 in
// all, and then the member answers 19.
TEST_F(ConnectedRobot, EnableApiControlGivesUpAfterAHundredPolls) {
    testsupport::SkippedPauses pauses;
    controller.handle("RequestHMIMaster", [] {});  // never granted
    EXPECT_EQ(robot.EnableApiControl(true), 19);
    EXPECT_EQ(controller.callCount(kGetVELTState), 1u + 100u + 1u);
    EXPECT_TRUE(laterCallProceeds(robot));
}

// ---- power

TEST_F(ControlTest, PowerOnSucceedsAtTheThirtySeventhPoll) {
    // The simulator reports power off for 36 polls, so the 37th poll sees it on.
    sim.update([](fake::SimState& s) { s.powerSwitchPolls = 36; });
    EXPECT_EQ(robot.PowerOn(), 0);
    // 37 polls: 36 missed, each followed by a pause, and the one that saw power
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat({kPowerOn}, repeated(kIsPowerOn, 37)));
    EXPECT_TRUE(sim.state().powerOn);
}

// Two polls still see power on and the third sees it off: three isPowerOn calls after powerOff.
TEST_F(ControlTest, PowerOffWaitsForPowerToDrop) {
    sim.update([](fake::SimState& s) {
        s.powerOn = true;
        s.powerSwitchPolls = 2;
    });
    EXPECT_EQ(robot.PowerOff(), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat({kPowerOff}, repeated(kIsPowerOn, 3)));
    EXPECT_FALSE(sim.state().powerOn);
}

// powerOn is accepted but power never comes: 100 polls, then 6, with the lock released.
TEST_F(ControlTest, PowerThatNeverComesGivesSixAfterAHundredPolls) {
    controller.handle("powerOn", [] { return true; });  // accepted, but power stays off
    EXPECT_EQ(robot.PowerOn(), 6);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat({kPowerOn}, repeated(kIsPowerOn, 100)));
    EXPECT_TRUE(laterCallProceeds(robot));
}

// Even after powerOff is refused, the member still polls 100 times before answering 7.
TEST_F(ControlTest, PowerOffThatNeverHappensGivesSeven) {
    sim.update([](fake::SimState& s) { s.powerOn = true; });
    controller.handle("powerOff", [] { return false; });
    EXPECT_EQ(robot.PowerOff(), 7);
    EXPECT_EQ(controller.callCount(kIsPowerOn), 100u);
}

// Reactions for one method are used in order: two answered polls, then a drop on the third.
// PowerOn answers 3 after exactly three polls.
TEST_F(ControlTest, AConnectionLostWhilePollingGivesThreeAndReleasesTheLock) {
    sim.update([](fake::SimState& s) { s.powerSwitchPolls = 5; });
    controller.react(kIsPowerOn, fake::Reaction::answer());
    controller.react(kIsPowerOn, fake::Reaction::answer());
    controller.react(kIsPowerOn, fake::Reaction::drop());
    EXPECT_EQ(robot.PowerOn(), 3);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat({kPowerOn}, repeated(kIsPowerOn, 3)));
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(ControlTest, IsPowerOnReportsTheControllersAnswer) {
    sim.update([](fake::SimState& s) { s.powerOn = true; });
    bool on = false;
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    EXPECT_TRUE(on);
}

// ---- modes

TEST_F(ControlTest, SetControlModeSetsReadsBackAndPolls) {
    EXPECT_EQ(robot.SetControlMode(static_cast<RobotMode>(2)), 0);
    // setControlMode, then the read-back inside the set, then one poll that already sees mode 2.
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kSetControlMode, kGetControlMode, kGetControlMode}));
    EXPECT_EQ(std::get<0>(controller.calls()[1].argsOf<kSetControlMode>()), 2);
    RobotMode mode{};
    EXPECT_EQ(robot.GetControlMode(mode), 0);
    EXPECT_EQ(mode, 2);
}

TEST_F(ControlTest, AModeReachedLateIsAcceptedAtTheRightPoll) {
    // The read-back inside the set span and the first four polls still show the old mode.
    std::atomic<int> reads{0};
    // Reads one to five return mode 0 and the sixth returns 2, so the read-back plus five polls
    // give six reads.
    controller.handle("getControlMode", [&] { return ControlMode(++reads >= 6 ? 2 : 0); });
    EXPECT_EQ(robot.SetControlMode(static_cast<RobotMode>(2)), 0);
    EXPECT_EQ(controller.callCount(kGetControlMode), 6u);
}

// setControlMode is refused: one read-back plus 100 polls gives 101 reads, then 8.
TEST_F(ControlTest, AModeNeverReachedGivesEightAfterAHundredPolls) {
    controller.handle("setControlMode", [](ControlMode&) { return false; });
    EXPECT_EQ(robot.SetControlMode(static_cast<RobotMode>(3)), 8);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat({kSetControlMode}, repeated(kGetControlMode, 101)));
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(ControlTest, ProgramModesSendTheChannelMinusOneInEveryCall) {
    // Modes and channels differ, so that a channel sent in the mode's place shows.
    EXPECT_EQ(robot.SetProgStepMode(static_cast<ProgramStepMode>(2), 1), 0);
    EXPECT_EQ(robot.SetProgDirMode(static_cast<ProgramDirMode>(1), 3), 0);
    std::vector<int> ids;
    for (const fake::Call& call : controller.calls()) {
        switch (call.id) {
            case kSetProgStepMode:
                EXPECT_EQ(call.argsOf<kSetProgStepMode>(), std::make_tuple(ProgStepMode(2), 0));
                break;
            case kGetProgStepMode:
                EXPECT_EQ(std::get<0>(call.argsOf<kGetProgStepMode>()), 0);
                break;
            case kSetProgDirMode:
                EXPECT_EQ(call.argsOf<kSetProgDirMode>(), std::make_tuple(ProgDirMode(1), 2));
                break;
            case kGetProgDirMode:
                EXPECT_EQ(std::get<0>(call.argsOf<kGetProgDirMode>()), 2);
                break;
            default:
                break;
        }
        // Permission queries are left out, so only the mode calls are compared.
        if (call.id != kGetVELTState) ids.push_back(call.id);
    }
    EXPECT_EQ(ids, (std::vector<int>{kSetProgStepMode, kGetProgStepMode, kGetProgStepMode, kSetProgDirMode,
                                     kGetProgDirMode, kGetProgDirMode}));
    EXPECT_EQ(sim.state().stepMode.at(0), 2);
    EXPECT_EQ(sim.state().dirMode.at(2), 1);
}

// SetSimuMode asks for power first. With power off it sets, reads back and polls once. With power
// on it answers 8 after isPowerOn alone and the mode stays 1.
TEST_F(ControlTest, SimulationModeChangesOnlyWithPowerOff) {
    EXPECT_EQ(robot.SetSimuMode(static_cast<UserSimulationMode>(1)), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kIsPowerOn, kSetSimuMode, kGetSimuMode, kGetSimuMode}));
    EXPECT_EQ(sim.state().simuMode, 1);

    sim.update([](fake::SimState& s) { s.powerOn = true; });
    controller.clearCalls();
    EXPECT_EQ(robot.SetSimuMode(static_cast<UserSimulationMode>(0)), 8);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kIsPowerOn});
    EXPECT_EQ(sim.state().simuMode, 1);
}

// A power query that throws does not stop the set; the mode calls follow as they do with power
// off.
TEST_F(ControlTest, SimulationModeIsStillSetWhenThePowerQueryFails) {
    controller.react(kIsPowerOn, fake::Reaction::exception());
    EXPECT_EQ(robot.SetSimuMode(static_cast<UserSimulationMode>(1)), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kIsPowerOn, kSetSimuMode, kGetSimuMode, kGetSimuMode}));
}

// ---- channels

TEST_F(ControlTest, SwitchChannelWithinTheChannelCount) {
    // The simulator's CHANNEL_NUM is 2. Channel 2 passes the check and is sent as 1, followed by
    // getCurrentChannel.
    EXPECT_EQ(robot.SwitchChannel(2), 0);  // CHANNEL_NUM is 2
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kReadSysVar, kSwitchChannel, kGetCurrentChannel}));
    auto calls = controller.calls();
    const auto& read = calls[1].argsOf<kReadSysVar>();
    EXPECT_EQ(std::get<0>(read), "CHANNEL_NUM");
    EXPECT_EQ(std::get<1>(read), -1);
    EXPECT_EQ(std::get<2>(read), std::vector<char>(4, 0));
    // calls[0] is the permission query, so the readSysVar is calls[1] and switchChannel calls[2].
    EXPECT_EQ(std::get<0>(calls[2].argsOf<kSwitchChannel>()), 1u);
    EXPECT_EQ(sim.state().currentChannel, 1u);
}

TEST_F(ControlTest, SwitchChannelRefusals) {
    struct Case {
        const char* what;
        unsigned int channel;
        std::vector<int> calls;
    };
    const std::vector<int> readOnly{kReadSysVar};
    // Channel 0 and channels past the count are refused with 10 after reading CHANNEL_NUM, before
    // switchChannel is sent.
    for (const Case& c : {Case{"past the channel count", 3, readOnly},
                          Case{"channel 0, which would go out as 4294967295", 0, readOnly},
                          Case{"all bits set", 0xFFFFFFFFu, readOnly}}) {
        SCOPED_TRACE(c.what);
        controller.clearCalls();
        EXPECT_EQ(robot.SwitchChannel(c.channel), 10);
        EXPECT_EQ(callIdsWithoutPermissionQueries(), c.calls);
    }

    // the controller does not switch
    controller.handle("switchChannel", [](unsigned int&) { return false; });
    controller.clearCalls();
    EXPECT_EQ(robot.SwitchChannel(2), 10);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kReadSysVar, kSwitchChannel, kGetCurrentChannel}));
}

TEST_F(ControlTest, SwitchChannelWithoutAChannelCountRefusesEveryChannel) {
    // A missing variable and a two-byte answer both leave no channel count, so even channel 1 is
    // refused with 10.
    for (auto answer : {std::vector<char>{}, std::vector<char>{1, 0}}) {
        // no CHANNEL_NUM at all, then an answer too short to hold one
        sim.update([&](fake::SimState& s) {
            if (answer.empty())
                s.sysVars.erase("CHANNEL_NUM");
            else
                s.sysVars["CHANNEL_NUM"] = answer;
        });
        controller.clearCalls();
        EXPECT_EQ(robot.SwitchChannel(1), 10);
        EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kReadSysVar});
    }
}

// GetForeChannelNum reads CHANNEL_NUM without a permission query. A missing variable or a
// three-byte answer gives 43 and leaves the output at 99.
TEST_F(ConnectedRobot, GetForeChannelNum) {
    unsigned int count = 99;
    EXPECT_EQ(robot.GetForeChannelNum(count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(controller.callIds(), std::vector<int>{kReadSysVar});  // no permission query

    for (auto answer : {std::vector<char>{}, std::vector<char>{3, 0, 0}}) {
        sim.update([&](fake::SimState& s) {
            if (answer.empty())
                s.sysVars.erase("CHANNEL_NUM");
            else
                s.sysVars["CHANNEL_NUM"] = answer;
        });
        count = 99;
        EXPECT_EQ(robot.GetForeChannelNum(count), 43);
        EXPECT_EQ(count, 99u);
    }
}

// ---- speed override, alarms, readers

TEST_F(ControlTest, SpeedRatioBounds) {
    // 0 and anything above 100 are refused with 14 before any call. 1 to 100 go out with channel
    // -1, and GetSpeedRatio reads back the same value.
    for (unsigned int ratio : {0u, 101u, 0xFFFFFFFFu}) {
        controller.clearCalls();
        EXPECT_EQ(robot.SetSpeedRatio(ratio), 14) << ratio;
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty()) << ratio;
    }
    for (unsigned int ratio : {1u, 100u, 37u}) {
        controller.clearCalls();
        EXPECT_EQ(robot.SetSpeedRatio(ratio), 0) << ratio;
        ASSERT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kSetSpeedPercent});
        EXPECT_EQ(controller.calls().back().argsOf<kSetSpeedPercent>(), std::make_tuple(int(ratio), -1));
        unsigned int read = 0;
        EXPECT_EQ(robot.GetSpeedRatio(read), 0);
        EXPECT_EQ(read, ratio);
        // 0xFFFFFFFFu is -1 in unsigned form, the channel GetSpeedRatio sends.
        EXPECT_EQ(std::get<0>(controller.calls().back().argsOf<kGetSpeedPercent>()), 0xFFFFFFFFu);
    }
}

TEST_F(ControlTest, ClearAlarmSendsTheRequest) {
    EXPECT_EQ(robot.ClearAlarm(), 0);
    // A permission query, then clearAlarm, with no polling after it.
    EXPECT_EQ(controller.callIds(), (std::vector<int>{kGetVELTState, kClearAlarm}));
}

TEST_F(ConnectedRobot, ReadersLeaveTheirOutputOnFailure) {
    // Four queued exceptions, one for each reader's single call. Every reader answers 3 and leaves
    // its preset output.
    for (int i = 0; i < 4; ++i) controller.react(fake::kAnyMethod, fake::Reaction::exception());
    RobotMode mode = static_cast<RobotMode>(42);
    unsigned int ratio = 42;
    bool on = true;
    ProgramState state = static_cast<ProgramState>(42);
    EXPECT_EQ(robot.GetControlMode(mode), 3);
    EXPECT_EQ(robot.GetSpeedRatio(ratio), 3);
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    EXPECT_EQ(robot.GetProgramState(state), 3);
    EXPECT_EQ(mode, 42);
    EXPECT_EQ(ratio, 42u);
    EXPECT_TRUE(on);
    EXPECT_EQ(state, 42);
}

TEST_F(ConnectedRobot, GetProgramStateReadsTheCurrentProgram) {
    sim.update([](fake::SimState& s) { s.progState = 2; });
    ProgramState state{};
    EXPECT_EQ(robot.GetProgramState(state), 0);
    EXPECT_EQ(state, 2);
    // The program-state query is the first call, sent on channel -1 with no permission query ahead
    // of it.
    EXPECT_EQ(std::get<0>(controller.calls()[0].argsOf<kGetProgState>()), -1);
}
