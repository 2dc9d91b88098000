// Arbitrary bytes as the body of the controller's answer to any method: the
// decoder must decode or raise RCF::Exception, and never read outside the body.
#include "Targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::decodeAnswerInput(data, size);
    return 0;
}
