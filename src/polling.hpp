// The waiting patterns shared by the members that wait for the controller.
#pragma once

#include "Corvane.h"
#include "platform.hpp"

namespace Corvane {

// The polling pattern: up to `polls` polls; each poll runs `poll` (which takes
// and releases the lock itself and answers whether the target was reached). A
// miss is followed by a pause of `pauseMs` without the lock. Answers whether
// the last poll reached the target.
template <class Poll>
bool pollUntil(unsigned int polls, unsigned int pauseMs, Poll&& poll) {
    for (unsigned int i = 0; i < polls; ++i) {
        if (poll()) return true;
        platform::sleepMs(pauseMs);
    }
    return false;
}

// Waits while a program runs: a 100 ms pause, then GetProgramState, repeated
// while the state is running and the query succeeds. No time limit. Answers
// the last GetProgramState result (0, or 2/3 when a poll failed).
int waitWhileRunning(CCorvane& self);

}  // namespace Corvane
