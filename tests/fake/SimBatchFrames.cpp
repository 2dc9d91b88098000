// Batch variables and tool / workpiece frames of the simulated controller.
//
// A run of variables lives in the same parameter store as the single variables, one
// parameter per element at "<array>.[<index>]" ("int.I.[7]"), so that a run written in one
// call reads back one by one and the other way round. A string element is kept as its text
// without the zero byte, as the single string writes keep it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "SimController.hpp"

namespace fake {

namespace {

constexpr std::size_t kTextElement = 0;  // strings: as long as their text
constexpr std::size_t kToolNameSize = 200;

struct RunArray {
    const char* name;
    std::size_t elementSize;
    unsigned int lastIndex;
};

const RunArray kRunArrays[] = {
    {"int.I", 4, 999},         {"double.D", 8, 999},       {"bool.B", 1, 999},
    {"string.S", kTextElement, 999}, {"joint.J", 96, 999}, {"pose.P", 112, 9999},
    {"pose.P_TOOL", 4, 9999},  {"pose.P_WOBJ", 4, 9999},
};

const RunArray* findArray(const std::string& name) {
    for (const RunArray& a : kRunArrays)
        if (name == a.name) return &a;
    return nullptr;
}

std::string elementPath(const RunArray& array, long long index) {
    char path[100];
    std::snprintf(path, sizeof(path), "%s.[%lld]", array.name, index);
    return path;
}

// Splits a run's payload into its elements; false when it does not hold exactly `count` of them.
bool splitRun(const RunArray& array, const std::vector<char>& payload, std::size_t count,
              std::vector<std::vector<char>>& elements) {
    std::size_t pos = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t end = pos + array.elementSize;
        if (array.elementSize == kTextElement) {
            end = pos;
            while (end < payload.size() && payload[end] != '\0') ++end;
            if (end == payload.size()) return false;  // a text without its zero byte
        }
        if (end > payload.size()) return false;
        elements.emplace_back(payload.begin() + std::ptrdiff_t(pos), payload.begin() + std::ptrdiff_t(end));
        pos = array.elementSize == kTextElement ? end + 1 : end;
    }
    return pos == payload.size();
}

std::string toolNamePath(unsigned int number) {
    char path[100];
    std::snprintf(path, sizeof(path), "tool.TOOLS_NAME.[%u]", number);
    return path;
}

// The tool-name parameter as the controller answers it: the name in a zero-padded field.
std::vector<char> toolNameValue(const std::string& name) {
    std::vector<char> value(name.begin(), name.end());
    value.resize(std::max(kToolNameSize, name.size() + 1), '\0');
    return value;
}

// A frame's name finds its number through the name look-up.
void renameFrame(SimState& s, int type, unsigned int number, const std::string& oldName, const std::string& name) {
    auto old = s.names.find(std::make_pair(type, oldName));
    if (old != s.names.end() && old->second == number) s.names.erase(old);
    if (!name.empty()) s.names[std::make_pair(type, name)] = number;
}

}  // namespace

void installBatchFramesModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();

    for (unsigned int n = 0; n < s.tools.size(); ++n) s.params.emplace(toolNamePath(n), toolNameValue(""));

    c.handle("SetSingleTypeVariables",
             [&](unsigned int& first, unsigned int& last, std::string& name, std::vector<char>& payload) {
                 const RunArray* array = findArray(name);
                 if (!array || first > last || last > array->lastIndex) return false;
                 std::vector<std::vector<char>> elements;
                 if (!splitRun(*array, payload, std::size_t(last) - first + 1, elements)) return false;
                 std::lock_guard<std::mutex> lock(m);
                 for (std::size_t k = 0; k < elements.size(); ++k)
                     s.params[elementPath(*array, first + k)] = elements[k];
                 return true;
             });
    c.handle("getParaValue", [&](std::string& name, std::vector<char>& payload, int& first, int& count) {
        const RunArray* array = findArray(name);
        if (!array || first < 0 || count < 1 || (long long)first + count - 1 > array->lastIndex) return false;
        std::lock_guard<std::mutex> lock(m);
        payload.clear();
        for (long long index = first; index < (long long)first + count; ++index) {
            auto it = s.params.find(elementPath(*array, index));
            if (array->elementSize == kTextElement) {
                if (it != s.params.end()) payload.insert(payload.end(), it->second.begin(), it->second.end());
                payload.push_back('\0');
            } else {
                // A variable never written reads as zero bytes; a stored value of another width is cut or padded.
                std::vector<char> element(array->elementSize, '\0');
                if (it != s.params.end())
                    std::copy_n(it->second.begin(), std::min(element.size(), it->second.size()), element.begin());
                payload.insert(payload.end(), element.begin(), element.end());
            }
        }
        return true;
    });

    c.handle("SetWobj", [&](unsigned int& number, wobj& w, tool& t, int& kind) {
        std::lock_guard<std::mutex> lock(m);
        if (kind == 1 && number < s.tools.size()) {
            renameFrame(s, SYS_PARA_TOOL, number, s.tools[number].name, t.name);
            s.tools[number] = t;
            s.params[toolNamePath(number)] = toolNameValue(t.name);
            return true;
        }
        if (kind == 0 && number < s.wobjs.size()) {
            renameFrame(s, SYS_PARA_WOBJ, number, s.wobjs[number].name, w.name);
            s.wobjs[number] = w;
            return true;
        }
        return false;
    });
    c.handle("GetWobj", [&](unsigned int& number, wobj& w, tool& t, int& kind) {
        std::lock_guard<std::mutex> lock(m);
        if (kind == 1 && number < s.tools.size()) {
            t = s.tools[number];
            return true;
        }
        if (kind == 0 && number < s.wobjs.size()) {
            w = s.wobjs[number];
            return true;
        }
        return false;
    });
}

}  // namespace fake
