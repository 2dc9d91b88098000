// A TCP connection with deadlines, over BSD sockets or Winsock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace RCF {

// Milliseconds on a monotonic clock.
long long nowMs();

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

    Socket mSocket = kInvalid;
};

}  // namespace RCF
