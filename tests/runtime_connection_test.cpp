// The runtime against peers it cannot choose: RCF servers of older runtime versions,
// connections that carry stale bytes or were closed under the client, host names of
// several addresses, IPv6 literals, an abort from another thread wherever a call
// waits, and a retried request that runs into a reset connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "FakeController.hpp"
#include "RawPeer.hpp"
#include "TcpStates.hpp"
#include "RCF/RcfInitDeinit.hpp"
#include "RCF/TcpConnection.hpp"
#include "support/HeldResolver.hpp"
#include "support/Vectors.hpp"
#include "support/Waiting.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace {

using Bytes = std::vector<char>;

// The fields of a request header a server decides by.
struct RequestHead {
    int headerVersion = -1;
    int functionId = -1;
    int runtimeVersion = -1;
    int archiveVersion = -1;
};

// Reads the header of a request frame at whatever header version it declares.
bool parseRequest(const Bytes& frame, RequestHead& head) {
    std::size_t pos = 4;
    auto byte = [&](int& out) {
        if (pos >= frame.size()) return false;
        out = static_cast<unsigned char>(frame[pos++]);
        return true;
    };
    auto hcode = [&](int& out) {
        if (!byte(out)) return false;
        if (out != 0xff) return true;
        if (pos + 4 > frame.size()) return false;
        std::int32_t v;
        std::memcpy(&v, frame.data() + pos, 4);
        pos += 4;
        out = v;
        return true;
    };
    auto hstring = [&] {
        int n = 0;
        if (!hcode(n) || n < 0 || pos + std::size_t(n) > frame.size()) return false;
        pos += std::size_t(n);
        return true;
    };
    int descriptor = 0, skip = 0;
    return hcode(descriptor) && descriptor == 1 && hcode(head.headerVersion) && hstring() && hcode(skip) &&
           hstring() && hcode(head.functionId) && hcode(skip) && byte(skip) && byte(skip) &&
           hcode(head.runtimeVersion) && byte(skip) && hcode(skip) && hcode(head.archiveVersion);
}

// The captured RCF 2.2 exchange of a method (runtime version 12): request frame, answer archive.
struct Captured {
    Bytes request;
    Bytes answerArchive;  // the answer body after its 6-byte header
    std::size_t idEnd;    // the request's body offset after the function id
};

Captured captured(const char* file) {
    VectorFile v = loadVector(file);
    Captured c;
    c.request = v.frames("request")[0];
    Bytes response = v.frames("response")[0];
    c.answerArchive.assign(response.begin() + 4 + 6, response.end());
    c.idEnd = std::stoi(v.field("function_id")) < 255 ? 19 : 23;
    return c;
}

// The captured request re-headed for another runtime version: the header bytes up to
// the header version, then the fields after the function id as given, then the archive.
Bytes requestAt(const Captured& c, int headerVersion, const Bytes& afterId) {
    Bytes body(c.request.begin() + 4, c.request.begin() + 4 + c.idEnd);
    body[1] = static_cast<char>(headerVersion);
    body = concat(body, afterId);
    body.insert(body.end(), c.request.begin() + 4 + c.idEnd + 11, c.request.end());
    return framed(body);
}

// The version-mismatch error frame an RCF server of `runtime` sends (error frame version 1).
Bytes mismatchFrame(int runtime) {
    return framed(concat(hex("00 01 46"), Bytes{static_cast<char>(runtime), 0, 0, 0, 0, 0, 0}));
}

// An RCF server of a given runtime version (8 to 12) serving captured answers: a request of
// a newer runtime is refused with the version-mismatch frame (unless `refuseFirst` gives the
// refusal of the first request), the others are answered with the answer header of the
// request's runtime version.
class RuntimePeer {
public:
    explicit RuntimePeer(int runtime, Bytes refuseFirst = {})
        : version(runtime), mRefuseFirst(std::move(refuseFirst)), mPeer([this](fake::ScriptedPeer& s) { serve(s); }) {
        for (const char* f : {"f001_getPose.txt", "f004_powerOn.txt", "f055_readSysVar.txt"}) {
            Captured c = captured(f);
            RequestHead h;
            parseRequest(c.request, h);
            mAnswers.push_back({h.functionId, c.answerArchive});
        }
        mReady = true;
    }
    ~RuntimePeer() { mPeer.stop(); }

    std::atomic<int> version;
    const std::string& address() const { return mPeer.address(); }
    int port() const { return mPeer.port(); }
    std::vector<Bytes> requests() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }
    int connections() const { return mConnections.load(); }

private:
    void serve(fake::ScriptedPeer& s) {
        while (!mReady) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!s.stopping()) {
            fake::ScriptedPeer::Connection c = s.accept(100);
            if (c < 0) continue;
            ++mConnections;
            for (Bytes frame; !(frame = s.readFrame(c, 60000)).empty();) {
                bool first;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    mRequests.push_back(frame);
                    first = mRequests.size() == 1;
                }
                RequestHead h;
                if (!parseRequest(frame, h)) break;
                if (first && !mRefuseFirst.empty()) {
                    s.write(c, framed(mRefuseFirst));
                } else if (h.runtimeVersion > version || h.headerVersion > 7) {
                    s.write(c, mismatchFrame(version));
                } else {
                    s.write(c, framed(concat(answerHeader(h.runtimeVersion), answerArchive(h.functionId))));
                }
            }
            s.close(c);
        }
    }
    static Bytes answerHeader(int runtime) {
        if (runtime >= 12) return hex("02 03 00 00 00 00");
        if (runtime >= 10) return hex("02 02 00 00 00");
        return hex("02 01 00 00");
    }
    Bytes answerArchive(int id) const {
        for (auto& a : mAnswers)
            if (a.first == id) return a.second;
        return {};
    }

    Bytes mRefuseFirst;
    std::vector<std::pair<int, Bytes>> mAnswers;
    std::atomic<bool> mReady{false};
    mutable std::mutex mMutex;
    std::vector<Bytes> mRequests;
    std::atomic<int> mConnections{0};
    fake::ScriptedPeer mPeer;
};

}  // namespace

// Each runtime version the negotiation accepts: the first request goes out at 12; a server
// of an older runtime refuses it, and the same call and every later one are sent with the
// header of that server's version and their answers read with its answer header.
TEST(RuntimeVersions, EachSupportedRuntimeIsSpokenToAtItsVersion) {
    struct Case {
        int runtime;
        int headerVersion;
        const char* afterFunctionId;  // protocol, oneway, close, runtime, ignore, ping-back, archive, user data,
                                      // wstring[, tracking[, out-of-band]]
    };
    const Case cases[] = {
        {12, 7, "01 00 00 0c 00 00 00 00 00 00 00"},
        {11, 6, "01 00 00 0b 00 00 00 00 00 00"},
        {10, 6, "01 00 00 0a 00 00 00 00 00 00"},
        {9, 5, "01 00 00 09 00 00 00 00 00"},
        {8, 5, "01 00 00 08 00 00 00 00 00"},
    };
    RCF::RcfInitDeinit init;
    const Captured getPose = captured("f001_getPose.txt");
    const Captured readSysVar = captured("f055_readSysVar.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE("runtime " + std::to_string(c.runtime));
        RuntimePeer peer(c.runtime);
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        robpose pose = p.getPose(-1, 2);
        EXPECT_EQ(pose.x, 101.125);
        EXPECT_EQ(pose.cfg4, 70001);
        std::vector<char> payload = {0, 0, 0, 0};
        EXPECT_TRUE(bool(p.readSysVar("WOBJ_NUM", -1, payload)));
        EXPECT_EQ(payload, std::vector<char>({0x10, 0, 0, 0}));
        EXPECT_EQ(p.getClientStub().getRuntimeVersion(), c.runtime);
        EXPECT_EQ(p.getClientStub().getArchiveVersion(), 0);

        std::vector<std::string> expected = {toHex(getPose.request)};
        if (c.runtime < 12) expected.push_back(toHex(requestAt(getPose, c.headerVersion, hex(c.afterFunctionId))));
        expected.push_back(toHex(requestAt(readSysVar, c.headerVersion, hex(c.afterFunctionId))));
        std::vector<std::string> received;
        for (const Bytes& r : peer.requests()) received.push_back(toHex(r));
        EXPECT_EQ(received, expected);
        EXPECT_EQ(peer.connections(), 1) << "the call is sent again on the same connection";
    }
}

// What the refusal frame says decides the version of the one retry, or that there is none.
TEST(RuntimeVersions, RefusalFramesAndTheRetryTheyGive) {
    struct Case {
        const char* name;
        const char* refusal;  // the error frame's body
        int retryRuntime;     // 0: refused, no retry
    };
    const Case cases[] = {
        {"error frame version 1, runtime 10", "00 01 46 0a 00 00 00 00 00 00", 10},
        {"error frame version 0: no archive version follows", "00 00 46 09", 9},
        {"an archive version above ours: ours is kept", "00 01 46 0b 03 00 00 00 00 00", 11},
        {"a runtime above ours: retried at ours", "00 01 46 0d 00 00 00 00 00 00", 12},
        {"runtime 7: older than the oldest we speak", "00 01 46 07 00 00 00 00 00 00", 0},
    };
    RCF::RcfInitDeinit init;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimePeer peer(12, hex(c.refusal));
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        if (c.retryRuntime == 0) {
            EXPECT_THROW(bool(p.powerOn()), RCF::VersioningException);
            EXPECT_EQ(peer.requests().size(), 1u);
            continue;
        }
        EXPECT_TRUE(bool(p.powerOn()));
        auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        RequestHead retry;
        ASSERT_TRUE(parseRequest(requests[1], retry));
        EXPECT_EQ(retry.functionId, methodId("powerOn"));
        EXPECT_EQ(retry.runtimeVersion, c.retryRuntime);
        EXPECT_EQ(retry.archiveVersion, 0);
        EXPECT_EQ(p.getClientStub().getRuntimeVersion(), c.retryRuntime);
    }
}

// Once per call, not once per proxy: a server found older on a later call is retried too.
TEST(RuntimeVersions, ALaterCallNegotiatesAgain) {
    RCF::RcfInitDeinit init;
    RuntimePeer peer(11);
    Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
    EXPECT_TRUE(bool(p.powerOn()));
    EXPECT_EQ(p.getClientStub().getRuntimeVersion(), 11);
    peer.version = 9;
    EXPECT_TRUE(bool(p.powerOn()));
    EXPECT_EQ(p.getClientStub().getRuntimeVersion(), 9);
    std::vector<int> runtimes;
    for (const Bytes& r : peer.requests()) {
        RequestHead h;
        ASSERT_TRUE(parseRequest(r, h));
        runtimes.push_back(h.runtimeVersion);
    }
    EXPECT_EQ(runtimes, (std::vector<int>{12, 11, 11, 9}));
}

namespace {

// isPowerOn's answer frames (header version 3, one bool).
const Bytes kAnswerTrue = hex("0c000000 020300000000 000001010102");
const Bytes kAnswerFalse = hex("0c000000 020300000000 000001010002");


template <class F>
int errorOf(F&& call) {
    try {
        call();
    } catch (const RCF::Exception& e) {
        return e.getErrorId();
    }
    return RCF::RcfError_Ok;
}

}  // namespace

// Bytes that arrive on an idle connection answer no request of ours: the next call
// must not read them as its answer, but go out on a new connection.
TEST(RuntimeConnection, BytesArrivingOnAnIdleConnectionAreNotTakenForTheNextAnswer) {
    struct Case {
        const char* name;
        Bytes stray;
    };
    const Case cases[] = {
        {"a whole answer frame", kAnswerFalse},
        {"a fragment of a frame", hex("0c00")},
    };
    RCF::RcfInitDeinit init;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> answerTaken{false};
        std::atomic<bool> strayWritten{false};
        std::atomic<int> connections{0};
        fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
            auto first = s.accept();
            ++connections;
            s.readFrame(first);
            s.write(first, kAnswerTrue);
            // Only once the client has taken the answer: bytes right behind an answer are
            // another case.
            while (!answerTaken && !s.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s.write(first, c.stray);
            strayWritten = true;
            auto second = s.accept(3000);
            if (second < 0) return;
            ++connections;
            for (Bytes frame; !(frame = s.readFrame(second, 3000)).empty();) s.write(second, kAnswerTrue);
        });
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        answerTaken = true;
        ASSERT_TRUE(waitFor([&] { return strayWritten.load(); }));
        // They must be at the client before its next call goes out (Windows does not say
        // how many bytes a connection holds: there the peer's write has sent them). Ended
        // connections of earlier peers of the address may still be listed.
        ASSERT_TRUE(fake::waitForConnectionsTo(peer.address(), peer.port(), [&](const auto& to) {
            return std::any_of(to.begin(), to.end(), [&](const fake::TcpConnectionState& e) {
                return e.state == fake::TcpConnectionState::Established &&
                       (e.unread < 0 || e.unread >= static_cast<long long>(c.stray.size()));
            });
        })) << "the stray bytes did not reach the client";
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_EQ(connections.load(), 2);
    }
}

// The call time-out is in force on the socket of a silent reconnect as on the first one:
// an unanswered call after the reconnect ends at its time-out.
TEST(RuntimeConnection, CallTimeOutHoldsOnTheSocketOfASilentReconnect) {
    RCF::RcfInitDeinit init;
    std::atomic<bool> closed{false};
    fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
        auto first = s.accept();
        s.readFrame(first);
        s.write(first, kAnswerTrue);
        s.close(first);
        closed = true;
        auto second = s.accept(3000);
        s.readFrame(second, 3000);
        // No answer; the connection ends only after far more than the call's time-out.
        s.waitForClose(second, 4000);
        s.close(second);
    });
    Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
    p.getClientStub().setRemoteCallTimeoutMs(500);
    EXPECT_TRUE(bool(p.isPowerOn()));
    ASSERT_TRUE(waitFor([&] { return closed.load(); }));
    ASSERT_TRUE(fake::waitUntilClientsSawTheClose(peer.address(), peer.port())) << "the close did not reach the client";
    Stopwatch watch;
    EXPECT_EQ(errorOf([&] { (void)bool(p.isPowerOn()); }), RCF::RcfError_ClientReadTimeout);
    EXPECT_LT(watch.elapsedMs(), 2500);
}

// A call time-out lowered after calls with the default one is in force on the next call.
TEST(RuntimeConnection, LoweredCallTimeOutIsInForceOnTheNextCall) {
    RCF::RcfInitDeinit init;
    fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
        auto c = s.accept();
        s.readFrame(c);
        s.write(c, kAnswerTrue);
        s.readFrame(c);
        s.waitForClose(c, 5000);  // no answer
    });
    Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
    EXPECT_TRUE(bool(p.isPowerOn()));
    p.getClientStub().setRemoteCallTimeoutMs(300);
    Stopwatch watch;
    EXPECT_EQ(errorOf([&] { (void)bool(p.isPowerOn()); }), RCF::RcfError_ClientReadTimeout);
    EXPECT_LT(watch.elapsedMs(), 2500);
}

// A connect ends at the connect time-out or at the call's, whichever comes first.
TEST(RuntimeConnection, ConnectEndsAtTheEarlierOfTheConnectAndTheCallTimeOut) {
    struct Case {
        const char* name;
        unsigned int connectMs;
        unsigned int callMs;
    };
    const Case cases[] = {
        {"connect time-out first", 200, 8000},
        {"call time-out first", 8000, 200},
    };
    RCF::RcfInitDeinit init;
    fake::SilentListener listener(fake::SilentListener::FullBacklog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proxy p(RCF::TcpEndpoint(listener.address(), listener.port()), "");
        p.getClientStub().setConnectTimeoutMs(c.connectMs);
        p.getClientStub().setRemoteCallTimeoutMs(c.callMs);
        Stopwatch watch;
        EXPECT_EQ(errorOf([&] { (void)bool(p.isPowerOn()); }), RCF::RcfError_ClientConnectFail);
        EXPECT_GE(watch.elapsedMs(), 150);
        EXPECT_LT(watch.elapsedMs(), 3000);
    }
}

namespace {

// Resolves every name to the loopback addresses of a list, in its order.
class ListResolver {
public:
    explicit ListResolver(std::vector<std::string> addresses) {
        std::lock_guard<std::mutex> lock(mutex());
        list() = std::move(addresses);
        RCF::setResolver(&resolve);
    }
    ~ListResolver() { RCF::setResolver(nullptr); }
    ListResolver(const ListResolver&) = delete;
    ListResolver& operator=(const ListResolver&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& list() {
        static std::vector<std::string> l;
        return l;
    }
    static int resolve(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
        std::lock_guard<std::mutex> lock(mutex());
        addrinfo numeric = *hints;
        numeric.ai_flags |= AI_NUMERICHOST;
        addrinfo* head = nullptr;
        addrinfo** tail = &head;
        for (const std::string& address : list()) {
            addrinfo* one = nullptr;
            if (::getaddrinfo(address.c_str(), service, &numeric, &one) != 0) continue;
            *tail = one;
            while (*tail) tail = &(*tail)->ai_next;
        }
        *result = head;
        return head ? 0 : EAI_NONAME;
    }
};

#ifdef _WIN32
constexpr int kRefused = WSAECONNREFUSED;
#else
constexpr int kRefused = ECONNREFUSED;
#endif

}  // namespace

// Every address of a host name is tried in turn until one connects.
TEST(RuntimeConnection, EveryAddressOfAHostNameIsTriedInTurn) {
    RCF::RcfInitDeinit init;
    fake::FakeController controller;
    controller.handle("isPowerOn", [] { return true; });
    fake::ReservedLoopbackAddress refused(controller.port());
    fake::ReservedLoopbackAddress alsoRefused(controller.port());
    {
        ListResolver resolver({refused.address(), controller.address()});
        Proxy p(RCF::TcpEndpoint("controller.test", controller.port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_EQ(controller.connectionsAccepted(), 1);
    }
    {
        ListResolver resolver({refused.address(), alsoRefused.address()});
        Proxy p(RCF::TcpEndpoint("controller.test", controller.port()), "");
        try {
            (void)bool(p.isPowerOn());
            ADD_FAILURE() << "the call succeeded";
        } catch (const RCF::Exception& e) {
            EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientConnectFail);
            EXPECT_EQ(e.getSubSystemError(), kRefused);
        }
    }
}

// An IPv6 address literal is an address as an IPv4 one is (the IPv6 loopback address here).
TEST(RuntimeConnection, Ipv6AddressLiteralConnects) {
    RCF::RcfInitDeinit init;
    std::unique_ptr<fake::ScriptedPeer> peer;
    std::atomic<int> calls{0};
    try {
        peer.reset(new fake::ScriptedPeer(
            [&](fake::ScriptedPeer& s) {
                auto c = s.accept();
                for (Bytes frame; !(frame = s.readFrame(c, 3000)).empty();) {
                    ++calls;
                    s.write(c, kAnswerTrue);
                }
            },
            "::1"));
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no IPv6 loopback address on this machine: " << e.what();
    }
    {
        Proxy p(RCF::TcpEndpoint("::1", peer->port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_TRUE(bool(p.isPowerOn()));
    }
    ASSERT_TRUE(peer->waitUntilDone());
    EXPECT_EQ(calls.load(), 2);
}

namespace {

// Runs `call` on a thread and waits until `waiting` sees it wait where the abort is meant
// to find it (as the peer, the resolver or the system observes it, not by the time
// passed); then aborts the proxy from this thread and checks that the call ended after
// the abort, soon, with the `expected` failure, and that a later call fails at once
// without connecting (the time-outs are far longer).
void checkAbortEndsTheCall(Proxy& p, const std::function<bool()>& waiting, const std::function<void(Proxy&)>& call,
                           int expected) {
    p.getClientStub().setConnectTimeoutMs(10000);
    p.getClientStub().setRemoteCallTimeoutMs(10000);
    std::atomic<bool> aborting{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> endedBeforeTheAbort{false};
    int error = -1;
    std::thread caller([&] {
        error = errorOf([&] { call(p); });
        endedBeforeTheAbort = !aborting.load();
        ended = true;
    });
    EXPECT_TRUE(waitFor([&] { return ended || waiting(); }) && !ended)
        << "the call never got where the abort is meant to find it";
    aborting = true;
    Stopwatch watch;
    p.getClientStub().abort();
    caller.join();
    EXPECT_FALSE(endedBeforeTheAbort.load()) << "the call ended before the abort";
    EXPECT_LT(watch.elapsedMs(), 2000) << "the call went on after the abort";
    EXPECT_EQ(error, expected);
    Stopwatch later;
    EXPECT_EQ(errorOf([&] { (void)bool(p.isPowerOn()); }), RCF::RcfError_PeerDisconnect);
    EXPECT_LT(later.elapsedMs(), 1000) << "a call after the abort went out";
}

}  // namespace

// An abort from another thread (what a disconnect does under a call) ends the call where
// it waits: in name resolution, in the TCP handshake, for the answer, in a blocked send.
TEST(RuntimeConnection, AbortEndsTheCallWhereverItWaits) {
    RCF::RcfInitDeinit init;
    auto isPowerOn = [](Proxy& p) { (void)bool(p.isPowerOn()); };
    {
        SCOPED_TRACE("in name resolution");
        fake::FakeController controller;
        HeldResolver resolver(controller.address());
        resolver.hold();
        Proxy p(RCF::TcpEndpoint("controller.test", controller.port()), "");
        // The resolver is held: once asked, the call waits for it.
        checkAbortEndsTheCall(p, [&] { return resolver.asked() == 1; }, isPowerOn, RCF::RcfError_ClientConnectFail);
        EXPECT_EQ(resolver.asked(), 1);
        EXPECT_EQ(controller.connectionsAccepted(), 0);
    }
    {
        SCOPED_TRACE("in the TCP handshake");
        fake::SilentListener listener(fake::SilentListener::FullBacklog);
        Proxy p(RCF::TcpEndpoint(listener.address(), listener.port()), "");
        checkAbortEndsTheCall(p, [&] { return listener.handshakesWaiting() == 1; }, isPowerOn,
                              RCF::RcfError_PeerDisconnect);
    }
    {
        SCOPED_TRACE("for the answer");
        std::atomic<bool> requestRead{false};
        std::atomic<int> connections{0};
        fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
            auto c = s.accept();
            ++connections;
            requestRead = !s.readFrame(c).empty();
            // Holds the connection whatever the client does with it, until the test ends.
            while (!s.stopping())
                if (s.accept(20) >= 0) ++connections;
        });
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        checkAbortEndsTheCall(p, [&] { return requestRead.load(); }, isPowerOn, RCF::RcfError_PeerDisconnect);
        EXPECT_EQ(connections.load(), 1);
    }
    {
        SCOPED_TRACE("in a send the peer does not read");
        const std::vector<char> large(8 * 1024 * 1024, 's');
        std::atomic<fake::ScriptedPeer::Connection> held{-1};
        fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
            held = s.accept();
            s.holdUntilStopped();  // reads nothing
        });
        // The send is blocked once the client's end holds bytes that the peer's full window
        // keeps from going, and the client has not yet handed the whole request to its
        // end: what its end holds and what has arrived at the peer come to less than the
        // request. (The arrivals are counted after the table was read: they only grow, so
        // a request handed over whole before the look cannot seem unfinished.)
        // Windows lists neither what a connection holds to send nor the window: there the
        // case knows only that part of the request has arrived, and the abort may find
        // the send still moving bytes instead of blocked.
        auto sendBlocked = [&] {
            const fake::ScriptedPeer::Connection c = held;
            if (c < 0) return false;
            const std::vector<fake::TcpConnectionState> clientEnds = fake::tcpConnectionsTo(peer.address(), peer.port());
            const std::size_t arrived = peer.unread(c);
            if (arrived == 0 || arrived >= large.size()) return false;
            return std::any_of(clientEnds.begin(), clientEnds.end(), [&](const fake::TcpConnectionState& e) {
                if (e.state != fake::TcpConnectionState::Established) return false;
                if (e.unacknowledged < 0) return true;
                return e.farWindowFull && e.unacknowledged > 0 &&
                       static_cast<std::size_t>(e.unacknowledged) + arrived < large.size();
            });
        };
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        checkAbortEndsTheCall(p, sendBlocked,
                              [&](Proxy& proxy) { (void)bool(proxy.writeSysVar("S", 0, large, false, false)); },
                              RCF::RcfError_PeerDisconnect);
    }
}

// A controller that refuses the runtime version and then closes the connection: the
// retried request, sent at once on the same connection, runs into the connection's
// reset. The call fails; the process is not sent SIGPIPE (checked in a child process
// with the signal's default action, whatever the test program set).
TEST(RuntimeConnection, SendIntoAConnectionThePeerResetFailsTheCallWithoutASignal) {
    RCF::RcfInitDeinit init;
    fake::ScriptedPeer peer([](fake::ScriptedPeer& s) {
        auto c = s.accept(10000);
        if (s.readFrame(c, 10000).empty()) return;
        s.write(c, mismatchFrame(10));
        s.close(c);
    });
    const std::vector<char> large(8 * 1024 * 1024, 's');
    unsigned int timeoutMs = 10000;
    auto call = [&] {
        Proxy p(RCF::TcpEndpoint(peer.address(), peer.port()), "");
        p.getClientStub().setRemoteCallTimeoutMs(timeoutMs);
        return errorOf([&] { (void)bool(p.writeSysVar("S", 0, large, false, false)); });
    };
#ifdef _WIN32
    // No SIGPIPE on Windows; the call must still fail. (Under wine the failed send is
    // reported only at the call time-out, hence the short one.)
    timeoutMs = 2000;
    EXPECT_NE(call(), RCF::RcfError_Ok);
#else
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
        int code = 3;
        try {
            code = call() == RCF::RcfError_PeerDisconnect ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 2000 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the call did not end";
    }
    EXPECT_FALSE(WIFSIGNALED(status)) << "the call was ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the call did not fail with a peer disconnection (child status " << status << ")";
#endif
}
