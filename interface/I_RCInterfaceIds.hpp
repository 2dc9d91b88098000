// The function ids of the remote method table, by name, for code that names a method by
// its id (the simulated controller, tests).
#pragma once

#include "I_RCInterface.hpp"

namespace I_RCInterfaceIds {

struct Entry {
    int id;
    int parameterCount;
    const char* name;
};

#define I_RCINTERFACE_ID_ENTRY(id, kind, n, R, name, ...) Entry{id, n, #name},
constexpr Entry kTable[] = {I_RCINTERFACE_METHODS(I_RCINTERFACE_ID_ENTRY)};
#undef I_RCINTERFACE_ID_ENTRY

constexpr bool sameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

struct NoSuchMethod {};
struct AmbiguousMethod {};

constexpr int find(const char* name, int parameterCount) {
    int found = 0;
    for (const Entry& e : kTable) {
        if (!sameName(e.name, name) || (parameterCount >= 0 && e.parameterCount != parameterCount)) continue;
        if (found != 0) throw AmbiguousMethod{};
        found = e.id;
    }
    if (found == 0) throw NoSuchMethod{};
    return found;
}

}  // namespace I_RCInterfaceIds

// The function id of a method: methodId("powerOn") is 4. The name alone picks a method
// unless it is overloaded; then its parameter count picks it: methodId("getParaValue", 4).
// In a constant expression an unknown or ambiguous name does not compile.
constexpr int methodId(const char* name, int parameterCount = -1) {
    return I_RCInterfaceIds::find(name, parameterCount);
}
