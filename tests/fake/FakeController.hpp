// A fake controller for tests: a real TCP server on a loopback address that speaks
// the controller's wire protocol, records every call and answers from handlers
// and scripted reactions.
#pragma once

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "I_RCInterfaceIds.hpp"

namespace fake {

// Compile-time facts of every remote method, by function id.
template <int Id>
struct Method;

#define FAKE_METHOD_TRAITS(id, kind, n, R, name_, ...)                                   \
    template <>                                                                          \
    struct Method<id> {                                                                  \
        using Result = R;                                                                \
        using Args = std::tuple<FAKE_DECAY_##n(__VA_ARGS__)>;                            \
        static constexpr const char* name = #name_;                                      \
    };

#define FAKE_DECAY_0()
#define FAKE_DECAY_1(P1) std::decay_t<P1>
#define FAKE_DECAY_2(P1, P2) FAKE_DECAY_1(P1), std::decay_t<P2>
#define FAKE_DECAY_3(P1, P2, P3) FAKE_DECAY_2(P1, P2), std::decay_t<P3>
#define FAKE_DECAY_4(P1, P2, P3, P4) FAKE_DECAY_3(P1, P2, P3), std::decay_t<P4>
#define FAKE_DECAY_5(P1, P2, P3, P4, P5) FAKE_DECAY_4(P1, P2, P3, P4), std::decay_t<P5>
#define FAKE_DECAY_6(P1, P2, P3, P4, P5, P6) FAKE_DECAY_5(P1, P2, P3, P4, P5), std::decay_t<P6>
#define FAKE_DECAY_7(P1, P2, P3, P4, P5, P6, P7) FAKE_DECAY_6(P1, P2, P3, P4, P5, P6), std::decay_t<P7>
#define FAKE_DECAY_8(P1, P2, P3, P4, P5, P6, P7, P8) FAKE_DECAY_7(P1, P2, P3, P4, P5, P6, P7), std::decay_t<P8>
#define FAKE_DECAY_9(P1, P2, P3, P4, P5, P6, P7, P8, P9) \
    FAKE_DECAY_8(P1, P2, P3, P4, P5, P6, P7, P8), std::decay_t<P9>

I_RCINTERFACE_METHODS(FAKE_METHOD_TRAITS)

// One call as the controller received it.
struct Call {
    int id = 0;
    std::string method;
    std::vector<char> frame;  // the whole request frame, length prefix included
    std::any args;            // Method<id>::Args, as decoded

    template <int Id>
    const typename Method<Id>::Args& argsOf() const {
        return std::any_cast<const typename Method<Id>::Args&>(args);
    }
};

// What the controller does with one call instead of answering normally.
struct Reaction {
    enum Kind {
        Answer,           // run the handler and answer
        RemoteException,  // answer with a remote exception (a std::exception thrown by the method)
        Drop,             // close the connection without answering
        Stall,            // never answer (the connection stays open)
        RawFrame,         // send `bytes` as the answer frame's body (length prefix added)
        RawBytes,         // send `bytes` exactly as they are, then keep serving
        RawBytesThenDrop, // send `bytes` exactly as they are, then close
        Drip,             // run the handler and send the answer one byte at a time, `intervalMs` apart
        RawBytesEvery,    // send `bytes` every `intervalMs` until the connection ends, never the answer
    };
    Kind kind = Answer;
    std::vector<char> bytes;
    int intervalMs = 0;
    std::string message = "fake controller failure";

    static Reaction answer() { return {}; }
    static Reaction exception(std::string message = "fake controller failure") {
        Reaction r;
        r.kind = RemoteException;
        r.message = std::move(message);
        return r;
    }
    static Reaction drop() {
        Reaction r;
        r.kind = Drop;
        return r;
    }
    static Reaction stall() {
        Reaction r;
        r.kind = Stall;
        return r;
    }
    static Reaction rawFrame(std::vector<char> body) {
        Reaction r;
        r.kind = RawFrame;
        r.bytes = std::move(body);
        return r;
    }
    static Reaction drip(int intervalMs) {
        Reaction r;
        r.kind = Drip;
        r.intervalMs = intervalMs;
        return r;
    }
    static Reaction rawBytesEvery(std::vector<char> bytes, int intervalMs) {
        Reaction r;
        r.kind = RawBytesEvery;
        r.bytes = std::move(bytes);
        r.intervalMs = intervalMs;
        return r;
    }
    static Reaction rawBytes(std::vector<char> bytes, bool thenDrop = false) {
        Reaction r;
        r.kind = thenDrop ? RawBytesThenDrop : RawBytes;
        r.bytes = std::move(bytes);
        return r;
    }
};

// A loopback address (127.x.y.z) that no other instance in this process has used.
std::string freshLoopbackAddress();

// A listening socket on `address`:`port` with address reuse. An empty address picks a
// fresh loopback address, and another one while the picked one is taken (by another
// test process on this machine); the address taken is left in `address`. Throws when
// no address could be taken.
std::intptr_t listenOnLoopback(std::string& address, int port, int backlog);

// A loopback address where nothing listens while this object lives: connections to it
// are refused, and no other test (of this process or another) can listen there.
class ReservedLoopbackAddress {
public:
    explicit ReservedLoopbackAddress(int port = 50001);
    ~ReservedLoopbackAddress();
    ReservedLoopbackAddress(const ReservedLoopbackAddress&) = delete;
    ReservedLoopbackAddress& operator=(const ReservedLoopbackAddress&) = delete;
    const std::string& address() const { return mAddress; }

private:
    std::string mAddress;
    std::intptr_t mSocket;
};

// For react(): whichever method is called next. No method has id 0.
constexpr int kAnyMethod = 0;

class FakeController {
public:
    // Listens on `address`:`port`; an empty address picks a fresh loopback address
    // (127.x.y.z) so that tests running in parallel never meet.
    explicit FakeController(std::string address = "", int port = 50001);
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    const std::string& address() const { return mAddress; }
    // The address as the library's ConnectRobot takes it.
    char* ip() { return &mAddress[0]; }
    int port() const { return mPort; }

    // Sets the handler of the method called `name` whose parameters the handler
    // takes: the handler receives every argument by reference (fill the
    // non-const reference ones to answer them) and returns the result.
    template <class F>
    void handle(const std::string& name, F f);
    // Sets the handler of a method by function id.
    template <int Id, class F>
    void handle(F f) {
        setHandler<Id>(std::move(f));
    }

    // The next call of method `id` (kAnyMethod: of any method) gets this reaction.
    void react(int id, Reaction r);
    // Every call of method `id` from now on gets this reaction (Answer clears it).
    void reactAlways(int id, Reaction r);
    // Runs for every call that arrives, before it is answered (the caller is still
    // waiting for the answer); an empty function ends the observation.
    void observeCalls(std::function<void(int id, const std::string& method)> observer);
    // Calls that no queued reaction takes ask `next` (given the function id) for their
    // reaction, on the connection's thread; an empty function ends the script.
    void script(std::function<Reaction(int id)> next);

    std::vector<Call> calls() const;
    std::vector<int> callIds() const;
    std::size_t callCount() const;
    std::size_t callCount(int id) const;
    // The latest call of one of the methods `ids` (false when none has arrived), copied
    // alone: cheaper than calls() for a long record.
    bool latestCall(const std::vector<int>& ids, Call& call) const;
    void clearCalls();
    // Waits until `n` calls have arrived (or the time-out passed); true when they did.
    bool waitForCalls(std::size_t n, int timeoutMs = 5000) const;
    int connectionsAccepted() const { return mConnectionsAccepted.load(); }
    // Connections accepted and not yet closed by either side.
    std::size_t openConnections() const;
    // Closes every open connection (the listener stays).
    void dropConnections();
    // Threads that serve connections, busy or idle. A thread whose connection ended
    // serves the next one, so this stays at the most connections open at once.
    std::size_t connectionThreads() const;

    void stop();

private:
    template <int Id, class F>
    void setHandler(F f);
    template <int Id, class F>
    bool tryHandle(const std::string& name, F& f);

    void acceptLoop();
    void connectionThread(std::intptr_t socket, int drops);
    void serveConnection(std::intptr_t socket, int drops);
    bool handleFrame(std::intptr_t socket, std::vector<char>& frame);
    Reaction takeReaction(int id);

    std::string mAddress;
    int mPort;
    std::intptr_t mListener = -1;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mConnectionsAccepted{0};
    std::atomic<int> mDrops{0};  // calls of dropConnections(), seen by the connection threads
    std::thread mAcceptThread;

    mutable std::mutex mMutex;
    mutable std::condition_variable mCallArrived;
    std::map<int, std::any> mHandlers;
    std::map<int, std::deque<Reaction>> mReactions;
    std::map<int, Reaction> mStanding;
    std::function<void(int, const std::string&)> mObserver;
    std::function<Reaction(int id)> mScript;
    std::vector<Call> mCalls;
    std::vector<std::intptr_t> mOpenSockets;
    std::vector<std::thread> mConnectionThreads;
    // Accepted connections no thread serves yet, with the drop count at their acceptance.
    std::deque<std::pair<std::intptr_t, int>> mWaiting;
    std::size_t mIdleThreads = 0;
    std::condition_variable mConnectionWaiting;
};

// ---- implementation of the templates

namespace detail {

template <class T>
struct IsConstRefOrValue : std::true_type {};
template <class T>
struct IsConstRefOrValue<T&> : std::bool_constant<std::is_const<T>::value> {};

template <class R, class... Ps>
struct Serve {
    using Args = std::tuple<std::decay_t<Ps>...>;
    using HandlerResult = std::conditional_t<std::is_same<R, RCF::Void>::value, void, R>;
    using Fn = std::function<HandlerResult(std::decay_t<Ps>&...)>;

    static void run(const std::any& handler, SF::Archive& in, std::vector<char>& out, std::any& recorded) {
        Args args{};
        // A short request leaves the missing parameters at their defaults, as RCF's server does.
        std::apply([&](auto&... a) { ((in.atEnd() ? void() : void(in & a)), ...); }, args);
        recorded = args;
        SF::Archive ar(out);
        const Fn* fn = handler.has_value() ? std::any_cast<Fn>(&handler) : nullptr;
        if constexpr (std::is_same<R, RCF::Void>::value) {
            if (fn && *fn) std::apply(*fn, args);
        } else {
            R result{};
            if (fn && *fn) result = std::apply(*fn, args);
            ar & result;
        }
        writeOut<0, Ps...>(ar, args);
    }

    template <std::size_t I, class P, class... Rest>
    static void writeOut(SF::Archive& ar, Args& args) {
        if constexpr (!IsConstRefOrValue<P>::value) ar & std::get<I>(args);
        if constexpr (sizeof...(Rest) > 0) writeOut<I + 1, Rest...>(ar, args);
    }
    template <std::size_t I>
    static void writeOut(SF::Archive&, Args&) {}
};

}  // namespace detail

// Server-side signature of each method.
template <int Id>
struct Signature;
#define FAKE_SIGNATURE(id, kind, n, R, name_, ...) \
    template <>                                    \
    struct Signature<id> {                         \
        using Serve = detail::Serve<R RCF_DETAIL_COMMA_##n __VA_ARGS__>; \
    };
I_RCINTERFACE_METHODS(FAKE_SIGNATURE)

template <int Id, class F>
void FakeController::setHandler(F f) {
    typename Signature<Id>::Serve::Fn fn(std::move(f));
    std::lock_guard<std::mutex> lock(mMutex);
    mHandlers[Id] = std::move(fn);
}

template <int Id, class F>
bool FakeController::tryHandle(const std::string& name, F& f) {
    using Fn = typename Signature<Id>::Serve::Fn;
    if constexpr (std::is_constructible<Fn, F>::value) {
        if (name == Method<Id>::name) {
            setHandler<Id>(f);
            return true;
        }
    }
    return false;
}

template <class F>
void FakeController::handle(const std::string& name, F f) {
    bool found = false;
#define FAKE_TRY_HANDLE(id, kind, n, R, name_, ...) found = tryHandle<id>(name, f) || found;
    I_RCINTERFACE_METHODS(FAKE_TRY_HANDLE)
#undef FAKE_TRY_HANDLE
    if (!found) throw std::logic_error("fake controller: no method " + name + " takes such a handler");
}

}  // namespace fake
