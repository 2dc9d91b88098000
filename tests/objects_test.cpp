// Objects and slots through the public class: copies, the address a connection keeps,
// reconnects and disconnects through other objects of the same slot, destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/AllocationProbe.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"
#include "support/Waiting.hpp"
#if !defined(_WIN32)
#include "support/Programs.hpp"
#endif

#if CORVANE_TEST_INTERNALS
#include "../src/member.hpp"
#include "../src/platform.hpp"
#endif

using Corvane::CCorvane;
using testsupport::ConnectedRobot;

namespace {

// The simulated controller reports 16 workpiece frames: numbers up to 19 are accepted.
int moveWithWorkpiece(CCorvane& robot, unsigned int wobj) {
    return robot.Move2Pos(Corvane::RobotPos(0, 0, 0, 0, 0, 0), 0, wobj, 10, 0, -1, false);
}

struct CopyCase {
    const char* name;
    std::function<std::unique_ptr<CCorvane>(CCorvane& source)> copy;
};

// Connects `object` on a thread of its own. On Linux each of the connect's allocations
// waits a little first, at random, so that connects started together interleave in ever
// other orders.
std::thread connectInterleaved(CCorvane& object, char* address, int* result = nullptr) {
    return std::thread([&object, address, result] {
#if CORVANE_TEST_INTERNALS
        testsupport::AllocationPauses pauses(100);
#endif
        const int answer = object.ConnectRobot(address);
        if (result) *result = answer;
    });
}

const CopyCase kCopyCases[] = {
    {"copy constructor", [](CCorvane& source) { return std::make_unique<CCorvane>(source); }},
    {"copy assignment to an object of another slot",
     [](CCorvane& source) {
         auto target = std::make_unique<CCorvane>(9);
         *target = source;
         return target;
     }},
    {"copy assignment to a connected object of another slot",
     [](CCorvane& source) {
         auto target = std::make_unique<CCorvane>(source);
         CCorvane other(9);
         *target = other;  // unconnected, slot 9
         *target = source;
         return target;
     }},
};

}  // namespace

// A copy of a connected object is connected to the same slot and keeps the controller's
// workpiece-frame count.
TEST_F(ConnectedRobot, CopiesWorkLikeTheirSource) {
    grantControl();
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CCorvane> copy = c.copy(robot);
        controller.clearCalls();
        unsigned int ratio = 0;
        EXPECT_EQ(copy->GetSpeedRatio(ratio), 0);
        EXPECT_FALSE(controller.calls().empty()) << "the copy did not reach the controller";
        EXPECT_EQ(moveWithWorkpiece(*copy, 19), 0);
        EXPECT_EQ(moveWithWorkpiece(*copy, 20), 14) << "the copy forgot the workpiece-frame count";
        copy.reset();
        EXPECT_EQ(robot.GetSpeedRatio(ratio), 0) << "destroying the copy changed its source";
    }
}

// A ConnectRobot that fails leaves the object unconnected, also when it was connected:
// its members answer 2 without traffic, not 3 through the slot's new proxy.
TEST_F(ConnectedRobot, FailedConnectLeavesAConnectedObjectUnconnected) {
    fake::ReservedLoopbackAddress reserved;
    std::string nowhere = reserved.address();
    EXPECT_EQ(robot.ConnectRobot(&nowhere[0]), 1);
    EXPECT_FALSE(robot.IsConnected());
    unsigned int ratio = 0;
    EXPECT_EQ(robot.GetSpeedRatio(ratio), 2);

    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(robot.ConnectRobot(nullptr), 1);
    EXPECT_FALSE(robot.IsConnected());
    controller.clearCalls();
    EXPECT_EQ(robot.GetSpeedRatio(ratio), 2);
    EXPECT_EQ(controller.callCount(), 0u);
}

// Destroying an object, through DestoryCCorvane or its destructor, leaves the slot
// connected for the other objects of the slot.
TEST_F(ConnectedRobot, DestroyingAnObjectLeavesTheSlotToTheOthers) {
    CCorvane* made = Corvane::CreateCCorvane(0);
    ASSERT_NE(made, nullptr);
    *made = robot;
    CCorvane* other = Corvane::CreateCCorvane(0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Corvane::DestoryCCorvane(other), 0);
    EXPECT_EQ(Corvane::DestoryCCorvane(made), 0);
    { CCorvane scoped(robot); }
    controller.clearCalls();
    unsigned int ratio = 0;
    EXPECT_EQ(robot.GetSpeedRatio(ratio), 0);
    EXPECT_EQ(controller.openConnections(), 1u);
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}

#if CORVANE_TEST_INTERNALS
// The address ConnectRobot was given stays with the library after the caller's text is
// overwritten and freed: the transfer never reads the caller's buffer later.
TEST(ObjectAddress, OutlivesTheCallersText) {
    fake::FakeController controller;
    CCorvane robot(15);
    char* text = new char[controller.address().size() + 1];
    std::strcpy(text, controller.address().c_str());
    ASSERT_EQ(robot.ConnectRobot(text), 0);
    std::memset(text, 'x', controller.address().size());
    delete[] text;
    CCorvane copy(robot);
    EXPECT_EQ(Corvane::MemberAccess(robot).robotIp(), controller.address());
    EXPECT_EQ(Corvane::MemberAccess(copy).robotIp(), controller.address());
    robot.DisconnectRobot();
    EXPECT_EQ(Corvane::MemberAccess(robot).robotIp(), controller.address()) << "a disconnect forgets nothing";
    EXPECT_FALSE(Corvane::MemberAccess(*std::make_unique<CCorvane>(15)).robotIp())
        << "an object never given an address has none";
}

// Two objects of one slot connecting at the same moment to two controllers: whichever
// connection the slot ends up with, the address the transfer takes is the one that
// connection was made for.
TEST(ObjectAddress, ASlotsConnectionAndAddressChangeTogether) {
    fake::FakeController first;
    fake::FakeController second;
    constexpr int kRounds = 300;
    int mismatches = 0;
    for (int round = 0; round < kRounds; ++round) {
        CCorvane a(16);
        CCorvane b(16);
        std::thread connectA = connectInterleaved(a, first.ip());
        std::thread connectB = connectInterleaved(b, second.ip());
        connectA.join();
        connectB.join();
        // One call through the slot, as any member makes it, shows where its connection leads.
        const std::size_t before[] = {first.callCount(methodId("isPowerOn")), second.callCount(methodId("isPowerOn"))};
        Corvane::MemberAccess access(a);
        ASSERT_NO_THROW(Corvane::locked(access, [](Corvane::Proxy& p) { return bool(p.isPowerOn()); }));
        const bool reachedFirst = first.callCount(methodId("isPowerOn")) == before[0] + 1;
        const bool reachedSecond = second.callCount(methodId("isPowerOn")) == before[1] + 1;
        ASSERT_NE(reachedFirst, reachedSecond);
        const std::string connectedTo = reachedFirst ? first.address() : second.address();
        for (CCorvane* object : {&a, &b})
            if (Corvane::MemberAccess(*object).robotIp() != connectedTo) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "of " << kRounds << " rounds";
}

// A connect whose own connection another object of the slot replaced before its probe
// answers for its own connection: 1, its object unconnected, and the slot keeps the other
// object's connection and address. Here the probe of the connect to an address where
// nothing listens waits for its object's lock while the other object connects the slot
// to a live controller.
TEST(ObjectAddress, AConnectReplacedBeforeItsProbeAnswersForItsOwnConnection) {
    fake::FakeController live;
    fake::ReservedLoopbackAddress nothingListens;
    std::string deadIp = nothingListens.address();
    constexpr unsigned int kSlot = 17;
    CCorvane a(kSlot);
    CCorvane b(kSlot);
    a.DisconnectRobot();
    Corvane::MemberAccess objectLock(a);
    objectLock.lock();
    int result = -1;
    std::thread connectA([&] { result = a.ConnectRobot(&deadIp[0]); });
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return Corvane::platform::readShared(Corvane::m_rcf_client[kSlot]) != nullptr; }))
        << "the connect never put its connection into the slot";
    EXPECT_EQ(b.ConnectRobot(live.ip()), 0);
    objectLock.unlock();
    connectA.join();
    EXPECT_EQ(result, 1) << "the connect answered for the other object's connection";
    EXPECT_FALSE(a.IsConnected());
    live.clearCalls();
    unsigned int ratio = 0;
    EXPECT_EQ(a.GetSpeedRatio(ratio), 2);
    EXPECT_EQ(live.callCount(), 0u);
    EXPECT_EQ(b.GetSpeedRatio(ratio), 0);
    EXPECT_EQ(live.callIds(), std::vector<int>({methodId("getSpeedPercent")})) << "the slot lost the live connection";
    for (CCorvane* object : {&a, &b}) EXPECT_EQ(Corvane::MemberAccess(*object).robotIp(), live.address());
    b.DisconnectRobot();
}

namespace {
std::function<void()> gOnPause;
void runOnPause(unsigned int) {
    if (gOnPause) gOnPause();
}
}  // namespace

// A member whose slot another object connects again while it runs (here between the
// polls of EnableApiControl) stops with 3: it sends nothing to the new controller.
TEST_F(ConnectedRobot, MemberStopsWhenAnotherObjectReconnectsItsSlot) {
    controller.handle("RequestHMIMaster", [] {});  // control never comes
    fake::FakeController second;
    CCorvane other(0);
    int pauses = 0;
    gOnPause = [&] {
        if (++pauses == 1) {
            EXPECT_EQ(other.ConnectRobot(second.ip()), 0);
        }
    };
    Corvane::platform::setPauseHook(runOnPause);
    const int result = robot.EnableApiControl(true);
    Corvane::platform::setPauseHook(nullptr);
    gOnPause = nullptr;
    EXPECT_EQ(result, 3);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(second.callIds(), std::vector<int>({methodId("getVELTType"), methodId("readSysVar")}))
        << "the member went on through the new connection";
    // The object itself goes on through the new connection with its next member.
    unsigned int ratio = 0;
    EXPECT_EQ(robot.GetSpeedRatio(ratio), 0);
}
#endif

// Objects of one slot connecting at once, two to a live controller and one to an address
// where nothing listens: whatever the others did meanwhile, the connect to the dead address
// never answers 0, and its object stays unconnected.
TEST(ObjectAddress, AConnectWhereNothingListensNeverSucceedsThroughAnotherObjectsConnection) {
    fake::FakeController live;
    fake::ReservedLoopbackAddress nothingListens;
    std::string deadIp = nothingListens.address();
    constexpr unsigned int kSlot = 18;
    constexpr int kRounds = 300;
    int deadSucceeded = 0;
    int deadLeftConnected = 0;
    for (int round = 0; round < kRounds; ++round) {
        CCorvane toDead(kSlot);
        CCorvane toLive[] = {CCorvane(kSlot), CCorvane(kSlot)};
        int deadResult = -1;
        std::vector<std::thread> connects;
        connects.push_back(connectInterleaved(toDead, &deadIp[0], &deadResult));
        for (CCorvane& object : toLive) connects.push_back(connectInterleaved(object, live.ip()));
        for (std::thread& t : connects) t.join();
        if (deadResult == 0) ++deadSucceeded;
        unsigned int ratio = 0;
        if (toDead.GetSpeedRatio(ratio) != 2) ++deadLeftConnected;
    }
    CCorvane(kSlot).DisconnectRobot();
    EXPECT_EQ(deadSucceeded, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(deadLeftConnected, 0) << "of " << kRounds << " rounds";
}

#if defined(CORVANE_FIELDWISE_PROGRAM)
// An application compiled against the class without a copy constructor copies connected
// objects field by field (by value, in a vector, by construction) and destroys them all:
// it must run clean (the sanitizer builds build the program with their checks).
TEST(FieldwiseCopies, ApplicationBuiltWithoutTheCopyConstructorRunsClean) {
    fake::FakeController controller;
    fake::SimController sim(controller);
    sim.update([](fake::SimState& s) { s.hasControl = true; });
    ASSERT_EQ(testsupport::runToEnd({CORVANE_FIELDWISE_PROGRAM, controller.ip(), "3"}), 0)
        << "128 + n: the program ended on signal n";
    EXPECT_GE(controller.connectionsAccepted(), 1);
    EXPECT_GE(controller.callCount(), 50u) << "the program did not run its members";
}
#endif
