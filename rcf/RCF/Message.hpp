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

// Reads one frame into `buffer`: exactly the 4-byte length, then exactly that
// many body bytes, never more (a byte read past the frame would be lost to the
// next frame). `receive(data, size)` reads between 1 and `size` bytes or throws.
// Returns the frame size (prefix included); the body starts at buffer.data() + 4.
template <class Receive>
std::size_t readFrame(std::vector<char>& buffer, Receive&& receive) {
    if (buffer.size() < 4) buffer.resize(4);
    std::size_t have = 0;
    while (have < 4) have += receive(buffer.data() + have, 4 - have);
    std::uint32_t length;
    std::memcpy(&length, buffer.data(), 4);
    if (length == 0 || length > kMaxMessageLength)
        throw Exception("Client-side message length error.", RcfError_ClientMessageLength);
    const std::size_t total = 4 + std::size_t(length);
    // The buffer grows with what arrives, so a peer that announces a large frame
    // and sends little costs little.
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
