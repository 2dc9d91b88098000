// Pose and joint variables, and the names of variables.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/Fixtures.hpp"
#include "support/Samples.hpp"

using Corvane::CCorvane;
using Corvane::RobotJoint;
using Corvane::RobotPos;
using fake::bytesOf;
using testsupport::sampleJoint;
using testsupport::samplePos;

namespace {

// The method ids are resolved from their names at compile time, so they can be used as template
// arguments to argsOf.
constexpr int kReadSysVar = methodId("readSysVar");
constexpr int kWriteSysVar = methodId("writeSysVar");
constexpr int kSetParaValue = methodId("setParaValue");
constexpr int kGetSysParaIndex = methodId("GetSysParaIndex");

// The by-name members take a non-const char*; this lets string literals be passed to them.
char* text(const char* s) { return const_cast<char*>(s); }

// Compares raw object bytes, padding included. A round trip passes only if every byte comes back.
template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// One recorded readSysVar or writeSysVar call. For a read, payload is the buffer sent out, which
// the tests expect to be zero-filled at the value's size.
struct SysVarCall {
    std::string name;
    int subIndex;
    std::vector<char> payload;
};

class PoseVariables : public testsupport::ConnectedRobot {
protected:
    // writeSysVar and readSysVar calls as (variable, sub-index, payload sent).
    std::vector<SysVarCall> sysVarCalls(int id) const {
        std::vector<SysVarCall> out;
        for (const fake::Call& call : controller.calls()) {
            if (call.id != id) continue;
            if (id == kWriteSysVar) {
                const auto& a = call.argsOf<kWriteSysVar>();
                EXPECT_TRUE(std::get<3>(a));
                EXPECT_FALSE(std::get<4>(a));
                out.push_back({std::get<0>(a), std::get<1>(a), std::get<2>(a)});
            } else {
                const auto& a = call.argsOf<kReadSysVar>();
                out.push_back({std::get<0>(a), std::get<1>(a), std::get<2>(a)});
            }
        }
        return out;
    }
    // Every GetSysParaIndex call as (name, type as int), in call order.
    std::vector<std::pair<std::string, int>> lookUps() const {
        std::vector<std::pair<std::string, int>> out;
        for (const fake::Call& call : controller.calls())
            if (call.id == kGetSysParaIndex) {
                const auto& a = call.argsOf<kGetSysParaIndex>();
                out.push_back({std::get<0>(a), int(std::get<1>(a))});
            }
        return out;
    }
    // Enters the index under (type, name) in the simulator's name table, so a look-up of that name
    // under that type finds it.
    void knowName(int type, const std::string& name, unsigned int index) {
        sim.update([&](fake::SimState& s) { s.names[{type, name}] = index; });
    }
    // Reads a copy of the simulator's stored elements; the result is empty when the element was
    // never written.
    std::vector<char> element(const std::string& name, int subIndex) {
        auto elements = sim.state().variableElements;
        auto it = elements.find({name, subIndex});
        return it == elements.end() ? std::vector<char>() : it->second;
    }
    // writeSysVar stores like the simulated controller, but answers false for `refused`.
    void refuseWritesOf(const std::string& refused) {
        controller.handle("writeSysVar", [this, refused](std::string& name, int& index, std::vector<char>& value,
                                                         bool&, bool&) {
            if (name == refused) return false;
            sim.update([&](fake::SimState& s) { s.variableElements[{name, index}] = value; });
            return true;
        });
    }
};

// The indices cover both ends of each range and several group boundaries. Tool is index % 30 and
// workpiece index % 17, which stays within the bounds of 32 and 19; for example, 9999 gives tool 9
// and workpiece 3.
TEST_F(PoseVariables, PosesAndJointsRoundTripByIndexAndByName) {
    grantControl();
    const unsigned int indices[] = {0, 5, 6, 999, 1000, 2500, 9999};
    for (unsigned int index : indices)
        ASSERT_EQ(robot.SetPoseVariableByIndex(index, samplePos(index), int(index % 30), int(index % 17)), 0);
    for (unsigned int index : indices) {
        SCOPED_TRACE(index);
        RobotPos pose;
        int tool = -7, wobj = -7;
        // -7 is outside the values written, so a member that leaves the outputs untouched fails.
        ASSERT_EQ(robot.GetPoseVariableByIndex(index, pose, tool, wobj), 0);
        EXPECT_TRUE(sameBytes(pose, samplePos(index)));
        EXPECT_EQ(tool, int(index % 30));
        EXPECT_EQ(wobj, int(index % 17));
    }

    // 0 and 999 are the two ends of the joint range.
    ASSERT_EQ(robot.SetJointVariableByIndex(0, sampleJoint(1)), 0);
    ASSERT_EQ(robot.SetJointVariableByIndex(999, sampleJoint(2)), 0);
    RobotJoint joint;
    ASSERT_EQ(robot.GetJointVariableByIndex(999, joint), 0);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(2)));
    ASSERT_EQ(robot.GetJointVariableByIndex(0, joint), 0);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(1)));

    // Names given with SetVariableName address the same variables by name.
    ASSERT_EQ(robot.SetVariableName(Corvane::VAR_NAME_POSE, 1003, text("approach")), 0);
    ASSERT_EQ(robot.SetVariableName(Corvane::VAR_NAME_JOINT, 7, text("park")), 0);
    ASSERT_EQ(robot.SetPoseVariableByName(text("approach"), samplePos(50), 3, 4), 0);
    ASSERT_EQ(robot.SetJointVariableByName(text("park"), sampleJoint(60)), 0);

    RobotPos pose;
    int tool = 0, wobj = 0;
    ASSERT_EQ(robot.GetPoseVariableByIndex(1003, pose, tool, wobj), 0);
    EXPECT_TRUE(sameBytes(pose, samplePos(50)));
    EXPECT_EQ(tool, 3);
    EXPECT_EQ(wobj, 4);
    pose = samplePos(0);
    tool = wobj = -7;
    ASSERT_EQ(robot.GetPoseVariableByName(text("approach"), pose, tool, wobj), 0);
    EXPECT_TRUE(sameBytes(pose, samplePos(50)));
    EXPECT_EQ(tool, 3);
    EXPECT_EQ(wobj, 4);
    ASSERT_EQ(robot.GetJointVariableByName(text("park"), joint), 0);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(60)));
    ASSERT_EQ(robot.GetJointVariableByIndex(7, joint), 0);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(60)));

    // The names of single variables serve their by-name members the same way.
    ASSERT_EQ(robot.SetVariableName(Corvane::VAR_NAME_DOUBLE, 21, text("feed")), 0);
    ASSERT_EQ(robot.SetDoubleVariableByName(text("feed"), 0.25), 0);
    double feed = 0;
    ASSERT_EQ(robot.GetDoubleVariableByIndex(21, feed), 0);
    EXPECT_EQ(feed, 0.25);
}

// The index's thousand picks the group and its remainder the sub-index. Below 1000 the group is
// "P"; from 1000 up it is "PV" plus the thousand digit, so 2500 goes to PV2 at sub-index 500.
TEST_F(PoseVariables, AnIndexSelectsItsGroupByItsThousand) {
    struct Case {
        unsigned int index;
        std::string group;
        int subIndex;
    };
    const Case cases[] = {
        {0, "P", 0},          {999, "P", 999},       {1000, "PV1", 0},      {1999, "PV1", 999},
        {2500, "PV2", 500},   {3001, "PV3", 1},      {4999, "PV4", 999},    {5000, "PV5", 0},
        {6123, "PV6", 123},   {7777, "PV7", 777},    {8000, "PV8", 0},      {9999, "PV9", 999},
    };
    grantControl();
    const RobotPos pos = samplePos(0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        controller.clearCalls();
        ASSERT_EQ(robot.SetPoseVariableByIndex(c.index, pos, 7, 9), 0);
        auto writes = sysVarCalls(kWriteSysVar);
        // There are three writes, always in this order: position, tool, then workpiece, all at the
        // same sub-index.
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_EQ(writes[0].name, c.group);
        EXPECT_EQ(writes[1].name, c.group + "_TOOL");
        EXPECT_EQ(writes[2].name, c.group + "_WOBJ");
        for (const SysVarCall& w : writes) EXPECT_EQ(w.subIndex, c.subIndex);
        EXPECT_EQ(writes[0].payload, bytesOf(pos));
        // A position travels as 112 bytes, and each tool or workpiece number as 4.
        EXPECT_EQ(writes[0].payload.size(), 112u);
        EXPECT_EQ(writes[1].payload, bytesOf<int>(7));
        EXPECT_EQ(writes[2].payload, bytesOf<int>(9));

        controller.clearCalls();
        RobotPos read;
        int tool, wobj;
        ASSERT_EQ(robot.GetPoseVariableByIndex(c.index, read, tool, wobj), 0);
        auto reads = sysVarCalls(kReadSysVar);
        ASSERT_EQ(reads.size(), 3u);
        EXPECT_EQ(reads[0].name, c.group);
        EXPECT_EQ(reads[1].name, c.group + "_TOOL");
        EXPECT_EQ(reads[2].name, c.group + "_WOBJ");
        // Reads send zero-filled buffers of the value's size.
        EXPECT_EQ(reads[0].payload, std::vector<char>(112, 0));
        EXPECT_EQ(reads[1].payload, std::vector<char>(4, 0));
        EXPECT_EQ(reads[2].payload, std::vector<char>(4, 0));
        for (const SysVarCall& r : reads) EXPECT_EQ(r.subIndex, c.subIndex);
    }
}

// Joints use a single group "J" and send the index itself as the sub-index, as 96 bytes.
TEST_F(PoseVariables, JointsTravelAsJWithTheIndexAsSubIndex) {
    grantControl();
    const RobotJoint joint = sampleJoint(-3);
    ASSERT_EQ(robot.SetJointVariableByIndex(999, joint), 0);
    RobotJoint read;
    ASSERT_EQ(robot.GetJointVariableByIndex(999, read), 0);
    auto writes = sysVarCalls(kWriteSysVar);
    auto reads = sysVarCalls(kReadSysVar);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(writes[0].name, "J");
    EXPECT_EQ(writes[0].subIndex, 999);
    EXPECT_EQ(writes[0].payload, bytesOf(joint));
    EXPECT_EQ(writes[0].payload.size(), 96u);
    EXPECT_EQ(reads[0].name, "J");
    EXPECT_EQ(reads[0].subIndex, 999);
    EXPECT_EQ(reads[0].payload, std::vector<char>(96, 0));
}

// Each out-of-range argument returns 14 before any call other than the permission queries. Bounds
// shown here: pose index 0–9999, joint index 0–999, tool at most 32, workpiece at most 19, name
// kind 0–5, and a non-null name.
TEST_F(PoseVariables, ArgumentsOutOfRangeGive14BeforeAnyVariableCall) {
    const RobotPos pos = samplePos(1);
    RobotPos pose = pos;
    int tool = 1, wobj = 1;
    RobotJoint joint = sampleJoint(1);
    const int minusOne = -1;
    struct Case {
        const char* label;
        std::function<int(CCorvane&)> call;
    };
    // The fixture's controller has WOBJ_NUM 16: workpiece numbers up to 19.
    const Case cases[] = {
        {"set pose 10000", [&](CCorvane& r) { return r.SetPoseVariableByIndex(10000, pos, 0, 0); }},
        {"set pose -1", [&](CCorvane& r) { return r.SetPoseVariableByIndex(minusOne, pos, 0, 0); }},
        {"set pose tool 33", [&](CCorvane& r) { return r.SetPoseVariableByIndex(0, pos, 33, 0); }},
        {"set pose wobj 20", [&](CCorvane& r) { return r.SetPoseVariableByIndex(0, pos, 0, 20); }},
        {"set pose by name tool 33", [&](CCorvane& r) { return r.SetPoseVariableByName(text("p"), pos, 33, 0); }},
        {"set pose by name wobj 20", [&](CCorvane& r) { return r.SetPoseVariableByName(text("p"), pos, 0, 20); }},
        {"get pose 10000", [&](CCorvane& r) { return r.GetPoseVariableByIndex(10000, pose, tool, wobj); }},
        {"set joint 1000", [&](CCorvane& r) { return r.SetJointVariableByIndex(1000, joint); }},
        {"get joint -1", [&](CCorvane& r) { return r.GetJointVariableByIndex(minusOne, joint); }},
        {"get joint 1000", [&](CCorvane& r) { return r.GetJointVariableByIndex(1000, joint); }},
        {"name kind 6",
         [&](CCorvane& r) { return r.SetVariableName(static_cast<Corvane::VarNameType>(6), 0, text("n")); }},
        {"name kind -1",
         [&](CCorvane& r) { return r.SetVariableName(static_cast<Corvane::VarNameType>(-1), 0, text("n")); }},
        {"name missing", [&](CCorvane& r) { return r.SetVariableName(Corvane::VAR_NAME_INT, 0, nullptr); }},
    };
    grantControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        controller.clearCalls();
        EXPECT_EQ(c.call(robot), 14);
        EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    }
    // After all the refusals the outputs still hold their starting values.
    EXPECT_TRUE(sameBytes(pose, pos));
    EXPECT_TRUE(sameBytes(joint, sampleJoint(1)));
}

// A negative tool or workpiece number skips that write only, while 32 and 19, the largest
// accepted, are written. INT_MIN is spelled as an expression because the literal 2147483648 does
// not fit in int.
TEST_F(PoseVariables, NegativeToolOrWorkpieceNumbersAreLeftUnwritten) {
    grantControl();
    const RobotPos pos = samplePos(2);
    struct Case {
        int tool, wobj;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {32, 19, {"P", "P_TOOL", "P_WOBJ"}},
        {-1, 0, {"P", "P_WOBJ"}},
        {0, -1, {"P", "P_TOOL"}},
        {-5, -2147483647 - 1, {"P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + "/" + std::to_string(c.wobj));
        controller.clearCalls();
        EXPECT_EQ(robot.SetPoseVariableByIndex(4, pos, c.tool, c.wobj), 0);
        std::vector<std::string> written;
        for (const SysVarCall& w : sysVarCalls(kWriteSysVar)) written.push_back(w.name);
        EXPECT_EQ(written, c.written);
    }
}

// A fresh instance connects after WOBJ_NUM is gone, since the fixture's robot connected while it
// was present. 203 is then accepted and 204 gives 14.
TEST_F(PoseVariables, WithoutTheControllersWorkpieceCountTheBoundIs203) {
    sim.update([](fake::SimState& s) { s.sysVars.erase("WOBJ_NUM"); });
    Corvane::CCorvane fresh(1);
    ASSERT_EQ(fresh.ConnectRobot(controller.ip()), 0);
    grantControl();
    EXPECT_EQ(fresh.SetPoseVariableByIndex(0, samplePos(0), 0, 203), 0);
    EXPECT_EQ(fresh.SetPoseVariableByIndex(0, samplePos(0), 0, 204), 14);
    fresh.DisconnectRobot();
}

// The handler records the index it is sent, writes 100 + type back and reports "not found". Set
// then returns 16, get returns 17, no variable is touched and the outputs stay as they were.
TEST_F(PoseVariables, ANameFoundNowhereCostsTenLookUpsCarryingTheIndex) {
    std::vector<unsigned int> sent;
    controller.handle("GetSysParaIndex", [&sent](std::string&, SysParaType& type, unsigned int& index) {
        sent.push_back(index);
        index = 100u + unsigned(type);  // what a controller may leave behind on "not found"
        return false;
    });
    grantControl();
    RobotPos pose = samplePos(3);
    int tool = 8, wobj = 9;
    EXPECT_EQ(robot.SetPoseVariableByName(text("ghost"), samplePos(1), 1, 1), 16);
    EXPECT_EQ(robot.GetPoseVariableByName(text("ghost"), pose, tool, wobj), 17);

    auto asked = lookUps();
    // Two members with ten look-ups each make 20.
    ASSERT_EQ(asked.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(asked[k].first, "ghost");
        // The types run from 5 to 14 and start again at 5 for the second member.
        EXPECT_EQ(asked[k].second, 5 + k % 10);
    }
    ASSERT_EQ(sent.size(), 20u);
    for (int call = 0; call < 2; ++call) {
        // The first look-up of each member sends 4294967295. Each later one sends what the
        // previous answer left behind: for k = 3 that is 100 + 5 + 2 = 107.
        EXPECT_EQ(sent[call * 10], 4294967295u);
        for (int k = 1; k < 10; ++k) EXPECT_EQ(sent[call * 10 + k], 100u + 5 + k - 1);
    }
    EXPECT_TRUE(sysVarCalls(kWriteSysVar).empty());
    EXPECT_TRUE(sysVarCalls(kReadSysVar).empty());
    EXPECT_TRUE(sameBytes(pose, samplePos(3)));
    EXPECT_EQ(tool, 8);
    EXPECT_EQ(wobj, 9);
}

// The look-up stops at the first type that knows the name: "both" is found under type 5 and
// written to P at sub-index 12, after a single look-up.
TEST_F(PoseVariables, TheFirstGroupThatKnowsTheNameWins) {
    grantControl();
    knowName(5, "both", 12);
    knowName(8, "both", 34);
    knowName(8, "third", 56);
    ASSERT_EQ(robot.SetPoseVariableByName(text("both"), samplePos(1), 1, 1), 0);
    EXPECT_EQ(lookUps().size(), 1u);
    EXPECT_EQ(sysVarCalls(kWriteSysVar)[0].name, "P");
    EXPECT_EQ(sysVarCalls(kWriteSysVar)[0].subIndex, 12);

    controller.clearCalls();
    RobotPos pose;
    int tool, wobj;
    // "third" is known only under type 8, so types 5 to 8 are asked (four look-ups), and type 8
    // maps to group PV3.
    ASSERT_EQ(robot.GetPoseVariableByName(text("third"), pose, tool, wobj), 0);
    auto asked = lookUps();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked.back().second, 8);
    auto reads = sysVarCalls(kReadSysVar);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].name, "PV3");
    EXPECT_EQ(reads[2].name, "PV3_WOBJ");
    EXPECT_EQ(reads[0].subIndex, 56);
}

// Index 1000, found under type 6 for poses and type 4 for joints, is refused with 14 by all four
// members, with no variable call and the outputs unchanged.
TEST_F(PoseVariables, AFoundIndexAbove999Gives14AndTouchesNothing) {
    grantControl();
    knowName(6, "wide", 1000);
    knowName(4, "wide", 1000);
    RobotPos pose = samplePos(4);
    int tool = 1, wobj = 2;
    RobotJoint joint = sampleJoint(4);
    EXPECT_EQ(robot.SetPoseVariableByName(text("wide"), samplePos(1), 1, 1), 14);
    EXPECT_EQ(robot.GetPoseVariableByName(text("wide"), pose, tool, wobj), 14);
    EXPECT_EQ(robot.SetJointVariableByName(text("wide"), sampleJoint(1)), 14);
    EXPECT_EQ(robot.GetJointVariableByName(text("wide"), joint), 14);
    EXPECT_TRUE(sysVarCalls(kWriteSysVar).empty());
    EXPECT_TRUE(sysVarCalls(kReadSysVar).empty());
    EXPECT_TRUE(sameBytes(pose, samplePos(4)));
    EXPECT_TRUE(sameBytes(joint, sampleJoint(4)));

    // 999 is the last sub-index a name may give.
    knowName(6, "edge", 999);
    knowName(4, "edge", 999);
    controller.clearCalls();
    EXPECT_EQ(robot.SetPoseVariableByName(text("edge"), samplePos(1), 1, 1), 0);
    EXPECT_EQ(robot.GetPoseVariableByName(text("edge"), pose, tool, wobj), 0);
    EXPECT_EQ(robot.SetJointVariableByName(text("edge"), sampleJoint(1)), 0);
    EXPECT_EQ(robot.GetJointVariableByName(text("edge"), joint), 0);
    std::vector<std::string> reached;
    for (int id : {kWriteSysVar, kReadSysVar})
        for (const SysVarCall& c : sysVarCalls(id)) reached.push_back(c.name + "@" + std::to_string(c.subIndex));
    EXPECT_EQ(reached, (std::vector<std::string>{"PV1@999", "PV1_TOOL@999", "PV1_WOBJ@999", "J@999", "PV1@999",
                                                 "PV1_TOOL@999", "PV1_WOBJ@999", "J@999"}));
}

// Joint names are looked up under type 4 only, once per call. When not found, set returns 16 and
// get 17, with no variable call.
TEST_F(PoseVariables, JointNamesAreLookedUpOnceUnderType4) {
    grantControl();
    RobotJoint joint = sampleJoint(5);
    EXPECT_EQ(robot.SetJointVariableByName(text("ghost"), sampleJoint(1)), 16);
    EXPECT_EQ(robot.GetJointVariableByName(text("ghost"), joint), 17);
    auto asked = lookUps();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second, 4);
    EXPECT_EQ(asked[1].second, 4);
    EXPECT_TRUE(sysVarCalls(kWriteSysVar).empty());
    EXPECT_TRUE(sysVarCalls(kReadSysVar).empty());
    EXPECT_TRUE(sameBytes(joint, sampleJoint(5)));
}

// Index 2003 maps to PV2 at sub-index 3. The first refused write ends the member with 16, and the
// parts written before it stay stored.
TEST_F(PoseVariables, PartsWrittenBeforeARefusalStay) {
    grantControl();
    const RobotPos pos = samplePos(6);

    refuseWritesOf("PV2_TOOL");
    EXPECT_EQ(robot.SetPoseVariableByIndex(2003, pos, 5, 6), 16);
    EXPECT_EQ(element("PV2", 3), bytesOf(pos));
    EXPECT_TRUE(element("PV2_TOOL", 3).empty());
    EXPECT_TRUE(element("PV2_WOBJ", 3).empty());
    EXPECT_EQ(sysVarCalls(kWriteSysVar).size(), 2u);

    controller.clearCalls();
    refuseWritesOf("PV2_WOBJ");
    EXPECT_EQ(robot.SetPoseVariableByIndex(2004, pos, 5, 6), 16);
    EXPECT_EQ(element("PV2", 4), bytesOf(pos));
    EXPECT_EQ(element("PV2_TOOL", 4), bytesOf<int>(5));
    EXPECT_TRUE(element("PV2_WOBJ", 4).empty());

    controller.clearCalls();
    // Refusing the position stops everything after the first write.
    refuseWritesOf("PV2");
    EXPECT_EQ(robot.SetPoseVariableByIndex(2005, pos, 5, 6), 16);
    EXPECT_EQ(sysVarCalls(kWriteSysVar).size(), 1u);

    // A failure on the second write: 3, the position stays written, nothing follows.
    controller.clearCalls();
    // "none" matches no name used here, so the storing handler stands behind the queued reactions.
    refuseWritesOf("none");
    // The first write is answered normally and the second throws, which gives 3 with only two
    // writes made.
    controller.react(kWriteSysVar, fake::Reaction::answer());
    controller.react(kWriteSysVar, fake::Reaction::exception());
    EXPECT_EQ(robot.SetPoseVariableByIndex(2006, pos, 5, 6), 3);
    EXPECT_EQ(element("PV2", 6), bytesOf(pos));
    EXPECT_TRUE(element("PV2_TOOL", 6).empty());
    EXPECT_EQ(sysVarCalls(kWriteSysVar).size(), 2u);
}

TEST_F(PoseVariables, OutputsFilledBeforeARefusedReadStay) {
    const RobotPos stored = samplePos(7);
    const RobotPos before = samplePos(-1);
    controller.handle("readSysVar", [stored](std::string& name, int&, std::vector<char>& value) {
        // Refusing P_TOOL leaves the position already filled, leaves tool and workpiece untouched,
        // and skips the third read.
        if (name == "P_TOOL") return false;
        value = bytesOf(stored);
        return true;
    });
    RobotPos pose = before;
    int tool = -3, wobj = -4;
    EXPECT_EQ(robot.GetPoseVariableByIndex(1, pose, tool, wobj), 17);
    EXPECT_TRUE(sameBytes(pose, stored));
    EXPECT_EQ(tool, -3);
    EXPECT_EQ(wobj, -4);
    EXPECT_EQ(sysVarCalls(kReadSysVar).size(), 2u);

    controller.clearCalls();
    // If the first read is refused, nothing is filled and only one read is made.
    controller.handle("readSysVar", [](std::string&, int&, std::vector<char>&) { return false; });
    pose = before;
    EXPECT_EQ(robot.GetPoseVariableByIndex(1, pose, tool, wobj), 17);
    EXPECT_TRUE(sameBytes(pose, before));
    EXPECT_EQ(sysVarCalls(kReadSysVar).size(), 1u);
}

TEST_F(PoseVariables, ShortAnswersAreRefusedAndLongOnesCutToTheValue) {
    // Position answer of 111 bytes: refused, nothing read past it, nothing filled.
    std::vector<char> posAnswer = bytesOf(samplePos(8));
    // The handler reads posAnswer by reference at each call, so later changes to posAnswer change
    // the answer.
    controller.handle("readSysVar", [&posAnswer](std::string& name, int&, std::vector<char>& value) {
        value = name == "P" ? posAnswer : std::vector<char>{1, 0, 0, 0, 0x55};
        return true;
    });
    RobotPos pose = samplePos(0);
    int tool = -1, wobj = -1;
    // Cut to 111 bytes, one short of a position, the answer is refused with 17.
    posAnswer.resize(111);
    EXPECT_EQ(robot.GetPoseVariableByIndex(1, pose, tool, wobj), 17);
    EXPECT_TRUE(sameBytes(pose, samplePos(0)));
    EXPECT_EQ(tool, -1);

    // Over-long answers: the first 112 and 4 bytes count.
    posAnswer = bytesOf(samplePos(8));
    // At 113 bytes, only the first 112 are used. The 5-byte integer answers also succeed, and
    // their first 4 bytes give 1.
    posAnswer.push_back(0x33);
    EXPECT_EQ(robot.GetPoseVariableByIndex(1, pose, tool, wobj), 0);
    EXPECT_TRUE(sameBytes(pose, samplePos(8)));
    EXPECT_EQ(tool, 1);
    EXPECT_EQ(wobj, 1);

    // A short tool number: the position is filled, tool and workpiece are not.
    controller.handle("readSysVar", [](std::string& name, int&, std::vector<char>& value) {
        // A 3-byte tool answer gives 17 after the position has been filled; tool and workpiece
        // keep their values.
        value = name == "P" ? bytesOf(samplePos(9)) : std::vector<char>{7, 0, 0};
        return true;
    });
    tool = 40;
    wobj = 41;
    EXPECT_EQ(robot.GetPoseVariableByIndex(1, pose, tool, wobj), 17);
    EXPECT_TRUE(sameBytes(pose, samplePos(9)));
    EXPECT_EQ(tool, 40);
    EXPECT_EQ(wobj, 41);

    controller.handle("readSysVar", [](std::string&, int&, std::vector<char>& value) {
        // 95 bytes is one short of a joint, so it is refused and the joint is unchanged.
        value.assign(95, 1);
        return true;
    });
    RobotJoint joint = sampleJoint(3);
    EXPECT_EQ(robot.GetJointVariableByIndex(1, joint), 17);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(3)));
}

// false from writeSysVar gives 16. false from readSysVar gives 17 and leaves the joint unchanged,
// even though the answer carried a full 96 bytes.
TEST_F(PoseVariables, FalseAnswersOfJointCallsGive16And17) {
    grantControl();
    controller.handle("writeSysVar",
                      [](std::string&, int&, std::vector<char>&, bool&, bool&) { return false; });
    controller.handle("readSysVar", [](std::string&, int&, std::vector<char>& value) {
        value.assign(96, 1);
        return false;
    });
    RobotJoint joint = sampleJoint(2);
    EXPECT_EQ(robot.SetJointVariableByIndex(1, sampleJoint(1)), 16);
    EXPECT_EQ(robot.GetJointVariableByIndex(1, joint), 17);
    EXPECT_TRUE(sameBytes(joint, sampleJoint(2)));
}

// The first look-up is answered normally and the second throws. The member returns 3 and makes no
// further look-ups or variable calls.
TEST_F(PoseVariables, AFailingLookUpGives3WithoutFurtherCalls) {
    grantControl();
    controller.react(kGetSysParaIndex, fake::Reaction::answer());
    controller.react(kGetSysParaIndex, fake::Reaction::exception());
    EXPECT_EQ(robot.SetPoseVariableByName(text("ghost"), samplePos(1), 1, 1), 3);
    EXPECT_EQ(lookUps().size(), 2u);
    EXPECT_EQ(callIdsWithoutPermissionQueries(), (std::vector<int>{kGetSysParaIndex, kGetSysParaIndex}));
}

// Each name goes by setParaValue to the path "kind.X_NAME.[index]". Pose indices from 2000 up all
// go to pose2 with index − 2000, so 9999 becomes [7999]. Indices of other kinds are sent as given,
// as with int 4000.
TEST_F(PoseVariables, VariableNamesGoToTheTableOfTheirKind) {
    struct Case {
        Corvane::VarNameType type;
        unsigned int index;
        std::string path;
    };
    const Case cases[] = {
        {Corvane::VAR_NAME_INT, 5, "int.I_NAME.[5]"},
        {Corvane::VAR_NAME_BOOL, 5, "bool.B_NAME.[5]"},
        {Corvane::VAR_NAME_DOUBLE, 5, "double.D_NAME.[5]"},
        {Corvane::VAR_NAME_STRING, 5, "string.S_NAME.[5]"},
        {Corvane::VAR_NAME_POSE, 999, "pose.P_NAME.[999]"},
        {Corvane::VAR_NAME_POSE, 1000, "pose1.PV1_NAME.[0]"},
        {Corvane::VAR_NAME_POSE, 2000, "pose2.PV2_NAME.[0]"},
        {Corvane::VAR_NAME_POSE, 2500, "pose2.PV2_NAME.[500]"},
        {Corvane::VAR_NAME_POSE, 9999, "pose2.PV2_NAME.[7999]"},
        {Corvane::VAR_NAME_JOINT, 12, "joint.J_NAME.[12]"},
        {Corvane::VAR_NAME_INT, 4000, "int.I_NAME.[4000]"},
    };
    grantControl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        controller.clearCalls();
        EXPECT_EQ(robot.SetVariableName(c.type, c.index, text("Nm")), 0);
        ASSERT_EQ(callIdsWithoutPermissionQueries(), std::vector<int>{kSetParaValue});
        const auto calls = controller.calls();
        const auto& args = calls.back().argsOf<kSetParaValue>();
        EXPECT_EQ(std::get<0>(args), c.path);
        // The name is sent as its characters, with no terminating zero.
        EXPECT_EQ(std::get<1>(args), (std::vector<char>{'N', 'm'}));
    }

    controller.clearCalls();
    // An empty name sends an empty payload and still succeeds.
    EXPECT_EQ(robot.SetVariableName(Corvane::VAR_NAME_BOOL, 1, text("")), 0);
    const auto calls = controller.calls();
    EXPECT_TRUE(std::get<1>(calls.back().argsOf<kSetParaValue>()).empty());

    // false from setParaValue gives 16.
    controller.handle("setParaValue", [](std::string&, std::vector<char>&) { return false; });
    EXPECT_EQ(robot.SetVariableName(Corvane::VAR_NAME_BOOL, 1, text("x")), 16);
}

}  // namespace
