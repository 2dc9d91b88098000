// Variables model: pose and joint variables are kept element by element, and a
// name written into a variable-name table becomes known to the name look-up.
// Everything else keeps the generic stores of the connection model.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "SimController.hpp"

namespace fake {

namespace {

bool isElementVariable(const std::string& name) {
    if (name == "J" || name == "P" || name == "P_TOOL" || name == "P_WOBJ") return true;
    for (int group = 1; group <= 9; ++group) {
        const std::string base = "PV" + std::to_string(group);
        if (name == base || name == base + "_TOOL" || name == base + "_WOBJ") return true;
    }
    return false;
}

// The name-table paths and the look-up type (SysParaType) each one answers to.
struct NameTable {
    const char* prefix;
    int type;
};
constexpr NameTable kNameTables[] = {
    {"int.I_NAME.[", 0},    {"double.D_NAME.[", 1}, {"bool.B_NAME.[", 2},      {"string.S_NAME.[", 3},
    {"joint.J_NAME.[", 4},  {"pose.P_NAME.[", 5},   {"pose1.PV1_NAME.[", 6},  {"pose2.PV2_NAME.[", 7},
};

// A name written to "<table>[n]" is found under the table's type with index n.
void learnName(SimState& s, const std::string& path, const std::vector<char>& value) {
    for (const NameTable& table : kNameTables) {
        const std::size_t length = std::strlen(table.prefix);
        if (path.compare(0, length, table.prefix) != 0) continue;
        unsigned int index = 0;
        char close = 0;
        if (std::sscanf(path.c_str() + length, "%u%c", &index, &close) != 2 || close != ']') return;
        s.names[std::make_pair(table.type, std::string(value.begin(), value.end()))] = index;
        return;
    }
}

}  // namespace

void installVariablesModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();
    c.handle("readSysVar", [&](std::string& name, int& index, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        if (isElementVariable(name)) {
            auto it = s.variableElements.find(std::make_pair(name, index));
            // A variable never written holds zeros.
            if (it == s.variableElements.end()) std::fill(value.begin(), value.end(), 0);
            else value = it->second;
            return index >= 0 && index <= 999;
        }
        auto it = s.sysVars.find(name);
        if (it == s.sysVars.end()) return false;
        value = it->second;
        return true;
    });
    c.handle("writeSysVar", [&](std::string& name, int& index, std::vector<char>& value, bool&, bool&) {
        std::lock_guard<std::mutex> lock(m);
        if (isElementVariable(name)) {
            if (index < 0 || index > 999) return false;
            s.variableElements[std::make_pair(name, index)] = value;
            return true;
        }
        s.sysVars[name] = value;
        return true;
    });
    c.handle("setParaValue", [&](std::string& path, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        s.params[path] = value;
        learnName(s, path, value);
        return true;
    });
}

}  // namespace fake
