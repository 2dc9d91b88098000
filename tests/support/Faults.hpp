// Fault injection around one member of a connection object: the fake controller
// drops the connection at each of the member's remote calls in turn.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "../../src/member.hpp"
#include "Corvane.h"
#include "FakeController.hpp"

namespace testsupport {

// True when another thread can take and release the object's lock within the time-out.
inline bool lockIsFree(Corvane::CCorvane& robot, int timeoutMs = 2000) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([&robot, done] {
        Corvane::MemberAccess access(robot);
        access.lock();
        access.unlock();
        done->set_value();
    }).detach();  // left waiting only when the test already failed
    return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

// Runs `member` (a lambda returning the member's answer as an int) once on a
// healthy controller to learn its answer and its number n of remote calls. Then,
// for k = 1..n, has the controller drop the connection at the k-th call and
// checks: the member answers expected(k) (3 by default), it made no call after
// the dropped one (nothing re-sent), the object's lock is free, and the next run
// of the member proceeds normally again. `prepare` runs before every run.
// Calls before `from` are left alone.
inline void dropAtEveryCall(fake::FakeController& controller, Corvane::CCorvane& robot,
                            const std::function<int()>& member,
                            const std::function<int(std::size_t k)>& expected = [](std::size_t) { return 3; },
                            const std::function<void()>& prepare = [] {}, std::size_t from = 1) {
    prepare();
    controller.clearCalls();
    const int healthy = member();
    const std::size_t n = controller.callCount();
    ASSERT_GT(n, 0u) << "the member made no remote call";
    for (std::size_t k = from; k <= n; ++k) {
        SCOPED_TRACE("connection dropped at remote call " + std::to_string(k) + " of " + std::to_string(n));
        prepare();
        controller.clearCalls();
        for (std::size_t i = 1; i < k; ++i) controller.react(fake::kAnyMethod, fake::Reaction::answer());
        controller.react(fake::kAnyMethod, fake::Reaction::drop());
        EXPECT_EQ(member(), expected(k));
        EXPECT_EQ(controller.callCount(), k) << "calls after the failure";
        EXPECT_TRUE(lockIsFree(robot)) << "the lock is still held";
        prepare();
        controller.clearCalls();
        EXPECT_EQ(member(), healthy) << "the next run does not proceed";
        EXPECT_EQ(controller.callCount(), n);
    }
}

// The same for a member that needs control. Its first call is the permission query,
// whose lost connection counts as control held: the member goes on over a fresh
// connection and answers as on a healthy controller. Every later call is dropped in turn.
inline void dropAtEveryCallOfGatedMember(fake::FakeController& controller, Corvane::CCorvane& robot,
                                         const std::function<int()>& member,
                                         const std::function<void()>& prepare = [] {}) {
    prepare();
    controller.clearCalls();
    const int healthy = member();
    const std::size_t n = controller.callCount();
    ASSERT_GE(n, 2u) << "the member made no call after the permission query";
    ASSERT_EQ(controller.callIds().front(), methodId("GetVELTState")) << "the first call is not the permission query";
    {
        SCOPED_TRACE("connection dropped at the permission query");
        prepare();
        controller.clearCalls();
        controller.react(fake::kAnyMethod, fake::Reaction::drop());
        EXPECT_EQ(member(), healthy);
        EXPECT_EQ(controller.callCount(), n);
        EXPECT_TRUE(lockIsFree(robot)) << "the lock is still held";
    }
    dropAtEveryCall(controller, robot, member, [](std::size_t) { return 3; }, prepare, 2);
}

}  // namespace testsupport
