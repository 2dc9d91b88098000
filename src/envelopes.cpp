// Envelopes: write, read and enable.
#include "member.hpp"

namespace Corvane {

namespace {

// Envelope members check the caller's values locally, then pass reads and writes to the controller
// through the proxy under the object's lock, turning a refused operation into a code of their own.
// One EnvelopOperation call serves both directions, chosen by the operation code. Enabling reads
// each envelope and writes it back, so only its enabled flag changes.
enum EnvelopOperationCode { kReadEnvelop = 0, kWriteEnvelop = 1 };

enum EnvelopResult : int {
    kEnvelopWriteRefused = 35,
    kEnvelopReadRefused = 36,
    kEnvelopEnableRefused = 37,
    kEnvelopCountNotFour = 38,
    kEnvelopKindOutOfRange = 39,
    kEnvelopNumberOutOfRange = 40,
};

constexpr int kEnvelopDataCount = 4;
bool withinZeroToSix(int v) { return v >= 0 && v <= 6; }

}  // namespace

int CCorvane::SetEnvelop(int selector, int number, const EnvelopData& envelop) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        // The checks run in this order: a data_count of 3 with number 9 gives 38, not 40.
        if (envelop.data_count != kEnvelopDataCount) return int(kEnvelopCountNotFour);
        if (!withinZeroToSix(number)) return int(kEnvelopNumberOutOfRange);
        if (!withinZeroToSix(envelop.kind)) return int(kEnvelopKindOutOfRange);
        bool ok = locked(a, [&](Proxy& p) {
            EnvelopDataInterface wire = ToEnvelopDataInterface(envelop);
            return bool(p.EnvelopOperation(selector, number, wire, kWriteEnvelop));
        });
        return ok ? int(kOk) : int(kEnvelopWriteRefused);
    });
}

int CCorvane::GetEnvelop(int selector, int number, EnvelopData& envelop) {
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        bool ok = locked(a, [&](Proxy& p) {
            EnvelopDataInterface current;
            bool answer = p.EnvelopOperation(selector, number, current, kReadEnvelop);
            // The caller's envelop is replaced even when the read is refused.
            envelop = ToEnvelopData(current);
            return answer;
        });
        return ok ? int(kOk) : int(kEnvelopReadRefused);
    });
}

int CCorvane::SetEnvelopEnabled(int selector, int* numbers, int count, bool enable) {
    // A null list or a count of zero or less is refused before permission or lock.
    if (!numbers || count <= 0) return kOutOfRange;
    return runMember(*this, Permission::NotNeeded, [&](MemberAccess& a) {
        bool ok = locked(a, [&](Proxy& p) {
            // The loop stops at the first refused number. Numbers already written stay changed,
            // and the code does not say which number failed. Numbers are not range-checked here,
            // unlike in SetEnvelop.
            for (int i = 0; i < count; ++i) {
                EnvelopDataInterface current;
                if (!p.EnvelopOperation(selector, numbers[i], current, kReadEnvelop)) return false;
                current.enabled = enable;
                if (!p.EnvelopOperation(selector, numbers[i], current, kWriteEnvelop)) return false;
            }
            return true;
        });
        return ok ? int(kOk) : int(kEnvelopEnableRefused);
    });
}

}  // namespace Corvane
