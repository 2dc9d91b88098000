// Members used from several threads: one object shared by threads, and objects
// of different slots side by side. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Fixtures.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

TEST_F(ConnectedRobot, OneObjectFromSeveralThreads) {
    grantControl();
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            bool on;
            if (robot.IsPowerOn(on) != 0) ++failures;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            Corvane::ProgramState state;
            if (robot.GetProgramState(state) != 0) ++failures;
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            if (!robot.IsConnected()) ++failures;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            if (!robot.HasControlPermission()) ++failures;
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(controller.callCount(6), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(15), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(122), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(140), std::size_t(kRounds));
    EXPECT_EQ(controller.connectionsAccepted(), 1) << "calls were serialised on the slot's one connection";
}

TEST(Threads, ObjectsOfDifferentSlotsInParallel) {
    constexpr int kObjects = 4;
    constexpr int kRounds = 25;
    std::vector<std::unique_ptr<fake::FakeController>> controllers;
    std::vector<std::unique_ptr<Corvane::CCorvane>> robots;
    for (int i = 0; i < kObjects; ++i) {
        controllers.push_back(std::make_unique<fake::FakeController>());
        robots.push_back(std::make_unique<Corvane::CCorvane>(20 + i));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kObjects; ++i) {
        threads.emplace_back([&, i] {
            Corvane::CCorvane& robot = *robots[i];
            if (robot.ConnectRobot(controllers[i]->ip()) != 0) ++failures;
            for (int r = 0; r < kRounds; ++r) {
                bool on;
                Corvane::ProgramState state;
                if (robot.IsPowerOn(on) != 0 || robot.GetProgramState(state) != 0 || !robot.IsConnected())
                    ++failures;
            }
            robot.DisconnectRobot();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (auto& c : controllers) {
        EXPECT_EQ(c->callCount(6), std::size_t(kRounds));
        EXPECT_EQ(c->callCount(122), std::size_t(kRounds + 1));
    }
}

// Without any object lock the proxy itself keeps calls from different threads apart.
TEST(Threads, OneProxyFromSeveralThreads) {
    fake::FakeController controller;
    controller.handle("powerOn", [] { return true; });
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i)
                if (!bool(proxy.powerOn())) ++failures;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(controller.callCount(4), 90u);
}
