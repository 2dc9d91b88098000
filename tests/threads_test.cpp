// Members used from several threads: one object shared by threads, and objects
// of different slots side by side. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Faults.hpp"
#include "support/Fixtures.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

// Each thread calls one member kRounds times; the expected counts show that each member makes
// exactly one remote call, with IsConnected sent as getVELTType and HasControlPermission as
// GetVELTState.
TEST_F(ConnectedRobot, OneObjectFromSeveralThreads) {
    // Control is granted first, so HasControlPermission answers true and the fourth thread counts
    // no failure.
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
    EXPECT_EQ(controller.callCount(methodId("isPowerOn")), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(methodId("getProgState")), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(methodId("getVELTType")), std::size_t(kRounds));
    EXPECT_EQ(controller.callCount(methodId("GetVELTState")), std::size_t(kRounds));
    EXPECT_EQ(controller.connectionsAccepted(), 1) << "calls were serialised on the slot's one connection";
}

// The members with long lock spans and the pollers side by side on one object, while
// a motion waits on a running program until StopMove arrives from another thread.
TEST_F(ConnectedRobot, LockSpanningMembersPollersAndStopMoveFromSeveralThreads) {
    grantControl();
    // The two mechanical units named here are what the motion is expected to link, checked as
    // {"t1", "t2"} after the threads end.
    sim.update([](fake::SimState& s) {
        s.powerSwitchPolls = 1;
        s.motionRunPolls = 1000000;  // the motion runs until it is stopped
        s.channelVars[{0, "MECH_UNIT_NUM"}] = fake::bytesOf<int>(2);
        s.channelVars[{0, fake::unitVar("MECH_UNIT_MODEL", 0)}] = {'T', 'r', 'a', 'c', 'k', 0};
        s.channelVars[{0, fake::unitVar("MECH_UNIT_NAME", 0)}] = {'t', '1', 0};
        s.channelVars[{0, fake::unitVar("MECH_UNIT_MODEL", 1)}] = {'T', 'r', 'a', 'c', 'k', 0};
        s.channelVars[{0, fake::unitVar("MECH_UNIT_NAME", 1)}] = {'t', '2', 0};
    });
    constexpr int kRounds = 8;
    std::atomic<int> failures{0};
    std::atomic<bool> moveReturned{false};
    std::atomic<int> moveResult{-1};
    std::vector<std::function<void()>> jobs;
    jobs.push_back([&] {
        moveResult = robot.Move2Pos(Corvane::RobotPos(500, 0, 600, 180, 0, 180), 1, 1, 50, 10, -1, true);
        moveReturned = true;
    });
    jobs.push_back([&] {
        // Stops the motion once it has started and the waiting member has polled a few times.
        auto pollsSinceTheStart = [&] {
            // Snapshots the ids and counts getProgState polls from the first StartMovePos on;
            // before the start is sent, find returns the end and the count is 0.
            const std::vector<int> ids = controller.callIds();
            const auto start = std::find(ids.begin(), ids.end(), methodId("StartMovePos"));
            return std::count(start, ids.end(), methodId("getProgState"));
        };
        // The 20 s bound keeps a motion that never polls from hanging the test; the checks after
        // the join still catch that case.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pollsSinceTheStart() < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (moveReturned) ++failures;  // the motion must still be waiting
        if (robot.StopMove() != 0) ++failures;
    });
    jobs.push_back([&] {
        // Refused with 15 while the motion runs, else started; goes on until a few jogs have started.
        int started = 0;
        // At most 2000 attempts with a 5 ms sleep after each refusal bound this loop; StopJog
        // follows every attempt, started or refused.
        for (int i = 0; i < 2000 && started < kRounds; ++i) {
            const int code = robot.StartJog(Corvane::JogMode(1), Corvane::JogDir(i % 2), 1, 1, 2, true);
            if (code == 0) ++started;
            else if (code != 15) ++failures;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (robot.StopJog() != 0) ++failures;
        }
        if (started < kRounds) ++failures;
    });
    jobs.push_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Cycles the robot mode between 2 and 0, the step mode through 0 to 2 and the
            // direction mode between 0 and 1.
            if (robot.SetControlMode(Corvane::RobotMode(i % 2 == 0 ? 2 : 0)) != 0) ++failures;
            if (robot.SetProgStepMode(Corvane::ProgramStepMode(i % 3), 1) != 0) ++failures;
            if (robot.SetProgDirMode(Corvane::ProgramDirMode(i % 2), 2) != 0) ++failures;
        }
    });
    jobs.push_back([&] {
        // Four PowerOn and PowerOff pairs that end with PowerOff, so the controller's power is
        // expected to be off afterwards.
        for (int i = 0; i < kRounds / 2; ++i) {
            if (robot.PowerOn() != 0) ++failures;
            if (robot.PowerOff() != 0) ++failures;
        }
    });
    jobs.push_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            Corvane::RobotPos pos;
            unsigned int tool = 0, wobj = 0;
            if (robot.GetPos(pos) != 0 || robot.GetCurCoordinate(tool, wobj) != 0) ++failures;
        }
    });
    std::vector<std::thread> threads(jobs.size());
    // Each thread starts only after every job has been built, so no job's lambda is moved while it
    // runs.
    for (std::size_t i = 0; i < jobs.size(); ++i) threads[i] = std::thread(jobs[i]);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(moveResult.load(), 0);
    const fake::SimState s = sim.state();
    EXPECT_EQ(s.motionsStarted, 1);
    EXPECT_EQ(s.stopsRequested, 1);
    EXPECT_FALSE(s.powerOn);
    EXPECT_EQ(s.linkedMechs, std::vector<std::string>({"t1", "t2"}));
    // The stop reached the controller after the start, and the wait went on polling until then.
    const std::vector<int> ids = controller.callIds();
    const auto start = std::find(ids.begin(), ids.end(), methodId("StartMovePos"));
    const auto stop = std::find(ids.begin(), ids.end(), methodId("stopMoveTarget"));
    ASSERT_NE(start, ids.end());
    ASSERT_NE(stop, ids.end());
    EXPECT_LT(start, stop);
    // At least two polls between the start and the stop show that Move2Pos was still waiting when
    // StopMove arrived.
    EXPECT_GE(std::count(start, stop, methodId("getProgState")), 2) << "the motion did not wait";
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}

// Four objects on slots 20 to 23, each with its own controller and simulator, so a call that
// reached the wrong controller shows in that controller's counts.
TEST(Threads, ObjectsOfDifferentSlotsInParallel) {
    constexpr int kObjects = 4;
    constexpr int kRounds = 25;
    std::vector<std::unique_ptr<fake::FakeController>> controllers;
    std::vector<std::unique_ptr<fake::SimController>> sims;
    std::vector<std::unique_ptr<Corvane::CCorvane>> robots;
    for (int i = 0; i < kObjects; ++i) {
        controllers.push_back(std::make_unique<fake::FakeController>());
        sims.push_back(std::make_unique<fake::SimController>(*controllers.back()));
        sims.back()->update([](fake::SimState& s) { s.hasControl = true; });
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
                // Variables, positions, I/O and zones of this slot's controller only.
                int values[3] = {i, r, i * 100 + r};
                int back[3] = {};
                if (robot.SetIntVariables(10, 12, values) != 0 || robot.GetIntVariables(10, 12, back) != 0 ||
                    back[2] != i * 100 + r)
                    ++failures;
                Corvane::RobotPos pos;
                if (robot.GetPos(pos) != 0) ++failures;
                unsigned int out = 0;
                if (robot.SetDigitalOut(5, unsigned(r % 2)) != 0 || robot.GetDigitalOut(5, out) != 0 ||
                    out != unsigned(r % 2))
                    ++failures;
                Corvane::SafetyZoneData zone;
                if (robot.GetSafetyZone(i, zone) != 0) ++failures;
                // The zone's three arrays are freed with delete[] each round, so the loop does not
                // leak them under the sanitizers.
                delete[] zone.name;
                delete[] zone.name2;
                delete[] zone.data;
            }
            robot.DisconnectRobot();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (auto& c : controllers) {
        EXPECT_EQ(c->callCount(methodId("isPowerOn")), std::size_t(kRounds));
        // One getVELTType call beyond the rounds' IsConnected calls, made by the connect or the
        // disconnect of the slot.
        EXPECT_EQ(c->callCount(methodId("getVELTType")), std::size_t(kRounds + 1));
        EXPECT_EQ(c->connectionsAccepted(), 1);
    }
}

// Objects made and destroyed on several threads at once keep the object count right.
TEST(Threads, ObjectsMadeAndDestroyedOnSeveralThreads) {
    // The count is taken first because objects from other tests may still exist.
    const unsigned int before = Corvane::GetCurrentConnectionCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread uses its own slot and makes objects three ways: by constructor, by
                // copy and through CreateCCorvane with DestoryCCorvane; all of them must leave the
                // count as it was.
                Corvane::CCorvane made(unsigned(40 + t));
                Corvane::CCorvane copy(made);
                Corvane::CCorvane* flat = Corvane::CreateCCorvane(unsigned(40 + t));
                Corvane::DestoryCCorvane(flat);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(Corvane::GetCurrentConnectionCount(), before);
}

// Without any object lock the proxy itself keeps calls from different threads apart.
TEST(Threads, OneProxyFromSeveralThreads) {
    fake::FakeController controller;
    controller.handle("powerOn", [] { return true; });
    // Declared before the proxy, so RCF stays initialised until the proxy has been destroyed.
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
    // Three threads of 30 calls each: 90 calls, none lost or merged.
    EXPECT_EQ(controller.callCount(methodId("powerOn")), 90u);
}

// A disconnect from another thread, or a ConnectRobot of a second object of the slot,
// while a call waits on the controller: the call ends at once with 3 instead of at its
// 10 s time-out, and nothing it uses is freed under it (run under ASan and TSan).
TEST(Threads, DisconnectOrConnectDuringACallEndsTheCallWithThree) {
    constexpr unsigned int kSlot = 44;
    struct Case {
        const char* name;
        std::function<void(Corvane::CCorvane&, fake::FakeController&)> interrupt;
        int nextCall;  // what the interrupted object's next call answers
    };
    const Case cases[] = {
        {"DisconnectRobot of the calling object",
         [](Corvane::CCorvane& robot, fake::FakeController&) { robot.DisconnectRobot(); }, 2},
        {"ConnectRobot of another object of the slot",
         [](Corvane::CCorvane&, fake::FakeController& controller) {
             Corvane::CCorvane other(kSlot);
             EXPECT_EQ(other.ConnectRobot(controller.ip()), 0);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeController controller;
        Corvane::CCorvane robot(kSlot);
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        controller.clearCalls();
        // The controller never answers isPowerOn, so the call can end only through the
        // interruption.
        controller.reactAlways(methodId("isPowerOn"), fake::Reaction::stall());
        auto call = std::async(std::launch::async, [&robot] {
            bool on = false;
            return robot.IsPowerOn(on);
        });
        // Waiting until the controller has received the call makes the interruption land while the
        // call is blocked.
        ASSERT_TRUE(controller.waitForCalls(1));
        c.interrupt(robot, controller);
        // A 5 s bound, half the 10 s call time-out, tells a call ended by the interruption from
        // one ended by its time-out.
        ASSERT_EQ(call.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call was not ended";
        EXPECT_EQ(call.get(), 3);
        EXPECT_TRUE(lockIsFree(robot));
        controller.reactAlways(methodId("isPowerOn"), fake::Reaction::answer());
        bool on = false;
        // After its own disconnect the object answers 2; when a second object of the slot
        // connected, the next call answers 0 instead.
        EXPECT_EQ(robot.IsPowerOn(on), c.nextCall);
        robot.DisconnectRobot();
    }
}

// Calls, disconnects and connects of one slot on three threads at once: every call
// answers 0, 2 or 3, and the connection tables stay consistent (run under ASan and TSan).
TEST(Threads, OneSlotConnectedAndDisconnectedWhileCallsRun) {
    constexpr unsigned int kSlot = 45;
    constexpr int kRounds = 30;
    fake::FakeController controller;
    fake::SimController sim(controller);
    Corvane::CCorvane robot(kSlot);
    // A second object of the same slot, whose connects race with the main thread's disconnect and
    // reconnect of robot.
    Corvane::CCorvane sibling(kSlot);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::thread caller([&] {
        while (!stop) {
            bool on = false;
            const int result = robot.IsPowerOn(on);
            // A call may succeed or answer 2 or 3 while the slot is between connections; any other
            // code counts as unexpected.
            if (result != 0 && result != 2 && result != 3) ++unexpected;
            robot.HasControlPermission();
            robot.IsConnected();
        }
    });
    std::thread connector([&] {
        for (int i = 0; i < kRounds; ++i) {
            const int result = sibling.ConnectRobot(controller.ip());
            if (result != 0 && result != 1 && result != 3) ++unexpected;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        robot.DisconnectRobot();
        const int result = robot.ConnectRobot(controller.ip());
        if (result != 0 && result != 1 && result != 3) ++unexpected;
    }
    // The connector is joined before stop is set, so calls keep running through every connect.
    connector.join();
    stop = true;
    caller.join();
    EXPECT_EQ(unexpected.load(), 0);
    // After the race the slot must connect again and answer a call normally.
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    bool on = false;
    EXPECT_EQ(robot.IsPowerOn(on), 0);
    robot.DisconnectRobot();
}
