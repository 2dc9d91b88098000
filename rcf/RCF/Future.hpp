/*
 * Defers a remote call until its result is wanted. detail::placeCall takes the stub's call slot,
 * builds the parameters and returns a FutureImpl that points at the result inside them. The call
 * is then performed exactly once, either by get() or the conversion, or by the destructor if the
 * future was never converted. Each of those paths ends with endCall(), which releases the stub for
 * the next call. Moving a future hands that duty on, because only the holder of a non-null mStub
 * acts.
 */
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "RCF/ClientStub.hpp"

namespace RCF {

// The pending result of a call. Converting it performs the call and yields the
// result; destroying it unconverted performs the call in the destructor.
template <class T>
class FutureImpl {
public:
    // The count of exceptions in flight is recorded so the destructor can tell whether it runs
    // during an unwind that began after the future was made.
    FutureImpl(T& resultPlace, ClientStub& clientStub, const char* interfaceName, int functionId,
               RemoteCallSemantics semantics, const char* methodName, const char* arityTag)
        : mResult(&resultPlace),
          mStub(&clientStub),
          mInterfaceName(interfaceName),
          mFunctionId(functionId),
          mSemantics(semantics),
          mMethodName(methodName),
          mArityTag(arityTag),
          mUncaughtAtStart(std::uncaught_exceptions()) {}

    // Taking other's stub pointer leaves the moved-from future inert: its destructor and get()
    // return without calling.
    FutureImpl(FutureImpl&& other) noexcept
        : mResult(other.mResult),
          mStub(std::exchange(other.mStub, nullptr)),
          mInterfaceName(other.mInterfaceName),
          mFunctionId(other.mFunctionId),
          mSemantics(other.mSemantics),
          mMethodName(other.mMethodName),
          mArityTag(other.mArityTag),
          mUncaughtAtStart(other.mUncaughtAtStart) {}
    FutureImpl(const FutureImpl&) = delete;
    FutureImpl& operator=(const FutureImpl&) = delete;
    FutureImpl& operator=(FutureImpl&&) = delete;

    // noexcept(false) lets a failed call made here reach the caller. On every path endCall() still
    // runs, so the stub's call slot is never left taken.
    ~FutureImpl() noexcept(false) {
        if (!mStub) return;
        ClientStub* stub = std::exchange(mStub, nullptr);
        // For example, a future made with 0 exceptions in flight and destroyed while one is
        // propagating sees 1 > 0. It performs the call but swallows any failure.
        if (std::uncaught_exceptions() > mUncaughtAtStart) {
            // Already unwinding: a second exception would end the process.
            try {
                stub->performCall(mFunctionId, mSemantics);
            } catch (...) {
            }
            stub->endCall();
            return;
        }
        try {
            stub->performCall(mFunctionId, mSemantics);
        } catch (...) {
            stub->endCall();
            throw;
        }
        stub->endCall();
    }

    operator T() { return get(); }

    T get() {
        // A future already used or moved from yields a value-initialised T and places no call.
        if (!mStub) return T{};
        ClientStub* stub = std::exchange(mStub, nullptr);
        try {
            stub->performCall(mFunctionId, mSemantics);
        } catch (...) {
            stub->endCall();
            throw;
        }
        // The result is moved out before endCall(), because endCall() drops the call's parameters,
        // which are where the result place was taken from.
        T value = std::move(*mResult);
        stub->endCall();
        return value;
    }

    int getFunctionId() const { return mFunctionId; }
    const char* getMethodName() const { return mMethodName; }
    const char* getArityTag() const { return mArityTag; }
    const char* getInterfaceName() const { return mInterfaceName; }

private:
    T* mResult;
    ClientStub* mStub;
    const char* mInterfaceName;
    int mFunctionId;
    RemoteCallSemantics mSemantics;
    const char* mMethodName;
    const char* mArityTag;
    int mUncaughtAtStart;
};

namespace detail {

// What every options overload does: synchronous stub, options applied, the
// parameters placed in the stub, a future built. Nothing is sent yet.
template <class R, class... Ps, class... As>
FutureImpl<R> placeCall(ClientStub& stub, const CallOptions& options, const char* interfaceName, int functionId,
                        const char* methodName, const char* arityTag, As&&... args) {
    // This takes the stub's call lock, which stays held until the returned future performs the
    // call and ends it. getCallSemantics() is read afterwards so that it reflects the options just
    // applied.
    auto& params = stub.placeCall<CallParams<R, Ps...>>(options, std::forward<As>(args)...);
    return FutureImpl<R>(params.result(), stub, interfaceName, functionId, stub.getCallSemantics(), methodName,
                         arityTag);
}

}  // namespace detail
}  // namespace RCF
