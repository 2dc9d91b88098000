// The skeleton every member that talks to the controller follows:
// connected check (2) -> permission check (4) -> the member's own checks ->
// lock spans around its remote calls -> one RCF::Exception handler (3).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Corvane.h"
#include "I_RCInterface.hpp"
#include "RCF/RCF.hpp"
#include "platform.hpp"

namespace Corvane {

enum ResultCode : int {
    kOk = 0,
    kProbeFailed = 1,
    kNotConnected = 2,
    kRemoteCallFailed = 3,
    kNoControl = 4,
    kOutOfRange = 14,
    kWriteRefused = 16,
    kReadRefused = 17,
};

enum class Permission { NotNeeded, Required };

using Proxy = RcfClient<I_RCInterface>;

// What one connection of a slot owns: its proxy and the runtime initialisation under
// it. The slot holds it, and so does every member in flight on it, so that a disconnect
// from another thread closes the connection under the call but frees it only when the
// last member lets go.
struct SlotConnection {
    std::unique_ptr<RCF::RcfInitDeinit> init;  // declared first: it outlives the proxy
    std::unique_ptr<Proxy> proxy;
};

// Access to the object's private state for the library's own code.
class MemberAccess {
public:
    explicit MemberAccess(CCorvane& self) : mSelf(self) {}

    bool connected() const { return platform::readShared(mSelf.m_connected); }
    unsigned int index() const { return mSelf.m_index; }
    int wobjNum() const { return platform::readShared(mSelf.m_wobj_num); }
    // The address the last ConnectRobot was given; none before the first.
    std::optional<std::string> robotIp() const;
    void lock() { mSelf.Lock(); }
    void unlock() { mSelf.Unlock(); }
    // For tests that look, from another thread, whether a member holds the lock.
    bool tryLock() { return platform::tryLockMutex(mSelf.m_mutex); }
    CCorvane& object() { return mSelf; }

    // The proxy the object's slot holds at this moment, held until this access ends. A
    // slot emptied by another object of the same slot (or a slot number past the tables)
    // fails like a lost connection, and so does a slot whose proxy was replaced since
    // this access first used it.
    Proxy& proxy() {
        if (mPinnedProxy && mPinnedProxy == platform::readShared(m_rcf_client[mSelf.m_index])) return *mPinnedProxy;
        return pinProxy();
    }

    // From here on the access uses `connection` only, and fails like a lost connection
    // once the slot holds another.
    void pin(std::shared_ptr<SlotConnection> connection) {
        mPinned = std::move(connection);
        mPinnedProxy = mPinned->proxy.get();
    }

    static constexpr unsigned int kSlotCount = 100;

private:
    Proxy& pinProxy();

    CCorvane& mSelf;
    std::shared_ptr<SlotConnection> mPinned;
    Proxy* mPinnedProxy = nullptr;
};

// One acquisition of the object's lock, released on every exit.
class LockSpan {
public:
    explicit LockSpan(MemberAccess& access) : mAccess(access) { mAccess.lock(); }
    ~LockSpan() { release(); }
    LockSpan(const LockSpan&) = delete;
    LockSpan& operator=(const LockSpan&) = delete;
    void release() {
        if (mHeld) {
            mHeld = false;
            mAccess.unlock();
        }
    }

private:
    MemberAccess& mAccess;
    bool mHeld = true;
};

// What the control query says of this client's control. A lost connection counts as
// control held, as the interface has it: a member's own call then reports the failure.
// Unknown: the query could not complete inside the library (no memory for its answer),
// so no state-changing call may go out, and HasControlPermission answers false.
enum class ControlState { Granted, NotGranted, Unknown };
ControlState controlState(MemberAccess& access);

// Runs a member's body inside the skeleton. The body receives the MemberAccess
// and returns the member's result; lock spans it opens are released by their
// destructors when an exception leaves it. Any standard exception (a failed
// allocation as much as RCF::Exception) ends the member like a failed call: no
// exception reaches the application.
template <class Body>
int runMember(CCorvane& self, Permission permission, Body&& body) {
    MemberAccess access(self);
    try {
        if (!access.connected()) return kNotConnected;
        access.proxy();
        if (permission == Permission::Required) {
            const ControlState control = controlState(access);
            if (control == ControlState::NotGranted) return kNoControl;
            if (control == ControlState::Unknown) return kRemoteCallFailed;
        }
        return std::forward<Body>(body)(access);
    } catch (const std::exception&) {
        return kRemoteCallFailed;
    }
}

namespace detail {
template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<RCF::FutureImpl<T>> : std::true_type {};
}  // namespace detail

// One lock span: runs the calls under the object's lock and returns their value.
// The calls must convert their futures inside the span.
template <class Calls>
auto locked(MemberAccess& access, Calls&& calls) -> decltype(calls(access.proxy())) {
    static_assert(!detail::IsFuture<decltype(calls(access.proxy()))>::value,
                  "convert the future inside the lock span");
    LockSpan span(access);
    return std::forward<Calls>(calls)(access.proxy());
}

// The control query itself (GetVELTState, flag 6), for members that must see its
// failure: every exception passes to the caller.
bool queryControlPermission(MemberAccess& access);

// Turns a variable or frame name into the controller's index (GetSysParaIndex),
// outside the lock. RCF::Exception passes to the caller.
bool GetIndexByName(MemberAccess& access, const char* name, SysParaType type, unsigned int& index);

}  // namespace Corvane
