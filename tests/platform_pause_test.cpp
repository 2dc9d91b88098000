// The real pause of the platform layer, which the other tests replace by a recorder. The
// Windows DLL keeps its platform layer to itself: there the polling tests sleep real pauses.
#include <chrono>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "support/Internals.hpp"

#if CORVANE_TEST_INTERNALS
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>

#include "../src/platform.hpp"

namespace {

TEST(PlatformPause, LastsAtLeastTheMillisecondsAsked) {
    Corvane::platform::setPauseHook(nullptr);
    for (unsigned int ms : {30u, 1999u}) {  // a fraction of a second alone, and with whole seconds
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        Corvane::platform::sleepMs(ms);
        const auto slept = std::chrono::steady_clock::now() - start;
        // No upper bound: a loaded machine may pause the thread for longer.
        EXPECT_GE(slept, std::chrono::milliseconds(ms));
    }
}

void ignoreSignal(int) {}

// A pause interrupted by a signal every 200 microseconds still lasts what was asked: no
// shorter, and not far longer. A pause that starts again on the time left after each
// signal grows by the thread's timer slack at every start and, under signals more
// frequent than the slack, never ends: the pausing thread's slack is raised to 10 ms so
// that this shows on any machine, however slowly it wakes threads.
TEST(PlatformPause, LastsWhatWasAskedUnderASignalStorm) {
    Corvane::platform::setPauseHook(nullptr);
    struct sigaction storm {};
    storm.sa_handler = ignoreSignal;  // no SA_RESTART: every signal interrupts the pause
    sigemptyset(&storm.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR2, &storm, &before), 0);

    // Shared with the pausing thread, which is left behind if it never comes back.
    struct Pause {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::chrono::steady_clock::duration slept{};
    };
    auto pause = std::make_shared<Pause>();
    constexpr unsigned int kPauseMs = 100;
    std::thread pausing([pause] {
        ::prctl(PR_SET_TIMERSLACK, 10000000UL, 0, 0, 0);  // nanoseconds
        const auto start = std::chrono::steady_clock::now();
        Corvane::platform::sleepMs(kPauseMs);
        std::lock_guard<std::mutex> lock(pause->mutex);
        pause->slept = std::chrono::steady_clock::now() - start;
        pause->done = true;
        pause->ended.notify_all();
    });
    const pthread_t target = pausing.native_handle();
    // Far more than any machine needs for a pause of 100 ms, signals and all.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t signals = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(pause->mutex);
            if (pause->done) break;
        }
        if (std::chrono::steady_clock::now() > giveUp) break;
        ::pthread_kill(target, SIGUSR2);
        ++signals;
        const auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < next) {
        }
    }
    bool done = false;
    std::chrono::steady_clock::duration slept{};
    {
        // With the storm over, even a pause that restarted at every signal ends soon.
        std::unique_lock<std::mutex> lock(pause->mutex);
        pause->ended.wait_for(lock, std::chrono::seconds(10), [&] { return pause->done; });
        done = pause->done;
        slept = pause->slept;
    }
    if (done) pausing.join();
    else pausing.detach();
    ::sigaction(SIGUSR2, &before, nullptr);
    ASSERT_TRUE(done) << "the pause did not end";
    EXPECT_GT(signals, 100u) << "the storm did not reach the pause";
    EXPECT_GE(slept, std::chrono::milliseconds(kPauseMs));
    EXPECT_LT(slept, std::chrono::seconds(5)) << "the pause ran on while signals came";
}

}  // namespace
#endif
