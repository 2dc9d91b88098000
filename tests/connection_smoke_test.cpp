/*
 * Smoke tests of the connection object: a connected fixture reads power and program state through
 * the controller's skeleton, control permission follows the controller's flag, and an object that
 * never connected answers 2 to a query.
 */
#include "support/Fixtures.hpp"

using testsupport::ConnectedRobot;

TEST_F(ConnectedRobot, ReadsStateThroughTheSkeleton) {
    bool on = true;
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    EXPECT_FALSE(on);
    Corvane::ProgramState state{};
    EXPECT_EQ(robot.GetProgramState(state), 0);
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "isPowerOn");
    EXPECT_EQ(std::get<0>(calls[1].argsOf<methodId("getProgState")>()), -1);
}

TEST_F(ConnectedRobot, ControlFollowsTheControllersFlag) {
    EXPECT_FALSE(robot.HasControlPermission());
    grantControl();
    EXPECT_TRUE(robot.HasControlPermission());
}

TEST(Connection, NewObjectIsNotConnectedAndAnswersTwo) {
    Corvane::CCorvane robot(3);
    EXPECT_FALSE(robot.IsConnected());
    bool on;
    EXPECT_EQ(robot.IsPowerOn(on), 2);
}
