/*
 * Abstract server address that a client stub copies with clone(). TcpEndpoint is the concrete kind
 * here: an IP string and a port that its getters return unchanged.
 */
#pragma once

#include <memory>
#include <string>

namespace RCF {

class Endpoint {
public:
    virtual ~Endpoint() = default;
    virtual std::unique_ptr<Endpoint> clone() const = 0;
    virtual std::string getHost() const = 0;
    virtual int getPort() const = 0;
};

class TcpEndpoint : public Endpoint {
public:
    TcpEndpoint(const std::string& ip, int port) : mIp(ip), mPort(port) {}
    // The copy keeps both fields, so a stub's clone outlives the caller's endpoint.
    std::unique_ptr<Endpoint> clone() const override { return std::make_unique<TcpEndpoint>(*this); }
    std::string getHost() const override { return mIp; }
    int getPort() const override { return mPort; }

private:
    std::string mIp;
    int mPort;
};

}  // namespace RCF
