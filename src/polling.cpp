/*
 * Blocks the caller by polling GetProgramState every 100 ms, without holding the lock, until the
 * program stops or a query fails.
 */
#include "polling.hpp"

#include "member.hpp"

namespace Corvane {

int waitWhileRunning(CCorvane& self) {
    ProgramState state = PROGRAM_STATE_RUNNING;
    int result = kOk;
    do {
        platform::sleepMs(100);
        result = self.GetProgramState(state);
    } while (result == kOk && state == PROGRAM_STATE_RUNNING);
    return result;
}

}  // namespace Corvane
