// The captured RCF 2.2 sequences (x01..x16): connection handling, exception
// answers, oneway calls, time-outs and version negotiation. The fake controller
// replays the captured answers; our requests must equal the captured ones byte for byte.
#include <gtest/gtest.h>

#include <thread>

#include "FakeController.hpp"
#include "RawPeer.hpp"
#include "TcpStates.hpp"
#include "support/Vectors.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace {

// Each test gets its own controller, RCF runtime and proxy. Members are built in declaration
// order, so the controller exists before the proxy reads its address and port. They are destroyed
// in reverse, so the proxy goes before the runtime and the controller.
class Sequence : public ::testing::Test {
protected:
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    // The proxy is built without connecting; FirstCallConnectsWithoutHandshake checks that no
    // connection exists until the first call.
    Proxy proxy{RCF::TcpEndpoint(controller.address(), controller.port()), ""};

    // Queues the answer frame `frame` (as captured) for the next call of `id`.
    void replay(int id, const std::vector<char>& frame) { controller.react(id, fake::Reaction::rawFrame(bodyOf(frame))); }

    // Hex-encodes every frame the controller received, in arrival order, so a mismatch with the
    // captured requests prints readable byte strings.
    std::vector<std::string> receivedHex() const {
        std::vector<std::string> out;
        for (auto& c : controller.calls()) out.push_back(toHex(c.frame));
        return out;
    }
    // Gives the captured frames the same hex form, so both sides compare as vectors of strings.
    static std::vector<std::string> hexOf(const std::vector<std::vector<char>>& frames) {
        std::vector<std::string> out;
        for (auto& f : frames) out.push_back(toHex(f));
        return out;
    }
    // Until the controller has closed its connections and the proxy's end has seen it.
    void waitUntilClosed() {
        // Polls at most 500 times, 2 ms apart, which is roughly one second, before the assertion
        // below fails the test.
        for (int i = 0; i < 500 && controller.openConnections() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(controller.openConnections(), 0u);
        // The controller having closed its end is not enough: the proxy's socket must also have
        // seen the close, or the next call could find the old connection still open.
        ASSERT_TRUE(fake::waitUntilClientsSawTheClose(controller.address(), controller.port()));
    }
};

}  // namespace

TEST_F(Sequence, FirstCallConnectsWithoutHandshake) {
    VectorFile v = loadVector("x01_first_connection_no_handshake.txt");
    EXPECT_EQ(controller.connectionsAccepted(), 0) << "constructing the proxy must not connect";
    // The answer is queued before the call, so the controller already has it when the request
    // arrives.
    replay(methodId("getPose"), v.frames("response")[0]);
    robpose p = proxy.getPose(-1, 2);
    EXPECT_EQ(p.x, 101.125);
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    // The fake reads frames from the first byte of the connection: anything sent
    // before the request would have made it unreadable.
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, TwoCallsShareOneConnection) {
    VectorFile v = loadVector("x02_two_calls_one_connection.txt");
    auto responses = v.frames("response");
    // Answers are queued per method id, one for each call in call order.
    replay(methodId("powerOn"), responses[0]);
    replay(methodId("getPose"), responses[1]);
    EXPECT_TRUE(bool(proxy.powerOn()));
    robpose p = proxy.getPose(-1, 2);
    EXPECT_EQ(p.cfg4, 70001);
    // A single accepted connection shows that the second call reused the first one's connection.
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, ExceptionAnswersRaiseAndKeepTheConnection) {
    struct Case {
        const char* file;
        std::function<void(Proxy&)> call;
    };
    // Starts as four zeros and is captured by reference in the third case; it must still be all
    // zeros after the exception answer.
    std::vector<char> inOut = {0, 0, 0, 0};
    const Case cases[] = {
        {"x03_exception_getPose.txt", [](Proxy& p) { robpose r = p.getPose(-1, 2); (void)r; }},
        {"x04_exception_void_stopJog.txt", [](Proxy& p) { p.stopJog(); }},
        {"x05_exception_readSysVar_inout.txt",
         [&](Proxy& p) { bool b = p.readSysVar("WOBJ_NUM", -1, inOut); (void)b; }},
    };
    // Collects each case's captured request in order, then the request of the follow-up call. The
    // final comparison therefore covers the whole byte stream of the one connection.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VectorFile v = loadVector(c.file);
        // The function id is read from the vector file, so each case's answer is queued for the
        // method that file captured.
        replay(std::stoi(v.field("function_id")), v.frames("response")[0]);
        try {
            c.call(proxy);
            // Reached only when the call returned normally instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const RCF::RemoteException& e) {
            EXPECT_EQ(e.getErrorId(), std::stoi(v.field("exception_error_id")));
            // The message must carry the text the captured server put into its exception answer.
            EXPECT_NE(std::string(e.what()).find("ref-server: requested failure"), std::string::npos) << e.what();
        }
        expected.push_back(toHex(v.frames("request")[0]));
    }
    EXPECT_EQ(inOut, std::vector<char>({0, 0, 0, 0})) << "an exception answer carries no out values";

    VectorFile after = loadVector("x05b_call_after_exception_same_connection.txt");
    replay(methodId("powerOn"), after.frames("response")[0]);
    EXPECT_TRUE(bool(proxy.powerOn()));
    expected.push_back(toHex(after.frames("request")[0]));
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    EXPECT_EQ(receivedHex(), expected);
}

// Non-zero starting values tell an untouched argument apart from one that was cleared, which the
// all-zero vector of the previous test cannot.
TEST_F(Sequence, ReferenceArgumentsKeepTheirValuesAfterAnExceptionAnswer) {
    VectorFile v = loadVector("x05_exception_readSysVar_inout.txt");
    replay(methodId("readSysVar"), v.frames("response")[0]);
    std::vector<char> payload = {1, 2, 3};
    EXPECT_THROW(bool(proxy.readSysVar("WOBJ_NUM", -1, payload)), RCF::RemoteException);
    EXPECT_EQ(payload, std::vector<char>({1, 2, 3}));
}

TEST_F(Sequence, UnknownFunctionIdAnswerIsARemoteException) {
    VectorFile v = loadVector("x06_unknown_function_id.txt");
    // The captured answer is queued for powerOn, so the proxy's ordinary powerOn call receives it.
    replay(methodId("powerOn"), v.frames("response")[0]);
    try {
        bool b = proxy.powerOn();
        (void)b;
        ADD_FAILURE() << "no exception";
    } catch (const RCF::RemoteException& e) {
        EXPECT_EQ(e.getErrorId(), 37);
    }
    RemoteError captured;
    // Decodes the captured answer itself, to fix the arguments and type name that the fake's own
    // answer must reproduce.
    ASSERT_TRUE(decodeRemoteError(v.frames("response")[0], captured));
    EXPECT_EQ(captured.args, std::vector<std::string>({"9"}));
    EXPECT_EQ(captured.typeName, "N3RCF9ExceptionE");

    // Our fake controller reacts to the same request in the same way.
    fake::RawClient raw(controller.address(), controller.port());
    // Sends the captured request bytes directly, bypassing the proxy. No answer is queued, so what
    // comes back is the fake's own reaction.
    ASSERT_TRUE(raw.send(v.frames("request")[0]));
    std::vector<char> answer = raw.receiveFrame(2000);
    // The answer must be more than a bare four bytes before it is decoded.
    ASSERT_GT(answer.size(), 4u);
    RemoteError ours;
    ASSERT_TRUE(decodeRemoteError(answer, ours));
    EXPECT_EQ(ours.code, 37);
    EXPECT_EQ(ours.args, captured.args);
    EXPECT_EQ(ours.typeName, captured.typeName);
}

TEST_F(Sequence, OnewayCallsSetTheFlagAndWaitForNothing) {
    VectorFile v = loadVector("x07_oneway_vs_twoway.txt");
    // A handler, not a replayed frame, answers here: only the final two-way call gets an answer.
    controller.handle("powerOn", [] { return true; });
    // A oneway call that waited for an answer would run into this time-out.
    proxy.getClientStub().setRemoteCallTimeoutMs(2000);
    proxy.stopJog(RCF::CallOptions(RCF::Oneway));
    // Like stopJog above, this one-way call is expected to return immediately with a default
    // result.
    bool unanswered = proxy.powerOn(RCF::CallOptions(RCF::Oneway));
    EXPECT_FALSE(unanswered) << "a oneway call has no result";
    EXPECT_TRUE(bool(proxy.powerOn()));
    // The one-way calls and the two-way call all went over one connection.
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, SettingTheTimeOutSendsNothing) {
    VectorFile v = loadVector("x08_setRemoteCallTimeoutMs_not_on_wire.txt");
    auto responses = v.frames("response");
    replay(methodId("isPowerOn"), responses[0]);
    replay(methodId("isPowerOn"), responses[1]);
    // The default time-out is 10000 ms before anything is set.
    EXPECT_EQ(proxy.getClientStub().getRemoteCallTimeoutMs(), 10000u);
    EXPECT_TRUE(bool(proxy.isPowerOn()));
    proxy.getClientStub().setRemoteCallTimeoutMs(300000);
    // Still one call after the setter: changing the time-out put no frame on the wire.
    EXPECT_EQ(controller.callCount(), 1u);
    EXPECT_TRUE(bool(proxy.isPowerOn()));
    EXPECT_EQ(proxy.getClientStub().getRemoteCallTimeoutMs(), 300000u);
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, VersionMismatchRetriesOnceAtTheLowerVersionAndKeepsIt) {
    VectorFile v = loadVector("x09_version_mismatch_retry.txt");
    auto responses = v.frames("response");
    // The three captured answers: the first powerOn answer is the mismatch, the second answers the
    // retried request, and the third answers getPose.
    replay(methodId("powerOn"), responses[0]);
    replay(methodId("powerOn"), responses[1]);
    replay(methodId("getPose"), responses[2]);
    EXPECT_TRUE(bool(proxy.powerOn()));
    // The lowered version is kept after the retry, so the getPose request must match the captured
    // one sent at that version.
    EXPECT_EQ(proxy.getClientStub().getRuntimeVersion(), 10);
    robpose p = proxy.getPose(-1, 2);
    EXPECT_EQ(p.x, 101.125);
    EXPECT_EQ(p.cfg4, 70001);
    EXPECT_EQ(controller.connectionsAccepted(), 1);
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, SecondVersionMismatchFailsTheCall) {
    VectorFile v = loadVector("x09_version_mismatch_retry.txt");
    replay(methodId("powerOn"), v.frames("response")[0]);
    // The mismatch answer is queued twice, so the retry fails as well.
    replay(methodId("powerOn"), v.frames("response")[0]);
    EXPECT_THROW(bool(proxy.powerOn()), RCF::VersioningException);
    // Exactly two powerOn requests arrived: the original and one retry.
    EXPECT_EQ(controller.callCount(methodId("powerOn")), 2u) << "one retry, no more";
}

TEST_F(Sequence, IdleConnectionClosedByThePeerIsReplacedSilently) {
    VectorFile v = loadVector("x10_reconnect_after_peer_close.txt");
    auto responses = v.frames("response");
    replay(methodId("powerOn"), responses[0]);
    replay(methodId("isPowerOn"), responses[1]);
    EXPECT_TRUE(bool(proxy.powerOn()));
    // Drops the connection between calls, while it is idle; waitUntilClosed makes sure the proxy
    // has seen the close before the next call.
    controller.dropConnections();
    waitUntilClosed();
    EXPECT_TRUE(bool(proxy.isPowerOn()));
    // The second connection was opened by the next call without any error reaching the caller.
    EXPECT_EQ(controller.connectionsAccepted(), 2);
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

TEST_F(Sequence, PeerClosingMidCallFailsWithoutResendAndTheNextCallReconnects) {
    VectorFile v = loadVector("x11_peer_closes_mid_call.txt");
    // With a drop reaction, the controller takes the request and closes the connection without
    // answering.
    controller.react(methodId("powerOn"), fake::Reaction::drop());
    controller.react(methodId("isPowerOn"), fake::Reaction::drop());
    try {
        bool b = proxy.powerOn();
        (void)b;
        ADD_FAILURE() << "no exception";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.getErrorId(), RCF::RcfError_PeerDisconnect);
    }
    // isPowerOn is also dropped, but it is sent on a new connection, as the count of two shows.
    EXPECT_THROW(bool(proxy.isPowerOn()), RCF::Exception);
    EXPECT_EQ(controller.connectionsAccepted(), 2);
    // The captured requests hold one powerOn and one isPowerOn, so the failed powerOn was not sent
    // again.
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request"))) << "nothing re-sent";
}

TEST_F(Sequence, UnansweredCallEndsAtTheRemoteCallTimeOut) {
    VectorFile v = loadVector("x12_no_answer_remote_call_timeout.txt");
    // Stalled calls are never answered, so each one can only end by timing out.
    controller.react(methodId("powerOn"), fake::Reaction::stall());
    controller.react(methodId("isPowerOn"), fake::Reaction::stall());
    proxy.getClientStub().setRemoteCallTimeoutMs(300);
    Stopwatch watch;
    try {
        bool b = proxy.powerOn();
        (void)b;
        ADD_FAILURE() << "no exception";
    } catch (const RCF::Exception& e) {
        EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientReadTimeout);
    }
    EXPECT_THROW(bool(proxy.isPowerOn()), RCF::Exception);
    // Two calls of 300 ms each take at least 600 ms, with 20 ms of slack for timer granularity.
    EXPECT_GE(watch.elapsedMs(), 2 * 300 - 20);
    // Staying under 5000 ms shows the 300 ms setting was used rather than the 10000 ms default.
    EXPECT_LT(watch.elapsedMs(), 5000) << "the call must not wait past its time-out";
    // Waits until the controller has recorded both requests before the counts below are compared.
    ASSERT_TRUE(controller.waitForCalls(2));
    EXPECT_EQ(controller.connectionsAccepted(), 2) << "a timed-out connection is not reused";
    EXPECT_EQ(receivedHex(), hexOf(v.frames("request")));
}

// Requests no client of ours sends: the fake controller must react as the real server did.
TEST(FakeControllerReactions, MatchTheCapturedServer) {
    // Each file gets a fresh controller. Only as many bytes as the captured answer holds are read,
    // and they must match it exactly.
    for (const char* file : {"x14_request_header_version_too_new.txt", "x15_runtime_version_too_new.txt"}) {
        SCOPED_TRACE(file);
        VectorFile v = loadVector(file);
        fake::FakeController controller;
        fake::RawClient raw(controller.address(), controller.port());
        ASSERT_TRUE(raw.send(v.frames("request")[0]));
        auto expected = v.frames("response")[0];
        EXPECT_EQ(toHex(raw.receive(expected.size(), 2000)), toHex(expected));
    }
    {
        VectorFile v = loadVector("x16_length_prefix_over_limit.txt");
        fake::FakeController controller;
        fake::RawClient raw(controller.address(), controller.port());
        // The request comes from the raw "sent" field rather than from the frames, since its
        // length prefix is over the limit.
        ASSERT_TRUE(raw.send(fromHex(v.field("sent"))));
        auto expected = v.frames("response")[0];
        EXPECT_EQ(toHex(raw.receive(expected.size(), 2000)), toHex(expected));
        // After answering the over-limit length, the controller must close the connection.
        EXPECT_TRUE(raw.waitForClose(2000));
    }
    {
        VectorFile v = loadVector("x13_wrong_interface_name.txt");
        RemoteError captured;
        ASSERT_TRUE(decodeRemoteError(v.frames("response")[0], captured));
        fake::FakeController controller;
        fake::RawClient raw(controller.address(), controller.port());
        ASSERT_TRUE(raw.send(v.frames("request")[0]));
        std::vector<char> answer = raw.receiveFrame(2000);
        ASSERT_GT(answer.size(), 4u);
        RemoteError ours;
        ASSERT_TRUE(decodeRemoteError(answer, ours));
        // The fake's error code must be 25 and also equal the captured code.
        EXPECT_EQ(ours.code, 25);
        EXPECT_EQ(ours.code, captured.code);
        EXPECT_EQ(ours.args, captured.args);
        EXPECT_EQ(ours.typeName, captured.typeName);
        // The connection stays open for the next request.
        VectorFile powerOn = loadVector("f004_powerOn.txt");
        ASSERT_TRUE(raw.send(powerOn.frames("request")[0]));
        // 16 bytes is the length of the powerOn answer used in the transport tests.
        EXPECT_EQ(raw.receive(16, 2000).size(), 16u);
    }
}

TEST(ProxyLifetime, DestroyingTheProxyClosesWithoutAFarewell) {
    fake::FakeController controller;
    {
        // The runtime and the proxy live in an inner scope, so both are destroyed before the
        // polling below.
        RCF::RcfInitDeinit init;
        Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
        // No answer or handler is registered, and the test expects false from this call.
        EXPECT_FALSE(bool(proxy.isPowerOn()));
        EXPECT_EQ(controller.openConnections(), 1u);
    }
    for (int i = 0; i < 500 && controller.openConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(controller.openConnections(), 0u);
    // The controller saw only the isPowerOn call, so destroying the proxy put no request on the
    // wire.
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("isPowerOn")})) << "nothing sent at close";
}
