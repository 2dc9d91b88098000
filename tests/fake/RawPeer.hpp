// Raw loopback peers for tests that need bytes no well-behaved peer sends: a
// client that sends hand-made frames to a server, and listeners that take
// connections and never answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

class RawClient {
public:
    RawClient(const std::string& address, int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(const std::vector<char>& bytes);
    // Collects what arrives until `bytes` have come, the peer closes or the time-out passes.
    std::vector<char> receive(std::size_t bytes, int timeoutMs);
    // One whole frame (length prefix included), or what came of it before the time-out.
    std::vector<char> receiveFrame(int timeoutMs);
    // True when the peer closes the connection within the time-out.
    bool waitForClose(int timeoutMs);

private:
    std::intptr_t mSocket = -1;
};

// A listener on port 50001 of a fresh loopback address that never answers.
// AcceptAndHold: accepts every connection, reads what comes, sends nothing.
// FullBacklog: never accepts and keeps its backlog full, so that a further
// connect attempt is left waiting for the TCP handshake.
class SilentListener {
public:
    enum Mode { AcceptAndHold, FullBacklog };
    explicit SilentListener(Mode mode, int port = 50001);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    const std::string& address() const { return mAddress; }
    char* ip() { return &mAddress[0]; }
    int port() const { return mPort; }
    // Connections accepted so far (AcceptAndHold).
    int accepted() const;

private:
    struct State;
    std::string mAddress;
    int mPort;
    State* mState;
};

}  // namespace fake
