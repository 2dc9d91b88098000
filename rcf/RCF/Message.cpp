/*
 * Decodes the body of a server's answer frame without reading outside it. HeaderReader walks the
 * header fields, and any overrun or bad value becomes SerializationException. A leading descriptor
 * of 0 marks an error frame from the server's RCF layer; it is classified as ping-back, version
 * mismatch or plain error. A descriptor of 2 marks an answer: its versioned header fields are
 * skipped, and the archive after them is read either into the call's parameters or into a
 * RemoteException message.
 */
#include "RCF/Message.hpp"

#include <string>

#include "SF/Archive.hpp"

namespace RCF {

namespace {

// Reads header fields of an answer; never past its end.
class HeaderReader {
public:
    HeaderReader(const char* p, std::size_t n) : mPos(p), mEnd(p + n) {}
    std::int32_t hcode() {
        unsigned char b = byte();
        // A byte below 0xff is the value itself, e.g. 0x07 gives 7. A byte of 0xff is followed by
        // 4 raw bytes, copied in host byte order, and those can give a negative value.
        if (b < 0xff) return b;
        std::int32_t v;
        std::memcpy(&v, take(4), 4);
        return v;
    }
    bool hbool() {
        unsigned char b = byte();
        // Only 0 and 1 are accepted as flags.
        if (b > 1) fail();
        return b == 1;
    }
    void skipHString() {
        std::int32_t n = hcode();
        if (n < 0) fail();
        take(static_cast<std::size_t>(n));
    }
    const char* pos() const { return mPos; }

private:
    unsigned char byte() { return static_cast<unsigned char>(*take(1)); }
    const char* take(std::size_t n) {
        // The remaining count is compared with n, rather than forming mPos + n, so a huge length
        // taken from a header code cannot step past mEnd.
        if (static_cast<std::size_t>(mEnd - mPos) < n) fail();
        const char* p = mPos;
        mPos += n;
        return p;
    }
    [[noreturn]] static void fail() { throw SerializationException("Malformed message header."); }
    const char* mPos;
    const char* mEnd;
};

// Message of a remote exception, decoded as far as the archive allows.
std::string remoteExceptionMessage(const char* p, std::size_t n, int& errorId) {
    std::string what = "Server-side exception.";
    // If the archive fails partway, the generic text is kept, and errorId is left as it was unless
    // the code had already been read.
    try {
        SF::Archive ar(p, n);
        std::string message, context, typeName;
        std::int32_t code = 0, subsystemError = 0, subsystem = 0;
        std::vector<std::string> args;
        ar.readBegin();
        ar & message & context;
        ar.readBegin();
        ar & code & args;
        ar.readEnd();
        ar & subsystemError & subsystem & typeName;
        errorId = code;
        // An empty message keeps the generic text. A type name is appended in parentheses, e.g.
        // "bad input (MyError)".
        what = message.empty() ? what : message;
        if (!typeName.empty()) what += " (" + typeName + ")";
    } catch (const Exception&) {
    }
    return what;
}

}  // namespace

AnswerOutcome decodeAnswer(const char* body, std::size_t length, CallParamsBase* params) {
    HeaderReader header(body, length);
    AnswerOutcome outcome;
    std::int32_t descriptor = header.hcode();
    if (descriptor == 0) {
        // An error frame from the server's RCF layer; trailing padding is ignored.
        std::int32_t version = header.hcode();
        outcome.code = header.hcode();
        // Only these two codes carry arguments, and arg1 is present only from frame version 1 on.
        if (outcome.code == RcfError_VersionMismatch || outcome.code == RcfError_PingBack) {
            outcome.arg0 = header.hcode();
            if (version >= 1) outcome.arg1 = header.hcode();
        }
        outcome.kind = outcome.code == RcfError_PingBack          ? AnswerOutcome::PingBack
                       : outcome.code == RcfError_VersionMismatch ? AnswerOutcome::VersionMismatch
                                                                  : AnswerOutcome::ErrorFrame;
        return outcome;
    }
    if (descriptor != 2) throw SerializationException("Unknown message descriptor.");
    std::int32_t version = header.hcode();
    bool exceptionFlag = header.hbool();
    // Fields appear by header version. Version 2, for example, skips the user data, reads the
    // pointer-tracking flag and has no out-of-band string.
    if (version >= 1) header.skipHString();  // user data
    if (version >= 2) header.hbool();        // pointer tracking: nodes carry ids, which the reader skips
    if (version >= 3) header.skipHString();  // out-of-band data
    const char* archive = header.pos();
    // The archive is whatever follows the header, to the end of the body.
    const std::size_t archiveLength = static_cast<std::size_t>(body + length - archive);
    if (exceptionFlag) {
        int errorId = 0;
        std::string what = remoteExceptionMessage(archive, archiveLength, errorId);
        throw RemoteException(what, errorId);
    }
    SF::Archive ar(archive, archiveLength);
    // With no parameters nothing is read, and the outcome stays a plain Answer.
    if (params) params->readResponse(ar);
    return outcome;
}

}  // namespace RCF
