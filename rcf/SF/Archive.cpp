#include "SF/Archive.hpp"

#include "RCF/Exception.hpp"

namespace SF {

void throwDecodeError(const char* what) {
    throw RCF::SerializationException(std::string("SF decoding error: ") + what);
}

std::uint32_t Archive::readSCode() {
    unsigned char b = next();
    if (b < 0x80) return b;
    if (b != 0x80) throwDecodeError("bad compact length");
    std::uint32_t n = 0;
    std::memcpy(&n, readRaw(4), 4);
    return n;
}

std::uint32_t Archive::readHCode() {
    unsigned char b = next();
    if (b < 0xff) return b;
    std::uint32_t n = 0;
    std::memcpy(&n, readRaw(4), 4);
    return n;
}

void Archive::readBegin() {
    for (;;) {
        unsigned char token = next();
        if (token == kNodeBegin) break;
        if (token == kBlank) {
            unsigned char len = next();
            readRaw(len);
        } else if (token == kMetaData) {
            std::uint32_t runtimeVersion = readHCode();
            readHCode();  // archive version
            if (runtimeVersion >= 10) next();  // pointer tracking flag
        } else {
            throwDecodeError("expected the beginning of a node");
        }
    }
    unsigned char attributes = next();
    if (attributes & 0x02) throwDecodeError("back-references are not supported");
    if (attributes & 0x01) readSCode();  // object id of a tracked object
    if (attributes & 0x04) readRaw(readSCode());  // type name
    if (attributes & 0x08) readRaw(readSCode());  // label
}

void Archive::readEnd() {
    if (next() != kNodeEnd) throwDecodeError("expected the end of a node");
}

void Archive::readFundamental(void* v, std::size_t n) {
    readBegin();
    if (next() != kDataItem) throwDecodeError("expected a data item");
    if (readSCode() != n) throwDecodeError("data item of the wrong size");
    std::memcpy(v, readRaw(n), n);
    readEnd();
}

namespace detail {

void serializeString(Archive& ar, std::string& s) {
    if (ar.isWrite()) {
        ar.writeBegin();
        ar.writeCount(static_cast<std::uint32_t>(s.size()));
        ar.writeRaw(s.data(), s.size());
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t len = ar.readCount();
        const char* p = ar.readRaw(len);
        s.assign(p, len);
        ar.readEnd();
    }
}

void serializeBoolVector(Archive& ar, std::vector<bool>& v) {
    if (ar.isWrite()) {
        std::uint32_t bits = static_cast<std::uint32_t>(v.size());
        std::uint32_t bytes = (bits + 7) / 8;
        ar.writeBegin();
        ar.writeCount(bits);
        ar.writeBegin();
        ar.writeCount(bytes);
        char* p = ar.grow(bytes);
        std::memset(p, 0, bytes);
        for (std::uint32_t i = 0; i < bits; ++i)
            if (v[i]) p[i / 8] = static_cast<char>(p[i / 8] | (1 << (i % 8)));
        ar.writeEnd();
        ar.writeEnd();
    } else {
        ar.readBegin();
        std::uint32_t bits = ar.readCount();
        ar.readBegin();
        std::uint32_t bytes = ar.readCount();
        if (std::uint64_t(bits) > std::uint64_t(bytes) * 8) throwDecodeError("bit count exceeds the packed bytes");
        const char* p = ar.readRaw(bytes);
        v.assign(bits, false);
        for (std::uint32_t i = 0; i < bits; ++i) v[i] = (static_cast<unsigned char>(p[i / 8]) >> (i % 8)) & 1;
        ar.readEnd();
        ar.readEnd();
    }
}

}  // namespace detail
}  // namespace SF
