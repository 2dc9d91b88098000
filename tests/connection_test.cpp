// The connection object: slots, connect and disconnect, the probe, the
// workpiece-frame count, the permission query, the lock and copies.
#include <gtest/gtest.h>

#include <climits>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Faults.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"
#include "support/Waiting.hpp"
#include "support/Wire.hpp"

using namespace testsupport;
using Corvane::CCorvane;
using Corvane::MemberAccess;
using testsupport::ConnectedRobot;

namespace {

// Builds a raw readSysVar answer frame: the header bytes as they stand, then the archived success
// flag and out vector. Tests use it to hand the library answers the simulator never gives, such as
// a false flag or a vector of the wrong length.
std::vector<char> wobjAnswer(bool ok, std::vector<char> bytes) {
    std::vector<char> body = {2, 3, 0, 0, 0, 0};
    SF::Archive ar(body);
    // The flag goes in first and the vector after it, the same order in which the library's reply
    // is read.
    ar & ok & bytes;
    ar.finish();
    return body;
}

// The longest these tests wait for the fake controller to see the close of a connection
// that the library has closed already: the wait ends as soon as the fake notices, so the
// limit only bounds how long a test whose connection was never closed takes to fail.
constexpr int kWaitForCloseLimitMs = 2000;

}  // namespace

// A second object on slot 3 shares the connected slot's proxy. It must still report not connected
// and answer 2 without sending, leave its outputs untouched, and keep the default workpiece-frame
// count of 200.
TEST(Connection, NewObjectOfAUsedSlotSendsNothing) {
    fake::FakeController controller;
    CCorvane connected(3);
    ASSERT_EQ(connected.ConnectRobot(controller.ip()), 0);
    // Cleared so that only calls made through the fresh object count toward the zero checked
    // below.
    controller.clearCalls();

    CCorvane fresh(3);
    EXPECT_FALSE(fresh.IsConnected());
    bool on = true;
    EXPECT_EQ(fresh.IsPowerOn(on), 2);
    EXPECT_TRUE(on);
    // Preset to 7 so that an overwritten output would show.
    Corvane::ProgramState state = Corvane::ProgramState(7);
    EXPECT_EQ(fresh.GetProgramState(state), 2);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(controller.callCount(), 0u);
    EXPECT_EQ(MemberAccess(fresh).wobjNum(), 200);
#if CORVANE_TEST_INTERNALS
    EXPECT_FALSE(MemberAccess(fresh).robotIp());
#endif
    // Empties slot 3 so that later tests using that slot start from nothing.
    connected.DisconnectRobot();
}

// The simulator answers WOBJ_NUM with 16. Connecting sends the getVELTType probe first, then reads
// WOBJ_NUM on channel -1 into a four-byte zero buffer.
TEST(Connection, ConnectReadsTheWorkpieceFrameCount) {
    fake::FakeController controller;
    fake::SimController sim(controller);
    CCorvane robot(4);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_TRUE(robot.IsConnected());
    EXPECT_EQ(MemberAccess(robot).wobjNum(), 16);
#if CORVANE_TEST_INTERNALS
    EXPECT_EQ(MemberAccess(robot).robotIp(), controller.address());
#endif
    auto calls = controller.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, methodId("getVELTType"));
    EXPECT_EQ(calls[1].id, methodId("readSysVar"));
    auto& args = calls[1].argsOf<methodId("readSysVar")>();
    EXPECT_EQ(std::get<0>(args), "WOBJ_NUM");
    EXPECT_EQ(std::get<1>(args), -1);
    EXPECT_EQ(std::get<2>(args), std::vector<char>(4, 0));
    robot.DisconnectRobot();
}

TEST(Connection, WorkpieceFrameCountKeepsItsValueUnlessReadInFull) {
    struct Case {
        const char* name;
        std::vector<char> answer;
        int expected;
    };
    // Only a true flag with at least four bytes replaces the default 200. Four bytes of -1 read as
    // -1. {9, 1, 0, 0, 7, 7} reads its first four bytes as 9 + 1*256 = 265 and ignores the bytes
    // after them.
    const Case cases[] = {
        {"false answer", wobjAnswer(false, {5, 0, 0, 0}), 200},
        {"two bytes only", wobjAnswer(true, {5, 0}), 200},
        {"empty", wobjAnswer(true, {}), 200},
        // true without the vector: the vector keeps the four zero bytes it was sent with.
        {"no out value at all", {2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2}, 0},
        {"negative", wobjAnswer(true, {-1, -1, -1, -1}), -1},
        {"longer than four bytes", wobjAnswer(true, {9, 1, 0, 0, 7, 7}), 265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeController controller;
        CCorvane robot(4);
        // The raw frame replaces the simulated answer. In every case the answer arrives, so
        // ConnectRobot still returns 0 and the object is flagged connected.
        controller.react(methodId("readSysVar"), fake::Reaction::rawFrame(c.answer));
        EXPECT_EQ(robot.ConnectRobot(controller.ip()), 0);
        EXPECT_TRUE(MemberAccess(robot).connected());
        EXPECT_EQ(MemberAccess(robot).wobjNum(), c.expected);
        robot.DisconnectRobot();
    }
    // A false answer on a later connection keeps what the earlier one read.
    fake::FakeController controller;
    fake::SimController sim(controller);
    CCorvane robot(4);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    // This reaction only applies to the second connect; the first one has already stored 16 from
    // the simulator.
    controller.react(methodId("readSysVar"), fake::Reaction::rawFrame(wobjAnswer(false, {1, 0, 0, 0})));
    EXPECT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(MemberAccess(robot).wobjNum(), 16);
    robot.DisconnectRobot();
}

// Dropping the connection during the WOBJ_NUM read makes ConnectRobot answer 3. The object stays
// flagged connected with the count at 200, its lock is released, and IsConnected still reports
// true.
TEST(Connection, BrokenWorkpieceFrameReadAnswersThreeAndStaysConnected) {
    fake::FakeController controller;
    CCorvane robot(4);
    controller.react(methodId("readSysVar"), fake::Reaction::drop());
    EXPECT_EQ(robot.ConnectRobot(controller.ip()), 3);
    EXPECT_TRUE(MemberAccess(robot).connected());
    EXPECT_EQ(MemberAccess(robot).wobjNum(), 200);
    EXPECT_TRUE(lockIsFree(robot));
    EXPECT_TRUE(robot.IsConnected());
    robot.DisconnectRobot();
}

// Nothing listens on the reserved address, so the connect is refused within two seconds and
// answers 1. The slot keeps its client and init entries until DisconnectRobot clears them.
TEST(Connection, NothingListeningAnswersOnePromptlyAndKeepsTheProxy) {
    fake::ReservedLoopbackAddress reserved;
    std::string nowhere = reserved.address();
    CCorvane robot(6);
    Stopwatch watch;
    EXPECT_EQ(robot.ConnectRobot(&nowhere[0]), 1);
    EXPECT_LT(watch.elapsedMs(), 2000) << "a refused connection fails at once";
    EXPECT_FALSE(robot.IsConnected());
    EXPECT_FALSE(MemberAccess(robot).connected());
#if CORVANE_TEST_INTERNALS
    EXPECT_NE(Corvane::m_rcf_client[6], nullptr);
    EXPECT_NE(Corvane::m_rcf_init[6], nullptr);
#endif
    bool on;
    EXPECT_EQ(robot.IsPowerOn(on), 2);
    EXPECT_TRUE(lockIsFree(robot));
    robot.DisconnectRobot();
#if CORVANE_TEST_INTERNALS
    EXPECT_EQ(Corvane::m_rcf_client[6], nullptr);
    EXPECT_EQ(Corvane::m_rcf_init[6], nullptr);
#endif
}

// A second connect on the same slot opens a new connection and deletes the first proxy, so the
// open count settles back to one. Connecting leaves curr_connection_count as it was; only
// constructing and destroying objects moves it.
TEST(Connection, ConnectingAgainReplacesTheProxy) {
    fake::FakeController controller;
    CCorvane robot(7);
    const auto count = Corvane::curr_connection_count;
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(controller.openConnections(), 1u);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(controller.connectionsAccepted(), 2);
    EXPECT_TRUE(waitFor([&] { return controller.openConnections() == 1; }, kWaitForCloseLimitMs)) << "the first proxy was not deleted";
    EXPECT_EQ(Corvane::curr_connection_count, count);
    robot.DisconnectRobot();
    EXPECT_TRUE(waitFor([&] { return controller.openConnections() == 0; }, kWaitForCloseLimitMs));
}

// Objects a and b share slot 5, so b's connect replaces the proxy a created. From then on a's
// calls reach the second controller, and the first controller's connection closes.
TEST(Connection, ObjectsOfOneSlotShareItsProxy) {
    fake::FakeController first, second;
    CCorvane a(5), b(5);
    ASSERT_EQ(a.ConnectRobot(first.ip()), 0);
    ASSERT_EQ(b.ConnectRobot(second.ip()), 0);
    first.clearCalls();
    second.clearCalls();
    EXPECT_TRUE(MemberAccess(a).connected());
    bool on;
    EXPECT_EQ(a.IsPowerOn(on), 0);
    EXPECT_EQ(first.callCount(), 0u);
    EXPECT_EQ(second.callIds(), std::vector<int>({methodId("isPowerOn")}));
    EXPECT_TRUE(waitFor([&] { return first.openConnections() == 0; }, kWaitForCloseLimitMs));

    // An object whose slot another object emptied fails like a lost connection.
    b.DisconnectRobot();
    EXPECT_TRUE(MemberAccess(a).connected());
    // The connected flag is still set on a, so the member gets past the connected check and fails
    // on the emptied slot with 3 rather than 2. The second controller's single call is the earlier
    // isPowerOn.
    EXPECT_EQ(a.IsPowerOn(on), 3);
    EXPECT_FALSE(a.IsConnected());
    EXPECT_FALSE(a.HasControlPermission());
    EXPECT_TRUE(lockIsFree(a));
    EXPECT_EQ(second.callCount(), 1u);
}

// Destroying a connected object lowers curr_connection_count but neither disconnects nor deletes
// the slot's proxy. That connection stays open until a later connect on slot 8 replaces it.
TEST(Connection, DestroyingAConnectedObjectLeavesTheSlotConnected) {
    fake::FakeController controller;
    const auto count = Corvane::curr_connection_count;
    {
        CCorvane robot(8);
        EXPECT_EQ(Corvane::curr_connection_count, count + 1);
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    }
    EXPECT_EQ(Corvane::curr_connection_count, count);
#if CORVANE_TEST_INTERNALS
    ASSERT_NE(Corvane::m_rcf_client[8], nullptr);
#endif
    EXPECT_EQ(controller.openConnections(), 1u);
    fake::FakeController other;
    CCorvane next(8);
    ASSERT_EQ(next.ConnectRobot(other.ip()), 0);
    EXPECT_TRUE(waitFor([&] { return controller.openConnections() == 0; }, kWaitForCloseLimitMs)) << "the old proxy was not deleted";
    next.DisconnectRobot();
}

// With the controller stopped and destroyed, IsConnected reports false and the member call answers
// 3. The object's own flag stays set.
TEST(Connection, ControllerGoneMeansNotConnectedAndThree) {
    auto controller = std::make_unique<fake::FakeController>();
    CCorvane robot(10);
    ASSERT_EQ(robot.ConnectRobot(controller->ip()), 0);
    controller->stop();
    controller.reset();
    EXPECT_FALSE(robot.IsConnected());
    EXPECT_TRUE(MemberAccess(robot).connected()) << "only DisconnectRobot clears the flag";
    bool on;
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    EXPECT_TRUE(robot.HasControlPermission()) << "a failed query lets the member's own call report the failure";
    EXPECT_TRUE(lockIsFree(robot));
    robot.DisconnectRobot();
}

// Slots from 100 upward are refused before any network work. Connect answers 1, queries answer 2
// or false, disconnect and both kinds of copy still run, the copy reports not connected, and the
// controller accepts nothing.
TEST(Connection, SlotNumbersPastTheTablesAreRefused) {
    fake::FakeController controller;
    for (unsigned slot : {100u, 101u, 4096u, UINT_MAX}) {
        SCOPED_TRACE(slot);
        CCorvane robot(slot);
        EXPECT_EQ(robot.ConnectRobot(controller.ip()), 1);
        EXPECT_FALSE(robot.IsConnected());
        EXPECT_FALSE(robot.HasControlPermission());
        bool on;
        EXPECT_EQ(robot.IsPowerOn(on), 2);
        robot.DisconnectRobot();
        CCorvane copy(robot);
        copy = robot;
        EXPECT_FALSE(copy.IsConnected());
    }
    EXPECT_EQ(controller.connectionsAccepted(), 0);
}

// A null address is refused with 1 and the object stays unconnected.
TEST(Connection, NullAddressAnswersOne) {
    CCorvane robot(11);
    EXPECT_EQ(robot.ConnectRobot(nullptr), 1);
    EXPECT_FALSE(robot.IsConnected());
    robot.DisconnectRobot();
}

// Copies, whether constructed or assigned, take the slot index and workpiece-frame count but not a
// held lock. The live object count rises with the constructed copy and falls when it is destroyed.
TEST(Connection, CopiesShareTheSlotButNotAHeldLock) {
    fake::FakeController controller;
    CCorvane source(12);
    ASSERT_EQ(source.ConnectRobot(controller.ip()), 0);
    // The source holds its lock through both copies, so a copied lock state would show in the
    // copies.
    MemberAccess(source).lock();
    CCorvane assigned(13);
    assigned = source;
    const auto count = Corvane::curr_connection_count;
    {
        CCorvane constructed(source);
        EXPECT_EQ(Corvane::curr_connection_count, count + 1);
#ifndef _WIN32  // Windows copies share the source's kernel mutex by design
        EXPECT_TRUE(lockIsFree(constructed));
#endif
        EXPECT_EQ(MemberAccess(constructed).index(), 12u);
    }
    EXPECT_EQ(Corvane::curr_connection_count, count);
#ifndef _WIN32
    EXPECT_TRUE(lockIsFree(assigned)) << "the copy's lock starts out held";
#endif
    // Released before the calls below, since on Windows the copies share this mutex.
    MemberAccess(source).unlock();
    controller.clearCalls();
    bool on;
    EXPECT_EQ(assigned.IsPowerOn(on), 0);
    EXPECT_EQ(MemberAccess(assigned).index(), 12u);
    EXPECT_EQ(MemberAccess(assigned).wobjNum(), MemberAccess(source).wobjNum());
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("isPowerOn")}));
    source.DisconnectRobot();
    EXPECT_EQ(assigned.IsPowerOn(on), 3) << "the copy's slot was emptied through the source";
}

#if CORVANE_TEST_INTERNALS
// runMember with Permission::Required queries GetVELTState first. Without control it answers 4,
// runs neither the body nor powerOn, and leaves the lock free. With control the body runs, and its
// own 16 comes back from powerOn's false answer.
TEST_F(ConnectedRobot, PermissionGateAnswersFourWithoutTakingTheLock) {
    controller.handle("powerOn", [] { return false; });
    bool ran = false;
    auto gated = [&] {
        return Corvane::runMember(robot, Corvane::Permission::Required, [&](MemberAccess& a) {
            ran = true;
            // locked runs the lambda on the proxy under the object's lock; powerOn's answer picks
            // 0 or 16.
            return Corvane::locked(a, [](Corvane::Proxy& p) { return bool(p.powerOn()); }) ? 0 : 16;
        });
    };
    EXPECT_EQ(gated(), 4);
    EXPECT_FALSE(ran);
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("GetVELTState")}));
    EXPECT_TRUE(lockIsFree(robot));

    grantControl();
    controller.clearCalls();
    EXPECT_EQ(gated(), 16);
    EXPECT_TRUE(ran);
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("GetVELTState"), methodId("powerOn")}));
}
#endif

// The control flag is read at index 6. Six flags, even all true, mean no control. With seven flags
// the answer follows index 6, which this handler sets only when channel -1 was sent.
TEST_F(ConnectedRobot, ShortControlFlagsMeanNoControl) {
    controller.handle("GetVELTState", [](std::vector<bool>& b, std::vector<int>&, std::vector<float>&,
                                         std::vector<std::string>&, int&) { b.assign(6, true); });
    EXPECT_FALSE(robot.HasControlPermission());
    controller.handle("GetVELTState", [](std::vector<bool>& b, std::vector<int>&, std::vector<float>&,
                                         std::vector<std::string>&, int& channel) {
        b.assign(7, false);
        b[6] = channel == -1;
    });
    EXPECT_TRUE(robot.HasControlPermission());
}

// dropAtEveryCall drops the connection at each remote call of a member in turn and checks the
// result. For ConnectRobot a drop at call 1, the probe, gives 1, and a drop at any later call
// gives 3. On a drop IsConnected gives false and HasControlPermission gives true.
TEST(ConnectionFaults, EveryRemoteCallOfTheConnectionMembers) {
    fake::FakeController controller;
    fake::SimController sim(controller);
    CCorvane robot(14);
    // ConnectRobot: the probe failing gives 1, the workpiece-frame read 3.
    dropAtEveryCall(controller, robot, [&] { return robot.ConnectRobot(controller.ip()); },
                    [](std::size_t k) { return k == 1 ? 1 : 3; });
    // The member runs with drops above; this connect runs in full before the other members are
    // exercised.
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    dropAtEveryCall(controller, robot, [&] { return int(robot.IsConnected()); }, [](std::size_t) { return 0; });
    dropAtEveryCall(controller, robot, [&] { return int(robot.HasControlPermission()); },
                    [](std::size_t) { return 1; });
    dropAtEveryCall(controller, robot, [&] {
        bool on;
        return robot.IsPowerOn(on);
    });
    dropAtEveryCall(controller, robot, [&] {
        Corvane::ProgramState state;
        return robot.GetProgramState(state);
    });
    robot.DisconnectRobot();
}
