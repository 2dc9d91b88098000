#include "platform.hpp"

#include <atomic>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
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

#else

void initMutex(MutexHandle& m) { m = PTHREAD_MUTEX_INITIALIZER; }
void lockMutex(MutexHandle& m) { ::pthread_mutex_lock(&m); }
void unlockMutex(MutexHandle& m) { ::pthread_mutex_unlock(&m); }
bool tryLockMutex(MutexHandle& m) { return ::pthread_mutex_trylock(&m) == 0; }
static void sleepFor(unsigned int ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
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
