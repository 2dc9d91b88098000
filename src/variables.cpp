// Single variables: int, double, bool and string variables of the controller,
// one at a time, by index or by name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "member.hpp"
#include "para_path.hpp"
#include "payload.hpp"

namespace Corvane {

namespace {

constexpr unsigned int kMaxVariableIndex = 999;
// The string getters ask with as many zero bytes as the caller's buffer is taken
// to hold, so an answer is cut to one byte less plus the terminating zero.
constexpr std::size_t kStringAnswerSize = kStringBufferBytes;

struct Family {
    SysParaType type;
    const char* format;
};
constexpr Family kIntFamily{SYS_PARA_INT, "int.I.[%d]"};
constexpr Family kDoubleFamily{SYS_PARA_DOUBLE, "double.D.[%d]"};
constexpr Family kBoolFamily{SYS_PARA_BOOL, "bool.B.[%d]"};
constexpr Family kStringFamily{SYS_PARA_STRING, "string.S.[%d]"};

std::vector<char> textPayload(const char* text) {
    return text ? std::vector<char>(text, text + std::strlen(text)) : std::vector<char>();
}

int writeVariable(MemberAccess& a, const Family& family, unsigned int index, const std::vector<char>& payload) {
    const std::string para_path = formatParaPath(family.format, index);
    bool ok = locked(a, [&](Proxy& p) { return bool(p.setParaValue(para_path, payload)); });
    return ok ? kOk : kWriteRefused;
}

// `take` moves the value out of a true answer and answers false when the answer
// is too short to hold it; the caller's output is written only by `take`.
template <class Take>
int readVariable(MemberAccess& a, const Family& family, unsigned int index, std::size_t size, Take& take) {
    const std::string para_path = formatParaPath(family.format, index);
    std::vector<char> payload(size, 0);
    bool ok = locked(a, [&](Proxy& p) { return bool(p.getParaValue(para_path, payload)); });
    if (!ok || !take(payload)) return kReadRefused;
    return kOk;
}

// `valid` is false for a missing text: refused like an index out of range.
// `encode()` builds the payload inside the skeleton, so that a failed allocation
// ends the member like a failed call.
template <class Encode>
int setByIndex(CCorvane& self, const Family& family, unsigned int index, Encode encode, bool valid = true) {
    return runMember(self, Permission::Required, [&](MemberAccess& a) {
        if (!valid || index > kMaxVariableIndex) return int(kOutOfRange);
        return writeVariable(a, family, index, encode());
    });
}

template <class Encode>
int setByName(CCorvane& self, const Family& family, const char* name, Encode encode, bool valid = true) {
    return runMember(self, Permission::Required, [&](MemberAccess& a) {
        if (!valid) return int(kOutOfRange);
        unsigned int index = 0;
        if (!GetIndexByName(a, name, family.type, index)) return int(kWriteRefused);
        // The index the controller found is used as it is.
        return writeVariable(a, family, index, encode());
    });
}

template <class Take>
int getByIndex(CCorvane& self, const Family& family, unsigned int index, std::size_t size, Take take,
               bool valid = true) {
    return runMember(self, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!valid || index > kMaxVariableIndex) return int(kOutOfRange);
        return readVariable(a, family, index, size, take);
    });
}

template <class Take>
int getByName(CCorvane& self, const Family& family, const char* name, std::size_t size, Take take,
              bool valid = true) {
    return runMember(self, Permission::NotNeeded, [&](MemberAccess& a) {
        if (!valid) return int(kOutOfRange);
        unsigned int index = 0;
        if (!GetIndexByName(a, name, family.type, index)) return int(kReadRefused);
        return readVariable(a, family, index, size, take);
    });
}

template <class T>
auto takeInto(T& value) {
    return [&value](const std::vector<char>& answer) { return readPayload(answer, value); };
}

auto takeBool(bool& value) {
    return [&value](const std::vector<char>& answer) {
        if (answer.empty()) return false;
        value = answer[0] != 0;
        return true;
    };
}

// The text runs to the first zero byte, or to the end of an answer that holds
// none; it is cut to fit the caller's buffer of kStringAnswerSize bytes.
auto takeString(char* buffer) {
    return [buffer](const std::vector<char>& answer) {
        const auto end = std::find(answer.begin(), answer.end(), '\0');
        std::string value_str(answer.begin(), end);
        const std::size_t length = std::min(value_str.size(), kStringAnswerSize - 1);
        std::memcpy(buffer, value_str.data(), length);
        buffer[length] = '\0';
        return true;
    };
}

}  // namespace

int CCorvane::SetIntVariableByIndex(unsigned int index, int value) {
    return setByIndex(*this, kIntFamily, index, [&] { return makePayload(value); });
}

int CCorvane::SetIntVariableByName(char* name, int value) {
    return setByName(*this, kIntFamily, name, [&] { return makePayload(value); });
}

int CCorvane::SetDoubleVariableByIndex(unsigned int index, double value) {
    return setByIndex(*this, kDoubleFamily, index, [&] { return makePayload(value); });
}

int CCorvane::SetDoubleVariableByName(char* name, double value) {
    return setByName(*this, kDoubleFamily, name, [&] { return makePayload(value); });
}

int CCorvane::SetBoolVariableByIndex(unsigned int index, bool value) {
    return setByIndex(*this, kBoolFamily, index, [&] { return std::vector<char>(1, value ? 1 : 0); });
}

int CCorvane::SetBoolVariableByName(char* name, bool value) {
    return setByName(*this, kBoolFamily, name, [&] { return std::vector<char>(1, value ? 1 : 0); });
}

int CCorvane::SetStringVariableByIndex(unsigned int index, char* value) {
    return setByIndex(*this, kStringFamily, index, [&] { return textPayload(value); }, value != nullptr);
}

int CCorvane::SetStringVariableByName(char* name, char* value) {
    return setByName(*this, kStringFamily, name, [&] { return textPayload(value); }, value != nullptr);
}

int CCorvane::GetIntVariableByIndex(unsigned int index, int& value) {
    return getByIndex(*this, kIntFamily, index, sizeof(int), takeInto(value));
}

int CCorvane::GetIntVariableByName(char* name, int& value) {
    return getByName(*this, kIntFamily, name, sizeof(int), takeInto(value));
}

int CCorvane::GetDoubleVariableByIndex(unsigned int index, double& value) {
    return getByIndex(*this, kDoubleFamily, index, sizeof(double), takeInto(value));
}

int CCorvane::GetDoubleVariableByName(char* name, double& value) {
    return getByName(*this, kDoubleFamily, name, sizeof(double), takeInto(value));
}

int CCorvane::GetBoolVariableByIndex(unsigned int index, bool& value) {
    return getByIndex(*this, kBoolFamily, index, 1, takeBool(value));
}

int CCorvane::GetBoolVariableByName(char* name, bool& value) {
    return getByName(*this, kBoolFamily, name, 1, takeBool(value));
}

int CCorvane::GetStringVariableByIndex(unsigned int index, char* value) {
    return getByIndex(*this, kStringFamily, index, kStringAnswerSize, takeString(value), value != nullptr);
}

int CCorvane::GetStringVariableByName(char* name, char* value) {
    return getByName(*this, kStringFamily, name, kStringAnswerSize, takeString(value), value != nullptr);
}

}  // namespace Corvane
