// Frames as they travel on the connection, for the tests and for the fake controller,
// which answers with them: nothing here needs more than the standard library.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

// A frame's length as it travels: 4 bytes, little-endian.
inline std::vector<char> lengthPrefix(std::uint32_t n) {
    std::vector<char> prefix(4);
    std::memcpy(prefix.data(), &n, 4);
    return prefix;
}

// A frame: the length of `body`, then `body`.
inline std::vector<char> framed(const std::vector<char>& body) {
    std::vector<char> frame = lengthPrefix(static_cast<std::uint32_t>(body.size()));
    frame.reserve(frame.size() + body.size());
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace testsupport
