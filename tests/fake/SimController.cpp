/*
 * Builds the simulated controller's state and has each family's install function register its
 * handlers on the fake controller. Every handler takes the model's mutex before it touches the
 * state, so a test reading state() or changing values through update() sees each handler's step
 * whole. The constructor seeds the counts the other models read at call time, and
 * installConnectionModel answers the connection handshake, the system and channel variables, the
 * two-argument parameters and the name look-up.
 */
#include "SimController.hpp"

namespace fake {

namespace {
// Index of the control flag in GetVELTState's bool states.
constexpr std::size_t kControlFlag = 6;

// Answers a read from a store: the stored bytes, or false for an unknown key.
template <class Map, class Key>
bool answerFrom(const Map& store, const Key& key, std::vector<char>& value) {
    auto it = store.find(key);
    if (it == store.end()) return false;
    value = it->second;
    return true;
}
}  // namespace

// WOBJ_NUM and CHANNEL_NUM are stored as raw int bytes. With 2 channels, switchChannel accepts
// channels 0 and 1 until a test writes another CHANNEL_NUM through writeSysVar.
SimController::SimController(FakeController& c) : mController(c) {
    mState.sysVars["WOBJ_NUM"] = bytesOf<int>(16);
    mState.sysVars["CHANNEL_NUM"] = bytesOf<int>(2);
    installConnectionModel(*this);
    installBatchFramesModel(*this);
    installPositionsModel(*this);
    installVariablesModel(*this);
    installStatusModel(*this);
    installControlModel(*this);
    installZonesModel(*this);
    installProgramsModel(*this);
}

void installConnectionModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();
    c.handle("getVELTType", [] { return 1; });
    c.handle("GetVELTState", [&](std::vector<bool>& bools, std::vector<int>& ints, std::vector<float>& floats,
                                 std::vector<std::string>& strings, int&) {
        std::lock_guard<std::mutex> lock(m);
        // Sixteen flags, all false except the control flag, which is true only after SetHMIType(3)
        // followed by RequestHMIMaster.
        bools.assign(16, false);
        bools[kControlFlag] = s.hasControl;
        ints.assign(4, 0);
        floats.assign(4, 0.0f);
        strings.assign(1, "sim");
    });
    c.handle("SetHMIType", [&](int& type) {
        std::lock_guard<std::mutex> lock(m);
        // Only type 3 enables the request for control, and any other type clears it again. A
        // control already granted is not taken back by this call.
        s.hmiTypeSet = type == 3;
    });
    c.handle("RequestHMIMaster", [&] {
        std::lock_guard<std::mutex> lock(m);
        if (s.hmiTypeSet) s.hasControl = true;
    });
    c.handle("readSysVar", [&](std::string& name, int&, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        return answerFrom(s.sysVars, name, value);
    });
    c.handle("writeSysVar", [&](std::string& name, int&, std::vector<char>& value, bool&, bool&) {
        std::lock_guard<std::mutex> lock(m);
        // Adds or overwrites the bytes without a check, so a write of CHANNEL_NUM changes which
        // channels switchChannel accepts.
        s.sysVars[name] = value;
        return true;
    });
    c.handle("readChannelSysVar", [&](int& channel, std::string& name, int& unit, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        // The per-unit key comes first: channel 0, name "X" and unit 2 look up (0, "X.[2]"). Only
        // when that is absent is (0, "X") read, so a variable stored without units answers the
        // same bytes for every unit.
        return answerFrom(s.channelVars, std::make_pair(channel, unitVar(name, unit)), value) ||
               answerFrom(s.channelVars, std::make_pair(channel, name), value);
    });
    c.handle("setParaValue", [&](std::string& path, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        s.params[path] = value;
        return true;
    });
    c.handle("getParaValue", [&](std::string& path, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(m);
        return answerFrom(s.params, path, value);
    });
    // The map is keyed by the type as an int and the name. renameFrame in the batch-frames model
    // keeps it in step with the names of the tool and workpiece frames.
    c.handle("GetSysParaIndex", [&](std::string& name, SysParaType& type, unsigned int& index) {
        std::lock_guard<std::mutex> lock(m);
        auto it = s.names.find(std::make_pair(int(type), name));
        if (it == s.names.end()) return false;
        index = it->second;
        return true;
    });
}

}  // namespace fake
