// External interpolation streaming against the simulated controller.
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "../src/member.hpp"
#include "support/Fixtures.hpp"

using Corvane::CCorvane;
using Corvane::RobotJoint;
using fake::Reaction;
using fake::SimState;

namespace {

// A sentinel that no answer here returns, so a test can tell whether a member wrote the caller's
// answer.
constexpr int kUntouched = -555;

class Interpolation : public testsupport::ConnectedRobot {
protected:
    void SetUp() override {
        ConnectedRobot::SetUp();
        // Runs after the base SetUp, so control is granted on the fixture the base has already
        // built.
        grantControl();
    }

    static RobotJoint target(double base) {
        RobotJoint j;
        double* values = &j.j1;
        // Treats the twelve doubles from j1 onward as one array; for example, target(100) holds
        // 100 to 111.
        for (int i = 0; i < 12; ++i) values[i] = base + i;
        return j;
    }
    static bool sameBytes(const joint& sent, const RobotJoint& given) {
        // Compares the first sizeof(joint) bytes of the sent wire value with the caller's
        // RobotJoint, byte for byte.
        return std::memcmp(&sent, &given, sizeof(joint)) == 0;
    }
    std::vector<joint> lastBatch() const {
        // Returns the batch of the first SendInterpData in the recorded calls, so a test clears
        // the calls before it wants a later batch.
        for (const auto& call : controller.calls())
            if (call.id == methodId("SendInterpData")) return std::get<0>(call.argsOf<methodId("SendInterpData")>());
        // With no such call the test fails, and the empty batch returned lets the caller carry on.
        ADD_FAILURE() << "no SendInterpData call";
        return {};
    }
};

TEST_F(Interpolation, StreamsABatchAndReadsTheBufferState) {
    int answer = kUntouched;
    EXPECT_EQ(robot.EnableInterpControl(true, answer), 0);
    EXPECT_EQ(answer, kUntouched);

    RobotJoint batch[3] = {target(0), target(100), target(200)};
    EXPECT_EQ(robot.SendInterpData(batch, 3, answer), 0);
    // A zero answer is acceptance, and the member then leaves the caller's answer untouched.
    EXPECT_EQ(answer, kUntouched) << "a zero answer leaves the caller's value";
    auto sent = lastBatch();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameBytes(sent[i], batch[i])) << i;

    unsigned int left = 0, length = 0;
    EXPECT_EQ(robot.GetInterpLeftNum(left), 0);
    EXPECT_EQ(robot.GetInterpBufLen(length), 0);
    EXPECT_EQ(left, 3u);
    // The buffer state reads back as 3 left after three targets, and the simulated buffer length
    // is 10000.
    EXPECT_EQ(length, 10000u);

    auto calls = controller.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::get<0>(calls[1].argsOf<methodId("ExternalInterpControl")>()), true);
    // Each getter sends its own GetInterpNum, which is why GetInterpNum appears twice.
    EXPECT_EQ(callIdsWithoutPermissionQueries(),
              (std::vector<int>{methodId("ExternalInterpControl"), methodId("SendInterpData"), methodId("GetInterpNum"),
                                methodId("GetInterpNum")}));
}

TEST_F(Interpolation, BatchOfMoreThanFiveThousandIsRefusedUnsent) {
    sim.update([](SimState& s) { s.interpEnabled = true; });
    std::vector<RobotJoint> targets(5001, target(1));
    // A distinct value at index 4999 shows that the 5000-target batch reached its last element.
    targets[4999] = target(50);
    int answer = kUntouched;

    // 5001 targets return 21 and nothing is sent; 5000 is the largest batch accepted.
    EXPECT_EQ(robot.SendInterpData(targets.data(), 5001, answer), 21);
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());

    EXPECT_EQ(robot.SendInterpData(targets.data(), 5000, answer), 0);
    auto sent = lastBatch();
    ASSERT_EQ(sent.size(), 5000u);
    EXPECT_TRUE(sameBytes(sent.back(), targets[4999]));

    // Clearing the calls makes lastBatch find this empty batch, not the earlier one of 5000.
    controller.clearCalls();
    // A null pointer with a count of zero is accepted and sends an empty batch.
    EXPECT_EQ(robot.SendInterpData(nullptr, 0, answer), 0);
    EXPECT_TRUE(lastBatch().empty());
    EXPECT_EQ(answer, kUntouched);
}

TEST_F(Interpolation, MissingTargetsAreRefusedUnsent) {
    int answer = kUntouched;
    // A null pointer with a nonzero count returns 14 before any call is made.
    EXPECT_EQ(robot.SendInterpData(nullptr, 2, answer), 14);
    EXPECT_TRUE(callIdsWithoutPermissionQueries().empty());
}

TEST_F(Interpolation, NonZeroAnswersAreHandedBack) {
    controller.handle("SendInterpData", [](std::vector<joint>&) { return 7; });
    controller.handle("ExternalInterpControl", [](bool&) { return -9; });
    RobotJoint one = target(0);
    int answer = 0;
    // A refused batch returns 18 and hands the controller's 7 back in answer.
    EXPECT_EQ(robot.SendInterpData(&one, 1, answer), 18);
    EXPECT_EQ(answer, 7);
    // A refused enable returns 20 with the controller's -9, and the call still carries the false
    // passed in.
    EXPECT_EQ(robot.EnableInterpControl(false, answer), 20);
    EXPECT_EQ(answer, -9);
    auto calls = controller.calls();
    EXPECT_EQ(std::get<0>(calls.back().argsOf<methodId("ExternalInterpControl")>()), false);
}

// Only 0 is acceptance: every other status, whatever its sign or size, is a refusal
// handed back unchanged.
TEST_F(Interpolation, EveryNonZeroStatusIsARefusal) {
    int status = 0;
    // Both handlers capture status by reference, so each pass of the loop changes what they
    // answer.
    controller.handle("SendInterpData", [&](std::vector<joint>&) { return status; });
    controller.handle("ExternalInterpControl", [&](bool&) { return status; });
    const RobotJoint one = target(0);
    // The refusals include both extremes of int, so neither the sign nor the size is turned into
    // acceptance.
    for (int refusal : {1, 2, -1, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(refusal);
        status = refusal;
        int answer = kUntouched;
        EXPECT_EQ(robot.SendInterpData(&one, 1, answer), 18);
        EXPECT_EQ(answer, refusal);
        answer = kUntouched;
        EXPECT_EQ(robot.EnableInterpControl(true, answer), 20);
        EXPECT_EQ(answer, refusal);
    }
    status = 0;
    int answer = kUntouched;
    EXPECT_EQ(robot.SendInterpData(&one, 1, answer), 0);
    EXPECT_EQ(robot.EnableInterpControl(true, answer), 0);
    EXPECT_EQ(answer, kUntouched);
}

TEST_F(Interpolation, BufferGettersReportWhatTheCallCarriedEvenOnFalse) {
    controller.handle("GetInterpNum", [](unsigned int& left, unsigned int& length) {
        left = 5;
        length = 6;
        // The handler returns false, yet the getters still return 0 and deliver the 5 and 6 the
        // call carried.
        return false;
    });
    unsigned int left = 0, length = 0;
    EXPECT_EQ(robot.GetInterpLeftNum(left), 0);
    EXPECT_EQ(robot.GetInterpBufLen(length), 0);
    EXPECT_EQ(left, 5u);
    EXPECT_EQ(length, 6u);
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 2u) << "each getter makes its own call";
    // The first call went out with both values zero.
    EXPECT_EQ(std::get<0>(calls[0].argsOf<methodId("GetInterpNum")>()), 0u);
    EXPECT_EQ(std::get<1>(calls[0].argsOf<methodId("GetInterpNum")>()), 0u);
}

// Whether another thread could take the object's lock while the controller was
// answering: asked from inside a handler, joined once the member has returned.
class LockProbe {
public:
    explicit LockProbe(CCorvane& robot) : mRobot(robot) {}
    ~LockProbe() {
        // Joining runs when the probe leaves scope, after every member has returned and released
        // the lock, so a thread that was blocked can finish.
        for (auto& t : mThreads) t.join();
    }
    // A free lock is taken at once; the wait only covers a thread that starts late.
    bool lockIsFree(int waitMs = 1500) {
        // Shared ownership keeps the promise alive after a timed-out lockIsFree has returned,
        // while its thread may still be waiting for the lock.
        auto taken = std::make_shared<std::promise<void>>();
        auto done = taken->get_future();
        // The thread takes and releases the object's lock and then fulfils the promise; when the
        // lock is held it blocks until the member returns.
        mThreads.emplace_back([this, taken] {
            Corvane::MemberAccess access(mRobot);
            access.lock();
            access.unlock();
            taken->set_value();
        });
        return done.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready;
    }

private:
    CCorvane& mRobot;
    std::vector<std::thread> mThreads;
};

TEST_F(Interpolation, CallsRunWithoutTheObjectsLock) {
    LockProbe probe(robot);
    std::vector<bool> freeDuringCall;
    controller.handle("SendInterpData", [&](std::vector<joint>&) {
        freeDuringCall.push_back(probe.lockIsFree());
        return 0;
    });
    controller.handle("ExternalInterpControl", [&](bool&) {
        freeDuringCall.push_back(probe.lockIsFree());
        return 0;
    });
    controller.handle("GetInterpNum", [&](unsigned int&, unsigned int&) {
        freeDuringCall.push_back(probe.lockIsFree());
        return true;
    });
    // A locked member, to show the probe sees a held lock (which no longer wait would free).
    controller.handle("GetAlarmList", [&] {
        // GetAlarmState is answered through this handler while it holds the lock, so a 100 ms wait
        // is enough to see false.
        freeDuringCall.push_back(probe.lockIsFree(100));
        return std::vector<unsigned int>{};
    });

    int answer = 0;
    unsigned int value = 0;
    RobotJoint one = target(0);
    EXPECT_EQ(robot.EnableInterpControl(true, answer), 0);
    EXPECT_EQ(robot.SendInterpData(&one, 1, answer), 0);
    EXPECT_EQ(robot.GetInterpLeftNum(value), 0);
    EXPECT_EQ(robot.GetInterpBufLen(value), 0);
    bool alarm = false;
    EXPECT_EQ(robot.GetAlarmState(alarm), 0);
    // One result per handler, in call order: the four interpolation calls ran without the lock,
    // and the alarm query ran with it.
    EXPECT_EQ(freeDuringCall, (std::vector<bool>{true, true, true, true, false}));
}

}  // namespace
