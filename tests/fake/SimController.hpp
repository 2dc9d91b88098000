// A small stateful controller on top of the fake controller: the behaviour the
// quickstart and the end-to-end tests rely on. Each family of operations adds
// the state it needs here.
#pragma once

#include <mutex>

#include "FakeController.hpp"

namespace fake {

struct SimState {
    bool hmiTypeSet = false;
    bool hasControl = false;
    int wobjNum = 16;
    int channelNum = 2;
};

class SimController {
public:
    explicit SimController(FakeController& controller);

    SimState state() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mState;
    }
    template <class F>
    void update(F f) {
        std::lock_guard<std::mutex> lock(mMutex);
        f(mState);
    }

private:
    FakeController& mController;
    mutable std::mutex mMutex;
    SimState mState;
};

}  // namespace fake
