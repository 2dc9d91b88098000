// Peers that never answer: calls end at their time-out, never later.
#include <gtest/gtest.h>

#include "FakeController.hpp"
#include "RawPeer.hpp"
#include "support/Faults.hpp"
#include "support/HeldResolver.hpp"
#include "support/Fixtures.hpp"
#include "support/Internals.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

#if CORVANE_TEST_INTERNALS
TEST_F(ConnectedRobot, UnansweredCallAnswersThreeAtTheCallTimeOut) {
    Corvane::m_rcf_client[0]->getClientStub().setRemoteCallTimeoutMs(300);
    controller.reactAlways(6, fake::Reaction::stall());
    bool on = true;
    Stopwatch watch;
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    EXPECT_GE(watch.elapsedMs(), 290);
    EXPECT_LT(watch.elapsedMs(), 5000);
    EXPECT_TRUE(on);
    EXPECT_TRUE(lockIsFree(robot));
    controller.reactAlways(6, fake::Reaction::answer());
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
    resolver.hold();
    bool on = true;
    EXPECT_EQ(robot.IsPowerOn(on), 3);
    EXPECT_EQ(resolver.asked(), 2);
    EXPECT_EQ(resolver.answered(), 1) << "the member waited for the resolver";
    EXPECT_TRUE(lockIsFree(robot));
    resolver.release();
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    EXPECT_EQ(controller.connectionsAccepted(), 2);
    robot.DisconnectRobot();
}
#endif

TEST(TimeOuts, ConnectToAListenerThatNeverCompletesTheHandshakeAnswersOne) {
    fake::SilentListener listener(fake::SilentListener::FullBacklog);
    Corvane::CCorvane robot(16);
    Stopwatch watch;
    EXPECT_EQ(robot.ConnectRobot(listener.ip()), 1);
    EXPECT_LT(watch.elapsedMs(), 2000 + 3000) << "bounded by the 2 s connect time-out";
    EXPECT_FALSE(robot.IsConnected());
    robot.DisconnectRobot();
}

// Slow by nature: the probe runs with the default 10 s call time-out.
TEST(TimeOuts, ConnectToAListenerThatNeverAnswersAnswersOneAtTheCallTimeOut) {
    fake::SilentListener listener(fake::SilentListener::AcceptAndHold);
    Corvane::CCorvane robot(17);
    Stopwatch watch;
    EXPECT_EQ(robot.ConnectRobot(listener.ip()), 1);
    EXPECT_GE(watch.elapsedMs(), 9900);
    EXPECT_LT(watch.elapsedMs(), 10000 + 5000);
    EXPECT_EQ(listener.accepted(), 1);
    EXPECT_TRUE(lockIsFree(robot));
    robot.DisconnectRobot();
}
