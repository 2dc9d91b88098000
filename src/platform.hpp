// The few operating-system services the library uses, one place for both builds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Corvane.h"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace Corvane {
namespace platform {

// The one switch between the two builds for behaviour that only the Windows build has.
// Code that compiles on both platforms branches on it with `if constexpr`; code that
// needs a platform's own headers keeps to #ifdef _WIN32 in platform.cpp or its own file.
#ifdef _WIN32
constexpr bool kWindowsBuild = true;
#else
constexpr bool kWindowsBuild = false;
#endif

#ifdef _WIN32
using MutexHandle = void*;
#else
using MutexHandle = pthread_mutex_t;
#endif

// Windows: an unnamed kernel mutex nobody owns yet (re-entrant for its holder).
// Linux: a default, non-recursive mutex.
void initMutex(MutexHandle& m);
void lockMutex(MutexHandle& m);
void unlockMutex(MutexHandle& m);
// Takes the mutex only if nobody holds it; answers whether it did.
bool tryLockMutex(MutexHandle& m);

// Pauses the calling thread for at least `ms` milliseconds, however often signals
// interrupt it.
void sleepMs(unsigned int ms);

// The library's one lock of the whole process (the slot table's), held only briefly, for
// as long as an object of this class lives. fork takes it before it forks and lets it go
// in the parent and in the child, so that a child forked while another thread of the
// parent held it finds it free.
class ProcessLock {
public:
    ProcessLock();
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
};

// Seam for tests: while a hook is set, every pause is handed to it instead of
// being slept, so that polls and retries can be checked without waiting.
using PauseHook = void (*)(unsigned int ms);
void setPauseHook(PauseHook hook);

// Atomic access to a plain exported counter (objects are made and destroyed on any thread;
// the counter keeps its plain type for the callers that read it).
#if defined(_MSC_VER)
// The interlocked functions work on a 32-bit long, which is what long is on Windows.
static_assert(sizeof(long) == sizeof(std::uint32_t), "the interlocked functions need a 32-bit long");
inline volatile long* interlocked(std::uint32_t& counter) { return reinterpret_cast<volatile long*>(&counter); }
inline void countUp(std::uint32_t& counter) { _InterlockedIncrement(interlocked(counter)); }
inline void countDown(std::uint32_t& counter) { _InterlockedDecrement(interlocked(counter)); }
// A read through an interlocked operation that changes nothing: a full barrier like the others.
inline std::uint32_t readCount(std::uint32_t& counter) {
    return static_cast<std::uint32_t>(_InterlockedCompareExchange(interlocked(counter), 0, 0));
}
#else
inline void countUp(std::uint32_t& counter) { __atomic_add_fetch(&counter, 1u, __ATOMIC_SEQ_CST); }
inline void countDown(std::uint32_t& counter) { __atomic_sub_fetch(&counter, 1u, __ATOMIC_SEQ_CST); }
inline std::uint32_t readCount(std::uint32_t& counter) { return __atomic_load_n(&counter, __ATOMIC_SEQ_CST); }
#endif

// Atomic access to plain fields that one thread reads while another replaces them (an
// object's connected flag and workpiece-frame count, the exported slot table's entries).
#if defined(_MSC_VER)
// Windows runs on x86 and x64 here: an aligned load or store of a field this size is atomic
// and the processor orders it as acquire or release; the barrier stops the compiler reordering.
template <class T>
inline T readShared(const T& field) {
    T value = *static_cast<const volatile T*>(&field);
    _ReadWriteBarrier();
    return value;
}
template <class T>
inline void writeShared(T& field, T value) {
    _ReadWriteBarrier();
    *static_cast<volatile T*>(&field) = value;
}
#else
template <class T>
inline T readShared(const T& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
template <class T>
inline void writeShared(T& field, T value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }
#endif

}  // namespace platform
}  // namespace Corvane
