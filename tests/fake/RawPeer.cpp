#include "RawPeer.hpp"

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "FakeController.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace fake {

namespace {

#ifdef _WIN32
using Native = SOCKET;
void closeNative(std::intptr_t s) { ::closesocket(static_cast<SOCKET>(s)); }
int pollIn(std::intptr_t s, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(s);
    p.events = POLLIN;
    return WSAPoll(&p, 1, timeoutMs);
}
void setNonBlocking(std::intptr_t s) {
    u_long one = 1;
    ::ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &one);
}
#else
using Native = int;
void closeNative(std::intptr_t s) { ::close(static_cast<int>(s)); }
int pollIn(std::intptr_t s, int timeoutMs) {
    pollfd p{};
    p.fd = static_cast<int>(s);
    p.events = POLLIN;
    return ::poll(&p, 1, timeoutMs);
}
void setNonBlocking(std::intptr_t s) { ::fcntl(static_cast<int>(s), F_SETFL, ::fcntl(static_cast<int>(s), F_GETFL) | O_NONBLOCK); }
#endif

struct WinsockUser {
#ifdef _WIN32
    WinsockUser() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~WinsockUser() { WSACleanup(); }
#endif
};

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
    if (static_cast<std::intptr_t>(s) < 0) throw std::runtime_error("raw peer: socket failed");
    return static_cast<std::intptr_t>(s);
}

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RawClient::RawClient(const std::string& address, int port) {
    sockaddr_in sa = loopback(address, port);
    mSocket = newSocket();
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
    while (done < bytes.size()) {
        auto rc = ::send(static_cast<Native>(mSocket), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (rc <= 0) return false;
        done += static_cast<std::size_t>(rc);
    }
    return true;
}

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

std::vector<char> RawClient::receiveFrame(int timeoutMs) {
    std::vector<char> frame = receive(4, timeoutMs);
    if (frame.size() < 4) return frame;
    std::uint32_t length;
    std::memcpy(&length, frame.data(), 4);
    std::vector<char> body = receive(length, timeoutMs);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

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

struct SilentListener::State {
    std::intptr_t listener = -1;
    std::vector<std::intptr_t> held;  // accepted connections, or the connects that fill the backlog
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
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return;
    }
    st.thread = std::thread([&st] {
        while (!st.stopping) {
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
                held = st.held;
            }
            for (auto c : held) {
                if (pollIn(c, 0) > 0) {
                    char buf[4096];
                    ::recv(static_cast<Native>(c), buf, static_cast<int>(sizeof buf), 0);
                }
            }
        }
    });
}

SilentListener::~SilentListener() {
    mState->stopping = true;
    if (mState->thread.joinable()) mState->thread.join();
    for (auto c : mState->held) closeNative(c);
    closeNative(mState->listener);
    delete mState;
}

int SilentListener::accepted() const { return mState->accepted.load(); }

}  // namespace fake
