#include "platform.hpp"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include <cerrno>
#endif

namespace Corvane {
namespace platform {

namespace {
std::vector<unsigned int>* pauseRecorder = nullptr;

bool recorded(unsigned int ms) {
    std::vector<unsigned int>* recorder = __atomic_load_n(&pauseRecorder, __ATOMIC_SEQ_CST);
    if (!recorder) return false;
    recorder->push_back(ms);
    return true;
}
}  // namespace

void recordPauses(std::vector<unsigned int>* recorder) { __atomic_store_n(&pauseRecorder, recorder, __ATOMIC_SEQ_CST); }

#ifdef _WIN32

void initMutex(MutexHandle& m) {
    m = ::CreateMutexW(nullptr, FALSE, nullptr);
    if (!m) throw std::runtime_error("Corvane: cannot create the connection object's mutex");
}
void lockMutex(MutexHandle& m) { ::WaitForSingleObject(m, INFINITE); }
void unlockMutex(MutexHandle& m) { ::ReleaseMutex(m); }
void sleepMs(unsigned int ms) {
    if (!recorded(ms)) ::Sleep(ms);
}

#else

void initMutex(MutexHandle& m) { m = PTHREAD_MUTEX_INITIALIZER; }
void lockMutex(MutexHandle& m) { ::pthread_mutex_lock(&m); }
void unlockMutex(MutexHandle& m) { ::pthread_mutex_unlock(&m); }
void sleepMs(unsigned int ms) {
    if (recorded(ms)) return;
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

#endif

}  // namespace platform
}  // namespace Corvane
