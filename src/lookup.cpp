// The name look-up of the by-name members.
#include "member.hpp"

namespace Corvane {

bool GetIndexByName(MemberAccess& access, const char* name, SysParaType type, unsigned int& index) {
    // Made outside the object's lock; the caller turns "not found" into its own code.
    std::string text = name ? name : "";
    return access.proxy().GetSysParaIndex(text, type, index);
}

}  // namespace Corvane
