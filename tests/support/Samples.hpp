// Positions and joint values whose every field differs, so that a value sent to the
// wrong place or copied into the wrong field shows.
#pragma once

#include "Corvane.h"

namespace testsupport {

inline Corvane::RobotPos samplePos(double base) {
    return Corvane::RobotPos(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, 11, 12, 13, 14, base + 7,
                             base + 8, base + 9, base + 10, base + 11, base + 12);
}

inline Corvane::RobotJoint sampleJoint(double base) {
    Corvane::RobotJoint j;
    double* values = &j.j1;
    for (int k = 0; k < 12; ++k) values[k] = base + k;
    return j;
}

}  // namespace testsupport
