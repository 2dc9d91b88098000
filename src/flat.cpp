// The flat function set: slot bookkeeping and one wrapper per member.
#include <exception>

#include "Corvane.h"
#include "platform.hpp"

namespace Corvane {

unsigned int GetMaxConnectionCount() { return max_connection_count; }

CCorvane* CreateCCorvane(unsigned int index) {
    if (index >= max_connection_count) return nullptr;
    try {
        return new CCorvane(index);
    } catch (const std::exception&) {
        return nullptr;  // no memory (or, on Windows, no mutex) for the object
    }
}

int DestoryCCorvane(CCorvane* robot) {
    if (!robot) return kNullObject;
    delete robot;
    return 0;
}

unsigned int GetCurrentConnectionCount() { return platform::readCount(curr_connection_count); }

int DisconnectRobot(CCorvane* robot) {
    if (!robot) return kNullObject;
    robot->DisconnectRobot();
    return 0;
}

int IsConnected(CCorvane* robot) {
    if (!robot) return kNullObject;
    return robot->IsConnected() ? 1 : 0;
}

#define CORVANE_DEFINE_FLAT(name, params, args) \
    int name params { return robot ? robot->name args : kNullObject; }
CORVANE_FLAT_FUNCTIONS(CORVANE_DEFINE_FLAT)
#undef CORVANE_DEFINE_FLAT

}  // namespace Corvane
