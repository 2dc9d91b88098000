// Framing and answer decoding, apart from any socket: the client stub feeds them
// from its connection, the fuzz targets from arbitrary bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "RCF/CallParams.hpp"
#include "RCF/Exception.hpp"

namespace RCF {

// Largest frame either RCF end accepts by default.
constexpr std::uint32_t kMaxMessageLength = 1024 * 1024;

// What the first receive of a frame asks for (and the least a frame buffer holds).
constexpr std::size_t kFirstReadBytes = 4096;

// Reads one frame into `buffer`. The first `have` bytes of the buffer are already
// there (what arrived after the previous frame of the same call). Receives take
// whatever has arrived, so a small answer usually costs one receive; bytes past the
// frame stay in the buffer, and on return `have` counts every byte in it, so the
// caller can carry them over to the next frame. `receive(data, size)` reads between
// 1 and `size` bytes or throws. Returns the frame size (prefix included); the body
// starts at buffer.data() + 4.
template <class Receive>
std::size_t readFrame(std::vector<char>& buffer, std::size_t& have, Receive&& receive) {
    if (buffer.size() < kFirstReadBytes) buffer.resize(kFirstReadBytes);
    while (have < 4) have += receive(buffer.data() + have, buffer.size() - have);
    std::uint32_t length;
    std::memcpy(&length, buffer.data(), 4);
    if (length == 0 || length > kMaxMessageLength)
        throw Exception("Client-side message length error.", RcfError_ClientMessageLength);
    const std::size_t total = 4 + std::size_t(length);
    // The rest is read exactly; the buffer grows with what arrives, so a peer that
    // announces a large frame and sends little costs little.
    constexpr std::size_t kStep = 64 * 1024;
    while (have < total) {
        if (buffer.size() < total && buffer.size() < have + kStep) {
            std::size_t want = std::max(have + kStep, 2 * buffer.size());
            buffer.resize(std::min(total, want));
        }
        have += receive(buffer.data() + have, std::min(total, buffer.size()) - have);
    }
    return total;
}

// Moves the bytes that followed a frame to the front of the buffer; answers how many.
inline std::size_t carryOver(std::vector<char>& buffer, std::size_t frameLength, std::size_t have) {
    if (have <= frameLength) return 0;
    const std::size_t rest = have - frameLength;
    std::memmove(buffer.data(), buffer.data() + frameLength, rest);
    return rest;
}

// What an answer body turned out to be, when it is not a failure.
struct AnswerOutcome {
    enum Kind {
        Answer,           // a normal answer: result and out values decoded into the parameters
        PingBack,         // error frame 80: the real answer is still to come
        VersionMismatch,  // error frame 70: retry at runtime version arg0 (archive version arg1)
        ErrorFrame,       // any other error frame: the call fails with `code`
    };
    Kind kind = Answer;
    int code = 0;
    int arg0 = 0;
    int arg1 = 0;
};

// Decodes an answer body (the frame without its length prefix). A normal answer
// is read into `params` (may be null: nothing to read). An exception answer
// raises RemoteException; a body that cannot be decoded raises
// SerializationException. Never reads outside [body, body + length).
AnswerOutcome decodeAnswer(const char* body, std::size_t length, CallParamsBase* params);

}  // namespace RCF
