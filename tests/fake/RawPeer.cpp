/*
 * Three TCP peers for tests, built on small helpers that hide the differences between Winsock and
 * POSIX sockets and carry every socket as std::intptr_t. RawClient connects, sends bytes and reads
 * frames, each read bounded by a time-out. SilentListener either accepts and silently discards
 * everything, or fills a zero backlog so that later handshakes are left waiting. ScriptedPeer
 * listens on a loopback or IPv6 address and runs its script on its own thread. Its blocking waits
 * poll in short slices so that stop() can end them. A frame is a 4-byte length, copied in host
 * byte order, followed by that many body bytes.
 */
#include "RawPeer.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FakeController.hpp"
#include "TcpStates.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fake {

namespace {

#ifdef _WIN32
using Native = SOCKET;
void closeNative(std::intptr_t s) { ::closesocket(static_cast<SOCKET>(s)); }
// Returns what poll returns: positive when one of `events` is ready, 0 on time-out, negative on
// error.
int pollFor(std::intptr_t s, short events, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(s);
    p.events = events;
    return WSAPoll(&p, 1, timeoutMs);
}
void setNonBlocking(std::intptr_t s) {
    u_long one = 1;
    ::ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &one);
}
// Bytes received and not yet read; 0 when the query fails.
std::size_t bytesToRead(std::intptr_t s) {
    u_long n = 0;
    return ::ioctlsocket(static_cast<SOCKET>(s), FIONREAD, &n) == 0 ? n : 0;
}
#else
using Native = int;
void closeNative(std::intptr_t s) { ::close(static_cast<int>(s)); }
int pollFor(std::intptr_t s, short events, int timeoutMs) {
    pollfd p{};
    p.fd = static_cast<int>(s);
    p.events = events;
    return ::poll(&p, 1, timeoutMs);
}
void setNonBlocking(std::intptr_t s) { ::fcntl(static_cast<int>(s), F_SETFL, ::fcntl(static_cast<int>(s), F_GETFL) | O_NONBLOCK); }
std::size_t bytesToRead(std::intptr_t s) {
    int n = 0;
    // The n > 0 test keeps a negative count from wrapping to a huge size_t.
    return ::ioctl(static_cast<int>(s), FIONREAD, &n) == 0 && n > 0 ? std::size_t(n) : 0;
}
#endif
int pollIn(std::intptr_t s, int timeoutMs) { return pollFor(s, POLLIN, timeoutMs); }

// Winsock must be started before any socket call on Windows; a function-local static instance
// starts it on first use and cleans it up at exit. On other systems it is empty.
struct WinsockUser {
#ifdef _WIN32
    WinsockUser() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~WinsockUser() { WSACleanup(); }
#endif
};

// Port in network byte order; throws for any text inet_pton rejects as IPv4, such as a host name
// or an IPv6 address.
sockaddr_in loopback(const std::string& address, int port) {
    static WinsockUser winsock;
    (void)winsock;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<unsigned short>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::runtime_error("raw peer: bad address " + address);
    return sa;
}

std::intptr_t newSocket() {
    auto s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // On Windows INVALID_SOCKET converts to -1 as std::intptr_t, so one sign test covers both
    // platforms.
    if (static_cast<std::intptr_t>(s) < 0) throw std::runtime_error("raw peer: socket failed");
    return static_cast<std::intptr_t>(s);
}

// Steady clock, so deadlines are unaffected by changes to the wall clock.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RawClient::RawClient(const std::string& address, int port) {
    sockaddr_in sa = loopback(address, port);
    mSocket = newSocket();
    // Blocks until the handshake completes or fails; the socket is closed before throwing because
    // a throwing constructor runs no destructor.
    if (::connect(static_cast<Native>(mSocket), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closeNative(mSocket);
        mSocket = -1;
        throw std::runtime_error("raw peer: cannot connect to " + address);
    }
}

RawClient::~RawClient() {
    if (mSocket >= 0) closeNative(mSocket);
}

bool RawClient::send(const std::vector<char>& bytes) {
    std::size_t done = 0;
    // send may take fewer bytes than offered, so it loops; false on error or when nothing could be
    // sent.
    while (done < bytes.size()) {
        auto rc = ::send(static_cast<Native>(mSocket), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (rc <= 0) return false;
        done += static_cast<std::size_t>(rc);
    }
    return true;
}

// The whole timeoutMs is one budget shared by every read. Returns fewer than `bytes` on time-out,
// close or error. E.g. bytes = 10000 arrives in at most three recv calls: 4096, 4096, 1808.
std::vector<char> RawClient::receive(std::size_t bytes, int timeoutMs) {
    std::vector<char> out;
    const long long deadline = nowMs() + timeoutMs;
    while (out.size() < bytes) {
        long long left = deadline - nowMs();
        if (left <= 0 || pollIn(mSocket, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        std::size_t want = bytes - out.size() < sizeof buf ? bytes - out.size() : sizeof buf;
        auto rc = ::recv(static_cast<Native>(mSocket), buf, static_cast<int>(want), 0);
        if (rc <= 0) break;
        out.insert(out.end(), buf, buf + rc);
    }
    return out;
}

// Each part gets its own time-out, so this can wait up to twice timeoutMs. A short prefix or body
// is returned as the partial frame.
std::vector<char> RawClient::receiveFrame(int timeoutMs) {
    std::vector<char> frame = receive(4, timeoutMs);
    if (frame.size() < 4) return frame;
    std::uint32_t length;
    std::memcpy(&length, frame.data(), 4);
    std::vector<char> body = receive(length, timeoutMs);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// True when the peer closes or the connection fails; data arriving meanwhile is discarded. False
// at the deadline.
bool RawClient::waitForClose(int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0 || pollIn(mSocket, static_cast<int>(left)) <= 0) return false;
        char buf[256];
        auto rc = ::recv(static_cast<Native>(mSocket), buf, static_cast<int>(sizeof buf), 0);
        if (rc <= 0) return true;
    }
}

// Lives on the heap and is reached through a pointer; `mutex` guards `held` while the accept
// thread appends to it.
struct SilentListener::State {
    std::intptr_t listener = -1;
    std::vector<std::intptr_t> held;  // accepted connections, or the connects that fill the backlog
    std::vector<int> fillerPorts;     // the local ports of those connects
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::mutex mutex;
    std::thread thread;
};

SilentListener::SilentListener(Mode mode, int port)
    : mPort(port), mState(new State) {
    State& st = *mState;
    try {
        st.listener = listenOnLoopback(mAddress, port, mode == FullBacklog ? 0 : 16);
    } catch (...) {
        delete mState;
        throw;
    }
    sockaddr_in sa = loopback(mAddress, port);
    if (mode == FullBacklog) {
        // Fill the accept queue: once it is full, further handshakes are not completed.
        for (int i = 0; i < 4; ++i) {
            std::intptr_t c = newSocket();
            setNonBlocking(c);
            ::connect(static_cast<Native>(c), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            st.held.push_back(c);
            // The local ports are recorded so that handshakesWaiting() can leave these fillers
            // out.
            sockaddr_in local{};
            socklen_t length = sizeof local;
            ::getsockname(static_cast<Native>(c), reinterpret_cast<sockaddr*>(&local), &length);
            st.fillerPorts.push_back(ntohs(local.sin_port));
        }
        // A backlog of 0 holds one connection: once a handshake is through, the queue is full.
        auto through = [](std::intptr_t c) { return pollFor(c, POLLOUT, 0) > 0; };
        // Waits up to 5 s for the first filler to become writable, then returns without starting a
        // thread, so nothing ever accepts.
        const long long deadline = nowMs() + 5000;
        while (std::none_of(st.held.begin(), st.held.end(), through) && nowMs() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // `st` stays valid for the thread's life because the destructor joins before deleting it.
    st.thread = std::thread([&st] {
        while (!st.stopping) {
            // The 10 ms poll bounds how long a change to `stopping` can go unnoticed.
            if (pollIn(st.listener, 10) > 0) {
                auto c = ::accept(static_cast<Native>(st.listener), nullptr, nullptr);
                if (static_cast<std::intptr_t>(c) >= 0) {
                    std::lock_guard<std::mutex> lock(st.mutex);
                    st.held.push_back(static_cast<std::intptr_t>(c));
                    ++st.accepted;
                }
            }
            // Read and discard whatever the held connections send.
            std::vector<std::intptr_t> held;
            {
                std::lock_guard<std::mutex> lock(st.mutex);
                // Copies the list under the lock and reads without holding it.
                held = st.held;
            }
            for (auto c : held) {
                if (pollIn(c, 0) > 0) {
                    // Reading keeps the peer's receive buffer from filling, so its writes keep
                    // succeeding.
                    char buf[4096];
                    ::recv(static_cast<Native>(c), buf, static_cast<int>(sizeof buf), 0);
                }
            }
        }
    });
}

SilentListener::~SilentListener() {
    mState->stopping = true;
    // Joins before closing, so the thread never polls a socket that is being closed.
    if (mState->thread.joinable()) mState->thread.join();
    for (auto c : mState->held) closeNative(c);
    closeNative(mState->listener);
    delete mState;
}

int SilentListener::accepted() const { return mState->accepted.load(); }

// Counts this listener's connections in SynSent state, read from the system's TCP table, leaving
// out the fillers' own ports.
int SilentListener::handshakesWaiting() const {
    int waiting = 0;
    for (const TcpConnectionState& c : tcpConnectionsTo(mAddress, mPort)) {
        const auto& own = mState->fillerPorts;
        if (c.state == TcpConnectionState::SynSent && std::find(own.begin(), own.end(), c.localPort) == own.end())
            ++waiting;
    }
    return waiting;
}

namespace {

// A listener on `address` (IPv6) and a port the system picks; -1 when it cannot listen.
std::intptr_t listenOnIpv6(const std::string& address, int& port) {
    static WinsockUser winsock;
    (void)winsock;
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    if (::inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr) != 1) return -1;
    auto s = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    if (static_cast<std::intptr_t>(s) < 0) return -1;
    socklen_t length = sizeof sa;
    // Port 0 in `sa` lets the system choose; getsockname then reads the chosen port back into
    // `sa`.
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        closeNative(static_cast<std::intptr_t>(s));
        return -1;
    }
    port = ntohs(sa.sin6_port);
    return static_cast<std::intptr_t>(s);
}

// The longest single poll slice, so stop() takes effect within about 20 ms.
constexpr int kStopCheckMs = 20;

}  // namespace

ScriptedPeer::ScriptedPeer(Script script, const std::string& address) : mAddress(address) {
    // A colon marks an IPv6 address with a system-chosen port. Otherwise the port is 50001, and
    // listenOnLoopback picks a fresh loopback address when mAddress is empty.
    if (address.find(':') != std::string::npos) {
        mListener = listenOnIpv6(address, mPort);
        if (mListener < 0) throw std::runtime_error("scripted peer: cannot listen on " + address);
    } else {
        mPort = 50001;
        mListener = listenOnLoopback(mAddress, mPort, 16);
    }
    // The thread starts only once the listener exists, so the script can accept at once. The
    // script is captured by copy.
    mThread = std::thread([this, script] {
        script(*this);
        mDone = true;
    });
}

ScriptedPeer::~ScriptedPeer() {
    // Joins the script thread before closing the sockets it may still use.
    stop();
    for (auto c : mOpen) closeNative(c);
    closeNative(mListener);
}

// Only waits that check mStopping end early; a script inside a pause or a blocked send delays the
// join.
void ScriptedPeer::stop() {
    mStopping = true;
    if (mThread.joinable()) mThread.join();
}

bool ScriptedPeer::waitUntilDone(int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (!mDone && nowMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return mDone;
}

// Polls in slices of at most kStopCheckMs. E.g. a deadline 50 ms away polls 20, 20, then 10 ms.
bool ScriptedPeer::waitReadable(std::intptr_t s, long long deadlineMs) {
    for (;;) {
        if (mStopping) return false;
        long long left = deadlineMs - nowMs();
        if (left <= 0) return false;
        if (pollIn(s, static_cast<int>(left < kStopCheckMs ? left : kStopCheckMs)) > 0) return true;
    }
}

// -1 on time-out, stop or accept failure. Accepted sockets go into mOpen so the destructor closes
// them.
ScriptedPeer::Connection ScriptedPeer::accept(int timeoutMs) {
    if (!waitReadable(mListener, nowMs() + timeoutMs)) return -1;
    auto c = ::accept(static_cast<Native>(mListener), nullptr, nullptr);
    if (static_cast<std::intptr_t>(c) < 0) return -1;
    mOpen.push_back(static_cast<std::intptr_t>(c));
    return static_cast<std::intptr_t>(c);
}

std::vector<char> ScriptedPeer::readFrame(Connection c, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    std::vector<char> frame;
    // `want` never exceeds `need`, so the size passes through exactly 4 and the length is read
    // once. Bytes after the frame stay in the socket. E.g. a prefix of 10 sets need to 14.
    std::size_t need = 4;
    while (frame.size() < need) {
        // Time-out, stop or close discards the partial frame and returns empty.
        if (!waitReadable(c, deadline)) return {};
        char buf[4096];
        std::size_t want = need - frame.size() < sizeof buf ? need - frame.size() : sizeof buf;
        auto rc = ::recv(static_cast<Native>(c), buf, static_cast<int>(want), 0);
        if (rc <= 0) return {};
        frame.insert(frame.end(), buf, buf + rc);
        if (frame.size() == 4) {
            std::uint32_t body;
            std::memcpy(&body, frame.data(), 4);
            need = 4 + std::size_t(body);
        }
    }
    return frame;
}

// Reads and throws away up to `bytes` bytes; returns how many arrived before the deadline, stop or
// close.
std::size_t ScriptedPeer::drain(Connection c, std::size_t bytes, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    std::size_t got = 0;
    while (got < bytes && waitReadable(c, deadline)) {
        char buf[65536];
        std::size_t want = bytes - got < sizeof buf ? bytes - got : sizeof buf;
        auto rc = ::recv(static_cast<Native>(c), buf, static_cast<int>(want), 0);
        if (rc <= 0) break;
        got += static_cast<std::size_t>(rc);
    }
    return got;
}

std::size_t ScriptedPeer::unread(Connection c) const { return bytesToRead(c); }

bool ScriptedPeer::write(Connection c, const std::vector<char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto rc = ::send(static_cast<Native>(c), bytes.data() + done, static_cast<int>(bytes.size() - done),
#ifdef _WIN32
                         0
#else
                         MSG_NOSIGNAL
#endif
        );
        if (rc <= 0) return false;
        done += static_cast<std::size_t>(rc);
    }
    return true;
}

bool ScriptedPeer::writeInSegments(Connection c, const std::vector<char>& bytes, const std::vector<std::size_t>& cuts,
                                   int pauseMs) {
    int one = 1;
    ::setsockopt(static_cast<Native>(c), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // Cuts not strictly after the previous one, or not inside the data, are skipped. E.g. size
        // 10 with cuts {3, 3, 12, 7} writes 0-3, pauses, writes 3-7, pauses, then writes 7-10.
        if (cut <= from || cut >= bytes.size()) continue;
        if (!write(c, std::vector<char>(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(cut))))
            return false;
        from = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return write(c, std::vector<char>(bytes.begin() + std::ptrdiff_t(from), bytes.end()));
}

// Like RawClient::waitForClose, but a stop also ends the wait, returning false.
bool ScriptedPeer::waitForClose(Connection c, int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (waitReadable(c, deadline)) {
        char buf[4096];
        auto rc = ::recv(static_cast<Native>(c), buf, static_cast<int>(sizeof buf), 0);
        if (rc <= 0) return true;
    }
    return false;
}

void ScriptedPeer::holdUntilStopped() {
    while (!mStopping) std::this_thread::sleep_for(std::chrono::milliseconds(kStopCheckMs));
}

// Removing it from mOpen keeps the destructor from closing the handle again after the system may
// have reused it.
void ScriptedPeer::close(Connection c) {
    mOpen.erase(std::remove(mOpen.begin(), mOpen.end(), c), mOpen.end());
    closeNative(c);
}

void ScriptedPeer::reset(Connection c) {
    // A linger time of zero makes close send a reset instead of a normal close, discarding any
    // unsent data.
    linger abortive{};
    abortive.l_onoff = 1;
    abortive.l_linger = 0;
    ::setsockopt(static_cast<Native>(c), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                 sizeof abortive);
    close(c);
}

}  // namespace fake
