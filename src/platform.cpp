#include "platform.hpp"

#include <atomic>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>

#include <cerrno>
#endif

namespace Corvane {
namespace platform {

#ifdef _WIN32

void initMutex(MutexHandle& m) {
    m = ::CreateMutexW(nullptr, FALSE, nullptr);
    if (!m) throw std::runtime_error("Corvane: cannot create the connection object's mutex");
}
void lockMutex(MutexHandle& m) { ::WaitForSingleObject(m, INFINITE); }
void unlockMutex(MutexHandle& m) { ::ReleaseMutex(m); }
bool tryLockMutex(MutexHandle& m) { return ::WaitForSingleObject(m, 0) == WAIT_OBJECT_0; }
static void sleepFor(unsigned int ms) { ::Sleep(ms); }
bool atFork(void (*)(), void (*)(), void (*)()) { return true; }

#else

void initMutex(MutexHandle& m) { m = PTHREAD_MUTEX_INITIALIZER; }
void lockMutex(MutexHandle& m) { ::pthread_mutex_lock(&m); }
void unlockMutex(MutexHandle& m) { ::pthread_mutex_unlock(&m); }
bool tryLockMutex(MutexHandle& m) { return ::pthread_mutex_trylock(&m) == 0; }
// Until a deadline on the monotonic clock: a pause restarted on the time left after each
// signal would grow by the timer slack at every restart, and under frequent signals
// never end.
static void sleepFor(unsigned int ms) {
    constexpr long kNanosecondsPerSecond = 1000000000L;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_nsec -= kNanosecondsPerSecond;
        ++deadline.tv_sec;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
bool atFork(void (*prepare)(), void (*parent)(), void (*child)()) {
    return ::pthread_atfork(prepare, parent, child) == 0;
}

#endif

static std::atomic<PauseHook> pauseHook{nullptr};

void setPauseHook(PauseHook hook) { pauseHook = hook; }

void sleepMs(unsigned int ms) {
    if (PauseHook hook = pauseHook.load()) hook(ms);
    else sleepFor(ms);
}

}  // namespace platform
}  // namespace Corvane
