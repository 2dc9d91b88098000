// A lost connection at each remote call of one member of every family: the member
// answers 3, leaves the object's lock free and frees what it allocated (the suite
// also runs under ASan's leak checker), and the next run proceeds normally.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/AllocationProbe.hpp"
#include "support/Faults.hpp"
#include "support/Fixtures.hpp"
#include "support/Pauses.hpp"

using namespace testsupport;
using Corvane::CCorvane;

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace faults {

struct FaultCase {
    const char* name;
    bool needsControl;          // the first call is the permission query
    std::size_t minimumCalls;   // the simulated state must make the member reach this many calls
    std::function<void(fake::SimState&)> prepare;  // run before every run of the member
    std::function<int(CCorvane&)> member;
};

void noState(fake::SimState&) {}

std::vector<char> doubles(std::size_t count, double first) {
    std::vector<char> bytes(count * sizeof(double));
    for (std::size_t i = 0; i < count; ++i) {
        const double v = first + double(i);
        std::memcpy(bytes.data() + i * sizeof v, &v, sizeof v);
    }
    return bytes;
}

char kIntName[] = "counter";
char kPoseName[] = "approach";
char kProgram[] = "weld.prg";

const FaultCase kCases[] = {
    {"PowerOn polls", true, 4,
     [](fake::SimState& s) {
         s.powerOn = false;
         s.powerRequested = false;
         s.pendingPowerPolls = 0;
         s.powerSwitchPolls = 2;  // the switch shows on the third poll
     },
     [](CCorvane& r) { return r.PowerOn(); }},
    {"SwitchChannel", true, 4, [](fake::SimState& s) { s.currentChannel = 0; },
     [](CCorvane& r) { return r.SwitchChannel(2); }},
    {"Move2Pos waiting", true, 9,
     [](fake::SimState& s) {
         s.progState = 0;
         s.runningPolls = 0;
         s.motionRunPolls = 1;  // the wait polls twice
     },
     [](CCorvane& r) {
         return r.Move2Pos(Corvane::RobotPos(500, 0, 600, 180, 0, 180), 1, 2, 50, 10, -1, true);
     }},
    {"StartJog with linked units", true, 15,
     [](fake::SimState& s) {
         s.controlMode = 0;
         s.progState = 0;
         s.runningPolls = 0;
         s.currentChannel = 0;
         s.channelVars[{0, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(2);
         s.channelVars[{0, fake::unitVar("MECH_UNIT_MODEL", 0)}] = {'P', 'o', 's', 'i', 't', 'i', 'o', 'n', 'e', 'r', 0};
         s.channelVars[{0, fake::unitVar("MECH_UNIT_NAME", 0)}] = {'p', '1', 0};
         s.channelVars[{0, fake::unitVar("MECH_UNIT_MODEL", 1)}] = {'T', 'r', 'a', 'c', 'k', 0};
         s.channelVars[{0, fake::unitVar("MECH_UNIT_NAME", 1)}] = {'t', '1', 0};
     },
     [](CCorvane& r) { return r.StartJog(Corvane::JogMode(1), Corvane::JogDir(1), 1, 1, 3, true); }},
    {"GetPos", false, 2, noState,
     [](CCorvane& r) {
         Corvane::RobotPos pos;
         return r.GetPos(pos);
     }},
    {"CheckLinePosValid (no lock)", true, 2, noState,
     [](CCorvane& r) {
         const Corvane::RobotPos targets[2] = {Corvane::RobotPos(1, 2, 3, 0, 0, 0), Corvane::RobotPos(4, 5, 6, 0, 0, 0)};
         bool valid[2] = {};
         return r.CheckLinePosValid(Corvane::RobotPos(0, 0, 0, 0, 0, 0), targets, 2, 0, 0, valid, 2);
     }},
    {"GetAlarmList", false, 1, [](fake::SimState& s) { s.alarms = {101, 202, 303}; },
     [](CCorvane& r) {
         unsigned int codes[8] = {};
         return r.GetAlarmList(codes, 8);
     }},
    {"GetAxisAlarm", false, 4,
     [](fake::SimState& s) {
         for (int axis = 1; axis <= 3; ++axis) s.axisData[{axis, AXIS_DATA_ALARM}] = 1000.0 + axis;
     },
     [](CCorvane& r) {
         int values[6] = {};
         return r.GetAxisAlarm(values, 6);
     }},
    {"SetMultiDigitalOut", true, 2, noState, [](CCorvane& r) { return r.SetMultiDigitalOut(3, 6, 0x9); }},
    {"SendInterpData (no lock)", true, 2, [](fake::SimState& s) { s.interpEnabled = true; },
     [](CCorvane& r) {
         Corvane::RobotJoint joints[3] = {};
         int answer = 0;
         return r.SendInterpData(joints, 3, answer);
     }},
    {"GetIntVariableByName (look-up without the lock)", false, 2,
     [](fake::SimState& s) {
         s.names[{SYS_PARA_INT, "counter"}] = 7;
         s.params["int.I.[7]"] = fake::bytesOf<int>(42);
     },
     [](CCorvane& r) {
         int value = 0;
         return r.GetIntVariableByName(kIntName, value);
     }},
    {"SetPoseVariableByName (ten look-ups)", true, 14,
     [](fake::SimState& s) { s.names[{SYS_PARA_POSE_PV9, "approach"}] = 12; },
     [](CCorvane& r) { return r.SetPoseVariableByName(kPoseName, Corvane::RobotPos(1, 2, 3, 4, 5, 6), 2, 3); }},
    {"SetPoseVariables over two blocks", true, 7, noState,
     [](CCorvane& r) {
         Corvane::RobotPos poses[4];
         int tools[4] = {0, 1, 2, 3};
         int wobjs[4] = {1, 1, -1, 2};
         return r.SetPoseVariables(998, 1001, poses, tools, wobjs);
     }},
    {"GetAllToolCoordinateNameAndValue", false, 64, noState,
     [](CCorvane& r) {
         static char buffers[32][CCorvane::kToolNameCapacity];
         char* names[32];
         for (int i = 0; i < 32; ++i) names[i] = buffers[i];
         Corvane::RobotTool tools[32] = {};
         const int code = r.GetAllToolCoordinateNameAndValue(names, tools);
         for (Corvane::RobotTool& t : tools) delete[] t.name;  // the caller's, also after a failure
         return code;
     }},
    {"LoadProgram on the current channel", true, 4, noState,
     [](CCorvane& r) { return r.LoadProgram(kProgram, -1); }},
    {"PauseProgram waiting", true, 5,
     [](fake::SimState& s) {
         s.programStates[0] = 1;
         s.loadedPrograms[0] = "/sim/shared/script/weld.prg";
         s.runningPolls = 1;  // the wait polls twice
     },
     [](CCorvane& r) { return r.PauseProgram(-1); }},
    {"GetDH", false, 2,
     [](fake::SimState& s) {
         s.params["robot.DH_INDEX"] = fake::bytesOf<int>(3);
         s.params["robot.DH_PARAMETER_3"] = doubles(30, 0.5);
     },
     [](CCorvane& r) {
         int index = 0;
         double table[6][5] = {};
         return r.GetDH(index, table);
     }},
    {"SetSafetyZone", false, 42, noState,
     [](CCorvane& r) { return setFenceZone(r, 5); }},
    {"SetEnvelopEnabled", false, 4, noState,
     [](CCorvane& r) {
         int numbers[2] = {1, 4};
         return r.SetEnvelopEnabled(0, numbers, 2, true);
     }},
};

class DropAtEveryCall : public ConnectedRobot, public ::testing::WithParamInterface<FaultCase> {
protected:
    SkippedPauses pauses;  // the waits of the polling members are run through many times
};

TEST_P(DropAtEveryCall, AnswersThreeAndLeavesTheLockFree) {
    const FaultCase& c = GetParam();
    grantControl();
    auto prepare = [&] { sim.update(c.prepare); };
    auto member = [&] { return c.member(robot); };

    prepare();
    controller.clearCalls();
    ASSERT_EQ(member(), 0) << "the member fails on a healthy controller";
    ASSERT_GE(controller.callCount(), c.minimumCalls) << "the simulated state does not reach every call";

    if (c.needsControl)
        dropAtEveryCallOfGatedMember(controller, robot, member, prepare);
    else
        dropAtEveryCall(controller, robot, member, [](std::size_t) { return 3; }, prepare);
}

INSTANTIATE_TEST_SUITE_P(Families, DropAtEveryCall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p && *p != ' '; ++p) name += *p;
                             return name;
                         });

}  // namespace faults

#if !defined(_WIN32)
// No exception but a result code leaves a member: an allocation that fails inside one
// (here every allocation above 256 KiB on the caller's thread, met by an answer or an
// argument of 512 KiB) ends it like a failed call, with the lock free, and the object
// works again afterwards.
namespace faults {

struct AllocationCase {
    const char* name;
    std::function<void(fake::FakeController&)> answerHugely;
    std::function<int(CCorvane&, fake::FakeController&)> member;  // its result as an int
    int expected;
};

constexpr std::size_t kLimit = 256 * 1024;
const std::string kHuge(512 * 1024, 'h');

const AllocationCase kAllocationCases[] = {
    {"GetStringVariables",
     [](fake::FakeController& c) {
         c.handle("getParaValue", [](std::string&, std::vector<char>& payload, int&, int&) {
             payload.assign(kHuge.begin(), kHuge.end());
             return true;
         });
     },
     [](CCorvane& r, fake::FakeController&) {
         std::vector<char> b(200);
         char* buffers[1] = {b.data()};
         return r.GetStringVariables(0, 0, buffers);
     },
     3},
    {"GetSafetyZone",
     [](fake::FakeController& c) {
         c.handle("SafetyZoneOperation", [](int&, SafetyZoneDataInterface& z, int&) {
             z.name = kHuge;
             return true;
         });
     },
     [](CCorvane& r, fake::FakeController&) {
         Corvane::SafetyZoneData z;
         return r.GetSafetyZone(1, z);
     },
     3},
    {"SetStringVariableByIndex", [](fake::FakeController&) {},
     [](CCorvane& r, fake::FakeController&) {
         return r.SetStringVariableByIndex(1, const_cast<char*>(kHuge.c_str()));
     },
     3},
    {"ConnectRobot",
     [](fake::FakeController& c) {
         c.handle("readSysVar", [](std::string&, int&, std::vector<char>& v) {
             v.assign(kHuge.begin(), kHuge.end());
             return true;
         });
     },
     [](CCorvane& r, fake::FakeController& c) { return r.ConnectRobot(c.ip()); },
     3},
    {"IsConnected",
     [](fake::FakeController& c) {
         c.react(methodId("getVELTType"), fake::Reaction::rawFrame(std::vector<char>(kHuge.begin(), kHuge.end())));
     },
     // A probe that fails counts as not connected.
     [](CCorvane& r, fake::FakeController&) { return int(r.IsConnected()); }, 0},
    {"SendProgram", [](fake::FakeController&) {},
     // The path is copied before anything runs; a path this long would be refused anyway.
     [](CCorvane& r, fake::FakeController&) { return r.SendProgram(const_cast<char*>(kHuge.c_str())); }, 3},
    {"HasControlPermission",
     [](fake::FakeController& c) {
         c.handle("GetVELTState", [](std::vector<bool>&, std::vector<int>&, std::vector<float>&,
                                     std::vector<std::string>& strings, int&) { strings = {kHuge}; });
     },
     // A query the library cannot complete tells nothing about control: not held.
     [](CCorvane& r, fake::FakeController&) { return int(r.HasControlPermission()); }, 0},
};

class AllocationFailure : public ConnectedRobot, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(AllocationFailure, AnswersLikeAFailedCallAndLeavesTheLockFree) {
    const AllocationCase& c = GetParam();
    grantControl();
    c.answerHugely(controller);
    int result = -1;
    {
        AllocationLimit limit(kLimit);
        EXPECT_NO_THROW(result = c.member(robot, controller));
    }
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(lockIsFree(robot));
    unsigned int tool = 0, wobj = 0;
    EXPECT_EQ(robot.GetCurCoordinate(tool, wobj), 0);
}

INSTANTIATE_TEST_SUITE_P(Members, AllocationFailure, ::testing::ValuesIn(kAllocationCases),
                         [](const ::testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

TEST(AllocationFailureFlat, CreateCCorvaneAnswersNull) {
    AllocationLimit limit(1);  // every allocation but the smallest fails
    EXPECT_EQ(Corvane::CreateCCorvane(3), nullptr);
}

}  // namespace faults
#endif
