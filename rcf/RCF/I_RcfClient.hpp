/*
 * Proxy base plus the preprocessor machinery that generates its remote methods. Each proxy owns
 * one ClientStub, and every generated method places its call on that stub. RCF_METHOD expands to
 * two overloads: one taking CallOptions, and a plain one that forwards to it with default options.
 * Each overload returns a FutureImpl, so nothing is sent until the future is converted or
 * destroyed. The numbered helper macros turn a list of parameter types into a declaration list, a
 * forwarding argument list, and the commas that join them.
 */
#pragma once

#include <memory>
#include <string>

#include "RCF/ClientStub.hpp"
#include "RCF/Endpoint.hpp"

namespace RCF {

// Base of every generated proxy: the interface name and the proxy's client stub.
class I_RcfClient {
public:
    // The stub is created here and owned for the proxy's lifetime. It uses serverBindingName as
    // the service name, or interfaceName when serverBindingName is empty.
    I_RcfClient(const std::string& interfaceName, const Endpoint& endpoint, const std::string& serverBindingName)
        : mInterfaceName(interfaceName), mClientStub(new ClientStub(interfaceName, endpoint, serverBindingName)) {}
    virtual ~I_RcfClient() = default;
    // Copies are refused because the stub is owned uniquely, so two proxies never share one call
    // slot.
    I_RcfClient(const I_RcfClient&) = delete;
    I_RcfClient& operator=(const I_RcfClient&) = delete;

    // Generated methods reach the stub through this accessor. It returns the same stub every time.
    ClientStub& getClientStub() { return *mClientStub; }
    const ClientStub& getClientStub() const { return *mClientStub; }
    const std::string& getInterfaceName() const { return mInterfaceName; }

private:
    std::string mInterfaceName;
    std::unique_ptr<ClientStub> mClientStub;
};

}  // namespace RCF

// Declares one remote method of a proxy: the options overload and the plain
// overload, with the method's function id, name and arity tag. The parameter
// list is given as types; the arguments are named a1..a9.
#define RCF_DETAIL_PARAMS_0()
// Turns types into named parameters. For example, PARAMS_2(int, const std::string&) gives "int a1,
// const std::string& a2".
#define RCF_DETAIL_PARAMS_1(P1) P1 a1
#define RCF_DETAIL_PARAMS_2(P1, P2) P1 a1, P2 a2
#define RCF_DETAIL_PARAMS_3(P1, P2, P3) P1 a1, P2 a2, P3 a3
#define RCF_DETAIL_PARAMS_4(P1, P2, P3, P4) P1 a1, P2 a2, P3 a3, P4 a4
#define RCF_DETAIL_PARAMS_5(P1, P2, P3, P4, P5) P1 a1, P2 a2, P3 a3, P4 a4, P5 a5
#define RCF_DETAIL_PARAMS_6(P1, P2, P3, P4, P5, P6) P1 a1, P2 a2, P3 a3, P4 a4, P5 a5, P6 a6
#define RCF_DETAIL_PARAMS_7(P1, P2, P3, P4, P5, P6, P7) P1 a1, P2 a2, P3 a3, P4 a4, P5 a5, P6 a6, P7 a7
#define RCF_DETAIL_PARAMS_8(P1, P2, P3, P4, P5, P6, P7, P8) P1 a1, P2 a2, P3 a3, P4 a4, P5 a5, P6 a6, P7 a7, P8 a8
#define RCF_DETAIL_PARAMS_9(P1, P2, P3, P4, P5, P6, P7, P8, P9) \
    P1 a1, P2 a2, P3 a3, P4 a4, P5 a5, P6 a6, P7 a7, P8 a8, P9 a9

// Forwards each aN as its declared type, so a by-value parameter is moved into the call's
// parameters. Each level is built by appending one argument to the level below.
#define RCF_DETAIL_ARGS_0()
#define RCF_DETAIL_ARGS_1(P1) std::forward<P1>(a1)
#define RCF_DETAIL_ARGS_2(P1, P2) RCF_DETAIL_ARGS_1(P1), std::forward<P2>(a2)
#define RCF_DETAIL_ARGS_3(P1, P2, P3) RCF_DETAIL_ARGS_2(P1, P2), std::forward<P3>(a3)
#define RCF_DETAIL_ARGS_4(P1, P2, P3, P4) RCF_DETAIL_ARGS_3(P1, P2, P3), std::forward<P4>(a4)
#define RCF_DETAIL_ARGS_5(P1, P2, P3, P4, P5) RCF_DETAIL_ARGS_4(P1, P2, P3, P4), std::forward<P5>(a5)
#define RCF_DETAIL_ARGS_6(P1, P2, P3, P4, P5, P6) RCF_DETAIL_ARGS_5(P1, P2, P3, P4, P5), std::forward<P6>(a6)
#define RCF_DETAIL_ARGS_7(P1, P2, P3, P4, P5, P6, P7) \
    RCF_DETAIL_ARGS_6(P1, P2, P3, P4, P5, P6), std::forward<P7>(a7)
#define RCF_DETAIL_ARGS_8(P1, P2, P3, P4, P5, P6, P7, P8) \
    RCF_DETAIL_ARGS_7(P1, P2, P3, P4, P5, P6, P7), std::forward<P8>(a8)
#define RCF_DETAIL_ARGS_9(P1, P2, P3, P4, P5, P6, P7, P8, P9) \
    RCF_DETAIL_ARGS_8(P1, P2, P3, P4, P5, P6, P7, P8), std::forward<P9>(a9)

#define RCF_DETAIL_COMMA_0
// Empty for arity 0 and a comma otherwise. With n = 0, the options overload's parameter list is
// then just "options", and the template list is just "<R>", with no stray comma. The arity tag is
// the kind pasted to the count, e.g. "R" "1" gives "R1".
#define RCF_DETAIL_COMMA_1 ,
#define RCF_DETAIL_COMMA_2 ,
#define RCF_DETAIL_COMMA_3 ,
#define RCF_DETAIL_COMMA_4 ,
#define RCF_DETAIL_COMMA_5 ,
#define RCF_DETAIL_COMMA_6 ,
#define RCF_DETAIL_COMMA_7 ,
#define RCF_DETAIL_COMMA_8 ,
#define RCF_DETAIL_COMMA_9 ,

// RCF_METHOD(id, kind, n, R, name, P1..Pn): kind is R or V, n the parameter count.
#define RCF_METHOD(id, kind, n, R, name, ...)                                                                   \
    ::RCF::FutureImpl<R> name(const ::RCF::CallOptions& options RCF_DETAIL_COMMA_##n                           \
                                  RCF_DETAIL_PARAMS_##n(__VA_ARGS__)) {                                        \
        return ::RCF::detail::placeCall<R RCF_DETAIL_COMMA_##n __VA_ARGS__>(                                   \
            getClientStub(), options, getInterfaceName_(), id, #name,                                          \
            #kind #n RCF_DETAIL_COMMA_##n RCF_DETAIL_ARGS_##n(__VA_ARGS__));                                   \
    }                                                                                                          \
    ::RCF::FutureImpl<R> name(RCF_DETAIL_PARAMS_##n(__VA_ARGS__)) {                                            \
        const ::RCF::CallOptions options;                                                                      \
        return name(options RCF_DETAIL_COMMA_##n RCF_DETAIL_ARGS_##n(__VA_ARGS__));                            \
    }
