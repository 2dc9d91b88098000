// Batch variables: a run of consecutive controller variables of one type in one remote call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {

constexpr unsigned int kLastRunIndex = 999;
constexpr unsigned int kLastPoseIndex = 9999;
constexpr unsigned int kPoseBlock = 1000;
constexpr std::int64_t kLastToolNumber = 32;

// first <= last <= bound also keeps first within the bound.
bool runInRange(unsigned int first, unsigned int last, unsigned int bound) {
    return first <= last && last <= bound;
}

std::size_t runLength(unsigned int first, unsigned int last) {
    return std::size_t(last) - first + 1;
}

template <class T>
std::vector<char> encodeRaw(const T* values, std::size_t count) {
    std::vector<char> payload(count * sizeof(T));
    if (count != 0) std::memcpy(payload.data(), values, payload.size());
    return payload;
}

std::vector<char> encodeBools(const bool* values, std::size_t count) {
    std::vector<char> payload;
    payload.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The caller's byte as it lies in memory: a bool holding 2 still means true.
        unsigned char byte;
        std::memcpy(&byte, &values[i], 1);
        payload.push_back(byte != 0 ? 1 : 0);
    }
    return payload;
}

std::vector<char> encodeTexts(char* const* texts, std::size_t count) {
    std::vector<char> payload;
    for (std::size_t i = 0; i < count; ++i) {
        payload.insert(payload.end(), texts[i], texts[i] + std::strlen(texts[i]));
        payload.push_back('\0');
    }
    return payload;
}

bool storeRun(MemberAccess& a, unsigned int first, unsigned int last, const char* arrayName,
              const std::vector<char>& payload) {
    return locked(a, [&](Proxy& p) {
        return bool(p.SetSingleTypeVariables(first, last, std::string(arrayName), payload));
    });
}

// The skeleton of the writers of one run of 0..999; `encode(count)` builds the payload.
template <class Encode>
int writeRun(CCorvane& self, unsigned int first, unsigned int last, const char* arrayName, Encode encode) {
    return runMember(self, Permission::Required, [&](MemberAccess& a) {
        if (!runInRange(first, last, kLastRunIndex)) return kOutOfRange;
        const std::vector<char> payload = encode(runLength(first, last));
        return storeRun(a, first, last, arrayName, payload) ? kOk : kWriteRefused;
    });
}

// One read of a run; `answer` starts as the request payload and ends as the answer.
bool fetchRun(MemberAccess& a, const char* arrayName, unsigned int first, std::size_t count,
              std::vector<char>& answer) {
    return locked(a, [&](Proxy& p) {
        return bool(p.getParaValue(std::string(arrayName), answer, int(first), int(count)));
    });
}

// The skeleton of the fixed-size readers: `store(i, bytes)` takes element i from its
// `elementSize` bytes. Only elements the answer covers completely are stored, whatever the
// answer's bool: a short answer leaves the rest of the caller's array as it was.
template <class Store>
int readRun(CCorvane& self, unsigned int first, unsigned int last, const char* arrayName, std::size_t elementSize,
            Store store) {
    return runMember(self, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!runInRange(first, last, kLastRunIndex)) return kOutOfRange;
        const std::size_t count = runLength(first, last);
        std::vector<char> answer(count * elementSize, '\0');
        const bool read = fetchRun(a, arrayName, first, count, answer);
        const std::size_t covered = std::min(count, answer.size() / elementSize);
        for (std::size_t i = 0; i < covered; ++i) store(i, answer.data() + i * elementSize);
        return read ? kOk : kWriteRefused;
    });
}

template <class T>
int readRawRun(CCorvane& self, unsigned int first, unsigned int last, const char* arrayName, T* values) {
    return readRun(self, first, last, arrayName, sizeof(T),
                   [&](std::size_t i, const char* bytes) { std::memcpy(&values[i], bytes, sizeof(T)); });
}

// Tool or workpiece numbers of one pose block. A block whose numbers are all negative
// writes none of them; otherwise every number must lie in -1..max.
int writeFrameNumbers(MemberAccess& a, unsigned int s, unsigned int e, const char* arrayName, const int* numbers,
                      std::size_t n, std::int64_t max) {
    if (std::none_of(numbers, numbers + n, [](int v) { return v >= 0; })) return kOk;
    for (std::size_t i = 0; i < n; ++i)
        if (numbers[i] < -1 || numbers[i] > max) return kOutOfRange;
    return storeRun(a, s, e, arrayName, encodeRaw(numbers, n)) ? kOk : kWriteRefused;
}

}  // namespace

int CCorvane::SetIntVariables(unsigned int first, unsigned int last, int* values) {
    return writeRun(*this, first, last, "int.I", [&](std::size_t n) { return encodeRaw(values, n); });
}

int CCorvane::SetDoubleVariables(unsigned int first, unsigned int last, double* values) {
    return writeRun(*this, first, last, "double.D", [&](std::size_t n) { return encodeRaw(values, n); });
}

int CCorvane::SetBoolVariables(unsigned int first, unsigned int last, bool* values) {
    return writeRun(*this, first, last, "bool.B", [&](std::size_t n) { return encodeBools(values, n); });
}

int CCorvane::SetStringVariables(unsigned int first, unsigned int last, char** const texts) {
    return writeRun(*this, first, last, "string.S", [&](std::size_t n) { return encodeTexts(texts, n); });
}

int CCorvane::SetJointVariables(unsigned int first, unsigned int last, RobotJoint* joints) {
    return writeRun(*this, first, last, "joint.J", [&](std::size_t n) { return encodeRaw(joints, n); });
}

int CCorvane::SetPoseVariables(unsigned int first, unsigned int last, RobotPos* poses, int* tools, int* wobjs) {
    return runMember(*this, Permission::Required, [&](MemberAccess& a) -> int {
        if (!runInRange(first, last, kLastPoseIndex)) return kOutOfRange;
        // Widened: the count comes from the controller and + 3 must not overflow.
        const std::int64_t lastWobj = std::int64_t(a.wobjNum()) + 3;
        // One block per thousand of indices, each with its own pose, tool and workpiece writes;
        // what earlier blocks and calls wrote stays written when a later one fails.
        for (unsigned int s = first;; ) {
            const unsigned int e = std::min(last, s - s % kPoseBlock + (kPoseBlock - 1));
            const std::size_t o = s - first;
            const std::size_t n = runLength(s, e);
            if (!storeRun(a, s, e, "pose.P", encodeRaw(poses + o, n))) return kWriteRefused;
            int result = writeFrameNumbers(a, s, e, "pose.P_TOOL", tools + o, n, kLastToolNumber);
            if (result != kOk) return result;
            result = writeFrameNumbers(a, s, e, "pose.P_WOBJ", wobjs + o, n, lastWobj);
            if (result != kOk) return result;
            if (e == last) return kOk;
            s = e + 1;
        }
    });
}

int CCorvane::GetIntVariables(unsigned int first, unsigned int last, int* values) {
    return readRawRun(*this, first, last, "int.I", values);
}

int CCorvane::GetDoubleVariables(unsigned int first, unsigned int last, double* values) {
    return readRawRun(*this, first, last, "double.D", values);
}

int CCorvane::GetBoolVariables(unsigned int first, unsigned int last, bool* values) {
    return readRun(*this, first, last, "bool.B", 1,
                   [&](std::size_t i, const char* bytes) { values[i] = *bytes != 0; });
}

int CCorvane::GetJointVariables(unsigned int first, unsigned int last, RobotJoint* joints) {
    return readRawRun(*this, first, last, "joint.J", joints);
}

int CCorvane::GetPoseVariables(unsigned int first, unsigned int last, RobotPos* poses) {
    return readRawRun(*this, first, last, "pose.P", poses);
}

int CCorvane::GetStringVariables(unsigned int first, unsigned int last, char** const buffers) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!runInRange(first, last, kLastRunIndex)) return kOutOfRange;
        const std::size_t count = runLength(first, last);
        std::vector<char> answer;
        const bool read = fetchRun(a, "string.S", first, count, answer);
        // The answer is the texts in index order, each ended by a zero byte (as SetStringVariables
        // writes them). Buffer k gets the k-th text, cut to fit its kStringBufferBytes; a text the
        // answer cuts off ends at the answer's end, and buffers past the answer's last text get "".
        std::size_t pos = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto begin = answer.begin() + std::ptrdiff_t(pos);
            const auto end = std::find(begin, answer.end(), '\0');
            const std::size_t length = std::size_t(end - begin);
            const std::size_t kept = std::min(length, kStringBufferBytes - 1);
            if (kept != 0) std::memcpy(buffers[k], answer.data() + pos, kept);
            buffers[k][kept] = '\0';
            pos += length;
            if (pos < answer.size()) ++pos;  // past the text's zero byte
        }
        return read ? kOk : kWriteRefused;
    });
}

}  // namespace Corvane
