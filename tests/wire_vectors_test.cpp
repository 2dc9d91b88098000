// Every captured call of a real RCF 2.2 client and server: our proxy must send the
// same request bytes and decode the same answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "FakeController.hpp"
#include "support/Vectors.hpp"
#include "support/WireJson.hpp"

using namespace testsupport;
using Proxy = RcfClient<I_RCInterface>;

namespace {

// Calls one method through the proxy with the arguments of a vector, and checks
// the result and the returned reference arguments against it.
template <class R, class... Ps>
struct VectorCall {
    template <class Invoke>
    static void run(const Json& argsIn, const Json& result, const Json& argsOut, Invoke invoke) {
        std::tuple<std::decay_t<Ps>...> args{};
        std::size_t k = 0;
        std::apply([&](auto&... a) { ((fromJson(argsIn["a" + std::to_string(++k)], a)), ...); }, args);

        auto future = std::apply(invoke, args);
        if constexpr (std::is_same<R, RCF::Void>::value) {
            future.get();
            EXPECT_EQ(result.type, Json::Null);
        } else {
            R r = future;
            EXPECT_TRUE(equalsJson(result, r)) << "result differs";
        }
        checkOut<0, Ps...>(argsOut, args);
    }

    template <std::size_t I, class P, class... Rest, class Tuple>
    static void checkOut(const Json& argsOut, Tuple& args) {
        if constexpr (std::is_lvalue_reference<P>::value && !std::is_const<std::remove_reference_t<P>>::value) {
            std::string key = "a" + std::to_string(I + 1);
            ASSERT_TRUE(argsOut.has(key));
            EXPECT_TRUE(equalsJson(argsOut[key], std::get<I>(args))) << key << " differs";
        }
        if constexpr (sizeof...(Rest) > 0) checkOut<I + 1, Rest...>(argsOut, args);
    }
    template <std::size_t I, class Tuple>
    static void checkOut(const Json&, Tuple&) {}
};

struct MethodCase {
    std::string params;
    std::string result;
    std::function<void(Proxy&, const Json&, const Json&, const Json&)> run;
};

std::string normalizeTypes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    std::replace(s.begin(), s.end(), ';', ',');
    if (s == "RCF::Void") s = "void";
    if (s == "(none)") s = "";
    return s;
}

const std::map<int, MethodCase>& methodCases() {
    static const std::map<int, MethodCase> cases = {
#define VECTOR_CASE(id, kind, n, R, name, ...)                                                           \
    {id,                                                                                                 \
     {#__VA_ARGS__, #R, [](Proxy& p, const Json& in, const Json& result, const Json& out) {              \
          VectorCall<R RCF_DETAIL_COMMA_##n __VA_ARGS__>::run(in, result, out,                           \
                                                              [&](auto&... a) { return p.name(a...); }); \
      }}},
        I_RCINTERFACE_METHODS(VECTOR_CASE)
#undef VECTOR_CASE
    };
    return cases;
}

class CapturedCall : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST(CapturedCalls, InterfaceDeclaresSeventyOneMethods) { EXPECT_EQ(methodCases().size(), 71u); }

TEST_P(CapturedCall, RequestBytesAndAnswerMatchRcf22) {
    VectorFile v = loadVector(GetParam());
    int id = std::stoi(v.field("function_id"));
    auto it = methodCases().find(id);
    ASSERT_NE(it, methodCases().end()) << "no method with id " << id;
    EXPECT_EQ(normalizeTypes(it->second.params), normalizeTypes(v.field("params")));
    EXPECT_EQ(normalizeTypes(it->second.result), normalizeTypes(v.field("result_type")));

    std::vector<char> request = v.frames("request").at(0);
    std::vector<char> response = v.frames("response").at(0);
    fake::FakeController controller;
    controller.react(id, fake::Reaction::rawFrame(std::vector<char>(response.begin() + 4, response.end())));

    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
    it->second.run(proxy, Json::parse(v.field("args_in")), Json::parse(v.field("result")),
                   Json::parse(v.field("args_out")));

    auto calls = controller.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(toHex(calls[0].frame), toHex(request));
}

INSTANTIATE_TEST_SUITE_P(AllMethods, CapturedCall, ::testing::ValuesIn(listVectors("f")),
                         [](const ::testing::TestParamInfo<std::string>& info) {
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
    std::map<std::string, VectorFile> byRequest;
    for (const auto& file : listVectors("f")) {
        VectorFile f = loadVector(file);
        byRequest.emplace(toHex(f.frames("request").at(0)), f);
    }
    fake::FakeController controller;
    RCF::RcfInitDeinit init;
    Proxy proxy(RCF::TcpEndpoint(controller.address(), controller.port()), "");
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
    EXPECT_EQ(controller.connectionsAccepted(), 1);
}
