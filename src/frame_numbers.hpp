// The tool and workpiece numbers that the motion, jog and position-check members accept.
#pragma once

#include <cstdint>

#include "member.hpp"

namespace Corvane {

constexpr unsigned int kMaxToolNumber = 32;

// Workpiece numbers run up to the controller's workpiece-frame count plus 3; the bound
// is computed in 32 bits and both comparisons are unsigned.
inline bool toolAndWobjInRange(const MemberAccess& access, unsigned int tool, unsigned int wobj) {
    const std::uint32_t wobjBound = static_cast<std::uint32_t>(access.wobjNum()) + 3u;
    return tool <= kMaxToolNumber && wobj <= wobjBound;
}

}  // namespace Corvane
