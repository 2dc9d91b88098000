// Safety zones: write, read, enable, and the per-channel zone operations.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "wrapping.hpp"

namespace Corvane {

namespace {

// Zones are numbered 0 to 39, the range that printOutOfRange reports.
constexpr int kZoneCount = 40;
enum ZoneOperation { kReadZone = 0, kWriteZone = 1 };

// Codes 25 to 34 cover zone reads and writes, and 41 to 48 cover channel operations.
// kChannelBeyondCount and kChannelStatusBase share 44, so status 1 maps to 45 and status 4 maps to
// 48.
enum SafetyZoneResult : int {
    kZoneReadRefused = 25,
    kZoneWriteRefused = 26,
    kZoneCalculationRefused = 27,
    kZoneNameTaken = 28,
    kZoneLimitsMissing = 29,
    kZoneOutOfRange = 30,
    kZoneNameMissing = 31,
    kZoneSecondNameMissing = 32,
    kZoneDataMissing = 33,
    kZoneEnableRefused = 34,
    kChannelOperationRefused = 41,
    kChannelOperationUnknown = 42,
    kChannelBeyondCount = 44,
    kChannelStatusBase = 44,  // statuses 1..4 give 45..48
};

bool zoneInRange(int number) { return number >= 0 && number < kZoneCount; }

void printOutOfRange(const char* member, int number) {
    std::printf("[DLL] | %s | index: %d is out of range [0-39]\n", member, number);
    std::fflush(stdout);
}

// Kind 1 needs nine values in zone.data and every other kind needs six; cornerPoints reads that
// many without checking.
int cornerPointCount(const SafetyZoneData& zone) { return zone.kind == 1 ? 3 : 2; }

// Corner points of a zone, one per x, y, z triple: three for kind 1, two otherwise.
std::vector<robpose> cornerPoints(const SafetyZoneData& zone) {
    const int points = cornerPointCount(zone);
    std::vector<robpose> corners(points);
    for (int i = 0; i < points; ++i) {
        robpose& p = corners[i];
        // Zeroing first means every field other than x, y and z goes out as zero.
        std::memset(&p, 0, sizeof p);  // only x, y and z mean anything to the controller here
        p.x = zone.data[3 * i];
        p.y = zone.data[3 * i + 1];
        p.z = zone.data[3 * i + 2];
    }
    return corners;
}

}  // namespace

int CCorvane::SetSafetyZone(int number, const SafetyZoneData& zone) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!zoneInRange(number)) {
            printOutOfRange("SetSafetyZone", number);
            return int(kZoneOutOfRange);
        }
        // Checks run in order: the range, then the field8 limits, then the two names, then data.
        // The first one that fails decides the code.
        if (zone.field8 == 2 && (zone.field11 == 0 || zone.field12 == 0)) return int(kZoneLimitsMissing);
        if (!zone.name) return int(kZoneNameMissing);
        if (!zone.name2) return int(kZoneSecondNameMissing);
        if (!zone.data) return int(kZoneDataMissing);

        // All 40 zones are read, each in its own lock span. A refused read ends the call before
        // anything is written.
        std::vector<std::string> names(kZoneCount);
        for (int n = 0; n < kZoneCount; ++n) {
            SafetyZoneDataInterface current;
            bool ok = locked(a, [&](Proxy& p) { return bool(p.SafetyZoneOperation(n, current, kReadZone)); });
            if (!ok) return int(kZoneReadRefused);
            names[n] = current.name;
        }
        const std::string newName = zone.name;
        // The zone being written is skipped, so rewriting zone 5 under its own name passes. If
        // zone 7 already holds that name, the result is kZoneNameTaken.
        for (int j = 0; j < kZoneCount; ++j)
            if (j != number && names[j] == newName) return int(kZoneNameTaken);

        std::vector<robpose> corners = cornerPoints(zone);
        SafetyZoneDataInterface wire = ToSafetyZoneDataInterface(zone);
        // The same lock covers the calculation and the write, so no other call on this object
        // comes between them. The record given to the calculation is the one then written.
        LockSpan span(a);
        if (!a.proxy().CalculateParasInSafetyZone(wire, corners)) return int(kZoneCalculationRefused);
        bool written = a.proxy().SafetyZoneOperation(number, wire, kWriteZone);
        span.release();
        return written ? int(kOk) : int(kZoneWriteRefused);
    });
}

int CCorvane::GetSafetyZone(int number, SafetyZoneData& zone) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!zoneInRange(number)) {
            printOutOfRange("GetSafetyZone", number);
            return int(kZoneOutOfRange);
        }
        bool ok = locked(a, [&](Proxy& p) {
            SafetyZoneDataInterface current;
            bool answer = p.SafetyZoneOperation(number, current, kReadZone);
            // zone is overwritten with the read result even when the read is refused.
            zone = ToSafetyZoneData(current);
            return answer;
        });
        return ok ? int(kOk) : int(kZoneReadRefused);
    });
}

int CCorvane::SetSafetyZonesEnabled(int* ids, int count, bool enable) {
    // Arguments are tested before runMember, so a bad count returns without touching the member.
    if (!ids || count <= 0) return kOutOfRange;
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        bool anyOutOfRange = false;
        // Every id out of range is printed, separated by tabs. The newline is printed even when
        // none is, and one bad id stops the whole call before any write.
        for (int i = 0; i < count; ++i)
            if (!zoneInRange(ids[i])) {
                std::printf("%d\t", ids[i]);
                anyOutOfRange = true;
            }
        std::printf("\n");
        std::fflush(stdout);
        if (anyOutOfRange) return int(kZoneOutOfRange);

        // Each zone is read, gets its flag, and is written back under one lock. A refusal partway
        // leaves the zones already handled changed.
        LockSpan span(a);
        for (int i = 0; i < count; ++i) {
            SafetyZoneDataInterface current;
            if (!a.proxy().SafetyZoneOperation(ids[i], current, kReadZone)) return int(kZoneEnableRefused);
            current.enabled = enable;
            if (!a.proxy().SafetyZoneOperation(ids[i], current, kWriteZone)) return int(kZoneEnableRefused);
        }
        return int(kOk);
    });
}

int CCorvane::ChannelSafetyZoneOperation(int channel, int* ids, int& count, int& failed, int operation) {
    if (!ids || count <= 0) return kOutOfRange;
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        unsigned int channelCount = 0;
        int rc = GetForeChannelNum(channelCount);
        if (rc != kOk) return rc;
        // With 2 fore channels, channels 0 and 1 pass and channel 2 gets kChannelBeyondCount.
        if (static_cast<unsigned int>(channel) + 1u > channelCount) return int(kChannelBeyondCount);
        // Operation 0 lists the channel's zones into ids; operations 1 and 2 send each id in turn.
        if (operation < 0 || operation > 2) return int(kChannelOperationUnknown);

        LockSpan span(a);
        if (operation == 0) {
            std::vector<int> zones;
            int status = 0;
            bool ok = a.proxy().ChannelSafetyZoneOperation(channel, zones, 0, status);
            // The caller's array holds `count` ids: never more are copied, and the
            // count reports what was copied.
            const int copied = zones.size() < static_cast<std::size_t>(count) ? static_cast<int>(zones.size()) : count;
            for (int i = 0; i < copied; ++i) ids[i] = zones[i];
            count = copied;
            return ok ? int(kOk) : int(kChannelOperationRefused);
        }

        std::vector<std::vector<int>> lists;
        lists.reserve(count);
        // Each id travels alone in its own list, one higher than the caller's number; the answer
        // is taken one lower again.
        for (int i = 0; i < count; ++i) lists.push_back({wrappingAdd(ids[i], 1)});
        bool ok = true;
        // Calls stop at the first failure, and ids sent before it stay applied.
        for (int i = 0; i < count; ++i) {
            std::vector<int>& list = lists[i];
            int status = 0;
            ok = a.proxy().ChannelSafetyZoneOperation(channel, list, operation, status);
            // An emptied list names no zone: the zone sent is the one that failed.
            const int failedZone = list.empty() ? ids[i] : wrappingAdd(list[0], -1);
            // For operation 1 a status from 1 to 4 wins over the call's own answer: status 2 gives
            // 46, and failed names the zone in the caller's numbering.
            if (operation == 1 && status >= 1 && status <= 4) {
                failed = failedZone;
                return int(kChannelStatusBase + status);
            }
            if (!ok) {
                failed = failedZone;
                return int(kChannelOperationRefused);
            }
        }
        return ok ? int(kOk) : int(kChannelOperationRefused);
    });
}

}  // namespace Corvane
