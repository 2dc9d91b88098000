/*
 * Runs a test controller on a loopback TCP address: an accept thread hands each connection to an
 * idle connection thread or starts a new one, and that thread reads length-prefixed frames,
 * decodes just enough of the request header to find the method, and serves it through the method
 * table and the registered handler. How each request is answered comes from a queued, standing or
 * scripted Reaction, or a plain answer by default. Requests that reach a known method are recorded
 * as Calls that tests read back or wait for. Handlers, reactions, calls, open sockets and the
 * waiting queue share one mutex; mStopping and mDrops end the loops, and stop() runs from the
 * destructor.
 */
#include "FakeController.hpp"

#include <chrono>
#include <random>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <process.h>
// Lets the address picker below use one name on both platforms.
#define getpid _getpid
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "support/Frames.hpp"

namespace fake {

namespace {

#ifdef _WIN32
// Winsock is started once per process through the static in winsock(); off Windows the type is
// empty.
struct WinsockUser {
    WinsockUser() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~WinsockUser() { WSACleanup(); }
};
void closeSocket(std::intptr_t s) { ::closesocket(static_cast<SOCKET>(s)); }
// Result: above zero when readable or closed, zero on timeout, below zero on error.
int pollOne(std::intptr_t s, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(s);
    p.events = POLLIN;
    return WSAPoll(&p, 1, timeoutMs);
}
#else
struct WinsockUser {};
void closeSocket(std::intptr_t s) { ::close(static_cast<int>(s)); }
int pollOne(std::intptr_t s, int timeoutMs) {
    pollfd p{};
    p.fd = static_cast<int>(s);
    p.events = POLLIN;
    return ::poll(&p, 1, timeoutMs);
}
#endif

// Called before any socket is made, so Winsock is started first.
WinsockUser& winsock() {
    static WinsockUser user;
    return user;
}

// Shuts both directions without closing, which wakes the serving thread; that thread closes the
// socket itself.
void shutdownSocket(std::intptr_t s) {
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(s), SD_BOTH);
#else
    ::shutdown(static_cast<int>(s), SHUT_RDWR);
#endif
}

// Loops over partial sends; MSG_NOSIGNAL turns a peer that has gone into a failed send instead of
// a SIGPIPE.
bool sendAll(std::intptr_t s, const char* p, std::size_t n) {
    while (n > 0) {
#ifdef _WIN32
        int rc = ::send(static_cast<SOCKET>(s), p, static_cast<int>(n), 0);
#else
        ssize_t rc = ::send(static_cast<int>(s), p, n, MSG_NOSIGNAL);
#endif
        if (rc <= 0) return false;
        p += rc;
        n -= static_cast<std::size_t>(rc);
    }
    return true;
}

// A zero return means the peer closed, and is reported as failure like an error.
bool recvAll(std::intptr_t s, char* p, std::size_t n) {
    while (n > 0) {
#ifdef _WIN32
        int rc = ::recv(static_cast<SOCKET>(s), p, static_cast<int>(n), 0);
#else
        ssize_t rc = ::recv(static_cast<int>(s), p, n, 0);
#endif
        if (rc <= 0) return false;
        p += rc;
        n -= static_cast<std::size_t>(rc);
    }
    return true;
}

bool sendFrame(std::intptr_t s, const std::vector<char>& body) {
    // The body is wrapped by testsupport::framed before the whole frame is sent.
    const std::vector<char> frame = testsupport::framed(body);
    return sendAll(s, frame.data(), frame.size());
}

// Header fields of a request, as far as the fake needs them.
struct RequestHeader {
    int headerVersion = 0;
    std::string service;
    std::string subInterface;
    int functionId = -1;
    bool oneway = false;
    int runtimeVersion = 0;
    std::size_t archiveOffset = 0;
};

// Reads from a position in the frame; reading past the end sets mOk and yields 0, so a caller
// checks ok() once after all fields.
class HeaderCursor {
public:
    HeaderCursor(const std::vector<char>& b, std::size_t pos) : mB(b), mPos(pos) {}
    bool ok() const { return mOk; }
    // A byte below 0xff is the value itself; 0xff is followed by a little-endian int32, so bytes
    // ff 2c 01 00 00 give 300.
    int hcode() {
        unsigned char c = byte();
        if (c < 0xff) return c;
        std::int32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::int32_t(byte()) << (8 * i);
        return v;
    }
    std::string hstring() {
        // A length code, then that many bytes; a negative length gives an empty string, and
        // running out of data stops early.
        int n = hcode();
        std::string s;
        for (int i = 0; i < n && mOk; ++i) s.push_back(static_cast<char>(byte()));
        return s;
    }
    unsigned char byte() {
        if (mPos >= mB.size()) {
            mOk = false;
            return 0;
        }
        return static_cast<unsigned char>(mB[mPos++]);
    }
    std::size_t pos() const { return mPos; }

private:
    const std::vector<char>& mB;
    std::size_t mPos;
    bool mOk = true;
};

// Starts at offset 4, past the length prefix, and must read every field in order, even ignored
// ones, to find where the arguments begin; versions 6 and 7 add one field each.
bool parseRequest(const std::vector<char>& frame, RequestHeader& h) {
    HeaderCursor c(frame, 4);
    if (c.hcode() != 1) return false;
    h.headerVersion = c.hcode();
    h.service = c.hstring();
    c.hcode();  // token
    h.subInterface = c.hstring();
    h.functionId = c.hcode();
    c.hcode();  // serialization protocol
    h.oneway = c.byte() != 0;
    c.byte();  // close
    h.runtimeVersion = c.hcode();
    c.byte();   // ignore runtime version
    c.hcode();  // ping-back
    c.hcode();  // archive version
    c.hstring();
    c.byte();  // wstring
    if (h.headerVersion >= 6) c.byte();      // tracking
    if (h.headerVersion >= 7) c.hstring();   // out-of-band
    h.archiveOffset = c.pos();
    // A frame that ran short fails here as a whole.
    return c.ok();
}

// Context, subsystem error and subsystem are always sent empty or zero; message, code, args and
// type name come from the caller.
std::vector<char> exceptionAnswer(const std::string& message, int code, const std::vector<std::string>& args,
                                  const std::string& typeName) {
    std::vector<char> body = {2, 3, 1, 0, 0, 0};
    SF::Archive ar(body);
    std::string context;
    std::int32_t subsystemError = 0, subsystem = 0;
    ar.writeBegin();
    ar & message & context;
    ar.writeBegin();
    ar & code & args;
    ar.writeEnd();
    ar & subsystemError & subsystem & typeName;
    ar.writeEnd();
    ar.finish();
    return body;
}

using ServeFn = void (*)(const std::any&, SF::Archive&, std::vector<char>&, std::any&);
struct MethodEntry {
    const char* name;
    ServeFn serve;
};

// Built once from I_RCINTERFACE_METHODS, mapping each method id to its name and the Serve::run of
// its Signature.
const std::map<int, MethodEntry>& methodTable() {
    static const std::map<int, MethodEntry> table = {
#define FAKE_ENTRY(id, kind, n, R, name_, ...) {id, {#name_, &Signature<id>::Serve::run}},
        I_RCINTERFACE_METHODS(FAKE_ENTRY)
#undef FAKE_ENTRY
    };
    return table;
}

}  // namespace

std::string freshLoopbackAddress() {
    static std::atomic<unsigned> counter{0};
    unsigned c = counter++;
    unsigned pid = static_cast<unsigned>(getpid());
    // 127.<1..250>.<0..249>.<1..250>: the process picks the second octet, the counter the rest.
    return "127." + std::to_string(1 + pid % 250) + "." + std::to_string((c / 250) % 250) + "." +
           std::to_string(1 + c % 250);
}

namespace {

// Another loopback address after a clash: processes that share the second octet
// (test processes run side by side) would otherwise keep meeting on the same sequence.
std::string scatteredLoopbackAddress() {
    // The generator is shared by all threads, so each pick holds the mutex.
    static std::mutex mutex;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::uniform_int_distribution<unsigned> octet(1, 250);
    return "127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
           std::to_string(octet(random));
}

// Passed as backlog to bind without listening.
constexpr int kBoundOnly = -1;

// A listening socket on address:port, or -1. Address reuse lets a listener take an
// address whose earlier connections (of an earlier run) still wait in TIME_WAIT.
// With kBoundOnly as backlog the socket is bound without reuse and does not listen:
// connections to it are refused, and nobody else can listen there meanwhile.
std::intptr_t listenOn(const std::string& address, int port, int backlog) {
    // A bad address or failed socket() throws; a failed bind or listen returns -1 so the caller
    // can try elsewhere.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<unsigned short>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::runtime_error("fake controller: bad address " + address);
    std::intptr_t s = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s < 0) throw std::runtime_error("fake controller: socket failed");
    int one = 1;
    if (backlog != kBoundOnly)
        ::setsockopt(static_cast<decltype(::socket(0, 0, 0))>(s), SOL_SOCKET, SO_REUSEADDR,
                     reinterpret_cast<const char*>(&one), sizeof one);
    if (::bind(static_cast<decltype(::socket(0, 0, 0))>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        (backlog != kBoundOnly && ::listen(static_cast<decltype(::socket(0, 0, 0))>(s), backlog) != 0)) {
        closeSocket(s);
        return -1;
    }
    return s;
}

}  // namespace

// An empty address means pick one, retried with up to 50 random addresses; a given address gets
// one try. The address used is written back.
std::intptr_t listenOnLoopback(std::string& address, int port, int backlog) {
    winsock();
    const bool pick = address.empty();
    if (pick) address = freshLoopbackAddress();
    std::intptr_t s = listenOn(address, port, backlog);
    // A picked address can be in use by another test process: pick again.
    for (int attempt = 0; s < 0 && pick && attempt < 50; ++attempt) {
        address = scatteredLoopbackAddress();
        s = listenOn(address, port, backlog);
    }
    if (s < 0) throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    return s;
}

// Holds the bound socket for its lifetime, so nobody can listen on the address until it is
// destroyed.
ReservedLoopbackAddress::ReservedLoopbackAddress(int port) : mSocket(listenOnLoopback(mAddress, port, kBoundOnly)) {}
ReservedLoopbackAddress::~ReservedLoopbackAddress() { closeSocket(mSocket); }

FakeController::FakeController(std::string address, int port)
    : mAddress(std::move(address)), mPort(port) {
    // The listener and the getVELTType handler exist before the accept thread starts, so the first
    // connection already finds both.
    mListener = listenOnLoopback(mAddress, mPort, 64);
    // The probe every ConnectRobot makes.
    handle("getVELTType", [] { return 1; });
    mAcceptThread = std::thread([this] { acceptLoop(); });
}

FakeController::~FakeController() { stop(); }

void FakeController::stop() {
    // exchange makes repeated stops return at once.
    if (mStopping.exchange(true)) return;
    // Joining the accept thread first means no connection is added after the list of threads is
    // swapped out below.
    if (mAcceptThread.joinable()) mAcceptThread.join();
    closeSocket(mListener);
    dropConnections();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Joined outside the lock, since connection threads need the mutex to finish.
        threads.swap(mConnectionThreads);
    }
    // Wakes idle threads: with nothing waiting they return, and any queued connection is served
    // and ends at once.
    mConnectionWaiting.notify_all();
    for (auto& t : threads) t.join();
}

std::size_t FakeController::connectionThreads() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnectionThreads.size();
}

// Bumping mDrops ends every connection accepted so far, as each compares it with the count it was
// accepted under; later connections carry the new count.
void FakeController::dropConnections() {
    std::lock_guard<std::mutex> lock(mMutex);
    ++mDrops;
    for (auto s : mOpenSockets) shutdownSocket(s);
}

void FakeController::acceptLoop() {
    while (!mStopping) {
        // Polls in 10 ms steps so mStopping is seen without a pending accept.
        if (pollOne(mListener, 10) <= 0) continue;
        auto s = ::accept(static_cast<decltype(::socket(0, 0, 0))>(mListener), nullptr, nullptr);
        std::intptr_t client = static_cast<std::intptr_t>(s);
        if (client < 0) continue;
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        ++mConnectionsAccepted;
        // Held until the connection is queued or its thread created, so stop() sees every thread.
        std::lock_guard<std::mutex> lock(mMutex);
        mOpenSockets.push_back(client);
        const int drops = mDrops;  // a later dropConnections() ends this connection
        // An idle thread takes it; a new thread only when every thread is busy, so that a
        // long run of connections (a fuzzer's) does not pile up threads.
        if (mIdleThreads > mWaiting.size()) {
            // More idle threads than queued connections: one is still free, e.g. 2 idle with 1
            // waiting queues, 1 idle with 1 waiting starts a thread.
            mWaiting.emplace_back(client, drops);
            mConnectionWaiting.notify_one();
        } else {
            mConnectionThreads.emplace_back([this, client, drops] { connectionThread(client, drops); });
        }
    }
}

// Serves one connection, then waits as an idle thread for another; returns only once stopping with
// nothing queued.
void FakeController::connectionThread(std::intptr_t s, int drops) {
    for (;;) {
        serveConnection(s, drops);
        std::unique_lock<std::mutex> lock(mMutex);
        ++mIdleThreads;
        mConnectionWaiting.wait(lock, [this] { return mStopping || !mWaiting.empty(); });
        --mIdleThreads;
        // Connections handed over before stop() are still served: they close at once.
        if (mWaiting.empty()) return;
        std::tie(s, drops) = mWaiting.front();
        mWaiting.pop_front();
    }
}

void FakeController::serveConnection(std::intptr_t s, int drops) {
    std::vector<char> frame;
    for (;;) {
        // Waits for the next frame in short polls: under wine, shutting the socket down
        // wakes neither a thread blocked in recv nor a poll, and stop() would wait forever.
        int ready = 0;
        while (ready == 0 && !mStopping && mDrops == drops) ready = pollOne(s, 10);
        if (ready < 0 || mStopping || mDrops != drops) break;
        char prefix[4];
        if (!recvAll(s, prefix, 4)) break;
        std::uint32_t n;
        // The prefix is read in host byte order.
        std::memcpy(&n, prefix, 4);
        // An oversized length gets an error frame and the connection is closed without reading the
        // body.
        if (n > RCF::kMaxMessageLength) {
            std::vector<char> error = {0, 0, 2, 0, 0, 0};
            sendFrame(s, error);
            break;
        }
        // The prefix stays in the frame because parseRequest starts reading at offset 4.
        frame.assign(prefix, prefix + 4);
        frame.resize(4 + n);
        if (n && !recvAll(s, frame.data() + 4, n)) break;
        if (!handleFrame(s, frame)) break;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Only the first match is removed; the socket is closed under the lock.
    for (auto it = mOpenSockets.begin(); it != mOpenSockets.end(); ++it)
        if (*it == s) {
            mOpenSockets.erase(it);
            break;
        }
    closeSocket(s);
}

// Order: a queued reaction for this id, then one queued for any method, each used once; then the
// standing one, the script, and a plain answer.
Reaction FakeController::takeReaction(int id) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (int key : {id, kAnyMethod}) {
        auto q = mReactions.find(key);
        if (q != mReactions.end() && !q->second.empty()) {
            Reaction r = q->second.front();
            q->second.pop_front();
            return r;
        }
    }
    auto standing = mStanding.find(id);
    if (standing != mStanding.end()) return standing->second;
    if (mScript) return mScript(id);
    return Reaction::answer();
}

// Returns false to close the connection; undecodable headers, wrong service and unknown ids are
// not recorded as calls.
bool FakeController::handleFrame(std::intptr_t s, std::vector<char>& frame) {
    RequestHeader h;
    if (!parseRequest(frame, h)) return false;  // undecodable: close, as RCF's server does
    // Headers newer than version 7 or runtime newer than 12 get a fixed error frame and the
    // connection stays open.
    if (h.headerVersion > 7 || h.runtimeVersion > 12) {
        std::vector<char> error = {0, 1, 70, 12, 0, 0, 0, 0, 0, 0};
        return sendFrame(s, error);
    }
    auto entry = methodTable().find(h.functionId);
    Call call;
    call.id = h.functionId;
    call.frame = frame;
    if (h.service != "I_RCInterface") {
        return sendFrame(s, exceptionAnswer("Server-side object not found.", 25,
                                            {h.service, h.service, std::to_string(h.functionId)},
                                            "N3RCF9ExceptionE"));
    }
    if (entry == methodTable().end()) {
        return sendFrame(s, exceptionAnswer("Unknown function id.", 37, {std::to_string(h.functionId)},
                                            "N3RCF9ExceptionE"));
    }
    call.method = entry->second.name;
    std::function<void(int, const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Copied under the lock and called outside it, so the observer can call back into the
        // controller.
        observer = mObserver;
    }
    if (observer) observer(h.functionId, call.method);

    Reaction reaction = takeReaction(h.functionId);
    std::vector<char> body = {2, 3, 0, 0, 0, 0};
    {
        std::any handler;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto it = mHandlers.find(h.functionId);
            if (it != mHandlers.end()) handler = it->second;
        }
        // Arguments are always decoded so call.args is recorded; the handler runs and the answer
        // body is filled only for Answer and Drip.
        SF::Archive in(frame.data() + h.archiveOffset, frame.size() - h.archiveOffset);
        try {
            if (reaction.kind == Reaction::Answer || reaction.kind == Reaction::Drip)
                entry->second.serve(handler, in, body, call.args);
            else {
                std::vector<char> unused;
                entry->second.serve(std::any(), in, unused, call.args);
            }
        } catch (const RCF::Exception& e) {
            // A decoding or handler exception is sent back as a remote exception.
            reaction = Reaction::exception(e.what());
        }
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Recorded before any reply, so a waiting test sees the call even when the reply is
        // dropped or stalled.
        mCalls.push_back(std::move(call));
    }
    mCallArrived.notify_all();
    // Oneway requests get no reply whatever the reaction.
    if (h.oneway) return true;

    switch (reaction.kind) {
    case Reaction::Answer:
        return sendFrame(s, body);
    case Reaction::RemoteException:
        return sendFrame(s, exceptionAnswer(reaction.message, 6, {"St13runtime_error", reaction.message},
                                            "St13runtime_error"));
    case Reaction::Drop:
        return false;
    case Reaction::Stall:
        // Waits until the client sends, closes or stop() begins, then closes.
        while (!mStopping && pollOne(s, 50) == 0) {
        }
        return false;
    case Reaction::RawFrame:
        return sendFrame(s, reaction.bytes);
    case Reaction::RawBytes:
        return sendAll(s, reaction.bytes.data(), reaction.bytes.size());
    case Reaction::RawBytesThenDrop:
        sendAll(s, reaction.bytes.data(), reaction.bytes.size());
        return false;
    case Reaction::Drip: {
        // Sends the framed answer one byte at a time, intervalMs apart.
        for (char byte : testsupport::framed(body)) {
            if (mStopping || !sendAll(s, &byte, 1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(reaction.intervalMs));
        }
        return true;
    }
    case Reaction::RawBytesEvery:
        // Repeats the bytes every intervalMs until a send fails or stop() begins, then closes.
        while (!mStopping && sendAll(s, reaction.bytes.data(), reaction.bytes.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(reaction.intervalMs));
        return false;
    }
    return false;
}

// Queued reactions are used once each, in the order added.
void FakeController::react(int id, Reaction r) {
    std::lock_guard<std::mutex> lock(mMutex);
    mReactions[id].push_back(std::move(r));
}

void FakeController::observeCalls(std::function<void(int id, const std::string& method)> observer) {
    std::lock_guard<std::mutex> lock(mMutex);
    mObserver = std::move(observer);
}

void FakeController::script(std::function<Reaction(int id)> next) {
    std::lock_guard<std::mutex> lock(mMutex);
    mScript = std::move(next);
}

void FakeController::reactAlways(int id, Reaction r) {
    std::lock_guard<std::mutex> lock(mMutex);
    // An Answer clears the standing reaction, so lookups fall through to the script or the plain
    // answer.
    if (r.kind == Reaction::Answer)
        mStanding.erase(id);
    else
        mStanding[id] = std::move(r);
}

std::size_t FakeController::openConnections() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpenSockets.size();
}

std::vector<Call> FakeController::calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

std::vector<int> FakeController::callIds() const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<int> ids;
    for (auto& c : mCalls) ids.push_back(c.id);
    return ids;
}

std::size_t FakeController::callCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls.size();
}

std::size_t FakeController::callCount(int id) const {
    std::lock_guard<std::mutex> lock(mMutex);
    std::size_t n = 0;
    for (auto& c : mCalls) n += c.id == id;
    return n;
}

// Searches newest first and returns the latest call whose id is any of ids.
bool FakeController::latestCall(const std::vector<int>& ids, Call& call) const {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto c = mCalls.rbegin(); c != mCalls.rend(); ++c)
        for (int id : ids)
            if (c->id == id) {
                call = *c;
                return true;
            }
    return false;
}

void FakeController::clearCalls() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

// False on timeout; counts every call recorded since the last clearCalls.
bool FakeController::waitForCalls(std::size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mMutex);
    return mCallArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mCalls.size() >= n; });
}

}  // namespace fake
