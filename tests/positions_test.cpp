// Positions, position checks and kinematics against the simulated controller.
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;
using Corvane::RobotJoint;
using Corvane::RobotPos;

namespace {

// Each constant is the id the fake controller records for that remote method, used both to match
// calls in callIds() and to pick the argument tuple type in argsOf<>().
constexpr int kGetPose = methodId("getPose");
constexpr int kGetJoint = methodId("getJoint");
constexpr int kCheckLine = methodId("CheckLinePosValid");
constexpr int kCheckPtp = methodId("CheckPtpPosValid");
constexpr int kIk = methodId("VELTIkSolver");
constexpr int kFk = methodId("VELTFkSolver");

// The simulated controller reads WOBJ_NUM 16 on connect: workpiece numbers up to 19.
constexpr unsigned int kLastWobj = 19;

// Builds a pose whose values show where each field lands: six angles base+1..base+6, four values
// fixed at 7, 8, 15 and 16 rather than offset by base, then six external axes base+9..base+14;
// with base 0 the IK test expects those axes back as e1 9 to e6 14.
RobotPos numberedPos(double base) {
    return RobotPos(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, 7, 8, 15, 16, base + 9, base + 10,
                    base + 11, base + 12, base + 13, base + 14);
}

// Fills j1..j6 then e1..e6 with base+1..base+12 through a pointer table, so numberedJoint(0) gives
// 1..12 and the FK test can read x 1, c 6, e1 7 and e6 12 straight back.
RobotJoint numberedJoint(double base) {
    RobotJoint j;
    double* values[] = {&j.j1, &j.j2, &j.j3, &j.j4, &j.j5, &j.j6, &j.e1, &j.e2, &j.e3, &j.e4, &j.e5, &j.e6};
    for (int i = 0; i < 12; ++i) *values[i] = base + i + 1;
    return j;
}

// Compares the wire pose the controller received with the caller's RobotPos on all sixteen fields,
// so a swapped or dropped field shows up as a named mismatch.
void expectSamePose(const pose& w, const RobotPos& p) {
    EXPECT_EQ(w.x, p.x);
    EXPECT_EQ(w.y, p.y);
    EXPECT_EQ(w.z, p.z);
    EXPECT_EQ(w.a, p.a);
    EXPECT_EQ(w.b, p.b);
    EXPECT_EQ(w.c, p.c);
    EXPECT_EQ(w.cfg1, p.cfg1);
    EXPECT_EQ(w.cfg2, p.cfg2);
    EXPECT_EQ(w.e1, p.e1);
    EXPECT_EQ(w.e2, p.e2);
    EXPECT_EQ(w.e3, p.e3);
    EXPECT_EQ(w.e4, p.e4);
    EXPECT_EQ(w.e5, p.e5);
    EXPECT_EQ(w.e6, p.e6);
    EXPECT_EQ(w.cfg3, p.cfg3);
    EXPECT_EQ(w.cfg4, p.cfg4);
}

// Same field-by-field comparison for the twelve joint values.
void expectSameJoint(const joint& w, const RobotJoint& j) {
    EXPECT_EQ(w.j1, j.j1);
    EXPECT_EQ(w.j2, j.j2);
    EXPECT_EQ(w.j3, j.j3);
    EXPECT_EQ(w.j4, j.j4);
    EXPECT_EQ(w.j5, j.j5);
    EXPECT_EQ(w.j6, j.j6);
    EXPECT_EQ(w.e1, j.e1);
    EXPECT_EQ(w.e2, j.e2);
    EXPECT_EQ(w.e3, j.e3);
    EXPECT_EQ(w.e4, j.e4);
    EXPECT_EQ(w.e5, j.e5);
    EXPECT_EQ(w.e6, j.e6);
}

// Samples six fields, the ends of the angle, configuration and axis groups, against a
// default-constructed RobotPos; it catches a write to those fields but not to the ones between.
bool isUntouched(const RobotPos& p) {
    const RobotPos fresh;
    return p.x == fresh.x && p.c == fresh.c && p.cfg1 == fresh.cfg1 && p.e1 == fresh.e1 && p.e6 == fresh.e6 &&
           p.cfg4 == fresh.cfg4;
}

}  // namespace

// ---------------------------------------------------------------- current position and joints

TEST_F(ConnectedRobot, GetPosAssemblesThePoseAndTheExternalAxes) {
    // The configuration values come from the pose read and the external axes from the joint read,
    // so distinct numbers in each show which read fed which field.
    sim.update([](fake::SimState& s) {
        s.currentPose = robpose{1, 2, 3, 4, 5, 6, 71, 82, 93, 104};
        s.currentJoint = joint{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
    });
    RobotPos out;
    ASSERT_EQ(robot.GetPos(out), 0);

    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);
    EXPECT_EQ(out.a, 4);
    EXPECT_EQ(out.b, 5);
    EXPECT_EQ(out.c, 6);
    EXPECT_EQ(out.cfg1, 71);
    EXPECT_EQ(out.cfg2, 82);
    // e1..e6 take the joint's external axes 107..112, not anything from the pose.
    EXPECT_EQ(out.e1, 107);
    EXPECT_EQ(out.e2, 108);
    EXPECT_EQ(out.e3, 109);
    EXPECT_EQ(out.e4, 110);
    EXPECT_EQ(out.e5, 111);
    EXPECT_EQ(out.e6, 112);
    EXPECT_EQ(out.cfg3, 93);
    EXPECT_EQ(out.cfg4, 104);

    // Without control, and nothing but the two reads with their fixed -1 arguments.
    auto calls = controller.calls();
    ASSERT_EQ(controller.callIds(), (std::vector<int>{kGetPose, kGetJoint}));
    EXPECT_EQ(calls[0].argsOf<kGetPose>(), std::make_tuple(-1, -1));
    EXPECT_EQ(std::get<0>(calls[1].argsOf<kGetJoint>()), -1);
}

TEST_F(ConnectedRobot, GetPosWritesNothingWhenTheJointReadFails) {
    // The pose read succeeds and the joint read fails, so out staying untouched means the pose is
    // written only after both reads succeed.
    controller.react(kGetJoint, fake::Reaction::drop());
    RobotPos out;
    // A call that fails on the wire reports 3.
    EXPECT_EQ(robot.GetPos(out), 3);
    EXPECT_TRUE(isUntouched(out));
    EXPECT_EQ(controller.callIds(), (std::vector<int>{kGetPose, kGetJoint}));

    // The lock was released: the next read goes through on a new connection.
    RobotJoint j;
    EXPECT_EQ(robot.GetJoint(j), 0);
}

TEST_F(ConnectedRobot, GetJointCopiesAllTwelveValues) {
    sim.update([](fake::SimState& s) {
        s.currentJoint = joint{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    });
    RobotJoint out;
    ASSERT_EQ(robot.GetJoint(out), 0);
    expectSameJoint(joint{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, out);
    auto calls = controller.calls();
    // A single getJoint call, with no pose read before it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<0>(calls[0].argsOf<kGetJoint>()), -1);
}

// ---------------------------------------------------------------- position checks

TEST_F(ConnectedRobot, CheckLinePosValidSendsStartTargetsFramesAndFlags) {
    // Needed because the checks answer 4 without control, before any argument test.
    grantControl();
    const RobotPos start = numberedPos(100);
    const RobotPos targets[2] = {numberedPos(200), numberedPos(300)};
    // The caller's flags go out as the controller's input and come back overwritten by its answer:
    // true,false is sent, false,true is read back.
    bool valid[2] = {true, false};
    controller.handle("CheckLinePosValid", [](pose&, std::vector<pose>&, unsigned int&, unsigned int&,
                                              std::vector<bool>& flags) {
        flags = {false, true};
        return true;
    });

    // Tool 32 and workpiece 19 are the highest accepted values; 33 and 20 are refused with 14 in
    // the range test below.
    EXPECT_EQ(robot.CheckLinePosValid(start, targets, 2, 32, kLastWobj, valid, 2), 0);
    EXPECT_FALSE(valid[0]);
    EXPECT_TRUE(valid[1]);

    // Exactly one remote call besides the permission query.
    ASSERT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kCheckLine});
    const auto args = controller.calls().back().argsOf<kCheckLine>();
    expectSamePose(std::get<0>(args), start);
    ASSERT_EQ(std::get<1>(args).size(), 2u);
    expectSamePose(std::get<1>(args)[0], targets[0]);
    expectSamePose(std::get<1>(args)[1], targets[1]);
    EXPECT_EQ(std::get<2>(args), 32u);
    EXPECT_EQ(std::get<3>(args), kLastWobj);
    EXPECT_EQ(std::get<4>(args), (std::vector<bool>{true, false}));
}

TEST_F(ConnectedRobot, CheckPtpPosValidSendsTargetsFramesAndFlags) {
    grantControl();
    const RobotPos targets[3] = {numberedPos(10), numberedPos(20), numberedPos(30)};
    bool valid[3] = {false, false, false};

    EXPECT_EQ(robot.CheckPtpPosValid(targets, 3, 5, 6, valid, 3), 0);
    // With no handler installed, the simulated controller answered every flag true.
    EXPECT_TRUE(valid[0] && valid[1] && valid[2]);

    ASSERT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kCheckPtp});
    const auto args = controller.calls().back().argsOf<kCheckPtp>();
    ASSERT_EQ(std::get<0>(args).size(), 3u);
    for (int i = 0; i < 3; ++i) expectSamePose(std::get<0>(args)[i], targets[i]);
    EXPECT_EQ(std::get<1>(args), 5u);
    EXPECT_EQ(std::get<2>(args), 6u);
    // What goes out is the caller's three false flags, not the answer.
    EXPECT_EQ(std::get<3>(args), std::vector<bool>(3, false));
}

TEST_F(ConnectedRobot, ChecksAnsweredFalseStillWriteTheFlagsAndGiveFive) {
    grantControl();
    // positionsReachable false makes the simulated controller answer false with cleared flags; the
    // members still copy those flags back before returning 5.
    sim.update([](fake::SimState& s) { s.positionsReachable = false; });
    const RobotPos targets[2] = {numberedPos(0), numberedPos(1)};

    bool line[2] = {true, true};
    EXPECT_EQ(robot.CheckLinePosValid(RobotPos(), targets, 2, 0, 0, line, 2), 5);
    EXPECT_FALSE(line[0]);
    EXPECT_FALSE(line[1]);

    bool ptp[2] = {true, true};
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 2, 0, 0, ptp, 2), 5);
    EXPECT_FALSE(ptp[0]);
    EXPECT_FALSE(ptp[1]);
}

TEST_F(ConnectedRobot, ChecksWithNoTargetsSendEmptyLists) {
    grantControl();
    // Null arrays are accepted when their counts are zero.
    EXPECT_EQ(robot.CheckPtpPosValid(nullptr, 0, 0, 0, nullptr, 0), 0);
    sim.update([](fake::SimState& s) { s.positionsReachable = false; });
    EXPECT_EQ(robot.CheckLinePosValid(RobotPos(), nullptr, 0, 0, 0, nullptr, 0), 5);

    ASSERT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kCheckPtp, kCheckLine}));
    auto calls = controller.calls();
    // calls still holds permission queries: the ptp call is followed by the line call's permission
    // query and the line call itself, so it sits third from the end.
    const auto& ptp = calls[calls.size() - 3].argsOf<kCheckPtp>();
    EXPECT_TRUE(std::get<0>(ptp).empty());
    EXPECT_TRUE(std::get<3>(ptp).empty());
    const auto& line = calls.back().argsOf<kCheckLine>();
    EXPECT_TRUE(std::get<1>(line).empty());
    EXPECT_TRUE(std::get<4>(line).empty());
}

TEST_F(ConnectedRobot, CheckFlagsMoreThanTargetsAreSentAndWrittenBack) {
    grantControl();
    const RobotPos targets[1] = {numberedPos(0)};
    // valid_count 3 exceeds the target count 1; all three flags are sent and all three written
    // back, not just the first.
    bool valid[3] = {false, true, false};
    controller.handle("CheckPtpPosValid", [](std::vector<pose>&, unsigned int&, unsigned int&,
                                             std::vector<bool>& flags) {
        flags = {true, false, true};
        return true;
    });
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 1, 0, 0, valid, 3), 0);
    EXPECT_EQ(std::get<3>(controller.calls().back().argsOf<kCheckPtp>()), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(valid[0]);
    EXPECT_FALSE(valid[1]);
    EXPECT_TRUE(valid[2]);
}

TEST_F(ConnectedRobot, CheckFlagsStayWithinTheAnswerAndTheCallersArray) {
    grantControl();
    const RobotPos targets[2] = {numberedPos(0), numberedPos(1)};
    std::vector<bool> answer;
    controller.handle("CheckPtpPosValid", [&answer](std::vector<pose>&, unsigned int&, unsigned int&,
                                                    std::vector<bool>& flags) {
        flags = answer;
        return true;
    });

    // A longer answer: only the caller's two flags are written, the guard after them is not.
    answer = {true, true, true, true};
    bool longer[3] = {false, false, false};
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 2, 0, 0, longer, 2), 0);
    EXPECT_TRUE(longer[0]);
    EXPECT_TRUE(longer[1]);
    EXPECT_FALSE(longer[2]);

    // A shorter answer: the flags it does not cover are not reported valid.
    answer = {true};
    // Starting every flag true shows the flags the answer does not cover are set false, not left
    // alone.
    bool shorter[3] = {true, true, true};
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 2, 0, 0, shorter, 3), 0);
    EXPECT_TRUE(shorter[0]);
    EXPECT_FALSE(shorter[1]);
    EXPECT_FALSE(shorter[2]);
}

TEST_F(ConnectedRobot, CheckArgumentsOutOfRangeGiveFourteenBeforeAnyCall) {
    grantControl();
    const RobotPos targets[2] = {numberedPos(0), numberedPos(1)};
    bool valid[2] = {true, true};
    struct Case {
        const char* what;
        const RobotPos* targets;
        unsigned int count, tool, wobj;
        bool* valid;
        unsigned int valid_count;
    };
    // Each case breaks one rule: tool above 32, workpiece above 19, fewer flags than targets, or a
    // null array behind a nonzero count.
    const Case cases[] = {
        {"tool 33", targets, 2, 33, 0, valid, 2},
        {"wobj one past WOBJ_NUM + 3", targets, 2, 0, kLastWobj + 1, valid, 2},
        {"wobj far out", targets, 2, 0, 0xFFFFFFFFu, valid, 2},
        {"fewer flags than targets", targets, 2, 0, 0, valid, 1},
        {"no targets behind a count", nullptr, 2, 0, 0, valid, 2},
        {"no flags behind a count", targets, 2, 0, 0, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so the empty check sees only this case's calls.
        controller.clearCalls();
        EXPECT_EQ(robot.CheckLinePosValid(RobotPos(), c.targets, c.count, c.tool, c.wobj, c.valid, c.valid_count), 14);
        EXPECT_EQ(robot.CheckPtpPosValid(c.targets, c.count, c.tool, c.wobj, c.valid, c.valid_count), 14);
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
        // Every case shares the valid array, so it must still hold true,true after each refused
        // call.
        EXPECT_TRUE(valid[0] && valid[1]);
    }
    // The bounds themselves pass.
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 2, 32, kLastWobj, valid, 2), 0);
}

TEST_F(ConnectedRobot, CheckWithoutControlGivesFourBeforeTheArgumentTests) {
    bool valid[1] = {true};
    // Every argument here would give 14 (null targets with count 1, tool 33, zero flags), so 4
    // shows the control check runs first, for both members.
    EXPECT_EQ(robot.CheckPtpPosValid(nullptr, 1, 33, 0, valid, 0), 4);
    EXPECT_EQ(robot.CheckLinePosValid(RobotPos(), nullptr, 1, 33, 0, valid, 0), 4);
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
}

TEST_F(ConnectedRobot, CheckFailingOnTheWireLeavesTheFlags) {
    grantControl();
    const RobotPos targets[1] = {numberedPos(0)};
    bool valid[1] = {true};
    // Had an answer arrived, positionsReachable false would have cleared valid[0]; it staying true
    // shows nothing is written after a drop or an exception.
    sim.update([](fake::SimState& s) { s.positionsReachable = false; });
    controller.react(kCheckLine, fake::Reaction::drop());
    EXPECT_EQ(robot.CheckLinePosValid(RobotPos(), targets, 1, 0, 0, valid, 1), 3);
    EXPECT_TRUE(valid[0]);
    controller.react(kCheckPtp, fake::Reaction::exception());
    EXPECT_EQ(robot.CheckPtpPosValid(targets, 1, 0, 0, valid, 1), 3);
    EXPECT_TRUE(valid[0]);
}

// ---------------------------------------------------------------- kinematics

TEST_F(ConnectedRobot, FkSolverSendsTheJointAndCopiesTheAnswer) {
    const RobotJoint target = numberedJoint(0);
    RobotPos out;
    // No grantControl: the kinematics members need no control, and the workpiece 0xFFFFFFFF goes
    // out as the int -1.
    ASSERT_EQ(robot.FkSolver(target, 3, 0xFFFFFFFFu, out), 0);

    ASSERT_EQ(controller.callIds(), std::vector<int>{kFk});
    const auto args = controller.calls()[0].argsOf<kFk>();
    expectSameJoint(std::get<0>(args), target);
    EXPECT_EQ(std::get<1>(args), 3);
    EXPECT_EQ(std::get<2>(args), -1);
    // The simulated kinematics answers the axis values as pose values.
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.c, 6);
    EXPECT_EQ(out.e1, 7);
    EXPECT_EQ(out.e6, 12);
}

TEST_F(ConnectedRobot, IkSolverSendsThePoseAndCopiesTheAnswer) {
    const RobotPos target = numberedPos(0);
    RobotJoint out;
    // Tool 7 and workpiece 8 are passed through unchanged.
    ASSERT_EQ(robot.IkSolver(target, 7, 8, out), 0);

    ASSERT_EQ(controller.callIds(), std::vector<int>{kIk});
    const auto args = controller.calls()[0].argsOf<kIk>();
    expectSamePose(std::get<0>(args), target);
    EXPECT_EQ(std::get<1>(args), 7);
    EXPECT_EQ(std::get<2>(args), 8);
    // The pose's angles 1..6 land in j1..j6 and its external axes 9..14 in e1..e6.
    EXPECT_EQ(out.j1, 1);
    EXPECT_EQ(out.j6, 6);
    EXPECT_EQ(out.e1, 9);
    EXPECT_EQ(out.e6, 14);
}

TEST_F(ConnectedRobot, KinematicsAnsweredFalseGiveSeventeenAndLeaveTheOutput) {
    // positionsReachable false makes both solvers answer false, which the members report as 17
    // without writing their output.
    sim.update([](fake::SimState& s) { s.positionsReachable = false; });
    RobotPos pos;
    EXPECT_EQ(robot.FkSolver(numberedJoint(0), 0, 0, pos), 17);
    EXPECT_TRUE(isUntouched(pos));
    RobotJoint j;
    EXPECT_EQ(robot.IkSolver(numberedPos(0), 0, 0, j), 17);
    // Every field must still hold 9000000001.0, the value j had before the call.
    expectSameJoint(joint{9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0,
                          9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0, 9000000001.0},
                    j);
}

TEST_F(ConnectedRobot, KinematicsFailingOnTheWireGiveThreeAndReleaseTheLock) {
    RobotPos pos;
    controller.react(kFk, fake::Reaction::drop());
    EXPECT_EQ(robot.FkSolver(numberedJoint(0), 0, 0, pos), 3);
    EXPECT_TRUE(isUntouched(pos));
    RobotJoint j;
    controller.react(kIk, fake::Reaction::exception());
    EXPECT_EQ(robot.IkSolver(numberedPos(0), 0, 0, j), 3);
    EXPECT_EQ(j.j1, 9000000001.0);
    // GetPos succeeding after both failures shows each failed call released the lock.
    EXPECT_EQ(robot.GetPos(pos), 0);
}

// ---------------------------------------------------------------- skeleton refusals of the position and jog members

namespace {

// Pairs a member's name with a call that invokes it on a given robot with fixed arguments, so one
// loop can check all of them.
struct MemberCase {
    const char* name;
    std::function<int(Corvane::CCorvane&)> call;
};

// Globals give the check lambdas nonempty arrays without captures, so a null-array refusal with 14
// cannot mask the code under test.
RobotPos gTargets[1];
bool gFlags[1];

// Ten members, called with arguments under which the members not needing control succeed with 0.
std::vector<MemberCase> everyMember() {
    return {
        {"GetPos", [](Corvane::CCorvane& r) { RobotPos p; return r.GetPos(p); }},
        {"GetJoint", [](Corvane::CCorvane& r) { RobotJoint j; return r.GetJoint(j); }},
        {"CheckLinePosValid",
         [](Corvane::CCorvane& r) { return r.CheckLinePosValid(RobotPos(), gTargets, 1, 0, 0, gFlags, 1); }},
        {"CheckPtpPosValid", [](Corvane::CCorvane& r) { return r.CheckPtpPosValid(gTargets, 1, 0, 0, gFlags, 1); }},
        {"FkSolver", [](Corvane::CCorvane& r) { RobotPos p; return r.FkSolver(RobotJoint(), 0, 0, p); }},
        {"IkSolver", [](Corvane::CCorvane& r) { RobotJoint j; return r.IkSolver(RobotPos(), 0, 0, j); }},
        {"StartJog",
         [](Corvane::CCorvane& r) { return r.StartJog(Corvane::JogMode(0), Corvane::JogDir(0), 0, 0, 1, false); }},
        {"StopJog", [](Corvane::CCorvane& r) { return r.StopJog(); }},
        {"SetCurCoordinate", [](Corvane::CCorvane& r) { return r.SetCurCoordinate(1, 1); }},
        {"GetCurCoordinate", [](Corvane::CCorvane& r) { unsigned int t, w; return r.GetCurCoordinate(t, w); }},
    };
}

// The five members that make a permission query and refuse with 4 without control; the other five
// answer without one.
const char* const kMembersNeedingControl[] = {"CheckLinePosValid", "CheckPtpPosValid", "StartJog", "StopJog",
                                             "SetCurCoordinate"};

bool needsControl(const std::string& name) {
    for (const char* n : kMembersNeedingControl)
        if (name == n) return true;
    return false;
}

}  // namespace

TEST_F(ConnectedRobot, PositionAndJogMembersAnswerTwoWhenNotConnectedWithoutTraffic) {
    // After disconnecting and clearing the record, each member must return 2 with no remote call
    // at all, so the connection check comes before the permission query and argument tests.
    robot.DisconnectRobot();
    controller.clearCalls();
    for (const MemberCase& m : everyMember()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.call(robot), 2);
    }
    EXPECT_EQ(controller.callCount(), 0u);
}

TEST_F(ConnectedRobot, PositionAndJogMembersNeedingControlAnswerFourWithoutIt) {
    for (const MemberCase& m : everyMember()) {
        SCOPED_TRACE(m.name);
        controller.clearCalls();
        // Members needing control make exactly one GetVELTState query and stop with 4; the others
        // succeed with 0 and never make that query.
        if (needsControl(m.name)) {
            EXPECT_EQ(m.call(robot), 4);
            EXPECT_EQ(controller.callIds(), std::vector<int>{methodId("GetVELTState")});
        } else {
            EXPECT_EQ(m.call(robot), 0);
            EXPECT_EQ(controller.callCount(methodId("GetVELTState")), 0u);
        }
    }
}
