// Arbitrary bytes as the stream the controller sends after a request: length
// prefixes, error frames, headers and archives.
#include "Targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::readFramesInput(data, size);
    return 0;
}
