// The fake controller's own upkeep: a thread whose connection ended serves the next
// one, so that a long run of connections (the member fuzzer reconnects after every
// answer that breaks the connection) keeps a handful of threads, not one per connection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Corvane.h"
#include "FakeController.hpp"
#include "support/Waiting.hpp"

using Corvane::CCorvane;

using testsupport::waitFor;

TEST(FakeControllerThreads, ConnectionsOneAfterAnotherShareAThread) {
    fake::FakeController controller;
    CCorvane robot(20);
    constexpr int kConnections = 40;
    for (int i = 0; i < kConnections; ++i) {
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0) << "connection " << i;
        bool on = false;
        EXPECT_EQ(robot.IsPowerOn(on), 0) << "connection " << i;
        robot.DisconnectRobot();
        ASSERT_TRUE(waitFor([&] { return controller.openConnections() == 0; })) << "connection " << i;
    }
    EXPECT_EQ(controller.connectionsAccepted(), kConnections);
    // The thread of an ended connection may not be idle yet when the next one arrives.
    EXPECT_LE(controller.connectionThreads(), 2u);
}

TEST(FakeControllerThreads, ConnectionsOpenAtOnceEachGetAThreadAndIdleThreadsServeTheNextOnes) {
    fake::FakeController controller;
    constexpr unsigned int kAtOnce = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<CCorvane>> robots;
        for (unsigned int i = 0; i < kAtOnce; ++i) {
            robots.push_back(std::make_unique<CCorvane>(21 + i));
            ASSERT_EQ(robots.back()->ConnectRobot(controller.ip()), 0);
        }
        EXPECT_EQ(controller.openConnections(), kAtOnce);
        // Every connection is served, the earliest ones too, while all are open.
        for (auto& robot : robots) {
            bool on = false;
            EXPECT_EQ(robot->IsPowerOn(on), 0);
        }
        EXPECT_GE(controller.connectionThreads(), kAtOnce);
        for (auto& robot : robots) robot->DisconnectRobot();
        ASSERT_TRUE(waitFor([&] { return controller.openConnections() == 0; }));
    }
    EXPECT_EQ(controller.connectionsAccepted(), int(3 * kAtOnce));
    // Later rounds find the threads of the first one idle (and at most a few still closing).
    EXPECT_LE(controller.connectionThreads(), 2 * kAtOnce);
}

TEST(FakeControllerThreads, StopEndsIdleAndBusyThreads) {
    // An idle thread and a thread serving an open connection: stop() (the destructor)
    // returns, and the open connection is closed.
    auto controller = std::make_unique<fake::FakeController>();
    CCorvane idle(25), open(26);
    ASSERT_EQ(idle.ConnectRobot(controller->ip()), 0);
    idle.DisconnectRobot();
    ASSERT_TRUE(waitFor([&] { return controller->openConnections() == 0; }));
    ASSERT_EQ(open.ConnectRobot(controller->ip()), 0);
    controller.reset();
    bool on = false;
    EXPECT_NE(open.IsPowerOn(on), 0);
    open.DisconnectRobot();
}

TEST(FakeControllerRecord, LatestCallOfSeveralMethods) {
    fake::FakeController controller;
    CCorvane robot(27);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    controller.clearCalls();
    Corvane::RobotMode mode;
    bool on = false;
    ASSERT_EQ(robot.GetControlMode(mode), 0);
    ASSERT_EQ(robot.IsPowerOn(on), 0);
    const int getControlMode = methodId("getControlMode"), isPowerOn = methodId("isPowerOn"),
              powerOn = methodId("powerOn");
    fake::Call call;
    ASSERT_TRUE(controller.latestCall({getControlMode, isPowerOn}, call));
    EXPECT_EQ(call.method, "isPowerOn");
    ASSERT_TRUE(controller.latestCall({getControlMode}, call));
    EXPECT_EQ(call.method, "getControlMode");
    EXPECT_FALSE(controller.latestCall({powerOn}, call));
    robot.DisconnectRobot();
}
