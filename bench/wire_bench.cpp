// The cost of a remote call through RcfClient<I_RCInterface>, side by side with the
// physical limit: a raw client that sends the same request bytes and reads the same
// answer bytes over a plain blocking socket, against the same loopback server.
//
//   corvane_bench [google benchmark flags]   runs the benchmarks and prints the ratios
//   corvane_bench --calls N [--split] [--mid]  N isPowerOn (readSysVar) calls on one
//                                            connection and nothing else (run it under
//                                            strace -c -f or callgrind)
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "I_RCInterfaceIds.hpp"
#include "RCF/RcfInitDeinit.hpp"
#include "support/Frames.hpp"

// Heap allocations of the calling thread so far (counting_new.cpp).
std::uint64_t threadAllocations();

namespace {

using Proxy = RcfClient<I_RCInterface>;
using Bytes = std::vector<char>;

// ---- captured frames -----------------------------------------------------------------

Bytes fromHex(const std::string& hex) {
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The first request and response frame of a vector file of tests/data/vectors.
struct Captured {
    Bytes request, response;
};

Captured loadCaptured(const std::string& file) {
    std::ifstream in(std::string(CORVANE_VECTOR_DIR) + "/" + file);
    if (!in) throw std::runtime_error("cannot read vector " + file);
    Captured c;
    std::string line;
    while (std::getline(in, line)) {
        if (c.request.empty() && line.rfind("request: ", 0) == 0) c.request = fromHex(line.substr(9));
        if (c.response.empty() && line.rfind("response: ", 0) == 0) c.response = fromHex(line.substr(10));
    }
    return c;
}

// ---- the loopback server ----------------------------------------------------------

// The fastest possible server: reads one frame, answers with canned bytes chosen by
// the function id. It uses read/write, the clients send/recv, so that `strace -c -f`
// tells the two sides apart. One thread serves the connections one after the other:
// the raw client and the proxy then meet the same server thread (a client and its
// server thread sharing a CPU or not changes a round trip by a factor of two).
class RawServer {
public:
    RawServer() {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        int one = 1;
        ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(mListen, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof a;
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }
    int port() const { return mPort; }
    // Answer frame for a function id; set before the first call.
    void answer(int functionId, Bytes frame) { mAnswers[functionId] = std::move(frame); }
    // Sends every answer in two writes (length, then body) with a pause between.
    void setSplit(bool split) { mSplit = split; }

private:
    void acceptLoop() {
        for (;;) {
            int fd = ::accept(mListen, nullptr, nullptr);
            if (fd < 0) return;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            serve(fd);
        }
    }
    void serve(int fd) {
        static thread_local Bytes buf(2 * 1024 * 1024);
        for (;;) {
            std::size_t have = 0;
            std::size_t need = 4;
            while (have < need) {
                ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                have += static_cast<std::size_t>(n);
                if (have >= 4) {
                    std::uint32_t len;
                    std::memcpy(&len, buf.data(), 4);
                    need = 4 + std::size_t(len);
                    if (need > buf.size()) {
                        ::close(fd);
                        return;
                    }
                }
            }
            // Function id: body byte 18 (H-code; ids of the benchmark are below 255).
            int id = static_cast<unsigned char>(buf[4 + 18]);
            const Bytes& reply = mAnswers.at(id);
            if (mSplit) {
                writeAll(fd, reply.data(), 4);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                writeAll(fd, reply.data() + 4, reply.size() - 4);
            } else {
                writeAll(fd, reply.data(), reply.size());
            }
        }
    }
    static void writeAll(int fd, const char* p, std::size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w <= 0) return;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    int mListen = -1;
    int mPort = 0;
    bool mSplit = false;
    std::map<int, Bytes> mAnswers;
};

// ---- the raw client: the physical limit ------------------------------------------

class RawClient {
public:
    // `check`: before each call, the same zero-wait check of the idle connection that
    // the proxy makes (a reference that isolates the cost of that check).
    explicit RawClient(int port, bool check = false) : mCheck(check), mBuffer(2 * 1024 * 1024) {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("raw client cannot connect");
        int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawClient() { ::close(mFd); }
    // Sends the frame, reads one answer frame; returns its size.
    std::size_t call(const Bytes& request) {
        if (mCheck) {
            char probe;
            if (::recv(mFd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) throw std::runtime_error("connection not idle");
        }
        const char* p = request.data();
        std::size_t n = request.size();
        while (n > 0) {
            ssize_t w = ::send(mFd, p, n, MSG_NOSIGNAL);
            if (w <= 0) throw std::runtime_error("raw send failed");
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        std::size_t have = 0, need = 4;
        while (have < need) {
            ssize_t r = ::recv(mFd, mBuffer.data() + have, mBuffer.size() - have, 0);
            if (r <= 0) throw std::runtime_error("raw recv failed");
            have += static_cast<std::size_t>(r);
            if (have >= 4 && need == 4) {
                std::uint32_t len;
                std::memcpy(&len, mBuffer.data(), 4);
                need = 4 + std::size_t(len);
            }
        }
        return have;
    }

private:
    int mFd = -1;
    bool mCheck;
    Bytes mBuffer;
};

// ---- the three socket cases --------------------------------------------------------

constexpr std::size_t kMidPayload = 200;
constexpr std::size_t kJoints = 5000;

std::vector<joint> makeJoints() {
    std::vector<joint> v(kJoints);
    for (std::size_t i = 0; i < v.size(); ++i) {
        double b = 0.25 * double(i);
        v[i] = joint{b, -b, b + 1, -b - 1, b + 2, -b - 2, b + 3, -b - 3, b + 4, -b - 4, b + 5, -b - 5};
    }
    return v;
}

// The answer of readSysVar: true and the payload.
Bytes midAnswer() {
    Bytes body = {2, 3, 0, 0, 0, 0};
    Bytes archive;
    {
        SF::Archive ar(archive);
        bool ok = true;
        std::vector<char> payload(kMidPayload);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i);
        ar & ok & payload;
    }
    body.insert(body.end(), archive.begin(), archive.end());
    return testsupport::framed(body);
}

struct World {
    RCF::RcfInitDeinit init;
    RawServer server;
    Bytes smallRequest, midRequest, jointsRequest;
    std::vector<joint> joints = makeJoints();
    std::string midName = "BENCH_VAR";

    // Request frames as the proxy sends them, taken from the wire once: the raw client
    // sends the same bytes.
    World() {
        server.answer(methodId("isPowerOn"), loadCaptured("f006_isPowerOn.txt").response);
        server.answer(methodId("readSysVar"), midAnswer());
        server.answer(methodId("SendInterpData"), loadCaptured("f252_SendInterpData.txt").response);
        smallRequest = requestOf([](Proxy& p) { (void)bool(p.isPowerOn()); });
        midRequest = requestOf([this](Proxy& p) {
            std::vector<char> v(kMidPayload);
            (void)bool(p.readSysVar(midName, -1, v));
        });
        jointsRequest = requestOf([this](Proxy& p) { (void)int(p.SendInterpData(joints)); });
    }

    // Captures the request frame of one call by answering it from a one-shot server.
    template <class Call>
    Bytes requestOf(Call call) {
        int listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 1);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len);
        Bytes captured;
        std::thread t([&] {
            int fd = ::accept(listenFd, nullptr, nullptr);
            Bytes buf(2 * 1024 * 1024);
            std::size_t have = 0, need = 4;
            while (have < need) {
                ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
                if (have >= 4) {
                    std::uint32_t l;
                    std::memcpy(&l, buf.data(), 4);
                    need = 4 + std::size_t(l);
                }
            }
            captured.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(have));
            int id = static_cast<unsigned char>(buf[4 + 18]);
            Bytes reply = id == methodId("isPowerOn")    ? loadCaptured("f006_isPowerOn.txt").response
                          : id == methodId("readSysVar") ? midAnswer()
                                                         : loadCaptured("f252_SendInterpData.txt").response;
            (void)!::write(fd, reply.data(), reply.size());
            ::close(fd);
        });
        {
            Proxy p(RCF::TcpEndpoint("127.0.0.1", ntohs(a.sin_port)), "");
            call(p);
        }
        t.join();
        ::close(listenFd);
        return captured;
    }
};

World& world() {
    static World w;
    return w;
}

double threadCpuUs(double* systemUs = nullptr) {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    if (systemUs) *systemUs = double(u.ru_stime.tv_sec) * 1e6 + double(u.ru_stime.tv_usec);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Runs `call` in the benchmark loop and reports client CPU (getrusage) and heap
// allocations per call; one call before the loop opens the connection.
template <class Call>
void measure(benchmark::State& state, Call call) {
    call();
    double cpu0 = threadCpuUs();
    std::uint64_t allocs0 = threadAllocations();
    for (auto _ : state) call();
    double cpu = threadCpuUs() - cpu0;
    std::uint64_t allocs = threadAllocations() - allocs0;
    double n = double(state.iterations());
    state.counters["cpu_us"] = cpu / n;
    state.counters["allocs"] = double(allocs) / n;
}

void BM_Small_Raw(benchmark::State& state) {
    World& w = world();
    RawClient c(w.server.port());
    measure(state, [&] { benchmark::DoNotOptimize(c.call(w.smallRequest)); });
}

void BM_Small_Rcf(benchmark::State& state) {
    World& w = world();
    Proxy p(RCF::TcpEndpoint("127.0.0.1", w.server.port()), "");
    measure(state, [&] {
        bool on = p.isPowerOn();
        benchmark::DoNotOptimize(on);
    });
}

void BM_Mid_Raw(benchmark::State& state) {
    World& w = world();
    RawClient c(w.server.port());
    measure(state, [&] { benchmark::DoNotOptimize(c.call(w.midRequest)); });
}

void BM_Mid_Rcf(benchmark::State& state) {
    World& w = world();
    Proxy p(RCF::TcpEndpoint("127.0.0.1", w.server.port()), "");
    std::vector<char> payload(kMidPayload);
    measure(state, [&] {
        payload.assign(kMidPayload, 0);
        bool ok = p.readSysVar(w.midName, -1, payload);
        benchmark::DoNotOptimize(ok);
    });
}

void BM_Joints5000_Raw(benchmark::State& state) {
    World& w = world();
    RawClient c(w.server.port());
    measure(state, [&] { benchmark::DoNotOptimize(c.call(w.jointsRequest)); });
}

// The interface takes the vector by value: the caller's copy is part of the call.
void BM_Joints5000_Rcf(benchmark::State& state) {
    World& w = world();
    Proxy p(RCF::TcpEndpoint("127.0.0.1", w.server.port()), "");
    measure(state, [&] {
        int n = p.SendInterpData(w.joints);
        benchmark::DoNotOptimize(n);
    });
}

// ---- encoding and decoding alone ------------------------------------------------------

// The physical limit of writing the 5000-joint request: one block copy of its bytes.
void BM_Codec_Joints5000_Copy(benchmark::State& state) {
    World& w = world();
    Bytes out(w.jointsRequest.size());
    for (auto _ : state) {
        std::memcpy(out.data(), w.jointsRequest.data(), out.size());
        benchmark::ClobberMemory();
    }
}

void BM_Codec_Joints5000_Encode(benchmark::State& state) {
    World& w = world();
    // As the client stub does: the archive after the header, in a buffer reused
    // call after call. (The copy of the by-value vector into the call is left out.)
    Bytes out;
    std::size_t length = 0;
    for (auto _ : state) {
        SF::Archive ar(out, 34, false);
        RCF::CallParams<int, const std::vector<joint>&> params(w.joints);
        params.writeRequest(ar);
        length = ar.length();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(length));
}

void BM_Codec_Joints5000_Decode(benchmark::State& state) {
    World& w = world();
    const Bytes& req = w.jointsRequest;
    const std::size_t archiveOffset = 4 + 30;
    std::vector<joint> v;
    for (auto _ : state) {
        SF::Archive ar(req.data() + archiveOffset, req.size() - archiveOffset);
        ar & v;
        benchmark::DoNotOptimize(v.data());
    }
}

// Every method once: its request archive written from default values, its captured
// answer archive read.
template <class R, class... Ps>
struct MixCase {
    static void run(Bytes& out, const Bytes& answer) {
        std::tuple<std::decay_t<Ps>...> args{};
        std::apply(
            [&](auto&... a) {
                RCF::CallParams<R, Ps...> params(a...);
                {
                    SF::Archive ar(out, 34, false);
                    params.writeRequest(ar);
                }
                SF::Archive in(answer.data() + 10, answer.size() - 10);
                params.readResponse(in);
                benchmark::DoNotOptimize(params.result());
            },
            args);
    }
};

struct MixEntry {
    void (*run)(Bytes&, const Bytes&);
    Bytes answer;
};

std::vector<MixEntry> mixEntries() {
    std::vector<MixEntry> entries;
    std::string index;
    {
        std::ifstream in(std::string(CORVANE_VECTOR_DIR) + "/INDEX.txt");
        index.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto fileFor = [&](int id) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "f%03d_", id);
        std::size_t at = index.find(prefix);
        if (at == std::string::npos) throw std::runtime_error(std::string("no vector for ") + prefix);
        std::size_t end = index.find_first_of(" \t\n", at);
        return index.substr(at, end - at);
    };
#define MIX_ENTRY(id, kind, n, R, name, ...) \
    entries.push_back({&MixCase<R RCF_DETAIL_COMMA_##n __VA_ARGS__>::run, loadCaptured(fileFor(id)).response});
    I_RCINTERFACE_METHODS(MIX_ENTRY)
#undef MIX_ENTRY
    return entries;
}

void BM_Codec_Mix71(benchmark::State& state) {
    static const std::vector<MixEntry> entries = mixEntries();
    Bytes out;
    for (auto _ : state)
        for (const MixEntry& e : entries) e.run(out, e.answer);
    state.counters["methods"] = double(entries.size());
}

BENCHMARK(BM_Small_Raw)->UseRealTime();
BENCHMARK(BM_Small_Rcf)->UseRealTime();
BENCHMARK(BM_Mid_Raw)->UseRealTime();
BENCHMARK(BM_Mid_Rcf)->UseRealTime();
BENCHMARK(BM_Joints5000_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Joints5000_Rcf)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Codec_Joints5000_Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Codec_Joints5000_Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Codec_Joints5000_Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Codec_Mix71)->Unit(benchmark::kMicrosecond);

// ---- ratios -----------------------------------------------------------------------------

// The ratios come from an interleaved run: batches of raw calls and of proxy calls
// alternate, so that the load of a shared machine falls on both alike; the figure is
// the median over the rounds of (proxy batch / raw batch).
struct Side {
    double wallUs = 0, cpuUs = 0, sysUs = 0, allocs = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
Side measureBatch(int calls, F f) {
    auto t0 = std::chrono::steady_clock::now();
    double s0 = 0, s1 = 0;
    double c0 = threadCpuUs(&s0);
    std::uint64_t a0 = threadAllocations();
    for (int i = 0; i < calls; ++i) f();
    Side s;
    s.cpuUs = (threadCpuUs(&s1) - c0) / calls;
    s.sysUs = (s1 - s0) / calls;
    s.wallUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / calls;
    s.allocs = double(threadAllocations() - a0) / calls;
    return s;
}

// One connection per batch, opened with three calls outside the measured span and
// closed after it, so that the server thread is free for the other side.
template <class RawCall, class RcfCall>
void interleaved(const char* name, int rounds, int calls, RawCall rawCall, RcfCall rcfCall, bool rawChecks = false) {
    World& w = world();
    auto rawBatch = [&] {
        RawClient raw(w.server.port(), rawChecks);
        for (int i = 0; i < 3; ++i) rawCall(raw);
        return measureBatch(calls, [&] { rawCall(raw); });
    };
    auto rcfBatch = [&] {
        Proxy proxy(RCF::TcpEndpoint("127.0.0.1", w.server.port()), "");
        for (int i = 0; i < 3; ++i) rcfCall(proxy);
        return measureBatch(calls, [&] { rcfCall(proxy); });
    };
    std::vector<double> rawWall, rcfWall, rawCpu, rcfCpu, rawSys, rcfSys, wallX, cpuX, allocs;
    for (int r = 0; r < rounds; ++r) {
        Side a, b;
        if (r % 2 == 0) {
            a = rawBatch();
            b = rcfBatch();
        } else {
            b = rcfBatch();
            a = rawBatch();
        }
        rawWall.push_back(a.wallUs);
        rcfWall.push_back(b.wallUs);
        rawCpu.push_back(a.cpuUs);
        rcfCpu.push_back(b.cpuUs);
        rawSys.push_back(a.sysUs);
        rcfSys.push_back(b.sysUs);
        wallX.push_back(b.wallUs / a.wallUs);
        cpuX.push_back(b.cpuUs / a.cpuUs);
        allocs.push_back(b.allocs);
    }
    std::printf("%-12s %11.2f %11.2f %11.2f %11.2f %9.2f %9.2f %8.3f %8.3f %8.2f\n", name, median(rawWall),
                median(rcfWall), median(rawCpu), median(rcfCpu), median(rawSys), median(rcfSys), median(wallX),
                median(cpuX), median(allocs));
}

void printRatios() {
    World& w = world();
    std::vector<char> payload(kMidPayload);
    std::printf("\nInterleaved, medians per call (client thread CPU = user + system, getrusage):\n");
    std::printf("%-12s %11s %11s %11s %11s %9s %9s %8s %8s %8s\n", "case", "raw wall us", "rcf wall us",
                "raw cpu us", "rcf cpu us", "raw sys", "rcf sys", "wall x", "cpu x", "allocs");
    interleaved(
        "small", 41, 200, [&](RawClient& raw) { benchmark::DoNotOptimize(raw.call(w.smallRequest)); },
        [&](Proxy& proxy) {
            bool on = proxy.isPowerOn();
            benchmark::DoNotOptimize(on);
        });
    interleaved(
        "mid", 41, 200, [&](RawClient& raw) { benchmark::DoNotOptimize(raw.call(w.midRequest)); },
        [&](Proxy& proxy) {
            payload.assign(kMidPayload, 0);
            bool ok = proxy.readSysVar(w.midName, -1, payload);
            benchmark::DoNotOptimize(ok);
        });
    interleaved(
        "joints5000", 41, 40, [&](RawClient& raw) { benchmark::DoNotOptimize(raw.call(w.jointsRequest)); },
        [&](Proxy& proxy) {
            int n = proxy.SendInterpData(w.joints);
            benchmark::DoNotOptimize(n);
        });
    // The same, against a raw client that also makes the zero-wait check before each call.
    interleaved(
        "small/check", 41, 200, [&](RawClient& raw) { benchmark::DoNotOptimize(raw.call(w.smallRequest)); },
        [&](Proxy& proxy) {
            bool on = proxy.isPowerOn();
            benchmark::DoNotOptimize(on);
        },
        true);
    interleaved(
        "mid/check", 41, 200, [&](RawClient& raw) { benchmark::DoNotOptimize(raw.call(w.midRequest)); },
        [&](Proxy& proxy) {
            payload.assign(kMidPayload, 0);
            bool ok = proxy.readSysVar(w.midName, -1, payload);
            benchmark::DoNotOptimize(ok);
        },
        true);
    std::printf("(small/check, mid/check: the raw client also makes the zero-wait check, 3 system calls like the proxy)\n");
    std::printf("targets: small/mid wall x <= 1.05, cpu x <= 1.10, 0 allocations; "
                "5000 joints rcf cpu <= 500 us, wall x <= 1.05\n");
}

// N calls (isPowerOn, or readSysVar with --mid) on one connection and nothing else,
// for counting system calls and instructions.
int runCalls(long calls, bool split, bool mid) {
    World& w = world();
    w.server.setSplit(split);
    Proxy p(RCF::TcpEndpoint("127.0.0.1", w.server.port()), "");
    std::vector<char> payload(kMidPayload);
    auto call = [&] {
        if (!mid) return bool(p.isPowerOn());
        payload.assign(kMidPayload, 0);
        return bool(p.readSysVar(w.midName, -1, payload)) && payload.size() == kMidPayload && payload[1] == 1;
    };
    call();  // connects
    std::fprintf(stderr, "-- %ld calls start\n", calls);
    long wrong = 0;
    for (long i = 0; i < calls; ++i)
        if (!call()) ++wrong;
    std::fprintf(stderr, "-- %ld calls done, %ld wrong answers\n", calls, wrong);
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
            bool split = false, mid = false;
            for (int k = i + 2; k < argc; ++k) {
                split = split || std::strcmp(argv[k], "--split") == 0;
                mid = mid || std::strcmp(argv[k], "--mid") == 0;
            }
            return runCalls(std::atol(argv[i + 1]), split, mid);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    benchmark::Shutdown();
    return 0;
}
