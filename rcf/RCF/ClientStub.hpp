#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <thread>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "RCF/CallOptions.hpp"
#include "RCF/CallParams.hpp"
#include "RCF/Endpoint.hpp"
#include "RCF/Exception.hpp"
#include "RCF/Message.hpp"

namespace RCF {

class TcpConnection;

// Runtime and archive versions this client speaks first (RCF 2.2).
constexpr int kRuntimeVersion = 12;
constexpr int kArchiveVersion = 0;
constexpr unsigned int kDefaultConnectTimeoutMs = 2000;
constexpr unsigned int kDefaultRemoteCallTimeoutMs = 10000;

// The time-outs every stub made from now on starts with, for the whole process
// (kDefaultConnectTimeoutMs and kDefaultRemoteCallTimeoutMs until set).
void setDefaultConnectTimeoutMs(unsigned int ms);
unsigned int getDefaultConnectTimeoutMs();
void setDefaultRemoteCallTimeoutMs(unsigned int ms);
unsigned int getDefaultRemoteCallTimeoutMs();

// One connection to a server and the settings and parameters of the calls made over it.
// Serves one call at a time.
class ClientStub {
public:
    ClientStub(const std::string& interfaceName, const Endpoint& endpoint, const std::string& serverBindingName);
    ~ClientStub();
    ClientStub(const ClientStub&) = delete;
    ClientStub& operator=(const ClientStub&) = delete;

    void setRemoteCallTimeoutMs(unsigned int ms) { mRemoteCallTimeoutMs = ms; }
    unsigned int getRemoteCallTimeoutMs() const { return mRemoteCallTimeoutMs; }
    void setConnectTimeoutMs(unsigned int ms) { mConnectTimeoutMs = ms; }
    unsigned int getConnectTimeoutMs() const { return mConnectTimeoutMs; }
    void setRemoteCallSemantics(RemoteCallSemantics s) { mSemantics = s; }
    RemoteCallSemantics getRemoteCallSemantics() const { return mSemantics; }
    // The semantics of the call placed last: its options', else the stub's own.
    RemoteCallSemantics getCallSemantics() const { return mCallSemantics; }
    void setAsync(bool async) { mAsync = async; }
    bool getAsync() const { return mAsync; }
    // Only protocol 1 (SF binary) is offered; any other raises SerializationException.
    void setSerializationProtocol(int protocol);
    int getSerializationProtocol() const { return 1; }
    int getRuntimeVersion() const { return mRuntimeVersion; }
    int getArchiveVersion() const { return mArchiveVersion; }
    const Endpoint& getEndpoint() const { return *mEndpoint; }
    bool isConnected() const;
    void disconnect();
    // From any thread, also while a call is under way: closes the connection under the
    // call, which fails at once, and makes every later call fail.
    void abort();
    // Bytes the stub keeps for requests and answers between calls.
    std::size_t bufferCapacity() const { return mRequest.capacity() + mResponse.capacity(); }

    // Takes the options of the call about to be placed.
    void applyOptions(const CallOptions& options);

    // Places the parameters of a new call, dropping those of the previous one.
    template <class Params, class... As>
    Params& placeParams(As&&... args) {
        beginCall();
        return constructParams<Params>(std::forward<As>(args)...);
    }

    // What a proxy method does before its future exists, as one step of the call
    // so that another thread's call cannot come in between: waits for the call
    // under way, makes the stub synchronous, applies the options and places the
    // parameters.
    template <class Params, class... As>
    Params& placeCall(const CallOptions& options, As&&... args) {
        beginCall();
        setAsync(false);
        applyOptions(options);
        return constructParams<Params>(std::forward<As>(args)...);
    }

    // Performs the call whose parameters were placed last. On failure the
    // parameters are dropped and the exception passes; on success they stay
    // until endCall(), so that the caller can take the result first.
    void performCall(int functionId, RemoteCallSemantics semantics);
    // Drops the parameters of the call and lets the next call be placed.
    void endCall() { finishCall(); }

private:
    static constexpr std::size_t kParamBufferSize = 1024;
    // A request or answer buffer that grew past this is given back when its call is over;
    // below it the buffers stay, so that ordinary calls allocate nothing.
    static constexpr std::size_t kKeptBufferBytes = 64 * 1024;

    // Builds the parameters in the stub's buffer; the call slot is already taken.
    template <class Params, class... As>
    Params& constructParams(As&&... args) {
        static_assert(sizeof(Params) <= kParamBufferSize, "parameters do not fit the stub's buffer");
        static_assert(alignof(Params) <= alignof(std::max_align_t), "over-aligned parameters");
        try {
            Params* p = new (mParamBuffer) Params(std::forward<As>(args)...);
            mParams = p;
            return *p;
        } catch (...) {
            finishCall();
            throw;
        }
    }

    void clearParams() {
        if (mParams) {
            mParams->~CallParamsBase();
            mParams = nullptr;
        }
    }
    // Calls on one proxy are kept apart: a second thread waits for the call under way.
    void beginCall();
    // Never throws: whatever happened in the call, the call lock is released.
    void finishCall() noexcept;
    void releaseLargeBuffers() noexcept;
    void encodeRequest(int functionId, bool oneway);
    void receiveFrame(long long deadlineMs);
    void decodeResponse(bool& retry, bool& keepWaiting, bool versionRetried);
    long long deadlineFromNow() const;
    void ensureConnected(long long deadlineMs);

    std::string mServiceName;
    std::string mInterfaceName;
    std::unique_ptr<Endpoint> mEndpoint;
    std::unique_ptr<TcpConnection> mConnection;
    // Settings another thread may change while a call is under way.
    std::atomic<unsigned int> mConnectTimeoutMs{getDefaultConnectTimeoutMs()};
    std::atomic<unsigned int> mRemoteCallTimeoutMs{getDefaultRemoteCallTimeoutMs()};
    RemoteCallSemantics mSemantics = Twoway;
    RemoteCallSemantics mCallSemantics = Twoway;
    bool mAsync = false;
    int mRuntimeVersion = kRuntimeVersion;
    int mArchiveVersion = kArchiveVersion;

    std::mutex mCallMutex;  // held from placing the parameters until the call is done
    std::atomic<std::thread::id> mCallOwner{};
    alignas(std::max_align_t) unsigned char mParamBuffer[kParamBufferSize];
    CallParamsBase* mParams = nullptr;
    bool mInCall = false;
    std::vector<char> mHeaderHead;  // request header before the function id
    std::vector<char> mHeaderTail;  // and after it
    int mHeaderKey = -1;            // the versions the two were made for
    std::vector<char> mRequest;     // its size only grows: the request is [0, mRequestLength)
    std::size_t mRequestLength = 0;
    std::vector<char> mResponse;
    std::size_t mResponseLength = 0;  // the frame of the answer
    std::size_t mResponseHave = 0;    // bytes received, the frame and what came after it
};

}  // namespace RCF
