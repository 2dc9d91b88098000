#include "polling.hpp"

#include "member.hpp"

namespace Corvane {

void waitWhileRunning(CCorvane& self) {
    ProgramState state = PROGRAM_STATE_RUNNING;
    do {
        platform::sleepMs(100);
    } while (self.GetProgramState(state) == kOk && state == PROGRAM_STATE_RUNNING);
}

}  // namespace Corvane
