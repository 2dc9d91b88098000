#include "platform.hpp"

#include <atomic>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <mutex>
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

// No fork on Windows.
static std::mutex processMutex;
ProcessLock::ProcessLock() { processMutex.lock(); }
ProcessLock::~ProcessLock() { processMutex.unlock(); }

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
static pthread_mutex_t processMutex = PTHREAD_MUTEX_INITIALIZER;
static void holdForFork() { ::pthread_mutex_lock(&processMutex); }
static void releaseAfterFork() { ::pthread_mutex_unlock(&processMutex); }
// Registered when the library is loaded, while no thread of the application can hold the
// lock yet. Registered at the first use instead, the registration itself would need a
// guard, and a child forked while another thread held that guard could wait on it for ever.
// Unloading the library unregisters them.
[[maybe_unused]] static const int forkHandlersRegistered =
    ::pthread_atfork(&holdForFork, &releaseAfterFork, &releaseAfterFork);

ProcessLock::ProcessLock() { ::pthread_mutex_lock(&processMutex); }
ProcessLock::~ProcessLock() { ::pthread_mutex_unlock(&processMutex); }

#endif

static std::atomic<PauseHook> pauseHook{nullptr};

void setPauseHook(PauseHook hook) { pauseHook = hook; }

void sleepMs(unsigned int ms) {
    if (PauseHook hook = pauseHook.load()) hook(ms);
    else sleepFor(ms);
}

}  // namespace platform
}  // namespace Corvane
