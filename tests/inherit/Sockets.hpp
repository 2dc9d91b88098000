// The sockets a process holds, for the tests of what programs started by the application
// inherit. A socket is told by its own end, "address:port" (IPv4): wine lets a child ask
// an inherited socket for its own end but not for its peer's.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#endif

namespace inherit {

#ifdef _WIN32
using Socket = SOCKET;
#else
using Socket = int;
#endif

// Every descriptor or handle value of this process that may be a socket. Windows: handle
// values are multiples of four, and a test program holds far fewer than this.
inline std::vector<Socket> candidates() {
    std::vector<Socket> all;
#ifdef _WIN32
    for (Socket handle = 4; handle < 0x10000; handle += 4) all.push_back(handle);
#else
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') all.push_back(std::atoi(entry->d_name));
        ::closedir(dir);
    }
#endif
    return all;
}

inline std::string endpoint(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// The socket's own end (or, `peer`, its peer's); empty when it is no IPv4 socket.
inline std::string endOf(Socket s, bool peer = false) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    sockaddr* any = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(s, any, &length) : ::getsockname(s, any, &length)) != 0) return std::string();
    if (address.ss_family != AF_INET) return std::string();
    return endpoint(*reinterpret_cast<const sockaddr_in*>(&address));
}

}  // namespace inherit
