// Motion members: the program-state gate, argument windows, the external-axis
// limit, frame selection, start calls, waits, point lists, home and stop.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/Fixtures.hpp"
#include "support/LockProbe.hpp"
#include "support/Pauses.hpp"
#include "support/Trace.hpp"

using namespace Corvane;
using testsupport::ConnectedRobot;
using testsupport::laterCallProceeds;

namespace {

// Each id comes from methodId and sits in an enum, so it is a constant expression that can serve
// as the template argument of argsOf<...> and be compared with the ids of recorded calls.
enum Id {
    kIsPowerOn = methodId("isPowerOn"),
    kGetCurrentChannel = methodId("getCurrentChannel"),
    kGetProgState = methodId("getProgState"),
    kSetManuTool = methodId("setManuTool"),
    kSetManuDisplayWobj = methodId("setManuDisplayWobj"),
    kWriteSysVar = methodId("writeSysVar"),
    kStartMovePos = methodId("StartMovePos"),
    kStartJumpPos = methodId("StartJumpPos"),
    kStartLinePos = methodId("StartLinePos"),
    kStartMoveJoint = methodId("StartMoveJoint"),
    kStartCirclePos = methodId("StartCirclePos"),
    kGetParaValue = methodId("getParaValue", 2),
    kStopMoveTarget = methodId("stopMoveTarget"),
    kStartMoveHome = methodId("startMoveHome"),
};

// Used to show which checked arguments refuse NaN (reply 14) and which arguments pass it through
// unchecked (reply 0).
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fields 7 to 10 are the same for every base, and the other twelve move with it, so positions
// built from different bases differ in their bytes and the byte comparisons can tell a target from
// an auxiliary position or from another list point.
RobotPos somePos(double base) {
    return RobotPos(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, 7, 8, 9, 10, base + 11, base + 12,
                    base + 13, base + 14, base + 15, base + 16);
}

// Compares the first sizeof(pose) bytes of both objects, so a true result means the wire value is
// the caller's position byte for byte, with no field reordered, rounded or rewritten.
bool sameBytes(const pose& wire, const RobotPos& pos) { return std::memcmp(&wire, &pos, sizeof wire) == 0; }
bool sameBytes(const joint& wire, const RobotJoint& j) { return std::memcmp(&wire, &j, sizeof wire) == 0; }

// Takes the first list by value and appends to that copy, so nested concat calls build the
// expected call order without changing the shared constant lists.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The gate, the external-axis limit read and the frame selection that precede a start call.
const std::vector<int> kGate{kGetProgState};
// The channel is read first so the parameter name can follow from it: channel 0 reads
// "channel1.EXJOINT_MAX_SPEED", and channel 1 reads "channel2...".
const std::vector<int> kLimit{kGetCurrentChannel, kGetParaValue};
const std::vector<int> kFrames{kSetManuTool, kSetManuDisplayWobj};

// Every test starts connected and with control granted, and the workpiece count from the fixture
// is in place, which sets the workpiece bounds in the window cases.
class MotionTest : public ConnectedRobot {
protected:
    testsupport::SkippedPauses pauses;  // the waits count polls; their pauses are tabled elsewhere
    void SetUp() override {
        ConnectedRobot::SetUp();  // WOBJ_NUM is 16: workpieces up to 19
        grantControl();
    }
    // Copies the recorded calls into mCalls and searches from the end, so a returned reference
    // points into that copy and stays valid only until the next lastCall; each test reads the
    // arguments it needs before it calls lastCall again.
    const fake::Call& lastCall(int id) {
        mCalls = controller.calls();
        for (auto it = mCalls.rbegin(); it != mCalls.rend(); ++it)
            if (it->id == id) return *it;
        // A missing call fails the test by throwing, not by giving back an empty record.
        throw std::runtime_error("no call " + std::to_string(id));
    }
    // Counts the motions the simulator started, so a test can tell a refused call, which starts
    // nothing, from an accepted one.
    int started() const { return sim.state().motionsStarted; }

private:
    // Holds the snapshot behind the references that lastCall hands out.
    std::vector<fake::Call> mCalls;
};

}  // namespace

// ---- what goes on the wire

TEST_F(MotionTest, Move2PosSendsGateLimitFramesAndStart) {
    // Tool 5 and workpiece 19 are passed to the frame selection calls and to the start call
    // unchanged; 19 is the highest workpiece the window allows.
    const RobotPos target = somePos(100);
    EXPECT_EQ(robot.Move2Pos(target, 5, 19, 50.0, 30.0, 2.5, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(concat(kGate, kLimit), kFrames), {kStartMovePos}));

    // The gate passes -1 to getProgState; the same value goes with both frame selection calls
    // below.
    EXPECT_EQ(std::get<0>(lastCall(kGetProgState).argsOf<kGetProgState>()), -1);
    const auto& limit = lastCall(kGetParaValue).argsOf<kGetParaValue>();
    EXPECT_EQ(std::get<0>(limit), "channel1.EXJOINT_MAX_SPEED");
    // The limit read sends a zeroed buffer of 200 bytes, and the answer comes back in it.
    EXPECT_EQ(std::get<1>(limit), std::vector<char>(200, 0));
    EXPECT_EQ(lastCall(kSetManuTool).argsOf<kSetManuTool>(), std::make_tuple(5u, -1));
    EXPECT_EQ(lastCall(kSetManuDisplayWobj).argsOf<kSetManuDisplayWobj>(), std::make_tuple(19u, -1));
    const auto& start = lastCall(kStartMovePos).argsOf<kStartMovePos>();
    EXPECT_TRUE(sameBytes(std::get<0>(start), target));
    EXPECT_EQ(std::make_tuple(std::get<1>(start), std::get<2>(start), std::get<3>(start), std::get<4>(start),
                              std::get<5>(start)),
              std::make_tuple(5u, 19u, 50.0, 30.0, 2.5));
    // The simulator keeps the selected frames after the call returns, which shows that the
    // selection calls went through and were not just sent.
    EXPECT_EQ(sim.state().manuTool, 5u);
    EXPECT_EQ(sim.state().manuWobj, 19u);
    EXPECT_EQ(sim.state().lastMotion, "StartMovePos");
}

TEST_F(MotionTest, TheLimitIsReadForTheCurrentChannel) {
    // Channel 1 with a limit of 7.5 checks both the parameter name built from the channel and that
    // the limit read there is the bound on the external-axis speed.
    sim.update([](fake::SimState& s) {
        s.currentChannel = 1;
        s.params["channel2.EXJOINT_MAX_SPEED"] = fake::bytesOf(7.5);
    });
    EXPECT_EQ(robot.Move2Pos(somePos(0), 0, 0, 10, 7.5, 1, false), 0);
    EXPECT_EQ(std::get<0>(lastCall(kGetParaValue).argsOf<kGetParaValue>()), "channel2.EXJOINT_MAX_SPEED");
    // 7.6 is above the 7.5 limit, so it is refused with 14 after the limit read.
    EXPECT_EQ(robot.Move2Pos(somePos(0), 0, 0, 10, 7.6, 1, false), 14);
}

TEST_F(MotionTest, Move2JointSendsTheJointsWithoutFrames) {
    RobotJoint target;
    // The twelve joint values are written through a pointer to j1, which relies on them lying next
    // to one another as doubles; the values 0, 1.5 ... 16.5 differ, so any reordering on the wire
    // would break the byte comparison.
    double* v = &target.j1;
    for (int i = 0; i < 12; ++i) v[i] = i * 1.5;
    EXPECT_EQ(robot.Move2Joint(target, 20, 7.5, 2.5, false), 0);
    // A joint move reads the gate and the limit but selects no tool or workpiece.
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(kGate, kLimit), {kStartMoveJoint}));
    const auto& start = lastCall(kStartMoveJoint).argsOf<kStartMoveJoint>();
    EXPECT_TRUE(sameBytes(std::get<0>(start), target));
    EXPECT_EQ(std::make_tuple(std::get<1>(start), std::get<2>(start), std::get<3>(start)),
              std::make_tuple(20.0, 7.5, 2.5));
}

TEST_F(MotionTest, Line2PosPassesItsUntestedDoublesThrough) {
    const RobotPos target = somePos(10);
    // -123.5 and 1e300 sit in the two doubles that no window checks, and they reach the start call
    // unchanged.
    EXPECT_EQ(robot.Line2Pos(target, 32, 7, -123.5, 1e300, 99.0, 0.25, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(concat(kGate, kLimit), kFrames), {kStartLinePos}));
    const auto& start = lastCall(kStartLinePos).argsOf<kStartLinePos>();
    EXPECT_TRUE(sameBytes(std::get<0>(start), target));
    EXPECT_EQ(std::make_tuple(std::get<1>(start), std::get<2>(start), std::get<3>(start), std::get<4>(start),
                              std::get<5>(start), std::get<6>(start)),
              std::make_tuple(32u, 7u, -123.5, 1e300, 99.0, 0.25));
}

TEST_F(MotionTest, Circle2PosSendsTheTargetFirstAndTheAuxiliaryPositionSecond) {
    const RobotPos target = somePos(10);
    const RobotPos aux = somePos(50);
    // The zone -1.0000000005 falls in the tolerance around -1 and is sent exactly as given, not
    // rounded to -1.
    EXPECT_EQ(robot.Circle2Pos(target, aux, 1.5, 3, 4, 2.5, 3.5, 4.5, -1.0000000005, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(concat(kGate, kLimit), kFrames), {kStartCirclePos}));
    const auto& start = lastCall(kStartCirclePos).argsOf<kStartCirclePos>();
    EXPECT_TRUE(sameBytes(std::get<0>(start), target));
    EXPECT_TRUE(sameBytes(std::get<1>(start), aux));
    EXPECT_EQ(std::make_tuple(std::get<2>(start), std::get<3>(start), std::get<4>(start), std::get<5>(start),
                              std::get<6>(start), std::get<7>(start), std::get<8>(start)),
              std::make_tuple(1.5, 3u, 4u, 2.5, 3.5, 4.5, -1.0000000005));
}

TEST_F(MotionTest, Jump2PosReadsNoLimitAndNeverWaits) {
    // The simulator would report five running polls, but no poll follows the start, so a jump
    // returns as soon as it is started.
    sim.update([](fake::SimState& s) { s.motionRunPolls = 5; });
    const RobotPos target = somePos(10);
    EXPECT_EQ(robot.Jump2Pos(target, 1, 2, 3, 4, 5, 6, 7, 8), 0);
    // A jump checks the gate and selects frames but reads no external-axis limit.
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(kGate, kFrames), {kStartJumpPos}));
    const auto& start = lastCall(kStartJumpPos).argsOf<kStartJumpPos>();
    EXPECT_TRUE(sameBytes(std::get<0>(start), target));
    EXPECT_EQ(std::make_tuple(std::get<1>(start), std::get<2>(start), std::get<3>(start), std::get<4>(start),
                              std::get<5>(start), std::get<6>(start), std::get<7>(start), std::get<8>(start)),
              std::make_tuple(1.0, 2.0, 3.0, 4u, 5u, 6.0, 7.0, 8.0));
}

TEST_F(MotionTest, StopMoveSendsTheStop) {
    // A stop goes straight to stopMoveTarget, with no program-state gate in front of it.
    EXPECT_EQ(robot.StopMove(), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kStopMoveTarget});
    EXPECT_EQ(sim.state().stopsRequested, 1);
}

// ---- argument windows

TEST_F(MotionTest, ArgumentWindows) {
    // One position and one default joint serve every case, so each case differs from the others
    // only in the argument it tests.
    const RobotPos p = somePos(0);
    const RobotJoint j;
    using Member = std::function<int(CCorvane&)>;
    struct Case {
        const char* what;
        Member call;
        int expected;
    };
    // The bounds the cases show: tool up to 32; workpiece up to 19 with the fixture's count; speed
    // from 0.01 to 100 with a tolerance of more than 1e-9 but less than 1e-7 (0.009999999 passes,
    // 0.0099999 does not); zone positive or within a small tolerance of -1 (0, -0.5 and -1.1
    // refused); external-axis speed from 0 up to the limit of 100 read in the first channel; and
    // NaN refused wherever a window applies.
    const std::vector<Case> cases = {
        {"tool 32", [&](CCorvane& r) { return r.Move2Pos(p, 32, 0, 10, 0, 1, false); }, 0},
        {"tool 33", [&](CCorvane& r) { return r.Move2Pos(p, 33, 0, 10, 0, 1, false); }, 14},
        {"wobj count + 3", [&](CCorvane& r) { return r.Move2Pos(p, 0, 19, 10, 0, 1, false); }, 0},
        {"wobj count + 4", [&](CCorvane& r) { return r.Move2Pos(p, 0, 20, 10, 0, 1, false); }, 14},
        {"lowest speed", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 0.009999999, 0, 1, false); }, 0},
        {"highest speed", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 100.00000001, 0, 1, false); }, 0},
        {"speed just low", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 0.0099999, 0, 1, false); }, 14},
        {"speed just high", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 100.0000001, 0, 1, false); }, 14},
        {"speed NaN", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, kNaN, 0, 1, false); }, 14},
        {"zone 0", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, 0, false); }, 14},
        {"zone -0.5", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, -0.5, false); }, 14},
        {"zone -1", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, -1.0, false); }, 0},
        {"zone -1.0000000005", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, -1.0000000005, false); }, 0},
        {"zone -0.9999999995", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, -0.9999999995, false); }, 0},
        {"zone -1.1", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, -1.1, false); }, 14},
        {"zone tiny", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, 1e-12, false); }, 0},
        {"zone large", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, 5000, false); }, 0},
        {"zone NaN", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 0, kNaN, false); }, 14},
        {"speed_exj at the limit", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 100.0, 1, false); }, 0},
        {"speed_exj over the limit", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, 100.000001, 1, false); }, 14},
        {"speed_exj negative", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, -0.001, 1, false); }, 14},
        {"speed_exj NaN", [&](CCorvane& r) { return r.Move2Pos(p, 0, 0, 10, kNaN, 1, false); }, 14},
        {"joint speed", [&](CCorvane& r) { return r.Move2Joint(j, 0.0099999, 0, 1, false); }, 14},
        {"joint zone", [&](CCorvane& r) { return r.Move2Joint(j, 10, 0, 0, false); }, 14},
        {"joint zone -1", [&](CCorvane& r) { return r.Move2Joint(j, 10, 0, -1.0, false); }, 0},
        {"joint speed_exj", [&](CCorvane& r) { return r.Move2Joint(j, 10, 101, 1, false); }, 14},
        {"line tool", [&](CCorvane& r) { return r.Line2Pos(p, 33, 0, 1, 1, 0, 1, false); }, 14},
        {"line wobj", [&](CCorvane& r) { return r.Line2Pos(p, 0, 20, 1, 1, 0, 1, false); }, 14},
        {"line zone", [&](CCorvane& r) { return r.Line2Pos(p, 0, 0, 1, 1, 0, -0.5, false); }, 14},
        {"line speed_exj", [&](CCorvane& r) { return r.Line2Pos(p, 0, 0, 1, 1, -1, 1, false); }, 14},
        {"line untested NaN", [&](CCorvane& r) { return r.Line2Pos(p, 0, 0, kNaN, -5, 0, 1, false); }, 0},
        {"circle tool", [&](CCorvane& r) { return r.Circle2Pos(p, p, 0, 33, 0, 0, 0, 0, 1, false); }, 14},
        {"circle wobj", [&](CCorvane& r) { return r.Circle2Pos(p, p, 0, 0, 20, 0, 0, 0, 1, false); }, 14},
        {"circle zone", [&](CCorvane& r) { return r.Circle2Pos(p, p, 0, 0, 0, 0, 0, 0, 0, false); }, 14},
        {"circle speed_exj", [&](CCorvane& r) { return r.Circle2Pos(p, p, 0, 0, 0, 0, 0, 200, 1, false); }, 14},
        {"circle untested", [&](CCorvane& r) { return r.Circle2Pos(p, p, -9e9, 0, 0, kNaN, 1e9, 0, 1, false); }, 0},
        {"jump tool", [&](CCorvane& r) { return r.Jump2Pos(p, 0, 0, 0, 33, 0, 0, 0, 0); }, 14},
        {"jump wobj", [&](CCorvane& r) { return r.Jump2Pos(p, 0, 0, 0, 0, 20, 0, 0, 0); }, 14},
        {"jump untested", [&](CCorvane& r) { return r.Jump2Pos(p, kNaN, -1, 1e300, 32, 19, 0, -0.5, 0); }, 0},
        {"multi move tool", [&](CCorvane& r) { return r.Move2MultiPos(&p, 1, 33, 0, 10, 0); }, 14},
        {"multi move wobj", [&](CCorvane& r) { return r.Move2MultiPos(&p, 1, 0, 20, 10, 0); }, 14},
        {"multi move speed", [&](CCorvane& r) { return r.Move2MultiPos(&p, 1, 0, 0, 100.0000001, 0); }, 14},
        {"multi move speed_exj", [&](CCorvane& r) { return r.Move2MultiPos(&p, 1, 0, 0, 10, 100.5); }, 14},
        {"multi line wobj", [&](CCorvane& r) { return r.Line2MultiPos(&p, 1, 0, 20, 0, 0, 0); }, 14},
        {"multi line speed_exj", [&](CCorvane& r) { return r.Line2MultiPos(&p, 1, 0, 0, 0, 0, -1); }, 14},
        {"multi line untested", [&](CCorvane& r) { return r.Line2MultiPos(&p, 1, 0, 0, kNaN, 1e9, 0); }, 0},
    };
    // The fixture's robot is used for every case in turn, so a case that left state behind would
    // show up in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is taken before each call, so the check below sees only that case's starts.
        const int before = started();
        EXPECT_EQ(c.call(robot), c.expected);
        // A refusal starts nothing; an accepted move starts exactly one motion.
        EXPECT_EQ(started() - before, c.expected == 0 ? 1 : 0);
    }
}

TEST_F(ConnectedRobot, WithoutAWorkpieceCountTheBoundIs203) {
    // WOBJ_NUM is erased before a new object connects, so the bound it applies comes from a
    // connection that found no workpiece count: with it missing, workpiece 203 is accepted and 204
    // refused.
    sim.update([](fake::SimState& s) { s.sysVars.erase("WOBJ_NUM"); });
    CCorvane fresh(0);
    ASSERT_EQ(fresh.ConnectRobot(controller.ip()), 0);
    grantControl();
    EXPECT_EQ(fresh.Move2Pos(somePos(0), 0, 203, 10, 0, 1, false), 0);
    EXPECT_EQ(fresh.Move2Pos(somePos(0), 0, 204, 10, 0, 1, false), 14);
}

TEST_F(MotionTest, ARunningProgramIsReportedBeforeAnyArgumentError) {
    // State 1 makes every member reply 15, even with arguments that would otherwise be refused, so
    // the gate is checked before any argument.
    sim.update([](fake::SimState& s) { s.progState = 1; });
    const RobotPos p = somePos(0);
    // Each call also carries bad arguments, and the point lists get nullptr with a count of 3; a
    // reply of 15 with only the gate called shows that no argument was checked and no point was
    // read.
    const std::vector<std::function<int()>> members = {
        [&] { return robot.Move2Joint(RobotJoint(), kNaN, -1, 0, false); },
        [&] { return robot.Move2Pos(p, 33, 999, 0, -1, 0, true); },
        [&] { return robot.Move2MultiPos(nullptr, 3, 33, 999, 0, -1); },
        [&] { return robot.Line2Pos(p, 33, 999, 0, 0, -1, 0, true); },
        [&] { return robot.Line2MultiPos(nullptr, 3, 33, 999, 0, 0, -1); },
        [&] { return robot.Circle2Pos(p, p, 0, 33, 999, 0, 0, -1, 0, true); },
        [&] { return robot.Jump2Pos(p, 0, 0, 0, 33, 999, 0, 0, 0); },
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        controller.clearCalls();
        EXPECT_EQ(members[i](), 15);
        // After the gate, nothing else is sent: no limit read, no frame selection and no start.
        EXPECT_EQ(callIdsWithoutPermissionQueries(), kGate);
    }
    EXPECT_EQ(started(), 0);
    // The refusal must not leave the robot blocked for the next call.
    EXPECT_TRUE(laterCallProceeds(robot));
}

// Only state 1 holds a move back: a stopped, paused or otherwise idle program lets every
// member start its motion, and a wait ends at the first poll that reads anything but 1.
TEST_F(MotionTest, OnlyARunningProgramHoldsMovesBack) {
    const RobotPos p = somePos(0);
    const RobotPos points[] = {somePos(1)};
    const std::vector<std::pair<const char*, std::function<int()>>> members = {
        {"Move2Joint", [&] { return robot.Move2Joint(RobotJoint(), 10, 0, 1, false); }},
        {"Move2Pos", [&] { return robot.Move2Pos(p, 0, 0, 10, 0, 1, false); }},
        {"Move2MultiPos", [&] { return robot.Move2MultiPos(points, 1, 0, 0, 10, 0); }},
        {"Line2Pos", [&] { return robot.Line2Pos(p, 0, 0, 0, 0, 0, 1, false); }},
        {"Line2MultiPos", [&] { return robot.Line2MultiPos(points, 1, 0, 0, 0, 0, 0); }},
        {"Circle2Pos", [&] { return robot.Circle2Pos(p, p, 0, 0, 0, 0, 0, 0, 1, false); }},
        {"Jump2Pos", [&] { return robot.Jump2Pos(p, 0, 0, 0, 0, 0, 0, 0, 0); }},
    };
    struct State {
        const char* what;
        int value;
    };
    // Each point-list call waits for its point, so the pauses of those waits are skipped here too.
    testsupport::SkippedPauses pauses;  // the point lists wait for their point
    // States 0, 2, 3 and -1 cover stopped, paused and two other values; every member must start
    // exactly one motion in each of them.
    for (const State& state : {State{"stopped", 0}, State{"paused", 2}, State{"state 3", 3}, State{"state -1", -1}}) {
        sim.update([&](fake::SimState& s) { s.progState = state.value; });
        for (const auto& member : members) {
            SCOPED_TRACE(std::string(state.what) + " " + member.first);
            const int before = started();
            EXPECT_EQ(member.second(), 0);
            EXPECT_EQ(started() - before, 1);
        }
    }
}

TEST_F(MotionTest, AWaitEndsWhenTheProgramIsNoLongerRunning) {
    std::vector<int> answers;
    std::size_t next = 0;
    // The handler replays the answers in order and then repeats the last one, since the index is
    // capped at size - 1; answers must not be empty when getProgState is called.
    controller.handle("getProgState",
                      [&](int&) { return ProgState(answers.at(std::min(next++, answers.size() - 1))); });
    for (int after : {0, 2, 3, -1}) {
        SCOPED_TRACE(after);
        // The gate reads 0, the first poll running, the second `after`; a wait that went on
        // would stop at the 0 after it.
        answers = {0, 1, after, 0};
        next = 0;
        testsupport::SkippedPauses pauses;
        controller.clearCalls();
        EXPECT_EQ(robot.Move2Joint(RobotJoint(), 10, 0, 1, true), 0);
        EXPECT_EQ(controller.callCount(kGetProgState), 3u);
        // Only checked when the support layer records pauses: two pauses of 100 go with the two
        // polls.
        if (testsupport::kPausesRecorded) {
            EXPECT_EQ(pauses.pauses(), (std::vector<unsigned int>{100, 100}));
        }
    }
}

// ---- the external-axis limit

TEST_F(MotionTest, AnUnreadableLimitGivesEighteenWhateverTheSpeed) {
    // The first answer removes the parameter, and the second gives four zero bytes, which is too
    // short to hold the limit.
    for (auto answer : {std::vector<char>{}, std::vector<char>{0, 0, 0, 0}}) {
        // no such parameter, then an answer too short to hold the limit
        sim.update([&](fake::SimState& s) {
            if (answer.empty())
                s.params.erase("channel1.EXJOINT_MAX_SPEED");
            else
                s.params["channel1.EXJOINT_MAX_SPEED"] = answer;
        });
        // Each speed, even -1 or 1e9, gets 18 and not 14, so the limit is read before the
        // external-axis speed is checked; a value that a window would refuse still gets the
        // limit-read reply.
        for (double speed_exj : {0.0, -1.0, 1e9}) {
            controller.clearCalls();
            EXPECT_EQ(robot.Move2Pos(somePos(0), 0, 0, 10, speed_exj, 1, false), 18) << speed_exj;
            // The call stops after the limit read: no frames are selected and nothing is started.
            EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(kGate, kLimit));
        }
    }
    EXPECT_EQ(started(), 0);
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(MotionTest, ANegativeExternalAxisSpeedIsRefusedAfterTheLimitRead) {
    // -0.5 gets 14 only after the gate and the limit read have run, which shows that the
    // external-axis speed is checked after the limit is read.
    EXPECT_EQ(robot.Line2Pos(somePos(0), 0, 0, 0, 0, -0.5, 1, false), 14);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(kGate, kLimit));
}

// ---- start refusals and waiting

TEST_F(MotionTest, ARefusedStartGivesEighteenAfterTheFramesWereSelected) {
    // The simulator refuses every start; the frames are already selected by then and stay
    // selected, as manuTool 3 shows.
    sim.update([](fake::SimState& s) { s.motionAccepted = false; });
    // wait is true, but no poll follows a refused start; the call list ends at the start.
    EXPECT_EQ(robot.Move2Pos(somePos(0), 3, 4, 10, 0, 1, true), 18);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(concat(kGate, kLimit), kFrames), {kStartMovePos}));
    EXPECT_EQ(sim.state().manuTool, 3u);
    // A jump and a joint move get 18 on a refused start as well.
    EXPECT_EQ(robot.Jump2Pos(somePos(0), 0, 0, 0, 0, 0, 0, 0, 0), 18);
    EXPECT_EQ(robot.Move2Joint(RobotJoint(), 10, 0, 1, false), 18);
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(MotionTest, WaitingPollsUntilTheProgramStops) {
    // Two running polls mean three polls in all: running, running, then done.
    sim.update([](fake::SimState& s) { s.motionRunPolls = 2; });
    EXPECT_EQ(robot.Line2Pos(somePos(0), 0, 0, 0, 0, 0, 1, true), 0);
    // two polls see the motion running, the third sees it done
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              concat(concat(concat(concat(kGate, kLimit), kFrames), {kStartLinePos}),
                     {kGetProgState, kGetProgState, kGetProgState}));

    controller.clearCalls();
    // With wait false, the call ends at the start even though polls would still report running.
    EXPECT_EQ(robot.Circle2Pos(somePos(0), somePos(1), 0, 0, 0, 0, 0, 0, 1, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(concat(kGate, kLimit), kFrames), {kStartCirclePos}));
}

TEST_F(MotionTest, ALostConnectionWhileWaitingGivesThree) {
    sim.update([](fake::SimState& s) { s.motionRunPolls = 100; });
    // The reactions are used one per getProgState call in order: the gate and the first poll are
    // answered, and the second poll loses the connection.
    controller.react(kGetProgState, fake::Reaction::answer());  // the gate
    controller.react(kGetProgState, fake::Reaction::answer());  // first poll: running
    controller.react(kGetProgState, fake::Reaction::drop());
    // A lost connection during the wait gives 3, and the wait ends at the third getProgState call.
    EXPECT_EQ(robot.Move2Joint(RobotJoint(), 10, 0, 1, true), 3);
    EXPECT_EQ(controller.callCount(kGetProgState), 3u);
    // The motion already started is left running; nothing sends a stop.
    EXPECT_EQ(sim.state().stopsRequested, 0);  // the motion is not stopped
    sim.update([](fake::SimState& s) { s.runningPolls = 0; });
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(MotionTest, AConnectionLostAtAnyCallGivesThreeAndReleasesTheLock) {
    // The connection is dropped at each of the six calls of Move2Pos in turn, from the gate to the
    // start.
    for (int id : {kGetProgState, kGetCurrentChannel, kGetParaValue, kSetManuTool, kSetManuDisplayWobj,
                   kStartMovePos}) {
        SCOPED_TRACE(id);
        controller.clearCalls();
        // The drop applies to this id only; the earlier calls in the same move are answered
        // normally.
        controller.react(id, fake::Reaction::drop());
        EXPECT_EQ(robot.Move2Pos(somePos(0), 0, 0, 10, 0, 1, false), 3);
        // nothing after the failed call
        EXPECT_EQ(callIdsWithoutPermissionQueries().back(), id);
        EXPECT_TRUE(laterCallProceeds(robot));
    }
}

// ---- point lists

TEST_F(MotionTest, PointListsStartEachPointWithZoneMinusOneAndWaitForIt) {
    // With one running poll, each point takes a start and two polls: running, then done.
    sim.update([](fake::SimState& s) { s.motionRunPolls = 1; });
    const RobotPos points[] = {somePos(10), somePos(20), somePos(30)};
    const std::vector<int> eachPoint{kGetProgState, kGetProgState};  // running once, then done

    // Three points: gate (1), limit (2) and frames (2) come once, then 3 × (start, poll, poll)
    // adds 9, making 14 ids; no wait argument exists, as every point is waited for.
    EXPECT_EQ(robot.Move2MultiPos(points, 3, 2, 1, 25, 5), 0);
    std::vector<int> expected = concat(concat(kGate, kLimit), kFrames);
    // Frames are selected once for the whole list, not again before each point.
    for (int i = 0; i < 3; ++i) expected = concat(concat(expected, {kStartMovePos}), eachPoint);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), expected);
    int i = 0;
    for (const fake::Call& call : controller.calls()) {
        if (call.id != kStartMovePos) continue;
        // Every point is started with the caller's tool, workpiece and speeds and a zone of -1,
        // whatever zone window the single moves apply.
        const auto& args = call.argsOf<kStartMovePos>();
        EXPECT_TRUE(sameBytes(std::get<0>(args), points[i])) << i;
        EXPECT_EQ(std::make_tuple(std::get<1>(args), std::get<2>(args), std::get<3>(args), std::get<4>(args),
                                  std::get<5>(args)),
                  std::make_tuple(2u, 1u, 25.0, 5.0, -1.0));
        ++i;
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(sim.state().manuTool, 2u);
    EXPECT_EQ(sim.state().manuWobj, 1u);

    controller.clearCalls();
    // A count of 2 with a three-point array sends only the first two points, so the last start
    // carries points[1].
    EXPECT_EQ(robot.Line2MultiPos(points, 2, 3, 4, 1.5, 2.5, 6.5), 0);
    expected = concat(concat(kGate, kLimit), kFrames);
    for (int k = 0; k < 2; ++k) expected = concat(concat(expected, {kStartLinePos}), eachPoint);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), expected);
    const auto& last = lastCall(kStartLinePos).argsOf<kStartLinePos>();
    EXPECT_TRUE(sameBytes(std::get<0>(last), points[1]));
    EXPECT_EQ(std::make_tuple(std::get<1>(last), std::get<2>(last), std::get<3>(last), std::get<4>(last),
                              std::get<5>(last), std::get<6>(last)),
              std::make_tuple(3u, 4u, 1.5, 2.5, 6.5, -1.0));
}

TEST_F(MotionTest, APointListStopsAtTheFirstRefusedPoint) {
    int starts = 0;
    // The handler accepts the first two starts and refuses the third: ++starts < 3 is true for 1
    // and 2 and false for 3.
    controller.handle("StartMovePos",
                      [&](pose&, unsigned int&, unsigned int&, double&, double&, double&) { return ++starts < 3; });
    const RobotPos points[] = {somePos(10), somePos(20), somePos(30), somePos(40)};
    // The fourth point is never sent: the list ends at the refused third start with 18, and no
    // poll follows it.
    EXPECT_EQ(robot.Move2MultiPos(points, 4, 0, 0, 10, 0), 18);
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              concat(concat(concat(kGate, kLimit), kFrames),
                     {kStartMovePos, kGetProgState, kStartMovePos, kGetProgState, kStartMovePos}));
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(MotionTest, AnEmptyPointListSelectsTheFramesAndStartsNothing) {
    // A count of 0 with nullptr is accepted: gate, limit and frames run, and no start is made.
    EXPECT_EQ(robot.Move2MultiPos(nullptr, 0, 1, 2, 10, 0), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(concat(kGate, kLimit), kFrames));
    EXPECT_EQ(started(), 0);
}

TEST_F(MotionTest, AMissingPointListIsRefused) {
    // nullptr with a count above 0 gets 14 right after the gate, before the limit read, for both
    // list members.
    EXPECT_EQ(robot.Move2MultiPos(nullptr, 2, 0, 0, 10, 0), 14);
    EXPECT_EQ(robot.Line2MultiPos(nullptr, 1, 0, 0, 0, 0, 0), 14);
    // Each of the two calls made only its gate call.
    EXPECT_EQ(callIdsWithoutPermissionQueries(), concat(kGate, kGate));
}

// ---- home

TEST_F(MotionTest, Move2HomeWritesTheIndexAndStarts) {
    // Power on and one running poll give two polls after the start when the move waits.
    sim.update([](fake::SimState& s) {
        s.powerOn = true;
        s.motionRunPolls = 1;
    });
    EXPECT_EQ(robot.Move2Home(3, true), 0);
    // A home move calls no program-state gate, limit read or frame selection; it checks power,
    // writes the index and starts.
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{kIsPowerOn, kWriteSysVar, kStartMoveHome, kGetProgState, kGetProgState}));
    // The index 3 goes to HOME_DEFAULT_INDEX as four bytes with the lowest first, along with 1,
    // true and false.
    EXPECT_EQ(lastCall(kWriteSysVar).argsOf<kWriteSysVar>(),
              std::make_tuple(std::string("HOME_DEFAULT_INDEX"), 1, std::vector<char>{3, 0, 0, 0}, true, false));
    EXPECT_EQ(sim.state().homeMovesStarted, 1);

    controller.clearCalls();
    // Without wait, the call ends at the start.
    EXPECT_EQ(robot.Move2Home(5, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kIsPowerOn, kWriteSysVar, kStartMoveHome}));
}

TEST_F(MotionTest, Move2HomeRefusals) {
    // 0 and 6 fall outside the index window of 1 to 5 and are refused before anything is sent.
    for (unsigned int index : {0u, 6u}) {
        controller.clearCalls();
        EXPECT_EQ(robot.Move2Home(index, false), 14) << index;
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    }
    // power off: nothing written
    controller.clearCalls();
    // Power is off (the simulator's default here), so the reply is 18 and nothing is written.
    EXPECT_EQ(robot.Move2Home(1, false), 18);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kIsPowerOn});
    // the index refused by the controller: no start
    sim.update([](fake::SimState& s) { s.powerOn = true; });
    // The controller refuses the write, so the reply is 16 and no home move is started.
    controller.handle("writeSysVar", [](std::string&, int&, std::vector<char>&, bool&, bool&) { return false; });
    controller.clearCalls();
    EXPECT_EQ(robot.Move2Home(1, false), 16);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kIsPowerOn, kWriteSysVar}));
    EXPECT_EQ(sim.state().homeMovesStarted, 0);
    EXPECT_TRUE(laterCallProceeds(robot));
}

TEST_F(MotionTest, Move2HomeGoesOnWhenThePowerQueryFails) {
    // An exception from the power query does not stop the home move: the index is written and the
    // move is started with 0.
    controller.react(kIsPowerOn, fake::Reaction::exception());
    EXPECT_EQ(robot.Move2Home(2, false), 0);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kIsPowerOn, kWriteSysVar, kStartMoveHome}));
}
