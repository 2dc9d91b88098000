// Arbitrary bytes as the body of the controller's answer to any method: the
// decoder must raise RCF::Exception or decode, and never read outside the body.
// Input: byte 0 selects the method, the rest is the answer body.
#include <cstdint>

#include "Methods.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto& method = fuzzing::kMethods[data[0] % fuzzing::kMethodCount];
    try {
        method.decode(reinterpret_cast<const char*>(data + 1), size - 1);
    } catch (const RCF::Exception&) {
    }
    return 0;
}
