// Answers of 256 bytes and more, whose length prefix uses more than its first byte,
// arriving in arbitrary segments (the prefix split across them, a ping-back frame in
// front), and ordinary answers after large ones on one connection: the answer decoded
// must be the one sent, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeController.hpp"
#include "RawPeer.hpp"
#include "support/CapturedCalls.hpp"
#include "support/Vectors.hpp"
#include "support/Wire.hpp"

using namespace testsupport;

namespace {

using Bytes = std::vector<char>;

// Bytes that differ from one position to the next, the same for every run.
Bytes patterned(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (char& c : out) c = static_cast<char>(rng() >> 24);
    return out;
}

// readSysVar's answer body (header version 3): the result, then the returned payload.
Bytes readSysVarAnswer(bool result, const Bytes& payload) {
    Bytes body = {2, 3, 0, 0, 0, 0};
    SF::Archive ar(body);
    ar & result & payload;
    return body;
}

// Size of a readSysVar answer body around its payload: header 6, bool 6, vector node 2 + 9 + 1.
constexpr std::size_t kAnswerOverhead = 24;

const Bytes kPingBack = framed({0, 1, 80, 0, 0, 0, 0, 0, 0, 0});

// Where a stream is cut into the segments that arrive, given where in it the answer
// frame starts and how long the stream is.
struct Segmentation {
    const char* name;
    std::function<std::vector<std::size_t>(std::size_t answerStart, std::size_t streamSize)> cuts;
};

std::vector<std::size_t> everyByte(std::size_t, std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
    return cuts;
}

std::vector<std::size_t> randomCuts(std::size_t, std::size_t size) {
    std::mt19937 rng(0x5e9);
    std::vector<std::size_t> cuts;
    for (int i = 0; i < 48; ++i) cuts.push_back(1 + rng() % (size - 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

const std::vector<Segmentation>& segmentations() {
    using Cuts = std::vector<std::size_t>;
    static const std::vector<Segmentation> table = {
        {"in one piece", [](std::size_t, std::size_t) { return Cuts{}; }},
        {"length split 1+3", [](std::size_t at, std::size_t) { return Cuts{at + 1}; }},
        {"length split 2+2", [](std::size_t at, std::size_t) { return Cuts{at + 2}; }},
        {"length split 3+1", [](std::size_t at, std::size_t) { return Cuts{at + 3}; }},
        {"length's last byte with the body's first", [](std::size_t at, std::size_t) { return Cuts{at + 3, at + 5}; }},
        {"split inside the body", [](std::size_t at, std::size_t size) { return Cuts{at + 4 + (size - at) / 2}; }},
        {"last byte alone", [](std::size_t, std::size_t size) { return Cuts{size - 1}; }},
        {"one byte at a time", everyByte},
        {"random cut points, fixed seed", randomCuts},
    };
    return table;
}

// readSysVar's parameters, as the proxy places them.
using ReadSysVarParams = RCF::CallParams<bool, const std::string&, int, std::vector<char>&>;

// Reads the frames of one call from `stream` as the client stub does (ping-back frames
// skipped, the bytes after each frame carried over), each receive handing out what has
// arrived: at most up to the next cut. Decodes the answer into `params`; answers how many
// bytes were received past the answer.
std::size_t readCall(const Bytes& stream, const std::vector<std::size_t>& cuts, RCF::CallParamsBase& params) {
    std::size_t pos = 0;
    auto receive = [&](char* out, std::size_t want) -> std::size_t {
        // A socket's receive of nothing answers 0, which reads as the peer's close.
        if (want == 0) throw std::logic_error("asked to receive nothing");
        if (pos >= stream.size()) throw RCF::Exception("Unexpected peer disconnection.", RCF::RcfError_PeerDisconnect);
        auto next = std::upper_bound(cuts.begin(), cuts.end(), pos);
        const std::size_t until = next == cuts.end() ? stream.size() : *next;
        const std::size_t n = std::min(want, until - pos);
        std::memcpy(out, stream.data() + pos, n);
        pos += n;
        return n;
    };
    Bytes buffer;
    std::size_t have = 0, length = 0;
    for (int frames = 0; frames < 8; ++frames) {
        have = RCF::carryOver(buffer, length, have);
        length = RCF::readFrame(buffer, have, receive);
        const RCF::AnswerOutcome outcome = RCF::decodeAnswer(buffer.data() + 4, length - 4, &params);
        if (outcome.kind == RCF::AnswerOutcome::PingBack) continue;
        EXPECT_EQ(outcome.kind, RCF::AnswerOutcome::Answer);
        return have - length;
    }
    ADD_FAILURE() << "no answer after eight frames";
    return 0;
}

// Where two payloads first differ; empty when they are equal.
std::string firstDifference(const Bytes& got, const Bytes& sent) {
    if (got == sent) return "";
    std::size_t i = 0;
    while (i < got.size() && i < sent.size() && got[i] == sent[i]) ++i;
    return "payload of " + std::to_string(got.size()) + " bytes, sent " + std::to_string(sent.size()) +
           ", first difference at " + std::to_string(i);
}

// Answer bodies of 300 bytes (prefix 2c 01 00 00), 66051 (03 02 01 00: past 64 KiB) and
// exactly 1 MiB (00 00 10 00, the largest accepted).
const std::size_t kBodyLengths[] = {300, 0x010203, 1024 * 1024};

}  // namespace

TEST(WireFraming, LargeAnswersAreReadWholeWhateverTheSegments) {
    for (std::size_t bodyLength : kBodyLengths) {
        const Bytes payload = patterned(bodyLength - kAnswerOverhead, static_cast<std::uint32_t>(bodyLength));
        const Bytes answer = framed(readSysVarAnswer(true, payload));
        ASSERT_EQ(answer.size(), 4 + bodyLength);
        const struct {
            const char* name;
            Bytes stream;
            std::size_t answerStart;
        } streams[] = {
            {"the answer alone", answer, 0},
            {"a ping-back frame, then the answer", concat(kPingBack, answer), kPingBack.size()},
        };
        for (const auto& s : streams) {
            for (const Segmentation& seg : segmentations()) {
                SCOPED_TRACE(std::to_string(bodyLength) + "-byte answer, " + s.name + ", " + seg.name);
                const std::string name = "WOBJ_NUM";
                Bytes out = {7, 7};
                ReadSysVarParams params(name, -1, out);
                const std::size_t after = readCall(s.stream, seg.cuts(s.answerStart, s.stream.size()), params);
                EXPECT_TRUE(params.result());
                EXPECT_EQ(firstDifference(out, payload), "");
                EXPECT_EQ(after, 0u) << "read past the answer";
            }
        }
    }
}

// A length is all four of its bytes: one whose high bytes put it past 1 MiB is refused,
// whatever its low bytes would make of it.
TEST(WireFraming, EveryByteOfTheLengthCounts) {
    const Bytes body = readSysVarAnswer(true, {});
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    for (std::uint32_t length : {n | 0x01000000u, n | 0x00110000u, n | 0x80000000u}) {
        for (const Segmentation& seg : segmentations()) {
            SCOPED_TRACE("prefix " + toHex(lengthPrefix(length)) + ", " + seg.name);
            const Bytes stream = concat(lengthPrefix(length), body);
            const std::string name = "WOBJ_NUM";
            Bytes out;
            ReadSysVarParams params(name, -1, out);
            try {
                readCall(stream, seg.cuts(0, stream.size()), params);
                ADD_FAILURE() << "read as a frame of " << n << " bytes";
            } catch (const RCF::Exception& e) {
                EXPECT_EQ(e.getErrorId(), RCF::RcfError_ClientMessageLength) << e.what();
            }
        }
    }
}

// The same through the proxy over a socket: a controller that writes each answer in the
// segments of the table, one call after another on one connection, a millisecond apart
// (the client may still take several at once; the answer must be the same either way).
TEST(WireFraming, SegmentedAnswersThroughTheProxy) {
    struct Planned {
        std::string name;
        Bytes stream;
        std::vector<std::size_t> cuts;
        Bytes payload;
    };
    std::vector<Planned> plan;
    for (std::size_t bodyLength : {std::size_t(300), std::size_t(0x010203)}) {
        const Bytes payload = patterned(bodyLength - kAnswerOverhead, static_cast<std::uint32_t>(bodyLength) + 1);
        const Bytes answer = framed(readSysVarAnswer(true, payload));
        for (const Segmentation& seg : segmentations()) {
            // Some 66000 segments a millisecond apart would make this a slow test; the
            // socket-free test above reads that one.
            if (bodyLength > 300 && std::string(seg.name) == "one byte at a time") continue;
            const std::string size = std::to_string(bodyLength) + "-byte answer, ";
            plan.push_back({size + seg.name, answer, seg.cuts(0, answer.size()), payload});
            const Bytes both = concat(kPingBack, answer);
            plan.push_back({size + "after a ping-back, " + seg.name, both, seg.cuts(kPingBack.size(), both.size()),
                            payload});
        }
    }
    std::atomic<int> connections{0};
    fake::ScriptedPeer peer([&](fake::ScriptedPeer& s) {
        auto c = s.accept();
        if (c < 0) return;
        ++connections;
        for (const Planned& p : plan)
            if (s.readFrame(c).empty() || !s.writeInSegments(c, p.stream, p.cuts, 1)) return;
        s.waitForClose(c, 10000);
        while (!s.stopping())
            if (s.accept(20) >= 0) ++connections;
    });
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(peer.address(), peer.port()), "");
    for (const Planned& p : plan) {
        SCOPED_TRACE(p.name);
        Bytes out = {7, 7};
        try {
            EXPECT_TRUE(bool(proxy.readSysVar("WOBJ_NUM", -1, out)));
        } catch (const RCF::Exception& e) {
            FAIL() << e.what();  // the peer serves no later call
        }
        EXPECT_EQ(firstDifference(out, p.payload), "");
        ASSERT_TRUE(proxy.getClientStub().isConnected()) << "the connection was given up";
    }
    proxy.getClientStub().disconnect();
    peer.stop();
    EXPECT_EQ(connections.load(), 1);
}

// Ordinary answers right after large ones on one connection (a large answer's buffer is
// given back after its call, a smaller one kept with its bytes): each decodes to what its
// own frame holds, and a short answer takes nothing from the longer one before it.
TEST(WireFraming, OrdinaryAnswersAfterLargeOnesOnOneConnection) {
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");

    // A readSysVar whose answer body is `answer`; the payload must come back as `expected`.
    auto readSysVar = [&](const Bytes& answer, bool result, const Bytes& expected) {
        controller.react(methodId("readSysVar"), fake::Reaction::rawFrame(answer));
        Bytes out = {7, 7};
        EXPECT_EQ(bool(proxy.readSysVar("WOBJ_NUM", -1, out)), result);
        EXPECT_EQ(firstDifference(out, expected), "");
    };
    // A captured call, answered as captured.
    auto captured = [&](const char* file) {
        const VectorFile v = loadVector(file);
        const int id = std::stoi(v.field("function_id"));
        controller.react(id, fake::Reaction::rawFrame(bodyOf(v.frames("response").at(0))));
        methodCases().at(id).run(proxy, Json::parse(v.field("args_in")), Json::parse(v.field("result")),
                                 Json::parse(v.field("args_out")));
    };
    const Bytes large = patterned(70000, 1), largest = patterned(1024 * 1024 - kAnswerOverhead, 2);
    const Bytes mid = patterned(200, 3), other = patterned(300, 4);
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a 70000-byte payload", [&] { readSysVar(readSysVarAnswer(true, large), true, large); }},
        {"getPose as captured", [&] { captured("f001_getPose.txt"); }},
        {"a payload filling a 1 MiB frame", [&] { readSysVar(readSysVarAnswer(true, largest), true, largest); }},
        {"GetWobj as captured", [&] { captured("f166_GetWobj.txt"); }},
        {"a 200-byte payload", [&] { readSysVar(readSysVarAnswer(true, mid), true, mid); }},
        {"an answer without the payload keeps the caller's",
         [&] { readSysVar({2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2}, true, {7, 7}); }},
        {"a 300-byte payload", [&] { readSysVar(readSysVarAnswer(true, other), true, other); }},
        {"an empty payload", [&] { readSysVar(readSysVarAnswer(false, {}), false, {}); }},
        {"GetVELTState as captured", [&] { captured("f140_GetVELTState.txt"); }},
        {"the 70000-byte payload again", [&] { readSysVar(readSysVarAnswer(true, large), true, large); }},
        {"readSysVar as captured", [&] { captured("f055_readSysVar.txt"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
    }
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}
