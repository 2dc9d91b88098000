// What a member does, in order, as one line: every remote call as the controller
// receives it and every pause the member makes, each marked with whether the object's
// lock is held at that moment ("+" held, "-" free): "+GetVELTState +powerOn +isPowerOn
// -30ms +isPowerOn". Pauses are recorded instead of slept, so polls and retries are
// checked without waiting.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "../../src/member.hpp"
#include "../../src/platform.hpp"
#include "Corvane.h"
#include "FakeController.hpp"

namespace testsupport {

// True when some thread holds the object's lock. Answers for another thread's hold
// from the controller's side, and for the caller's own hold on Linux, where the
// object's mutex is not re-entrant.
inline bool lockHeld(Corvane::CCorvane& robot) {
    Corvane::MemberAccess access(robot);
    if (!access.tryLock()) return true;
    access.unlock();
    return false;
}

// The pauses of the library, recorded instead of slept while this object lives. One
// made while another lives records until it goes, then the other records again.
class PauseRecorder {
public:
    PauseRecorder() : mOuter(current()) {
        current() = this;
        Corvane::platform::setPauseHook(&PauseRecorder::onPause);
    }
    virtual ~PauseRecorder() {
        current() = mOuter;
        if (!mOuter) Corvane::platform::setPauseHook(nullptr);
    }
    PauseRecorder(const PauseRecorder&) = delete;
    PauseRecorder& operator=(const PauseRecorder&) = delete;

    std::vector<unsigned int> pauses() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mPauses;
    }

protected:
    virtual void paused(unsigned int ms) {
        std::lock_guard<std::mutex> lock(mMutex);
        mPauses.push_back(ms);
    }
    mutable std::mutex mMutex;

private:
    static PauseRecorder*& current() {
        static PauseRecorder* recorder = nullptr;
        return recorder;
    }
    static void onPause(unsigned int ms) {
        if (PauseRecorder* r = current()) r->paused(ms);
    }
    PauseRecorder* const mOuter;
    std::vector<unsigned int> mPauses;
};

class MemberTrace : public PauseRecorder {
public:
    MemberTrace(fake::FakeController& controller, Corvane::CCorvane& robot) : mController(controller), mRobot(robot) {
        controller.observeCalls([this](int, const std::string& method) { add(mark() + method); });
    }
    ~MemberTrace() override { mController.observeCalls(nullptr); }

    // The events so far, space-separated; clears them.
    std::string take() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string line;
        for (const std::string& e : mEvents) line += (line.empty() ? "" : " ") + e;
        mEvents.clear();
        return line;
    }

protected:
    void paused(unsigned int ms) override {
        PauseRecorder::paused(ms);
        add(mark() + std::to_string(ms) + "ms");
    }

private:
    std::string mark() { return lockHeld(mRobot) ? "+" : "-"; }
    void add(std::string event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(std::move(event));
    }
    fake::FakeController& mController;
    Corvane::CCorvane& mRobot;
    std::vector<std::string> mEvents;
};

// `event` n times, space-separated: repeated("+isPowerOn -30ms", 3).
inline std::string repeated(const std::string& event, int n) {
    std::string line;
    for (int i = 0; i < n; ++i) line += (line.empty() ? "" : " ") + event;
    return line;
}

}  // namespace testsupport
