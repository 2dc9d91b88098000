// The real pause of the platform layer, which the other tests replace by a recorder. The
// Windows DLL keeps its platform layer to itself: there the polling tests sleep real pauses.
#include <chrono>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
    // 1999 ms: whole seconds, and 999 ms of nanoseconds that, added to the clock's own,
    // nearly always carry over into the seconds; a fraction of a second alone seldom does.
    for (unsigned int ms : {30u, 1999u}) {
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        Corvane::platform::sleepMs(ms);
        const auto slept = std::chrono::steady_clock::now() - start;
        // No upper bound: a loaded machine may pause the thread for longer.
        EXPECT_GE(slept, std::chrono::milliseconds(ms));
    }
}

// Counted by the handler, which runs on the pausing thread (the signals are sent to it),
// while its pause is in progress: what reached the pause, not what was sent, since signals
// sent while the thread waits for a processor merge into one.
std::atomic<bool> pauseInProgress{false};
std::atomic<unsigned int> signalsInPause{0};
static_assert(std::atomic<bool>::is_always_lock_free &&
                  std::atomic<unsigned int>::is_always_lock_free,
              "read and written by a signal handler");

void countSignalInPause(int) {
    if (pauseInProgress.load()) signalsInPause.fetch_add(1);
}

class StormHandler {
public:
    StormHandler() {
        struct sigaction storm {};
        storm.sa_handler = countSignalInPause;  // no SA_RESTART: every signal interrupts the pause
        sigemptyset(&storm.sa_mask);
        installed_ = ::sigaction(SIGUSR2, &storm, &before_) == 0;
    }
    ~StormHandler() {
        if (!installed_) return;
        // Ignored first, which drops a signal still pending on a pausing thread left
        // behind: the default action would end the process.
        ::signal(SIGUSR2, SIG_IGN);
        ::sigaction(SIGUSR2, &before_, nullptr);
    }
    StormHandler(const StormHandler&) = delete;
    StormHandler& operator=(const StormHandler&) = delete;
    bool installed() const { return installed_; }

private:
    struct sigaction before_ {};
    bool installed_ = false;
};

constexpr unsigned long kTimerSlackNs = 10000000UL;
constexpr auto kTimerSlack = std::chrono::nanoseconds(kTimerSlackNs);

struct StormedPause {
    bool slackRaised = false;
    bool ended = false;
    unsigned int signals = 0;  // that reached the pause
    std::chrono::steady_clock::duration slept{};
};

// Pauses `pauseMs` on a thread of its own, with its timer slack raised, and signals that
// thread every 200 microseconds or so until the pause ends or has lasted `pauseMs` +
// `ranOn`. A pause still running then with `enough` signals in it is left to itself and
// reported as not ended; one with fewer is waited for, so that it cannot count the signals
// of the next.
StormedPause pauseUnderStorm(unsigned int pauseMs, std::chrono::steady_clock::duration ranOn,
                             unsigned int enough) {
    // Shared with the pausing thread, which is left behind if it does not come back.
    struct Pause {
        std::mutex mutex;
        std::condition_variable changed;
        bool slackRaised = false;
        bool started = false;
        bool done = false;
        std::chrono::steady_clock::duration slept{};
    };
    auto pause = std::make_shared<Pause>();
    signalsInPause = 0;
    std::thread pausing([pause, pauseMs] {
        const bool slackRaised = ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0) == 0;
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(pause->mutex);
            pause->slackRaised = slackRaised;
            pause->started = true;
        }
        pause->changed.notify_all();
        pauseInProgress = true;
        Corvane::platform::sleepMs(pauseMs);
        pauseInProgress = false;
        const auto slept = std::chrono::steady_clock::now() - start;
        std::lock_guard<std::mutex> lock(pause->mutex);
        pause->slept = slept;
        pause->done = true;
        pause->changed.notify_all();
    });
    const pthread_t target = pausing.native_handle();
    StormedPause outcome;
    std::unique_lock<std::mutex> lock(pause->mutex);
    pause->changed.wait(lock, [&] { return pause->started; });
    // Seen after the pause started: a pause not done by then has lasted longer.
    const auto stormEnds =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs) + ranOn;
    while (!pause->done && std::chrono::steady_clock::now() < stormEnds) {
        ::pthread_kill(target, SIGUSR2);
        pause->changed.wait_for(lock, std::chrono::microseconds(200));
    }
    if (!pause->done && signalsInPause.load() < enough) {
        // Ends soon without signals, even restarted on the time left after each.
        pause->changed.wait_for(lock, std::chrono::seconds(10), [&] { return pause->done; });
    }
    outcome.slackRaised = pause->slackRaised;
    outcome.ended = pause->done;
    outcome.slept = pause->slept;
    lock.unlock();
    if (outcome.ended) pausing.join();
    else pausing.detach();
    outcome.signals = signalsInPause.load();
    return outcome;
}

// A pause interrupted by signals again and again still lasts what was asked: no shorter,
// and not far longer. A pause that starts again on the time left after each signal grows
// by the thread's timer slack at every start, so each signal that reaches it makes it end
// a slack later; the pausing thread's slack is raised to 10 ms so that this shows on any
// machine, however slowly it wakes threads. A pause is judged once enough signals have
// reached it that half of them would have made such a pause run past the bound (half:
// some land while the thread runs between two sleeps); when a busy machine delivers too
// few, the next pause is longer.
TEST(PlatformPause, LastsWhatWasAskedUnderASignalStorm) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds a signal's handler back until the thread leaves the system "
                    "call, so no signal is seen to reach the pause";
#endif
    Corvane::platform::setPauseHook(nullptr);
    StormHandler handler;
    ASSERT_TRUE(handler.installed());
    constexpr unsigned int kEnoughSignals = 100;
    // Also far more than any machine needs to wake a thread at the end of its pause.
    constexpr auto kRanOn = kTimerSlack * (kEnoughSignals / 2);
    unsigned int mostSignals = 0;
    for (unsigned int pauseMs : {100u, 400u, 1600u, 6400u}) {
        SCOPED_TRACE(pauseMs);
        const StormedPause pause = pauseUnderStorm(pauseMs, kRanOn, kEnoughSignals);
        ASSERT_TRUE(pause.slackRaised);
        ASSERT_TRUE(pause.ended) << "the pause ran on while " << pause.signals
                                 << " signals reached it";
        EXPECT_GE(pause.slept, std::chrono::milliseconds(pauseMs));
        if (pause.signals >= kEnoughSignals) {
            EXPECT_LT(pause.slept, std::chrono::milliseconds(pauseMs) + kRanOn)
                << "the pause ran on while " << pause.signals << " signals reached it";
            return;
        }
        mostSignals = std::max(mostSignals, pause.signals);
    }
    FAIL() << "no pause was reached by " << kEnoughSignals << " signals, at most " << mostSignals;
}

}  // namespace
#endif
