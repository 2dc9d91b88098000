#include "RCF/ClientStub.hpp"

#include <algorithm>
#include <cstring>
#include <new>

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

// Header version of a request / response at a given runtime version.
int requestHeaderVersion(int runtimeVersion) { return runtimeVersion >= 12 ? 7 : runtimeVersion >= 10 ? 6 : 5; }

std::atomic<unsigned int> gDefaultConnectTimeoutMs{kDefaultConnectTimeoutMs};
std::atomic<unsigned int> gDefaultRemoteCallTimeoutMs{kDefaultRemoteCallTimeoutMs};

}  // namespace

void setDefaultConnectTimeoutMs(unsigned int ms) { gDefaultConnectTimeoutMs = ms; }
unsigned int getDefaultConnectTimeoutMs() { return gDefaultConnectTimeoutMs; }
void setDefaultRemoteCallTimeoutMs(unsigned int ms) { gDefaultRemoteCallTimeoutMs = ms; }
unsigned int getDefaultRemoteCallTimeoutMs() { return gDefaultRemoteCallTimeoutMs; }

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

void ClientStub::abort() { mConnection->abort(); }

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

void ClientStub::finishCall() noexcept {
    if (!mInCall) return;
    clearParams();
    releaseLargeBuffers();
    mInCall = false;
    mCallOwner.store(std::thread::id());
    mCallMutex.unlock();
}

namespace {

// Frees a buffer that grew large and puts one of the first read's size in its place,
// which the next call uses as it is. Runs while the call lock is held, so a failed
// allocation leaves the buffer empty (the next call grows it) instead of throwing.
void shrinkBuffer(std::vector<char>& buffer) noexcept {
    std::vector<char>().swap(buffer);
    try {
        buffer.resize(kFirstReadBytes);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

void ClientStub::releaseLargeBuffers() noexcept {
    if (mRequest.capacity() > kKeptBufferBytes) shrinkBuffer(mRequest);
    if (mResponse.capacity() > kKeptBufferBytes) {
        shrinkBuffer(mResponse);
        mResponseLength = mResponseHave = 0;
    }
}

long long ClientStub::deadlineFromNow() const {
    const unsigned int timeoutMs = mRemoteCallTimeoutMs;
    if (timeoutMs == 0) return nowMs() + (1LL << 40);  // no limit
    return nowMs() + timeoutMs;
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
    std::size_t have = carryOver(mResponse, mResponseLength, mResponseHave);
    mResponseLength = 0;
    mResponseHave = 0;
    mResponseLength = readFrame(mResponse, have, [&](char* data, std::size_t size) {
        return mConnection->receiveSome(data, size, deadlineMs);
    });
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
    AnswerOutcome outcome = decodeAnswer(mResponse.data() + 4, mResponseLength - 4, mParams);
    switch (outcome.kind) {
    case AnswerOutcome::Answer:
        return;
    case AnswerOutcome::PingBack:
        keepWaiting = true;
        return;
    case AnswerOutcome::VersionMismatch:
        if (versionRetried || outcome.arg0 < 8)
            throw VersioningException("Version mismatch.", RcfError_VersionMismatch);
        if (outcome.arg0 < mRuntimeVersion) mRuntimeVersion = outcome.arg0;
        if (outcome.arg1 != 0 && outcome.arg1 < mArchiveVersion) mArchiveVersion = outcome.arg1;
        retry = true;
        return;
    case AnswerOutcome::ErrorFrame:
        break;
    }
    if (outcome.code == RcfError_ServerMessageLength || outcome.code == RcfError_ConnectionLimitExceeded)
        mConnection->close();
    throw RemoteException("Server-side error " + std::to_string(outcome.code) + ".", outcome.code);
}

}  // namespace RCF
