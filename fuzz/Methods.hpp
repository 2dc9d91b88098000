// Every remote method of the interface, in one table: the fuzz targets pick the
// method whose answer they decode with the first input byte.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "I_RCInterface.hpp"
#include "RCF/Message.hpp"

namespace fuzzing {

// Decodes an answer body as the answer of one method, with default arguments in place.
using DecodeFn = RCF::AnswerOutcome (*)(const char* body, std::size_t length);

template <class R, class... Ps>
RCF::AnswerOutcome decodeAs(const char* body, std::size_t length) {
    std::tuple<std::decay_t<Ps>...> args{};
    return std::apply(
        [&](auto&... a) {
            RCF::CallParams<R, Ps...> params(a...);
            return RCF::decodeAnswer(body, length, &params);
        },
        args);
}

struct MethodEntry {
    int id;
    DecodeFn decode;
};

inline const MethodEntry kMethods[] = {
#define FUZZ_METHOD_ENTRY(id, kind, n, R, name, ...) {id, &decodeAs<R RCF_DETAIL_COMMA_##n __VA_ARGS__>},
    I_RCINTERFACE_METHODS(FUZZ_METHOD_ENTRY)
#undef FUZZ_METHOD_ENTRY
};
constexpr std::size_t kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);

inline int methodIndex(int id) {
    for (std::size_t i = 0; i < kMethodCount; ++i)
        if (kMethods[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace fuzzing
