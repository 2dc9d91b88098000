// The bodies of the fuzz targets, shared with the test suite, which replays the
// inputs of fixed findings (fuzz/regressions) through them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Methods.hpp"

namespace fuzzing {

// Input: byte 0 selects the method, the rest is the answer body. Answers the message
// of the RCF::Exception that refused the body (empty when it was decoded).
inline std::string decodeAnswerInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return "";
    const auto& method = kMethods[data[0] % kMethodCount];
    // The body in a buffer of exactly its size, so that a read past it is caught.
    std::vector<char> body(data + 1, data + size);
    try {
        method.decode(body.data(), body.size());
    } catch (const RCF::Exception& e) {
        return e.what();
    }
    return "";
}

// Input: byte 0 selects the method, byte 1 the largest piece one receive hands
// out (how the stream is split into TCP segments), the rest is the stream that
// follows a request. Frames are read as the client stub reads them: ping-back
// frames skipped, one version-mismatch retry. Answers the message of the RCF::Exception
// that ended the reading (empty when an answer was read).
inline std::string readFramesInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return "";
    const auto& method = kMethods[data[0] % kMethodCount];
    const std::size_t piece = std::size_t(data[1] % 64) + 1;
    const char* stream = reinterpret_cast<const char*>(data + 2);
    const std::size_t streamSize = size - 2;
    std::size_t pos = 0;
    auto receive = [&](char* out, std::size_t want) -> std::size_t {
        if (want == 0) throw std::logic_error("asked to receive nothing");
        if (pos >= streamSize) throw RCF::Exception("Unexpected peer disconnection.", RCF::RcfError_PeerDisconnect);
        std::size_t n = std::min({want, piece, streamSize - pos});
        std::copy(stream + pos, stream + pos + n, out);
        pos += n;
        return n;
    };
    std::vector<char> buffer;
    std::size_t have = 0, total = 0;
    bool retried = false;
    try {
        for (int frames = 0; frames < 64; ++frames) {
            have = RCF::carryOver(buffer, total, have);
            total = RCF::readFrame(buffer, have, receive);
            if (total < 5 || total > have || have > buffer.size() || total - 4 > RCF::kMaxMessageLength)
                throw std::logic_error("frame size outside its bounds");
            std::vector<char> body(buffer.begin() + 4, buffer.begin() + static_cast<std::ptrdiff_t>(total));
            RCF::AnswerOutcome outcome = method.decode(body.data(), body.size());
            if (outcome.kind == RCF::AnswerOutcome::PingBack) continue;
            if (outcome.kind == RCF::AnswerOutcome::VersionMismatch && !retried) {
                retried = true;
                continue;
            }
            break;
        }
    } catch (const RCF::Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace fuzzing
