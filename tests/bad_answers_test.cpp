// Hostile or broken answers from the network: every one must end the call with
// RCF::Exception (members: 3; ConnectRobot: 1), promptly, without crashing and
// without allocating more than a bounded amount.
#include <gtest/gtest.h>

#include "Corvane.h"
#include "FakeController.hpp"
#include "support/AllocationProbe.hpp"
#include "support/Internals.hpp"
#include "support/Wire.hpp"

using namespace testsupport;
using fake::Reaction;

namespace {

constexpr unsigned kShortTimeoutMs = 400;
constexpr unsigned kLongTimeoutMs = 8000;
// The frame buffer holds at most one 1 MiB frame; nothing else comes close.
constexpr std::size_t kAllocationBound = 2 * 1024 * 1024;

// Takes the first vector by value and appends each further range to it in argument order through a
// fold over the comma operator. For example, join({1}, {2, 3}, {4}) gives {1, 2, 3, 4}; with no
// further ranges it returns the copy unchanged.
template <class... More>
std::vector<char> join(std::vector<char> a, const More&... more) {
    (a.insert(a.end(), more.begin(), more.end()), ...);
    return a;
}
// Prefix placed before every archive in these tests; the cases that build their own archives start
// from it.
const std::vector<char> kAnswerHead = bytes({2, 3, 0, 0, 0, 0});
const std::vector<char> kTrueNode = bytes({0, 0, 1, 1, 1, 2});
// The complete well-formed answer. The succeeding cases and the short-archive test read it as a
// true result.
const std::vector<char> kTrueAnswer = concat(kAnswerHead, kTrueNode);
// The code goes into the third byte. The error-frame cases expect that same code back as the
// exception's error id.
std::vector<char> errorFrame(int code) { return bytes({0, 0, code, 0, 0, 0}); }
// Sent ahead of a real answer in one case; the proxy has to get past it and still read the answer
// that follows.
std::vector<char> pingBack() { return bytes({0, 1, 80, 0, 0, 0, 0, 0, 0, 0}); }

// A node whose data item has the given length and bytes.
std::vector<char> dataNode(std::vector<char> item) {
    // The item length goes in as the last of the four leading values. The item bytes follow, then
    // one closing value.
    std::vector<char> n = bytes({0, 0, 1, static_cast<int>(item.size())});
    n.insert(n.end(), item.begin(), item.end());
    n.push_back(2);
    return n;
}
// Wraps lengthPrefix(count) as the data item. This lets an archive claim a count or length of its
// own choosing, for example 0xffffffff.
std::vector<char> countNode(std::uint32_t count) { return dataNode(lengthPrefix(count)); }

}  // namespace

// Named, not anonymous: the test parameter type must not have internal linkage.
namespace badanswers {

enum class Outcome { Succeeds, Fails };

// One scripted reply to isPowerOn together with everything the test expects from it.
struct BadAnswer {
    const char* name;
    std::vector<Reaction> reactions;  // for the isPowerOn call under test
    Outcome outcome;
    int errorId;          // expected RCF error id, -1: any
    bool connectionKept;  // the next call reuses the connection
    bool waitsForTimeOut; // ends only at the remote-call time-out
};

// Builds the valid frame once so that the truncation cases cut real bytes from it. The cases go
// from broken framing and headers through broken archives, disconnects and error frames. The last
// four answers are odd but well-formed and must succeed.
std::vector<BadAnswer> badAnswers() {
    const std::vector<char> valid = framed(kTrueAnswer);
    return {
        {"truncated frame, then close", {Reaction::rawBytes(std::vector<char>(valid.begin(), valid.end() - 3), true)},
         Outcome::Fails, RCF::RcfError_PeerDisconnect, false, false},
        {"truncated frame, peer stays", {Reaction::rawBytes(std::vector<char>(valid.begin(), valid.end() - 3))},
         Outcome::Fails, RCF::RcfError_ClientReadTimeout, false, true},
        {"only half a length prefix, peer stays", {Reaction::rawBytes(bytes({12, 0}))}, Outcome::Fails,
         RCF::RcfError_ClientReadTimeout, false, true},
        {"length prefix 0", {Reaction::rawBytes(lengthPrefix(0))}, Outcome::Fails, RCF::RcfError_ClientMessageLength, false,
         false},
        {"length prefix 1 MiB + 1", {Reaction::rawBytes(lengthPrefix(1024 * 1024 + 1))}, Outcome::Fails,
         RCF::RcfError_ClientMessageLength, false, false},
        {"length prefix 4 GiB - 1", {Reaction::rawBytes(lengthPrefix(0xffffffffu))}, Outcome::Fails,
         RCF::RcfError_ClientMessageLength, false, false},
        {"garbage instead of a frame", {Reaction::rawBytes(bytes({'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}))},
         Outcome::Fails, RCF::RcfError_ClientMessageLength, false, false},
        {"garbage body", {Reaction::rawFrame(bytes({'h', 'e', 'l', 'l', 'o'}))}, Outcome::Fails, -1, false, false},
        {"unknown descriptor", {Reaction::rawFrame(bytes({5, 3, 0, 0, 0, 0}))}, Outcome::Fails, -1, false, false},
        {"header cut short", {Reaction::rawFrame(bytes({2, 3}))}, Outcome::Fails, -1, false, false},
        {"exception flag not a bool", {Reaction::rawFrame(bytes({2, 3, 2, 0, 0, 0}))}, Outcome::Fails, -1, false, false},
        {"user data longer than the frame", {Reaction::rawFrame(bytes({2, 3, 0, 0x7f, 0, 0}))}, Outcome::Fails, -1, false,
         false},
        {"negative user data length", {Reaction::rawFrame(bytes({2, 3, 0, 0xff, 0xff, 0xff, 0xff, 0xff}))}, Outcome::Fails,
         -1, false, false},
        {"data item of the wrong size", {Reaction::rawFrame(concat(kAnswerHead, dataNode(bytes({1, 0}))))}, Outcome::Fails,
         RCF::RcfError_Deserialization, false, false},
        {"string where a bool belongs",
         {Reaction::rawFrame(concat(kAnswerHead, concat(bytes({0, 0}), concat(countNode(1), bytes({'x', 2})))))},
         Outcome::Fails, RCF::RcfError_Deserialization, false, false},
        {"node begin without its end", {Reaction::rawFrame(concat(kAnswerHead, bytes({0, 0, 1, 1, 1})))}, Outcome::Fails,
         RCF::RcfError_Deserialization, false, false},
        {"back-reference node", {Reaction::rawFrame(concat(kAnswerHead, bytes({0, 2, 1, 1, 1, 2})))}, Outcome::Fails,
         RCF::RcfError_Deserialization, false, false},
        {"peer closes mid-answer", {Reaction::rawBytes(std::vector<char>(valid.begin(), valid.begin() + 7), true)},
         Outcome::Fails, RCF::RcfError_PeerDisconnect, false, false},
        {"peer closes without answering", {Reaction::drop()}, Outcome::Fails, RCF::RcfError_PeerDisconnect, false, false},
        {"peer never answers", {Reaction::stall()}, Outcome::Fails, RCF::RcfError_ClientReadTimeout, false, true},
        {"exception answer with a garbled archive", {Reaction::rawFrame(bytes({2, 3, 1, 0, 0, 0, 9, 9, 9}))},
         Outcome::Fails, -1, true, false},
        {"error frame 2 drops the connection", {Reaction::rawFrame(errorFrame(2))}, Outcome::Fails, 2, false, false},
        {"error frame 77 drops the connection", {Reaction::rawFrame(errorFrame(77))}, Outcome::Fails, 77, false, false},
        {"error frame 30 keeps the connection", {Reaction::rawFrame(errorFrame(30))}, Outcome::Fails, 30, true, false},
        {"error frame cut short", {Reaction::rawFrame(bytes({0, 1}))}, Outcome::Fails, -1, false, false},
        {"ping-back, then the answer in the same segment",
         {Reaction::rawBytes(concat(framed(pingBack()), framed(kTrueAnswer)))}, Outcome::Succeeds, 0, true, false},
        {"leftover bytes after the answer", {Reaction::rawFrame(concat(kTrueAnswer, bytes({9, 9, 9, 0, 0})))},
         Outcome::Succeeds, 0, true, false},
        {"a frame of exactly 1 MiB",
         {Reaction::rawFrame(concat(kTrueAnswer, std::vector<char>(1024 * 1024 - kTrueAnswer.size(), 0)))},
         Outcome::Succeeds, 0, true, false},
        {"metadata and blank tokens before the node",
         {Reaction::rawFrame(concat(kAnswerHead, concat(bytes({4, 12, 0, 0, 3, 2, 7, 7}), kTrueNode)))},
         Outcome::Succeeds, 0, true, false},
    };
}

// Parameterised over BadAnswer; each entry of badAnswers() becomes one test.
class BadAnswerCase : public ::testing::TestWithParam<BadAnswer> {};

}  // namespace badanswers

using namespace badanswers;

// Each case gets a fresh controller, RCF runtime and proxy, then makes one isPowerOn call against
// the scripted reply. A second call then checks that the proxy recovered, and the
// accepted-connection count tells whether it kept or replaced the connection.
TEST_P(BadAnswerCase, ProxyRaisesOrCopes) {
    const BadAnswer& c = GetParam();
    // The declaration order matters: locals are destroyed in reverse, so the proxy goes before the
    // RCF deinitialisation and that before the controller.
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    // Cases that must not wait for the time-out get a long one: waiting shows as error 30.
    proxy.getClientStub().setRemoteCallTimeoutMs(c.waitsForTimeOut ? kShortTimeoutMs : kLongTimeoutMs);
    // Registers the scripted replies under the method id of isPowerOn, so only the call under test
    // meets them.
    for (const Reaction& r : c.reactions) controller.react(methodId("isPowerOn"), r);

    // Created after all setup, so its largest allocation covers the call under test and the
    // handling of its exception.
    AllocationProbe probe;
    if (c.outcome == Outcome::Succeeds) {
        EXPECT_TRUE(bool(proxy.isPowerOn()));
    } else {
        try {
            bool b = proxy.isPowerOn();
            // Reaching this line means the bad answer was accepted; the value it produced is
            // reported.
            ADD_FAILURE() << "no exception, answered " << b;
        } catch (const RCF::Exception& e) {
            // With errorId -1 any id passes except the read time-out, which would mean the proxy
            // waited instead of failing promptly.
            if (c.errorId >= 0) {
                EXPECT_EQ(e.getErrorId(), c.errorId) << e.what();
            } else {
                EXPECT_NE(e.getErrorId(), RCF::RcfError_ClientReadTimeout) << "waited for the time-out";
            }
        }
    }
    // This fails if a length such as 4 GiB - 1 made the proxy reserve that much memory before
    // noticing the answer is short.
    EXPECT_LE(probe.largest(), kAllocationBound);

    // The proxy goes on working: on the same connection or, after a local failure, on a new one.
    controller.handle("isPowerOn", [] { return true; });
    EXPECT_TRUE(bool(proxy.isPowerOn()));
    // One accepted connection means the failure left the connection usable. Two means the proxy
    // dropped it and reconnected for the follow-up call.
    EXPECT_EQ(controller.connectionsAccepted(), c.connectionKept ? 1 : 2);
}

// Test names may hold only letters, digits and underscores, so each other character becomes '_'.
// For example, "length prefix 0" becomes length_prefix_0. The cast to unsigned char keeps
// std::isalnum away from negative values.
INSTANTIATE_TEST_SUITE_P(Network, BadAnswerCase, ::testing::ValuesIn(badAnswers()),
                         [](const ::testing::TestParamInfo<BadAnswer>& info) {
                             std::string n;
                             for (char ch : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

#if CORVANE_TEST_INTERNALS
// Members turn every failing bad answer into 3, ConnectRobot's probe into 1.
TEST(BadAnswersToMembers, AnswerThreeOrOne) {
    // Only the failing cases apply here; the four succeeding answers have no error code to map.
    for (const BadAnswer& c : badAnswers()) {
        if (c.outcome == Outcome::Succeeds) continue;
        SCOPED_TRACE(c.name);
        fake::FakeController controller;
        // The 41 given here is the key used below to reach this object's proxy in m_rcf_client.
        Corvane::CCorvane robot(41);
        if (!c.waitsForTimeOut) {  // the probe runs with the default 10 s time-out
            // ConnectRobot's probe calls getVELTType, so the bad reply goes there. A failed probe
            // must give 1 and leave the object unconnected.
            for (const Reaction& r : c.reactions) controller.react(methodId("getVELTType"), r);
            EXPECT_EQ(robot.ConnectRobot(controller.ip()), 1);
            EXPECT_FALSE(robot.IsConnected());
        }
        // The scripted reply was used up by the probe, if one ran, so this connect meets a normal
        // answer.
        ASSERT_EQ(robot.ConnectRobot(controller.ip()), 0);
        // The time-out can only be shortened after connecting, on the proxy that ConnectRobot
        // created.
        Corvane::m_rcf_client[41]->getClientStub().setRemoteCallTimeoutMs(c.waitsForTimeOut ? kShortTimeoutMs
                                                                                            : kLongTimeoutMs);
        for (const Reaction& r : c.reactions) controller.react(methodId("isPowerOn"), r);
        bool on = true;
        // Every failing bad answer maps to 3 from a member.
        EXPECT_EQ(robot.IsPowerOn(on), 3);
        EXPECT_TRUE(on) << "output untouched";
        controller.handle("isPowerOn", [] { return true; });
        // Set to false first, so the following true proves the member wrote the output.
        on = false;
        EXPECT_EQ(robot.IsPowerOn(on), 0);
        EXPECT_TRUE(on);
        // Disconnects before this round's controller and object are destroyed, so the next round
        // starts from a new connection.
        robot.DisconnectRobot();
    }
}
#endif

// Counts and lengths inside the archive that promise more than the answer holds.
TEST(BadAnswers, LyingCountsFailWithoutLargeAllocations) {
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    // One count node claiming 0xffffffff elements; every case below reuses it.
    const std::vector<char> huge = countNode(0xffffffffu);
    auto veltState = [](Proxy& p) {
        std::vector<bool> b;
        std::vector<int> i;
        std::vector<float> f;
        std::vector<std::string> s;
        p.GetVELTState(b, i, f, s, -1).get();
    };
    struct Case {
        const char* name;
        int id;
        std::vector<char> archive;
        std::function<void(Proxy&)> call;
    };
    // Each archive puts the huge count where a count or length is read, followed by only a few
    // bytes. The vector<string> case first sends valid empty bools, ints and floats, so the false
    // count comes with the fourth output.
    const Case cases[] = {
        {"vector<unsigned> count", methodId("GetAlarmList"),
         concat(bytes({0, 0}), concat(huge, bytes({1, 2, 3, 4, 2}))), [](Proxy& p) { p.GetAlarmList().get(); }},
        {"string length", methodId("GetSharedRootPath"), concat(bytes({0, 0}), concat(huge, bytes({'a', 2}))),
         [](Proxy& p) { p.GetSharedRootPath().get(); }},
        {"vector<bool> bit count", methodId("GetVELTState"),
         join(bytes({0, 0}), huge, bytes({0, 0}), countNode(1), bytes({1, 2, 2})), veltState},
        {"vector<string> count", methodId("GetVELTState"),
         join(bytes({0, 0}), countNode(0), bytes({0, 0}), countNode(0), bytes({2, 2}),  // bools
              bytes({0, 0}), countNode(0), bytes({2}),                                  // ints
              bytes({0, 0}), countNode(0), bytes({2}),                                  // floats
              bytes({0, 0}), huge, bytes({2}) /* strings */),
         veltState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is registered under each case's own method id, so it only meets the call in
        // c.call.
        controller.react(c.id, Reaction::rawFrame(concat(kAnswerHead, c.archive)));
        AllocationProbe probe;
        // The specific SerializationException is expected, and under the allocation bound.
        // Together they show that the reader found the shortage without first reserving the
        // promised count.
        EXPECT_THROW(c.call(proxy), RCF::SerializationException);
        EXPECT_LE(probe.largest(), kAllocationBound);
    }
}

// Fewer values than the method returns: missing out values keep what they held,
// a missing result stays value-initialised; nothing is read past the archive.
TEST(BadAnswers, ShortArchiveLeavesMissingValuesAlone) {
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    // A marker value: any change shows that an absent out value was written anyway.
    std::vector<char> payload = {7, 7};

    // A true result with no out values: the result arrives and payload keeps the marker.
    controller.react(methodId("readSysVar"), Reaction::rawFrame(kTrueAnswer));
    EXPECT_TRUE(bool(proxy.readSysVar("WOBJ_NUM", -1, payload)));
    EXPECT_EQ(payload, std::vector<char>({7, 7}));

    // The header alone has no result either. The result stays value-initialised and reads as
    // false.
    controller.react(methodId("readSysVar"), Reaction::rawFrame(kAnswerHead));
    EXPECT_FALSE(bool(proxy.readSysVar("WOBJ_NUM", -1, payload)));
    EXPECT_EQ(payload, std::vector<char>({7, 7}));

    std::string text = "in";
    int number = -5;
    // A true result and one string "ok", with no int after it: text changes and number keeps -5.
    controller.react(
        methodId("loadProgram"),
        Reaction::rawFrame(concat(kTrueAnswer, concat(bytes({0, 0}), concat(countNode(2), bytes({'o', 'k', 2}))))));
    EXPECT_TRUE(bool(proxy.loadProgram(1, "p", text, number)));
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(number, -5);
    // None of these short answers cost the connection.
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}
