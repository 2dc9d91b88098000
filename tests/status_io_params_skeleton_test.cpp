// The skeleton's codes for the status, I/O, interpolation and parameter members:
// 2 without a connection, 4 without control, 3 when the connection drops.
#include <functional>
#include <string>

#include "support/Fixtures.hpp"

using Corvane::CCorvane;
using fake::Reaction;

namespace {

struct MemberCase {
    std::string name;
    int firstCallId;  // the remote method the member calls first
    std::function<int(CCorvane&)> call;
};

// Storage the members write into; the tests look only at the result codes.
unsigned int codes[4];
int ints[4];
double doubles[8];
char text[256];
bool flags[2];
Corvane::RobotJoint joints[1];
double table[6][5];

std::vector<MemberCase> allMembers() {
    return {
        {"GetAlarmState", methodId("GetAlarmList"), [](CCorvane& r) { return r.GetAlarmState(flags[0]); }},
        {"GetAlarmList", methodId("GetAlarmList"), [](CCorvane& r) { return r.GetAlarmList(codes, 4); }},
        {"GetAxisAlarm", methodId("GetAxisData"), [](CCorvane& r) { return r.GetAxisAlarm(ints, 4); }},
        {"GetAxisData", methodId("GetAxisData"),
         [](CCorvane& r) { return r.GetAxisData(Corvane::DATA_TYPE_AXIS_ALARM, 1, doubles[0]); }},
        {"GetAllAxisSpeeds", methodId("GetAllAxisSpeeds"), [](CCorvane& r) { return r.GetAllAxisSpeeds(doubles, 8); }},
        {"GetMechUnitModel", methodId("getCurrentChannel"),
         [](CCorvane& r) { return r.GetMechUnitModel(0, codes[0], text); }},
        {"GetWeldPackAndPLCStatus", methodId("GetWeldPackAndPLCStatus"),
         [](CCorvane& r) { return r.GetWeldPackAndPLCStatus(flags[0], flags[1]); }},
        {"GetDigitalIn", methodId("GetGenericGIO"), [](CCorvane& r) { return r.GetDigitalIn(1, codes[0]); }},
        {"GetMultiDigitalIn", methodId("GetGenericGIO"),
         [](CCorvane& r) { return r.GetMultiDigitalIn(1, 4, codes[0]); }},
        {"GetDigitalOut", methodId("GetGenericGIO"), [](CCorvane& r) { return r.GetDigitalOut(1, codes[0]); }},
        {"GetMultiDigitalOut", methodId("GetGenericGIO"),
         [](CCorvane& r) { return r.GetMultiDigitalOut(1, 4, codes[0]); }},
        {"SetDigitalOut", methodId("SetGenericGIO"), [](CCorvane& r) { return r.SetDigitalOut(1, 1); }},
        {"SetMultiDigitalOut", methodId("SetGenericGIO"), [](CCorvane& r) { return r.SetMultiDigitalOut(1, 4, 5); }},
        {"SendInterpData", methodId("SendInterpData"),
         [](CCorvane& r) { return r.SendInterpData(joints, 1, ints[0]); }},
        {"GetInterpLeftNum", methodId("GetInterpNum"), [](CCorvane& r) { return r.GetInterpLeftNum(codes[0]); }},
        {"GetInterpBufLen", methodId("GetInterpNum"), [](CCorvane& r) { return r.GetInterpBufLen(codes[0]); }},
        {"EnableInterpControl", methodId("ExternalInterpControl"),
         [](CCorvane& r) { return r.EnableInterpControl(true, ints[0]); }},
        {"GetParaValueCommon", methodId("getParaValue", 2),
         [](CCorvane& r) { return r.GetParaValueCommon("robot.DH_INDEX", text); }},
        {"SetParaValueCommon", methodId("setParaValue"),
         [](CCorvane& r) { return r.SetParaValueCommon("robot.X", text, 4); }},
        {"GetRobotRunTime", methodId("getParaValue", 2), [](CCorvane& r) { return r.GetRobotRunTime(doubles[0]); }},
        {"GetDH", methodId("getParaValue", 2), [](CCorvane& r) { return r.GetDH(ints[0], table); }},
    };
}

class MemberSkeleton : public testsupport::ConnectedRobot {};

TEST_F(MemberSkeleton, NotConnectedGivesTwoWithoutTraffic) {
    // A second object on the connected slot: its proxy is live, so a missing check would show on the wire.
    CCorvane unconnected(0);
    for (const auto& m : allMembers()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.call(unconnected), 2);
    }
    EXPECT_EQ(controller.callCount(), 0u);
}

// The members that change the controller, called with arguments they would accept.
std::vector<MemberCase> membersNeedingControl() {
    return {
        {"SetDigitalOut", methodId("SetGenericGIO"), [](CCorvane& r) { return r.SetDigitalOut(1, 1); }},
        {"SetMultiDigitalOut", methodId("SetGenericGIO"), [](CCorvane& r) { return r.SetMultiDigitalOut(1, 4, 5); }},
        // Refused for control first: the count and the missing array would give 21 and 14.
        {"SendInterpData", methodId("SendInterpData"),
         [](CCorvane& r) { return r.SendInterpData(nullptr, 6000, ints[0]); }},
        {"EnableInterpControl", methodId("ExternalInterpControl"),
         [](CCorvane& r) { return r.EnableInterpControl(true, ints[0]); }},
    };
}

TEST_F(MemberSkeleton, NoControlGivesFourAndOnlyThePermissionQuery) {
    for (const auto& m : membersNeedingControl()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.call(robot), 4);
    }
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
    EXPECT_EQ(controller.callCount(methodId("GetVELTState")), membersNeedingControl().size());
}

TEST_F(MemberSkeleton, DroppedConnectionGivesThree) {
    grantControl();
    for (const auto& m : allMembers()) {
        SCOPED_TRACE(m.name);
        controller.react(m.firstCallId, Reaction::drop());
        EXPECT_EQ(m.call(robot), 3);
        // The object recovers: the lock was released and the next call reconnects.
        bool on;
        EXPECT_EQ(robot.IsPowerOn(on), 0);
    }
}

}  // namespace
