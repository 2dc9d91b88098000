// Every captured call of a real RCF 2.2 client and server: our proxy must send the
// same request bytes and decode the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FakeController.hpp"
#include "support/CapturedCalls.hpp"
#include "support/Vectors.hpp"

using namespace testsupport;
using Proxy = RcfClient<I_RCInterface>;

namespace {

// Strips every space, turns semicolons into commas, and maps "RCF::Void" to "void" and "(none)" to
// an empty string, so a declared signature and a captured one compare equal whatever their
// spelling; for example "int; double" and "int,double" both become "int,double".
std::string normalizeTypes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    std::replace(s.begin(), s.end(), ';', ',');
    if (s == "RCF::Void") s = "void";
    if (s == "(none)") s = "";
    return s;
}

// Each instance runs against one vector file name taken from listVectors("f").
class CapturedCall : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Guards the method table itself: each of the 71 ids must have a case, or the parameterized test
// cannot check every captured call.
TEST(CapturedCalls, InterfaceDeclaresSeventyOneMethods) { EXPECT_EQ(methodCases().size(), 71u); }

TEST_P(CapturedCall, RequestBytesAndAnswerMatchRcf22) {
    VectorFile v = loadVector(GetParam());
    int id = std::stoi(v.field("function_id"));
    auto it = methodCases().find(id);
    // The vector's function_id selects the method case, and the declared parameter and result
    // types must agree with the captured ones before any bytes are compared.
    ASSERT_NE(it, methodCases().end()) << "no method with id " << id;
    EXPECT_EQ(normalizeTypes(it->second.params), normalizeTypes(v.field("params")));
    EXPECT_EQ(normalizeTypes(it->second.result), normalizeTypes(v.field("result_type")));

    // Only the first frame of each direction is used; at() throws if a file holds none.
    std::vector<char> request = v.frames("request").at(0);
    std::vector<char> response = v.frames("response").at(0);
    fake::FakeController controller;
    // The first four bytes of the captured answer are dropped and the rest is replayed as the raw
    // reply to this method id.
    controller.react(id, fake::Reaction::rawFrame(std::vector<char>(response.begin() + 4, response.end())));

    // Declared before the proxy, so the proxy is destroyed first and RCF is torn down only after
    // it.
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    // The case calls its method on the proxy with args_in and is handed the captured result and
    // args_out.
    it->second.run(proxy, Json::parse(v.field("args_in")), Json::parse(v.field("result")),
                   Json::parse(v.field("args_out")));

    auto calls = controller.calls();
    // Exactly one frame must reach the controller, and it is compared in hex so that a mismatch
    // prints readable bytes.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(toHex(calls[0].frame), toHex(request));
}

INSTANTIATE_TEST_SUITE_P(AllMethods, CapturedCall, ::testing::ValuesIn(listVectors("f")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The test name is the file name up to its first dot, so
                             // "f12_name.txt" yields "f12_name".
                             std::string n = info.param.substr(0, info.param.find('.'));
                             return n;
                         });

// A server with pointer tracking on numbers its string, vector and structure
// nodes; the answers must decode to the same values as without tracking.
TEST(CapturedCalls, AnswersWithPointerTrackingIdsDecodeAlike) {
    VectorFile seq = loadVector("x17_pointer_tracking_answers.txt");
    auto requests = seq.frames("request");
    auto responses = seq.frames("response");
    ASSERT_EQ(requests.size(), 6u);
    ASSERT_EQ(responses.size(), requests.size());
    // Keys each captured call by its request bytes in hex, so each tracking answer is checked
    // against the values of the call whose request it answers; on duplicate requests emplace keeps
    // the first file.
    std::map<std::string, VectorFile> byRequest;
    for (const auto& file : listVectors("f")) {
        VectorFile f = loadVector(file);
        byRequest.emplace(toHex(f.frames("request").at(0)), f);
    }
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    // A single proxy and controller serve all six calls, and each reply is set for its id just
    // before the call that needs it.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        auto f = byRequest.find(toHex(requests[i]));
        ASSERT_NE(f, byRequest.end()) << "request " << i << " matches no captured call";
        SCOPED_TRACE(f->second.name);
        int id = std::stoi(f->second.field("function_id"));
        controller.react(id, fake::Reaction::rawFrame(std::vector<char>(responses[i].begin() + 4, responses[i].end())));
        methodCases().at(id).run(proxy, Json::parse(f->second.field("args_in")), Json::parse(f->second.field("result")),
                                 Json::parse(f->second.field("args_out")));
    }
    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), requests.size());
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(toHex(calls[i].frame), toHex(requests[i]));
    // All six calls must share one connection.
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}
