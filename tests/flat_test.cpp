// The flat function set: every wrapper exists with its member's signature, answers
// 1000 for a null object without traffic, and otherwise passes the member's result on.
#include <tuple>
#include <type_traits>

#include "support/Fixtures.hpp"

using namespace Corvane;
using testsupport::ConnectedRobot;

namespace {

// The free function a member's wrapper must be: the object first, then the member's parameters.
template <class Member>
struct FlatOf;
// Matches only a non-const member function of CCorvane. `type` keeps the member's parameters but
// always returns int, with the object pointer put first. `Args` holds a value of each decayed
// parameter type, so it can be value-initialized even when the member takes references.
template <class R, class... A>
struct FlatOf<R (CCorvane::*)(A...)> {
    using type = int (*)(CCorvane*, A...);
    using Args = std::tuple<CCorvane*, std::decay_t<A>...>;
};

}  // namespace

// Every member that has a flat function, as the library's documentation lists them. A wrapper
// that is missing, or whose parameters drifted from its member's, fails to compile here.
#define FLAT_MEMBERS(X)                                                                                            \
    X(ConnectRobot) X(DisconnectRobot) X(IsConnected) X(EnableApiControl) X(SetControlMode) X(SwitchChannel)       \
    X(SetProgStepMode) X(SetProgDirMode) X(SetSimuMode) X(PowerOn) X(PowerOff) X(ClearAlarm) X(SetSpeedRatio)      \
    X(GetControlMode) X(GetProgramState) X(GetSpeedRatio) X(IsPowerOn) X(GetForeChannelNum) X(Move2Home)          \
    X(Move2Joint) X(Move2Pos) X(Move2MultiPos) X(Line2Pos) X(Line2MultiPos) X(Circle2Pos) X(Jump2Pos) X(StopMove)  \
    X(StartJog) X(StopJog) X(SetCurCoordinate) X(GetCurCoordinate) X(CheckLinePosValid) X(CheckPtpPosValid)        \
    X(GetPos) X(GetJoint) X(FkSolver) X(IkSolver) X(GetAlarmState) X(GetAlarmList) X(GetAxisAlarm) X(GetAxisData)  \
    X(GetAllAxisSpeeds) X(GetMechUnitModel) X(GetWeldPackAndPLCStatus) X(GetDigitalIn) X(GetMultiDigitalIn)        \
    X(GetDigitalOut) X(GetMultiDigitalOut) X(SetDigitalOut) X(SetMultiDigitalOut) X(SetIntVariableByIndex)         \
    X(SetIntVariableByName) X(SetDoubleVariableByIndex) X(SetDoubleVariableByName) X(SetBoolVariableByIndex)       \
    X(SetBoolVariableByName) X(SetStringVariableByIndex) X(SetStringVariableByName) X(GetIntVariableByIndex)       \
    X(GetIntVariableByName) X(GetDoubleVariableByIndex) X(GetDoubleVariableByName) X(GetBoolVariableByIndex)       \
    X(GetBoolVariableByName) X(GetStringVariableByIndex) X(GetStringVariableByName) X(SetPoseVariableByIndex)      \
    X(SetPoseVariableByName) X(SetJointVariableByIndex) X(SetJointVariableByName) X(SetVariableName)               \
    X(GetPoseVariableByIndex) X(GetPoseVariableByName) X(GetJointVariableByIndex) X(GetJointVariableByName)        \
    X(SetIntVariables) X(SetDoubleVariables) X(SetBoolVariables) X(SetStringVariables) X(SetPoseVariables)         \
    X(SetJointVariables) X(GetIntVariables) X(GetDoubleVariables) X(GetBoolVariables) X(GetStringVariables)        \
    X(GetPoseVariables) X(GetJointVariables) X(SetToolCoordinateByIndex) X(SetToolCoordinateByName)                \
    X(SetWorkpieceCoordinateByIndex) X(SetWorkpieceCoordinateByName) X(GetToolCoordinateByIndex)                   \
    X(GetToolCoordinateByName) X(GetWorkpieceCoordinateByIndex) X(GetWorkpieceCoordinateByName) X(LoadProgram)     \
    X(StartProgram) X(PauseProgram) X(ResetProgram) X(GetLoadedProg) X(SendProgram) X(GetParaValueCommon)         \
    X(GetRobotRunTime) X(SetSafetyZone) X(GetSafetyZone) X(SetSafetyZonesEnabled) X(ChannelSafetyZoneOperation)   \
    X(SetEnvelop) X(GetEnvelop) X(SetEnvelopEnabled)

// decltype(&Corvane::name) compiles only if exactly one free function has that name. For example,
// a member int CCorvane::F(int, double&) requires the flat F to be int (*)(CCorvane*, int,
// double&), down to the reference.
#define CHECK_SIGNATURE(name)                                                                         \
    static_assert(std::is_same<decltype(&Corvane::name), FlatOf<decltype(&CCorvane::name)>::type>::value, \
                  "flat " #name " differs from its member");
// Expands to one static_assert per listed name, so every check happens at compile time and the
// test binary carries none of it.
FLAT_MEMBERS(CHECK_SIGNATURE)

#define COUNT_ONE(name) +1
static_assert(0 FLAT_MEMBERS(COUNT_ONE) == 110, "every member listed");

// The watched controller serves a connected object of slot 0: a wrapper that reached
// any object or slot proxy with a null pointer would show as traffic there.
TEST_F(ConnectedRobot, NullObjectGivesOneThousandWithoutTraffic) {
    // Taken before the null calls so that only connections they might open are compared
    // afterwards.
    const int accepted = controller.connectionsAccepted();
// Value-initialized Args gives a null object pointer and a zero or empty value for every
// parameter. std::apply hands the tuple's elements over as lvalues, so reference parameters bind
// to the tuple's own storage. The member name is streamed out so a failure names its wrapper.
#define CALL_WITH_NULL(name)                                                                    \
    {                                                                                           \
        FlatOf<decltype(&CCorvane::name)>::Args args{};                                         \
        EXPECT_EQ(std::apply([](auto&... a) { return Corvane::name(a...); }, args), 1000) << #name; \
    }
    // Expands to 110 blocks, one per member, a count the static_assert above holds the list to.
    FLAT_MEMBERS(CALL_WITH_NULL)
    EXPECT_EQ(DestoryCCorvane(nullptr), 1000);
    // None of the 111 null calls reached the controller.
    EXPECT_EQ(controller.callCount(), 0u);
    // No null call opened a new connection either.
    EXPECT_EQ(controller.connectionsAccepted(), accepted);
    // The fixture's own object, in slot 0, is still connected, so no null call disturbed a slot.
    EXPECT_TRUE(robot.IsConnected()) << "the slot was dropped";
    // IsConnected makes exactly one call, so the count moving from 0 to 1 proves the watch does
    // see this object's traffic and the earlier zero was not a blind watch.
    EXPECT_EQ(controller.callCount(), 1u) << "the watch sees no traffic at all";
}

// The current count is process-wide and is compared relative to its starting value, because the
// fixtures of other tests may still hold objects.
TEST(FlatFunctions, CreateAndDestroyKeepTheCount) {
    const unsigned int before = GetCurrentConnectionCount();
    EXPECT_EQ(GetMaxConnectionCount(), 100u);
    // With a maximum of 100, the valid slots are 0 to 99, so 100 is the first one refused.
    EXPECT_EQ(CreateCCorvane(100), nullptr);
    // A slot far past the maximum, beyond a signed int's range, is also refused.
    EXPECT_EQ(CreateCCorvane(4000000000u), nullptr);
    EXPECT_EQ(GetCurrentConnectionCount(), before);
    // Slots 99 and 0 are the two ends of the valid range.
    CCorvane* a = CreateCCorvane(99);
    CCorvane* b = CreateCCorvane(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetCurrentConnectionCount(), before + 2);
    // A new object starts unconnected: 0 here, against 1 for the connected object further down.
    EXPECT_EQ(Corvane::IsConnected(a), 0);
    // Disconnecting an object that never connected still succeeds.
    EXPECT_EQ(Corvane::DisconnectRobot(a), 0);
    EXPECT_EQ(DestoryCCorvane(a), 0);
    EXPECT_EQ(DestoryCCorvane(b), 0);
    EXPECT_EQ(GetCurrentConnectionCount(), before);
}

// Each wrapper returns its member's own code, errors included, and fills its output arguments.
TEST_F(ConnectedRobot, FlatWrappersPassTheMembersResultOn) {
    EXPECT_EQ(Corvane::IsConnected(&robot), 1);
    EXPECT_EQ(Corvane::PowerOn(&robot), 4);  // no control yet, as the member answers
    // Control is needed before the speed ratio's value is checked at all.
    grantControl();
    // 101 is past the ratio's range, and the member answers 14.
    EXPECT_EQ(Corvane::SetSpeedRatio(&robot, 101), 14);
    // Starts true so that a wrapper that failed to pass the reference through would leave it true.
    bool on = true;
    EXPECT_EQ(Corvane::IsPowerOn(&robot, on), 0);
    EXPECT_FALSE(on);
    EXPECT_EQ(Corvane::DisconnectRobot(&robot), 0);
    EXPECT_EQ(Corvane::IsConnected(&robot), 0);
}
