// One member call (or flat function) of any family against a controller whose
// answers the input scripts call by call: the member must answer a result code,
// never write or read past the caller's storage, never run a loop the answers size.
#include "MemberCalls.hpp"

// The polling pauses of the members are skipped (the link step redirects the library's
// pause here): a member that polls a hundred times costs a hundred round trips, no more.
extern "C" void __wrap__ZN7Corvane8platform7sleepMsEj(unsigned int) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::runMemberInput(data, size);
    return 0;
}
