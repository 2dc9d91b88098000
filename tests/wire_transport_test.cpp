// The proxy's connection handling against a scripted loopback server: answers that
// arrive in pieces, bytes after an answer, a connection the peer closed while idle,
// a connection lost during a call, a lowered call time-out, an oversize length, a
// host name that does not resolve in time, buffers after a large call, an allocation
// failing anywhere in a large call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "FakeController.hpp"
#include "I_RCInterface.hpp"
#include "RCF/RcfInitDeinit.hpp"
#include "TcpStates.hpp"
#include "support/AllocationProbe.hpp"
#include "support/Frames.hpp"
#include "support/HeldResolver.hpp"

using Proxy = RcfClient<I_RCInterface>;

namespace {

#ifdef _WIN32
using Fd = SOCKET;
void closeFd(Fd fd) { ::closesocket(fd); }
constexpr int kSendFlags = 0;
#else
using Fd = int;
void closeFd(Fd fd) { ::close(fd); }
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

using Bytes = std::vector<char>;

// The captured answer of isPowerOn (true); powerOn reads the same bytes.
const Bytes kPowerOnAnswer = {0x0c, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2};

// A server on 127.0.0.1 that runs one script in its own thread.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(ScriptedServer&)> script) {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(mListener, 4);
        socklen_t len = sizeof a;
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        mThread = std::thread([this, script] { script(*this); });
    }
    ~ScriptedServer() { join(); }
    // Waits for the end of the script; an accept that no client will answer is
    // ended, so that a client which fails to reconnect fails the test, not hangs it.
    void join() {
        if (!mThread.joinable()) return;
#ifdef _WIN32
        ::shutdown(mListener, SD_BOTH);
#else
        ::shutdown(mListener, SHUT_RDWR);
#endif
        mThread.join();
        closeFd(mListener);
    }
    int port() const { return mPort; }

    Fd accept() { return ::accept(mListener, nullptr, nullptr); }  // invalid once join() began
    // One whole request frame; empty when the client closed the connection.
    Bytes readFrame(Fd fd) {
        Bytes frame;
        std::size_t need = 4;
        char buf[4096];
        while (frame.size() < need) {
            int n = static_cast<int>(::recv(fd, buf, static_cast<int>(std::min(sizeof buf, need - frame.size())), 0));
            if (n <= 0) return {};
            frame.insert(frame.end(), buf, buf + n);
            if (frame.size() == 4) {
                std::uint32_t body;
                std::memcpy(&body, frame.data(), 4);
                need = 4 + body;
            }
        }
        return frame;
    }
    void write(Fd fd, const Bytes& bytes, std::size_t from = 0, std::size_t to = SIZE_MAX) {
        to = std::min(to, bytes.size());
        if (from < to) ::send(fd, bytes.data() + from, static_cast<int>(to - from), kSendFlags);
    }
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    static int functionId(const Bytes& frame) { return frame.size() > 22 ? static_cast<unsigned char>(frame[22]) : -1; }

private:
    Fd mListener;
    int mPort = 0;
    std::thread mThread;
};

class WireTransport : public ::testing::Test {
protected:
    RCF::RcfInitDeinit init;
};

TEST_F(WireTransport, AnswerArrivingInPiecesIsReadWhole) {
    std::vector<int> ids;
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        for (int call = 0; call < 2; ++call) {
            ids.push_back(s.functionId(s.readFrame(c)));
            // Part of the length, the rest of it with part of the body, the rest: each piece
            // sent on its own, with a pause after it so that it arrives on its own.
            s.write(c, kPowerOnAnswer, 0, 2);
            s.pause(20);
            s.write(c, kPowerOnAnswer, 2, 7);
            s.pause(20);
            s.write(c, kPowerOnAnswer, 7);
        }
        s.readFrame(c);  // until the client closes
        closeFd(c);
    });
    {
        Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_TRUE(p.getClientStub().isConnected());
    }
    server.join();
    EXPECT_EQ(ids, (std::vector<int>{methodId("isPowerOn"), methodId("isPowerOn")}));
}

TEST_F(WireTransport, BytesAfterTheAnswerEndTheConnection) {
    int connections = 0;
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        ++connections;
        s.readFrame(c);
        Bytes answerAndMore = kPowerOnAnswer;
        answerAndMore.insert(answerAndMore.end(), {0x05, 0x00});
        s.write(c, answerAndMore);
        Fd d = s.accept();
        ++connections;
        s.readFrame(d);
        s.write(d, kPowerOnAnswer);
        s.readFrame(d);
        closeFd(c);
        closeFd(d);
    });
    {
        Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_FALSE(p.getClientStub().isConnected());
        EXPECT_TRUE(bool(p.isPowerOn()));
    }
    server.join();
    EXPECT_EQ(connections, 2);
}

TEST_F(WireTransport, IdleConnectionClosedByThePeerIsReplacedSilently) {
    std::vector<int> framesPerConnection;
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        s.readFrame(c);
        s.write(c, kPowerOnAnswer);
        closeFd(c);
        framesPerConnection.push_back(1);
        Fd d = s.accept();
        int frames = 0;
        while (!s.readFrame(d).empty()) {
            ++frames;
            s.write(d, kPowerOnAnswer);
        }
        framesPerConnection.push_back(frames);
        closeFd(d);
    });
    {
        Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
        EXPECT_TRUE(bool(p.isPowerOn()));
        // The peer's close arrives while the connection is idle.
        ASSERT_TRUE(fake::waitUntilClientsSawTheClose("127.0.0.1", server.port()));
        EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_TRUE(bool(p.isPowerOn()));
    }
    server.join();
    EXPECT_EQ(framesPerConnection, (std::vector<int>{1, 2}));
}

TEST_F(WireTransport, ConnectionLostDuringTheCallFailsWithoutResending) {
    std::vector<int> ids;
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        ids.push_back(s.functionId(s.readFrame(c)));
        closeFd(c);  // the request was taken, the answer never comes
        Fd d = s.accept();
        Bytes frame;
        while (!(frame = s.readFrame(d)).empty()) {
            ids.push_back(s.functionId(frame));
            s.write(d, kPowerOnAnswer);
        }
        closeFd(d);
    });
    {
        Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
        try {
            (void)bool(p.powerOn());
            ADD_FAILURE() << "the call succeeded";
        } catch (const RCF::Exception& e) {
            EXPECT_EQ(e.getErrorId(), RCF::RcfError_PeerDisconnect);
        }
        EXPECT_FALSE(p.getClientStub().isConnected());
        EXPECT_TRUE(bool(p.isPowerOn()));
    }
    server.join();
    // powerOn went out once; the next connection carried only isPowerOn.
    EXPECT_EQ(ids, (std::vector<int>{methodId("powerOn"), methodId("isPowerOn")}));
}

// A short time-out set after calls made with the default one still ends the call.
TEST_F(WireTransport, LoweredCallTimeOutEndsTheCallAndTheConnection) {
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        s.readFrame(c);
        s.write(c, kPowerOnAnswer);
        s.readFrame(c);  // no answer
        s.readFrame(c);  // until the client gives up and closes
        closeFd(c);
    });
    Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
    EXPECT_TRUE(bool(p.isPowerOn()));
    p.getClientStub().setRemoteCallTimeoutMs(200);
    try {
        (void)bool(p.isPowerOn());
        ADD_FAILURE() << "the call succeeded";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientReadTimeout);
    }
    EXPECT_FALSE(p.getClientStub().isConnected());
    p.getClientStub().disconnect();
}

TEST_F(WireTransport, AnswerLengthOverTheLimitFailsTheCall) {
    ScriptedServer server([&](ScriptedServer& s) {
        Fd c = s.accept();
        s.readFrame(c);
        s.write(c, testsupport::lengthPrefix(1024 * 1024 + 1));
        s.readFrame(c);
        closeFd(c);
    });
    Proxy p(RCF::TcpEndpoint("127.0.0.1", server.port()), "");
    try {
        (void)bool(p.isPowerOn());
        ADD_FAILURE() << "the call succeeded";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientMessageLength);
    }
    EXPECT_FALSE(p.getClientStub().isConnected());
}

// A resolver that does not answer holds neither the first connect nor a later one past
// the connect time-out; once it answers, the name is used as given.
TEST_F(WireTransport, HostNameResolutionEndsAtTheConnectTimeOut) {
    fake::FakeController controller;
    controller.handle("isPowerOn", [] { return true; });
    testsupport::HeldResolver resolver(controller.address());
    Proxy p(RCF::TcpEndpoint("controller.test", controller.port()), "");
    auto callWhileHeld = [&](const char* which) {
        SCOPED_TRACE(which);
        p.getClientStub().setConnectTimeoutMs(100);
        resolver.hold();
        const int asked = resolver.asked();
        try {
            (void)bool(p.isPowerOn());
            ADD_FAILURE() << "the call succeeded";
        } catch (const RCF::Exception& e) {
            EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientConnectFail) << e.what();
        }
        EXPECT_TRUE(resolver.waitUntilAsked(asked + 1));
        EXPECT_EQ(resolver.asked(), asked + 1);
        EXPECT_EQ(resolver.answered(), asked) << "the call waited for the resolver";
        resolver.release();
        // The calls that succeed wait for a resolver thread of their own: on a busy
        // machine it may not run within the short time-out.
        p.getClientStub().setConnectTimeoutMs(RCF::kDefaultConnectTimeoutMs);
    };
    callWhileHeld("first connect");
    EXPECT_TRUE(bool(p.isPowerOn()));
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    // Closed on this side: when the controller closes it, its close may reach this side
    // only after the next call has found the connection still open.
    p.getClientStub().disconnect();
    callWhileHeld("connect again after a disconnect");
    EXPECT_TRUE(bool(p.isPowerOn()));
    EXPECT_EQ(controller.connectionsAccepted(), 2);
}

// A controller for the two large calls of `size` bytes: one with a large answer, one with
// a large request; isPowerOn is the ordinary call.
void serveLargeCalls(fake::FakeController& controller, std::size_t size) {
    controller.handle("isPowerOn", [] { return true; });
    controller.handle("GetSharedRootPath", [size] { return std::string(size, 'p'); });
    controller.handle("writeSysVar",
                      [](std::string&, int&, std::vector<char>&, bool&, bool&) { return true; });
}

struct LargeCall {
    const char* name;
    std::function<void(Proxy&)> largeCall;
};

std::vector<LargeCall> largeCalls(std::size_t size) {
    return {
        {"large answer", [size](Proxy& p) { EXPECT_EQ(p.GetSharedRootPath().get().size(), size); }},
        {"large request",
         [size](Proxy& p) { EXPECT_TRUE(bool(p.writeSysVar("S", 0, std::vector<char>(size, 's'), false, false))); }},
    };
}

// A large answer or request does not stay in the proxy's buffers after its call, and
// the ordinary calls after it allocate nothing.
TEST_F(WireTransport, BuffersOfALargeCallAreGivenBackAfterIt) {
    static constexpr std::size_t kLarge = 900 * 1024;
    static constexpr std::size_t kKept = 64 * 1024;  // per buffer, request and answer
    fake::FakeController controller;
    serveLargeCalls(controller, kLarge);
    Proxy p(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    EXPECT_TRUE(bool(p.isPowerOn()));
    for (const LargeCall& c : largeCalls(kLarge)) {
        SCOPED_TRACE(c.name);
        c.largeCall(p);
        EXPECT_LE(p.getClientStub().bufferCapacity(), 2 * kKept);
        testsupport::AllocationProbe probe;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(bool(p.isPowerOn()));
        EXPECT_EQ(probe.countOnThisThread(), 0u);
    }
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}


#if !defined(_WIN32)
// Allocation failures are injected on the calling thread, which a Windows DLL's own
// operator new does not see.

// An isPowerOn on `p` from another thread, waited for at most `ms`: false when it did not
// end by then (it is left running, and `p` must then outlive the process).
bool callEndsOnAnotherThread(Proxy& p, int ms, bool& answer) {
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    std::thread([&p, done] {
        try {
            done->set_value(bool(p.isPowerOn()));
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    }).detach();
    if (result.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) return false;
    answer = result.get();
    return true;
}

// Whichever allocation of a large call fails (the buffers given back after it included),
// only that call fails: the proxy's call lock is free again, and the next calls of the
// same thread and of another thread go through.
TEST_F(WireTransport, FailedAllocationInALargeCallLeavesTheProxyUsable) {
    static constexpr std::size_t kLarge = 300 * 1024;
    fake::FakeController controller;
    serveLargeCalls(controller, kLarge);
    // Left to leak if a call hangs: the thread stuck in it still uses the proxy.
    auto proxy = std::make_unique<Proxy>(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    Proxy& p = *proxy;
    for (const LargeCall& c : largeCalls(kLarge)) {
        SCOPED_TRACE(c.name);
        std::size_t failures = 0;
        for (std::size_t nth = 1;; ++nth) {
            ASSERT_LT(nth, 10000u) << "the call never ends its allocations";
            bool fired = false;
            {
                testsupport::FailingAllocation failing(nth);
                try {
                    c.largeCall(p);
                } catch (const std::exception&) {
                }
                fired = failing.fired();
            }
            if (!fired) break;
            ++failures;
            SCOPED_TRACE("allocation " + std::to_string(nth) + " failed");
            try {
                EXPECT_TRUE(bool(p.isPowerOn()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the same thread's next call: " << e.what();
            }
            bool answer = false;
            if (!callEndsOnAnotherThread(p, 20000, answer)) {
                proxy.release();
                FAIL() << "another thread's call did not end";
            }
            EXPECT_TRUE(answer);
        }
        EXPECT_GT(failures, 3u) << "the large call made almost no allocations";
        c.largeCall(p);
        EXPECT_LE(p.getClientStub().bufferCapacity(), 2u * 64 * 1024);
    }
}
#endif

}  // namespace
