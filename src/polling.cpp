#include "polling.hpp"

#include "member.hpp"

namespace Corvane {

int waitWhileRunning(CCorvane& self) {
    ProgramState state = ProgramState(0);
    int code = kOk;
    do {
        platform::sleepMs(100);
        code = self.GetProgramState(state);
    } while (code == kOk && state == PROGRAM_STATE_RUNNING);
    return code;
}

}  // namespace Corvane
