// The parameters of the call under way, held by the client stub.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "SF/Archive.hpp"

namespace RCF {

// Result type of a void method.
struct Void {};

class CallParamsBase {
public:
    virtual ~CallParamsBase() = default;
    // Every parameter, in declaration order.
    virtual void writeRequest(SF::Archive& ar) = 0;
    // The result, then every non-const reference parameter, as long as the archive lasts.
    virtual void readResponse(SF::Archive& ar) = 0;
};

namespace detail {

// How a declared parameter is held for the call: by-value arguments are copied
// into the call, reference arguments are held by address.
template <class P>
struct ParamHolder {
    using Value = std::decay_t<P>;
    static constexpr bool isOut = false;
    explicit ParamHolder(P v) : value(std::move(v)) {}
    const Value& get() const { return value; }
    Value value;
};
template <class T>
struct ParamHolder<const T&> {
    static constexpr bool isOut = false;
    explicit ParamHolder(const T& v) : ptr(&v) {}
    const T& get() const { return *ptr; }
    const T* ptr;
};
template <class T>
struct ParamHolder<T&> {
    static constexpr bool isOut = true;
    explicit ParamHolder(T& v) : ptr(&v) {}
    T& get() const { return *ptr; }
    T* ptr;
};

}  // namespace detail

template <class R, class... Ps>
class CallParams final : public CallParamsBase {
public:
    template <class... As>
    explicit CallParams(As&&... args) : mArgs(std::forward<As>(args)...) {}

    R& result() { return mResult; }

    void writeRequest(SF::Archive& ar) override {
        std::apply([&](auto&... holder) { (void(ar & holder.get()), ...); }, mArgs);
    }

    void readResponse(SF::Archive& ar) override {
        if constexpr (!std::is_same<R, Void>::value) {
            if (ar.atEnd()) return;
            ar & mResult;
        }
        std::apply([&](auto&... holder) { (void(readOut(ar, holder)) , ...); }, mArgs);
    }

private:
    template <class H>
    static bool readOut(SF::Archive& ar, H& holder) {
        if constexpr (H::isOut) {
            if (ar.atEnd()) return false;
            ar & holder.get();
        }
        return true;
    }

    R mResult{};
    std::tuple<detail::ParamHolder<Ps>...> mArgs;
};

}  // namespace RCF
