// Whether another call on the same object can take its lock: a member that left
// its lock held would block this probe (and, on Linux, its own thread) for ever.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "Corvane.h"

namespace testsupport {

// Runs GetProgramState on another thread; true when it got through in time. A
// probe that does not is left behind detached: the test has failed by then.
inline bool laterCallProceeds(Corvane::CCorvane& robot, int timeoutMs = 5000) {
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    std::thread([&robot, done] {
        Corvane::ProgramState state{};
        done->set_value(robot.GetProgramState(state));
    }).detach();
    return result.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready && result.get() == 0;
}

}  // namespace testsupport
