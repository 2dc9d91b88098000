// Robot status and alarms.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {
constexpr int kWeldStatusRefused = 23;

constexpr unsigned int kMaxAlarmAxes = 72;
constexpr double kZeroTolerance = 1e-6;
constexpr unsigned int kMaxMechUnit = 2;
constexpr std::size_t kMechUnitModelSize = 100;

// Truncation toward zero that stays defined for any answer: values past the int
// range saturate, NaN counts as 0.
int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

int CCorvane::GetAlarmState(bool& alarm) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        auto codes = locked(a, [](Proxy& p) { return std::vector<unsigned int>(p.GetAlarmList()); });
        alarm = !codes.empty();
        return kOk;
    });
}

int CCorvane::GetAlarmList(unsigned int* codes, unsigned int n) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        auto list = locked(a, [](Proxy& p) { return std::vector<unsigned int>(p.GetAlarmList()); });
        std::size_t count = std::min<std::size_t>(list.size(), n);
        std::copy_n(list.begin(), count, codes);
        return kOk;
    });
}

int CCorvane::GetAxisAlarm(int* values, unsigned int n) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        // One span over all axes; each value is stored as soon as it arrives so that a
        // failure later on keeps the axes already read.
        locked(a, [&](Proxy& p) {
            for (unsigned int i = 0; i < kMaxAlarmAxes && i < n; ++i) {
                double value = p.GetAxisData(static_cast<int>(i + 1), AXIS_DATA_ALARM);
                if (-kZeroTolerance < value && value < kZeroTolerance) break;
                values[i] = truncateToInt(value);
            }
            return 0;
        });
        return kOk;
    });
}

int CCorvane::GetAxisData(DataType type, unsigned int axis, double& value) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        // The controller takes the axis first and the type second.
        value = locked(a, [&](Proxy& p) {
            return double(p.GetAxisData(static_cast<int>(axis), static_cast<AxisDataType>(type)));
        });
        return kOk;
    });
}

int CCorvane::GetAllAxisSpeeds(double* speeds, int count) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        std::vector<double> answer;
        bool ok = locked(a, [&](Proxy& p) { return bool(p.GetAllAxisSpeeds(answer)); });
        if (!ok) return kReadRefused;
        if (count > 0) std::copy_n(answer.begin(), std::min<std::size_t>(answer.size(), std::size_t(count)), speeds);
        return kOk;
    });
}

int CCorvane::GetMechUnitModel(unsigned int unit, unsigned int& num, char* model) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (unit > kMaxMechUnit) return kOutOfRange;

        std::vector<char> numPayload(sizeof(std::int32_t), 0);
        int channel = 0;
        locked(a, [&](Proxy& p) {
            channel = static_cast<int>(static_cast<unsigned int>(p.getCurrentChannel()));
            return bool(p.readChannelSysVar(channel, "MECH_UNIT_NUM", 0, numPayload));
        });
        // An answer too short to hold the count reports no units.
        std::int32_t count = 0;
        readPayload(numPayload, count);
        num = static_cast<unsigned int>(count);
        if (unit >= num) return kOutOfRange;

        std::vector<char> modelPayload(kMechUnitModelSize, 0);
        locked(a, [&](Proxy& p) {
            return bool(p.readChannelSysVar(channel, "MECH_UNIT_MODEL", static_cast<int>(unit), modelPayload));
        });
        // The caller's room is the request's 100 bytes and a terminating zero: a longer
        // answer is cut there.
        std::size_t limit = std::min(modelPayload.size(), kMechUnitModelSize);
        std::size_t length = std::find(modelPayload.begin(), modelPayload.begin() + limit, '\0') - modelPayload.begin();
        std::memcpy(model, modelPayload.data(), length);
        model[length] = '\0';
        return kOk;
    });
}

int CCorvane::GetWeldPackAndPLCStatus(bool& weldPack, bool& plc) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        // The caller's flags go out as they are and come back with the controller's answer.
        bool ok = locked(a, [&](Proxy& p) { return bool(p.GetWeldPackAndPLCStatus(weldPack, plc)); });
        return ok ? kOk : kWeldStatusRefused;
    });
}

}  // namespace Corvane
