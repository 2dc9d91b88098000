// A connected object on a simulated controller, for the family tests.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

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
            if (id != methodId("GetVELTState")) ids.push_back(id);
        return ids;
    }
};

// SetSafetyZone with a valid zone "fence" (second name "cell", one box) at `index`.
inline int setFenceZone(Corvane::CCorvane& robot, int index) {
    char name[] = "fence";
    char name2[] = "cell";
    double data[6] = {0, 0, 0, 100, 100, 100};
    Corvane::SafetyZoneData zone;
    zone.name = name;
    zone.name2 = name2;
    zone.data = data;
    return robot.SetSafetyZone(index, zone);
}

// The name of a table row's test: the letters and digits of the row's `name`.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

}  // namespace testsupport
