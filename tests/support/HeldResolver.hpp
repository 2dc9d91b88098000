// A stand-in for the system's name resolver: every name resolves to one loopback
// address, but only once the test lets it answer. Lets a test hold a resolution
// past a connect time-out without any traffic leaving loopback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include "RCF/TcpConnection.hpp"

namespace testsupport {

class HeldResolver {
public:
    // Installs itself for the runtime's resolutions; names resolve to `address`.
    explicit HeldResolver(std::string address) {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.address = std::move(address);
        s.held = false;
        s.asked = s.answered = 0;
        RCF::setResolver(&resolve);
    }
    // Lets every resolution under way answer, so that none outlives the test.
    ~HeldResolver() {
        release();
        RCF::setResolver(nullptr);
    }
    HeldResolver(const HeldResolver&) = delete;
    HeldResolver& operator=(const HeldResolver&) = delete;

    // From now on resolutions wait until release().
    void hold() { set(true); }
    // Lets the resolutions under way answer and waits until they have: a hold() right
    // after it cannot catch one of them again.
    void release() {
        set(false);
        State& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        s.changed.wait(lock, [&] { return s.answered == s.asked; });
    }
    // Waits until `count` resolutions have been asked for in all (the helper thread that
    // asks may start after the connect that wanted it gave up); false after `ms`.
    bool waitUntilAsked(int count, int ms = 10000) {
        State& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        return s.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return s.asked >= count; });
    }
    int asked() const { return read(&State::asked); }
    int answered() const { return read(&State::answered); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string address;
        bool held = false;
        int asked = 0;
        int answered = 0;
    };
    static State& state() {
        static State* s = new State;  // resolver threads may use it until the process ends
        return *s;
    }
    static void set(bool held) {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.held = held;
        s.changed.notify_all();
    }
    static int read(int State::*field) {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.*field;
    }
    static int resolve(const char*, const char* service, const addrinfo* hints, addrinfo** result) {
        State& s = state();
        std::string address;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            ++s.asked;
            s.changed.notify_all();
            s.changed.wait(lock, [&] { return !s.held; });
            address = s.address;
        }
        addrinfo numeric = *hints;
        numeric.ai_flags |= AI_NUMERICHOST;
        const int rc = ::getaddrinfo(address.c_str(), service, &numeric, result);
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.answered;
        s.changed.notify_all();
        return rc;
    }
};

}  // namespace testsupport
