// Positions and joint sets cross to and from the wire by copying the whole value.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Corvane.h"
#include "WireTypes.hpp"

namespace Corvane {

// The public and wire layouts must agree byte for byte on every build.
static_assert(std::is_standard_layout<RobotPos>::value && std::is_standard_layout<pose>::value, "plain layouts");
// memcpy between RobotPos and pose is defined only for trivially copyable types, so these checks
// are what let the converters below copy bytes instead of assigning field by field.
static_assert(std::is_trivially_copyable<RobotPos>::value && std::is_trivially_copyable<pose>::value,
              "copied as bytes");
// With equal sizes and pinned offsets, a reordered, resized or padded member stops the build
// instead of shifting values on the wire.
static_assert(sizeof(RobotPos) == sizeof(pose) && sizeof(pose) == 112, "RobotPos is a pose");
static_assert(offsetof(RobotPos, x) == offsetof(pose, x) && offsetof(RobotPos, y) == offsetof(pose, y) &&
                  offsetof(RobotPos, z) == offsetof(pose, z) && offsetof(RobotPos, a) == offsetof(pose, a) &&
                  offsetof(RobotPos, b) == offsetof(pose, b) && offsetof(RobotPos, c) == offsetof(pose, c),
              "RobotPos fields 1-6");
// cfg1 at 48 and e1 at 56 leave 8 bytes for cfg1 and cfg2 together.
static_assert(offsetof(RobotPos, cfg1) == offsetof(pose, cfg1) && offsetof(RobotPos, cfg1) == 48 &&
                  offsetof(RobotPos, cfg2) == offsetof(pose, cfg2),
              "RobotPos fields 7, 8");
// e1 at 56 and cfg3 at 104 give the six external axes 48 bytes.
static_assert(offsetof(RobotPos, e1) == offsetof(pose, e1) && offsetof(RobotPos, e1) == 56 &&
                  offsetof(RobotPos, e2) == offsetof(pose, e2) && offsetof(RobotPos, e3) == offsetof(pose, e3) &&
                  offsetof(RobotPos, e4) == offsetof(pose, e4) && offsetof(RobotPos, e5) == offsetof(pose, e5) &&
                  offsetof(RobotPos, e6) == offsetof(pose, e6),
              "RobotPos fields 9-14");
// cfg3 at 104 in a 112-byte value leaves the last 8 bytes to cfg3 and cfg4.
static_assert(offsetof(RobotPos, cfg3) == offsetof(pose, cfg3) && offsetof(RobotPos, cfg3) == 104 &&
                  offsetof(RobotPos, cfg4) == offsetof(pose, cfg4),
              "RobotPos fields 15, 16");

static_assert(std::is_standard_layout<RobotJoint>::value && std::is_trivially_copyable<RobotJoint>::value,
              "plain layout");
// The joint set follows the same rule as the position: equal size, then every offset checked.
static_assert(sizeof(RobotJoint) == sizeof(joint) && sizeof(joint) == 96, "RobotJoint is a joint");
static_assert(offsetof(RobotJoint, j1) == offsetof(joint, j1) && offsetof(RobotJoint, j2) == offsetof(joint, j2) &&
                  offsetof(RobotJoint, j3) == offsetof(joint, j3) && offsetof(RobotJoint, j4) == offsetof(joint, j4) &&
                  offsetof(RobotJoint, j5) == offsetof(joint, j5) && offsetof(RobotJoint, j6) == offsetof(joint, j6),
              "RobotJoint robot axes");
// e1 at 48 in a 96-byte value splits it in half: robot axes first, external axes after.
static_assert(offsetof(RobotJoint, e1) == offsetof(joint, e1) && offsetof(RobotJoint, e1) == 48 &&
                  offsetof(RobotJoint, e2) == offsetof(joint, e2) && offsetof(RobotJoint, e3) == offsetof(joint, e3) &&
                  offsetof(RobotJoint, e4) == offsetof(joint, e4) && offsetof(RobotJoint, e5) == offsetof(joint, e5) &&
                  offsetof(RobotJoint, e6) == offsetof(joint, e6),
              "RobotJoint external axes");

// One memcpy of the full size sets every byte of the wire value, so no field is left
// uninitialised.
inline pose toWire(const RobotPos& p) {
    pose wire;
    std::memcpy(&wire, &p, sizeof wire);
    return wire;
}

inline joint toWire(const RobotJoint& j) {
    joint wire;
    std::memcpy(&wire, &j, sizeof wire);
    return wire;
}

// The reverse copy restores the exact bits, so a value sent and read back compares equal byte for
// byte.
inline RobotPos fromWire(const pose& wire) {
    RobotPos p;
    std::memcpy(static_cast<void*>(&p), &wire, sizeof p);  // trivially copyable, checked above
    return p;
}

inline RobotJoint fromWire(const joint& wire) {
    RobotJoint j;
    std::memcpy(static_cast<void*>(&j), &wire, sizeof j);  // trivially copyable, checked above
    return j;
}

}  // namespace Corvane
