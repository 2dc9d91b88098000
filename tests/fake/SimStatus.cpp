// The simulated controller's robot status, alarms, digital I/O, external
// interpolation buffer and the parameters and channel variables they read.
#include "SimController.hpp"

namespace fake {

namespace {
// Answers of the simulated SendInterpData when it refuses a batch.
constexpr int kInterpNotEnabled = 1;
constexpr int kInterpBufferFull = 2;

// A run of signals packs signal first + k into bit k of one value.
constexpr unsigned int kBitsPerRun = 32;

// Copies the text without a terminating zero byte.
std::vector<char> textBytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// Seeds one mechanical unit on channel 0, replacing any earlier MECH_UNIT_NUM there, and DH table
// 1 as six rows of five doubles laid out row by row.
void seed(SimState& s) {
    s.channelVars[{0, "MECH_UNIT_NUM"}] = bytesOf<int>(1);
    s.channelVars[{0, "MECH_UNIT_MODEL"}] = textBytes("SIM6-900");
    s.params["robot.ACC_MOTION_TIME"] = bytesOf<double>(1234.5);
    s.params["robot.DH_INDEX"] = bytesOf<int>(1);
    std::vector<char> table;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 5; ++c) {
            // Each entry holds row * 10 + column, so row 2, column 3 reads back as 23.
            auto v = bytesOf<double>(r * 10 + c);
            table.insert(table.end(), v.begin(), v.end());
        }
    s.params["robot.DH_PARAMETER_1"] = table;
}
}  // namespace

void installStatusModel(SimController& sim) {
    FakeController& c = sim.controller();
    SimState& s = sim.raw();
    std::mutex& m = sim.mutex();
    seed(s);

    c.handle("GetAlarmList", [&] {
        std::lock_guard<std::mutex> lock(m);
        return s.alarms;
    });
    c.handle("GetAxisData", [&](int& axis, AxisDataType& type) {
        std::lock_guard<std::mutex> lock(m);
        auto it = s.axisData.find({axis, int(type)});
        // Axis data that was never set reads as 0.0 instead of failing.
        return it == s.axisData.end() ? 0.0 : it->second;
    });
    c.handle("GetAllAxisSpeeds", [&](std::vector<double>& speeds) {
        std::lock_guard<std::mutex> lock(m);
        if (!s.axisSpeedsAvailable) return false;
        speeds = s.axisSpeeds;
        return true;
    });
    c.handle("GetWeldPackAndPLCStatus", [&](bool& weldPack, bool& plc) {
        std::lock_guard<std::mutex> lock(m);
        if (!s.weldStatusAvailable) return false;
        weldPack = s.weldPack;
        plc = s.plc;
        return true;
    });

    c.handle("GetGenericGIO", [&](IO_TYPE& type, unsigned int& first, unsigned int& last) {
        std::lock_guard<std::mutex> lock(m);
        // Any type other than digital input reads the outputs.
        const auto& signals = type == IO_DIGITAL_INPUT ? s.digitalIn : s.digitalOut;
        unsigned int states = 0;
        // At most 32 signals are read, and first <= last keeps last - first from wrapping; for
        // first 3 and last 6, with signals 3 and 6 on, the answer is 0b1001 (0x9).
        for (unsigned int k = 0; first <= last && k < kBitsPerRun && k <= last - first; ++k) {
            auto it = signals.find(first + k);
            if (it != signals.end() && it->second) states |= 1u << k;
        }
        return states;
    });
    c.handle("SetGenericGIO", [&](IO_TYPE& type, unsigned int& first, unsigned int& last, unsigned int& states) {
        std::lock_guard<std::mutex> lock(m);
        if (type != IO_DIGITAL_OUTPUT) return;  // inputs are not written
        // Bit k of states sets signal first + k, so states 0x9 over signals 3 to 6 turns 3 and 6
        // on and 4 and 5 off.
        for (unsigned int k = 0; first <= last && k < kBitsPerRun && k <= last - first; ++k)
            s.digitalOut[first + k] = (states >> k) & 1u;
    });

    c.handle("ExternalInterpControl", [&](bool& enable) {
        std::lock_guard<std::mutex> lock(m);
        s.interpEnabled = enable;
        // Disabling discards everything queued, so a later enable starts with an empty buffer.
        if (!enable) s.interpBuffer.clear();
        return 0;
    });
    c.handle("SendInterpData", [&](std::vector<joint>& targets) {
        std::lock_guard<std::mutex> lock(m);
        if (!s.interpEnabled) return kInterpNotEnabled;
        // A batch is taken whole or not at all: with length 100 and 98 queued, a batch of 3
        // answers kInterpBufferFull and queues nothing.
        if (targets.size() > s.interpBufferLength - s.interpBuffer.size()) return kInterpBufferFull;
        s.interpBuffer.insert(s.interpBuffer.end(), targets.begin(), targets.end());
        return 0;
    });
    c.handle("GetInterpNum", [&](unsigned int& left, unsigned int& length) {
        std::lock_guard<std::mutex> lock(m);
        // Nothing here drains the buffer, so left only grows until interpolation is disabled.
        left = static_cast<unsigned int>(s.interpBuffer.size());
        length = s.interpBufferLength;
        return true;
    });
}

}  // namespace fake
