#include "RCF/TcpConnection.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "RCF/Exception.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace RCF {

namespace {

#ifdef _WIN32
int lastSocketError() { return WSAGetLastError(); }
bool wouldBlock(int e) { return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS; }
bool interrupted(int) { return false; }
int pollSockets(WSAPOLLFD* fds, int timeoutMs) { return WSAPoll(fds, 1, timeoutMs); }
using PollFd = WSAPOLLFD;
constexpr int kSendFlags = 0;
#else
int lastSocketError() { return errno; }
bool wouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS; }
bool interrupted(int e) { return e == EINTR; }
int pollSockets(pollfd* fds, int timeoutMs) { return ::poll(fds, 1, timeoutMs); }
using PollFd = pollfd;
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

int remainingMs(long long deadlineMs) {
    long long left = deadlineMs - nowMs();
    if (left <= 0) return 0;
    if (left > 0x7fffffff) return 0x7fffffff;
    return static_cast<int>(left);
}

// Longest single wait while connecting or (Winsock) receiving: an abort() from another
// thread is noticed within it even where shutting a socket down does not wake a poll.
constexpr int kAbortCheckMs = 50;

int systemResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
    return ::getaddrinfo(host, service, hints, result);
}

std::atomic<Resolver> gResolver{nullptr};

// One name resolution on a helper thread. The connect that started it may stop waiting
// (deadline, abort); whichever side finishes last frees the shared state, and an answer
// nobody waits for any more is freed by the helper.
struct Resolution {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int rc = EAI_FAIL;
    addrinfo* found = nullptr;
};

}  // namespace

void setResolver(Resolver resolver) { gResolver.store(resolver); }

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TcpConnection::setSocket(Socket s) {
    std::lock_guard<std::mutex> lock(mSocketMutex);
    mSocket = s;
}

void TcpConnection::close() {
    if (mSocket == kInvalid) return;
    const Socket s = mSocket;
    setSocket(kInvalid);
#ifdef _WIN32
    ::closesocket(static_cast<SOCKET>(s));
#else
    ::close(s);
    mArmedMs[0] = mArmedMs[1] = 0;
#endif
}

void TcpConnection::abort() {
    std::lock_guard<std::mutex> lock(mSocketMutex);
    mAborted.store(true);
    if (mSocket == kInvalid) return;
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(mSocket), SD_BOTH);
#else
    ::shutdown(mSocket, SHUT_RDWR);
#endif
}

void TcpConnection::checkNotAborted() const {
    if (mAborted.load()) throw Exception("The connection was closed by its owner.", RcfError_PeerDisconnect);
}

bool TcpConnection::waitFor(bool forWrite, long long deadlineMs) {
    for (;;) {
        checkNotAborted();
        PollFd pfd{};
        pfd.fd = static_cast<decltype(pfd.fd)>(mSocket);
        pfd.events = forWrite ? POLLOUT : POLLIN;
        const int left = remainingMs(deadlineMs);
        int rc = pollSockets(&pfd, left < kAbortCheckMs ? left : kAbortCheckMs);
        if (rc > 0) return true;
        if (rc == 0) {
            if (left <= kAbortCheckMs) return false;
            continue;
        }
        if (!interrupted(lastSocketError())) return true;  // let the next socket call report it
    }
}

namespace {

// The helper thread of a resolution may outlive the connect that started it, and runs
// this library's code until it ends: were the library unloaded (dlclose, FreeLibrary)
// in between, the thread would go on in unmapped code. So once a helper is about to
// start, the library stays loaded until the process ends.
bool pinLibrary() {
#ifdef _WIN32
    HMODULE module = nullptr;
    return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCWSTR>(&pinLibrary), &module) != 0;
#else
    // Opening the loaded library again with RTLD_NODELETE marks it never to be unloaded.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&pinLibrary), &info) == 0 || !info.dli_fname) return false;
    return ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#endif
}

// A flag, not a function-local static: the guard of a static's initialisation is held
// while it runs, and a child forked meanwhile by another thread would find it held for
// ever. Pinning twice is harmless; a child forked before the pin was done pins itself.
std::atomic<bool> gLibraryPinned{false};

void keepLibraryLoaded() {
    if (!gLibraryPinned.load()) gLibraryPinned.store(pinLibrary());
}

// Resolves `host` by the deadline. A numeric address is converted at once; a name goes
// to the resolver on a helper thread, which may outlive the wait (a resolver that does
// not answer is not waited for past the deadline).
addrinfo* resolve(const std::string& host, const std::string& service, long long deadlineMs,
                  const std::atomic<bool>& aborted) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0 && found) return found;
    hints.ai_flags = 0;

    Resolver resolver = gResolver.load();
    if (!resolver) resolver = systemResolver;
    auto job = std::make_shared<Resolution>();
    keepLibraryLoaded();
    try {
        std::thread([job, resolver, host, service, hints] {
            addrinfo* result = nullptr;
            const int rc = resolver(host.c_str(), service.c_str(), &hints, &result);
            std::lock_guard<std::mutex> lock(job->mutex);
            if (job->abandoned) {
                if (result) ::freeaddrinfo(result);
            } else {
                job->rc = rc;
                job->found = result;
            }
            job->done = true;
            job->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        throw Exception("Unable to resolve the server address: " + host, RcfError_UnknownEndpoint);
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    for (;;) {
        if (job->done) break;
        const int left = remainingMs(deadlineMs);
        if (left == 0 || aborted.load()) {
            job->abandoned = true;
            throw Exception("Unable to resolve the server address within the connect time-out: " + host,
                            RcfError_ClientConnectFail);
        }
        job->finished.wait_for(lock, std::chrono::milliseconds(left < kAbortCheckMs ? left : kAbortCheckMs));
    }
    if (job->rc != 0 || !job->found) {
        if (job->found) ::freeaddrinfo(job->found);
        throw Exception("Unable to resolve the server address: " + host, RcfError_UnknownEndpoint);
    }
    return job->found;
}

// A program the application starts must not hold the controller connection: it would
// keep it open after the object closed it, and could write into it. So the socket is not
// inherited, from its creation on: a program started by another thread in between would
// hold it otherwise.
#ifdef _WIN32
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80  // older MinGW headers lack it
#endif
SOCKET openSocket(const addrinfo& ai) {
    const SOCKET s = ::WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s != INVALID_SOCKET || ::WSAGetLastError() != WSAEINVAL) return s;
    // Windows 7 before its first service pack knows no such flag.
    const SOCKET plain = ::WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (plain != INVALID_SOCKET) ::SetHandleInformation(reinterpret_cast<HANDLE>(plain), HANDLE_FLAG_INHERIT, 0);
    return plain;
}
#else
int openSocket(const addrinfo& ai) { return ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol); }
#endif

}  // namespace

void TcpConnection::connect(const std::string& host, int port, long long deadlineMs) {
    close();
    checkNotAborted();
    std::string service = std::to_string(port);
    // Freed on every way out, also when an abort ends a wait below.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> found(resolve(host, service, deadlineMs, mAborted),
                                                         [](addrinfo* a) { ::freeaddrinfo(a); });

    int lastError = 0;
    bool timedOut = false;
    for (addrinfo* ai = found.get(); ai && mSocket == kInvalid; ai = ai->ai_next) {
        Socket s = static_cast<Socket>(openSocket(*ai));
        if (s == kInvalid) {
            lastError = lastSocketError();
            continue;
        }
        setSocket(s);
        if (mAborted.load()) {
            close();
            break;
        }
#ifdef _WIN32
        u_long nonBlocking = 1;
        ::ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &nonBlocking);
        BOOL noDelay = TRUE;
        ::setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                     sizeof noDelay);
        int rc = ::connect(static_cast<SOCKET>(s), ai->ai_addr, static_cast<int>(ai->ai_addrlen));
#else
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
        int noDelay = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
#endif
        if (rc != 0) {
            int e = lastSocketError();
            if (!wouldBlock(e)) {
                lastError = e;
                close();
                continue;
            }
            if (!waitFor(true, deadlineMs)) {
                timedOut = true;
                close();
                continue;
            }
            int soError = 0;
#ifdef _WIN32
            int len = sizeof soError;
            ::getsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
#else
            socklen_t len = sizeof soError;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len);
#endif
            if (soError != 0) {
                lastError = soError;
                close();
                continue;
            }
        }
#ifndef _WIN32
        // Blocking from now on: the deadlines of the calls are kernel time-outs.
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
#endif
    }
    found.reset();
    checkNotAborted();
    if (mSocket == kInvalid) {
        if (timedOut) throw Exception("Client connection timeout.", RcfError_ClientConnectFail);
        throw Exception("Client connection to " + host + ":" + service + " failed.", RcfError_ClientConnectFail,
                        lastError);
    }
}

bool TcpConnection::isIdleAndOpen() {
    if (mSocket == kInvalid) return false;
    char probe;
#ifdef _WIN32
    int rc = ::recv(static_cast<SOCKET>(mSocket), &probe, 1, MSG_PEEK);
#else
    ssize_t rc = ::recv(mSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
#endif
    if (rc < 0 && wouldBlock(lastSocketError())) return true;
    return false;  // closed by the peer, an error, or stray bytes
}

#ifdef _WIN32

void TcpConnection::sendAll(const char* data, std::size_t size, long long deadlineMs) {
    while (size > 0) {
        int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
        int rc = ::send(static_cast<SOCKET>(mSocket), data, chunk, kSendFlags);
        if (rc > 0) {
            data += rc;
            size -= static_cast<std::size_t>(rc);
            continue;
        }
        int e = lastSocketError();
        if (rc < 0 && wouldBlock(e)) {
            if (!waitFor(true, deadlineMs))
                throw Exception("Remote call timeout exceeded. No response from peer.", RcfError_ClientReadTimeout);
            continue;
        }
        throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect, e);
    }
}

std::size_t TcpConnection::receiveSome(char* data, std::size_t size, long long deadlineMs) {
    for (;;) {
        int chunk = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
        int rc = ::recv(static_cast<SOCKET>(mSocket), data, chunk, 0);
        if (rc > 0) return static_cast<std::size_t>(rc);
        if (rc == 0) throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect);
        int e = lastSocketError();
        if (!wouldBlock(e)) throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect, e);
        if (!waitFor(false, deadlineMs))
            throw Exception("Remote call timeout exceeded. No response from peer.", RcfError_ClientReadTimeout);
    }
}

#else

bool TcpConnection::armTimeout(bool forWrite, long long deadlineMs) {
    long long left = deadlineMs - nowMs();
    if (left <= 0) return false;
    if (left > 0x7fffffff) left = 0x7fffffff;
    long long& armed = mArmedMs[forWrite ? 1 : 0];
    // The armed wait must not outlast the deadline; ending a little early only costs
    // one more round of this loop, and keeps the common path free of setsockopt.
    if (armed != 0 && armed <= left && armed >= left - left / 8) return true;
    long long t = left - left / 16;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(t / 1000);
    tv.tv_usec = static_cast<suseconds_t>((t % 1000) * 1000);
    if (::setsockopt(mSocket, SOL_SOCKET, forWrite ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv) != 0)
        throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect, lastSocketError());
    armed = t;
    return true;
}

void TcpConnection::sendAll(const char* data, std::size_t size, long long deadlineMs) {
    while (size > 0) {
        // Past the deadline, only what the socket takes at once.
        int flags = armTimeout(true, deadlineMs) ? kSendFlags : kSendFlags | MSG_DONTWAIT;
        ssize_t rc = ::send(mSocket, data, size, flags);
        if (rc > 0) {
            data += rc;
            size -= static_cast<std::size_t>(rc);
            continue;
        }
        int e = lastSocketError();
        if (rc < 0 && interrupted(e)) continue;
        if (rc < 0 && wouldBlock(e)) {
            if (flags & MSG_DONTWAIT)
                throw Exception("Remote call timeout exceeded. No response from peer.", RcfError_ClientReadTimeout);
            continue;  // the armed time-out ended before the deadline
        }
        throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect, e);
    }
}

std::size_t TcpConnection::receiveSome(char* data, std::size_t size, long long deadlineMs) {
    for (;;) {
        int flags = armTimeout(false, deadlineMs) ? 0 : MSG_DONTWAIT;
        ssize_t rc = ::recv(mSocket, data, size, flags);
        if (rc > 0) return static_cast<std::size_t>(rc);
        if (rc == 0) throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect);
        int e = lastSocketError();
        if (interrupted(e)) continue;
        if (!wouldBlock(e)) throw Exception("Unexpected peer disconnection.", RcfError_PeerDisconnect, e);
        if (flags & MSG_DONTWAIT)
            throw Exception("Remote call timeout exceeded. No response from peer.", RcfError_ClientReadTimeout);
    }
}

#endif

}  // namespace RCF
