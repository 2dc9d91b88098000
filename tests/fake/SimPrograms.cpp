// The programs model: a program is loaded from the shared script folder into a
// channel, then started, paused and reset there.
#include "SimController.hpp"

namespace fake {

namespace {
// Program states per channel: loading sets kStopped, startProgram sets kRunning, pauseProgram sets
// kPaused and resetProgram sets kStopped again.
constexpr int kStopped = 0;
constexpr int kRunning = 1;
constexpr int kPaused = 2;
}  // namespace

void installProgramsModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();
    c.handle("GetSharedRootPath", [&] {
        std::lock_guard<std::mutex> lock(m);
        return s.sharedRootPath;
    });
    c.handle("loadProgram", [&](unsigned int& channel, std::string& path, std::string&, int&) {
        std::lock_guard<std::mutex> lock(m);
        const std::string folder = s.sharedRootPath + "/script/";
        // The path must lie below the shared script folder and name something in it: with root
        // /sim/shared, /sim/shared/script/weld.prg is accepted but /sim/shared/script/ itself is
        // refused.
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
        const int ch = static_cast<int>(channel);
        s.loadedPrograms[ch] = path;
        s.programStates[ch] = kStopped;
        // The controller remembers the path for the next start-up.
        s.channelVars[std::make_pair(ch, std::string("AUTO_LOAD_PROGRAM_PATH"))] =
            std::vector<char>(path.begin(), path.end());
        return true;
    });
    c.handle("startProgram", [&](int& channel) {
        std::lock_guard<std::mutex> lock(m);
        // Starting needs only a loaded program, so starting a channel that is already kPaused or
        // kRunning also answers true.
        if (!s.loadedPrograms.count(channel)) return false;
        s.programStates[channel] = kRunning;
        return true;
    });
    c.handle("pauseProgram", [&](int& channel) {
        std::lock_guard<std::mutex> lock(m);
        auto it = s.programStates.find(channel);
        // Only a running program can be paused; a stopped, paused or never loaded channel answers
        // false.
        if (it == s.programStates.end() || it->second != kRunning) return false;
        it->second = kPaused;
        return true;
    });
    c.handle("resetProgram", [&](int& channel) {
        std::lock_guard<std::mutex> lock(m);
        // Reset keeps the loaded path, so the program can be started again without reloading.
        if (!s.loadedPrograms.count(channel)) return false;
        s.programStates[channel] = kStopped;
        return true;
    });
}

}  // namespace fake
