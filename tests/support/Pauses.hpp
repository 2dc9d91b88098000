// For tests of members that poll or retry where the length of the pauses is not what
// is tested: while a SkippedPauses lives, the library's pauses are recorded instead of
// slept. The Windows DLL keeps the pause seam to itself; there the pauses are slept
// and nothing is recorded.
#pragma once

#if !defined(_WIN32)

#include "Trace.hpp"

namespace testsupport {
constexpr bool kPausesRecorded = true;
using SkippedPauses = PauseRecorder;
}  // namespace testsupport

#else

#include <vector>

namespace testsupport {
constexpr bool kPausesRecorded = false;
class SkippedPauses {
public:
    SkippedPauses() {}
    ~SkippedPauses() {}
    SkippedPauses(const SkippedPauses&) = delete;
    SkippedPauses& operator=(const SkippedPauses&) = delete;
    std::vector<unsigned int> pauses() const { return {}; }
};
}  // namespace testsupport

#endif
