// The TCP connections of this machine as its network stack lists them. A test's peer
// sees only its own end of a connection; this shows the other end too, so that a test
// can wait until the client's side has seen what the peer did (a handshake left
// waiting, bytes or a close arrived) instead of waiting a while and hoping it has.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fake {

struct TcpConnectionState {
    enum State { SynSent, Established, Other };
    int localPort = 0;
    std::string remoteAddress;
    int remotePort = 0;
    State state = Other;
    // Bytes that arrived and were not read yet; -1 where the system does not tell (Windows).
    long long unread = -1;
    // Bytes this end has taken to send that the far end has not acknowledged yet (sent
    // or still waiting to go); -1 where the system does not tell (Windows).
    long long unacknowledged = -1;
    // This end has bytes to send and the far end's receive window has no room for them:
    // it is probing the window. False also where the system does not tell (Windows).
    bool farWindowFull = false;
};

// The IPv4 TCP connections of every process on this machine, listeners left out. Throws
// std::runtime_error when the system does not list them.
std::vector<TcpConnectionState> tcpConnections();

// The connections whose far end is `address`:`port`: a peer's clients' ends.
std::vector<TcpConnectionState> tcpConnectionsTo(const std::string& address, int port);

// Waits until the connections to `address`:`port` satisfy `done`; false when they do not
// within `timeoutMs`.
bool waitForConnectionsTo(const std::string& address, int port,
                          const std::function<bool(const std::vector<TcpConnectionState>&)>& done,
                          int timeoutMs = 5000);

// Waits until no connection to `address`:`port` is established any more: the peer's
// close (or reset) has reached every client end.
bool waitUntilClientsSawTheClose(const std::string& address, int port, int timeoutMs = 5000);

}  // namespace fake
