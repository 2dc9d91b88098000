// Digital inputs and outputs. Indices and states go to the controller unchanged:
// its numbering and its packing of a run's states into one value are its own.
#include "member.hpp"

namespace Corvane {

namespace {
// Reads signals first to last of one type as one unsigned value under the lock. The answer is not
// checked, so kOk comes back whatever the controller sent, and the value is the only result.
int readSignals(CCorvane& self, IO_TYPE type, unsigned int first, unsigned int last, unsigned int& value) {
    return runMember(self, Permission::NotNeeded, [&](MemberAccess& a) {
        value = locked(a, [&](Proxy& p) { return static_cast<unsigned int>(p.GetGenericGIO(type, first, last)); });
        return kOk;
    });
}

// Only digital outputs are written. The write is awaited before the lock is released, and its
// outcome is dropped, so kOk means only that the call was made.
int writeOutputs(CCorvane& self, unsigned int first, unsigned int last, unsigned int value) {
    return runMember(self, Permission::Required, [&](MemberAccess& a) {
        locked(a, [&](Proxy& p) {
            p.SetGenericGIO(IO_DIGITAL_OUTPUT, first, last, value).get();
            return 0;
        });
        return kOk;
    });
}
}  // namespace

// A single signal is read as a run whose first and last index are equal.
int CCorvane::GetDigitalIn(unsigned int index, unsigned int& value) {
    return readSignals(*this, IO_DIGITAL_INPUT, index, index, value);
}

int CCorvane::GetMultiDigitalIn(unsigned int first, unsigned int last, unsigned int& value) {
    return readSignals(*this, IO_DIGITAL_INPUT, first, last, value);
}

int CCorvane::GetDigitalOut(unsigned int index, unsigned int& value) {
    return readSignals(*this, IO_DIGITAL_OUTPUT, index, index, value);
}

int CCorvane::GetMultiDigitalOut(unsigned int first, unsigned int last, unsigned int& value) {
    return readSignals(*this, IO_DIGITAL_OUTPUT, first, last, value);
}

int CCorvane::SetDigitalOut(unsigned int index, unsigned int value) { return writeOutputs(*this, index, index, value); }

int CCorvane::SetMultiDigitalOut(unsigned int first, unsigned int last, unsigned int value) {
    return writeOutputs(*this, first, last, value);
}

}  // namespace Corvane
