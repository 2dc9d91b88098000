// A connected object on a simulated controller, for the family tests.
#pragma once

#include <gtest/gtest.h>

#include "Corvane.h"
#include "FakeController.hpp"
#include "SimController.hpp"

namespace testsupport {

class ConnectedRobot : public ::testing::Test {
protected:
    fake::FakeController controller;
    fake::SimController sim{controller};
    Corvane::CCorvane robot{0};

    void SetUp() override {
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        controller.clearCalls();
    }
    void TearDown() override { robot.DisconnectRobot(); }

    // This client holds control, as after EnableApiControl(true).
    void grantControl() {
        sim.update([](fake::SimState& s) { s.hasControl = true; });
    }
    void revokeControl() {
        sim.update([](fake::SimState& s) { s.hasControl = false; });
    }
    // Function ids of the calls since the last clearCalls(), GetVELTState (the permission query) left out.
    std::vector<int> callIdsWithoutPermissionQueries() const {
        std::vector<int> ids;
        for (int id : controller.callIds())
            if (id != 140) ids.push_back(id);
        return ids;
    }
};

}  // namespace testsupport
