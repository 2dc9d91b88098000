// Numbers that the controller counts from another base (channels from 0, zones sent as
// the number plus 1). The shift wraps in 32 bits, like the wire value, instead of
// overflowing for a number at the ends of int.
#pragma once

namespace Corvane {

inline int wrappingAdd(int value, int delta) {
    return static_cast<int>(static_cast<unsigned int>(value) + static_cast<unsigned int>(delta));
}

// Channels count from 1 here and from 0 on the controller.
inline int toWireChannel(int channel) { return wrappingAdd(channel, -1); }
inline int fromWireChannel(int wireChannel) { return wrappingAdd(wireChannel, 1); }

}  // namespace Corvane
