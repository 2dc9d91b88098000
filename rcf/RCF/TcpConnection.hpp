// A TCP connection with deadlines, over BSD sockets or Winsock.
//
// POSIX: after connecting, the socket is blocking and the deadline is enforced with
// the kernel's SO_RCVTIMEO / SO_SNDTIMEO, re-armed only when the remaining time no
// longer fits the armed value; so a call costs a peek, a send and a recv, and no
// poll. Winsock leaves a socket whose blocking receive timed out in an undefined
// state, so there the socket stays non-blocking and each wait is a WSAPoll.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct addrinfo;

namespace RCF {

// Milliseconds on a monotonic clock.
long long nowMs();

// Resolves a host name with getaddrinfo's contract (the result is freed with freeaddrinfo).
using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
// Replaces the resolver of host names (not of numeric addresses); null restores the
// system's. For tests: a resolver that never answers must not hold a connect past its deadline.
void setResolver(Resolver resolver);

class TcpConnection {
public:
    TcpConnection() = default;
    ~TcpConnection() { close(); }
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    bool isOpen() const { return mSocket != kInvalid; }
    // Connects within the deadline (absolute, nowMs() scale); throws RCF::Exception.
    void connect(const std::string& host, int port, long long deadlineMs);
    // Zero-wait check of an idle connection: false when the peer has closed it
    // or bytes arrived that nobody asked for.
    bool isIdleAndOpen();
    void sendAll(const char* data, std::size_t size, long long deadlineMs);
    // Reads at least one byte (up to size); throws on time-out, loss or error.
    std::size_t receiveSome(char* data, std::size_t size, long long deadlineMs);
    void close();
    // From any thread: shuts the connection down, so that a send or receive blocked on it
    // ends now, and makes every later connect fail. The descriptor stays until close().
    void abort();

private:
#ifdef _WIN32
    using Socket = std::uintptr_t;
    static constexpr Socket kInvalid = ~Socket(0);
#else
    using Socket = int;
    static constexpr Socket kInvalid = -1;
#endif
    // Waits until the socket is readable (or writable); false on time-out.
    bool waitFor(bool forWrite, long long deadlineMs);
#ifndef _WIN32
    // Arms the kernel time-out of receives (or sends) so that it ends no later than
    // the deadline; false when the deadline has passed.
    bool armTimeout(bool forWrite, long long deadlineMs);
    long long mArmedMs[2] = {0, 0};  // receive, send; 0: none armed (the kernel waits forever)
#endif

    // Sets the socket (or kInvalid) under mSocketMutex, which abort() takes to reach it.
    void setSocket(Socket s);
    // Throws when abort() was called.
    void checkNotAborted() const;

    Socket mSocket = kInvalid;
    std::mutex mSocketMutex;
    std::atomic<bool> mAborted{false};
};

}  // namespace RCF
