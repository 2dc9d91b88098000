// External interpolation streaming. These members never take the object's lock
// (the permission check takes it by itself), so that streaming is not held up
// behind other members; the application keeps their calls apart from the
// object's other calls, since the slot's proxy serves one call at a time.
#include <cstring>
#include <type_traits>
#include <vector>

#include "member.hpp"
#include "wirecopy.hpp"

namespace Corvane {

namespace {
constexpr int kInterpDataRefused = 18;
constexpr int kInterpControlRefused = 20;
constexpr int kTooManyTargets = 21;

constexpr unsigned int kMaxTargetsPerBatch = 5000;

// Both values of GetInterpNum; its bool answer says nothing the callers use.
void readInterpNum(MemberAccess& a, unsigned int& left, unsigned int& length) {
    a.proxy().GetInterpNum(left, length).get();
}
}  // namespace

int CCorvane::SendInterpData(const RobotJoint* joints, unsigned int count, int& answer) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        if (count > kMaxTargetsPerBatch) return kTooManyTargets;
        if (!joints && count > 0) return kOutOfRange;
        // A RobotJoint is laid out exactly like a joint (wirecopy.hpp): the batch is one block copy.
        std::vector<joint> batch(count);
        if (count > 0) std::memcpy(static_cast<void*>(batch.data()), joints, count * sizeof(joint));
        int status = a.proxy().SendInterpData(std::move(batch));
        if (status == 0) return kOk;
        answer = status;
        return kInterpDataRefused;
    });
}

int CCorvane::GetInterpLeftNum(unsigned int& left) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        unsigned int leftCount = 0, bufferLength = 0;
        readInterpNum(a, leftCount, bufferLength);
        left = leftCount;
        return kOk;
    });
}

int CCorvane::GetInterpBufLen(unsigned int& length) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) -> int {
        unsigned int leftCount = 0, bufferLength = 0;
        readInterpNum(a, leftCount, bufferLength);
        length = bufferLength;
        return kOk;
    });
}

int CCorvane::EnableInterpControl(bool enable, int& answer) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        int status = a.proxy().ExternalInterpControl(enable);
        if (status == 0) return kOk;
        answer = status;
        return kInterpControlRefused;
    });
}

}  // namespace Corvane
