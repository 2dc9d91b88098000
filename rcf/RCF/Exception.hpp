#pragma once

#include <stdexcept>
#include <string>

namespace RCF {

// Client-side error codes (the numbers RCF 2.2 uses for the same conditions).
enum ErrorCode {
    RcfError_Ok = 0,
    RcfError_ServerMessageLength = 2,
    RcfError_ClientMessageLength = 3,
    RcfError_Deserialization = 5,
    RcfError_PeerDisconnect = 17,
    RcfError_UnknownEndpoint = 23,
    RcfError_ClientReadTimeout = 30,
    RcfError_ClientConnectFail = 34,
    RcfError_ClientWriteFail = 36,
    RcfError_ClientReadFail = 37,
    RcfError_SerializationProtocol = 50,
    RcfError_VersionMismatch = 70,
    RcfError_ConnectionLimitExceeded = 77,
    RcfError_PingBack = 80,
    RcfError_ProxyBusy = 99,
};

// Every failure of a remote call reaches the caller as an RCF::Exception.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what, int errorId = RcfError_Ok, int subsystemError = 0)
        : std::runtime_error(what), mErrorId(errorId), mSubsystemError(subsystemError) {}
    int getErrorId() const { return mErrorId; }
    int getSubSystemError() const { return mSubsystemError; }
    std::string getErrorString() const { return what(); }

private:
    int mErrorId;
    int mSubsystemError;
};

// The server's method threw, or the server's RCF layer refused the call.
class RemoteException : public Exception {
public:
    using Exception::Exception;
};

// An archive that cannot be decoded, or a serialization protocol that is not offered.
class SerializationException : public Exception {
public:
    explicit SerializationException(const std::string& what)
        : Exception(what, RcfError_Deserialization) {}
};

class VersioningException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace RCF
