// Controller parameters addressed by a dotted path.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {
constexpr std::size_t kCommonValueSize = 200;
constexpr std::size_t kDhIndexRequestSize = 200;
constexpr std::size_t kDhTableRequestSize = 300;
constexpr int kDhRows = 6;
constexpr int kDhColumns = 5;

bool readParameter(MemberAccess& a, const std::string& name, std::vector<char>& payload) {
    return locked(a, [&](Proxy& p) { return bool(p.getParaValue(name, payload)); });
}
}  // namespace

int CCorvane::GetParaValueCommon(const char* path, char* value) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        std::string name = path ? path : "";
        std::vector<char> payload(kCommonValueSize, 0);
        if (!readParameter(a, name, payload)) return kReadRefused;
        // Always exactly 200 bytes: an answer shorter than that is padded with zeros
        // (as the request was), a longer one is cut.
        std::size_t taken = std::min(payload.size(), kCommonValueSize);
        std::memcpy(value, payload.data(), taken);
        std::memset(value + taken, 0, kCommonValueSize - taken);
        return kOk;
    });
}

int CCorvane::SetParaValueCommon(const char* path, char* data, unsigned int length) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        std::vector<char> payload(data, data + length);
        bool ok = locked(a, [&](Proxy& p) {
            std::string name = path ? path : "";
            return bool(p.setParaValue(name, payload));
        });
        return ok ? kOk : kWriteRefused;
    });
}

int CCorvane::GetRobotRunTime(double& runTime) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        char para_path[100];
        std::snprintf(para_path, sizeof(para_path), "robot.ACC_MOTION_TIME");
        std::vector<char> payload = makePayload(0.0);
        if (!readParameter(a, para_path, payload)) return kReadRefused;
        // An answer too short to hold the double is no value.
        return readPayload(payload, runTime) ? kOk : kReadRefused;
    });
}

int CCorvane::GetDH(int& index, double (*const table)[5]) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        std::vector<char> indexPayload(kDhIndexRequestSize, 0);
        if (!readParameter(a, "robot.DH_INDEX", indexPayload)) return kReadRefused;
        std::int32_t dhIndex = 0;
        if (!readPayload(indexPayload, dhIndex)) return kReadRefused;
        index = dhIndex;

        // The lock is released between the two reads.
        char para_path1[100];
        std::snprintf(para_path1, sizeof(para_path1), "robot.DH_PARAMETER_%d", dhIndex);
        std::vector<char> tablePayload(kDhTableRequestSize, 0);
        // A refused table read answers 16, unlike the index read; an answer shorter than
        // the 30 values is refused the same way, leaving the caller's table whole.
        if (!readParameter(a, para_path1, tablePayload)) return kWriteRefused;
        if (tablePayload.size() < sizeof(double) * kDhRows * kDhColumns) return kWriteRefused;
        for (int r = 0; r < kDhRows; ++r)
            for (int c = 0; c < kDhColumns; ++c)
                readPayload(tablePayload, table[r][c], (std::size_t(r) * kDhColumns + c) * sizeof(double));
        return kOk;
    });
}

}  // namespace Corvane
