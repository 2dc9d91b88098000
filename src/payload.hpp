// Value payloads: controller values as raw little-endian bytes in a byte vector.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Corvane {

// A caller's string buffer that takes no size is taken to hold this many bytes:
// at most one byte less of text, and the terminating zero.
constexpr std::size_t kStringBufferBytes = 200;

// Reads a value from the front of an answer; false (value untouched) when the
// answer is shorter than the value.
template <class T>
bool readPayload(const std::vector<char>& payload, T& value, std::size_t offset = 0) {
    static_assert(std::is_trivially_copyable<T>::value, "payload values are plain data");
    if (offset > payload.size() || payload.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, payload.data() + offset, sizeof(T));
    return true;
}

template <class T>
std::vector<char> makePayload(const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "payload values are plain data");
    std::vector<char> payload(sizeof(T));
    std::memcpy(payload.data(), &value, sizeof(T));
    return payload;
}

}  // namespace Corvane
