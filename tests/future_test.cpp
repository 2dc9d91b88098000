// When a proxy call reaches the controller: on conversion of its future, or at
// the future's destruction when nobody converted it; and what comes back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "FakeController.hpp"
#include "SimController.hpp"
#include "support/Faults.hpp"
#include "support/Internals.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace {

class Futures : public ::testing::Test {
protected:
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    // Members are built in declaration order and destroyed in reverse, so the proxy is made once
    // the controller has an address and RCF is initialised, and it goes before either of them is
    // torn down.
    Proxy proxy{RCF::TcpEndpoint(controller.address(), controller.port()), ""};
};

}  // namespace

TEST_F(Futures, UnconvertedFutureCallsOnceAtDestruction) {
    {
        // The future is held in this block, so the call waits until the block closes.
        auto future = proxy.stopJog();
        EXPECT_EQ(controller.callCount(), 0u) << "nothing is sent before the future ends";
    }
    // Leaving the block destroyed the unconverted future, and that destruction sent exactly one
    // stopJog.
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("stopJog")}));
    // A temporary future dies at the end of the full expression, so its call is already made when
    // the next line checks.
    proxy.stopJog();  // a temporary, as the members use it
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("stopJog"), methodId("stopJog")}));
}

TEST_F(Futures, ConversionCallsExactlyOnce) {
    controller.handle("powerOn", [] { return true; });
    {
        auto future = proxy.powerOn();
        // Converting to bool sends the call and waits for the answer, here the handler's true.
        bool on = future;
        EXPECT_TRUE(on);
        EXPECT_EQ(controller.callCount(), 1u);
    }
    EXPECT_EQ(controller.callCount(), 1u) << "a converted future sends nothing at destruction";
    auto future = proxy.stopJog();
    // get() sends the call the same way conversion does, which brings the count from one to two.
    future.get();
    EXPECT_EQ(controller.callCount(), 2u);
}

TEST_F(Futures, FailingVoidCallRaisesFromTheDestructor) {
    controller.react(methodId("stopJog"), fake::Reaction::exception("jog refused"));
    // The controller answers stopJog with an exception, so the temporary's destructor raises
    // RCF::RemoteException, and EXPECT_THROW catches it.
    EXPECT_THROW(proxy.stopJog(), RCF::RemoteException);
    EXPECT_EQ(controller.callCount(methodId("stopJog")), 1u);
    controller.handle("powerOn", [] { return true; });
    EXPECT_TRUE(bool(proxy.powerOn())) << "the proxy is free for the next call";
}

TEST_F(Futures, DestructionDuringUnwindingDoesNotTerminate) {
    controller.react(methodId("stopJog"), fake::Reaction::exception("jog refused"));
    bool caught = false;
    try {
        auto future = proxy.stopJog();
        // The future is destroyed while this exception unwinds the stack; its call is still sent,
        // but its failure must not leave the destructor, or std::terminate would end the test run,
        // so only the logic_error reaches the catch.
        throw std::logic_error("the caller's own failure");
    } catch (const std::logic_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(controller.callCount(methodId("stopJog")), 1u) << "the call is still made";
    controller.handle("powerOn", [] { return true; });
    EXPECT_TRUE(bool(proxy.powerOn()));
}

TEST_F(Futures, OneCallAtATimePerProxy) {
    controller.handle("powerOn", [] { return true; });
    {
        auto pending = proxy.powerOn();
        // While a future is still pending, a second call on the same proxy raises RCF::Exception
        // and sends nothing; the pending powerOn goes out when the block closes.
        EXPECT_THROW(proxy.isPowerOn(), RCF::Exception);
    }
    EXPECT_EQ(controller.callIds(), std::vector<int>({methodId("powerOn")}));
    // isPowerOn has no handler, and the test expects false back.
    EXPECT_FALSE(bool(proxy.isPowerOn()));
}

TEST_F(Futures, GetParaValueOverloadsSendTheirOwnIds) {
    std::vector<char> value = {1, 2};
    // The argument count passed to methodId picks the overload, 2 or 4 here, and each overload
    // goes out under its own id.
    EXPECT_FALSE(bool(proxy.getParaValue("robot.DH_INDEX", value)));
    EXPECT_FALSE(bool(proxy.getParaValue("robot.DH_PARAMETER_%d", value, 3, -7)));
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, methodId("getParaValue", 2));
    EXPECT_EQ(std::get<0>(calls[0].argsOf<methodId("getParaValue", 2)>()), "robot.DH_INDEX");
    EXPECT_EQ(calls[1].id, methodId("getParaValue", 4));
    EXPECT_EQ(calls[1].argsOf<methodId("getParaValue", 4)>(),
              std::make_tuple(std::string("robot.DH_PARAMETER_%d"), value, 3, -7));
}

TEST_F(Futures, ReferenceVectorsGoOutWithTheirContentsAndComeBackReplaced) {
    controller.handle("readSysVar", [](std::string&, int&, std::vector<char>& v) {
        v = {9, 8, 7, 6, 5};
        return true;
    });
    std::vector<char> payload = {1, 2, 3, 4};
    EXPECT_TRUE(bool(proxy.readSysVar("WOBJ_NUM", -1, payload)));
    EXPECT_EQ(payload, std::vector<char>({9, 8, 7, 6, 5}));
    // The controller recorded what the caller's vector held when it went out, not the handler's
    // replacement.
    EXPECT_EQ(std::get<2>(controller.calls().at(0).argsOf<methodId("readSysVar")>()), std::vector<char>({1, 2, 3, 4}));

    controller.handle("setParaValue", [](std::string&, std::vector<char>& v) {
        v = {0};
        return true;
    });
    const std::vector<char> written = {4, 3, 2};
    EXPECT_TRUE(bool(proxy.setParaValue("robot.ACC_MOTION_TIME", written)));
    // A const vector goes out with its contents but is never replaced, even though the handler
    // assigned {0}.
    EXPECT_EQ(written, std::vector<char>({4, 3, 2}));
    EXPECT_EQ(std::get<1>(controller.calls().at(1).argsOf<methodId("setParaValue")>()), written);
}

#if CORVANE_TEST_INTERNALS
// A reconnect builds a fresh proxy in slot 15, so the 300000 ms set before DisconnectRobot is
// gone, and the defaults of 10000 ms per call and 2000 ms to connect are back.
TEST(FutureTimeOuts, NewProxyStartsWithTheDefaultTimeOut) {
    fake::FakeController controller;
    Corvane::CCorvane robot(15);
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(Corvane::m_rcf_client[15]->getClientStub().getRemoteCallTimeoutMs(), 10000u);
    EXPECT_EQ(Corvane::m_rcf_client[15]->getClientStub().getConnectTimeoutMs(), 2000u);
    Corvane::m_rcf_client[15]->getClientStub().setRemoteCallTimeoutMs(300000);
    robot.DisconnectRobot();
    ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
    EXPECT_EQ(Corvane::m_rcf_client[15]->getClientStub().getRemoteCallTimeoutMs(), 10000u);
    robot.DisconnectRobot();
}
#endif
