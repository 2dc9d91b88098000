// Every method of the interface, callable through the proxy with the arguments of a
// captured call (tests/data/vectors), its result and returned reference arguments
// checked against that capture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>

#include "I_RCInterface.hpp"
#include "support/WireJson.hpp"

namespace testsupport {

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
    // Calls the method with `in` (args_in of a vector) and checks the answer against
    // `result` and `out` (its result and args_out).
    std::function<void(RcfClient<I_RCInterface>&, const Json& in, const Json& result, const Json& out)> run;
};

// By function id.
inline const std::map<int, MethodCase>& methodCases() {
    using Proxy = RcfClient<I_RCInterface>;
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

}  // namespace testsupport
