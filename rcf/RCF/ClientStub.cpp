#include "RCF/ClientStub.hpp"

#include <algorithm>
#include <cstring>

#include "RCF/TcpConnection.hpp"

namespace RCF {

namespace {

// Header codes (not the SF archive's): values 0..254 in one byte, else ff + 4 bytes.
void putHCode(std::vector<char>& out, std::int32_t v) {
    if (v >= 0 && v <= 254) {
        out.push_back(static_cast<char>(v));
    } else {
        out.push_back(static_cast<char>(0xff));
        char b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
}

void putHString(std::vector<char>& out, const std::string& s) {
    putHCode(out, static_cast<std::int32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Reads header fields of an answer; never past its end.
class HeaderReader {
public:
    HeaderReader(const char* p, std::size_t n) : mPos(p), mEnd(p + n) {}
    std::int32_t hcode() {
        unsigned char b = byte();
        if (b < 0xff) return b;
        std::int32_t v;
        std::memcpy(&v, take(4), 4);
        return v;
    }
    bool hbool() {
        unsigned char b = byte();
        if (b > 1) fail();
        return b == 1;
    }
    void skipHString() {
        std::int32_t n = hcode();
        if (n < 0) fail();
        take(static_cast<std::size_t>(n));
    }
    bool atEnd() const { return mPos >= mEnd; }
    const char* pos() const { return mPos; }

private:
    unsigned char byte() { return static_cast<unsigned char>(*take(1)); }
    const char* take(std::size_t n) {
        if (static_cast<std::size_t>(mEnd - mPos) < n) fail();
        const char* p = mPos;
        mPos += n;
        return p;
    }
    [[noreturn]] static void fail() { throw SerializationException("Malformed message header."); }
    const char* mPos;
    const char* mEnd;
};

// Header version of a request / response at a given runtime version.
int requestHeaderVersion(int runtimeVersion) { return runtimeVersion >= 12 ? 7 : runtimeVersion >= 10 ? 6 : 5; }

// Message of a remote exception, decoded as far as the archive allows.
std::string remoteExceptionMessage(const char* p, std::size_t n, int& errorId) {
    std::string what = "Server-side exception.";
    try {
        SF::Archive ar(p, n);
        std::string message, context, typeName;
        std::int32_t code = 0, subsystemError = 0, subsystem = 0;
        std::vector<std::string> args;
        ar.readBegin();
        ar & message & context;
        ar.readBegin();
        ar & code & args;
        ar.readEnd();
        ar & subsystemError & subsystem & typeName;
        errorId = code;
        what = message.empty() ? what : message;
        if (!typeName.empty()) what += " (" + typeName + ")";
    } catch (const Exception&) {
    }
    return what;
}

}  // namespace

ClientStub::ClientStub(const std::string& interfaceName, const Endpoint& endpoint,
                       const std::string& serverBindingName)
    : mServiceName(serverBindingName.empty() ? interfaceName : serverBindingName),
      mInterfaceName(interfaceName),
      mEndpoint(endpoint.clone()),
      mConnection(new TcpConnection) {}

ClientStub::~ClientStub() { clearParams(); }

void ClientStub::setSerializationProtocol(int protocol) {
    if (protocol != 1) throw SerializationException("Serialization protocol not supported: only SF binary (1).");
}

bool ClientStub::isConnected() const { return mConnection->isOpen(); }

void ClientStub::disconnect() { mConnection->close(); }

void ClientStub::applyOptions(const CallOptions& options) {
    mAsync = options.isAsync();
    mCallSemantics = options.hasSemantics() ? options.getSemantics() : mSemantics;
}

void ClientStub::beginCall() {
    if (!mCallMutex.try_lock()) {
        if (mCallOwner.load() == std::this_thread::get_id())
            throw Exception("A call is already pending on this proxy.", RcfError_ProxyBusy);
        mCallMutex.lock();
    }
    mCallOwner.store(std::this_thread::get_id());
    mInCall = true;
    clearParams();
}

void ClientStub::finishCall() {
    if (!mInCall) return;
    clearParams();
    mInCall = false;
    mCallOwner.store(std::thread::id());
    mCallMutex.unlock();
}

long long ClientStub::deadlineFromNow() const {
    if (mRemoteCallTimeoutMs == 0) return nowMs() + (1LL << 40);  // no limit
    return nowMs() + mRemoteCallTimeoutMs;
}

void ClientStub::encodeRequest(int functionId, bool oneway) {
    // The header fields around the function id change only with the versions.
    const int headerKey = mRuntimeVersion * 256 + mArchiveVersion;
    if (headerKey != mHeaderKey) {
        std::vector<char> h;
        putHCode(h, 1);
        putHCode(h, requestHeaderVersion(mRuntimeVersion));
        putHString(h, mServiceName);
        putHCode(h, 0);  // token
        putHString(h, mInterfaceName == mServiceName ? std::string() : mInterfaceName);
        mHeaderHead = h;
        h.clear();
        putHCode(h, 1);  // SF binary
        h.push_back(0);  // oneway flag, set below
        h.push_back(0);  // close flag
        putHCode(h, mRuntimeVersion);
        h.push_back(0);  // ignore runtime version
        putHCode(h, 0);  // ping-back interval
        putHCode(h, mArchiveVersion);
        putHString(h, std::string());  // request user data
        h.push_back(0);                // native wstring
        if (mRuntimeVersion >= 10) h.push_back(0);  // pointer tracking
        if (mRuntimeVersion >= 12) putHString(h, std::string());  // out-of-band request
        mHeaderTail = h;
        mHeaderKey = headerKey;
    }
    char id[5];
    std::size_t idLength = 1;
    if (functionId >= 0 && functionId <= 254) {
        id[0] = static_cast<char>(functionId);
    } else {
        id[0] = static_cast<char>(0xff);
        std::int32_t v = functionId;
        std::memcpy(id + 1, &v, 4);
        idLength = 5;
    }
    const std::size_t headerEnd = 4 + mHeaderHead.size() + idLength + mHeaderTail.size();
    // The buffer keeps its size between calls (bytes past the request are stale).
    if (mRequest.size() < headerEnd) mRequest.resize(headerEnd);
    char* p = mRequest.data() + 4;
    std::memcpy(p, mHeaderHead.data(), mHeaderHead.size());
    p += mHeaderHead.size();
    std::memcpy(p, id, idLength);
    p += idLength;
    std::memcpy(p, mHeaderTail.data(), mHeaderTail.size());
    p[1] = oneway ? 1 : 0;
    std::size_t end = headerEnd;
    {
        SF::Archive ar(mRequest, headerEnd, false);
        if (mParams) mParams->writeRequest(ar);
        end = ar.length();
    }
    std::uint32_t bodyLength = static_cast<std::uint32_t>(end - 4);
    std::memcpy(mRequest.data(), &bodyLength, 4);
    mRequestLength = end;
}

void ClientStub::ensureConnected(long long deadlineMs) {
    // An idle connection that the peer closed is replaced silently.
    if (mConnection->isOpen() && mConnection->isIdleAndOpen()) return;
    long long connectDeadline = nowMs() + mConnectTimeoutMs;
    if (connectDeadline > deadlineMs) connectDeadline = deadlineMs;
    mConnection->connect(mEndpoint->getHost(), mEndpoint->getPort(), connectDeadline);
}

void ClientStub::receiveFrame(long long deadlineMs) {
    // Bytes that came after the previous frame of this call (a ping-back, then the
    // answer) are the start of this one.
    std::size_t have = 0;
    if (mResponseHave > mResponseLength) {
        have = mResponseHave - mResponseLength;
        std::memmove(mResponse.data(), mResponse.data() + mResponseLength, have);
    }
    mResponseLength = 0;
    mResponseHave = 0;
    // The first read takes whatever has arrived, usually the whole answer: one recv.
    constexpr std::size_t kFirstRead = 4096;
    if (mResponse.size() < kFirstRead) mResponse.resize(kFirstRead);
    while (have < 4) have += mConnection->receiveSome(mResponse.data() + have, mResponse.size() - have, deadlineMs);
    std::uint32_t length;
    std::memcpy(&length, mResponse.data(), 4);
    if (length == 0 || length > kMaxMessageLength)
        throw Exception("Client-side message length error.", RcfError_ClientMessageLength);
    const std::size_t total = 4 + std::size_t(length);
    // The rest is read exactly; the buffer grows with what arrives, so a peer that
    // announces a large frame and sends little costs little.
    constexpr std::size_t kStep = 64 * 1024;
    while (have < total) {
        if (mResponse.size() < total && mResponse.size() < have + kStep)
            mResponse.resize(std::min(total, std::max(have + kStep, 2 * mResponse.size())));
        have += mConnection->receiveSome(mResponse.data() + have, std::min(total, mResponse.size()) - have,
                                         deadlineMs);
    }
    mResponseLength = total;
    mResponseHave = have;
}

void ClientStub::performCall(int functionId, RemoteCallSemantics semantics) {
    const bool oneway = semantics == Oneway;
    const long long deadline = deadlineFromNow();
    bool versionRetried = false;
    mResponseLength = mResponseHave = 0;
    try {
        encodeRequest(functionId, oneway);
        ensureConnected(deadline);
        for (;;) {
            mConnection->sendAll(mRequest.data(), mRequestLength, deadline);
            if (oneway) return;
            bool retry = false;
            for (;;) {
                receiveFrame(deadline);
                bool keepWaiting = false;
                decodeResponse(retry, keepWaiting, versionRetried);
                if (!keepWaiting) break;
            }
            if (!retry) {
                // Bytes after the answer belong to no request: the connection is out of
                // step, and the next call starts on a new one.
                if (mResponseHave > mResponseLength) mConnection->close();
                return;
            }
            versionRetried = true;
            encodeRequest(functionId, oneway);
        }
    } catch (const RemoteException&) {
        if (mResponseHave > mResponseLength) mConnection->close();
        throw;  // the connection stays usable
    } catch (...) {
        mConnection->close();
        throw;
    }
}

void ClientStub::decodeResponse(bool& retry, bool& keepWaiting, bool versionRetried) {
    const char* body = mResponse.data() + 4;
    const std::size_t bodyLength = mResponseLength - 4;
    HeaderReader header(body, bodyLength);
    std::int32_t descriptor = header.hcode();
    if (descriptor == 0) {
        // An error frame from the server's RCF layer; trailing padding is ignored.
        std::int32_t version = header.hcode();
        std::int32_t code = header.hcode();
        std::int32_t arg0 = 0, arg1 = 0;
        if (code == RcfError_VersionMismatch || code == 80) {
            arg0 = header.hcode();
            if (version >= 1) arg1 = header.hcode();
        }
        if (code == 80) {  // ping-back: the real answer is still to come
            keepWaiting = true;
            return;
        }
        if (code == RcfError_VersionMismatch) {
            if (versionRetried || arg0 < 8)
                throw VersioningException("Version mismatch.", RcfError_VersionMismatch);
            if (arg0 < mRuntimeVersion) mRuntimeVersion = arg0;
            if (arg1 != 0 && arg1 < mArchiveVersion) mArchiveVersion = arg1;
            retry = true;
            return;
        }
        if (code == RcfError_ServerMessageLength || code == RcfError_ConnectionLimitExceeded)
            mConnection->close();
        throw RemoteException("Server-side error " + std::to_string(code) + ".", code);
    }
    if (descriptor != 2) throw SerializationException("Unknown message descriptor.");
    std::int32_t version = header.hcode();
    bool exceptionFlag = header.hbool();
    if (version >= 1) header.skipHString();  // user data
    if (version >= 2) header.hbool();        // pointer tracking: nodes carry ids, which the reader skips
    if (version >= 3) header.skipHString();  // out-of-band data
    const char* archive = header.pos();
    const std::size_t archiveLength = static_cast<std::size_t>(body + bodyLength - archive);
    if (exceptionFlag) {
        int errorId = 0;
        std::string what = remoteExceptionMessage(archive, archiveLength, errorId);
        throw RemoteException(what, errorId);
    }
    SF::Archive ar(archive, archiveLength);
    if (mParams) mParams->readResponse(ar);
}

}  // namespace RCF
