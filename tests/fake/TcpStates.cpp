/*
 * Reads the system's list of IPv4 TCP connections, from GetTcpTable on Windows and from
 * /proc/net/tcp elsewhere, drops listening sockets and turns each remaining row into a
 * TcpConnectionState. tcpConnectionsTo keeps the rows whose far end is the given address and port.
 * The two waits poll that filtered list through testsupport::waitFor until a predicate holds or
 * the timeout passes. No state is kept between calls, so each poll reads the system table afresh.
 */
#include "TcpStates.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <fstream>
#include <sstream>
#endif

#include "support/Waiting.hpp"

namespace fake {

namespace {

// An IPv4 address held as in a sockaddr_in (network byte order in memory).
std::string dotted(std::uint32_t networkOrder) {
    unsigned char b[4];
    // Copying the bytes in memory order turns the network-order value into dotted text, first byte
    // first: memory bytes 7F 00 00 01 give 127.0.0.1.
    std::memcpy(b, &networkOrder, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

}  // namespace

#ifdef _WIN32

std::vector<TcpConnectionState> tcpConnections() {
    std::vector<TcpConnectionState> out;
    std::vector<char> buffer(64 * 1024);
    // The table can grow between the size query and the read, so the read is tried up to five
    // times before giving up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        const DWORD rc = ::GetTcpTable(reinterpret_cast<PMIB_TCPTABLE>(buffer.data()), &size, FALSE);
        if (rc == ERROR_INSUFFICIENT_BUFFER) {
            // GetTcpTable has written the size it needs into size; the extra 4096 bytes leave room
            // for connections opened before the next try.
            buffer.resize(size + 4096);
            continue;
        }
        if (rc != NO_ERROR) break;
        const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(buffer.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW& row = table->table[i];
            if (row.dwState == MIB_TCP_STATE_LISTEN) continue;
            TcpConnectionState c;
            // The port sits in network order in the low 16 bits, hence the cast and ntohs.
            c.localPort = ntohs(static_cast<u_short>(row.dwLocalPort));
            c.remoteAddress = dotted(row.dwRemoteAddr);
            c.remotePort = ntohs(static_cast<u_short>(row.dwRemotePort));
            c.state = row.dwState == MIB_TCP_STATE_SYN_SENT ? TcpConnectionState::SynSent
                      : row.dwState == MIB_TCP_STATE_ESTAB  ? TcpConnectionState::Established
                                                            : TcpConnectionState::Other;
            out.push_back(c);
        }
        return out;
    }
    throw std::runtime_error("the system's TCP table cannot be read");
}

#else

std::vector<TcpConnectionState> tcpConnections() {
    // One line per socket: "sl local rem st tx_queue:rx_queue tr:when ...", addresses as
    // the 32-bit value of the network-order address and the port, in hexadecimal; the
    // timer `tr` is 4 while the zero-window probe runs.
    std::vector<TcpConnectionState> out;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    if (!std::getline(table, line))  // the heading
        throw std::runtime_error("/proc/net/tcp cannot be read");
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer;
        // Lines with fewer than six fields are skipped instead of failing the whole read.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer)) continue;
        const int st = std::stoi(state, nullptr, 16);
        if (st == 0x0a) continue;  // listening
        TcpConnectionState c;
        // The local field is 8 hex digits of address, a colon, then the port: 0100007F:1F90 gives
        // port 0x1F90, which is 8080.
        c.localPort = std::stoi(local.substr(9), nullptr, 16);
        // Storing the parsed value back in host order restores the network-order bytes, so
        // 0100007F on a little-endian host reads as 127.0.0.1.
        c.remoteAddress = dotted(static_cast<std::uint32_t>(std::stoul(remote.substr(0, 8), nullptr, 16)));
        c.remotePort = std::stoi(remote.substr(9), nullptr, 16);
        c.state = st == 0x02   ? TcpConnectionState::SynSent
                  : st == 0x01 ? TcpConnectionState::Established
                               : TcpConnectionState::Other;
        // The queues field is tx_queue:rx_queue; the part before the colon is the unacknowledged
        // count and the part after is the unread count.
        c.unacknowledged = std::stoll(queues.substr(0, queues.find(':')), nullptr, 16);
        c.unread = std::stoll(queues.substr(queues.find(':') + 1), nullptr, 16);
        c.farWindowFull = std::stoi(timer.substr(0, timer.find(':')), nullptr, 16) == 4;
        out.push_back(c);
    }
    return out;
}

#endif

std::vector<TcpConnectionState> tcpConnectionsTo(const std::string& address, int port) {
    std::vector<TcpConnectionState> to;
    for (const TcpConnectionState& c : tcpConnections())
        if (c.remoteAddress == address && c.remotePort == port) to.push_back(c);
    return to;
}

bool waitForConnectionsTo(const std::string& address, int port,
                          const std::function<bool(const std::vector<TcpConnectionState>&)>& done, int timeoutMs) {
    return testsupport::waitFor([&] { return done(tcpConnectionsTo(address, port)); }, timeoutMs);
}

bool waitUntilClientsSawTheClose(const std::string& address, int port, int timeoutMs) {
    return waitForConnectionsTo(
        address, port,
        [](const std::vector<TcpConnectionState>& to) {
            // Any established row means some client has not yet seen the close; an empty list,
            // with every connection gone, counts as done.
            for (const TcpConnectionState& c : to)
                if (c.state == TcpConnectionState::Established) return false;
            return true;
        },
        timeoutMs);
}

}  // namespace fake
