#include "SimController.hpp"

#include <cstring>

namespace fake {

namespace {
template <class T>
void putValue(std::vector<char>& payload, const T& v) {
    payload.assign(sizeof(T), 0);
    std::memcpy(payload.data(), &v, sizeof(T));
}
// Index of the control flag in GetVELTState's bool states.
constexpr std::size_t kControlFlag = 6;
}  // namespace

SimController::SimController(FakeController& c) : mController(c) {
    c.handle("getVELTType", [] { return 1; });
    c.handle("GetVELTState", [this](std::vector<bool>& bools, std::vector<int>& ints, std::vector<float>& floats,
                                    std::vector<std::string>& strings, int&) {
        std::lock_guard<std::mutex> lock(mMutex);
        bools.assign(16, false);
        bools[kControlFlag] = mState.hasControl;
        ints.assign(4, 0);
        floats.assign(4, 0.0f);
        strings.assign(1, "sim");
    });
    c.handle("SetHMIType", [this](int& type) {
        std::lock_guard<std::mutex> lock(mMutex);
        mState.hmiTypeSet = type == 3;
    });
    c.handle("RequestHMIMaster", [this] {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState.hmiTypeSet) mState.hasControl = true;
    });
    c.handle("readSysVar", [this](std::string& name, int&, std::vector<char>& value) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (name == "WOBJ_NUM") {
            putValue(value, mState.wobjNum);
            return true;
        }
        if (name == "CHANNEL_NUM") {
            putValue(value, mState.channelNum);
            return true;
        }
        return false;
    });
}

}  // namespace fake
