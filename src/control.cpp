// Control, power, modes and state queries.
#include "member.hpp"
#include "polling.hpp"

namespace Corvane {

int CCorvane::IsPowerOn(bool& on) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        on = locked(a, [](Proxy& p) { return bool(p.isPowerOn()); });
        return kOk;
    });
}

int CCorvane::GetProgramState(ProgramState& state) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        state = static_cast<ProgramState>(locked(a, [](Proxy& p) { return ProgState(p.getProgState(-1)); }));
        return kOk;
    });
}

}  // namespace Corvane
