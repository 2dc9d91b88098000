// Arbitrary bytes as the stream the controller sends after a request: frames are
// read as the client stub reads them (length prefix, then body; ping-back frames
// skipped, one version-mismatch retry) and decoded as the answer of one method.
// Input: byte 0 selects the method, byte 1 the largest piece one receive hands
// out (how the stream is split into TCP segments), the rest is the stream.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Methods.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto& method = fuzzing::kMethods[data[0] % fuzzing::kMethodCount];
    const std::size_t piece = std::size_t(data[1] % 64) + 1;
    const char* stream = reinterpret_cast<const char*>(data + 2);
    const std::size_t streamSize = size - 2;
    std::size_t pos = 0;
    auto receive = [&](char* out, std::size_t want) -> std::size_t {
        if (pos >= streamSize) throw RCF::Exception("Unexpected peer disconnection.", RCF::RcfError_PeerDisconnect);
        std::size_t n = std::min({want, piece, streamSize - pos});
        std::copy(stream + pos, stream + pos + n, out);
        pos += n;
        return n;
    };
    std::vector<char> buffer;
    bool retried = false;
    try {
        for (int frames = 0; frames < 64; ++frames) {
            std::size_t total = RCF::readFrame(buffer, receive);
            if (total < 4 || total > buffer.size() || total - 4 > RCF::kMaxMessageLength) __builtin_trap();
            // The body in a buffer of its own size, so that a read past it is caught.
            std::vector<char> body(buffer.begin() + 4, buffer.begin() + static_cast<std::ptrdiff_t>(total));
            RCF::AnswerOutcome outcome = method.decode(body.data(), body.size());
            if (outcome.kind == RCF::AnswerOutcome::PingBack) continue;
            if (outcome.kind == RCF::AnswerOutcome::VersionMismatch && !retried) {
                retried = true;
                continue;
            }
            break;
        }
    } catch (const RCF::Exception&) {
    }
    return 0;
}
