// Peers that never answer: calls end at their time-out, never later.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "FakeController.hpp"
#include "RCF/ClientStub.hpp"
#include "RawPeer.hpp"
#include "TcpStates.hpp"
#include "support/Faults.hpp"
#include "support/HeldResolver.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace {

// The time-outs a new connection starts with, shortened while this object lives. The
// Windows DLL keeps its runtime's settings to itself: there the defaults stay in force.
class NewConnectionTimeOuts {
public:
#if CORVANE_TEST_INTERNALS
    NewConnectionTimeOuts(unsigned int connectMs, unsigned int callMs) : mConnectMs(connectMs), mCallMs(callMs) {
        RCF::setDefaultConnectTimeoutMs(connectMs);
        RCF::setDefaultRemoteCallTimeoutMs(callMs);
    }
#else
    NewConnectionTimeOuts(unsigned int, unsigned int) {}
#endif
    ~NewConnectionTimeOuts() {
        RCF::setDefaultConnectTimeoutMs(RCF::kDefaultConnectTimeoutMs);
        RCF::setDefaultRemoteCallTimeoutMs(RCF::kDefaultRemoteCallTimeoutMs);
    }
    NewConnectionTimeOuts(const NewConnectionTimeOuts&) = delete;
    NewConnectionTimeOuts& operator=(const NewConnectionTimeOuts&) = delete;

    // The time-outs in force for a new connection.
    long long connectMs() const { return mConnectMs; }
    long long callMs() const { return mCallMs; }

private:
    long long mConnectMs = RCF::kDefaultConnectTimeoutMs;
    long long mCallMs = RCF::kDefaultRemoteCallTimeoutMs;
};

// What a wait may run past its time-out; wine needs more.
constexpr long long kSlackMs = CORVANE_TEST_INTERNALS ? 1500 : 3000;

}  // namespace

#if CORVANE_TEST_INTERNALS
TEST_F(ConnectedRobot, UnansweredCallAnswersThreeAtTheCallTimeOut) {
    Corvane::m_rcf_client[0]->getClientStub().setRemoteCallTimeoutMs(300);
    controller.reactAlways(methodId("isPowerOn"), fake::Reaction::stall());
    bool on = true;
    Stopwatch watch;
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    EXPECT_GE(watch.elapsedMs(), 290);
    EXPECT_LT(watch.elapsedMs(), 5000);
    EXPECT_TRUE(on);
    EXPECT_TRUE(lockIsFree(robot));
    controller.reactAlways(methodId("isPowerOn"), fake::Reaction::answer());
    EXPECT_EQ(robot.IsPowerOn(on), 0);
}

// A controller given by name: a member's silent reconnect waits for the resolver no
// longer than the connect time-out, answers 3, and the next call connects again.
TEST(TimeOuts, UnansweredNameResolutionOfAReconnectAnswersThree) {
    fake::FakeController controller;
    HeldResolver resolver(controller.address());
    Corvane::CCorvane robot(18);
    std::string name = "controller.test";
    ASSERT_EQ(robot.ConnectRobot(&name[0]), 0);
    EXPECT_EQ(resolver.asked(), 1);
    Corvane::m_rcf_client[18]->getClientStub().setConnectTimeoutMs(100);
    controller.dropConnections();
    // Only a close the member finds at its idle check makes it reconnect (and resolve).
    ASSERT_TRUE(fake::waitUntilClientsSawTheClose(controller.address(), controller.port()));
    resolver.hold();
    bool on = true;
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    // The helper thread that asks may start only after the connect gave up.
    EXPECT_TRUE(resolver.waitUntilAsked(2));
    EXPECT_EQ(resolver.asked(), 2);
    EXPECT_EQ(resolver.answered(), 1) << "the member waited for the resolver";
    EXPECT_TRUE(lockIsFree(robot));
    resolver.release();
    // The next connect waits for a resolver thread of its own: on a busy machine it may
    // not run within the short time-out.
    Corvane::m_rcf_client[18]->getClientStub().setConnectTimeoutMs(RCF::kDefaultConnectTimeoutMs);
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    EXPECT_EQ(controller.connectionsAccepted(), 2);
    robot.DisconnectRobot();
}
#endif

TEST(TimeOuts, ConnectToAListenerThatNeverCompletesTheHandshakeAnswersOne) {
    NewConnectionTimeOuts timeOuts(300, RCF::kDefaultRemoteCallTimeoutMs);
    fake::SilentListener listener(fake::SilentListener::FullBacklog);
    Corvane::CCorvane robot(16);
    Stopwatch watch;
    EXPECT_EQ(robot.ConnectRobot(listener.ip()), 1);
    EXPECT_LT(watch.elapsedMs(), timeOuts.connectMs() + kSlackMs) << "bounded by the connect time-out";
    EXPECT_FALSE(robot.IsConnected());
    robot.DisconnectRobot();
}

TEST(TimeOuts, ConnectToAListenerThatNeverAnswersAnswersOneAtTheCallTimeOut) {
    NewConnectionTimeOuts timeOuts(RCF::kDefaultConnectTimeoutMs, 300);
    fake::SilentListener listener(fake::SilentListener::AcceptAndHold);
    Corvane::CCorvane robot(17);
    Stopwatch watch;
    EXPECT_EQ(robot.ConnectRobot(listener.ip()), 1);
    EXPECT_GE(watch.elapsedMs(), timeOuts.callMs() - 100);
    EXPECT_LT(watch.elapsedMs(), timeOuts.callMs() + kSlackMs);
    EXPECT_EQ(listener.accepted(), 1);
    EXPECT_TRUE(lockIsFree(robot));
    robot.DisconnectRobot();
}

#if CORVANE_TEST_INTERNALS
// The call time-out is one deadline for the whole call: an answer that arrives a byte
// at a time, or ping-backs that keep coming, each well within the time-out, still end
// the call at the time-out.
TEST_F(ConnectedRobot, CallTimeOutIsOneDeadlineForTheWholeCall) {
    // A ping-back frame (RCF error 80: the server is still working on the call).
    const std::vector<char> pingBack = framed(bytes({0, 1, 80, 0, 0, 0, 0, 0, 0, 0}));
    struct Case {
        const char* name;
        unsigned int timeoutMs;
        fake::Reaction reaction;
        int result;
    };
    const Case cases[] = {
        {"answer complete within the time-out", 5000, fake::Reaction::drip(2), 0},
        // getPose's answer (64 bytes of values and the framing) takes over 2.5 s to drip.
        {"answer still dripping at the time-out", 300, fake::Reaction::drip(40), 3},
        {"ping-backs every 40 ms and no answer", 300, fake::Reaction::rawBytesEvery(pingBack, 40), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvane::m_rcf_client[0]->getClientStub().setRemoteCallTimeoutMs(c.timeoutMs);
        controller.react(methodId("getPose"), c.reaction);
        Corvane::RobotPos pos;
        Stopwatch watch;
        EXPECT_EQ(robot.GetPos(pos), c.result);
        if (c.result == 3) {
            EXPECT_GE(watch.elapsedMs(), 290);
            EXPECT_LT(watch.elapsedMs(), 1500) << "the call went on past its time-out";
        }
        EXPECT_TRUE(lockIsFree(robot));
    }
}
#endif

#if CORVANE_TEST_INTERNALS
// LoadProgram's five-minute time-out is set right before the load, is in force during the
// load itself, and stays for every later call of the slot, whatever the load answered.
TEST_F(ConnectedRobot, LoadTimeOutIsInForceDuringTheLoadAndStays) {
    grantControl();
    RCF::ClientStub* stub = &Corvane::m_rcf_client[0]->getClientStub();
    std::mutex seenMutex;
    std::vector<std::string> seen;
    controller.observeCalls([&, stub](int, const std::string& method) {
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.push_back(method + " " + std::to_string(stub->getRemoteCallTimeoutMs()));
    });
    char name[] = "weld.prg";
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "load accepted" : "load refused");
        stub->setRemoteCallTimeoutMs(10000);
        seen.clear();
        controller.handle("loadProgram", [accepted](unsigned int&, const std::string&, std::string&, int&) {
            return accepted;
        });
        EXPECT_EQ(robot.LoadProgram(name, -1), accepted ? 0 : 13);
        Corvane::ProgramState state;
        EXPECT_EQ(robot.GetProgramState(state), 0);
        std::lock_guard<std::mutex> lock(seenMutex);
        EXPECT_EQ(seen, (std::vector<std::string>{"GetVELTState 10000", "GetSharedRootPath 10000",
                                                  "getCurrentChannel 10000", "loadProgram 300000",
                                                  "getProgState 300000"}));
    }
    controller.observeCalls(nullptr);
}
#endif
