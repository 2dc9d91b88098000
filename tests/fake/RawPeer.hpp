// Raw loopback peers for tests that need bytes no well-behaved peer sends: a
// client that sends hand-made frames to a server, listeners that take
// connections and never answer, and a server that runs a script of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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
    // Connects to this listener that wait for their handshake, as the system lists them
    // (FullBacklog; the listener's own connects that fill the backlog left out).
    int handshakesWaiting() const;

private:
    struct State;
    std::string mAddress;
    int mPort;
    State* mState;
};

// A server that runs a script on its own thread: it accepts, reads frames, writes bytes,
// holds, closes or resets connections when the script says so. Every wait ends at its
// time-out or when the peer is being destroyed, so that a client that misbehaves fails
// its test instead of hanging it.
class ScriptedPeer {
public:
    using Connection = std::intptr_t;  // -1: none
    using Script = std::function<void(ScriptedPeer&)>;

    // Listens on port 50001 of a fresh IPv4 loopback address; or, with an address such as
    // "::1", on that address and a port the system picks. Throws when it cannot listen.
    explicit ScriptedPeer(Script script, const std::string& address = "");
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    const std::string& address() const { return mAddress; }
    int port() const { return mPort; }
    // Ends every wait of the script and waits for the script to end.
    void stop();
    // Waits for the script to end by itself (or for the time-out); true when it did.
    bool waitUntilDone(int timeoutMs = 10000);

    // For the script.
    Connection accept(int timeoutMs = 5000);
    // One whole frame, length prefix included; empty when the client closed the
    // connection, or nothing whole came within the time-out.
    std::vector<char> readFrame(Connection c, int timeoutMs = 5000);
    // Reads and drops up to `bytes` bytes; answers how many came.
    std::size_t drain(Connection c, std::size_t bytes, int timeoutMs = 5000);
    bool write(Connection c, const std::vector<char>& bytes);
    // Bytes that have arrived on `c` and were not read yet.
    std::size_t unread(Connection c) const;
    // Writes `bytes` in the segments that `cuts` (ascending offsets into them) make, each
    // sent at once on its own, `pauseMs` apart, so that they reach the client apart.
    bool writeInSegments(Connection c, const std::vector<char>& bytes, const std::vector<std::size_t>& cuts,
                         int pauseMs);
    // True when the client closed (or reset) the connection within the time-out.
    bool waitForClose(Connection c, int timeoutMs);
    // Sends nothing and reads nothing until stop().
    void holdUntilStopped();
    void close(Connection c);  // an orderly close
    void reset(Connection c);  // closes with a reset (RST) instead of a close
    bool stopping() const { return mStopping.load(); }

private:
    bool waitReadable(std::intptr_t s, long long deadlineMs);
    std::string mAddress;
    int mPort = 0;
    std::intptr_t mListener = -1;
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mDone{false};
    std::vector<std::intptr_t> mOpen;  // closed at the end, whatever the script left
    std::thread mThread;
};

}  // namespace fake
