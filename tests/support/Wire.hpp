// Small helpers for tests that look at frames and answers directly.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Frames.hpp"
#include "I_RCInterface.hpp"
#include "RCF/Message.hpp"
#include "Vectors.hpp"

namespace testsupport {

using Proxy = RcfClient<I_RCInterface>;

// The body of a frame (the frame without its 4-byte length prefix).
inline std::vector<char> bodyOf(const std::vector<char>& frame) {
    return frame.size() < 4 ? std::vector<char>() : std::vector<char>(frame.begin() + 4, frame.end());
}

// Bytes written in hex digits, blanks allowed between them: hex("02 03 00").
inline std::vector<char> hex(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return fromHex(text);
}

inline std::vector<char> concat(std::vector<char> a, const std::vector<char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<char> bytes(std::initializer_list<int> values) {
    std::vector<char> out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// The fields of a remote exception answer (descriptor 2, exception flag 1).
struct RemoteError {
    std::string what;
    std::string context;
    int code = -1;
    std::vector<std::string> args;
    int subsystemError = -1;
    int subsystem = -1;
    std::string typeName;
};

// Decodes the remote exception carried by an answer frame (prefix included);
// false when the frame is no exception answer of header version 3.
inline bool decodeRemoteError(const std::vector<char>& frame, RemoteError& e) {
    static const std::vector<char> head = {2, 3, 1, 0, 0, 0};
    if (frame.size() < 4 + head.size() || !std::equal(head.begin(), head.end(), frame.begin() + 4)) return false;
    SF::Archive ar(frame.data() + 10, frame.size() - 10);
    ar.readBegin();
    ar & e.what & e.context;
    ar.readBegin();
    ar & e.code & e.args;
    ar.readEnd();
    ar & e.subsystemError & e.subsystem & e.typeName;
    ar.readEnd();
    return true;
}

class Stopwatch {
public:
    long long elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mStart)
            .count();
    }

private:
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

}  // namespace testsupport
